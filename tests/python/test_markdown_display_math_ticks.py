"""Backticks inside "$$" display math: a code span that opens inside the math may cover a "$$",
an escaped backtick opens none (the rest of its run still may). Each table runs in a child
process, so that a conversion that never ends fails the test instead of stopping the suite."""
import json

import pytest

from growth import run_child

# (input, native output of the markdown reader; commonmark_x reads the same)
CASES = [
    ("$$\\`$$", '[ Para [ Math DisplayMath "\\\\`" ] ]'),
    ("$$a\\`b$$ c", '[ Para [ Math DisplayMath "a\\\\`b" , Space , Str "c" ] ]'),
    # the escaped backtick's run goes on: two backticks that find no closing pair
    ("$$\\``x``$$", '[ Para [ Math DisplayMath "\\\\``x``" ] ]'),
    # an escaped backslash leaves the backtick free to open a span over the "$$"
    ("$$\\\\`$$`", '[ Para [ Str "$$\\\\" , Code ( "" , [] , [] ) "$$" ] ]'),
    ("$$\\\\\\`$$", '[ Para [ Math DisplayMath "\\\\\\\\\\\\`" ] ]'),
    # after an escaped one, a real span covers the first "$$"
    ("$$\\` `$$` $$", '[ Para [ Math DisplayMath "\\\\` `$$` " ] ]'),
]

CHILD = """
import json, sys, zurezor
cases = json.loads(sys.stdin.read())
print(json.dumps([[zurezor.convert(f, "native", text) for f in ("markdown", "commonmark_x")]
                  for text in cases]))
"""


def test_backticks_in_display_math():
    got = json.loads(run_child(CHILD, input=json.dumps([c[0] for c in CASES]), timeout=120))
    for (text, expected), outs in zip(CASES, got):
        assert outs == [expected, expected], text


def test_escaped_backticks_in_long_math_end():
    # Every escaped backtick stands before the closing "$$"; a run of them, one after another,
    # and a document of mixed markup that holds one.
    texts = ["$$" + "\\`" * 5000 + "$$",
             "$$" + "\\`a" * 3000 + "$$ `b` $$c$$",
             " __\\\\[{.c}==<!--http://x.y<b>)]![$$== ==--'\\``&amp;-@c![<$$[x]==\\end{eq}]]>'"
             "<![CDATA[<span>\\begin{eq}...)]]>a@b.c^[<]]>>-@c(\\)[x]__\n\n#_<b>)}]?>$"]
    got = json.loads(run_child(CHILD, input=json.dumps(texts), timeout=120))
    assert "DisplayMath" in got[0][0] and '"' + "\\\\`" * 5000 + '"' in got[0][0]
    assert "DisplayMath" in got[1][0] and '"' + "\\\\`a" * 3000 + '"' in got[1][0]
    assert 'Code ( "" , [] , [] ) "b"' in got[1][0]
    assert all(len(o) == 2 for o in got)
