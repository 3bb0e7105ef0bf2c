"""The outside parsers that judge lightweight markup, each run once over many texts.

A judge returns None when its tool is not installed (callers skip, naming the tool). The slow
starters (asciidoctor, Emacs) read every text in one process; `start_*` begins that process in
the background and returns a function that waits for it, so that other judging can go on
meanwhile."""

import glob
import io
import json
import os
import re
import shutil
import subprocess
import tempfile

from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
RENDER_PHP = "/usr/share/dokuwiki/bin/render.php"


def debian_markdown_documents():
    """(path, text) of the Markdown documents under /usr/share/doc, in path order; the few
    change logs over 200 kB are left out, so that no test reading them all is slow."""
    out = []
    for path in sorted(glob.glob("/usr/share/doc/**/*.md", recursive=True)):
        try:
            if os.path.getsize(path) > 200000:
                continue
            with open(path, encoding="utf-8") as f:
                out.append((path, f.read()))
        except (UnicodeDecodeError, OSError):
            continue
    return out


def _write_all(d, texts, suffix):
    paths = []
    for i, t in enumerate(texts):
        p = os.path.join(d, "d%05d%s" % (i, suffix))
        with open(p, "w", encoding="utf-8") as f:
            f.write(t if t.endswith("\n") else t + "\n")
        paths.append(p)
    return paths


_ADOC_MESSAGE = re.compile(r"^asciidoctor: (WARNING|ERROR|FATAL): (?:.*/)?(d\d{5})\.adoc: (.*)$")


def start_asciidoctor(texts):
    """asciidoctor (`--failure-level=WARN -v`) over every text in one process. The returned
    function waits and gives per text (messages, html): its warnings and errors, and the body
    it made. None without asciidoctor."""
    exe = shutil.which("asciidoctor")
    if exe is None:
        return None
    d = tempfile.TemporaryDirectory()
    paths = _write_all(d.name, texts, ".adoc")
    out_dir = os.path.join(d.name, "html")
    err_path = os.path.join(d.name, "err.txt")
    with open(err_path, "w") as err:
        proc = subprocess.Popen([exe, "--failure-level=WARN", "-v", "-s", "-D", out_dir] + paths,
                                stdout=subprocess.DEVNULL, stderr=err, stdin=subprocess.DEVNULL)

    def wait():
        with d:
            proc.wait(timeout=900)
            err = Path(err_path).read_text(encoding="utf-8", errors="replace")
            messages = {os.path.basename(p)[:-5]: [] for p in paths}
            for line in err.splitlines():
                m = _ADOC_MESSAGE.match(line)
                if m:
                    messages[m.group(2)].append(m.group(1) + ": " + m.group(3))
                elif line.startswith("asciidoctor: ") and ": INFO: " not in line:
                    raise AssertionError("asciidoctor message without a file: " + line)
            out = []
            for p in paths:
                stem = os.path.basename(p)[:-5]
                html = Path(out_dir, stem + ".html")
                out.append((messages[stem], html.read_text(encoding="utf-8") if html.exists() else ""))
            return out
    return wait


def start_emacs_org(texts):
    """Emacs Org over every text in one process (tests/org_lint.el). The returned function
    waits and gives per text {"lint": [[checker, line, message]...], "elements": [[type,
    detail]...]}. None without Emacs."""
    exe = shutil.which("emacs")
    if exe is None:
        return None
    d = tempfile.TemporaryDirectory()
    paths = _write_all(d.name, texts, ".org")
    # Into files, not pipes: a full pipe would stop Emacs until the caller waits.
    out_path, err_path = os.path.join(d.name, "out.json"), os.path.join(d.name, "err.txt")
    with open(out_path, "w") as out, open(err_path, "w") as err:
        proc = subprocess.Popen([exe, "--batch", "-Q", "-l", str(ROOT / "org_lint.el")] + paths,
                                stdout=out, stderr=err, stdin=subprocess.DEVNULL)

    def wait():
        with d:
            proc.wait(timeout=900)
            lines = Path(out_path).read_text(encoding="utf-8").splitlines()
            err = Path(err_path).read_text(encoding="utf-8", errors="replace")
            if len(lines) != len(texts):
                raise AssertionError("Emacs read %d of %d files: %s" % (len(lines), len(texts), err[-2000:]))
            return [json.loads(line) for line in lines]
    return wait


DOCUTILS_SETTINGS = {
    "halt_level": 5,
    "report_level": 2,  # warnings and worse are written to the stream
    "syntax_highlight": "none",  # no complaint about a missing highlighter or an unknown language
    "doctitle_xform": False,
    "file_insertion_enabled": False,
}


def docutils_read(text):
    """(doctree, system messages of level 2 and up) of docutils reading `text`; None without
    docutils."""
    try:
        import docutils.core
    except ImportError:
        return None
    stream = io.StringIO()
    tree = docutils.core.publish_doctree(text, settings_overrides=dict(DOCUTILS_SETTINGS, warning_stream=stream))
    messages = [line for line in stream.getvalue().splitlines() if re.search(r"\((WARNING|ERROR|SEVERE)/\d\)", line)]
    return tree, messages


def cmark_html(text, gfm=True):
    """cmark's HTML of a text, raw HTML kept (GFM extensions on when `gfm`); None without
    cmarkgfm."""
    try:
        import cmarkgfm
        from cmarkgfm.cmark import Options
    except ImportError:
        return None
    render = cmarkgfm.github_flavored_markdown_to_html if gfm else cmarkgfm.markdown_to_html
    return render(text, options=Options.CMARK_OPT_UNSAFE)


def dokuwiki_html(page):
    """DokuWiki's own rendering of a page; None without php and the dokuwiki package."""
    if not (shutil.which("php") and os.path.exists(RENDER_PHP)):
        return None
    done = subprocess.run(["php", RENDER_PHP], input=page.encode(), capture_output=True, timeout=120)
    return done.stdout.decode()
