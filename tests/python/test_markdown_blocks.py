"""Block structure of the Markdown reader, read through convert(..., 'json')."""

import pytest

import zurezor
import growth

from trees import attr, check, nodes, para, peak_growth_per_mb, plain, read, words


# ---- compact builders for expected JSON trees ---------------------------------------------

def header(level, text, ident="", classes=()):
    return {"t": "Header", "c": [level, attr(ident, classes), words(text)]}


def code(text, ident="", classes=(), kvs=()):
    return {"t": "CodeBlock", "c": [attr(ident, classes, kvs), text]}


def raw(fmt, text):
    return {"t": "RawBlock", "c": [fmt, text]}


def quote(*blocks):
    return {"t": "BlockQuote", "c": list(blocks)}


def div(a, *blocks):
    return {"t": "Div", "c": [a, list(blocks)]}


def bullets(*items):
    return {"t": "BulletList", "c": [list(i) for i in items]}


def ordered(start, style, delim, *items):
    return {"t": "OrderedList",
            "c": [[start, {"t": style}, {"t": delim}], [list(i) for i in items]]}


def lines(*ls):
    return {"t": "LineBlock", "c": [words(l) for l in ls]}


def deflist(*entries):
    return {"t": "DefinitionList",
            "c": [[words(term), [list(d) for d in defs]] for term, defs in entries]}


HR = {"t": "HorizontalRule"}
NBSP = "\u00a0"


# ---- cases --------------------------------------------------------------------------------

CASES = [
    # input normalisation
    ("bom only", "commonmark", "\ufeff", []),
    ("tab after text", "commonmark", "    a\tb\n\tc\n    \xe9\td", [code("a   b\nc\n\xe9   d")]),
    ("tab at stop", "commonmark", "    x\n\tabcd\ty", [code("x\nabcd    y")]),
    ("carriage returns", "commonmark", "a\r\nb\rc\r", [para("a\nb\nc")]),
    # paragraphs, quotes, lazy lines
    ("lazy continuation", "commonmark", "> a\nb", [quote(para("a\nb"))]),
    ("quote ends at blank", "commonmark", "> a\n\nb", [quote(para("a")), para("b")]),
    ("nested quotes", "commonmark", "> > a\n> b", [quote(quote(para("a\nb")))]),
    # headings
    ("atx levels", "commonmark", "# a\n###### f\n####### g",
     [header(1, "a"), header(6, "f"), para("####### g")]),
    ("atx level 7 markdown", "markdown-auto_identifiers", "####### x", [header(7, "x")]),
    ("atx closing run", "commonmark", "# x #\n\n# x#", [header(1, "x"), header(1, "x#")]),
    ("atx no space markdown", "markdown-auto_identifiers-space_in_atx_header", "#x\n\n# y#",
     [header(1, "x"), header(1, "y")]),
    ("atx no space needs it", "markdown-auto_identifiers", "#x", [para("#x")]),
    ("hash is a heading in strict", "markdown_strict", "#. a", [header(1, ". a")]),
    ("atx indented markdown", "markdown-auto_identifiers", " # x", [para("# x")]),
    ("setext", "commonmark", "a\nb\n---", [header(2, "a\nb")]),
    ("setext single line markdown", "markdown-auto_identifiers-smart", "a\nb\n---\n\nc\n===",
     [para("a\nb\n---"), header(1, "c")]),
    ("setext after reference", "commonmark", "[x]: /u\n===", [para("===")]),
    # thematic breaks
    ("thematic breaks", "commonmark", "***\n- - -\n___", [HR, HR, HR]),
    # dash lines that make no text table are read again one after the other
    ("failed text tables read again", "markdown-smart", "--\n--\n--\n", [para("--")] * 3),
    ("failed text tables across a blank", "markdown-smart", "--\n--\n\n--\n--\n", [para("--")] * 4),
    ("failed text tables as rules", "markdown-yaml_metadata_block", "---\n---\n---\n", [HR, HR, HR]),
    ("failed text tables in a div", "markdown-smart", "  ::: d\n--\n--\n",
     [div(attr(classes=["d"]), para("--"), para("--"))]),
    ("failed text tables in an element", "markdown-smart", "<div>\n--\n--\n",
     [div(attr(), para("--"), para("--"))]),
    ("break cannot interrupt markdown", "markdown_strict", "a\n***", [para("a\n***")]),
    # code
    ("indented code trailing blanks", "commonmark", "    code\n      \n  \n\nx",
     [code("code"), para("x")]),
    ("fence info", "commonmark", "```js extra\nx\n```", [code("x", classes=["js"])]),
    ("fence unclosed keeps line feed", "commonmark", "```\nabc\n", [code("abc\n")]),
    ("fence unclosed markdown", "markdown", "```\nabc", [para("```\nabc")]),
    ("fence closed markdown", "markdown", "text\n```\ncode\n```", [para("text"), code("code")]),
    ("fences in successive quotes", "markdown", "> ```\n> a\n> ```\n\n> ```\n> b\n\n> ```\n> c\n> ```",
     [quote(code("a")), quote(para("```\nb")), quote(code("c"))]),
    # the line without ">" cannot close the quoted fence; it is a lazy line of the paragraph
    ("fence close outside its quote", "markdown", "> ```\n> a\n```",
     [quote({"t": "Para", "c": [{"t": "Code", "c": [attr(), "a"]}]})]),
    ("fences in successive divs", "markdown", "::: x\n```\na\n:::\n\n::: x\n```\nb\n```\n:::",
     [div(attr("", ["x"]), code("a")), div(attr("", ["x"]), code("b"))]),
    ("fence in div without any close", "markdown", "::: x\n```\na\n:::\n\n::: x\nb\n:::",
     [div(attr("", ["x"]), para("```\na")), div(attr("", ["x"]), para("b"))]),
    ("tilde fence cannot interrupt markdown", "markdown", "para\n~~~\ncode\n~~~",
     [para("para\n~~~\ncode\n~~~")]),
    ("pending fence keeps lines as text", "markdown-auto_identifiers", "```\na\n# b\n\n# c",
     [para("```\na\n# b"), header(1, "c")]),
    ("tilde fences need their extension", "markdown_strict", "~~~\ncode\n~~~", [para("~~~\ncode\n~~~")]),
    ("fence info must be one word", "markdown_phpextra", "~~~ two words\nx\n~~~", [para("~~~ two words\nx\n~~~")]),
    ("fence info one word accepted", "markdown_phpextra", "~~~ one\nx\n~~~", [code("x", classes=["one"])]),
    ("fence attributes", "markdown", "``` {#i .c k=v}\nx\n```", [code("x", "i", ["c"], [("k", "v")])]),
    ("raw attribute fence", "markdown", "```{=html}\n<b>\n```", [raw("html", "<b>")]),
    ("fence close needs length", "commonmark", "````\na\n```\n````", [code("a\n```")]),
    # lists
    ("tight list", "commonmark", "- a\n- b", [bullets([plain("a")], [plain("b")])]),
    ("loose list", "commonmark", "- a\n\n- b", [bullets([para("a")], [para("b")])]),
    ("loose inside item", "commonmark", "- a\n  \n  b", [bullets([para("a"), para("b")])]),
    ("ordered start kept", "commonmark", "3. a", [ordered(3, "Decimal", "Period", [plain("a")])]),
    ("ordered start markdown strict", "markdown_strict", "3. a",
     [ordered(1, "DefaultStyle", "DefaultDelim", [plain("a")])]),
    ("ordered start startnum", "markdown", "3. a", [ordered(3, "Decimal", "Period", [plain("a")])]),
    ("ordered interrupts only at 1", "commonmark", "p\n2. x\n\nq\n1. y",
     [para("p\n2. x"), para("q"), ordered(1, "Decimal", "Period", [plain("y")])]),
    ("delimiter change", "markdown", "a. x\nb) y",
     [ordered(1, "LowerAlpha", "Period", [plain("x")]),
      ordered(2, "LowerAlpha", "OneParen", [plain("y")])]),
    ("letters then roman", "markdown", "h. x\ni. y",
     [ordered(8, "LowerAlpha", "Period", [plain("x")], [plain("y")])]),
    ("code in item", "commonmark", "-     code", [bullets([code("code")])]),
    ("empty item ends", "commonmark", "-\n\n  x", [bullets([]), para("x")]),
    ("bullet change", "commonmark", "- a\n* b", [bullets([plain("a")]), bullets([plain("b")])]),
    ("markdown list needs blank", "markdown", "p\n- a", [para("p\n- a")]),
    ("markdown list without blank", "markdown_github", "p\n- a", [para("p"), bullets([plain("a")])]),
    ("paren delimiter needs fancy", "markdown_strict", "1) a", [para("1) a")]),
    ("hash marker", "markdown_strict+space_in_atx_header", "#. a\n#. b",
     [ordered(1, "DefaultStyle", "DefaultDelim", [plain("a")], [plain("b")])]),
    ("hash marker needs fancy outside markdown", "commonmark", "#. a", [para("#. a")]),
    ("hash marker with fancy", "commonmark_x", "#. a", [ordered(1, "DefaultStyle", "DefaultDelim", [plain("a")])]),
    ("any number interrupts in markdown", "markdown_github", "p\n2. x",
     [para("p"), ordered(1, "DefaultStyle", "DefaultDelim", [plain("x")])]),
    ("example lists", "markdown", "(@a) x\n(@) y\n(@a) z\n\np\n\n(@) w",
     [ordered(1, "Example", "TwoParens", [plain("x")], [plain("y")], [plain("z")]), para("p"),
      ordered(3, "Example", "TwoParens", [plain("w")])]),
    # definition lists
    ("definition list", "markdown-auto_identifiers", "Term\n: one\n: two",
     [deflist(("Term", [[plain("one")], [plain("two")]]))]),
    ("definition loose", "markdown-auto_identifiers", "Term\n\n:   one",
     [deflist(("Term", [[para("one")]]))]),
    ("definition two terms", "commonmark+definition_lists", "A\n: x\n\nB\n: y",
     [deflist(("A", [[plain("x")]]), ("B", [[plain("y")]]))]),
    ("definition not in commonmark", "commonmark", "Term\n: one", [para("Term\n: one")]),
    # line blocks
    ("line block", "markdown", "| a\n|  b\n c", [lines("a", NBSP + "b c")]),
    ("line block then blank", "markdown", "| a\n\nb", [lines("a"), para("b")]),
    # fenced divs
    ("fenced div classes", "commonmark_x", "::: note\nx\n:::", [div(attr("", ["note"]), para("x"))]),
    ("fenced div attributes", "commonmark_x", "::: {#i .c}\nx\n:::", [div(attr("i", ["c"]), para("x"))]),
    ("fenced div not openers", "commonmark_x", "::: note :::\n\n::: two words\n\n:::",
     [para("::: note :::"), para("::: two words"), para(":::")]),
    ("fenced div cannot interrupt markdown", "markdown-smart", "a\n::: x\nb\n:::", [para("a\n::: x\nb\n:::")]),
    ("fenced div interrupts commonmark_x", "commonmark_x", "a\n::: x\nb\n:::", [para("a"), div(attr("", ["x"]), para("b"))]),
    ("fenced div nesting", "commonmark_x", "::: a\n::: b\nx\n:::\n:::\ny",
     [div(attr("", ["a"]), div(attr("", ["b"]), para("x"))), para("y")]),
    ("fenced div longer inner", "commonmark_x", "::: a\n:::: b\nx\n:::\ny",
     [div(attr("", ["a"]), div(attr("", ["b"]), para("x"))), para("y")]),
    # alerts
    ("alert", "gfm", "> [!WARNING]\n> Be careful.",
     [div(attr("", ["warning"]), div(attr("", ["title"]), para("Warning")), para("Be careful."))]),
    ("alert lower case", "gfm", "> [!tip]\n> x",
     [div(attr("", ["tip"]), div(attr("", ["title"]), para("Tip")), para("x"))]),
    ("alert lower case markdown", "markdown+alerts-auto_identifiers", "> [!tip]\n> x",
     [quote(para("[!tip]\nx"))]),
    ("alert with text after marker", "gfm", "> [!NOTE] x", [quote(para("[!NOTE] x"))]),
    ("no alerts in commonmark", "commonmark", "> [!NOTE]\n> x", [quote(para("[!NOTE]\nx"))]),
    # HTML
    ("html block kept", "commonmark", "<div>\nhi\n</div>\n\np", [raw("html", "<div>\nhi\n</div>\n"), para("p")]),
    ("html comment open", "commonmark", "<!-- a\nb", [raw("html", "<!-- a\nb\n\n")]),
    ("html kind 7 not interrupting", "commonmark", "p\n<span>",
     [{"t": "Para", "c": [{"t": "Str", "c": "p"}, {"t": "SoftBreak"}, {"t": "RawInline", "c": ["html", "<span>"]}]}]),
    ("native div", "markdown", "<div class=\"x\">\nhi there\n</div>", [div(attr("", ["x"]), para("hi there"))]),
    ("markdown in html", "markdown", "<section>\nhi\n</section>",
     [raw("html", "<section>"), plain("hi"), raw("html", "</section>")]),
    ("strict html element", "markdown_strict", "<div>\nhi\n</div>\n\np", [raw("html", "<div>\nhi\n</div>"), para("p")]),
    ("strict html tail", "markdown_strict", "<div>hi</div> tail", [raw("html", "<div>hi</div>"), para("tail")]),
    ("html without raw_html", "markdown_strict-raw_html", "<div>hi</div>", [para("<div>hi</div>")]),
    # raw TeX
    ("raw tex nested", "markdown",
     "\\begin{center}\nx\n\\begin{center}\ny\n\\end{center}\n\\end{center}\nafter",
     [raw("tex", "\\begin{center}\nx\n\\begin{center}\ny\n\\end{center}\n\\end{center}"), para("after")]),
    ("math environment stays", "markdown", "\\begin{equation}\nx\n\\end{equation}",
     [{"t": "Para", "c": [{"t": "RawInline", "c": ["tex", "\\begin{equation}\nx\n\\end{equation}"]}]}]),
    # markdown mode: blank lines required before quotes and headings
    ("quote needs blank markdown", "markdown-smart", "Para\n> quote", [para("Para\n> quote")]),
    ("heading needs blank markdown", "markdown-auto_identifiers", "Para\n# head", [para("Para\n# head")]),
    ("quote interrupts commonmark", "commonmark", "Para\n> quote", [para("Para"), quote(para("quote"))]),
    # CommonMark container corner cases
    ("lazy line in nested containers", "commonmark", "> 1. > a\ncontinued",
     [quote(ordered(1, "Decimal", "Period", [quote(para("a\ncontinued"))]))]),
    ("quote then break", "commonmark", "> foo\n---", [quote(para("foo")), HR]),
    ("list then break", "commonmark", "- foo\n***\n- bar", [bullets([plain("foo")]), HR, bullets([plain("bar")])]),
    ("indented code after list", "commonmark", "1. a\n\n  2. b\n\n    3. c",
     [ordered(1, "Decimal", "Period", [para("a")], [para("b")]), code("3. c")]),
    ("deep list becomes text", "commonmark", "- a\n - b\n  - c\n   - d\n    - e",
     [bullets([plain("a")], [plain("b")], [plain("c")], [plain("d\n- e")])]),
    ("fence closed by container", "commonmark", "> ```\nfoo\n```", [quote(code("")), para("foo"), code("")]),
    ("paragraph keeps reference-like line", "commonmark", "Foo\n[bar]: /baz", [para("Foo\n[bar]: /baz")]),
    ("multi-line label", "commonmark", "[\nfoo\n]: /url\nbar", [para("bar")]),
    # reference definitions disappear
    ("reference removed", "commonmark", "[a]: /u\n[b]: /v 't'\ntext", [para("text")]),
    ("abbreviation dropped", "markdown_phpextra", "*[HTML]: Hyper Text\n\ntext", [para("text")]),
    # heading identifiers
    ("auto ids", "markdown", "# A b\n\n# A b\n\n# A b",
     [header(1, "A b", "a-b"), header(1, "A b", "a-b-1"), header(1, "A b", "a-b-2")]),
    ("explicit then generated", "markdown", "# x {#x}\n\n# X", [header(1, "x", "x"), header(1, "X", "x-1")]),
    ("gfm ids ignore explicit", "commonmark_x", "# x {#x}\n\n# X", [header(1, "x", "x"), header(1, "X", "x")]),
    ("gfm numbering", "gfm", "# x-1\n\n# x\n\n# x",
     [header(1, "x-1", "x-1"), header(1, "x", "x"), header(1, "x", "x-1")]),
    ("auto numbering skips taken", "markdown", "# x-1\n\n# x\n\n# x",
     [header(1, "x-1", "x-1"), header(1, "x", "x"), header(1, "x", "x-2")]),
    ("no ids in markdown without auto", "markdown-auto_identifiers", "# a", [header(1, "a")]),
    ("header attributes", "markdown", "# Title {#top .big}\n\n# Title {}",
     [header(1, "Title", "top", ["big"]), header(1, "Title {}", "title")]),
    ("mmd identifiers", "markdown_mmd", "# Intro [My Id]", [header(1, "Intro", "myid")]),
    # task lists
    ("task lists split", "gfm", "- [ ] a\n- b\n- [x] c",
     [bullets([plain("\u2610 a")]), bullets([plain("b")]), bullets([plain("\u2612 c")])]),
    ("task markers need space", "gfm", "- [x]c\n- [-] d", [bullets([plain("[x]c")], [plain("[-] d")])]),
    ("task lists off", "commonmark", "- [ ] a", [bullets([plain("[ ] a")])]),
]


@pytest.mark.parametrize("name,fmt,text,expected", CASES, ids=[c[0] for c in CASES])
def test_blocks(name, fmt, text, expected):
    check(fmt, text, expected)


def test_same_input_gfm_and_markdown_github():
    text = "# Title\n\n- a\n- b\n\n```\ncode\n```\n"
    assert read("gfm", text) == read("markdown_github", text)


def test_nesting_limit():
    text = "\n".join(">" * i + " x" for i in range(1, 201))
    blocks = read("commonmark", text)
    depth = 0
    node = blocks
    while node and node[-1]["t"] == "BlockQuote":
        depth += 1
        node = node[-1]["c"]
    assert depth == 128
    assert node[-1]["t"] == "Para"


# ---- lines of a text table that does not parse are read as ordinary blocks ---------------

EN = "\u2013"  # "--" read with smart punctuation

FAILED_TEXT_TABLES = [
    ("closed by an element's end tag", "<div>\n--\n--\n</div>", [div(attr(), para(EN), para(EN))]),
    ("row line in an element", "<div>\n--\nx\n</div>", [div(attr(), para(EN), para("x"))]),
    ("rule line in an element", "<div>\n-- --\nab cd\n</div>", [div(attr(), HR, para("ab cd"))]),
    ("end tag after text", "<div>\n--\n--\nx</div>", [div(attr(), para(EN), para(EN), para("x"))]),
    ("blank before the end tag", "<div>\n--\n--\n\n</div>", [div(attr(), para(EN), para(EN))]),
    ("rule between tags on one line", "<div>---</div>", [div(attr(), HR)]),
    ("closed by a div fence", "::: d\n--\n--\n:::\nx",
     [div(attr(classes=["d"]), para(EN), para(EN)), para("x")]),
    ("in a block quote", "> --\n> --", [quote(para(EN), para(EN))]),
    ("block quote left by a line", "> --\n> x\n\n> y", [quote(para(EN), para("x")), quote(para("y"))]),
    ("block quote left by a lazy line", "> --\n> --\nx", [quote(para(EN), para(EN)), para("x")]),
    ("rule in a block quote", "> ------\n\nx", [quote(HR), para("x")]),
    ("in a list item", "- a\n\n  --\n  --", [bullets([para("a"), para(EN), para(EN)])]),
    ("list item lazy line after a row", "- a\n\n  --\n  x\nb",
     [bullets([para("a"), para(EN), para("x\nb")])]),
    ("list item left by a marker", "- a\n\n  --\n  --\n+ b",
     [bullets([para("a"), para(EN), para(EN)]), bullets([plain("b")])]),
    # a blank line that ends a table still ends the one its handed-back lines open
    ("blank line after handed-back lines", "-----\n-- --\n\nab cd\n-- --", [HR, HR, para("ab cd"), HR]),
    ("blank line after handed-back lines in an element", "<div>\n-----\n-- --\n\nab cd\n-- --\n</div>",
     [div(attr(), HR, HR, para("ab cd"), HR)]),
    ("blank line after handed-back lines in a quote", "> -----\n> -- --\n>\n> ab cd\n> -- --",
     [quote(HR, HR, para("ab cd"), HR)]),
    ("element in a block quote", "> <div>\n> --\n> --\n> </div>", [quote(div(attr(), para(EN), para(EN)))]),
]


@pytest.mark.parametrize("name,text,expected", FAILED_TEXT_TABLES, ids=[c[0] for c in FAILED_TEXT_TABLES])
def test_failed_text_tables(name, text, expected):
    check("markdown", text, expected)


def test_text_table_in_element_still_parses():
    got = read("markdown", "<div>\n-- --\nab cd\n-- --\n</div>")
    assert [b["t"] for b in got[0]["c"][1]] == ["Table"]


# ---- pathological inputs: each must stay well under a second ------------------------------

# (name, flavour, input of size n, n): read at n and 4n, each must take about linear time.
PATHOLOGICAL = [
    ("long document", "commonmark", lambda n: "para line\n" * n, 12500),
    ("many references", "commonmark", lambda n: "".join("[r%d]: /u%d\n" % (i, i) for i in range(n)), 12500),
    ("deep quotes", "commonmark", lambda n: ">" * n + " x\n", 12500),
    ("deep lists", "commonmark", lambda n: "- " * n + "x\n", 5000),
    ("deep nested lines", "markdown", lambda n: "".join(">" * i + " x\n" for i in range(1, 2000)) * n, 1),
    ("unclosed fences in quote", "markdown", lambda n: "> ```x\n" * n, 7500),
    ("unclosed fences in list", "markdown", lambda n: "- ```x\n" * n, 7500),
    ("unclosed tilde fences in quote", "markdown", lambda n: "> ~~~\n> a\n" * n, 5000),
    ("unclosed fences commonmark", "commonmark", lambda n: "> ```\n" * n, 7500),
    ("unclosed html elements", "markdown_strict", lambda n: "<div>\n" * n, 7500),
    ("unclosed html in quote", "markdown_strict", lambda n: "> <div>\n" * n, 7500),
    ("unclosed html comment", "commonmark", lambda n: "<!--\n" * n, 7500),
    ("many close tags", "markdown", lambda n: "<div>" + "</div>" * n + "\n", 7500),
    ("many open tags", "markdown", lambda n: "<div>" * n + "\n", 7500),
    ("long line of markers", "markdown", lambda n: "- " * n + "\n", 12500),
    ("many divs", "commonmark_x", lambda n: "::: a\n" * n, 5000),
    ("many definitions", "markdown", lambda n: "Term\n: def\n" * n, 5000),
    ("long lists", "markdown", lambda n: "- item\n" * n, 12500),
    ("raw html leaves on one line", "markdown_strict", lambda n: "<div></div>" * n, 25000),
    # each unclosed tag of a line asks where it closes in the rest of the line
    ("unclosed raw html tags on one line", "markdown_strict", lambda n: "<p>" * n, 5000),
    ("unclosed raw divs on one line", "markdown_phpextra", lambda n: "<div>" * n, 5000),
    ("alternating unclosed tags on one line", "markdown_github", lambda n: "<div></p>" * n, 5000),
    ("html elements on one line", "markdown", lambda n: "<div></div>" * n, 10000),
    # each rest of the line after a tag (a list item here) looks for the element's close
    ("unclosed tags before list markers", "markdown", lambda n: "<p>- " * n, 5000),
    ("raw tex on one line", "markdown", lambda n: "\\begin{a}\\end{a}" * n, 25000),
    ("unclosed tex names", "markdown", lambda n: "\\begin{a}" + "\\begin{" * n, 25000),
    ("underlines under open label", "markdown", lambda n: "[\na\n" + "===\n" * n, 12500),
    ("underlines under open title", "markdown", lambda n: "[a]: /u '\nx\n" + "===\n" * n, 12500),
    ("underlines under long paragraph", "markdown", lambda n: "a\n" * n + "===\n" * n, 5000),
    ("unclosed fences in successive divs", "markdown", lambda n: "::: a\n```x\n:::\n" * n, 5000),
    ("unclosed html in successive divs", "markdown_strict+fenced_divs", lambda n: "::: a\n<div>\n:::\n" * n, 5000),
    ("many captioned tables", "markdown", lambda n: "| a | b |\n|---|---|\n| 1 | 2 |\n\nTable: cap\n\n" * n, 2500),
    ("pending fence lines", "markdown", lambda n: "```\n" + "a\n```\n" * n, 7500),
    # lines a text table hands back may open another one that hands back the rest again
    ("multiline tables reading on", "markdown", lambda n: "x\n\n--- \n" * n, 5000),
    ("failed text tables", "markdown", lambda n: "--\n" * n, 5000),
    ("failed text tables as rules", "markdown", lambda n: "---\n" * n, 5000),
    ("simple tables reading on", "markdown", lambda n: "-- --\nab\n" * n, 5000),
    ("failed text tables across blanks", "markdown", lambda n: "--\n--\n\n" * n, 5000),
    ("failed text tables with rows", "markdown", lambda n: "--\nx\n\n" * n, 5000),
    ("failed text tables in a div", "markdown", lambda n: "  ::: d\n" + "--\n" * n, 5000),
    ("failed text tables in an element", "markdown", lambda n: "<div>\n" + "--\n" * n, 5000),
    ("text tables opening divs", "markdown", lambda n: "-----  ---\n::: d\n" * n, 5000),
    # tables ended by what ends their container hand their lines back inside it
    ("failed text tables in a quote", "markdown", lambda n: "> --\n" * n + "x\n", 5000),
    ("failed text tables in a list item", "markdown", lambda n: "- a\n\n" + "  --\n" * n, 5000),
    ("failed text tables closed by an end tag", "markdown", lambda n: "<div>\n" + "--\n" * n + "</div>\n", 5000),
    ("failed text tables closed by a div fence", "markdown", lambda n: "::: d\n" + "--\n" * n + ":::\n", 5000),
    ("quotes of failed text tables", "markdown", lambda n: "> --\n> --\nx\n" * n, 2500),
    ("blank lines after handed-back lines", "markdown", lambda n: "-----\n-- --\n\n" * n, 2500),
    ("dash lines before a blank", "markdown", lambda n: "-----\n" * n + "\n", 5000),
    # every line passes the open elements it is inside; each one costs a step only once
    ("lines inside 128 open elements", "markdown", lambda n: "<div>\n\n" * 128 + "x\n\n" * n, 62500),
]


@pytest.mark.parametrize("name,fmt,make,n", PATHOLOGICAL, ids=[c[0] for c in PATHOLOGICAL])
def test_pathological(name, fmt, make, n):
    growth.scales(make, lambda text: zurezor.convert(fmt, "json", text), n)


# The first definition of a label in the document is the note, wherever it stands and however
# far the document has been read past it.
NOTE_ORDER = [
    ("x[^a]\n\n- item\n\n  [^a]: in item\n\npara\n\n[^a]: top\n", "in item"),
    ("x[^a]\n\n[^a]: first\n\npara\n\n[^a]: second\n\n> [^a]: third\n", "first"),
    ("> [^a]: quoted\n\nx[^a]\n\n[^a]: top\n", "quoted"),
    ("x[^a]\n\n" + "[^b]: other\n\n" * 300 + "[^a]: late\n\n[^a]: later\n", "late"),
    ("x[^a]\n\n1. one\n\n   [^a]: in a list\n\n2. two\n\n[^a]: top\n", "in a list"),
]


@pytest.mark.parametrize("flavour", ["gfm", "markdown"])
@pytest.mark.parametrize("text,note", NOTE_ORDER, ids=range(len(NOTE_ORDER)))
def test_first_note_definition_wins(text, note, flavour):
    [found] = nodes(read(flavour, text), "Note")
    assert found["c"] == [para(note)]


def test_examples_in_notes_join_the_numbering():
    text = "(@) a\n\nx[^n]\n\n[^n]: note\n\n    (@b) in note\n\n(@) c\n"
    starts = [b["c"][0][0] for b in read("markdown", text) if b["t"] == "OrderedList"]
    assert starts == [1, 3]


# ---- memory of documents of many small blocks -----------------------------------------------

# A block every few bytes: the parser's nodes, their extra parts and the heading pass's entries
# are what such documents hold at their peak. Bounds in megabytes per megabyte of input.
@pytest.mark.parametrize("piece,flavour,bound", [
    ("- a\n", "commonmark", 78),
    ("+ a\n  + b\n", "commonmark", 97),
    ("a\n\n", "commonmark", 48),
    ("# a\n", "markdown", 94),
    ("# a\n", "commonmark_x", 77),
    ("```\na\n```\n", "commonmark", 36),
    ("[^1]: a\n", "gfm", 12),
    ("[^1]: a\n\n    b\n\nx[^1]\n\n", "markdown", 44),
    ("Term\n: def\n\n", "markdown", 68),
])
def test_many_small_blocks_stay_bounded(piece, flavour, bound):
    assert peak_growth_per_mb(piece, flavour) < bound
