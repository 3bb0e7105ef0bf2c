"""Lightweight markup that its own parser reads as written: each case goes through `convert`, is
compared with the expected text, read by the format's parser where it is installed
(asciidoctor with warnings as failures, docutils, cmark, Emacs Org with org-lint, DokuWiki's
renderer), and read back by our reader of the format where there is one."""

import json
import re

import pytest

from zurezor import convert

import markup_judges as judges
from dialect_trees import project
from trees import nodes as tree_nodes


def doc(*blocks):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": list(blocks)})


def blocks_of(fmt, text):
    return json.loads(convert(fmt, "json", text))["blocks"]


def comparable(blocks):
    """The tree with table columns as their alignments (see dialect_trees.project)."""
    return project(blocks, "markdown", alignments=True)


SAME = "same"  # read back, the output gives the source's tree


def header_levels(blocks):
    return [(b["c"][0], "".join(i.get("c", " ") if i["t"] == "Str" else " " for i in b["c"][2]))
            for b in blocks if b["t"] == "Header"]


# ---- AsciiDoc: asciidoctor ---------------------------------------------------------------------
# (name, from, source, options, expected output, patterns asciidoctor's HTML must hold)

ASCIIDOC = [
    ("identifier starting with a digit", "gfm", "# Top\n\n## 1.2 Release notes\n\ntext\n", {},
     "== Top\n\n[[_12-release-notes]]\n=== 1.2 Release notes\n\ntext",
     [r'<h3 id="_12-release-notes">1\.2 Release notes</h3>', r"<p>text</p>"]),
    ("one mapping for anchors, references and roles", "markdown",
     "## 1.2 Notes {#1.2-notes}\n\nSee [the notes](#1.2-notes) and [a span]{#9z .c}.\n", {},
     "[[_1_2-notes]]\n== 1.2 Notes\n\nSee link:#_1_2-notes[the notes] and [#_9z.c]#a span#.",
     [r'<h2 id="_1_2-notes">1\.2 Notes</h2>', r'<a href="#_1_2-notes">the notes</a>',
      r'<span id="_9z" class="c">a span</span>']),
    ("six levels, the sixth at the deepest", "markdown",
     "# One\n\n## Two\n\n### Three\n\n#### Four\n\n##### Five\n\n###### Six\n", {},
     "== One\n\n=== Two\n\n==== Three\n\n===== Four\n\n====== Five\n\n====== Six",
     [r"<h2 [^>]*>One</h2>", r"<h6 [^>]*>Five</h6>", r"<h6 [^>]*>Six</h6>"]),
    ("skipped level", "markdown", "## Two\n\n#### Four\n", {},
     "== Two\n\n=== Four",
     [r"<h2 [^>]*>Two</h2>", r"<h3 [^>]*>Four</h3>"]),
    ("heading inside a quote", "markdown", "> ## Quoted\n>\n> text\n", {},
     "____\n[discrete]\n=== Quoted\n\ntext\n____",
     [r'<blockquote>\s*<h3 id="_quoted" class="discrete">Quoted</h3>']),
    ("heading a link points at", "markdown", "# Top\n\n[up](#top)\n", {},
     "[[top]]\n== Top\n\nlink:#top[up]",
     [r'<h2 id="top">Top</h2>', r'<a href="#top">up</a>']),
    ("figure whose image has a title", "markdown", '![Caption words](a.png "tip")\n', {},
     ".Caption words\nimage::a.png[Caption words]",
     [r'<div class="title">Figure 1\. Caption words</div>']),
]


def test_asciidoc_cases():
    outputs = [convert(fmt, "asciidoc", src, **opts) for _, fmt, src, opts, _, _ in ASCIIDOC]
    for (name, _, _, _, expected, _), out in zip(ASCIIDOC, outputs):
        assert out == expected, name
    wait = judges.start_asciidoctor(outputs)
    if wait is None:
        pytest.skip("asciidoctor not installed")
    for (name, _, _, _, _, patterns), (messages, html) in zip(ASCIIDOC, wait()):
        assert messages == [], name
        for p in patterns:
            assert re.search(p, html), (name, p, html)


# ---- reStructuredText: docutils ------------------------------------------------------------------
# (name, from, source, options, expected output, check of the doctree, read-back check)

def nodes(tree, kind):
    import docutils.nodes as dn
    return list(tree.findall(getattr(dn, kind)))


RST = [
    ("cells measured as written", "gfm",
     "|Branch|CI system|Status|Test suite coverage|Fuzzer coverage|\n|-|-|-|-|-|\n"
     "|Master/3.7.x|Gitlab|![build status](a.svg)|![coverage report](b.svg)|![Fuzzer coverage report](c.svg)|\n", {},
     "+--------------+-----------+----------------+-------------------+--------------------------+\n"
     "| Branch       | CI system | Status         | Test suite        | Fuzzer coverage          |\n"
     "|              |           |                | coverage          |                          |\n"
     "+==============+===========+================+===================+==========================+\n"
     "| Master/3.7.x | Gitlab    | |build status| | |coverage report| | |Fuzzer coverage report| |\n"
     "+--------------+-----------+----------------+-------------------+--------------------------+\n\n"
     ".. |build status| image:: a.svg\n.. |coverage report| image:: b.svg\n"
     ".. |Fuzzer coverage report| image:: c.svg",
     lambda t: len(nodes(t, "entry")) == 10 and
     [i["uri"] for e in nodes(t, "entry") for i in nodes(e, "image")] == ["a.svg", "b.svg", "c.svg"],
     SAME),
    ("a reference glued to its word", "markdown",
     "| a | b |\n|---|---|\n| averylongwordhere[^1] more text more text and more | y |\n\n[^1]: n\n",
     {"columns": 30},
     "+------------------------+---+\n| a                      | b |\n+========================+===+\n"
     "| averylongwordhere [1]_ | y |\n| more text more text    |   |\n| and more               |   |\n"
     "+------------------------+---+\n\n.. [1]\n   n",
     lambda t: len(nodes(t, "entry")) == 4 and len(nodes(t, "footnote_reference")) == 1, None),
    ("code lines wider than the column", "markdown",
     "+-----+-----+\n| x   | y   |\n+=====+=====+\n| a   | ``` |\n|     | c   |\n|     | ``` |\n+-----+-----+\n", {},
     "+-----+------+\n| x   | y    |\n+=====+======+\n| a   | ::   |\n|     |      |\n|     |    c |\n+-----+------+",
     lambda t: len(nodes(t, "entry")) == 4 and [n.astext() for n in nodes(t, "literal_block")] == ["c"], SAME),
    ("title starting like a field", "gfm", "# :office: Corporate Sponsor\n", {},
     "\\:office: Corporate Sponsor\n===========================",
     lambda t: [n.astext() for n in nodes(t, "title")] == [":office: Corporate Sponsor"], SAME),
    ("title starting like a list", "markdown", "# - a b\n\n# 1. c\n", {},
     "\\- a b\n======\n\n\\1. c\n=====",
     lambda t: [n.astext() for n in nodes(t, "title")] == ["- a b", "1. c"], SAME),
    ("code in link text", "gfm", "See the [`errno`(3) man page](https://man7.org/x.html).\n", {},
     "See the `errno(3) man page <https://man7.org/x.html>`__.",
     lambda t: [(n.astext(), n["refuri"]) for n in nodes(t, "reference")] ==
     [("errno(3) man page", "https://man7.org/x.html")], None),
    ("contents asked for by the metadata", "markdown", "---\ntitle: T\ntoc: true\n---\n\n# A\n\ntext\n",
     {"standalone": True},
     "=\nT\n=\n\n\n.. contents::\n   :depth: 3\n..\n\nA\n=\n\ntext\n",
     lambda t: len(nodes(t, "topic")) == 1, None),
    ("code class holding blanks", "json", doc({"t": "CodeBlock", "c": [["", ["py .. raw:: html"], []], "x = 1\n"]}), {},
     ".. code:: py\n\n   x = 1",
     lambda t: [(n.astext(), n["classes"]) for n in nodes(t, "literal_block")] == [("x = 1", ["code", "py"])], None),
]


@pytest.mark.parametrize("name,fmt,src,opts,expected,check,back", RST, ids=[c[0] for c in RST])
def test_rst_cases(name, fmt, src, opts, expected, check, back):
    out = convert(fmt, "rst", src, **opts)
    assert out == expected
    judged = judges.docutils_read(out)
    if judged is None:
        pytest.skip("docutils not installed")
    tree, messages = judged
    assert messages == [] and check(tree), tree.pformat()
    if back == SAME:
        assert comparable(blocks_of("rst", out)) == comparable(blocks_of(fmt, src))


# ---- Markdown dialects: cmark and our readers ----------------------------------------------------
# (name, from, source, to, options, expected output, what cmark's HTML holds and lacks, read-back)

FORMULA = "The energy $E=mc^2$ and $Id$.\n"
FORMULA_TEXT = "The energy *E*\u2004=\u2004*mc*<sup>2</sup> and *Id*."
TIGHT = "- a\n  - b\n  ```\n  code\n  ```\n- c\n"
TWO_LISTS = "- a\n  - [ ] b\n  - c\n- d\n"


def emph_texts(blocks):
    return ["".join(i["c"] for i in e["c"] if i["t"] == "Str") for e in tree_nodes(blocks, "Emph")]


MARKDOWN = [
    ("formula as one emphasis (commonmark)", "gfm", FORMULA, "commonmark", {}, FORMULA_TEXT,
     (["<em>mc</em>", "<em>Id</em>"], ["*"]), lambda b: emph_texts(b) == ["E", "mc", "Id"]),
    ("formula as one emphasis (markdown_strict)", "gfm", FORMULA, "markdown_strict", {}, FORMULA_TEXT,
     None, lambda b: emph_texts(b) == ["E", "mc", "Id"]),
    ("formula as one emphasis (markdown_phpextra)", "gfm", FORMULA, "markdown_phpextra", {}, FORMULA_TEXT,
     None, lambda b: emph_texts(b) == ["E", "mc", "Id"]),
    ("strong around emphasis (gfm)", "markdown", "***This issue is confidential***\n", "gfm", {},
     "**_This issue is confidential_**", (["<strong><em>This issue"], []), SAME),
    ("centred first column wider than its header", "gfm",
     "|Branch|CI|\n|:----:|:-------:|\n|Master/3.7.x|Gitlab and a long cell to force width|\n", "markdown", {},
     "+--------------+---------------------------------------+\n"
     "| Branch       | CI                                    |\n"
     "+:============:+:=====================================:+\n"
     "| Master/3.7.x | Gitlab and a long cell to force width |\n"
     "+--------------+---------------------------------------+", None, SAME),
    ("right-aligned first column", "gfm", "| a | b |\n|--:|:-:|\n| 1 | 2 |\n", "markdown", {},
     "  a  b\n--- ---\n  1  2", None, SAME),
    ("code lines wider than the column", "markdown",
     "+-----+-----+\n| x   | y   |\n+=====+=====+\n| a   | ``` |\n|     | c   |\n|     | ``` |\n+-----+-----+\n",
     "markdown", {},
     "+-----+-------+\n| x   | y     |\n+=====+=======+\n| a   |     c |\n+-----+-------+", None, SAME),
    ("hash word kept off line starts (phpextra)", "markdown", "Closes: #524815 and #7 more\n", "markdown_phpextra",
     {"columns": 8}, "Closes: #524815\nand #7\nmore", None, SAME),
    ("hash word kept off line starts (strict)", "markdown", "Closes: #524815 and #7 more\n", "markdown_strict",
     {"columns": 8}, "Closes: #524815\nand #7\nmore", None, SAME),
    ("hash word kept off line starts (mmd)", "markdown", "Closes: #524815 and #7 more\n", "markdown_mmd",
     {"columns": 8}, "Closes: #524815\nand #7\nmore", None, SAME),
    ("hash word starting a paragraph (strict)", "markdown", "\\#x y\n", "markdown_strict", {}, "\\#x y", None, SAME),
    ("citation suffix with a comma", "markdown", "[@jones2019, p. 33; @lee2021]\n", "markdown", {},
     "[@jones2019, p. 33; @lee2021]", None, SAME),
    ("citation suffix after a blank", "markdown", "[@a p. 33]\n", "markdown", {}, "[@a p. 33]", None, SAME),
    ("tight item with a list and code (gfm)", "gfm", TIGHT, "gfm", {}, TIGHT.rstrip("\n"),
     (["<li>a\n<ul>", "<pre><code>code"], ["<p>"]), SAME),
    ("tight item with a list and code (commonmark)", "gfm", TIGHT, "commonmark", {}, TIGHT.rstrip("\n"),
     (["<li>a\n<ul>", "<pre><code>code"], ["<p>"]), SAME),
    ("tight item with two lists (gfm)", "markdown", TWO_LISTS, "gfm", {},
     "- a\n  - [ ] b\n  <!-- -->\n  - c\n- d", (["<li>c</li>"], ["<p>"]), SAME),
    ("emoji as typed (gfm)", "gfm", ":smile: hi\n", "gfm", {}, ":smile: hi", None, SAME),
    ("commonmark_x identifiers in its own style", "markdown", "# Node.js\n\n[x](#node.js)\n", "commonmark_x", {},
     "# Node.js {#node.js}\n\n[x](#node.js)", None, SAME),
]


@pytest.mark.parametrize("name,fmt,src,to,opts,expected,cmark,back", MARKDOWN, ids=[c[0] for c in MARKDOWN])
def test_markdown_cases(name, fmt, src, to, opts, expected, cmark, back):
    out = convert(fmt, to, src, **opts)
    assert out == expected
    got = blocks_of(to, out)
    if back == SAME:
        assert comparable(got) == comparable(blocks_of(fmt, src))
    else:
        assert back(got), got
    if cmark:
        html = judges.cmark_html(out, gfm=to != "commonmark")
        if html is None:
            pytest.skip("cmarkgfm not installed")
        present, absent = cmark
        for p in present:
            assert p in html, html
        for a in absent:
            assert a not in re.sub(r"<[^>]*>", "", html) if a == "*" else a not in html, html


# ---- Org: Emacs org-element and org-lint -----------------------------------------------------------
# (name, from, source, expected output, elements Emacs reads in this order, read-back check)

NESTED_QUOTE = "> a\n>\n> > b\n>\n> c\n"


def is_div_around_quote(blocks):
    return [b["t"] for b in blocks] == ["Div"] and blocks[0]["c"][0][1] == ["blockquote"] and \
        [b["t"] for b in blocks[0]["c"][1]] == ["Para", "BlockQuote", "Para"]


ORG = [
    ("raw HTML as an export block", "json",
     doc({"t": "RawBlock", "c": ["html", "<p>a</p>\n* b\n  #+end_export\n"]}),
     "#+begin_export html\n<p>a</p>\n,* b\n  ,#+end_export\n#+end_export",
     [["export-block", "HTML:<p>a</p>\n* b\n  #+end_export\n"]], None),
    ("raw HTML read back", "json", doc({"t": "RawBlock", "c": ["html", "<table>\n<tr><td>x</td></tr>\n</table>"]}),
     "#+begin_export html\n<table>\n<tr><td>x</td></tr>\n</table>\n#+end_export",
     [["export-block", "HTML:<table>\n<tr><td>x</td></tr>\n</table>\n"]],
     lambda b: b == [{"t": "RawBlock", "c": ["html", "<table>\n<tr><td>x</td></tr>\n</table>\n"]}]),
    ("table caption before the table", "markdown", "| a | b |\n|---|---|\n| 1 | 2 |\n\n: The caption\n",
     "#+caption: The caption\n| a | b |\n|---+---|\n| 1 | 2 |",
     [["table", "The caption"]], SAME),
    ("quote inside a quote", "markdown", NESTED_QUOTE,
     "#+begin_blockquote\na\n\n#+begin_quote\nb\n#+end_quote\n\nc\n#+end_blockquote",
     [["special-block", "blockquote"], ["paragraph", "a\n"], ["quote-block", ""], ["paragraph", "b\n"],
      ["paragraph", "c\n"]], is_div_around_quote),
    ("three levels of quotes", "markdown", "> a\n>\n> > b\n> >\n> > > c\n",
     "#+begin_blockquote2\na\n\n#+begin_blockquote\nb\n\n#+begin_quote\nc\n#+end_quote\n#+end_blockquote\n"
     "#+end_blockquote2",
     [["special-block", "blockquote2"], ["paragraph", "a\n"], ["special-block", "blockquote"], ["paragraph", "b\n"],
      ["quote-block", ""], ["paragraph", "c\n"]], None),
    ("quote in a note inside a quote", "markdown", "> a[^1]\n\n[^1]: > n\n",
     "#+begin_quote\na[fn:1]\n#+end_quote\n\n[fn:1]\n       #+begin_quote\n       n\n       #+end_quote",
     [["quote-block", ""], ["paragraph", "a[fn:1]\n"], ["footnote-definition", ""], ["quote-block", ""],
      ["paragraph", "       n\n"]], SAME),
    ("list in a note", "markdown", "a[^1]\n\n[^1]: - x\n    - y\n",
     "a[fn:1]\n\n[fn:1]\n       - x\n       - y",
     [["footnote-definition", ""], ["plain-list", ""], ["item", ""]], SAME),
]


def test_org_cases():
    outputs = [convert(fmt, "org", src) for _, fmt, src, _, _, _ in ORG]
    for (name, fmt, src, expected, _, back), out in zip(ORG, outputs):
        assert out == expected, name
        if back == SAME:
            assert comparable(blocks_of("org", out)) == comparable(blocks_of(fmt, src)), name
        elif back:
            assert back(blocks_of("org", out)), name
    wait = judges.start_emacs_org(outputs)
    if wait is None:
        pytest.skip("emacs not installed")
    for (name, _, _, _, elements, _), report in zip(ORG, wait()):
        assert report["lint"] == [], (name, report["lint"])
        got = iter(report["elements"])
        for e in elements:  # in this order, other elements between them allowed
            assert any(g == e for g in got), (name, e, report["elements"])


# ---- DokuWiki: its renderer ------------------------------------------------------------------------

@pytest.mark.parametrize("src,expected,tag", [
    ("###### Six\n", "== Six ==", "h5"),
    ("# One\n\n##### Five\n\n###### Six\n", "====== One ======\n\n== Five ==\n\n== Six ==", "h5"),
])
def test_dokuwiki_levels(src, expected, tag):
    out = convert("gfm", "dokuwiki", src)
    assert out == expected
    assert header_levels(blocks_of("dokuwiki", out))[-1] == (5, "Six")
    html = judges.dokuwiki_html(out)
    if html is None:
        pytest.skip("php or the dokuwiki package not installed")
    assert re.search(r"<%s[^>]*>Six</%s>" % (tag, tag), html), html
