"""DOCX fields, hyperlinks, images and notes through convert('docx', 'json', bytes)."""
import io
import json
import zipfile

import pytest
import zurezor

from docx_build import W, numbering, p, package, r
from test_docx_reader import LB, S, SP, blocks, rels, wrap
from trees import para_of


def link(target, *inl):
    return {"t": "Link", "c": [["", [], []], list(inl), [target, ""]]}


def fld(kind):
    return '<w:r><w:fldChar w:fldCharType="%s"/></w:r>' % kind


def instr(text):
    return '<w:r><w:instrText xml:space="preserve">%s</w:instrText></w:r>' % text


def field(instruction, *result):
    return fld("begin") + instr(instruction) + fld("separate") + "".join(result) + fld("end")


DOC_RELS = rels(("rId5", "hyperlink", "http://example.com/x", True),
                ("rId6", "image", "media/image1.png", False),
                ("rId7", "image", "http://example.com/p.jpg", True),
                ("rId8", "image", "../media/x.emf", False),
                ("rId9", "image", "/word/media/abs.png", False),
                ("rId4", "image", "missing.png", False))

FIELD_CASES = [
    ("hyperlink with anchor", [field('HYPERLINK "page.html" \\l "top"', r("here"))], [link("page.html#top", S("here"))]),
    ("anchor only", [field('HYPERLINK \\l "sec1"', r("s"))], [link("#sec1", S("s"))]),
    ("switches skip", [field('HYPERLINK \\o "tip" "a.html" \\t "_blank" "b.html"', r("x"))], [link("a.html", S("x"))]),
    ("escaped quote", [field('HYPERLINK "a\\"b\\\\c\\d"', r("x"))], [link('a"b\\c\\d', S("x"))]),
    ("ref with h", [field("REF _Ref12 \\h", r("see"))], [link("#_Ref12", S("see"))]),
    ("ref without h", [field("REF _Ref12", r("see"))], [S("see")]),
    ("page field", [r("p. "), field("PAGE", r("7"))], [S("p."), SP, S("7")]),
    ("instruction text hidden", [fld("begin"), r("code"), fld("separate"), r("shown"), fld("end")], [S("shown")]),
    ("unterminated", [r("a "), fld("begin"), instr("HYPERLINK x"), fld("separate"), r("kept")], [S("a"), SP, S("kept")]),
    ("empty result", [r("a"), field("HYPERLINK x.html")], [S("a")]),
    ("formatting inside link", [field("HYPERLINK x", r("b", "<w:b/>"), r(" c")), r(" d")],
     [link("x", wrap("Strong", S("b")), SP, S("c")), SP, S("d")]),
    ("nested fields", [fld("begin"), instr("HYPERLINK out"), fld("separate"), field("PAGE", r("1")), r("z"), fld("end")],
     [link("out", S("1"), S("z"))]),
    ("hyperlink element", ['<w:hyperlink r:id="rId5">' + r(" link ") + "</w:hyperlink>", r(" after")],
     [link("http://example.com/x", S("link")), SP, S("after")]),
    ("anchor wins", ['<w:hyperlink w:anchor="a1" r:id="rId5">' + r("x") + "</w:hyperlink>"], [link("#a1", S("x"))]),
    ("unknown id", ['<w:hyperlink r:id="rId99">' + r("x") + "</w:hyperlink>"], [link("", S("x"))]),
    ("empty hyperlink", [r("a"), '<w:hyperlink r:id="rId5"></w:hyperlink>'], [S("a")]),
    # Instruction words: split at any Unicode white space, a word ended by a quote, quoted words
    # with backslashes anywhere, non-ASCII addresses.
    ("white space of every kind", [field('HYPERLINK\u2003a.html\u00a0\\l\u3000"x"\t\n', r("w"))],
     [link("a.html#x", S("w"))]),
    ("a word ended by a quote", [field('HYPERLINK a.html"b c" \\l "t"', r("q"))], [link("a.html#t", S("q"))]),
    ("backslashes in quotes", [field(r'HYPERLINK "a\\b\zc\"d e\" x', r("e"))], [link(r'a\b\zc"d e" x', S("e"))]),
    ("non-ASCII address", [field('HYPERLINK \u00e9t\u00e9.html \\l \u00fcber', r("n"))], [link("\u00e9t\u00e9.html#\u00fcber", S("n"))]),
    ("long quoted address", [field('HYPERLINK "%s"' % ("ab/" * 400), r("l"))], [link("ab/" * 400, S("l"))]),
]


@pytest.mark.parametrize("name,runs,expected", FIELD_CASES, ids=[c[0] for c in FIELD_CASES])
def test_fields_and_links(name, runs, expected):
    got = blocks(package(p(*runs), {"word/_rels/document.xml.rels": DOC_RELS}))
    assert got == [para_of(*expected)], json.dumps(got)


def drawing(rid, descr=None, cx=None, cy=None, attr_name="r:embed"):
    ext = '<wp:extent cx="%s" cy="%s"/>' % (cx, cy) if cx is not None else ""
    doc_pr = '<wp:docPr id="1" descr="%s"/>' % descr if descr is not None else ""
    return ('<w:r><w:drawing><wp:inline>%s%s<a:graphic><a:graphicData><pic:pic><pic:blipFill>'
            '<a:blip %s="%s"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>'
            % (ext, doc_pr, attr_name, rid))


def image(target, alt=(), kvs=()):
    return {"t": "Image", "c": [["", [], [list(kv) for kv in kvs]], list(alt), [target, ""]]}


IMAGE_CASES = [
    ("embedded", drawing("rId6", "a  cat", 914400, 457200),
     image("media/image1.png", [S("a"), SP, S("cat")], [("width", "1.0in"), ("height", "0.5in")])),
    ("odd size", drawing("rId6", cx=952500, cy=0), image("media/image1.png", kvs=[("width", "1.0416666666666667in")])),
    ("external", drawing("rId7", attr_name="r:link"), image("http://example.com/p.jpg")),
    ("parent folder", drawing("rId8"), image("media/x.emf")),
    ("absolute target", drawing("rId9"), image("media/abs.png")),
    ("missing entry", drawing("rId4"), image("missing.png")),
    ("vml", '<w:r><w:pict><v:shape><v:imagedata r:id="rId6"/></v:shape></w:pict></w:r>', image("media/image1.png")),
]


def image_package(body):
    return package(body, {"word/_rels/document.xml.rels": DOC_RELS, "word/media/image1.png": b"\x89PNG1",
                          "media/x.emf": b"EMF", "word/media/abs.png": b"\x89PNG2"})


@pytest.mark.parametrize("name,run,expected", IMAGE_CASES, ids=[c[0] for c in IMAGE_CASES])
def test_images(name, run, expected):
    got = blocks(image_package(p(r("x"), run)))
    assert got == [para_of(S("x"), expected)], json.dumps(got)


def test_lone_image_and_unknown_relationship():
    assert blocks(image_package(p(drawing("rId6")))) == [para_of(image("media/image1.png"))]
    assert blocks(image_package(p(r("x"), drawing("rId77")))) == [para_of(S("x"))]


NOTES = ('<w:footnotes %s><w:footnote w:type="separator" w:id="-1"><w:p>%s</w:p></w:footnote>'
         '<w:footnote w:type="continuationSeparator" w:id="0"><w:p>%s</w:p></w:footnote>'
         '<w:footnote w:id="1">%s</w:footnote><w:footnote w:id="2">%s</w:footnote></w:footnotes>') % (
    W, r("sep"), r("cont"), p(r("Note one.")), p(r("self"), '<w:r><w:footnoteReference w:id="2"/></w:r>'))
ENDNOTES = '<w:endnotes %s><w:endnote w:id="1">%s</w:endnote></w:endnotes>' % (W, p(r("End.")))


def ref(kind, nid):
    return '<w:r><w:%sReference w:id="%s"/></w:r>' % (kind, nid)


def note(*bs):
    return {"t": "Note", "c": list(bs)}


def test_notes():
    data = package(p(r("a"), ref("footnote", 1), r(" b"), ref("endnote", 1), ref("footnote", 0), ref("footnote", 9)),
                   {"word/footnotes.xml": NOTES, "word/endnotes.xml": ENDNOTES})
    assert blocks(data) == [para_of(S("a"), note(para_of(S("Note"), SP, S("one."))), SP, S("b"), note(para_of(S("End."))))]


def test_self_referring_note_stops_at_depth_eight():
    data = package(p(ref("footnote", 2)), {"word/footnotes.xml": NOTES})
    out = blocks(data)
    depth = 0
    node = out[0]["c"][0]
    while node:
        assert node["t"] == "Note"
        depth += 1
        inl = node["c"][0]["c"]
        node = inl[1] if len(inl) > 1 else None
    assert depth == 8


@pytest.mark.parametrize("refs", [5, 10, 40])
def test_note_expansion_is_bounded(refs):
    # A note that cites itself `refs` times would expand to refs^depth copies: the copies stop
    # at a bound on the text they make, however many references there are.
    refs = '<w:r><w:footnoteReference w:id="1"/></w:r>' * refs
    notes = '<w:footnotes %s><w:footnote w:id="1"><w:p>%s%s</w:p></w:footnote></w:footnotes>' % (W, r("x"), refs)
    data = package(p(refs), {"word/footnotes.xml": notes})
    out = zurezor.convert("docx", "json", data)
    assert len(out) < 200 << 20
    assert '"Note"' in out


def test_images_reach_the_epub_package():
    data = image_package(p(drawing("rId6")) + p(drawing("rId9")))
    epub = zurezor.convert("docx", "epub", data)
    names = zipfile.ZipFile(io.BytesIO(epub)).namelist()
    assert sum(1 for n in names if n.endswith(".png")) == 2


def fonts(ascii_=None, hansi=None):
    attrs = "".join(' w:%s="%s"' % (k, v) for k, v in (("ascii", ascii_), ("hAnsi", hansi)) if v)
    return "<w:rFonts%s/>" % attrs


SYMBOL_CASES = [
    ("symbol letters", r("abc", fonts("Symbol")), [S("\u03b1\u03b2\u03c7")]),
    ("symbol space is a character", r("a b", fonts("Symbol")), [S("\u03b1\u00a0\u03b2")]),
    ("wingdings space stays", r("! ~", fonts("Wingdings")), [S("\U0001F589"), SP, S("\U0001F677")]),
    ("wingdings astral rows", r("$,{", fonts("Wingdings")), [S("\U0001F453\U0001F4EA\U0001F3F5")]),
    ("hAnsi when ascii is another font", r("p", fonts("Arial", "Symbol")), [S("\u03c0")]),
    ("names are exact", r("a", fonts("symbol")), [S("a")]),
    ("private use untouched", r("\uf061", fonts("Symbol")), [S("\uf061")]),
    ("sym never substituted", '<w:r><w:rPr>%s</w:rPr><w:sym w:char="61"/></w:r>' % fonts("Symbol"), [S("a")]),
    # The name written through character references is still the name.
    ("name spelled by references", r("a", fonts("&#83;ymbol")), [S("\u03b1")]),
    ("hAnsi spelled by a reference", r("a", fonts("Arial", "Wing&#100;ings")), [S("\u264b")]),
    ("name in a quote entity is another name", r("a", fonts("&quot;Symbol&quot;")), [S("a")]),
    # The name in an attribute the reader does not look at changes nothing.
    ("name only in another attribute", r("a", '<w:rFonts w:cs="Symbol" w:eastAsia="Wingdings" w:ascii="Arial"/>'), [S("a")]),
    ("name inside a longer name", r("a", fonts("Symbol MT", "Wingdings 2")), [S("a")]),
    ("single-quoted value", r("a", "<w:rFonts w:ascii='Symbol'/>"), [S("\u03b1")]),
]


@pytest.mark.parametrize("name,run,expected", SYMBOL_CASES, ids=[c[0] for c in SYMBOL_CASES])
def test_symbol_fonts(name, run, expected):
    assert blocks(package(p(run))) == [para_of(*expected)]


# Runs in a row with font lists written alike and unlike: each run's own list decides, however
# many lists came before (runs repeat a few lists; more than a few are taken in turn).
FONT_LISTS = [  # (the list, what "a" shows in it)
    (fonts("Symbol"), "\u03b1"), (fonts("Arial"), "a"), (fonts("Arial", "Wingdings"), "\u264b"),
    (fonts("Wingdings"), "\u264b"), ('<w:rFonts w:ascii="Symbol"></w:rFonts>', "\u03b1"),
    (fonts("Arial", "Symbol"), "\u03b1"), (fonts("Courier New"), "a"), ('<w:rFonts  w:ascii="Symbol"/>', "\u03b1"),
    (fonts("&#83;ymbol"), "\u03b1"),
]
FONT_RUN_CASES = [
    ("one list again and again", [0, 0, 1, 1, 0]),
    ("lists taken in turn", [0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8]),
    ("few lists among many", [0, 6, 0, 2, 5, 1, 3, 0, 7, 8, 4, 2, 6, 6, 1, 3]),
]


@pytest.mark.parametrize("name,order", FONT_RUN_CASES, ids=[c[0] for c in FONT_RUN_CASES])
def test_symbol_fonts_of_runs_in_a_row(name, order):
    runs = "".join(r("a", FONT_LISTS[k][0]) + r(" ") for k in order)
    want = []
    for k in order:
        want += [S(FONT_LISTS[k][1]), SP]
    assert blocks(package(p(runs))) == [para_of(*want[:-1])]


def test_notes_fixture():
    import os
    import xml.etree.ElementTree as ET
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "docx", "notes.docx")
    with open(path, "rb") as f:
        data = f.read()
    out = json.dumps(blocks(data))
    # Every text of the notes parts and of the body reaches the output.
    z = zipfile.ZipFile(io.BytesIO(data))
    ns = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
    for part in ("word/footnotes.xml", "word/endnotes.xml"):
        root = ET.fromstring(z.read(part))
        for note_ in root:
            if note_.get(ns + "type"):
                continue
            for t in note_.iter(ns + "t"):
                for word in t.text.split():
                    assert json.dumps(word) in out, word
    got = blocks(data)
    assert got[0]["t"] == "Header"
    first = got[1]["c"]
    notes = [i for i in first if i["t"] == "Note"]
    assert [n["c"] for n in notes] == [[para_of(S("The"), SP, S("footnote"), SP, S("text."))],
                                       [para_of(S("The"), SP, S("endnote"), SP, S("text."))]]
    links = [i for i in got[2]["c"] if i["t"] == "Link"]
    assert [lnk["c"][2][0] for lnk in links] == ["http://example.com/", "#intro"]
    maths = [i for i in got[3]["c"] if i["t"] == "Math"]
    assert maths == [{"t": "Math", "c": [{"t": "InlineMath"},
                                         "\\frac{a}{b+\\sqrt{x}+\\sum_{i=1}^{n}x_{i}}"]}]


def test_pictures_fixture():
    import os
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "docx", "pictures.docx")
    with open(path, "rb") as f:
        data = f.read()
    out = blocks(data)
    assert [b["t"] for b in out] == ["Para", "Figure", "Para"]
    assert out[1]["c"][2] == [{"t": "Plain", "c": [image("media/image1.png", kvs=[("width", "1.0in"), ("height", "0.5in")])]}]
    assert image("media/image1.png", kvs=[("width", "0.25in"), ("height", "0.25in")]) in out[2]["c"]
    epub = zurezor.convert("docx", "epub", data)
    pngs = [n for n in zipfile.ZipFile(io.BytesIO(epub)).namelist() if n.endswith(".png")]
    assert len(pngs) == 1
