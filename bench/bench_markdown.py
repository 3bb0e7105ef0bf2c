#!/usr/bin/env python3
"""Times Markdown reading on a large generated document.

    PYTHONPATH=build/dev/python python bench/bench_markdown.py [--size-mb 4] [--repeat 5]

Prints the best time per flavour and the throughput in MiB/s, so later changes can be compared.
Two documents: one mixes every common block construct (headings, paragraphs, nested lists, block
quotes, fenced and indented code, reference definitions, definition lists and HTML blocks), the
other is paragraphs dense with inline markup (emphasis, links, code spans, autolinks, entities,
notes, math, citations and raw HTML).
"""
import argparse
import random
import time

import zurezor

FLAVOURS = ["commonmark", "gfm", "commonmark_x", "markdown"]


def section(rng, n):
    words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota"]

    def sentence(k):
        return " ".join(rng.choice(words) for _ in range(k))

    parts = [
        "# Section %d\n" % n,
        sentence(12) + "\n" + sentence(10) + "\n" + sentence(8) + ".\n",
        "## Details %d {#d%d}\n" % (n, n),
        "- " + sentence(5) + "\n- " + sentence(6) + "\n  - " + sentence(4) + "\n  - " + sentence(3) + "\n",
        "1. " + sentence(4) + "\n2. " + sentence(5) + "\n\n3. " + sentence(6) + "\n",
        "> " + sentence(9) + "\n> " + sentence(7) + "\n>\n> > " + sentence(4) + "\n",
        "```python\nfor i in range(%d):\n    print(i)\n```\n" % n,
        "    indented code %d\n    more code\n" % n,
        "Term %d\n: %s\n" % (n, sentence(6)),
        "<div class=\"note\">\n%s\n</div>\n" % sentence(5),
        "[ref%d]: https://example.org/%d \"Title %d\"\n" % (n, n, n),
        "***\n",
    ]
    return "\n".join(parts) + "\n"


def inline_section(rng, n):
    words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota"]
    pieces = [
        lambda w: "*%s*" % w, lambda w: "**%s**" % w, lambda w: "_%s_" % w, lambda w: "`%s()`" % w,
        lambda w: "[%s](https://example.org/%s \"t\")" % (w, w), lambda w: "[%s][ref]" % w,
        lambda w: "<https://example.org/%s>" % w, lambda w: "%s&amp;&copy;" % w,
        lambda w: "%s[^n%d]" % (w, n), lambda w: "$%s^2$" % w, lambda w: "[@%s, p. 3]" % w,
        lambda w: "<span>%s</span>" % w, lambda w: "~~%s~~" % w, lambda w: "\\*%s" % w,
        lambda w: "\"%s\"" % w, lambda w: w, lambda w: w, lambda w: w,
    ]
    lines = []
    for _ in range(6):
        lines.append(" ".join(rng.choice(pieces)(rng.choice(words)) for _ in range(12)))
    return "\n".join(lines) + "\n\n[^n%d]: A note with *emphasis*.\n\n" % n


def document(size_bytes, seed=1, make=section):
    rng = random.Random(seed)
    out = []
    total = 0
    n = 0
    while total < size_bytes:
        s = make(rng, n)
        out.append(s)
        total += len(s)
        n += 1
    return "".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--size-mb", type=float, default=4.0)
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    for kind, make in (("blocks", section), ("inlines", inline_section)):
        text = document(int(args.size_mb * 1024 * 1024), make=make) + "[ref]: /url\n"
        mib = len(text.encode()) / (1024 * 1024)
        print("%s document: %.2f MiB, %d lines" % (kind, mib, text.count("\n")))
        for fmt in FLAVOURS:
            best = float("inf")
            for _ in range(args.repeat):
                start = time.perf_counter()
                zurezor.convert(fmt, "json", text)
                best = min(best, time.perf_counter() - start)
            print("  %-14s %8.3f s  %7.1f MiB/s (read + json)" % (fmt, best, mib / best))


if __name__ == "__main__":
    main()
