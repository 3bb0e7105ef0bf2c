"""The html, html5 and html4 writers end to end, from document trees given as JSON: every block
and inline kind, both flavours, tables, notes, math methods, wrap modes, code blocks, standalone
pages, deep nesting and hostile attribute keys."""

import difflib
import json

import pytest

from zurezor import convert
import growth
from trees import square_table_doc

# ---- tree builders ---------------------------------------------------------------------------


def A(id="", classes=(), kv=()):
    return [id, list(classes), [list(p) for p in kv]]


NOATTR = A()
SP = {"t": "Space"}
SB = {"t": "SoftBreak"}
LB = {"t": "LineBreak"}


def S(text):
    return {"t": "Str", "c": text}


def W(text):
    """Words separated by Space inlines."""
    out = []
    for i, w in enumerate(text.split(" ")):
        if i:
            out.append(SP)
        out.append(S(w))
    return out


def I(tag, c=None):
    return {"t": tag} if c is None else {"t": tag, "c": c}


def Para(*inl):
    return I("Para", list(inl))


def Plain(*inl):
    return I("Plain", list(inl))


def Header(level, inl, attr=NOATTR):
    return I("Header", [level, attr, inl])


def Code(text, attr=NOATTR):
    return I("CodeBlock", [attr, text])


def Note(*blocks):
    return I("Note", list(blocks))


def Link(inl, url, title="", attr=NOATTR):
    return I("Link", [attr, inl, [url, title]])


def Image(inl, url, title="", attr=NOATTR):
    return I("Image", [attr, inl, [url, title]])


def Math(kind, tex):
    return I("Math", [I(kind), tex])


def Cell(blocks, align="AlignDefault", rs=1, cs=1, attr=NOATTR):
    return [attr, I(align), rs, cs, blocks]


def Row(cells, attr=NOATTR):
    return [attr, cells]


def Table(colspecs, head=(), bodies=(), foot=(), caption=None, attr=NOATTR):
    return I("Table", [attr, [None, caption or []], colspecs, [NOATTR, list(head)], list(bodies),
                       [NOATTR, list(foot)]])


def Body(rows, head=(), rhc=0, attr=NOATTR):
    return [attr, rhc, list(head), list(rows)]


def Col(align="AlignDefault", width=None):
    return [I(align), I("ColWidthDefault") if width is None else I("ColWidth", width)]


def doc(blocks):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": blocks})


def render(blocks, to="html", **opts):
    return convert("json", to, doc(blocks), **opts)


def check(got, expected):
    if got != expected:
        diff = "\n".join(difflib.unified_diff(expected.splitlines(), got.splitlines(), "expected", "got",
                                              lineterm=""))
        pytest.fail("output differs:\n" + diff + "\n--- got:\n" + got)


# ---- blocks -----------------------------------------------------------------------------------

BLOCK_CASES = [
    ("para", [Para(*W("Hello world"))], {}, "<p>Hello world</p>"),
    ("empty para vanishes", [Para(S("a")), Para(), Para(S("b"))], {}, "<p>a</p>\n<p>b</p>"),
    ("plain", [Plain(S("x"))], {}, "x"),
    ("line block", [I("LineBlock", [[S("a")], [S("b")]])], {},
     '<div class="line-block">a<br />\nb</div>'),
    ("block quote", [I("BlockQuote", [Para(S("q"))])], {}, "<blockquote>\n<p>q</p>\n</blockquote>"),
    ("raw html block", [I("RawBlock", ["html", "<x-y>\u0002</x-y>"])], {}, "<x-y>\u0002</x-y>"),
    ("raw HTML upper case dropped", [I("RawBlock", ["HTML", "<b>"]), Para(S("a"))], {}, "<p>a</p>"),
    ("raw latex dropped", [I("RawBlock", ["latex", "\\x"])], {}, ""),
    ("horizontal rule", [I("HorizontalRule")], {}, "<hr />"),
    ("header with attrs", [Header(2, W("A b"), A("sec", ["x"], [("foo", "1")]))], {},
     '<h2 class="x" data-foo="1" id="sec">A b</h2>'),
    ("header level clamped", [Header(9, [S("a")]), Header(0, [S("b")])], {}, "<h6>a</h6>\n<h1>b</h1>"),
    ("header html4 keeps universal keys", [Header(1, [S("a")], A("i", ["c"], [("foo", "1"), ("lang", "de")]))],
     {"to": "html4"}, '<h1 class="c" lang="de" id="i">a</h1>'),
    ("definition list", [I("DefinitionList", [[[S("t")], [[Para(S("d"))]]]])], {},
     "<dl>\n<dt>t</dt>\n<dd>\n<p>d</p>\n</dd>\n</dl>"),
    ("div", [I("Div", [A("d", ["c"]), [Para(S("x"))]])], {}, '<div id="d" class="c">\n<p>x</p>\n</div>'),
    ("div section stays div", [I("Div", [A("", ["section"]), [Plain(S("x"))]])], {},
     '<div class="section">\nx\n</div>'),
]


@pytest.mark.parametrize("name,blocks,opts,expected", BLOCK_CASES, ids=[c[0] for c in BLOCK_CASES])
def test_blocks(name, blocks, opts, expected):
    opts = dict(opts)
    check(render(blocks, opts.pop("to", "html"), **opts), expected)


LIST_CASES = [
    ("bullet", I("BulletList", [[Plain(S("a"))], [Plain(S("b"))]]), "html", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>"),
    ("ordered decimal html5", I("OrderedList", [[1, I("Decimal"), I("Period")], [[Plain(S("a"))]]]), "html",
     '<ol type="1">\n<li>a</li>\n</ol>'),
    ("ordered alpha html4", I("OrderedList", [[3, I("LowerAlpha"), I("OneParen")], [[Plain(S("a"))]]]), "html4",
     '<ol start="3" style="list-style-type: lower-alpha">\n<li>a</li>\n</ol>'),
    ("ordered example", I("OrderedList", [[1, I("Example"), I("TwoParens")], [[Plain(S("a"))]]]), "html",
     '<ol class="example" type="1">\n<li>a</li>\n</ol>'),
    ("ordered default style", I("OrderedList", [[1, I("DefaultStyle"), I("DefaultDelim")], [[Para(S("a"))]]]),
     "html", "<ol>\n<li><p>a</p></li>\n</ol>"),
    ("task list", I("BulletList", [[Plain(S("\u2610"), SP, S("todo"))], [Para(S("\u2612"), SP, S("done"))]]),
     "html",
     '<ul class="task-list">\n<li><label><input type="checkbox" />todo</label></li>\n'
     '<li><p><label><input type="checkbox" checked="" />done</label></p></li>\n</ul>'),
    ("mixed task list has no class",
     I("BulletList", [[Plain(S("\u2610"), SP, S("a"))], [Plain(S("b"))]]), "html",
     '<ul>\n<li><label><input type="checkbox" />a</label></li>\n<li>b</li>\n</ul>'),
    ("task item with further blocks", I("BulletList", [[Plain(S("\u2610"), SP, S("a")), Para(S("more"))]]),
     "html", '<ul class="task-list">\n<li><label><input type="checkbox" />a</label>\n<p>more</p></li>\n</ul>'),
]


@pytest.mark.parametrize("name,block,to,expected", LIST_CASES, ids=[c[0] for c in LIST_CASES])
def test_lists(name, block, to, expected):
    check(render([block], to), expected)


# ---- inlines ----------------------------------------------------------------------------------

INLINE_CASES = [
    ("str escaping", [S('a<b & "c" \'d\'')], "html", "a&lt;b &amp; \"c\" 'd'"),
    ("emphasis family", [I("Emph", [S("e")]), I("Strong", [S("s")]), I("Underline", [S("u")]),
                         I("Strikeout", [S("k")]), I("Superscript", [S("p")]), I("Subscript", [S("b")])],
     "html", "<em>e</em><strong>s</strong><u>u</u><del>k</del><sup>p</sup><sub>b</sub>"),
    ("small caps", [I("SmallCaps", [S("x")])], "html", '<span class="smallcaps">x</span>'),
    ("quotes", [I("Quoted", [I("SingleQuote"), [S("a")]]), I("Quoted", [I("DoubleQuote"), [S("b")]])], "html",
     "\u2018a\u2019\u201cb\u201d"),
    ("line break", [S("a"), LB, S("b")], "html", "a<br />\nb"),
    ("inline code", [I("Code", [A("", ["py"]), "x < 1"])], "html", '<code class="py">x &lt; 1</code>'),
    ("link url escaped", [Link([S("t")], 'a<b & "c"', title="T 'x'")], "html",
     '<a href="a&lt;b &amp; &quot;c&quot;" title="T &#39;x&#39;">t</a>'),
    ("link in link becomes span", [Link([S("a"), Link([S("b")], "/in", attr=A("i")), S("c")], "/out")], "html",
     '<a href="/out">a<span id="i">b</span>c</a>'),
    ("image no alt", [Image([], "p.png")], "html", '<img src="p.png" />'),
    ("image alt and size", [Image([S("a"), SP, S("b")], "p.png", attr=A("", [], [("width", "50%"), ("height", "20")]))],
     "html", '<img src="p.png" style="width:50.0%" height="20" alt="a b" />'),
    ("cite html5", [I("Cite", [[{"citationId": "doe", "citationPrefix": [], "citationSuffix": [],
                                  "citationMode": I("NormalCitation"), "citationNoteNum": 0, "citationHash": 0}],
                                [S("[@doe]")]])], "html",
     '<span class="citation" data-cites="doe">[@doe]</span>'),
    ("cite html4", [I("Cite", [[{"citationId": "doe", "citationPrefix": [], "citationSuffix": [],
                                  "citationMode": I("NormalCitation"), "citationNoteNum": 0, "citationHash": 0}],
                                [S("x")]])], "html4", '<span class="citation">x</span>'),
    ("span plain", [I("Span", [NOATTR, [S("x")]])], "html", "<span>x</span>"),
    ("span mark", [I("Span", [A("", ["mark", "x"]), [S("y")]])], "html", '<mark class="x">y</mark>'),
    ("span kbd and dfn", [I("Span", [A("i", ["kbd", "dfn"]), [S("y")]])], "html", '<kbd id="i"><dfn>y</dfn></kbd>'),
    ("span underline", [I("Span", [A("", ["underline"]), [S("y")]])], "html", "<u>y</u>"),
    ("span underline with id", [I("Span", [A("s", ["underline"]), [S("y")]])], "html", '<span id="s"><u>y</u></span>'),
    ("raw inline html", [I("RawInline", ["html5", "<b>"]), S("x")], "html", "<b>x"),
    ("raw inline other", [I("RawInline", ["tex", "<b>"]), S("x")], "html", "x"),
    ("control characters survive", [S("a\u0001b\u0002c\u0003d")], "html", "a\u0001b\u0002c\u0003d"),
]


@pytest.mark.parametrize("name,inlines,to,expected", INLINE_CASES, ids=[c[0] for c in INLINE_CASES])
def test_inlines(name, inlines, to, expected):
    check(render([Plain(*inlines)], to), expected)


MATH_CASES = [
    ("plain", {}, [Math("InlineMath", "x + y")], '<span class="math inline">\\(x + y\\)</span>'),
    ("mathjax", {"math_method": "mathjax", "math_url": "https://example.org/mj.js"},
     [Math("DisplayMath", "a<b")], '<span class="math display">\\[a&lt;b\\]</span>'),
    ("katex", {"math_method": "katex"}, [Math("InlineMath", "x + y")], '<span class="math inline">x + y</span>'),
    ("katex display", {"math_method": "katex", "math_url": "https://example.org/k/"},
     [Math("DisplayMath", "z")], '<span class="math display">z</span>'),
]


@pytest.mark.parametrize("name,opts,inlines,expected", MATH_CASES, ids=[c[0] for c in MATH_CASES])
def test_math(name, opts, inlines, expected):
    check(render([Plain(*inlines)], **opts), expected)


def test_long_math_wraps_at_its_spaces():
    tex = " ".join(["x_{%d}" % i for i in range(30)])
    out = render([Para(Math("InlineMath", tex))])
    assert all(len(line) <= 72 for line in out.splitlines())
    assert out.replace("\n", " ") == '<p><span class="math inline">\\(' + tex + "\\)</span></p>"


# ---- notes ------------------------------------------------------------------------------------


def test_note_html5():
    out = render([Para(S("Hi"), Note(Para(S("n"))))], wrap="none")
    check(out, '<p>Hi<a href="#fn1" class="footnote-ref" id="fnref1" role="doc-noteref"><sup>1</sup></a></p>\n'
               '<section id="footnotes" class="footnotes footnotes-end-of-document" role="doc-endnotes">\n'
               "<hr />\n<ol>\n"
               '<li id="fn1"><p>n<a href="#fnref1" class="footnote-back" role="doc-backlink">\u21a9\ufe0e</a></p></li>\n'
               "</ol>\n</section>")


def test_note_html4_and_back_link_after_list():
    out = render([Para(S("a"), Note(I("BulletList", [[Plain(S("x"))]]))), Para(S("b"), Note(Plain(S("p"))))],
                 "html4", wrap="none")
    check(out, '<p>a<a href="#fn1" class="footnote-ref" id="fnref1"><sup>1</sup></a></p>\n'
               '<p>b<a href="#fn2" class="footnote-ref" id="fnref2"><sup>2</sup></a></p>\n'
               '<div class="footnotes footnotes-end-of-document">\n<hr />\n<ol>\n'
               '<li id="fn1"><ul>\n<li>x</li>\n</ul>\n<a href="#fnref1" class="footnote-back">\u21a9\ufe0e</a></li>\n'
               '<li id="fn2">p<a href="#fnref2" class="footnote-back">\u21a9\ufe0e</a></li>\n'
               "</ol>\n</div>")


def test_nested_notes_get_distinct_numbers():
    inner = Note(Para(S("inner")))
    out = render([Para(S("x"), Note(Para(S("outer"), inner)), S("y"), Note(Para(S("last"))))], wrap="none")
    for n in (1, 2, 3):
        assert out.count('id="fn%d"' % n) == 1
        assert out.count('id="fnref%d"' % n) == 1
        assert out.count('href="#fnref%d"' % n) == 1
    # Items follow the note numbers; the outer note keeps number 1 and its reference comes first.
    assert out.index('id="fn1"') < out.index('id="fn2"') < out.index('id="fn3"')
    assert '<li id="fn1"><p>outer<a href="#fn2"' in out
    assert '<li id="fn2"><p>inner<a href="#fnref2"' in out
    assert 'y<a href="#fn3"' in out


# ---- tables -----------------------------------------------------------------------------------


def test_table_full():
    t = Table([Col("AlignLeft", 0.3), Col("AlignRight", 0.3)],
              head=[Row([Cell([Plain(S("h1"))]), Cell([Plain(S("h2"))])])],
              bodies=[Body([Row([Cell([Plain(S("a"))], rs=2), Cell([Plain(S("b"))], align="AlignCenter")]),
                            Row([Cell([Plain(S("c"))])])])],
              foot=[Row([Cell([Plain(S("f"))], cs=2)])],
              caption=[Plain(S("Cap"))], attr=A("t"))
    check(render([t], wrap="none"),
          '<table id="t" style="width:60%;">\n<caption>Cap</caption>\n<colgroup>\n'
          '<col style="width: 30%" />\n<col style="width: 30%" />\n</colgroup>\n'
          '<thead>\n<tr>\n<th style="text-align: left;">h1</th>\n<th style="text-align: right;">h2</th>\n</tr>\n'
          "</thead>\n<tbody>\n"
          '<tr>\n<td rowspan="2" style="text-align: left;">a</td>\n<td style="text-align: center;">b</td>\n</tr>\n'
          '<tr>\n<td style="text-align: right;">c</td>\n</tr>\n</tbody>'
          '<tfoot>\n<tr>\n<td colspan="2" style="text-align: left;">f</td>\n</tr>\n</tfoot>\n\n</table>')


def test_table_html4_widths_and_row_heads():
    t = Table([Col("AlignCenter", 0.5), Col()],
              bodies=[Body([Row([Cell([Plain(S("r"))]), Cell([Plain(S("v"))])])],
                           head=[Row([Cell([Plain(S("bh"))])])], rhc=1)])
    check(render([t], "html4", wrap="none"),
          '<table style="width:50%;">\n<colgroup>\n<col width="50%" />\n<col />\n</colgroup>\n'
          '<tbody>\n<tr>\n<th align="center">bh</th>\n</tr>\n\n'
          '<tr>\n<th align="center">r</th>\n<td>v</td>\n</tr>\n</tbody>\n</table>')


@pytest.mark.parametrize("style,merged", [
    ("color: red", "text-align: center; color: red;"),
    ("color: red;", "text-align: center; color: red;"),
    ("", "text-align: center; ;"),
])
def test_table_cell_style_merge(style, merged):
    t = Table([Col()], bodies=[Body([Row([Cell([], align="AlignCenter", attr=A("", [], [("style", style)]))])])])
    assert '<td style="%s"></td>' % merged in render([t], wrap="none")


@pytest.mark.parametrize("attr,align,cell", [
    (A("c", ["k"]), "AlignRight", '<td id="c" class="k" style="text-align: right;"></td>'),
    (A("c", ["k"]), "AlignDefault", '<td id="c" class="k"></td>'),
    (A(), "AlignRight", '<td style="text-align: right;"></td>'),
    (A("", [""]), "AlignRight", '<td style="text-align: right;"></td>'),
    (A("", [], [("title", "t")]), "AlignRight", '<td title="t" style="text-align: right;"></td>'),
    (A("", [], [("title", "t")]), "AlignDefault", '<td title="t"></td>'),
    (A("c", [], [("style", "color: red")]), "AlignRight", '<td id="c" style="text-align: right; color: red;"></td>'),
    (A("c", [], [("style", "color: red")]), "AlignDefault", '<td id="c" style="color: red"></td>'),
])
def test_table_cell_attributes_beside_alignment(attr, align, cell):
    t = Table([Col()], bodies=[Body([Row([Cell([], align=align, attr=attr)])])])
    assert cell in render([t], wrap="none")


def test_table_without_bodies_or_widths():
    t = Table([Col(width=1.5)], head=[Row([Cell([Plain(S("h"))])])])
    check(render([t], wrap="none"),
          '<table>\n<colgroup>\n<col style="width: 150%" />\n</colgroup>\n<thead>\n<tr>\n<th>h</th>\n</tr>\n'
          "</thead>\n\n</table>")


# ---- figures ----------------------------------------------------------------------------------


def fig(blocks, caption, attr=NOATTR):
    return I("Figure", [attr, [None, caption], blocks])


def test_figures_by_flavour():
    implicit = fig([Plain(Image([S("cat")], "c.png"))], [Plain(S("cat"))], A("f"))
    check(render([implicit]), '<figure id="f">\n<img src="c.png" alt="cat" />\n'
                              '<figcaption aria-hidden="true">cat</figcaption>\n</figure>')
    check(render([implicit], "html4"), '<div class="float" id="f">\n<img src="c.png" alt="cat" />\n'
                                       '<div class="figcaption">cat</div>\n</div>')
    explicit = fig([Para(S("x"))], [Plain(S("other"))])
    check(render([explicit]), "<figure>\n<p>x</p>\n<figcaption>other</figcaption>\n</figure>")
    check(render([fig([Para(S("x"))], [])]), "<figure>\n<p>x</p>\n</figure>")


# ---- code blocks ------------------------------------------------------------------------------


def test_code_block_plain():
    check(render([Code("a < b\n  c", A("c1", ["py"], [("k", "v")]))]),
          '<pre id="c1" class="py" data-k="v"><code>a &lt; b\n  c</code></pre>')


def test_code_block_numbered_without_known_language():
    block = Code("x\n\ny", A("", ["numberLines", "nolang"], [("startFrom", "5")]))
    out = render([Code("a"), block], highlight_style="pygments", wrap="none")
    check(out, '<pre><code>a</code></pre>\n'
               '<div class="sourceCode" id="cb2" data-startFrom="5"><pre class="sourceCode numberSource numberLines nolang">'
               '<code class="sourceCode" style="counter-reset: source-line 4;">'
               '<span id="cb2-5"><a href="#cb2-5"></a>x</span>\n'
               '<span id="cb2-6"><a href="#cb2-6"></a></span>\n'
               '<span id="cb2-7"><a href="#cb2-7"></a>y</span></code></pre></div>')


def test_code_block_numbered_without_highlighting_is_plain():
    check(render([Code("x", A("", ["numberLines"]))]), '<pre class="numberLines"><code>x</code></pre>')


def test_code_block_highlighted():
    out = render([Code("fn main() {}", A("", ["rust"]))], "html", highlight_style="pygments", wrap="none")
    assert out.startswith('<div class="sourceCode" id="cb1"><pre class="sourceCode rust">'
                          '<code class="sourceCode rust"><span id="cb1-1"><a href="#cb1-1" aria-hidden="true" '
                          'tabindex="-1"></a>')
    assert '<span class="kw">fn</span>' in out
    out4 = render([Code("fn main() {}", A("", ["rust"]))], "html4", highlight_style="pygments", wrap="none")
    assert '<a href="#cb1-1" tabindex="-1"></a>' in out4


def test_code_text_is_never_wrapped():
    code = " ".join(["word"] * 40)
    out = render([Code(code)])
    check(out, "<pre><code>" + code + "</code></pre>")


# ---- wrapping ---------------------------------------------------------------------------------

TEXT = "The quick brown fox jumps over the lazy dog and keeps running far away"


@pytest.mark.parametrize("wrap,columns,expected", [
    ("auto", 30, "<p>The quick brown fox jumps\nover the lazy dog and keeps\nrunning far away</p>"),
    ("auto", None, "<p>The quick brown fox jumps over the lazy dog and keeps running far\naway</p>"),
    ("none", 10, "<p>" + TEXT + "</p>"),
    ("preserve", 10, "<p>The quick brown\nfox jumps over the lazy dog and keeps running far away</p>"),
])
def test_wrap_modes(wrap, columns, expected):
    inl = W("The quick brown") + [SB] + W("fox jumps over the lazy dog and keeps running far away")
    opts = {"wrap": wrap}
    if columns is not None:
        opts["columns"] = columns
    check(render([Para(*inl)], **opts), expected)


def test_wrap_counts_display_width_and_keeps_long_words():
    wide = "\u4e2d\u4e2d"
    out = render([Para(*W(" ".join([wide] * 6)))], columns=10)
    assert out == "<p>" + wide + "\n" + "\n".join([" ".join([wide] * 2)] * 2) + "\n" + wide + "</p>"
    long_word = "x" * 100
    assert render([Para(S("a"), SP, S(long_word))], columns=20) == "<p>a\n" + long_word + "</p>"


def test_attributes_may_wrap_between_but_not_inside():
    out = render([Para(Link([S("t")], "/" + "u" * 30, title="a title with spaces"))], columns=20)
    assert 'title="a title with spaces"' in out
    assert "\n" in out


# ---- faults: hostile keys, deep trees ----------------------------------------------------------

HOSTILE_KEYS = ['x><script>alert(1)</script', 'a"b', "a b", "a=b", "a/b", "a'b", "<x", "a\tb"]


@pytest.mark.parametrize("to", ["html", "html4"])
@pytest.mark.parametrize("key", HOSTILE_KEYS)
def test_invalid_attribute_keys_are_dropped(to, key):
    blocks = [I("Div", [A("", [], [(key, "v"), ("ok", "1")]), [Plain(S("x"))]]),
              Plain(I("Span", [A("", [], [(key, "v")]), [S("y")]])),
              Header(1, [S("h")], A("", [], [(key, "v"), ("title", "t")]))]
    out = render(blocks, to, wrap="none")
    assert "<script" not in out
    assert key not in out
    # XHTML 1.0 declares no "ok" attribute: html4 leaves it out.
    ok = ' data-ok="1"' if to == "html" else ''
    check(out, '<div%s>\nx\n</div>\n<span>y</span>\n<h1 title="t">h</h1>' % ok)


def nested_blocks(depth):
    # Built as text: json.dumps recurses and would stop long before the renderer does.
    return '{"t":"BlockQuote","c":[' * depth + '{"t":"Para","c":[{"t":"Str","c":"deep"}]}' + "]}" * depth


def nested_inlines(depth):
    return '{"t":"Emph","c":[' * depth + '{"t":"Str","c":"deep"}' + "]}" * depth


@pytest.mark.parametrize("to", ["html", "html4"])
def test_deep_nesting_renders(to):
    def make(depth):
        return '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[%s,{"t":"Para","c":[%s]}]}' % (
            nested_blocks(depth), nested_inlines(depth))

    depth = 20000
    out = growth.scaled(make, lambda text: convert("json", to, text), depth // 4)
    assert out.count("<blockquote>") == depth
    assert out.count("<em>") == depth
    assert "<p>deep</p>" in out


def test_deep_notes_and_tables():
    depth = 3000
    note_open = '{"t":"Note","c":[{"t":"Para","c":['
    inner = note_open * depth + '{"t":"Str","c":"n"}' + "]}]}" * depth
    text = '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[{"t":"Para","c":[%s]}]}' % inner
    out = convert("json", "html", text, wrap="none")
    assert out.count('class="footnote-ref"') == depth
    assert 'id="fn%d"' % depth in out and out.count('id="fn1"') == 1


@pytest.mark.parametrize("first_row", ["", '[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1000000000,40000,[]]]],'])
def test_wide_table_with_many_rows_is_quick(first_row):
    # Work per row must not grow with the number of columns the table declares, nor with the
    # width of a span that covers the rows below: as many columns as rows stays linear.
    def make(n):
        return square_table_doc(n, '[["",[],[]],{"t":"AlignDefault"},1,1,[]]', first_row)

    out = growth.scaled(make, lambda text: convert("json", "html", text), 10000)
    assert out.count("<td></td>") == 40000


def test_empty_document():
    assert render([]) == ""


# ---- standalone -------------------------------------------------------------------------------


def standalone(blocks, to="html", **opts):
    out = render(blocks, to, standalone=True, **opts)
    assert "<html" in out, out[:200]
    return out


def test_standalone_html5_with_toc_and_numbering():
    blocks = [Header(1, W("One"), A("one")), Para(S("a")), Header(2, W("Two"), A("two")), Para(S("b"))]
    out = standalone(blocks, toc=True, number_sections=True, metadata=[("title", "T & T")])
    assert out.startswith("<!DOCTYPE html>\n")
    assert '<nav id="TOC" role="doc-toc">' in out
    assert 'class="header-section-number">1</span> One</h1>' in out
    assert "<title>T &amp; T</title>" in out


def test_standalone_html4():
    out = standalone([Para(S("x"))], "html4", metadata=[("title", "T")])
    assert out.startswith('<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN"')
    assert '<meta name="generator" content="brenk" />' in out


def test_standalone_math_scripts():
    out = standalone([Para(Math("InlineMath", "x"))], math_method="katex", math_url="https://k.example/")
    assert '<script defer="" src="https://k.example/katex.min.js"></script>' in out
    out = standalone([Para(Math("InlineMath", "x"))], math_method="mathjax", math_url="https://m.example/mj.js")
    assert '<script defer="" src="https://m.example/mj.js" type="text/javascript"></script>' in out


STRICT_BLOCKS = [
    Header(1, W("Title here"), A("t")), Para(*W("Some text"), Note(Para(S("n"), Note(Plain(S("nested")))))),
    I("BulletList", [[Plain(S("\u2610"), SP, S("a"))], [Plain(S("\u2612"), SP, S("b"))]]),
    I("OrderedList", [[3, I("LowerRoman"), I("Period")], [[Para(S("x"))]]]),
    I("DefinitionList", [[[S("t")], [[Para(S("d"))]]]]),
    I("LineBlock", [[S("a")], [S("b")]]),
    Table([Col("AlignLeft", 0.5), Col()], head=[Row([Cell([Plain(S("h"))], cs=2)])],
          bodies=[Body([Row([Cell([Plain(S("c"))], rs=2), Cell([Plain(S("d"))])]), Row([Cell([])])], rhc=1)],
          foot=[Row([Cell([Plain(S("f"))]), Cell([])])], caption=[Plain(S("cap"))]),
    fig([Plain(Image([S("x")], "x.png"))], [Plain(S("x"))]),
    Code("fn main() {}", A("", ["rust", "numberLines"])), Code("plain <code>"),
    Para(Math("InlineMath", "x + y"), SP, Math("DisplayMath", "a<b"), SP,
         Link([S("l"), Link([S("inner")], "/i")], "/o", title="t"),
         I("Span", [A("", ["mark", "underline"], [("x><script>", "1")]), [S("m")]])),
    I("Div", [A("d", ["c"], [("k", "v")]), [I("BlockQuote", [Para(S("q"))])]]),
]


@pytest.mark.parametrize("opts", [{}, {"math_method": "katex", "math_url": "https://k.example/"},
                                  {"math_method": "mathjax"}, {"wrap": "preserve"}])
def test_standalone_pages_parse_strictly(opts):
    html5lib = pytest.importorskip("html5lib", reason="html5lib is not installed")
    out = standalone(STRICT_BLOCKS, "html", metadata=[("title", "T")], toc=True,
                             highlight_style="pygments", **opts)
    html5lib.HTMLParser(strict=True).parse(out)


@pytest.mark.parametrize("opts", [{}, {"math_method": "mathjax"}, {"wrap": "preserve"}])
def test_standalone_html4_is_well_formed_xml(opts):
    import xml.dom.minidom

    out = standalone(STRICT_BLOCKS, "html4", metadata=[("title", "T")], toc=True,
                             highlight_style="pygments", **opts)
    xml.dom.minidom.parseString(out.encode("utf-8"))


# ---- random trees -----------------------------------------------------------------------------


def random_tree(rng, depth=0):
    """A random block list using every kind; attributes avoid keys that HTML itself owns
    (id, class), since a document repeating them gives duplicate attributes by design."""

    def text():
        return rng.choice(["a", "b&c", "<x>", "\"q\"", "it's", "\u4e2d", "\u0001", "x" * 30, ""])

    def attr():
        keys = ["k", "title", "width", "style", "onclick", "x y", "data-z", ""]
        kv = [(rng.choice(keys), text()) for _ in range(rng.randint(0, 2))]
        return A(rng.choice(["", "i%d" % rng.randint(0, 9999)]), rng.sample(["c", "mark", "underline", "section"],
                                                                          rng.randint(0, 2)), kv)

    def inlines(d):
        out = []
        for _ in range(rng.randint(0, 4)):
            k = rng.randint(0, 18 if d < 4 else 3)
            if k == 0:
                out.append(S(text()))
            elif k == 1:
                out.append(SP)
            elif k == 2:
                out.append(SB)
            elif k == 3:
                out.append(LB)
            elif k <= 9:
                tag = ["Emph", "Strong", "Underline", "Strikeout", "Superscript", "Subscript"][k - 4]
                out.append(I(tag, inlines(d + 1)))
            elif k == 10:
                out.append(I("Span", [attr(), inlines(d + 1)]))
            elif k == 11:
                out.append(Link(inlines(d + 1), text(), text(), attr()))
            elif k == 12:
                out.append(Image(inlines(d + 1), text(), text(), attr()))
            elif k == 13:
                out.append(Math(rng.choice(["InlineMath", "DisplayMath"]), text() + " " + text()))
            elif k == 14:
                out.append(I("Code", [attr(), text()]))
            elif k == 15:
                out.append(Note(*blocks(d + 1)))
            elif k == 16:
                out.append(I("Quoted", [I("DoubleQuote"), inlines(d + 1)]))
            elif k == 17:
                out.append(I("RawInline", [rng.choice(["html", "tex"]), "<b>" + text() + "</b>"]))
            else:
                out.append(I("SmallCaps", inlines(d + 1)))
        return out

    def blocks(d):
        out = []
        for _ in range(rng.randint(0, 3)):
            k = rng.randint(0, 12 if d < 3 else 2)
            if k == 0:
                out.append(Para(*inlines(d)))
            elif k == 1:
                out.append(Plain(*inlines(d)))
            elif k == 2:
                out.append(Code(text() + "\n" + text(), attr()))
            elif k == 3:
                out.append(I("BlockQuote", blocks(d + 1)))
            elif k == 4:
                out.append(I("BulletList", [blocks(d + 1) for _ in range(rng.randint(0, 3))]))
            elif k == 5:
                out.append(I("OrderedList", [[rng.randint(-3, 3), I("LowerRoman"), I("Period")],
                                             [blocks(d + 1) for _ in range(rng.randint(0, 3))]]))
            elif k == 6:
                out.append(Header(rng.randint(-1, 8), inlines(d), attr()))
            elif k == 7:
                out.append(I("Div", [attr(), blocks(d + 1)]))
            elif k == 8:
                out.append(I("DefinitionList", [[inlines(d), [blocks(d + 1)]]]))
            elif k == 9:
                out.append(fig(blocks(d + 1), blocks(d + 1), attr()))
            elif k == 10:
                ncols = rng.randint(0, 3)
                cell = lambda: Cell(blocks(d + 1), rng.choice(["AlignLeft", "AlignDefault", "AlignCenter"]),
                                    rng.randint(0, 3), rng.randint(0, 3), attr())
                rows = lambda: [Row([cell() for _ in range(rng.randint(0, 3))], attr())
                                for _ in range(rng.randint(0, 2))]
                out.append(Table([Col(width=rng.choice([None, 0.2, 0.7])) for _ in range(ncols)], rows(),
                                 [Body(rows(), rows(), rng.randint(-1, 2))], rows(), blocks(d + 1), attr()))
            elif k == 11:
                out.append(I("LineBlock", [inlines(d) for _ in range(rng.randint(0, 3))]))
            else:
                out.append(I("RawBlock", [rng.choice(["html", "latex"]), "<div>" + text() + "</div>"]))
        return out

    return blocks(depth)


@pytest.mark.parametrize("seed", range(40))
def test_random_trees_render_in_every_mode(seed):
    import random

    rng = random.Random(seed)
    text = doc(random_tree(rng))
    for to in ("html", "html4"):
        for wrap in ("auto", "none", "preserve"):
            out = convert("json", to, text, wrap=wrap, columns=rng.randint(1, 80), highlight_style="pygments")
            assert "\u0000" not in out and "<script" not in out
    # Markers never leak: without break markers in the text, every wrap mode gives the same
    # text up to white space.
    a = convert("json", "html", text, wrap="none")
    b = convert("json", "html", text, wrap="auto", columns=1)
    assert a.split() == b.split()


# ---- from Markdown ----------------------------------------------------------------------------

MARKDOWN = """# Title {#top .c}

Text with *em*, **strong**, `code`, a [link](http://x.org "T") and $x+y$.[^n]

[^n]: A note.

- [ ] open
- [x] done
"""


@pytest.mark.parametrize("to,fragments", [
    ("html", ['<h1 class="c" id="top">Title</h1>', '<a href="http://x.org" title="T">link</a>',
              '<span class="math inline">\\(x+y\\)</span>', 'role="doc-noteref"><sup>1</sup></a></p>',
              '<ul class="task-list">', '<input type="checkbox" checked="" />done',
              '<li id="fn1"><p>A note.<a href="#fnref1" class="footnote-back" role="doc-backlink">']),
    ("html4", ['<h1 class="c" id="top">Title</h1>', 'id="fnref1"><sup>1</sup></a></p>',
               '<div class="footnotes footnotes-end-of-document">']),
])
def test_from_markdown(to, fragments):
    out = convert("markdown", to, MARKDOWN, wrap="none")
    for fragment in fragments:
        assert fragment in out, fragment
