"""The Markdown documents Debian ships under /usr/share/doc, read as Markdown and written in each
lightweight markup format: the Markdown dialects read back to the same tree with our readers,
and asciidoctor, docutils and Emacs Org (org-lint) read the other outputs without a warning.

The documents are the ones the Markdown writer's own corpus test reads (all *.md files, the few
change logs over 200 kB left out). asciidoctor and Emacs each read every output in one process,
started in the background while the Markdown round trips and docutils run."""

import glob
import json
import os
import re

import pytest

from zurezor import convert

import markup_judges as judges

MIN_READ_BACK = 0.95  # share of documents whose tree a Markdown dialect keeps
MIN_ACCEPTED = 0.98   # share of outputs the format's own parser reads without a warning

DIALECTS = ["markdown", "gfm", "commonmark_x"]
# The dialects without citations, smart quotes or heading attributes of their own: what the
# writer writes for those reads back as text (see project).
NO_CITATIONS = {"gfm", "commonmark_x"}
PLAIN_GFM = {"gfm"}

# org-lint checks that a file link's file exists beside the document: the writer cannot know.
ORG_UNJUDGED = {"link-to-local-file"}


def sources():
    out = []
    for path in sorted(glob.glob("/usr/share/doc/**/*.md", recursive=True)):
        try:
            if os.path.getsize(path) > 200000:
                continue  # a few huge change logs would make this the slowest test by far
            with open(path, encoding="utf-8") as f:
                out.append((path, f.read()))
        except (UnicodeDecodeError, OSError):
            continue
    return out


def plain(inlines):
    return "".join(x["c"] if x["t"] == "Str" else " " if x["t"] in ("Space", "SoftBreak") else "" for x in inlines)


def project(x, fmt, top=True):
    """A tree as the dialect `fmt` holds it. Soft breaks count as spaces, a Plain outside list
    items as a Para, the empty comment between two lists as nothing, table widths as read from
    the layout, autolink classes as none, a head row of empty cells as no head (a pipe table
    always has one), trailing line feeds of raw blocks as nothing. Where the dialect has no
    syntax for a thing the writer writes text that reads back otherwise: citations (gfm,
    commonmark_x) as their text; curly quotes, heading identifiers (the reader makes its own),
    emoji, bare URLs and raw TeX as gfm reads them."""
    gfm = fmt in PLAIN_GFM
    if isinstance(x, list):
        out = []
        for item in x:
            if isinstance(item, dict) and item.get("t") == "RawBlock" and item["c"][1].strip() == "<!-- -->":
                continue
            y = project(item, fmt, top)
            for z in (y if isinstance(y, tuple) else (y,)):
                if isinstance(z, dict) and z.get("t") == "Str" and out and isinstance(out[-1], dict) \
                        and out[-1].get("t") == "Str":
                    out[-1] = {"t": "Str", "c": out[-1]["c"] + z["c"]}
                else:
                    out.append(z)
        return out
    if not isinstance(x, dict):
        return x
    t, c = x.get("t"), x.get("c")
    if t == "SoftBreak":
        return {"t": "Space"}
    if t == "Plain" and top:
        return {"t": "Para", "c": project(c, fmt, False)}
    if t == "Div":
        return {"t": t, "c": [c[0], project(c[1], fmt, True)]}
    if t == "BlockQuote":
        return {"t": t, "c": project(c, fmt, True)}
    if t == "RawBlock":
        if gfm and c[0] not in ("html", "html4", "html5"):
            return ()
        return {"t": t, "c": [c[0], c[1].rstrip("\n")]}
    if t == "RawInline" and gfm and c[0] not in ("html", "html4", "html5"):
        return ()
    if t == "Table":
        head = [r for r in c[3][1] if any(cell[4] for cell in r[1])] if fmt != "markdown" else c[3][1]
        return {"t": t, "c": [c[0], [c[1][0], project(c[1][1], fmt, True)], len(c[2]),
                              project([c[3][0], head], fmt, False)] + project(c[4:], fmt, False)}
    if t == "Cite" and fmt in NO_CITATIONS:
        return tuple(project(c[1], fmt, False))
    if t == "Span" and "emoji" in c[0][1]:
        return ({"t": "Str", "c": ":%s:" % dict(c[0][2]).get("data-emoji", "")},)
    if gfm and t == "Header":
        return {"t": t, "c": [c[0], ["", c[1][1], c[1][2]], project(c[2], fmt, False)]}
    if gfm and t == "Quoted":
        o, e = ("\u201c", "\u201d") if c[0]["t"] == "DoubleQuote" else ("\u2018", "\u2019")
        return tuple([{"t": "Str", "c": o}] + project(c[1], fmt, False) + [{"t": "Str", "c": e}])
    if t == "Link":
        url = c[2][0]
        if gfm and c[2][1] == "" and all(i["t"] == "Str" for i in c[1]) and \
                url in (plain(c[1]), "mailto:" + plain(c[1]), "http://" + plain(c[1])):
            return ({"t": "Str", "c": plain(c[1])},)
        if c[0] in (["", ["uri"], []], ["", ["email"], []]):
            return {"t": t, "c": [["", [], []]] + project(c[1:], fmt, False)}
    return {k: project(v, fmt, False) for k, v in x.items()}


def identifiers(x, out):
    """Every identifier of a tree and every '#' reference target, into `out`."""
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
    docs = sources()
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
