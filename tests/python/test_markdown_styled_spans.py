"""Spans with the classes smallcaps and underline, the form in which the Markdown writer writes
small capitals and underlining, read back by the Markdown readers as SmallCaps and Underline:
the reader's trees, what the other writers make of them, and the default HTML page's style."""

import json

import pytest

from zurezor import convert


def inlines(source_format, text):
    return json.loads(convert(source_format, "json", text))["blocks"][0]["c"]


def S(text):
    return {"t": "Str", "c": text}


def span(attr, content):
    return {"t": "Span", "c": [attr, content]}


READER_CASES = [
    ("small caps", "markdown", "[a]{.smallcaps}", [{"t": "SmallCaps", "c": [S("a")]}]),
    ("underline", "markdown", "[a]{.underline}", [{"t": "Underline", "c": [S("a")]}]),
    ("both", "markdown", "[a]{.smallcaps .underline}",
     [{"t": "Underline", "c": [{"t": "SmallCaps", "c": [S("a")]}]}]),
    ("other attributes stay on a span", "markdown", "[a]{#i .smallcaps .x k=v}",
     [{"t": "SmallCaps", "c": [span(["i", ["x"], [["k", "v"]]], [S("a")])]}]),
    ("class given twice", "markdown", "[a]{.underline .underline}", [{"t": "Underline", "c": [S("a")]}]),
    ("other classes", "markdown", "[a]{.smallcap .Underline}", [span(["", ["smallcap", "Underline"], []], [S("a")])]),
    ("html span tags", "markdown", '<span class="smallcaps">a</span>', [{"t": "SmallCaps", "c": [S("a")]}]),
    ("html span tags with id", "markdown", '<span id="i" class="underline">a</span>',
     [{"t": "Underline", "c": [span(["i", [], []], [S("a")])]}]),
    ("commonmark_x", "commonmark_x", "[a]{.smallcaps} [b]{.underline}",
     [{"t": "SmallCaps", "c": [S("a")]}, {"t": "Space"}, {"t": "Underline", "c": [S("b")]}]),
]


@pytest.mark.parametrize("name,source_format,text,expected", READER_CASES, ids=[c[0] for c in READER_CASES])
def test_reader(name, source_format, text, expected):
    assert inlines(source_format, text) == expected


SOURCE = "[small caps]{.smallcaps} and [underlined]{.underline}\n"

# The writers that used to drop the formatting with the span.
WRITER_CASES = [
    ("latex", "\\textsc{small caps} and \\ul{underlined}"),
    ("beamer", "\\textsc{small caps} and \\ul{underlined}"),
    ("rtf", "{\\scaps small caps} and {\\ul underlined}"),
    ("man", "small caps and \\f[I]underlined\\f[R]"),
    ("docbook", '<emphasis role="smallcaps">small caps</emphasis> and\n  <emphasis role="underline">underlined</emphasis>'),
    ("org", "small caps and _underlined_"),
    ("rst", "small caps and *underlined*"),
    ("html", '<span class="smallcaps">small caps</span> and <u>underlined</u>'),
    ("markdown", "[small caps]{.smallcaps} and [underlined]{.underline}"),
]


@pytest.mark.parametrize("writer,expected", WRITER_CASES, ids=[c[0] for c in WRITER_CASES])
def test_writers_keep_the_formatting(writer, expected):
    assert expected in convert("markdown", writer, SOURCE)


def test_html_through_markdown_keeps_small_caps():
    markdown = convert("html", "markdown", '<p><span class="smallcaps">a</span> <u>b</u></p>')
    assert convert("markdown", "latex", markdown) == "\\textsc{a} \\ul{b}"


@pytest.mark.parametrize("writer", ["html", "html4"])
def test_default_page_styles_small_caps(writer):
    page = convert("markdown", writer, SOURCE, standalone=True)
    assert "span.smallcaps { font-variant: small-caps; }" in page
