"""The Markdown reader's inline level end to end: every construct per flavour, notes, citations,
and a pathological table of inline traps, each within a time bound.

Inlines are compared in a compact form: 'word' for Str, _ for Space, SB and LB for the breaks,
Name[...] for containers, attributes as {#id.class key=value}, and link targets in parentheses."""

import difflib
import json

import pytest

from zurezor import convert
import growth


def attr(a):
    ident, classes, pairs = a
    if not ident and not classes and not pairs:
        return ""
    s = "{" + ("#" + ident if ident else "") + "".join("." + c for c in classes)
    s += "".join(" %s=%s" % (k, v) for k, v in pairs)
    return s + "}"


def target(t):
    url, title = t
    return "(" + url + (' "%s"' % title if title else "") + ")"


def show(xs):
    return ",".join(show_one(x) for x in xs)


def show_one(x):
    t, c = x["t"], x.get("c")
    if t == "Str":
        return "'" + c + "'"
    simple = {"Space": "_", "SoftBreak": "SB", "LineBreak": "LB"}
    if t in simple:
        return simple[t]
    named = {"Emph": "Emph", "Strong": "Strong", "Strikeout": "Strike", "Superscript": "Sup",
             "Subscript": "Sub", "Underline": "U", "SmallCaps": "SC"}
    if t in named:
        return named[t] + "[" + show(c) + "]"
    if t == "Quoted":
        return ("DQ[" if c[0]["t"] == "DoubleQuote" else "SQ[") + show(c[1]) + "]"
    if t == "Code":
        return "Code" + attr(c[0]) + "'" + c[1] + "'"
    if t == "Math":
        return ("M'" if c[0]["t"] == "InlineMath" else "DM'") + c[1] + "'"
    if t == "RawInline":
        return "Raw(" + c[0] + ")'" + c[1] + "'"
    if t in ("Link", "Image"):
        return ("Link" if t == "Link" else "Img") + attr(c[0]) + target(c[2]) + "[" + show(c[1]) + "]"
    if t == "Span":
        return "Span" + attr(c[0]) + "[" + show(c[1]) + "]"
    if t == "Note":
        return "Note[" + show_blocks(c) + "]"
    if t == "Cite":
        modes = {"AuthorInText": 0, "SuppressAuthor": 1, "NormalCitation": 2}
        cs = "".join("%s:%d:%d:%s/%s;" % (ci["citationId"], modes[ci["citationMode"]["t"]],
                                          ci["citationNoteNum"], show(ci["citationPrefix"]),
                                          show(ci["citationSuffix"])) for ci in c[0])
        return "Cite(" + cs + ")[" + show(c[1]) + "]"
    raise AssertionError("unexpected inline " + t)


def show_blocks(bs):
    out = []
    for b in bs:
        t, c = b["t"], b.get("c")
        if t == "Para":
            out.append("P[" + show(c) + "]")
        elif t == "Plain":
            out.append("Plain[" + show(c) + "]")
        elif t == "Header":
            out.append("H%d%s[%s]" % (c[0], attr(c[1]), show(c[2])))
        elif t == "Figure":
            out.append("Fig" + attr(c[0]) + "[" + show_blocks(c[1][1]) + "|" + show_blocks(c[2]) + "]")
        elif t == "BulletList":
            out.append("UL[" + "".join("(" + show_blocks(i) + ")" for i in c) + "]")
        else:
            out.append(t)
    return "".join(out)


def read(fmt, text):
    return json.loads(convert(fmt, "json", text))["blocks"]


def inlines(fmt, text):
    blocks = read(fmt, text)
    if len(blocks) == 1 and blocks[0]["t"] in ("Para", "Plain"):
        return show(blocks[0]["c"])
    return show_blocks(blocks)


def same(got, want):
    assert got == want, "\n".join(difflib.unified_diff([want], [got], "expected", "got", lineterm=""))


LDQ, RDQ, RSQ = "\u201c", "\u201d", "\u2019"

CORE = [
    # name, format, input, expected
    ("words and spaces", "commonmark", "a  b", "'a',_,'b'"),
    ("emph", "commonmark", "*a* _b_", "Emph['a'],_,Emph['b']"),
    ("strong", "commonmark", "**a** __b__", "Strong['a'],_,Strong['b']"),
    ("triple", "commonmark", "***a***", "Emph[Strong['a']]"),
    ("triple markdown", "markdown", "***a***", "Strong[Emph['a']]"),
    ("rule of three", "commonmark", "*a **b** c*", "Emph['a',_,Strong['b'],_,'c']"),
    ("inner run of two stays", "commonmark", "*a**b*", "Emph['a**b']"),
    ("intraword underscore", "commonmark", "a_b_c", "'a_b_c'"),
    ("intraword underscore markdown_strict", "markdown_strict", "a_b_c", "'a',Emph['b'],'c'"),
    ("intraword underscore markdown", "markdown", "a_b_c", "'a_b_c'"),
    ("two then one markdown", "markdown", "**a*", "'**a*'"),
    ("four never opens markdown", "markdown", "****a****", "'****a****'"),
    ("unmatched", "commonmark", "*a", "'*a'"),
    ("code", "commonmark", "`a`", "Code'a'"),
    ("code unequal runs", "commonmark", "`a``", "'`a``'"),
    ("code inner backtick", "commonmark", "``a`b``", "Code'a`b'"),
    ("code strips one space", "commonmark", "` a `", "Code'a'"),
    ("code one space", "commonmark", "` `", "Code' '"),
    ("code two spaces", "commonmark", "`  `", "Code'  '"),
    ("code spaces markdown", "markdown", "`  a  `", "Code'a'"),
    ("code ends of ASCII and other spaces markdown", "markdown", "` \u00a0a\u3000\t`", "Code'a'"),
    ("code of spaces only markdown", "markdown", "`\u00a0 \u00a0`", "Code''"),
    ("code space before a line end markdown", "markdown", "`a\u00a0 \n`", "Code'a'"),
    ("code other letter before a space markdown", "markdown", "`\u00e9 \u2003`", "Code'\u00e9'"),
    ("code line feed", "commonmark", "`a\nb`", "Code'a b'"),
    ("escape", "commonmark", "\\*a\\*", "'*a*'"),
    ("escape letter stays", "commonmark", "\\a", "'\\a'"),
    ("escape lt markdown", "markdown-all_symbols_escapable", "\\<\\>", "'\\<>'"),
    ("escaped space markdown", "markdown", "a\\ b", "'a\u00a0b'"),
    ("backslash at end", "commonmark", "a\\", "'a\\'"),
    ("hard break", "commonmark", "a  \nb", "'a',LB,'b'"),
    ("soft break", "commonmark", "a \n  b", "'a',SB,'b'"),
    ("backslash break", "commonmark", "a\\\nb", "'a',LB,'b'"),
    ("backslash break markdown off", "markdown-escaped_line_breaks", "a\\\nb", "'a\\',SB,'b'"),
    ("hard_line_breaks", "commonmark+hard_line_breaks", "a\nb", "'a',LB,'b'"),
    ("entities", "commonmark", "&amp; &#65; &#x41; &bogus; &#0;", "'&',_,'A',_,'A',_,'&bogus;',_,'\ufffd'"),
    ("entity eight digits", "commonmark", "&#12345678;", "'&#12345678;'"),
    ("autolink", "commonmark", "<http://a.b>", "Link(http://a.b)['http://a.b']"),
    ("autolink email", "commonmark", "<me@x.org>", "Link(mailto:me@x.org)['me@x.org']"),
    ("autolink markdown", "markdown", "<http://a.b/|>", "Link{.uri}(http://a.b/%7C)['http://a.b/|']"),
    ("autolink email markdown", "markdown", "<me@x.org>", "Link{.email}(mailto:me@x.org)['me@x.org']"),
    ("one-letter scheme", "commonmark", "<a:b>", "'<a:b>'"),
    ("autolink with space", "commonmark", "<http://a b>", "'<http://a',_,'b>'"),
    ("raw html", "commonmark", "<b>x</b>", "Raw(html)'<b>','x',Raw(html)'</b>'"),
    ("raw html markdown without raw_html", "markdown-raw_html", "<b>x</b>", "'<b>x</b>'"),
    ("short comment", "commonmark", "a <!--> b", "'a',_,Raw(html)'<!-->',_,'b'"),
    ("unclosed attribute value", "commonmark", "<a href=\"x>", "'<a',_,'href=\"x>'"),
]

LINKS = [
    ("inline", "commonmark", '[a](/u "t")', "Link(/u \"t\")['a']"),
    ("angle destination", "commonmark", "[a](<b c>)", "Link(b c)['a']"),
    ("empty destination", "commonmark", "[a]()", "Link()['a']"),
    ("nested parentheses", "commonmark", "[a](b(c)d)", "Link(b(c)d)['a']"),
    ("escaped destination", "commonmark", "[a](b\\*c)", "Link(b*c)['a']"),
    ("image", "commonmark", "![a *b*](/i)", "Img(/i)['a',_,Emph['b']]"),
    ("reference", "commonmark", "[x][Foo]\n\n[foo]: /url \"title\"", "Link(/url \"title\")['x']"),
    ("collapsed", "commonmark", "[Foo][]\n\n[foo]: /url", "Link(/url)['Foo']"),
    ("shortcut over a line break", "commonmark", "[Bar\nBaz]\n\n[bar baz]: /bb", "Link(/bb)['Bar',SB,'Baz']"),
    ("undefined full reference", "commonmark", "[foo][nope]\n\n[foo]: /u", "'[foo][nope]'"),
    ("link in link", "commonmark", "[a [b](/c)](/d)", "'[a',_,Link(/c)['b'],'](/d)'"),
    ("image holds link", "commonmark", "![a [b](/c)](/d)", "Img(/d)['a',_,Link(/c)['b']]"),
    ("unclosed bracket", "commonmark", "[a", "'[a'"),
    ("unclosed image", "commonmark", "![a", "'![a'"),
    ("emphasis does not cross a link", "commonmark", "*[a*](b)", "'*',Link(b)['a*']"),
    ("markdown spaces in destination", "markdown", "[a](b c)", "Link(b%20c)['a']"),
    ("markdown escapes destination", "markdown", "[a](b|c)", "Link(b%7Cc)['a']"),
    ("markdown title", "markdown", "[a](b 't')", "Link(b \"t\")['a']"),
    ("spaced reference", "markdown_strict", "[a] [b]\n\n[b]: /u", "Link(/u)['a']"),
    ("spaced reference off", "commonmark", "[a] [b]\n\n[b]: /u", "'[a]',_,Link(/u)['b']"),
    ("link attributes", "commonmark_x", "[a](b){#i}{.c}", "Link{#i.c}(b)['a']"),
    ("bracketed span", "commonmark_x", "[a *b*]{.c}", "Span{.c}['a',_,Emph['b']]"),
    ("empty attributes stay text", "commonmark_x", "[a]{}", "'[a]{}'"),
    ("implicit header reference", "markdown", "# Intro\n\n[Intro]",
     "H1{#intro}['Intro']P[Link(#intro)['Intro']]"),
]

EXTENSIONS = [
    ("smart quotes", "commonmark+smart", "\"a\" 'b'", "DQ['a'],_,SQ['b']"),
    ("apostrophe", "commonmark+smart", "don't", "'don" + RSQ + "t'"),
    ("lone double quote", "commonmark+smart", '5" x', "'5" + LDQ + "',_,'x'"),
    ("dashes and ellipsis", "commonmark+smart", "a--b---c...", "'a\u2013b\u2014c\u2026'"),
    ("no smart", "commonmark", "\"a\" --", "'\"a\"',_,'--'"),
    ("strikeout", "gfm", "~~a~~ ~b~", "Strike['a'],_,'~b~'"),
    ("subscript", "markdown", "H~2~O", "'H',Sub['2'],'O'"),
    ("superscript", "markdown", "2^10^", "'2',Sup['10']"),
    ("superscript with space markdown", "markdown", "^a b^", "'^a',_,'b^'"),
    ("short superscript", "markdown+short_subsuperscripts", "x^2 y", "'x',Sup['2'],_,'y'"),
    ("mark", "markdown+mark", "==a== ===b===", "Span{.mark}['a'],_,'=',Span{.mark}['b'],'='"),
    ("emphasis inside a mark", "markdown+mark", "==a *b* c==", "Span{.mark}['a',_,Emph['b'],_,'c']"),
    ("emphasis does not cross a mark", "markdown+mark", "*a ==b* c==", "'*a',_,Span{.mark}['b*',_,'c']"),
    ("single equals stay", "markdown+mark", "=a=", "'=a='"),
    ("whole-run subscript", "markdown", "~~~a b~~~", "Sub['a',_,'b']"),
    ("single tilde without subscript", "gfm", "~a~", "'~a~'"),
    ("leading apostrophe", "markdown", "'90s and 'quoted'", "'" + RSQ + "90s',_,'and',_,SQ['quoted']"),
    ("emoji", "gfm", ":smile: :nope:", "Span{.emoji data-emoji=smile}['\U0001F604'],_,':nope:'"),
    ("dollar math", "markdown", "$x$ and $$y$$", "M'x',_,'and',_,DM'y'"),
    ("prices are not math", "markdown", "$5 and $6", "'$5',_,'and',_,'$6'"),
    ("double then single dollar", "markdown", "$$a$", "'$',M'a'"),
    ("backslash math", "markdown+tex_math_single_backslash", "\\(x\\) \\[y\\]", "M'x',_,DM'y'"),
    ("double backslash math", "markdown+tex_math_double_backslash", "\\\\(x\\\\)", "M'x'"),
    ("code attributes", "commonmark_x", "`a`{.x}", "Code{.x}'a'"),
    ("raw attribute", "commonmark_x", "`<b>`{=html}", "Raw(html)'<b>'"),
    ("raw tex command", "markdown", "\\foo{bar} x", "Raw(tex)'\\foo{bar}',_,'x'"),
    ("raw tex takes spaces", "markdown", "\\alpha  b", "Raw(tex)'\\alpha  ','b'"),
    ("raw tex environment", "markdown", "a \\begin{x}\\begin{x}b\\end{x}\\end{x}!",
     "'a',_,Raw(tex)'\\begin{x}\\begin{x}b\\end{x}\\end{x}','!'"),
    ("lone end stays text", "markdown", "\\end{x}", "'\\end{x}'"),
    ("native span", "markdown", '<span id="i" class="a b">w</span>', "Span{#i.a.b}['w']"),
    ("native span unclosed", "markdown", "<span class='a' id=i>w",
     "Raw(html)'<span id=\"i\" class=\"a\">','w'"),
    ("bare url", "gfm", "see http://a.b/c.", "'see',_,Link(http://a.b/c)['http://a.b/c'],'.'"),
    ("www url", "gfm", "www.x.org", "Link(http://www.x.org)['www.x.org']"),
    ("bare email", "gfm", "me@x.org.", "Link(mailto:me@x.org)['me@x.org'],'.'"),
    ("url in parentheses", "gfm", "(http://a.b/c)", "'(',Link(http://a.b/c)['http://a.b/c'],')'"),
    ("url glued to a word", "gfm", "xhttp://a.b", "'xhttp://a.b'"),
    ("bare url with an entity colon", "gfm", "http&#58;//a.b", "Link(http://a.b)['http://a.b']"),
    ("bare email with an entity at", "gfm", "me&#64;x.org", "Link(mailto:me@x.org)['me@x.org']"),
    ("bare url with escaped slashes", "gfm", "http:\\/\\/a.b", "Link(http://a.b)['http://a.b']"),
    ("url only in a link target", "gfm", "[a](http://a.b) www", "Link(http://a.b)['a'],_,'www'"),
    ("unclosed link target stays text", "gfm", "[a](http://a.b c",
     "'[a](',Link(http://a.b)['http://a.b'],_,'c'"),
    ("url only in a reference", "gfm", "[a] x\n\n[a]: http://x.y", "Link(http://x.y)['a'],_,'x'"),
    ("bare url after a lone ampersand", "gfm", "a & www.x.org",
     "'a',_,'&',_,Link(http://www.x.org)['www.x.org']"),
    ("address after one in a target", "gfm", "[a](<b@c.d>) e@f.gh",
     "Link(b@c.d)['a'],_,Link(mailto:e@f.gh)['e@f.gh']"),
    ("bare url in image text", "gfm", "![a www.x.org](http://a.b)",
     "Img(http://a.b)['a',_,Link(http://www.x.org)['www.x.org']]"),
    ("inline note", "markdown", "a^[b *c*]", "'a',Note[P['b',_,Emph['c']]]"),
    ("inline note with escaped bracket", "markdown", "^[a\\]b]", "Note[P['a]b']]"),
    ("example reference", "markdown", "(@x) A\n\nsee (@x)", "OrderedList" + "P['see',_,'(1)']"),
]

FLAVOURS = [
    ("strict has no strikeout", "markdown_strict", "~~a~~", "'~~a~~'"),
    ("strict escapes only its set", "markdown_strict", "\\~ \\*", "'\\~',_,'*'"),
    ("commonmark escapes all punctuation", "commonmark", "\\~ \\<", "'~',_,'<'"),
    ("mmd scripts", "markdown_mmd", "x^2^ H~2~O", "'x',Sup['2'],_,'H',Sub['2'],'O'"),
    ("phpextra link attributes", "markdown_phpextra", "[a](b){.c}", "Link{.c}(b)['a']"),
    ("phpextra underscores stay", "markdown_phpextra", "snake_case_name", "'snake_case_name'"),
    ("gfm has no citations", "gfm", "@user says", "'@user',_,'says'"),
    ("commonmark_x has no citations", "commonmark_x", "[@doe]", "'[@doe]'"),
    ("commonmark_x smart", "commonmark_x", "it's -- \"x\"", "'it" + RSQ + "s',_,'\u2013',_,DQ['x']"),
    ("commonmark_x attributes on code", "commonmark_x", "`x`{#i .c k=v}", "Code{#i.c k=v}'x'"),
    ("gfm emoji", "gfm", ":tada:", "Span{.emoji data-emoji=tada}['\U0001F389']"),
    ("markdown_github underscores", "markdown_github", "_a_b_", "Emph['a_b']"),
]

NOTES_AND_CITATIONS = [
    ("note reference", "markdown", "a[^n]\n\n[^n]: note", "'a',Note[P['note']]"),
    ("image opener before a note", "markdown", "![^n]\n\n[^n]: note", "'!',Note[P['note']]"),
    ("undefined note is text", "commonmark+footnotes", "[^x]", "'[^x]'"),
    ("note inside a note is empty", "markdown", "a[^n]\n\n[^n]: b[^n]", "'a',Note[P['b','']]"),
    ("in-text citation", "markdown", "@doe says", "Cite(doe:0:1:/;)['@doe'],_,'says'"),
    ("e-mail is no citation", "markdown-autolink_bare_uris", "a@b.c", "'a@b.c'"),
    ("key stops before full stop", "markdown", "x @a.", "'x',_,Cite(a:0:1:/;)['@a'],'.'"),
    ("group", "markdown", "[see @doe, p. 3; -@roe]",
     "Cite(doe:2:1:'see'/',',_,'p.',_,'3';roe:1:1:/;)['[see',_,'@doe,',_,'p.',_,'3;',_,'-@roe]']"),
    ("group numbering", "markdown", "@a [@b; @c] @d",
     "Cite(a:0:1:/;)['@a'],_,Cite(b:2:2:/;c:2:2:/;)['[@b;',_,'@c]'],_,Cite(d:0:3:/;)['@d']"),
    ("dash after a letter stays in the prefix", "markdown", "[x-@a]", "Cite(a:2:1:'x-'/;)['[x-@a]']"),
    ("segment without key", "markdown", "[@a; b]", "'[',Cite(a:0:1:/;)['@a'],';',_,'b]'"),
    ("group over a line break", "markdown", "[@a;\n@b]", "Cite(a:2:1:/;b:2:1:/;)['[@a;',SB,'@b]']"),
]


ALL_CASES = CORE + LINKS + EXTENSIONS + FLAVOURS + NOTES_AND_CITATIONS


@pytest.mark.parametrize("name,fmt,text,want", ALL_CASES,
                         ids=[c[0] for c in ALL_CASES])
def test_inline_cases(name, fmt, text, want):
    same(inlines(fmt, text), want)


DOCUMENTS = [
    ("implicit figure", "markdown", "![cap](/i.png){#f}", "Fig{#f}[Plain['cap']|Plain[Img(/i.png)['cap']]]"),
    ("no figure without description", "markdown", "![](/i.png)", "P[Img(/i.png)[]]"),
    ("task lists split", "gfm", "- [ ] a\n- [x] b\n- c\n",
     "UL[(Plain['\u2610',_,'a'])(Plain['\u2612',_,'b'])]UL[(Plain['c'])]"),
    ("nul becomes replacement", "commonmark", "a\0b", "P['a\ufffdb']"),
]


@pytest.mark.parametrize("name,fmt,text,want", DOCUMENTS, ids=[c[0] for c in DOCUMENTS])
def test_document_cases(name, fmt, text, want):
    same(show_blocks(read(fmt, text)), want)


def test_gfm_and_markdown_github_differ_only_by_their_settings():
    text = "a_b_c ~~s~~ www.x.org"
    same(inlines("gfm", text), "'a_b_c',_,Strike['s'],_,Link(http://www.x.org)['www.x.org']")
    same(inlines("markdown_github", text), "'a_b_c',_,Strike['s'],_,'www.x.org'")


def test_many_note_references_stay_bounded():
    # The copies of the note stop at their allowance: the text stays bounded.
    doc = "[^a]" * 4000 + "\n\n[^a]: " + "word " * 4000
    out = convert("markdown", "json", doc)
    assert len(out) < 50_000_000
    assert out.count('"t":"Note"') < 4000


def test_nested_inline_notes_have_a_limit():
    text = "^[" * 200 + "x" + "]" * 200
    out = convert("markdown", "json", text)
    assert out.count('"t":"Note"') < 200


def test_nested_span_tags_have_a_limit():
    out = convert("markdown", "json", "<span>" * 100 + "x" + "</span>" * 100)
    assert 60 <= out.count('"t":"Span"') <= 64
    assert '"<span>"' in out


def test_nested_citation_groups_have_a_limit():
    text = "[a " * 60 + "@k" + "]" * 60
    out = convert("markdown", "json", text)
    assert 0 < out.count('"citationId"') < 200


# (name, input of size n, n): read at n and 4n, each must take about linear time.
PATHOLOGICAL = [
    ("open brackets", lambda n: "[" * n, 7500),
    ("image openers", lambda n: "![" * n + "](b)" * n, 3750),
    ("asterisks", lambda n: "*a " * n, 5000),
    ("underscore openers then closers", lambda n: "_a " * n + "a_ " * n, 5000),
    ("strong then emph closers", lambda n: "**a " * n + "a* " * n, 5000),
    ("backticks", lambda n: "`" * n + "x", 7500),
    ("backtick runs", lambda n: "` ``" * n, 5000),
    ("less-than", lambda n: "<" * n, 7500),
    ("unclosed comments", lambda n: "<!-- " * n, 5000),
    ("open tags", lambda n: "<a " * n, 5000),
    ("backslash parens", lambda n: "\\(" * n + "\\\\)", 5000),
    ("inline notes", lambda n: "^[" * n, 5000),
    ("unclosed quotes", lambda n: "\"a '" * n, 5000),
    ("citation brackets", lambda n: "[@a " * n + "]" * n, 5000),
    ("tex groups", lambda n: "\\a{" * n + "}", 5000),
    ("tex environments", lambda n: "\\begin{x}" * n + "\\end{x}", 2500),
    ("attribute blocks", lambda n: "[a]{.b " * n + "}", 5000),
    ("attribute blocks read to the end", lambda n: "[a]{.b ." * n + "}", 5000),
    ("code attribute blocks", lambda n: "`a`{.b ." * n + "}", 5000),
    ("unclosed titles", lambda n: "[a](b (" * n + ")", 5000),
    ("urls", lambda n: "http://" * n, 5000),
    ("at signs", lambda n: "a@" * n, 5000),
    ("span tags", lambda n: "<span>" * n, 5000),
    ("marks", lambda n: "==a " * n, 5000),
    ("matched marks", lambda n: "==a== " * n, 5000),
    ("marks closing late", lambda n: "==a " * n + "b== " * n, 2500),
    ("matched everything", lambda n: "*a* _b_ ~~c~~ ^d^ ~e~ \"f\" 'g' " * n, 1250),
    ("tildes", lambda n: "~~a " * n, 5000),
    ("dollars", lambda n: "$a " * n, 5000),
    ("carets", lambda n: "^a b" * n, 5000),
    ("short scripts in one word", lambda n: "a^" * n + " " + "a~" * n, 5000),
    ("entities", lambda n: "&a" * n, 5000),
    ("bracketed references", lambda n: "[a]" * n + "\n\n[a]: /u", 5000),
    ("nested brackets with a definition", lambda n: "[" * n + "]" * n + "\n\n[a]: /u", 5000),
    ("nested plain brackets", lambda n: "[a" * n + "]" * n, 12500),
    ("blocks of nested brackets", lambda n: ("[" * 2000 + "]" * 2000) * n + "\n\n[a]: /u", 6),
    ("nested near-labels", lambda n: ("[b" * 2000 + "]" * 2000) * n + "\n\n[bb]: /u", 6),
]


def test_inline_heavy_text_reads_quickly():
    para = ("Some *emphasis*, **strong** and `code`, a [link](http://x.org/a \"t\") and ![img](i.png), "
            "\"quotes\" -- dashes... &amp; entities, <b>html</b>, $x^2$, @cite and [see @doe, p. 3], "
            "a note[^1], ^[inline note], ~~strike~~, H~2~O, 2^10^, http://bare.example.org/x.\n")
    for fmt in ("commonmark_x", "gfm", "markdown"):
        growth.scales(lambda k: "\n".join(para * 3 for _ in range(k)) + "\n[^1]: The note.\n",
                      lambda doc: convert(fmt, "json", doc), 250)


@pytest.mark.parametrize("fmt", ["commonmark_x", "markdown"])
@pytest.mark.parametrize("name,make,n", PATHOLOGICAL, ids=[c[0] for c in PATHOLOGICAL])
def test_pathological_inputs_stay_fast(name, make, n, fmt):
    flavour = fmt if fmt != "markdown" else "markdown+tex_math_single_backslash+mark+short_subsuperscripts"
    growth.scales(make, lambda text: convert(flavour, "json", text), n)
