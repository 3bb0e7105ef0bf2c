"""Faults that real documents showed in the XML, HTML and package readers and the plain writer:
words lost, success reported for the wrong input, messages that did not help. One row per case,
through convert: (name, from, to, input, options, expected output or the exact error)."""
import io
import urllib.parse
import zipfile

import pytest

import zurezor

from trees import zip_of

CONTAINER = ('<?xml version="1.0"?><container version="1.0" '
             'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
             '<rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
             '</rootfiles></container>')
JPEG = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9"


def epub(items, spine):
    """items: (id, href, media type or None, content); spine: the ids in reading order."""
    manifest = "".join('<item id="%s" href="%s"%s/>' % (i, h, ' media-type="%s"' % m if m else "")
                       for i, h, m, _ in items)
    refs = "".join('<itemref idref="%s"/>' % i for i in spine)
    opf = ('<package xmlns="http://www.idpf.org/2007/opf" version="3.0"><metadata/><manifest>%s</manifest>'
           '<spine>%s</spine></package>' % (manifest, refs))
    files = {"mimetype": "application/epub+zip", "META-INF/container.xml": CONTAINER, "OEBPS/content.opf": opf}
    files.update({"OEBPS/" + urllib.parse.unquote(h): c for _, h, _, c in items})
    return zip_of(files)


def page(body):
    return '<html xmlns="http://www.w3.org/1999/xhtml"><head><title>t</title></head><body>%s</body></html>' % body


ODT = zip_of({"mimetype": "application/vnd.oasis.opendocument.text",
              "content.xml": "<office:document-content/>"})

BIBLIO = ("<article><bibliography><biblioentry><title>The Unix Programming Environment</title>"
          "<authorgroup><author><firstname>Brian</firstname><surname>Kernighan</surname></author></authorgroup>"
          "<copyright><year>1984</year></copyright></biblioentry></bibliography></article>")

CASES = [
    # 1. Picture pages of a fixed-layout book are images, not HTML; other non-pages are skipped.
    ("epub spine picture", "epub", "native",
     epub([("c", "c.xhtml", "application/xhtml+xml", page("<p>Page one.</p>")),
           ("p1", "images/p1.jpg", "image/jpeg", JPEG),
           ("css", "s.css", "text/css", "p { color: red }")], ["c", "p1", "css"]), {},
     '[ Para [ Span ( "c.xhtml" , [] , [] ) [] ]\n, Para [ Str "Page" , Space , Str "one." ]\n'
     ', Para [ Span ( "p1.jpg" , [] , [] ) [] ]\n'
     ', Para\n    [ Image ( "" , [] , [] ) [] ( "images/p1.jpg" , "" ) ]\n]'),
    ("epub spine picture without a media type", "epub", "plain",
     epub([("p1", "p1.png", None, b"\x89PNG\r\n\x1a\n\x00")], ["p1"]), {}, "[]"),
    # 2. Raw HTML in an attribute value ends where its writer meant; later outlines are kept.
    ("opml html in an attribute", "opml", "plain",
     '<opml version="2.0"><body><outline text="a"/><outline text="S" description="by '
     '<a href="https://x.org">B</a>."/><outline text="d"/></body></opml>', {}, "a\n\nS\n\nd"),
    ("opml html in the heading text", "opml", "plain",
     '<opml><body><outline text="by <a href="https://x.org">B</a>."/><outline text="d"/></body></opml>',
     {}, "by B.\n\nd"),
    ("opml quote stray but no markup", "opml", "plain",
     '<opml><body><outline text="a "b" c"/><outline text="d"/></body></opml>', {}, "a\n\nd"),
    # 3. Bibliography entries keep their titles; name parts and fields are separate words.
    ("docbook biblioentry", "docbook", "plain", BIBLIO, {},
     "The Unix Programming Environment Brian Kernighan 1984"),
    ("docbook personname", "docbook", "plain",
     "<article><para>By <personname><firstname>Rob</firstname><surname>Pike</surname></personname>."
     "</para></article>", {}, "By Rob Pike."),
    ("docbook bibliomixed keeps its punctuation", "docbook", "plain",
     "<article><bibliography><bibliomixed><title>T</title>, by <author><surname>K</surname>, "
     "<firstname>B</firstname></author>.</bibliomixed></bibliography></article>", {}, "T, by K, B."),
    # 4. Text written directly inside a definition list is the definition of the term before it.
    ("html text loose in a dl", "html", "plain", "<dl><dt>-gui</dt> the default on Windows</dl>", {},
     "-gui\n  the default on Windows"),
    ("html inline loose in a dl", "html", "plain", "<dl><dt>a</dt><dd>x</dd> more <b>bold</b><dt>b</dt></dl>",
     {}, "a\n  x\n  more bold\n\nb"),
    # 5. A rule in a table cell is as wide as its cell.
    ("plain rule in a cell", "html", "plain",
     "<table><tr><td>a</td></tr><tr><td><hr></td></tr></table>", {},
     "+-----+\n| a   |\n+-----+\n| --- |\n+-----+"),
    ("plain rule beside a wide cell", "html", "plain",
     "<table><tr><td>a long cell</td></tr><tr><td><hr></td></tr></table>", {},
     "+-------------+\n| a long cell |\n+-------------+\n| ----------- |\n+-------------+"),
    ("plain rule at the page width", "html", "plain", "<hr>", {"columns": 20}, "-" * 20),
    # 6. The wrong input is refused, saying what is missing.
    ("docx given an odt", "docx", "plain", ODT, {},
     RuntimeError("container error: not a DOCX package: no word/document.xml")),
    ("docx main part not xml", "docx", "plain", zip_of({"word/document.xml": ""}), {},
     RuntimeError("container error: word/document.xml is not well-formed XML")),
    ("ipynb given other json", "ipynb", "plain", '{"name": "x", "version": "1.0"}', {},
     RuntimeError('JSON error: not a notebook: no "cells", "metadata" or "nbformat" at the top level')),
    ("ipynb given a json array", "ipynb", "plain", "[1, 2]", {},
     RuntimeError("JSON error: not a notebook: the top-level value is not an object")),
    ("docx given a str", "docx", "plain", "PK\x03\x04", {},
     RuntimeError("format 'docx' converts binary data; use the byte-capable API (convert)")),
    ("odt given a str", "odt+native_numbering", "plain", "text", {},
     RuntimeError("format 'odt' converts binary data; use the byte-capable API (convert)")),
    ("epub given a str", "epub", "plain", "", {},
     RuntimeError("format 'epub' converts binary data; use the byte-capable API (convert)")),
    # RTF is read as bytes for its code pages, but it is text: a str is read as its UTF-8 bytes.
    ("rtf given a str", "rtf", "plain", "{\\rtf1\\ansi Hello}", {}, "Hello"),
    # 7. Messages name what there is, and where the fault is.
    ("extension not supported", "docx+smart", "plain", b"", {},
     RuntimeError("The extension 'smart' is not supported for docx.\nSupported extensions: auto_identifiers, "
                  "gfm_auto_identifiers, ascii_identifiers, citations, east_asian_line_breaks, styles, "
                  "native_numbering, empty_paragraphs.")),
    ("native end of input", "native", "plain", "[Para [Str", {},
     RuntimeError("parse error: unexpected end of input at line 1, column 11")),
    ("native wrong token", "native", "plain", 'Para [Space,\n  Str]', {},
     RuntimeError("parse error: expected a string, found RBracket at line 2, column 6")),
    ("native lexer fault", "native", "plain", 'Para [Str "caf\u00e9", Str "x\\q"]', {},
     RuntimeError("parse error: unknown string escape '\\q' at line 1, column 23")),
    ("native trailing input", "native", "plain", 'Para []\nPara []', {},
     RuntimeError("parse error: unexpected trailing input at line 2, column 1")),
]


@pytest.mark.parametrize("name,src,dst,data,options,expected", CASES, ids=[c[0] for c in CASES])
def test_case(name, src, dst, data, options, expected):
    if isinstance(expected, Exception):
        with pytest.raises(type(expected)) as e:
            zurezor.convert(src, dst, data, **options)
        assert str(e.value) == str(expected)
    else:
        assert zurezor.convert(src, dst, data, **options).rstrip("\n") == expected


def test_epub_picture_page_is_stored():
    data = epub([("p1", "images/p%201.jpg", "image/jpeg", JPEG)], ["p1"])
    tree = zurezor.convert("epub", "native", data)
    assert '( "images/p%201.jpg" , "" )' in tree
    # The picture's bytes travel with the document: an EPUB written from it holds them.
    out = zipfile.ZipFile(io.BytesIO(zurezor.convert("epub", "epub", data)))
    assert any(out.read(n) == JPEG for n in out.namelist())
