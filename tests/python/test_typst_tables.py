"""Typst tables and grids read into the JSON tree, and checked against the Typst compiler."""
import json

import pytest
import zurezor
import growth

from trees import attr, read

S = lambda t: {"t": "Str", "c": t}  # noqa: E731


def P(*c):
    return {"t": "Para", "c": list(c)}


def cell(text=None, align="AlignDefault", rs=1, cs=1):
    return [attr(), {"t": align}, rs, cs, [] if text is None else [P(S(text))]]


E = cell()  # an empty filler cell


def row(*cells):
    return [attr(), list(cells)]


def col(align="AlignDefault", width=None):
    return [{"t": align}, {"t": "ColWidthDefault"} if width is None else {"t": "ColWidth", "c": width}]


def table(cols, body=(), head=(), foot=()):
    return {"t": "Table", "c": [attr(), [None, []], list(cols), [attr(), list(head)],
                                [[attr(), 0, [], list(body)]], [attr(), list(foot)]]}


CASES = [
    ("empty", "#table()", table([col()])),
    ("filler", "#table(columns: 2, [a], [b], [c])",
     table([col()] * 2, [row(cell("a"), cell("b")), row(cell("c"), E)])),
    ("colspan", "#table(columns: 3, table.cell(colspan: 2)[a], [b], [c])",
     table([col()] * 3, [row(cell("a", cs=2), cell("b")), row(cell("c"), E, E)])),
    ("colspan cut", "#table(columns: 2, table.cell(colspan: 5)[a])",
     table([col()] * 2, [row(cell("a", cs=2))])),
    ("rowspan", "#table(columns: 2, table.cell(rowspan: 2)[a], [b], [c])",
     table([col()] * 2, [row(cell("a", rs=2), cell("b")), row(cell("c"))])),
    ("rowspan clipped", "#table(columns: 1, table.cell(rowspan: 5)[a])",
     table([col()], [row(cell("a"))])),
    ("rowspan empty rows", "#table(columns: 1, table.cell(rowspan: 3)[a], [b])",
     table([col()], [row(cell("a", rs=3)), row(), row(), row(cell("b"))])),
    ("header apart", "#table(columns: 2, [a], table.header([h1], [h2]), [b])",
     table([col()] * 2, [row(cell("a"), E), row(cell("b"), E)], head=[row(cell("h1"), cell("h2"))])),
    ("footer and repeat", "#table(columns: 2, table.header(repeat: true, [h]), [a], [b], table.footer([f1], [f2]))",
     table([col()] * 2, [row(cell("a"), cell("b"))], head=[row(cell("h"), E)], foot=[row(cell("f1"), cell("f2"))])),
    ("two headers", "#table(table.header([h1]), [a], table.header([h2]))",
     table([col()], [row(cell("a"))], head=[row(cell("h1")), row(cell("h2"))])),
    ("span stops at header", "#table(columns: 1, table.cell(rowspan: 3)[a], table.header([h]), [b])",
     table([col()], [row(cell("a")), row(cell("b"))], head=[row(cell("h"))])),
    ("colspan zero", "#table(columns: 2, table.cell(colspan: 0)[a], [b])",
     table([col()] * 2, [row(cell("a"), cell("b"))])),
    ("colspan negative", "#table(columns: 2, table.cell(colspan: -3)[a], [b])",
     table([col()] * 2, [row(cell("a"), cell("b"))])),
    ("colspan float", "#table(columns: 3, table.cell(colspan: 2.7)[a], [b])",
     table([col()] * 3, [row(cell("a", cs=2), cell("b"))])),
    ("cell align", "#table(table.cell(align: center)[a], table.cell(align: end)[b])",
     table([col()], [row(cell("a", align="AlignCenter")), row(cell("b", align="AlignRight"))])),
    ("align array", "#table(columns: 3, align: (left, right), [a], [b], [c])",
     table([col("AlignLeft"), col("AlignRight"), col()], [row(cell("a"), cell("b"), cell("c"))])),
    ("align one", "#table(columns: 3, align: center)",
     table([col("AlignCenter")] * 3)),
    ("align unknown", "#table(columns: 2, align: horizon)", table([col()] * 2)),
    ("align function", "#table(columns: 3, align: (x, y) => if x == 0 { left } else { right })",
     table([col("AlignLeft"), col("AlignRight"), col("AlignRight")])),
    ("align function one column", "#table(align: (x, y) => if x == 0 { center } else { right })",
     table([col("AlignCenter")])),
    ("fractions", "#table(columns: (1fr, 3fr))", table([col(width=0.25), col(width=0.75)])),
    ("fraction and auto", "#table(columns: (2fr, auto))", table([col(width=0.5), col(width=0.5)])),
    ("mean fraction", "#table(columns: (auto, 1fr, 2fr))",
     table([col(width=1.5 / 4.5), col(width=1 / 4.5), col(width=2 / 4.5)])),
    ("lengths", "#table(columns: (auto, 10pt))", table([col(), col()])),
    ("one fraction", "#table(columns: 1fr)", table([col(width=1.0)])),
    ("zero columns", "#table(columns: 0, [a])", table([col()], [row(cell("a"))])),
    ("float columns", "#table(columns: 3.0, [a])", table([col()], [row(cell("a"))])),
    ("lines ignored", "#table(columns: 2, table.hline(), [a], table.vline(x: 1), [b])",
     table([col()] * 2, [row(cell("a"), cell("b"))])),
    ("string cells", '#table(columns: 2, "x", [y])', table([col()] * 2, [row(cell("x"), cell("y"))])),
    ("trailing blocks", "#table(columns: 2)[a][b]", table([col()] * 2, [row(cell("a"), cell("b"))])),
    ("grid", "#grid(columns: 2, grid.cell(rowspan: 2)[a], [b], [c], grid.header([h]))",
     table([col()] * 2, [row(cell("a", rs=2), cell("b")), row(cell("c"))], head=[row(cell("h"), E)])),
]


@pytest.mark.parametrize("name,src,expected", CASES, ids=[c[0] for c in CASES])
def test_tables(name, src, expected):
    got = read("typst", src)
    assert got == [expected], "\n got: %s\nwant: %s" % (json.dumps(got), json.dumps([expected]))


GRID_PAIRS = [
    "columns: 2, [a], [b], [c]",
    "columns: (1fr, 2fr), align: (left, center), table.cell(colspan: 2)[a], [b]",
    "columns: 3, align: (x, y) => if x == 1 { right } else { left }, [a]",
    "[a], table.header([h]), [b], table.footer([f])",
]


@pytest.mark.parametrize("args", GRID_PAIRS)
def test_grid_equals_table(args):
    assert read("typst", "#grid(%s)" % args) == read("typst", "#table(%s)" % args)


def test_many_columns():
    got = read("typst", "#table(columns: 2000)")
    assert len(got[0]["c"][2]) == 1024


def test_huge_row_span_ends_quickly():
    # The work follows the cells, not the span asked for: four times the span costs the same.
    out = growth.scaled(lambda k: "#table(columns: 1, table.cell(rowspan: %d)[a], [b])" % (k - 1),
                        lambda src: zurezor.convert("typst", "json", src), 1 << 30)
    got = json.loads(out)["blocks"]
    rows = got[0]["c"][4][0][3]
    # Two cells allow 1,026 rows without cells; then the span ends and b follows it.
    assert len(rows) == 1028
    assert rows[0][1][0][2] == 1027
    assert rows[-1] == row(cell("b"))


def test_huge_spans_in_many_cells_end_quickly():
    def make(n):
        return "#table(columns: 3, %s)" % ", ".join(["table.cell(rowspan: 4294967295, colspan: 2)[x]"] * n)

    got = json.loads(growth.scaled(make, lambda src: zurezor.convert("typst", "json", src), 50))["blocks"]
    assert len(got[0]["c"][4][0][3]) <= 2 * 200 + 1024


# ---- the Typst compiler as the judge of structure ----

ORACLE = [
    "#table(columns: 2, [a], [b], [c])",
    "#table(columns: 3, table.header([h1], [h2], [h3]), [a], table.cell(colspan: 2)[b], [c], [d])",
    "#table(columns: (1fr, auto), table.cell(rowspan: 2)[a], [b], [c], table.footer([f1], [f2]))",
    "#table(columns: 2, align: (left, right), [x], [y], table.hline(), [z])",
    "#table([one], [two])",
]


def _typst():
    try:
        import typst
    except ImportError:
        pytest.skip("typst (PyPI) not installed")
    return typst


def _text(node):
    if isinstance(node, dict):
        if node.get("func") == "text":
            return node.get("text", "")
        if node.get("func") == "space":
            return " "
        if "children" in node:
            return "".join(_text(c) for c in node["children"])
        if "body" in node:
            return _text(node["body"])
    return ""


def _theirs(element):
    """The cells of a queried table per part: (part, text, colspan, rowspan)."""
    out = []
    for child in element["children"]:
        func = child.get("func")
        if func in ("header", "footer"):
            for c in child["children"]:
                out.append((func, _text(c["body"]), c.get("colspan", 1), c.get("rowspan", 1)))
        elif func == "cell":
            out.append(("body", _text(child["body"]), child.get("colspan", 1), child.get("rowspan", 1)))
    return out


def _ours(tbl):
    def plain(blocks):
        parts = []
        for b in blocks:
            for i in b.get("c", []):
                if i.get("t") == "Str":
                    parts.append(i["c"])
                elif i.get("t") in ("Space", "SoftBreak"):
                    parts.append(" ")
        return "".join(parts)

    c = tbl["c"]
    out = []
    for part, rows in (("header", c[3][1]), ("body", c[4][0][3]), ("footer", c[5][1])):
        for r in rows:
            for _a, _al, rs, cs, blocks in r[1]:
                if blocks:
                    out.append((part, plain(blocks), cs, rs))
    order = {"header": 0, "body": 1, "footer": 2}
    return sorted(out, key=lambda x: order[x[0]])


@pytest.mark.parametrize("src", ORACLE)
def test_structure_against_compiler(src, tmp_path):
    typst = _typst()
    path = tmp_path / "t.typ"
    path.write_text(src + "\n", encoding="utf-8")
    typst.compile(str(path))  # raises when the fixture is not valid Typst
    theirs = json.loads(typst.query(str(path), "table"))
    ours = [b for b in read("typst", src) if b["t"] == "Table"]
    assert len(ours) == len(theirs)
    for mine, element in zip(ours, theirs):
        columns = element.get("columns")
        expected_columns = len(columns) if isinstance(columns, list) and columns else 1
        if isinstance(columns, int):
            expected_columns = columns
        assert len(mine["c"][2]) == expected_columns
        order = {"header": 0, "body": 1, "footer": 2}
        assert _ours(mine) == sorted(_theirs(element), key=lambda x: order[x[0]])
