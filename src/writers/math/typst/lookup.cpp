// Typst names of TeX commands and characters.
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "writers/math/symbols/symbols.hpp"
#include "writers/math/symbols/table.hpp"
#include "writers/math/typst/symbol_names.hpp"
#include "writers/math/typst/translator.hpp"
#include "base/text/utf8.hpp"

namespace brenk_writers::math::typst {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// Same keys as the spacing table in symbols.cpp, but with Typst source as values. Those starting
// with # are code calls inside math, used where the value is a length and not a named space.
constexpr std::array kSpacing = std::to_array<Pair>({
    {" ", "med"},
    {"!", "#h(-1em/6)"},
    {",", "thin"},
    {":", "med"},
    {";", "thick"},
    {">", "med"},
    {"enspace", "#h(0.5em)"},
    {"medspace", "space.med"},
    {"qquad", "#h(2em)"},
    {"quad", "quad"},
});

// These names are spelled the same in Typst, so a membership test is all that is needed and the
// name is written out unchanged.
constexpr std::array<std::string_view, 32> kOperators = {
    "Pr", "arccos", "arcsin", "arctan", "arg", "cos", "cosh", "cot", "coth", "csc", "deg",
    "det", "dim", "exp", "gcd", "hom", "inf", "ker", "lg", "lim", "liminf", "limsup", "ln",
    "log", "max", "min", "sec", "sin", "sinh", "sup", "tan", "tanh"};

constexpr bool sorted_pairs(const auto& a) {
  for (std::size_t i = 1; i < a.size(); ++i) {
    if (!(a[i - 1].first < a[i].first)) return false;
  }
  return true;
}
static_assert(sorted_pairs(kSpacing));
// Unlike sorted_pairs, is_sorted lets duplicates through; a repeated name would not change a
// membership test.
static_assert(std::is_sorted(kOperators.begin(), kOperators.end()));

std::optional<std::string_view> find(const auto& table, std::string_view key) {
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const Pair& p, std::string_view k) { return p.first < k; });
  if (it == table.end() || it->first != key) return std::nullopt;
  return it->second;
}

bool is_operator(std::string_view name) {
  auto it = std::lower_bound(kOperators.begin(), kOperators.end(), name);
  return it != kOperators.end() && *it == name;
}

// The Typst text of a Greek command, or none.
std::optional<std::string> greek_str(std::string_view name) {
  // Acts as a gate: only names known to symbols::greek go on, so the prefix rule below can't cut
  // up an unrelated command starting with "up".
  if (!symbols::greek(name)) return std::nullopt;
  // TeX and Typst disagree on which form is the plain one: TeX epsilon is Typst epsilon.alt, and
  // TeX varepsilon is Typst epsilon. This table must be asked before the fallbacks, or both would
  // come out as the wrong letter. varrho and varsigma are written as their glyphs.
  static constexpr std::array kOwn = std::to_array<Pair>({
      {"epsilon", "epsilon.alt"},
      {"phi", "phi.alt"},
      {"upphi", "phi.alt"},
      {"varepsilon", "epsilon"},
      {"varphi", "phi"},
      {"varpi", "pi.alt"},
      {"varrho", "\U0001D71A"},
      {"varsigma", "\U0001D70D"},
      {"vartheta", "theta.alt"},
  });
  static_assert(sorted_pairs(kOwn));
  if (auto v = find(kOwn, name)) return std::string(*v);
  // Drops the upright prefix, so "upalpha" gives "alpha" and "upupsilon" gives "upsilon". The bare
  // "upsilon" is excluded because it would be cut to "silon".
  if (name != "upsilon" && name.size() > 2 && name.substr(0, 2) == "up") return std::string(name.substr(2));
  return std::string(name);
}

// The Typst text of a symbol command: its Typst name, an escape, or its glyph.
std::string symbol_value(std::string_view name, std::string_view glyph) {
  return std::string(lookup::symbol_name(name).value_or(glyph));
}

// Maps a character back to Typst text. It is built on the first call, which the language makes
// thread-safe for a local static, and is only read afterwards.
const std::map<char32_t, std::string>& glyph_typst() {
  static const std::map<char32_t, std::string> map = [] {
    std::map<char32_t, std::string> m;
    for (const auto& e : symbols::table::entries()) {
      auto c = brenk_base::utf8::single_char(e.glyph);
      std::string v = symbol_value(e.name, e.glyph);
      // emplace keeps an existing key, so the first source wins: symbol entries in name order,
      // then Greek, then double-struck capitals. Values equal to the glyph are left out, since
      // char_str writes the character itself when the map has nothing.
      if (c && v != e.glyph) m.emplace(*c, std::move(v));
    }
    // Greek letters whose Typst name is not their glyph.
    static constexpr std::array<std::string_view, 78> kGreekNames = {
        "alpha", "beta", "gamma", "delta", "epsilon", "varepsilon", "zeta", "eta", "theta",
        "vartheta", "iota", "kappa", "lambda", "mu", "nu", "xi", "omicron", "pi", "varpi", "rho",
        "varrho", "sigma", "varsigma", "tau", "upsilon", "phi", "varphi", "chi", "psi", "omega",
        "Gamma", "Delta", "Theta", "Lambda", "Xi", "Pi", "Sigma", "Upsilon", "Phi", "Psi",
        "Omega", "Alpha", "Beta", "Epsilon", "Zeta", "Eta", "Iota", "Kappa", "Mu", "Nu",
        "Omicron", "Rho", "Tau", "Chi", "upalpha", "upbeta", "upgamma", "updelta", "upepsilon",
        "upzeta", "upeta", "uptheta", "upiota", "upkappa", "uplambda", "upmu", "upnu", "upxi",
        "upomicron", "uppi", "uprho", "upsigma", "uptau", "upupsilon", "upphi", "upchi",
        "uppsi", "upomega"};
    for (auto name : kGreekNames) {
      auto g = symbols::greek(name);
      auto v = greek_str(name);
      if (!g || !v) continue;
      auto c = brenk_base::utf8::single_char(g->text);
      if (c && *v != g->text) m.emplace(*c, std::move(*v));
    }
    for (char32_t l = U'A'; l <= U'Z'; ++l) {
      auto s = symbols::styled_letter(symbols::Alphabet::DoubleStruck, l);
      if (!s) continue;
      auto c = brenk_base::utf8::single_char(*s);
      // Typst names a double-struck capital by doubling the letter, so the glyph for R maps to
      // "RR".
      if (c) m.emplace(*c, std::string(2, static_cast<char>(l)));
    }
    return m;
  }();
  return map;
}


}  // namespace

namespace lookup {

std::optional<std::string> command_str(std::string_view name) {
  // The first table that knows the name decides, in the order spacing, Greek, operators, symbols.
  // Greek comes before the symbol table so that the epsilon and phi swaps apply even if that table
  // lists the same name. Nullopt means that none of them knows the command.
  if (auto v = find(kSpacing, name)) return std::string(*v);
  if (auto g = greek_str(name)) return g;
  if (is_operator(name)) return std::string(name);
  if (auto s = symbols::table::symbol(name)) return symbol_value(name, s->glyph);
  return std::nullopt;
}

}  // namespace lookup

namespace render {

std::string char_str(char32_t ch) {
  switch (ch) {
    case U'\'': return "'";
    case U'(': case U')': case U',': case U'/': case U';': case U'[': case U']': case U'|':
    // Characters that would open a string, end the equation, start raw text or a reference.
    case U'"': case U'$': case U'`': case U'@': {
      // The case labels are all ASCII, so the cast to char loses nothing. Escaping comes before
      // the map lookup, so no symbol entry can replace it: '(' is always written as a backslash
      // and the parenthesis.
      std::string s = "\\";
      s += static_cast<char>(ch);
      return s;
    }
    // A tilde is a space in TeX, so it gets the same text as the control space in kSpacing.
    case U'~': return "med";
    // A radical sign alone is the root function in Typst, which wants its radicand: as a
    // string it is the sign TeX shows.
    case U'\u221A': return "\"\xe2\x88\x9a\"";
    default: break;
  }
  const auto& m = glyph_typst();
  if (auto it = m.find(ch); it != m.end()) return it->second;
  std::string s;
  brenk_base::utf8::append(s, ch);
  return s;
}

}  // namespace render

}  // namespace brenk_writers::math::typst
