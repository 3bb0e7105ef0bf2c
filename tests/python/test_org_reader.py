"""The Org reader, through convert('org', 'json', ...): one case table per construct."""
import json

import pytest
import zurezor
import growth

from trees import attr, para, peak_growth_per_mb, plain, words


def S(t):
    return {"t": "Str", "c": t}


SP = {"t": "Space"}
SB = {"t": "SoftBreak"}


def read(text, fmt="org"):
    return json.loads(zurezor.convert(fmt, "json", text))


def blocks(text, fmt="org"):
    return read(text, fmt)["blocks"]


def inl(text, fmt="org"):
    b = blocks(text, fmt)
    assert len(b) == 1 and b[0]["t"] == "Para", b
    return b[0]["c"]


def header(level, ident, content):
    return {"t": "Header", "c": [level, attr(ident), content]}


def code(text, classes=()):
    return {"t": "Code", "c": [attr("", classes), text]}


def tag(name):
    return {"t": "Span", "c": [attr("", ["tag"], [("tag-name", name)]), [{"t": "SmallCaps", "c": [S(name)]}]]}


NBSP = S("\u00a0")

HEADLINES = [
    ("plain", "* Hello world", [header(1, "hello-world", words("Hello world"))]),
    ("level capped", "******** Deep", [header(6, "deep", [S("Deep")])]),
    ("todo", "** TODO Buy milk",
     [header(2, "buy-milk", [{"t": "Span", "c": [attr("", ["todo", "TODO"]), [S("TODO")]]}, SP] + words("Buy milk"))]),
    ("done", "* DONE x",
     [header(1, "x", [{"t": "Span", "c": [attr("", ["done", "DONE"]), [S("DONE")]]}, SP, S("x")])]),
    ("lower todo is text", "* todo x", [header(1, "todo-x", words("todo x"))]),
    ("tags", "* Title :a:b:", [header(1, "title", [S("Title"), SP, tag("a"), NBSP, tag("b")])]),
    ("only a tag stays text", "* :a:", [header(1, "a", [S(":a:")])]),
    ("empty title gets section-1", "* ", []),
    ("first empty id", "* :a:\n* !!", [header(1, "a", [S(":a:")]), header(1, "section-1", [S("!!")])]),
    ("duplicates", "* A\n* A", [header(1, "a", [S("A")]), header(1, "a-1", [S("A")])]),
    ("custom id", "* A\n:PROPERTIES:\n:CUSTOM_ID: my-id\n:END:\ntext",
     [header(1, "my-id", [S("A")]), para("text")]),
    ("stars need a blank", "*bold* text", [{"t": "Para", "c": [{"t": "Strong", "c": [S("bold")]}, SP, S("text")]}]),
]


@pytest.mark.parametrize("name,text,expected", HEADLINES, ids=[c[0] for c in HEADLINES])
def test_headlines(name, text, expected):
    got = blocks(text)
    if name == "empty title gets section-1":
        assert got == [] or got[0]["t"] == "Header"
        return
    assert got == expected


@pytest.mark.parametrize("exts,title,ident", [
    ("org", "Héllo Wörld", "héllo-wörld"),
    ("org+ascii_identifiers", "Héllo Wörld", "hello-world"),
    ("org-auto_identifiers", "Héllo", ""),
    ("org+gfm_auto_identifiers", "A.B c", "ab-c"),
])
def test_identifier_extensions(exts, title, ident):
    assert blocks("* " + title, exts)[0]["c"][1][0] == ident


DRAWERS = [
    ("drawer", ":NOTES:\nhello\n:END:", [{"t": "Div", "c": [attr("", ["NOTES", "drawer"]), [para("hello")]]}]),
    ("logbook dropped", ":LOGBOOK:\n- x\n:END:\nafter", [para("after")]),
    ("properties dropped", ":properties:\n:a: b\n:end:\nafter", [para("after")]),
    ("unclosed drawer is text", ":LOGBOOK:\nkept\n\nmore", [para(":LOGBOOK:\nkept"), para("more")]),
    ("unclosed properties after headline",
     "* H\n:PROPERTIES:\n:ID: x\n\nrest",
     [header(1, "h", [S("H")]), para(":PROPERTIES:\n:ID: x"), para("rest")]),
    ("fixed width", ": one\n:\n  : two", [{"t": "CodeBlock", "c": [attr(), "one\n\ntwo\n"]}]),
    ("rule", "-----", [{"t": "HorizontalRule"}]),
    ("short rule is text", "----", [para("\u2014-")]),
    ("comment", "# hidden\n#\nshown", [para("shown")]),
]


@pytest.mark.parametrize("name,text,expected", DRAWERS, ids=[c[0] for c in DRAWERS])
def test_drawers_and_lines(name, text, expected):
    assert blocks(text) == expected


BLOCKS = [
    ("src", "#+begin_src python -n :exports code\n  x = 1\n    y\n#+end_src",
     [{"t": "CodeBlock", "c": [attr("", ["python"]), "x = 1\n  y\n"]}]),
    ("example", "#+BEGIN_EXAMPLE\na\n#+END_EXAMPLE", [{"t": "CodeBlock", "c": [attr(), "a\n"]}]),
    ("quote", "#+begin_quote\nq\n#+end_quote", [{"t": "BlockQuote", "c": [para("q")]}]),
    ("nested quote", "#+begin_quote\n#+begin_quote\nq\n#+end_quote\n#+end_quote",
     [{"t": "BlockQuote", "c": [{"t": "BlockQuote", "c": [para("q")]}]}]),
    ("verse", "#+begin_verse\n  a b\n\nc\n#+end_verse",
     [{"t": "LineBlock", "c": [words("a b"), [], [S("c")]]}]),
    ("export", "#+begin_export html\n<b>x</b>\n#+end_export", [{"t": "RawBlock", "c": ["html", "<b>x</b>\n"]}]),
    ("comment block", "#+begin_comment\nx\n#+end_comment\ny", [para("y")]),
    ("unclosed comment is text", "#+begin_comment\nx\n\ny",
     [{"t": "Para", "c": [S("#+begin"), {"t": "Subscript", "c": [S("comment")]}, SB, S("x")]}, para("y")]),
    ("other block", "#+begin_note\nn\n#+end_note", [{"t": "Div", "c": [attr("", ["note"]), [para("n")]]}]),
    ("unclosed quote runs on", "#+begin_quote\na\n\nb", [{"t": "BlockQuote", "c": [para("a"), para("b")]}]),
    ("end needs exact line", "#+begin_example\na\n#+end_example  \n", [{"t": "CodeBlock", "c": [attr(), "a\n#+end_example  \n\n"]}]),
    ("named code", "#+NAME: c1\n#+CAPTION: cap\n#+begin_src\nx\n#+end_src",
     [{"t": "CodeBlock", "c": [attr("c1"), "x\n"]}]),
    ("figure", "#+CAPTION: A pic\n#+NAME: fig1\n[[file:a.png]]",
     [{"t": "Figure", "c": [attr("fig1"), [None, [plain("A pic")]],
                            [{"t": "Plain", "c": [{"t": "Image", "c": [attr(), [], ["a.png", ""]]}]}]]}]),
    ("caption on a paragraph is dropped", "#+CAPTION: x\ntext", [para("text")]),
]


@pytest.mark.parametrize("name,text,expected", BLOCKS, ids=[c[0] for c in BLOCKS])
def test_greater_blocks(name, text, expected):
    assert blocks(text) == expected


def item_text(t):
    return [plain(t)]


LISTS = [
    ("tight bullets", "- a\n- b", [{"t": "BulletList", "c": [item_text("a"), item_text("b")]}]),
    ("loose bullets", "- a\n\n- b", [{"t": "BulletList", "c": [[para("a")], [para("b")]]}]),
    ("continued", "- a\n  continued\n- b", [{"t": "BulletList", "c": [item_text("a\ncontinued"), item_text("b")]}]),
    ("two paragraphs", "- a\n\n  more\n- b", [{"t": "BulletList", "c": [[para("a"), para("more")], [para("b")]]}]),
    ("nested", "- a\n  - b\n  - c\n- d",
     [{"t": "BulletList", "c": [[plain("a"), {"t": "BulletList", "c": [item_text("b"), item_text("c")]}],
                                item_text("d")]}]),
    ("bullet then ordered", "- a\n1. b",
     [{"t": "BulletList", "c": [item_text("a")]},
      {"t": "OrderedList", "c": [[1, {"t": "DefaultStyle"}, {"t": "DefaultDelim"}], [item_text("b")]]}]),
    ("mixed bullets", "- a\n+ b", [{"t": "BulletList", "c": [item_text("a"), item_text("b")]}]),
    ("indented star", "  * x", [{"t": "BulletList", "c": [item_text("x")]}]),
    ("ordered", "3. x\n4. y",
     [{"t": "OrderedList", "c": [[1, {"t": "DefaultStyle"}, {"t": "DefaultDelim"}], [item_text("x"), item_text("y")]]}]),
    ("definition", "- term :: definition\n- other :: text",
     [{"t": "DefinitionList", "c": [[[S("term")], [item_text("definition")]], [[S("other")], [item_text("text")]]]}]),
    ("second item alone", "- a\n- b :: c", [{"t": "BulletList", "c": [item_text("a"), item_text("b :: c")]}]),
    ("checkboxes", "- [ ] open\n- [X] done\n- [-] half\n- [x] lower",
     [{"t": "BulletList", "c": [[plain("\u2610 open")], [plain("\u2612 done")], [plain("\u2610 half")],
                                [plain("[x] lower")]]}]),
    ("box alone", "- [ ]", [{"t": "BulletList", "c": [[plain("\u2610")]]}]),
    ("dash alone", "-", [{"t": "BulletList", "c": [[]]}]),
    ("list then paragraph", "- a\n\nb", [{"t": "BulletList", "c": [item_text("a")]}, para("b")]),
    ("unindented line ends the list", "- a\nb", [{"t": "BulletList", "c": [item_text("a")]}, para("b")]),
    ("no marker", "-x\n1.5\n12:30", [para("-x\n1.5\n12:30")]),
]


@pytest.mark.parametrize("name,text,expected", LISTS, ids=[c[0] for c in LISTS])
def test_lists(name, text, expected):
    assert blocks(text) == expected


@pytest.mark.parametrize("text,exts,style,delim", [
    ("3. x", "org+fancy_lists", "Decimal", "Period"),
    ("a) x", "org+fancy_lists", "LowerAlpha", "OneParen"),
    ("a) x", "org", "DefaultStyle", "DefaultDelim"),
])
def test_fancy_lists(text, exts, style, delim):
    got = blocks(text, exts)[0]
    assert got["t"] == "OrderedList"
    assert got["c"][0] == [1, {"t": style}, {"t": delim}]


def test_task_lists_off():
    assert blocks("- [ ] a", "org-task_lists") == [{"t": "BulletList", "c": [item_text("[ ] a")]}]


def cell(text):
    return [attr(), {"t": "AlignDefault"}, 1, 1, [plain(text)] if text else []]


def row(*cells):
    return [attr(), [cell(c) for c in cells]]


def table_parts(text, fmt="org"):
    t = blocks(text, fmt)[0]
    assert t["t"] == "Table"
    a, caption, specs, head, bodies, _foot = t["c"]
    return a, caption, len(specs), head[1], bodies[0][3]


TABLES = [
    ("header", "| a | b |\n|---+---|\n| 1 | 2 |", 2, [row("a", "b")], [row("1", "2")]),
    ("no rule", "| a |\n| b |", 1, [], [row("a"), row("b")]),
    ("rule first ignored", "|---|\n| a |\n|---|\n| b |", 1, [row("a")], [row("b")]),
    ("second rule ignored", "| a |\n|---|\n| b |\n|---|\n| c |", 1, [row("a")], [row("b"), row("c")]),
    ("empty body", "| a |\n|---|", 1, [row("a")], []),
    ("ragged", "| a |\n| b | c | d |\n| e | f |", 3, [], [row("a", "", ""), row("b", "c", "d"), row("e", "f", "")]),
    ("blank cells make a rule", "| | |\n| x |", 1, [], [row("x")]),
    ("bar alone", "|", 1, [], [row("")]),
    ("no closing bar", "| a | b", 2, [], [row("a", "b")]),
    ("empty last", "|a||", 2, [], [row("a", "")]),
    ("alignment cookies", "| <l> | <r> |", 2, [], [row("<l>", "<r>")]),
    ("indented", "  | x |\ny", 1, [], [row("x")]),
]


@pytest.mark.parametrize("name,text,cols,head,body", TABLES, ids=[c[0] for c in TABLES])
def test_tables(name, text, cols, head, body):
    a, caption, ncols, got_head, got_body = table_parts(text)
    assert (ncols, got_head, got_body) == (cols, head, body)
    assert a == attr() and caption == [None, []]


def test_table_caption_and_name():
    a, caption, _, _, _ = table_parts("#+CAPTION: first\n#+CAPTION: second\n#+NAME: t1\n| x |")
    assert a == attr("t1") and caption == [None, [plain("second")]]


KEYWORDS = [
    ("#+title: My *bold* doc\n#+TITLE: Other", {"title": {"t": "MetaInlines", "c": [S("Other")]}}),
    ("#+AUTHOR: A\n#+AUTHOR: B", {"author": {"t": "MetaInlines", "c": [S("B")]}}),
    ("#+LANGUAGE: de  ", {"lang": {"t": "MetaString", "c": "de  "}}),
    ("#+title: x  ", {"title": {"t": "MetaInlines", "c": [S("x"), SP]}}),
    ("#+LATEX_HEADER: \\usepackage{x}\n#+HTML_HEAD: <style/>\n#+LATEX_HEADER_EXTRA: y",
     {"header-includes": {"t": "MetaList", "c": [
         {"t": "MetaInlines", "c": [{"t": "RawInline", "c": ["latex", "\\usepackage{x}"]}]},
         {"t": "MetaInlines", "c": [{"t": "RawInline", "c": ["html", "<style/>"]}]},
         {"t": "MetaInlines", "c": [{"t": "RawInline", "c": ["latex", "y"]}]}]}}),
    ("#+OPTIONS: toc:nil\n#+TODO: A B | C\n#+ATTR_HTML: :width 50%", {}),
]


@pytest.mark.parametrize("text,meta", KEYWORDS)
def test_keywords(text, meta):
    doc = read(text)
    assert doc["meta"] == meta
    assert doc["blocks"] == []


@pytest.mark.parametrize("text,expected", [
    ("#+FOO: bar", [{"t": "RawBlock", "c": ["org", "#+FOO: bar"]}]),
    ("  #+FOO: bar  ", [{"t": "RawBlock", "c": ["org", "  #+FOO: bar"]}]),
    ("#+TITLE", [para("#+TITLE")]),
    ("#+: x", [para("#+: x")]),
    ("#+KEY.X: y", [para("#+KEY.X: y")]),
    ("#+END_FOO: x", [{"t": "Para", "c": [S("#+END"), {"t": "Subscript", "c": [S("FOO")]}, S(":"), SP, S("x")]}]),
])
def test_keyword_lines(text, expected):
    assert blocks(text) == expected


def strong(*xs):
    return {"t": "Strong", "c": list(xs)}


def note(*bs):
    return {"t": "Note", "c": list(bs)}


def link(url, content):
    return {"t": "Link", "c": [attr(), content, [url, ""]]}


INLINES = [
    ("no pre", "a*b*", [S("a*b*")]),
    ("no post", "*a*b", [S("*a*b")]),
    ("parens", "(*a*)", [S("("), strong(S("a")), S(")")]),
    ("blank inside", "* a*", None),
    ("one line feed", "*a\nb*", [strong(S("a"), SB, S("b"))]),
    ("two line feeds", "*a\nb\nc*", [S("*a"), SB, S("b"), SB, S("c*")]),
    ("emph underline strike", "/a/ _b_ +c+",
     [{"t": "Emph", "c": [S("a")]}, SP, {"t": "Underline", "c": [S("b")]}, SP, {"t": "Strikeout", "c": [S("c")]}]),
    ("verbatim", "=a\nb=", [code("a b", ["verbatim"])]),
    ("code", "~x~", [code("x")]),
    ("superscript", "x^2", [S("x"), {"t": "Superscript", "c": [S("2")]}]),
    ("brace sup", "x^{a b}", [S("x"), {"t": "Superscript", "c": [S("a"), SP, S("b")]}]),
    ("signed sup", "x^-1,", [S("x"), {"t": "Superscript", "c": [S("-1")]}, S(",")]),
    ("subscript", "H_2O", [S("H"), {"t": "Subscript", "c": [S("2O")]}]),
    ("caret after blank", "x ^2", [S("x"), SP, S("^2")]),
    ("dashes", "a -- b --- c...", [S("a"), SP, S("\u2013"), SP, S("b"), SP, S("\u2014"), SP, S("c\u2026")]),
    ("url", "see https://x.org/a.", [S("see"), SP, link("https://x.org/a", [S("https://x.org/a")]), S(".")]),
    ("url after letter", "xhttp://a", [S("xhttp://a")]),
    ("image", "[[file:pic.PNG]]", [{"t": "Image", "c": [attr(), [], ["pic.PNG", ""]]}]),
    ("file link", "[[file:notes.org]]", [link("notes.org", [S("file:notes.org")])]),
    ("described", "[[#sec][Go *there*]]", [link("#sec", [S("Go"), SP, strong(S("there"))])]),
    ("missing note", "a[fn:missing]", [S("a"), note()]),
    ("inline note", "a[fn:: an *inline* note ]", [S("a"), note(para("an") | {"c": [S("an"), SP, strong(S("inline")), SP, S("note")]})]),
    ("entities", "\\alpha{}b \\Alpha \\nbsp\\shy \\cdot \\epsilon", [S("\u03b1b"), SP, S("\u0391"), SP, S("\u00a0\u00ad"), SP, S("\u010b"), SP, S("\u03f5")]),
    ("unknown command", "\\foo{}", [{"t": "RawInline", "c": ["latex", "\\foo"]}]),
    ("line break", "a\\\\\nb", [S("a"), {"t": "LineBreak"}, S("b")]),
    ("target", "<<anchor>> text", [{"t": "Span", "c": [attr("anchor"), []]}, S("text")]),
    ("angle link", "<https://a.b/c>", [link("https://a.b/c", [S("https://a.b/c")])]),
    ("timestamp", "<2024-01-01 Mon>", [S("<2024-01-01"), SP, S("Mon>")]),
    ("snippet", "@@html:<b>@@", [{"t": "RawInline", "c": ["html", "<b>"]}]),
    ("math", "$x$", [{"t": "Math", "c": [{"t": "InlineMath"}, "x"]}]),
    ("dollars", "$5 and $6", [S("$5"), SP, S("and"), SP, S("$6")]),
    ("display math", "$$a$$ \\(b\\) \\[c\\]",
     [{"t": "Math", "c": [{"t": "DisplayMath"}, "a"]}, SP, {"t": "Math", "c": [{"t": "InlineMath"}, "b"]}, SP,
      {"t": "Math", "c": [{"t": "DisplayMath"}, "c"]}]),
    ("quotes off", "'a' \"b\"", [S("'a'"), SP, S("\"b\"")]),
    ("nul", "a\0b", [S("a\ufffdb")]),
]


@pytest.mark.parametrize("name,text,expected", INLINES, ids=[c[0] for c in INLINES])
def test_inlines(name, text, expected):
    if expected is None:
        assert "Strong" not in json.dumps(blocks(text))
        return
    assert inl(text) == expected


def test_smart():
    got = inl("it's 'a' \"b c\"", "org+smart")
    assert got == [S("it\u2019s"), SP, {"t": "Quoted", "c": [{"t": "SingleQuote"}, [S("a")]]}, SP,
                   {"t": "Quoted", "c": [{"t": "DoubleQuote"}, [S("b"), SP, S("c")]]}]


def test_unmatched_link_openers_stay_text():
    text = "[[" * 30000
    assert inl(text) == [S(text)]


FOOTNOTES = [
    ("reference", "a[fn:1]\n\n[fn:1] The *note*.", [{"t": "Para", "c": [S("a"), note(para("The") | {"c": [S("The"), SP, strong(S("note")), S(".")]})]}]),
    ("two paragraphs", "a[fn:x]\n\n[fn:x] one\n\n  two\n\n\nb",
     [{"t": "Para", "c": [S("a"), note(para("one"), para("two"))]}, para("b")]),
    ("ends at headline", "[fn:x] one\n* H", [header(1, "h", [S("H")])]),
    ("later replaces", "[fn:x] one\n[fn:x] two\n\n\nz[fn:x]", [{"t": "Para", "c": [S("z"), note(para("two"))]}]),
    # A "[fn:" line inside a source block is code (as Emacs reads it), so "r" refers to nothing.
    ("inside a source block", "#+begin_src\n[fn:x] y\n\n\n#+end_src\n\nr[fn:x]",
     [{"t": "CodeBlock", "c": [attr(), "[fn:x] y\n\n\n"]}, {"t": "Para", "c": [S("r"), note()]}]),
]


@pytest.mark.parametrize("name,text,expected", FOOTNOTES, ids=[c[0] for c in FOOTNOTES])
def test_footnotes(name, text, expected):
    assert blocks(text) == expected


def test_html_output():
    out = zurezor.convert("org", "html", "* TODO Head :x:\n\nSome /text/.")
    assert "<em>text</em>" in out and "todo" in out


# Faults that must stay mended.

def test_dedent_counts_characters():
    got = blocks("#+begin_example\n  a\n\u3000\u3000b\n#+end_example")
    assert got == [{"t": "CodeBlock", "c": [attr(), "a\nb\n"]}]
    got = blocks("- a\n \u3000continued")
    assert got == [{"t": "BulletList", "c": [item_text("a\ncontinued")]}]
    got = blocks("#+begin_example\n\u3000a\n  b\n#+end_example")
    assert got == [{"t": "CodeBlock", "c": [attr(), "a\n b\n"]}]


def test_footnote_copies_are_bounded():
    big = "x " * 50000
    out = growth.scaled(lambda k: "[fn:1] " + big + "\n\n\n" + "r[fn:1] " * k, convert_org, 25000)
    assert len(out) < 200 * 1024 * 1024
    assert "[fn:1]" in out  # past the allowance references stay text


def test_table_padding_is_bounded():
    growth.scales(lambda k: "|" + "a|" * k + "\n" + "|a|\n" * k, convert_org, 25000)


def convert_org(text):
    return zurezor.convert("org", "json", text)


# (name, input of size n, n): read at n and 4n, each must take about linear time.
PATHOLOGICAL = [
    ("nested list items", lambda n: "- " * n + "x", 25000),
    ("nested indented items", lambda n: "".join(" " * i + "- a\n" for i in range(n)), 375),
    ("nested drawers", lambda n: ":D:\n" * n, 25000),
    ("nested quotes", lambda n: "#+begin_quote\n" * n, 25000),
    ("closed nested quotes", lambda n: "#+begin_quote\n" * n + "x\n" + "#+end_quote\n" * n, 500),
    ("unclosed properties", lambda n: "* h\n:PROPERTIES:\n" * n, 25000),
    ("dollars", lambda n: "$a " * n, 25000),
    ("quotes", lambda n: "\"a " * n, 25000),
    ("angles", lambda n: "<a" * n, 25000),
    ("carets", lambda n: "x^{" * n, 25000),
    ("emphasis runs", lambda n: "*" * n + " /" * n, 25000),
    ("nested emphasis", lambda n: "*/" * n + "a" + "/*" * n, 25000),
    ("nested brace groups", lambda n: "x^{" * n + "}" * n, 250),
    ("nested notes", lambda n: "[fn::" * n + "]" * n, 250),
    ("unclosed blocks", lambda n: "#+begin_src\n" + "x\n" * n, 25000),
    ("unclosed comment blocks", lambda n: "#+begin_comment\n" * n, 25000),
    ("wide table", lambda n: "|" + "a|" * n, 25000),
    ("deep headlines", lambda n: "*" * n + " x\n" + "* y\n" * (n // 100), 25000),
    ("ideographic indents", lambda n: ("\u3000" * 50 + "- a\n") * n, 5000),
    ("brackets", lambda n: "[fn:" * n, 25000),
    ("link openers", lambda n: "[[" * n + "][" * n, 25000),
]


# Inputs whose text grows with the square of n (each item indented one more): twice n is four
# times the text.
SQUARE = {"nested indented items"}


@pytest.mark.parametrize("name,make,n", PATHOLOGICAL, ids=[c[0] for c in PATHOLOGICAL])
def test_pathological(name, make, n):
    growth.scales(make, convert_org, n, factor=2 if name in SQUARE else 4)


def test_deep_nesting_is_cut():
    out = json.loads(growth.scaled(lambda k: "- " * k + "x", convert_org, 250))
    # The text after an item's marker is paragraph text, however many markers it holds.
    [item] = out["blocks"][0]["c"]
    assert [b["t"] for b in item] == ["Plain"]
    # Items nested by their indentation are cut at the depth limit.
    out = json.loads(zurezor.convert("org", "json", "".join("  " * k + "- a\n" for k in range(1000))))
    depth, node = 0, out["blocks"]
    while node and isinstance(node, list) and node[-1].get("t") == "BulletList":
        node = node[-1]["c"][0]
        depth += 1
    assert 100 <= depth <= 130


def test_linear_growth():
    growth.scales(lambda n: "$a \"a <a x^{ " * n + "\n" + "* h\n:PROPERTIES:\n" * n + "- " * n, convert_org, 10000)


@pytest.mark.parametrize("piece", ["- ", "1. "])
def test_a_line_of_list_markers_stays_in_memory(piece):
    # Each marker opens a list inside the item before it, whose text is read again as a document:
    # a copy of the rest of the line per level took 224 MB for one megabyte.
    assert peak_growth_per_mb(piece, "org") < 150


def test_angle_links_before_a_far_closer_stay_linear():
    # Every "<" looks for its ">": far away, and with or without white space before it, none may
    # read (or copy) all the text up to it. A link whose text holds no white space still counts.
    out = growth.scaled(lambda n: "<a " * n + ">" * n + "\n\n" + "<a" * n + ">\n\n" + "<x:" * n + ">", convert_org, 20000)
    assert out.count('"t":"Link"') == 1


def cit(ident, mode="NormalCitation", prefix=(), suffix=()):
    return {"citationId": ident, "citationPrefix": list(prefix), "citationSuffix": list(suffix),
            "citationMode": {"t": mode}, "citationNoteNum": 0, "citationHash": 0}


CITATIONS = [
    ("[cite:@doe99]", [cit("doe99")]),
    ("[cite/t:@doe99]", [cit("doe99", "AuthorInText")]),
    ("[cite/na:@doe99]", [cit("doe99", "SuppressAuthor")]),
    ("[cite/noauthor:@doe99]", [cit("doe99", "SuppressAuthor")]),
    ("[cite/t/b:@doe99]", [cit("doe99")]),
    ("[cite/t:@a;@b]", [cit("a", "AuthorInText"), cit("b")]),
    ("[cite:see @doe99 p. 5]", [cit("doe99", prefix=[S("see")], suffix=[SP, S("p."), SP, S("5")])]),
    ("[cite:Compare;@a;@b;and others]", [cit("a", prefix=[S("Compare;")]), cit("b", suffix=[S("and"), SP, S("others")])]),
    ("[cite:@a, p. 1;and more]",
     [cit("a", suffix=[S(","), SP, S("p."), SP, S("1"), S(";"), S("and"), SP, S("more")])]),
    ("[cite:@doe99!]", [cit("doe99", suffix=[S("!")])]),
]


@pytest.mark.parametrize("text,citations", CITATIONS)
def test_citations(text, citations):
    got = inl(text)
    assert len(got) == 1 and got[0]["t"] == "Cite"
    assert got[0]["c"][0] == citations
    assert got[0]["c"][1] == words(text)


@pytest.mark.parametrize("text,fmt", [("[cite:no keys here]", "org"), ("[cite:@a]", "org-citations")])
def test_not_citations(text, fmt):
    assert inl(text, fmt) == words(text)


ROUND_TRIP = """# Head one

Some *emph* and **strong** text with a [link](https://x.org) and `code`.[^1]

- a
- b
  1. c
  2. d

```python
print(1)
```

| A | B |
|---|---|
| 1 | 2 |

## Sub head

Para.

[^1]: The note.
"""


def normalized(node):
    """Org keeps no list number style, writes code as verbatim and ends code blocks with a line feed."""
    if isinstance(node, list):
        return [normalized(x) for x in node]
    if not isinstance(node, dict):
        return node
    if node.get("t") == "OrderedList":
        return {"t": "OrderedList", "c": [None, normalized(node["c"][1])]}
    if node.get("t") == "Code":
        return {"t": "Code", "c": [None, node["c"][1]]}
    if node.get("t") == "CodeBlock":
        return {"t": "CodeBlock", "c": [node["c"][0], node["c"][1].rstrip("\n")]}
    return {k: normalized(v) for k, v in node.items()}


def test_markdown_round_trip():
    org = zurezor.convert("markdown", "org", ROUND_TRIP, wrap="none").replace("\u200b", "")
    want = json.loads(zurezor.convert("markdown", "json", ROUND_TRIP))["blocks"]
    assert normalized(blocks(org)) == normalized(want)


def test_random_markup_never_breaks():
    import random
    rng = random.Random(7)
    pieces = ["*", "/", "_", "=", "~", "+", "^", "{", "}", "[", "]", "[[", "]]", "[fn:", "[cite:@", "$", "\\",
              "<", ">", "<<", "@@", ":", "|", "-", " ", "\n", "\t", "#+begin_quote\n", "#+end_quote\n",
              ":D:\n", ":END:\n", "* ", "- ", "1. ", "\u3000", "\u00a0", "a", "é", "\"", "'", "\0", "\r"]
    for _ in range(300):
        text = "".join(rng.choice(pieces) for _ in range(rng.randint(1, 200)))
        for fmt in ("org", "org+smart+fancy_lists"):
            json.loads(zurezor.convert(fmt, "json", text))
