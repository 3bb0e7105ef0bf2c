"""The Jira writer through convert(…, 'jira'): case tables per block and inline kind, the
neighbour-aware escaping, tables, faults that must not come back, hostile shapes under time
bounds, and jira2markdown and our Jira reader as outside views."""
import json
import re
import urllib.parse

import pytest

import zurezor
import growth

from trees import attr, para as p, para_of, plain_of, words


def S(text): return {"t": "Str", "c": text}


SP = {"t": "Space"}
SB = {"t": "SoftBreak"}
LB = {"t": "LineBreak"}
HR = {"t": "HorizontalRule"}
D = "AlignDefault"


def node(tag, *kids): return {"t": tag, "c": list(kids)}


def header(level, text, ident=""): return {"t": "Header", "c": [level, attr(ident), words(text)]}
def codeblock(text, classes=(), ident=""): return {"t": "CodeBlock", "c": [attr(ident, classes), text]}
def code(text): return {"t": "Code", "c": [attr(), text]}
def raw(fmt, text): return {"t": "RawBlock", "c": [fmt, text]}
def quote(*b): return {"t": "BlockQuote", "c": list(b)}
def bullets(*items): return {"t": "BulletList", "c": [list(i) for i in items]}


def ordered(*items):
    return {"t": "OrderedList", "c": [[1, {"t": "Decimal"}, {"t": "Period"}], [list(i) for i in items]]}


def deflist(*entries):
    return {"t": "DefinitionList", "c": [[list(t), [list(d) for d in defs]] for t, defs in entries]}


def div(*b, ident=""): return {"t": "Div", "c": [attr(ident), list(b)]}
def link(content, url): return {"t": "Link", "c": [attr(), list(content), [url, ""]]}


def image(content, url, title="", kvs=()):
    return {"t": "Image", "c": [attr("", (), kvs), list(content), [url, title]]}


def math(text, display=False):
    return {"t": "Math", "c": [{"t": "DisplayMath" if display else "InlineMath"}, text]}


def note(*blocks): return {"t": "Note", "c": list(blocks)}
def span(ident, *inl): return {"t": "Span", "c": [attr(ident), list(inl)]}
def cell(blocks, rs=1, cs=1): return [attr(), {"t": "AlignDefault"}, rs, cs, list(blocks)]


def row(*cells):
    return [attr(), [c if isinstance(c, list) and len(c) == 5 and isinstance(c[1], dict) else cell(c)
                     for c in cells]]


def table(ncols, head, body):
    return {"t": "Table", "c": [attr(), [None, []], [[{"t": D}, {"t": "ColWidthDefault"}]] * ncols,
                                [attr(), list(head)], [[attr(), 0, [], list(body)]], [attr(), []]]}


def pl(text): return [plain_of(S(text))]


def doc(*blocks):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": list(blocks)})


def write(blocks, **opts):
    return zurezor.convert("json", "jira", doc(*blocks), **opts)


BLOCKS = [
    ("empty document", [], {}, ""),
    ("heading with anchor", [header(2, "Intro", "intro")], {}, "h2. {anchor:intro}Intro"),
    ("heading without anchor", [header(2, "Intro")], {}, "h2. Intro"),
    ("heading then paragraph", [header(1, "H"), p("x")], {}, "h1. H\nx"),
    ("two paragraphs and a dropped raw block", [p("a"), raw("html", "<b>"), p("b")], {}, "a\n\n\n\nb"),
    ("raw jira block", [raw("JIRA", "{panel}x{panel}\n")], {}, "{panel}x{panel}\n"),
    ("code with class", [codeblock("select 1", ["sql"])], {}, "{code:sql}\nselect 1\n{code}"),
    ("code without class", [codeblock("x\ny")], {}, "{noformat}\nx\ny{noformat}"),
    ("code with anchor", [codeblock("x", ident="c")], {}, "{anchor:c}\n\n{noformat}\nx{noformat}"),
    ("short quote", [quote(p("short"))], {}, "bq. short"),
    ("quote of two paragraphs", [quote(p("a"), p("b"))], {}, "{quote}\na\n\nb\n{quote}"),
    ("quote ending in code", [quote(p("a"), codeblock("x"))], {}, "{quote}\na\n\n{noformat}\nx{noformat}{quote}"),
    ("quote with a line break", [quote(para_of(S("a"), LB, S("b")))], {}, "{quote}\na\nb\n{quote}"),
    ("nested lists", [bullets([p("a"), ordered([p("b")]), p("c")])], {}, "* a\n*# b\nc"),
    ("ordered list", [ordered(pl("a"), pl("b"))], {}, "# a\n# b"),
    ("definition list", [deflist(([S("term")], [[p("def")]]))], {}, "* *term*\ndef"),
    ("rule", [p("a"), HR, p("b")], {}, "a\n\n----\nb"),
    ("div with anchor", [div(p("x"), ident="d")], {}, "{anchor:d}x"),
    ("line block", [{"t": "LineBlock", "c": [[S("a")], [S("b")]]}], {}, "a\nb"),
    ("soft break", [para_of(S("a"), SB, S("b"))], {}, "a b"),
    ("soft break none", [para_of(S("a"), SB, S("b"))], {"wrap": "none"}, "a b"),
    ("soft break preserve", [para_of(S("a"), SB, S("b"))], {"wrap": "preserve"}, "a\nb"),
    ("never filled", [p(" ".join(["word"] * 30))], {"columns": 10}, " ".join(["word"] * 30)),
    ("table", [table(2, [row(pl("A"), pl("B"))], [row(pl("1"), pl("2"))])], {}, "|| A || B ||\n| 1 | 2 |"),
    ("table with spans", [table(3, [], [row(cell(pl("a"), rs=2, cs=2), pl("b")), row(pl("c"))])], {},
     "| a |  | b |\n|  |  | c |"),
    ("note", [para_of(S("x"), note(p("n")))], {}, "x[1]\n\n\n\\[1] n\n"),
    ("note ending in code", [para_of(S("x"), note(codeblock("c")))], {}, "x[1]\n\n\n\\[1] {noformat}\nc{noformat}"),
    ("inner note first", [para_of(note(para_of(S("o"), note(p("i")))))], {}, "[2]\n\n\n\\[1] i\n\n\n\\[2] o[1]\n"),
]


@pytest.mark.parametrize("name,blocks,opts,expected", BLOCKS, ids=[c[0] for c in BLOCKS])
def test_blocks(name, blocks, opts, expected):
    assert write(blocks, **opts) == expected


INLINES = [
    ("strong between spaces", [S("a"), SP, node("Strong", S("word")), SP, S("b")], "a *word* b"),
    ("strong after a letter", [S("x"), node("Strong", S("y")), S("z")], "x{*}y{*}z"),
    ("emphasis kinds", [node("Emph", S("e")), SP, node("Underline", S("u")), SP, node("Strikeout", S("d")), SP,
                        node("Superscript", S("p")), SP, node("Subscript", S("b")), SP, node("SmallCaps", S("s"))],
     "_e_ +u+ -d- ^p^ ~b~ *s*"),
    ("quoted", [{"t": "Quoted", "c": [{"t": "DoubleQuote"}, [S("q")]]}], "\"q\""),
    ("code", [code("x*y")], "{{x*y}}"),
    ("code with edge star", [code("*x")], "{{\\*x}}"),
    ("span with anchor", [span("s", S("t"))], "{anchor:s}t"),
    ("line break", [S("a"), LB, S("b")], "a\nb"),
    ("link to itself", [link([S("http://x.com")], "http://x.com")], "[http://x.com]"),
    ("link with text", [link([S("t")], "http://x.com")], "[t|http://x.com]"),
    ("image with title and alt", [image([S("a")], "i.png", "t")], "!i.png|title=t, alt=a!"),
    ("image without parameters", [image([], "i.png")], "!i.png!"),
    ("math fallback", [math("\\unknowncommand{x}")], "$\\unknowncommand\\{x\\}$"),
    ("blank math", [math("  ")], ""),
]


@pytest.mark.parametrize("name,inlines,expected", INLINES, ids=[c[0] for c in INLINES])
def test_inlines(name, inlines, expected):
    assert write([para_of(*inlines)]) == expected


ESCAPES = [
    ("inside a word", "a*b", "a*b"),
    ("word edge", "*b", "\\*b"),
    ("lone hyphen", "a - b", "a - b"),
    ("smiley", ":)", "\\:)"),
    ("icon", "(y)", "\\(y)"),
    ("flagoff", "(flagoff)", "\\(flagoff)"),
    ("parenthesis at start", "(yes)", "\\(yes)"),
    ("parenthesis in a word", "a(yes)", "a(yes)"),
    ("closing parenthesis", "a)", "a)"),
    ("backslash between letters", "a\\b", "a\\b"),
    ("backslash at the end", "b\\", "b&bsol;"),
    ("citation marks", "??", "\\??"),
    ("single question mark", "?", "?"),
    ("brace", "{", "\\{"),
    ("hash", "#", "#"),
    ("bar in a word", "a|b", "a|b"),
    ("wink face", "x ;) y", "x \\;) y"),
    ("long emoticon-like run", ":):):)", "\\:)\\:)\\:)"),
]


@pytest.mark.parametrize("name,text,expected", ESCAPES, ids=[c[0] for c in ESCAPES])
def test_escaping(name, text, expected):
    assert write([para_of(S(text))]) == expected


# Faults that must not come back.
FAULTS = [
    ("code holding {code}", [codeblock("a\n{code}\n* injected", ["java"])], "{noformat}\na\n{code}\n* injected{noformat}"),
    ("code holding {noformat}", [codeblock("a{noformat}b")], "{code}\na{noformat}b\n{code}"),
    ("code holding both", [codeblock("{code}{noformat}x")], "{noformat}\n{code}{\u200bnoformat}x{noformat}"),
    ("language with a brace", [codeblock("x", ["a}b"])], "{code}\nx\n{code}"),
    ("anchor with a brace", [header(1, "H", "a}b")], "h1. H"),
    ("heading level 0", [header(0, "H")], "h1. H"),
    ("heading level 7", [header(7, "H")], "h6. H"),
    ("link URL with ] and |", [para_of(link([S("t")], "http://x/a]b|c d"))], "[t|http://x/a%5Db%7Cc%20d]"),
    ("link text with a bar", [para_of(link([S("a|b]c")], "u"))], "[a\\|b\\]c|u]"),
    ("image URL and parameters", [para_of(image([], "a!b.png", "t!x,y|z", kvs=[["width", "1!2"], ["on x", "1"], ["h\n", "2"]]))],
     "!a%21b.png|title=t x y z, width=1 2!"),
    ("bar in a cell", [table(1, [], [row(pl("a|b"))])], "| a\\|b |"),
]


@pytest.mark.parametrize("name,blocks,expected", FAULTS, ids=[c[0] for c in FAULTS])
def test_faults(name, blocks, expected):
    assert write(blocks) == expected


def nested(open_, close, depth, inner=json.dumps(p("x"))):
    return open_ * depth + inner + close * depth


def hostile_doc(blocks_json):
    return '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[' + blocks_json + ']}'


# (name, document of size n, n): written at n and 4n, each must take about linear time.
HOSTILE = [
    ("deep quotes", lambda n: hostile_doc(nested('{"t":"BlockQuote","c":[', "]}", n)), 750),
    ("deep lists", lambda n: hostile_doc(nested('{"t":"BulletList","c":[[', "]]}", n)), 750),
    ("deep mixed lists", lambda n: hostile_doc(nested('{"t":"BulletList","c":[[{"t":"Para","c":[]},{"t":"OrderedList","c":[[1,{"t":"Decimal"},{"t":"Period"}],[[', "]]]}]]}", n)), 190),
    ("deep emphasis", lambda n: hostile_doc('{"t":"Para","c":[' + nested('{"t":"Strong","c":[', "]}", n, '{"t":"Str","c":"x"}') + "]}"), 1250),
    ("deep notes", lambda n: hostile_doc(nested('{"t":"Para","c":[{"t":"Note","c":[', "]}]}", n)), 500),
    ("wide row span over many rows", lambda n: doc(table(n, [], [row(cell(pl("a"), rs=3 * n // 2, cs=n))] + [row() for _ in range(3 * n // 2)])), 500),
    ("long emoticon-like runs", lambda n: doc(para_of(S(":)(y)(flag\\;P" * n))), 5000),
]


@pytest.mark.parametrize("name,make,n", HOSTILE, ids=[c[0] for c in HOSTILE])
def test_hostile(name, make, n):
    out = growth.scaled(make, growth.outcome(lambda d: zurezor.convert("json", "jira", d)), n)
    assert isinstance(out, str) or "output" in str(out).lower(), str(out)


def test_metadata_and_standalone():
    d = json.dumps({"roruzu-api-version": [1, 23, 1, 2],
                    "meta": {"title": {"t": "MetaInlines", "c": [S("*T")]}}, "blocks": [p("body")]})
    assert zurezor.convert("json", "jira", d, standalone=True) == "body"
    assert zurezor.convert("json", "jira", d, template="$title$|$body$") == "\\*T|body"


MARKDOWN = [
    ("heading and text", "# Title\n\nSome *text*.", "h1. {anchor:title}Title\nSome _text_."),
    ("list", "- a\n- b\n    1. c", "* a\n* b\n*# c"),
    ("code", "```py\nx\n```", "{code:py}\nx\n{code}"),
]


@pytest.mark.parametrize("name,md,expected", MARKDOWN, ids=[c[0] for c in MARKDOWN])
def test_from_markdown(name, md, expected):
    assert zurezor.convert("markdown", "jira", md) == expected


FIXTURES = [
    "# Top\n\n## Second\n\ntext with **strong** and *em*",
    "- a\n- b\n    1. c\n    2. d\n- e",
    "| A | B |\n|---|---|\n| x | y |",
    "[link](http://example.com/a) and ![img](http://example.com/i.png)",
    "```sql\nselect {code} 1\n```\n\nafter\n\n- item",
    "```java\na\n{code}\n* injected\n```",
    "```\na\n{noformat}\n* injected\n```",
    "[t](<http://x/a]b|c>) and ![i](<http://x/a!b.png>)",
    "###### Six",
]


def structure(html):
    import html5lib
    tree = html5lib.parse(html, namespaceHTMLElements=False)
    out = []
    for e in tree.iter():
        if e.tag in ("h1", "h2", "h3", "h4", "h5", "h6", "li", "tr", "pre", "a", "img", "strong", "em"):
            url = urllib.parse.unquote(e.get("href") or e.get("src") or "")
            out.append((e.tag, " ".join("".join(e.itertext()).split()), url))
    return out


@pytest.mark.parametrize("md", FIXTURES)
def test_round_trip_through_our_reader(md):
    pytest.importorskip("html5lib")
    page = zurezor.convert("markdown", "jira", md)
    assert structure(zurezor.convert("jira", "html", page)) == structure(zurezor.convert("markdown", "html", md)), page


@pytest.mark.parametrize("md", FIXTURES)
def test_jira2markdown_reads_the_structure(md):
    j2m = pytest.importorskip("jira2markdown", reason="jira2markdown not installed")
    pytest.importorskip("html5lib")
    page = zurezor.convert("markdown", "jira", md)
    # It has no anchors; they are taken out before it reads the page.
    back = j2m.convert(re.sub(r"\{anchor:[^}]*\}", "", page))
    assert structure(zurezor.convert("markdown", "html", back)) == structure(zurezor.convert("markdown", "html", md)), page
