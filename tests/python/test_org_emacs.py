"""The Org reader judged by Emacs Org (org-element-parse-buffer), when emacs is installed."""
import glob
import json
import os
import re
import shutil
import subprocess

import pytest
import zurezor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPT = os.path.join(ROOT, "org_element_summary.el")
SAMPLE = os.path.join(ROOT, "data", "org", "sample.org")
MARKUP = re.compile(r"[=~*/_+\[\]\\^$<>@{}&'\"-]|\.\.\.|:")


def org_news():
    found = sorted(glob.glob("/usr/share/emacs/*/etc/ORG-NEWS*"))
    return found[0] if found else None


def emacs_summary(path):
    if shutil.which("emacs") is None:
        pytest.skip("emacs not installed")
    out = subprocess.run(["emacs", "--batch", "-Q", "-l", SCRIPT, path], capture_output=True, text=True,
                         timeout=120, check=True)
    return json.loads(out.stdout)


def walk(node, found):
    if isinstance(node, dict):
        found.append(node)
        walk(node.get("c"), found)
    elif isinstance(node, list):
        for x in node:
            walk(x, found)


def plain(inlines):
    out = []
    for x in inlines:
        t = x["t"]
        if t == "Str":
            out.append(x["c"])
        elif t in ("Space", "SoftBreak"):
            out.append(" ")
        elif isinstance(x.get("c"), list):
            out.append(plain([y for y in x["c"] if isinstance(y, dict)] if t != "Span" else x["c"][1]))
    return "".join(out)


def our_summary(text):
    doc = json.loads(zurezor.convert("org", "json", text))
    nodes = []
    walk(doc["blocks"], nodes)
    heads = []
    for h in (n for n in nodes if n.get("t") == "Header"):
        level, _attr, content = h["c"]
        todo, tags, title = "", [], []
        for x in content:
            if x["t"] == "Span" and "tag" in x["c"][0][1]:
                tags.append(x["c"][0][2][0][1])
            elif x["t"] == "Span" and x["c"][0][1][:1] in (["todo"], ["done"]):
                todo = x["c"][0][1][1]
            else:
                title.append(x)
        heads.append((level, plain(title).strip(), todo, tags))
    items = 0
    for n in nodes:
        if n.get("t") == "BulletList":
            items += len(n["c"])
        elif n.get("t") == "OrderedList":
            items += len(n["c"][1])
        elif n.get("t") == "DefinitionList":
            items += len(n["c"])
    srcs = [(n["c"][0][1][0], n["c"][1]) for n in nodes if n.get("t") == "CodeBlock" and n["c"][0][1]]
    links = [n["c"][2][0] for n in nodes if n.get("t") in ("Link", "Image")]
    return heads, items, srcs, links


def compare(path):
    emacs = emacs_summary(path)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    heads, items, srcs, links = our_summary(text)
    assert len(heads) == len(emacs["headlines"])
    for ours, theirs in zip(heads, emacs["headlines"]):
        level, raw, todo, tags = theirs
        assert ours[0] == min(level, 6)
        assert ours[2] == todo and ours[3] == tags
        if not MARKUP.search(raw):
            assert ours[1] == raw
    return emacs, items, srcs, links


def test_sample_file():
    emacs, items, srcs, links = compare(SAMPLE)
    assert items == emacs["items"]
    assert srcs == [tuple(s[:2]) for s in emacs["src"]]
    assert links == ["https://example.org", "https://example.com/x", "notes.org"]
    assert [t for t, _ in emacs["links"]] == ["https", "https", "file"]


def test_org_news():
    path = org_news()
    if path is None:
        pytest.skip("ORG-NEWS not installed (emacs-common)")
    emacs, items, srcs, links = compare(path)
    # Differences from Org itself: lists inside blocks and drawers are counted by both, but
    # Org also reads items that the reader takes for paragraph text after an unindented line.
    assert abs(items - emacs["items"]) <= emacs["items"] // 10 + 1
    # The code as Org exports it: commas that guard "*" and "#+" removed, the common indentation
    # (counted in columns) removed; Org may also empty blank lines, the reader keeps them.
    theirs = [(lang, code) for lang, _value, code in emacs["src"] if lang]
    def blank_lines_emptied(pairs):
        return [(lang, "\n".join(line.rstrip() if not line.strip() else line for line in value.split("\n")))
                for lang, value in pairs]
    assert blank_lines_emptied(srcs) == blank_lines_emptied(theirs)
    # ORG-NEWS: Org finds 285 links, the reader 284.
    assert abs(len(links) - len(emacs["links"])) <= 2


# ---- blocks and list items as Emacs reads them -------------------------------------------------

def case_summary(text):
    """Headline titles, source blocks (language, code), example blocks, list items and paragraph
    texts of our reading; the paragraphs of a footnote follow the paragraph that refers to it."""
    doc = json.loads(zurezor.convert("org", "json", text))
    out = {"headlines": [], "src": [], "examples": [], "items": 0, "paragraphs": []}
    notes = []

    def text_of(inlines):
        parts = []
        for x in inlines:
            t, c = x["t"], x.get("c")
            if t == "Str":
                parts.append(c)
            elif t in ("Space", "SoftBreak"):
                parts.append(" ")
            elif t == "Note":
                notes.append(c)
            elif t == "Span":
                parts.append(text_of(c[1]))
            elif isinstance(c, list):
                parts.append(text_of(c))
        return "".join(parts)

    def blocks(bs):
        for b in bs:
            t, c = b["t"], b.get("c")
            if t == "Header":
                out["headlines"].append(text_of(c[2]))
            elif t == "CodeBlock":
                if c[0][1]:
                    out["src"].append([c[0][1][0], c[1]])
                else:
                    out["examples"].append(c[1])
            elif t in ("Para", "Plain"):
                out["paragraphs"].append(text_of(c))
                while notes:
                    blocks(notes.pop(0))
            elif t == "BulletList":
                out["items"] += len(c)
                for item in c:
                    blocks(item)
            elif t == "OrderedList":
                out["items"] += len(c[1])
                for item in c[1]:
                    blocks(item)
            elif t == "BlockQuote":
                blocks(c)
            elif t == "Div":
                blocks(c[1])

    blocks(doc["blocks"])
    return out


# (name, Org text, what Emacs reads: headlines, source blocks, example blocks, items, paragraphs).
BLOCK_CASES = [
    # A footnote-definition line inside a source block is code: the block keeps its end line and
    # the heading and list after it stay what they are.
    ("footnote line in a source block", "#+begin_src org\nText[fn:1]\n[fn:1] Note\n#+end_src\n\n* Heading\n\n- item\n",
     {"headlines": ["Heading"], "src": [["org", "Text[fn:1]\n[fn:1] Note\n"]], "examples": [], "items": 1,
      "paragraphs": ["item"]}),
    ("footnote line in an example block", "#+begin_example\n[fn:2] in example\n#+end_example\n\nAfter.\n",
     {"headlines": [], "src": [], "examples": ["[fn:2] in example\n"], "items": 0, "paragraphs": ["After."]}),
    ("footnote line in a comment block", "#+begin_comment\n[fn:3] hidden\n#+end_comment\n\nAfter.\n",
     {"headlines": [], "src": [], "examples": [], "items": 0, "paragraphs": ["After."]}),
    # Inside a quote block or a drawer the line is still a definition, as in Emacs, and it ends
    # with the block: the end line stays the block's.
    ("footnote definition in a quote block",
     "See[fn:1].\n\n#+begin_quote\n[fn:1] Quoted note.\n#+end_quote\nAfter.\n",
     {"headlines": [], "src": [], "examples": [], "items": 0, "paragraphs": ["See.", "Quoted note.", "After."]}),
    ("footnote definition in a drawer", "See[fn:1].\n\n:NOTES:\n[fn:1] In drawer.\n:END:\nAfter.\n",
     {"headlines": [], "src": [], "examples": [], "items": 0, "paragraphs": ["See.", "In drawer.", "After."]}),
    # Org's comma escapes: one comma before "*" or "#+" at a line start is removed.
    ("comma escapes in a source block",
     "#+begin_src org\n,* not a headline\n,#+begin_example\n  ,* indented\n,,* two commas\n,not\n#+end_src\n",
     {"headlines": [], "src": [["org", "* not a headline\n#+begin_example\n  * indented\n,* two commas\n,not\n"]],
      "examples": [], "items": 0, "paragraphs": []}),
    ("comma escapes in an example block", "#+begin_example\n,* x\n,#+y\n#+end_example\n",
     {"headlines": [], "src": [], "examples": ["* x\n#+y\n"], "items": 0, "paragraphs": []}),
    # The common indentation is counted in columns, a tab reaching the next multiple of 8.
    ("tab indentation", "#+begin_src c\n\tint a;\n\t\tint b;\n#+end_src\n",
     {"headlines": [], "src": [["c", "int a;\n\tint b;\n"]], "examples": [], "items": 0, "paragraphs": []}),
    ("tabs and spaces", "#+begin_src c\n\ta;\n        \tb;\n   c\n#+end_src\n",
     {"headlines": [], "src": [["c", "     a;\n             b;\nc\n"]], "examples": [], "items": 0, "paragraphs": []}),
    ("a tab cut by the common indentation", "#+begin_src sh\n  y\n  \tx\n#+end_src\n",
     {"headlines": [], "src": [["sh", "y\n      x\n"]], "examples": [], "items": 0, "paragraphs": []}),
    ("tab-indented example block", "#+begin_example\n\ta\n\t  b\n#+end_example\n",
     {"headlines": [], "src": [], "examples": ["a\n  b\n"], "items": 0, "paragraphs": []}),
    # The text after an item's marker is paragraph text, whatever it looks like.
    ("marker after a marker", "- - x\n- y\n",
     {"headlines": [], "src": [], "examples": [], "items": 2, "paragraphs": ["- x", "y"]}),
    ("nested list after a marker line", "- - x\n  - y\n",
     {"headlines": [], "src": [], "examples": [], "items": 2, "paragraphs": ["- x", "y"]}),
    ("ordered marker and star after a marker", "- 1. z\n- * w\n",
     {"headlines": [], "src": [], "examples": [], "items": 2, "paragraphs": ["1. z", "* w"]}),
    ("table and fixed-width line after a marker", "- | a |\n- : fixed\n",
     {"headlines": [], "src": [], "examples": [], "items": 2, "paragraphs": ["| a |", ": fixed"]}),
]


@pytest.mark.parametrize("name,text,expected", BLOCK_CASES, ids=[c[0] for c in BLOCK_CASES])
def test_block_cases(name, text, expected):
    assert case_summary(text) == expected


def test_block_cases_are_what_emacs_reads(tmp_path):
    paths = []
    for k, (_name, text, _expected) in enumerate(BLOCK_CASES):
        path = tmp_path / ("case%d.org" % k)
        path.write_text(text, encoding="utf-8")
        paths.append(str(path))
    if shutil.which("emacs") is None:
        pytest.skip("emacs not installed")
    out = subprocess.run(["emacs", "--batch", "-Q", "-l", SCRIPT] + paths, capture_output=True, text=True,
                         timeout=120, check=True)
    for (name, _text, expected), line in zip(BLOCK_CASES, out.stdout.splitlines()):
        emacs = json.loads(line)
        # Footnote references are markup, not paragraph text.
        theirs = {"headlines": [h[1] for h in emacs["headlines"]], "src": [s[::2] for s in emacs["src"]],
                  "examples": emacs["examples"], "items": emacs["items"],
                  "paragraphs": [re.sub(r"\[fn:[^]]*\]", "", p) for p in emacs["paragraphs"]]}
        assert theirs == expected, name


def test_code_round_trips_through_org():
    # The Org writer guards "*" and "#+" lines with a comma; reading takes exactly that comma away,
    # so no round trip adds one.
    code = "* x\n#+y\n,* z\n  ,,#+w\n,plain\n\tindented"
    doc = {"roruzu-api-version": [1, 23, 1, 2], "meta": {},
           "blocks": [{"t": "CodeBlock", "c": [["", [], []], code]}]}
    org = zurezor.convert("json", "org", json.dumps(doc))
    assert ",* x" in org
    for _ in range(3):
        [block] = json.loads(zurezor.convert("org", "json", org))["blocks"]
        assert block == {"t": "CodeBlock", "c": [["", [], []], code + "\n"]}
        org = zurezor.convert("org", "org", org)
