"""The outside judges of typeset output, shared by the case tables and the corpus test:
pdflatex (or lualatex) over many documents at once, and mandoc with groff over man pages.

pdflatex takes about a second a file, so documents are compiled together in one directory by a
small pool of workers; man pages are linted one after another (both tools are quick)."""

import concurrent.futures
import os
import re
import shutil
import subprocess

from test_latex_writer import tiny_png

LATEX_FLAGS = ["-halt-on-error", "-no-shell-escape", "-interaction=nonstopmode"]
# Two workers: CI machines may have two cores.
WORKERS = 2


class Compiled:
    def __init__(self, ok, log, text):
        self.ok = ok        # the engine finished without error and wrote the PDF
        self.log = log      # the first error with its context, or the log's end
        self.text = text    # the PDF's text (pdftotext), or None without the tool or a PDF


def first_error(log):
    lines = log.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("!"):
            return "\n".join(lines[i:i + 6])
    return "\n".join(lines[-20:])


def compile_all(documents, directory, engine="pdflatex", images=("img.png",)):
    """Compiles every (name, tex) pair in `directory` (a pathlib.Path); a dict name -> Compiled.
    The files named in `images` exist as small PNG pictures."""
    for image in images:
        (directory / image).write_bytes(tiny_png(4, 3))
    for name, tex in documents:
        (directory / (name + ".tex")).write_text(tex, encoding="utf-8")
    reads_pdf = shutil.which("pdftotext") is not None

    def run(name):
        # The log is captured, never written next to the job: hyperref reads <job>.out.
        done = subprocess.run([engine, *LATEX_FLAGS, name + ".tex"], cwd=directory, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=600)
        log = done.stdout.decode("utf-8", "replace")
        pdf = directory / (name + ".pdf")
        ok = done.returncode == 0 and pdf.exists()
        text = None
        if ok and reads_pdf:
            text = subprocess.run(["pdftotext", "-enc", "UTF-8", pdf.name, "-"], cwd=directory,
                                  capture_output=True, timeout=120).stdout.decode("utf-8", "replace")
        return name, Compiled(ok, "" if ok else first_error(log), text)

    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        return dict(pool.map(run, [name for name, _ in documents]))


# What mandoc and groff report about pages that are sound, each with the reason it stays.
ACCEPTED_MAN_MESSAGES = [
    # The writer reads no clock: a page has a date only when its document gives one, and
    # mandoc warns about an empty date field (and about any date it cannot parse) alike.
    re.compile(r"WARNING: missing date"),
    # A word longer than the line (a URL, a long identifier in code) cannot be broken.
    re.compile(r"STYLE: input text line longer than 80 bytes"),
    re.compile(r"warning \[[^]]*\]: can't break line"),
    re.compile(r"warning \[[^]]*\]: cannot adjust line"),
    # The title is the document's own text.
    re.compile(r"STYLE: lower case character in document title"),
]


def man_messages(page, path):
    """mandoc -T lint and groff's warnings (to standard error, groff exits 0) for a man page
    written to `path` (a pathlib.Path), minus the accepted ones: a list of lines."""
    path.write_text(page, encoding="utf-8")
    out = []
    if shutil.which("mandoc"):
        lint = subprocess.run(["mandoc", "-T", "lint", str(path)], capture_output=True, timeout=120)
        out += (lint.stdout + lint.stderr).decode("utf-8", "replace").splitlines()
    if shutil.which("groff"):
        groff = subprocess.run(["groff", "-k", "-man", "-Tutf8", "-ww", "-z", str(path)], capture_output=True,
                               timeout=120)
        out += groff.stderr.decode("utf-8", "replace").splitlines()
    return [line.replace(str(path), os.path.basename(path)) for line in out
            if line.strip() and not any(p.search(line) for p in ACCEPTED_MAN_MESSAGES)]
