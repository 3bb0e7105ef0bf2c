"""EPUB2 and EPUB3 output through convert: the unpacked package, its documents and pages."""
import base64
import hashlib
import io
import json
import re
import shutil
import struct
import subprocess
import zipfile
import zlib
import xml.etree.ElementTree as ET

import pytest

from zurezor import convert
import growth
from trees import para

VERSIONS = ["epub2", "epub3"]


def png(width, height):
    """A valid RGB PNG of the given size, all black."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + b"\0\0\0" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


JPEG = base64.b64decode(
    "/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////////////////////////////////////////"
    "////////////////////////////wgALCAABAAEBAREA/8QAFBABAAAAAAAAAAAAAAAAAAAAAP/aAAgBAQABPxA=")


class Book:
    def __init__(self, data):
        self.data = data
        self.zip = zipfile.ZipFile(io.BytesIO(data))
        self.infos = self.zip.infolist()
        self.names = [i.filename for i in self.infos]

    def text(self, name):
        return self.zip.read(name).decode("utf-8")

    def chapters(self, d="EPUB"):
        return [n for n in self.names if re.fullmatch(re.escape(d) + r"/text/ch\d+\.xhtml", n)]

    def body(self, name):
        page = self.text(name)
        start = page.index(">", page.index("<body")) + 2
        return page[start:page.index("</body>")]


def book(src, to="epub3", fmt="markdown", **kw):
    return Book(convert(fmt, to, src, **kw))


def json_doc(blocks, meta=None):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": meta or {}, "blocks": blocks})


def s(text):
    return {"t": "Str", "c": text}


def header(level, text, ident=""):
    return {"t": "Header", "c": [level, [ident, [], []], [s(text)]]}


def meta_str(text):
    return {"t": "MetaString", "c": text}


# ---- package layout ---------------------------------------------------------------------------

LAYOUT = [
    # (options, expected entry names)
    ({}, ["mimetype", "META-INF/container.xml", "META-INF/com.apple.ibooks.display-options.xml",
          "EPUB/content.opf", "EPUB/toc.ncx", "EPUB/nav.xhtml", "EPUB/text/title_page.xhtml",
          "EPUB/styles/stylesheet1.css", "EPUB/text/ch001.xhtml", "EPUB/text/ch002.xhtml"]),
    ({"epub_cover_image": png(3, 2), "epub_stylesheets": ["a {}", "b {}"]},
     ["mimetype", "META-INF/container.xml", "META-INF/com.apple.ibooks.display-options.xml",
      "EPUB/content.opf", "EPUB/toc.ncx", "EPUB/nav.xhtml", "EPUB/text/title_page.xhtml",
      "EPUB/styles/stylesheet1.css", "EPUB/styles/stylesheet2.css", "EPUB/media/file0.png",
      "EPUB/text/cover.xhtml", "EPUB/text/ch001.xhtml", "EPUB/text/ch002.xhtml"]),
    ({"epub_subdirectory": ""},
     ["mimetype", "META-INF/container.xml", "META-INF/com.apple.ibooks.display-options.xml",
      "content.opf", "toc.ncx", "nav.xhtml", "text/title_page.xhtml", "styles/stylesheet1.css",
      "text/ch001.xhtml", "text/ch002.xhtml"]),
]


@pytest.mark.parametrize("version", VERSIONS)
@pytest.mark.parametrize("options,names", LAYOUT)
def test_package_layout(version, options, names):
    b = book("# A\n\ntext\n\n# B\n\nmore\n", version, **options)
    assert b.names == names
    first = b.infos[0]
    assert first.filename == "mimetype" and first.compress_type == zipfile.ZIP_STORED
    assert b.zip.read("mimetype") == b"application/epub+zip"
    # Every XML entry is deflated (a tiny stylesheet may stay stored: deflate keeps what is smaller).
    assert all(i.compress_type == zipfile.ZIP_DEFLATED for i in b.infos[1:]
               if i.filename.endswith((".xml", ".opf", ".ncx", ".xhtml")))
    for name in b.names:
        if name.endswith((".xml", ".opf", ".ncx", ".xhtml")):
            ET.fromstring(b.zip.read(name))  # well-formed


SUBDIRECTORIES = [
    # (value, directory of the publication files)
    (None, "EPUB"), ("OEBPS/", "OEBPS"), ("OEBPS///", "OEBPS"), ("/", ""), ("", ""), ("a/b", "a/b"),
    ("dir with space", "dir with space"), ("..x", "..x"),
]


@pytest.mark.parametrize("value,directory", SUBDIRECTORIES)
def test_subdirectory(value, directory):
    b = book("# A\n", epub_subdirectory=value)
    prefix = directory + "/" if directory else ""
    assert prefix + "content.opf" in b.names
    assert prefix + "text/ch001.xhtml" in b.names
    container = b.text("META-INF/container.xml")
    assert '<rootfile full-path="%scontent.opf" media-type="application/oebps-package+xml" />' % prefix in container


@pytest.mark.parametrize("value", ["../x", "/x", "a/../b", "a//b", "./a", "a/.", "a\\b", "..", "a\tb",
                                   "a\nb", "a\x7fb", "a\x85b", "/"[:0] + "//x/"])
def test_subdirectory_refused(value):
    with pytest.raises(RuntimeError) as info:
        convert("markdown", "epub", "# A\n", epub_subdirectory=value)
    assert str(info.value) == "container error: invalid EPUB subdirectory: " + value


def test_container_and_display_options():
    b = book("x")
    assert b.text("META-INF/container.xml") == (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">\n'
        '  <rootfiles>\n'
        '    <rootfile full-path="EPUB/content.opf" media-type="application/oebps-package+xml" />\n'
        '  </rootfiles>\n'
        '</container>\n')
    assert b.text("META-INF/com.apple.ibooks.display-options.xml") == (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<display_options>\n'
        '  <platform name="*">\n'
        '    <option name="specified-fonts">true</option>\n'
        '  </platform>\n'
        '</display_options>\n')


def test_same_input_same_bytes():
    src = "---\ntitle: T\n---\n\nintro\n\n# A\n\n[x](#b)\n\n# B {#b}\n\ny[^n]\n\n[^n]: note\n"
    for version in VERSIONS:
        assert convert("markdown", version, src) == convert("markdown", version, src)
    assert convert("markdown", "epub", src) == convert("markdown", "epub3", src)


# ---- chapters ----------------------------------------------------------------------------------

SPLIT_SRC = "# A\n\npa\n\n## B\n\npb\n\n### B1\n\n## C\n\npc\n\n# D\n\npd\n"

SPLITS = [
    # (split level, chapter heading ids in order)
    (None, [["a", "b", "b1", "c"], ["d"]]),
    (0, [["a", "b", "b1", "c"], ["d"]]),
    (1, [["a", "b", "b1", "c"], ["d"]]),
    (2, [["a"], ["b", "b1"], ["c"], ["d"]]),
    (3, [["a"], ["b"], ["b1"], ["c"], ["d"]]),
]


@pytest.mark.parametrize("version", VERSIONS)
@pytest.mark.parametrize("level,ids", SPLITS)
def test_split_level(version, level, ids):
    b = book(SPLIT_SRC, version, epub_split_level=level)
    chapters = b.chapters()
    assert chapters == ["EPUB/text/ch%03d.xhtml" % (i + 1) for i in range(len(ids))]
    for name, want in zip(chapters, ids):
        got = re.findall(r'<(?:section|div) id="([^"]+)"', b.body(name))
        assert got == want, name


def test_chapter_page_epub3():
    b = book("# Intro\n\nHello.\n", "epub3")
    assert b.text("EPUB/text/ch001.xhtml") == (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<!DOCTYPE html>\n'
        '<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops" '
        'lang="en-US" xml:lang="en-US">\n'
        '<head>\n'
        '  <meta charset="utf-8" />\n'
        '  <meta name="generator" content="brenk" />\n'
        '  <title>ch001.xhtml</title>\n'
        '  <style>\n'
        '  </style>\n'
        '  <link rel="stylesheet" type="text/css" href="../styles/stylesheet1.css" />\n'
        '</head>\n'
        '<body epub:type="bodymatter">\n'
        '<section id="intro" class="level1">\n'
        '<h1>Intro</h1>\n'
        '<p>Hello.</p>\n'
        '</section>\n'
        '</body>\n'
        '</html>\n')


def test_chapter_page_epub2():
    b = book("# Intro\n\nHello.\n", "epub2")
    assert b.text("EPUB/text/ch001.xhtml") == (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd">\n'
        '<html xmlns="http://www.w3.org/1999/xhtml" lang="en-US" xml:lang="en-US">\n'
        '<head>\n'
        '  <meta http-equiv="Content-Type" content="text/html; charset=utf-8" />\n'
        '  <meta http-equiv="Content-Style-Type" content="text/css" />\n'
        '  <meta name="generator" content="brenk" />\n'
        '  <title>ch001.xhtml</title>\n'
        '  <style type="text/css">\n'
        '  </style>\n'
        '  <link rel="stylesheet" type="text/css" href="../styles/stylesheet1.css" />\n'
        '</head>\n'
        '<body>\n'
        '<div id="intro" class="section level1">\n'
        '<h1>Intro</h1>\n'
        '<p>Hello.</p>\n'
        '</div>\n'
        '</body>\n'
        '</html>\n')


SECTION_CASES = [
    # (markdown, chapter bodies)
    ("text\n", ['<section id="section" class="level1 unnumbered">\n<h1 class="unnumbered"></h1>\n<p>text</p>\n</section>']),
    ("---\ntitle: My *Book*\n---\n\ntext\n",
     ['<section id="my-book" class="level1 unnumbered">\n<h1 class="unnumbered">My <em>Book</em></h1>\n'
      '<p>text</p>\n</section>']),
    ("---\ntitle: T\n---\n", ['<section id="t" class="level1 unnumbered">\n<h1 class="unnumbered">T</h1>\n</section>']),
    ("", []),
    ("# Intro\n\n# Intro\n", ['<section id="intro" class="level1">\n<h1>Intro</h1>\n</section>',
                              '<section id="intro-1" class="level1">\n<h1>Intro</h1>\n</section>']),
    ("# 1999\n\n# 2000\n", ['<section id="section" class="level1">\n<h1>1999</h1>\n</section>',
                            '<section id="section-1" class="level1">\n<h1>2000</h1>\n</section>']),
    ("# A {#intro .x k=v}\n", ['<section id="intro" class="level1 x" data-k="v">\n<h1 class="x" data-k="v">A</h1>\n</section>']),
    ("> # Quoted\n", ['<section id="section" class="level1 unnumbered">\n<h1 class="unnumbered"></h1>\n'
                      '<blockquote>\n<h1 id="quoted">Quoted</h1>\n</blockquote>\n</section>']),
]


@pytest.mark.parametrize("src,bodies", SECTION_CASES)
def test_sections(src, bodies):
    b = book(src, "epub3")
    assert [b.body(n).rstrip("\n") for n in b.chapters()] == bodies


def test_heading_ids_avoid_document_ids():
    blocks = [{"t": "Para", "c": [{"t": "Span", "c": [["introduction", [], []], [s("x")]]}]},
              header(1, "Introduction"), header(1, "Introduction")]
    b = book(json_doc(blocks), fmt="json")
    ids = [re.findall(r'<section id="([^"]+)"', b.body(n)) for n in b.chapters()]
    assert ids == [["section"], ["introduction-1"], ["introduction-2"]]


def test_chapter_one_thousand():
    b = book("".join("# H\n\n" for _ in range(1000)))
    assert b.chapters()[-1] == "EPUB/text/ch1000.xhtml"
    assert '<item id="ch1000_xhtml" href="text/ch1000.xhtml" media-type="application/xhtml+xml" />' in b.text("EPUB/content.opf")


# ---- links, notes, tables, code, math, numbering -------------------------------------------------

def test_internal_links_point_into_chapter_files():
    src = ("# One\n\n[to two](#two) [to span](#sp) [nowhere](#nowhere) [bare](#) [other](other.html#x)\n\n"
           "# Two {#two}\n\n[back](#one) [here](#two) [s]{#sp}\n")
    b = book(src)
    one, two = (b.body(n) for n in b.chapters())
    assert '<a href="ch002.xhtml#two">to two</a>' in one
    assert '<a href="ch002.xhtml#sp">to span</a>' in one
    # Links to nothing the book holds are their text.
    assert '</a> nowhere bare other</p>' in one
    assert '<a href="ch001.xhtml#one">back</a>' in two
    assert '<a href="ch002.xhtml#two">here</a>' in two


def test_identifier_in_two_chapters_maps_to_the_first():
    blocks = [header(1, "A"), {"t": "Para", "c": [{"t": "Span", "c": [["dup", [], []], [s("x")]]}]},
              header(1, "B"), {"t": "Para", "c": [{"t": "Span", "c": [["dup", [], []], [s("y")]]},
                                                   {"t": "Link", "c": [["", [], []], [s("l")], ["#dup", ""]]}]}]
    b = book(json_doc(blocks), fmt="json")
    assert '<a href="ch001.xhtml#dup">l</a>' in b.body("EPUB/text/ch002.xhtml")


def test_table_identifier_is_mapped():
    src = "# A\n\n[t](#tab)\n\n# B\n\n| a |\n|---|\n| 1 |\n\n: cap {#tab}\n"
    b = book(src)
    assert '<a href="ch002.xhtml#tab">t</a>' in b.body("EPUB/text/ch001.xhtml")


@pytest.mark.parametrize("version,marks", [
    ("epub3", ['epub:type="noteref"', '<aside epub:type="footnote"', 'epub:type="footnotes"']),
    ("epub2", ['class="footnote-ref"', 'class="footnotes']),
])
def test_notes_stay_in_their_chapter(version, marks):
    b = book("# A\n\nx[^1]\n\n# B\n\ny[^2]\n\n[^1]: first\n\n[^2]: second\n", version)
    one, two = (b.body(n) for n in b.chapters())
    assert "first" in one and "second" not in one
    assert "second" in two and "first" not in two
    for m in marks:
        assert m in one


@pytest.mark.parametrize("version,item", [
    ("epub3", '<li><label><input type="checkbox" checked="" />done</label></li>'),
    ("epub2", "<li>\u2612 done</li>"),
])
def test_task_lists(version, item):
    body = book("# A\n\n- [x] done\n- [ ] open\n", version).body("EPUB/text/ch001.xhtml")
    assert item in body


def test_tables_render():
    b = book("# T\n\n| a | b |\n|---|--:|\n| 1 | 2 |\n")
    body = b.body("EPUB/text/ch001.xhtml")
    assert "<table>" in body and "<th>a</th>" in body


def test_highlighted_code_carries_the_theme_css():
    src = "# A\n\n```rust\nfn main() {}\n```\n\n# B\n\nplain\n"
    b = book(src, highlight_style="pygments")
    a_page, b_page = (b.text(n) for n in b.chapters())
    assert 'class="sourceCode' in a_page
    style = a_page[a_page.index("<style>\n") + 8:a_page.index("  </style>")]
    assert "code span.kw" in style and style.endswith("\n")
    assert "<style>\n  </style>" in b_page
    plain = book(src)
    assert all("<style>\n  </style>" in plain.text(n) for n in plain.chapters())


def test_katex_flag():
    assert '<span class="math inline">x^2</span>' in book("$x^2$", math_method="katex").body("EPUB/text/ch001.xhtml")
    assert r'<span class="math inline">\(x^2\)</span>' in book("$x^2$").body("EPUB/text/ch001.xhtml")


@pytest.mark.parametrize("version", VERSIONS)
def test_number_sections(version):
    b = book("# A\n\n## B\n\n# C {.unnumbered}\n", version, number_sections=True, toc=True)
    body = b.body("EPUB/text/ch001.xhtml")
    assert '<span class="header-section-number">1</span> A' in body
    assert '<span class="header-section-number">1.1</span> B' in body
    assert 'id="a"' in body and 'id="b"' in body
    nav = b.text("EPUB/nav.xhtml")
    assert '<a href="text/ch001.xhtml#a"><span class="section-header-number">1</span>\u00a0A</a>' in nav
    ncx = b.text("EPUB/toc.ncx")
    assert "<text>1.1 B</text>" in ncx


# ---- images and cover ------------------------------------------------------------------------------

# Pictures packaged from a notebook's attachments, some inside the descriptions of pictures the
# book cannot hold and inside links to nothing: files are numbered in order of first use, the
# descriptions keep the pictures they hold. The package SHA-1s are those of the earlier writer.
NESTED_PICTURES = ("# A\n\n![x ![in](attachment:b.png) y](gone.png) ![a](attachment:a.png) "
                   "[see ![c](attachment:c.png) <b>raw</b>](#nowhere) "
                   "![![deep ![d](attachment:b.png)](http://r.example/o.png)](attachment:a.png)\n\n"
                   "# B\n\n*![again](attachment:c.png)* ![w](http://x.example/w.png \"t\") <i>r</i>\n")


@pytest.mark.parametrize("version,sha1", [("epub2", "edfe065c06807fabe4cb35d1392ed7a7d42c4516"),
                                          ("epub3", "b0acb0eaeac1dbcc1e17f2049bf99c7178734e07")])
def test_pictures_inside_descriptions(version, sha1):
    picture = b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x03\0\0\0\x02\x08\x06\0\0\0rest"
    cell = {"cell_type": "markdown", "metadata": {}, "source": NESTED_PICTURES,
            "attachments": {n: {"image/png": base64.b64encode(picture + n.encode()).decode()}
                            for n in ["a.png", "b.png", "c.png"]}}
    out = convert("ipynb", version, json.dumps({"nbformat": 4, "nbformat_minor": 4, "metadata": {}, "cells": [cell]}))
    b = Book(out)
    assert [n for n in b.names if "/media/" in n] == ["EPUB/media/file0.png", "EPUB/media/file1.png",
                                                      "EPUB/media/file2.png"]
    assert b.zip.read("EPUB/media/file0.png") == picture + b"b.png"
    assert b.zip.read("EPUB/media/file2.png") == picture + b"c.png"
    body = b.body("EPUB/text/ch001.xhtml")
    assert ('<p>x <img src="../media/file0.png" alt="in" /> y <img src="../media/file1.png" alt="a" /> see '
            '<img src="../media/file2.png" alt="c" /> <b>raw</b> <img src="../media/file1.png" alt="deep d" /></p>') in body
    assert ('<p><em><img src="../media/file2.png" alt="again" /></em> '
            '<a href="http://x.example/w.png" title="t">w</a> <i>r</i></p>') in body
    assert hashlib.sha1(out).hexdigest() == sha1


@pytest.mark.parametrize("version", VERSIONS)
def test_unpackaged_images_become_their_description(version):
    src = ("# A\n\n![remote *pic*](http://example.com/a.png) ![missing](images/a.png) ![abs](/abs/a.png) "
           "![proto](//host/a.png) ![drive](C:/pics/a.png) ![frag](#x) ![data](data:image/png;base64,iVBORw0KGgo=)\n")
    body = book(src, version).body("EPUB/text/ch001.xhtml")
    # A picture on the web stays reachable: its description links to it.
    assert '<a href="http://example.com/a.png">remote <em>pic</em></a> missing abs proto drive frag <img' in body
    assert 'src="data:image/png;base64,iVBORw0KGgo="' in body
    assert body.count("<img") == 1


COVERS = [
    # (bytes, file name, media type, cover page image line)
    (png(30, 20), "file0.png", "image/png",
     '<image width="30" height="20" xlink:href="../media/file0.png" />'),
    (JPEG, "file0.jpg", "image/jpeg", '<image width="1" height="1" xlink:href="../media/file0.jpg" />'),
    (b"GIF89a\x05\x00\x07\x00" + bytes(20), "file0.gif", "image/gif",
     '<image width="5" height="7" xlink:href="../media/file0.gif" />'),
    (b'<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>', "file0.svg",
     "image/svg+xml",
     '<image width="100%" height="100%" preserveAspectRatio="xMidYMid meet" xlink:href="../media/file0.svg" />'),
    (b"RIFF\0\0\0\0WEBPVP8 " + bytes(20), "file0.webp", "image/webp",
     '<image width="100%" height="100%" preserveAspectRatio="xMidYMid meet" xlink:href="../media/file0.webp" />'),
    # Bytes that announce nothing: the type of the name convert gives ("cover.jpg").
    (b"nothing", "file0.jpg", "image/jpeg",
     '<image width="100%" height="100%" preserveAspectRatio="xMidYMid meet" xlink:href="../media/file0.jpg" />'),
]


@pytest.mark.parametrize("version", VERSIONS)
@pytest.mark.parametrize("data,file,mime,image", COVERS)
def test_cover(version, data, file, mime, image):
    b = book("# A\n", version, epub_cover_image=data)
    assert b.zip.read("EPUB/media/" + file) == data
    opf = b.text("EPUB/content.opf")
    item_id = file.replace(".", "_")
    if version == "epub3":
        assert '<item properties="cover-image" id="%s" href="media/%s" media-type="%s" />' % (item_id, file, mime) in opf
        assert '<item id="cover_xhtml" href="text/cover.xhtml" media-type="application/xhtml+xml" properties="svg" />' in opf
    else:
        assert '<item id="%s" href="media/%s" media-type="%s" />' % (item_id, file, mime) in opf
        assert '<item id="cover_xhtml" href="text/cover.xhtml" media-type="application/xhtml+xml" />' in opf
    assert '<meta name="cover" content="%s" />' % item_id in opf
    assert '<reference type="cover" title="Cover" href="text/cover.xhtml" />' in opf
    assert re.search(r'<spine toc="ncx">\n    <itemref idref="cover_xhtml" />\n    <itemref idref="title_page_xhtml" linear="no" />', opf)
    page = b.body("EPUB/text/cover.xhtml")
    assert page.startswith('<div id="cover-image">\n<svg xmlns="http://www.w3.org/2000/svg" '
                           'xmlns:xlink="http://www.w3.org/1999/xlink" version="1.1"')
    assert image in page
    assert '<body id="cover">' in b.text("EPUB/text/cover.xhtml")
    assert '<meta name="cover" content="%s" />' % item_id in b.text("EPUB/toc.ncx")


def test_cover_view_box():
    page = book("x", epub_cover_image=png(30, 20)).body("EPUB/text/cover.xhtml")
    assert 'viewBox="0 0 30 20" preserveAspectRatio="xMidYMid">' in page


@pytest.mark.parametrize("version", VERSIONS)
def test_raw_math_svg_and_script_set_manifest_properties(version):
    src = ('# M\n\n<math xmlns="http://www.w3.org/1998/Math/MathML"><mi>x</mi></math>\n\n# S\n\n'
           '<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"></svg>\n\n# P\n\n<script>var a;</script>\n\n'
           '# T\n\n`<math>` &lt;svg>\n')
    opf = book(src, version).text("EPUB/content.opf")
    items = re.findall(r'<item id="(ch\d+_xhtml)"[^>]*?(?: properties="([^"]*)")? />', opf)
    if version == "epub3":
        # Raw scripts are not written into a book.
        assert items == [("ch001_xhtml", "mathml"), ("ch002_xhtml", "svg"), ("ch003_xhtml", ""), ("ch004_xhtml", "")]
    else:
        assert all(p == "" for _, p in items) and len(items) == 4


PROPERTY_CASES = [
    ("both, svg first", '# A\n\n<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"></svg>\n\n'
     '<math xmlns="http://www.w3.org/1998/Math/MathML"><mi>x</mi></math>\n', "mathml svg"),
    ("longer names", "# A\n\n<mathx>a</mathx> <svgs>b</svgs>\n", ""),
    ("math after many tags", "# A\n\n" + "*a* **b** `c`\n\n" * 50 + "<math><mi>y</mi></math>\n", "mathml"),
    ("closing tag only", "# A\n\n</svg> x\n", ""),
]


@pytest.mark.parametrize("name,src,props", PROPERTY_CASES, ids=[c[0] for c in PROPERTY_CASES])
def test_chapter_properties(name, src, props):
    opf = book(src, "epub3").text("EPUB/content.opf")
    assert re.findall(r'<item id="(ch\d+_xhtml)"[^>]*?(?: properties="([^"]*)")? />', opf) == [("ch001_xhtml", props)]


# Links to nothing the book holds give way to their text; raw HTML inside them is settled
# with the text it joins, its own links pointed into the book.
DANGLING_LINK_CASES = [
    ('raw HTML in a link to nothing',
     '# A {#a}\n\n[x <b>bold</b> y](#missing) and [z <i>i</i>](#a).\n',
     '<section id="a" class="level1">\n<h1>A</h1>\n<p>x <b>bold</b> y and <a href="ch001.xhtml#a">z <i>i</i></a>.</p>\n</section>\n'),
    ('raw HTML in a link with attributes to nothing',
     '# A\n\n[x <b>b</b>](#missing){#keep .c} after.\n',
     '<section id="a" class="level1">\n<h1>A</h1>\n<p><span id="keep" class="c">x <b>b</b></span> after.</p>\n</section>\n'),
    ('hidden markup in a link to nothing',
     '# A\n\n[a <script>s</script> b](other.md) c <span hidden>h</span> d\n',
     '<section id="a" class="level1">\n<h1>A</h1>\n<p>a b c <span hidden="">h</span> d</p>\n</section>\n'),
    ('raw link inside a link to nothing',
     '# A {#a}\n\n[see <a href="#a">here</a> too](#gone)\n',
     '<section id="a" class="level1">\n<h1>A</h1>\n<p>see <a href="ch001.xhtml#a">here</a> too</p>\n</section>\n'),
    ('raw HTML in lists nested in links and beside them',
     '# A {#a}\n\n[*a <b>b</b>* c](#gone) <br> [plain](#gone) *<u>u</u>* [to *<i>A</i>*](#a)\n',
     '<section id="a" class="level1">\n<h1>A</h1>\n<p><em>a <b>b</b></em> c <br /> plain <em><u>u</u></em> '
     '<a href="ch001.xhtml#a">to <em><i>A</i></em></a></p>\n</section>\n'),
]


@pytest.mark.parametrize("name,src,expected", DANGLING_LINK_CASES, ids=[c[0] for c in DANGLING_LINK_CASES])
def test_links_to_nothing_with_raw_html(name, src, expected):
    b = book(src, "epub3")
    assert b.body("EPUB/text/ch001.xhtml") == expected


def test_untrusted_input_is_made_safe():
    src = "# A\n\n[a](javascript:alert(1)) ![i](data:image/svg+xml;base64,PHN2Zz4=) [b](#a)\n"
    body = book(src, fmt="markdown-raw_html").body("EPUB/text/ch001.xhtml")
    assert '<p>a i <a href="ch001.xhtml#a">b</a>' in body


def test_raw_math_in_a_heading_stays_out_of_the_navigation_document():
    b = book('# A <math xmlns="http://www.w3.org/1998/Math/MathML"><mi>x</mi></math>\n')
    opf = b.text("EPUB/content.opf")
    assert '<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav" />' in opf
    assert '<a href="text/ch001.xhtml#a-x">A x</a>' in b.text("EPUB/nav.xhtml")
    assert "<math" in b.body("EPUB/text/ch001.xhtml")


# ---- title page, spine, stylesheets ---------------------------------------------------------------

@pytest.mark.parametrize("version,body", [
    ("epub3", '<section epub:type="titlepage" class="titlepage">\n</section>\n'),
    ("epub2", '<div class="titlepage"></div>\n'),
])
def test_empty_book(version, body):
    b = book("", version)
    assert b.chapters() == []
    assert b.body("EPUB/text/title_page.xhtml") == body
    opf = b.text("EPUB/content.opf")
    assert '<itemref idref="title_page_xhtml" linear="yes" />' in opf
    assert '<dc:title id="epub-title-1">UNTITLED</dc:title>' in opf
    assert '<reference type="toc" title="UNTITLED" href="nav.xhtml" />' in opf
    nav = b.text("EPUB/nav.xhtml")
    assert '<ol class="toc"><li id="toc-li-1"><a href="text/title_page.xhtml">UNTITLED</a></li></ol>' in nav
    ncx = b.text("EPUB/toc.ncx")
    assert ncx.count("<navPoint") == 1 and '<navPoint id="navPoint-0">' in ncx
    with_toc = book("", version, toc=True).text("EPUB/content.opf")
    assert '<itemref idref="title_page_xhtml" linear="no" />\n    <itemref idref="nav" />' in with_toc


TITLE_META = ("---\ntitle: The *Book*\nsubtitle: Sub\nauthor: [Ann, Bob]\npublisher: P & Co\ndate: 2020-01-02\n"
              "rights: All *rights*\n---\n\ntext\n")


def test_title_page_epub3():
    b = book(TITLE_META, "epub3")
    assert b.body("EPUB/text/title_page.xhtml") == (
        '<section epub:type="titlepage" class="titlepage">\n'
        '  <h1 class="title">The <em>Book</em></h1>\n'
        '  <p class="subtitle">Sub</p>\n'
        '  <p class="author">Ann</p>\n'
        '  <p class="author">Bob</p>\n'
        '  <p class="publisher">P &amp; Co</p>\n'
        '  <p class="date">2020-01-02</p>\n'
        '  <div class="rights">All <em>rights</em></div>\n'
        '</section>\n')
    assert "<title>The Book</title>" in b.text("EPUB/text/title_page.xhtml")
    assert '<body epub:type="frontmatter">' in b.text("EPUB/text/title_page.xhtml")
    assert '<itemref idref="title_page_xhtml" linear="yes" />' in b.text("EPUB/content.opf")


def test_title_page_epub2():
    b = book("---\ntitle: T\nauthor: A\n---\n", "epub2")
    assert b.body("EPUB/text/title_page.xhtml") == '  <h1 class="title">T</h1>\n  <p class="author">A</p>\n'


def test_builtin_and_given_stylesheets():
    b = book("x")
    css = b.text("EPUB/styles/stylesheet1.css")
    assert css.startswith("/*") and '@namespace epub "http://www.idpf.org/2007/ops";' in css
    assert "span.header-section-number" in css
    given = book("x", epub_stylesheets=["p { a: 1 }", "q {}", "r {}"])
    assert [given.text("EPUB/styles/stylesheet%d.css" % i) for i in (1, 2, 3)] == ["p { a: 1 }", "q {}", "r {}"]
    assert "EPUB/styles/stylesheet4.css" not in given.names
    page = given.text("EPUB/text/ch001.xhtml")
    assert page.count('<link rel="stylesheet"') == 3
    assert '<link rel="stylesheet" type="text/css" href="../styles/stylesheet3.css" />' in page
    opf = given.text("EPUB/content.opf")
    assert '<item id="stylesheet3" href="styles/stylesheet3.css" media-type="text/css" />' in opf
    nav = given.text("EPUB/nav.xhtml")
    assert '<link rel="stylesheet" type="text/css" href="styles/stylesheet1.css" />' in nav


# ---- metadata and the package document --------------------------------------------------------------

META_SRC = """---
title: A "quoted" title
author: Ann Author
creator:
  - text: Cy Creator
    role: edt
    file-as: Creator, Cy
  - Dee
contributor: [Con]
lang: de-DE
identifier:
  - plain-id
  - text: 9780000000000
    scheme: ISBN-13
rights: CC BY
subject: [one, ""]
description: About it.
publisher: Pub
date: 2021-05-06
---

text
"""


def metadata_block(opf):
    return opf[opf.index("<metadata"):opf.rindex("</metadata>")]


def test_metadata_epub3():
    opf = book(META_SRC, "epub3").text("EPUB/content.opf")
    assert opf.startswith(
        '<?xml version="1.0" encoding="UTF-8"?>\n<package version="3.0" xmlns="http://www.idpf.org/2007/opf" '
        'xml:lang="de-DE" unique-identifier="epub-id-1" '
        'prefix="ibooks: http://vocabulary.itunes.apple.com/rdf/ibooks/vocabulary-extensions-1.0/">\n')
    assert metadata_block(opf) == (
        '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:opf="http://www.idpf.org/2007/opf">\n'
        '    <dc:identifier id="epub-id-1">plain-id</dc:identifier>\n'
        '    <dc:identifier id="epub-id-2">9780000000000</dc:identifier>\n'
        '    <meta refines="#epub-id-2" property="identifier-type" scheme="onix:codelist5">15</meta>\n'
        '    <dc:title id="epub-title-1">A \u201cquoted\u201d title</dc:title>\n'
        '    <dc:date id="epub-date">2021-05-06</dc:date>\n'
        '    <dc:language>de-DE</dc:language>\n'
        '    <dc:creator id="epub-creator-1">Ann Author</dc:creator>\n'
        '    <meta refines="#epub-creator-1" property="role" scheme="marc:relators">aut</meta>\n'
        '    <dc:creator id="epub-creator-2">Cy Creator</dc:creator>\n'
        '    <meta refines="#epub-creator-2" property="file-as">Creator, Cy</meta>\n'
        '    <meta refines="#epub-creator-2" property="role" scheme="marc:relators">edt</meta>\n'
        '    <dc:creator id="epub-creator-3">Dee</dc:creator>\n'
        '    <meta refines="#epub-creator-3" property="role" scheme="marc:relators">aut</meta>\n'
        '    <dc:contributor id="epub-contributor-1">Con</dc:contributor>\n'
        '    <dc:subject id="subject-1">one</dc:subject>\n'
        '    <dc:subject id="subject-2"></dc:subject>\n'
        '    <dc:description>About it.</dc:description>\n'
        '    <dc:publisher>Pub</dc:publisher>\n'
        '    <dc:rights>CC BY</dc:rights>\n'
        '    <meta property="dcterms:modified">1970-01-01T00:00:01Z</meta>\n'
        '    <meta property="schema:accessMode">textual</meta>\n'
        '    <meta property="schema:accessModeSufficient">textual</meta>\n'
        '    <meta property="schema:accessibilityFeature">alternativeText</meta>\n'
        '    <meta property="schema:accessibilityFeature">readingOrder</meta>\n'
        '    <meta property="schema:accessibilityFeature">structuralNavigation</meta>\n'
        '    <meta property="schema:accessibilityFeature">tableOfContents</meta>\n'
        '    <meta property="schema:accessibilityHazard">none</meta>\n'
        '  ')


def test_metadata_epub2():
    opf = book(META_SRC, "epub2").text("EPUB/content.opf")
    assert opf.startswith('<?xml version="1.0" encoding="UTF-8"?>\n<package version="2.0" '
                          'xmlns="http://www.idpf.org/2007/opf" unique-identifier="epub-id-1">\n')
    assert metadata_block(opf) == (
        '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:opf="http://www.idpf.org/2007/opf">\n'
        '    <dc:identifier id="epub-id-1">plain-id</dc:identifier>\n'
        '    <dc:identifier id="epub-id-2" opf:scheme="ISBN-13">9780000000000</dc:identifier>\n'
        '    <dc:title id="epub-title-1">A \u201cquoted\u201d title</dc:title>\n'
        '    <dc:date id="epub-date-1">2021-05-06</dc:date>\n'
        '    <dc:language>de-DE</dc:language>\n'
        '    <dc:creator id="epub-creator-1" opf:role="aut">Ann Author</dc:creator>\n'
        '    <dc:creator id="epub-creator-2" opf:file-as="Creator, Cy" opf:role="edt">Cy Creator</dc:creator>\n'
        '    <dc:creator id="epub-creator-3" opf:role="aut">Dee</dc:creator>\n'
        '    <dc:contributor id="epub-contributor-1">Con</dc:contributor>\n'
        '    <dc:subject id="subject-1">one</dc:subject>\n'
        '    <dc:subject id="subject-2"></dc:subject>\n'
        '    <dc:description>About it.</dc:description>\n'
        '    <dc:publisher>Pub</dc:publisher>\n'
        '    <dc:rights>CC BY</dc:rights>\n'
        '  ')


def test_language_reaches_every_page():
    b = book("---\nlang: fr\n---\n\n# A\n", "epub3")
    for name in ["EPUB/text/ch001.xhtml", "EPUB/text/title_page.xhtml", "EPUB/nav.xhtml"]:
        assert 'lang="fr" xml:lang="fr"' in b.text(name)


def test_default_identifier_is_a_digest_of_the_chapters():
    a = book("# A\n\nx\n").text("EPUB/content.opf")
    b = book("# A\n\ny\n").text("EPUB/content.opf")
    ida = re.search(r'<dc:identifier id="epub-id-1">(urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})<', a)
    idb = re.search(r'<dc:identifier id="epub-id-1">([^<]*)<', b)
    assert ida and idb and ida.group(1) != idb.group(1)
    empty = book("").text("EPUB/content.opf")
    assert '<dc:identifier id="epub-id-1">urn:uuid:da39a3ee-5e6b-4b0d-3255-bfef95601890</dc:identifier>' in empty
    assert 'refines="#epub-id-1"' not in empty


METADATA_XML_CASES = [
    # (metadata xml, strings in the metadata block, strings not in it)
    ("<dc:title>  Other  </dc:title><dc:title></dc:title>", ['<dc:title id="epub-title-1">Other</dc:title>'], []),
    ('<dc:creator opf:role="ill" opf:file-as="Z, Y">Y Z</dc:creator>',
     ['<dc:creator id="epub-creator-1">Y Z</dc:creator>',
      '<meta refines="#epub-creator-1" property="file-as">Z, Y</meta>',
      '<meta refines="#epub-creator-1" property="role" scheme="marc:relators">ill</meta>',
      '<dc:contributor id="epub-contributor-1">Con</dc:contributor>'], ["Ann Author"]),
    ('<meta property="belongs-to-collection">Series &amp;amp; more &#38;</meta>',
     ['<meta property="belongs-to-collection">Series &amp;amp; more &amp;#38;</meta>'], []),
    ('<dc:identifier opf:scheme="DOI">10.1/x</dc:identifier>',
     ['<dc:identifier id="epub-id-1">10.1/x</dc:identifier>',
      '<meta refines="#epub-id-1" property="identifier-type" scheme="onix:codelist5">06</meta>'], ["plain-id"]),
    ('<metadata><dc:title>Inner</dc:title></metadata>',
     ['<metadata>&lt;dc:title&gt;Inner&lt;/dc:title&gt;</metadata>'], ['>Inner</dc:title>']),
    ('<meta property="dcterms:modified">2000-01-01T00:00:00Z</meta>',
     ['<meta property="dcterms:modified">2000-01-01T00:00:00Z</meta>\n    <dc:rights>'],
     ["1970-01-01T00:00:01Z</meta>"]),
    ('<meta a=b c="d"/>', ['<meta a="" b="" c="d"></meta>'], []),
    ('<dc:language>nl</dc:language><dc:subject>s1</dc:subject><dc:publisher>Q</dc:publisher>',
     ['<dc:language>nl</dc:language>', '<dc:subject id="subject-1">s1</dc:subject>', '<dc:publisher>Q</dc:publisher>'],
     ['>one<']),
    # Names that cannot be written as they are, or bound to no declared namespace, are dropped.
    ('<meta a"b="1" ok="2">x</meta><foo:bar>y</foo:bar><x<y>z</x<y><1a>n</1a><opf:meta xml:lang="en" '
     'xmlns="http://evil" xmlns:q="u" q:r="s" ok="1" ok="2">w</opf:meta>',
     ['<meta ok="2">x</meta>', '<opf:meta xml:lang="en" ok="1">w</opf:meta>'], ["foo:bar", "evil", "q:r", ">n<", ">z<"]),
]


@pytest.mark.parametrize("xml,present,absent", METADATA_XML_CASES)
def test_metadata_xml(xml, present, absent):
    opf = book(META_SRC, "epub3", epub_metadata_xml=xml).text("EPUB/content.opf")
    ET.fromstring(opf.encode())
    md = metadata_block(opf)
    for p in present:
        assert p in md, p
    for a in absent:
        assert a not in md, a


def test_metadata_xml_epub2():
    xml = ('<dc:creator opf:role="ill" opf:file-as="Z, Y">Y Z</dc:creator><dc:identifier opf:scheme="DOI">10.1/x'
           '</dc:identifier><meta name="calibre:series" content="S"/><x"y>z</x"y>')
    md = metadata_block(book(META_SRC, "epub2", epub_metadata_xml=xml).text("EPUB/content.opf"))
    assert '<dc:creator id="epub-creator-1" opf:file-as="Z, Y" opf:role="ill">Y Z</dc:creator>' in md
    assert '<dc:identifier id="epub-id-1" opf:scheme="DOI">10.1/x</dc:identifier>' in md
    assert '<meta name="calibre:series" content="S"></meta>' in md
    assert "Ann Author" not in md and "plain-id" not in md and ">z<" not in md


def test_metadata_xml_cover_meta_wins():
    opf = book("x", epub_metadata_xml='<meta name="cover" content="mine"/>', epub_cover_image=png(1, 1)).text("EPUB/content.opf")
    assert '<meta name="cover" content="mine"></meta>' in opf
    assert 'content="file0_png"' not in opf
    assert '<reference type="cover" title="Cover" href="text/cover.xhtml" />' in opf


def test_metadata_xml_title_reaches_package_not_title_page():
    b = book("---\ntitle: Doc\n---\n\nx\n", epub_metadata_xml="<dc:title>Pkg</dc:title>")
    assert "<title>Pkg</title>" in b.text("EPUB/text/title_page.xhtml")
    assert '<h1 class="title">Doc</h1>' in b.text("EPUB/text/title_page.xhtml")
    assert "<docTitle>\n    <text>Pkg</text>" in b.text("EPUB/toc.ncx")
    assert "<text>Doc</text>" in b.text("EPUB/toc.ncx")


# ---- navigation ----------------------------------------------------------------------------------------

def test_toc_ncx():
    b = book("---\ntitle: B\n---\n\n# A\n\n## A1\n\n#### deep\n\n# C[^n]\n\n[^n]: note\n", "epub2")
    ncx = b.text("EPUB/toc.ncx")
    uid = re.search(r'<dc:identifier id="epub-id-1">([^<]*)<', b.text("EPUB/content.opf")).group(1)
    assert ncx == (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<ncx version="2005-1" xmlns="http://www.daisy.org/z3986/2005/ncx/">\n'
        '  <head>\n'
        '    <meta name="dtb:uid" content="%s" />\n'
        '    <meta name="dtb:depth" content="1" />\n'
        '    <meta name="dtb:totalPageCount" content="0" />\n'
        '    <meta name="dtb:maxPageNumber" content="0" />\n'
        '  </head>\n'
        '  <docTitle>\n'
        '    <text>B</text>\n'
        '  </docTitle>\n'
        '  <navMap>\n'
        '    <navPoint id="navPoint-0">\n'
        '      <navLabel>\n'
        '        <text>B</text>\n'
        '      </navLabel>\n'
        '      <content src="text/title_page.xhtml" />\n'
        '    </navPoint>\n'
        '    <navPoint id="navPoint-1">\n'
        '      <navLabel>\n'
        '        <text>A</text>\n'
        '      </navLabel>\n'
        '      <content src="text/ch001.xhtml#a" />\n'
        '      <navPoint id="navPoint-2">\n'
        '        <navLabel>\n'
        '          <text>A1</text>\n'
        '        </navLabel>\n'
        '        <content src="text/ch001.xhtml#a1" />\n'
        '      </navPoint>\n'
        '    </navPoint>\n'
        '    <navPoint id="navPoint-3">\n'
        '      <navLabel>\n'
        '        <text>C</text>\n'
        '      </navLabel>\n'
        '      <content src="text/ch002.xhtml#c" />\n'
        '    </navPoint>\n'
        '  </navMap>\n'
        '</ncx>\n') % uid


@pytest.mark.parametrize("depth,items", [(1, 2), (2, 3), (None, 3), (4, 4)])
def test_toc_depth(depth, items):
    nav = book("# A\n\n## A1\n\n#### deep\n\n# C\n", toc_depth=depth).text("EPUB/nav.xhtml")
    assert nav.count("<li id=\"toc-li-") == items


def test_nav_epub3_with_cover_and_toc():
    b = book("# A [link](http://x.org) and[^1]\n\n## B\n\n[^1]: n\n", "epub3", toc=True, epub_cover_image=png(1, 1))
    assert b.body("EPUB/nav.xhtml") == (
        '<nav epub:type="toc" role="doc-toc" id="toc"><h1 id="toc-title">UNTITLED</h1>'
        '<ol class="toc"><li id="toc-li-1"><a href="text/ch001.xhtml#a-link-and">A link and</a>'
        '<ol class="toc"><li id="toc-li-2"><a href="text/ch001.xhtml#b">B</a></li></ol></li></ol></nav>\n'
        '<nav epub:type="landmarks" id="landmarks" hidden="hidden">\n'
        '  <ol>\n'
        '    <li>\n      <a href="text/title_page.xhtml" epub:type="titlepage">Title Page</a>\n    </li>\n'
        '    <li>\n      <a href="text/cover.xhtml" epub:type="cover">Cover</a>\n    </li>\n'
        '    <li>\n      <a href="#toc" epub:type="toc">Table of Contents</a>\n    </li>\n'
        '  </ol>\n'
        '</nav>\n')
    opf = b.text("EPUB/content.opf")
    assert ('<itemref idref="cover_xhtml" />\n    <itemref idref="title_page_xhtml" linear="no" />\n'
            '    <itemref idref="nav" />\n    <itemref idref="ch001_xhtml" />') in opf


def test_nav_epub2():
    b = book("---\ntitle: a < b & c\n---\n\n# A\n", "epub2")
    assert b.body("EPUB/nav.xhtml") == (
        '<div id="toc"><h1 id="toc-title">a &lt; b &amp; c</h1><ol class="toc"><li id="toc-li-1">'
        '<a href="text/ch001.xhtml#a">A</a></li></ol></div>\n')
    assert "<title>a &lt; b &amp; c</title>" in b.text("EPUB/nav.xhtml")
    assert "<nav" not in b.text("EPUB/nav.xhtml")


# ---- hostile input -------------------------------------------------------------------------------------

def deep_levels(n):
    return json_doc([header(i + 1, "h") for i in range(n)])


def nested_divs(n):
    inner = '{"t":"Div","c":[["",["section","level1"],[]],[' * n + json.dumps(para("x")) + "]]}" * n
    return json_doc([header(1, "A"), "INNER"]).replace('"INNER"', inner)


def nested_notes_links(n):
    inner = '{"t":"Note","c":[{"t":"Para","c":[{"t":"Link","c":[["",[],[]],[' * n + '{"t":"Str","c":"x"}' + \
        '],["#a",""]]}]}]}' * n
    return json_doc([header(1, "A"), {"t": "Para", "c": ["INNER"]}]).replace('"INNER"', inner)


def nested_quotes_md(n):
    return "# A\n\n" + ">" * n + " x\n"


PATHOLOGICAL = [
    # (name, input format, (text, options) of size n, n): written at n and 4n, each must take
    # about linear time.
    ("same title many times", "markdown", lambda n: ("# Top\n\n" + "## Same\n\n" * n, {}), 6_250),
    ("rising heading levels", "json", lambda n: (deep_levels(n), {"toc_depth": 4_000_000_000}), 5_000),
    ("rising heading levels, split deep", "json", lambda n: (deep_levels(n), {"epub_split_level": 4_000_000_000}),
     1_250),
    ("nested divs", "json", lambda n: (nested_divs(n), {}), 5_000),
    ("nested quotes", "markdown", lambda n: (nested_quotes_md(n), {}), 25_000),
    ("nested notes and links", "json", lambda n: (nested_notes_links(n), {}), 1_000),
    ("many images", "markdown", lambda n: ("# A\n\n" + "![a](x.png) " * n, {}), 20_000),
    ("long metadata xml", "markdown", lambda n: ("x", {"epub_metadata_xml": "<meta a=" * n}), 50_000),
    ("unclosed metadata xml", "markdown", lambda n: ("x", {"epub_metadata_xml": "<a>" * n + "<!--" * n}), 50_000),
    ("big table", "markdown", lambda n: ("# T\n\n| a | b |\n|---|---|\n" + "| [x](#t) | y |\n" * n, {}), 5_000),
    ("many short sections split deep", "markdown", lambda n: ("# A\n\n## B\n\n### C\n\n" * n, {"epub_split_level": 3}),
     500),
]


@pytest.mark.parametrize("name,fmt,make,n", PATHOLOGICAL, ids=[p[0] for p in PATHOLOGICAL])
def test_pathological(name, fmt, make, n):
    out = growth.scaled(make, lambda args: convert(fmt, "epub3", args[0], **args[1]), n)
    b = Book(out)
    ET.fromstring(b.zip.read("EPUB/content.opf"))
    ET.fromstring(b.zip.read("EPUB/toc.ncx"))


def test_too_many_chapters_is_the_container_error():
    with pytest.raises(RuntimeError) as info:
        convert("markdown", "epub", "# H\n\n" * 66_000)
    assert str(info.value) == "container error: zip archive exceeds 4 GiB (ZIP64 is unsupported)"


def test_same_title_identifiers_stay_numbered():
    b = book("# Same\n\n" * 5 + "# Same-1\n")
    ids = [re.findall(r'<section id="([^"]+)"', b.body(n))[0] for n in b.chapters()]
    assert ids == ["same", "same-1", "same-2", "same-3", "same-4", "same-1-1"]


# ---- the reference checker -------------------------------------------------------------------------------


CORPUS_SRC = """---
title: Corpus *Book*
subtitle: Sub
author: [Ann, Bob]
lang: en-GB
date: 2020-02-02
rights: CC0
identifier:
  - text: 9780306406157
    scheme: ISBN-13
---

Before the first heading.

# One

A [link to two](#two), a [link to a span](#sp), a note[^n], `code` and *emphasis*.

![remote](http://example.com/remote.png) ![missing](img/missing.png) ![inline](data:image/png;base64,{png})

| a | b |
|---|--:|
| 1 | 2 |

```rust
fn main() {{}}
```

<math xmlns="http://www.w3.org/1998/Math/MathML"><mi>x</mi><mo>=</mo><mn>1</mn></math>

## One and a half

- item
- [ ] task

# Two {{#two}}

[span]{{#sp}} $x^2$ and

Term
: definition

[^n]: The note.
"""


def corpus():
    src = CORPUS_SRC.format(png=base64.b64encode(png(2, 2)).decode())
    books = {}
    for version in VERSIONS:
        if version == "epub2":  # XHTML 1.1 has no MathML
            src = src.replace('<math xmlns="http://www.w3.org/1998/Math/MathML"><mi>x</mi><mo>=</mo><mn>1</mn></math>', "")
        books[version + "-plain"] = convert("markdown", version, src)
        books[version + "-png-cover"] = convert("markdown", version, src, epub_cover_image=png(40, 30), toc=True,
                                                number_sections=True, highlight_style="pygments")
        books[version + "-jpeg-cover"] = convert(
            "markdown", version, src, epub_cover_image=JPEG, epub_split_level=2, epub_subdirectory="",
            epub_metadata_xml='<dc:creator opf:role="ill">Ill</dc:creator><meta property="dcterms:alternative">x</meta>'
                              '<dc:publisher>P</dc:publisher><meta name="x" content="y"/>' if version == "epub3" else
                              '<dc:creator opf:role="ill">Ill</dc:creator><dc:publisher>P</dc:publisher>'
                              '<meta name="x" content="y"/>',
            math_method="katex", epub_stylesheets=["body { margin: 0 }"])
        books[version + "-empty"] = convert("markdown", version, "")
    return books


def test_epubcheck_accepts_the_corpus(tmp_path):
    # One Java process checks many books: a process per book would cost most of the time.
    import xml_judges
    xml_judges.require("epubcheck")
    paths = []
    for name, data in corpus().items():
        p = tmp_path / (name + ".epub")
        p.write_bytes(data)
        paths.append(str(p))
    results = xml_judges.epubcheck(paths)
    assert not any(results.values()), xml_judges.complaints(results)


def test_xmllint_reads_every_xml_entry_of_the_corpus(tmp_path):
    if not shutil.which("xmllint"):
        pytest.skip("xmllint not installed")
    paths = []
    for name, data in corpus().items():
        b = Book(data)
        for i, entry in enumerate(b.names):
            if entry.endswith((".xml", ".opf", ".ncx", ".xhtml")):
                p = tmp_path / ("%s-%d-%s" % (name, i, entry.replace("/", "_")))
                p.write_bytes(b.zip.read(entry))
                paths.append(str(p))
    r = subprocess.run(["xmllint", "--noout", "--nonet"] + paths, capture_output=True, text=True, timeout=120)
    assert r.returncode == 0 and r.stderr == "", r.stderr


@pytest.mark.parametrize("version", VERSIONS)
def test_book_takes_no_copy_of_the_document(version):
    # The pipeline hands the writer a document it is done with: the blocks are numbered, given
    # ids and split into chapters where they are, so the book's peak stays near the HTML
    # writer's, where a copy of the tree would add most of a second document's worth. The text
    # runs well past the least output budget: the budget is still the whole document's.
    piece = ("Some *emphasis* and a [link](http://example.com/x) with `code`, words words.\n\n"
             "- item one\n- item **two**\n\n")
    chapter = "# Chapter\n\n" + piece * 100
    text = (chapter * (2_000_000 // len(chapter))).encode()
    result, html_mib = growth.peak_growth_mib("markdown", "html", text)
    assert result == "ok"
    result, book_mib = growth.peak_growth_mib("markdown", version, text)
    assert result == "ok"
    assert book_mib <= html_mib * 1.3 + 4, (book_mib, html_mib)


# The navigation map of toc.ncx: nesting, numbering, escaped labels and addresses.
NCX_CASES = [
    ('nested, escaped and empty titles', 'epub2', 'markdown',
     '% Book & <co>\n\n# One & <two>\n\n## Sub "q" *em*\n\n### Third {#a&b"c}\n\n#\n\n# Last\n', {},
     '  <navMap>\n    <navPoint id="navPoint-0">\n      <navLabel>\n        <text>Book &amp; </text>\n      </navLabel>\n      <content src="text/title_page.xhtml" />\n    </navPoint>\n    <navPoint id="navPoint-1">\n      <navLabel>\n        <text>One &amp; </text>\n      </navLabel>\n      <content src="text/ch001.xhtml#one" />\n      <navPoint id="navPoint-2">\n        <navLabel>\n          <text>Sub q em</text>\n        </navLabel>\n        <content src="text/ch001.xhtml#sub-q-em" />\n        <navPoint id="navPoint-3">\n          <navLabel>\n            <text>Third</text>\n          </navLabel>\n          <content src="text/ch001.xhtml#a_b_c" />\n        </navPoint>\n      </navPoint>\n    </navPoint>\n    <navPoint id="navPoint-4">\n      <navLabel>\n        <text></text>\n      </navLabel>\n      <content src="text/ch002.xhtml#section" />\n    </navPoint>\n    <navPoint id="navPoint-5">\n      <navLabel>\n        <text>Last</text>\n      </navLabel>\n      <content src="text/ch003.xhtml#last" />\n    </navPoint>\n  </navMap>\n</ncx>\n'),
    ('nested, escaped and empty titles', 'epub3', 'markdown',
     '% Book & <co>\n\n# One & <two>\n\n## Sub "q" *em*\n\n### Third {#a&b"c}\n\n#\n\n# Last\n', {},
     '  <navMap>\n    <navPoint id="navPoint-0">\n      <navLabel>\n        <text>Book &amp; </text>\n      </navLabel>\n      <content src="text/title_page.xhtml" />\n    </navPoint>\n    <navPoint id="navPoint-1">\n      <navLabel>\n        <text>One &amp; </text>\n      </navLabel>\n      <content src="text/ch001.xhtml#one" />\n      <navPoint id="navPoint-2">\n        <navLabel>\n          <text>Sub q em</text>\n        </navLabel>\n        <content src="text/ch001.xhtml#sub-q-em" />\n        <navPoint id="navPoint-3">\n          <navLabel>\n            <text>Third</text>\n          </navLabel>\n          <content src="text/ch001.xhtml#a&amp;b&quot;c" />\n        </navPoint>\n      </navPoint>\n    </navPoint>\n    <navPoint id="navPoint-4">\n      <navLabel>\n        <text></text>\n      </navLabel>\n      <content src="text/ch002.xhtml#section" />\n    </navPoint>\n    <navPoint id="navPoint-5">\n      <navLabel>\n        <text>Last</text>\n      </navLabel>\n      <content src="text/ch003.xhtml#last" />\n    </navPoint>\n  </navMap>\n</ncx>\n'),
    ('no headings', 'epub2', 'markdown',
     'Text only.\n', {},
     '  <navMap>\n    <navPoint id="navPoint-0">\n      <navLabel>\n        <text></text>\n      </navLabel>\n      <content src="text/title_page.xhtml" />\n    </navPoint>\n    <navPoint id="navPoint-1">\n      <navLabel>\n        <text></text>\n      </navLabel>\n      <content src="text/ch001.xhtml#section" />\n    </navPoint>\n  </navMap>\n</ncx>\n'),
    ('no headings', 'epub3', 'markdown',
     'Text only.\n', {},
     '  <navMap>\n    <navPoint id="navPoint-0">\n      <navLabel>\n        <text></text>\n      </navLabel>\n      <content src="text/title_page.xhtml" />\n    </navPoint>\n    <navPoint id="navPoint-1">\n      <navLabel>\n        <text></text>\n      </navLabel>\n      <content src="text/ch001.xhtml#section" />\n    </navPoint>\n  </navMap>\n</ncx>\n'),
    ('toc depth one', 'epub2', 'markdown',
     '# A\n\n## B\n\n# C\n', {'toc_depth': 1},
     '  <navMap>\n    <navPoint id="navPoint-0">\n      <navLabel>\n        <text></text>\n      </navLabel>\n      <content src="text/title_page.xhtml" />\n    </navPoint>\n    <navPoint id="navPoint-1">\n      <navLabel>\n        <text>A</text>\n      </navLabel>\n      <content src="text/ch001.xhtml#a" />\n    </navPoint>\n    <navPoint id="navPoint-2">\n      <navLabel>\n        <text>C</text>\n      </navLabel>\n      <content src="text/ch002.xhtml#c" />\n    </navPoint>\n  </navMap>\n</ncx>\n'),
    ('toc depth one', 'epub3', 'markdown',
     '# A\n\n## B\n\n# C\n', {'toc_depth': 1},
     '  <navMap>\n    <navPoint id="navPoint-0">\n      <navLabel>\n        <text></text>\n      </navLabel>\n      <content src="text/title_page.xhtml" />\n    </navPoint>\n    <navPoint id="navPoint-1">\n      <navLabel>\n        <text>A</text>\n      </navLabel>\n      <content src="text/ch001.xhtml#a" />\n    </navPoint>\n    <navPoint id="navPoint-2">\n      <navLabel>\n        <text>C</text>\n      </navLabel>\n      <content src="text/ch002.xhtml#c" />\n    </navPoint>\n  </navMap>\n</ncx>\n'),
    ('split at two', 'epub2', 'markdown',
     '# A\n\n## B\n\n### C\n\n## D\n', {'epub_split_level': 2},
     '  <navMap>\n    <navPoint id="navPoint-0">\n      <navLabel>\n        <text></text>\n      </navLabel>\n      <content src="text/title_page.xhtml" />\n    </navPoint>\n    <navPoint id="navPoint-1">\n      <navLabel>\n        <text>A</text>\n      </navLabel>\n      <content src="text/ch001.xhtml#a" />\n      <navPoint id="navPoint-2">\n        <navLabel>\n          <text>B</text>\n        </navLabel>\n        <content src="text/ch002.xhtml#b" />\n        <navPoint id="navPoint-3">\n          <navLabel>\n            <text>C</text>\n          </navLabel>\n          <content src="text/ch002.xhtml#c" />\n        </navPoint>\n      </navPoint>\n      <navPoint id="navPoint-4">\n        <navLabel>\n          <text>D</text>\n        </navLabel>\n        <content src="text/ch003.xhtml#d" />\n      </navPoint>\n    </navPoint>\n  </navMap>\n</ncx>\n'),
    ('split at two', 'epub3', 'markdown',
     '# A\n\n## B\n\n### C\n\n## D\n', {'epub_split_level': 2},
     '  <navMap>\n    <navPoint id="navPoint-0">\n      <navLabel>\n        <text></text>\n      </navLabel>\n      <content src="text/title_page.xhtml" />\n    </navPoint>\n    <navPoint id="navPoint-1">\n      <navLabel>\n        <text>A</text>\n      </navLabel>\n      <content src="text/ch001.xhtml#a" />\n      <navPoint id="navPoint-2">\n        <navLabel>\n          <text>B</text>\n        </navLabel>\n        <content src="text/ch002.xhtml#b" />\n        <navPoint id="navPoint-3">\n          <navLabel>\n            <text>C</text>\n          </navLabel>\n          <content src="text/ch002.xhtml#c" />\n        </navPoint>\n      </navPoint>\n      <navPoint id="navPoint-4">\n        <navLabel>\n          <text>D</text>\n        </navLabel>\n        <content src="text/ch003.xhtml#d" />\n      </navPoint>\n    </navPoint>\n  </navMap>\n</ncx>\n'),
    ('blanks and markup in an id', 'epub2', 'json',
     '{"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [{"t": "Header", "c": [1, ["x\\ty<z>\\n", [], []], [{"t": "Str", "c": "T\\u00e9l <&>"}]]}]}', {},
     '  <navMap>\n    <navPoint id="navPoint-0">\n      <navLabel>\n        <text></text>\n      </navLabel>\n      <content src="text/title_page.xhtml" />\n    </navPoint>\n    <navPoint id="navPoint-1">\n      <navLabel>\n        <text>Tél &lt;&amp;&gt;</text>\n      </navLabel>\n      <content src="text/ch001.xhtml#x_y_z__" />\n    </navPoint>\n  </navMap>\n</ncx>\n'),
    ('blanks and markup in an id', 'epub3', 'json',
     '{"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [{"t": "Header", "c": [1, ["x\\ty<z>\\n", [], []], [{"t": "Str", "c": "T\\u00e9l <&>"}]]}]}', {},
     '  <navMap>\n    <navPoint id="navPoint-0">\n      <navLabel>\n        <text></text>\n      </navLabel>\n      <content src="text/title_page.xhtml" />\n    </navPoint>\n    <navPoint id="navPoint-1">\n      <navLabel>\n        <text>Tél &lt;&amp;&gt;</text>\n      </navLabel>\n      <content src="text/ch001.xhtml#x_y&lt;z&gt;_" />\n    </navPoint>\n  </navMap>\n</ncx>\n'),
]


@pytest.mark.parametrize("name,version,reader,source,options,nav_map", NCX_CASES,
                         ids=["%s-%s" % (c[0], c[1]) for c in NCX_CASES])
def test_ncx_navigation_map(name, version, reader, source, options, nav_map):
    ncx = Book(convert(reader, version, source, **options)).text("EPUB/toc.ncx")
    assert ncx[ncx.index("  <navMap>"):] == nav_map


def section_ids_doc(blocks, title=None):
    meta = {"title": {"t": "MetaInlines", "c": [{"t": "Str", "c": title}]}} if title else {}
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": meta, "blocks": blocks})


def heading(text, ident=""):
    return {"t": "Header", "c": [1, [ident, [], []], [{"t": "Str", "c": text}]]}


def span_para(ident):
    return {"t": "Para", "c": [{"t": "Span", "c": [[ident, [], []], [{"t": "Str", "c": "s"}]]}]}


# The ids of the section divisions: made-up ones avoid every id of the book, before or after.
SECTION_ID_CASES = [
    ("heading without id beside a span's", [heading("Intro"), span_para("intro")], None, ["intro-1"]),
    ("every heading with its id", [heading("Intro", "intro"), span_para("intro-1"), heading("Intro", "intro-2")],
     None, ["intro", "intro-2"]),
    ("text before the first heading", [span_para("book"), heading("Next", "next")], "Book", ["book-1", "next"]),
    ("a title alone", [], "Book", ["book"]),
    ("made-up id before a later one", [heading("A", "a"), heading("A"), span_para("a-1")], None, ["a", "a-2"]),
]


@pytest.mark.parametrize("version", ["epub2", "epub3"])
@pytest.mark.parametrize("name,blocks,title,ids", SECTION_ID_CASES, ids=[c[0] for c in SECTION_ID_CASES])
def test_section_ids(name, blocks, title, ids, version):
    z = zipfile.ZipFile(io.BytesIO(convert("json", version, section_ids_doc(blocks, title))))
    found = []
    for n in sorted(z.namelist()):
        if re.match(r"EPUB/text/ch\d+\.xhtml$", n):
            found += re.findall(r'<(?:section|div) id="([^"]*)"', z.read(n).decode())
    assert found == ids


# ---- the package written on threads ----------------------------------------------------------------------

def chapters_of_every_size():
    # From a few words to tens of kilobytes a chapter, with links back across chapters.
    parts = ["---\ntitle: Threads\n---\n"]
    for i in range(60):
        words = ("word%d and *more* [back](#chapter-%d) " % (i, max(i - 1, 0))) * (i * i // 3 + 1)
        parts.append("# Chapter %d\n\n%s\n\n```python\nx = %d\n```\n\n- a\n  - b `c`\n" % (i, words, i))
    return "\n".join(parts)


# Pages are deflated on other threads while the next ones are written: the package is the one
# written entry by entry (its SHA-1 below), whatever the threads do, and stays so when several
# conversions run at once.
PACKAGE_ON_THREADS_CASES = [
    ("chapters of every size", chapters_of_every_size(), "epub3", {}, "4dc9a2d091a71833a10032021a12f61d52b22048"),
    ("chapters of every size, toc", chapters_of_every_size(), "epub2", {"toc": True},
     "8232f1289e4840e9ca0ac2b278d535cf289b50b6"),
    ("one large chapter", "# Only\n\n" + ("a paragraph of text, " * 40 + "\n\n") * 400, "epub3", {},
     "7fcd2220f01ec9c637889c7f682a39e4635e89c8"),
    ("tiny", "# A\n\nx\n", "epub3", {}, "2d8132726131bb5a6aad70f253c2c51d695dd436"),
    ("split deep", "# A\n\n" + "## B\n\n" + "text " * 3000 + "\n\n### C\n\nmore\n" * 30, "epub3",
     {"epub_split_level": 2}, "3b8145e582baadcc9d507b7158b0bd2e398285b5"),
]


@pytest.mark.parametrize("name,source,writer,options,digest", PACKAGE_ON_THREADS_CASES,
                         ids=[c[0] + " " + c[2] for c in PACKAGE_ON_THREADS_CASES])
def test_package_on_threads(name, source, writer, options, digest):
    import concurrent.futures
    import hashlib
    first = convert("markdown", writer, source, **options)
    assert hashlib.sha1(first).hexdigest() == digest
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        outs = list(pool.map(lambda _: convert("markdown", writer, source, **options), range(8)))
    assert all(o == first for o in outs)
    z = zipfile.ZipFile(io.BytesIO(first))
    assert z.testzip() is None
    names = z.namelist()
    assert names[:8] == ["mimetype", "META-INF/container.xml", "META-INF/com.apple.ibooks.display-options.xml",
                         "EPUB/content.opf", "EPUB/toc.ncx", "EPUB/nav.xhtml", "EPUB/text/title_page.xhtml",
                         "EPUB/styles/stylesheet1.css"]
    assert names[8:] == ["EPUB/text/ch%03d.xhtml" % (i + 1) for i in range(len(names) - 8)]
