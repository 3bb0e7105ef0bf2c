"""The notebook writer: cells, ids, metadata, outputs, media, printing, hostile input."""
import json

import pytest

import zurezor
import growth
from trees import para

EMPTY = '{\n "cells": [],\n "nbformat": 4,\n "nbformat_minor": 5,\n "metadata": {}\n}'


def nb(text, fmt="markdown", **opts):
    return json.loads(zurezor.convert(fmt, "ipynb", text, **opts))


def cells(text, fmt="markdown", **opts):
    return nb(text, fmt, **opts)["cells"]


def doc(blocks, meta=None):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": meta or {}, "blocks": blocks})


def div(ident, classes, kvs, content):
    return {"t": "Div", "c": [[ident, classes, kvs], content]}


def code(text):
    return {"t": "CodeBlock", "c": [["", [], []], text]}


def raw(fmt, text):
    return {"t": "RawBlock", "c": [fmt, text]}


def image(url, kvs=()):
    return {"t": "Para", "c": [{"t": "Image", "c": [["", [], list(kvs)], [], [url, ""]]}]}


def notebook(cell_list, metadata=None):
    return json.dumps({"cells": cell_list, "metadata": metadata or {}, "nbformat": 4, "nbformat_minor": 5})


PNG = "iVBORw0KGgo="


def test_empty_document_six_lines():
    assert zurezor.convert("markdown", "ipynb", "") == EMPTY


@pytest.mark.parametrize("blocks, want", [
    # (blocks, [(cell_type, source)])
    ([para("a"), para("b")], [("markdown", ["a\n", "\n", "b"])]),
    ([para("a"), div("", ["cell", "code"], [], [code("x")]), div("", ["cell", "raw"], [], [raw("latex", "y")]),
      para("b")],
     [("markdown", ["a"]), ("code", ["x"]), ("raw", ["y"]), ("markdown", ["b"])]),
    ([div("", ["cell", "raw", "code"], [], [code("c1"), code("c2")])], [("code", ["c1"])]),
    ([div("", ["cell", "code"], [], [para("no code")])], [("code", [])]),
    ([div("", ["cell", "markdown"], [], [para("m")])], [("markdown", ["m"])]),
    ([div("", ["x"], [], [div("", ["cell", "code"], [], [code("z")])])], [("markdown", ["    z"])]),
])
def test_cutting_into_cells(blocks, want):
    got = [(c["cell_type"], c["source"]) for c in cells(doc(blocks), "json")]
    assert got == want


def test_source_lines():
    cs = cells(doc([div("", ["cell", "code"], [], [code("a\nb\n")]), div("", ["cell", "code"], [], [code("a\r\nb")])]),
               "json")
    assert cs[0]["source"] == ["a\n", "b\n"]
    assert cs[1]["source"] == ["a\r\n", "b"]


def test_id_vectors_and_identifiers():
    cs = cells(doc([div("", ["cell", "code"], [], [])]), "json")
    assert cs[0]["id"] == "07fc2807-b4bd-4d5d-9707-ae596c96e438"
    cs = cells(doc([div("", ["cell", "code"], [], [code("abc")])]), "json")
    assert cs[0]["id"] == "fab56d30-ad3d-4133-99e9-6e054ae874d2"
    cs = cells(doc([div("intro", ["cell", "code"], [], []), div("", ["cell", "code"], [], [])]), "json")
    assert cs[0]["id"] == "intro"
    other = cells(doc([div("", ["cell", "code"], [], []), div("", ["cell", "code"], [], [])]), "json")
    assert cs[1]["id"] == other[1]["id"] != other[0]["id"]


@pytest.mark.parametrize("ident", ["a b", "x" * 65, "é", "a.b"])
def test_identifiers_nbformat_rejects_are_hashed(ident):
    cs = cells(doc([div(ident, ["cell", "code"], [], [])]), "json")
    assert cs[0]["id"] == "07fc2807-b4bd-4d5d-9707-ae596c96e438"


def test_repeated_identifier_is_hashed_and_others_keep_theirs():
    cs = cells(doc([div("a", ["cell", "code"], [], []), div("a", ["cell", "code"], [], []),
                    div("b", ["cell", "code"], [], [])]), "json")
    assert cs[0]["id"] == "a" and cs[2]["id"] == "b"
    assert len(cs[1]["id"]) == 36
    assert cells(doc([div("x" * 64, ["cell", "code"], [], [])]), "json")[0]["id"] == "x" * 64


@pytest.mark.parametrize("value, want", [
    ("12", 12), ("+07", 7), ("abc", None), ("", None), (" 1", None), ("1.5", None),
    ("99999999999999999999", None), ("-3", None), ("-0", 0), ("0", 0),
])
def test_execution_count(value, want):
    c = cells(doc([div("", ["cell", "code"], [["execution_count", value], ["execution_count", "5"]], [])]),
              "json")[0]
    assert c["execution_count"] == want
    assert c["metadata"] == {}


def test_attribute_metadata_sorted_parsed_and_keys_once():
    c = cells(doc([div("", ["cell", "code"], [["b", "2"], ["a", "[1, 2]"], ["x", "hello"], ["b", "3"]], [])]),
              "json")[0]
    assert list(c["metadata"].items()) == [("a", [1, 2]), ("b", 3), ("x", "hello")]
    text = zurezor.convert("json", "ipynb", doc([div("", ["cell", "code"], [["k", '{"a": 1, "a": 2}']], [])]))
    assert text.count('"a"') == 1
    assert json.loads(text)["cells"][0]["metadata"] == {"k": {"a": 2}}


@pytest.mark.parametrize("value, want", [
    ('{"k": [1, 2.5, null, false]}', {"k": [1, 2.5, None, False]}),
    ("[1, 2,]", "[1, 2,]"), ('"\\u0041"', "A"), ('"\\ud83d\\ude00"', '"\\ud83d\\ude00"'),
    ("-", "-"), ("1e", "1e"), (" true ", True), ("trueish", "trueish"), ("01", "01"), ("1.", "1."),
    ("", ""), ("42", 42),
])
def test_parse_metadata_value(value, want):
    c = cells(doc([div("", ["cell", "markdown"], [["v", value]], [para("p")])]), "json")[0]
    assert c["metadata"]["v"] == want


def test_number_text_kept_and_escaping():
    text = zurezor.convert("json", "ipynb", doc([div("", ["cell", "code"], [["n", "1E+3"], ["m", "-0.50"]],
                                                      [code("\t\x0c\x08\x1fé/\x7f\"\\")])]))
    assert '"m": -0.50' in text and '"n": 1E+3' in text
    assert '"\\t\\u000c\\u0008\\u001fé/\x7f\\"\\\\"' in text


def test_printer_layout():
    text = zurezor.convert("json", "ipynb", doc([div("", ["cell", "code"], [["s", '["x", "y"]'], ["e", "{}"], ["a", "[]"]], [])]))
    assert '   "metadata": {\n    "a": [],\n    "e": {},\n    "s": [\n     "x",\n     "y"\n    ]\n   },\n' in text


def test_raw_cells():
    c = cells(doc([div("", ["cell", "raw"], [["k", "v"]], [para("x"), raw("latex", "\\x"), raw("html", "h")])]), "json")[0]
    assert c == {"cell_type": "raw", "metadata": {"raw_mimetype": "text/latex"}, "source": ["\\x"], "id": c["id"]}
    c = cells(doc([div("", ["cell", "raw"], [], [])]), "json")[0]
    assert c["metadata"] == {} and c["source"] == []
    for fmt, mime in [("HTML", "HTML"), ("html5", "text/html"), ("tex", "tex"), ("rst", "text/restructuredtext"),
                      ("revealjs", "text/html"), ("asciidoc", "text/asciidoc"), ("markdown", "text/markdown")]:
        assert cells(doc([div("", ["cell", "raw"], [], [raw(fmt, "x")])]), "json")[0]["metadata"] == {"raw_mimetype": mime}


def test_notebook_metadata():
    meta = {"jupyter": {"t": "MetaMap", "c": {
        "kernelspec": {"t": "MetaMap", "c": {"name": {"t": "MetaString", "c": "python3"}}},
        "nbformat": {"t": "MetaString", "c": "4"}, "nbformat_minor": {"t": "MetaString", "c": "5"},
        "l": {"t": "MetaList", "c": [{"t": "MetaMap", "c": {"b": {"t": "MetaBool", "c": True}}}]},
        "i": {"t": "MetaInlines", "c": [{"t": "Emph", "c": [{"t": "Str", "c": "em"}]}]},
        "bl": {"t": "MetaBlocks", "c": [para("p"), {"t": "BulletList", "c": [[para("x")]]}, code("c")]}}},
        "title": {"t": "MetaString", "c": "T"}}
    got = nb(doc([], meta), "json")["metadata"]
    assert got == {"bl": "p\n\n\n\nc", "i": "em", "kernelspec": {"name": "python3"}, "l": [{"b": True}]}
    assert nb(doc([], {"jupyter": {"t": "MetaString", "c": "x"}}), "json")["metadata"] == {}


def test_markdown_cells_use_fixed_extensions():
    src = "".join(cells("Some ~~gone~~ text with $x$\n\n| a | b |\n|---|---|\n| 1 | 2 |\n")[0]["source"])
    assert src == "Some ~~gone~~ text with $x$\n\n| a   | b   |\n|-----|-----|\n| 1   | 2   |"


def test_outputs():
    out = [
        div("", ["output", "stream"], [], []),
        div("", ["output", "stream", "stderr"], [], [code("e\n")]),
        div("", ["stream", "output"], [], []),
        div("", ["output"], [], [code("one"), code("two")]),
        div("", ["output", "execute_result"], [["execution_count", "4"]], [raw("html", "<b>"), code("t")]),
        div("", ["output", "error"], [], []),
        div("", ["output", "error"], [["ename", "E"], ["evalue", "v"]], [code("tb1\ntb2")]),
        div("", ["output", "display_data"], [], [{"t": "Para", "c": [{"t": "Link", "c": [["", [], []], [
            {"t": "Image", "c": [["", [], []], [], ["missing.png", ""]]}], ["u", ""]]}]}]),
    ]
    c = cells(doc([div("", ["cell", "code"], [], [code("x")] + out)]), "json")[0]
    assert c["outputs"] == [
        {"output_type": "stream", "name": "stdout", "text": []},
        {"output_type": "stream", "name": "stderr", "text": ["e\n"]},
        {"output_type": "display_data", "metadata": {}, "data": {}},
        {"output_type": "display_data", "metadata": {}, "data": {"text/plain": ["two"]}},
        {"output_type": "execute_result", "execution_count": 4, "metadata": {},
         "data": {"text/html": ["<b>"], "text/plain": ["t"]}},
        {"output_type": "error", "ename": "", "evalue": "", "traceback": []},
        {"output_type": "error", "ename": "E", "evalue": "v", "traceback": ["tb1\n", "tb2"]},
        {"output_type": "display_data", "metadata": {}, "data": {}},
    ]


@pytest.mark.parametrize("path, detail", [
    ("fig.png", 'an image output references the file "fig.png", whose bytes are not available'),
    ('a"b\\c.png', 'an image output references the file "a\\"b\\\\c.png", whose bytes are not available'),
])
def test_missing_media_error(path, detail):
    with pytest.raises(Exception) as e:
        zurezor.convert("json", "ipynb", doc([div("", ["cell", "code"], [], [div("", ["output"], [], [image(path)])])]))
    assert detail in str(e.value)


def test_media_from_the_notebook_reader():
    svg = "<svg>\n<g/>\n</svg>\n"
    src = notebook([
        {"cell_type": "markdown", "metadata": {}, "source": ["![x](attachment:a.png) ![y](attachment:a.png)"],
         "attachments": {"a.png": {"image/png": PNG}}, "id": "m1"},
        {"cell_type": "code", "execution_count": 2, "metadata": {}, "source": ["x"], "id": "c1", "outputs": [
            {"output_type": "display_data", "metadata": {"width": 30}, "data": {"image/png": PNG}},
            {"output_type": "display_data", "metadata": {}, "data": {"image/svg+xml": svg}}]}])
    cs = nb(src, "ipynb")["cells"]
    name = list(cs[0]["attachments"])[0]
    assert cs[0]["attachments"] == {name: {"image/png": PNG + "\n"}}
    assert "".join(cs[0]["source"]).count("attachment:" + name) == 2
    outs = cs[1]["outputs"]
    assert outs[0]["data"] == {"image/png": PNG + "\n"}
    assert outs[1]["data"] == {"image/svg+xml": ["<svg>\n", "<g/>\n", "</svg>\n"]}


def test_long_base64_lines():
    import base64
    data = base64.b64encode(bytes(range(256)) * 3).decode()
    src = notebook([{"cell_type": "code", "execution_count": None, "metadata": {}, "source": [], "id": "c",
                     "outputs": [{"output_type": "display_data", "metadata": {}, "data": {"image/png": data}}]}])
    got = nb(src, "ipynb")["cells"][0]["outputs"][0]["data"]["image/png"]
    assert got.endswith("\n") and all(len(line) <= 76 for line in got.split("\n"))
    assert base64.b64decode(got) == bytes(range(256)) * 3


CORPUS = [
    ("markdown", "# Title\n\nSome *text* and a [link](http://x).\n\n```python\nprint(1)\n```\n"),
    ("markdown", "::: {.cell .code execution_count=-3 #a\\ b}\n```\nx\n```\n:::\n\n"
                 "::: {.cell .code #dup}\n```\ny\n```\n:::\n\n::: {.cell .code #dup}\n:::\n\n"
                 "::: {.cell .raw}\n```{=latex}\n\\x\n```\n:::\n\n::: {.cell .markdown k='{\"a\":1,\"a\":2}'}\nm\n:::\n"),
    ("json", doc([div("x" * 80, ["cell", "code"], [["execution_count", "3"], ["tags", '["a"]'], ["tags", "[]"]],
                      [code("x"), div("", ["output", "stream"], [], [code("o\n")]),
                       div("", ["output", "execute_result"], [["execution_count", "-1"]], [code("a"), code("b")]),
                       div("", ["output", "error"], [], [code("t")]),
                       div("", ["output"], [], [raw("html", "<i>")])]),
                  para("tail \x01 end")],
                 {"jupyter": {"t": "MetaMap", "c": {"kernelspec": {"t": "MetaMap", "c": {
                     "name": {"t": "MetaString", "c": "python3"},
                     "display_name": {"t": "MetaString", "c": "Python 3"}}}}}})),
    ("ipynb", notebook([
        {"cell_type": "markdown", "metadata": {}, "source": ["![x](attachment:a.png)"],
         "attachments": {"a.png": {"image/png": PNG}}, "id": "m1"},
        {"cell_type": "code", "execution_count": 1, "metadata": {"tags": ["t"]}, "source": ["x = 1\n", "x"],
         "id": "c1", "outputs": [
             {"output_type": "execute_result", "execution_count": 1, "metadata": {}, "data": {"text/plain": ["1"]}},
             {"output_type": "display_data", "metadata": {}, "data": {"image/png": PNG}},
             {"output_type": "stream", "name": "stderr", "text": ["w\n"]},
             {"output_type": "error", "ename": "E", "evalue": "v", "traceback": ["a", "b"]}]},
        {"cell_type": "raw", "metadata": {"raw_mimetype": "text/html"}, "source": ["<p>"], "id": "r1"}],
        {"kernelspec": {"name": "python3", "display_name": "Python 3", "language": "python"}})),
]


@pytest.mark.parametrize("fmt, text", CORPUS)
def test_nbformat_accepts(fmt, text):
    nbformat = pytest.importorskip("nbformat", reason="nbformat not installed")
    import warnings
    out = zurezor.convert(fmt, "ipynb", text)
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # a repaired (duplicate) cell id warns
        nbformat.validate(nbformat.reads(out, 4))
    ids = [c["id"] for c in json.loads(out)["cells"]]
    assert len(ids) == len(set(ids))


@pytest.mark.parametrize("fmt, text", CORPUS)
def test_read_back(fmt, text):
    out = zurezor.convert(fmt, "ipynb", text)
    again = zurezor.convert("ipynb", "ipynb", out)
    first, second = json.loads(out)["cells"], json.loads(again)["cells"]
    assert [c["cell_type"] for c in first] == [c["cell_type"] for c in second]
    for a, b in zip(first, second):
        if "attachments" not in a:
            assert a["source"] == b["source"]
        # the reader joins traceback entries with line feeds, so only their text is compared
        strip = [{k: v for k, v in o.items() if k != "traceback"} for o in a.get("outputs", [])]
        assert strip == [{k: v for k, v in o.items() if k != "traceback"} for o in b.get("outputs", [])]
    # without attachments (renamed by the reader) and tracebacks (joined by the reader), a notebook
    # written by us reads back to the same tree and is written again unchanged
    if '"attachments"' not in out and '"traceback"' not in out:
        assert again == out
        assert zurezor.convert("ipynb", "json", out) == zurezor.convert("ipynb", "json", again)


def deep(n):
    return "[" * n + "]" * n


def deep_metadata(n):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "blocks": [], "meta": {"jupyter": "@"}}).replace(
        '"@"', '{"t":"MetaMap","c":{"k":' + '{"t":"MetaList","c":[' * n + ']}' * n + '}}')


# (name, input of size n, n): written at n and 4n, each must take about linear time.
PATHOLOGICAL = [
    ("very deep attribute value", lambda n: doc([div("", ["cell", "code"], [["k", deep(n)]], [])]), 250000),
    ("attribute value just past the depth limit", lambda n: doc([div("", ["cell", "code"], [["k", deep(n)]], [])]), 513),
    ("deep metadata map", deep_metadata, 2000),
    ("very deep metadata", deep_metadata, 62500),
    ("many 512-deep values", lambda n: doc([div("", ["cell", "code"], [["k%d" % i, deep(512)] for i in range(n)], [])]),
     10),
    ("many cells", lambda n: doc([div("", ["cell", "code"], [], [code("x")])] * n), 5000),
    ("wide table", lambda n: "| " + " | ".join(["a"] * n) + " |\n|" + "---|" * n + "\n" +
     ("| " + " | ".join(["b"] * n) + " |\n") * 50, 500),
    ("long run of blocks", lambda n: "para\n\n" * n, 12500),
]


@pytest.mark.parametrize("name, make, n", PATHOLOGICAL, ids=[p[0] for p in PATHOLOGICAL])
def test_pathological(name, make, n):
    def write(text):
        return zurezor.convert("json" if text.startswith("{") else "markdown", "ipynb", text)

    out = growth.scaled(make, growth.outcome(write), n)
    if isinstance(out, str):
        json.loads(out)
    else:  # only the budget error or a reader limit is acceptable
        assert "too large" in str(out) or "nest" in str(out).lower() or "deep" in str(out).lower(), str(out)


def test_deep_value_kept_as_string():
    c = cells(doc([div("", ["cell", "code"], [["k", deep(513)], ["j", deep(512)]], [])]), "json")[0]
    assert c["metadata"]["k"] == deep(513)
    assert isinstance(c["metadata"]["j"], list)


def test_markdown_cells_take_no_copy_of_the_document():
    # A body without cells is one Markdown cell written from the document itself: the notebook's
    # peak stays near the Markdown writer's own, where a copy of the tree would add most of a
    # second document's worth.
    piece = ("Some *emphasis* and a [link](http://example.com/x) with `code`, words words.\n\n"
             "- item one\n- item **two**\n\n")
    text = (piece * (2_000_000 // len(piece))).encode()
    result, markdown_mib = growth.peak_growth_mib("markdown", "markdown", text)
    assert result == "ok"
    result, ipynb_mib = growth.peak_growth_mib("markdown", "ipynb", text)
    assert result == "ok"
    assert ipynb_mib <= markdown_mib * 1.3 + 4, (ipynb_mib, markdown_mib)
