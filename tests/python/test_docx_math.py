"""Office math in DOCX as TeX, through convert('docx', 'json', bytes)."""
import json

import pytest

import zurezor
import growth

from docx_build import p, package, r
from test_docx_reader import S, blocks, wrap
from trees import para_of


def mr(text):
    return '<m:r><m:t>%s</m:t></m:r>' % text


def el(name, *children):
    return "<m:%s>%s</m:%s>" % (name, "".join(children), name)


def prop(name, child, val):
    return '<m:%s><m:%s m:val="%s"/></m:%s>' % (name, child, val, name)


def math(tex, display=False):
    return {"t": "Math", "c": [{"t": "DisplayMath" if display else "InlineMath"}, tex]}


E = lambda *c: el("e", *c)  # noqa: E731

MATH_CASES = [
    ("fraction", el("f", el("num", mr("a")), el("den", mr("b"))), "\\frac{a}{b}"),
    ("superscript", el("sSup", E(mr("x")), el("sup", mr("2"))), "x^{2}"),
    ("base of two runs", el("sSup", E(mr("a+"), mr("b")), el("sup", mr("2"))), "a+b^{2}"),
    ("missing sup", el("sSup", E(mr("x"))), "x^{}"),
    ("subscript", el("sSub", E(mr("x")), el("sub", mr("i"))), "x_{i}"),
    ("subsup", el("sSubSup", E(mr("x")), el("sub", mr("i")), el("sup", mr("2"))), "x_{i}^{2}"),
    ("prescript", el("sPre", el("sub", mr("a")), el("sup", mr("b")), E(mr("X"))), "{}_{a}^{b}X"),
    ("sqrt", el("rad", el("deg"), E(mr("x"))), "\\sqrt{x}"),
    ("root", el("rad", el("deg", mr("3")), E(mr("x"))), "\\sqrt[3]{x}"),
    ("integral", el("nary", el("sub", mr("0")), el("sup", mr("1")), E(mr("f"))), "\\int_{0}^{1}f"),
    ("integral no limits", el("nary", el("sub"), el("sup"), E(mr("f"))), "\\int f"),
    ("sum", el("nary", prop("naryPr", "chr", "\u2211"), el("sub", mr("i")), E(mr("x"))), "\\sum_{i}x"),
    ("bigcup", el("nary", prop("naryPr", "chr", "\u22c3"), E(mr("A"))), "\\bigcup A"),
    ("paren", el("d", E(mr("x"))), "(x)"),
    ("paren fraction", el("d", E(el("f", el("num", mr("1")), el("den", mr("2"))))), "\\left( \\frac{1}{2} \\right)"),
    ("two items", el("d", E(mr("a")), E(mr("b"))), "\\left( a \\middle| b \\right)"),
    ("separator", el("d", prop("dPr", "sepChr", ","), E(mr("a")), E(mr("b"))), "\\left( a,b \\right)"),
    ("brackets", el("d", '<m:dPr><m:begChr m:val="["/><m:endChr m:val="]"/></m:dPr>', E(mr("x"))), "\\lbrack x\\rbrack "),
    ("angles", el("d", '<m:dPr><m:begChr m:val="\u27e8"/><m:endChr m:val="\u27e9"/></m:dPr>', E(mr("x"))),
     "\\left\\langle x \\right\\rangle "),
    ("empty open", el("d", '<m:dPr><m:begChr m:val=""/></m:dPr>', E(mr("x"))), "\\left. x \\right)"),
    ("function", el("func", el("fName", mr("sin")), E(mr("x"))), "\\sin x"),
    ("other function", el("func", el("fName", mr("foo")), E(mr("x"))), "foo x"),
    ("matrix", el("m", el("mr", E(mr("a")), E(mr("b"))), el("mr", E(mr("c")), E(mr("d")))),
     "\\begin{matrix}\na & b \\\\\nc & d\n\\end{matrix}"),
    ("equation array", el("eqArr", E(mr("a=1")), E(mr("b=2"))), "\\begin{array}{r}\na=1 \\\\\nb=2\n\\end{array}"),
    ("greek", mr("\u03b1+\u03b2"), "\\alpha +\\beta "),
    ("unmapped greek", mr("\u03b9\u2212"), "\u03b9\u2212"),
    ("tex specials", mr("50% #1 $ & {x}"), "50\\% \\#1 \\$ \\& {x}"),
    ("accent vec", el("acc", prop("accPr", "chr", "\u20d7"), E(mr("v"))), "\\vec{v}"),
    ("accent circumflex", el("acc", prop("accPr", "chr", "\u0302"), E(mr("v"))), "\\widehat{v}"),
    ("bar top", el("bar", prop("barPr", "pos", "top"), E(mr("x"))), "\\overline{x}"),
    ("bar bottom", el("bar", E(mr("x"))), "\\underline{x}"),
    ("underbrace", el("groupChr", prop("groupChrPr", "chr", "\u23df"), E(mr("x"))), "\\underbrace{x}"),
    ("overbrace", el("groupChr", E(mr("x"))), "\\overbrace{x}"),
    ("lim low", el("limLow", E(mr("lim")), el("lim", mr("n\u2192\u221e"))), "lim_{n\\to \\infty }"),
    ("lim upp", el("limUpp", E(mr("x")), el("lim", mr("k"))), "x^{k}"),
    ("unknown element", el("box", el("unknown", mr("q"))), "q"),
]


@pytest.mark.parametrize("name,omml,tex", MATH_CASES, ids=[c[0] for c in MATH_CASES])
def test_omml(name, omml, tex):
    got = blocks(package(p(el("oMath", omml))))
    assert got == [para_of(math(tex))], got


def test_display_and_run_math():
    body = p(el("oMathPara", el("oMath", mr("a")), el("oMath", mr("b"))))
    assert blocks(package(body)) == [para_of(math("a", True), math("b", True))]
    body = p('<w:r><w:rPr><w:b/></w:rPr>' + el("oMath", mr("x")) + "</w:r>", r(" y"))
    assert blocks(package(body)) == [para_of(wrap("Strong", math("x")), {"t": "Space"}, S("y"))]


def test_deep_equation():
    # 12,000 to 48,000 element levels: past the limit of 256 the rest is the plain text.
    def make(depth):
        return package(p(el("oMath", "<m:f><m:num>" * depth + mr("x") + "</m:num></m:f>" * depth)))

    got = json.loads(growth.scaled(make, lambda data: zurezor.convert("docx", "json", data), 6000))["blocks"]
    tex = got[0]["c"][0]["c"][1]
    assert tex == "\\frac{" * 256 + "x" + "}{}" * 256
