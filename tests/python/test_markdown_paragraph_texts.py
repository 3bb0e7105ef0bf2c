"""Paragraph texts read as unchanged runs of the input are kept as views of it until their inlines
are read; those with lines changed on the way (a tab, CR LF, indentation, a NUL, a definition in
front, a task marker, a line turned heading or table) are copies. Both read the same."""
import pytest

import zurezor

CASES = [
    # (flavour, text, html with line breaks kept)
    ('commonmark', 'a\nb\n', '<p>a\nb</p>'),
    ('commonmark', 'a\nb', '<p>a\nb</p>'),
    ('commonmark', 'a\r\nb\r\n', '<p>a\nb</p>'),
    ('commonmark', 'a\n\tb\nc\n', '<p>a\nb\nc</p>'),
    ('commonmark', 'a\n   b\nc\n', '<p>a\nb\nc</p>'),
    ('commonmark', "[x]: /u\n[y]: /v 't'\nText [x] [y].\n", '<p>Text <a href="/u">x</a> <a href="/v" title="t">y</a>.</p>'),
    ('commonmark', '[x]: /u', ''),
    ('commonmark', 'Title\nmore\n=====\n', '<h1>Title\nmore</h1>'),
    ('markdown', 'Title\n-----\n\nbody', '<h2 id="title">Title</h2>\n<p>body</p>'),
    ('gfm', '- [ ] one\n- [x] two\n  more\n', '<ul class="task-list">\n<li><label><input type="checkbox" />one</label></li>\n<li><label><input type="checkbox" checked="" />two\nmore</label></li>\n</ul>'),
    ('gfm', '| a | b |\n|---|---|\n| 1 | 2 |\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', 'a    b\n---- ----\n1    2\n\nTable: T', '<table>\n<caption>T</caption>\n<thead>\n<tr>\n<th style="text-align: left;">a</th>\n<th style="text-align: left;">b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td style="text-align: left;">1</td>\n<td style="text-align: left;">2</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', 'a    b\n---- ----\n1    2\n\nTable: a longer caption\n', '<table>\n<caption>a longer caption</caption>\n<thead>\n<tr>\n<th style="text-align: left;">a</th>\n<th style="text-align: left;">b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td style="text-align: left;">1</td>\n<td style="text-align: left;">2</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', '> q\nlazy\n> more\n', '<blockquote>\n<p>q\nlazy\nmore</p>\n</blockquote>'),
    ('markdown', 'Term\n:   definition\n', '<dl>\n<dt>Term</dt>\n<dd>\ndefinition\n</dd>\n</dl>'),
    ('commonmark', '\ufeffa\nb\n', '<p>a\nb</p>'),
    ('commonmark', 'para\n    code?\n', '<p>para\ncode?</p>'),
    ('commonmark', 'a\x00b\nc\n', '<p>a�b\nc</p>'),
    ('markdown', '---\ntitle: T\n---\n\na\nb\n', '<p>a\nb</p>'),
]


@pytest.mark.parametrize("flavour,text,expected", CASES)
def test_paragraph_texts(flavour, text, expected):
    assert zurezor.convert(flavour, "html", text, wrap="preserve") == expected



# Lines that start with a letter after an open paragraph: most only continue it, some open
# something (an enumerator, a definition, a table row, an underline) or belong to a block around.
LETTER_LINE_CASES = [
    ('markdown', 'para\niv. roman\nmore\n', '<p>para iv. roman more</p>'),
    ('markdown', 'para\nii) two\n', '<p>para ii) two</p>'),
    ('commonmark', 'para\niv. roman\n', '<p>para iv. roman</p>'),
    ('markdown', 'one\nTerm\n: def\n', '<dl>\n<dt>one Term</dt>\n<dd>\ndef\n</dd>\n</dl>'),
    ('markdown', 'one\nTable: words\n', '<p>one Table: words</p>'),
    ('gfm', 'a | b\nc\n|---|---|\n', '<p>a | b c |---|---|</p>'),
    ('gfm', 'a | b\n|---|---|\nc\nd\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n</tbody>\n</table>\n<p>c d</p>'),
    ('gfm', 'text\nmore | pipes\n|---|---|\nrow\n', '<p>text more | pipes |---|---| row</p>'),
    ('markdown', 'text\n+---+---+\nword\n', '<p>text +—+—+ word</p>'),
    ('markdown', '+---+---+\n| a | b |\n+---+---+\nword\n', '<table style="width:11%;">\n<colgroup>\n<col style="width: 5%" />\n<col style="width: 5%" />\n</colgroup>\n<tbody>\n<tr>\n<td>a</td>\n<td>b</td>\n</tr>\n</tbody>\n</table>\n<p>word</p>'),
    ('commonmark', 'x\ny\n---\nz\n', '<h2>x y</h2>\n<p>z</p>'),
    ('markdown', 'x\ny\n===\nz\n', '<p>x y === z</p>'),
    ('commonmark', 'a\n- b\nc\n', '<p>a</p>\n<ul>\n<li>b c</li>\n</ul>'),
    ('commonmark', '> a\nb\n', '<blockquote>\n<p>a b</p>\n</blockquote>'),
    ('markdown', '<div>\nword\nmore\n</div>\n', '<div>\n<p>word more</p>\n</div>'),
    ('markdown', '::: note\nword\nmore\n:::\n', '<div class="note">\n<p>word more</p>\n</div>'),
    ('markdown', 'word\n```\ncode\n```\nafter\n', '<p>word</p>\n<pre><code>code</code></pre>\n<p>after</p>'),
    ('markdown', 'a    b\nword\n---- ----\n', '<p>a b word –– ––</p>'),
    ('markdown', 'para\nZ\nb\n\nI. big\n', '<p>para Z b</p>\n<p>I. big</p>'),
]


@pytest.mark.parametrize("flavour,text,expected", LETTER_LINE_CASES)
def test_letter_lines_after_a_paragraph(flavour, text, expected):
    assert zurezor.convert(flavour, "html", text) == expected


# Lines that start with a letter where nothing is open at the top (the first line, or after a
# heading, a break, code, HTML, a closed list or table): most start a paragraph, some open a list,
# a definition, a heading or a table with the lines after them.
OPENING_LINE_CASES = [
    ('commonmark', '# H\nword\nmore\n', '<h1>H</h1>\n<p>word\nmore</p>'),
    ('markdown', '# H\nword\nmore\n', '<h1 id="h">H</h1>\n<p>word\nmore</p>'),
    ('commonmark', '```\nc\n```\nword\n', '<pre><code>c</code></pre>\n<p>word</p>'),
    ('markdown', '***\nword\n', '<hr />\n<p>word</p>'),
    ('commonmark', '<div>\n\nword\n', '<div>\n\n<p>word</p>'),
    ('commonmark', '<pre>\nx\n</pre>\nword\n', '<pre>\nx\n</pre>\n\n<p>word</p>'),
    ('commonmark', '- a\n\nword\n', '<ul>\n<li>a</li>\n</ul>\n<p>word</p>'),
    ('markdown', '# H\na. one\nb. two\n', '<h1 id="h">H</h1>\n<ol type="a">\n<li>one</li>\n<li>two</li>\n</ol>'),
    ('markdown', '# H\n\niv. roman\n', '<h1 id="h">H</h1>\n<ol start="4" type="i">\n<li>roman</li>\n</ol>'),
    ('markdown_strict', '# H\n\niv. roman\n', '<h1>H</h1>\n<p>iv. roman</p>'),
    ('markdown', '# H\nTerm\n: def\n', '<h1 id="h">H</h1>\n<dl>\n<dt>Term</dt>\n<dd>\ndef\n</dd>\n</dl>'),
    ('commonmark', '# H\nTitle\n=====\n', '<h1>H</h1>\n<h1>Title</h1>'),
    ('markdown', '# H\n\nTitle\n-----\n', '<h1 id="h">H</h1>\n<h2 id="title">Title</h2>'),
    ('markdown', '::: x\na\n:::\nword\n', '<div class="x">\n<p>a</p>\n</div>\n<p>word</p>'),
    ('markdown', '# H\n\nword   other\n----   -----\nx      y\n\n', '<h1 id="h">H</h1>\n<table>\n<thead>\n<tr>\n<th>word</th>\n<th>other</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>x</td>\n<td>y</td>\n</tr>\n</tbody>\n</table>'),
    ('gfm', '# H\na | b\n--|--\nc | d\n', '<h1 id="h">H</h1>\n<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>c</td>\n<td>d</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', '<div>\nword\n</div>\nafter\n', '<div>\n<p>word</p>\n</div>\n<p>after</p>'),
    ('markdown', '\\begin{x}\ny\n\\end{x}\nword\n', '<p>word</p>'),
    ('gfm', '| a |\n|---|\n\nword\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n</tbody>\n</table>\n<p>word</p>'),
    ('commonmark', 'word\n', '<p>word</p>'),
    ('commonmark_x', '# H {#id}\nword\n', '<h1 id="id">H</h1>\n<p>word</p>'),
    ('markdown', '| line\n\nword\n', '<div class="line-block">line</div>\n<p>word</p>'),
    ('markdown_mmd', 'Title: T\n\nword\n', '<p>word</p>'),
    ('markdown', '---\ntitle: T\n---\nword\n', '<p>word</p>'),
    ('markdown_phpextra', '# H\nword *em*\n', '<h1>H</h1>\n<p>word <em>em</em></p>'),
    ('markdown', '    code\nword\n', '<pre><code>code</code></pre>\n<p>word</p>'),
    ('markdown', '# H\n\na) one\n', '<h1 id="h">H</h1>\n<ol type="a">\n<li>one</li>\n</ol>'),
    ('markdown', '# H\n\nI) one\n', '<h1 id="h">H</h1>\n<ol type="I">\n<li>one</li>\n</ol>'),
]


@pytest.mark.parametrize("flavour,text,expected", OPENING_LINE_CASES)
def test_letter_lines_with_nothing_open_at_the_top(flavour, text, expected):
    assert zurezor.convert(flavour, "html", text, wrap="preserve") == expected


# The second line of a paragraph decides whether it may still be a grid or pipe table: a first
# line that is a border or holds a pipe keeps it open to one, any other first line does not,
# whatever later lines hold.
SECOND_LINE_CASES = [
    ('markdown', 'Plain first\nsecond\n+---+---+\n| a | b |\n+---+---+\n', '<p>Plain first\nsecond\n+—+—+\n| a | b |\n+—+—+</p>'),
    ('markdown', '+---+---+\nword\n| a | b |\n+---+---+\n', '<p>+—+—+\nword\n| a | b |\n+—+—+</p>'),
    ('markdown', '  +---+---+\n| a | b |\nword\n', '<p>+—+—+\n| a | b |\nword</p>'),
    ('markdown', 'a | b\nword\n--|--\n', '<p>a | b\nword\n–|–</p>'),
    ('markdown', 'a | b\n--|--\nword\nmore\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n</tbody>\n</table>\n<p>word\nmore</p>'),
    ('markdown', 'first\nword\n| a | b |\n|---|---|\n', '<p>first\nword\n| a | b |\n|—|—|</p>'),
    ('gfm', 'first\nword\n| a | b |\n|---|---|\n', '<p>first\nword\n| a | b |\n|---|---|</p>'),
    ('gfm', 'first |\nword\n|---|\n', '<p>first |\nword\n|---|</p>'),
    ('markdown_phpextra', 'a | b\n--|--\nword\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n</tbody>\n</table>\n<p>word</p>'),
    ('markdown_mmd', 'head\nword\n+---+\n', '<p>head\nword\n+---+</p>'),
    ('commonmark_x', 'a | b\nword\n|---|---|\n', '<p>a | b\nword\n|—|—|</p>'),
]


@pytest.mark.parametrize("flavour,text,expected", SECOND_LINE_CASES)
def test_second_line_of_a_paragraph_and_tables(flavour, text, expected):
    assert zurezor.convert(flavour, "html", text, wrap="preserve") == expected


# Words of every length from 1 to 30 bytes, ending a paragraph, ending a line, amid a line, and
# with bytes to escape: each is read whole, whatever room is left after it.
WORD_CASES = [
    (flavour, n, place, fill)
    for flavour in ("commonmark", "gfm", "markdown")
    for n in range(1, 31)
    for place in ("end", "line", "amid")
    for fill in ("plain", "escaped")
]


def _word(n, fill):
    base = "abcdefghijklmnopqrstuvwxyz0123456789"[:n]
    return base if fill == "plain" or n < 3 else base[: n // 2] + "&" + base[n // 2 + 1:]


@pytest.mark.parametrize("flavour,n,place,fill", WORD_CASES)
def test_words_of_each_length(flavour, n, place, fill):
    w = _word(n, fill)
    shown = w.replace("&", "&amp;")
    text = {"end": "go " + w, "line": "go " + w + "\nnext", "amid": "go " + w + " next one"}[place]
    html = {"end": "go " + shown, "line": "go " + shown + "\nnext", "amid": "go " + shown + " next one"}[place]
    assert zurezor.convert(flavour, "html", text, wrap="preserve") == "<p>" + html + "</p>"


# Reference and abbreviation definitions are taken only from the start of a paragraph ("[" after
# at most three spaces, or "*[" where abbreviations are read); a "[" anywhere else is text.
DEFINITION_START_CASES = [
    ('commonmark', '[a]: /u\n\nsee [a]\n',
     '<p>see <a href="/u">a</a></p>'),
    ('commonmark', 'see [a]\n[a]: /u\n',
     '<p>see [a] [a]: /u</p>'),
    ('commonmark', '[a] text\n\n[a]: /u\n',
     '<p><a href="/u">a</a> text</p>'),
    ('commonmark', '  [a]: /u\n[b]: /v\n[a] [b]\n',
     '<p><a href="/u">a</a> <a href="/v">b</a></p>'),
    ('commonmark', '[a]: /u\ntext after [a]\n',
     '<p>text after <a href="/u">a</a></p>'),
    ('gfm', '# H\n[a]: /u\n\n[a]\n',
     '<h1 id="h">H</h1>\n<p><a href="/u">a</a></p>'),
    ('markdown', '*[HTML]: Hyper Text\n\nsome HTML here\n',
     '<p>*[HTML]: Hyper Text</p>\n<p>some HTML here</p>'),
    ('markdown_phpextra', '*[HTML]: Hyper Text\n\nsome HTML here\n',
     '<p>some HTML here</p>'),
    ('markdown_mmd', '*[HTML]: Hyper Text\n[a]: /u\n\nsome HTML and [a]\n',
     '<p>*[HTML]: Hyper Text [a]: /u</p>\n<p>some HTML and [a]</p>'),
    ('markdown_phpextra', '- item\n\n  *[HTML]: Hyper Text\n\nHTML\n',
     '<ul>\n<li><p>item</p></li>\n</ul>\n<p>HTML</p>'),
    ('markdown', '*emph* and [a]\n\n[a]: /u\n',
     '<p><em>emph</em> and <a href="/u">a</a></p>'),
    ('markdown', '> [a]: /u\n\n[a]\n',
     '<blockquote>\n\n</blockquote>\n<p><a href="/u">a</a></p>'),
    ('commonmark', '[a]\n===\n\n[a]: /u\n',
     '<h1><a href="/u">a</a></h1>'),
    ('markdown', '\\[a]: /u\n',
     '<p>[a]: /u</p>'),
    ('markdown', '*[x\n',
     '<p>*[x</p>'),
]


@pytest.mark.parametrize("flavour,text,expected", DEFINITION_START_CASES)
def test_definitions_at_the_start_of_a_paragraph(flavour, text, expected):
    assert zurezor.convert(flavour, "html", text) == expected


# Blank lines at the top of the document: after a paragraph (which may have been a table's
# header), after a closed block or a list, at the start, and before what they make loose.
BLANK_LINE_CASES = [
    ('markdown', 'Term\n\n:   def\n',
     '<dl>\n<dt>Term</dt>\n<dd>\n<p>def</p>\n</dd>\n</dl>'),
    ('markdown', 'Term\n:   def\n\nTerm2\n\n:   def2\n',
     '<dl>\n<dt>Term</dt>\n<dd>\ndef\n</dd>\n<dt>Term2</dt>\n<dd>\n<p>def2</p>\n</dd>\n</dl>'),
    ('commonmark', '- a\n\n- b\n',
     '<ul>\n<li><p>a</p></li>\n<li><p>b</p></li>\n</ul>'),
    ('gfm', 'a | b\n\n|---|---|\n',
     '<p>a | b</p>\n<p>|---|---|</p>'),
    ('gfm', 'a\n\n| b |\n|---|\n',
     '<p>a</p>\n<table>\n<thead>\n<tr>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n</tbody>\n</table>'),
    ('markdown', 'para\n```\n\nmore\n```\n',
     '<p>para</p>\n<pre><code>\nmore</code></pre>'),
    ('markdown_strict', 'a\n\n\n\nb\n',
     '<p>a</p>\n<p>b</p>'),
    ('commonmark', '\n\n\nword\n',
     '<p>word</p>'),
    ('markdown', '# H\n\n- a\n- b\n',
     '<h1 id="h">H</h1>\n<ul>\n<li>a</li>\n<li>b</li>\n</ul>'),
    ('markdown', 'word\n\n    code\n',
     '<p>word</p>\n<pre><code>code</code></pre>'),
    ('markdown', '| line\n\nword\n',
     '<div class="line-block">line</div>\n<p>word</p>'),
    ('markdown', '::: d\npara\n\n:::\n',
     '<div class="d">\n<p>para</p>\n</div>'),
    ('commonmark_x', 'para\n\n[^1]: note\n\ntext[^1]\n',
     '<p>para</p>\n<p>text<a href="#fn1" class="footnote-ref" id="fnref1"\nrole="doc-noteref"><sup>1</sup></a></p>\n<section id="footnotes" class="footnotes footnotes-end-of-document"\nrole="doc-endnotes">\n<hr />\n<ol>\n<li id="fn1"><p>note<a href="#fnref1" class="footnote-back"\nrole="doc-backlink">↩︎</a></p></li>\n</ol>\n</section>'),
    ('markdown', '- a\n\n  b\n\nc\n',
     '<ul>\n<li><p>a</p>\n<p>b</p></li>\n</ul>\n<p>c</p>'),
    ('markdown', '<div>\n\npara\n\n</div>\n',
     '<div>\n<p>para</p>\n</div>'),
    ('markdown_phpextra', 'Term\n\n: def\n',
     '<dl>\n<dt>Term</dt>\n<dd>\n<p>def</p>\n</dd>\n</dl>'),
    ('markdown', '+---+\n| a |\n+---+\n\nword\n',
     '<table style="width:6%;">\n<colgroup>\n<col style="width: 5%" />\n</colgroup>\n<tbody>\n<tr>\n<td>a</td>\n</tr>\n</tbody>\n</table>\n<p>word</p>'),
]


@pytest.mark.parametrize("flavour,text,expected", BLANK_LINE_CASES)
def test_blank_lines_at_the_top(flavour, text, expected):
    assert zurezor.convert(flavour, "html", text) == expected


# Lines inside open code and HTML blocks at the top, whatever they start with: list markers,
# headings, quotes, pipes, blanks, shorter and indented fences, and the lines that close them.
CODE_AND_HTML_LINE_CASES = [
    ('commonmark', '```\n- item\n# head\n> quote\n| a | b |\n\n    indented\nword\n```\nafter\n',
     '<pre><code>- item\n# head\n&gt; quote\n| a | b |\n\n    indented\nword</code></pre>\n<p>after</p>'),
    ('commonmark', '````\n```\n~~~\n````\ntext\n',
     '<pre><code>```\n~~~</code></pre>\n<p>text</p>'),
    ('commonmark', '  ```\n  two\n four\n   three\n  ```\n',
     '<pre><code>two\nfour\n three</code></pre>'),
    ('commonmark', '```\ncode\n   ```\nafter\n',
     '<pre><code>code</code></pre>\n<p>after</p>'),
    ('commonmark', '```\ncode\n    ```\nstill code\n',
     '<pre><code>code\n    ```\nstill code\n</code></pre>'),
    ('commonmark', '~~~\n```\n~~~~\nafter\n',
     '<pre><code>```</code></pre>\n<p>after</p>'),
    ('gfm', '```\nunclosed\n\nto the end',
     '<pre><code>unclosed\n\nto the end\n</code></pre>'),
    ('commonmark', '<script>\nlet a = 1;\n\n- not a list\n</script>\nafter\n',
     '<script>\nlet a = 1;\n\n- not a list\n</script>\n\n<p>after</p>'),
    ('commonmark', '<!--\ncomment\n\n# not a heading\n-->\nafter\n',
     '<!--\ncomment\n\n# not a heading\n-->\n\n<p>after</p>'),
    ('commonmark', '<div>\n*text*\n\n*emph*\n',
     '<div>\n*text*\n\n<p><em>emph</em></p>'),
    ('commonmark', '<custom-tag>\nline\n\nafter\n',
     '<custom-tag>\nline\n\n<p>after</p>'),
    ('commonmark', '<pre>\n\n  x\n</pre>\n',
     '<pre>\n\n  x\n</pre>'),
    ('markdown', '```\n<div>\n[a]: /u\n```\n[a]\n',
     '<pre><code>&lt;div&gt;\n[a]: /u</code></pre>\n<p>[a]</p>'),
    ('markdown', '~~~ {.python}\nx = 1\n\n~~~\n',
     '<pre class="python"><code>x = 1\n</code></pre>'),
    ('markdown_strict', '<div>\n*a*\n</div>\n\nb\n',
     '<div>\n*a*\n</div>\n<p>b</p>'),
    ('commonmark_x', '``` {.c}\nint x;\n```\n',
     '<pre class="c"><code>int x;</code></pre>'),
    ('commonmark', '```\n\tTab\n```\n',
     '<pre><code>    Tab</code></pre>'),
]


@pytest.mark.parametrize("flavour,text,expected", CODE_AND_HTML_LINE_CASES)
def test_lines_inside_code_and_html_at_the_top(flavour, text, expected):
    assert zurezor.convert(flavour, "html", text) == expected


# Lines of text inside the last item of an open list: indented to the item's content or lazy at
# the margin, after tables, underlines, roman and letter enumerators, nested lists, fences and
# code, and inside quotes, HTML elements and divs.
ITEM_TEXT_LINE_CASES = [
    ('commonmark', '- item one\n  goes on\n  and on\n',
     '<ul>\n<li>item one goes on and on</li>\n</ul>'),
    ('commonmark', '- item one\ngoes on lazily\n  and indented\n',
     '<ul>\n<li>item one goes on lazily and indented</li>\n</ul>'),
    ('commonmark', '1. first\n   three spaces\n  two spaces\n',
     '<ol type="1">\n<li>first three spaces two spaces</li>\n</ol>'),
    ('commonmark', '- a\n  b | c\n  d\n',
     '<ul>\n<li>a b | c d</li>\n</ul>'),
    ('gfm', '- a | b\n  --- | ---\n  c | d\n',
     '<ul>\n<li><table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>c</td>\n<td>d</td>\n</tr>\n</tbody>\n</table></li>\n</ul>'),
    ('gfm', '- head\n  a | b\n  - | -\n',
     '<ul>\n<li>head a | b\n<ul>\n<li>| -</li>\n</ul></li>\n</ul>'),
    ('gfm', '- text\n  more text\nlazy text\n',
     '<ul>\n<li>text more text lazy text</li>\n</ul>'),
    ('commonmark', '- item\n  ===\n',
     '<ul>\n<li><h1>item</h1></li>\n</ul>'),
    ('commonmark', '- item\n  text\n  ---\n',
     '<ul>\n<li><h2>item text</h2></li>\n</ul>'),
    ('commonmark', '- a\n  - b\n    more b\n  more a\n',
     '<ul>\n<li>a\n<ul>\n<li>b more b more a</li>\n</ul></li>\n</ul>'),
    ('commonmark', '- a\n\n  b\n  c\n',
     '<ul>\n<li><p>a</p>\n<p>b c</p></li>\n</ul>'),
    ('commonmark', '- a\n\tb\n  c\n',
     '<ul>\n<li>a b c</li>\n</ul>'),
    ('commonmark', '-\ta\n\tb\n',
     '<ul>\n<li>a b</li>\n</ul>'),
    ('commonmark', '- a\n      four more\n',
     '<ul>\n<li>a four more</li>\n</ul>'),
    ('commonmark', '> - a\n>   b\n  c\n',
     '<blockquote>\n<ul>\n<li>a b c</li>\n</ul>\n</blockquote>'),
    ('markdown', '- item\n  goes on\n  i. roman\n',
     '<ul>\n<li>item goes on\n<ol type="i">\n<li>roman</li>\n</ol></li>\n</ul>'),
    ('markdown', '- item\n  goes on\n  iv) roman\n  b. bee\n',
     '<ul>\n<li>item goes on\n<ol start="4" type="i">\n<li>roman</li>\n</ol>\n<ol start="2" type="a">\n<li>bee</li>\n</ol></li>\n</ul>'),
    ('markdown', '- +--+\n  | a |\n  +--+\n',
     '<ul>\n<li>+–+ | a | +–+</li>\n</ul>'),
    ('markdown', '- para\n  +--+\n  word\n',
     '<ul>\n<li>para +–+ word</li>\n</ul>'),
    ('markdown', '* a\n  b\n\n  c\n  d\n',
     '<ul>\n<li><p>a b</p>\n<p>c d</p></li>\n</ul>'),
    ('markdown', '<div>\n- a\n  b\n</div>\n',
     '<div>\n<ul>\n<li>a b</li>\n</ul>\n</div>'),
    ('markdown', '1. a\n   ```\n   code\n   b\n',
     '<ol type="1">\n<li>a ``` code b</li>\n</ol>'),
    ('markdown_strict', '* a\n  b\nc\n',
     '<ul>\n<li>a b c</li>\n</ul>'),
    ('commonmark_x', '- a\n  ::: b\n  c\n',
     '<ul>\n<li>a\n<div class="b">\n<p>c</p>\n</div></li>\n</ul>'),
    ('commonmark', '- a\n  [b]: /u\n  c\n',
     '<ul>\n<li>a [b]: /u c</li>\n</ul>'),
]


@pytest.mark.parametrize("flavour,text,expected", ITEM_TEXT_LINE_CASES)
def test_lines_of_text_inside_list_items(flavour, text, expected):
    assert zurezor.convert(flavour, "html", text) == expected


# Empty lines after the paragraph of the last item of an open list: new items, more blocks in the
# item, pipes that may still make a table, nested lists, quotes, fences and divs.
ITEM_BLANK_LINE_CASES = [
    ('commonmark', '- a\n\n- b\n',
     '<ul>\n<li><p>a</p></li>\n<li><p>b</p></li>\n</ul>'),
    ('commonmark', '- a\n  b\n\n  c\n\nafter\n',
     '<ul>\n<li><p>a b</p>\n<p>c</p></li>\n</ul>\n<p>after</p>'),
    ('commonmark', '- a\n\n\n  b\n',
     '<ul>\n<li><p>a</p>\n<p>b</p></li>\n</ul>'),
    ('commonmark', '- a\n\n\n- b\n',
     '<ul>\n<li><p>a</p></li>\n<li><p>b</p></li>\n</ul>'),
    ('gfm', '- a | b\n\n  - | -\n',
     '<ul>\n<li><p>a | b</p>\n<ul>\n<li>| -</li>\n</ul></li>\n</ul>'),
    ('gfm', '- a | b\n  - | -\n\n  c\n',
     '<ul>\n<li><p>a | b</p>\n<ul>\n<li>| -</li>\n</ul>\n<p>c</p></li>\n</ul>'),
    ('gfm', '- a\n  b\n\n  | x |\n  | - |\n',
     '<ul>\n<li><p>a b</p>\n<table>\n<thead>\n<tr>\n<th>x</th>\n</tr>\n</thead>\n<tbody>\n</tbody>\n</table></li>\n</ul>'),
    ('commonmark', '- a\n  - b\n\n  c\n',
     '<ul>\n<li><p>a</p>\n<ul>\n<li>b</li>\n</ul>\n<p>c</p></li>\n</ul>'),
    ('commonmark', '> - a\n\n  b\n',
     '<blockquote>\n<ul>\n<li>a</li>\n</ul>\n</blockquote>\n<p>b</p>'),
    ('markdown', '- a\n\n- b\n\nc\n',
     '<ul>\n<li><p>a</p></li>\n<li><p>b</p></li>\n</ul>\n<p>c</p>'),
    ('markdown', '1. a\n   ```\n\n   b\n',
     '<ol type="1">\n<li><p>a ```</p>\n<p>b</p></li>\n</ol>'),
    ('markdown', '- a | b\n\n  - | -\n',
     '<ul>\n<li><p>a | b</p>\n<ul>\n<li><div class="line-block">-</div></li>\n</ul></li>\n</ul>'),
    ('markdown_strict', '* a\n\n* b\n',
     '<ul>\n<li><p>a</p></li>\n<li><p>b</p></li>\n</ul>'),
    ('commonmark_x', '- a\n  ::: d\n  b\n\n  :::\n',
     '<ul>\n<li>a\n<div class="d">\n<p>b</p>\n</div></li>\n</ul>'),
    ('commonmark', '- a\n\n    code\n',
     '<ul>\n<li><p>a</p>\n<p>code</p></li>\n</ul>'),
]


@pytest.mark.parametrize("flavour,text,expected", ITEM_BLANK_LINE_CASES)
def test_blank_lines_inside_list_items(flavour, text, expected):
    assert zurezor.convert(flavour, "html", text) == expected


# Text and empty lines in lists nested as an item's last block: continued at every level, stopped
# by an inner item, lazy at the margin, deeper nesting, tables and enumerators inside.
NESTED_ITEM_LINE_CASES = [
    ('commonmark', '- a\n  - b\n    more b\n    and more\n',
     '<ul>\n<li>a\n<ul>\n<li>b more b and more</li>\n</ul></li>\n</ul>'),
    ('commonmark', '- a\n  - b\n  not b\n',
     '<ul>\n<li>a\n<ul>\n<li>b not b</li>\n</ul></li>\n</ul>'),
    ('commonmark', '- a\n  - b\nlazy b\n',
     '<ul>\n<li>a\n<ul>\n<li>b lazy b</li>\n</ul></li>\n</ul>'),
    ('commonmark', '- a\n  - b\n    - c\n      more c\n',
     '<ul>\n<li>a\n<ul>\n<li>b\n<ul>\n<li>c more c</li>\n</ul></li>\n</ul></li>\n</ul>'),
    ('commonmark', '- a\n  - b\n\n    c\n',
     '<ul>\n<li>a\n<ul>\n<li><p>b</p>\n<p>c</p></li>\n</ul></li>\n</ul>'),
    ('commonmark', '- a\n  - b\n\n  c\n',
     '<ul>\n<li><p>a</p>\n<ul>\n<li>b</li>\n</ul>\n<p>c</p></li>\n</ul>'),
    ('commonmark', '- a\n  - b\n\n\n- d\n',
     '<ul>\n<li><p>a</p>\n<ul>\n<li>b</li>\n</ul></li>\n<li><p>d</p></li>\n</ul>'),
    ('gfm', '- a\n  - b | c\n    - | -\n',
     '<ul>\n<li>a\n<ul>\n<li>b | c\n<ul>\n<li>| -</li>\n</ul></li>\n</ul></li>\n</ul>'),
    ('gfm', '- a\n  - b | c\n\n    d\n',
     '<ul>\n<li>a\n<ul>\n<li><p>b | c</p>\n<p>d</p></li>\n</ul></li>\n</ul>'),
    ('markdown', '- a\n  - b\n    iv. roman\n',
     '<ul>\n<li>a\n<ul>\n<li>b\n<ol start="4" type="i">\n<li>roman</li>\n</ol></li>\n</ul></li>\n</ul>'),
    ('markdown', '- a\n    - b\n      more\n\n      after\n',
     '<ul>\n<li>a\n<ul>\n<li><p>b more</p>\n<p>after</p></li>\n</ul></li>\n</ul>'),
    ('commonmark', '1. a\n   1. b\n      text\n     short\n',
     '<ol type="1">\n<li>a\n<ol type="1">\n<li>b text short</li>\n</ol></li>\n</ol>'),
]


@pytest.mark.parametrize("flavour,text,expected", NESTED_ITEM_LINE_CASES)
def test_lines_inside_nested_list_items(flavour, text, expected):
    assert zurezor.convert(flavour, "html", text) == expected
