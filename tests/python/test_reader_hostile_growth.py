"""Hostile shapes that once cost readers hundreds of bytes of memory per input byte, or time that
grew with the square of the input: nested notes and tables that kept a copy of their text per
level, elements nested a million deep read by recursion, cells of spans and empty cells built
without limit, and walks over the columns spanned cells cover, once per row.

Each shape is converted at two sizes, the larger four times the smaller, in a fresh process
that reports its peak memory and its best time of three: the larger may take at most ten
times the smaller (or end with the output-budget error), and no conversion may take more than
MAX_BYTES_PER_BYTE bytes of memory per input byte."""
import json

import pytest
from zurezor import convert

from growth import SIZE_FACTOR, judge_pair, measure_convert

MAX_BYTES_PER_BYTE = 200
BUDGET_ERROR = "rendering this document would produce output far larger than the document itself"



def colspecs(k):
    return "".join('<colspec colname="c%d" colwidth="1*"/>' % i for i in range(k))


def cals(k, body):
    return ('<article><informaltable><tgroup cols="1">' + colspecs(k) + "<tbody>" + body +
            "</tbody></tgroup></informaltable></article>")


def typst_rules(k, hash, before, after):
    """k text show rules, then a text of 10,000 words that some of them pick (in brackets when the
    rules are code)."""
    words = " ".join("word%d x%d" % (i % 500, i % 97) for i in range(10000))
    rules = "".join('%sshow "x%d": "y"\n' % (hash, i) for i in range(k))
    return before + rules + ("[%s]\n" % words if before else words + "\n") + after


# (name, reader, writer, k, make(k)): the writer is one whose own cost per cell or level is
# small, so that what is judged is the reader's.
SHAPES = [
    ("latex nested notes", "latex", "html", 10000, lambda k: "\\footnote{" * k + "x" + "}" * k),
    ("latex unclosed notes", "latex", "html", 10000, lambda k: "\\footnote{" * k + "x"),
    ("mediawiki nested tables", "mediawiki", "html", 25000,
     lambda k: "{|\n|\n" * k + "x\n" + "|}\n" * k),
    ("html cells with huge spans", "html", "html", 2000,
     lambda k: '<table><tr><td rowspan="2147483647" colspan="1000000">a</td></tr></table>' * k),
    ("html rows under spanned cells", "html", "html", 3000,
     lambda k: "<table><tr>" + "<td rowspan=65534>a</td>" * k + "</tr>" + "<tr><td>x</td></tr>" * k + "</table>"),
    ("csv line of commas", "csv", "asciidoc", 150000, lambda k: "," * k),
    ("dokuwiki row of empty cells", "dokuwiki", "asciidoc", 150000, lambda k: "|a" + "|" * k),
    ("opml unknown elements nested", "opml", "html", 50000, lambda k: "<opml><body>" + "<a>" * k),
    ("opml outlines nested", "opml", "html", 10000,
     lambda k: "<opml><body>" + '<outline text="x">' * k),
    ("docbook cell covering every column and row", "docbook", "html", 5000,
     lambda k: cals(k, '<row><entry namest="c0" nameend="c%d" morerows="999999999">a</entry></row>' % (k - 1)
                    + "<row/>" * k)),
    ("docbook spans named by the last column", "docbook", "html", 1500,
     lambda k: cals(k, '<row><entry namest="c%d" nameend="c%d">a</entry></row>' % (k - 1, k - 1) * k)),
    ("mathml flat row", "html", "html", 10000, lambda k: "<p><math><mrow>" + "<mi>x</mi><mo>)</mo>" * k + "</mrow></math></p>"),
    ("typst math parentheses", "typst", "json", 125000, lambda k: "$" + "(" * k + "x" + ")" * k + "$"),
    ("typst math parentheses in a paragraph", "typst", "json", 125000,
     lambda k: "a $" + "(" * k + "x" + ")" * k + "$ b\n"),
    ("typst text rules over a text", "typst", "json", 500, lambda k: typst_rules(k, "#", "", "")),
    ("typst text rules in a code block", "typst", "json", 500, lambda k: typst_rules(k, "", "#{\n", "}\n")),
]


def measure(reader, writer, text):
    result, best, peak, _ = measure_convert(reader, writer, text)
    return result, best, peak


@pytest.mark.parametrize("name,reader,writer,k,make", SHAPES, ids=[s[0] for s in SHAPES])
def test_hostile_shape_stays_linear_in_time_and_memory(name, reader, writer, k, make):
    sizes = {}
    for n in (k, SIZE_FACTOR * k):
        text = make(n)
        result, best, peak = measure(reader, writer, text)
        assert result in ("ok", BUDGET_ERROR), "%s at %d: %s" % (name, n, result)
        per_byte = peak * 1024 * 1024 / len(text.encode())
        assert per_byte <= MAX_BYTES_PER_BYTE, "%s at %d bytes: %.0f bytes of memory per input byte" % (
            name, len(text), per_byte)
        sizes[n] = (result, best)
    (_, small), (result, large) = sizes[k], sizes[SIZE_FACTOR * k]
    if result == "ok":
        judge_pair(name, k, small, large,
                   lambda size: measure(reader, writer, make(size))[1])


def test_html_spans_past_the_filler_allowance_span_one_column():
    """The columns a span adds beyond its own cell come from the allowance of filler cells (a
    base of 65,536 and one per input byte): tables early in the input keep their wide cells,
    later ones get cells of one column once the allowance is spent, and no table is lost."""
    table = '<table><tr><td colspan="1000">a</td></tr></table>'
    text = table * 200
    blocks = json.loads(convert("html", "json", text))["blocks"]
    assert len(blocks) == 200
    widths = [len(b["c"][2]) for b in blocks]
    spans = [b["c"][4][0][3][0][1][0][3] for b in blocks]
    allowed = (65536 + len(text)) // 999
    assert widths == [1000] * allowed + [1] * (200 - allowed)
    assert spans == [1000] * allowed + [1] * (200 - allowed)
