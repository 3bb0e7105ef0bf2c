"""man reader throughput over the manual pages installed on this machine (/usr/share/man/*/*.gz,
`.so` redirections skipped). A benchmark, not a test: it prints MB/s and checks nothing.

    PYTHONPATH=build/dev/python python bench/bench_man.py [--to json] [--limit N]
"""

import argparse
import glob
import gzip
import time

import zurezor


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--to", default="json", help="output format (default json)")
    ap.add_argument("--limit", type=int, default=0, help="read at most this many pages")
    args = ap.parse_args()
    texts = []
    for path in sorted(glob.glob("/usr/share/man/*/*.gz")):
        raw = gzip.open(path).read()
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError:
            text = raw.decode("latin-1")
        if not text.lstrip().startswith(".so "):
            texts.append(text)
        if args.limit and len(texts) >= args.limit:
            break
    size = sum(len(t.encode()) for t in texts)
    start = time.perf_counter()
    for t in texts:
        zurezor.convert("man", args.to, t)
    elapsed = time.perf_counter() - start
    print("man -> %s: %d pages, %.1f MB in %.2f s: %.1f MB/s"
          % (args.to, len(texts), size / 1e6, elapsed, size / 1e6 / max(elapsed, 1e-9)))


if __name__ == "__main__":
    main()
