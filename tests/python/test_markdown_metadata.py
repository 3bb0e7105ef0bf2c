"""Metadata front matter of the Markdown reader (YAML, title and key-value blocks), through convert(..., 'json')."""
import json
import sys

import pytest

import zurezor
import growth
from trees import para, words

YAML_ERROR = "invalid document metadata: could not parse YAML metadata block"


def inl(text):
    return {"t": "MetaInlines", "c": words(text) if text else []}


def mstr(text):
    return {"t": "MetaString", "c": text}


def mbool(b):
    return {"t": "MetaBool", "c": b}


def mlist(*items):
    return {"t": "MetaList", "c": list(items)}


def mmap(**entries):
    return {"t": "MetaMap", "c": entries}


def mblocks(*blocks):
    return {"t": "MetaBlocks", "c": list(blocks)}


def read(fmt, text):
    doc = json.loads(zurezor.convert(fmt, "json", text))
    return doc["meta"], doc["blocks"]


def check(fmt, text, meta, blocks):
    got = read(fmt, text)
    want = (meta, blocks)
    assert got == want, "\n got: %s\nwant: %s" % (json.dumps(got), json.dumps(want))


BODY = [para("Body")]

CASES = [
    # YAML blocks
    ("yaml title", "markdown", "---\ntitle: A\n---\nBody", {"title": inl("A")}, BODY),
    ("yaml empty block", "markdown", "---\n---\nBody", {}, BODY),
    ("yaml only comments", "markdown", "---\n# c\n\n---\nBody", {}, BODY),
    ("yaml dots close", "markdown", "---\ntitle: A\n...", {"title": inl("A")}, []),
    ("yaml trailing spaces on fences", "markdown", "--- \ntitle: A\n...  \nBody", {"title": inl("A")}, BODY),
    ("yaml unclosed", "markdown-simple_tables-multiline_tables", "---\ntitle: A",
     {}, [{"t": "HorizontalRule"}, para("title: A")]),
    ("yaml off", "markdown-yaml_metadata_block-simple_tables-multiline_tables", "---\ntitle: A\n---",
     {}, [{"t": "HorizontalRule"}, {"t": "Header", "c": [2, ["title-a", [], []], words("title: A")]}]),
    ("yaml scalars", "markdown",
     "---\nflag: yes\nn: ~\nv: 1.50\nh: 0x1F\nq: 'yes'\nT: True\nf: off\nN: NULL\ne:\nodd: yES\n---",
     {"flag": mbool(True), "n": mstr(""), "v": inl("1.5"), "h": inl("31"), "q": inl("yes"),
      "T": mbool(True), "f": mbool(False), "N": mstr(""), "e": mstr(""), "odd": inl("yES")}, []),
    ("yaml numbers canonical", "markdown",
     "---\na: 1e3\nb: 0.05\nc: -0\nd: +42\ne: 12345678.9\nf: 0o17\ng: .5\nh: '1.50'\n---",
     {"a": inl("1000"), "b": inl("5.0e-2"), "c": inl("0"), "d": inl("42"), "e": inl("1.23456789e7"),
      "f": inl("15"), "g": inl(".5"), "h": inl("1.50")}, []),
    ("yaml later key wins", "markdown", "---\nk: a\nk: b\n---", {"k": inl("b")}, []),
    ("yaml underscore key kept", "markdown", "---\nx_: a\n---", {"x_": inl("a")}, []),
    ("yaml markdown in values", "markdown", "---\nt: '*em*'\n---",
     {"t": {"t": "MetaInlines", "c": [{"t": "Emph", "c": words("em")}]}}, []),
    ("yaml literal block", "markdown", "---\nabstract: |\n  a\n  b\n---",
     {"abstract": mblocks(para("a\nb"))}, []),
    ("yaml stripped literal", "markdown", "---\nabstract: |-\n  a\n  b\n---", {"abstract": inl("a\nb")}, []),
    ("yaml folded block", "markdown", "---\nk: >\n  a\n  b\n\n  c\n---",
     {"k": mblocks(para("a b\nc"))}, []),
    ("yaml nested", "markdown", "---\na: 1\nb:\n  c: 2\n  d: [x, 'y z']\nk:\n- p\n- q: r\n---",
     {"a": inl("1"), "b": mmap(c=inl("2"), d=mlist(inl("x"), inl("y z"))),
      "k": mlist(inl("p"), mmap(q=inl("r")))}, []),
    ("yaml plain continuation", "markdown", "---\nk: a\n  b\n  c # not a comment\n---",
     {"k": inl("a b c # not a comment")}, []),
    ("yaml comment after value", "markdown", "---\nk: a # note\nj: a#b\n---",
     {"k": inl("a"), "j": inl("a#b")}, []),
    ("yaml flow mapping", "markdown", "---\nk: {a: 1, 'b': [x,]}\n---",
     {"k": mmap(a=inl("1"), b=mlist(inl("x")))}, []),
    ("yaml in commonmark is text", "commonmark", "---\ntitle: A\n---",
     {}, [{"t": "HorizontalRule"}, {"t": "Header", "c": [2, ["", [], []], words("title: A")]}]),
    # title blocks
    ("title block", "markdown", "% My Title\n% Ann; Bob\n% 2024\n\nBody",
     {"title": inl("My Title"), "author": mlist(inl("Ann"), inl("Bob")), "date": inl("2024")}, BODY),
    ("title continuation", "markdown", "% Title\n  continued\nBody",
     {"title": inl("Title\ncontinued")}, BODY),
    ("title block three fields only", "markdown", "% A\n% B\n% C\n% D",
     {"title": inl("A"), "author": mlist(inl("B")), "date": inl("C")}, [para("% D")]),
    ("title empty author", "markdown", "% T\n%\n", {"title": inl("T"), "author": mlist(inl(""))}, []),
    ("title trailing semicolon", "markdown", "% T\n% A;\n",
     {"title": inl("T"), "author": mlist(inl("A"), inl(""))}, []),
    ("title blank title unset", "markdown", "%\n% A\n", {"author": mlist(inl("A"))}, []),
    ("title block off", "markdown-roruzu_title_block", "% T", {}, [para("% T")]),
    ("yaml wins over title", "markdown", "---\na: 1\n---\n% T", {"a": inl("1")}, [para("% T")]),
    # key-value blocks
    ("mmd block", "markdown_mmd", "Title: My doc\nAuthor: Me\n\nBody",
     {"title": inl("My doc"), "author": inl("Me")}, BODY),
    ("mmd key normalised", "markdown_mmd", "Base Header Level: 2\nAuthor-Name: x",
     {"baseheaderlevel": inl("2"), "author-name": inl("x")}, []),
    ("mmd continuation", "markdown_mmd", "Title: x\n    more", {"title": inl("x\nmore")}, []),
    ("mmd empty later value", "markdown_mmd", "A: x\nB:\n\nBody", {"a": inl("x"), "b": inl("")}, BODY),
    ("mmd last key wins", "markdown_mmd", "A: x\nA: y", {"a": inl("y")}, []),
    ("mmd value not markdown", "markdown_mmd", "A: *x*", {"a": inl("*x*")}, []),
    ("mmd empty first value", "markdown_mmd", "Title:\nBody", {}, [para("Title:\nBody")]),
    ("mmd junk line", "markdown_mmd", "Title: x\njunk line\n", {}, [para("Title: x\njunk line")]),
    ("mmd off in markdown", "markdown", "Title: x\n\nBody", {}, [para("Title: x"), para("Body")]),
]


@pytest.mark.parametrize("name,fmt,text,meta,blocks", CASES, ids=[c[0] for c in CASES])
def test_metadata(name, fmt, text, meta, blocks):
    check(fmt, text, meta, blocks)


@pytest.mark.parametrize("text", [" ---\ntitle: A\n---", "---\n- a\n- b\n---", "---\n[a]\n---"])
def test_not_a_metadata_block(text):
    # An indented fence, or YAML that is not a mapping, leaves the text to the body.
    meta, blocks = read("markdown-simple_tables-multiline_tables", text)
    assert meta == {}
    assert blocks


def nested_yaml(depth):
    return "".join(" " * i + "k:\n" for i in range(depth)) + " " * depth + "k: v"


MALFORMED = [
    ("colon in value", "a: b: c"),
    ("unclosed flow", "k: [1, 2"),
    ("scalar on next line", "k:\n  text"),
    ("over-indented key", "a: 1\n  b: 2"),
    ("unterminated quote", "k: 'open"),
    ("backslash at end", 'k: "x\\'),
    ("value starting with colon", "k: : x"),
    ("flow key without value", "k: {a}"),
    ("block nesting past 512", nested_yaml(513)),
    ("flow nesting past 512", "k: " + "[" * 514 + "]" * 514),
]


@pytest.mark.parametrize("name,body", MALFORMED, ids=[c[0] for c in MALFORMED])
def test_malformed_yaml(name, body):
    with pytest.raises(RuntimeError) as info:
        zurezor.convert("markdown", "json", "---\n" + body + "\n---\nBody")
    assert str(info.value) == YAML_ERROR


def depth_of(meta):
    d = 0
    while meta.get("t") == "MetaMap":
        meta = meta["c"]["k"]
        d += 1
    return d


def test_nesting_at_the_limit():
    # The JSON of 512 nested maps is deeper than Python's default recursion limit.
    old = sys.getrecursionlimit()
    sys.setrecursionlimit(max(old, 10000))
    try:
        check_nesting_at_the_limit()
    finally:
        sys.setrecursionlimit(old)


def check_nesting_at_the_limit():
    meta, _ = read("markdown", "---\n" + nested_yaml(512) + "\n---")
    assert depth_of(meta["k"]) == 512
    meta, _ = read("markdown", "---\nk: " + "[" * 513 + "]" * 513 + "\n---")
    assert meta["k"]["t"] == "MetaList"


# (name, input of size n, n, factor): read at n and factor * n, each must take about linear time
# in the text. Deep nesting is indented, so the text grows with the square of the depth: twice
# the depth is four times the text.
PATHOLOGICAL = [
    ("deep block nesting", lambda n: "---\n" + nested_yaml(n) + "\n---", 2500, 2),
    ("deep sequences", lambda n: "---\nk:\n" + "".join(" " * i + "-\n" for i in range(n)) + "---", 2500, 2),
    ("deep flow", lambda n: "---\nk: " + "[" * n + "\n---", 50000, 4),
    ("many keys", lambda n: "---\n" + "".join("k%d: v %d\n" % (i, i) for i in range(n)) + "---", 7500, 4),
    ("long block scalar", lambda n: "---\nk: |\n" + "  line\n" * n + "---", 12500, 4),
    ("unclosed yaml fence", lambda n: "---\n" + "text\n" * n, 12500, 4),
    ("many title continuations", lambda n: "% T\n" + "  more\n" * n, 12500, 4),
    ("many mmd keys", lambda n: "\n".join("K%d: v" % i for i in range(n)), 7500, 4),
]


@pytest.mark.parametrize("name,make,n,factor", PATHOLOGICAL, ids=[c[0] for c in PATHOLOGICAL])
def test_pathological(name, make, n, factor):
    fmt = "markdown_mmd" if name == "many mmd keys" else "markdown"
    out = growth.scaled(make, growth.outcome(lambda text: zurezor.convert(fmt, "json", text)), n, factor=factor)
    if not isinstance(out, str):
        assert str(out) == YAML_ERROR
