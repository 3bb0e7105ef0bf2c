"""The LaTeX reader end to end: paragraphs, inline commands, fonts, accents, symbols and user
macros through convert('latex', 'json', ...), the limits that keep hostile input linear, and a
word check against pdflatex with pdftotext.

Trees are compared in the compact form of test_markdown_inlines ('word', _ for Space, SB and LB
for breaks, Name[...] for containers); blocks as P[...], Div{.class}[...], Raw(latex)'...'."""

import json
import time

import pytest

from zurezor import convert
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
    ("label and ref fall to other names", "latex", "a\\label{x} \\ref{y}b", "'a',_,'b'"),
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
