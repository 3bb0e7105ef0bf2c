"""The Jupyter notebook reader, read through convert(..., 'json'): versions, metadata, cells,
outputs and errors, on hand-written notebooks and on notebooks that nbformat writes."""
import base64
import hashlib
import json

import pytest

import zurezor
import growth

from trees import attr, nodes, para, words

ESC = "\x1b"


# ---- builders -------------------------------------------------------------------------------

def nb(*cells, minor=5, metadata=None, **top):
    doc = {"nbformat": 4, "nbformat_minor": minor, "metadata": {} if metadata is None else metadata,
           "cells": list(cells)}
    doc.update(top)
    return doc


def md(source, id=None, **extra):
    cell = {"cell_type": "markdown", "metadata": {}, "source": source}
    if id is not None:
        cell["id"] = id
    cell.update(extra)
    return cell


def code(source, outputs=(), count=None, **extra):
    cell = {"cell_type": "code", "metadata": {}, "source": source, "outputs": None if outputs is None else list(outputs),
            "execution_count": count}
    cell.update(extra)
    return cell


def raw(source, metadata=None):
    return {"cell_type": "raw", "metadata": {} if metadata is None else metadata, "source": source}


def div(classes, blocks, kvs=(), ident=""):
    return {"t": "Div", "c": [attr(ident, classes, kvs), blocks]}


def cell_div(kind, blocks, kvs=(), ident=""):
    return div(["cell", kind], blocks, kvs, ident)


def codeblock(text, classes=()):
    return {"t": "CodeBlock", "c": [attr("", classes), text]}


def rawblock(fmt, text):
    return {"t": "RawBlock", "c": [fmt, text]}


def header(level, ident, text):
    return {"t": "Header", "c": [level, attr(ident), words(text)]}


def image(target, kvs=()):
    return {"t": "Image", "c": [attr("", (), kvs), [], [target, ""]]}


def sha1_name(data, ext):
    return hashlib.sha1(data).hexdigest() + "." + ext


def b64(data):
    return base64.b64encode(data).decode()


def read(notebook, fmt="ipynb"):
    text = notebook if isinstance(notebook, str) else json.dumps(notebook)
    return json.loads(zurezor.convert(fmt, "json", text))


def jupyter_meta(notebook):
    return read(notebook)["meta"]["jupyter"]["c"]


def ms(s):
    return {"t": "MetaString", "c": s}


PNG = b"\x89PNG\r\n\x1a\nfake image bytes"


# ---- versions and notebook metadata ---------------------------------------------------------

def test_array_input_is_not_a_notebook():
    # Other JSON is refused rather than read as an empty notebook.
    with pytest.raises(RuntimeError) as e:
        read("[1, 2]")
    assert str(e.value) == "JSON error: not a notebook: the top-level value is not an object"


VERSIONS = [
    # (name, top-level members, major, minor)
    ("4.5", {"nbformat": 4, "nbformat_minor": 5}, "4", "5"),
    ("float 3.0 counts as 4", {"nbformat": 3.0}, "4", "0"),
    ("string counts as 4", {"nbformat": "3"}, "4", "0"),
    ("missing counts as 4", {"cells": []}, "4", "0"),
    ("unsigned beyond the signed range counts as 4", {"nbformat": 2**64 - 1}, "4", "0"),
    ("later major versions read", {"nbformat": 5, "nbformat_minor": 1}, "5", "1"),
    ("float minor is 0", {"nbformat_minor": 2.0}, "4", "0"),
    ("string minor is 0", {"nbformat_minor": "3"}, "4", "0"),
]


@pytest.mark.parametrize("name,top,major,minor", VERSIONS, ids=[v[0] for v in VERSIONS])
def test_versions(name, top, major, minor):
    meta = jupyter_meta(json.dumps(top))
    assert meta == {"nbformat": ms(major), "nbformat_minor": ms(minor)}


@pytest.mark.parametrize("version", [3, 0, -1, -(2**63)])
def test_old_versions_fail(version):
    with pytest.raises(RuntimeError) as info:
        read({"nbformat": version, "cells": []})
    assert str(info.value) == ("unsupported format: notebook format version %d "
                               "(only nbformat 4 and later are read)" % version)


METADATA = [
    # (name, JSON text of a metadata member, expected MetaValue)
    ("string", '"x y"', ms("x y")),
    ("null", "null", ms("")),
    ("boolean", "true", {"t": "MetaBool", "c": True}),
    ("integer", "-5", ms("-5")),
    ("unsigned beyond the signed range", "18446744073709551615", ms("18446744073709551615")),
    ("float with a fraction", "2.5", ms("2.5")),
    ("integral float", "3.0", ms("3")),
    ("integral float with exponent", "1e20", ms("1" + "0" * 20)),
    ("large integral float keeps its written digits", "1e23", ms("1" + "0" * 23)),
    ("negative zero", "-0.0", ms("0")),
    ("zero float", "0.0", ms("0")),
    ("negative integral float", "-42.0", ms("-42")),
    ("small float in general form", "1e-7", ms("1.0e-7")),
    ("large float with a fraction", "123456789.5", ms("1.234567895e8")),
    ("array of objects", '[{"a": 1}, {"b": [null]}]',
     {"t": "MetaList", "c": [{"t": "MetaMap", "c": {"a": ms("1")}},
                             {"t": "MetaMap", "c": {"b": {"t": "MetaList", "c": [ms("")]}}}]}),
    ("later duplicate member wins", '{"a": 1, "a": 2}', {"t": "MetaMap", "c": {"a": ms("2")}}),
]


@pytest.mark.parametrize("name,value,expected", METADATA, ids=[m[0] for m in METADATA])
def test_metadata_values(name, value, expected):
    meta = jupyter_meta('{"nbformat": 4, "metadata": {"m": %s}}' % value)
    assert meta["m"] == expected


def test_metadata_versions_replace_members_of_those_names():
    meta = jupyter_meta(nb(minor=2, metadata={"nbformat": 99, "nbformat_minor": "x", "title": "T"}))
    assert meta == {"nbformat": ms("4"), "nbformat_minor": ms("2"), "title": ms("T")}


LANGUAGES = [
    ("no metadata", None, "python"),
    ("kernel language", {"kernelspec": {"language": "R"}}, "R"),
    ("empty language kept", {"kernelspec": {"language": ""}}, ""),
    ("language not a string", {"kernelspec": {"language": 3}}, "python"),
    ("kernelspec not an object", {"kernelspec": "julia"}, "python"),
]


@pytest.mark.parametrize("name,metadata,language", LANGUAGES, ids=[l[0] for l in LANGUAGES])
def test_language(name, metadata, language):
    notebook = nb(code("x = 1"))
    if metadata is None:
        del notebook["metadata"]
    else:
        notebook["metadata"] = metadata
    assert read(notebook)["blocks"] == [cell_div("code", [codeblock("x = 1", [language])])]


# ---- cells ----------------------------------------------------------------------------------

CELLS = [
    # (name, cells, expected blocks)
    ("heading cell and missing type dropped",
     [md("a"), {"cell_type": "heading", "source": "h", "level": 1}, {"source": "x"}, md("b")],
     [cell_div("markdown", [para("a")]), cell_div("markdown", [para("b")])]),
    ("cell type not a string dropped", [{"cell_type": 1, "source": "x"}, raw("r")],
     [cell_div("raw", [rawblock("ipynb", "r")])]),
    ("cell type is case-sensitive", [{"cell_type": "Code", "source": "x"}], []),
    ("cell id", [md("a", id="c1")], [cell_div("markdown", [para("a")], ident="c1")]),
    ("cell id not a string", [md("a", id=7)], [cell_div("markdown", [para("a")])]),
    ("execution count null", [code("x", count=None)], [cell_div("code", [codeblock("x", ["python"])])]),
    ("execution count before metadata", [code("x", count=7, metadata={"a": 1})],
     [cell_div("code", [codeblock("x", ["python"])], [("execution_count", "7"), ("a", "1")])]),
    ("execution count as float ignored", [code("x", count=7.0)],
     [cell_div("code", [codeblock("x", ["python"])])]),
    ("execution count read only for code", [md("a", execution_count=3)],
     [cell_div("markdown", [para("a")])]),
    ("metadata pairs in name order",
     [md("a", metadata={"tags": ["a"], "collapsed": False, "name": "x", "n": "12"})],
     [cell_div("markdown", [para("a")],
               [("collapsed", "false"), ("n", '"12"'), ("name", "x"), ("tags", '["a"]')])]),
    ("source as lines", [code(["a\n", "b"])], [cell_div("code", [codeblock("a\nb", ["python"])])]),
    ("source lines skip non-strings", [code(["a", 1, None, "b"])],
     [cell_div("code", [codeblock("ab", ["python"])])]),
    ("source as a number", [code(5)], [cell_div("code", [codeblock("", ["python"])])]),
    ("missing source", [{"cell_type": "raw"}], [cell_div("raw", [rawblock("ipynb", "")])]),
    ("outputs not an array", [code("x", outputs=None)], [cell_div("code", [codeblock("x", ["python"])])]),
    ("markdown cell is read as Markdown", [md("# Title\n\n*a* b")],
     [cell_div("markdown", [header(1, "title", "Title"),
                            {"t": "Para", "c": [{"t": "Emph", "c": [{"t": "Str", "c": "a"}]},
                                                {"t": "Space"}, {"t": "Str", "c": "b"}]}])]),
    ("empty markdown cell", [md("")], [cell_div("markdown", [])]),
]


@pytest.mark.parametrize("name,cells,expected", CELLS, ids=[c[0] for c in CELLS])
def test_cells(name, cells, expected):
    got = read(nb(*cells))["blocks"]
    assert got == expected, "\n got: %s\nwant: %s" % (json.dumps(got), json.dumps(expected))


ATTRIBUTE_VALUES = [
    # (JSON text of a metadata member, attribute text)
    ('""', '""'),
    ('"true"', '"true"'),
    ('"false"', '"false"'),
    ('"0123"', '"0123"'),
    ('"1.5"', "1.5"),
    ('"-1"', "-1"),
    ('"True"', "True"),
    ('"a \\"q\\""', 'a "q"'),
    ("true", "true"),
    ("null", "null"),
    ("1.0", "1.0"),
    ("0.5", "0.5"),
    ("1e20", "1.0e20"),
    ("-3", "-3"),
    ("18446744073709551615", "18446744073709551615"),
    ('{"b": 1, "a": [true, null, "x\\"y"]}', '{"a":[true,null,"x\\"y"],"b":1}'),
    ('["\\u00e9", "\\u0001", "\\n"]', '["\u00e9","\\u0001","\\n"]'),
    ("[]", "[]"),
    ("{}", "{}"),
]


@pytest.mark.parametrize("value,text", ATTRIBUTE_VALUES, ids=[a[0] for a in ATTRIBUTE_VALUES])
def test_attribute_values(value, text):
    notebook = '{"cells": [{"cell_type": "raw", "source": "", "metadata": {"v": %s}}]}' % value
    kvs = read(notebook)["blocks"][0]["c"][0][2]
    assert kvs == [["v", text]]


RAW_FORMATS = [
    ({"raw_mimetype": "text/html"}, "html"),
    ({"raw_mimetype": "text/latex"}, "latex"),
    ({"raw_mimetype": "application/pdf"}, "latex"),
    ({"raw_mimetype": "text/markdown"}, "markdown"),
    ({"raw_mimetype": "text/asciidoc"}, "asciidoc"),
    ({"raw_mimetype": "text/x-rst"}, "rst"),
    ({"raw_mimetype": "text/restructuredtext"}, "rst"),
    ({"raw_mimetype": "text/x-python"}, "text/x-python"),
    ({"raw_mimetype": ""}, ""),
    ({"format": "text/html"}, "html"),
    ({"format": "latex"}, "latex"),
    ({"raw_mimetype": 1, "format": "text/html"}, "ipynb"),
    ({"raw_mimetype": "text/latex", "format": "text/html"}, "latex"),
    ({}, "ipynb"),
    (None, "ipynb"),
]


@pytest.mark.parametrize("metadata,fmt", RAW_FORMATS, ids=[json.dumps(r[0]) for r in RAW_FORMATS])
def test_raw_formats(metadata, fmt):
    cell = raw("<b>x</b>", metadata)
    if metadata is None:
        del cell["metadata"]
    got = read(nb(cell))["blocks"][0]["c"][1]
    assert got == [rawblock(fmt, "<b>x</b>")]


# ---- attachments ----------------------------------------------------------------------------

def image_targets(blocks):
    return [x["c"][2][0] for x in nodes(blocks, "Image")]


ATTACHMENTS = [
    # (name, cell id, cell source, expected targets)
    ("id prefix", "c1", "![](attachment:img.png)", ["c1-img.png"]),
    ("no id", None, "![](attachment:img.png)", ["img.png"]),
    ("id not a string", 5, "![](attachment:img.png)", ["-img.png"]),
    ("other targets kept", "c1", "![](img.png) ![](x/attachment:y)", ["img.png", "x/attachment:y"]),
    ("rewritten without attachments too", "c1", "![](attachment:none.png)", ["c1-none.png"]),
]


@pytest.mark.parametrize("name,ident,source,targets", ATTACHMENTS, ids=[a[0] for a in ATTACHMENTS])
def test_attachment_targets(name, ident, source, targets):
    cell = md(source, id=ident, attachments={"img.png": {"image/png": b64(PNG)[:8] + "\n" + b64(PNG)[8:]}})
    assert image_targets(read(nb(cell))["blocks"]) == targets


def test_links_to_attachments_are_not_rewritten():
    blocks = read(nb(md("[a](attachment:img.png)", id="c1")))["blocks"]
    link = blocks[0]["c"][1][0]["c"][0]
    assert link["t"] == "Link" and link["c"][2] == ["attachment:img.png", ""]


def test_markdown_reader_error_ends_the_read():
    cell_text = "---\na: [\n---\n\ntext\n"
    with pytest.raises(RuntimeError) as mine:
        read(nb(md("fine"), md(cell_text)), fmt="ipynb+yaml_metadata_block")
    with pytest.raises(RuntimeError) as markdown:
        zurezor.convert("markdown+yaml_metadata_block", "json", cell_text)
    assert str(mine.value) == str(markdown.value)
    assert str(mine.value).startswith("invalid document metadata: ")
    # Without the extension the same text is ordinary Markdown.
    assert read(nb(md(cell_text)))["blocks"][0]["c"][1] != []


def test_extensions_reach_markdown_cells():
    assert read(nb(md("~~a~~")))["blocks"][0]["c"][1] == [
        {"t": "Para", "c": [{"t": "Strikeout", "c": [{"t": "Str", "c": "a"}]}]}]
    assert read(nb(md("~~a~~")), fmt="ipynb-strikeout")["blocks"][0]["c"][1] == [para("~~a~~")]


# ---- heading identifiers across cells -------------------------------------------------------

def header_ids(blocks):
    out = []

    def walk(x):
        if isinstance(x, dict):
            if x.get("t") == "Header":
                out.append(x["c"][1][0])
            for v in x.values():
                walk(v)
        elif isinstance(x, list):
            for v in x:
                walk(v)
    walk(blocks)
    return out


def link_targets(blocks):
    out = []

    def walk(x):
        if isinstance(x, dict):
            if x.get("t") == "Link":
                out.append(x["c"][2][0])
            for v in x.values():
                walk(v)
        elif isinstance(x, list):
            for v in x:
                walk(v)
    walk(blocks)
    return out


HEADING_IDS = [
    # (name, cell sources, header ids, link targets)
    ("unique headings keep their ids", ["# Intro", "# Usage\n\n## Intro again"],
     ["intro", "usage", "intro-again"], []),
    ("repeat in a later cell is numbered", ["# Intro", "# Intro", "# Intro"],
     ["intro", "intro-1", "intro-2"], []),
    ("links of that cell follow", ["# Intro\n\n[a](#intro)", "# Intro\n\n[b](#intro) [c](#other)"],
     ["intro", "intro-1"], ["#intro", "#intro-1", "#other"]),
    ("numbering skips names in use", ["# Intro\n\n# Intro 1", "# Intro"],
     ["intro", "intro-1", "intro-2"], []),
    ("repeat inside a later cell", ["# Intro", "# Intro\n\n# Intro\n\n[x](#intro)"],
     ["intro", "intro-2", "intro-1"], ["#intro-2"]),
    ("explicit identifiers too", ["# A {#top}", "# B {#top}"], ["top", "top-1"], []),
    ("nested headings", ["# Intro", "> # Intro"], ["intro", "intro-1"], []),
    ("same heading within one cell stays as read", ["# A\n\n# A"], ["a", "a-1"], []),
]


@pytest.mark.parametrize("name,sources,ids,links", HEADING_IDS, ids=[h[0] for h in HEADING_IDS])
def test_heading_ids_unique_across_cells(name, sources, ids, links):
    fmt = "ipynb+header_attributes" if "{#" in "".join(sources) else "ipynb"
    blocks = read(nb(*[md(s) for s in sources]), fmt=fmt)["blocks"]
    assert header_ids(blocks) == ids
    assert link_targets(blocks) == links


def test_html_has_no_duplicate_ids():
    out = zurezor.convert("ipynb", "html", json.dumps(nb(md("# Intro"), md("# Intro"))))
    assert out.count('id="intro"') == 1 and out.count('id="intro-1"') == 1


# ---- outputs --------------------------------------------------------------------------------

def out_div(kind, blocks, kvs=(), extra=()):
    return div(["output", kind] + list(extra), blocks, kvs)


OUTPUTS = [
    # (name, output, expected block or None)
    ("stream without name", {"output_type": "stream", "text": "hi\n"},
     out_div("stream", [codeblock("hi\n")], extra=["stdout"])),
    ("stream name", {"output_type": "stream", "name": "stderr", "text": ["a\n", "b"]},
     out_div("stream", [codeblock("a\nb")], extra=["stderr"])),
    ("stream name not a string", {"output_type": "stream", "name": 2, "text": "x"},
     out_div("stream", [codeblock("x")], extra=["stdout"])),
    ("stream colours stripped",
     {"output_type": "stream", "text": ESC + "[31mred" + ESC + "[0m and " + ESC + "[1;32mgreen" + ESC + "[0m"},
     out_div("stream", [codeblock("red and green")], extra=["stdout"])),
    ("error traceback lines",
     {"output_type": "error", "ename": "E", "evalue": "v", "traceback": ["a", "b"]},
     out_div("error", [codeblock("a\nb\n")], [("ename", "E"), ("evalue", "v")])),
    ("error traceback string", {"output_type": "error", "ename": "E", "evalue": "v", "traceback": "a"},
     out_div("error", [codeblock("a")], [("ename", "E"), ("evalue", "v")])),
    ("error without name and value", {"output_type": "error", "traceback": [ESC + "[31ma" + ESC + "[0m", 1]},
     out_div("error", [codeblock("a\n")], [("ename", ""), ("evalue", "")])),
    ("error traceback of another kind", {"output_type": "error", "ename": 1, "traceback": 5},
     out_div("error", [codeblock("")], [("ename", ""), ("evalue", "")])),
    ("execute result prefers plain text",
     {"output_type": "execute_result", "execution_count": 3, "metadata": {},
      "data": {"text/plain": ["2"], "text/html": "<b>2</b>"}},
     out_div("execute_result", [codeblock("2")], [("execution_count", "3")])),
    ("execute result html only",
     {"output_type": "execute_result", "execution_count": None, "data": {"text/html": ["<b>", "2</b>"]}},
     out_div("execute_result", [rawblock("html", "<b>2</b>")])),
    ("html before latex", {"output_type": "display_data", "data": {"text/latex": "$x$", "text/html": "h"}},
     out_div("display_data", [rawblock("html", "h")])),
    ("latex before markdown",
     {"output_type": "display_data", "data": {"text/latex": "$x$", "text/markdown": "*x*"}},
     out_div("display_data", [rawblock("latex", "$x$")])),
    ("markdown raw", {"output_type": "display_data", "data": {"text/markdown": "*x*"}},
     out_div("display_data", [rawblock("markdown", "*x*")])),
    ("plain text colours stripped", {"output_type": "display_data", "data": {"text/plain": ESC + "[1mx"}},
     out_div("display_data", [codeblock("x")])),
    ("json before text",
     {"output_type": "display_data",
      "data": {"text/plain": "p", "application/vnd.x+json": {"b": [1, 2.5], "a": "s"}}},
     out_div("display_data", [codeblock('{"a":"s","b":[1,2.5]}', ["json"])])),
    ("application json string", {"output_type": "display_data", "data": {"application/json": "s"}},
     out_div("display_data", [codeblock('"s"', ["json"])])),
    ("first json type by name",
     {"output_type": "display_data", "data": {"application/z+json": 1, "application/json": 2}},
     out_div("display_data", [codeblock("2", ["json"])])),
    ("no data", {"output_type": "display_data", "metadata": {}}, out_div("display_data", [])),
    ("data not an object", {"output_type": "display_data", "data": "x"}, out_div("display_data", [])),
    ("only an unknown type", {"output_type": "display_data", "data": {"application/x-foo": "x"}},
     out_div("display_data", [])),
    ("execute result count only when integer",
     {"output_type": "execute_result", "execution_count": "3", "data": {}}, out_div("execute_result", [])),
    ("unknown output type", {"output_type": "update_display_data", "data": {"text/plain": "x"}}, None),
    ("output type a number", {"output_type": 3}, None),
    ("output type missing", {"text": "x"}, None),
]


@pytest.mark.parametrize("name,output,expected", OUTPUTS, ids=[o[0] for o in OUTPUTS])
def test_outputs(name, output, expected):
    got = read(nb(code("x", [output])))["blocks"][0]["c"][1]
    want = [codeblock("x", ["python"])] + ([expected] if expected else [])
    assert got == want, "\n got: %s\nwant: %s" % (json.dumps(got), json.dumps(want))


IMAGES = [
    # (name, data bundle, output metadata, MIME type chosen, bytes, extension, attributes)
    ("png with text", {"image/png": b64(PNG), "text/plain": "fig"}, {}, PNG, "png", []),
    ("jpeg before png", {"image/png": b64(b"p"), "image/jpeg": b64(b"j")}, {}, b"j", "jpg", []),
    ("pdf before png", {"image/png": b64(b"p"), "application/pdf": b64(b"%PDF")}, {}, b"%PDF", "pdf", []),
    ("image before json", {"application/json": {}, "image/gif": b64(b"g")}, {}, b"g", "gif", []),
    ("svg kept as text", {"image/svg+xml": ["<svg>", "</svg>"]}, {}, b"<svg></svg>", "svg", []),
    ("base64 with line breaks", {"image/png": b64(PNG)[:4] + "\n" + b64(PNG)[4:] + "\n"}, {}, PNG, "png", []),
    ("not base64 kept as text", {"image/png": "not*base64"}, {}, b"not*base64", "png", []),
    ("image attributes", {"image/png": b64(PNG)},
     {"image/png": {"width": 640, "height": "480", "unconfined": True}}, PNG, "png",
     [("height", '"480"'), ("unconfined", "true"), ("width", "640")]),
    ("attributes of another type ignored", {"image/png": b64(PNG)}, {"image/jpeg": {"width": 1}}, PNG, "png", []),
    ("attributes not an object", {"image/png": b64(PNG)}, {"image/png": 5}, PNG, "png", []),
]


@pytest.mark.parametrize("name,data,metadata,payload,ext,kvs", IMAGES, ids=[i[0] for i in IMAGES])
def test_image_outputs(name, data, metadata, payload, ext, kvs):
    output = {"output_type": "display_data", "data": data, "metadata": metadata}
    got = read(nb(code("x", [output])))["blocks"][0]["c"][1][1]
    assert got == out_div("display_data", [{"t": "Para", "c": [image(sha1_name(payload, ext), kvs)]}])


STRIP_ANSI = [
    ("plain", "abc", "abc"),
    ("control sequence", ESC + "[0;31mabc", "abc"),
    ("sequence ends at the first final character", ESC + "[?25lx", "x"),
    ("open sequence drops the rest", "ab" + ESC + "[12;", "ab"),
    ("lone escape before another character", ESC + "(Bx", "(Bx"),
    ("escape then a sequence", ESC + ESC + "[1mx", "x"),
    ("escape at the end", "x" + ESC, "x"),
    ("non-ASCII inside a sequence dropped", ESC + "[\u00e9mx\u00e9", "x\u00e9"),
]


@pytest.mark.parametrize("name,text,expected", STRIP_ANSI, ids=[s[0] for s in STRIP_ANSI])
def test_strip_ansi(name, text, expected):
    output = {"output_type": "stream", "name": "stdout", "text": text}
    got = read(nb(code("", [output])))["blocks"][0]["c"][1][1]["c"][1]
    assert got == [codeblock(expected)]


# ---- JSON errors ----------------------------------------------------------------------------

def deep(n):
    return "[" * n + "]" * n


JSON_ERRORS = [
    ("not JSON", "x",
     "JSON error: parse error at line 1, column 1: syntax error while parsing value - invalid literal; "
     "last read: 'x'"),
    ("empty", "",
     "JSON error: parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
     "input; expected '[', '{', or a literal"),
    ("trailing text", "{} x",
     "JSON error: parse error at line 1, column 4: syntax error while parsing value - invalid literal; "
     "last read: '{} x'; expected end of input"),
    ("second value", "{}{}",
     "JSON error: parse error at line 1, column 3: syntax error while parsing value - unexpected '{'; "
     "expected end of input"),
    ("comment", "{} // c",
     "JSON error: parse error at line 1, column 4: syntax error while parsing value - invalid literal; "
     "last read: '{} /'; expected end of input"),
    ("form feed is not white space", "\f{}",
     "JSON error: parse error at line 1, column 1: syntax error while parsing value - invalid literal; "
     "last read: '<U+000C>'"),
    ("byte order mark", "\ufeff{}", "JSON error: parse error at line 1, column 1: a byte-order mark before the value"),
    ("trailing comma", '{"a": 1,}',
     "JSON error: parse error at line 1, column 9: syntax error while parsing object key - unexpected '}'; "
     "expected string literal"),
    ("unclosed", '{"cells": [\n',
     "JSON error: parse error at line 2, column 1: syntax error while parsing value - unexpected end of "
     "input; expected '[', '{', or a literal"),
    ("lone surrogate", '"\\ud800"',
     "JSON error: parse error at line 1, column 8: syntax error while parsing value - invalid string: "
     "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"\\ud800\"'"),
    ("number beyond the range of doubles", '{"metadata": {"a": 1e400}}',
     "JSON error: number overflow parsing '1e400'"),
    ("depth 128", deep(128), "JSON error: arrays and objects nest deeper than 127 levels"),
    ("depth 128 inside a notebook", '{"metadata": {"a": %s}}' % deep(126),
     "JSON error: arrays and objects nest deeper than 127 levels"),
    ("long last read is cut", "[" + "[]," * 1000 + "x",
     "JSON error: parse error at line 1, column 3002: syntax error while parsing value - invalid literal; "
     "last read: '...],[],[],[],[],[],[],[],x'"),
]


@pytest.mark.parametrize("name,text,message", JSON_ERRORS, ids=[e[0] for e in JSON_ERRORS])
def test_json_errors(name, text, message):
    with pytest.raises(RuntimeError) as info:
        zurezor.convert("ipynb", "json", text)
    assert str(info.value) == message


def test_json_limits_that_pass():
    assert read('{"cells": %s}' % deep(126))["blocks"] == []
    assert read(' \t\r\n{"nbformat": 4} \n\r\t')["meta"]["jupyter"]["c"]["nbformat"] == ms("4")
    assert read('{"nbformat": 3, "nbformat": 4}')["blocks"] == []
    meta = jupyter_meta('{"metadata": {"a": %s}}' % deep(125))
    assert meta["a"]["t"] == "MetaList"


def test_unsupported_version_checked_after_parsing():
    with pytest.raises(RuntimeError) as info:
        zurezor.convert("ipynb", "json", '{"nbformat": 3, "cells": [}')
    assert str(info.value).startswith("JSON error: ")


# ---- pathological inputs --------------------------------------------------------------------

# (name, notebook of size n, n): read at n and 4n, each must take about linear time.
PATHOLOGICAL = [
    ("deep arrays", lambda n: deep(n), 25000),
    ("deep objects", lambda n: '{"a":' * n + "1" + "}" * n, 25000),
    ("deep unclosed", lambda n: "[" * n, 250000),
    ("long code cell", lambda n: json.dumps(nb(code("x" * n))), 2500000),
    ("long stream of escapes", lambda n: json.dumps(nb(code("", [{"output_type": "stream", "text": (ESC + "[") * n}]))),
     500000),
    ("long base64", lambda n: json.dumps(nb(code("", [{"output_type": "display_data", "data": {"image/png": "QUJD" * n}}]))),
     500000),
    ("many cells", lambda n: json.dumps(nb(*[raw("r")] * n)), 25000),
    ("many markdown cells of one heading", lambda n: json.dumps(nb(*[md("# Intro")] * n)), 2500),
    ("wide metadata", lambda n: json.dumps(nb(metadata={"k%d" % i: [i, 0.5, None] for i in range(n)})), 25000),
    ("long array of brackets then junk", lambda n: "[" + "[]," * n + "x", 250000),
]


@pytest.mark.parametrize("name,make,n", PATHOLOGICAL, ids=[p[0] for p in PATHOLOGICAL])
def test_pathological(name, make, n):
    out = growth.scaled(make, growth.outcome(lambda text: zurezor.convert("ipynb", "json", text)), n)
    if not isinstance(out, str):
        assert str(out).startswith("JSON error: ")


# ---- notebooks written by nbformat ----------------------------------------------------------

def nbformat_module():
    try:
        import nbformat
        import nbformat.v4  # noqa: F401
    except ImportError:
        pytest.skip("nbformat not installed")
    return nbformat


def realistic(nbformat, minor):
    v4 = nbformat.v4
    cells = [
        v4.new_markdown_cell("# Analysis\n\n![plot](attachment:plot.png)", id="intro-cell",
                             attachments={"plot.png": {"image/png": b64(PNG)}}),
        v4.new_code_cell("print('hi')\n1/0", id="code-1", execution_count=1, outputs=[
            v4.new_output("stream", name="stdout", text="hi\n"),
            v4.new_output("error", ename="ZeroDivisionError", evalue="division by zero",
                          traceback=[ESC + "[0;31m---" + ESC + "[0m", ESC + "[0;31mZeroDivisionError" + ESC + "[0m"]),
        ]),
        v4.new_code_cell("plot()", id="code-2", execution_count=2, outputs=[
            v4.new_output("display_data", data={"image/png": b64(PNG), "text/plain": "<Figure>"},
                          metadata={"image/png": {"width": 320}}),
            v4.new_output("execute_result", data={"text/plain": "42", "text/html": "<b>42</b>"},
                          execution_count=2),
        ]),
        v4.new_markdown_cell("# Analysis\n\nSee [above](#analysis).", id="again"),
    ]
    mimes = ["text/html", "text/latex", "application/pdf", "text/markdown", "text/asciidoc",
             "text/x-rst", "text/restructuredtext"]
    for i, mime in enumerate(mimes):
        cells.append(v4.new_raw_cell("raw %d" % i, id="raw-%d" % i, metadata={"raw_mimetype": mime}))
    notebook = v4.new_notebook(cells=cells, metadata={
        "kernelspec": {"name": "python3", "display_name": "Python 3", "language": "python"},
        "language_info": {"name": "python", "version": "3.11.7"}})
    notebook.nbformat_minor = minor
    if minor < 5:
        for cell in notebook.cells:
            del cell["id"]
    if minor < 1:
        del notebook.cells[0]["attachments"]
        notebook.cells[0]["source"] = "# Analysis"
    nbformat.validate(notebook)
    return nbformat.writes(notebook, version=nbformat.NO_CONVERT)


@pytest.mark.parametrize("minor", [0, 1, 2, 3, 4, 5])
def test_nbformat_notebooks(minor):
    nbformat = nbformat_module()
    text = realistic(nbformat, minor)
    doc = read(text)
    meta = doc["meta"]["jupyter"]["c"]
    assert meta["nbformat"] == ms("4") and meta["nbformat_minor"] == ms(str(minor))
    assert meta["kernelspec"]["c"]["language"] == ms("python")
    assert meta["language_info"]["c"]["version"] == ms("3.11.7")
    blocks = doc["blocks"]
    ids = [b["c"][0][0] for b in blocks]
    if minor == 5:
        assert ids[:4] == ["intro-cell", "code-1", "code-2", "again"]
    else:
        assert ids == [""] * len(blocks)
    assert [b["c"][0][1] for b in blocks[:4]] == [["cell", "markdown"], ["cell", "code"],
                                                  ["cell", "code"], ["cell", "markdown"]]
    first, code1, code2, again = blocks[:4]
    assert first["c"][1][0] == header(1, "analysis", "Analysis")
    if minor >= 1:
        assert image_targets(first) == ["intro-cell-plot.png" if minor == 5 else "plot.png"]
    assert code1["c"][0][2] == [["execution_count", "1"]]
    assert code1["c"][1] == [
        codeblock("print('hi')\n1/0", ["python"]),
        out_div("stream", [codeblock("hi\n")], extra=["stdout"]),
        out_div("error", [codeblock("---\nZeroDivisionError\n")],
                [("ename", "ZeroDivisionError"), ("evalue", "division by zero")]),
    ]
    assert code2["c"][1][1:] == [
        out_div("display_data", [{"t": "Para", "c": [image(sha1_name(PNG, "png"), [("width", "320")])]}]),
        out_div("execute_result", [codeblock("42")], [("execution_count", "2")]),
    ]
    assert header_ids(again) == ["analysis-1"] and link_targets(again) == ["#analysis-1"]
    assert [b["c"][1][0]["c"][0] for b in blocks[4:]] == [
        "html", "latex", "latex", "markdown", "asciidoc", "rst", "rst"]
    assert "<b>42</b>" not in zurezor.convert("ipynb", "html", text)


def test_nbformat_v3_notebook_fails():
    nbformat = nbformat_module()
    import nbformat.v3 as v3
    old = v3.new_notebook(worksheets=[v3.new_worksheet(cells=[v3.new_code_cell(input="1")])])
    text = nbformat.writes(old, version=nbformat.NO_CONVERT)
    nbformat.validate(nbformat.reads(text, as_version=nbformat.NO_CONVERT))
    with pytest.raises(RuntimeError) as info:
        zurezor.convert("ipynb", "json", text)
    assert str(info.value) == ("unsupported format: notebook format version 3 "
                               "(only nbformat 4 and later are read)")
