"""Markdown read from real documents: code spans bind tighter than math, an escaped pipe inside code
in a pipe-table cell is the table's, and a roman list after another list stays roman.

Each row is read with the flavour named; where cmarkgfm can judge (gfm, and the cell escapes of
the markdown flavour, which GFM defines), our HTML must be cmarkgfm's HTML of the same source."""
import json
import re

import pytest

from zurezor import convert


def blocks(fmt, text):
    return json.loads(convert(fmt, "json", text))["blocks"]


def native_blocks(native):
    return json.loads(convert("native", "json", native))["blocks"]


CODE = 'Code ( "" , [] , [] )'


def row(*texts):
    return "Row ( \"\" , [] , [] ) [ " + " , ".join(
        "Cell ( \"\" , [] , [] ) AlignDefault (RowSpan 1) (ColSpan 1) [ Plain [ %s ] ]" % t for t in texts) + " ]"


def table(head, *body):
    return ('[ Table ( "" , [] , [] ) (Caption Nothing []) [ ( AlignDefault , ColWidthDefault ) , '
            '( AlignDefault , ColWidthDefault ) ] (TableHead ( "" , [] , [] ) [ %s ]) '
            '[ TableBody ( "" , [] , [] ) (RowHeadColumns 0) [] [ %s ] ] (TableFoot ( "" , [] , [] ) []) ]'
            % (head, " , ".join(body)))


MATH_TEXT = "The price (note the double $$) and later a `$$`-format with <salt> inside.\n"
MATH_READ = ('[ Para [ Str "The" , Space , Str "price" , Space , Str "(note" , Space , Str "the" , Space , '
             'Str "double" , Space , Str "$$)" , Space , Str "and" , Space , Str "later" , Space , Str "a" , Space , '
             + CODE + ' "$$" , Str "-format" , Space , Str "with" , Space , RawInline (Format "html") "<salt>" , '
             'Space , Str "inside." ] ]')
PIPE_TEXT = "| a | b |\n|---|---|\n| `a\\|b` | x |\n| ``c\\|d`` \\| e | y |\n"
PIPE_READ = table(row('Str "a"', 'Str "b"'),
                  row(CODE + ' "a|b"', 'Str "x"'),
                  row(CODE + ' "c|d" , Space , Str "|" , Space , Str "e"', 'Str "y"'))
ROMAN = 'OrderedList ( 1 , LowerRoman , Period ) [ [ Plain [ Str "roman" ] ] , [ Plain [ Str "two" ] ] ]'

# (name, flavour, source, the reading in native form, whether cmarkgfm judges it)
CASES = [
    # A "$$" inside a code span closes no math: the code span is read first.
    ("gfm: code span before display math", "gfm", MATH_TEXT, MATH_READ, True),
    ("markdown: code span before display math", "markdown", MATH_TEXT, MATH_READ, True),
    ("inline math around a code span", "markdown", "$x `$` y$ z\n",
     '[ Para [ Math InlineMath "x `$` y" , Space , Str "z" ] ]', False),
    ("display math around a closed code span", "markdown", "$$a `b` c$$ d\n",
     '[ Para [ Math DisplayMath "a `b` c" , Space , Str "d" ] ]', False),
    ("math after a code span that holds its closer", "gfm", "$$ `$$` and $$\n",
     '[ Para [ Math DisplayMath " `$$` and " ] ]', False),
    # The escaped pipe is a cell-level escape, inside code as well.
    ("gfm: escaped pipe in code in a cell", "gfm", PIPE_TEXT, PIPE_READ, True),
    ("markdown: escaped pipe in code in a cell", "markdown", PIPE_TEXT, PIPE_READ, True),
    # "i." after a list that is not one of letters starts a roman list, as it does alone.
    ("roman list after a bullet list", "markdown", "- a\n\ni. roman\nii. two\n",
     '[ BulletList [ [ Plain [ Str "a" ] ] ] , ' + ROMAN + ' ]', False),
    ("roman list alone", "markdown", "i. roman\nii. two\n", "[ " + ROMAN + " ]", False),
    ("roman list after a numbered list", "markdown", "1. a\n\ni. roman\nii. two\n",
     '[ OrderedList ( 1 , Decimal , Period ) [ [ Plain [ Str "a" ] ] ] , ' + ROMAN + ' ]', False),
    ("letter after a list of letters", "markdown", "a) x\ni. y\n",
     '[ OrderedList ( 1 , LowerAlpha , OneParen ) [ [ Plain [ Str "x" ] ] ] , '
     'OrderedList ( 9 , LowerAlpha , Period ) [ [ Plain [ Str "y" ] ] ] ]', False),
]


@pytest.mark.parametrize("name,fmt,text,native,_judged", CASES, ids=[c[0] for c in CASES])
def test_cases(name, fmt, text, native, _judged):
    assert blocks(fmt, text) == native_blocks(native)


def flat_html(html):
    return re.sub(r"\s+", " ", html).replace("> <", "><").strip()


@pytest.mark.parametrize("name,fmt,text", [(c[0], c[1], c[2]) for c in CASES if c[4]], ids=[c[0] for c in CASES if c[4]])
def test_cmarkgfm_reads_the_same(name, fmt, text):
    cmarkgfm = pytest.importorskip("cmarkgfm", reason="cmarkgfm not installed")
    from cmarkgfm.cmark import Options
    theirs = cmarkgfm.github_flavored_markdown_to_html(text, options=Options.CMARK_OPT_UNSAFE)
    assert flat_html(convert(fmt, "html", text)) == flat_html(theirs)


def test_math_around_code_spans_stays_linear():
    from growth import scales
    # Display openers whose every later closer lies in a code span, and code spans inside math.
    scales(lambda n: "$$ `$$` " * n + "\n\n" + "$a `x` " * n + "$\n\n" + "$$ ``" * n,
           lambda text: convert("markdown", "json", text), 5000)
