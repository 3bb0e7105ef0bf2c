"""The rst writer end to end: document trees given as JSON (and a few Markdown documents) written
as reStructuredText, compared with the exact text expected; hostile trees whose work stays linear."""

import json

import pytest

from zurezor import convert
import growth

# ---- tree builders ---------------------------------------------------------------------------


def A(id="", classes=(), kv=()):
    return [id, list(classes), [list(p) for p in kv]]


NOATTR = A()
SP = {"t": "Space"}
SB = {"t": "SoftBreak"}
LB = {"t": "LineBreak"}


def I(tag, c=None):
    return {"t": tag} if c is None else {"t": tag, "c": c}


def S(text):
    return I("Str", text)


def W(text):
    """Words separated by Space inlines."""
    out = []
    for i, w in enumerate(text.split(" ")):
        if i:
            out.append(SP)
        out.append(S(w))
    return out


def Para(*inl):
    return I("Para", list(inl))


def Plain(*inl):
    return I("Plain", list(inl))


def P(text):
    return Para(*W(text))


def Pl(text):
    return Plain(*W(text))


def Header(level, inl, ident=""):
    return I("Header", [level, A(ident), inl])


def Code(text, classes=(), kv=()):
    return I("CodeBlock", [A("", classes, kv), text])


def Raw(fmt, text):
    return I("RawBlock", [fmt, text])


def Quote(*blocks):
    return I("BlockQuote", list(blocks))


def Bullets(*items):
    return I("BulletList", [list(i) for i in items])


def Ordered(start, style, delim, *items):
    return I("OrderedList", [[start, I(style), I(delim)], [list(i) for i in items]])


def Defs(*items):
    return I("DefinitionList", [[term, [list(d) for d in defs]] for term, defs in items])


def Div(attr, *blocks):
    return I("Div", [attr, list(blocks)])


def Figure(attr, caption, *blocks):
    return I("Figure", [attr, [None, caption], list(blocks)])


def Emph(*inl):
    return I("Emph", list(inl))


def Strong(*inl):
    return I("Strong", list(inl))


def InCode(text):
    return I("Code", [NOATTR, text])


def Math(kind, tex):
    return I("Math", [I(kind), tex])


def Link(inl, url, title=""):
    return I("Link", [NOATTR, inl, [url, title]])


def Image(inl, url, title="", attr=NOATTR):
    return I("Image", [attr, inl, [url, title]])


def Note(*blocks):
    return I("Note", list(blocks))


def Cell(blocks, rs=1, cs=1):
    return [NOATTR, I("AlignDefault"), rs, cs, blocks]


def Row(*cells):
    return [NOATTR, list(cells)]


def TextRow(*texts):
    return Row(*[Cell([Pl(t)] if t else []) for t in texts])


def Table(widths, head, body, foot=(), caption=()):
    specs = [[I("AlignDefault"), I("ColWidthDefault") if w is None else I("ColWidth", w)] for w in widths]
    return I("Table", [NOATTR, [None, list(caption)], specs, [NOATTR, list(head)],
                       [[NOATTR, 0, [], list(body)]], [NOATTR, list(foot)]])


def doc(blocks, meta=None):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": meta or {}, "blocks": blocks})


def rst(blocks, meta=None, **opts):
    return rst_of(doc(blocks, meta), **opts)


def rst_of(text, **opts):
    """A document given as JSON text, written as reStructuredText."""
    return convert("json", "rst", text, **opts)


def diff_msg(got, want):
    return "\n--- got ---\n%s\n--- want ---\n%s" % (got, want)

BLOCKS = [
    ("empty document", [], {},
     ''),
    ("two paragraphs", [P("a b"), P("c")], {},
     'a b\n\nc'),
    ("plain after plain", [Pl("a"), Pl("b")], {},
     'a\nb'),
    ("paragraph with hard break", [Para(S("a"), LB, S("b"))], {},
     '| a\n| b'),
    ("paragraph ending in a break", [Para(S("a"), LB)], {},
     '| a\n| '),
    ("line block", [I("LineBlock", [W("one two"), [], W("three")])], {},
     '| one two\n| \n| three'),
    ("display math between words", [Para(S("a"), SP, Math("DisplayMath", "x^2"), SP, S("b"))], {},
     'a\n\n.. math:: x^2\n\n\\ b'),
    ("display math glued", [Para(S("a"), Math("DisplayMath", "x"), S("b"))], {},
     'a\\ \n\n.. math:: x\n\n\\ b'),
    ("display math on lines", [Para(Math("DisplayMath", " a \\\\\n  b \n\n"))], {},
     '.. math::\n\n   a \\\\\n   b'),
    ("code plain", [Code("x = 1\n\ny")], {},
     '::\n\n   x = 1\n\n   y'),
    ("code numbered lua", [Code("f()", ["numberLines", "lua"], [["startFrom", "5"]])], {},
     '.. code:: lua\n   :number-lines: 5\n\n   f()'),
    ("code numbered without start", [Code("f()", ["lua", "numberLines"])], {},
     '.. code:: lua\n   :number-lines:\n\n   f()'),
    ("code trailing line feeds", [Code("a\n\n\n")], {},
     '::\n\n   a\n'),
    ("code empty", [P("a"), Code(""), P("b")], {},
     'a\n\nb'),
    ("raw rst", [Raw("RST", "*raw*\n")], {},
     '*raw*'),
    ("raw html", [Raw("html", "<b>\n</b>")], {},
     '.. raw:: html\n\n   <b>\n   </b>'),
    ("quote", [P("a"), Quote(P("q"))], {},
     'a\n\n   q'),
    ("three quotes after a paragraph", [P("a"), Quote(P("q1")), Quote(P("q2")), Quote(P("q3"))], {},
     'a\n\n   q1\n\n..\n\n   q2\n\n..\n\n   q3'),
    ("quote after list", [Bullets([Pl("a")]), Quote(P("q"))], {},
     '- a\n\n..\n\n   q'),
    ("quote after plain", [Pl("a"), Quote(P("q"))], {},
     'a\n   q'),
    ("bullets tight", [Bullets([Pl("a")], [Pl("b")])], {},
     '- a\n- b'),
    ("bullets loose", [Bullets([P("a"), P("a2")], [Pl("b")])], {},
     '- a\n\n  a2\n\n- b'),
    ("bullet empty item", [Bullets([], [Pl("b")])], {},
     '- \n- b'),
    ("ordered auto", [Ordered(1, "DefaultStyle", "DefaultDelim", [Pl("a")], [Pl("b")])], {},
     '#. a\n#. b'),
    ("ordered from nine", [Ordered(9, "Decimal", "Period", [Pl("a")], [P("b c d e")])], {"columns": 10},
     '9.  a\n10. b c d\n    e'),
    ("ordered styles", [Ordered(3, "LowerRoman", "TwoParens", [Pl("a")]),
                        Ordered(2, "UpperAlpha", "OneParen", [Pl("b")])], {},
     '(iii) a\n\n..\n\nB) b'),
    ("nested list first", [Bullets([Bullets([Pl("a")], [Pl("b")])])], {},
     '- \n\n  - a\n  - b'),
    ("quote first in item", [Bullets([Quote(P("q"))])], {},
     '- ..\n\n     q'),
    ("code directive first in item", [Bullets([Code("x", ["py"])])], {},
     '- \n\n  .. code:: py\n\n     x'),
    ("definitions tight", [Defs((W("term one"), [[Pl("def")]]), ([S("t2")], [[Pl("d2")]]))], {},
     'term one\n   def\nt2\n   d2'),
    ("definitions loose", [Defs(([S("t")], [[P("d1")], [P("d2")]]), ([S("u")], [[Pl("e")]]))], {},
     't\n   d1\n\n   d2\n\nu\n   e'),
    ("definition quote first", [Defs(([S("t")], [[Quote(P("q"))]]))], {},
     't\n   ..\n\n      q'),
    ("heading levels", [Header(1, W("One")), Header(2, W("Two")), Header(3, W("Three")),
                        Header(4, [S("Four")]), Header(5, [S("Five")])], {},
     ('One\n'
      '===\n'
      '\n'
      'Two\n'
      '---\n'
      '\n'
      'Three\n'
      '~~~~~\n'
      '\n'
      'Four\n'
      '^^^^\n'
      '\n'
      'Five\n'
      "''''")),
    ("heading level six", [Header(6, [S("Six")])], {},
     'Six\n   '),
    ("heading id is slug", [Header(1, W("Hello World"), "hello-world")], {},
     'Hello World\n==========='),
    ("heading other id", [Header(1, W("Hello World"), "hw")], {},
     '.. _hw:\n\nHello World\n==========='),
    ("heading empty slug", [Header(1, [S("!!")], "x")], {},
     '.. _x:\n\n!!\n=='),
    ("heading blank text", [Header(1, [SP], "x"), P("a")], {},
     'a'),
    ("heading wide characters", [Header(1, [S("\u65e5\u672c")])], {},
     '日本\n===='),
    ("rubric in quote", [Quote(Header(2, W("Sub head"), "sh"))], {},
     '   .. rubric:: Sub head\n      :name: sh'),
    ("rule between paragraphs", [P("a"), I("HorizontalRule"), P("b")], {},
     'a\n\n--------------\n\nb'),
    ("figure", [Figure(A("fig"), [Pl("The caption")],
                       Plain(Image([S("alt")], "f.png", "", A("", (), [("width", "50%")]))))], {},
     ('.. figure:: f.png\n'
      '   :name: fig\n'
      '   :alt: alt\n'
      '   :width: 50.0%\n'
      '\n'
      '   The caption')),
    ("figure title as alt", [Figure(NOATTR, [], Plain(Image([], "f.png", "ti")))], {},
     '.. figure:: f.png\n   :alt: ti'),
    ("div container", [Div(A("", ["a", "b"]), P("x"))], {},
     '.. container:: a b\n\n   x'),
    ("div plain container", [Div(NOATTR, P("x"))], {},
     '.. container::\n\n   x'),
    ("div admonition", [Div(A("d", ["note", "x"]), P("x"))], {},
     '.. note::\n   :name: d\n\n   x'),
    ("div title disappears", [Div(A("", ["title"]), P("x")), P("y")], {},
     'y'),
    ("div quote first", [Div(NOATTR, Quote(P("q")))], {},
     '.. container::\n\n   ..\n\n      q'),
    ("plain then code", [Pl("a"), Code("x")], {},
     'a\n::\n\n   x'),
    ("plain then code directive", [Pl("a"), Code("x", ["c"])], {},
     'a\n\n.. code:: c\n\n   x'),
    ("plain then list", [Pl("a"), Bullets([Pl("b")])], {},
     'a\n\n- b'),
]

INLINES = [
    ("emphasis and strong", [Emph(S("a")), SP, Strong(S("b"))], {},
     '*a* **b**'),
    ("emphasis then letter", [Emph(S("a")), S("b")], {},
     '*a*\\ b'),
    ("emphasis then comma", [Emph(S("a")), S(",")], {},
     '*a*,'),
    ("word then strong", [S("a"), Strong(S("b"))], {},
     'a\\ **b**'),
    ("paren then emphasis", [S("("), Emph(S("a")), S(")")], {},
     '(*a*)'),
    ("emphasis split at strong", [Emph(S("a"), Strong(S("b")), S("c"))], {},
     '*a*\\ **b**\\ *\\ c*'),
    ("emphasis split at link", [Emph(S("a"), SP, Link([S("b")], "http://x.org"), SP, S("c"))], {},
     '*a* `b <http://x.org>`__ *c*'),
    ("emphasis with two links", [Emph(Link([S("b")], "u"), Link([S("c")], "v"))], {},
     '`b <u>`__\\ `c <v>`__'),
    ("nested emphasis", [Emph(S("a"), SP, Emph(S("b")))], {},
     '*a b*'),
    ("underline", [I("Underline", [S("u")])], {},
     '*u*'),
    ("superscript after letter", [S("x"), I("Superscript", [S("2")]), SP, I("Subscript", [S("i")])], {},
     'x\\ :sup:`2` :sub:`i`'),
    ("strikeout", [I("Strikeout", W("a b")), SP, Emph(I("Strikeout", [S("c")]))], {},
     '[STRIKEOUT:a b] *c*'),
    ("small caps", [I("SmallCaps", [S("sc")]), SP, Emph(I("SmallCaps", [S("d")]))], {},
     'sc *d*'),
    ("code", [InCode("a b")], {},
     '``a b``'),
    ("code with backquotes", [InCode("a`b"), SP, InCode("`ab"), SP, InCode("a`. ")], {},
     ':literal:`a\\`b` :literal:`\\`ab` :literal:`a\\`.`'),
    ("code with tab edges", [S("x"), SP, InCode("\tab\t"), SP, S("y")], {},
     'x ``ab`` y'),
    ("code of blanks", [S("x"), SP, InCode("   "), SP, S("y")], {},
     'x :literal:`\\ ` y'),
    ("code ending in backslash", [InCode("a\\")], {},
     ':literal:`a\\\\`'),
    ("inline math", [S("a"), SP, Math("InlineMath", " x^2 ")], {},
     'a :math:`x^2`'),
    ("raw inlines", [I("RawInline", ["rst", "*r*"]), SP, I("RawInline", ["tex", "\\x"]), SP,
                     Emph(S("a")), I("RawInline", ["html", "<b>"]), Emph(S("b"))], {},
     ('.. role:: raw-latex(raw)\n'
      '   :format: latex\n'
      '\n'
      '*r* :raw-latex:`\\x` *a*\\ \\ *b*')),
    ("quotes", [I("Quoted", [I("DoubleQuote"), [S("d")]]), SP, I("Quoted", [I("SingleQuote"), [S("s")]])], {},
     '“d” ‘s’'),
    ("quotes smart", [I("Quoted", [I("DoubleQuote"), [S("d")]]), SP, I("Quoted", [I("SingleQuote"), [S("s")]])],
     {"extensions": ["+smart"]},
     '"d" \'s\''),
    ("span and cite", [I("Span", [NOATTR, [S("s")]]), SP,
                       I("Cite", [[], [S("@c")]])], {},
     's @c'),
    ("soft break", [S("a"), SB, S("b")], {},
     'a b'),
]

ESCAPES = [
    # (text, expected without smart, expected with smart)
    ("a*b", 'a*b', 'a*b'),
    ("a * b", 'a * b', 'a * b'),
    ("*a", '\\*a', '\\*a'),
    ("a*", 'a\\*', 'a\\*'),
    ("*", '\\*', '\\*'),
    ("a_b", 'a_b', 'a_b'),
    ("_a", '\\_a', '\\_a'),
    ("a_", 'a\\_', 'a\\_'),
    ("a\\b", 'a\\\\b', 'a\\\\b'),
    ("a|b", 'a|b', 'a|b'),
    ("|a", '\\|a', '\\|a'),
    ("a|", 'a\\|', 'a\\|'),
    ("`a", '\\`a', '\\`a'),
    ("a`b", 'a`b', 'a`b'),
    ("a`", 'a\\`', 'a\\`'),
    ("(*a*)", '(\\*a\\*)', '(\\*a\\*)'),
    ("\u2014 \u2019 \u201cq\u201d \u2026 \u2013", '— ’ “q” … –', '--- \' "q" ... --'),
    ("end::", 'end:\\:', 'end:\\:'),
    ("x\u2028y", 'x y', 'x y'),
]

TABLES = [
    ("simple", [Table([None, None], [TextRow("a", "b")], [TextRow("1", "22"), TextRow("333", "4")])], {},
     '=== ==\na   b\n=== ==\n1   22\n333 4\n=== =='),
    ("simple fits exactly", [Table([None, None], [], [TextRow("a" * 5, "b" * 4)])], {"columns": 10},
     '===== ====\naaaaa bbbb\n===== ===='),
    ("grid when one wider", [Table([None, None], [], [TextRow("a" * 5, "b" * 5)])], {"columns": 10},
     ('+-------+-------+\n'
      '| aaaaa | bbbbb |\n'
      '+-------+-------+')),
    ("relative width is grid", [Table([0.5, None], [TextRow("a", "b")], [TextRow("1", "2")])], {"columns": 30},
     ('+--------------+---+\n'
      '| a            | b |\n'
      '+==============+===+\n'
      '| 1            | 2 |\n'
      '+--------------+---+')),
    ("single column is grid", [Table([None], [TextRow("a")], [TextRow("1")])], {},
     '+---+\n| a |\n+===+\n| 1 |\n+---+'),
    ("empty head row", [Table([None, None], [Row()], [TextRow("1", "2")])], {},
     '= =\n  \n1 2\n= ='),
    ("empty first cell after rule", [Table([None, None], [TextRow("a", "b")], [TextRow("", "2"), TextRow("", "3")])], {},
     '= =\na b\n= =\n\\ 2\n\\ 3\n= ='),
    ("head span underline", [Table([None, None, None], [Row(Cell([Pl("abcd")], 1, 2), Cell([Pl("c")]))],
                                   [TextRow("abc", "defg", "h")])], {},
     ('==== ==== =\n'
      'abcd      c\n'
      '--------- -\n'
      '==== ==== =\n'
      'abc  defg h\n'
      '==== ==== =')),
    ("row span is grid", [Table([None, None], [], [Row(Cell([Pl("a")], 2, 1), Cell([Pl("b")])), TextRow("c")])], {},
     '+---+---+\n| a | b |\n|   +---+\n|   | c |\n+---+---+'),
    ("no columns with caption", [Table([], [], [], caption=[Pl("Cap")])], {},
     ''),
    ("caption", [Table([None, None], [], [TextRow("a", "b")], caption=[Pl("The cap")])], {},
     '.. table:: The cap\n\n   = =\n   a b\n   = ='),
    ("head only", [Table([None, None], [TextRow("a", "b")], [])], {},
     '= =\na b\n= ='),
    ("foot rows", [Table([0.5, 0.5], [TextRow("h", "i")], [TextRow("1", "2")], [TextRow("f", "g")])], {"columns": 20},
     ('+---------+---------+\n'
      '| h       | i       |\n'
      '+=========+=========+\n'
      '| 1       | 2       |\n'
      '+---------+---------+\n'
      '| f       | g       |\n'
      '+---------+---------+')),
    ("note in cell once", [Table([None, None], [], [Row(Cell([Plain(S("a"), Note(Pl("n")))]), Cell([Pl("b")]))])], {},
     '====== =\na [1]_ b\n====== =\n\n.. [1]\n   n'),
    ("image in cell once", [Table([0.5, 0.5], [], [Row(Cell([Plain(Image([S("i")], "i.png"))]), Cell([Pl("b")]))])],
     {"columns": 30},
     ('+--------------+--------------+\n'
      '| |i|          | b            |\n'
      '+--------------+--------------+\n'
      '\n'
      '.. |i| image:: i.png')),
    ("nested table", [Table([None, None], [], [Row(Cell([Table([None, None], [], [TextRow("x", "y")])]),
                                                   Cell([Pl("b")]))])], {},
     ('+-----+---+\n'
      '| = = | b |\n'
      '| x y |   |\n'
      '| = = |   |\n'
      '+-----+---+')),
]

LINKS = [
    ("bare url", [Link([S("http://x.org/a")], "http://x.org/a")], {},
     'http://x.org/a'),
    ("mailto", [Link([S("me@x.org")], "mailto:me@x.org")], {},
     'me@x.org'),
    ("anonymous", [Link(W("the site"), "http://x.org", "title")], {},
     '`the site <http://x.org>`__'),
    ("linked image", [Link([Image([S("logo")], "l.png")], "http://x.org")], {},
     ('|logo|\n'
      '\n'
      '.. |logo| image:: l.png\n'
      '   :target: http://x.org')),
    ("empty link", [S("a"), Link([SP], "", "")], {},
     'a'),
    ("link without url", [Link([S("t")], "")], {},
     't'),
    ("link of blanks", [Link([SP], "http://x.org")], {},
     '`<http://x.org>`__'),
    ("images named", [Image([S("d")], "1.png"), SP, Image([S("d")], "2.png"), SP, Image([], "3.png")], {},
     ('|d| |image1| |image2|\n'
      '\n'
      '.. |d| image:: 1.png\n'
      '.. |image1| image:: 2.png\n'
      '.. |image2| image:: 3.png')),
    ("image dimensions", [Image([S("a")], "a.png", "", A("", (), [("width", "300"), ("height", "50%")])), SP,
                          Image([S("b")], "b.png", "", A("", (), [("width", "huge"), ("height", "2.5cm")]))], {},
     ('|a| |b|\n'
      '\n'
      '.. |a| image:: a.png\n'
      '   :width: 300px\n'
      '.. |b| image:: b.png\n'
      '   :height: 2.5cm')),
    ("image in emphasis", [Emph(Image([S("alt")], "a.png"))], {},
     '*alt*'),
    ("image split at link", [Image([S("a"), SP, Link([S("l")], "u"), SP, S("b")], "i.png")], {},
     ('|a| `l <u>`__ |b|\n'
      '\n'
      '.. |a| image:: i.png\n'
      '.. |b| image:: i.png')),
    ("notes numbered", [S("a"), Note(Pl("one")), SP, S("b"), Note(P("two"), P("more"))], {},
     ('a [1]_ b [2]_\n'
      '\n'
      '.. [1]\n'
      '   one\n'
      '\n'
      '.. [2]\n'
      '   two\n'
      '\n'
      '   more')),
    ("note in note", [S("a"), Note(Plain(S("n"), Note(Pl("inner")))), S(".")], {},
     'a [1]_.\n\n.. [1]\n   n [2]_\n\n.. [2]\n   inner'),
    ("empty note", [S("a"), Note(), SP, S("b"), Note(Pl("n"))], {},
     'a b [1]_\n\n.. [1]\n   n'),
    ("note then word", [S("a"), Note(Pl("n")), S("b")], {},
     'a [1]_\\ b\n\n.. [1]\n   n'),
]

WRAPS = [
    ("auto", {"columns": 20},
     ('one two three four\n'
      'five six seven\n'
      '*eight nine ten*\n'
      'eleven twelve\n'
      'thirteen fourteen\n'
      'fifteen sixteen\n'
      '\n'
      '- one two three four\n'
      '  five six seven\n'
      '  *eight nine ten*\n'
      '  eleven twelve\n'
      '  thirteen fourteen\n'
      '  fifteen sixteen')),
    ("none", {"wrap": "none", "columns": 20},
     ('one two three four five six seven *eight nine ten* eleven twelve thirteen fourteen fifteen sixteen\n'
      '\n'
      '- one two three four five six seven *eight nine ten* eleven twelve thirteen fourteen fifteen sixteen')),
    ("preserve", {"wrap": "preserve", "columns": 20},
     ('one two three\n'
      'four five six seven *eight nine ten* eleven twelve thirteen fourteen fifteen sixteen\n'
      '\n'
      '- one two three\n'
      '  four five six seven *eight nine ten* eleven twelve thirteen fourteen fifteen sixteen')),
    ("auto default", {},
     ('one two three four five six seven *eight nine ten* eleven twelve\n'
      'thirteen fourteen fifteen sixteen\n'
      '\n'
      '- one two three four five six seven *eight nine ten* eleven twelve\n'
      '  thirteen fourteen fifteen sixteen')),
]
WRAP_TEXT = [S("one"), SP, S("two"), SP, S("three"), SB, S("four"), SP, S("five"), SP, S("six"), SP,
             S("seven"), SP, Emph(*W("eight nine ten")), SP, S("eleven"), SP, S("twelve"), SP,
             S("thirteen"), SP, S("fourteen"), SP, S("fifteen"), SP, S("sixteen")]



@pytest.mark.parametrize("name,blocks,opts,expected", BLOCKS, ids=[c[0] for c in BLOCKS])
def test_blocks(name, blocks, opts, expected):
    got = rst(blocks, **opts)
    assert got == expected, diff_msg(got, expected)


@pytest.mark.parametrize("name,inlines,opts,expected", INLINES, ids=[c[0] for c in INLINES])
def test_inlines(name, inlines, opts, expected):
    got = rst([Para(*inlines)], **opts)
    assert got == expected, diff_msg(got, expected)


@pytest.mark.parametrize("text,plain,smart", ESCAPES, ids=[repr(c[0]) for c in ESCAPES])
def test_escapes(text, plain, smart):
    assert rst([Para(S(text))]) == plain
    assert rst([Para(S(text))], extensions=["+smart"]) == smart


@pytest.mark.parametrize("name,blocks,opts,expected", TABLES, ids=[c[0] for c in TABLES])
def test_tables(name, blocks, opts, expected):
    got = rst(blocks, **opts)
    assert got == expected, diff_msg(got, expected)


@pytest.mark.parametrize("name,inlines,opts,expected", LINKS, ids=[c[0] for c in LINKS])
def test_links_images_notes(name, inlines, opts, expected):
    got = rst([Para(*inlines)], **opts)
    assert got == expected, diff_msg(got, expected)


@pytest.mark.parametrize("name,opts,expected", WRAPS, ids=[c[0] for c in WRAPS])
def test_wrap_modes(name, opts, expected):
    got = rst([Para(*WRAP_TEXT), Bullets([Para(*WRAP_TEXT)])], **opts)
    assert got == expected, diff_msg(got, expected)


def test_wrap_counts_display_width():
    # Each ideograph is two columns wide: four of them fill eight columns.
    got = rst([P("\u65e5\u672c \u65e5\u672c \u65e5\u672c")], columns=10)
    assert got == "\u65e5\u672c \u65e5\u672c\n\u65e5\u672c"


# ---- from Markdown ----------------------------------------------------------------------------

MARKDOWN = [
    ("paragraph and emphasis", "Some *emphasis* and **strong**, `code`.", {},
     "Some *emphasis* and **strong**, ``code``."),
    ("sections", "# One\n\ntext\n\n## Two {#own}\n\nmore", {},
     "One\n===\n\ntext\n\n.. _own:\n\nTwo\n---\n\nmore"),
    ("lists and quote", "- a\n- b\n\n1. x\n2. y\n\n> q", {},
     "- a\n- b\n\n1. x\n2. y\n\n..\n\n   q"),
    ("fenced code", "```python\nprint(1)\n```", {},
     ".. code:: python\n\n   print(1)"),
    ("link image note", "A [site](http://x.org/a_b) and ![pic](p.png \"t\")[^n].\n\n[^n]: The note.", {},
     "A `site <http://x.org/a_b>`__ and |pic| [1]_.\n\n.. [1]\n   The note.\n\n.. |pic| image:: p.png"),
    ("pipe table", "| a | b |\n|---|---|\n| 1 | 2 |", {},
     "= =\na b\n= =\n1 2\n= ="),
    ("rule", "a\n\n---\n\nb", {}, "a\n\n--------------\n\nb"),
    ("hard break", "a\\\nb", {}, "| a\n| b"),
    ("smart quotes", "\"q\" -- 'it's'", {"extensions": ["+smart"]}, "\"q\" -- 'it's'"),
]


@pytest.mark.parametrize("name,text,opts,expected", MARKDOWN, ids=[c[0] for c in MARKDOWN])
def test_from_markdown(name, text, opts, expected):
    got = convert("markdown", "rst", text, **opts)
    assert got == expected, diff_msg(got, expected)


# ---- standalone -------------------------------------------------------------------------------

def MI(*inl):
    return {"t": "MetaInlines", "c": list(inl)}


def MS(text):
    return {"t": "MetaString", "c": text}


TEMPLATE = (
    "$if(titleblock)$\n$titleblock$\n\n$for(author)$\n:Author: $author$\n$endfor$\n$if(date)$\n"
    ":Date: $date$\n$endif$\n$if(abstract)$\n:Abstract:\n   $abstract$\n$endif$\n\n$endif$\n"
    "$if(toc)$\n.. contents::\n   :depth: $toc-depth$\n..\n\n$endif$\n$if(numbersections)$\n"
    ".. section-numbering::\n\n$endif$\n$body$\n")


def test_default_template_byte_for_byte():
    assert len(TEMPLATE.encode()) == 281
    meta = {"title": MS("T"), "author": {"t": "MetaList", "c": [MS("A"), MS("B")]}, "date": MS("D"),
            "abstract": {"t": "MetaBlocks", "c": [P("abs")]}}
    got = rst([P("body")], meta, standalone=True, toc=True, toc_depth=2, number_sections=True)
    assert got == ("=\nT\n=\n\n:Author: A\n:Author: B\n:Date: D\n:Abstract:\n   abs\n\n\n"
                   ".. contents::\n   :depth: 2\n..\n\n.. section-numbering::\n\nbody\n")
    assert convert("json", "rst", doc([P("body")], meta), standalone=True, toc=True, toc_depth=2,
                   number_sections=True, template=TEMPLATE) == got


STANDALONE = [
    ("no title drops author and date", {"author": MS("A"), "date": MS("D")}, {}, "body\n"),
    ("title and subtitle", {"title": MI(S("Caf\u00e9"), SP, S("d\u00e9j\u00e0")), "subtitle": MS("sub")}, {},
     "=========\nCaf\u00e9 d\u00e9j\u00e0\n=========\n---\nsub\n---\n\n\nbody\n"),
    ("wide title", {"title": MS("\u65e5\u672c\u8a9e")}, {}, "======\n\u65e5\u672c\u8a9e\n======\n\n\nbody\n"),
    ("title of two paragraphs", {"title": {"t": "MetaBlocks", "c": [P("a"), P("b")]}}, {}, "body\n"),
    ("title of one paragraph", {"title": {"t": "MetaBlocks", "c": [P("a b")]}}, {}, "===\na b\n===\n\n\nbody\n"),
    ("boolean title", {"title": {"t": "MetaBool", "c": True}}, {}, "body\n"),
    ("blank title", {"title": MI(SP)}, {}, "body\n"),
    ("toc default depth", {}, {"toc": True}, ".. contents::\n   :depth: 3\n..\n\nbody\n"),
    ("numbering", {}, {"number_sections": True}, ".. section-numbering::\n\nbody\n"),
    ("metadata inlines", {"title": MS("T"), "author": MI(Emph(S("A")), SP, S("x"))}, {},
     "=\nT\n=\n\n:Author: *A* x\n\nbody\n"),
]


@pytest.mark.parametrize("name,meta,opts,expected", STANDALONE, ids=[c[0] for c in STANDALONE])
def test_standalone(name, meta, opts, expected):
    got = rst([P("body")], meta, standalone=True, **opts)
    assert got == expected, diff_msg(got, expected)


# ---- mended faults ----------------------------------------------------------------------------

def test_title_notes_and_images_leave_no_dangling_marks():
    meta = {"title": MI(S("T"), Note(Pl("tn")), SP, Image([S("pic")], "p.png")),
            "subtitle": MI(S("s"), Link([Image([S("logo")], "l.png")], "http://x"))}
    got = rst([Para(S("x"), Note(Pl("bn")))], meta, standalone=True)
    assert got == "=====\nT pic\n=====\n-----\nslogo\n-----\n\n\nx [1]_\n\n.. [1]\n   bn\n"


URLS = [
    ("greater-than and blank", Link([S("a")], "http://x/a>b c"), "`a <http://x/a\\>b%20c>`__"),
    ("trailing underscore", Link([S("a")], "page_"), "`a <page\\_>`__"),
    ("inner underscore stays", Link([S("a")], "a_b"), "`a <a_b>`__"),
    ("backquote and backslash", Link([S("a")], "x`y\\z"), "`a <x\\`y\\\\z>`__"),
    ("tab and line feed", Link([S("a")], "a\tb\nc"), "`a <a%09b%0Ac>`__"),
    ("less-than", Link([S("a")], "<x"), "`a <\\<x>`__"),
]


@pytest.mark.parametrize("name,link,expected", URLS, ids=[c[0] for c in URLS])
def test_urls_are_escaped_in_references(name, link, expected):
    assert rst([Para(link)]) == expected


def test_urls_are_escaped_in_images_figures_and_targets():
    got = rst([Para(Image([S("i")], "x y>.png"), SP, Link([Image([S("j")], "j.png")], "http://t/`q_")),
               Figure(NOATTR, [], Plain(Image([S("f")], "my fig_")))])
    assert got == ("|i| |j|\n\n.. figure:: my%20fig\\_\n   :alt: f\n\n"
                   ".. |i| image:: x%20y\\>.png\n.. |j| image:: j.png\n   :target: http://t/\\`q\\_")


def test_every_backquote_in_a_literal_role_is_escaped():
    assert rst([Para(InCode("a`."))]) == ":literal:`a\\`.`"
    assert rst([Para(InCode("`a` b`"))]) == ":literal:`\\`a\\` b\\``"


def test_code_edges_of_any_white_space_are_trimmed():
    assert rst([Para(InCode("\t\u00a0ab \n"))]) == "``ab``"


RULES = [
    ("at the start", [I("HorizontalRule"), P("a")], "..\n\n--------------\n\na"),
    ("at the end", [P("a"), I("HorizontalRule")], "a\n\n--------------\n\n.."),
    ("alone", [I("HorizontalRule")], "..\n\n--------------\n\n.."),
    ("after a title", [Header(1, [S("T")]), I("HorizontalRule"), P("a")],
     "T\n=\n\n..\n\n--------------\n\na"),
    ("before a title", [P("a"), I("HorizontalRule"), Header(1, [S("T")]), P("b")],
     "a\n\n--------------\n\n..\n\nT\n=\n\nb"),
    ("two rules", [P("a"), I("HorizontalRule"), I("HorizontalRule"), P("b")],
     "a\n\n--------------\n\n..\n\n--------------\n\nb"),
    ("in a quote", [P("a"), Quote(P("q"), I("HorizontalRule"), P("r"))], "a\n\n   q\n\n   r"),
    ("in a list item", [Bullets([Pl("a"), I("HorizontalRule")])], "- a"),
    ("in a container", [Div(A("", ["c"]), I("HorizontalRule"), P("x"))], ".. container:: c\n\n   x"),
    ("in a note", [Para(S("a"), Note(I("HorizontalRule"), P("n")))], "a [1]_\n\n.. [1]\n   n"),
    ("in a cell", [Table([None, None], [], [Row(Cell([I("HorizontalRule")]), Cell([Pl("b")]))])],
     "= =\n\\ b\n= ="),
]


@pytest.mark.parametrize("name,blocks,expected", RULES, ids=[c[0] for c in RULES])
def test_rules_only_where_docutils_takes_them(name, blocks, expected):
    got = rst(blocks)
    assert got == expected, diff_msg(got, expected)


def test_skipped_heading_levels_nest():
    levels = [1, 3, 2, 1, 2, 4]
    got = rst([Header(n, [S("h%d" % i)]) for i, n in enumerate(levels)])
    assert got == "h0\n==\n\nh1\n--\n\nh2\n--\n\nh3\n==\n\nh4\n--\n\nh5\n~~"


def test_headings_without_skips_keep_absolute_adornments():
    levels = [2, 3, 2, 1, 2, 3, 4, 5]
    got = rst([Header(n, [S("h")]) for n in levels])
    assert got == "\n\n".join("h\n" + "=-~^'"[n - 1] for n in levels)


def test_invalid_substitution_names_are_generated():
    got = rst([Para(Image([S(" a")], "1.png"), SP, Image([S("a\nb")], "2.png"), SP, Image([S("a ")], "3.png"),
                    SP, Image([S("A")], "4.png"), SP, Image([S("a")], "5.png"), SP, Image([S("x|y")], "6.png"))])
    assert got == ("|image1| |image2| |image3| |A| |image4| |image5|\n\n"
                   ".. |image1| image:: 1.png\n.. |image2| image:: 2.png\n.. |image3| image:: 3.png\n"
                   ".. |A| image:: 4.png\n.. |image4| image:: 5.png\n.. |image5| image:: 6.png")


def test_line_feeds_in_one_line_positions_become_blanks():
    got = rst([Header(1, [S("T")], "a\nb"), Code("x", ["py\n.. raw:: html"]), Raw("html\n\n.. raw:: html", "<b>"),
               Div(A("i\nj", ["c\nd"]), P("x")), Figure(A("f\ng"), [Pl("c")], Plain(Image([S("al\nt")], "f.png"))),
               Quote(Header(1, [S("ru\nbric")], "r\ns")),
               Table([None, None], [], [TextRow("a", "b")], caption=[Plain(S("ca\np"))])])
    assert got == (".. _a b:\n\nT\n=\n\n.. code:: py\n\n   x\n\n"
                   ".. raw:: html  .. raw:: html\n\n   <b>\n\n.. container:: c d\n   :name: i j\n\n   x\n\n"
                   ".. figure:: f.png\n   :name: f g\n   :alt: al t\n\n   c\n\n..\n\n"
                   "   .. rubric:: ru bric\n      :name: r s\n\n.. table:: ca p\n\n   = =\n   a b\n   = =")


@pytest.mark.parametrize("value,expected", [("0.00001%", "0.00001%"), ("50%", "50.0%"), ("33.5%", "33.5%"),
                                            ("12345678901234567890%", "12345678901234567168.0%")])
def test_percentages_are_plain_decimals(value, expected):
    got = rst([Para(Image([S("a")], "a.png", "", A("", (), [("width", value)])))])
    assert got == "|a|\n\n.. |a| image:: a.png\n   :width: " + expected


# ---- hostile input ----------------------------------------------------------------------------

def nested(depth, make, leaf):
    """A node `depth` levels deep as JSON text (json.dumps would recurse that deep itself):
    make(x) builds one level around the placeholder x."""
    marker = "\u0001"
    open_, close = json.dumps(make(marker)).split(json.dumps(marker))
    return open_ * depth + json.dumps(leaf) + close * depth


def deep_para(inlines_json):
    """A paragraph, as JSON text, around inlines given as JSON text."""
    return '{"t": "Para", "c": [%s]}' % inlines_json


def deep_rst(*blocks_json, **opts):
    text = '{"roruzu-api-version": [1, 23, 1, 2], "meta": {}, "blocks": [%s]}' % ", ".join(blocks_json)
    return convert("json", "rst", text, **opts)


TOO_LARGE = "rendering this document would produce output far larger than the document itself"


def test_ten_thousand_nested_quotes():
    # Each level is set off from the next by an empty comment indented as deep as the level:
    # the output grows with the square of the depth and stops at the budget.
    out = growth.scaled(lambda k: nested(k, lambda b: Quote(b), P("deep")), growth.outcome(deep_rst), 2500)
    assert isinstance(out, RuntimeError) and str(out) == TOO_LARGE
    out = deep_rst(nested(300, lambda b: Quote(b), P("deep")))
    assert out.startswith("   ..\n\n      ..\n\n") and out.endswith(" " * 900 + "deep")


def test_ten_thousand_nested_quotes_with_paragraphs_stop_at_the_budget():
    out = growth.scaled(lambda k: nested(k, lambda b: Quote(P("x"), b), P("deep")), growth.outcome(deep_rst), 2500)
    assert isinstance(out, RuntimeError) and str(out) == TOO_LARGE


def test_deep_lists_notes_and_emphasis():
    run = growth.outcome(deep_rst)
    out = growth.scaled(lambda k: nested(k, lambda b: Bullets([b]), Pl("deep")), run, 1500)
    assert isinstance(out, (str, RuntimeError))
    out = growth.scaled(lambda k: deep_para(nested(k, lambda i: Note(Plain(S("n"), i)), S("x"))), run, 5000)
    assert isinstance(out, (str, RuntimeError))
    out = growth.scaled(lambda k: deep_para(nested(k, lambda i: Emph(i), S("x"))), run, 10000)
    assert out == "*x*"
    # Markup split at every level: each level's tokens are wrapped in place, not copied.
    for make in (lambda i: Link([S("a"), SP, i], "http://x"), lambda i: Emph(S("a"), Strong(S("b"), i)),
                 lambda i: Image([S("a"), i], "x.png")):
        out = growth.scaled(lambda k: deep_para(nested(k, make, S("x"))), run, 10000)
        assert isinstance(out, str) and len(out) > 20000


def test_tables_nested_eight_deep():
    def wrap(b):
        return Table([None, None], [TextRow("h", "i")], [Row(Cell([b]), Cell([Pl("side text")]))])
    # Twice the depth costs a few times as much: each level is laid out a bounded number of times.
    out = growth.scaled(lambda k: nested(k, wrap, P("deep")), growth.outcome(deep_rst), 4, factor=2)
    assert isinstance(out, (str, RuntimeError))
    if isinstance(out, str):
        assert "deep" in out


def test_a_hundred_thousand_images():
    n = 100000
    out = growth.scaled(lambda k: doc([Para(*[Image([S("same")], "i.png") for _ in range(k)])]), rst_of, n // 4)
    assert out.count(".. |") == n and out.endswith(".. |image%d| image:: i.png" % (n - 1))


def test_wide_spans_fail_with_the_size_error_or_finish():
    # The work follows the table, not the spans it claims: spans two million times wider take
    # about as long.
    def big(span):
        return doc([Table([None] * 200, [], [Row(Cell([Pl("a")], 1, span)), Row(Cell([Pl("b")], span, 1))])])
    out = growth.scaled(big, growth.outcome(rst_of), 2 ** 10, factor=2 ** 21)
    assert isinstance(out, (str, RuntimeError))
    def wide(columns):
        return doc([Table([0.01] * columns, [], [Row(*[Cell([Pl("x" * 50)]) for _ in range(columns)])] * 30)])
    out = growth.scaled(wide, growth.outcome(rst_of), 750)
    assert out == TOO_LARGE or isinstance(out, str) and out.count("\n") > 0 or str(out) == TOO_LARGE


# Blanks at the start of a filled line are dropped (they would start a quotation); blanks
# elsewhere stay.
LINE_START_BLANK_CASES = [
    ('text with a leading blank', [{'t': 'Str', 'c': '  lead'}, {'t': 'Space'}, {'t': 'Str', 'c': 'word'}], 72, 'lead word'),
    ('a wrapped line that would start with blanks', [{'t': 'Str', 'c': 'aaaa'}, {'t': 'Space'}, {'t': 'Str', 'c': '   bbbb'}, {'t': 'Space'}, {'t': 'Str', 'c': 'cccc'}], 6, 'aaaa\nbbbb\ncccc'),
    ('blanks inside words only', [{'t': 'Str', 'c': 'a  b'}, {'t': 'Space'}, {'t': 'Str', 'c': 'c   d'}], 72, 'a  b c   d'),
    ('no blank at any line start', [{'t': 'Str', 'c': 'one'}, {'t': 'Space'}, {'t': 'Str', 'c': 'two'}, {'t': 'Space'}, {'t': 'Str', 'c': 'three'}], 4, 'one\ntwo\nthree'),
]


@pytest.mark.parametrize("name,inlines,columns,expected", LINE_START_BLANK_CASES,
                         ids=[c[0] for c in LINE_START_BLANK_CASES])
def test_blanks_at_line_starts(name, inlines, columns, expected):
    assert rst([{"t": "Para", "c": inlines}], columns=columns) == expected
