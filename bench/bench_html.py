"""Markdown to HTML throughput: zurezor's commonmark and markdown readers with the HTML writer,
beside cmarkgfm, markdown-it-py and mistune when they are installed (pass --install to fetch
them from PyPI first). A benchmark, not a test: it prints MB/s and checks nothing.

    PYTHONPATH=build/dev/python python bench/bench_html.py [--mb 4] [--repeat 5] [--install]
"""

import argparse
import importlib
import random
import subprocess
import sys
import time

WORDS = ("the of and to in is that for it as was with be by on not he this are or his from at which but have "
         "an had they you were their one all we can her has there been if more when will would who so no "
         "document converter markdown table paragraph heading writer reader output stream buffer escape").split()


def sentence(rng):
    words = [rng.choice(WORDS) for _ in range(rng.randint(6, 18))]
    r = rng.random()
    if r < 0.15:
        i = rng.randrange(len(words))
        words[i] = "*" + words[i] + "*"
    elif r < 0.25:
        i = rng.randrange(len(words))
        words[i] = "**" + words[i] + "**"
    elif r < 0.35:
        i = rng.randrange(len(words))
        words[i] = "`" + words[i] + "()`"
    elif r < 0.45:
        i = rng.randrange(len(words))
        words[i] = "[" + words[i] + "](https://example.org/" + words[i] + ")"
    elif r < 0.5:
        words.append("a < b & c")
    return " ".join(words).capitalize() + "."


def section(rng, n):
    out = ["#" * rng.randint(1, 3) + " Section %d %s" % (n, rng.choice(WORDS)), ""]
    for _ in range(rng.randint(2, 5)):
        out.append("\n".join(sentence(rng) for _ in range(rng.randint(2, 5))))
        out.append("")
    kind = rng.random()
    if kind < 0.3:
        for i in range(rng.randint(3, 7)):
            out.append("- " + sentence(rng))
            if rng.random() < 0.2:
                out.append("  - " + sentence(rng))
        out.append("")
    elif kind < 0.5:
        for i in range(rng.randint(3, 6)):
            out.append("%d. %s" % (i + 1, sentence(rng)))
        out.append("")
    elif kind < 0.7:
        out.append("```python")
        for i in range(rng.randint(3, 12)):
            out.append("    " * rng.randint(0, 2) + "value_%d = compute(%d, '%s')  # note" % (i, i, rng.choice(WORDS)))
        out.append("```")
        out.append("")
    elif kind < 0.85:
        out.append("| name | value | description |")
        out.append("|------|------:|-------------|")
        for i in range(rng.randint(3, 8)):
            out.append("| %s | %d | %s |" % (rng.choice(WORDS), rng.randint(1, 999), sentence(rng)))
        out.append("")
    else:
        out.append("> " + sentence(rng) + "\n> " + sentence(rng))
        out.append("")
    return "\n".join(out)


def corpus(megabytes, seed=7):
    rng = random.Random(seed)
    parts, size, n = [], 0, 0
    while size < megabytes * 1_000_000:
        s = section(rng, n)
        parts.append(s)
        size += len(s.encode()) + 1
        n += 1
    return "\n".join(parts)


def best_time(fn, text, repeat):
    fn(text)  # warm up
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn(text)
        best = min(best, time.perf_counter() - t0)
    return best


def contenders():
    out = []
    try:
        from zurezor import convert
        out.append(("zurezor commonmark->html", lambda t: convert("commonmark", "html", t)))
        out.append(("zurezor gfm->html", lambda t: convert("gfm", "html", t)))
        out.append(("zurezor markdown->html", lambda t: convert("markdown", "html", t)))
    except ImportError as e:
        print("zurezor not importable:", e)
    try:
        import cmarkgfm
        out.append(("cmarkgfm commonmark", cmarkgfm.markdown_to_html))
        out.append(("cmarkgfm gfm", cmarkgfm.github_flavored_markdown_to_html))
    except ImportError:
        print("cmarkgfm not installed")
    try:
        import markdown_it
        md = markdown_it.MarkdownIt("commonmark")
        out.append(("markdown-it-py commonmark", md.render))
    except ImportError:
        print("markdown-it-py not installed")
    try:
        import mistune
        out.append(("mistune", mistune.html))
    except ImportError:
        print("mistune not installed")
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=float, default=4.0)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--install", action="store_true", help="pip install the other libraries first")
    args = ap.parse_args()
    if args.install:
        subprocess.run([sys.executable, "-m", "pip", "install", "-q", "cmarkgfm", "markdown-it-py", "mistune"],
                       check=False)
        importlib.invalidate_caches()
    text = corpus(args.mb)
    mb = len(text.encode()) / 1e6
    print("corpus: %.2f MB, %d lines" % (mb, text.count("\n") + 1))
    for name, fn in contenders():
        t = best_time(fn, text, args.repeat)
        print("%-28s %8.1f MB/s  (%.3f s)" % (name, mb / t, t))


if __name__ == "__main__":
    main()
