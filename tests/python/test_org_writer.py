"""The Org writer end to end: document trees given as JSON (and Markdown documents) written as
Org and compared with the exact text expected; Emacs Org reads every output back to the same
headlines, code, tables, links and notes, and no text turns into a keyword, comment or headline;
hostile trees under time bounds."""

import glob
import json
import pathlib
import shutil
import subprocess
import tempfile
import textwrap

import pytest

from zurezor import convert
import growth

from test_rst_writer import (A, NOATTR, SP, SB, LB, I, S, W, Para, Plain, P, Pl, Header, Code, Raw, Quote,
                             Bullets, Ordered, Defs, Div, Figure, Emph, Strong, InCode, Math, Link, Image,
                             Note, Cell, Row, TextRow, Table, doc, diff_msg, nested, deep_para, TOO_LARGE,
                             WRAP_TEXT)

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent


def org(blocks, to="org", **opts):
    return convert("json", to, doc(blocks), **opts)


def deep_org(*blocks_json, **opts):
    text = '{"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [%s]}' % ", ".join(blocks_json)
    return convert("json", "org", text, **opts)


def cite(ident, mode="NormalCitation", prefix=(), suffix=()):
    return {"citationId": ident, "citationPrefix": list(prefix), "citationSuffix": list(suffix),
            "citationMode": I(mode), "citationNoteNum": 0, "citationHash": 0}

ORG_BLOCKS = [
    ("empty document", [], {},
     ''),
    ("paragraphs", [P("a b"), P("c")], {},
     'a b\n\nc'),
    ("hash paragraph guarded", [P("#hash word"), Bullets([P("#hash word")]), Para(InCode("#x"))], {},
     '\u200b#hash word\n\n- #hash word\n\n=#x='),
    ("heading then paragraph", [Header(1, W("One")), P("text")], {},
     '* One\ntext'),
    ("heading with drawer", [Header(2, [S("Sec")], "sec"), P("x")], {},
     '** Sec\n:PROPERTIES:\n:CUSTOM_ID: sec\n:END:\nx'),
    ("heading levels", [Header(40, [S("deep")]), Header(0, [S("zero")])], {},
     '******************************** deep\n* zero'),
    ("heading with attributes", [I("Header", [1, A("i", ["x", "y"], [("k", "v")]), [S("H")]])], {},
     ('* H\n'
      ':PROPERTIES:\n'
      ':CUSTOM_ID: i\n'
      ':CLASS: x y\n'
      ':k: v\n'
      ':END:')),
    ("line block", [I("LineBlock", [W("one two"), [], W("three")])], {},
     '#+begin_verse\n  one two\n\n  three\n#+end_verse'),
    ("code with language and numbers", [Code("echo *\n#+x\n", ["bash", "numberLines"], [["startFrom", "5"]])], {},
     '#+begin_src sh -n 5\necho *\n,#+x\n#+end_src'),
    ("code without class", [Code("plain")], {},
     '#+begin_example\nplain\n#+end_example'),
    ("code renames", [Code("x", ["commonlisp"]), Code("y", ["c"]), Code("z", ["r"])], {},
     ('#+begin_src lisp\n'
      'x\n'
      '#+end_src\n'
      '\n'
      '#+begin_src C\n'
      'y\n'
      '#+end_src\n'
      '\n'
      '#+begin_src R\n'
      'z\n'
      '#+end_src')),
    ("named code", [I("CodeBlock", [A("c1", ["py"]), "x"])], {},
     '#+name: c1\n#+begin_src py\nx\n#+end_src'),
    ("raw blocks", [Raw("org", "#+x: y\n"), Raw("html", "<b>"), Raw("rtf", "x"), Raw("LaTeX", "\\x")], {},
     '#+x: y\n\n#+begin_export html\n<b>\n#+end_export\n\n\\x'),
    ("quote", [Quote(P("q"), P("r"))], {},
     '#+begin_quote\nq\n\nr\n#+end_quote'),
    ("bullets tight", [Bullets([Pl("a")], [Pl("b"), Pl("c")])], {},
     '- a\n- b\n  c'),
    ("bullets loose", [Bullets([P("a")], [Pl("b")])], {},
     '- a\n\n- b'),
    ("tasks", [Bullets([Plain(S("\u2610"), SP, S("todo"))], [Plain(S("\u2612"), SP, S("done"))])], {},
     '- [ ] todo\n- [X] done'),
    ("tasks off", [Bullets([Plain(S("\u2612"), SP, S("done"))])], {"to": "org-task_lists"},
     '- ☒ done'),
    ("ordered from three", [Ordered(3, "Decimal", "OneParen", [P("one two three")], [Pl("b")])], {"columns": 10},
     '3) [@3] one two\n   three\n\n4) b'),
    ("definitions", [Defs((W("term"), [[Pl("def")]]), ([S("t2")], [[Code("x")]]), ([S("t3")], []))], {},
     ('- term :: def\n'
      '- t2 ::\n'
      '  #+begin_example\n'
      '  x\n'
      '  #+end_example\n'
      '- t3 :: ')),
    ("rule", [P("a"), I("HorizontalRule"), P("b")], {},
     'a\n\n--------------\n\nb'),
    ("figure", [Figure(A("f"), [Pl("Cap")], Plain(Image([S("alt")], "pics/a.png")))], {},
     '#+caption: Cap\n<<f>>\n[[file:pics/a.png]]'),
    ("named drawer", [Header(1, [S("H")]), Div(A("", ["drawer", "LOGBOOK"]), P("x"))], {},
     '* H\n:LOGBOOK:\nx\n:END:'),
    ("drawer alone", [Header(1, [S("H")]), Div(A("", ["drawer"]), P("x"))], {},
     '* H\n\nx'),
    ("special block", [Div(A("w1", ["Warning", "big"], [("k", "v")]), P("x"))], {},
     ('#+name: w1\n'
      '#+attr_html: :class big :k v\n'
      '#+begin_Warning\n'
      'x\n'
      '#+end_Warning')),
    ("div with anchor", [Div(A("d"), P("x")), Div(A("e"))], {},
     '<<d>>\nx\n\n<<e>>'),
    ("two lists", [Bullets([Pl("a")]), Bullets([Pl("b")])], {},
     '- a\n\n\n- b'),
]

ORG_INLINES = [
    ("markup", [Emph(*W("a b")), SP, I("Underline", [S("u")]), SP, Strong(S("s")), SP, I("Strikeout", [S("k")]), SP,
                I("Superscript", [S("2")]), I("Subscript", [S("i")])], {},
     '/a b/ _u_ *s* +k+ ^{2}_{i}'),
    ("dashes", [S("a\u2014b\u2013c\u2026d\u2019e")], {},
     'a---b--c...d’e'),
    ("dashes among other E2 characters",
     [S("\u2192\u2013\u2013x\u20ac\u2026"), SP, S("\u2026"), SP, S("\u2014\u2018\u2014"), SP, S("\u2012\u2015end\u2013")], {},
     '\u2192----x\u20ac... ... ---\u2018--- \u2012\u2015end--'),
    ("no dashes", [S("plain"), SP, S("caf\u00e9"), SP, S("\u00e2\u0080")], {},
     'plain caf\u00e9 \u00e2\u0080'),
    ("quotes", [I("Quoted", [I("DoubleQuote"), [S("d")]]), SP, I("Quoted", [I("SingleQuote"), [S("s")]])], {},
     '“d” ‘s’'),
    ("quotes smart", [I("Quoted", [I("DoubleQuote"), [S("d")]])], {"extensions": ["+smart"]},
     '"d"'),
    ("code and math", [InCode("x=1"), SP, Math("InlineMath", "x"), SP, Math("DisplayMath", "y")], {},
     '=x=1= \\(x\\) \\[y\\]'),
    ("hard break", [S("a"), LB, S("b")], {},
     'a\\\\\nb'),
    ("raw", [I("RawInline", ["LaTeX", "\\x"]), I("RawInline", ["html", "<b>"])], {},
     '\\x'),
    ("links", [Link([S("http://x.org")], "http://x.org"), SP, Link([S("pic")], "pics/a.png"), SP,
               Link([S("sec")], "#sec"), SP, Link([Image([], "a.png")], "http://u")], {},
     ('[[http://x.org]] [[file:pics/a.png][pic]] [[#sec][sec]]\n'
      '[[http://u][[[file:a.png]]]]')),
    ("image", [Image([S("alt")], "a.png", "t")], {},
     '[[file:a.png]]'),
    ("citations", [I("Cite", [[{"citationId": "a", "citationPrefix": [], "citationSuffix": [], "citationMode": I("AuthorInText"),
                                "citationNoteNum": 0, "citationHash": 0},
                               {"citationId": "b", "citationPrefix": W("see"), "citationSuffix": [S(","), SP, S("p.")],
                                "citationMode": I("NormalCitation"), "citationNoteNum": 0, "citationHash": 0}], [S("@a")]])], {},
     '[cite/t:@a; see @b p.]'),
    ("citations off", [I("Cite", [[{"citationId": "a", "citationPrefix": [], "citationSuffix": [],
                                    "citationMode": I("NormalCitation"), "citationNoteNum": 0, "citationHash": 0}], [S("@a")]])],
     {"to": "org-citations"},
     '@a'),
    ("notes", [S("a"), Note(P("one two three four five six seven eight nine ten eleven")), SP, S("b"),
               Note(Plain(S("n"), Note(Pl("inner")))), Note()], {"columns": 30},
     ('a[fn:1] b[fn:2][fn:4]\n'
      '\n'
      '[fn:1] one two three four five\n'
      '       six seven eight nine\n'
      '       ten eleven\n'
      '\n'
      '[fn:2] n[fn:3]\n'
      '\n'
      '[fn:3] inner\n'
      '\n'
      '[fn:4]')),
]

ORG_TABLES = [
    ("head and body", [Table([None, None], [TextRow("a", "bb")], [TextRow("ccc", "d")])], {},
     '| a   | bb |\n|-----+----|\n| ccc | d  |'),
    ("no head", [Table([None], [], [TextRow("a")])], {},
     '| a |'),
    ("hard break in cell", [Table([None, None], [], [Row(Cell([Plain(S("a"), LB, S("b"))]), Cell([Pl("c")]))])], {},
     '| a\\\\ | c |\n| b   |   |'),
    ("column span", [Table([None, None], [], [Row(Cell([Pl("wide")], 1, 2)), TextRow("a", "b")])], {},
     '| wide |   |\n| a    | b |'),
    ("row span", [Table([None, None], [], [Row(Cell([Pl("a")], 2, 1), Cell([Pl("b")])), Row(Cell([Pl("c")]))])], {},
     '| a | b |\n|   | c |'),
    ("extra cells dropped", [Table([None], [], [TextRow("a", "b")])], {},
     '| a |'),
    ("caption", [Table([None], [], [TextRow("a")], caption=[Pl("Cap")])], {},
     '#+caption: Cap\n| a |'),
    ("caption only", [Table([], [], [], caption=[Pl("Cap")])], {},
     'Cap'),
    ("spaces widen", [Table([None], [], [Row(Cell([Plain(SP, S("a"), SP)]))])], {},
     '| a   |'),
]

ORG_WRAPS = [("auto", {"columns": 20},
     ('one two three four\n'
      'five six seven\n'
      '/eight nine ten/\n'
      'eleven twelve\n'
      'thirteen fourteen\n'
      'fifteen sixteen\n'
      '\n'
      '- one two three four\n'
      '  five six seven\n'
      '  /eight nine ten/\n'
      '  eleven twelve\n'
      '  thirteen fourteen\n'
      '  fifteen sixteen')), ("none", {"wrap": "none", "columns": 20},
     ('one two three four five six seven /eight nine ten/ eleven twelve thirteen fourteen fifteen sixteen\n'
      '\n'
      '- one two three four five six seven /eight nine ten/ eleven twelve thirteen fourteen fifteen sixteen')),
             ("preserve", {"wrap": "preserve", "columns": 20},
     ('one two three\n'
      'four five six seven /eight nine ten/ eleven twelve thirteen fourteen fifteen sixteen\n'
      '\n'
      '- one two three\n'
      '  four five six seven /eight nine ten/ eleven twelve thirteen fourteen fifteen sixteen'))]



@pytest.mark.parametrize("name,blocks,opts,expected", ORG_BLOCKS, ids=[c[0] for c in ORG_BLOCKS])
def test_blocks(name, blocks, opts, expected):
    got = org(blocks, **opts)
    assert got == expected, diff_msg(got, expected)


@pytest.mark.parametrize("name,inlines,opts,expected", ORG_INLINES, ids=[c[0] for c in ORG_INLINES])
def test_inlines(name, inlines, opts, expected):
    got = org([Para(*inlines)], **opts)
    assert got == expected, diff_msg(got, expected)


@pytest.mark.parametrize("name,blocks,opts,expected", ORG_TABLES, ids=[c[0] for c in ORG_TABLES])
def test_tables(name, blocks, opts, expected):
    got = org(blocks, **opts)
    assert got == expected, diff_msg(got, expected)


@pytest.mark.parametrize("name,opts,expected", ORG_WRAPS, ids=[c[0] for c in ORG_WRAPS])
def test_wrap_modes(name, opts, expected):
    got = org([Para(*WRAP_TEXT), Bullets([Para(*WRAP_TEXT)])], **opts)
    assert got == expected, diff_msg(got, expected)


ORG_MARKDOWN = [
    ("paragraph", "Some *emphasis*, **strong** and `code`.", "Some /emphasis/, *strong* and =code=."),
    ("heading and list", "# Title\n\n- a\n- b", "* Title\n:PROPERTIES:\n:CUSTOM_ID: title\n:END:\n- a\n- b"),
    ("fenced code", "```bash\nls\n```", "#+begin_src sh\nls\n#+end_src"),
    ("link and note", "A [site](http://x.org) note[^n].\n\n[^n]: Text.",
     "A [[http://x.org][site]] note[fn:1].\n\n[fn:1] Text."),
]


@pytest.mark.parametrize("name,text,expected", ORG_MARKDOWN, ids=[c[0] for c in ORG_MARKDOWN])
def test_from_markdown(name, text, expected):
    got = convert("markdown", "org", text)
    assert got == expected, diff_msg(got, expected)


ORG_TEMPLATE = (
    "$if(title)$\n#+title: $title$\n\n$endif$\n$if(author)$\n#+author: $for(author)$$author$$sep$; $endfor$\n"
    "$endif$\n$if(date)$\n#+date: $date$\n\n$endif$\n$if(options/pairs)$\n$for(options/pairs)$\n"
    "#+options: $it.key$:$it.value$\n$endfor$\n\n$endif$\n$for(header-includes)$\n$header-includes$\n\n"
    "$endfor$\n$if(abstract)$\n#+begin_abstract\n$abstract$\n#+end_abstract\n$endif$\n"
    "$for(include-before)$\n$include-before$\n\n$endfor$\n$body$\n$for(include-after)$\n\n$include-after$\n"
    "$endfor$\n")


def test_standalone_with_the_default_template():
    assert len(ORG_TEMPLATE.encode()) == 451
    meta = {"title": {"t": "MetaInlines", "c": [S("T"), SP, Emph(S("x"))]},
            "author": {"t": "MetaList", "c": [{"t": "MetaString", "c": "A"}, {"t": "MetaString", "c": "B"}]},
            "date": {"t": "MetaString", "c": "D"}, "abstract": {"t": "MetaBlocks", "c": [P("abs")]}}
    got = convert("json", "org", doc([P("body")], meta), standalone=True)
    assert got == ("#+title: T /x/\n\n#+author: A; B\n#+date: D\n\n#+begin_abstract\nabs\n\n#+end_abstract\n"
                   "body\n")
    assert convert("json", "org", doc([P("body")], meta), standalone=True, template=ORG_TEMPLATE) == got


# ---- mended faults ----------------------------------------------------------------------------

def test_row_spans_are_clamped_to_the_rows_left():
    # More columns than rows remain: the span reaches the last row and no further.
    got = org([Table([None, None, None], [], [Row(Cell([Pl("a")], 5, 1), Cell([Pl("b")]), Cell([Pl("c")])),
                                              TextRow("d", "e")])])
    assert got == "| a | b | c |\n|   | d | e |"


def test_tables_are_checked_against_the_budget_before_they_are_laid_out():
    # A table as wide as it is long would be laid out in the square of its size: the budget
    # refuses it first, in time that follows the input.
    def wide(k):
        return json.dumps(Table([None] * k, [], [Row(Cell([Pl("x")]))] * k))
    out = growth.scaled(wide, growth.outcome(deep_org), 1250)
    assert str(out) == TOO_LARGE
    # The work follows the table, not the spans it claims.
    def spans(span):
        return json.dumps(Table([None] * 300, [], [Row(Cell([Pl("a")], span, span))] + [TextRow("b")] * 300))
    out = growth.scaled(spans, growth.outcome(deep_org), 2 ** 10, factor=2 ** 30)
    assert isinstance(out, str) and out.count("\n") == 300


LINE_STARTS = [
    ("headline", "* x", "\u200b* x"),
    ("stars", "** x", "\u200b** x"),
    ("keyword", '#+INCLUDE: "x"', '\u200b#+INCLUDE: "x"'),
    ("comment", "# x", "\u200b# x"),
    ("table", "|x", "\u200b|x"),
    ("fixed width", ": x", "\u200b: x"),
    ("rule", "-----", "\u200b-----"),
    ("footnote", "[fn:1] x", "\u200b[fn:1] x"),
    ("bullet", "- x", "\u200b- x"),
    ("plus bullet", "+ x", "\u200b+ x"),
    ("number", "12) x", "\u200b12) x"),
    ("bold stays", "*b* x", "*b* x"),
    ("dash word stays", "-x", "-x"),
]


@pytest.mark.parametrize("name,text,expected", LINE_STARTS, ids=[c[0] for c in LINE_STARTS])
def test_filled_lines_are_guarded(name, text, expected):
    got = org([Para(S("word"), SP, S(text))], columns=4)
    assert got == "word\n" + expected
    # After a list marker the first line is left alone.
    assert org([Bullets([Plain(S(text))])]) == "- " + text


def test_commas_in_code_are_escaped_fully():
    got = org([Code(",* x\n,,*\n  ,#+y\n*\n#+z\n,a", ["sh"])])
    assert got == "#+begin_src sh\n,,* x\n,,,*\n  ,,#+y\n,*\n,#+z\n,a\n#+end_src"


def test_bars_in_cells():
    assert org([Table([None, None], [], [TextRow("a|b", "c")])]) == "| a\\vert{}b | c |"


def test_brackets_in_link_targets_and_descriptions():
    got = org([Para(Link([S("x]]y")], "http://u/[a]"), SP, Link([S("d")], "a\\"))])
    assert got == "[[http://u/\\[a\\]][x]\u200b]y]] [[file:a\\\\][d]]"


def test_line_feeds_in_one_line_positions():
    got = org([I("Header", [1, A("i\nd", ["c\nx"], [("k\ny", "v\nz")]), [S("a\nb")]]),
               I("CodeBlock", [A("n\nm", ["py"]), "x"]),
               Figure(NOATTR, [Pl("ca\np")], Plain(Image([], "a.png"))),
               Para(I("Cite", [[cite("a\nb")], []]))])
    assert got == ("* a b\n:PROPERTIES:\n:CUSTOM_ID: i d\n:CLASS: c x\n:k y: v z\n:END:\n"
                   "#+name: n m\n#+begin_src py\nx\n#+end_src\n\n#+caption: ca p\n[[file:a.png]]\n\n[cite:@a b]")


def test_deep_nesting_and_many_notes():
    for make, n in ((lambda b: Bullets([b]), 1250), (lambda b: Quote(b), 10000),
                    (lambda b: Ordered(7, "Decimal", "Period", [b]), 1250), (lambda b: Div(A("", ["note"]), b), 10000)):
        out = growth.scaled(lambda k: nested(k, make, P("deep")), growth.outcome(deep_org), n)
        assert isinstance(out, str) or str(out) == TOO_LARGE
    out = growth.scaled(lambda k: deep_para(nested(k, lambda i: Note(Plain(S("n"), i)), S("x"))),
                        growth.outcome(deep_org), 1000)
    assert isinstance(out, str) or str(out) == TOO_LARGE
    out = growth.scaled(lambda k: json.dumps(Para(*[Note(Pl("n")) for _ in range(k)])), deep_org, 25000)
    assert out.count("[fn:") == 200000


# ---- Emacs Org --------------------------------------------------------------------------------

def org_read(texts):
    """What Org reads from each text: one summary list per text (tests/org_check.el)."""
    exe = shutil.which("emacs")
    if not exe:
        pytest.skip("emacs not installed")
    with tempfile.TemporaryDirectory() as d:
        paths = []
        for i, t in enumerate(texts):
            p = pathlib.Path(d) / ("d%05d.org" % i)
            p.write_text(t + "\n", encoding="utf-8")
            paths.append(str(p))
        r = subprocess.run([exe, "--batch", "-Q", "-l", str(ROOT / "tests" / "org_check.el")] + paths,
                           capture_output=True, text=True, timeout=300)
        lines = r.stdout.splitlines()
        assert len(lines) == len(texts), r.stderr
        return [json.loads(line) for line in lines]


def kinds(summary, kind):
    return [item[1:] for item in summary if item[0] == kind]


def test_guarded_lines_stay_paragraph_text():
    texts = [org([Para(S("word"), SP, S(t))], columns=4) for _, t, _ in LINE_STARTS]
    for (name, text, _), summary in zip(LINE_STARTS, org_read(texts)):
        assert kinds(summary, "headline") == [] and kinds(summary, "keyword") == []
        assert kinds(summary, "comment") == [] and kinds(summary, "cell") == []
        assert kinds(summary, "fixed-width") == [] and kinds(summary, "footnote") == []
        assert kinds(summary, "rule") == []
        assert [p[0].replace("\u200b", "").replace("\n", " ").strip() for p in kinds(summary, "paragraph")] == \
            ["word " + text], name


def test_code_links_cells_and_headlines_read_back():
    code = ",* x\n,,*\n  ,#+y\n*\n#+z\n,a"
    outs = [org([Code(code, ["sh"]), Code(code)]),
            org([Para(Link([S("x]]y")], "http://u/[a]"), SP, Link([S("d")], "a b"))]),
            org([Table([None, None], [TextRow("h", "i")], [TextRow("a|b", "c")])]),
            org([Header(1, [S("a\nb")], "i\nd"), Header(3, [S("c")]), P("x")])]
    s = org_read(outs)
    assert kinds(s[0], "src") == [[code + "\n"]] and kinds(s[0], "example") == [[code + "\n"]]
    assert kinds(s[1], "link") == [["http", "//u/[a]"], ["file", "a b"]]
    assert [c[0].replace("\\vert{}", "|") for c in kinds(s[2], "cell")] == ["h", "i", "a|b", "c"]
    assert kinds(s[3], "headline") == [[1, "a b"], [3, "c"]]


def test_case_outputs_read_without_stray_markup():
    outs = [c[3] for c in ORG_BLOCKS + ORG_TABLES + ORG_INLINES] + [c[2] for c in ORG_WRAPS + ORG_MARKDOWN]
    for out, summary in zip(outs, org_read(outs)):
        for k in ("comment", "fixed-width"):
            assert kinds(summary, k) == [], out


def tree_summary(blocks):
    headlines, code, notes = [], [], [0]

    def walk(x, top):
        if isinstance(x, list):
            for y in x:
                walk(y, top)
            return
        if not isinstance(x, dict):
            return
        t = x.get("t")
        if t == "Header" and top:
            headlines.append(min(max(x["c"][0], 1), 32))
        if t == "CodeBlock":
            text = x["c"][1].rstrip("\n")
            code.append(text + "\n" if text else "")
        if t == "Note":
            notes[0] += 1
        walk(x.get("c"), False)
    for b in blocks:
        walk(b, True)
    return headlines, code, notes[0]


def test_markdown_corpus_reads_to_the_same_headlines_code_and_notes():
    import test_markdown_blocks as mb
    import test_markdown_inlines as mi
    import test_markdown_tables as mt
    docs = [(c[0], c[1], c[2]) for c in mb.CASES + mi.ALL_CASES + mi.DOCUMENTS + mt.PIPE + mt.SIMPLE]
    for path in sorted(set(glob.glob(str(ROOT / "fuzz" / "corpus" / "markdown_*" / "*.md")))):
        docs.append((path, "markdown", pathlib.Path(path).read_text(encoding="utf-8")))
    outs = [convert(fmt, "org", text) for _, fmt, text in docs]
    for (name, fmt, text), out, summary in zip(docs, outs, org_read(outs)):
        headlines, code, notes = tree_summary(json.loads(convert(fmt, "json", text))["blocks"])
        assert [h[0] for h in kinds(summary, "headline")] == headlines, (name, out)
        # Blocks inside list items keep the item's indentation in what Org reads.
        got_code = [textwrap.dedent(c[0]) for c in kinds(summary, "src") + kinds(summary, "example")]
        assert sorted(got_code) == sorted(textwrap.dedent(c) for c in code), (name, out)
        assert len(kinds(summary, "footnote")) == notes, (name, out)


def test_deep_inline_nesting_stays_linear():
    link = growth.scaled(lambda k: deep_para(nested(k, lambda i: Link([S("a"), SP, i], "http://x"), S("x"))),
                         deep_org, 2500)
    assert link.startswith("[[http://x][a a a") and link.count("[[") == 1
    emph = growth.scaled(lambda k: deep_para(nested(k, lambda i: Emph(S("a"), i), S("x"))), deep_org, 2500)
    assert emph.startswith("/a/a")


def test_generated_text_stays_one_paragraph():
    import random
    rng = random.Random(3)
    alphabet = "ab*#|:-+[]fn1.,/=~_"
    sources = []
    for _ in range(200):
        words = ["w"] + ["".join(rng.choice(alphabet) for _ in range(rng.randint(1, 5)))
                         for _ in range(rng.randint(1, 12))]
        sources.append(words)
    outs = [org([Para(*W(" ".join(words)))], columns=12) for words in sources]
    for words, out, summary in zip(sources, outs, org_read(outs)):
        assert {item[0] for item in summary} <= {"paragraph", "link"}, out
        paragraphs = kinds(summary, "paragraph")
        assert len(paragraphs) == 1, out
        assert " ".join(paragraphs[0][0].replace("\u200b", "").split()) == " ".join(words), out
