"""The outside parsers that judge lightweight markup, each run once over many texts.

Each judge returns, per text, the list of complaints its tool made (empty: accepted without a
warning), or None when the tool is not installed; callers skip naming the tool then. Slow-starting
tools (asciidoctor, Emacs) read every text in one process."""

import io
import json
import os
import pathlib
import re
import shutil
import subprocess
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
RENDER_PHP = "/usr/share/dokuwiki/bin/render.php"


def _write_all(d, texts, suffix):
    paths = []
    for i, t in enumerate(texts):
        p = os.path.join(d, "d%05d%s" % (i, suffix))
        with open(p, "w", encoding="utf-8") as f:
            f.write(t if t.endswith("\n") else t + "\n")
        paths.append(p)
    return paths


_ADOC_MESSAGE = re.compile(r"^asciidoctor: (WARNING|ERROR|FATAL): (?:.*/)?(d\d{5}\.adoc): (.*)$")


def asciidoctor_reports(texts, chunk=400):
    """Warnings and errors asciidoctor reports per text (`--failure-level=WARN -v`)."""
    exe = shutil.which("asciidoctor")
    if exe is None:
        return None
    out = [[] for _ in texts]
    with tempfile.TemporaryDirectory() as d:
        paths = _write_all(d, texts, ".adoc")
        index = {os.path.basename(p): i for i, p in enumerate(paths)}
        for start in range(0, len(paths), chunk):
            part = paths[start:start + chunk]
            r = subprocess.run([exe, "--failure-level=WARN", "-v", "-s", "-D", os.path.join(d, "html")] + part,
                               capture_output=True, text=True, timeout=600)
            for line in r.stderr.splitlines():
                m = _ADOC_MESSAGE.match(line)
                if m:
                    out[index[m.group(2)]].append(m.group(1) + ": " + m.group(3))
                elif line.startswith("asciidoctor: ") and ": INFO: " not in line:
                    raise AssertionError("asciidoctor message without a file: " + line)
    return out


def org_lint_reports(texts, skip=()):
    """What org-lint reports per text, as (checker, message) pairs, checkers in `skip` left out.

    One Emacs process reads every text (tests/org_lint.el); org-element parses each first."""
    exe = shutil.which("emacs")
    if exe is None:
        return None
    with tempfile.TemporaryDirectory() as d:
        paths = _write_all(d, texts, ".org")
        r = subprocess.run([exe, "--batch", "-Q", "-l", str(ROOT / "org_lint.el")] + paths,
                           capture_output=True, text=True, timeout=900)
        lines = r.stdout.splitlines()
        if len(lines) != len(texts):
            raise AssertionError("Emacs read %d of %d files: %s" % (len(lines), len(texts), r.stderr[-2000:]))
    return [[(c, msg) for c, _line, msg in json.loads(line) if c not in skip] for line in lines]


DOCUTILS_SETTINGS = {
    "halt_level": 5,
    "report_level": 2,  # warnings and worse are written to the stream
    "syntax_highlight": "none",  # no complaint about a missing highlighter or an unknown language
    "doctitle_xform": False,
    "file_insertion_enabled": False,
    "raw_enabled": True,
}


def docutils_reports(text):
    """The system messages (level 2 and up) docutils writes while it reads `text`, or None."""
    try:
        import docutils.core
    except ImportError:
        return None
    stream = io.StringIO()
    docutils.core.publish_doctree(text, settings_overrides=dict(DOCUTILS_SETTINGS, warning_stream=stream))
    return [line for line in stream.getvalue().splitlines() if re.search(r"\((WARNING|ERROR|SEVERE)/\d\)", line)]


def cmark_html(text):
    """cmark-gfm's HTML of a GFM text with raw HTML kept, or None without cmarkgfm."""
    try:
        import cmarkgfm
        from cmarkgfm.cmark import Options
    except ImportError:
        return None
    return cmarkgfm.github_flavored_markdown_to_html(text, options=Options.CMARK_OPT_UNSAFE)


def commonmark_html(text):
    """cmark's HTML of a CommonMark text (no GFM extensions), raw HTML kept, or None."""
    try:
        import cmarkgfm
        from cmarkgfm.cmark import Options
    except ImportError:
        return None
    return cmarkgfm.markdown_to_html(text, options=Options.CMARK_OPT_UNSAFE)


def dokuwiki_html(page):
    """DokuWiki's own rendering of a page, or None without php and the dokuwiki package."""
    if not (shutil.which("php") and os.path.exists(RENDER_PHP)):
        return None
    done = subprocess.run(["php", RENDER_PHP], input=page.encode(), capture_output=True, timeout=120)
    return done.stdout.decode()
