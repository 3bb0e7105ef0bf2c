"""Typst values and the methods of strings, arrays and dictionaries, seen through markup.

Values show through `#expr` in a paragraph or through `#repr(...)`; the text of the resulting
inlines is compared.
"""
import json
import pathlib

import pytest
import zurezor
import growth

from trees import BUDGET, attr, budget_or, inline_text, read

S = lambda t: {"t": "Str", "c": t}  # noqa: E731


def shown(src):
    """The text of a document: its paragraphs' inlines, paragraphs joined by blank lines."""
    parts = []
    for b in read("typst", src):
        if b["t"] in ("Para", "Plain"):
            parts.append(inline_text(b["c"]))
        elif b["t"] == "Header":
            parts.append(inline_text(b["c"][2]))
    return "\n\n".join(parts)


# ---- Values (type names, number text, repr, content) ---------------------------------------------

VALUE_CASES = [
    # type names
    ("#type(50%)", "ratio"),
    ("#type(2.5)", "float"),
    ("#type(12pt)", "length"),
    ("#type(1fr)", "length"),
    ("#type(90deg)", "length"),
    ("#type(auto)", "string"),
    ("#type(nosuchname)", "string"),
    ("#type(<intro>)", "label"),
    ("#type(1)", "int"),
    ("#type(true)", "boolean"),
    ("#type(none)", "none"),
    ("#type(\"a\")", "string"),
    ("#type((1, 2))", "array"),
    ("#type((a: 1))", "dictionary"),
    ("#type([x])", "content"),
    ("#type(regex(\"a\"))", "regex"),
    # floats and numbers with units in markup
    ("#1.0", "1.0"),
    ("#0.05", "5.0e-2"),
    ("#1e7", "1.0e7"),
    ("#123456.0", "123456.0"),
    ("#1234567.0", "1234567.0"),
    ("#0.0012", "1.2e-3"),
    ("#0.5", "0.5"),
    ("#3.25", "3.25"),
    ("#12pt", "12.0pt"),
    ("#2fr", "2.0fr"),
    ("#(-0.0)", "-0.0"),
    ("#(-2.5)", "-2.5"),
    ("#50%", "50%"),
    ("#33.7%", "33%"),
    ("#(1e308 * 10)", ""),
    ("#(1e308 * 10pt)", "pt"),
    ("#(1e308 * 1000%)", "inf%"),
    ("#true and #false", "true and false"),
    # repr
    ("#repr(\"say \\\"hi\\\"\")", "\"say \"hi\"\""),
    ("#repr((1,))", "(1,)"),
    ("#repr(())", "()"),
    ("#repr((:))", "(:)"),
    ("#repr((a: 1, b: \"x\"))", "(a: 1, b: \"x\")"),
    ("#repr((1, (\"a\", false), (k: ())))", "(1, (\"a\", false), (k: ()))"),
    ("#repr((v: none))", "(v: none)"),
    ("#repr(auto)", "auto"),
    ("#repr(2.5)", "2.5"),
    ("#repr(12pt)", "12.0pt"),
    ("#repr(true)", "true"),
    ("#repr(regex(\"[0-9]+\"))", "/[0-9]+/"),
    # arrays and dictionaries in markup show their repr
    ("#(1, \"a\")", "(1, \"a\")"),
    ("#(a: 1)", "(a: 1)"),
    # nothing shows for none, auto and unbound names
    ("a #auto b", "a b"),
    ("a #none b", "a b"),
    ("a #nosuchname b", "a b"),
    # joining the results of a sequence
    ("#for x in (\"a\", \"b\", \"c\") { x }", "abc"),
    ("#{ \"a\"; 1 }", "a1"),
    ("#(\"a\" + 1)", "a1"),
]


@pytest.mark.parametrize("src,expected", VALUE_CASES, ids=[c[0] for c in VALUE_CASES])
def test_values(src, expected):
    assert shown(src) == expected


def test_label_value_is_an_anchor():
    blocks = read("typst", "a #label(\"intro\") b")
    assert blocks == [{"t": "Para", "c": [S("a"), {"t": "Space"}, {"t": "Span", "c": [attr("intro"), []]},
                                          {"t": "Space"}, S("b")]}]


def test_loop_of_strings_is_one_string():
    blocks = read("typst", "#for x in (\"a\", \"b\") { x }")
    assert blocks == [{"t": "Para", "c": [S("ab")]}]


# ---- Methods ---------------------------------------------------------------------------------------

METHOD_CASES = [
    # arrays: at, slice
    ("(10, 20, 30).at(-1)", "10"),
    ("(10, 20, 30).at(5)", "none"),
    ("(10, 20, 30).at(1)", "20"),
    ("(10, 20, 30).slice(-2)", "(20, 30)"),
    ("(10, 20, 30).slice(1, count: 5)", "(20, 30)"),
    ("(10, 20, 30).slice(2, 1)", "()"),
    ("(10, 20, 30).first()", "10"),
    ("(10, 20, 30).last()", "30"),
    ("().first()", "none"),
    ("(1, 2, 3).rev()", "(3, 2, 1)"),
    ("(1, 2, 3).len()", "3"),
    # sums and products
    ("(1, 2, 3).sum()", "6"),
    ("(1, 2.5).sum()", "3.5"),
    ("().sum()", "0"),
    ("().product()", "1"),
    ("(2, 3, 4).product()", "24"),
    ("(2, 2.5).product()", "5.0"),
    # join, windows, dedup, contains, flatten, zip, enumerate
    ("().join(\", \")", "none"),
    ("(\"a\", \"b\", \"c\").join(\", \")", "\"a, b, c\""),
    ("(\"a\", \"b\").join()", "\"ab\""),
    ("(1, 2, 3).windows(2)", "((1, 2), (2, 3))"),
    ("(1, 2, 3).windows(0)", "((), (), (), ())"),
    ("(1, 2, 3).windows(4)", "()"),
    ("(1, \"1\", 2).dedup()", "(1, 2)"),
    ("(1, 2).contains(\"2\")", "true"),
    ("(1, 2).contains(3)", "false"),
    ("((1, (2,)), 3, ()).flatten()", "(1, 2, 3)"),
    ("(1, 2, 3).zip((\"a\", \"b\"))", "((1, \"a\"), (2, \"b\"))"),
    ("(1, 2, 3).zip(\"xy\", (k: 0))", "((1, \"x\", (\"k\", 0)),)"),
    ("(1, 2).zip(5)", "((1, 5),)"),
    ("(\"a\", \"b\").enumerate()", "((0, \"a\"), (1, \"b\"))"),
    # array names that are not array methods go to the text
    ("(1, 2).split(\", \")", "(\"1\", \"2\")"),
    ("(1, 2).nosuch()", "(1, 2)"),
    # dictionaries
    ("(a: 1, b: 2).keys()", "(\"a\", \"b\")"),
    ("(a: 1, b: 2).values()", "(1, 2)"),
    ("(a: 1, b: 2).pairs()", "((\"a\", 1), (\"b\", 2))"),
    ("(a: 1, b: 2).at(\"b\")", "2"),
    ("(a: 1, b: 2).at(\"z\")", "none"),
    ("(a: 1, b: 2).at(\"z\", default: 0)", "0"),
    ("(a: 1, b: 2).len()", "2"),
    ("(a: 1).contains(\"a: 1\")", "true"),
    ("(pos: (1,), named: (:)).pos()", "(1,)"),
    # strings
    ("\"héllo\".len()", "5"),
    ("\"héllo\".slice(1, 3)", "\"él\""),
    ("\"héllo\".slice(-2)", "\"lo\""),
    ("\"héllo\".position(\"l\")", "2"),
    ("\"héllo\".position(\"z\")", "none"),
    ("\"a,b,,c,\".split(\",\")", "(\"a\", \"b\", \"\", \"c\", \"\")"),
    ("\"  a  b \".split()", "(\"a\", \"b\")"),
    ("\"abc\".contains(\"\")", "false"),
    ("\"abc\".contains(\"bc\")", "true"),
    ("\"abc\".replace(\"\", \"x\")", "\"abc\""),
    ("\"aaa\".replace(\"a\", \"b\", count: 2)", "\"bba\""),
    ("\"aaa\".replace(\"a\", \"b\", count: -1)", "\"aaa\""),
    ("\"aaa\".replace(\"a\", \"b\")", "\"bbb\""),
    ("\"  x y \".trim()", "\"x y\""),
    ("\"abc\".starts-with(\"ab\")", "true"),
    ("\"abc\".ends-with(\"ab\")", "false"),
    ("\"abcbc\".ends-with(\"bc\")", "true"),
    ("\"abc\".find(\"b\")", "\"b\""),
    ("\"abc\".find(\"z\")", "none"),
    ("\"aé\".clusters()", "(\"a\", \"é\")"),
    ("\"aé\".codepoints()", "(\"a\", \"é\")"),
    # at, first and last of a string give one grapheme cluster (a character with its marks)
    ("\"abc\".at(1)", "\"b\""),
    ("\"abc\".at(-1)", "\"c\""),
    ("\"abc\".at(3)", "none"),
    ("\"abc\".at(-4)", "none"),
    ("\"abc\".at(7, default: \"z\")", "\"z\""),
    ("\"h\\u{e9}llo\".at(1)", "\"\u00e9\""),
    ("\"e\\u{301}a\".first()", "\"e\u0301\""),
    ("\"ae\\u{301}\".last()", "\"e\u0301\""),
    ("\"ae\\u{301}b\".at(1)", "\"e\u0301\""),
    ("\"x\\u{1F1E9}\\u{1F1EA}\".last()", "\"\U0001F1E9\U0001F1EA\""),
    ("\"\".first()", "none"),
    ("\"\".last()", "none"),
    ("\"abc\".rev()", "\"abc\""),
    ("12.5.len()", "4"),
    # dates
    ("\"2024-05-06\".display(\"[day].[month].[year]\")", "\"06.05.2024\""),
    ("\"2024\".display(\"[year]/[month]\")", "\"2024/\""),
    ("\"2024-05-06\".display()", "\"2024-05-06\""),
    # regular expressions
    ("\"x1y22\".matches(regex(\"[0-9]+\"))",
     "((start: 1, end: 2, text: \"1\", captures: ()), (start: 3, end: 5, text: \"22\", captures: ()))"),
    ("\"aaa\".matches(regex(\"^a\")).len()", "3"),
    ("\"aaa\".replace(regex(\"^a\"), \"b\")", "\"bbb\""),
    ("\"ab\".matches(regex(\"x*\")).len()", "3"),
    ("\"aéz\".matches(regex(\"x*\")).len()", "2"),
    ("\"k=v\".match(regex(\"(\\\\w)=(\\\\w)(x)?\"))",
     "(start: 0, end: 3, text: \"k=v\", captures: (\"k\", \"v\", none))"),
    ("\"héllo\".match(regex(\"l+\"))", "(start: 2, end: 4, text: \"ll\", captures: ())"),
    ("\"abc\".match(\"b\")", "(start: 1, end: 2, text: \"b\", captures: ())"),
    ("\"abc\".match(\"z\")", "none"),
    ("\"a1b2\".split(regex(\"[0-9]\"))", "(\"a\", \"b\", \"\")"),
    ("\"ab\".replace(regex(\"(a)\"), \"$1\")", "\"$1b\""),
    ("\"abc\".contains(regex(\"(\"))", "false"),
    ("\"abc\".find(regex(\"[a-z]$\"))", "\"c\""),
]


@pytest.mark.parametrize("expr,expected", METHOD_CASES, ids=[c[0] for c in METHOD_CASES])
def test_methods(expr, expected):
    if expected == "none":
        # A positional none is dropped from an argument list; a named one stays.
        assert shown("#repr((v: " + expr + "))") == "(v: none)"
    else:
        assert shown("#repr(" + expr + ")") == expected


FIELD_CASES = [
    ("#\"abc\".text", "abc"),
    ("#(a: 1, b: \"x\").b", "x"),
    ("#let d = (a: 1)\n#d.nofield", "(a: 1).nofield"),
]


@pytest.mark.parametrize("src,expected", FIELD_CASES, ids=[c[0] for c in FIELD_CASES])
def test_fields(src, expected):
    assert shown(src) == expected


# ---- Against the Typst compiler ------------------------------------------------------------------

# Expressions where our values and Typst's agree (integers, strings, arrays and dictionaries).
ORACLE = [
    "\"a,b,,c,\".split(\",\")",
    "\"abc\".replace(\"b\", \"x\")",
    "\"aaa\".replace(\"a\", \"b\", count: 2)",
    "\"hello\".position(\"l\")",
    "\"hello\".slice(1, 3)",
    "\"hello\".contains(\"ell\")",
    "\"hello\".starts-with(\"he\")",
    "\"hello\".ends-with(\"lo\")",
    "\"  x y \".trim()",
    "\"abc\".find(\"b\")",
    "\"h\\u{e9}llo\".at(1)",
    "\"abc\".at(-1)",
    "\"abc\".at(5, default: \"z\")",
    "\"h\\u{e9}llo\".first()",
    "\"h\\u{e9}llo\".last()",
    "\"x\\u{1F1E9}\\u{1F1EA}\".last()",
    "\"x1y22\".matches(regex(\"[0-9]+\")).len()",
    "(1, 2, 3).len()",
    "(1, 2, 3).rev()",
    "(1, 2, 3).sum()",
    "(2, 3, 4).product()",
    "(1, 2, 3).slice(1)",
    "(1, 2, 3).first()",
    "(1, 2, 3).last()",
    "(1, 2, 3).windows(2)",
    "(1, 2, 2, 3).dedup()",
    "((1, (2,)), 3).flatten()",
    "(1, 2).zip((3, 4))",
    "(\"a\", \"b\").enumerate()",
    "(\"a\", \"b\").join(\", \")",
    "(a: 1, b: \"x\")",
    "(a: 1, b: 2).keys()",
    "(a: 1, b: 2).values()",
    "(a: 1, b: 2).pairs()",
    "(a: 1, b: 2).at(\"b\")",
    "(a: 1, b: 2).len()",
]


def test_against_typst(tmp_path):
    try:
        import typst
    except ImportError:
        pytest.skip("typst (PyPI) not installed")
    doc = tmp_path / "empty.typ"
    doc.write_text("")
    for expr in ORACLE:
        want = json.loads(typst.eval(str(doc), "repr(" + expr + ")"))
        assert shown("#repr(" + expr + ")") == want, expr


# ---- Hostile input --------------------------------------------------------------------------------

# Past the evaluation budget the read ends with the budget error.
SPENT = BUDGET

HOSTILE = [
    # name, source of size n, n, expected text (None: anything, the budget error included; a
    # callable: of the size).
    # Read at n and 4n, each must take about linear time.
    ("dedup of 2^20 items", lambda n: "#range(%d).dedup().len()" % n, 16384, str),
    ("windows past the byte budget", lambda n: "#repr((v: range(%d).windows(%d)))" % (n, n // 2), 65536, SPENT),
    ("catastrophic pattern", lambda n: "#(\"" + "a" * n + "\").matches(regex(\"(a*)*b\")).len()", 25000, "0"),
    ("exponential pattern", lambda n: "#(\"" + "a" * n + "!\").matches(regex(\"^(a+)+$\")).len()", 20, "0"),
    ("searches that give up, in a loop",
     lambda n: "#for i in range(%d) { \"" % n + "a" * 40 + "!\".contains(regex(\"^(a+)+$\")) }", 1, None),
    # Every start position backtracks over the rest of the text, each within PCRE2's own limits:
    # the work of one search grows with the square of the text unless the search counts it all.
    ("search quadratic in its text", lambda n: "#(\"" + "a" * n + "\").find(regex(\"(?:\\w)+[^a]\"))", 25000, ""),
    ("quadratic searches in a loop",
     lambda n: "#let s = \"" + "a" * 2000 + "\"\n#for i in range(%d) { s.find(regex(\"(?:\\w)+[^a]\")) }" % n, 1, None),
    ("a search that backtracks a little still matches",
     lambda n: "#(\"" + "a" * n + " b!\").find(regex(\"(?:\\w)+!\"))", 125, "b!"),
    ("replace past the byte budget",
     lambda n: "#repr((v: (\"a\" * %d).replace(\"a\", \"a\" * %d)))" % (n, n), 25000, SPENT),
    ("join past the byte budget", lambda n: "#repr((v: range(%d).join(\"x\" * %d)))" % (n, n), 256, SPENT),
    ("display past the byte budget",
     lambda n: "#repr((v: (\"x\" * %d).display(\"[year]\" * %d)))" % (n, n), 25000, SPENT),
    ("arrays nested by a loop",
     lambda n: "#let a = ()\n#for i in range(%d) { a = (a,) }\n#repr(a).len()" % n, 4096, None),
]


# Cases also read once at their full size, where the evaluation budget ends them.
FULL = {"dedup of 2^20 items": 1048576, "windows past the byte budget": 1048576,
        "searches that give up, in a loop": 1048576, "quadratic searches in a loop": 100000,
        "join past the byte budget": 100000, "arrays nested by a loop": 1048576}


@pytest.mark.parametrize("name,make,n,expected", HOSTILE, ids=[c[0] for c in HOSTILE])
def test_hostile(name, make, n, expected):
    got = growth.scaled(make, budget_or(shown), n)
    size = 4 * n
    if name in FULL:
        size = FULL[name]
        got = budget_or(shown)(make(size))
    if callable(expected):
        assert got == expected(size)
    elif expected is not None:
        assert got == expected
