#!/usr/bin/env python3
"""Writes src/readers/mathml/symbols_table.cpp: the characters the MathML converter maps to TeX,
each with its class. The Mathematical Alphanumeric Symbols block (U+1D400 to U+1D7FF) follows
one rule, read from Python's unicodedata (names and font decompositions), apart from the
exceptions listed below; the rows outside the block are listed below by class."""
import pathlib
import re
import sys
import unicodedata

CLASSES = ["Ordinary", "Operator", "Styled", "Space", "Stretchy", "Open", "Close", "DoubleBar",
           "Bar", "OpenOther", "CloseOther", "TripleBar"]
TOTALS = {"Ordinary": 257, "Operator": 584, "Styled": 942, "Space": 10, "Stretchy": 142,
          "Open": 7, "Close": 7, "DoubleBar": 1, "Bar": 1, "OpenOther": 18, "CloseOther": 35,
          "TripleBar": 1}
BLOCK_ROWS = 996
EXCEPTIONS = 45

# First line: the exceptions of the block. Then one line per class: the rows outside the block.
DATA = r"""U+1D55C "\Bbbk" (Ordinary); U+1D6A4 "\imath" (Ordinary); U+1D6A5 "\jmath" (Ordinary); U+1D6AA "\mathbf{\Gamma}" (Styled); U+1D6AB "\mathbf{\Delta}" (Styled); U+1D6AF "\mathbf{\Theta}" (Styled); U+1D6B2 "\mathbf{\Lambda}" (Styled); U+1D6B5 "\mathbf{\Xi}" (Styled); U+1D6B7 "\mathbf{\Pi}" (Styled); U+1D6BA "\mathbf{\Sigma}" (Styled); U+1D6BC "\mathbf{\Upsilon}" (Styled); U+1D6BD "\mathbf{\Phi}" (Styled); U+1D6BF "\mathbf{\Psi}" (Styled); U+1D6C0 "\mathbf{\Omega}" (Styled); U+1D6FC "\alpha" (Ordinary); U+1D6FD "\beta" (Ordinary); U+1D6FE "\gamma" (Ordinary); U+1D6FF "\delta" (Ordinary); U+1D700 "\varepsilon" (Ordinary); U+1D701 "\zeta" (Ordinary); U+1D702 "\eta" (Ordinary); U+1D703 "\theta" (Ordinary); U+1D704 "\iota" (Ordinary); U+1D705 "\kappa" (Ordinary); U+1D706 "\lambda" (Ordinary); U+1D707 "\mu" (Ordinary); U+1D708 "\nu" (Ordinary); U+1D709 "\xi" (Ordinary); U+1D70B "\pi" (Ordinary); U+1D70C "\rho" (Ordinary); U+1D70D "\varsigma" (Ordinary); U+1D70E "\sigma" (Ordinary); U+1D70F "\tau" (Ordinary); U+1D710 "\upsilon" (Ordinary); U+1D711 "\varphi" (Ordinary); U+1D712 "\chi" (Ordinary); U+1D713 "\psi" (Ordinary); U+1D714 "\omega" (Ordinary); U+1D715 "\partial" (Ordinary); U+1D716 "\epsilon" (Ordinary); U+1D717 "\vartheta" (Ordinary); U+1D718 "\varkappa" (Ordinary); U+1D719 "\phi" (Ordinary); U+1D71A "\varrho" (Ordinary); U+1D71B "\varpi" (Ordinary).
- `Ordinary` (172 rows). Rows with a TeX text: U+0023 "\#"; U+0024 "\$"; U+0025 "\%"; U+0026 "\&"; U+005C "\backslash"; U+005E "\hat{}"; U+005F "\_"; U+00A0 "~"; U+00A3 "\pounds"; U+00AC "\neg"; U+00B0 "{^\circ}"; U+00F0 "\eth"; U+0131 "\imath"; U+0237 "\jmath"; U+0300 "\grave{}"; U+0301 "\acute{}"; U+0303 "\tilde{}"; U+0304 "\bar{}"; U+0305 "\overline{}"; U+0306 "\breve{}"; U+0307 "\dot{}"; U+0308 "\ddot{}"; U+030A "\mathring{}"; U+030C "\check{}"; U+0331 "\underbar{}"; U+0332 "\underline{}"; U+0338 "\not{}"; U+0393 "\Gamma"; U+0394 "\Delta"; U+0398 "\Theta"; U+039B "\Lambda"; U+039E "\Xi"; U+03A0 "\Pi"; U+03A3 "\Sigma"; U+03A5 "\Upsilon"; U+03A6 "\Phi"; U+03A8 "\Psi"; U+03A9 "\Omega"; U+03B1 "\alpha"; U+03B2 "\beta"; U+03B3 "\gamma"; U+03B4 "\delta"; U+03B5 "\varepsilon"; U+03B6 "\zeta"; U+03B7 "\eta"; U+03B8 "\theta"; U+03B9 "\iota"; U+03BA "\kappa"; U+03BB "\lambda"; U+03BC "\mu"; U+03BD "\nu"; U+03BE "\xi"; U+03C0 "\pi"; U+03C1 "\rho"; U+03C2 "\varsigma"; U+03C3 "\sigma"; U+03C4 "\tau"; U+03C5 "\upsilon"; U+03C6 "\varphi"; U+03C7 "\chi"; U+03C8 "\psi"; U+03C9 "\omega"; U+03D1 "\vartheta"; U+03D2 "\mathrm{\Upsilon}"; U+03D5 "\phi"; U+03D6 "\varpi"; U+03DC "\digamma"; U+03F1 "\varrho"; U+03F5 "\epsilon"; U+03F6 "\backepsilon"; U+2001 "\quad"; U+2003 "\quad"; U+201C "``"; U+201D the ASCII quotation mark; U+2026 "\ldots"; U+2032 "'"; U+2033 "''"; U+2034 "'''"; U+2035 "\backprime"; U+203C "!!"; U+2047 "??"; U+2052 "./."; U+20D6 "\overleftarrow{}"; U+20D7 "\vec{}"; U+20DB "\dddot{}"; U+20DC "\ddddot{}"; U+20E1 "\overleftrightarrow{}"; U+20EE "\underleftarrow{}"; U+20EF "\underrightarrow{}"; U+210E "h"; U+210F "\hslash"; U+2111 "\Im"; U+2113 "\ell"; U+2118 "\wp"; U+211C "\Re"; U+2126 "\mathrm{\Omega}"; U+212B "\mathring{\mathrm{A}}"; U+2132 "\Finv"; U+2135 "\aleph"; U+2136 "\beth"; U+2137 "\gimel"; U+2138 "\daleth"; U+2141 "\Game"; U+219A "\nleftarrow"; U+219B "\nrightarrow"; U+21AE "\nleftrightarrow"; U+21B6 "\curvearrowleft"; U+21B7 "\curvearrowright"; U+21BA "\circlearrowleft"; U+21BB "\circlearrowright"; U+21CD "\nLeftarrow"; U+21CE "\nLeftrightarrow"; U+21CF "\nRightarrow"; U+2200 "\forall"; U+2201 "\complement"; U+2202 "\partial"; U+2203 "\exists"; U+2204 "\nexists"; U+2205 "\varnothing"; U+2206 "\mathrm{\Delta}"; U+2207 "\nabla"; U+220E "\blacksquare"; U+220F "\prod"; U+2210 "\coprod"; U+2211 "\sum"; U+221B "\sqrt[3]{}"; U+221C "\sqrt[4]{}"; U+221E "\infty"; U+2220 "\angle"; U+2221 "\measuredangle"; U+2222 "\sphericalangle"; U+222B "\int"; U+222C "\iint"; U+222D "\iiint"; U+222E "\oint"; U+2234 "\therefore"; U+2235 "\because"; U+22A4 "\top"; U+22A5 "\bot"; U+22C0 "\bigwedge"; U+22C1 "\bigvee"; U+22C2 "\bigcap"; U+22C3 "\bigcup"; U+22EF "\cdots"; U+2300 "\varnothing"; U+25A0 "\blacksquare"; U+25A1 "\square"; U+25C7 "\Diamond"; U+25CA "\lozenge"; U+25CE "\circledcirc"; U+25FB "\square"; U+25FC "\blacksquare"; U+2605 "\bigstar"; U+2660 "\spadesuit"; U+2661 "\heartsuit"; U+2662 "\diamondsuit"; U+2663 "\clubsuit"; U+266D "\flat"; U+266E "\natural"; U+266F "\sharp"; U+2A00 "\bigodot"; U+2A01 "\bigoplus"; U+2A02 "\bigotimes"; U+2A04 "\biguplus"; U+2A06 "\bigsqcup"; U+2A0C "\iiiint"; U+2A1D "\Join"; U+2B1D "\centerdot"; U+2B27 "\blacklozenge"; U+2B28 "\lozenge"; U+3008 "\langle"; U+3009 "\rangle".
- `Operator` (584 rows). Characters that stand for themselves: U+002B, U+002D, U+003C–U+003E, U+2040, U+2050, U+214B, U+220C, U+2238, U+223A–U+223B, U+223E, U+2244, U+2246, U+2249, U+224B–U+224C, U+2254–U+2255, U+2258–U+225B, U+225D–U+225F, U+2262–U+2263, U+226D, U+2274–U+2275, U+2278–U+2279, U+2284–U+2285, U+228C–U+228D, U+228F–U+2290, U+229C, U+22AB, U+22B0–U+22B1, U+22B6–U+22B7, U+22BD, U+22D5, U+22DC–U+22DD, U+22E2–U+22E5, U+22F0, U+22F2–U+22FE, U+233D, U+233F, U+25B4, U+25B6, U+25B8, U+25BE, U+25C0, U+25C2, U+25CB, U+25EB, U+27C7–U+27C9, U+27D1–U+27D4, U+27DA–U+27E5, U+27F2–U+27F4, U+2908–U+2909, U+2923–U+292A, U+2936–U+2939, U+293E–U+2941, U+2949, U+294C–U+294D, U+2963, U+2965, U+297E–U+297F, U+2982, U+29B5–U+29B9, U+29C0–U+29C1, U+29C4–U+29C8, U+29CD–U+29D7, U+29DF, U+29E1–U+29E6, U+29F4, U+29F6–U+29F7, U+29FA–U+29FB, U+29FE–U+29FF, U+2A22–U+2A2E, U+2A30–U+2A3E, U+2A40–U+2A5D, U+2A5F–U+2A73, U+2A77–U+2A7C, U+2A7F–U+2A84, U+2A8D–U+2A94, U+2A97–U+2AAE, U+2AB1–U+2AB6, U+2ABB–U+2AC4, U+2AC7–U+2ACA, U+2ACD–U+2AE0, U+2AE2–U+2AF0, U+2AF2–U+2AFB, U+2AFD–U+2AFE, U+2B30–U+2B44, U+2B47–U+2B4C. Rows with a TeX text: U+00B1 "\pm"; U+00B7 "\cdot"; U+00D7 "\times"; U+00F7 "\div"; U+2020 "\dagger"; U+2021 "\ddagger"; U+2022 "\bullet"; U+204E "\ast"; U+2208 "\in"; U+2209 "\notin"; U+220A "\in"; U+220B "\ni"; U+220D "\ni"; U+2212 "-"; U+2213 "\mp"; U+2214 "\dotplus"; U+2216 "\smallsetminus"; U+2217 "\ast"; U+2218 "\circ"; U+2219 "\bullet"; U+221D "\propto"; U+2223 "\mid"; U+2224 "\nmid"; U+2225 "\parallel"; U+2226 "\nparallel"; U+2227 "\land"; U+2228 "\vee"; U+2229 "\cap"; U+222A "\cup"; U+2236 ":"; U+2237 "::"; U+2239 "-:"; U+223C "\sim"; U+223D "\backsim"; U+2240 "\wr"; U+2241 "\nsim"; U+2242 "\eqsim"; U+2243 "\simeq"; U+2245 "\cong"; U+2247 "\ncong"; U+2248 "\approx"; U+224A "\approxeq"; U+224D "\asymp"; U+224E "\Bumpeq"; U+224F "\bumpeq"; U+2250 "\doteq"; U+2251 "\Doteq"; U+2252 "\fallingdotseq"; U+2253 "\risingdotseq"; U+2256 "\eqcirc"; U+2257 "\circeq"; U+225C "\triangleq"; U+2260 "\neq"; U+2261 "\equiv"; U+2264 "\leq"; U+2265 "\geq"; U+2266 "\leqq"; U+2267 "\geqq"; U+2268 "\lneqq"; U+2269 "\gneqq"; U+226A "\ll"; U+226B "\gg"; U+226C "\between"; U+226E "\nless"; U+226F "\ngtr"; U+2270 "\nleq"; U+2271 "\ngeq"; U+2272 "\lesssim"; U+2273 "\gtrsim"; U+2276 "\lessgtr"; U+2277 "\gtrless"; U+227A "\prec"; U+227B "\succ"; U+227C "\preccurlyeq"; U+227D "\succcurlyeq"; U+227E "\precsim"; U+227F "\succsim"; U+2280 "\nprec"; U+2281 "\nsucc"; U+2282 "\subset"; U+2283 "\supset"; U+2286 "\subseteq"; U+2287 "\supseteq"; U+2288 "\nsubseteq"; U+2289 "\nsupseteq"; U+228A "\subsetneq"; U+228B "\supsetneq"; U+228E "\uplus"; U+2291 "\sqsubseteq"; U+2292 "\sqsupseteq"; U+2293 "\sqcap"; U+2294 "\sqcup"; U+2295 "\oplus"; U+2296 "\ominus"; U+2297 "\otimes"; U+2298 "\oslash"; U+2299 "\odot"; U+229A "\circledcirc"; U+229B "\circledast"; U+229D "\circleddash"; U+229E "\boxplus"; U+229F "\boxminus"; U+22A0 "\boxtimes"; U+22A1 "\boxdot"; U+22A2 "\vdash"; U+22A3 "\dashv"; U+22A6 "\vdash"; U+22A7 "\models"; U+22A8 "\vDash"; U+22A9 "\Vdash"; U+22AA "\Vvdash"; U+22AC "\nvdash"; U+22AD "\nvDash"; U+22AE "\nVdash"; U+22AF "\nVDash"; U+22B2 "\vartriangleleft"; U+22B3 "\vartriangleright"; U+22B4 "\trianglelefteq"; U+22B5 "\trianglerighteq"; U+22B8 "\multimap"; U+22BA "\intercal"; U+22BB "\veebar"; U+22BC "\barwedge"; U+22C4 "\diamond"; U+22C5 "\cdot"; U+22C6 "\star"; U+22C7 "\divideontimes"; U+22C8 "\bowtie"; U+22C9 "\ltimes"; U+22CA "\rtimes"; U+22CB "\leftthreetimes"; U+22CC "\rightthreetimes"; U+22CD "\backsimeq"; U+22CE "\curlyvee"; U+22CF "\curlywedge"; U+22D0 "\Subset"; U+22D1 "\Supset"; U+22D2 "\Cap"; U+22D3 "\Cup"; U+22D4 "\pitchfork"; U+22D6 "\lessdot"; U+22D7 "\gtrdot"; U+22D8 "\lll"; U+22D9 "\ggg"; U+22DA "\lesseqgtr"; U+22DB "\gtreqless"; U+22DE "\curlyeqprec"; U+22DF "\curlyeqsucc"; U+22E0 "\npreceq"; U+22E1 "\nsucceq"; U+22E6 "\lnsim"; U+22E7 "\gnsim"; U+22E8 "\precnsim"; U+22E9 "\succnsim"; U+22EA "\ntriangleleft"; U+22EB "\ntriangleright"; U+22EC "\ntrianglelefteq"; U+22ED "\ntrianglerighteq"; U+22EE "\vdots"; U+22F1 "\ddots"; U+22FF "\mathsf{E}"; U+2305 "\barwedge"; U+2306 "\doublebarwedge"; U+2322 "\frown"; U+2323 "\smile"; U+25B3 "\bigtriangleup"; U+25B5 "\vartriangle"; U+25B7 "\rhd"; U+25B9 "\triangleright"; U+25BD "\bigtriangledown"; U+25BF "\triangledown"; U+25C1 "\lhd"; U+25C3 "\triangleleft"; U+27C2 "\perp"; U+29EB "\blacklozenge"; U+29F5 "\setminus"; U+2A2F "\times"; U+2A3F "\amalg"; U+2A5E "\doublebarwedge"; U+2A74 "::="; U+2A75 "=="; U+2A76 "==="; U+2A7D "\leqslant"; U+2A7E "\geqslant"; U+2A85 "\lessapprox"; U+2A86 "\gtrapprox"; U+2A87 "\lneq"; U+2A88 "\gneq"; U+2A89 "\lnapprox"; U+2A8A "\gnapprox"; U+2A8B "\lesseqqgtr"; U+2A8C "\gtreqqless"; U+2A95 "\eqslantless"; U+2A96 "\eqslantgtr"; U+2AAF "\preceq"; U+2AB0 "\succeq"; U+2AB7 "\precapprox"; U+2AB8 "\succapprox"; U+2AB9 "\precnapprox"; U+2ABA "\succnapprox"; U+2AC5 "\subseteqq"; U+2AC6 "\supseteqq"; U+2ACB "\subsetneqq"; U+2ACC "\supsetneqq".
- `Styled` (31 rows). Rows with a TeX text: U+2102 "\mathbb{C}"; U+210A "\mathcal{g}"; U+210B "\mathcal{H}"; U+210C "\mathfrak{H}"; U+210D "\mathbb{H}"; U+2110 "\mathcal{I}"; U+2112 "\mathcal{L}"; U+2115 "\mathbb{N}"; U+2119 "\mathbb{P}"; U+211A "\mathbb{Q}"; U+211B "\mathcal{R}"; U+211D "\mathbb{R}"; U+2124 "\mathbb{Z}"; U+2128 "\mathfrak{Z}"; U+212C "\mathcal{B}"; U+212D "\mathfrak{C}"; U+212F "\mathcal{e}"; U+2130 "\mathcal{E}"; U+2131 "\mathcal{F}"; U+2133 "\mathcal{M}"; U+2134 "\mathcal{o}"; U+213C "\mathbb{π}"; U+213D "\mathbb{γ}"; U+213E "\mathbb{Γ}"; U+213F "\mathbb{Π}"; U+2140 "\mathbb{∑}"; U+2145 "\mathbb{D}"; U+2146 "\mathbb{d}"; U+2147 "\mathbb{e}"; U+2148 "\mathbb{i}"; U+2149 "\mathbb{j}".
- `Space` (10 rows). Rows with a TeX text: U+0009 "\ "; U+000A "\ "; U+000D "\ "; U+0020 "\ "; U+2004 "\;"; U+2005 "\:"; U+2006 "\,"; U+2009 "\, "; U+200A "\,"; U+200B "\hspace{0pt}".
- `Stretchy` (142 rows). Characters that stand for themselves: U+219C–U+219D, U+219F, U+21A1, U+21A4–U+21A5, U+21A7–U+21A8, U+21AF, U+21B2–U+21B5, U+21B9, U+21C5, U+21D6–U+21D9, U+21DC, U+21E0–U+21F0, U+21F3, U+21F5–U+21F6, U+21FD–U+21FF, U+27F0–U+27F1, U+27FB, U+27FD–U+27FF, U+290A–U+2910, U+2912–U+2913, U+2921–U+2922, U+294E–U+2961, U+296E–U+296F, U+2B45–U+2B46, U+FE37–U+FE38. Rows with a TeX text: U+2044 "/"; U+2190 "\leftarrow"; U+2191 "\uparrow"; U+2192 "\rightarrow"; U+2193 "\downarrow"; U+2194 "\leftrightarrow"; U+2195 "\updownarrow"; U+2196 "\nwarrow"; U+2197 "\nearrow"; U+2198 "\searrow"; U+2199 "\swarrow"; U+219E "\twoheadleftarrow"; U+21A0 "\twoheadrightarrow"; U+21A2 "\leftarrowtail"; U+21A3 "\rightarrowtail"; U+21A6 "\mapsto"; U+21A9 "\hookleftarrow"; U+21AA "\hookrightarrow"; U+21AB "\looparrowleft"; U+21AC "\looparrowright"; U+21AD "\leftrightsquigarrow"; U+21B0 "\Lsh"; U+21B1 "\Rsh"; U+21BC "\leftharpoonup"; U+21BD "\leftharpoondown"; U+21BE "\upharpoonright"; U+21BF "\upharpoonleft"; U+21C0 "\rightharpoonup"; U+21C1 "\rightharpoondown"; U+21C2 "\downharpoonright"; U+21C3 "\downharpoonleft"; U+21C4 "\rightleftarrows"; U+21C6 "\leftrightarrows"; U+21C7 "\leftleftarrows"; U+21C8 "\upuparrows"; U+21C9 "\rightrightarrows"; U+21CA "\downdownarrows"; U+21CB "\leftrightharpoons"; U+21CC "\rightleftharpoons"; U+21D0 "\Leftarrow"; U+21D1 "\Uparrow"; U+21D2 "\Rightarrow"; U+21D3 "\Downarrow"; U+21D4 "\Leftrightarrow"; U+21D5 "\Updownarrow"; U+21DA "\Lleftarrow"; U+21DB "\Rrightarrow"; U+21DD "\rightsquigarrow"; U+2215 "\slash"; U+27F5 "\longleftarrow"; U+27F6 "\longrightarrow"; U+27F7 "\longleftrightarrow"; U+27F8 "\Longleftarrow"; U+27F9 "\Longrightarrow"; U+27FA "\Longleftrightarrow"; U+27FC "\longmapsto".
- `Open` (7 rows). Characters that stand for themselves: U+0028. Rows with a TeX text: U+005B "\lbrack"; U+007B "\{"; U+2308 "\lceil"; U+230A "\lfloor"; U+2329 "\langle"; U+27E8 "\langle".
- `Close` (7 rows). Characters that stand for themselves: U+0029. Rows with a TeX text: U+005D "\rbrack"; U+007D "\}"; U+2309 "\rceil"; U+230B "\rfloor"; U+232A "\rangle"; U+27E9 "\rangle".
- `DoubleBar` (1 row). Rows with a TeX text: U+2016 "\|".
- `Bar` (1 row). Characters that stand for themselves: U+007C.
- `OpenOther` (18 rows). Characters that stand for themselves: U+2772, U+27E6, U+27EA, U+27EC, U+2983, U+2985, U+2987, U+2989, U+298B, U+298D, U+298F, U+2991, U+2993, U+2995, U+2997, U+29FC. Rows with a TeX text: U+221A "\sqrt{}"; U+27EE "\lgroup".
- `CloseOther` (35 rows). Characters that stand for themselves: U+00AF, U+02C7, U+02C9, U+02CD, U+02DC, U+02F7, U+203E, U+23B4–U+23B5, U+23DC–U+23DD, U+23E0–U+23E1, U+2773, U+27E7, U+27EB, U+27ED, U+2984, U+2986, U+2988, U+298A, U+298C, U+298E, U+2990, U+2992, U+2994, U+2996, U+2998, U+29FD. Rows with a TeX text: U+007E "\sim"; U+02C6 "\hat{}"; U+0302 "\hat{}"; U+23DE "\overbrace{}"; U+23DF "\underbrace{}"; U+27EF "\rgroup".
- `TripleBar` (1 row). Characters that stand for themselves: U+2980."""

STYLES = [  # longest first: the style words that follow "MATHEMATICAL " in a name
    ("SANS-SERIF BOLD ITALIC", "\\mathbf"), ("SANS-SERIF BOLD", "\\mathbf"),
    ("SANS-SERIF ITALIC", "\\mathsf"), ("SANS-SERIF", "\\mathsf"),
    ("BOLD ITALIC", "\\mathbf"), ("BOLD SCRIPT", "\\mathcal"), ("BOLD FRAKTUR", "\\mathfrak"),
    ("BOLD", "\\mathbf"), ("ITALIC", None), ("SCRIPT", "\\mathcal"), ("FRAKTUR", "\\mathfrak"),
    ("DOUBLE-STRUCK", "\\mathbb"), ("MONOSPACE", "\\mathtt"),
]

ROW = re.compile(r'U\+([0-9A-F]+) (?:"([^"]*)"|the ASCII quotation mark)(?: \((\w+)\))?')
RUN = re.compile(r"U\+([0-9A-F]+)(?:\u2013U\+([0-9A-F]+))?")


def block_row(cp):
    name = unicodedata.name(chr(cp))
    decomposition = unicodedata.decomposition(chr(cp)).split()
    assert decomposition[0] == "<font>" and len(decomposition) == 2, (hex(cp), decomposition)
    base = chr(int(decomposition[1], 16))
    rest = name[len("MATHEMATICAL "):]
    for style, command in STYLES:
        if rest.startswith(style + " "):
            break
    else:
        raise SystemExit("no style in %s" % name)
    if command is None:  # italic: Latin letters stay bare, other letters get \mathit
        if base.isascii():
            return base, "Ordinary"
        command = "\\mathit"
    return command + "{" + base + "}", "Styled"


def read_rows():
    lines = DATA.strip().split("\n")
    rows = {}
    for m in ROW.finditer(lines[0]):
        rows[int(m.group(1), 16)] = (m.group(2), m.group(3))
    assert len(rows) == EXCEPTIONS
    for cp in range(0x1D400, 0x1D800):
        try:
            unicodedata.name(chr(cp))
        except ValueError:
            continue
        if cp not in rows:
            rows[cp] = block_row(cp)
    assert len(rows) == BLOCK_ROWS, len(rows)
    for line in lines[1:]:
        cls = re.match(r"- `(\w+)`", line).group(1)
        self_part = re.search(r"stand for themselves: (.*?)(?:\. Rows with|\.$)", line)
        if self_part:
            for m in RUN.finditer(self_part.group(1)):
                lo = int(m.group(1), 16)
                hi = int(m.group(2), 16) if m.group(2) else lo
                for cp in range(lo, hi + 1):
                    assert cp not in rows, hex(cp)
                    rows[cp] = (chr(cp), cls)
        tex_part = line.split("Rows with a TeX text: ", 1)
        if len(tex_part) == 2:
            for m in ROW.finditer(tex_part[1]):
                cp = int(m.group(1), 16)
                assert cp not in rows, hex(cp)
                tex = m.group(2) if m.group(2) is not None else '"'
                rows[cp] = (tex, cls)
    counts = {c: 0 for c in CLASSES}
    for tex, cls in rows.values():
        counts[cls] += 1
    assert counts == TOTALS, counts
    return rows


def cpp_string(text):
    return '"' + "".join("\\%03o" % b for b in text.encode("utf-8")) + '"'


def main():
    rows = read_rows()
    out = [
        "// generated by tools/gen_mathml_symbols.py; do not edit.",
        '#include "readers/mathml/symbols_table.hpp"',
        "",
        "namespace brenk_readers::mathml::symbols {",
        "",
        "constexpr std::array<SymbolRow, %d> kSymbolRows{{" % len(rows),
    ]
    for cp in sorted(rows):
        tex, cls = rows[cp]
        out.append("    {0x%X, %s, SymbolClass::%s}," % (cp, cpp_string(tex), cls))
    out += [
        "}};",
        "",
        "constexpr bool rows_sorted() {",
        "  for (std::size_t i = 1; i < kSymbolRows.size(); ++i)",
        "    if (!(kSymbolRows[i - 1].code < kSymbolRows[i].code)) return false;",
        "  return true;",
        "}",
        "static_assert(rows_sorted());",
        "",
        "}  // namespace brenk_readers::mathml::symbols",
        "",
    ]
    target = pathlib.Path(__file__).resolve().parent.parent / "src/readers/mathml/symbols_table.cpp"
    if len(sys.argv) > 1:
        target = pathlib.Path(sys.argv[1])
    target.write_text("\n".join(out))
    print("%d rows -> %s" % (len(rows), target))


if __name__ == "__main__":
    main()
