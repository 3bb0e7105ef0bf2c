// Typst strings, labels and dimensions for the Typst writer.
#include "writers/typst/markup.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace brenk_writers::typst::detail {

namespace {

bool is_label_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == ':' || c == '_';
}

// The byte length of the white-space character at `s[i]`, or 0.
std::size_t space_len(std::string_view s, std::size_t i) {
  // Only the lead byte of a sequence can match here, never a continuation byte, so a caller
  // stepping byte by byte through UTF-8 text gets no false hit inside another character.
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  // Reads 0 past the end, so a sequence cut off by the end of the text matches nothing and no read
  // leaves the view.
  auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
  if (c == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
  if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;
  if (c == 0xE2 && at(1) == 0x80 && ((at(2) >= 0x80 && at(2) <= 0x8A) || at(2) == 0xA8 || at(2) == 0xA9 || at(2) == 0xAF))
    return 3;
  if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;
  if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;
  return 0;
}

// A finite decimal number filling the whole text, or none.
std::optional<double> read_number(std::string_view text) {
  if (text.empty() || text.size() > 64) return std::nullopt;
  // Keeps out what strtod would take besides plain decimals: "inf", "nan", hexadecimal such as
  // "0x10", and leading white space.
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
  std::string buf(text);
  char* end = nullptr;
  double v = std::strtod(buf.c_str(), &end);
  // strtod stops at the first character it cannot use, so "1.2.3" or "1e" leaves `end` short of
  // the buffer's end; an overflowing "1e999" comes back infinite. Both give none.
  if (end != buf.c_str() + buf.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::string escape_string(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string label(std::string_view id) {
  if (id.empty()) return {};
  if (std::all_of(id.begin(), id.end(), [](char c) { return is_label_char(static_cast<unsigned char>(c)); }))
    return "<" + std::string(id) + ">";
  std::string words;
  // A gap is only remembered here and written before the next other byte, so white space at either
  // end vanishes: " a  b " becomes "a b".
  bool gap = false;
  for (std::size_t i = 0; i < id.size();) {
    if (std::size_t n = space_len(id, i)) {
      gap = true;
      i += n;
      continue;
    }
    if (gap && !words.empty()) words += ' ';
    gap = false;
    words += id[i++];
  }
  return "#label(\"" + escape_string(words) + "\")";
}

bool all_label_chars(std::string_view id) {
  return !id.empty() &&
         std::all_of(id.begin(), id.end(), [](char c) { return is_label_char(static_cast<unsigned char>(c)); });
}

// The result is an index into `word`: "-x" gives 0 and "12.5" gives 2, whatever follows the full
// stop, while "12" gives npos.
std::size_t line_start_escape(std::string_view word) {
  if (word.empty()) return std::string_view::npos;
  if (word[0] == '+' || word[0] == '-' || word[0] == '/' || word[0] == '=') return 0;
  std::size_t digits = 0;
  while (digits < word.size() && word[digits] >= '0' && word[digits] <= '9') ++digits;
  if (digits > 0 && digits < word.size() && word[digits] == '.') return digits;
  return std::string_view::npos;
}

std::string trim_decimals(std::string number) {
  // Without this return a whole number would lose its own zeros, "100" ending as "1". With a
  // point, "100.00" shrinks to "100." and then to "100".
  if (number.find('.') == std::string::npos) return number;
  while (!number.empty() && number.back() == '0') number.pop_back();
  while (!number.empty() && number.back() == '.') number.pop_back();
  return number;
}

std::string dimension(std::string_view value) {
  if (value.empty()) return {};
  if (value.back() == '%') {
    std::string_view number = value.substr(0, value.size() - 1);
    if (!read_number(number)) return {};
    // A percentage without a point gets one: "50%" becomes "50.0%", while "12.5%" passes
    // unchanged.
    if (number.find('.') != std::string_view::npos) return std::string(value);
    return std::string(number) + ".0%";
  }
  for (std::string_view unit : {"pt", "mm", "cm", "in", "em"}) {
    // The text must be longer than the unit, so a bare "pt" falls through to the pixel case, where
    // it fails as a number and gives an empty result.
    if (value.size() > unit.size() && value.substr(value.size() - unit.size()) == unit) {
      return read_number(value.substr(0, value.size() - unit.size())) ? std::string(value) : std::string();
    }
  }
  std::string_view number = value;
  // The suffix is optional, so a bare number counts as pixels too. At 96 to the inch, "48px"
  // prints as "0.50000" and returns as "0.5in".
  if (number.size() > 2 && number.substr(number.size() - 2) == "px") number.remove_suffix(2);
  auto v = read_number(number);
  if (!v) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.5f", *v / 96.0);
  return trim_decimals(buf) + "in";
}

}  // namespace brenk_writers::typst::detail
