"""Compact builders for expected JSON trees, and a memory probe, shared by the reader tests."""
import json
import re

import zurezor
from growth import run_child


def words(text):
    """Plain text as inlines: spaces become Space, line feeds SoftBreak."""
    out = []
    for i, line in enumerate(text.split("\n")):
        if i:
            out.append({"t": "SoftBreak"})
        for j, w in enumerate(re.split(" +", line)):
            if j:
                out.append({"t": "Space"})
            out.append({"t": "Str", "c": w})
    return out


def attr(ident="", classes=(), kvs=()):
    return [ident, list(classes), [list(kv) for kv in kvs]]


def inlines(parts):
    """Inlines from `parts`: a string is read as words (see `words`), anything else is one inline."""
    return [i for part in parts for i in (words(part) if isinstance(part, str) else [part])]


def para(text):
    """A paragraph of plain text."""
    return {"t": "Para", "c": words(text)}


def plain(text):
    return {"t": "Plain", "c": words(text)}


def para_of(*parts):
    """A paragraph of the given inlines (a string among them stands for its words)."""
    return {"t": "Para", "c": inlines(parts)}


def plain_of(*parts):
    """A Plain block of the given inlines (a string among them stands for its words)."""
    return {"t": "Plain", "c": inlines(parts)}


def square_table_doc(n, cells="", first_row=""):
    """A document, as JSON text, of one table with n default columns and n body rows, each row
    holding `cells` (JSON text), after `first_row` (JSON text ending in a comma, or nothing)."""
    cols = ",".join(['[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]'] * n)
    rows = first_row + ",".join(['[["",[],[]],[%s]]' % cells] * n)
    table = ('{"t":"Table","c":[["",[],[]],[null,[]],[%s],[["",[],[]],[]],[[["",[],[]],0,[],[%s]]],'
             '[["",[],[]],[]]]}' % (cols, rows))
    return '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[%s]}' % table


# What a conversion ends with when it would spend far more than its input allows.
BUDGET = "rendering this document would produce output far larger than the document itself"


def budget_or(run):
    """`run` made to return BUDGET instead of raising the budget error (any other error raises)."""
    def wrapped(*args, **kwargs):
        try:
            return run(*args, **kwargs)
        except RuntimeError as error:
            if str(error) != BUDGET:
                raise
            return BUDGET
    return wrapped


def read(fmt, text):
    return json.loads(zurezor.convert(fmt, "json", text))["blocks"]


def nodes(tree, kind):
    """Every node of type `kind` in a JSON tree, in document order."""
    out = []
    stack = [tree]
    while stack:  # walked without recursion: test trees may be deep
        x = stack.pop()
        if isinstance(x, dict):
            if x.get("t") == kind:
                out.append(x)
            stack.extend(reversed(list(x.values())))
        elif isinstance(x, list):
            stack.extend(reversed(x))
    return out


def inline_text(inlines, breaks="\n"):
    """The text inlines show: words, spaces, breaks (as `breaks`), code, and emphasis content."""
    out = []
    for i in inlines:
        t = i["t"]
        if t == "Str":
            out.append(i["c"])
        elif t == "Space":
            out.append(" ")
        elif t in ("SoftBreak", "LineBreak"):
            out.append(breaks)
        elif t == "Code":
            out.append(i["c"][1])
        elif t in ("Emph", "Strong"):
            out.append(inline_text(i["c"], breaks))
    return "".join(out)


TEXT_NODES = ("Str", "Code", "CodeBlock", "Math", "RawInline", "RawBlock")


def tree_words(tree, kinds=TEXT_NODES):
    """The words (runs of word characters) of every text a JSON tree holds in nodes of `kinds`:
    strings, code and math, in the body and the metadata."""
    texts = []

    def walk(v):
        if isinstance(v, dict):
            c = v.get("c")
            if v.get("t") in kinds and c is not None:
                texts.append(c if isinstance(c, str) else c[-1])
            for x in v.values():
                walk(x)
        elif isinstance(v, list):
            for x in v:
                walk(x)
    walk(tree)
    return re.findall(r"\w+", " ".join(texts))


def zip_of(entries):
    """A ZIP archive (DEFLATE) of name -> text or bytes, in the order given."""
    import io
    import zipfile
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries.items():
            z.writestr(name, data)
    return buf.getvalue()


def check(fmt, text, expected):
    got = read(fmt, text)
    assert got == expected, "\n got: %s\nwant: %s" % (json.dumps(got), json.dumps(expected))


PEAK_CODE = r'''
import sys
from growth import peak_mib, reset_peak
from zurezor import convert
piece, fl, closer = sys.argv[1], sys.argv[2], sys.argv[3]
count = 2_000_000 // (len(piece) + len(closer))
text = piece * count + closer * count
reset_peak()
before = peak_mib()
convert(fl, "html", text)
print((peak_mib() - before) / 2.0)
'''


def peak_growth_per_mb(piece, flavour, closer=""):
    """Megabytes of peak growth per megabyte of input when `piece` repeated to 2 MB (each
    followed, after all of them, by a `closer`) is converted to HTML in a fresh process."""
    return float(run_child(PEAK_CODE, piece, flavour, closer))
