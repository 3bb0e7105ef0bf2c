"""The DocBook reader, through convert('docbook', 'json', ...)."""
import json

import pytest
import zurezor
import growth

from trees import attr, para, plain, words


def doc(text, **options):
    return json.loads(zurezor.convert("docbook", "json", text, **options))


def body(text, **options):
    return doc(text, **options)["blocks"]


def art(inner):
    return "<article>" + inner + "</article>"


def s(t):
    return {"t": "Str", "c": t}


def header(level, text, a=None):
    return {"t": "Header", "c": [level, a or attr(), words(text) if text else []]}


SP = {"t": "Space"}
SB = {"t": "SoftBreak"}

BLOCK_CASES = [
    ("article sections", art("<sect1><title>A</title><para>x</para></sect1><sect1><title>B</title></sect1>"),
     [header(1, "A"), para("x"), header(1, "B")]),
    ("nested sections", art("<section><title>A</title><section><title>B</title><section><title>C</title>"
                            "</section></section></section>"),
     [header(1, "A"), header(2, "B"), header(3, "C")]),
    ("sect3 in article", art("<sect3><title>A</title></sect3>"), [header(3, "A")]),
    ("book chapters", "<book><bookinfo><title>T</title></bookinfo><chapter><title>C</title>"
                      "<sect1><title>S</title></sect1></chapter></book>", [header(1, "C"), header(2, "S")]),
    ("book with a part", "<book><part><title>P</title><chapter><title>C</title><sect1><title>S</title>"
                         "</sect1></chapter></part></book>", [header(1, "P"), header(2, "C"), header(3, "S")]),
    ("appendix in article", art("<appendix><title>A</title><sect1><title>S</title></sect1></appendix>"),
     [header(1, "A"), header(1, "S")]),
    ("bad sect numbers are transparent", art("<sect6><para>a</para></sect6><sect0><para>b</para></sect0>"
                                             "<sect-1><para>c</para></sect-1>"), [para("a"), para("b"), para("c")]),
    ("sect+2", art("<sect+2><title>X</title></sect+2>"), [header(2, "X")]),
    ("simplesect unnumbered", art("<simplesect><title>X</title></simplesect>"),
     [header(1, "X", attr("", ["unnumbered"]))]),
    ("untitled section", art("<section/>"), [header(1, "")]),
    ("loose text in section", art("<section><title>T</title>loose<para>p</para></section>"),
     [header(1, "T"), plain("loose"), para("p")]),
    ("para role", art('<para role="x">a</para>'),
     [{"t": "Div", "c": [attr("", [], [("wrapper", "1"), ("role", "x")]), [para("a")]]}]),
    ("para id not carried", art('<para xml:id="p1">a</para>'), [para("a")]),
    ("note", art("<note><para>x</para></note>"),
     [{"t": "Div", "c": [attr("", ["note"]), [{"t": "Div", "c": [attr("", ["title"]), []]}, para("x")]]}]),
    ("warning titled", art('<warning xml:id="w"><title>Hot</title><para>x</para></warning>'),
     [{"t": "Div", "c": [attr("w", ["warning"]), [{"t": "Div", "c": [attr("", ["title"]), [plain("Hot")]]},
                                                   para("x")]]}]),
    ("sidebar untitled", art("<sidebar><para>x</para></sidebar>"),
     [{"t": "Div", "c": [attr("", ["sidebar"]), [para("x")]]}]),
    ("list inside para", art("<para>a <itemizedlist><listitem><para>i</para></listitem></itemizedlist> b</para>"),
     [para("a"), {"t": "BulletList", "c": [[para("i")]]}, para("b")]),
    ("title splits para", art("<para>a<title>t</title>b</para>"), [para("a"), para("b")]),
    ("equation", art("<equation><mathphrase>x</mathphrase></equation>"),
     [{"t": "Para", "c": [{"t": "Math", "c": [{"t": "DisplayMath"}, "x"]}]}]),
    ("empty equation", art("<equation/>"), [{"t": "Para", "c": []}]),
    ("informalexample", art('<informalexample xml:id="e1" role="r"><para>a</para></informalexample>'),
     [{"t": "Div", "c": [attr("", ["informalexample"], [("role", "r")]), [para("a")]]}]),
    ("question", art("<qandaset><qandaentry><question><para>Why?</para></question></qandaentry></qandaset>"),
     [{"t": "Para", "c": [{"t": "Strong", "c": [s("Q:")]}, s(" Why?")]}]),
    ("glosssee", art("<glosssee>Term</glosssee>"), [{"t": "Para", "c": [s("See"), SP, s("Term.")]}]),
    ("unknown is transparent", art("<foo><para>x</para></foo>"), [para("x")]),
    ("bridgehead", art("<bridgehead>B h</bridgehead>"), [{"t": "Para", "c": [{"t": "Strong", "c": words("B h")}]}]),
    # lists
    ("itemized", art("<itemizedlist><listitem><para>a</para></listitem></itemizedlist>"),
     [{"t": "BulletList", "c": [[para("a")]]}]),
    ("compact", art('<itemizedlist spacing="compact"><listitem><para>a</para></listitem></itemizedlist>'),
     [{"t": "BulletList", "c": [[plain("a")]]}]),
    ("Compact is not compact", art('<itemizedlist spacing="Compact"><listitem><para>a</para></listitem>'
                                   '</itemizedlist>'), [{"t": "BulletList", "c": [[para("a")]]}]),
    ("ordered attrs", art('<orderedlist numeration="upperroman" startingnumber=" 4 "><listitem><para>a</para>'
                          '</listitem></orderedlist>'),
     [{"t": "OrderedList", "c": [[4, {"t": "UpperRoman"}, {"t": "DefaultDelim"}], [[para("a")]]]}]),
    ("ordered bad start", art('<orderedlist startingnumber="x"/>'),
     [{"t": "OrderedList", "c": [[1, {"t": "Decimal"}, {"t": "DefaultDelim"}], []]}]),
    ("ordered negative start", art('<orderedlist startingnumber="-2" numeration="LowerAlpha"/>'),
     [{"t": "OrderedList", "c": [[-2, {"t": "Decimal"}, {"t": "DefaultDelim"}], []]}]),
    ("procedure", art("<procedure><title>T</title><step><para>a</para></step></procedure>"),
     [{"t": "OrderedList", "c": [[1, {"t": "DefaultStyle"}, {"t": "DefaultDelim"}], [[para("a")]]]}]),
    ("titled list with role", art('<itemizedlist role="r"><title>T</title><listitem><para>a</para></listitem>'
                                  '</itemizedlist>'),
     [{"t": "Div", "c": [attr("", [], [("wrapper", "1"), ("role", "r")]), [
         {"t": "Div", "c": [attr(), [{"t": "Div", "c": [attr("", ["title"]), [plain("T")]]},
                                     {"t": "BulletList", "c": [[para("a")]]}]]}]]}]),
    ("variablelist", art("<variablelist><varlistentry><term>a</term><term>b</term><listitem><para>x</para>"
                         "</listitem></varlistentry></variablelist>"),
     [{"t": "DefinitionList", "c": [[[s("a; b")], [[para("x")]]]]}]),
    ("glossary", art("<glosslist><title>G</title><glossentry><glossterm>t</glossterm></glossentry></glosslist>"),
     [{"t": "DefinitionList", "c": [[[s("t")], []]]}]),
    # verbatim, quotations, figures
    ("listing trims line feeds", art("<programlisting>\n  x = 1\n\n</programlisting>"),
     [{"t": "CodeBlock", "c": [attr(), "  x = 1"]}]),
    ("listing classes", art('<programlisting language="sql" linenumbering="numbered">a</programlisting>'),
     [{"t": "CodeBlock", "c": [attr("", ["sql", "numberLines"]), "a"]}]),
    ("listing markup", art("<programlisting><emphasis>a</emphasis>b</programlisting>"),
     [{"t": "CodeBlock", "c": [attr(), "ab"]}]),
    ("tabs expanded per line", art("<programlisting>x\n\tc\n  \td</programlisting>"),
     [{"t": "CodeBlock", "c": [attr(), "x\n    c\n    d"]}]),
    ("listing CR", art("<screen>a\r\nb\rc</screen>"), [{"t": "CodeBlock", "c": [attr(), "a\nb\nc"]}]),
    ("literallayout", art("<literallayout>a  b\nc</literallayout>"),
     [{"t": "LineBlock", "c": [[s("a\u00a0\u00a0b")], [s("c")]]}]),
    ("literallayout monospaced", art('<literallayout class="monospaced">\nx</literallayout>'),
     [{"t": "CodeBlock", "c": [attr(), "x"]}]),
    ("blockquote attribution", art("<blockquote><attribution>Ann</attribution><para>Q</para></blockquote>"),
     [{"t": "BlockQuote", "c": [para("Q"), {"t": "Para", "c": [s("\u2014 Ann")]}]}]),
    ("titled blockquote", art('<blockquote xml:id="q" role="r"><title>T</title><para>x</para></blockquote>'),
     [{"t": "Div", "c": [attr("q", [], [("role", "r")]), [
         {"t": "Div", "c": [attr("", ["title"]), [plain("T")]]}, {"t": "BlockQuote", "c": [para("x")]}]]}]),
    ("figure", art('<figure xml:id="f"><title>Chart</title><mediaobject><imageobject><imagedata fileref="a.png"/>'
                   '</imageobject></mediaobject></figure>'),
     [{"t": "Figure", "c": [attr("f"), [None, [plain("Chart")]], [
         {"t": "Para", "c": [{"t": "Image", "c": [attr(), [], ["a.png", ""]]}]}]]}]),
    ("mediaobject", art("<mediaobject><imageobject><imagedata fileref='a.png' width='5cm' depth='3cm' role='x'/>"
                        "</imageobject><textobject><phrase>A cat</phrase></textobject></mediaobject>"),
     [{"t": "Para", "c": [{"t": "Image", "c": [attr("", ["x"], [("width", "5cm"), ("height", "3cm")]),
                                               words("A cat"), ["a.png", ""]]}]}]),
]


@pytest.mark.parametrize("name,src,expected", BLOCK_CASES, ids=[c[0] for c in BLOCK_CASES])
def test_blocks(name, src, expected):
    assert body(src) == expected


def code(t, a=None):
    return {"t": "Code", "c": [a or attr(), t]}


INLINE_CASES = [
    ("emphasis", "<emphasis>a</emphasis>", [{"t": "Emph", "c": [s("a")]}]),
    ("strong", '<emphasis role="strong">a</emphasis>', [{"t": "Strong", "c": [s("a")]}]),
    ("Bold is emph", '<emphasis role="Bold">a</emphasis>', [{"t": "Emph", "c": [s("a")]}]),
    ("code squeezed", "<code>  a \n  b </code>", [code("a b")]),
    ("varargs", "<varargs/>", [code("(...)")]),
    ("citerefentry", "<citerefentry><refentrytitle>ls</refentrytitle><manvolnum>1</manvolnum></citerefentry>",
     [code("ls(1)", attr("", ["citerefentry"]))]),
    ("nested quotes", "<quote>a <quote>b</quote></quote>",
     [{"t": "Quoted", "c": [{"t": "DoubleQuote"}, [s("a"), SP, {"t": "Quoted", "c": [{"t": "SingleQuote"},
                                                                                      [s("b")]]}]]}]),
    ("phrase bare", "<phrase>a</phrase>", [s("a")]),
    ("phrase role", '<phrase role="x">a</phrase>', [{"t": "Span", "c": [attr("", ["x"], [("role", "x")]), [s("a")]]}]),
    ("replaceable", "<replaceable>file</replaceable>", [s("<file>")]),
    ("optional", "<optional>-v</optional>", [s("[-v]")]),
    ("keycombo", "<keycombo><keycap>Ctrl</keycap><keycap>C</keycap></keycombo>",
     [{"t": "Span", "c": [attr("", ["keycombo"]), [s("Ctrl+C")]]}]),
    ("menuchoice", "<menuchoice><guimenu>File</guimenu> <guimenuitem>Open</guimenuitem></menuchoice>",
     [{"t": "Span", "c": [attr("", ["menuchoice"]), [s("File"), SP, s(">"), SP, s("Open")]]}]),
    ("indexterm", "<indexterm><primary>tree</primary><secondary>search</secondary></indexterm>",
     [{"t": "Span", "c": [attr("", ["indexterm"], [("primary", "tree"), ("secondary", "search")]), []]}]),
    ("link linkend", '<link linkend="s1"/>', [{"t": "Link", "c": [attr(), [s("#s1")], ["#s1", ""]]}]),
    ("ulink empty", '<ulink url="u"/>', [{"t": "Link", "c": [attr(), [], ["u", ""]]}]),
    ("email", "<email>a@b.c</email>", [{"t": "Link", "c": [attr(), [s("a@b.c")], ["mailto:a@b.c", ""]]}]),
    ("alt gives no math", "a<inlineequation><alt>x^2</alt></inlineequation>", [s("a")]),
    ("mathphrase", "<inlineequation><mathphrase>x^2</mathphrase></inlineequation>",
     [{"t": "Math", "c": [{"t": "InlineMath"}, "x^2"]}]),
    ("mathml", '<inlineequation><math xmlns="http://www.w3.org/1998/Math/MathML"><msup><mi>x</mi><mn>2</mn>'
               '</msup></math></inlineequation>', [{"t": "Math", "c": [{"t": "InlineMath"}, "x^{2}"]}]),
    ("footnote", "<footnote><para>n</para></footnote>", [{"t": "Note", "c": [para("n")]}]),
    ("anchor", '<anchor xml:id="a"/>', [{"t": "Span", "c": [attr("a"), []]}]),
    ("unknown inline", "<trademark>X</trademark><db:acronym>Y</db:acronym>", [s("XY")]),
]


@pytest.mark.parametrize("name,src,expected", INLINE_CASES, ids=[c[0] for c in INLINE_CASES])
def test_inlines(name, src, expected):
    assert body(art("<para>" + src + "</para>")) == [{"t": "Para", "c": expected}]


XREF_CASES = [
    ("section title", '<section xml:id="s1"><title>Setup</title></section><para><xref linkend="s1"/></para>',
     [s("Setup")], "#s1"),
    ("info title", '<section xml:id="s1"><info><title>Setup</title></info></section><para><xref linkend="s1"/>'
                   '</para>', [s("Setup")], "#s1"),
    ("xreflabel", '<para xml:id="p1" xreflabel="the rule">x</para><para><xref linkend="p1"/></para>',
     [s("the"), SP, s("rule")], "#p1"),
    ("pattern", '<para xml:id="p1">x</para><para><xref linkend="p1"/></para>', [s("para_title")], "#p1"),
    ("missing", '<para><xref linkend="missing"/></para>', [s("???")], "#missing"),
    ("untitled chapter", '<chapter xml:id="c"/><para><xref linkend="c"/></para>', [s("???")], "#c"),
]


@pytest.mark.parametrize("name,src,text,url", XREF_CASES, ids=[c[0] for c in XREF_CASES])
def test_cross_references(name, src, text, url):
    blocks = body(art(src))
    link = blocks[-1]["c"][0]
    assert link["t"] == "Link"
    assert link["c"][1] == text and link["c"][2] == [url, ""]


def test_metadata():
    meta = doc("<article><info><title>T</title><subtitle>S</subtitle><date>2024</date>"
               "<authorgroup><author><firstname>A</firstname> <surname>B</surname></author><editor>E</editor>"
               "<author><orgname>Org</orgname></author></authorgroup><abstract>Short</abstract></info>"
               "<para>x</para></article>")["meta"]
    assert meta["title"] == {"t": "MetaInlines", "c": [s("T")]}
    assert meta["subtitle"] == {"t": "MetaInlines", "c": [s("S")]}
    assert meta["date"] == {"t": "MetaInlines", "c": [s("2024")]}
    assert meta["author"] == {"t": "MetaList", "c": [{"t": "MetaInlines", "c": [s("A"), SP, s("B")]},
                                                     {"t": "MetaInlines", "c": [s("Org")]}]}
    assert meta["abstract"] == {"t": "MetaInlines", "c": [s("Short")]}


def test_metadata_abstract_blocks_and_later_title():
    meta = doc("<article><title>First</title><info><title>Second</title><abstract><para>p</para></abstract>"
               "</info></article>")["meta"]
    assert meta["title"] == {"t": "MetaInlines", "c": [s("Second")]}
    assert meta["abstract"] == {"t": "MetaBlocks", "c": [para("p")]}


def test_docbook5_namespaced():
    src = ('<?xml version="1.0"?><db:article xmlns:db="http://docbook.org/ns/docbook" version="5.0">'
           '<db:info><db:title>T</db:title></db:info><db:section><db:title>S</db:title><db:para>p</db:para>'
           '</db:section></db:article>')
    d = doc(src)
    assert d["meta"]["title"] == {"t": "MetaInlines", "c": [s("T")]}
    assert d["blocks"] == [header(1, "S"), para("p")]


# ---- East Asian line breaks -------------------------------------------------------------------

CJK = "<article><info><abstract>\u4e00\n\u4e8c</abstract></info><para>\u4e00\n\u4e8c\na\n\u4e09</para>" \
      "<informaltable><tgroup cols='1'><tbody><row><entry>\u4e00\n\u4e8c</entry></row></tbody></tgroup>" \
      "</informaltable></article>"


def test_east_asian_breaks_removed():
    d = doc(CJK, from_format="docbook+east_asian_line_breaks") if False else json.loads(
        zurezor.convert("docbook+east_asian_line_breaks", "json", CJK))
    assert d["blocks"][0] == {"t": "Para", "c": [s("\u4e00"), s("\u4e8c"), SB, s("a"), SB, s("\u4e09")]}
    cell = d["blocks"][1]["c"][4][0][3][0][1][0][4]
    assert cell == [{"t": "Plain", "c": [s("\u4e00"), s("\u4e8c")]}]
    assert d["meta"]["abstract"] == {"t": "MetaInlines", "c": [s("\u4e00"), s("\u4e8c")]}


def test_east_asian_breaks_kept_without_extension():
    d = doc(CJK)
    assert d["blocks"][0]["c"][:3] == [s("\u4e00"), SB, s("\u4e8c")]


def test_east_asian_long_paragraph_is_linear():
    out = growth.scaled(lambda k: "<article><para>" + "\u4e00\n" * k + "</para></article>",
                        lambda src: zurezor.convert("docbook+east_asian_line_breaks", "json", src), 50000)
    assert len(json.loads(out)["blocks"][0]["c"]) == 200000


# ---- Tables -----------------------------------------------------------------------------------

def cals(specs, rows, foot=""):
    return art("<informaltable><tgroup cols='3'>" + "".join(
        "<colspec colname='c%d' %s/>" % (i + 1, sp) for i, sp in enumerate(specs)) +
        "<tbody>" + rows + "</tbody>" + foot + "</tgroup></informaltable>")


def widths(src):
    t = body(src)[0]
    return [c[1] for c in t["c"][2]]


def w(x):
    return {"t": "ColWidth", "c": x}


D = {"t": "ColWidthDefault"}
ROW3 = "<row><entry>a</entry><entry>b</entry><entry>c</entry></row>"

WIDTH_CASES = [
    ("stars", ["colwidth='1*'", "colwidth='2*'", "colwidth='1*'"], ROW3, [w(0.25), w(0.5), w(0.25)]),
    ("missing width", ["colwidth='1*'", "", "colwidth='1*'"], ROW3, [D, D, D]),
    ("star alone", ["colwidth='*'", "colwidth='1*'", "colwidth='1*'"], ROW3, [D, D, D]),
    ("zero sum", ["colwidth='0'", "colwidth='0'"], ROW3, [D, D, D]),
    ("pixels", ["colwidth='100px'", "colwidth='300px'"], "<row><entry>a</entry><entry>b</entry></row>",
     [w(0.25), w(0.75)]),
    ("negative prefix", ["colwidth='-1*'", "colwidth='3*'"], "<row><entry>a</entry><entry>b</entry></row>",
     [D, D]),
    ("malformed", ["colwidth='1.2.3'", "colwidth='1*'"], ROW3, [D, D, D]),
]


@pytest.mark.parametrize("name,specs,rows,expected", WIDTH_CASES, ids=[c[0] for c in WIDTH_CASES])
def test_cals_widths(name, specs, rows, expected):
    assert widths(cals(specs, rows)) == expected


def cell(text, rs=1, cs=1):
    return [attr(), {"t": "AlignDefault"}, rs, cs, [plain(text)] if text else []]


def rows_of(src):
    t = body(src)[0]["c"]
    return [[c for c in r[1]] for r in t[4][0][3]], t[5][1]


def test_cals_spans_and_foot():
    src = cals(["", "", ""],
               "<row><entry namest='c1' nameend='c2' morerows='1'>a</entry><entry>b</entry><entry>x</entry></row>"
               "<row><entry>c</entry></row>",
               "<tfoot><row><entry>f</entry></row></tfoot>")
    rows, foot = rows_of(src)
    assert rows == [[cell("a", 2, 2), cell("b")], [cell("c")]]
    assert foot == [[attr(), [cell("f"), cell(""), cell("")]]]


def test_cals_extra_entries_dropped_and_padding():
    src = art("<informaltable><tgroup cols='2'><colspec colwidth='1*'/><colspec colwidth='1*'/><thead>"
              "<row><entry>h</entry></row></thead><tbody>" + ROW3 + "</tbody></tgroup></informaltable>")
    t = body(src)[0]["c"]
    assert [r[1] for r in t[3][1]] == [[cell("h"), cell("")]]
    assert [r[1] for r in t[4][0][3]] == [[cell("a"), cell("b")]]


def test_html_model_table():
    src = art("<table><caption>Cap</caption><col align='right'/><tr><td>a</td><td>b</td></tr>"
              "<tfoot><tr><td>f</td></tr></tfoot></table>")
    t = body(src)[0]["c"]
    assert t[1] == [None, [plain("Cap")]]
    assert t[2] == [[{"t": "AlignRight"}, D]]
    assert [r[1] for r in t[4][0][3]] == [[[attr(), {"t": "AlignRight"} if False else {"t": "AlignDefault"},
                                            1, 1, [plain("a")]]]]
    assert t[5][1] == [[attr(), [cell("f")]]]


# ---- Hostile input ----------------------------------------------------------------------------

# (name, input of size n, n): read at n and 4n, each must take about linear time.
PATHOLOGICAL = [
    ("deep sections", lambda n: "<article>" + "<section>" * n + "x" + "</section>" * n + "</article>", 38400),
    ("deep emphasis", lambda n: "<article><para>" + "<emphasis>" * n + "x" + "</emphasis>" * n + "</para></article>",
     38400),
    ("deep lists", lambda n: "<article>" + "<itemizedlist><listitem>" * n + "x" + "</listitem></itemizedlist>" * n
     + "</article>", 19200),
    ("deep quotes", lambda n: "<article><para>" + "<quote>" * n + "</quote>" * n + "</para></article>", 38400),
    # Each reference stands for 10^8 characters: the expansion stops at its bound however many there are.
    ("billion laughs", lambda n: '<!DOCTYPE a [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">'
     '<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">'
     '<!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;"><!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">'
     '<!ENTITY g "&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;"><!ENTITY h "&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;">]>'
     '<article><para>' + "&h;" * n + '</para></article>', 10),
    ("quadratic blowup", lambda n: '<!DOCTYPE a [<!ENTITY x "' + "x" * n + '">]><article><para>' + "&x;" * n
     + "</para></article>", 400000),
    ("wide table", lambda n: "<article><informaltable><tgroup cols='1'><tbody>" + (
        "<row>" + "<entry morerows='1000000'>a</entry>" * 300 + "</row>") * n
     + "</tbody></tgroup></informaltable></article>", 75),
    ("many spans", lambda n: "<article><informaltable><tgroup cols='2'><colspec colname='a'/><colspec colname='b'/>"
     "<tbody>" + "<row><entry namest='a' nameend='b'>x</entry><entry>y</entry></row>" * n
     + "</tbody></tgroup></informaltable></article>", 20000),
    ("unterminated", lambda n: "<article><para>" * n, 20000),
]


@pytest.mark.parametrize("name,make,n", PATHOLOGICAL, ids=[c[0] for c in PATHOLOGICAL])
def test_pathological(name, make, n):
    out = growth.scaled(make, lambda src: zurezor.convert("docbook", "json", src), n)
    assert out.startswith("{")


def test_sections_past_the_open_limit_are_not_moved_per_level():
    # Past 512 open elements the rest are children of the innermost, each an empty section: the
    # blocks of every section join the list around it directly instead of being moved up through
    # all 512 levels (4.5 s for these 2.7 MB, now about 0.2 s).
    out = growth.scaled(lambda k: "<section>" * k, lambda src: zurezor.convert("docbook", "json", src), 75000)
    assert len(json.loads(out)["blocks"]) == 300000


def test_short_rows_are_padded_within_bounds():
    # Rows shorter than the widest are padded with empty cells, up to eight padded cells per cell
    # of the text and a few thousand more: a 3,000-cell row over 3,000 one-cell rows would
    # otherwise make nine million cells from 130 KB.
    def table(width, rows):
        return ("<informaltable><tgroup cols='%d'><tbody><row>" % width + "<entry>a</entry>" * width
                + "</row>" + "<row><entry>b</entry></row>" * rows + "</tbody></tgroup></informaltable>")

    def row_lengths(out):
        body = json.loads(out)["blocks"][0]["c"][4][0][3]
        return [len(row[1]) for row in body]

    def read(text):
        return zurezor.convert("docbook", "json", text)

    assert row_lengths(read(table(4, 3))) == [4, 4, 4, 4]
    n = 750
    lengths = row_lengths(growth.scaled(lambda k: table(k, k), read, n))
    m = 4 * n
    assert lengths[:2] == [m, m] and lengths[-1] == 1
    assert sum(lengths) - m - m == 8 * 2 * m + 4096
