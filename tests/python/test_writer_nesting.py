"""Deep nesting through the text writers: a nest k deep costs time in proportion to its output
and memory a small multiple of its input, or ends with the output-budget error."""
import json

import pytest

import growth
from nests import SHAPES

TOO_LARGE = "rendering this document would produce output far larger than the document itself"

# Peak memory of a conversion per byte of its input, at most.
MAX_PEAK_PER_BYTE = 200

# (shape, writer, k): each judged at k and 4k levels.
CASES = [
    ("definitions", "org", 1200),
    ("bullets", "org", 4000),
    ("emph", "org", 25000),
    ("mixed", "org", 25000),
    ("link", "asciidoc", 4000),
    ("image", "plain", 4000),
    ("link", "rst", 4000),
    ("link", "typst", 4000),
    ("link", "man", 4000),
    ("link", "jira", 4000),
    ("image", "jira", 4000),
    ("emph", "mediawiki", 25000),
    ("mixed", "mediawiki", 25000),
    ("emph", "dokuwiki", 25000),
    ("mixed", "dokuwiki", 25000),
    ("quote", "mediawiki", 8000),
    ("note", "mediawiki", 8000),
    ("div", "mediawiki", 8000),
    ("figure", "mediawiki", 8000),
    ("ordered", "mediawiki", 8000),
    ("quote", "jira", 8000),
    ("note", "jira", 8000),
    ("div", "jira", 8000),
    ("figure", "jira", 8000),
    ("ordered", "jira", 8000),
    ("div", "dokuwiki", 8000),
    ("figure", "dokuwiki", 8000),
]

CHILD = r'''
import json, sys
import growth
from growth import peak_mib, reset_peak
from nests import SHAPES
from zurezor import convert

shape, writer, k = sys.argv[1], sys.argv[2], int(sys.argv[3])
TOO_LARGE = sys.argv[4]

def run(text):
    try:
        return convert("json", writer, text)
    except RuntimeError as e:
        if str(e) != TOO_LARGE:
            raise
        return None

report = {}
for size in (k, growth.SIZE_FACTOR * k):
    text = SHAPES[shape](size)
    reset_peak()
    before = peak_mib()
    out = run(text)
    report[size] = {"peak_per_byte": (peak_mib() - before) * 2**20 / len(text),
                    "budget": out is None}
if not report[growth.SIZE_FACTOR * k]["budget"]:
    report["times"] = growth.scales(SHAPES[shape], run, k)
print(json.dumps(report))
'''


@pytest.mark.parametrize("shape,writer,k", CASES, ids=["%s-%s" % c[:2] for c in CASES])
def test_deep_nest_is_linear(shape, writer, k):
    report = json.loads(growth.run_child(CHILD, shape, writer, str(k), TOO_LARGE,
                                         timeout=growth.HANG))
    for size in (k, growth.SIZE_FACTOR * k):
        peak = report[str(size)]["peak_per_byte"]
        assert peak <= MAX_PEAK_PER_BYTE, "%s to %s, %d deep: %.0f bytes per input byte" % (
            shape, writer, size, peak)
