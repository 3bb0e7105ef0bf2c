"""Heading identifiers and implicit header references of the Markdown reader, read through
convert(..., 'html'): repeated titles, titles whose text reads differently once every target
is known, titles in containers, table cells and notes."""
import pytest

import zurezor

CASES = [
    ('repeated titles', 'markdown',
     '# A\n\n# A\n\n## A\n\nSee [A] and [A][].\n',
     '<h1 id="a">A</h1>\n<h1 id="a-1">A</h1>\n<h2 id="a-2">A</h2>\n<p>See <a href="#a">A</a> and <a href="#a">A</a>.</p>'),
    ('title linking to a later one', 'markdown',
     '# [Foo]\n\n# Foo\n\n[Foo]\n',
     '<h1 id="foo"><a href="#foo-1">Foo</a></h1>\n<h1 id="foo-1">Foo</h1>\n<p><a href="#foo-1">Foo</a></p>'),
    ('title reading differently at the end', 'markdown',
     '# [x][Foo]\n\n# Foo\n\n# x\n',
     '<h1 id="x"><a href="#foo">x</a></h1>\n<h1 id="foo">Foo</h1>\n<h1 id="x-1">x</h1>'),
    ('title with a note', 'markdown',
     '# Title[^1]\n\n# Title\n\n[^1]: note\n\n[Title]\n',
     '<h1 id="title">Title<a href="#fn1" class="footnote-ref" id="fnref1"\nrole="doc-noteref"><sup>1</sup></a></h1>\n<h1 id="title-1">Title</h1>\n<p><a href="#title-1">Title</a></p>\n<section id="footnotes" class="footnotes footnotes-end-of-document"\nrole="doc-endnotes">\n<hr />\n<ol>\n<li id="fn1"><p>note<a href="#fnref1" class="footnote-back"\nrole="doc-backlink">↩︎</a></p></li>\n</ol>\n</section>'),
    ('title with a citation', 'markdown',
     '# About @doe\n\n# About\n\n[About @doe]\n',
     '<h1 id="about-doe">About <span class="citation"\ndata-cites="doe">@doe</span></h1>\n<h1 id="about">About</h1>\n<p><a href="#about-doe">About <span class="citation"\ndata-cites="doe">@doe</span></a></p>'),
    ('explicit identifiers', 'markdown',
     '# A {#a-1}\n\n# A\n\n# A\n\n# B {#a}\n\n[A] [B]\n',
     '<h1 id="a-1">A</h1>\n<h1 id="a">A</h1>\n<h1 id="a-2">A</h1>\n<h1 id="a">B</h1>\n<p><a href="#a-1">A</a> <a href="#a">B</a></p>'),
    ('titles in containers', 'markdown',
     '> # Q\n\n- # L\n\n::: d\n# D\n:::\n\nT\n:   # Q\n\n# Q\n',
     '<blockquote>\n<h1 id="q">Q</h1>\n</blockquote>\n<ul>\n<li><h1 id="l">L</h1></li>\n</ul>\n<div class="d">\n<h1 id="d">D</h1>\n</div>\n<dl>\n<dt>T</dt>\n<dd>\n<h1 id="q-1">Q</h1>\n</dd>\n</dl>\n<h1 id="q-2">Q</h1>'),
    ('title in a grid table', 'markdown',
     '# H\n\n+-----+\n| # H |\n+-----+\n\n# H\n\n[H]\n',
     '<h1 id="h">H</h1>\n<table style="width:8%;">\n<colgroup>\n<col style="width: 8%" />\n</colgroup>\n<tbody>\n<tr>\n<td><h1 id="h">H</h1></td>\n</tr>\n</tbody>\n</table>\n<h1 id="h-1">H</h1>\n<p><a href="#h">H</a></p>'),
    ('titles beside a grid table', 'markdown',
     '# A {.c}\n\n+---+\n| a |\n+---+\n\n# A\n\n# A {.c}\n\n[A]\n',
     '<h1 class="c" id="a">A</h1>\n<table style="width:6%;">\n<colgroup>\n<col style="width: 5%" />\n</colgroup>\n<tbody>\n<tr>\n<td>a</td>\n</tr>\n</tbody>\n</table>\n<h1 id="a-1">A</h1>\n<h1 class="c" id="a-2">A</h1>\n<p><a href="#a">A</a></p>'),
    ('title in a note', 'markdown',
     '# N\n\nx[^n]\n\n[^n]:\n    # N\n\n# N\n',
     '<h1 id="n">N</h1>\n<p>x<a href="#fn1" class="footnote-ref" id="fnref1"\nrole="doc-noteref"><sup>1</sup></a></p>\n<h1 id="n-1">N</h1>\n<section id="footnotes" class="footnotes footnotes-end-of-document"\nrole="doc-endnotes">\n<hr />\n<ol>\n<li id="fn1"><h1>N</h1>\n<a href="#fnref1" class="footnote-back" role="doc-backlink">↩︎</a></li>\n</ol>\n</section>'),
    ('image title', 'markdown',
     '# ![alt](i.png)\n\n# alt\n',
     '<h1 id="alt"><img src="i.png" alt="alt" /></h1>\n<h1 id="alt-1">alt</h1>'),
    ('empty titles', 'markdown',
     '#\n\n# ---\n\n# 1\n\n[section]\n',
     '<h1 id="section"></h1>\n<h1 id="section-1">—</h1>\n<h1 id="section-2">1</h1>\n<p>[section]</p>'),
    ('gfm titles', 'gfm',
     '# A\n\n# A\n\n# A-1\n',
     '<h1 id="a">A</h1>\n<h1 id="a-1">A</h1>\n<h1 id="a-1">A-1</h1>'),
    ('mmd titles', 'markdown_mmd',
     '# A [x]\n\n# A\n\n[A]\n',
     '<h1 id="x">A</h1>\n<h1 id="a">A</h1>\n<p><a href="#x">A</a></p>'),
    ('commonmark_x titles', 'commonmark_x',
     '# A {#b}\n\n# B\n\n# B\n',
     '<h1 id="b">A</h1>\n<h1 id="b">B</h1>\n<h1 id="b-1">B</h1>'),
    ('strict titles', 'markdown_strict',
     '# A\n\n# A\n',
     '<h1>A</h1>\n<h1>A</h1>'),
]


@pytest.mark.parametrize("name,flavour,text,expected", CASES, ids=[c[0] for c in CASES])
def test_heading_identifiers(name, flavour, text, expected):
    assert zurezor.convert(flavour, "html", text) == expected


# Headers of words and spaces (as most are) beside headers holding other inlines, in the flavours
# that number headers after reading: identifiers from the plain text, repeats numbered.
WORD_TITLES = [
    ('gfm', '# Plain words here\n\n## Plain words here\n\n# Plain  words\n',
     '<h1 id="plain-words-here">Plain words here</h1>\n<h2 id="plain-words-here-1">Plain words here</h2>\n<h1 id="plain-words">Plain words</h1>'),
    ('gfm', 'Two line\ntitle here\n=========\n\n# Two line title here\n',
     '<h1 id="two-line-title-here">Two line title here</h1>\n<h1 id="two-line-title-here-1">Two line title here</h1>'),
    ('gfm', 'Hard\\\nbreak\n-----\n\n# Hard break\n',
     '<h2 id="hard-break">Hard<br />\nbreak</h2>\n<h1 id="hard-break-1">Hard break</h1>'),
    ('gfm', '# *Em* and `code` and [link](u)\n\n# Em and code and link\n',
     '<h1 id="em-and-code-and-link"><em>Em</em> and <code>code</code> and <a\nhref="u">link</a></h1>\n<h1 id="em-and-code-and-link-1">Em and code and link</h1>'),
    ('gfm', '# Ünïcödé Wörds Ω\n\n# 日本語 見出し\n\n# Ünïcödé Wörds Ω\n',
     '<h1 id="ünïcödé-wörds-ω">Ünïcödé Wörds Ω</h1>\n<h1 id="日本語-見出し">日本語 見出し</h1>\n<h1 id="ünïcödé-wörds-ω-1">Ünïcödé Wörds Ω</h1>'),
    ('gfm', '# a-b_c d\xa0e\n\n# tab\there\n\n# trailing \n',
     '<h1 id="a-b_c-d-e">a-b_c d\xa0e</h1>\n<h1 id="tab-here">tab here</h1>\n<h1 id="trailing">trailing</h1>'),
    ('gfm', '# **all strong**\n\n# all strong\n\n# all <b>raw</b> text\n',
     '<h1 id="all-strong"><strong>all strong</strong></h1>\n<h1 id="all-strong-1">all strong</h1>\n<h1 id="all-raw-text">all <b>raw</b> text</h1>'),
    ('gfm', '> # In quote\n\n- # In item\n\n# In quote\n',
     '<blockquote>\n<h1 id="in-quote">In quote</h1>\n</blockquote>\n<ul>\n<li><h1 id="in-item">In item</h1></li>\n</ul>\n<h1 id="in-quote-1">In quote</h1>'),
    ('markdown_github', '# Words only\n\n# Words only\n\n# Words *and em*\n',
     '<h1 id="words-only">Words only</h1>\n<h1 id="words-only-1">Words only</h1>\n<h1 id="words-and-em">Words <em>and em</em></h1>'),
    ('commonmark_x', '# Words only\n\n# Words only {#own}\n\n# Words only\n',
     '<h1 id="words-only">Words only</h1>\n<h1 id="own">Words only</h1>\n<h1 id="words-only-1">Words only</h1>'),
    ('commonmark+gfm_auto_identifiers', '# Words only\n\n# Words: only!\n\n# Words only\n',
     '<h1 id="words-only">Words only</h1>\n<h1 id="words-only-1">Words: only!</h1>\n<h1 id="words-only-2">Words only</h1>'),
    ('markdown-implicit_header_references', '# Words only\n\n# Words only\n\n# Words $x$ only\n',
     '<h1 id="words-only">Words only</h1>\n<h1 id="words-only-1">Words only</h1>\n<h1 id="words-x-only">Words <span class="math inline">\\(x\\)</span>\nonly</h1>'),
    ('markdown-implicit_header_references+ascii_identifiers', '# Wörds ónly\n\n# Wörds ónly\n',
     '<h1 id="wörds-ónly">Wörds ónly</h1>\n<h1 id="wörds-ónly-1">Wörds ónly</h1>'),
    ('gfm+ascii_identifiers', '# Wörds ónly\n\n# Wörds ónly\n',
     '<h1 id="wörds-ónly">Wörds ónly</h1>\n<h1 id="wörds-ónly-1">Wörds ónly</h1>'),
    ('markdown_mmd', '# Words only\n\n# Words only [id]\n\n# Words only\n',
     '<h1 id="words-only">Words only</h1>\n<h1 id="id">Words only</h1>\n<h1 id="words-only-1">Words only</h1>'),
    ('markdown_phpextra', '# Words only\n\n# Words only {#x}\n\n# Words only\n',
     '<h1>Words only</h1>\n<h1 id="x">Words only</h1>\n<h1>Words only</h1>'),
]


@pytest.mark.parametrize("flavour,text,expected", WORD_TITLES)
def test_identifiers_of_word_titles(flavour, text, expected):
    assert zurezor.convert(flavour, 'html', text) == expected


# Headers wherever blocks hold them (lists, quotes, alerts, divs, definitions, HTML elements, the
# cells of grid tables, notes) beside blocks that hold none, in the flavours that number headers
# after reading: numbered in document order as one walk over the whole body numbers them.
HEADERS_IN_BLOCKS = [
    ('gfm', '# A\n\n- # A\n  - > # A\n\n> [!NOTE]\n> # A\n\n1. text\n\n   ## A\n\nA\n=\n',
     '<h1 id="a">A</h1>\n<ul>\n<li><h1 id="a-1">A</h1>\n<ul>\n<li><blockquote>\n<h1 id="a-2">A</h1>\n</blockquote></li>\n</ul></li>\n</ul>\n<div class="note">\n<div class="title">\n<p>Note</p>\n</div>\n<h1 id="a-3">A</h1>\n</div>\n<ol type="1">\n<li><p>text</p>\n<h2 id="a-4">A</h2></li>\n</ol>\n<h1 id="a-5">A</h1>'),
    ('gfm', 'para\n\n| a | b |\n|---|---|\n| # x | y |\n\n# x\n\n```\n# not\n```\n\n<div>\n\n# A\n\n</div>\n',
     '<p>para</p>\n<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td># x</td>\n<td>y</td>\n</tr>\n</tbody>\n</table>\n<h1 id="x">x</h1>\n<pre><code># not</code></pre>\n<div>\n\n<h1 id="a">A</h1>\n</div>'),
    ('commonmark_x', '# A {#a}\n\n# A\n\n::: d\n# A\n:::\n\nT\n:   # A\n\n# B {#a-1}\n\n# A\n',
     '<h1 id="a">A</h1>\n<h1 id="a">A</h1>\n<div class="d">\n<h1 id="a-1">A</h1>\n</div>\n<dl>\n<dt>T</dt>\n<dd>\n<h1 id="a-2">A</h1>\n</dd>\n</dl>\n<h1 id="a-1">B</h1>\n<h1 id="a-3">A</h1>'),
    ('markdown-implicit_header_references', '# H\n\n+-----+\n| # H |\n+-----+\n\n# H\n\n+---+\n| a |\n+---+\n\n# H\n',
     '<h1 id="h">H</h1>\n<table style="width:8%;">\n<colgroup>\n<col style="width: 8%" />\n</colgroup>\n<tbody>\n<tr>\n<td><h1 id="h">H</h1></td>\n</tr>\n</tbody>\n</table>\n<h1 id="h-1">H</h1>\n<table style="width:6%;">\n<colgroup>\n<col style="width: 5%" />\n</colgroup>\n<tbody>\n<tr>\n<td>a</td>\n</tr>\n</tbody>\n</table>\n<h1 id="h-2">H</h1>'),
    ('markdown-implicit_header_references', '# H\n\n+---+\n| a |\n+---+\n\n# H\n\n  a    b\n ---  ---\n  # H  x\n\n# H\n',
     '<h1 id="h">H</h1>\n<table style="width:6%;">\n<colgroup>\n<col style="width: 5%" />\n</colgroup>\n<tbody>\n<tr>\n<td>a</td>\n</tr>\n</tbody>\n</table>\n<h1 id="h-1">H</h1>\n<table>\n<thead>\n<tr>\n<th style="text-align: center;">a</th>\n<th style="text-align: center;">b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td style="text-align: center;"># H</td>\n<td style="text-align: center;">x</td>\n</tr>\n</tbody>\n</table>\n<h1 id="h-2">H</h1>'),
    ('markdown-implicit_header_references', '# N\n\nx[^n]\n\n[^n]:\n    # N\n\n# N\n\n<div>\n# N\n</div>\n\nTerm\n:   # N\n',
     '<h1 id="n">N</h1>\n<p>x<a href="#fn1" class="footnote-ref" id="fnref1"\nrole="doc-noteref"><sup>1</sup></a></p>\n<h1 id="n-1">N</h1>\n<div>\n<h1 id="n-2">N</h1>\n</div>\n<dl>\n<dt>Term</dt>\n<dd>\n<h1 id="n-3">N</h1>\n</dd>\n</dl>\n<section id="footnotes" class="footnotes footnotes-end-of-document"\nrole="doc-endnotes">\n<hr />\n<ol>\n<li id="fn1"><h1>N</h1>\n<a href="#fnref1" class="footnote-back" role="doc-backlink">↩︎</a></li>\n</ol>\n</section>'),
    ('markdown-implicit_header_references', '# Ab {#ab}\n\n# Ab\n\nAb\n--\n\n> # Ab {.c}\n\n- # Ab\n',
     '<h1 id="ab">Ab</h1>\n<h1 id="ab-1">Ab</h1>\n<h2 id="ab-2">Ab</h2>\n<blockquote>\n<h1 class="c" id="ab-3">Ab</h1>\n</blockquote>\n<ul>\n<li><h1 id="ab-4">Ab</h1></li>\n</ul>'),
    ('markdown_github', '# x\n\n- a\n\n  # x\n\n> # x\n\n# x\n',
     '<h1 id="x">x</h1>\n<ul>\n<li><p>a</p>\n<h1 id="x-1">x</h1></li>\n</ul>\n<blockquote>\n<h1 id="x-2">x</h1>\n</blockquote>\n<h1 id="x-3">x</h1>'),
    ('gfm', 'just text\n\n- item\n- item\n\n> quote\n',
     '<p>just text</p>\n<ul>\n<li>item</li>\n<li>item</li>\n</ul>\n<blockquote>\n<p>quote</p>\n</blockquote>'),
]


@pytest.mark.parametrize("flavour,text,expected", HEADERS_IN_BLOCKS)
def test_identifiers_of_headers_in_blocks(flavour, text, expected):
    assert zurezor.convert(flavour, 'html', text) == expected
