"""EPUB, DOCX, DocBook, XHTML and OPML output that their real consumers accept, and that loses
nothing silently.

Every row goes through `convert`; its output holds the pieces given, and the consumer of the
format (epubcheck, xmllint with the XHTML 1.0 document type, jing with the DocBook 5 schema,
html5lib, LibreOffice and python-docx, xmllint for OPML) accepts every output of its table in
one batched run.
"""
import io
import os
import zipfile

import pytest
import zurezor

import xml_judges as judges

CH1 = "EPUB/text/ch001.xhtml"
NAV = "EPUB/nav.xhtml"
OPF = "EPUB/content.opf"

# ---- EPUB -------------------------------------------------------------------------------------

# (name, reader, writer, source, options, part of the book, pieces it holds, pieces it lacks)
EPUB_CASES = [
    ("links to what the book lacks are their text", "gfm", "epub3",
     "# T\n\nSee [the guide](docs/guide.md), [a](#nowhere), [b](#t), [c](https://example.com/x), "
     "[d](mailto:a@b.c), [e](other.html#x).\n", {}, CH1,
     ['<p>See the guide, a, <a href="ch001.xhtml#t">b</a>, <a href="https://example.com/x">c</a>, '
      '<a href="mailto:a@b.c">d</a>, e.</p>'], ["docs/guide.md", "#nowhere", "other.html"]),
    ("a percent-encoded anchor finds its id", "markdown", "epub2",
     '# T\n\n<a id="Time Validity Errors"></a>\n\n[x](#Time%20Validity%20Errors)\n', {}, CH1,
     ['<a id="Time_Validity_Errors"></a>', '<a href="ch001.xhtml#Time_Validity_Errors">x</a>'], []),
    ("raw HTML re-serialised, what does not parse dropped", "gfm", "epub3",
     "line one<br>line two <!-- a -- b --> <!-- ok --> <kbd>Ctrl</kbd> <b>open Promise<string>\n\n"
     "<div align=\"center\">\n<p>x</p>\n\n</div>\n", {}, CH1,
     ["<p>line one<br />line two <!-- ok --> <kbd>Ctrl</kbd> open Promise&lt;string&gt;</p>", "<p>x</p>"],
     ["a -- b", "<b>", "<div", "align"]),
    ("raw tables keep their structure, obsolete attributes go", "gfm", "epub3",
     '<table>\n<tr><td valign="top" colspan="2">a</td></tr>\n<tr><th>b</th><td><a id="c">c</a></td></tr>\n'
     "</table>\n", {}, CH1,
     ['<table>\n<tr><td colspan="2">a</td></tr>\n<tr><th>b</th><td><a id="c">c</a></td></tr>\n</table>'],
     ["valign"]),
    ("an anchor before its heading: one id, links still land", "gfm", "epub3",
     '# T\n\n<a id="errors"></a>\n\n## Errors\n\n[e](#errors)\n', {}, CH1,
     ['<a id="errors"></a>', '<section class="level2">', '<a href="ch001.xhtml#errors">e</a>'],
     ['<section id="errors"']),
    ("ids as XML names, XHTML 1.1 forms, a W3C date", "markdown", "epub2",
     "---\ntitle: T\ndate: 2022/11/11\n---\n\n# 1.2 Notes {#sec:one}\n\n3. three\n4. four\n\n"
     "[u]{.underline} [m]{.mark} <mark>x</mark> ![](a.png) [back](#sec:one)\n", {}, CH1,
     ['<div id="sec_one" class="section level1">',
      '<ol style="list-style-type: decimal; counter-reset: list-item 2">',
      '<p><span class="underline">u</span> <span class="mark">m</span> <span class="mark">x</span> '
      '<a href="ch001.xhtml#sec_one">back</a></p>'],
     ["start=", "<u>", "<mark", "sec:one"]),
    ("the W3C date in the package", "markdown", "epub2", "---\ntitle: T\ndate: 2022/11/11\n---\n\nx\n", {}, OPF,
     ['<dc:date id="epub-date-1">2022-11-11</dc:date>'], ["2022/11/11"]),
    ("a date that is none is left out", "markdown", "epub3", "---\ntitle: T\ndate: spring 2020\n---\n\nx\n", {}, OPF,
     [], ["<dc:date"]),
    ("navigation labels hold no links, raw HTML or ids", "markdown", "epub3",
     '# <a id="intro">1.</a> Introduction [x]{#s}\n\ntext\n', {"toc": True}, NAV,
     ['<a href="text/ch001.xhtml#introduction-x">1. Introduction <span>x</span></a>'], ['id="intro"', 'id="s"']),
    ("navigation labels in EPUB 2 too", "gfm", "epub2", '# <a id="intro">1.</a> Introduction\n\ntext\n',
     {"toc": True}, NAV, ['<a href="text/ch001.xhtml#id_1-introduction">1. Introduction</a>'], ['id="intro"']),
    ("addresses percent-encoded, valid ones byte for byte", "gfm", "epub3",
     '# T\n\n[ci](https://example.com/a?q=workflow%3A"MinGW") [m](https://matrix.to/#/#room:example.org) '
     "[v](https://example.com/p?a=1&b=%20#f)\n", {}, CH1,
     ['<a href="https://example.com/a?q=workflow%3A%22MinGW%22">ci</a>',
      '<a href="https://matrix.to/#/%23room:example.org">m</a>',
      '<a href="https://example.com/p?a=1&amp;b=%20#f">v</a>'], []),
    ("MathML and SVG in their namespaces", "markdown", "epub3",
     '# T\n\nInline <math><mi>x</mi></math> and <svg width="10" height="10"><rect width="5" height="5"/></svg> '
     "here.\n", {}, CH1,
     ['<p>Inline <math xmlns="http://www.w3.org/1998/Math/MathML"><mi>x</mi></math> and <svg '
      'xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10">'
      '<rect width="5" height="5" /></svg> here.</p>'], []),
    ("the chapter declares the MathML and SVG it holds", "markdown", "epub3",
     '# T\n\nInline <math><mi>x</mi></math> and <svg width="10" height="10"></svg>.\n', {}, OPF,
     ['href="text/ch001.xhtml" media-type="application/xhtml+xml" properties="mathml svg"'], []),
    ("EPUB 2: the formula's text without its annotation, span for mark", "markdown", "epub2",
     '# T\n\nInline <math><mi>x</mi><annotation encoding="application/x-tex">x</annotation></math> and '
     "<mark>m</mark> <script>alert(1)</script>.\n", {}, CH1,
     ['<p>Inline x and <span class="mark">m</span> .</p>'], ["<math", "<mark", "alert"]),
    ("pictures the book cannot hold: description, linked when on the web", "gfm", "epub3",
     "# T\n\n![a *pic*](http://example.com/a.png) ![](https://example.com/b.png) ![rel](img/a.png)\n", {}, CH1,
     ['<p><a href="http://example.com/a.png">a <em>pic</em></a> '
      '<a href="https://example.com/b.png">https://example.com/b.png</a> rel</p>'], ["<img"]),
    ("EPUB 2: an empty quotation is left out, bare text in one is a block", "json", "epub2",
     '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[{"t":"BlockQuote","c":[]},'
     '{"t":"BlockQuote","c":[{"t":"Plain","c":[{"t":"Str","c":"bare"}]}]}]}', {}, CH1,
     ["<blockquote>\n<div>bare</div>\n</blockquote>"], ["<blockquote>\n\n</blockquote>"]),
    ("raw pictures likewise", "gfm", "epub2",
     '# T\n\n<img src="https://example.com/c.png" alt="logo"> <img src="d.png" alt="local">\n', {}, CH1,
     ['<a href="https://example.com/c.png">logo</a> local'], ["<img"]),
]


def _book_part(data, part):
    return zipfile.ZipFile(io.BytesIO(data)).read(part).decode()


def _written(directory, outputs, cases, ext):
    """The outputs of the cases (by name) as files, in case order."""
    paths = []
    for k, case in enumerate(cases):
        p = directory / ("case%02d%s" % (k, ext))
        out = outputs[case[0]]
        p.write_bytes(out if isinstance(out, bytes) else out.encode("utf-8"))
        paths.append(str(p))
    return paths


@pytest.fixture(scope="module")
def epub_books():
    return {c[0]: zurezor.convert(c[1], c[2], c[3], **c[4]) for c in EPUB_CASES}


@pytest.mark.parametrize("case", EPUB_CASES, ids=[c[0] for c in EPUB_CASES])
def test_epub_cases(case, epub_books):
    name, _, _, _, _, part, present, absent = case
    text = _book_part(epub_books[name], part)
    for piece in present:
        assert piece in text, "%r missing from\n%s" % (piece, text)
    for piece in absent:
        assert piece not in text, "%r in\n%s" % (piece, text)


def test_epubcheck_accepts_every_case(epub_books, tmp_path):
    judges.require("epubcheck")
    results = judges.epubcheck(_written(tmp_path, epub_books, EPUB_CASES, ".epub"))
    assert not any(results.values()), judges.complaints(results)


# ---- html4 (XHTML 1.0) ------------------------------------------------------------------------

# (name, reader, source, options, pieces of the page)
HTML4_CASES = [
    ("ids as XML names, alt on every picture", "gfm", "# 1. Introduction\n\n![](a.png)\n\n[i](#1-introduction)\n",
     {}, ['<h1 id="id_1-introduction">1. Introduction</h1>', '<img src="a.png" alt="" />',
      '<a href="#id_1-introduction">i</a>']),
    ("raw HTML as XHTML 1.0 takes it", "gfm",
     "a<br>b <!-- x -- y --> <span data-x=\"1\" style=\"color: red\">s</span> Promise<string>\n\n"
     "<details>\n<summary>More</summary>\n\nhidden\n\n</details>\n\n<p align=\"CENTER\"><img src=\"logo.png\"></p>\n",
     {}, ['<p>a<br />b <span style="color: red">s</span> Promise&lt;string&gt;</p>',
          '<div class="summary">More</div>', "<p>hidden</p>",
          '<p align="center"><img src="logo.png" alt="" /></p>']),
    ("an anchor before its heading keeps one id", "gfm", '<a id="errors"></a>\n\n## Errors\n\n[e](#errors)\n', {},
     ['<p><a id="errors"></a></p>\n<h2>Errors</h2>', '<a href="#errors">e</a>']),
    ("document key-values XHTML 1.0 does not declare go", "markdown", "[x]{foo=1 lang=de}\n", {},
     ['<p><span lang="de">x</span></p>']),
    ("characters XML 1.0 forbids are dropped, metadata too", "markdown",
     '---\ntitle: "T\\x03x"\nauthor: "A\\x01"\n---\n\n# H\x07\n\ntext\x08\n', {},
     ["<title>Tx</title>", '<meta name="author" content="A" />', '<h1 id="h">H</h1>', "<p>text</p>"]),
    ("a table of contents links no links", "gfm", '# <a id="intro">1.</a> Introduction\n\ntext\n', {"toc": True},
     ['<li><a href="#id_1-introduction" id="toc-1-introduction">1.\nIntroduction</a></li>',
      '<h1 id="id_1-introduction"><a id="intro">1.</a> Introduction</h1>']),
]


@pytest.fixture(scope="module")
def html4_pages():
    return {c[0]: zurezor.convert(c[1], "html4", c[2], standalone=True, **c[3]) for c in HTML4_CASES}


@pytest.mark.parametrize("case", HTML4_CASES, ids=[c[0] for c in HTML4_CASES])
def test_html4_cases(case, html4_pages):
    page = html4_pages[case[0]]
    for piece in case[4]:
        assert piece in page, "%r missing from\n%s" % (piece, page)


def test_xmllint_validates_every_html4_case(html4_pages, tmp_path):
    judges.require("xmllint-xhtml")
    results = judges.xmllint(_written(tmp_path, html4_pages, HTML4_CASES, ".html"), valid=True)
    assert not any(results.values()), judges.complaints(results)


# ---- HTML5 ------------------------------------------------------------------------------------

# (name, reader, source, options, expected output or pieces of the page)
HTML5_CASES = [
    ("a table of contents nests no links and repeats no id", "gfm",
     '# <a id="intro">1.</a> Introduction\n\ntext\n', {"standalone": True, "toc": True},
     ['<li><a href="#1-introduction" id="toc-1-introduction">1.\nIntroduction</a></li>',
      '<h1 id="1-introduction"><a id="intro">1.</a> Introduction</h1>']),
    ("one style attribute for a table's width", "html",
     '<table style="color:red"><colgroup><col style="width: 16%"/><col style="width: 27%"/></colgroup>'
     "<tr><td>a</td><td>b</td></tr></table>", {},
     ['<table style="width:43%; color:red">']),
]


@pytest.mark.parametrize("case", HTML5_CASES, ids=[c[0] for c in HTML5_CASES])
def test_html5_cases(case):
    judges.require("html5lib")
    name, reader, src, opts, pieces = case
    out = zurezor.convert(reader, "html", src, **opts)
    for piece in pieces:
        assert piece in out, "%r missing from\n%s" % (piece, out)
    page = out if opts.get("standalone") else "<!DOCTYPE html><title>t</title>" + out
    assert judges.html5lib_strict({name: page}) == {name: []}
    assert out.count('id="intro"') <= 1


# ---- DocBook ----------------------------------------------------------------------------------

# (name, reader, source, expected body lines)
DOCBOOK_CASES = [
    ("a raw line break stays one", "gfm", "line one<br>line two\n",
     "<literallayout>line one\nline two</literallayout>"),
    ("raw markup leaves its text", "gfm", "a <kbd>Ctrl</kbd> Promise<string> <!-- c -- d --> <b>bold\n",
     "<para>\n    a Ctrl Promise&lt;string&gt; bold\n  </para>"),
    ("addresses percent-encoded", "gfm",
     '[ci](https://example.com/a?q=workflow%3A"MinGW") [m](https://matrix.to/#/#room:example.org)\n',
     '<para>\n    <link xlink:href="https://example.com/a?q=workflow%3A%22MinGW%22">ci</link>\n'
     '    <link xlink:href="https://matrix.to/#/%23room:example.org">m</link>\n  </para>'),
    ("containers that may not be empty get an empty para", "gfm", "- <div>\n- b\n\n>\n",
     "<itemizedlist>\n    <listitem>\n      <para>\n      </para>\n    </listitem>"),
    ("ids as XML names", "markdown", "# One {#sec:one}\n\n[back](#sec:one)\n",
     '<section xml:id="sec_one">\n    <title>One</title>\n    <para>\n      <link linkend="sec_one">back</link>'),
]


@pytest.fixture(scope="module")
def docbook_pages():
    return {c[0]: zurezor.convert(c[1], "docbook5", c[2], standalone=True) for c in DOCBOOK_CASES}


@pytest.mark.parametrize("case", DOCBOOK_CASES, ids=[c[0] for c in DOCBOOK_CASES])
def test_docbook_cases(case, docbook_pages):
    page = docbook_pages[case[0]]
    assert case[3] in page, page


def test_jing_validates_every_docbook_case(docbook_pages, tmp_path):
    judges.require("jing")
    results = judges.jing_docbook5(_written(tmp_path, docbook_pages, DOCBOOK_CASES, ".xml"))
    assert not any(results.values()), judges.complaints(results)


# ---- OPML -------------------------------------------------------------------------------------

# (name, source, expected body)
OPML_CASES = [
    ("blocks before the first heading open the outline", "---\ntitle: The *T*\n---\n\nIntro paragraph.\n\n# H1\n\nbody\n",
     '<outline text="The &lt;em&gt;T&lt;/em&gt;" _note="Intro paragraph.">\n</outline>\n'
     '<outline text="H1" _note="body">\n</outline>'),
    ("a document without headings is one outline", "Just text.\n\n- a\n",
     '<outline text="" _note="Just text.&#10;&#10;- a">\n</outline>'),
    ("control characters of metadata are dropped", "---\ntitle: \"a\\x03b\"\nauthor: \"c\\x01\"\n---\n\n# H\n",
     "<title>ab</title>"),
]


@pytest.mark.parametrize("case", OPML_CASES, ids=[c[0] for c in OPML_CASES])
def test_opml_cases(case, tmp_path):
    name, src, expected = case
    body = zurezor.convert("markdown", "opml", src)
    page = zurezor.convert("markdown", "opml", src, standalone=True)
    assert expected in (page if expected.startswith("<title>") else body), page
    if judges.available("xmllint"):
        p = tmp_path / "page.opml"
        p.write_text(page, encoding="utf-8")
        assert judges.xmllint([str(p)], valid=False) == {str(p): []}


# ---- DOCX -------------------------------------------------------------------------------------

DOCX_SOURCE = ("---\ntitle: The Title\nsubtitle: Sub\nauthor: Ann\ndate: 2020-01-01\nabstract: An abstract.\n---\n\n"
               "# One\n\ntext\n\n## Two [link](http://x.org)\n\nterm\n:   def\n\n| a | b |\n|---|--:|\n| 1 | 2 |\n\n"
               ": Numbers\n\n#### Four\n\n# Three\n")


def _document_xml(data):
    return zipfile.ZipFile(io.BytesIO(data)).read("word/document.xml").decode()


@pytest.mark.parametrize("options,instruction,entries", [
    ({"toc": True}, 'TOC \\o "1-3" \\h \\z \\u', ["One", "Two link", "Three"]),
    ({"toc": True, "toc_depth": 1}, 'TOC \\o "1-1" \\h \\z \\u', ["One", "Three"]),
])
def test_docx_table_of_contents(options, instruction, entries):
    xml = _document_xml(zurezor.convert("markdown", "docx", DOCX_SOURCE, **options))
    assert '<w:docPartGallery w:val="Table of Contents" />' in xml
    assert '<w:fldChar w:fldCharType="begin" w:dirty="true" />' in xml
    assert instruction.replace('"', "&quot;") in xml or instruction in xml
    field = xml[xml.index("<w:sdtContent>"):xml.index("</w:sdtContent>")]
    assert field.count('<w:hyperlink w:anchor=') == len(entries)
    assert '<w:pStyle w:val="TOC2" />' in field if "Two link" in entries else '"TOC2"' not in field


def test_docx_without_toc_has_no_field():
    assert "w:sdt" not in _document_xml(zurezor.convert("markdown", "docx", DOCX_SOURCE))


def test_docx_styles_the_body_names_are_defined():
    data = zurezor.convert("markdown", "docx", DOCX_SOURCE, toc=True)
    z = zipfile.ZipFile(io.BytesIO(data))
    styles = z.read("word/styles.xml").decode()
    xml = z.read("word/document.xml").decode()
    import re
    used = set(re.findall(r'<w:(?:pStyle|tblStyle|rStyle) w:val="([^"]+)"', xml))
    defined = set(re.findall(r'w:styleId="([^"]+)"', styles))
    assert used <= defined, used - defined
    for style in ["Title", "Subtitle", "Author", "Date", "AbstractTitle", "Abstract", "Definition",
                  "DefinitionTerm", "TableCaption", "ImageCaption", "Table"]:
        assert 'w:styleId="%s"' % style in styles


def test_libreoffice_and_python_docx_read_the_documents(tmp_path):
    judges.require("soffice", "python-docx")
    paths = []
    for k, options in enumerate([{}, {"toc": True}, {"toc": True, "toc_depth": 2}]):
        p = tmp_path / ("doc%d.docx" % k)
        p.write_bytes(zurezor.convert("markdown", "docx", DOCX_SOURCE, **options))
        paths.append(str(p))
    assert not any(judges.python_docx(paths).values())
    texts = judges.libreoffice_text(paths, str(tmp_path / "out"))
    plain, toc, toc2 = (texts[p] for p in paths)
    assert plain is not None and "Table of Contents" not in plain
    # LibreOffice shows the entries of the field's result before the headings themselves.
    head = toc[:toc.index("text")]
    assert head.split("Table of Contents\n")[1].split() == ["One", "Two", "link", "Three", "One"]
    assert "Two" in toc2[:toc2.index("text")]
    import docx
    document = docx.Document(paths[1])
    assert [p.style.name for p in document.paragraphs[:6]] == \
        ["Title", "Subtitle", "Author", "Date", "Abstract Title", "Abstract"]
    assert document.tables[0].style.name == "Table"


# ---- documents that use every construct -------------------------------------------------------

DATA = os.path.join(os.path.dirname(__file__), "..", "data", "markdown")
RICH = [("rich.md", "markdown"), ("constructs.md", "markdown"), ("gfm.md", "gfm")]


def test_feature_rich_documents_pass_every_consumer(tmp_path):
    judges.require("epubcheck", "jing", "xmllint-xhtml", "soffice", "python-docx")
    books, pages, docbook, opml, docx = [], [], [], [], []
    for name, reader in RICH:
        with open(os.path.join(DATA, name), encoding="utf-8") as f:
            src = f.read()
        for toc in (False, True):
            stem = "%s-%d" % (name[:-3], toc)
            opts = {"toc": toc, "number_sections": toc}
            for writer, ext, extra, into in [("epub3", ".e3.epub", {}, books), ("epub2", ".e2.epub", {}, books),
                                             ("html4", ".html", {"standalone": True}, pages),
                                             ("docbook5", ".xml", {"standalone": True}, docbook),
                                             ("opml", ".opml", {"standalone": True}, opml), ("docx", ".docx", {}, docx)]:
                out = zurezor.convert(reader, writer, src, **opts, **extra)
                p = tmp_path / (stem + ext)
                p.write_bytes(out if isinstance(out, bytes) else out.encode())
                into.append(str(p))
    results = {}
    results.update(judges.epubcheck(books))
    results.update(judges.xmllint(pages, valid=True))
    results.update(judges.jing_docbook5(docbook))
    results.update(judges.xmllint(opml, valid=False))
    results.update(judges.python_docx(docx))
    for p, text in judges.libreoffice_text(docx, str(tmp_path / "out")).items():
        if not text:
            results[p] = ["LibreOffice did not open it"]
    assert not any(results.values()), judges.complaints(results)


# ---- hostile raw HTML ---------------------------------------------------------------------------

# (name, reader, builder of a source of size n): markup that re-serialising must get through in
# linear time, without deep recursion, whatever it holds.
HOSTILE = [
    # (an HTML block takes what the inline syntax would leave as text)
    ("start tags that never end", "gfm", lambda n: "<div>\n" + "<a x " * n + "\n"),
    ("an open quotation in every tag", "gfm", lambda n: "<div>\n" + "<a x='1 " * n + "\n"),
    ("the last '>' inside a value", "gfm", lambda n: "<div>\n" + '<a x=">" ' * n + "\n"),
    ("nesting deep in one block", "gfm", lambda n: "<div>\n" + "<div>" * n + "x" + "</div>" * n + "\n"),
    ("nesting deep across inlines", "gfm", lambda n: "x " + "<span>" * n + "y" + "</span>" * n + "\n"),
    ("pairs across inlines", "gfm", lambda n: "<kbd>x</kbd> " * n + "\n"),
    ("tags without partner", "gfm", lambda n: "<kbd>x " * n + "</b> " * n + "\n"),
    ("unclosed scripts", "gfm", lambda n: "<div>\n" + "<script>" * n + "\n"),
    ("end tags that never end", "gfm", lambda n: "<div>\n" + "x </a " * n + "\n"),
    ("comments", "gfm", lambda n: "<!-- a -- b --> <!-- c --> " * n + "\n"),
    ("rows without cells", "gfm", lambda n: "<table>\n" + "<tr><td>a</td>" * n + "</table>\n"),
]


@pytest.mark.parametrize("writer", ["html4", "epub3", "epub2", "docbook5"])
@pytest.mark.parametrize("name,reader,make", HOSTILE, ids=[h[0] for h in HOSTILE])
def test_hostile_raw_html_stays_linear(name, reader, make, writer):
    from growth import scales

    def run(src):
        out = zurezor.convert(reader, writer, src)
        if writer == "html4":
            assert "<script" not in out
    scales(make, run, 10000)
