"""ODT output through convert: the unpacked package, its content, styles, metadata and objects."""
import base64
import io
import json
import os
import re
import shutil
import struct
import subprocess
import zipfile
import zlib

import pytest
from office import soffice, soffice_convert

from zurezor import convert
import growth
from trees import attr, para_of, plain_of


def png(width, height):
    """A valid RGB PNG of the given size, all black."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + b"\0\0\0" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def jpeg(width, height, unit, dx, dy):
    """A JPEG header: SOI, JFIF APP0 with the density, SOF0 with the size, EOI."""
    app0 = b"JFIF\0\x01\x01" + bytes([unit]) + struct.pack(">HH", dx, dy) + b"\0\0"
    sof = b"\x08" + struct.pack(">HH", height, width) + b"\x01\x01\x11\x00"
    return (b"\xff\xd8" + b"\xff\xe0" + struct.pack(">H", len(app0) + 2) + app0
            + b"\xff\xc0" + struct.pack(">H", len(sof) + 2) + sof + b"\xff\xd9")


def webp(width, height):
    """A lossless WebP header of the given size."""
    bits = (width - 1) | ((height - 1) << 14)
    body = b"VP8L" + struct.pack("<I", 5) + b"\x2f" + struct.pack("<I", bits)
    return b"RIFF" + struct.pack("<I", 4 + len(body)) + b"WEBP" + body


def data_uri(mime, data):
    return "data:%s;base64,%s" % (mime, base64.b64encode(data).decode())


class Odt:
    def __init__(self, data):
        self.data = data
        self.zip = zipfile.ZipFile(io.BytesIO(data))
        self.infos = self.zip.infolist()
        self.names = [i.filename for i in self.infos]

    def text(self, name):
        return self.zip.read(name).decode("utf-8")

    @property
    def content(self):
        return self.text("content.xml")

    @property
    def body(self):
        c = self.content
        return c[c.index("<office:text>") + len("<office:text>"):c.index("</office:text>")]

    @property
    def automatic(self):
        c = self.content
        start = c.index("<office:automatic-styles>") + len("<office:automatic-styles>")
        return c[start:c.index("</office:automatic-styles>")]


def json_doc(blocks, meta=None):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": meta or {}, "blocks": blocks})


def odt(blocks, meta=None, to="odt", **kw):
    return Odt(convert("json", to, json_doc(blocks, meta), **kw))


def md(src, to="odt", **kw):
    return Odt(convert("markdown", to, src, **kw))


def s(text):
    return {"t": "Str", "c": text}


def sp():
    return {"t": "Space"}


def image(url, desc=(), kvs=()):
    return {"t": "Image", "c": [attr(kvs=kvs), list(desc), [url, ""]]}


def meta_str(text):
    return {"t": "MetaString", "c": text}


def math(tex, display=False):
    return {"t": "Math", "c": [{"t": "DisplayMath" if display else "InlineMath"}, tex]}


P = '<text:p text:style-name="%s">%s</text:p>'


# ---- package layout ---------------------------------------------------------------------------

FIXED = ["mimetype", "content.xml", "styles.xml", "meta.xml", "manifest.rdf", "META-INF/manifest.xml"]


def test_empty_document_package():
    d = odt([])
    assert d.names == FIXED
    assert d.infos[0].compress_type == zipfile.ZIP_STORED
    assert d.zip.read("mimetype") == b"application/vnd.oasis.opendocument.text"
    assert d.data[30:38] == b"mimetype"
    assert d.automatic == ""
    assert d.body == ""
    styles = d.text("styles.xml")
    assert 'fo:language="en" fo:country="US"' in styles
    assert len(d.zip.read("manifest.rdf")) == 862
    c = d.content
    assert c.index(" office:version") - c.index(" xmlns:office") == 713
    manifest = d.text("META-INF/manifest.xml")
    assert manifest.count("<manifest:file-entry") == 5
    for name in ["content.xml", "styles.xml", "meta.xml", "manifest.rdf"]:
        assert 'manifest:full-path="%s"' % name in manifest


def test_entry_order_with_pictures_and_formulas():
    d = odt([para_of(math("x"), image(data_uri("image/png", png(2, 2)))), para_of(math("y", True))])
    assert d.names == FIXED + ["Pictures/2.png", "Formula-0/content.xml", "Formula-0/settings.xml",
                               "Formula-3/content.xml", "Formula-3/settings.xml"]
    by_name = {i.filename: i for i in d.infos}
    assert by_name["Pictures/2.png"].compress_type == zipfile.ZIP_STORED
    assert d.zip.read("Pictures/2.png") == png(2, 2)
    assert 'text:anchor-type="as-char"' in d.body and 'draw:style-name="fr2"' in d.body
    assert d.text("Formula-0/content.xml").startswith('<?xml version="1.0" encoding="UTF-8"?>\n<math')
    assert ">true<" in d.text("Formula-0/settings.xml") and ">false<" in d.text("Formula-3/settings.xml")
    assert d.automatic.endswith('style:wrap="none" /></style:style>')
    manifest = d.text("META-INF/manifest.xml")
    assert manifest.index("Pictures/2.png") < manifest.index('full-path="Formula-0/"') < manifest.index("Formula-3/")
    assert 'manifest:media-type="application/vnd.oasis.opendocument.formula" manifest:full-path="Formula-3/"' in manifest


def test_two_conversions_give_identical_bytes():
    src = "# T\n\n*a* **b** $x$ ![i](%s)\n\n| a |\n|---|\n| 1 |\n" % data_uri("image/png", png(3, 3))
    assert convert("markdown", "odt", src) == convert("markdown", "odt", src)


def test_formula_that_cannot_be_converted_stays_tex():
    d = odt([para_of(math("\\frac{"))])
    assert d.body == P % ("Text_20_body", "\\frac{")
    assert d.names == FIXED


# ---- body blocks ------------------------------------------------------------------------------

BLOCKS = [
    # (blocks, expected body)
    ([{"t": "Header", "c": [1, attr("h"), [s("T")]]}, para_of(s("a")), para_of(s("b"))],
     '<text:h text:style-name="Heading_20_1" text:outline-level="1"><text:bookmark-start text:name="h" />T'
     '<text:bookmark-end text:name="h" /></text:h>' + P % ("First_20_paragraph", "a") + P % ("Text_20_body", "b")),
    ([{"t": "Header", "c": [8, attr(), [s("x")]]}, {"t": "Header", "c": [0, attr(), [s("y")]]}],
     '<text:h text:style-name="Heading_20_6" text:outline-level="8">x</text:h>'
     '<text:h text:style-name="Heading_20_1" text:outline-level="1">y</text:h>'),
    ([para_of(sp(), sp())], ""),
    ([{"t": "CodeBlock", "c": [attr(), "a\n\n  b\tc\n"]}, para_of(s("x"))],
     P % ("Preformatted_20_Text", "a") + P % ("Preformatted_20_Text", "")
     + P % ("Preformatted_20_Text", '<text:s text:c="2" />b<text:tab />c') + P % ("First_20_paragraph", "x")),
    ([{"t": "CodeBlock", "c": [attr(), ""]}], P % ("Preformatted_20_Text", "")),
    ([{"t": "RawBlock", "c": ["OpenDocument", "<text:p>raw</text:p>"]}, {"t": "RawBlock", "c": ["html", "<b>"]},
      para_of(s("x"))], "<text:p>raw</text:p>" + P % ("First_20_paragraph", "x")),
    ([{"t": "HorizontalRule"}, para_of(s("x"))],
     '<text:p text:style-name="Horizontal_20_Line" />' + P % ("First_20_paragraph", "x")),
    ([{"t": "BlockQuote", "c": [para_of(s("q"))]}], P % ("Quotations", "q")),
    ([{"t": "LineBlock", "c": [[s("a")], [s("b")]]}],
     '<text:p text:style-name="Text_20_body">a<text:line-break />b</text:p>'),
    ([{"t": "Div", "c": [attr("intro", kvs=[("custom-style", 'Po"em')]), [para_of(s("x"))]]}],
     '<text:section text:name="intro">' + P % ("Po&quot;em", "x") + "</text:section>"),
    ([{"t": "Div", "c": [attr(), [para_of(s("x"))]]}], P % ("Text_20_body", "x")),
    ([{"t": "BulletList", "c": [[plain_of(s("a"))], []]}],
     '<text:list text:style-name="List_20_1"><text:list-item>' + P % ("List_20_Bullet_20_Tight", "a")
     + "</text:list-item><text:list-item/></text:list>"),
    ([{"t": "BulletList", "c": [[], [para_of(s("a"))]]}],
     '<text:list text:style-name="List_20_1"><text:list-item/><text:list-item>'
     + P % ("List_20_Bullet_20_Tight", "a") + "</text:list-item></text:list>"),
    ([{"t": "OrderedList", "c": [[1, {"t": "Decimal"}, {"t": "Period"}], [[para_of(s("a"))]]]}],
     '<text:list text:style-name="Numbering_20_1"><text:list-item>' + P % ("List_20_Number", "a")
     + "</text:list-item></text:list>"),
    ([{"t": "OrderedList", "c": [[0, {"t": "DefaultStyle"}, {"t": "DefaultDelim"}], [[plain_of(s("a"))]]]}],
     '<text:list text:style-name="Numbering_20_1" text:start-value="0"><text:list-item>'
     + P % ("List_20_Number_20_Tight", "a") + "</text:list-item></text:list>"),
    ([{"t": "DefinitionList", "c": [[[s("t")], [[plain_of(s("d"))], []]]]}],
     P % ("Definition_20_Term_20_Tight", "t") + P % ("Definition_20_Definition_20_Tight", "d")
     + P % ("Definition_20_Definition_20_Tight", "")),
    ([{"t": "DefinitionList", "c": [[[s("t")], [[para_of(s("d"))]]]]}],
     P % ("Definition_20_Term", "t") + P % ("Definition_20_Definition", "d")),
    ([{"t": "Figure", "c": [attr(), [None, [plain_of(s("c1")), {"t": "BlockQuote", "c": [para_of(s("c2"))]}]],
                            [plain_of(s("body"))]]}],
     P % ("FigureWithCaption", "body") + P % ("FigureCaption", "c1<text:line-break />c2")),
    ([para_of(s("text"), sp(), math("x", True), sp(), s("more"))],
     P % ("Text_20_body", "text") + P % ("Text_20_body", '<draw:frame draw:style-name="fr2" text:anchor-type='
                                        '"paragraph"><draw:object xlink:href="Formula-0/" xlink:type="simple" '
                                        'xlink:show="embed" xlink:actuate="onLoad" /></draw:frame>')
     + P % ("Text_20_body", "more")),
]


@pytest.mark.parametrize("blocks,expected", BLOCKS)
def test_blocks(blocks, expected):
    assert odt(blocks).body == expected


def test_empty_paragraphs_extension():
    assert odt([para_of(sp(), sp())], to="odt+empty_paragraphs").body == P % ("Text_20_body", " ")
    assert odt([para_of()], to="odt+empty_paragraphs").body == P % ("Text_20_body", "")


def test_ordered_list_styles():
    lst = {"t": "OrderedList", "c": [[3, {"t": "LowerAlpha"}, {"t": "OneParen"}], [[plain_of(s("a"))]]]}
    paren = {"t": "OrderedList", "c": [[1, {"t": "UpperRoman"}, {"t": "TwoParens"}], [[plain_of(s("a"))]]]}
    d = odt([lst, lst, paren])
    assert d.body.startswith('<text:list text:style-name="L1" text:start-value="3">')
    assert '<text:list text:style-name="L2">' not in d.body
    assert '<text:list text:style-name="L2" text:start-value="3">' in d.body
    assert '<text:list text:style-name="L3">' in d.body
    auto = d.automatic
    assert auto.count('style:num-format="a" style:num-suffix=")"') == 20
    assert auto.count('style:num-format="I" style:num-prefix="(" style:num-suffix=")"') == 10
    assert ('<text:list-level-style-number text:level="2" text:style-name="Numbering_20_Symbols" '
            'style:num-format="a" style:num-suffix=")"><style:list-level-properties text:space-before="0.1972in" '
            'text:min-label-width="0.1965in" text:min-label-distance="0.1in" /></text:list-level-style-number>') in auto


LIST_FORMATS = [("LowerRoman", "i"), ("UpperRoman", "I"), ("LowerAlpha", "a"), ("UpperAlpha", "A"),
                ("Example", "1")]


@pytest.mark.parametrize("style,fmt", LIST_FORMATS)
def test_list_number_formats(style, fmt):
    d = odt([{"t": "OrderedList", "c": [[1, {"t": style}, {"t": "TwoParens"}], [[plain_of(s("a"))]]]}])
    assert d.automatic.count('style:num-format="%s" style:num-prefix="("' % fmt) == 10


def test_notes_and_nested_notes():
    inner = {"t": "Note", "c": [para_of(s("inner"))]}
    outer = {"t": "Note", "c": [para_of(s("outer"), inner), para_of(s("after"))]}
    d = odt([para_of(s("a"), outer, s("b"), {"t": "Note", "c": []})])
    body = d.body
    assert body.count("<text:note ") == 2
    assert ('<text:note text:id="ftn0" text:note-class="footnote"><text:note-citation>1</text:note-citation>'
            '<text:note-body>' + P % ("Footnote", "outer") + P % ("Footnote", "after") + P % ("Footnote", "inner")
            + "</text:note-body></text:note>") in body
    assert ('<text:note text:id="ftn1" text:note-class="footnote"><text:note-citation>2</text:note-citation>'
            '<text:note-body>' + P % ("Footnote", "") + "</text:note-body></text:note>") in body


def test_note_inside_note_inside_note_keeps_all_text():
    deep = {"t": "Note", "c": [para_of(s("three"))]}
    mid = {"t": "Note", "c": [para_of(s("two"), deep)]}
    top = {"t": "Note", "c": [para_of(s("one"), mid)]}
    body = odt([para_of(s("x"), top)]).body
    assert body.count("<text:note ") == 1
    assert P % ("Footnote", "one") + P % ("Footnote", "two") + P % ("Footnote", "three") in body


# ---- inlines ----------------------------------------------------------------------------------

def emph(*c):
    return {"t": "Emph", "c": list(c)}


def strong(*c):
    return {"t": "Strong", "c": list(c)}


INLINES = [
    # (inlines, expected paragraph content, expected automatic text styles)
    ([s("a  b")], 'a<text:s text:c="2" />b', ""),
    ([s(" a")], '<text:s text:c="1" />a', ""),
    ([s("a"), sp(), sp(), s("b")], "a b", ""),
    ([s("<&>\"'\x01")], "&lt;&amp;&gt;\"'", ""),
    # Text is copied a run at a time between what must be rewritten or dropped: the edges of
    # those runs.
    ([s("a b c ")], "a b c ", ""),
    ([s("a   ")], 'a<text:s text:c="3" />', ""),
    ([s("  ")], '<text:s text:c="2" />', ""),
    ([s("&&x<")], "&amp;&amp;x&lt;", ""),
    ([s("\u00e9\ufffe\u00e8\uffff")], "\u00e9\u00e8", ""),
    ([s("\x02x\x7fy\x1f")], "x\x7fy", ""),
    ([s("a\r\nb\t")], "a\r\nb<text:tab />", ""),
    ([s("\U0001F600 \u4e2d")], "\U0001F600 \u4e2d", ""),
    ([emph(s("a"), sp(), strong(s("b")), sp(), s("c"))],
     '<text:span text:style-name="Emphasis">a </text:span><text:span text:style-name="T1">b</text:span>'
     '<text:span text:style-name="Emphasis"> c</text:span>',
     '<style:style style:name="T1" style:family="text"><style:text-properties fo:font-style="italic" '
     'style:font-style-asian="italic" style:font-style-complex="italic" fo:font-weight="bold" '
     'style:font-weight-asian="bold" style:font-weight-complex="bold" /></style:style>'),
    ([emph(emph(s("x")))], '<text:span text:style-name="Emphasis">x</text:span>', ""),
    ([{"t": "Underline", "c": [s("u")]}], '<text:span text:style-name="T1">u</text:span>',
     '<style:style style:name="T1" style:family="text"><style:text-properties style:text-underline-color='
     '"font-color" style:text-underline-style="solid" style:text-underline-width="auto" /></style:style>'),
    ([{"t": "SmallCaps", "c": [s("u")]}], '<text:span text:style-name="T1">u</text:span>',
     '<style:style style:name="T1" style:family="text"><style:text-properties fo:font-variant="small-caps" />'
     '</style:style>'),
    ([{"t": "Subscript", "c": [{"t": "Superscript", "c": [s("x")]}]}], '<text:span text:style-name="T1">x</text:span>',
     '<style:style style:name="T1" style:family="text"><style:text-properties style:text-position="super 58%" />'
     '</style:style>'),
    ([{"t": "Strikeout", "c": [s("x")]}, {"t": "Superscript", "c": [s("y")]}, {"t": "Subscript", "c": [s("z")]}],
     '<text:span text:style-name="Strikeout">x</text:span><text:span text:style-name="Superscript">y</text:span>'
     '<text:span text:style-name="Subscript">z</text:span>', ""),
    ([strong(s("a"), {"t": "SoftBreak"}, s("b"))], '<text:span text:style-name="Strong_20_Emphasis">a b</text:span>', ""),
    ([emph({"t": "Code", "c": [attr(), "x\ty"]})],
     '<text:span text:style-name="Source_20_Text">x<text:tab />y</text:span>', ""),
    ([{"t": "Quoted", "c": [{"t": "DoubleQuote"}, [emph(s("x"))]]},
      {"t": "Quoted", "c": [{"t": "SingleQuote"}, [s("y")]]}],
     '\u201c<text:span text:style-name="Emphasis">x</text:span>\u201d\u2018y\u2019', ""),
    ([s("a"), sp(), {"t": "RawInline", "c": ["html", "<b>"]}, sp(), s("b")], "a b", ""),
    ([{"t": "RawInline", "c": ["odt", "<text:tab/>"]}], "<text:tab/>", ""),
    ([s("a"), {"t": "LineBreak"}, s("b")], "a<text:line-break />b", ""),
    ([{"t": "Span", "c": [attr("sp", kvs=[("custom-style", "Mine")]), [s("x")]]}],
     '<text:bookmark-start text:name="sp" /><text:span text:style-name="Mine">x</text:span>'
     '<text:bookmark-end text:name="sp" />', ""),
    ([{"t": "Span", "c": [attr(kvs=[("custom-style", "")]), [s("x")]]}], "x", ""),
    ([{"t": "Cite", "c": [[], [s("c")]]}], "c", ""),
]


@pytest.mark.parametrize("inlines,expected,styles", INLINES)
def test_inlines(inlines, expected, styles):
    d = odt([para_of(*inlines)])
    assert d.body == P % ("Text_20_body", expected)
    assert d.automatic == styles


DECOS = ["Emph", "Strong", "Underline", "SmallCaps", "Strikeout", "Superscript", "Subscript"]


def test_decoration_combinations_share_sorted_keys():
    # Every pair, nested in both orders: one automatic style per unordered pair.
    inl = []
    for a in DECOS:
        for b in DECOS:
            if a != b:
                inl.append({"t": a, "c": [{"t": b, "c": [s("x")]}]})
    d = odt([para_of(*inl)])
    assert d.automatic.count('style:family="text"') == 21
    assert d.body.count("<text:span ") == 42


def link(url, title=""):
    return {"t": "Link", "c": [attr(), [s("l")], [url, title]]}


LINKS = [
    ("chapter2.odt", "../chapter2.odt"),
    ("img/a.png#x", "../img/a.png#x"),
    ("mailto:a", "mailto:a"),
    ("svn+ssh:x", "svn+ssh:x"),
    ("#sec", "#sec"),
    ("?x", "?x"),
    ("a b.html", "a b.html"),
    ("c:x", "c:x"),
    ("/abs/x", "/abs/x"),
    ("//host/x", "//host/x"),
    ("a%2", "a%2"),
    ("a&b", "../a&amp;b"),
    ("", ""),
]


@pytest.mark.parametrize("url,href", LINKS)
def test_link_targets(url, href):
    d = odt([para_of(link(url, 'T"'))])
    assert d.body == P % ("Text_20_body", '<text:a xlink:type="simple" xlink:href="%s" office:name="T&quot;">'
                          '<text:span text:style-name="Definition">l</text:span></text:a>' % href)


# ---- tables -----------------------------------------------------------------------------------

def cell(text, align="AlignDefault", rs=1, cs=1):
    return [attr(), {"t": align}, rs, cs, [plain_of(s(text))] if text else []]


def row(*cells):
    return [attr(), list(cells)]


def table(colspecs, head=(), bodies=None, foot=(), caption=None, rhc=0):
    bodies = bodies if bodies is not None else []
    return {"t": "Table", "c": [attr(), [None, caption or []], colspecs, [attr(), list(head)],
                                [[attr(), rhc, [], list(b)] for b in bodies], [attr(), list(foot)]]}


def colspec(align="AlignDefault", width=None):
    return [{"t": align}, {"t": "ColWidthDefault"} if width is None else {"t": "ColWidth", "c": width}]


TC = '<table:table-cell table:style-name="TableRowCell" office:value-type="string"%s>%s</table:table-cell>'
FILL = '<table:table-cell table:style-name="TableRowCell" office:value-type="string" />'


def test_table_default_widths():
    d = odt([table([colspec(), colspec()], bodies=[[row(cell("a"), cell("b"))]])])
    assert d.automatic == (
        '<style:style style:name="TableHeaderRowCell" style:family="table-cell"><style:table-cell-properties '
        'fo:border="none" /></style:style><style:style style:name="TableRowCell" style:family="table-cell">'
        '<style:table-cell-properties fo:border="none" /></style:style>'
        '<style:style style:name="Table1" style:family="table"><style:table-properties table:align="center" />'
        '</style:style><style:style style:name="Table1.A" style:family="table-column" />'
        '<style:style style:name="Table1.B" style:family="table-column" />')
    assert d.body == ('<table:table table:name="Table1" table:style-name="Table1"><table:table-column '
                      'table:style-name="Table1.A" /><table:table-column table:style-name="Table1.B" />'
                      '<table:table-row>' + TC % ("", P % ("Table_20_Contents", "a"))
                      + TC % ("", P % ("Table_20_Contents", "b")) + "</table:table-row></table:table>")


TABLES = [
    # (table, expected fragments in the automatic styles, expected fragments in the body, absent fragments)
    (table([colspec(width=0.5), colspec(width=0.25), colspec()], bodies=[[row(cell("a"))]]),
     ['style:rel-width="75%"', 'style:rel-column-width="32767*"', 'style:rel-column-width="16383*"',
      'style:rel-column-width="0*"'],
     [FILL + FILL + "</table:table-row>"], []),
    (table([colspec(width=0.25), colspec(width=0.25), colspec(width=0.125)]), ['style:rel-width="63%"'], [], []),
    (table([colspec()] * 27), ['style:name="Table1.AA"'], ['table:style-name="Table1.AA"'], []),
    (table([colspec(), colspec()], caption=[plain_of(s("cap"))]), [],
     [P % ("TableCaption", "cap") + '<table:table table:name="Table1"'], []),
    (table([colspec()] * 3, head=[row(cell("a"), cell("b"), cell("c"))]), [],
     ['<table:table-header-rows><table:table-row><table:table-cell table:style-name="TableHeaderRowCell" '
      'office:value-type="string">' + P % ("Table_20_Heading", "a")], []),
    (table([colspec(), colspec()], bodies=[[row(cell("a"), cell("b"))]], rhc=1), [],
     [P % ("Table_20_Heading", "a") + "</table:table-cell>" + TC % ("", P % ("Table_20_Contents", "b"))], []),
    (table([colspec("AlignRight"), colspec("AlignLeft")], head=[row(cell("h"), cell("i"))],
           bodies=[[row(cell("a"), cell("b"))]]),
     ['<style:style style:name="P1" style:family="paragraph" style:parent-style-name="Table_20_Heading">'
      '<style:paragraph-properties fo:text-align="end" style:justify-single-word="false" /></style:style>'
      '<style:style style:name="P2" style:family="paragraph" style:parent-style-name="Table_20_Contents">'
      '<style:paragraph-properties fo:text-align="end" style:justify-single-word="false" /></style:style>'],
     [P % ("P1", "h"), P % ("P2", "a"), P % ("Table_20_Contents", "b")], []),
    (table([colspec(), colspec()], bodies=[[row(cell("a", rs=2), cell("b")), row(cell("c"), cell("dropped"))]]), [],
     ['table:number-rows-spanned="2"', "<table:table-row>" + TC % ("", P % ("Table_20_Contents", "c"))
      + "</table:table-row>"], ["dropped"]),
    (table([colspec(), colspec()], bodies=[[row(cell("a"), cell("b", cs=3))]]), [], [P % ("Table_20_Contents", "b")],
     ["number-columns-spanned"]),
    (table([colspec()] * 3, bodies=[[row(cell("a", cs=2), cell("b"))]]), [], ['table:number-columns-spanned="2"'], []),
    (table([colspec()], bodies=[[row(cell(""))]]), [],
     ['<table:table-cell table:style-name="TableRowCell" office:value-type="string"/>'], []),
    (table([], bodies=[[row(), row()]]), [],
     ['<table:table table:name="Table1" table:style-name="Table1"><table:table-row></table:table-row>'
      '<table:table-row></table:table-row></table:table>'], ["table:table-column"]),
    (table([colspec(), colspec()], head=[row(cell("a", rs=3))], bodies=[[row(cell("b"))]]), [],
     ["<table:table-row>" + TC % ("", P % ("Table_20_Contents", "b")) + "</table:table-row>"], []),
]


@pytest.mark.parametrize("tbl,styles,fragments,absent", TABLES)
def test_tables(tbl, styles, fragments, absent):
    d = odt([tbl])
    for f in styles:
        assert f in d.automatic
    for f in fragments:
        assert f in d.body
    for f in absent:
        assert f not in d.body


# ---- pictures ---------------------------------------------------------------------------------

SVG_CM = b'<svg xmlns="http://www.w3.org/2000/svg" width="10cm" height="5cm"></svg>'
SVG_SPACED = b'<svg\nmy-width="1" width = \'20\' height\t="10px"><rect/></svg>'
SVG_VB = b'<svg xmlns="http://www.w3.org/2000/svg" data-width="9" viewBox="0 0 300 150"></svg>'

PICTURES = [
    # (mime, bytes, attributes, expected size text)
    ("image/png", png(800, 600), [], ' svg:width="800.0pt" svg:height="600.0pt"'),
    ("image/webp", webp(800, 600), [], ' svg:width="600.0pt" svg:height="450.0pt"'),
    ("image/jpeg", jpeg(1200, 900, 1, 300, 300), [], ' svg:width="288.0pt" svg:height="216.0pt"'),
    ("image/jpeg", jpeg(1200, 900, 2, 100, 100), [], ' svg:width="340.15748031496065pt" svg:height="255.11811023622047pt"'),
    ("image/jpeg", jpeg(1200, 900, 0, 300, 300), [], ' svg:width="1200.0pt" svg:height="900.0pt"'),
    ("image/svg+xml", SVG_CM, [], ' svg:width="283.5pt" svg:height="141.75pt"'),
    ("image/svg+xml", SVG_VB, [], ' svg:width="225.0pt" svg:height="112.5pt"'),
    ("image/svg+xml", SVG_SPACED, [], ' svg:width="15.0pt" svg:height="7.5pt"'),
    ("application/octet-stream", b"junk", [], ' svg:width="100.0pt" svg:height="100.0pt"'),
    ("image/png", png(800, 600), [("width", "50%")],
     ' style:rel-width="50.0%" style:rel-height="scale" svg:width="800.0pt" svg:height="600.0pt"'),
    ("image/png", png(800, 600), [("width", "2in")], ' svg:width="2in" svg:height="1.5in"'),
    ("image/png", png(800, 600), [("height", "1in")], ' svg:width="1.3333333333333333in" svg:height="1in"'),
    ("image/png", png(800, 600), [("width", "3cm"), ("height", "2cm")], ' svg:width="1.1811in" svg:height="0.7874in"'),
    ("image/png", png(800, 600), [("width", "100")], ' svg:width="1.04167in" svg:height="0.78125in"'),
    ("image/png", png(800, 600), [("width", "inf"), ("height", "nanin")], ' svg:width="800.0pt" svg:height="600.0pt"'),
    ("image/png", png(800, 600), [("height", "50%")], ' svg:width="800.0pt" svg:height="600.0pt"'),
    ("image/png", b"\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR" + struct.pack(">II", 20000000, 600), [], ' svg:width="20000000.0pt" svg:height="600.0pt"'),
]


@pytest.mark.parametrize("mime,data,kvs,size", PICTURES)
def test_picture_sizes(mime, data, kvs, size):
    d = odt([para_of(image(data_uri(mime, data), kvs=kvs))])
    assert d.body == P % ("Text_20_body", '<draw:frame draw:name="img1"%s><draw:image xlink:href="Pictures/0.%s" '
                          'xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad" /></draw:frame>'
                          % (size, d.names[6].split(".")[1]))
    assert d.zip.read(d.names[6]) == data


def test_unresolved_pictures_become_their_description():
    d = odt([para_of(strong(image("http://example.com/logo.png", [s("logo")])), image("missing.png"))])
    assert d.body == P % ("Text_20_body", '<text:span text:style-name="Emphasis">logo</text:span>')
    assert d.names == FIXED


def test_picture_names_follow_the_shared_counter():
    uri = data_uri("image/png", png(1, 1))
    d = odt([para_of(image(uri), math("x"), image(data_uri("image/gif", b"GIF89a\x02\0\x03\0rest")))])
    assert d.names[6:] == ["Pictures/0.png", "Pictures/3.gif", "Formula-1/content.xml", "Formula-1/settings.xml"]
    assert 'draw:name="img2" svg:width="2.0pt" svg:height="3.0pt"' in d.body


def test_one_entry_per_distinct_picture():
    uri = data_uri("image/png", png(4, 4))
    other = data_uri("image/png", png(5, 5))
    d = odt([para_of(image(uri), image(uri), image(other), image(uri))])
    assert d.names[6:] == ["Pictures/0.png", "Pictures/2.png"]
    assert d.body.count('xlink:href="Pictures/0.png"') == 3
    assert 'draw:name="img4"' in d.body
    assert d.text("META-INF/manifest.xml").count("Pictures/") == 2


def test_hostile_mime_type_gives_a_safe_extension():
    d = odt([para_of(image("data:image/x\"%20y=\";base64," + base64.b64encode(b"abc").decode()))])
    assert d.names[6] == "Pictures/0.bin"
    ET_parse(d.content)
    ET_parse(d.text("META-INF/manifest.xml"))


def ET_parse(text):
    import xml.etree.ElementTree as ET
    return ET.fromstring(text.encode())


# ---- metadata and styles ----------------------------------------------------------------------

def test_title_block_abstract_and_toc_order():
    meta = {"title": meta_str("T"), "subtitle": meta_str("S"),
            "author": {"t": "MetaList", "c": [meta_str("A"), meta_str(""), meta_str("B")]},
            "date": meta_str("D"),
            "abstract": {"t": "MetaBlocks", "c": [{"t": "Header", "c": [1, attr(), [s("h")]]}, para_of(s("p1")),
                                                  para_of(s("p2"))]}}
    d = odt([para_of(s("body"))], meta, toc=True)
    body = d.body
    assert body.startswith(P % ("Title", "T") + P % ("Subtitle", "S") + P % ("Author", "A") + P % ("Author", "B")
                           + P % ("Date", "D") + P % ("Abstract", "p1") + P % ("Abstract", "p2")
                           + '<text:table-of-content text:name="Table of Contents1"><text:table-of-content-source '
                           'text:outline-level="3">')
    assert body.count("<text:table-of-content-entry-template ") == 10
    assert body.endswith("</text:table-of-content>" + P % ("Text_20_body", "body"))
    assert 'style:name="Abstract" style:family="paragraph"' in d.text("styles.xml")
    assert 'text:outline-level="5"' in odt([], toc=True, toc_depth=5).body


def test_meta_xml():
    meta = {"title": {"t": "MetaList", "c": [meta_str("a"), meta_str(""), meta_str("b")]},
            "author": {"t": "MetaList", "c": [meta_str("X"), meta_str("Y")]},
            "keywords": {"t": "MetaList", "c": [meta_str("k1"), meta_str("k2")]},
            "flag": {"t": "MetaBool", "c": True}, "date": meta_str("2020"), "m": {"t": "MetaMap", "c": {}},
            "lang": meta_str("de"), "desc<": meta_str("<&>")}
    m = odt([], meta).text("meta.xml")
    assert m.startswith('<?xml version="1.0" encoding="UTF-8"?>\n<office:document-meta xmlns:office=')
    for f in ["<meta:generator>brenk</meta:generator>", "<dc:title>a; ; b</dc:title>", "<dc:description></dc:description>",
              "<meta:keyword>k1, k2</meta:keyword>", "<dc:language>de</dc:language>",
              "<meta:initial-creator>X; Y</meta:initial-creator><dc:creator>X; Y</dc:creator>",
              "<meta:creation-date>1970-01-01T00:00:01Z</meta:creation-date><dc:date>1970-01-01T00:00:01Z</dc:date>",
              '<meta:user-defined meta:name="date" meta:value-type="string">2020</meta:user-defined>',
              '<meta:user-defined meta:name="desc&lt;" meta:value-type="string">&lt;&amp;&gt;</meta:user-defined>',
              '<meta:user-defined meta:name="flag" meta:value-type="string">True</meta:user-defined>',
              '<meta:user-defined meta:name="m" meta:value-type="string"></meta:user-defined>']:
        assert f in m
    assert m.endswith("</office:meta></office:document-meta>")
    body = odt([], meta).body
    assert body.startswith(P % ("Title", "a b"))  # the two spaces collapse in the run


def test_empty_meta_xml():
    m = odt([]).text("meta.xml")
    assert "<dc:title></dc:title>" in m and "<dc:creator></dc:creator>" in m
    assert "dc:language" not in m and "meta:user-defined" not in m


LANGS = [
    ("pt-BR", 'fo:language="pt" fo:country="BR"'),
    ("EN", 'fo:language="en" />'),
    ("de", 'fo:language="de" />'),
    ("en-gb", 'fo:language="en" fo:country="GB"'),
    ("zh-Hant-TW", 'fo:language="zh" fo:country="TW"'),
    ("es-419", 'fo:language="es" fo:country="419"'),
    ("1x-US", 'fo:font-size="12pt" />'),
    ('e"n', 'fo:font-size="12pt" />'),
    ("", 'fo:language="en" fo:country="US"'),
]


@pytest.mark.parametrize("lang,expected", LANGS)
def test_document_language(lang, expected):
    styles = odt([], {"lang": meta_str(lang)}).text("styles.xml")
    default = styles[styles.index("<style:default-style"):styles.index("</style:default-style>")]
    assert expected in default


def test_styles_part():
    styles = odt([]).text("styles.xml")
    assert styles.count('style:family="paragraph"') == 45  # default style and 44 named styles
    assert styles.count('style:family="text"') == 10
    assert styles.count("<text:list-style ") == 2
    assert 'text:space-before="2.5000in"' in styles and 'text:space-before="1.9720in"' in styles
    assert 'fo:margin-left="1.8000in"' in styles
    assert styles.endswith('<style:master-page style:name="Standard" style:page-layout-name="Mpm1" />'
                           '</office:master-styles></office:document-styles>')


# ---- outside tools ----------------------------------------------------------------------------

def corpus():
    pic = data_uri("image/png", png(8, 8))
    src = ("---\ntitle: Corpus title\nauthor: [Ann, Bob]\nabstract: |\n  First abstract.\n\n  Second abstract.\n"
           "lang: de\n---\n\n# Heading one {#one}\n\nA paragraph with *emphasis*, **strong**, ~~gone~~, `code`, "
           "[a link](other.odt) and a note.[^n]\n\n[^n]: The note text.\n\n"
           "> quoted words\n\n1. first item\n2. second item\n\n- bullet\n\n```\ncode  line\n```\n\n"
           "| Col A | Col B |\n|------:|:------|\n| cell one | cell two |\n\nInline $x^2$ math.\n\n$$\\frac{a}{b}$$\n\n"
           "![a picture](%s)\n" % pic)
    return convert("markdown", "odt", src, toc=True)


def xml_parts(data):
    z = zipfile.ZipFile(io.BytesIO(data))
    return {n: z.read(n) for n in z.namelist() if n.endswith(".xml") or n.endswith(".rdf")}


def test_every_xml_part_is_well_formed(tmp_path):
    parts = xml_parts(corpus())
    for name, data in parts.items():
        ET_parse(data.decode())
    if not shutil.which("xmllint"):
        pytest.skip("xmllint not installed")
    paths = []
    for i, (name, data) in enumerate(parts.items()):
        p = tmp_path / ("%d.xml" % i)
        p.write_bytes(data)
        paths.append(str(p))
    r = subprocess.run(["xmllint", "--noout", "--nonet"] + paths, capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr


def test_odfpy_loads_the_corpus(tmp_path):
    odf = pytest.importorskip("odf.opendocument", reason="odfpy not installed")
    from odf import teletype
    from odf import text as odftext, table as odftable
    path = tmp_path / "c.odt"
    path.write_bytes(corpus())
    doc = odf.load(str(path))
    paras = [teletype.extractText(p) for p in doc.getElementsByType(odftext.P)]
    assert "Corpus title" in paras
    assert "First abstract." in paras and "Second abstract." in paras
    assert any(p.startswith("A paragraph with emphasis, strong, gone, code, a link and a note.") for p in paras)
    cells = [teletype.extractText(c) for c in doc.getElementsByType(odftable.TableCell)]
    assert cells == ["Col A", "Col B", "cell one", "cell two"]
    assert len(doc.getElementsByType(odftext.Note)) == 1


def test_libreoffice_reads_the_text_back(tmp_path):
    soffice()
    files = []
    docs = {"corpus": corpus(),
            "nested": convert("json", "odt", json_doc([para_of(s("outer"), {"t": "Note", "c": [
                para_of(s("n1"), {"t": "Note", "c": [para_of(s("n2"))]})]})]))}
    for name, data in docs.items():
        p = tmp_path / (name + ".odt")
        p.write_bytes(data)
        files.append(str(p))
    for target, outdir in [("txt:Text", "txt"), ("docx", "docx")]:
        soffice_convert(files, target, tmp_path / outdir, tmp_path)
    text = (tmp_path / "txt" / "corpus.txt").read_text(encoding="utf-8-sig")
    for want in ["Corpus title", "First abstract.", "Second abstract.", "Heading one", "quoted words",
                 "cell one", "cell two", "code  line"]:
        assert want in text, want
    docx = zipfile.ZipFile(tmp_path / "docx" / "corpus.docx")
    notes = docx.read("word/footnotes.xml").decode()
    assert "The note text." in notes
    document = docx.read("word/document.xml").decode()
    assert document.count("<m:oMath>") + document.count("<m:oMath ") >= 2
    assert "cell two" in document
    nested = zipfile.ZipFile(tmp_path / "docx" / "nested.docx")
    notes = nested.read("word/footnotes.xml").decode()
    assert "n1" in notes and "n2" in notes
    assert "outer" in nested.read("word/document.xml").decode()


# ---- hostile input ----------------------------------------------------------------------------

def test_deep_nesting_renders():
    # Emphasis 4k deep in quotes k deep, beside notes 0.6k deep.
    def make(k):
        inl = '{"t":"Emph","c":[' * (4 * k) + '{"t":"Str","c":"x"}' + "]}" * (4 * k)
        blk = '{"t":"BlockQuote","c":[' * k + '{"t":"Para","c":[%s]}' % inl + "]}" * k
        note = '{"t":"Note","c":[{"t":"Para","c":[' * (3 * k // 5) + '{"t":"Str","c":"y"}' + "]}]}" * (3 * k // 5)
        return '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[%s,{"t":"Para","c":[%s]}]}' % (blk, note)

    d = Odt(growth.scaled(make, lambda doc: convert("json", "odt", doc), 625))
    assert d.body.count(">x<") == 1 and d.body.count(">y<") == 1
    assert d.body.count("<text:note ") == 1
    growth.scales(lambda k: "> " * k + "x\n", md, 750)


def test_lettered_list_styles_are_charged_to_the_budget():
    lst = '{"t":"OrderedList","c":[[1,{"t":"LowerAlpha"},{"t":"OneParen"}],[]]}'
    doc = '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[%s]}' % ",".join([lst] * 3000)
    with pytest.raises(Exception, match="far larger than the document"):
        convert("json", "odt", doc)


def test_filler_cells_are_charged_to_the_budget():
    # As many empty rows as columns would be padded to the square of the size: the budget
    # refuses them in time that follows the input.
    def make(n):
        return json_doc([table([colspec()] * n, bodies=[[row() for _ in range(n)]])])

    out = growth.scaled(make, growth.outcome(lambda doc: convert("json", "odt", doc)), 2500)
    assert "far larger than the document" in str(out)


PATHOLOGICAL = [
    # (description, blocks of size n, n): written at n and 4n, each must take about linear time.
    ("many notes", lambda n: [para_of(*[{"t": "Note", "c": [para_of(s("n"))]} for _ in range(n)])], 5000),
    ("many decorated runs", lambda n: [para_of(*[emph(s("x"), strong(s("y"))) for _ in range(n)])], 5000),
    ("many pictures of one source", lambda n: [para_of(*[image(data_uri("image/png", png(50, 50))) for _ in range(n)])],
     1250),
    ("long spaces", lambda n: [{"t": "CodeBlock", "c": [attr(), " " * n]}], 250000),
    ("many lists", lambda n: [{"t": "OrderedList", "c": [[2, {"t": "LowerAlpha"}, {"t": "OneParen"}], [[plain_of(s("a"))]]]}] * n,
     750),
]


@pytest.mark.parametrize("name,blocks,n", PATHOLOGICAL, ids=[p[0] for p in PATHOLOGICAL])
def test_pathological_inputs_stay_quick(name, blocks, n):
    data = growth.scaled(lambda k: json_doc(blocks(k)), lambda doc: convert("json", "odt", doc), n)
    assert len(data) < 10 * 1024 * 1024


def test_every_case_loads_in_odfpy(tmp_path):
    odf = pytest.importorskip("odf.opendocument", reason="odfpy not installed")
    docs = [[b for b in blocks] for blocks, _ in BLOCKS]
    docs += [[para_of(*inl)] for inl, _, _ in INLINES]
    docs += [[t] for t, _, _, _ in TABLES]
    # Lengths are always positional: odfpy refuses exponent forms such as "2.0e7pt".
    docs += [[para_of(image(data_uri(m, data), kvs=kvs))] for m, data, kvs, size in PICTURES]
    for i, blocks in enumerate(docs):
        data = convert("json", "odt", json_doc(blocks))
        for name, part in xml_parts(data).items():
            ET_parse(part.decode())
        path = tmp_path / ("%d.odt" % i)
        path.write_bytes(data)
        odf.load(str(path))


MARKDOWN = [
    # (markdown, expected body)
    ("# Intro\n\nfirst\n\nsecond\n", '<text:h text:style-name="Heading_20_1" text:outline-level="1"><text:bookmark-start '
     'text:name="intro" />Intro<text:bookmark-end text:name="intro" /></text:h>' + P % ("First_20_paragraph", "first")
     + P % ("Text_20_body", "second")),
    ("*a* **b** `c`\n", P % ("Text_20_body", '<text:span text:style-name="Emphasis">a</text:span> '
     '<text:span text:style-name="Strong_20_Emphasis">b</text:span> '
     '<text:span text:style-name="Source_20_Text">c</text:span>')),
    ("- a\n- b\n", '<text:list text:style-name="List_20_1"><text:list-item>' + P % ("List_20_Bullet_20_Tight", "a")
     + '</text:list-item><text:list-item>' + P % ("List_20_Bullet_20_Tight", "b") + "</text:list-item></text:list>"),
    ("3. a\n4. b\n", '<text:list text:style-name="Numbering_20_1" text:start-value="3"><text:list-item>'
     + P % ("List_20_Number_20_Tight", "a") + '</text:list-item><text:list-item>'
     + P % ("List_20_Number_20_Tight", "b") + "</text:list-item></text:list>"),
    ("> q\n", P % ("Quotations", "q")),
    ("a[^1]\n\n[^1]: n\n", P % ("Text_20_body", 'a<text:note text:id="ftn0" text:note-class="footnote">'
     '<text:note-citation>1</text:note-citation><text:note-body>' + P % ("Footnote", "n")
     + "</text:note-body></text:note>")),
    ("[x](/abs) [y](rel.html)\n", P % ("Text_20_body", '<text:a xlink:type="simple" xlink:href="/abs" office:name="">'
     '<text:span text:style-name="Definition">x</text:span></text:a> <text:a xlink:type="simple" '
     'xlink:href="../rel.html" office:name=""><text:span text:style-name="Definition">y</text:span></text:a>')),
    ("---\n", '<text:p text:style-name="Horizontal_20_Line" />'),
]


@pytest.mark.parametrize("src,expected", MARKDOWN)
def test_from_markdown(src, expected):
    assert md(src).body == expected


# Runs of text: plain words one space apart, words that need escapes or keep their spaces, spaces
# and soft breaks that collapse, raw inlines of other formats left out inside a run, empty words,
# emphasis: the exact body of content.xml.
def text_doc(*blocks):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": list(blocks)})


def text_str(text):
    return {"t": "Str", "c": text}


def text_raw(fmt, text):
    return {"t": "RawInline", "c": [fmt, text]}


def text_para(*inlines):
    return {"t": "Para", "c": list(inlines)}


def text_emph(*inlines):
    return {"t": "Emph", "c": list(inlines)}


TEXT_SPACE, TEXT_SOFT, TEXT_LINE = {"t": "Space"}, {"t": "SoftBreak"}, {"t": "LineBreak"}

TEXT_RUN_CASES = [
    ('plain words',
     "some plain words here\nand a soft break, then *emph words* too\n",
     '<text:p text:style-name="Text_20_body">some plain words here and a soft break, then <text:span text:style-name="Emphasis">emph words</text:span> too</text:p>'),
    ('escapes and spaces',
     text_doc(text_para(text_str("a"), TEXT_SPACE, text_str("b&c"), TEXT_SPACE, text_str("d  e"), TEXT_SPACE, text_str(" lead"), TEXT_SPACE,
                               text_str("tab\tx"), TEXT_SPACE, text_str("caf\u00e9"), TEXT_SPACE, text_str("z"))),
     '<text:p text:style-name="Text_20_body">a b&amp;c d<text:s text:c="2" />e <text:s text:c="1" />lead tab<text:tab />x café z</text:p>'),
    ('spaces collapse',
     text_doc(text_para(TEXT_SPACE, text_str("a"), TEXT_SPACE, TEXT_SPACE, text_str("b"), TEXT_SOFT, TEXT_SPACE, text_str("c"), TEXT_SPACE,
                               TEXT_LINE, TEXT_SPACE, text_str("d"), TEXT_SPACE)),
     '<text:p text:style-name="Text_20_body"> a b c <text:line-break /> d </text:p>'),
    ('raw inlines',
     text_doc(text_para(text_str("a"), TEXT_SPACE, text_raw("html", "<b>"), TEXT_SPACE, text_str("b"), text_raw("opendocument", "<text:s />"),
                               text_str("c"), TEXT_SPACE, text_raw("latex", "x"), text_str("d"), text_raw("html", "y"))),
     '<text:p text:style-name="Text_20_body">a b<text:s />c d</text:p>'),
    ('only foreign raw',
     text_doc(text_para(text_emph(text_raw("html", "<i>")), TEXT_SPACE, text_emph(text_raw("html", "<i>"), TEXT_SPACE))),
     '<text:p text:style-name="Text_20_body"> <text:span text:style-name="Emphasis"> </text:span></text:p>'),
    ('empty words',
     text_doc(text_para(text_str(""), TEXT_SPACE, text_str(""), TEXT_SPACE, text_str("x"), TEXT_SPACE, text_str(""),
                               text_emph(text_str(""), TEXT_SPACE, text_str("")), text_str("y"))),
     '<text:p text:style-name="Text_20_body">  x <text:span text:style-name="Emphasis"> </text:span>y</text:p>'),
    ('emphasis runs',
     text_doc(text_para(text_emph(text_str("one"), TEXT_SPACE, text_str("two")), TEXT_SPACE,
                               {"t": "Strong", "c": [text_str("three"), TEXT_SPACE, text_emph(text_str("four"))]}, TEXT_SPACE, text_str("five"))),
     '<text:p text:style-name="Text_20_body"><text:span text:style-name="Emphasis">one two</text:span> <text:span text:style-name="Strong_20_Emphasis">three </text:span><text:span text:style-name="T1">four</text:span> five</text:p>'),
    ('code and links',
     "a `co  de` [link text here](http://e.org) b\n",
     '<text:p text:style-name="Text_20_body">a <text:span text:style-name="Source_20_Text">co<text:s text:c="2" />de</text:span> <text:a xlink:type="simple" xlink:href="http://e.org" office:name=""><text:span text:style-name="Definition">link text here</text:span></text:a> b</text:p>'),
]


@pytest.mark.parametrize("name,source,expected", TEXT_RUN_CASES, ids=[c[0] for c in TEXT_RUN_CASES])
def test_text_runs(name, source, expected):
    data = convert("json" if source.startswith("{") else "markdown", "odt", source)
    text = zipfile.ZipFile(io.BytesIO(data)).read("content.xml").decode()
    assert text[text.index("<office:text>") + len("<office:text>"):text.index("</office:text>")] == expected
