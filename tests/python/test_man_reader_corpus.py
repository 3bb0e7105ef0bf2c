"""The man reader on the manual pages installed on this machine, judged by groff or mandoc.

Every page of /usr/share/man/man1 (after `.so` redirections) must read without error, the
costliest for their size in about linear time. A spread sample is also formatted by groff (or mandoc); its words must appear, in
order, in the text of our tree. Expected gaps, not counted: pages written with the mdoc macros
(another macro package), list marks and single characters (numbers of ordered lists live in
the list's attributes), tbl tables with spans (read as the "TABLE" placeholder), and text made
by macros, registers and conditionals beyond what the reader interprets; a page may fall short
by at most MAX_SHORTFALL of its words for those.
"""
import difflib
import glob
import gzip
import json
import os
import re
import shutil
import subprocess
import time

import pytest

from zurezor import convert
import growth

PAGES = sorted(glob.glob("/usr/share/man/man1/*.gz"))
SAMPLE_STEP = int(os.environ.get("ZUREZOR_MAN_SAMPLE_STEP", "60"))
MAX_SHORTFALL = 0.10
WORD = re.compile(r"\w+")


def page_text(path):
    raw = gzip.open(path).read()
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("latin-1")


def is_redirect(text):
    return text.lstrip().startswith(".so ")


def is_mdoc(text):
    return re.search(r"^\.(Dd|Nm|Sh)\b", text, re.M) is not None


def pages():
    if not PAGES:
        pytest.skip("no manual pages installed in /usr/share/man/man1")
    return PAGES


def test_every_installed_page_reads():
    count = 0
    size = 0
    cost = []
    start = time.time()
    for path in pages():
        text = page_text(path)
        if is_redirect(text):
            continue
        seconds = growth.best_of(lambda: json.loads(convert("man", "json", text)), 1)
        if len(text) >= 20_000:
            cost.append((seconds / len(text), path, text))
        count += 1
        size += len(text)
    elapsed = time.time() - start
    print("read %d installed pages, %.1f MB in %.1f s" % (count, size / 1e6, elapsed))
    # The pages that cost most for their size (among those long enough to time): the whole page
    # must cost about four times its first quarter, whatever construct made it slow.
    for _, path, text in sorted(cost, reverse=True)[:3]:
        growth.scales(lambda k: text[:len(text) * k // 4], lambda t: convert("man", "json", t), 1)


def test_sample_converts_to_html():
    for path in pages()[::SAMPLE_STEP]:
        text = page_text(path)
        if not is_redirect(text):
            assert "<" in convert("man", "html", text) or not text.strip()


def outside_words(text):
    if shutil.which("groff"):
        cmd = ["groff", "-t", "-Kutf8", "-man", "-Tutf8", "-P-cbou", "-rHY=0"]
        out = subprocess.run(cmd, input=text.encode(), capture_output=True, timeout=120).stdout
    else:
        out = subprocess.run(["mandoc", "-T", "utf8"], input=text.encode(), capture_output=True,
                             timeout=120).stdout
        out = re.sub(rb".\x08", b"", out)
    lines = out.decode("utf-8", "replace").split("\n")
    filled = [i for i, l in enumerate(lines) if l.strip()]
    if len(filled) < 2:
        return []
    joined = []
    for line in lines[filled[0] + 1:filled[-1]]:  # without the header and footer lines
        line = line.rstrip()
        if joined and joined[-1].endswith(("\u2010", "\u00ad")):
            joined[-1] = joined[-1][:-1] + line.lstrip()
        else:
            joined.append(line)
    return WORD.findall("\n".join(joined))


def tree_text(node, out):
    if isinstance(node, dict):
        t = node.get("t")
        if t == "Str":
            out.append(node["c"])
        elif t in ("Space", "SoftBreak", "LineBreak"):
            out.append(" ")
        elif t == "Code":
            out.append(node["c"][1])
        elif t == "CodeBlock":
            out.append("\n" + node["c"][1] + "\n")
        elif t == "Link":
            tree_text(node["c"][1], out)
            out.append(" " + node["c"][2][0] + " ")
        elif t in ("Para", "Plain", "Header"):
            out.append("\n")
            tree_text(node["c"], out)
            out.append("\n")
        else:
            tree_text(node.get("c"), out)
    elif isinstance(node, list):
        for n in node:
            tree_text(n, out)
    return out


def shortfall(expected, got):
    matcher = difflib.SequenceMatcher(None, expected, got, autojunk=False)
    hit = [False] * len(expected)
    for block in matcher.get_matching_blocks():
        for k in range(block.a, block.a + block.size):
            hit[k] = True
    return [w for w, h in zip(expected, hit) if not h and not (len(w) == 1 or w.isdigit())]


def test_words_match_groff_or_mandoc():
    if not (shutil.which("groff") or shutil.which("mandoc")):
        pytest.skip("neither groff nor mandoc is installed")
    checked = 0
    short = []
    for path in pages()[::SAMPLE_STEP]:
        text = page_text(path)
        if is_redirect(text) or is_mdoc(text):
            continue
        expected = outside_words(text)
        if not expected:
            continue
        got = WORD.findall("".join(tree_text(json.loads(convert("man", "json", text))["blocks"], [])))
        missed = shortfall(expected, got)
        checked += 1
        if len(missed) > MAX_SHORTFALL * len(expected):
            short.append((os.path.basename(path), len(missed), len(expected), missed[:20]))
    print("compared the words of %d pages" % checked)
    assert not short, short
