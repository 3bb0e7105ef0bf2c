"""Typst code: literals, operators, statements and control flow, and code embedded in markup."""
import json
import pathlib

import pytest
import zurezor
import growth

from trees import BUDGET, attr, budget_or, check, inline_text, para, read

S = lambda t: {"t": "Str", "c": t}  # noqa: E731
SP = {"t": "Space"}


def P(*c):
    return {"t": "Para", "c": list(c)}


def shown(src):
    """The text the document shows: paragraphs joined by blank lines."""
    parts = []
    for b in read("typst", src):
        if b["t"] in ("Para", "Plain"):
            parts.append(inline_text(b["c"]))
        elif b["t"] == "Header":
            parts.append(inline_text(b["c"][2]))
        else:
            parts.append("<%s>" % b["t"])
    return "\n\n".join(parts)


# (name, source, the text shown)
LITERALS = [
    ("markup reads one operand", "#let x = 5\n#x + 1", "5 + 1"),
    ("parentheses read the sum", "#let x = 5\n#(x + 1)", "6"),
    ("grouping", "#type((1))", "int"),
    ("trailing comma makes an array", "#type((1,))", "array"),
    ("empty parentheses", "#type(())", "array"),
    ("colon alone", "#type((:))", "dictionary"),
    ("named and positional", "#repr((a: 1, 2))", "(a: 1)"),
    ("none is dropped", "#repr((none))", "()"),
    ("none and one value", "#type((1, none))", "int"),
    ("float", "#2.5", "2.5"),
    ("leading point", "#.5", "0.5"),
    ("trailing point", "#2.", "2.0"),
    ("exponent", "#1e3", "1000.0"),
    ("exponent with unit", "#1e-3pt", "1.0e-3pt"),
    ("unit em", "#2em", "2.0em"),
    ("e alone is a unit", "#2e", "2.0e"),
    ("percent", "#50%", "50%"),
    ("method on an integer", "#2.abs()", "2"),
    ("point before a letter ends the number", "#2.5.abs()", "2.5"),
    ("no hexadecimal", "#0x1F", "0.0x1F"),
    ("minus binds before the chain", "#(-2.abs())", "-2"),  # no abs method: the receiver comes back
    ("minus after the chain", "#let x = \"ab\"\n#(-x.len())", "-2"),
    ("minus on a string", "#(-\"a\")", "a"),
    ("hyphen in identifiers", "#let a-b = 3\n#a-b", "3"),
    ("subtraction needs spaces", "#let a = 5\n#let b = 2\n#(a - b)", "3"),
    ("unicode escape", "#\"a\\u{1F600}b\"", "a\U0001F600b"),
    ("empty unicode escape", "#\"\\u{}x\"", "\\u{}x"),
    ("unknown escape keeps backslash", "#\"a\\qb\"", "a\\qb"),
    ("auto is a name", "#type(auto)", "string"),
    ("auto shows nothing", "a #auto b", "a b"),
    ("unbound name shows nothing", "a #nothing b", "a b"),
    ("none is a keyword only alone", "#type(none)", "none"),
    ("symbol path", "#sym.arrow.r", "\u2192"),
    ("unknown symbol is a name", "a #sym.nosuchthing b", "a b"),
    ("return in markup has no effect", "#return 5\n#let x = 1\n#x", "1"),
    ("label value is an anchor", "#type(<intro>)", "label"),
    ("raw text inline", "#`a*b`", "a*b"),
    ("content block", "#[*a*]", "a"),
    ("string literal", "#\"x y\"", "x y"),
    ("plus stays text", "#1+1", "1+1"),
]

OPERATORS = [
    ("precedence", "#(1 + 2 * 3)", "7"),
    ("grouping first", "#((1 + 2) * 3)", "9"),
    ("comparison after sums", "#(2 * 3 + 4 == 10)", "true"),
    ("and", "#(1 < 2 and 2 < 3)", "true"),
    ("and before or", "#(true or false and false)", "true"),
    ("not binds tightest", "#(not 0 == true)", "true"),
    ("not on a group", "#(not (0 == 1))", "true"),
    ("inexact division", "#(7 / 2)", "3.5"),
    ("exact division", "#type(6 / 3)", "int"),
    ("division by zero keeps the dividend", "#(7 / 0)", "7"),
    ("float division by zero", "#(7.0 / 0)", "7.0"),
    ("units", "#(2 * 3pt)", "6.0pt"),
    ("left unit wins", "#(1cm + 1in)", "2.0cm"),
    ("ratio against float", "#(50% == 0.5)", "false"),
    ("epsilon equality", "#(0.1 + 0.2 == 0.3)", "true"),
    ("tiny equals zero", "#(1e-20 == 0)", "true"),
    ("string repetition", "#(\"ab\" * 3)", "ababab"),
    ("fractional count", "#(\"ab\" * 2.9)", "abab"),
    ("negative count", "#repr(\"ab\" * -1)", "\"\""),
    ("array repetition", "#repr((1, 2) * 2)", "(1, 2, 1, 2)"),
    ("no product after a dictionary", "#repr((a: 1) * 2)", "(a: 1)"),
    ("no minus after a string", "#(\"a\" - 1)", "a"),
    ("minus joins text", "#(1 - \"a\")", "1a"),
    ("dictionary merge", "#repr((a: 1, b: 2) + (b: 3, c: 4))", "(a: 1, b: 3, c: 4)"),
    ("content and number", "#([x] + 1)", "x1"),
    ("string and content", "#(\"x\" + [y])", "xy"),
    ("in array", "#(2 in (1, 2, 3))", "true"),
    ("in compares texts", "#(\"2\" in (1, 2, 3))", "true"),
    ("in between integers", "#(1 in 2)", "false"),
    ("not in between integers", "#(1 not in 2)", "false"),
    ("character in string", "#(\"b\" in \"abc\")", "true"),
    ("substring not in string", "#(\"bc\" in \"abc\")", "false"),
    ("key alone not in dictionary", "#(\"a\" in (a: 1))", "false"),
    ("text comparison", "#(\"a\" < \"b\")", "true"),
    ("none equals empty text", "#(none == \"\")", "true"),
    ("array equals its text", "#((1, 2) == \"1, 2\")", "true"),
    ("units ignored in comparison", "#(1cm < 2pt)", "true"),
    ("one comparison per level", "#(1 < 2 < 3)", "true"),
    ("or keyword needs a boundary", "#let x = 1\n#let order = 2\n#(x order)", "1"),
    ("text joining", "#(\"a\" + 1)", "a1"),
    ("number before text", "#(1 + \"a\")", "1a"),
    ("none plus text", "#(none + \"x\")", "x"),
    ("array plus text", "#((1, 2) + \"x\")", "1, 2x"),
    ("missing right operand", "#(1 +)", "1"),
    ("huge product is a float", "#let a = 1" + "0" * 11700 + "\n#type(a * a)", "float"),
    ("integers stay exact", "#(123456789 * 987654321)", "121932631112635269"),
    ("long literal is a float", "#type(" + "9" * 23000 + ")", "float"),
    # Operators and names next to line breaks, comments and names that start like keywords.
    ("operator after a line break", "#(1\n+ 2)", "3"),
    ("operator after a block comment", "#(1 /* c */ + 2)", "3"),
    ("operator after a line comment", "#(1 // c\n+ 2)", "3"),
    ("comparison after a comment", "#(1 /* c */ < 2)", "true"),
    ("not in with space and comment", "#(4 not  /* c */ in (1, 2))", "true"),
    ("or glued to a name", "#let orx = 1\n#(orx)", "1"),
    ("and after a line break", "#(true\nand false)", "false"),
    ("in glued to a name", "#let x = 2\n#let inx = (2,)\n#(x in inx)", "true"),
    ("name starting like a keyword", "#let notice = 3\n#(notice + 1)", "4"),
    ("comparison without spaces", "#(1<2)", "true"),
    ("equality beside a name", "#let x = 1\n#(x==1)", "true"),
    ("non-ascii name", "#let café-1 = 7\n#café-1", "7"),
    ("non-ascii argument name", "#let f(été: 0) = été\n#f(été: 4)", "4"),
    ("arrow after blanks", "#let f = x   => x * 2\n#f(4)", "8"),
    ("name then equals is no closure", "#let x = 3\n#(x == 3)", "true"),
    ("content after a call value", "#let g(b) = [<#b>]\n#g[x]", "<x>"),
    ("no chain after an operand", "#let x = 5\n#x.y", "5.y"),
]

# Keywords against names of the same length or first letter.
KEYWORDS = [
    ("keyword values", "#type(none) #type(auto) #(true and not false)", "none string true"),
    ("names shaped like value keywords",
     "#let nona = 1\n#let autos = 2\n#let tru = 3\n#let shows = 4\n#(nona + autos + tru + shows)", "10"),
    ("names with a keyword's length and first letter",
     "#let size = 5\n#let file = 2\n#let temp = 1\n#let wheel = 3\n#let inport = 4\n"
     "#(size + file + temp + wheel + inport)", "15"),
    ("capitalised keywords are names", "#let Let = 1\n#let If = 2\n#let _if = 3\n#(Let + If + _if)", "6"),
    ("longer than every keyword",
     "#let returned = 1\n#let continue2 = 2\n#let includes = 3\n#let whiles = 4\n"
     "#(returned + continue2 + includes + whiles)", "10"),
    ("one-letter names", "#let i = 1\n#let f = 2\n#let n = 3\n#(i + f + n)", "6"),
    ("keywords in a block",
     "#{ let x = 0; for k in (1, 2, 3) { if k == 2 { continue }; x += k }; "
     "while x < 10 { x += 1; if x == 7 { break } }; x }", "7"),
    ("set and show as keywords", "#set text(lang: \"de\")\n#show \"a\": \"b\"\na", "b"),
]

STATEMENTS = [
    # the `;` that ends a `let` also ends the expression: a name starting with "in" after it is
    # no `in` comparison, and `+` after it no sum
    ("name starting with in after a let", "#{ let ink = 5; ink }", "5"),
    ("call of int after a let", '#{ let x = 1; int("3") + x }', "4"),
    ("preset function after a let", "#{ let add = (a, b) => a + b; let inc = add.with(1); inc(41) }", "42"),
    ("let in a block is scoped", "#{ let x = 1; x + 1 }\n\n#type(x)", "2\n\nstring"),
    ("outer value comes back", "#let x = 5\n#{ let x = 1; x }\n\n#x", "1\n\n5"),
    ("assignment survives the block", "#let x = 1\n#{ x = x + 1 }\n#x", "2"),
    ("compound assignment", "#let x = 1\n#{ x += 1 }\n#x", "2"),
    ("compound on strings", "#let s = \"a\"\n#{ s += \"b\"; s *= 2 }\n#s", "abab"),
    ("let value ends at its line", "#let x = 1 + 2\n#x", "3"),
    ("let value ends at its line in a block", "#{ let x = 1\n + 2; x }", "21"),
    ("pattern let binds nothing", "#let (a, b) = (1, 2)\n#type(a)", "string"),
    ("let without value binds nothing", "#let x\n#type(x)", "string"),
    ("if picks a branch", "#let x = true\n#if x [a] else [b]", "a"),
    ("else on the next line is text", "#if false [a]\nelse [b]", "else [b]"),
    ("else if chain", "#if false [a] else if true [b] else [c]", "b"),
    ("final else", "#if false [a] else if false [b] else [c]", "c"),
    ("if with code body", "#if 1 < 2 { \"yes\" }", "yes"),
    ("falsy empty string", "#if \"\" [a] else [b]", "b"),
    ("while counts", "#let i = 0\n#while i < 3 { i += 1 }\n#i", "3"),
    ("while joins rounds", "#let i = 0\n#while i < 3 { i += 1; str(i) }", "123"),
    ("unchanged round stops", "#let n = 0\n#while true { n }", "0"),
    ("for over dictionary", "#for (k, v) in (a: 1, b: 2) [#k #v ]", "a 1 b 2"),
    ("for over string", "#for c in \"ab\" [(#c)]", "(a)(b)"),
    ("for over a number", "#for x in 5 [#x]", "5"),
    ("for over none", "a #for x in none [#x] b", "a b"),
    ("loop variable stays bound", "#for x in (1, 2) []\n#x", "2"),
    ("break", "#for x in (1, 2, 3) { if x == 2 { break }; x }", "1"),
    ("continue", "#for x in (1, 2, 3) { if x == 2 { continue }; x }", "13"),
    ("break in while", "#let i = 0\n#while true { i += 1; if i > 2 { break } }\n#i", "3"),
    ("strings join in loops", "#type(for c in \"abc\" { c })", "string"),
    ("for without in", "a #for x (1, 2) [y] b", "a b"),
    ("context left to right", "#context 1 + 2 * 3", "9"),
    ("named function", "#let f(a, b: 2) = a + b\n#f(1)", "3"),
    ("function outlives its block", "#{ let g(x) = x * 2 }\n#g(4)", "8"),
    ("arrow function", "#let h = x => x + 1\n#h(1)", "2"),
    ("statement separators", "#{ let a = 1;; let b = 2; a + b }", "3"),
    ("block of lets yields nothing", "a #{ let q = 1 } b", "a b"),
    ("return leaves a function", "#let f(x) = { if x > 1 { return \"big\" }; \"small\" }\n#f(2) #f(0)", "big small"),
    ("push writes back", "#let x = (1, 2)\n#x.push(3)\n#repr(x)", "(1, 2, 3)"),
    ("while over pushes", "#let x = ()\n#while x.len() < 3 { x.push(0) }\n#x.len()", "3"),
]


@pytest.mark.parametrize("name,src,want", LITERALS, ids=[c[0] for c in LITERALS])
def test_literals(name, src, want):
    assert shown(src) == want


@pytest.mark.parametrize("name,src,want", OPERATORS, ids=[c[0] for c in OPERATORS])
def test_operators(name, src, want):
    assert shown(src) == want


@pytest.mark.parametrize("name,src,want", KEYWORDS, ids=[c[0] for c in KEYWORDS])
def test_keywords(name, src, want):
    assert shown(src) == want


@pytest.mark.parametrize("name,src,want", STATEMENTS, ids=[c[0] for c in STATEMENTS])
def test_statements(name, src, want):
    assert shown(src) == want


def H(level, ident, *c):
    return {"t": "Header", "c": [level, attr(ident), list(c)]}


# Values becoming blocks and inlines in markup.
TREES = [
    ("let line yields no block", "#let x = 1", []),
    ("value continues the paragraph", "#let x = 1\na #x b", [P(S("a"), SP, S("1"), SP, S("b"))]),
    ("code at line start continues its line", "#(1 + 1) apples", [P(S("2"), SP, S("apples"))]),
    ("heading value splits the paragraph", "a #[= H] b", [P(S("a")), H(1, "", S("H")), P(S("b"))]),
    ("heading at line start then text", "#[= H] rest", [H(1, "", S("H")), P(S("rest"))]),
    ("heading line inside a paragraph", "a\n#[= H]\nb", [P(S("a")), H(1, "", S("H")), P(S("b"))]),
    ("block value then label", "#[= H\n\n- x] <l>", [
        H(1, "", S("H")), {"t": "BulletList", "c": [[P(S("x"))]]}, P({"t": "Span", "c": [attr("l"), []]})]),
    ("markup body of if", "#if true [= T]", [H(1, "", S("T"))]),
    ("content block edges", "a#[ b ]c", [P(S("a"), SP, S("b"), SP, S("c"))]),
    ("loop of paragraphs", "#for x in (1, 2) [#x\n\n]", [P(S("1")), P(S("2"))]),
]


@pytest.mark.parametrize("name,src,expected", TREES, ids=[c[0] for c in TREES])
def test_trees(name, src, expected):
    check("typst", src, expected)


def test_code_runs_once_when_looked_ahead():
    # The paragraph reader evaluates a `#` line to see whether it starts a block; the inline
    # reader must take that value instead of running the code again.
    src = "#let n = 0\na\n#{ n += 1; n }\n#n"
    assert shown(src) == "a\n1\n1"


def test_set_document_metadata():
    doc = json.loads(zurezor.convert("typst", "json", '#set document(title: [My *Doc*], author: ("A", "B"))'))
    assert doc["blocks"] == []
    meta = doc["meta"]
    assert meta["title"] == {"t": "MetaInlines", "c": [S("My"), SP, {"t": "Strong", "c": [S("Doc")]}]}
    assert meta["author"] == {"t": "MetaList", "c": [{"t": "MetaInlines", "c": [S("A")]},
                                                     {"t": "MetaInlines", "c": [S("B")]}]}


def test_set_document_empty_author_changes_nothing():
    doc = json.loads(zurezor.convert("typst", "json", '#set document(author: "")'))
    assert "author" not in doc["meta"]


def test_set_enum_start():
    blocks = read("typst", "#set enum(start: 3)\n+ a\n+ b")
    assert blocks[0]["t"] == "OrderedList"
    assert blocks[0]["c"][0][0] == 3


def test_while_stops_at_the_round_limit():
    assert shown("#let i = 0\n#while true { i += 1 }\n#i") == "1048576"


# (name, source of size n, n): read at n and 4n, each must take about linear time. The
# runaways (repetitions, loops) are judged by their count.
HOSTILE = [
    # From a million: at a quarter of that the smaller read is near the timer's floor, where a
    # busy machine swings the ratio.
    ("nested parentheses", lambda n: "#" + "(" * n + "1" + ")" * n, 1000000),
    ("unclosed parentheses", lambda n: "#" + "(" * n, 1000000),
    ("nested minus", lambda n: "#(" + "-" * n + "1)", 250000),
    ("nested not", lambda n: "#(" + "not " * n + "true)", 250000),
    ("nested braces", lambda n: "#" + "{" * n + "}" * n, 62500),
    ("unclosed braces", lambda n: "#{" + "{" * n, 1000000),
    ("nested brackets in code", lambda n: "#{" + "[" * n + "]" * n + "}", 25000),
    ("many calls", lambda n: "#" + "f(" * n + ")" * n, 25000),
    ("else if chain", lambda n: "#if false {1}" + " else if false {1}" * n + " else {2}", 25000),
    ("nested else if bodies", lambda n: "#if false {1} else " + "{ if false {1} else " * n + "{2}" + "}" * n, 12500),
    ("huge integer literal", lambda n: "#let a = " + "7" * n + "\n#(a / 7) #(a - 1 == a)", 1250000),
    ("repetition of repetition", lambda n: "#((\"ab\" * %d) * %d)" % (n, n), 262144),
    ("joining doubles", lambda n: "#let s = \"ab\"\n#for i in range(%d) { s = s + s }\n#s.len()" % n, 16),
    ("repeated content", lambda n: "#let c = [x] * %d\n#let d = ([#c],) * %d\n#d.len()" % (n, n), 262144),
    ("nested loops", lambda n: "#for a in range(%d) { for b in range(16) { for c in range(16) { for d in range(16) { } } } }" % n, 4),
    ("while over a large variable", lambda n: "#let big = \"x\" * 1000000\n#let i = 0\n#while i < %d { i += 1; big = big }\n#i" % n, 262144),
    ("many statements", lambda n: "#{" + "1;" * n + "}", 25000),
    ("many brackets to balance", lambda n: "#(" + "[" * n + ")", 50000),
    ("dictionary grown key by key", lambda n: "#{ let d = (:); for i in range(%d) { d.insert(str(i), i) }; d.len() }" % n,
     20000),
    ("dictionary read key by key",
     lambda n: "#{ let d = (:); for i in range(%d) { d.insert(str(i), i) }; let s = 0; for i in range(%d) { s += d.at(str(i)) }; s }"
     % (n, n), 20000),
]


@pytest.mark.parametrize("name,make,n", HOSTILE, ids=[c[0] for c in HOSTILE])
def test_hostile(name, make, n):
    out = growth.scaled(make, lambda src: budget_or(zurezor.convert)("typst", "json", src), n)
    assert out == BUDGET or json.loads(out)["blocks"] is not None


def test_else_if_chain_value():
    src = "#if false {1}" + " else if false {1}" * 100000 + " else if true {2} else {3}"
    assert shown(src) == "2"


# Expressions where our evaluation agrees with Typst's: integer and string arithmetic,
# arrays, dictionaries and comparisons of integers and texts.
ORACLE = [
    "1 + 2 * 3", "(1 + 2) * 3", "2 * 3 + 4 == 10", "1 < 2 and 2 < 3", "true or false and false",
    "not (0 == 1)", "10 - 3 - 2", "2 * -3", "-(4 + 5)", '"ab" * 3', '"a" + "b"', "(1, 2) + (3,)",
    "(a: 1, b: 2) + (b: 3, c: 4)", '"a" < "b"', '"abc" == "abc"', "2 in (1, 2, 3)", '"b" in "abc"',
    "4 not in (1, 2)", "(1, 2) * 2", "123456789 * 987654321", "99999999999 + 1", "-5 - -5", "1 != 2",
    "3 >= 3", "(1, 2, 3)", "()", '(a: 1, b: "x")', '"ab" + "cd" * 2', "7 - 10", "(1 + 2) * (3 + 4) - 5",
    '"x" == "y"', '"abc" < "abd"', "((1, 2), (3, 4))", "(a: (b: 1))", "not true", "true and not false",
    "10 * 10 * 10", '"" + ""',
    # statements, closures and the higher-order methods
    "range(5).map(x => x * x)", "range(10).filter(x => calc.even(x))", "range(1, 6).fold(0, (a, x) => a + x)",
    "(3, 1, 2).sorted()", '("b", "a", "c").sorted()', "range(5).find(x => x > 2)",
    "range(5).position(x => x == 3)", "(1, 2, 3).any(x => x > 2)", "(1, 2, 3).all(x => x > 0)",
    "{ let x = 1; { let x = 2 }; x }", "{ let x = 1; x += 4; x }", "{ let f(a, b: 2) = a + b; f(1) }",
    "{ let f(a, b: 2) = a + b; f(1, b: 5) }", "{ let f(..xs) = xs.pos().len(); f(1, 2, 3) }",
    "{ let s = 0; for i in range(5) { s += i }; s }",
    "{ let s = 0; let i = 0; while i < 10 { i += 1; if calc.odd(i) { continue }; s += i }; s }",
    "{ let s = (); for (k, v) in (a: 1, b: 2) { s.push(k) }; s }",
    "{ let f(n) = if n < 2 { n } else { f(n - 1) + f(n - 2) }; f(15) }", "{ let g = (x, y) => x * y; g(6, 7) }",
    "{ let add = (a, b) => a + b; let inc = add.with(1); inc(41) }", "{ let a = (1, 2, 3); a.push(4); a.len() }",
    "{ let i = 0; for x in range(100) { if x == 7 { break }; i = x }; i }", "range(3).map(i => range(i).len())",
    '{ let r = 0; for c in "abc" { r += 1 }; r }',
    '{ let x = if 1 > 2 { "a" } else if 2 > 1 { "b" } else { "c" }; x }', "{ let ink = 5; ink }",
    # collections grown and read in loops, in a function body, and a block's own bindings
    "{ let x = (); for i in range(10000) { x.push(i) }; x.len() }",
    "{ let x = (); for i in range(1500) { x.push(i) }; x.len() }",
    "{ let f() = { let x = (); for i in range(10000) { x.push(i) }; x.len() }; f() }",
    "{ let x = (); let i = 0; while i < 5000 { x.push(i); i += 1 }; (x.len(), x.at(4999), x.first(), x.last()) }",
    "{ let x = (); for i in range(10000) { x += (i,) }; x.len() }",
    "{ let x = range(10); let a = x.pop(); x.insert(0, 99); let b = x.remove(1); (a, b, x) }",
    '{ let d = (:); for i in range(2000) { d.insert(str(i), i) }; (d.len(), d.at("1999")) }',
    "{ let s = 0; let x = range(10000); for i in range(x.len()) { s += x.at(i) }; s }",
    "{ let x = (); for i in range(100) { x.push(x.len()) }; x.at(99) }",
    '{ let x = (a: 1); x.insert("b", x.len()); (x.at("b"), x.at("c", default: 7), x.len()) }',
    "{ let x = (1, 2); let y = x; y.push(3); (x, y) }",
    "{ let x = 1; { x = 2; let x = 3 }; x }", "{ let x = (1,); { x.push(2); let x = (); x.push(5) }; x }",
    "{ let x = (); for i in range(3) { let x = (9,); x.push(i) }; x }",
    "{ let i = 0; while i < 3 { let y = i; i += 1 }; i }",
    # dictionaries grown, changed and read key by key (looked up through their key index)
    '{ let d = (:); for i in range(40000) { d.insert(str(i), i) }; (d.len(), d.at("39999"), d.keys().at(20000)) }',
    '{ let d = (:); for i in range(100) { d.insert(str(calc.rem(i, 7)), i) }; (d.keys().join(), d.at("2")) }',
    '{ let d = (:); for i in range(100) { d.insert(str(i), i) }; for i in range(0, 100, step: 3) { let r = d.remove(str(i)) }; '
    'd.insert("3", 0); d.insert("0", 1); (d.len(), d.keys().slice(0, 3), d.keys().last(), d.at("3"), d.at("4")) }',
    '{ let d = (:); for i in range(50) { d.insert(str(i), i); d += (a: i) }; d += ("7": 70); (d.len(), d.at("7"), d.at("a")) }',
    '{ let d = (:); for i in range(60) { d.insert(str(i), i) }; let e = d; e.insert("0", 5); e.insert("x", 1); '
    '(d.at("0"), e.at("0"), d.len(), e.len()) }',
    '{ let d = (:); for i in range(5000) { d.insert(str(i), i * 2) }; let s = 0; for i in range(5000) { s += d.at(str(i)) }; s }',
]


def _typst():
    try:
        import typst
    except ImportError:
        pytest.skip("typst (PyPI) not installed")
    return typst


@pytest.mark.parametrize("expr", ORACLE)
def test_against_typst_eval(expr, tmp_path):
    typst = _typst()
    empty = tmp_path / "empty.typ"
    empty.write_text("")
    theirs = json.loads(typst.eval(str(empty), "repr(" + expr + ")"))
    assert shown("#repr(" + expr + ")") == theirs
