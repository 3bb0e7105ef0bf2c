"""Safe by default: untrusted input (raw_html off) never yields live script in HTML, metadata
stays inside the attributes it is written into, files read for templates are bounded, and the
hostile inputs that once took super-linear time or memory stay cheap."""

import json
import os
import re
import subprocess
import sys

import pytest

from zurezor import convert
import growth

EMPTY = '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[]}'


# ---- template partials --------------------------------------------------------------------

def sparse(path, size):
    with open(path, "wb") as f:
        f.truncate(size)


PARTIAL_CHILD = r"""
import sys
from growth import peak_mib, reset_peak
from zurezor import convert
import growth
reset_peak()
before = peak_mib()
try:
    print(convert("json", "json", sys.argv[1], template="$%s()$" % sys.argv[2], template_dir=sys.argv[3]))
except RuntimeError as e:
    print(e)
print(peak_mib() - before)
"""


def test_partial_size_cap(tmp_path):
    # A comment fills the file, so the partial renders small whatever its size.
    (tmp_path / "max.json").write_bytes(b"ok$--" + b"a" * ((4 << 20) - 5))
    (tmp_path / "over.json").write_bytes(b"ok$--" + b"a" * ((4 << 20) - 4))
    sparse(tmp_path / "huge.json", 3 << 30)
    d = str(tmp_path)
    got = convert("json", "json", EMPTY, template="$max()$", template_dir=d)
    assert got == "ok"
    # Files past the cap are refused without being read: the process barely grows.
    for name in ("over", "huge"):
        out, mib = growth.run_child(PARTIAL_CHILD, EMPTY, name, d).splitlines()
        assert out == "template error: partial `%s` could not be found" % name
        assert float(mib) < 16, "%s: peak grew by %s MiB" % (name, mib)


# ---- super-linear paths ------------------------------------------------------------------

def test_unclosed_spans_are_linear():
    # 2.1 MB of unclosed span tags: as quick as the other flavours read it.
    n = 300000
    out = growth.scaled(lambda k: "<span>a" * k, lambda text: convert("markdown", "html5", text), n // 4)
    assert out == "<p>" + "<span>a" * n + "</p>"


@pytest.mark.parametrize("text,expected", [
    ("<span>a<span>b</span>", '<p><span>a<span>b</span></p>'),
    ("<span>a<span class=\"k\">b</span>c", '<p><span>a<span class="k">b</span>c</p>'),
    ("<span>a</span></span>b", '<p><span>a</span></span>b</p>'),
])
def test_unclosed_spans_keep_their_output(text, expected):
    assert convert("markdown", "html5", text) == expected


# Starts a child's code: peak_mib() is the peak of the child alone, in whole MiB (growth's
# shared probe, started afresh: a child of a large parent can otherwise report the parent's).
PEAK_PRELUDE = r"""
import growth
growth.reset_peak()

def peak_mib():
    return int(growth.peak_mib())
"""

NATIVE_CHILD = PEAK_PRELUDE + r"""
from zurezor import convert

n = 300000
doc = ('{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":' + '[{"t":"Div","c":[["",[],[]],' * n
       + '[]' + ']}]' * n + '}')
try:
    convert("json", "native", doc)
    print("converted")
except RuntimeError as e:
    print(e)
print(int(peak_mib()))
"""


def test_native_refuses_deep_indentation_before_building_it():
    # The indentation of a tree nested 300,000 deep would take far more than its budget: the
    # refusal comes before any of it is written, so the memory does not follow the budget.
    out = growth.run_child(NATIVE_CHILD).split("\n")
    assert out[0] == "rendering this document would produce output far larger than the document itself"
    assert int(out[1]) < 700, "peak %s MiB" % out[1]


# ---- input gates -------------------------------------------------------------------------

def json_doc(blocks, meta="{}"):
    return '{"roruzu-api-version":[1,23,1,2],"meta":%s,"blocks":%s}' % (meta, blocks)


@pytest.mark.parametrize("fmt,text", [
    ("json", json_doc('[{"t":"Para","c":[{"t":"Str","c":"a\\u0000b"}]}]')),
    ("json", json_doc('[{"t":"Para","c":[{"t":"Code","c":[["",[],[]],"a\\u0000b"]}]}]')),
    ("json", json_doc('[]', '{"k":{"t":"MetaString","c":"a\\u0000b"}}')),
    ("native", '[Para [Str "a\\0b"]]'),
    ("native", '[Para [Str "a\\NULb"]]'),
    ("native", '[Para [Str "a\\^@b"]]'),
    ("native", '[Para [Str "a\\x0b"]]'.replace("\\x0b", "\\x0\\&b")),
    ("native", '[Para [Str "a\x00b"]]'),
    ("native", '[Para [Code ("",[],[]) "a\\0b"]]'),
])
def test_nul_reads_as_replacement_character(fmt, text):
    tree = json.loads(convert(fmt, "json", text))
    assert "\x00" not in json.dumps(tree, ensure_ascii=False).replace("\\u0000", "\x00")
    assert "a\ufffdb" in json.dumps(tree, ensure_ascii=False)
    assert "\x00" not in convert(fmt, "html5", text)


@pytest.mark.parametrize("text,message", [
    ("ab\ud800c", "input is not valid Unicode: lone surrogate U+D800 at index 2"),
    ("\udfff", "input is not valid Unicode: lone surrogate U+DFFF at index 0"),
    ("\U0001F600 x \udc00", "input is not valid Unicode: lone surrogate U+DC00 at index 4"),
])
def test_lone_surrogate_message(text, message):
    with pytest.raises(RuntimeError) as e:
        convert("markdown", "html5", text)
    assert str(e.value) == message


# ---- untrusted input: raw_html off -------------------------------------------------------

from html.parser import HTMLParser  # noqa: E402

FLAVOURS = ["commonmark", "commonmark_x", "gfm", "markdown", "markdown_strict", "markdown_mmd",
            "markdown_phpextra", "markdown_github"]
WRITERS = ["html5", "html4", "revealjs"]

HOSTILE = {
    "script tag": "a <script>alert(1)</script> b\n\n<script>\nalert(2)\n</script>\n\n<img src=x onerror=alert(3)>\n",
    "raw attribute": "`<script>alert(1)</script>`{=html} and `<b onclick=alert(2)>`{=HTML5}\n\n"
                     "```{=html}\n<script>alert(3)</script>\n```\n",
    "javascript link": "[a](javascript:alert(1)) <javascript:alert(2)> ![i](javascript:alert(3))\n"
                       "[b](JavaScript:alert(4)) [c](vbscript:msgbox) [d](data:text/html,<script>alert(5)</script>)\n"
                       "[e](java&#x09;script:alert(6)) [f][r] ![g](data:image/svg+xml,<svg/onload=alert(7)>)\n\n"
                       "[r]: javascript:alert(8)\n",
    "onclick attribute": "<span onclick=\"alert(1)\">x</span> [y]{onclick=\"alert(2)\" ONMOUSEOVER=alert(3)}\n\n"
                         "<div onclick=\"alert(4)\">\nz\n</div>\n\n# H {onclick=alert(5)}\n\n"
                         "[l](u){onfocus=alert(6) style=\"background:url('javascript:alert(7)')\"}\n\n"
                         "::: {style=\"width: expression(alert(8))\"}\nw\n:::\n",
    "metadata in attributes": "---\nlang: '<b t=\"\" onclick=\"alert(1)\">'\ndir: '\" onclick=\"alert(2)'\n"
                              "keywords: ['\" onfocus=\"alert(3)', k]\ndescription: '<i x=\" onclick=\"alert(4)\">'\n"
                              "css: ['\" onload=\"alert(5)']\ntheme: '\" onload=\"alert(6)'\n"
                              "author: 'A \" onclick=\"alert(7)'\ndate: '\" onclick=\"alert(8)'\n"
                              "title: '<script>alert(9)</script>'\n---\n\ntext\n",
    "repeated attributes": "[x](http://ok){href=javascript:alert(1)} ![i](a.png){src=javascript:alert(2)}\n"
                           "[y](http://ok \"T\"){HREF=javascript:alert(3) Title=t} [z]{#a id=b .c class=d}\n\n"
                           "![j](b.png \"T\"){data-src=javascript:alert(4) alt=q}\n",
    "scripted styles": "[a]{style=\"x:expr/**/ession(alert(1))\"} [b]{style=\"behavior:url(a.htc)\"}\n"
                       "[c]{style=\"-moz-binding:url(a.xml#x)\"} [d]{style=\"color:red/*c*/\"}\n",
    "url attributes": "![i](a.png){srcset=\"a.png 1x, javascript:alert(1) 2x\" poster=javascript:alert(2)}\n"
                      "[b]{formaction=javascript:alert(3) data=javascript:alert(4) srcdoc=\"<script>alert(5)</script>\"}\n"
                      "[c]{href=javascript:alert(6) src=javascript:alert(7) background=javascript:alert(8)}\n\n"
                      "# S {data-background-iframe=javascript:alert(9)}\n",
    "page metadata": "---\ncss: ['javascript:alert(1)', ok.css]\nmathjax: true\n"
                     "mathjaxurl: 'https://example.org/x.js'\nkatex: true\nkatexurl: 'https://example.org/'\n"
                     "highlighting-css: '* { behavior: url(a.htc) }'\n---\n\n$x$\n",
}

OPTION_METADATA = [("lang", '" onclick="alert(10)'), ("description", '"><script>alert(11)</script>'),
                   ("keywords", '" x="'), ("author", '" onclick="alert(12)')]


def script_scheme(url):
    u = "".join(c for c in url if c not in "\t\n\r").lstrip(" \x00\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c"
                                                              "\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17"
                                                              "\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f").lower()
    if u.startswith(("javascript:", "vbscript:")):
        return True
    return u.startswith("data:") and not re.match(r"data:image/(png|gif|jpeg|webp)[;,]", u)


URL_ATTRIBUTES = {"href", "src", "data-src", "action", "formaction", "poster", "data", "background", "cite",
                  "longdesc", "lowsrc", "dynsrc", "codebase", "xlink:href"}
# What in a style could run or bind script, or hide a word that could: comments and escapes.
SCRIPTED_STYLE = re.compile(r"expression|behavior|-moz-binding|\\|/\*|url\(\s*['\"]?\s*(javascript|vbscript|data):")
# Where the page templates load their own scripts from.
SCRIPT_SOURCES = ("https://cdn.jsdelivr.net/", "https://unpkg.com/")


class LiveScript(HTMLParser):
    """Collects whatever in a page would run: script elements other than the template's own,
    event-handler attributes, script URLs and script in styles."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.found = []
        self.in_script = False

    def handle_starttag(self, tag, attrs):
        names = [name for name, _ in attrs]
        if len(set(names)) != len(names):
            # Browsers keep the first of two, other tools the last: the two may differ.
            self.found.append("%s repeats an attribute: %r" % (tag, names))
        for name, value in attrs:
            value = value or ""
            if name.startswith("on"):
                self.found.append("%s %s=%r" % (tag, name, value))
            if name in URL_ATTRIBUTES or name.startswith("data-background"):
                if script_scheme(value):
                    self.found.append("%s %s=%r" % (tag, name, value))
            if name in ("srcset", "imagesrcset", "ping") and any(
                    script_scheme(u) for u in re.split(r"[\s,]+", value) if u):
                self.found.append("%s %s=%r" % (tag, name, value))
            if name == "srcdoc" and value:
                self.found.append("%s srcdoc=%r" % (tag, value))
            if name == "style" and SCRIPTED_STYLE.search(value.lower()):
                self.found.append("%s style=%r" % (tag, value))
        if tag == "html":
            extra = [n for n, _ in attrs if n not in ("lang", "xml:lang", "dir") and not n.startswith("xmlns")]
            if extra:
                self.found.append("html attributes %r" % extra)
        if tag == "script":
            self.in_script = True
            src = dict(attrs).get("src")
            if src is not None and not src.startswith(SCRIPT_SOURCES):
                self.found.append("script src=%r" % src)

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag == "script":
            self.in_script = False

    def handle_endtag(self, tag):
        if tag == "script":
            self.in_script = False

    def handle_data(self, data):
        if self.in_script and "alert" in data:
            self.found.append("script text %r" % data)


def live_script(page):
    p = LiveScript()
    p.feed(page)
    p.close()
    return p.found


@pytest.mark.parametrize("writer", WRITERS)
@pytest.mark.parametrize("case", sorted(HOSTILE))
@pytest.mark.parametrize("flavour", FLAVOURS)
def test_untrusted_input_writes_no_live_script(flavour, case, writer):
    for opts in ({"standalone": True}, {"standalone": True, "metadata": OPTION_METADATA}, {}):
        page = convert(flavour + "-raw_html", writer, HOSTILE[case], **opts)
        assert live_script(page) == [], page


@pytest.mark.parametrize("case", sorted(HOSTILE))
def test_writer_spec_without_raw_html_is_untrusted_too(case):
    for flavour in ("markdown", "gfm"):
        for writer in ("html5-raw_html", "html4-raw_html"):
            page = convert(flavour, writer, HOSTILE[case], standalone=True, metadata=OPTION_METADATA)
            assert live_script(page) == [], page


RAW_JSON = json_doc('[{"t":"RawBlock","c":["html","<script>alert(1)</script>"]},'
                    '{"t":"Para","c":[{"t":"RawInline","c":["html5","<b onclick=alert(2)>"]},{"t":"Str","c":"x"},'
                    '{"t":"RawInline","c":["latex","\\\\x"]},'
                    '{"t":"Link","c":[["",[],[["onclick","q"],["data-k","v"]]],[{"t":"Str","c":"l"}],'
                    '["javascript:alert(3)",""]]}]}]')


@pytest.mark.parametrize("to,expected", [
    ("html5", '<script>alert(1)</script>\n<p><b onclick=alert(2)>x<a href="javascript:alert(3)" onclick="q"\n'
              'data-k="v">l</a></p>'),
    ("html5-raw_html", '<p>x<a href="" data-k="v">l</a></p>'),
    # XHTML 1.0 declares no data- attributes: html4 leaves them out.
    ("html4-raw_html", '<p>x<a href="">l</a></p>'),
    ("native", None),
])
def test_writer_raw_html_switch(to, expected):
    if expected is None:
        # Only HTML is made safe: other writers get the tree as it was read.
        assert "javascript:alert(3)" in convert("commonmark-raw_html", to, "[l](javascript:alert(3))")
        return
    assert convert("json", to, RAW_JSON) == expected


def styled_span(style):
    return json_doc('[{"t":"Para","c":[{"t":"Span","c":[["",[],[["style",%s]]],[{"t":"Str","c":"x"}]]}]}]'
                    % json.dumps(style))


FIGURE = '<figure>\n<img src="a.png" alt="i" />\n<figcaption aria-hidden="true">i</figcaption>\n</figure>'

# (name, input format, input, output format, expected): the safe form of each.
SAFE_FORMS = [
    # A key-value never repeats an attribute the element has, trusted or not.
    ("href repeated", "markdown-raw_html", "[x](http://ok){href=javascript:alert(1)}", "html5",
     '<p><a href="http://ok">x</a></p>'),
    ("href repeated, trusted", "markdown", "[x](http://ok){href=javascript:alert(1)}", "html5",
     '<p><a href="http://ok">x</a></p>'),
    ("href repeated in capitals", "markdown", "[x](http://ok){HREF=javascript:alert(1)}", "html4",
     '<p><a href="http://ok">x</a></p>'),
    ("src repeated", "markdown-raw_html", "![i](a.png){src=javascript:alert(1)}", "html5", FIGURE),
    ("src repeated, trusted", "markdown", "![i](a.png){src=javascript:alert(1)}", "html5", FIGURE),
    ("title written after", "markdown", '[x](u "T"){title=Z}', "html5", '<p><a href="u" title="T">x</a></p>'),
    ("alt written after", "markdown", "![i](a.png){alt=Z}", "html4",
     '<div class="float">\n<img src="a.png" alt="i" />\n<div class="figcaption">i</div>\n</div>'),
    ("data-src of reveal.js", "markdown", "![i](a.png){data-src=b.png}", "revealjs",
     '<section class="slide level6">\n\n<figure>\n<img data-src="a.png" alt="i" />\n'
     '<figcaption aria-hidden="true">i</figcaption>\n</figure>\n</section>'),
    ("id and class repeated", "markdown", "[x]{#a id=b .c class=d}", "html4", '<p><span id="a" class="c">x</span></p>'),
    ("cell align repeated", "json",
     json_doc('[{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignRight"},{"t":"ColWidthDefault"}]],'
              '[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[["align","left"],["style","x:y"]]],'
              '{"t":"AlignRight"},1,1,[]]]]]]],[["",[],[]],[]]]}]'),
     "html4", '<table>\n<tbody>\n<tr>\n<td align="right" style="x:y"></td>\n</tr>\n</tbody>\n</table>'),
    ("markdown's own HTML", "markdown", '[x](http://ok "T"){href=javascript:alert(1) title=Z #i id=j}',
     "markdown_strict", '<a href="http://ok" id="i" title="T">x</a>'),
    # Styles that could run script, or hide a word that could, are dropped when untrusted.
    ("comment in a style", "json", styled_span("x:expr/**/ession(alert(1))"), "html5-raw_html",
     "<p><span>x</span></p>"),
    ("escape in a style", "json", styled_span("x:expr\\65ssion(alert(1))"), "html5-raw_html",
     "<p><span>x</span></p>"),
    ("behavior", "json", styled_span("behavior: url(a.htc)"), "html4-raw_html", "<p><span>x</span></p>"),
    ("-moz-binding", "markdown-raw_html", '[x]{style="-moz-binding:url(a.xml#x)"}', "revealjs",
     '<section class="slide level6">\n\n<p><span>x</span></p>\n</section>'),
    ("plain style kept", "json", styled_span("color: red; width: 2em"), "html5-raw_html",
     '<p><span style="color: red; width: 2em">x</span></p>'),
    ("scripted style kept when trusted", "json", styled_span("x:expr/**/ession(1)"), "html5",
     '<p><span style="x:expr/**/ession(1)">x</span></p>'),
    # URL attributes are cleaned as link targets are.
    ("srcset and friends", "markdown-raw_html",
     '![i](a.png){srcset="a.png 1x, javascript:alert(1) 2x" poster=javascript:alert(2) '
     'data=javascript:alert(3) formaction=javascript:alert(4) srcdoc="<b>x</b>"}', "html5",
     '<figure>\n<img src="a.png" srcset="" poster="" data="" formaction="" srcdoc=""\nalt="i" />\n'
     '<figcaption aria-hidden="true">i</figcaption>\n</figure>'),
    ("safe srcset kept", "markdown-raw_html", '![i](a.png){srcset="a.png 1x, data:image/png;base64,AA 2x"}',
     "html5", '<figure>\n<img src="a.png" srcset="a.png 1x, data:image/png;base64,AA 2x"\nalt="i" />\n'
              '<figcaption aria-hidden="true">i</figcaption>\n</figure>'),
    ("reveal.js background", "markdown-raw_html", "# S {data-background-iframe=javascript:alert(1)}\n\nx",
     "revealjs", '<section id="s" class="slide level1" data-background-iframe="">\n'
                 '<h1 data-background-iframe="">S</h1>\n<p>x</p>\n</section>'),
]


@pytest.mark.parametrize("name,src,text,to,expected", SAFE_FORMS, ids=[c[0] for c in SAFE_FORMS])
def test_safe_forms(name, src, text, to, expected):
    assert convert(src, to, text) == expected


@pytest.mark.parametrize("to", ["html5", "html4", "markdown_strict"])
def test_many_key_values_stay_linear(to):
    # Every key-value is checked against the element's names: a hashed set, not a scan.
    from growth import scales
    make = lambda n: "[x](u){" + " ".join("k%d=v K%d=w" % (i, i) for i in range(n)) + "}"
    scales(make, lambda text: convert("markdown", to, text), 10000)


PAGE_META = ("---\ncss: ['javascript:alert(1)', ok.css, ' JavaScript:alert(2)']\nmathjax: true\n"
             "mathjaxurl: 'https://example.org/x.js'\nkatex: true\nkatexurl: 'https://example.org/'\n"
             "highlighting-css: '* { behavior: url(a.htc) }'\n---\n\n$x$\n")


@pytest.mark.parametrize("to", ["html5", "html4", "revealjs"])
def test_untrusted_metadata_sets_no_script_or_style(to):
    page = convert("markdown-raw_html", to, PAGE_META, standalone=True)
    links = re.findall(r'<link rel="stylesheet" href="([^"]*)"', page)
    assert [u for u in links if not u.startswith("https://unpkg.com/")] == ["ok.css"]
    assert "example.org" not in page and "behavior" not in page
    # The caller's own math method still gets its script.
    page = convert("markdown-raw_html", to, PAGE_META, standalone=True, math_method="mathjax")
    assert re.search(r'<script defer="" src="https://cdn.jsdelivr.net/npm/mathjax', page)
    trusted = convert("markdown", to, "---\ncss: 'javascript:x'\n---\n\nx\n", standalone=True)
    assert 'href="javascript:x"' in trusted


@pytest.mark.parametrize("to", ["epub3", "epub2"])
@pytest.mark.parametrize("case", sorted(HOSTILE))
def test_untrusted_epub_chapters_write_no_live_script(case, to):
    import io
    import zipfile
    book = zipfile.ZipFile(io.BytesIO(convert("markdown-raw_html", to, HOSTILE[case])))
    for name in book.namelist():
        if name.endswith((".xhtml", ".html")):
            page = book.read(name).decode("utf-8")
            assert live_script(page) == [], (name, page)


@pytest.mark.parametrize("flavour", FLAVOURS)
def test_raw_html_on_is_unchanged(flavour):
    text = "a <b onclick=\"q\">x</b> [l](javascript:alert(1))"
    assert convert(flavour, "html5", text) == '<p>a <b onclick="q">x</b> <a href="javascript:alert(1)">l</a></p>'


@pytest.mark.parametrize("flavour,text,expected", [
    ("commonmark", "<div onclick=\"q\">\nhi\n</div>\n", '<p>&lt;div onclick="q"&gt; hi &lt;/div&gt;</p>'),
    ("gfm", "x <script>y</script>", "<p>x &lt;script&gt;y&lt;/script&gt;</p>"),
    ("commonmark_x", "`<b>`{=html}x `\\y`{=latex}\n\n```{=html}\n<i>\n```\n\n```{=latex}\n\\z\n```\n", "<p>x </p>"),
])
def test_raw_html_off_reads_text(flavour, text, expected):
    assert convert(flavour + "-raw_html", "html5", text) == expected


# ---- highlighted code on a standalone page -----------------------------------------------

THEME_BACKGROUNDS = {"breezedark": "#232629", "espresso": "#2a211c", "zenburn": "#303030",
                     "tango": "#f8f8f8", "kate": "#ffffff"}
CODE_DOC = "```rust\nfn main() {\n    let x = 1; // one\n}\n```\n"


def css_rules(page):
    style = re.search(r"<style[^>]*>(.*?)</style>", page, re.S).group(1)
    style = re.sub(r"/\*.*?\*/", "", style, flags=re.S)
    style = re.sub(r"@media[^{]*\{(.*?\})\s*\}", "", style, flags=re.S)
    for m in re.finditer(r"([^{}]+)\{([^}]*)\}", style):
        for selector in m.group(1).split(","):
            decls = dict((d.split(":", 1)[0].strip(), d.split(":", 1)[1].strip())
                         for d in m.group(2).split(";") if ":" in d)
            yield selector.strip(), decls


def background_of(page, candidates):
    """The background colour the cascade gives an element that the selectors in `candidates`
    (selector -> specificity) match: highest specificity, then the later rule."""
    best = None
    for order, (selector, decls) in enumerate(css_rules(page)):
        if selector not in candidates:
            continue
        for prop in ("background-color", "background"):
            if prop in decls:
                key = (candidates[selector], order)
                if best is None or key > best[0]:
                    best = (key, decls[prop])
    return best[1] if best else None


PRE = {"pre": (0, 1), "pre.sourceCode": (1, 1), "div.sourceCode pre": (1, 2)}
DIV = {"div.sourceCode": (1, 1), "div": (0, 1)}


@pytest.mark.parametrize("writer", ["html5", "html4"])
@pytest.mark.parametrize("theme", sorted(THEME_BACKGROUNDS))
def test_theme_background_reaches_code(writer, theme):
    page = convert("markdown", writer, CODE_DOC, standalone=True, highlight_style=theme)
    assert 'class="sourceCode' in page
    assert background_of(page, DIV) == THEME_BACKGROUNDS[theme]
    assert background_of(page, PRE) in (THEME_BACKGROUNDS[theme], "transparent", "none", "inherit")


@pytest.mark.parametrize("writer", ["html5", "html4"])
def test_theme_without_background_keeps_the_page_style(writer):
    page = convert("markdown", writer, CODE_DOC, standalone=True, highlight_style="pygments")
    assert background_of(page, PRE) == "#f6f6f6"
    assert "pre.sourceCode { background" not in page


def png_pixels(data):
    """RGB(A) pixels of an 8-bit, non-interlaced PNG, as a list of (r, g, b) tuples."""
    import struct
    import zlib
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width, height, ctype = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and ctype in (2, 6)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 3 if ctype == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return [tuple(r[x * bpp:x * bpp + 3]) for r in rows for x in range(width)]


def chromium():
    import shutil
    for name in ("chromium", "chromium-browser", "google-chrome", "chrome-headless-shell"):
        if shutil.which(name):
            return shutil.which(name)
    return None


@pytest.mark.parametrize("writer", ["html5", "html4"])
@pytest.mark.parametrize("theme", ["breezedark", "zenburn", "espresso"])
def test_dark_theme_in_a_browser(tmp_path, writer, theme):
    browser = chromium()
    if not browser:
        pytest.skip("chromium not installed")
    page = convert("markdown", writer, CODE_DOC * 6, standalone=True, highlight_style=theme)
    (tmp_path / "page.html").write_text(page, encoding="utf-8")
    shot = tmp_path / "shot.png"
    subprocess.run([browser, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                    "--window-size=800,600", "--screenshot=%s" % shot, (tmp_path / "page.html").as_uri()],
                   capture_output=True, timeout=120)
    pixels = png_pixels(shot.read_bytes())
    bg = THEME_BACKGROUNDS[theme]
    want = tuple(int(bg[i:i + 2], 16) for i in (1, 3, 5))
    share = sum(1 for p in pixels if p == want) / len(pixels)
    assert share > 0.2, "theme background on %.1f%% of the page" % (100 * share)


# ---- math scripts and the reveal.js page -------------------------------------------------

MATHJAX = "https://cdn.jsdelivr.net/npm/mathjax@3/es5/tex-chtml-full.js"
KATEX = "https://cdn.jsdelivr.net/npm/katex@0.16/dist/"


@pytest.mark.parametrize("writer", ["html5", "html4", "revealjs"])
@pytest.mark.parametrize("method,url,present", [
    ("mathjax", None, ['<script defer="" src="%s" type="text/javascript"></script>' % MATHJAX]),
    ("katex", None, ['<script defer="" src="%skatex.min.js"></script>' % KATEX,
                     '<link rel="stylesheet" href="%skatex.min.css" />' % KATEX]),
    ("mathjax", "https://m.example/mj.js", ['src="https://m.example/mj.js"']),
    ("katex", "https://k.example/", ['src="https://k.example/katex.min.js"']),
])
def test_math_scripts_have_a_source(writer, method, url, present):
    opts = {"math_method": method}
    if url:
        opts["math_url"] = url
    page = convert("markdown", writer, "# S\n\n$x^2$\n", standalone=True, **opts)
    for text in present:
        assert text in page
    assert 'src=""' not in page and 'href=""' not in page


def test_revealjs_katex_renders_delimited_math():
    page = convert("markdown", "revealjs", "# S\n\n$x$\n", standalone=True, math_method="katex")
    assert ('<script defer="" src="%scontrib/auto-render.min.js" onload="renderMathInElement(document.body);">'
            '</script>' % KATEX) in page
    assert '<span class="math inline">\\(x\\)</span>' in page


def test_revealjs_highlighting_css():
    page = convert("markdown", "revealjs", "# S\n\n" + CODE_DOC, standalone=True, highlight_style="breezedark")
    assert '<span class="kw">' in page or '<span class="fu">' in page
    css = re.search(r"<style>\n(.*?)\n</style>", page, re.S)
    assert css and "code span.kw { color: #cfcfc2; font-weight: bold; } /* Keyword */" in css.group(1)
    assert page.index("<style>") > page.index('id="theme"')
    plain = convert("markdown", "revealjs", "# S\n\n" + CODE_DOC, standalone=True)
    assert "<style>" not in plain and "<script defer" not in plain


def test_demo_highlights_its_code():
    root = os.path.join(os.path.dirname(__file__), "..", "..")
    page = subprocess.run([sys.executable, os.path.join(root, "tools", "demo.py")], capture_output=True,
                          text=True, timeout=120, check=True).stdout
    assert '<div class="sourceCode"' in page
    assert re.search(r'<span class="(kw|fu|dt)">', page)
    assert "code span.kw {" in page
    assert '<nav id="TOC"' in page


@pytest.mark.parametrize("opts", [{"math_method": "katex"}, {"math_method": "mathjax"}, {}])
def test_revealjs_page_parses_strictly(opts):
    html5lib = pytest.importorskip("html5lib", reason="html5lib is not installed")
    page = convert("markdown", "revealjs", "---\ntitle: T\nlang: en\n---\n\n# S\n\n$x$\n\n" + CODE_DOC,
                   standalone=True, highlight_style="zenburn", **opts)
    html5lib.HTMLParser(strict=True).parse(page)


def test_html4_page_with_dark_theme_is_well_formed_xml():
    import xml.dom.minidom
    page = convert("markdown", "html4", "---\ntitle: T\ndescription: 'a \"b\" <c>'\n---\n\n" + CODE_DOC,
                   standalone=True, highlight_style="breezedark", math_method="mathjax")
    xml.dom.minidom.parseString(page.encode("utf-8"))


# ---- package archives --------------------------------------------------------------------

def overlapping_archive(records, first=()):
    """A ZIP archive whose `records` central records (after the real entries `first`, a list of
    (name, bytes)) all point at one deflated entry of 200 KiB of zeros: a few hundred KB that
    claim records x 200 KiB once inflated."""
    import struct
    import zlib
    local, central = bytearray(), bytearray()

    def entry(name, data, method, stored, offset_of=None):
        offset = len(local) if offset_of is None else offset_of
        crc = zlib.crc32(data)
        fields = struct.pack("<HHHHHIIIHH", 20, 0, method, 0, 0, crc, len(stored), len(data), len(name), 0)
        if offset_of is None:
            local.extend(b"PK\x03\x04" + fields + name + stored)
        central.extend(b"PK\x01\x02" + struct.pack("<H", 20) + fields + struct.pack("<HHHII", 0, 0, 0, 0, offset)
                       + name)
        return offset

    for name, data in first:
        entry(name.encode(), data, 0, data)
    zeros = b"\0" * (200 << 10)
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = packer.compress(zeros) + packer.flush()
    shared = entry(b"z0", zeros, 8, packed)
    for i in range(1, records):
        entry(b"z%d" % i, zeros, 8, packed, offset_of=shared)
    count = len(first) + records
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, count, count, len(central), len(local), 0)
    return bytes(local + central + end)


EPUB_FIRST = [("mimetype", b"application/epub+zip"),
              ("META-INF/container.xml",
               b'<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:'
               b'container"><rootfiles><rootfile full-path="p.opf" media-type="application/oebps-package+xml"/>'
               b'</rootfiles></container>')]
BOMB = overlapping_archive(5000, EPUB_FIRST)
BOUND_MESSAGE = "container error: zip archive inflates to more than 67108864 bytes"


# Every package read takes one bound, max(64 MiB, 100 x the archive): 5,000 records of 200 KiB
# (a gigabyte) in 300 KB stop at 64 MiB.
@pytest.mark.parametrize("how", ["epub", "docx", "odt", "docx_reference_doc"])
def test_archive_bound_is_one_for_every_package(how):
    assert len(BOMB) < 400_000
    with pytest.raises(RuntimeError) as e:
        if how == "docx_reference_doc":
            convert("markdown", "docx", "x", docx_reference_doc=BOMB)
        else:
            convert(how, "json", BOMB)
    assert str(e.value) == BOUND_MESSAGE


ARCHIVE_CHILD = PEAK_PRELUDE + r"""
import sys
from zurezor import convert
sys.path.insert(0, sys.argv[1])
from test_safety import BOMB

try:
    convert("epub", "json", BOMB)
except RuntimeError as e:
    print(e)
print(peak_mib())
"""


def test_archive_bound_keeps_the_peak_small():
    from growth import run_child
    message, peak = run_child(ARCHIVE_CHILD, os.path.dirname(__file__)).splitlines()
    assert message == BOUND_MESSAGE
    assert int(peak) < 400, "peak %s MiB" % peak


# ---- output that outgrows its document ---------------------------------------------------

# Each shape is about a megabyte (the MediaWiki page 128 KB); its output, built in full, would
# take gigabytes. The output budget is charged as the text grows, so each ends with the budget
# error having built little of it.
GROWTH_CHILD = PEAK_PRELUDE + r"""
import sys
from zurezor import convert

HEAD = '{"roruzu-api-version":[1,23,1,2],"meta":%s,"blocks":%s}'

def title_nested(depth):
    # A title whose metadata map nests `depth` deep: YAML front matter indents every level.
    value = '{"t":"MetaMap","c":{"k":' * depth + '{"t":"MetaString","c":"x"}' + '}}' * depth
    return HEAD % ('{"title":%s}' % value, "[]")

def tables_in_cells(depth):
    # A one-column table whose only cell holds such a table, `depth` deep.
    cell = ('{"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]],'
            '[["",[],[]],[]],[[["",[],[]],0,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,1,[')
    close = ']]]]]]],[["",[],[]],[]]]}'
    return HEAD % ("{}", "[" + cell * depth + '{"t":"Plain","c":[{"t":"Str","c":"x"}]}' + close * depth + "]")

def wiki_tables(depth, cells):
    # MediaWiki tables nested `depth` deep, each with a row of `cells` cells before the next.
    row = "{|\n|" + " || ".join("c%d" % i for i in range(cells)) + "\n|-\n|\n"
    return row * depth + "x\n" + "|}\n" * depth

shape, to = sys.argv[1], sys.argv[2]
if shape == "title":
    src, text, opts = "json", title_nested(40000), {"standalone": True}
elif shape == "tables":
    src, text, opts = "json", tables_in_cells(5000), {}
else:
    src, text, opts = "mediawiki", wiki_tables(64, 250), {}
assert 100_000 < len(text) < 1_100_000, len(text)
try:
    convert(src, to, text, **opts)
    print("converted")
except RuntimeError as e:
    print(e)
print(peak_mib())
"""

GROWTH_SHAPES = [("title", "markdown"), ("title", "gfm"), ("title", "commonmark_x"), ("title", "html5"),
                 ("tables", "rst"), ("wiki", "markdown"), ("wiki", "rst")]


@pytest.mark.parametrize("shape,to", GROWTH_SHAPES, ids=["%s-%s" % c for c in GROWTH_SHAPES])
def test_output_outgrowing_its_document_stops_early(shape, to):
    from growth import run_child
    message, peak = run_child(GROWTH_CHILD, shape, to, timeout=120).splitlines()
    if (shape, to) == ("title", "html5"):
        # HTML writes the nested map as its text: no indentation multiplies it.
        assert message == "converted"
    else:
        assert message == "rendering this document would produce output far larger than the document itself"
    assert int(peak) < 1024, "peak %s MiB" % peak
