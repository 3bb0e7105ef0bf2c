"""Same-output check for the package readers (DOCX, ODT, EPUB): prints one line per input, the
input's name and a digest of the JSON tree the reader gives (or its error). Run it against two
builds and compare:

    PYTHONPATH=old/python python3 bench/same_output_packages.py > old.txt
    PYTHONPATH=new/python python3 bench/same_output_packages.py > new.txt
    diff old.txt new.txt

Inputs: the fixtures under tests/data, the packages bench_packages.py cached (when present),
packages our writers make from the test corpora, and for each of those a few hundred damaged
copies (the main part cut short, markup characters dropped or doubled, elements nested deep), so
that the tolerant parse is compared on broken markup too, and small random documents dense in
nested run formatting.
"""
import glob
import hashlib
import io
import os
import random
import sys
import zipfile

from zurezor import convert

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
MAIN = {"docx": "word/document.xml", "odt": "content.xml"}


def digest(fmt, data):
    try:
        out = convert(fmt, "json", data)
    except Exception as e:  # noqa: BLE001 - the error is part of the output
        out = "error: %s" % e
    return hashlib.sha1(out.encode("utf-8", "surrogatepass")).hexdigest()


def inputs():
    for fmt in ("docx", "odt", "epub"):
        for path in sorted(glob.glob(os.path.join(ROOT, "tests", "data", fmt, "*." + fmt))):
            yield os.path.relpath(path, ROOT), fmt, open(path, "rb").read()
        for path in sorted(glob.glob(os.path.join("/tmp/zurezor-bench-packages", "*." + fmt))):
            yield path, fmt, open(path, "rb").read()
    sources = [("corpus.json", "json"), ("round_trip.md", "markdown")]
    sources += [(os.path.relpath(p, os.path.join(ROOT, "tests", "data")), "markdown")
                for p in sorted(glob.glob(os.path.join(ROOT, "tests", "data", "markdown", "*.md")))]
    for name, src in sources:
        text = open(os.path.join(ROOT, "tests", "data", name), encoding="utf-8").read()
        for fmt in ("docx", "odt", "epub"):
            yield "%s -> %s" % (name, fmt), fmt, convert(src, fmt, text)


WORDS = ["a", "bb", "ccc", " ", "  ", "*", "**", "~~", "^", "~", "[x]{.s}", "[y]{custom-style=\"Q\"}", "`c`",
         "\n", "\n\n", "$x^2$", "[l](http://u)", "^[note *n*]"]


def random_documents(rnd, count):
    """Small documents dense in nested run formatting, written as packages by our writers."""
    for k in range(count):
        text = "".join(rnd.choice(WORDS) for _ in range(rnd.randint(1, 60)))
        for fmt in ("docx", "odt"):
            yield "random %d -> %s" % (k, fmt), fmt, convert("markdown", fmt, text)


def damaged(data, fmt, rnd):
    """Copies of a package whose main part is broken in one of several ways."""
    z = zipfile.ZipFile(io.BytesIO(data))
    entries = {n: z.read(n) for n in z.namelist()}
    main = MAIN.get(fmt)
    if fmt == "epub":
        main = next((n for n in entries if n.endswith(".xhtml") and "nav" not in n), None)
    if not main or main not in entries:
        return
    text = entries[main]
    for k in range(60):
        t = bytearray(text)
        kind = k % 6
        if kind == 0:
            t = t[: rnd.randrange(len(t) + 1)]
        elif kind == 1:
            for _ in range(rnd.randint(1, 8)):
                i = rnd.randrange(len(t)) if t else 0
                if t and t[i] in b"<>/\"'=&;":
                    del t[i]
        elif kind == 2:
            for _ in range(rnd.randint(1, 8)):
                i = rnd.randrange(len(t) + 1)
                t[i:i] = rnd.choice([b"<", b">", b"</", b"/>", b"&", b'"', b"<!--", b"<![CDATA[", b"<?"])
        elif kind == 3:
            i = rnd.randrange(len(t) + 1)
            t[i:i] = b"<x:e>" * rnd.choice([10, 300, 3100]) + b"deep"
        elif kind == 4:
            i = rnd.randrange(len(t) + 1)
            t[i:i] = rnd.choice([b"</w:body><w:body>", b"<w:body/>", b"</office:text>", b"<office:body>",
                                 b"<text:p>t</text:p>", b"\xff\xfe", b"&#0;&lt;&#x1F600;"])
        else:
            cut = rnd.randrange(len(t) + 1)
            t = t[:cut] + t[cut:][::-1][:50] + t[cut:]
        out = dict(entries)
        out[main] = bytes(t)
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as w:
            for n, b in out.items():
                w.writestr(n, b)
        yield k, buf.getvalue()


def main():
    rnd = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
    for name, fmt, data in random_documents(rnd, 1500):
        print(name, digest(fmt, data))
        for opts in ("docx+styles",) if fmt == "docx" else ():
            print(name, opts, digest(opts, data))
    for name, fmt, data in inputs():
        print(name, digest(fmt, data))
        if len(data) < 400_000:
            for k, broken in damaged(data, fmt, rnd):
                print("%s damaged %d" % (name, k), digest(fmt, broken))


if __name__ == "__main__":
    main()
