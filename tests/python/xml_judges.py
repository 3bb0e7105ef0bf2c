"""The outside tools that judge XML, EPUB and DOCX output, each run over many files at once.

Every function takes paths and returns, per path, the list of complaints (empty: accepted). A
test calls `require(tool)` first: it skips, naming the tool, when the tool is not installed.
"""
import concurrent.futures
import os
import re
import shutil
import subprocess

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
EPUBCHECK_JAR = "/usr/share/java/epubcheck.jar"
DOCBOOK5_RNG = "/usr/share/xml/docbook/schema/rng/5.0/docbook.rng"
# Generous bounds that only catch a hung tool.
TIMEOUT = 1800


def available(tool):
    if tool == "epubcheck":
        return bool(shutil.which("java")) and os.path.exists(EPUBCHECK_JAR)
    if tool == "jing":
        return bool(shutil.which("jing")) and os.path.exists(DOCBOOK5_RNG)
    if tool == "xmllint-xhtml":
        return bool(shutil.which("xmllint")) and os.path.exists("/usr/share/xml/w3c-sgml-lib")
    if tool == "soffice":
        return bool(shutil.which("soffice"))
    if tool == "python-docx":
        try:
            import docx  # noqa: F401
        except ImportError:
            return False
        return True
    if tool == "html5lib":
        try:
            import html5lib  # noqa: F401
        except ImportError:
            return False
        return True
    return bool(shutil.which(tool))


def require(*tools):
    for tool in tools:
        if not available(tool):
            pytest.skip("%s not installed" % tool)


def epubcheck(paths, processes=2):
    """Errors and fatal errors of epubcheck per book (warnings pass). The books share one
    directory; `processes` Java processes split them."""
    if not paths:
        return {}
    directory = os.path.dirname(paths[0])
    assert all(os.path.dirname(p) == directory for p in paths)
    names = [os.path.basename(p) for p in paths]
    classpath = EPUBCHECK_JAR + os.pathsep + os.path.join(HERE, "judges")

    def run(share):
        if not share:
            return "", ""
        r = subprocess.run(["java", "-cp", classpath, "EpubBatch"] + share, cwd=directory,
                           capture_output=True, text=True, timeout=TIMEOUT)
        return r.stdout, r.stderr

    shares = [names[k::processes] for k in range(processes)]
    with concurrent.futures.ThreadPoolExecutor(processes) as pool:
        outputs = list(pool.map(run, shares))
    result = {}
    for stdout, stderr in outputs:
        messages = {}
        for line in stderr.splitlines():
            m = re.match(r"(ERROR|FATAL)\(([^)]*)\): (?:\./)?([^/(]+\.epub)", line)
            if m:
                messages.setdefault(m.group(3), []).append(line)
        for line in stdout.splitlines():
            m = re.match(r"@@ (PASS|FAIL) (.*)$", line)
            if m:
                name = m.group(2)
                result[os.path.join(directory, name)] = [] if m.group(1) == "PASS" else \
                    messages.get(name, ["epubcheck failed the book"])
    for p in paths:
        result.setdefault(p, ["epubcheck gave no verdict"])
    return result


def _per_file(paths, text, pattern=r"^(/[^:]+):\d+"):
    result = {p: [] for p in paths}
    for line in text.splitlines():
        m = re.match(pattern, line)
        if m and m.group(1) in result:
            result[m.group(1)].append(line)
    return result


def jing_docbook5(paths):
    """jing with the DocBook 5 schema."""
    if not paths:
        return {}
    r = subprocess.run(["jing", DOCBOOK5_RNG] + list(paths), capture_output=True, text=True, timeout=TIMEOUT)
    return _per_file(paths, r.stdout)


def xmllint(paths, valid):
    """xmllint without network: well-formedness, and with `valid` the document type declared
    (XHTML 1.0 from the local catalog)."""
    if not paths:
        return {}
    args = ["xmllint", "--noout", "--nonet"] + (["--valid"] if valid else [])
    r = subprocess.run(args + list(paths), capture_output=True, text=True, timeout=TIMEOUT)
    return _per_file(paths, r.stderr)


def html5lib_strict(texts):
    """html5lib's strict parser over pages (whole documents) by name."""
    import html5lib
    result = {}
    for name, page in texts.items():
        try:
            html5lib.HTMLParser(strict=True).parse(page)
            result[name] = []
        except Exception as e:  # noqa: BLE001 - every parse error is a complaint
            result[name] = [str(e)]
    return result


def libreoffice_text(paths, outdir, batch=100, tries=3):
    """The text LibreOffice makes of each document, or None when it did not open it. Calls take
    `batch` files each: one soffice call stops short of a few hundred. A call on a busy machine
    (or the first start of the profile, made in `outdir`) may open none of its files, so the
    files a call left without text are given to it again, up to `tries` times in all."""
    os.makedirs(outdir, exist_ok=True)
    profile = "-env:UserInstallation=file://%s/profile" % os.path.abspath(outdir)

    def text_of(p):
        return os.path.join(outdir, os.path.splitext(os.path.basename(p))[0] + ".txt")

    for k in range(0, len(paths), batch):
        left = list(paths[k:k + batch])
        for _ in range(tries):
            subprocess.run(["soffice", profile, "--headless", "--norestore", "--convert-to", "txt:Text",
                            "--outdir", outdir] + left, capture_output=True, timeout=TIMEOUT)
            left = [p for p in left if not os.path.exists(text_of(p))]
            if not left:
                break
    result = {}
    for p in paths:
        txt = text_of(p)
        result[p] = open(txt, encoding="utf-8-sig", errors="replace").read() if os.path.exists(txt) else None
    return result


def python_docx(paths):
    import docx
    result = {}
    for p in paths:
        try:
            docx.Document(p)
            result[p] = []
        except Exception as e:  # noqa: BLE001 - every refusal is a complaint
            result[p] = [str(e)]
    return result


def complaints(results):
    """The rejected files and their first complaints, for an assertion message."""
    bad = {p: c for p, c in results.items() if c}
    return "\n".join("%s:\n  %s" % (p, "\n  ".join(c[:5])) for p, c in sorted(bad.items()))
