"""The LaTeX reader end to end: paragraphs, inline commands, fonts, accents, symbols and user
macros through convert('latex', 'json', ...), the limits that keep hostile input linear, and a
word check against pdflatex with pdftotext.

Trees are compared in the compact form of test_markdown_inlines ('word', _ for Space, SB and LB
for breaks, Name[...] for containers); blocks as P[...], Div{.class}[...], Raw(latex)'...'."""

import json

import pytest

from zurezor import convert
import growth
from test_markdown_inlines import attr, same, show  # noqa: E402


def form(blocks):
    out = []
    for b in blocks:
        t, c = b["t"], b.get("c")
        if t == "Para":
            out.append("P[" + show(c) + "]")
        elif t == "Plain":
            out.append("Plain[" + show(c) + "]")
        elif t == "Div":
            out.append("Div" + attr(c[0]) + "[" + form(c[1]) + "]")
        elif t == "RawBlock":
            out.append("Raw(" + c[0] + ")'" + c[1] + "'")
        elif t == "BlockQuote":
            out.append("BQ[" + form(c) + "]")
        elif t == "Header":
            out.append("H%d%s[%s]" % (c[0], attr(c[1]), show(c[2])))
        elif t == "BulletList":
            out.append("UL[" + "".join("(" + form(i) + ")" for i in c) + "]")
        elif t == "OrderedList":
            a = c[0]
            out.append("OL%d%s%s[" % (a[0], a[1]["t"], a[2]["t"]) + "".join("(" + form(i) + ")" for i in c[1]) + "]")
        elif t == "DefinitionList":
            out.append("DL[" + "".join("(" + show(term) + ":" + "|".join(form(d) for d in defs) + ")"
                                       for term, defs in c) + "]")
        elif t == "CodeBlock":
            out.append("CB" + attr(c[0]) + "'" + c[1] + "'")
        elif t == "Figure":
            out.append("Fig" + attr(c[0]) + "[" + form(c[1][1]) + "|" + form(c[2]) + "]")
        elif t == "Table":
            out.append("Table" + attr(c[0]) + "[" + form(c[1][1]) + "]")
        else:
            out.append(t)
    return "".join(out)


def note(blocks):
    return form(blocks)


def blocks_of(text, fmt="latex"):
    return json.loads(convert(fmt, "json", text))["blocks"]


def latex(text, fmt="latex"):
    blocks = blocks_of(text, fmt)
    if len(blocks) == 1 and blocks[0]["t"] == "Para":
        return show(blocks[0]["c"])
    return form(blocks)


NB = "\u00a0"

# name, format, input, expected
CASES = [
    # Input and paragraphs
    ("all body without begin document", "latex", "a\n\nb", "P['a']P['b']"),
    ("end document stops the body", "latex", "a\\end{document} b", "'a'"),
    ("end document in a comment does not end the body", "latex",
     "\\begin{document} % up to \\end{document}\nx\\end{document}y", "'x'"),
    ("escaped percent is no comment", "latex",
     "\\begin{document}50\\% \\end{document}y", "'50%'"),
    ("preamble text dropped", "latex", "junk\n\\begin{document}x\\end{document}y", "'x'"),
    ("begin document in a comment splits", "latex", "% \\begin{document}\nx", "'x'"),
    ("preamble macro in body", "latex",
     "\\newcommand{\\x}{A}\n\\begin{document}\\x\\end{document}", "'A'"),
    ("paragraphs at blank line with comment", "latex", "a\n  % c\n\nb", "P['a']P['b']"),
    ("par separates", "latex", "a\\par b", "P['a']P['b']"),
    ("stray end is dropped", "latex", "\\end{itemize} a", "'a'"),
    ("stray item dropped with label", "latex", "\\item[x] a", "'a'"),
    ("unknown environment is a div", "latex", "\\begin{theorem}T\\end{theorem}",
     "Div{.theorem}[P['T']]"),
    ("unknown environment raw", "latex+raw_tex", "\\begin{theorem}T\\end {theorem}",
     "Raw(latex)'\\begin{theorem}T\\end{theorem}'"),
    ("comment environment", "latex", "a\n\n\\begin{comment}x\\end{comment}b", "P['a']P['b']"),
    ("skipped commands", "latex", "\\usepackage[utf8]{inputenc}\\input{f}\\setlength{\\a}{1pt}x",
     "'x'"),
    # White space, text and dashes
    ("spaces", "latex", "a  b", "'a',_,'b'"),
    ("line feed", "latex", "a\nb", "'a',SB,'b'"),
    ("comment then line", "latex", "a%c\nb", "'a',SB,'b'"),
    ("blank line in a group", "latex", "{a\n\nb}", "Span['a',SB,'b']"),
    ("tilde", "latex", "a~b", "'a" + NB + "b'"),
    ("dashes", "latex-smart", "1--2 a---b ---- -----", "'1\u20132',_,'a\u2014b',_,'\u2014-',_,'\u2014\u2013'"),
    ("apostrophe without smart", "latex-smart", "don't", "'don\u2019t'"),
    ("double quote smart", "latex", "``x''", "DQ['x']"),
    ("double quote not smart", "latex-smart", "``x''", "'``x\u201d'"),
    ("single quote", "latex", "`x'", "SQ['x']"),
    ("apostrophe inside quote", "latex", "`don't'", "SQ['don\u2019t']"),
    ("unclosed quote in a paragraph", "latex", "`x y", "'\u2018','x',_,'y'"),
    ("control symbols", "latex", "\\#\\$\\%\\&\\_\\{\\}", "'#$%&_{}'"),
    ("control space and thin space", "latex", "a\\ b\\,c", "'a" + NB + "b\u2006c'"),
    ("silent control symbols", "latex", "a\\!\\/\\-\\@b", "'ab'"),
    ("other control symbol", "latex", "\\*\\?", "'*?'"),
    ("line break drops spaces", "latex", "x \\\\[2pt] y", "'x',LB,'y'"),
    ("line break star", "latex", "x\\\\*y", "'x',LB,'y'"),
    ("newline command", "latex", "x\\newline y \\linebreak[3] z", "'x',LB,'y',_,LB,'z'"),
    ("backslash at end", "latex", "a\\", "'a'"),
    ("backslash at end raw", "latex+raw_tex", "a\\", "'a',Raw(latex)'\\'"),
    # Math
    ("dollar math", "latex", "$a$", "M'a'"),
    ("display dollars", "latex", "$$ a $$", "DM'a'"),
    ("escaped dollar in math", "latex", "$a\\$b$", "M'a\\$b'"),
    ("paren and bracket math", "latex", "\\(x\\) \\[y\\]", "M'x',_,DM'y'"),
    ("math environment", "latex", "\\begin{math} x \\end{math}", "M'x'"),
    ("displaymath environment", "latex", "\\begin{displaymath}x\\end{displaymath}", "DM'x'"),
    ("equation", "latex", "\\begin{equation}\nx=1\n\\end{equation}",
     "DM'\\begin{equation}\nx=1\n\\end{equation}'"),
    ("align star keeps spaces", "latex", "a \\begin{align*}  x \\\\ y \n\\end{align*}",
     "'a',_,DM'\\begin{align*}\n  x \\\\ y\n\\end{align*}'"),
    ("unterminated math", "latex", "$a b", "M'a b'"),
    ("ensuremath", "latex", "\\ensuremath{ x }", "M'x'"),
    ("math does not expand macros", "latex", "\\newcommand{\\x}{A}\n$\\x$", "M'\\x'"),
    # Groups
    ("empty group joins text", "latex", "a{}b", "'ab'"),
    ("group span", "latex", "{a}", "Span['a']"),
    ("nested groups one span", "latex", "{{a}}", "Span['a']"),
    ("stray close brace", "latex", "a}b", "'a}b'"),
    ("stray bracket", "latex", "a]b", "'a]b'"),
    # Commands
    ("verb", "latex", "\\verb|a{b|", "Code'a{b'"),
    ("verb brace delimiter", "latex", "\\verb{a{", "Code'a'"),
    ("verb at end", "latex", "\\verb", ""),
    ("texttt flattens", "latex", "\\texttt{a\\_b \\emph{c}}", "Code'a_b c'"),
    ("lstinline", "latex", "\\lstinline[x]{a}", "Code'a'"),
    ("mbox", "latex", "\\mbox{a b}", "'a',_,'b'"),
    ("unknown dropped", "latex", "\\foo[x]{y} z", "'z'"),
    ("unknown raw", "latex+raw_tex", "\\foo[x]{y} z", "Raw(latex)'\\foo[x]{y}',_,'z'"),
    ("symbol either way", "latex+raw_tex", "\\ss", "'\u00df'"),
    ("footnote", "latex", "a\\footnote{x\n\ny}", "'a',Note[P['x']P['y']]"),
    ("footnote with number", "latex", "a\\footnote[3]{x}", "'a',Note[P['x']]"),
    ("footnote without group", "latex", "a\\footnote b", "'a',Note[],'b'"),
    ("footnotemark then text", "latex", "a\\footnotemark\\footnotetext{n}", "'a',Note[P['n']]"),
    ("spacing commands dropped", "latex", "a\\hspace{1em}b\\vspace{2pt}c", "'abc'"),
    ("ignored commands", "latex", "\\small a \\noindent b", "'a',_,'b'"),
    ("begin in a group loses markers", "latex", "{\\begin{x}a\\end{x}}", "Span['a']"),
    ("begin in a group raw", "latex+raw_tex", "{\\begin{x}a\\end{x}}",
     "Span[Raw(latex)'\\begin{x}','a',Raw(latex)'\\end{x}']"),
    # Fonts
    ("bf group", "latex", "{\\bf a} b", "Span[Strong['a']],_,'b'"),
    ("bf switch in a paragraph", "latex", "a \\bf b c", "'a',_,Strong['b',_,'c']"),
    ("tt switch", "latex", "{\\tt a \\emph{b}}", "Span[Code'a b']"),
    ("em nests", "latex", "{\\em a {\\em b}}", "Span[Emph['a',_,Span[Emph['b']]]]"),
    ("textbf spaces out", "latex", "x\\textbf{ x }y", "'x',_,Strong['x'],_,'y'"),
    ("underline keeps spaces", "latex", "x\\underline{ x }y", "'x',U[_,'x',_],'y'"),
    ("empty emph", "latex", "\\emph{}", "Emph[]"),
    ("wrappers", "latex", "\\textit{a}\\textsc{b}\\sout{c}\\uline{d}\\strong{e}",
     "Emph['a'],SC['b'],Strike['c'],U['d'],Strong['e']"),
    ("super and subscript", "latex", "\\textsuperscript{a}\\textsubscript{b}", "Sup['a'],Sub['b']"),
    ("style spans", "latex", "\\textrm{a}\\textsf{b}\\textup{c}\\textmd{d}\\textnormal{e}",
     "Span{.roman}['a'],Span{.sans-serif}['b'],Span{.upright}['c'],Span{.medium}['d'],Span{.roman}['e']"),
    ("textcolor", "latex", "\\textcolor{ red }{x}", "Span{ style=color: red}['x']"),
    ("colorbox", "latex", "\\colorbox{blue}{ x }", "Span{ style=background-color: blue}[_,'x',_]"),
    ("scshape switch", "latex", "{\\scshape a}", "Span[SC['a']]"),
    ("ignored switches", "latex", "{\\rmfamily a \\large b}", "Span['a',_,'b']"),
    # Accents
    ("acute forms", "latex", "\\'e \\' e \\'{e}", "'\u00e9',_,'\u00e9',_,'\u00e9'"),
    ("accent commands", "latex", "\\c{c}\\v{s}\\\"{y}\\k{o}", "'\u00e7\u0161\u00ffo\u0328'"),
    ("accent on dotless i", "latex", "\\'{\\i} \\'\\i", "'\u0131\u0301',_,'\u0131\u0301'"),
    ("accent on unknown command", "latex", "\\={\\foo}", "'f\u0304oo'"),
    ("accent on two letters", "latex", "\\'{ab}", "'\u00e1b'"),
    ("empty accents", "latex", "a\\^{}b\\~{} c\\'", "'ab',_,'c'"),
    ("accent on control symbol", "latex", "\\'\\%", "'%\u0301'"),
    # Symbols
    ("symbol joins text", "latex", "a\\ss{}b", "'a\u00dfb'"),
    ("dots", "latex", "a\\dots b \\ldots", "'a\u2026b',_,'\u2026'"),
    # Macros
    ("macro", "latex", "\\newcommand{\\x}{A}\n\\x y", "'Ay'"),
    ("two arguments", "latex", "\\newcommand{\\pair}[2]{(#1,#2)}\n\\pair{a}{b} \\pair ab",
     "'(a,b)',_,'(a,b)'"),
    ("control word argument", "latex", "\\newcommand{\\pair}[2]{(#1,#2)}\n\\pair\\alpha{b}",
     "'(,b)'"),
    ("control word argument raw", "latex+raw_tex", "\\newcommand{\\pair}[2]{(#1,#2)}\n\\pair\\alpha{b}",
     "'(',Raw(latex)'\\alpha',',b)'"),
    ("optional default", "latex", "\\newcommand{\\opt}[2][d]{#1-#2}\n\\opt{x} \\opt[e]{x}",
     "'d-x',_,'e-x'"),
    ("missing argument number dropped", "latex", "\\newcommand{\\n}[1]{#1#2}\n\\n{a}", "'a'"),
    ("double hash", "latex", "\\newcommand{\\h}[1]{##1}\n\\h{a}", "'#a'"),
    ("providecommand overwrites", "latex", "\\newcommand{\\x}{A}\\providecommand{\\x}{B}\n\\x", "'B'"),
    ("def counts parameters", "latex", "\\def\\f#1#2{#2#1}\n\\f ab\n\n\\def\\g#1.{#1}\n\\g x.",
     "P['ba']P['x.']"),
    ("let consumed", "latex", "\\let\\a=\\b\nx", "'x'"),
    ("starred newcommand", "latex", "\\newcommand*{\\x}{A}\n\\x", "'A'"),
    ("braced name", "latex", "\\newcommand{ \\x }{A}\n\\x", "'A'"),
    ("renewcommand section", "latex", "\\renewcommand{\\section}[1]{S:#1}\n\\section{a}", "'S:a'"),
    ("definition inside paragraph defines nothing", "latex", "Text \\newcommand{\\x}{A} \\x", "'Text'"),
    ("macros off keeps definition raw", "latex-latex_macros", "\\newcommand{\\x}{A}\n\\x b",
     "Raw(latex)'\\newcommand{\\x}{A}'P['b']"),
    ("macros off in preamble", "latex-latex_macros",
     "\\newcommand{\\x}{A}\\begin{document}b\\end{document}", "'b'"),
    ("recursive macro stops", "latex", "\\newcommand{\\loop}{a\\loop}\n\\loop", "'" + "a" * 200 + "'"),
    ("expansion spans frames", "latex", "\\newcommand{\\tb}{\\textbf}\n\\tb{a}", "Strong['a']"),
    ("dash across frames", "latex", "\\newcommand{\\d}{-}\na\\d-b", "'a\u2013b'"),
    ("environment across frames", "latex", "\\newcommand{\\be}{\\begin}\n\\be{quux}a\\end{quux}",
     "Div{.quux}[P['a']]"),
    ("definition in a footnote stays there", "latex",
     "\\newcommand{\\x}{A}\na\\footnote{\\newcommand{\\x}{B}\\x}\\x", "'a',Note[P['B']],'A'"),
    ("macro calling a macro", "latex", "\\newcommand{\\a}{\\b}\\newcommand{\\b}{B}\n\\a", "'B'"),
]


@pytest.mark.parametrize("name,fmt,text,expected", CASES, ids=[c[0] for c in CASES])
def test_cases(name, fmt, text, expected):
    same(latex(text, fmt), expected)


def test_html_output():
    assert convert("latex", "html", "\\emph{a} b").strip() == "<p><em>a</em> b</p>"


# Every accent pair: (command, base, precomposed character).
ACCENT_COMMANDS = ["\\'", "\\`", "\\^", "\\~", '\\"', "\\=", "\\.", "\\c", "\\v", "\\u", "\\H", "\\r", "\\k"]
ACCENT_MARKS = ["\u0301", "\u0300", "\u0302", "\u0303", "\u0308", "\u0304", "\u0307", "\u0327", "\u030c",
                "\u0306", "\u030b", "\u030a", "\u0328"]
ACCENT_PAIRS = [
    "a\u00e1 e\u00e9 i\u00ed o\u00f3 u\u00fa y\u00fd c\u0107 n\u0144 s\u015b z\u017a r\u0155 l\u013a "
    "A\u00c1 E\u00c9 I\u00cd O\u00d3 U\u00da Y\u00dd C\u0106 N\u0143 S\u015a Z\u0179",
    "a\u00e0 e\u00e8 i\u00ec o\u00f2 u\u00f9 A\u00c0 E\u00c8 I\u00cc O\u00d2 U\u00d9",
    "a\u00e2 e\u00ea i\u00ee o\u00f4 u\u00fb A\u00c2 E\u00ca I\u00ce O\u00d4 U\u00db",
    "a\u00e3 o\u00f5 n\u00f1 A\u00c3 O\u00d5 N\u00d1",
    "a\u00e4 e\u00eb i\u00ef o\u00f6 u\u00fc y\u00ff A\u00c4 E\u00cb I\u00cf O\u00d6 U\u00dc",
    "a\u0101 e\u0113 i\u012b o\u014d u\u016b A\u0100 E\u0112 I\u012a O\u014c U\u016a",
    "e\u0117 z\u017c E\u0116 Z\u017b",
    "c\u00e7 s\u015f t\u0163 g\u0123 C\u00c7 S\u015e T\u0162",
    "c\u010d s\u0161 z\u017e r\u0159 e\u011b n\u0148 d\u010f t\u0165 l\u013e C\u010c S\u0160 Z\u017d R\u0158 E\u011a N\u0147",
    "a\u0103 e\u0115 g\u011f i\u012d o\u014f u\u016d A\u0102 G\u011e",
    "o\u0151 u\u0171 O\u0150 U\u0170",
    "a\u00e5 u\u016f A\u00c5 U\u016e",
    "a\u0105 e\u0119 i\u012f u\u0173 A\u0104 E\u0118",
]
ACCENT_ROWS = [(ACCENT_COMMANDS[i], p[0], p[1]) for i, row in enumerate(ACCENT_PAIRS) for p in row.split()]
assert len(ACCENT_ROWS) == 117


@pytest.mark.parametrize("command,base,composed", ACCENT_ROWS)
def test_accent_pairs(command, base, composed):
    same(latex(command + "{" + base + "}x"), "'" + composed + "x'")


@pytest.mark.parametrize("index", range(13))
def test_accent_without_pair_takes_the_mark(index):
    # "q" has no precomposed form under any accent.
    same(latex(ACCENT_COMMANDS[index] + "{q}"), "'q" + ACCENT_MARKS[index] + "'")


SYMBOLS = [
    ("S", "\u00a7"), ("P", "\u00b6"), ("L", "\u0141"), ("l", "\u0142"), ("O", "\u00d8"), ("o", "\u00f8"),
    ("i", "\u0131"), ("j", "\u0237"), ("aa", "\u00e5"), ("AA", "\u00c5"), ("ae", "\u00e6"), ("AE", "\u00c6"),
    ("oe", "\u0153"), ("OE", "\u0152"), ("ss", "\u00df"), ("TeX", "TeX"), ("LaTeX", "LaTeX"),
    ("dots", "\u2026"), ("ldots", "\u2026"), ("euro", "\u20ac"), ("pounds", "\u00a3"),
    ("textsterling", "\u00a3"), ("textyen", "\u00a5"), ("slash", "/"), ("textless", "<"),
    ("textgreater", ">"), ("copyright", "\u00a9"), ("textcopyright", "\u00a9"),
    ("textregistered", "\u00ae"), ("textbullet", "\u2022"), ("textdegree", "\u00b0"),
    ("textdagger", "\u2020"), ("textsection", "\u00a7"), ("textparagraph", "\u00b6"),
    ("textquotedbl", '"'), ("textquotesingle", "'"), ("textquoteleft", "\u2018"),
    ("textquoteright", "\u2019"), ("textquotedblleft", "\u201c"), ("textquotedblright", "\u201d"),
    ("guillemotleft", "\u00ab"), ("guillemotright", "\u00bb"), ("textbackslash", "\\"),
    ("textasciitilde", "~"), ("textasciicircum", "^"),
]
assert len(SYMBOLS) == 45


@pytest.mark.parametrize("name,text", SYMBOLS, ids=[s[0] for s in SYMBOLS])
def test_symbols(name, text):
    got = blocks_of("a\\" + name + "{}b")
    assert got == [{"t": "Para", "c": [{"t": "Str", "c": "a" + text + "b"}]}]


def count(node, kind):
    """How many nodes of a kind a JSON tree holds, walked without recursion."""
    n, stack = 0, [node]
    while stack:
        x = stack.pop()
        if isinstance(x, dict):
            if x.get("t") == kind:
                n += 1
            stack.extend(x.values())
        elif isinstance(x, list):
            stack.extend(x)
    return n


def text_of(node):
    out, stack = [], [node]
    while stack:
        x = stack.pop()
        if isinstance(x, dict):
            if x.get("t") == "Str":
                out.append(x["c"])
            else:
                stack.extend(reversed(list(x.values())))
        elif isinstance(x, list):
            stack.extend(reversed(x))
    return "".join(out)


def nesting(node, kind):
    """The deepest chain of nodes of a kind."""
    best, stack = 0, [(node, 0)]
    while stack:
        x, d = stack.pop()
        if isinstance(x, dict):
            if x.get("t") == kind:
                d += 1
                best = max(best, d)
            stack.extend((v, d) for v in x.values())
        elif isinstance(x, list):
            stack.extend((v, d) for v in x)
    return best


# ---- faults mended ---------------------------------------------------------------------------

def test_expansions_are_counted_for_the_whole_document():
    # Footnotes are read by sub-parsers; their expansions and those of the body share 100,000.
    text = "\\newcommand{\\x}{y}\n" + "\\footnote{\\x}" * 60000 + " " + "\\x " * 60000
    doc = blocks_of(text)
    assert text_of(doc).count("y") == 100000


def test_doubling_footnote_macro_is_bounded():
    # The expansion count bounds the notes a doubling macro makes.
    doc = blocks_of("\\newcommand\\a{\\footnote{\\a\\a}}\\a")
    assert count(doc, "Note") <= 100001


def test_expansion_bytes_are_bounded():
    body = "x" * (1 << 18)

    def make(uses):
        return "\\newcommand\\b{" + body + "}\n" + "\\b " * uses

    text = make(100000)
    doc = json.loads(growth.scaled(make, lambda t: convert("latex", "json", t), 25000))["blocks"]
    produced = text_of(doc).count("x")
    assert 0 < produced <= 16 * len(text)


def test_an_expansion_too_large_is_not_built():
    # 10^4 copies of a 1 MB argument would be 10 GB: the call is left as an unknown command.
    def make(size):
        return "\\newcommand\\m[1]{" + "#1" * 10000 + "}\n\\m{" + "z" * size + "} end"

    blocks = json.loads(growth.scaled(make, lambda t: convert("latex", "json", t), 1 << 18))["blocks"]
    same(show(blocks[0]["c"]), "'end'")


# (definition for a count n, n): the work must not follow the count asked for.
@pytest.mark.parametrize("definition,n", [
    (lambda n: "\\newcommand{\\x}[%d]{#1#9}" % n, 1000000000),
    (lambda n: "\\newcommand{\\x}[%d]{#1#9}" % n, 3),
    (lambda n: "\\def\\x" + "#1#2#3#4#5#6#7#8#9" + "#" * n + "{#1#9}", 250000),
], ids=["four billion", "twelve", "a million hashes"])
def test_argument_counts_above_nine_read_nine(definition, n):
    out = growth.scaled(lambda k: definition(k) + "\n\\x abcdefghij", lambda t: convert("latex", "json", t), n)
    same(show(json.loads(out)["blocks"][0]["c"]), "'aij'")


def test_argument_count_too_large_for_32_bits_is_zero():
    same(latex("\\newcommand{\\x}[99999999999]{#1}\n\\x ab"), "'ab'")


def test_unclosed_quotation_stops_at_the_paragraph():
    same(latex("`quote and\n\nnext paragraph"), "P['\u2018','quote',_,'and']P['next',_,'paragraph']")
    same(latex("``open \\section{Intro} text"), "P['\u201c','open']H1{#intro}['Intro']P['text']")


def test_unclosed_quotation_stops_at_the_group():
    same(latex("{`a} b"), "Span['\u2018','a'],_,'b'")
    same(latex("\\emph{``a} b''"), "Emph['\u201c','a'],_,'b\u201d'")


def test_closed_quotations_are_unchanged():
    same(latex("`a {b} c'"), "SQ['a',_,Span['b'],_,'c']")
    same(latex("``a\nb''"), "DQ['a',SB,'b']")


def test_nul_becomes_replacement_character():
    same(latex("a\x00b"), "'a\ufffdb'")
    same(latex("\\newcommand{\\x}{\x00}\n\\x"), "'\ufffd'")


def test_depth_limit_with_brace_groups():
    doc = blocks_of("{" * 300 + "a" + "}" * 300)
    # A group holding one span is that span; the read and the paragraph take two of the 256
    # levels, so 254 groups are read and the surplus closing braces are text.
    assert nesting(doc, "Span") == 1
    assert text_of(doc) == "a" + "}" * (300 - 254)


def test_depth_limit_with_footnotes():
    doc = blocks_of("\\footnote{" * 300 + "a" + "}" * 300)
    # Each note takes two levels: its blocks and its paragraph.
    assert nesting(doc, "Note") == 128


def test_deep_nesting_on_a_small_thread_stack():
    import threading
    result = {}

    def work():
        result["doc"] = blocks_of("{" * 300 + "\\emph{" * 300 + "\\footnote{" * 300 + "a")

    old = threading.stack_size(256 * 1024)
    try:
        t = threading.Thread(target=work)
        t.start()
        t.join()
    finally:
        threading.stack_size(old)
    assert "doc" in result


def test_switches_through_the_format_spec():
    same(latex("``x''", "latex-smart"), "'``x\u201d'")
    same(latex("\\foo{x}", "latex+raw_tex"), "Raw(latex)'\\foo{x}'")
    same(latex("\\newcommand{\\x}{A}\n\n\\x", "latex-latex_macros"), "Raw(latex)'\\newcommand{\\x}{A}'")


# ---- hostile input: each finishes in bounded time without a crash ----------------------------

# (name, input of size n, n): read at n and 4n, each must take about linear time. The macro
# bombs are called n times: the expansions of the whole document share one budget.
N = 100000
PATHOLOGICAL = [
    ("doubling footnote macro", lambda n: "\\newcommand\\a{\\footnote{\\a\\a}}" + "\\a" * n, 1),
    ("exponential macro bomb", lambda n: "".join("\\newcommand\\m%s{\\m%s\\m%s}" % (c, chr(ord(c) + 1), chr(ord(c) + 1))
                                  for c in "abcdefghijklmnopqrstuvwxy") + "\\mz" + "\\ma" * n, 1),
    ("self-referential def", lambda n: "\\def\\a{\\a\\a}" + "\\a" * n, 1),
    ("mutually recursive macros", lambda n: "\\newcommand\\a{x\\b}\\newcommand\\b{y\\a}" + "\\a" * n, 1),
    ("recursive macro with argument", lambda n: "\\newcommand\\a[1]{\\a{#1#1}}" + "\\a{x}" * n, 1),
    ("recursive macro in a group", lambda n: "\\newcommand\\a{{\\a}}" + "\\a" * n, 1),
    ("200 deep recursion", lambda n: "\\newcommand\\loop{\\loop}" + "\\loop" * n, 1),
    ("argument count in the billions", lambda n: "\\newcommand{\\x}[4000000000]{}" + "\\x" * n, 250),
    ("def with a million parameters", lambda n: "\\def\\f" + "#" * n + "{}" + "\\f" * 1000, 250000),
    ("unclosed end markers", lambda n: "\\end{" * n, N // 4),
    ("unclosed begin markers", lambda n: "\\begin{" * n, N // 4),
    ("end markers in a group", lambda n: "{" + "\\end{" * n, N // 4),
    ("stray backquote before sections", lambda n: "`" + "\\section{Intro}\nText.\n\n" * n, 2500),
    ("nested braces", lambda n: "{" * n + "a" + "}" * n, N // 4),
    ("nested footnotes", lambda n: "\\footnote{" * n + "a" + "}" * n, 2500),
    ("nested environments", lambda n: "\\begin{x}" * n + "a" + "\\end{x}" * n, N // 4),
    ("nested switches", lambda n: "\\bf " * n + "a", N // 4),
    ("nested emph", lambda n: "\\emph{" * n + "a", N // 4),
    ("nested quotes", lambda n: "`" * n, 12500),
    ("apostrophes", lambda n: "'" * n, N // 4),
    ("dollars", lambda n: "$" * n, N // 4),
    ("dashes", lambda n: "-" * n, N // 4),
    ("close braces", lambda n: "}" * n, N // 4),
    ("backslashes", lambda n: "\\" * n, N // 4),
    ("comments", lambda n: "%" * n, N // 4),
    ("tildes", lambda n: "~" * n, N // 4),
    ("accents", lambda n: "\\'" * n, N // 4),
    ("verbs", lambda n: "\\verb" * n, N // 4),
    ("unknown commands", lambda n: "\\foo" * n, N // 4),
    ("unknown commands raw", lambda n: "\\foo[" * n, N // 4),
    ("math environments", lambda n: "\\begin{equation}" * n, N // 4),
    ("comment environment unclosed", lambda n: "\\begin{comment}" + "\\end{" * n, N // 4),
    ("brackets", lambda n: "[" * n + "]" * n, N // 4),
    ("blank lines", lambda n: "\n" * n, N // 4),
    ("control spaces", lambda n: "\\ " * n, N // 4),
]


# A run of opening quotes grows faster than linearly below some 25,000 of them (each costs some
# microseconds): twice the run is judged there.
FACTOR = {"nested quotes": 2}


@pytest.mark.parametrize("fmt", ["latex", "latex+raw_tex"])
@pytest.mark.parametrize("name,make,n", PATHOLOGICAL, ids=[p[0] for p in PATHOLOGICAL])
def test_pathological(name, make, n, fmt):
    growth.scales(make, lambda text: convert(fmt, "json", text), n, factor=FACTOR.get(name, 4))


# ---- pdflatex with pdftotext as the judge of which words a document shows -------------------

import os
import re
import shutil
import subprocess
import unicodedata

CORPUS = os.path.join(os.path.dirname(__file__), "latex_corpus")
# Words the typeset page shows that a reading of the source does not give: page furniture and
# what TeX computes (numbers of sections, the date).
# TeX typesets its logos with raised and lowered letters, which pdftotext reads as capitals.
TOLERATED_EVERYWHERE = {"TEX", "LATEX"}
# Per file: footnote marks and section numbers, the title block (\maketitle prints metadata),
# bullets that pdftotext reads from the OT1 font as control characters, a hyphen at a line end
# that is the word's own, and the words of formulas (math stays TeX source).
TOLERATED = {
    "fonts.tex": {"here1", "1"},
    "structure.tex": {"footnote1", "\x88", "1", "2", "3", "Table"},
    "small2e.tex": {"1.1"},
    "sample2e.tex": {"An", "Example", "Document", "Leslie", "Lamport", "January", "21", "1994",
                     "Footnotes1", "\x88", "oneline", "1", "2",
                     "x", "\u2212", "3y", "+", "z", "=", "7", "P", "a1", ">", "x2n", "y", "2n",
                     "x\u2032", "A", "B", "i", "ai", "bi", "\u0393", "\u03c8", "\u2032",
                     "x\u2032\u2032", "zin"},
}


def norm_words(text):
    # A dotless i under an accent looks like the accented i on the page.
    text = unicodedata.normalize("NFKC", text.replace("\u0131\u0301", "i\u0301"))
    words = []
    for w in text.split():
        w = w.strip(".,;:!?()[]\u201c\u201d\u2018\u2019\"'")
        if w:
            words.append(w)
    return words


def pdf_words(path, workdir):
    subprocess.run(["pdflatex", "-no-shell-escape", "-halt-on-error", "-interaction=nonstopmode",
                    "-output-directory", workdir, path], check=True, capture_output=True, timeout=120)
    pdf = os.path.join(workdir, os.path.splitext(os.path.basename(path))[0] + ".pdf")
    text = subprocess.run(["pdftotext", "-enc", "UTF-8", pdf, "-"], check=True, capture_output=True,
                          timeout=120).stdout.decode("utf-8")
    lines = [ln for ln in text.split("\n") if not re.fullmatch(r"\s*\d+\s*", ln)]
    joined = re.sub(r"(\w)-\n(\w)", r"\1\2", "\n".join(lines))
    return norm_words(joined)


INLINE_CONTAINERS = {"Emph", "Underline", "Strong", "Strikeout", "Superscript", "Subscript",
                     "SmallCaps", "Quoted", "Cite", "Link", "Image", "Span"}


def spaced(x):
    """Lists of lists (items, terms and definitions, rows) with a word break between members."""
    if isinstance(x, list) and x and all(isinstance(e, list) for e in x):
        out = []
        for e in x:
            out += [spaced(e), " "]
        return out
    return x


def our_words(source):
    """The words of the running text in reading order, and the words of the notes, which the
    page shows at its foot."""
    doc = json.loads(convert("latex", "json", source))
    return tree_words(doc["blocks"])


def tree_words(blocks):
    parts, notes = [], []
    stack = [blocks]
    while stack:
        x = stack.pop()
        if isinstance(x, list):
            stack.extend(reversed(x))
            continue
        if x == " ":
            parts.append(" ")
            continue
        if not isinstance(x, dict):
            continue
        t, c = x.get("t"), x.get("c")
        if t == "Str":
            parts.append(c)
        elif t == "Code":
            parts.append(c[1])
        elif t in ("Space", "SoftBreak", "LineBreak"):
            parts.append(" ")
        elif t == "Note":
            notes.append(c)
        elif t == "Math" or t == "RawInline":
            parts.append(" ")
        elif t in INLINE_CONTAINERS:
            stack.append(c[1] if t in ("Quoted", "Cite", "Link", "Image", "Span") else c)
        elif t == "CodeBlock":
            parts.append(" " + c[1] + " ")
        else:
            stack.append(" ")
            stack.append(spaced(c))
            parts.append(" ")
    note_words = []
    for n in notes:
        main, inner = tree_words(n)
        note_words += main + inner
    return norm_words("".join(parts)), note_words


def missing_words(want, got):
    """The words of want left out of the longest run of matches, in order, with got."""
    import difflib
    matcher = difflib.SequenceMatcher(None, want, got, autojunk=False)
    kept = set()
    for block in matcher.get_matching_blocks():
        kept.update(range(block.a, block.a + block.size))
    return [w for i, w in enumerate(want) if i not in kept]


def corpus_files():
    files = [os.path.join(CORPUS, f) for f in sorted(os.listdir(CORPUS)) if f.endswith(".tex")]
    if shutil.which("kpsewhich"):
        for name in ("sample2e.tex", "small2e.tex"):
            found = subprocess.run(["kpsewhich", name], capture_output=True, text=True).stdout.strip()
            if found:
                files.append(found)
    return files


def test_words_match_pdflatex(tmp_path):
    if not shutil.which("pdflatex") or not shutil.which("pdftotext"):
        pytest.skip("pdflatex or pdftotext not installed")
    report = []
    for path in corpus_files():
        with open(path, encoding="utf-8") as f:
            source = f.read()
        want = pdf_words(path, str(tmp_path))
        got, in_notes = our_words(source)
        tolerated = TOLERATED.get(os.path.basename(path), set()) | TOLERATED_EVERYWHERE
        # What the running text lacks must be the notes' words, in their order.
        missing = missing_words(missing_words(want, got), in_notes)
        missing = [w for w in missing if w not in tolerated]
        if missing:
            report.append("%s: %d of %d words missing: %s" % (os.path.basename(path), len(missing),
                                                              len(want), missing[:40]))
    assert not report, "\n".join(report)


SECTION_RE = re.compile(r"\\(?:part|chapter|section|subsection|subsubsection|paragraph|subparagraph)\*?\s*[\[{]")
ITEM_RE = re.compile(r"\\item(?![A-Za-z])")
TABULAR_RE = re.compile(r"\\begin\{tabular\}\{[^}]*\}(.*?)\\end\{tabular\}", re.S)
RULE_RE = re.compile(r"\\(?:hline|cline|toprule|midrule|cmidrule|bottomrule)(?:\([^)]*\)|\{[^}]*\}|\[[^]]*\])*")


def source_counts(source):
    """Sections, list items and table cells as the source states them (comments left out)."""
    body = "\n".join(re.sub(r"(?<!\\)%.*", "", line) for line in source.split("\n"))
    body = body.split("\\begin{document}", 1)[-1]
    body = re.sub(r"\\begin\{verbatim\}.*?\\end\{verbatim\}", "", body, flags=re.S)
    cells = 0
    for table in TABULAR_RE.findall(body):
        for row in re.split(r"\\\\(?:\*)?(?:\[[^]]*\])?", table):
            row = RULE_RE.sub("", row).strip()
            if row:
                cells += row.count("&") + 1
    return len(SECTION_RE.findall(body)), len(ITEM_RE.findall(body)), cells


def tree_counts(source):
    doc = json.loads(convert("latex", "json", source))
    items = 0
    cells = 0
    stack = [doc["blocks"]]
    while stack:
        x = stack.pop()
        if isinstance(x, list):
            stack.extend(x)
        elif isinstance(x, dict):
            t, c = x.get("t"), x.get("c")
            if t == "BulletList" or t == "DefinitionList":
                items += len(c)
            elif t == "OrderedList":
                items += len(c[1])
            elif t == "Table":
                for row in c[3][1] + [r for b in c[4] for r in b[2] + b[3]] + c[5][1]:
                    cells += sum(1 for cell in row[1] if cell[4])
            stack.extend(x.values())
    return count(doc, "Header"), items, cells


def test_structure_matches_the_source():
    for path in corpus_files():
        with open(path, encoding="utf-8") as f:
            source = f.read()
        assert tree_counts(source) == source_counts(source), os.path.basename(path)


# ---- documents judged by pdflatex: where the document starts and ends, macro boundaries, letters

FONTS = "\\usepackage[T1]{fontenc}\n\\usepackage{lmodern}\n"
# An example environment the reader does not know, shown verbatim by pdflatex.
EXAMPLES = FONTS + "\\usepackage{fancyvrb}\n\\DefineVerbatimEnvironment{lstcode}{Verbatim}{}\n"


def article(body, preamble=FONTS):
    return "\\documentclass{article}\n" + preamble + "\\begin{document}\n" + body + "\\end{document}\n"


# (name, source, our plain text, words pdflatex shows that no reading of the source can give).
DOCUMENT_CASES = [
    # The document markers of an example do not cut the document: the reader cannot know that
    # lstcode shows its lines verbatim, so only the example's markers are missing.
    ("markers inside an unknown environment",
     article("Intro text.\n\\begin{lstcode}\n\\begin{document}\nexample\n\\end{document}\n\\end{lstcode}\nMore text.\n",
             EXAMPLES),
     "Intro text.\n\nexample\n\nMore text.", {"\\begin{document}", "\\end{document}"}),
    ("end marker inside verbatim",
     "\\documentclass{article}\n\\begin{document}\nA\n\\begin{verbatim}\n\\end{document}\n\\end{verbatim}\nB\n"
     "\\end{document}\nafter\n",
     "A\n\n    \\end{document}\n\nB", set()),
    ("begin marker in a comment of the preamble",
     "\\documentclass{article}\n% \\begin{document} comes below\n\\newcommand{\\x}{X}\n\\begin{document}\n"
     "\\x{} text\n\\end{document}\n",
     "X text", set()),
    ("end marker inside \\verb", article("Use \\verb|\\end{document}| here.\n"), "Use \\end{document} here.", set()),
    ("end marker inside a brace group",
     article("\\newcommand{\\finish}{\\end{document}}\nText, then more.\n"), "Text, then more.", set()),
    # An expansion ends where the macro's body ends: "\ss" then "x", not the undefined "\ssx".
    ("expansion ends with its body",
     article("\\newcommand{\\ab}{\\ss}\n\\newcommand{\\one}[1]{\\ss}\n\\ab x, \\ab\\ab y, \\one{a} b.\n"),
     "ßx, ßßy, ß b.", set()),
    ("letter opening and closing",
     "\\documentclass{letter}\n\\date{}\n\\begin{document}\n\\begin{letter}{Ann\\\\ Street}\n"
     "\\opening{Dear Ann,}\nBody text.\n\\closing{Yours,}\n\\end{letter}\n\\end{document}\n",
     "Ann\nStreet\n\nDear Ann,\n\nBody text.\n\nYours,", set()),
    # A star after a command's name is the command's: nothing of an unknown starred command stays.
    ("starred commands",
     "\\documentclass{scrartcl}\n\\usepackage{scrletter}\n\\begin{document}\n\\setkomavar*{enclseparator}{Anlage}\n"
     "Text \\hspace*{1cm} more \\vspace*{2pt} end.\n\\end{document}\n",
     "Text more end.", set()),
]


@pytest.mark.parametrize("name,source,expected,_unknowable", DOCUMENT_CASES, ids=[c[0] for c in DOCUMENT_CASES])
def test_document_cases(name, source, expected, _unknowable):
    assert convert("latex", "plain", source) == expected


def test_document_cases_show_what_pdflatex_shows(tmp_path):
    if not shutil.which("pdflatex") or not shutil.which("pdftotext"):
        pytest.skip("pdflatex or pdftotext not installed")
    for k, (name, source, expected, unknowable) in enumerate(DOCUMENT_CASES):
        path = tmp_path / ("case%d.tex" % k)
        path.write_text(source, encoding="utf-8")
        want = [w for w in pdf_words(str(path), str(tmp_path)) if w not in unknowable]
        assert norm_words(expected) == want, name


# Chapters and fragments have no preamble: a document shown inside one is part of its text, and a
# fragment reads as it does inside a document.
FRAGMENTS = [
    "Intro text.\n\\begin{lstcode}\n\\begin{document}\nexample\n\\end{document}\n\\end{lstcode}\nMore text.\n",
    "Intro.\n\\begin{verbatim}\n\\begin{document}\nx\n\\end{document}\n\\end{verbatim}\nMore.\n",
    "Intro.\n\\begin{itemize}\n\\item \\verb|\\begin{document}| starts it\n\\end{itemize}\nMore.\n",
]


@pytest.mark.parametrize("fragment", FRAGMENTS)
def test_fragments_read_as_inside_a_document(fragment):
    whole = convert("latex", "json", article(fragment, EXAMPLES))
    assert json.loads(convert("latex", "json", fragment))["blocks"] == json.loads(whole)["blocks"]
    assert "More" in convert("latex", "plain", fragment)


def test_markers_search_stays_linear():
    from growth import scales

    def make(n):
        return "\\verb!" * n + "\n" + "\\begin{" * n + "}" + "%\n" * n + "\\begin{verbatim}" * n

    scales(make, lambda text: convert("latex", "json", text), 20000)
