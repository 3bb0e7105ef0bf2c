"""Same-output check for the Typst reader's speed work: prints the JSON trees of thousands of
random Typst texts rich in what the reader's fast paths touch (show rules with and without
selectors, set rules, templates applied with `show`, content passed through functions and read
again, references and labels, text runs, separators and citations), then of every Typst file of
the test corpora and of the benchmark document. Run it against two builds and compare:

    PYTHONPATH=old/python python3 bench/same_output_typst.py 1 3000 > old.txt
    PYTHONPATH=new/python python3 bench/same_output_typst.py 1 3000 > new.txt
    cmp old.txt new.txt
"""
import json
import os
import pathlib
import random
import sys

from zurezor import convert

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import bench_typst  # noqa: E402

TOKENS = [
    "a", "b", " ", "  ", "\n", "\n\n", "*s*", "_e_", "`c`", "$x^2$", "@l", "@m", "<l>", "#label(\"m\")",
    "= H\n", "== G <m>\n", "- i\n", "+ j\n", "/ t: d\n", "#link(\"u\")[k]", "#cite(<c>)", "@c @d",
    "#show heading: set text(red)\n", "#show heading: it => emph(it)\n", "#show \"a\": \"b\"\n",
    "#show link: underline\n", "#show par: set par(justify: true)\n", "#show text: upper\n",
    "#show: doc => doc\n", "#show: f\n", "#show: g.with(t: 1)\n", "#show strong: emph\n",
    "#show emph: it => [(#it)]\n", "#show regex(\"b+\"): \"B\"\n", "#show raw: set text(red)\n",
    "#let f(body) = { show heading: set text(red); body }\n", "#let g(t: 0, body) = [#body #t]\n",
    "#let x = [a *b* c]\n", "#x", "#f[q]", "#g(t: 2)[r]", "#{ x; [ y ] }", "#box[z]",
    "#highlight[h]", "#v(1em)", "#(1, \"a\")", "#footnote[n @l]", "```rust\nfn\n```\n", "#[ #x ]",
    "-", "--", "...", "\"q\"", "'p'", "\\#", "~", "#h(1em)", "#text(weight: \"bold\")[w]",
    "$a/b/c$", "$x^2_3^4$", "$(a+b)/(c d)$", "$lim_(x -> 0) f$", "$((x) + (y))$", "$mat(1, 2; 3, 4)$",
    "$a & = b \\\\ c$", "#let v = (1,)\n", "#v.push(2)", "#v.len()", "#v.at(0)", "#repr(v)",
    "#{ let w = (); for i in range(3) { w.push(i); let v = i }; w }", "#{ v.pop(); v += (3,); v }",
]


def main(seed, count):
    random.seed(seed)
    out = []
    for _ in range(count):
        text = "".join(random.choice(TOKENS) for _ in range(random.randint(1, 120)))
        try:
            out.append(convert("typst", "json", text))
        except RuntimeError as error:
            out.append(str(error))
    tests = HERE.parent / "tests" / "python"
    for folder in ("typst_corpus", "typst_templates"):
        for path in sorted((tests / folder).glob("*.typ")):
            cwd = os.getcwd()
            os.chdir(path.parent)
            try:
                out.append(convert("typst", "json", path.read_text(encoding="utf-8")))
            finally:
                os.chdir(cwd)
    out.append(convert("typst", "json", bench_typst.document(1 << 20)))
    print(json.dumps(out))


if __name__ == "__main__":
    main(int(sys.argv[1]), int(sys.argv[2]))
