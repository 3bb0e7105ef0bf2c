"""DOCX lists and numbering, definition lists, figures and captions."""
import io
import json
import zipfile
import xml.etree.ElementTree as ET

import pytest

import zurezor
import growth

from test_docx_writer import (W, w, doc, s, SP, attr, convert, part, body, style_of, text_of, paragraphs)
from trees import para_of


def numbering_of(p):
    num = p.find(w("pPr") + "/" + w("numPr"))
    if num is None:
        return None
    return (num.find(w("ilvl")).get(w("val")), num.find(w("numId")).get(w("val")))


def list_shape(z):
    return [(style_of(p), numbering_of(p), text_of(p)) for p in body(z).iter(w("p"))]


def nums(z):
    n = part(z, "word/numbering.xml")
    abstracts = [a.get(w("abstractNumId")) for a in n.findall(w("abstractNum"))]
    instances = [(x.get(w("numId")), x.find(w("abstractNumId")).get(w("val")),
                  [o.find(w("startOverride")).get(w("val")) for o in x.findall(w("lvlOverride"))])
                 for x in n.findall(w("num"))]
    return abstracts, instances


@pytest.mark.parametrize("src, expected", [
    ("- a\n- b\n- c\n", [("Compact", ("0", "1001"), "a"), ("Compact", ("0", "1001"), "b"), ("Compact", ("0", "1001"), "c")]),
    ("1. a\n\n   more\n\n2. b\n", [(None, ("0", "1001"), "a"), (None, ("0", "1000"), "more"), (None, ("0", "1001"), "b")]),
    ("- - inner\n  - two\n- outer\n", [("Compact", ("0", "1001"), ""), ("Compact", ("1", "1002"), "inner"),
                                       ("Compact", ("1", "1002"), "two"), ("Compact", ("0", "1001"), "outer")]),
    ("- a\n\n  > q\n", [(None, ("0", "1001"), "a"), ("BlockText", ("0", "1000"), "q")]),
    ("- ```\n  code\n  ```\n", [("SourceCode", ("0", "1001"), "code")]),
    ("- # Head\n", [("Heading1", ("0", "1001"), "Head")]),
    ("- a\n\n  ::: {custom-style=\"Note Style\"}\n  x\n  :::\n", [(None, ("0", "1001"), "a"), ("NoteStyle", None, "x")]),
    ("- a\n\n  ::: plain\n  x\n  :::\n", [(None, ("0", "1001"), "a"), (None, ("0", "1000"), "x")]),
    ("- a\n\n  ---\n", [(None, ("0", "1001"), "a"), (None, None, "")]),
    ("- [ ] one\n- [x] two\n", [("Compact", ("0", "1001"), "one"), ("Compact", ("0", "1002"), "two")]),
    ("> - a\n", [("Compact", ("0", "1001"), "a")]),
])
def test_list_paragraphs(src, expected):
    assert list_shape(convert(src, fmt="markdown")) == expected


def test_numbering_definitions_follow_the_lists():
    z = convert("- [ ] a\n- [x] b\n- [ ] c\n\n1. x\n\n<!-- -->\n\n1. y\n\n<!-- -->\n\n12. z\n\n<!-- -->\n\n15. w\n",
                fmt="markdown")
    abstracts, instances = nums(z)
    assert abstracts == ["990", "992", "993", "99411", "99419"]
    assert instances == [("1000", "990", []), ("1001", "992", []), ("1002", "993", []), ("1003", "992", []),
                         ("1004", "99411", ["1"] * 9), ("1005", "99411", ["1"] * 9),
                         ("1006", "99419", ["12"] * 9), ("1007", "99419", ["15"] * 9)]
    start = part(z, "word/numbering.xml").find(w("abstractNum") + "[@{%s}abstractNumId='99419']" % W)
    assert start.find(w("lvl") + "/" + w("start")).get(w("val")) == "12"


@pytest.mark.parametrize("start, style, delim, abstract, fmt, text", [
    (-3, "UpperAlpha", "TwoParens", "99830", "upperLetter", "(%1)"),
    (1, "LowerRoman", "OneParen", "99521", "lowerRoman", "%1)"),
    (2 ** 62, "Decimal", "Period", "99419", "decimal", "%1."),
    (5, "Example", "DefaultDelim", "99305", "decimal", "%1."),
])
def test_ordered_list_attributes(start, style, delim, abstract, fmt, text):
    ol = {"t": "OrderedList", "c": [[start, {"t": style}, {"t": delim}], [[para_of(s("x"))]]]}
    z = convert(doc([ol]))
    abstracts, instances = nums(z)
    assert abstracts == ["990", abstract]
    assert instances[1] == ("1001", abstract, [str(start)] * 9)
    lvl = part(z, "word/numbering.xml").findall(w("abstractNum"))[1].find(w("lvl"))
    assert lvl.find(w("start")).get(w("val")) == str(start)
    assert lvl.find(w("numFmt")).get(w("val")) == fmt
    assert lvl.find(w("lvlText")).get(w("val")) == text


def test_partly_ticked_list_is_a_bullet_list():
    items = [[{"t": "Plain", "c": [s("\u2610"), SP, s("one")]}], [{"t": "Plain", "c": [s("two")]}]]
    z = convert(doc([{"t": "BulletList", "c": items}]))
    assert [(numbering_of(p), text_of(p)) for p in body(z).iter(w("p"))] == [
        (("0", "1001"), "\u2610 one"), (("0", "1001"), "two")]
    assert nums(z)[0] == ["990", "991"]


def test_empty_bullet_list_registers_an_instance():
    z = convert(doc([{"t": "BulletList", "c": []}, para_of(s("x"))]))
    assert paragraphs(z) == [("FirstParagraph", "x")]
    assert nums(z)[1] == [("1000", "990", []), ("1001", "991", [])]


def test_levels_stop_at_the_last_definition():
    node = [para_of(s("leaf"))]
    for _ in range(12):
        node = [{"t": "BulletList", "c": [node]}]
    z = convert(doc(node))
    levels = [numbering_of(p)[0] for p in body(z).iter(w("p"))]
    assert levels == [str(min(i, 8)) for i in range(12)]


def test_deep_lists_render():
    def make(depth):
        return ('{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[' + '{"t":"BulletList","c":[[' * depth
                + '{"t":"Plain","c":[{"t":"Str","c":"leaf"}]}' + ']]}' * depth + ']}')

    z = zipfile.ZipFile(io.BytesIO(growth.scaled(make, lambda src: zurezor.convert("json", "docx", src), 5000)))
    assert "leaf" in text_of(body(z))


def test_definition_lists():
    dl = {"t": "DefinitionList", "c": [[[], [[para_of(s("d1"))], [{"t": "CodeBlock", "c": [attr(), "c"]}]]],
                                       [[s("T")], [[{"t": "Plain", "c": [s("d2")]}]]]]}
    assert paragraphs(convert(doc([dl]))) == [("Definition", "d1"), ("SourceCode", "c"), ("DefinitionTerm", "T"),
                                              ("Definition", "d2")]


def figure(ident, caption, blocks):
    return {"t": "Figure", "c": [attr(ident), [None, caption], blocks]}


def test_figure_table_and_captions():
    fig = figure("f1", [para_of(s("Cap"))], [para_of(s("a")), para_of(), {"t": "CodeBlock", "c": [attr(), "c"]}])
    z = convert(doc([fig]))
    b = body(z)
    assert [el.tag.split("}")[1] for el in b] == ["bookmarkStart", "tbl", "p", "bookmarkEnd", "sectPr"]
    tbl = b.find(w("tbl"))
    pr = tbl.find(w("tblPr"))
    assert [c.tag.split("}")[1] for c in pr] == ["tblStyle", "tblW", "jc", "tblLook"]
    assert pr.find(w("tblStyle")).get(w("val")) == "FigureTable"
    assert tbl.find(w("tblGrid") + "/" + w("gridCol")).get(w("w")) == "7920"
    cell = tbl.find(w("tr") + "/" + w("tc"))
    assert [(style_of(p), text_of(p)) for p in cell.findall(w("p"))] == [("Compact", "a"), ("SourceCode", "c")]
    assert cell.find(w("p") + "/" + w("pPr") + "/" + w("jc")).get(w("val")) == "center"
    assert (style_of(b[2]), text_of(b[2])) == ("ImageCaption", "Cap")
    empty = convert(doc([figure("", [], [])]))
    cell = body(empty).find(w("tbl") + "/" + w("tr") + "/" + w("tc"))
    assert [len(p) for p in cell.findall(w("p"))] == [1]


def test_native_numbering_of_figure_captions():
    figs = [figure("", [para_of(s("One"))], [para_of(s("a"))]), figure("", [para_of(s("Two")), para_of(s("more"))], [para_of(s("b"))])]
    z = convert(doc(figs), to="docx+native_numbering")
    caps = [p for p in body(z).findall(w("p")) if style_of(p) == "ImageCaption"]
    assert [text_of(p) for p in caps] == ["Figure\u00a01: One", "Figure\u00a02: Two", "more"]
    second = caps[1]
    kids = [c.tag.split("}")[1] for c in second]
    assert kids[:5] == ["pPr", "bookmarkStart", "r", "fldSimple", "bookmarkEnd"]
    assert second.find(w("bookmarkStart")).get(w("name")) == "ref_fig2"
    field = second.find(w("fldSimple"))
    assert field.get(w("instr")) == "SEQ Figure \\* ARABIC "
    assert field.find(w("r") + "/" + w("t")).get("{http://www.w3.org/XML/1998/namespace}space") is None
    plain = convert(doc(figs))
    assert [text_of(p) for p in body(plain).findall(w("p")) if style_of(p) == "ImageCaption"] == ["One", "Two", "more"]


def test_python_docx_reads_list_numbering(tmp_path):
    docx = pytest.importorskip("docx", reason="python-docx not installed")
    path = tmp_path / "lists.docx"
    path.write_bytes(zurezor.convert("markdown", "docx", "- a\n  - b\n\n1. c\n"))
    d = docx.Document(str(path))
    got = [(p.text, p._p.pPr.numPr.ilvl.val, p._p.pPr.numPr.numId.val) for p in d.paragraphs if p.text]
    assert got == [("a", 0, 1001), ("b", 1, 1002), ("c", 0, 1003)]
