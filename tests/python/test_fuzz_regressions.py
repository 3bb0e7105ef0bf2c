"""Inputs the fuzzers (fuzz/) found, minimised, each replayed in a child process: a crash there
fails the case instead of ending the test run, a hang is cut off, and the work the input asks
for must grow about linearly with it."""

import json
import pathlib

import pytest

import growth

CHILD = r"""
import sys
import growth
from zurezor import convert
src, dst, piece, n = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])


def run(text):
    try:
        convert(src, dst, text)
    except RuntimeError:
        pass


growth.scales(lambda k: piece * k, run, n)
print("linear")
"""


def lists_doc(names, n):
    """A JSON document whose metadata holds one list of n strings per name."""
    meta = {v: {"t": "MetaList", "c": [{"t": "MetaString", "c": "x"}] * n} for v in names}
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": meta, "blocks": []})


NESTED_LOOPS_NAMES = ["v%d" % i for i in range(10)]
NESTED_LOOPS_TEMPLATE = "".join("$for(%s)$" % v for v in NESTED_LOOPS_NAMES) + "ab" + "$endfor$" * 10


# (name, from, to, the piece repeated, n): the piece repeated n and 4n times. Sized so the fixed
# code takes a few milliseconds at 4n and the fault shows as seconds.
CASES = [
    ("mmd short superscripts in one long word", "markdown_mmd", "json", "^x", 3000),
    ("mmd short subscripts in one long word", "markdown_mmd", "json", "x~", 3000),
    ("unclosed block tags on one line", "markdown_strict", "json", "<p>", 1500),
    ("unclosed divs on one line", "markdown_phpextra", "json", "<div>", 1250),
    ("unclosed tags before list markers", "markdown", "json", "<p>- ", 5000),
]


@pytest.mark.parametrize("name,src,dst,piece,n", CASES, ids=[c[0] for c in CASES])
def test_fuzz_regression(name, src, dst, piece, n):
    assert growth.run_child(CHILD, src, dst, piece, str(n), timeout=growth.HANG) == "linear", name


# Template cases: (name, template, document). A template is a few bytes; what it renders for a
# small document should stay within the output budget (1 MiB for these), so the converter
# answers with bounded output or with its own error.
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
    out = growth.run_child(TEMPLATE_CHILD, template, input=doc, timeout=growth.HANG)
    assert int(out.split()[0]) < (1 << 20), f"{name}: {out.split()[0]} bytes of output"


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
    assert growth.run_child(REPLAY, target, str(CORPUS / target), timeout=growth.HANG) == "replayed " + target
