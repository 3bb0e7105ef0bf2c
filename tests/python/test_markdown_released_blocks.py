"""The Markdown block reader builds the finished blocks at the top of a document, and the finished
items of its lists, while it reads on, and frees what it kept of them. What they read to must not
change: link definitions keep their document order (the first of a label wins, wherever the two
are), a list is loose or tight by all its items, example numbers, notes and heading identifiers
run across the whole document, and the kinds that are read with the whole document in view
(definition lists, HTML, divs, tables) stop it and are read as before."""
import pytest

import zurezor

CASES = [
    # (flavour, text, html with line breaks kept)
    ('commonmark', '[x]: /one\n\n[x]: /two\n\n[x]\n',
     '<p><a href="/one">x</a></p>'),
    ('commonmark', '- [x]: /one\n- a\n\n[x]: /two\n\n[x]\n',
     '<ul>\n<li></li>\n<li>a</li>\n</ul>\n<p><a href="/one">x</a></p>'),
    ('commonmark', '> [x]: /one\n>\n> - [x]: /two\n> - b\n\n[x]\n',
     '<blockquote>\n<ul>\n<li></li>\n<li>b</li>\n</ul>\n</blockquote>\n<p><a href="/one">x</a></p>'),
    ('commonmark', '- [x]: /two\n- b\n\n> [x]: /one\n\n[x]\n',
     '<ul>\n<li></li>\n<li>b</li>\n</ul>\n<blockquote>\n\n</blockquote>\n<p><a href="/two">x</a></p>'),
    ('commonmark', '- a\n- b\n\n- c\n',
     '<ul>\n<li><p>a</p></li>\n<li><p>b</p></li>\n<li><p>c</p></li>\n</ul>'),
    ('commonmark', '- a\n\n  b\n- c\n- d\n',
     '<ul>\n<li><p>a</p>\n<p>b</p></li>\n<li><p>c</p></li>\n<li><p>d</p></li>\n</ul>'),
    ('commonmark', '- a\n- b\n- c\n\n\npara\n',
     '<ul>\n<li>a</li>\n<li>b</li>\n<li>c</li>\n</ul>\n<p>para</p>'),
    ('commonmark', '- a\n  - b\n\n  c\n- d\n',
     '<ul>\n<li><p>a</p>\n<ul>\n<li>b</li>\n</ul>\n<p>c</p></li>\n<li><p>d</p></li>\n</ul>'),
    ('commonmark', '3. a\n4. b\n5. c\n',
     '<ol start="3" type="1">\n<li>a</li>\n<li>b</li>\n<li>c</li>\n</ol>'),
    ('commonmark', '- a\n- ```\n  code\n  ```\n- <div>\n  html\n  </div>\n- > q\n- # h\n- ***\n',
     '<ul>\n<li>a</li>\n<li><pre><code>code</code></pre></li>\n<li><div>\nhtml\n</div>\n</li>\n<li><blockquote>\n<p>q</p>\n</blockquote></li>\n<li><h1>h</h1></li>\n<li><hr /></li>\n</ul>'),
    ('markdown', 'T1\n:   d1\n\nT2\n:   d2\n\npara\n',
     '<dl>\n<dt>T1</dt>\n<dd>\nd1\n</dd>\n<dt>T2</dt>\n<dd>\nd2\n</dd>\n</dl>\n<p>para</p>'),
    ('markdown', 'p\n\nT1\n:   d1\n\n- x\n- y\n\nT2\n:   d2\n',
     '<p>p</p>\n<dl>\n<dt>T1</dt>\n<dd>\nd1\n</dd>\n</dl>\n<ul>\n<li>x</li>\n<li>y</li>\n</ul>\n<dl>\n<dt>T2</dt>\n<dd>\nd2\n</dd>\n</dl>'),
    ('markdown', '- x\n- y\n\n(@) one\n(@two) two\n\nSee (@two).\n',
     '<ul>\n<li>x</li>\n<li>y</li>\n</ul>\n<ol class="example" type="1">\n<li>one</li>\n<li>two</li>\n</ol>\n<p>See (2).</p>'),
    ('markdown', '- a[^1]\n- b\n\n[^1]: note\n\n- c[^1]\n',
     '<ul>\n<li>a<a href="#fn1" class="footnote-ref" id="fnref1" role="doc-noteref"><sup>1</sup></a></li>\n<li>b</li>\n</ul>\n<ul>\n<li>c<a href="#fn2" class="footnote-ref" id="fnref2" role="doc-noteref"><sup>2</sup></a></li>\n</ul>\n<section id="footnotes" class="footnotes footnotes-end-of-document" role="doc-endnotes">\n<hr />\n<ol>\n<li id="fn1"><p>note<a href="#fnref1" class="footnote-back" role="doc-backlink">↩︎</a></p></li>\n<li id="fn2"><p>note<a href="#fnref2" class="footnote-back" role="doc-backlink">↩︎</a></p></li>\n</ol>\n</section>'),
    ('markdown', '# A\n\n# A\n\n- x\n- y\n\n# A\n',
     '<h1 id="a">A</h1>\n<h1 id="a-1">A</h1>\n<ul>\n<li>x</li>\n<li>y</li>\n</ul>\n<h1 id="a-2">A</h1>'),
    ('markdown', '- [x]: /one\n- a\n\n[x]: /two\n\n[x]\n',
     '<ul>\n<li></li>\n<li>a</li>\n</ul>\n<p><a href="/one">x</a></p>'),
    ('markdown', '<div>\n*a*\n</div>\n\n- x\n- y\n\n[x]: /u\n\n[x]\n',
     '<div>\n<p><em>a</em></p>\n</div>\n<ul>\n<li>x</li>\n<li>y</li>\n</ul>\n<p><a href="/u">x</a></p>'),
    ('markdown', '::: d\n- a\n- b\n:::\n\n- c\n- d\n',
     '<div class="d">\n<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n</div>\n<ul>\n<li>c</li>\n<li>d</li>\n</ul>'),
    ('markdown', '  a   b\n  --- ---\n  1   2\n\n- x\n- y\n\n| l\n|   m\n',
     '<table>\n<thead>\n<tr>\n<th style="text-align: left;">a</th>\n<th style="text-align: left;">b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td style="text-align: left;">1</td>\n<td style="text-align: left;">2</td>\n</tr>\n</tbody>\n</table>\n<ul>\n<li>x</li>\n<li>y</li>\n</ul>\n<div class="line-block">l<br />\n\xa0\xa0m</div>'),
    ('gfm', '> [!NOTE]\n> text\n\n- a\n- b\n',
     '<div class="note">\n<div class="title">\n<p>Note</p>\n</div>\n<p>text</p>\n</div>\n<ul>\n<li>a</li>\n<li>b</li>\n</ul>'),
    ('gfm', 'p\n\n| a |\n|---|\n| 1 |\n\n- x\n- y\n',
     '<p>p</p>\n<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n</tr>\n</tbody>\n</table>\n<ul>\n<li>x</li>\n<li>y</li>\n</ul>'),
    ('gfm', '- [ ] a\n- [x] b\n\n- [ ] c\n',
     '<ul class="task-list">\n<li><p><label><input type="checkbox" />a</label></p></li>\n<li><p><label><input type="checkbox" checked="" />b</label></p></li>\n<li><p><label><input type="checkbox" />c</label></p></li>\n</ul>'),
    ('markdown', 'T1\n:   d1\n\n[x]: /one\n\nT2\n:   d2\n\n[x]: /two\n\n[x]\n',
     '<dl>\n<dt>T1</dt>\n<dd>\nd1\n</dd>\n</dl>\n<dl>\n<dt>T2</dt>\n<dd>\nd2\n</dd>\n</dl>\n<p><a href="/one">x</a></p>'),
    ('markdown', '[x]: /one\nT1\n:   d1\n\nT2\n:   d2\n\n[x]: /two\n\n[x]\n',
     '<dl>\n<dt><a href="/one">x</a>: /one\nT1</dt>\n<dd>\nd1\n</dd>\n<dt>T2</dt>\n<dd>\nd2\n</dd>\n</dl>\n<p><a href="/one">x</a></p>'),
    ('markdown', 'T\n:   d\n\npara\n\nmore\n',
     '<dl>\n<dt>T</dt>\n<dd>\nd\n</dd>\n</dl>\n<p>para</p>\n<p>more</p>'),
    ('markdown', 'T1\n:   d1\n\n    code\n\nT2\n:   d2\n',
     '<dl>\n<dt>T1</dt>\n<dd>\nd1\ncode\n</dd>\n<dt>T2</dt>\n<dd>\nd2\n</dd>\n</dl>'),
    ('markdown', 'T1\n:   d1\n\n- a\n- b\n\nT2\n\n:   d2\n\n    more\n\nT3\n:   d3\n',
     '<dl>\n<dt>T1</dt>\n<dd>\nd1\n</dd>\n</dl>\n<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n<dl>\n<dt>T2</dt>\n<dd>\n<p>d2</p>\n<p>more</p>\n</dd>\n<dt>T3</dt>\n<dd>\nd3\n</dd>\n</dl>'),
    ('markdown', '- a\n- b\n\n- c\n\npara\n\n- d\n- e\n',
     '<ul>\n<li><p>a</p></li>\n<li><p>b</p></li>\n<li><p>c</p></li>\n</ul>\n<p>para</p>\n<ul>\n<li>d</li>\n<li>e</li>\n</ul>'),
    # A paragraph that becomes a term leaves the children: the block before it was kept.
    ('markdown', 'x\n\nTerm\n:   definition\n\n| line\n',
     '<p>x</p>\n<dl>\n<dt>Term</dt>\n<dd>\ndefinition\n</dd>\n</dl>\n<div class="line-block">line</div>'),
    # A text table still open at the end hands its unused lines back: the definitions there come
    # after every one before the table, and the first of a label still wins.
    ('markdown', '[x]: /one\n\n[x] [y]\n\n-----  -----\n  a      b\n-----  -----\n[y]: /why\n[x]: /two',
     '<p><a href="/one">x</a> <a href="/why">y</a></p>\n<table>\n<tbody>\n<tr>\n<td style="text-align: center;">a</td>\n<td style="text-align: center;">b</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', '[x] [y]\n\n-----  -----\n  a      b\n-----  -----\n[x]: /two\n\n[x]: /three\n[y]: /why',
     '<p><a href="/two">x</a> <a href="/why">y</a></p>\n<table>\n<tbody>\n<tr>\n<td style="text-align: center;">a</td>\n<td style="text-align: center;">b</td>\n</tr>\n</tbody>\n</table>'),
]


@pytest.mark.parametrize("flavour,text,expected", CASES)
def test_blocks_read_while_reading_on(flavour, text, expected):
    assert zurezor.convert(flavour, "html", text, wrap="preserve") == expected


def test_long_lists():
    # A blank line before the last of 3,000 items makes every item loose; without it none is.
    loose = zurezor.convert("commonmark", "html", "- a\n" * 3000 + "\n- b\n")
    assert loose.count("<li><p>a</p></li>") == 3000 and loose.endswith("<li><p>b</p></li>\n</ul>")
    tight = zurezor.convert("commonmark", "html", "- a\n" * 3000)
    assert tight.count("<li>a</li>") == 3000 and "<p>" not in tight
    # A definition after 2,000 paragraphs and before 2,000 items still serves a later reference.
    text = "p\n\n" * 2000 + "[x]: /u\n\n" + "- i\n" * 2000 + "\n[x]\n"
    assert zurezor.convert("markdown", "html", text).endswith('<p><a href="/u">x</a></p>')
    terms = zurezor.convert("markdown", "html", "a\n:  b\n\n" * 1000 + "p\n")
    assert terms.count("<dt>a</dt>") == 1000 and terms.count("<dl>") == 1 and terms.endswith("<p>p</p>")
    # Many chunks of nodes freed between lists, headings and definition lists, in every flavour.
    mixed = ("## h\n\n" + "* a\n" * 30 + "\nTerm\n:   d\n\npara\n\n") * 300
    for flavour in ("commonmark", "gfm", "markdown", "commonmark_x"):
        out = zurezor.convert(flavour, "html", mixed)
        assert out.count("<li>a</li>") == 9000 and out.count("<h2") == 300
    ids = zurezor.convert("markdown", "html", "# h\n\n" * 2000)
    assert 'id="h"' in ids and 'id="h-1999"' in ids and 'id="h-2000"' not in ids


def test_documents_long_enough_for_their_own_memory():
    # From 256 KB of input the blocks are kept apart and go in runs as the tree is built: the
    # output must be what the same blocks read to in a short document. (Results are compared as
    # booleans: a failing comparison of such strings would take long to print.)
    n = 70000
    tight = zurezor.convert("commonmark", "html", "- a\n" * n)
    same = tight == "<ul>\n" + "<li>a</li>\n" * n + "</ul>"
    assert same
    loose = zurezor.convert("commonmark", "html", "- a\n" * n + "\n- b\n")
    assert loose.count("<li><p>a</p></li>") == n and loose.endswith("<li><p>b</p></li>\n</ul>")
    # A table caption after many runs of paragraphs still finds its table.
    table = "Table: cap\n\n| a |\n|---|\n| 1 |\n"
    short = zurezor.convert("markdown", "html", table)
    long = zurezor.convert("markdown", "html", "p\n\n" * 100000 + table)
    same = long == "<p>p</p>\n" * 100000 + short
    assert same and "<caption>cap</caption>" in short
    # Heading identifiers, and references to headings and definitions, across runs.
    heads = zurezor.convert("markdown", "html", "# h\n\n" * 60000 + "[h]\n\n[x]\n\n" + "[x]: /u\n")
    assert heads.startswith('<h1 id="h">h</h1>\n<h1 id="h-1">h</h1>\n')
    assert heads.endswith('<h1 id="h-59999">h</h1>\n<p><a href="#h">h</a></p>\n<p><a href="/u">x</a></p>')
    terms = zurezor.convert("markdown", "html", "a\n:  b\n\n" * 50000 + "[x]: /u\n\n[x]\n")
    assert terms.count("<dt>a</dt>") == 50000 and terms.endswith('<p><a href="/u">x</a></p>')
    one = zurezor.convert("commonmark", "html", "> - a\n>   - b\n")
    nested = zurezor.convert("commonmark", "html", "> - a\n>   - b\n\n" * 30000)
    same = nested == "\n".join([one] * 30000)
    assert same
