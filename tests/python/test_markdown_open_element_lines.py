"""Lines inside an HTML element that holds Markdown and stays open (often to the end of the
document) are read as lines at the top are, but for the element's close tag: paragraph text,
new paragraphs, blank lines, code, HTML blocks, lists and fences inside one or more open
elements, and close tags anywhere in such lines."""
import pytest

import zurezor

ELEMENT_CASES = [
    # (flavour, text, html)
    ('markdown', '<td valign="top">\n\nSome text here\nmore text\n\nNext paragraph\nand more\n', '<td valign="top">\n<p>Some text here more text</p>\n<p>Next paragraph and more</p>'),
    ('markdown', '<table>\n<tr>\n<td>\n\nText in a cell\ngoes on\n\n</td>\n</tr>\n\nAfter the row\nstill in the table\n', '<table>\n<tr>\n<td>\n<p>Text in a cell goes on</p>\n</td>\n</tr>\n<p>After the row still in the table</p>'),
    ('markdown', '<div>\n\nline one\nline two </div> after\n\nnext\n', '<div>\n<p>line one line two</p>\n</div>\n<p>after</p>\n<p>next</p>'),
    ('markdown', '<div>\n\nline one\nline </span> two\n\nnext </div>\n', '<div>\n<p>line one line </span> two</p>\n<p>next</p>\n</div>'),
    ('markdown', '<section>\n\npara\n    </section>\nmore\n', '<section>\n<p>para </section> more</p>'),
    ('markdown', '<section>\n\npara\n</section>\n\nafter\n', '<section>\npara\n</section>\n<p>after</p>'),
    ('markdown', '<div>\n\n```\ncode\n</div>\n```\n\ntext\n', '<div>\n<pre><code>code</code></pre>\n</div>\n<p>```</p>\n<p>text</p>'),
    ('markdown', '<div>\n\n~~~\ncode\nmore code\n~~~\n\ntext\nline\n', '<div>\n<pre><code>code\nmore code</code></pre>\n<p>text line</p>\n</div>'),
    ('markdown', '<div>\n\n```\nno close here\n\ntext\n', '<div>\n<p>``` no close here</p>\n<p>text</p>\n</div>'),
    ('markdown', '<div>\n\n````\ncode\n```\nstill code\n````\nafter\n', '<div>\n<pre><code>code\n```\nstill code</code></pre>\n<p>after</p>\n</div>'),
    ('markdown', '<details>\n\n- item one\n  more of it\nlazy line\n- item two\n\n  second para\n\ntext\n', '<details>\n<ul>\n<li><p>item one more of it lazy line</p></li>\n<li><p>item two</p>\n<p>second para</p></li>\n</ul>\n<p>text</p>'),
    ('markdown', '<details>\n\n- item one\n  more </details> of it\n- item two\n\ntext\n', '<details>\n<ul>\n<li>item one more</li>\n</ul>\n</details>\n<p>of it - item two</p>\n<p>text</p>'),
    ('markdown', '<details>\n\n1. one\n   two\n\n   ```\n   code\n   ```\n\n   three\nfour\n', '<details>\n<ol type="1">\n<li><p>one two</p>\n<pre><code>code</code></pre>\n<p>three four</p></li>\n</ol>'),
    ('markdown', '<div class="a">\n\n<!-- comment\nstill comment -->\n\ntext\n<pre>\nx\n</pre>\n', '<div class="a">\n<!-- comment\nstill comment -->\n<p>text</p>\n<pre>\nx\n</pre>\n</div>'),
    ('markdown', '<div>\n\nTitle\n=====\n\nSub\n---\n\ntext\n', '<div>\n<h1 id="title">Title</h1>\n<h2 id="sub">Sub</h2>\n<p>text</p>\n</div>'),
    ('markdown', '<div>\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\ntext | pipe\nmore\n', '<div>\n<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n</tr>\n</tbody>\n</table>\n<p>text | pipe more</p>\n</div>'),
    ('markdown', '<div>\n<div>\n\ninner\n\n</div>\n\nouter text\nline\n\n- item\n  text\n', '<div>\n<div>\n<p>inner</p>\n</div>\n<p>outer text line</p>\n<ul>\n<li>item text</li>\n</ul>\n</div>'),
    ('markdown', '<td>\n\n  indented text\nand more\n\n\ttab line\n \nblank-ish above\n', '<td>\n<p>indented text and more</p>\n<pre><code>tab line</code></pre>\n<p>blank-ish above</p>'),
    ('markdown', '<td>\n\nText\n\n    code\n    more\n\ntext\n', '<td>\n<p>Text</p>\n<pre><code>code\nmore</code></pre>\n<p>text</p>'),
    ('markdown', '<td>\n\n> quote\nlazy\n\ntext\n', '<td>\n<blockquote>\n<p>quote lazy</p>\n</blockquote>\n<p>text</p>'),
    ('markdown_phpextra', '<div>\n\ntext one\ntext two\n\n```\ncode\n```\n', '<div>\n<p>text one text two</p>\n<p><code>code</code></p>'),
    ('commonmark_x', '::: note\n<div>\n\ntext\n:::\n\nafter\n', '<div class="note">\n<div>\n\n<p>text</p>\n</div>\n<p>after</p>'),
    ('markdown', 'x\n\n<div>\n\n- a\n- b\n\n  ```\n  code </div>\n  ```\n\ntext\n', '<p>x</p>\n<div>\n<ul>\n<li><p>a</p></li>\n<li><p>b</p>\n<pre><code></code></pre></li>\n</ul>\n<p>code</p>\n</div>\n<p>```</p>\n<p>text</p>'),
    ('markdown', '<div>\n\n- a\n\n      ~~~\n      c\n      ~~~\n\n- b\n', '<div>\n<ul>\n<li><p>a</p>\n<pre><code>~~~\nc\n~~~</code></pre></li>\n<li><p>b</p></li>\n</ul>\n</div>'),
]


@pytest.mark.parametrize("flavour,text,expected", ELEMENT_CASES)
def test_lines_inside_open_elements(flavour, text, expected):
    assert zurezor.convert(flavour, "html", text) == expected


DOCUMENTS = [
    'Para one\nline two\n\n- item\n  text\nlazy\n\n  more\n\n```\ncode\n```\n\n# Head\n\ntext\n',
    '1. a\n2. b\n\n   ~~~\n   c\n   ~~~\n\n> q\n\n| x | y |\n|---|---|\n| 1 | 2 |\n\nend\n',
    'Title\n=====\n\n    indented\n\n<!-- c -->\n\nTerm\n:   definition\n\n* * *\n\nlast line\n',
]


@pytest.mark.parametrize("tag", ["td", "details", "section"])
@pytest.mark.parametrize("document", DOCUMENTS)
def test_an_element_that_never_closes_holds_the_document_as_read_alone(tag, document):
    inside = zurezor.convert("markdown", "html", "<%s>\n\n%s" % (tag, document))
    assert inside == "<%s>\n" % tag + zurezor.convert("markdown", "html", document)
