"""The DokuWiki reader, read through convert('dokuwiki', 'json'): case tables per construct and
extension, faults that must not come back, hostile shapes, and DokuWiki's own renderer as an
outside view when it is installed."""
import json
import os
import shutil
import subprocess

import pytest

import zurezor
import growth

from trees import attr, para as p, para_of, plain_of, words


def S(text):
    return {"t": "Str", "c": text}


SP = {"t": "Space"}
SB = {"t": "SoftBreak"}
LB = {"t": "LineBreak"}


def node(tag, *kids):
    return {"t": tag, "c": list(kids)}


def strong(*k): return node("Strong", *k)
def emph(*k): return node("Emph", *k)
def under(*k): return node("Underline", *k)


def code(text, classes=()):
    return {"t": "Code", "c": [attr("", classes), text]}


def header(level, text, ident=""):
    return {"t": "Header", "c": [level, attr(ident), words(text)]}


def codeblock(text, classes=()):
    return {"t": "CodeBlock", "c": [attr("", classes), text]}


def rawblock(text): return {"t": "RawBlock", "c": ["html", text]}
def quote(*b): return {"t": "BlockQuote", "c": list(b)}
def bullets(*items): return {"t": "BulletList", "c": [list(i) for i in items]}


def ordered(*items):
    return {"t": "OrderedList", "c": [[1, {"t": "DefaultStyle"}, {"t": "DefaultDelim"}], [list(i) for i in items]]}


def link(content, url): return {"t": "Link", "c": [attr(), list(content), [url, ""]]}


def image(content, url, classes=(), kvs=()):
    return {"t": "Image", "c": [attr("", classes, kvs), list(content), [url, ""]]}


def math(text, display=False):
    return {"t": "Math", "c": [{"t": "DisplayMath" if display else "InlineMath"}, text]}


def quoted(kind, *inl): return {"t": "Quoted", "c": [{"t": kind}, list(inl)]}
def note(*blocks): return {"t": "Note", "c": list(blocks)}


def cell(blocks): return [attr(), {"t": "AlignDefault"}, 1, 1, list(blocks)]
def row(*cells): return [attr(), [cell(c) for c in cells]]


def table(aligns, head, body):
    return {"t": "Table", "c": [
        attr(), [None, []], [[{"t": a}, {"t": "ColWidthDefault"}] for a in aligns],
        [attr(), list(head)], [[attr(), 0, [], list(body)]], [attr(), []]]}


HR = {"t": "HorizontalRule"}
D, L, R, C = "AlignDefault", "AlignLeft", "AlignRight", "AlignCenter"


def read(text, fmt="dokuwiki"):
    return json.loads(zurezor.convert(fmt, "json", text))["blocks"]


def check(text, expected, fmt="dokuwiki"):
    got = read(text, fmt)
    assert got == expected, "\n got: %s\nwant: %s" % (json.dumps(got, ensure_ascii=False), json.dumps(expected, ensure_ascii=False))


def cases(table_):
    return pytest.mark.parametrize("name,text,expected", table_, ids=[c[0] for c in table_])


def inl(text, fmt="dokuwiki"):
    blocks = read(text, fmt)
    assert len(blocks) == 1 and blocks[0]["t"] == "Para", blocks
    return blocks[0]["c"]


# ---- blocks ---------------------------------------------------------------------------------

BLOCKS = [
    ("empty", "", []),
    ("blank lines", "\n  \n\t\n", []),
    ("CR LF and CR", "a\r\nb\rc", [para_of(S("a"), SB, S("b"), SB, S("c"))]),
    ("heading levels", "====== Top ======\n== Low ==", [header(1, "Top"), header(5, "Low")]),
    ("one = is no heading", "= x =", [p("= x =")]),
    ("seven = is no heading", "======= x =======", [p("======= x =======")]),
    ("single = inside the title", "== a = b ==", [header(5, "a = b")]),
    ("runs need not match", "==== x ==", [header(3, "x")]),
    ("space before a heading", " == x ==", [p("== x ==")]),
    ("heading tail as a paragraph", "== h == tail", [header(5, "h"), p("tail")]),
    ("heading tail indented", "== h ==  tail", [header(5, "h"), codeblock("tail\n")]),
    ("code with language", "<code python>\nx = 1\n</code>", [codeblock("x = 1\n", ["python"])]),
    ("code with dash", "<code ->\nx\n</code>", [codeblock("x\n")]),
    ("code without word", "<code>\nx\n</code>", [codeblock("x\n")]),
    ("file with name", "<file php index.php>\n<?php\n</file>", [codeblock("<?php\n", ["php"])]),
    ("body keeps spaces", "<code>\n  a\n</code>", [codeblock("  a\n")]),
    ("closing tag lines later", "<code>\na\n\n== b ==\n</code>", [codeblock("a\n\n== b ==\n")]),
    ("text after the closing tag", "<code>x</code> after", [codeblock("x"), p("after")]),
    ("unclosed code is a paragraph", "<code>\nx", [para_of(S("<code>"), SB, S("x"))]),
    ("html region", "<HTML>\n<b>x</b>\n</HTML>", [rawblock("<b>x</b>\n")]),
    ("php region", "<PHP>echo 1;</PHP>", [rawblock("<?php echo 1; ?>")]),
    ("lower-case html line is inline", "<html><b>x</b></html>", [para_of({"t": "RawInline", "c": ["html", "<b>x</b>"]})]),
    ("code inside a paragraph", "a <code>b</code> c", [p("a"), codeblock("b"), p("c")]),
    ("two code regions in a paragraph", "a <code>b</code> c <file>d</file> e",
     [p("a"), codeblock("b"), p("c"), codeblock("d"), p("e")]),
    ("preformatted", "  code line", [codeblock("code line\n")]),
    ("preformatted tab", "\tx", [codeblock("  x\n")]),
    ("preformatted lines", "  a\n   b\nc", [codeblock("a\n b\n"), p("c")]),
    ("rule", "----", [HR]),
    ("three hyphens", "---", [p("\u2014")]),
    ("spaced hyphens", "- - - -", [para_of(S("-"), SP, S("-"), SP, S("-"), SP, S("-"))]),
    ("single > is a paragraph", ">", [p(">")]),
    ("> and a space is a paragraph", "> ", [p(">")]),
    ("quote line", ">a", [quote(plain_of(S("a")))]),
    ("two quote lines", "> a\n> b", [quote(plain_of(S("a"), LB, S("b")))]),
    ("nested quote", "> a\n>> b", [quote(plain_of(S("a")), quote(plain_of(S("b"))))]),
    ("jump in quote levels", "> a\n>>> b", [quote(plain_of(S("a")), quote(quote(plain_of(S("b")))))]),
    ("paragraph stops before others", "a\n|b|\nc\n  * d\ne\n>f\ng\n== h ==\ni\n  j",
     [p("a"), table([D], [], [row([plain_of(S("b"))])]), p("c"), bullets([plain_of(S("d"))]), p("e"),
      quote(plain_of(S("f"))), p("g"), header(5, "h"), p("i"), codeblock("j\n")]),
    ("macro alone", "~~NOTOC~~", [para_of()]),
    ("macro between words", "a ~~NOCACHE~~ b", [p("a b")]),
]


@cases(BLOCKS)
def test_blocks(name, text, expected):
    check(text, expected)


# ---- lists and tables -----------------------------------------------------------------------

LISTS = [
    ("bullet", "  * a", [bullets([plain_of(S("a"))])]),
    ("ordered", "  - a", [ordered([plain_of(S("a"))])]),
    ("no space after marker", "  *a", [bullets([plain_of(S("a"))])]),
    ("nested", "  * a\n    * b\n  * c", [bullets([plain_of(S("a")), bullets([plain_of(S("b"))])], [plain_of(S("c"))])]),
    ("kind change", "  * a\n  - b", [bullets([plain_of(S("a"))]), ordered([plain_of(S("b"))])]),
    ("jump of two levels nests once", "  * a\n      * b", [bullets([plain_of(S("a")), bullets([plain_of(S("b"))])])]),
    ("blank line ends a list", "  * a\n\n  * b", [bullets([plain_of(S("a"))]), bullets([plain_of(S("b"))])]),
    ("unmarked line ends a list", "  * a\nb", [bullets([plain_of(S("a"))]), p("b")]),
    ("nested ordered in bullet", "  * b\n    - c", [bullets([plain_of(S("b")), ordered([plain_of(S("c"))])])]),
    ("deeper kind change", "  * a\n    * b\n    - c\n  * d",
     [bullets([plain_of(S("a")), bullets([plain_of(S("b"))]), ordered([plain_of(S("c"))])], [plain_of(S("d"))])]),
]


@cases(LISTS)
def test_lists(name, text, expected):
    check(text, expected)


TABLES = [
    ("head and body", "^ a ^ b ^\n| 1 | 2 |",
     [table([D, D], [row([plain_of(S("a"))], [plain_of(S("b"))])], [row([plain_of(S("1"))], [plain_of(S("2"))])])]),
    ("later header row in the body", "^ a ^\n| 1 |\n^ b ^",
     [table([D], [row([plain_of(S("a"))])], [row([plain_of(S("1"))]), row([plain_of(S("b"))])])]),
    ("empty middle cell", "| a || b |", [table([D, D, D], [], [row([plain_of(S("a"))], [], [plain_of(S("b"))])])]),
    ("alignment from the first row", "|  c  |  r |l  | d |\n|x|y|z|w|",
     [table([C, R, L, D], [], [row([plain_of(S("c"))], [plain_of(S("r"))], [plain_of(S("l"))], [plain_of(S("d"))]),
                               row([plain_of(S("x"))], [plain_of(S("y"))], [plain_of(S("z"))], [plain_of(S("w"))])])]),
    ("spaces only center", "|    | a |", [table([C, D], [], [row([], [plain_of(S("a"))])])]),
    ("protected spans", "| [[a|b]] | {{x|y}} | ''c|d'' | %%e|f%% | <nowiki>g|h</nowiki> |",
     [table([D] * 5, [], [row([plain_of(link([S("b")], "a"))], [plain_of(image([S("y")], "x"))], [plain_of(code("c|d"))],
                              [plain_of(S("e|f"))], [plain_of(S("g|h"))])])]),
    ("short rows padded to the widest", "| a | b |\n| 1 | 2 | 3 |\n| 4 |",
     [table([D, D, D], [], [row([plain_of(S("a"))], [plain_of(S("b"))], []),
                            row([plain_of(S("1"))], [plain_of(S("2"))], [plain_of(S("3"))]),
                            row([plain_of(S("4"))], [], [])])]),
    ("no closing separator", "| a", [table([D], [], [row([plain_of(S("a"))])])]),
    ("a single separator is no table", "|", [p("|")]),
    ("two separators give one empty cell", "||", [table([D], [], [row([])])]),
]


@cases(TABLES)
def test_tables(name, text, expected):
    check(text, expected)


# ---- inline markup --------------------------------------------------------------------------

INLINES = [
    ("strong", "**a**", [strong(S("a"))]),
    ("space before closer", "**a **", [S("**a"), SP, S("**")]),
    ("space after opener", "** a**", [S("**"), SP, S("a**")]),
    ("slashes before space", "// a", [S("//"), SP, S("a")]),
    ("slashes at the end", "a //", [S("a"), SP, S("//")]),
    ("nested strong", "**a **b** c**", [strong(S("a"), SP, strong(S("b")), SP, S("c"))]),
    ("unclosed emphasis keeps links", "//a [[p]]", [S("//a"), SP, link([S("p")], "p")]),
    ("emphasis and underline", "//a// __b__", [emph(S("a")), SP, under(S("b"))]),
    ("monospace", "''a''", [code("a")]),
    ("monospace with quotes", "''say \"x\"''", [code("say \u201cx\u201d")]),
    ("apostrophe in a word", "it's", [S("it\u2019s")]),
    ("double quotes", "\"a\"", [quoted("DoubleQuote", S("a"))]),
    ("unclosed double quote", "\"a", [S("\u201ca")]),
    ("empty double quotes", "\"\"", [quoted("DoubleQuote")]),
    ("single quotes", "'a'", [quoted("SingleQuote", S("a"))]),
    ("dashes", "a--b---c----d-----e", [S("a\u2013b\u2014c\u2014-d\u2014\u2013e")]),
    ("ellipsis", "a... b....", [S("a\u2026"), SP, S("b\u2026.")]),
    ("line break", "a\\\\ b", [S("a"), LB, S("b")]),
    ("line break at the end of a line", "a\\\\\nb", [S("a"), LB, S("b")]),
    ("line break at the end", "a\\\\", [S("a"), LB]),
    ("backslashes before a letter", "a\\\\b", [S("a\\\\b")]),
    ("entity", "a &amp; b &nope; &#x41;", [S("a"), SP, S("&"), SP, S("b"), SP, S("&nope;"), SP, S("A")]),
    ("bare URL", "see http://x.org/a.", [S("see"), SP, link([S("http://x.org/a")], "http://x.org/a"), S(".")]),
    ("URL in parentheses", "(http://x.org)", [S("("), link([S("http://x.org")], "http://x.org"), S(")")]),
    ("URL with balanced parentheses", "http://x.org/a_(b)", [link([S("http://x.org/a_(b)")], "http://x.org/a_(b)")]),
    ("URL with an entity tail", "http://x.org/a&amp;", [link([S("http://x.org/a")], "http://x.org/a"), S("&")]),
    ("unknown scheme", "zz9x://a", [S("zz9x://a")]),
    ("scheme after a letter", "xhttp://a.b", [S("xhttp://a.b")]),
    ("soft breaks", "a\nb", [S("a"), SB, S("b")]),
    ("soft break before an indented word", "x\n a", [S("x"), SB, S("a")]),
    ("sub sup del", "<sub>2</sub><sup>3</sup><del>x</del>",
     [node("Subscript", S("2")), node("Superscript", S("3")), node("Strikeout", S("x"))]),
    ("blank sub is none", "<sub> </sub>", [S("<sub>"), SP, S("</sub>")]),
    ("nowiki", "<nowiki>**a**</nowiki>", [S("**a**")]),
    ("empty nowiki", "a<nowiki></nowiki>b", [S("ab")]),
    ("php inline", "<php>echo 1;</php>", [{"t": "RawInline", "c": ["html", "<?php echo 1; ?>"]}]),
    ("email", "<a@b.c>", [link([S("a@b.c")], "mailto:a@b.c")]),
    ("email without dot", "<a@b>", [S("<a@b>")]),
    ("email starting with @", "<@b.c>", [S("<@b.c>")]),
    ("email domain with edge dot", "<a@.b>", [S("<a@.b>")]),
    ("percent text", "%%**a**%%", [S("**a**")]),
    ("percent after space does not close", "%%a %%b%%", [S("a"), SP, S("%%b")]),
    ("percent with space first", "%% x%%", [S("%%"), SP, S("x%%")]),
    ("lower-case macro", "~~notoc~~", [S("~~notoc~~")]),
    ("footnote", "a((b))", [S("a"), note(p("b"))]),
    ("blank footnote", "((  ))", [S("(("), SP, S("))")]),
    ("footnotes do not nest", "((a ((b)) c))", [note(p("a ((b")), SP, S("c))")]),
]


@cases(INLINES)
def test_inlines(name, text, expected):
    assert inl(text) == expected


LINKS = [
    ("page", "[[page]]", [link([S("page")], "page")]),
    ("namespace page", "[[ns:page]]", [link([S("page")], "/ns/page")]),
    ("text part", "[[ns:page|The  page]]", [link([S("The"), SP, S("page")], "/ns/page")]),
    ("interwiki", "[[wp>Some Page]]", [link([S("Some Page")], "https://en.wikipedia.org/wiki/Some Page")]),
    ("interwiki ja", "[[wpjp>x]]", [link([S("x")], "https://ja.wikipedia.org/wiki/x")]),
    ("interwiki doku and php", "[[doku>a]][[phpfn>b]][[callto>c]]",
     [link([S("a")], "https://www.dokuwiki.org/a"), link([S("b")], "https://www.php.net/b"), link([S("c")], "callto://c")]),
    ("unknown shortcut", "[[WP>x]]", [link([S("x")], "WP>x")]),
    ("first > splits", "[[x>y>z]]", [link([S("y>z")], "x>y>z")]),
    ("empty", "[[]]", [S("[[]]")]),
    ("empty target part", "[[|text]]", [S("[[|text]]")]),
    ("space target", "[[ ]]", [link([S("")], "")]),
    ("text with pipes", "[[a|b|c]]", [link([S("b|c")], "a")]),
    ("first ]] closes", "[[a]]b]]", [link([S("a")], "a"), S("b]]")]),
    ("text with a line feed", "[[p|a\nb]]", [link([S("a"), SB, S("b")], "p")]),
    ("share", "[[\\\\server\\x]]", [link([S("\\\\server\\x")], "\\\\server\\x")]),
    ("mailto is a page id", "[[mailto:a@b.c]]", [link([S("a@b.c")], "/mailto/a@b.c")]),
    ("relative ids", "[[.:p]] [[..:p]] [[.ns:p]] [[:ns:p]] [[ns:sub:p#s]]",
     [link([S("p")], "/p"), SP, link([S("p")], "/p"), SP, link([S("p")], "ns/p"), SP, link([S("p")], "/ns/p"), SP,
      link([S("p#s")], "/ns/sub/p#s")]),
    ("external", "[[https://x.org|X]]", [link([S("X")], "https://x.org")]),
    ("bad scheme is a page", "[[a_b://x]]", [link([S("//x")], "/a_b///x")]),
    ("no markup in links", "[[p|**a**]]", [link([S("**a**")], "p")]),
]


@cases(LINKS)
def test_links(name, text, expected):
    assert inl(text) == expected


MEDIA = [
    ("center", "{{ img.png }}", [image([S("img.png")], "img.png", ["align-center"])]),
    ("left", "{{img.png }}", [image([S("img.png")], "img.png", ["align-left"])]),
    ("right", "{{ img.png}}", [image([S("img.png")], "img.png", ["align-right"])]),
    ("size and caption", "{{wiki:logo.png?200x50|The logo}}",
     [image([S("The"), SP, S("logo")], "/wiki/logo.png", kvs=[("width", "200"), ("height", "50"), ("query", "?200x50")])]),
    ("width only", "{{wiki:logo.png?200}}", [image([S("logo.png")], "/wiki/logo.png", kvs=[("width", "200"), ("query", "?200")])]),
    ("height without width", "{{img.png?x50}}", [image([S("img.png")], "img.png", kvs=[("query", "?x50")])]),
    ("x without height", "{{img.png?200x}}", [image([S("img.png")], "img.png", kvs=[("width", "200"), ("query", "?200x")])]),
    ("upper X and more", "{{img.png?200X30&nocache}}",
     [image([S("img.png")], "img.png", kvs=[("width", "200"), ("height", "30"), ("query", "?200X30&nocache")])]),
    ("linkonly", "{{img.png?linkonly}}", [link([S("img.png")], "img.png")]),
    ("linkonly among options", "{{img.png?nocache&linkonly}}", [link([S("img.png")], "img.png")]),
    ("nolink passes through", "{{img.png?nolink}}", [image([S("img.png")], "img.png", kvs=[("query", "?nolink")])]),
    ("external media", "{{https://x.org/a.png}}", [image([S("https://x.org/a.png")], "https://x.org/a.png")]),
    ("empty media", "{{}}", [S("{{}}")]),
    ("caption only", "{{|caption}}", [S("{{|caption}}")]),
    ("unclosed media", "{{img.png", [S("{{img.png")]),
]


@cases(MEDIA)
def test_media(name, text, expected):
    assert inl(text) == expected


# ---- extensions -----------------------------------------------------------------------------

EXTENSIONS = [
    ("smart off keeps quotes", "dokuwiki-smart", "\"a\" it's -- ...", [S("\"a\""), SP, S("it's"), SP, S("--"), SP, S("...")]),
    ("smart off monospace", "dokuwiki-smart", "''a \"b\"''", [code("a \"b\"")]),
    ("smart off monospace needs a closer", "dokuwiki-smart", "''a", [S("''a")]),
    ("inline math", "dokuwiki+tex_math_dollars", "$x$ and $$y$$", [math("x"), SP, S("and"), SP, math("y", True)]),
    ("dollar before space", "dokuwiki+tex_math_dollars", "$ x$", [S("$"), SP, S("x$")]),
    ("closer before a digit", "dokuwiki+tex_math_dollars", "$a$1 b$", [math("a$1 b")]),
    ("empty display math", "dokuwiki+tex_math_dollars", "$$$$", [S("$$$$")]),
    ("escaped dollar", "dokuwiki+tex_math_dollars", "\\$x$", [S("\\$x$")]),
    ("math off", "dokuwiki", "$x$", [S("$x$")]),
    ("raw html off inline", "dokuwiki-raw_html", "<html><b>x</b></html> <php>echo;</php>",
     [code("<b>x</b>", ["html"]), SP, code("echo;", ["php"])]),
]


@pytest.mark.parametrize("name,fmt,text,expected", EXTENSIONS, ids=[e[0] for e in EXTENSIONS])
def test_extensions(name, fmt, text, expected):
    assert inl(text, fmt) == expected


def test_raw_html_off_blocks():
    check("<HTML>\n<b onclick=x>y</b>\n</HTML>\n<PHP>echo 1;</PHP>",
          [codeblock("<b onclick=x>y</b>\n", ["html"]), codeblock("echo 1;", ["php"])], "dokuwiki-raw_html")
    out = zurezor.convert("dokuwiki-raw_html", "html", "<html><b onclick=x>y</b></html>")
    assert "onclick" in out and "<b onclick" not in out


def test_heading_identifiers():
    check("== Über uns ==\n== Über uns ==", [header(5, "Über uns", "über-uns"), header(5, "Über uns", "über-uns-1")],
          "dokuwiki+auto_identifiers")
    check("== Über uns ==", [header(5, "Über uns", "uber-uns")], "dokuwiki+auto_identifiers+ascii_identifiers")
    check("== A b ==\n== A b ==", [header(5, "A b", "a-b"), header(5, "A b", "a-b-1")],
          "dokuwiki+auto_identifiers+gfm_auto_identifiers")
    check("== x ==", [header(5, "x")])


def test_east_asian_line_breaks():
    check("\u6f22\n\u5b57", [para_of(S("\u6f22"), S("\u5b57"))], "dokuwiki+east_asian_line_breaks")
    check("a\n\u5b57", [para_of(S("a"), SB, S("\u5b57"))], "dokuwiki+east_asian_line_breaks")
    check("\u6f22\n\u5b57", [para_of(S("\u6f22"), SB, S("\u5b57"))])


def test_depth_limits_keep_text():
    got = read(">" * 100 + "deep")
    depth, cur = 0, got
    while cur and cur[0]["t"] == "BlockQuote":
        depth += 1
        cur = cur[0]["c"]
    assert depth == 33 and cur == [plain_of(S("deep"))]
    lines = "\n".join("  " * (k + 1) + "* i%d" % k for k in range(40))
    text = json.dumps(read(lines))
    for k in range(40):
        assert '"i%d"' % k in text


def test_spans_nest_at_most_32_deep():
    got = inl("**" * 40 + "x" + "**" * 40)
    depth, cur = 0, got
    while cur and cur[0]["t"] == "Strong":
        depth += 1
        cur = cur[0]["c"]
    assert depth == 32


# ---- hostile shapes -------------------------------------------------------------------------

MB = 1 << 20

# (name, input of size n, n): read at n and 4n, each must take about linear time.
HOSTILE = [
    ("unclosed code lines", lambda n: "<code>\n" * (n // 7), MB // 16),
    ("unclosed code in a paragraph", lambda n: "a <code> " * (n // 9), MB // 16),
    ("unclosed links", lambda n: "[[a " * (n // 4), MB // 16),
    ("unclosed media", lambda n: "{{a " * (n // 4), MB // 16),
    ("unclosed footnotes", lambda n: "((a " * (n // 4), MB // 16),
    ("unclosed sub", lambda n: "<sub>a " * (n // 7), MB // 16),
    ("percent openers", lambda n: "%%a " * (n // 4), MB // 16),
    ("dollar openers", lambda n: "$a " * (n // 3), MB // 16),
    ("monospace openers", lambda n: "''a " * (n // 4), MB // 16),
    ("strong openers", lambda n: "**a " * (n // 4), MB // 16),
    ("strong openers with one closer at the end", lambda n: "**a " * (n // 4) + "b**", MB // 16),
    ("quote openers", lambda n: "\"a " * (n // 3), MB // 16),
    ("wide table", lambda n: "|" * n + "\n" + "||\n" * (n // 10), MB // 128),
    ("100 quote levels", lambda n: (">" * 100 + "x\n" + ">" * 50 + "y\n\n") * n, 50),
    ("100 list levels", lambda n: ("\n".join("  " * (k + 1) + "* x" for k in range(100)) + "\n\n") * n, 50),
    ("table of unclosed spans", lambda n: "|" + "[[a" * (n // 3), MB // 16),
    ("long heading tails", lambda n: "== a == " * (n // 8), MB // 16),
    ("scheme-like runs", lambda n: "a." * (n // 2), MB // 16),
    ("scheme-like runs without smart", lambda n: "a+" * (n // 2), MB // 16),
]


@pytest.mark.parametrize("name,make,n", HOSTILE, ids=[h[0] for h in HOSTILE])
def test_hostile_inputs_finish(name, make, n):
    growth.scales(make, lambda text: zurezor.convert("dokuwiki+tex_math_dollars", "json", text), n)


RANDOM_CHILD = r"""
import random, sys
from zurezor import convert
rng = random.Random(int(sys.argv[1]))
pieces = ["*", "**", "/", "//", "_", "__", "'", "''", '"', " ", "a", "\n", "\n  ", "-", ".", "[[", "]]", "{{",
          "}}", "((", "))", "<code>", "</code>", "<sub>", "</sub>", "%%", "$", "^", "|", ">", "==", "~~", "\\\\"]
for _ in range(1500):
    text = "".join(rng.choice(pieces) for _ in range(rng.randint(1, 30)))
    for fmt in ("dokuwiki", "dokuwiki-smart+tex_math_dollars"):
        convert(fmt, "json", text)
print("ok")
"""


@pytest.mark.parametrize("seed", [1, 2])
def test_random_markup_finishes(seed):
    import sys
    done = subprocess.run([sys.executable, "-c", RANDOM_CHILD, str(seed)], capture_output=True, timeout=120)
    assert done.returncode == 0 and done.stdout.strip() == b"ok", done.stderr.decode(errors="replace")[-2000:]


# ---- DokuWiki's own renderer as an outside view ---------------------------------------------

RENDER = "/usr/share/dokuwiki/bin/render.php"

FIXTURES = [
    "====== Top ======\n\n===== Second =====\n\ntext",
    "  * a\n  * b\n    - c\n  * d",
    "|  r |l  |  c  |\n| 1 | 2 | 3 |",
    "^ h ^ k ^\n| a | b |",
    "**bold** //em// __u__ ''mono'' and more",
    "text((note text)) after",
    "[[ns:page|Link text]] and [[https://example.org|Site]]",
]


def structure(html):
    """Heading levels and texts, list kinds and nesting, table cells and first-row alignment,
    strong/em/underline/code texts, link texts (not footnote marks) and footnote texts."""
    import html5lib
    doc = html5lib.parse(html, namespaceHTMLElements=False)
    out = []

    def text(e):
        return " ".join("".join(e.itertext()).split())

    def walk(e, depth=0):
        for c in e:
            tag, cls = c.tag, c.get("class", "")
            if tag == "section" and "footnotes" in cls:
                for li in c.iter("li"):
                    out.append(("note", text(li).replace("\u21a9\ufe0e", "").strip()))
                continue
            if tag in ("h1", "h2", "h3", "h4", "h5", "h6"):
                out.append(("h", tag, text(c)))
            elif tag in ("ul", "ol"):
                out.append(("list", tag, depth, len([x for x in c if x.tag == "li"])))
                walk(c, depth + 1)
                continue
            elif tag == "table":
                rows = [[text(cell) for cell in tr if cell.tag in ("td", "th")] for tr in c.iter("tr")]
                first = next(c.iter("tr"))
                aligns = []
                for cell in first:
                    style, klass = cell.get("style", ""), cell.get("class", "")
                    for name in ("right", "left", "center"):
                        if name + "align" in klass or "text-align: " + name in style:
                            break
                    else:
                        name = ""
                    aligns.append(name)
                heads = [text(th) for th in c.iter("th")]
                out.append(("table", rows, aligns, heads))
                continue
            elif tag == "strong" or (tag == "em" and "u" not in cls.split()) or tag == "code":
                out.append((tag, text(c)))
            elif tag == "u" or (tag == "em" and "u" in cls.split()):
                out.append(("u", text(c)))
            elif tag == "a" and "fn" not in cls and "footnote" not in cls:
                out.append(("a", text(c)))
            elif "content" in cls.split():
                out.append(("note", text(c)))
                continue
            walk(c, depth)
    walk(doc)
    return out


@pytest.mark.parametrize("text", FIXTURES)
def test_structure_matches_dokuwiki(text):
    if not (shutil.which("php") and os.path.exists(RENDER)):
        pytest.skip("php or the dokuwiki package not installed")
    pytest.importorskip("html5lib")
    done = subprocess.run(["php", RENDER], input=text.encode(), capture_output=True, timeout=120)
    theirs = structure(done.stdout.decode())
    ours = structure(zurezor.convert("dokuwiki", "html", text))
    assert ours == theirs


# ---- real pages: ragged tables and the list items DokuWiki accepts ---------------------------

def page_shape(html):
    """Blocks as a reader of the page sees them: paragraphs, preformatted text, tables as rows of
    cell texts, lists as (tag, items) with each item's own text and the lists inside it."""
    import re
    import html5lib
    doc = html5lib.parse(re.sub(r"<!--.*?-->", "", html, flags=re.S), namespaceHTMLElements=False)

    def text(parts):
        return " ".join("".join(parts).split())

    def own_text(li):
        parts = [li.text or ""]
        for c in li:
            if c.tag not in ("ul", "ol"):
                parts.extend(c.itertext())
            parts.append(c.tail or "")
        return text(parts)

    def walk(e):
        out = []
        for c in e:
            if not isinstance(c.tag, str):
                continue
            if c.tag in ("ul", "ol"):
                out.append((c.tag, [(own_text(li), walk(li)) for li in c if li.tag == "li"]))
            elif c.tag == "table":
                out.append(("table", [[text(cell.itertext()) for cell in tr if cell.tag in ("td", "th")]
                                      for tr in c.iter("tr")]))
            elif c.tag in ("p", "pre"):
                out.append((c.tag, text(c.itertext())))
            else:
                out.extend(walk(c))
        return out
    return walk(doc)


def ul(*items): return ("ul", list(items))
def ol(*items): return ("ol", list(items))
def li(text, *lists): return (text, list(lists))


REAL_PAGES = [
    ("a short first row is padded", "| a |\n| b | c |\n", [("table", [["a", ""], ["b", "c"]])]),
    ("a narrow head row is padded", "^ h ^\n| a | b | c |\n", [("table", [["h", "", ""], ["a", "b", "c"]])]),
    ("items without a blank after the marker", "Intro\n\n  *first\n  *second\n",
     [("p", "Intro"), ul(li("first"), li("second"))]),
    ("a list indented four spaces", "    * deep first\n    * deep second\n",
     [ul(li("deep first"), li("deep second"))]),
    ("a jump of two steps nests once; climbing half way back joins the outer list",
     "  * a\n      * b\n    * c\n  * d\n", [ul(li("a", ul(li("b"))), li("c"), li("d"))]),
    ("items shallower than the first count at its depth", "    * a\n  - b\n    * c\n",
     [ul(li("a")), ol(li("b")), ul(li("c"))]),
    ("tab indentation", "\t* tab\n\t\t* tab2\n", [ul(li("tab", ul(li("tab2"))))]),
    ("a marker alone is an empty item", "  *\n", [ul(li(""))]),
    ("emphasis marks at an indented line start make an item", "  **bold** x\n", [ul(li("*bold** x"))]),
    ("a list right after a paragraph line", "para\n  * a\n", [("p", "para"), ul(li("a"))]),
    ("a kind change at one depth keeps the nested list", "  * a\n  - b\n    * c\n  - d\n",
     [ul(li("a")), ol(li("b", ul(li("c"))), li("d"))]),
]


@pytest.mark.parametrize("name,text,expected", REAL_PAGES, ids=[c[0] for c in REAL_PAGES])
def test_real_page_shapes(name, text, expected):
    pytest.importorskip("html5lib")
    assert page_shape(zurezor.convert("dokuwiki", "html", text)) == expected


@pytest.mark.parametrize("name,text,expected", REAL_PAGES, ids=[c[0] for c in REAL_PAGES])
def test_real_page_shapes_are_dokuwikis(name, text, expected):
    if not (shutil.which("php") and os.path.exists(RENDER)):
        pytest.skip("php or the dokuwiki package not installed")
    pytest.importorskip("html5lib")
    done = subprocess.run(["php", RENDER], input=text.encode(), capture_output=True, timeout=120)
    assert page_shape(done.stdout.decode()) == expected


def test_short_rows_pad_from_the_allowance():
    # One wide row over many one-cell rows asks for more filler than the input describes: the
    # rows past the allowance keep the cells they have, and nothing is lost.
    text = "|" + " x |" * 100 + "\n" + "| y |\n" * 3000
    rows = json.loads(zurezor.convert("dokuwiki", "json", text))["blocks"][0]["c"][4][0][3]
    widths = [len(r[1]) for r in rows]
    assert widths[0] == 100 and set(widths) == {1, 100}
    assert sum(w == 100 for w in widths) < 3000
