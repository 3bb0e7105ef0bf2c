"""Typst code: method chains, argument lists, calls, closures and the copy budget."""
import json

import pytest
import zurezor
import growth

from trees import BUDGET, budget_or, para, read


def _check(src, expected):
    want = [para(expected)] if isinstance(expected, str) and expected != BUDGET else expected
    got = budget_or(read)("typst", src)
    assert got == want, "\n got: %s\nwant: %s" % (json.dumps(got), json.dumps(want))


CHAINS = [
    # in-place methods and the write-back to the chain's root variable
    ("push changes the variable", "#let x = (1, 2)\n#x.push(3)\n#repr(x)", "(1, 2, 3)"),
    ("push shows nothing", "#let x = (1, 2)\n#x.push(3)", []),
    # grown many times over: every push lands, in markup, a code block and a function body
    ("push in a long loop", "#let x = ()\n#for i in range(10000) { x.push(i) }\n#x.len()", "10000"),
    ("push in a long loop in a code block", "#{ let x = (); for i in range(10000) { x.push(i) }; x.len() }",
     "10000"),
    ("push in a long loop in a function",
     "#let f() = { let x = (); for i in range(10000) { x.push(i) }; x.len() }\n#f()", "10000"),
    ("pop returns the last item", "#let x = (1, 2, 3)\n#x.pop()", "3"),
    ("pop shortens the variable", "#{ let x = (1, 2, 3); let r = x.pop(); repr(x) }", "(1, 2)"),
    ("pop on empty", "#{ let x = (); repr((a: x.pop())) }", "(a: none)"),
    ("insert from the end", "#{ let x = (1, 2, 3); x.insert(-1, 9); repr(x) }", "(1, 2, 9, 3)"),
    ("insert past the end appends", "#{ let x = (1, 2, 3); x.insert(10, 9); repr(x) }", "(1, 2, 3, 9)"),
    ("insert without index appends", "#{ let x = (1, 2); x.insert(\"a\", 9); repr(x) }", "(1, 2, 9)"),
    ("insert saturates at the first item", "#{ let x = (1, 2); x.insert(-9, 0); repr(x) }", "(0, 1, 2)"),
    ("remove the last item", "#{ let x = (1, 2, 3); let r = x.remove(-1); repr((r, x)) }", "(3, (1, 2))"),
    ("remove outside the array", "#{ let x = (1, 2, 3); let r = x.remove(7); repr((r, x)) }", "(1, 2, 3)"),
    ("remove with a float index", "#{ let x = (1, 2, 3); let r = x.remove(1.7); repr(x) }", "(1, 3)"),
    ("dictionary remove default", "#{ let d = (a: 1); repr(d.remove(\"k\", default: 0)) }", "0"),
    ("dictionary remove without default", "#{ let d = (a: 1); repr((a: d.remove(\"k\"))) }", "(a: none)"),
    ("dictionary remove existing", "#{ let d = (a: 1, b: 2); let r = d.remove(\"a\"); repr((r, d)) }",
     "(1, (b: 2))"),
    ("dictionary insert keeps the place", "#{ let d = (a: 1, b: 2); d.insert(\"a\", 5); repr(d) }",
     "(a: 5, b: 2)"),
    ("dictionary insert appends", "#{ let d = (a: 1); d.insert(\"c\", 3); repr(d) }", "(a: 1, c: 3)"),
    ("push on a literal changes nothing lasting", "#repr((a: (1, 2).push(3)))", "(a: none)"),
    ("push after a call is not written back", "#{ let x = (1,); let y = (x + ()).push(2); repr(x) }", "(1,)"),
    # higher-order methods
    ("sorted numbers", "#repr((3, 1, 2).sorted())", "(1, 2, 3)"),
    ("sorted texts", "#repr((\"b\", \"a\").sorted())", "(\"a\", \"b\")"),
    ("sorted mixed", "#repr((1, \"a\", 2).sorted())", "(1, 2, \"a\")"),
    ("sorted by key reverses", "#repr((1, 3, 2).sorted(key: x => -x))", "(3, 2, 1)"),
    ("sorted keeps equal keys in order",
     "#repr(((1, \"b\"), (0, \"c\"), (1, \"a\")).sorted(key: p => p.at(0)))",
     "((0, \"c\"), (1, \"b\"), (1, \"a\"))"),
    ("fold", "#(1, 2, 3).fold(0, (acc, x) => acc + x)", "6"),
    ("fold without function", "#repr((a: (1, 2).fold(0)))", "(a: none)"),
    ("map", "#repr((1, 2, 3).map(x => x * 2))", "(2, 4, 6)"),
    ("map with a built-in name calls it", "#repr((1, 2).map(str))", "(\"1\", \"2\")"),
    ("filter", "#repr((1, 2, 3, 4).filter(x => x > 2))", "(3, 4)"),
    ("find", "#repr((1, 2, 3).find(x => x > 1))", "2"),
    ("find nothing", "#repr((a: (1, 2, 3).find(x => x > 5)))", "(a: none)"),
    ("position", "#repr((1, 2, 3).position(x => x == 3))", "2"),
    ("any of empty", "#repr(().any(x => true))", "false"),
    ("all of empty", "#repr(().all(x => false))", "true"),
    ("any", "#repr((1, 2).any(x => x == 2))", "true"),
    ("all false", "#repr((1, 2).all(x => x == 2))", "false"),
    ("all without function on non-empty", "#repr((1,).all())", "false"),
    # with and calls of function values
    ("with binds in front", "#let f(a, b) = a - b\n#let g = f.with(10)\n#g(3)", "7"),
    ("with then content", "#let f(a, b) = b\n#f.with(1)[x]", "x"),
    ("parentheses after a chain are not a call", "#let f(a, b) = a\n#f.with(1)(2)", "(2)"),
    ("with twice", "#let f(a, b, c) = (a, b, c)\n#let g = f.with(1).with(2)\n#repr(g(3))", "(1, 2, 3)"),
    ("unknown field ends the chain", "#let x = 5\n#x.nofield", "5.nofield"),
    # argument lists
    ("none positional dropped", "#let f(..a) = a\n#repr(f(none, 1))", "(pos: (1,), named: (:))"),
    ("named none kept", "#let f(..a) = a\n#repr(f(x: none))", "(pos: (), named: (x: none))"),
    ("spread array and named", "#let f(..a) = a\n#repr(f(..(1, 2), a: 3))", "(pos: (1, 2), named: (a: 3))"),
    ("spread dictionary", "#let f(..a) = a\n#repr(f(..(a: 1)))", "(pos: (), named: (a: 1))"),
    ("spread none", "#let f(..a) = a\n#repr(f(..none))", "(pos: (none,), named: (:))"),
    ("numeric argument name", "#let f(..a) = a\n#repr(f(1: 2))", "(pos: (), named: (\"1\": 2))"),
    ("quoted name is positional", "#let f(..a) = a\n#repr(f(\"k\": 1))", "(pos: (\"k\",), named: (:))"),
    ("line feeds inside arguments", "#let f(a, b) = a + b\n#f(\n  1,\n  2,\n)", "3"),
    ("plus after nothing joins", "#let f(..a) = a\n#repr(f(1, +, 2))", "(pos: (1, \"\", 2), named: (:))"),
    ("unreadable argument ends the list", "#let f(..a) = a\n#repr(f(1, ; 2))", "(pos: (1,), named: (:))"),
    ("wildcard module", "#import calc: *\n#pow(2, 3)", "8"),
]


@pytest.mark.parametrize("name,src,expected", CHAINS, ids=[c[0] for c in CHAINS])
def test_chains_and_calls(name, src, expected):
    _check(src, expected)


def test_bibliography_metadata():
    doc = json.loads(zurezor.convert("typst", "json", "#bibliography(\"refs.bib\")"))
    assert doc["meta"]["bibliography"] == {"t": "MetaString", "c": "refs.bib"}
    doc = json.loads(zurezor.convert("typst", "json", "#bibliography((\"a.bib\", \"b.bib\"))"))
    assert doc["meta"]["bibliography"] == {"t": "MetaList", "c": [{"t": "MetaString", "c": "a.bib"},
                                                                  {"t": "MetaString", "c": "b.bib"}]}


SAME = [
    ("preset built-in", "#text.with(size: 8pt)[a]", "#text(size: 8pt)[a]"),
    ("name value called by content", "#let s = strong\n#s[a]", "#strong[a]"),
    ("name value in a chain called by content", "#let s = (strong,).at(0)\n#s[a]", "#strong[a]"),
    ("user function shadows built-in", "#let emph(x) = x\n#emph[a]", "a"),
]


@pytest.mark.parametrize("name,src,other", SAME, ids=[c[0] for c in SAME])
def test_same_as(name, src, other):
    assert read("typst", src) == read("typst", other)


CLOSURES = [
    ("default used", "#let f(a, b: 2) = a + b\n#f(1)", "3"),
    ("named given", "#let f(a, b: 2) = a + b\n#f(1, b: 5)", "6"),
    ("named before positional", "#let f(a, b: 2) = a + b\n#f(b: 5, 1)", "6"),
    ("default sees earlier parameters", "#let g(x, y: x * 2) = y\n#g(3)", "6"),
    ("comments in the parameter list", "#let f(\n  a, // first, (\n  b: 2, /* second */\n) = a + b\n#f(1)", "3"),
    ("default over several lines", "#let g(x, y: (x +\n 1)) = y\n#g(3)", "4"),
    ("sink", "#let h(..args) = args\n#repr(h(1, 2, k: 3))", "(pos: (1, 2), named: (k: 3))"),
    ("sink after positional", "#let h(a, ..rest) = (a, rest)\n#repr(h(1, 2))", "(1, (pos: (2,), named: (:)))"),
    ("missing argument is none", "#let f(a, b) = b\n#repr((a: f(1)))", "(a: none)"),
    ("too many arguments ignored", "#let f(a) = a\n#f(1, 2, 3)", "1"),
    ("unknown name dropped", "#let f(a) = a\n#f(1, z: 2)", "1"),
    ("parameter restored", "#let x = 10\n#let f(x) = { x = x + 1; x }\n#f(1) #x", "2 10"),
    ("parameter removed after the call", "#let f(q) = q\n#f(1) #repr(q)", "1 q"),
    ("body changes caller variables", "#let y = 1\n#let f() = { y = 5 }\n#f()\n#y", "5"),
    ("recursion within the limit", "#let f(n) = if n > 0 { f(n - 1) } else { 0 }\n#f(10)", "0"),
    ("recursion near the limit", "#let f(n) = if n > 0 { f(n - 1) } else { 0 }\n#f(60)", "0"),
    ("recursion past the limit", "#let f(n) = if n > 0 { f(n - 1) } else { 0 }\n#repr((a: f(100)))", "(a: none)"),
    ("return", "#let f(x) = { return x * 2; 99 }\n#f(4)", "8"),
    ("break in a body", "#let f() = { break }\n#repr((a: f()))", "(a: none)"),
    ("arrow with parentheses", "#let f = (x) => x + 1\n#f(1)", "2"),
    ("arrow with identifier", "#let f = x => x + 1\n#f(1)", "2"),
    ("arrow with two parameters", "#let f = (a, b) => a * b\n#f(3, 4)", "12"),
    ("arrow body over lines", "#let y = (1, 2).map(x =>\n  x + 1)\n#repr(y)", "(2, 3)"),
    ("group is no arrow", "#(1 + 2)", "3"),
    ("arrow as argument value", "#let apply(f, x) = f(x)\n#apply(x => x * 3, 2)", "6"),
    ("arrow with default", "#let f = (a, b: 5) => a + b\n#f(1)", "6"),
    ("redefinition inside the body", "#let f(x) = { let f(y) = 0; x }\n#f(7) #f(8)", "7 0"),
    ("recursion through map", "#let f(n) = if n == 0 { 1 } else { (n,).map(k => f(k - 1)).at(0) + 1 }\n#f(5)",
     "6"),
]


@pytest.mark.parametrize("name,src,expected", CLOSURES, ids=[c[0] for c in CLOSURES])
def test_closures(name, src, expected):
    _check(src, expected)


# A closure whose body is one code block gives its last value once its parameters are gone (a
# template's body is moved into the result, not copied): what comes before that value, rules
# that take the rest of the block, returns, shadowing lets, values shared with other variables
# and nested or recursive calls all give what they gave when the value was joined in place.
CLOSURE_TAILS = [
    ('set rule then body',
     '#let f(body) = { show heading: set text(red); body }\n#show: f\n= H\ntext',
     'H\n\ntext'),
    ('two set rules then body',
     '#let f(body) = {\n  show heading: set text(red)\n  show strong: set text(blue)\n  body\n}\n'
     '#show: f.with()\n= H\n*s* t',
     'H\n\ns t'),
    ('rule reading the parameter',
     '#let f(body) = { show heading: it => [#body!]; [x]; body }\n#show: f\n= H\nt',
     'x\n\nH\n\nt\n\n!\n\nt'),
    ('content before the rule',
     '#let f(body) = { [pre]; show heading: set text(red); body }\n#show: f\nt',
     'pre t'),
    ('text before the rule',
     '#let f(body) = { "pre"; show heading: set text(red); body }\n#show: f\nt',
     'pre t'),
    ('return before the end',
     '#let f(body) = { if true { return [r] }; body }\n#show: f\nt',
     'r'),
    ('return as the last statement',
     '#let f(body) = { [a]; return body }\n#show: f\nt',
     't'),
    ('let shadowing the parameter',
     '#let f(body) = { let body = [b2 #body]; body }\n#show: f\nt',
     'b2 t'),
    ('parameter given back twice',
     '#let f(body) = { body; body }\n#show: f\nt',
     't t'),
    ('parameter passed on',
     '#let g(b) = { b }\n#let f(body) = { g(body); body }\n#show: f\nt',
     't t'),
    ('recursion',
     '#let f(n, body) = { if n > 0 { f(n - 1, [#n #body]) } else { body } }\n#f(3)[t]',
     '1 2 3 t'),
    ('strings joined',
     '#let f(a) = { "x"; a }\n#f("y")',
     'xy'),
    ('trailing semicolon and comment',
     '#let f(body) = { [a]; body; // end\n }\n#f[t]',
     'at'),
    ('content block body',
     '#let f(body) = [#body #body]\n#f[t]',
     't t'),
    ('value shared with a variable',
     '#let c = [shared]\n#let f(body) = { [a]; body }\n#f(c) #c #c',
     'ashared shared shared'),
    ('set without selector then body',
     '#let f(body) = { show: set text(red); [a]; body }\n#show: f\nt',
     'a t'),
    ('show with a transform then body',
     '#let f(body) = { show: it => [<#it>]; body }\n#show: f\nt',
     '< t>'),
    ('loop before the end',
     '#let f(body) = { for i in range(3) { if i == 2 { break }; [#i] }; body }\n#f[t]',
     '01t'),
    ('block then method',
     '#let f(body) = { body }.len()\n#f("abc")',
     '0 abc'),
    ('array parameter',
     '#let f(xs) = { xs.push(4); xs }\n#f((1, 2, 3)).len()',
     '4'),
    ('assignment last',
     '#let f(x) = { x = [b]; x }\n#f[a]',
     'b'),
    ('nested template',
     '#let inner(body) = { show heading: set text(red); body }\n'
     '#let outer(body) = { show: inner; [o]; body }\n#show: outer\n= H\nt',
     'o\n\nH\n\nt'),
    ('paragraph joins',
     '#let f(body) = { [a ]; body }\n#f[b c]\n\nafter',
     'a b c\n\nafter'),
]


@pytest.mark.parametrize("name,src,expected", CLOSURE_TAILS, ids=[c[0] for c in CLOSURE_TAILS])
def test_closure_body_last_value(name, src, expected):
    assert zurezor.convert("typst", "plain", src) == expected


def test_copy_budget_exhausted():
    # 600,002 units of the about 1,050,000 the budget starts with: the second read no longer
    # fits, and the read ends with the budget error instead of going on with none for it.
    src = "#let s = \"ab\" * 300000\n#let t = 1\n#s.len()\n\n#repr((s: s, t: t))"
    assert budget_or(read)("typst", src) == BUDGET
    # One read of it fits, and len reads it without a copy.
    assert read("typst", src.replace("#s.len()", "#s").replace("s: s, ", "")) == [
        para("ab" * 300000), para("(t: 1)")]


def test_copy_budget_small_values_stay_readable():
    src = "#let t = 1\n" + "#t " * 2000
    assert json.dumps(read("typst", src)).count('"c": "1"') == 2000


def once_per_size(source):
    """The source called n times: the first call spends the evaluation budget, the later ones
    yield none at once."""
    return lambda n: source + "\n" + "#f()\n" * (n - 1)


# (name, source of size n, n, factor): read at n and factor * n, each must take about linear time.
HOSTILE = [
    # 2^depth calls: four times the calls is two more levels.
    ("doubling recursion", lambda n: "#let f(n) = if n == 0 {0} else {f(n - 1) + f(n - 1)}\n#f(%d)" % (n.bit_length() - 1),
     1 << 10, 4),
    ("default calls itself", once_per_size("#let f(a: f()) = 1\n#f()"), 1, 4),
    ("nested arrow bodies", lambda n: "#let f = " + "x => " * n + "1\n#f(1)", 25000, 4),
    ("nested arrows in arguments", lambda n: "#(1,).map(" + "x => (1,).map(" * n + "x => 1" + ")" * (n + 1), 25000, 4),
    ("parenthesised arrows", lambda n: "#let f = " + "(x => " * n + "1" + ")" * n + "\n#f(1)", 25000, 4),
    ("deep groups in arguments", lambda n: "#let f(..a) = 1\n#f(" + "(" * n + "1" + ")" * n + ")", 50000, 4),
    ("many groups in arguments", lambda n: "#let f(..a) = 1\n#f(" + "(1, 2), " * n + ")", 25000, 4),
    ("deep argument lists", lambda n: "#let f(..a) = 1\n#f(" + "f(" * n + ")" * (n + 1), 25000, 4),
    ("deep default expression", lambda n: "#let f(a: " + "(" * n + "1" + ")" * n + ") = a\n#f()", 25000, 4),
    ("many named arguments", lambda n: "#let f(" + ", ".join("p%d" % i for i in range(n)) + ") = 1\n#f("
     + ", ".join("p%d: 1" % i for i in range(n)) + ")", 5000, 4),
    # Doubles without end, so no size is below the budget: it ends with the budget error.
    ("doubling without statements", lambda n: "#let f(n) = f(n) + f(n)\n#f(1)", 1, None),
    ("many parameters", lambda n: "#let f(" + ", ".join("p%d: 1" % i for i in range(n)) + ") = 1\n#f()", 5000, 4),
    ("long argument list", lambda n: "#let f(..a) = a.pos.len()\n#f(" + "1, " * n + ")", 50000, 4),
    # A square of evaluations: twice the side is four times the work.
    ("map over map", lambda n: "#range(%d).map(x => range(%d).map(y => x + y)).len()" % (n, n), 128, 2),
    ("push in a long loop", lambda n: "#let x = ()\n#for i in range(%d) { x.push(i) }\n#x.len()" % n, 16384, 4),
    ("push in a while loop",
     lambda n: "#let x = ()\n#let i = 0\n#while i < %d { x.push(i); i += 1 }\n#x.len()" % n, 16384, 4),
    ("append in a long loop", lambda n: "#let x = ()\n#for i in range(%d) { x += (i,) }\n#x.len()" % n, 16384, 4),
    ("reading items in a long loop", lambda n: "#let x = range(%d)\n#let s = 0\n"
     "#for i in range(x.len()) { s += x.at(i) }\n#s" % n, 16384, 4),
]


@pytest.mark.parametrize("name,make,n,factor", HOSTILE, ids=[c[0] for c in HOSTILE])
def test_hostile_inputs_end(name, make, n, factor):
    convert = budget_or(zurezor.convert)
    if factor is None:
        assert convert("typst", "json", make(n)) == BUDGET
        return
    out = growth.scaled(make, lambda src: convert("typst", "json", src), n, factor=factor)
    assert out == BUDGET or isinstance(json.loads(out)["blocks"], list)


def test_hostile_results():
    assert read("typst", "#let f(a: f()) = 1\n#f()") == [para("1")]
    assert read("typst", "#let f(..a) = a.pos.len()\n#f(" + "1, " * 200000 + ")") == [para("200000")]


# Call trees that double (or triple) at every level: a default or the body calls the function
# again, directly or through another function. They end with the budget error once the
# evaluation budget is spent (the compiler stops them with an error too).
CALL_TREES = [
    ("two defaults", "#let f(a: f(), b: f()) = 1\n#f()", BUDGET),
    ("three defaults", "#let f(a: f(), b: f(), c: f()) = 1\n#f()", BUDGET),
    ("defaults nested in arguments", "#let f(a: f(f(f())), b: f()) = 1\n#f()", BUDGET),
    ("through a second function", "#let g(a: f(), b: f()) = 2\n#let f(a: g(), b: g()) = 1\n#f()", BUDGET),
    ("function defined in the body", "#let f(a: none) = { let g(x: f(), y: f()) = 3; g() }\n#f()", BUDGET),
    ("one default gives its own value", "#let f(x: f()) = x\n#f()", []),
    ("one default, constant body", "#let f(x: f()) = 2\n#f()\n#f()", "2\n2"),
    ("arrow function with defaults", "#let f = (a: f(), b: f()) => 1\n#f()", BUDGET),
    ("body calls twice", "#let f() = { f(); f(); 1 }\n#f()", BUDGET),
    ("later calls", "#let f(a: f(), b: f()) = 1\n#f()\n\n#f() after", BUDGET),
    ("later call with arguments", "#let f(a: f(), b: f()) = 1\n#f() #f(a: 2, b: 3)", BUDGET),
]


@pytest.mark.parametrize("padding", [0, 1 << 20], ids=["short", "1MB"])
@pytest.mark.parametrize("name,src,expected", CALL_TREES, ids=[c[0] for c in CALL_TREES])
def test_doubling_call_trees_end_quickly(name, src, expected, padding):
    # The expected results show the budget at work.
    if padding:
        src += "\n// " + "x" * padding
    _check(src, expected)
