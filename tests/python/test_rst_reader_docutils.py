"""The reStructuredText reader against docutils over the docutils documentation corpus.

docutils (PyPI) reads each document of Debian's docutils-doc with the title, docinfo and file
insertion transforms off; our tree must agree on the section titles in order, the item counts of
bullet and enumerated lists, the literal blocks' text and the words of the paragraphs. The
differences the reader intends are listed below with their reasons; every other difference fails.
"""
import collections
import json
import os
import re

import pytest

import zurezor

CORPUS = os.environ.get("ZUREZOR_DOCUTILS_DOC", "/usr/share/doc/docutils-doc")

# Differences the reader means to have (document -> aspect -> why).
PARSED = "parsed-literal is a generic directive (a Div of paragraphs), not a literal block"
NOTES = "footnote bodies appear as notes where they are referenced (once per reference), not where defined"
WORDS = ("docutils writes footnote numbers and target-notes footnotes; a simple reference between "
         "quotation marks stays text")
KNOWN = {
    "docs/dev/hacking.txt": {"literals": PARSED},
    "docs/howto/security.txt": {"words": WORDS},
    "docs/ref/doctree.txt": {"literals": PARSED},
    "docs/ref/rst/directives.txt": {"literals": NOTES},
    "docs/ref/rst/restructuredtext.txt": {"literals": NOTES},
    "docs/user/slide-shows.txt": {"words": WORDS},
    "docs/user/rst/cheatsheet.txt": {"words": NOTES},
    "docs/user/rst/demo.txt": {"words": WORDS},
}


def documents():
    if not os.path.isdir(CORPUS):
        return []
    out = []
    for dirpath, _, files in os.walk(CORPUS):
        for f in files:
            if f.endswith(".txt"):
                out.append(os.path.relpath(os.path.join(dirpath, f), CORPUS))
    return sorted(out)


def theirs(text, path):
    import docutils.core
    import docutils.nodes as dn
    tree = docutils.core.publish_doctree(text, source_path=path, settings_overrides={
        "doctitle_xform": False, "docinfo_xform": False, "file_insertion_enabled": False,
        "sectsubtitle_xform": False, "report_level": 5, "halt_level": 5, "input_encoding": "unicode"})
    # Warnings and the generated table of contents are docutils' own additions.
    for n in list(tree.findall(dn.system_message)):
        n.parent.remove(n)
    for n in list(tree.findall(dn.topic)):
        if "contents" in n["classes"]:
            n.parent.remove(n)
    titles = [" ".join(re.sub(r"^[0-9.]+\xa0\xa0\xa0", "", s.next_node(dn.title).astext()).split())
              for s in tree.findall(dn.section)]
    words = collections.Counter()
    for p in tree.findall(dn.paragraph):
        words.update(p.astext().split())
    return {
        "titles": titles,
        "bullets": sum(len(n.children) for n in tree.findall(dn.bullet_list)),
        "enums": sum(len(n.children) for n in tree.findall(dn.enumerated_list)),
        "literals": [n.astext() for n in tree.findall(dn.literal_block)],
        "words": words,
    }


def plain(xs, out):
    for x in xs:
        t, c = x["t"], x.get("c")
        if t == "Str":
            out.append(c)
        elif t in ("Space", "SoftBreak", "LineBreak"):
            out.append(" ")
        elif t in ("Code", "Math"):
            out.append(c[1])
        elif t in ("Link", "Span", "Quoted", "Cite"):
            plain(c[1], out)
        elif t in ("Note", "RawInline", "Image"):
            pass
        else:
            plain(c, out)
    return out


def ours(text):
    doc = json.loads(zurezor.convert("rst", "json", text))
    r = {"titles": [], "bullets": 0, "enums": 0, "literals": [], "words": collections.Counter()}

    def inlines(xs):
        for x in xs:
            t, c = x["t"], x.get("c")
            if t == "Note":
                blocks(c)
            elif t in ("Link", "Image", "Span", "Quoted"):
                inlines(c[1])
            elif t in ("Emph", "Strong", "Superscript", "Subscript"):
                inlines(c)

    def blocks(bs):
        for b in bs:
            t, c = b["t"], b.get("c")
            if t == "Header":
                r["titles"].append(" ".join("".join(plain(c[2], [])).split()))
            elif t in ("Para", "Plain"):
                r["words"].update("".join(plain(c, [])).split())
                inlines(c)
            elif t == "BulletList":
                r["bullets"] += len(c)
                for item in c:
                    blocks(item)
            elif t == "OrderedList":
                r["enums"] += len(c[1])
                for item in c[1]:
                    blocks(item)
            elif t == "DefinitionList":
                for term, defs in c:
                    inlines(term)
                    for d in defs:
                        blocks(d)
            elif t == "CodeBlock":
                r["literals"].append(c[1])
            elif t == "BlockQuote":
                blocks(c)
            elif t == "Div":
                blocks(c[1])
            elif t == "LineBlock":
                for line in c:
                    inlines(line)
            elif t == "Table":
                for tr in list(c[3][1]) + [x for body in c[4] for x in body[3]]:
                    for cell in tr[1]:
                        blocks(cell[4])

    blocks(doc["blocks"])
    return r


def differences(a, b):
    found = {}
    if a["titles"] != b["titles"]:
        found["titles"] = "%r vs %r" % ([t for t in a["titles"] if t not in b["titles"]][:3],
                                        [t for t in b["titles"] if t not in a["titles"]][:3])
    for k in ("bullets", "enums"):
        if a[k] != b[k]:
            found[k] = "%d items, ours %d" % (a[k], b[k])
    if a["literals"] != b["literals"]:
        found["literals"] = "%d blocks, ours %d; first of theirs missing: %r" % (
            len(a["literals"]), len(b["literals"]),
            next((x[:60] for x in a["literals"] if x not in b["literals"]), None))
    missing = a["words"] - b["words"]
    total = sum(a["words"].values())
    if total and sum(missing.values()) > 0.02 * total:
        found["words"] = "%d of %d words missing, e.g. %r" % (sum(missing.values()), total,
                                                             [w for w, _ in missing.most_common(5)])
    return found


DOCS = documents()


@pytest.mark.skipif(not DOCS, reason="docutils-doc not installed (%s)" % CORPUS)
def test_corpus_is_complete():
    assert len(DOCS) == 63
    a = theirs(open(os.path.join(CORPUS, "docs/ref/rst/restructuredtext.txt"), encoding="utf-8").read(),
               "restructuredtext.txt")
    b = ours(open(os.path.join(CORPUS, "docs/ref/rst/restructuredtext.txt"), encoding="utf-8").read())
    assert len(b["titles"]) == len(a["titles"]) == 62
    # Every literal block of docutils, and the one in a footnote referred to twice once more.
    assert len(a["literals"]) == 147 and len(b["literals"]) == 148


@pytest.mark.parametrize("doc", DOCS or ["(none)"])
def test_agrees_with_docutils(doc):
    pytest.importorskip("docutils", reason="docutils not installed")
    if not DOCS:
        pytest.skip("docutils-doc not installed (%s)" % CORPUS)
    path = os.path.join(CORPUS, doc)
    text = open(path, encoding="utf-8").read()
    found = differences(theirs(text, path), ours(text))
    known = KNOWN.get(doc, {})
    for aspect, what in found.items():
        print("%s: %s differs (%s)%s" % (doc, aspect, what, " [intended: %s]" % known[aspect] if aspect in known else ""))
    unexpected = {k: v for k, v in found.items() if k not in known}
    assert not unexpected, unexpected


# ---- tables --------------------------------------------------------------------------------

def their_tables(text, path="case.txt"):
    import docutils.core
    import docutils.nodes as dn
    tree = docutils.core.publish_doctree(text, source_path=path, settings_overrides={
        "doctitle_xform": False, "docinfo_xform": False, "file_insertion_enabled": False,
        "report_level": 5, "halt_level": 5, "input_encoding": "unicode"})
    for n in list(tree.findall(dn.system_message)) + list(tree.findall(dn.footnote_reference)):
        n.parent.remove(n)
    tables = []
    for t in tree.findall(dn.table):
        rows = []
        for r in t.findall(dn.row):
            rows.append([(" ".join(e.astext().split()), e.get("morerows", 0) + 1, e.get("morecols", 0) + 1)
                         for e in r.children if isinstance(e, dn.entry)])
        tables.append(rows)
    return tables


def block_text(blocks):
    out = []

    def walk(bs):
        for b in bs:
            t, c = b["t"], b.get("c")
            if t in ("Para", "Plain"):
                out.append("".join(plain(c, [])))
            elif t == "CodeBlock":
                out.append(c[1])
            elif t in ("BlockQuote",):
                walk(c)
            elif t == "Div":
                walk(c[1])
            elif t in ("BulletList",):
                for item in c:
                    walk(item)
            elif t == "OrderedList":
                for item in c[1]:
                    walk(item)
            elif t == "DefinitionList":
                for term, defs in c:
                    out.append("".join(plain(term, [])))
                    for d in defs:
                        walk(d)
            elif t == "LineBlock":
                for line in c:
                    out.append("".join(plain(line, [])))
            elif t == "Table":
                for tr in list(c[3][1]) + [x for body in c[4] for x in body[3]]:
                    for cell in tr[1]:
                        walk(cell[4])
    walk(blocks)
    return " ".join(" ".join(out).split())


def our_tables(text):
    doc = json.loads(zurezor.convert("rst", "json", text))
    tables = []

    def walk(x):
        if isinstance(x, dict):
            if x.get("t") == "Table":
                c = x["c"]
                rows = list(c[3][1])
                for body in c[4]:
                    rows += body[3]
                tables.append([[(block_text(cell[4]), cell[2], cell[3]) for cell in r[1]] for r in rows])
            walk(x.get("c"))
        elif isinstance(x, list):
            for y in x:
                walk(y)
    walk(doc["blocks"])
    return tables


TABLE_SOURCES = [
    ("grid with head and spans", "+-----+-----+-----+\n| a   | b         |\n+=====+=====+=====+\n| c   | d   | e   |\n+-----+     +-----+\n| f   |     | g   |\n+-----+-----+-----+"),
    ("grid with paragraphs", "+------------+-----+\n| one        | x   |\n|            |     |\n| two        |     |\n+------------+-----+"),
    ("simple with head and continuation", "=====  =====\nA      B\n=====  =====\n1      one\n       more\n2      two\n=====  ====="),
    ("simple with spans", "=====  =====  =====\nhead          h3\n------------  -----\na      b      c\n=====  =====  ====="),
    ("simple with empty first column", "=====  =====\nx      y\n\n       z\n=====  ====="),
]


@pytest.mark.parametrize("name,text", TABLE_SOURCES, ids=[t[0] for t in TABLE_SOURCES])
def test_tables_agree_with_docutils(name, text):
    pytest.importorskip("docutils", reason="docutils not installed")
    assert our_tables(text) == their_tables(text)


# Corpus tables built from directives S1 left generic or forms docutils reads differently.
TABLE_KNOWN = {
    "docs/peps/pep-0258.txt": "a literal block ends at a line less indented than its first line, so a "
                              "diagram after it reads as grid tables",
    "docs/user/rst/cheatsheet.txt": "classifiers stay in the definition term",
}


@pytest.mark.parametrize("doc", DOCS or ["(none)"])
def test_corpus_tables_agree_with_docutils(doc):
    pytest.importorskip("docutils", reason="docutils not installed")
    if not DOCS:
        pytest.skip("docutils-doc not installed (%s)" % CORPUS)
    path = os.path.join(CORPUS, doc)
    text = open(path, encoding="utf-8").read()
    a, b = their_tables(text, path), our_tables(text)
    if doc in TABLE_KNOWN:
        print("%s: tables differ [intended: %s]" % (doc, TABLE_KNOWN[doc]))
        return
    assert len(a) == len(b), "%d tables, ours %d" % (len(a), len(b))
    for k, (x, y) in enumerate(zip(a, b)):
        assert x == y, "table %d differs: %r" % (k, [(r, s) for r, s in zip(x, y) if r != s][:2])


# ---- directive contents --------------------------------------------------------------------

ADMONITIONS = ("attention", "caution", "danger", "error", "hint", "important", "note", "tip", "warning")


def their_admonitions(text, path):
    import docutils.core
    import docutils.nodes as dn
    tree = docutils.core.publish_doctree(text, source_path=path, settings_overrides={
        "doctitle_xform": False, "docinfo_xform": False, "file_insertion_enabled": False,
        "report_level": 5, "halt_level": 5, "input_encoding": "unicode"})
    for kind in (dn.system_message, dn.footnote_reference, dn.comment, dn.target):
        for n in list(tree.findall(kind)):
            n.parent.remove(n)
    out = []
    for n in tree.findall(dn.Admonition):
        if n.tagname in ADMONITIONS:
            out.append((n.tagname, " ".join(n.astext().split())))
    return out


def our_admonitions(text):
    doc = json.loads(zurezor.convert("rst", "json", text))
    out = []

    def walk(x):
        if isinstance(x, dict):
            if x.get("t") == "Div" and x["c"][0][1][:1] and x["c"][0][1][0] in ADMONITIONS:
                content = x["c"][1]
                if content and content[0]["t"] == "Div" and content[0]["c"][0][1] == ["title"]:
                    out.append((x["c"][0][1][0], block_text(content[1:])))
            walk(x.get("c"))
        elif isinstance(x, list):
            for y in x:
                walk(y)
    walk(doc["blocks"])
    return out


def without_role_prefixes(ours, theirs):
    # The pep and rfc roles are interpreted text without their prefix.
    return ours == re.sub(r"\b(PEP|RFC) (?=\d)", "", theirs)


def notes_and_references_apart(ours, theirs):
    # Footnote bodies appear only as notes where they are referenced (docutils adds them after the
    # text), and a simple reference between quotation marks stays text, its underscore kept.
    return theirs.startswith(re.sub(r'(\w)_"', r'\1"', ours))


# Documents where we read admonitions differently on purpose: the bodies are compared with the
# intended difference taken out.
ADMONITION_KNOWN = {
    "docs/user/tools.txt": without_role_prefixes,
    "docs/ref/rst/directives.txt": notes_and_references_apart,
}


@pytest.mark.parametrize("doc", DOCS or ["(none)"])
def test_admonition_contents_agree_with_docutils(doc):
    pytest.importorskip("docutils", reason="docutils not installed")
    if not DOCS:
        pytest.skip("docutils-doc not installed (%s)" % CORPUS)
    path = os.path.join(CORPUS, doc)
    text = open(path, encoding="utf-8").read()
    ours, theirs = our_admonitions(text), their_admonitions(text, path)
    agree = ADMONITION_KNOWN.get(doc)
    if agree is None:
        assert ours == theirs
        return
    assert [kind for kind, _ in ours] == [kind for kind, _ in theirs]
    for (kind, body), (_, their_body) in zip(ours, theirs):
        assert agree(body, their_body), (kind, body, their_body)


# ---- literal blocks, empty comments and citation labels as docutils reads them -------------------

DIAGRAM = ("Diagram::\n\n        +------+\n        | box  |\n        +------+\n"
           "    +---+   +---+\n    | a |   | b |\n    +---+   +---+\n\nAfter.\n")

# (name, source, our reading in native form); docutils must read the same titles, list items,
# literal blocks and paragraph words.
LITERAL_CASES = [
    # Every indented line after "::" is the literal block, dedented by the indentation they share.
    ("diagram starting deeper than it goes on", DIAGRAM,
     '[ Para [ Str "Diagram:" ] , CodeBlock ( "" , [] , [] ) '
     '"    +------+\\n    | box  |\\n    +------+\\n+---+   +---+\\n| a |   | b |\\n+---+   +---+" , '
     'Para [ Str "After." ] ]'),
    ("literal block in a list item", "- Code::\n\n        deep\n      shallow\n\n  More.\n",
     '[ BulletList [ [ Para [ Str "Code:" ] , CodeBlock ( "" , [] , [] ) "  deep\\nshallow" , '
     'Para [ Str "More." ] ] ] ]'),
    # An empty comment ends what comes before it and takes nothing after it.
    ("empty comment between code and a quote", "::\n\n   code\n\n..\n\n   A quote.\n\nAfter.\n",
     '[ CodeBlock ( "" , [] , [] ) "code" , BlockQuote [ Para [ Str "A" , Space , Str "quote." ] ] , '
     'Para [ Str "After." ] ]'),
    ("comment text right after the marker", "..\n   hidden\n\nAfter.\n", '[ Para [ Str "After." ] ]'),
    # Lines of a literal block are text: an example citation or footnote defines nothing.
    ("citation in a literal block", "Example::\n\n    .. [CIT2002] A citation in a code example.\n\nAfter.\n",
     '[ Para [ Str "Example:" ] , CodeBlock ( "" , [] , [] ) ".. [CIT2002] A citation in a code example." , '
     'Para [ Str "After." ] ]'),
    ("footnote in a literal block", "A [#]_ note.\n\nExample::\n\n    .. [#] In code.\n\n.. [#] Real note.\n",
     '[ Para [ Str "A" , Note [ Para [ Str "Real" , Space , Str "note." ] ] , Space , Str "note." ] , '
     'Para [ Str "Example:" ] , CodeBlock ( "" , [] , [] ) ".. [#] In code." ]'),
    ("citation after a literal block in a list item", "- Example::\n\n      .. [X] in code\n\n  .. [Y] real\n",
     '[ BulletList [ [ Plain [ Str "Example:" ] , CodeBlock ( "" , [] , [] ) ".. [X] in code" ] ] , '
     'Div ( "citations" , [] , [] ) [ DefinitionList [ ( [ Span ( "Y" , [ "citation-label" ] , [] ) '
     '[ Str "Y" ] ] , [ [ Para [ Str "real" ] ] ] ) ] ] ]'),
    # A label with blanks names nothing: the line is a comment.
    ("label with blanks", ".. [label with blanks] not a citation\n\nText.\n", '[ Para [ Str "Text." ] ]'),
]


@pytest.mark.parametrize("name,text,native", LITERAL_CASES, ids=[c[0] for c in LITERAL_CASES])
def test_literal_cases(name, text, native):
    assert json.loads(zurezor.convert("rst", "json", text))["blocks"] == \
        json.loads(zurezor.convert("native", "json", native))["blocks"]


@pytest.mark.parametrize("name,text,_native", LITERAL_CASES, ids=[c[0] for c in LITERAL_CASES])
def test_literal_cases_agree_with_docutils(name, text, _native):
    pytest.importorskip("docutils", reason="docutils not installed")
    a = theirs(text, "case.txt")
    # docutils writes the numbers of footnote references into the text; the reader makes notes.
    a["words"] = collections.Counter({w: k for w, k in a["words"].items() if not w.isdigit()})
    assert differences(a, ours(text)) == {}


def test_block_quote_after_code_survives_markdown_round_trip():
    # The rst writer separates the code and the quote with an empty comment.
    md = "    code\n\n> A quote.\n\nAfter.\n"
    rst = zurezor.convert("markdown", "rst", md)
    assert "\n..\n" in rst
    assert zurezor.convert("rst", "json", rst) == zurezor.convert("markdown", "json", md)
