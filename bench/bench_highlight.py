#!/usr/bin/env python3
"""Times syntax highlighting of large code blocks through convert (json -> html).

Usage: PYTHONPATH=build/release/python python3 bench/bench_highlight.py [--lines N] [--repeat R]

Each language gets one code block of N lines built from a short realistic snippet; the time of
the same conversion without highlighting is printed beside it, so the difference is the cost of
the highlighter.
"""
import argparse
import json
import time

from zurezor import convert

SNIPPETS = {
    "rust": 'fn area(w: u32, h: u32) -> u32 {\n    let s = "size"; // product\n    w * h + 0x1F\n}\n',
    "julia": 'function f(x::Int)\n    y = x^2 + 1.5e3 # square\n    return "$y"\nend\n',
    "zsh": 'for i in $(seq 1 3); do\n  echo "n=$i" # loop\n  [[ -f $i ]] && rm -f "$i"\ndone\n',
    "typescript": 'interface P { x: number; y?: string }\nconst p: P = { x: 1 }; // point\n'
                  'export function g(a: number): string { return `v${a}`; }\n',
    "markdown": '# Title\n\nSome *emphasis*, `code` and a [link](http://example.org).\n\n- item one\n- item two\n',
    "raku": 'my $x = 42; # answer\nsub f($a) { return $a * 2 }\nsay "x is $x";\n',
}


def document(language, lines):
    snippet = SNIPPETS[language]
    per = snippet.count("\n")
    code = snippet * max(1, lines // per)
    block = {"t": "CodeBlock", "c": [["", [language], []], code]}
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [block]}), len(code)


def best_of(repeat, fn):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lines", type=int, default=20000)
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    print(f"{'language':<12} {'bytes':>10} {'plain s':>9} {'highlighted s':>14} {'MB/s':>7}")
    for language in SNIPPETS:
        doc, size = document(language, args.lines)
        plain = best_of(args.repeat, lambda: convert("json", "html", doc))
        lit = best_of(args.repeat, lambda: convert("json", "html", doc, highlight_style="pygments"))
        rate = size / max(lit - plain, 1e-9) / 1e6
        print(f"{language:<12} {size:>10} {plain:>9.3f} {lit:>14.3f} {rate:>7.1f}")


if __name__ == "__main__":
    main()
