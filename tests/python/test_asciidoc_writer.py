"""The AsciiDoc writer end to end: document trees given as JSON (and Markdown documents) written
as AsciiDoc and compared with the exact text expected; asciidoctor reads every output without a
message, to the same lists, tables, code blocks, notes and text; hostile trees under time bounds."""

import glob
import html
import json
import pathlib
import random
import re
import shutil
import subprocess
import tempfile

import pytest

from zurezor import convert
import growth

from trees import inline_text

from test_rst_writer import (A, NOATTR, SP, SB, LB, I, S, W, Para, Plain, P, Pl, Header, Code, Raw, Quote,
                             Bullets, Ordered, Defs, Div, Figure, Emph, Strong, InCode, Math, Link, Image,
                             Note, Cell, Row, TextRow, Table, doc, diff_msg, nested, deep_para, TOO_LARGE,
                             WRAP_TEXT)

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent


def ad(blocks, **opts):
    return convert("json", "asciidoc", doc(blocks), **opts)


def deep_ad(*blocks_json, **opts):
    text = '{"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [%s]}' % ", ".join(blocks_json)
    return convert("json", "asciidoc", text, **opts)

AD_BLOCKS = [
    ("empty document", [], {},
     ''),
    ("two paragraphs", [P("a b"), Pl("c")], {},
     'a b\n\nc'),
    ("display math alone", [Para(Math("DisplayMath", "x^2"))], {},
     '[latexmath]\n++++\nx^2\n++++'),
    ("display math between words", [Para(S("a"), SP, Math("DisplayMath", "x"), SP, S("b"))], {},
     'a\n\n[latexmath]\n++++\nx\n++++\nb'),
    ("line block", [I("LineBlock", [W("one two"), W("three")])], {},
     '[verse]\n--\none two\nthree\n--'),
    ("code plain", [Code("x = 1\n")], {},
     '....\nx = 1\n....'),
    ("code numbered yaml", [Code("a: 1", ["yaml", "numberLines"])], {},
     '[source%linenums,yaml]\n----\na: 1\n----'),
    ("code only numbered", [Code("a", ["numberLines"])], {},
     '[source%linenums]\n----\na\n----'),
    ("raw asciidoc and html", [Raw("AsciiDoc", "*raw*\n"), Raw("html", "<b>"), P("x")], {},
     '*raw*\n\nx'),
    ("quote", [Quote(P("q"), P("r"))], {},
     '____\nq\n\nr\n____'),
    ("headings", [Header(1, W("One")), Header(2, [S("Two")], "two"), Header(3, [S("T")], "other"),
                  Header(7, [S("Seven")]), Header(0, [S("Zero")])], {},
     ('== One\n'
      '\n'
      '=== Two\n'
      '\n'
      '[[other]]\n'
      '==== T\n'
      '\n'
      '===== Seven\n'
      '\n'
      '== Zero')),
    ("rule", [P("a"), I("HorizontalRule"), P("b")], {},
     "a\n\n'''''\n\nb"),
    ("bullets", [Bullets([Pl("a")], [Pl("b"), Bullets([Pl("c")])], [])], {},
     '* a\n* b\n** c\n* {empty}'),
    ("tasks", [Bullets([Plain(S("\u2610"), SP, S("todo"))], [Plain(S("\u2612"), SP, S("done"))])], {},
     '* [ ] todo\n* [x] done'),
    ("task box in ordered list stays text", [Ordered(1, "DefaultStyle", "DefaultDelim", [Plain(S("\u2610"), SP, S("x"))])], {},
     '[arabic]\n. ☐ x'),
    ("ordered styles", [Ordered(1, "DefaultStyle", "DefaultDelim", [Pl("a")]),
                        Ordered(3, "LowerRoman", "Period", [Pl("b")]),
                        Ordered(5, "Example", "Period", [Pl("c")])], {},
     ('[arabic]\n'
      '. a\n'
      '\n'
      '//-\n'
      '\n'
      '[lowerroman, start=3]\n'
      '. b\n'
      '\n'
      '//-\n'
      '\n'
      '. c')),
    ("nested ordered in bullet", [Bullets([Pl("a"), Ordered(1, "Decimal", "Period", [Pl("b"), Bullets([Pl("c")])])])], {},
     '* a\n+\n[arabic]\n. b\n** c'),
    ("item starting with a list", [Bullets([Bullets([Pl("a")])])], {},
     '* {empty}\n** a'),
    ("item with two paragraphs", [Bullets([P("a"), P("b")])], {},
     '* a\n+\nb'),
    ("item starting with code", [Bullets([Code("x"), P("b")])], {},
     '* {empty}\n+\n....\nx\n....\n+\nb'),
    ("definitions", [Defs((W("term one"), [[Pl("def")], [P("p1"), P("p2")]]), ([S("t2")], []))], {},
     'term one::\n  def\n  +\n  p1\n  +\n  p2\nt2::'),
    ("figure", [Figure(A("fig"), [Pl("The caption")],
                       Plain(Image([S("alt")], "f.png", "t", A("", (), [("width", "50%")]))))], {},
     ('[[fig]]\n'
      '.The caption\n'
      'image::f.png[alt,scaledwidth=50%]')),
    ("figure of several blocks", [Figure(NOATTR, [Pl("cap")], P("a"), P("b"))], {},
     'a\n\nb'),
    ("admonition", [Div(A("d", ["foo", "warning"]), P("x"))], {},
     '[[d]]\n[WARNING]\n====\nx\n===='),
    ("div without admonition", [Div(A("", ["Warning"]), P("x"))], {},
     'x'),
]

AD_INLINES = [
    ("emphasis constrained", [S("a"), SP, Emph(S("b")), SP, S("c")], {},
     'a _b_ c'),
    ("emphasis unconstrained", [S("a"), Strong(S("b")), SP, S("("), Emph(S("c")), S(")")], {},
     'a**b** (_c_)'),
    ("emphasis of a space", [Emph(SP)], {},
     '__'),
    ("roles", [I("Underline", [S("u")]), SP, I("Strikeout", [S("s")]), SP, I("SmallCaps", [S("c")])], {},
     '[.underline]#u# [line-through]#s# [smallcaps]#c#'),
    ("quotes", [I("Quoted", [I("DoubleQuote"), [S("d")]]), SP, I("Quoted", [I("SingleQuote"), [S("s")]])], {},
     '"`d`" \'`s`\''),
    ("super and subscript", [S("x"), I("Superscript", [S("2")]), SP, S("H"), I("Subscript", [S("2")]), S("O")], {},
     'x^2^ H~2~O'),
    ("code", [InCode("a*b")], {},
     '`a++*++b`'),
    ("math", [Math("InlineMath", "x^2")], {},
     'latexmath:[x^2]'),
    ("raw", [I("RawInline", ["asciidoc", "*r*\n"]), I("RawInline", ["html", "<b>"])], {},
     '*r*'),
    ("hard break", [S("a"), LB, S("b")], {},
     'a +\nb'),
    ("autolink", [Link([S("https://x.org")], "https://x.org")], {},
     'https://x.org'),
    ("link with text", [Link(W("the site"), "https://x.org")], {},
     'https://x.org[the site]'),
    ("relative link", [Link([S("a.html")], "a.html"), SP, Link([S("doc")], "doc.html")], {},
     'a.html link:doc.html[doc]'),
    ("mailto", [Link([S("mailto:a@b.c")], "mailto:a@b.c")], {},
     'mailto:a@b.c[mailto:a@b.c]'),
    ("empty link", [Link([], "doc.html")], {},
     'link:doc.html[]'),
    ("image", [Image([S("pic")], "a/b.png", "", A("", (), [("width", "300px"), ("height", "20")]))], {},
     'image:a/b.png[pic,width=300]'),
    ("image name from url", [Image([], "dir/pic.final.png", "", A("", (), [("height", "2in")]))], {},
     'image:dir/pic.final.png[pic.final,height=2]'),
    ("image percent", [Image([], "p.png", "", A("", (), [("width", "33.33%")]))], {},
     'image:p.png[p,scaledwidth=33.3%]'),
    ("footnote", [S("a"), Note(Pl("n"))], {},
     'afootnote:[n]'),
    ("multiblock footnote", [S("a"), Note(P("n"), P("m"))], {},
     'a[multiblock footnote omitted]'),
    ("spans", [I("Span", [A("i", ["a", "b"]), [S("x")]]), SP, I("Span", [NOATTR, [S("y")]])], {},
     '[#i.a.b]#x# y'),
    ("cite", [I("Cite", [[], [S("@c")]])], {},
     '@c'),
]

AD_ESCAPES = [
    ('a_b', 'a++_++b'),
    ('1+1', '1{plus}1'),
    ('[[x]]', '++[[++x++]]++'),
    ('*+*', '++*++{plus}++*++'),
    ('a{b}', 'a++{++b}'),
    ('x|y', 'x++|++y'),
    ('<t>', '++<++t++>++'),
    ('#h', '++#++h'),
    ('a~b~c', 'a++~++b~c'),
    ('x^2^', 'x++^++2^'),
    ('~a', '~a'),
    ('a^b', 'a^b'),
    ('a\\b', 'a++\\++b'),
    ('`q`', '++`++q++`++'),
]

AD_TABLES = [
    ("header and widths", [Table([0.5, 0.5], [TextRow("a", "b")], [TextRow("1", "2")])], {},
     ('[width="100%",cols="50%,50%",options="header",]\n'
      '|===\n'
      '|a |b\n'
      '|1 |2\n'
      '|===')),
    ("aligned without widths", [I("Table", [NOATTR, [None, []], [[I("AlignLeft"), I("ColWidthDefault")], [I("AlignRight"), I("ColWidthDefault")]],
                                            [NOATTR, []], [[NOATTR, 0, [], [TextRow("a", "b")]]], [NOATTR, []]])], {},
     '[cols="<,>",]\n|===\n|a |b\n|==='),
    ("three equal columns", [Table([1 / 3, 1 / 3, 1 / 3], [], [TextRow("a", "b", "c")])], {},
     ('[width="100%",cols="34%,33%,33%",]\n'
      '|===\n'
      '|a |b |c\n'
      '|===')),
    ("widths rounded", [Table([0.3, 0.3], [], [TextRow("a", "b")]), Table([0.29, 0.71], [], [TextRow("a", "b")])], {},
     ('[width="60%",cols="50%,50%",]\n'
      '|===\n'
      '|a |b\n'
      '|===\n'
      '\n'
      '[width="100%",cols="29%,71%",]\n'
      '|===\n'
      '|a |b\n'
      '|===')),
    ("spans", [Table([None, None, None], [], [Row(Cell([Pl("a")], 3, 2), Cell([Pl("b")])), Row(Cell([Pl("c")])), Row(Cell([Pl("d")])),
                                           Row(Cell([Pl("e")], 1, 2), Cell([Pl("f")], 2, 1))])], {},
     '[cols=",,",]\n|===\n2.3+|a |b\n|c\n|d\n2+|e .2+|f\n|==='),
    ("foot only", [Table([None], [], [TextRow("a")], [TextRow("f")])], {},
     '[cols="",options="footer",]\n|===\n|a\n|f\n|==='),
    ("block cell", [Table([None, None], [], [Row(Cell([Bullets([Pl("x")], [Pl("y")])]), Cell([Pl("z")]))])], {},
     '[cols=",",]\n|===\na|\n* x\n* y\n |z\n|==='),
    ("caption", [Table([None], [], [TextRow("a")], caption=[Pl("Cap one"), Pl("two")])], {},
     '.Cap one two\n[cols="",]\n|===\n|a\n|==='),
    ("covered row", [Table([None], [], [Row(Cell([Pl("a")], 2, 1)), Row()])], {},
     '[cols="",]\n|===\n.2+|a\n\n|==='),
    ("long cell wraps", [Table([None, None], [], [TextRow("x", "one two three four five six")])], {"columns": 12},
     ('[cols=",",]\n'
      '|===\n'
      '|x |one two\n'
      'three four\n'
      'five six\n'
      '|===')),
]

AD_WRAP_TEXT = WRAP_TEXT
AD_WRAPS = [("auto", {"columns": 20},
     ('one two three four\n'
      'five six seven\n'
      '_eight nine ten_\n'
      'eleven twelve\n'
      'thirteen fourteen\n'
      'fifteen sixteen\n'
      '\n'
      '* one two three four\n'
      'five six seven\n'
      '_eight nine ten_\n'
      'eleven twelve\n'
      'thirteen fourteen\n'
      'fifteen sixteen')), ("none", {"wrap": "none", "columns": 20},
     ('one two three four five six seven _eight nine ten_ eleven twelve thirteen fourteen fifteen sixteen\n'
      '\n'
      '* one two three four five six seven _eight nine ten_ eleven twelve thirteen fourteen fifteen sixteen')),
            ("preserve", {"wrap": "preserve", "columns": 20},
     ('one two three\n'
      'four five six seven _eight nine ten_ eleven twelve thirteen fourteen fifteen sixteen\n'
      '\n'
      '* one two three\n'
      'four five six seven _eight nine ten_ eleven twelve thirteen fourteen fifteen sixteen'))]



@pytest.mark.parametrize("name,blocks,opts,expected", AD_BLOCKS, ids=[c[0] for c in AD_BLOCKS])
def test_blocks(name, blocks, opts, expected):
    got = ad(blocks, **opts)
    assert got == expected, diff_msg(got, expected)


@pytest.mark.parametrize("name,inlines,opts,expected", AD_INLINES, ids=[c[0] for c in AD_INLINES])
def test_inlines(name, inlines, opts, expected):
    got = ad([Para(*inlines)], **opts)
    assert got == expected, diff_msg(got, expected)


@pytest.mark.parametrize("text,expected", AD_ESCAPES, ids=[c[0] for c in AD_ESCAPES])
def test_escapes(text, expected):
    assert ad([Para(S(text))]) == expected


@pytest.mark.parametrize("name,blocks,opts,expected", AD_TABLES, ids=[c[0] for c in AD_TABLES])
def test_tables(name, blocks, opts, expected):
    got = ad(blocks, **opts)
    assert got == expected, diff_msg(got, expected)


@pytest.mark.parametrize("name,opts,expected", AD_WRAPS, ids=[c[0] for c in AD_WRAPS])
def test_wrap_modes(name, opts, expected):
    got = ad([Para(*AD_WRAP_TEXT), Bullets([Para(*AD_WRAP_TEXT)])], **opts)
    assert got == expected, diff_msg(got, expected)


AD_MARKDOWN = [
    ("paragraph", "Some *emphasis*, **strong** and `code`.", "Some _emphasis_, *strong* and `code`."),
    ("heading and list", "# Title\n\n- a\n- b", "== Title\n\n* a\n* b"),
    ("fenced code", "```python\nprint(1)\n```", "[source,python]\n----\nprint(1)\n----"),
    ("link and note", "A [site](http://x.org) note[^n].\n\n[^n]: Text.",
     "A http://x.org[site] notefootnote:[Text.]."),
]


@pytest.mark.parametrize("name,text,expected", AD_MARKDOWN, ids=[c[0] for c in AD_MARKDOWN])
def test_from_markdown(name, text, expected):
    got = convert("markdown", "asciidoc", text)
    assert got == expected, diff_msg(got, expected)


AD_TEMPLATE = (
    "$if(title)$\n= $title$\n$if(author)$\n$for(author)$$author$$sep$; $endfor$\n$endif$\n$if(date)$\n$date$\n"
    "$endif$\n$if(keywords)$\n:keywords: $for(keywords)$$keywords$$sep$, $endfor$\n$endif$\n$if(lang)$\n"
    ":lang: $lang$\n$endif$\n$if(toc)$\n:toc:\n$endif$\n\n$endif$\n$if(abstract)$\n[abstract]\n== Abstract\n"
    "$abstract$\n\n$endif$\n$body$\n")


def test_standalone_with_the_default_template():
    assert len(AD_TEMPLATE.encode()) == 312
    meta = {"title": {"t": "MetaInlines", "c": [S("T"), SP, Emph(S("x"))]},
            "author": {"t": "MetaList", "c": [{"t": "MetaString", "c": "A"}, {"t": "MetaString", "c": "B"}]},
            "date": {"t": "MetaString", "c": "D"}, "abstract": {"t": "MetaBlocks", "c": [P("abs")]}}
    got = convert("json", "asciidoc", doc([P("body")], meta), standalone=True, toc=True)
    assert got == "= T _x_\nA; B\nD\n:toc:\n\n[abstract]\n== Abstract\nabs\n\nbody\n"
    assert convert("json", "asciidoc", doc([P("body")], meta), standalone=True, toc=True,
                   template=AD_TEMPLATE) == got
    assert convert("json", "asciidoc", doc([P("body")]), standalone=True, toc=True) == "body\n"


# ---- mended faults ----------------------------------------------------------------------------

def test_delimiters_are_longer_than_their_content():
    assert ad([Code("a\n----\n* x", ["sh"])]) == "[source,sh]\n-----\na\n----\n* x\n-----"
    assert ad([Code("....\n......")]) == ".......\n....\n......\n......."
    assert ad([Para(Math("DisplayMath", "x\n++++\ny"))]) == "[latexmath]\n+++++\nx\n++++\ny\n+++++"


def test_nested_quotes_and_admonitions_lengthen_their_delimiters():
    assert ad([Quote(P("a"), Quote(P("b")), P("c"))]) == "____\na\n\n_____\nb\n_____\n\nc\n____"
    assert ad([Quote(Bullets([Quote(P("b"))]))]) == "____\n* {empty}\n+\n_____\nb\n_____\n____"
    assert ad([Div(A("", ["note"]), P("a"), Div(A("", ["tip"]), P("b")))]) == \
        "[NOTE]\n====\na\n\n[TIP]\n=====\nb\n=====\n===="


def test_bars_in_cells_are_escaped():
    got = ad([Table([None, None], [], [TextRow("a|b", "c")]),
              Table([None, None], [], [Row(Cell([Code("x|y")]), Cell([Pl("z")]))])])
    assert got == ('[cols=",",]\n|===\n|a++\\|++b |c\n|===\n\n'
                   '[cols=",",]\n|===\na|\n....\nx\\|y\n....\n |z\n|===')


def test_nested_tables_use_exclamation_marks_and_deeper_ones_their_text():
    inner = Table([None, None], [], [TextRow("x!", "y")])
    got = ad([Table([None, None], [], [Row(Cell([inner]), Cell([Pl("z")]))])])
    assert got == '[cols=",",]\n|===\na|\n[cols=",",]\n!===\n!x\\! !y\n!===\n |z\n|==='
    deeper = Table([None], [], [Row(Cell([Table([None], [], [Row(Cell([inner]))])]))])
    assert ad([deeper]) == '[cols="",]\n|===\na|\n[cols="",]\n!===\na!\nx\\!\n\ny\n\n!===\n\n|==='


LINE_STARTS = [
    ("comment", "// x", "{empty}// x"),
    ("block title", ".NET is great", "{empty}.NET is great"),
    ("attribute entry", ":name: value", "{empty}:name: value"),
    ("admonition", "NOTE: this", "{empty}NOTE: this"),
    ("title", "= T", "{empty}= T"),
    ("bullet", "- x", "{empty}- x"),
    ("dot", ". x", "{empty}. x"),
    ("number", "1. x", "{empty}1. x"),
    ("delimiter", "----", "{empty}----"),
    ("nested ordered marker", "... and so", "{empty}... and so"),
    ("two dots", "..and so", "{empty}..and so"),
    ("dots only", "a ... b", "a ... b"),
]


@pytest.mark.parametrize("name,text,expected", LINE_STARTS, ids=[c[0] for c in LINE_STARTS])
def test_line_starts_are_guarded(name, text, expected):
    assert ad([Para(*W(text))]) == expected
    # Also where filling starts a line.
    assert ad([Para(S("word"), SP, S(text))], columns=4) == "word\n" + expected


def test_a_line_in_brackets_is_not_an_attribute_list():
    got = ad([Para(I("Strikeout", [S("d")]), SP, Note(Pl("n")))])
    assert got == "{empty}[line-through]#d# footnote:[n]"


def test_captions_stay_on_one_line():
    cap = [P("a long caption that goes on and on and on and on and on and on"), P("two")]
    got = ad([Table([None], [], [TextRow("a")], caption=cap)], columns=20)
    assert got.split("\n")[0] == ".a long caption that goes on and on and on and on and on and on two"


def test_pairs_of_carets_and_tildes_are_passed_through():
    assert ad([Para(S("a~b~c"), SP, S("x^2^"), SP, S("~a"), SP, S("a^b"))]) == "a++~++b~c x++^++2^ ~a a^b"


def test_attribute_values_and_urls_are_escaped():
    got = ad([Para(Image([S("al]t")], "a b[1].png", 'ti"tle'), SP, Link([S("l")], "http://x/a b]"))])
    assert got == 'image:a%20b%5B1%5D.png[al\\]t,title="ti\\"tle"] http://x/a%20b%5D[l]'


def test_table_widths_round_before_flooring():
    assert ad([Table([0.29, 0.71], [], [TextRow("a", "b")])]).startswith('[width="100%",cols="29%,71%",]')
    assert ad([Table([0.57, 0.14], [], [TextRow("a", "b")])]).startswith('[width="71%",cols="81%,19%",]')


# ---- hostile input ----------------------------------------------------------------------------

def test_deep_nesting_finishes():
    for make in (lambda b: Quote(b), lambda b: Bullets([b]), lambda b: Div(A("", ["note"]), b),
                 lambda b: Defs(([S("t")], [[b]]))):
        out = growth.scaled(lambda k: nested(k, make, P("deep")), growth.outcome(deep_ad), 1250)
        assert isinstance(out, str) or str(out) == TOO_LARGE
    out = growth.scaled(lambda k: deep_para(nested(k, lambda i: Emph(i), S("x"))), growth.outcome(deep_ad), 5000)
    assert isinstance(out, str)


def test_wide_row_spans_and_many_notes():
    # The work follows the table, not the spans it claims.
    def big(span):
        return json.dumps(Table([None] * 300, [], [Row(Cell([Pl("a")], span, span))] + [TextRow("b")] * 300))
    out = growth.scaled(big, growth.outcome(deep_ad), 2 ** 10, factor=2 ** 30)
    assert isinstance(out, (str, RuntimeError))
    out = growth.scaled(lambda k: json.dumps(Para(*[Note(Pl("n")) for _ in range(k)])), deep_ad, 25000)
    assert out.count("footnote:[n]") == 100000


# ---- asciidoctor ------------------------------------------------------------------------------

def asciidoctor(texts):
    """Each text converted by one asciidoctor run: (messages, list of HTML bodies)."""
    exe = shutil.which("asciidoctor")
    if not exe:
        pytest.skip("asciidoctor not installed")
    with tempfile.TemporaryDirectory() as d:
        paths = []
        for i, t in enumerate(texts):
            p = pathlib.Path(d) / ("d%05d.adoc" % i)
            p.write_text(t, encoding="utf-8")
            paths.append(p)
        r = subprocess.run([exe, "--failure-level=WARN", "-v", "-s", "-D", d] + [str(p) for p in paths],
                           capture_output=True, text=True)
        return r.stderr, [p.with_suffix(".html").read_text(encoding="utf-8") for p in paths]


def html_text(page):
    import html5lib
    tree = html5lib.parse(page, namespaceHTMLElements=False)
    return re.sub(r"\s+", " ", "".join(tree.itertext())).strip()


def html_counts(page):
    import html5lib
    tree = html5lib.parse(page, namespaceHTMLElements=False)
    counts = {}
    for tag in ("li", "pre"):
        n = len(tree.findall(".//" + tag))
        if n:
            counts[tag] = n
    # Admonitions are drawn as tables too: only table blocks count.
    tables = [t for t in tree.findall(".//table") if "tableblock" in (t.get("class") or "").split()]
    if tables:
        counts["table"] = len(tables)
    cells = sum(len(t.findall(".//td")) + len(t.findall(".//th")) for t in tables)
    if cells:
        counts["cell"] = cells
    notes = len([e for e in tree.iter() if "footnote" in (e.get("class") or "").split()
                 and e.tag == "sup"])
    if notes:
        counts["note"] = notes
    return counts


def test_case_outputs_read_without_messages():
    outs = [c[3] for c in AD_BLOCKS + AD_TABLES + AD_INLINES] + [c[1] for c in AD_ESCAPES]
    outs += [c[2] for c in AD_WRAPS + AD_MARKDOWN + LINE_STARTS]
    messages, pages = asciidoctor(outs)
    assert messages == ""


def test_escaped_text_and_line_starts_read_back():
    # ("..." would come back as an ellipsis: asciidoctor replaces it.)
    cases = [t for t, _ in AD_ESCAPES] + [t for _, t, _ in LINE_STARTS if "..." not in t]
    messages, pages = asciidoctor([ad([Para(*W(t))]) for t in cases])
    assert messages == ""
    for text, page in zip(cases, pages):
        assert html_text(page) == text


def tree_counts(blocks):
    counts = {}

    def add(k, n=1):
        counts[k] = counts.get(k, 0) + n

    def walk(x):
        if isinstance(x, list):
            for y in x:
                walk(y)
            return
        if not isinstance(x, dict):
            return
        t = x.get("t")
        if t in ("BulletList", "OrderedList"):
            add("li", len(x["c"] if t == "BulletList" else x["c"][1]))
        elif t in ("CodeBlock", "LineBlock"):  # a verse is preformatted too
            add("pre")
        elif t == "Note":
            add("note")
        elif t == "Table":
            add("table")
            specs = len(x["c"][2])
            rows = x["c"][3][1] + [r for b in x["c"][4] for r in b[2] + b[3]] + x["c"][5][1]
            # Cells past the last column are dropped; the others are written once each.
            placed = 0
            for row in rows:
                placed += len(row[1][:specs])
            if specs and placed:
                add("cell", placed)
        walk(x.get("c"))
    walk(blocks)
    return counts


def test_markdown_corpus_reads_to_the_same_structure():
    import test_markdown_blocks as mb
    import test_markdown_inlines as mi
    import test_markdown_tables as mt
    docs = [(c[0], c[1], c[2]) for c in mb.CASES + mi.ALL_CASES + mi.DOCUMENTS + mt.PIPE + mt.SIMPLE]
    for path in sorted(set(glob.glob(str(ROOT / "fuzz" / "corpus" / "markdown_*" / "*.md")))):
        docs.append((path, "markdown", pathlib.Path(path).read_text(encoding="utf-8")))
    outs = [convert(fmt, "asciidoc", text) for _, fmt, text in docs]
    messages, pages = asciidoctor(outs)
    assert messages == ""
    for (name, fmt, text), out, page in zip(docs, outs, pages):
        want = tree_counts(json.loads(convert(fmt, "json", text))["blocks"])
        got = html_counts(page)
        assert got == want, "%s\n%s\n--- output ---\n%s" % (name, text, out)


TRICKY = "ab*_`|\\#<>[]{}+^~:/="


def tricky_inlines(rng, n, depth=0):
    out = []
    for i in range(n):
        if i:
            out.append(SP)
        word = "".join(rng.choice(TRICKY) for _ in range(rng.randint(1, 4)))
        r = rng.random()
        if r < 0.7 or depth:
            out.append(S(word))
        elif r < 0.8:
            out.append(Emph(*tricky_inlines(rng, rng.randint(1, 3), 1)))
        elif r < 0.9:
            out.append(Strong(*tricky_inlines(rng, rng.randint(1, 3), 1)))
        else:
            out.append(InCode(word))
    return out


def test_generated_tricky_text_reads_back():
    rng = random.Random(7)
    sources = [[S("w"), SP] + tricky_inlines(rng, rng.randint(1, 10)) for _ in range(400)]
    outs = [ad([Para(*s)], columns=30) for s in sources]
    messages, pages = asciidoctor(outs)
    assert messages == ""
    for source, out, page in zip(sources, outs, pages):
        want = re.sub(r"\s+", " ", inline_text(source)).strip()
        assert html_text(page) == want, "%s\n--- output ---\n%s" % (json.dumps(source), out)


def test_deep_inline_nesting_stays_linear():
    for make in (lambda i: Link([S("a"), SP, i], "http://x"), lambda i: Emph(S("a"), i),
                 lambda i: I("Span", [A("", ["c"]), [i]])):
        out = growth.scaled(lambda k: deep_para(nested(k, make, S("x"))), deep_ad, 2500)
        assert isinstance(out, str) and len(out) > 20000
