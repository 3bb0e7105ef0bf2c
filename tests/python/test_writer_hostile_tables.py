"""Hostile table shapes through the writers: tables of many columns and short rows, rows of a
great many empty cells, and row spans over many columns or every row. Writers once padded each
row to every column before checking the output budget (gigabytes for a megabyte of input),
looked for a cell's column among the row's earlier cells, walked every column a span covered
once per row, or kept an element tree per empty or covered cell.

Each shape is converted at two sizes, the larger four times the smaller, in a fresh process that
reports its peak memory and its best time of three: the larger may take at most ten times the
smaller (or end with the output-budget error), and memory stays within MAX_BYTES_PER_BYTE per
input byte plus a few bytes per output byte (a table of many columns may rightly write far more
than it reads); a conversion that ends with the budget error may have built output up to the
budget, and no more."""
import pytest

from growth import SIZE_FACTOR, judge_pair, measure_convert

MAX_BYTES_PER_BYTE = 200
MAX_BYTES_PER_OUTPUT_BYTE = 4
BUDGET_BYTES_PER_BYTE = 1024
BUDGET_ERROR = "rendering this document would produce output far larger than the document itself"


def cals(k, body):
    specs = "".join('<colspec colname="c%d" colwidth="1*"/>' % i for i in range(k))
    return ('<article><informaltable><tgroup cols="1">' + specs + "<tbody>" + body +
            "</tbody></tgroup></informaltable></article>")


# (name, reader, writers, k, make(k))
SHAPES = [
    ("many columns, short rows", "docbook", ["plain", "markdown", "gfm", "rst", "org", "asciidoc", "docx"], 2500,
     lambda k: cals(k, "<row><entry>a</entry></row>" * k)),
    ("one row of empty cells", "csv", ["json", "plain", "html", "org", "asciidoc", "gfm", "docx"], 50000,
     lambda k: "," * k),
    ("one row of empty cells after one", "dokuwiki", ["plain", "html", "org", "markdown", "docx"], 50000,
     lambda k: "|a" + "|" * k),
    ("rows under spanned cells", "html", ["asciidoc", "docx", "org", "plain", "jira", "man"], 3000,
     lambda k: "<table><tr>" + "<td rowspan=65534>a</td>" * k + "</tr>" + "<tr><td>x</td></tr>" * k + "</table>"),
    ("a cell covering every column and row", "docbook", ["asciidoc", "org", "plain", "docx", "typst"], 5000,
     lambda k: cals(k, '<row><entry namest="c0" nameend="c%d" morerows="999999999">a</entry></row>' % (k - 1)
                    + "<row/>" * k)),
]

CASES = [(name, reader, writer, k, make) for name, reader, writers, k, make in SHAPES for writer in writers]


@pytest.mark.parametrize("name,reader,writer,k,make", CASES, ids=["%s to %s" % (c[0], c[2]) for c in CASES])
def test_hostile_table_stays_linear_in_time_and_memory(name, reader, writer, k, make):
    sizes = {}
    for n in (k, SIZE_FACTOR * k):
        text = make(n)
        result, best, peak, size = measure_convert(reader, writer, text)
        assert result in ("ok", BUDGET_ERROR), "%s to %s at %d: %s" % (name, writer, n, result)
        if result == "ok":
            allowed = MAX_BYTES_PER_BYTE * len(text.encode()) + MAX_BYTES_PER_OUTPUT_BYTE * size
        else:
            # Output is built until the budget (1 MiB and about 1 KiB per input byte) is spent.
            allowed = (1 << 20) + BUDGET_BYTES_PER_BYTE * len(text.encode())
        assert peak * 1024 * 1024 <= allowed, "%s to %s at %d bytes: %.0f MiB (output %d bytes)" % (
            name, writer, len(text), peak, size)
        sizes[n] = (result, best)
    (_, small), (result, large) = sizes[k], sizes[SIZE_FACTOR * k]
    if result == "ok":
        judge_pair("%s to %s" % (name, writer), k, small, large,
                   lambda size: measure_convert(reader, writer, make(size))[1])
