"""Same-output check for the Typst evaluator's speed work: prints the JSON trees of thousands of
random Typst texts rich in code (operators of every level with and without spaces, line breaks
and comments around them, `not in`, closures with and without parentheses, method chains and
content blocks after calls, user functions with defaults, sinks and named arguments, calls of
functions bound in every way). Run it against two builds and compare:

    PYTHONPATH=old/python python3 bench/same_output_typst_code.py 1 3000 > old.txt
    PYTHONPATH=new/python python3 bench/same_output_typst_code.py 1 3000 > new.txt
    cmp old.txt new.txt
"""
import json
import random
import sys

from zurezor import convert

OPERANDS = [
    "1", "2.5", "4pt", "1em", "-3", "x", "y", "s", "a", "d", "none", "true", "false", "auto", "\"t\"",
    "[c *d*]", "(1, 2)", "(a: 1)", "(\"k\": 2)", "(1,)", "()", "f(1)", "g(t: 2)[b]", "h(1, 2, 3)",
    "calc.pi", "gray", "red", "x.len()", "a.map(v => v * 2)", "a.at(0)", "s.len()", "d.a", "d.keys()",
    "upper(s)", "repr(a)", "str(x)", "type(x)", "k(z => z + 1)", "box[q]", "emph[r]", "(x) => x",
    "v => v", "not true", "-x", "f[w]", "f()[w][v]", "range(3)", "a.len() + 1", "x.y", "sym.arrow",
]
OPS = [" + ", "+", " - ", "-", " * ", "*", " / ", "/", " == ", "==", " != ", " < ", "<", " <= ",
       " > ", ">=", " and ", " or ", " in ", " not in ", "\n+ ", " /* c */ + ", " // c\n+ ", "  ", " in", " no"]
HEAD = """#let x = 3
#let y = 2.5
#let s = "abc"
#let a = (1, 2, 3)
#let d = (a: 1, b: "two")
#let f(body) = box(
  inset: 4pt,
  stroke: gray,
)[#body]
#let g(t: 0, body) = [#body #t]
#let h(..args) = args.pos().len()
#let k(fn) = fn(2)
#let z = 1
"""


def expression(rng, depth=0):
    n = rng.randint(1, 4)
    out = [rng.choice(OPERANDS)]
    for _ in range(n - 1):
        out.append(rng.choice(OPS))
        if depth < 2 and rng.random() < 0.2:
            out.append("(" + expression(rng, depth + 1) + ")")
        else:
            out.append(rng.choice(OPERANDS))
    return "".join(out)


def document(rng):
    parts = [HEAD]
    for _ in range(rng.randint(1, 12)):
        e = expression(rng)
        form = rng.randrange(7)
        if form == 0:
            parts.append("#(%s)\n" % e)
        elif form == 1:
            parts.append("#{ %s }\n" % e)
        elif form == 2:
            parts.append("#let w = %s\n#w\n" % e)
        elif form == 3:
            parts.append("#f[%s]\n" % e)
        elif form == 4:
            parts.append("#g(t: %s)[b]\n" % e)
        elif form == 5:
            parts.append("#if %s [yes] else [no]\n" % e)
        else:
            parts.append("text #h(%s, %s) more\n" % (e, rng.choice(OPERANDS)))
    return "".join(parts)


def main(seed, count):
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        text = document(rng)
        try:
            out.append(convert("typst", "json", text))
        except RuntimeError as error:
            out.append(str(error))
    print(json.dumps(out))


if __name__ == "__main__":
    main(int(sys.argv[1]), int(sys.argv[2]))
