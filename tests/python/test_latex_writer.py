"""The latex writer end to end, from document trees given as JSON (and a little Markdown): every
block and inline kind, escaping, links, images, notes, the three code forms, longtables, wrap
modes, the standalone template, hostile attributes and code, and deep trees."""

import difflib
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


def S(text):
    return {"t": "Str", "c": text}


def W(text):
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


def CodeBlock(text, attr=NOATTR):
    return I("CodeBlock", [attr, text])


def Code(text, attr=NOATTR):
    return I("Code", [attr, text])


def Note(*blocks):
    return I("Note", list(blocks))


def Link(inl, url, title="", attr=NOATTR):
    return I("Link", [attr, inl, [url, title]])


def Image(inl, url, title="", attr=NOATTR):
    return I("Image", [attr, inl, [url, title]])


def Math(kind, tex):
    return I("Math", [I(kind), tex])


def Quoted(kind, inl):
    return I("Quoted", [I(kind), inl])


def Span(inl, attr=NOATTR):
    return I("Span", [attr, inl])


def Div(blocks, attr=NOATTR):
    return I("Div", [attr, blocks])


def Bullet(*items):
    return I("BulletList", [list(i) for i in items])


def Ordered(items, start=1, style="DefaultStyle", delim="DefaultDelim"):
    return I("OrderedList", [[start, I(style), I(delim)], [list(i) for i in items]])


def Cell(blocks, align="AlignDefault", rs=1, cs=1, attr=NOATTR):
    return [attr, I(align), rs, cs, blocks]


def Row(cells, attr=NOATTR):
    return [attr, cells]


def Table(colspecs, head=(), bodies=(), foot=(), caption=None, attr=NOATTR, short=None):
    return I("Table", [attr, [short, caption or []], colspecs, [NOATTR, list(head)], list(bodies),
                       [NOATTR, list(foot)]])


def Body(rows, head=(), rhc=0, attr=NOATTR):
    return [attr, rhc, list(head), list(rows)]


def Col(align="AlignDefault", width=None):
    return [I(align), I("ColWidthDefault") if width is None else I("ColWidth", width)]


def Figure(blocks, caption=(), attr=NOATTR):
    return I("Figure", [attr, [None, list(caption)], list(blocks)])


def doc(blocks, meta=None):
    return json.dumps({"roruzu-api-version": [1, 23, 1, 2], "meta": meta or {}, "blocks": blocks})


def render(blocks, to="latex", **opts):
    return convert("json", to, doc(blocks), **opts)


def check(got, expected):
    if got != expected:
        diff = "\n".join(difflib.unified_diff(expected.splitlines(), got.splitlines(), "expected", "got",
                                              lineterm=""))
        pytest.fail("output differs:\n" + diff + "\n--- got:\n" + got)


def run_cases(cases):
    def test(name, blocks, opts, expected):
        opts = dict(opts)
        to = opts.pop("to", "latex")
        check(render(blocks, to, **opts), expected)
    return test


# ---- blocks -----------------------------------------------------------------------------------

BLOCK_CASES = [
    ("para", [Para(*W("Hello world"))], {}, "Hello world"),
    ("paragraphs", [Para(S("a")), Plain(S("b"))], {}, "a\n\nb"),
    ("empty blocks dropped", [Para(S("a")), Para(), Para(S("b"))], {}, "a\n\nb"),
    ("raw latex", [I("RawBlock", ["latex", "\\foo\n"])], {}, "\\foo"),
    ("raw TeX one line feed", [I("RawBlock", ["TeX", "\\foo\n\n"])], {}, "\\foo"),
    ("raw html dropped", [I("RawBlock", ["html", "<b>"])], {}, ""),
    ("trailing line feeds removed", [I("RawBlock", ["latex", "x  \n\n\n"])], {}, "x  "),
    ("horizontal rule", [I("HorizontalRule")], {}, "\\begin{center}\\rule{0.5\\linewidth}{0.5pt}\\end{center}"),
    ("block quote", [I("BlockQuote", [Para(S("q")), Para(S("r"))])], {},
     "\\begin{quote}\nq\n\nr\n\\end{quote}"),
    ("div with id", [Div([Para(S("x"))], A("x y"))], {}, "\\protect\\phantomsection\\label{xux20y}\nx"),
    ("div without id", [Div([Para(S("x"))], A("", ["c"], [("k", "v")]))], {}, "x"),
    ("line block", [I("LineBlock", [[], [S("a")], [], [S("~b")], []])], {},
     "\\hfill\\break\na\\\\\n\\strut \\\\\n\\textasciitilde b\\\\"),
    ("line block nbsp start", [I("LineBlock", [[S("\u00a0x")], [S("y")]])], {}, "\\strut ~x\\\\\ny"),
    ("figure", [Figure([Plain(Image([], "a.png"))], [Plain(S("Cap"))], A("fig:1"))], {},
     "\\begin{figure}\n\\centering\n\\roruzubounded{\\includegraphics[keepaspectratio]{a.png}}\n"
     "\\caption{Cap}\\label{fig:1}\n\\end{figure}"),
    ("figure no caption no id", [Figure([Plain(S("x"))])], {}, "\\begin{figure}\n\\centering\nx\n\\end{figure}"),
    ("figure id only", [Figure([], [], A("f"))], {},
     "\\begin{figure}\n\\centering\n\n\\caption{}\\label{f}\n\\end{figure}"),
    ("figure caption code is texttt", [Figure([Plain(S("x"))], [Plain(Code("a|b", A("", ["rust"])))])],
     {"highlight_style": "pygments"},
     "\\begin{figure}\n\\centering\nx\n\\caption{\\texttt{a\\textbar{}b}}\n\\end{figure}"),
    ("figure caption paragraphs", [Figure([Plain(S("x"))], [Para(S("a")), CodeBlock("z"), Plain(S("b"))])], {},
     "\\begin{figure}\n\\centering\nx\n\\caption{a\\\\\nb}\n\\end{figure}"),
]


@pytest.mark.parametrize("name,blocks,opts,expected", BLOCK_CASES, ids=[c[0] for c in BLOCK_CASES])
def test_blocks(name, blocks, opts, expected):
    run_cases(BLOCK_CASES)(name, blocks, opts, expected)


# ---- lists ------------------------------------------------------------------------------------

LIST_CASES = [
    ("bullet tight", [Bullet([Plain(S("a"))], [Plain(S("b"))])], {},
     "\\begin{itemize}\n\\tightlist\n\\item\n  a\n\\item\n  b\n\\end{itemize}"),
    ("bullet loose", [Bullet([Para(S("a")), Para(S("b"))], [])], {},
     "\\begin{itemize}\n\\item\n  a\n\n  b\n\\item\n\\end{itemize}"),
    ("ordered default", [Ordered([[Plain(S("a"))]])], {},
     "\\begin{enumerate}\n\\tightlist\n\\item\n  a\n\\end{enumerate}"),
    ("ordered alpha paren start 3", [Ordered([[Plain(S("a"))]], 3, "LowerAlpha", "OneParen")], {},
     "\\begin{enumerate}\n\\def\\labelenumi{\\alph{enumi})}\n\\setcounter{enumi}{2}\n\\tightlist\n"
     "\\item\n  a\n\\end{enumerate}"),
    ("ordered roman two parens", [Ordered([[Para(S("a"))]], 1, "UpperRoman", "TwoParens")], {},
     "\\begin{enumerate}\n\\def\\labelenumi{(\\Roman{enumi})}\n\\item\n  a\n\\end{enumerate}"),
    ("ordered decimal period", [Ordered([[Plain(S("a"))]], 1, "Decimal", "Period")], {},
     "\\begin{enumerate}\n\\def\\labelenumi{\\arabic{enumi}.}\n\\tightlist\n\\item\n  a\n\\end{enumerate}"),
    ("start saturates", [Ordered([[Plain(S("a"))]], -9223372036854775808)], {},
     "\\begin{enumerate}\n\\setcounter{enumi}{-9223372036854775808}\n\\tightlist\n\\item\n  a\n"
     "\\end{enumerate}"),
    ("nested counters",
     [Ordered([[Ordered([[Bullet([Ordered([[Ordered([[Plain(S("x"))]], 1, "LowerAlpha")]])])]], 1, "LowerAlpha")]])],
     {},
     "\\begin{enumerate}\n\\item\n  \\begin{enumerate}\n  \\def\\labelenumii{\\alph{enumii}.}\n"
     "  \\item\n    \\begin{itemize}\n    \\item\n      \\begin{enumerate}\n"
     "      \\item\n        \\begin{enumerate}\n        \\def\\labelenumiv{\\alph{enumiv}.}\n"
     "        \\tightlist\n        \\item\n          x\n        \\end{enumerate}\n      \\end{enumerate}\n"
     "    \\end{itemize}\n  \\end{enumerate}\n\\end{enumerate}"),
    ("definition list", [I("DefinitionList", [[[S("t")], [[Plain(S("d"))], [Plain(S("e"))]]], [[S("u")], []]])],
     {}, "\\begin{description}\n\\tightlist\n\\item[t]\nd\n\ne\n\\item[u]\n\\end{description}"),
    ("definition list loose", [I("DefinitionList", [[[S("t")], [[Para(S("d"))]]]])], {},
     "\\begin{description}\n\\item[t]\nd\n\\end{description}"),
    ("quoted list in latex stays a quote", [I("BlockQuote", [Bullet([Plain(S("a"))])])], {},
     "\\begin{quote}\n\\begin{itemize}\n\\tightlist\n\\item\n  a\n\\end{itemize}\n\\end{quote}"),
]


@pytest.mark.parametrize("name,blocks,opts,expected", LIST_CASES, ids=[c[0] for c in LIST_CASES])
def test_lists(name, blocks, opts, expected):
    run_cases(LIST_CASES)(name, blocks, opts, expected)


# ---- headings ---------------------------------------------------------------------------------

HEADER_CASES = [
    ("levels", [Header(1, [S("a")]), Header(5, [S("e")])], {}, "\\section{a}\n\n\\subparagraph{e}"),
    ("level 6 is a paragraph", [Header(6, [S("f")], A("id6"))], {}, "f"),
    ("level 0 is a paragraph", [Header(0, [S("z")])], {}, "z"),
    ("label", [Header(2, W("A b"), A("sec 1"))], {}, "\\subsection{A b}\\label{secux201}"),
    ("unnumbered", [Header(1, [S("Intro")], A("intro", ["unnumbered"]))], {},
     "\\section*{Intro}\\label{intro}\n\\addcontentsline{toc}{section}{Intro}"),
    ("texorpdfstring", [Header(1, [I("Emph", [S("A")])])], {}, "\\section{\\texorpdfstring{\\emph{A}}{A}}"),
    ("short title without note", [Header(1, [S("T"), Note(Para(S("n")))])], {},
     "\\section[T]{\\texorpdfstring{T\\footnote{n}}{T}}"),
    ("span anchor in heading", [Header(1, [Span([S("x")], A("s"))])], {},
     "\\section{\\texorpdfstring{\\protect\\hypertarget{s}{}{x}}{x}}"),
    ("code in heading is texttt", [Header(1, [S("a"), SP, Code("x|y", A("", ["rust"]))])],
     {"highlight_style": "pygments"}, "\\section{\\texorpdfstring{a \\texttt{x\\textbar{}y}}{a x\\textbar y}}"),
    ("code in heading with listings", [Header(1, [Code("x")])], {"idiomatic_highlight": True},
     "\\section{\\texorpdfstring{\\texttt{x}}{x}}"),
    ("long heading wraps at spaces", [Header(1, W("aaaa bbbb cccc"))], {"columns": 12},
     "\\section{aaaa\nbbbb cccc}"),
]


@pytest.mark.parametrize("name,blocks,opts,expected", HEADER_CASES, ids=[c[0] for c in HEADER_CASES])
def test_headers(name, blocks, opts, expected):
    run_cases(HEADER_CASES)(name, blocks, opts, expected)


# ---- inlines ----------------------------------------------------------------------------------

INLINE_CASES = [
    ("emph strong", [S("a"), SP, I("Emph", [S("b")]), I("Strong", [S("c")])], {}, "a \\emph{b}\\textbf{c}"),
    ("underline strikeout", [I("Underline", [S("u")]), I("Strikeout", [S("s")])], {}, "\\ul{u}\\st{s}"),
    ("super sub smallcaps", [I("Superscript", [S("1")]), I("Subscript", [S("2")]), I("SmallCaps", [S("c")])], {},
     "\\textsuperscript{1}\\textsubscript{2}\\textsc{c}"),
    ("quotes smart", [Quoted("DoubleQuote", [S("a")]), SP, Quoted("SingleQuote", [S("b")])], {},
     "``a'' `b'"),
    ("quotes not smart", [Quoted("DoubleQuote", [S("a")])], {"to": "latex-smart"}, "\u201ca\u201d"),
    ("thin space after quote", [Quoted("DoubleQuote", [S("a")]), S("\u2019s")], {}, "``a''\\,'s"),
    ("cite writes its inlines", [I("Cite", [[], [S("[@a]")]]), I("Cite", [[], []])], {}, "{[}@a{]}"),
    ("inline code", [Code("a_b {c}")], {}, "\\texttt{a\\_b\\ \\{c\\}}"),
    ("line break", [S("a"), LB, S("b")], {}, "a\\\\\nb"),
    ("soft break", [S("a"), SB, S("b")], {}, "a b"),
    ("soft break preserved", [S("a"), SB, S("b")], {"wrap": "preserve"}, "a\nb"),
    ("math", [Math("InlineMath", "x^2"), SP, Math("DisplayMath", "y")], {}, "\\(x^2\\) \\[y\\]"),
    ("math in soul", [I("Strikeout", [Math("InlineMath", "x"), Math("DisplayMath", "y")])], {},
     "\\st{$x$$$y$$}"),
    ("raw inline", [I("RawInline", ["LaTeX", "\\x{}"]), I("RawInline", ["html", "<b>"])], {}, "\\x{}"),
    ("span", [Span([S("a")]), Span([S("b")], A("s", ["c"]))], {}, "{a}\\protect\\phantomsection\\label{s}{b}"),
    ("link", [Link([S("here")], "http://x.org/a b#c%d")], {}, "\\href{http://x.org/a\\%20b\\#c\\%d}{here}"),
    ("url", [Link([S("http://x.org")], "http://x.org")], {}, "\\url{http://x.org}"),
    ("url percent decoded label", [Link([S("http://x.org/é")], "http://x.org/%C3%A9")], {},
     "\\url{http://x.org/\\%C3\\%A9}"),
    ("mailto", [Link([S("me@x.org")], "mailto:me@x.org")], {}, "\\href{mailto:me@x.org}{\\nolinkurl{me@x.org}}"),
    ("internal link", [Link([S("see")], "#sec 1")], {}, "\\hyperref[secux201]{see}"),
    ("link with id", [Link([S("a")], "#b", attr=A("l"))], {}, "\\protect\\phantomsection\\label{l}\\hyperref[b]{a}"),
    ("strikeout link", [I("Strikeout", [Link([S("a")], "http://x"), SP, Math("InlineMath", "x")])], {},
     "\\st{\\mbox{\\href{http://x}{a}} $x$}"),
    ("image svg", [Image([], "pic.SVG", attr=A(kv=[("width", "50%")]))], {},
     "\\includesvg[width=0.5\\linewidth,height=\\textheight,keepaspectratio]{pic.SVG}"),
    ("image unsized", [Image([S("A")], "a b.png")], {},
     "\\roruzubounded{\\includegraphics[keepaspectratio,alt={A}]{a\\%20b.png}}"),
    ("image both sizes", [Image([], "x.png", attr=A(kv=[("width", "2in"), ("height", "1in")]))], {},
     "\\includegraphics[width=2in,height=1in]{x.png}"),
    ("image pixels", [Image([], "x.png", attr=A(kv=[("width", "300"), ("height", "300px")]))], {},
     "\\includegraphics[width=3.125in,height=3.125in]{x.png}"),
    ("image cm upper", [Image([], "x.png", attr=A(kv=[("height", " 2.50CM ")]))], {},
     "\\includegraphics[width=\\linewidth,height=2.5CM,keepaspectratio]{x.png}"),
    ("image bad sizes", [Image([], "x.png", attr=A(kv=[("width", "3 cm"), ("height", "-1in")]))], {},
     "\\roruzubounded{\\includegraphics[keepaspectratio]{x.png}}"),
    ("image height percent", [Image([], "x.png", attr=A(kv=[("height", "50%")]))], {},
     "\\includegraphics[width=\\linewidth,height=0.5\\textheight,keepaspectratio]{x.png}"),
    ("note two paragraphs", [S("a"), Note(Para(S("p")), Para(S("q")))], {}, "a\\footnote{p\n\n  q}"),
    ("note ending in code", [Note(Para(S("p")), CodeBlock("x\n"))], {},
     "\\footnote{p\n\n\\begin{Verbatim}\nx\n\\end{Verbatim}\n}"),
    ("empty note", [Note()], {}, "\\footnote{}"),
]


@pytest.mark.parametrize("name,inlines,opts,expected", INLINE_CASES, ids=[c[0] for c in INLINE_CASES])
def test_inlines(name, inlines, opts, expected):
    run_cases(INLINE_CASES)(name, [Para(*inlines)], opts, expected)


# ---- escaping ---------------------------------------------------------------------------------

ESCAPE_CASES = [
    # (text, smart, expected)
    ("a<b", False, "a\\textless b"),
    ("a<1", False, "a\\textless1"),
    ("a<", False, "a\\textless{}"),
    ("a<\u00a0", False, "a\\textless{}~"),
    ("#$%&_{}", False, "\\#\\$\\%\\&\\_\\{\\}"),
    ("[x]^", False, "{[}x{]}\\^{}"),
    ("a>b'c\\d|e~f", False, "a\\textgreater b\\textquotesingle c\\textbackslash d\\textbar e\\textasciitilde f"),
    ("\\\u00e9", False, "\\textbackslash \u00e9"),
    ("--", False, "-\\/-"),
    ("---", False, "-\\/-\\/-"),
    ("-\u2013", True, "-\\/--"),
    ("-\u2013", False, "-\u2013"),
    ("\u2014 \u2026x", True, "--- \\ldots x"),
    ("\u2026", False, "\u2026"),
    ("\u201c\u2018quoted\u2019\u201d", True, "``\\,`quoted'\\,''"),
    ("\u201c\u2018quoted\u2019\u201d", False, "\u201c\u2018quoted\u2019\u201d"),
    ("`x\"", False, "`x\""),
]


@pytest.mark.parametrize("text,smart,expected", ESCAPE_CASES)
def test_escaping(text, smart, expected):
    check(render([Plain(S(text))], "latex+smart" if smart else "latex-smart"), expected)


def test_code_escaping():
    check(render([Plain(Code("a b`<x"))]), "\\texttt{a\\ b\\textasciigrave{}\\textless{}x}")


# ---- wrapping ---------------------------------------------------------------------------------

def test_wrap_modes():
    inl = W("aaa bbb ccc ddd") + [SB] + W("eee fff")
    check(render([Para(*inl)], columns=8), "aaa bbb\nccc ddd\neee fff")
    check(render([Para(*inl)], columns=0), "aaa\nbbb\nccc\nddd\neee\nfff")
    check(render([Para(*inl)], wrap="none", columns=8), "aaa bbb ccc ddd eee fff")
    check(render([Para(*inl)], wrap="preserve", columns=8), "aaa bbb ccc ddd\neee fff")


def test_list_items_fill_two_narrower():
    inl = W("aa bb cc")
    check(render([Bullet([Plain(*inl)])], columns=7), "\\begin{itemize}\n\\tightlist\n\\item\n  aa bb\n  cc\n"
          "\\end{itemize}")


def test_note_and_link_pieces_never_break():
    out = render([Para(*W("a b"), Note(Para(*W("x y z"))), SP, Link(W("c d"), "http://e"))], columns=3)
    check(out, "a\nb\\footnote{x\n  y\n  z}\n\\href{http://e}{c\nd}")


# ---- code -------------------------------------------------------------------------------------

HL = {"highlight_style": "pygments"}
LST = {"idiomatic_highlight": True}

CODE_CASES = [
    ("verbatim", [CodeBlock("a\n")], {}, "\\begin{verbatim}\na\n\\end{verbatim}"),
    ("verbatim keeps second line feed", [CodeBlock("a\n\n")], {}, "\\begin{verbatim}\na\n\n\\end{verbatim}"),
    ("verbatim with id", [CodeBlock("x", A("my code"))], {},
     "\\protect\\phantomsection\\label{myux20code}%\n\\begin{verbatim}\nx\n\\end{verbatim}"),
    ("no class with highlighting", [CodeBlock("x")], HL, "\\begin{verbatim}\nx\n\\end{verbatim}"),
    ("highlighted", [CodeBlock("let x = 1;", A("", ["rust"]))], HL,
     "\\begin{Shaded}\n\\begin{Highlighting}[]\n\\KeywordTok{let}\\NormalTok{ x }\\OperatorTok{=} "
     "\\DecValTok{1}\\OperatorTok{;}\n\\end{Highlighting}\n\\end{Shaded}"),
    ("unknown language plain tokens", [CodeBlock("a_b\n\n  \n#", A("x", ["nosuchlanguage"]))], HL,
     "\\protect\\phantomsection\\label{x}%\n\\begin{Shaded}\n\\begin{Highlighting}[]\n\\NormalTok{a\\_b}\n\n"
     "  \n\\NormalTok{\\#}\n\\end{Highlighting}\n\\end{Shaded}"),
    ("numbered from 5", [CodeBlock("x", A("", ["nosuch", "numberLines"], [("startFrom", "5")]))], HL,
     "\\begin{Shaded}\n\\begin{Highlighting}[numbers=left,,firstnumber=5,]\n\\NormalTok{x}\n"
     "\\end{Highlighting}\n\\end{Shaded}"),
    ("numbered bad start", [CodeBlock("x", A("", ["number-lines"], [("startFrom", "0x")]))], HL,
     "\\begin{Shaded}\n\\begin{Highlighting}[numbers=left,,]\n\\NormalTok{x}\n\\end{Highlighting}\n"
     "\\end{Shaded}"),
    ("token escapes", [CodeBlock("#%&'-<~>\\^_`{}$", A("", ["nosuch"]))], HL,
     "\\begin{Shaded}\n\\begin{Highlighting}[]\n\\NormalTok{\\#\\%\\&\\textquotesingle{}{-}\\textless{}"
     "\\textasciitilde{}\\textgreater{}\\textbackslash{}\\^{}\\_\\textasciigrave{}\\{\\}$}\n"
     "\\end{Highlighting}\n\\end{Shaded}"),
    ("listings", [CodeBlock("x", A("", ["Python", "numberLines"],
                                   [("startFrom", "3"), ("frame", "single"), ("caption", "A b")]))], LST,
     "\\begin{lstlisting}[language=Python, numbers=left, firstnumber=3, frame=single, caption={A b}]\nx\n"
     "\\end{lstlisting}"),
    ("listings c++ and label", [CodeBlock("x", A("a b", ["c++"], [("k", "")]))], LST,
     "\\begin{lstlisting}[language={C++}, k={}, label=aux20b]\nx\n\\end{lstlisting}"),
    ("listings no options", [CodeBlock("x", A("", ["Haskell-literate"]))], LST,
     "\\begin{lstlisting}\nx\n\\end{lstlisting}"),
    ("listings start 1 unnumbered", [CodeBlock("x", A("", [], [("startFrom", "+1")]))], LST,
     "\\begin{lstlisting}[firstnumber=1]\nx\n\\end{lstlisting}"),
    ("inline highlighted bar", [Para(Code("a|b", A("", ["rust"])))], HL,
     "\\VERB|\\NormalTok{a}\\OperatorTok{\\VerbBar{}}\\NormalTok{b}|"),
    ("inline unknown language", [Para(Code("a", A("", ["nosuch"])))], HL, "\\texttt{a}"),
    ("inline listings delimiter", [Para(Code("x!y", A("", ["c"])))], LST,
     "\\passthrough{\\lstinline[language=C]\"x!y\"}"),
    ("inline listings plain", [Para(Code("a b"))], LST, "\\passthrough{\\lstinline!a b!}"),
    ("note code highlighted", [Para(Note(CodeBlock("x", A("", ["nosuch"]))))], HL,
     "\\footnote{\\begin{Shaded}\n\\begin{Highlighting}[]\n\\NormalTok{x}\n\\end{Highlighting}\n"
     "\\end{Shaded}\n}"),
]


@pytest.mark.parametrize("name,blocks,opts,expected", CODE_CASES, ids=[c[0] for c in CODE_CASES])
def test_code(name, blocks, opts, expected):
    run_cases(CODE_CASES)(name, blocks, opts, expected)


LISTINGS_NAMES = [
    ("abap", "ABAP"), ("acsl", "ACSL"), ("ada", "Ada"), ("algol", "Algol"), ("ant", "Ant"),
    ("assembler", "Assembler"), ("awk", "Awk"), ("bash", "bash"), ("c", "C"), ("c++", "{C++}"),
    ("cil", "CIL"), ("clean", "Clean"), ("cobol", "Cobol"), ("comal80", "Comal80"),
    ("command.com", "{command.com}"), ("commonlisp", "Lisp"), ("comsol", "Comsol"), ("cpp", "{C++}"),
    ("cs", "C"), ("csh", "csh"), ("delphi", "Delphi"), ("eiffel", "Eiffel"), ("elan", "Elan"),
    ("erlang", "erlang"), ("euphoria", "Euphoria"), ("fortran", "Fortran"), ("gap", "GAP"), ("gcl", "GCL"),
    ("gnuassembler", "Assembler"), ("gnuplot", "Gnuplot"), ("go", "Go"), ("hansl", "hansl"),
    ("haskell", "Haskell"), ("html", "HTML"), ("idl", "IDL"), ("inform", "inform"), ("java", "Java"),
    ("jvmis", "JVMIS"), ("ksh", "ksh"), ("latex", "TeX"), ("lingo", "Lingo"), ("lisp", "Lisp"),
    ("llvm", "LLVM"), ("logo", "Logo"), ("lua", "Lua"), ("make", "make"), ("makefile", "make"),
    ("mathematica", "Mathematica"), ("matlab", "Matlab"), ("mercury", "Mercury"), ("metapost", "MetaPost"),
    ("miranda", "Miranda"), ("mizar", "Mizar"), ("ml", "ML"), ("modula2", "{Modula-2}"),
    ("monobasic", "Basic"), ("mupad", "MuPAD"), ("nastran", "NASTRAN"), ("oberon2", "{Oberon-2}"),
    ("objective-c", "C"), ("objectivec", "C"), ("ocaml", "Caml"), ("ocl", "OCL"), ("octave", "Octave"),
    ("oz", "Oz"), ("pascal", "Pascal"), ("perl", "Perl"), ("php", "PHP"), ("plasm", "Plasm"),
    ("pli", "{PL/I}"), ("postscript", "PostScript"), ("pov", "POV"), ("prolog", "Prolog"),
    ("promela", "Promela"), ("pstricks", "PSTricks"), ("purebasic", "Basic"), ("python", "Python"),
    ("r", "R"), ("reduce", "Reduce"), ("rexx", "Rexx"), ("rsl", "RSL"), ("ruby", "Ruby"), ("s", "S"),
    ("sas", "SAS"), ("scala", "Scala"), ("scilab", "Scilab"), ("sh", "sh"), ("shelxl", "SHELXL"),
    ("simula", "Simula"), ("sparql", "SPARQL"), ("sql", "SQL"), ("swift", "Swift"), ("tcl", "tcl"),
    ("tex", "TeX"), ("vbscript", "VBScript"), ("verilog", "Verilog"), ("vhdl", "VHDL"), ("vrml", "VRML"),
    ("xml", "XML"), ("xslt", "XSLT"),
]


def test_listings_names():
    assert len(LISTINGS_NAMES) == 100
    blocks = [CodeBlock("x", A("", [name.upper() if i % 2 else name])) for i, (name, _) in enumerate(LISTINGS_NAMES)]
    blocks += [CodeBlock("x", A("", [c])) for c in ["", "pytho", "pythonx", "Ä", "C++ "]]
    got = render(blocks, **LST).split("\n\n")
    want = ["\\begin{lstlisting}[language=%s]\nx\n\\end{lstlisting}" % lst for _, lst in LISTINGS_NAMES]
    want += ["\\begin{lstlisting}\nx\n\\end{lstlisting}"] * 5
    assert got == want


# ---- tables -----------------------------------------------------------------------------------

def sales_table():
    return Table(
        [Col("AlignLeft"), Col("AlignRight"), Col()],
        head=[Row([Cell([Plain(S("Item"))]), Cell([Plain(S("Q1"))]), Cell([Plain(S("Q2"))])])],
        bodies=[Body([
            Row([Cell([Plain(S("Apples"))], rs=2), Cell([Plain(S("1"))]), Cell([Plain(S("2"))])]),
            Row([Cell([Plain(S("3"))]), Cell([Plain(S("4"))])]),
            Row([Cell([Plain(S("Total"))], cs=2), Cell([Plain(S("10"))])]),
        ])],
        foot=[Row([Cell([Plain(S("Sum"))]), Cell([Plain(S("x"))]), Cell([Plain(S("y"))])])],
        caption=[Plain(S("Sales"))], attr=A("t1"))


def test_table_example():
    check(render([sales_table()]), "\n".join([
        "\\begin{longtable}[]{@{}lrl@{}}",
        "\\caption{Sales}\\label{t1}\\tabularnewline",
        "\\toprule\\noalign{}", "Item & Q1 & Q2 \\\\", "\\midrule\\noalign{}", "\\endfirsthead",
        "\\toprule\\noalign{}", "Item & Q1 & Q2 \\\\", "\\midrule\\noalign{}", "\\endhead",
        "\\midrule\\noalign{}", "Sum & x & y \\\\", "\\bottomrule\\noalign{}", "\\endlastfoot",
        "\\multirow{2}{*}{Apples} & 1 & 2 \\\\",
        "& 3 & 4 \\\\",
        "\\multicolumn{2}{@{}l}{%", "Total} & 10 \\\\",
        "\\end{longtable}"]))


def test_table_without_caption():
    t = sales_table()
    t["c"][1] = [None, []]
    check(render([t]), "\n".join([
        "{\\def\\LTcaptype{none} % do not increment counter",
        "\\begin{longtable}[]{@{}lrl@{}}",
        "\\toprule\\noalign{}", "Item & Q1 & Q2 \\\\", "\\midrule\\noalign{}", "\\endhead",
        "\\midrule\\noalign{}", "Sum & x & y \\\\", "\\bottomrule\\noalign{}", "\\endlastfoot",
        "\\multirow{2}{*}{Apples} & 1 & 2 \\\\",
        "& 3 & 4 \\\\",
        "\\multicolumn{2}{@{}l}{%", "Total} & 10 \\\\",
        "\\end{longtable}",
        "}"]))


def test_table_explicit_widths():
    t = Table([Col(width=0.3), Col("AlignCenter", 0.7)],
              head=[Row([Cell([Plain(S("h"))]), Cell([])])],
              bodies=[Body([Row([Cell([Plain(S("w"))], cs=2)]),
                            Row([Cell([Plain(S("r"))], "AlignRight", rs=3), Cell([Para(S("p")), Para(S("q"))])])])])
    check(render([t]), "\n".join([
        "{\\def\\LTcaptype{none} % do not increment counter",
        "\\begin{longtable}[]{@{}",
        "  >{\\raggedright\\arraybackslash}p{(\\linewidth - 2\\tabcolsep) * \\real{0.3000}}",
        "  >{\\centering\\arraybackslash}p{(\\linewidth - 2\\tabcolsep) * \\real{0.7000}}@{}}",
        "\\toprule\\noalign{}",
        "\\begin{minipage}[b]{\\linewidth}\\raggedright",
        "h",
        "\\end{minipage} & \\begin{minipage}[b]{\\linewidth}\\centering",
        "\\end{minipage} \\\\",
        "\\midrule\\noalign{}",
        "\\endhead",
        "\\bottomrule\\noalign{}",
        "\\endlastfoot",
        "\\multicolumn{2}{@{}>{\\raggedright\\arraybackslash}p{(\\linewidth - 2\\tabcolsep) * \\real{1.0000} "
        "+ 2\\tabcolsep}@{}}{%",
        "w} \\\\",
        "\\multirow{1}{=}{\\raggedleft\\arraybackslash r} & \\begin{minipage}[t]{\\linewidth}\\centering",
        "p",
        "",
        "q",
        "\\end{minipage} \\\\",
        "\\end{longtable}",
        "}"]).replace("\\multirow{1}{=}{\\raggedleft\\arraybackslash r}", "r"))


def test_multirow_right_aligned_is_ragged_left():
    t = Table([Col("AlignRight", 0.5), Col(width=0.5)],
              bodies=[Body([Row([Cell([Plain(S("r"))], rs=3), Cell([Plain(S("a"))])]),
                            Row([Cell([Plain(S("b"))])]), Row([Cell([Plain(S("c"))])])])])
    out = render([t])
    assert "\\multirow{3}{=}{\\raggedleft\\arraybackslash r} & a \\\\" in out
    assert "& b \\\\\n& c \\\\" in out


def test_multirow_span_clamped_to_section():
    t = Table([Col(), Col()],
              bodies=[Body([Row([Cell([Plain(S("r"))], rs=2**62), Cell([Plain(S("a"))])]),
                            Row([Cell([Plain(S("b"))])])])],
              foot=[Row([Cell([Plain(S("f"))], rs=5)])])
    out = render([t])
    # A span beyond 32 bits is read as 1, as the placement reads it.
    assert "\nr & a \\\\\nb \\\\" in out
    assert "\nf \\\\" in out and "multirow{5}" not in out
    t["c"][4][0][3][0][1][0][2] = 5
    assert "\\multirow{2}{*}{r} & a \\\\\n& b \\\\" in render([t])


def test_table_equal_widths_and_vtop():
    t = Table([Col(), Col(), Col()], bodies=[Body([Row([Cell([Plain(S("a"), LB, S("b"))]),
                                                         Cell([Para(S("p")), Para(S("q"))]), Cell([])])])])
    check(render([t]), "\n".join([
        "{\\def\\LTcaptype{none} % do not increment counter",
        "\\begin{longtable}[]{@{}",
        "  >{\\raggedright\\arraybackslash}p{(\\linewidth - 4\\tabcolsep) * \\real{0.3333}}",
        "  >{\\raggedright\\arraybackslash}p{(\\linewidth - 4\\tabcolsep) * \\real{0.3333}}",
        "  >{\\raggedright\\arraybackslash}p{(\\linewidth - 4\\tabcolsep) * \\real{0.3333}}@{}}",
        "\\toprule\\noalign{}", "\\endhead", "\\bottomrule\\noalign{}", "\\endlastfoot",
        "\\vtop{\\hbox{\\strut a}\\hbox{\\strut b}} &",
        "\\begin{minipage}[t]{\\linewidth}\\raggedright",
        "p", "", "q", "\\end{minipage} & \\\\",
        "\\end{longtable}", "}"]))


def test_table_odd_shapes():
    empty_row = Table([Col()], bodies=[Body([Row([])])])
    assert "\n \\\\\n" in render([empty_row])
    no_columns = Table([], bodies=[Body([Row([Cell([Plain(S("a"))])])])])
    out = render([no_columns])
    assert "\\begin{longtable}[]{@{}l@{}}" in out and "\n \\\\\n" in out
    complex_no_columns = Table([], bodies=[Body([Row([Cell([CodeBlock("x")])])])])
    assert "\\begin{longtable}[]{@{}\n@{}}" in render([complex_no_columns])
    missing_width = Table([Col(width=0.5), Col()], bodies=[Body([Row([Cell([Plain(S("a"))])])])])
    assert "\\real{0.0000}}@{}}" in render([missing_width])
    caption_without_text = Table([Col()], caption=[CodeBlock("x")])
    assert "\\caption{}\\tabularnewline" in render([caption_without_text])


def test_table_row_wrapping():
    t = Table([Col()] * 4, bodies=[Body([Row([Cell([Plain(S(w * 4))]) for w in "abcd"])])])
    assert "aaaa & bbbb & cccc &\ndddd \\\\" in render([t], columns=20)
    for wrap in ("none", "preserve"):
        assert "aaaa & bbbb & cccc & dddd \\\\" in render([t], columns=20, wrap=wrap)


def test_table_caption_short_and_code():
    t = Table([Col()], caption=[Plain(S("Long"), SP, Code("x", A("", ["rust"])))], short=[S("Short")])
    assert "\\caption[Short]{Long \\texttt{x}}\\tabularnewline" in render([t], **HL)


# ---- standalone -------------------------------------------------------------------------------

def test_standalone_template_parts():
    meta = {"title": {"t": "MetaInlines", "c": [S("T")]},
            "abstract": {"t": "MetaBlocks", "c": [Para(S("Abs"))]},
            "author": {"t": "MetaList", "c": [{"t": "MetaInlines", "c": [S("A")]},
                                              {"t": "MetaInlines", "c": [S("B")]}]}}
    out = convert("json", "latex", doc([Para(S("body"))], meta), standalone=True, toc=True, toc_depth=2,
                  number_sections=True,
                  variables=[("colorlinks", "true"), ("geometry", "margin=1in"), ("fontfamily", "palatino"),
                             ("linestretch", "1.5"), ("lof", "true"), ("lot", "true"),
                             ("header-includes", "\\usepackage{x}")])
    for line in ["\\documentclass[\n]{article}", "\\usepackage[]{palatino}", "\\usepackage[margin=1in]{geometry}",
                 "\\setstretch{1.5}", "\\setcounter{secnumdepth}{5}", "  colorlinks=true,",
                 "  linkcolor={Maroon},", "  urlcolor={Blue},", "  pdftitle={T},", "  pdfauthor={A; B},",
                 "\\VerbatimFootnotes\n\\urlstyle{same}\n\\usepackage{x}", "\\title{T}", "\\author{A \\and B}",
                 "\\maketitle", "\\begin{abstract}\nAbs\n\\end{abstract}", "\\setcounter{tocdepth}{2}",
                 "\\tableofcontents", "\\listoffigures\n\\listoftables\nbody\n\\end{document}"]:
        assert line in out, line
    assert "hidelinks" not in out and "\\usepackage{lmodern}" not in out


def test_standalone_defaults_and_macros():
    plain = convert("json", "latex", doc([Para(S("x"))]), standalone=True)
    assert "  hidelinks,\n  pdfcreator={brenk}}" in plain
    assert "\\newcommand*\\roruzubounded[1]" in plain
    for package in ["soul", "multirow", "array", "calc", "fancyvrb", "svg"]:
        assert "\n\\usepackage{%s}\n" % package in plain, package
    assert "\\PassOptionsToPackage{dvipsnames}{xcolor}\n\\usepackage{xcolor}" in plain
    assert plain.index("\\usepackage{hyperref}") < plain.index("\\VerbatimFootnotes")
    assert "listings" not in plain and "\\begin{Shaded}" not in plain and "\\title" not in plain
    lst = convert("json", "latex", doc([Para(S("x"))]), standalone=True, idiomatic_highlight=True)
    assert "\\usepackage{listings}\n\\newcommand{\\passthrough}[1]{#1}" in lst
    hl = convert("json", "latex", doc([CodeBlock("x", A("", ["rust"]))]), standalone=True, **HL)
    assert "\\newenvironment{Shaded}" in hl and "\\newcommand{\\KeywordTok}" in hl
    assert plain.startswith("\\documentclass[\n]{article}\n\\usepackage{amsmath,amssymb}\n\\usepackage{lmodern}\n")


def test_caller_template_and_variables():
    out = convert("json", "latex", doc([Para(S("b"))]), standalone=True,
                  template="$if(x)$[$x$]$endif$$body$", variables=[("x", "v")])
    assert out == "[v]b"


def test_metadata_renders_as_latex():
    meta = {"title": {"t": "MetaInlines", "c": [I("Emph", [S("a_b")])]}}
    out = convert("json", "latex", doc([], meta), standalone=True)
    assert "\\title{\\emph{a\\_b}}" in out and "pdftitle={a\\_b}," in out


def test_markdown_input():
    out = convert("markdown", "latex", "# Hi {#h}\n\nSee [it](#h) and `x`.\n")
    check(out, "\\section{Hi}\\label{h}\n\nSee \\hyperref[h]{it} and \\texttt{x}.")


# ---- hostile content --------------------------------------------------------------------------

HOSTILE_CASES = [
    ("verbatim closing text",
     [CodeBlock("x \\end{verbatim}\\textbf{y}\n  *z\n\n[w]")], {},
     "{\\ttfamily\\noindent\n\\mbox{}x\\ \\textbackslash{}end\\{verbatim\\}\\textbackslash{}textbf\\{y\\}\\\\\n"
     "\\mbox{}\\ \\ *z\\\\\n\\mbox{}\\\\\n{[}w{]}}".replace("\\mbox{}x", "x")),
    ("verbatim closing in note",
     [Para(Note(CodeBlock("\\end{Verbatim}")))], {},
     "\\footnote{{\\ttfamily\\noindent\n\\mbox{}\\textbackslash{}end\\{Verbatim\\}}\n}"),
    ("verbatim other closing stays verbatim", [CodeBlock("\\end{Verbatim}")], {},
     "\\begin{verbatim}\n\\end{Verbatim}\n\\end{verbatim}"),
    ("listings closing text", [CodeBlock("*\\end{lstlisting}", A("", ["c"]))], LST,
     "{\\ttfamily\\noindent\n\\mbox{}*\\textbackslash{}end\\{lstlisting\\}}"),
    ("listings odd keys and label",
     [CodeBlock("x", A("a]{b}", [], [("st]yle,x=", "v"), ("}{", "w"), ("cap", "a]b,c={d}")]))], LST,
     "\\begin{lstlisting}[stylex=v, cap={a{]}b,c=\\{d\\}}, label=aux5dux7bbux7d]\nx\n\\end{lstlisting}"),
    ("inline listings falls back", [Para(Code("a%b"), Code("{"), Code("\\x"), Code("^~"), Code("a\u0001"))], LST,
     "\\texttt{a\\%b}\\texttt{\\{}\\texttt{\\textbackslash{}x}\\texttt{\\^{}\\textasciitilde{}}"
     "\\texttt{a}"),
    ("inline listings all delimiters", [Para(Code("!\"'()*+,-./:;<=>?@"))], LST,
     "\\texttt{!\"\\textquotesingle{}()*+,-./:;\\textless{}=\\textgreater{}?@}"),
    ("internal link to odd id", [Header(1, [S("h")], A("a#b%c[d]^e{f}`g|h")),
                                 Para(Link([S("l")], "#a#b%c[d]^e{f}`g|h"))], {},
     "\\section{h}\\label{aux23bux25cux5bdux5dux5eeux7bfux7dux60gux7ch}\n\n"
     "\\hyperref[aux23bux25cux5bdux5dux5eeux7bfux7dux60gux7ch]{l}"),
]


@pytest.mark.parametrize("name,blocks,opts,expected", HOSTILE_CASES, ids=[c[0] for c in HOSTILE_CASES])
def test_hostile(name, blocks, opts, expected):
    run_cases(HOSTILE_CASES)(name, blocks, opts, expected)


def test_beamer_only_attributes_ignored_in_latex():
    cols = Div([Div([Para(S("a"))], A("", ["column"], [("width", "nan%")]))],
               A("", ["columns"], [("totalwidth", "1cm]\\x")]))
    check(render([cols]), "a")


# ---- deep trees -------------------------------------------------------------------------------

def nested(open_, close, leaf, depth):
    return open_ * depth + leaf + close * depth


def test_deep_definitions_and_divs_render():
    def make(depth):
        defs = nested('{"t":"DefinitionList","c":[[[{"t":"Str","c":"t"}],[[', "]]]]}",
                      '{"t":"Plain","c":[{"t":"Str","c":"d"}]}', depth)
        divs = nested('{"t":"Div","c":[["a",[],[]],[', "]]}", '{"t":"Plain","c":[{"t":"Str","c":"x"}]}', depth)
        return '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[%s,%s]}' % (defs, divs)

    depth = 10000
    out = growth.scaled(make, lambda text: convert("json", "latex", text), depth // 4)
    # LaTeX nests six list environments at most: deeper definition lists are written flat.
    assert out.count("\\begin{description}") == 6 and out.count("\\label{a}") == depth
    assert out.count("\\textbf{t}") == depth - 6 and "\nd\n" in out


def test_deep_quotes_and_inlines_render():
    def make(depth):
        quotes = nested('{"t":"BlockQuote","c":[', "]}", '{"t":"Para","c":[{"t":"Str","c":"deep"}]}', depth)
        emph = nested('{"t":"Emph","c":[', "]}", '{"t":"Str","c":"deep"}', depth)
        return '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[%s,{"t":"Para","c":[%s]}]}' % (quotes, emph)

    depth = 20000
    out = growth.scaled(make, lambda text: convert("json", "latex", text, wrap="none"), depth // 4)
    # LaTeX nests six list environments at most: deeper quotations stand without one.
    assert out.count("\\begin{quote}") == 6 and out.count("deep") == 2 and out.count("\\emph{") == depth


@pytest.mark.parametrize("open_,close,leaf,flat", [
    ('{"t":"BulletList","c":[[', "]]}", '{"t":"Plain","c":[{"t":"Str","c":"x"}]}', True),
    ('{"t":"Para","c":[{"t":"Note","c":[', "]}]}", '{"t":"Para","c":[{"t":"Str","c":"x"}]}', False),
    ('{"t":"OrderedList","c":[[1,{"t":"DefaultStyle"},{"t":"DefaultDelim"}],[[', "]]]}",
     '{"t":"Plain","c":[{"t":"Str","c":"x"}]}', True),
])
def test_deep_lists_and_notes_meet_the_budget(open_, close, leaf, flat):
    def make(depth):
        return '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[%s]}' % nested(open_, close, leaf, depth)

    depth = 25000
    out = growth.scaled(make, growth.outcome(lambda text: convert("json", "latex", text)), depth // 4)
    if flat:
        # Lists past LaTeX's nesting limit are written flat, without indentation: the output
        # stays within a few bytes a level instead of growing with the square of the depth.
        assert isinstance(out, str)
        assert len(out) < 30 * depth and out.count("\\item") == 4 and "~x\n" in out
        return
    assert isinstance(out, RuntimeError)
    assert str(out) == "rendering this document would produce output far larger than the document itself"


def test_moderately_deep_lists_still_render():
    text = '{"roruzu-api-version":[1,23,1,2],"meta":{},"blocks":[%s]}' % nested(
        '{"t":"BulletList","c":[[', "]]}", '{"t":"Plain","c":[{"t":"Str","c":"x"}]}', 40)
    out = convert("json", "latex", text)
    # Four itemize environments nest; the lists inside them are written flat.
    assert out.count("\\begin{itemize}") == 4 and out.count("\\textbullet{}") == 36
    assert "\n" + "  " * 4 + "\\textbullet{}~x\n" in out


def test_empty_document():
    assert render([]) == ""


# ---- compiling with pdflatex ------------------------------------------------------------------

def tiny_png(width, height):
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + b"\x80\x20\x20" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


ODD_ID = "odd#%[x]^{y}`|z é"


def corpus():
    """One document that uses every construct, with hostile code and attributes."""
    rust = A("", ["rust"])
    inl = [
        I("Emph", [S("emph")]), SP, I("Strong", [S("strong")]), SP, I("Underline", W("under line")), SP,
        I("Strikeout", W("struck") + [SP, Link([S("link")], "http://x.org"), SP, Math("InlineMath", "x^2")]), SP,
        I("Superscript", [S("sup")]), I("Subscript", [S("sub")]), SP, I("SmallCaps", [S("Caps")]), SP,
        Quoted("DoubleQuote", [S("dq")]), S("\u2019s"), SP, Quoted("SingleQuote", [S("sq")]), SP,
        I("Cite", [[], [S("[@cite]")]]), SP, Code("co_de", rust), SP, Code("a%b{c"), SP, Code("}"), SP,
        Code("x!y"), SP, S("a<b>c\\d|e~f^g#h$i&j_k{l}m[n]o--p\u2014q\u2026r\u00e9"), LB,
        Math("DisplayMath", "\\int_0^1 f"), SP, I("RawInline", ["latex", "\\LaTeX{}"]), SP,
        Link([S("to odd")], "#" + ODD_ID), SP, Link([S("http://x.org/a b")], "http://x.org/a b"), SP,
        Link([S("me@x.org")], "mailto:me@x.org"), SP, Link([S("id link")], "#sec-a", attr=A("lnk")), SP,
        Note(Para(S("note")), CodeBlock("x \\end{Verbatim} y\nline", rust), Para(S("after"))), SP,
        Note(CodeBlock("\\end{Verbatim}\\textbf{NOTEBOLD}")), SP,
        Span([S("span")], A("sp an")), SP, Span([S("plain span")]), SP,
        Image([S("alt")], "img.png"), SP, Image([], "img.png", attr=A(kv=[("width", "50%")])), SP,
        Image([], "img.png", attr=A(kv=[("width", "1in"), ("height", "20px")])), SP,
        Image([], "wide.png"),
    ]
    table = sales_table()
    wide = Table([Col(width=0.3), Col("AlignCenter", 0.4), Col("AlignRight", 0.3)],
                 head=[Row([Cell([Plain(S("h1"))]), Cell([Plain(S("h2"))]), Cell([])])],
                 bodies=[Body([Row([Cell([Plain(S("r"))], "AlignRight", rs=2), Cell([Plain(S("w"))], cs=2)]),
                               Row([Cell([Para(S("p")), Para(S("q"), Note(Para(S("cell note"))))]),
                                    Cell([Plain(Code("cell code", rust))])])])],
                 caption=[Plain(S("Wide"), SP, Code("cap", rust))], attr=A("tab:w"))
    vt = Table([Col(), Col()], bodies=[Body([Row([Cell([Plain(S("a"), LB, S("b"))]),
                                                  Cell([CodeBlock("in cell")])])])])
    return [
        Header(1, [S("Section A")], A("sec-a")),
        Header(2, [S("Emph"), SP, I("Emph", [S("sub")]), Note(Para(S("heading note")))], A(ODD_ID)),
        Header(3, [S("Code"), SP, Code("x|y", rust)], A("c")),
        Header(4, [S("Four")]), Header(5, [S("Five")], A("", ["unnumbered"])), Header(6, [S("Six")]),
        Para(*inl),
        I("LineBlock", [[], [S("line")], [], [S("\u00a0indented")]]),
        I("BlockQuote", [Para(S("quoted")), Bullet([Plain(S("qa"))])]),
        Ordered([[Plain(S("one"))], [Ordered([[Ordered([[Ordered([[Plain(S("deep"))]], 2, "UpperAlpha",
                                                                   "TwoParens")]], 1, "LowerRoman")]], 3,
                                             "LowerAlpha", "OneParen")]], 5, "Decimal", "Period"),
        Bullet([Para(S("loose")), Para(S("item"))], []),
        I("DefinitionList", [[[S("term"), SP, I("Emph", [S("e")])], [[Para(S("def"))], [Plain(S("two"))]]]]),
        I("HorizontalRule"),
        table, wide, vt,
        Figure([Plain(Image([S("fig")], "img.png"))], [Plain(S("Figure"), SP, Code("f", rust))], A("fig:a")),
        Div([Para(S("in div"))], A("div id")),
        I("RawBlock", ["latex", "\\medskip"]),
        CodeBlock("fn main() { let s = \"\\\\end{verbatim}\"; }", A("code-1", ["rust", "numberLines"],
                                                                     [("startFrom", "3")])),
        CodeBlock("x \\end{verbatim}\\textbf{BOLD}\n  *star\n\n[opt]"),
        CodeBlock("\\end{lstlisting}\\textbf{LSTBOLD}", A("", ["c"])),
        CodeBlock("plain {code} % here", A("lst id]", ["Python"], [("{fr]ame,", "single"), ("caption", "a]b,c={d}"),
                                                                  ("}{", "w")])),
    ]


def pdflatex(tex, tmp_path):
    import shutil
    import subprocess
    if not shutil.which("pdflatex"):
        pytest.skip("pdflatex not installed")
    (tmp_path / "doc.tex").write_text(tex, encoding="utf-8")
    (tmp_path / "img.png").write_bytes(tiny_png(4, 3))
    (tmp_path / "wide.png").write_bytes(tiny_png(2000, 10))
    run = subprocess.run(["pdflatex", "-halt-on-error", "-no-shell-escape", "-interaction=nonstopmode", "doc.tex"],
                         cwd=tmp_path, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    # The captured log is not written next to the job: hyperref reads doc.out.
    log = run.stdout.decode("utf-8", "replace")
    assert run.returncode == 0, log[-3000:]
    if not shutil.which("pdftotext"):
        return None
    text = subprocess.run(["pdftotext", "-enc", "UTF-8", "doc.pdf", "-"], cwd=tmp_path, capture_output=True,
                          timeout=120).stdout.decode("utf-8", "replace")
    return text


@pytest.mark.parametrize("form,opts", [
    ("highlighted", {"highlight_style": "pygments"}),
    ("listings", {"idiomatic_highlight": True}),
    ("verbatim", {"no_highlight": True}),
])
def test_corpus_compiles(form, opts, tmp_path):
    meta = {"title": {"t": "MetaInlines", "c": [S("Corpus"), SP, I("Emph", [S("title")])]},
            "author": {"t": "MetaInlines", "c": [S("Someone")]},
            "date": {"t": "MetaInlines", "c": [S("today")]},
            "abstract": {"t": "MetaBlocks", "c": [Para(S("Abstract"))]}}
    tex = convert("json", "latex", doc(corpus(), meta), standalone=True, toc=True, number_sections=True,
                  variables=[("colorlinks", "true"), ("lof", "true"), ("lot", "true")], **opts)
    text = pdflatex(tex, tmp_path)
    if text is None:
        return
    flat = "".join(text.split())  # listings set code in spaced columns
    for shown in ["SectionA", "strong", "BOLD", "LSTBOLD", "NOTEBOLD", "a%b{c", "plain{code}%here",
                  "deep", "Apples", "cellnote", "indiv", "Abstract"]:
        assert shown in flat, shown
    assert "textbf{BOLD}" in flat and "textbf{LSTBOLD}" in flat


def test_minipage_with_line_break_ends_in_strut():
    t = Table([Col(width=1.0)], bodies=[Body([Row([Cell([Para(S("a"), LB, S("b")), Para(S("c"))])])])])
    assert "\\begin{minipage}[t]{\\linewidth}\\raggedright\na\\\\\nb\n\nc\\strut\n\\end{minipage} \\\\" in render([t])
