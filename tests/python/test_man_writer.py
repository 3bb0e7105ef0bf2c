"""The man writer end to end, from document trees given as JSON: every block and inline kind,
escaping, sentence-per-line filling, links, notes, tbl tables, the template, hostile text and
URLs, deep trees; mandoc and groff judge a corpus when they are installed."""

import shutil
import subprocess

import pytest

from zurezor import convert
import growth
from trees import square_table_doc

from test_latex_writer import (A, Body, Bullet, Cell, Code, CodeBlock, Col, Div, Figure, Header, I, Image, LB,
                               Link, Math, Note, Ordered, Para, Plain, Quoted, Row, SB, SP, S, Span, Table, W,
                               check, doc)


def render(blocks, **opts):
    return convert("json", "man", doc(blocks), **opts)


BLOCK_CASES = [
    ("empty", [], {}, ""),
    ("para", [Para(*W("Hello world"))], {}, ".PP\nHello world"),
    ("plain", [Plain(S("x"))], {}, "x"),
    ("para after header", [Header(1, [S("Name")]), Para(S("a")), Para(S("b"))], {}, ".SH Name\na\n.PP\nb"),
    ("empty para", [Para(), Header(2, W("A b")), Para()], {}, ".SS A b"),
    ("raw man", [Para(S("a")), I("RawBlock", ["man", ".tr ab\n\n"]), I("RawBlock", ["html", "<b>"]),
                 Para(S("b"))], {}, ".PP\na\n.tr ab\n.PP\nb"),
    ("code block", [CodeBlock(".x\n'y \\z-\n\n")], {}, ".IP\n.EX\n\\&.x\n\\(aqy \\(rsz\\-\n.EE"),
    ("empty code", [CodeBlock("")], {}, ".IP\n.EX\n.EE"),
    ("line block", [I("LineBlock", [[S("a")], W("b c")])], {}, ".PP\na\n.PD 0\n.P\n.PD\nb c"),
    ("block quote", [I("BlockQuote", [Para(S("q"))])], {}, ".RS\n.PP\nq\n.RE"),
    ("rule", [I("HorizontalRule")], {}, ".PP\n   *   *   *   *   *"),
    ("bullet two paragraphs", [Bullet([Para(S("a")), Para(S("b"))])], {},
     ".IP \\(bu 2\na\n.RS 2\n.PP\nb\n.RE"),
    ("ordered from 9", [Ordered([[Plain(S("a"))], [Plain(S("b"))]], 9)], {},
     '.IP " 9." 4\na\n.IP "10." 4\nb'),
    ("ordered styles", [Ordered([[Plain(S("a"))]], 4, "UpperRoman", "TwoParens")], {}, '.IP "(IV)" 5\na'),
    ("empty item", [Bullet([])], {}, ".IP \\(bu 2"),
    ("definitions", [I("DefinitionList", [[[S("t")], [[Para(S("d"))], [Para(S("e"))]]], [[S("u")], []]])], {},
     ".TP\nt\nd\n.RS\n.PP\ne\n.RE\n.TP\nu"),
    ("figure", [Figure([Para(S("x"))], [Plain(S("Cap")), CodeBlock("z"), Para(S("tion"))])], {},
     ".PP\nx\nCaption"),
    ("figure without caption", [Figure([Para(S("x"))])], {}, ".PP\nx"),
    ("div", [Div([Para(S("x"))], A("d", ["c"]))], {}, ".PP\nx"),
    ("no paragraph request after a heading",
     [Header(1, [S("A")]), I("LineBlock", [[S("l")]]), Header(1, [S("B")]), I("HorizontalRule"),
      Header(1, [S("C")]), Table([Col()], bodies=[Body([Row([Cell([Plain(S("c"))])])])])], {},
     ".SH A\nl\n.SH B\n   *   *   *   *   *\n.SH C\n.TS\ntab(@);\nl.\nT{\nc\nT}\n.TE"),
]


@pytest.mark.parametrize("name,blocks,opts,expected", BLOCK_CASES, ids=[c[0] for c in BLOCK_CASES])
def test_blocks(name, blocks, opts, expected):
    check(render(blocks, **opts), expected)


INLINE_CASES = [
    ("escapes", [S("a\"b'c-d@e\\f^g`h~i\u00a0j\u2013\u2014\u2018\u2019\u201c\u201d\u2026")], {},
     "a\\(dqb\\(aqc\\-d\\(ate\\(rsf\\(hag\\(gah\\(tii\\ j\\(en\\(em\\(oq\\(cq\\(lq\\(rq\\&..."),
    ("sentences", W("One two. Dr. J. Smith went! Why?"), {}, "One two.\nDr.\nJ. Smith went!\nWhy?"),
    ("leading dot protected", W(".dot and 'q"), {"columns": 6}, "\\&.dot\nand\n\\(aqq"),
    ("wrap auto", W("aaa bbb ccc ddd eee"), {"columns": 11}, "aaa bbb ccc\nddd eee"),
    ("wrap none", W("aaa bbb ccc ddd. eee"), {"columns": 11, "wrap": "none"}, "aaa bbb ccc ddd.\neee"),
    ("soft break is a gap", [S("a"), SB, S("b")], {"wrap": "preserve"}, "a b"),
    ("fonts", [I("Emph", [S("a"), I("Strong", [S("b")])]), I("Strong", [I("Strong", [S("c")])])], {},
     "\\f[I]a\\f[BI]b\\f[I]\\f[R]\\f[B]\\f[R]c\\f[B]\\f[R]"),
    ("code fonts", [Code("a-b"), SP, I("Strong", [Code("x")])], {}, "\\f[CR]a\\-b\\f[R] \\f[B]\\f[CB]x\\f[B]\\f[R]"),
    ("marks", [I("Strikeout", [S("s")]), I("Superscript", [S("p")]), I("Subscript", [S("b")]),
               I("SmallCaps", [S("c")]), Span([S("n")]), I("Cite", [[], [S("[@c]")]])], {},
     "[STRIKEOUT:s]^p^~b~cn[\\(atc]"),
    ("quotes", [Quoted("DoubleQuote", [S("a")]), SP, Quoted("SingleQuote", [S("b")])], {}, "\\(lqa\\(rq `b'"),
    ("line break", [S("a"), LB, S("b")], {}, "a\n.PD 0\n.P\n.PD\nb"),
    ("raw inline", [I("RawInline", ["man", "\\fB"]), I("RawInline", ["MAN", "x"])], {}, "\\fB"),
    ("link", [S("a"), SP, Link([S("see")], "http://x.org"), S(".")], {},
     "a \\c\n.UR http://x.org\nsee\n.UE \\c\n\\&."),
    ("link to itself", [Link([S("http://x.org")], "http://x.org")], {}, "http://x.org"),
    ("mailto", [Link([S("me@x.org")], "mailto:me@x.org")], {}, "me\\(atx.org"),
    ("unknown scheme", [Link([S("t")], "nosuch:x"), SP, Link([S("u")], "#x")], {}, "t u"),
    ("image", [Image([], "http://x.org/i.png"), SP, Image([S("alt")], "i.png")], {},
     "[IMAGE: \\c\n.UR http://x.org/i.png\nimage\n.UE \\c\n] [IMAGE: alt]"),
    ("inline math", [Math("InlineMath", " x^2 "), Math("InlineMath", "  ")], {}, "\\f[I]x\\f[R]^2^"),
    ("math that text cannot show", [Math("InlineMath", " \\sum_{i=1}^n x ")], {},
     "$\\(rssum_{i=1}\\(han x$"),
    ("display math", [S("a"), Math("DisplayMath", "y")], {}, "a\n.RS\n\\f[I]y\\f[R]\n.RE"),
]


@pytest.mark.parametrize("name,inlines,opts,expected", INLINE_CASES, ids=[c[0] for c in INLINE_CASES])
def test_inlines(name, inlines, opts, expected):
    check(render([Plain(*inlines)], **opts), expected)


def test_notes_numbered_in_order():
    out = render([Para(S("a"), Note(Para(S("n1"), Note(Para(S("inner"))))), Note(Para(S("n2"))), Note())])
    check(out, ".PP\na[1][3][4]\n.SH NOTES\n.SS [1]\nn1[2]\n.SS [2]\ninner\n.SS [3]\nn2\n.SS [4]")


def test_tables():
    t = Table([Col(width=0.5), Col("AlignRight")],
              head=[Row([Cell([Plain(S("h1"))]), Cell([Plain(S("h2"))])]), Row([Cell([Plain(S("h3"))])])],
              bodies=[Body([Row([Cell([Plain(S("w"))], cs=2)]),
                            Row([Cell([Plain(SP, S("sp"))], rs=2), Cell([Plain(S("T}x"))])]),
                            Row([Cell([Para(S("p")), Para(S("T} q"))])])])],
              caption=[Plain(S("Cap"))])
    check(render([t]), "\n".join([
        ".PP", "Cap", ".TS", "tab(@);", "lw(35.0n) rw(0.0n).",
        "T{", "h1", "T}@T{", "h2", "T}", "_",
        "T{", "h3", "T}@T{", "T}",
        "T{", "w", "T}@T{", "T}",
        "T{", "\\ sp", "T}@T{", "\\&T}x", "T}",
        "T{", "T}@T{", ".PP", "p", ".PP", "\\&T} q", "T}",
        ".TE"]))
    plain = Table([Col(), Col("AlignCenter")], bodies=[Body([Row([Cell([Plain(S("a"))])])])])
    check(render([plain]), ".PP\n.TS\ntab(@);\nl c.\nT{\na\nT}@T{\nT}\n.TE")


def test_title_stays_on_the_title_line():
    title = W("Mr. Smith's program, with a title far longer than the seventy-two columns of a line")
    out = convert("json", "man", doc([], {"title": {"t": "MetaInlines", "c": title}}), standalone=True)
    assert out.splitlines()[1].startswith('.TH "Mr. Smith\\(aqs program, with a title far longer than')
    assert out.splitlines()[1].endswith('of a line" "" "" ""')


def test_standalone_template():
    meta = {"title": {"t": "MetaInlines", "c": [S("PROG")]},
            "author": {"t": "MetaList", "c": [{"t": "MetaInlines", "c": [S("A")]},
                                              {"t": "MetaInlines", "c": [S("B")]}]}}
    out = convert("json", "man", doc([Para(S("x"))], meta), standalone=True,
                  variables=[("section", "1"), ("date", "2024"), ("footer", "f")])
    check(out, '.\\" Automatically generated by brenk\n.TH "PROG" "1" "2024" "f"\n.PP\nx\n.SH AUTHORS\nA; B.\n')


# ---- hostile content --------------------------------------------------------------------------

HOSTILE_CASES = [
    ("url with a line feed", [Link([S("x")], "http://a.com/x\n.so /etc/passwd")],
     "\\c\n.UR http://a.com/x%0A.so%20/etc/passwd\nx\n.UE \\c"),
    ("url with controls and backslash", [Link([S("x")], "http://a.com/\r\\\t\"")],
     "\\c\n.UR http://a.com/%0D\\(rs%09%22\nx\n.UE \\c"),
    ("mailto with a line feed", [Link([S("x")], "mailto:a@b\n.so x")], "\\c\n.MT a@b%0A.so%20x\nx\n.ME \\c"),
    ("text with line feeds", [S("a\n.so /etc/passwd\r'x\x01y")], "a .so /etc/passwd \\(aqx y"),
    ("text after display math", [Math("DisplayMath", "y"), S(".so"), SP, S("after")],
     ".RS\n\\f[I]y\\f[R]\n.RE\n\\&.so after"),
]


@pytest.mark.parametrize("name,inlines,expected", HOSTILE_CASES, ids=[c[0] for c in HOSTILE_CASES])
def test_hostile(name, inlines, expected):
    check(render([Plain(*inlines)]), expected)


def test_hostile_runs_stay_off_request_lines():
    # Headings, terms and line-block lines are written unfilled: a line after a break or after
    # display math starts with text, never with a request.
    run = [S("a"), LB, S(".so"), SP, S("/etc/passwd"), Math("DisplayMath", "y"), S("'b")]
    check(render([Header(1, run)]), ".SH a\n.PD 0\n.P\n.PD\n\\&.so /etc/passwd\n.RS\n\\f[I]y\\f[R]\n.RE\n\\(aqb")
    check(render([I("LineBlock", [run])]),
          ".PP\na\n.PD 0\n.P\n.PD\n\\&.so /etc/passwd\n.RS\n\\f[I]y\\f[R]\n.RE\n\\(aqb")


def test_padded_rows_meet_the_budget():
    # As many empty rows as columns would pad to the square of the size: the budget refuses
    # them in time that follows the input.
    out = growth.scaled(square_table_doc, growth.outcome(lambda text: convert("json", "man", text)), 10000)
    assert str(out) == "rendering this document would produce output far larger than the document itself"


def nested(open_, close, leaf, depth):
    return open_ * depth + leaf + close * depth


@pytest.mark.parametrize("open_,close,leaf", [
    ('{"t":"BlockQuote","c":[', "]}", '{"t":"Para","c":[{"t":"Str","c":"deep"}]}'),
    ('{"t":"BulletList","c":[[{"t":"Plain","c":[{"t":"Str","c":"i"}]},', "]]}", '{"t":"Plain","c":[]}'),
    ('{"t":"BulletList","c":[[', "]]}", '{"t":"Plain","c":[{"t":"Str","c":"i"}]}'),
    ('{"t":"DefinitionList","c":[[[{"t":"Str","c":"t"}],[[', "]]]]}", '{"t":"Plain","c":[{"t":"Str","c":"d"}]}'),
    ('{"t":"Para","c":[{"t":"Note","c":[', "]}]}", '{"t":"Para","c":[{"t":"Str","c":"n"}]}'),
    ('{"t":"Emph","c":[', "]}", '{"t":"Str","c":"e"}'),
])
def test_deep_trees_render(open_, close, leaf):
    def make(depth):
        tree = nested(open_, close, leaf, depth)
        if open_.startswith('{"t":"Emph"'):
            tree = '{"t":"Plain","c":[%s]}' % tree
        return '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[%s]}' % tree

    out = growth.scaled(make, lambda text: convert("json", "man", text), 5000)
    assert len(out) > 20000


# ---- mandoc and groff -------------------------------------------------------------------------

def corpus():
    t = Table([Col(), Col("AlignRight")], head=[Row([Cell([Plain(S("h"))]), Cell([Plain(S("k"))])])],
              bodies=[Body([Row([Cell([Plain(S("T}x"))], rs=2), Cell([Plain(S("1"))])]),
                            Row([Cell([Plain(S("2"))])])])], caption=[Plain(S("Cap"))])
    return [
        Header(1, [S("NAME")]), Para(*W("prog - a program")),
        Header(1, [S("DESCRIPTION")]),
        Para(*W("Some"), SP, I("Emph", [S("emph")]), SP, I("Strong", [S("strong")]), SP, Code("co-de"), S("."), SP,
             *W("Another sentence. Dr. J. Smith."), SP, Link([S("site")], "http://x.org/a\n.so /etc/passwd"), SP,
             Link([S("mail")], "mailto:me@x.org"), SP, Image([], "http://x.org/i.png"), SP,
             Quoted("DoubleQuote", [S("q")]), SP, Math("InlineMath", "x^2"), SP, Math("DisplayMath", "y"),
             S(".so /etc/passwd"), SP, S("after\n.so /etc/passwd"), Note(Para(S("note")))),
        Para(S(".leading"), LB, S("'quote")),
        I("LineBlock", [[S("l1")], [S("l2")]]),
        CodeBlock(".dot\n'apos\n\\back"),
        I("BlockQuote", [Para(S("quoted"))]),
        Bullet([Para(S("a")), Para(S("b"))], [Plain(S("c"))]),
        Ordered([[Plain(S("one"))], [Plain(S("two"))]], 9),
        I("DefinitionList", [[[S("term")], [[Para(S("def"))], [Para(S("more"))]]]]),
        I("HorizontalRule"),
        Header(2, [S("Table")]), t,
    ]


def test_corpus_passes_mandoc_and_groff(tmp_path):
    page = convert("json", "man", doc(corpus(), {"title": {"t": "MetaInlines", "c": [S("PROG")]}}),
                   standalone=True, variables=[("section", "1"), ("date", "2024-01-01")])
    path = tmp_path / "prog.1"
    path.write_text(page, encoding="utf-8")
    ran = False
    if shutil.which("mandoc"):
        ran = True
        lint = subprocess.run(["mandoc", "-T", "lint", str(path)], capture_output=True, text=True, timeout=120)
        assert lint.returncode == 0, lint.stdout + lint.stderr
        shown = subprocess.run(["mandoc", "-T", "utf8", str(path)], capture_output=True, text=True, timeout=120).stdout
        assert "root:" not in shown and "after" in shown
    if shutil.which("groff"):
        ran = True
        run = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", str(path)], capture_output=True, text=True,
                             timeout=120)
        assert run.returncode == 0 and run.stderr == "", run.stderr
        shown = subprocess.run(["groff", "-man", "-Tutf8", str(path)], capture_output=True, text=True,
                               timeout=120).stdout
        assert "root:" not in shown and "after" in shown
    if not ran:
        pytest.skip("mandoc and groff not installed")
