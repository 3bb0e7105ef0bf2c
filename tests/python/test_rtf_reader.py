"""The RTF reader, through convert('rtf', 'json', ...): case tables by stage, and hostile input."""
import json

import pytest
from office import soffice, soffice_convert

import zurezor
import growth


def blocks(src, **kw):
    data = src.encode("latin-1") if isinstance(src, str) else src
    return json.loads(zurezor.convert("rtf", "json", data, **kw))["blocks"]


def doc(src):
    data = src.encode("latin-1") if isinstance(src, str) else src
    return json.loads(zurezor.convert("rtf", "json", data))


def S(t):
    return {"t": "Str", "c": t}


SP = {"t": "Space"}
LB = {"t": "LineBreak"}


def P(*c):
    return {"t": "Para", "c": list(c)}


def W(kind, *c):
    return {"t": kind, "c": list(c)}


LEXER = [
    ("no header", r"a{b}c", [P(S("abc"))]),
    ("word at end", "x\\b", [P(S("x"))]),
    ("lone backslash at end", "x\\", [P(S("x"))]),
    ("punctuation delimiter", r"\b.x", [P(W("Strong", S(".x")))]),
    ("one space consumed", "a\\b  x", [P(S("a"), W("Strong", SP, S("x")))]),
    ("negative parameter", r"\fs-24x", [P(S("x"))]),
    ("minus without digits", r"\li-x", [P(S("-x"))]),
    ("twenty nines: no parameter, digits consumed", r"\fs99999999999999999999x", [P(S("x"))]),
    ("hex at end", "\\'4", [P(S("4"))]),
    ("bad hex", "\\'zz", [P(S("zz"))]),
    ("hex 80 is euro", r"\'80", [P(S("\u20ac"))]),
    ("hex 81 maps to itself", r"\'81", [P(S("\u0081"))]),
    ("raw 0x80 in 8-bit input is euro", b"\x80\xff", [P(S("\u20ac\u00ff"))]),
    ("bin takes bytes", r"\bin3 abcd", [P(S("d"))]),
    ("line ends and tabs dropped", "a\nb\r\tc", [P(S("abc"))]),
    ("top-level brace ends reading", "a}b", [P(S("a"))]),
    ("control symbols", r"\{\}\\\~\-\_", [P(S("{}\\\u00a0\u00ad\u2011"))]),
]

# \bin over bytes: a UTF-8 payload byte pair is two bytes, and the text after it reads right.
BIN_UTF8 = ("bin counts bytes in UTF-8 input", "{\\pict\\pngblip\\bin2 \u00e9}é".encode("utf-8"))

WORDS = [
    ("b0 switches bold off", r"{\b a\b0 b}", [P(W("Strong", S("a")), S("b"))]),
    ("uld0 still underlines", r"{\uld0 a}", [P(W("Underline", S("a")))]),
    ("ulnone", r"{\ul a\ulnone b}", [P(W("Underline", S("a")), S("b"))]),
    ("wrapper order", r"{\ul\i\b a}", [P(W("Strong", W("Emph", W("Underline", S("a")))))]),
    ("sub and super", r"{\super\sub a}", [P(W("Subscript", W("Superscript", S("a"))))]),
    ("italic then bold italic", r"{\i a {\b b} c}",
     [P(W("Emph", S("a"), SP), W("Strong", W("Emph", S("b"))), W("Emph", SP, S("c")))]),
    ("caps", r"{\caps stra\'dfe}", [P(S("STRASSE"))]),
    ("hidden dropped", r"a{\v b}c", [P(S("ac"))]),
    ("special characters", r"\ldblquote x\rdblquote\emdash\bullet", [P(S("\u201cx\u201d\u2014\u2022"))]),
    ("u negative", r"\u-3913?", [P(S("\uf0b7"))]),
    ("surrogate pair", r"{\uc0\u55357\u56832}", [P(S("\U0001F600"))]),
    ("lone low surrogate", r"{\uc0\u56832 x}", [P(S("x"))]),
    ("uc0 skips nothing", r"\uc0\u233 x", [P(S("\u00e9x"))]),
    ("uc2 skips a group as one token", r"\uc2\u233{\b gone}y z", [P(S("\u00e9"), SP, S("z"))]),
    ("uc1 apostrophe fallback", r"\u8217'", [P(S("\u2019"))]),
    ("u without parameter gives nothing", r"\u ?x", [P(S("x"))]),
    ("hex 00 dropped", r"a\'00\'01b", [P(S("ab"))]),
    ("pard resets bold", r"\b a\pard b", [P(W("Strong", S("a")), S("b"))]),
    ("tab is a space", r"a\tab b", [P(S("a"), SP, S("b"))]),
    ("line break", r"a\line b", [P(S("a"), LB, S("b"))]),
    ("space after a line break is kept", r"a\line  b", [P(S("a"), LB, SP, S("b"))]),
]

DESTINATIONS = [
    ("colortbl skipped", r"{\colortbl;\red0;}x", [P(S("x"))]),
    ("starred unknown skipped", r"{\*\foo bar}x", [P(S("x"))]),
    ("monospace font", r"{\fonttbl{\f1\fmodern Courier;}}{\f1 a b}", [{"t": "CodeBlock", "c": [["", [], []], "a b"]}]),
    ("fswiss named Courier is not mono", r"{\fonttbl{\f1\fswiss Courier New;}}{\f1 a}", [P(S("a"))]),
    ("heading from outline level", r"{\stylesheet{\s2\outlinelevel1 h2;}}\pard\s2 {\b T}\par",
     [{"t": "Header", "c": [2, ["", [], []], [S("T")]]}]),
    ("ordered list", r"{\*\listtable{\list{\listlevel\levelnfc0\levelstartat3}\listid7}}"
     r"{\*\listoverridetable{\listoverride\listid7\ls1}}\pard\ls1 a\par\pard\ls1 b\par",
     [{"t": "OrderedList", "c": [[3, {"t": "Decimal"}, {"t": "Period"}], [[P(S("a"))], [P(S("b"))]]]}]),
    ("nested bullets", r"\pard\ls3\ilvl0 a\par\pard\ls3\ilvl1 b\par\pard\ls3\ilvl1 c\par\pard\ls3\ilvl0 d\par",
     [{"t": "BulletList", "c": [[P(S("a")), {"t": "BulletList", "c": [[P(S("b"))], [P(S("c"))]]}], [P(S("d"))]]}]),
]

CODE_PAGES = [
    ("ansicpg1251", r"{\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2}", [P(S("Привет"))]),
    ("ansicpg1251 80", r"{\rtf1\ansi\ansicpg1251 \'80}", [P(S("Ђ"))]),
    ("fcharset204 overrides ansicpg1252", r"{\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fcharset204 T;}}\f0 \'cf\'f0}", [P(S("Пр"))]),
    ("fcharset161 greek", r"{\fonttbl{\f0\fcharset161 T;}}\f0 \'e1", [P(S("α"))]),
    ("double byte 932", r"{\rtf1\ansicpg932 \'82\'a0}", [P(S("あ"))]),
    ("symbol font keeps 1252", r"{\rtf1\ansicpg1251{\fonttbl{\f0\fcharset2 Symbol;}}\f0 \'b7}", [P(S("\u00b7"))]),
    ("raw bytes follow the code page", b"{\\rtf1\\ansicpg1251 \xcf\xf0}", [P(S("Пр"))]),
    ("no code page reads 1252", r"{\rtf1 \'e9}", [P(S("é"))]),
]

FIELDS = [
    ("hyperlink inside formatting", r'{\field{\*\fldinst HYPERLINK "http://x.org"}{\fldrslt {\b a} b}}',
     [P(W("Strong", W("Link", ["", [], []], [S("a")], ["http://x.org", ""])),
        W("Link", ["", [], []], [SP, S("b")], ["http://x.org", ""]))]),
    ("anchor", r'{\field{\*\fldinst HYPERLINK \\l "sec"}{\fldrslt x}}',
     [P(W("Link", ["", [], []], [S("x")], ["#sec", ""]))]),
    ("two paragraphs of a result are two lines", r"{\field{\*\fldinst PAGE}{\fldrslt a\par b}}", [P(S("a"), LB, S("b"))]),
    ("heading in a result keeps its text", r"{\field{\*\fldinst TOC}{\fldrslt \outlinelevel0 h\par b}}", [P(S("h"), LB, S("b"))]),
    ("unclosed field keeps its result", r"{\field{\*\fldinst PAGE}{\fldrslt abc", [P(S("abc"))]),
    ("field without result", r"x{\field{\*\fldinst PAGE}}", [P(S("x"))]),
    ("footnote", r"a{\footnote b}", [P(S("a"), {"t": "Note", "c": [P(S("b"))]})]),
    ("unclosed footnote keeps note", r"a{\footnote b\par c", [P(S("a"), {"t": "Note", "c": [P(S("b")), P(S("c"))]})]),
    ("bookmark span", r"a {\*\bkmkstart here}b c{\*\bkmkend here} d",
     [P(S("a"), SP, W("Span", ["here", [], []], [S("b"), SP, S("c")]), SP, S("d"))]),
    ("bookmark open to paragraph end", r"a {\*\bkmkstart m}b \par c",
     [P(S("a"), SP, W("Span", ["m", [], []], [S("b")])), P(S("c"))]),
    ("empty bookmark leaves nothing", r"{\*\bkmkstart e}{\*\bkmkend e}x", [P(S("x"))]),
]

PICTURE_PNG = bytes.fromhex("89504e470d0a1a0a")

EMITTER = [
    ("two spaces", "a  b", [P(S("a"), SP, S("b"))]),
    ("edge spaces", r"\pard  a \par", [P(S("a"))]),
    ("trailing break removed", r"a\line\par\line\par", [P(S("a"))]),
    ("only one trailing break removed", r"a\line\line\par", [P(S("a"), LB)]),
    ("outline level 0 and negative give level 1", r"\outlinelevel0 a\par\outlinelevel-3 b\par",
     [{"t": "Header", "c": [1, ["", [], []], [S("a")]]}, {"t": "Header", "c": [1, ["", [], []], [S("b")]]}]),
    ("code with bold word", r"{\fonttbl{\f1\fmodern C;}}\f1 a {\b b}",
     [P({"t": "Code", "c": [["", [], []], "a "]}, W("Strong", {"t": "Code", "c": [["", [], []], "b"]}))]),
    ("table 2x3 then paragraph", r"\trowd\cellx1\cellx2\cellx3\intbl a\cell b\cell c\cell\row"
     r"\trowd\cellx1\cellx2\cellx3\intbl d\cell e\cell f\cell\row\pard x\par", None),
]


def table_shape(bs):
    t = bs[0]["c"]
    rows = t[4][0][3]
    return len(t[2]), [len(r[1]) for r in rows]


@pytest.mark.parametrize("name,src,expected", LEXER + WORDS + DESTINATIONS + CODE_PAGES + FIELDS + EMITTER[:-1],
                         ids=lambda v: v if isinstance(v, str) and len(v) < 60 else None)
def test_cases(name, src, expected):
    assert blocks(src) == expected


def test_bin_counts_bytes():
    out = blocks(BIN_UTF8[1])[0]["c"]
    assert out[0]["t"] == "Image" and out[1:] == [S("é")]


def test_info_metadata():
    d = doc(r"{\rtf1{\info{\title a b}{\author   }{\subject s}}x}")
    assert d["meta"] == {"title": {"t": "MetaInlines", "c": [S("a"), SP, S("b")]},
                         "subject": {"t": "MetaInlines", "c": [S("s")]}}


def test_tables():
    assert table_shape(blocks(EMITTER[-1][1])) == (3, [3, 3])
    assert blocks(EMITTER[-1][1])[1] == P(S("x"))
    # padded to the cell definitions
    assert table_shape(blocks(r"\trowd\cellx1\cellx2\cellx3\cellx4\intbl a\cell b\cell\row")) == (4, [4])
    # content after the last cell is a last cell; no row end closes at the end
    assert table_shape(blocks(r"\intbl a\cell b\row")) == (2, [2])
    assert table_shape(blocks(r"\intbl a\cell b\cell")) == (2, [2])


def test_picture_in_media_bag():
    src = r"{\pict\pngblip\picwgoal1440\pichgoal720 " + PICTURE_PNG.hex() + "}"
    img = blocks(src)[0]["c"][0]
    assert img["t"] == "Image"
    assert img["c"][0] == ["", [], [["width", "1.0in"], ["height", "0.5in"]]]
    assert img["c"][2][0].endswith(".png") and len(img["c"][2][0]) == 44
    # binary data and the same picture twice
    src2 = b"{\\pict\\pngblip\\bin8 " + PICTURE_PNG + b"}"
    assert blocks(src2)[0]["c"][0]["c"][2] == img["c"][2]
    # a picture stored as a Windows metafile keeps its bytes, typed by its keyword
    [para] = blocks(r"{\pict\wmetafile8 0102}x")
    assert para["c"][0]["c"][2][0].endswith(".wmf") and para["c"][1:] == [S("x")]


def test_markdown_round_trip():
    md = "# Title\n\nSome *emphasis* and **strong** text with a [link](http://example.com).\n\n- one\n- two\n"
    rtf = zurezor.convert("markdown", "rtf", md, standalone=True)
    text = json.dumps(blocks(rtf.encode("utf-8")), ensure_ascii=False)
    for word in ["Title", "emphasis", "strong", "http://example.com", "one", "two"]:
        assert word in text


# (name, input of size n, n): read at n and 4n, each must take about linear time.
PATHOLOGICAL = [
    ("600 nested groups", lambda n: "{" * n + "deep" + "}" * n + "x", 150),
    ("deep groups unclosed", lambda n: "{" * n + "x", 50000),
    ("huge uc", lambda n: r"\uc2147483647\u233 " + "a" * n, 25000),
    ("50 MB bin", lambda n: b"\\bin%d " % n + b"\x00" * n + b"x", 2_500_000),
    ("long hex run", lambda n: "\\'e9" * n, 125000),
    ("wide table", lambda n: r"\trowd" + r"\cellx1" * n + r"\intbl a\cell\row" * n, 6250),
    ("unclosed footnotes", lambda n: r"{\footnote a" * n, 1250),
    ("unclosed fields", lambda n: r"{\field{\fldrslt a" * n, 1250),
    ("many open bookmarks", lambda n: r"{\*\bkmkstart b}a " * n, 25000),
    ("20 MB hex picture", lambda n: "{\\pict\\pngblip " + "ab" * n + "}", 2500000),
]


@pytest.mark.parametrize("name,make,n", PATHOLOGICAL, ids=[p[0] for p in PATHOLOGICAL])
def test_pathological(name, make, n):
    def data(k):
        src = make(k)
        return src.encode("latin-1") if isinstance(src, str) else src

    out = growth.scaled(data, lambda d: zurezor.convert("rtf", "json", d), n)
    # filler cells and nested notes stay within a small multiple of the input
    assert len(out) < 100 * len(data(4 * n)) + 10_000


def test_deep_groups_keep_outer_text():
    src = "".join("{" + str(i % 10) for i in range(600)) + "}" * 600
    text = blocks(src)[0]["c"][0]["c"]
    assert len(text) == 512


# ---- Outside check: LibreOffice's reading of the fixtures gives the same words ----------------

import os
import re
import tempfile

FIXTURES = os.path.join(os.path.dirname(__file__), "..", "data", "rtf")
MARKER = re.compile(r"^(•|-+|\d+\.|[-=+|]+)$")


def _words(text):
    return [w for w in text.replace("\ufeff", "").split() if not MARKER.match(w)]


INLINE_WRAPPERS = {"Emph", "Strong", "Underline", "Strikeout", "Superscript", "Subscript", "SmallCaps"}


def _tree_text(node, out):
    """The text of a JSON tree: words joined inside inlines, a space at spaces, breaks and blocks."""
    if isinstance(node, list):
        for n in node:
            _tree_text(n, out)
    elif isinstance(node, dict):
        t, c = node.get("t"), node.get("c")
        if t == "Str":
            out.append(c)
        elif t == "Code":
            out.append(c[1])
        elif t in INLINE_WRAPPERS:
            _tree_text(c, out)
        elif t in ("Link", "Span"):
            _tree_text(c[1], out)
        elif t == "Image":
            pass
        elif t == "Header":
            out.append(" ")
            _tree_text(c[2], out)
            out.append(" ")
        elif t == "CodeBlock":
            out.append(" " + c[1] + " ")
        else:
            out.append(" ")
            if c is not None:
                _tree_text(c, out)
            out.append(" ")
    return out


@pytest.mark.parametrize("name", ["libreoffice.rtf", "cp1251.rtf"])
def test_libreoffice_reads_the_same_words(name):
    soffice()
    path = os.path.join(FIXTURES, name)
    with open(path, "rb") as f:
        data = f.read()
    ours = "".join(_tree_text(blocks(data), []))
    with tempfile.TemporaryDirectory() as tmp:
        soffice_convert([path], "txt:Text (encoded):UTF8", tmp, tmp)
        with open(os.path.join(tmp, name[:-4] + ".txt"), encoding="utf-8") as f:
            theirs = f.read()
    assert _words(ours) == _words(theirs)


def test_code_page_fixture_text():
    with open(os.path.join(FIXTURES, "cp1251.rtf"), "rb") as f:
        assert blocks(f.read()) == [P(S("Привет,"), SP, S("мир!"), SP, S("Ђ"))]


# ---- Pictures of every kind, nested tables, text frames and shapes --------------------------------

import hashlib
import io
import xml.etree.ElementTree as ET
import zipfile


def sha1_name(data, ext):
    return hashlib.sha1(data).hexdigest() + "." + ext


# A metafile drawing one rectangle, and an enhanced metafile with only its header and end.
WMF_HEX = "010009000003130000000000070000000000070000001b040a00140000000000030000000000"
EMF_HEX = ("0100000058000000000000000000000013000000090000000000000000000000f4010000fa00000020454d460000"
           "01006c000000020000000100000000000000000000000000000000000000000400000003000040010000f00000"
           "000e00000014000000000000001000000014000000")
FRAME_CASES = [
    # Metafile pictures keep their bytes in the media bag, named and typed by the picture keyword;
    # the description among the picture's properties is the image's description.
    ("windows metafile", r"{\pict\wmetafile8\picwgoal1440 " + WMF_HEX + "}",
     [P(W("Image", ["", [], [["width", "1.0in"]]], [S("image")], [sha1_name(bytes.fromhex(WMF_HEX), "wmf"), ""]))]),
    ("enhanced metafile with a description",
     r"{\pict{\*\picprop{\sp{\sn wzName}{\sv Pic 1}}{\sp{\sn wzDescription}{\sv A box}}}\emfblip " + EMF_HEX + "}",
     [P(W("Image", ["", [], []], [S("A"), SP, S("box")], [sha1_name(bytes.fromhex(EMF_HEX), "emf"), ""]))]),
    # A nested table stays in its cell; the row properties of the nested row are read.
    ("nested table",
     r"\trowd\cellx1\cellx2\pard\intbl a\cell\pard\intbl b\par\pard\intbl\itap2 x\nestcell y\nestcell"
     r"{\*\nesttableprops\trowd\cellx1\cellx2\nestrow}{\nonesttables\par}\pard\intbl c\cell\row\pard after\par",
     [W("Table", ["", [], []], [None, []], [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]] * 2,
        [["", [], []], []],
        [[["", [], []], 0, [], [[["", [], []], [
            [["", [], []], {"t": "AlignDefault"}, 1, 1, [P(S("a"))]],
            [["", [], []], {"t": "AlignDefault"}, 1, 1, [
                P(S("b")),
                W("Table", ["", [], []], [None, []], [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]] * 2,
                  [["", [], []], []],
                  [[["", [], []], 0, [], [[["", [], []], [
                      [["", [], []], {"t": "AlignDefault"}, 1, 1, [P(S("x"))]],
                      [["", [], []], {"t": "AlignDefault"}, 1, 1, [P(S("y"))]]]]]]],
                  [["", [], []], []]),
                P(S("c"))]]]]]]],
        [["", [], []], []]),
      P(S("after"))]),
    # The text of a frame follows the paragraph it is anchored in, which stays whole.
    ("text frame inside a paragraph",
     r"\pard Anchor {\shp{\*\shpinst{\shptxt\pard\b Framed\par}}{\shprslt{\*\do{\dptxbxtext Framed\par}}}} rest\par",
     [P(S("Anchor"), SP, S("rest")), P(W("Strong", S("Framed")))]),
    ("shape text", r"\pard Anchor{\shp{\*\shpinst{\sp{\sn gtextUNICODE}{\sv Shape words}}}}\par",
     [P(S("Anchor")), P(S("Shape"), SP, S("words"))]),
    ("shape in a field result",
     r"\pard x{\field{\*\fldinst SHAPE }{\fldrslt{\shp{\*\shpinst{\sp{\sn gtextUNICODE}{\sv In shape}}}}}}y\par",
     [P(S("xy")), P(S("In"), SP, S("shape"))]),
    ("drawing object text box",
     r"\pard Before {\*\do\dobxcolumn\dptxbx{\dptxbxtext\pard Boxed\par Second\par}\dpx0}after.\par",
     [P(S("Before"), SP, S("after.")), P(S("Boxed")), P(S("Second"))]),
    ("frame in a table cell", r"\trowd\cellx1000\intbl a{\shp{\*\shpinst{\shptxt f\par}}}\cell\row",
     [W("Table", ["", [], []], [None, []], [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]],
        [["", [], []], []],
        [[["", [], []], 0, [], [[["", [], []], [[["", [], []], {"t": "AlignDefault"}, 1, 1, [P(S("a")), P(S("f"))]]]]]]],
        [["", [], []], []])]),
    ("frame in a list paragraph", r"{\*\listtable{\list\listid1{\listlevel\levelnfc23}}}\pard\ls1 item{\shp{\*\shpinst{\shptxt f\par}}}\par",
     [W("BulletList", [P(S("item")), P(S("f"))])]),
]


@pytest.mark.parametrize("name,src,expected", FRAME_CASES, ids=[c[0] for c in FRAME_CASES])
def test_frame_cases(name, src, expected):
    assert blocks(src) == expected


def test_deep_nested_tables_stay_bounded():
    # A thousand nesting levels join the deepest kept one; nothing recurses past it.
    src = "".join(r"\pard\intbl\itap%d x%d\nestcell" % (k, k) for k in range(1, 1001))
    out = json.dumps(blocks(src))
    assert out.count('"Table"') == 64 and out.count('"x1000"') == 1
    # A jump in depth opens one table, not a tower of empty ones.
    out = json.dumps(blocks(r"\pard\intbl\itap64 x\par\pard\intbl y\par" * 1000 + r"\pard z\par"))
    assert out.count('"Table"') <= 1001


def _ours_shape(bs):
    """Paragraph texts, tables (rows of cells, each a shape) and image targets, in order."""
    out = []
    for b in bs:
        t, c = b["t"], b.get("c")
        if t in ("Para", "Plain", "Header"):
            inl = c[2] if t == "Header" else c
            words = " ".join("".join(_tree_text([x for x in inl if x["t"] != "Image"], [])).split())
            images = [x["c"][2][0] for x in inl if x["t"] == "Image"]
            if words:
                out.append(words)
            out.extend(("image", i) for i in images)
        elif t == "Table":
            rows = [r for body in c[4] for r in body[3]]
            out.append(("table", [[_ours_shape(cell[4]) for cell in r[1]] for r in rows]))
        elif t in ("BulletList", "OrderedList"):
            for item in (c if t == "BulletList" else c[1]):
                out.extend(_ours_shape(item))
    return out


ODF = {"text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
       "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
       "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
       "xlink": "http://www.w3.org/1999/xlink"}


def _q(prefix, name):
    return "{%s}%s" % (ODF[prefix], name)


def _their_shape(elements, package):
    """The same shape from LibreOffice's content.xml: a frame or shape's paragraphs follow the
    paragraph it stands in; an image is named by the SHA-1 of the bytes LibreOffice stored."""
    out = []
    for el in elements:
        if el.tag in (_q("text", "p"), _q("text", "h")):
            words, after = [], []

            def walk(node):
                if node.text:
                    words.append(node.text)
                for child in node:
                    if child.tag == _q("text", "s"):
                        words.append(" ")
                    elif child.tag == _q("draw", "frame"):
                        images = child.findall(_q("draw", "image"))
                        if images:
                            href = images[0].get(_q("xlink", "href"))
                            after.append(("image", sha1_name(package.read(href), href.rsplit(".", 1)[1])))
                        box = child.find(_q("draw", "text-box"))
                        if box is not None:
                            after.extend(_their_shape(list(box), package))
                    elif child.tag == _q("draw", "custom-shape"):
                        after.extend(_their_shape(list(child), package))
                    else:
                        walk(child)
                    if child.tail:
                        words.append(child.tail)
            walk(el)
            text = " ".join("".join(words).split())
            images = [a for a in after if isinstance(a, tuple) and a[0] == "image"]
            if text:
                out.append(text)
            out.extend(images)
            out.extend(a for a in after if not (isinstance(a, tuple) and a[0] == "image"))
        elif el.tag in (_q("text", "list"), _q("text", "list-item")):
            out.extend(_their_shape(list(el), package))
        elif el.tag == _q("table", "table"):
            rows = [[_their_shape(list(cell), package) for cell in row.findall(_q("table", "table-cell"))]
                    for row in el.iter(_q("table", "table-row")) if row in list(el)]
            out.append(("table", rows))
    return out


def test_libreoffice_reads_frames_tables_and_pictures_the_same(tmp_path):
    soffice()
    sources = {"frames.rtf": open(os.path.join(FIXTURES, "frames.rtf"), "rb").read()}
    for k, (name, src, _expected) in enumerate(FRAME_CASES):
        sources["case%d.rtf" % k] = ("{\\rtf1\\ansi " + src + "}").encode("latin-1")
    for name, data in sources.items():
        (tmp_path / name).write_bytes(data)
    soffice_convert([tmp_path / n for n in sources], "odt", tmp_path, tmp_path)
    for name, data in sources.items():
        package = zipfile.ZipFile(tmp_path / (name[:-4] + ".odt"))
        root = ET.fromstring(package.read("content.xml"))
        body = root.find("{urn:oasis:names:tc:opendocument:xmlns:office:1.0}body")[0]
        assert _ours_shape(blocks(data)) == _their_shape(list(body), package), name
