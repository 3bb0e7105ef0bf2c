"""The Markdown writers: seven dialects from one engine, written from JSON and Markdown input."""
import json
import os
import re
import urllib.parse

import pytest

from zurezor import convert
import growth
from markup_judges import debian_markdown_documents
from trees import attr, para_of, plain, words

DIALECTS = ["markdown", "gfm", "commonmark_x", "markdown_strict", "markdown_mmd",
            "markdown_phpextra", "markdown_github"]
DATA = os.path.join(os.path.dirname(__file__), "..", "data", "markdown")


def doc(*blocks, meta=None):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": meta or {}, "blocks": list(blocks)})


def s(text):
    return {"t": "Str", "c": text}


SP = {"t": "Space"}


def write(fmt, *blocks, **options):
    return convert("json", fmt, doc(*blocks), **options)


def read(fmt, text):
    return json.loads(convert(fmt, "json", text))["blocks"]


def link(url, text="a", title="", a=None):
    return {"t": "Link", "c": [a or attr(), [s(text)], [url, title]]}


# (name, dialect(s), blocks, options, expected output)
CASES = [
    ("empty document", DIALECTS, [], {}, ""),
    ("heading clamps its level", ["markdown"], [{"t": "Header", "c": [9, attr(), [s("x")]]}], {}, "###### x"),
    ("heading level 0", ["gfm"], [{"t": "Header", "c": [0, attr(), [s("x")]]}], {}, "# x"),
    ("heading with implicit identifier", ["markdown"], [{"t": "Header", "c": [1, attr("x"), [s("x")]]}], {}, "# x"),
    ("heading with other identifier", ["markdown"], [{"t": "Header", "c": [1, attr("y", ["c"]), [s("x")]]}], {},
     "# x {#y .c}"),
    ("heading attributes lost without the extension", ["gfm", "markdown_strict"],
     [{"t": "Header", "c": [1, attr("y", ["c"]), [s("x")]]}], {}, "# x"),
    ("mmd heading identifier", ["markdown_mmd"], [{"t": "Header", "c": [2, attr("y"), [s("x")]]}], {}, "## x [y]"),
    ("emphasis and strong", DIALECTS, [para_of({"t": "Emph", "c": [s("a")]}, SP, {"t": "Strong", "c": [s("b")]})], {},
     "*a* **b**"),
    ("emphasis inside emphasis", ["gfm", "markdown"],
     [para_of({"t": "Emph", "c": [s("a"), SP, {"t": "Emph", "c": [s("b")]}, SP, s("c")]})], {}, "*a _b_ c*"),
    ("strikeout by extension", ["gfm", "markdown"], [para_of({"t": "Strikeout", "c": [s("a")]})], {}, "~~a~~"),
    ("strikeout as HTML", ["markdown_strict", "markdown_mmd"], [para_of({"t": "Strikeout", "c": [s("a")]})], {},
     "<s>a</s>"),
    ("superscript and subscript", ["markdown", "markdown_mmd"],
     [para_of({"t": "Superscript", "c": [s("2")]}, {"t": "Subscript", "c": [s("i")]})], {}, "^2^~i~"),
    ("superscript as HTML", ["gfm"], [para_of({"t": "Superscript", "c": [s("2")]})], {}, "<sup>2</sup>"),
    ("underline as span", ["markdown", "commonmark_x"], [para_of({"t": "Underline", "c": [s("u")]})], {},
     "[u]{.underline}"),
    ("underline as HTML", ["gfm", "markdown_strict"], [para_of({"t": "Underline", "c": [s("u")]})], {}, "<u>u</u>"),
    ("small caps as HTML", ["gfm"], [para_of({"t": "SmallCaps", "c": [s("u")]})], {},
     '<span class="smallcaps">u</span>'),
    ("quotes with smart", ["markdown"], [para_of({"t": "Quoted", "c": [{"t": "DoubleQuote"}, [s("q")]]})], {}, '"q"'),
    ("quotes without smart", ["gfm"], [para_of({"t": "Quoted", "c": [{"t": "DoubleQuote"}, [s("q")]]})], {},
     "\u201cq\u201d"),
    ("em dash with smart", ["markdown"], [para_of(s("a\u2014b"))], {}, "a---b"),
    ("typed quotes and dashes with smart", ["markdown"], [para_of(s("\"a' -- b...\u2026"))], {},
     "\\\"a\\' \\-\\- b\\.\\.\\...."),
    ("a lone em dash is no rule", ["markdown"], [para_of(s("\u2014"))], {}, "\u2014"),
    ("curly quotes stay", ["markdown"], [para_of(s("\u201ca\u201d"))], {}, "\u201ca\u201d"),
    ("at sign after a brace", ["markdown"], [para_of(s("{@x a@b"))], {}, "{\\@x a@b"),
    ("no-break space at the edge", ["markdown"], [para_of(s("\u00a0a\u00a0b"))], {}, "\\ a\u00a0b"),
    ("line break commonmark", ["gfm", "commonmark_x"], [para_of(s("a"), {"t": "LineBreak"}, s("b"))], {}, "a\\\nb"),
    ("line break markdown", ["markdown_strict"], [para_of(s("a"), {"t": "LineBreak"}, s("b"))], {}, "a  \nb"),
    ("asterisk always escaped", DIALECTS, [para_of(s("a*b"))], {}, "a\\*b"),
    ("lone hash", ["markdown", "gfm"], [para_of(s("#"))], {}, "\\#"),
    ("word starting with hash", ["markdown"], [para_of(s("#hash"))], {}, "#hash"),
    ("intraword underscore", ["gfm", "markdown"], [para_of(s("a_b"))], {}, "a_b"),
    ("intraword underscore strict", ["markdown_strict"], [para_of(s("a_b"))], {}, "a\\_b"),
    ("leading underscore", DIALECTS, [para_of(s("_a"))], {}, "\\_a"),
    ("entity-like ampersand", ["markdown"], [para_of(s("&amp; &#35; &#; &zz;"))], {}, "\\&amp; \\&#35; &#; &zz;"),
    ("entity ampersand without backslash escape", ["markdown_strict"], [para_of(s("&amp;"))], {}, "&#38;amp;"),
    ("less-than in strict is a reference", ["markdown_strict"], [para_of(s("a<b"))], {}, "a&#60;b"),
    ("trailing backslash doubled", ["markdown"], [para_of(s("a\\"))], {}, "a\\\\"),
    ("two trailing backslashes read back", ["gfm"], [para_of(s("a\\\\"))], {}, "a\\\\\\\\"),
    ("backslash before a letter", ["gfm"], [para_of(s("C:\\dir"))], {}, "C:\\dir"),
    ("backslash before punctuation doubled", ["gfm"], [para_of(s("\\*"))], {}, "\\\\\\*"),
    ("dollar escaped with tex_math_dollars", ["markdown"], [para_of(s("5$"))], {}, "5\\$"),
    ("pipe escaped with pipe tables", ["gfm"], [para_of(s("a|b"))], {}, "a\\|b"),
    ("code span", DIALECTS, [para_of({"t": "Code", "c": [attr(), "a`b"]})], {}, "`` a`b ``"),
    ("code span with edge blanks keeps them", ["gfm"], [para_of({"t": "Code", "c": [attr(), " a "]})], {},
     "`  a  `"),
    ("inline math dollars", ["markdown", "markdown_mmd"], [para_of({"t": "Math", "c": [{"t": "InlineMath"}, "x^2"]})],
     {}, "$x^2$"),
    ("inline math gfm", ["gfm"], [para_of({"t": "Math", "c": [{"t": "InlineMath"}, "x"]})], {}, "$`x`$"),
    ("math without syntax as text", ["markdown_strict"],
     [para_of({"t": "Math", "c": [{"t": "InlineMath"}, " x^2 "]})], {}, "*x*<sup>2</sup>"),
    ("math that text cannot show falls back on TeX", ["markdown_strict"],
     [para_of({"t": "Math", "c": [{"t": "InlineMath"}, "\\sum_{i=1}^n x"]})], {}, "$\\sum\\_{i=1}^n x$"),
    ("display math without syntax", ["markdown_strict"],
     [para_of(s("a"), {"t": "Math", "c": [{"t": "DisplayMath"}, "x"]}, s("b"))], {}, "a\n*x*\nb"),
    ("raw html inline with raw_html", ["gfm"], [para_of({"t": "RawInline", "c": ["html", "<b>"]})], {}, "<b>"),
    ("raw latex inline with raw_attribute", ["markdown"], [para_of({"t": "RawInline", "c": ["latex", "\\x"]})], {},
     "`\\x`{=latex}"),
    ("raw inline of another format dropped", ["gfm"], [para_of(s("a"), {"t": "RawInline", "c": ["latex", "\\x"]})],
     {}, "a"),
    ("autolink", ["gfm", "markdown"], [para_of(link("http://x.org", "http://x.org", a=attr("", ["uri"])))], {},
     "<http://x.org>"),
    ("email autolink", ["gfm"], [para_of(link("mailto:a@b.org", "a@b.org"))], {}, "<a@b.org>"),
    ("not an email address", ["gfm"], [para_of(link("mailto:a b", "a b"))], {}, "[a b](<mailto:a b>)"),
    ("link with attributes", ["markdown"], [para_of(link("u", a=attr("i", ["c"], [("k", "v")])))], {},
     '[a](u){#i .c k="v"}'),
    ("link with attributes as HTML", ["gfm"], [para_of(link("u", a=attr("", ["uri", "x"])))], {},
     '<a href="u" class="uri x">a</a>'),
    ("image", ["gfm"], [para_of({"t": "Image", "c": [attr(), [s("alt")], ["i.png", "t"]]})], {},
     '![alt](i.png "t")'),
    ("image with attributes as HTML", ["gfm"], [para_of({"t": "Image", "c": [attr("", [], [("width", "5")]),
                                                                           [s("alt")], ["i.png", ""]]})], {},
     '<img src="i.png" width="5" alt="alt" />'),
    ("span", ["markdown"], [para_of({"t": "Span", "c": [attr("", ["c"]), [s("x")]]})], {}, "[x]{.c}"),
    ("span as HTML", ["gfm"], [para_of({"t": "Span", "c": [attr("", ["c"]), [s("x")]]})], {},
     '<span class="c">x</span>'),
    ("citation", ["markdown"], [para_of({"t": "Cite", "c": [[
        {"citationId": "a", "citationPrefix": [], "citationSuffix": [], "citationMode": {"t": "NormalCitation"},
         "citationNoteNum": 0, "citationHash": 0},
        {"citationId": "b", "citationPrefix": [], "citationSuffix": [s("p.")], "citationMode": {"t": "SuppressAuthor"},
         "citationNoteNum": 0, "citationHash": 0}], [s("x")]]})], {}, "[@a; -@b p.]"),
    ("citation text without the extension", ["gfm"], [para_of({"t": "Cite", "c": [[
        {"citationId": "a", "citationPrefix": [], "citationSuffix": [], "citationMode": {"t": "NormalCitation"},
         "citationNoteNum": 0, "citationHash": 0}], [s("[@a]")]]})], {}, "\\[@a\\]"),
    ("fenced code", ["gfm"], [{"t": "CodeBlock", "c": [attr("", ["py"]), "x"]}], {}, "``` py\nx\n```"),
    ("fenced code with tildes", ["markdown_phpextra"], [{"t": "CodeBlock", "c": [attr("", ["py"]), "x"]}], {},
     "~~~ py\nx\n~~~"),
    ("indented code", ["markdown", "gfm", "markdown_strict"], [{"t": "CodeBlock", "c": [attr(), "x\n\ny"]}], {},
     "    x\n\n    y"),
    ("code with attributes", ["markdown"], [{"t": "CodeBlock", "c": [attr("i", ["py"]), "x"]}], {},
     "``` {#i .py}\nx\n```"),
    ("indented fence closer lengthens the fence", ["gfm"], [{"t": "CodeBlock", "c": [attr("", ["x"]), "  ```\na"]}],
     {}, "```` x\n  ```\na\n````"),
    ("code ending in a line feed keeps it", ["gfm"], [{"t": "CodeBlock", "c": [attr(), "a\n"]}], {}, "```\na\n\n```"),
    ("raw html block", ["gfm", "markdown_strict"], [{"t": "RawBlock", "c": ["html", "<hr>"]}], {}, "<hr>"),
    ("raw block with raw_attribute", ["markdown"], [{"t": "RawBlock", "c": ["typst", "#x"]}], {},
     "```{=typst}\n#x\n```"),
    ("raw HTML in capitals is another format", ["gfm"], [{"t": "RawBlock", "c": ["HTML", "<hr>"]}], {}, ""),
    ("block quote", DIALECTS, [{"t": "BlockQuote", "c": [para_of(s("a")), para_of(s("b"))]}], {}, "> a\n>\n> b"),
    ("rule in a quote", ["gfm"], [{"t": "BlockQuote", "c": [{"t": "HorizontalRule"}]}], {}, "> " + "-" * 70),
    ("rule never below three dashes", ["gfm"], [{"t": "BlockQuote", "c": [{"t": "HorizontalRule"}]}],
     {"columns": 1}, "> ---"),
    ("fenced div", ["markdown"], [{"t": "Div", "c": [attr("", ["w"]), [para_of(s("x"))]]}], {}, "::: w\nx\n:::"),
    ("fenced div commonmark_x", ["commonmark_x"], [{"t": "Div", "c": [attr("", ["w"]), [para_of(s("x"))]]}], {},
     "::: {.w}\nx\n:::"),
    ("attribute-less div as HTML where it reads back", ["markdown"], [{"t": "Div", "c": [attr(), [para_of(s("x"))]]}],
     {}, "<div>\n\nx\n\n</div>"),
    ("code class that cannot be an info word", ["gfm"], [{"t": "CodeBlock", "c": [attr("", ["a `b"]), "x"]}], {},
     "```\nx\n```"),
    ("div as HTML", ["gfm"], [{"t": "Div", "c": [attr("", ["w"]), [para_of(s("x"))]]}], {},
     '<div class="w">\n\nx\n\n</div>'),
    ("div content only", ["markdown_strict"], [{"t": "Div", "c": [attr("", ["w"]), [para_of(s("x"))]]}], {}, "x"),
    ("div with markdown attribute", ["markdown_phpextra"], [{"t": "Div", "c": [attr("", ["w"]), [para_of(s("x"))]]}],
     {}, '<div class="w" data-markdown="1">\n\nx\n\n</div>'),
    ("line block", ["markdown"], [{"t": "LineBlock", "c": [[s("a")], [s("-"), SP, s("b")]]}], {}, "| a\n| - b"),
    ("line block without the extension escapes markers", ["gfm"],
     [{"t": "LineBlock", "c": [[s("a")], [s("-"), SP, s("b")]]}], {}, "a\\\n\\- b"),
    ("footnotes", ["markdown"], [para_of(s("a"), {"t": "Note", "c": [para_of(s("n1"))]},
                                      {"t": "Note", "c": [para_of(s("n2")), para_of(s("p"))]})], {},
     "a[^1][^2]\n\n[^1]: n1\n\n[^2]: n2\n\n    p"),
    ("note inside a note", ["gfm"], [para_of(s("a"), {"t": "Note", "c": [para_of(s("o"), {"t": "Note", "c": [para_of(s("i"))]})]})],
     {}, "a[^1]\n\n[^1]: o[^2]\n\n[^2]: i"),
    ("numbered note fallback", ["markdown_strict"], [para_of(s("a"), {"t": "Note", "c": [para_of(s("n")), para_of(s("p"))]})],
     {}, "a[1]\n\n[1] n\n\np"),
    ("note of code only", ["markdown"], [para_of(s("a"), {"t": "Note", "c": [{"t": "CodeBlock", "c": [attr(), "c"]}]})],
     {}, "a[^1]\n\n[^1]:\n        c"),
    ("bullet lists apart", ["gfm"], [{"t": "BulletList", "c": [[{"t": "Plain", "c": [s("a")]}]]},
                                     {"t": "BulletList", "c": [[{"t": "Plain", "c": [s("b")]}]]}], {},
     "- a\n\n<!-- -->\n\n- b"),
    ("ordered list from nine", ["markdown"], [{"t": "OrderedList", "c": [[9, {"t": "Decimal"}, {"t": "Period"}],
                                                                        [[{"t": "Plain", "c": [s("a")]}],
                                                                         [{"t": "Plain", "c": [s("b")]}]]]}], {},
     "9.  a\n10. b"),
    ("task list", ["gfm"], [{"t": "BulletList", "c": [[{"t": "Plain", "c": [s("\u2610"), SP, s("a")]}],
                                                      [{"t": "Plain", "c": [s("\u2612"), SP, s("b")]}]]}], {},
     "- [ ] a\n- [x] b"),
    ("definition list", ["markdown"], [{"t": "DefinitionList", "c": [[[s("t")], [[{"t": "Plain", "c": [s("d")]}]]]]}],
     {}, "t\n: d"),
    ("definition list fallback", ["markdown_strict"],
     [{"t": "DefinitionList", "c": [[[s("t")], [[{"t": "Plain", "c": [s("d")]}]]]]}], {}, "t  \nd"),
    ("implicit figure", ["markdown"], [{"t": "Figure", "c": [attr(), [None, [{"t": "Plain", "c": [s("cap")]}]],
                                                            [{"t": "Plain", "c": [{"t": "Image", "c": [
                                                                attr(), [s("cap")], ["i.png", ""]]}]}]]}], {},
     "![cap](i.png)"),
    ("figure as HTML", ["gfm"], [{"t": "Figure", "c": [attr(), [None, [{"t": "Plain", "c": [s("cap")]}]],
                                                       [{"t": "Plain", "c": [{"t": "Image", "c": [
                                                           attr(), [s("cap")], ["i.png", ""]]}]}]]}], {},
     '<figure>\n<img src="i.png" alt="cap" />\n<figcaption aria-hidden="true">cap</figcaption>\n</figure>'),
    ("wrap auto at columns", ["gfm"], [para_of(*words("aa bb cc dd"))], {"columns": 5}, "aa bb\ncc dd"),
    ("wrap none", ["gfm"], [para_of(*words("aa bb cc dd"))], {"columns": 5, "wrap": "none"}, "aa bb cc dd"),
    ("wrap preserve", ["gfm"], [para_of(*words("aa bb\ncc dd"))], {"columns": 5, "wrap": "preserve"}, "aa bb\ncc dd"),
]


@pytest.mark.parametrize("name,dialects,blocks,options,expected", CASES, ids=[c[0] for c in CASES])
def test_cases(name, dialects, blocks, options, expected):
    for fmt in dialects:
        got = write(fmt, *blocks, **options)
        assert got == expected, "%s\n got: %r\nwant: %r" % (fmt, got, expected)


def test_standalone_uses_the_template():
    assert write("gfm", para_of(s("x")), standalone=True) == "x\n"
    out = convert("json", "markdown", doc(para_of(s("x"))), standalone=True, toc=True)
    assert out.endswith("x\n")


def test_extension_changes_in_the_format_spec():
    raw = [para_of(s("a"), {"t": "RawInline", "c": ["html", "<b>"]}), {"t": "RawBlock", "c": ["html", "<hr>"]}]
    assert write("markdown_strict", *raw) == "a<b>\n\n<hr>"
    # A set emptied by the format spec stays empty: raw HTML is not switched back on.
    assert write("markdown_strict-raw_html", *raw) == "a"
    assert write("gfm-raw_html", *raw) == "a"
    assert write("markdown_strict+footnotes", para_of(s("a"), {"t": "Note", "c": [para_of(s("n"))]})) == "a[^1]\n\n[^1]: n"


# ---- Faults: each output reads back as the tree it came from --------------------------------

def roundtrip(fmt, blocks, **options):
    out = write(fmt, *blocks, **options)
    back = json.loads(convert(fmt, "json", out))["blocks"]
    return out, back


@pytest.mark.parametrize("url,title", [
    ("a)b", ""), ("a b", ""), ("<x>", ""), ("a(b", ""), ("", ""), ("a\\*b", ""), ("a&amp;b", ""),
    ("http://x.org/<script>", 'say "hi" \\'), ("u", "a\nb"),
])
@pytest.mark.parametrize("fmt", ["gfm", "markdown", "markdown_strict"])
def test_destinations_read_back(fmt, url, title):
    blocks = [para_of(link(url, "t", title))]
    out, back = roundtrip(fmt, blocks)
    if fmt != "gfm":
        # These readers percent-encode what a URL may not hold.
        back[0]["c"][0]["c"][2][0] = urllib.parse.unquote(back[0]["c"][0]["c"][2][0])
    assert back == blocks, out


def test_destination_does_not_become_html():
    out = write("gfm", para_of(link("x) <img src=y onerror=alert(1)>")))
    assert out == "[a](<x) &lt;img src=y onerror=alert(1)&gt;>)"


@pytest.mark.parametrize("a,expected", [
    (attr("a}", ["b c", "d"], [("k", 'v"\\'), ("x y", "1"), ("#k", "2"), ("n", "a\nb")]), '{.d k="v\\"\\\\"}'),
    (attr("", [], [("k", "ends\\")]), '{k="ends\\\\"}'),
])
def test_attribute_blocks_read_back(a, expected):
    blocks = [{"t": "Header", "c": [1, a, [s("h")]]}]
    out = write("markdown", *blocks)
    assert out == "# h " + expected
    back = read("markdown", out)
    assert back[0]["c"][1][2] == [list(kv) for kv in a[2] if kv[0] in ("k",)]


@pytest.mark.parametrize("word", ["-", "+", "1.", "12)", "=", "---", "~~~", ":::", "<div>", "(a)", "a.", "#."])
@pytest.mark.parametrize("fmt", ["markdown", "gfm", "commonmark_x"])
@pytest.mark.parametrize("wrap", ["auto", "preserve"])
def test_block_starts_stay_text(fmt, word, wrap):
    inl = words("aaaa bbbb") + [SP, s(word), SP] + words("cccc dddd")
    if word == "<div>":
        inl[4] = {"t": "RawInline", "c": ["html", word]}
    blocks = [para_of(*inl), para_of(s(word), SP, s("x"))]
    if wrap == "preserve":
        blocks = [para_of(*(words("aaaa bbbb") + [{"t": "SoftBreak"}, s(word), SP, s("x")]))]
    out = write(fmt, *blocks, columns=9, wrap=wrap)
    back = json.loads(convert(fmt, "json", out))["blocks"]
    flat = json.dumps(back).replace('{"t": "SoftBreak"}', '{"t": "Space"}')
    assert flat == json.dumps(blocks).replace('{"t": "SoftBreak"}', '{"t": "Space"}'), out


def test_hard_break_before_a_marker():
    blocks = [para_of(s("a"), {"t": "LineBreak"}, s("-"), SP, s("b"))]
    out, back = roundtrip("gfm", blocks)
    assert out == "a\\\n\\- b" and back == blocks


@pytest.mark.parametrize("code", [" a ", "``", "a`", "  "])
def test_code_spans_read_back(code):
    blocks = [para_of({"t": "Code", "c": [attr(), code]})]
    out, back = roundtrip("gfm", blocks)
    assert back == blocks, out


def test_fence_counts_indented_runs():
    blocks = [{"t": "CodeBlock", "c": [attr("", ["x"]), "a\n   ````\nb"]}]
    out, back = roundtrip("gfm", blocks)
    assert out.startswith("`````") and back == blocks


# ---- Round trips: markdown -> json equals markdown -> markdown -> json ---------------------

def normalize(x, top=True):
    """Soft breaks as spaces, the list separators dropped, a Plain outside list items as Para,
    autolink classes as none: the forms that filling and read-back may change."""
    if isinstance(x, list):
        return [normalize(i, top) for i in x
                if not (isinstance(i, dict) and i.get("t") == "RawBlock"
                        and i["c"] in (["html", "<!-- -->"], ["html", "<!-- -->\n"]))]
    if isinstance(x, dict):
        t = x.get("t")
        if t == "SoftBreak":
            return {"t": "Space"}
        if t == "Plain" and top:
            return {"t": "Para", "c": normalize(x["c"], False)}
        if t == "Div":
            return {"t": t, "c": [x["c"][0], normalize(x["c"][1], True)]}
        if t == "BlockQuote":
            return {"t": t, "c": normalize(x["c"], True)}
        if t == "Table":
            # Text tables give alignments and widths back as read from their layout.
            c = x["c"]
            return {"t": t, "c": [c[0], [c[1][0], normalize(c[1][1], True)], len(c[2])] + normalize(c[3:], False)}
        if t == "Link" and x["c"][0] in (["", ["uri"], []], ["", ["email"], []]):
            return {"t": t, "c": [["", [], []]] + normalize(x["c"][1:], False)}
        return {k: normalize(v, False) for k, v in x.items()}
    return x


def assert_round_trip(fmt, src, **options):
    first = normalize(read(fmt, src))
    out = convert(fmt, fmt, src, **options)
    again = normalize(read(fmt, out))
    assert again == first, out


@pytest.mark.parametrize("fmt", ["markdown", "gfm", "commonmark_x"])
@pytest.mark.parametrize("columns", [72, 30, 8])
@pytest.mark.parametrize("name", ["constructs.md", "gfm.md"])
def test_fixture_round_trip(fmt, columns, name):
    with open(os.path.join(DATA, name), encoding="utf-8") as f:
        assert_round_trip(fmt, f.read(), columns=columns)


# Files whose read-back differs through ambiguities of the forms, not faults of the output: a
# tight item whose later blocks are separated by blank lines (or by the comment between two
# lists), a dash pair the smart reader left as typed, HTML closing an element at a paragraph's
# end, table rows of empty cells that a text table cannot show.
KNOWN_READER_AMBIGUITIES = {
    "nodejs/api/vm.md", "changelogs/CHANGELOG_ARCHIVE.md", "changelogs/CHANGELOG_V6.md",
    "changelogs/CHANGELOG_V9.md", "nodejs/CHANGELOG.md", "contributing/primordials.md",
    "contributing/security-release-process.md", "contributing/diagnostic-tooling-support-tiers.md",
}


def test_debian_markdown_round_trip():
    docs = debian_markdown_documents()
    if not docs:
        pytest.skip("no Markdown files under /usr/share/doc")
    failures = []
    for path, src in docs:
        if any(path.endswith(k) for k in KNOWN_READER_AMBIGUITIES):
            continue
        first = normalize(read("markdown", src))
        again = normalize(read("markdown", convert("markdown", "markdown", src)))
        if again != first:
            failures.append(path)
    assert failures == []


# ---- cmarkgfm renders our gfm output as it renders the source -----------------------------

def cmark_html(text):
    import cmarkgfm
    from cmarkgfm.cmark import Options
    html = cmarkgfm.github_flavored_markdown_to_html(text, options=Options.CMARK_OPT_UNSAFE)
    return re.sub(r"\s+", " ", html).replace("> <", "><").strip()


@pytest.mark.parametrize("columns", [72, 12])
def test_cmarkgfm_renders_the_same(columns):
    try:
        import cmarkgfm  # noqa: F401
    except ImportError:
        pytest.skip("cmarkgfm not installed")
    with open(os.path.join(DATA, "gfm.md"), encoding="utf-8") as f:
        src = f.read()
    out = convert("gfm", "gfm", src, columns=columns)
    assert cmark_html(out) == cmark_html(src), out


def test_cmarkgfm_sees_no_live_html_in_destinations():
    try:
        import cmarkgfm  # noqa: F401
    except ImportError:
        pytest.skip("cmarkgfm not installed")
    out = write("gfm", para_of(link("x) <img src=y onerror=alert(1)>"), SP, link("a b", "c", 'q"\\')))
    html = cmark_html(out)
    assert "<img" not in html
    assert html == ('<p><a href="x)%20%3Cimg%20src=y%20onerror=alert(1)%3E">a</a>'
                    '<a href="a%20b" title="q&quot;\\">c</a></p>')


# ---- Hostile trees end fast -----------------------------------------------------------------

# Deep trees as JSON text, built by repetition (the json module would recurse).
WRAPPERS = {
    "quote": ('{"t":"BlockQuote","c":[', ']}'),
    "div": ('{"t":"Div","c":[["",[],[]],[', ']]}'),
    "list": ('{"t":"BulletList","c":[[', ']]}'),
    "emph": ('{"t":"Emph","c":[', ']}'),
    "note": ('{"t":"Note","c":[{"t":"Para","c":[', ']}]}'),
    "link": ('{"t":"Link","c":[["",["x"],[]],[', '],["u",""]]}'),
}


def nested(kind, depth, leaf):
    before, after = WRAPPERS[kind]
    return before * depth + json.dumps(leaf) + after * depth


def raw_doc(block_json):
    return '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[%s]}' % block_json


def raw_para(inline_json):
    return raw_doc('{"t":"Para","c":[%s]}' % inline_json)


BUDGET = "rendering this document would produce output far larger than the document itself"

# (name, dialect, document, expected error or None, seconds)
# (name, format, document of size n, error, n): written at n and 4n, each must take about linear time.
PATHOLOGICAL = [
    ("10^5 nested quotes", "gfm", lambda n: raw_doc(nested("quote", n, para_of(s("x")))), BUDGET, 25000),
    ("10^5 nested divs", "markdown", lambda n: raw_doc(nested("div", n, para_of(s("x")))), BUDGET, 25000),
    ("10^4 nested lists", "markdown", lambda n: raw_doc(nested("list", n, {"t": "Plain", "c": [s("x")]})), BUDGET, 2500),
    ("10^5 nested emphasis", "gfm", lambda n: raw_para(nested("emph", n, s("x"))), None, 25000),
    ("10^4 nested notes", "markdown", lambda n: raw_para(nested("note", n, s("x"))), None, 2500),
    ("10^4 nested HTML links", "gfm", lambda n: raw_para(nested("link", n, s("x"))), None, 2500),
    ("long run of asterisks", "markdown", lambda n: doc(para_of(s("*" * n))), None, 250000),
    ("long run of backticks in code", "gfm", lambda n: doc(para_of({"t": "Code", "c": [attr(), "`" * n]})), None, 250000),
    ("long code fence runs", "gfm", lambda n: doc({"t": "CodeBlock", "c": [attr("", ["x"]), ("`" * 1000 + "\n") * n]}),
     None, 250),
    ("many words", "markdown_strict", lambda n: doc(para_of(*words("- 1. a " * n))), None, 25000),
    ("many notes", "markdown", lambda n: doc(para_of(*[{"t": "Note", "c": [para_of(s("n"))]} for _ in range(n)])), None, 12500),
]


@pytest.mark.parametrize("name,fmt,make,error,n", PATHOLOGICAL, ids=[p[0] for p in PATHOLOGICAL])
def test_pathological(name, fmt, make, error, n):
    out = growth.scaled(make, growth.outcome(lambda document: convert("json", fmt, document)), n)
    if error:
        assert isinstance(out, RuntimeError) and str(out) == error
    else:
        assert isinstance(out, str)


# ---- Tables -----------------------------------------------------------------------------------

def cell(*blocks, rs=1, cs=1):
    return [attr(), {"t": "AlignDefault"}, rs, cs, list(blocks)]


def row(*cells):
    return [attr(), list(cells)]


def table(head, body, aligns=None, widths=None, caption=None, a=None, foot=(), columns=None):
    n = columns if columns is not None else len((body or head)[0][1])
    aligns = aligns or ["AlignDefault"] * n
    widths = widths or [None] * n
    specs = [[{"t": al}, {"t": "ColWidthDefault"} if w is None else {"t": "ColWidth", "c": w}]
             for al, w in zip(aligns, widths)]
    return {"t": "Table", "c": [a or attr(), [None, caption or []], specs, [attr(), list(head)],
                                [[attr(), 0, [], list(body)]], [attr(), list(foot)]]}


HEAD = [row(cell(plain("H1")), cell(plain("Head two")))]
BODY = [row(cell(plain("a|b")), cell(plain("c"))), row(cell(plain("dd")), cell())]

TABLE_CASES = [
    ("pipe table aligned", "gfm", table(HEAD, BODY, aligns=["AlignLeft", "AlignRight"]), {},
     "| H1   | Head two |\n|:-----|---------:|\n| a\\|b |        c |\n| dd   |          |"),
    ("pipe table compact when too wide", "gfm", table(HEAD, BODY, aligns=["AlignCenter", "AlignDefault"]),
     {"columns": 8}, "| H1 | Head two |\n|:--:|----|\n| a\\|b | c |\n| dd |  |"),
    ("pipe table caption with attributes", "gfm", table(HEAD, BODY[:1], caption=[plain("Cap")], a=attr("t")), {},
     "| H1   | Head two |\n|------|----------|\n| a\\|b | c        |\n\nCap {#t}"),
    ("pipe table without head", "gfm", table([], [row(cell(plain("x")))]), {}, "|     |\n|-----|\n| x   |"),
    ("pipe table without columns", "gfm", table([], [row(cell(plain("x")))], columns=0), {}, "||\n||"),
    ("two head rows take HTML", "gfm", table(HEAD + HEAD, BODY[:1]), {},
     "<table>\n<thead>\n<tr>\n<th>H1</th>\n<th>Head two</th>\n</tr>\n<tr>\n<th>H1</th>\n<th>Head two</th>\n"
     "</tr>\n</thead>\n<tbody>\n<tr>\n<td>a|b</td>\n<td>c</td>\n</tr>\n</tbody>\n</table>"),
    ("line break in a cell takes HTML without blank lines", "gfm",
     table([], [row(cell(para_of(s("a"), {"t": "LineBreak"}, s("b"))), cell({"t": "CodeBlock", "c": [attr(), "x\n\ny"]}))]),
     {}, "<table>\n<tbody>\n<tr>\n<td><p>a<br />\nb</p></td>\n<td><pre><code>x\n&#10;y</code></pre></td>\n</tr>\n"
         "</tbody>\n</table>"),
    ("simple table", "markdown", table(HEAD, BODY, aligns=["AlignLeft", "AlignRight"], caption=[plain("Cap")],
                                       a=attr("t")), {},
     "  H1       Head two\n  ------ ----------\n  a\\|b            c\n  dd     \n\n  : Cap {#t}"),
    ("simple table without head", "markdown", table([], BODY), {}, "  ------ ---\n  a\\|b   c\n  dd     \n  ------ ---"),
    ("multiline table", "markdown", table(HEAD, [row(cell(plain("a long cell text here")), cell(plain("b")))],
                                          widths=[0.5, 0.2]), {},
     "  " + "-" * 50 + "\n  H1                                  Head two\n  " + "-" * 35 + " " + "-" * 14 +
     "\n  a long cell text here               b\n\n  " + "-" * 50),
    ("grid table", "markdown", table(HEAD, [row(cell(plain("a long cell text here")),
                                                cell(para_of(s("p")), para_of(s("q"))))], widths=[0.3, 0.2]), {},
     "+--------------------+-------------+\n| H1                 | Head two    |\n"
     "+====================+=============+\n| a long cell text   | p           |\n| here               |             |\n"
     "|                    | q           |\n+--------------------+-------------+"),
    ("East Asian cells pad by display width", "markdown", table(HEAD, [row(cell(plain("\u4e2d\u6587")), cell(plain("y")))]),
     {}, "  H1     Head two\n  ------ ----------\n  \u4e2d\u6587   y"),
    ("East Asian cells in a pipe table", "gfm", table(HEAD, [row(cell(plain("\u4e2d\u6587")), cell(plain("y")))]),
     {}, "| H1   | Head two |\n|------|----------|\n| \u4e2d\u6587 | y        |"),
    ("grid table with spans and caption", "markdown",
     table([row(cell(plain("A")), cell(plain("B")), cell(plain("C")))],
           [row(cell(plain("span two"), cs=2), cell(plain("r"), rs=2)), row(cell(plain("x")), cell(plain("y")))],
           caption=[plain("Grid cap")], a=attr("g"), columns=3), {},
     "+------+------+---+\n| A    | B    | C |\n+======+======+===+\n| span two    | r |\n+------+------+   |\n"
     "| x    | y    |   |\n+------+------+---+\n\n: Grid cap {#g}"),
    ("multiline table for a hard break", "markdown",
     table(HEAD[:1], [row(cell(plain("a")), cell({"t": "Plain", "c": [s("b"), {"t": "LineBreak"}, s("c")]}))],
           caption=[plain("ML")], a=attr("m")), {},
     "  ---------------\n  H1   Head two\n  ---- ----------\n  a    b\\\n       c\n\n  ---------------\n\n  : ML {#m}"),
    ("table as HTML without table syntax", "markdown_strict", table([], [row(cell(plain("x")))]), {},
     "<table>\n<tbody>\n<tr>\n<td>x</td>\n</tr>\n</tbody>\n</table>"),
]


@pytest.mark.parametrize("name,fmt,tbl,options,expected", TABLE_CASES, ids=[c[0] for c in TABLE_CASES])
def test_tables(name, fmt, tbl, options, expected):
    got = write(fmt, tbl, **options)
    assert got == expected, "\n got: %r\nwant: %r" % (got, expected)


@pytest.mark.parametrize("fmt", ["gfm", "markdown", "commonmark_x"])
@pytest.mark.parametrize("columns", [72, 20])
def test_tables_read_back(fmt, columns):
    rows = [row(cell(plain("a b c d e f")), cell(plain("x")))]
    if fmt != "markdown":
        # Text tables pad by display width, which the Markdown reader does not measure.
        rows.append(row(cell(plain("\u4e2d\u6587")), cell(plain("y"))))
    tbl = table(HEAD, rows)
    out = write(fmt, tbl, columns=columns)
    back = read(fmt, out)
    assert len(back) == 1 and back[0]["t"] == "Table", out
    cells = [[c[4] for c in r[1]] for r in back[0]["c"][4][0][3]]
    assert normalize(cells, False) == normalize([[c[4] for c in r[1]] for r in tbl["c"][4][0][3]], False), out


def test_nested_grid_tables_share_width_and_keep_notes_once():
    inner = para_of(s("x"), {"t": "Note", "c": [para_of(s("n"))]})
    for _ in range(9):
        inner = table([], [row(cell(inner, para_of(s("y"))))])
    out = write("markdown", para_of(s("a")), inner)
    assert out.count("[^1]") == 2 and "[^2]" not in out


# ---- Lists ------------------------------------------------------------------------------------

def item(text):
    return [{"t": "Plain", "c": words(text)}]


def olist(start, style, delim, items):
    return {"t": "OrderedList", "c": [[start, {"t": style}, {"t": delim}], items]}


LIST_CASES = [
    ("tight bullet list", ["gfm", "markdown"], {"t": "BulletList", "c": [item("a"), item("b")]}, {}, "- a\n- b"),
    ("a paragraph item makes the list loose", ["gfm"],
     {"t": "BulletList", "c": [item("a"), [para_of(s("b"))]]}, {}, "- a\n\n- b"),
    ("item continuation lines indented", ["gfm"], {"t": "BulletList", "c": [item("aa bb cc")]}, {"columns": 7},
     "- aa bb\n  cc"),
    ("fancy markers", ["markdown"], olist(3, "LowerAlpha", "TwoParens", [item("a"), item("b")]), {},
     "(c) a\n(d) b"),
    ("gfm paren delimiter", ["gfm"], olist(1, "Decimal", "TwoParens", [item("a")]), {}, "1)  a"),
    ("strict starts at one", ["markdown_strict"], olist(7, "LowerRoman", "OneParen", [item("a"), item("b")]), {},
     "1.  a\n2.  b"),
    ("rule item on its own lines", ["gfm"], {"t": "BulletList", "c": [[{"t": "HorizontalRule"}]]}, {},
     "- \n\n  " + "-" * 70),
    ("task item continuation by two blanks", ["gfm"],
     {"t": "BulletList", "c": [[{"t": "Plain", "c": [s("\u2610"), SP] + words("aa bb cc")}]]}, {"columns": 8},
     "- [ ] aa bb\n  cc"),
    ("mixed task list stays a bullet list", ["gfm"],
     {"t": "BulletList", "c": [[{"t": "Plain", "c": [s("\u2610"), SP, s("a")]}], item("b")]}, {}, "- \u2610 a\n- b"),
    ("marker words in items are escaped", ["gfm"], {"t": "BulletList", "c": [item("- a"), item("1. b")]}, {},
     "- \\- a\n- 1\\. b"),
    ("definition list loose", ["markdown"],
     {"t": "DefinitionList", "c": [[[s("t")], [[para_of(s("d"))], [para_of(s("e"))]]]]}, {}, "t\n\n: d\n\n: e"),
]


@pytest.mark.parametrize("name,dialects,block,options,expected", LIST_CASES, ids=[c[0] for c in LIST_CASES])
def test_lists(name, dialects, block, options, expected):
    for fmt in dialects:
        got = write(fmt, block, **options)
        assert got == expected, "%s\n got: %r\nwant: %r" % (fmt, got, expected)


@pytest.mark.parametrize("fmt", ["markdown", "gfm", "commonmark_x"])
def test_lists_read_back(fmt):
    blocks = [{"t": "BulletList", "c": [item("a"), [{"t": "Plain", "c": [s("b")]},
                                                     {"t": "BulletList", "c": [item("c"), item("d")]}]]},
              olist(1, "Decimal", "Period", [[para_of(s("x"))], [para_of(s("y")), {"t": "CodeBlock", "c": [attr(), "z"]}]]),
              {"t": "BulletList", "c": [item("e")]}, {"t": "CodeBlock", "c": [attr(), "after"]}]
    out = write(fmt, *blocks)
    assert normalize(read(fmt, out)) == normalize(blocks), out


# ---- YAML front matter --------------------------------------------------------------------------

def meta_str(v):
    return {"t": "MetaString", "c": v}


YAML_CASES = [
    ("empty metadata gives no block", {}, "x\n"),
    ("scalars, maps and lists", {
        "final": {"t": "MetaBool", "c": True},
        "nested": {"t": "MetaMap", "c": {"k": meta_str("v")}},
        "tags": {"t": "MetaList", "c": [meta_str("x"), meta_str("yes")]},
        "title": meta_str("A: b"),
    }, '---\nfinal: true\nnested:\n  k: v\ntags:\n- x\n- "yes"\ntitle: "A: b"\n---\n\nx\n'),
    ("blocks as a literal block", {"abstract": {"t": "MetaBlocks", "c": [para_of(s("p")), para_of(s("q"))]}},
     "---\nabstract: |\n  p\n\n  q\n---\n\nx\n"),
    ("block opening with indented code", {"c": {"t": "MetaBlocks", "c": [{"t": "CodeBlock", "c": [attr(), "k"]}]}},
     "---\nc: |2\n      k\n---\n\nx\n"),
    ("empty string quoted", {"e": meta_str("")}, '---\ne: ""\n---\n\nx\n'),
    ("numbers, tilde and controls quoted", {"n": meta_str("2024"), "t": meta_str("~"), "c": meta_str("a\x01\tb"),
                                            "f": meta_str("1.5e3")},
     '---\nc: "a\\x01\\tb"\nf: "1.5e3"\nn: "2024"\nt: "~"\n---\n\nx\n'),
    ("keys that need quotes", {"a: b": meta_str("v"), "l\nf": meta_str("w"), "": meta_str("z")},
     '---\n"": z\n"a: b": v\n"l\\nf": w\n---\n\nx\n'),
    ("list of maps", {"l": {"t": "MetaList", "c": [{"t": "MetaMap", "c": {"k": meta_str("v")}}]}},
     "---\nl:\n-\n  k: v\n---\n\nx\n"),
]


@pytest.mark.parametrize("name,meta,expected", YAML_CASES, ids=[c[0] for c in YAML_CASES])
def test_yaml_front_matter(name, meta, expected):
    got = convert("json", "gfm", doc(para_of(s("x")), meta=meta), standalone=True)
    assert got == expected, "\n got: %r\nwant: %r" % (got, expected)


@pytest.mark.parametrize("fmt", ["markdown_strict", "markdown_mmd", "markdown_phpextra", "markdown_github"])
def test_no_front_matter_in_other_dialects(fmt):
    assert convert("json", fmt, doc(para_of(s("x")), meta={"t": meta_str("v")}), standalone=True) == "x\n"


TRICKY_SOURCE = '''---
title: "~"
year: "2024"
yes: "yes"
colon: "a: b"
hash: "#x"
edge: "  blank edged  "
tab: "\\ttabbed\\t"
ctl: "a\\x01b\\x7fc"
"key: with colon": v
"key\\nwith lf": w
code: |
      indented code first

  then text
list:
  - "2024"
  - "~"
---

Body.
'''


@pytest.mark.parametrize("fmt", ["markdown", "gfm", "commonmark_x"])
def test_tricky_metadata_reads_back(fmt):
    reader_format = fmt + "+yaml_metadata_block" if fmt != "markdown" else fmt
    first = json.loads(convert("markdown", "json", TRICKY_SOURCE))["meta"]
    out = convert("markdown", fmt, TRICKY_SOURCE, standalone=True)
    assert json.loads(convert(reader_format, "json", out))["meta"] == first, out
    try:
        import yaml
    except ImportError:
        pytest.skip("PyYAML not installed")
    front = yaml.safe_load(out.split("---\n")[1])
    assert front["year"] == "2024" and front["yes"] == "yes" and front["colon"] == "a: b"
    assert front["ctl"] == "a\x01b\x7fc" and front["tab"] == "\ttabbed\t" and front["edge"] == " blank edged "
    assert front["key: with colon"] == "v" and front["key\nwith lf"] == "w"
    assert front["code"] == "    indented code first\n\nthen text\n"
    assert front["list"][0] == "2024" and front["title"] in ("~", "\\~")


@pytest.mark.parametrize("wrap", ["auto", "none"])
def test_rule_in_a_grid_cell_stays_page_wide(wrap):
    # Cells are measured at a huge width; a rule there must not spend a small document's budget.
    inner = {"t": "Div", "c": [attr(), [{"t": "HorizontalRule"}, {"t": "BulletList", "c": [[{"t": "HorizontalRule"}]]}]]}
    tbl = table([], [row(cell(inner), cell(plain("x")))], widths=[0.3, None])
    out = write("markdown", tbl, wrap=wrap)
    assert out.startswith("+") and max(len(line) for line in out.split("\n")) <= 160


@pytest.mark.parametrize("to,expected", [
    ("markdown_strict",
     "*x*<sup>2</sup>\u2005+\u2005*α*\u2004≤\u2004*y* and $\\sum\\_{i=1}^n x$ and $\\foo$"),
    ("markdown-tex_math_dollars",
     "*x*^2^\u2005+\u2005*α*\u2004≤\u2004*y* and $\\\\sum\\_{i=1}\\^n x$ and $\\\\foo$"),
    ("markdown", "$x^2+\\alpha \\leq y$ and $\\sum_{i=1}^n x$ and $\\foo$"),
])
def test_math_without_math_syntax_is_unicode_text_or_tex(to, expected):
    text = "$x^2+\\alpha \\leq y$ and $\\sum_{i=1}^n x$ and $\\foo$"
    assert convert("markdown", to, text) == expected
