/*
 * Gives each token kind its fixed strings and finds the kind again from its style name. One table,
 * indexed by the numeric value of the kind, answers the forward lookups. A second one, derived
 * from it at compile time and sorted by style name, serves the reverse lookup by binary search.
 */
#include "highlight/token.hpp"

#include <algorithm>

namespace brenk_highlight::token {

namespace detail_token {

// The strings are literals, so the views that kind_name and css_class hand out stay valid for the
// whole run.
struct KindRow {
  std::string_view name;
  std::string_view css;
  // Cannot be built as "ds" plus the name: Other pairs with dsOthers.
  std::string_view default_style;
};

// In kind value order.
constexpr std::array<KindRow, kTokenKindCount> kKindRows{{
    {"Normal", "", ""},
    {"Keyword", "kw", "dsKeyword"},
    {"DataType", "dt", "dsDataType"},
    {"DecVal", "dv", "dsDecVal"},
    {"BaseN", "bn", "dsBaseN"},
    {"Float", "fl", "dsFloat"},
    {"Constant", "cn", "dsConstant"},
    {"Char", "ch", "dsChar"},
    {"SpecialChar", "sc", "dsSpecialChar"},
    {"String", "st", "dsString"},
    {"VerbatimString", "vs", "dsVerbatimString"},
    {"SpecialString", "ss", "dsSpecialString"},
    {"Import", "im", "dsImport"},
    {"Comment", "co", "dsComment"},
    {"Documentation", "do", "dsDocumentation"},
    {"Annotation", "an", "dsAnnotation"},
    {"CommentVar", "cv", "dsCommentVar"},
    {"Function", "fu", "dsFunction"},
    {"Variable", "va", "dsVariable"},
    {"ControlFlow", "cf", "dsControlFlow"},
    {"Operator", "op", "dsOperator"},
    {"BuiltIn", "bu", "dsBuiltIn"},
    {"Extension", "ex", "dsExtension"},
    {"Preprocessor", "pp", "dsPreprocessor"},
    {"Attribute", "at", "dsAttribute"},
    {"RegionMarker", "re", "dsRegionMarker"},
    {"Information", "in", "dsInformation"},
    {"Warning", "wa", "dsWarning"},
    {"Alert", "al", "dsAlert"},
    {"Error", "er", "dsError"},
    {"Other", "ot", "dsOthers"},
}};

struct StyleEntry {
  std::string_view default_style;
  TokenKind kind;
};

constexpr std::array<StyleEntry, kTokenKindCount - 1> make_style_index() {
  std::array<StyleEntry, kTokenKindCount - 1> out{};
  // Row 0, Normal, has no style name and is left out, so row 1 (Keyword) lands in slot 0 and the
  // index has 30 entries.
  for (std::size_t i = 1; i < kTokenKindCount; ++i)
    out[i - 1] = {kKindRows[i].default_style, static_cast<TokenKind>(i)};
  std::sort(out.begin(), out.end(),
            [](const StyleEntry& a, const StyleEntry& b) { return a.default_style < b.default_style; });
  return out;
}

constexpr auto kStyleIndex = make_style_index();
// The binary search in from_default_style relies on this order.
static_assert(std::is_sorted(kStyleIndex.begin(), kStyleIndex.end(),
                             [](const StyleEntry& a, const StyleEntry& b) {
                               return a.default_style < b.default_style;
                             }));

constexpr std::array<TokenKind, kTokenKindCount> make_all() {
  std::array<TokenKind, kTokenKindCount> out{};
  for (std::size_t i = 0; i < kTokenKindCount; ++i) out[i] = static_cast<TokenKind>(i);
  return out;
}

constexpr auto kAllKinds = make_all();

}  // namespace detail_token

TokenKind from_default_style(std::string_view name) {
  using detail_token::kStyleIndex;
  auto it = std::lower_bound(kStyleIndex.begin(), kStyleIndex.end(), name,
                             [](const auto& e, std::string_view n) { return e.default_style < n; });
  // lower_bound only finds where the name would stand: "dsB" stops at dsBaseN, so the equality
  // test is needed to turn it into Normal.
  if (it != kStyleIndex.end() && it->default_style == name) return it->kind;
  return TokenKind::Normal;
}

// The cast value is used as an index without a range check, so the kind must be one of the
// enumerators.
std::string_view kind_name(TokenKind kind) {
  return detail_token::kKindRows[static_cast<std::size_t>(kind)].name;
}

std::string_view css_class(TokenKind kind) {
  return detail_token::kKindRows[static_cast<std::size_t>(kind)].css;
}

std::string latex_macro(TokenKind kind) {
  std::string out(kind_name(kind));
  out += "Tok";
  return out;
}

// Refers to a constant with static storage, so callers may keep the reference.
const std::array<TokenKind, kTokenKindCount>& all_kinds() { return detail_token::kAllKinds; }

}  // namespace brenk_highlight::token
