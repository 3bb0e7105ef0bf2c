"""The Typst writer, written from JSON and Markdown input."""
import json
import re
import os
import tempfile
import struct
import unicodedata
import zlib

import pytest

from zurezor import convert
import growth
from trees import attr, para_of


def doc(*blocks, meta=None):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": meta or {}, "blocks": list(blocks)})


def s(text):
    return {"t": "Str", "c": text}


SP = {"t": "Space"}


def span(content, a):
    return {"t": "Span", "c": [a, content]}


def cite(key):
    return {"t": "Cite", "c": [[{"citationId": key, "citationPrefix": [], "citationSuffix": [],
                                 "citationMode": {"t": "NormalCitation"}, "citationNoteNum": 0,
                                 "citationHash": 0}], [s("[" + key + "]")]]}


def image(src, content, kvs):
    return {"t": "Image", "c": [["", [], kvs], content, [src, ""]]}


def write(*blocks, **options):
    fmt = options.pop("fmt", "typst")
    return convert("json", fmt, doc(*blocks), **options)


BLOCK_CASES = [
    # (blocks, options, expected)
    ([para_of(s("hi"), SP, s("there"))], {}, "hi there\n"),
    ([{"t": "Header", "c": [2, attr("sec"), [s("Title")]]}], {}, "== Title\n<sec>\n"),
    ([{"t": "Header", "c": [40, attr(), [s("Deep")]]}], {}, "================================ Deep\n"),
    ([{"t": "Header", "c": [0, attr(), [s("Low")]]}], {}, "= Low\n"),
    ([{"t": "Header", "c": [1, attr("a>#text(red)[x]"), [s("H")]]}], {},
     "= H\n#label(\"a>#text(red)[x]\")\n"),
    ([{"t": "Header", "c": [1, attr(" a \t\u00a0b\u3000 "), [s("H")]]}], {}, "= H\n#label(\"a b\")\n"),
    ([{"t": "Header", "c": [1, attr("x\"y\\z"), [s("H")]]}], {}, "= H\n#label(\"x\\\"y\\\\z\")\n"),
    ([{"t": "CodeBlock", "c": [attr("", ["py"]), "x = 1"]}], {}, "```py\nx = 1\n```\n"),
    ([{"t": "CodeBlock", "c": [attr(), "a ```` b"]}], {}, "`````\na ```` b\n`````\n"),
    # A language that could close the fence or break its line is left out; one that is no
    # identifier goes to the raw function.
    ([{"t": "CodeBlock", "c": [attr("", ["c++"]), "x"]}], {}, "#raw(\"x\", block: true, lang: \"c++\")\n"),
    ([{"t": "CodeBlock", "c": [attr("", ["objective-c"]), "x \"y\""]}], {}, "```objective-c\nx \"y\"\n```\n"),
    ([{"t": "CodeBlock", "c": [attr("", ["a`b"]), "x"]}], {}, "```\nx\n```\n"),
    ([{"t": "CodeBlock", "c": [attr("", ["a b\nc"]), "x"]}], {}, "```\nx\n```\n"),
    ([{"t": "BulletList", "c": [[{"t": "Plain", "c": [s("a")]}], [{"t": "Plain", "c": [s("b")]}]]}], {},
     "- a\n- b\n"),
    ([{"t": "OrderedList", "c": [[1, {"t": "Decimal"}, {"t": "Period"}], [[{"t": "Plain", "c": [s("a")]}]]]}],
     {}, "+ a\n"),
    ([{"t": "HorizontalRule"}], {}, "#line(length: 100%)\n"),
    ([{"t": "RawBlock", "c": ["typst", "#pagebreak()"]}], {}, "#pagebreak()\n"),
    ([{"t": "RawBlock", "c": ["latex", "\\x"]}], {}, ""),
    ([{"t": "BlockQuote", "c": [para_of(s("q"))]}], {}, "#quote(block: true)[\nq\n]\n"),
    ([{"t": "Header", "c": [40, attr("", ["unnumbered"]), [s("U")]]}], {}, "#heading(level: 40, numbering: none)[U]\n"),
    ([{"t": "BulletList", "c": [[para_of(s("a")), para_of(s("b"))], [para_of(s("c"))]]}], {}, "- a\n\n  b\n\n- c\n"),
    ([{"t": "OrderedList", "c": [[3, {"t": "LowerAlpha"}, {"t": "TwoParens"}],
                                 [[{"t": "Plain", "c": [s("first")]}], [{"t": "Plain", "c": [s("second")]}]]]}], {},
     "#block[\n#set enum(numbering: \"(a)\", start: 3)\n+ first\n+ second\n]\n"),
    ([{"t": "OrderedList", "c": [[-2, {"t": "UpperRoman"}, {"t": "OneParen"}], [[{"t": "Plain", "c": [s("x")]}]]]}],
     {}, "#block[\n#set enum(numbering: \"I)\", start: 0)\n+ x\n]\n"),
    # Letters start at a, the first number Typst can write with them.
    ([{"t": "OrderedList", "c": [[-1, {"t": "LowerAlpha"}, {"t": "Period"}], [[{"t": "Plain", "c": [s("x")]}]]]}],
     {}, "#block[\n#set enum(numbering: \"a.\", start: 1)\n+ x\n]\n"),
    ([{"t": "BulletList", "c": []}], {}, ""),
    ([{"t": "DefinitionList", "c": [[[s("a:b"), SP, s('"c:d"')], [[para_of(s("x"))], [para_of(s("y"))]]]]}], {},
     "/ a\\:b \\\"c\\:d\\\": #block[\nx\n\ny\n]\n"),
    ([{"t": "LineBlock", "c": [[s("a")], [s("b")]]}], {}, "a \\ b\n"),
    ([{"t": "Div", "c": [attr("d"), [para_of(s("x"))]]}], {}, "#block[\nx\n\n] <d>\n"),
    ([{"t": "Div", "c": [attr(), [{"t": "Plain", "c": [s("x")]}]]}], {}, "#block[\nx\n]\n"),
    ([{"t": "Div", "c": [attr(), []]}], {}, "#block[\n\n\n]\n"),
    ([{"t": "Figure", "c": [attr(), [None, [para_of(s("Cap"))]],
                            [{"t": "Plain", "c": [{"t": "Image", "c": [attr(), [], ["a.png", ""]]}]}]]}], {},
     "#figure(image(\"a.png\"),\n  caption: [\n    Cap\n  ]\n)\n"),
    ([{"t": "Figure", "c": [attr(), [None, []], [para_of(s("body"))]]}], {},
     "#figure([body],\n  caption: [\n    \n  ]\n)\n"),
]


@pytest.mark.parametrize("blocks,options,expected", BLOCK_CASES)
def test_blocks(blocks, options, expected):
    assert write(*blocks, **options) == expected


INLINE_CASES = [
    # (inlines, options, expected)
    ([s("a#b$c*d_e@f<g>[h]\\i`j~k'l\"m")], {}, "a\\#b\\$c\\*d\\_e\\@f\\<g\\>\\[h\\]\\\\i\\`j\\~k\\'l\\\"m\n"),
    ([s("x"), SP, s("(y)")], {}, "x (y)\n"),
    ([SP, s("x"), SP, SP, {"t": "SoftBreak"}, s("y"), SP], {}, "x y\n"),
    ([s("x"), s("(y)")], {}, "x\\(y)\n"),
    ([s(".a"), SP, s(";b")], {}, "\\.a \\;b\n"),
    ([s("a--b//c")], {}, "a-\\-b/\\/c\n"),
    ([s("-x")], {}, "\\-x\n"),
    ([s("=x"), SP, s("+y")], {}, "\\=x +y\n"),
    ([s("a\u00a0b")], {}, "a~b\n"),
    # Nothing starts an unescaped line: line feeds in text are spaces, a hard break stays on
    # its line, and a number with a full stop at line start is no item number.
    ([s("a\n- b\r\n1. c")], {}, "a - b  1. c\n"),
    ([s("x"), {"t": "LineBreak"}, s("-"), SP, s("y")], {}, "x \\ - y\n"),
    ([s("x"), SP, {"t": "LineBreak"}, s("y")], {}, "x \\ y\n"),
    ([s("1."), SP, s("x")], {}, "1\\. x\n"),
    ([s("12.5%")], {}, "12\\.5%\n"),
    ([s("aaaa"), SP, s("bbbb"), SP, s("1."), SP, s("cc"), SP, s("=d")], {"columns": 6}, "aaaa\nbbbb\n1\\. cc\n\\=d\n"),
    ([s("a\u2013\u2014\u201cq\u201d")], {"fmt": "typst+smart"}, "a-----\"q\"\n"),
    ([s("\u2013")], {"fmt": "typst+smart"}, "\\--\n"),
    ([s("\u2013")], {"fmt": "typst-smart"}, "\u2013\n"),
    ([{"t": "Emph", "c": [s("e")]}, {"t": "Strong", "c": [s("s")]}], {}, "#emph[e]#strong[s]\n"),
    ([{"t": "Superscript", "c": [s("2")]}, {"t": "Subscript", "c": [s("i")]}], {}, "#super[2]#sub[i]\n"),
    ([{"t": "Code", "c": [attr(), "x`y"]}], {}, "#raw(\"x`y\")\n"),
    ([{"t": "Code", "c": [attr(), "xy"]}], {}, "`xy`\n"),
    ([{"t": "Math", "c": [{"t": "InlineMath"}, "x^2"]}], {}, "$x^2$\n"),
    ([{"t": "Link", "c": [attr(), [s("l")], ["http://a\"b", ""]]}], {}, "#link(\"http://a\\\"b\")[l]\n"),
    ([{"t": "RawInline", "c": ["typst", "#x"]}, {"t": "RawInline", "c": ["html", "<b>"]}], {}, "#x\n"),
    ([s("a"), {"t": "Note", "c": [para_of(s("n"))]}], {}, "a#footnote[n]\n"),
    ([{"t": "Link", "c": [attr(), [s("http://a")], ["http://a", ""]]}], {}, "#link(\"http://a\")\n"),
    ([{"t": "Math", "c": [{"t": "InlineMath"}, "\\nosuchcmd{"]}], {}, "\\$\\\\nosuchcmd{\\$\n"),
    ([span([s("m")], attr("", ["mark", "underline"]))], {}, "#highlight[m]\n"),
    ([span([s("u")], attr("", ["underline"]))], {}, "#underline[u]\n"),
    ([span([s("c")], attr("", ["smallcaps"]))], {}, "#smallcaps[c]\n"),
    ([span([s("p")], attr())], {}, "p\n"),
    ([span([s("x")], attr("id1"))], {}, "\u200bx<id1>\n"),
    ([s("a"), SP, span([s("x")], attr("bad id", ["mark"]))], {}, "a #highlight[x]#label(\"bad id\")\n"),
    ([cite("ok:1"), cite("a>#panic()")], {}, "@ok:1#cite(label(\"a>#panic()\"))\n"),
    ([image("a.png", [s("A"), SP, s("cat")], [["width", "300px"]])], {},
     "#box(image(\"a.png\", width: 3.125in, alt: \"A cat\"))\n"),
    ([image("a\"b.png", [], [["height", "96"], ["width", "50%"]])], {},
     "#box(image(\"a\\\"b.png\", height: 1in, width: 50.0%))\n"),
    ([image("a.png", [], [["width", "12.5%"], ["height", "2cm"]])], {},
     "#box(image(\"a.png\", height: 2cm, width: 12.5%))\n"),
    ([image("a.png", [], [["width", "panic()"], ["height", "1e999"]])], {}, "#box(image(\"a.png\"))\n"),
    ([image("a.png", [], [["width", "x%"], ["height", "5em)+panic("]])], {}, "#box(image(\"a.png\"))\n"),
]


@pytest.mark.parametrize("inlines,options,expected", INLINE_CASES)
def test_inlines(inlines, options, expected):
    assert write(para_of(*inlines), **options) == expected


def test_markdown_input():
    assert convert("markdown", "typst", "# A\n\n*b* `c`\n\nd\n") == "= A\n<a>\n#emph[b] `c`\n\nd\n"


CORPUS = """---
title: A "title"
lang: en-US
author: [Ann, Bob]
date: today
---
# Heading {#h1}

-x *em* **strong** ~~strike~~ `code` `` a`b `` $x^2 + \\alpha$ (a) .b [link](http://x) "q"[^1]
H~2~O x^2^ [span]{.mark}

[^1]: A note.

- one
- two

1. first
2. second

> quoted

```python
x = "`"
```

$$ a = \\frac{1}{2} $$

---

# Odd label {#a>#text(red)[x]}

[marked]{.mark #m1} [under]{.underline} [caps]{.smallcaps #"q"} ![A cat](a.png){width=30px height=panic()}
![](a.png){width=50% height=1cm}

Term: one
:   Definition.

| line one
| line two

::: {#d1 .note}
In a div.
:::

![Figure caption](a.png){#fig}

3. three
4. four

| Left | Right |
|:-----|------:|
| a    | b     |
| a cell with many words, -dashes and +pluses that goes past the width of the column | b -c =d |

: A table {#tab1}

A hard\\
\\- break.

aaaaaaaa aaaaaaaa aaaaaaaa aaaaaaaa aaaaaaaa aaaaaaaa aaaaaaaa aaaaaaaa 1\\. begins a line.

Last.
"""

def png():
    """A 1x1 PNG."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00")) + chunk(b"IEND", b""))


def test_standalone_compiles():
    typst = pytest.importorskip("typst", reason="the typst compiler is not installed")
    out = convert("markdown", "typst", CORPUS, standalone=True, toc=True, number_sections=True)
    assert 'lang: "en", region: "US"' in out
    assert "#line(length: 100%)" in out and 'label("a>#text(red)[x]")' in out and "panic" not in out
    assert "\n1\\. begins a line." in out
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "a.png"), "wb") as f:
            f.write(png())
        path = os.path.join(d, "doc.typ")
        with open(path, "w", encoding="utf-8") as f:
            f.write(out)
        typst.compile(path)


TEMPLATE_CASES = [
    # (markdown, options, lines expected in order)
    ("---\ntitle: T\nauthor: [A, B]\ndate: D\n---\nx\n", {},
     ["#set document(title: [T])", '#set text(font: ("Libertinus Serif",), lang: "en")',
      "#set heading(numbering: none)", "#align(center)[#block[#text(weight: \"bold\", size: 1.75em)[T]]]",
      "#align(center)[A]", "#align(center)[B]", "#align(center)[D]", "x"]),
    ("---\nlang: de\nabstract: Ab\n---\nx\n", {"toc": True, "toc_depth": 2, "number_sections": True},
     ['#set text(font: ("Libertinus Serif",), lang: "de")', '#set heading(numbering: "1.1.1.1.1")', "*Abstract* #parbreak()", "Ab",
      "#outline(title: auto, depth: 2)"]),
    # A language or region that is no code Typst takes is left out: the default stands.
    ('---\nlang: \'en" + panic() + "\'\n---\nx\n', {}, ['#set text(font: ("Libertinus Serif",), lang: "en")']),    # Typst takes the region of a language tag apart.
    ("---\nlang: en-US\n---\nx\n", {}, ['#set text(font: ("Libertinus Serif",), lang: "en", region: "US")']),
    ("---\nlang: zh-Hant-tw\n---\nx\n", {}, ['#set text(font: ("Libertinus Serif",), lang: "zh", region: "TW")']),
    ("---\nlang: de-AT\nregion: CH\n---\nx\n", {}, ['#set text(font: ("Libertinus Serif",), lang: "de", region: "CH")']),
    ("---\nlang: sr-Latn\n---\nx\n", {}, ['#set text(font: ("Libertinus Serif",), lang: "sr")']),
    ("x\n", {"variables": [("lang", "fr-CA")]}, ['#set text(font: ("Libertinus Serif",), lang: "fr", region: "CA")']),
    ('---\nlang: \'en-" + panic() + "\'\n---\nx\n', {}, ['#set text(font: ("Libertinus Serif",), lang: "en")']),
    ('---\nlang: en\nregion: \'U" + panic() + "\'\n---\nx\n', {},
     ['#set text(font: ("Libertinus Serif",), lang: "en")']),
    ("---\nlang: english\n---\nx\n", {}, ['#set text(font: ("Libertinus Serif",), lang: "en")']),
    ("---\nlang: deu\nregion: C\n---\nx\n", {}, ['#set text(font: ("Libertinus Serif",), lang: "deu")']),
]


@pytest.mark.parametrize("text,options,lines", TEMPLATE_CASES)
def test_default_template(text, options, lines):
    out = convert("markdown", "typst", text, standalone=True, **options).split("\n")
    pos = 0
    for line in lines:
        pos = out.index(line, pos) if line in out[pos:] else pytest.fail("missing %r in %r" % (line, out))


# (Markdown of size n, n): written at n and 4n, each must take about linear time.
HOSTILE = [
    (lambda n: "> " * n + "x\n", 1250),
    (lambda n: "- " * n + "x\n", 1250),
    (lambda n: "*" * n + "x" + "*" * n + "\n", 5000),
    (lambda n: "`" * n + "\n", 12500),
    (lambda n: "[" * n + "x" + "]" * n + "\n", 5000),
]


@pytest.mark.parametrize("make,n", HOSTILE, ids=["quotes", "bullets", "stars", "backticks", "brackets"])
def test_hostile_inputs_are_bounded(make, n):
    out = growth.scaled(make, lambda text: convert("markdown", "typst", text), n)
    assert isinstance(out, str)


def cell(content, rs=1, cs=1):
    return [attr(), {"t": "AlignDefault"}, rs, cs, content]


def row(*cells):
    return [attr(), list(cells)]


def table(specs, head=(), body=(), foot=(), caption=(), ident=""):
    return {"t": "Table", "c": [attr(ident), [None, list(caption)], list(specs),
                                [attr(), list(head)], [[attr(), 0, [], list(body)]], [attr(), list(foot)]]}


def P(text):
    return [{"t": "Plain", "c": [s(text)]}]


D = [{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]
L = [{"t": "AlignLeft"}, {"t": "ColWidth", "c": 0.33333}]

TABLE_CASES = [
    (table([D, D], head=[row(cell(P("A")), cell(P("B")))], body=[row(cell(P("1")), cell(P("2")))]),
     "#figure(\n  align(center)[#table(\n    columns: 2,\n    align: (auto,auto,),\n    table.header([A], [B],),\n"
     "    table.hline(),\n    [1], [2],\n  )]\n  , kind: table\n  )\n"),
    (table([L, D], body=[row(cell(P("x"), 2, 3), cell([]))], ident="tab"),
     "#figure(\n  align(center)[#table(\n    columns: (33.33%, auto),\n    align: (left,auto,),\n"
     "    table.cell(colspan: 2)[x], [],\n  )]\n  , kind: table\n  )\n<tab>\n"),
    (table([D], head=[row(cell(P("a"))), row(cell(P("b")))], foot=[row(cell(P("f")))],
           caption=[para_of(s("First")), para_of(s("Second"))]),
     "#figure(\n  align(center)[#table(\n    columns: 1,\n    align: (auto,),\n    table.header([a], [b],),\n"
     "    table.hline(),\n    table.hline(),\n    table.footer([f],),\n  )]\n"
     "  , caption: [First\n\n  Second\n\n  ]\n  , kind: table\n  )\n"),
    (table([D], body=[row(cell([{"t": "Plain", "c": [s("x"), SP]}])),
                      row(cell([{"t": "BulletList", "c": [P("a"), P("b")]}]))]),
     "#figure(\n  align(center)[#table(\n    columns: 1,\n    align: (auto,),\n    [x ],\n"
     "    [- a\n    - b\n\n    ],\n  )]\n  , kind: table\n  )\n"),
    (table([], caption=[para_of(s("C"))]),
     "#figure(\n  align(center)[#table(\n    columns: 1,\n    align: (),\n  )]\n  , caption: [C]\n  , kind: table\n  )\n"),
]


def spans_of(out):
    return [line.strip() for line in out.split("\n") if "table.cell" in line or line.startswith("    [")]


D3 = [D, D, D]
SPAN_CASES = [
    # (table, the lines of its cells): spans fit where Typst places the cells.
    (table(D3, body=[row(cell(P("x"), 2, 3)), row()]), ["table.cell(rowspan: 2, colspan: 3)[x],"]),
    (table(D3, body=[row(cell(P("x"), 1, 2), cell(P("y")))]), ["table.cell(colspan: 2)[x], [y],"]),
    # Spans below 1 become 1; row spans stop at the part's last row.
    (table(D3, body=[row(cell(P("a"), 0, -3), cell(P("b"), 7, 1))]), ["[a], [b],"]),
    (table(D3, body=[row(cell(P("a"), 5, 1)), row(cell(P("b")))]), ["table.cell(rowspan: 2)[a],", "[b],"]),
    # A column span stops at the row's end and at a slot a row span from above covers.
    (table(D3, body=[row(cell(P("a")), cell(P("b"), 1, 9))]), ["[a], table.cell(colspan: 2)[b],"]),
    (table(D3, body=[row(cell(P("a")), cell(P("b"), 2, 1), cell(P("c"))), row(cell(P("d"), 1, 3))]),
     ["[a], table.cell(rowspan: 2)[b], [c],", "[d],"]),
    # Short rows flow on in Typst: the next row's cells take the free slots.
    (table(D3, body=[row(cell(P("a"))), row(cell(P("b"), 1, 3))]), ["[a],", "table.cell(colspan: 2)[b],"]),
    (table([], body=[row(cell(P("a"), 1, 2))]), ["[a],"]),
    # Rows without cells are left out, and so are a head and a foot without cells.
    (table(D3, head=[row()], body=[row(), row(cell(P("a")))], foot=[row()]), ["[a],"]),
]


@pytest.mark.parametrize("tbl,lines", SPAN_CASES)
def test_table_spans_fit(tbl, lines):
    assert spans_of(write(tbl)) == lines
    typst = pytest.importorskip("typst", reason="the typst compiler is not installed")
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "t.typ")
        with open(path, "w", encoding="utf-8") as f:
            f.write(write(tbl))
        typst.compile(path)


@pytest.mark.parametrize("tbl,expected", TABLE_CASES)
def test_tables(tbl, expected):
    assert write(tbl) == expected


WRAP_TEXT = "aaa bbb ccc -ddd *eee fff* [link text here](http://x)\nnext line"
WRAP_CASES = [
    ({"wrap": "auto", "columns": 12},
     'aaa bbb ccc\n\\-ddd\n#emph[eee\nfff]\n#link("http://x")[link text here]\nnext line\n'),
    ({"wrap": "none", "columns": 12},
     'aaa bbb ccc -ddd #emph[eee fff] #link("http://x")[link text here] next line\n'),
    ({"wrap": "preserve", "columns": 12},
     'aaa bbb ccc -ddd #emph[eee fff] #link("http://x")[link text here]\nnext line\n'),
    ({}, 'aaa bbb ccc -ddd #emph[eee fff] #link("http://x")[link text here] next\nline\n'),
]


@pytest.mark.parametrize("options,expected", WRAP_CASES)
def test_wrap_modes(options, expected):
    assert convert("markdown", "typst", WRAP_TEXT, **options) == expected


def math(tex, display=False):
    kind = "DisplayMath" if display else "InlineMath"
    return {"t": "Math", "c": [{"t": kind}, tex]}


MATH_CASES = [
    # (TeX, expected Typst text between the dollar signs)
    ("\\nleftarrow", "arrow.l.not"),
    ("\\ntrianglelefteq", "lt.closed.eq.not"),
    ("\\sqcup", "union.sq"),
    ("\\clubsuit \\varclubsuit", "suit.club.filled suit.club.stroked"),
    ("a \\lll b \\ggg c", "a lt.triple b gt.triple c"),
    ("\\lhd \\rhd \\unlhd", "lt.closed gt.closed lt.closed.eq"),
    ("\\models \\vDash \\nvDash", "tack.rr tack.rr tack.rr.not"),
    ("\\oiint \\oiiint \\ointctrclockwise", "integral.surf integral.vol integral.cont.ccw"),
    ("\\hookrightarrow \\twoheadrightarrow \\rightleftharpoons",
     "arrow.r.hook arrow.r.twohead harpoons.rtlb"),
    ("\\nsubseteq \\supsetneq \\sqsupseteq", "subset.eq.not supset.neq supset.eq.sq"),
    ("\\boxplus \\circledcirc \\ominus", "plus.square compose.o minus.o"),
    ("\\Re \\Im \\wr \\therefore", "Re Im wreath therefore"),
    ("\\llbracket x \\rrbracket", "bracket.l.stroked x bracket.r.stroked"),
    ("x_{\\nearrow}", "x_arrow.tr"),
    # Kept as the glyph.
    ("\\aleph \\hbar \\bowtie", "\u2135 \u210f \u22c8"),
    ("\\leadsto", "\u2933"),
    # Typed characters with a Typst name.
    ("\u22d8 \u2244 \u21c4", "lt.triple tilde.eq.not arrows.rl"),
]


@pytest.mark.parametrize("tex,expected", MATH_CASES)
def test_math_symbol_names(tex, expected):
    assert write(para_of(math(tex))) == "$" + expected + "$\n"


def symbol_commands():
    import importlib.util
    import pathlib
    path = pathlib.Path(__file__).resolve().parents[2] / "tools" / "gen_math_tables.py"
    spec = importlib.util.spec_from_file_location("gen_math_tables", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return [(name, glyph) for name, glyph, _cls, _letter in module.parse_symbols()]


def typst_string(text):
    return '"' + "".join("\\u{%x}" % ord(c) for c in text) + '"'


def test_every_symbol_compiles_and_names_its_glyph():
    """Each of the 520 symbol commands, alone, between atoms and as a script, through the
    writer: the Typst compiler accepts all of them without a warning, and every Typst name
    renders the command's glyph."""
    typst = pytest.importorskip("typst", reason="the typst compiler is not installed")
    commands = symbol_commands()
    assert len(commands) == 520
    formulas = []
    for name, _glyph in commands:
        tex = "\\" + name
        formulas += [tex, "x " + tex + " y", "x_{" + tex + "}"]
    blocks = [para_of(math(f)) for f in formulas]
    out = write(*blocks).split("\n\n")
    assert len(out) == len(formulas)
    items = []
    for k, (name, glyph) in enumerate(commands):
        alone, between, script = (line.strip() for line in out[3 * k:3 * k + 3])
        for shown in (alone, between, script):
            assert shown.startswith("$") and shown.endswith("$") and not shown.startswith("\\$"), (name, shown)
        body = alone[1:-1]
        named = bool(re.fullmatch(r"[A-Za-z]+(\.[A-Za-z]+)*", body)) and body != glyph
        items.append("(%s, %s, %s, %s, %s, %s)," % (typst_string(name), alone, between, script,
                                                    typst_string(glyph), "true" if named else "false"))
    source = ("#let items = (\n" + "\n".join(items) + "\n)\n"
              "#for (name, alone, between, script, glyph, named) in items {\n"
              "  if named {\n"
              "    assert(alone.body.has(\"text\"), message: name)\n"
              "    assert.eq(alone.body.text.replace(\"\\u{fe0e}\", \"\"), glyph, message: name)\n"
              "  }\n"
              "  [#alone #between #script]\n"
              "}\n")
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "symbols.typ")
        with open(path, "w", encoding="utf-8") as f:
            f.write(source)
        _pdf, warnings = typst.compile_with_warnings(path)
    assert [str(w) for w in warnings] == []
    assert sum(1 for item in items if item.endswith("true),")) >= 400


def Pw(text):
    """A Plain block of the words of `text`."""
    out = []
    for i, w in enumerate(text.split()):
        out += ([SP] if i else []) + [s(w)]
    return [{"t": "Plain", "c": out}]


LONG = "one two three four five six seven eight nine ten"
SOFT = [{"t": "Plain", "c": [s("a"), {"t": "SoftBreak"}, s("-b"), SP, s("c")]}]
FIGURE_END = "  )]\n  , kind: table\n  )\n"
TABLE_WRAP_CASES = [
    # (table, options, expected): cells filled at the column width after what precedes them on
    # the line, keeping room for what must follow their last word; continuation lines indented.
    (table([D, D], head=[row(cell(Pw("Head one")), cell(Pw("Head two")))], body=[row(cell(Pw(LONG)), cell(P("x")))]),
     {"columns": 30},
     "#figure(\n  align(center)[#table(\n    columns: 2,\n    align: (auto,auto,),\n    table.header([Head\n"
     "      one], [Head two],),\n    table.hline(),\n    [one two three four five\n    six seven eight nine\n"
     "    ten], [x],\n" + FIGURE_END),
    (table([D, D], head=[row(cell(Pw("Head one")), cell(Pw("Head two")))], body=[row(cell(Pw(LONG)), cell(P("x")))]),
     {"columns": 30, "wrap": "none"},
     "#figure(\n  align(center)[#table(\n    columns: 2,\n    align: (auto,auto,),\n"
     "    table.header([Head one], [Head two],),\n    table.hline(),\n"
     "    [one two three four five six seven eight nine ten], [x],\n" + FIGURE_END),
    (table([D, D], body=[row(cell(Pw("alpha beta gamma"), 1, 2), cell(Pw("delta epsilon")))]), {"columns": 24},
     "#figure(\n  align(center)[#table(\n    columns: 2,\n    align: (auto,auto,),\n"
     "    table.cell(colspan: 2)[alpha\n    beta gamma], [delta\n    epsilon],\n" + FIGURE_END),
    (table([D], body=[row(cell(SOFT))]), {"columns": 30, "wrap": "preserve"},
     "#figure(\n  align(center)[#table(\n    columns: 1,\n    align: (auto,),\n    [a\n    \\-b c],\n" + FIGURE_END),
    (table([D], body=[row(cell(SOFT))]), {"columns": 30},
     "#figure(\n  align(center)[#table(\n    columns: 1,\n    align: (auto,),\n    [a -b c],\n" + FIGURE_END),
    (table([D], foot=[row(cell(Pw("a footer cell that is long")))]), {"columns": 30},
     "#figure(\n  align(center)[#table(\n    columns: 1,\n    align: (auto,),\n    table.hline(),\n"
     "    table.footer([a footer\n      cell that is long],),\n" + FIGURE_END),
]


@pytest.mark.parametrize("tbl,options,expected", TABLE_WRAP_CASES)
def test_table_cells_wrap(tbl, options, expected):
    assert write(tbl, **options) == expected


def test_soft_break_kept_under_preserve_escapes_a_marker():
    assert write(para_of(s("a"), {"t": "SoftBreak"}, s("-b")), wrap="preserve") == "a\n\\-b\n"


def nested(inner, depth, wrap_one):
    b = inner
    for _ in range(depth):
        b = wrap_one(b)
    return b


MANY_LINES = {"t": "Para", "c": [x for i in range(3000) for x in (s("w%d" % i), {"t": "SoftBreak"})]}
DEEP_TREES = [
    ("lists", lambda b: {"t": "BulletList", "c": [[b]]}),
    ("tables", lambda b: table([D], body=[row(cell([b]))])),
    ("captions", lambda b: table([D], caption=[b, para_of(s("c"))])),
]


@pytest.mark.parametrize("name,wrap_one", DEEP_TREES, ids=[d[0] for d in DEEP_TREES])
def test_deep_indentation_ends_with_the_budget_error(name, wrap_one):
    """Every level indents the lines of what it holds: deep trees of long content end fast
    with the output budget error instead of taking time of the square of the depth."""
    import sys

    def make(depth):
        limit = sys.getrecursionlimit()
        sys.setrecursionlimit(max(limit, 20000))
        try:
            return doc(nested(MANY_LINES, depth, wrap_one))
        finally:
            sys.setrecursionlimit(limit)

    out = growth.scaled(make, growth.outcome(lambda text: convert("json", "typst", text, wrap="preserve")), 375)
    assert "far larger than the document" in str(out)


def test_moderate_nesting_is_written_in_full():
    out = write(nested(MANY_LINES, 8, lambda b: {"t": "BulletList", "c": [[b]]}), wrap="preserve")
    assert out.startswith("- " * 8 + "w0\n" + " " * 16 + "w1\n")
    assert out.count("\n") == 3000


def test_wide_spans_are_placed_fast():
    def wide(k):
        return doc(table([D] * k, body=[row(cell(P("a"), 2 ** 40, k - 1))] + [row(cell(P("b"))) for _ in range(k)]))

    n = 20000
    out = growth.scaled(wide, lambda text: convert("json", "typst", text), n // 4)
    assert "table.cell(rowspan: %d, colspan: %d)[a]" % (n + 1, n - 1) in out

    def spans(k):
        return doc(table([D] * 100, body=[row(*[cell(P("c"), 2 ** 62, 2 ** 62) for _ in range(50)]) for _ in range(k)]))

    out = growth.scaled(spans, lambda text: convert("json", "typst", text), 500)
    assert "colspan: 100)" in out and "rowspan: 2000," in out


JSON_HEAD = '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":['
X_PARA = '{"t":"Para","c":[{"t":"Str","c":"x"}]}'
# (name, document nested n deep): written at 6,250 and 25,000 levels, each must take about
# linear time.
DEEP_JSON = [
    ("quotes", lambda n: JSON_HEAD + '{"t":"BlockQuote","c":[' * n + X_PARA + ']}' * n + ']}'),
    ("divs", lambda n: JSON_HEAD + '{"t":"Div","c":[["",[],[]],[' * n + X_PARA + ']]}' * n + ']}'),
    ("emphasis", lambda n: JSON_HEAD + '{"t":"Para","c":[' + '{"t":"Emph","c":[' * n + '{"t":"Str","c":"x"}' + ']}' * n
     + ']}]}'),
    ("notes", lambda n: JSON_HEAD + '{"t":"Para","c":[' + '{"t":"Note","c":[{"t":"Para","c":[' * n + '{"t":"Str","c":"x"}'
     + ']}]}' * n + ']}]}'),
    ("numbered lists", lambda n: JSON_HEAD + '{"t":"OrderedList","c":[[3,{"t":"Decimal"},{"t":"Period"}],[[' * n + X_PARA
     + ']]]}' * n + ']}'),
    ("definitions", lambda n: JSON_HEAD + '{"t":"DefinitionList","c":[[[{"t":"Str","c":"t"}],[[' * n + X_PARA
     + ']]]]}' * n + ']}'),
]


@pytest.mark.parametrize("name,make", DEEP_JSON, ids=[d[0] for d in DEEP_JSON])
def test_deep_trees_from_json_end_fast(name, make):
    out = growth.scaled(make, growth.outcome(lambda text: convert("json", "typst", text)), 6250)
    if isinstance(out, str):
        assert out.count("x") >= 1
    else:  # output of the square of the depth ends with the budget error
        assert "far larger than the document" in str(out)


# ---- what the compiler makes of the writer's output ----

def cite_with(key, prefix=(), suffix=(), mode="NormalCitation"):
    return {"t": "Cite", "c": [[{"citationId": key, "citationPrefix": list(prefix), "citationSuffix": list(suffix),
                                 "citationMode": {"t": mode}, "citationNoteNum": 0, "citationHash": 0}],
                               [s("[" + key + "]")]]}


# The mended cases: (name, input format, input, options, expected output, words of the compiled text).
# The expected words are the compiler's text of that output, in order.
COMPILED_CASES = [
    ("horizontal rule in a body", "gfm", "a\n\n---\n\nb\n", {}, "a\n\n#line(length: 100%)\n\nb\n", "a b"),
    ("citation locator and neighbours", "markdown", "See [@doe99, p. 33; @lee21].\n", {},
     "See #cite(<doe99>, supplement: [p. 33]) @lee21.\n", "See [1, p. 33], [2]."),
    ("citation prefix, locator and modes", "json",
     doc(para_of(cite_with("doe99", [s("see")], [s(","), SP, s("ch."), SP, s("2")]), SP,
              cite_with("lee21", mode="AuthorInText"), SP, cite_with("doe99", mode="SuppressAuthor"))), {},
     "see #cite(<doe99>, supplement: [ch. 2]) #cite(<lee21>, form: \"prose\")\n#cite(<doe99>, form: \"year\")\n",
     "see [1, ch. 2], 1999, A. Lee [2]"),
    ("equation label", "native", '[Para [Math InlineMath "\\\\label{eq:1} x = 1"]]', {}, "$x = 1$<eq:1>\n", "x = 1"),
    ("equation label that is no plain name", "native", '[Para [Math InlineMath "\\\\label{a b} x = 1"]]', {},
     "$x = 1$#label(\"a b\")\n", "x = 1"),
    ("square root without an argument", "native", '[Para [Math InlineMath "\\\\sqrt"]]', {}, "$\"\u221a\"$\n", "\u221a"),
    ("empty radicand with an index", "native", '[Para [Math InlineMath "\\\\sqrt[3]{}"]]', {},
     "$root(3, \"\")$\n", "\u221a3"),
    ("empty radicand", "native", '[Para [Math InlineMath "\\\\sqrt{}"]]', {}, "$sqrt(\"\")$\n", "\u221a"),
    ("empty index", "native", '[Para [Math InlineMath "\\\\sqrt[]{x}"]]', {}, "$sqrt(x)$\n", "\u221a x"),
]

BIBLIOGRAPHY = "".join(
    '"%s":\n  type: Book\n  title: Title of %s\n  author: %s, A\n  date: %s\n' % (key, key, author, year)
    for key, author, year in [("doe99", "Doe", 1999), ("lee21", "Lee", 2021), ("ok:1", "Ok", 2001),
                              ("a>#panic()", "Panic", 2002)])


def compile_typst(body, folder):
    """The PDF text and the warnings of a Typst document; the body's citations get a bibliography."""
    typst = pytest.importorskip("typst", reason="the typst compiler is not installed")
    for image_name in ("a.png", 'a"b.png'):
        with open(os.path.join(folder, image_name), "wb") as f:
            f.write(png())
    with open(os.path.join(folder, "refs.yml"), "w", encoding="utf-8") as f:
        f.write(BIBLIOGRAPHY)
    # A raw Typst inline of the tables above names `x`.
    source = "#let x = [x]\n" + body
    if "@" in body or "#cite(" in body:
        source += '\n#bibliography("refs.yml")\n'
    path = os.path.join(folder, "doc.typ")
    with open(path, "w", encoding="utf-8") as f:
        f.write(source)
    pdf, warnings = typst.compile_with_warnings(path)
    return pdf, [str(w) for w in warnings]


def pdf_words(pdf, folder):
    import shutil
    import subprocess
    if not shutil.which("pdftotext"):
        pytest.skip("pdftotext (poppler-utils) is not installed")
    path = os.path.join(folder, "doc.pdf")
    with open(path, "wb") as f:
        f.write(pdf)
    text = subprocess.run(["pdftotext", "-enc", "UTF-8", path, "-"], capture_output=True, check=True).stdout
    return text.decode("utf-8")


@pytest.mark.parametrize("name,fmt,text,options,expected,shown", COMPILED_CASES, ids=[c[0] for c in COMPILED_CASES])
def test_mended_output_compiles(name, fmt, text, options, expected, shown, tmp_path):
    out = convert(fmt, "typst", text, **options)
    assert out == expected
    pdf, warnings = compile_typst(out, str(tmp_path))
    assert warnings == []
    # Math comes out in mathematical italic letters, its spaces as the PDF has them.
    shown_text = pdf_words(pdf, str(tmp_path)).split("Bibliography")[0]
    assert "".join(unicodedata.normalize("NFKC", shown_text).split()) == "".join(shown.split())


def writer_outputs():
    """Every Typst text the tables of this file make the writer produce."""
    outs = []
    outs += [("block %d" % i, write(*b, **o)) for i, (b, o, _e) in enumerate(BLOCK_CASES)]
    outs += [("inline %d" % i, write(para_of(*xs), **o)) for i, (xs, o, _e) in enumerate(INLINE_CASES)]
    outs += [("table %d" % i, write(t)) for i, (t, _e) in enumerate(TABLE_CASES)]
    outs += [("span %d" % i, write(t)) for i, (t, _l) in enumerate(SPAN_CASES)]
    outs += [("table wrap %d" % i, write(t, **o)) for i, (t, o, _e) in enumerate(TABLE_WRAP_CASES)]
    outs += [("wrap %d" % i, convert("markdown", "typst", WRAP_TEXT, **o)) for i, (o, _e) in enumerate(WRAP_CASES)]
    outs += [("math %s" % tex, write(para_of(math(tex)))) for tex, _e in MATH_CASES]
    outs += [("markdown", convert("markdown", "typst", "# A\n\n*b* `c`\n\nd\n"))]
    outs += [("corpus body", convert("markdown", "typst", CORPUS))]
    outs += [("corpus standalone", convert("markdown", "typst", CORPUS, standalone=True, toc=True,
                                           number_sections=True))]
    outs += [("template %d" % i, convert("markdown", "typst", t, standalone=True, **o))
             for i, (t, o, _l) in enumerate(TEMPLATE_CASES)]
    outs += [("soft break kept", write(para_of(s("a"), {"t": "SoftBreak"}, s("-b")), wrap="preserve"))]
    outs += [("nested lists", write(nested(MANY_LINES, 8, lambda b: {"t": "BulletList", "c": [[b]]}), wrap="preserve"))]
    outs += [(name, convert(fmt, "typst", text, **o)) for name, fmt, text, o, _e, _w in COMPILED_CASES]
    return outs


def test_every_output_compiles_without_warning(tmp_path):
    """The outputs of the writer tests above, through the Typst compiler: no error and no
    warning. They go in batches, one document each; a batch that fails is tried case by case
    so that the message names the case."""
    outs = writer_outputs()
    batch = 40
    for start in range(0, len(outs), batch):
        part = outs[start:start + batch]
        body = "\n\n#pagebreak(weak: true)\n\n".join(text for _name, text in part)
        try:
            _pdf, warnings = compile_typst(body, str(tmp_path))
            if not warnings:
                continue
        except Exception:  # noqa: BLE001 (the compiler's own error type)
            pass
        for name, text in part:
            try:
                _pdf, warnings = compile_typst(text, str(tmp_path))
            except Exception as e:  # noqa: BLE001
                pytest.fail("%s does not compile: %s\n%s" % (name, e, text))
            assert warnings == [], "%s: %s\n%s" % (name, warnings, text)
