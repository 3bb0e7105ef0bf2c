"""The LaTeX reader's block constructs, metadata, references, citations, links and images
through convert('latex', 'json', ...), with the compact forms of test_latex_reader."""

import json

import pytest

from zurezor import convert
import growth
from test_latex_reader import blocks_of, count, latex, nesting  # noqa: E402
from test_markdown_inlines import same  # noqa: E402

CASES = [
    # Headings
    ("starred section", "latex", "\\section*{Intro}", "H1{#intro.unnumbered}['Intro']"),
    ("label after the title is reserved", "latex", "\\section{A}\\label{intro}\n\n\\section{Intro}",
     "H1{#intro}['A']H1{#intro-1}['Intro']"),
    ("label inside the title", "latex", "\\section{A\\label{x} b}", "H1{#x}['A',_,'b']"),
    ("levels with chapter", "latex", "\\chapter{C}\\section{S}", "H1{#c}['C']H2{#s}['S']"),
    ("levels with part", "latex", "\\part{P}\\section{S}\\subparagraph{T}",
     "H1{#p}['P']H3{#s}['S']H7{#t}['T']"),
    ("part in a comment counts", "latex", "% \\part*{x}\n\\section{S}", "H3{#s}['S']"),
    ("commands that yield nothing keep the next heading", "latex", "\\vspace{1em}\n\n\\section{S}",
     "H1{#s}['S']"),
    ("partial does not count", "latex", "\\partial\n\n\\section{S}", "H1{#s}['S']"),
    ("default levels", "latex", "\\chapter{C}", "H1{#c}['C']"),
    ("short title dropped", "latex", "\\section[short]{Long}", "H1{#long}['Long']"),
    ("heading without title", "latex", "\\section x", "H1{#section}[]P['x']"),
    ("repeated titles numbered", "latex", "\\section{A}\\section{A}", "H1{#a}['A']H1{#a-1}['A']"),
    ("gfm identifiers", "latex+gfm_auto_identifiers", "\\section{A B!}", "H1{#a-b}['A',_,'B!']"),
    ("no identifiers", "latex-auto_identifiers", "\\section{A}", "H1['A']"),
    ("heading ends a paragraph", "latex", "text \\section{A} more", "P['text']H1{#a}['A']P['more']"),
    # Lists
    ("itemize", "latex", "\\begin{itemize}\\item a\n\\item b\\end{itemize}", "UL[(P['a'])(P['b'])]"),
    ("enumerate drops its option", "latex", "\\begin{enumerate}[a)] \\item x \\end{enumerate}",
     "OL1DefaultStyleDefaultDelim[(P['x'])]"),
    ("item labels dropped", "latex", "\\begin{itemize}\\item[-] a\\end{itemize}", "UL[(P['a'])]"),
    ("material before the first item", "latex", "\\begin{itemize} x \\item a\\end{itemize}",
     "UL[(P['a'])]"),
    ("nested lists", "latex", "\\begin{itemize}\\item a\\begin{enumerate}\\item b\\end{enumerate}\\end{itemize}",
     "UL[(P['a']OL1DefaultStyleDefaultDelim[(P['b'])])]"),
    ("description", "latex", "\\begin{description}\\item[Term] Def\\end{description}",
     "DL[('Term':P['Def'])]"),
    ("description without term", "latex", "\\begin{description}\\item Def\\end{description}",
     "DL[(:P['Def'])]"),
    # Environments
    ("quote family", "latex", "\\begin{quote}a\\end{quote}\\begin{verse}b\\end{verse}",
     "BQ[P['a']]BQ[P['b']]"),
    ("centred material", "latex", "\\begin{center}c\\end{center}\\begin{flushright}r\\end{flushright}",
     "Div{.center}[P['c']]Div{.flushright}[P['r']]"),
    ("minipage drops width", "latex", "\\begin{minipage}[t]{3cm}m\\end{minipage}", "Div{.minipage}[P['m']]"),
    ("unknown environment", "latex", "\\begin{theorem}T\\end{theorem}", "Div{.theorem}[P['T']]"),
    ("unknown environment raw", "latex+raw_tex", "\\begin{theorem}T\\end{theorem}",
     "Raw(latex)'\\begin{theorem}T\\end{theorem}'"),
    ("equation at block level is math", "latex", "\\begin{equation}x\\end{equation}",
     "DM'\\begin{equation}\nx\n\\end{equation}'"),
    # Verbatim
    ("verbatim keeps markers", "latex", "\\begin{verbatim}\n\\end{itemize} {x}\n\\end{verbatim}",
     "CB'\\end{itemize} {x}'"),
    ("lstlisting language", "latex", "\\begin{lstlisting}[language=Fortran]\nx\n\\end{lstlisting}",
     "CB{.fortran language=Fortran}'x'"),
    ("minted language", "latex", "\\begin{minted}[linenos]{Python}\nx\n\\end{minted}", "CB{.python}'x'"),
    ("Verbatim options", "latex", "\\begin{Verbatim}[numbers=left]\nx\n\\end{Verbatim}",
     "CB{ numbers=left}'x'"),
    ("unclosed verbatim", "latex", "\\begin{verbatim}\nx\n", "CB'x'"),
    # Floats
    ("figure", "latex", "\\begin{figure}[h]\\centering\\includegraphics{f}\\caption{C}\\label{fig:c}\\end{figure}",
     "Fig{#fig:c}[Plain['C']|Plain[Img(f)[]]]"),
    ("figure label in caption", "latex", "\\begin{figure}\\caption{C\\label{l}}\\end{figure}",
     "Fig{#l}[Plain['C']|]"),
    ("wrapfigure", "latex", "\\begin{wrapfigure}{r}{3cm}x\\end{wrapfigure}", "Fig[|P['x']]"),
    ("caption ends a paragraph in a float", "latex", "\\begin{figure}a \\caption{C}\\end{figure}",
     "Fig[Plain['C']|P['a']]"),
    ("caption inline outside floats", "latex", "a \\caption{C} b", "'a',_,'b'"),
    ("table float without tabular", "latex", "\\begin{table}\\caption{C}x\\end{table}", "'x'"),
    # Metadata and commands skipped
    ("metadata leaves no blocks", "latex", "\\title{T}\\author{A}\\date{D}x", "'x'"),
    ("title inside a paragraph is an unknown command", "latex", "x \\title{T}", "'x'"),
    ("input and include read no file", "latex", "\\input{/etc/passwd}\\include{x}y", "'y'"),
    # References, citations, links, images
    ("label span", "latex", "a\\label{x}", "'a',Span{#x label=x}[]"),
    ("ref", "latex", "\\ref{sec:a}", "Link{ reference-type=ref reference=sec:a}(#sec:a)['[sec:a]']"),
    ("ref types", "latex", "\\Cref{x}\\autoref{x}\\eqref{x}\\cref{a,b}",
     "Link{ reference-type=ref+Label reference=x}(#x)['[x]'],"
     "Link{ reference-type=ref+label reference=x}(#x)['[x]'],"
     "Link{ reference-type=eqref reference=x}(#x)['[x]'],"
     "Link{ reference-type=ref+label reference=a,b}(#a,b)['[a,b]']"),
    ("ref without group", "latex", "\\ref x", "'x'"),
    ("two options", "latex", "\\citep[see][p. 3]{a, b}",
     "Cite(a:2:0:'see'/;b:2:0:/'p.',_,'3';)[Raw(latex)'\\citep[see][p. 3]{a, b}']"),
    ("one option is the suffix", "latex", "\\citet[p. 5]{k}",
     "Cite(k:0:0:/'p.',_,'5';)[Raw(latex)'\\citet[p. 5]{k}']"),
    ("no keys", "latex", "\\cite{ , }x", "'x'"),
    ("url", "latex", "\\url{a/c\\_d\\%20} \\url{a\\b}",
     "Link{.uri}(a/c_d%20)['a/c_d%20'],_,Link{.uri}(a\\b)['a\\b']"),
    ("nolinkurl", "latex", "\\nolinkurl{x}", "Link{.uri}(x)['x']"),
    ("href", "latex", "\\href{u}{see \\emph{this}}", "Link(u)['see',_,Emph['this']]"),
    ("image sizes", "latex", "\\includegraphics[width=0.5\\textwidth,height=3cm,angle=90]{pic.png}",
     "Img{ width=50% height=3cm}(pic.png)['image']"),
    ("image percentages", "latex",
     "\\includegraphics[width=1\\linewidth,height=0.05\\textheight]{a}"
     "\\includegraphics[width=0.333\\textwidth,height=2.50\\textwidth]{b}",
     "Img{ width=100% height=5%}(a)['image'],Img{ width=33.3% height=250%}(b)['image']"),
    ("image width kept as written", "latex",
     "\\includegraphics[width=.5\\textwidth]{p}\\includegraphics[width=\\textwidth]{q}"
     "\\includegraphics[width={0.5}\\textwidth]{r}",
     "Img{ width=.5\\textwidth}(p)['image'],Img{ width=\\textwidth}(q)['image'],"
     "Img{ width={0.5}\\textwidth}(r)['image']"),
]

CITE_COMMANDS = ["cite", "citep", "citet", "citealp", "citealt", "citeyear", "citeauthor", "textcite",
                 "parencite", "footcite", "autocite"]


@pytest.mark.parametrize("name,fmt,text,expected", CASES, ids=[c[0] for c in CASES])
def test_cases(name, fmt, text, expected):
    same(latex(text, fmt), expected)


@pytest.mark.parametrize("command", CITE_COMMANDS)
def test_citation_commands(command):
    mode = 0 if command in ("citet", "textcite", "citeauthor") else 2
    raw = "Raw(latex)'\\%s%%s{k}'" % command
    same(latex("\\%s{k}" % command), "Cite(k:%d:0:/;)[%s]" % (mode, raw % ""))
    same(latex("\\%s[s]{k}" % command), "Cite(k:%d:0:/'s';)[%s]" % (mode, raw % "[s]"))
    same(latex("\\%s[p][s]{k}" % command), "Cite(k:%d:0:'p'/'s';)[%s]" % (mode, raw % "[p][s]"))


def test_metadata():
    doc = json.loads(convert("latex", "json",
                             "\\title{The \\emph{T}}\\author{Ann \\and Bob}\\date{}\n"
                             "\\begin{document}\\begin{abstract}Ab\\end{abstract}x\\end{document}"))
    assert doc["meta"] == {
        "title": {"t": "MetaInlines", "c": [{"t": "Str", "c": "The"}, {"t": "Space"},
                                            {"t": "Emph", "c": [{"t": "Str", "c": "T"}]}]},
        "author": {"t": "MetaList", "c": [{"t": "MetaInlines", "c": [{"t": "Str", "c": "Ann"}]},
                                          {"t": "MetaInlines", "c": [{"t": "Str", "c": "Bob"}]}]},
        "date": {"t": "MetaInlines", "c": []},
        "abstract": {"t": "MetaBlocks", "c": [{"t": "Para", "c": [{"t": "Str", "c": "Ab"}]}]},
    }
    assert json.loads(convert("latex", "json", "\\author{}"))["meta"] == {"author": {"t": "MetaList", "c": []}}


def test_image_inside_a_figure_has_no_description():
    same(latex("\\begin{figure}\\includegraphics{f}\\end{figure}"), "Fig[|Plain[Img(f)[]]]")


def test_starred_includegraphics_keeps_its_image():
    same(latex("\\includegraphics*[width=0.5\\textwidth]{pic.png} x"),
         "Img{ width=50%}(pic.png)['image'],_,'x'")


def test_three_hundred_nested_quotes():
    doc = blocks_of("\\begin{quote}" * 300 + "word" + "\\end{quote}" * 300)
    # 255 nested quotations; the deeper ones are empty quotations inside the 255th.
    assert nesting(doc, "BlockQuote") == 256
    assert "word" not in json.dumps(doc)
    assert count(doc, "BlockQuote") == 300


def test_nested_floats_stop_at_the_depth_limit():
    doc = blocks_of("\\begin{figure}" * 300 + "x" + "\\end{figure}" * 300)
    assert nesting(doc, "Figure") <= 256


# Hostile inputs: (name, input of size n, n). Each is read at n and 4n and must take about
# linear time; n is chosen so the smaller input takes a few tens of milliseconds.
N = 25000
PATHOLOGICAL = [
    ("nested figures", lambda n: "\\begin{figure}" * n + "x" + "\\end{figure}" * n, N),
    ("nested tables", lambda n: "\\begin{table}" * n, N),
    ("nested lists", lambda n: "\\begin{itemize}\\item " * n + "x", N),
    ("nested descriptions", lambda n: "\\begin{description}\\item[" * n, N),
    ("nested unknown environments", lambda n: "\\begin{foo}" * n + "x", N),
    ("nested quotes", lambda n: "\\begin{quote}" * n, N),
    ("many headings", lambda n: "\\section{A}" * n, N),
    ("unclosed heading groups", lambda n: "\\section{" * n, 4 * N),
    ("many labels", lambda n: "\\label{a}" * n, N),
    ("many citations", lambda n: "\\cite[a][b]{c,d}" * n, 5000),
    ("unclosed verbatim", lambda n: "\\begin{verbatim}" + "\\end{verbati" * n, 60000),
    ("authors", lambda n: "\\author{" + "a \\and " * n + "}", N),
    ("minipages", lambda n: "\\begin{minipage}[" * n, 4 * N),
    ("stray items", lambda n: "\\item[" * n, 8 * N),
]


def read_both(text):
    return [convert(fmt, "json", text) for fmt in ("latex", "latex+raw_tex")]


@pytest.mark.parametrize("name,make,n", PATHOLOGICAL, ids=[p[0] for p in PATHOLOGICAL])
def test_pathological(name, make, n):
    growth.scales(make, read_both, n)


# ---- tabulars --------------------------------------------------------------------------------

def table(text, fmt="latex"):
    """Columns, head rows and body rows of the only table, each cell as align/span:text."""
    from test_markdown_inlines import show
    blocks = [b for b in blocks_of(text, fmt) if b["t"] == "Table"]
    assert len(blocks) == 1, blocks
    t = blocks[0]["c"]

    def cells(row):
        out = []
        for c in row[1]:
            content = ""
            for b in c[4]:
                content += ("Plain[" + show(b["c"]) + "]") if b["t"] == "Plain" else b["t"]
            out.append("%s/%d%s" % (c[1]["t"][5:], c[3], ":" + content if content else ""))
        return " | ".join(out)

    cols = " ".join(c[0]["t"][5:] for c in t[2])
    return (cols, [cells(r) for r in t[3][1]], [cells(r) for r in t[4][0][3]])


def P(s):
    return "Plain['%s']" % s


TABLES = [
    ("rules make a header", "\\begin{tabular}{|l|c|r|} \\hline A & B & C \\\\ \\hline 1 & 2 & 3 \\\\ \\hline \\end{tabular}",
     ("Left Center Right", ["Default/1:%s | Default/1:%s | Default/1:%s" % (P("A"), P("B"), P("C"))],
      ["Default/1:%s | Default/1:%s | Default/1:%s" % (P("1"), P("2"), P("3"))])),
    ("no rule no header", "\\begin{tabular}{ll} A & B \\\\ 1 & 2 \\end{tabular}",
     ("Left Left", [], ["Default/1:%s | Default/1:%s" % (P("A"), P("B")),
                        "Default/1:%s | Default/1:%s" % (P("1"), P("2"))])),
    ("rule after the only row", "\\begin{tabular}{ll} A & B \\\\ \\hline\\end{tabular}",
     ("Left Left", ["Default/1:%s | Default/1:%s" % (P("A"), P("B"))], [])),
    ("dashed rule does not make a header", "\\begin{tabular}{l} A \\\\ \\hdashline B \\end{tabular}",
     ("Left", [], ["Default/1:%s" % P("A"), "Default/1:%s" % P("B")])),
    ("cmidrule makes a header", "\\begin{tabular}{l} A \\\\ \\cmidrule(lr){1-2} B \\end{tabular}",
     ("Left", ["Default/1:%s" % P("A")], ["Default/1:%s" % P("B")])),
    ("multicolumn", "\\begin{tabular}{lll} \\multicolumn{2}{c}{X} & Y \\end{tabular}",
     ("Left Left Left", [], ["Center/2:%s | Default/1:%s" % (P("X"), P("Y"))])),
    ("multicolumn zero is a plain cell", "\\begin{tabular}{ll} \\multicolumn{0}{c}{X} & Y \\end{tabular}",
     ("Left Left", [], ["Default/1 | Default/1:%s" % P("Y")])),
    ("padding", "\\begin{tabular}{lll} a \\end{tabular}",
     ("Left Left Left", [], ["Default/1:%s | Default/1 | Default/1" % P("a")])),
    ("more cells than columns", "\\begin{tabular}{l} a & b \\end{tabular}",
     ("Left", [], ["Default/1:%s | Default/1:%s" % (P("a"), P("b"))])),
    ("column specifications", "\\begin{tabular}{p{3cm}*{3}{c}>{\\bfseries}r@{}} a & b \\end{tabular}",
     ("Left Right", [], ["Default/1:%s | Default/1:%s" % (P("a"), P("b"))])),
    ("braces keep ampersands", "\\begin{tabular}{ll} {a & b} & c \\end{tabular}",
     ("Left Left", [], ["Default/1:Plain[Span['a',_,'&',_,'b']] | Default/1:%s" % P("c")])),
    ("row break in braces splits", "\\begin{tabular}{l} {a \\\\ b} \\end{tabular}",
     ("Left", [], ["Default/1:Plain[Span['a']]", "Default/1:Plain['b}']"])),
    ("no specification no padding", "\\begin{tabular} a & b \\\\ c \\end{tabular}",
     ("", [], ["Default/1:%s | Default/1:%s" % (P("a"), P("b")), "Default/1:%s" % P("c")])),
    # Faults mended
    ("comment after a row end", "\\begin{tabular}{ll} A & B \\\\ % note\nC & D \\\\ \\end{tabular}",
     ("Left Left", [], ["Default/1:%s | Default/1:%s" % (P("A"), P("B")),
                        "Default/1:%s | Default/1:%s" % (P("C"), P("D"))])),
    ("escaped percent stays", "\\begin{tabular}{l} 5\\% \\end{tabular}", ("Left", [], ["Default/1:%s" % P("5%")])),
    ("row break arguments dropped", "\\begin{tabular}{l} A \\\\[2pt] B \\\\* C \\end{tabular}",
     ("Left", [], ["Default/1:%s" % P("A"), "Default/1:%s" % P("B"), "Default/1:%s" % P("C")])),
    ("environment in a cell", "\\begin{tabular}{l} \\begin{itemize}\\item a\\end{itemize} after \\end{tabular}",
     ("Left", [], ["Default/1:BulletListPara"])),
    ("huge span clamped", "\\begin{tabular}{lll} a & \\multicolumn{99999999999999999999}{r}{Z} \\end{tabular}",
     ("Left Left Left", [], ["Default/1:%s | Right/2:%s" % (P("a"), P("Z"))])),
    ("span over a full row", "\\begin{tabular}{ll} a & b & \\multicolumn{5}{l}{c} \\end{tabular}",
     ("Left Left", [], ["Default/1:%s | Default/1:%s | Left/1:%s" % (P("a"), P("b"), P("c"))])),
]


@pytest.mark.parametrize("name,text,expected", TABLES, ids=[t[0] for t in TABLES])
def test_tabulars(name, text, expected):
    assert table(text) == expected


def test_table_float_captions_its_table():
    doc = blocks_of("\\begin{table}\\caption{C}\\label{t}\\begin{tabular}{l}a\\end{tabular}\\end{table}")
    t = doc[0]["c"]
    assert doc[0]["t"] == "Table"
    assert t[0] == ["t", [], []]
    assert t[1] == [None, [{"t": "Plain", "c": [{"t": "Str", "c": "C"}]}]]


def test_key_values():
    same(latex("\\begin{lstlisting}[width=3cm, height = 2cm ,keepaspectratio]\nx\n\\end{lstlisting}"),
         "CB{ width=3cm height=2cm keepaspectratio=}'x'")


def test_cell_macros_share_the_document_budget():
    # A macro that doubles without end, in every cell: the cells draw on one budget, so a
    # hundred times the rows takes about as long, not a hundred times as long.
    def make(rows):
        return "\\newcommand\\d{\\d\\d}\n\\begin{tabular}{ll}" + "\\d & \\d \\\\" * rows + "\\end{tabular}"
    growth.scales(make, lambda text: convert("latex", "json", text), 10, factor=100)


TABLE_PATHOLOGICAL = [
    ("wide specification over short rows", lambda n: "\\begin{tabular}{" + "l" * n + "}" + "x\\\\" * n + "\\end{tabular}", N),
    ("unclosed row break arguments", lambda n: "\\begin{tabular}{l}" + "\\\\[" * n, 4 * N),
    ("many cells", lambda n: "\\begin{tabular}{l}" + "a&" * n + "\\end{tabular}", N),
    ("many rules", lambda n: "\\begin{tabular}{l}" + "\\hline(" * n, 4 * N),
    ("nested tabulars", lambda n: "\\begin{tabular}{l}" * n + "x", 500),
]


@pytest.mark.parametrize("name,make,n", TABLE_PATHOLOGICAL, ids=[p[0] for p in TABLE_PATHOLOGICAL])
def test_table_pathological(name, make, n):
    growth.scales(make, lambda text: convert("latex", "json", text), n)


def test_huge_multicolumn_count():
    # A span wider than any table is read without building its cells.
    text = "\\begin{tabular}{l}\\multicolumn{99999999999999999999}{c}{x}\\end{tabular}"
    assert blocks_of(text)[0]["t"] == "Table"


# ---- Markdown through the LaTeX writer and back ------------------------------------------------

ROUND_TRIP = """# Intro {#intro}

## Second part

Some *emph* and **strong** text with a [link](https://example.org/a_b) and a note.[^1]

- one
- two

1. first
2. second

```
print(1)
```

![alt](pic.png){width=50%}

[^1]: The note.
"""


def collect(blocks, kind):
    out, stack = [], [blocks]
    while stack:
        x = stack.pop()
        if isinstance(x, list):
            stack.extend(reversed(x))
        elif isinstance(x, dict):
            if x.get("t") == kind:
                out.append(x["c"])
            stack.extend(reversed(list(x.values())))
    return out


def test_markdown_round_trip_through_latex():
    tex = convert("markdown", "latex", ROUND_TRIP)
    a = json.loads(convert("markdown", "json", ROUND_TRIP))["blocks"]
    b = json.loads(convert("latex", "json", tex))["blocks"]
    heads = lambda bs: [(h[0], h[1][0]) for h in collect(bs, "Header")]
    assert heads(b) == heads(a) == [(1, "intro"), (2, "second-part")]
    assert [len(x) for x in collect(b, "BulletList")] == [2]
    assert [len(x[1]) for x in collect(b, "OrderedList")] == [2]
    assert [c[1] for c in collect(b, "CodeBlock")] == ["print(1)"]
    assert [l[2][0] for l in collect(b, "Link")] == ["https://example.org/a_b"]
    assert [dict(i[0][2]).get("width") for i in collect(b, "Image")] == ["50%"]
    assert len(collect(b, "Note")) == 1


def test_markdown_table_round_trip_through_latex():
    md = "| A | B |\n|---|---|\n| 1 | 2 |\n"
    tex = convert("markdown", "latex", md)
    assert collect(json.loads(convert("latex", "json", tex))["blocks"], "Table")



ITEM = "\\begin{itemize}\\item a\\end{itemize}"
BLOCK_GROUPS = [
    ("group with a table", "{\\def\\LTcaptype{none} % no number\n\\begin{longtable}{ll} A & B \\\\ \\end{longtable}\n}",
     "Table[]"),
    ("group with a list", "{" + ITEM + "}", "UL[(P['a'])]"),
    ("text after the group is a paragraph", "{" + ITEM + "} b", "UL[(P['a'])]P['b']"),
    ("definitions end with the group", "{\\def\\x{Q}\\begin{itemize}\\item \\x\\end{itemize}}\\x",
     "UL[(P['Q'])]"),
    ("nested groups", "{{" + ITEM + "}}", "UL[(P['a'])]"),
    ("headings share identifiers", "\\section{A}{\\section{A}" + ITEM + "}\\section{A}",
     "H1{#a}['A']H1{#a-1}['A']UL[(P['a'])]H1{#a-2}['A']"),
    ("inline groups unchanged", "{\\bf x} and {\\em y}", "Span[Strong['x']],_,'and',_,Span[Emph['y']]"),
    ("math environment stays inline", "{\\begin{equation}x\\end{equation}}",
     "Span[DM'\\begin{equation}\nx\n\\end{equation}']"),
    ("unknown environment stays inline", "{\\begin{x}a\\end{x}}", "Span['a']"),
    ("environment in a comment", "{x % \\begin{itemize}\n}", "Span['x',SB]"),
    ("group inside a paragraph", "a {" + ITEM + "}", "'a',_,Span['a']"),
    ("unclosed group", "{" + ITEM, "Span['a']"),
]


@pytest.mark.parametrize("name,text,expected", BLOCK_GROUPS, ids=[g[0] for g in BLOCK_GROUPS])
def test_block_groups(name, text, expected):
    same(latex(text), expected)


BLOCK_GROUP_PATHOLOGICAL = [
    ("nested block groups", lambda n: "{" * n + ITEM + "}" * n, 5000),
    ("unclosed block groups", lambda n: "{" * n + ITEM, 16 * N),
    ("many block groups", lambda n: ("{" + ITEM + "}") * n, 7500),
    ("groups left open by ends", lambda n: "{\\end{x}" * n, 4 * N),
    ("environments in open groups", lambda n: "{\\begin{x}{" * n, 60000),
    ("lists in open groups", lambda n: "{\\begin{itemize}{" * n, 60000),
    ("lists in groups left open by ends", lambda n: "{\\begin{itemize}\\end{x}" * n, 40000),
]


@pytest.mark.parametrize("name,make,n", BLOCK_GROUP_PATHOLOGICAL, ids=[p[0] for p in BLOCK_GROUP_PATHOLOGICAL])
def test_block_group_pathological(name, make, n):
    for out in growth.scaled(make, read_both, n):
        json.loads(out)

SKIPPED = ["par", "input", "include", "newpage", "bigskip", "medskip", "smallskip", "appendix", "noindent",
           "geometry", "maketitle", "clearpage", "cleardoublepage", "pagebreak", "centering", "raggedleft",
           "raggedright", "pagestyle", "thispagestyle", "pagenumbering", "setlength", "setcounter",
           "addtocounter", "mainmatter", "frontmatter", "backmatter", "printindex", "usepackage",
           "RequirePackage", "documentclass", "hypersetup", "newtheorem", "theoremstyle", "definecolor",
           "graphicspath", "captionsetup", "listoftables", "listoffigures", "tableofcontents",
           "bibliography", "bibliographystyle", "printbibliography"]
ARGS = {"definecolor": 3, "setlength": 2, "setcounter": 2, "newtheorem": 2, "addtocounter": 2}
ONE_ARG = {"input", "include", "geometry", "pagestyle", "usepackage", "hypersetup", "graphicspath",
           "theoremstyle", "captionsetup", "bibliography", "thispagestyle", "pagenumbering",
           "documentclass", "RequirePackage", "bibliographystyle"}


@pytest.mark.parametrize("name", SKIPPED)
def test_skipped_block_commands(name):
    n = ARGS.get(name, 1 if name in ONE_ARG else 0)
    text = "\\%s[o]%s\n\nrest" % (name, "{a}" * n)
    same(latex(text), "'rest'")


ENVIRONMENTS = [
    ("quotation", "BQ[P['x']]"), ("flushleft", "Div{.flushleft}[P['x']]"),
    ("figure*", "Fig[|P['x']]"), ("SCfigure", "Fig[|P['x']]"), ("marginfigure", "Fig[|P['x']]"),
    ("table*", "'x'"), ("verbatim*", "CB'x'"), ("alltt", "CB'x'"), ("lstinputlisting", "CB'x'"),
    ("comment", ""), ("document", "'x'"),
]


@pytest.mark.parametrize("env,expected", ENVIRONMENTS, ids=[e[0] for e in ENVIRONMENTS])
def test_environment_rows(env, expected):
    same(latex("\\begin{%s}x\\end{%s}" % (env, env)), expected)


@pytest.mark.parametrize("env", ["tabular*", "tabularx", "tabulary", "longtable", "supertabular", "array"])
def test_tabular_family(env):
    width = "{5cm}" if env in ("tabular*", "tabularx", "tabulary") else ""
    assert table("\\begin{%s}%s{ll} a & b \\end{%s}" % (env, width, env)) == \
        ("Left Left", [], ["Default/1:Plain['a'] | Default/1:Plain['b']"])
