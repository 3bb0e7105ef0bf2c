"""Typst documents as people write them for the compiler: templates applied with `show`, rules
inside template bodies, functions whose arguments run over several lines, layout functions that
keep their content and values that real code relies on. Each case is judged by the Typst
compiler's own text where the compiler is installed, and a corpus of template-style documents
must keep the words the compiler prints."""
import collections
import pathlib
import re
import shutil
import string
import subprocess
import textwrap
import unicodedata

import pytest
import zurezor

from trees import BUDGET, budget_or

CORPUS = pathlib.Path(__file__).parent / "typst_templates"
FIXTURES = sorted(CORPUS.glob("*.typ"))


def _typst():
    try:
        import typst
    except ImportError:
        pytest.skip("the typst compiler (PyPI typst) is not installed")
    if not shutil.which("pdftotext"):
        pytest.skip("pdftotext (poppler-utils) is not installed")
    return typst


def compiled_text(source, folder):
    """The text of the PDF that the Typst compiler makes of the source; a warning fails."""
    typst = _typst()
    path = folder / "doc.typ"
    path.write_text(source, encoding="utf-8")
    pdf, warnings = typst.compile_with_warnings(str(path))
    assert [str(w) for w in warnings] == []
    (folder / "doc.pdf").write_bytes(pdf)
    out = subprocess.run(["pdftotext", "-enc", "UTF-8", str(folder / "doc.pdf"), "-"], capture_output=True,
                         check=True)
    return out.stdout.decode("utf-8")


def words(text):
    """Words as a multiset: compatibility forms folded, case ignored, punctuation and digits
    dropped (the compiler numbers headings, pages and notes and runs note numbers into the words
    beside them), and words the compiler hyphenated at a line end joined again."""
    text = unicodedata.normalize("NFKC", text)
    text = re.sub(r"(\w)-\n(\w)", r"\1\2", text)
    out = []
    for ch in text:
        cat = unicodedata.category(ch)
        out.append(" " if cat[0] in "PSZC" or ch.isdigit() else ch.lower())
    return collections.Counter("".join(out).split())


def _tag(i):
    return string.ascii_lowercase[i // 26] + string.ascii_lowercase[i % 26]


# A hundred text rules in a row, each renaming a word of the text after them: more than the
# nesting depth that bounds rules inside rules.
RULES_IN_A_ROW = "".join('#show "q%s": "done%s"\n' % (_tag(i), _tag(i)) for i in range(100))
RULE_WORDS = " ".join("q" + _tag(i) for i in range(100))
RULES_DONE = " ".join("done" + _tag(i) for i in range(100))

# (name, Typst source, our plain text, how the compiler judges it): "same" when the compiler
# prints the same words; otherwise why it cannot judge this case.
CASES = [
    ("template applied with a with-value",
     '#let f(title: none, body) = body\n#show: f.with(title: "T")\nHello world', "Hello world", "same"),
    ("template applied with a closure",
     '#let f(title: none, body) = body\n#show: doc => f(title: "T", doc)\nHello world', "Hello world", "same"),
    ("show and set rules inside the template's code",
     "#let f(body) = {\n  show heading: set text(fill: blue)\n  body\n}\n#show: f\nHello world", "Hello world",
     "same"),
    ("template body ending in content",
     "#let f(body) = {\n  show heading: set text(fill: blue)\n  [#body]\n}\n#show: f\nHello world", "Hello world",
     "same"),
    ("a text rule inside the template's code",
     '#let f(body) = {\n  show "cat": "dog"\n  set par(justify: true); body\n}\n#show: f\nThe cat sat.',
     "The dog sat.", "same"),
    ("a rule inside code governs only the rest of its block",
     '#let f(body) = {\n  [cat ]\n  show "cat": "dog"\n  [cat ]\n  body\n}\n#show: f\ncat', "cat dog dog", "same"),
    ("what a block returns is not governed by its rules",
     '#let f(body) = {\n  show "cat": "dog"\n  if body != none { return body }\n}\n#show: f\nThe cat sat.',
     "The cat sat.", "same"),
    ("multi-line call as a function body",
     "#let tag(body) = box(\n  fill: gray,\n)[#body]\n#tag[draft]", "draft", "same"),
    ("multi-line closure body",
     "#let tag = body => box(\n  inset: 2pt,\n)[#body]\n#tag[draft] done", "draft done", "same"),
    ("a default is set by name, positional arguments go to the others",
     "#let f(closing: [Yours,], body) = {\n  body\n  parbreak()\n  closing\n}\n#f[Dear all.]",
     "Dear all.\n\nYours,", "same"),
    ("vertical space keeps content apart",
     '#{\n  text(size: 2em, "Title")\n  v(1em)\n  text("Author")\n}', "Title\n\nAuthor", "same"),
    ("lorem's first sentence",
     "#lorem(17)", "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod\ntempor incididunt ut "
     "labore et dolore", "same"),
    ("lorem after its first sentence",
     "#lorem(19)", "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod\ntempor incididunt ut "
     "labore et dolore magna aliqua.",
     "the compiler's placeholder text leaves the classic one after seventeen words"),
    ("a call tree that doubles at every level ends",
     "#let f(a: f(), b: f()) = 1\n#f()", BUDGET, "the compiler stops it with an error (maximum call depth)"),
    ("highlight keeps its text", "x #highlight[a span] y", "x a span y", "same"),
    ("layout functions keep their content",
     "a #par[b] #overline[c] #move(dx: 1pt)[d] #scale(x: 50%)[e] #layout(size => [g]) #hide[h] i",
     "a b c d e g i", "same"),
    ("repeat keeps its body once", "a #repeat[.] b", "a . b", "the compiler repeats the body to fill the line"),
    ("layout is given the text area", "#layout(size => [#(size.width > 400pt)])", "true", "same"),
    ("dictionary with string keys", '#("a": 1, "b c": 2)', '(a: 1, "b c": 2)', "same"),
    ("a string key reads back", '#("a b": 1).at("a b")', "1", "same"),
    ("built-in function as a value", "#(1, 2).map(str)", '("1", "2")', "same"),
    ("a calc function as a value", "#(2.5, -1.5).map(calc.floor)", "(2, -2)", "same"),
    ("repr of a one-item array", "#repr((1,))", "(1,)", "same"),
    ("repr of an empty dictionary", "#repr((:))", "(:)", "same"),
    ("text rules in a row past the nesting depth", RULES_IN_A_ROW + RULE_WORDS, textwrap.fill(RULES_DONE, 72),
     "same"),
    ("text rules in a row in a content block", "#block[" + RULES_IN_A_ROW + RULE_WORDS + "] " + RULE_WORDS,
     textwrap.fill(RULES_DONE + " " + RULE_WORDS, 72), "same"),
    ("text rules in a row in a list item", "- " + RULES_IN_A_ROW.replace("\n#", "\n  #") + "  " + RULE_WORDS,
     textwrap.fill("- " + RULES_DONE, 72, subsequent_indent="  "), "same"),
    ("a string's at, first and last give one cluster",
     '#let s = "e\\u{301}t\\u{e9}"\n#s.first() #s.last() #"tab".at(1) #"tab".at(-1) #s.at(9, default: "none")',
     "e\u0301 \u00e9 a b none", "same"),
]


@pytest.mark.parametrize("name,src,expected,judge", CASES, ids=[c[0] for c in CASES])
def test_case(name, src, expected, judge, tmp_path):
    assert budget_or(zurezor.convert)("typst", "plain", src) == expected
    if judge != "same":
        return
    assert words(compiled_text(src, tmp_path)) == words(expected)


def test_lorem_words_agree_with_the_compiler_for_a_sentence(tmp_path):
    """Our placeholder is the classic text; the compiler's leaves it after seventeen words."""
    ours = zurezor.convert("typst", "plain", "#lorem(30)").split()
    theirs = compiled_text("#lorem(30)", tmp_path).split()
    assert ours[:17] == theirs[:17]
    assert len(ours) == 30


@pytest.mark.parametrize("path", FIXTURES, ids=[p.stem for p in FIXTURES])
def test_template_documents_keep_the_compiled_words(path, tmp_path):
    """Documents in the common template styles compile without a warning, and our plain text
    keeps at least 95% of the words of the compiler's PDF."""
    source = path.read_text(encoding="utf-8")
    theirs = words(compiled_text(source, tmp_path))
    ours = words(zurezor.convert("typst", "plain", source))
    kept = sum((ours & theirs).values()) / sum(theirs.values())
    missing = sorted((theirs - ours).elements())
    assert kept >= 0.95, "kept %.3f; missing %s" % (kept, missing)
    # The template and its arguments are read, not shown as code.
    assert "#" not in zurezor.convert("typst", "plain", source)
