// The Typst symbol tables of math: named symbols, shorthands, styles and operator names.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace brenk_readers::typst {

// One row of the symbol table. The lookup index built over kSymbols keeps pointers to rows and
// views of their text, so the rows and the characters they refer to must stay in place for as long
// as lookups run. Rows whose `op` is false are left out of the glyph lookup.
struct Symbol {
  std::string_view name;
  std::string_view glyph;
  std::string_view tex;
  bool op;  // an operator or relation
};

// In table order (glyph lookups take the first row).
extern const std::array<Symbol, 363> kSymbols;

// Null when no row has the name; otherwise a pointer into kSymbols, the earliest row if a name is
// repeated.
const Symbol* symbol(std::string_view name);
// Searches operator rows alone: a glyph found just in rows with `op` false gives nullopt, though
// symbol() still finds those rows by name.
std::optional<std::string_view> symbol_for_glyph(std::string_view glyph);

// Several names may share one command, as `caron` and `check` do, so a style can't be recovered
// from its `tex`.
struct MathStyle {
  std::string_view name;
  std::string_view tex;
};
// Position carries meaning here: kFirstAccent splits the rows by index, so a new non-accent style
// belongs before `hat`.
inline constexpr std::array<MathStyle, 25> kMathStyles{{
    {"bold", "\\mathbf"},        {"italic", "\\mathit"},     {"upright", "\\mathrm"},
    {"serif", "\\mathrm"},       {"sans", "\\mathsf"},       {"mono", "\\mathtt"},
    {"cal", "\\mathcal"},        {"scr", "\\mathscr"},       {"bb", "\\mathbb"},
    {"frak", "\\mathfrak"},      {"hat", "\\hat"},           {"widehat", "\\widehat"},
    {"tilde", "\\widetilde"},    {"dot", "\\dot"},           {"diaer", "\\ddot"},
    {"grave", "\\grave"},        {"acute", "\\acute"},       {"breve", "\\breve"},
    {"caron", "\\check"},        {"check", "\\check"},       {"macron", "\\overline"},
    {"overline", "\\overline"},  {"underline", "\\underline"}, {"arrow", "\\vec"},
    {"circle", "\\mathring"},
}};
// Ten rows, `bold` (0) to `frak` (9), precede `hat`; adding or removing one of them must change
// this number too.
inline constexpr std::size_t kFirstAccent = 10;  // rows from `hat` on are accents

// Sorted without regard to case: `Pr` stands between `min` and `sec`, so a binary search by plain
// string comparison would not work.
inline constexpr std::array<std::string_view, 32> kMathOperators{{
    "arccos", "arcsin", "arctan", "arg", "cos", "cosh", "cot", "coth", "csc", "deg", "det",
    "dim", "exp", "gcd", "hom", "inf", "ker", "lg", "lim", "liminf", "limsup", "ln", "log",
    "max", "min", "Pr", "sec", "sin", "sinh", "sup", "tan", "tanh",
}};

// `text` holds code points while `tex` holds UTF-8 bytes, which are either a command or the
// characters themselves, as for `::=`.
struct MathShorthand {
  std::u32string_view text;
  std::string_view tex;
  bool op;
};
// Tried in order: longer texts first.
inline constexpr std::array<MathShorthand, 28> kMathShorthands{{
    {U"<==>", "\\Longleftrightarrow", true}, {U"<-->", "\\longleftrightarrow", true},
    {U"|->", "\\mapsto", true},              {U">->", "\\rightarrowtail", true},
    {U"->>", "\\twoheadrightarrow", true},   {U"<<<", "\\lll", true},
    {U">>>", "\\ggg", true},                 {U"::=", "::=", true},
    {U"<=>", "\\Leftrightarrow", true},      {U"-->", "\\longrightarrow", true},
    {U"<--", "\\longleftarrow", true},       {U"==>", "\\Longrightarrow", true},
    {U"<==", "\\Longleftarrow", true},       {U"...", "\\ldots", false},
    {U"->", "\\rightarrow", true},           {U"<-", "\\leftarrow", true},
    {U"=>", "\\Rightarrow", true},           {U"<=", "\\leq", true},
    {U">=", "\\geq", true},                  {U"!=", "\\neq", true},
    {U":=", "\xe2\x89\x94", true},           {U"=:", "\xe2\x89\x95", true},
    {U"[|", "\xe2\x9f\xa6", false},          {U"|]", "\xe2\x9f\xa7", false},
    {U"||", "\\|", false},                   {U"<<", "\\ll", true},
    {U">>", "\\gg", true},                   {U"~", "\\sim", true},
}};

}  // namespace brenk_readers::typst
