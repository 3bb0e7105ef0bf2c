"""The rtf writer end to end, from document trees given as JSON: every block and inline kind,
lists, tables, notes, pictures from data URIs, Unicode escapes, the template, hostile sizes and
levels, deep trees; LibreOffice reads a corpus back as text when it is installed."""

import base64
import struct
import zlib

import pytest
from office import soffice, soffice_convert

from zurezor import convert
import growth
from trees import square_table_doc

from test_latex_writer import (A, Body, Bullet, Cell, Code, CodeBlock, Col, Div, Figure, Header, I, Image, LB,
                               Link, Math, Note, Ordered, Para, Plain, Quoted, Row, SB, SP, S, Span, Table, W,
                               check, doc)


def render(blocks, **opts):
    return convert("json", "rtf", doc(blocks), **opts)


def P(text, sa=180, li=0, fi=0, marker="", align="\\ql", table=False):
    return "{\\pard%s %s \\f0 \\sa%d \\li%d \\fi%d %s%s\\par}\n" % ("\\intbl" if table else "", align, sa, li, fi,
                                                                     marker, text)


BLOCK_CASES = [
    ("para", [Para(*W("Text here"))], P("Text here").rstrip("\n")),
    ("plain", [Plain(S("x")), Plain(S("y"))], P("x", 0) + P("y", 0).rstrip("\n")),
    ("line block", [I("LineBlock", [[S("a")], [S("b")]])], P("a\\line b").rstrip("\n")),
    ("code", [CodeBlock("a{b}\n")], P("\\f1 a\\{b\\}").rstrip("\n")),
    ("code lines", [CodeBlock("a\n\\b\n\n")], P("\\f1 a\\line\n\\\\b\\line\n").rstrip("\n")),
    ("raw", [I("RawBlock", ["RTF", "{\\x}\n\n"]), I("RawBlock", ["latex", "\\x"])], "{\\x}"),
    ("quote", [I("BlockQuote", [Para(S("q"))])], P("q", li=720).rstrip("\n")),
    ("rule", [I("HorizontalRule")], P("\\emdash\\emdash\\emdash\\emdash\\emdash", align="\\qc").rstrip("\n")),
    ("headings", [Header(1, [S("a")]), Header(2, [S("b")]), Header(6, [S("c")])],
     P("\\outlinelevel0 \\b \\fs36 a") + P("\\outlinelevel1 \\b \\fs32 b") +
     P("\\outlinelevel5 \\b \\fs16 c").rstrip("\n")),
    ("headings out of range", [Header(0, [S("a")]), Header(10, [S("b")]), Header(-5, [S("c")])],
     P("\\outlinelevel0 \\b \\fs36 a") + P("\\outlinelevel8 \\b \\fs4 b") +
     P("\\outlinelevel0 \\b \\fs36 c").rstrip("\n")),
    ("tight bullets", [Bullet([Plain(S("a"))], [Plain(S("b"))])],
     P("a", 0, 360, -360, "\\bullet \\tx360\\tab ") +
     P("b\\sa180", 0, 360, -360, "\\bullet \\tx360\\tab ").rstrip("\n")),
    ("nested bullets", [Bullet([Bullet([Plain(S("a"))])])],
     P("a\\sa180\\sa180", 0, 720, -360, "\\bullet \\tx360\\tab \\endash \\tx360\\tab ").rstrip("\n")),
    ("ordered in bullet", [Bullet([Plain(S("x")), Ordered([[Plain(S("y"))]], 3, "LowerRoman", "OneParen")])],
     P("x", 0, 360, -360, "\\bullet \\tx360\\tab ") + P("y\\sa180\\sa180", 0, 720, -360, "iii)\\tx360\\tab ")
     .rstrip("\n")),
    ("empty item", [Bullet([])], P("\\sa180", 0, 360, -360, "\\bullet \\tx360\\tab ").rstrip("\n")),
    ("definitions", [I("DefinitionList", [[[S("t")], [[Para(S("d"))], [Plain(S("e"))]]]])],
     P("t", 0) + P("d", 180, 360) + P("e\\sa180", 0, 360).rstrip("\n")),
    ("figure", [Figure([Plain(S("x"))], [Plain(S("cap"))])], P("x", 0) + P("cap", 0).rstrip("\n")),
    ("div", [Div([Para(S("x"))], A("d"))], P("x").rstrip("\n")),
    ("quote in item", [Bullet([I("BlockQuote", [Para(S("q"))])])],
     P("q\\sa180", 180, 1080, -360, "\\bullet \\tx360\\tab ").rstrip("\n")),
]


@pytest.mark.parametrize("name,blocks,expected", BLOCK_CASES, ids=[c[0] for c in BLOCK_CASES])
def test_blocks(name, blocks, expected):
    check(render(blocks), expected)


INLINE_CASES = [
    ("escapes", [S("a\\b{c}\td")], "a\\\\b\\{c\\}\\tab d"),
    ("unicode", [S("\u00e9\u4e2d\ufffd\U0001F600")], "\\u233 ?\\u20013 ?\\u65533 ?\\u55357 ?\\u56832 ?"),
    ("dashes and quotes", [S("\u2013\u2014\u2018\u2019\u201c\u201d")],
     "\\u8211-\\u8212-\\u8216'\\u8217'\\u8220\"\\u8221\""),
    ("emph strong", [I("Emph", [S("a"), SP, I("Strong", [S("b")])])], "{\\i a {\\b b}}"),
    ("marks", [I("Underline", [S("u")]), I("Strikeout", [S("s")]), I("SmallCaps", [S("c")]),
               I("Superscript", [S("p")]), I("Subscript", [S("b")])],
     "{\\ul u}{\\strike s}{\\scaps c}{\\super p}{\\sub b}"),
    ("quoted", [Quoted("DoubleQuote", W("a phrase")), Quoted("SingleQuote", [S("s")])],
     "\\u8220\"a phrase\\u8221\"\\u8216's\\u8217'"),
    ("code and breaks", [Code("{x}"), SB, S("a"), LB, S("b")], "{\\f1 \\{x\\}} a\\line b"),
    ("cite span", [I("Cite", [[], [S("c")]]), Span([S("s")], A("i"))], "cs"),
    ("raw", [I("RawInline", ["rtf", "{\\b}"]), I("RawInline", ["html", "<b>"])], "{\\b}"),
    ("math", [Math("InlineMath", "x^{2}"), SP, Math("DisplayMath", "y")], "{\\i x}{\\super 2} {\\i y}"),
    ("math that text cannot show", [Math("InlineMath", "\\sum_{i=1}^n x")], "$\\\\sum_\\{i=1\\}^n x$"),
    ("link", [Link([S("t")], "a b.html\"")],
     "{\\field{\\*\\fldinst{HYPERLINK \"a%20b.html%22\"}}{\\fldrslt{\\ul\nt\n}}}\n"),
    ("missing picture", [Image([], "pic.png"), Image([], "data:image/gif;base64,R0lGODlhAQABAAAAACw=")],
     "{\\cf1 [image: pic.png]\\cf0}{\\cf1 [image: data:image/gif;base64,R0lGODlhAQABAAAAACw=]\\cf0}"),
]


@pytest.mark.parametrize("name,inlines,expected", INLINE_CASES, ids=[c[0] for c in INLINE_CASES])
def test_inlines(name, inlines, expected):
    out = render([Plain(*inlines)])
    check(out, P(expected, 0).rstrip("\n"))


def test_note_saves_and_restores_the_state():
    out = render([Bullet([Para(S("a"), Note(Para(S("n"))), S("b")), Para(S("c"))])])
    check(out, P("a{\\super\\chftn}{\\*\\footnote\\chftn\\~\\plain\\pard " + P("n") + "}b", 180, 360, -360,
                 "\\bullet \\tx360\\tab ") + P("c\\sa180", 180, 360).rstrip("\n"))


# ---- pictures ---------------------------------------------------------------------------------

def png(width, height, dpm=None):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    phys = chunk(b"pHYs", struct.pack(">IIB", dpm, dpm, 1)) if dpm else b""
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) + phys +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def jpeg(width, height, dpi):
    app0 = b"\xff\xe0" + struct.pack(">H", 16) + b"JFIF\x00\x01\x01\x01" + struct.pack(">HH", dpi, dpi) + b"\x00\x00"
    sof = b"\xff\xc0" + struct.pack(">HBHHB", 11, 8, height, width, 1) + b"\x01\x11\x00"
    return b"\xff\xd8" + app0 + sof + b"\xff\xd9"


def data_uri(mime, data):
    return "data:%s;base64,%s" % (mime, base64.b64encode(data).decode())


@pytest.mark.parametrize("data,blip,kv,size", [
    (png(200, 100), "png", [], "\\picw200\\pich100\\picwgoal4000\\pichgoal2000"),
    (png(200, 100), "png", [("width", "300px")], "\\picw200\\pich100\\picwgoal4500\\pichgoal2250"),
    (png(200, 100), "png", [("height", "1in")], "\\picw200\\pich100\\picwgoal2880\\pichgoal1440"),
    (png(200, 100), "png", [("width", "2cm"), ("height", "50%")],
     "\\picw200\\pich100\\picwgoal1133\\pichgoal566"),
    (png(200, 100, 5906), "png", [], "\\picw200\\pich100\\picwgoal1920\\pichgoal960"),
    (jpeg(300, 150, 150), "jpeg", [], "\\picw300\\pich150\\picwgoal2880\\pichgoal1440"),
    (png(200, 100), "png", [("width", "99999999999in")],
     "\\picw200\\pich100\\picwgoal2147483647\\pichgoal2147483647"),
])
def test_pictures(data, blip, kv, size):
    out = render([Plain(Image([], data_uri("image/x", data), attr=A(kv=kv)))])
    check(out, P("{\\pict\\%sblip%s %s}" % (blip, size, data.hex()), 0).rstrip("\n"))


# ---- tables -----------------------------------------------------------------------------------

def cell_text(text, align="\\ql"):
    return "{" + P(text, 0, align=align, table=True) + "\\cell}\n"


def row(cells, bounds, header=False):
    defs = "".join(("\\clbrdrb\\brdrs" if header else "") + "\\cellx%d" % b for b in bounds)
    return "{\n\\trowd \\trgaph120\n" + defs + "\n\\trkeep\\intbl\n{\n" + "".join(cells) + "}\n\\intbl\\row}\n"


def test_table():
    t = Table([Col(), Col("AlignRight")],
              head=[Row([Cell([]), Cell([Plain()])]), Row([Cell([Plain(S("h1"))]), Cell([Plain(S("h2"))])]),
                    Row([Cell([Plain(S("h3"))])])],
              bodies=[Body([Row([Cell([Plain(S("w"))], cs=2)]),
                            Row([Cell([Plain(S("r"))], "AlignCenter", rs=2), Cell([Plain(S("a"))])]),
                            Row([Cell([Plain(S("b"))])])])],
              foot=[Row([Cell([Plain(S("f"))]), Cell([Plain(S("g"))]), Cell([Plain(S("dropped"))])])],
              caption=[Plain(S("Cap"))])
    b = [4320, 8640]
    check(render([t]),
          row([cell_text("h1"), cell_text("h2", "\\qr")], b, True) +
          row([cell_text("h3"), "{\\cell}\n"], b) +
          row([cell_text("w"), "{\\cell}\n"], b) +
          row([cell_text("r", "\\qc"), cell_text("a", "\\qr")], b) +
          row(["{\\cell}\n", cell_text("b", "\\qr")], b) +
          row([cell_text("f"), cell_text("g", "\\qr")], b) + P("Cap").rstrip("\n"))


def test_table_widths_and_no_caption():
    t = Table([Col(width=0.25), Col(), Col(width=0.5)], bodies=[Body([Row([Cell([Plain(S("x"))])])])])
    b = [2160, 2160, 6480]
    check(render([t]), row([cell_text("x"), "{\\cell}\n", "{\\cell}\n"], b) + P("").rstrip("\n"))


def test_padded_rows_meet_the_budget():
    # As many empty rows as columns would pad to the square of the size: the budget refuses
    # them in time that follows the input.
    out = growth.scaled(square_table_doc, growth.outcome(lambda text: convert("json", "rtf", text)), 10000)
    assert str(out) == "rendering this document would produce output far larger than the document itself"


# ---- template ---------------------------------------------------------------------------------

def test_standalone_template():
    meta = {"title": {"t": "MetaInlines", "c": [I("Emph", [S("T\u00e9")])]},
            "author": {"t": "MetaList", "c": [{"t": "MetaInlines", "c": [S("A")]}]},
            "date": {"t": "MetaInlines", "c": [S("D")]}}
    out = convert("json", "rtf", doc([Para(S("x"))], meta), standalone=True)
    check(out, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 \\fswiss Helvetica;}{\\f1 \\fmodern Courier;}}\n"
               "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\n\\widowctrl\\hyphauto\n\n"
               "{\\pard \\qc \\f0 \\sa180 \\li0 \\fi0 \\b \\fs36 {\\i T\\u233 ?}\\par}\n"
               "{\\pard \\qc \\f0 \\sa180 \\li0 \\fi0  A\\par}\n{\\pard \\qc \\f0 \\sa180 \\li0 \\fi0  D\\par}\n"
               "{\\pard \\ql \\f0 \\sa180 \\li0 \\fi0 \\par}\n\n" + P("x") + "}\n")
    toc = convert("json", "rtf", doc([Header(1, [S("H")], A("h"))]), standalone=True, toc=True)
    assert "HYPERLINK \"#h\"" in toc


# ---- deep trees -------------------------------------------------------------------------------

def nested(open_, close, leaf, depth):
    return open_ * depth + leaf + close * depth


@pytest.mark.parametrize("open_,close,leaf", [
    ('{"t":"BlockQuote","c":[', "]}", '{"t":"Para","c":[{"t":"Str","c":"deep"}]}'),
    ('{"t":"BulletList","c":[[', "]]}", '{"t":"Plain","c":[{"t":"Str","c":"i"}]}'),
    ('{"t":"Para","c":[{"t":"Note","c":[', "]}]}", '{"t":"Para","c":[{"t":"Str","c":"n"}]}'),
])
def test_deep_trees_render(open_, close, leaf):
    def make(depth):
        return '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[%s]}' % nested(open_, close, leaf, depth)

    n = 2500
    out = growth.scaled(make, lambda text: convert("json", "rtf", text), n)
    assert len(out) > 4 * n or "\\li%d " % (720 * 4 * n) in out


def test_deep_inlines_render():
    tree = nested('{"t":"Emph","c":[', "]}", '{"t":"Str","c":"e"}', 20000)
    text = '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[{"t":"Plain","c":[%s]}]}' % tree
    assert convert("json", "rtf", text).count("{\\i ") == 20000


# ---- LibreOffice ------------------------------------------------------------------------------

def test_corpus_reads_back_in_libreoffice(tmp_path):
    soffice()
    blocks = [
        Header(1, [S("Title \u00e9")]),
        Para(*W("Some"), SP, I("Emph", [S("emph")]), SP, S("\u4e2d\U0001F600"), SP,
             Quoted("DoubleQuote", [S("q")]), SP, Link([S("link")], "http://x.org"), S("."), Note(Para(S("NOTE")))),
        Bullet([Plain(S("one"))], [Plain(S("two"))]),
        Ordered([[Plain(S("three"))]], 3),
        CodeBlock("code {x}"),
        Table([Col(), Col()], head=[Row([Cell([Plain(S("H1"))]), Cell([Plain(S("H2"))])])],
              bodies=[Body([Row([Cell([Plain(S("c1"))]), Cell([Plain(S("c2"))])])])], caption=[Plain(S("Cap"))]),
        Para(Image([], data_uri("image/png", png(4, 3)))),
    ]
    (tmp_path / "doc.rtf").write_text(convert("json", "rtf", doc(blocks), standalone=True), encoding="utf-8")
    env = {"HOME": str(tmp_path), "PATH": "/usr/bin:/bin"}
    soffice_convert([tmp_path / "doc.rtf"], "txt:Text (encoded):UTF8", tmp_path, tmp_path, env=env)
    text = (tmp_path / "doc.txt").read_text(encoding="utf-8-sig")
    # The text export leaves footnote bodies out (the mark "1" stays) and ends every table cell
    # with an empty line; the picture paragraph is the last, empty line.
    assert text == ("Title \u00e9\nSome emph \u4e2d\U0001F600 \u201cq\u201d link.1\n\u2022\tone\n\u2022\ttwo\n"
                    "3.\tthree\ncode {x}\nH1\n\nH2\n\nc1\n\nc2\n\nCap\n\n"), text
