"""The Markdown documents Debian installs under /usr/share/doc, written as standalone LaTeX and
Beamer and compiled by pdflatex, and as man pages linted by mandoc and groff.

Images are pointed at a picture that exists (the documents' own are not installed), and raw TeX
the Markdown reader finds in the text (a README that mentions \\iffalse) is made text again: it
is the author's TeX, passed through unchanged by design, not ours to judge.

pdflatex takes a second or two a file, so CI compiles a sample: about SAMPLE documents of at most
MAX_BYTES, half of them among those holding characters beyond Latin-1 (where pdflatex used to
stop), spread evenly over the path order. ZUREZOR_FULL_CORPUS=1 compiles every document. On the
machine this was written on: 197 documents; all of them compile as LaTeX and as Beamer (before
this test: 170 and 166); the sample is 48 documents, about a minute on two cores."""

import json
import os
import shutil

import pytest

from test_commonmark_writer import sources
from typeset import compile_all, man_messages
from zurezor import convert

SAMPLE = 48
MAX_BYTES = 40000
REQUIRED_SHARE = 0.98


def corpus():
    # The documents the CommonMark writer's corpus test reads, without its own fixture.
    return [(path, text) for path, text in sources() if path.startswith("/usr/share/doc/")]


def spread(items, count):
    if len(items) <= count:
        return items
    return [items[i * len(items) // count] for i in range(count)]


def sample(documents):
    if os.environ.get("ZUREZOR_FULL_CORPUS") == "1":
        return documents
    small = [d for d in documents if len(d[1].encode("utf-8")) <= MAX_BYTES]
    wide = [d for d in small if any(ord(c) > 0xFF for c in d[1])]
    narrow = [d for d in small if d not in wide]
    picked = spread(wide, SAMPLE // 2)
    return sorted(picked + spread(narrow, SAMPLE - len(picked)))


def prepared(text):
    """The document as a JSON tree, images pointed at img.png and raw TeX made text."""
    tree = json.loads(convert("markdown", "json", text))

    def walk(node):
        if isinstance(node, list):
            for i, child in enumerate(node):
                if isinstance(child, dict) and child.get("t") in ("RawInline", "RawBlock") and \
                        child["c"][0] in ("tex", "latex"):
                    inline = {"t": "Str", "c": child["c"][1]}
                    node[i] = inline if child["t"] == "RawInline" else {"t": "Para", "c": [inline]}
                else:
                    walk(child)
        elif isinstance(node, dict):
            if node.get("t") == "Image" and not node["c"][2][0].startswith("data:"):
                node["c"][2][0] = "img.png"
            for child in node.values():
                walk(child)

    walk(tree)
    return json.dumps(tree)


@pytest.fixture(scope="module")
def documents():
    found = corpus()
    if not found:
        pytest.skip("no Markdown files under /usr/share/doc")
    return found


@pytest.mark.parametrize("target", ["latex", "beamer"])
def test_corpus_compiles_with_pdflatex(target, documents, tmp_path):
    if not shutil.which("pdflatex"):
        pytest.skip("pdflatex not installed")
    chosen = sample(documents)
    names = {"doc%03d" % i: path for i, (path, _) in enumerate(chosen)}
    texts = [("doc%03d" % i, convert("json", target, prepared(text), standalone=True))
             for i, (_, text) in enumerate(chosen)]
    results = compile_all(texts, tmp_path)
    failures = {names[n]: r.log for n, r in results.items() if not r.ok}
    share = 1 - len(failures) / len(chosen)
    assert share >= REQUIRED_SHARE, "%d of %d failed:\n%s" % (
        len(failures), len(chosen), "\n\n".join("%s\n%s" % kv for kv in sorted(failures.items())))


def test_corpus_man_pages_lint_clean(documents, tmp_path):
    if not shutil.which("mandoc") and not shutil.which("groff"):
        pytest.skip("neither mandoc nor groff installed")
    reports = {}
    for i, (path, text) in enumerate(documents):
        messages = man_messages(convert("markdown", "man", text, standalone=True), tmp_path / ("doc%03d.1" % i))
        if messages:
            reports[path] = messages[:5]
    assert reports == {}
