"""Pipe, simple, multiline and grid tables of the Markdown reader, read through convert(..., 'json')."""

import pytest

import zurezor
import growth

from trees import attr, check, para, plain, read, words


# ---- compact builders for expected JSON trees ---------------------------------------------

def cell(content):
    """A cell from text (one Plain, none when empty) or from a list of blocks."""
    if isinstance(content, str):
        content = [plain(content)] if content else []
    return [attr(), {"t": "AlignDefault"}, 1, 1, content]


def row(*cells):
    return [attr(), [cell(c) for c in cells]]


def colspec(align, width=None):
    w = {"t": "ColWidthDefault"} if width is None else {"t": "ColWidth", "c": width}
    return [{"t": align}, w]


def table(cols, head=(), body=(), foot=(), caption=None, a=None):
    cap = [None, [plain(caption)] if caption else []]
    return {"t": "Table", "c": [
        a or attr(), cap, [colspec(*c) for c in cols],
        [attr(), list(head)], [[attr(), 0, [], list(body)]], [attr(), list(foot)]]}


D, L, R, C = "AlignDefault", "AlignLeft", "AlignRight", "AlignCenter"


def code(text):
    return {"t": "Code", "c": [attr(), text]}


# ---- pipe tables ----------------------------------------------------------------------------

PIPE = [
    ("alignments", "markdown", "| a | b | c | d |\n|:--|--:|:-:|---|\n| 1 | 2 | 3 | 4 |",
     [table([(L,), (R,), (C,), (D,)], [row("a", "b", "c", "d")], [row("1", "2", "3", "4")])]),
    ("no outer pipes", "markdown", "a | b\n--|--\n1 | 2",
     [table([(D,), (D,)], [row("a", "b")], [row("1", "2")])]),
    ("escaped pipe", "markdown", "a | b\n--|--\nx \\| y | z",
     [table([(D,), (D,)], [row("a", "b")], [row("x | y", "z")])]),
    ("code span keeps pipe in markdown", "markdown", "a | b\n--|--\n`x|y` | z",
     [table([(D,), (D,)], [row("a", "b")], [row([{"t": "Plain", "c": [code("x|y")]}], "z")])]),
    ("code span splits outside markdown", "gfm", "a | b\n--|--\n`x|y` | z",
     [table([(D,), (D,)], [row("a", "b")], [row("`x", "y`")])]),
    ("unmatched backticks", "markdown", "a | b\n--|--\n``a|b` | c",
     [table([(D,), (D,)], [row("a", "b")], [row("``a|b`", "c")])]),
    ("rows padded and cut", "markdown", "a | b\n--|--\n1 | 2 | 3\n1 |",
     [table([(D,), (D,)], [row("a", "b")], [row("1", "2"), row("1", "")])]),
    ("delimiter count must match", "markdown-smart", "a | b\n--|--|--", [para("a | b\n--|--|--")]),
    ("bad delimiter cell", "markdown-smart", "a | b\n-:-|--", [para("a | b\n-:-|--")]),
    ("line without pipe ends table", "markdown", "a | b\n--|--\n1 | 2\nplain",
     [table([(D,), (D,)], [row("a", "b")], [row("1", "2")]), para("plain")]),
    ("caption after", "markdown", "a | b\n--|--\n1 | 2\n\nTable: Cap {#t .c}",
     [table([(D,), (D,)], [row("a", "b")], [row("1", "2")], caption="Cap", a=attr("t", ["c"]))]),
    ("caption before", "markdown", ": Cap\n\na | b\n--|--\n1 | 2",
     [table([(D,), (D,)], [row("a", "b")], [row("1", "2")], caption="Cap")]),
    ("extension off", "markdown-pipe_tables-smart", "a | b\n--|--", [para("a | b\n--|--")]),
    ("header only", "gfm", "| a |\n|---|", [table([(D,)], [row("a")], [])]),
]


@pytest.mark.parametrize("name,fmt,text,expected", PIPE, ids=[c[0] for c in PIPE])
def test_pipe_tables(name, fmt, text, expected):
    check(fmt, text, expected)


# ---- simple and multiline tables ------------------------------------------------------------

MULTI_HEAD = """\
----------  --------
Head1       Head2
----------  --------
first       x
second

r2          y
----------  --------"""

SIMPLE = [
    ("simple alignments", "markdown",
     "  Right     Left     Center     Default\n-------     ------ ----------   -------\n     12     12        12            12",
     [table([(R,), (L,), (C,), (D,)], [row("Right", "Left", "Center", "Default")],
            [row("12", "12", "12", "12")])]),
    ("simple without header", "markdown", "-------  -----\nrow      x\n-------  -----",
     [table([(L,), (L,)], [], [row("row", "x")])]),
    ("simple ends at end of text", "markdown", "a    b\n---- ----\n1    2",
     [table([(L,), (L,)], [row("a", "b")], [row("1", "2")])]),
    ("text left of first column dropped", "markdown", "   ----- --\nab c     d\n   ----- --",
     [table([(L,), (L,)], [], [row("c", "d")])]),
    ("header then blank is no table", "markdown", "a    b\n---- ----\n\nc",
     [para("a b"), {"t": "HorizontalRule"}, para("c")]),
    ("simple with caption", "markdown", "a    b\n---- ----\n1    2\n\nTable: T",
     [table([(L,), (L,)], [row("a", "b")], [row("1", "2")], caption="T")]),
    ("simple off", "markdown-simple_tables-multiline_tables-pipe_tables-smart",
     "a    b\n---- ----\n1    2", [para("a b\n---- ----\n1 2")]),
    ("multiline widths and groups", "markdown", MULTI_HEAD,
     [table([(L, 12 / 72), (L, 9 / 72)], [row("Head1", "Head2")],
            [row("first\nsecond", "x"), row("r2", "y")])]),
    ("multiline last column gap", "markdown",
     "----------  --------\nx          y\n\n----------  --------".replace("----------  --------", "---------- --------", 1),
     [table([(L, 11 / 72), (L, 11 / 72)], [], [row("x", "y")])]),
    ("multiline one column", "markdown", "-----\nab\ncd\n\n-----",
     [table([(L, 6 / 72)], [], [row("ab\ncd")])]),
    ("dash text dash is simple", "markdown", "-----\nab\n-----",
     [table([(L,)], [], [row("ab")])]),
]


@pytest.mark.parametrize("name,fmt,text,expected", SIMPLE, ids=[c[0] for c in SIMPLE])
def test_simple_and_multiline_tables(name, fmt, text, expected):
    check(fmt, text, expected)


# ---- grid tables ----------------------------------------------------------------------------

GRID_HEAD = """\
+---+----+
| a | b  |
+===+====+
| 1 | 2  |
+---+----+"""

GRID_FOOT = """\
+---+
| h |
+===+
| 1 |
+---+
| 2 |
+===+
| f |
+===+"""

GRID = [
    ("head and body", GRID_HEAD,
     [table([(D, 4 / 72), (D, 5 / 72)], [row("a", "b")], [row("1", "2")])]),
    ("head body foot", GRID_FOOT,
     [table([(D, 4 / 72)], [row("h")], [row("1"), row("2")], [row("f")])]),
    ("all foot after head", "+---+\n| h |\n+===+\n| 1 |\n+---+\n| 2 |\n+===+",
     [table([(D, 4 / 72)], [row("h")], [], [row("1"), row("2")])]),
    ("only closing equals", "+---+\n| 1 |\n+---+\n| 2 |\n+===+",
     [table([(D, 4 / 72)], [row("1"), row("2")], [])]),
    ("alignments", "+-----+-----+-----+-----+\n| a   | b   | c   | d   |\n+:===:+:====+====:+=====+\n| 1   | 2   | 3   | 4   |\n+-----+-----+-----+-----+",
     [table([(C, 6 / 72), (L, 6 / 72), (R, 6 / 72), (D, 6 / 72)], [row("a", "b", "c", "d")],
            [row("1", "2", "3", "4")])]),
    ("alignments from first line", "+:--:+\n| x |\n+----+".replace("| x |", "| x  |"),
     [table([(C, 5 / 72)], [], [row("x")])]),
    ("widths between corners", "+---------+--------------+\n| a       | b            |\n+---------+--------------+",
     [table([(D, 10 / 72), (D, 15 / 72)], [], [row("a", "b")])]),
    ("colon in separator is no table", "+---+\n| a |\n+-:-+\n| b |\n+---+",
     [para("+---+\n| a |\n+-:-+\n| b |\n+---+")]),
    ("spanning cell is no table", "+---+---+\n| a  b  |\n+---+---+",
     [para("+---+---+\n| a b |\n+---+---+")]),
    ("plain cell and paragraphs", "+---+---+\n| a | c |\n| b |   |\n|   | d |\n+---+---+",
     [table([(D, 4 / 72), (D, 4 / 72)], [], [row([plain("a\nb")], [para("c"), para("d")])])]),
    ("adjacent borders give empty row", "+---+\n+---+",
     [table([(D, 4 / 72)], [], [row("")])]),
    ("cell is its own document", "[x]: /outer\n\n+------------+\n| [x]        |\n|            |\n| [y]        |\n|            |\n| [y]: /in   |\n+------------+",
     [table([(D, 13 / 72)], [], [row([para("[x]"), {"t": "Para", "c": [
         {"t": "Link", "c": [attr(), [{"t": "Str", "c": "y"}], ["/in", ""]]}]}])])]),
    ("headings in cells number apart", "+-----+-----+\n| # A | # A |\n+-----+-----+",
     [table([(D, 6 / 72), (D, 6 / 72)], [], [row(
         [{"t": "Header", "c": [1, attr("a"), words("A")]}],
         [{"t": "Header", "c": [1, attr("a"), words("A")]}])])]),
    ("grid off", "markdown-grid_tables", None),
]


@pytest.mark.parametrize("name,text,expected", GRID, ids=[c[0] for c in GRID])
def test_grid_tables(name, text, expected):
    if expected is None:  # extension off: the lines stay text
        got = read(text, GRID_HEAD)
        assert all(b["t"] != "Table" for b in got), got
        return
    check("markdown-smart", text, expected)


def nested_grid(depth):
    lines = ["x"]
    for _ in range(depth):
        w = max(len(l) for l in lines)
        border = "+" + "-" * (w + 2) + "+"
        lines = [border] + ["| " + l.ljust(w) + " |" for l in lines] + [border]
    return "\n".join(lines)


def count_tables(blocks):
    n = 0
    stack = [blocks]
    while stack:
        v = stack.pop()
        if isinstance(v, dict):
            if v.get("t") == "Table":
                n += 1
            stack.extend(v.values())
        elif isinstance(v, list):
            stack.extend(v)
    return n


def test_nested_grid_tables_depth_limit():
    # Tables nest 17 deep (the document's own and 16 levels of cells); deeper ones stay text.
    assert count_tables(read("markdown", nested_grid(17))) == 17
    assert count_tables(read("markdown", nested_grid(18))) == 17


# ---- pathological inputs --------------------------------------------------------------------

def huge_grid(n):
    border = "+" + "---+" * n
    return "\n".join([border] + ["|" + " x |" * n + "\n" + border for _ in range(n)])


# (name, input of size n, n, factor): read at n and factor * n, each must take about linear time
# in the text. Grids and square tables grow with the square of their side: twice the side is
# four times the text.
PATHOLOGICAL = [
    ("nested grid 300", nested_grid, 150, 2),
    ("wide and tall grid", huge_grid, 125, 2),
    ("long pipe table", lambda n: "a|b\n-|-\n" + "1|2\n" * n, 5000, 4),
    ("wide pipe table", lambda n: "|".join("h" * n) + "\n" + "|".join(["-"] * n) + "\n" + ("|".join("x" * n) + "\n") * n,
     100, 2),
    ("pipe header refused early", lambda n: "a|b\n" + "-|" * (5 * n) + "\nx" * n, 5000, 4),
    ("long backtick run in cell", lambda n: "a|b\n-|-\n" + "`" * n + "x|y", 12500, 4),
    ("grid border then text", lambda n: "+---+\n" + "x\n" * n, 5000, 4),
    ("long grid border then text", lambda n: "+" + "-" * (10 * n) + "+\n" + "x\n" * n, 5000, 4),
    ("grid rows never closed", lambda n: "+---+\n" + "| a |\n" * n + "x\n" * (n // 10), 5000, 4),
    ("long simple table", lambda n: "-----  -----\n" + "a      b\n" * n + "-----  -----", 12500, 4),
    ("long multiline table", lambda n: "-----  -----\n" + "a      b\n\n" * n + "-----  -----", 7500, 4),
    ("many blank lines in a multiline table", lambda n: "-----  -----\na      b\n" + "   \n" * n + "-----  -----",
     25000, 4),
    ("long rule then blank lines", lambda n: "-" * (2 * n) + "\na\n" + "\n" * n + "b", 12500, 4),
]


@pytest.mark.parametrize("name,make,n,factor", PATHOLOGICAL, ids=[c[0] for c in PATHOLOGICAL])
def test_pathological(name, make, n, factor):
    growth.scales(make, lambda text: zurezor.convert("markdown", "json", text), n, factor=factor)


def pipe_table_blocks(fmt, header_cells, rows):
    text = "|" + "a|" * header_cells + "\n|" + "-|" * header_cells + "\n" + "|b|\n" * rows
    return [b["t"] for b in read(fmt, text)], text


@pytest.mark.parametrize("fmt", ["gfm", "markdown"])
def test_short_rows_under_a_wide_header(fmt):
    # Padding every short row to the header's width keeps a table while the padding stays within
    # half a cell per byte of the text and a few thousand more...
    kinds, _ = pipe_table_blocks(fmt, 30, 100)
    assert kinds == ["Table"]
    # ...past that, the cells would outgrow the text by far (3,000 columns over 3,000 rows make
    # nine million cells from 21 KB): the text is no table, found in time that follows the text.
    kinds = growth.scaled(lambda k: k, lambda k: pipe_table_blocks(fmt, k, k)[0], 750)
    assert kinds == ["Para"]
