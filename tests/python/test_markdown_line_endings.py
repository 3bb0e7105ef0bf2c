"""Line endings, tabs and NUL in Markdown input: lines end at LF, CR or CRLF, tabs stop every
4 columns of the line, NUL reads as U+FFFD, whichever way the body reaches the block parser."""
import pytest

import zurezor

CASES = [
    ('tabs and CRLF', 'commonmark', '\ta\r\nb\tc\r\n\r\n- x\r\n\t- y\r\n',
     '<pre><code>a</code></pre>\n<p>b c</p>\n<ul>\n<li>x\n<ul>\n<li>y</li>\n</ul></li>\n</ul>'),
    ('lone CR ends lines', 'gfm', '| a | b |\r| - | - |\r| 1\t| 2 |\r',
     '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n</tr>\n</tbody>\n</table>'),
    ('NUL in a line with a tab', 'markdown', 'a\x00\tb\r\n\r\n    c\x00d\n',
     '<p>a� b</p>\n<pre><code>c�d</code></pre>'),
    ('byte-order mark then CR', 'commonmark', '\ufeff# T\r\ttext\r',
     '<h1>T</h1>\n<pre><code>text</code></pre>'),
    ('CR only, no tab', 'markdown', 'Term\r: def\r\rpara\r',
     '<dl>\n<dt>Term</dt>\n<dd>\ndef\n</dd>\n</dl>\n<p>para</p>'),
    ('CRLF then CR then LF', 'commonmark', '    a\r\n\r    b\n\t\tc',
     '<pre><code>a\n\nb\n    c</code></pre>'),
    ('metadata first line', 'markdown', '---\r\ntitle: x\r\n---\r\n\ta\r\n',
     '<pre><code>a</code></pre>'),
    ('title block first line', 'markdown', '% T\r\n\r\nbody\tx\r\n',
     '<p>body x</p>'),
    ('colon first line', 'markdown_mmd', 'Title: x\r\n\r\nbody\tx\r\n',
     '<p>body x</p>'),
    ('fence with tabs', 'markdown', '```\r\n\tcode\r\n```\r\n',
     '<pre><code>    code</code></pre>'),
    ('tab after wide characters', 'commonmark', '    ééé\tx\r\n    中\ty\r\n',
     '<pre><code>ééé x\n中   y</code></pre>'),
    ('tabs, line feeds only', 'commonmark', '\tcode\nplain\n\tmore\ntext\tend',
     '<pre><code>code</code></pre>\n<p>plain more text end</p>'),
    ('a tab in every line', 'markdown', 'a\tb\nc\td\te\n\tf\n',
     '<p>a b c d e f</p>'),
    ('a tab after the last line feed', 'commonmark', 'para\n\t',
     '<p>para</p>'),
    ('tab lines after blank lines', 'gfm', '| a\t| b |\n|---|---|\n\n\n\tx\n',
     '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n</tbody>\n</table>\n<pre><code>x</code></pre>'),
    ('only a tab', 'commonmark', '\t',
     ''),
    ('a tab ending a line', 'commonmark', 'x\t\ny',
     '<p>x<br />\ny</p>'),
    ('many lines between tabs', 'markdown', 'a\tb\nline\nline\nline\nline\nline\nline\n\n\tcode\n',
     '<p>a b line line line line line line</p>\n<pre><code>code</code></pre>'),
    ('tabs in the last line', 'markdown_strict', '    a\n\t\tb\t',
     '<pre><code>a\n    b   </code></pre>'),
]


@pytest.mark.parametrize("name,flavour,text,expected", CASES, ids=[c[0] for c in CASES])
def test_line_normalization(name, flavour, text, expected):
    assert zurezor.convert(flavour, "html", text) == expected


@pytest.mark.parametrize("name,flavour,text,expected", CASES, ids=[c[0] for c in CASES])
def test_same_as_normalized_first(name, flavour, text, expected):
    # The same text normalized beforehand reads the same.
    body = text.lstrip("\ufeff").replace("\r\n", "\n").replace("\r", "\n").replace("\0", "\ufffd")
    lines = []
    for line in body.split("\n"):
        out = ""
        for c in line:
            out += " " * (4 - len(out) % 4) if c == "\t" else c
        lines.append(out)
    assert zurezor.convert(flavour, "html", "\n".join(lines)) == expected
