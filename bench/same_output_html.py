"""Same-output check for the HTML reader (which also reads every EPUB chapter): prints one line per
input, its name and a digest of the JSON tree the reader gives (or its error), with and without
raw HTML. Run it against two builds and compare:

    PYTHONPATH=old/python python3 bench/same_output_html.py > old.txt
    PYTHONPATH=new/python python3 bench/same_output_html.py > new.txt
    diff old.txt new.txt

Inputs: the HTML fixtures under tests/data, HTML pages installed under /usr/share/doc (up to a few
hundred), the pages bench_packages.py cached (when present), and damaged copies of the smaller
ones (markup characters dropped or doubled, stray end tags, elements nested past the tree's depth
limit, carriage returns, references cut short).
"""
import glob
import os
import random
import sys

from same_output_packages import ROOT, digest

MAX_PAGES = 400


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace")


def inputs():
    paths = sorted(glob.glob(os.path.join(ROOT, "tests", "data", "**", "*.html"), recursive=True))
    docs = sorted(glob.glob("/usr/share/doc/**/*.html", recursive=True))
    paths += docs[:MAX_PAGES]
    paths += sorted(glob.glob("/tmp/zurezor-bench-packages/*.html"))
    for path in paths:
        try:
            yield path, read_text(path)
        except OSError:
            continue


PIECES = ["<", ">", "</", "/>", "&", "&amp", "&#x", '"', "'", "<!--", "<![CDATA[", "<?", "</p>", "</div>",
          "<p>", "<li>", "<td>", "<dt>", "</a>", "<a href=x>", "\r", "\r\n", "<br>", "<br/>", "<script>",
          "</span>", "<SPAN CLASS=\"A b\">", "<img src=i.png>"]


def damaged(text, rnd):
    for k in range(12):
        t = list(text)
        kind = k % 4
        if kind == 0:
            for _ in range(rnd.randint(1, 8)):
                i = rnd.randrange(len(t)) if t else 0
                if t and t[i] in "<>/\"'=&;":
                    del t[i]
        elif kind == 1:
            for _ in range(rnd.randint(1, 12)):
                t.insert(rnd.randrange(len(t) + 1), rnd.choice(PIECES))
        elif kind == 2:
            t.insert(rnd.randrange(len(t) + 1), "<div><b>" * rnd.choice([10, 300, 700]) + "deep")
        else:
            t = t[: rnd.randrange(len(t) + 1)]
        yield k, "".join(t)


def main():
    rnd = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
    for name, text in inputs():
        print(name, digest("html", text), digest("html+raw_html", text))
        if len(text) < 60_000:
            for k, broken in damaged(text, rnd):
                print("%s damaged %d" % (name, k), digest("html", broken), digest("html+raw_html", broken))


if __name__ == "__main__":
    main()
