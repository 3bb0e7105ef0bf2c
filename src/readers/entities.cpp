/*
 * Resolves character references to UTF-8 text. Named ones are found by binary search in a table of
 * entities; numeric ones are computed digit by digit in read_reference. That function parses a
 * whole reference up to its ";" and takes names through lookup_named, so the legacy names get no
 * special treatment there. Failure is reported as an empty optional, which leaves the caller to
 * decide what becomes of the "&".
 */
#include "readers/entities.hpp"

#include <algorithm>

#include "readers/entities_table.hpp"
#include "readers/utf8.hpp"

namespace brenk_readers::entities {

namespace {

// The table must be sorted by name in byte order for this search to work.
const NamedEntity* find_named(std::string_view name) {
  auto table = named_entities();
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const NamedEntity& r, std::string_view n) { return r.name < n; });
  if (it == table.end() || it->name != name) return nullptr;
  return &*it;
}

}  // namespace

std::optional<std::string_view> lookup_named(std::string_view name) {
  const NamedEntity* e = find_named(name);
  if (!e) return std::nullopt;
  return e->text;
}

std::optional<std::string_view> lookup_legacy(std::string_view name) {
  const NamedEntity* e = find_named(name);
  if (!e || !e->legacy) return std::nullopt;
  return e->text;
}

namespace {

bool entity_is_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int entity_hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

}  // namespace

std::optional<std::pair<std::string, std::size_t>> read_reference(std::span<const char32_t> chars,
                                                                   std::size_t amp,
                                                                   std::size_t limit,
                                                                   bool allow_hex) {
  // Digits and names stop at end, but the ";" is checked against the full array because it may
  // stand exactly at limit.
  const std::size_t end = std::min(limit, chars.size());
  std::size_t i = amp + 1;
  if (i >= end) return std::nullopt;
  if (chars[i] == '#') {
    ++i;
    int base = 10;
    if (i < end && (chars[i] == 'x' || chars[i] == 'X')) {
      if (!allow_hex) return std::nullopt;
      base = 16;
      ++i;
    }
    std::uint64_t value = 0;
    std::size_t digits = 0;
    bool overflow = false;
    while (i < end) {
      int d = entity_hex_value(chars[i]);
      // In base 10 a hex letter ends the digits, so "&#1a;" fails on the missing ";".
      if (d < 0 || d >= base) break;
      value = value * base + d;
      // The flag stays set even if later digits make value wrap round, so a very long number
      // cannot pass as a small one.
      if (value > 0xFFFFFFFFu) overflow = true;
      ++digits;
      ++i;
    }
    if (digits == 0 || i >= chars.size() || i > limit || chars[i] != ';') return std::nullopt;
    if (overflow) return std::nullopt;
    char32_t c = static_cast<char32_t>(value);
    // Zero, surrogates and values beyond Unicode become the replacement character, whereas a
    // number over 32 bits is no reference at all.
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = utf8::kReplacement;
    std::string out;
    utf8::append(out, c);
    // For "&#x41;" with amp 0 the value is 65, so the result is "A" and index 6.
    return std::make_pair(std::move(out), i + 1);
  }
  std::string name;
  while (i < end && entity_is_alnum(chars[i])) name.push_back(static_cast<char>(chars[i++]));
  if (name.empty() || i >= chars.size() || i > limit || chars[i] != ';') return std::nullopt;
  auto text = lookup_named(name);
  if (!text) return std::nullopt;
  return std::make_pair(std::string(*text), i + 1);
}

}  // namespace brenk_readers::entities
