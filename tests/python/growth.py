"""How the cost of a conversion grows with its input, judged without a fixed clock bound.

Machines running the suite are shared and may have two cores, so no test compares an elapsed
time with a constant. What hostile-input tests guard is that work stays linear and ends: judge
that with a counter where the code keeps one, with a child's peak memory, or with `scales`,
which times the same work at two sizes and compares them with a wide factor. A true hang is
caught by the suite's per-test timeout."""
import subprocess
import sys
import time

# The larger input is this many times the smaller one.
SIZE_FACTOR = 4
# ... and may take at most this many times as long: linear work takes about SIZE_FACTOR times,
# quadratic work SIZE_FACTOR squared; the margin absorbs a busy machine.
TIME_FACTOR = 10.0
# Below this the smaller run is too short to time; it is raised to this floor before comparing.
TIME_FLOOR = 0.02


def best_of(run, repeat=3):
    """The shortest of `repeat` runs of `run()`, in seconds."""
    best = None
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def scales(make, run, n, factor=SIZE_FACTOR, limit=TIME_FACTOR, repeat=3):
    """Times run(make(n)) and run(make(factor * n)), best of `repeat` each, and fails when the
    larger takes more than `limit` times the smaller. `make` builds the input once per size.
    Returns the two times, for messages."""
    small_input, large_input = make(n), make(factor * n)
    small = best_of(lambda: run(small_input), repeat)
    large = best_of(lambda: run(large_input), repeat)
    assert large <= limit * max(small, TIME_FLOOR), (
        "%d -> %d grew from %.3f s to %.3f s (more than %gx)" % (n, factor * n, small, large, limit))
    return small, large


def run_child(code, *args, timeout=300):
    """Runs `code` in a fresh Python with `args`; its standard output (stripped). Fails with the
    child's standard error when it does not exit 0, and when it runs past `timeout` seconds."""
    out = subprocess.run([sys.executable, "-c", code, *args], capture_output=True, text=True,
                         timeout=timeout)
    assert out.returncode == 0, out.stderr[-4000:]
    return out.stdout.strip()
