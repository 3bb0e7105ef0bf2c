"""The Jira reader, read through convert('jira', 'json'): case tables per construct, faults
that must not come back, an outside comparison with jira2markdown, and hostile shapes."""
import json

import pytest

import zurezor
import growth

from trees import attr, para as p, para_of, peak_growth_per_mb, words


# ---- builders -------------------------------------------------------------------------------

def S(text):
    return {"t": "Str", "c": text}


SP = {"t": "Space"}
LB = {"t": "LineBreak"}


def node(tag, *kids):
    return {"t": tag, "c": list(kids)}


def strong(*k): return node("Strong", *k)
def emph(*k): return node("Emph", *k)
def under(*k): return node("Underline", *k)
def strike(*k): return node("Strikeout", *k)
def sup(*k): return node("Superscript", *k)
def sub(*k): return node("Subscript", *k)


def code(text):
    return {"t": "Code", "c": [attr(), text]}


def span(kids, ident="", kvs=()):
    return {"t": "Span", "c": [attr(ident, (), kvs), list(kids)]}


def link(content, url, classes=()):
    return {"t": "Link", "c": [attr("", classes), list(content), [url, ""]]}


def image(url, title="", classes=(), kvs=()):
    return {"t": "Image", "c": [attr("", classes, kvs), [], [url, title]]}


def header(level, *inl):
    return {"t": "Header", "c": [level, attr(), list(inl)]}


def codeblock(text, classes=(), kvs=()):
    return {"t": "CodeBlock", "c": [attr("", classes, kvs), text]}


def quote(*blocks):
    return {"t": "BlockQuote", "c": list(blocks)}


def div(blocks, classes=(), kvs=()):
    return {"t": "Div", "c": [attr("", classes, kvs), list(blocks)]}


HR = {"t": "HorizontalRule"}


def bullets(*items):
    return {"t": "BulletList", "c": [list(i) for i in items]}


def ordered(*items):
    return {"t": "OrderedList", "c": [[1, {"t": "DefaultStyle"}, {"t": "DefaultDelim"}], [list(i) for i in items]]}


def cell(blocks):
    return [attr(), {"t": "AlignDefault"}, 1, 1, list(blocks)]


def row(*cells):
    return [attr(), [cell(c) for c in cells]]


def table(ncols, head, body):
    return {"t": "Table", "c": [
        attr(), [None, []], [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]] * ncols,
        [attr(), list(head)], [[attr(), 0, [], list(body)]], [attr(), []]]}


def read(text):
    return json.loads(zurezor.convert("jira", "json", text))["blocks"]


def check(text, expected):
    got = read(text)
    assert got == expected, "\n got: %s\nwant: %s" % (json.dumps(got, ensure_ascii=False), json.dumps(expected, ensure_ascii=False))


def table_of(cases):
    return pytest.mark.parametrize("name,text,expected", cases, ids=[c[0] for c in cases])


# ---- macros ---------------------------------------------------------------------------------

MACROS = [
    ("code with language", "{code:sql}\nselect 1\n{code}", [codeblock("select 1\n", ["sql"])]),
    ("code defaults to java", "{code}\nx\n{code}", [codeblock("x\n", ["java"])]),
    ("code lines kept whole", "{code}\na\n  b *c*\n{code}", [codeblock("a\n  b *c*\n", ["java"])]),
    ("code closed at a line end", "{code}\nx = 1{code}", [codeblock("x = 1", ["java"])]),
    ("code closing line with trailing spaces", "{code}\nx\n{code}  \nafter", [codeblock("x\n", ["java"]), p("after")]),
    ("code parameters", "{code:title=A.txt|linenumbers=true}\nx\n{code}",
     [codeblock("x\n", ["java"], [("title", "A.txt"), ("linenumbers", "true")])]),
    ("code empty language piece", "{code:|x=1}\ny\n{code}", [codeblock("y\n", ["java"], [("x", "1")])]),
    ("code parameters trimmed of Unicode space", "{code:\u00a0sql |\u2003a = b }\nx\n{code}",
     [codeblock("x\n", ["sql"], [("a", "b")])]),
    ("code with text after parameters is no macro", "{code:sql} x\ny",
     [para_of(S("{code:sql}"), SP, S("x"), LB, S("y"))]),
    ("noformat on one line", "{noformat}abc{noformat}", [codeblock("abc")]),
    ("noformat lines", "{noformat}\na\n{noformat}", [codeblock("a\n")]),
    ("noformat parameters", "{noformat:k=v|bare}\na\n{noformat}", [codeblock("a\n", [], [("k", "v")])]),
    ("text after noformat closes is read on", "{noformat}a{noformat} *b*", [codeblock("a"), para_of(SP, strong(S("b")))]),
    ("quote on one line", "{quote}hello{quote}", [quote(p("hello"))]),
    ("quote with two paragraphs", "{quote}\na\n\nb\n{quote}", [quote(p("a"), p("b"))]),
    ("empty quote", "{quote}{quote}", [quote()]),
    ("quotes do not nest", "{quote}a{quote}b{quote}", [quote(p("a")), p("b"), p("{quote}")]),
    ("panel with title and parameters", "{panel:title=My Title|borderStyle=dashed}\nBody\n{panel}",
     [div([div([{"t": "Plain", "c": [strong(*words("My Title"))]}], ["panelheader"]), p("Body")],
          ["panel"], [("borderStyle", "dashed")])]),
    ("panel without title", "{panel}\nBody\n{panel}", [div([p("Body")], ["panel"])]),
    ("panel with empty title", "{panel:title=}\nB\n{panel}",
     [div([div([{"t": "Plain", "c": [strong()]}], ["panelheader"]), p("B")], ["panel"])]),
    ("panel title keeps markup as text", "{panel:title=*a*  b|title=x *y*}\nB\n{panel}",
     [div([div([{"t": "Plain", "c": [strong(S("x"), SP, S("*y*"))]}], ["panelheader"]), p("B")], ["panel"])]),
    ("panel with text after parameters is no macro", "{panel:title=x} y", [p("{panel:title=x} y")]),
    ("macro name is case-sensitive", "{Code}\nx\n{Code}", [para_of(S("{Code}"), LB, S("x"), LB, S("{Code}"))]),
    ("brace on a later line", "{code:a\nb}\nx\n{code}", [codeblock("x\n", ["a\nb"])]),
    ("no closing brace at all", "{code:sql", [p("{code:sql")]),
    ("CR LF like LF", "{code}\r\nx\r\n{code}\r\nh1. a", [codeblock("x\n", ["java"]), header(1, S("a"))]),
]


@table_of(MACROS)
def test_macros(name, text, expected):
    check(text, expected)


# Faults mended: no step may stand still, and an unclosed macro keeps the rest of the page.
PROGRESS = [
    ("code with text after it", "{code} x", [p("{code} x")]),
    ("panel with text after it", "{panel} x", [p("{panel} x")]),
    ("code with text after it, after a paragraph", "a\n{code} x", [p("a"), p("{code} x")]),
    ("code tag in the middle of a line", "Use {code} blocks", [p("Use"), p("{code} blocks")]),
    ("panel with text after it, after a paragraph", "a\n{panel} x", [p("a"), p("{panel} x")]),
    ("panel tag in a color body", "{color:red}a {panel} b\n{color}", [div([p("a"), p("{panel} b")], kvs=[("color", "red")])]),
    ("code tag in a color body", "{color:red}a {code} b\n{color}", [div([p("a"), p("{code} b")], kvs=[("color", "red")])]),
    ("code tag opening a color body", "{color:red}{code}\nx\n{color}",
     [div([para_of(S("{code}"), LB, S("x"))], kvs=[("color", "red")])]),
    ("unclosed code keeps what follows", "{code}\nx\nh1. later", [para_of(S("{code}"), LB, S("x")), header(1, S("later"))]),
    ("unclosed code with language", "{code:sql}\nx\n\nh2. later", [para_of(S("{code:sql}"), LB, S("x")), header(2, S("later"))]),
    ("unclosed noformat", "{noformat}\nx\n\n* item", [para_of(S("{noformat}"), LB, S("x")), bullets([p("item")])]),
    ("unclosed quote", "a\n{quote}b\n\nc", [p("a"), p("{quote}b"), p("c")]),
    ("unclosed panel", "{panel}\nb\n----", [para_of(S("{panel}"), LB, S("b")), HR]),
    ("only a tag", "{quote}", [p("{quote}")]),
]


@table_of(PROGRESS)
def test_every_step_moves_on(name, text, expected):
    check(text, expected)


# ---- color blocks ---------------------------------------------------------------------------

COLORS = [
    ("color block", "{color:red}text\nmore\n{color}", [div([para_of(S("text"), LB, S("more"))], kvs=[("color", "red")])]),
    ("hex value gains #", "{color:00ff00}x\n{color}", [div([p("x")], kvs=[("color", "#00ff00")])]),
    ("tag alone on its line", "{color:blue}\nx\n\ny\n{color}", [div([p("x"), p("y")], kvs=[("color", "blue")])]),
    ("unacceptable value", "{color:nope1}text\nmore\n{color}",
     [para_of(S("{color:nope1}text"), LB, S("more")), p("{color}")]),
    ("empty first paragraph", "{color:red}\n{color}", [p("{color:red}"), p("{color}")]),
    ("block line inside", "{color:red}a\nh1. b\n{color}", [p("{color:red}a"), header(1, S("b")), p("{color}")]),
    ("no closing line", "{color:red}a\nb", [para_of(S("{color:red}a"), LB, S("b"))]),
    ("closing line with text after", "{color:red}a\n{color} x", [p("{color:red}a"), p("{color} x")]),
]


@table_of(COLORS)
def test_color_blocks(name, text, expected):
    check(text, expected)


@pytest.mark.parametrize("value,accepted", [
    ("red", "red"), ("darkgreen", "darkgreen"), ("#FF0000", "#FF0000"), ("#ff00aa", "#ff00aa"),
    ("00ff00", "#00ff00"), ("abcdef", "abcdef"), ("\u00e9t\u00e9", "\u00e9t\u00e9"),
    ("ff00aa", None), ("#fff", None), ("#ggg000", None), (" red", None), ("12345z", None), ("", None),
])
def test_color_values(value, accepted):
    got = read("{color:%s}x{color}" % value)
    if accepted is None:
        assert got == [p("{color:%s}x{color}" % value)] if " " not in value else True
        assert got[0]["c"][0]["t"] == "Str"
    else:
        assert got == [para_of(span([S("x")], kvs=[("color", accepted)]))]


# ---- headings, rules, quote lines, paragraphs -----------------------------------------------

LINES = [
    ("heading", "h1. Title", [header(1, S("Title"))]),
    ("heading levels", "h6. a\nh3. b", [header(6, S("a")), header(3, S("b"))]),
    ("h7 is text", "h7. x", [p("h7. x")]),
    ("upper-case H is text", "H1. x", [p("H1. x")]),
    ("leading space is no heading", " h1. x", [para_of(SP, *words("h1. x"))]),
    ("heading marker alone", "h2.", [header(2)]),
    ("heading with a bare macro is not one", "h2. See {quote}q{quote}", [p("h2. See"), quote(p("q"))]),
    ("escaped macro stays a heading", "h2. See \\{quote}", [header(2, *words("See {quote}"))]),
    ("heading trailing break dropped", "h1. a \\\\", [header(1, S("a"))]),
    ("rule", "----", [HR]),
    ("rule with trailing spaces", "----   ", [HR]),
    ("five hyphens", "-----", [p("-----")]),
    ("indented hyphens", " ----", [para_of(SP, S("----"))]),
    ("quote line", "bq. quoted *text*", [quote(para_of(S("quoted"), SP, strong(S("text"))))]),
    ("empty quote line", "bq.", [quote(para_of())]),
    ("lines of a paragraph", "first\nsecond", [para_of(S("first"), LB, S("second"))]),
    ("paragraph ends before a list", "a\n* item", [p("a"), bullets([p("item")])]),
    ("paragraph ends before a heading", "a\nh1. b", [p("a"), header(1, S("b"))]),
    ("paragraph ends before a table", "a\n|x|", [p("a"), table(1, [], [row([p("x")])])]),
    ("blank lines part paragraphs", "a\n\n\nb", [p("a"), p("b")]),
    ("leading space of a paragraph", "  a", [para_of(SP, S("a"))]),
]


@table_of(LINES)
def test_lines(name, text, expected):
    check(text, expected)


# ---- inline markup --------------------------------------------------------------------------

def inl(text):
    blocks = read(text)
    assert len(blocks) == 1 and blocks[0]["t"] == "Para", blocks
    return blocks[0]["c"]


DELIMITERS = [
    ("the six kinds", "*bold* _it_ +ins+ -del- ^sup^ ~sub~",
     [strong(S("bold")), SP, emph(S("it")), SP, under(S("ins")), SP, strike(S("del")), SP, sup(S("sup")), SP,
      sub(S("sub"))]),
    ("inside a word", "a*b*c", [S("a*b*c")]),
    ("closer before a letter", "*a*b", [S("*a*b")]),
    ("opener before a space", "x * a*", [S("x"), SP, S("*"), SP, S("a*")]),
    ("opener after a letter", "a*b*", [S("a*b*")]),
    ("nested kinds", "*_a_*", [strong(emph(S("a")))]),
    ("nearest opener only", "*_a*_", [S("*"), emph(S("a*"))]),
    ("two levels of one kind", "*a *b* c*", [strong(S("a"), SP, strong(S("b")), SP, S("c"))]),
    ("a third level is refused", "*a *b *c* d* e*",
     [S("*a"), SP, strong(S("b"), SP, strong(S("c")), SP, S("d")), SP, S("e*")]),
    ("adjacent nodes merge", "*a**b*", [strong(S("a"), S("b"))]),
    ("empty pair is text", "**", [S("**")]),
    ("unmatched opener", "*a", [S("*a")]),
    ("delimiters around punctuation", "(*a*)", [S("("), strong(S("a")), S(")")]),
    ("different characters do not pair", "*a_", [S("*a_")]),
]


@table_of(DELIMITERS)
def test_delimiters(name, text, expected):
    assert inl(text) == expected


DASHES = [
    ("en dash", "a -- b", [S("a"), SP, S("\u2013"), SP, S("b")]),
    ("em dash", "a --- b", [S("a"), SP, S("\u2014"), SP, S("b")]),
    ("four hyphens", "a ---- b", [S("a"), SP, S("-\u2014"), SP, S("b")]),
    ("single hyphen", "a - b", [S("a"), SP, S("-"), SP, S("b")]),
    ("strikeout", "-gone-", [strike(S("gone"))]),
    ("after a word", "a-- b", [S("a--"), SP, S("b")]),
    ("after a word, three", "a--- b", [S("a-\u2013"), SP, S("b")]),
    ("before a tab", "x --\ty", [S("x"), SP, S("\u2013"), SP, S("y")]),
    ("not before a space", "a --b", [S("a"), SP, S("--b")]),
    ("long run without a space after", "a " + "-" * 10 + "b", [S("a"), SP, S("-" * 10 + "b")]),
]


@table_of(DASHES)
def test_dashes(name, text, expected):
    assert inl(text) == expected


EMOTICONS = [
    ("several", "(y) ok :) ;)", [S("\U0001F44D"), SP, S("ok"), SP, S("\U0001F642"), SP, S("\U0001F609")]),
    ("followed by a letter", ":Dog", [S(":Dog")]),
    ("stars", "(*g) (*)", [S("\u2b50"), SP, S("\u2b50")]),
    ("first row wins", "(flagoff)(flag)", [S("\u2690\u2691")]),
    ("after a letter", "a:)", [S("a\U0001F642")]),
    ("all rows", "(off) (on) (*r) (*b) (*y) (!) (x) (/) (i) (?) (n) (+) (-) :( :P :D",
     [x for e in ["\U0001F319", "\U0001F4A1", "\u2b50", "\u2b50", "\u2b50", "\u2757", "\u274c", "\u2714",
                  "\u2139", "\u2753", "\U0001F44E", "\u2795", "\u2796", "\U0001F641", "\U0001F61B", "\U0001F603"]
      for x in (SP, S(e))][1:]),
]


@table_of(EMOTICONS)
def test_emoticons(name, text, expected):
    assert inl(text) == expected


ESCAPES = [
    ("entity", "a&amp;b", [S("a&b")]),
    ("decimal reference", "&#65;", [S("A")]),
    ("hexadecimal reference stays", "&#x41;", [S("&#x41;")]),
    ("unknown name stays", "&nope;", [S("&nope;")]),
    ("forced line break", "line\\\\next", [S("line"), LB, S("next")]),
    ("forced break eats spaces", "a \\\\ b", [S("a"), LB, S("b")]),
    ("three backslashes", "a\\\\\\*b", [S("a\\*b")]),
    ("escaped asterisks", "\\*not bold\\*", [S("*not"), SP, S("bold*")]),
    ("backslash before plus stays", "\\+a+", [S("\\"), under(S("a"))]),
    ("backslash before a letter", "\\a", [S("\\a")]),
    ("backslash at the end", "a\\", [S("a\\")]),
    ("all escapable punctuation", "".join("\\" + c for c in "!\"#%&'()*,-./:;?@[]_{}"),
     [S("!\"#%&'()*,-./:;?@[]_{}")]),
]


@table_of(ESCAPES)
def test_escapes_and_entities(name, text, expected):
    assert inl(text) == expected


MONOSPACE = [
    ("markup flattened", "{{code *x*}}", [code("code x")]),
    ("after a letter", "a{{b}}", [S("a{{b}}")]),
    ("nested pairs", "{{a {{b}} c}}", [code("a b c")]),
    ("closer before a letter", "{{x}}y}}", [code("x}}y")]),
    ("space after opener", "{{ x}}", [S("{{"), SP, S("x}}")]),
    ("unclosed", "{{x", [S("{{x")]),
    ("entities inside", "{{a&amp;b}}", [code("a&b")]),
]


@table_of(MONOSPACE)
def test_monospace(name, text, expected):
    assert inl(text) == expected


SPANS = [
    ("color span", "{color:red}warning{color}", [span([S("warning")], kvs=[("color", "red")])]),
    ("hash value kept", "{color:#FF0000}x{color}", [span([S("x")], kvs=[("color", "#FF0000")])]),
    ("bad value", "{color:12345z}x{color}", [S("{color:12345z}x{color}")]),
    ("nested color spans", "{color:red}a{color:blue}b{color}c{color}",
     [span([S("a"), span([S("b")], kvs=[("color", "blue")]), S("c")], kvs=[("color", "red")])]),
    ("unclosed color span", "{color:red}x", [S("{color:red}x")]),
    ("anchor", "{anchor:top of page}", [span([], ident="topofpage")]),
    ("unclosed anchor", "{anchor:x", [S("{anchor:x")]),
    ("citation", "see ??The Book??", [S("see"), SP, S("\u2014"), SP, emph(*words("The Book"))]),
    ("citation alone", "??Famous Person??", [S("\u2014"), SP, emph(*words("Famous Person"))]),
    ("citation needs text", "?? a??", [S("??"), SP, S("a??")]),
    ("citation after a letter", "a??b??", [S("a??b??")]),
    ("citation closer before a letter", "??a??b c", [S("??a??b"), SP, S("c")]),
]


@table_of(SPANS)
def test_spans_and_citations(name, text, expected):
    assert inl(text) == expected


def test_forty_nested_color_spans():
    got = inl("{color:red}" * 40 + "x" + "{color}" * 40)
    depth, cur = 0, got
    while len(cur) == 1 and cur[0]["t"] == "Span":
        depth += 1
        cur = cur[0]["c"][1]
    assert depth == 33
    assert cur == [S("{color:red}" * 7 + "x" + "{color}" * 7)]


LINKS = [
    ("user", "[~someone]", [link([S("someone")], "~someone", ["user-account"])]),
    ("attachment", "[^report.pdf]", [link([S("report.pdf")], "report.pdf", ["attachment"])]),
    ("attachment with text is no link", "[Report|^report.pdf]", [S("[Report|^report.pdf]")]),
    ("anchor", "[#intro]", [link([S("#intro")], "#intro")]),
    ("anchor with text", "[Go *now*|#intro]", [link([S("Go"), SP, strong(S("now"))], "#intro")]),
    ("mailto without text", "[mailto:a@b.c]", [link([S("a@b.c")], "mailto:a@b.c")]),
    ("mailto with text", "[Mail|mailto:a@b.c]", [link([S("Mail")], "mailto:a@b.c")]),
    ("web link", "[Site|https://x.org/a]", [link([S("Site")], "https://x.org/a")]),
    ("file link", "[file://host/x]", [link([S("file://host/x")], "file://host/x")]),
    ("smart card", "[T|https://x.org|smart-card]", [link([S("T")], "https://x.org", ["smart-card"])]),
    ("smart embed is no link", "[T|https://x.org|smart-embed]",
     [S("[T|"), link([S("https://x.org")], "https://x.org"), S("|smart-embed]")]),
    ("four parts", "[a|b|c|d]", [S("[a|b|c|d]")]),
    ("empty", "[]", [S("[]")]),
    ("empty target", "[|]", [S("[|]")]),
    ("page target", "[page]", [S("[page]")]),
    ("empty text part", "[|#x]", [link([S("#x")], "#x")]),
    ("no bare URLs in link text", "[see http://a.b|#x]", [link([S("see"), SP, S("http://a.b")], "#x")]),
    ("bare URL", "go http://x.org/a.b, now", [S("go"), SP, link([S("http://x.org/a.b,")], "http://x.org/a.b,"), SP, S("now")]),
    ("bare URL stops at a bracket", "https://x.org]y", [link([S("https://x.org")], "https://x.org"), S("]y")]),
    ("bare mailto", "mailto:a@b.c", [link([S("mailto:a@b.c")], "mailto:a@b.c")]),
    ("no bare file URL", "file://x", [S("file://x")]),
    ("no bare URL after a letter", "xhttp://a", [S("xhttp://a")]),
]


@table_of(LINKS)
def test_links(name, text, expected):
    assert inl(text) == expected


IMAGES = [
    ("plain", "!image.png!", [image("image.png")]),
    ("space after !", "! x!", [S("!"), SP, S("x!")]),
    ("empty", "!!", [S("!!")]),
    ("properties", "!image.png|width=300, height=200!", [image("image.png", kvs=[("width", "300"), ("height", "200")])]),
    ("title", "!image.png|title=A view,alt=x!", [image("image.png", "A view", kvs=[("alt", "x")])]),
    ("thumbnail", "!image.png|thumbnail!", [image("image.png", classes=["thumbnail"])]),
    ("thumbnail with more is none", "!image.png|thumbnail,width=300!", [S("!image.png|thumbnail,width=300!")]),
    ("properties start with a space", "!image.png| width=300!", [S("!image.png|"), SP, S("width=300!")]),
    ("trailing comma", "!image.png|width=300,!", [S("!image.png|width=300,!")]),
    ("empty properties", "!image.png|!", [S("!image.png|!")]),
    ("space in a key", "!image.png|w h=1!", [S("!image.png|w"), SP, S("h=1!")]),
    ("value keeps =", "!a.png|k=x=y!", [image("a.png", kvs=[("k", "x=y")])]),
]


@table_of(IMAGES)
def test_images(name, text, expected):
    assert inl(text) == expected


def test_search_allowance_bounds_link_search():
    # The closing "]" lies beyond min(8n + 64, 200000) examined characters of this call.
    text = "[" * 30000 + "~x]"
    got = inl(text)
    assert got == [S(text)] or got[-1]["t"] == "Link"
    far = "[~" + "a" * 200001 + "]"
    assert inl(far) == [S(far)]


# ---- tables ---------------------------------------------------------------------------------

TABLES = [
    ("head, body and padding", "||h1||h2||\n|a|b|\n|c|",
     [table(2, [row([p("h1")], [p("h2")])], [row([p("a")], [p("b")]), row([p("c")], [])])]),
    ("late header row goes to the body", "|a|b|\n||h||h||",
     [table(2, [], [row([p("a")], [p("b")]), row([p("h")], [p("h")])])]),
    ("leading space is no table", " |a|", [para_of(SP, S("|a|"))]),
    ("cell markup", "|*bold*| x |", [table(2, [], [row([para_of(strong(S("bold")))], [p("x")])])]),
    ("no headings in cells", "|h1. x|", [table(1, [], [row([p("h1. x")])])]),
    ("lists in cells", "|* x|", [table(1, [], [row([bullets([p("x")])])])]),
    ("mixed head and plain cells", "|a||b|", [table(2, [], [row([p("a")], [p("b")])])]),
    ("empty middle cell", "|a| |b|", [table(3, [], [row([p("a")], [], [p("b")])])]),
    ("no closing pipe", "|a|b", [table(2, [], [row([p("a")], [p("b")])])]),
    ("pipes inside brackets", "|[x|y]|z|", [table(2, [], [row([p("[x|y]")], [p("z")])])]),
    ("unbalanced bracket", "|a]|b|", [table(1, [], [row([p("a]|b|")])])]),
    ("image with a pipe", "|!pic.png|thumbnail!|z|",
     [table(2, [], [row([para_of(image("pic.png", classes=["thumbnail"]))], [p("z")])])]),
    ("table ends at a blank line", "|a|\n\n|b|", [table(1, [], [row([p("a")])]), table(1, [], [row([p("b")])])]),
    ("table ends at text", "|a|\nb", [table(1, [], [row([p("a")])]), p("b")]),
    ("cell line break trimmed", "|a \\\\|", [table(1, [], [row([p("a")])])]),
]


@table_of(TABLES)
def test_tables(name, text, expected):
    check(text, expected)


# ---- lists ----------------------------------------------------------------------------------

LISTS = [
    ("nested bullets", "* a\n** b\n* c", [bullets([p("a"), bullets([p("b")])], [p("c")])]),
    ("ordered with nested bullets", "# a\n#* b", [ordered([p("a"), bullets([p("b")])])]),
    ("different characters split lists", "* a\n- b", [bullets([p("a")]), bullets([p("b")])]),
    ("deeper first item", "** x", [bullets([bullets([p("x")])])]),
    ("continuation line", "* a\ncontinued", [bullets([para_of(S("a"), LB, S("continued"))])]),
    ("blank line ends a list", "* a\n\n* b", [bullets([p("a")]), bullets([p("b")])]),
    ("rule ends a list", "* a\n----", [bullets([p("a")]), HR]),
    ("ordered list", "# one\n# two", [ordered([p("one")], [p("two")])]),
    ("no space after the marker", "*bold* text", [para_of(strong(S("bold")), SP, S("text"))]),
    ("indented marker", "  ## b", [ordered([ordered([p("b")])])]),
    ("marker then only spaces", "*   ", [p("*")]),
    ("tab after marker", "*\tx", [para_of(S("*"), SP, S("x"))]),
    ("dash item", "- d", [bullets([p("d")])]),
    ("item text with a heading line", "* a\nh1. b", [bullets([p("a"), header(1, S("b"))])]),
    ("color block not read in items", "* {color:red}a\n{color}",
     [bullets([para_of(S("{color:red}a")), p("{color}")])]),
    ("item with a table continuation", "* a\n|x|", [bullets([p("a"), table(1, [], [row([p("x")])])])]),
]


@table_of(LISTS)
def test_lists(name, text, expected):
    check(text, expected)


def test_nesting_limit():
    # Item texts that open lists again, 100 levels deep: the levels past the limit are one
    # paragraph of plain words.
    got = read("* " * 100 + "*x*")
    depth, cur = 0, got
    while cur and cur[0]["t"] == "BulletList":
        depth += 1
        cur = cur[0]["c"][0]
    assert depth == 64
    assert cur == [para_of(*[x for w in ["*"] * 35 + ["*x*"] for x in (SP, S(w))][1:])]
    deep = read("*" * 1000 + " x")
    depth, cur = 0, deep
    while cur and cur[0]["t"] == "BulletList":
        depth += 1
        cur = cur[0]["c"][0]
    assert depth == 64 and cur == [p("x")]


def test_reader_options_change_nothing():
    text = "h1. a\n* b -- c"
    assert read(text) == json.loads(zurezor.convert("jira+east_asian_line_breaks", "json", text))["blocks"]


# ---- hostile shapes -------------------------------------------------------------------------

MB = 1 << 20

# (name, input of size n, n): read at n and 4n, each must take about linear time.
HOSTILE = [
    ("code tags with text", lambda n: "{code} x\n" * (n // 9), MB // 16),
    ("code tags in one line", lambda n: "a {code} " * (n // 9), MB // 16),
    ("panel tags with text", lambda n: "{panel} x\n" * (n // 10), MB // 16),
    ("color bodies with code tags", lambda n: "{color:red}{code}\n" * (n // 18) + "{color}", MB // 16),
    ("unclosed code with parameters", lambda n: "{code:x}\n" * (n // 9), MB // 16),
    ("unclosed code", lambda n: "{code}\nx\n" * (n // 9), MB // 16),
    ("unclosed noformat", lambda n: "{noformat:a}\n" * (n // 13), MB // 16),
    ("unclosed macro names", lambda n: "{code:" * (n // 6), MB // 16),
    ("unclosed quote", lambda n: "{quote}" + "a\n" * (n // 2), MB // 16),
    ("markers", lambda n: "*" * (n // 10) + " x", MB // 16),
    ("nested item bodies", lambda n: "* " * (n // 10) + "x", MB // 16),
    ("nested quotes of items", lambda n: "{quote}* " * (n // 20) + "x", MB // 16),
    ("citations", lambda n: "??a " * (n // 4), MB // 16),
    ("monospace openers", lambda n: "{{a " * (n // 4), MB // 16),
    ("color lines", lambda n: "{color:red}a\n" * (n // 13), MB // 16),
    ("color spans unclosed", lambda n: "{color:red}" * (n // 11), MB // 16),
    ("link openers", lambda n: "[" * n, MB // 16),
    ("image openers", lambda n: "!a" * (n // 2), MB // 16),
    ("closers only", lambda n: "a* " * (n // 3), MB // 16),
    ("refused pairs", lambda n: "* ***x*** " + "z* " * (n // 3), MB // 16),
    ("hyphen run", lambda n: "-" * n + "x", MB // 16),
    ("wide table", lambda n: "|a" * (n // 2) + "\n" + "|a|\n" * (n // 10), MB // 64),
    ("many rows", lambda n: "|a|b|\n" * (n // 6), MB // 16),
    ("long paragraph", lambda n: "word " * (n // 5), MB // 16),
    ("headings with macros", lambda n: "h1. {code}\n" * (n // 11), MB // 16),
    ("heading markers and quotes on one line", lambda n: "h1. {quote}" * (n // 11), MB // 16),
    ("color tags and quotes on one line", lambda n: "{color:red}{quote}" * (n // 18), MB // 16),
]


@pytest.mark.parametrize("name,make,n", HOSTILE, ids=[h[0] for h in HOSTILE])
def test_hostile_inputs_finish(name, make, n):
    growth.scales(make, lambda text: zurezor.convert("jira", "json", text), n)


@pytest.mark.parametrize("piece,bound", [("- ", 100), ("a ", 150)])
def test_long_lines_stay_in_memory(piece, bound):
    # A line of markers nests a list per marker up to the nesting limit, each item's text read
    # again as a document: a copy of the rest of the line per level took 300 MB for one
    # megabyte. A line of a million words is a million tokens, moved once (it took 230 MB).
    assert peak_growth_per_mb(piece, "jira") < bound


# ---- jira2markdown as an outside view of the structure ---------------------------------------

FIXTURES = [
    "h1. Title\n\nSome text.\n\nh2. Second",
    "* one\n* two\n** nested\n* three",
    "# first\n# second\n## inner",
    "{code:python}\nprint(1)\n{code}",
    "||a||b||\n|1|2|\n|3|4|",
    "See [the site|https://example.org] now.",
    "h3. Later\n\n{code}\nx = 1\n{code}\n\nText after.",
]


def structure_of(blocks):
    """Headings by level and text, code block text, list nesting, table row counts, link URLs."""
    out = []

    def text_of(inls):
        return "".join(i["c"] if i["t"] == "Str" else " " for i in inls if i["t"] in ("Str", "Space"))

    def walk(x, depth=0):
        if isinstance(x, list):
            for v in x:
                walk(v, depth)
            return
        if not isinstance(x, dict):
            return
        t = x.get("t")
        if t == "Header":
            out.append(("h", x["c"][0], text_of(x["c"][2])))
        elif t == "CodeBlock":
            out.append(("code", x["c"][1].rstrip("\n")))
        elif t in ("BulletList", "OrderedList"):
            items = x["c"] if t == "BulletList" else x["c"][1]
            out.append(("list", t, depth, len(items)))
            walk(items, depth + 1)
            return
        elif t == "Table":
            out.append(("table", len(x["c"][3][1]) + len(x["c"][4][0][3])))
            return
        elif t == "Link":
            out.append(("link", x["c"][2][0]))
        walk(x.get("c"), depth)
    walk(blocks)
    return out


@pytest.mark.parametrize("text", FIXTURES)
def test_structure_matches_jira2markdown(text):
    try:
        from jira2markdown import convert as to_markdown
    except ImportError:
        pytest.skip("jira2markdown not installed")
    theirs = json.loads(zurezor.convert("markdown", "json", to_markdown(text)))["blocks"]
    assert structure_of(read(text)) == structure_of(theirs)


RANDOM_CHILD = r"""
import random, sys
from zurezor import convert
rng = random.Random(int(sys.argv[1]))
pieces = ["*", "_", "+", "-", "--", "^", "~", "??", "{{", "}}", "{", "}", "[", "]", "|", "||", "!", "(", ")", ":", ";",
          " ", "a", "\\n", "\\\\", "\\\\\\\\", "{code}", "{code:x}", "{noformat}", "{quote}", "{panel}", "{panel:title=t}",
          "{color:red}", "{color}", "h1. ", "bq. ", "----", "* ", "# ", "&amp;", "http://x", "[~u]", "!a.png!"]
for _ in range(1500):
    text = "".join(rng.choice(pieces) for _ in range(rng.randint(1, 30)))
    convert("jira", "json", text)
print("ok")
"""


@pytest.mark.parametrize("seed", [1, 2])
def test_random_markup_finishes(seed):
    import subprocess
    import sys
    done = subprocess.run([sys.executable, "-c", RANDOM_CHILD, str(seed)], capture_output=True, timeout=120)
    assert done.returncode == 0 and done.stdout.strip() == b"ok", done.stderr.decode(errors="replace")[-2000:]


# ---- real texts: user mentions and markup inside words ---------------------------------------

REAL_TEXTS = [
    ("a mention shows the user's name", "[~userA] text",
     [para_of(link([S("userA")], "~userA", ["user-account"]), SP, S("text"))]),
    ("a mention with its own text", "[Ann|~ann]", [para_of(link([S("Ann")], "~ann", ["user-account"]))]),
    ("braced subscript inside a word", "H{~}2{~}O", [para_of(S("H"), sub(S("2")), S("O"))]),
    ("braced strong", "a{*}b{*}c", [para_of(S("a"), strong(S("b")), S("c"))]),
    ("braced emphasis", "a{_}b{_}c", [para_of(S("a"), emph(S("b")), S("c"))]),
    ("braced superscript", "x{^}2{^}y", [para_of(S("x"), sup(S("2")), S("y"))]),
    ("braced strikeout", "a{-}b{-}c", [para_of(S("a"), strike(S("b")), S("c"))]),
    ("braced underline", "a{+}b{+}c", [para_of(S("a"), under(S("b")), S("c"))]),
    ("braced at a word's start", "{*}a{*}b", [para_of(strong(S("a")), S("b"))]),
    ("an unpaired braced mark stays as written", "a{*}b", [para_of(S("a{*}b"))]),
    ("a braced mark between spaces is text", "a {*} b", [para_of(S("a"), SP, S("{*}"), SP, S("b"))]),
    ("a braced mark before a space cannot open", "{*} a{*}", [para_of(S("{*}"), SP, S("a{*}"))]),
]


@pytest.mark.parametrize("name,text,expected", REAL_TEXTS, ids=[c[0] for c in REAL_TEXTS])
def test_real_texts(name, text, expected):
    assert read(text) == expected


@pytest.mark.parametrize("md", ["H~2~O", "a**b**c", "x^2^y", "a*b*c", "a~~b~~c", "**a**b", "a**b**"])
def test_markup_inside_words_survives_the_jira_writer(md):
    jira = zurezor.convert("markdown", "jira", md)
    assert zurezor.convert("jira", "markdown", jira) == zurezor.convert("markdown", "markdown", md)
    assert zurezor.convert("jira", "jira", jira) == jira


def test_mentions_survive_the_jira_writer():
    text = "[~userA] and [Ann|~ann] and [someone|~userB]"
    assert zurezor.convert("jira", "jira", text) == text
    assert zurezor.convert("markdown", "jira", "[userA](~userA)") == "[~userA]"
