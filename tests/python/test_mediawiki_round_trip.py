# Markdown written as MediaWiki and read back keeps its headings, lists, links, images and tables.
import json

import pytest

from zurezor import convert


def text_of(node):
    if isinstance(node, dict):
        if node.get("t") == "Str":
            return node["c"]
        if node.get("t") in ("Space", "SoftBreak", "LineBreak"):
            return " "
        return text_of(node.get("c", []))
    if isinstance(node, list):
        return "".join(text_of(x) for x in node)
    return ""


def outline(blocks):
    """What the round trip must keep, in document order."""
    found = []

    def walk(node):
        if isinstance(node, list):
            for x in node:
                walk(x)
            return
        if not isinstance(node, dict):
            return
        t, c = node.get("t"), node.get("c")
        if t == "Header":
            found.append(("heading", c[0], text_of(c[2])))
        elif t in ("BulletList", "OrderedList"):
            items = c if t == "BulletList" else c[1]
            found.append((t, len(items)))
        elif t == "Link":
            found.append(("link", c[2][0], text_of(c[1])))
        elif t == "Image":
            found.append(("image", c[2][0]))
        elif t == "Table":
            cells = []

            def cell_texts(x):
                if isinstance(x, list):
                    if len(x) == 5 and isinstance(x[2], int) and isinstance(x[3], int):
                        cells.append(text_of(x[4]).strip())
                        return
                    for y in x:
                        cell_texts(y)
                elif isinstance(x, dict):
                    cell_texts(x.get("c", []))
            cell_texts(c[3:])
            found.append(("table", tuple(cells)))
            return
        walk(c)

    walk(blocks)
    return found


DOCS = [
    "# Intro\n\nSome *text* with a [link](http://example.org/a) and ![pic](img.png).\n\n"
    "## Second level\n\n- one\n- two\n  1. three\n  2. four\n\n| A | B |\n|---|---|\n| c | d |\n",
    "Intro\n=====\n\n1. first [x](https://a.example/p?q=1)\n2. second\n\n"
    "   - nested ![alt text](dir/b.png)\n\nTerm text\n\n| left | right |\n|:-----|------:|\n"
    "| 1 | 2 |\n| 3 | 4 |\n",
]


@pytest.mark.parametrize("md", DOCS)
def test_markdown_to_mediawiki_and_back_keeps_structure(md):
    original = json.loads(convert("markdown", "json", md))["blocks"]
    wiki = convert("markdown", "mediawiki", md)
    again = json.loads(convert("mediawiki", "json", wiki))["blocks"]
    assert outline(again) == outline(original), wiki
