#!/usr/bin/env python3
"""Times syntax highlighting of real code through convert (json -> html).

Usage: PYTHONPATH=build/release/python python3 bench/bench_highlight.py [--bytes N] [--repeat R]
                                                                         [--languages a,b,...]

For each language, one document holds the real code that bench/highlight_corpus.py finds on this
machine (one code block per source file, up to N bytes per language). Printed per language: the
code's size, the conversion without and with highlighting (best of R, wall clock), the rate of the
whole highlighted conversion ("to HTML"), of the highlighting alone (the difference of the two)
and of the whole conversion by the CPU time of the converting thread ("CPU MB/s", steadier on a
busy machine). The last row is one document of all languages' code blocks together. Languages
with little code installed show mostly the fixed cost of reading their definition.
"""
import argparse
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from highlight_corpus import corpus  # noqa: E402
from zurezor import convert  # noqa: E402


def document(blocks):
    body = [{"t": "CodeBlock", "c": [["", [lang], []], code]} for lang, code in blocks]
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": body})


def best_of(repeat, fn, clock=time.perf_counter):
    best = float("inf")
    for _ in range(repeat):
        start = clock()
        fn()
        best = min(best, clock() - start)
    return best


def measure(blocks, repeat, style):
    doc = document(blocks)
    size = sum(len(code.encode("utf-8")) for _, code in blocks)
    plain = best_of(repeat, lambda: convert("json", "html", doc))
    lit = best_of(repeat, lambda: convert("json", "html", doc, highlight_style=style))
    cpu = best_of(repeat, lambda: convert("json", "html", doc, highlight_style=style), time.thread_time)
    return size, plain, lit, cpu


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bytes", type=int, default=1 << 20, help="code per language")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--style", default="kate")
    ap.add_argument("--languages", default="", help="comma-separated; all found when empty")
    args = ap.parse_args()
    code = corpus(args.bytes)
    if args.languages:
        code = {k: v for k, v in code.items() if k in args.languages.split(",")}
    print(f"{'language':<16} {'files':>5} {'bytes':>9} {'plain s':>8} {'lit s':>8} "
          f"{'to HTML MB/s':>12} {'highlight MB/s':>14} {'CPU MB/s':>9}")

    def row(name, count, blocks):
        size, plain, lit, cpu = measure(blocks, args.repeat, args.style)
        print(f"{name:<16} {count:>5} {size:>9} {plain:>8.3f} {lit:>8.3f} {size / lit / 1e6:>12.1f} "
              f"{size / max(lit - plain, 1e-9) / 1e6:>14.1f} {size / max(cpu, 1e-9) / 1e6:>9.1f}")

    everything = []
    for language, files in code.items():
        blocks = [(language, text) for _, text in files]
        everything += blocks
        row(language, len(files), blocks)
    row("(all together)", len(everything), everything)


if __name__ == "__main__":
    main()
