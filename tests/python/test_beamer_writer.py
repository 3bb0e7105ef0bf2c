"""The beamer writer end to end: slide level, sections, titled and untitled frames, frame
options and fragile detection, nested block environments, columns, incremental lists, frame
footnotes, tables, the default template (compiled with pdflatex when installed) and deep or long
runs of headings."""

import pytest

from zurezor import convert
import growth
from test_latex_writer import (A, Body, Bullet, Cell, Code, CodeBlock, Col, Div, Header, I, Note, Para, Row, S, SP,
                               Table, check, doc, pdflatex, render)


def beamer(blocks, **opts):
    return render(blocks, to="beamer", **opts)


def H(level, text, attr=A()):
    return Header(level, [S(text)], attr)


def P(text):
    return Para(S(text))


CASES = [
    # (blocks, expected)
    ([], "\\begin{frame}\n\\end{frame}"),
    ([H(1, "A"), H(2, "B"), P("b"), H(2, "C"), P("c")],
     "\\section{A}\n\n\\begin{frame}{B}\nb\n\\end{frame}\n\n\\begin{frame}{C}\nc\n\\end{frame}"),
    ([P("one"), P("two")], "\\begin{frame}\none\n\ntwo\n\\end{frame}"),
    ([P("one"), I("HorizontalRule"), P("two")], "\\begin{frame}\none\n\\end{frame}\n\n\\begin{frame}\ntwo\n\\end{frame}"),
    ([H(7, "deep"), P("x")], "\\begin{frame}\n\\begin{block}{deep}\nx\n\\end{block}\n\\end{frame}"),
    ([H(1, "S"), P("first"), H(2, "P"), P("second")],
     "\\begin{frame}{S}\nfirst\n\n\\begin{block}{P}\nsecond\n\\end{block}\n\\end{frame}"),
    ([H(1, "S", A("intro")), P("x")], "\\begin{frame}{S}\n\\protect\\phantomsection\\label{intro}\nx\n\\end{frame}"),
    # nested blocks, an empty block body and a label on a block
    ([H(1, "S"), P("x"), H(2, "B", A("b")), H(3, "C"), P("c"), H(2, "D")],
     "\\begin{frame}{S}\nx\n\n\\begin{block}{B}\n\\protect\\phantomsection\\label{b}\n\\begin{block}{C}\nc\n"
     "\\end{block}\n\\end{block}\n\n\\begin{block}{D}\n\\end{block}\n\\end{frame}"),
    # frame options: known classes in order, the label through to_label, fragile last
    ([H(1, "Title", A("", ["fragile", "foo", "t"], [("label", "x")])), CodeBlock("code")],
     "\\begin{frame}[fragile,t,label=x]{Title}\n\\begin{verbatim}\ncode\n\\end{verbatim}\n\\end{frame}"),
    ([H(1, "Title", A("", ["t", "T"], [("label", "x")])), CodeBlock("code")],
     "\\begin{frame}[t,label=x,fragile]{Title}\n\\begin{verbatim}\ncode\n\\end{verbatim}\n\\end{frame}"),
    ([H(1, "T", A("", [], [("label", "a}b,c]\\d")])), P("x")],
     "\\begin{frame}[label=aux7dbux2ccux5dux5cd]{T}\nx\n\\end{frame}"),
    # code only in the title: no fragile
    ([Header(1, [Code("c")]), P("x")], "\\begin{frame}{\\texttt{c}}\nx\n\\end{frame}"),
]


@pytest.mark.parametrize("blocks,expected", CASES)
def test_slides(blocks, expected):
    check(beamer(blocks), expected)


@pytest.mark.parametrize("body", [
    [Table([Col()], bodies=[Body([Row([Cell([Para(Code("x"))])])])])],
    [Para(S("a"), Note(Para(Code("n"))))],
    [Bullet([Div([Para(Code("x"))])])],
])
def test_code_anywhere_in_the_body_makes_the_frame_fragile(body):
    assert beamer([H(1, "T")] + body).startswith("\\begin{frame}[fragile]{T}")


def test_label_key_is_written_through_to_label():
    out = beamer([H(1, "T", A("", [], [("label", "}\\end{frame}\\x{")])), P("x")])
    assert out.startswith("\\begin{frame}[label=ux7dux5cendux7bframeux7dux5cxux7b]{T}")


def test_beamer_constructs_inside_frames():
    out = beamer([H(1, "T"),
                  Div([Div([P("l")], A("", ["column"], [("width", "40%")])),
                       Div([P("r")], A("", ["column"], [("width", "60%")]))], A("", ["columns"])),
                  Div([Bullet([P("a")], [P("b")])], A("", ["incremental"])),
                  Para(S("n"), Note(P("foot")))])
    assert "\\begin{columns}" in out and "\\begin{column}" in out
    assert "\\begin{itemize}[<+->]" in out
    assert "\\footnote<\\value{beamerpauses}->[frame]{" in out


def test_table_foot_after_body():
    t = Table([Col()], head=[Row([Cell([P("h")])])], bodies=[Body([Row([Cell([P("b")])])])],
              foot=[Row([Cell([P("f")])])])
    out = beamer([H(1, "T"), t])
    assert "\\endlastfoot" not in out
    assert out.index("b \\\\") < out.index("f \\\\")


def test_sections_keep_latex_heading_forms():
    out = beamer([H(1, "A", A("sec-a", ["unnumbered"])), H(2, "B"), P("b")])
    assert out.startswith("\\section*{A}\\label{sec-a}")


def test_standalone_template():
    out = convert("markdown", "beamer", "---\ntitle: T\nauthor: [Ann, Bob]\ninstitute: I\n---\n\n# A\n\ntext\n",
                  standalone=True, toc=True, variables=[("theme", "Warsaw"), ("colortheme", "beaver")])
    for line in ["]{beamer}", "\\usetheme{Warsaw}", "\\usecolortheme{beaver}", "\\usepackage{longtable,booktabs}",
                 "\\VerbatimFootnotes", "\\title{T}", "\\author{Ann \\and Bob}", "\\institute{I}",
                 "\\frame{\\titlepage}", "\\begin{frame}[allowframebreaks]", "\\tableofcontents",
                 "\\begin{frame}{A}"]:
        assert line in out, line


# ---- long and deep runs of headings ----------------------------------------------------------


def test_headings_of_ever_deeper_levels_group_in_linear_time():
    n = 5000
    out = growth.scaled(lambda k: [H(1, "top"), P("x")] + [H(i, "h") for i in range(2, k + 2)], beamer, n)
    assert out.count("\\begin{block}") == 4 * n and out.endswith("\\end{block}\n\\end{frame}")


def test_flat_run_of_many_blocks():
    n = 5000
    out = growth.scaled(lambda k: [H(1, "top"), P("x")] + [b for i in range(k) for b in (H(2, "h"), P("p"))],
                        beamer, n)
    assert out.count("\\begin{block}{h}\np\n\\end{block}") == 4 * n


# ---- compiling --------------------------------------------------------------------------------

DECK = """---
title: A *deck*
author: Someone
date: today
---

# Part one

## Plain slide

Text with `code`, a note[^1] and **strong**.

[^1]: The note with `verb`.

## Blocks {.t label="x y"}

intro

### A block

inside

#### Nested

deeper

## Columns

:::::: columns
::: {.column width="40%"}
left
:::
::: {.column width="60%"}
right
:::
::::::

## Lists

::: incremental
- one
- two
:::

> - quoted
> - list

## Code

```python
def f(x):
    return x % 2
```

## Table

| a | b |
|---|---|
| 1 | 2 |

: The caption

# Part two

## Last

- done
"""


@pytest.mark.parametrize("opts", [{}, {"no_highlight": True}, {"idiomatic_highlight": True}])
def test_deck_compiles(opts, tmp_path):
    tex = convert("markdown", "beamer", DECK, standalone=True, toc=True,
                  variables=[("colorlinks", "true"), ("theme", "Madrid")], **opts)
    text = pdflatex(tex, tmp_path)
    if text is None:
        return
    flat = "".join(text.split())
    for shown in ["Plainslide", "Thenotewith", "Ablock", "Nested", "left", "right", "quoted", "returnx%2",
                  "Thecaption", "done"]:
        assert shown in flat, shown


def test_hostile_labels_spanned_table_and_figure_compile(tmp_path):
    from test_latex_writer import Figure, Image, Plain
    t = Table([Col(), Col()], head=[Row([Cell([P("h1")], cs=2)])],
              bodies=[Body([Row([Cell([P("b1")], rs=2), Cell([P("b2")])]), Row([Cell([P("b3")])])])],
              foot=[Row([Cell([P("f1")]), Cell([Para(Code("f%2"))])])], caption=[P("cap")])
    blocks = [H(1, "Sec"),
              H(2, "Odd }label{", A("we}ird#id", ["squeeze", "fragile"], [("label", "a}b\\end{frame}")])),
              P("x"), t, H(3, "Block {#}"), Figure([Plain(Image([S("alt")], "img.png"))], [P("Picture")]),
              H(7, "deep"), P("seven"), H(2, "Code"), CodeBlock("x = 1", A("", ["c"]))]
    tex = convert("json", "beamer", doc(blocks), standalone=True)
    assert "\\begin{frame}[squeeze,fragile,label=aux7dbux5cendux7bframeux7d]{Odd \\}label\\{}" in tex
    text = pdflatex(tex, tmp_path)
    if text is None:
        return
    flat = "".join(text.split())
    for shown in ["Odd}label{", "b3", "f%2", "Picture", "seven", "x=1"]:
        assert shown in flat, shown


@pytest.mark.parametrize("open_,close,n", [('{"t":"Emph","c":[', "]}", 20000),
                                           ('{"t":"Note","c":[{"t":"Para","c":[', "]}]}", 5000)])
def test_code_deep_inside_inlines_is_found_without_overflow(open_, close, n):
    leaf = '{"t":"Code","c":[["",[],[]],"c"]}'

    def make(depth):
        inl = open_ * depth + leaf + close * depth
        return ('{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[{"t":"Header","c":[1,["",[],[]],'
                '[{"t":"Str","c":"T"}]]},{"t":"Para","c":[' + inl + "]}]}")

    def run(text):
        try:
            return convert("json", "beamer", text)
        except RuntimeError as e:  # notes nest their text: the output budget ends this one
            return str(e)

    out = growth.scaled(make, run, n)
    assert (out.startswith("\\begin{frame}[fragile]{T}")
            or out == "rendering this document would produce output far larger than the document itself")
