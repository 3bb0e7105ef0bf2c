"""Each leaf block's inlines are read on their own: the lookups a text makes on first need (the
index of backtick runs, matched brackets of inline notes, terminators of comments and math, raw
TeX environments, at signs) belong to that text alone, and documents of many leaves that each
need them read every leaf as it reads alone."""
import pytest

import zurezor

LEAF_CASES = [
    # (flavour, text, html)
    ('commonmark', 'a `` b ` c `` d\n\ne ` f `` g ` h\n\n`` i ` j\n',
     '<p>a <code>b ` c</code> d</p>\n<p>e <code>f `` g</code> h</p>\n<p>`` i ` j</p>'),
    ('commonmark', '# h `` x\n\n- `a`` b\n- ``c` d``\n\n> `` e ` f ``\n',
     '<h1>h `` x</h1>\n<ul>\n<li>`a`` b</li>\n<li><code>c` d</code></li>\n</ul>\n<blockquote>\n<p><code>e ` f</code></p>\n</blockquote>'),
    ('gfm', '| a `` b | c |\n|---|---|\n| `x`` | ``y` |\n\n~~s~~ and ~t~ ` u `` v\n',
     '<table>\n<thead>\n<tr>\n<th>a `` b</th>\n<th>c</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>`x``</td>\n<td>``y`</td>\n</tr>\n</tbody>\n</table>\n<p><del>s</del> and ~t~ ` u `` v</p>'),
    ('markdown', 'x ^[note [a] b] y\n\nz ^[other [c [d]] e] w\n\n[f] ^[g]\n',
     '<p>x <a href="#fn1" class="footnote-ref" id="fnref1"\nrole="doc-noteref"><sup>1</sup></a> y</p>\n<p>z <a href="#fn2" class="footnote-ref" id="fnref2"\nrole="doc-noteref"><sup>2</sup></a> w</p>\n<p>[f] <a href="#fn3" class="footnote-ref" id="fnref3"\nrole="doc-noteref"><sup>3</sup></a></p>\n<section id="footnotes" class="footnotes footnotes-end-of-document"\nrole="doc-endnotes">\n<hr />\n<ol>\n<li id="fn1"><p>note [a] b<a href="#fnref1" class="footnote-back"\nrole="doc-backlink">↩︎</a></p></li>\n<li id="fn2"><p>other [c [d]] e<a href="#fnref2" class="footnote-back"\nrole="doc-backlink">↩︎</a></p></li>\n<li id="fn3"><p>g<a href="#fnref3" class="footnote-back"\nrole="doc-backlink">↩︎</a></p></li>\n</ol>\n</section>'),
    ('markdown', 'a $x$ b\n\n$y c\n\n$$z$$ and \\(w\\) and $v\n',
     '<p>a <span class="math inline">\\(x\\)</span> b</p>\n<p>$y c</p>\n<p><span class="math display">\\[z\\]</span> and (w) and $v</p>'),
    ('markdown', 'a <!-- c --> b\n\nd <!-- e\n\n<!-- f --> g <![CDATA[h]]> i\n',
     '<p>a <!-- c --> b</p>\n<p>d &lt;!– e</p>\n<!-- f --> g <![CDATA[h]]> i'),
    ('markdown', '\\begin{eq} a \\end{eq} b\n\n\\begin{eq} c\n\n\\begin{x} d \\end{x} \\end{eq}\n',
     '<p>b</p>'),
    ('markdown', '[@a; @b] x @c\n\n[see @d, p. 3] and [-@e]\n\nmail a@b.c [@f]\n',
     '<p><span class="citation" data-cites="a b">[@a; @b]</span> x\n<span class="citation" data-cites="c">@c</span></p>\n<p><span class="citation" data-cites="d">[see @d, p. 3]</span> and\n<span class="citation" data-cites="e">[-@e]</span></p>\n<p>mail a@b.c <span class="citation" data-cites="f">[@f]</span></p>'),
    ('markdown', '(@one) first\n(@two) second\n\nsee @one and @two and @three\n',
     '<ol class="example" type="1">\n<li>first</li>\n<li>second</li>\n</ol>\n<p>see 1 and 2 and <span class="citation"\ndata-cites="three">@three</span></p>'),
    ('commonmark_x', 'a :smile: b ==m== ^s^ ~t~\n\n"q" -- ... `c`` d\n\n[x]{.c} $m$ <b>h</b>\n',
     '<p>a <span class="emoji" data-emoji="smile">😄</span> b ==m==\n<sup>s</sup> <sub>t</sub></p>\n<p>“q” – … `c`` d</p>\n<p><span class="c">x</span> <span class="math inline">\\(m\\)</span>\n<b>h</b></p>'),
    ('markdown_strict', 'a `` b ` c\n\n*e* _f_ [g](h) <i>j</i>\n',
     '<p>a `` b ` c</p>\n<p><em>e</em> <em>f</em> <a href="h">g</a> <i>j</i></p>'),
    ('markdown_mmd', 'a [^1] b\n\n[^1]: note `` x\n\nc $$m$$ d\n',
     '<p>a <a href="#fn1" class="footnote-ref" id="fnref1"\nrole="doc-noteref"><sup>1</sup></a> b</p>\n<p>c <span class="math display">\\[m\\]</span> d</p>\n<section id="footnotes" class="footnotes footnotes-end-of-document"\nrole="doc-endnotes">\n<hr />\n<ol>\n<li id="fn1"><p>note `` x<a href="#fnref1" class="footnote-back"\nrole="doc-backlink">↩︎</a></p></li>\n</ol>\n</section>'),
    ('markdown_phpextra', 'a *[ABBR] b `` c\n\n*[ABBR]: full\n\nABBR `d`\n',
     '<p>a *[ABBR] b `` c</p>\n<p>ABBR <code>d</code></p>'),
    ('markdown_github', 'a ~~b~~ :x: `c`` d\n\nhttp://e.f `g`\n',
     '<p>a <del>b</del> <span class="emoji" data-emoji="x">❌</span> `c``\nd</p>\n<p><a href="http://e.f" class="uri">http://e.f</a> <code>g</code></p>'),
    ('markdown', 'p0 `` a ` b ^[n [0]] $c$ <!-- d\n\np1 `` a ` b ^[n [1]] $c$ <!-- d\n\np2 `` a ` b ^[n [2]] $c$ <!-- d\n\np3 `` a ` b ^[n [3]] $c$ <!-- d\n\np4 `` a ` b ^[n [4]] $c$ <!-- d\n\np5 `` a ` b ^[n [5]] $c$ <!-- d\n\np6 `` a ` b ^[n [6]] $c$ <!-- d\n\np7 `` a ` b ^[n [7]] $c$ <!-- d\n\np8 `` a ` b ^[n [8]] $c$ <!-- d\n\np9 `` a ` b ^[n [9]] $c$ <!-- d\n\np10 `` a ` b ^[n [10]] $c$ <!-- d\n\np11 `` a ` b ^[n [11]] $c$ <!-- d\n',
     '<p>p0 `` a ` b <a href="#fn1" class="footnote-ref" id="fnref1"\nrole="doc-noteref"><sup>1</sup></a> <span\nclass="math inline">\\(c\\)</span> &lt;!– d</p>\n<p>p1 `` a ` b <a href="#fn2" class="footnote-ref" id="fnref2"\nrole="doc-noteref"><sup>2</sup></a> <span\nclass="math inline">\\(c\\)</span> &lt;!– d</p>\n<p>p2 `` a ` b <a href="#fn3" class="footnote-ref" id="fnref3"\nrole="doc-noteref"><sup>3</sup></a> <span\nclass="math inline">\\(c\\)</span> &lt;!– d</p>\n<p>p3 `` a ` b <a href="#fn4" class="footnote-ref" id="fnref4"\nrole="doc-noteref"><sup>4</sup></a> <span\nclass="math inline">\\(c\\)</span> &lt;!– d</p>\n<p>p4 `` a ` b <a href="#fn5" class="footnote-ref" id="fnref5"\nrole="doc-noteref"><sup>5</sup></a> <span\nclass="math inline">\\(c\\)</span> &lt;!– d</p>\n<p>p5 `` a ` b <a href="#fn6" class="footnote-ref" id="fnref6"\nrole="doc-noteref"><sup>6</sup></a> <span\nclass="math inline">\\(c\\)</span> &lt;!– d</p>\n<p>p6 `` a ` b <a href="#fn7" class="footnote-ref" id="fnref7"\nrole="doc-noteref"><sup>7</sup></a> <span\nclass="math inline">\\(c\\)</span> &lt;!– d</p>\n<p>p7 `` a ` b <a href="#fn8" class="footnote-ref" id="fnref8"\nrole="doc-noteref"><sup>8</sup></a> <span\nclass="math inline">\\(c\\)</span> &lt;!– d</p>\n<p>p8 `` a ` b <a href="#fn9" class="footnote-ref" id="fnref9"\nrole="doc-noteref"><sup>9</sup></a> <span\nclass="math inline">\\(c\\)</span> &lt;!– d</p>\n<p>p9 `` a ` b <a href="#fn10" class="footnote-ref" id="fnref10"\nrole="doc-noteref"><sup>10</sup></a> <span\nclass="math inline">\\(c\\)</span> &lt;!– d</p>\n<p>p10 `` a ` b <a href="#fn11" class="footnote-ref" id="fnref11"\nrole="doc-noteref"><sup>11</sup></a> <span\nclass="math inline">\\(c\\)</span> &lt;!– d</p>\n<p>p11 `` a ` b <a href="#fn12" class="footnote-ref" id="fnref12"\nrole="doc-noteref"><sup>12</sup></a> <span\nclass="math inline">\\(c\\)</span> &lt;!– d</p>\n<section id="footnotes" class="footnotes footnotes-end-of-document"\nrole="doc-endnotes">\n<hr />\n<ol>\n<li id="fn1"><p>n [0]<a href="#fnref1" class="footnote-back"\nrole="doc-backlink">↩︎</a></p></li>\n<li id="fn2"><p>n [1]<a href="#fnref2" class="footnote-back"\nrole="doc-backlink">↩︎</a></p></li>\n<li id="fn3"><p>n [2]<a href="#fnref3" class="footnote-back"\nrole="doc-backlink">↩︎</a></p></li>\n<li id="fn4"><p>n [3]<a href="#fnref4" class="footnote-back"\nrole="doc-backlink">↩︎</a></p></li>\n<li id="fn5"><p>n [4]<a href="#fnref5" class="footnote-back"\nrole="doc-backlink">↩︎</a></p></li>\n<li id="fn6"><p>n [5]<a href="#fnref6" class="footnote-back"\nrole="doc-backlink">↩︎</a></p></li>\n<li id="fn7"><p>n [6]<a href="#fnref7" class="footnote-back"\nrole="doc-backlink">↩︎</a></p></li>\n<li id="fn8"><p>n [7]<a href="#fnref8" class="footnote-back"\nrole="doc-backlink">↩︎</a></p></li>\n<li id="fn9"><p>n [8]<a href="#fnref9" class="footnote-back"\nrole="doc-backlink">↩︎</a></p></li>\n<li id="fn10"><p>n [9]<a href="#fnref10" class="footnote-back"\nrole="doc-backlink">↩︎</a></p></li>\n<li id="fn11"><p>n [10]<a href="#fnref11" class="footnote-back"\nrole="doc-backlink">↩︎</a></p></li>\n<li id="fn12"><p>n [11]<a href="#fnref12" class="footnote-back"\nrole="doc-backlink">↩︎</a></p></li>\n</ol>\n</section>'),
    ('gfm', 'p0 ``x` www.e0.com\n\np1 ``x` www.e1.com\n\np2 ``x` www.e2.com\n\np3 ``x` www.e3.com\n\np4 ``x` www.e4.com\n\np5 ``x` www.e5.com\n\np6 ``x` www.e6.com\n\np7 ``x` www.e7.com\n\np8 ``x` www.e8.com\n\np9 ``x` www.e9.com\n\np10 ``x` www.e10.com\n\np11 ``x` www.e11.com\n',
     '<p>p0 ``x` <a href="http://www.e0.com">www.e0.com</a></p>\n<p>p1 ``x` <a href="http://www.e1.com">www.e1.com</a></p>\n<p>p2 ``x` <a href="http://www.e2.com">www.e2.com</a></p>\n<p>p3 ``x` <a href="http://www.e3.com">www.e3.com</a></p>\n<p>p4 ``x` <a href="http://www.e4.com">www.e4.com</a></p>\n<p>p5 ``x` <a href="http://www.e5.com">www.e5.com</a></p>\n<p>p6 ``x` <a href="http://www.e6.com">www.e6.com</a></p>\n<p>p7 ``x` <a href="http://www.e7.com">www.e7.com</a></p>\n<p>p8 ``x` <a href="http://www.e8.com">www.e8.com</a></p>\n<p>p9 ``x` <a href="http://www.e9.com">www.e9.com</a></p>\n<p>p10 ``x` <a href="http://www.e10.com">www.e10.com</a></p>\n<p>p11 ``x` <a href="http://www.e11.com">www.e11.com</a></p>'),
]


@pytest.mark.parametrize("flavour,text,expected", LEAF_CASES)
def test_leaves_read_their_own_lookups(flavour, text, expected):
    assert zurezor.convert(flavour, "html", text) == expected

