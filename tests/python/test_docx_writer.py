"""The DOCX writer: the package, its fixed parts, the body and its runs, checked on the unpacked
parts; python-docx, LibreOffice and xmllint judge the output when they are installed."""
import io
import json
import re
import shutil
import subprocess
import zipfile
import xml.etree.ElementTree as ET

import pytest
from office import soffice_convert

import zurezor
import growth
from trees import attr, para_of

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
CT = "http://schemas.openxmlformats.org/package/2006/content-types"


def w(name):
    return "{%s}%s" % (W, name)


def doc(blocks, meta=None):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": meta or {}, "blocks": blocks})


def s(text):
    return {"t": "Str", "c": text}


SP = {"t": "Space"}


def span(inlines, ident="", classes=(), kvs=()):
    return {"t": "Span", "c": [attr(ident, classes, kvs), list(inlines)]}


def convert(src, fmt="json", to="docx", **opts):
    out = zurezor.convert(fmt, to, src, **opts)
    assert isinstance(out, bytes)
    return zipfile.ZipFile(io.BytesIO(out))


def part(z, name):
    return ET.fromstring(z.read(name))


def body(z):
    return part(z, "word/document.xml").find(w("body"))


def style_of(p):
    ps = p.find(w("pPr") + "/" + w("pStyle"))
    return None if ps is None else ps.get(w("val"))


def text_of(el):
    return "".join(t.text or "" for t in el.iter() if t.tag in (w("t"), w("delText")))


def paragraphs(z):
    return [(style_of(p), text_of(p)) for p in body(z).iter(w("p"))]


def runs(p):
    return [r for r in p if r.tag == w("r")]


def run_props(r):
    rpr = r.find(w("rPr"))
    return [] if rpr is None else [c.tag.split("}")[1] for c in rpr]


# ---- package ----------------------------------------------------------------------------------

FIXED_ENTRIES = [
    "[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
    "word/_rels/footnotes.xml.rels", "word/document.xml", "word/footnotes.xml",
    "word/comments.xml", "word/numbering.xml", "word/styles.xml", "word/settings.xml",
    "word/webSettings.xml", "word/fontTable.xml", "word/theme/theme1.xml", "docProps/core.xml",
    "docProps/app.xml", "docProps/custom.xml",
]


def test_empty_document_has_every_fixed_entry_in_order():
    z = convert(doc([]))
    assert z.namelist() == FIXED_ENTRIES
    for name in FIXED_ENTRIES:
        ET.fromstring(z.read(name))  # every part is well-formed
        assert z.read(name).startswith(b'<?xml version="1.0" encoding="UTF-8"?>\n')
    assert [child.tag for child in body(z)] == [w("sectPr")]
    assert part(z, "word/comments.xml").findall("*") == []


def test_content_types_and_relationships():
    z = convert(doc([]))
    types = part(z, "[Content_Types].xml")
    rows = [(c.tag.split("}")[1], c.get("Extension") or c.get("PartName"), c.get("ContentType")) for c in types]
    wp = "application/vnd.openxmlformats-officedocument.wordprocessingml"
    assert rows == [
        ("Default", "xml", "application/xml"),
        ("Default", "rels", "application/vnd.openxmlformats-package.relationships+xml"),
        ("Default", "odttf", "application/vnd.openxmlformats-officedocument.obfuscatedFont"),
        ("Override", "/word/webSettings.xml", wp + ".webSettings+xml"),
        ("Override", "/word/numbering.xml", wp + ".numbering+xml"),
        ("Override", "/word/settings.xml", wp + ".settings+xml"),
        ("Override", "/word/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"),
        ("Override", "/word/fontTable.xml", wp + ".fontTable+xml"),
        ("Override", "/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml"),
        ("Override", "/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"),
        ("Override", "/docProps/custom.xml", "application/vnd.openxmlformats-officedocument.custom-properties+xml"),
        ("Override", "/word/styles.xml", wp + ".styles+xml"),
        ("Override", "/word/document.xml", wp + ".document.main+xml"),
        ("Override", "/word/comments.xml", wp + ".comments+xml"),
        ("Override", "/word/footnotes.xml", wp + ".footnotes+xml"),
    ]
    root = part(z, "_rels/.rels")
    assert [(r.get("Id"), r.get("Type"), r.get("Target")) for r in root] == [
        ("rId1", R + "/officeDocument", "word/document.xml"),
        ("rId4", R + "/extended-properties", "docProps/app.xml"),
        ("rId3", PKG_RELS + "/metadata/core-properties", "docProps/core.xml"),
        ("rId5", R + "/custom-properties", "docProps/custom.xml"),
    ]
    rels = part(z, "word/_rels/document.xml.rels")
    assert [(r.get("Id"), r.get("Type")[len(R):], r.get("Target")) for r in rels] == [
        ("rId8", "/numbering", "numbering.xml"), ("rId7", "/styles", "styles.xml"),
        ("rId6", "/settings", "settings.xml"), ("rId5", "/webSettings", "webSettings.xml"),
        ("rId4", "/fontTable", "fontTable.xml"), ("rId3", "/theme", "theme/theme1.xml"),
        ("rId2", "/footnotes", "footnotes.xml"), ("rId1", "/comments", "comments.xml"),
    ]
    assert part(z, "word/_rels/footnotes.xml.rels").findall("*") == []


def test_document_root_declares_the_nine_namespaces():
    z = convert(doc([]))
    text = z.read("word/document.xml").decode()
    root_tag = text[text.index("<w:document"):text.index(">", text.index("<w:document"))]
    assert root_tag.split(" ")[1:] == [
        'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"',
        'xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math"',
        'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"',
        'xmlns:o="urn:schemas-microsoft-com:office:office"',
        'xmlns:v="urn:schemas-microsoft-com:vml"',
        'xmlns:w10="urn:schemas-microsoft-com:office:word"',
        'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"',
        'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"',
        'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"',
    ]


def test_hyperlinks_once_per_url_in_url_order_in_both_relationship_parts():
    links = [{"t": "Link", "c": [attr(), [s(x)], [url, ""]]} for x, url in
             [("b", "http://b"), ("a", "http://a"), ("b2", "http://b"), ("e", "")]]
    z = convert(doc([para_of(*links)]))
    hl = [h.get("{%s}id" % R) for h in body(z).iter(w("hyperlink"))]
    assert hl == ["rId9", "rId10", "rId9", "rId11"]
    rels = [(r.get("Id"), r.get("Target"), r.get("TargetMode")) for r in part(z, "word/_rels/document.xml.rels")][8:]
    assert rels == [("rId11", "", "External"), ("rId10", "http://a", "External"), ("rId9", "http://b", "External")]
    foot = [(r.get("Id"), r.get("Target"), r.get("TargetMode")) for r in part(z, "word/_rels/footnotes.xml.rels")]
    assert foot == rels


def reference(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as out:
        for name, data in entries:
            out.writestr(name, data)
    return buf.getvalue()


def test_reference_document_replaces_only_its_parts():
    ref = reference([("word/styles.xml", b"<styles-one/>"), ("word/document.xml", b"<nope/>"),
                     ("word/extra.xml", b"<x/>")])
    z = convert(doc([]), docx_reference_doc=ref)
    assert z.namelist() == FIXED_ENTRIES
    assert z.read("word/styles.xml") == b"<styles-one/>"
    assert b"<nope/>" not in z.read("word/document.xml")
    plain = convert(doc([]))
    for name in ["word/settings.xml", "word/webSettings.xml", "word/fontTable.xml", "word/theme/theme1.xml"]:
        assert z.read(name) == plain.read(name)


def test_reference_document_with_two_entries_of_one_name_supplies_the_first():
    with pytest.warns(UserWarning):
        ref = reference([("word/styles.xml", b"<first/>"), ("word/styles.xml", b"<second/>")])
    z = convert(doc([]), docx_reference_doc=ref)
    assert z.read("word/styles.xml") == b"<first/>"


@pytest.mark.parametrize("data, message", [
    (b"", "container error: corrupt zip archive: missing end-of-central-directory record"),
    (b"junk" * 10, "container error: corrupt zip archive: missing end-of-central-directory record"),
])
def test_corrupt_reference_document_fails_with_the_container_error(data, message):
    with pytest.raises(RuntimeError) as info:
        zurezor.convert("markdown", "docx", "x", docx_reference_doc=data)
    assert str(info.value) == message


def test_truncated_reference_document_fails_with_a_container_error():
    good = reference([("word/styles.xml", b"<s/>" * 100)])
    with pytest.raises(RuntimeError) as info:
        zurezor.convert("markdown", "docx", "x", docx_reference_doc=good[:-30])
    assert str(info.value).startswith("container error: corrupt zip archive: ")


def test_reference_document_claiming_too_much_is_refused():
    # A tiny deflated entry whose directory claims 3.75 GiB: refused before anything is inflated.
    import struct
    data = bytearray(reference([("word/styles.xml", b"<s/>")]))
    pos = data.index(b"PK\x01\x02")
    data[pos + 10:pos + 12] = struct.pack("<H", 8)  # method: deflate
    data[pos + 24:pos + 28] = struct.pack("<I", 0xF0000000)
    with pytest.raises(RuntimeError) as info:
        zurezor.convert("markdown", "docx", "x", docx_reference_doc=bytes(data))
    assert str(info.value) == "container error: zip archive inflates to more than 67108864 bytes"


# ---- fixed parts ------------------------------------------------------------------------------

def test_builtin_styles_and_parts():
    z = convert(doc([]))
    styles = part(z, "word/styles.xml")
    ids = [st.get(w("styleId")) for st in styles.findall(w("style"))]
    # Every style the body names is defined: the title block, captions, definitions, tables,
    # comments and the table of contents render styled without a reference document.
    assert ids == ["Normal", "BodyText", "FirstParagraph", "Compact", "BlockText", "SourceCode"] + \
        ["Heading%d" % i for i in range(1, 10)] + \
        ["Title", "Subtitle", "Author", "Date", "AbstractTitle", "Abstract", "TOCHeading"] + \
        ["TOC%d" % i for i in range(1, 10)] + \
        ["DefinitionTerm", "Definition", "Caption", "TableCaption", "ImageCaption", "CaptionedFigure",
         "Bibliography", "CommentText", "CommentReference", "TableNormal", "Table", "FigureTable"] + \
        ["FootnoteText", "VerbatimChar", "Hyperlink", "FootnoteReference"]
    settings = part(z, "word/settings.xml")
    assert settings.find(w("defaultTabStop")).get(w("val")) == "720"
    assert [f.get(w("id")) for f in settings.iter(w("footnote"))] == ["-1", "0"]
    fonts = [f.get(w("name")) for f in part(z, "word/fontTable.xml")]
    assert fonts == ["Calibri", "Consolas"]
    theme = part(z, "word/theme/theme1.xml")
    assert theme.get("name") == "brenk"
    assert len(z.read("word/webSettings.xml")) == 127
    assert len(z.read("word/settings.xml")) == 261
    assert len(z.read("word/fontTable.xml")) == 308


def test_highlighting_theme_adds_token_styles():
    z = convert("```rust\nfn f() {}\n```\n", fmt="markdown", highlight_style="pygments")
    styles = part(z, "word/styles.xml")
    tok = {st.get(w("styleId")): st for st in styles.findall(w("style")) if st.get(w("styleId")).endswith("Tok")}
    assert "KeywordTok" in tok
    kw = tok["KeywordTok"]
    assert kw.get(w("type")) == "character"
    assert kw.find(w("basedOn")).get(w("val")) == "VerbatimChar"
    color = kw.find(w("rPr") + "/" + w("color"))
    assert color is not None and not color.get(w("val")).startswith("#")
    names = [st.get(w("styleId")) for st in styles.findall(w("style"))]
    builtin = [st.get(w("styleId")) for st in part(convert(doc([])), "word/styles.xml").findall(w("style"))]
    assert names[:len(builtin)] == builtin
    unhighlighted = convert("```rust\nfn f() {}\n```\n", fmt="markdown", no_highlight=True)
    assert unhighlighted.read("word/styles.xml") == convert(doc([])).read("word/styles.xml")


def test_numbering_part_without_lists():
    n = part(convert(doc([])), "word/numbering.xml")
    abstracts = n.findall(w("abstractNum"))
    assert [a.get(w("abstractNumId")) for a in abstracts] == ["990"]
    assert abstracts[0].find(w("nsid")).get(w("val")) == "0000A990"
    assert len(abstracts[0].findall(w("lvl"))) == 9
    assert [x.get(w("numId")) for x in n.findall(w("num"))] == ["1000"]


DC = "{http://purl.org/dc/elements/1.1/}"
CP = "{http://schemas.openxmlformats.org/package/2006/metadata/core-properties}"
DCT = "{http://purl.org/dc/terms/}"


def core(z):
    return [(c.tag, c.text) for c in part(z, "docProps/core.xml")]


def test_core_properties_title_only():
    z = convert(doc([], {"title": {"t": "MetaInlines", "c": [s("A")]}}))
    assert core(z) == [(DC + "title", "A"), (DC + "creator", None), (CP + "keywords", None),
                       (DCT + "created", "1970-01-01T00:00:01Z"), (DCT + "modified", "1970-01-01T00:00:01Z")]
    assert part(z, "docProps/custom.xml").findall("*") == []


def test_core_and_custom_properties():
    meta = {
        "author": {"t": "MetaList", "c": [{"t": "MetaInlines", "c": [s("Ann")]},
                                          {"t": "MetaInlines", "c": [s("Bo"), SP, s("B")]}]},
        "description": {"t": "MetaBlocks", "c": [para_of(s("one")), para_of(s("two"))]},
        "subject": {"t": "MetaString", "c": "Subj"},
        "lang": {"t": "MetaString", "c": "en"},
        "version": {"t": "MetaString", "c": "2"},
        "date": {"t": "MetaInlines", "c": [s("today")]},
        "draft": {"t": "MetaBool", "c": True},
    }
    z = convert(doc([], meta))
    tags = dict(core(z))
    assert tags[DC + "creator"] == "Ann; Bo B"
    assert DC + "description" not in tags
    assert tags[DC + "language"] == "en" and tags[DC + "subject"] == "Subj"
    props = [(p.get("pid"), p.get("name"), p[0].text) for p in part(z, "docProps/custom.xml")]
    assert props == [("2", "date", "today"), ("3", "draft", "true"), ("4", "version", "2")]
    app = part(z, "docProps/app.xml")
    assert [(c.tag.split("}")[1], c.text) for c in app] == [
        ("Application", "brenk"), ("DocSecurity", "0"), ("ScaleCrop", "false"), ("SharedDoc", "false"),
        ("HyperlinksChanged", "false"), ("LinksUpToDate", "false")]


# ---- body -------------------------------------------------------------------------------------

def test_title_block():
    meta = {
        "title": {"t": "MetaInlines", "c": [s("T")]},
        "subtitle": {"t": "MetaString", "c": "Sub"},
        "author": {"t": "MetaList", "c": [{"t": "MetaString", "c": "A"}, {"t": "MetaString", "c": "B"}]},
        "date": {"t": "MetaString", "c": "D"},
        "abstract": {"t": "MetaBlocks", "c": [para_of(s("p1")), para_of(s("p2")),
                                              {"t": "BulletList", "c": [[para_of(s("x"))]]}]},
    }
    assert paragraphs(convert(doc([], meta))) == [
        ("Title", "T"), ("Subtitle", "Sub"), ("Author", "A"), ("Author", "B"), ("Date", "D"),
        ("AbstractTitle", "Abstract"), ("Abstract", "p1"), ("Abstract", "p2")]
    one = {"author": {"t": "MetaString", "c": "Solo"}, "abstract": {"t": "MetaString", "c": "Ab"}}
    assert paragraphs(convert(doc([], one))) == [("Author", "Solo"), ("AbstractTitle", "Abstract"), ("Abstract", "Ab")]


@pytest.mark.parametrize("src, expected", [
    ("a\n\nb\n\nc\n", [("FirstParagraph", "a"), ("BodyText", "b"), ("BodyText", "c")]),
    ("a\n\nb\n\n# H\n\nc\n", [("FirstParagraph", "a"), ("BodyText", "b"), ("Heading1", "H"), ("FirstParagraph", "c")]),
    ("> q\n>\n> r\n\nc\n", [("BlockText", "q"), ("BlockText", "r"), ("FirstParagraph", "c")]),
    ("a\n\n---\n\nb\n", [("FirstParagraph", "a"), (None, ""), ("FirstParagraph", "b")]),
    ("| one\n| two\n\nb\n", [("FirstParagraph", "onetwo"), ("BodyText", "b")]),
    ("::: {custom-style=\"Block Quote 2\"}\nx\n\ny\n:::\n", [("BlockQuote2", "x"), ("BlockQuote2", "y")]),
    ("::: {custom-style=\"\"}\nx\n:::\n", [("FirstParagraph", "x")]),
    ("::: {#refs}\nx\n:::\n", [("Bibliography", "x")]),
    ("> ::: {#refs}\n> x\n> :::\n", [("Bibliography", "x")]),
    ("> ::: {custom-style=\"Q\"}\n> x\n> :::\n", [("Q", "x")]),
    ("```{=openxml}\n<w:p><w:r><w:t>raw</w:t></w:r></w:p>\n```\n", [(None, "raw")]),
    ("```{=html}\n<p>no</p>\n```\n", []),
    ("a `<w:r><w:t>in</w:t></w:r>`{=openxml} b\n", [("FirstParagraph", "a in b")]),
    ("- one\n- two\n\n1. three\n", [("Compact", "one"), ("Compact", "two"), ("Compact", "three")]),
    ("Term\n:   def\n", [("DefinitionTerm", "Term"), ("Definition", "def")]),
])
def test_block_paragraphs(src, expected):
    assert paragraphs(convert(src, fmt="markdown")) == expected


def test_heading_levels_and_section_bookmarks():
    blocks = [{"t": "Header", "c": [lvl, attr(i), [s(i)]]} for lvl, i in [(1, "a"), (2, "b"), (2, "c"), (1, "d")]]
    blocks.append({"t": "Header", "c": [12, attr(), [s("deep")]]})
    blocks.append({"t": "Header", "c": [0, attr(), [s("top")]]})
    b = body(convert(doc(blocks)))
    seq = []
    for el in b:
        tag = el.tag.split("}")[1]
        if tag == "bookmarkStart":
            seq.append(("start", el.get(w("id")), el.get(w("name"))))
        elif tag == "bookmarkEnd":
            seq.append(("end", el.get(w("id"))))
        elif tag == "p":
            seq.append((style_of(el), text_of(el)))
    assert seq == [
        ("start", "1", "a"), ("Heading1", "a"), ("start", "2", "b"), ("Heading2", "b"), ("end", "2"),
        ("start", "3", "c"), ("Heading2", "c"), ("end", "3"), ("end", "1"), ("start", "4", "d"),
        ("Heading1", "d"), ("Heading9", "deep"), ("end", "4"), ("Heading1", "top")]


def sha1_name(name):
    import hashlib
    return "X" + hashlib.sha1(name.encode()).hexdigest()[1:]


@pytest.mark.parametrize("ident, name", [
    ("abc", "abc"),
    ("a" * 40, "a" * 40),
    ("a" * 41, sha1_name("a" * 41)),
    ("1st", sha1_name("1st")),
    ("_x", sha1_name("_x")),
    ("été", "été"),
    ("ª" + "b" * 39, "ª" + "b" * 39),
])
def test_bookmark_names(ident, name):
    link = {"t": "Link", "c": [attr(), [s("go")], ["#" + ident, ""]]}
    z = convert(doc([{"t": "Header", "c": [1, attr(ident), [s("h")]]}, para_of(link)]))
    start = body(z).find(w("bookmarkStart"))
    assert start.get(w("name")) == name
    assert len(name) <= 40
    assert body(z).find(".//" + w("hyperlink")).get(w("anchor")) == name


def test_code_blocks_plain_and_highlighted():
    z = convert(doc([{"t": "CodeBlock", "c": [attr("c1"), "a\nb\n"]}]))
    b = body(z)
    assert b[0].tag == w("bookmarkStart") and b[0].get(w("name")) == "c1"
    p = b[1]
    assert style_of(p) == "SourceCode"
    shape = [("br" if r.find(w("br")) is not None else text_of(r)) for r in runs(p)]
    assert shape == ["a", "br", "b", "br", ""]
    assert all(r.find(w("rPr") + "/" + w("rStyle")) is None or
               r.find(w("rPr") + "/" + w("rStyle")).get(w("val")) == "VerbatimChar" for r in runs(p))
    assert b[2].tag == w("bookmarkEnd")
    z = convert("```rust\nfn f() {\n  let x = 1;\n}\n```\n", fmt="markdown", highlight_style="pygments")
    p = body(z).find(w("p"))
    styles = [r.find(w("rPr") + "/" + w("rStyle")).get(w("val")) for r in runs(p) if r.find(w("t")) is not None]
    assert styles[0] == "KeywordTok" and all(x.endswith("Tok") for x in styles)
    assert [len(r) for r in runs(p) if r.find(w("br")) is not None] == [1, 1]
    assert text_of(p) == "fn f() {  let x = 1;}"


def test_empty_paragraphs_extension():
    src = doc([para_of(), para_of(s("x"))])
    assert paragraphs(convert(src)) == [("FirstParagraph", "x")]
    got = [p for p in body(convert(src, to="docx+empty_paragraphs")).iter(w("p"))]
    assert [(style_of(p), len(p)) for p in got] == [("FirstParagraph", 1), ("BodyText", 2)]


def test_adjacent_tables_are_kept_apart_and_their_text_stays():
    cell = lambda text: [attr(), {"t": "AlignDefault"}, 1, 1, [{"t": "Plain", "c": [s(text)]}]]
    table = lambda text: {"t": "Table", "c": [attr(), [None, []], [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]],
                                               [attr(), []], [[attr(), 0, [], [[attr(), [cell(text)]]]]],
                                               [attr(), []]]}
    z = convert(doc([table("one"), table("two"), {"t": "Div", "c": [attr(), [table("three"), table("four")]]}]))
    got = paragraphs(z)
    assert [t for _, t in got] == ["one", "", "two", "three", "", "four"]


# ---- runs -------------------------------------------------------------------------------------

def run_shape(inlines, fmt="json"):
    z = convert(doc([para_of(*inlines)]))
    p = body(z).find(w("p"))
    return [(text_of(r), run_props(r)) for r in runs(p)]


CJK = "\u4e2d\u6587"


@pytest.mark.parametrize("inlines, expected", [
    ([s("a"), SP, s("b")], [("a b", [])]),
    ([s("a"), {"t": "SoftBreak"}, s("b")], [("a", []), (" ", []), ("b", [])]),
    ([SP, s("a")], [(" ", []), ("a", [])]),
    ([s("a"), s("b")], [("ab", [])]),
    ([s(CJK), SP, s("x")], [(CJK, ["rFonts"]), (" x", [])]),
    ([s(CJK), SP, s(CJK)], [(CJK, ["rFonts"]), (" ", []), (CJK, ["rFonts"])]),
    ([s("x"), s(CJK)], [("x" + CJK, ["rFonts"])]),
    ([{"t": "Emph", "c": [{"t": "Strong", "c": [s("x")]}]}], [("x", ["b", "bCs", "i", "iCs"])]),
    ([{"t": "Subscript", "c": [{"t": "Superscript", "c": [s("x")]}]}], [("x", ["vertAlign"])]),
    ([{"t": "SmallCaps", "c": [s("x")]}, {"t": "Strikeout", "c": [s("y")]}, {"t": "Underline", "c": [s("z")]}],
     [("x", ["smallCaps"]), ("y", ["strike"]), ("z", ["u"])]),
    ([{"t": "Quoted", "c": [{"t": "DoubleQuote"}, [s("w")]]}], [("\u201cw\u201d", [])]),
    ([{"t": "Quoted", "c": [{"t": "SingleQuote"}, [s("w"), SP, s("v")]]}], [("\u2018w v\u2019", [])]),
    ([s("a"), {"t": "LineBreak"}, s("b")], [("a", []), ("", []), ("b", [])]),
    ([{"t": "Code", "c": [attr(), "x<y"]}], [("x<y", ["rStyle"])]),
    # Formulas Office Math cannot show stay TeX text.
    ([{"t": "Math", "c": [{"t": "InlineMath"}, "\\foo x"]}], [("$\\foo x$", [])]),
    ([{"t": "Math", "c": [{"t": "DisplayMath"}, "\\foo y"]}], [("$$\\foo y$$", [])]),
    ([{"t": "Cite", "c": [[], [s("[@k]")]]}], [("[@k]", [])]),
    ([{"t": "Image", "c": [attr(), [s("alt")], ["missing.png", ""]]}], [("alt", [])]),
    ([span([s("cs")], kvs=[("custom-style", "My Char")])], [("cs", ["rStyle"])]),
])
def test_runs(inlines, expected):
    assert run_shape(inlines) == expected


def test_every_text_element_preserves_space():
    z = convert("a *b* ~~c~~ `d` [e](#f)^[g]\n", fmt="markdown")
    for name in ["word/document.xml", "word/footnotes.xml"]:
        for t in part(z, name).iter():
            if t.tag in (w("t"), w("delText")):
                assert t.get("{http://www.w3.org/XML/1998/namespace}space") == "preserve"


def test_custom_style_run_id_drops_white_space():
    p = body(convert(doc([para_of(span([s("x")], kvs=[("custom-style", "My Char")]))]))).find(w("p"))
    assert runs(p)[0].find(w("rPr") + "/" + w("rStyle")).get(w("val")) == "MyChar"


def test_inline_code_in_link_and_highlighted():
    link = {"t": "Link", "c": [attr(), [s("a"), {"t": "Code", "c": [attr(), "b"]}], ["http://x", ""]]}
    z = convert(doc([para_of(link)]))
    h = body(z).find(".//" + w("hyperlink"))
    assert [r.find(w("rPr") + "/" + w("rStyle")).get(w("val")) for r in runs(h)] == ["Hyperlink", "VerbatimChar"]
    z = convert("**`fn x`{.rust}**\n", fmt="markdown", highlight_style="pygments")
    p = body(z).find(w("p"))
    assert [run_props(r) for r in runs(p)] == [["rStyle"], ["rStyle"]]
    assert [r.find(w("rPr") + "/" + w("rStyle")).get(w("val")) for r in runs(p)] == ["KeywordTok", "NormalTok"]


def test_notes_take_the_shared_counter():
    note = {"t": "Note", "c": [para_of(s("n1")), {"t": "CodeBlock", "c": [attr(), "c"]}]}
    link = {"t": "Link", "c": [attr(), [s("l")], ["http://z", ""]]}
    note2 = {"t": "Note", "c": [{"t": "CodeBlock", "c": [attr(), "k"]}]}
    z = convert(doc([para_of(s("a"), note, link, note2)]))
    refs = [r.get(w("id")) for r in body(z).iter(w("footnoteReference"))]
    assert refs == ["9", "11"]
    assert body(z).find(".//" + w("hyperlink")).get("{%s}id" % R) == "rId10"
    notes = part(z, "word/footnotes.xml").findall(w("footnote"))
    assert [(n.get(w("type")), n.get(w("id"))) for n in notes] == [
        ("continuationSeparator", "0"), ("separator", "-1"), (None, "9"), (None, "11")]
    first = notes[2].findall(w("p"))
    assert [style_of(p) for p in first] == ["FootnoteText", "SourceCode"]
    assert first[0][1].find(w("footnoteRef")) is not None and text_of(first[0]) == " n1"
    second = notes[3].findall(w("p"))
    assert [style_of(p) for p in second] == ["FootnoteText", "SourceCode"]
    assert text_of(second[0]) == ""


def test_note_inside_a_note_is_written_into_the_outer_note():
    inner2 = {"t": "Note", "c": [para_of(s("deepest"))]}
    inner = {"t": "Note", "c": [para_of(s("inner"), inner2)]}
    outer = {"t": "Note", "c": [para_of(s("outer"), inner)]}
    z = convert(doc([para_of(s("x"), outer)]))
    foot = part(z, "word/footnotes.xml")
    assert len(list(foot.iter(w("footnoteReference")))) == 0
    notes = foot.findall(w("footnote"))[2:]
    assert len(notes) == 1
    assert [text_of(p) for p in notes[0].findall(w("p"))] == [" outer(a)", "(a) inner(b)", "(b) deepest"]
    assert len(list(body(z).iter(w("footnoteReference")))) == 1


def test_insertions_and_deletions():
    ins = span([s("new"), span([s("old")], classes=["deletion"], kvs=[("author", "B"), ("date", "D")])],
               classes=["other", "insertion"])
    z = convert(doc([para_of(ins, span([s("gone")], classes=["deletion"]))]))
    p = body(z).find(w("p"))
    i = p.find(w("ins"))
    assert (i.get(w("id")), i.get(w("author")), i.get(w("date"))) == ("1", "unknown", None)
    d = i.find(w("del"))
    assert (d.get(w("id")), d.get(w("author")), d.get(w("date"))) == ("1", "B", "D")
    assert d.find(".//" + w("delText")).text == "old" and d.find(".//" + w("t")) is None
    assert p.find(w("del")).get(w("id")) == "2"
    both = span([s("c")], ident="", classes=["comment-start", "insertion"])
    z = convert(doc([para_of(both)]))
    assert body(z).find(".//" + w("ins")) is None and body(z).find(".//" + w("commentRangeStart")) is not None


def comment_ids(z):
    b = body(z)
    return ([x.get(w("id")) for x in b.iter(w("commentRangeStart"))],
            [x.get(w("id")) for x in b.iter(w("commentRangeEnd"))],
            [x.get(w("id")) for x in b.iter(w("commentReference"))],
            [c.get(w("id")) for c in part(z, "word/comments.xml")])


def test_comments():
    start = span([s("remark")], classes=["comment-start"], kvs=[("id", "7"), ("author", "Ann"), ("initials", "A")])
    end = span([], classes=["comment-end"], kvs=[("id", "7")])
    z = convert(doc([para_of(start, s("range"), end)]))
    assert comment_ids(z) == (["0"], ["0"], ["0"], ["0"])
    c = part(z, "word/comments.xml").find(w("comment"))
    assert (c.get(w("author")), c.get(w("date")), c.get(w("initials"))) == ("Ann", None, "A")
    p = c.find(w("p"))
    assert style_of(p) == "CommentText" and runs(p)[0].find(w("annotationRef")) is not None
    assert text_of(p) == "remark"
    assert text_of(body(z)) == "range"
    ref = [r for r in body(z).iter(w("r")) if r.find(w("commentReference")) is not None][0]
    assert ref.find(w("rPr") + "/" + w("rStyle")).get(w("val")) == "CommentReference"


def test_comment_ids_are_unique_decimal_and_ends_need_starts():
    cs = lambda i=None: span([s("c")], classes=["comment-start"], kvs=[("id", i)] if i else [])
    ce = lambda i=None: span([], classes=["comment-end"], kvs=[("id", i)] if i else [])
    z = convert(doc([para_of(cs(), s("a"), ce(), cs(), s("b"), ce())]))
    assert comment_ids(z) == (["0", "1"], ["0", "1"], ["0", "1"], ["0", "1"])
    z = convert(doc([para_of(cs("x y"), cs("two"), s("a"), ce("two"), ce("x y"))]))
    assert comment_ids(z) == (["0", "1"], ["1", "0"], ["1", "0"], ["0", "1"])
    z = convert(doc([para_of(s("a"), ce("9"), ce())]))
    assert comment_ids(z) == ([], [], [], [])
    z = convert(doc([para_of(cs("1"), ce("1"), ce("1"))]))
    assert comment_ids(z) == (["0"], ["0"], ["0"], ["0"])


def test_comments_in_notes_and_notes_in_comments_get_their_elements():
    in_note = {"t": "Note", "c": [para_of(span([s("in note")], classes=["comment-start"], kvs=[("id", "n")]), s("t"),
                                       span([], classes=["comment-end"], kvs=[("id", "n")]))]}
    note_in_comment = span([s("c2"), {"t": "Note", "c": [para_of(s("nc"))]}], classes=["comment-start"], kvs=[("id", "m")])
    inner_comment = span([s("outer"), span([s("inner")], classes=["comment-start"], kvs=[("id", "k")])],
                         classes=["comment-start"], kvs=[("id", "o")])
    z = convert(doc([para_of(s("x"), in_note, note_in_comment, inner_comment)]))
    comments = part(z, "word/comments.xml").findall(w("comment"))
    assert sorted(text_of(c) for c in comments) == ["c2(a)(a) nc", "in note", "inner", "outer"]
    ids = set(c.get(w("id")) for c in comments)
    foot = part(z, "word/footnotes.xml")
    starts = [x.get(w("id")) for x in foot.iter(w("commentRangeStart"))] + \
        [x.get(w("id")) for x in part(z, "word/comments.xml").iter(w("commentRangeStart"))] + \
        [x.get(w("id")) for x in body(z).iter(w("commentRangeStart"))]
    assert sorted(starts) == sorted(ids) and len(ids) == 4
    notes = foot.findall(w("footnote"))[2:]
    assert [text_of(n) for n in notes] == [" t"]
    # A note inside a comment follows the comment's text behind a marker; no reference is written
    # outside the body, where LibreOffice refuses to load it.
    c2 = [c for c in comments if text_of(c).startswith("c2")][0]
    assert [text_of(p) for p in c2.findall(w("p"))] == ["c2(a)", "(a) nc"]
    for name in ["word/comments.xml", "word/footnotes.xml"]:
        assert list(part(z, name).iter(w("footnoteReference"))) == []
        assert list(part(z, name).iter(w("commentReference"))) == []
    assert len(list(foot.iter(w("commentRangeEnd")))) == 1
    assert [x.get(w("id")) for x in body(z).iter(w("commentReference"))] == []


# ---- deep and large input ---------------------------------------------------------------------

# Deep trees are written as JSON text directly: Python's own encoder would recurse too deep.
WRAP = {
    "BlockQuote": ('{"t":"BlockQuote","c":[', ']}'),
    "Div": ('{"t":"Div","c":[["",[],[]],[', ']]}'),
    "Span": ('{"t":"Span","c":[["",[],[]],[', ']]}'),
    "Quoted": ('{"t":"Quoted","c":[{"t":"SingleQuote"},[', ']]}'),
    "Emph": ('{"t":"Emph","c":[', ']}'),
    "Insertion": ('{"t":"Span","c":[["",["insertion"],[]],[', ']]}'),
    "Note": ('{"t":"Note","c":[{"t":"Para","c":[', ']}]}'),
}


def nested(kind, depth, leaf):
    open_, close = WRAP[kind]
    inner = json.dumps(para_of(s(leaf)) if kind in ("BlockQuote", "Div") else s(leaf))
    tree = open_ * depth + inner + close * depth
    if kind not in ("BlockQuote", "Div"):
        tree = '{"t":"Para","c":[' + tree + ']}'
    return '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[' + tree + ']}'


@pytest.mark.parametrize("kind", ["BlockQuote", "Div", "Span", "Quoted", "Emph", "Insertion", "Note"])
def test_deep_nesting_renders(kind):
    depth = 6250 if kind != "Note" else 2500
    out = growth.scaled(lambda k: nested(kind, k, "leaf"), lambda src: zurezor.convert("json", "docx", src), depth)
    z = zipfile.ZipFile(io.BytesIO(out))
    where = "word/footnotes.xml" if kind == "Note" else "word/document.xml"
    assert "leaf" in text_of(part(z, where))


def test_deep_markdown_quotes():
    z = growth.scaled(lambda k: "> " * k + "x\n", lambda src: convert(src, fmt="markdown"), 100000)
    assert text_of(body(z)).endswith("x")


# (blocks of size n, n): written at n and 4n, each must take about linear time.
LONG = [
    (lambda n: [para_of(*([s("w"), SP] * n))], 50000),
    (lambda n: [para_of(*([s("\u4e2d"), SP, s("x"), SP] * n))], 12500),
    (lambda n: [para_of(*[{"t": "Link", "c": [attr(), [s("l")], ["http://h/%d" % i, ""]]} for i in range(n)])], 12500),
    (lambda n: [para_of(*[{"t": "Note", "c": [para_of(s("n"))]} for i in range(n)])], 7500),
    (lambda n: [para_of(*[span([s("c")], classes=["comment-start"]) for i in range(n)])], 7500),
    (lambda n: [{"t": "Header", "c": [(i % 9) + 1, attr("h%d" % i), [s("h")]]} for i in range(n)], 7500),
]


@pytest.mark.parametrize("blocks,n", LONG, ids=["words", "CJK words", "links", "notes", "comments", "headings"])
def test_long_inputs_stay_fast(blocks, n):
    z = growth.scaled(lambda k: doc(blocks(k)), convert, n)
    ET.fromstring(z.read("word/document.xml"))


def test_pathological_table_stays_fast():
    def make(n):
        cell = [attr(), {"t": "AlignDefault"}, 1, 1, [{"t": "Plain", "c": [s("c")]}]]
        row = [attr(), [cell] * n]
        return doc([{"t": "Table", "c": [attr(), [None, []], [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]] * n,
                                         [attr(), [row]], [[attr(), 0, [], [row] * n]], [attr(), []]]}])

    # n rows of n cells: twice the side is four times the text.
    n = 300
    z = growth.scaled(make, convert, n // 2, factor=2)
    assert len(list(body(z).iter(w("p")))) == n * (n + 1)


# ---- outside tools ----------------------------------------------------------------------------

CORPUS = """---
title: Corpus *title*
author: [Ann, Bo]
date: 2024
abstract: Short.
keywords: k1
---

# Heading one {#one}

First paragraph with *emphasis*, **strong**, ~~struck~~, ^sup^, ~sub~, [caps]{.smallcaps},
"quoted", `code`, a [link](http://example.org) and [inside](#one), $x^2$ and a note.[^1]

Second paragraph [added]{.insertion author="A"} and [removed]{.deletion} and
[remark]{.comment-start id="c" author="Ann"}commented[]{.comment-end id="c"} text.

## Heading two

> Quoted block
>
> > deeper

::: {custom-style="Fancy Style"}
Styled paragraph.
:::

| line one
| line two

---

```
code line 1
code line 2
```

- bullet one
- bullet two

1. first
2. second

Term
:   Definition

| A | B |
|---|---|
| c | d |

$$E = mc^2$$

```{=openxml}
<w:p><w:r><w:t>Raw paragraph</w:t></w:r></w:p>
```

[^1]: The note text with a [nested note^[inner note]]{}.
"""

CORPUS_TEXTS = ["Corpus title", "Heading one", "Heading two", "Quoted block", "deeper", "Styled paragraph.",
                "code line 1", "bullet one", "second", "Term", "Definition", "Raw paragraph",
                "Second paragraph added and removed and commented text."]


def corpus_docx(tmp_path, name="corpus.docx", src=CORPUS):
    path = tmp_path / name
    path.write_bytes(zurezor.convert("markdown", "docx", src))
    return path


def test_python_docx_reads_the_corpus(tmp_path):
    docx = pytest.importorskip("docx", reason="python-docx not installed")
    d = docx.Document(str(corpus_docx(tmp_path)))
    paras = d.paragraphs
    texts = [p.text for p in paras]
    for want in ["Corpus title", "Heading one", "Styled paragraph.", "line one\nline two", "code line 1\ncode line 2",
                 "Raw paragraph"]:
        assert want in texts, texts
    ids = {p.text: p._p.pPr.pStyle.val for p in paras if p._p.pPr is not None and p._p.pPr.pStyle is not None}
    assert ids["Corpus title"] == "Title"
    assert ids["Heading one"] == "Heading1"
    assert ids["Styled paragraph."] == "FancyStyle"
    first = next(p for p in paras if p.text.startswith("First paragraph"))
    assert first.style.style_id == "FirstParagraph"
    assert next(p for p in paras if p.text.startswith("Second paragraph")).style.style_id == "BodyText"
    by_text = {r.text: r for r in first.runs}
    assert by_text["emphasis"].italic and not by_text["emphasis"].bold
    assert by_text["strong"].bold and not by_text["strong"].italic
    assert by_text["struck"].font.strike
    assert by_text["sup"].font.superscript and by_text["sub"].font.subscript
    cp = d.core_properties
    assert cp.title == "Corpus title" and cp.author == "Ann; Bo" and cp.keywords == "k1"
    assert cp.created.year == 1970 and cp.modified.second == 1


def test_every_part_is_well_formed_for_xmllint(tmp_path):
    xmllint = shutil.which("xmllint")
    if not xmllint:
        pytest.skip("xmllint not installed")
    z = zipfile.ZipFile(corpus_docx(tmp_path))
    files = []
    for name in z.namelist():
        if name.endswith(".xml") or name.endswith(".rels"):
            path = tmp_path / name.replace("/", "_").replace("[", "").replace("]", "")
            path.write_bytes(z.read(name))
            files.append(str(path))
    result = subprocess.run([xmllint, "--noout"] + files, capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr


def libreoffice_texts(tmp_path, files):
    out = tmp_path / "out"
    env = {"HOME": str(tmp_path), "PATH": "/usr/bin:/bin"}
    soffice_convert(files, "txt:Text (encoded):UTF8", out, tmp_path, env=env)
    return {f.stem: (out / (f.stem + ".txt")).read_text(encoding="utf-8-sig") if (out / (f.stem + ".txt")).exists()
            else None for f in files}


def test_libreoffice_opens_every_output(tmp_path):
    nested_note = doc([para_of(s("x"), {"t": "Note", "c": [para_of(s("outer"), {"t": "Note", "c": [para_of(s("inner"))]})]})])
    comment_in_note = doc([para_of(s("y"), {"t": "Note", "c": [para_of(
        span([s("cm")], classes=["comment-start"]), s("z"), span([], classes=["comment-end"]))]})])
    cases = {
        "corpus": corpus_docx(tmp_path),
        "empty": tmp_path / "empty.docx",
        "nested": tmp_path / "nested.docx",
        "commentnote": tmp_path / "commentnote.docx",
        "deep": tmp_path / "deep.docx",
    }
    cases["empty"].write_bytes(zurezor.convert("json", "docx", doc([])))
    cases["nested"].write_bytes(zurezor.convert("json", "docx", nested_note))
    cases["commentnote"].write_bytes(zurezor.convert("json", "docx", comment_in_note))
    cases["deep"].write_bytes(zurezor.convert("json", "docx", nested("BlockQuote", 300, "deep text")))
    texts = libreoffice_texts(tmp_path, list(cases.values()))
    assert all(t is not None for t in texts.values()), texts
    for want in CORPUS_TEXTS:
        assert want in texts["corpus"], (want, texts["corpus"])
    assert texts["nested"].startswith("x")
    assert texts["commentnote"].startswith("y")
    assert "deep text" in texts["deep"]


def test_formulas_are_office_math():
    data = zurezor.convert("markdown", "docx", "a $x^2$ b\n\n$$E = mc^2$$\n")
    body = zipfile.ZipFile(io.BytesIO(data)).read("word/document.xml").decode()
    assert "<m:oMath><m:sSup><m:e><m:r><m:t>x</m:t></m:r></m:e><m:sup><m:r><m:t>2</m:t></m:r></m:sup></m:sSup></m:oMath>" in body
    assert "<m:oMathPara>" in body and "$" not in body


# Runs and line breaks written as markup, in the body of word/document.xml.
RUN_MARKUP_CASES = [
    ('break in emphasis',
     '*a  \nb* c\\\nd\n',
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:r><w:rPr><w:i /><w:iCs /></w:rPr><w:t xml:space="preserve">a</w:t></w:r><w:r><w:rPr><w:i /><w:iCs /></w:rPr><w:br /></w:r><w:r><w:rPr><w:i /><w:iCs /></w:rPr><w:t xml:space="preserve">b</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t xml:space="preserve">c</w:t></w:r><w:r><w:br /></w:r><w:r><w:t xml:space="preserve">d</w:t></w:r></w:p>'),
    ('code block lines',
     '```\nx < y\n\n  z\n```\n',
     '<w:p><w:pPr><w:pStyle w:val="SourceCode" /></w:pPr><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve">x &lt; y</w:t></w:r><w:r><w:br /></w:r><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve"></w:t></w:r><w:r><w:br /></w:r><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve">  z</w:t></w:r></w:p>'),
    ('highlighted code lines',
     '```rust\nfn f() {}\nfn g() {}\n```\n',
     '<w:p><w:pPr><w:pStyle w:val="SourceCode" /></w:pPr><w:r><w:rPr><w:rStyle w:val="KeywordTok" /></w:rPr><w:t xml:space="preserve">fn</w:t></w:r><w:r><w:rPr><w:rStyle w:val="NormalTok" /></w:rPr><w:t xml:space="preserve"> f() </w:t></w:r><w:r><w:rPr><w:rStyle w:val="OperatorTok" /></w:rPr><w:t xml:space="preserve">{}</w:t></w:r><w:r><w:br /></w:r><w:r><w:rPr><w:rStyle w:val="KeywordTok" /></w:rPr><w:t xml:space="preserve">fn</w:t></w:r><w:r><w:rPr><w:rStyle w:val="NormalTok" /></w:rPr><w:t xml:space="preserve"> g() </w:t></w:r><w:r><w:rPr><w:rStyle w:val="OperatorTok" /></w:rPr><w:t xml:space="preserve">{}</w:t></w:r></w:p>'),
    ('line block',
     '| one\n|   two\n| *three*\n',
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:r><w:t xml:space="preserve">one</w:t></w:r><w:r><w:br /></w:r><w:r><w:t xml:space="preserve">\xa0\xa0two</w:t></w:r><w:r><w:br /></w:r><w:r><w:rPr><w:i /><w:iCs /></w:rPr><w:t xml:space="preserve">three</w:t></w:r></w:p>'),
    ('many runs', '*w0* **v0** x0 *w1* **v1** x1 *w2* **v2** x2 *w3* **v3** x3 *w4* **v4** x4 *w5* **v5** x5 *w6* **v6** x6 *w7* **v7** x7 *w8* **v8** x8 *w9* **v9** x9 *w10* **v10** x10 *w11* **v11** x11 *w12* **v12** x12 *w13* **v13** x13 *w14* **v14** x14 *w15* **v15** x15 *w16* **v16** x16 *w17* **v17** x17 *w18* **v18** x18 *w19* **v19** x19 *w20* **v20** x20 *w21* **v21** x21 *w22* **v22** x22 *w23* **v23** x23 *w24* **v24** x24 *w25* **v25** x25 *w26* **v26** x26 *w27* **v27** x27 *w28* **v28** x28 *w29* **v29** x29 *w30* **v30** x30 *w31* **v31** x31 *w32* **v32** x32 *w33* **v33** x33 *w34* **v34** x34 *w35* **v35** x35 *w36* **v36** x36 *w37* **v37** x37 *w38* **v38** x38 *w39* **v39** x39\n', None),
    ('link then text',
     '[a](http://e.org) b  \nc\n',
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:hyperlink r:id="rId9"><w:r><w:rPr><w:rStyle w:val="Hyperlink" /></w:rPr><w:t xml:space="preserve">a</w:t></w:r></w:hyperlink><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t xml:space="preserve">b</w:t></w:r><w:r><w:br /></w:r><w:r><w:t xml:space="preserve">c</w:t></w:r></w:p>'),
]


def many_runs_body():
    """The body of the "many runs" case: 40 times an italic, a bold and a plain word."""
    def run(props, text):
        return "<w:r>%s<w:t xml:space=\"preserve\">%s</w:t></w:r>" % (props, text)
    italic, bold = "<w:rPr><w:i /><w:iCs /></w:rPr>", "<w:rPr><w:b /><w:bCs /></w:rPr>"
    runs = []
    for i in range(40):
        runs += [run(italic, "w%d" % i), run("", " "), run(bold, "v%d" % i), run("", " "), run("", "x%d" % i)]
        if i < 39:
            runs.append(run("", " "))
    return '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr>' + "".join(runs) + "</w:p>"


@pytest.mark.parametrize("name,md,expected", RUN_MARKUP_CASES, ids=[c[0] for c in RUN_MARKUP_CASES])
def test_run_markup(name, md, expected):
    opts = {"highlight_style": "pygments"} if name.startswith("highlighted") else {}
    text = convert(md, fmt="markdown", **opts).read("word/document.xml").decode()
    got = text[text.index("<w:body>") + len("<w:body>"):text.index("<w:sectPr>")]
    assert got == (expected if expected is not None else many_runs_body())


# Paragraphs of every kind of block, with the elements that stand between their runs (links,
# notes, bookmarks, raw markup), in the body of word/document.xml.
PARAGRAPH_MARKUP_CASES = [
    ('list item with link and note',
     '- see [a](http://e.org) and[^1] b\n\n  second *para*\n\n[^1]: The note.\n',
     '<w:p><w:pPr><w:numPr><w:ilvl w:val="0" /><w:numId w:val="1001" /></w:numPr></w:pPr><w:r><w:t xml:space="preserve">see</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:hyperlink r:id="rId9"><w:r><w:rPr><w:rStyle w:val="Hyperlink" /></w:rPr><w:t xml:space="preserve">a</w:t></w:r></w:hyperlink><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t xml:space="preserve">and</w:t></w:r><w:r><w:rPr><w:rStyle w:val="FootnoteReference" /></w:rPr><w:footnoteReference w:id="10" /></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t xml:space="preserve">b</w:t></w:r></w:p><w:p><w:pPr><w:numPr><w:ilvl w:val="0" /><w:numId w:val="1000" /></w:numPr></w:pPr><w:r><w:t xml:space="preserve">second</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:rPr><w:i /><w:iCs /></w:rPr><w:t xml:space="preserve">para</w:t></w:r></w:p>'),
    ('quote with bookmark span',
     '> one [two]{#mark} three\n>\n> ```\n> code\n> ```\n',
     '<w:p><w:pPr><w:pStyle w:val="BlockText" /></w:pPr><w:r><w:t xml:space="preserve">one</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:bookmarkStart w:id="1" w:name="mark" /><w:r><w:t xml:space="preserve">two</w:t></w:r><w:bookmarkEnd w:id="1" /><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t xml:space="preserve">three</w:t></w:r></w:p><w:p><w:pPr><w:pStyle w:val="SourceCode" /></w:pPr><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve">code</w:t></w:r></w:p>'),
    ('code in list items',
     '1. item\n\n   ```\n   x & y\n   ```\n2. ```\n   only code\n   ```\n',
     '<w:p><w:pPr><w:numPr><w:ilvl w:val="0" /><w:numId w:val="1001" /></w:numPr></w:pPr><w:r><w:t xml:space="preserve">item</w:t></w:r></w:p><w:p><w:pPr><w:pStyle w:val="SourceCode" /><w:numPr><w:ilvl w:val="0" /><w:numId w:val="1000" /></w:numPr></w:pPr><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve">x &amp; y</w:t></w:r></w:p><w:p><w:pPr><w:pStyle w:val="SourceCode" /><w:numPr><w:ilvl w:val="0" /><w:numId w:val="1001" /></w:numPr></w:pPr><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve">only code</w:t></w:r></w:p>'),
    ('code block with id',
     '```{#c1 .text}\nline one\nline two\n```\n\nafter\n',
     '<w:bookmarkStart w:id="1" w:name="c1" /><w:p><w:pPr><w:pStyle w:val="SourceCode" /></w:pPr><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve">line one</w:t></w:r><w:r><w:br /></w:r><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve">line two</w:t></w:r></w:p><w:bookmarkEnd w:id="1" /><w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:r><w:t xml:space="preserve">after</w:t></w:r></w:p>'),
    ('definition list',
     '[Term](#t) one\n:   def *one*\n\n    def two\n',
     '<w:p><w:pPr><w:pStyle w:val="DefinitionTerm" /></w:pPr><w:hyperlink w:anchor="t"><w:r><w:rPr><w:rStyle w:val="Hyperlink" /></w:rPr><w:t xml:space="preserve">Term</w:t></w:r></w:hyperlink><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t xml:space="preserve">one</w:t></w:r></w:p><w:p><w:pPr><w:pStyle w:val="Definition" /></w:pPr><w:r><w:t xml:space="preserve">def</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:rPr><w:i /><w:iCs /></w:rPr><w:t xml:space="preserve">one</w:t></w:r></w:p><w:p><w:pPr><w:pStyle w:val="Definition" /></w:pPr><w:r><w:t xml:space="preserve">def two</w:t></w:r></w:p>'),
    ('table cells',
     '| a | b |\n|---|---|\n| `c` | [l](http://e.org) |\n|   | x |\n',
     '<w:tbl><w:tblPr><w:tblStyle w:val="Table" /><w:tblW w:type="auto" w:w="0" /><w:tblLook w:firstRow="1" w:lastRow="0" w:firstColumn="0" w:lastColumn="0" w:noHBand="0" w:noVBand="0" w:val="0020" /></w:tblPr><w:tblGrid><w:gridCol w:w="3960" /><w:gridCol w:w="3960" /></w:tblGrid><w:tr><w:trPr><w:tblHeader w:val="on" /></w:trPr><w:tc><w:tcPr /><w:p><w:pPr><w:pStyle w:val="Compact" /></w:pPr><w:r><w:t xml:space="preserve">a</w:t></w:r></w:p></w:tc><w:tc><w:tcPr /><w:p><w:pPr><w:pStyle w:val="Compact" /></w:pPr><w:r><w:t xml:space="preserve">b</w:t></w:r></w:p></w:tc></w:tr><w:tr><w:tc><w:tcPr /><w:p><w:pPr><w:pStyle w:val="Compact" /></w:pPr><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve">c</w:t></w:r></w:p></w:tc><w:tc><w:tcPr /><w:p><w:pPr><w:pStyle w:val="Compact" /></w:pPr><w:hyperlink r:id="rId9"><w:r><w:rPr><w:rStyle w:val="Hyperlink" /></w:rPr><w:t xml:space="preserve">l</w:t></w:r></w:hyperlink></w:p></w:tc></w:tr><w:tr><w:tc><w:tcPr /><w:p><w:pPr><w:pStyle w:val="Compact" /></w:pPr></w:p></w:tc><w:tc><w:tcPr /><w:p><w:pPr><w:pStyle w:val="Compact" /></w:pPr><w:r><w:t xml:space="preserve">x</w:t></w:r></w:p></w:tc></w:tr></w:tbl>'),
    ('styled div',
     '::: {custom-style="My & <Style>"}\n# Head\n\ntext [run]{custom-style="a\\"b c"}\n:::\n',
     '<w:bookmarkStart w:id="1" w:name="head" /><w:p><w:pPr><w:pStyle w:val="Heading1" /></w:pPr><w:r><w:t xml:space="preserve">Head</w:t></w:r></w:p><w:p><w:pPr><w:pStyle w:val="My&amp;&lt;Style&gt;" /></w:pPr><w:r><w:t xml:space="preserve">text</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:rPr><w:rStyle w:val="a&quot;bc" /></w:rPr><w:t xml:space="preserve">run</w:t></w:r></w:p><w:bookmarkEnd w:id="1" />'),
    ('raw openxml between',
     'para one\n\n```{=openxml}\n<w:p><w:r><w:t>raw</w:t></w:r></w:p>\n```\n\npara `<w:r/>`{=openxml} two\n',
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:r><w:t xml:space="preserve">para one</w:t></w:r></w:p><w:p><w:r><w:t>raw</w:t></w:r></w:p><w:p><w:pPr><w:pStyle w:val="BodyText" /></w:pPr><w:r><w:t xml:space="preserve">para</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r/><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t xml:space="preserve">two</w:t></w:r></w:p>'),
    ('nested lists and headers',
     '- a\n\n  # H\n\n    - b\n- c\n\n> # Quoted head\n',
     '<w:p><w:pPr><w:numPr><w:ilvl w:val="0" /><w:numId w:val="1001" /></w:numPr></w:pPr><w:r><w:t xml:space="preserve">a</w:t></w:r></w:p><w:p><w:pPr><w:pStyle w:val="Heading1" /><w:numPr><w:ilvl w:val="0" /><w:numId w:val="1000" /></w:numPr></w:pPr><w:r><w:t xml:space="preserve">H</w:t></w:r></w:p><w:p><w:pPr><w:pStyle w:val="Compact" /><w:numPr><w:ilvl w:val="1" /><w:numId w:val="1002" /></w:numPr></w:pPr><w:r><w:t xml:space="preserve">b</w:t></w:r></w:p><w:p><w:pPr><w:numPr><w:ilvl w:val="0" /><w:numId w:val="1001" /></w:numPr></w:pPr><w:r><w:t xml:space="preserve">c</w:t></w:r></w:p><w:p><w:pPr><w:pStyle w:val="Heading1" /></w:pPr><w:r><w:t xml:space="preserve">Quoted head</w:t></w:r></w:p>'),
    ('empty paragraphs',
     '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[{"t":"Para","c":[]},{"t":"BlockQuote","c":[{"t":"Para","c":[]}]},{"t":"BulletList","c":[[{"t":"Plain","c":[]}]]}]}',
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr></w:p><w:p><w:pPr><w:pStyle w:val="BlockText" /></w:pPr></w:p><w:p><w:pPr><w:pStyle w:val="Compact" /><w:numPr><w:ilvl w:val="0" /><w:numId w:val="1001" /></w:numPr></w:pPr></w:p>'),
]


@pytest.mark.parametrize("name,source,expected", PARAGRAPH_MARKUP_CASES, ids=[c[0] for c in PARAGRAPH_MARKUP_CASES])
def test_paragraph_markup(name, source, expected):
    if source.startswith("{"):
        z = convert(source, to="docx+empty_paragraphs")
    else:
        z = convert(source, fmt="markdown")
    text = z.read("word/document.xml").decode()
    got = text[text.index("<w:body>") + len("<w:body>"):text.index("<w:sectPr>")]
    assert got == expected


# The package of a large document converted on several threads at once, and of documents whose
# parts are each stored or deflated: every time the same bytes, the entries in their order, with
# images between the numbering and the styles.
PACKAGE_ON_THREADS_CASES = [
    ("large body", "".join("Paragraph %d with [a link](http://e.org/%d) and a note.[^n%d]\n\n" % (i, i % 50, i)
                           for i in range(1500))
     + "".join("[^n%d]: Note %d.\n" % (i, i) for i in range(1500))),
    ("tiny body", "x\n"),
    ("image", "![alt](data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
              "YPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==) text\n"),
]


@pytest.mark.parametrize("name,md", PACKAGE_ON_THREADS_CASES, ids=[c[0] for c in PACKAGE_ON_THREADS_CASES])
def test_package_on_threads(name, md):
    import concurrent.futures
    first = zurezor.convert("markdown", "docx", md)
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        outs = list(pool.map(lambda _: zurezor.convert("markdown", "docx", md), range(8)))
    assert all(o == first for o in outs)
    z = zipfile.ZipFile(io.BytesIO(first))
    assert z.testzip() is None
    names = [n for n in z.namelist() if not n.startswith("word/media/")]
    assert names == FIXED_ENTRIES
    media = [i for i, n in enumerate(z.namelist()) if n.startswith("word/media/")]
    if media:
        assert z.namelist()[media[0] - 1] == "word/numbering.xml"
        assert z.namelist()[media[-1] + 1] == "word/styles.xml"
    ET.fromstring(z.read("word/document.xml"))


# The relationship parts of the body and of the notes: fixed parts, images and links, with the
# characters an attribute value escapes.
RELATIONSHIP_PARTS_CASES = [
    ('no links',
     [],
     '<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml" /><Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml" /><Relationship Id="rId6" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml" /><Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/webSettings" Target="webSettings.xml" /><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/fontTable" Target="fontTable.xml" /><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme" Target="theme/theme1.xml" /><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes" Target="footnotes.xml" /><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="comments.xml" /></Relationships>',
     '<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships" />'),
    ('links in body',
     [{'t': 'Para', 'c': [{'t': 'Link', 'c': [['', [], []], [{'t': 'Str', 'c': 'x'}], ['http://e.org/a?b=1&c=2', '']]}, {'t': 'Link', 'c': [['', [], []], [{'t': 'Str', 'c': 'x'}], ['http://e.org/<x>', '']]}, {'t': 'Link', 'c': [['', [], []], [{'t': 'Str', 'c': 'x'}], ['http://e.org/"q"', '']]}, {'t': 'Link', 'c': [['', [], []], [{'t': 'Str', 'c': 'x'}], ['http://e.org/\ttab', '']]}, {'t': 'Link', 'c': [['', [], []], [{'t': 'Str', 'c': 'x'}], ['mailto:a@b.c', '']]}, {'t': 'Link', 'c': [['', [], []], [{'t': 'Str', 'c': 'x'}], ['http://e.org/café', '']]}, {'t': 'Link', 'c': [['', [], []], [{'t': 'Str', 'c': 'x'}], ['#local', '']]}]}],
     '<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml" /><Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml" /><Relationship Id="rId6" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml" /><Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/webSettings" Target="webSettings.xml" /><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/fontTable" Target="fontTable.xml" /><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme" Target="theme/theme1.xml" /><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes" Target="footnotes.xml" /><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="comments.xml" /><Relationship Id="rId12" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org/&#9;tab" TargetMode="External" /><Relationship Id="rId11" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org/&quot;q&quot;" TargetMode="External" /><Relationship Id="rId10" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org/&lt;x&gt;" TargetMode="External" /><Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org/a?b=1&amp;c=2" TargetMode="External" /><Relationship Id="rId14" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org/café" TargetMode="External" /><Relationship Id="rId13" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="mailto:a@b.c" TargetMode="External" /></Relationships>',
     '<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId12" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org/&#9;tab" TargetMode="External" /><Relationship Id="rId11" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org/&quot;q&quot;" TargetMode="External" /><Relationship Id="rId10" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org/&lt;x&gt;" TargetMode="External" /><Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org/a?b=1&amp;c=2" TargetMode="External" /><Relationship Id="rId14" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org/café" TargetMode="External" /><Relationship Id="rId13" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="mailto:a@b.c" TargetMode="External" /></Relationships>'),
    ('links in a note',
     [{'t': 'Para', 'c': [{'t': 'Str', 'c': 'a'}, {'t': 'Note', 'c': [{'t': 'Para', 'c': [{'t': 'Link', 'c': [['', [], []], [{'t': 'Str', 'c': 'x'}], ['http://e.org/a?b=1&c=2', '']]}, {'t': 'Link', 'c': [['', [], []], [{'t': 'Str', 'c': 'x'}], ['http://e.org/"q"', '']]}]}]}]}],
     '<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml" /><Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml" /><Relationship Id="rId6" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml" /><Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/webSettings" Target="webSettings.xml" /><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/fontTable" Target="fontTable.xml" /><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme" Target="theme/theme1.xml" /><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes" Target="footnotes.xml" /><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="comments.xml" /><Relationship Id="rId11" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org/&quot;q&quot;" TargetMode="External" /><Relationship Id="rId10" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org/a?b=1&amp;c=2" TargetMode="External" /></Relationships>',
     '<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId11" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org/&quot;q&quot;" TargetMode="External" /><Relationship Id="rId10" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org/a?b=1&amp;c=2" TargetMode="External" /></Relationships>'),
    ('image and link',
     [{'t': 'Para', 'c': [{'t': 'Image', 'c': [['', [], []], [{'t': 'Str', 'c': 'alt'}], ['data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==', '']]}, {'t': 'Link', 'c': [['', [], []], [{'t': 'Str', 'c': 'x'}], ['http://e.org/<x>', '']]}]}],
     '<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml" /><Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml" /><Relationship Id="rId6" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml" /><Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/webSettings" Target="webSettings.xml" /><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/fontTable" Target="fontTable.xml" /><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme" Target="theme/theme1.xml" /><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes" Target="footnotes.xml" /><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="comments.xml" /><Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/rId9.png" /><Relationship Id="rId12" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org/&lt;x&gt;" TargetMode="External" /></Relationships>',
     '<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId12" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org/&lt;x&gt;" TargetMode="External" /></Relationships>'),
]


@pytest.mark.parametrize("name,blocks,document_rels,footnotes_rels", RELATIONSHIP_PARTS_CASES,
                         ids=[c[0] for c in RELATIONSHIP_PARTS_CASES])
def test_relationship_parts(name, blocks, document_rels, footnotes_rels):
    z = convert(doc(blocks))
    assert z.read("word/_rels/document.xml.rels").decode() == document_rels
    assert z.read("word/_rels/footnotes.xml.rels").decode() == footnotes_rels


# Links written around their runs (with or without notes, images, raw markup or nothing inside),
# words, spaces and East Asian text in one run or several, and the lines of code blocks: the
# exact body of word/document.xml and the document's relationships.
RUN_PNG = ("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
           "YPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==")


def run_doc(*blocks):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": list(blocks)})


def run_link(inlines, url):
    return {"t": "Link", "c": [["", [], []], inlines, [url, ""]]}


def run_para(*inlines):
    return {"t": "Para", "c": list(inlines)}


def run_str(text):
    return {"t": "Str", "c": text}


RUN_SPACE = {"t": "Space"}
RUN_MARKUP_CASES = [
    ('empty link',
     "[](http://e.org) x\n",
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:hyperlink r:id="rId9" /><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t xml:space="preserve">x</w:t></w:r></w:p>',
     ['<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org" TargetMode="External" />']),
    ('link around a note',
     "[a^[n] b](http://e.org) [c](http://f.org) [d](http://e.org)\n",
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:hyperlink r:id="rId10"><w:r><w:rPr><w:rStyle w:val="Hyperlink" /></w:rPr><w:t xml:space="preserve">a</w:t></w:r><w:r><w:rPr><w:rStyle w:val="FootnoteReference" /></w:rPr><w:footnoteReference w:id="9" /></w:r><w:r><w:rPr><w:rStyle w:val="Hyperlink" /></w:rPr><w:t xml:space="preserve"> </w:t></w:r><w:r><w:rPr><w:rStyle w:val="Hyperlink" /></w:rPr><w:t xml:space="preserve">b</w:t></w:r></w:hyperlink><w:r><w:t xml:space="preserve"> </w:t></w:r><w:hyperlink r:id="rId11"><w:r><w:rPr><w:rStyle w:val="Hyperlink" /></w:rPr><w:t xml:space="preserve">c</w:t></w:r></w:hyperlink><w:r><w:t xml:space="preserve"> </w:t></w:r><w:hyperlink r:id="rId10"><w:r><w:rPr><w:rStyle w:val="Hyperlink" /></w:rPr><w:t xml:space="preserve">d</w:t></w:r></w:hyperlink></w:p>',
     ['<Relationship Id="rId10" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org" TargetMode="External" />', '<Relationship Id="rId11" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://f.org" TargetMode="External" />']),
    ('link around an image',
     "[![i](%s) t](http://e.org) [u](http://f.org)\n" % RUN_PNG,
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:hyperlink r:id="rId12"><w:r><w:rPr><w:rStyle w:val="Hyperlink" /></w:rPr><w:drawing><wp:inline><wp:extent cx="12700" cy="12700" /><wp:effectExtent l="0" t="0" r="0" b="0" /><wp:docPr id="10" name="Picture" descr="i" title="" /><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:nvPicPr><pic:cNvPr id="11" name="Picture" descr="" /><pic:cNvPicPr><a:picLocks noChangeArrowheads="1" noChangeAspect="1" /></pic:cNvPicPr></pic:nvPicPr><pic:blipFill><a:blip r:embed="rId9" /><a:stretch><a:fillRect /></a:stretch></pic:blipFill><pic:spPr bwMode="auto"><a:xfrm><a:off x="0" y="0" /><a:ext cx="12700" cy="12700" /></a:xfrm><a:prstGeom prst="rect"><a:avLst /></a:prstGeom><a:noFill /><a:ln w="9525"><a:noFill /><a:headEnd /><a:tailEnd /></a:ln></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r><w:r><w:rPr><w:rStyle w:val="Hyperlink" /></w:rPr><w:t xml:space="preserve"> </w:t></w:r><w:r><w:rPr><w:rStyle w:val="Hyperlink" /></w:rPr><w:t xml:space="preserve">t</w:t></w:r></w:hyperlink><w:r><w:t xml:space="preserve"> </w:t></w:r><w:hyperlink r:id="rId13"><w:r><w:rPr><w:rStyle w:val="Hyperlink" /></w:rPr><w:t xml:space="preserve">u</w:t></w:r></w:hyperlink></w:p>',
     ['<Relationship Id="rId12" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org" TargetMode="External" />', '<Relationship Id="rId13" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://f.org" TargetMode="External" />']),
    ('emphasis in links',
     "[*a **b** c*](http://e.org) and [again `x<y`](http://e.org)\n",
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:hyperlink r:id="rId9"><w:r><w:rPr><w:rStyle w:val="Hyperlink" /><w:i /><w:iCs /></w:rPr><w:t xml:space="preserve">a</w:t></w:r><w:r><w:rPr><w:rStyle w:val="Hyperlink" /><w:i /><w:iCs /></w:rPr><w:t xml:space="preserve"> </w:t></w:r><w:r><w:rPr><w:rStyle w:val="Hyperlink" /><w:b /><w:bCs /><w:i /><w:iCs /></w:rPr><w:t xml:space="preserve">b</w:t></w:r><w:r><w:rPr><w:rStyle w:val="Hyperlink" /><w:i /><w:iCs /></w:rPr><w:t xml:space="preserve"> </w:t></w:r><w:r><w:rPr><w:rStyle w:val="Hyperlink" /><w:i /><w:iCs /></w:rPr><w:t xml:space="preserve">c</w:t></w:r></w:hyperlink><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t xml:space="preserve">and</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:hyperlink r:id="rId9"><w:r><w:rPr><w:rStyle w:val="Hyperlink" /></w:rPr><w:t xml:space="preserve">again</w:t></w:r><w:r><w:rPr><w:rStyle w:val="Hyperlink" /></w:rPr><w:t xml:space="preserve"> </w:t></w:r><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve">x&lt;y</w:t></w:r></w:hyperlink></w:p>',
     ['<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org" TargetMode="External" />']),
    ('anchor links',
     "[x^[n]](#a&b) [y](#9 lives) [](#z)\n",
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:hyperlink w:anchor="a&amp;b"><w:r><w:rPr><w:rStyle w:val="Hyperlink" /></w:rPr><w:t xml:space="preserve">x</w:t></w:r><w:r><w:rPr><w:rStyle w:val="FootnoteReference" /></w:rPr><w:footnoteReference w:id="9" /></w:r></w:hyperlink><w:r><w:t xml:space="preserve"> </w:t></w:r><w:hyperlink w:anchor="X19a85f28f811eac5c1aa53e6685669a7d409ae8"><w:r><w:rPr><w:rStyle w:val="Hyperlink" /></w:rPr><w:t xml:space="preserve">y</w:t></w:r></w:hyperlink><w:r><w:t xml:space="preserve"> </w:t></w:r><w:hyperlink w:anchor="z" /></w:p>',
     []),
    ('link of raw markup',
     "[`<w:r/>`{=openxml}](http://e.org)\n",
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:hyperlink r:id="rId9"><w:r/></w:hyperlink></w:p>',
     ['<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org" TargetMode="External" />']),
    ('link of empty raw',
     run_doc(run_para(run_link([{"t": "RawInline", "c": ["openxml", ""]}], "http://e.org"))),
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:hyperlink r:id="rId9"></w:hyperlink></w:p>',
     ['<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org" TargetMode="External" />']),
    ('link of empty word',
     run_doc(run_para(run_link([run_str("")], "http://e.org"), RUN_SPACE, run_str("x"))),
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:hyperlink r:id="rId9" /><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t xml:space="preserve">x</w:t></w:r></w:p>',
     ['<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org" TargetMode="External" />']),
    ('deleted link',
     "[[x y](http://e.org) z]{.deletion author=me}\n",
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:del w:id="1" w:author="me"><w:hyperlink r:id="rId9"><w:r><w:rPr><w:rStyle w:val="Hyperlink" /></w:rPr><w:delText xml:space="preserve">x y</w:delText></w:r></w:hyperlink><w:r><w:delText xml:space="preserve"> </w:delText></w:r><w:r><w:delText xml:space="preserve">z</w:delText></w:r></w:del></w:p>',
     ['<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://e.org" TargetMode="External" />']),
    ('words and spaces',
     "plain words & <escaped> caf\u00e9 text\nsoft break  \nhard *end* of it\n",
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:r><w:t xml:space="preserve">plain words &amp;</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t xml:space="preserve">café text</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t xml:space="preserve">soft break</w:t></w:r><w:r><w:br /></w:r><w:r><w:t xml:space="preserve">hard</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:rPr><w:i /><w:iCs /></w:rPr><w:t xml:space="preserve">end</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t xml:space="preserve">of it</w:t></w:r></w:p>',
     []),
    ('east asian words',
     "abc \u65e5\u672c def \u4e2d\u6587 \u4e2d ghi\n",
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:r><w:t xml:space="preserve">abc </w:t></w:r><w:r><w:rPr><w:rFonts w:hint="eastAsia" /></w:rPr><w:t xml:space="preserve">日本</w:t></w:r><w:r><w:t xml:space="preserve"> def </w:t></w:r><w:r><w:rPr><w:rFonts w:hint="eastAsia" /></w:rPr><w:t xml:space="preserve">中文</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:rPr><w:rFonts w:hint="eastAsia" /></w:rPr><w:t xml:space="preserve">中</w:t></w:r><w:r><w:t xml:space="preserve"> ghi</w:t></w:r></w:p>',
     []),
    ('joined and odd words',
     run_doc(run_para(run_str("a"), RUN_SPACE, run_str("b"), run_str("c"), RUN_SPACE, run_str(""), RUN_SPACE,
                           run_str("d\te"), RUN_SPACE, run_str("f\u0001g"), RUN_SPACE, run_str("h\ufffei"), RUN_SPACE,
                           run_str("\u65e5"), run_str("x"), RUN_SPACE, run_str("y"))),
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:r><w:t xml:space="preserve">a bc  d\te fg hi </w:t></w:r><w:r><w:rPr><w:rFonts w:hint="eastAsia" /></w:rPr><w:t xml:space="preserve">日x</w:t></w:r><w:r><w:t xml:space="preserve"> y</w:t></w:r></w:p>',
     []),
    ('code lines',
     run_doc({"t": "CodeBlock", "c": [["", [], []], "a\n\nb & c\n\u0002d\r\n"]}),
     '<w:p><w:pPr><w:pStyle w:val="SourceCode" /></w:pPr><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve">a</w:t></w:r><w:r><w:br /></w:r><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve"></w:t></w:r><w:r><w:br /></w:r><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve">b &amp; c</w:t></w:r><w:r><w:br /></w:r><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve">d\r</w:t></w:r><w:r><w:br /></w:r><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve"></w:t></w:r></w:p>',
     []),
    ('code in table and quote',
     "> ```\n> q <\n> ```\n\n| h |\n|---|\n| `c` |\n",
     '<w:p><w:pPr><w:pStyle w:val="SourceCode" /></w:pPr><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve">q &lt;</w:t></w:r></w:p><w:tbl><w:tblPr><w:tblStyle w:val="Table" /><w:tblW w:type="auto" w:w="0" /><w:tblLook w:firstRow="1" w:lastRow="0" w:firstColumn="0" w:lastColumn="0" w:noHBand="0" w:noVBand="0" w:val="0020" /></w:tblPr><w:tblGrid><w:gridCol w:w="7920" /></w:tblGrid><w:tr><w:trPr><w:tblHeader w:val="on" /></w:trPr><w:tc><w:tcPr /><w:p><w:pPr><w:pStyle w:val="Compact" /></w:pPr><w:r><w:t xml:space="preserve">h</w:t></w:r></w:p></w:tc></w:tr><w:tr><w:tc><w:tcPr /><w:p><w:pPr><w:pStyle w:val="Compact" /></w:pPr><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve">c</w:t></w:r></w:p></w:tc></w:tr></w:tbl>',
     []),
]


@pytest.mark.parametrize("name,source,expected,links", RUN_MARKUP_CASES, ids=[c[0] for c in RUN_MARKUP_CASES])
def test_run_markup(name, source, expected, links):
    if source.startswith("{"):
        z = convert(source, to="docx+empty_paragraphs")
    else:
        z = convert(source, fmt="markdown")
    text = z.read("word/document.xml").decode()
    assert text[text.index("<w:body>") + len("<w:body>"):text.index("<w:sectPr>")] == expected
    rels = z.read("word/_rels/document.xml.rels").decode()
    assert re.findall(r'<Relationship Id="rId\d+" Type="[^"]*hyperlink"[^>]*/>', rels) == links


# Headings' bookmarks: opened before each heading with an id, closed before the next heading of
# the same level or above and at the end of the body.
HEADING_BOOKMARK_CASES = [
    ('nested levels',
     '# A\n\ntext\n\n## B\n\n### C\n\n## D\n\n# E\n',
     '<w:bookmarkStart w:id="1" w:name="a" /><w:p><w:pPr><w:pStyle w:val="Heading1" /></w:pPr><w:r><w:t xml:space="preserve">A</w:t></w:r></w:p><w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:r><w:t xml:space="preserve">text</w:t></w:r></w:p><w:bookmarkStart w:id="2" w:name="b" /><w:p><w:pPr><w:pStyle w:val="Heading2" /></w:pPr><w:r><w:t xml:space="preserve">B</w:t></w:r></w:p><w:bookmarkStart w:id="3" w:name="c" /><w:p><w:pPr><w:pStyle w:val="Heading3" /></w:pPr><w:r><w:t xml:space="preserve">C</w:t></w:r></w:p><w:bookmarkEnd w:id="3" /><w:bookmarkEnd w:id="2" /><w:bookmarkStart w:id="4" w:name="d" /><w:p><w:pPr><w:pStyle w:val="Heading2" /></w:pPr><w:r><w:t xml:space="preserve">D</w:t></w:r></w:p><w:bookmarkEnd w:id="4" /><w:bookmarkEnd w:id="1" /><w:bookmarkStart w:id="5" w:name="e" /><w:p><w:pPr><w:pStyle w:val="Heading1" /></w:pPr><w:r><w:t xml:space="preserve">E</w:t></w:r></w:p><w:bookmarkEnd w:id="5" />'),
    ('ids to escape',
     '# One {#a&b}\n\n# Two {#9lives}\n\n## Three {#x"y}\n',
     '<w:bookmarkStart w:id="1" w:name="a&amp;b" /><w:p><w:pPr><w:pStyle w:val="Heading1" /></w:pPr><w:r><w:t xml:space="preserve">One</w:t></w:r></w:p><w:bookmarkEnd w:id="1" /><w:bookmarkStart w:id="2" w:name="Xf97611ca032394c21450c997740257b1939e2df" /><w:p><w:pPr><w:pStyle w:val="Heading1" /></w:pPr><w:r><w:t xml:space="preserve">Two</w:t></w:r></w:p><w:bookmarkStart w:id="3" w:name="x&quot;y" /><w:p><w:pPr><w:pStyle w:val="Heading2" /></w:pPr><w:r><w:t xml:space="preserve">Three</w:t></w:r></w:p><w:bookmarkEnd w:id="3" /><w:bookmarkEnd w:id="2" />'),
    ('headings without ids',
     '# One {#}\n\nplain\n\n# Two {#t}\n',
     '<w:bookmarkStart w:id="1" w:name="one" /><w:p><w:pPr><w:pStyle w:val="Heading1" /></w:pPr><w:r><w:t xml:space="preserve">One {#}</w:t></w:r></w:p><w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:r><w:t xml:space="preserve">plain</w:t></w:r></w:p><w:bookmarkEnd w:id="1" /><w:bookmarkStart w:id="2" w:name="t" /><w:p><w:pPr><w:pStyle w:val="Heading1" /></w:pPr><w:r><w:t xml:space="preserve">Two</w:t></w:r></w:p><w:bookmarkEnd w:id="2" />'),
    ('heading in a div and after a table',
     '::: {#d}\n# In div\n:::\n\n| a |\n|---|\n| b |\n\n# After\n',
     '<w:bookmarkStart w:id="1" w:name="d" /><w:bookmarkStart w:id="2" w:name="in-div" /><w:p><w:pPr><w:pStyle w:val="Heading1" /></w:pPr><w:r><w:t xml:space="preserve">In div</w:t></w:r></w:p><w:bookmarkEnd w:id="1" /><w:tbl><w:tblPr><w:tblStyle w:val="Table" /><w:tblW w:type="auto" w:w="0" /><w:tblLook w:firstRow="1" w:lastRow="0" w:firstColumn="0" w:lastColumn="0" w:noHBand="0" w:noVBand="0" w:val="0020" /></w:tblPr><w:tblGrid><w:gridCol w:w="7920" /></w:tblGrid><w:tr><w:trPr><w:tblHeader w:val="on" /></w:trPr><w:tc><w:tcPr /><w:p><w:pPr><w:pStyle w:val="Compact" /></w:pPr><w:r><w:t xml:space="preserve">a</w:t></w:r></w:p></w:tc></w:tr><w:tr><w:tc><w:tcPr /><w:p><w:pPr><w:pStyle w:val="Compact" /></w:pPr><w:r><w:t xml:space="preserve">b</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:bookmarkEnd w:id="2" /><w:bookmarkStart w:id="3" w:name="after" /><w:p><w:pPr><w:pStyle w:val="Heading1" /></w:pPr><w:r><w:t xml:space="preserve">After</w:t></w:r></w:p><w:bookmarkEnd w:id="3" />'),
    ('deeper first',
     '### Deep\n\n# Top\n\n###### Six\n',
     '<w:bookmarkStart w:id="1" w:name="deep" /><w:p><w:pPr><w:pStyle w:val="Heading3" /></w:pPr><w:r><w:t xml:space="preserve">Deep</w:t></w:r></w:p><w:bookmarkEnd w:id="1" /><w:bookmarkStart w:id="2" w:name="top" /><w:p><w:pPr><w:pStyle w:val="Heading1" /></w:pPr><w:r><w:t xml:space="preserve">Top</w:t></w:r></w:p><w:bookmarkStart w:id="3" w:name="six" /><w:p><w:pPr><w:pStyle w:val="Heading6" /></w:pPr><w:r><w:t xml:space="preserve">Six</w:t></w:r></w:p><w:bookmarkEnd w:id="3" /><w:bookmarkEnd w:id="2" />'),
]


@pytest.mark.parametrize("name,source,expected", HEADING_BOOKMARK_CASES, ids=[c[0] for c in HEADING_BOOKMARK_CASES])
def test_heading_bookmarks(name, source, expected):
    text = convert(source, fmt="markdown").read("word/document.xml").decode()
    assert text[text.index("<w:body>") + len("<w:body>"):text.index("<w:sectPr>")] == expected


# Inline code: plain, escaped, East Asian, inside other styles, deleted, empty.
INLINE_CODE_CASES = [
    ('plain and escaped',
     'a `x = 1` and `a<b && c>d` b\n',
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:r><w:t xml:space="preserve">a</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve">x = 1</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t xml:space="preserve">and</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve">a&lt;b &amp;&amp; c&gt;d</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t xml:space="preserve">b</w:t></w:r></w:p>'),
    ('east asian',
     '`日本 code` and `abc`\n',
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /><w:rFonts w:hint="eastAsia" /></w:rPr><w:t xml:space="preserve">日本 code</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t xml:space="preserve">and</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve">abc</w:t></w:r></w:p>'),
    ('styled',
     '*em `in em`* **`bold`** [`link`](http://e.org)\n',
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:r><w:rPr><w:i /><w:iCs /></w:rPr><w:t xml:space="preserve">em</w:t></w:r><w:r><w:rPr><w:i /><w:iCs /></w:rPr><w:t xml:space="preserve"> </w:t></w:r><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /><w:i /><w:iCs /></w:rPr><w:t xml:space="preserve">in em</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /><w:b /><w:bCs /></w:rPr><w:t xml:space="preserve">bold</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:hyperlink r:id="rId9"><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve">link</w:t></w:r></w:hyperlink></w:p>'),
    ('deleted',
     '[`gone` x]{.deletion}\n',
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:del w:id="1" w:author="unknown"><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:delText xml:space="preserve">gone</w:delText></w:r><w:r><w:delText xml:space="preserve"> </w:delText></w:r><w:r><w:delText xml:space="preserve">x</w:delText></w:r></w:del></w:p>'),
    ('empty and spaced',
     '`` ` `` and `  two  spaces  `\n',
     '<w:p><w:pPr><w:pStyle w:val="FirstParagraph" /></w:pPr><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve">`</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t xml:space="preserve">and</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:rPr><w:rStyle w:val="VerbatimChar" /></w:rPr><w:t xml:space="preserve">two  spaces</w:t></w:r></w:p>'),
]


@pytest.mark.parametrize("name,source,expected", INLINE_CODE_CASES, ids=[c[0] for c in INLINE_CODE_CASES])
def test_inline_code_runs(name, source, expected):
    text = convert(source, fmt="markdown").read("word/document.xml").decode()
    assert text[text.index("<w:body>") + len("<w:body>"):text.index("<w:sectPr>")] == expected
