"""The plain-text writer, written from JSON and Markdown input."""
import json

import pytest

from zurezor import convert
import growth
from trees import attr, para_of, plain_of, words


def doc(*blocks, meta=None):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": meta or {}, "blocks": list(blocks)})


def s(text):
    return {"t": "Str", "c": text}


SP = {"t": "Space"}


def write(*blocks, **options):
    fmt = options.pop("fmt", "plain")
    return convert("json", fmt, doc(*blocks), **options)


def math(tex, display=False):
    return {"t": "Math", "c": [{"t": "DisplayMath" if display else "InlineMath"}, tex]}


def link(url, content, a=None):
    return {"t": "Link", "c": [a or attr(), content, [url, ""]]}


def image(url, content, a=None):
    return {"t": "Image", "c": [a or attr(), content, [url, ""]]}


def cell(*blocks, rs=1, cs=1):
    return [attr(), {"t": "AlignDefault"}, rs, cs, list(blocks)]


def row(*cells):
    return [attr(), list(cells)]


def table(head, body, aligns=None, widths=None, caption=None, a=None, foot=()):
    n = max([len(r[1]) for r in [*head, *body]] + [0])
    aligns = aligns or ["AlignDefault"] * n
    widths = widths or [None] * n
    specs = [[{"t": al}, {"t": "ColWidth", "c": w} if w else {"t": "ColWidthDefault"}] for al, w in zip(aligns, widths)]
    return {"t": "Table", "c": [a or attr(), [None, caption or []], specs, [attr(), list(head)],
                                [[attr(), 0, [], list(body)]], [attr(), list(foot)]]}


def olist(start, style, delim, items):
    return {"t": "OrderedList", "c": [[start, {"t": style}, {"t": delim}], items]}


# (name, blocks, options, expected output)
CASES = [
    ("empty document", [], {}, ""),
    ("paragraph filled", [para_of(*words("aaa bbb ccc"))], {"columns": 7}, "aaa bbb\nccc"),
    ("wrap none", [para_of(*words("aaa bbb ccc"))], {"columns": 3, "wrap": "none"}, "aaa bbb ccc"),
    ("wrap preserve", [para_of(*words("aaa bbb\nccc"))], {"columns": 3, "wrap": "preserve"}, "aaa bbb\nccc"),
    ("heading on one line", [{"t": "Header", "c": [2, attr("i"), words("aaa bbb ccc")]}], {"columns": 4},
     "aaa bbb ccc"),
    ("markup dropped", [para_of({"t": "Emph", "c": [s("a")]}, {"t": "Strong", "c": [s("b")]},
                             {"t": "Underline", "c": [s("c")]}, {"t": "Span", "c": [attr("i"), [s("d")]]},
                             {"t": "Code", "c": [attr(), "*e*"]})], {}, "abcd*e*"),
    ("strikeout", [para_of({"t": "Strikeout", "c": [s("a")]})], {}, "~~a~~"),
    ("superscript digits", [para_of(s("2"), {"t": "Superscript", "c": [s("10")]})], {}, "2\u00b9\u2070"),
    ("superscript of a letter", [para_of(s("x"), {"t": "Superscript", "c": [s("a")]})], {}, "x^(a)"),
    ("subscript digits", [para_of(s("H"), {"t": "Subscript", "c": [s("2")]}, s("O"))], {}, "H\u2082O"),
    ("subscript with a minus sign", [para_of(s("x"), {"t": "Subscript", "c": [s("\u22121")]})], {}, "x_(\u22121)"),
    ("superscript with a minus sign", [para_of(s("x"), {"t": "Superscript", "c": [s("\u22121")]})], {},
     "x\u207b\u00b9"),
    ("small capitals upper-cased", [para_of({"t": "SmallCaps", "c": [s("stra\u00dfe"), SP, s("\u00e9t\u00e9")]})], {},
     "STRASSE \u00c9T\u00c9"),
    ("quotes without smart", [para_of({"t": "Quoted", "c": [{"t": "DoubleQuote"}, [s("q")]]},
                                   {"t": "Quoted", "c": [{"t": "SingleQuote"}, [s("r")]]})], {},
     "\u201cq\u201d\u2018r\u2019"),
    ("quotes with smart", [para_of({"t": "Quoted", "c": [{"t": "DoubleQuote"}, [s("q")]]},
                                {"t": "Quoted", "c": [{"t": "SingleQuote"}, [s("r")]]})], {"fmt": "plain+smart"},
     "\"q\"'r'"),
    ("smart folds punctuation", [para_of(s("a\u2013b\u2014c\u2026\u2018d\u2019\u201ce\u201d"))], {"fmt": "plain+smart"},
     "a--b---c...'d'\"e\""),
    ("punctuation stays without smart", [para_of(s("a\u2013b\u2014c\u2026"))], {}, "a\u2013b\u2014c\u2026"),
    # Math spacing comes out as the Unicode spaces of its classes.
    ("math as Unicode text", [para_of(math("x^2+\\alpha \\leq y"))], {}, "x\u00b2\u2005+\u2005\u03b1\u2004\u2264\u2004y"),
    ("math that gives none", [para_of(math(" \\frac{a "))], {}, "$\\frac{a$"),
    ("display math that gives none", [para_of(s("a"), math(" \\frac{a ", True), s("b"))], {},
     "a\n$$ \\frac{a $$\nb"),
    ("display math on its own line", [para_of(s("a"), math("x", True), s("b"))], {}, "a\nx\nb"),
    ("link shows its text", [para_of(link("http://e.org", [s("text")]))], {}, "text"),
    ("link shows its URL", [para_of(link("http://e.org", [s("http://e.org")]))], {}, "http://e.org"),
    ("exclamation mark before a link", [para_of(s("a!"), link("u", [s("b")]))], {}, "a\\!b"),
    ("image", [para_of(image("i.png", [s("alt")]))], {}, "[alt]"),
    ("image described by its URL", [para_of(image("i.png", [s("i.png")]))], {}, "[]"),
    ("raw inline of plain", [para_of({"t": "RawInline", "c": ["PLAIN", "*r*"]}, {"t": "RawInline", "c": ["html", "<b>"]})],
     {}, "*r*"),
    ("raw block of plain", [{"t": "RawBlock", "c": ["Plain", "raw\n"]}, {"t": "RawBlock", "c": ["html", "<p>"]}], {},
     "raw"),
    ("code block indented", [{"t": "CodeBlock", "c": [attr("", ["py"]), "a\n\nb\n"]}], {}, "    a\n\n    b"),
    ("empty code block", [{"t": "CodeBlock", "c": [attr(), ""]}], {}, "    "),
    ("line block", [{"t": "LineBlock", "c": [[s("a"), SP, s("b")], [s("c")]]}], {}, "a b\nc"),
    ("block quote", [{"t": "BlockQuote", "c": [para_of(*words("aa bb")), para_of(s("c"))]}], {"columns": 4},
     "  aa\n  bb\n\n  c"),
    ("bullet list tight", [{"t": "BulletList", "c": [[plain_of(s("a"))], [plain_of(s("b"))]]}], {}, "- a\n- b"),
    ("bullet list loose", [{"t": "BulletList", "c": [[para_of(s("a"))], [para_of(s("b"))]]}], {}, "- a\n\n- b"),
    ("ordered list keeps its style", [olist(4, "LowerRoman", "Period", [[plain_of(s("a"))], [plain_of(s("b"))]])], {},
     "iv. a\nv.  b"),
    ("ordered list with parentheses", [olist(9, "Decimal", "TwoParens", [[plain_of(s("a"))], [plain_of(s("b"))]])], {},
     "(9) a\n(10) b"),
    ("definition list", [{"t": "DefinitionList", "c": [[[s("t")], [[plain_of(s("d"))], [para_of(s("e"))]]]]}], {},
     "t\n  d\n\n  e"),
    ("horizontal rule", [{"t": "HorizontalRule"}], {"columns": 10}, "----------"),
    ("rule in a narrow quote keeps three dashes",
     [{"t": "BlockQuote", "c": [{"t": "BlockQuote", "c": [{"t": "HorizontalRule"}]}]}], {"columns": 3},
     "    ---"),
    ("division", [{"t": "Div", "c": [attr("i"), [para_of(s("x"))]]}], {}, "x"),
    ("notes after the body", [para_of(s("a"), {"t": "Note", "c": [para_of(s("n"), {"t": "Note", "c": [para_of(s("m"))]})]})],
     {}, "a[1]\n\n[1] n[2]\n\n[2] m"),
    ("note with code first", [para_of({"t": "Note", "c": [{"t": "CodeBlock", "c": [attr(), "c"]}]})], {},
     "[1]\n\n[1]\n    c"),
    ("empty note", [para_of({"t": "Note", "c": []})], {}, "[1]\n\n[1]"),
    ("figure of one captioned image", [{"t": "Figure", "c": [attr(), [None, [plain_of(s("cap")), plain_of(s("two"))]],
                                                              [plain_of(image("i.png", [s("alt")]))]]}], {},
     "[cap\ntwo]"),
    ("figure of other content keeps its caption",
     [{"t": "Figure", "c": [attr("f"), [None, [plain_of(*words("the caption"))]], [para_of(s("body"))]]}], {},
     "body\n\nthe caption"),
    ("simple table with caption",
     [table([row(cell(plain_of(s("a"))), cell(plain_of(s("bb"))))], [row(cell(plain_of(s("1"))), cell(plain_of(s("2"))))],
            caption=[plain_of(s("cap"))], a=attr("t", ["c"], [["k", "v"]]))], {},
     '  a   bb\n  --- ----\n  1   2\n\n  : cap {#t .c k="v"}'),
    ("table without columns", [table([], [])], {}, ""),
    ("grid table", [table([], [row(cell(para_of(s("a")), para_of(s("b"))), cell(plain_of(s("c"))))])], {"columns": 20},
     "+---+---+\n| a | c |\n|   |   |\n| b |   |\n+---+---+"),
]


@pytest.mark.parametrize("name,blocks,options,expected", CASES, ids=[c[0] for c in CASES])
def test_cases(name, blocks, options, expected):
    assert write(*blocks, **options) == expected


def test_standalone_template():
    meta = {"title": {"t": "MetaInlines", "c": [s("T")]},
            "author": {"t": "MetaList", "c": [{"t": "MetaInlines", "c": [s("A")]}, {"t": "MetaInlines", "c": [s("B")]}]},
            "date": {"t": "MetaInlines", "c": [s("D")]}}
    out = convert("json", "plain", doc(para_of(s("x")), meta=meta), standalone=True)
    assert out == "T\nA; B\nD\n\nx\n"
    assert convert("json", "plain", doc(para_of(s("x"))), standalone=True) == "x\n"
    dated = convert("json", "plain", doc(para_of(s("x")), meta={"date": {"t": "MetaInlines", "c": [s("D")]}}),
                    standalone=True)
    assert dated == "D\n\nx\n"


def test_from_markdown():
    src = "# T\n\nA *b* `c` $x^2+\\alpha \\leq y$ and H~2~O.\n\n- one\n- two\n"
    assert convert("markdown", "plain", src) == (
        "T\n\nA b c x\u00b2\u2005+\u2005\u03b1\u2004\u2264\u2004y and H\u2082O.\n\n- one\n- two")


# ---- Tables at several widths with East Asian and combining text ----------------------------

WIDE = "\u6f22\u5b57\u6f22\u5b57"      # four wide characters: eight columns
COMBINING = "e\u0301te\u0301"          # five code points, three columns


def display_width(line):
    import unicodedata
    w = 0
    for ch in line:
        if unicodedata.combining(ch):
            continue
        w += 2 if unicodedata.east_asian_width(ch) in ("W", "F") else 1
    return w


@pytest.mark.parametrize("columns", [72, 30, 16, 8])
def test_grid_tables_align_wide_and_combining_text(columns):
    t = table([row(cell(plain_of(s(WIDE))), cell(plain_of(s(COMBINING))))],
              [row(cell(para_of(s("a"), SP, s(WIDE))), cell(para_of(s(COMBINING), SP, s("b"))))], foot=[row(cell(), cell())])
    out = write(t, columns=columns)
    lines = out.split("\n")
    assert len({display_width(line) for line in lines}) == 1, out
    assert WIDE in out and COMBINING in out


@pytest.mark.parametrize("columns", [72, 20])
def test_simple_tables_pad_by_display_width(columns):
    t = table([row(cell(plain_of(s(WIDE))), cell(plain_of(s("x"))))],
              [row(cell(plain_of(s(COMBINING))), cell(plain_of(s("y"))))])
    out = write(t, columns=columns)
    head, rule, body = out.split("\n")
    assert head == "  " + WIDE + "   x"
    assert rule == "  ---------- ---"
    assert body == "  " + COMBINING + "        y"


def test_multiline_table_wraps_cells():
    t = table([row(cell(plain_of(s("h"))), cell(plain_of(s("k"))))],
              [row(cell(plain_of(*words("aaa bbb ccc"))), cell(plain_of(s(WIDE))))], widths=[0.2, 0.3])
    out = write(t, columns=30)
    assert out == ("  ----------------\n  h     k\n  ----- ----------\n  aaa   " + WIDE + "\n  bbb   \n  ccc   \n\n"
                   "  ----------------")


def test_nested_grid_table_counts_depth():
    inner = table([], [row(cell(para_of(s("x")), para_of(s("y"))))])
    out = write(table([], [row(cell(inner, para_of(s("z"))))]), columns=40)
    assert out.count("+") >= 8 and "z" in out


# ---- Hostile trees end fast -----------------------------------------------------------------

BUDGET = "rendering this document would produce output far larger than the document itself"


def nested(before, after, depth, leaf):
    return before * depth + json.dumps(leaf) + after * depth


def raw_doc(block_json):
    return '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[%s]}' % block_json


def deep_table(depth):
    t = para_of(s("x"))
    for _ in range(depth):
        t = table([], [row(cell(t, para_of(s("y"))))])
    return doc(t)


# (name, document of size n, error, n): written at n and 4n, each must take about linear time.
PATHOLOGICAL = [
    ("10^5 nested quotes", lambda n: raw_doc(nested('{"t":"BlockQuote","c":[', ']}', n, para_of(s("x")))), BUDGET, 25000),
    ("10^4 nested lists", lambda n: raw_doc(nested('{"t":"BulletList","c":[[', ']]}', n, plain_of(s("x")))), BUDGET, 2500),
    ("10^4 nested ordered lists",
     lambda n: raw_doc(nested('{"t":"OrderedList","c":[[1,{"t":"Decimal"},{"t":"Period"}],[[', ']]]}', n, plain_of(s("x")))),
     BUDGET, 2500),
    ("10^4 nested definitions",
     lambda n: raw_doc(nested('{"t":"DefinitionList","c":[[[{"t":"Str","c":"t"}],[[', ']]]]}', n, plain_of(s("x")))),
     BUDGET, 2500),
    ("10^5 nested divs", lambda n: raw_doc(nested('{"t":"Div","c":[["",[],[]],[', ']]}', n, para_of(s("x")))), None, 25000),
    ("10^5 nested emphasis", lambda n: raw_doc('{"t":"Para","c":[%s]}' % nested('{"t":"Emph","c":[', ']}', n, s("x"))),
     None, 25000),
    ("10^4 nested notes",
     lambda n: raw_doc('{"t":"Para","c":[%s]}' % nested('{"t":"Note","c":[{"t":"Para","c":[', ']}]}', n, s("x"))),
     None, 2500),
    ("30 nested grid tables", deep_table, None, 15),
    ("wide table", lambda n: doc(table([], [row(*[cell(plain_of(s("x" * 50))) for _ in range(n)])])), None, 500),
    ("many rows", lambda n: doc(table([], [row(cell(para_of(s("a"))), cell(plain_of(s("b")))) for _ in range(n)])), None, 5000),
    ("many words", lambda n: doc(para_of(*words("- 1. a " * n))), None, 25000),
]


# Nested grid tables grow with the square of their depth: twice the depth is judged instead.
FACTOR = {"30 nested grid tables": 2}


@pytest.mark.parametrize("name,make,error,n", PATHOLOGICAL, ids=[p[0] for p in PATHOLOGICAL])
def test_pathological(name, make, error, n):
    out = growth.scaled(make, growth.outcome(lambda document: convert("json", "plain", document)), n,
                        factor=FACTOR.get(name, 4))
    if error:
        assert isinstance(out, RuntimeError) and str(out) == error
    else:
        assert isinstance(out, str)
