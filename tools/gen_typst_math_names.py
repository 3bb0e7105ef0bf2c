#!/usr/bin/env python3
"""Writes src/writers/math/typst/symbol_names.cpp: the Typst text of each of the 520 TeX symbol
commands of src/writers/math/symbols/table.cpp (the table of tools/gen_math_tables.py).

A command's Typst text is, in this order:
  - its own glyph, for the commands in OWN_GLYPH;
  - the text in FIXED (escapes, and the names chosen among several);
  - otherwise Typst's own name for the command's glyph, read from the Typst compiler's symbol
    module (the `typst` package from PyPI): among the names whose glyph is the command's, the one
    with the fewest modifiers, then the shortest, then the first in Typst's own order;
  - its glyph when Typst has no name for it.

Every text is then compiled in math mode, between other atoms and as a subscript. Deprecated
names fail the run (the compiler warns about them), and so does a name whose rendered text is
not the command's glyph (a variation selector U+FE0E aside).

Run from the repository root, with `typst` installed: python3 tools/gen_typst_math_names.py
"""
import json
import re
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tools"))
import gen_math_tables  # noqa: E402

# Written as the command's own glyph, which Typst math takes as it stands: most of these glyphs
# have no Typst name, and the others (%, &, the braces, the colon, ...) read best as themselves.
OWN_GLYPH = set("""
Aries Bbbk Bumpeq DD Finv Game Gemini Join Leo Libra Lsh Pluto Rsh Scorpio Taurus Vvdash aleph
anchor ast barwedge beth between biohazard blacksmiley bowtie bumpeq centerdot circeq rightmoon
leftmoon sun colon gtreqqless lesseqqgtr daleth dd doteq doublebarwedge ee eqcirc eqslantgtr
eqslantless eth frownie gescc gimel hbar hslash ii intercal jj lbrace leadsto lescc nVDash
subseteqq supseteqq obar pencil pitchfork rbrace radiation recycle skull smiley strictfi strictif
subsetneqq supsetneqq varkappa veebar wasylozenge wp yinyang { } % &
""".split())

# Escapes, and names chosen where a glyph has several or where the name is not the glyph's.
FIXED = {
    "#": "\\#", "$": "\\$", "_": "\\_",
    "lparen": "\\(", "rparen": "\\)", "lbrack": "\\[", "rbrack": "\\]",
    "lvert": "\\|", "rvert": "\\|", "vert": "\\|", "setminus": "\\\\",
    "|": "parallel", "lVert": "parallel", "rVert": "parallel",
    "Box": "square.stroked", "Square": "ballot", "CheckedBox": "ballot.check", "XBox": "ballot.cross",
    "Vdash": "forces", "Vert": "bar.v.double", "mid": "divides", "nmid": "divides.not",
    "backslash": "without", "smallsetminus": "without", "emptyset": "nothing",
    "varnothing": "diameter", "diameter": "diameter", "infty": "oo",
    "cdot": "dot.op", "cdotp": "dot.c", "circ": "compose", "sim": "tilde.op",
    "star": "star.op", "approxident": "tilde.triple", "cong": "tilde.equiv", "mho": "Omega.inv",
    "to": "arrow.r", "rightarrow": "arrow.r", "longrightarrow": "arrow.r",
    "gets": "arrow.l", "leftarrow": "arrow.l", "longleftarrow": "arrow.l",
    "Rightarrow": "arrow.r.double", "Longrightarrow": "arrow.r.double",
    "implies": "arrow.r.double.long", "impliedby": "arrow.l.double.long",
    "iff": "arrow.l.r.double", "Leftrightarrow": "arrow.l.r.double",
    "Longleftrightarrow": "arrow.l.r.double",
    "mapsto": "mapsto", "longmapsto": "mapsto", "mapsfrom": "arrow.l.bar",
    "rightsquigarrow": "arrow.r.squiggly", "leftrightsquigarrow": "arrow.l.r.wave",
    "le": "lt.eq", "leq": "lt.eq", "leqslant": "lt.eq", "ge": "gt.eq", "geq": "gt.eq",
    "geqslant": "gt.eq", "leqq": "lt.equiv", "lneqq": "lt.nequiv", "ne": "eq.not", "neq": "eq.not",
    "notin": "in.not", "nin": "in.not", "ni": "in.rev", "owns": "in.rev", "notni": "in.rev.not",
    "preceq": "prec.curly.eq", "preccurlyeq": "prec.curly.eq",
    "npreceq": "prec.curly.eq.not", "npreccurlyeq": "prec.curly.eq.not",
    "subsetneq": "subset.neq", "varsubsetneq": "subset.neq", "sqsubseteq": "subset.eq.sq",
    "oplus": "xor", "bigoplus": "xor.big", "otimes": "times.o", "odot": "dot.o",
    "bigcap": "inter.big", "bigcup": "union.big", "prod": "product",
    "coprod": "product.co", "amalg": "product.co", "int": "integral", "oint": "integral.cont",
    "iint": "integral.double", "iiint": "integral.triple", "iiiint": "integral.quad",
    "varprod": "times.big", "bigtimes": "times.big",
    "cdots": "dots.h.c", "dotsb": "dots.h.c", "dotsi": "dots.h.c", "dotsm": "dots.h.c",
    "dots": "dots.h", "ldots": "dots.h", "hdots": "dots.h", "dotsc": "dots.h", "dotso": "dots.h",
    "vdots": "dots.v", "ddots": "dots.down",
    "langle": "chevron.l", "rangle": "chevron.r",
    "lAngle": "chevron.l.double", "rAngle": "chevron.r.double",
    "lceil": "ceil.l", "rceil": "ceil.r", "lfloor": "floor.l", "rfloor": "floor.r",
    "ulcorner": "corner.l.t", "urcorner": "corner.r.t",
    "lgroup": "paren.l.flat", "rgroup": "paren.r.flat",
    "land": "and", "wedge": "and", "lor": "or", "vee": "or", "lnot": "not", "neg": "not",
    "bot": "tack.t", "top": "tack.b", "dashv": "tack.l", "pm": "plus.minus", "mp": "minus.plus",
    "prime": "'", "triangle": "triangle.stroked.t", "bigtriangleup": "triangle.stroked.t",
    "pounds": "pound", "yen": "yuan", "female": "venus", "male": "mars",
    "earth": "earth.alt", "uranus": "uranus.alt", "circledR": "trademark.registered",
    "imath": "dotless.i", "jmath": "dotless.j",
    # The current names of the open triangles and the double turnstile ("lt.tri", "gt.tri" and
    # "tack.r.double" are deprecated: the compiler warns on every use).
    "lhd": "lt.closed", "triangleleft": "lt.closed", "vartriangleleft": "lt.closed",
    "rhd": "gt.closed", "triangleright": "gt.closed", "vartriangleright": "gt.closed",
    "models": "tack.rr", "vDash": "tack.rr",
}

# Texts whose rendering is not a text: the apostrophe of the prime is Typst's prime mark.
NOT_TEXT = {"prime"}


def typst_symbols(compiler):
    """Every name of Typst's symbol module with its glyph, in Typst's own order."""
    keys = json.loads(compiler.eval('dictionary(sym).keys().join("\\n")')).split("\n")
    text = r'"((?:[^"\\]|\\.)*)"'
    entry = re.compile(r"\(\s*" + text + r",\s*" + text + r"\s*\)|" + text)

    def unquote(s):
        s = re.sub(r"\\u\{([0-9a-f]+)\}", lambda m: chr(int(m.group(1), 16)), s)
        return re.sub(r"\\(.)", r"\1", s)

    names = []
    for key in keys:
        shown = json.loads(compiler.eval("repr(sym.%s)" % key))
        if not shown.startswith("symbol("):
            continue
        for m in entry.finditer(shown[len("symbol("):-1]):
            if m.group(3) is not None:
                names.append((key, unquote(m.group(3))))
            else:
                names.append((key + "." + m.group(1), unquote(m.group(2))))
    return names


def plain(glyph):
    return glyph.replace("\ufe0e", "")


def deprecated(typst, names, workdir):
    """The names the compiler warns about, each compiled on a line of its own."""
    path = Path(workdir) / "names.typ"
    path.write_text("".join("$%s$\n\n" % name for name in names), encoding="utf-8")
    _pdf, warnings = typst.compile_with_warnings(str(path))
    lines = set()
    for w in warnings:
        m = re.search(r"names\.typ:(\d+):", w.diagnostic)
        if not m:
            sys.exit("a warning without a line: %s" % w)
        lines.add(int(m.group(1)))
    return {name for i, name in enumerate(names) if 2 * i + 1 in lines}


def choose(rows, names, old):
    by_glyph = {}
    for order, (name, glyph) in enumerate(names):
        if name not in old:
            by_glyph.setdefault(plain(glyph), []).append((name.count("."), len(name), order, name))
    values = []
    for key, glyph, _cls, _letter in rows:
        if key in OWN_GLYPH:
            values.append((key, glyph, glyph))
        elif key in FIXED:
            values.append((key, glyph, FIXED[key]))
        elif glyph in by_glyph:
            values.append((key, glyph, min(by_glyph[glyph])[3]))
        else:
            values.append((key, glyph, glyph))
    return values


def typst_string(s):
    return '"' + "".join("\\u{%x}" % ord(c) for c in s) + '"'


def check(typst, values, workdir):
    """Compiles every text in math mode; fails on an error, a warning or another glyph."""
    items = []
    for key, glyph, value in values:
        compare = value != glyph and key not in NOT_TEXT
        items.append("(%s, $%s$, $x %s y$, $x_%s$, %s, %s)," % (
            typst_string(key), value, value, value, typst_string(glyph), "true" if compare else "false"))
    doc = ("#let items = (\n" + "\n".join(items) + "\n)\n"
           "#for (key, alone, between, script, glyph, compare) in items {\n"
           "  if compare {\n"
           "    assert(alone.body.has(\"text\"), message: key + \": not a symbol\")\n"
           "    let shown = alone.body.text.replace(\"\\u{fe0e}\", \"\")\n"
           "    assert.eq(shown, glyph, message: key)\n"
           "  }\n"
           "  [#alone #between #script]\n"
           "}\n")
    path = Path(workdir) / "symbols.typ"
    path.write_text(doc, encoding="utf-8")
    _pdf, warnings = typst.compile_with_warnings(str(path))
    if warnings:
        sys.exit("the compiler warns: %s" % "; ".join(sorted(set(str(w) for w in warnings))))


def cpp_string(s):
    return gen_math_tables.cpp_string(s)


def write(values, path):
    lines = [
        "// generated by tools/gen_typst_math_names.py; do not edit",
        '#include "writers/math/typst/symbol_names.hpp"',
        "",
        "#include <algorithm>",
        "#include <array>",
        "",
        "namespace brenk_writers::math::typst::lookup {",
        "",
        "namespace {",
        "",
        "struct Name {",
        "  std::string_view command;",
        "  std::string_view typst;",
        "};",
        "",
        "constexpr std::array<Name, %d> kNames = {{" % len(values),
    ]
    for key, _glyph, value in values:
        lines.append("    {%s, %s}," % (cpp_string(key), cpp_string(value)))
    lines += [
        "}};",
        "",
        "constexpr bool sorted() {",
        "  for (std::size_t i = 1; i < kNames.size(); ++i) {",
        "    if (!(kNames[i - 1].command < kNames[i].command)) return false;",
        "  }",
        "  return true;",
        "}",
        "static_assert(sorted());",
        "",
        "}  // namespace",
        "",
        "std::optional<std::string_view> symbol_name(std::string_view command) {",
        "  auto it = std::lower_bound(kNames.begin(), kNames.end(), command,",
        "                             [](const Name& n, std::string_view c) { return n.command < c; });",
        "  if (it == kNames.end() || it->command != command) return std::nullopt;",
        "  return it->typst;",
        "}",
        "",
        "}  // namespace brenk_writers::math::typst::lookup",
        "",
    ]
    path.write_text("\n".join(lines), encoding="utf-8")


def main():
    try:
        import typst
    except ImportError:
        sys.exit("the typst package (PyPI) is needed: pip install typst")
    rows = gen_math_tables.parse_symbols()
    keys = {r[0] for r in rows}
    unknown = (OWN_GLYPH | set(FIXED)) - keys
    if unknown:
        sys.exit("not symbol commands: %s" % " ".join(sorted(unknown)))
    with tempfile.TemporaryDirectory() as workdir:
        empty = Path(workdir) / "empty.typ"
        empty.write_text("", encoding="utf-8")
        compiler = typst.Compiler(str(empty), ignore_system_fonts=True)
        names = typst_symbols(compiler)
        glyphs = {r[1] for r in rows}
        old = deprecated(typst, [n for n, g in names if plain(g) in glyphs], workdir)
        values = choose(rows, names, old)
        check(typst, values, workdir)
    write(values, ROOT / "src/writers/math/typst/symbol_names.cpp")
    named = sum(1 for key, glyph, value in values if value != glyph)
    print("wrote %d commands: %d with a Typst name or escape, %d as their glyph"
          % (len(values), named, len(values) - named))


if __name__ == "__main__":
    main()
