"""Inputs the fuzzers (fuzz/) found, minimised, each replayed in a child process under a time
bound: a crash there fails the case instead of ending the test run, and a hang is cut off."""

import math
import subprocess
import sys

import pytest

CHILD = r"""
import sys, time
from zurezor import convert
src, dst = sys.argv[1], sys.argv[2]
text = sys.stdin.buffer.read()
t = time.perf_counter()
try:
    convert(src, dst, text)
except RuntimeError:
    pass
print(time.perf_counter() - t)
"""
STARTUP = 1.0  # allowance for the child interpreter to start and import the module


def run_child(src, dst, text, seconds):
    """Converts in a child process: (exit code, stderr tail, seconds the conversion took), the
    seconds being infinite when the child had to be stopped."""
    data = text.encode() if isinstance(text, str) else text
    try:
        done = subprocess.run([sys.executable, "-c", CHILD, src, dst], input=data,
                              capture_output=True, timeout=seconds + STARTUP)
    except subprocess.TimeoutExpired:
        return None, "", math.inf
    out = done.stdout.decode().split()
    took = float(out[-1]) if done.returncode == 0 and out else math.inf
    return done.returncode, done.stderr.decode(errors="replace")[-3000:], took


def known(reason):
    return pytest.mark.xfail(reason=reason, strict=True)


# (name, from, to, input, seconds allowed for the conversion itself). Inputs are sized so the
# fixed code takes a few milliseconds and the fault shows as seconds.
CASES = [
    ("mmd short superscripts in one long word", "markdown_mmd", "json", "^x" * 12000, 0.25),
    ("mmd short subscripts in one long word", "markdown_mmd", "json", "x~" * 12000, 0.25),
]


@pytest.mark.parametrize("name,src,dst,text,seconds", CASES)
def test_fuzz_regression(name, src, dst, text, seconds):
    rc, err, took = run_child(src, dst, text, seconds)
    assert rc == 0, f"{name}: child ended with {rc}\n{err}"
    assert took < seconds, f"{name}: took {took:.2f} s"
