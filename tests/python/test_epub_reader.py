"""The EPUB reader, through convert('epub', 'json', bytes): packages built here with zipfile."""
import io
import json
import zipfile

import pytest

import zurezor
import growth

from trees import attr, para, words

CONTAINER = ('<?xml version="1.0"?>\n<container version="1.0" '
             'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
             '<rootfile full-path="%s" media-type="application/oebps-package+xml"/>'
             '</rootfiles></container>')


def make_zip(files):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("mimetype", "application/epub+zip", compress_type=zipfile.ZIP_STORED)
        for name, data in files.items():
            z.writestr(name, data)
    return buf.getvalue()


def opf(metadata="", items=(), spine=(), version="3.0"):
    """items: (id, href, media-type or None, extra attributes); spine: itemref attribute texts."""
    manifest = "".join(
        '<item id="%s" href="%s"%s%s/>' % (i, h, ' media-type="%s"' % m if m else "", extra)
        for i, h, m, extra in items)
    refs = "".join("<itemref %s/>" % s for s in spine)
    return ('<?xml version="1.0"?>\n<package xmlns="http://www.idpf.org/2007/opf" version="%s" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/"><metadata>%s</metadata>'
            '<manifest>%s</manifest><spine>%s</spine></package>' % (version, metadata, manifest, refs))


def xhtml(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml" '
            'xmlns:epub="http://www.idpf.org/2007/ops"><head><title>x</title></head>'
            '<body>%s</body></html>' % body)


def book(chapters, metadata="", extra_items=(), opf_dir="OEBPS", files=None, spine=None):
    """chapters: list of (href, body) read in that order."""
    prefix = opf_dir + "/" if opf_dir else ""
    items = [("c%d" % n, href, "application/xhtml+xml", "") for n, (href, _) in enumerate(chapters)]
    items += list(extra_items)
    if spine is None:
        spine = ['idref="c%d"' % n for n in range(len(chapters))]
    out = {"META-INF/container.xml": CONTAINER % (prefix + "content.opf"),
           prefix + "content.opf": opf(metadata, items, spine)}
    for href, body in chapters:
        out[prefix + href] = xhtml(body)
    out.update(files or {})
    return make_zip(out)


def read(data, **options):
    return json.loads(zurezor.convert("epub", "json", data, **options))


def anchor(name):
    return {"t": "Para", "c": [{"t": "Span", "c": [attr(name), []]}]}


def error_of(data):
    with pytest.raises(Exception) as e:
        zurezor.convert("epub", "json", data)
    return str(e.value)


# ---- container and package errors ------------------------------------------------------------

ERRORS = [
    ("no container", make_zip({"a.txt": "x"}),
     "container error: META-INF/container.xml not found"),
    ("container not xml", make_zip({"META-INF/container.xml": "just text"}),
     "container error: META-INF/container.xml is not well-formed XML"),
    ("no rootfiles", make_zip({"META-INF/container.xml": "<container/>"}),
     "container error: META-INF/container.xml names no package document"),
    ("empty rootfiles", make_zip({"META-INF/container.xml": "<container><rootfiles/></container>"}),
     "container error: META-INF/container.xml names no package document"),
    ("first rootfile without path",
     make_zip({"META-INF/container.xml": '<container><rootfiles><rootfile media-type="x"/>'
                                         '<rootfile full-path="p.opf"/></rootfiles></container>',
               "p.opf": opf()}),
     "container error: META-INF/container.xml names no package document"),
    ("package missing", make_zip({"META-INF/container.xml": CONTAINER % "OEBPS/content.opf"}),
     "container error: package document OEBPS/content.opf not found"),
    ("package not xml",
     make_zip({"META-INF/container.xml": CONTAINER % "content.opf", "content.opf": "no xml"}),
     "container error: package document is not well-formed XML"),
]


@pytest.mark.parametrize("name,data,message", ERRORS, ids=[e[0] for e in ERRORS])
def test_container_errors(name, data, message):
    assert message in error_of(data)


def test_not_a_zip_fails_with_the_archive_error():
    assert "container error" in error_of(b"not a zip archive at all")


# ---- metadata --------------------------------------------------------------------------------

def test_metadata():
    meta = ('<dc:title> The  Title </dc:title><dc:creator id="a">A</dc:creator>'
            '<dc:creator id="b">B</dc:creator><dc:language>en</dc:language>'
            '<meta property="dcterms:modified">2020</meta><opf:x>y</opf:x><dc:subject/>')
    got = read(book([], metadata=meta))
    assert got["blocks"] == []
    assert got["meta"] == {
        "title": {"t": "MetaInlines", "c": [{"t": "Str", "c": " The  Title "}]},
        "author": {"t": "MetaList", "c": [{"t": "MetaInlines", "c": [{"t": "Str", "c": "B"}]},
                                          {"t": "MetaInlines", "c": [{"t": "Str", "c": "A"}]}]},
        "language": {"t": "MetaInlines", "c": [{"t": "Str", "c": "en"}]},
        "subject": {"t": "MetaInlines", "c": [{"t": "Str", "c": ""}]},
    }


# ---- manifest, spine and cover ---------------------------------------------------------------

def blocks_of(data, **options):
    return read(data, **options)["blocks"]


def test_spine_linear_and_unresolved_references():
    data = book([("a.xhtml", "<p>A</p>"), ("b.xhtml", "<p>B</p>"), ("c.xhtml", "<p>C</p>")],
                spine=['idref="c0" linear="no"', 'idref="c1" linear="yes"', 'idref="nope"',
                       'linear="maybe" idref="c2"', 'idref="gone"'],
                extra_items=[("gone", "missing.xhtml", None, "")])
    assert blocks_of(data) == [anchor("b.xhtml"), para("B"), anchor("c.xhtml"), para("C")]


def test_later_manifest_id_replaces_earlier():
    items = [("c0", "a.xhtml", None, ""), ("c0", "b.xhtml", None, "")]
    data = make_zip({"META-INF/container.xml": CONTAINER % "content.opf",
                     "content.opf": opf(items=items, spine=['idref="c0"']),
                     "a.xhtml": xhtml("<p>A</p>"), "b.xhtml": xhtml("<p>B</p>")})
    assert blocks_of(data) == [anchor("b.xhtml"), para("B")]


def test_percent_encoded_href_and_relative_paths():
    data = book([("Text/Chapter%201.xhtml", "<p>One</p>"), ("../../up.xhtml", "<p>Up</p>")],
                files={"OEBPS/Text/Chapter 1.xhtml": xhtml("<p>One</p>"),
                       "up.xhtml": xhtml("<p>Up</p>")})
    assert blocks_of(data) == [anchor("Chapter%201.xhtml"), para("One"),
                               anchor("up.xhtml"), para("Up")]


def test_package_at_the_root():
    data = book([("t/a.xhtml", "<p>A</p>")], opf_dir="")
    assert blocks_of(data) == [anchor("a.xhtml"), para("A")]


def test_a_chapter_listed_twice_is_read_once():
    data = book([("a.xhtml", '<p id="x">A</p>')], spine=['idref="c0"', 'idref="c0"'])
    assert blocks_of(data) == [anchor("a.xhtml"), para("A")]


def test_invalid_utf8_chapter_is_read_with_replacement_characters():
    data = make_zip({"META-INF/container.xml": CONTAINER % "content.opf",
                     "content.opf": opf(items=[("c0", "a.xhtml", None, "")], spine=['idref="c0"']),
                     "a.xhtml": b"<p>caf\xe9 \xe0\x80\xbc</p>"})
    assert blocks_of(data) == [anchor("a.xhtml"), para("caf\ufffd \ufffd")]


# ---- identifiers and roles: a chapter is rewritten by what its attributes hold ----------------

def native(data, fmt="epub"):
    return zurezor.convert(fmt, "native", data)


A = '[ Para [ Span ( "a.xhtml" , [] , [] ) [] ]\n'
IDS_AND_ROLES = [
    ("id in capitals", [("a.xhtml", '<p ID="x">A</p><p><a href="#x">to</a></p>')], "epub",
     A + ', Para [ Str "A" ]\n, Para\n    [ Link ( "" , [] , [] ) [ Str "to" ] ( "#a.xhtml_x" , "" ) ]\n]'),
    ("anchor by name", [("a.xhtml", '<p><a name="n">here</a> <a href="#n">to</a></p>')], "epub",
     A + ', Para\n    [ Span ( "a.xhtml_n" , [] , [] ) [ Str "here" ]\n    , Space\n'
         '    , Link ( "" , [] , [] ) [ Str "to" ] ( "#a.xhtml_n" , "" )\n    ]\n]'),
    ("role as a data attribute", [("a.xhtml", '<p>See<a data-epub:type="noteref" href="#f">1</a>.</p>'
                                               '<aside data-epub:type="footnote" id="f"><p>Note.</p></aside>')],
     "epub", A + ', Para\n    [ Str "See" , Note [ Para [ Str "Note." ] ] , Str "." ]\n]'),
    ("role and id in capitals", [("a.xhtml", '<p>See<a EPUB:TYPE="noteref" href="#f">1</a>.</p>'
                                              '<aside epub:type="footnote" ID="f"><p>Note.</p></aside>')],
     "epub", A + ', Para\n    [ Str "See" , Note [ Para [ Str "Note." ] ] , Str "." ]\n]'),
    ("roles without any id", [("a.xhtml", '<section epub:type="chapter" class="section"><p>In.</p></section>'
                                           '<div epub:type="toc"><p>gone</p></div>')],
     "epub", A + ', Para [ Str "In." ]\n]'),
    ("data role without any id", [("a.xhtml", '<div data-epub:type="toc"><p>gone</p></div><p>kept</p>')],
     "epub", A + ', Para [ Str "kept" ]\n]'),
    ("role in capitals without any id", [("a.xhtml", '<div EPUB:TYPE="titlepage"><p>gone</p></div><p>kept</p>')],
     "epub", A + ', Para [ Str "kept" ]\n]'),
    ("headings named by auto_identifiers", [("a.xhtml", '<h1>Top</h1><p><a href="#top">to</a></p>')],
     "epub+auto_identifiers",
     A + ', Header 1 ( "a.xhtml_top" , [] , [] ) [ Str "Top" ]\n, Para\n'
         '    [ Link ( "" , [] , [] ) [ Str "to" ] ( "#a.xhtml_top" , "" )\n    ]\n]'),
    ("classes only", [("a.xhtml", '<h1>Top</h1><p class="c"><span class="s">w</span></p>')], "epub",
     A + ', Header 1 ( "" , [] , [] ) [ Str "Top" ]\n, Para [ Span ( "" , [ "s" ] , [] ) [ Str "w" ] ]\n]'),
    ("roles in the second chapter only", [("a.xhtml", '<p class="c">A</p>'),
                                          ("b.xhtml", '<p>B<a epub:type="noteref" href="#f">1</a></p>'
                                                      '<aside epub:type="footnote" id="f"><p>N.</p></aside>')],
     "epub", A + ', Para [ Str "A" ]\n, Para [ Span ( "b.xhtml" , [] , [] ) [] ]\n'
                 ', Para [ Str "B" , Note [ Para [ Str "N." ] ] ]\n]'),
]


@pytest.mark.parametrize("name,chapters,fmt,expected", IDS_AND_ROLES, ids=[r[0] for r in IDS_AND_ROLES])
def test_identifiers_and_roles_by_attribute(name, chapters, fmt, expected):
    assert native(book(chapters), fmt) == expected


def cover_para(href):
    return {"t": "Para", "c": [{"t": "Image", "c": [attr(), [], [href, ""]]}]}


COVERS = [
    ("properties", [("img", "images/cover.png", "image/png", ' properties="x cover-image"')], "",
     True, "images/cover.png"),
    ("meta", [("img", "images/cover.png", "image/png", "")], '<meta name="cover" content="img"/>',
     True, "images/cover.png"),
    ("missing file", [("img", "images/none.png", "image/png", ' properties="cover-image"')], "",
     False, "images/none.png"),
]


@pytest.mark.parametrize("name,items,meta,stored,href", COVERS, ids=[c[0] for c in COVERS])
def test_cover(name, items, meta, stored, href):
    png = b"\x89PNG\r\n\x1a\nfake"
    data = book([], metadata=meta, extra_items=items, files={"OEBPS/images/cover.png": png})
    assert blocks_of(data) == [cover_para(href)]


def test_empty_spine_gives_only_metadata():
    got = read(book([], metadata="<dc:title>T</dc:title>"))
    assert got["blocks"] == [] and list(got["meta"]) == ["title"]


# ---- content transformation ------------------------------------------------------------------

def test_toc_navigation_removed_landmarks_kept():
    body = ('<nav epub:type="toc"><ol><li><a href="a.xhtml">A</a></li></ol></nav>'
            '<nav epub:type="landmarks"><ol><li>L</li></ol></nav><p>After</p>')
    got = blocks_of(book([("nav.xhtml", body)]))
    assert got[0] == anchor("nav.xhtml")
    texts = json.dumps(got)
    assert '"A"' not in texts and "landmarks" in texts
    assert got[-1] == para("After")


def test_nested_nav_inside_toc():
    body = ('<nav epub:type="toc"><nav><p>inner</p></nav><p>still toc</p></nav><p>After</p>')
    assert blocks_of(book([("n.xhtml", body)])) == [anchor("n.xhtml"), para("After")]


def div(ident, classes, content, kvs=()):
    return {"t": "Div", "c": [attr(ident, classes, kvs), content]}


TRANSFORM = [
    ("section chapter unwrapped", '<section id="c1" epub:type="chapter"><p>In</p></section>',
     [para("In")]),
    ("div chapter kept", '<div id="c1" epub:type="chapter"><p>In</p></div>',
     [div("x.xhtml_c1", ["chapter"], [para("In")])]),
    ("toc division dropped", '<div epub:type="toc"><p>T</p></div><p>Kept</p>', [para("Kept")]),
    ("titlepage dropped", '<section epub:type="titlepage"><p>T</p></section>', []),
    ("aside titlepage kept", '<aside epub:type="titlepage"><p>T</p></aside>',
     [div("", ["aside", "titlepage"], [para("T")])]),
    ("tokens into classes", '<div class="k" epub:type="bodymatter chapter"><p>B</p></div>',
     [div("", ["k", "bodymatter", "chapter"], [para("B")])]),
    ("identifiers prefixed", '<h1 id="h">H</h1><p><span id="s">S</span></p>',
     [{"t": "Header", "c": [1, attr("x.xhtml_h"), words("H")]},
      {"t": "Para", "c": [{"t": "Span", "c": [attr("x.xhtml_s"), words("S")]}]}]),
    ("spans of one class, one with more",
     '<p><span class="a">A</span><span class="a" epub:type="x y">B</span><span class="a">C</span>'
     '<span id="i" class="a">D</span><span class="a">E</span></p>',
     [{"t": "Para", "c": [{"t": "Span", "c": [attr("", ["a"]), words("A")]},
                          {"t": "Span", "c": [attr("", ["a", "x", "y"]), words("B")]},
                          {"t": "Span", "c": [attr("", ["a"]), words("C")]},
                          {"t": "Span", "c": [attr("x.xhtml_i", ["a"]), words("D")]},
                          {"t": "Span", "c": [attr("", ["a"]), words("E")]}]}]),
    ("spans of many classes in turn",
     "<p>" + "".join('<span class="k%d">w</span>' % (i % 11) for i in range(30)) + "</p>",
     [{"t": "Para", "c": [{"t": "Span", "c": [attr("", ["k%d" % (i % 11)]), words("w")]}
                          for i in range(30)]}]),
    ("toc in list item", '<ul><li><div epub:type="toc"><p>T</p></div><p>Keep</p></li></ul>',
     [{"t": "BulletList", "c": [[para("Keep")]]}]),
    # Blocks on both sides of divs that are opened up or left out, and of divs that stay.
    ("blocks around opened and dropped divs",
     '<h1 id="a">A</h1><section id="c1" epub:type="chapter"><p><span id="p">In</span></p></section>'
     '<div id="k" epub:type="chapter"><p>K</p></div><div epub:type="toc"><p>T</p></div><h2 id="b">B</h2>',
     [{"t": "Header", "c": [1, attr("x.xhtml_a"), words("A")]},
      {"t": "Para", "c": [{"t": "Span", "c": [attr("x.xhtml_p"), words("In")]}]},
      div("x.xhtml_k", ["chapter"], [para("K")]),
      {"t": "Header", "c": [2, attr("x.xhtml_b"), words("B")]}]),
    ("kept divs before a dropped title page",
     '<div id="d1" epub:type="chapter"><p>1</p></div><div class="x"><p>2</p></div>'
     '<section epub:type="titlepage"><p>T</p></section><p>3</p>',
     [div("x.xhtml_d1", ["chapter"], [para("1")]), div("", ["x"], [para("2")]), para("3")]),
    ("blocks around two tables of contents",
     '<p>A</p><nav epub:type="toc"><p>T</p></nav><p>B</p><nav epub:type="toc"><p>U</p></nav><p>C</p>',
     [para("A"), para("B"), para("C")]),
]


@pytest.mark.parametrize("name,body,expected", TRANSFORM, ids=[t[0] for t in TRANSFORM])
def test_transformation(name, body, expected):
    assert blocks_of(book([("x.xhtml", body)])) == [anchor("x.xhtml")] + expected


# ---- notes, links, images --------------------------------------------------------------------

def note(*blocks):
    return {"t": "Note", "c": list(blocks)}


def ref(target):
    return '<a epub:type="noteref" href="#%s">1</a>' % target


NOTES = [
    ("footnote aside", '<p>A%s</p><aside id="fn1" epub:type="footnote"><p>N <span id="q">q</span></p></aside>' % ref("fn1"),
     [{"t": "Para", "c": [{"t": "Str", "c": "A"}, note({"t": "Para", "c": words("N") + [{"t": "Space"},
         {"t": "Span", "c": [attr("ch.xhtml_q"), words("q")]}]})]}]),
    ("unknown note is empty", "<p>A%s</p>" % ref("none"),
     [{"t": "Para", "c": [{"t": "Str", "c": "A"}, note()]}]),
    ("noteref inside note", '<p>A%s</p><aside id="fn1" epub:type="footnote"><p>N%s</p></aside>'
     % (ref("fn1"), ref("fn1")),
     [{"t": "Para", "c": [{"t": "Str", "c": "A"}, note(
         {"t": "Para", "c": [{"t": "Str", "c": "N"}, {"t": "RawInline", "c": ["noteref", "fn1"]}]})]}]),
    ("first of one id wins", '<p>A%s</p><aside id="n" epub:type="footnote"><p>1st</p></aside>'
     '<aside id="n" epub:type="rearnote"><p>2nd</p></aside>' % ref("n"),
     [{"t": "Para", "c": [{"t": "Str", "c": "A"}, note(para("1st"))]}]),
    ("unnamed and unreferenced vanish", '<p>A</p><aside epub:type="footnote"><p>x</p></aside>'
     '<aside id="u" epub:type="footnote"><p>y</p></aside>', [para("A")]),
    ("referenced twice", "<p>%s%s</p><aside id='n' epub:type='footnote'><p>N</p></aside>"
     % (ref("n"), ref("n")), [{"t": "Para", "c": [note(para("N")), note(para("N"))]}]),
    ("notes between paragraphs", '<p>A%s</p><aside id="n1" epub:type="footnote"><p>N1</p></aside>'
     '<p>B%s</p><aside id="n2" epub:type="footnote"><p>N2</p></aside><p>C</p>' % (ref("n1"), ref("n2")),
     [{"t": "Para", "c": [{"t": "Str", "c": "A"}, note(para("N1"))]},
      {"t": "Para", "c": [{"t": "Str", "c": "B"}, note(para("N2"))]}, para("C")]),
    ("note inside a quote", '<blockquote><p>Q%s</p><aside id="n" epub:type="footnote"><p>N</p></aside>'
     '<p>R</p></blockquote>' % ref("n"),
     [{"t": "BlockQuote", "c": [{"t": "Para", "c": [{"t": "Str", "c": "Q"}, note(para("N"))]}, para("R")]}]),
]


@pytest.mark.parametrize("name,body,expected", NOTES, ids=[n[0] for n in NOTES])
def test_notes(name, body, expected):
    assert blocks_of(book([("ch.xhtml", body)])) == [anchor("ch.xhtml")] + expected


def link_urls(blocks):
    out = []

    def walk(x):
        if isinstance(x, dict):
            if x.get("t") == "Link":
                out.append(x["c"][2][0])
            for v in x.values():
                walk(v)
        elif isinstance(x, list):
            for v in x:
                walk(v)
    walk(blocks)
    return out


def test_links_between_chapters():
    body1 = ('<p><a href="#sec2">a</a> <a href="ch2.xhtml">b</a> <a href="../text/ch2.xhtml#p3">c</a> '
             '<a href="http://example.com/ch2.xhtml">d</a> <a href="../styles/s.css">e</a> '
             '<a epub:type="noteref" href="endnotes.xhtml#en1">f</a> <a href="skip.xhtml">g</a></p>')
    chapters = [("text/ch1.xhtml", body1), ("text/ch2.xhtml", "<p>2</p>"),
                ("text/endnotes.xhtml", '<aside id="en1" epub:type="rearnote"><p>E</p></aside>'),
                ("text/skip.xhtml", "<p>s</p>")]
    spine = ['idref="c0"', 'idref="c1"', 'idref="c2"', 'idref="c3" linear="no"']
    got = blocks_of(book(chapters, spine=spine))
    assert link_urls(got) == ["#ch1.xhtml_sec2", "#ch2.xhtml", "#ch2.xhtml_p3",
                              "http://example.com/ch2.xhtml", "../styles/s.css",
                              "#endnotes.xhtml_en1", "skip.xhtml"]
    assert got[-1] == anchor("endnotes.xhtml")


def image_urls(blocks):
    out = []

    def walk(x):
        if isinstance(x, dict):
            if x.get("t") == "Image":
                out.append(x["c"][2][0])
            for v in x.values():
                walk(v)
        elif isinstance(x, list):
            for v in x:
                walk(v)
    walk(blocks)
    return out


def test_image_paths():
    body = ('<p><img src="../images/cover%20art.png" alt="a"/> <img src="../images/missing.png"/> '
            '<img src="data:image/png;base64,AAAA"/></p>')
    data = book([("text/ch1.xhtml", body)],
                files={"OEBPS/images/cover art.png": b"\x89PNG\r\n\x1a\nx"})
    assert image_urls(blocks_of(data)) == ["images/cover%20art.png", "images/missing.png",
                                           "data:image/png;base64,AAAA"]


# Each chapter's targets are rewritten wherever they stand in it, and a chapter without any next
# to it is left as it is.
TARGET_PLACES = [
    ("link only in a note", '<p>A%s</p><aside id="n" epub:type="footnote"><p><a href="ch2.xhtml#x">to</a></p>'
     '</aside>' % ref("n"), ["#ch2.xhtml_x"], []),
    ("image only in a table cell", '<table><tr><td><img src="../img/p.png"/></td></tr></table>',
     [], ["img/p.png"]),
    ("link in capitals deep in a heading", '<h2><span><em><A HREF="ch2.xhtml">b</A></em></span></h2>',
     ["#ch2.xhtml"], []),
    ("image inside a link inside a list", '<ul><li><a href="ch2.xhtml"><img src="../img/p.png"/></a></li></ul>',
     ["#ch2.xhtml"], ["img/p.png"]),
    ("anchor without a reference", '<p><a name="z">z</a> text</p>', [], []),
    ("no link and no image", "<p>only <em>words</em></p><blockquote><p>here</p></blockquote>", [], []),
    ("only targets with a scheme", '<p><a href="https://e.org/ch2.xhtml">a</a><img src="data:image/png;base64,AA"/>'
     '<a href="mailto:x@e.org">m</a></p>', ["https://e.org/ch2.xhtml", "mailto:x@e.org"], ["data:image/png;base64,AA"]),
    ("a relative link after links with a scheme", '<p><a href="https://e.org/">a</a><a href="">e</a> '
     '<a href="ch2.xhtml#x">b</a></p>', ["https://e.org/", "", "#ch2.xhtml_x"], []),
    ("a relative image after a link with a scheme", '<p><a href="http://e.org/">a</a><img src="../img/p.png"/></p>',
     ["http://e.org/"], ["img/p.png"]),
    ("a relative link only in a note", '<p><a href="http://e.org/">a</a>%s</p><aside id="n" epub:type="footnote">'
     '<p><a href="ch2.xhtml">to</a></p></aside>' % ref("n"), ["http://e.org/", "#ch2.xhtml"], []),
]


@pytest.mark.parametrize("name,body,links,images", TARGET_PLACES, ids=[t[0] for t in TARGET_PLACES])
def test_targets_rewritten_wherever_they_stand(name, body, links, images):
    data = book([("text/ch0.xhtml", "<p>none</p>"), ("text/ch1.xhtml", body),
                 ("text/ch2.xhtml", '<p id="x">2</p>'), ("text/ch3.xhtml", "<p>none</p>")],
                files={"OEBPS/img/p.png": b"\x89PNG\r\n\x1a\nx"})
    got = blocks_of(data)
    assert link_urls(got) == links
    assert image_urls(got) == images


def test_default_extensions_and_without_raw_html():
    body = '<nav epub:type="landmarks"><p>L</p></nav><section id="s"><p>x</p></section>'
    with_raw = blocks_of(book([("a.xhtml", body)]))
    assert any(b["t"] == "RawBlock" for b in with_raw)
    without = json.loads(zurezor.convert("epub-raw_html", "json", book([("a.xhtml", body)])))["blocks"]
    assert not any(b["t"] == "RawBlock" for b in without)


# ---- round trip through our own EPUB writer --------------------------------------------------

MARKDOWN = """---
title: The Book
author: [Ann, Bob]
lang: en
---

# One

Text with a note[^1] and a [link](#two).

[^1]: The note.

# Two

Second ![pic](pic.png) chapter.
"""


def test_round_trip_from_markdown():
    data = zurezor.convert("markdown", "epub", MARKDOWN)
    got = read(data)
    meta = got["meta"]
    assert meta["title"] == {"t": "MetaInlines", "c": [{"t": "Str", "c": "The Book"}]}
    assert meta["author"]["t"] == "MetaList"
    text = json.dumps(got["blocks"])
    assert '"The"' in text and '"note."' in text and '"Second"' in text
    assert "#ch002.xhtml_two" in link_urls(got["blocks"])
    notes = []

    def walk(x):
        if isinstance(x, dict):
            if x.get("t") == "Note":
                notes.append(x)
            for v in x.values():
                walk(v)
        elif isinstance(x, list):
            for v in x:
                walk(v)
    walk(got["blocks"])
    assert notes == [note({"t": "Para", "c": words("The note.")})]


# ---- hostile packages ------------------------------------------------------------------------

def repeated_spine(n=100000):
    return book([("a.xhtml", "<p>" + "word " * 20000 + "</p>")], spine=['idref="c0"'] * n)


def big_note_many_refs(n=100000):
    refs = ref("n") * n
    return book([("a.xhtml", "<p>%s</p><aside id='n' epub:type='footnote'><p>%s</p></aside>"
                  % (refs, "long note text " * 20000))])


def huge_manifest(n):
    chapters = [("c%d.xhtml" % i, "<p>%d</p>" % i) for i in range(n)]
    extra = [("x%d" % i, "img%d.png" % i, "image/png", "") for i in range(7 * n)]
    return book(chapters, extra_items=extra)


def deep_nesting(n):
    return book([("a.xhtml", "<div>" * n + "<p>deep</p>" + "</div>" * n
                  + "<blockquote>" * (n // 2) + "x" + "</blockquote>" * (n // 2))])


def billion_laughs(n):
    # Each reference stands for 10^10 characters.
    lol = ('<?xml version="1.0"?><!DOCTYPE package [<!ENTITY a "aaaaaaaaaa">'
           + "".join('<!ENTITY %s "%s">' % (chr(98 + i), ("&%s;" % chr(97 + i)) * 10)
                     for i in range(9))
           + ']><package><metadata><dc:title>%s</dc:title></metadata></package>' % ("&j;" * n))
    return make_zip({"META-INF/container.xml": CONTAINER % "p.opf", "p.opf": lol})


def over_bound():
    buf = io.BytesIO()
    chunk = b"\0" * (64 << 20)
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for i in range(17):
            z.writestr("f%d" % i, chunk)
    return buf.getvalue()


# (name, book of size n, n): read at n and 4n, each must take about linear time.
HOSTILE = [
    ("repeated spine", repeated_spine, 25000),
    ("one big note referenced often", big_note_many_refs, 25000),
    ("huge manifest", huge_manifest, 750),
    ("deep nesting", deep_nesting, 12500),
    ("billion laughs in the package", billion_laughs, 1),
]


@pytest.mark.parametrize("name,make,n", HOSTILE, ids=[h[0] for h in HOSTILE])
def test_hostile(name, make, n):
    growth.scales(make, lambda data: zurezor.convert("epub", "json", data), n)


def test_archive_over_the_bound():
    # Inflating stops at the bound: the reading process holds no more than that.
    result, mib = growth.peak_growth_mib("epub", "json", over_bound())
    assert "container error: zip archive inflates to more than" in result
    assert mib < 1200, "peak grew by %.0f MiB" % mib


def test_images_and_cover_carried_into_a_new_book():
    png = b"\x89PNG\r\n\x1a\n" + bytes(range(256))
    jpg = b"\xff\xd8\xff\xe0" + bytes(range(100))
    data = book([("text/ch1.xhtml", '<p><img src="../images/ab.png"/></p>'),
                 ("text/ch2.xhtml", '<p><img src="../images/ab.png"/></p>')],
                extra_items=[("i", "images/ab.png", "image/png", ""),
                             ("cov", "images/c.jpg", "image/jpeg", ' properties="cover-image"')],
                files={"OEBPS/images/ab.png": png, "OEBPS/images/c.jpg": jpg})
    assert image_urls(blocks_of(data)) == ["images/c.jpg", "images/ab.png", "images/ab.png"]
    once = zurezor.convert("epub", "epub", data)
    twice = zurezor.convert("epub", "epub", once)
    for out in (once, twice):
        z = zipfile.ZipFile(io.BytesIO(out))
        media = sorted(z.read(n) for n in z.namelist() if "/media/" in n)
        assert media == sorted([png, jpg])


# ---- fixtures from other producers (made by tools/make_epub_fixtures.py) ---------------------

FIXTURES = ["ebooklib.epub", "libreoffice.epub", "writer.epub"]
DATA = __import__("os").path.join(__import__("os").path.dirname(__file__), "..", "data", "epub")


def spine_chapters(data):
    """The spine's content documents, in order, read with the standard library."""
    import posixpath
    import xml.etree.ElementTree as ET
    z = zipfile.ZipFile(io.BytesIO(data))
    root = ET.fromstring(z.read("META-INF/container.xml"))
    opf_path = root.find(".//{*}rootfile").get("full-path")
    base = posixpath.dirname(opf_path)
    package = ET.fromstring(z.read(opf_path))
    items = {i.get("id"): i.get("href") for i in package.find("{*}manifest")}
    out = []
    for ref in package.find("{*}spine"):
        if ref.get("linear") != "no":
            out.append(z.read(posixpath.join(base, items[ref.get("idref")])).decode("utf-8"))
    return out


def visible_words(chapter):
    """html5lib's text of the body, less the table of contents, title pages (their text is in the
    metadata) and note reference marks."""
    import html5lib
    doc = html5lib.parse(chapter, namespaceHTMLElements=False)
    body = doc.find("body")
    words_out = []

    def walk(el, skip):
        etype = el.get("{http://www.idpf.org/2007/ops}epub:type") or el.get("epub:type") or ""
        types = etype.split()
        here = (skip or (el.tag == "nav" and etype == "toc") or "noteref" in types
                or (el.tag != "nav" and "toc" in types)
                or (el.tag != "aside" and ("titlepage" in types or "halftitlepage" in types)))
        if not here and el.text:
            words_out.extend(el.text.split())
        for child in el:
            walk(child, here)
            if not here and child.tail:
                words_out.extend(child.tail.split())
    walk(body, False)
    return words_out


def doc_strings(blocks):
    out = []

    def walk(x):
        if isinstance(x, dict):
            if x.get("t") == "Str":
                out.append(x["c"])
            elif x.get("t") == "RawBlock":
                out.append(x["c"][1])
            for v in x.values():
                walk(v)
        elif isinstance(x, list):
            for v in x:
                walk(v)
    walk(blocks)
    return " ".join(out)


@pytest.mark.parametrize("name", FIXTURES)
def test_fixture_keeps_visible_text(name):
    import collections
    with open(__import__("os").path.join(DATA, name), "rb") as f:
        data = f.read()
    got = read(data)
    have = collections.Counter(doc_strings(got["blocks"]).replace("<", " <").replace(">", "> ").split())
    want = collections.Counter(w for ch in spine_chapters(data) for w in visible_words(ch))
    missing = want - have
    assert not missing, missing
    assert got["meta"]["title"]["t"] == "MetaInlines"


SPAWN_SCRIPT = r'''
import resource, sys
sys.path.insert(0, %r)
import zurezor
from test_epub_reader import book
data = book([("a.xhtml", "<p>A</p>")])
zurezor.convert("epub", "json", data)
with open("/proc/self/status") as f:
    vm = [l for l in f if l.startswith("VmSize")][0].split()[1]
limit = int(vm) * 1024 + (64 << 20)
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
try:
    zurezor.convert("epub", "json", data)
    print("no error")
except Exception as e:
    print(e)
'''


def test_worker_that_cannot_start():
    """With too little address space for the worker's stack the read fails, not the process."""
    import os
    import subprocess
    import sys
    here = os.path.dirname(os.path.abspath(__file__))
    r = subprocess.run([sys.executable, "-c", SPAWN_SCRIPT % here], capture_output=True, text=True,
                       timeout=120, env=dict(os.environ))
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == "container error: worker thread could not be spawned"


def test_note_copies_are_bounded():
    out = zurezor.convert("epub", "json", big_note_many_refs())
    assert len(out) < 50 << 20
    assert out.count('"Note"') >= 1 and out.count('["noteref","n"]') > 90000


def test_picture_with_an_escaped_name_carried_into_a_new_book():
    png = b"\x89PNG\r\n\x1a\n" + b"\0" * 8
    data = book([("c.xhtml", '<p><img src="images/a%20b.png" alt="pic"/></p>')],
                extra_items=[("img", "images/a%20b.png", "image/png", "")],
                files={"OEBPS/images/a b.png": png})
    again = zurezor.convert("epub", "epub", data)
    names = zipfile.ZipFile(io.BytesIO(again)).namelist()
    stored = [n for n in names if n.endswith(".png")]
    assert len(stored) == 1
    assert zipfile.ZipFile(io.BytesIO(again)).read(stored[0]) == png
