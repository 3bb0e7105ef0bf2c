"""Inputs the fuzzers (fuzz/) found, minimised, each replayed in a child process under a time
bound: a crash there fails the case instead of ending the test run, and a hang is cut off."""

import json
import math
import pathlib
import subprocess
import sys

import pytest

CHILD = r"""
import sys, time
from zurezor import convert
src, dst = sys.argv[1], sys.argv[2]
text = sys.stdin.buffer.read()
t = time.perf_counter()
try:
    convert(src, dst, text)
except RuntimeError:
    pass
print(time.perf_counter() - t)
"""
STARTUP = 1.0  # allowance for the child interpreter to start and import the module


def run_child(src, dst, text, seconds):
    """Converts in a child process: (exit code, stderr tail, seconds the conversion took), the
    seconds being infinite when the child had to be stopped."""
    data = text.encode() if isinstance(text, str) else text
    try:
        done = subprocess.run([sys.executable, "-c", CHILD, src, dst], input=data,
                              capture_output=True, timeout=seconds + STARTUP)
    except subprocess.TimeoutExpired:
        return None, "", math.inf
    out = done.stdout.decode().split()
    took = float(out[-1]) if done.returncode == 0 and out else math.inf
    return done.returncode, done.stderr.decode(errors="replace")[-3000:], took


def lists_doc(names, n):
    """A JSON document whose metadata holds one list of n strings per name."""
    meta = {v: {"t": "MetaList", "c": [{"t": "MetaString", "c": "x"}] * n} for v in names}
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": meta, "blocks": []})


NESTED_LOOPS_NAMES = ["v%d" % i for i in range(10)]
NESTED_LOOPS_TEMPLATE = "".join("$for(%s)$" % v for v in NESTED_LOOPS_NAMES) + "ab" + "$endfor$" * 10


# (name, from, to, input, seconds allowed for the conversion itself). Inputs are sized so the
# fixed code takes a few milliseconds and the fault shows as seconds.
CASES = [
    ("mmd short superscripts in one long word", "markdown_mmd", "json", "^x" * 12000, 0.25),
    ("mmd short subscripts in one long word", "markdown_mmd", "json", "x~" * 12000, 0.25),
    ("unclosed block tags on one line", "markdown_strict", "json", "<p>" * 6000, 0.25),
    ("unclosed divs on one line", "markdown_phpextra", "json", "<div>" * 5000, 0.25),
    ("unclosed tags before list markers", "markdown", "json", "<p>- " * 20000, 0.25),
]


@pytest.mark.parametrize("name,src,dst,text,seconds", CASES, ids=[(c.values if hasattr(c, "values") else c)[0] for c in CASES])
def test_fuzz_regression(name, src, dst, text, seconds):
    rc, err, took = run_child(src, dst, text, seconds)
    assert rc == 0, f"{name}: child ended with {rc}\n{err}"
    assert took < seconds, f"{name}: took {took:.2f} s"


# Template cases: (name, template, document). A template is a few bytes; what it renders for a
# small document should stay within the output budget (1 MiB for these), so the converter
# answers quickly with bounded output or with its own error.
TEMPLATE_CHILD = r"""
import sys
from zurezor import convert
try:
    print(len(convert("json", "html", sys.stdin.read(), template=sys.argv[1])))
except RuntimeError as e:
    print(0, e)
"""
ONE_STRING = '{"roruzu-api-version":[1,23,1,2],"meta":{"t":{"t":"MetaString","c":"x"}},"blocks":[]}'
TEMPLATE_CASES = [
    ("ten nested loops over ten-item lists", NESTED_LOOPS_TEMPLATE, lists_doc(NESTED_LOOPS_NAMES, 10)),
    ("padding to a huge width", "$t/right 20000000$", ONE_STRING),
    ("centring in a loop", "$for(v0)$$v0/center 5000000$$endfor$", lists_doc(["v0"], 10)),
]


@pytest.mark.parametrize("name,template,doc", TEMPLATE_CASES, ids=lambda v: v if isinstance(v, str) and len(v) < 60 and " " in v else "")
def test_fuzz_template_regression(name, template, doc):
    try:
        done = subprocess.run([sys.executable, "-c", TEMPLATE_CHILD, template], input=doc.encode(),
                              capture_output=True, timeout=2 * STARTUP)
    except subprocess.TimeoutExpired:
        pytest.fail(f"{name}: no answer within {2 * STARTUP:.1f} s")
    assert done.returncode == 0, done.stderr.decode(errors="replace")[-3000:]
    assert int(done.stdout.split()[0]) < (1 << 20), f"{name}: {done.stdout.split()[0].decode()} bytes of output"


# The committed fuzz seeds, each replayed the way its fuzz target reads it (see fuzz/README.md),
# with the targets' own checks: a tree written as JSON or native and read back is unchanged.
REPLAY = r"""
import sys, pathlib
from zurezor import convert
FLAVOURS = ["commonmark", "commonmark_x", "gfm", "markdown", "markdown_strict", "markdown_mmd",
            "markdown_phpextra", "markdown_github"]
target = sys.argv[1]
for path in sorted(pathlib.Path(sys.argv[2]).iterdir()):
    data = path.read_bytes()
    if target in ("json_reader", "native_reader", "template", "ipynb_reader", "jira_reader"):
        fmt, body = target.split("_")[0], data
    elif target == "dokuwiki_reader":
        if not data:
            continue
        b = data[0]
        fmt = "dokuwiki" + ("-smart" if b & 1 else "") + ("+tex_math_dollars" if b & 2 else "") + \
            ("-raw_html" if b & 4 else "") + ("+auto_identifiers" if b & 8 else "") + \
            ("+east_asian_line_breaks" if b & 16 else "")
        body = data[1:]
    elif target == "csv_reader":
        if not data:
            continue
        fmt, body = ("tsv" if data[0] & 1 else "csv"), data[1:]
    else:
        if not data:
            continue
        fmt, body = FLAVOURS[data[0] & 7], data[1:]
        if target == "json_html":
            fmt = "json"
        elif target == "markdown_repeat":
            body = data[2:] * ((data[1] + 1) * 64)
    try:
        if target == "template":
            convert("json", "html", '{"roruzu-api-version":[1,23,1,2],"meta":{"author":{"t":"MetaList",'
                    '"c":[{"t":"MetaString","c":"A"}]}},"blocks":[]}', template=data.decode(errors="replace"))
        elif target in ("json_reader", "ipynb_reader", "csv_reader", "jira_reader", "dokuwiki_reader"):
            once = convert(fmt, "json", body)
            assert convert("json", "json", once) == once, path.name
        elif target in ("native_reader", "markdown_native"):
            once = convert(fmt, "native", body, standalone=True)
            assert convert("native", "native", once, standalone=True) == once, path.name
        elif target == "markdown_reader":
            convert(fmt, "json", body)
        else:
            convert(fmt, "html4" if data[0] & 4 else "html5", body, standalone=bool(data[0] & 8),
                    toc=bool(data[0] & 16), number_sections=bool(data[0] & 16))
    except RuntimeError:
        pass
print("replayed", target)
"""
CORPUS = pathlib.Path(__file__).resolve().parent.parent.parent / "fuzz" / "corpus"


@pytest.mark.parametrize("target", sorted(p.name for p in CORPUS.iterdir()) if CORPUS.is_dir() else [])
def test_fuzz_seeds_replay(target):
    done = subprocess.run([sys.executable, "-c", REPLAY, target, str(CORPUS / target)],
                          capture_output=True, timeout=60)
    assert done.returncode == 0, done.stderr.decode(errors="replace")[-3000:]
