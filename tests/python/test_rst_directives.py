"""reStructuredText tables, directives, directive options and includes, through convert('rst', 'json')."""
import json
import os

import pytest

import zurezor
import growth

from trees import attr
from rst_trees import BQ, C, CB, DIV, LB, P, PL, S, SP, SPAN, ST


def read(text, fmt="rst"):
    return json.loads(zurezor.convert(fmt, "json", text))["blocks"]


def ids(cases):
    return [c[0] for c in cases]


def check(text, expected):
    got = read(text)
    assert got == expected, "\n got: %s\nwant: %s" % (json.dumps(got), json.dumps(expected))


def IMG(alt, url, ident="", classes=(), kvs=()):
    return {"t": "Image", "c": [attr(ident, classes, kvs), alt, [url, ""]]}


def LINK(xs, url):
    return {"t": "Link", "c": [attr(), xs, [url, ""]]}


def DMATH(text):
    return {"t": "Math", "c": [{"t": "DisplayMath"}, text]}


def cell(blocks, rs=1, cs=1):
    return [attr(), {"t": "AlignDefault"}, rs, cs, list(blocks)]


def row(*cells):
    return [attr(), list(cells)]


def table(head, body, widths, caption=()):
    specs = [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"} if w is None else {"t": "ColWidth", "c": w}]
             for w in widths]
    return {"t": "Table", "c": [attr(), [None, list(caption)], specs, [attr(), list(head)],
                                [[attr(), 0, [], list(body)]], [attr(), []]]}


def TITLE(word):
    return DIV(attr("", ["title"]), P(word))


# ---- directives ----------------------------------------------------------------------------

DIRECTIVE_CASES = [
    ("note with text on its line", ".. note:: Be careful.", [DIV(attr("", ["note"]), TITLE("Note"), P("Be careful."))]),
    ("name is case-insensitive", ".. Note:: Be careful.", [DIV(attr("", ["note"]), TITLE("Note"), P("Be careful."))]),
    ("warning with options", ".. warning::\n   :class: big\n   :name: w1\n\n   Text.",
     [DIV(attr("w1", ["warning", "big"]), TITLE("Warning"), P("Text."))]),
    ("admonition", ".. admonition:: Custom title\n\n   Body.", [DIV(attr("", ["admonition"]), P("Custom title"), P("Body."))]),
    ("image", ".. image:: a.png", [P(IMG([S("image")], "a.png"))]),
    ("image with target and align", ".. image:: a b.png\n   :target: b.html\n   :align: center\n   :alt: A b",
     [P(LINK([IMG([S("A b")], "ab.png", "", ["align-center"])], "b.html"))]),
    ("image classes", ".. image:: x.png\n   :class: a b\n   :align: ", [P(IMG([S("image")], "x.png", "", ["a", "b"]))]),
    ("image sizes", ".. image:: x.png\n   :width: 300.7px\n   :scale: 50%\n   :height: 50%",
     [P(IMG([S("image")], "x.png", "", [], [["width", "150px"], ["height", "25.0%"]]))]),
    ("image sizes with a factor", ".. image:: x.png\n   :width: 3\n   :height: 2.5in\n   :scale: 1.5",
     [P(IMG([S("image")], "x.png", "", [], [["width", "4px"], ["height", "3.75in"]]))]),
    ("image sizes kept as written", ".. image:: x.png\n   :width: 10em\n   :height: abc\n   :scale: 50%",
     [P(IMG([S("image")], "x.png", "", [], [["width", "5em"], ["height", "abc"]]))]),
    ("percent without scale", ".. image:: x.png\n   :width: 50%\n   :height: 12.5%",
     [P(IMG([S("image")], "x.png", "", [], [["width", "50.0%"], ["height", "12.5%"]]))]),
    ("figure", ".. figure:: a.png\n   :figclass: f\n   :class: c\n   :name: fig\n\n   A caption.\n\n   Legend.",
     [{"t": "Figure", "c": [attr("", ["f", "c"]), [None, [PL("A caption."), P("Legend.")]],
                            [PL(IMG([S("A"), SP, S("caption.")], "a.png", "fig", ["c"]))]]}]),
    ("code", ".. code:: ruby\n   :number-lines: 5\n\n   puts 1\n\n", [CB("puts 1", ["ruby", "numberLines"]) | {"c": [attr("", ["ruby", "numberLines"], [["startFrom", "5"]]), "puts 1"]}]),
    ("code attributes", ".. code-block:: ruby\n   :number-lines:\n   :class: a b\n   :name: c1\n   :emphasize: 2\n\n   x",
     [{"t": "CodeBlock", "c": [attr("c1", ["ruby", "numberLines", "a", "b"], [["emphasize", "2"]]), "x"]}]),
    ("math groups", ".. math::\n\n   a\n   b\n\n   c", [P(DMATH("a\nb"), DMATH("c"))]),
    ("math argument and line", ".. math:: a\n   b", [P(DMATH("a"), DMATH("b"))]),
    ("math with a name", ".. math:: x\n   :name: m", [P(SPAN([DMATH("x")], "m"))]),
    ("raw", ".. raw:: HTML\n\n   <b>\n   </b>", [{"t": "RawBlock", "c": ["HTML", "<b>\n</b>"]}]),
    ("topic", ".. topic:: T\n\n   body", [DIV(attr("", ["topic"]), P(ST("T")), P("body"))]),
    ("sidebar with subtitle", ".. sidebar:: S\n   :subtitle: sub\n\n   b",
     [DIV(attr("", ["sidebar"], [["subtitle", "sub"]]), P(ST(S("S:"), SP, S("sub"))), P("b"))]),
    ("rubric", ".. rubric:: R *x*", [P(ST(S("R"), SP, {"t": "Emph", "c": [S("x")]}))]),
    ("epigraph", ".. epigraph:: ignored\n\n   q", [BQ(P("q"))]),
    ("compound", ".. compound::\n\n   a\n\n   b", [P("a"), P("b")]),
    ("container", ".. container:: a b\n\n   c", [DIV(attr("", ["container", "a", "b"]), P("c"))]),
    ("line-block directive", ".. line-block::\n\n   l1\n\n   l2\n\n", [LB(["l1"], [], ["l2"])]),
    ("contents", ".. contents::\n   :depth: 2", [DIV(attr("", ["contents"], [["depth", "2"]]))]),
    ("replace outside a definition", ".. replace:: x", [DIV(attr("", ["replace"]), P("x"))]),
    ("split at the first line only", ".. foo:: first\n   second", [DIV(attr("", ["foo"]), P("first"), P("second"))]),
    ("options start the body", ".. foo::\n   :class: c\n\n   body", [DIV(attr("", ["foo", "c"]), P("body"))]),
    ("blank line before options", ".. foo::\n\n   :class: c", [DIV(attr("", ["foo"]), {"t": "DefinitionList", "c": [[[S("class")], [[PL("c")]]]]})]),
    ("image substitution", "|img| and |i2|_\n\n.. |img| image:: x.png\n.. |i2| image:: y.png\n   :alt: Why\n   :align: left\n.. _i2: http://y",
     [P(IMG([S("img")], "x.png"), SP, S("and"), SP, LINK([IMG([S("Why")], "y.png", "", ["align-left"])], "http://y"))]),
    ("citations block", "[CIT2002]_\n\n.. [CIT2002] Text.",
     [P({"t": "Link", "c": [attr("", ["citation"]), [S("[CIT2002]")], ["#CIT2002", ""]]}),
      DIV(attr("citations"), {"t": "DefinitionList", "c": [[[SPAN([S("CIT2002")], "CIT2002", ["citation-label"])], [[P("Text.")]]]]})]),
]

# ---- tables --------------------------------------------------------------------------------

GRID = "+-----+-----+\n| a   | b   |\n{rule}\n| c   | d   |\n+-----+-----+"
TABLE_CASES = [
    ("grid table with a head", GRID.format(rule="+=====+=====+"),
     [table([row(cell([PL("a")]), cell([PL("b")]))], [row(cell([PL("c")]), cell([PL("d")]))], [6 / 72, 6 / 72])]),
    ("grid table without a head", GRID.format(rule="+-----+-----+"),
     [table([], [row(cell([PL("a")]), cell([PL("b")])), row(cell([PL("c")]), cell([PL("d")]))], [6 / 72, 6 / 72])]),
    ("column span", "+----+----+\n| wide    |\n+----+----+\n| a  | b  |\n+----+----+",
     [table([], [row(cell([PL("wide")], 1, 2)), row(cell([PL("a")]), cell([PL("b")]))], [5 / 72, 5 / 72])]),
    ("row span", "+----+----+\n| x  | y  |\n+----+    +\n| z  |    |\n+----+----+",
     [table([], [row(cell([PL("x")]), cell([PL("y")], 2, 1)), row(cell([PL("z")]))], [5 / 72, 5 / 72])]),
    ("gap is no grid table", "+----+----+\n| x  | y  |\n+----+----+\n| z  | w  |\n+----+    +", None),
    ("wide columns", "+" + "-" * 59 + "+" + "-" * 39 + "+\n|" + " " * 59 + "|" + " " * 39 + "|\n+" + "-" * 59 + "+" + "-" * 39 + "+",
     [table([], [row(cell([]), cell([]))], [60 / 98, 40 / 98])]),
    ("literal block in a cell has no trailing blanks", "+-----------+\n| a::       |\n|           |\n|     code  |\n+-----------+",
     [table([], [row(cell([P("a:"), CB("code")]))], [12 / 72])]),
    ("cell with two paragraphs and indentation", "+--------+\n|   a    |\n|        |\n|   b    |\n+--------+",
     [table([], [row(cell([P("a"), P("b")]))], [9 / 72])]),
    ("simple table", "=====  =====\nA      B\n=====  =====\n1      2\n       more\n3      4\n=====  =====",
     [table([row(cell([PL("A")]), cell([PL("B")]))],
            [row(cell([PL("1")]), cell([PL("2"), ] if False else [P("2"), P("more")] if False else [PL(S("2"), {"t": "SoftBreak"}, S("more"))])),
             row(cell([PL("3")]), cell([PL("4")]))], [None, None])]),
    ("simple table span underline", "=====  =====  =====\nh1            h3\n------------  -----\na      b      c\n=====  =====  =====",
     [table([], [row(cell([PL("h1")], 1, 2), cell([PL("h3")])), row(cell([PL("a")]), cell([PL("b")]), cell([PL("c")]))],
            [None, None, None])]),
    ("simple table overrun", "===  ===\nabcd xyz tail\n===  ===",
     [table([], [row(cell([PL("abcd")]), cell([PL(S("xyz"), SP, S("tail"))]))], [None, None])]),
    ("simple table not closed", "===  ===\na    b\n===  ===\nc    d", None),
    ("list table", ".. list-table:: Title\n   :header-rows: 1\n   :widths: 1 3\n\n   * - H1\n     - H2\n   * - a\n     - para\n\n       two\n   * - b\n\n     text\n   * other",
     [table([row(cell([PL("H1")]), cell([PL("H2")]))],
            [row(cell([PL("a")]), cell([P("para"), P("two")])), row(cell([PL("b")]), cell([])), row(cell([]), cell([]))],
            [0.25, 0.75], [PL("Title")])]),
    ("csv table", '.. csv-table:: T\n   :header: "x", "y"\n   :header-rows: 1\n\n   a, "b ""c"", d", e\n\n   f, g',
     [table([row(cell([PL("x")]), cell([PL("y")]), cell([])),
             row(cell([PL("a")]), cell([PL(S("b"), SP, S('"c",'), SP, S("d"))]), cell([PL("e")]))],
            [row(cell([PL("f")]), cell([PL("g")]), cell([]))], [None, None, None], [PL("T")])]),
    ("csv trailing comma", ".. csv-table::\n\n   x,y,", [table([], [row(cell([PL("x")]), cell([PL("y")]))], [None, None])]),
    ("csv widths", ".. csv-table::\n   :widths: 1, x, 3\n\n   a,b", [table([], [row(cell([PL("a")]), cell([PL("b")]))], [0.25, 0.75])]),
    ("zero widths", ".. csv-table::\n   :widths: 0 0\n\n   a,b", [table([], [row(cell([PL("a")]), cell([PL("b")]))], [None, None])]),
    ("malformed header rows", ".. csv-table::\n   :header-rows: 3a\n\n   a", [table([], [row(cell([PL("a")]))], [None])]),
    ("plus sign header rows", ".. csv-table::\n   :header-rows: +1\n\n   a\n   b", [table([row(cell([PL("a")]))], [row(cell([PL("b")]))], [None])]),
    ("table directive caption", ".. table:: Cap\n\n   =====  =====\n   a      b\n   =====  =====",
     [table([], [row(cell([PL("a")]), cell([PL("b")]))], [None, None], [PL("Cap")])]),
]


@pytest.mark.parametrize("name,text,expected", DIRECTIVE_CASES, ids=ids(DIRECTIVE_CASES))
def test_directives(name, text, expected):
    check(text, expected)


@pytest.mark.parametrize("name,text,expected", TABLE_CASES, ids=ids(TABLE_CASES))
def test_tables(name, text, expected):
    got = read(text)
    if expected is None:
        assert all(b["t"] != "Table" for b in got), json.dumps(got)
    else:
        assert got == expected, "\n got: %s\nwant: %s" % (json.dumps(got), json.dumps(expected))


def test_grid_header_in_spanning_cell_boundary():
    text = "+---+---+\n| a | b |\n+===+   +\n| c |   |\n+---+---+"
    blocks = read(text)
    assert blocks[0]["t"] == "Table"
    assert len(blocks[0]["c"][3][1]) == 1  # one head row


# ---- faults mended -------------------------------------------------------------------------

def test_huge_sizes_are_kept_as_written():
    big = "9" * 400
    check(".. image:: x.png\n   :width: %s\n   :height: 2\n   :scale: %s" % (big, big),
          [P(IMG([S("image")], "x.png", "", [], [["width", big], ["height", "2"]]))])
    check(".. image:: x.png\n   :width: 9007199254740994\n   :height: 9007199254740992",
          [P(IMG([S("image")], "x.png", "", [], [["width", "9007199254740994"], ["height", "9007199254740992px"]]))])


def test_infinite_width_sum_gives_no_widths():
    check(".. csv-table::\n   :widths: 1 %s\n\n   a,b" % ("9" * 400),
          [table([], [row(cell([PL("a")]), cell([PL("b")]))], [None, None])])


def test_padding_is_bounded():
    # One long row among many short ones: rows past the allowance keep only their cells.
    def csv_table(k):
        return ".. csv-table::\n\n   " + ",".join("x" * 1 for _ in range(k)) + "\n" + "   y\n" * k

    def read_rst(text):
        return zurezor.convert("rst", "json", text)

    out, text = growth.scaled(csv_table, read_rst, 5000), csv_table(20000)
    assert len(out) < 50 << 20
    assert out.count("AlignDefault") < 20000 * 2 + (1 << 17) + 4 * len(text)

    def simple_table(k):
        wide = "=" + " =" * (10 * k) + "\n"
        return wide + "x\n" * k + wide

    out, text = growth.scaled(simple_table, read_rst, 2500), simple_table(10000)
    assert out.count("AlignDefault") < 10000 + 100001 + (1 << 17) + 4 * len(text)
    # Ordinary tables are filled up.
    check(".. list-table::\n\n   * - a\n     - b\n   * - c", [table([], [row(cell([PL("a")]), cell([PL("b")])), row(cell([PL("c")]), cell([]))], [None, None])])


# ---- include -------------------------------------------------------------------------------

@pytest.fixture
def in_tmp(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path


def test_include_nested_and_missing(in_tmp):
    (in_tmp / "a.rst").write_text("A\n=\n\nIn a [#]_.\n\n.. [#] note a\n\n.. include:: sub/b.rst\n")
    (in_tmp / "sub").mkdir()
    (in_tmp / "sub" / "b.rst").write_text("B\n-\n\nx_\n\n.. _x: http://x\n")
    blocks = read("Top\n---\n\n.. include:: a.rst\n\n.. include:: missing.rst\n\nend")
    assert [b["t"] for b in blocks] == ["Header", "Header", "Para", "Header", "Para", "Para"]
    # Included files start their own title levels and identifiers.
    assert blocks[0]["c"][0] == 1 and blocks[1]["c"][0] == 1 and blocks[3]["c"][0] == 1
    assert blocks[4]["c"][0]["c"][2][0] == "http://x"


def test_include_depth_limit(in_tmp):
    for k in range(70):
        (in_tmp / ("f%d.rst" % k)).write_text("p%d\n\n.. include:: f%d.rst\n" % (k, k + 1))
    blocks = read(".. include:: f0.rst")
    assert len(blocks) == 64


REFUSED = ["absolute", "parent", "symlink out", "fifo", "zero device", "too large"]


@pytest.mark.parametrize("kind", REFUSED)
def test_include_refused(in_tmp, kind):
    outside = in_tmp.parent / ("outside-%d.rst" % os.getpid())
    outside.write_text("secret\n")
    try:
        if kind == "absolute":
            name = str(outside)
        elif kind == "parent":
            name = "../" + outside.name
        elif kind == "symlink out":
            os.symlink(str(outside), str(in_tmp / "link.rst"))
            name = "link.rst"
        elif kind == "fifo":
            os.mkfifo(str(in_tmp / "fifo.rst"))
            name = "fifo.rst"
        elif kind == "zero device":
            os.symlink("/dev/zero", str(in_tmp / "zero.rst"))
            name = "zero.rst"
        else:
            with open(in_tmp / "big.rst", "wb") as f:
                f.write(b"x" * (17 << 20))
            name = "big.rst"
        blocks = read("before\n\n.. include:: %s\n\nafter" % name)
        assert blocks == [P("before"), P("after")]
    finally:
        outside.unlink()


def test_include_breadth_is_bounded(in_tmp):
    (in_tmp / "self.rst").write_text("x\n\n.. include:: self.rst\n\n.. include:: self.rst\n")
    # The include allowance stops the doubling: a thousand blocks, not 2^1000.
    blocks = read(".. include:: self.rst")
    assert len(blocks) == 1000


# ---- pathological --------------------------------------------------------------------------

# (name, input of size n, n): read at n and 4n, each must take about linear time.
PATHOLOGICAL = [
    ("wide simple table", lambda n: "=" + " =" * n + "\n" + "a " * n + "\n" + "=" + " =" * n, 12500),
    ("wide list table", lambda n: ".. list-table::\n\n   * " + "- x\n     " * n + "\n" + "   * - y\n" * n, 5000),
    ("directives nested on one line", lambda n: ".. note:: " * n + "x", 25000),
    ("nested directives", lambda n: "".join("  " * k + ".. note::\n\n" for k in range(n)), 500),
    ("nested directive contents", lambda n: ".. container::\n\n" + "".join("   " * (k + 1) + ".. container::\n\n" for k in range(n)), 100),
    ("grid of odd corners", lambda n: "\n".join(("+-" * 500 + "+") if k % 2 == 0 else ("|+" * 500 + "|") for k in range(n)), 125),
    ("grid of pluses", lambda n: "\n".join("+" * 1000 for _ in range(n)), 250),
    ("grid with failing closes", lambda n: "+" + "-+" * 500 + "\n" + ("|" + " |" * 500 + "\n") * n + "+" + "-" * 1000 + "|", 250),
    ("grid region of one long line and many short ones", lambda n: "+" + "-" * (10 * n) + "+\n" + "|\n" * n + "+-+", 25000),
    ("many csv rows", lambda n: ".. csv-table::\n\n" + "   a,b,c\n" * n, 25000),
]


# Nested directives are indented, so their text grows with the square of the depth: twice the
# depth is judged instead.
FACTOR = {"nested directives": 2, "nested directive contents": 2}


@pytest.mark.parametrize("name,make,n", PATHOLOGICAL, ids=ids(PATHOLOGICAL))
def test_pathological(name, make, n):
    out = growth.scaled(make, lambda text: zurezor.convert("rst", "json", text), n, factor=FACTOR.get(name, 4))
    assert out.startswith("{")
