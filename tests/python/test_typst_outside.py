"""The Typst reader against the Typst compiler on a corpus of small documents.

Each fixture must compile. Then the words of the compiled PDF (pdftotext) equal, as a multiset,
the words of our plain text, and the headings and lists equal what the compiler reports.
"""
import collections
import json
import pathlib
import shutil
import subprocess
import unicodedata

import pytest
import zurezor

from trees import inline_text

CORPUS = pathlib.Path(__file__).parent / "typst_corpus"
FIXTURES = sorted(CORPUS.glob("*.typ"))


def _typst():
    try:
        import typst
    except ImportError:
        pytest.skip("typst (PyPI) not installed")
    return typst


def _words(text):
    text = unicodedata.normalize("NFKC", text)
    out = []
    for ch in text:
        cat = unicodedata.category(ch)
        out.append(" " if cat[0] in "PSZC" else ch)
    return collections.Counter("".join(out).split())


def _body_text(node):
    if isinstance(node, dict):
        if node.get("func") == "text":
            return node.get("text", "")
        if node.get("func") == "space":
            return " "
        if node.get("func") == "linebreak":
            return " "
        if "children" in node:
            return "".join(_body_text(c) for c in node["children"])
        if "body" in node:
            return _body_text(node["body"])
        if "text" in node and isinstance(node["text"], str):
            return node["text"]
        return ""
    if isinstance(node, list):
        return "".join(_body_text(c) for c in node)
    return ""


def _walk_blocks(blocks, visit):
    for b in blocks:
        visit(b)
        t, c = b["t"], b.get("c")
        if t in ("BulletList",):
            for item in c:
                _walk_blocks(item, visit)
        elif t == "OrderedList":
            for item in c[1]:
                _walk_blocks(item, visit)
        elif t == "DefinitionList":
            for _term, defs in c:
                for d in defs:
                    _walk_blocks(d, visit)


@pytest.mark.parametrize("path", FIXTURES, ids=[p.stem for p in FIXTURES])
def test_against_compiler(path, tmp_path):
    typst = _typst()
    if not shutil.which("pdftotext"):
        pytest.skip("pdftotext (poppler-utils) not installed")
    pdf = tmp_path / "out.pdf"
    typst.compile(str(path), output=str(pdf))
    pdf_text = subprocess.run(["pdftotext", "-enc", "UTF-8", str(pdf), "-"], capture_output=True,
                              check=True).stdout.decode("utf-8")
    source = path.read_text(encoding="utf-8")
    # CJK text joins its lines as Typst does only with the extension.
    fmt = "typst+east_asian_line_breaks" if path.stem.startswith("cjk") else "typst"
    doc = json.loads(zurezor.convert(fmt, "json", source))
    ours_headings, ours_lists = [], collections.Counter()

    def visit(b):
        if b["t"] == "Header":
            level, a, inl = b["c"]
            ours_headings.append((level, inline_text(inl, breaks=" ").strip(), a[0] or None))
        elif b["t"] == "BulletList":
            ours_lists[("list", len(b["c"]))] += 1
        elif b["t"] == "OrderedList":
            ours_lists[("enum", len(b["c"][1]))] += 1
        elif b["t"] == "DefinitionList":
            ours_lists[("terms", len(b["c"]))] += 1

    _walk_blocks(doc["blocks"], visit)
    theirs_headings = [(h["level"], _body_text(h["body"]).strip(), (h.get("label") or "")[1:-1] or None)
                       for h in json.loads(typst.query(str(path), "heading"))]
    assert ours_headings == theirs_headings
    theirs_lists = collections.Counter()
    for kind in ("list", "enum", "terms"):
        for element in json.loads(typst.query(str(path), kind)):
            theirs_lists[(kind, len(element["children"]))] += 1
    assert ours_lists == theirs_lists

    plain = zurezor.convert(fmt, "plain", source)
    if fmt != "typst" and not set(c for c in source if ord(c) > 0x2E80) <= set(pdf_text):
        pytest.skip("no CJK font installed: the PDF lacks some characters")
    assert _words(plain) == _words(pdf_text)
