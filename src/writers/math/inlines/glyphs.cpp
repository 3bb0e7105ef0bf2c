/*
 * Classifies single characters for math output and picks the text that shows them. A sorted map
 * from character to class is built from the symbol table at the first lookup and shared by later
 * ones. Rendering a character tries fixed cases first and falls back to that map, and the lookup
 * of what a negation applies to builds on the same result before it turns to symbol names.
 */
#include <unicode/uchar.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/text/utf8.hpp"
#include "writers/math/inlines/inlines.hpp"
#include "writers/math/symbols/table.hpp"

namespace brenk_writers::math::inlines {

namespace {

using GlyphMap = std::vector<std::pair<char32_t, Class>>;

char32_t first_char(std::string_view s) { return brenk_base::utf8::decode_at(s, 0); }

// Glyph to class over the symbol table: delimiters and large operators count as ordinary, and
// glyphs whose entries disagree take the class fixed here.
GlyphMap build_glyph_class() {
  GlyphMap map;
  for (const auto& e : symbols::table::entries()) {
    Class c = e.cls;
    // Large operators lose their class here, so char_glyph has to recognise its own before it
    // consults this map.
    if (c == Class::Opening || c == Class::Closing || c == Class::LargeOperator) c = Class::Ordinary;
    map.emplace_back(first_char(e.glyph), c);
  }
  // The sort must be stable: entries for the same character keep their table order, and unique
  // then retains the first of them. The lookups below also depend on this order.
  std::stable_sort(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  map.erase(std::unique(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
            map.end());
  static constexpr std::pair<char32_t, Class> kShared[] = {
      {0x25B3, Class::Binary},   {0x2225, Class::Ordinary}, {0x22B2, Class::Binary}, {0x22B3, Class::Binary},
      {0x22B4, Class::Relation}, {0x22B5, Class::Relation}, {0x2210, Class::Binary},
  };
  for (const auto& [ch, c] : kShared) {
    auto it = std::lower_bound(map.begin(), map.end(), ch, [](const auto& a, char32_t k) { return a.first < k; });
    // Only characters already in the map are changed; none is inserted, so the order stays intact.
    if (it != map.end() && it->first == ch) it->second = c;
  }
  return map;
}

std::string to_text(char32_t ch) {
  std::string s;
  brenk_base::utf8::append(s, ch);
  return s;
}

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace


std::optional<Class> glyph_class(char32_t ch) {
  // Built once, on the first call; initialisation of a local static is thread-safe.
  static const GlyphMap map = build_glyph_class();
  auto it = std::lower_bound(map.begin(), map.end(), ch, [](const auto& a, char32_t k) { return a.first < k; });
  if (it == map.end() || it->first != ch) return std::nullopt;
  return it->second;
}

bool is_alphabetic(char32_t ch) {
  // ASCII is settled without ICU, so other characters below 0x80 are never alphabetic.
  return is_ascii_letter(ch) || (ch >= 0x80 && u_isUAlphabetic(static_cast<UChar32>(ch)));
}

CharGlyph char_glyph(char32_t ch) {
  if ((ch >= '0' && ch <= '9') || is_alphabetic(ch)) return {to_text(ch), Class::Ordinary, false};
  switch (ch) {
    case '(': case '[': case '|': return {to_text(ch), Class::Opening, false};
    case ')': case ']': return {to_text(ch), Class::Closing, false};
    case '*': case '+': return {to_text(ch), Class::Binary, false};
    // The text can differ from the input: a hyphen is shown as the minus sign U+2212.
    case '-': return {"\u2212", Class::Binary, false};
    case '/': return {"/", Class::Ordinary, false};
    case ':': case '<': case '=': case '>': return {to_text(ch), Class::Relation, false};
    case ',': case ';': return {to_text(ch), Class::Punctuation, false};
    case '~': return {"\u00A0", Class::Ordinary, false};
    default: break;
  }
  // Has to come before the map lookup, which would report such characters as ordinary; this is
  // also the one branch that sets limits.
  if ((ch >= 0x220F && ch <= 0x2211) || (ch >= 0x22C0 && ch <= 0x22C3) || ch == 0x2A05 || ch == 0x2A06) {
    return {to_text(ch), Class::LargeOperator, true};
  }
  // Characters the map does not know count as ordinary.
  return {to_text(ch), glyph_class(ch).value_or(Class::Ordinary), false};
}

std::optional<NegatedBase> negated_base(std::string_view target) {
  std::size_t len = 0;
  char32_t ch = target.empty() ? 0 : brenk_base::utf8::decode_at(target, 0, &len);
  // True when the target is exactly one character. Such a target is settled in this branch and
  // never looked up by name: "=" gives a relation, "(" an identifier, and "+" nothing because it
  // is a binary operator.
  if (!target.empty() && len == target.size()) {
    if (ch >= '0' && ch <= '9') return NegatedBase{NegatedKind::DigitGlyph, std::string(target)};
    if (is_alphabetic(ch)) return NegatedBase{NegatedKind::IdentifierGlyph, std::string(target)};
    CharGlyph g = char_glyph(ch);
    if (g.cls == Class::Relation) return NegatedBase{NegatedKind::RelationGlyph, std::move(g.text)};
    if (g.cls == Class::Opening || g.cls == Class::Closing) {
      return NegatedBase{NegatedKind::IdentifierGlyph, std::move(g.text)};
    }
    return std::nullopt;
  }
  // Names are tried as Greek letters first, then as symbols; a symbol qualifies only as a relation
  // or a letter.
  if (auto g = symbols::greek(target)) return NegatedBase{NegatedKind::IdentifierGlyph, std::string(g->text)};
  if (auto s = symbols::table::symbol(target)) {
    if (s->cls == Class::Relation) return NegatedBase{NegatedKind::RelationGlyph, std::string(s->glyph)};
    if (s->letter) return NegatedBase{NegatedKind::IdentifierGlyph, std::string(s->glyph)};
  }
  return std::nullopt;
}

}  // namespace brenk_writers::math::inlines
