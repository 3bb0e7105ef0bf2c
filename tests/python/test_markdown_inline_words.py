"""Words and spaces of Markdown text as Str and Space: words around sixteen bytes and longer,
runs of spaces, breaks, and paragraphs with and without delimiters, alone and one after another
in a document (the parser keeps room between the paragraphs of a document)."""
import pytest

import zurezor

WORD_CASES = [
    # (flavour, text, native)
    ('commonmark', 'one two  three   four\n', '[ Para\n    [ Str "one"\n    , Space\n    , Str "two"\n    , Space\n    , Str "three"\n    , Space\n    , Str "four"\n    ]\n]'),
    ('commonmark', 'aaaaaaaaaaaaaaa bbbbbbbbbbbbbbbb ccccccccccccccccc ddddddddddddddddddddddd\n', '[ Para\n    [ Str "aaaaaaaaaaaaaaa"\n    , Space\n    , Str "bbbbbbbbbbbbbbbb"\n    , Space\n    , Str "ccccccccccccccccc"\n    , Space\n    , Str "ddddddddddddddddddddddd"\n    ]\n]'),
    ('commonmark', 'x yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy z\n', '[ Para\n    [ Str "x"\n    , Space\n    , Str "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy"\n    , Space\n    , Str "z"\n    ]\n]'),
    ('commonmark', 'end with a long word qqqqqqqqqqqqqqqqqqqqqqqqqqqqqq\n', '[ Para\n    [ Str "end"\n    , Space\n    , Str "with"\n    , Space\n    , Str "a"\n    , Space\n    , Str "long"\n    , Space\n    , Str "word"\n    , Space\n    , Str "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"\n    ]\n]'),
    ('commonmark', 'abcdefg hijklmno\n', '[ Para [ Str "abcdefg" , Space , Str "hijklmno" ] ]'),
    ('commonmark', 'short  \nbreak and\nsoft break\n', '[ Para\n    [ Str "short"\n    , LineBreak\n    , Str "break"\n    , Space\n    , Str "and"\n    , SoftBreak\n    , Str "soft"\n    , Space\n    , Str "break"\n    ]\n]'),
    ('commonmark', 'tab\tinside words and café naïve\n', '[ Para\n    [ Str "tab"\n    , Space\n    , Str "inside"\n    , Space\n    , Str "words"\n    , Space\n    , Str "and"\n    , Space\n    , Str "caf\\233"\n    , Space\n    , Str "na\\239ve"\n    ]\n]'),
    ('commonmark', 'words *emph words* and **strong words** then `code span` end\n', '[ Para\n    [ Str "words"\n    , Space\n    , Emph [ Str "emph" , Space , Str "words" ]\n    , Space\n    , Str "and"\n    , Space\n    , Strong [ Str "strong" , Space , Str "words" ]\n    , Space\n    , Str "then"\n    , Space\n    , Code ( "" , [] , [] ) "code span"\n    , Space\n    , Str "end"\n    ]\n]'),
    ('commonmark', 'no delimiters here [a link](/u) and &amp; entity\n', '[ Para\n    [ Str "no"\n    , Space\n    , Str "delimiters"\n    , Space\n    , Str "here"\n    , Space\n    , Link\n        ( "" , [] , [] )\n        [ Str "a" , Space , Str "link" ]\n        ( "/u" , "" )\n    , Space\n    , Str "and"\n    , Space\n    , Str "&"\n    , Space\n    , Str "entity"\n    ]\n]'),
    ('commonmark', 'a*b c* d_e f_ g\n', '[ Para\n    [ Str "a"\n    , Emph [ Str "b" , Space , Str "c" ]\n    , Space\n    , Str "d_e"\n    , Space\n    , Str "f_"\n    , Space\n    , Str "g"\n    ]\n]'),
    ('commonmark', '*open never closed and more words after it\n', '[ Para\n    [ Str "*open"\n    , Space\n    , Str "never"\n    , Space\n    , Str "closed"\n    , Space\n    , Str "and"\n    , Space\n    , Str "more"\n    , Space\n    , Str "words"\n    , Space\n    , Str "after"\n    , Space\n    , Str "it"\n    ]\n]'),
    ('gfm', 'see https://example.org/a b and ~~gone words~~ here\n', '[ Para\n    [ Str "see"\n    , Space\n    , Link\n        ( "" , [] , [] )\n        [ Str "https://example.org/a" ]\n        ( "https://example.org/a" , "" )\n    , Space\n    , Str "b"\n    , Space\n    , Str "and"\n    , Space\n    , Strikeout [ Str "gone" , Space , Str "words" ]\n    , Space\n    , Str "here"\n    ]\n]'),
    ('gfm', 'first paragraph *em*\n\nsecond paragraph plain words\n\nthird *em **strong***\n', '[ Para\n    [ Str "first"\n    , Space\n    , Str "paragraph"\n    , Space\n    , Emph [ Str "em" ]\n    ]\n, Para\n    [ Str "second"\n    , Space\n    , Str "paragraph"\n    , Space\n    , Str "plain"\n    , Space\n    , Str "words"\n    ]\n, Para\n    [ Str "third"\n    , Space\n    , Emph [ Str "em" , Space , Strong [ Str "strong" ] ]\n    ]\n]'),
    ('markdown', 'smart -- dashes... and "quotes" with words\n', '[ Para\n    [ Str "smart"\n    , Space\n    , Str "\\8211"\n    , Space\n    , Str "dashes\\8230"\n    , Space\n    , Str "and"\n    , Space\n    , Quoted DoubleQuote [ Str "quotes" ]\n    , Space\n    , Str "with"\n    , Space\n    , Str "words"\n    ]\n]'),
    ('markdown', 'H~2~O and x^2^ plus *em* words\n', '[ Para\n    [ Str "H"\n    , Subscript [ Str "2" ]\n    , Str "O"\n    , Space\n    , Str "and"\n    , Space\n    , Str "x"\n    , Superscript [ Str "2" ]\n    , Space\n    , Str "plus"\n    , Space\n    , Emph [ Str "em" ]\n    , Space\n    , Str "words"\n    ]\n]'),
    ('markdown', 'a lone - hyphen and two.. dots then words\n', '[ Para\n    [ Str "a"\n    , Space\n    , Str "lone"\n    , Space\n    , Str "-"\n    , Space\n    , Str "hyphen"\n    , Space\n    , Str "and"\n    , Space\n    , Str "two.."\n    , Space\n    , Str "dots"\n    , Space\n    , Str "then"\n    , Space\n    , Str "words"\n    ]\n]'),
    ('commonmark_x', '[span words]{.c} then *em* and plain\n', '[ Para\n    [ Span\n        ( "" , [ "c" ] , [] ) [ Str "span" , Space , Str "words" ]\n    , Space\n    , Str "then"\n    , Space\n    , Emph [ Str "em" ]\n    , Space\n    , Str "and"\n    , Space\n    , Str "plain"\n    ]\n]'),
]


@pytest.mark.parametrize("flavour,text,native", WORD_CASES)
def test_words_and_spaces(flavour, text, native):
    assert zurezor.convert(flavour, "native", text) == native


PARAGRAPHS = [
    "plain words in a paragraph",
    "*a* **b** _c_ __d__ ***e*** *f **g** h*",
    "x *y and more words",
    "[link *a*](/u) *b* `c*` d*",
    " ".join("*w%d*" % k if k % 3 else "**v _u_**" for k in range(400)),
    "*a **b* c**",
    "words " * 300 + "*",
]


@pytest.mark.parametrize("flavour", ["commonmark", "gfm", "markdown", "markdown_strict"])
def test_paragraphs_read_as_they_read_alone(flavour):
    alone = [zurezor.convert(flavour, "html", p) for p in PARAGRAPHS]
    doc = "\n\n".join(PARAGRAPHS * 3)
    assert zurezor.convert(flavour, "html", doc) == "\n".join(alone * 3)
