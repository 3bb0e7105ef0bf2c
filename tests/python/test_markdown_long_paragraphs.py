"""Long paragraphs, whose inline list is finished in front while it is read: the result is the
same as for the paragraph read in one go, and hostile ones stay small."""
import pytest

import zurezor

from trees import peak_growth_per_mb

N = 6000  # well past the length at which the front of the list is finished

CASES = [
    # (flavour, text, expected html)
    ("commonmark", "a*" * N, "<p>" + "a<em>a</em>" * (N // 2) + "</p>"),
    ("commonmark", ("*a* " * N).strip(), "<p>" + " ".join(["<em>a</em>"] * N) + "</p>"),
    ("commonmark", "*a" * N, "<p>" + "<em>a</em>a" * (N // 2) + "</p>"),
    ("commonmark", "**a" * N, "<p>" + "<strong>a</strong>a" * (N // 2) + "</p>"),
    # An opener that never closes keeps everything after it in the list.
    ("commonmark", "_x " + ("a* " * N).strip(), "<p>_x " + " ".join(["a*"] * N) + "</p>"),
    # Runs that can neither open nor close are text.
    ("commonmark", "_a" * N, "<p>" + "_a" * N + "</p>"),
    ("markdown", "x _ " * N + "y", "<p>" + "x _ " * N + "y</p>"),
    # Brackets with no closing bracket after them, and one that closes at the very end.
    ("commonmark", "[" * N + "x", "<p>" + "[" * N + "x</p>"),
    ("commonmark", "![" * N + "x", "<p>" + "![" * N + "x</p>"),
    ("commonmark", "[" * N + "a](u)", "<p>" + "[" * (N - 1) + '<a href="u">a</a></p>'),
    ("commonmark", "*a* [" * N + "b", "<p>" + "<em>a</em> [" * N + "b</p>"),
    # Emphasis across a stretch of brackets that turn out literal.
    ("commonmark", "*a " + "[ " * N + "b*", "<p><em>a " + "[ " * N + "b</em></p>"),
    # Lists of nothing but text: bracket pairs that stay literal, runs that only close.
    ("commonmark", "[^1]" * N, "<p>" + "[^1]" * N + "</p>"),
    ("gfm", "[a](" * N, "<p>" + "[a](" * N + "</p>"),
    ("commonmark", "![x] [y]" * N, "<p>" + "![x] [y]" * N + "</p>"),
    ("commonmark+smart", "x' [a] " * N, "<p>" + " ".join(["x\u2019 [a]"] * N) + "</p>"),
    ("markdown", "x] [a]. " * N, "<p>" + " ".join(["x] [a]."] * N) + "</p>"),
    # A lone tilde is text where only strikeout reads tildes.
    ("gfm", "a~b~ " * N, "<p>" + " ".join(["a~b~"] * N) + "</p>"),
    # Lines and breaks in between.
    ("commonmark", "*a*\n" * N, "<p>" + "\n".join(["<em>a</em>"] * N) + "</p>"),
    ("commonmark", "*a*  \n" * N + "b",
     "<p>" + "<br />\n".join(["<em>a</em>"] * N) + "<br />\nb</p>"),
]


@pytest.mark.parametrize("flavour,text,expected", CASES, ids=range(len(CASES)))
def test_long_paragraph_reads_as_in_one_go(flavour, text, expected):
    assert zurezor.convert(flavour, "html", text, wrap="preserve") == expected


@pytest.mark.parametrize("piece,flavour", [
    ("a*", "commonmark"), ("*a", "commonmark"), ("_a", "commonmark"), ("**a", "commonmark"),
    ("[", "commonmark"), ("![", "commonmark"), ("^[", "markdown"), ("[^1]", "markdown"),
    ("a~b~ ", "gfm"),
])
def test_hostile_paragraph_stays_small(piece, flavour):
    # Megabytes of peak growth per megabyte of input.
    assert peak_growth_per_mb(piece, flavour) < 60


@pytest.mark.parametrize("piece,flavour", [("[^1]", "commonmark"), ("[a](", "gfm"), ("![x]", "gfm")])
def test_paragraph_of_literal_brackets_stays_small(piece, flavour):
    # The paragraph is one text: its scan list is joined as it grows, and never holds a node
    # per bracket.
    assert peak_growth_per_mb(piece, flavour) < 12
