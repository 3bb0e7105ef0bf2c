"""Builders for expected reStructuredText reader trees (JSON form)."""
from trees import attr, words

SP = {"t": "Space"}
SB = {"t": "SoftBreak"}
HR = {"t": "HorizontalRule"}
NBSP = "\u00a0"
DEFER = "\u0000ref\u0000"


def S(text):
    return {"t": "Str", "c": text}


def w(text):
    return words(text)


def flat(xs):
    out = []
    for x in xs:
        if isinstance(x, str):
            out.extend(words(x))
        else:
            out.append(x)
    return out


def P(*xs):
    return {"t": "Para", "c": flat(xs)}


def PL(*xs):
    return {"t": "Plain", "c": flat(xs)}


def E(*xs):
    return {"t": "Emph", "c": flat(xs)}


def ST(*xs):
    return {"t": "Strong", "c": flat(xs)}


def SUP(*xs):
    return {"t": "Superscript", "c": flat(xs)}


def SUB(*xs):
    return {"t": "Subscript", "c": flat(xs)}


def Q(kind, *xs):
    return {"t": "Quoted", "c": [{"t": kind}, flat(xs)]}


def C(text, classes=(), kvs=()):
    return {"t": "Code", "c": [attr("", classes, kvs), text]}


def M(text):
    return {"t": "Math", "c": [{"t": "InlineMath"}, text]}


def RAW(fmt, text):
    return {"t": "RawInline", "c": [fmt, text]}


def L(xs, url, classes=()):
    return {"t": "Link", "c": [attr("", classes), flat(xs), [url, ""]]}


def SPAN(xs, ident="", classes=(), kvs=()):
    return {"t": "Span", "c": [attr(ident, classes, kvs), flat(xs)]}


def N(*blocks):
    return {"t": "Note", "c": list(blocks)}


def H(level, xs, ident=""):
    return {"t": "Header", "c": [level, attr(ident), flat(xs)]}


def CB(text, classes=()):
    return {"t": "CodeBlock", "c": [attr("", classes), text]}


def BQ(*blocks):
    return {"t": "BlockQuote", "c": list(blocks)}


def DIV(a, *blocks):
    return {"t": "Div", "c": [a, list(blocks)]}


def BL(*items):
    return {"t": "BulletList", "c": [list(i) for i in items]}


def OL(start, style, delim, *items):
    return {"t": "OrderedList", "c": [[start, {"t": style}, {"t": delim}], [list(i) for i in items]]}


def DL(*entries):
    return {"t": "DefinitionList", "c": [[flat(t), [list(d) for d in defs]] for t, defs in entries]}


def LB(*lines):
    return {"t": "LineBlock", "c": [flat(l) for l in lines]}


def SUBST(name):
    return L(["|" + name + "|"], "##SUBST##|" + name + "|")
