"""Typst show rules: selectors, transforms and scopes, read into the JSON tree.

Show rules apply to the content that follows them up to the end of the enclosing content, which
differs from the Typst compiler by design, so these cases are not compared with it.
"""
import json

import pytest

import growth
import zurezor

from trees import BUDGET, attr, budget_or, read

S = lambda t: {"t": "Str", "c": t}  # noqa: E731
SP = {"t": "Space"}
SB = {"t": "SoftBreak"}


def P(*c):
    return {"t": "Para", "c": list(c)}


def H(level, *c):
    return {"t": "Header", "c": [level, attr(), list(c)]}


def strong(*c):
    return {"t": "Strong", "c": list(c)}


def emph(*c):
    return {"t": "Emph", "c": list(c)}


def code(text):
    return {"t": "Code", "c": [attr(), text]}


LB = {"t": "LineBreak"}


def math(text):
    return {"t": "Math", "c": [{"t": "InlineMath"}, text]}


def link(url, *c):
    return {"t": "Link", "c": [attr(), list(c), [url, ""]]}


CASES = [
    ("heading none", "#show heading: none\n= A\n== B\npara", [P(S("para"))]),
    ("heading level", "#show heading.where(level: 2): it => emph(it)\n= A\n== B",
     [H(1, S("A")), P(emph(S("B")))]),
    ("heading depth", "#show heading.where(depth: 2): it => emph(it)\n= A\n== B",
     [H(1, S("A")), P(emph(S("B")))]),
    ("heading unknown filter", "#show heading.where(size: 2): it => emph(it)\n= A\n== B",
     [H(1, S("A")), H(2, S("B"))]),
    ("text in words", '#show "cat": "dog"\nconcatenate cat', [P(S("condogenate"), SP, S("dog"))]),
    ("text to content", '#show "x": [y]\naxb x', [P(S("ayb"), SP, S("y"))]),
    ("text not again", '#show "a": "aa"\na', [P(S("aa"))]),
    ("text inside emphasis", '#show "a": "b"\n_a_ *xa*', [P(emph(S("b")), SP, strong(S("xb")))]),
    ("regex", '#show regex("[0-9]+"): it => strong(it)\na 12 b3',
     [P(S("a"), SP, strong(S("12")), SP, S("b"), strong(S("3")))]),
    ("regex empty matches", '#show regex("x*"): "-"\nab', [P(S("-a-b-"))]),
    ("regex bad", '#show regex("("): "-"\nab', [P(S("ab"))]),
    ("builtin name", "#show strong: emph\n*a* b", [P(emph(strong(S("a"))), SP, S("b"))]),
    ("let function", "#let f(it) = strong(it)\n#show \"a\": f\nxa", [P(S("x"), strong(S("a")))]),
    ("let function called", "#let f(it) = strong(it)\n#show \"a\": f(\"b\")\nxa", [P(S("x"), strong(S("b")))]),
    ("raw block only", "#show raw.where(block: true): [X]\n```\nc\n```\n`i`",
     [P(S("X")), P(code("i"))]),
    ("raw inline only", "#show raw.where(block: false): [X]\n```\nc\n```\n`i`",
     [{"t": "CodeBlock", "c": [attr(), "c"]}, P(S("X"))]),
    ("raw both", "#show raw: [X]\n```\nc\n```\n`i`", [P(S("X")), P(S("X"))]),
    ("whole rest", "#show: doc => [A #doc]\nb\n\nc", None),
    ("label skipped", "#show <x>: [y]\nfoo", [P(S("foo"))]),
    ("no colon skipped", "#show heading [y]\n= A", [H(1, S("A"))]),
    ("set does nothing", "#show heading: set text(red)\n= A", [H(1, S("A"))]),
    ("set without selector", "#show: set text(red)\nab", [P(S("ab"))]),
    ("same line", '#show "a": "b" xa\nya', [P(S("xb"), SB, S("yb"))]),
    ("inline", 'x #show "a": "b" ya', [P(S("x"), SP, S("yb"))]),
    ("scope ends with content", '#strong[#show "a": "b" a] a', [P(strong(S("b")), SP, S("a"))]),
    ("list item less indented", '- x\n  #show "a": "b"\na',
     [{"t": "BulletList", "c": [[P(S("x"))]]}, P(S("a"))]),
    ("list item scope", '- x\n  #show "a": "b"\n  a\na',
     [{"t": "BulletList", "c": [[P(S("x"), SB, S("b"))]]}, P(S("a"))]),
    ("text element", "#show text: upper\nab *cd*", [P(S("AB"), SP, strong(S("CD")))]),
    ("strong inside link", '#show strong: none\n#link("u")[*a* b]',
     [P({"t": "Link", "c": [attr(), [SP, S("b")], ["u", ""]]})]),
    # The later rule runs first; the earlier one rewrites what it produced.
    ("two rules", '#show "a": "b"\n#show "b": "c"\na b', [P(S("b"), SP, S("c"))]),
    ("two rules chained", '#show "b": "c"\n#show "a": "b"\na', [P(S("c"))]),
    # Replacements of one inline and of several in one list, in either order.
    ("one inline then several", "#show emph: it => it.body\na _b_ c _d e_ f _g_ h",
     [P(S("a"), SP, S("b"), SP, S("c"), SP, S("d"), SP, S("e"), SP, S("f"), SP, S("g"), SP, S("h"))]),
    ("several inlines then one", "#show emph: it => it.body\n_d e_ _b_ c _g_ h _x y z_",
     [P(S("d"), SP, S("e"), SP, S("b"), SP, S("c"), SP, S("g"), SP, S("h"), SP, S("x"), SP, S("y"), SP,
        S("z"))]),
    ("links of one word and of two", '#show link: it => it.body\n#link("u")[a] #link("v")[b c] #link("w")[d]',
     [P(S("a"), SP, S("b"), SP, S("c"), SP, S("d"))]),
    ("one for one next to none", "#show strong: emph\n#show emph: none\na *b* _c_ *d* e",
     [P(S("a"), SP, emph(strong(S("b"))), SP, emph(strong(S("d"))), SP, S("e"))]),
    # Formulas, code and line breaks beside and inside what a rule picks, picked or not.
    ("formulas and code beside links", '#show link: strong\n$x$ #link("u")[a] `c` \\ #link("v")[b] $y$ _`d` #link("w")[e]_',
     [P(math("x"), SP, strong(link("u", S("a"))), SP, code("c"), LB, strong(link("v", S("b"))), SP, math("y"), SP,
        emph(code("d"), SP, strong(link("w", S("e")))))]),
    ("raw picked between formulas", "#show raw: [X]\n$x$ `i` \\ `j` $y$ *`k`*",
     [P(math("x"), SP, S("X"), LB, S("X"), SP, math("y"), SP, strong(S("X")))]),
    ("formulas picked beside code", "#show math.equation: [M]\n$x$ `i` \\ $y$ _$z$_",
     [P(S("M"), SP, code("i"), LB, S("M"), SP, emph(S("M")))]),
    ("emphasis around code and formulas", "#show emph: it => it.body\n$x$ _a `b`_ \\ `c` _$d$_",
     [P(math("x"), SP, S("a"), SP, code("b"), LB, code("c"), SP, math("d"))]),
    ("strong removed between code", '#show strong: none\n`a` $b$ *c* \\ #raw("d") *e*',
     [P(code("a"), SP, math("b"), SP, LB, code("d"))]),
]


@pytest.mark.parametrize("name,src,expected", CASES, ids=[c[0] for c in CASES])
def test_show(name, src, expected):
    got = read("typst", src)
    if name == "whole rest":
        # The closure receives everything after the rule as one block value.
        text = json.dumps(got)
        assert '"A"' in text and '"b"' in text and '"c"' in text
        return
    assert got == expected, "\n got: %s\nwant: %s" % (json.dumps(got), json.dumps(expected))


def _text_of(blocks):
    out = []

    def walk(x):
        if isinstance(x, dict):
            if x.get("t") == "Str":
                out.append(x["c"])
            else:
                walk(x.get("c"))
        elif isinstance(x, list):
            for y in x:
                walk(y)

    walk(blocks)
    return "".join(out)


def doubling(rule, text):
    """A document whose work doubles with each copy of `rule`: for a work of n, log2(n) copies."""
    return lambda n: rule * (n.bit_length() - 1) + text


def convert_typst(src):
    return budget_or(zurezor.convert)("typst", "json", src)


def test_text_rule_reaches_every_nested_list():
    # A quote, nested list items, a term and its description, table cells and a caption in a
    # figure, a footnote, a link and styles inside styles: every "a" is replaced where it lies.
    src = ('#show "a": "b"\n'
           "#quote(block: true)[a]\n- a\n  - a\n+ a\n/ a: a\n"
           "#figure(table(columns: 2, [a], [_a_]), caption: [a])\n"
           'x#footnote[a *a*] #link("u")[a] #emph[#underline[a]]\n')
    text = json.dumps(read("typst", src))
    assert text.count('"c": "a"') == 0
    assert text.count('"c": "b"') == 13


def test_nested_doubling_rules_end_fast():
    # Each rule doubles the text: the work grows with that while it is below the budget, and
    # forty rules end with the budget error.
    make = doubling('#show "a": "aa"\n', "a\n")
    growth.scales(make, convert_typst, 1 << 8)
    assert set(_text_of(read("typst", make(1 << 8)))) == set("a")
    assert convert_typst(make(1 << 40)) == BUDGET


def test_deeply_nested_rules_end():
    growth.scales(lambda n: '#show "x": "y"\n' * n + "x\n", convert_typst, 25)


def test_rules_in_a_row_all_apply():
    # Rules read one after another in markup are not nested inside each other: there is no
    # depth to run out of, and each governs the rest of its content.
    rules = "".join('#show "x%d": "y%d"\n' % (i, i) for i in range(200))
    got = read("typst", rules + " ".join("x%d" % i for i in range(200)))
    assert _text_of(got) == "".join("y%d" % i for i in range(200))
    inner = read("typst", "#[" + rules + "x7 x150] x7")
    assert _text_of(inner) == "y7y150x7"


@pytest.mark.parametrize("rule", ["#show heading: set text(red)\n", "#show: it => it\n"])
def test_rules_in_a_row_over_many_blocks_end(rule):
    # A set rule that changes nothing moves nothing; the others pay for the blocks they govern
    # (text rules searching every text of their scope are judged by the readers' hostile shapes).
    growth.scales(lambda n: rule * n + "a\n\n" * n, convert_typst, 2000)


def test_closure_rules_multiplying_end():
    make = doubling("#show strong: it => [#it#it]\n", "*a*\n")
    growth.scales(make, convert_typst, 1 << 8)
    assert convert_typst(make(1 << 40)) == BUDGET


def test_backtracking_regex_ends():
    out = growth.scaled(lambda n: '#show regex("(a+)+$"): "x"\n' + "a" * n + "b\n", convert_typst, 12500)
    assert "x" not in _text_of(json.loads(out)["blocks"])


def test_spans_are_bounded():
    # Spans past 2^20 of them are left as text: twice the text still costs about twice as much.
    out = growth.scaled(lambda k: '#show "a": "b"\n' + "a" * (k + 5) + "\n", convert_typst, 1 << 19, factor=2)
    text = _text_of(json.loads(out)["blocks"])
    assert text.count("b") == 1 << 20
    assert text.count("a") == 5
