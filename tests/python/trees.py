"""Compact builders for expected JSON trees, shared by the reader tests."""
import json
import re

import zurezor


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


def para(text):
    return {"t": "Para", "c": words(text)}


def plain(text):
    return {"t": "Plain", "c": words(text)}


def read(fmt, text):
    return json.loads(zurezor.convert(fmt, "json", text))["blocks"]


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


def check(fmt, text, expected):
    got = read(fmt, text)
    assert got == expected, "\n got: %s\nwant: %s" % (json.dumps(got), json.dumps(expected))
