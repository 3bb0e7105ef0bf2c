"""The Python entry and the conversion pipeline: arguments, options, errors and formats."""
import hashlib
import json
import os
import subprocess
import sys

import pytest

import zurezor
from zurezor import convert

DOC = json.dumps({
    "roruzu-api-version": [1, 23, 1, 2],
    "meta": {},
    "blocks": [{"t": "Para", "c": [{"t": "Str", "c": "hi"}]}],
})

INPUT_FORMATS = ["commonmark", "commonmark_x", "markdown", "gfm", "markdown_strict", "markdown_mmd",
                 "markdown_phpextra", "markdown_github", "json", "native", "html", "csv", "tsv", "opml",
                 "rst", "ipynb", "mediawiki", "dokuwiki", "jira", "man", "latex", "org", "rtf", "docx",
                 "epub", "odt", "typst", "docbook"]
OUTPUT_FORMATS = ["html", "html5", "html4", "json", "plain", "native", "latex", "commonmark", "markdown",
                  "commonmark_x", "markdown_github", "markdown_phpextra", "markdown_mmd", "markdown_strict",
                  "gfm", "rst", "mediawiki", "typst", "dokuwiki", "jira", "asciidoc", "man", "opml", "org",
                  "beamer", "revealjs", "ipynb", "epub", "epub3", "epub2", "docx", "odt", "rtf", "docbook",
                  "docbook5"]


def blocks(out):
    return json.loads(out)["blocks"]


ARGUMENT_ERRORS = [
    # (args, kwargs, exception, message, note)
    (("json", "json"), {}, TypeError, "convert() missing 1 required positional argument: 'input_text'", None),
    ((), {}, TypeError,
     "convert() missing 3 required positional arguments: 'from_format', 'to_format', and 'input_text'", None),
    (("json",), {}, TypeError,
     "convert() missing 2 required positional arguments: 'to_format' and 'input_text'", None),
    (tuple(["json"] * 27), {}, TypeError,
     "convert() takes from 3 to 26 positional arguments but 27 were given", None),
    (("json", "json", DOC), {"bogus": 1}, TypeError, "convert() got an unexpected keyword argument 'bogus'", None),
    (("json", "json", DOC), {"from_format": "json"}, TypeError,
     "convert() got multiple values for argument 'from_format'", None),
    (("json", "json", DOC), {"columns": -1}, OverflowError, None, "while processing 'columns'"),
    (("json", "json", DOC), {"toc_depth": 2**32}, OverflowError, None, "while processing 'toc_depth'"),
    (("json", "json", DOC), {"wrap": 3}, TypeError, None, "while processing 'wrap'"),
    (("json", "json", DOC), {"toc": 1}, TypeError, None, "while processing 'toc'"),
    (("json", "json", DOC), {"extensions": "smart"}, TypeError, None, "while processing 'extensions'"),
    (("json", "json", DOC), {"variables": [("a",)]}, TypeError, None, "while processing 'variables'"),
    (("json", "json", DOC), {"metadata": [("a", 1)]}, TypeError, None, "while processing 'metadata'"),
    (("json", "json", DOC), {"epub_cover_image": "abc"}, TypeError, None, "while processing 'epub_cover_image'"),
    ((1, "json", DOC), {}, TypeError, None, "while processing 'from_format'"),
    (("json", "json", 5), {}, TypeError, "input must be str or bytes", None),
    (("json", "json", DOC), {"wrap": "Auto"}, RuntimeError, "Invalid wrap mode: Auto", None),
    (("json", "json", DOC), {"math_method": "MathJax"}, RuntimeError, "Invalid math method: MathJax", None),
    (("json", "json", DOC), {"highlight_style": "/no/such/theme.json"}, RuntimeError,
     "Unknown highlight style: /no/such/theme.json", None),
]


@pytest.mark.parametrize("args,kwargs,exc,message,note", ARGUMENT_ERRORS)
def test_argument_errors(args, kwargs, exc, message, note):
    with pytest.raises(exc) as info:
        convert(*args, **kwargs)
    if message is not None:
        assert str(info.value) == message
    if note is not None:
        assert note in getattr(info.value, "__notes__", [])


def test_option_errors_come_before_the_input():
    # A bad wrap is reported although the input is unusable too.
    with pytest.raises(RuntimeError, match="Invalid wrap mode: x"):
        convert("json", "json", 5, wrap="x")
    # The input is examined only after every option was accepted.
    with pytest.raises(TypeError, match="input must be str or bytes"):
        convert("json", "json", 5, wrap="none", math_method="katex")


def test_no_highlight_ignores_a_bad_style():
    convert("json", "json", DOC, highlight_style="nope", no_highlight=True)
    convert("json", "json", DOC, highlight_style="nope", idiomatic_highlight=True)
    convert("json", "json", DOC, highlight_style="KATE")


def test_fifo_theme_does_not_hang(tmp_path):
    fifo = tmp_path / "theme.json"
    os.mkfifo(fifo)
    with pytest.raises(RuntimeError, match="Unknown highlight style"):
        convert("json", "json", DOC, highlight_style=str(fifo))


@pytest.mark.parametrize("given", [DOC, DOC.encode(), bytearray(DOC.encode()), list(DOC.encode()),
                                   tuple(DOC.encode())])
def test_input_kinds(given):
    assert blocks(convert("json", "json", given)) == blocks(DOC)


def test_text_signature():
    assert convert.__text_signature__.startswith("(from_format, to_format, input_text, wrap=None")
    assert convert.__text_signature__.endswith("docx_reference_doc=None)")
    assert convert.__name__ == "convert"


GFM_SUPPORTED = ("Supported extensions: smart, strikeout, superscript, subscript, pipe_tables, footnotes, "
                 "task_lists, autolink_bare_uris, tex_math_dollars, fenced_divs, bracketed_spans, "
                 "hard_line_breaks, raw_html, attributes, definition_lists, fancy_lists, yaml_metadata_block, "
                 "gfm_auto_identifiers, ascii_identifiers, implicit_header_references, implicit_figures, "
                 "raw_attribute, emoji, alerts, tex_math_gfm, east_asian_line_breaks, rebase_relative_paths, "
                 "wikilinks_title_after_pipe, wikilinks_title_before_pipe.")

FORMAT_ERRORS = [
    ("nope", "json", DOC, "unsupported format: nope"),
    ("json", "nope", DOC, "unsupported format: nope"),
    ("nope", "nope2", DOC, "unsupported format: nope"),
    ("gfm+foo", "json", DOC, "The extension 'foo' is not supported for gfm.\n" + GFM_SUPPORTED),
    ("gfm+latex_macros", "json", DOC, "The extension 'latex_macros' is not supported for gfm.\n" + GFM_SUPPORTED),
    ("unknown+foo", "json", DOC, "unknown extension: foo"),
    ("unknown+smart", "json", DOC, "unsupported format: unknown"),
    ("json", "", DOC, "unsupported format: "),
    ("json", "json+smart", DOC, "The extension 'smart' is not supported for json.\n"
                                "Supported extensions: east_asian_line_breaks."),
    # The input is read before the output spec is looked at.
    ("json", "nope", "{", None),
    ("html5", "json", DOC, "unsupported format: html5"),
    ("json", "csv", DOC, "unsupported format: csv"),
    ("json", b"\xff\x00", None, None),
]


@pytest.mark.parametrize("src,dst,text,message", FORMAT_ERRORS[:-1])
def test_format_errors(src, dst, text, message):
    with pytest.raises(RuntimeError) as info:
        convert(src, dst, text)
    if message is not None:
        assert str(info.value) == message
    else:
        assert str(info.value).startswith("JSON error: ")


def test_invalid_utf8():
    with pytest.raises(RuntimeError) as info:
        convert("json", "json", b"\xff\x00")
    assert str(info.value) == "input is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 0"
    with pytest.raises(RuntimeError) as info:
        convert("json", "json", b"ab\xc3")
    assert str(info.value) == "input is not valid UTF-8: incomplete utf-8 byte sequence from index 2"


def test_every_format_name_is_known():
    # Each name either converts or says it is known but not built yet; none is "unsupported".
    for name in INPUT_FORMATS:
        try:
            convert(name, "json", b"")
        except RuntimeError as e:
            assert not str(e).startswith("unsupported format"), name
    for name in OUTPUT_FORMATS:
        try:
            convert("json", name, DOC)
        except RuntimeError as e:
            assert not str(e).startswith("unsupported format"), name


def test_format_spec_is_case_insensitive():
    assert blocks(convert("JSON", "Json", DOC)) == blocks(DOC)


def test_metadata_option_is_a_plain_string():
    out = json.loads(convert("json", "json", DOC, metadata=[("title", "*x*"), ("title", "y"), ("a", "b")]))
    assert out["meta"]["title"] == {"t": "MetaString", "c": "y"}
    assert out["meta"]["a"] == {"t": "MetaString", "c": "b"}


def test_non_standalone_body_is_returned_as_written():
    out = convert("json", "json", DOC)
    assert out == convert("json", "json", out)


def test_module_is_multi_phase():
    import importlib
    import zurezor._native_wrapper as native
    assert native.__name__ == "zurezor._native_wrapper"
    assert zurezor.convert is native.convert or zurezor.convert == native.convert
    importlib.reload(zurezor)


def _has_quoted(out):
    return '"Quoted"' in out


@pytest.mark.parametrize("fmt,items,quoted", [
    ("markdown", ["-smart"], True),          # a default of the format cannot be switched off here
    ("commonmark", ["smart", "-smart"], False),
    ("commonmark", ["smart"], True),
    ("commonmark", ["+smart", "nonsense"], True),
    ("commonmark", ["Smart"], False),        # names are matched exactly
])
def test_extension_items(fmt, items, quoted):
    assert _has_quoted(convert(fmt, "json", "'a'", extensions=items)) is quoted


def test_error_texts_keep_every_character():
    with pytest.raises(RuntimeError) as info:
        convert("nope\x00x", "json", DOC)
    assert str(info.value) == "unsupported format: nope\x00x"
    with pytest.raises(RuntimeError) as info:
        convert("json", "json", DOC, wrap="a\x00b")
    assert str(info.value) == "Invalid wrap mode: a\x00b"


CAPPED_CHILD = r"""
import hashlib, resource, sys
vm = [int(l.split()[1]) for l in open("/proc/self/status") if l.startswith("VmSize:")][0] * 1024
cap = int(sys.argv[1])
resource.setrlimit(resource.RLIMIT_AS, (vm + cap, vm + cap))
from zurezor import convert
for text in sys.stdin.read().split("\f"):
    print(hashlib.sha1(convert("gfm", "html", text).encode()).hexdigest())
"""


# The tree's lists and parts normally live in a large reserved range of addresses. Where the
# process may not reserve it (1 GB to spare), they use the heap; where it has room for a smaller
# range only (40 GB to spare), they use that one. The output is the same either way.
@pytest.mark.parametrize("cap", [1 << 30, 40 << 30], ids=["no range", "smaller range"])
def test_a_process_with_little_address_space_converts_the_same(cap):
    texts = ["# T\n\n*a* **b** [c](d) `e`{.f}\n\n- x\n- y\n", "word " * 200000,
             "| a | b |\n|---|---|\n| 1 | 2 |\n" * 2000, "`code` [link](http://x.org) text\n\n" * 20000]
    out = subprocess.run([sys.executable, "-c", CAPPED_CHILD, str(cap)], input="\f".join(texts),
                         capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    assert out.stdout.split() == [hashlib.sha1(convert("gfm", "html", t).encode()).hexdigest() for t in texts]


# Every writer, and the reader of what it wrote, on one document that holds each kind of block
# and inline (notes beside display math, a comment, a task item, a table, a figure, metadata).
# Under an address-space cap the tree's reserved range cannot be had and its lists live on the
# heap: every output must be the same as without the cap.
ROUND_DOC = (
    "---\ntitle:\n- The *title*^[title note]\n- part two\nabstract: An abstract^[abstract note]\n---\n\n"
    "# Head *one* {#h1}\n\nEnergy[^1] is $$E = mc^2$$ and a^[inline] $x$, `code`, [link](http://x.org \"t\").\n\n"
    "[^1]: Einstein.\n\n    Second^[inner] $$y$$ paragraph.\n\n"
    "> quote^[quoted] $$z$$\n\n- [ ] task^[task note]\n- [x] done\n\n1. first\n2. second\n\n"
    "[said]{.comment-start id=1 author=A} text []{.comment-end id=1}\n\n"
    "| a | b |\n|---|--:|\n| 1^[cell] | 2 |\n\n: Caption^[cap note]\n\n"
    "![figure *cap*](p.png)\n\n```python\nx = 1\n```\n\nTerm\n:   Definition\n\n::: {.box}\ninside\n:::\n\n"
    + "word " * 20000 + "\n")
ROUND_WRITERS = ["asciidoc", "beamer", "commonmark", "commonmark_x", "docbook", "docbook5", "docx", "dokuwiki",
                 "epub", "epub2", "gfm", "html", "html4", "ipynb", "jira", "json", "latex", "man", "markdown",
                 "markdown_mmd", "mediawiki", "native", "odt", "opml", "org", "plain", "revealjs", "rst", "rtf",
                 "typst"]
ROUND_READERS = {"commonmark": "commonmark", "commonmark_x": "commonmark_x", "docbook": "docbook",
                 "docbook5": "docbook", "docx": "docx", "dokuwiki": "dokuwiki", "epub": "epub", "epub2": "epub",
                 "gfm": "gfm", "html": "html", "html4": "html", "ipynb": "ipynb", "jira": "jira", "json": "json",
                 "latex": "latex", "man": "man", "markdown": "markdown", "markdown_mmd": "markdown_mmd",
                 "mediawiki": "mediawiki", "native": "native", "odt": "odt", "opml": "opml", "org": "org",
                 "rst": "rst", "rtf": "rtf", "typst": "typst"}

ROUND_CHILD = r"""
import hashlib, json, resource, sys
cap = int(sys.argv[1])
if cap:
    vm = [int(l.split()[1]) for l in open("/proc/self/status") if l.startswith("VmSize:")][0] * 1024
    resource.setrlimit(resource.RLIMIT_AS, (vm + cap, vm + cap))
from zurezor import convert
job = json.loads(sys.stdin.read())
for writer in job["writers"]:
    out = convert("markdown", writer, job["doc"])
    data = out if isinstance(out, bytes) else out.encode()
    # Packages carry a fresh identifier or time: their text comes back through their reader.
    line = [writer, "" if isinstance(out, bytes) else hashlib.sha1(data).hexdigest()]
    reader = job["readers"].get(writer)
    if reader:
        line.append(hashlib.sha1(convert(reader, "native", out).encode()).hexdigest())
    print(" ".join(line))
"""


def round_digests(cap):
    job = json.dumps({"doc": ROUND_DOC, "writers": ROUND_WRITERS, "readers": ROUND_READERS})
    out = subprocess.run([sys.executable, "-c", ROUND_CHILD, str(cap)], input=job, capture_output=True,
                         text=True, timeout=600)
    assert out.returncode == 0, out.stderr[-4000:]
    return out.stdout.splitlines()


def test_every_writer_and_reader_with_little_address_space_gives_the_same():
    capped = round_digests(1 << 30)
    assert len(capped) == len(ROUND_WRITERS)
    assert capped == round_digests(0)
