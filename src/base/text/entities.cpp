/*
 * Decodes HTML character references for two kinds of input: decode_html rebuilds a whole byte
 * string, while read_reference decodes one reference at a given position in an array of code
 * points. Both resolve names through the same hash index, built once over the sorted entity table.
 * Numbers are summed digit by digit, and zero, surrogates and values past U+10FFFF turn into the
 * replacement character. A reference that cannot be decoded is reported as no match, and
 * decode_html then keeps its ampersand as plain text.
 */
#include "base/text/entities.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/text/entities_table.hpp"
#include "base/text/utf8.hpp"

namespace brenk_base::entities {

namespace {

// Every text with references asks for names: a hash index over the sorted table finds one in
// a probe or two, where a binary search compared a dozen names.
class NameIndex {
 public:
  NameIndex() {
    auto table = named_entities();
    // Both probe loops stop only at an empty slot or a match, so the table must never fill up; the
    // bounds also make entry + 1 fit in sixteen bits.
    static_assert(kNamedEntityCount < kSlots / 2 && kSlots < 0x10000);
    for (std::size_t i = 0; i < table.size(); ++i) {
      std::size_t at = hash(table[i].name) & (kSlots - 1);
      while (slots_[at] != 0) at = (at + 1) & (kSlots - 1);
      slots_[at] = static_cast<std::uint16_t>(i + 1);
      longest_ = std::max(longest_, table[i].name.size());
    }
  }

  const NamedEntity* find(std::string_view name) const {
    // No entry is longer than longest_, so a long run of letters is turned away before it is
    // hashed.
    if (name.empty() || name.size() > longest_) return nullptr;
    auto table = named_entities();
    for (std::size_t at = hash(name) & (kSlots - 1); slots_[at] != 0; at = (at + 1) & (kSlots - 1)) {
      const NamedEntity& e = table[slots_[at] - 1];
      if (e.name == name) return &e;
    }
    return nullptr;
  }

 private:
  // Must stay a power of two: the probes wrap with & (kSlots - 1), which takes slot 8191 on to
  // slot 0.
  static constexpr std::size_t kSlots = 8192;
  static std::uint32_t hash(std::string_view name) {
    std::uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    // The mask keeps only the low bits, so the high ones are folded in to affect the slot too.
    return h ^ (h >> 15);
  }
  std::array<std::uint16_t, kSlots> slots_{};  // entry + 1; 0 is an empty slot
  std::size_t longest_ = 0;
};

const NamedEntity* find_named(std::string_view name) {
  // Built by the first lookup; the language makes threads that arrive meanwhile wait, and
  // afterwards the index is only read.
  static const NameIndex index;
  return index.find(name);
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

int digit_value(char c, bool hex) {
  int d = entity_hex_value(static_cast<unsigned char>(c));
  // The letter "a" has the value 10: a digit in hex, but the end of a decimal number, so "&#65a"
  // reads as "A" followed by "a".
  return hex || d < 10 ? d : -1;
}

// A numeric reference after "&#": the decoded text and the end, or nothing.
bool decode_numeric(std::string_view s, std::size_t amp, std::string& out, std::size_t& end) {
  std::size_t j = amp + 2;
  bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
  if (hex) ++j;
  const std::size_t digits_start = j;
  std::uint64_t value = 0;
  bool overflow = false;
  int d;
  while (j < s.size() && (d = digit_value(s[j], hex)) >= 0) {
    // Once past 32 bits the sum is frozen, so it cannot wrap round to a valid code point however
    // many digits follow.
    if (!overflow) {
      value = value * (hex ? 16 : 10) + static_cast<unsigned>(d);
      if (value > 0xFFFFFFFFu) overflow = true;
    }
    ++j;
  }
  // Nothing has been appended yet, so on failure the caller can still emit the reference
  // literally.
  if (j == digits_start || overflow) return false;
  if (j < s.size() && s[j] == ';') ++j;
  char32_t c = static_cast<char32_t>(value);
  if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = utf8::kReplacement;
  utf8::append(out, c);
  end = j;
  return true;
}

// A named reference: the whole run of letters and digits after "&". With ";" any of the
// HTML5 names; without it only the legacy ones, and in attribute values not before "=".
bool decode_named(std::string_view s, std::size_t amp, bool in_attribute, std::string& out,
                  std::size_t& end) {
  std::size_t j = amp + 1;
  while (j < s.size() && entity_is_alnum(static_cast<unsigned char>(s[j]))) ++j;
  if (j == amp + 1) return false;
  std::string_view name = s.substr(amp + 1, j - amp - 1);
  if (j < s.size() && s[j] == ';') {
    if (auto v = lookup_named(name)) {
      out += *v;
      end = j + 1;
      return true;
    }
    // The whole run has to match: a known name at the start of a longer unknown one is not split
    // off.
    return false;
  }
  // Keeps a query string such as "?a=1&copy=2" intact in an attribute value.
  if (in_attribute && j < s.size() && s[j] == '=') return false;
  if (auto v = lookup_legacy(name)) {
    out += *v;
    end = j;
    return true;
  }
  return false;
}

}  // namespace

std::optional<std::pair<std::string, std::size_t>> read_reference(std::span<const char32_t> chars,
                                                                   std::size_t amp,
                                                                   std::size_t limit,
                                                                   bool allow_hex) {
  // Names and digits stop here, but the ";" is tested against limit itself: for "&amp;" with limit
  // 4 the name ends at index 4, the ";" there is accepted, and the result index is 5.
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
      if (d < 0 || d >= base) break;
      value = value * base + d;
      // The flag stays set even if later digits wrap the sum, so the result is still refused
      // below.
      if (value > 0xFFFFFFFFu) overflow = true;
      ++digits;
      ++i;
    }
    if (digits == 0 || i >= chars.size() || i > limit || chars[i] != ';') return std::nullopt;
    if (overflow) return std::nullopt;
    char32_t c = static_cast<char32_t>(value);
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = utf8::kReplacement;
    std::string out;
    utf8::append(out, c);
    return std::make_pair(std::move(out), i + 1);
  }
  std::string name;
  while (i < end && entity_is_alnum(chars[i])) name.push_back(static_cast<char>(chars[i++]));
  // Unlike decode_html, this requires the ";" for legacy names as well.
  if (name.empty() || i >= chars.size() || i > limit || chars[i] != ';') return std::nullopt;
  auto text = lookup_named(name);
  if (!text) return std::nullopt;
  return std::make_pair(std::string(*text), i + 1);
}

std::string decode_html(std::string_view s, bool in_attribute) {
  std::size_t amp = s.find('&');
  if (amp == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (amp != std::string_view::npos) {
    out.append(s, i, amp - i);
    std::size_t end = 0;
    bool done = amp + 1 < s.size() &&
                (s[amp + 1] == '#' ? decode_numeric(s, amp, out, end)
                                   : decode_named(s, amp, in_attribute, out, end));
    if (done) {
      i = end;
    } else {
      out.push_back('&');
      // Only the ampersand is consumed, so the text after it is searched again: in "&&amp;" the
      // second one still starts a reference. After a success the search resumes past the
      // reference, so "&amp;lt;" gives "&lt;" and is not decoded twice.
      i = amp + 1;
    }
    amp = i < s.size() ? s.find('&', i) : std::string_view::npos;
  }
  out.append(s, i, std::string_view::npos);
  return out;
}

}  // namespace brenk_base::entities
