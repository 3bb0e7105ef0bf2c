#!/usr/bin/env python3
"""Byte-identity check of a build: converts a fixed corpus through every reader and writer and
records a SHA-1 of each output (or of its exact error) in one TSV, so two builds can be compared.

    PYTHONPATH=before/python python3 tools/corpus_digest.py --write before.tsv
    PYTHONPATH=after/python  python3 tools/corpus_digest.py --compare before.tsv

Inputs (from --root, default this checkout; give a frozen copy to compare builds of different
checkouts on the same inputs):
  - every data file under tests/ and fuzz/ (sources such as .cpp/.py/.sh are left out): a text
    file goes through every text reader, a package (DOCX, ODT, EPUB, RTF) through its reader;
    each read goes to every writer under a few option sets (plain, standalone, one that reaches
    templates, table of contents, numbering, highlighting and math, one with other wrapping);
  - every string constant in the Python tests (the case tables): through every text reader to
    json, then that tree to native and html5; and where a reader is one its test module calls
    convert with, that tree to every writer, plain and standalone;
  - with --machine, documents installed on this machine (Markdown and HTML under /usr/share/doc,
    man pages, docutils' reStructuredText) through their own reader to every writer.

Each conversion runs in a worker process with a memory cap and a timeout; a conversion that
hangs or kills its worker is recorded as "timeout" or "crash" and the run goes on.

TSV columns: input id, reader, writer, option set, kind (ok, error, memory, timeout, crash),
SHA-1 (of the output, or of the error's type and text), and the start of the error text. A reader
named "X>json" converts the json tree of the row (X, json, d) instead of the input: a read is
paid once for many writers; where that read failed, the row repeats its result.
"""
import argparse
import ast
import glob
import gzip
import hashlib
import multiprocessing
import multiprocessing.connection
import os
import re
import signal
import sys
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

TEXT_READERS = [
    "commonmark", "commonmark_x", "csv", "docbook", "dokuwiki", "gfm", "html", "ipynb", "jira", "json",
    "latex", "man", "markdown", "markdown_github", "markdown_mmd", "markdown_phpextra", "markdown_strict",
    "mediawiki", "native", "opml", "org", "rst", "tsv", "typst",
]
PACKAGE_READERS = {".docx": "docx", ".odt": "odt", ".epub": "epub", ".rtf": "rtf"}
WRITERS = [
    "asciidoc", "beamer", "commonmark", "commonmark_x", "docbook", "docbook5", "docx", "dokuwiki", "epub",
    "epub2", "epub3", "gfm", "html", "html4", "html5", "ipynb", "jira", "json", "latex", "man", "markdown",
    "markdown_github", "markdown_mmd", "markdown_phpextra", "markdown_strict", "mediawiki", "native", "odt",
    "opml", "org", "plain", "revealjs", "rst", "rtf", "typst",
]
# Option sets: named so a row can be reproduced.
OPTION_SETS = {
    "d": {},
    "s": {"standalone": True},
    "sx": {"standalone": True, "toc": True, "toc_depth": 2, "number_sections": True,
           "highlight_style": "kate", "math_method": "katex",
           "variables": [("title-prefix", "P <&>"), ("lang", "de")],
           "metadata": [("title", "T <&> \"q\""), ("author", "A & B"), ("date", "2020-01-02")]},
    "w": {"wrap": "none", "columns": 30, "math_method": "mathjax", "idiomatic_highlight": True,
          "extensions": ["-smart"]},
    "p": {"wrap": "preserve", "math_method": "plain", "no_highlight": True, "standalone": True,
          "highlight_style": "pygments"},
}
FULL_SETS = ["d", "s", "sx", "w", "p"]
# Option sets a file's read takes to the writers through its json tree, so that its reader (an
# expensive Typst program, say) runs twice rather than five times; "w" changes a reader
# extension and so reads again.
VIA_SETS = {"sx", "p"}
# The packages are whole documents with or without "standalone"; "epub" is another name for
# "epub3": both are converted with the plain options only.
PACKAGE_WRITERS = {"docx", "odt", "epub", "epub2", "epub3"}
SOURCE_SUFFIXES = {".cpp", ".hpp", ".h", ".py", ".pyc", ".sh", ".java", ".class", ".el", ".cmake"}
SOURCE_NAMES = {"CMakeLists.txt"}
MAX_MACHINE = 120
MIN_LITERAL = 3
# Names, keys and single words of the tests: read by every reader, but not sent to every writer.
WORD = re.compile(rb"[\w.+/:-]*")


# ---------------------------------------------------------------- inputs

class Input:
    __slots__ = ("id", "data", "binary", "jobs")

    def __init__(self, id_, data, binary):
        self.id = id_
        self.data = data
        self.binary = binary
        self.jobs = []  # (reader, [(writer, option set, through the json tree), ...])


def short_hash(data):
    return hashlib.sha1(data).hexdigest()[:12]


def every_pair(sets, via=()):
    """(writer, option set, through json) for every writer."""
    return [(w, o, o in via) for w in WRITERS for o in sets
            if not (o == "s" and w in PACKAGE_WRITERS) and not (w == "epub" and o != "d")]


def data_files(root):
    out = []
    for top in ("tests", "fuzz"):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames[:] = sorted(d for d in dirnames if d not in ("__pycache__",))
            for name in sorted(filenames):
                suffix = os.path.splitext(name)[1].lower()
                if suffix in SOURCE_SUFFIXES or name in SOURCE_NAMES:
                    continue
                out.append(os.path.join(dirpath, name))
    return out


def file_inputs(root):
    for path in data_files(root):
        with open(path, "rb") as f:
            data = f.read()
        rel = os.path.relpath(path, root)
        suffix = os.path.splitext(path)[1].lower()
        inp = Input("file:%s@%s" % (rel, short_hash(data)), data, True)
        if suffix in PACKAGE_READERS:
            inp.jobs.append((PACKAGE_READERS[suffix], every_pair(FULL_SETS, VIA_SETS)))
        elif b"\0" in data:
            continue
        else:
            inp.binary = False
            for reader in TEXT_READERS:
                inp.jobs.append((reader, every_pair(FULL_SETS, VIA_SETS)))
        yield inp


def module_readers(tree):
    """The text readers a test module calls convert with (its string first arguments)."""
    found = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.Call) and node.args and isinstance(node.args[0], ast.Constant) \
                and isinstance(node.args[0].value, str):
            name = re.split(r"[+-]", node.args[0].value, maxsplit=1)[0]
            if name in TEXT_READERS:
                found.add(name)
    return found


def literal_inputs(root):
    """The string constants of the Python tests, each once, with the readers of the modules that
    hold it."""
    homes = {}
    for path in sorted(glob.glob(os.path.join(root, "tests", "python", "**", "*.py"), recursive=True)):
        with open(path, encoding="utf-8") as f:
            tree = ast.parse(f.read())
        readers = module_readers(tree) or {"markdown"}
        for node in ast.walk(tree):
            if isinstance(node, ast.Constant) and isinstance(node.value, (str, bytes)):
                value = node.value
                if len(value) < MIN_LITERAL:
                    continue
                if isinstance(value, str):
                    value = value.encode("utf-8", "surrogatepass")
                homes.setdefault(value, set()).update(readers)
    for value in sorted(homes):
        inp = Input("lit:%s" % short_hash(value), value, False)
        home = homes[value]
        for reader in TEXT_READERS:
            # Read once (to json); the other writers take that tree, so an expensive read (a
            # Typst program that runs to its allowance) is paid once per reader.
            pairs = [("json", "d", False)]
            if reader in home and not WORD.fullmatch(value):
                pairs += [pw for pw in every_pair(["d", "s"], {"d", "s"}) if pw[:2] != ("json", "d")]
            else:
                pairs += [("native", "d", True), ("html5", "d", True)]
            inp.jobs.append((reader, pairs))
        yield inp


def machine_inputs():
    found = []
    docs = sorted(glob.glob("/usr/share/doc/**/*.md", recursive=True))[:MAX_MACHINE]
    found += [(p, "markdown") for p in docs]
    pages = sorted(glob.glob("/usr/share/doc/**/*.html", recursive=True))[:MAX_MACHINE]
    found += [(p, "html") for p in pages]
    rst = sorted(glob.glob("/usr/share/doc/docutils-doc/**/*.txt", recursive=True)
                 + glob.glob("/usr/share/doc/docutils-doc/**/*.rst", recursive=True))[:MAX_MACHINE]
    found += [(p, "rst") for p in rst]
    mans = sorted(glob.glob("/usr/share/man/man1/*.1.gz"))[:MAX_MACHINE]
    found += [(p, "man") for p in mans]
    for path, reader in found:
        try:
            with (gzip.open if path.endswith(".gz") else open)(path, "rb") as f:
                data = f.read()
        except OSError:
            continue
        if b"\0" in data or len(data) > 400_000:
            continue
        inp = Input("machine:%s@%s" % (path, short_hash(data)), data, False)
        inp.jobs.append((reader, every_pair(["d", "s"])))
        yield inp


def all_inputs(root, machine):
    yield from file_inputs(root)
    yield from literal_inputs(root)
    if machine:
        yield from machine_inputs()


# ---------------------------------------------------------------- converting

def source_of(reader, data, binary):
    if reader in PACKAGE_READERS.values():
        return data
    if not binary:
        try:
            return data.decode("utf-8", "surrogatepass")
        except UnicodeDecodeError:  # a bytes constant of the tests that is not UTF-8
            pass
    return data.decode("utf-8", "replace")


def run_one(convert, reader, writer, opts, source):
    """((kind, sha1, note), output) of one conversion."""
    try:
        out = convert(reader, writer, source, **OPTION_SETS[opts])
    except MemoryError:
        return ("memory", "-", ""), None
    except Exception as e:  # noqa: BLE001 - the error is part of the output
        text = "%s: %s" % (type(e).__name__, e)
        note = "".join(c if c.isprintable() else " " for c in text[:80])
        return ("error", hashlib.sha1(text.encode("utf-8", "surrogatepass")).hexdigest(), note), None
    digest = hashlib.sha1(out.encode("utf-8", "surrogatepass") if isinstance(out, str) else out).hexdigest()
    return ("ok", digest, ""), out


def run_job(convert, reader, pairs, data, binary, skip, slot):
    """The rows of one job. A pair marked `via` converts the tree of the job's (reader, json,
    plain options) row, which is converted first; where that read failed, it repeats the read's
    result."""
    source = source_of(reader, data, binary)
    rows = [None] * len(pairs)
    tree = None
    read_row = None
    first = next((k for k, p in enumerate(pairs) if p == ("json", "d", False)), None)
    order = list(range(len(pairs)))
    if first is not None:
        order.remove(first)
        order.insert(0, first)
    for k in order:
        writer, opts, via = pairs[k]
        if k in skip:
            rows[k] = (skip[k], "-", "")
        else:
            if slot is not None:
                slot[0] = k
                slot[1] = time.monotonic()
            if via:
                rows[k] = run_one(convert, "json", writer, opts, tree)[0] if tree is not None else read_row
            else:
                rows[k], out = run_one(convert, reader, writer, opts, source)
                if k == first:
                    tree = out
        if k == first:
            read_row = rows[k]
    return rows


def worker_main(conn, slot, mem_mb):
    import resource
    if mem_mb:
        limit = mem_mb * 1024 * 1024
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    from zurezor import convert
    while True:
        job = conn.recv()
        if job is None:
            return
        job_id, data, binary, reader, pairs, skip = job
        rows = run_job(convert, reader, pairs, data, binary, skip, slot)
        slot[1] = 0.0
        conn.send((job_id, rows))


class Worker:
    def __init__(self, ctx, mem_mb):
        self.conn, child = ctx.Pipe()
        self.slot = ctx.Array("d", 2, lock=False)
        self.proc = ctx.Process(target=worker_main, args=(child, self.slot, mem_mb), daemon=True)
        self.proc.start()
        child.close()
        self.job = None

    def kill(self):
        try:
            os.kill(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.join()
        self.conn.close()


def run_all(inputs, jobs_n, timeout, mem_mb, progress=True):
    """Yields (input id, reader, writer, option set, kind, sha1, note) for every conversion."""
    ctx = multiprocessing.get_context("fork")
    # Job records: [job_id, data, binary, reader, pairs, {index: failure kind}, input id, retries].
    queue = []
    for inp in inputs:
        for reader, pairs in inp.jobs:
            queue.append([len(queue), inp.data, inp.binary, reader, pairs, {}, inp.id, 0])
    total = sum(len(j[4]) for j in queue)
    if progress:
        print("%d conversions in %d jobs" % (total, len(queue)), file=sys.stderr, flush=True)
    queue.reverse()
    workers = [Worker(ctx, mem_mb) for _ in range(jobs_n)]
    done = 0
    started = time.monotonic()
    last_report = started

    def give(w):
        if queue:
            job = queue.pop()
            w.job = job
            w.slot[1] = 0.0
            w.conn.send(tuple(job[:6]))
        else:
            w.job = None

    def fail(w, kind):
        """Replaces a worker that died or hung; the conversion it was in is recorded as `kind`
        and the job is done again without it."""
        job = w.job
        w.kill()
        w.job = None
        k = int(w.slot[0]) if w.slot[1] else None
        if k is None:
            # Died between conversions: nothing to blame; try the job again, and blame its first
            # open conversion only if that happens again.
            job[7] += 1
            if job[7] > 1:
                k = next((i for i in range(len(job[4])) if i not in job[5]), None)
        if k is not None:
            job[5][k] = kind
            writer, opts, via = job[4][k]
            print("%s: %s %s%s %s %s" % (kind, job[6], job[3], ">json" if via else "", writer, opts),
                  file=sys.stderr, flush=True)
        queue.append(job)
        return Worker(ctx, mem_mb)

    def hung(w, now):
        """Whether the worker has been in one conversion for longer than the timeout. It is
        stopped while the slot is read again, so that a conversion that ends meanwhile is not
        taken for a hang."""
        begun = w.slot[1]
        if not (w.job and begun and now - begun > timeout):
            return False
        try:
            os.kill(w.proc.pid, signal.SIGSTOP)
            os.waitpid(w.proc.pid, os.WUNTRACED)
        except (ProcessLookupError, ChildProcessError):
            return False
        if w.slot[1] == begun:
            return True
        os.kill(w.proc.pid, signal.SIGCONT)
        return False

    for w in workers:
        give(w)
    while any(w.job for w in workers):
        busy = [w for w in workers if w.job]
        waits = {w.conn: w for w in busy}
        waits.update({w.proc.sentinel: w for w in busy})
        ready = multiprocessing.connection.wait(list(waits), timeout=1.0)
        for r in ready:
            w = waits[r]
            if w.job is None:
                continue
            if r is w.conn:
                try:
                    job_id, rows = w.conn.recv()
                except (EOFError, OSError):
                    i = workers.index(w)
                    workers[i] = fail(w, "crash")
                    give(workers[i])
                    continue
                job = w.job
                for k, (writer, opts, via) in enumerate(job[4]):
                    reader = job[3] + ">json" if via else job[3]
                    kind, sha, note = rows[k]
                    yield (job[6], reader, writer, opts, kind, sha, note)
                done += len(job[4])
                give(w)
            elif not w.proc.is_alive():
                i = workers.index(w)
                workers[i] = fail(w, "crash")
                give(workers[i])
        now = time.monotonic()
        for i, w in enumerate(workers):
            if hung(w, now):
                workers[i] = fail(w, "timeout")
                give(workers[i])
        if progress and now - last_report > 30:
            last_report = now
            print("  %d / %d (%.0f s)" % (done, total, now - started), file=sys.stderr, flush=True)
    for w in workers:
        w.conn.send(None)
        w.proc.join(5)
    if progress:
        print("done: %d conversions in %.0f s" % (done, time.monotonic() - started), file=sys.stderr, flush=True)


# ---------------------------------------------------------------- modes

def key_of(row):
    return "\t".join(row[:4])


def write_rows(path, rows):
    rows = sorted(rows, key=key_of)
    with open(path, "w", encoding="utf-8") as f:
        f.write("# input\treader\twriter\toptions\tkind\tsha1\tnote\n")
        for row in rows:
            f.write("\t".join(row) + "\n")
    return rows


def read_rows(path):
    rows = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                continue
            parts = line.rstrip("\n").split("\t")
            rows["\t".join(parts[:4])] = parts[4:]
    return rows


def show_command(args, key):
    ident, reader, writer, opts = key.split("\t")
    return "PYTHONPATH=%s python3 %s --root %s --show '%s' %s %s %s" % (
        os.environ.get("PYTHONPATH", ""), os.path.relpath(__file__), args.root, ident, reader, writer, opts)


def compare(args, rows):
    before = read_rows(args.compare)
    differ = []
    compared = 0
    seen = set()
    for row in rows:
        key = key_of(row)
        seen.add(key)
        old = before.get(key)
        if old is None:
            continue
        compared += 1
        if old[:2] != list(row[4:6]):
            differ.append((key, old, row))
    only_before = 0 if args.filtered else len(before) - compared
    only_now = len(seen) - compared
    print("compared: %d" % compared)
    print("differ: %d" % len(differ))
    if only_before or only_now:
        print("only in %s: %d; only in this run: %d (inputs that changed or were added)" % (
            args.compare, only_before, only_now))
    for key, old, row in differ[:args.show_differences]:
        print("- %s" % key.replace("\t", " "))
        print("    before: %s %s %s" % (old[0], old[1], old[2] if len(old) > 2 else ""))
        print("    now:    %s %s %s" % (row[4], row[5], row[6]))
        print("    %s" % show_command(args, key))
    return 1 if differ else 0


def show(args):
    ident, reader, writer, opts = args.show
    for inp in all_inputs(args.root, True):
        if inp.id == ident:
            break
    else:
        sys.exit("no input %s under %s" % (ident, args.root))
    from zurezor import convert
    via = reader.endswith(">json")
    reader = reader[:-len(">json")] if via else reader
    source = source_of(reader, inp.data, inp.binary)
    try:
        if via:
            print("# convert(%r, 'json', <%d bytes>), then:" % (reader, len(inp.data)), file=sys.stderr)
            source, reader = convert(reader, "json", source), "json"
        print("# convert(%r, %r, <%d bytes>, **%r)" % (reader, writer, len(source), OPTION_SETS[opts]),
              file=sys.stderr)
        out = convert(reader, writer, source, **OPTION_SETS[opts])
    except Exception as e:  # noqa: BLE001
        print("%s: %s" % (type(e).__name__, e))
        return 0
    if isinstance(out, bytes):
        sys.stdout.flush()
        sys.stdout.buffer.write(out)
    else:
        sys.stdout.write(out)
    return 0


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    mode = p.add_mutually_exclusive_group(required=True)
    mode.add_argument("--write", metavar="FILE", help="write the digests of this build to FILE")
    mode.add_argument("--compare", metavar="FILE", help="compare this build with the digests in FILE")
    mode.add_argument("--show", nargs=4, metavar=("INPUT", "READER", "WRITER", "OPTIONS"),
                      help="print the output of one row")
    mode.add_argument("--list", action="store_true", help="print the inputs and their conversion counts")
    p.add_argument("--root", default=ROOT, help="checkout whose tests/ and fuzz/ are the inputs")
    p.add_argument("-j", type=int, default=2, help="worker processes (default 2)")
    p.add_argument("--timeout", type=float, default=60, help="seconds one conversion may take")
    p.add_argument("--mem-mb", type=int, default=2048, help="address-space cap of a worker")
    p.add_argument("--machine", action="store_true", help="add documents installed on this machine")
    p.add_argument("--match", metavar="REGEX", help="only inputs whose id matches")
    p.add_argument("--readers", help="only these readers (comma-separated)")
    p.add_argument("--writers", help="only these writers (comma-separated)")
    p.add_argument("--show-differences", type=int, default=20, metavar="N")
    args = p.parse_args()
    args.root = os.path.abspath(args.root)
    if args.show:
        return show(args)
    if args.compare:
        # Compare on the inputs the digests were made from.
        with open(args.compare, encoding="utf-8") as f:
            args.machine = args.machine or any("\tmachine:" in l or l.startswith("machine:") for l in f)
    inputs = list(all_inputs(args.root, args.machine))
    match = re.compile(args.match) if args.match else None
    readers = set(args.readers.split(",")) if args.readers else None
    writers = set(args.writers.split(",")) if args.writers else None
    args.filtered = bool(match or readers or writers)
    kept = []
    for inp in inputs:
        if match and not match.search(inp.id):
            continue
        jobs = []
        for reader, pairs in inp.jobs:
            if readers and reader not in readers:
                continue
            if writers:
                pairs = [pw for pw in pairs if pw[0] in writers or pw[:2] == ("json", "d")]
            if pairs:
                jobs.append((reader, pairs))
        inp.jobs = jobs
        if jobs:
            kept.append(inp)
    if args.list:
        for inp in kept:
            print("%s\t%d" % (inp.id, sum(len(p) for _, p in inp.jobs)))
        return 0
    rows = list(run_all(kept, args.j, args.timeout, args.mem_mb))
    kinds = {}
    for row in rows:
        kinds[row[4]] = kinds.get(row[4], 0) + 1
    failed_reads = {(r[0], r[1] + ">json") for r in rows if r[2:4] == ("json", "d") and r[4] != "ok"}
    repeats = sum(1 for r in rows if (r[0], r[1]) in failed_reads)
    print("outputs: %d (%s); conversions run: %d (the other %d repeat a read that failed)" % (
        len(rows), ", ".join("%s %d" % kv for kv in sorted(kinds.items())), len(rows) - repeats, repeats))
    if args.write:
        write_rows(args.write, rows)
        return 0
    return compare(args, rows)


if __name__ == "__main__":
    sys.exit(main())
