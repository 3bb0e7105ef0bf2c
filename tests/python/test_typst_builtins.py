"""The Typst built-in functions through the reader: element functions, layout wrappers,
conversions, the unknown-name rule, and documents that the Typst compiler must agree with."""
import collections
import json
import shutil
import subprocess
import unicodedata

import pytest
import zurezor
import growth

from trees import BUDGET, attr, budget_or, read, words

S = lambda t: {"t": "Str", "c": t}  # noqa: E731
SP = {"t": "Space"}
SB = {"t": "SoftBreak"}
LB = {"t": "LineBreak"}
NONE = attr()


def P(*c):
    return {"t": "Para", "c": list(c)}


def W(text):
    """A paragraph of plain words."""
    return {"t": "Para", "c": words(text)}


def H(level, *c, ident=""):
    return {"t": "Header", "c": [level, attr(ident), list(c)]}


def span(a, *c):
    return {"t": "Span", "c": [a, list(c)]}


def div(a, *blocks):
    return {"t": "Div", "c": [a, list(blocks)]}


def link(url, *c, a=NONE):
    return {"t": "Link", "c": [a, list(c), [url, ""]]}


def image(url, *desc, kvs=()):
    return {"t": "Image", "c": [attr("", (), kvs), list(desc), [url, ""]]}


def wrap(t, *c):
    return {"t": t, "c": list(c)}


def cite(key, mode="NormalCitation"):
    c = {"citationId": key, "citationPrefix": [], "citationSuffix": [], "citationMode": {"t": mode},
         "citationNoteNum": 0, "citationHash": 0}
    return {"t": "Cite", "c": [[c], [S("[%s]" % key)]]}


def ordered(start, style, delim, *items):
    return {"t": "OrderedList", "c": [[start, {"t": style}, {"t": delim}], [list(i) for i in items]]}


def code(text):
    return {"t": "Code", "c": [NONE, text]}


HR = {"t": "HorizontalRule"}
REFS = div(attr("refs"))

LOREM = ("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore "
         "et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut "
         "aliquip ex ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse cillum "
         "dolore eu fugiat nulla pariatur. Excepteur sint occaecat cupidatat non proident, sunt in culpa qui "
         "officia deserunt mollit anim id est laborum.").split(" ")


def lorem(n):
    return " ".join(LOREM[i % len(LOREM)] for i in range(n))


def check(src, expected):
    got = read("typst", src)
    assert got == expected, "\n got: %s\nwant: %s" % (json.dumps(got, ensure_ascii=False),
                                                       json.dumps(expected, ensure_ascii=False))


# The dispatcher: conversions, the pass-through and dropping rows, symbols and unknown names.
DISPATCH = [
    ("type of ratio", "#type(50%)", [W("ratio")]),
    ("type of float", "#type(2.5)", [W("float")]),
    ("type of length", "#type(12pt) #type(1fr) #type(90deg)", [W("length length length")]),
    ("type of int", "#type(1)", [W("int")]),
    ("type of nothing", "#type()", [W("none")]),
    ("type of label", "#type(<intro>)", [W("label")]),
    ("type of auto", "#type(auto)", [W("string")]),
    ("type of content", "#type([x])", [W("content")]),
    ("str of int", "#str(12)", [W("12")]),
    ("str of nothing", "a#str()b", [W("ab")]),
    ("repr of string", '#repr("a")', [W('"a"')]),
    ("repr of nothing", "a#repr()b", [W("ab")]),
    ("int of text", '#int("12")', [W("12")]),
    ("int of decimal text", '#int("3.9")', [W("3")]),
    ("int of float", "#int(2.7)", [W("2")]),
    ("int of word", '#int("x")', [W("0")]),
    ("int of boolean", "#int(true)", [W("0")]),
    ("int goes through a float", '#int("123456789012345678901234567890")', [W("123456789012345680000000000000")]),
    ("float of auto", "#float(auto)", [W("0.0")]),
    ("float of text", '#float(" 2.5 ")', [W("2.5")]),
    ("label value is an anchor", '#label("here")', [P(span(attr("here")))]),
    ("highlight keeps its content as a marked span", "#highlight[important]",
     [{"t": "Para", "c": [{"t": "Span", "c": [["", ["mark"], []], [{"t": "Str", "c": "important"}]]}]}]),
    ("overline keeps its content", "#overline[x]", [W("x")]),
    ("hide drops content", "#hide[x]", []),
    ("par keeps its content", "#par[x]", [W("x")]),
    ("layout gives what its function gives", "#layout(size => [x])", [W("x")]),
    ("place keeps content", "#place(top + right)[note]", [W("note")]),
    ("place alone", "#place(top)", []),
    ("pad keeps content", "#pad(x: 1em)[x]", [W("x")]),
    ("numbering gives nothing", '#numbering("1.", 2)', []),
    ("v gives nothing", "#v(1em)", []),
    ("unknown keeps block content", "#foo[a][b]", [W("a"), W("b")]),
    ("unknown drops the rest", '#foo("a", 1)', []),
    ("unknown keeps strong", "#foo[*a*]", [P(wrap("Strong", S("a")))]),
    ("names are case-sensitive", "#Emph[x]", [W("x")]),
    ("symbol called", "#sym.arrow.r()", [P(S("\u2192"))]),
    ("bare symbol called", "#arrow.r()", [P(S("\u2192"))]),
    ("math symbol called", "#math.alpha()", [P(S("\u03b1"))]),
    ("unknown symbol", "#sym.nosuch()", []),
]


@pytest.mark.parametrize("name,src,expected", DISPATCH, ids=[c[0] for c in DISPATCH])
def test_dispatch(name, src, expected):
    check(src, expected)


INLINE = [
    ("emph", "#emph[x]", [P(wrap("Emph", S("x")))]),
    ("strong", "#strong[x] y", [P(wrap("Strong", S("x")), SP, S("y"))]),
    ("strike", "#strike[x]", [P(wrap("Strikeout", S("x")))]),
    ("underline", "#underline[x]", [P(wrap("Underline", S("x")))]),
    ("sub and super", "a#sub[1]#super[2]", [P(S("a"), wrap("Subscript", S("1")), wrap("Superscript", S("2")))]),
    ("smallcaps", "#smallcaps[x]", [P(wrap("SmallCaps", S("x")))]),
    ("upper keeps nested case", "#upper[a *b* c]", [P(S("A"), SP, wrap("Strong", S("b")), SP, S("C"))]),
    ("upper full mapping", '#upper("straße")', [W("STRASSE")]),
    ("lower", "#lower[ÀB Ǆ]", [W("àb ǆ")]),
    ("text bold", '#text(weight: "bold")[x]', [P(wrap("Strong", S("x")))]),
    ("text other weight", "#text(weight: 700)[x]", [W("x")]),
    ("text size ignored", "#text(size: 2em)[x]", [W("x")]),
    ("text without content writes its value", "#text(red)[]", [W("red")]),
    ("text block content", '#text(weight: "bold")[a\n\nb]', [W("a"), W("b")]),
    ("link shows its url", '#link("https://x.org")', [P(link("https://x.org", S("https://x.org")))]),
    ("link with body", '#link("https://x.org")[X]', [P(link("https://x.org", S("X")))]),
    ("link empty body", '#link("u")[]', [P(link("u", S("u")))]),
    ("link to label", "Text <intro>\n\n#link(<intro>)[see]",
     [P(S("Text"), SP, span(attr("intro"))), P(link("#intro", S("see")))]),
    ("cite year", '#cite(<k>, form: "year")', [P(cite("k", "SuppressAuthor"))]),
    ("cite prose", '#cite(<k>, form: "prose")', [P(cite("k"))]),
    ("ref to label", "Text <fig>\n\n#ref(<fig>)",
     [P(S("Text"), SP, span(attr("fig"))), P(link("#fig", a=attr("", ["ref"])))]),
    ("ref with supplement", "Text <fig>\n\n#ref(<fig>, supplement: [Figure])",
     [P(S("Text"), SP, span(attr("fig"))), P(link("#fig", S("Figure"), a=attr("", ["ref"])))]),
    ("ref to nothing cites", "#ref(<nowhere>)", [P(cite("nowhere"))]),
    ("footnote", "a#footnote[n]", [P(S("a"), wrap("Note", W("n")))]),
    ("raw inline", '#raw("x", lang: "txt")', [P(code("x"))]),
    ("raw keeps text", '#raw(" x ")', [P(code(" x "))]),
    ("raw block", '#raw("x", block: true, lang: "txt")', [{"t": "CodeBlock", "c": [attr("", ["txt"]), "x"]}]),
    ("lorem five", "#lorem(5)", [W("Lorem ipsum dolor sit amet,")]),
    ("lorem zero", "#lorem(0)", []),
    ("lorem negative", "#lorem(-3)", []),
    ("lorem text", '#lorem("5")', []),
    ("lorem cycles", "#lorem(70)", [W(lorem(70))]),
    ("datetime", "#datetime(year: 2024, month: 5, day: 1)", [W("2024-05-01")]),
    ("datetime with time", "#datetime(year: 2024, month: 5, day: 1, hour: 9, minute: 30, second: 0)",
     [W("2024-05-01 09:30:00")]),
    ("datetime partial time", "#datetime(year: 2024, month: 5, day: 1, hour: 9, minute: 30)", [W("2024-05-01")]),
    ("datetime without day", "a#datetime(year: 2024, month: 5)b", [W("ab")]),
    ("datetime display", '#datetime(year: 2024, month: 5, day: 6).display("[day].[month].[year]")',
     [W("06.05.2024")]),
    ("h negative", "a#h(-1em)b", [P(S("a\u200bb"))]),
    ("h one em", "a#h(1em)b", [P(S("a\u200a\u2001b"))]),
    ("h half em", "a#h(0.5em)b", [P(S("a\u2000b"))]),
    ("h quarter", "a#h(2.25em)b", [P(S("a\u2005\u2001\u2001b"))]),
    ("h points", "a#h(5pt)b", [P(S("a\u2000b"))]),
    ("h capped", "a#h(300em)b", [P(S("a\u200a" + "\u2001" * 256 + "b"))]),
    ("linebreak", "a#linebreak()b", [P(S("a"), LB, S("b"))]),
]


@pytest.mark.parametrize("name,src,expected", INLINE, ids=[c[0] for c in INLINE])
def test_inline_elements(name, src, expected):
    check(src, expected)


def test_lorem_is_capped():
    got = read("typst", "#lorem(50000)")
    assert len([i for i in got[0]["c"] if i["t"] == "Str"]) == 10000


BLOCK = [
    ("heading level", "#heading(level: 2)[T]", [H(2, S("T"))]),
    ("heading level zero", "#heading(level: 0)[x]", [H(1, S("x"))]),
    ("heading level nine", "#heading(level: 9)[x]", [H(9, S("x"))]),
    ("heading level text", '#heading(level: "2")[x]', [H(1, S("x"))]),
    ("list", "#list([a], [])", [{"t": "BulletList", "c": [[W("a")], [P()]]}]),
    ("enum", '#enum(start: 3, numbering: "a)")[x][y]', [ordered(3, "LowerAlpha", "OneParen", [W("x")], [W("y")])]),
    ("enum parens", '#enum(numbering: "(i)")[x]', [ordered(1, "LowerRoman", "TwoParens", [W("x")])]),
    ("enum two levels", '#enum(numbering: "1.a.")[x]', [ordered(1, "DefaultStyle", "DefaultDelim", [W("x")])]),
    ("enum after set", "#set enum(start: 5)\n#enum[x]", [ordered(5, "DefaultStyle", "DefaultDelim", [W("x")])]),
    ("terms", "#terms(([T], [D]), [stray])", [{"t": "DefinitionList", "c": [[[S("T")], [[W("D")]]]]}]),
    ("quote inline", "#quote[ q ]", [P(wrap("Quoted", {"t": "DoubleQuote"}, [S("q")]))]),
    ("quote block", "#quote(block: true, attribution: [Ann])[Text]",
     [wrap("BlockQuote", W("Text"), P(S("\u2014\u00a0Ann")))]),
    ("quote block no attribution", "#quote(block: true, attribution: none)[Text]", [wrap("BlockQuote", W("Text"))]),
    ("figure", '#figure(image("a.png"), caption: [C])',
     [{"t": "Figure", "c": [NONE, [None, [W("C")]], [P(image("a.png"))]]}]),
    ("image sizes", '#image("a.png", width: 50%, height: 2in, alt: "A")',
     [P(image("a.png", S("A"), kvs=[("width", "50%"), ("height", "2.0in")]))]),
    ("image cm", '#image("a.png", width: 2.5cm)', [P(image("a.png", kvs=[("width", "2.5cm")]))]),
    ("image without unit", '#image("a.png", width: 3)', [P(image("a.png"))]),
    ("bibliography", '#bibliography("refs.bib")', [H(1, S("References")), REFS]),
    ("bibliography no title", '#bibliography("refs.bib", title: none)', [REFS]),
    ("bibliography title", '#bibliography("refs.bib", title: [Works])', [H(1, S("Works")), REFS]),
    ("box", "#box[x]", [P(span(attr("", ["box"]), S("x")))]),
    ("box of paragraphs", "#box[a\n\nb]", [div(attr("", ["box"]), W("a"), W("b"))]),
    ("align", "#align(center)[x]", [P(span(attr("", [], [("align", "center")]), S("x")))]),
    ("rotate degrees", "#rotate(-90deg)[x]", [P(span(attr("", ["rotate"], [("angle", "-90.0")]), S("x")))]),
    ("rotate radians", "#rotate(1rad)[x]",
     [P(span(attr("", ["rotate"], [("angle", "57.29577951308232")]), S("x")))]),
    ("rotate named", "#rotate(angle: 45.5deg)[x]", [P(span(attr("", ["rotate"], [("angle", "45.5")]), S("x")))]),
    ("rotate no unit", "#rotate(45)[x]", [P(span(attr("", ["rotate"]), S("x")))]),
    ("block", "#block(width: 50%)[x]", [W("x")]),
    ("stack", "#stack(dir: ttb, [a], [b])", [div(attr("", [], [("stack", "ttb")]), div(NONE, W("a")), div(NONE, W("b")))]),
    ("stack default", "#stack[a]", [div(attr("", [], [("stack", "ltr")]), div(NONE, W("a")))]),
    ("columns", "#columns(3)[x]", [div(attr("", ["columns-flow"], [("count", "3")]), W("x"))]),
    ("columns default", "#columns[x]", [div(attr("", ["columns-flow"], [("count", "2")]), W("x"))]),
    ("pagebreak", "#pagebreak()", [div(attr("", ["page-break"], [("wrapper", "1")]), HR)]),
    ("line", "#line(length: 100%)", [HR]),
    ("rect", "#rect[a]", [div(attr("", ["rect"]), W("a"))]),
    ("circle", "#circle[a]", [div(attr("", ["circle"]), W("a"))]),
]


@pytest.mark.parametrize("name,src,expected", BLOCK, ids=[c[0] for c in BLOCK])
def test_block_elements(name, src, expected):
    check(src, expected)


def test_figure_around_table_is_a_captioned_table():
    got = read("typst", "#figure(table(columns: 2)[a][b], caption: [T])")
    assert [b["t"] for b in got] == ["Table"]
    assert got[0]["c"][1] == [None, [W("T")]]


# (name, source of size n, n, the full size or None): read at n and 4n, each must take about
# linear time, then once at the full size.
HOSTILE = [
    ("lorem in a long loop", lambda n: "#for i in range(%d) { let x = lorem(10000) }" % n, 4, 1048576),
    ("lorem joined in a long loop", lambda n: "#for i in range(%d) [#lorem(10000)]" % n, 4, 1048576),
    ("deep wrapping", lambda n: "#range(%d).fold([x], (acc, i) => box(strong(acc)))" % n, 640, 100000),
    ("upper of a long text", lambda n: '#upper("ß" * %d)' % n, 250000, None),
]


@pytest.mark.parametrize("name,make,n,full", HOSTILE, ids=[c[0] for c in HOSTILE])
def test_hostile_inputs_end(name, make, n, full):
    # Four times the work costs about four times as much while it is below the evaluation
    # budget; at the full size the budget ends it (with its error).
    convert = budget_or(zurezor.convert)
    growth.scales(make, lambda src: convert("typst", "json", src), n)
    if full:
        out = convert("typst", "json", make(full))
        assert out == BUDGET or json.loads(out)["blocks"] is not None


# Documents that the Typst compiler reads too: the words of its PDF equal the words we read. The
# compiler's placeholder text leaves the classic one after seventeen words, so the counts stay
# below that; digits are dropped because the PDF runs footnote numbers into the words beside them.
OUTSIDE = {
    "lorem": "= Placeholder\n\n#lorem(17)\n\nMore #lorem(12) text.\n",
    "upper": "#upper[shouting words] and #lower[QUIET ONES].\n\n#upper(\"mixed Case\")\n",
    "link": 'See #link("https://typst.app")[the site] or #link("https://example.org").\n',
    "footnote": "Text with a note#footnote[The note text.] and more.\n",
    "raw": '#raw("let x = 1;") inline.\n\n#raw("fn main() {}\\nfn other() {}", block: true, lang: "rust")\n',
}


def _words(text):
    text = unicodedata.normalize("NFKC", text)
    out = []
    for ch in text:
        cat = unicodedata.category(ch)
        out.append(" " if cat[0] in "PSZC" or ch.isdigit() else ch)
    return collections.Counter("".join(out).split())


@pytest.mark.parametrize("name", sorted(OUTSIDE))
def test_against_compiler(name, tmp_path):
    try:
        import typst
    except ImportError:
        pytest.skip("typst (PyPI) not installed")
    if not shutil.which("pdftotext"):
        pytest.skip("pdftotext (poppler-utils) not installed")
    src = OUTSIDE[name]
    path = tmp_path / (name + ".typ")
    path.write_text(src, encoding="utf-8")
    pdf = tmp_path / "out.pdf"
    typst.compile(str(path), output=str(pdf))
    pdf_text = subprocess.run(["pdftotext", "-enc", "UTF-8", str(pdf), "-"], capture_output=True,
                              check=True).stdout.decode("utf-8")
    assert _words(zurezor.convert("typst", "plain", src)) == _words(pdf_text)
