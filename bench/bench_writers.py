"""Every writer on the same Markdown source, beside the HTML writer: the Markdown files that
installed Debian packages ship under /usr/share/doc, joined to about --mb MB (as bench_real.py
gathers them). A benchmark, not a test: it prints figures and checks nothing.

For each writer: the best warm time of --repeat calls of convert("markdown", writer, source)
(reading included, the same for every row), as MB of source per second; the size of the output
per MB of source; and the peak resident memory of one cold call in a fresh process, above the
process with the source read, in MB per MB of source (Linux: VmHWM after a reset through
/proc/self/clear_refs). That peak holds the returned object, and a str is as wide as its widest
character: one emoji makes it four bytes a character, four times the UTF-8 output. So a second
peak column counts the finished output once, at its UTF-8 size: the peak less the returned
object's own size plus the output's bytes (the C++ buffer it was copied from still counts).
The "html" row comes first as the reference; the last column is each row's time over its time.

    PYTHONPATH=build/dev/python python3 bench/bench_writers.py [--mb 4] [--repeat 3]
        [--only docx,native,...] [--no-memory] [--source FILE]
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_real  # noqa: E402

# One name per writer (aliases that name the same output left out).
WRITERS = [
    "html", "asciidoc", "beamer", "commonmark", "commonmark_x", "docbook", "docbook5", "docx",
    "dokuwiki", "epub2", "epub3", "gfm", "html4", "ipynb", "jira", "json", "latex", "man",
    "markdown", "markdown_github", "markdown_mmd", "markdown_phpextra", "markdown_strict",
    "mediawiki", "native", "odt", "opml", "org", "plain", "revealjs", "rst", "rtf", "typst",
]

COLD = r"""
import sys
writer, path = sys.argv[1], sys.argv[2]
with open(path, encoding="utf-8") as f:
    text = f.read()
from zurezor import convert
""" + bench_real.PEAK_PROBE + r"""
before = reset_peak()
out = convert("markdown", writer, text)
peak = status("VmHWM") - before
size = len(out) if isinstance(out, bytes) else len(out.encode())
print(peak / 1e6, (peak - sys.getsizeof(out) + size) / 1e6)
"""


def cold_peak(writer, path):
    out = subprocess.run([sys.executable, "-c", COLD, writer, path], capture_output=True, text=True,
                         check=True)
    return [float(x) for x in out.stdout.split()]


def output_size(out):
    return len(out) if isinstance(out, bytes) else len(out.encode())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=float, default=4.0)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--only", default="", help="comma-separated writers (html is always measured)")
    ap.add_argument("--no-memory", action="store_true")
    ap.add_argument("--source", default="", help="a Markdown file to use instead of the corpus")
    args = ap.parse_args()
    from zurezor import convert
    writers = WRITERS
    if args.only:
        wanted = args.only.split(",")
        writers = ["html"] + [w for w in wanted if w != "html"]
    with tempfile.TemporaryDirectory() as tmp:
        path = args.source
        if not path:
            path = os.path.join(tmp, "source.md")
            with open(path, "w", encoding="utf-8") as f:
                f.write(bench_real.real_corpus(args.mb))
        with open(path, encoding="utf-8") as f:
            source = f.read()
        mb = len(source.encode()) / 1e6
        print("source: %.2f MB of Markdown" % mb)
        print("%-18s %8s %9s %10s %12s %12s %9s" % ("writer", "s", "MB/s", "out MB/MB", "peak MB/MB",
                                                     "output once", "x html"))
        reference = None
        for writer in writers:
            size = output_size(convert("markdown", writer, source)) / 1e6
            t = bench_real.best_time(lambda s: convert("markdown", writer, s), source, args.repeat)
            if reference is None:
                reference = t
            peaks = "%12s %12s" % ("", "")
            if not args.no_memory:
                peak, once = cold_peak(writer, path)
                peaks = "%12.1f %12.1f" % (peak / mb, once / mb)
            print("%-18s %8.3f %9.1f %10.2f %s %9.2f" % (writer, t, mb / t, size / mb, peaks,
                                                       t / reference), flush=True)


if __name__ == "__main__":
    main()
