"""How the cost of a conversion grows with its input, judged without a fixed clock bound.

Machines running the suite are shared and may have two cores, so no test compares an elapsed
time with a constant. What hostile-input tests guard is that work stays linear and ends: judge
that with a counter where the code keeps one, with a child's peak memory, or with `scales`,
which times the same work at two sizes and compares them with a wide factor. A true hang is
caught by the suite's per-test timeout."""
import os
import resource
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
# How long a child process may run before it counts as hung: generous, since a shared machine
# may be slow, and only a real hang comes near it.
HANG = 240

HERE = os.path.dirname(os.path.abspath(__file__))


def cpu_seconds():
    """Processor time of this process (all its threads) and of the children it has waited for.
    Growth is judged by it rather than by the wall clock: time the machine gives to other work
    does not count, so a busy machine with two cores does not steepen a growth."""
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    return time.process_time() + children.ru_utime + children.ru_stime


def best_of(run, repeat=3):
    """The shortest of `repeat` runs of `run()`, in processor seconds (`cpu_seconds`)."""
    best = None
    for _ in range(repeat):
        start = cpu_seconds()
        run()
        elapsed = cpu_seconds() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def _judge(make, run, n, factor, limit, repeat):
    """(small time, large time, run's result at the larger size); fails on too steep a growth.

    One run of each size comes first. When the larger is within `limit` times the floor, or
    within half the limit of the smaller, it passes: a busy machine only slows runs down, and
    the margin covers a smaller run it slowed. Otherwise both sizes are timed best of `repeat`,
    and a pair still past the limit is judged one step up (`judge_pair`): the input at
    factor * factor * n must be safe to build and run."""
    small_input, large_input = make(n), make(factor * n)
    start = cpu_seconds()
    kept = run(large_input)
    large = cpu_seconds() - start
    small = best_of(lambda: run(small_input), 1)
    if large <= limit * max(TIME_FLOOR, small / 2):
        return small, large, kept
    if repeat > 1:
        small = min(small, best_of(lambda: run(small_input), repeat - 1))
        large = min(large, best_of(lambda: run(large_input), repeat - 1))
    judge_pair("growth", n, small, large, lambda size: best_of(lambda text=make(size): run(text), repeat),
               factor, limit)
    return small, large, kept


def scales(make, run, n, factor=SIZE_FACTOR, limit=TIME_FACTOR, repeat=3):
    """Times run(make(n)) and run(make(factor * n)), best of `repeat` each, and fails when the
    larger takes more than `limit` times the smaller. `make` builds the input once per size.
    Returns the two times, for messages."""
    small, large, _ = _judge(make, run, n, factor, limit, repeat)
    return small, large


def scaled(make, run, n, factor=SIZE_FACTOR, limit=TIME_FACTOR, repeat=3):
    """As `scales`, returning what run(make(factor * n)) returned, for the test to check."""
    return _judge(make, run, n, factor, limit, repeat)[2]


def judge_pair(what, n, small, large, time_at, factor=SIZE_FACTOR, limit=TIME_FACTOR):
    """Judges times already taken at n and factor * n (`small`, `large`, best of several each).
    A pair past `limit` is judged again one step up, `time_at(factor * factor * n)` against
    `large`, and fails only when that step is past it too: work that grows faster than linear
    does so at every size, while a busy machine, or the size at which the work outgrows a
    cache, steepens one step. `time_at(size)` times the work at `size`, best of several."""
    if large <= limit * max(small, TIME_FLOOR):
        return
    larger = time_at(factor * factor * n)
    assert larger <= limit * max(large, TIME_FLOOR), (
        "%s: %d -> %d grew from %.3f s to %.3f s and %d -> %d from %.3f s to %.3f s (more than %gx)" % (
            what, n, factor * n, small, large, factor * n, factor * factor * n, large, larger, limit))


def run_child(code, *args, timeout=300, input=None):
    """Runs `code` in a fresh Python with `args` (and `input`, text or bytes, on its standard
    input); its standard output (stripped). Fails with the child's standard error when it does
    not exit 0, and when it runs past `timeout` seconds. The child finds this directory's
    modules."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in (HERE, env.get("PYTHONPATH")) if p)
    data = input.encode() if isinstance(input, str) else input
    out = subprocess.run([sys.executable, "-c", code, *args], capture_output=True, timeout=timeout,
                         input=data, env=env)
    assert out.returncode == 0, out.stderr.decode(errors="replace")[-4000:]
    return out.stdout.decode().strip()


# Child-side helpers: `from growth import peak_mib` in code given to `run_child`.
def reset_peak():
    """Starts this process's peak memory afresh where the system allows (a child started from a
    large parent may otherwise report the parent's peak)."""
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
    except OSError:
        pass


def peak_mib():
    """This process's peak resident memory in MiB."""
    try:
        with open("/proc/self/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    import resource
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


PEAK_CODE = r'''
import sys
from growth import peak_mib, reset_peak
from zurezor import convert
src, dst = sys.argv[1], sys.argv[2]
text = sys.stdin.buffer.read()
reset_peak()
before = peak_mib()
try:
    convert(src, dst, text)
    print("ok")
except RuntimeError as e:
    print(str(e).replace("\n", " "))
print(peak_mib() - before)
'''


def peak_growth_mib(src, dst, text, timeout=HANG):
    """(result, MiB) for converting `text` (text or bytes) from `src` to `dst` in a fresh process:
    the result is "ok" or the error message, the MiB how far the peak rose above the memory in
    use before converting."""
    result, mib = run_child(PEAK_CODE, src, dst, input=text, timeout=timeout).rsplit("\n", 1)
    return result, float(mib)


def outcome(run):
    """`run` made to return the RuntimeError it raises instead of raising it, for hostile inputs
    that may end either way."""
    def wrapped(*args, **kwargs):
        try:
            return run(*args, **kwargs)
        except RuntimeError as error:
            return error
    return wrapped


MEASURE_CODE = r'''
import sys
from growth import cpu_seconds, peak_mib, reset_peak
from zurezor import convert
src, dst = sys.argv[1], sys.argv[2]
text = sys.stdin.buffer.read().decode()
# A small conversion first faults in the module's code for this reader and writer: the peak then
# counts what the conversion holds, not how much of the module's text the kernel maps in at once
# (a freshly built module may sit in the page cache in blocks of megabytes).
try:
    convert(src, dst, text[:64])
except Exception:
    pass
reset_peak()
before = peak_mib()

def once():
    start = cpu_seconds()
    size = 0
    try:
        out = convert(src, dst, text)
        size = len(out)
        if isinstance(out, bytes) and out[:2] == b"PK":
            # A package: what was written is its members, not their compressed form.
            import io, zipfile
            size = sum(i.file_size for i in zipfile.ZipFile(io.BytesIO(out)).infolist())
        result = "ok"
    except RuntimeError as e:
        result = str(e).replace("\n", " ")
    return result, size, cpu_seconds() - start

result, size, best = once()
peak = peak_mib() - before
for _ in range(2):
    best = min(best, once()[2])
print(result)
print(best)
print(peak)
print(size)
'''


def measure_convert(src, dst, text, timeout=HANG):
    """Converts `text` from `src` to `dst` three times in a fresh process: (result, best processor
    time in seconds, MiB the peak rose by during the first conversion, length of the output: of
    its members, unpacked, for a package). The result is "ok" or the error message; the length is
    0 on an error."""
    result, best, peak, size = run_child(MEASURE_CODE, src, dst, input=text, timeout=timeout).split("\n")
    return result, float(best), float(peak), int(size)
