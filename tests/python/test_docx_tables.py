"""DOCX tables: properties, grid, header rows, merged cells, alignment, nesting and captions."""
import io
import json
import zipfile

import pytest
from office import soffice, soffice_convert

import zurezor
import growth

from test_docx_writer import (W, w, doc, s, attr, convert, part, body, style_of, text_of)
from trees import para_of

DEF = {"t": "AlignDefault"}


def cell(blocks, align=DEF, rs=1, cs=1):
    return [attr(), align, rs, cs, blocks]


def tcell(text, **kw):
    return cell([{"t": "Plain", "c": [s(text)]}], **kw)


def row(*cells):
    return [attr(), list(cells)]


def table(specs, body_rows, head=(), foot=(), caption=(), ident=""):
    return {"t": "Table", "c": [attr(ident), [None, list(caption)], specs, [attr(), list(head)],
                                [[attr(), 0, [], list(body_rows)]], [attr(), list(foot)]]}


def spec(align=DEF, width=None):
    return [align, {"t": "ColWidth", "c": width} if width is not None else {"t": "ColWidthDefault"}]


def tbl(z):
    return body(z).find(w("tbl"))


def props(t):
    return [(c.tag.split("}")[1], dict((k.split("}")[1], v) for k, v in c.attrib.items())) for c in t.find(w("tblPr"))]


def grid(t):
    return [g.get(w("w")) for g in t.find(w("tblGrid"))]


def cells(t):
    out = []
    for tr in t.findall(w("tr")):
        line = []
        for tc in tr.findall(w("tc")):
            pr = tc.find(w("tcPr"))
            gs = pr.find(w("gridSpan"))
            vm = pr.find(w("vMerge"))
            line.append((text_of(tc), gs.get(w("val")) if gs is not None else None,
                         vm.get(w("val")) if vm is not None else None))
        out.append(line)
    return out


def test_explicit_widths():
    z = convert(doc([table([spec(width=0.3), spec(width=0.2)], [row(tcell("a"), tcell("b"))])]))
    t = tbl(z)
    assert props(t) == [("tblStyle", {"val": "Table"}), ("tblW", {"type": "pct", "w": "2500"}),
                        ("tblLayout", {"type": "fixed"}),
                        ("tblLook", {"firstRow": "0", "lastRow": "0", "firstColumn": "0", "lastColumn": "0",
                                     "noHBand": "0", "noVBand": "0", "val": "0000"})]
    assert grid(t) == ["2376", "1584"]


def test_default_widths_header_and_footer():
    z = convert(doc([table([spec()] * 3, [row(tcell("a"), tcell("b"), tcell("c"))],
                           head=[row(tcell("h1"), tcell("h2"), tcell("h3"))], foot=[row(tcell("f"))])]))
    t = tbl(z)
    assert props(t)[1] == ("tblW", {"type": "auto", "w": "0"})
    assert props(t)[2][1]["firstRow"] == "1" and props(t)[2][1]["lastRow"] == "1" and props(t)[2][1]["val"] == "0020"
    assert grid(t) == ["2640"] * 3
    trs = t.findall(w("tr"))
    assert trs[0].find(w("trPr") + "/" + w("tblHeader")).get(w("val")) == "on"
    assert [tr.find(w("trPr")) is None for tr in trs[1:]] == [True, True]
    assert cells(t) == [[("h1", None, None), ("h2", None, None), ("h3", None, None)],
                        [("a", None, None), ("b", None, None), ("c", None, None)], [("f", None, None)]]


def test_merged_cells():
    rows = [row(tcell("big", rs=2, cs=2), tcell("r")), row(tcell("x")), row(tcell("p"), tcell("q"), tcell("z"))]
    t = tbl(convert(doc([table([spec()] * 3, rows)])))
    assert cells(t) == [[("big", "2", "restart"), ("r", None, None)],
                        [("", "2", "continue"), ("x", None, None)],
                        [("p", None, None), ("q", None, None), ("z", None, None)]]
    cont = t.findall(w("tr"))[1].find(w("tc"))
    assert [c.tag for c in cont.find(w("p"))] == [w("pPr")] and len(cont.find(w("p") + "/" + w("pPr"))) == 0
    # The walk is by column: a cell below a one-column span follows the continuation cell.
    rows = [row(tcell("a"), tcell("tall", rs=2)), row(tcell("b"))]
    assert cells(tbl(convert(doc([table([spec()] * 2, rows)])))) == [
        [("a", None, None), ("tall", None, "restart")], [("b", None, None), ("", "1", "continue")]]


def test_alignment_and_empty_cells():
    rows = [row(tcell("d"), tcell("c", align={"t": "AlignCenter"}), cell([]))]
    t = tbl(convert(doc([table([spec({"t": "AlignRight"})] * 3, rows)])))
    jcs = []
    for tc in t.iter(w("tc")):
        p = tc.find(w("p"))
        jc = p.find(w("pPr") + "/" + w("jc"))
        jcs.append((style_of(p), None if jc is None else jc.get(w("val"))))
    assert jcs == [("Compact", "right"), ("Compact", "center"), ("Compact", None)]


def test_nested_table_cell_ends_with_a_paragraph():
    inner = table([spec()], [row(tcell("in"))])
    t = tbl(convert(doc([table([spec()], [row(cell([inner]))])])))
    tc = t.find(w("tr") + "/" + w("tc"))
    assert [c.tag for c in tc] == [w("tcPr"), w("tbl"), w("p")]
    assert len(tc[2]) == 0


def test_table_in_a_list_item_is_indented():
    item = [{"t": "Plain", "c": [s("i")]}, {"t": "BulletList", "c": [[table([spec()], [row(tcell("x"))])]]}]
    z = convert(doc([{"t": "BulletList", "c": [item]}]))
    t = body(z).find(w("tbl"))
    p = dict(props(t))
    assert p["jc"] == {"val": "left"} and p["tblInd"] == {"w": "1440", "type": "dxa"}


@pytest.mark.parametrize("caption, first_style, tbl_caption", [
    ([para_of(s("The"), {"t": "Space"}, s("caption"))], "BodyText", "The caption"),
    ([], "FirstParagraph", None),
])
def test_captions(caption, first_style, tbl_caption):
    t = table([spec()], [row(cell([para_of(s("a"))])), row(cell([para_of(s("b"))]))], caption=caption)
    z = convert(doc([para_of(s("before")), t]))
    kids = list(body(z))
    if caption:
        assert (style_of(kids[1]), text_of(kids[1])) == ("TableCaption", "The caption")
    ps = list(tbl(z).iter(w("p")))
    assert [style_of(p) for p in ps] == [first_style, "BodyText"]
    found = tbl(z).find(w("tblPr") + "/" + w("tblCaption"))
    assert (None if found is None else found.get(w("val"))) == tbl_caption


def test_native_numbering_of_table_captions():
    t = table([spec()], [row(tcell("x"))], caption=[para_of(s("Cap"))])
    z = convert(doc([t]), to="docx+native_numbering")
    cap = body(z).find(w("p"))
    assert text_of(cap) == "Table\u00a01: Cap"
    assert cap.find(w("bookmarkStart")).get(w("name")) == "table1"
    assert cap.find(w("fldSimple")).get(w("instr")) == "SEQ Table \\* ARABIC "


def test_table_without_specifications_keeps_its_cells():
    rows = [row(tcell("a"), tcell("b")), row(), row(tcell("wide", cs=3))]
    t = tbl(convert(doc([table([], rows)])))
    assert grid(t) == ["2640"] * 3
    assert cells(t) == [[("a", None, None), ("b", None, None)], [("", None, None)], [("wide", "3", None)]]


def test_table_without_rows_keeps_its_caption():
    z = convert(doc([table([spec()], [], caption=[para_of(s("alone"))])]))
    assert tbl(z) is None
    assert [(style_of(p), text_of(p)) for p in body(z).iter(w("p"))] == [("TableCaption", "alone")]


@pytest.mark.parametrize("widths, pct, cols", [
    ([-0.5, 0.5], "2500", ["0", "3960"]),
    ([1e300, 0.5], "18446744073709551615", ["18446744073709551615", "3960"]),
    ([0.0, 0.0], None, ["0", "0"]),
])
def test_hostile_widths(widths, pct, cols):
    t = tbl(convert(doc([table([spec(width=x) for x in widths], [row(tcell("a"), tcell("b"))])])))
    width = dict(props(t))["tblW"]
    assert width == ({"type": "pct", "w": pct} if pct else {"type": "auto", "w": "0"})
    assert grid(t) == cols


def test_huge_vertical_merge_fails_with_the_output_error():
    # n cells each merged down n rows would write n^2 cells: the budget refuses them in time that
    # follows the input.
    def make(n):
        return doc([table([spec()] * n, [row(*[tcell("x", rs=n)] * n)] + [row()] * (n - 1))])

    out = growth.scaled(make, growth.outcome(lambda text: zurezor.convert("json", "docx", text)), 625)
    assert str(out) == "rendering this document would produce output far larger than the document itself"


# Cells merged down as many rows as there are columns: the rows' charges stay under the least
# limit a document has (100), pass it and still fit (134), or pass the document's limit (135).
@pytest.mark.parametrize("n,fits", [(100, True), (134, True), (135, False)])
def test_vertical_merge_at_the_budget_edge(n, fits):
    source = doc([table([spec()] * n, [row(*[tcell("x", rs=n)] * n)] + [row()] * (n - 1))])
    if fits:
        t = tbl(convert(source))
        assert len(t.findall(w("tr"))) == n
        assert all(len(r.findall(w("tc"))) == n for r in t.findall(w("tr")))
    else:
        with pytest.raises(RuntimeError) as info:
            zurezor.convert("json", "docx", source)
        assert str(info.value) == "rendering this document would produce output far larger than the document itself"


def test_huge_column_span_fails_with_the_output_error():
    with pytest.raises(RuntimeError) as info:
        zurezor.convert("json", "docx", doc([table([], [row(tcell("x", cs=2 ** 62))])]))
    assert str(info.value) == "rendering this document would produce output far larger than the document itself"


def test_deeply_nested_tables():
    def make(depth):
        open_ = ('{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]],'
                 '[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[')
        close = ']]]]]]],[["",[],[]],[]]]}'
        return ('{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[' + open_ * depth
                + json.dumps({"t": "Plain", "c": [s("leaf")]}) + close * depth + ']}')

    out = growth.scaled(make, lambda text: zurezor.convert("json", "docx", text), 1000)
    assert "leaf" in text_of(body(zipfile.ZipFile(io.BytesIO(out))))


def test_python_docx_reads_tables(tmp_path):
    docx = pytest.importorskip("docx", reason="python-docx not installed")
    rows = [row(tcell("big", cs=2), tcell("c")), row(tcell("d"), tcell("e", rs=2), tcell("f")), row(tcell("g"), tcell("h"))]
    path = tmp_path / "t.docx"
    path.write_bytes(zurezor.convert("json", "docx", doc([table([spec()] * 3, rows)])))
    d = docx.Document(str(path))
    t = d.tables[0]
    assert [[c.text for c in r.cells] for r in t.rows] == [["big", "big", "c"], ["d", "e", "f"], ["g", "e", "h"]]


def test_libreoffice_keeps_tables(tmp_path):
    soffice()
    files = []
    cases = {
        "merged": doc([table([spec()] * 3, [row(tcell("m1", rs=2, cs=2), tcell("m2")), row(tcell("m3"))])]),
        "nospecs": doc([table([], [row(tcell("n1"), tcell("n2")), row()])]),
        "inlist": doc([{"t": "BulletList", "c": [[{"t": "Plain", "c": [s("i")]}, table([spec()], [row(tcell("l1"))])]]}]),
    }
    for name, src in cases.items():
        path = tmp_path / (name + ".docx")
        path.write_bytes(zurezor.convert("json", "docx", src))
        files.append(str(path))
    out = tmp_path / "out"
    env = {"HOME": str(tmp_path), "PATH": "/usr/bin:/bin"}
    soffice_convert(files, "odt", out, tmp_path, env=env)
    wants = {"merged": ["m1", "m2", "m3"], "nospecs": ["n1", "n2"], "inlist": ["l1"]}
    for name, texts in wants.items():
        content = zipfile.ZipFile(out / (name + ".odt")).read("content.xml").decode()
        start = content.index("<table:table ")
        end = content.index("</table:table>")
        for text in texts:
            assert start < content.index(">%s<" % text) < end, (name, text)
