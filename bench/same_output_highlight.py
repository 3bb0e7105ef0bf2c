#!/usr/bin/env python3
"""Same-output check for the highlighter: prints one line per real source file of
bench/highlight_corpus.py (language, file, SHA-256 of its highlighted HTML), and, with --cross,
the same for every built-in definition run over a sample of every language's code. Run it against
two builds and compare:

    PYTHONPATH=old/python python3 bench/same_output_highlight.py > old.txt
    PYTHONPATH=new/python python3 bench/same_output_highlight.py > new.txt
    diff old.txt new.txt

With --dump DIR the HTML of each file is written there too, for a closer look at a difference.
Each file is converted on its own, so a build whose highlighting stops on a time allowance shows
differences only on files that take it that long.
"""
import argparse
import hashlib
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from highlight_corpus import corpus  # noqa: E402
from zurezor import convert  # noqa: E402

DEFINITIONS = [
    "alert", "changelog", "coffee", "comments", "commonlisp", "dart", "default", "dockerfile", "doxygen", "elm",
    "email", "fortranfixed", "fortranfree", "gleam", "gpr", "graphql", "haxe", "javascriptreact", "julia", "llvm",
    "m4", "markdown", "mips", "modelines", "modula2", "mustache", "nim", "nix", "odin", "orgmode", "powershell",
    "purescript", "qml", "racket", "raku", "rust", "sass", "scheme", "sml", "spdxcomments", "stan", "swift", "tcl",
    "terraform", "typescript", "typst", "zig", "zsh",
]


def html_of(language, code):
    block = {"t": "CodeBlock", "c": [["", [language], []], code]}
    doc = json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [block]})
    return convert("json", "html", doc, highlight_style="kate")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bytes", type=int, default=1 << 20, help="code per language")
    ap.add_argument("--cross", action="store_true", help="also every definition over every language's sample")
    ap.add_argument("--dump", help="directory for the HTML of each file")
    args = ap.parse_args()
    code = corpus(args.bytes)
    runs = [(lang, name, text) for lang, files in code.items() for name, text in files]
    if args.cross:
        sample = "".join(files[0][1][:30000] for files in code.values())
        runs += [(definition, "cross-sample", sample) for definition in DEFINITIONS]
    for i, (lang, name, text) in enumerate(runs):
        html = html_of(lang, text)
        print(lang, name, hashlib.sha256(html.encode("utf-8")).hexdigest())
        if args.dump:
            os.makedirs(args.dump, exist_ok=True)
            with open(os.path.join(args.dump, "%05d-%s.html" % (i, lang)), "w", encoding="utf-8") as f:
                f.write(html)


if __name__ == "__main__":
    main()
