"""Large outputs one after another in one process: the room one output leaves serves the next
(a buffer kept between calls), which must never show in a result. Each sequence runs in a fresh
process, and every result is compared with the same conversion run alone in another."""

import hashlib
import json

import pytest

from growth import run_child

SEQUENCE = r'''
import hashlib, json, sys
from zurezor import convert
steps = json.loads(sys.stdin.read())
results = []
for src, dst, text, opts in steps:
    out = convert(src, dst, text, **opts)
    results.append(out)
# The strs stay valid while later calls reuse the room.
print(json.dumps([hashlib.sha1(r.encode("utf-8", "surrogatepass")).hexdigest() for r in results]))
'''


def markdown(kb, seed):
    """About `kb` KB of Markdown in varied blocks."""
    parts, n = [], 0
    i = seed
    while n < kb * 1024:
        i += 1
        part = ("# Title %d\n\nSome *text* with `code` and a [link](http://x/%d) & more <b>%d</b>.\n\n"
                "- item %d\n- item\n\n> quote %d\n\n```\ncode %d\n```\n\n" % (i, i, i, i, i, i))
        parts.append(part)
        n += len(part)
    return "".join(parts)


BIG = markdown(2048, 1)
MID = markdown(400, 7)
SMALL = markdown(3, 11)
WIDE = markdown(500, 3).replace("more", "m\u00f6re \U0001f600")

CASES = [
    ("large then smaller", [("markdown", "html", BIG, {}), ("markdown", "html", MID, {})]),
    ("smaller then large", [("commonmark", "html", MID, {}), ("commonmark", "html", BIG, {})]),
    ("large then small", [("gfm", "html", BIG, {}), ("gfm", "html", SMALL, {}), ("gfm", "html", MID, {})]),
    ("html4 and html5", [("markdown", "html4", BIG, {}), ("markdown", "html5", BIG, {}),
                         ("markdown", "html4", MID, {})]),
    ("standalone between", [("markdown", "html", MID, {}), ("markdown", "html", MID, {"standalone": True}),
                            ("markdown", "html", BIG, {})]),
    ("other writers between", [("markdown", "html", BIG, {}), ("markdown", "native", MID, {}),
                               ("markdown", "plain", MID, {}), ("markdown", "html", MID, {})]),
    ("wide characters", [("markdown", "html", WIDE, {}), ("markdown", "html", MID, {}),
                         ("markdown", "html", WIDE, {})]),
    ("same document again", [("commonmark", "html", BIG, {})] * 3),
]


@pytest.mark.parametrize("name,steps", CASES, ids=[c[0] for c in CASES])
def test_results_do_not_depend_on_earlier_calls(name, steps):
    together = json.loads(run_child(SEQUENCE, input=json.dumps(steps)))
    alone = [json.loads(run_child(SEQUENCE, input=json.dumps([step])))[0] for step in steps]
    assert together == alone
