#!/usr/bin/env python3
"""Writes the generated tables of the math translators.

  src/writers/math/symbols/table.cpp      the 520 TeX symbol names with glyph, class, letter flag
  src/writers/math/parse/text_accents.cpp letters composed with the text accents (NFC)

Run from the repository root: python3 tools/gen_math_tables.py
"""

import re
import sys
import unicodedata
from pathlib import Path

# One paragraph per class: "key" glyph [U+XXXX] [(letter)], entries split by "; ".
SYMBOLS = r"""
Ordinary (133): "#" U+0023; "$" U+0024; "%" U+0025; "&" U+0026; "_" U+005F; "aleph" ℵ (letter); "anchor" ⚓; "angle" ∠; "Aries" ♈; "astrosun" ☉; "backepsilon" ϶; "backprime" ‵; "Bbbk" 𝕜 U+1D55C (letter); "because" ∵; "beth" ℶ (letter); "bigstar" ★; "biohazard" ☣; "blacklozenge" ⬧; "blacksmiley" ☻; "blacksquare" ◼; "bot" ⊥; "Box" □ U+25A1; "cdots" ⋯; "centerdot" ⬝ U+2B1D; "CheckedBox" ☑; "checkmark" ✓; "circlearrowleft" ↺; "circlearrowright" ↻; "circledR" ®; "clubsuit" ♣; "complement" ∁; "daleth" ℸ (letter); "dashleftarrow" ⇠; "dashrightarrow" ⇢; "DD" ⅅ; "dd" ⅆ; "diameter" ⌀ U+2300; "Diamond" ◇; "diamond" ⋄ U+22C4; "diamondsuit" ♢; "digamma" ϝ (letter); "dots" …; "dotsb" ⋯; "dotsc" …; "dotsi" ⋯; "dotsm" ⋯; "dotso" …; "earth" ♁; "ee" ⅇ; "eighthnote" ♪; "ell" ℓ (letter); "emptyset" ∅; "eth" ð (letter); "euro" €; "exists" ∃; "female" ♀; "Finv" Ⅎ; "flat" ♭; "forall" ∀; "frownie" ☹; "Game" ⅁; "Gemini" ♊; "gimel" ℷ (letter); "hbar" ℏ U+210F; "hdots" …; "heartsuit" ♡; "hslash" ℏ U+210F (letter); "ii" ⅈ; "Im" ℑ; "imath" ı (letter); "infty" ∞; "jj" ⅉ; "jmath" ȷ (letter); "jupiter" ♃; "ldots" …; "leftmoon" ☾; "Leo" ♌; "Libra" ♎; "lightning" ↯; "lnot" ¬; "lozenge" ◊; "male" ♂; "maltese" ✠; "measuredangle" ∡; "mercury" ☿; "mho" ℧; "nabla" ∇; "natural" ♮; "neg" ¬; "neptune" ♆; "nexists" ∄; "partial" ∂; "pencil" ✎; "Pluto" ♇; "pounds" £; "prime" ′; "quarternote" ♩; "radiation" ☢; "Re" ℜ; "recycle" ♻; "rightmoon" ☽; "saturn" ♄; "Scorpio" ♏; "sharp" ♯; "skull" ☠; "smiley" ☺; "spadesuit" ♠; "sphericalangle" ∢; "Square" ☐; "square" ▫ U+25AB; "Sun" ☉; "sun" ☼; "Taurus" ♉; "top" ⊤; "triangle" △ U+25B3; "twonotes" ♫; "uranus" ♅; "varclubsuit" ♧; "vardiamondsuit" ♦; "varheartsuit" ♥; "varkappa" 𝜘 U+1D718 (letter); "varnothing" ⌀ U+2300; "varspadesuit" ♤; "vdots" ⋮; "Vert" ‖ U+2016; "vert" U+007C; "wasylozenge" ⌑; "wp" ℘; "wr" ≀; "XBox" ☒; "yen" ¥; "yinyang" ☯; "|" ∥ U+2225.
Binary (75): "amalg" ∐ U+2210; "ast" U+002A; "backslash" ∖ U+2216; "barwedge" ⌅; "bigcirc" ○; "bigtriangledown" ▽; "bigtriangleup" △ U+25B3; "blacktriangle" ▴; "blacktriangledown" ▾; "blacktriangleleft" ◂; "blacktriangleright" ▸; "boxdot" ⊡; "boxminus" ⊟; "boxplus" ⊞; "boxtimes" ⊠; "bullet" •; "Cap" ⋒; "cap" ∩; "cdot" ⋅ U+22C5; "cdotp" · U+00B7; "circ" ∘; "circledast" ⊛; "circledcirc" ⊚; "circleddash" ⊝; "circledequal" ⊜; "circledparallel" ⦷; "Cup" ⋓; "cup" ∪; "curlyvee" ⋎; "curlywedge" ⋏; "dag" †; "dagger" †; "ddag" ‡; "ddagger" ‡; "div" ÷; "divideontimes" ⋇; "dotminus" ∸; "dotplus" ∔; "doublebarwedge" ⌆; "intercal" ⊺; "land" ∧; "leftthreetimes" ⋋; "lhd" ⊲ U+22B2; "lor" ∨; "ltimes" ⋉; "mid" ∣ U+2223; "mp" ∓; "obar" ⌽; "odot" ⊙; "ogreaterthan" ⧁; "olessthan" ⧀; "ominus" ⊖; "oplus" ⊕; "oslash" ⊘; "otimes" ⊗; "pm" ±; "rhd" ⊳ U+22B3; "rightthreetimes" ⋌; "rtimes" ⋊; "setminus" U+005C; "smallsetminus" ∖ U+2216; "sqcap" ⊓; "sqcup" ⊔; "star" ⋆; "times" ×; "triangledown" ▿; "triangleleft" ⊲ U+22B2; "triangleright" ⊳ U+22B3; "unlhd" ⊴ U+22B4; "unrhd" ⊵ U+22B5; "uplus" ⊎; "vartriangle" ▵; "vee" ∨; "veebar" ⊻; "wedge" ∧.
Relation (248): "approx" ≈; "approxeq" ≊; "approxident" ≋; "asymp" ≍; "backcong" ≌; "backsim" ∽; "backsimeq" ⋍; "between" ≬; "bowtie" ⋈; "Bumpeq" ≎; "bumpeq" ≏; "circeq" ≗; "Colon" ∷; "Coloneq" ⩴; "coloneq" ≔; "Coloneqq" ⩴; "coloneqq" ≔; "cong" ≅; "curlyeqprec" ⋞; "curlyeqsucc" ⋟; "curvearrowleft" ↶; "curvearrowright" ↷; "dashcolon" ∹; "dashv" ⊣; "ddots" ⋱; "Doteq" ≑; "doteq" ≐; "doteqdot" ≑; "Downarrow" ⇓; "downarrow" ↓; "downdownarrows" ⇊; "downharpoonleft" ⇃; "downharpoonright" ⇂; "eqcirc" ≖; "eqcolon" ≕; "eqgtr" ⋝; "eqless" ⋜; "eqqcolon" ≕; "eqsim" ≂; "eqslantgtr" ⪖; "eqslantless" ⪕; "equiv" ≡; "fallingdotseq" ≒; "frown" ⌢; "ge" ≥; "geq" ≥; "geqq" ≧; "geqslant" ≥; "gescc" ⪩; "gets" ←; "gg" ≫; "ggg" ⋙; "gnapprox" ⪊; "gneq" ⪈; "gneqq" ≩; "gnsim" ⋧; "gtrapprox" ⪆; "gtrdot" ⋗; "gtreqless" ⋛; "gtreqqless" ⪌; "gtrless" ≷; "gtrsim" ≳; "hookleftarrow" ↩; "hookrightarrow" ↪; "iff" ⇔ U+21D4; "impliedby" ⟸ U+27F8; "implies" ⟹ U+27F9; "in" ∈; "Join" ⋈; "le" ≤; "leadsto" ⤳; "Leftarrow" ⇐; "leftarrow" ←; "leftarrowtail" ↢; "leftharpoondown" ↽; "leftharpoonup" ↼; "leftleftarrows" ⇇; "Leftrightarrow" ⇔; "leftrightarrow" ↔; "leftrightarrows" ⇆; "leftrightharpoons" ⇋; "leftrightsquigarrow" ↭; "leq" ≤; "leqq" ≦; "leqslant" ≤; "lescc" ⪨; "lessapprox" ⪅; "lessdot" ⋖; "lesseqgtr" ⋚; "lesseqqgtr" ⪋; "lessgtr" ≶; "lesssim" ≲; "ll" ≪; "Lleftarrow" ⇚; "lll" ⋘; "lnapprox" ⪉; "lneq" ⪇; "lneqq" ≨; "lnsim" ⋦; "Longleftarrow" ⇐ U+21D0; "longleftarrow" ← U+2190; "Longleftrightarrow" ⇔ U+21D4; "longleftrightarrow" ↔ U+2194; "longmapsfrom" ⟻ U+27FB; "longmapsto" ↦ U+21A6; "Longrightarrow" ⇒ U+21D2; "longrightarrow" → U+2192; "looparrowleft" ↫; "looparrowright" ↬; "Lsh" ↰; "Mapsfrom" ⤆; "mapsfrom" ↤; "Mapsto" ⤇; "mapsto" ↦; "models" ⊨; "multimap" ⊸; "napprox" ≉; "nasymp" ≭; "ncong" ≇; "ne" ≠; "nearrow" ↗; "neq" ≠; "nequiv" ≢; "ngeq" ≱; "ngeqslant" ≱; "ngtr" ≯; "ngtrless" ≹; "ngtrsim" ≵; "ni" ∋; "nin" ∉; "nLeftarrow" ⇍; "nleftarrow" ↚; "nLeftrightarrow" ⇎; "nleftrightarrow" ↮; "nleq" ≰; "nleqslant" ≰; "nless" ≮; "nlessgtr" ≸; "nlesssim" ≴; "nmid" ∤; "notin" ∉; "notni" ∌; "nparallel" ∦; "nprec" ⊀; "npreccurlyeq" ⋠; "npreceq" ⋠; "nRightarrow" ⇏; "nrightarrow" ↛; "nsim" ≁; "nsime" ≄; "nsimeq" ≄; "nsubset" ⊄; "nsubseteq" ⊈; "nsucc" ⊁; "nsucccurlyeq" ⋡; "nsucceq" ⋡; "nsupset" ⊅; "nsupseteq" ⊉; "ntriangleleft" ⋪; "ntrianglelefteq" ⋬; "ntriangleright" ⋫; "ntrianglerighteq" ⋭; "nVDash" ⊯; "nVdash" ⊮; "nvDash" ⊭; "nvdash" ⊬; "nwarrow" ↖; "owns" ∋; "parallel" ∥ U+2225; "perp" ⟂ U+27C2; "pitchfork" ⋔; "prec" ≺; "precapprox" ⪷; "preccurlyeq" ≼; "preceq" ≼; "precnapprox" ⪹; "precneqq" ⪵; "precnsim" ⋨; "precsim" ≾; "propto" ∝; "restriction" ↾; "Rightarrow" ⇒; "rightarrow" →; "rightarrowtail" ↣; "rightharpoondown" ⇁; "rightharpoonup" ⇀; "rightleftarrows" ⇄; "rightleftharpoons" ⇌; "rightrightarrows" ⇉; "rightsquigarrow" ⇝; "risingdotseq" ≓; "Rrightarrow" ⇛; "Rsh" ↱; "searrow" ↘; "sim" ∼; "simeq" ≃; "simneqq" ≆; "smallfrown" ⌢; "smallsmile" ⌣; "smile" ⌣; "sqsubset" ⊏; "sqsubseteq" ⊑; "sqsupset" ⊐; "sqsupseteq" ⊒; "strictfi" ⥼; "strictif" ⥽; "Subset" ⋐; "subset" ⊂; "subseteq" ⊆; "subseteqq" ⫅; "subsetneq" ⊊; "subsetneqq" ⫋; "succ" ≻; "succapprox" ⪸; "succcurlyeq" ≽; "succeq" ≽; "succnapprox" ⪺; "succneqq" ⪶; "succnsim" ⋩; "succsim" ≿; "Supset" ⋑; "supset" ⊃; "supseteq" ⊇; "supseteqq" ⫆; "supsetneq" ⊋; "supsetneqq" ⫌; "swarrow" ↙; "to" →; "trianglelefteq" ⊴ U+22B4; "triangleq" ≜; "trianglerighteq" ⊵ U+22B5; "twoheadleftarrow" ↞; "twoheadrightarrow" ↠; "Uparrow" ⇑; "uparrow" ↑; "Updownarrow" ⇕; "updownarrow" ↕; "upharpoonleft" ↿; "upharpoonright" ↾; "upuparrows" ⇈; "varpropto" ∝; "varsubsetneq" ⊊; "vartriangleleft" ⊲ U+22B2; "vartriangleright" ⊳ U+22B3; "Vdash" ⊩; "vDash" ⊨; "vdash" ⊢; "Vvdash" ⊪.
Opening (17): "lAngle" ⟪; "langle" ⟨; "lBrace" ⦃; "lbrace" U+007B; "lbrack" U+005B; "lceil" ⌈; "lfloor" ⌊; "lgroup" ⟮; "llbracket" ⟦; "llcorner" ⌞; "llparenthesis" ⦇; "lmoustache" ⎰; "lparen" U+0028; "lVert" ∥ U+2225; "lvert" U+007C; "ulcorner" ⌜; "{" U+007B.
Closing (17): "lrcorner" ⌟; "rAngle" ⟫; "rangle" ⟩; "rBrace" ⦄; "rbrace" U+007D; "rbrack" U+005D; "rceil" ⌉; "rfloor" ⌋; "rgroup" ⟯; "rmoustache" ⎱; "rparen" U+0029; "rrbracket" ⟧; "rrparenthesis" ⦈; "rVert" ∥ U+2225; "rvert" U+007C; "urcorner" ⌝; "}" U+007D.
Punctuation (2): "colon" U+003A; "therefore" ∴.
LargeOperator (28): "awint" ⨑; "bigcap" ⋂; "bigcup" ⋃; "bigcupdot" ⨃; "bigodot" ⨀; "bigoplus" ⨁; "bigotimes" ⨂; "bigsqcap" ⨅; "bigsqcup" ⨆; "bigtimes" ⨉; "biguplus" ⨄; "bigvee" ⋁; "bigwedge" ⋀; "coprod" ∐ U+2210; "fint" ⨏; "iiiint" ⨌; "iiint" ∭; "iint" ∬; "int" ∫; "oiiint" ∰; "oiint" ∯; "oint" ∮; "ointctrclockwise" ∳; "prod" ∏; "sqint" ⨖; "sum" ∑; "varointclockwise" ∲; "varprod" ⨉.
"""

CLASSES = ["Ordinary", "Binary", "Relation", "Opening", "Closing", "Punctuation", "LargeOperator"]
COUNTS = {"Ordinary": 133, "Binary": 75, "Relation": 248, "Opening": 17, "Closing": 17,
          "Punctuation": 2, "LargeOperator": 28}

# Text accent command -> (combining mark, base letters).
ACCENTS = {
    "'": (0x0301, "a c e i l n o r s u y z A C E I L N O R S U Y Z"),
    '"': (0x0308, "a e i o u A E I O U"),
    "=": (0x0304, "a e i o u A E I O U"),
    ".": (0x0307, "c e g z C E G I Z"),
    "^": (0x0302, "a c e g h i j o s u w y A C E G H I J O S U W Y"),
    "v": (0x030C, "a c d e g h i j k l n o r s t u z A C D E G H I K L N O R S T U Z"),
    "c": (0x0327, "c e h o s t C E H O S T"),
    "~": (0x0303, "a i n o u A I N O U"),
    "`": (0x0300, "a e i o u A E I O U"),
    "u": (0x0306, "a e g i o u A E G I O U"),
}


def cpp_string(s):
    out = []
    for ch in s:
        o = ord(ch)
        if ch in '"\\':
            out.append("\\" + ch)
        elif 0x20 <= o < 0x7F:
            out.append(ch)
        elif o <= 0xFFFF:
            out.append("\\u%04X" % o)
        else:
            out.append("\\U%08X" % o)
    return '"' + "".join(out) + '"'


def parse_symbols():
    rows = []
    for line in SYMBOLS.strip().splitlines():
        m = re.match(r"(\w+) \((\d+)\): (.*)\.$", line)
        cls, count, body = m.group(1), int(m.group(2)), m.group(3)
        entries = body.split("; ")
        if len(entries) != count or COUNTS[cls] != count:
            sys.exit("%s: %d entries, %d expected" % (cls, len(entries), count))
        for e in entries:
            m = re.match(r'"(.+?)"(?: (?!U\+)(\S+))?(?: U\+([0-9A-F]+))?( \(letter\))?$', e)
            if not m:
                sys.exit("unreadable entry: " + e)
            key, glyph, code, letter = m.groups()
            if code:
                glyph = chr(int(code, 16))
            if glyph is None or len(glyph) != 1:
                sys.exit("glyph of %s is not one character" % key)
            rows.append((key, glyph, cls, bool(letter)))
    keys = [r[0] for r in rows]
    if len(rows) != 520 or len(set(keys)) != 520:
        sys.exit("expected 520 distinct keys")
    if sum(r[3] for r in rows) != 12:
        sys.exit("expected 12 letters")
    rows.sort(key=lambda r: r[0].encode())
    return rows


def write_symbols(path):
    rows = parse_symbols()
    lines = [
        "// generated by tools/gen_math_tables.py; do not edit",
        '#include "writers/math/symbols/table.hpp"',
        "",
        "#include <algorithm>",
        "#include <array>",
        "",
        "namespace brenk_writers::math::symbols::table {",
        "",
        "namespace {",
        "",
        "constexpr std::array<Entry, %d> kEntries = {{" % len(rows),
    ]
    for key, glyph, cls, letter in rows:
        lines.append("    {%s, %s, Class::%s, %s}," % (cpp_string(key), cpp_string(glyph), cls,
                                                     "true" if letter else "false"))
    lines += [
        "}};",
        "",
        "constexpr bool sorted() {",
        "  for (std::size_t i = 1; i < kEntries.size(); ++i) {",
        "    if (!(kEntries[i - 1].name < kEntries[i].name)) return false;",
        "  }",
        "  return true;",
        "}",
        "static_assert(sorted());",
        "",
        "}  // namespace",
        "",
        "std::span<const Entry> entries() { return kEntries; }",
        "",
        "std::optional<Symbol> symbol(std::string_view name) {",
        "  auto it = std::lower_bound(kEntries.begin(), kEntries.end(), name,",
        "                             [](const Entry& e, std::string_view n) { return e.name < n; });",
        "  if (it == kEntries.end() || it->name != name) return std::nullopt;",
        "  return Symbol{it->glyph, it->cls, it->letter};",
        "}",
        "",
        "}  // namespace brenk_writers::math::symbols::table",
        "",
    ]
    path.write_text("\n".join(lines), encoding="utf-8")


def write_accents(path):
    rows = []
    for command, (mark, letters) in ACCENTS.items():
        for letter in letters.split():
            rows.append((command, letter, unicodedata.normalize("NFC", letter + chr(mark))))
    rows.sort(key=lambda r: (r[0].encode(), ord(r[1])))
    lines = [
        "// generated by tools/gen_math_tables.py; do not edit",
        '#include "writers/math/parse/text.hpp"',
        "",
        "#include <algorithm>",
        "#include <array>",
        "",
        "namespace brenk_writers::math::parse::text {",
        "",
        "namespace {",
        "",
        "struct Accented {",
        "  std::string_view command;",
        "  char32_t letter;",
        "  std::string_view composed;",
        "};",
        "",
        "constexpr bool before(const Accented& a, std::string_view command, char32_t letter) {",
        "  return a.command < command || (a.command == command && a.letter < letter);",
        "}",
        "",
        "// Each letter followed by the accent's combining mark, in canonical composition.",
        "constexpr std::array<Accented, %d> kAccented = {{" % len(rows),
    ]
    for command, letter, composed in rows:
        lines.append("    {%s, U'%s', %s}," % (cpp_string(command), letter, cpp_string(composed)))
    lines += [
        "}};",
        "",
        "constexpr bool sorted() {",
        "  for (std::size_t i = 1; i < kAccented.size(); ++i) {",
        "    if (!before(kAccented[i - 1], kAccented[i].command, kAccented[i].letter)) return false;",
        "  }",
        "  return true;",
        "}",
        "static_assert(sorted());",
        "",
        "}  // namespace",
        "",
        "std::optional<std::string_view> accented_letter(std::string_view command, char32_t letter) {",
        "  auto it = std::lower_bound(kAccented.begin(), kAccented.end(), std::pair{command, letter},",
        "                             [](const Accented& a, const std::pair<std::string_view, char32_t>& k) {",
        "                               return before(a, k.first, k.second);",
        "                             });",
        "  if (it == kAccented.end() || it->command != command || it->letter != letter) return std::nullopt;",
        "  return it->composed;",
        "}",
        "",
        "}  // namespace brenk_writers::math::parse::text",
        "",
    ]
    path.write_text("\n".join(lines), encoding="utf-8")
    return len(rows)


def main():
    root = Path(__file__).resolve().parent.parent
    write_symbols(root / "src/writers/math/symbols/table.cpp")
    n = write_accents(root / "src/writers/math/parse/text_accents.cpp")
    print("wrote 520 symbols and %d accented letters" % n)


if __name__ == "__main__":
    main()
