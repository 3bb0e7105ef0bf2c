"""Hostile Typst shapes read in a fresh process at two sizes: the larger takes at most 8 times as
long as the smaller (best of 3 each) or ends with the budget error, and the peak memory the read
adds stays within 200 bytes per input byte. Judged by those counts, never by a fixed clock."""
import pytest

import growth
from trees import BUDGET

CHILD = r'''
import sys, time
from growth import peak_mib, reset_peak
from zurezor import convert

shape, k = sys.argv[1], int(sys.argv[2])
if shape == "math parentheses":
    text = "$" + "(" * k + "x" + ")" * k + "$"
elif shape == "math parentheses in a paragraph":
    text = "a $" + "(" * k + "x" + ")" * k + "$ b\n"
elif shape == "text rules over a text":
    text = "".join('#show "x%d": "y"\n' % i for i in range(k))
    text += " ".join("word%d x%d" % (i % 500, i % 97) for i in range(10000)) + "\n"
elif shape == "text rules in a code block":
    text = "#{\n" + "".join('show "x%d": "y"\n' % i for i in range(k))
    text += "[" + " ".join("word%d x%d" % (i % 500, i % 97) for i in range(10000)) + "]\n}\n"
reset_peak()
before = peak_mib()
best = None
for _ in range(3):
    start = time.perf_counter()
    try:
        convert("typst", "json", text)
        result = "ok"
    except RuntimeError as error:
        result = str(error)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print(result)
print(best)
print((peak_mib() - before) * 1048576 / len(text.encode()))
'''

# (shape, k): read at k and 4k.
SHAPES = [
    ("math parentheses", 125000),
    ("math parentheses in a paragraph", 125000),
    ("text rules over a text", 500),
    ("text rules in a code block", 500),
]


def _read(shape, k):
    result, seconds, per_byte = growth.run_child(CHILD, shape, str(k), timeout=growth.HANG).split("\n")
    return result, float(seconds), float(per_byte)


@pytest.mark.parametrize("shape,k", SHAPES, ids=[s[0] for s in SHAPES])
def test_shape_stays_linear_and_small(shape, k):
    small_result, small, small_peak = _read(shape, k)
    large_result, large, large_peak = _read(shape, growth.SIZE_FACTOR * k)
    assert small_result in ("ok", BUDGET)
    assert large_result in ("ok", BUDGET)
    for peak in (small_peak, large_peak):
        assert peak <= 200, "%s: %.0f bytes of peak memory per input byte" % (shape, peak)
    if large_result == "ok":
        assert large <= 8 * max(small, growth.TIME_FLOOR), (
            "%s: %d -> %d grew from %.3f s to %.3f s" % (shape, k, growth.SIZE_FACTOR * k, small, large))
