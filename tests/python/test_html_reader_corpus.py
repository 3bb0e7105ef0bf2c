"""The HTML reader on real pages: every page the documentation packages install reads quickly and
keeps the words that html5lib finds in its body; pages our HTML writer makes read back to a tree
that a second round leaves unchanged."""
import json
import os
import pathlib

import pytest

import zurezor
import growth

DATA = pathlib.Path(__file__).parent.parent / "data"
PAGES = sorted(p for p in pathlib.Path("/usr/share/doc").glob("**/*.html") if p.is_file())
# Comparing words with html5lib takes a few seconds a page: a spread of pages by default, every
# page with ZUREZOR_HTML_CORPUS=all.
SAMPLE = PAGES if os.environ.get("ZUREZOR_HTML_CORPUS") == "all" else PAGES[::max(1, len(PAGES) // 24)]

# Words that the reader drops on purpose: text written inside <head> (html5lib moves it into the
# body; the reader reads only the head's title and meta elements).
DROPPED = {"__JS_FLAVORED_DYNAMIC_CSS__"}


def page_text(path):
    return path.read_bytes().decode("utf-8", "replace")


def visible_text(blocks):
    """The text a reader sees: strings of text, code and math, without URLs, attributes or alt text."""
    out = []

    def inlines(xs):
        for x in xs:
            t, c = x["t"], x.get("c")
            if t == "Str":
                out.append(c)
            elif t in ("Code", "Math", "RawInline"):
                out.append(c[1])
            elif t in ("Space", "SoftBreak", "LineBreak"):
                out.append(" ")
            elif t in ("Link", "Span", "Quoted", "Cite"):
                inlines(c[1])
            elif t == "Note":
                walk(c)
            elif t != "Image":
                inlines(c)

    def walk(bs):
        for b in bs:
            t, c = b["t"], b.get("c")
            out.append(" ")
            if t in ("Plain", "Para"):
                inlines(c)
            elif t == "Header":
                inlines(c[2])
            elif t in ("CodeBlock", "RawBlock"):
                out.append(c[1])
            elif t == "Div":
                walk(c[1])
            elif t == "BlockQuote":
                walk(c)
            elif t == "LineBlock":
                for line in c:
                    inlines(line)
                    out.append(" ")
            elif t == "Figure":
                walk(c[1][1])
                walk(c[2])
            elif t == "BulletList":
                for item in c:
                    walk(item)
            elif t == "OrderedList":
                for item in c[1]:
                    walk(item)
            elif t == "DefinitionList":
                for term, defs in c:
                    inlines(term)
                    for d in defs:
                        walk(d)
            elif t == "Table":
                _, caption, _, head, bodies, foot = c
                walk(caption[1])
                rows = head[1] + [r for b in bodies for r in b[2] + b[3]] + foot[1]
                for row in rows:
                    for cell in row[1]:
                        walk(cell[4])
    walk(blocks)
    return "".join(out)


def html5lib_words(page):
    html5lib = pytest.importorskip("html5lib", reason="html5lib not installed")
    body = html5lib.parse(page, namespaceHTMLElements=False).find("body")
    out = []

    def walk(e):
        if isinstance(e.tag, str) and e.tag not in ("script", "style", "template"):
            out.append(e.text or "")
            for c in e:
                walk(c)
        out.append(e.tail or "")

    if body is not None:
        out.append(body.text or "")
        for c in body:
            walk(c)
    return "".join(out).split()


def read_both(page):
    zurezor.convert("html", "json", page)
    zurezor.convert("html+raw_html+smart", "json", page)


def test_every_installed_page_reads_quickly():
    if not PAGES:
        pytest.skip("no HTML pages under /usr/share/doc")
    cost = []
    for path in PAGES:
        page = page_text(path)
        seconds = growth.best_of(lambda: read_both(page), 1)
        if 100_000 <= len(page) <= 1_000_000:
            cost.append((seconds / len(page), str(path), page))
    # The pages that cost most for their size (among those long enough to time): the whole page
    # must cost about four times its first quarter, whatever construct made it slow.
    for _, path, page in sorted(cost, reverse=True)[:3]:
        growth.scales(lambda k: page[:len(page) * k // 4], read_both, 1)


@pytest.mark.parametrize("path", SAMPLE, ids=[str(p) for p in SAMPLE])
def test_installed_page_keeps_its_words(path):
    page = page_text(path)
    words = html5lib_words(page)
    ours = "".join(visible_text(json.loads(zurezor.convert("html", "json", page))["blocks"]).split())
    missing = [w for w in words if w not in ours and w not in DROPPED]
    assert not missing, missing[:20]


ROUND_TRIP = [
    ("markdown", "markdown", (DATA / "round_trip.md").read_text(encoding="utf-8")),
    ("gfm", "gfm", (DATA / "round_trip.md").read_text(encoding="utf-8")),
    ("commonmark_x", "commonmark_x", (DATA / "round_trip.md").read_text(encoding="utf-8")),
    ("json corpus", "json", (DATA / "corpus.json").read_text(encoding="utf-8")),
]


@pytest.mark.parametrize("reader", ["html", "html+raw_html"])
@pytest.mark.parametrize("standalone", [False, True])
@pytest.mark.parametrize("name,fmt,text", ROUND_TRIP, ids=[c[0] for c in ROUND_TRIP])
def test_writer_output_reads_back_stably(name, fmt, text, standalone, reader):
    # A standalone page's second round is a fragment: a page would add a second title block.
    page = zurezor.convert(fmt, "html", text, wrap="preserve", standalone=standalone)
    first = json.loads(zurezor.convert(reader, "json", page))
    again = json.loads(zurezor.convert(reader, "json", zurezor.convert("json", "html", json.dumps(first),
                                                                       wrap="preserve")))
    assert first["blocks"] == again["blocks"]
    if standalone:
        assert first["meta"]["title"] == {"t": "MetaInlines", "c": [{"t": "Str", "c": "A"}, {"t": "Space"},
                                                                    {"t": "Str", "c": "title"}]} or fmt == "json"
