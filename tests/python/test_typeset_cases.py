"""Standalone LaTeX, Beamer and man output of ordinary documents, judged by their consumers:
every LaTeX and Beamer case is compiled by pdflatex (all of them in one batch), every man page
linted by mandoc and groff. The cases are the constructs that used to stop them: task lists,
characters pdflatex has no glyph for, control characters, hard breaks on empty lines,
footnotes of several paragraphs in Beamer, lists nested deeper than LaTeX allows, deep
headings in Beamer, data: URI images, unnumbered headings, small caps and underlining; and for
man, links in table cells, links that are their own text, paragraphs after headings."""

import json
import shutil
import subprocess

import pytest

from typeset import compile_all, man_messages
from zurezor import convert

UNICODE = ("# Σύνοψη\n\nGreek αβγ ΔΩ λ, arrows → ⇒ ↔ ⟶, box ┌─┐ │x│ └─┘, emoji 👍🎵, CJK 中文字, "
           "symbols ✓ ✔ ☐ ☒ − ≤ ≥ ≠ ∞ ∑ √ ★, marks ế and e\u0301, spaces a\u2009b\u200bc.\n\n"
           "```\nα → ┌┐ 中 👍\n```\n\n`inline α 中`\n")


def nested_list(marker, depth, leaf="leaf"):
    indent = " " * (len(marker) + 1)
    return "".join(indent * i + marker + " level%d\n\n" % i for i in range(depth)) + indent * depth + marker + " " + leaf + "\n"


def nested_quotes(depth):
    return ">" * depth + " deep quote\n"


def json_doc(*blocks):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": list(blocks)})


CONTROLS = json_doc(
    {"t": "Para", "c": [{"t": "Str", "c": "bell\u0007 esc\u001b del\u007f c1\u0085 two\n\nlines"},
                        {"t": "Emph", "c": [{"t": "Str", "c": "in\n\nemph"}]},
                        {"t": "Code", "c": [["", [], []], "co\u0001de"]}]},
    {"t": "CodeBlock", "c": [["", [], []], "esc\u001b[0m bell\u0007 c1\u0085\ttab\n"]})

def in_lists(block, kinds):
    for kind in reversed(kinds):
        item = [{"t": "Plain", "c": [{"t": "Str", "c": kind}]}, block]
        block = ({"t": "BulletList", "c": [item]} if kind == "bullet" else
                 {"t": "OrderedList", "c": [[1, {"t": "DefaultStyle"}, {"t": "DefaultDelim"}], [item]]})
    return block


# Six list environments deep: a definition list can only be flat there; a quotation beside
# it at five still gets its environment.
DEFINITIONS_IN_LISTS = json_doc(
    in_lists({"t": "DefinitionList", "c": [[[{"t": "Str", "c": "Term"}],
                                             [[{"t": "Para", "c": [{"t": "Str", "c": "Meaning"}]}]]]]},
             ["bullet", "bullet", "bullet", "ordered", "ordered", "ordered"]),
    in_lists({"t": "BlockQuote", "c": [{"t": "Para", "c": [{"t": "Str", "c": "quoted"}]}]},
             ["ordered", "ordered", "bullet", "bullet", "ordered"]))

PNG_DATA = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVQI12P4//8/AAX+Av7czFnnAAAAAElFTkSuQmCC"

# name, input format, output format, input, options, texts the output holds, words the PDF
# shows, words it must not show.
CASES = [
    ("task list", "gfm", "latex", "- [ ] todo\n- [x] done\n", {}, ["\u2610 todo", "\u2612 done"],
     ["todo", "done"], []),
    ("task list beamer", "gfm", "beamer", "- [ ] todo\n- [x] done\n", {}, [], ["todo", "done"], []),
    ("unicode", "markdown", "latex", UNICODE, {}, ["\\usepackage{iftex}", "\\ifPDFTeX", "αβγ"],
     ["αβγ", "→", "⇒", "✓", "U+4E2D", "U+1F44D", "U+1EBF"], []),
    ("unicode beamer", "markdown", "beamer", UNICODE, {}, [], ["αβγ", "U+4E2D", "U+1F44D"], []),
    ("control characters", "json", "latex", CONTROLS, {}, ["bell esc del c1 two  lines", "\\emph{in  emph}", "\\texttt{code}", "esc[0m bell c1\ttab"],
     ["bell", "lines", "emph", "code", "tab"], []),
    ("control characters beamer", "json", "beamer", CONTROLS, {}, [], ["bell", "lines", "tab"], []),
    ("two hard breaks beamer", "markdown", "beamer", "# S\n\na\\\n\\\nb\n", {}, ["a\\\\\n\\strut\\\\\nb"],
     ["a", "b"], []),
    ("hard break first", "markdown", "latex", "\\\na *\\\nb* [\\\nc]{#i}\n\n| x |\n|---|\n| y |\n\n: \\\ncap\n", {},
     ["\\strut\\\\\na"], ["a", "b", "c", "cap"], []),
    ("hard break in ragged cell", "markdown", "latex",
     "+-----+-----+\n| a   | b   |\n+=====+=====+\n| x\\  | y   |\n| \\   |     |\n| z   |     |\n+-----+-----+\n", {}, [],
     ["x", "z"], []),
    ("note with two paragraphs beamer", "markdown", "beamer",
     "# S\n\nText[^1]\n\n[^1]: One.\n\n    Two.\n\n    - a\n\n    - b\n\n    ```\n    code\n\n    more\n    ```\n", {},
     ["\\endgraf"], ["Text", "One", "Two", "code", "more"], []),
    ("list nested four deep beamer", "markdown", "beamer", "# S\n\n" + nested_list("-", 4), {}, ["\\textbullet{}~leaf"],
     ["level3", "leaf"], []),
    ("ordered list nested four deep beamer", "markdown", "beamer", "# S\n\n" + nested_list("1.", 4), {},
     ["1.~leaf"], ["level3", "leaf"], []),
    ("list nested five deep", "markdown", "latex", nested_list("-", 5), {}, ["\\textbullet{}~leaf"],
     ["level4", "leaf"], []),
    ("ordered list nested five deep", "markdown", "latex", nested_list("1.", 5), {}, ["1.~leaf"],
     ["level4", "leaf"], []),
    ("lists nested forty deep", "markdown", "latex", nested_list("-", 20) + "\n" + nested_list("1.", 20), {}, [],
     ["level19", "leaf"], []),
    ("quotes nested seven deep", "markdown", "latex", nested_quotes(7), {}, [], ["deep quote"], []),
    ("quotes nested seven deep beamer", "markdown", "beamer", "# S\n\n" + nested_quotes(7), {}, [],
     ["deep quote"], []),
    ("definitions in six lists", "json", "latex", DEFINITIONS_IN_LISTS, {}, ["\\textbf{Term}", "\\begin{quote}"],
     ["Term", "Meaning", "quoted"], []),
    # Beamer's itemize and enumerate count together: only three of them nest.
    ("definitions in six lists beamer", "json", "beamer", DEFINITIONS_IN_LISTS, {}, ["\\textbullet{}~bullet"],
     ["Term", "Meaning", "quoted"], []),
    ("deep headings beamer", "markdown", "beamer",
     "# One\n\ntext\n\n#### Four\n\nfour\n\n##### Five\n\nbody\n\n## Two\n\ntwo\n", {},
     ["\\subsubsection{Four}", "\\subsubsection{Five}", "\\begin{block}{Two}"], ["text", "four", "body", "two"], []),
    ("deep sections beamer", "markdown", "beamer",
     "# A\n\n## B\n\n### C\n\n#### D\n\n##### E\n\n###### F\n\nbody\n", {}, ["\\subsubsection{E}"], ["body"], []),
    ("data uri image", "markdown", "latex", "![a *red* dot](%s) and ![](%s)\n\n![Figure](%s)\n" % (PNG_DATA, PNG_DATA, PNG_DATA),
     {}, ["a \\emph{red} dot and"], ["red", "dot", "Figure"], []),
    ("data uri image beamer", "markdown", "beamer", "# S\n\n![a red dot](%s)\n" % PNG_DATA, {}, [], ["red", "dot"],
     []),
    ("headings unnumbered", "markdown", "latex", "## Methods\n\ntext\n", {}, ["\\setcounter{secnumdepth}{-\\maxdimen}"],
     ["Methods"], ["0.1"]),
    ("headings numbered when asked", "markdown", "latex", "## Methods\n\ntext\n", {"number_sections": True}, [],
     ["0.1", "Methods"], []),
    ("small caps and underline", "markdown", "latex", "[small caps]{.smallcaps} and [underlined]{.underline}\n", {},
     ["\\textsc{small caps} and \\ul{underlined}"], ["underlined"], []),
    ("small caps and underline beamer", "markdown", "beamer",
     "# S\n\n[small caps]{.smallcaps} and [underlined]{.underline}\n", {}, ["\\textsc{small caps}", "\\ul{underlined}"],
     ["underlined"], []),
]


@pytest.fixture(scope="module")
def compiled(tmp_path_factory):
    if not shutil.which("pdflatex"):
        pytest.skip("pdflatex not installed")
    documents = [(case_file(c), standalone(c)) for c in CASES]
    return compile_all(documents, tmp_path_factory.mktemp("cases"))


def case_file(case):
    return "case%02d" % CASES.index(case)


def standalone(case):
    name, source_format, target, text, options = case[:5]
    return convert(source_format, target, text, standalone=True, **options)


@pytest.mark.parametrize("case", CASES, ids=[c[0] for c in CASES])
def test_output_compiles(case, compiled):
    name, _, _, _, _, holds, shown, hidden = case
    tex = standalone(case)
    for text in holds:
        assert text in tex, text
    result = compiled[case_file(case)]
    assert result.ok, result.log
    if result.text is None:
        return  # pdftotext is not installed
    for word in shown:
        assert word in result.text, (word, result.text)
    for word in hidden:
        assert word not in result.text, (word, result.text)


def test_unicode_goes_through_lualatex_untouched(tmp_path):
    # Under LuaLaTeX the template leaves Unicode to the engine: no placeholder is set.
    if not shutil.which("lualatex"):
        pytest.skip("lualatex not installed")
    tex = convert("markdown", "latex", UNICODE, standalone=True)
    result = compile_all([("unicode", tex)], tmp_path, engine="lualatex")["unicode"]
    assert result.ok, result.log
    if result.text is not None:
        assert "U+" not in result.text and "Greek" in result.text


# ---- man pages ---------------------------------------------------------------------------------

DATED = "---\ntitle: PAGE\nsection: 1\ndate: 2024-01-02\n---\n\n"

# name, Markdown input (a dated page unless it says otherwise), texts the page holds, texts it
# must not hold, messages mandoc and groff still give.
MAN_CASES = [
    ("links in table cells", DATED + "| who | where |\n|-----|-------|\n| [docs](http://x.org/a-b) | <http://y.org> |\n"
                              "| [mail](mailto:a@b.org) | <a@b.org> |\n",
     ["docs \\(lahttp://x.org/a\\-b\\(ra", "\\(lahttp://y.org\\(ra", "mail \\(laa\\(atb.org\\(ra"],
     [".UR", ".MT"], []),
    ("link that is its own text", DATED + "See <http://x.org/p> and [http://y.org](http://y.org), "
                                          "<me@x.org> and [](http://z.org).\n",
     ["http://x.org/p", "http://y.org", "me\\(atx.org", "http://z.org"], [".UR", ".MT"], []),
    ("link with text", DATED + "See [the site](http://x.org).\n", [".UR http://x.org\nthe site\n.UE"], [], []),
    ("paragraph after heading and comment", DATED + "# One\n\n<!-- note -->\n\ntext\n\n## Two\n\n<div>\n\nmore\n\n</div>\n",
     [".SH One\ntext", ".SS Two\nmore"], [".PP"], []),
    ("empty paragraph", DATED + "# One\n\ntext\n\n<span></span>\n\n## Two\n\nmore\n", [".SH One\ntext\n.SS Two\nmore"],
     [".PP"], []),
    ("undated page", "# One\n\ntext\n", ['.TH "" "" "" ""'], [], ["WARNING: missing date"]),
]


@pytest.mark.parametrize("case", MAN_CASES, ids=[c[0] for c in MAN_CASES])
def test_man_page_lints_clean(case, tmp_path):
    name, text, holds, lacks, still = case
    page = convert("markdown", "man", text, standalone=True)
    for t in holds:
        assert t in page, (t, page)
    for t in lacks:
        assert t not in page, (t, page)
    if not shutil.which("mandoc") and not shutil.which("groff"):
        pytest.skip("neither mandoc nor groff installed")
    assert man_messages(page, tmp_path / "page.1") == []
    if still and shutil.which("mandoc"):
        # The accepted messages really are the only ones given.
        path = tmp_path / "page.1"
        lint = subprocess.run(["mandoc", "-T", "lint", str(path)], capture_output=True, text=True)
        for message in still:
            assert message in lint.stdout + lint.stderr
