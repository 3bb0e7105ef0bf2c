"""Line formation of HTML around code blocks: the lines of a block decide no breaks, and the
prose before and after a block wraps as if the block were walked line by line (plain and
highlighted blocks, tabs and non-ASCII text in code, every wrap mode)."""

import difflib

import pytest

from zurezor import convert

CASES = [
    ('paragraph after code', '```\nline one\n\tline two é\nline three\n```\n\nSome words that wrap around the column limit here and there again.\n', {'columns': 20}, '<pre><code>line one\n    line two é\nline three</code></pre>\n<p>Some words that\nwrap around the\ncolumn limit here\nand there again.</p>'),
    ('paragraph before and after code', 'Words before the code block that wrap.\n\n    a\n    b\tc\n    d\n\nWords after the code block that wrap too.\n', {'columns': 12}, '<p>Words\nbefore the\ncode block\nthat\nwrap.</p>\n<pre><code>a\nb   c\nd</code></pre>\n<p>Words\nafter the\ncode block\nthat wrap\ntoo.</p>'),
    ('highlighted code between prose', 'Some prose that is long enough to wrap.\n\n```zsh\necho "$x" # hi\nfor i in 1 2; do\n\tprint -r -- $i\ndone\n```\n\nMore prose here to wrap once more.\n', {'columns': 15, 'highlight_style': 'kate'}, '<p>Some prose\nthat is long\nenough to\nwrap.</p>\n<div\nclass="sourceCode"\nid="cb1"><pre\nclass="sourceCode zsh"><code class="sourceCode zsh"><span id="cb1-1"><a href="#cb1-1" aria-hidden="true" tabindex="-1"></a><span class="bu">echo</span> <span class="st">&quot;</span><span class="va">$x</span><span class="st">&quot;</span> <span class="co"># hi</span></span>\n<span id="cb1-2"><a href="#cb1-2" aria-hidden="true" tabindex="-1"></a><span class="cf">for</span> i <span class="kw">in</span> 1 2<span class="kw">;</span> <span class="cf">do</span></span>\n<span id="cb1-3"><a href="#cb1-3" aria-hidden="true" tabindex="-1"></a>    <span class="bu">print</span> <span class="at">-r</span> <span class="at">--</span> <span class="va">$i</span></span>\n<span id="cb1-4"><a href="#cb1-4" aria-hidden="true" tabindex="-1"></a><span class="cf">done</span></span></code></pre></div>\n<p>More prose\nhere to wrap\nonce more.</p>'),
    ('code without markers at the end', '```\nx\ny\n```\n', {'columns': 5}, '<pre><code>x\ny</code></pre>'),
    ('preserved line breaks around code', 'a\nb c\n\n```\n1\n2\n```\nd\ne\n', {'wrap': 'preserve'}, '<p>a\nb c</p>\n<pre><code>1\n2</code></pre>\n<p>d\ne</p>'),
    ('no wrap around code', 'long long long words here\n\n```\n1\n\n\n2\n```\n\nand after\n', {'wrap': 'none'}, '<p>long long long words here</p>\n<pre><code>1\n\n\n2</code></pre>\n<p>and after</p>'),
]


@pytest.mark.parametrize("name,text,options,want", CASES, ids=[c[0] for c in CASES])
def test_lines_around_code(name, text, options, want):
    got = convert("markdown", "html", text, **options)
    assert got == want, "\n".join(difflib.unified_diff(want.splitlines(), got.splitlines(), "expected", "got", lineterm=""))


def test_many_blocks_between_prose():
    # Prose, code, prose...: each paragraph wraps the same wherever it stands.
    unit = "Words of a paragraph that wrap at twenty columns.\n\n```\nx = 1\n\ty\n\u00e9\n```\n\n"
    one = convert("markdown", "html", unit, columns=20)
    many = convert("markdown", "html", unit * 50, columns=20)
    assert many == "\n".join([one] * 50)
