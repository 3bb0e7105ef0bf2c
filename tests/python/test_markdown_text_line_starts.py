"""Lines that start with a byte of text other than a letter (punctuation, a code span, strong
text, a link, non-ASCII text) run on in paragraphs, list items and open elements as letter
lines do, while the same bytes in opening company (a fence, a list marker, a break, a note, an
underline, a table row) still open or end blocks."""
import pytest

import zurezor

CASES = [
    # (flavour, text, html)
    ('commonmark', 'Some text\n`code` goes on\n**bold** start\n_em_ here\n[link](/u) there\n"quoted" line\n/ slash line\n', '<p>Some text <code>code</code> goes on <strong>bold</strong> start\n<em>em</em> here <a href="/u">link</a> there "quoted" line / slash\nline</p>'),
    ('commonmark', 'Text\n```\ncode\n```\n', '<p>Text</p>\n<pre><code>code</code></pre>'),
    ('commonmark', 'Text\n* item\n', '<p>Text</p>\n<ul>\n<li>item</li>\n</ul>'),
    ('commonmark', 'Text\n***\nafter\n', '<p>Text</p>\n<hr />\n<p>after</p>'),
    ('commonmark', 'Text\n*x and ** y\n__init__ name\n', '<p>Text *x and ** y <strong>init</strong> name</p>'),
    ('commonmark', 'Text\n===\n\nMore\n= not\n', '<h1>Text</h1>\n<p>More = not</p>'),
    ('commonmark', '- item\n  `code` more\n  **b** more\n[lazy](/l) line\nété line\n', '<ul>\n<li>item <code>code</code> more <strong>b</strong> more <a\nhref="/l">lazy</a> line été line</li>\n</ul>'),
    ('commonmark', '- item\n  ```\n  code\n  ```\n', '<ul>\n<li>item\n<pre><code>code</code></pre></li>\n</ul>'),
    ('commonmark', '> quote\n`lazy` line\n', '<blockquote>\n<p>quote <code>lazy</code> line</p>\n</blockquote>'),
    ('commonmark', '``\nx\n``\n\n`\nlone\n', '<p><code>x</code></p>\n<p>` lone</p>'),
    ('gfm', 'Text\n| a | b |\n|---|---|\n', '<p>Text | a | b | |---|---|</p>'),
    ('gfm', '| a | b |\n|---|---|\n`x` | y\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td><code>x</code></td>\n<td>y</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', 'Text\n[^1]: a note\n\nRef[^1].\n\n[^1]: the note\n', '<p>Text <a href="#fn1" class="footnote-ref" id="fnref1"\nrole="doc-noteref"><sup>1</sup></a>: a note</p>\n<p>Ref<a href="#fn2" class="footnote-ref" id="fnref2"\nrole="doc-noteref"><sup>2</sup></a>.</p>\n<section id="footnotes" class="footnotes footnotes-end-of-document"\nrole="doc-endnotes">\n<hr />\n<ol>\n<li id="fn1"><p>the note<a href="#fnref1" class="footnote-back"\nrole="doc-backlink">↩︎</a></p></li>\n<li id="fn2"><p>the note<a href="#fnref2" class="footnote-back"\nrole="doc-backlink">↩︎</a></p></li>\n</ol>\n</section>'),
    ('markdown', 'Text\n`x` then\n**b** then\n* item\n***\n', '<p>Text <code>x</code> then <strong>b</strong> then * item ***</p>'),
    ('markdown', 'Para\n*[HTML]: Hyper\n\n*[W3C]: World\n\nHTML and W3C\n', '<p>Para *[HTML]: Hyper</p>\n<p>*[W3C]: World</p>\n<p>HTML and W3C</p>'),
    ('markdown', 'Term\n: definition\n\n`Term`\n:   def two\n', '<dl>\n<dt>Term</dt>\n<dd>\ndefinition\n</dd>\n<dt><code>Term</code></dt>\n<dd>\ndef two\n</dd>\n</dl>'),
    ('markdown', 'A\n~~~\nnot code\n~~~\n\n"B\n```\ncode\n```\n', '<p>A ~~~ not code ~~~</p>\n<p>“B</p>\n<pre><code>code</code></pre>'),
    ('markdown', '<div>\n\nText\n`code` here\n**bold** there </div> after\n[x]: /u\n', '<div>\n<p>Text <code>code</code> here <strong>bold</strong> there</p>\n</div>\n<p>after [x]: /u</p>'),
    ('markdown', '<td>\n\n- item\n  `code` more\n[lazy] line\n- two\n\n(paren) text\n', '<td>\n<ul>\n<li>item <code>code</code> more [lazy] line</li>\n<li>two</li>\n</ul>\n<p>(paren) text</p>'),
    ('markdown', 'text\n| a | b |\n|---|---|\n', '<p>text | a | b | |—|—|</p>'),
    ('markdown', 'A paragraph\n---------- ---\n\nx\n', '<p>A paragraph</p>\n<hr />\n<p>x</p>'),
    ('markdown', 'Hdr one  Hdr two\n---------  -------\n`a`        b\n\n', '<table>\n<thead>\n<tr>\n<th>Hdr one Hd</th>\n<th style="text-align: left;">r two</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td><code>a</code></td>\n<td style="text-align: left;">b</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown_strict', 'Text\n_x_ goes\n[a]: /u\n[a] ref\n', '<p>Text <em>x</em> goes [a]: /u [a] ref</p>'),
    ('markdown_mmd', 'Text\n{curly} line\n%percent line\n$dollar line\n', '<p>Text {curly} line %percent line $dollar line</p>'),
    ('markdown_phpextra', 'Text\n`code`\n*[ABBR]: An abbr\n\nABBR here\n', '<p>Text <code>code</code> *[ABBR]: An abbr</p>\n<p>ABBR here</p>'),
    ('commonmark_x', 'Text\n\xa0nbsp start\n\u2003em space\n中 text\n', '<p>Text \xa0nbsp start \u2003em space 中 text</p>'),
]


@pytest.mark.parametrize("flavour,text,expected", CASES)
def test_lines_starting_with_text_bytes(flavour, text, expected):
    assert zurezor.convert(flavour, "html", text) == expected
