"""The OPML writer: outlines from headings, notes as Markdown, the template, hostile input."""
import json
import shutil
import subprocess
from xml.etree import ElementTree

import pytest

import zurezor
import growth

TEMPLATE_EMPTY = ('<?xml version="1.0" encoding="UTF-8"?>\n<opml version="2.0">\n  <head>\n  </head>\n'
                  '  <body>\n\n  </body>\n</opml>\n')

CASES = [
    # (name, markdown, options, expected)
    # What stands before the first heading opens the outline (under the title, empty here).
    ("no headings", "Just text.\n", {}, '<outline text="" _note="Just text.">\n</outline>'),
    ("text before the first heading opens the outline", "Intro.\n\n# A\n\nUnder A.\n", {},
     '<outline text="" _note="Intro.">\n</outline>\n<outline text="A" _note="Under A.">\n</outline>'),
    ("levels 1 2 2 1", "# A\n\n## B\n\nb\n\n## C\n\n# D\n", {},
     '<outline text="A">\n  <outline text="B" _note="b">\n  </outline>\n  <outline text="C">\n  </outline>\n'
     '</outline>\n<outline text="D">\n</outline>'),
    ("level 3 then level 2 are siblings", "# A\n\n### B\n\n## C\n", {},
     '<outline text="A">\n  <outline text="B">\n  </outline>\n  <outline text="C">\n  </outline>\n</outline>'),
    ("markup in a heading escaped once more", "# *A* & B\n", {},
     '<outline text="&lt;em&gt;A&lt;/em&gt; &amp;amp; B">\n</outline>'),
    ("note lines as character references", "# H\n\none\ntwo\n\n- x\n", {"wrap": "preserve"},
     '<outline text="H" _note="one&#10;two&#10;&#10;- x">\n</outline>'),
    ("heading inside a div is part of the note", "# A\n\n::: d\n## Inner\n:::\n", {},
     '<outline text="A" _note="::: d&#10;## Inner&#10;:::">\n</outline>'),
    ("empty heading", "#\n", {}, '<outline text="">\n</outline>'),
]


@pytest.mark.parametrize("name,md,opts,expected", CASES, ids=[c[0] for c in CASES])
def test_opml_cases(name, md, opts, expected):
    assert zurezor.convert("markdown", "opml", md, **opts) == expected


def test_tabs_and_carriage_returns_kept_controls_dropped():
    doc = ('{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":['
           '{"t":"Header","c":[1,["",[],[]],[{"t":"Str","c":"a\\tb\\rc\\u0001d\\ufffee"}]]}]}')
    assert zurezor.convert("json", "opml", doc) == '<outline text="a&#9;b&#13;cde">\n</outline>'


def test_template_bytes_and_escaped_metadata():
    assert zurezor.convert("markdown", "opml", "", standalone=True) == TEMPLATE_EMPTY
    out = zurezor.convert("markdown", "opml",
                          "---\ntitle: A & *B* <c>\nauthor: [Ann, Bob]\ndate: 2020\n---\n\n# H\n", standalone=True)
    assert out == ('<?xml version="1.0" encoding="UTF-8"?>\n<opml version="2.0">\n  <head>\n'
                   '    <title>A &amp; *B* &lt;c&gt;</title>\n    <dateModified>2020</dateModified>\n'
                   '    <ownerName>Ann; Bob</ownerName>\n  </head>\n  <body>\n<outline text="H">\n</outline>\n'
                   '  </body>\n</opml>\n')


def test_outputs_are_well_formed():
    exe = shutil.which("xmllint")
    if not exe:
        pytest.skip("xmllint not installed")
    md = "---\ntitle: A & B\n---\n\n" + "".join(c[1] for c in CASES)
    out = zurezor.convert("markdown", "opml", md, standalone=True)
    run = subprocess.run([exe, "--noout", "-"], input=out.encode(), capture_output=True, timeout=120)
    assert run.returncode == 0, run.stderr.decode()


def test_staircase_headings_end_fast():
    def make(n):
        return ('{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":['
                + ",".join('{"t":"Header","c":[%d,["",[],[]],[{"t":"Str","c":"h"}]]}' % (i + 1) for i in range(n))
                + "]}")

    # Both sizes end at the budget: twice the headings cost about twice as much.
    out = growth.scaled(make, growth.outcome(lambda text: zurezor.convert("json", "opml", text)), 10000, factor=2)
    assert str(out) == "rendering this document would produce output far larger than the document itself"


def _without_header_ids(blocks):
    for b in blocks:
        if b["t"] == "Header":
            b["c"][1][0] = ""
    return blocks


READ_BACK = [
    "# A & B\n\nUnder *A*.\n\n    code\n\n## B <x>\n\nb\n\n### C\n\n# D\n\n- x\n- y\n",
    "# One\n\n## Two\n\n### Three\n\n#### Four\n\ntext \"quoted\" & <tag>\n\n## Back\n\n> q\n",
    # (skipped levels are not kept: an outline's depth gives its level on reading)
    "".join(c[1] for c in CASES if c[0] not in ("no headings", "text before the first heading opens the outline",
                                                "level 3 then level 2 are siblings",
                                                "note lines as character references")),
]


@pytest.mark.parametrize("md", READ_BACK)
def test_read_back_by_the_opml_reader(md):
    out = zurezor.convert("markdown", "opml", md, standalone=True)
    got = _without_header_ids(json.loads(zurezor.convert("opml", "json", out))["blocks"])
    want = _without_header_ids(json.loads(zurezor.convert("markdown", "json", md))["blocks"])
    assert got == want


def test_read_back_keeps_tabs_in_notes():
    doc = ('{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":['
           '{"t":"Header","c":[1,["",[],[]],[{"t":"Str","c":"H"}]]},'
           '{"t":"CodeBlock","c":[["",["py"],[]],"a\\tb\\n\\tc"]}]}')
    out = zurezor.convert("json", "opml", doc, standalone=True)
    note = ElementTree.fromstring(out).find("body/outline").get("_note")
    assert note == "``` py\na\tb\n\tc\n```"
    blocks = json.loads(zurezor.convert("opml", "json", out))["blocks"]
    assert blocks[1:] == json.loads(zurezor.convert("markdown", "json", note))["blocks"]
