"""The MediaWiki writer through convert(…, 'mediawiki'): case tables per block and inline kind,
escaping, lists, tables, faults that must not come back, hostile shapes under time bounds, and
mwparserfromhell as an outside reader."""
import json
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
D, L, R, C = "AlignDefault", "AlignLeft", "AlignRight", "AlignCenter"


def node(tag, *kids): return {"t": tag, "c": list(kids)}


def header(level, text, ident=""): return {"t": "Header", "c": [level, attr(ident), words(text)]}


def codeblock(text, classes=(), kvs=()):
    return {"t": "CodeBlock", "c": [attr("", classes, kvs), text]}


def code(text): return {"t": "Code", "c": [attr(), text]}
def raw(fmt, text): return {"t": "RawBlock", "c": [fmt, text]}
def rawi(fmt, text): return {"t": "RawInline", "c": [fmt, text]}
def quote(*b): return {"t": "BlockQuote", "c": list(b)}
def bullets(*items): return {"t": "BulletList", "c": [list(i) for i in items]}


def ordered(*items, start=1, style="Decimal"):
    return {"t": "OrderedList", "c": [[start, {"t": style}, {"t": "Period"}], [list(i) for i in items]]}


def deflist(*entries):
    return {"t": "DefinitionList", "c": [[list(t), [list(d) for d in defs]] for t, defs in entries]}


def div(*b, ident="", classes=()): return {"t": "Div", "c": [attr(ident, classes), list(b)]}
def link(content, url): return {"t": "Link", "c": [attr(), list(content), [url, ""]]}


def image(content, url, title="", kvs=(), classes=()):
    return {"t": "Image", "c": [attr("", classes, kvs), list(content), [url, title]]}


def math(text, display=False):
    return {"t": "Math", "c": [{"t": "DisplayMath" if display else "InlineMath"}, text]}


def note(*blocks): return {"t": "Note", "c": list(blocks)}
def figure(*blocks): return {"t": "Figure", "c": [attr(), [None, []], list(blocks)]}


def cell(blocks, rs=1, cs=1, align=D, ident="", kvs=()):
    return [attr(ident, (), kvs), {"t": align}, rs, cs, list(blocks)]


def row(*cells):
    return [attr(), [c if isinstance(c, list) and len(c) == 5 and isinstance(c[1], dict) else cell(c)
                     for c in cells]]


def table(aligns, head, bodies, foot=(), caption=(), classes=(), rhc=0):
    return {"t": "Table", "c": [
        attr("", classes), [None, list(caption)], [[{"t": a}, {"t": "ColWidthDefault"}] for a in aligns],
        [attr(), list(head)], [[attr(), rhc, list(h), list(b)] for h, b in bodies], [attr(), list(foot)]]}


def pl(text): return [plain_of(S(text))]


def doc(*blocks):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": list(blocks)})


def write(blocks, **opts):
    return zurezor.convert("json", "mediawiki", doc(*blocks), **opts)


BLOCKS = [
    ("empty document", [], {}, ""),
    ("only a note", [para_of(note(p("n")))], {}, "<ref>n</ref>\n\n<references />"),
    ("paragraph starting with a star", [para_of(S("*x"))], {}, "<nowiki></nowiki>*x"),
    ("plain starting with a star", [plain_of(S("*x"))], {}, "*x"),
    ("para para code para", [p("a"), p("b"), codeblock("c"), p("d")], {}, "a\n\nb\n\n<pre>c</pre>\nd"),
    ("plain plain", [plain_of(S("a")), plain_of(S("b"))], {}, "a\nb"),
    ("plain rule", [plain_of(S("a")), HR], {}, "a\n\n-----"),
    ("html list for a loose item", [bullets(pl("a"), [p("b"), p("c")])], {},
     "<ul>\n<li>a</li>\n<li><p>b</p>\n<p>c</p></li></ul>"),
    ("three levels", [bullets([plain_of(S("a")), bullets([plain_of(S("b")), bullets(pl("c"))])])], {}, "* a\n** b\n*** c"),
    ("ordered from 3", [ordered(pl("a"), start=3)], {}, "<ol start=\"3\" style=\"list-style-type: decimal;\">\n<li>a</li></ol>"),
    ("item that is only a list", [bullets([bullets(pl("x"))])], {}, "* ** x"),
    ("mixed nesting", [bullets([plain_of(S("a")), ordered(pl("b"))])], {}, "* a\n*# b"),
    ("definition list", [deflist(([S("t")], [[p("d")], []]))], {}, "; t\n: d\n: "),
    ("html definition list", [deflist(([S("t")], [[p("a"), p("b")]]))], {}, "<dl>\n<dt>t</dt>\n<dd><p>a</p>\n<p>b</p></dd></dl>"),
    ("level 8 heading", [header(8, "H")], {}, "====== H ======"),
    ("heading with matching id", [header(2, "Two words", "Two_words")], {}, "== Two words =="),
    ("heading with other id", [header(2, "Two words", "x")], {}, "<span id=\"x\"></span>\n== Two words =="),
    ("highlighted code", [codeblock("x<y", ["lua", "numberLines"], [["startFrom", "5"]])], {},
     "<syntaxhighlight lang=\"lua\" line start=\"5\">x<y</syntaxhighlight>"),
    ("unknown language", [codeblock("x<y", ["Lua"])], {}, "<pre class=\"Lua\">x&lt;y</pre>"),
    ("raw HTML upper case", [raw("HTML", "<b>")], {}, ""),
    ("raw html", [raw("html", "<b>x</b>\n")], {}, "<b>x</b>"),
    ("block quote", [quote(p("a"))], {}, "<blockquote>a\n</blockquote>"),
    ("div", [div(p("a"), ident="d", classes=["c"])], {}, "<div id=\"d\" class=\"c\">\na\n\n</div>"),
    ("empty div", [div()], {}, "<div>\n</div>"),
    ("figure", [figure(para_of(image([S("cap")], "i.png", "fig:")))], {},
     "<div class=\"figure\">\n[[File:i.png|thumb|none|alt=cap|cap]]\n</div>"),
    ("line block", [{"t": "LineBlock", "c": [[S("a")], [S("b")]]}], {}, "a<br />\nb"),
    ("soft break", [para_of(S("a"), SB, S("b"))], {}, "a b"),
    ("soft break none", [para_of(S("a"), SB, S("b"))], {"wrap": "none"}, "a b"),
    ("soft break preserve", [para_of(S("a"), SB, S("b"))], {"wrap": "preserve"}, "a\nb"),
    ("soft break preserve in list", [bullets([plain_of(S("a"), SB, S("b"))])], {"wrap": "preserve"}, "* a b"),
    ("never filled", [p(" ".join(["word"] * 30))], {"columns": 10}, " ".join(["word"] * 30)),
]


@pytest.mark.parametrize("name,blocks,opts,expected", BLOCKS, ids=[c[0] for c in BLOCKS])
def test_blocks(name, blocks, opts, expected):
    assert write(blocks, **opts) == expected


INLINES = [
    ("blanks collapse", [SP, S("a"), SP, SP, S("b"), SP], "a b"),
    ("emphasis keeps edge blank", [node("Emph", S("a"), SP), S("b")], "''a ''b"),
    ("markup", [node("Strong", S("s")), SP, node("Underline", S("u")), SP, node("Strikeout", S("d")), SP,
                node("Superscript", S("p")), SP, node("Subscript", S("b"))],
     "'''s''' <u>u</u> <s>d</s> <sup>p</sup> <sub>b</sub>"),
    ("bracket before link", [S("["), link([S("x")], "Page")], "[<nowiki/>[[Page|x]]"),
    ("bracket, blank, link", [S("["), SP, link([S("x")], "Page")], "[ [[Page|x]]"),
    ("escaping", [S("<&\"\f\r''")], "&lt;&amp;&quot;''"),
    ("code", [code("a<b")], "<code>a&lt;b</code>"),
    ("math", [math("x^2"), SP, math("y", True)], "<math display=\"inline\">x^2</math> <math display=\"block\">y</math>"),
    ("raw inline", [rawi("mediawiki", "{{t}}"), rawi("latex", "x")], "{{t}}"),
    ("bare URL", [link([S("http://x.com")], "http://x.com")], "http://x.com"),
    ("external with label", [link([S("word")], "http://x.com")], "[http://x.com word]"),
    ("page with slash", [link([S("d")], "/Page")], "[[Page|d]]"),
    ("page equal to label", [link([S("Page")], "Page")], "[[Page]]"),
    ("link in link", [link([S("a"), link([S("b")], "Q")], "P")], "[[P|a<span>b</span>]]"),
    ("image 3in", [image([], "i.png", kvs=[["width", "3in"]])], "[[File:i.png|288px]]"),
    ("image 50%", [image([], "i.png", kvs=[["width", "50%"]])], "[[File:i.png]]"),
    ("image 100 x 2cm", [image([], "i.png", kvs=[["width", "100"], ["height", "2cm"]])], "[[File:i.png|100x75px]]"),
    ("external image", [image([], "http://x/i.png")], "<nowiki></nowiki>http://x/i.png<nowiki></nowiki>"),
    ("span", [{"t": "Span", "c": [attr(), [S("x")]]}], "<span>x</span>"),
    ("quoted", [{"t": "Quoted", "c": [{"t": "DoubleQuote"}, [S("q")]]}], "\u201cq\u201d"),
]


@pytest.mark.parametrize("name,inlines,expected", INLINES, ids=[c[0] for c in INLINES])
def test_inlines(name, inlines, expected):
    assert write([para_of(*inlines)]) == expected


def test_term_colon():
    assert write([deflist(([S("a:b")], [[p("d")]]))]) == "; a<nowiki>:</nowiki>b\n: d"


ESCAPES = [
    ("template", "{{x}}", "{&#123;x}}"),
    ("invoke and subst", "{{#invoke:m}} {{subst:x}}", "{&#123;#invoke:m}} {&#123;subst:x}}"),
    ("link", "[[x]]", "[&#91;x]]"),
    ("category", "[[Category:X]]", "[&#91;Category:X]]"),
    ("signature", "~~~~", "~&#126;~&#126;"),
    ("long tilde run", "~~~~~~", "~&#126;~&#126;~&#126;"),
    ("magic word", "__NOTOC__", "_&#95;NOTOC_&#95;"),
    ("triple brace", "{{{p}}}", "{&#123;{p}}}"),
    ("apostrophes stay", "''", "''"),
]


@pytest.mark.parametrize("name,text,expected", ESCAPES, ids=[c[0] for c in ESCAPES])
def test_escaping(name, text, expected):
    assert write([para_of(S("a"), SP, S(text))]) == "a " + expected


TABLES = [
    ("no rows", table([D], [], []), "{| class=\"wikitable\"\n|}"),
    ("classes and id", {"t": "Table", "c": [attr("t", ["striped", "narrow"]), [None, []], [], [attr(), []], [], [attr(), []]]},
     "{| id=\"t\" class=\"wikitable striped narrow\"\n|}"),
    ("head and empty cells", table([D, D], [row(pl("H"), [])], [([], [row([], pl("x"))])]),
     "{| class=\"wikitable\"\n|-\n! H\n!\n|-\n|\n| x\n|}"),
    ("right column, centred cell", table([R, R], [], [([], [row(pl("a"), cell(pl("b"), align=C))])]),
     "{| class=\"wikitable\"\n|-\n| style=\"text-align: right;\" | a\n| style=\"text-align: center;\" | b\n|}"),
    ("row span", table([D, D], [], [([], [row(cell(pl("a"), rs=2), pl("b")), row(pl("c"))])]),
     "{| class=\"wikitable\"\n|-\n| rowspan=\"2\" | a\n| b\n|-\n| c\n|}"),
    ("row head column", table([D, D], [], [([], [row(pl("a"), pl("b"))])], rhc=1),
     "{| class=\"wikitable\"\n|-\n! a\n| b\n|}"),
    ("two paragraphs", table([D], [], [([], [row([p("a"), p("b")])])]), "{| class=\"wikitable\"\n|-\n| a\n\nb\n|}"),
    ("keys", table([D], [], [([], [row(cell(pl("a"), kvs=[["width", "5"], ["foo", "1"]]))])]),
     "{| class=\"wikitable\"\n|-\n| width=\"5\" data-foo=\"1\" | a\n|}"),
    ("caption", table([D], [], [], caption=[p("cap|x")]), "{| class=\"wikitable\"\n|+ cap&#124;x\n|}"),
    ("foot rows are header rows", table([D], [], [], foot=[row(pl("f"))]), "{| class=\"wikitable\"\n|-\n! f\n|}"),
]


@pytest.mark.parametrize("name,tbl,expected", TABLES, ids=[c[0] for c in TABLES])
def test_tables(name, tbl, expected):
    assert write([tbl]) == expected


# Faults that must not come back.
FAULTS = [
    ("code holding its closing tag", [codeblock("x</syntaxhighlight>\n[[Category:X]]", ["python"])],
     "<pre class=\"python\">x&lt;/syntaxhighlight&gt;\n[&#91;Category:X]]</pre>"),
    ("math holding its closing tag", [para_of(math("a</math>{{t}}"))], "<code>a&lt;/math&gt;{&#123;t}}</code>"),
    ("bar in a cell", [table([D], [], [([], [row(pl("a|b!!c"))])])], "{| class=\"wikitable\"\n|-\n| a&#124;b&#33;&#33;c\n|}"),
    ("list in a cell", [table([D], [], [([], [row([bullets(pl("x"))])])])], "{| class=\"wikitable\"\n|-\n|\n* x\n|}"),
    ("cell key that is no attribute name", [table([D], [], [([], [row(cell(pl("a"), kvs=[["x onclick=1 y", "v"]]))])])],
     "{| class=\"wikitable\"\n|-\n| a\n|}"),
    ("external URL with ] and blank", [para_of(link([S("t")], "http://x/a]b\"c d"))], "[http://x/a%5Db%22c%20d t]"),
    ("page name with bar and braces", [para_of(link([S("t")], "a|b{{c}}"))], "[[a%7Cb%7B%7Bc%7D%7D|t]]"),
    ("category page", [para_of(link([S("t")], "Category:Foo"))], "[[:Category:Foo|t]]"),
    ("image page", [para_of(link([S("Image:x.png")], "Image:x.png"))], "[[:Image:x.png]]"),
    ("label with bar", [para_of(link([S("a|b]")], "P"))], "[[P|a&#124;b&#93;]]"),
    ("image parts", [para_of(image([S("a|b")], "x|y.png", classes=["c|d]e\"f"]))],
     "[[File:x%7Cy.png|class=cde&quot;f|a&#124;b]]"),
    ("line after a break", [para_of(S("a"), LB, S("*b"), LB, SP, S("c"), LB, S("{|"))],
     "a<br />\n<nowiki/>*b<br />\n<nowiki/> c<br />\n<nowiki/>{|"),
    ("line of a line block", [{"t": "LineBlock", "c": [[S("a")], [S("#b")]]}], "a<br />\n<nowiki/>#b"),
]


@pytest.mark.parametrize("name,blocks,expected", FAULTS, ids=[c[0] for c in FAULTS])
def test_faults(name, blocks, expected):
    assert write(blocks) == expected


def test_preserved_break_guarded():
    assert write([para_of(S("a"), SB, S("=b="))], wrap="preserve") == "a\n<nowiki/>=b="


def nested(open_, close, depth, inner=json.dumps(p("x"))):
    return open_ * depth + inner + close * depth


def hostile_doc(blocks_json):
    return '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[' + blocks_json + ']}'


# (name, document of size n, n): written at n and 4n, each must take about linear time.
HOSTILE = [
    ("deep quotes", lambda n: hostile_doc(nested('{"t":"BlockQuote","c":[', "]}", n)), 750),
    ("deep compact lists", lambda n: hostile_doc(nested('{"t":"BulletList","c":[[', "]]}", n)), 750),
    ("deep html lists", lambda n: hostile_doc(nested('{"t":"BulletList","c":[[{"t":"Para","c":[]},{"t":"Para","c":[]},', "]]}", n)), 375),
    ("deep divs", lambda n: hostile_doc(nested('{"t":"Div","c":[["",[],[]],[', "]]}", n)), 1250),
    ("deep emphasis", lambda n: hostile_doc('{"t":"Para","c":[' + nested('{"t":"Emph","c":[', "]}", n, '{"t":"Str","c":"x"}') + "]}"), 1250),
    ("deep notes", lambda n: hostile_doc(nested('{"t":"Para","c":[{"t":"Note","c":[', "]}]}", n)), 500),
    ("wide row span over many rows",
     lambda n: doc(table([D] * n, [], [([], [row(cell(pl("a"), rs=3 * n // 2, cs=n))] + [row() for _ in range(3 * n // 2)])])), 500),
    ("wide table", lambda n: doc(table([D] * n, [], [([], [row(*[pl("a")] * 10) for _ in range(100)])])), 25000),
    ("long markup runs", lambda n: doc(para_of(S("{{[[~~__|!" * n))), 5000),
]


@pytest.mark.parametrize("name,make,n", HOSTILE, ids=[c[0] for c in HOSTILE])
def test_hostile(name, make, n):
    out = growth.scaled(make, growth.outcome(lambda d: zurezor.convert("json", "mediawiki", d)), n)
    assert isinstance(out, str) or "output" in str(out).lower(), str(out)


def test_metadata_and_standalone():
    d = json.dumps({"roruzu-api-version": [1, 23, 1, 2],
                    "meta": {"title": {"t": "MetaInlines", "c": [S("{{T}}")]}}, "blocks": [p("body")]})
    assert zurezor.convert("json", "mediawiki", d, standalone=True) == "body"
    assert zurezor.convert("json", "mediawiki", d, template="$title$|$body$") == "{&#123;T}}|body\n"


# What mwparserfromhell must find in each output: (wikilink titles, external link URLs, refs, cells).
OUTSIDE = [
    ("text with live-looking sequences", [para_of(*words("{{t}} {{#invoke:m}} [[Category:X]] ~~~~ __NOTOC__ a|b"))],
     [], [], 0, 0),
    ("links", [para_of(link([S("t")], "Page"), SP, link([S("u")], "http://x.com/a]b c"), SP,
                    link([S("c")], "Category:Foo"), SP, link([S("a|b]]{{x}}")], "P|Q"))],
     ["Page", "Category:Foo", "P|Q"], ["http://x.com/a]b c"], 0, 0),
    ("images", [para_of(image([S("cap|x]]")], "a|b.png", "t", classes=["c|d"]))], ["File:a|b.png"], [], 0, 0),
    ("notes", [para_of(S("x"), note(p("{{n}} [[m]]")), note(p("two")))], [], [], 2, 0),
    ("table with bars", [table([D, D], [row(pl("a|b"), pl("!!"))], [([], [row([bullets(pl("l"))], pl("x||y"))])])],
     [], [], 0, 4),
    ("code and math", [codeblock("</syntaxhighlight>{{t}}", ["python"]), para_of(math("</math>[[x]]"))], [], [], 0, 0),
    ("lines after breaks", [para_of(S("a"), LB, S("*b"), LB, S("{|")), bullets(pl("c"))], [], [], 0, 0),
]


@pytest.mark.parametrize("name,blocks,links,externals,refs,cells", OUTSIDE, ids=[c[0] for c in OUTSIDE])
def test_mwparserfromhell_reads_the_source(name, blocks, links, externals, refs, cells):
    mw = pytest.importorskip("mwparserfromhell", reason="mwparserfromhell not installed")
    out = write(blocks)
    code = mw.parse(out)
    assert code.filter_templates() == [], out
    titles = [urllib.parse.unquote(str(w.title)).lstrip(":") for w in code.filter_wikilinks()]
    assert titles == links, out
    urls = [urllib.parse.unquote(str(e.url)) for e in code.filter_external_links()]
    assert urls == externals, out
    tags = code.filter_tags()
    assert len([t for t in tags if str(t.tag) == "ref"]) == refs, out
    assert len([t for t in tags if str(t.tag) in ("td", "th")]) == cells, out
    for t in tags:
        if not t.self_closing and t.wiki_markup is None and str(t.tag) != "br":
            assert str(t).endswith("</" + str(t.tag) + ">"), (str(t), out)


def every_case():
    for name, blocks, opts, _ in BLOCKS:
        yield name, write(blocks, **opts)
    for name, inlines, _ in INLINES:
        if name != "raw inline":  # raw wikitext passes through as written
            yield name, write([para_of(*inlines)])
    for name, tbl, _ in TABLES:
        yield name, write([tbl])
    for name, blocks, _ in FAULTS:
        yield name, write(blocks)
    for name, text, _ in ESCAPES:
        yield name, write([para_of(S(text))])


def test_every_output_reads_without_templates_or_open_tags():
    mw = pytest.importorskip("mwparserfromhell", reason="mwparserfromhell not installed")
    for name, out in every_case():
        code = mw.parse(out)
        assert code.filter_templates() == [], (name, out)
        for t in code.filter_tags():
            if not t.self_closing and t.wiki_markup is None and str(t.tag) != "br":
                assert str(t).endswith("</" + str(t.tag) + ">"), (name, str(t), out)
