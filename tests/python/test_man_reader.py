"""The man reader: roff requests, blocks, escapes and tbl tables, read into the JSON tree."""
import json

import pytest

from trees import attr, para, plain, words
from zurezor import convert
import growth


def S(t):
    return {"t": "Str", "c": t}


SP = {"t": "Space"}
LB = {"t": "LineBreak"}


def strong(*c):
    return {"t": "Strong", "c": list(c)}


def emph(*c):
    return {"t": "Emph", "c": list(c)}


def code(t):
    return {"t": "Code", "c": [attr(), t]}


def P(*c):
    return {"t": "Para", "c": list(c)}


def header(level, ident, inl):
    return {"t": "Header", "c": [level, attr(ident), inl]}


def bq(*blocks):
    return {"t": "BlockQuote", "c": list(blocks)}


def codeblock(text):
    return {"t": "CodeBlock", "c": [attr(), text]}


def dl(*items):
    return {"t": "DefinitionList", "c": [[term, [list(d)]] for term, d in items]}


def read(text, **opts):
    return json.loads(convert("man", "json", text, **opts))


def blocks(text, **opts):
    return read(text, **opts)["blocks"]


def inl(text):
    got = blocks(text)
    assert len(got) == 1 and got[0]["t"] == "Para", got
    return got[0]["c"]


# ---- logical lines, comments, control lines ------------------------------------------------
LINES = [
    ("final feed", "a\n", [para("a")]),
    ("no feed", "a", [para("a")]),
    ("crlf", "a\r\nb\r\n", [para("a b")]),
    ("odd backslash joins", "abc\\\ndef", [para("abcdef")]),
    ("even backslashes do not join", "abc\\\\\ndef", [P(S("abc\\"), SP, S("def"))]),
    ("three backslashes join", "a\\\\\\\nb", [P(S("a\\b"))]),
    ("spaced request", ".  SH  Name", [header(1, "name", [S("Name")])]),
    ("comment keeps paragraph", 'a\n.\\" note\nb', [para("a b")]),
    ("blank makes it a request", 'a\n. \\" note\nb', [para("a"), para("b")]),
    ("hash comment", "a\n.\\# note\nb", [para("a b")]),
    ("dot line", "a\n.\nb", [para("a b")]),
    ("unknown request ends paragraph", "a\n.ad l\nb", [para("a"), para("b")]),
    ("empty line", "a\n\nb", [para("a"), para("b")]),
    ("zero width marks paragraph", "\\&\n.PP", [P()]),
    ("nul from input", "a\x00b", [P(S("a\ufffdb"))]),
    ("nul from escape", "a\\[u0000]b", [P(S("a\ufffdb"))]),
]


@pytest.mark.parametrize("name,text,expected", LINES, ids=[c[0] for c in LINES])
def test_lines(name, text, expected):
    assert blocks(text) == expected


# ---- arguments, strings, macros, conditionals ----------------------------------------------
ROFF = [
    ("split_args quoting", '.SH a "b c" d', [header(1, "a-b-c-d", words("a b c d"))]),
    ("doubled quotes", '.SH "say ""hi"""', [header(1, "say-hi", words('say "hi"'))]),
    ("quote then word", '.BR "x"y', [P(strong(S("x")), S("y"))]),
    ("escaped blank", ".B a\\ b", [P(strong(S("a"), SP, S("b")))]),
    ("ds value blanks", ".ds x  two\n[\\*x]", [P(S("["), SP, S("two]"))]),
    ("ds leading quote", '.ds x "v\n\\*x', [P(S('"v'))]),
    ("ds comment", '.ds x v \\" note\n\\*x.', [P(S("v."))]),
    ("predefined strings", "\\*(lqa\\*(rq\\*R\\*(Tm", [P(S("\u201ca\u201d\u00ae\u2122"))]),
    ("string depth 8", ".ds x z\\*x\n\\*x", [P(S("z" * 8))]),
    ("macro arguments", ".de XX\n\\\\$2 \\\\$1\n..\n.XX one two", [para("two one")]),
    ("macro request body", ".de XX\n.B \\\\$1\n..\n.XX word", [P(strong(S("word")))]),
    ("de1 and end marker", ".de1 XX END\nbody\n.END\n.XX", [para("body")]),
    ("comment after macro name", '.de Sp \\" space\n.sp\n..\na\n.Sp\nb', [para("a"), para("b")]),
    ("dollar zero and star", ".de XX\n[\\\\$0\\\\$*]\n..\n.XX a", [P(S("[*]"))]),
    ("self call", ".de XX\nx\n.XX\n..\n.XX", [para("x")]),
    ("SH stays a request", ".de SH\nmacro\n..\n.SH Name", [header(1, "name", [S("Name")])]),
    ("if n", ".if n .SH NAME", [header(1, "name", [S("NAME")])]),
    ("if t", ".if t text\nkept", [para("kept")]),
    ("if not n", ".if !n text\nkept", [para("kept")]),
    ("ie el", ".ie 0 a\n.el b\n.el c", [para("b")]),
    ("ie true", ".ie 1 a\n.el b", [para("a")]),
    ("nested if", ".if 1 .if n .if 1 deep", [para("deep")]),
    ("if blank body", "a\n.if 1   \nb", [para("a b")]),
]


@pytest.mark.parametrize("name,text,expected", ROFF, ids=[c[0] for c in ROFF])
def test_roff(name, text, expected):
    assert blocks(text) == expected


def test_title_fields():
    meta = read('.TH LS 1 "" "" "User Commands"')["meta"]
    assert meta == {"title": {"t": "MetaInlines", "c": [S("LS")]},
                    "section": {"t": "MetaInlines", "c": [S("1")]},
                    "header": {"t": "MetaInlines", "c": words("User Commands")}}


def test_macro_budget_lines():
    text = ".de XX\nx\n..\n" + ".XX\n" * 100001
    got = blocks(text)
    assert got[0]["c"].count(S("x")) == 100000


def test_macro_argument_size_checked_first():
    # a body line of 10^4 argument escapes with a 1 MB argument is never built
    def make(size):
        return ".de XX\n" + "\\\\$1" * 10000 + "\n..\n.XX " + "a" * size + "\nafter"

    out = growth.scaled(make, lambda text: convert("man", "json", text), 250000)
    assert json.loads(out)["blocks"] == [para("after")]


# ---- headings ------------------------------------------------------------------------------
def test_heading_ids():
    got = blocks('.SH NAME\n.SH NAME\n.SS "Exit status"\n.SH\nSEE ALSO\n.SH')
    assert [b["c"][1][0] for b in got] == ["name", "name-1", "exit-status", "see-also", "section"]
    assert got[2]["c"][0] == 2


@pytest.mark.parametrize("fmt,text,ident", [
    ("man", ".SH 1. Intro", "intro"),
    ("man+gfm_auto_identifiers", ".SH 1. Intro", "1-intro"),
    ("man-auto_identifiers", ".SH 1. Intro", ""),
    ("man+ascii_identifiers", ".SH 1 \\[u00E9]t\\[u00E9]", "ete"),
])
def test_heading_styles(fmt, text, ident):
    got = json.loads(convert(fmt, "json", text))["blocks"]
    assert got[0]["c"][1][0] == ident


# ---- lists, indented blocks, verbatim, links ------------------------------------------------
BLOCKS = [
    ("tp", ".TP\n.B \\-v\nVerbose output.", [dl(([strong(S("-v"))], [para("Verbose output.")]))]),
    ("tp nested when bodiless", ".TP\na\n.TP\nb\nc",
     [dl(([S("a")], [dl(([S("b")], [para("c")]))]))]),
    ("tq", ".TP\n.B \\-a\n.TQ\n.B \\-b\ntext",
     [dl(([strong(S("-a")), LB, strong(S("-b"))], [para("text")]))]),
    ("bullets", ".IP \\(bu 2\none\n.IP * 2\ntwo", [{"t": "BulletList", "c": [[para("one")], [para("two")]]}]),
    ("ordered", ".IP 3. 4\none\n.IP 7. 4\ntwo",
     [{"t": "OrderedList", "c": [[3, {"t": "Decimal"}, {"t": "Period"}], [[para("one")], [para("two")]]]}]),
    ("roman before letters", ".IP c.\nx\n.PP\n.IP b)\ny",
     [{"t": "OrderedList", "c": [[100, {"t": "LowerRoman"}, {"t": "Period"}], [[para("x")]]]},
      {"t": "OrderedList", "c": [[2, {"t": "LowerAlpha"}, {"t": "OneParen"}], [[para("y")]]]}]),
    ("two parens upper roman", ".IP (IV)\nx",
     [{"t": "OrderedList", "c": [[4, {"t": "UpperRoman"}, {"t": "TwoParens"}], [[para("x")]]]}]),
    ("bullet then number", ".IP - 2\na\n.IP 1. 2\nb",
     [{"t": "BulletList", "c": [[para("a")]]},
      {"t": "OrderedList", "c": [[1, {"t": "Decimal"}, {"t": "Period"}], [[para("b")]]]}]),
    ("ip without args", ".IP\ntext", [bq(para("text"))]),
    ("ip empty mark", '.IP "" 4\ntext', [dl(([], [para("text")]))]),
    ("ip word mark", ".IP \\fBfoo\\fR bar\ntext", [dl(([S("foo")], [para("text")]))]),
    ("ip empty body", ".IP *\n.SH X", [{"t": "BulletList", "c": [[P()]]}, header(1, "x", [S("X")])]),
    ("rs re", ".RS\ntext\n.RE", [bq(para("text"))]),
    ("rs in list", ".TP\nt\nbody\n.RS\ninner\n.RE\nmore",
     [dl(([S("t")], [para("body"), para("inner"), para("more")]))]),
    ("rs empty", ".RS\n.RE", [bq()]),
    ("nf", ".nf\n  a  b\n.fi", [codeblock("  a  b")]),
    ("ex ended by fi", ".EX\n\\fBx\\fR \\- y\n.B bold\n.fi", [codeblock("x - y\nbold")]),
    ("sh ends nf", ".nf\na\n.SH B", [codeblock("a"), header(1, "b", [S("B")])]),
    ("link", ".UR http://x.org\nthe site\n.UE .",
     [P({"t": "Link", "c": [attr(), words("the site"), ["http://x.org", ""]]}, S("."))]),
    ("mail", ".MT a@b.org\n.ME", [P({"t": "Link", "c": [attr(), [S("a@b.org")], ["mailto:a@b.org", ""]]})]),
    ("aborted link", "x\n.UR http://x.org\n.B bold\n.UE", [para("x"), P(strong(S("bold")))]),
    ("br", "a\n.br\nb", [P(S("a"), LB, S("b"))]),
    ("op", ".OP \\-f file", [P(S("["), SP, strong(S("-f")), SP, S("file"), SP, S("]"))]),
    ("sy ys", ".SY ls\n.OP \\-l\n.YS\nafter",
     [P(strong(S("ls")), SP, S("["), SP, strong(S("-l")), SP, S("]"), SP, S("after"))]),
    ("br alternating", ".BR foo (1)", [P(strong(S("foo")), S("(1)"))]),
    ("ir next line", ".IR\na b", [P(emph(S("a")), S("b"))]),
    ("b empty sets content", ".B\n\n", [P()]),
]


@pytest.mark.parametrize("name,text,expected", BLOCKS, ids=[c[0] for c in BLOCKS])
def test_blocks(name, text, expected):
    assert blocks(text) == expected


# ---- escapes, fonts, glyphs ----------------------------------------------------------------
INLINES = [
    ("blanks", "  a  b  ", [S("a"), SP, S("b")]),
    ("bold then roman", "\\fBbold\\fR text", [strong(S("bold")), SP, S("text")]),
    ("font inside word", "a\\fBb\\fPc", [S("a"), strong(S("b")), S("c")]),
    ("constant width", "\\f(CWls \\-l\\fR", [code("ls -l")]),
    ("bold italic", "\\f[BI]x", [emph(strong(S("x")))]),
    ("numbered font", "\\f3x", [S("x")]),
    ("cw bold", "\\f(CBx", [strong(code("x"))]),
    ("glyphs", "\\(em\\[em]\\[u00E9]\\(bu\\C'em'", [S("\u2014\u2014\u00e9\u00b7\u2014")]),
    ("unknown glyphs", "\\[bullet]\\(zz\\[u+D800]", [S("\ufffd\ufffd\ufffd")]),
    ("greek and accents", "\\(*a\\(*W\\(:u\\('E\\(,c\\(ts", [S("\u03b1\u03a9\u00fc\u00c9\u00e7\u03c2")]),
    ("width dropped", "\\w'abc'x", [S("x")]),
    ("sizes", "\\s-2small\\s0 \\s+12x \\s(12y \\s[+3]z \\s'4'w", words("small x y z w")),
    ("register", "\\nXy \\n(ab \\n[long]z", words("y z")),
    ("comment escape", 'text \\" comment', [S("text")]),
    ("zero width", "\\&.", [S(".")]),
    ("backslashes", "\\e\\\\\\-", [S("\\\\-")]),
    ("trailing backslash", "abc\\", [S("abc")]),
    ("spaces escapes", "a\\ b\\~c\\0d", [S("a"), SP, S("b\u00a0c\u2007d")]),
    ("z escape", "\\zab", [S("b")]),
    ("delimited", "a\\h'3n'b\\v'1'c", [S("abc")]),
    ("other character", "\\'\\`\\+", [S("'`+")]),
    ("space outside wrappers", "\\fBa b\\fR c", [strong(S("a"), SP, S("b")), SP, S("c")]),
    ("font does not carry", "\\fBa\nb", [strong(S("a")), SP, S("b")]),
]


@pytest.mark.parametrize("name,text,expected", INLINES, ids=[c[0] for c in INLINES])
def test_inlines(name, text, expected):
    assert inl(text) == expected


# ---- tbl ----------------------------------------------------------------------------------
def cell(text=None):
    return [attr(), {"t": "AlignDefault"}, 1, 1, [plain(text)] if text else []]


def row(*cells):
    return [attr(), [cell(c) for c in cells]]


def table(aligns, head, body):
    return {"t": "Table", "c": [attr(), [None, []], [[{"t": a}, {"t": "ColWidthDefault"}] for a in aligns],
                                [attr(), head], [[attr(), 0, [], body]], [attr(), []]]}


L, C, R = "AlignLeft", "AlignCenter", "AlignRight"
TBL = [
    ("options and format", ".TS\ntab(:);\nl c r.\na:b:c\n.TE", table([L, C, R], [], [row("a", "b", "c")])),
    ("tab kept", ".TS\nbox;\nl l.\na\tb\n.TE", table([L, L], [], [row("a", "b")])),
    ("empty tab", ".TS\ntab();\nl l.\na\tb\n.TE", table([L, L], [], [row("a", "b")])),
    ("modifiers skipped", ".TS\nlb | n w(1.5i) c.\na\tb\tc\n.TE", table([L, R, C], [], [row("a", "b", "c")])),
    ("comma ignored", ".TS\nl l, c c.\n.TE", table([L, L, C, C], [], [])),
    ("font names", ".TS\nlfB lf(CW lf[BI].\n.TE", table([L, L, L], [], [])),
    ("first format line only", ".TS\nl l\nl l l.\na\tb\n.TE", table([L, L], [], [row("a", "b")])),
    ("header rule", ".TS\nl l.\nName\tValue\n_\nx\t1\n_\ny\t2\n.TE",
     table([L, L], [row("Name", "Value")], [row("x", "1"), row("y", "2")])),
    ("header equals", ".TS\nl l.\nName\tValue\n=\nx\t1\n.TE", table([L, L], [row("Name", "Value")], [row("x", "1")])),
    ("extra and short rows", ".TS\nl l l.\na\tb\tc\td\ne\n.TE",
     table([L, L, L], [], [row("a", "b", "c"), row("e", None, None)])),
    ("text block", ".TS\nl l l.\na\tT{\nlong text\ncontinues\nT}\tx\n.TE",
     table([L, L, L], [], [row("a", "long text continues", "x")])),
    ("escapes removed", ".TS\nl.\n\\fBbold\\fR\n.TE", table([L], [], [row("fBboldfR")])),
]


@pytest.mark.parametrize("name,text,expected", TBL, ids=[c[0] for c in TBL])
def test_tbl(name, text, expected):
    assert blocks(text) == [expected]


@pytest.mark.parametrize("text,expected", [
    (".TS\nc s s\nl l l.\na\n.TE", [P(S("TABLE"))]),
    (".TS\nl l\na\tb\n.TE", []),
    (".TS\n.TE", []),
    (".TS\n_ |\nx.\n.TE", []),
    (".TS\nl.\na\n.SH X", [table([L], [], [row("a")]), header(1, "x", [S("X")])]),
])
def test_tbl_degrades(text, expected):
    assert blocks(text) == expected


# ---- hostile input: each finishes in linear time, without a crash --------------------------
def bomb_string(uses=1):
    return ".ds a " + "\\*a" * 1000 + "\n" + "\\*a\n" * uses


def string_tree(uses=50):
    lines = [".ds s0 xxxxxxxxxx"]
    for k in range(1, 9):
        lines.append(".ds s%d %s" % (k, ("\\*[s%d]" % (k - 1)) * 100))
    return "\n".join(lines) + "\n" + "\\*[s8]\n" * uses


def distinct_macros(n):
    out = []
    for k in range(n):
        out.append(".de M%d\n.M%d\n.." % (k, k + 1))
    out.append(".de M%d\nend\n.." % n)
    out.append(".M0")
    return "\n".join(out)


# (name, input of size n, n): read at n and 4n, each must take about linear time, and the
# output stays within a bound of the input. The string and macro bombs are used n times: their
# expansions share one budget.
HOSTILE = [
    ("self-doubling string", bomb_string, 1),
    ("string tree", string_tree, 12),
    ("many macro calls", lambda n: ".de XX\nx\n..\n" + ".XX\n" * (n + 1), 25000),
    ("argument bomb", lambda n: ".de XX\n" + "\\\\$1" * 10000 + "\n..\n" + ".XX " + "b" * n + "\n" * 3, 25000),
    ("nested rs", lambda n: ".RS\n" * n + "x\n" + ".RE\n" * n, 25000),
    ("bodiless tp", lambda n: ".TP\nt\n" * n, 25000),
    ("rs in list items", lambda n: ".TP\nt\nx\n.RS\n" * n, 7500),
    ("distinct nested macros", distinct_macros, 25000),
    ("recursive de", lambda n: ".de a\n.b\n.a\n..\n.de b\n.a\n.b\n..\n" + ".a\n" * n, 250),
    ("if chain", lambda n: ".if 1 " * n + "x", 25000),
    ("ie chain", lambda n: ".ie 1 " * n + "x\n" + ".el y\n" * (n // 100), 25000),
    ("backslash lines", lambda n: "\\\\\\\n" * n, 25000),
    ("backslash run", lambda n: "\\" * (10 * n + 1) + "\n" + "a\\\n" * n, 25000),
    ("wide tbl", lambda n: ".TS\n" + "l" * n + ".\n" + "a\n" * n + ".TE", 25000),
    ("huge tbl", lambda n: ".TS\nl l l.\n" + "a\tT{\nb\nT}\tc\n" * n + ".TE", 7500),
    ("many glyphs", lambda n: "\\(em\\[u00E9]\\fB" * n, 25000),
]


@pytest.mark.parametrize("name,make,n", HOSTILE, ids=[c[0] for c in HOSTILE])
def test_hostile(name, make, n):
    out = growth.scaled(make, lambda text: convert("man", "json", text), n)
    assert len(out) < 200 * len(make(4 * n)) + (64 << 20)


def test_wide_tbl_rows_keep_own_cells():
    text = ".TS\n" + "l" * 100000 + ".\n" + "a\n" * 100000 + ".TE"
    tbl = blocks(text)[0]["c"]
    rows = tbl[4][0][3]
    assert len(tbl[2]) == 100000
    padded = sum(1 for r in rows if len(r[1]) == 100000)
    assert padded < len(rows)
    assert all(len(r[1]) in (1, 100000) for r in rows)


def test_string_allowance_stops_growth():
    got = blocks(bomb_string())
    text = "".join(i.get("c", "") for i in got[0]["c"]) if got else ""
    assert len(text) <= 16 * len(bomb_string()) + (4 << 20)


def test_nesting_limit():
    depth = 0
    node = {"t": "BlockQuote", "c": blocks(".RS\n" * 1000 + "x\n" + ".RE\n" * 1000 + "after")}
    while node["t"] == "BlockQuote":
        depth += 1
        first = node["c"][0]
        if first["t"] != "BlockQuote":
            break
        node = first
    assert depth == 129
    # the text after all the RE requests is outside every indented block
    assert blocks(".RS\n" * 1000 + "x\n" + ".RE\n" * 1000 + "after")[-1] == para("after")


def test_html_output():
    out = convert("man", "html", ".SH NAME\nls \\- list\n.TP\n.B \\-a\nall")
    assert '<h1 id="name">NAME</h1>' in out and "<dt><strong>-a</strong></dt>" in out


# ---- round trip through the man writer -----------------------------------------------------
def walk(node, kind, out):
    if isinstance(node, dict):
        if node.get("t") == kind:
            out.append(node)
        walk(node.get("c"), kind, out)
    elif isinstance(node, list):
        for n in node:
            walk(n, kind, out)
    return out


def test_round_trip_markdown():
    md = ("# Name\n\nSome *words* and **bold**.\n\n## Options\n\nterm\n\n: definition\n\n"
          "1. one\n2. two\n\n```\ncode  here\n```\n\nA [link](http://x.org/) here.\n")
    got = blocks(convert("markdown", "man", md))
    heads = walk(got, "Header", [])
    assert [(h["c"][0], h["c"][2]) for h in heads] == [(1, [S("Name")]), (2, [S("Options")])]
    assert walk(got, "Emph", []) == [emph(S("words"))]
    assert walk(got, "Strong", []) == [strong(S("bold"))]
    assert walk(got, "DefinitionList", []) == [dl(([S("term")], [para("definition")]))]
    ol = walk(got, "OrderedList", [])
    assert [o["c"] for o in ol] == [[[1, {"t": "Decimal"}, {"t": "Period"}], [[para("one")], [para("two")]]]]
    assert [c["c"][1] for c in walk(got, "CodeBlock", [])] == ["code  here"]
    links = walk(got, "Link", [])
    assert [(l["c"][1], l["c"][2][0]) for l in links] == [([S("link")], "http://x.org/")]


def test_macro_budget_bytes():
    # each call makes one line of 1,000 bytes: the 4 MiB budget stops the expansion
    text = ".de XX\n" + "a" * 999 + " \n..\n" + ".XX\n" * 6000
    words_out = blocks(text)[0]["c"]
    assert sum(1 for i in words_out if i["t"] == "Str") == 4194304 // 1000


def test_bodiless_term_chain_limit():
    got = blocks(".TP\nt\n" * 1000)
    depth = 0
    node = got[0]
    while node["t"] == "DefinitionList":
        depth += 1
        inner = node["c"][-1][1][0]
        node = inner[0]
    assert depth == 128
    # past the limit the terms stay siblings: every one of them is kept
    assert json.dumps(got).count('{"t": "Str", "c": "t"}') == 1000


# ---- real pages: links written without text --------------------------------------------------

def link_node(text, url):
    return {"t": "Link", "c": [attr(), [S(text)], [url, ""]]}


REAL_LINKS = [
    # (name, body, the link, the address groff shows)
    ("a web link without text", "See\n.UR https://example.org/a\n.UE .\n",
     link_node("https://example.org/a", "https://example.org/a"), "https://example.org/a"),
    ("a mail link without text", "Mail\n.MT joe@example.org\n.ME ,\n",
     link_node("joe@example.org", "mailto:joe@example.org"), "joe@example.org"),
    ("escapes in the address are read for its text", ".UR https://example.org/\\:a\\-b\n.UE\n",
     link_node("https://example.org/a-b", "https://example.org/\\:a\\-b"), "https://example.org/a-b"),
    ("a blank text line still shows the address", ".UR https://example.org/\n\\&\n.UE\n",
     link_node("https://example.org/", "https://example.org/"), "https://example.org/"),
]


@pytest.mark.parametrize("name,body,link,shown", REAL_LINKS, ids=[c[0] for c in REAL_LINKS])
def test_links_without_text_show_their_address(name, body, link, shown):
    got = [i for i in blocks(body)[0]["c"] if i["t"] == "Link"]
    assert got == [link]


@pytest.mark.parametrize("name,body,link,shown", REAL_LINKS, ids=[c[0] for c in REAL_LINKS])
def test_groff_shows_the_address(name, body, link, shown):
    import shutil
    import subprocess
    page = ".TH T 1\n.SH D\n" + body
    if shutil.which("groff"):
        cmd = ["groff", "-man", "-Tutf8", "-P-cbou"]
    elif shutil.which("mandoc"):
        cmd = ["mandoc", "-Tutf8"]
    else:
        pytest.skip("neither groff nor mandoc is installed")
    out = subprocess.run(cmd, input=page.encode(), capture_output=True, timeout=120).stdout.decode()
    assert shown in out.replace("\u2010", "-")


def test_link_macros_without_text_read_as_autolinks():
    # Pages written by hand (and older writers) hold .UR/.MT blocks without text; our own writer
    # gives such links as their address in text, which mandoc's lint accepts.
    page = ".PP\n\\c\n.UR https://example.org/a\n.UE \\c\n and \\c\n.MT joe@example.org\n.ME \\c\n"
    assert convert("man", "markdown", page).strip() == "<https://example.org/a> and <joe@example.org>"
    md = "<https://example.org/a> and <joe@example.org>"
    assert convert("man", "markdown", convert("markdown", "man", md)).strip() == "https://example.org/a and joe@example.org"
