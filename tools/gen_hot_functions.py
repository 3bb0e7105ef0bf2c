#!/usr/bin/env python3
"""Generates src/hot_functions.ld: the functions that convert Markdown to HTML, laid out together.

The module is large (several MB of code) and a conversion runs a few hundred KB of it. Spread over
the whole text, those functions make the first call fault in pages all over the module (the kernel
maps 64 KB around every page faulted in), about 2 MB of resident code for a Markdown to HTML call
of any size. The linker script below puts them side by side at the front of the text.

The list comes from a run of the built module under callgrind: every function of the module that
runs while the three Markdown flavours convert a sample to HTML (generated text, the Markdown
files under /usr/share/doc where there are any, and small documents with the constructs the
generated text lacks). Functions are named by their mangled names (the module is compiled with
-ffunction-sections, one section per function); a name that no longer exists is ignored by the
linker, and after the list every function of the Markdown reader and the HTML writer follows, so
a list that has gone stale costs some pages, never correctness.

A name that no longer exists is ignored by the linker, so the list never breaks the build; but a
renamed or removed function then lands elsewhere. The build runs this script with --check after
linking the module, which names the entries that match no function and says how to regenerate.

Usage (valgrind installed, a Release build of the module on PYTHONPATH):
    PYTHONPATH=build/release/python python3 tools/gen_hot_functions.py > src/hot_functions.ld
    python3 tools/gen_hot_functions.py --check MODULE [SCRIPT]    (never fails)
"""
import fnmatch
import bisect
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Patterns that follow the listed functions: whatever else the Markdown reader and the HTML
# writer hold (their own functions and the templates made for their types).
MIN_PREFIX = 60

FALLBACK_PATTERNS = [
    "_Z*13brenk_readers10commonmark*",
    "_Z*13brenk_writers4html*",
]

SAMPLE = """---
title: Sample
author: [A, B]
...

% Title
% Author

Setext heading
==============

# ATX heading {#id .class key=value}

Text with *emphasis*, **strong**, ~~strike~~, `code`, <span>raw</span>, H~2~O, x^2^, $x+1$,
[link](http://example.com "title"), ![image](a.png){width=50%}, <http://auto.link>,
www.example.com, user@example.com, footnote[^1], inline note^[inline], [@cite, p. 3], :smile:,
"quotes" and 'single' -- dashes --- and... ellipses.\\
Hard break.
Soft break\ttab.

[^1]: The note.

> Quote
>
> - list in quote

1. one
2. two
   - [ ] task
   - [x] done

Term
:   Definition

    indented code\twith tab

```python
def f(x):
    return x
```

~~~ {.haskell}
main = pure ()
~~~

| a | b |
|:--|--:|
| 1 | 2 |

+---+---+
| a | b |
+===+===+
| 1 | 2 |
+---+---+

  a   b
  --- ---
  1   2

| line block
|   indented

::: note
Div
:::

<div class="x">
html block
</div>

<!-- comment -->

* * *

[ref]: http://example.com
[ref] and [text][ref].

\\begin{equation}x\\end{equation}
"""


def train():
    from zurezor import convert
    sys.path.insert(0, os.path.join(ROOT, "bench"))
    import bench_html
    import bench_real
    texts = [SAMPLE, SAMPLE.replace("\n", "\r\n"), bench_html.corpus(0.05)]
    try:
        texts.append(bench_real.real_corpus(1))
    except SystemExit:
        pass
    for text in texts:
        for flavour in ("commonmark", "gfm", "markdown"):
            convert(flavour, "html", text)


def functions_run(callgrind_out):
    """Every function callgrind saw run (their mangled names)."""
    names, run = {}, set()
    with open(callgrind_out) as f:
        for line in f:
            m = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
            if m:
                kind, key, name = m.groups()
                if name:
                    names[key] = name
                if kind == "fn":
                    run.add(key)
    # callgrind marks levels of recursion with 'N
    return {names[key].split("'")[0] for key in run}


def module_functions(module_path):
    nm = subprocess.run(["nm", "--defined-only", module_path], check=True, capture_output=True,
                        text=True).stdout
    return {p[2] for p in (line.split() for line in nm.splitlines()) if len(p) == 3 and p[1] in "tTwW"}


def shorten(names, defined):
    """Cuts each name to the shortest prefix (of at least MIN_PREFIX characters) that matches no
    function of the module outside the list: instances of one template for one caller, and the
    visitors of one variant in one function, then take one line."""
    others = sorted(defined - set(names))

    def common(a, b):
        n = 0
        for x, y in zip(a, b):
            if x != y:
                break
            n += 1
        return n

    out = set()
    for n in names:
        i = bisect.bisect_left(others, n)
        near = [others[j] for j in (i - 1, i) if 0 <= j < len(others)]
        cut = max([MIN_PREFIX] + [common(n, o) + 1 for o in near])
        out.add(n if cut >= len(n) else n[:cut] + "*")
    # A prefix that takes another line's names makes that line redundant.
    kept = []
    for line in sorted(out):
        if kept and kept[-1].endswith("*") and line.startswith(kept[-1][:-1]):
            continue
        kept.append(line)
    return kept


def listed_patterns(script):
    """The section names the linker script lists, without their ".text." prefix."""
    with open(script) as f:
        return re.findall(r"\*\(\.text\.(\S+)\)", f.read())


def matches_any(pattern, names):
    """Whether the linker pattern (with * and ? wildcards) matches one of the sorted names."""
    if not any(c in pattern for c in "*?["):
        i = bisect.bisect_left(names, pattern)
        return i < len(names) and names[i] == pattern
    prefix = re.split(r"[*?\[]", pattern, maxsplit=1)[0]
    i = bisect.bisect_left(names, prefix)
    while i < len(names) and names[i].startswith(prefix):
        if fnmatch.fnmatchcase(names[i], pattern):
            return True
        i += 1
    return False


def check(module_path, script):
    """Prints the entries of the script that match no function of the module; always succeeds,
    since the linker ignores them."""
    try:
        names = sorted(module_functions(module_path))
    except (OSError, subprocess.CalledProcessError) as e:
        print("gen_hot_functions: cannot list the functions of %s (%s)" % (module_path, e))
        return
    patterns = listed_patterns(script)
    missing = [p for p in patterns if not matches_any(p, names)]
    if not missing:
        return
    print("warning: %d of the %d entries of %s name no function of the module (renamed or removed "
          "since the list was made); those functions are laid out with the rest of the code. "
          "Regenerate the list: PYTHONPATH=<build>/python python3 tools/gen_hot_functions.py > %s"
          % (len(missing), len(patterns), os.path.relpath(script, ROOT), os.path.relpath(script, ROOT)))
    for p in missing[:10]:
        print("  " + p)
    if len(missing) > 10:
        print("  ...")


def main():
    if sys.argv[1:] == ["--train"]:
        train()
        return
    if sys.argv[1:2] == ["--check"]:
        script = sys.argv[3] if len(sys.argv) > 3 else os.path.join(ROOT, "src", "hot_functions.ld")
        check(sys.argv[2], script)
        return
    import zurezor._native_wrapper as native
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", "--callgrind-out-file=" + out,
                        sys.executable, os.path.abspath(__file__), "--train"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        run = functions_run(out)
    defined = module_functions(native.__file__)
    names = set()
    for name in run & defined:
        if not name.startswith("_Z"):
            continue
        names.add(name)
        # Constructors and destructors are often emitted once, under their base-object names.
        for whole, base in (("C1E", "C2E"), ("C1I", "C2I"), ("D1E", "D2E")):
            if whole in name and name.replace(whole, base) in defined:
                names.add(name.replace(whole, base))
    # Functions that run once when the module loads stay where they are.
    names = [n for n in names if "exec_module" not in n and not n.startswith("PyInit")]
    names = shorten(sorted(names), defined)
    print("/* Generated by tools/gen_hot_functions.py: the functions that convert Markdown to HTML,")
    print("   laid out together at the front of the module's text. Do not edit by hand. */")
    print("SECTIONS")
    print("{")
    print("  .text.hot_paths :")
    print("  {")
    for n in names:
        print("    *(.text.%s)" % n)
    for p in FALLBACK_PATTERNS:
        print("    *(.text.%s)" % p)
    print("  }")
    print("}")
    print("INSERT BEFORE .text;")


if __name__ == "__main__":
    main()
