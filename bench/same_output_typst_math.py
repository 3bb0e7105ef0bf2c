"""Same-output check for speed work on Typst math: prints the JSON trees of thousands of random
formulas (scripts and fractions in chains, groups, calls with named arguments and rows, symbols
with and without modifiers, shorthands, text, escapes, comments, alignment and line breaks) and
of the math of the benchmark document. Run it against two builds and compare:

    PYTHONPATH=old/python python3 bench/same_output_typst_math.py 1 5000 > old.txt
    PYTHONPATH=new/python python3 bench/same_output_typst_math.py 1 5000 > new.txt
    cmp old.txt new.txt
"""
import json
import random
import sys

from zurezor import convert

TOKENS = [
    "x", "y", "i", "n", "ab", "x y", " ", "  ", "\n", "1", "2.5", "10", ".", "^", "_", "^2", "_i",
    "^(n+1)", "_(i=1)", "/", "a/b", "(", ")", "[", "]", "{", "}", ",", ";", ":", "!", "'", "&", "\\",
    "\\ ", "\\$", "\\#", "%", "+", "-", "=", "<", ">", "|", " | ", "||", "->", "=>", "<=>", "<==>",
    "|->", "...", "!=", ":=", "=:", "[|", "|]", "~", "<<", ">>>", "-->", "::=", "alpha", "beta",
    "pi", "sum", "sum_(i=0)^n", "prod", "integral", "infinity", "arrow.r", "arrow.r.long", "dot",
    "dot.op", "x.y", "a.b.c", "NN", "RR", "ZZ", "AB", "sin", "cos", "lim", "lim_(x->0)", "max",
    "ln", "lg", "sin(x)", "frac(a, b)", "frac(n (n + 1), 2)", "binom(n, k)", "sqrt(x)", "root(3, x)",
    "root(x)", "floor(x)", "ceil(x)", "round(x)", "lr((a))", "abs(x)", "norm(v)", "op(\"lim\")",
    "text(\"hi\")", "\"text\"", " \"spaced\" ", "bold(x)", "cal(A)", "hat(x)", "accent(x, arrow)",
    "accent(x, \"\\\\dot\")", "overbrace(a, b)", "underbrace(a)", "mat(1, 2; 3, 4)", "vec(1, 2, 3)",
    "cases(1 & x, 2 & y)", "attach(x, t: 1, b: 2)", "attach(lim, b: 0)", "attach(x, tl: a, br: b)",
    "display(x)", "cancel(x)", "f(x, y)", "g(a; b)", "f(t: 1)", "#x", "#f(1)", "#(1 + 2)", "/* c */",
    "// c\n", "x^1^2^3", "a/b/c", "x_1_2", "(a+b)/(c d)", "((x) + (y))", "a & = b \\\\ c",
    "a & b & c \\\\ d", "\u00e9", "\u03b1", "\u2200", "\u2192", "\u00d7", "\u2264", "\u00b7",
]


def formula(rng):
    body = "".join(rng.choice(TOKENS) for _ in range(rng.randint(1, 30)))
    return "$" + body + "$" if rng.random() < 0.5 else "$ " + body + " $"


def main(seed, count):
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        text = " ".join(formula(rng) for _ in range(rng.randint(1, 4)))
        try:
            out.append(convert("typst", "json", text))
        except RuntimeError as error:
            out.append(str(error))
    sys.path.insert(0, __file__.rsplit("/", 1)[0])
    import bench_typst  # noqa: E402
    document = bench_typst.document(1 << 19)
    spans = [part.split("$")[0] for part in document.split("$")[1::2]]
    out.append(convert("typst", "json", "\n\n".join("$" + s + "$" for s in spans)))
    print(json.dumps(out))


if __name__ == "__main__":
    main(int(sys.argv[1]), int(sys.argv[2]))
