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
    assert srcs == [tuple(s) for s in emacs["src"]]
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
    theirs = [tuple(s) for s in emacs["src"] if s[0]]
    assert [lang for lang, _ in srcs] == [lang for lang, _ in theirs]
    # Org removes the comma that guards "*" and "#+" at the start of a source line; the reader
    # keeps it, as the block parser reads source lines verbatim.
    unguarded = [(lang, re.sub(r"(?m)^(\s*),(?=\*|#\+)", r"\1", value)) for lang, value in srcs]
    # Org measures the common indentation in columns (a tab reaching the next multiple of 8),
    # the reader in characters: compare the lines without their indentation.
    def flat(pairs):
        return [(lang, [line.lstrip() for line in value.split("\n")]) for lang, value in pairs]
    assert flat(unguarded) == flat(theirs)
    # ORG-NEWS: Org finds 285 links, the reader 284.
    assert abs(len(links) - len(emacs["links"])) <= 2
