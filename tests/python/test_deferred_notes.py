"""Notes and comments that a writer writes after the text they stand in (DOCX notes and
comments, ODT notes inside notes) keep their content whichever way their paragraph was written:
split around display math, in a table cell, a task item, a numbered caption or the title block."""
import io
import json
import re
import zipfile

import pytest

import zurezor


def run_text(data, part):
    """The text of every w:t in a part of a DOCX package, joined."""
    xml = zipfile.ZipFile(io.BytesIO(data)).read(part).decode()
    return "".join(re.findall(r"<w:t(?: [^>]*)?>([^<]*)</w:t>", xml))


JSON_NOTE_BESIDE_MATH = json.dumps({
    "roruzu-api-version": [1, 23, 1, 2], "meta": {},
    "blocks": [{"t": "Para", "c": [
        {"t": "Str", "c": "Energy"},
        {"t": "Note", "c": [{"t": "Para", "c": [{"t": "Str", "c": "Einstein."}]}]},
        {"t": "Space"},
        {"t": "Math", "c": [{"t": "DisplayMath"}, "E = mc^2"]}]}]})

DOCBOOK_NOTE_BESIDE_MATH = (
    '<article xmlns="http://docbook.org/ns/docbook"><para>Energy<footnote><para>Einstein.</para>'
    "</footnote> is <equation><mathphrase>E = mc^2</mathphrase></equation></para></article>")

# (name, reader, input, writer, the texts word/footnotes.xml must hold, split at |)
DOCX_NOTE_CASES = [
    ("markdown reference note", "markdown", "Energy[^1] is $$E = mc^2$$\n\n[^1]: Einstein.\n", "docx",
     "Einstein."),
    ("markdown inline note", "markdown", "a^[the note] $$x$$\n", "docx", "the note"),
    ("markdown note in a quote", "markdown", "> quote^[quoted note] $$x$$\n", "docx", "quoted note"),
    ("markdown note after the math", "markdown", "a $$x$$ b^[late note]\n", "docx", "late note"),
    ("markdown notes on both sides", "markdown", "a^[one] $$x$$ b^[two] $$y$$ c\n", "docx", "one|two"),
    ("latex", "latex", "a\\footnote{the note} $$x$$\n", "docx", "the note"),
    ("typst", "typst", "a#footnote[the note] $ x $\n", "docx", "the note"),
    ("docbook", "docbook", DOCBOOK_NOTE_BESIDE_MATH, "docx", "Einstein."),
    ("json", "json", JSON_NOTE_BESIDE_MATH, "docx", "Einstein."),
    ("table cell", "markdown", "+---------------------+\n| a^[in cell] $$x$$   |\n+---------------------+\n",
     "docx", "in cell"),
    ("note in a note's split paragraph", "markdown", "a[^1]\n\n[^1]: first\n\n    second^[inner] $$x$$\n",
     "docx", "inner"),
    ("task item", "markdown", "- [ ] task^[task note]\n", "docx", "task note"),
    ("numbered caption", "markdown", "Text\n\n: Cap^[caption note]\n\n| a |\n|---|\n| 1 |\n",
     "docx+native_numbering", "caption note"),
    ("abstract", "markdown", "---\nabstract: ab^[abstract note]\n---\n\nx\n", "docx", "abstract note"),
    ("title of several parts", "markdown", "---\ntitle:\n- a^[title note]\n- b\n---\n\nx\n", "docx",
     "title note"),
]


@pytest.mark.parametrize("name,reader,text,writer,expected", DOCX_NOTE_CASES, ids=[c[0] for c in DOCX_NOTE_CASES])
def test_docx_notes_keep_their_text(name, reader, text, writer, expected):
    notes = run_text(zurezor.convert(reader, writer, text), "word/footnotes.xml")
    for words in expected.split("|"):
        assert words in notes


def test_docx_comment_beside_display_math_keeps_its_text():
    src = "[said^[in comment]]{.comment-start id=1 author=A} text $$x$$ []{.comment-end id=1}\n"
    out = zurezor.convert("markdown", "docx", src)
    comments = run_text(out, "word/comments.xml")
    assert comments.startswith("said") and "in comment" in comments


def test_odt_note_inside_a_split_note_keeps_its_text():
    out = zurezor.convert("markdown", "odt", "a^[outer^[inner words] $$x$$]\n")
    content = zipfile.ZipFile(io.BytesIO(out)).read("content.xml").decode()
    note = content[content.index("<text:note "):content.index("</text:note>")]
    assert "outer" in note and "inner words" in note
