"""Highlighting options through convert: built-in theme names, theme files and their errors;
highlighted code blocks, real code at volume, hostile code and the same output on every run."""

import glob
import gzip
import hashlib
import json
import os
import pathlib
import re
import subprocess
import sys
import threading

import pytest

from growth import run_child, scales
from zurezor import convert

EMPTY = '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[]}'
ROOT = pathlib.Path(__file__).resolve().parent.parent.parent


@pytest.mark.parametrize("name", ["pygments", "tango", "espresso", "zenburn", "kate", "monochrome",
                                  "breezedark", "haddock", "KATE", "BreezeDark", "Pygments"])
def test_builtin_theme_names_in_any_case(name):
    assert convert("json", "json", EMPTY, highlight_style=name) == EMPTY


@pytest.mark.parametrize("name", [" kate", "kate ", "kate.theme", "nosuch", ""])
def test_unknown_style_is_a_missing_file(name, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(RuntimeError) as e:
        convert("json", "json", EMPTY, highlight_style=name)
    assert str(e.value) == "Unknown highlight style: " + name


THEME_FILE_CASES = [
    ("{}", "invalid theme: missing field `text-styles` at line 1 column 2"),
    ("", "invalid theme: EOF while parsing a value at line 1 column 0"),
    ('{"text-styles": {"Keyword": {"bold": true, "italic": false}}}',
     "invalid theme: missing field `underline` at line 1 column 59"),
    ('{"text-styles": {}, "text-styles": {}}',
     "invalid theme: duplicate field `text-styles` at line 1 column 33"),
    ('{"text-color": 5, "text-styles": {}}',
     "invalid theme: invalid type: integer `5`, expected a string at line 1 column 16"),
    ('{"text-styles": {}} x', "invalid theme: trailing characters at line 1 column 21"),
    ("{\n  \"text-styles\": {\n    \"Keyword\": {\"bold\": 1, \"italic\": false, \"underline\": false}\n  }\n}",
     "invalid theme: invalid type: integer `1`, expected a boolean at line 3 column 25"),
]


@pytest.mark.parametrize("text,message", THEME_FILE_CASES)
def test_theme_file_errors(text, message, tmp_path):
    path = tmp_path / "theme.json"
    path.write_text(text)
    with pytest.raises(RuntimeError) as e:
        convert("json", "json", EMPTY, highlight_style=str(path))
    assert str(e.value) == message


def test_valid_theme_file(tmp_path):
    path = tmp_path / "theme.json"
    path.write_text(json.dumps({"name": "mine", "text-styles": {
        "Keyword": {"text-color": "#ff0000", "bold": True, "italic": False, "underline": False}}}))
    assert convert("json", "json", EMPTY, highlight_style=str(path)) == EMPTY


def test_no_highlight_ignores_a_bad_style():
    assert convert("json", "json", EMPTY, highlight_style="/no/such/file", no_highlight=True) == EMPTY
    assert convert("json", "json", EMPTY, highlight_style="/no/such/file", idiomatic_highlight=True) == EMPTY


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="no FIFOs on this system")
def test_fifo_and_directory_are_refused(tmp_path):
    # None of them is waited on or read without end (a hang meets the suite's timeout).
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    for path in (str(fifo), str(tmp_path), "/dev/zero"):
        with pytest.raises(RuntimeError) as e:
            convert("json", "json", EMPTY, highlight_style=path)
        assert str(e.value) == "Unknown highlight style: " + path


def test_theme_table_is_generated_from_the_script():
    r = subprocess.run([sys.executable, str(ROOT / "tools" / "gen_themes.py"), "--check"],
                       capture_output=True, text=True)
    assert r.returncode == 0, r.stderr


def code_doc(classes, code, keyvals=()):
    block = {"t": "CodeBlock", "c": [["", list(classes), [list(kv) for kv in keyvals]], code]}
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [block]})


def blocks_doc(blocks):
    """A document of code blocks, each a (language, code) pair."""
    body = [{"t": "CodeBlock", "c": [["", [lang], []], code]} for lang, code in blocks]
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": body})


def line_spans(html):
    """The token markup of each line of a highlighted block, without the line anchors."""
    out = []
    for part in html.split('<span id="cb1-')[1:]:
        body = part.split("</a>", 1)[1]
        out.append(body.rsplit("</span>", 1)[0])
    return out


SPAN_CASES = [
    ("rust", "fn main() {\n    let x = 1; // hi\n}",
     ['<span class="kw">fn</span> main() <span class="op">{</span>',
      '    <span class="kw">let</span> x <span class="op">=</span> <span class="dv">1</span>'
      '<span class="op">;</span> <span class="co">// hi</span>',
      '<span class="op">}</span>']),
    ("julia", "function f(x)\n  x^2 # sq\nend",
     ['<span class="kw">function</span> <span class="fu">f</span>(x)',
      '  x<span class="op">^</span><span class="fl">2</span> <span class="co"># sq</span>',
      '<span class="kw">end</span>']),
    ("zsh", 'echo "$HOME" # c',
     ['<span class="bu">echo</span> <span class="st">&quot;</span><span class="va">$HOME</span>'
      '<span class="st">&quot;</span> <span class="co"># c</span>']),
    ("typescript", "let a: number = 1;",
     ['let a<span class="op">:</span> <span class="dt">number</span> = <span class="dv">1</span>;']),
    ("Common Lisp", "(defun f (x) x) ; c",
     None),
]


@pytest.mark.parametrize("lang,code,want", SPAN_CASES)
def test_code_block_token_spans(lang, code, want):
    html = convert("json", "html", code_doc([lang], code), highlight_style="kate")
    assert html.startswith('<div class="sourceCode" id="cb1">')
    got = line_spans(html)
    assert len(got) == code.count("\n") + 1
    if want is not None:
        assert got == want
    else:
        assert '<span class="co">; c</span>' in got[0]


# Every byte HTML gives a meaning to is written as its entity inside and outside token spans,
# and control bytes pass through as they are.
ESCAPE_CASES = [
    ("rust", 'let s = "<&>\'"; // a < b && c > d',
     ['<span class="kw">let</span> s <span class="op">=</span> <span class="st">&quot;&lt;&amp;&gt;&#39;&quot;</span>'
      '<span class="op">;</span> <span class="co">// a &lt; b &amp;&amp; c &gt; d</span>']),
    ("markdown", 'Some <b>bold</b> & \'quoted\' "text"',
     ['Some &lt;b&gt;bold&lt;/b&gt; &amp; &#39;quoted&#39; &quot;text&quot;']),
    ("zsh", 'echo \'\x01\x02\x03\' && x="<>"',
     ['<span class="bu">echo</span> <span class="st">&#39;\x01\x02\x03&#39;</span> <span class="kw">&amp;&amp;</span> '
      '<span class="va">x</span><span class="op">=</span><span class="st">&quot;&lt;&gt;&quot;</span>']),
]


@pytest.mark.parametrize("lang,code,want", ESCAPE_CASES)
def test_highlighted_code_escapes_markup_bytes(lang, code, want):
    html = convert("json", "html", code_doc([lang], code), highlight_style="kate")
    assert line_spans(html) == want


def test_highlighted_inline_code_escapes_markup_bytes():
    doc = json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [
        {"t": "Para", "c": [{"t": "Code", "c": [["", ["rust"], []], 'if a < b && s == "x\'y" {}']}]}]})
    assert convert("json", "html", doc, highlight_style="kate") == (
        '<p><code\nclass="sourceCode rust"><span class="cf">if</span> a <span class="op">&lt;</span> b '
        '<span class="op">&amp;&amp;</span> s <span class="op">==</span> '
        '<span class="st">&quot;x&#39;y&quot;</span> <span class="op">{}</span></code></p>')


LONG_LINE_PEAK = r'''
import json, sys
from growth import peak_mib, reset_peak
from zurezor import convert
def doc(code):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {},
                       "blocks": [{"t": "CodeBlock", "c": [["", ["rust"], []], code]}]})
convert("json", "html", doc("x"), highlight_style="kate")
line = sys.argv[1] * (2_000_000 // len(sys.argv[1]))
text = doc(line)
reset_peak()
before = peak_mib()
convert("json", "html", text, highlight_style="kate")
print((peak_mib() - before) / 2.0)
'''


# A line too long to highlight is written out as one token: the memory it takes stays near the
# size of its escaped text (about 2 MB per MB for plain letters, 6 for "é<"), not the room the
# worst case of escaping would want.
@pytest.mark.parametrize("piece,bound", [("a", 4), ("é<", 9)])
def test_long_highlighted_line_memory_stays_near_its_output(piece, bound):
    assert float(run_child(LONG_LINE_PEAK, piece)) < bound


def test_unknown_language_and_switches_give_plain_code():
    plain = '<pre class="nosuch"><code>x = 1</code></pre>'
    assert convert("json", "html", code_doc(["nosuch"], "x = 1"), highlight_style="kate") == plain
    assert convert("json", "html", code_doc(["rust"], "fn"), no_highlight=True, highlight_style="kate") \
        == '<pre class="rust"><code>fn</code></pre>'
    assert convert("json", "html", code_doc(["rust"], "fn")) == '<pre class="rust"><code>fn</code></pre>'


def test_hostile_code_block_finishes():
    code = ("{[" * 4000 + "\n") * 20 + "(" * 100000
    html = convert("json", "html", code_doc(["markdown"], code), highlight_style="pygments")
    assert html.count('<span id="cb1-') == 21
    assert convert("json", "html", code_doc(["markdown"], code), highlight_style="pygments") == html


def test_hostile_code_blocks_cost_in_proportion_to_their_lines():
    line = "{[" * 2000 + "\n"
    scales(lambda n: code_doc(["markdown"], line * n),
           lambda doc: convert("json", "html", doc, highlight_style="pygments"), 8)


# ---- the same output on every run ------------------------------------------------------------

# Real code around a block whose lines cost far more than their allowance: the budget runs out
# inside it, and where it does decides what is highlighted after.
SAME_OUTPUT_DOC = blocks_doc(
    [("rust", "fn main() {\n    let x: u32 = 0x1F; // comment\n}\n" * 200),
     ("markdown", ("{[" * 3000 + "\n") * 24),
     ("zsh", 'for i in $(seq 1 3); do\n  echo "n=$i" # loop\ndone\n' * 200),
     ("markdown", "Some <b>bold</b> and <div class=\"x\">text</div> words\n" * 200)])


class CoresBusy:
    """Threads of this process that keep every core busy (hashing runs outside the interpreter
    lock) while the body of the `with` runs."""

    def __init__(self):
        self.stop = threading.Event()
        self.data = os.urandom(8 << 20)
        self.threads = [threading.Thread(target=self.spin, daemon=True) for _ in range(os.cpu_count() or 2)]

    def spin(self):
        while not self.stop.is_set():
            hashlib.sha256(self.data).digest()

    def __enter__(self):
        for t in self.threads:
            t.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        for t in self.threads:
            t.join()


def test_same_output_every_run_busy_or_not():
    first = convert("json", "html", SAME_OUTPUT_DOC, highlight_style="kate")
    # The budget ran out in the hostile block: some of it is plain, the blocks after it are not.
    hostile = first.split('<div class="sourceCode" id="cb2">')[1].split('<div class="sourceCode" id="cb3">')[0]
    assert '<span class="' not in hostile.split("\n")[-2]
    assert '<span class="va">$i</span>' in first and '<span class="op">' in first
    for _ in range(18):
        assert convert("json", "html", SAME_OUTPUT_DOC, highlight_style="kate") == first
    with CoresBusy():
        assert convert("json", "html", SAME_OUTPUT_DOC, highlight_style="kate") == first


# What a conversion works out about the definitions it uses is kept for the next one: the output,
# and where the budget runs out, must not depend on what the process converted before.
FIRST_IN_A_PROCESS = r'''
import hashlib, sys
from zurezor import convert
doc = sys.stdin.read()
print(hashlib.sha256(convert("json", "html", doc, highlight_style="kate").encode()).hexdigest())
'''

OTHER_LANGUAGES_DOC = blocks_doc(
    [("typescript", "const f = (a?: number) => a ?? 1;\n" * 300),
     ("tcl", 'proc p {x} { return [expr {$x + 1}] }\nputs "ok"\n' * 300),
     ("rust", "fn main() { let s = r#\"raw\"#; println!(\"{s}\"); }\n" * 300),
     ("markdown", "# Title\n\n```\ncode\n```\n* item `x`\n" * 300),
     ("zsh", 'for i in $(seq 1 3); do\n  echo "n=$i" # loop\ndone\n' * 100)])


def test_same_output_first_in_a_process_or_after_other_conversions():
    first = run_child(FIRST_IN_A_PROCESS, input=SAME_OUTPUT_DOC)
    convert("json", "html", OTHER_LANGUAGES_DOC, highlight_style="kate")
    for _ in range(3):
        later = convert("json", "html", SAME_OUTPUT_DOC, highlight_style="kate")
        assert hashlib.sha256(later.encode()).hexdigest() == first
        convert("json", "html", OTHER_LANGUAGES_DOC, highlight_style="pygments")
    assert hashlib.sha256(convert("json", "html", OTHER_LANGUAGES_DOC, highlight_style="kate").encode()) \
        .hexdigest() == run_child(FIRST_IN_A_PROCESS, input=OTHER_LANGUAGES_DOC)


# A long regular-expression literal in TypeScript: from each '?' in it the rule of a conditional
# expression looks ahead to the end of the line, and the first such searches of a conversion go
# from the interpreter to machine code. The tokens must not depend on where a search ran: the
# literal gives the same markup alone as after a block that sent the patterns to machine code.
LITERAL_PIECE = r"(?:\u{1F48B}\u200D)?|" + r"\u{1F469}\u{1F3FF}|\u{1F9D1}\u200D[\u{1F468}\u{1F469}]|" * 16
WARM_TERNARIES = "const v = a ? b : c; // x\n" * 40


def literal_line(size):
    return "  return /" + (LITERAL_PIECE * (size // len(LITERAL_PIECE) + 1))[:size] + "/gu;"


def block_markup(html, n):
    return html.split('<div class="sourceCode" id="cb%d">' % n)[1].split("</div>")[0].replace("cb%d" % n, "cbN")


@pytest.mark.parametrize("size,digest,spans", [(4000, "0d4a86f18cfc2dd9", 364), (12000, "3a223bc6722f4b21", 1092)])
def test_long_regex_literal_same_tokens_first_or_after_warm_patterns(size, digest, spans):
    line = literal_line(size)
    alone = block_markup(convert("json", "html", blocks_doc([("typescript", line)]), highlight_style="kate"), 1)
    after = block_markup(convert("json", "html", blocks_doc([("typescript", WARM_TERNARIES), ("typescript", line)]),
                                 highlight_style="kate"), 2)
    assert alone == after
    assert alone.count("<span class") == spans
    assert hashlib.sha256(alone.encode()).hexdigest()[:16] == digest


# ---- real code at volume ---------------------------------------------------------------------

# Real source files installed on machines of this kind, by the built-in definition that reads them.
REAL_CODE = [
    ("commonlisp", "/usr/share/emacs/*/lisp/**/*.el.gz"),
    ("markdown", "/usr/share/doc/**/*.md"),
    ("tcl", "/usr/share/tcltk/**/*.tcl"),
    ("m4", "/usr/share/aclocal/*.m4"),
    ("zsh", "/usr/share/zsh/**/_*"),
    ("zsh", "/usr/share/doc/**/*.sh"),
]


def real_code_blocks(total):
    """Code blocks of real source files, about `total` bytes; the files found are taken again
    when there are fewer."""
    found = []
    for lang, pattern in REAL_CODE:
        taken = 0
        for path in sorted(glob.glob(pattern, recursive=True)):
            if taken > total // 4:
                break
            try:
                raw = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
                code = raw.decode("utf-8")
            except (OSError, UnicodeDecodeError, EOFError):
                continue
            if "\0" in code or not code.strip():
                continue
            found.append((lang, code[:200_000]))
            taken += len(code)
    blocks, size = [], 0
    while found and size < total:
        for block in found:
            blocks.append(block)
            size += len(block[1])
            if size >= total:
                break
    return blocks


def test_four_megabytes_of_real_code_highlight_every_block():
    blocks = real_code_blocks(4 << 20)
    if not blocks:
        pytest.skip("no real source files found (Emacs Lisp, Markdown, Tcl, m4 or shell)")
    html = convert("json", "html", blocks_doc(blocks), highlight_style="kate")
    parts = re.split(r'<div class="sourceCode" id="cb\d+">', html)[1:]
    assert len(parts) == len(blocks)
    # Each block comes out as it does when highlighted alone, with an allowance of its own: the
    # budget of the whole document ran out nowhere.
    for i, (lang, code) in enumerate(blocks[:len(set(blocks))]):
        alone = convert("json", "html", code_doc([lang], code), highlight_style="kate")
        own = parts[i].rstrip("\n").replace("cb%d-" % (i + 1), "cb1-")
        assert own == alone.split('<div class="sourceCode" id="cb1">')[1], lang
        assert '<span class="' in parts[i], lang


def test_standalone_html_carries_theme_css_only_with_highlighted_code():
    page = convert("json", "html", code_doc(["rust"], "fn main() {}"), highlight_style="pygments", standalone=True)
    assert "    /* CSS for syntax highlighting */" in page
    assert "    code span.kw { color: #007020; font-weight: bold; } /* Keyword */" in page
    para = json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {},
                       "blocks": [{"t": "Para", "c": [{"t": "Str", "c": "x"}]}]})
    assert "CSS for syntax highlighting" not in convert("json", "html", para, highlight_style="pygments",
                                                         standalone=True)
    assert "CSS for syntax highlighting" not in convert("json", "html", code_doc(["rust"], "fn"), standalone=True)


def test_standalone_css_from_a_theme_file(tmp_path):
    path = tmp_path / "t.json"
    path.write_text(json.dumps({"text-color": "#010203", "background-color": None, "text-styles": {
        "Comment": {"text-color": "#00ff00", "italic": True, "bold": False, "underline": False}}}))
    page = convert("json", "html", code_doc(["zsh"], "echo hi # c"), highlight_style=str(path), standalone=True)
    assert "      { color: #010203; }\n" in page
    assert "    code span.co { color: #00ff00; font-style: italic; } /* Comment */" in page
    assert "span.kw" not in page
