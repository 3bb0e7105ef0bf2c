/*
 * Looks up characters and short strings in constant tables by binary search and answers with TeX
 * text and a symbol class, a list of accent commands, or a yes or no. A search is right only while
 * its table ascends, so each table defined here has a static assert, and a misplaced row stops the
 * build instead of making lookups miss. Tables of single keys need the found entry to equal the
 * key; tables of ranges need the character to lie within the one candidate range. A miss is a
 * normal answer, given as an empty optional, an empty vector or false.
 */
#include "readers/mathml/symbols.hpp"
#include "base/text/utf8.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace brenk_readers::mathml {

namespace {

// Both ends are inclusive, so a single character is written with lo equal to hi.
struct Range {
  char32_t lo;
  char32_t hi;
};

// New ranges must go in by ascending lo and must not overlap their neighbours, or the assert below
// fails.
constexpr std::array<Range, 80> kStacksOver{{
    Range{0x0022, 0x0022},
    Range{0x0027, 0x0027},
    Range{0x005E, 0x0060},
    Range{0x007E, 0x007E},
    Range{0x00A8, 0x00A8},
    Range{0x00AA, 0x00AA},
    Range{0x00AF, 0x00AF},
    Range{0x00B2, 0x00B4},
    Range{0x00B8, 0x00BA},
    Range{0x02C6, 0x02C7},
    Range{0x02C9, 0x02CB},
    Range{0x02CD, 0x02CD},
    Range{0x02D8, 0x02DA},
    Range{0x02DC, 0x02DD},
    Range{0x02F7, 0x02F7},
    Range{0x0300, 0x030A},
    Range{0x030C, 0x030C},
    Range{0x0310, 0x0312},
    Range{0x0315, 0x0315},
    Range{0x031A, 0x031A},
    Range{0x0323, 0x0323},
    Range{0x032C, 0x0333},
    Range{0x0338, 0x0338},
    Range{0x033A, 0x033A},
    Range{0x033F, 0x033F},
    Range{0x0346, 0x0346},
    Range{0x201A, 0x201B},
    Range{0x201E, 0x201F},
    Range{0x2033, 0x2037},
    Range{0x203E, 0x203E},
    Range{0x2057, 0x2057},
    Range{0x20D0, 0x20D4},
    Range{0x20D6, 0x20DF},
    Range{0x20E1, 0x20E1},
    Range{0x20E4, 0x20F0},
    Range{0x2190, 0x2190},
    Range{0x2192, 0x2192},
    Range{0x2194, 0x2194},
    Range{0x219A, 0x21A0},
    Range{0x21A2, 0x21A4},
    Range{0x21A6, 0x21A6},
    Range{0x21A9, 0x21AE},
    Range{0x21B6, 0x21B7},
    Range{0x21B9, 0x21B9},
    Range{0x21BC, 0x21BD},
    Range{0x21C0, 0x21C1},
    Range{0x21C4, 0x21C4},
    Range{0x21C6, 0x21C7},
    Range{0x21C9, 0x21C9},
    Range{0x21CB, 0x21D0},
    Range{0x21D2, 0x21D2},
    Range{0x21D4, 0x21D4},
    Range{0x21DA, 0x21DD},
    Range{0x21E0, 0x21E0},
    Range{0x21E2, 0x21E2},
    Range{0x21E4, 0x21E6},
    Range{0x21E8, 0x21E8},
    Range{0x21F0, 0x21F0},
    Range{0x21F4, 0x21F4},
    Range{0x21F6, 0x21FF},
    Range{0x23B4, 0x23B5},
    Range{0x23DC, 0x23E1},
    Range{0x27F5, 0x27FF},
    Range{0x2900, 0x2907},
    Range{0x290C, 0x2911},
    Range{0x2914, 0x2920},
    Range{0x2933, 0x2933},
    Range{0x293A, 0x293D},
    Range{0x2942, 0x2948},
    Range{0x294A, 0x294B},
    Range{0x294E, 0x294E},
    Range{0x2950, 0x2950},
    Range{0x2952, 0x2953},
    Range{0x295A, 0x295B},
    Range{0x295E, 0x295F},
    Range{0x2962, 0x2962},
    Range{0x2964, 0x2964},
    Range{0x2966, 0x296D},
    Range{0x2970, 0x297D},
    Range{0xFE37, 0xFE38},
}};

// Gaps between ranges matter: 0x2A0A is left out on purpose of the bounds, between the range
// ending at 0x2A09 and the one starting at 0x2A0B.
constexpr std::array<Range, 11> kLarge{{
    Range{0x007C, 0x007C},
    Range{0x2140, 0x2140},
    Range{0x220F, 0x2211},
    Range{0x222B, 0x2233},
    Range{0x22C0, 0x22C3},
    Range{0x27D5, 0x27D9},
    Range{0x29F8, 0x29F9},
    Range{0x2A00, 0x2A09},
    Range{0x2A0B, 0x2A21},
    Range{0x2AFC, 0x2AFC},
    Range{0x2AFF, 0x2AFF},
}};

// Checks that no range is reversed and that each starts strictly after the one before ends.
// Touching ranges such as 1-2 and 3-4 pass, while 1-3 and 3-4 fail because they share 3.
template <std::size_t N>
constexpr bool sorted_ranges(const std::array<Range, N>& a) {
  for (std::size_t i = 0; i < N; ++i) {
    if (a[i].lo > a[i].hi) return false;
    if (i > 0 && a[i - 1].hi >= a[i].lo) return false;
  }
  return true;
}
static_assert(sorted_ranges(kStacksOver));
static_assert(sorted_ranges(kLarge));

template <std::size_t N>
bool in_ranges(const std::array<Range, N>& a, char32_t c) {
  // Finds the first range that starts after c, so the range just before it is the only one that
  // can hold c. For 0x005F that first range is 0x007E, and the one before, 0x005E-0x0060, contains
  // it; 0x0061 reaches the same range but exceeds its hi. The begin test comes first because a
  // character below every range has no predecessor.
  auto it = std::upper_bound(a.begin(), a.end(), c, [](char32_t v, const Range& r) { return v < r.lo; });
  return it != a.begin() && c <= std::prev(it)->hi;
}

struct OperatorRow {
  std::string_view text;
  std::string_view tex;
  SymbolClass cls;
};

// Sorted by text in byte order, where a prefix comes before the longer string, as with ".." and
// "...". The ampersands are escaped because a bare one separates cells in TeX. Only "||" is
// Stretchy; the other rows are Ordinary.
constexpr std::array<OperatorRow, 20> kOperators{{
    {"!!", "!!", SymbolClass::Ordinary},   {"!=", "!=", SymbolClass::Ordinary},
    {"&&", "\\&\\&", SymbolClass::Ordinary}, {"**", "**", SymbolClass::Ordinary},
    {"*=", "*=", SymbolClass::Ordinary},   {"++", "++", SymbolClass::Ordinary},
    {"+=", "+=", SymbolClass::Ordinary},   {"--", "--", SymbolClass::Ordinary},
    {"-=", "-=", SymbolClass::Ordinary},   {"->", "->", SymbolClass::Ordinary},
    {"..", "..", SymbolClass::Ordinary},   {"...", "...", SymbolClass::Ordinary},
    {"//", "//", SymbolClass::Ordinary},   {"/=", "/=", SymbolClass::Ordinary},
    {":=", ":=", SymbolClass::Ordinary},   {"<=", "<=", SymbolClass::Ordinary},
    {"<>", "<>", SymbolClass::Ordinary},   {"==", "==", SymbolClass::Ordinary},
    {">=", ">=", SymbolClass::Ordinary},   {"||", "||", SymbolClass::Stretchy},
}};

// The strict comparison also rejects duplicate keys, of which a search could return only the
// first.
constexpr bool operators_sorted() {
  for (std::size_t i = 1; i < kOperators.size(); ++i)
    if (!(kOperators[i - 1].text < kOperators[i].text)) return false;
  return true;
}
static_assert(operators_sorted());

// An empty second means that the character maps to one command.
struct Accent {
  char32_t c;
  std::string_view first;
  std::string_view second;
};

// Characters that look alike can map differently: 0x005E gives the narrow hat, 0x0302 the wide
// one. Only 0x033F, the double overline, fills both commands.
constexpr std::array<Accent, 27> kAccents{{
    {0x005E, "\\hat", {}},          {0x0060, "\\grave", {}},        {0x00AF, "\\overline", {}},
    {0x00B4, "\\acute", {}},        {0x02C6, "\\widehat", {}},      {0x02C7, "\\check", {}},
    {0x02D8, "\\breve", {}},        {0x02DC, "\\widetilde", {}},    {0x0300, "\\grave", {}},
    {0x0301, "\\acute", {}},        {0x0302, "\\widehat", {}},      {0x0303, "\\widetilde", {}},
    {0x0304, "\\bar", {}},          {0x0305, "\\overline", {}},     {0x0306, "\\breve", {}},
    {0x0307, "\\dot", {}},          {0x0308, "\\ddot", {}},         {0x030A, "\\mathring", {}},
    {0x030C, "\\check", {}},        {0x033F, "\\overline", "\\overline"},
    {0x203E, "\\bar", {}},          {0x20D6, "\\overleftarrow", {}}, {0x20D7, "\\overrightarrow", {}},
    {0x20DB, "\\dddot", {}},        {0x20DC, "\\ddddot", {}},       {0x23B4, "\\overbracket", {}},
    {0x23DE, "\\overbrace", {}},
}};

constexpr bool accents_sorted() {
  for (std::size_t i = 1; i < kAccents.size(); ++i)
    if (!(kAccents[i - 1].c < kAccents[i].c)) return false;
  return true;
}
static_assert(accents_sorted());

// Byte order puts the capital of "Pr" before all lowercase names.
constexpr std::array<std::string_view, 32> kFunctions{{
    "Pr",   "arccos", "arcsin", "arctan", "arg",    "cos",    "cosh", "cot",
    "coth", "csc",    "deg",    "det",    "dim",    "exp",    "gcd",  "hom",
    "inf",  "ker",    "lg",     "lim",    "liminf", "limsup", "ln",   "log",
    "max",  "min",    "sec",    "sin",    "sinh",   "sup",    "tan",  "tanh",
}};

constexpr bool functions_sorted() {
  for (std::size_t i = 1; i < kFunctions.size(); ++i)
    if (!(kFunctions[i - 1] < kFunctions[i])) return false;
  return true;
}
static_assert(functions_sorted());

}  // namespace

namespace symbols {

// The rows must ascend by code for this search; the asserts above cover only the tables defined
// here. The returned entry holds a view of the row's TeX text, not a copy.
std::optional<SymbolEntry> symbol(char32_t c) {
  auto it = std::lower_bound(kSymbolRows.begin(), kSymbolRows.end(), c,
                             [](const SymbolRow& r, char32_t v) { return r.code < v; });
  // The lower bound is the first row at or above c, so without the equality test an unlisted
  // character would get its neighbour's TeX.
  if (it == kSymbolRows.end() || it->code != c) return std::nullopt;
  return SymbolEntry{it->tex, it->cls};
}

// Matches the whole text, never a prefix: "<=>" lands on the row "<>", differs from it and yields
// nothing.
std::optional<SymbolEntry> operator_(std::string_view text) {
  auto it = std::lower_bound(kOperators.begin(), kOperators.end(), text,
                             [](const OperatorRow& r, std::string_view v) { return r.text < v; });
  if (it == kOperators.end() || it->text != text) return std::nullopt;
  return SymbolEntry{it->tex, it->cls};
}

bool stacks_over(char32_t c) { return in_ranges(kStacksOver, c); }
bool is_large(char32_t c) { return in_ranges(kLarge, c); }

}  // namespace symbols

std::vector<std::string_view> accent_commands(std::string_view text) {
  // Text that is not a single character becomes 0, which is then treated as no accent.
  char32_t c = brenk_base::utf8::single_char(text).value_or(0);
  if (c == 0) return {};
  auto it = std::lower_bound(kAccents.begin(), kAccents.end(), c,
                             [](const Accent& a, char32_t v) { return a.c < v; });
  if (it == kAccents.end() || it->c != c) return {};
  // An empty second command must not reach the caller as a list entry; only 0x033F returns two.
  if (it->second.empty()) return {it->first};
  return {it->first, it->second};
}

bool is_function(std::string_view text) {
  return std::binary_search(kFunctions.begin(), kFunctions.end(), text);
}

}  // namespace brenk_readers::mathml
