"""The DOCX reader through convert('docx', 'json', bytes): packages built here with zipfile."""
import io
import json
import os
import zipfile

import pytest
import zurezor
import growth

from docx_build import W, document, numbering, p, package, r, style, styles
from trees import attr, para_of, plain_of


def S(text):
    return {"t": "Str", "c": text}


SP = {"t": "Space"}
LB = {"t": "LineBreak"}


def wrap(t, *content):
    return {"t": t, "c": list(content)}


def read(data, fmt="docx"):
    return json.loads(zurezor.convert(fmt, "json", data))


def blocks(data, fmt="docx"):
    return read(data, fmt)["blocks"]


def with_styles(body, *defs, extra=None):
    parts = {"word/styles.xml": styles(*defs)}
    parts.update(extra or {})
    return package(body, parts)


CODE_STYLES = (style("VerbatimChar", " Verbatim Char ", kind="character"),
               style("MyCode", "My Code", based_on="VerbatimChar", kind="character"),
               style("BoldChar", "Bold Char", rpr="<w:b/>", kind="character"),
               style("ItalBold", "Ital Bold", based_on="BoldChar", rpr="<w:i/>", kind="character"),
               style("NotBold", "Not Bold", based_on="BoldChar", rpr='<w:b w:val="0"/>', kind="character"),
               style("MyEmph", "My Emphasis", kind="character"))

RUN_CASES = [
    # (name, runs, expected inlines, format)
    ("collapse", [r("  Hello  "), r("world ")], [S("Hello"), SP, S("world")], "docx"),
    ("same format joins", [r("a"), r("b")], [S("ab")], "docx"),
    ("bold space outside", [r("x ", "<w:b/>"), r("y")], [wrap("Strong", S("x")), SP, S("y")], "docx"),
    ("italic then bold", [r("a", "<w:i/>"), r("b", "<w:i/><w:b/>"), r("c", "<w:b/>")],
     [wrap("Emph", S("a"), wrap("Strong", S("b"))), wrap("Strong", S("c"))], "docx"),
    ("tie to outer", [r("a", "<w:b/><w:i/>"), r("b")], [wrap("Emph", wrap("Strong", S("a"))), S("b")], "docx"),
    ("longest run", [r("a", "<w:b/>"), r("b", "<w:b/><w:i/>"), r("c", "<w:b/>")],
     [wrap("Strong", S("a"), wrap("Emph", S("b")), S("c"))], "docx"),
    ("style bold, own off", [r("a", '<w:rStyle w:val="BoldChar"/><w:b w:val="0"/>')], [S("a")], "docx"),
    ("style bold, own on", [r("a", '<w:rStyle w:val="BoldChar"/><w:b/>')], [wrap("Strong", S("a"))], "docx"),
    ("chain italic on bold", [r("a", '<w:rStyle w:val="ItalBold"/>')], [wrap("Emph", wrap("Strong", S("a")))], "docx"),
    ("nearer style wins", [r("a", '<w:rStyle w:val="NotBold"/>')], [S("a")], "docx"),
    ("tab", ["<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r>"], [S("a"), SP, S("b")], "docx"),
    ("break drops space before", [r("a "), "<w:r><w:br/></w:r>", r(" b")], [S("a"), LB, SP, S("b")], "docx"),
    ("page break", [r("a"), '<w:r><w:br w:type="page"/></w:r>', r("b")], [S("ab")], "docx"),
    ("verbatim char", [r("x  y", '<w:rStyle w:val="MyCode"/><w:b/>')],
     [{"t": "Code", "c": [attr(), "x  y"]}], "docx"),
    ("custom char style", [r("hi", '<w:rStyle w:val="MyEmph"/>')],
     [{"t": "Span", "c": [attr(kvs=[("custom-style", "My Emphasis")]), [S("hi")]]}], "docx+styles"),
    ("custom char style off", [r("hi", '<w:rStyle w:val="MyEmph"/>')], [S("hi")], "docx"),
    ("ins read, del skipped", ["<w:ins>" + r("new") + "</w:ins>", "<w:del><w:r><w:delText>old</w:delText></w:r></w:del>",
                               "<w:moveTo>" + r("!") + "</w:moveTo>"], [S("new!")], "docx"),
    ("nbsp stays", [r("a\u00a0b")], [S("a\u00a0b")], "docx"),
    ("sym and hyphen", ['<w:r><w:t>a</w:t><w:sym w:font="X" w:char="2192"/><w:noBreakHyphen/></w:r>'],
     [S("a\u2192\u2011")], "docx"),
    ("bad sym", ['<w:r><w:t>a</w:t><w:sym w:char="D800"/><w:sym w:char="zz"/></w:r>'], [S("a")], "docx"),
    ("alternate content", ['<w:r><mc:AlternateContent xmlns:mc="m"><mc:Choice><w:t>no</w:t></mc:Choice>'
                           '<mc:Fallback><w:t>yes</w:t></mc:Fallback></mc:AlternateContent></w:r>'], [S("yes")], "docx"),
    ("toggles", [r("a", '<w:vertAlign w:val="superscript"/>'), r("b", '<w:highlight w:val="yellow"/>'),
                 r("c", '<w:u w:val="none"/><w:strike/>'), r("d", "<w:smallCaps/><w:u/>"),
                 r("e", '<w:vertAlign w:val="subscript"/>'), r("f", '<w:vertAlign w:val="superscript"/><w:vertAlign w:val="baseline"/>')],
     [wrap("Superscript", S("a")), {"t": "Span", "c": [attr(classes=["mark"]), [S("b")]]},
      wrap("Strikeout", S("c")), wrap("SmallCaps", wrap("Underline", S("d"))), wrap("Subscript", S("e")), S("f")], "docx"),
    # Names under any prefix or none are the names; names that only end alike are other names.
    ("prefixes and near names", ["<x:ins>" + r("a", "<b/>") + "</x:ins>", "<w:pins>" + r("b") + "</w:pins>",
                                 "<r><w:t>c</w:t></r>", "<w:xr><w:t>d</w:t></w:xr>", r("e", "<w:rb/><v:i/>"),
                                 r("f", "<w:dstrike/><w:xstrike/>"), r("g", "<w:sdtb/><w:xu/>")],
     [wrap("Strong", S("a")), S("c"), wrap("Emph", S("e")), wrap("Strikeout", S("f")), S("g")], "docx"),
    ("sdt and smartTag", ["<w:sdt><w:sdtPr/><w:sdtContent>" + r("a") + "</w:sdtContent></w:sdt>",
                          "<w:smartTag>" + r("b") + "</w:smartTag>"], [S("ab")], "docx"),
    ("styles alternate", [r("a", '<w:rStyle w:val="BoldChar"/>'), r("b", '<w:rStyle w:val="MyCode"/>'),
                          r("c", '<w:rStyle w:val="BoldChar"/>'), r("d", '<w:rStyle w:val="Missing"/>'),
                          r("e", '<w:rStyle w:val="Missing"/>'), r("f", '<w:rStyle w:val="ItalBold"/>')],
     [wrap("Strong", S("a")), {"t": "Code", "c": [attr(), "b"]}, wrap("Strong", S("c")), S("de"),
      wrap("Emph", wrap("Strong", S("f")))], "docx"),
    # The same style written alike and unlike in a row, and a style element naming none.
    ("style tags alike and unlike", [r("a", '<w:rStyle w:val="BoldChar"/>'), r("b", "<w:rStyle w:val='BoldChar'/>"),
                                     r("c", '<w:rStyle w:val="&#66;oldChar"/>'), r("d", "<w:rStyle/>"),
                                     r("e", "<w:rStyle/>"), r("f", '<w:rStyle w:val="BoldChar"/>'),
                                     r("g", '<w:rStyle w:val="MyCode" />'), r("h", '<w:rStyle w:val="MyCode" />')],
     [wrap("Strong", S("abc")), S("de"), wrap("Strong", S("f")), {"t": "Code", "c": [attr(), "g"]},
      {"t": "Code", "c": [attr(), "h"]}], "docx"),
    # More styles taking turns than the reader remembers tags of, written alike and unlike: each
    # run keeps its own.
    ("six styles taking turns", [r(c, s) for c, s in zip("abcdefghijklmn", [
        '<w:rStyle w:val="BoldChar"/>', '<w:rStyle w:val="ItalBold"/>', '<w:rStyle w:val="NotBold"/>',
        '<w:rStyle w:val="MyEmph"/>', '<w:rStyle w:val="Missing"/>', "<w:rStyle/>",
        '<w:rStyle w:val="ItalBold"/>', '<w:rStyle w:val="BoldChar"/>', "<w:rStyle/>",
        '<w:rStyle w:val="NotBold"/>', '<w:rStyle w:val="BoldChar"/><w:i/>', '<w:rStyle w:val="MyCode"/>',
        '<w:rStyle  w:val="ItalBold"/>', '<w:rStyle w:val="BoldChar"/>'])],
     [wrap("Strong", S("a"), wrap("Emph", S("b"))), S("cdef"), wrap("Strong", wrap("Emph", S("g")), S("h")), S("ij"),
      wrap("Emph", wrap("Strong", S("k"))), {"t": "Code", "c": [attr(), "l"]}, wrap("Strong", wrap("Emph", S("m")), S("n"))],
     "docx"),
    ("hyperlink without relationship", [r("a"), '<w:hyperlink r:id="x">' + r("link") + "</w:hyperlink>"],
     [S("a"), {"t": "Link", "c": [attr(), [S("link")], ["", ""]]}], "docx"),
]


@pytest.mark.parametrize("name,runs,expected,fmt", RUN_CASES, ids=[c[0] for c in RUN_CASES])
def test_runs(name, runs, expected, fmt):
    got = blocks(with_styles(p(*runs), *CODE_STYLES), fmt)
    assert got == [para_of(*expected)], json.dumps(got)


# Words wholly inside one text, and words that go on into the next text or run (joined when the
# formatting is the same, split where it changes), short and past a short string's room.
WORD_CASES = [
    ("words in one text", [r("one two three")], [S("one"), SP, S("two"), SP, S("three")]),
    ("word goes on into the next run", [r("ab cd"), r("ef gh")], [S("ab"), SP, S("cdef"), SP, S("gh")]),
    ("format changes inside a word", [r("ab cd"), r("ef g", "<w:b/>")],
     [S("ab"), SP, S("cd"), wrap("Strong", S("ef"), SP, S("g"))]),
    ("same format, two runs", [r("x y", "<w:b/>"), r("z w", "<w:b/>")],
     [wrap("Strong", S("x"), SP, S("yz"), SP, S("w"))]),
    ("tab and line feed inside a text", [r("a\tb\nc d")], [S("a"), SP, S("b"), SP, S("c"), SP, S("d")]),
    ("text ends at a blank", [r("ab "), r("cd")], [S("ab"), SP, S("cd")]),
    ("long words", [r("internationalization supercalifragi"), r("listic expialidocious words")],
     [S("internationalization"), SP, S("supercalifragilistic"), SP, S("expialidocious"), SP, S("words")]),
    ("blanks on both sides of a run", [r("lead"), r(" trail "), r("x")], [S("lead"), SP, S("trail"), SP, S("x")]),
    ("a text of blanks only", [r("a"), r(" \t\n "), r("b")], [S("a"), SP, S("b")]),
    ("a gathered word ended by a blank of another format", [r("ab"), r("cd"), r(" e", "<w:b/>")],
     [S("abcd"), SP, wrap("Strong", S("e"))]),
    ("texts of one run", ["<w:r><w:t>tw</w:t><w:t>o parts</w:t><w:t> here</w:t></w:r>"],
     [S("two"), SP, S("parts"), SP, S("here")]),
]


@pytest.mark.parametrize("name,runs,expected", WORD_CASES, ids=[c[0] for c in WORD_CASES])
def test_words_within_and_across_texts(name, runs, expected):
    got = blocks(package(p(*runs)))
    assert got == [para_of(*expected)], json.dumps(got)


def test_runs_inside_nested_insertions():
    def nested(n):
        return "<w:ins>" * n + r("deep") + "</w:ins>" * n
    assert blocks(package(p(nested(128)))) == [para_of(S("deep"))]
    assert blocks(package(p(nested(129)))) == []


BLOCK_STYLES = (
    style("Title", "Title"), style("Subtitle", "Subtitle"), style("Author", "Author"), style("Date", "Date"),
    style("Abstract", "Abstract"), style("Compact", "Compact"), style("Heading1", "heading 1"),
    style("Heading2", "Heading 2"), style("Summary", "Summary", based_on="Heading2"),
    style("SourceCode", "Source Code"), style("Quote", "Block Text"), style("Caption", "Caption"),
    style("Fancy", "Fancy Para"), style("NumStyle", "Numbered", ppr='<w:numPr><w:numId w:val="1"/></w:numPr>'),
)
NUMBERING = numbering(
    '<w:abstractNum w:abstractNumId="0">'
    '<w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl>'
    '<w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="lowerLetter"/><w:lvlText w:val="(%2)"/></w:lvl>'
    '</w:abstractNum>'
    '<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/><w:lvlText w:val="%1)"/></w:lvl></w:abstractNum>'
    '<w:abstractNum w:abstractNumId="2"><w:lvl w:ilvl="0"><w:numFmt w:val="upperRoman"/><w:lvlText w:val="%1)"/></w:lvl></w:abstractNum>'
    '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>'
    '<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>'
    '<w:num w:numId="3"><w:abstractNumId w:val="0"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="5"/></w:lvlOverride></w:num>'
    '<w:num w:numId="4"><w:abstractNumId w:val="2"/></w:num>'
    '<w:num w:numId="5"><w:abstractNumId w:val="01"/></w:num>')


def num(n, lvl=0):
    return '<w:numPr><w:ilvl w:val="%d"/><w:numId w:val="%d"/></w:numPr>' % (lvl, n)


def ol(start, style_name, delim, *items):
    return {"t": "OrderedList", "c": [[start, {"t": style_name}, {"t": delim}], [list(i) for i in items]]}


def bl(*items):
    return {"t": "BulletList", "c": [list(i) for i in items]}


def header(level, ident, inl, classes=()):
    return {"t": "Header", "c": [level, attr(ident, classes), inl]}


def code(text):
    return {"t": "CodeBlock", "c": [attr(), text]}


def quote(*bs):
    return {"t": "BlockQuote", "c": list(bs)}


IMG = ('<w:r><w:drawing/></w:r>')

BLOCK_CASES = [
    ("compact", [p(r("a"), style="Compact")], [plain_of(S("a"))], "docx"),
    ("custom heading", [p(r("Sum"), style="Summary")], [header(2, "sum", [S("Sum")], ["Summary"])], "docx"),
    ("heading ids", [p(r("Intro"), style="Heading1"), p(r("Intro"), style="Heading1"), p(style="Heading1")],
     [header(1, "intro", [S("Intro")]), header(1, "intro-1", [S("Intro")]), header(1, "section", [])], "docx"),
    ("gfm ids", [p(r("A.b c"), style="Heading1")], [header(1, "ab-c", [S("A.b"), SP, S("c")])], "docx+gfm_auto_identifiers"),
    ("ascii ids", [p(r("Čaj"), style="Heading1")], [header(1, "caj", [S("Čaj")])], "docx+ascii_identifiers"),
    ("code merged", [p(r("a  b"), style="SourceCode"), p(r("c"), style="SourceCode"), p(r("d"), style="SourceCode")],
     [code("a  b\nc\nd")], "docx"),
    ("code split by empty", [p(r("a"), style="SourceCode"), p(), p(r("b"), style="SourceCode")], [code("a"), code("b")], "docx"),
    ("quote by style", [p(r("a"), style="Quote"), p(r("b"), style="Quote")], [quote(para_of(S("a")), para_of(S("b")))], "docx"),
    ("quote by indent", [p(r("a"), ppr='<w:ind w:left="720"/>'), p(r("b"), ppr='<w:ind w:start="720"/>'),
                         p(r("c"), ppr='<w:ind w:left="720" w:hanging="720"/>')],
     [quote(para_of(S("a")), para_of(S("b"))), para_of(S("c"))], "docx"),
    ("nested list", [p(r("a"), ppr=num(1, 0)), p(r("b"), ppr=num(1, 1)), p(r("c"), ppr=num(1, 1)), p(r("d"), ppr=num(1, 0))],
     [ol(1, "Decimal", "Period", [para_of(S("a")), ol(1, "LowerAlpha", "TwoParens", [para_of(S("b"))], [para_of(S("c"))])],
         [para_of(S("d"))])], "docx"),
    ("unknown numId bullet", [p(r("a"), ppr=num(9))], [bl([para_of(S("a"))])], "docx"),
    ("unknown abstract text", [p(r("a"), ppr=num(5))], [bl([para_of(S("a"))])], "docx"),
    ("bullet level", [p(r("a"), ppr=num(2)), p(r("b"), ppr=num(2))], [bl([para_of(S("a"))], [para_of(S("b"))])], "docx"),
    ("numbering continues", [p(r("a"), ppr=num(1)), p(r("b"), ppr=num(1)), p(r("x")), p(r("c"), ppr=num(1))],
     [ol(1, "Decimal", "Period", [para_of(S("a"))], [para_of(S("b"))]), para_of(S("x")),
      ol(3, "Decimal", "Period", [para_of(S("c"))])], "docx"),
    ("start override", [p(r("a"), ppr=num(3)), p(r("b"), ppr=num(1))],
     [ol(5, "Decimal", "Period", [para_of(S("a"))]), ol(1, "Decimal", "Period", [para_of(S("b"))])], "docx"),
    ("roman one paren", [p(r("a"), ppr=num(4))], [ol(1, "UpperRoman", "OneParen", [para_of(S("a"))])], "docx"),
    ("number from style, compact item", [p(r("a"), style="NumStyle"), p(r("b"), style="Compact", ppr=num(1))],
     [ol(1, "Decimal", "Period", [para_of(S("a"))], [plain_of(S("b"))])], "docx"),
    ("sdt list", ["<w:sdt><w:sdtContent>" + p(r("a"), ppr=num(2)) + p(r("b"), ppr=num(2)) + p(r("c"), ppr=num(2)) +
                  "</w:sdtContent></w:sdt>"], [bl([para_of(S("a"))], [para_of(S("b"))], [para_of(S("c"))])], "docx"),
    # Numbering elements written alike and unlike, more kinds in turn than are remembered: each
    # paragraph keeps its own numbers (a reference, spaces, another quote, no value, no number).
    ("numbers written alike and unlike", [p(r(c), ppr=n) for c, n in zip("abcdefghij", [
        num(4), num(2), '<w:numPr><w:ilvl w:val="0"/><w:numId w:val="&#52;"/></w:numPr>', num(3),
        "<w:numPr><w:ilvl w:val='0'/><w:numId w:val=' 2'/></w:numPr>", num(4),
        '<w:numPr><w:ilvl w:val="0"/><w:numId/></w:numPr>', '<w:numPr><w:ilvl w:val="0"/><w:numId w:val="x"/></w:numPr>',
        num(1, 1), '<w:numPr><w:ilvl w:val="&#49;"/><w:numId w:val="1"/></w:numPr>'])],
     [ol(1, "UpperRoman", "OneParen", [para_of(S("a"))]), bl([para_of(S("b"))]),
      ol(2, "UpperRoman", "OneParen", [para_of(S("c"))]), ol(5, "Decimal", "Period", [para_of(S("d"))]),
      bl([para_of(S("e"))]), ol(3, "UpperRoman", "OneParen", [para_of(S("f"))]), para_of(S("g")), para_of(S("h")),
      ol(1, "LowerAlpha", "TwoParens", [para_of(S("i"))], [para_of(S("j"))])], "docx"),
    ("caption stays para", [p(r("cap"), style="Caption"), p(r("x"))], [para_of(S("cap")), para_of(S("x"))], "docx"),
    ("empty paragraphs kept", [p(r("a"), ppr=num(2)), p(), p(r("b"))], [bl([para_of(S("a"))]), para_of(), para_of(S("b"))],
     "docx+empty_paragraphs"),
    ("custom div", [p(r("a"), style="Fancy"), p(r("b"), style="Fancy", ppr='<w:ind w:left="400"/>')],
     [{"t": "Div", "c": [attr(kvs=[("custom-style", "Fancy Para")]), [para_of(S("a"))]]},
      {"t": "Div", "c": [attr(kvs=[("custom-style", "Fancy Para")]), [quote(para_of(S("b")))]]}], "docx+styles"),
    ("custom without switch", [p(r("a"), style="Fancy")], [para_of(S("a"))], "docx"),
    ("styles alternate", [p(r("a"), style="SourceCode"), p(r("b"), style="Quote"), p(r("c"), style="SourceCode"),
                          p(r("d"), style="Missing"), p(r("e"), style="Missing"), p(r("f"), style="Quote")],
     [code("a"), quote(para_of(S("b"))), code("c"), para_of(S("d")), para_of(S("e")), quote(para_of(S("f")))], "docx"),
    ("title late is a paragraph", [p(r("x")), p(r("T"), style="Title")], [para_of(S("x")), para_of(S("T"))], "docx"),
]


# Code paragraphs are their text, whether or not their inlines are made first (they are where
# making them leaves a trace: a picture, a note reference).
CODE_LINE_CASES = [
    ("runs and white space", p(r("a  b"), r(" c\t"), style="SourceCode"), "a  b c\t"),
    ("tab and breaks", p('<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:cr/><w:t>d</w:t>'
                         '<w:br w:type="page"/></w:r>', style="SourceCode"), "a\tb\nc\nd"),
    ("containers", p("<w:ins>" + r("a") + "</w:ins><w:smartTag>" + r("b") + "</w:smartTag>"
                     '<w:hyperlink w:anchor="x">' + r("c") + "</w:hyperlink><w:del><w:r><w:delText>gone</w:delText></w:r></w:del>"
                     "<w:sdt><w:sdtContent>" + r("d") + "</w:sdtContent></w:sdt>", style="SourceCode"), "abcd"),
    ("field", p('<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>HYPERLINK "u"</w:instrText></w:r>'
                '<w:r><w:fldChar w:fldCharType="separate"/></w:r>' + r("shown") +
                '<w:r><w:fldChar w:fldCharType="end"/></w:r>', style="SourceCode"), "shown"),
    ("symbol and hyphen", p('<w:r><w:sym w:char="2192"/><w:noBreakHyphen/></w:r>', style="SourceCode"), "\u2192\u2011"),
    ("note reference", p(r("a"), '<w:r><w:footnoteReference w:id="1"/></w:r>', r("b"), style="SourceCode"), "ab"),
    ("picture", p(r("a"), '<w:r><w:drawing><wp:inline xmlns:wp="wp"><wp:docPr descr="d"/></wp:inline></w:drawing></w:r>',
                  r("b"), style="SourceCode"), "ab"),
]


@pytest.mark.parametrize("name,body,text", CODE_LINE_CASES, ids=[c[0] for c in CODE_LINE_CASES])
def test_code_lines(name, body, text):
    data = with_styles(body, *BLOCK_STYLES)
    assert blocks(data) == [code(text)]
    # As the only paragraph of a title style based on code, it is the title instead.
    titled = with_styles(body.replace('w:val="SourceCode"', 'w:val="CodeTitle"'), *BLOCK_STYLES,
                         style("CodeTitle", "Title", based_on="SourceCode"))
    doc = read(titled)
    assert doc["blocks"] == [] and doc["meta"]["title"]["t"] == "MetaInlines"


@pytest.mark.parametrize("name,body,expected,fmt", BLOCK_CASES, ids=[c[0] for c in BLOCK_CASES])
def test_blocks(name, body, expected, fmt):
    data = with_styles("".join(body), *BLOCK_STYLES, extra={"word/numbering.xml": NUMBERING})
    got = blocks(data, fmt)
    assert got == expected, json.dumps(got)


# Levels written alike tag for tag, then unlike in one child: each level keeps what its own
# children say (the reader reads a child's value again only when its tag differs from the last).
LEVEL_CASES = [
    # (numFmt tag, lvlText tag, start tag, expected start, style, delimiter)
    ('<w:numFmt w:val="decimal"/>', '<w:lvlText w:val="%1)"/>', '<w:start w:val="3"/>', 3, "Decimal", "OneParen"),
    ('<w:numFmt w:val="decimal"/>', '<w:lvlText w:val="%1)"/>', '<w:start w:val="3"/>', 3, "Decimal", "OneParen"),
    ('<w:numFmt w:val="lowerRoman"/>', '<w:lvlText w:val="%1)"/>', '<w:start w:val="3"/>', 3, "LowerRoman", "OneParen"),
    ('<w:numFmt w:val="lowerRoman"/>', '<w:lvlText w:val="(%1)"/>', '<w:start w:val="7"/>', 7, "LowerRoman", "TwoParens"),
    ('<w:numFmt  w:val="decimal"/>', '<w:lvlText w:val="%1."/>', '', 1, "Decimal", "Period"),
    ('<w:numFmt w:val="&#108;owerLetter"/>', '<w:lvlText w:val="%1."/>', '<w:start w:val="x"/>', 1, "LowerAlpha", "Period"),
    ('<x:numFmt w:val="lowerRoman"/>', '', '<w:start w:val="2"/>', 2, "LowerRoman", "Period"),
    ('', '<w:lvlText w:val="%1)"/>', '<w:start w:val="2"/>', 2, "Decimal", "OneParen"),
    ('<w:numFmt w:val="upperLetter"/><w:numFmt w:val="decimal"/>', '<w:lvlText w:val="%1)"/>', '', 1, "UpperAlpha", "OneParen"),
    # Names that only end alike are other names; a name without a prefix is the name.
    ('<w:xnumFmt w:val="lowerRoman"/><numFmt w:val="upperRoman"/>', '<w:lvlTextx w:val="(%1)"/><w:xlvlText w:val="%1)"/>',
     '<w:restart w:val="3"/><start w:val="4"/>', 4, "UpperRoman", "Period"),
]


def test_numbering_levels_written_alike_and_unlike():
    defs = "".join('<w:abstractNum w:abstractNumId="%d"><w:lvl w:ilvl="0">%s%s%s</w:lvl></w:abstractNum>' % (k, f, t, st)
                   for k, (f, t, st, *_) in enumerate(LEVEL_CASES))
    defs += "".join('<w:num w:numId="%d"><w:abstractNumId w:val="%d"/></w:num>' % (k + 1, k) for k in range(len(LEVEL_CASES)))
    body = "".join(p(r("i%d" % k), ppr=num(k + 1)) for k in range(len(LEVEL_CASES)))
    got = blocks(with_styles(body, extra={"word/numbering.xml": numbering(defs)}))
    assert got == [ol(start, style_name, delim, [para_of(S("i%d" % k))])
                   for k, (_, _, _, start, style_name, delim) in enumerate(LEVEL_CASES)]


def _abstract(aid, fmt, text="%1."):
    return ('<w:abstractNum w:abstractNumId="%s"><w:lvl w:ilvl="0"><w:numFmt w:val="%s"/><w:lvlText w:val="%s"/>'
            '</w:lvl></w:abstractNum>' % (aid, fmt, text))


def _instance(nid, aid, overrides=""):
    return '<w:num w:numId="%d"><w:abstractNumId w:val="%s"/>%s</w:num>' % (nid, aid, overrides)


def _start_override(lvl, start):
    return '<w:lvlOverride w:ilvl="%d"><w:startOverride w:val="%d"/></w:lvlOverride>' % (lvl, start)


# The order of the numbering part's children: an instance may come before the definition it names;
# of two definitions (or instances) of one id the later counts, but an instance naming no definition
# leaves the earlier one; of a level's start overrides the last counts, and one for a level the
# definition lacks is dropped.
NUMBERING_ORDER_CASES = [
    ("instance before its definition", _instance(1, 0) + _abstract(0, "upperRoman"), (1, "UpperRoman", "Period")),
    ("definition written twice", _abstract(0, "bullet") + _instance(1, 0) + _abstract(0, "lowerLetter", "(%1)"),
     (1, "LowerAlpha", "TwoParens")),
    ("instance written twice", _abstract(0, "decimal") + _abstract(1, "upperLetter") + _instance(1, 0) + _instance(1, 1),
     (1, "UpperAlpha", "Period")),
    ("later instance names no definition", _abstract(0, "lowerRoman") + _instance(1, 0) + _instance(1, 9),
     (1, "LowerRoman", "Period")),
    ("overrides: last counts, missing level dropped",
     _instance(1, 0, _start_override(0, 3) + _start_override(0, 7) + _start_override(5, 9)) + _abstract(0, "decimal"),
     (7, "Decimal", "Period")),
    ("text and comments between children", " \n<!-- c -->" + _abstract(0, "upperLetter", "%1)") + "\n  " + _instance(1, 0)
     + "<?pi x?>", (1, "UpperAlpha", "OneParen")),
]


@pytest.mark.parametrize("name,defs,attrs", NUMBERING_ORDER_CASES, ids=[c[0] for c in NUMBERING_ORDER_CASES])
def test_numbering_children_in_any_order(name, defs, attrs):
    got = blocks(package(p(r("a"), ppr=num(1)), {"word/numbering.xml": numbering(defs)}))
    assert got == [ol(*attrs, [para_of(S("a"))])], json.dumps(got)


def _levels(aid, *levels):
    # levels: (the lvl tag's attributes, numFmt)
    return ('<w:abstractNum w:abstractNumId="%s">%s</w:abstractNum>'
            % (aid, "".join('<w:lvl%s><w:numFmt w:val="%s"/></w:lvl>' % lv for lv in levels)))


def _ilvl(k):
    return ' w:ilvl="%s"' % k


# A definition's levels by number, however they are written: in any order, a number twice (the
# later counts), spelled by a reference, missing or not a number (level 0), levels written alike
# in the same place of definitions before, more levels than usual. Queries: (instance, level).
LEVEL_NUMBER_CASES = [
    ("in order", [_levels(0, (_ilvl(0), "upperRoman"), (_ilvl(1), "lowerLetter"), (_ilvl(2), "decimal"))],
     [(1, 0), (1, 1), (1, 2), (1, 3)], ["UpperRoman", "LowerAlpha", "Decimal", "bullet"]),
    ("out of order", [_levels(0, (_ilvl(2), "decimal"), (_ilvl(0), "upperRoman"), (_ilvl(1), "lowerLetter"))],
     [(1, 0), (1, 1), (1, 2)], ["UpperRoman", "LowerAlpha", "Decimal"]),
    ("a number twice", [_levels(0, (_ilvl(1), "upperRoman"), (_ilvl(0), "decimal"), (_ilvl(1), "lowerLetter"),
                                (_ilvl(1), "upperLetter"), (_ilvl(0), "lowerRoman"))],
     [(1, 0), (1, 1)], ["LowerRoman", "UpperAlpha"]),
    ("alike in the same place, unlike elsewhere",
     [_levels(0, (_ilvl(0), "upperRoman"), (_ilvl(1), "lowerRoman")),
      _levels(1, (_ilvl(1), "upperLetter"), (_ilvl(0), "decimal")),
      _levels(2, (_ilvl(1), "lowerLetter"), (_ilvl(0), "upperRoman"))],
     [(1, 0), (1, 1), (2, 0), (2, 1), (3, 0), (3, 1)],
     ["UpperRoman", "LowerRoman", "Decimal", "UpperAlpha", "UpperRoman", "LowerAlpha"]),
    ("spelled by a reference, or as another text of one number",
     [_levels(0, (_ilvl(0), "decimal"), (' w:ilvl="&#49;"', "upperRoman")),
      _levels(1, (_ilvl(0), "decimal"), (' w:ilvl=" 1"', "lowerRoman")),
      _levels(2, (_ilvl(0), "decimal"), (" w:ilvl='1'", "upperLetter"))],
     [(1, 1), (2, 1), (3, 1)], ["UpperRoman", "LowerRoman", "UpperAlpha"]),
    ("missing or not a number", [_levels(0, (_ilvl(1), "decimal"), ("", "upperRoman")),
                                 _levels(1, (_ilvl(1), "decimal"), (_ilvl("x"), "lowerLetter"))],
     [(1, 0), (1, 1), (2, 0)], ["UpperRoman", "Decimal", "LowerAlpha"]),
    ("twelve levels, then fewer", [_levels(0, *[(_ilvl(k), "decimal" if k % 2 else "upperRoman") for k in range(12)]),
                                   _levels(1, *[(_ilvl(11 - k), "lowerLetter" if k % 2 else "lowerRoman")
                                                for k in range(12)]),
                                   _levels(2, (_ilvl(11), "upperLetter"))],
     [(1, 10), (1, 11), (2, 0), (2, 11), (3, 11), (3, 0)],
     ["UpperRoman", "Decimal", "LowerAlpha", "LowerRoman", "UpperAlpha", "bullet"]),
]


@pytest.mark.parametrize("name,defs,queries,expected", LEVEL_NUMBER_CASES, ids=[c[0] for c in LEVEL_NUMBER_CASES])
def test_level_numbers(name, defs, queries, expected):
    part_ = numbering("".join(defs) + "".join(_instance(k + 1, k) for k in range(len(defs))))
    body = "".join(p(r("a"), ppr=num(n, lvl)) + p(r("-")) for n, lvl in queries)
    got = [b["c"][0][1]["t"] if b["t"] == "OrderedList" else "bullet"
           for b in blocks(package(body, {"word/numbering.xml": part_})) if b["t"] != "Para"]
    assert got == expected


def test_long_numbering_part_read_definition_by_definition():
    # Several megabytes of definitions written alike in long stretches (the part is read one
    # definition at a time, and what was read before is let go): each instance keeps its own.
    fmts = [("decimal", "%1.", "Decimal", "Period"), ("upperRoman", "%1)", "UpperRoman", "OneParen"),
            ("lowerLetter", "(%1)", "LowerAlpha", "TwoParens")]
    n = 12000
    kind = lambda k: fmts[(k // 1500) % 3] if k % 997 else fmts[(k // 1500 + 1) % 3]
    defs = "".join('<w:abstractNum w:abstractNumId="%d"><w:multiLevelType w:val="hybridMultilevel"/>'
                   '<w:lvl w:ilvl="0" w:tplc="04090001"><w:start w:val="%d"/><w:numFmt w:val="%s"/>'
                   '<w:lvlText w:val="%s"/><w:lvlJc w:val="left"/><w:pPr><w:ind w:left="720" w:hanging="360"/>'
                   '</w:pPr></w:lvl></w:abstractNum>' % (k, 1 + (k // 4000), kind(k)[0], kind(k)[1]) for k in range(n))
    defs += "".join(_instance(k + 1, k) for k in range(n))
    picked = [0, 1, 997, 1499, 1500, 5982, 8000, n - 1]
    body = "".join(p(r("i%d" % k), ppr=num(k + 1)) + p(r("-")) for k in picked)
    got = blocks(package(body, {"word/numbering.xml": numbering(defs)}))
    want = []
    for k in picked:
        want += [ol(1 + (k // 4000), kind(k)[2], kind(k)[3], [para_of(S("i%d" % k))]), para_of(S("-"))]
    assert got == want


def test_repeated_properties_read_alike_each_time():
    # Paragraph and run properties written word for word again and again (as LibreOffice writes
    # them) read as the same properties each spelled a little differently.
    pprs = ['<w:pStyle w:val="Quote"/>{x}<w:jc w:val="start"/><w:spacing w:before="0" w:after="0"/>',
            num(1) + '<w:jc w:val="start"/>{x}<w:ind w:left="720" w:hanging="360"/>',
            num(2, 1) + '<w:ind w:left="1440"/>{x}<w:rPr><w:b/></w:rPr>',
            '<w:pStyle w:val="Heading1"/>{x}<w:rPr></w:rPr><w:jc w:val="start"/>',
            '<w:pStyle w:val="Fancy"/><w:ind w:left="&#55;20"/>{x}<w:jc w:val="start"/>']
    rprs = ['<w:rStyle w:val="BoldChar"/><w:i/>{x}<w:sz w:val="24"/>', '<w:rFonts w:ascii="Symbol" w:hAnsi="Symbol"/>{x}',
            '<w:b/><w:vertAlign w:val="superscript"/>{x}<w:sz w:val="24"/>', '<w:rStyle w:val="MyCode"/>{x}<w:sz w:val="2"/>']

    def body(spell):
        return "".join(p(r("a &amp; b", rprs[k % 4].format(x=spell(k))), r(" c" if k % 5 else " d"),
                         ppr=pprs[(k * 7) % 5].format(x=spell(k))) for k in range(80))

    extra = {"word/numbering.xml": NUMBERING}
    alike = blocks(with_styles(body(lambda k: ""), *BLOCK_STYLES, *CODE_STYLES, extra=extra))
    spelled = blocks(with_styles(body(lambda k: '<w:zz w:n="%d"/>' % k), *BLOCK_STYLES, *CODE_STYLES, extra=extra))
    assert alike == spelled
    kinds = {b["t"] for b in alike}
    assert {"OrderedList", "BulletList", "Header", "BlockQuote"} <= kinds, kinds


def test_run_properties_differing_only_at_their_end_read_apart():
    # Property lists alike up to their last child, or in what a last child holds, taking turns
    # with more kinds than are kept at once: each run formatted as it is when read alone.
    rprs = ['<w:b/><w:i/>', '<w:b/><w:i w:val="0"/>', '<w:b/><w:i/><w:strike/>', '<w:b/><w:i/><w:u w:val="single"/>',
            '<w:b/><w:i/><w:rFonts w:ascii="Symbol" w:hAnsi="Symbol"/>', '<w:b/><w:i/><w:zz><w:strike/></w:zz>',
            '<w:b/><w:i/><w:zz><w:u/></w:zz>', '<w:rStyle w:val="MyCode"/><w:b/>', '<w:rStyle w:val="BoldChar"/><w:b/>',
            '<w:b/> <w:i/>', '<w:b/><w:i/>x']
    order = [(k * 5 + k // 11) % len(rprs) for k in range(60)]
    body = "".join(p(r("a b", rprs[k]), r(" c")) for k in order)
    got = blocks(with_styles(body, *BLOCK_STYLES, *CODE_STYLES))
    alone = {k: blocks(with_styles(p(r("a b", rprs[k]), r(" c")), *BLOCK_STYLES, *CODE_STYLES)) for k in set(order)}
    assert got == [b for k in order for b in alone[k]]
    assert len({json.dumps(alone[k]) for k in alone}) >= 6


def test_front_matter():
    body = "".join([p(r("The Title"), style="Title"), p(r("Sub"), style="Subtitle"), p(r("Ann"), style="Author"),
                    p(r("Bob"), style="Author"), p(r("Today"), style="Date"), p(r("One"), style="Abstract"),
                    p(r("Two"), style="Abstract"), p(r("Body"))])
    doc = read(with_styles(body, *BLOCK_STYLES))
    assert doc["blocks"] == [para_of(S("Body"))]
    assert doc["meta"] == {
        "title": {"t": "MetaInlines", "c": [S("The"), SP, S("Title")]},
        "subtitle": {"t": "MetaInlines", "c": [S("Sub")]},
        "author": {"t": "MetaList", "c": [{"t": "MetaInlines", "c": [S("Ann")]}, {"t": "MetaInlines", "c": [S("Bob")]}]},
        "date": {"t": "MetaInlines", "c": [S("Today")]},
        "abstract": {"t": "MetaBlocks", "c": [para_of(S("One")), para_of(S("Two"))]},
    }
    one = read(with_styles(p(r("Ann"), style="Author") + p(r("Abs"), style="Abstract"), *BLOCK_STYLES))["meta"]
    assert one == {"author": {"t": "MetaInlines", "c": [S("Ann")]}, "abstract": {"t": "MetaInlines", "c": [S("Abs")]}}
    # An empty paragraph ends the front matter.
    doc = read(with_styles(p(r("T"), style="Title") + p() + p(r("Ann"), style="Author"), *BLOCK_STYLES))
    assert doc["meta"] == {"title": {"t": "MetaInlines", "c": [S("T")]}}
    assert doc["blocks"] == [para_of(S("Ann"))]


def cell(*bs, align="AlignDefault", rs=1, cs=1):
    return [attr(), {"t": align}, rs, cs, list(bs)]


def row(*cells):
    return [attr(), list(cells)]


def table(colspecs, head, body, caption=()):
    return {"t": "Table", "c": [attr(), [None, list(caption)], colspecs, [attr(), head], [[attr(), 0, [], body]],
                                [attr(), []]]}


def width(w):
    return {"t": "ColWidthDefault"} if w is None else {"t": "ColWidth", "c": w}


def spec(w=None, align="AlignDefault"):
    return [{"t": align}, width(w)]


def tbl(rows, grid=None, pr=""):
    g = "" if grid is None else "<w:tblGrid>%s</w:tblGrid>" % "".join('<w:gridCol w:w="%s"/>' % w for w in grid)
    return "<w:tbl>%s%s%s</w:tbl>" % ("<w:tblPr>%s</w:tblPr>" % pr if pr else "", g, "".join(rows))


def tr(*cells, header=None):
    props = "" if header is None else "<w:trPr><w:tblHeader%s/></w:trPr>" % ("" if header is True else ' w:val="%s"' % header)
    return "<w:tr>%s%s</w:tr>" % (props, "".join(cells))


def tc(text, pr="", jc=None, paras=1):
    ppr = '<w:pPr><w:jc w:val="%s"/></w:pPr>' % jc if jc else ""
    body = "".join("<w:p>%s%s</w:p>" % (ppr, r(text)) for _ in range(paras))
    return "<w:tc>%s%s</w:tc>" % ("<w:tcPr>%s</w:tcPr>" % pr if pr else "", body)


def pl(t):
    return plain_of(S(t))


TABLE_CASES = [
    ("grid widths", tbl([tr(tc("a"), tc("b"), tc("c"))], grid=[2000, 2000, 2000]),
     table([spec(2000 / 9340)] * 3, [], [row(cell(pl("a")), cell(pl("b")), cell(pl("c")))])),
    ("half widths", tbl([tr(tc("a"), tc("b"))], grid=[5000, 5000]),
     table([spec(0.5)] * 2, [], [row(cell(pl("a")), cell(pl("b")))])),
    ("negative width is 0", tbl([tr(tc("a"), tc("b"))], grid=[-5000, 5000]),
     table([spec(0.0), spec(5000 / 9350)], [], [row(cell(pl("a")), cell(pl("b")))])),
    ("no grid", tbl([tr(tc("a"), tc("b")), tr(tc("c"), tc("d"), tc("e"))]),
     table([spec()] * 3, [], [row(cell(pl("a")), cell(pl("b"))), row(cell(pl("c")), cell(pl("d")), cell(pl("e")))])),
    ("grid spans", tbl([tr(tc("a", '<w:gridSpan w:val="2"/>'), tc("b", '<w:gridSpan w:val="5"/>'), tc("x")),
                        tr(tc("c", '<w:gridSpan w:val="0"/>'), tc("d", '<w:gridSpan w:val="-1"/>'), tc("e"), tc("f"))],
                       grid=[0, 0, 0]),
     table([spec()] * 3, [], [row(cell(pl("a"), cs=2), cell(pl("b"))),
                              row(cell(pl("c")), cell(pl("d")), cell(pl("e")))])),
    ("vmerge", tbl([tr(tc("a", '<w:vMerge w:val="restart"/>'), tc("b")), tr(tc("", "<w:vMerge/>"), tc("c")),
                    tr(tc("", '<w:vMerge w:val="continue"/>'), tc("d")), tr(tc("", "<w:vMerge/>"), tc("e"))][:3] +
                   [tr(tc("z"), tc("y")), tr(tc("", "<w:vMerge/>"), tc("w"))], grid=[1, 1]),
     table([spec(1 / 9350)] * 2, [], [row(cell(pl("a"), rs=3), cell(pl("b"))), row(cell(pl("c"))), row(cell(pl("d"))),
                                      row(cell(pl("z")), cell(pl("y"))), row(cell(pl("w")))])),
    ("header rows", tbl([tr(tc("h1"), header=True), tr(tc("h2"), header="1"), tr(tc("b")), tr(tc("c"), header=True)]),
     table([spec()], [row(cell(pl("h1"))), row(cell(pl("h2")))], [row(cell(pl("b"))), row(cell(pl("c")))])),
    ("only second marked", tbl([tr(tc("a")), tr(tc("b"), header=True)], pr='<w:tblLook w:val="04A0"/>'),
     table([spec()], [], [row(cell(pl("a"))), row(cell(pl("b")))])),
    ("tblLook", tbl([tr(tc("a")), tr(tc("b"))], pr='<w:tblLook w:val="04A0"/>'),
     table([spec()], [row(cell(pl("a")))], [row(cell(pl("b")))])),
    ("tblLook firstRow", tbl([tr(tc("a")), tr(tc("b"))], pr='<w:tblLook w:val="0400" w:firstRow="1"/>'),
     table([spec()], [row(cell(pl("a")))], [row(cell(pl("b")))])),
    ("tblHeader false", tbl([tr(tc("a"), header="false"), tr(tc("b"))]),
     table([spec()], [], [row(cell(pl("a"))), row(cell(pl("b")))])),
    ("alignment from body", tbl([tr(tc("h", jc="right"), header=True), tr(tc("b", jc="center")), tr(tc("c", jc="left"))]),
     table([spec(align="AlignCenter")], [row(cell(pl("h"), align="AlignRight"))],
           [row(cell(pl("b"), align="AlignCenter")), row(cell(pl("c"), align="AlignLeft"))])),
    ("two paragraphs", tbl([tr(tc("a", paras=2))]), table([spec()], [], [row(cell(para_of(S("a")), para_of(S("a"))))])),
    ("no rows", tbl([]), None),
]


@pytest.mark.parametrize("name,body,expected", TABLE_CASES, ids=[c[0] for c in TABLE_CASES])
def test_tables(name, body, expected):
    got = blocks(package(body))
    assert got == ([] if expected is None else [expected]), json.dumps(got)


def test_caption_before_and_after_table():
    t = tbl([tr(tc("a"))])
    cap = [para_of(S("cap"))]
    expected = table([spec()], [], [row(cell(pl("a")))], caption=cap)
    assert blocks(with_styles(p(r("cap"), style="Caption") + t, *BLOCK_STYLES)) == [expected]
    assert blocks(with_styles(t + p(r("cap"), style="Caption"), *BLOCK_STYLES)) == [expected]


def test_table_ends_front_matter_and_cells_are_body():
    body = tbl([tr(tc("x"))]) + p(r("T"), style="Title")
    doc = read(with_styles(body, *BLOCK_STYLES))
    assert doc["meta"] == {}
    assert doc["blocks"][1] == para_of(S("T"))


# ---- the package --------------------------------------------------------------------------

def rels(*entries):
    body = "".join('<Relationship Id="%s" Type="http://x/%s" Target="%s"%s/>' % (
        i, t, target, ' TargetMode="External"' if ext else "") for i, t, target, ext in entries)
    return '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s</Relationships>' % body


BOLD_STYLES = styles(style("B", "Strong Thing", rpr="<w:b/>", kind="character"))
ITALIC_STYLES = styles(style("B", "Strong Thing", rpr="<w:i/>", kind="character"))
STYLED = p(r("x", '<w:rStyle w:val="B"/>'))


def test_package_without_main_part_is_a_container_error():
    # Another package (an ODT, any ZIP) is not an empty document.
    with pytest.raises(RuntimeError) as e:
        read(package(main=False, rels=False))
    assert str(e.value) == "container error: not a DOCX package: no word/document.xml"


@pytest.mark.parametrize("data", [b"", b"not a zip", b"PK\x03\x04" + b"\0" * 40])
def test_damaged_archive_is_a_container_error(data):
    with pytest.raises(Exception) as e:
        read(data)
    assert str(e.value).startswith("container error: ")


def test_absolute_relationship_target():
    data = package(STYLED, {"word/_rels/document.xml.rels": rels(("rId1", "styles", "/custom/styles.xml", False)),
                            "custom/styles.xml": BOLD_STYLES})
    assert blocks(data) == [para_of(wrap("Strong", S("x")))]


def test_relative_target_and_fallback_name():
    data = package(STYLED, {"word/_rels/document.xml.rels": rels(("rId1", "styles", "./styles.xml", False)),
                            "word/styles.xml": BOLD_STYLES})
    assert blocks(data) == [para_of(wrap("Strong", S("x")))]
    data = package(STYLED, {"word/_rels/document.xml.rels": rels(("rId1", "styles", "http://a/styles.xml", True)),
                            "word/styles.xml": BOLD_STYLES})
    assert blocks(data) == [para_of(wrap("Strong", S("x")))]


def test_relationships_in_id_byte_order():
    num = lambda fmt: numbering('<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="%s"/></w:lvl>'
                                '</w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>' % fmt)
    data = package(p(r("a"), ppr=num_pr(1)), {
        "word/_rels/document.xml.rels": rels(("rId2", "numbering", "numbering2.xml", False),
                                             ("rId10", "numbering", "numbering10.xml", False)),
        "word/numbering2.xml": num("bullet"), "word/numbering10.xml": num("upperLetter")})
    assert blocks(data) == [ol(1, "UpperAlpha", "Period", [para_of(S("a"))])]


def num_pr(n):
    return '<w:numPr><w:numId w:val="%d"/></w:numPr>' % n


def linked(rel_id):
    return '<w:hyperlink r:id="%s">%s</w:hyperlink>' % (rel_id, r("go"))


@pytest.mark.parametrize("entries, rel_id, target", [
    # An id given twice names the target written last.
    ([("rId5", "hyperlink", "https://a.example/", True), ("rId5", "hyperlink", "https://b.example/", True)],
     "rId5", "https://b.example/"),
    # Ids that differ only in case, or where one is the start of another, are different ids.
    ([("rId1", "hyperlink", "https://one/", True), ("rId10", "hyperlink", "https://ten/", True),
      ("RID1", "hyperlink", "https://caps/", True)], "rId10", "https://ten/"),
    ([("rId1", "hyperlink", "https://one/", True), ("RID1", "hyperlink", "https://caps/", True)], "RID1", "https://caps/"),
    # An unknown id links to nothing.
    ([("rId1", "hyperlink", "https://one/", True)], "rId2", ""),
])
def test_link_targets_by_relationship_id(entries, rel_id, target):
    data = package(p(linked(rel_id)), {"word/_rels/document.xml.rels": rels(*entries)})
    content = blocks(data)[0]["c"]
    assert content[0]["t"] == "Link"
    assert content[0]["c"][2][0] == target


def test_main_part_found_through_package_relationships():
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr("_rels/.rels", rels(("rId1", "officeDocument", "/doc/main.xml", False)))
        z.writestr("doc/main.xml", document(STYLED))
        z.writestr("doc/_rels/main.xml.rels", rels(("rId1", "styles", "../doc/styles.xml", False)))
        z.writestr("doc/styles.xml", BOLD_STYLES)
        z.writestr("word/document.xml", document(p(r("wrong"))))
    assert blocks(buf.getvalue()) == [para_of(wrap("Strong", S("x")))]
    # Without its own relationships the main part uses the fixed entry.
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr("_rels/.rels", rels(("rId1", "officeDocument", "word/document2.xml", False)))
        z.writestr("word/document2.xml", document(STYLED))
        z.writestr("word/_rels/document.xml.rels", rels(("rId1", "styles", "italic-styles.xml", False)))
        z.writestr("word/italic-styles.xml", ITALIC_STYLES)
    assert blocks(buf.getvalue()) == [para_of(wrap("Emph", S("x")))]


def test_invalid_utf8_is_read_lossily():
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr("word/document.xml", document(p(r("a"))).encode().replace(b">a<", b">a\xff<"))
    assert blocks(buf.getvalue()) == [para_of(S("a\ufffd"))]


# ---- hostile packages ---------------------------------------------------------------------

def convert_docx(data):
    return zurezor.convert("docx", "json", data)


def test_zip_bomb_fails_fast():
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("word/document.xml", b" " * (200 << 20))
    data = buf.getvalue()
    assert len(data) < 1 << 20
    # Refused before the 200 MB are held: the converting process barely grows.
    result, mib = growth.peak_growth_mib("docx", "json", data)
    assert result.startswith("container error: ")
    assert mib < 32, "peak grew by %.0f MiB" % mib


def test_markup_over_the_package_bound():
    # One entry that holds no element, named by many relationships, is parsed once per name.
    # The parses stop at the bound: four times the names take about as long.
    def make(names):
        many = rels(*[("rId%d" % i, "numbering", "numbering.xml", False) for i in range(names)])
        return package(p(r("a")), {"word/_rels/document.xml.rels": many, "word/numbering.xml": " " * (1 << 20)})

    out = growth.scaled(make, growth.outcome(convert_docx), 50)
    assert str(out) == "container error: package holds more markup than its size allows"


def test_entries_over_the_package_bound():
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("word/document.xml", document(p(r("a"))))
        z.writestr("word/styles.xml", "<x>" + " " * (40 << 20) + "</x>")
        z.writestr("word/numbering.xml", "<x>" + " " * (40 << 20) + "</x>")
    with pytest.raises(Exception) as e:
        read(buf.getvalue())
    assert str(e.value).startswith("container error: ")


def test_huge_numbering_shares_levels():
    def make(n):
        levels = "".join('<w:lvl w:ilvl="%d"><w:numFmt w:val="decimal"/></w:lvl>' % i for i in range(n))
        nums = "".join('<w:num w:numId="%d"><w:abstractNumId w:val="0"/></w:num>' % i for i in range(n))
        return package(p(r("a"), ppr=num(n - 1, n - 1)), {
            "word/numbering.xml": numbering('<w:abstractNum w:abstractNumId="0">%s</w:abstractNum>%s' % (levels, nums))})

    out = json.loads(growth.scaled(make, convert_docx, 25000))["blocks"]
    assert out == [ol(1, "Decimal", "Period", [para_of(S("a"))])]


def test_large_merged_table_is_linear():
    def make(n):
        first = tr(*[tc("x", '<w:vMerge w:val="restart"/>') for _ in range(n)])
        rest = tr(*['<w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc>'] * n)
        return package(tbl([first] + [rest] * (n - 1), grid=[1] * n))

    # n rows of n cells: twice the side is four times the text.
    n = 300
    out = json.loads(growth.scaled(make, convert_docx, n // 2, factor=2))["blocks"]
    body = out[0]["c"][4][0][3]
    assert len(body) == n
    assert body[0][1][0][2] == n and all(row_[1] == [] for row_ in body[1:])


NESTING = [("<w:tbl><w:tr><w:tc>", "</w:tc></w:tr></w:tbl>"), ("<w:sdt><w:sdtContent>", "</w:sdtContent></w:sdt>")]


@pytest.mark.parametrize("open_,close", NESTING)
def test_deep_block_nesting(open_, close):
    # Past the XML nesting limit: quick, no crash.
    out = zurezor.convert("docx", "json", package(open_ * 3000 + p(r("deep")) + close * 3000))
    assert isinstance(out, str)
    # Within it: content past the container limit is dropped, the rest is kept.
    out = growth.scaled(lambda k: package(open_ * k + p(r("deep")) + close * k + p(r("after"))), convert_docx, 125)
    assert '"after"' in out and '"deep"' not in out
    out = zurezor.convert("docx", "json", package(open_ * 100 + p(r("deep")) + close * 100 + p(r("after"))))
    assert '"after"' in out and '"deep"' in out


def test_deep_code_runs():
    def make(depth):
        return with_styles(p("<w:smartTag>" * depth + r("deep") + "</w:smartTag>" * depth + r("top"), style="SourceCode"),
                           *BLOCK_STYLES)

    assert json.loads(growth.scaled(make, convert_docx, 750))["blocks"] == [code("top")]


def test_deep_xml_and_billion_laughs():
    out = growth.scaled(lambda k: package(p("<w:x>" * k + r("a") + "</w:x>" * k) + p(r("b"))), convert_docx, 25000)
    assert isinstance(json.loads(out)["blocks"], list)

    # Each reference stands for 10^9 characters: the expansion stops at its bound however many
    # there are, and the text stays small.
    def laughs(refs):
        xml = ('<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">'
               + "".join('<!ENTITY lol%d "%s">' % (i, ("&lol%d;" % (i - 1) if i > 1 else "&lol;") * 10) for i in range(1, 10))
               + ']><w:document %s><w:body><w:p><w:r><w:t>%s</w:t></w:r></w:p></w:body></w:document>' % (W, "&lol9;" * refs))
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w") as z:
            z.writestr("word/document.xml", xml)
        return buf.getvalue()

    out = growth.scaled(laughs, convert_docx, 1)
    assert len(out) < 1000


# ---- fixtures made by tools/make_docx_fixtures.py -----------------------------------------

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "docx")


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


def all_text(node, out):
    """The text of a JSON tree in order, words separated by spaces."""
    if isinstance(node, dict):
        t = node.get("t")
        if t in ("Note", "Math"):  # notes are checked on their own; python-docx skips both
            pass
        elif t == "Str":
            out.append(node["c"])
        elif t in ("Space", "SoftBreak", "LineBreak"):
            out.append(" ")
        elif t in ("Code", "CodeBlock"):
            out.append(" " + node["c"][1] + " ")
        else:
            for v in node.values():
                all_text(v, out)
        out.append("")
    elif isinstance(node, list):
        for v in node:
            all_text(v, out)
            out.append(" ")
    return out


def squash(text):
    return "".join(text.split())


@pytest.mark.parametrize("name", ["styles.docx", "office.docx", "notes.docx", "pictures.docx"])
def test_fixture_keeps_all_text(name):
    try:
        import docx
    except ImportError:
        pytest.skip("python-docx not installed")
    data = fixture(name)
    doc = read(data)
    got = squash("".join(all_text([doc["meta"], doc["blocks"]], [])))
    source = docx.Document(io.BytesIO(data))
    texts = [p.text for p in source.paragraphs]
    for t in source.tables:
        for row_ in t.rows:
            texts.extend(p.text for c in row_.cells for p in c.paragraphs)
    for text in texts:
        assert squash(text) in got, text


def test_styles_fixture_structure():
    doc = read(fixture("styles.docx"))
    meta = doc["meta"]
    assert sorted(meta) == ["abstract", "author", "date", "subtitle", "title"]
    assert len(meta["author"]["c"]) == 2
    kinds = [b["t"] for b in doc["blocks"]]
    assert kinds == ["Header", "Para", "Header", "BulletList", "OrderedList", "BlockQuote", "CodeBlock", "Plain",
                     "Para", "Table", "Para"]
    assert doc["blocks"][2]["c"][1] == attr("a-summary-heading", ["Summary"])
    assert doc["blocks"][6]["c"][1] == "int main() {\n  return 0;\n}"
    table_ = doc["blocks"][9]["c"]
    assert table_[1] == [None, [para_of(S("Table"), SP, S("1:"), SP, S("numbers"))]]
    body = table_[4][0][3]
    assert len(table_[3][1]) == 1  # the first row, by tblLook
    assert [[(c[2], c[3]) for c in row_[1]] for row_ in body] == [[(1, 2), (2, 1)], [(1, 1), (1, 1)]]
    custom = blocks(fixture("styles.docx"), "docx+styles")
    assert {"t": "Div", "c": [attr(kvs=[("custom-style", "Side Note")]),
                              [para_of(S("An"), SP, S("aside"), SP, S("in"), SP, S("a"), SP, S("custom"), SP,
                                    S("style."))]]} in custom


def test_office_fixture_structure():
    out = blocks(fixture("office.docx"))
    kinds = [b["t"] for b in out]
    assert kinds[:4] == ["Header", "Para", "Header", "OrderedList"]
    lst = out[3]["c"]
    assert len(lst[1]) == 3 and lst[1][1][-1]["t"] == "OrderedList"
    table_ = next(b for b in out if b["t"] == "Table")["c"]
    assert len(table_[3][1]) == 1  # one header row
    body = table_[4][0][3]
    assert [[(c[2], c[3]) for c in row_[1]] for row_ in body] == [[(1, 2), (2, 1)], [(1, 1), (1, 1)]]


@pytest.mark.parametrize("value,start", [(" +7 ", 7), ("-3", -3), ("7px", 1), ("+", 1), ("", 1),
                                         ("2147483647", 2147483647), ("2147483648", 1), ("-2147483648", -2147483648)])
def test_level_start_numbers(value, start):
    data = package(p(r("a"), ppr=num_pr(1)), {"word/numbering.xml": numbering(
        '<w:abstractNum w:abstractNumId="0"><w:lvl><w:start w:val="%s"/></w:lvl></w:abstractNum>'
        '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>' % value)})
    assert blocks(data) == [ol(start, "Decimal", "Period", [para_of(S("a"))])]


@pytest.mark.parametrize("name,expected", [
    ("Heading 3", header(3, "x", [S("x")])), ("heading 9", header(9, "x", [S("x")])),
    ("heading 10", para_of(S("x"))), ("heading 0", para_of(S("x"))), ("heading", para_of(S("x"))),
])
def test_heading_levels(name, expected):
    assert blocks(with_styles(p(r("x"), style="H"), style("H", name))) == [expected]


def test_style_chains_are_cut():
    # A style based on itself, and a chain of 40 whose root alone is bold: cut after 33 styles.
    assert blocks(with_styles(p(r("x", '<w:rStyle w:val="Self"/>')),
                              style("Self", "Self", based_on="Self", rpr="<w:i/>", kind="character"))) == \
        [para_of(wrap("Emph", S("x")))]
    chain = [style("S%d" % i, "S%d" % i, based_on="S%d" % (i + 1) if i < 39 else None,
                   rpr="<w:b/>" if i == 39 else "", kind="character") for i in range(40)]
    assert blocks(with_styles(p(r("x", '<w:rStyle w:val="S0"/>')), *chain)) == [para_of(S("x"))]
    assert blocks(with_styles(p(r("x", '<w:rStyle w:val="S7"/>')), *chain)) == [para_of(wrap("Strong", S("x")))]


def test_later_style_and_level_definitions_win():
    data = with_styles(p(r("x"), style="A"), style("A", "heading 1"), style("A", "heading 2"))
    assert blocks(data)[0]["c"][0] == 2
    data = package(p(r("a"), ppr=num_pr(1)), {"word/numbering.xml": numbering(
        '<w:abstractNum w:abstractNumId="0"><w:lvl><w:numFmt w:val="bullet"/></w:lvl>'
        '<w:lvl><w:numFmt w:val="lowerRoman"/><w:lvlText w:val="(%1)"/></w:lvl></w:abstractNum>'
        '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>')})
    assert blocks(data) == [ol(1, "LowerRoman", "TwoParens", [para_of(S("a"))])]


ROUND_TRIP_MD = """# Title One

Some *emphasis*, **strong** and `code`.

1. first
2. second
   - inner

> quoted

```
code block
```

| a | b |
|---|---|
| 1 | 2 |
"""


def test_round_trip_through_the_docx_writer():
    data = zurezor.convert("markdown", "docx", ROUND_TRIP_MD)
    out = blocks(data)
    kinds = [b["t"] for b in out]
    for kind in ("Header", "Para", "OrderedList", "BlockQuote", "CodeBlock", "Table"):
        assert kind in kinds, kinds
    text = json.dumps(out)
    for word in ("Title", "emphasis", "strong", "first", "inner", "quoted", "code block"):
        assert json.dumps(word)[1:-1] in text, word
    assert '"Emph"' in text and '"Strong"' in text and '"Code"' in text
