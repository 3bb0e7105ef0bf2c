/*
 * Counts terminal columns by decoding UTF-8 one character at a time and adding up 0, 1 or 2 for
 * each. In emoji joiner and skin-tone sequences an earlier part counts 0 when the look-ahead finds
 * what follows it, and the last part carries the width. Text that is all printable ASCII is
 * answered by its byte count.
 */
#include "writers/common/width.hpp"

#include <limits>

#include "writers/common/width_tables.hpp"
#include "base/text/utf8.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::common::width {

namespace {

constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kPresentationSelector = 0xFE0F;

bool is_regional_indicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool is_skin_tone(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }

bool printable_ascii(std::string_view text) {
  for (unsigned char b : text)
    if (b < 0x20 || b > 0x7E) return false;
  return true;
}

}  // namespace

int char_width(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return 0;
  // Below U+00AD, the soft hyphen, what is left here is one column wide, so Latin text skips the
  // table searches.
  if (c < 0xAD) return 1;
  if (tables::in_zero_width_marks(c) || tables::in_zero_width_format(c)) return 0;
  return tables::in_wide(c) ? 2 : 1;
}

int width_in_context(char32_t c, std::string_view rest, bool leading) {
  if (!rest.empty() && tables::in_emoji(c)) {
    std::size_t n_len = 0;
    char32_t n = brenk_base::utf8::decode_at(rest, 0, &n_len);
    if (n == kZeroWidthJoiner) return 0;
    // A narrow emoji such as U+2764 before U+FE0F counts 2, and the selector then adds 0. If a
    // joiner follows the selector, the emoji counts 0 as well.
    if (n == kPresentationSelector && char_width(c) == 1 && !is_regional_indicator(c)) {
      if (n_len < rest.size()) {
        std::size_t after_len = 0;
        if (brenk_base::utf8::decode_at(rest, n_len, &after_len) == kZeroWidthJoiner) return 0;
      }
      return 2;
    }
    // The base counts 0 because the skin tone after it is itself wide and adds the 2.
    if (is_skin_tone(n) && tables::in_emoji_modifier_base(c)) return 0;
  }
  int w = char_width(c);
  if (w == 0 && leading) return tables::in_zero_width_marks(c) ? 1 : 0;
  return w;
}

std::size_t measure(std::string_view text, bool leading) {
  if (printable_ascii(text)) return text.size();
  std::size_t total = 0;
  std::size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    std::size_t len = 0;
    char32_t c = brenk_base::utf8::decode_at(text, pos, &len);
    pos += len;
    int w = width_in_context(c, text.substr(pos), first && leading);
    first = false;
    total = brenk_base::saturating_add(total, static_cast<std::size_t>(w));
  }
  return total;
}

std::size_t per_character_width(std::string_view text) {
  if (printable_ascii(text)) return text.size();
  std::size_t total = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t len = 0;
    char32_t c = brenk_base::utf8::decode_at(text, pos, &len);
    pos += len;
    int w = char_width(c);
    if (w == 0 && tables::in_zero_width_marks(c)) w = 1;
    total = brenk_base::saturating_add(total, static_cast<std::size_t>(w));
  }
  return total;
}

}  // namespace brenk_writers::common::width
