"""Headings as targets of references in the Markdown reader, read through convert(..., 'html'):
labels matched across white space, case and Unicode folding, definitions before titles, the first
of equal titles, references inside titles, and flavours without such targets."""
import pytest

import zurezor

CASES = [
    ('white space and case', 'markdown',
     '# Hello   World\n\n[hello world] [HELLO\tWORLD] [ Hello World ][]\n',
     '<h1 id="hello-world">Hello World</h1>\n<p><a href="#hello-world">hello world</a> <a href="#hello-world">HELLO\nWORLD</a> <a href="#hello-world"> Hello World </a></p>'),
    ('tab and line break in a label', 'markdown',
     '# A\tB C\n\n[a b\nc]\n',
     '<h1 id="a-b-c">A B C</h1>\n<p><a href="#a-b-c">a b c</a></p>'),
    ('non-ASCII folded', 'markdown',
     '# Straße Über\n\n[STRASSE über] [straße ÜBER]\n',
     '<h1 id="straße-über">Straße Über</h1>\n<p><a href="#straße-über">STRASSE über</a> <a href="#straße-über">straße\nÜBER</a></p>'),
    ('non-breaking space joins', 'markdown',
     '# a\xa0b\n\n[a b] [a\xa0b]\n',
     '<h1 id="a-b">a\xa0b</h1>\n<p><a href="#a-b">a b</a> <a href="#a-b">a\xa0b</a></p>'),
    ('definition before title', 'markdown',
     '# Intro\n\n[Intro]\n\n[intro]: /elsewhere "T"\n',
     '<h1 id="intro">Intro</h1>\n<p><a href="/elsewhere" title="T">Intro</a></p>'),
    ('first of equal titles', 'markdown',
     '# Same\n\n## same\n\n### SAME {#x}\n\n[Same] [same][] [SAME]\n',
     '<h1 id="same">Same</h1>\n<h2 id="same-1">same</h2>\n<h3 id="x">SAME</h3>\n<p><a href="#same">Same</a> <a href="#same">same</a> <a\nhref="#same">SAME</a></p>'),
    ('reference from a title to itself and to later ones', 'markdown',
     '# A [B]\n\n# B\n\n# [A B]\n',
     '<h1 id="a-b">A <a href="#b">B</a></h1>\n<h1 id="b">B</h1>\n<h1 id="a-b-1">[A B]</h1>'),
    ('empty label', 'markdown',
     '#\n\n[] and [x][] and [][]\n',
     '<h1 id="section"></h1>\n<p><a href="#section"></a> and [x]<a href="#section"></a> and <a\nhref="#section"></a></p>'),
    ('titles with inline markup', 'markdown',
     '# *Em* `code`\n\n[*em* `code`] [Em code]\n',
     '<h1 id="em-code"><em>Em</em> <code>code</code></h1>\n<p><a href="#em-code"><em>em</em> <code>code</code></a> [Em code]</p>'),
    ('no implicit references', 'markdown-implicit_header_references',
     '# A\n\n[A]\n',
     '<h1 id="a">A</h1>\n<p>[A]</p>'),
    ('collapsed and full references', 'markdown',
     '# Alpha\n\n# Beta\n\n[x][alpha] [Beta][] [beta]\n',
     '<h1 id="alpha">Alpha</h1>\n<h1 id="beta">Beta</h1>\n<p><a href="#alpha">x</a> <a href="#beta">Beta</a> <a\nhref="#beta">beta</a></p>'),
    ('title with attributes', 'markdown',
     '# Long title {#short .c}\n\n[Long title] [short]\n',
     '<h1 class="c" id="short">Long title</h1>\n<p><a href="#short">Long title</a> [short]</p>'),
    ('title in a list and a quote', 'markdown',
     '- # In list\n\n> # In quote\n\n[in list] [IN QUOTE]\n',
     '<ul>\n<li><h1 id="in-list">In list</h1></li>\n</ul>\n<blockquote>\n<h1 id="in-quote">In quote</h1>\n</blockquote>\n<p><a href="#in-list">in list</a> <a href="#in-quote">IN QUOTE</a></p>'),
    ('label with control bytes', 'markdown',
     '# a\x0bb\x0cc\n\n[a b c]\n',
     '<h1 id="a-b-c">a\x0bb\x0cc</h1>\n<p><a href="#a-b-c">a b c</a></p>'),
    ('mmd identifiers', 'markdown_mmd',
     '# Title [tid]\n\n[Title] [tid]\n',
     '<h1 id="tid">Title</h1>\n<p>[Title] [tid]</p>'),
    ('images by title', 'markdown',
     '# Logo\n\n![Logo] ![logo][]\n',
     '<h1 id="logo">Logo</h1>\n<p><img src="#logo" alt="Logo" /> <img src="#logo" alt="logo" /></p>'),
]


@pytest.mark.parametrize('name,flavour,source,expected', CASES, ids=[c[0] for c in CASES])
def test_heading_reference(name, flavour, source, expected):
    assert zurezor.convert(flavour, 'html', source) == expected


def test_many_titles_and_references_stay_exact():
    # Many titles, some equal, and references to the first, the last and to none.
    titles = ''.join('# T%d\n\n# t%d\n\n' % (i % 300, i % 300) for i in range(600))
    text = titles + '[t0] [T299] [t300] [t 1]\n'
    out = zurezor.convert('markdown', 'html', text)
    assert out.endswith('<p><a href="#t0">t0</a> <a href="#t299">T299</a> [t300] [t 1]</p>')
    assert '<h1 id="t0-3">t0</h1>' in out
