"""Markdown to HTML on real documents, beside cmarkgfm: the Markdown files that installed Debian
packages ship under /usr/share/doc, each cut to at most 64 KB at a blank line and joined until the
corpus reaches the asked size. Prints the best warm time per flavour, the ratio of cmarkgfm's time
to ours (above 1.0 means we are faster), and with --memory the peak memory of one cold call in a
fresh process per size, in MB per MB of input (Linux: the high-water mark VmHWM is reset before
the call through /proc/self/clear_refs and read after it, less the resident size before it). A benchmark, not a test: it checks nothing.

    PYTHONPATH=build/dev/python python bench/bench_real.py [--mb 4] [--repeat 5] [--memory 1,4,16]
        [--linear 1,4,16]   warm time per MB at each size, for the corpus of that size and for
                            the 1 MB corpus repeated to it (the same text, so only the size grows)
        [--synthetic]   use bench_html.py's generated corpus instead of the real files
"""

import argparse
import gzip
import os
import subprocess
import sys
import tempfile
import time

DOC_ROOT = "/usr/share/doc"
CUT = 64 * 1024


def doc_files():
    found = []
    for root, _dirs, files in os.walk(DOC_ROOT):
        for f in files:
            if f.endswith(".md") or f.endswith(".md.gz"):
                found.append(os.path.join(root, f))
    return sorted(found)


def read_doc(path):
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    text = data.decode("utf-8", "replace").replace("\r\n", "\n")
    if len(text) > CUT:
        cut = text.rfind("\n\n", 0, CUT)
        text = text[: cut if cut > 0 else CUT]
    return text


def real_corpus(megabytes):
    docs = [read_doc(p) for p in doc_files()]
    docs = [d for d in docs if d.strip()]
    if not docs:
        raise SystemExit("no Markdown files under " + DOC_ROOT)
    parts, size, i = [], 0, 0
    while size < megabytes * 1_000_000:
        d = docs[i % len(docs)]
        parts.append(d)
        size += len(d.encode()) + 2
        i += 1
    return "\n\n".join(parts)


def synthetic_corpus(megabytes):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import bench_html
    return bench_html.corpus(megabytes)


def corpus(megabytes, synthetic):
    return synthetic_corpus(megabytes) if synthetic else real_corpus(megabytes)


def best_time(fn, text, repeat):
    fn(text)
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn(text)
        best = min(best, time.perf_counter() - t0)
    return best


def timing(args):
    from zurezor import convert
    import cmarkgfm
    text = corpus(args.mb, args.synthetic)
    mb = len(text.encode()) / 1e6
    print("corpus: %.2f MB (%s)" % (mb, "synthetic" if args.synthetic else "real"))
    peer = {
        "commonmark": best_time(cmarkgfm.markdown_to_html, text, args.repeat),
        "gfm": best_time(cmarkgfm.github_flavored_markdown_to_html, text, args.repeat),
    }
    print("%-12s %8.3f s  %7.1f MB/s" % ("cmark cm", peer["commonmark"], mb / peer["commonmark"]))
    print("%-12s %8.3f s  %7.1f MB/s" % ("cmark gfm", peer["gfm"], mb / peer["gfm"]))
    for flavour in ("commonmark", "gfm", "markdown"):
        t = best_time(lambda s: convert(flavour, "html", s), text, args.repeat)
        print("%-12s %8.3f s  %7.1f MB/s  %.2fx cmark cm  %.2fx cmark gfm"
              % (flavour, t, mb / t, peer["commonmark"] / t, peer["gfm"] / t))


# For a measuring child: status(key) reads /proc/self/status, and reset_peak() gives the resident
# size from which the call's peak, status("VmHWM"), is to be counted.
PEAK_PROBE = r"""
def status(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) * 1024
    raise SystemExit("no " + key + " in /proc/self/status")
# The high-water mark so far (start-up, imports, reading) would hide a smaller peak of the call:
# Linux resets it to the present resident size on "5" in clear_refs. It is read as VmHWM, which
# (unlike getrusage's ru_maxrss) does not keep the size of the process this one was forked from.
def reset_peak():
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    return status("VmRSS")
"""

COLD = r"""
import sys, time
what, path = sys.argv[1], sys.argv[2]
with open(path, encoding="utf-8") as f:
    text = f.read()
if what == "cmark":
    import cmarkgfm
    fn = cmarkgfm.markdown_to_html
else:
    from zurezor import convert
    fn = lambda s: convert(what, "html", s)
""" + PEAK_PROBE + r"""
before = reset_peak()
t0 = time.perf_counter()
fn(text)
t = time.perf_counter() - t0
peak = status("VmHWM")
print(len(text.encode()) / 1e6, (peak - before) / 1e6, t)
"""


def memory(args):
    # Each size is written to a file first: the measuring process reads it whole and holds no
    # garbage from building the corpus that the call could reuse unseen.
    sizes = [float(s) for s in args.memory.split(",")]
    print("cold call, fresh process: peak resident memory above the process with the input "
          "read, MB per MB of input; time of the call")
    paths = {}
    with tempfile.TemporaryDirectory() as tmp:
        for mb in sizes:
            paths[mb] = os.path.join(tmp, "corpus-%g.md" % mb)
            with open(paths[mb], "w", encoding="utf-8") as f:
                f.write(corpus(mb, args.synthetic))
        for what in ("commonmark", "gfm", "markdown", "cmark"):
            row = []
            for mb in sizes:
                out = subprocess.run([sys.executable, "-c", COLD, what, paths[mb]], capture_output=True,
                                     text=True, check=True).stdout.split()
                size, peak, t = float(out[0]), float(out[1]), float(out[2])
                row.append("%5g MB: %5.1fx %6.2f s" % (mb, peak / size, t))
            print("%-11s %s" % (what, "   ".join(row)))


def linear(args):
    from zurezor import convert
    import cmarkgfm
    sizes = [int(s) for s in args.linear.split(",")]
    fns = [("cmark cm", cmarkgfm.markdown_to_html)]
    fns += [(f, (lambda f: lambda s: convert(f, "html", s))(f)) for f in ("commonmark", "gfm", "markdown")]
    base = corpus(1, args.synthetic)
    print("warm time per MB (ms), best of %d; last column: largest size over 1 MB" % args.repeat)
    for label, make in (("corpus of the size", lambda mb: corpus(mb, args.synthetic)),
                        ("1 MB repeated", lambda mb: "\n\n".join([base] * mb))):
        texts = {mb: make(mb) for mb in sizes}
        print(label)
        for name, fn in fns:
            per = [best_time(fn, texts[mb], args.repeat) * 1e3 / (len(texts[mb].encode()) / 1e6)
                   for mb in sizes]
            print("  %-11s %s   %.2fx" % (name, "  ".join("%3d MB: %5.1f" % (mb, t) for mb, t in zip(sizes, per)),
                                        per[-1] / per[0]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=float, default=4.0)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--memory", default="", help="sizes in MB for cold-call peak memory, e.g. 1,4,16")
    ap.add_argument("--linear", default="", help="sizes in MB for warm time per MB, e.g. 1,4,16")
    ap.add_argument("--synthetic", action="store_true")
    args = ap.parse_args()
    if args.memory:
        memory(args)
    elif args.linear:
        linear(args)
    else:
        timing(args)


if __name__ == "__main__":
    main()
