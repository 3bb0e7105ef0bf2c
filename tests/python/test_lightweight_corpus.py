"""The Markdown documents Debian ships under /usr/share/doc, read as Markdown and written in each
lightweight markup format: the Markdown dialects read back to the same tree with our readers,
and asciidoctor, docutils and Emacs Org (org-lint) read the other outputs without a warning.

The documents are the ones the Markdown writer's own corpus test reads (all *.md files, the few
change logs over 200 kB left out). asciidoctor and Emacs each read every output in one process,
started in the background while the Markdown round trips and docutils run."""

import json
import re

import pytest

from zurezor import convert

import markup_judges as judges
from dialect_trees import project

MIN_READ_BACK = 0.95  # share of documents whose tree a Markdown dialect keeps
MIN_ACCEPTED = 0.98   # share of outputs the format's own parser reads without a warning

DIALECTS = ["markdown", "gfm", "commonmark_x"]

# The first test of this file waits for the whole corpus to be converted and judged by docutils,
# asciidoctor and Emacs: minutes of work on a loaded 2-core machine, past the suite's usual hang
# guard. A true hang still ends the run.
pytestmark = pytest.mark.timeout(1800)

# org-lint checks that a file link's file exists beside the document: the writer cannot know.
ORG_UNJUDGED = {"link-to-local-file"}


def identifiers(x, out):
    """Every identifier of a tree, into `out`."""
    if isinstance(x, list):
        for y in x:
            identifiers(y, out)
    elif isinstance(x, dict):
        c = x.get("c")
        if x.get("t") == "Header":
            out.add(c[1][0])
        elif x.get("t") in ("Div", "Span", "CodeBlock", "Figure", "Table", "Link", "Image") and \
                isinstance(c, list) and c and isinstance(c[0], list) and c[0] and isinstance(c[0][0], str):
            out.add(c[0][0])
        identifiers(c, out)


def org_counts(report, source_ids):
    """The reports of org-lint that count: a reference to a target the source itself lacks
    is the source's fault, not the writer's."""
    out = []
    for checker, _line, message in report["lint"]:
        if checker in ORG_UNJUDGED:
            continue
        if checker in ("invalid-custom-id-link", "invalid-fuzzy-link"):
            m = re.search(r'"(.*)"', message)
            if m and m.group(1) not in source_ids:
                continue
        out.append((checker, message))
    return out


def judge_corpus(docs):
    """Per format, the paths of the documents that failed and how."""
    trees = [json.loads(convert("markdown", "json", src))["blocks"] for _, src in docs]
    outputs = {fmt: [convert("markdown", fmt, src) for _, src in docs] for fmt in ("asciidoc", "org", "rst")}
    adoc = judges.start_asciidoctor(outputs["asciidoc"])
    org = judges.start_emacs_org(outputs["org"])
    failed = {}
    for fmt in DIALECTS:
        failed[fmt] = []
        for (path, src), tree in zip(docs, trees):
            back = json.loads(convert(fmt, "json", convert("markdown", fmt, src)))["blocks"]
            if project(back, fmt) != project(tree, fmt):
                failed[fmt].append((path, "tree differs"))
    if judges.docutils_read("x") is not None:
        failed["rst"] = [(path, messages) for (path, _), out in zip(docs, outputs["rst"])
                         for _tree, messages in [judges.docutils_read(out)] if messages]
    if adoc:
        failed["asciidoc"] = [(path, messages) for (path, _), (messages, _html) in zip(docs, adoc()) if messages]
    if org:
        failed["org"] = []
        for (path, _), tree, report in zip(docs, trees, org()):
            ids = set()
            identifiers(tree, ids)
            counted = org_counts(report, ids)
            if counted:
                failed["org"].append((path, counted))
    return failed


@pytest.fixture(scope="module")
def corpus():
    docs = judges.debian_markdown_documents()
    if not docs:
        pytest.skip("no Markdown documents under /usr/share/doc")
    return len(docs), judge_corpus(docs)


def share(corpus, fmt):
    total, failed = corpus
    bad = failed[fmt]
    return (total - len(bad)) / total, "%s: %d of %d documents failed:\n%s" % (
        fmt, len(bad), total, "\n".join("  %s %s" % (p, str(why)[:300]) for p, why in bad))


@pytest.mark.parametrize("fmt", DIALECTS)
def test_markdown_dialects_read_back(corpus, fmt):
    kept, detail = share(corpus, fmt)
    print("%s keeps the tree of %.1f%% of the documents" % (fmt, 100 * kept))
    assert kept >= MIN_READ_BACK, detail


@pytest.mark.parametrize("fmt,tool", [("asciidoc", "asciidoctor"), ("rst", "docutils"), ("org", "emacs")])
def test_outside_parsers_accept(corpus, fmt, tool):
    if fmt not in corpus[1]:
        pytest.skip("%s not installed" % tool)
    accepted, detail = share(corpus, fmt)
    print("%s accepts %.1f%% of the %s outputs" % (tool, 100 * accepted, fmt))
    assert accepted >= MIN_ACCEPTED, detail
