/*
 * Turns a syntax definition's context references into targets and switches, and works out which
 * characters end a keyword. A switch string has its leading "#pop"s counted, and the rest goes to
 * ContextTarget::parse. The delimiter tables are built once from scan_delimiter() and kept, so the
 * delimiter strings must be set before the first lookup.
 */
#include "highlight/grammar.hpp"

#include <limits>

#include "highlight/text.hpp"

namespace brenk_highlight::grammar {

namespace detail_grammar {

bool is_space_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim_ws(std::string_view s) {
  while (!s.empty() && is_space_byte(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space_byte(s.back())) s.remove_suffix(1);
  return s;
}

bool text_has_char(std::string_view s, char32_t c) {
  for (std::size_t i = 0; i < s.size();) {
    text::Decoded d = text::decode_at(s, i);
    if (d.cp == c) return true;
    i += d.len;
  }
  return false;
}

}  // namespace detail_grammar

ContextTarget ContextTarget::parse(std::string_view text) {
  std::size_t at = text.find("##");
  if (at == std::string_view::npos) return local(std::string(text));
  ContextTarget t;
  t.foreign = true;
  t.definition = std::string(text.substr(at + 2));
  // "Main##C" gives context Main in definition C; "##C" leaves the context absent, meaning the
  // first one.
  if (at > 0) t.context = std::string(text.substr(0, at));
  return t;
}

ContextSwitch ContextSwitch::parse(std::string_view text) {
  std::string_view s = detail_grammar::trim_ws(text);
  ContextSwitch sw;
  if (s.empty() || s == "#stay") return sw;
  while (s.size() >= 4 && s.substr(0, 4) == "#pop") {
    // Saturates, since wrapping to 0 would read as no pop.
    if (sw.pops != std::numeric_limits<std::uint32_t>::max()) ++sw.pops;
    s.remove_prefix(4);
  }
  if (s.empty()) return sw;
  // "#pop#pop!Main" arrives here as "!Main" with pops at 2.
  if (s.front() == '!') s.remove_prefix(1);
  if (s.empty() || s == "#stay") return sw;
  sw.target = ContextTarget::parse(s);
  return sw;
}

bool KeywordSettings::scan_delimiter(char32_t c) const {
  // Tested first, so a weak character overrides both other sets.
  if (detail_grammar::text_has_char(weak_delimiters, c)) return false;
  if (detail_grammar::text_has_char(additional_delimiters, c)) return true;
  // The range test guards the cast: U+0120 cut to a byte would pass for a space.
  return c < 128 && kDefaultDelimiters.find(static_cast<char>(c)) != std::string_view::npos;
}

void KeywordSettings::build_delimiter_table() const {
  std::array<std::uint64_t, 2> t{};
  for (char32_t k = 0; k < 128; ++k)
    if (scan_delimiter(k)) t[k >> 6] |= std::uint64_t{1} << (k & 63);
  delimiter_table_ = t;
}

void KeywordSettings::build_word_stops() const {
  std::array<std::uint8_t, 256> t{};
  for (char32_t k = 0; k < 256; ++k) t[k] = k >= 128 || is_delimiter(k);
  word_stops_ = t;
}

}  // namespace brenk_highlight::grammar
