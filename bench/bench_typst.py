#!/usr/bin/env python3
"""Times Typst reading on a large generated document of ordinary markup.

    PYTHONPATH=build/dev/python python bench/bench_typst.py [--size-mb 4] [--repeat 5] [--to plain]

The document is what people write with Typst: a few `#let`, `#set` and `#show` lines at the top
(a template function applied with `#show: doc.with(...)`), then sections of headings, paragraphs
with emphasis, raw text, math, links, labels and references, lists, term lists, function calls
(`#emph`, `#link`, `#footnote`, a user function, a figure with a table) and an occasional code
block. Prints the best warm time of reading it (to JSON, or to the format given) and the
throughput in MiB/s, so later changes can be compared. A benchmark, not a test: it checks nothing.
"""
import argparse
import os
import sys
import time

import zurezor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_markdown  # noqa: E402

HEAD = """#let project(title: "", authors: (), body) = {
  set document(title: title)
  set page(numbering: "1")
  set heading(numbering: "1.1")
  show heading: set text(weight: "bold")
  align(center)[#text(1.5em, title)]
  body
}
#let note(body) = box(
  inset: 4pt,
  stroke: gray,
)[#body]
#let version = "1.2"
#set text(lang: "en")
#set par(justify: true)
#show link: underline
#show: project.with(title: "A long report", authors: ("Ann", "Bob"))

"""

WORDS = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa",
         "the", "of", "and", "a", "to", "in", "is", "for", "that", "with"]


def section(rng, n):
    def words(k):
        return " ".join(rng.choice(WORDS) for _ in range(k))

    def line(k):
        pieces = [
            lambda: "_%s_" % rng.choice(WORDS), lambda: "*%s*" % rng.choice(WORDS),
            lambda: "`%s()`" % rng.choice(WORDS), lambda: "$x^%d + y$" % rng.randrange(9),
            lambda: "@sec%d" % max(n - 1, 0), lambda: "#emph[%s]" % words(2),
            lambda: "#link(\"https://example.org/%d\")[%s]" % (n, words(2)),
            lambda: "#note[%s]" % words(2), lambda: "#version",
        ]
        out = []
        for _ in range(k):
            out.append(rng.choice(pieces)() if rng.random() < 0.2 else rng.choice(WORDS))
        return " ".join(out)

    parts = [
        "= Section %d <sec%d>\n" % (n, n),
        line(14) + "\n" + line(12) + "\n" + line(10) + ".\n",
        "== Details of %d\n" % n,
        words(9) + "#footnote[" + words(5) + "] " + words(6) + ".\n",
        "- " + line(6) + "\n- " + words(5) + "\n  - " + words(4) + "\n",
        "+ " + words(4) + "\n+ " + words(5) + "\n",
        "/ Term %d: %s\n" % (n, words(6)),
        "```rust\nfn main() { println!(\"%d\"); }\n```\n" % n,
        "$ sum_(i=1)^%d i = frac(%d (%d + 1), 2) $\n" % (n, n, n),
    ]
    if n % 8 == 0:
        parts.append("#figure(\n  table(columns: 2, [a], [b], [%d], [%s]),\n  caption: [%s],\n)\n"
                     % (n, words(1), words(3)))
    return "\n".join(parts) + "\n"


def document(size_bytes, seed=1):
    return HEAD + bench_markdown.document(size_bytes - len(HEAD), seed, make=section)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--size-mb", type=float, default=4.0)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--to", default="json")
    args = ap.parse_args()
    text = document(int(args.size_mb * 1024 * 1024))
    mib = len(text.encode()) / (1024 * 1024)
    print("typst document: %.2f MiB, %d lines" % (mib, text.count("\n")))
    best = float("inf")
    for _ in range(args.repeat):
        start = time.perf_counter()
        zurezor.convert("typst", args.to, text)
        best = min(best, time.perf_counter() - start)
    print("  typst -> %-6s %8.3f s  %7.1f MiB/s" % (args.to, best, mib / best))


if __name__ == "__main__":
    main()
