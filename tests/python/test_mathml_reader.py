"""MathML in HTML (raw mode) becomes TeX math: a case table through convert('html+raw_html', ...),
a sample that pdflatex must compile (amsmath, amssymb, mathtools, cancel), and hostile inputs
under time bounds."""
import json
import os
import shutil
import subprocess
import tempfile

import pytest

import zurezor
import growth


def math_of(body, attrs=""):
    doc = json.loads(zurezor.convert("html+raw_html", "json", "<p><math%s>%s</math></p>" % (attrs, body)))
    if not doc["blocks"]:
        return None
    inlines = doc["blocks"][0]["c"]
    assert len(inlines) == 1 and inlines[0]["t"] == "Math", inlines
    return inlines[0]["c"][0]["t"], inlines[0]["c"][1]


CASES = [
    ("<mi>x</mi><mo>=</mo><mn>2</mn>", "x = 2"),
    ("<mi>sin</mi><mi>x</mi>", "\\sin x"),
    ("<mo>(</mo><mfrac><mn>1</mn><mn>2</mn></mfrac><mo>)</mo>", "\\left( \\frac{1}{2} \\right)"),
    ("<mi>a</mi><mo>|</mo><mi>b</mi>", "\\left. a \\middle| b \\right."),
    ("<mo>[</mo><mi>x</mi><mo>]</mo>", "\\lbrack x\\rbrack"),
    ("<mi>a</mi><mo>\u2192</mo><mi>b</mi>", "\\left. a\\rightarrow b \\right."),
    ("<mstyle mathvariant='bold'><mi>x</mi><mi>\U0001D432</mi></mstyle>", "\\mathbf{xy}"),
    ("<mrow mathvariant='bold'><mi>x</mi><mi>y</mi></mrow>", "\\mathbf{x}\\mathbf{y}"),
    ("<mtext mathvariant='bold-italic'>if x</mtext>", "\\textit{\\textbf{if x}}"),
    ("<mspace width='mediummathspace'/>", "\\ "),
    ("<mmultiscripts><mi>X</mi><mi>a</mi><mi>b</mi><mprescripts/><mi>c</mi><mi>d</mi></mmultiscripts>",
     "{}_{c}^{d}X_{a}^{b}"),
    ("<munderover><mo>\u2211</mo><mi>i</mi><mi>n</mi></munderover>", "\\sum\\limits_{i}^{n}"),
    ("<mover><mi>x</mi><mo>^</mo></mover>", "\\hat{x}"),
    ("<mfenced open='[' close=']'><mtable><mtr><mtd><mn>1</mn></mtd><mtd><mn>2</mn></mtd></mtr></mtable></mfenced>",
     "\\begin{bmatrix}\n1 & 2\n\\end{bmatrix}"),
    ("<menclose notation='updiagonalstrike'><mi>x</mi></menclose>", "\\cancel{x}"),
    ("<mphantom><mi>x</mi></mphantom>", "\\phantom{x}"),
    ("<semantics><mi>x</mi><annotation encoding='application/x-tex'>y</annotation></semantics>", "x"),
    ("<mtext>a_b &amp; c</mtext>", "\\text{a\\_b \\& c}"),
]


@pytest.mark.parametrize("body,tex", CASES)
def test_mathml_to_tex(body, tex):
    assert math_of(body) == ("InlineMath", tex)


def test_display_and_empty():
    assert math_of("<mi>x</mi>", " display='block'") == ("DisplayMath", "x")
    assert math_of("<mrow></mrow>") is None
    # Outside raw mode a math element dissolves into its text.
    doc = json.loads(zurezor.convert("html", "json", "<p><math><mi>x</mi><mo>+</mo></math></p>"))
    assert doc["blocks"][0]["c"] == [{"t": "Str", "c": "x+"}]


def test_sample_compiles_with_pdflatex():
    if not shutil.which("pdflatex"):
        pytest.skip("pdflatex not installed")
    if shutil.which("kpsewhich"):
        for sty in ("amsmath.sty", "amssymb.sty", "mathtools.sty", "cancel.sty"):
            if not subprocess.run(["kpsewhich", sty], capture_output=True, text=True).stdout.strip():
                pytest.skip("%s not installed" % sty)
    formulas = [math_of(body)[1] for body, _ in CASES]
    formulas.append(math_of("<menclose notation='updiagonalstrike downdiagonalstrike'><mi>x</mi></menclose>"
                            "<menclose notation='box'><mi>y</mi></menclose><mspace width='0.5em'/>")[1])
    body = "\n".join("\\[ %s \\]" % f for f in formulas)
    doc = ("\\documentclass{article}\n\\usepackage{amsmath,amssymb,mathtools,cancel}\n"
           "\\begin{document}\n%s\n\\end{document}\n" % body)
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "sample.tex"), "w", encoding="utf-8") as f:
            f.write(doc)
        r = subprocess.run(["pdflatex", "-halt-on-error", "-no-shell-escape", "-interaction=nonstopmode",
                            "sample.tex"], cwd=d, capture_output=True, text=True, timeout=120)
        assert r.returncode == 0, r.stdout[-3000:]


# (name, formula of size n, n): read at n and 4n, each must take about linear time.
HOSTILE = [
    ("nested mrow", lambda n: "<mrow>" * n + "<mi>x</mi>" + "</mrow>" * n, 2500),
    ("nested msqrt", lambda n: "<msqrt>" * n + "<mi>x</mi>" + "</msqrt>" * n, 2500),
    ("opening fences", lambda n: "<mo>(</mo>" * n, 25000),
    ("bars", lambda n: "<mo>|</mo><mi>x</mi>" * n, 6250),
    ("long mtext", lambda n: "<mtext>" + "a" * n + "</mtext>", 250000),
    ("many identifiers", lambda n: "<mi>\u03b1</mi><mi>x</mi>" * n, 6250),
    ("attribute run", lambda n: "<mi " + " ".join("a%d='x'" % i for i in range(n)) + ">x</mi>", 25000),
]


@pytest.mark.parametrize("name,make,n", HOSTILE, ids=[h[0] for h in HOSTILE])
def test_hostile_inputs_finish_fast(name, make, n):
    # The HTML tree keeps 512 levels: deeper content is not seen at all.
    growth.scales(lambda k: "<p><math>%s</math></p>" % make(k), lambda text: zurezor.convert("html+raw_html", "json", text), n)
