"""The HTML reader end to end: tokenizer, element tree, tag classes, block and inline conversion,
head metadata, links, code and images, read through convert('html', 'json', ...)."""
import json
import random
import re

import pytest

import zurezor
import growth

from trees import attr, words


def S(text):
    return {"t": "Str", "c": text}


SP = {"t": "Space"}
SB = {"t": "SoftBreak"}
LB = {"t": "LineBreak"}


def N(t, *c):
    if not c:
        return {"t": t}
    return {"t": t, "c": c[0] if len(c) == 1 else list(c)}


def P(*xs):
    return N("Para", list(xs))


def PL(*xs):
    return N("Plain", list(xs))


def raw(text):
    return N("RawInline", "html", text)


def rawb(text):
    return N("RawBlock", "html", text)


def link(content, url, title="", a=None):
    return N("Link", a or attr(), content, [url, title])


def span(content, a=None):
    return N("Span", a or attr(), content)


def code(text, a=None):
    return N("Code", a or attr(), text)


def header(level, ident, content, classes=(), kvs=()):
    return N("Header", level, attr(ident, classes, kvs), content)


def read(fmt, text):
    return json.loads(zurezor.convert(fmt, "json", text))


def check_blocks(fmt, text, expected):
    got = read(fmt, text)["blocks"]
    assert got == expected, "\n got: %s\nwant: %s" % (json.dumps(got), json.dumps(expected))


H, RAW = "html", "html+raw_html"

TOKENIZER = [
    # name, format, input, expected blocks
    ("lone less-than", H, "a < b", [PL(S("a"), SP, S("<"), SP, S("b"))]),
    ("x<3", H, "x<3", [PL(S("x<3"))]),
    ("white-space runs", H, "a\n\n b \r\n\tc\f d\x0be\u00a0f", [PL(S("a"), SB, S("b"), SB, S("c"), SP, S("d\x0be\u00a0f"))]),
    ("final less-than", H, "a<", [PL(S("a<"))]),
    ("end tag without letter", H, "</ b>", [PL(S("</"), SP, S("b>"))]),
    ("empty end tag", H, "</>", [PL(S("</>"))]),
    ("comment closes not itself", RAW, "<!-->x", [PL(raw("<!-->x"))]),
    ("comment dash closes not itself", RAW, "<!--->x", [PL(raw("<!--->x"))]),
    ("empty comment", RAW, "<!---->", [PL(raw("<!---->"))]),
    ("comment dropped outside raw mode", H, "a<!-- c -->b", [PL(S("ab"))]),
    ("cdata verbatim", H, "<![CDATA[a&amp;b]]>", [PL(S("a&amp;b"))]),
    ("empty cdata", H, "<![CDATA[]]>x", [PL(S("x"))]),
    ("doctype and pi dropped", H, "<!DOCTYPE html><?xml version='1.0'?>x", [PL(S("x"))]),
    ("pi at the end", H, "x<?", [PL(S("x"))]),
    ("unterminated pi drops the rest", H, "x<?a b", [PL(S("x"))]),
    ("names lowered, values not", RAW, "<FOO CLASS=Big>x</FOO>",
     [PL(raw('<foo class="Big">'), S("x"), raw("</foo>"))]),
    ("repeated attributes kept", RAW, "<wbr disabled value='a b' disabled>",
     [PL(raw('<wbr disabled value="a b" disabled>'))]),
    ("empty-named attribute dropped", RAW, "<foo =x b>y</foo>", [PL(raw("<foo b>"), S("y"), raw("</foo>"))]),
    ("slash inside tag", RAW, "<foo/b>y</foo>", [PL(raw("<foo b>"), S("y"), raw("</foo>"))]),
    ("unquoted value keeps slash", H, "<a href=/x/>y</a>", [PL(link([S("y")], "/x/"))]),
    ("tag cut off", RAW, "a<foo", [PL(S("a"), raw("<foo>"))]),
    ("end tag ends at first gt", H, "<p>a</p foo='>'>", [P(S("a")), P(S("'>"))]),
    ("script verbatim", RAW, "<script>if (a<b && c) {}</SCRIPT >",
     [rawb("<script>if (a<b && c) {}</script>")]),
    ("title decoded", H, "<title>A &amp; B</title>", [PL(S("A"), SP, S("&"), SP, S("B"))]),
    ("textarea takes the rest", H, "<textarea/>x<b>y</b>", [PL(S("x<b>y</b>"))]),
    ("amp without semicolon", H, "&amp &amp;", [PL(S("&"), SP, S("&"))]),
    ("longer name stays", H, "&ampx;", [PL(S("&ampx;"))]),
    ("numeric without semicolon", H, "&#65 &#x41;", [PL(S("A"), SP, S("A"))]),
    ("invalid code points", H, "&#0;&#xD800;&#x110000;", [PL(S("\ufffd\ufffd\ufffd"))]),
    ("overflow stays", H, "&#4294967296; &#4294967295;", [PL(S("&#4294967296;"), SP, S("\ufffd"))]),
    ("no digits stays", H, "&#; &#x;", [PL(S("&#;"), SP, S("&#x;"))]),
    # Names outside the legacy set need their ";": query strings stay as written.
    ("text query string", H, "x&lang=en&order=1&part=2&image=3&not=4",
     [PL(S("x&lang=en&order=1&part=2&image=3\u00ac=4"))]),
    ("modern name with semicolon", H, "&lang; &notin; &notin", [PL(S("\u27e8"), SP, S("\u2209"), SP, S("&notin"))]),
    ("legacy name in text before =", H, "a&copy=b", [PL(S("a\u00a9=b"))]),
    ("attribute query string", H, "<a href='?q=x&lang=en&order=1&copy=2&amp=3&not;'>l</a>",
     [PL(link([S("l")], "?q=x&lang=en&order=1&copy=2&amp=3\u00ac"))]),
    ("attribute legacy name before other", H, "<a href='?a&copy b'>l</a>", [PL(link([S("l")], "?a\u00a9%20b"))]),
    ("no semicolon case sensitive", H, "&AMP &Amp", [PL(S("&"), SP, S("&Amp"))]),
    ("ampersand flood", H, "&&&;&", [PL(S("&&&;&"))]),
]

TREE = [
    ("implied p", H, "<p>a<p>b", [P(S("a")), P(S("b"))]),
    ("div closes p", H, "<p>a<div>b</div>", [P(S("a")), N("Div", attr(), [PL(S("b"))])]),
    ("div inside span stays inside", H, "<p>a<span>b<div>c",
     [P(S("a"), span([S("bc")]))]),
    ("b closes inner i", H, "<p><b><i>x</b>y", [P(N("Strong", [N("Emph", [S("x")])]), S("y"))]),
    ("stray p", RAW, "</p>", []),
    ("stray raw block end tag", RAW, "</nav>", [rawb("</nav>")]),
    ("stray inline end tag", RAW, "a</foo>", [PL(S("a"), raw("</foo>"))]),
    ("void end tag dropped", RAW, "a</br>b", [PL(S("ab"))]),
    ("self-closing div holds nothing", H, "<div/>x", [N("Div", attr(), []), PL(S("x"))]),
    ("empty anchor at the end discarded", H, "x<a name=x>  ", [PL(S("x"))]),
    ("anchor with text kept", H, "x<a name=x>t", [PL(S("x"), span([S("t")], attr("x")))]),
    ("empty anchor deep at the end discarded", H, "<div><p>x<a name=y>  ", [N("Div", attr(), [P(S("x"))])]),
    ("empty anchor after a comment discarded", H, "<div>a<span>b<a id=z> <!-- c -->",
     [N("Div", attr(), [PL(S("a"), span([S("b")]))])]),
    ("empty anchor in an item discarded", H, "<ul><li>a<a name=q>\n", [N("BulletList", [[PL(S("a"))]])]),
    ("locate body", H, "<html><body><p>x</p></body></html>", [P(S("x"))]),
    ("locate without body", H, "<head><title>t</title></head><p>x", [P(S("x"))]),
    ("style serialized escaped", RAW, "<style title='\"><script>x</script>' media=\"a&amp;b\">p{}</style>",
     [rawb("<style title=\"&quot;><script>x</script>\" media=\"a&amp;b\">p{}</style>")]),
    ("nested divs closed implicitly", H, "<div><div>x", [N("Div", attr(), [N("Div", attr(), [PL(S("x"))])])]),
]

BLOCKS = [
    ("loose text beside para", H, "<p>a</p>text", [P(S("a")), P(S("text"))]),
    ("text alone is plain", H, "text", [PL(S("text"))]),
    ("empty paragraph vanishes", H, "<p> </p>", []),
    ("empty heading", H, "<h2></h2>", [header(2, "section", [])]),
    ("heading numbering", H, "<h1 id='intro-1'>X</h1><h1>Intro</h1><h1>Intro</h1><h1>Intro</h1>",
     [header(1, "intro-1", [S("X")]), header(1, "intro", [S("Intro")]), header(1, "intro-2", [S("Intro")]),
      header(1, "intro-3", [S("Intro")])]),
    ("explicit ids repeat", H, "<h1 id=a>x</h1><h2 id=a class=c>y</h2>",
     [header(1, "a", [S("x")]), header(2, "a", [S("y")], ["c"])]),
    ("gfm alone gives no ids", "html-auto_identifiers+gfm_auto_identifiers", "<h1>A b</h1>", [header(1, "", [S("A"), SP, S("b")])]),
    ("gfm ids", "html+gfm_auto_identifiers", "<h1>1. A.b</h1><h1>1. A.b</h1>",
     [header(1, "1-ab", [S("1."), SP, S("A.b")]), header(1, "1-ab-1", [S("1."), SP, S("A.b")])]),
    ("auto ids skip leading digits", H, "<h1>1. A.b</h1>", [header(1, "a.b", [S("1."), SP, S("A.b")])]),
    ("no ids", "html-auto_identifiers", "<h1>A</h1>", [header(1, "", [S("A")])]),
    ("h7 is no heading", H, "<h7>x</h7>", [PL(S("x"))]),
    ("checkbox paragraph is plain", H, "<p><input type=checkbox> done</p>", [PL(S("done"))]),
    ("checkbox deep in capitals is plain", H, "<p><span><b><INPUT TYPE=CHECKBOX></b></span> x</p>",
     [PL(span([N("Strong", [])]), SP, S("x"))]),
    ("other input paragraph stays", H, "<p><input type=text> x</p>", [P(S("x"))]),
    ("code block language", H, "<pre id=p class=a><code class='language-lua x' data-k=v>f()\n</code></pre>",
     [N("CodeBlock", attr("p", ["a", "lua", "x"], [["k", "v"]]), "f()")]),
    ("code block one line feed removed", H, "<pre>a\n\n</pre>", [N("CodeBlock", attr(), "a\n")]),
    ("code block text at any depth", H, "<pre>a<b>b</b><!-- c -->\n</pre>", [N("CodeBlock", attr(), "ab")]),
    # A `pre` that marks up a few words with `code` keeps every line.
    ("code block code among text", H, "<pre class=e><code>ar</code>   AR\n<code>gcc</code>  CC\n</pre>",
     [N("CodeBlock", attr("", ["e"]), "ar   AR\ngcc  CC")]),
    ("code block code with blank beside", H, "<pre>\n<code class=x>a\n</code> <!-- c --></pre>",
     [N("CodeBlock", attr("", ["x"]), "a")]),
    ("code block empty", H, "<pre></pre>", [N("CodeBlock", attr(), "")]),
    ("code language- alone", H, "<pre><code class='language-'>x</code></pre>", [N("CodeBlock", attr("", [""]), "x")]),
    ("line block", H, "<div class='line-block'>a<br>b<br></div>",
     [N("LineBlock", [[S("a")], [S("b")], []])]),
    ("line block with another class", H, "<div class='line-block x'>a<br>b</div>",
     [N("Div", attr("", ["line-block", "x"]), [PL(S("a"), LB, S("b"))])]),
    ("line block off", "html-line_blocks", "<div class='line-block'>a</div>",
     [N("Div", attr("", ["line-block"]), [PL(S("a"))])]),
    ("section div", H, "<section id=s class=c><p>x</p></section>",
     [N("Div", attr("s", ["section", "c"]), [P(S("x"))])]),
    ("section without native divs", "html-native_divs", "<section id=s><p>x</p></section>", [P(S("x"))]),
    ("div keeps plain", H, "<div>a</div>", [N("Div", attr(), [PL(S("a"))])]),
    ("nav transparent", H, "<nav><p>x</p></nav>", [P(S("x"))]),
    ("nav raw", RAW, "<nav id=n><p>x</p></nav>", [rawb('<nav id="n">'), P(S("x")), rawb("</nav>")]),
    ("nav left open gives no end", RAW, "<nav>x", [rawb("<nav>"), PL(S("x"))]),
    ("script vanishes", H, "a<script>f()</script><style>p{}</style>b", [PL(S("a")), PL(S("b"))]),
    ("script and style raw", RAW, "<script type='t'>f()</script><style>p{}</style>",
     [rawb('<script type="t">f()</script>'), rawb("<style>p{}</style>")]),
    ("unknown element transparent", H, "a<foo>text</foo>b", [PL(S("atextb"))]),
    ("template title noscript kept", H, "<template>t</template> <title>u</title> <noscript>v</noscript>",
     [PL(S("t"), SP, S("u"), SP, S("v"))]),
    ("main transparent in raw mode", RAW, "<main><p>x</p></main>", [P(S("x"))]),
    ("block anchor", H, "<a href='u'><p>x</p></a>", [P(link([], "u")), P(S("x"))]),
    ("block anchor raw", RAW, "<a href='u'>a <p>x</p></a>", [P(link([S("a")], "u")), P(S("x")), P(raw("</a>"))]),
    ("figure", H, "<figure id=f><img src=a.png><figcaption>Cap</figcaption></figure>",
     [N("Figure", attr("f"), [None, [PL(S("Cap"))]],
        [PL(N("Image", attr(), [], ["a.png", ""]))])]),
    ("blockquote promotes", H, "<blockquote class=q>a<p>b</p></blockquote>", [N("BlockQuote", [P(S("a")), P(S("b"))])]),
    ("rule", H, "a<hr class=x>b", [PL(S("a")), N("HorizontalRule"), PL(S("b"))]),
    ("endnotes container skipped", H, "a<section role='doc-endnotes'><p>n</p></section>b", [PL(S("a")), PL(S("b"))]),
    ("head ignored in body", H, "<body>a<head>b</head>c</body>", [PL(S("ac"))]),
]

INLINES = [
    ("spaces move out of emphasis", H, "<p><em> a </em>b</p>", [P(N("Emph", [S("a")]), SP, S("b"))]),
    ("moved space not doubled", H, "<p>x <em> a</em></p>", [P(S("x"), SP, N("Emph", [S("a")]))]),
    ("moved soft break", H, "<p>x<em>\na</em></p>", [P(S("x"), SB, N("Emph", [S("a")]))]),
    ("adjacent strong merge", H, "<p><b>x</b><b>y</b></p>", [P(N("Strong", [S("x"), S("y")]))]),
    ("i and em merge", H, "<p><i>x</i><em>y</em></p>", [P(N("Emph", [S("x"), S("y")]))]),
    ("spaced strong stay apart", H, "<p><b>x</b> <b>y</b></p>", [P(N("Strong", [S("x")]), SP, N("Strong", [S("y")]))]),
    ("quotes never merge", H, "<p><q>a</q><q>b</q></p>",
     [P(N("Quoted", N("DoubleQuote"), [S("a")]), N("Quoted", N("DoubleQuote"), [S("b")]))]),
    ("empty emphasis", H, "<p>a<em></em></p>", [P(S("a"), N("Emph", []))]),
    ("space-only emphasis", H, "<p>a<em> </em>b</p>", [P(S("a"), SP, N("Emph", []), SP, S("b"))]),
    ("formatting kinds", H, "<p><s>a</s><del>b</del><u>c</u><ins>d</ins><sup>e</sup><sub>f</sub><strike>g</strike></p>",
     [P(N("Strikeout", [S("a"), S("b")]), N("Underline", [S("c"), S("d")]), N("Superscript", [S("e")]),
        N("Subscript", [S("f")]), N("Strikeout", [S("g")]))]),
    ("span", H, "<p><span class='x'>a</span></p>", [P(span([S("a")], attr("", ["x"])))]),
    ("span off", "html-native_spans", "<p><span class='x'>a</span></p>", [P(S("a"))]),
    ("small caps style", H, "<p><span style='font-variant: SMALL-CAPS' id='s'>a</span></p>", [P(N("SmallCaps", [S("a")]))]),
    ("small caps class", H, "<p><span class='x smallcaps'>a</span></p>", [P(N("SmallCaps", [S("a")]))]),
    ("small caps only class", H, "<p><span class='smallcaps'>a</span><span class=' smallcaps\t'>b</span></p>",
     [P(N("SmallCaps", [S("a")]), N("SmallCaps", [S("b")]))]),
    ("small caps inside a longer class", H, "<p><span class='smallcapsx'>a</span><span class='xsmallcaps'>b</span></p>",
     [P(span([S("a")], attr("", ["smallcapsx"])), span([S("b")], attr("", ["xsmallcaps"])))]),
    ("not small caps", H, "<p><span class='SmallCaps' style='font-variant: small-caps bold'>a</span></p>",
     [P(span([S("a")], attr("", ["SmallCaps"], [["style", "font-variant: small-caps bold"]])))]),
    ("bdo", H, "<p><bdo dir='rtl' class='c'>x</bdo><bdo>y</bdo></p>", [P(span([S("x")], attr("", [], [["dir", "rtl"]])), S("y"))]),
    ("kbd without native spans", "html-native_spans", "<p><kbd>Ctrl</kbd></p>", [P(span([S("Ctrl")], attr("", ["kbd"])))]),
    ("mark", H, "<p><mark class='h' id='m'>x</mark></p>", [P(span([S("x")], attr("m", ["mark", "h"])))]),
    ("line break", H, "<p>a<br>\nb</p>", [P(S("a"), LB, SB, S("b"))]),
    ("checkbox outside list item", H, "<p>a<input type='CheckBox' checked=''> done</p>", [PL(S("a"), SP, S("done"))]),
    ("math script display", H, "<p><script type='math/tex; mode=display'>x^2</script></p>",
     [P(N("Math", N("DisplayMath"), "x^2"))]),
    ("math script inline at block level", H, "<script type='math/tex'>a<b</script>", [PL(N("Math", N("InlineMath"), "a<b"))]),
    ("script in paragraph", H, "<p>a<script type='text/javascript'>f()</script></p>", [P(S("a"))]),
    ("math display block", RAW, "<p><math display='block'><mi>x</mi></math></p>", [P(N("Math", N("DisplayMath"), "x"))]),
    ("math inline", RAW, "<p>a <math display='inline'><msup><mi>x</mi><mn>2</mn></msup></math> b</p>",
     [P(S("a"), SP, N("Math", N("InlineMath"), "x^{2}"), SP, S("b"))]),
    ("math empty gives nothing", RAW, "<p>a<math><mrow></mrow></math></p>", [P(S("a"))]),
    ("math display attribute not block", RAW, "<p><math display='BLOCK'><mi>x</mi></math></p>",
     [P(N("Math", N("InlineMath"), "x"))]),
    ("math attribute names are exact", RAW, "<p><math><mi m:mathvariant='bold'>x</mi></math></p>",
     [P(N("Math", N("InlineMath"), "x"))]),
    ("math outside raw mode", H, "<p><math><mi>x</mi><mo>+</mo></math></p>", [P(S("x+"))]),
    ("unknown raw tags", RAW, "<p><foo a='1'>x</foo></p>", [P(raw('<foo a="1">'), S("x"), raw("</foo>"))]),
    ("unknown left open", RAW, "<p><foo>x</p>", [P(raw("<foo>"), S("x"))]),
    ("void raw", RAW, "<p>a<wbr>b</p>", [P(S("a"), raw("<wbr>"), S("b"))]),
    ("self-closed void raw", RAW, "<p>a<wbr/>b<col span=2 />c<foo/>d</p>",
     [P(S("a"), raw("<wbr>"), S("b"), raw('<col span="2">'), S("c"), raw("<foo>"), raw("</foo>"), S("d"))]),
    ("raw attribute escaping", RAW, "<p><x a='1&amp;2' b c='\"' d='<>'></x></p>",
     [P(raw('<x a="1&amp;2" b c="&quot;" d="&lt;&gt;">'), raw("</x>"))]),
    ("cite dissolves", H, "<p><cite>T</cite></p>", [P(S("T"))]),
    ("block name in inline content", RAW, "<p><span><p>x</p></span></p>", [P(span([S("x")]))]),
    ("comment raw", RAW, "<p>a<!-- c --></p>", [P(S("a"), raw("<!-- c -->"))]),
    # A style sheet inside running text is raw markup: kept only with raw HTML.
    ("inline style dropped", H, "a <style>p{}</style> b", [PL(S("a"), SP, S("b"))]),
    ("inline style script dropped", H, "a <style title='\"><script>alert(1)</script>'></style> b",
     [PL(S("a"), SP, S("b"))]),
    ("inline style raw", RAW, "a <style title='\"><script>alert(1)</script>'></style> b",
     [PL(S("a"), SP, raw("<style title=\"&quot;><script>alert(1)</script>\"></style>"), SP, S("b"))]),
]

LINKS = [
    ("link", H, "<a href='a b.html' title='T' id='i' name='n' class='c' rel='x'>go</a>",
     [PL(link([S("go")], "a%20b.html", "T", attr("i", ["c"], [["rel", "x"]])))]),
    ("named anchor", H, "<a name='n'>here</a>", [PL(span([S("here")], attr("n")))]),
    ("bare anchor", H, "<a>x</a>", [PL(span([S("x")]))]),
    ("link spaces", H, "<p>see<a href='#s'> go </a>!</p>", [P(S("see"), SP, link([S("go")], "#s"), SP, S("!"))]),
    ("link spaces doubled", H, "<p>see <a href='#s'> go</a></p>", [P(S("see"), SP, SP, link([S("go")], "#s"))]),
    ("empty href", H, "<a href=''>x</a>", [PL(link([S("x")], ""))]),
    ("uri escapes", H, "<a href='{x}|y 100%\u00e9\t^`[]\"'>l</a>",
     [PL(link([S("l")], "%7Bx%7D%7Cy%20100%\u00e9%09%5E%60%5B%5D%22"))]),
    ("uri unicode spaces", H, "<a href='a\u00a0b\u3000c'>l</a>", [PL(link([S("l")], "a%C2%A0b%E3%80%80c"))]),
    ("noteref without hash is a link", H, "<a role='doc-noteref' href='fn1'>1</a>",
     [PL(link([S("1")], "fn1", "", attr("", [], [["role", "doc-noteref"]])))]),
    ("code collapses", H, "<p><code>a  b\n c</code></p>", [P(code("a b c"))]),
    ("code keeps edges", H, "<p><code> x </code></p>", [P(code(" x "))]),
    ("empty code", H, "<p><code></code></p>", [P(code(""))]),
    ("empty code with smart", "html+smart", "<p>a<code></code></p>", [P(S("a"))]),
    ("samp class", H, "<p><samp class='out'>ok</samp><var>n</var><code class='x y'>v</code></p>",
     [P(code("ok", attr("", ["sample"])), code("n", attr("", ["variable"])), code("v", attr("", ["x", "y"])))]),
    ("code with markup", H, "<p><code id=c>a<b>b</b></code></p>",
     [P(code("a", attr("c")), N("Strong", [code("b", attr("c"))]))]),
    ("code with emphasis", H, "<p><code>a <em>b</em>c</code></p>",
     [P(code("a "), N("Emph", [code("b")]), code("c"))]),
    ("image", H, "<img src='a b.png' alt=' A  pic ' width='100' data-k='v' title=t>",
     [PL(N("Image", attr("", [], [["width", "100"], ["k", "v"]]), [SP, S("A"), SP, S("pic"), SP], ["a%20b.png", "t"]))]),
    ("bare image", H, "<img>", [PL(N("Image", attr(), [], ["", ""]))]),
]



def UL(*items):
    return N("BulletList", list(items))


def DL(*items):
    return N("DefinitionList", list(items))


LISTS = [
    ("bullet list", H, "<ul><li>a</li><li>b</li></ul>", [UL([PL(S("a"))], [PL(S("b"))])]),
    ("item with para", H, "<ul><li><p>a</p></li></ul>", [UL([P(S("a"))])]),
    ("nested list stays tight", H, "<ul><li>a<ul><li>b</li></ul></li></ul>", [UL([PL(S("a")), UL([PL(S("b"))])])]),
    ("stray nested list joins the item", H, "<ul><li>a</li><ul><li>b</li></ul></ul>",
     [UL([PL(S("a")), UL([PL(S("b"))])])]),
    ("text before the first item", H, "<ul>x<li>a</li></ul>", [UL([PL(S("x"))], [PL(S("a"))])]),
    ("comment starts an item", H, "<ul><!-- c --><li>a</li></ul>", [UL([], [PL(S("a"))])]),
    ("comment item raw", RAW, "<ul><!-- c --><li>a</li></ul>", [UL([PL(raw("<!-- c -->"))], [PL(S("a"))])]),
    ("empty lists", H, "<ul></ul><menu><li></li></menu>", [UL(), UL([])]),
    ("text beside para in item", H, "<ul><li>text<p>x</p></li></ul>", [UL([P(S("text")), P(S("x"))])]),
    ("ordered attributes", H, "<ol start=' 7 ' type='i'><li>a</li></ol><ol start=x type=ii></ol><ol start=-3 type=A></ol>"
     "<ol start=2147483648 type=1></ol>",
     [N("OrderedList", [7, N("LowerRoman"), N("DefaultDelim")], [[PL(S("a"))]]),
      N("OrderedList", [1, N("DefaultStyle"), N("DefaultDelim")], []),
      N("OrderedList", [-3, N("UpperAlpha"), N("DefaultDelim")], []),
      N("OrderedList", [1, N("Decimal"), N("DefaultDelim")], [])]),
    ("task items", H, "<ul><li><input type='CheckBox' checked=''> done</li><li><p><input type=checkbox> x</p></li></ul>",
     [UL([PL(S("\u2612"), SP, S("done"))], [PL(S("\u2610"), SP, S("x"))])]),
    ("joined terms", H, "<dl><dt>a</dt><dt>b</dt><dd>x</dd></dl>", [DL([[S("a"), LB, S("b")], [[PL(S("x"))]]])]),
    ("two definitions then a term", H, "<dl><dt>a</dt><dd>x</dd><dd>y</dd><dt>b</dt></dl>",
     [DL([[S("a")], [[PL(S("x"))], [PL(S("y"))]]], [[S("b")], []])]),
    ("definition without term", H, "<dl><dd>x</dd></dl>", [DL([[], [[PL(S("x"))]]])]),
    # Text outside the terms and definitions is a definition of the term before it.
    ("loose content kept", H, "<dl>text<p>y</p></dl>", [DL([[], [[P(S("text")), P(S("y"))]]])]),
    ("div groups", H, "<dl><div><dt>a</dt><dd>x</dd></div><div><dt>b</dt><dd>y</dd></div></dl>",
     [DL([[S("a")], [[PL(S("x"))]]], [[S("b")], [[PL(S("y"))]]])]),
    # A `p` left open inside a list holds the next term: its terms and definitions are kept.
    ("terms inside a stray paragraph", H, "<dl><dt>a</dt> x<p><dt>b</dt> y<p></dl>",
     [DL([[S("a")], [[PL(S("x"))]]], [[S("b")], [[PL(S("y"))]]])]),
    ("terms inside other wrappers", H, "<dl><span><dt>a</dt><dd>x</dd></span></dl>", [DL([[S("a")], [[PL(S("x"))]]])]),
    ("empty line block", H, "<div class=line-block></div>", [N("LineBlock", [[]])]),
    ("line block edges", H, "<div class=line-block><br> a <br><br></div>", [N("LineBlock", [[], [S("a")], [], []])]),
]

ENDNOTES = ("<section role='doc-endnotes'><ol><li id='fn1'><p>Text <a role='doc-backlink' href='#r1'>\u21a9</a></p>"
            "</li><li id='fn1'>second</li><li id='fn2'>Two<a role='doc-noteref' href='#fn1'>1</a></li></ol></section>")
NOTE1 = N("Note", [P(S("Text"))])

NOTES = [
    ("note after its reference", H, "<p>a<a role='doc-noteref' href='#fn1'><sup>1</sup></a></p>" + ENDNOTES,
     [P(S("a"), NOTE1)]),
    ("note before its reference", H, ENDNOTES + "<p>a<a role='doc-noteref' href='#fn1'>1</a></p>", [P(S("a"), NOTE1)]),
    ("reference inside a note", H, ENDNOTES + "<p><a role='doc-noteref' href='#fn2'>2</a></p>",
     [P(N("Note", [PL(S("Two"), NOTE1)]))]),
    ("unknown note", H, ENDNOTES + "<p>a<a role='doc-noteref' href='#fn9'>9</a></p>", [P(S("a"), N("Note", []))]),
    ("empty id", H, "<p>a<a role='doc-noteref' href='#'>9</a></p>", [P(S("a"), N("Note", []))]),
    ("item outside a container is no note", H, "<ol><li id=fn1>x</li></ol><p><a role='doc-noteref' href='#fn1'>1</a></p>",
     [N("OrderedList", [1, N("DefaultStyle"), N("DefaultDelim")], [[PL(S("x"))]]), P(N("Note", []))]),
    ("role must match whole", H, "<p><a role='DOC-NOTEREF' href='#fn1'>1</a></p>" + ENDNOTES,
     [P(link([S("1")], "#fn1", "", attr("", [], [["role", "DOC-NOTEREF"]])))]),
    ("container with extra role words is no container", H,
     "<p><a role='doc-noteref' href='#n'>1</a></p><div role='doc-endnotes x'><ol><li id=n>t</li></ol></div>",
     [P(N("Note", [])), N("Div", attr("", [], [["role", "doc-endnotes x"]]),
                          [N("OrderedList", [1, N("DefaultStyle"), N("DefaultDelim")], [[PL(S("t"))]])])]),
    ("note whose id is written in capitals", H,
     "<p>a<a role='doc-noteref' href='#n1'>1</a></p><section role='doc-endnotes'><ol><li ID='n1'><p>N.</p></li></ol>"
     "</section>", [P(S("a"), N("Note", [P(S("N."))]))]),
    ("note id on the page's last element", H,
     "<p>a<a role='doc-noteref' href='#n1'>1</a></p><section role='doc-endnotes'><ol><li class=c>x</li>"
     "<li id='n1'>y</li></ol></section>", [P(S("a"), N("Note", [PL(S("y"))]))]),
    ("endnotes role named in capitals", H,
     "<p>a<a role='doc-noteref' href='#n1'>1</a></p><section ROLE='doc-endnotes'><ol><li id='n1'>N.</li></ol></section>",
     [P(S("a"), N("Note", [PL(S("N."))]))]),
    ("endnotes role written with a reference", H,
     "<p>a<a role='doc-noteref' href='#n1'>1</a></p><section role='doc&#45;endnotes'><ol><li id='n1'>N.</li></ol>"
     "</section>", [P(S("a"), N("Note", [PL(S("N."))]))]),
    ("endnotes role second of two", H,
     "<p>a<a role='doc-noteref' href='#n1'>1</a></p><section role='x' role='doc-endnotes'><ol><li id='n1'>N.</li>"
     "</ol></section>",
     [P(S("a"), N("Note", [])), N("Div", attr("", ["section"], [["role", "x"], ["role", "doc-endnotes"]]),
                                  [N("OrderedList", [1, N("DefaultStyle"), N("DefaultDelim")], [[PL(S("N."))]])])]),
]

SM, DOL, SB1, SB2 = "html+smart", "html+tex_math_dollars", "html+tex_math_single_backslash", \
    "html+tex_math_double_backslash"
LDQ, RDQ, LSQ, RSQ = "\u201c", "\u201d", "\u2018", "\u2019"


def DQ(*xs):
    return N("Quoted", N("DoubleQuote"), list(xs))


def SQ(*xs):
    return N("Quoted", N("SingleQuote"), list(xs))


def M(tex, display=False):
    return N("Math", N("DisplayMath" if display else "InlineMath"), tex)


SMART = [
    ("double quotes", SM, '<p>"a"</p>', [P(DQ(S("a")))]),
    ("single inside double", SM, "<p>\"a 'b' c\"</p>", [P(DQ(S("a"), SP, SQ(S("b")), SP, S("c")))]),
    ("apostrophe", SM, "<p>don't 'tis</p>", [P(S("don" + RSQ + "t"), SP, S(RSQ + "tis"))]),
    ("unpaired quotes", SM, '<p>"a b"</p><p>x "a</p><p>a" x</p>',
     [P(DQ(S("a"), SP, S("b"))), P(S("x"), SP, S(LDQ + "a")), P(S("a" + RDQ), SP, S("x"))]),
    ("doubles never nest", SM, '<p>"a "b" c"</p>', [P(DQ(S("a"), SP), S("b" + RDQ), SP, S("c" + RDQ))]),
    ("quotes pair within one text node", SM, '<p>"a <em>b</em> c"</p>',
     [P(S(LDQ + "a"), SP, N("Emph", [S("b")]), SP, S("c" + RDQ))]),
    ("dashes and periods", SM, "<p>a-b a--b a---b a----b a-----b a...b a..b a....b</p>",
     [P(S("a-b"), SP, S("a\u2013b"), SP, S("a\u2014b"), SP, S("a\u2014-b"), SP, S("a\u2014\u2013b"), SP,
        S("a\u2026b"), SP, S("a..b"), SP, S("a\u2026.b"))]),
    ("quote after math opens", "html+smart+tex_math_dollars", '<p>$x$"y"</p>', [P(M("x"), DQ(S("y")))]),
    ("dollars", DOL, "<p>$x$ $ x$ $x $ $5 and $6 $$a$$ $$$$ $$a</p>",
     [P(M("x"), SP, S("$"), SP, S("x$"), SP, S("$x"), SP, S("$"), SP, S("$5"), SP, S("and"), SP, S("$6"), SP,
        M("a", True), SP, M("", True), SP, S("$$a"))]),
    ("single backslash", SB1, "<p>\\( x \\) \\[ y \\] \\(\\) $x$</p>",
     [P(M("x"), SP, M(" y ", True), SP, S("\\(\\)"), SP, S("$x$"))]),
    ("double backslash", SB2, "<p>\\\\(x\\\\) \\(y\\)</p>", [P(M("x"), SP, S("\\(y\\)"))]),
    ("smart in code", SM, "<p><code>\"a\"   --b</code></p>", [P(code(LDQ + "a" + RDQ + " \u2013b"))]),
    ("math in code", DOL, "<p><code>$x$ y</code></p>", [P(M("x"), code(" y"))]),
    ("math flattened in quoted code", "html+smart+tex_math_dollars", "<p><code>\"$x$\"</code></p>",
     [P(code(LDQ + "x" + RDQ))]),
    ("codify with extensions", SM, "<p><code>a<em>b</em>c</code></p>", [P(code("a"), N("Emph", [code("b")]), code("c"))]),
    ("block-level text not folded", SM, "'a' -- b<p>'a' -- b</p>",
     [P(S("'a'"), SP, S("--"), SP, S("b")), P(SQ(S("a")), SP, S("\u2013"), SP, S("b"))]),
    ("smart quotes only in paragraphs of items", SM, "<ul><li>'a'</li><li><p>'a'</p></li></ul>",
     [UL([PL(S("'a'"))], [P(SQ(S("a")))])]),
]

# Texts that continue the list an earlier text (here before a comment) left: only a text's first
# run joins what the list ends with, a word the word before it, a space or line feed the break.
LONG_TEXT = " ".join("w%d" % i for i in range(300))
LONG_WORDS = [x for i in range(300) for x in ([SP] if i else []) + [S("w%d" % i)]]
TEXT_RUNS = [
    ("word joins the word before", H, "<p>x<!-- c -->y z</p>", [P(S("xy"), SP, S("z"))]),
    ("line feed joins the space before", H, "<p>x <!-- c -->\ny</p>", [P(S("x"), SB, S("y"))]),
    ("space joins the line feed before", H, "<p>x\n<!-- c --> y</p>", [P(S("x"), SB, S("y"))]),
    ("word after a space", H, "<p>x <!-- c -->y</p>", [P(S("x"), SP, S("y"))]),
    ("long text joins the word before", H, "<p>x<!-- c -->" + LONG_TEXT + "</p>",
     [P(S("xw0"), *LONG_WORDS[1:])]),
    ("long text after a space", H, "<p>x <!-- c --> \n" + LONG_TEXT + " </p>",
     [P(S("x"), SB, *LONG_WORDS)]),
    ("long text of line feeds", H, "<p>x\n<!-- c -->\n" + LONG_TEXT.replace(" ", "\n") + "</p>",
     [P(S("x"), SB, *[SB if w == SP else w for w in LONG_WORDS])]),
]

# Names, values and texts as the page writes them, beside lower-cased names and decoded values
# and texts; words cut at text spaces only, whatever their length and bytes.
PAGE_TEXTS = [
    ("stray end tag named in capitals", RAW, "a</SPAN>b", [PL(S("a"), span([]), S("b"))]),
    ("values as written and decoded", RAW, "<foo a='x&amp;y' B=z c=\"w\" D=\"&lt;\">t</FOO>",
     [PL(raw('<foo a="x&amp;y" b="z" c="w" d="&lt;">'), S("t"), raw("</foo>"))]),
    ("comment as written", RAW, "a<!-- x &amp; y -->b", [PL(S("a"), raw("<!-- x &amp; y -->"), S("b"))]),
    ("long words with control characters", H, "abcdefghij\x01klmnopqrs tuvwxyz0123456789\x1fab\tc",
     [PL(S("abcdefghij\x01klmnopqrs"), SP, S("tuvwxyz0123456789\x1fab"), SP, S("c"))]),
    ("words about eight bytes long", H, "12345678 123456789\n1234567 \u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\r\nx\x7f\x80y",
     [PL(S("12345678"), SP, S("123456789"), SB, S("1234567"), SP, S("\u00e9" * 8), SB, S("x\x7f\x80y"))]),
    ("end tag in capitals closes", H, "<p>x</P>y", [P(S("x")), P(S("y"))]),
    ("decoded value among names in capitals", H, "<p title='a &amp; b'><img ALT='A &lt; B' SRC=x.png></p>",
     [P(N("Image", [attr(), [S("A"), SP, S("<"), SP, S("B")], ["x.png", ""]]))]),
    ("script as written, title decoded", RAW, "<script type=\"a&amp;b\">x &amp; y</script><title>T &amp; U</title>",
     [rawb('<script type="a&amp;b">x &amp; y</script>'),
      PL(raw("<title>"), S("T"), SP, S("&"), SP, S("U"), raw("</title>"))]),
]

# Spans whose class values share their first eight bytes, or differ only in length, each keep
# their own class.
SPAN_CLASS_VALUES = ["paragraph-a", "paragraph-b", "paragrap", "paragraph", "p", "p ", "T1", "T10",
                     "\u00e9t\u00e9-long", "\u00e9t\u00e9-lone", "paragraph-a"]
SPAN_CLASSES = [
    ("span classes alike at the start", H,
     "<p>" + "".join('<span class="%s">w</span>' % c for c in SPAN_CLASS_VALUES) + "</p>",
     [P(*[span([S("w")], attr("", c.split())) for c in SPAN_CLASS_VALUES])]),
]

# Every byte class of a link target: visible ASCII kept, the marks and white space escaped.
URI_BYTES = [
    ("link target of every byte class", H,
     "<a href='/p a\u00a0b\"<>[]^`{|}~!#$%&amp;()*+,-./09:;=?@AZ_az\u00e9\u3000\x7f'>l</a>",
     [PL(link([S("l")], "/p%20a%C2%A0b%22%3C%3E%5B%5D%5E%60%7B%7C%7D~!#$%&()*+,-./09:;=?@AZ_az\u00e9%E3%80%80\x7f"))]),
]

# Names lower-cased when a capital or a byte outside ASCII is in them, and named references:
# whole names only, in their exact case, the longest name too.
NAMES_AND_REFERENCES = [
    ("names with bytes outside ASCII", RAW, "<f\u00d6o A=b C\u00d6=d>t</F\u00d6O><P>u</p>",
     [P(raw('<f\u00f6o a="b" c\u00f6="d">'), S("t"), raw("</f\u00f6o>")), P(S("u"))]),
    ("named references found and missed", H,
     "<p>&amp;&AMP;&ampx;&amp &notin; &notit; &CounterClockwiseContourIntegral; "
     "&counterclockwisecontourintegral; &zwnj;|&Zwnj;</p>",
     [P(S("&&&ampx;&"), SP, S("\u2209"), SP, S("&notit;"), SP, S("\u2233"), SP,
        S("&counterclockwisecontourintegral;"), SP, S("\u200c|&Zwnj;"))]),
]

# Words of every length around the sizes a word is copied in (sixteen bytes, twenty-two), in the
# middle of a long text and at its very end, bytes outside ASCII among them; a text's first word
# after a node that is not a word.
WORD_SIZES = ["w" * n for n in range(1, 41)] + ["\u00e9" * n for n in (7, 8, 11, 12)]
LAST_WORDS = ["x" * n for n in (1, 5, 15, 16, 17, 22, 23)]


def spaced(ws):
    return [x for i, w in enumerate(ws) for x in ([SP] if i else []) + [S(w)]]


WORD_LENGTHS = [
    ("words of every length", H, "<p>" + " ".join(WORD_SIZES) + "</p>", [P(*spaced(WORD_SIZES))]),
    ("words of every length, longest first", H, "<p>" + " ".join(reversed(WORD_SIZES)) + "</p>",
     [P(*spaced(list(reversed(WORD_SIZES))))]),
] + [
    ("last word of %d bytes" % len(w), H, "<p>a bc " + w + "</p>", [P(S("a"), SP, S("bc"), SP, S(w))])
    for w in LAST_WORDS
] + [
    ("first word of %d bytes after a break" % len(w), H, "<p>a<br>" + w + " b</p>", [P(S("a"), LB, S(w), SP, S("b"))])
    for w in LAST_WORDS
] + [
    ("first word of %d bytes joins the word before" % len(w), H, "<p>ab<!-- c -->" + w + " d</p>",
     [P(S("ab" + w), SP, S("d"))])
    for w in LAST_WORDS
]

# End tags that close the innermost element, one further out, one of the same name further out,
# a void element, or nothing open.
END_TAGS = [
    ("end tag closes an outer element", H, "<p><b>x<i>y</b>z</p>",
     [P(N("Strong", [S("x"), N("Emph", [S("y")])]), S("z"))]),
    ("same names nested", H, "<p><span>a<span>b</span>c</span>d</p>",
     [P(span([S("a"), span([S("b")]), S("c")]), S("d"))]),
    ("block end closes inlines left open", H, "<div><p>a<em>b</div>c",
     [N("Div", [attr(), [P(S("a"), N("Emph", [S("b")]))]]), PL(S("c"))]),
    ("end tag of a void element", H, "<p>a<b>b</br>c</b>d</p>", [P(S("a"), N("Strong", [S("bc")]), S("d"))]),
    ("list items closed by the list's end", H, "<ul><li>a<li>b</ul><p>c</P>",
     [N("BulletList", [[PL(S("a"))], [PL(S("b"))]]), P(S("c"))]),
    ("end tag with nothing open, then one in capitals", H, "<p>a</span>b<span>c</SPAN>d</p>",
     [P(S("a"), span([]), S("b"), span([S("c")]), S("d"))]),
    ("crossed ends", H, "<p><em>a<strong>b</em>c</strong>d</p>",
     [P(N("Emph", [S("a"), N("Strong", [S("b")])]), S("c"), N("Strong", []), S("d"))]),
    ("end tag with a space before its '>'", H, "<p>a<b>b</b >c</p>", [P(S("a"), N("Strong", [S("b")]), S("c"))]),
    ("end tag with an attribute", H, "<p>a<b>b</b x=\"1\">c</p>", [P(S("a"), N("Strong", [S("b")]), S("c"))]),
    ("end tag cut by the end", H, "<p>a<b>b</b", [P(S("a"), N("Strong", [S("b")]))]),
    ("end tag ended on the next line", H, "<p>a<b>b</b\n>c", [P(S("a"), N("Strong", [S("b")]), S("c"))]),
    ("end tag with a slash in its name", H, "<p>a<b>b</b/c>d</p>", [P(S("a"), N("Strong", [S("bd")]))]),
]

CASES = (TOKENIZER + TREE + BLOCKS + INLINES + LINKS + LISTS + NOTES + SMART + TEXT_RUNS + PAGE_TEXTS
         + SPAN_CLASSES + URI_BYTES + NAMES_AND_REFERENCES + WORD_LENGTHS + END_TAGS)


@pytest.mark.parametrize("name,fmt,text,expected", CASES, ids=[c[0] for c in CASES])
def test_cases(name, fmt, text, expected):
    check_blocks(fmt, text, expected)


def inl(text):
    return {"t": "MetaInlines", "c": words(text)}


META = [
    ("empty input", "", {}, []),
    ("title and meta", "<html><head><title> A  &amp; B </title><meta name=Author content='X Y'></head>"
     "<body><p>x</p></body></html>", {"title": inl("A & B"), "Author": inl("X Y")}, [P(S("x"))]),
    ("meta content untrimmed", "<head><meta name=k content=' a '></head>",
     {"k": {"t": "MetaInlines", "c": [SP, S("a"), SP]}}, []),
    ("title outside head", "<title>t</title><p>x</p>", {}, [P(S("t")), P(S("x"))]),
    ("second title wins", "<head><title>a</title><title>b</title></head>", {"title": inl("b")}, []),
    ("meta without name", "<head><meta name='' content='x'><meta content='x'><meta charset='utf-8'></head>", {}, []),
    ("meta title replaces", "<head><title>a</title><meta name=title content=b></head>", {"title": inl("b")}, []),
]


@pytest.mark.parametrize("name,text,meta,blocks", META, ids=[c[0] for c in META])
def test_metadata(name, text, meta, blocks):
    doc = read("html", text)
    assert doc["meta"] == meta
    assert doc["blocks"] == blocks


def test_byte_order_mark_and_line_ends():
    plain = "<p>a\nb</p>\n<pre>x\ny\n</pre>"
    assert read("html", "\ufeff" + plain.replace("\n", "\r\n")) == read("html", plain)
    assert read("html", plain.replace("\n", "\r")) == read("html", plain)


def test_fragment_is_the_body():
    assert read("html", "<p>x</p>") == read("html", "<html><body><p>x</p></body></html>")


def test_every_input_reads():
    # A handful of malformed inputs; none may fail.
    for text in ["<", "<a", "<a href", "<a href=", "<a href='", "</", "</a", "<!", "<!-", "<![CDATA[",
                 "&", "&#", "&#x", "<script>", "<title>&", "<p><li><td><tr><dt>", "\x00<b>\x00</b>"]:
        read("html", text)
        read("html+raw_html+smart+tex_math_dollars", text)


# ---- pathological inputs: each in linear time, never failing, the deepest text kept -----------

# (name, input of size n, n): read at n and 4n, each must take about linear time.
PATHOLOGICAL = [
    ("open divs", lambda n: "<div>" * n + "deep", 62500),
    ("open spans", lambda n: "<p>" + "<span>" * n + "deep", 62500),
    ("mixed nesting", lambda n: "<b><i><em><a href=x><q>" * (n // 5) + "deep", 62500),
    ("open then stray end tags", lambda n: "<div>" * n + "</span>" * n + "</div>" * n, 12500),
    ("stray end tags", lambda n: "</div>" * n, 50000),
    ("stray raw block end tags", lambda n: "</nav>" * n, 25000),
    ("ampersands", lambda n: "&" * n, 2000000),
    ("reference names", lambda n: "&amp" * n + "&lang=" * n + "<a href='" + "&copy=" * n + "'>deep</a>", 100000),
    ("numeric references", lambda n: "&#" * n + "&#x41" * n + "&#99999999999999999999" * (n // 100), 400000),
    ("less-than", lambda n: "<" * n, 2000000),
    ("unclosed comments", lambda n: "<!--" * n, 800000),
    ("end tag starts", lambda n: "</" * n, 25000),
    ("unclosed tags", lambda n: "<a " * n, 100000),
    ("long attribute run", lambda n: "<div " + "a=b " * n + ">deep", 50000),
    ("implied paragraphs", lambda n: "<p>x" * n + "deep", 50000),
    ("implied items", lambda n: "<li>x" * n + "deep", 25000),
    ("implied cells", lambda n: "<table>" + "<tr><td>x" * n + "deep", 25000),
    ("block anchors", lambda n: "<a href=x><div>" * n + "deep", 50000),
    ("nested lists", lambda n: "<ul><li>" * n + "deep", 25000),
    ("block quotes", lambda n: "<blockquote>" * n + "deep", 100000),
    ("script end tag starts", lambda n: "<script>" + "</scrip" * n, 400000),
    ("nested pre code", lambda n: "<pre><code>" * n + "deep", 25000),
    ("markup in code", lambda n: "<p><code>" + "<b>x" * n + "deep", 25000),
    ("headings", lambda n: "<h1>x" * n + "deep", 25000),
    ("figures", lambda n: "<figure><figcaption>" * n + "deep", 50000),
    ("nested notes", lambda n: "<section role='doc-endnotes'>" + "".join("<ol><li id=n%d>x " % i for i in range(n)) + "end", 6250),
    ("chained notes", lambda n: "<p><a role=doc-noteref href=#n%05d>r</a>deep</p><section role='doc-endnotes'><ol>" % (n - 1)
     + "".join("<li id=n%05d>x <a role=doc-noteref href=#n%05d>r</a>" % (i, i - 1) for i in range(n)), 6250),
    ("wide cells", lambda n: "<table><tr>" + "<td colspan=1000>x" * n + "deep", 20000),
    ("wide column groups", lambda n: "<table><colgroup>" + "<col span=1000 width=1%>" * n + "</colgroup><tr><td>deep", 20000),
    ("row spans", lambda n: "<table>" + "<tr><td rowspan=65534 colspan=1000>x" * n + "deep", 1250),
    ("unpaired single quotes", lambda n: "<p>" + "'a " * n + "deep", 50000),
    ("unpaired double quotes", lambda n: "<p>" + "a\" " * n + "deep", 50000),
    ("backslash openers", lambda n: "<p>" + "\\(" * n + "deep", 100000),
    ("backslash openers with escaped closers", lambda n: "<p>" + "\\(\\\\)" * n + "deep", 25000),
    ("double backslash openers", lambda n: "<p>" + "\\\\(\\\\" * n + "deep", 25000),
    ("dollar openers", lambda n: "<p>" + "$a " * n + "$$a " * n + "deep", 25000),
    ("raw block tags", lambda n: "<nav>" * n + "deep", 50000),
    ("unknown tags", lambda n: "<foo>" * n + "deep", 50000),
]


@pytest.mark.parametrize("fmt", ["html", "html+raw_html+smart+tex_math_dollars+tex_math_single_backslash"
                                 "+tex_math_double_backslash"])
@pytest.mark.parametrize("name,make,n", PATHOLOGICAL, ids=[c[0] for c in PATHOLOGICAL])
def test_pathological_inputs(name, make, n, fmt):
    out = growth.scaled(make, lambda text: zurezor.convert(fmt, "json", text), n)
    if "deep" in make(1):
        assert "deep" in out, name


# ---- tables, summarised: columns as (alignment, width), cells as text[/align][:rowspan x colspan][{attr}]

def cell_text(blocks):
    out = []
    for b in blocks:
        for x in b.get("c", []):
            out.append(x["c"] if x["t"] == "Str" else " ")
    return "".join(out)


def summary(fmt, text):
    blocks = read(fmt, text)["blocks"]
    assert len(blocks) == 1 and blocks[0]["t"] == "Table", blocks
    a, caption, specs, head, bodies, foot = blocks[0]["c"]
    aligns = {"AlignDefault": "", "AlignLeft": "L", "AlignRight": "R", "AlignCenter": "C"}

    def cells(rows):
        out = []
        for r in rows:
            row = []
            for c in r[1]:
                s = cell_text(c[4])
                s += ("/" + aligns[c[1]["t"]]) if aligns[c[1]["t"]] else ""
                s += ":%dx%d" % (c[2], c[3]) if (c[2], c[3]) != (1, 1) else ""
                s += json.dumps(c[0]) if c[0] != attr() else ""
                row.append(s)
            out.append(row)
        return out
    cols = [aligns[sp[0]["t"]] + ("" if sp[1]["t"] == "ColWidthDefault" else "%g" % sp[1]["c"]) for sp in specs]
    assert len(bodies) == 1
    return {"cols": cols, "head": cells(head[1]), "body": cells(bodies[0][3]), "rhc": bodies[0][1],
            "foot": cells(foot[1]), "caption": cell_text(caption[1]), "attr": a}


def T(cols=(), head=(), body=(), rhc=0, foot=(), caption="", a=None):
    return {"cols": list(cols), "head": [list(r) for r in head], "body": [list(r) for r in body], "rhc": rhc,
            "foot": [list(r) for r in foot], "caption": caption, "attr": a or attr()}


TABLES = [
    ("head row promoted", "<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></table>",
     T(["", ""], [["A", "B"]], [["1", "2"]])),
    ("td keeps the first row in the body", "<table><tr><th>A</th><td>B</td></tr><tr><td>1</td><td>2</td></tr></table>",
     T(["", ""], [], [["A", "B"], ["1", "2"]])),
    ("thead prevents promotion", "<table><thead><tr><th>H</th></tr></thead><tr><th>X</th></tr></table>",
     T([""], [["H"]], [["X"]], rhc=1)),
    ("empty thead does not", "<table><thead></thead><tr><th>X</th></tr></table>", T([""], [["X"]], [])),
    ("row head columns", "<table><tr><th>a</th><td>1</td></tr><tr><th>b</th><td>2</td></tr></table>",
     T(["", ""], [], [["a", "1"], ["b", "2"]], rhc=1)),
    ("row head columns differ", "<table><tr><th>a</th><th>b</th><td>1</td></tr><tr><th>c</th><td>2</td></tr></table>",
     T(["", "", ""], [], [["a", "b", "1"], ["c", "2"]])),
    ("row head through row span", "<table><tr><th rowspan=2>a</th><td>1</td></tr><tr><td>2</td></tr></table>",
     T(["", ""], [], [["a:2x1", "1"], ["2"]], rhc=1)),
    ("rows of different widths and colgroup", "<table><colgroup><col><col><col><col></colgroup>"
     "<tr><td>a</td></tr><tr><td colspan=2>b</td></tr></table>",
     T(["", "", "", ""], [], [["a"], ["b:1x2"]])),
    ("widths", "<table><colgroup><col width='25%'><col width=' * '><col></colgroup></table>", T(["0.25", "0.75", ""])),
    ("two stars", "<table><colgroup><col width='50%'><col width='*'><col width='*'></colgroup></table>",
     T(["0.5", "0.25", "0.25"])),
    ("stars past the whole", "<table><colgroup><col width='60%'><col width='60%'><col width='*'></colgroup></table>",
     T(["0.6", "0.6", "0"])),
    ("style widths and spans", "<table><colgroup><col span='3' style='width: 20%'><col width='100px'></colgroup></table>",
     T(["0.2", "0.2", "0.2", ""])),
    ("later colgroup replaces", "<table><colgroup><col></colgroup><colgroup><col width=10%></colgroup></table>",
     T(["0.1"])),
    # Widths that are negative or not finite are unspecified.
    ("bad widths", "<table><colgroup><col width='-50%'><col width='inf%'><col width='nan%'><col width='1e999%'>"
     "<col style='width:-5%'><col width='x%'></colgroup></table>", T(["", "", "", "", "", ""])),
    ("spans", "<table><tr><td colspan='0'>a</td><td colspan='-2'>b</td><td colspan=abc>c</td>"
     "<td colspan=' 3 '>d</td><td rowspan=70000>e</td><td colspan=2147483648>f</td></tr></table>",
     T([""] * 8, [], [["a", "b", "c", "d:1x3", "e:65534x1", "f"]])),
    ("colspan capped", "<table><tr><td colspan=5000>a</td></tr></table>", T([""] * 1000, [], [["a:1x1000"]])),
    ("alignments", "<table><tr><td align='CENTER'>a</td><td align='justify' style='text-align: right'>b</td>"
     "<td style='color: red; TEXT-ALIGN: left'>c</td><td style='text-align:left'>d</td><td style=';:x; a :b;'>e</td>"
     "</tr></table>",
     T(["C", "R", "L", "L", ""], [], [["a/C", "b/R", 'c/L[\"\", [], [[\"style\", \"color: red\"]]]', "d/L",
                                      'e[\"\", [], [[\"style\", \"a: b\"]]]']])),
    ("alignment from the first body row", "<table><tr><th align=center>H</th></tr><tr><td>x</td></tr></table>",
     T([""], [["H/C"]], [["x"]])),
    ("alignment from the head without body", "<table><tr><th align=center colspan=2>H</th></tr></table>",
     T(["C", "C"], [["H/C:1x2"]], [])),
    ("captions", "<table id=t class=c><caption>A</caption><caption>Cap</caption></table>",
     T([], caption="Cap", a=attr("t", ["c"]))),
    ("empty table", "<table></table>", T()),
    ("stray content dropped", "<table>text<td>x</td><col><tr>y<b>z</b><td>c</td></tr></table>", T([""], [], [["c"]])),
    ("sections", "<table><tfoot><tr><td>f</td></tr></tfoot><tbody><tr><td>a</td></tr></tbody><tbody><tr><td>b</td>"
     "</tr></tbody><thead><tr><td>h</td></tr></thead></table>", T([""], [["h"]], [["a"], ["b"]], foot=[["f"]])),
    ("cell attributes", "<table><tr><td id=i class=k data-x=1 align=left rowspan=1 colspan=1>a</td></tr></table>",
     T(["L"], [], [['a/L[\"i\", [\"k\"], [[\"x\", \"1\"]]]']])),
    ("cells with blocks", "<table><tr><td><p>a</p>b</td><td></td></tr></table>", T(["", ""], [], [["ab", ""]])),
]


@pytest.mark.parametrize("name,text,expected", TABLES, ids=[c[0] for c in TABLES])
def test_tables(name, text, expected):
    got = summary("html", text)
    assert got == expected, "\n got: %s\nwant: %s" % (got, expected)


def test_note_copies_are_bounded():
    # Each note references every earlier note ten times: copies would grow tenfold per note.
    items = "".join("<li id='n%d'>x%s</li>" % (k, "".join("<a role='doc-noteref' href='#n%d'>r</a>" % j
                                                           for j in range(k) for _ in range(10)))
                    for k in range(10))
    text = "<p>" + "<a role='doc-noteref' href='#n9'>r</a>" * 10 + "</p><section role='doc-endnotes'><ol>" + \
        items + "</ol></section>"
    # The copies stop at their allowance: the text stays bounded.
    out = zurezor.convert("html", "json", text)
    assert len(out) < 400 * 2**20
    # Past the allowance a reference keeps its visible text as a link.
    assert '"#n' in out


def test_deep_nesting_keeps_its_structure_up_to_a_limit():
    # Ordinary depths keep every level; deeper start tags add none but keep their text.
    out = read("html", "<div>" * 100 + "x")["blocks"]
    depth = 0
    while out and out[0]["t"] == "Div":
        out = out[0]["c"][1]
        depth += 1
    assert depth == 100
    out = zurezor.convert("html", "json", "<blockquote>" * 5000 + "x" + "</blockquote>" * 5000 + "y")
    assert 500 <= out.count('"BlockQuote"') <= 520
    assert out.endswith('{"t":"Para","c":[{"t":"Str","c":"y"}]}]}')


# ---- real pages: line breaks inside preformatted code ----------------------------------------

def html5lib_code_lines(page):
    """The text of the page's first pre as html5lib builds it, a br as a line feed."""
    html5lib = pytest.importorskip("html5lib", reason="html5lib not installed")
    pre = next(html5lib.parse(page, namespaceHTMLElements=False).iter("pre"))
    out = []

    def walk(e):
        if e.tag == "br":
            out.append("\n")
        out.append(e.text or "")
        for c in e:
            walk(c)
            out.append(c.tail or "")
    walk(pre)
    return "".join(out).removesuffix("\n")


PRE_BREAKS = [
    ("br between two lines", "<pre>a<br>b</pre>", "a\nb"),
    ("br inside code", "<pre><code>x = 1<br/>y = 2<br></code></pre>", "x = 1\ny = 2"),
    ("br after markup", "<pre><b>x</b><br>y</pre>", "x\ny"),
    ("br next to line feeds", "<pre>a<br>\nb</pre>", "a\n\nb"),
]


@pytest.mark.parametrize("name,page,text", PRE_BREAKS, ids=[c[0] for c in PRE_BREAKS])
def test_br_inside_pre_ends_a_code_line(name, page, text):
    got = read("html", page)["blocks"]
    assert [b["c"][1] for b in got if b["t"] == "CodeBlock"] == [text]
    assert html5lib_code_lines(page) == text


def test_code_text_keeps_its_words_and_collapses_its_spaces():
    # Random code texts of words (short, eight bytes and more, outside ASCII, control characters)
    # and runs of HTML white space, in one text or several (split by comments), against a model.
    rnd = random.Random(5)
    pieces = ["a", "b_", "\u00e9", "\u3000", " ", "  ", "\t", "\n", "\f", "\x0b", "\x01", "&#9;", "&amp;",
              "x" * 8, "y" * 9, "z" * 17]
    for _ in range(400):
        chosen = [rnd.choice(pieces) for _ in range(rnd.randint(0, 12))]
        markup = "".join(p if rnd.random() < 0.8 else p + "<!--c-->" for p in chosen)
        text = "".join(chosen).replace("&#9;", "\t").replace("&amp;", "&")
        doc = read("html", "<p>w <code>%s</code> w</p>" % markup)
        codes = [i["c"][1] for i in doc["blocks"][0]["c"] if i["t"] == "Code"] if doc["blocks"] else []
        expected = re.sub("[\t\n\f\r ]+", " ", text)
        assert codes == [expected], markup
