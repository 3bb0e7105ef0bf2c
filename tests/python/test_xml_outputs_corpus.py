"""The Markdown documents installed under /usr/share/doc (READMEs, change logs, guides), each
written as EPUB 3, EPUB 2, DocBook 5, html4 and DOCX: every output passes its consumer.

epubcheck reports no error, jing accepts the DocBook against the DocBook 5 schema, xmllint
validates the pages against XHTML 1.0, LibreOffice opens the documents and python-docx reads
them. Documents whose own raw HTML is not well-formed (the writers drop what does not parse)
are counted apart and held to the same bar.

Each tool runs once over all files (epubcheck in two Java processes, LibreOffice a hundred
documents a call). With more than MAX_DOCUMENTS sources an evenly spaced sample is taken; on
the machine this was written on the corpus held 197 documents (3.9 MB), all of them judged, and
the whole test took about two minutes on two cores.
"""
import glob
import json
import os
import re

import pytest
import zurezor

import xml_judges as judges

MAX_DOCUMENTS = 240
MAX_SIZE = 200000  # a few huge change logs would make this the slowest test by far

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
        "track", "wbr", "basefont", "keygen"}
TAG = re.compile(r"<!--.*?-->|<(/?)([A-Za-z][^\s/>]*)(?:[^>\"']|\"[^\"]*\"|'[^']*')*?(/?)>", re.S)


def sources():
    paths = []
    for path in sorted(glob.glob("/usr/share/doc/**/*.md", recursive=True)):
        try:
            if os.path.getsize(path) > MAX_SIZE:
                continue
            with open(path, encoding="utf-8") as f:
                paths.append((path, f.read()))
        except (UnicodeDecodeError, OSError):
            continue
    if len(paths) > MAX_DOCUMENTS:
        step = len(paths) / MAX_DOCUMENTS
        paths = [paths[int(k * step)] for k in range(MAX_DOCUMENTS)]
    return paths


def well_formed(pieces):
    """Whether raw HTML pieces (one block, or the raw inlines of one list) pair every tag."""
    stack = []
    for piece in pieces:
        if "<!--" in piece and any("--" in m[4:-3] or m[4:-3].endswith("-") for m in re.findall(r"<!--.*?-->", piece, re.S)):
            return False
        for m in TAG.finditer(piece):
            if m.group(0).startswith("<!--"):
                continue
            closing, name, selfclosing = m.group(1), m.group(2).lower(), m.group(3)
            if closing:
                if not stack or stack[-1] != name:
                    return False
                stack.pop()
            elif not selfclosing and name not in VOID:
                stack.append(name)
    return not stack


def raw_html_well_formed(markdown):
    """Whether every raw HTML block and every inline list's raw HTML of the document pairs."""
    tree = json.loads(zurezor.convert("gfm", "json", markdown))
    ok = True

    def walk(node):
        nonlocal ok
        if isinstance(node, list):
            raws = [x["c"][1] for x in node if isinstance(x, dict) and x.get("t") == "RawInline" and x["c"][0] == "html"]
            if raws and not well_formed(raws):
                ok = False
            for x in node:
                walk(x)
        elif isinstance(node, dict):
            if node.get("t") == "RawBlock" and node["c"][0] == "html" and not well_formed([node["c"][1]]):
                ok = False
            for v in node.values():
                walk(v)

    walk(tree["blocks"])
    return ok


FORMATS = [
    # (writer, file extension, options)
    ("epub3", ".e3.epub", {"toc": True}),
    ("epub2", ".e2.epub", {}),
    ("docbook5", ".db.xml", {"standalone": True}),
    ("html4", ".html", {"standalone": True, "toc": True}),
    ("docx", ".docx", {"toc": True}),
]


@pytest.fixture(scope="module")
def corpus(tmp_path_factory):
    docs = sources()
    if not docs:
        pytest.skip("no Markdown files under /usr/share/doc")
    directory = tmp_path_factory.mktemp("xml_corpus")
    written = {writer: [] for writer, _, _ in FORMATS}
    origin = {}
    malformed = set()
    for k, (path, src) in enumerate(docs):
        if not raw_html_well_formed(src):
            malformed.add(path)
        for writer, ext, options in FORMATS:
            out = zurezor.convert("gfm", writer, src, **options)
            target = directory / ("doc%03d%s" % (k, ext))
            if isinstance(out, str):
                target.write_text(out, encoding="utf-8")
            else:
                target.write_bytes(out)
            written[writer].append(str(target))
            origin[str(target)] = path
    return {"dir": directory, "written": written, "origin": origin, "malformed": malformed, "count": len(docs)}


def verdict(corpus, results, record_property, name):
    """Asserts that no output was rejected, naming the source and telling the documents with
    raw HTML that is not well-formed apart."""
    rejected = {p: c for p, c in results.items() if c}
    malformed = corpus["malformed"]
    record_property(name + " outputs", len(results))
    record_property("documents whose raw HTML is not well-formed", len(malformed))
    if not rejected:
        return
    lines = []
    for p, c in sorted(rejected.items()):
        source = corpus["origin"][p]
        tag = " (raw HTML not well-formed)" if source in malformed else ""
        lines.append("%s from %s%s:\n  %s" % (os.path.basename(p), source, tag, "\n  ".join(c[:5])))
    apart = sum(1 for p in rejected if corpus["origin"][p] in malformed)
    pytest.fail("%s rejects %d of %d outputs (%d of them from the %d documents whose raw HTML is not "
                "well-formed):\n%s" % (name, len(rejected), len(results), apart, len(malformed), "\n".join(lines)))


def test_corpus_counts_documents_with_raw_html_that_does_not_parse(corpus):
    # The corpus holds both kinds; the tests below judge both.
    assert corpus["count"] > 0
    assert len(corpus["malformed"]) < corpus["count"]


def test_epubcheck_accepts_every_book(corpus, record_property):
    judges.require("epubcheck")
    books = corpus["written"]["epub3"] + corpus["written"]["epub2"]
    verdict(corpus, judges.epubcheck(books), record_property, "epubcheck")


def test_jing_accepts_every_docbook_document(corpus, record_property):
    judges.require("jing")
    verdict(corpus, judges.jing_docbook5(corpus["written"]["docbook5"]), record_property, "jing (DocBook 5)")


def test_xmllint_validates_every_html4_page(corpus, record_property):
    judges.require("xmllint-xhtml")
    verdict(corpus, judges.xmllint(corpus["written"]["html4"], valid=True), record_property, "xmllint (XHTML 1.0)")


def test_libreoffice_and_python_docx_open_every_document(corpus, record_property):
    judges.require("soffice", "python-docx")
    paths = corpus["written"]["docx"]
    results = judges.python_docx(paths)
    texts = judges.libreoffice_text(paths, str(corpus["dir"] / "lo"))
    for p, text in texts.items():
        if text is None or not text.strip():
            results[p] = results[p] + ["LibreOffice did not open it"]
    verdict(corpus, results, record_property, "LibreOffice and python-docx")
