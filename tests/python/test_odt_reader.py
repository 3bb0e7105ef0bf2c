"""The ODT reader through convert('odt', 'json', bytes): packages built here with zipfile."""
import io
import json
import os
import random
import zipfile

import pytest
import zurezor
import growth
from trees import para_of, plain_of

from trees import zip_of

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:math="http://www.w3.org/1998/Math/MathML"')


def content(body, auto=""):
    return ('<?xml version="1.0" encoding="UTF-8"?><office:document-content %s>'
            '<office:automatic-styles>%s</office:automatic-styles>'
            '<office:body><office:text>%s</office:text></office:body></office:document-content>' % (NS, auto, body))


def styles_xml(defs):
    return ('<?xml version="1.0" encoding="UTF-8"?><office:document-styles %s>'
            '<office:styles>%s</office:styles></office:document-styles>' % (NS, defs))


def package(body, auto="", styles=None, extra=None, raw_content=None):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("mimetype", "application/vnd.oasis.opendocument.text")
        if raw_content is not None:
            z.writestr("content.xml", raw_content)
        elif body is not None:
            z.writestr("content.xml", content(body, auto))
        if styles is not None:
            z.writestr("styles.xml", styles_xml(styles))
        for name, data in (extra or {}).items():
            z.writestr(name, data)
    return buf.getvalue()


def read(data):
    return json.loads(zurezor.convert("odt", "json", data))


def blocks(data):
    return read(data)["blocks"]


def S(text):
    return {"t": "Str", "c": text}


SP = {"t": "Space"}
SB = {"t": "SoftBreak"}
LB = {"t": "LineBreak"}


def W(t, *content):
    return {"t": t, "c": list(content)}


def span(ident):
    return {"t": "Span", "c": [[ident, [], []], []]}


def link(url, *inl):
    return {"t": "Link", "c": [["", [], []], list(inl), [url, ""]]}


def tstyle(name, props):
    return ('<style:style style:name="%s" style:family="text"><style:text-properties %s/></style:style>'
            % (name, props))


def pstyle(name, margin=None, parent=None):
    parent_attr = ' style:parent-style-name="%s"' % parent if parent else ""
    props = '<style:paragraph-properties fo:margin-left="%s"/>' % margin if margin else ""
    return '<style:style style:name="%s" style:family="paragraph"%s>%s</style:style>' % (name, parent_attr, props)


AUTO_TEXT = (tstyle("B", 'fo:font-weight="bold"') + tstyle("W7", 'fo:font-weight="700"') +
             tstyle("W6", 'fo:font-weight="600"') +
             tstyle("BU", 'fo:font-weight="bold" style:text-underline-style="solid"') +
             tstyle("Sub", 'style:text-position="sub 58%"') + tstyle("Sup", 'style:text-position="33% 100%"') +
             tstyle("Zero", 'style:text-position="0% 100%"') +
             tstyle("Strike", 'style:text-line-through-style="solid"') +
             tstyle("Source_20_Text", 'fo:font-weight="bold"') + tstyle("Obl", 'fo:font-style="oblique"'))

INLINE_CASES = [
    # (name, paragraph content, expected inlines)
    ("two spaces", "Hello  world", [S("Hello"), SP, S("world")]),
    ("s count", 'Hello<text:s text:c="3"/> world', [S("Hello"), SP, SP, SP, SP, S("world")]),
    ("line feed", "a\nb", [S("a"), SB, S("b")]),
    ("no-break space", "a\u00a0b", [S("a\u00a0b")]),
    ("leading trailing", " a ", [SP, S("a"), SP]),
    ("s bare", "a<text:s/>b", [S("a"), SP, S("b")]),
    ("s zero", 'a<text:s text:c="0"/>b', [S("ab")]),
    ("s negative", 'a<text:s text:c="-2"/>b', [S("a"), SP, S("b")]),
    ("tab and break", "a<text:tab/>b<text:line-break/>c", [S("a"), SP, S("b"), LB, S("c")]),
    ("bold", '<text:span text:style-name="B">x</text:span>', [W("Strong", S("x"))]),
    ("weight 700", '<text:span text:style-name="W7">x</text:span>', [W("Strong", S("x"))]),
    ("weight 600", '<text:span text:style-name="W6">x</text:span>', [S("x")]),
    ("bold underlined", '<text:span text:style-name="BU">x</text:span>', [W("Emph", W("Strong", S("x")))]),
    ("oblique", '<text:span text:style-name="Obl">x</text:span>', [W("Emph", S("x"))]),
    ("sub", '<text:span text:style-name="Sub">x</text:span>', [W("Subscript", S("x"))]),
    ("sup percent", '<text:span text:style-name="Sup">x</text:span>', [W("Superscript", S("x"))]),
    ("zero position", '<text:span text:style-name="Zero">x</text:span>', [S("x")]),
    ("strike", '<text:span text:style-name="Strike">x</text:span>', [W("Strikeout", S("x"))]),
    ("source text", '<text:span text:style-name="Source_20_Text">x  y</text:span>',
     [{"t": "Code", "c": [["", [], []], "x y"]}]),
    ("unknown spans join", '<text:span text:style-name="Q">ab</text:span><text:span>cd</text:span>', [S("abcd")]),
    ("link", '<text:a xlink:href="#Intro" office:title="T">go</text:a>',
     [{"t": "Link", "c": [["", [], []], [S("go")], ["#Intro", "T"]]}]),
    ("annotation", 'a<office:annotation><text:p>gone</text:p></office:annotation>b', [S("ab")]),
    ("bookmark ref first", '<text:bookmark-ref text:ref-name="X">see</text:bookmark-ref>'
     '<text:bookmark text:name="X"/><text:bookmark text:name="Y"/>',
     [link("#anchor", S("see")), span("anchor"), span("anchor-1")]),
    ("reference mark", '<text:reference-mark-start text:name="fig1"/>'
     '<text:reference-ref text:ref-name="fig1">f</text:reference-ref>',
     [span("fig1"), link("#fig1", S("f"))]),
    ("note", 'a<text:note text:note-class="footnote"><text:note-citation>1</text:note-citation>'
     '<text:note-body><text:p>n</text:p></text:note-body></text:note>',
     [S("a"), {"t": "Note", "c": [para_of(S("n"))]}]),
    ("unknown element transparent", "a<text:foo>b</text:foo>", [S("ab")]),
    ("styles alternate", '<text:span text:style-name="B">a</text:span><text:span text:style-name="Q">b</text:span>'
     '<text:span text:style-name="B">c</text:span><text:span text:style-name="B">d</text:span>'
     '<text:span text:style-name="Strike">e</text:span>',
     [W("Strong", S("a")), S("b"), W("Strong", S("c")), W("Strong", S("d")), W("Strikeout", S("e"))]),
    ("texts meet across marks", 'a<text:soft-page-break/>b<text:bookmark-end text:name="m"/>c d',
     [S("abc"), SP, S("d")]),
    ("texts meet at spans", 'x<text:span text:style-name="Q">y z</text:span>w<text:span>v</text:span>',
     [S("xy"), SP, S("zwv")]),
    ("texts meet in nested spans", '<text:span>a<text:span>b</text:span></text:span><text:foo>c</text:foo>d',
     [S("abcd")]),
    ("plain spans keep what they hold in place", 'a<text:span>b<text:bookmark text:name="k"/>c<text:a xlink:href="u">d</text:a>'
     '<text:span text:style-name="Q"><text:span text:style-name="B">e</text:span>f</text:span></text:span>g',
     [S("ab"), span("anchor"), S("c"), link("u", S("d")), W("Strong", S("e")), S("fg")]),
    ("spaces keep texts apart", 'a <text:span>b</text:span><text:s/>c', [S("a"), SP, S("b"), SP, S("c")]),
    ("styled and linked texts stay apart", 'a<text:span text:style-name="B">b</text:span>c<text:a xlink:href="u">d</text:a>e',
     [S("a"), W("Strong", S("b")), S("c"), link("u", S("d")), S("e")]),
]


@pytest.mark.parametrize("name,body,expected", INLINE_CASES, ids=[c[0] for c in INLINE_CASES])
def test_inlines(name, body, expected):
    assert blocks(package("<text:p>%s</text:p>" % body, AUTO_TEXT)) == [para_of(*expected)]


WRAPPER_PROPS = [("fo:font-weight", "bold", "Strong"), ("fo:font-style", "italic", "Emph"),
                 ("style:text-line-through-style", "solid", "Strikeout")]


@pytest.mark.parametrize("position", [None, "super", "sub"])
def test_every_mix_of_wrappers_nests_alike(position):
    # Strikeout innermost, then strong, emphasis and the text position outermost, for every mix.
    for mask in range(8):
        props = [p for i, p in enumerate(WRAPPER_PROPS) if mask >> i & 1]
        attrs = " ".join('%s="%s"' % (a, v) for a, v, _ in props)
        if position:
            attrs += ' style:text-position="%s 58%%"' % position
        if not attrs:
            continue
        body = '<text:p>a<text:span text:style-name="M">b c</text:span>d</text:p>'
        inner = [S("b"), SP, S("c")]
        for name in ("Strikeout", "Strong", "Emph"):
            if any(w == name for _, _, w in props):
                inner = [W(name, *inner)]
        if position:
            inner = [W("Superscript" if position == "super" else "Subscript", *inner)]
        assert blocks(package(body, tstyle("M", attrs))) == [para_of(S("a"), *inner, S("d"))], attrs


def test_styles_taking_turns_keep_their_looks():
    # Paragraph and text styles used in turn, more of them than are remembered at once, in
    # changing orders: every paragraph and span gets its own style's look.
    para_styles = [("Preformatted_20_Text", "code"), ("Q5", "quote"), ("Q02", "plain"), ("Code2", "code"),
                   ("Child", "quote"), ("Missing", "plain")]
    text_styles = [("B", lambda x: [W("Strong", x)]), ("Obl", lambda x: [W("Emph", x)]),
                   ("Strike", lambda x: [W("Strikeout", x)]), ("Sup", lambda x: [W("Superscript", x)]),
                   ("Q", lambda x: [x]), ("Sub", lambda x: [W("Subscript", x)])]
    rng = random.Random(5)
    body, expected = [], []
    for i in range(150):
        ps, kind = para_styles[rng.randrange(len(para_styles)) if i % 3 else i % len(para_styles)]
        ts, wrap = text_styles[rng.randrange(len(text_styles)) if i % 2 else i % len(text_styles)]
        word = "w%d" % i
        body.append(p_(ps, '<text:span text:style-name="%s">%s</text:span>' % (ts, word)))
        if kind == "code":
            item = ("code", word)
        else:
            item = (kind, para_of(*wrap(S(word))))
        if expected and expected[-1][0] == item[0] and kind != "plain":
            expected[-1][1].append(item[1])
        else:
            expected.append((item[0], [item[1]]))
    want = []
    for kind, items in expected:
        if kind == "code":
            want.append(cb("\n".join(items)))
        elif kind == "quote":
            want.append(bq(*items))
        else:
            want.extend(items)
    assert blocks(package("".join(body), QUOTE_STYLES + AUTO_TEXT, styles=PRE)) == want


def merged(inlines):
    """Texts that meet joined, as the reader joins them."""
    out = []
    for x in inlines:
        if out and x["t"] == "Str" and out[-1]["t"] == "Str":
            out[-1] = S(out[-1]["c"] + x["c"])
        else:
            out.append(x)
    return out


def test_texts_in_plain_spans_and_marks_split_as_texts_do():
    # A paragraph's room is set from its own texts and elements; plain spans, whose inlines go
    # straight into the paragraph, and marks, which give none, make it more or less than that.
    rng = random.Random(76)
    paras, expected = [], []
    for _ in range(120):
        parts, inl = [], []
        last = None
        for _ in range(rng.randint(1, 6)):
            t = "".join(rng.choice("ab c  d\te\nf ") for _ in range(rng.randint(1, 90)))
            kind = rng.choice(["text", "span", "nested", "mark"])
            if kind == "text" and last == "text":
                kind = "span"  # two texts in a row are one text
            last = kind
            if kind == "text":
                parts.append(t)
            elif kind == "span":
                parts.append("<text:span>%s</text:span>" % t)
            elif kind == "nested":
                parts.append("<text:span>%s<text:span>%s</text:span></text:span>" % (t, t))
                inl += split_like_the_reader(t)
            else:
                parts.append('<text:soft-page-break/>%s<text:bookmark-end text:name="m"/>' % t)
            inl += split_like_the_reader(t)
        paras.append("<text:p>%s</text:p>" % "".join(parts))
        expected.append(para_of(*merged(inl)))
    assert blocks(package("".join(paras))) == expected


def test_s_count_is_capped():
    out = blocks(package('<text:p>a<text:s text:c="200000"/>b</text:p>'))
    assert out[0]["c"].count(SP) == 100000


PRE = pstyle("Preformatted_20_Text")
QUOTE_STYLES = (pstyle("Q5", "0.5in") + pstyle("Q02", "0.2in") + pstyle("Q2165", "0.2165in") +
                pstyle("Q05cm", "0.5cm") + pstyle("Q055cm", "0.55cm") + pstyle("Parent", "1cm") +
                pstyle("Child", parent="Parent") + pstyle("Zero", "0cm", parent="Parent") +
                pstyle("Code2", parent="Preformatted_20_Text") +
                pstyle("LoopA", parent="LoopB") + pstyle("LoopB", parent="LoopA"))


def cb(text):
    return {"t": "CodeBlock", "c": [["", [], []], text]}


def bq(*bs):
    return {"t": "BlockQuote", "c": list(bs)}


def hdr(level, ident, *inl):
    return {"t": "Header", "c": [level, [ident, [], []], list(inl)]}


def p_(style, text):
    return '<text:p text:style-name="%s">%s</text:p>' % (style, text)


BLOCK_CASES = [
    ("code run", p_("Preformatted_20_Text", "a") + p_("Code2", 'b<text:s text:c="4"/>c') +
     "<text:soft-page-break/>" + p_("Preformatted_20_Text", "x<text:tab/>y<text:line-break/>z"),
     [cb("a\nb    c\nx y\nz")]),
    ("heading splits code", p_("Preformatted_20_Text", "a") + "<text:h>H</text:h>" + p_("Preformatted_20_Text", "b"),
     [cb("a"), hdr(1, "h", S("H")), cb("b")]),
    ("empty code line", p_("Preformatted_20_Text", "a") + p_("Preformatted_20_Text", "") +
     p_("Preformatted_20_Text", "b"), [cb("a\n\nb")]),
    ("quote run", p_("Q5", "a") + p_("Q5", "b"), [bq(para_of(S("a")), para_of(S("b")))]),
    ("small margins", p_("Q02", "a") + p_("Q2165", "b") + p_("Q05cm", "c"), [para_of(S("a")), para_of(S("b")), para_of(S("c"))]),
    ("0.55cm quotes", p_("Q055cm", "a"), [bq(para_of(S("a")))]),
    ("inherited margin", p_("Child", "a"), [bq(para_of(S("a")))]),
    ("nearest margin", p_("Zero", "a"), [para_of(S("a"))]),
    ("style loop", p_("LoopA", "a"), [para_of(S("a"))]),
    ("empty paragraph", "<text:p/>", [para_of()]),
    ("headings", '<text:h text:outline-level="2">Intro</text:h><text:h>Intro</text:h>'
     '<text:h text:outline-level="0">2024</text:h>',
     [hdr(2, "intro", S("Intro")), hdr(1, "intro-1", S("Intro")), hdr(0, "section", S("2024"))]),
    ("heading bookmark", '<text:h><text:bookmark text:name="my-title"/>My Title</text:h>',
     [hdr(1, "my-title", span("anchor"), S("My"), SP, S("Title"))]),
    ("heading bookmarks named otherwise", '<text:h>My Title<text:bookmark text:name="x"/></text:h>'
     '<text:h>Next<text:bookmark text:name="next"/><text:bookmark text:name="next"/></text:h>'
     '<text:p><text:bookmark text:name="my-title"/>p</text:p>',
     [hdr(1, "my-title", S("My"), SP, S("Title"), span("anchor")),
      hdr(1, "next", S("Next"), span("anchor"), span("anchor")),
      para_of(span("anchor-1"), S("p"))]),
    ("heading bookmarks against text unlike the inlines",
     '<text:h>A<text:s text:c="2"/>B<text:bookmark text:name="ab"/></text:h>'
     '<text:h>A  B<text:bookmark text:name="a-b"/></text:h>',
     [hdr(1, "a-b", S("A"), SP, SP, S("B"), span("anchor")), hdr(1, "a-b-1", S("A"), SP, S("B"), span("anchor"))]),
    ("heading bookmark after a heading in a note",
     '<text:h>x<text:note><text:note-citation>1</text:note-citation><text:note-body>'
     '<text:h>In<text:bookmark text:name="in"/></text:h></text:note-body></text:note><text:bookmark text:name="x"/></text:h>',
     [hdr(1, "x", S("x"), {"t": "Note", "c": [hdr(1, "in", S("In"), span("anchor"))]}, span("anchor"))]),
    ("dropped indexes", "<text:table-of-content><text:p>x</text:p></text:table-of-content>"
     "<text:alphabetical-index><text:p>y</text:p></text:alphabetical-index>"
     "<text:bibliography><text:p>z</text:p></text:bibliography><text:p>k</text:p>", [para_of(S("k"))]),
    ("section", "<text:section><text:p>a</text:p></text:section>", [para_of(S("a"))]),
    ("quoted in list", '<text:list><text:list-item>%s</text:list-item></text:list>' % p_("Q5", "a"),
     [{"t": "OrderedList", "c": [[1, {"t": "DefaultStyle"}, {"t": "DefaultDelim"}], [[plain_of(S("a"))]]]}]),
    ("styles alternate", p_("Preformatted_20_Text", "a") + p_("Q02", "b") + p_("Preformatted_20_Text", "c") +
     p_("Q5", "d") + p_("Q5", "e") + p_("Missing", "f") + p_("Missing", "g") + p_("Code2", "h"),
     [cb("a"), para_of(S("b")), cb("c"), bq(para_of(S("d")), para_of(S("e"))), para_of(S("f")), para_of(S("g")),
      cb("h")]),
    ("draw element dropped", '<draw:frame><draw:image xlink:href="x.png"/></draw:frame><text:p>a</text:p>', [para_of(S("a"))]),
    ("code lines read from inlines among plain ones",
     p_("Preformatted_20_Text", "a") + p_("Preformatted_20_Text", 'l <text:a xlink:href="u">k  m</text:a>') +
     p_("Preformatted_20_Text", "") + p_("Preformatted_20_Text", '<text:note><text:note-body><text:p>n</text:p>'
                                        '</text:note-body></text:note>') + p_("Preformatted_20_Text", "b"),
     [cb("a\nl k m\n\n\nb")]),
    ("one empty code line", p_("Preformatted_20_Text", ""), [cb("")]),
    ("empty code lines only", p_("Preformatted_20_Text", "") + p_("Code2", ""), [cb("\n")]),
    ("code run broken by a quote and begun again", p_("Preformatted_20_Text", "a") + p_("Q5", "q") +
     p_("Preformatted_20_Text", "") + p_("Preformatted_20_Text", "b") + "<text:p>p</text:p>" +
     p_("Code2", 'c<text:a xlink:href="u">d</text:a>'),
     [cb("a"), bq(para_of(S("q"))), cb("\nb"), para_of(S("p")), cb("cd")]),
    ("code runs in list items", '<text:list><text:list-item>%s%s</text:list-item><text:list-item>%s</text:list-item></text:list>'
     % (p_("Preformatted_20_Text", "a"), p_("Preformatted_20_Text", "b"), p_("Preformatted_20_Text", "c")),
     [{"t": "OrderedList", "c": [[1, {"t": "DefaultStyle"}, {"t": "DefaultDelim"}], [[cb("a\nb")], [cb("c")]]]}]),
]


@pytest.mark.parametrize("name,body,expected", BLOCK_CASES, ids=[c[0] for c in BLOCK_CASES])
def test_blocks(name, body, expected):
    assert blocks(package(body, QUOTE_STYLES, styles=PRE)) == expected


def code(text):
    return {"t": "Code", "c": [["", [], []], text]}


# Code spans and code paragraphs: their plain text, from content made only of text, spaces,
# breaks, marks and spans as from content holding anything else (links, anchors, notes, frames,
# unknown elements), which is converted first.
CODE_TEXT_CASES = [
    # (name, content, plain text)
    ("runs of white space", "a  b\t\tc \n d\r\ne\ff", "a b c\nd\ne f"),
    ("edge white space", " \n a \t", "\na "),
    ("only white space", " \t ", " "),
    ("spaces and text white", 'a <text:s text:c="2"/> b', "a    b"),
    ("s capped to one by a bad count", 'a<text:s text:c="x"/>b<text:s text:c="0"/>c', "a bc"),
    ("tab and line break", "a<text:tab/>b<text:line-break/>c", "a b\nc"),
    ("marks give nothing", 'a<text:soft-page-break/>b<text:bookmark-end text:name="m"/>c'
     '<text:reference-mark text:name="r"/><text:reference-mark-end text:name="r"/>d'
     '<office:annotation><text:p>gone</text:p></office:annotation>e'
     '<office:annotation-start/><office:annotation-end/>f', "abcdef"),
    ("nested spans", '<text:span text:style-name="B">a <text:span>b<text:s text:c="2"/></text:span></text:span>c',
     "a b  c"),
    ("span with a link", 'a<text:span><text:a xlink:href="u">l  k</text:a></text:span>', "al k"),
    ("bookmark", 'a<text:bookmark text:name="m"/>b', "ab"),
    ("unknown element", "a<text:foo>b  c</text:foo>", "ab c"),
    ("note", 'a<text:note><text:note-body><text:p>n</text:p></text:note-body></text:note>b', "ab"),
    ("reference mark start", 'a<text:reference-mark-start text:name="r"/>b', "ab"),
    ("entities", "a &amp;&lt; b", "a &< b"),
]


@pytest.mark.parametrize("name,body,text", CODE_TEXT_CASES, ids=[c[0] for c in CODE_TEXT_CASES])
def test_code_text(name, body, text):
    styles = tstyle("B", 'fo:font-weight="bold"') + tstyle("Source_20_Text", "")
    as_span = blocks(package('<text:p><text:span text:style-name="Source_20_Text">%s</text:span></text:p>' % body,
                            styles, styles=PRE))
    assert as_span == [para_of(code(text))]
    as_line = blocks(package(p_("Preformatted_20_Text", body), styles, styles=PRE))
    assert as_line == [cb(text)]


def split_like_the_reader(text):
    """Words, and runs of white space: a break where a run holds a line end, else a space."""
    out, i = [], 0
    while i < len(text):
        j = i
        if text[i] in " \t\n\r":
            while j < len(text) and text[j] in " \t\n\r":
                j += 1
            out.append(SB if any(c in "\n\r" for c in text[i:j]) else SP)
        else:
            while j < len(text) and text[j] not in " \t\n\r":
                j += 1
            out.append(S(text[i:j]))
        i = j
    return out


def test_texts_of_every_length_split_into_words_and_spaces():
    # Texts of 1 to 60 bytes made of words and runs of spaces, tabs and line ends (single spaces
    # most often, as in prose), in a paragraph and as a code line: words and spaces fall where
    # the plain rule puts them, on both sides of sixteen-byte blocks.
    rng = random.Random(67)
    texts = []
    for n in range(1, 61):
        for _ in range(4):
            t = "".join(rng.choice("ab\u00e9c d e  \tf\ng\rhij ") for _ in range(n))
            texts.append(t.replace("\r\n", "\n"))
    texts += ["a " * k for k in range(1, 20)] + [" " * k + "w" for k in range(1, 20)]
    body = "".join("<text:p>%s</text:p>" % t for t in texts)
    code_body = "".join(p_("Preformatted_20_Text", t) + "<text:p>x</text:p>" for t in texts)
    assert blocks(package(body)) == [para_of(*split_like_the_reader(t)) for t in texts]
    lines = [b for b in blocks(package(code_body, styles=PRE)) if b["t"] == "CodeBlock"]
    expected = []
    for t in texts:
        line = "".join(("\n" if x is SB else " ") if x in (SP, SB) else x["c"] for x in split_like_the_reader(t))
        expected.append(cb(line))
    assert lines == expected


def test_code_text_anchors_take_their_ids():
    # An anchor inside code leaves no text but still takes its identifier.
    body = (p_("Preformatted_20_Text", 'a<text:bookmark text:name="m"/>b') +
            '<text:p><text:bookmark text:name="n"/></text:p>')
    assert blocks(package(body, styles=PRE)) == [cb("ab"), para_of(span("anchor-1"))]


def test_code_text_spends_the_space_allowance_in_order():
    # The spaces of counts are charged as they come: once the document's allowance is spent, an
    # "s" gives one space, in code as in any paragraph.
    big = '<text:s text:c="100000"/>'
    k = (1 << 20) // 100000 + 2
    body = (p_("Preformatted_20_Text", "a" + big * k) +
            '<text:p><text:span text:style-name="Source_20_Text">b%s</text:span>c%s</text:p>' % (big, big))
    out = blocks(package(body, tstyle("Source_20_Text", ""), styles=PRE))
    line = out[0]["c"][1]
    assert line.startswith("a") and line.count(" ") == 100000 * ((1 << 20) // 100000) + (k - (1 << 20) // 100000)
    assert out[1]["c"] == [code("b "), S("c"), SP]


@pytest.mark.parametrize("depth,line,in_span", [
    (254, "a   b", "a   b"),
    (255, "a   b", "ab"),  # the code span itself is one level more
    (256, "ab", "ab"),
    (300, "ab", "ab"),
])
def test_code_text_past_the_nesting_limit(depth, line, in_span):
    # Past the limit a span's content is its text alone, whichever way the code is read.
    inner = '<text:span>' * depth + 'a<text:s text:c="3"/>b' + '</text:span>' * depth
    as_line = blocks(package(p_("Preformatted_20_Text", inner), styles=PRE))
    assert as_line == [cb(line)]
    as_span = blocks(package('<text:p><text:span text:style-name="Source_20_Text">%s</text:span></text:p>' % inner,
                            tstyle("Source_20_Text", ""), styles=PRE))
    assert as_span == [para_of(code(in_span))]


LIST_STYLE = ('<text:list-style style:name="L1">'
              '<text:list-level-style-number text:level="1" style:num-format="1" style:num-suffix="."/>'
              '<text:list-level-style-number text:level="2" style:num-format="i" style:num-prefix="(" '
              'style:num-suffix=")" text:start-value="3"/></text:list-style>'
              '<text:list-style style:name="L2"><text:list-level-style-bullet text:level="1"/></text:list-style>'
              '<text:list-style style:name="L3"><text:list-level-style-number text:level="1" style:num-format=""/>'
              '<text:list-level-style-number text:level="2" style:num-format="A.1" style:num-suffix=")"/>'
              '</text:list-style>')


def ol(start, style, delim, *items):
    return {"t": "OrderedList", "c": [[start, {"t": style}, {"t": delim}], list(items)]}


def ul(*items):
    return {"t": "BulletList", "c": list(items)}


def item(text, inner=""):
    return "<text:list-item><text:p>%s</text:p>%s</text:list-item>" % (text, inner)


LIST_CASES = [
    ("numbered nested", '<text:list text:style-name="L1">%s</text:list>'
     % item("a", "<text:list>%s</text:list>" % item("b", "<text:list>%s</text:list>" % item("c"))),
     [ol(1, "Decimal", "Period",
         [para_of(S("a")), ol(3, "LowerRoman", "TwoParens",
                           [para_of(S("b")), ol(3, "LowerRoman", "TwoParens", [plain_of(S("c"))])])])]),
    ("bullet", '<text:list text:style-name="L2">%s%s</text:list>' % (item("a"), item("b")),
     [ul([plain_of(S("a"))], [plain_of(S("b"))])]),
    ("empty format bullet, long format decimal",
     '<text:list text:style-name="L3">%s</text:list>' % item("a", "<text:list>%s</text:list>" % item("b")),
     [ul([para_of(S("a")), ol(1, "Decimal", "OneParen", [plain_of(S("b"))])])]),
    ("unknown style", '<text:list text:style-name="Nope">%s</text:list>' % item("a"),
     [ol(1, "DefaultStyle", "DefaultDelim", [plain_of(S("a"))])]),
    ("two paragraphs", '<text:list text:style-name="L2"><text:list-item><text:p>a</text:p><text:p>b</text:p>'
     '</text:list-item></text:list>', [ul([para_of(S("a")), para_of(S("b"))])]),
    ("empty list", '<text:list text:style-name="L2"/>', [ul()]),
]


@pytest.mark.parametrize("name,body,expected", LIST_CASES, ids=[c[0] for c in LIST_CASES])
def test_lists(name, body, expected):
    assert blocks(package(body, LIST_STYLE)) == expected


def level_tag(kind, attrs):
    return "<text:list-level-style-%s %s/>" % (kind, attrs)


NUM_1 = 'text:level="1" style:num-format="1" style:num-suffix="."'
NUM_2 = 'text:level="2" style:num-format="i" style:num-prefix="(" style:num-suffix=")" text:start-value="3"'

# List styles whose levels repeat the tags of earlier ones, or differ from them in one place.
ALIKE_LIST_STYLES = [
    ("A", level_tag("number", NUM_1) + level_tag("number", NUM_2)),
    ("B", level_tag("number", NUM_1) + level_tag("number", NUM_2)),
    ("C", level_tag("bullet", NUM_1) + level_tag("number", NUM_2)),
    ("D", level_tag("number", 'text:level="&#50;" style:num-format="I"') +
     level_tag("number", 'text:level="1" style:num-format="A" style:num-suffix=")"')),
    ("E", level_tag("number", NUM_1.replace('"1" style:num-format', '"1" text:start-value="5" style:num-format')) +
     "<style:list-level-properties/>" + level_tag("image", NUM_2)),
    ("F", level_tag("number", NUM_1) + level_tag("number", NUM_2) + level_tag("number", NUM_1 + ' text:start-value="9"')),
    ("G", level_tag("number", NUM_1) + level_tag("number", NUM_2)),
    ("H", "<text:outline-level-style %s/>" % NUM_1 + level_tag("number", NUM_2)),
    ("I", level_tag("number", NUM_1) + level_tag("number", NUM_2)),
    ("J", "<text:outline-level-style %s/>" % NUM_1 + level_tag("number", NUM_2)),
    # Levels out of order, one set twice (the last stands) and one past the ten LibreOffice writes.
    ("K", level_tag("number", 'text:level="2" style:num-format="i"') + level_tag("number", NUM_1) +
     level_tag("number", 'text:level="12" style:num-format="I"') +
     level_tag("number", 'text:level="1" style:num-format="A" style:num-suffix=")"')),
]


def test_list_styles_with_levels_written_alike_and_unlike():
    def declared(styles):
        return "".join('<text:list-style style:name="%s">%s</text:list-style>' % s for s in styles)

    def nested(name):
        return '<text:list text:style-name="%s">%s</text:list>' % (name, item("a", "<text:list>%s</text:list>" % item("b")))

    together = blocks(package("".join(nested(n) for n, _ in ALIKE_LIST_STYLES), declared(ALIKE_LIST_STYLES)))
    alone = [blocks(package(nested(n), declared([(n, levels)])))[0] for n, levels in ALIKE_LIST_STYLES]
    assert together == alone
    a, _, c, d, e, f, g, h, i, j, k = together
    assert k == ol(1, "UpperAlpha", "OneParen", [para_of(S("a")), ol(1, "LowerRoman", "DefaultDelim", [plain_of(S("b"))])])
    assert h == j == ol(3, "LowerRoman", "TwoParens", [para_of(S("a")), ol(3, "LowerRoman", "TwoParens", [plain_of(S("b"))])])
    assert a == g == i == ol(1, "Decimal", "Period", [para_of(S("a")), ol(3, "LowerRoman", "TwoParens", [plain_of(S("b"))])])
    assert c == ul([para_of(S("a")), ol(3, "LowerRoman", "TwoParens", [plain_of(S("b"))])])
    assert d == ol(1, "UpperAlpha", "OneParen", [para_of(S("a")), ol(1, "UpperRoman", "DefaultDelim", [plain_of(S("b"))])])
    assert e == ol(5, "Decimal", "Period", [para_of(S("a")), ul([plain_of(S("b"))])])
    assert f == ol(9, "Decimal", "Period", [para_of(S("a")), ol(3, "LowerRoman", "TwoParens", [plain_of(S("b"))])])


def cell(*bs, rs=1, cs=1):
    return [["", [], []], {"t": "AlignDefault"}, rs, cs, list(bs)]


def table_parts(out):
    t = out[0]["c"]
    head = [[c for c in row[1]] for row in t[3][1]]
    body = [[c for c in row[1]] for row in t[4][0][3]]
    return len(t[2]), head, body


def tc(text=None, attrs=""):
    inner = "<text:p>%s</text:p>" % text if text is not None else ""
    return "<table:table-cell%s>%s</table:table-cell>" % (attrs, inner)


def tr(*cells):
    return "<table:table-row>%s</table:table-row>" % "".join(cells)


COVERED = "<table:covered-table-cell/>"


def test_table_header_and_body():
    body = ('<table:table><table:table-column table:number-columns-repeated="2"/>'
            "<table:table-header-rows>%s</table:table-header-rows>%s</table:table>"
            % (tr(tc("a"), tc("b")), tr(tc("c"), tc("d"))))
    out = blocks(package(body))
    t = out[0]["c"]
    assert t[2] == [[{"t": "AlignDefault"}, {"t": "ColWidthDefault"}]] * 2
    cols, head, rows = table_parts(out)
    assert head == [[cell(plain_of(S("a"))), cell(plain_of(S("b")))]]
    assert rows == [[cell(plain_of(S("c"))), cell(plain_of(S("d")))]]


def test_table_spans_and_squaring():
    body = ("<table:table><table:table-row-group>%s%s%s%s</table:table-row-group></table:table>"
            % (tr(tc("a", ' table:number-rows-spanned="2"'), tc("b"), tc("c")),
               tr(COVERED, tc("d"), tc("e")),
               tr(tc("f"), tc("g")),
               tr(tc("h", ' table:number-columns-spanned="2"'), COVERED)))
    cols, head, rows = table_parts(blocks(package(body)))
    assert cols == 3 and head == []
    assert rows[0] == [cell(plain_of(S("a")), rs=2), cell(plain_of(S("b"))), cell(plain_of(S("c")))]
    assert rows[1] == [cell(plain_of(S("d"))), cell(plain_of(S("e")))]
    assert rows[2] == [cell(plain_of(S("f"))), cell(plain_of(S("g"))), cell()]
    assert rows[3] == [cell(plain_of(S("h")), cs=2), cell()]


@pytest.mark.parametrize("value", ["0", "-3", "x", "1"])
def test_table_bad_span_is_one(value):
    body = "<table:table>%s</table:table>" % tr(tc("a", ' table:number-columns-spanned="%s"' % value))
    cols, head, rows = table_parts(blocks(package(body)))
    assert cols == 1 and rows == [[cell(plain_of(S("a")))]]


def test_table_cell_content():
    two = "<table:table-cell><text:p>a</text:p><text:p>b</text:p></table:table-cell>"
    body = "<table:table>%s</table:table>" % tr(two, tc())
    cols, head, rows = table_parts(blocks(package(body)))
    assert rows == [[cell(para_of(S("a")), para_of(S("b"))), cell()]]


def test_table_nested_header_group_ignored():
    body = ("<table:table><table:table-row-group><table:table-header-rows>%s</table:table-header-rows>%s"
            "</table:table-row-group></table:table>" % (tr(tc("x")), tr(tc("y"))))
    cols, head, rows = table_parts(blocks(package(body)))
    assert head == [] and rows == [[cell(plain_of(S("y")))]]


def test_table_wider_than_limit():
    body = "<table:table>%s</table:table>" % tr(tc("a", ' table:number-columns-spanned="20000"'), tc("b"))
    cols, head, rows = table_parts(blocks(package(body)))
    assert cols == 10000 and len(rows[0]) == 2


PNG = b"\x89PNG\r\n\x1a\n" + b"\x00" * 16
MATHML = ('<math xmlns="http://www.w3.org/1998/Math/MathML"><semantics><mrow><msup><mi>x</mi><mn>2</mn></msup>'
          '</mrow></semantics></math>')


def frame(inner, attrs=""):
    return '<draw:frame%s>%s</draw:frame>' % (attrs, inner)


def image(href):
    return '<draw:image xlink:href="%s"/>' % href


def img(url, title="", desc=(), kvs=()):
    return {"t": "Image", "c": [["", [], [list(kv) for kv in kvs]], list(desc), [url, title]]}


def math(tex):
    return {"t": "Math", "c": [{"t": "DisplayMath"}, tex]}


def test_picture_with_size_stored_once():
    body = "<text:p>%s%s</text:p>" % (frame(image("Pictures/a.png"), ' svg:width="2in" svg:height="1in"'),
                                      frame(image("Pictures/a.png")))
    data = package(body, extra={"Pictures/a.png": PNG})
    out = blocks(data)
    assert out == [para_of(img("Pictures/a.png", kvs=[("width", "2in"), ("height", "1in")]), img("Pictures/a.png"))]
    # The bytes travel: an ODT written from this document holds the same picture.
    again = zurezor.convert("odt", "odt", data)
    with zipfile.ZipFile(io.BytesIO(again)) as z:
        assert PNG in [z.read(n) for n in z.namelist()]


def test_frame_title_slugged():
    body = "<text:p>%s</text:p>" % frame("<svg:title>Sales Chart</svg:title>" + image("p.png"))
    assert blocks(package(body)) == [para_of(img("p.png", "sales-chart"))]


def test_formula_object_and_chart_fallback():
    obj = '<draw:object xlink:href="./Object 1"/>' + image("./ObjectReplacements/Object 1")
    body = "<text:p>%s</text:p>" % frame(obj)
    assert blocks(package(body, extra={"Object 1/content.xml": MATHML})) == [para_of(math("x^{2}"))]
    chart = '<office:document><office:body><office:chart/></office:body></office:document>'
    assert blocks(package(body, extra={"Object 1/content.xml": chart})) == [
        para_of(img("./ObjectReplacements/Object 1"))]
    assert blocks(package(body)) == [para_of(img("./ObjectReplacements/Object 1"))]


def test_inline_formula_object():
    body = "<text:p>%s</text:p>" % frame("<draw:object>%s</draw:object>" % MATHML)
    assert blocks(package(body)) == [para_of(math("x^{2}"))]


def test_captioned_figure_paragraph():
    tb = "<draw:text-box><text:p>%sFigure 1: Map</text:p></draw:text-box>" % frame(image("Pictures/m.png"))
    body = "<text:p>%s</text:p>" % frame(tb)
    cap = [S("Figure"), SP, S("1:"), SP, S("Map")]
    out = blocks(package(body, extra={"Pictures/m.png": PNG}))
    assert out == [{"t": "Figure", "c": [["", [], []], [None, [plain_of(*cap)]],
                                         [plain_of(img("Pictures/m.png", desc=cap))]]}]


def test_captioned_picture_inline():
    tb = "<draw:text-box><text:p>x %sFigure 1</text:p></draw:text-box>" % frame(image("m.png"))
    body = "<text:p>see %s</text:p>" % frame(tb)
    assert blocks(package(body)) == [para_of(S("see"), SP, img("m.png", "fig:", desc=[S("Figure"), SP, S("1")]))]


def test_content_styles_win_and_broken_styles_ignored():
    body = '<text:p><text:span text:style-name="T">x</text:span></text:p>'
    shared = tstyle("T", 'fo:font-weight="bold"')
    assert blocks(package(body, tstyle("T", 'fo:font-style="italic"'), styles=shared)) == [para_of(W("Emph", S("x")))]
    assert blocks(package(body, styles=shared)) == [para_of(W("Strong", S("x")))]
    data = package(body, extra={"styles.xml": "<<<not xml"})
    assert blocks(data) == [para_of(S("x"))]


@pytest.mark.parametrize("entries,message", [
    ({"mimetype": "x"}, "container error: could not find content.xml"),
    ({"content.xml": ""}, "container error: content.xml is not well-formed XML"),
    ({"content.xml": "no element here"}, "container error: content.xml is not well-formed XML"),
])
def test_package_errors(entries, message):
    with pytest.raises(Exception) as e:
        zurezor.convert("odt", "json", zip_of(entries))
    assert str(e.value) == message


def test_not_a_zip_is_a_container_error():
    with pytest.raises(Exception) as e:
        zurezor.convert("odt", "json", b"plain text, not a package")
    assert str(e.value).startswith("container error: ")


@pytest.mark.parametrize("doc", [
    '<office:document-content %s/>' % NS,
    '<office:document-content %s><office:body/></office:document-content>' % NS,
])
def test_no_body_or_text_is_empty(doc):
    out = read(package(None, raw_content=doc))
    assert out["blocks"] == [] and out["meta"] == {}


def blocks_at_scale(make, n, factor=growth.SIZE_FACTOR):
    """The blocks read from make(factor * n), once reading make(n) and make(factor * n) has been
    judged to take about linear time."""
    return json.loads(growth.scaled(make, lambda data: zurezor.convert("odt", "json", data), n, factor=factor))["blocks"]


def test_space_counts_share_one_allowance():
    # 2000 counts of 100000 would ask for 2 * 10^8 spaces; the document's allowance (1 Mi for a
    # small content.xml) pays for ten of them and every later count gives one space.
    out = blocks_at_scale(lambda k: package("<text:p>%s</text:p>" % ('<text:s text:c="100000"/>' * k)), 500)
    assert out[0]["c"].count(SP) == 10 * 100000 + 1990


def test_a_list_style_of_many_levels_out_of_order():
    # Levels written from the highest down, each number twice: ordering them stays about linear,
    # and of two entries for one level the later counts.
    def make(k):
        levels = "".join(level_tag("number", 'text:level="%d" style:num-format="i"' % n) +
                         level_tag("number", 'text:level="%d" style:num-format="A"' % n) for n in range(k, 0, -1))
        style = '<text:list-style style:name="L">%s</text:list-style>' % levels
        return package('<text:list text:style-name="L">%s</text:list>' % item("a"), style)

    out = blocks_at_scale(make, 3000)
    assert out == [ol(1, "UpperAlpha", "DefaultDelim", [plain_of(S("a"))])]


def test_squaring_is_bounded():
    def make(k):
        rows = tr(tc("a", ' table:number-columns-spanned="10000" table:number-rows-spanned="1000000000"')) + tr() * k
        return package("<table:table>%s</table:table>" % rows)

    out = blocks_at_scale(make, 5000)
    t = out[0]["c"]
    body = t[4][0][3]
    assert len(t[2]) == 10000 and len(body) == 20001
    total = sum(len(r[1]) for r in body)
    assert total < 2 * 10 ** 6


def test_ordinary_rows_still_squared():
    def make(k):
        return package("<table:table>%s</table:table>" % (tr(tc("a"), tc("b"), tc("c")) + tr(tc("d")) * k))

    cols, head, body = table_parts(blocks_at_scale(make, 50))
    assert all(len(r) == 3 for r in body)


def test_shared_formula_translated_once_and_bounded():
    big = ('<math xmlns="http://www.w3.org/1998/Math/MathML"><mrow>%s</mrow></math>'
           % ("<mi>x</mi><mo>+</mo>" * 50000))
    obj = frame('<draw:object xlink:href="./Object 1"/>' + image("./ObjectReplacements/Object 1"))
    out = blocks_at_scale(lambda k: package("<text:p>%s</text:p>" % (obj * k), extra={"Object 1/content.xml": big}), 750)
    inl = out[0]["c"]
    maths = [i for i in inl if i["t"] == "Math"]
    images = [i for i in inl if i["t"] == "Image"]
    assert maths and images and len(maths) + len(images) == 3000
    assert sum(len(m["c"][1]) for m in maths) <= 32 << 20


@pytest.mark.parametrize("name,open_,close_", [
    ("lists", "<text:list><text:list-item>", "</text:list-item></text:list>"),
    ("spans", "<text:span>", "</text:span>"),
    ("sections", "<text:section>", "</text:section>"),
    ("links", '<text:a xlink:href="u">', "</text:a>"),
    ("notes", "<text:note><text:note-body><text:p>", "</text:p></text:note-body></text:note>"),
    ("frames", "<draw:frame><draw:text-box><text:p>", "</text:p></draw:text-box></draw:frame>"),
])
def test_deep_nesting(name, open_, close_):
    inner = "<text:p>deep</text:p>" if name in ("lists", "sections") else "deep"

    def make(depth):
        body = open_ * depth + inner + close_ * depth
        if name not in ("lists", "sections"):
            body = "<text:p>%s</text:p>" % body
        return package(body)

    blocks_at_scale(make, 3000 // (open_.count("<")) // 4)


def test_archive_over_the_bound():
    data = zip_of({"content.xml": content("<text:p>%s</text:p>" % (" " * (200 << 20)))})
    assert len(data) < 1 << 20
    # Refused before the 200 MB are held: the converting process barely grows.
    result, mib = growth.peak_growth_mib("odt", "json", data)
    assert result.startswith("container error: ")
    assert mib < 32, "peak grew by %.0f MiB" % mib


def test_billion_laughs():
    doctype = ('<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">'
               + "".join('<!ENTITY lol%d "%s">' % (i, ("&lol%d;" % (i - 1) if i else "&lol;") * 10) for i in range(10))
               + "]>")
    # Each reference stands for 10^10 characters: the expansion stops at its bound however many
    # there are, and the text stays small.
    def make(refs):
        return package(None, raw_content=doctype + (
            '<office:document-content %s><office:body><office:text><text:p>%s</text:p>'
            '</office:text></office:body></office:document-content>' % (NS, "&lol9;" * refs)))

    out = blocks_at_scale(make, 1)
    assert len(json.dumps(out)) < 1 << 20


ROUND_TRIP_MD = """# Intro

Some *emph* and **strong** text with `code` and a [link](http://x.y).

1. one
2. two
   - nested

> quoted para

```
code  line
second
```

| a | b |
|---|---|
| 1 | 2 |

Note[^1] and ![pic](pic.png).

[^1]: the note.
"""


def test_round_trip_through_our_writer():
    out = blocks(zurezor.convert("markdown", "odt", ROUND_TRIP_MD))
    kinds = [b["t"] for b in out]
    assert kinds == ["Header", "Para", "OrderedList", "BlockQuote", "CodeBlock", "Table", "Para"]
    assert out[0]["c"][1][0] == "intro"
    assert out[4]["c"][1] == "code  line\nsecond"
    ol_ = out[2]["c"]
    assert ol_[0] == [1, {"t": "Decimal"}, {"t": "Period"}]
    assert ol_[1][1][1]["t"] == "BulletList"
    para_inl = out[1]["c"]
    assert {"t": "Emph", "c": [S("emph")]} in para_inl and {"t": "Strong", "c": [S("strong")]} in para_inl
    assert {"t": "Code", "c": [["", [], []], "code"]} in para_inl
    assert link("http://x.y", S("link")) in para_inl
    last = out[6]["c"]
    assert {"t": "Note", "c": [para_of(S("the"), SP, S("note."))]} in last


def test_round_trip_keeps_media_bytes():
    data = package("<text:p>%s</text:p>" % frame(image("Pictures/a.png")), extra={"Pictures/a.png": PNG})
    once = zurezor.convert("odt", "odt", data)
    twice = zurezor.convert("odt", "odt", once)
    pics = []
    for pkg in (once, twice):
        with zipfile.ZipFile(io.BytesIO(pkg)) as z:
            pics.append(sorted(z.read(n) for n in z.namelist() if z.read(n) == PNG))
    assert pics[0] == pics[1] == [PNG]


DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "odt")
FIXTURES = sorted(f for f in os.listdir(DATA) if f.endswith(".odt"))


def fixture(name):
    with open(os.path.join(DATA, name), "rb") as f:
        return f.read()


def alnum(text):
    return "".join(ch for ch in text if ch.isalnum())


def tree_text(node, out):
    if isinstance(node, dict):
        if node.get("t") in ("Str", "Code"):
            out.append(node["c"] if node["t"] == "Str" else node["c"][1])
        else:
            tree_text(node.get("c"), out)
    elif isinstance(node, list):
        for n in node:
            tree_text(n, out)
    return out


@pytest.mark.parametrize("name", FIXTURES)
def test_fixture_keeps_visible_text(name):
    try:
        from odf import teletype
        from odf.opendocument import load
        from odf.text import H, NoteCitation, P
    except ImportError:
        pytest.skip("odfpy not installed")
    ours = alnum("".join(tree_text(blocks(fixture(name)), [])))
    doc = load(io.BytesIO(fixture(name)))
    for el in doc.getElementsByType(NoteCitation):  # the citation mark is not text of the document
        el.parentNode.removeChild(el)
    paragraphs = [alnum(teletype.extractText(el)) for kind in (P, H) for el in doc.getElementsByType(kind)]
    assert any(paragraphs)
    assert [t for t in paragraphs if t not in ours] == []


def test_odfpy_fixture_tree():
    out = blocks(fixture("odfpy.odt"))
    assert out[0] == hdr(1, "a-small-report", S("A"), SP, S("Small"), SP, S("Report"))
    assert out[1] == para_of(S("Plain"), SP, S("text,"), SP, W("Strong", S("bold")), S(","), SP,
                          W("Emph", S("italic")), SP, S("and"), SP, S("E"), SP, S("="), SP, S("mc"),
                          W("Superscript", S("2")), S("."))
    assert out[2] == para_of(S("Spaced"), SP, SP, SP, S("out"), SP, S("tabbed"), LB, S("broken."))
    assert out[3]["c"][0] == span("anchor") and span("mark1") in out[3]["c"]
    assert link("#anchor", S("the"), SP, S("bookmark")) in out[4]["c"]
    assert link("#mark1", S("the"), SP, S("mark")) in out[4]["c"]
    assert {"t": "Note", "c": [para_of(S("The"), SP, S("note"), SP, S("text."))]} in out[4]["c"]
    assert out[5]["c"][0] == [1, {"t": "Decimal"}, {"t": "Period"}]
    assert out[5]["c"][1][1][1]["c"][0] == [1, {"t": "LowerAlpha"}, {"t": "Period"}]
    assert out[6] == ul([plain_of(S("A"), SP, S("bullet"))])
    cols, head, rows = table_parts(out[7:8])
    assert cols == 3 and len(head) == 1
    assert rows == [[cell(plain_of(S("tall")), rs=2), cell(plain_of(S("wide")), cs=2)],
                    [cell(plain_of(S("x"))), cell(plain_of(S("y")))]]


def test_office_fixture_formula_and_picture():
    data = fixture("office.odt")
    out = blocks(data)
    inl = out[1]["c"] + out[2]["c"]
    assert math("a^{2} + \\frac{b}{3}") in inl
    pics = [i for i in inl if i["t"] == "Image"]
    assert len(pics) == 1 and pics[0]["c"][2][0].startswith("Pictures/")
    assert pics[0]["c"][0][2] == [["width", "1in"], ["height", "1in"]]
