"""The Typst reader: markup, references and math, read into the JSON tree."""
import json

import pytest
import zurezor
import growth

from trees import attr, check, para, read, words

S = lambda t: {"t": "Str", "c": t}  # noqa: E731
SP = {"t": "Space"}
SB = {"t": "SoftBreak"}
LB = {"t": "LineBreak"}


def P(*c):
    return {"t": "Para", "c": list(c)}


def H(level, ident, *c):
    return {"t": "Header", "c": [level, attr(ident), list(c)]}


def strong(*c):
    return {"t": "Strong", "c": list(c)}


def emph(*c):
    return {"t": "Emph", "c": list(c)}


def anchor(name):
    return {"t": "Span", "c": [attr(name), []]}


def ref(name, *content):
    return {"t": "Link", "c": [attr("", ["ref"]), list(content) or [S("[" + name + "]")], ["#" + name, ""]]}


def cite(*names):
    cits = [{"citationId": n, "citationPrefix": [], "citationSuffix": [],
             "citationMode": {"t": "NormalCitation"}, "citationNoteNum": 0, "citationHash": 0} for n in names]
    return {"t": "Cite", "c": [cits, [S("[%s]" % n) for n in names]]}


def bullet(*items):
    return {"t": "BulletList", "c": [list(i) for i in items]}


def ordered(start, *items):
    return {"t": "OrderedList", "c": [[start, {"t": "DefaultStyle"}, {"t": "DefaultDelim"}], [list(i) for i in items]]}


def code_block(lang, text):
    return {"t": "CodeBlock", "c": [attr("", [lang] if lang else []), text]}


def math(text, display=False):
    return {"t": "Math", "c": [{"t": "DisplayMath" if display else "InlineMath"}, text]}


BLOCKS = [
    ("empty", "", []),
    ("byte order mark only", "\ufeff", []),
    ("byte order mark later stays", "a\ufeffb", [P(S("a\ufeffb"))]),
    ("crlf and lone cr", "a\r\nb\rc", [P(S("a"), SB, S("b"), SB, S("c"))]),
    ("multibyte text around line ends", "\u00e9 \u00fc\r\n\u4e2d\r", [P(S("\u00e9"), SP, S("\u00fc"), SB, S("\u4e2d"))]),
    ("only line ends before the text", "\r\r\ra", [P(S("a"))]),
    ("byte order mark then crlf", "\ufeff\r\n\u00e9", [P(S("\u00e9"))]),
    ("label on next line names heading", "= Intro\n<intro>\n", [H(1, "intro", S("Intro"))]),
    ("label on heading line", "= Intro <intro>", [H(1, "", S("Intro")), P(anchor("intro"))]),
    ("level three", "=== Deep", [H(3, "", S("Deep"))]),
    ("empty heading", "= ", [H(1, "")]),
    ("equals then letter is text", "=x", [para("=x")]),
    ("only equals at end is text", "===", [para("===")]),
    ("bullets", "- a\n- b", [bullet([para("a")], [para("b")])]),
    ("blank line between items keeps list", "- a\n\n- b", [bullet([para("a")], [para("b")])]),
    ("numbers mixed with plus", "3. a\n7. b\n+ c", [ordered(3, [para("a")], [para("b")], [para("c")])]),
    ("number too large", "99999999999999999999. a", [ordered(1, [para("a")])]),
    ("number then line feed starts list", "1.\nx", [ordered(1, []), para("x")]),
    ("number dot line feed does not interrupt", "text\n1.\nmore", [para("text\n1.\nmore")]),
    ("number dot space interrupts", "text\n1. item", [para("text"), ordered(1, [para("item")])]),
    ("nested list", "- a\n  - b", [bullet([para("a"), bullet([para("b")])])]),
    ("less indented line ends item", "- a\nb", [bullet([para("a")]), para("b")]),
    ("term with colon", "/ Term: def", [{"t": "DefinitionList", "c": [[[S("Term")], [[para("def")]]]]}]),
    ("term without colon", "/ no colon", [{"t": "DefinitionList", "c": [[[], [[para("no colon")]]]]}]),
    ("colon in brackets ignored", "/ f(a:b) x", [{"t": "DefinitionList", "c": [[[], [[para("f(a:b) x")]]]]}]),
    ("raw block dedented", "```py\n    x = 1\n      y\n    ```", [code_block("py", "x = 1\n  y")]),
    ("tab dedents two columns", "```\n\t  x\n ```", [code_block("", "  x")]),
    ("raw block without dedent", "```\nabc```", [code_block("", "abc")]),
    ("comment line joins paragraph", "a\n// note\nb", [P(S("a"), SB, S("b"))]),
    ("block comment", "a /* x /* y */ z */ b", [P(S("a"), SP, S("b"))]),
    ("heading interrupts paragraph", "a\n= H", [para("a"), H(1, "", S("H"))]),
    ("let line yields no block", "#let x = 1", []),
    ("second label after heading stays", "= A <a>\n<b>", [H(1, "", S("A")), P(anchor("a")), P(anchor("b"))]),
    ("heading level counts equals", "====== Six", [H(6, "", S("Six"))]),
]


@pytest.mark.parametrize("name,src,expected", BLOCKS, ids=[c[0] for c in BLOCKS])
def test_blocks(name, src, expected):
    check("typst", src, expected)


INLINES = [
    ("star in digits stays", "1*2*3", [S("1*2*3")]),
    ("star before ideograph toggles", "a*中*", [S("a"), strong(S("中"))]),
    ("unclosed star is text", "*a _b_", [S("*a"), SP, emph(S("b"))]),
    ("two stars empty strong", "**", [strong()]),
    ("strong across lines", "*a\nb*", [strong(S("a"), SB, S("b"))]),
    ("underscore inside word", "snake_case_name", [S("snake_case_name")]),
    ("apostrophe", "it's", [S("it\u2019s")]),
    ("double quotes", "\"a\", b", [S("\u201ca\u201d,"), SP, S("b")]),
    ("shorthands", "a... b--c---d -? e~f", [S("a\u2026"), SP, S("b\u2013c\u2014d"), SP, S("\u00ad"), SP, S("e\u00a0f")]),
    ("quote flag belongs to its run", "a--*\"b\"*", [S("a\u2013"), strong(S("\u201cb\u201d"))]),
    ("unicode escape", "\\u{1F600}\\u{zz}", [S("\U0001F600u{zz}")]),
    ("escaped star", "\\*a\\*", [S("*a*")]),
    ("line break joins lines", "a \\\nb", [S("a"), LB, S("b")]),
    ("label eats following spaces", "a <l>  b", [S("a"), SP, anchor("l"), S("b")]),
    ("bare link drops full stop", "see https://x.org/a.", [S("see"), SP, {"t": "Link", "c": [attr(), [S("https://x.org/a")], ["https://x.org/a", ""]]}, S(".")]),
    ("bare link keeps balanced paren", "https://x.org/a_(b)", [{"t": "Link", "c": [attr(), [S("https://x.org/a_(b)")], ["https://x.org/a_(b)", ""]]}]),
    ("bare link drops lone paren", "(https://x.org/a)", [S("("), {"t": "Link", "c": [attr(), [S("https://x.org/a")], ["https://x.org/a", ""]]}, S(")")]),
    ("raw span", "a `b*c` d", [S("a"), SP, {"t": "Code", "c": [attr(), "b*c"]}, SP, S("d")]),
    ("lone dollar", "5$", [S("5$")]),
    ("display math", "$ x $", [math("x", True)]),
    ("inline math", "$x $", [math("x")]),
]


@pytest.mark.parametrize("name,src,expected", INLINES, ids=[c[0] for c in INLINES])
def test_inlines(name, src, expected):
    check("typst", src, [P(*expected)])


# Words and the blanks between them, next to what looks back at the text before it (quotes, links,
# emphasis, shorthands) and at the length a word is gathered in.
WORDS_AT_BLANKS = [
    ("words", "a b", [S("a"), SP, S("b")]),
    ("blanks of both kinds", "a  \t b", [S("a"), SP, S("b")]),
    ("tab alone", "a\tb", [S("a"), SP, S("b")]),
    ("apostrophe inside a word", "word's x", [S("word\u2019s"), SP, S("x")]),
    ("quotes after a blank", "x 'q' y", [S("x"), SP, S("\u2018q\u2019"), SP, S("y")]),
    ("double quotes after a blank", "a \"b\" c", [S("a"), SP, S("\u201cb\u201d"), SP, S("c")]),
    ("link after a word", "a http://x.org b",
     [S("a"), SP, {"t": "Link", "c": [attr(), [S("http://x.org")], ["http://x.org", ""]]}, SP, S("b")]),
    ("words starting with h", "h ha hat", [S("h"), SP, S("ha"), SP, S("hat")]),
    ("accent last", "a\u00e9 b", [S("a\u00e9"), SP, S("b")]),
    ("accent first", "\u00e9a b c", [S("\u00e9a"), SP, S("b"), SP, S("c")]),
    ("inside strong", "*a b* c", [strong(S("a"), SP, S("b")), SP, S("c")]),
    ("before strong", "a *b c*", [S("a"), SP, strong(S("b"), SP, S("c"))]),
    ("dash between blanks", "a -- b", [S("a"), SP, S("\u2013"), SP, S("b")]),
    ("word of 64", "x" * 64 + " y", [S("x" * 64), SP, S("y")]),
    ("word of 65", "x" * 65 + " y", [S("x" * 65), SP, S("y")]),
    ("word of 130", "x" * 130 + " y", [S("x" * 130), SP, S("y")]),
    ("run of 70 before a stop", "x" * 70 + ". y", [S("x" * 70 + "."), SP, S("y")]),
    ("accent after 64", "x" * 64 + "\u00e9 y", [S("x" * 64 + "\u00e9"), SP, S("y")]),
    ("trailing blank", "1 2 3 ", [S("1"), SP, S("2"), SP, S("3")]),
    ("label after a blank", "a <l> b", [S("a"), SP, anchor("l"), S("b")]),
    ("line break after a word", "a b\\\nc", [S("a"), SP, S("b"), LB, S("c")]),
]


@pytest.mark.parametrize("name,src,expected", WORDS_AT_BLANKS, ids=[c[0] for c in WORDS_AT_BLANKS])
def test_words_at_blanks(name, src, expected):
    check("typst", src, [P(*expected)])


LINK_X = {"t": "Link", "c": [attr(), [S("https://x.org")], ["https://x.org", ""]]}

# Lines of one paragraph: every line starts a run of its own (quotes, links, spaces and values at
# its start read as at the start of a paragraph), lines that give nothing add no break, and a line
# after a line break joins without one.
PARAGRAPH_LINES = [
    ("quote opens at a line start", "a\n\"b\" c",
     [P(S("a"), SB, S("\u201cb\u201d"), SP, S("c"))]),
    ("apostrophe at a line start", "a\n'b",
     [P(S("a"), SB, S("\u2018b"))]),
    ("line break ends a line", "a \\\nb\nc",
     [P(S("a"), LB, S("b"), SB, S("c"))]),
    ("comment lines give nothing", "a\n// c\n// d\nb",
     [P(S("a"), SB, S("b"))]),
    ("let line inside a paragraph", "a\n#let x = 1\nb",
     [P(S("a"), SB, S("b"))]),
    ("empty text then words", "a\n#\"\" b",
     [P(S("a"), SB, S("b"))]),
    ("content starting with a space", "a\n#[ b] c",
     [P(S("a"), SB, S("b"), SP, S("c"))]),
    ("link at a line start", "a\nhttps://x.org b",
     [P(S("a"), SB, LINK_X, SP, S("b"))]),
    ("call then text", "a\n#emph[b] c\nd",
     [P(S("a"), SB, emph(S("b")), SP, S("c"), SB, S("d"))]),
    ("non-breaking space first", "a\n~b",
     [P(S("a"), SB, S("\u00a0b"))]),
    ("block content mid-line", "a #block[b] c\nd",
     [P(S("a"), SP, S("b"), SP, S("c"), SB, S("d"))]),
    ("block content at a line start", "a\n#block[b]\nc",
     [P(S("a"), SB, S("b"), SB, S("c"))]),
    ("backslash alone on a line", "a\n\\\nb",
     [P(S("a"), SB, LB, S("b"))]),
    ("trailing and leading blanks", "a \n  b  \nc",
     [P(S("a"), SB, S("b"), SB, S("c"))]),
    ("list item over lines", "- a\n  b\n  c",
     [bullet([P(S("a"), SB, S("b"), SB, S("c"))])]),
    ("space-only content line", "a\n#[ ]\nb",
     [P(S("a"), SB, S("b"))]),
    ("label at a line start", "a\n<l> b",
     [P(S("a"), SB, anchor("l"), S("b"))]),
    ("soft break from content", "a\n#[\nb]",
     [P(S("a"), SB, S("b"))]),
    ("many short lines", "a\n" * 300, [P(*([S("a"), SB] * 300)[:-1])]),
    ("many lines giving nothing", "a\n" + "// c\n" * 300 + "b", [P(S("a"), SB, S("b"))]),
]


@pytest.mark.parametrize("name,src,expected", PARAGRAPH_LINES, ids=[c[0] for c in PARAGRAPH_LINES])
def test_paragraph_lines(name, src, expected):
    check("typst", src, expected)


def test_references():
    src = "= A <a>\n\nSee @a, @b @c and @a[Part one]  x.\n\n<late>\n\n@late"
    got = read("typst", src)
    assert got[2] == P(S("See"), SP, ref("a"), S(","), SP, cite("b", "c"), SP, S("and"), SP,
                       ref("a", S("Part"), SP, S("one")), S("x."))
    assert got[-1] == P(ref("late"))


# References are resolved against the labels of the whole document in every block that holds
# one, however deep, and blocks without references or citations are left as they are.
REFERENCE_BLOCKS = [
    ("label in a later block", "@b and @x\n\n= Head <b>\n\nplain text\n\n- @y @z\n- item",
     [P(ref("b"), SP, S("and"), SP, cite("x")), H(1, "", S("Head")), P(anchor("b")), P(S("plain"), SP, S("text")),
      bullet([P(cite("y", "z"))], [P(S("item"))])]),
    ("in a quote, a caption and after", "plain\n\n#quote[@q @r]\n\n#figure([x], caption: [see @f]) <f>\n\n@f",
     [P(S("plain")), P({"t": "Quoted", "c": [{"t": "DoubleQuote"}, [cite("q", "r")]]}),
      {"t": "Figure", "c": [attr(), [None, [P(S("see"), SP, ref("f"))]], [P(S("x"))]]}, P(anchor("f")),
      P(ref("f"))]),
    ("only the last block", "a _b_ *c*\n\n- d\n\n@z", [P(S("a"), SP, emph(S("b")), SP, strong(S("c"))),
                                                        bullet([P(S("d"))]), P(cite("z"))]),
]


@pytest.mark.parametrize("name,src,expected", REFERENCE_BLOCKS, ids=[c[0] for c in REFERENCE_BLOCKS])
def test_references_in_every_block(name, src, expected):
    check("typst", src, expected)


def test_citations_merged_after_spaces_collapse():
    check("typst", "@x  @y", [P(cite("x", "y"))])
    check("typst", "@x ", [P(cite("x"))])


def test_east_asian_line_breaks():
    check("typst", "中文\n字符\nlatin", [P(S("中文"), SB, S("字符"), SB, S("latin"))])
    got = json.loads(zurezor.convert("typst+east_asian_line_breaks", "json", "中文\n字符\nlatin"))["blocks"]
    assert got == [P(S("中文"), S("字符"), SB, S("latin"))]


MATH = [
    ("x", "x"), ("a -> b", "a \\rightarrow b"), ("a<=b", "a \\leq b"), ("x in A", "x \\in A"),
    ("a/b", "\\frac{a}{b}"), ("(a+b)/2", "\\frac{a + b}{2}"), ("1/2^n", "\\frac{1}{2^{n}}"),
    ("/b", "\\frac{}{b}"), ("(a+b)^2", "(a + b)^{2}"), ("x^(a+b)", "x^{a + b}"),
    ("x_1^2", "x_{1}^{2}"), ("x^2_1", "x_{1}^{2}"), ("x^2 ^3", "x^{2}^{3}"), ("x^2^3", "{x^{2}}^{3}"),
    ("a &= b \\ &= c", "\\begin{aligned}\na & = b \\\\\n & = c\n\\end{aligned}"),
    ("a \\ b", "\\begin{array}{r}\na \\\\\nb\n\\end{array}"),
    ("#x + 1", "+ 1"), ("#f(a, b) y", "y"), ("\\#", "\\#"), ("\\\\", "\\backslash"),
    ('"if" x', "\\text{if }x"), ('"a_b"', "\\text{a_b}"), ("a | b", "a~|~b"), ("|x|", "|x|"),
    ("50%", "50\\%"), ("alpha x", "\\alpha x"), ("x y", "xy"), ("||", "\\|"), ("x |-> y", "x \\mapsto y"),
    (":=", "\u2254"), ("lim_(x -> 0)", "\\lim\\limits_{x \\rightarrow 0}"), ("∈", "\\in"), ("∞", "∞"),
    ("arrow.r.double", "\\Rightarrow"), ("arrow.zz", "\\rightarrow .zz"), ("RR", "\\mathbb{R}"),
    ("Rr", "Rr"), ("RRR", "RRR"), ("sin x", "\\sin x"), ("sin(x)", "\\sin(x)"), ("frac(1)", "\\frac{1}{}"),
    ("root(3, x)", "\\sqrt[3]{x}"), ("root(x)", "\\sqrt{x}"), ("f()", "f()"), ("f(a; b)", "f(a;b)"),
    ("f(x, y)", "f(x,y)"), ("mat(1, 2; 3, 4)", "\\begin{pmatrix}\n1 & 2 \\\\\n3 & 4\n\\end{pmatrix}"),
    ("mat(1, 2; 3, 4;)", "\\begin{pmatrix}\n1 & 2 \\\\\n3 & 4\n\\end{pmatrix}"),
    ("mat()", "\\begin{pmatrix}\n\n\\end{pmatrix}"), ("vec(a, b)", "\\begin{pmatrix}\na \\\\\nb\n\\end{pmatrix}"),
    ('cases(1 & x > 0, 0 &"otherwise")', "\\begin{cases}\n1 & x > 0 \\\\\n0 & \\text{otherwise}\n\\end{cases}"),
    ("accent(x, grave)", "\\grave{x}"), ("accent(x, q)", "\\hat{x}"), ("accent(x, arrow)", "\\hat{x}"),
    ("abc", "abc"), ("dif", "d"), ("dots.h", "\\ldots"), ("bold(x)", "\\mathbf{x}"), ("hat(x)", "\\hat{x}"),
    ("abs(x)", "|x|"), ("norm(x)", "\\left\\| x \\right\\|"), ("op(\"sgn\")", "\\sgn"),
    ("attach(A, t: x)", "A^{x}"), ("attach(A, t: x, tr: y)", "\\overset{x}{A^{y}}"),
    ("attach(A, tl: 1, bl: 2)", "{}_{2}^{1}A"), ("attach(sum, b: i)", "\\sum_{i}"),
    ("{a}", "\\{a\\}"), ("[a]", "[a]"), ("(a", "(a)"), ("thick", "\\;"),
    ("sum_(i=1)^n i", "\\sum_{i = 1}^{n}i"), ("a = b", "a = b"), ("x_1 y^2", "x_{1}y^{2}"),
    ("ln x", "\\ln x"), ("lg(x)", "\\lg(x)"), ("a.b", "a.b"), ("x^(a)_(b)^c", "{x_{b}^{a}}^{c}"),
    ("frac(n (n + 1), 2)", "\\frac{n(n + 1)}{2}"), ("f_alpha^beta", "f_{\\alpha}^{\\beta}"),
    ("a == b", "a = = b"), ("a ~ b", "a \\sim b"), ("a:b", "a:b"),
    ("{a \\ b}", "\\{\\begin{array}{r}\na \\\\\nb\n\\end{array}\\}"),
    ("[a & b]", "[\\begin{aligned}\na & b\n\\end{aligned}]"),
    ("x^(a \\ b)", "x^{\\begin{array}{r}\na \\\\\nb\n\\end{array}}"),
    ("g(x, y) z", "g(x,y)z"), ("lr(a)", "\\left. a \\right."), ("f(t: a, b)", "f(b)"),
    ("floor(x) + ceil(y)", "\\left\\lfloor x \\right\\rfloor + \\left\\lceil y \\right\\rceil"),
    ("alpha_1 x", "\\alpha_{1}x"),
]


@pytest.mark.parametrize("src,tex", MATH, ids=[m[0] for m in MATH])
def test_math(src, tex):
    check("typst", "$" + src + "$", [P(math(tex))])


# Names and string literals of code, ASCII and not, shorter and longer than a buffer's worth.
NAMES_AND_STRINGS = [
    ("escapes and accents", '#let s = "ab\\u{e9}c\\td\u00e9\\"q"\n#s', [S("ab\u00e9c"), SP, S("d\u00e9\"q")]),
    ("long string", '#"' + "a" * 100 + '"', [S("a" * 100)]),
    ("accented name", "#let caf\u00e9 = 1\n#caf\u00e9", [S("1")]),
    ("long name", "#let " + "n" * 40 + " = 2\n#" + "n" * 40, [S("2")]),
    ("name of every kind of character", "#let x-y_z9 = 3\n#x-y_z9.", [S("3.")]),
]


@pytest.mark.parametrize("name,src,expected", NAMES_AND_STRINGS, ids=[c[0] for c in NAMES_AND_STRINGS])
def test_names_and_strings(name, src, expected):
    check("typst", src, [P(*expected)])


def convert_typst(src):
    return zurezor.convert("typst", "json", src)


# (name, input of size n, n): read at n and 4n (twice n for the indented list, whose text grows
# with the square of its depth), each must take about linear time.
PATHOLOGICAL = [
    ("unclosed stars", lambda n: "*" * n, 25000),
    ("unclosed star words", lambda n: "*a " * n, 25000),
    ("emphasis openers", lambda n: "*_" * n, 25000),
    ("nested comments", lambda n: "/*" * n + "*/" * n + "x", 25000),
    ("unclosed comment", lambda n: "a /*" * n, 25000),
    ("fraction chain", lambda n: "$" + "a/" * n + "b$", 62500),
    ("script chain", lambda n: "$x" + "^1" * n + "$", 62500),
    ("mixed chain", lambda n: "$" + "a/b^c_" * n + "d$", 25000),
    ("nested parentheses", lambda n: "$" + "(" * n + "x" + ")" * n + "$", 12500),
    ("unclosed parentheses", lambda n: "$" + "(" * n + "$", 12500),
    ("unclosed math", lambda n: "$" + "a" * n, 25000),
    # Letters of a formula run together in its text; scripts added one at a time to a group.
    ("math letters run together", lambda n: "$" + "xy " * n + "$", 25000),
    ("math scripts one at a time", lambda n: "$(a)" + "^1 " * n + "$", 25000),
    ("deep list nesting", lambda n: "".join(" " * i + "- a\n" for i in range(0, n)), 1000),
    # A list can start inside an item's first line, so one line of markers nests a level each.
    ("one line of bullets", lambda n: "- " * n, 31250),
    ("one line of numbers", lambda n: "+ " * n, 31250),
    ("one line of terms", lambda n: "/ a: " * n, 12500),
    ("many labels and refs", lambda n: "@a <a> " * n, 12500),
    ("long quotes", lambda n: "\"'" * n, 25000),
    ("long raw fences", lambda n: "`" * n, 25000),
    ("unclosed brackets of terms", lambda n: "/ " + "(" * n + ":", 25000),
    ("unclosed supplements", lambda n: "@a[" * n, 25000),
    ("nested supplements", lambda n: "@a[" * n + "]" * n, 25000),
    # One paragraph of many lines: the paragraph's list grows line by line.
    ("one paragraph of short lines", lambda n: "a\n" * n, 25000),
    ("one paragraph of lines with blanks", lambda n: "a b c d e f g h\n" * (n // 4), 25000),
    ("paragraph lines of blanks in math", lambda n: ("$" + " " * 60 + "x$ y\n") * (n // 16), 25000),
    ("block content across one line", lambda n: "#block[a] " * n, 12500),
]


@pytest.mark.parametrize("name,make,n", PATHOLOGICAL, ids=[p[0] for p in PATHOLOGICAL])
def test_pathological(name, make, n):
    growth.scales(make, convert_typst, n, factor=2 if name == "deep list nesting" else 4)


def test_list_nesting_is_cut():
    # Lists nest on the depth counter of every other nesting: 64 levels, then the markers are
    # text of the innermost item.
    doc = json.loads(growth.scaled(lambda k: "- " * k + "x", convert_typst, 25))
    depth, node = 0, doc["blocks"]
    while node and node[0]["t"] == "BulletList":
        node = node[0]["c"][0]
        depth += 1
    assert depth == 64
    assert node[0]["t"] == "Para" and node[0]["c"][:2] == [{"t": "Str", "c": "-"}, {"t": "Space"}]


def test_math_chain_output_is_exact():
    doc = json.loads(convert_typst("$" + "a/" * 3 + "b$"))
    assert doc["blocks"][0]["c"][0]["c"][1] == "\\frac{\\frac{\\frac{a}{a}}{a}}{b}"
    doc = json.loads(convert_typst("$x^1^2^3$"))
    assert doc["blocks"][0]["c"][0]["c"][1] == "{{x^{1}}^{2}}^{3}"
