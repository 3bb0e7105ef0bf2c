"""The DokuWiki writer through convert(…, 'dokuwiki'): case tables per block and inline kind,
escaping, tables, faults that must not come back, hostile shapes under time bounds, and
DokuWiki's own renderer and our DokuWiki reader as outside views."""
import json
import os
import shutil
import subprocess

import pytest

import zurezor
import growth

from trees import attr, para as p, para_of, plain_of, words


def S(text): return {"t": "Str", "c": text}


SP = {"t": "Space"}
SB = {"t": "SoftBreak"}
LB = {"t": "LineBreak"}
HR = {"t": "HorizontalRule"}
D, L, R, C = "AlignDefault", "AlignLeft", "AlignRight", "AlignCenter"


def node(tag, *kids): return {"t": tag, "c": list(kids)}


def header(level, text): return {"t": "Header", "c": [level, attr(), words(text)]}
def codeblock(text, classes=()): return {"t": "CodeBlock", "c": [attr("", classes), text]}
def code(text): return {"t": "Code", "c": [attr(), text]}
def raw(fmt, text): return {"t": "RawBlock", "c": [fmt, text]}
def rawi(fmt, text): return {"t": "RawInline", "c": [fmt, text]}
def quote(*b): return {"t": "BlockQuote", "c": list(b)}
def bullets(*items): return {"t": "BulletList", "c": [list(i) for i in items]}


def ordered(*items, start=1):
    return {"t": "OrderedList", "c": [[start, {"t": "Decimal"}, {"t": "Period"}], [list(i) for i in items]]}


def deflist(*entries):
    return {"t": "DefinitionList", "c": [[list(t), [list(d) for d in defs]] for t, defs in entries]}


def div(*b): return {"t": "Div", "c": [attr(), list(b)]}
def link(content, url, title=""): return {"t": "Link", "c": [attr(), list(content), [url, title]]}


def image(content, url, title="", kvs=()):
    return {"t": "Image", "c": [attr("", (), kvs), list(content), [url, title]]}


def math(text, display=False):
    return {"t": "Math", "c": [{"t": "DisplayMath" if display else "InlineMath"}, text]}


def quoted(kind, *inl): return {"t": "Quoted", "c": [{"t": kind}, list(inl)]}
def note(*blocks): return {"t": "Note", "c": list(blocks)}
def lineblock(*lines): return {"t": "LineBlock", "c": [list(x) for x in lines]}
def figure(caption, *blocks): return {"t": "Figure", "c": [attr(), [None, list(caption)], list(blocks)]}
def cell(blocks, rs=1, cs=1): return [attr(), {"t": "AlignDefault"}, rs, cs, list(blocks)]


def row(*cells):
    return [attr(), [c if isinstance(c, list) and len(c) == 5 and isinstance(c[1], dict) else cell(c)
                     for c in cells]]


def table(aligns, head, bodies, foot=(), caption=()):
    return {"t": "Table", "c": [
        attr(), [None, list(caption)], [[{"t": a}, {"t": "ColWidthDefault"}] for a in aligns],
        [attr(), list(head)], [[attr(), 0, list(h), list(b)] for h, b in bodies], [attr(), list(foot)]]}


def doc(*blocks):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": list(blocks)})


def write(blocks, **opts):
    return zurezor.convert("json", "dokuwiki", doc(*blocks), **opts)


BLOCKS = [
    ("empty document", [], {}, ""),
    ("two paragraphs", [p("one"), p("two")], {}, "one\n\ntwo"),
    ("level 1 heading", [header(1, "Title")], {}, "====== Title ======"),
    ("level 9 heading", [header(9, "Deep")], {}, "== Deep =="),
    ("level 0 heading", [header(0, "Top")], {}, "====== Top ======"),
    ("empty heading", [{"t": "Header", "c": [2, attr(), []]}], {}, "=====  ====="),
    ("rule between paragraphs", [p("a"), HR, p("b")], {}, "a\n\n\n----\n\nb"),
    ("bullet list", [bullets([plain_of(S("a"))], [plain_of(S("b"))])], {}, "  * a\n  * b"),
    ("ordered list from 5", [ordered([plain_of(S("a"))], [plain_of(S("b"))], start=5)], {}, "  - a\n  - b"),
    ("nested bullets", [bullets([plain_of(S("a")), bullets([plain_of(S("b"))])])], {}, "  * a\n    * b"),
    ("empty item", [bullets([])], {}, "  *"),
    ("item with two paragraphs", [bullets([p("one"), p("two")])], {}, "  * <WRAP>\none\ntwo\n</WRAP>"),
    ("item text and code", [bullets([plain_of(S("a")), codeblock("x")])], {}, "  * a<code>\nx\n</code>\n"),
    ("definition, two simple definitions",
     [deflist(([S("term")], [[plain_of(S("first"))], [plain_of(S("second"))]]))], {}, "  * **term** first; second"),
    ("definition without definitions", [deflist(([S("t")], []))], {}, "  * **t** "),
    ("definition with code", [deflist(([S("t")], [[codeblock("x")]]))], {},
     "  * **t** <WRAP>\n<code>\nx\n</code>\n\n</WRAP>"),
    ("quote of two paragraphs", [quote(p("first"), p("second"))], {}, "> first\n\n> second"),
    ("quote in quote", [quote(quote(p("x")))], {}, ">> x"),
    ("code with language", [codeblock("a\nb", ["python"])], {}, "<code python>\na\nb\n</code>"),
    ("code without language", [codeblock("x")], {}, "<code>\nx\n</code>"),
    ("raw block of mixed-case format", [raw("DokuWiki", "**raw**\n\n")], {}, "**raw**"),
    ("raw html dropped", [raw("html", "<b>x</b>"), p("y")], {}, "y"),
    ("line block", [lineblock([S("a")], [S("b")])], {}, "a\\\\\nb"),
    ("div ending in paragraph", [div(p("x")), p("y")], {}, "x\n\n\ny"),
    ("div ending in plain", [div(plain_of(S("x"))), p("y")], {}, "x\n\ny"),
    ("figure", [figure([p("cap")], para_of(image([S("a")], "i.png", "fig:")))], {}, "{{i.png|fig:}}\ncap\n"),
    ("soft break auto", [para_of(S("a"), SB, S("b"))], {}, "a b"),
    ("soft break none", [para_of(S("a"), SB, S("b"))], {"wrap": "none"}, "a b"),
    ("soft break preserve", [para_of(S("a"), SB, S("b"))], {"wrap": "preserve"}, "a\nb"),
    ("preserve in quote", [quote(para_of(S("a"), SB, S("b")))], {"wrap": "preserve"}, "> a\nb"),
    ("long line never filled", [p(" ".join(["word"] * 40))], {"columns": 20}, " ".join(["word"] * 40)),
]


@pytest.mark.parametrize("name,blocks,opts,expected", BLOCKS, ids=[c[0] for c in BLOCKS])
def test_blocks(name, blocks, opts, expected):
    assert write(blocks, **opts) == expected


INLINES = [
    ("emphasis kinds", [node("Emph", S("e")), SP, node("Strong", S("s")), SP, node("Underline", S("u")), SP,
                        node("Strikeout", S("d")), SP, node("Superscript", S("p")), SP, node("Subscript", S("b"))],
     "//e// **s** __u__ <del>d</del> <sup>p</sup> <sub>b</sub>"),
    ("smallcaps and span", [node("SmallCaps", S("a")), {"t": "Span", "c": [attr("i", ["c"]), [S("b")]]}], "ab"),
    ("quotes", [quoted("SingleQuote", S("a")), quoted("DoubleQuote", S("b"))], "\u2018a\u2019\u201cb\u201d"),
    ("code", [code("x*y")], "''%%x*y%%''"),
    ("two spaces", [S("a"), SP, SP, S("b")], "a  b"),
    ("leading space", [SP, S("a")], " a"),
    ("line break", [S("a"), LB, S("b")], "a\\\\\nb"),
    ("inline math", [math("x^2")], "$x%%^%%2$"),
    ("display math", [math("a+b", True)], "$$a+b$$"),
    ("raw inline", [rawi("dokuwiki", "**r**\n"), rawi("html", "<i>")], "**r**"),
    ("link", [link([S("text")], "http://x.com")], "[[http://x.com|text]]"),
    ("link to its own URL", [link([S("http://x.com")], "http://x.com")], "http://x.com"),
    ("mail link", [link([S("a@b.c")], "mailto:a@b.c")], "<a@b.c>"),
    ("page link with slash", [link([S("p")], "/wiki/page")], "[[wiki/page|p]]"),
    ("empty description", [link([], "page")], "[[page|]]"),
    ("image 2in", [image([], "i.png", kvs=[["width", "2in"]])], "{{i.png?192}}"),
    ("image height only", [image([], "i.png", kvs=[["height", "10"]])], "{{i.png?0x10}}"),
    ("image percent", [image([], "i.png", kvs=[["width", "50%"]])], "{{i.png}}"),
    ("image em", [image([], "i.png", kvs=[["width", "1em"]])], "{{i.png?16}}"),
    ("image both", [image([], "i.png", kvs=[["width", "3"], ["height", "4"]])], "{{i.png?3x4}}"),
    ("image title caption", [image([S("desc")], "i.png", "Title")], "{{i.png|Title}}"),
    ("image description caption", [image([S("desc")], "i.png")], "{{i.png|desc}}"),
    ("footnote", [S("a"), note(p("n"))], "a((n\n))"),
    ("cite shows its text", [{"t": "Cite", "c": [[], [S("[@k]")]]}], "[@k]"),
]


@pytest.mark.parametrize("name,inlines,expected", INLINES, ids=[c[0] for c in INLINES])
def test_inlines(name, inlines, expected):
    assert write([para_of(*inlines)]) == expected


ESCAPES = [
    ("markup pairs", "a//b**c__d", "a%%//%%b%%**%%c%%__%%d"),
    ("three slashes", "///", "%%//%%/"),
    ("single star", "a*b", "a*b"),
    ("links and media", "[[x]] {{rss>http:y}}", "%%[[%%x%%]]%% %%{{%%rss>http:y%%}}%%"),
    ("footnote markers", "((x))", "%%((%%x%%))%%"),
    ("monospace and nowiki", "''x'' %%y%%", "%%''%%x%%''%% <nowiki>%%</nowiki>y<nowiki>%%</nowiki>"),
    ("tags", "<code> </file> <html> <php> a<b 1 < 2",
     "%%<%%code> %%<%%/file> %%<%%html> %%<%%php> a%%<%%b 1 < 2"),
    ("macro and forced break", "~~NOTOC~~ a\\\\ b", "%%~~%%NOTOC%%~~%% a%%\\\\%% b"),
    ("cell markers", "a|b^c", "a%%|%%b%%^%%c"),
    ("quote at line start", ">x", "%%>%%x"),
    ("heading at line start", "==x==", "%%==%%x=="),
    ("rule at line start", "----", "%%----%%"),
    ("private-use character", "\ue000x", "\ue000x"),
]


@pytest.mark.parametrize("name,text,expected", ESCAPES, ids=[c[0] for c in ESCAPES])
def test_escaping(name, text, expected):
    assert write([para_of(S(text))]) == expected


def test_line_starts_after_breaks_are_guarded():
    assert write([para_of(S("a"), SB, S(">b"), LB, SP, SP, S("*"), SP, S("c"))], wrap="preserve") == \
        "a\n%%>%%b\\\\\n%% %% * c"
    assert write([lineblock([S("=x=")], [S("-y")])]) == "%%=%%x=\\\\\n%%-%%y"


def t1(aligns, head, body_rows, **kw):
    return table(aligns, head, [([], body_rows)], **kw)


def pl(text): return [plain_of(S(text))]


TABLES = [
    ("default alignment", t1([D, D], [row(pl("A"), pl("Bb"))], [row(pl("ccc"), pl("d"))]), "^A  ^Bb^\n|ccc|d |"),
    ("left column", t1([L, D], [row(pl("A"), pl("Bb"))], [row(pl("ccc"), pl("d"))]), "^A    ^Bb^\n|ccc  |d |"),
    ("centred column", t1([C], [row(pl("A"))], [row(pl("ccc"))]), "^   A   ^\n|  ccc  |"),
    ("right column", t1([R], [row(pl("A"))], [row(pl("ccc"))]), "^    A^\n|  ccc|"),
    ("no rows, caption", table([D], [], [], caption=[p("cap")]), "cap\n"),
    ("no rows, no caption", table([D], [], []), ""),
    ("row span across bodies", table([D, D], [], [([], [row(cell(pl("a"), rs=2), pl("b"))]), ([], [row(pl("c"))])]),
     "|a|b|\n| |c|"),
    ("column span", t1([D, D, D], [], [row(cell(pl("a"), cs=2), pl("b")), row(pl("x"), pl("y"), pl("z"))]),
     "|a| |b|\n|x|y|z|"),
    ("body head and foot rows use bars", table([D], [], [([row(pl("h"))], [row(pl("b"))])], foot=[row(pl("f"))]),
     "|h|\n|b|\n|f|"),
    ("bullet list in cell", t1([D], [], [row([bullets(pl("a"), pl("b"))])]), "|* a\\\\ * b|"),
    ("two paragraphs in cell", t1([D], [], [row([p("x"), p("y")])]), "|x\\\\ \\\\ y|"),
    ("caption of two paragraphs", t1([D], [], [row(pl("x"))], caption=[p("c1"), p("c2")]), "c1\\\\\nc2\n|x|"),
    ("bar in cell", t1([D], [], [row(pl("a|b"))]), "|a%%|%%b|"),
    ("cells beyond the width", t1([D], [], [row(pl("a"), pl("b"))]), "|a|b|"),
]


@pytest.mark.parametrize("name,tbl,expected", TABLES, ids=[c[0] for c in TABLES])
def test_tables(name, tbl, expected):
    assert write([tbl]) == expected


def test_soft_break_in_cell_when_preserved():
    t = t1([D], [], [row([plain_of(S("a"), SB, S("b"))])])
    assert write([t], wrap="preserve") == "|a\\\\ b|"


MARKDOWN = [
    ("heading and paragraph", "# Title\n\nSome *text*.", "====== Title ======\n\nSome //text//."),
    ("list with sublist", "- a\n    - b\n- c", "  * a\n    * b\n  * c"),
    ("pipe table", "| A | B |\n|:--|--:|\n| x | y |", "^A  ^  B^\n|x  |  y|"),
    ("footnote", "x[^1]\n\n[^1]: note", "x((note\n))"),
    ("code block", "```sh\nls\n```", "<code sh>\nls\n</code>"),
]


@pytest.mark.parametrize("name,md,expected", MARKDOWN, ids=[c[0] for c in MARKDOWN])
def test_from_markdown(name, md, expected):
    assert zurezor.convert("markdown", "dokuwiki", md) == expected


def test_standalone_and_metadata():
    d = json.dumps({"roruzu-api-version": [1, 23, 1, 2],
                    "meta": {"title": {"t": "MetaInlines", "c": [S("T**x")]}},
                    "blocks": [p("body")]})
    assert zurezor.convert("json", "dokuwiki", d, standalone=True) == "body"
    assert zurezor.convert("json", "dokuwiki", d, template="$title$|$body$") == "T%%**%%x|body"


# Faults that must not come back.
FAULTS = [
    ("private-use character stays", [para_of(S("\ue000"), SP, S("x"))], {"wrap": "preserve"}, "\ue000 x"),
    ("private-use character in a cell", [t1([D], [], [row(pl("\ue000"))])], {}, "|\ue000|"),
    ("inline code holding %%", [para_of(code("a%%[[evil]]"))], {}, "''<nowiki>a%%[[evil]]</nowiki>''"),
    ("inline code holding %% and </nowiki>", [para_of(code("%%</nowiki>"))], {},
     "''<nowiki>%%</nowiki>%%</nowiki>%%''"),
    ("code block holding </code>", [codeblock("x\n</code>\n**injected**", ["py"])], {},
     "<file py>\nx\n</code>\n**injected**\n</file>"),
    ("code block holding both tags", [codeblock("</code>\n</file>")], {}, "  </code>\n  </file>"),
    ("both tags, list-like first line", [codeblock("* </code></file>")], {}, "  \n  * </code></file>"),
    ("language not a plain name", [codeblock("x", ["a>b"])], {}, "<code>\nx\n</code>"),
    ("closing parentheses in a note", [para_of(S("a"), note(p("(see (a))")))], {}, "a(((see (a%%))%%\n))"),
    ("mail link with other text", [para_of(link([S("Contact"), SP, S("us")], "mailto:a@b.c"))], {},
     "[[a@b.c|Contact us]]"),
    ("target with brackets and bars", [para_of(link([S("t")], "http://x/a|b]]c{{d}}"))], {},
     "[[http://x/a%7Cb%5D%5Dc%7B%7Bd%7D%7D|t]]"),
    ("media source and caption", [para_of(image([], "a|b}}.png", "x}}|y"))], {}, "{{a%7Cb%7D%7D.png|x}\u200b}|y}}"),
    ("math holding markup", [para_of(math("[[a]]"))], {}, "$%%[[%%a%%]]%%$"),
    ("link text as DokuWiki shows it", [para_of(link([S("a"), SP, node("Strong", S("b")), S("]]c")], "P"))], {},
     "[[P|a b]\u200b]c]]"),
    ("picture as link text", [para_of(link([image([], "i.png")], "P"))], {}, "[[P|{{i.png}}]]"),
]


@pytest.mark.parametrize("name,blocks,opts,expected", FAULTS, ids=[c[0] for c in FAULTS])
def test_faults(name, blocks, opts, expected):
    assert write(blocks, **opts) == expected


def nested(open_, close, depth, inner=json.dumps(p("x"))):
    # Built as text: the tree is deeper than Python's JSON encoder goes.
    return open_ * depth + inner + close * depth


def hostile_doc(blocks_json):
    return '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[' + blocks_json + ']}'


# (name, document of size n, n): written at n and 4n, each must take about linear time.
HOSTILE = [
    ("deep quotes", lambda n: hostile_doc(nested('{"t":"BlockQuote","c":[', "]}", n)), 750),
    ("deep lists", lambda n: hostile_doc(nested('{"t":"BulletList","c":[[', "]]}", n)), 750),
    ("deep divs", lambda n: hostile_doc(nested('{"t":"Div","c":[["",[],[]],[', "]]}", n)), 1250),
    ("deep emphasis", lambda n: hostile_doc('{"t":"Para","c":[' + nested('{"t":"Emph","c":[', "]}", n, '{"t":"Str","c":"x"}') + "]}"), 1250),
    ("deep notes", lambda n: hostile_doc(nested('{"t":"Para","c":[{"t":"Note","c":[', "]}]}", n)), 500),
    ("wide row span over many rows", lambda n: doc(t1([D] * n, [], [row(cell(pl("a"), rs=3 * n // 2, cs=n))] + [row() for _ in range(3 * n // 2)])), 500),
    ("long markup runs", lambda n: doc(para_of(S("//**__[[{{((%%" * n))), 5000),
]


@pytest.mark.parametrize("name,make,n", HOSTILE, ids=[c[0] for c in HOSTILE])
def test_hostile(name, make, n):
    out = growth.scaled(make, growth.outcome(lambda d: zurezor.convert("json", "dokuwiki", d)), n)
    assert isinstance(out, str) or "output" in str(out).lower(), str(out)


RENDER = "/usr/share/dokuwiki/bin/render.php"

FIXTURES = [
    "# Top\n\n## Second\n\ntext with **strong**, *em* and `code`",
    "- a\n- b\n    1. c\n    2. d\n- e",
    "| A | B |\n|:--|--:|\n| x | y |\n| long cell | z |",
    "[link](http://example.com/a) and [page](wiki:page)",
    "text[^1] more\n\n[^1]: the note (see (a))",
    "a//b **x** [[evil]] {{rss>http://x}} %%y%% <html>z ~~NOTOC~~ ((no)) ''m''",
    "| a\\|b | c^d |\n|---|---|\n| [[x]] | `%%` |",
    "`%%[[evil]]`",
    "[a ]] **b** %%](page) and [x](http://e.com/y)",
]


@pytest.mark.parametrize("md", FIXTURES)
def test_dokuwiki_renders_the_source(md):
    if not (shutil.which("php") and os.path.exists(RENDER)):
        pytest.skip("php or the dokuwiki package not installed")
    pytest.importorskip("html5lib")
    from test_dokuwiki import structure
    page = zurezor.convert("markdown", "dokuwiki", md)
    done = subprocess.run(["php", RENDER], input=page.encode(), capture_output=True, timeout=120)
    assert without_alignment(structure(done.stdout.decode())) == \
        without_alignment(structure(zurezor.convert("markdown", "html", md))), page


def without_alignment(items):
    # Columns are padded to their width, which DokuWiki reads as an alignment of its own.
    return [x[:2] + x[3:] if x[0] == "table" else x for x in items]


ROUND_TRIP = [pytest.param(f, marks=pytest.mark.xfail(strict=True, reason="our DokuWiki reader ends a footnote at "
                                                                          "a '))' inside %%...%%"))
              if "(see (a))" in f else f for f in FIXTURES]


@pytest.mark.parametrize("md", ROUND_TRIP)
def test_round_trip_through_our_reader(md):
    pytest.importorskip("html5lib")
    from test_dokuwiki import structure
    page = zurezor.convert("markdown", "dokuwiki", md)
    back = without_alignment(structure(zurezor.convert("dokuwiki", "html", page)))
    assert back == without_alignment(structure(zurezor.convert("markdown", "html", md))), page


@pytest.mark.parametrize("name,text,expected", ESCAPES, ids=[c[0] for c in ESCAPES])
def test_dokuwiki_shows_escaped_text_as_written(name, text, expected):
    if not (shutil.which("php") and os.path.exists(RENDER)):
        pytest.skip("php or the dokuwiki package not installed")
    html5lib = pytest.importorskip("html5lib")
    page = write([para_of(S(text))])
    done = subprocess.run(["php", RENDER], input=page.encode(), capture_output=True, timeout=120)
    tree = html5lib.parse(done.stdout.decode(), namespaceHTMLElements=False)
    # Nothing but one paragraph of text: no link, media, footnote, table, code or heading.
    kinds = {e.tag for e in tree.iter()} - {"html", "head", "body", "p"}
    assert kinds == set(), (page, kinds)
    assert "".join(tree.find(".//p").itertext()).strip() == text.strip(), page
