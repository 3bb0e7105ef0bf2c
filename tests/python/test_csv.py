"""The CSV and TSV readers, read through convert(..., 'json'), with Python's csv module as an oracle."""
import csv
import io
import json
import random

import pytest

import growth
import zurezor

from trees import attr

# ---- expected trees -------------------------------------------------------------------------

S, SP, BR = (lambda w: {"t": "Str", "c": w}), {"t": "Space"}, {"t": "LineBreak"}


def field_inlines(text):
    """A field's inlines: words, a Space per gap, a LineBreak per line feed in a gap."""
    text = text.replace("\r", "")
    if text.endswith("\n"):
        text = text[:-1]
    out, i = [], 0
    while i < len(text):
        j = i
        if text[i] in " \t\n":
            while j < len(text) and text[j] in " \t\n":
                j += 1
            k = text.count("\n", i, j)
            out.extend([BR] * k if k else [SP])
        else:
            while j < len(text) and text[j] not in " \t\n":
                j += 1
            out.append(S(text[i:j]))
        i = j
    return out


def cell(x):
    """A cell from a field text, or from an explicit list of inlines."""
    inl = field_inlines(x) if isinstance(x, str) else x
    return [attr(), {"t": "AlignDefault"}, 1, 1, [{"t": "Plain", "c": inl}] if inl else []]


def row(fields, width=None):
    fields = list(fields)
    if width is not None:
        fields = fields[:width] + [""] * (width - len(fields))
    return [attr(), [cell(f) for f in fields]]


def table(records):
    """The table of records, as the readers build it; [] for no records."""
    if not records:
        return []
    n = max(len(r) for r in records)
    return [{"t": "Table", "c": [
        attr(), [None, []], [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]] * n,
        [attr(), [row(records[0], n)]], [[attr(), 0, [], [row(r, n) for r in records[1:]]]],
        [attr(), []]]}]


def blocks(fmt, text):
    return json.loads(zurezor.convert(fmt, "json", text))["blocks"]


# ---- records --------------------------------------------------------------------------------

RECORDS = [
    # (name, format, input, records)
    ("empty text", "csv", "", []),
    ("only a byte order mark", "csv", "\ufeff", []),
    ("byte order mark dropped", "csv", "\ufeffa,b\n1,2", [["a", "b"], ["1", "2"]]),
    ("mark only at the start", "csv", "a\n\ufeffb", [["a"], ["\ufeffb"]]),
    ("only an empty quoted field", "csv", '""', []),
    ("last line only an empty quoted field", "csv", 'a\n""', [["a"]]),
    ("empty quoted field before a break", "csv", '""\n', [[""]]),
    ("one line feed", "csv", "\n", [[""]]),
    ("final break adds no record", "csv", "a,b\n1,2\n", [["a", "b"], ["1", "2"]]),
    ("trailing separator", "csv", "a,\n", [["a", ""]]),
    ("only a separator", "csv", ",", [["", ""]]),
    ("spaces after commas skipped", "csv", "a, b,  c", [["a", "b", "c"]]),
    ("tabs after commas skipped", "csv", "a,\tb, \t c", [["a", "b", "c"]]),
    ("space before a comma kept", "csv", "a ,b", [["a ", "b"]]),
    ("space at the start of a line kept", "csv", " a,b\n c", [[" a", "b"], [" c"]]),
    ("white space at the end of a line kept", "csv", "a,b \t\n", [["a", "b \t"]]),
    ("quoted comma, doubled quote, line feed", "csv", '"x, ""y""\nz",w',
     [['x, "y"\nz', "w"]]),
    ("quoted field goes on unquoted", "csv", '"ab"cd,e', [["abcd", "e"]]),
    ("quotes after the closing quote are kept", "csv", '"ab"c"d"', [['abc"d"']]),
    ("quote inside an unquoted field", "csv", 'a"b,c"', [['a"b', 'c"']]),
    ("quoted after skipped spaces", "csv", 'a,  "b,c"', [["a", "b,c"]]),
    ("unclosed quote runs to the end", "csv", 'a,"b\nc,d', [["a", "b\nc,d"]]),
    ("unclosed quote at the very end", "csv", 'a,"', [["a", ""]]),
    ("CRLF, CR and LF are one break each", "csv", "a\r\nb\rc\nd", [["a"], ["b"], ["c"], ["d"]]),
    ("blank line is one empty field", "csv", "a\n\nb", [["a"], [""], ["b"]]),
    ("blank CRLF line", "csv", "a\r\n\r\nb", [["a"], [""], ["b"]]),
    ("CR LF inside quotes kept", "csv", '"a\r\nb"', [["a\r\nb"]]),
    ("tsv splits at tabs", "tsv", "a\tb\tc\n1\t2\t3", [["a", "b", "c"], ["1", "2", "3"]]),
    ("tsv keeps quotes and splits inside them", "tsv", '"a\tb"\tc', [['"a', 'b"', "c"]]),
    ("tsv skips spaces after a tab", "tsv", "a\t  b", [["a", "b"]]),
    ("tsv two tabs give an empty field", "tsv", "a\t\tb", [["a", "", "b"]]),
    ("tsv tab then spaces then tab", "tsv", "a\t  \tb", [["a", "", "b"]]),
    ("tsv commas are text", "tsv", "a,b\tc", [["a,b", "c"]]),
    ("tsv quote is ordinary", "tsv", '"a\nb"', [['"a'], ['b"']]),
]


@pytest.mark.parametrize("name,fmt,text,records", RECORDS, ids=[r[0] for r in RECORDS])
def test_records(name, fmt, text, records):
    got = blocks(fmt, text)
    want = table(records)
    assert got == want, "\n got: %s\nwant: %s" % (json.dumps(got), json.dumps(want))


# ---- rows and cells -------------------------------------------------------------------------

def test_short_rows_padded_to_the_widest():
    got = blocks("csv", "a,b\n1,2,3\n")
    assert got == table([["a", "b", ""], ["1", "2", "3"]])
    assert got[0]["c"][3][1][0][1][2][4] == []
    got = blocks("csv", "a,b,c\n1\n")
    body = got[0]["c"][4][0][3]
    assert body == [row(["1", "", ""])]
    assert body[0][1][1][4] == [] and body[0][1][2][4] == []


CELLS = [
    # (name, field, inlines)
    ("two words, two spaces", '"a  b"', [S("a"), SP, S("b")]),
    ("space, line feed, space", '"a \n b"', [S("a"), BR, S("b")]),
    ("only spaces", '"   "', [SP]),
    ("final line feed dropped", '"a\n"', [S("a")]),
    ("two line feeds give one break", '"\n\n"', [BR]),
    ("carriage returns removed", '"a\r\nb\r"', [S("a"), BR, S("b")]),
    ("gap with two line feeds", '"a\n\nb"', [S("a"), BR, BR, S("b")]),
    ("leading and trailing gaps", '" a "', [SP, S("a"), SP]),
    ("tab is a gap", '"a\tb"', [S("a"), SP, S("b")]),
    ("no-break space stays in the word", '"a\u00a0b"', [S("a\u00a0b")]),
]


@pytest.mark.parametrize("name,field,inlines", CELLS, ids=[c[0] for c in CELLS])
def test_cells(name, field, inlines):
    got = blocks("csv", field)
    assert got[0]["c"][3][1][0][1][0] == cell(inlines)


def test_reader_options_change_nothing():
    text = '"a -- b"...,c'
    assert blocks("csv+east_asian_line_breaks", text) == blocks("csv", text)


def test_html_output():
    out = zurezor.convert("csv", "html", "a,b\n1,2\n")
    assert "<th>a</th>" in out and "<td>2</td>" in out


# ---- Python's csv module as an oracle -------------------------------------------------------

def python_records(text):
    rows = list(csv.reader(io.StringIO(text, newline=""), skipinitialspace=True))
    # The intended differences: a last line that is only an empty quoted field (closed or not)
    # adds no record, and an empty line is one empty field.
    if rows and rows[-1] == [""] and not text.endswith(("\n", "\r")):
        rows.pop()
    return [r if r else [""] for r in rows]


def test_python_keeps_what_the_reader_skips():
    # Python keeps a tab after a comma and skips spaces at the start of a line; the reader does
    # the opposite on both.
    assert list(csv.reader(["a,\tb"], skipinitialspace=True)) == [["a", "\tb"]]
    assert blocks("csv", "a,\tb") == table([["a", "b"]])
    assert list(csv.reader([" a"], skipinitialspace=True)) == [["a"]]
    assert blocks("csv", " a") == table([[" a"]])


def random_csv(rng):
    # No tab anywhere, and no space right after a line break (inside quotes or not), so that
    # the two differences that test_python_keeps_what_the_reader_skips shows do not arise.
    def plain_field():
        text = "".join(rng.choice("ab c\"") for _ in range(rng.randint(0, 5)))
        return text.lstrip(" \"")

    def quoted_field():
        inner = "".join(rng.choice(["x", "x y", ",", '""', "\n", "\r", "\r\n", "y"])
                        for _ in range(rng.randint(0, 5)))
        tail = "".join(rng.choice('ab"') for _ in range(rng.choice([0, 0, 2])))
        return '"' + inner + '"' + tail

    lines = []
    for _ in range(rng.randint(1, 6)):
        if rng.random() < 0.1:
            lines.append("")
            continue
        fields = []
        for k in range(rng.randint(1, 5)):
            f = quoted_field() if rng.random() < 0.4 else plain_field()
            if k:
                f = " " * rng.choice([0, 0, 1, 2]) + f
            fields.append(f)
        lines.append(",".join(fields))
    text = rng.choice(["\n", "\r\n", "\r"]).join(lines)
    if rng.random() < 0.5:
        text += rng.choice(["\n", "\r\n", "\r"])
    if rng.random() < 0.1:
        text += rng.choice(['""', '"'])
    return text


def test_matches_python_csv():
    rng = random.Random(20261216)
    for _ in range(600):
        text = random_csv(rng)
        want = table(python_records(text))
        got = blocks("csv", text)
        assert got == want, "input %r\n got: %s\nwant: %s" % (text, json.dumps(got), json.dumps(want))


# ---- pathological inputs --------------------------------------------------------------------

def test_wide_head_over_many_short_rows():
    # 10^5 columns over 10^5 empty lines would ask for 10^10 cells; padding stops at the
    # allowance and later rows keep the one cell they have, so the work stays linear.
    n = 25000
    out = growth.scaled(lambda k: "," * k + "\n" * k, lambda text: zurezor.convert("csv", "html", text), n)
    m = 4 * n
    assert out.count("<th>") == m + 1
    assert out.count("<td>") < 4 * m
    assert out.count("<tr>") == m


def test_padding_allowance_keeps_ragged_rows_past_it():
    got = blocks("csv", "," * 99 + "\n" * 3000)
    rows = got[0]["c"][4][0][3]
    assert len(rows) == 2999
    assert all(len(r[1]) in (1, 100) for r in rows)
    assert len(rows[0][1]) == 100 and len(rows[-1][1]) == 1


# (name, format, input of size n, n): read at n and 4n, each must take about linear time.
PATHOLOGICAL = [
    ("long quoted field", "csv", lambda n: '"' + "x" * n + '"\n', 4 * 10**6),
    ("unclosed quote of doubled quotes", "csv", lambda n: '"' + '""' * n, 2 * 10**6),
    ("many short records", "csv", lambda n: "a,b\n" * n, 50000),
    ("many columns", "tsv", lambda n: "\t".join(["x"] * n) + "\n" + "\t".join(["y"] * n), 25000),
    ("long run of spaces after separators", "csv", lambda n: "a," + " " * n, 10**7),
]


@pytest.mark.parametrize("name,fmt,make,n", PATHOLOGICAL, ids=[p[0] for p in PATHOLOGICAL])
def test_pathological(name, fmt, make, n):
    growth.scales(make, lambda text: zurezor.convert(fmt, "json", text), n)


# ---- real files: a first line narrower than the rows under it --------------------------------

def cell_texts(got):
    t = got[0]["c"]
    rows = t[3][1] + t[4][0][3]
    return [["".join(x["c"] if x["t"] == "Str" else " " for b in c[4] for x in b["c"]) for c in r[1]]
            for r in rows]


def python_rows(fmt, text):
    """Python's csv module's records, padded to the widest."""
    if fmt == "csv":
        rows = list(csv.reader(io.StringIO(text, newline=""), skipinitialspace=True))
    else:
        rows = list(csv.reader(io.StringIO(text, newline=""), delimiter="\t", quoting=csv.QUOTE_NONE))
    width = max(len(r) for r in rows)
    return [r + [""] * (width - len(r)) for r in rows]


REAL_FILES = [
    ("a comment line over the header", "csv", "# comment\na,b,c\n1,2,3\n",
     [["# comment", "", ""], ["a", "b", "c"], ["1", "2", "3"]]),
    ("a title line over the data", "tsv", "Prices\nitem\tprice\napple\t3\n",
     [["Prices", ""], ["item", "price"], ["apple", "3"]]),
    ("one long row among short ones", "csv", "a,b\n1,2,3,4\n5\n",
     [["a", "b", "", ""], ["1", "2", "3", "4"], ["5", "", "", ""]]),
]


@pytest.mark.parametrize("name,fmt,text,rows", REAL_FILES, ids=[c[0] for c in REAL_FILES])
def test_real_files_keep_the_widest_row(name, fmt, text, rows):
    assert python_rows(fmt, text) == rows
    assert cell_texts(blocks(fmt, text)) == rows
