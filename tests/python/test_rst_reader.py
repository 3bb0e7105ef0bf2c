"""The reStructuredText reader, read through convert('rst', 'json', ...)."""
import datetime
import json

import pytest

import zurezor
import growth

from trees import attr
from rst_trees import (BL, BQ, C, CB, DEFER, DIV, DL, E, H, HR, L, LB, M, N, NBSP, OL, P, PL,
                       Q, RAW, S, SB, SP, SPAN, ST, SUB, SUBST, SUP)


def read(text, fmt="rst"):
    return json.loads(zurezor.convert(fmt, "json", text))["blocks"]


# ---- reader and block parser ---------------------------------------------------------------

BLOCK_CASES = [
    ("empty input", "", []),
    ("line ends", "a\r\nb\rc\nd", [P("a", SB, "b", SB, "c", SB, "d")]),
    ("tab after one character", "::\n\n a\tb", [CB("a      b")]),
    ("trailing blanks vanish", "a   \nb  ", [P("a", SB, "b")]),
    ("indented target line", "   .. _t: http://a.com\n\nt_",
     [P(L(["t"], "http://a.com"))]),
    ("target link with a blank", ".. _a: http://x.com/a b\n\na_", [P(L(["a"], "http://x.com/a%20b"))]),
    ("target link continued", ".. _c: http://x.com/\n   cont\n\nc_", [P(L(["c"], "http://x.com/cont"))]),
    ("indirect target", ".. _d: other_\n.. _other: http://o.com\n\nd_", [P(L(["d"], "http://o.com"))]),
    ("internal target gives identifier", ".. _x:\n\npara\n\nx_",
     [DIV(attr("x"), P("para")), P(L(["x"], "#x"))]),
    ("quoted and escaped colon names", ".. _`q:n`: http://q.com\n\n.. _p\\:n: http://p.com\n\n`q:n`_ `p:n`_",
     [P(L(["q:n"], "http://q.com"), SP, L(["p:n"], "http://p.com"))]),
    ("two quotes of different indentation", "  q1\n q2", [BQ(P("q1")), BQ(P("q2"))]),
    ("block quote keeps attribution as text", "  a\n\n  -- b", [BQ(P("a"), P(S("--"), SP, S("b")))]),
    ("class then comment then paragraph", ".. class:: c\n\n..\n\npara", [P("para")]),
    ("class before paragraph", ".. class:: a b\n\npara", [DIV(attr("", ["a", "b"]), P("para"))]),
    ("class with content", ".. class:: c\n\n   inner", [DIV(attr("", ["c"]), P("inner"))]),
    ("two titles of different styles", "T1\n==\n\n==\nT2\n==\n\nT3\n==",
     [H(1, ["T1"], "t1"), H(2, ["T2"], "t2"), H(1, ["T3"], "t3")]),
    ("comment gives nothing", ".. a comment\n   more\n\npara", [P("para")]),
    ("unknown directive", ".. foo:: arg\n   :k: v\n   :class: c\n   :name: n\n\n   body",
     [DIV(attr("n", ["foo", "c"], [["k", "v"]]), P("arg"), P("body"))]),
    ("default role directive", ".. default-role:: emphasis\n\n`x`\n\n.. default-role::\n\n`y`",
     [P(E("x")), P(SPAN(["y"], "", ["title-ref"]))]),
]

# ---- section titles, paragraphs and literal blocks -----------------------------------------

TITLE_CASES = [
    ("underline shorter than title", "Title\n---", [P("Title", SB, S("---"))]),
    # Three hyphens read as a long option (two hyphens and a hyphen), as the option grammar says.
    ("three hyphens are no transition", "a\n\n---\n\nb",
     [P("a"), {"t": "DefinitionList", "c": [[[C("---")], [[]]]]}, P("b")]),
    ("four hyphens are a transition", "----\n\na\n\n----", [HR, P("a"), HR]),
    ("overline and underline of different length", "~~~~~\nTitle\n~~~~~~\n\nx",
     [P(S("~~~~~"), SB, S("Title")), HR, P("x")]),
    ("indented overlined title", "=====\n  Ti\n=====", [H(1, ["Ti"], "ti")]),
    ("two lines then underline", "a\nbb\n--\n\nc", [P("a", SB, "bb"), P(S("--")), P("c")]),
    ("same character with and without overline", "A\n=\n\n===\nB\n===", [H(1, ["A"], "a"), H(2, ["B"], "b")]),
    ("punctuation title with auto identifiers", "!!!\n===", [H(1, [S("!!!")], "section")]),
    ("repeated titles", "A\n=\n\nA\n=", [H(1, ["A"], "a"), H(1, ["A"], "a-1")]),
    ("title as implicit target", "My Title\n========\n\n`my title`_",
     [H(1, ["My", SP, "Title"], "my-title"), P(L(["my", SP, "title"], "#my-title"))]),
    ("paragraph then literal block", "Para::\n\n    code\n\n      more\n\nafter",
     [P("Para:"), CB("code\n\n  more"), P("after")]),
    ("separated colons", "Para ::\n\n  code", [P("Para"), CB("code")]),
    ("lone colons", "::\n\n    only", [CB("only")]),
    ("colons at the end of input", "End::", [P("End::")]),
    ("quoted literal block", "Q::\n\n> a\n> b\n\nx", [P("Q:"), CB("> a\n> b"), P("x")]),
    ("unindented letter after colons", "L::\n\nabc", [P("L::"), P("abc")]),
    ("paragraph swallows indented lines", "p\nq\n  r", [P("p", SB, "q", SB, "r")]),
    ("doctest is a paragraph", ">>> 1 + 1\n2", [P(S(">>>"), SP, S("1"), SP, S("+"), SP, S("1"), SB, S("2"))]),
]

TITLE_EXT_CASES = [
    ("no identifiers", "rst-auto_identifiers", "A B\n===\n\n`a b`_", [H(1, ["A", SP, "B"]), P(L(["a", SP, "b"], "#"))]),
    ("gfm punctuation title", "rst+gfm_auto_identifiers", "!!!\n===\n\n!!!\n===",
     [H(1, [S("!!!")], "section"), H(1, [S("!!!")], "section-1")]),
    ("ascii identifiers", "rst+ascii_identifiers", "Été\n===", [H(1, [S("Été")], "ete")]),
]

# ---- lists ---------------------------------------------------------------------------------

LIST_CASES = [
    ("empty bullet item", "-\n- a", [BL([], [PL("a")])]),
    ("enumerator without text", "1.\n\nx", [P(S("1.")), P("x")]),
    ("mixed bullets form one list", "- a\n* b\n+ c", [BL([PL("a")], [PL("b")], [PL("c")])]),
    ("two paragraphs stop tightening", "- a\n\n  b\n- c", [BL([P("a"), P("b")], [P("c")])]),
    ("letters", "a. x\nb. y", [OL(1, "LowerAlpha", "Period", [PL("x")], [PL("y")])]),
    ("roman", "i. x\nii. y\niii. z", [OL(1, "LowerRoman", "Period", [PL("x")], [PL("y")], [PL("z")])]),
    ("roman then letter", "I. x\n\nJ. y", [OL(1, "UpperRoman", "Period", [PL("x")]),
                                            OL(10, "UpperAlpha", "Period", [PL("y")])]),
    ("incompatible next line", "I. x\nJ. y", [P(S("I."), SP, S("x"), SB, S("J."), SP, S("y"))]),
    ("delimiters", "(1) a\n\n2) b\n\n#. c\n1. d",
     [OL(1, "Decimal", "TwoParens", [PL("a")]), OL(2, "Decimal", "OneParen", [PL("b")]),
      OL(1, "DefaultStyle", "DefaultDelim", [PL("c")], [PL("d")])]),
    ("numbers of later items play no part", "3. a\n1. b", [OL(3, "Decimal", "Period", [PL("a")], [PL("b")])]),
    ("largest decimal start", "2147483647. a", [OL(2147483647, "Decimal", "Period", [PL("a")])]),
    ("decimal start past the cap", "2147483648. a", [P(S("2147483648."), SP, S("a"))]),
    ("initial and sentence", "A. Smith wrote\nthis.", [P(S("A."), SP, S("Smith"), SP, S("wrote"), SB, S("this."))]),
    ("field list", ":name: value\n:a:b: c", [DL([S("name")], [[PL("value")]]), ] if False else
     [DL([S("name")], [[PL("value")]], [[S("a:b")], [[PL("c")]]])] if False else
     [{"t": "DefinitionList", "c": [[[S("name")], [[PL("value")]]], [[S("a:b")], [[PL("c")]]]]}]),
    ("double colon is no field", "::x: y", [P(S("::x:"), SP, S("y"))]),
    ("option list", "-a  text\n--long\n    described\n-", [
        {"t": "DefinitionList", "c": [[[C("-a")], [[P("text")]]], [[C("--long")], [[P("described")]]]]},
        BL([])]),
    ("option arguments", "-f FILE, --out=DIR  both", [
        {"t": "DefinitionList", "c": [[[C("-f FILE, --out=DIR")], [[P("both")]]]]}]),
    ("definition list", "term\n  def\nterm 2 : classifier\n  def 2", [
        {"t": "DefinitionList", "c": [[[S("term")], [[P("def")]]],
                                      [[S("term"), SP, S("2"), SP, S(":"), SP, S("classifier")], [[P("def"), SP] if False else [P("def", SP, "2") if False else P(S("def"), SP, S("2"))]]]]}]),
    ("term then blank then indented", "term\n\n  quoted", [P("term"), BQ(P("quoted"))]),
    ("bullet after a definition", "term\n  def\n\n* item\n  more", [
        {"t": "DefinitionList", "c": [[[S("term")], [[P("def")]]]]}, BL([PL("item", SB, "more")])]),
    ("line block", "| a\n|     b\n|\n| c\n  cont\n|x", [LB(["a"], [S(NBSP * 4 + "b")], [], ["c", SP, "cont"]), P(S("|x"))]),
    ("explicit markup kinds", "..\n\n..x\n\n.. [1] f\n\n.. [] e\n\n.. |s| replace:: z\n\n.. Note:: n",
     [P(S("..x")), DIV(attr("", ["note"]), DIV(attr("", ["title"]), P("Note")), P("n"))]),
]

# ---- inline markup -------------------------------------------------------------------------

INLINE_CASES = [
    ("emphasis", "*a* b", [P(E("a"), SP, S("b"))]),
    ("stars between blanks", "2 * 3 * 4", [P(S("2"), SP, S("*"), SP, S("3"), SP, S("*"), SP, S("4"))]),
    ("star after letter", "x*a*", [P(S("x*a*"))]),
    ("strong run inside emphasis", "*a **b** c*", [P(E(S("a"), S("b")), S("*"), SP, S("c*"))]),
    ("single star in strong", "**a*b**", [P(ST(S("a*b")))]),
    ("three stars", "***a***", [P(ST(S("*a")), S("*"))]),
    ("literal over a line end", "``a\nb``", [P(C("a b"))]),
    ("literal followed by a letter", "``x``y", [P(C("x"), S("y"))]),
    ("quote pair", "<*a*>", [P(S("<*a*>"))]),
    ("parenthesised emphasis", "(*a*)", [P(S("("), E("a"), S(")"))]),
    ("embedded uri", "`label <http://u.org>`_ and label_", [P(L(["label"], "http://u.org"), SP, S("and"), SP, L(["label"], "http://u.org"))]),
    ("embedded uri without label", "`<http://v.org>`_",
     [P(L([L([S("http://v.org")], "http://v.org")], "http://v.org"))]),
    ("simple references", "word_ foo_bar word_x a-b_\n\n.. _word: http://w\n.. _a-b: http://ab",
     [P(L(["word"], "http://w"), SP, S("foo_bar"), SP, S("word_x"), SP, L(["a-b"], "http://ab"))]),
    ("footnote reference", "a [1]_\n\n.. [1] Note.", [P(S("a"), N(P("Note.")))]),
    ("undefined footnote", "a [1]_", [P(S("a"), SP, S("[1]_"))]),
    ("citation reference", "[CIT2002]_\n\n.. [CIT2002] Text.",
     [P(L([S("[CIT2002]")], "#CIT2002", ["citation"])),
      DIV(attr("citations"), {"t": "DefinitionList", "c": [[[SPAN([S("CIT2002")], "CIT2002", ["citation-label"])], [[P("Text.")]]]]})]),
    ("auto footnotes", "[#]_ [*]_ [#n]_\n\n.. [#] auto\n.. [*] sym\n.. [#n] named",
     [P(N(P("auto")), N(P("sym")), N(P("named")))]),
    ("undefined substitution", "|name|", [P(SUBST("name"))]),
    ("empty substitution reference", "a || b", [P(S("a"), SP, SUBST(""), SP, S("b"))]),
    ("self-referring substitution", ".. |s| replace:: x |s| y\n\n|s|", [P(S("x"), SP, SUBST("s"), SP, S("y"))]),
    ("substitution names are normalised", ".. |a| replace:: x\n.. |A| replace:: y\n\n|a|", [P(S("y"))]),
    ("substitution with link", ".. |s| replace:: *x*\n.. _s: http://s\n\n|s|_", [P(L([E("x")], "http://s"))]),
    ("unknown substitution directive", ".. |x| foo:: bar\n\na |x| b", [P(S("a"), SP, SPAN([]), SP, S("b"))]),
    ("replace uses the first line", ".. |r| replace:: one\n   two\n\n|r|", [P(S("one"))]),
    ("unicode substitution", ".. |c| unicode:: U+00A9 0xAE .. a comment\n.. |d| unicode:: &#xA9; &#169; xZZ\n\n|c| |d|",
     [P(SPAN([S("\u00a9"), SP, S("\u00ae")]), SP, SPAN([S("\u00a9"), SP, S("&#169;"), SP, S("xZZ")]))]),
    ("standalone uri", "http://a.org/x_(b)). x", [P(L([S("http://a.org/x_(b)")], "http://a.org/x_(b)"), S(")."), SP, S("x"))]),
    ("e-mail before a period", "user@host.org. x", [P(L([S("user@host.org")], "mailto:user@host.org"), S("."), SP, S("x"))]),
    ("e-mail with a final dot", "a@b.", [P(L([S("a@b")], "mailto:a@b"), S("."))]),
    ("escaped star", "\\*a*", [P(S("*a*"))]),
    ("escaped blank", "a\\ b", [P(S("ab"))]),
    ("inline target", "_`inline target` x", [P(SPAN(["inline", SP, "target"], "inline-target"), SP, S("x"))]),
    ("anonymous references", "`a`__ and b__\n\n__ http://one\n.. __: http://two",
     [P(L(["a"], "http://one"), SP, S("and"), SP, L(["b"], "http://two"))]),
    ("anonymous target continued and indirect", "a__ b__ c__\n\n__ chapter-\n   two.html\n__ x.html\n.. __: Other_\n.. _other: http://o",
     [P(L(["a"], "chapter-two.html"), SP, L(["b"], "x.html"), SP, L(["c"], "http://o"))]),
]

SMART_CASES = [
    ("apostrophe", "don't", [P(S("don\u2019t"))]),
    ("double quotes", '"a"', [P(Q("DoubleQuote", "a"))]),
    ("dashes and ellipsis", "a --- b .... c", [P(S("a"), SP, S("\u2014"), SP, S("b"), SP, S("\u2026."), SP, S("c"))]),
    ("unclosed quote", '"a', [P(S("\u201ca"))]),
]

# ---- roles and references -------------------------------------------------------------------

ROLE_CASES = [
    ("built-in roles", ":sup:`2` :subscript:`x` :strong:`a *b*` :code:`a  b` :math:`x^2` :raw:`r`",
     [P(SUP("2"), SP, SUB("x"), SP, ST(S("a"), SP, E("b")), SP, C("a  b"), SP, M("x^2"), SP, RAW("", "r"))]),
    ("undefined roles", ":foo:`x` :Emphasis:`y`",
     [P(C("x", ["interpreted-text"], [["role", "foo"]]), SP, C("y", ["interpreted-text"], [["role", "Emphasis"]]))]),
    ("default role", "`t`", [P(SPAN(["t"], "", ["title-ref"]))]),
    ("suffix role", "`x`:sup:", [P(SUP("x"))]),
    ("defined roles", ".. role:: custom(emphasis)\n   :class: special\n\n.. role:: plain\n\n.. role:: cls\n   :class: k\n\n:custom:`a` :plain:`b` :cls:`c`",
     [P(E("a"), SP, SPAN(["b"], "", ["plain"]), SP, SPAN(["c"], "", ["k"]))]),
    ("role cycle", ".. role:: a(b)\n.. role:: b(a)\n\n:a:`x`", [P(SPAN(["x"], "", ["a", "b"]))]),
    ("role chain at its limit", "".join(".. role:: r%d(r%d)\n" % (k, k + 1) for k in range(99)) + ".. role:: r99(strong)\n\n:r0:`x`",
     [P(ST("x"))]),
    ("role chain past its limit", "".join(".. role:: r%d(r%d)\n" % (k, k + 1) for k in range(100)) + ".. role:: r100(strong)\n\n:r0:`x`",
     [P(SPAN(["x"], "", ["r%d" % k for k in range(100)]))]),
    ("role without name", ".. role:: (emphasis)\n\n:emphasis:`x`", [P(E("x"))]),
    ("code role with language", ".. role:: py(code)\n   :language: python\n\n:py:`x`", [P(C("x", ["py", "python"]))]),
    ("raw role with format", ".. role:: h(raw)\n   :format: html\n\n:h:`<b>`", [P(RAW("html", "<b>"))]),
    ("content blanks stay", ":emphasis:` x `", [P(E(SP, S("x"), SP))]),
    ("indirect chain", "a_\n\n.. _a: b_\n.. _b: http://b", [P(L(["a"], "http://b"))]),
    ("targets referring to each other", "f_\n\n.. _f: g_\n.. _g: f_", [P(L(["f"], ""))]),
    ("undefined name", "h_", [P(L(["h"], ""))]),
    ("target to undefined name", "e_\n\n.. _e: nothere_", [P(L(["e"], "nothere_"))]),
    ("name normalisation", "`  Foo   Bar `_\n\n.. _foo bar: http://fb", [P(L(["Foo", SP, "Bar"], "http://fb"))]),
    ("reference before target in a quote", "  see x_\n\n.. _x: http://x", [BQ(P(S("see"), SP, L(["x"], "http://x")))]),
]


def ids(cases):
    return [c[0] for c in cases]


@pytest.mark.parametrize("name,text,expected", BLOCK_CASES + TITLE_CASES + LIST_CASES + INLINE_CASES + ROLE_CASES,
                         ids=ids(BLOCK_CASES + TITLE_CASES + LIST_CASES + INLINE_CASES + ROLE_CASES))
def test_reader_cases(name, text, expected):
    got = read(text)
    assert got == expected, "\n got: %s\nwant: %s" % (json.dumps(got), json.dumps(expected))


@pytest.mark.parametrize("name,text,expected", SMART_CASES, ids=ids(SMART_CASES))
def test_smart_cases(name, text, expected):
    got = read(text, "rst+smart")
    assert got == expected, "\n got: %s\nwant: %s" % (json.dumps(got), json.dumps(expected))


@pytest.mark.parametrize("name,fmt,text,expected", TITLE_EXT_CASES, ids=ids(TITLE_EXT_CASES))
def test_identifier_extensions(name, fmt, text, expected):
    got = read(text, fmt)
    assert got == expected, "\n got: %s\nwant: %s" % (json.dumps(got), json.dumps(expected))


def test_no_deferred_marker_survives():
    out = zurezor.convert("rst", "json", "a_ `b`_ |c|_ `d <e_>`_\n\n.. |c| replace:: C")
    assert DEFER not in out and "\\u0000" not in out


def test_html_output():
    html = zurezor.convert("rst", "html", "Title\n=====\n\n*a* ``b``")
    assert '<h1 id="title">Title</h1>' in html
    assert "<em>a</em> <code>b</code>" in html


# ---- the date substitution -----------------------------------------------------------------

def test_date_substitution_is_today_in_utc():
    before = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
    got = read(".. |d| date::\n.. |e| date:: %Y-%m-%d\n\n|d| |e|")
    after = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
    texts = [x["c"] for x in got[0]["c"] if x["t"] == "Str"]
    assert len(texts) == 2 and texts[0] == texts[1] and texts[0] in (before, after)


# ---- faults mended -------------------------------------------------------------------------

FAULT_CASES = [
    # A footnote that refers to itself keeps the inner reference as text.
    ("self-referring footnote", ".. [1] see [1]_\n\n[1]_", [P(N(P(S("see"), SP, S("[1]_"))))]),
    ("footnotes referring to each other", ".. [1] a [2]_\n.. [2] b [1]_\n\n[1]_",
     [P(N(P(S("a"), N(P(S("b"), SP, S("[1]_"))))))]),
    # The class marker is taken out before pending classes or targets can wrap it.
    ("two classes without content", ".. class:: a\n.. class:: b\n\npara", [DIV(attr("", ["a", "b"]), P("para"))]),
    ("target then class", ".. _x:\n\n.. class:: c\n\npara", [DIV(attr("x"), DIV(attr("", ["c"]), P("para")))]),
    ("class, target, class", ".. class:: a\n\n.. _x:\n\n.. class:: b\n\npara",
     [DIV(attr("x"), DIV(attr("", ["a", "b"]), P("para")))]),
    # U+0000 of the input becomes U+FFFD, so it cannot forge the reader's markers.
    ("NUL in text", "a\u0000b", [P(S("a\ufffdb"))]),
    ("NUL cannot forge a deferred reference", "`x <\u0000ref\u0000y>`_\n\n.. _y: http://y",
     [P(L(["x"], "\ufffdref\ufffdy"))]),
    ("NUL cannot forge the class marker", ".. class:: \u0000pending-class a\n\npara",
     [DIV(attr("", ["\ufffdpending-class", "a"]), P("para"))]),
    ("unicode substitution of zero", ".. |n| unicode:: 0x0 U+0041\n\n|n|", [P(S("\ufffd"), SP, S("A"))]),
    # A roman start beyond the signed 32-bit range gives no enumerator.
    ("roman start at the cap", "M" * 2147483 + ". x", [OL(2147483000, "UpperRoman", "Period", [PL("x")])]),
    ("roman start past the cap", "M" * 2147484 + ". x", [P(S("M" * 2147484 + "."), SP, S("x"))]),
]


@pytest.mark.parametrize("name,text,expected", FAULT_CASES, ids=ids(FAULT_CASES))
def test_faults_mended(name, text, expected):
    got = read(text)
    assert got == expected, "\n got: %s\nwant: %s" % (json.dumps(got)[:2000], json.dumps(expected)[:2000])


def count_nodes(tree, kind):
    if isinstance(tree, dict):
        return (tree.get("t") == kind) + count_nodes(tree.get("c"), kind)
    if isinstance(tree, list):
        return sum(count_nodes(x, kind) for x in tree)
    return 0


def test_doubling_footnote_chain_is_bounded():
    # Each footnote refers to the next twice: 2^40 notes unless copies are charged.
    chain = "".join(".. [%d] [%d]_ [%d]_\n" % (k, k + 1, k + 1) for k in range(1, 40))
    text = chain + ".. [40] end\n\n[39]_ and [1]_\n"
    out = zurezor.convert("rst", "json", text)
    assert len(out) < 300 << 20
    # The last footnotes are small enough to be copied; past the allowance a reference stays text.
    assert out.count('"Note"') == 3 and "[1]_" in out


def test_doubling_substitutions_are_bounded():
    # 2^30 words from 30 definitions (within the nesting limit) unless the text is charged.
    subs = "".join(".. |s%d| replace:: |s%d| |s%d|\n" % (k, k + 1, k + 1) for k in range(30))
    text = subs + ".. |s30| replace:: w\n\n|s0|\n\n|s29|\n"
    out = zurezor.convert("rst", "json", text)
    assert len(out) < 300 << 20
    # Past the allowance a reference gives its placeholder link.
    assert "##SUBST##|s" in out
    assert out.count('"w"') > 1000


# ---- pathological inputs -------------------------------------------------------------------

N5 = 10 ** 5
# (name, input of size n, n): read at n and 4n (twice n where the text grows with its square),
# each must take about linear time. The doubling chains are referred to n times: their copies
# share one allowance.
PATHOLOGICAL = [
    ("nested bullet items", lambda n: "- " * n + "x", 25000),
    ("nested enumerated items", lambda n: "#. " * n + "x", 25000),
    ("nested field bodies", lambda n: ":a: " * n + "x", 5000),
    ("staircase of block quotes", lambda n: "".join(" " * k + "x\n\n" for k in range(n)), 750),
    ("staircase of definitions", lambda n: "".join(" " * k + "t\n" for k in range(n)), 750),
    ("nested directives", lambda n: "".join(" " * (3 * k) + ".. note::\n\n" for k in range(n)) + " " * (3 * n) + "x", 300),
    ("opening brackets", lambda n: "x " + "[" * n, 25000),
    ("opening brackets with labels", lambda n: "x " + "[a " * n, 25000),
    ("quotes", lambda n: "x " + '" ' * n, 25000),
    ("quotes before letters", lambda n: "x " + '"a ' * n, 25000),
    ("apostrophes", lambda n: "x " + "'a " * n, 25000),
    ("run of braces", lambda n: "x " + "{" * n, 250000),
    ("run of parentheses", lambda n: "x (" + "(" * n, 250000),
    ("repeated schemes", lambda n: "x (" + "(http://" * n, 25000),
    ("addresses", lambda n: "x " + "{a@b." * n, 25000),
    ("backquotes", lambda n: "x " + "` " * n, 25000),
    ("double backquotes", lambda n: "x " + "``a " * n, 25000),
    ("inline target openers", lambda n: "x " + "_` " * n, 25000),
    ("bars", lambda n: "x " + "|a " * n, 25000),
    ("stars", lambda n: "x *a" + "**b " * n, 25000),
    ("role openers", lambda n: "x " + ":a:" * n, 25000),
    ("underscores", lambda n: "x " + "a_ " * n, 25000),
    ("long roman enumerator", lambda n: "M" * n + ". x", 250000),
    ("self-referring footnotes", lambda n: ".. [1] [1]_ [1]_\n\n" + "[1]_ " * n, 2500),
    ("footnote with deep body", lambda n: ".. [1] " + "- " * 5000 + "[1]_\n\n" + "[1]_ " * n, 250),
    ("many auto footnotes", lambda n: ".. [#] x\n\n" * (n // 10) + "[#]_ " * n, 2500),
    ("substitution fan-out", lambda n: "".join(".. |s%d| replace:: %s\n" % (k, " ".join(["|s%d|" % (k + 1)] * 10)) for k in range(12))
     + ".. |s12| replace:: w\n\n" + "|s0| " * n, 1),
    ("reference chain", lambda n: "".join(".. _t%d: t%d_\n" % (k, k + 1) for k in range(n)) + "\nt0_", 5000),
    ("reference cycle", lambda n: "".join(".. _t%d: t%d_\n" % (k, (k + 1) % n) for k in range(n)) + "\nt0_ " * 100, 5000),
    ("role chain", lambda n: "".join(".. role:: r%d(r%d)\n" % (k, k + 1) for k in range(n)) + "\n" + ":r0:`x` " * n, 5000),
    ("role chain without base", lambda n: "".join(".. role:: r%d(r%d)\n" % (k, k + 1) for k in range(n))
     + ".. role:: r%d\n\n" % n + ":r0:`x` " * n, 5000),
    ("deep role nesting", lambda n: ":emphasis:`" * n + "x" + "`" * n, 250),
    ("deep substitutions", lambda n: "".join(".. |s%d| replace:: *a* |s%d|\n" % (k, k + 1) for k in range(n)) + "\n|s0|", 1250),
    ("line block lines", lambda n: "| x\n" * n, 25000),
    ("forty doubling substitutions", lambda n: "".join(".. |s%d| replace:: |s%d| |s%d|\n" % (k, k + 1, k + 1) for k in range(40))
     + ".. |s40| replace:: w\n\n" + "|s0| " * n, 1),
    ("forty doubling footnotes", lambda n: "".join(".. [%d] [%d]_ [%d]_\n" % (k, k + 1, k + 1) for k in range(1, 40))
     + ".. [40] end\n\n" + "[1]_ " * n, 1),
]


SQUARE = {"staircase of block quotes", "staircase of definitions", "nested directives"}


@pytest.mark.parametrize("fmt", ["rst", "rst+smart"])
@pytest.mark.parametrize("name,make,n", PATHOLOGICAL, ids=ids(PATHOLOGICAL))
def test_pathological_inputs(name, make, n, fmt):
    out = growth.scaled(make, lambda text: zurezor.convert(fmt, "json", text), n, factor=2 if name in SQUARE else 4)
    assert out.startswith("{") and out.endswith("}")


def test_depth_limits():
    # Past 128 levels the rest of a region is one paragraph of its lines.
    blocks = read("- " * 300 + "x")
    depth = 0
    node = blocks[0]
    while node["t"] == "BulletList":
        depth += 1
        node = node["c"][0][0]
    assert depth == 128 and node["t"] == "Plain"
    # Past 32 re-entries inline text stays text: the paragraph is the first scan, each
    # substitution one more.
    chain = "".join(".. |s%d| replace:: |s%d|\n" % (k, k + 1) for k in range(40))
    assert read(chain + ".. |s40| replace:: w\n\n|s0|") == [P(S("|s32|"))]


@pytest.mark.parametrize("unit", [
    "Some *text* with ``code``, a link_ and [1]_ and |s|.\n\n- item\n\n  1. nested\n\n",
    "x " + "[a " * 100 + '"a ' * 100 + "{" * 100 + "\n\n",
    "".join(" " * k + "q\n\n" for k in range(40)),
], ids=["document", "openers", "quotes"])
def test_reading_time_grows_linearly(unit):
    growth.scales(lambda k: unit * k, lambda text: zurezor.convert("rst+smart", "json", text), 2 ** 18 // len(unit))
