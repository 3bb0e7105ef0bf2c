"""DOCX, ODT and EPUB reader throughput and peak memory, beside the text readers, on realistic
documents. A benchmark, not a test: it prints figures and checks nothing.

The documents: the Markdown files that installed Debian packages ship under /usr/share/doc (as in
bench_real.py), joined to about --mb MB of source. From that source the packages are made twice:
by our own writers (markdown -> docx, odt, epub) and by LibreOffice (our HTML of the same text,
opened as a Writer document and converted by `soffice --headless --convert-to docx|odt|epub`). The packages are cached in
--cache so that LibreOffice runs once per size.

Speed is MB of package bytes per second (best warm time of --repeat calls, to json). Memory is
the peak resident memory of one cold call in a fresh process, above the process with the input
read, in MB per MB of package (Linux: VmHWM after a reset through /proc/self/clear_refs).

    PYTHONPATH=build/dev/python python3 bench/bench_packages.py [--mb 4] [--repeat 3]
        [--cache /tmp/zurezor-bench-packages] [--no-memory] [--only docx,odt,epub]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_real  # noqa: E402


def make_packages(mb, cache):
    from zurezor import convert
    os.makedirs(cache, exist_ok=True)
    tag = "%gmb" % mb
    source_path = os.path.join(cache, "source-%s.md" % tag)
    if not os.path.exists(source_path):
        with open(source_path, "w", encoding="utf-8") as f:
            f.write(bench_real.real_corpus(mb))
    with open(source_path, encoding="utf-8") as f:
        source = f.read()
    found = {}
    for fmt in ("docx", "odt", "epub"):
        path = os.path.join(cache, "ours-%s.%s" % (tag, fmt))
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(convert("markdown", fmt, source))
        found[("ours", fmt)] = path
    if shutil.which("soffice"):
        html = os.path.join(cache, "lo-%s.html" % tag)
        if not os.path.exists(html):
            with open(html, "w", encoding="utf-8") as f:
                f.write(convert("markdown", "html", source, standalone=True))
        for fmt in ("docx", "odt", "epub"):
            path = os.path.join(cache, "lo-%s.%s" % (tag, fmt))
            if not os.path.exists(path):
                with tempfile.TemporaryDirectory() as tmp:
                    subprocess.run(["soffice", "-env:UserInstallation=file://" + tmp + "/profile",
                                    "--headless", "--infilter=HTML (StarWriter)", "--convert-to", fmt, "--outdir", tmp, html],
                                   capture_output=True, check=True, timeout=1800)
                    shutil.move(os.path.join(tmp, os.path.basename(html)[:-5] + "." + fmt), path)
            found[("libreoffice", fmt)] = path
    else:
        print("soffice not installed: LibreOffice packages left out")
    return source, found


def best_time(fn, repeat):
    """The best warm time of fn() (bench_real's, for a call without an argument)."""
    return bench_real.best_time(lambda _: fn(), None, repeat)


COLD = r"""
import sys, time
fmt, path = sys.argv[1], sys.argv[2]
with open(path, "rb") as f:
    data = f.read()
if fmt in ("markdown", "html"):
    data = data.decode("utf-8")
from zurezor import convert
def status(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) * 1024
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")
before = status("VmRSS")
convert(fmt, "json", data)
print((status("VmHWM") - before) / 1e6)
"""


def cold_peak(fmt, path):
    out = subprocess.run([sys.executable, "-c", COLD, fmt, path], capture_output=True, text=True, check=True)
    return float(out.stdout.split()[0])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=float, default=4.0)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--cache", default=os.path.join(tempfile.gettempdir(), "zurezor-bench-packages"))
    ap.add_argument("--no-memory", action="store_true")
    ap.add_argument("--only", default="docx,odt,epub")
    args = ap.parse_args()
    from zurezor import convert
    source, packages = make_packages(args.mb, args.cache)
    only = args.only.split(",")
    print("source: %.2f MB of Markdown" % (len(source.encode()) / 1e6))
    print("%-24s %8s %9s %9s %12s" % ("reader / package", "MB", "s", "MB/s", "peak MB/MB"))
    html = convert("markdown", "html", source)
    texts = {"markdown": (source, os.path.join(args.cache, "source-%gmb.md" % args.mb))}
    html_path = os.path.join(args.cache, "ours-%gmb.html" % args.mb)
    with open(html_path, "w", encoding="utf-8") as f:
        f.write(html)
    texts["html"] = (html, html_path)
    for fmt, (text, path) in texts.items():
        size = len(text.encode()) / 1e6
        t = best_time(lambda: convert(fmt, "json", text), args.repeat)
        peak = "" if args.no_memory else "%12.1f" % (cold_peak(fmt, path) / size)
        print("%-24s %8.2f %9.3f %9.1f %s" % (fmt + " (text)", size, t, size / t, peak))
    for (maker, fmt), path in sorted(packages.items(), key=lambda kv: (kv[0][1], kv[0][0])):
        if fmt not in only:
            continue
        with open(path, "rb") as f:
            data = f.read()
        size = len(data) / 1e6
        t = best_time(lambda: convert(fmt, "json", data), args.repeat)
        peak = "" if args.no_memory else "%12.1f" % (cold_peak(fmt, path) / size)
        print("%-24s %8.2f %9.3f %9.1f %s" % (fmt + " (" + maker + ")", size, t, size / t, peak))


if __name__ == "__main__":
    main()
