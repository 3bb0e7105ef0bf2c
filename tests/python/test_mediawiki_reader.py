"""The MediaWiki reader, read through convert('mediawiki', 'json', ...): case tables per construct."""
import json
import re
import threading

import pytest

import zurezor
import growth

from trees import attr, peak_growth_per_mb, words

NBSP = "\u00a0"
HR = {"t": "HorizontalRule"}
SP = {"t": "Space"}
SB = {"t": "SoftBreak"}
LB = {"t": "LineBreak"}


def s(text):
    return {"t": "Str", "c": text}


def p(*inl):
    return {"t": "Para", "c": list(inl)}


def pw(text):
    return {"t": "Para", "c": words(text)}


def plain(*inl):
    return {"t": "Plain", "c": list(inl)}


def emph(*inl):
    return {"t": "Emph", "c": list(inl)}


def strong(*inl):
    return {"t": "Strong", "c": list(inl)}


def code(text, classes=()):
    return {"t": "Code", "c": [attr("", classes), text]}


def codeblock(text, classes=()):
    return {"t": "CodeBlock", "c": [attr("", classes), text]}


def raw(fmt, text):
    return {"t": "RawInline", "c": [fmt, text]}


def rawblock(fmt, text):
    return {"t": "RawBlock", "c": [fmt, text]}


def span(cls, *inl):
    return {"t": "Span", "c": [attr("", [cls]), list(inl)]}


def note(*blocks):
    return {"t": "Note", "c": list(blocks)}


def quote(*blocks):
    return {"t": "BlockQuote", "c": list(blocks)}


def quoted(*inl):
    return {"t": "Quoted", "c": [{"t": "DoubleQuote"}, list(inl)]}


def math(text):
    return {"t": "Math", "c": [{"t": "InlineMath"}, text]}


def wrap(kind, *inl):
    return {"t": kind, "c": list(inl)}


def bullets(*items):
    return {"t": "BulletList", "c": [list(i) for i in items]}


def ordered(start, *items):
    return {"t": "OrderedList", "c": [[start, {"t": "DefaultStyle"}, {"t": "DefaultDelim"}],
                                      [list(i) for i in items]]}


def deflist(*entries):
    return {"t": "DefinitionList", "c": [[list(term), [list(d) for d in defs]] for term, defs in entries]}


def wlink(url, title, *inl):
    return {"t": "Link", "c": [attr("", ["wikilink"]), list(inl), [url, title]]}


def read(text, fmt="mediawiki"):
    return json.loads(zurezor.convert(fmt, "json", text))


def check(text, expected, fmt="mediawiki"):
    got = read(text, fmt)["blocks"]
    assert got == expected, "\n got: %s\nwant: %s" % (json.dumps(got), json.dumps(expected))


# ---- preprocessing: tabs, comments, behaviour switches -----------------------------------------

PREPROCESS = [
    ("comment between letters", "a<!-- c -->b", [p(s("a"), SP, s("b"))]),
    ("comment after space before line feed", "a <!-- c -->\nb", [p(s("a"), SB, s("b"))]),
    ("comment alone on a line", "a\n<!-- c -->\nb", [p(s("a"), SB, s("b"))]),
    ("empty comment", "a<!---->b", [p(s("a"), SP, s("b"))]),
    ("opening hyphens never close", "a<!-->b", [p(s("a<!-->b"))]),
    ("unterminated comment stays", "a <!-- b", [pw("a <!-- b")]),
    ("comment at the end", "a<!-- c -->", [p(s("a"))]),
    ("comment kept in nowiki", "<nowiki>a<!-- c -->b</nowiki>", [p(s("a<!--"), SP, s("c"), SP, s("-->b"))]),
    ("unclosed nowiki protects the rest", "<nowiki>a <!-- c -->", [pw("a <!-- c -->")]),
    ("switch in pre stays", "<pre>__NOTOC__</pre>", [codeblock("__NOTOC__")]),
    ("switch at line start skips spaces", "__NOTOC__ text", [pw("text")]),
    ("switch between words", "x __TOC__ y", [p(s("x"), SP, s("y"))]),
    ("switch alone on a line", "__NOTOC__\nx", [pw("x")]),
    ("lower-case switch is text", "__notoc__", [pw("__notoc__")]),
    ("unknown switch is text", "__FOO__", [pw("__FOO__")]),
    ("three underscores", "___NOTOC__", [pw("_")]),
    ("tab after three characters", "abc\td", [pw("abc d")]),
    ("tab at line start is preformatted", "\tx", [p(code(NBSP * 3 + "x"))]),
]


@pytest.mark.parametrize("name,text,expected", PREPROCESS, ids=[c[0] for c in PREPROCESS])
def test_preprocess(name, text, expected):
    check(text, expected)


def test_switch_metadata():
    doc = read("__NOTOC__ __NOTOC__ x __HIDDENCAT__\n__notoc__")
    assert doc["meta"] == {"notoc": {"t": "MetaBool", "c": True}, "hiddencat": {"t": "MetaBool", "c": True}}
    assert read("x")["meta"] == {}
    assert read("<pre>__TOC__</pre>")["meta"] == {}


# ---- blocks ------------------------------------------------------------------------------------

BLOCKS = [
    ("empty", "", []),
    ("blank lines only", " \n\n\t\n", []),
    ("paragraphs", "a\nb\n\nc", [p(s("a"), SB, s("b")), p(s("c"))]),
    ("preformatted line", "  two words", [p(code(NBSP + "two" + NBSP + "words"))]),
    ("preformatted run", " a\n b\n c", [p(code("a"), LB, code("b"), LB, code("c"))]),
    ("preformatted double space", " a  b", [p(code("a" + NBSP * 2 + "b"))]),
    ("preformatted bold", " a '''b'''", [p(code("a" + NBSP), strong(code("b")))]),
    ("four hyphens", "----", [HR]),
    ("six hyphens and spaces", "------  ", [HR]),
    ("three hyphens", "---", [pw("---")]),
    ("hyphens and a word", "---- x", [pw("---- x")]),
    ("block template", "{{Infobox|a=1}} word", [rawblock("mediawiki", "{{Infobox|a=1}}"), pw("word")]),
    ("nested block template", "{{a|{{b}}}}", [rawblock("mediawiki", "{{a|{{b}}}}")]),
    ("unclosed block template", "{{Infobox", [pw("{{Infobox")]),
    ("braces and bang", "{{!}}", [pw("{{!}}")]),
    ("pre", "<pre>\nx\n</pre>", [codeblock("x")]),
    ("pre upper case", "<PRE>x</PRE>", [codeblock("x")]),
    ("pre keeps markup", "<pre>''a'' &lt;</pre>", [codeblock("''a'' &lt;")]),
    ("pre trims one line feed", "<pre>\n\nx\n\n</pre>", [codeblock("\nx\n")]),
    ("pre then word", "<pre>x</pre> w", [codeblock("x"), pw("w")]),
    ("unclosed pre", "<pre>x\ny", [codeblock("x\ny")]),
    ("syntaxhighlight lang", '<syntaxhighlight lang="lua">x</syntaxhighlight>', [codeblock("x", ["lua"])]),
    ("source unquoted lang", "<source lang=c>x</source>", [codeblock("x", ["c"])]),
    ("source empty lang", '<source lang="">x</source>', [codeblock("x")]),
    ("blockquote", "<blockquote>a\n\nb</blockquote>", [quote(pw("a"), pw("b"))]),
    ("self-closing blockquote", "<blockquote/>", [quote()]),
    ("blockquote in a paragraph", "a <blockquote>b</blockquote> c", [pw("a"), quote(pw("b")), pw("c")]),
    ("div splits a paragraph", "<div>x</div> y",
     [rawblock("html", "<div>"), pw("x"), rawblock("html", "</div>"), pw("y")]),
    ("p tag breaks a paragraph", "a<p>b</p>c", [pw("a"), pw("b"), pw("c")]),
    ("self-closing references", "a\n<references/>", [pw("a"), rawblock("html", "<references/>")]),
    ("paragraph stops before a list line", "a\n* b", [pw("a"), bullets([plain(s("b"))])]),
    ("ref keeps a list line", "a<ref>\n* b\n</ref>", [p(s("a"), note(bullets([plain(s("b"))])))]),
    ("ref keeps a blank line", "a<ref>b\n\nc</ref>", [p(s("a"), note(pw("b"), pw("c")))]),
    ("ref note is plain", "a<ref>b c</ref>", [p(s("a"), note(plain(s("b"), SP, s("c"))))]),
    ("mixed list markers", "*# a", [pw("*# a")]),
]


@pytest.mark.parametrize("name,text,expected", BLOCKS, ids=[c[0] for c in BLOCKS])
def test_blocks(name, text, expected):
    check(text, expected)


def test_blockquote_nesting_limit():
    # The document is level 1: 63 nested blockquotes parse, the 64th content is raw text.
    def nest(n, inner):
        return "<blockquote>" * n + inner + "</blockquote>" * n

    def unwrap(blocks, n):
        for _ in range(n):
            assert len(blocks) == 1 and blocks[0]["t"] == "BlockQuote"
            blocks = blocks[0]["c"]
        return blocks

    assert unwrap(read(nest(63, "''a''"))["blocks"], 63) == [p(emph(s("a")))]
    assert unwrap(read(nest(64, " ''a'' "))["blocks"], 64) == [p(s("''a''"))]


# ---- inline lexer ------------------------------------------------------------------------------

INLINES = [
    ("two spaces", "a  b", [p(s("a"), SP, s("b"))]),
    ("line feed", "a\nb", [p(s("a"), SB, s("b"))]),
    ("elision", "l'eau", [p(s("l'eau"))]),
    ("nbsp reference joins", "a&nbsp;b", [p(s("a" + NBSP + "b"))]),
    ("references", "&amp;&#x41;&bogus;", [p(s("&A&bogus;"))]),
    ("lone ampersand", "a & b", [pw("a & b")]),
    ("inline template", "x {{cite|a}} y", [p(s("x"), SP, raw("mediawiki", "{{cite|a}}"), SP, s("y"))]),
    ("template space after braces", "x {{ a}}", [pw("x {{ a}}")]),
    ("template unclosed", "x {{a", [pw("x {{a")]),
    ("three braces", "x {{{1}}}", [p(s("x"), SP, s("{"), raw("mediawiki", "{{1}}"), s("}"))]),
    ("parser function", "x {{#if:a}}", [pw("x {{#if:a}}")]),
    ("template after open run", "x {{a{{b}}", [p(s("x"), SP, s("{{a"), raw("mediawiki", "{{b}}"))]),
    ("lone closing b", "a</b>", [p(s("a"), raw("html", "</b>"))]),
    ("lone closing div", "a</div>", [pw("a"), rawblock("html", "</div>")]),
    ("closing tag without role", "a</foo>", [p(s("a</foo>"))]),
    ("tag without role", "a<foo>b", [p(s("a<foo>b"))]),
    ("less-than between spaces", "a < b", [pw("a < b")]),
    ("trailing less-than", "a <", [pw("a <")]),
    ("trailing less-than slash", "a </", [pw("a </")]),
    ("trailing open tag name", "a <b", [pw("a <b")]),
    ("upper-case div with attribute", '<DIV class="x">a', [rawblock("html", '<DIV class="x">'), pw("a")]),
    ("closing Div with space", "a</Div >", [pw("a"), rawblock("html", "</Div >")]),
    ("quoted greater-than in span", "<span title='a>b'>x</span>",
     [p(raw("html", "<span title='a>b'>"), s("x"), raw("html", "</span>"))]),
    ("unclosed quote is no tag", "<span title='a>x", [p(s("<span"), SP, s("title='a>x"))]),
]


@pytest.mark.parametrize("name,text,expected", INLINES, ids=[c[0] for c in INLINES])
def test_inlines(name, text, expected):
    check(text, expected)


# ---- inline tags -------------------------------------------------------------------------------

TAGS = [
    ("kbd", "<kbd>k</KBD>", [p(span("kbd", s("k")))]),
    ("kbd with attribute", '<kbd class="x">k</kbd>', [p(span("kbd", s("k")))]),
    ("mark", "<mark>''m''</mark>", [p(span("mark", emph(s("m"))))]),
    ("code keeps markup", "<code>''a'' &lt;</code>", [p(code("''a'' <"))]),
    ("tt", "<tt>a  b</tt>", [p(code("a  b"))]),
    ("samp", "<samp>x</samp>", [p(code("x", ["sample"]))]),
    ("var", "<var>x</var>", [p(code("x", ["variable"]))]),
    ("self-closing code", "<code/>x", [p(raw("html", "<code/>"), s("x"))]),
    ("unclosed code", "<code>x", [p(raw("html", "<code>"), s("x"))]),
    ("del", "<del>a</del>", [p(wrap("Strikeout", s("a")))]),
    ("strike", "<strike>a</strike>", [p(wrap("Strikeout", s("a")))]),
    ("nested del", "<del>a<del>b</del>c</del>",
     [p(wrap("Strikeout", s("a"), wrap("Strikeout", s("b")), s("c")))]),
    ("sub", "H<sub>2</sub>O", [p(s("H"), wrap("Subscript", s("2")), s("O"))]),
    ("sup", "x<sup>2</sup>", [p(s("x"), wrap("Superscript", s("2")))]),
    ("unclosed sub", "<sub>a b", [p(raw("html", "<sub>"), s("a"), SP, s("b"))]),
    ("br forms", "a<br>b<br/>c<br />d<BR>e",
     [p(s("a"), LB, s("b"), LB, s("c"), LB, s("d"), LB, s("e"))]),
    ("math", "<math> x^2 </math>", [p(math("x^2"))]),
    ("math keeps references", "<math>a &lt; b</math>", [p(math("a &lt; b"))]),
    ("self-closing math", "a<math/>b", [p(s("ab"))]),
    ("unclosed math", "<math>x", [p(raw("html", "<math>"), s("x"))]),
    ("ref", "a<ref>n</ref>", [p(s("a"), note(plain(s("n"))))]),
    ("self-closing ref", 'a<ref name="x"/>', [p(s("a"), note())]),
    ("unclosed ref", "a<ref>n", [p(s("a"), raw("html", "<ref>"), s("n"))]),
    ("nowiki", "<nowiki>''a'' [[b]] &amp;</nowiki>", [p(s("''a''"), SP, s("[[b]]"), SP, s("&"))]),
    ("self-closing nowiki joins runs", "''<nowiki/>''a''", [p(s("'"), emph(s("'a")))]),
    ("unclosed nowiki", "<nowiki>''a''\nb", [p(s("''a''"), SB, s("b"))]),
    ("nowiki counts self-closing nowiki", "<nowiki>a<nowiki/>b</nowiki>c</nowiki>",
     [p(s("a<nowiki/>b</nowiki>c"))]),
    ("bold tag passthrough", "<b>x ''y''</b>",
     [p(raw("html", "<b>"), s("x"), SP, emph(s("y")), raw("html", "</b>"))]),
    ("self-closing passthrough", "a<wbr/>b", [p(s("a"), raw("html", "<wbr/>"), s("b"))]),
    ("unclosed passthrough", "<span>a", [p(raw("html", "<span>"), s("a"))]),
]


@pytest.mark.parametrize("name,text,expected", TAGS, ids=[c[0] for c in TAGS])
def test_tags(name, text, expected):
    check(text, expected)


# ---- emphasis, smart quotes, east-Asian breaks -------------------------------------------------

EMPHASIS = [
    ("emph", "''a''", [p(emph(s("a")))]),
    ("strong", "'''a'''", [p(strong(s("a")))]),
    ("five and five", "'''''a'''''", [p(strong(emph(s("a"))))]),
    ("three then two", "'''a''", [p(emph(s("'a")))]),
    ("two then three", "''a'''", [p(emph(s("a")), s("'"))]),
    ("spaces stripped", "'' a ''", [p(emph(s("a")))]),
    ("unclosed", "''a", [p(s("''a"))]),
    ("four alone", "''''", [p(s("''''"))]),
    ("four and four", "''''a''''", [p(strong(s("'a")), s("'"))]),
    ("six and six", "''''''a''''''", [p(emph(strong(s("'a"))), s("'"))]),
    ("across lines", "''a\nb''", [p(emph(s("a"), SB, s("b")))]),
    ("emph of a space", "'' ''", [p(emph())]),
    ("two words apart", "a '' b", [pw("a '' b")]),
]


@pytest.mark.parametrize("name,text,expected", EMPHASIS, ids=[c[0] for c in EMPHASIS])
def test_emphasis(name, text, expected):
    check(text, expected)


SMART = [
    ("quoted word", '"a"', [p(quoted(s("a")))]),
    ("quote before space", 'a " b', [pw('a " b')]),
    ("lone quote", 'a"b', [p(s('a"b'))]),
    ("adjacent quotes", '""', [p(quoted())]),
    ("quote inside emph stays apart", "\"a ''\"b\"''", [p(s('"a'), SP, emph(quoted(s("b"))))]),
    ("quotes in a span", '<kbd>"k"</kbd>', [p(span("kbd", quoted(s("k"))))]),
]


@pytest.mark.parametrize("name,text,expected", SMART, ids=[c[0] for c in SMART])
def test_smart_quotes(name, text, expected):
    check(text, expected, "mediawiki+smart")


def test_quotes_without_smart():
    check('"a"', [p(s('"a"'))])


EAST_ASIAN = [
    ("ideographs", "\u4e00\n\u4e8c", [p(s("\u4e00"), s("\u4e8c"))]),
    ("latin on one side", "a\n\u4e8c", [p(s("a"), SB, s("\u4e8c"))]),
    ("inside emph kept", "''\u4e00\n\u4e8c''", [p(emph(s("\u4e00"), SB, s("\u4e8c")))]),
]


@pytest.mark.parametrize("name,text,expected", EAST_ASIAN, ids=[c[0] for c in EAST_ASIAN])
def test_east_asian_breaks(name, text, expected):
    check(text, expected, "mediawiki+east_asian_line_breaks")


def test_html_output():
    out = zurezor.convert("mediawiki", "html", "''a'' '''b'''")
    assert "<em>a</em>" in out and "<strong>b</strong>" in out


# ---- hostile input -----------------------------------------------------------------------------

N = 100000


def deep_mixed(prefix, levels=150):
    # 70 nested spans, each with `levels` levels of emphasis around the next: both limits at once.
    inner = "x"
    for _ in range(70):
        inner = "<span>" + "''a'''b" * levels + inner + "'''c''" * levels + "</span>"
    return prefix + inner


def convert_mediawiki(text):
    return zurezor.convert("mediawiki", "json", text)


# (name, input of size n, n): read at n and 4n, each must take about linear time.
PATHOLOGICAL = [
    ("deep spans and emphasis", lambda n: deep_mixed("", n), 38),
    ("deep spans and emphasis preformatted", lambda n: deep_mixed(" ", n), 38),
    ("nested span", lambda n: "<span>" * n + "x" + "</span>" * n, 25000),
    ("nested sub", lambda n: "<sub>" * n + "x" + "</sub>" * n, 12500),
    ("nested kbd", lambda n: "<kbd>" * n + "x" + "</kbd>" * n, 25000),
    ("nested blockquote", lambda n: "<blockquote>" * n + "x" + "</blockquote>" * n, 25000),
    ("nested ref", lambda n: "<ref>" * n + "x" + "</ref>" * n, 25000),
    ("nested templates", lambda n: "{{a" * n + "}}" * n, 25000),
    ("unclosed templates", lambda n: "{{a" * n, 25000),
    ("alternating apostrophes", lambda n: "'''a''b" * n, 25000),
    ("alternating openers", lambda n: "''''' ''" * n, 25000),
    ("apostrophe run", lambda n: "'" * n, 250000),
    ("unclosed comments", lambda n: "<!--" * n + "x", 25000),
    ("unclosed comments and one end", lambda n: "<!--" * n + "x-->", 25000),
    ("many opening tags before one end", lambda n: "<a" * n + ">", 25000),
    ("unclosed del", lambda n: "<del>" * n + "</del>", 25000),
    ("unclosed b", lambda n: "<b>" * n + "</b>", 25000),
    ("unclosed ref", lambda n: "<ref>" * n + "</ref>", 25000),
    ("unclosed math", lambda n: "<math>" * n + "</math>", 25000),
    ("unclosed nowiki", lambda n: "<nowiki>" * n + "</nowiki>", 25000),
    ("unclosed pre", lambda n: "<pre>" * n, 25000),
    ("open ref over many lines", lambda n: "a<ref>\n" + "line\n" * n, 25000),
    ("brackets", lambda n: "[[" * n + "]" * n, 25000),
    ("less-than run", lambda n: "<" * n, 250000),
    ("closing openers", lambda n: "</" * n, 25000),
    ("quotes", lambda n: '"a ' * n, 25000),
    ("preformatted lines", lambda n: " a\n" * n, 25000),
    ("ampersands", lambda n: "&" * n + "&amp" * n, 25000),
    ("long entity name", lambda n: "&" + "a" * n, 250000),
]


def on_small_stack(text):
    """Reads `text` on a thread with the 8 MiB stack Python threads get, so a deep recursion
    would show."""
    result = []

    def run():
        try:
            result.append(zurezor.convert("mediawiki", "json", text))
        except Exception as e:  # pragma: no cover - reported below
            result.append(e)

    old = threading.stack_size(8 * 1024 * 1024)
    try:
        t = threading.Thread(target=run)
        t.start()
        t.join()
    finally:
        threading.stack_size(old)
    assert len(result) == 1 and isinstance(result[0], str), result
    return result[0]


@pytest.mark.parametrize("name,make,n", PATHOLOGICAL, ids=[c[0] for c in PATHOLOGICAL])
def test_pathological(name, make, n):
    growth.scales(make, on_small_stack, n)


SMALL_COPIES = [
    ("unclosed comments", "<!--<!--x", [pw("<!--<!--x")]),
    ("unclosed comments and one end", "<!--<!--x-->y", [pw("y")]),
    ("opening tags before one end", "<a<a>", [pw("<a<a>")]),
    ("unclosed del", "<del><del>a</del>", [p(raw("html", "<del>"), wrap("Strikeout", s("a")))]),
    ("unclosed b", "<b><b>a</b>", [p(raw("html", "<b>"), raw("html", "<b>"), s("a"), raw("html", "</b>"))]),
    ("unclosed ref", "<ref><ref>a</ref>", [p(raw("html", "<ref>"), note(plain(s("a"))))]),
    ("unclosed math", "<math><math>a</math>", [p(raw("html", "<math>"), math("a"))]),
    ("unclosed nowiki", "<nowiki><nowiki>a</nowiki>", [p(s("<nowiki>a</nowiki>"))]),
    ("nested span at the limit", "<span>" * 70 + "x" + "</span>" * 70, None),
    ("alternating apostrophes", "'''a''b", [p(emph(s("'a")), s("b"))]),
]


@pytest.mark.parametrize("name,text,expected", SMALL_COPIES, ids=[c[0] for c in SMALL_COPIES])
def test_small_copies(name, text, expected):
    if expected is not None:
        check(text, expected)
        return
    blocks = read(text)["blocks"]
    inl = blocks[0]["c"]
    # Each level is a raw opening tag, the content, a raw closing tag; past 64 nested parses the
    # content is plain text.
    for _ in range(65):
        assert inl[0] == raw("html", "<span>") and inl[-1] == raw("html", "</span>")
        inl = inl[1:-1]
    assert inl == [s("<span>" * 5 + "x" + "</span>" * 5)]


# ---- the outside parser ------------------------------------------------------------------------

FIXTURE = """Intro {{Infobox|a=1}} with ''it'' and '''b''' and a<ref>note ''x''</ref>.
<!-- gone -->
<nowiki>''raw''</nowiki> and {{cite|{{inner}}|b}} end.

<pre>
code ''x''
</pre>
"""


def test_against_mwparserfromhell():
    mw = pytest.importorskip("mwparserfromhell", reason="mwparserfromhell not installed")
    code_ = mw.parse(FIXTURE)
    ours = zurezor.convert("mediawiki", "json", FIXTURE)
    tree = json.loads(ours)

    def walk(x, kind, out):
        if isinstance(x, dict):
            if x.get("t") == kind:
                out.append(x["c"])
            for v in x.values():
                walk(v, kind, out)
        elif isinstance(x, list):
            for v in x:
                walk(v, kind, out)
        return out

    raws = [c[1] for c in walk(tree, "RawInline", []) + walk(tree, "RawBlock", []) if c[0] == "mediawiki"]
    assert raws == [str(t) for t in code_.filter_templates(recursive=False)]
    for comment in code_.filter_comments():
        assert str(comment) not in ours
    tags = {str(t.tag).lower(): t for t in code_.filter_tags(recursive=False)}
    assert "ref" in tags and "nowiki" in tags and "pre" in tags
    assert walk(tree, "CodeBlock", [])[0][1] == "code ''x''"
    assert walk(tree, "Note", [])[0] == [plain(s("note"), SP, emph(s("x")))]
    emphs = walk(tree, "Emph", [])
    strongs = walk(tree, "Strong", [])
    spans = {str(t) for t in code_.filter_tags() if str(t.tag) in ("i", "b")}
    assert "''it''" in spans and "'''b'''" in spans
    assert [s("it")] in emphs and [s("b")] in strongs


# ---- headings and identifiers ------------------------------------------------------------------

def header(level, ident, *inl):
    return {"t": "Header", "c": [level, attr(ident), list(inl)]}


HEADINGS = [
    ("level 2 twice and empty", "== Intro ==\n== Intro ==\n====",
     [header(2, "intro", s("Intro")), header(2, "intro_1", s("Intro")), pw("====")]),
    ("empty heading", "== ==", [header(2, "section")]),
    ("seven is a paragraph", "=======a=======", [pw("=======a=======")]),
    ("level 1", "=a=", [header(1, "a", s("a"))]),
    ("level 6", "======a======", [header(6, "a", s("a"))]),
    ("closer on the next line", "==a\nb==", [header(2, "a_b", s("a"), SB, s("b"))]),
    ("blank line between", "==a\n\nb==", [pw("==a"), pw("b==")]),
    ("equals inside a link skipped", "== [[a|b=c]] ==", [header(2, "bc", wlink("a", "b=c", s("b=c")))]),
    ("equals inside a template skipped", "== {{a|b=c}} ==", [header(2, "section", raw("mediawiki", "{{a|b=c}}"))]),
    ("longer closer leaves the rest", "==a===", [header(2, "a", s("a")), pw("=")]),
    ("shorter run in between", "==a=b==", [pw("==a=b==")]),
    ("shorter closer", "===a==", [pw("===a==")]),
    ("slug of digits and umlaut", "== 1.2 \u00dcber uns ==",
     [header(2, "\u00fcber_uns", s("1.2"), SP, s("\u00dcber"), SP, s("uns"))]),
    ("slug of a dash", "== a - b ==", [header(2, "a___b", *words("a - b"))]),
    ("slug drops punctuation", "== a ! b ==", [header(2, "a_b", *words("a ! b"))]),
    ("heading ends a paragraph", "x\n== h ==\ny", [pw("x"), header(2, "h", s("h")), pw("y")]),
    ("emphasis in a heading", "== ''a'' ==", [header(2, "a", emph(s("a")))]),
    ("heading in a blockquote shares the registry", "== a ==\n<blockquote>\n== a ==\n</blockquote>",
     [header(2, "a", s("a")), quote(header(2, "a_1", s("a")))]),
]


@pytest.mark.parametrize("name,text,expected", HEADINGS, ids=[c[0] for c in HEADINGS])
def test_headings(name, text, expected):
    check(text, expected)


IDENTIFIER_MODES = [
    ("gfm with emoji", "mediawiki+gfm_auto_identifiers", "== 8ball \U0001f3b1 ==", "8ball-8ball"),
    ("gfm repeated", "mediawiki+gfm_auto_identifiers", "== a b ==\n== a b ==", "a-b-1"),
    ("no identifiers", "mediawiki-auto_identifiers", "== a ==", ""),
    ("ascii folding", "mediawiki+ascii_identifiers", "== Cr\u00e8me br\u00fbl\u00e9e ==", "creme_brulee"),
]


@pytest.mark.parametrize("name,fmt,text,ident", IDENTIFIER_MODES, ids=[c[0] for c in IDENTIFIER_MODES])
def test_identifier_modes(name, fmt, text, ident):
    assert read(text, fmt)["blocks"][-1]["c"][1][0] == ident


def test_heading_lines_scanned_once():
    # A long paragraph of '=' lines without closers: each line's region is computed once.
    growth.scales(lambda n: "==a\n" * n, convert_mediawiki, 12500)
    growth.scales(lambda n: "== " + "[" * n + "\n" + "x\n" * (n // 100), convert_mediawiki, 25000)
    growth.scales(lambda n: "== " + "<" * n, convert_mediawiki, 25000)


# ---- lists -------------------------------------------------------------------------------------

LISTS = [
    ("bullets", "* a\n* b", [bullets([plain(s("a"))], [plain(s("b"))])]),
    ("numbered with nested bullets", "# a\n#* b\n# c",
     [ordered(1, [plain(s("a")), bullets([plain(s("b"))])], [plain(s("c"))])]),
    ("kinds split lists", "* a\n# b", [bullets([plain(s("a"))]), ordered(1, [plain(s("b"))])]),
    ("deep first line", "** deep", [bullets([bullets([plain(s("deep"))])])]),
    ("mixed first markers", "*# x", [pw("*# x")]),
    ("term and definition", "; term : def", [deflist(([s("term")], [[plain(s("def"))]]))]),
    ("indentation", ": x", [deflist(([], [[plain(s("x"))]]))]),
    ("definition inside a numbered item", "# a\n#: b",
     [ordered(1, [plain(s("a")), deflist(([], [[plain(s("b"))]]))])]),
    ("terms merge", ";a\n;b\n:c", [deflist(([s("a"), LB, s("b")], [[plain(s("c"))]]))]),
    ("term skips a template colon", "; {{a:b}} x : y",
     [deflist(([raw("mediawiki", "{{a:b}}"), SP, s("x")], [[plain(s("y"))]]))]),
    ("term with a child", "; t\n;: d", [deflist(([s("t")], [[deflist(([], [[plain(s("d"))]]))]]))]),
    ("list ends at a blank line", "* a\n\n* b", [bullets([plain(s("a"))]), bullets([plain(s("b"))])]),
    ("ol start", "<ol start='3'><li>a</li><li>b</li></ol>", [ordered(3, [plain(s("a"))], [plain(s("b"))])]),
    ("ol START with spaces", "<ol START = ' -2 '><li>a</li></ol>", [ordered(-2, [plain(s("a"))])]),
    ("ol start not a number", "<ol start=x><li>a</ol>", [ordered(1, [plain(s("a"))])]),
    ("ol start overflow", "<ol start=2147483648><li>a</ol>", [ordered(1, [plain(s("a"))])]),
    ("self-closing ul", "<ul/>", [bullets()]),
    ("li with two paragraphs", "<ul><li>a\n\nb</li></ul>", [bullets([plain(s("a")), pw("b")])]),
    ("li without closing tags", "<ul><li>a<li>b</ul>", [bullets([plain(s("a"))], [plain(s("b"))])]),
    ("nested html lists", "<ul><li>a<ul><li>b</li></ul></li></ul>",
     [bullets([plain(s("a")), bullets([plain(s("b"))])])]),
    ("html list then text", "<ul><li>a</li></ul> x", [bullets([plain(s("a"))]), pw("x")]),
]


@pytest.mark.parametrize("name,text,expected", LISTS, ids=[c[0] for c in LISTS])
def test_lists(name, text, expected):
    check(text, expected)


def test_list_column_limit():
    blocks = read("*" * 70 + " x")["blocks"]
    for _ in range(64):
        assert len(blocks) == 1 and blocks[0]["t"] == "BulletList"
        blocks = blocks[0]["c"][0]
    assert blocks == [plain(s("x"))]


def test_wide_list_markers_fast():
    growth.scales(lambda n: ("*" * 70 + " x\n") * n, convert_mediawiki, 500)
    growth.scales(lambda n: "".join("*" * (i % 70 + 1) + " x\n" for i in range(n)), convert_mediawiki, 5000)


# ---- links and images --------------------------------------------------------------------------

def xlink(url, *inl):
    return {"t": "Link", "c": [attr(), list(inl), [url, ""]]}


def image(url, title, kvs=(), *inl):
    return {"t": "Image", "c": [attr("", (), kvs), list(inl), [url, title]]}


def figure(url, title, kvs, *caption):
    return {"t": "Figure", "c": [attr(), [None, [plain(*caption)]], [plain(image(url, title, kvs))]]}


LINKS = [
    ("wikilink", "[[Main Page]]", [p(wlink("Main_Page", "Main Page", s("Main"), SP, s("Page")))]),
    ("link trail", "[[word]]s x", [p(wlink("word", "word", s("words")), SP, s("x"))]),
    ("pipe trick", "[[Help:Contents|]] [[Contents|]]",
     [p(wlink("Help:Contents", "Contents", s("Contents")), SP, wlink("Contents", ""))]),
    ("label", "[[a b|the ''label'']]", [p(wlink("a_b", "the label", s("the"), SP, emph(s("label"))))]),
    ("label with a nested link", "[[a|[[b]] c]]", [p(wlink("a", "b c", wlink("b", "b", s("b")), SP, s("c")))]),
    ("category joins the text", "a[[Category:X|key]]b",
     [p(s("ab")), p(wlink("Category:X", "key", s("key")))]),
    ("categories close the document", "[[Category:A]] x [[category: B]]",
     [p(s("x")), p(wlink("Category:A", "Category:A", s("Category:A")), SP,
                           wlink("category:_B", "category: B", s("category:"), SP, s("B")))]),
    ("leading colon is a plain link", "[[:Category:A]]", [p(wlink(":Category:A", ":Category:A", s(":Category:A")))]),
    ("thumbtime declines", "[[File:a.png|thumbtime]]", [p(wlink("File:a.png", "thumbtime", s("thumbtime")))]),
    ("upright with value declines", "[[File:a.png|upright=2]]", [p(wlink("File:a.png", "upright=2", s("upright=2")))]),
    ("unclosed", "[[a", [pw("[[a")]),
    ("unclosed label", "[[a|b", [pw("[[a|b")]),
    ("empty", "[[]]", [p(wlink("", ""))]),
    ("external links", "[http://a.b two words] [http://a.b] [http://a.b]",
     [p(xlink("http://a.b", s("two"), SP, s("words")), SP, xlink("http://a.b", s("1")), SP,
        xlink("http://a.b", s("2")))]),
    ("external link then letter", "[http://a.b]x",
     [p(s("["), xlink("http://a.b%5Dx", s("http://a.b]x")))]),
    ("brackets around a word", "[word]", [pw("[word]")]),
    ("unclosed bracket before a URL", "[http://a.b", [p(s("["), xlink("http://a.b", s("http://a.b")))]),
    ("bare URL full stop", "see http://a.b/c. x",
     [p(s("see"), SP, xlink("http://a.b/c", s("http://a.b/c")), s("."), SP, s("x"))]),
    ("bare URL parentheses", "http://a.b/(c) http://a.b/c))",
     [p(xlink("http://a.b/(c)", s("http://a.b/(c)")), SP, xlink("http://a.b/c", s("http://a.b/c")), s("))"))]),
    ("bare URL after a parenthesis", "(http://a.b", [pw("(http://a.b")]),
    ("bare URL before apostrophes", "http://a.b''c''",
     [p(xlink("http://a.b", s("http://a.b")), emph(s("c")))]),
    ("bare URL keeps one apostrophe", "http://a.b/it's", [p(xlink("http://a.b/it's", s("http://a.b/it's")))]),
    ("bare URL encodes", 'http://a.b/"{|}', [p(xlink("http://a.b/%22%7B%7C%7D", s('http://a.b/"{|}')))]),
    ("scheme alone", "http:", [pw("http:")]),
    ("unknown scheme", "svn+ssh://a", [pw("svn+ssh://a")]),
    ("capital scheme and doi", "HTTP://a.b doi:10.1/x",
     [p(xlink("HTTP://a.b", s("HTTP://a.b")), SP, xlink("doi:10.1/x", s("doi:10.1/x")))]),
]


@pytest.mark.parametrize("name,text,expected", LINKS, ids=[c[0] for c in LINKS])
def test_links(name, text, expected):
    check(text, expected)


IMAGES = [
    ("spaces in the file name", "[[File : a  b.png]]", [figure("a_b.png", "a_b.png", (), s("a_b.png"))]),
    ("options", "[[File:a.png|thumb|LEFT|20px|cap]]", [figure("a.png", "cap", [("width", "20")], s("cap"))]),
    ("later size wins", "[[File:a.png|20px|30x40px]]",
     [figure("a.png", "a.png", [("width", "30"), ("height", "40")], s("a.png"))]),
    ("height only", "[[Image:a.png|x40px]]", [figure("a.png", "a.png", [("width", ""), ("height", "40")], s("a.png"))]),
    ("attributes ignored, unknown one is the caption", "[[File:a.png|alt=x|link=y|class=z|page=2|lang=y]]",
     [figure("a.png", "lang=y", (), s("lang=y"))]),
    ("bare upright ignored", "[[File:a.png|upright]]", [figure("a.png", "a.png", (), s("a.png"))]),
    ("last caption wins, final pipe empties it", "[[File:a.png|a|]]", [figure("a.png", "", ())]),
    ("caption keeps its spaces", "[[File:a.png| a b ]]", [figure("a.png", " a b ", (), SP, s("a"), SP, s("b"), SP)]),
    ("image with a word stays a paragraph", "[[File:a.png]] x",
     [p(image("a.png", "a.png", (), s("a.png")), SP, s("x"))]),
    ("image in a list item", "* [[File:a.png]]", [bullets([figure("a.png", "a.png", (), s("a.png"))])]),
]


@pytest.mark.parametrize("name,text,expected", IMAGES, ids=[c[0] for c in IMAGES])
def test_images(name, text, expected):
    check(text, expected)


SCRIPT_URLS = [
    "[javascript:alert(1) x]",
    "javascript:alert(1)",
    "[JavaScript:alert(1)]",
    "[[javascript:alert(1)|x]]",
    "[[ JavaScript:alert(1) ]]",
    "[[vbscript:x|y]]",
    "[[DATA:text/html,x|y]]",
    "[[File:javascript:alert(1)]]",
]


@pytest.mark.parametrize("text", SCRIPT_URLS)
def test_script_urls_stay_harmless(text):
    doc = read(text)
    html = zurezor.convert("mediawiki", "html", text).lower()
    for kind in ("Link", "Image"):
        for url in re.findall(r'"t": "%s", "c": \[\[.*?\], \[.*?\], \["([^"]*)"' % kind, json.dumps(doc)):
            assert not url.lower().lstrip().startswith(("javascript:", "vbscript:", "data:")), url
    assert 'href="javascript' not in html and 'src="javascript' not in html
    assert 'href="vbscript' not in html and 'href="data' not in html


LINK_PATHOLOGICAL = [
    ("unclosed double brackets", lambda n: "[[" * n, 25000),
    ("unclosed double brackets with words", lambda n: "[[a " * n, 25000),
    ("unclosed labels", lambda n: "[[a|" * n, 25000),
    ("unclosed single brackets", lambda n: "[a " * n, 25000),
    ("unclosed brackets before URLs", lambda n: "[http://a.b " * (n // 4), 25000),
    ("deep captions", lambda n: "[[File:a|" * n + "x" + "]]" * n, 2500),
    ("deep labels", lambda n: "[[a|" * n + "x" + "]]" * n, 2500),
    ("many external links", lambda n: "[http://a.b] " * n, 25000),
]


@pytest.mark.parametrize("name,make,n", LINK_PATHOLOGICAL, ids=[c[0] for c in LINK_PATHOLOGICAL])
def test_link_pathological(name, make, n):
    test_pathological(name, make, n)


# ---- tables ------------------------------------------------------------------------------------

def table_of(text):
    blocks = read(text)["blocks"]
    t = [b for b in blocks if b["t"] == "Table"][0]["c"]
    return {
        "caption": t[1][1],
        "aligns": [c[0]["t"] for c in t[2]],
        "head": [[cell_summary(c) for c in row[1]] for row in t[3][1]],
        "body": [[cell_summary(c) for c in row[1]] for row in t[4][0][3]],
    }


def cell_summary(c):
    a, align, rs, cs, blocks = c
    out = json.dumps(blocks, ensure_ascii=False)
    extra = []
    if a != attr():
        extra.append(a)
    if align["t"] != "AlignDefault":
        extra.append(align["t"])
    if (rs, cs) != (1, 1):
        extra.append([rs, cs])
    return (out, *extra) if extra else out


def txt(word):
    return json.dumps([pw(word)], ensure_ascii=False)


E = "[]"

TABLES = [
    ("short rows padded to the widest", "{|\n|a||b\n|-\n|c||d||e\n|}", [],
     [[txt("a"), txt("b"), E], [txt("c"), txt("d"), txt("e")]]),
    ("rowspan moves the next row", "{|\n|rowspan=2|x||y\n|-\n|z\n|}", [],
     [[(txt("x"), (2, 1)), txt("y")], [txt("z")]]),
    ("head row", "{|\n!h1!!h2\n|-\n|a||b\n|}", [[txt("h1"), txt("h2")]], [[txt("a"), txt("b")]]),
    ("no head when the first cell is data", "{|\n|a\n!b\n|}", [], [[txt("a"), txt("b")]]),
    ("padded row and clamped rowspan", "{|\n|a||b\n|-\n|rowspan=5|c\n|}", [],
     [[txt("a"), txt("b")], [txt("c"), E]]),
    ("colspan pads later rows", "{|\n|colspan=3|a\n|-\n|b\n|}", [], [[(txt("a"), (1, 3))], [txt("b"), E, E]]),
    ("marker stays text on the first line", "{|\n|* a\n|x\n* b\n|}", [],
     [[txt("* a"), json.dumps([pw("x"), bullets([plain(s("b"))])])]]),
    ("cell texts keep spaces", "{|\n| a || b ||c\n|}", [], [[txt("a"), txt("b"), txt("c")]]),
    ("pipes in a link do not split", "{|\n|[[a||b]]||c\n|}", [],
     [[json.dumps([p(wlink("a", "|b", s("|b")))]), txt("c")]]),
    ("pipes in a template do not split", "{|\n|{{a||b}}||c\n|}", [],
     [[json.dumps([rawblock("mediawiki", "{{a||b}}")]), txt("c")]]),
    ("unclosed bracket stops splitting", "{|\n|[a||b\n|}", [], [[txt("[a||b")]]),
    ("double bangs on data lines are text", "{|\n|a!!b\n|}", [], [[txt("a!!b")]]),
    ("align center", "{|\n| align=center | w\n|}", [], [[(txt("w"), "AlignCenter")]]),
    ("align CENTER", "{|\n|align=CENTER|w\n|}", [], [[(txt("w"), "AlignCenter")]]),
    ("align centre is a pair", "{|\n|align=centre|w\n|}", [], [[(txt("w"), attr("", (), [("align", "centre")]))]]),
    ("colspan forms", '{|\n|colspan="2"|a||colspan=+2|b||colspan=02|c\n|}', [],
     [[(txt("a"), (1, 2)), (txt("b"), (1, 2)), (txt("c"), (1, 2))]]),
    ("colspan zero is a pair", "{|\n|colspan=0|a\n|}", [], [[(txt("a"), attr("", (), [("colspan", "0")]))]]),
    ("colspan capped", "{|\n|colspan=5000|a\n|}", [], [[(txt("a"), (1, 1000))]]),
    ("class and id", '{|\n|class=" x  y " class=z id=a id=b|w\n|}', [],
     [[(txt("w"), attr("b", ["x", "y", "z"]))]]),
    ("bare word makes text", "{|\n|x y|w\n|}", [], [[txt("x y|w")]]),
    ("three pipes", "{|\n||||w\n|}", [], [[E, txt("|w")]]),
    ("style is a pair", '{|\n|style="text-align:right"|w\n|}', [],
     [[(txt("w"), attr("", (), [("style", "text-align:right")]))]]),
    ("line before a cell dropped", "{|\nlost\n|-\nlost too\n|a\n|}", [], [[txt("a")]]),
    ("nested table is cell text", "{|\n|a\n{|\n|in\n|}\n|}", [], None),
    ("no closing", "{|\n|a", [], [[txt("a")]]),
    ("crlf lines", "{|\r\n|a||b\r\n|}", [], [[txt("a"), txt("b")]]),
]


@pytest.mark.parametrize("name,text,head,body", TABLES, ids=[c[0] for c in TABLES])
def test_tables(name, text, head, body):
    t = table_of(text)
    assert t["head"] == [list(map(_norm, r)) for r in head]
    if body is not None:
        assert t["body"] == [list(map(_norm, r)) for r in body]


def _norm(c):
    if isinstance(c, tuple):
        return tuple(list(x) if isinstance(x, tuple) else x for x in c)
    return c


def test_table_captions_and_aligns():
    t = table_of("{|\n|+ a\n|+ cap\nmore\n| align=right colspan=2 |x||align=left|y\n|}")
    assert t["caption"] == [plain(s("cap"), SB, s("more"))]
    assert t["aligns"] == ["AlignRight", "AlignRight", "AlignLeft"]
    assert table_of("{|\n|+  \n|a\n|}")["caption"] == []


def test_nested_table_in_a_cell():
    blocks = read("{|\n|a\n{|\n|in\n|}\n|}\nafter")["blocks"]
    assert [b["t"] for b in blocks] == ["Table", "Para"]
    cell = blocks[0]["c"][4][0][3][0][1][0][4]
    assert [b["t"] for b in cell] == ["Para", "Table"]


TABLE_PATHOLOGICAL = [
    # Asks for 10^10 filler cells; the allowance stops at 2^20 of them, most of the time going
    # into writing them out.
    ("wide colspans and many rows", lambda n: "{|\n" + "|colspan=1000|x\n" * (2 * n // 5) + "|-\n|y\n" * n + "|}",
     625),
    ("wide rowspans", lambda n: "{|\n" + "|colspan=1000 rowspan=65534|x\n" * (n // 25) + "|-\n|y||z\n" * n + "|}", 625),
    ("nested tables", lambda n: "{|\n|a\n" * n + "|}\n" * n, 500),
    ("many cells", lambda n: "{|\n|" + "a||" * n + "\n|}", 25000),
]


@pytest.mark.parametrize("name,make,n", TABLE_PATHOLOGICAL, ids=[c[0] for c in TABLE_PATHOLOGICAL])
def test_table_pathological(name, make, n):
    test_pathological(name, make, n)


PAGE = """== Intro ==
Some ''text'' with [[Main Page|the main page]], [[Help:Contents]] and [http://example.org/a an example].
See also [http://example.org/b].

=== Details ===
* one [[Target]]s
* two
# three

{| class="wikitable"
|+ Caption
! A !! B
|-
| 1 || 2
|-
| 3 || [[Four|4]]
|}

[[Category:Pages]]
"""


def test_page_against_mwparserfromhell():
    mw = pytest.importorskip("mwparserfromhell", reason="mwparserfromhell not installed")
    code_ = mw.parse(PAGE)
    tree = read(PAGE)
    blocks = tree["blocks"]
    headers = [(b["c"][0], b["c"][2]) for b in blocks if b["t"] == "Header"]
    theirs = [(h.level, str(h.title).strip()) for h in code_.filter_headings()]

    def plain_text(inl):
        return "".join(i["c"] if i["t"] == "Str" else " " for i in inl)

    assert [(lvl, plain_text(inl)) for lvl, inl in headers] == theirs

    def walk(x, out):
        if isinstance(x, dict):
            if x.get("t") == "Link":
                out.append(x["c"])
            for v in x.values():
                walk(v, out)
        elif isinstance(x, list):
            for v in x:
                walk(v, out)
        return out

    links = walk(blocks[:-1], [])
    wiki = [l for l in links if l[0][1] == ["wikilink"]]
    ext = [l for l in links if l[0][1] == []]
    their_wiki = [w for w in code_.filter_wikilinks() if not str(w.title).startswith("Category:")]
    assert [l[2][0] for l in wiki] == [str(w.title).strip().replace(" ", "_") for w in their_wiki]
    their_ext = code_.filter_external_links()
    assert [l[2][0] for l in ext] == [str(e.url) for e in their_ext]
    assert [str(e.title) if e.title else None for e in their_ext] == ["an example", None]
    cats = [w for w in code_.filter_wikilinks() if str(w.title).startswith("Category:")]
    assert [l[2][0] for l in walk(blocks[-1], [])] == [str(c.title) for c in cats]
    tables = [b for b in blocks if b["t"] == "Table"]
    their_tables = [t for t in code_.filter_tags() if str(t.tag) == "table"]
    assert len(tables) == len(their_tables) == 1
    their_cells = [t for t in their_tables[0].contents.filter_tags()
                   if str(t.tag) in ("td", "th") and not str(t).startswith("|+")]
    t = tables[0]["c"]
    ours = sum(len(r[1]) for r in t[3][1]) + sum(len(r[1]) for r in t[4][0][3])
    assert ours == len(their_cells)
    assert "javascript" not in str(mw.parse("[javascript:alert(1) x]").filter_external_links())
    assert len(mw.parse("[http://a.b c]").filter_external_links()) == 1


def test_page_to_html():
    out = " ".join(zurezor.convert("mediawiki", "html", PAGE).split())
    for piece in ('<h2 id="intro">Intro</h2>', '<a href="Main_Page"', "<table>", "<caption>",
                  '<a href="http://example.org/a">an example</a>', 'href="http://example.org/b">1</a>'):
        assert piece in out, piece



@pytest.mark.parametrize("piece,closer,bound", [("<b>a ", "</b>", 150), ("<span>a ", "</span>", 150), ("a ", "", 150)])
def test_long_paragraphs_stay_in_memory(piece, closer, bound):
    # Each of the 64 levels of tags read holds all that follows it: the lists built for them,
    # each a little longer than the one inside it, must go as each level is done (they took a
    # gigabyte for one megabyte of text). A megabyte of plain words is a paragraph of a million
    # tokens: they are not copied from list to list, and go once read (it took 284 MB).
    assert peak_growth_per_mb(piece, "mediawiki", closer) < bound


# ---- real pages: ragged tables and code in list items, as mwparserfromhell reads them --------

def plain_text(inlines):
    return "".join(x["c"] if x["t"] == "Str" else " " if x["t"] in ("Space", "SoftBreak") else
                   plain_text(x["c"]) if isinstance(x.get("c"), list) else "" for x in inlines)


def our_rows(text):
    t = [b for b in read(text)["blocks"] if b["t"] == "Table"][0]["c"]
    rows = t[3][1] + t[4][0][3]
    return [[" ".join(plain_text(b["c"]) for b in cell[4]) for cell in r[1]] for r in rows]


def their_rows(code):
    """The rows of the first table, cell texts stripped, padded to the widest row."""
    table = code.filter_tags(matches=lambda n: str(n.tag) == "table")[0]
    rows, first = [], []
    for n in table.contents.nodes:
        tag = str(getattr(n, "tag", ""))
        if tag in ("td", "th"):
            first.append(str(n.contents).strip())
        elif tag == "tr":
            rows.append([str(c.contents).strip() for c in n.contents.nodes
                         if str(getattr(c, "tag", "")) in ("td", "th")])
    rows = ([first] if first else []) + rows
    width = max(len(r) for r in rows)
    return [r + [""] * (width - len(r)) for r in rows]


def our_items(text):
    """Each list item as its blocks: (kind, text)."""
    out = []
    for b in read(text)["blocks"]:
        items = b["c"] if b["t"] == "BulletList" else b["c"][1] if b["t"] == "OrderedList" else \
            [d for _, defs in b["c"] for d in defs]
        for item in items:
            out.append([("code", x["c"][1]) if x["t"] == "CodeBlock" else ("text", plain_text(x["c"]))
                        for x in item])
    return out


def their_items(code):
    out = []
    for n in code.nodes:
        if getattr(n, "wiki_markup", None) in ("*", "#", ":", ";"):
            out.append([])
        elif str(getattr(n, "tag", "")) in ("pre", "source", "syntaxhighlight"):
            out[-1].append(("code", str(n.contents)))
        elif out:
            piece = str(n).strip()
            if piece and out[-1] and out[-1][-1][0] == "text":
                out[-1][-1] = ("text", out[-1][-1][1] + " " + piece)
            elif piece:
                out[-1].append(("text", piece))
    return out


REAL_TABLES = [
    ("a short first row", "{|\n|a\n|-\n|b||c\n|}", [["a", ""], ["b", "c"]]),
    ("a narrow head row", "{|\n!h\n|-\n|a||b||c\n|}", [["h", "", ""], ["a", "b", "c"]]),
    ("a short last row", "{|\n|a||b\n|-\n|c\n|}", [["a", "b"], ["c", ""]]),
]


def test_row_spans_count_towards_the_widest_row():
    # The second row reaches three columns only with the first row's span beside it.
    t = [b for b in read("{|\n|rowspan=2|a||b\n|-\n|c||d\n|}")["blocks"] if b["t"] == "Table"][0]["c"]
    assert len(t[2]) == 3
    assert [len(r[1]) for r in t[4][0][3]] == [3, 2]


REAL_ITEMS = [
    ("pre in a bullet item", "* Hex: <pre>abcd</pre>", [[("text", "Hex:"), ("code", "abcd")]]),
    ("text after the pre", "* Hex: <pre>abcd</pre> after\n* b",
     [[("text", "Hex:"), ("code", "abcd"), ("text", "after")], [("text", "b")]]),
    ("a pre over two lines stays in its item", "* a <pre>x\ny</pre> b\n* c",
     [[("text", "a"), ("code", "x\ny"), ("text", "b")], [("text", "c")]]),
    ("a numbered item of code only", "# <pre>x</pre>\n# y", [[("code", "x")], [("text", "y")]]),
    ("source in a definition", ': <source lang="c">int x;</source>', [[("code", "int x;")]]),
]


# Tables as their rows, lists as their items: ours, and mwparserfromhell's reading of the source.
REAL_PAGES = [(name, text, our_rows, their_rows, rows) for name, text, rows in REAL_TABLES] + \
             [(name, text, our_items, their_items, items) for name, text, items in REAL_ITEMS]


@pytest.mark.parametrize("name,text,ours,theirs,expected", REAL_PAGES, ids=[c[0] for c in REAL_PAGES])
def test_real_pages_keep_rows_and_code(name, text, ours, theirs, expected):
    assert ours(text) == expected
    mw = pytest.importorskip("mwparserfromhell", reason="mwparserfromhell not installed")
    assert theirs(mw.parse(text)) == expected


def test_code_in_an_item_to_html():
    out = zurezor.convert("mediawiki", "html5", "* Hex: <pre>abcd</pre>")
    assert "<pre><code>abcd</code></pre>" in out and "&lt;pre" not in out
