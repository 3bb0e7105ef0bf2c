"""Pipe tables read from Markdown, cell by cell: delimiter rows with and without outer pipes,
alignments, Unicode white space around cells, escaped pipes, pipes inside code, rows that are
and are not table lines, short and long rows; and tables written as HTML, with and without
row and column spans and cell attributes."""
import pytest

import zurezor

READ_CASES = [
    # (flavour, text, html)
    ('markdown', '| a | b |\n|:--|--:|\n| 1 | 2 |\n', '<table>\n<thead>\n<tr>\n<th style="text-align: left;">a</th>\n<th style="text-align: right;">b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td style="text-align: left;">1</td>\n<td style="text-align: right;">2</td>\n</tr>\n</tbody>\n</table>'),
    ('gfm', 'a | b\n:-: | ---\n1 | 2\n', '<table>\n<thead>\n<tr>\n<th style="text-align: center;">a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td style="text-align: center;">1</td>\n<td>2</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', 'a |\n-- |\n1 |\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n</tr>\n</tbody>\n</table>'),
    ('gfm', 'a |\n-- |\n1 |\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', '|\n|-\n| x\n', '<div class="line-block"></div>\n<p>|- | x</p>'),
    ('markdown', '| a | b |\n|---|---||\n| 1 | 2 |\n', '<div class="line-block">a | b |</div>\n<p>|—|—|| | 1 | 2 |</p>'),
    ('markdown', '| a | b |\n|---|-x-|\n| 1 | 2 |\n', '<div class="line-block">a | b |</div>\n<p>|—|-x-| | 1 | 2 |</p>'),
    ('markdown', 'a | b\n\u3000--- | ---\u3000\n1 | 2\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n</tr>\n</tbody>\n</table>'),
    ('gfm', '| \u3000a\u3000 | b\xa0 |\n|---|---|\n| \u2003x | y\u2003 |\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>x</td>\n<td>y</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', '| a \\| b | c |\n|---|---|\n| 1 \\| 2 | 3 |\n', '<table>\n<thead>\n<tr>\n<th>a | b</th>\n<th>c</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1 | 2</td>\n<td>3</td>\n</tr>\n</tbody>\n</table>'),
    ('gfm', '| a \\| b | c |\n|---|---|\n| 1 \\| 2 | 3 |\n', '<table>\n<thead>\n<tr>\n<th>a | b</th>\n<th>c</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1 | 2</td>\n<td>3</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', '| `a|b` | c |\n|---|---|\n| `x|y` | z |\n', '<table>\n<thead>\n<tr>\n<th><code>a|b</code></th>\n<th>c</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td><code>x|y</code></td>\n<td>z</td>\n</tr>\n</tbody>\n</table>'),
    ('gfm', '| `a|b` | c |\n|---|---|\n| `x|y` | z |\n', '<p>| <code>a|b</code> | c | |---|---| | <code>x|y</code> | z |</p>'),
    ('markdown', '| `a\\|b` | c |\n|---|---|\n| 1 | 2 |\n', '<table>\n<thead>\n<tr>\n<th><code>a|b</code></th>\n<th>c</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', '| a | b |\n|---|---|\n\\| x\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n</tbody>\n</table>\n<p>| x</p>'),
    ('markdown', '| a | b |\n|---|---|\nx \\| y | z\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>x | y</td>\n<td>z</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', '| a | b |\n|---|---|\n`x | y` | z\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td><code>x | y</code></td>\n<td>z</td>\n</tr>\n</tbody>\n</table>'),
    ('gfm', '| a | b |\n|---|---|\n`x | y` | z\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>`x</td>\n<td>y`</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', '| a | b |\n|---|---|\n`x | y\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>`x</td>\n<td>y</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', '| a | b |\n|---|---|\n|\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n</tbody>\n</table>\n<div class="line-block"></div>'),
    ('markdown', '| a | b |\n|---|---|\nx |\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>x</td>\n<td></td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', '| a | b |\n|---|---|\n| 1 | 2 | 3 | 4 |\n| 5 |\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n</tr>\n<tr>\n<td>5</td>\n<td></td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', '| ``a`b`` | `c` | ```d``` |\n|---|---|---|\n| `` ` `` | x ```y``` | z |\n', '<table>\n<thead>\n<tr>\n<th><code>a`b</code></th>\n<th><code>c</code></th>\n<th><code>d</code></th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td><code>`</code></td>\n<td>x <code>y</code></td>\n<td>z</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', '| a | b |\n| - | - |\n| **x** | [l](u) |\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td><strong>x</strong></td>\n<td><a href="u">l</a></td>\n</tr>\n</tbody>\n</table>'),
    ('commonmark_x', '|a|b|\n|-|:-:|\n|1|2|\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n<th style="text-align: center;">b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n<td style="text-align: center;">2</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown_phpextra', '| a | b |\n| --- | --- |\n| 1 | 2 |\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', '| a | b |\n|\t---\t|\t---\t|\n|\t1\t|\t2\t|\n', '<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', 'x | y\n--- | ---\né | ü\né\u3000 | \u3000\n', '<table>\n<thead>\n<tr>\n<th>x</th>\n<th>y</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>é</td>\n<td>ü</td>\n</tr>\n<tr>\n<td>é</td>\n<td></td>\n</tr>\n</tbody>\n</table>'),
]

WRITE_CASES = [
    # (reader, writer, text, output)
    ('html', 'html', '<table><tr><td rowspan="2">a</td><td>b</td></tr><tr><td>c</td></tr></table>', '<table>\n<tbody>\n<tr>\n<td rowspan="2">a</td>\n<td>b</td>\n</tr>\n<tr>\n<td>c</td>\n</tr>\n</tbody>\n</table>'),
    ('html', 'html4', '<table><tr><td rowspan="2">a</td><td>b</td></tr><tr><td>c</td></tr></table>', '<table>\n<tbody>\n<tr>\n<td rowspan="2">a</td>\n<td>b</td>\n</tr>\n<tr>\n<td>c</td>\n</tr>\n</tbody>\n</table>'),
    ('html', 'html', '<table><tr><td>a</td><td>b</td></tr><tr><td colspan="2">c</td></tr><tr><td>d</td><td>e</td></tr></table>', '<table>\n<tbody>\n<tr>\n<td>a</td>\n<td>b</td>\n</tr>\n<tr>\n<td colspan="2">c</td>\n</tr>\n<tr>\n<td>d</td>\n<td>e</td>\n</tr>\n</tbody>\n</table>'),
    ('html', 'html', '<table><thead><tr><th colspan="2">h</th></tr></thead><tr><td>a</td><td>b</td></tr></table>', '<table>\n<thead>\n<tr>\n<th colspan="2">h</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>a</td>\n<td>b</td>\n</tr>\n</tbody>\n</table>'),
    ('html', 'html', '<table><tr><td class="x" style="color: red" align="right">a</td><td id="i">b</td></tr></table>', '<table>\n<tbody>\n<tr>\n<td class="x" style="text-align: right; color: red;">a</td>\n<td id="i">b</td>\n</tr>\n</tbody>\n</table>'),
    ('html', 'html4', '<table><tr><td class="x" style="color: red" align="right">a</td><td id="i">b</td></tr></table>', '<table>\n<tbody>\n<tr>\n<td class="x" align="right" style="color: red">a</td>\n<td id="i">b</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', 'html4', '| a | b | c |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n', '<table>\n<thead>\n<tr>\n<th align="left">a</th>\n<th align="center">b</th>\n<th align="right">c</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td align="left">1</td>\n<td align="center">2</td>\n<td align="right">3</td>\n</tr>\n</tbody>\n</table>'),
    ('markdown', 'html5', '| a | b | c | d |\n|:--|:-:|--:|---|\n| 1 | 2 | 3 | 4 |\n', '<table>\n<thead>\n<tr>\n<th style="text-align: left;">a</th>\n<th style="text-align: center;">b</th>\n<th style="text-align: right;">c</th>\n<th>d</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td style="text-align: left;">1</td>\n<td style="text-align: center;">2</td>\n<td style="text-align: right;">3</td>\n<td>4</td>\n</tr>\n</tbody>\n</table>'),
    ('html', 'html', '<table><tfoot><tr><td>f</td><td>g</td></tr></tfoot><tr><td rowspan="3">a</td><td>b</td></tr></table>', '<table>\n<tbody>\n<tr>\n<td rowspan="3">a</td>\n<td>b</td>\n</tr>\n</tbody><tfoot>\n<tr>\n<td>f</td>\n<td>g</td>\n</tr>\n</tfoot>\n\n</table>'),
]


@pytest.mark.parametrize("flavour,text,expected", READ_CASES)
def test_pipe_table_cells(flavour, text, expected):
    assert zurezor.convert(flavour, "html", text) == expected


@pytest.mark.parametrize("reader,writer,text,expected", WRITE_CASES)
def test_html_table_rows(reader, writer, text, expected):
    assert zurezor.convert(reader, writer, text) == expected


def test_many_rows_of_spans_and_plain_cells():
    # Rows with spans among plain ones: every row is written with its own cells, in order.
    rows = []
    for i in range(300):
        if i % 7 == 0:
            rows.append([f'<td rowspan="2">r{i}</td>', f'<td>x{i}</td>'])
        elif i % 7 == 1:
            rows.append([f'<td>y{i}</td>'])
        else:
            rows.append([f'<td>a{i}</td>', f'<td>b{i}</td>'])
    text = "<table>" + "".join("<tr>" + "".join(r) + "</tr>" for r in rows) + "</table>"
    expected = "<table>\n<tbody>\n" + "\n".join("<tr>\n" + "\n".join(r) + "\n</tr>" for r in rows) + "\n</tbody>\n</table>"
    assert zurezor.convert("html", "html", text) == expected
