"""The dearest lines of real code to highlight. A benchmark, not a test: it prints figures and
checks nothing.

Every block of the highlighter bench's real code (`highlight_corpus.corpus`, --bytes per
language) is converted whole from json to html with a highlighting style; a block that costs over
--threshold ms is then converted line by line, each line as a block of its own, and the lines over
the threshold are printed. A cost is the best of --repeat warm conversions less the best of an
empty block's. Lines near the threshold are measured again with --confirm repeats before they are
reported, so that one slow run on a busy machine does not show as a slow line.

    PYTHONPATH=build/dev/python python3 bench/highlight_worst_lines.py [--bytes 1048576]
        [--repeat 3] [--confirm 30] [--threshold 1.0] [--style kate]
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_highlight import best_of, document  # noqa: E402
from highlight_corpus import corpus  # noqa: E402
from zurezor import convert  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bytes", type=int, default=1 << 20, help="code per language")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--confirm", type=int, default=30)
    ap.add_argument("--threshold", type=float, default=1.0, help="milliseconds")
    ap.add_argument("--style", default="kate")
    args = ap.parse_args()
    limit = args.threshold / 1e3

    def cost(blocks, repeat):
        doc = document(blocks)
        return best_of(repeat, lambda: convert("json", "html", doc, highlight_style=args.style))

    empty = cost([("zsh", "")], args.confirm)

    def line_cost(lang, text, repeat):
        return cost([(lang, text)], repeat) - empty

    lines = 0
    worst = (0.0, None)
    worst_block = (0.0, None)
    over = []
    for lang, files in corpus(args.bytes).items():
        for name, text in files:
            n = text.count("\n") + 1
            lines += n
            whole = line_cost(lang, text, args.repeat)
            if whole <= limit:
                # A line costs no more than its whole block.
                if whole > worst_block[0]:
                    worst_block = (whole, (lang, name, n))
                continue
            for i, line in enumerate(text.split("\n")):
                t = line_cost(lang, line, args.repeat)
                if t > 0.8 * limit:
                    t = line_cost(lang, line, args.confirm)
                if t > worst[0]:
                    worst = (t, (lang, name, i, len(line)))
                if t > limit:
                    over.append((t, lang, name, i, len(line)))
                    print("%.3f ms  %s %s line %d (%d bytes)" % (t * 1e3, lang, name, i, len(line)), flush=True)
    print("lines: %d; over %.3g ms: %d" % (lines, args.threshold, len(over)))
    if worst_block[1]:
        print("dearest block under the threshold (no line of it costs more): %.3f ms  %s %s (%d lines)"
              % ((worst_block[0] * 1e3,) + worst_block[1]))
    if worst[1]:
        print("worst line of the blocks over the threshold: %.3f ms  %s %s line %d (%d bytes)"
              % ((worst[0] * 1e3,) + worst[1]))


if __name__ == "__main__":
    main()
