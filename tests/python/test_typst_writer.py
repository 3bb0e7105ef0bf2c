"""The Typst writer, written from JSON and Markdown input."""
import json
import os
import tempfile
import time

import pytest

from zurezor import convert
from trees import attr


def doc(*blocks, meta=None):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": meta or {}, "blocks": list(blocks)})


def para(*inlines):
    return {"t": "Para", "c": list(inlines)}


def s(text):
    return {"t": "Str", "c": text}


SP = {"t": "Space"}


def write(*blocks, **options):
    fmt = options.pop("fmt", "typst")
    return convert("json", fmt, doc(*blocks), **options)


BLOCK_CASES = [
    # (blocks, options, expected)
    ([para(s("hi"), SP, s("there"))], {}, "hi there\n"),
    ([{"t": "Header", "c": [2, attr("sec"), [s("Title")]]}], {}, "== Title <sec>\n"),
    ([{"t": "Header", "c": [40, attr(), [s("Deep")]]}], {}, "================================ Deep\n"),
    ([{"t": "Header", "c": [0, attr(), [s("Low")]]}], {}, "= Low\n"),
    ([{"t": "Header", "c": [1, attr("a>#text(red)[x]"), [s("H")]]}], {},
     "= H #label(\"a>#text(red)[x]\")\n"),
    ([{"t": "CodeBlock", "c": [attr("", ["py"]), "x = 1"]}], {}, "```py\nx = 1\n```\n"),
    ([{"t": "CodeBlock", "c": [attr(), "a ```` b"]}], {}, "`````\na ```` b\n`````\n"),
    ([{"t": "BulletList", "c": [[{"t": "Plain", "c": [s("a")]}], [{"t": "Plain", "c": [s("b")]}]]}], {},
     "- a\n- b\n"),
    ([{"t": "OrderedList", "c": [[1, {"t": "Decimal"}, {"t": "Period"}], [[{"t": "Plain", "c": [s("a")]}]]]}],
     {}, "+ a\n"),
    ([{"t": "HorizontalRule"}], {}, "#horizontalrule\n"),
    ([{"t": "RawBlock", "c": ["typst", "#pagebreak()"]}], {}, "#pagebreak()\n"),
    ([{"t": "RawBlock", "c": ["latex", "\\x"]}], {}, ""),
    ([{"t": "BlockQuote", "c": [para(s("q"))]}], {}, "#quote(block: true)[\nq\n]\n"),
]


@pytest.mark.parametrize("blocks,options,expected", BLOCK_CASES)
def test_blocks(blocks, options, expected):
    assert write(*blocks, **options) == expected


INLINE_CASES = [
    # (inlines, options, expected)
    ([s("a#b$c*d_e@f<g>[h]\\i`j~k'l\"m")], {}, "a\\#b\\$c\\*d\\_e\\@f\\<g\\>\\[h\\]\\\\i\\`j\\~k\\'l\\\"m\n"),
    ([s("x"), SP, s("(y)")], {}, "x (y)\n"),
    ([s("x"), s("(y)")], {}, "x\\(y)\n"),
    ([s(".a"), SP, s(";b")], {}, "\\.a \\;b\n"),
    ([s("a--b//c")], {}, "a-\\-b/\\/c\n"),
    ([s("-x")], {}, "\\-x\n"),
    ([s("=x"), SP, s("+y")], {}, "\\=x +y\n"),
    ([s("a\u00a0b")], {}, "a~b\n"),
    ([s("a\u2013\u2014\u201cq\u201d")], {"fmt": "typst+smart"}, "a-----\"q\"\n"),
    ([s("\u2013")], {"fmt": "typst+smart"}, "\\--\n"),
    ([s("\u2013")], {"fmt": "typst-smart"}, "\u2013\n"),
    ([{"t": "Emph", "c": [s("e")]}, {"t": "Strong", "c": [s("s")]}], {}, "#emph[e]#strong[s]\n"),
    ([{"t": "Superscript", "c": [s("2")]}, {"t": "Subscript", "c": [s("i")]}], {}, "#super[2]#sub[i]\n"),
    ([{"t": "Code", "c": [attr(), "x`y"]}], {}, "#raw(\"x`y\")\n"),
    ([{"t": "Code", "c": [attr(), "xy"]}], {}, "`xy`\n"),
    ([{"t": "Math", "c": [{"t": "InlineMath"}, "x^2"]}], {}, "$x^2$\n"),
    ([{"t": "Link", "c": [attr(), [s("l")], ["http://a\"b", ""]]}], {}, "#link(\"http://a\\\"b\")[l]\n"),
    ([{"t": "RawInline", "c": ["typst", "#x"]}, {"t": "RawInline", "c": ["html", "<b>"]}], {}, "#x\n"),
    ([s("a"), {"t": "Note", "c": [para(s("n"))]}], {}, "a#footnote[n]\n"),
]


@pytest.mark.parametrize("inlines,options,expected", INLINE_CASES)
def test_inlines(inlines, options, expected):
    assert write(para(*inlines), **options) == expected


def test_markdown_input():
    assert convert("markdown", "typst", "# A\n\n*b* `c`\n") == "= A <a>\n\n#emph[b] `c`\n"


CORPUS = """---
title: A "title"
author: [Ann, Bob]
date: today
---
# Heading {#h1}

-x *em* **strong** ~~strike~~ `code` `` a`b `` $x^2 + \\alpha$ (a) .b [link](http://x) "q"[^1]
H~2~O x^2^ [span]{.mark}

[^1]: A note.

- one
- two

1. first
2. second

> quoted

```python
x = "`"
```

$$ a = \\frac{1}{2} $$

---

# Odd label {#a>#text(red)[x]}

Last.
"""


def test_standalone_compiles():
    typst = pytest.importorskip("typst", reason="the typst compiler is not installed")
    out = convert("markdown", "typst", CORPUS, standalone=True)
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "doc.typ")
        with open(path, "w", encoding="utf-8") as f:
            f.write(out)
        typst.compile(path)


HOSTILE = [
    "> " * 5000 + "x\n",
    "- " * 5000 + "x\n",
    "*" * 20000 + "x" + "*" * 20000 + "\n",
    "`" * 50000 + "\n",
    "[" * 20000 + "x" + "]" * 20000 + "\n",
]


@pytest.mark.parametrize("text", HOSTILE)
def test_hostile_inputs_are_bounded(text):
    start = time.monotonic()
    out = convert("markdown", "typst", text)
    assert isinstance(out, str)
    assert time.monotonic() - start < 5
