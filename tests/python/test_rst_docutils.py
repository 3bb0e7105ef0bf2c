"""docutils reads what the rst writer writes: every output of the writer's case tables and of a
corpus (the Markdown documents of the reader tests, the fuzz corpus, the every-construct JSON
document and generated documents of tricky text) parses without a warning, Markdown documents
read back to the same structure, and text reads back as the source's text."""

import glob
import io
import json
import pathlib
import random
import re

import pytest

try:
    import docutils.core
    import docutils.nodes as dn
except ImportError:  # pragma: no cover - depends on the machine
    pytest.skip("docutils not installed", allow_module_level=True)

from zurezor import convert

import test_rst_writer as W

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent

SETTINGS = {
    "halt_level": 2,  # a warning raises
    "report_level": 2,
    "syntax_highlight": "none",  # no complaint about a missing or unknown highlighter
    "doctitle_xform": False,  # a lone section stays a section
    "warning_stream": io.StringIO(),
}


def read(text):
    return docutils.core.publish_doctree(text, settings_overrides=dict(SETTINGS, warning_stream=io.StringIO()))


def parses(name, text):
    try:
        return read(text)
    except Exception as e:  # docutils raises its SystemMessage
        pytest.fail("%s: docutils refused the output: %s\n--- output ---\n%s" % (name, e, text))


def space(text):
    return re.sub(r"\s+", " ", text).strip()


# ---- the case tables ------------------------------------------------------------------------

def case_outputs():
    out = []
    out += [(c[0], c[3]) for c in W.BLOCKS + W.TABLES + W.INLINES + W.LINKS + W.MARKDOWN + W.STANDALONE]
    out += [(repr(c[0]), c[1]) for c in W.ESCAPES] + [(repr(c[0]) + " smart", c[2]) for c in W.ESCAPES]
    out += [(c[0], c[2]) for c in W.WRAPS + W.URLS + W.RULES]
    return out


def test_case_table_outputs_read_without_warnings():
    for name, text in case_outputs():
        parses(name, text)


def test_fault_outputs_read_without_warnings():
    meta = {"title": W.MI(W.S("T"), W.Note(W.Pl("tn")), W.SP, W.Image([W.S("pic")], "p.png"))}
    parses("title", W.rst([W.Para(W.S("x"), W.Note(W.Pl("bn")))], meta, standalone=True))
    levels = [1, 3, 2, 1, 2, 4, 2, 5]
    parses("levels", W.rst([W.Header(n, [W.S("h%d" % i)]) for i, n in enumerate(levels)]))
    parses("names", W.rst([W.Para(*[W.Image([W.S(d)], "%d.png" % i) for i, d in
                                    enumerate([" a", "a\nb", "a ", "A", "a", "x|y", "Image1"])])]))
    parses("percent", W.rst([W.Para(W.Image([W.S("a")], "a.png", "", W.A("", (), [("width", "0.00001%")])))]))


def test_escaped_text_reads_back():
    for text, plain, _ in W.ESCAPES:
        if "\u2028" in text:
            continue
        assert space(parses(repr(text), plain).astext()) == space(text)


def test_urls_read_back_as_the_same_uri():
    urls = ["http://x/a>b c", "page_", "a_b", "x`y\\z", "<x", "http://x/(a)?q=1&r=<2>"]
    for url in urls:
        d = parses(url, W.rst([W.Para(W.Link([W.S("a")], url), W.SP, W.Image([W.S("i")], url),
                                      W.SP, W.Link([W.Image([W.S("j")], "j.png")], url))]))
        want = url.replace(" ", "%20")
        refs = [r["refuri"] for r in d.findall(dn.reference) if "refuri" in r]
        assert len(refs) >= 2 and set(refs) == {want}
        assert [i["uri"] for i in d.findall(dn.image)][:1] == [want]


def test_literal_roles_read_back():
    for code in ["a`.", "`a` b`", "a\\", "x `` y", "\tab\t"]:
        d = parses(code, W.rst([W.Para(W.S("x"), W.SP, W.InCode(code), W.SP, W.S("y"))]))
        assert [n.astext() for n in d.findall(dn.literal)] == [code.strip()]


# ---- Markdown documents: the same structure ---------------------------------------------------

BLOCK_NODES = {"BulletList": dn.bullet_list, "OrderedList": dn.enumerated_list, "CodeBlock": dn.literal_block,
               "DefinitionList": dn.definition_list, "Table": dn.table, "BlockQuote": dn.block_quote,
               "LineBlock": dn.line_block}


def blank_code(block):
    return block.get("t") == "CodeBlock" and not block["c"][1].strip("\n")


def tree_counts(node, counts):
    """Blocks of the JSON tree by the docutils element each becomes."""
    if isinstance(node, list):
        for x in node:
            tree_counts(x, counts)
        return
    if not isinstance(node, dict):
        return
    t = node.get("t")
    if blank_code(node):  # docutils has no empty literal block: none is written
        return
    if t == "BlockQuote" and all(blank_code(b) for b in node["c"]):
        return
    if t == "Para" and any(isinstance(i, dict) and i.get("t") == "LineBreak" for i in node["c"]):
        counts["LineBlock"] = counts.get("LineBlock", 0) + 1
    if t in BLOCK_NODES:
        counts[t] = counts.get(t, 0) + 1
    if t == "Note":
        counts["Note"] = counts.get("Note", 0) + 1
    tree_counts(node.get("c"), counts)


def doctree_counts(d):
    counts = {k: len(list(d.findall(cls))) for k, cls in BLOCK_NODES.items()}
    counts["Header"] = len(list(d.findall(dn.section)))
    counts["Note"] = len(list(d.findall(dn.footnote)))
    return {k: v for k, v in counts.items() if v}


def markdown_corpus():
    import test_markdown_blocks as mb
    import test_markdown_inlines as mi
    import test_markdown_tables as mt
    docs = [(c[0], c[1], c[2]) for c in mb.CASES + mi.ALL_CASES + mi.DOCUMENTS + mt.PIPE + mt.SIMPLE]
    for path in sorted(set(glob.glob(str(ROOT / "fuzz" / "corpus" / "markdown_*" / "*.md")))):
        docs.append((pathlib.Path(path).name, "markdown", pathlib.Path(path).read_text(encoding="utf-8")))
    return docs


def test_markdown_corpus_reads_to_the_same_structure():
    docs = markdown_corpus()
    assert len(docs) > 200
    for name, fmt, text in docs:
        tree = json.loads(convert(fmt, "json", text))["blocks"]
        want = {}
        tree_counts(tree, want)
        headers = [b for b in tree if b["t"] == "Header"]
        out = convert(fmt, "rst", text)
        got = doctree_counts(parses(name, out))
        if any(h["c"][0] > 5 for h in headers):
            got.pop("Header", None)  # levels past five have no adornment of their own
        elif headers:
            want["Header"] = len(headers)
        assert got == want, "%s\n%s\n--- output ---\n%s" % (name, text, out)


def test_every_construct_document_reads_without_warnings():
    text = (ROOT / "tests" / "data" / "corpus.json").read_text(encoding="utf-8")
    parses("corpus.json", convert("json", "rst", text))
    parses("corpus.json standalone", convert("json", "rst", text, standalone=True, toc=True, number_sections=True))


# ---- generated documents of tricky text -------------------------------------------------------

ALPHABET = "ab*_`|\\:.(-"


def tricky_inlines(rng, n, depth=0):
    out = []
    for i in range(n):
        if i and rng.random() < 0.7:
            out.append(W.SP)
        word = "".join(rng.choice(ALPHABET) for _ in range(rng.randint(1, 4)))
        r = rng.random()
        if r < 0.6 or depth:
            out.append(W.S(word))
        elif r < 0.7:
            out.append(W.Emph(*tricky_inlines(rng, rng.randint(1, 3), 1)))
        elif r < 0.8:
            out.append(W.Strong(*tricky_inlines(rng, rng.randint(1, 3), 1)))
        elif r < 0.9:
            out.append(W.InCode(word))
        else:
            out.append(W.Link([W.S(word)], "http://x.org/" + word))
    return out


def plain_text(inlines):
    out = []
    for i in inlines:
        t, c = i["t"], i.get("c")
        if t == "Str":
            out.append(c)
        elif t == "Space":
            out.append(" ")
        elif t == "Code":
            out.append(c[1].strip())
        elif t == "Link":
            out.append(plain_text(c[1]))
        else:
            out.append(plain_text(c))
    return "".join(out)


@pytest.mark.parametrize("seed", range(4))
def test_generated_tricky_text_reads_back(seed):
    rng = random.Random(seed)
    for _ in range(150):
        inlines = tricky_inlines(rng, rng.randint(1, 12))
        for lead in ([], [W.S("-"), W.SP], [W.S("1."), W.SP], [W.S(".."), W.SP], [W.S("----")]):
            source = lead + inlines
            out = W.rst([W.Para(*source)], columns=30)
            d = parses(json.dumps(source), out)
            assert space(d.astext()) == space(plain_text(source)), "%s\n--- output ---\n%s" % (json.dumps(source), out)
