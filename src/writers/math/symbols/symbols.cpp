/*
 * Answers questions about TeX math names from constant tables searched by binary search, and turns
 * letters and digits into styled code points by arithmetic. Control runs from a public function to
 * a shared search over one table, and a miss comes back as nullopt or false. The searches need
 * strictly ascending names, which is checked at compile time. Most results are views of string
 * literals held in those tables, so they outlive the name passed in. There is no mutable state, so
 * calls may come in any order.
 */
#include "writers/math/symbols/symbols.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/text/utf8.hpp"

namespace brenk_writers::math::symbols {

namespace {

// One row carries both output forms of a negated relation, so the plain glyph and the Typst name
// are found for exactly the same set of names.
struct Negated {
  std::string_view name;
  std::string_view glyph;
  std::string_view typst;
};

// Lets one search and one order check serve both pairs and Negated rows. The choice is made at
// compile time: a type with a member first uses it, and anything else must have a member name.
template <class T>
constexpr std::string_view key_of(const T& e) {
  if constexpr (requires { e.first; }) return e.first;
  else return e.name;
}

// The comparison is strict, so a repeated name fails as well as a misplaced one. Arrays of zero or
// one element pass because the loop starts at 1.
template <class A>
constexpr bool sorted(const A& a) {
  for (std::size_t i = 1; i < a.size(); ++i) {
    if (!(key_of(a[i - 1]) < key_of(a[i]))) return false;
  }
  return true;
}

template <class A>
auto find(const A& a, std::string_view name) -> const typename A::value_type* {
  // lower_bound gives the first entry not less than the name, which need not be a match. Looking
  // up "beth" in kGreek lands on "chi", so the equality test after it is what turns a near miss
  // into null.
  auto it = std::lower_bound(a.begin(), a.end(), name,
                             [](const auto& e, std::string_view n) { return key_of(e) < n; });
  if (it == a.end() || key_of(*it) != name) return nullptr;
  // The pointer refers into the array passed in, so that array has to outlive the result; the
  // callers here pass only namespace constants.
  return &*it;
}

// Order is by byte value, so capitals come before small letters and "upsilon" sits between
// "upsigma" and "uptau". The plain and var forms differ in glyph: epsilon is U+03F5 and varepsilon
// U+03B5, phi is U+03D5 and varphi U+03C6.
constexpr std::array<std::pair<std::string_view, std::string_view>, 78> kGreek = {{
    {"Alpha", "\u0391"},
    {"Beta", "\u0392"},
    {"Chi", "\u03A7"},
    {"Delta", "\u0394"},
    {"Epsilon", "\u0395"},
    {"Eta", "\u0397"},
    {"Gamma", "\u0393"},
    {"Iota", "\u0399"},
    {"Kappa", "\u039A"},
    {"Lambda", "\u039B"},
    {"Mu", "\u039C"},
    {"Nu", "\u039D"},
    {"Omega", "\u03A9"},
    {"Omicron", "\u039F"},
    {"Phi", "\u03A6"},
    {"Pi", "\u03A0"},
    {"Psi", "\u03A8"},
    {"Rho", "\u03A1"},
    {"Sigma", "\u03A3"},
    {"Tau", "\u03A4"},
    {"Theta", "\u0398"},
    {"Upsilon", "\u03A5"},
    {"Xi", "\u039E"},
    {"Zeta", "\u0396"},
    {"alpha", "\u03B1"},
    {"beta", "\u03B2"},
    {"chi", "\u03C7"},
    {"delta", "\u03B4"},
    {"epsilon", "\u03F5"},
    {"eta", "\u03B7"},
    {"gamma", "\u03B3"},
    {"iota", "\u03B9"},
    {"kappa", "\u03BA"},
    {"lambda", "\u03BB"},
    {"mu", "\u03BC"},
    {"nu", "\u03BD"},
    {"omega", "\u03C9"},
    {"omicron", "\u03BF"},
    {"phi", "\u03D5"},
    {"pi", "\u03C0"},
    {"psi", "\u03C8"},
    {"rho", "\u03C1"},
    {"sigma", "\u03C3"},
    {"tau", "\u03C4"},
    {"theta", "\u03B8"},
    {"upalpha", "\u03B1"},
    {"upbeta", "\u03B2"},
    {"upchi", "\u03C7"},
    {"updelta", "\u03B4"},
    {"upepsilon", "\u03B5"},
    {"upeta", "\u03B7"},
    {"upgamma", "\u03B3"},
    {"upiota", "\u03B9"},
    {"upkappa", "\u03BA"},
    {"uplambda", "\u03BB"},
    {"upmu", "\u03BC"},
    {"upnu", "\u03BD"},
    {"upomega", "\u03C9"},
    {"upomicron", "\u03BF"},
    {"upphi", "\u03D5"},
    {"uppi", "\u03C0"},
    {"uppsi", "\u03C8"},
    {"uprho", "\u03C1"},
    {"upsigma", "\u03C3"},
    {"upsilon", "\u03C5"},
    {"uptau", "\u03C4"},
    {"uptheta", "\u03B8"},
    {"upupsilon", "\u03C5"},
    {"upxi", "\u03BE"},
    {"upzeta", "\u03B6"},
    {"varepsilon", "\u03B5"},
    {"varphi", "\u03C6"},
    {"varpi", "\u03D6"},
    {"varrho", "\U0001D71A"},
    {"varsigma", "\U0001D70D"},
    {"vartheta", "\u03D1"},
    {"xi", "\u03BE"},
    {"zeta", "\u03B6"},
}};
// The flag is true for operators whose scripts are set as limits, such as lim and max, and false
// for those like sin and log.
constexpr std::array<std::pair<std::string_view, bool>, 32> kFunctions = {{
    {"Pr", true},
    {"arccos", false},
    {"arcsin", false},
    {"arctan", false},
    {"arg", false},
    {"cos", false},
    {"cosh", false},
    {"cot", false},
    {"coth", false},
    {"csc", false},
    {"deg", false},
    {"det", true},
    {"dim", false},
    {"exp", false},
    {"gcd", true},
    {"hom", false},
    {"inf", true},
    {"ker", false},
    {"lg", false},
    {"lim", true},
    {"liminf", true},
    {"limsup", true},
    {"ln", false},
    {"log", false},
    {"max", true},
    {"min", true},
    {"sec", false},
    {"sin", false},
    {"sinh", false},
    {"sup", true},
    {"tan", false},
    {"tanh", false},
}};
constexpr std::array<Negated, 31> kNegated = {{
    {"<", "\u226E", "lt.not"},
    {"=", "\u2260", "eq.not"},
    {">", "\u226F", "gt.not"},
    {"approx", "\u2249", "approx.not"},
    {"cong", "\u2246", "tilde.nequiv"},
    {"equiv", "\u2262", "equiv.not"},
    {"ge", "\u2271", "gt.eq.not"},
    {"geq", "\u2271", "gt.eq.not"},
    {"geqslant", "\u2271", "gt.eq.not"},
    {"gtrsim", "\u2275", "gt.tilde.not"},
    {"in", "\u2209", "in.not"},
    {"le", "\u2270", "lt.eq.not"},
    {"leq", "\u2270", "lt.eq.not"},
    {"leqslant", "\u2270", "lt.eq.not"},
    {"lesssim", "\u2274", "lt.tilde.not"},
    {"ni", "\u220C", "in.rev.not"},
    {"owns", "\u220C", "in.rev.not"},
    {"parallel", "\u2226", "parallel.not"},
    {"prec", "\u2280", "prec.not"},
    {"preccurlyeq", "\u22E0", "prec.curly.eq.not"},
    {"preceq", "\u22E0", "prec.curly.eq.not"},
    {"simeq", "\u2244", "tilde.eq.not"},
    {"sqsubseteq", "\u22E2", "subset.eq.sq.not"},
    {"sqsupseteq", "\u22E3", "supset.eq.sq.not"},
    {"subset", "\u2284", "subset.not"},
    {"subseteq", "\u2288", "subset.eq.not"},
    {"succ", "\u2281", "succ.not"},
    {"succcurlyeq", "\u22E1", "succ.curly.eq.not"},
    {"succeq", "\u22E1", "succ.curly.eq.not"},
    {"supset", "\u2285", "supset.not"},
    {"supseteq", "\u2289", "supset.eq.not"},
}};
// The values are combining marks given as code points, not as text. Different names may share one
// mark: hat and widehat are both U+0302.
constexpr std::array<std::pair<std::string_view, char32_t>, 14> kAccents = {{
    {"acute", 0x0301},
    {"bar", 0x0304},
    {"breve", 0x0306},
    {"check", 0x030C},
    {"dot", 0x0307},
    {"grave", 0x0300},
    {"hat", 0x0302},
    {"mathring", 0x030A},
    {"overleftarrow", 0x20D6},
    {"overrightarrow", 0x20D7},
    {"tilde", 0x0303},
    {"vec", 0x20D7},
    {"widehat", 0x0302},
    {"widetilde", 0x0303},
}};
// A value may be longer than one character: qquad is U+200A followed by two U+2001. Callers must
// treat the result as a string.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kSpacing = {{
    {" ", "\u00A0"},
    {"!", "\u200A"},
    {",", "\u2006"},
    {":", "\u00A0"},
    {";", "\u2005"},
    {">", "\u00A0"},
    {"enspace", "\u2000"},
    {"medspace", "\u205F"},
    {"qquad", "\u200A\u2001\u2001"},
    {"quad", "\u200A\u2001"},
}};

constexpr std::array<std::string_view, 9> kLimitOperators = {
    "bigcap", "bigcup", "bigsqcap", "bigsqcup", "bigvee", "bigwedge", "coprod", "prod", "sum"};

constexpr std::array<std::string_view, 8> kUnnegatable = {
    "cap", "cup", "exists", "lhd", "mid", "rhd", "triangleleft", "triangleright"};

// Plain names have neither first nor name, so key_of can't read them and they need their own
// strict order check.
constexpr bool sorted_names(const auto& a) {
  for (std::size_t i = 1; i < a.size(); ++i) {
    if (!(a[i - 1] < a[i])) return false;
  }
  return true;
}

// A row added out of order stops the build here; without this check the binary search could
// silently miss names that are present.
static_assert(sorted(kGreek) && sorted(kFunctions) && sorted(kNegated) && sorted(kAccents) && sorted(kSpacing));
static_assert(sorted_names(kLimitOperators) && sorted_names(kUnnegatable));

}  // namespace

std::optional<Glyph> greek(std::string_view name) {
  if (auto* e = find(kGreek, name)) return Glyph{e->second, true};
  return std::nullopt;
}

std::optional<Glyph> named_function(std::string_view name) {
  // The text is the table's own copy of the name, not the argument, so the view stays valid after
  // the caller's string is gone.
  if (auto* e = find(kFunctions, name)) return Glyph{e->first, e->second};
  return std::nullopt;
}

bool is_limit_operator(std::string_view name) {
  return std::binary_search(kLimitOperators.begin(), kLimitOperators.end(), name);
}

std::optional<std::string_view> negated_relation(std::string_view name) {
  if (auto* e = find(kNegated, name)) return e->glyph;
  return std::nullopt;
}

std::optional<std::string_view> negated_relation_typst(std::string_view name) {
  if (auto* e = find(kNegated, name)) return e->typst;
  return std::nullopt;
}

bool is_unnegatable(std::string_view name) {
  return std::binary_search(kUnnegatable.begin(), kUnnegatable.end(), name);
}

bool command_negatable(std::string_view name) {
  // The refusal list is asked first and overrides the symbol table, so "mid" is refused whatever
  // class it has there. After that a Greek letter, a relation or an entry flagged as a letter
  // qualifies, and an unknown name gives false.
  if (is_unnegatable(name)) return false;
  if (greek(name)) return true;
  auto s = table::symbol(name);
  return s && (s->cls == Class::Relation || s->letter);
}

std::optional<char32_t> accent(std::string_view name) {
  if (auto* e = find(kAccents, name)) return e->second;
  return std::nullopt;
}

std::optional<std::string_view> spacing(std::string_view name) {
  if (auto* e = find(kSpacing, name)) return e->second;
  return std::nullopt;
}

std::optional<std::string> styled_letter(Alphabet alphabet, char32_t ch) {
  char32_t out = 0;
  if (ch >= '0' && ch <= '9') {
    // Only the double-struck alphabet has its own digits here: '3' becomes 0x1D7D8 + 3 = 0x1D7DB.
    // The other alphabets return the digit unchanged.
    out = alphabet == Alphabet::DoubleStruck ? 0x1D7D8 + (ch - '0') : ch;
  } else if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) {
    // Letters the standard already had in the Letterlike Symbols block.
    static constexpr std::array<std::pair<char, char32_t>, 7> kDoubleStruck = {
        {{'C', 0x2102}, {'H', 0x210D}, {'N', 0x2115}, {'P', 0x2119}, {'Q', 0x211A}, {'R', 0x211D}, {'Z', 0x2124}}};
    static constexpr std::array<std::pair<char, char32_t>, 11> kScript = {
        {{'B', 0x212C}, {'E', 0x2130}, {'F', 0x2131}, {'H', 0x210B}, {'I', 0x2110}, {'L', 0x2112},
         {'M', 0x2133}, {'R', 0x211B}, {'e', 0x212F}, {'g', 0x210A}, {'o', 0x2134}}};
    static constexpr std::array<std::pair<char, char32_t>, 5> kFraktur = {
        {{'C', 0x212D}, {'H', 0x210C}, {'I', 0x2111}, {'R', 0x211C}, {'Z', 0x2128}}};
    // Zero means that the letter has no exception, which works because no table holds the code
    // point 0.
    auto exception = [&](const auto& table) -> char32_t {
      for (const auto& [c, g] : table) {
        if (static_cast<char32_t>(c) == ch) return g;
      }
      return 0;
    };
    char32_t base = 0;
    switch (alphabet) {
      case Alphabet::DoubleStruck: base = 0x1D538; out = exception(kDoubleStruck); break;
      case Alphabet::Script: base = 0x1D49C; out = exception(kScript); break;
      case Alphabet::Fraktur: base = 0x1D504; out = exception(kFraktur); break;
      // The bold alphabets have no exceptions, so out stays 0 and the letter is computed from the
      // base below.
      case Alphabet::BoldScript: base = 0x1D4D0; break;
      case Alphabet::BoldFraktur: base = 0x1D56C; break;
    }
    // The 26 capitals are followed directly by the 26 small letters. Double-struck 'B' is 0x1D538
    // + 1 = 0x1D539 and 'b' is 0x1D538 + 26 + 1 = 0x1D553. Testing against 'Z' is enough because
    // ch is already known to be an ASCII letter.
    if (!out) out = ch <= 'Z' ? base + (ch - 'A') : base + 26 + (ch - 'a');
  } else {
    return std::nullopt;
  }
  std::string s;
  brenk_base::utf8::append(s, out);
  return s;
}

}  // namespace brenk_writers::math::symbols
