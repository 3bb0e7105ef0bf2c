"""The CommonMark writer: plain CommonMark, raw HTML for what it cannot say."""
import json
import os
import re

import pytest

from zurezor import convert
import growth
from markup_judges import debian_markdown_documents
from trees import attr, para_of, plain_of, words

DATA = os.path.join(os.path.dirname(__file__), "..", "data", "markdown")


def doc(*blocks):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": list(blocks)})


def s(text):
    return {"t": "Str", "c": text}


SP = {"t": "Space"}


def write(*blocks, **options):
    return convert("json", "commonmark", doc(*blocks), **options)


def read(text):
    return json.loads(convert("commonmark", "json", text))["blocks"]


def link(url, content, a=None, title=""):
    return {"t": "Link", "c": [a or attr(), content, [url, title]]}


def cell(*blocks):
    return [attr(), {"t": "AlignDefault"}, 1, 1, list(blocks)]


TABLE = {"t": "Table", "c": [
    attr(), [None, []], [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]],
    [attr(), [[attr(), [cell(plain_of(s("h")))]]]],
    [[attr(), 0, [], [[attr(), [cell(plain_of(s("a")))]], [attr(), [cell(para_of(s("b")), para_of(s("c")))]]]]],
    [attr(), []]]}

# (name, blocks, options, expected output)
CASES = [
    ("empty document", [], {}, ""),
    ("heading level clamped", [{"t": "Header", "c": [9, attr("x", ["c"]), [s("a")]]}], {}, "###### a"),
    ("heading level 0", [{"t": "Header", "c": [0, attr(), [s("a")]]}], {}, "# a"),
    ("emphasis and strong", [para_of({"t": "Emph", "c": [s("a")]}, SP, {"t": "Strong", "c": [s("b")]})], {},
     "*a* **b**"),
    ("empty emphasis writes nothing", [para_of(s("a"), {"t": "Emph", "c": []}, s("b"))], {}, "ab"),
    ("raw HTML forms", [para_of({"t": "Underline", "c": [s("u")]}, SP, {"t": "Strikeout", "c": [s("s")]}, SP,
                             {"t": "Superscript", "c": [s("2")]}, {"t": "Subscript", "c": [s("i")]}, SP,
                             {"t": "SmallCaps", "c": [s("k")]})], {},
     '<u>u</u> <s>s</s> <sup>2</sup><sub>i</sub> <span class="smallcaps">k</span>'),
    ("span with attributes", [para_of({"t": "Span", "c": [attr("i", ["c"]), [s("x")]]})], {},
     '<span id="i" class="c">x</span>'),
    ("span without attributes", [para_of({"t": "Span", "c": [attr(), [s("x")]]})], {}, "x"),
    ("quotes", [para_of({"t": "Quoted", "c": [{"t": "SingleQuote"}, [s("q")]]})], {}, "\u2018q\u2019"),
    ("code span with a backtick", [para_of({"t": "Code", "c": [attr("i"), "a`b"]})], {}, "`` a`b ``"),
    ("hard break", [para_of(s("a"), {"t": "LineBreak"}, s("b"))], {}, "a\\\nb"),
    ("link", [para_of(link("http://e.org/x", [s("t")], title="T"))], {}, '[t](http://e.org/x "T")'),
    ("autolink", [para_of(link("http://e.org", [s("http://e.org")]))], {}, "<http://e.org>"),
    ("e-mail autolink", [para_of(link("mailto:a@b.c", [s("a@b.c")]))], {}, "<a@b.c>"),
    ("link with attributes as an anchor", [para_of(link("u", [s("a"), SP, {"t": "Emph", "c": [s("b")]}], attr("i")))],
     {}, '<a href="u" id="i">a *b*</a>'),
    ("image", [para_of({"t": "Image", "c": [attr(), [s("d")], ["i.png", ""]]})], {}, "![d](i.png)"),
    ("image with attributes", [para_of({"t": "Image", "c": [attr("", [], [["width", "10"]]), [s("d")], ["i.png", ""]]})],
     {}, '<img src="i.png" width="10" alt="d" />'),
    ("exclamation mark before a link", [para_of(s("a!"), link("u", [s("b")]))], {}, "a\\![b](u)"),
    ("escapes", [para_of(s("*a_ b\\* &copy; &x; [c]"))], {}, "\\*a\\_ b\\\\\\* \\&copy; &x; \\[c\\]"),
    ("block starts at a paragraph start", [para_of(s("#"), SP, s("a"))], {}, "\\# a"),
    ("ordered marker at a paragraph start", [para_of(s("12."), SP, s("a"))], {}, "12\\. a"),
    ("indented code", [{"t": "CodeBlock", "c": [attr(), "a\n\nb"]}], {}, "    a\n\n    b"),
    # Indented code cannot end in an empty line: the final line feed takes a fence.
    ("code ending in a line feed", [{"t": "CodeBlock", "c": [attr(), "a\n"]}], {}, "```\na\n\n```"),
    ("fenced code with a class", [{"t": "CodeBlock", "c": [attr("i", ["py", "x"]), "a ````` b"]}], {},
     "``` py\na ````` b\n```"),
    ("raw HTML block", [{"t": "RawBlock", "c": ["html5", "<div>\n\nx</div>\n"]}], {}, "<div>\n&#10;x</div>"),
    ("raw comment kept whole", [{"t": "RawBlock", "c": ["html", "<!-- a\n\nb -->\n"]}], {}, "<!-- a\n\nb -->"),
    ("raw pre kept whole", [{"t": "RawBlock", "c": ["html", "<PRE>a\n\nb</pre>"]}], {}, "<PRE>a\n\nb</pre>"),
    ("raw comment with text after it", [{"t": "RawBlock", "c": ["html", "<!-- a -->\n\nb"]}], {},
     "<!-- a -->\n&#10;b"),
    ("raw block of another format", [{"t": "RawBlock", "c": ["latex", "\\x"]}, {"t": "RawBlock", "c": ["HTML", "y"]}],
     {}, ""),
    ("block quote", [{"t": "BlockQuote", "c": [para_of(s("a")), para_of(s("b"))]}], {}, "> a\n>\n> b"),
    ("bullet lists apart", [{"t": "BulletList", "c": [[plain_of(s("a"))]]}, {"t": "BulletList", "c": [[plain_of(s("b"))]]}],
     {}, "- a\n\n<!-- -->\n\n- b"),
    ("ordered list decimal", [{"t": "OrderedList", "c": [[7, {"t": "LowerRoman"}, {"t": "TwoParens"}],
                                                         [[plain_of(s("a"))], [plain_of(s("b"))]]]}], {},
     "7)  a\n8)  b"),
    ("loose list", [{"t": "BulletList", "c": [[para_of(s("a"))], [para_of(s("b"))]]}], {}, "- a\n\n- b"),
    ("definition list", [{"t": "DefinitionList", "c": [[[s("t")], [[plain_of(s("d"))]]]]}], {}, "t  \nd"),
    ("division", [{"t": "Div", "c": [attr("i", ["c"]), [para_of(s("x"))]]}], {},
     '<div id="i" class="c">\n\nx\n\n</div>'),
    ("table as HTML without blank lines", [TABLE], {},
     "<table>\n<thead>\n<tr>\n<th>h</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>a</td>\n</tr>\n<tr>\n"
     "<td><p>b</p>\n<p>c</p></td>\n</tr>\n</tbody>\n</table>"),
    ("notes after the body", [para_of(s("a"), {"t": "Note", "c": [para_of(s("n"), {"t": "Note", "c": [para_of(s("m"))]})]})],
     {}, "a[1]\n\n[1] n[2]\n\n[2] m"),
    ("note with code first", [para_of({"t": "Note", "c": [{"t": "CodeBlock", "c": [attr(), "c"]}]})], {},
     "[1]\n\n[1]\n    c"),
    ("math as text", [para_of({"t": "Math", "c": [{"t": "InlineMath"}, "x^2"]})], {}, "*x*<sup>2</sup>"),
    ("math that gives none", [para_of({"t": "Math", "c": [{"t": "InlineMath"}, " \\frac{a "]})], {}, "$\\frac{a$"),
    ("horizontal rule", [{"t": "HorizontalRule"}], {"columns": 10}, "----------"),
    ("narrow rule keeps three dashes", [{"t": "BlockQuote", "c": [{"t": "BulletList", "c": [[{"t": "HorizontalRule"}]]}]}],
     {"columns": 2}, "> - \n>\n>   ---"),
    ("wrap none", [para_of(*words("aaa bbb ccc"))], {"columns": 4, "wrap": "none"}, "aaa bbb ccc"),
    ("wrap auto", [para_of(*words("aaa bbb ccc"))], {"columns": 4}, "aaa\nbbb\nccc"),
    ("wrap preserve", [para_of(*words("aaa bbb\nccc"))], {"columns": 4, "wrap": "preserve"}, "aaa bbb\nccc"),
]


@pytest.mark.parametrize("name,blocks,options,expected", CASES, ids=[c[0] for c in CASES])
def test_cases(name, blocks, options, expected):
    assert write(*blocks, **options) == expected


def test_standalone_has_no_template():
    assert convert("json", "commonmark", doc(para_of(s("x"))), standalone=True) == "x"


def test_anchor_is_never_broken():
    inl = words("aaaa bbbb cccc") + [SP, link("http://e.org", [s("x"), SP, s("y")], attr("i")), SP] + words("dd ee")
    out = write(para_of(*inl), columns=40)
    assert any('<a href="http://e.org" id="i">x y</a>' in line for line in out.split("\n")), out


# ---- Faults of filling and rules: words that would start a block keep off line starts ---------

@pytest.mark.parametrize("word", ["-", "+", "1.", "12)", "=", "---", "~~~", "#", "(1)"])
@pytest.mark.parametrize("wrap", ["auto", "preserve"])
def test_block_starts_stay_text(word, wrap):
    blocks = [para_of(*(words("aaaa bbbb") + [SP, s(word), SP] + words("cccc dddd"))), para_of(s(word), SP, s("x"))]
    if wrap == "preserve":
        blocks = [para_of(*(words("aaaa bbbb") + [{"t": "SoftBreak"}, s(word), SP, s("x")]))]
    out = write(*blocks, columns=9, wrap=wrap)
    flat = json.dumps(read(out)).replace('{"t": "SoftBreak"}', '{"t": "Space"}')
    assert flat == json.dumps(blocks).replace('{"t": "SoftBreak"}', '{"t": "Space"}'), out


@pytest.mark.parametrize("depth", [1, 5, 20])
def test_rules_in_deep_containers_stay_rules(depth):
    block = {"t": "HorizontalRule"}
    for _ in range(depth):
        block = {"t": "BlockQuote", "c": [{"t": "BulletList", "c": [[block]]}]}
    out = write(block, columns=12)
    found = json.dumps(read(out))
    assert found.count("HorizontalRule") == 1, out


# ---- Round trips and cmarkgfm --------------------------------------------------------------

def normalize(x, top=True):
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
        if t == "Link" and x["c"][0] in (["", ["uri"], []], ["", ["email"], []]):
            return {"t": t, "c": [["", [], []]] + normalize(x["c"][1:], False)}
        return {k: normalize(v, top if t in ("BlockQuote",) else False) for k, v in x.items()}
    return x


def cmark_html(text):
    import cmarkgfm
    from cmarkgfm.cmark import Options
    html = cmarkgfm.markdown_to_html(text, options=Options.CMARK_OPT_UNSAFE)
    # The empty comment that keeps two adjacent lists apart renders as itself.
    html = html.replace("<!-- -->", "")
    return re.sub(r"\s+", " ", html).replace("> <", "><").strip()


def sources():
    constructs = os.path.join(DATA, "constructs.md")
    with open(constructs, encoding="utf-8") as f:
        return [(constructs, f.read())] + debian_markdown_documents()


# Sources whose read-back differs through ambiguities of the forms, not faults of the output:
# vm.md has a tight list item whose later blocks are separated by blank lines.
KNOWN_AMBIGUITIES = {"vm.md"}
# Sources that our reader reads differently from cmark (so the output differs from the start):
# a code span over indented paragraph lines keeps their indentation in graphics-pln's README.
READER_DIFFERENCES = {"texlive-doc/plain/graphics-pln/README.md"}


@pytest.mark.parametrize("columns", [72, 20])
def test_cmarkgfm_renders_the_same(columns):
    try:
        import cmarkgfm  # noqa: F401
    except ImportError:
        pytest.skip("cmarkgfm not installed")
    failures = []
    for path, src in sources():
        if os.path.basename(path) in KNOWN_AMBIGUITIES or any(path.endswith(r) for r in READER_DIFFERENCES):
            continue
        out = convert("commonmark", "commonmark", src, columns=columns)
        if cmark_html(out) != cmark_html(src):
            failures.append(path)
    assert failures == []


def test_round_trip_through_json():
    failures = []
    for path, src in sources():
        if os.path.basename(path) in KNOWN_AMBIGUITIES:
            continue
        first = normalize(read(src))
        again = normalize(read(convert("commonmark", "commonmark", src)))
        if again != first:
            failures.append(path)
    assert failures == []


# ---- Hostile trees end fast -----------------------------------------------------------------

BUDGET = "rendering this document would produce output far larger than the document itself"


def nested(before, after, depth, leaf):
    return before * depth + json.dumps(leaf) + after * depth


def raw_doc(block_json):
    return '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[%s]}' % block_json


# (name, document of size n, n, the error expected): written at n and 4n, each must take about
# linear time.
PATHOLOGICAL = [
    ("nested quotes", lambda n: raw_doc(nested('{"t":"BlockQuote","c":[', ']}', n, para_of(s("x")))), 25000, BUDGET),
    ("nested lists", lambda n: raw_doc(nested('{"t":"BulletList","c":[[', ']]}', n, plain_of(s("x")))), 10000, BUDGET),
    ("nested divs", lambda n: raw_doc(nested('{"t":"Div","c":[["",[],[]],[', ']]}', n, para_of(s("x")))), 25000, BUDGET),
    ("nested emphasis", lambda n: raw_doc('{"t":"Para","c":[%s]}' % nested('{"t":"Emph","c":[', ']}', n, s("x"))),
     25000, None),
    ("nested HTML links",
     lambda n: raw_doc('{"t":"Para","c":[%s]}' % nested('{"t":"Link","c":[["i",[],[]],[', '],["u",""]]}', n, s("x"))),
     10000, None),
    ("many words", lambda n: doc(para_of(*words("- 1. a " * n))), 25000, None),
]


@pytest.mark.parametrize("name,make,n,error", PATHOLOGICAL, ids=[p[0] for p in PATHOLOGICAL])
def test_pathological(name, make, n, error):
    out = growth.scaled(make, growth.outcome(lambda document: convert("json", "commonmark", document)), n)
    if error:
        assert isinstance(out, RuntimeError) and str(out) == error
    else:
        assert isinstance(out, str)


def test_cmarkgfm_keeps_the_raw_html_forms():
    try:
        import cmarkgfm  # noqa: F401
    except ImportError:
        pytest.skip("cmarkgfm not installed")
    blocks = [
        {"t": "Div", "c": [attr("d", ["c"]), [para_of(s("a"), {"t": "Superscript", "c": [s("2")]}, SP,
                                                   link("u", [s("x"), SP, s("y")], attr("i")))]]},
        TABLE,
        {"t": "RawBlock", "c": ["html", "<p>a</p>\n\n<p>b</p>"]},
    ]
    html = cmark_html(write(*blocks, columns=20))
    assert html.startswith('<div id="d" class="c"><p>a<sup>2</sup><a href="u" id="i">x y</a></p></div><table>'), html
    assert "<td><p>b</p><p>c</p></td>" in html and html.endswith("<p>a</p> &#10;<p>b</p>"), html


@pytest.mark.parametrize("text,expected", [
    ("a&b", "a&b"), ("&;", "&;"), ("&copy;", "\\&copy;"), ("&#123;", "\\&#123;"), ("&#x;", "&#x;"),
    ("a_b", "a_b"), ("_a_", "\\_a\\_"), ("a\\b", "a\\b"), ("a\\", "a\\\\"), ("!", "!"), ("![", "\\!\\["),
    ("+", "\\+"), ("(1)", "(1)"), ("1)", "1\\)"), ("1234567890.", "1234567890."),
])
def test_escapes_read_back(text, expected):
    out = write(para_of(s(text)))
    assert out == expected
    assert read(out) == [para_of(s(text))]
