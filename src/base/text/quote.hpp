// Text in double quotes with backslash escapes, as JSON, YAML and error messages write it. The
// three differ only in how a control character is spelled, so that is named by a style.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace brenk_base::quote {

struct Style {
  std::string_view control_prefix;  // before two hexadecimal digits: "\\u00" or "\\x"
  bool upper_hex;                   // "\\x1F" rather than "\\x1f"
  bool escape_del;                  // DEL (0x7F) spelled like the control characters
  bool nul_as_zero;                 // U+0000 as "\\0"
};

// JSON strings: DEL stays as it is.
inline constexpr Style kJson{"\\u00", false, false, false};
// YAML double-quoted scalars: "\\0" and "\\xHH", DEL escaped.
inline constexpr Style kYaml{"\\x", true, true, true};
// Names quoted in messages: "\\xhh" for every control character and DEL.
inline constexpr Style kMessage{"\\x", false, true, false};

namespace quote_detail {

// Whether any of the eight bytes at `p` needs an escape: a control character, '"', '\\', or DEL
// when `del`. Each test finds a byte of one value (or below one) in all eight lanes at once.
inline bool any_special(const char* p, bool del) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  auto zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  std::uint64_t found = ((x - kOnes * 0x20) & ~x & kHigh) | zero_byte(x ^ (kOnes * '"')) |
                        zero_byte(x ^ (kOnes * '\\'));
  if (del) found |= zero_byte(x ^ (kOnes * 0x7F));
  return found != 0;
}

}  // namespace quote_detail

// Appends `text` between double quotes: '"' and '\\' escaped, tab, line feed and carriage
// return as "\\t", "\\n", "\\r", the other control characters as the style spells them.
inline void append_quoted(std::string& out, std::string_view text, const Style& style) {
  const char* hex = style.upper_hex ? "0123456789ABCDEF" : "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    if (i + 8 <= n && !quote_detail::any_special(text.data() + i, style.escape_del)) {
      i += 8;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && (c != 0x7F || !style.escape_del)) {
      ++i;
      continue;
    }
    out.append(text, run, i - run);
    run = i + 1;
    ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c == 0 && style.nul_as_zero) {
          out += "\\0";
          break;
        }
        out += style.control_prefix;
        out += hex[c >> 4];
        out += hex[c & 15];
    }
  }
  out.append(text, run, n - run);
  out += '"';
}

}  // namespace brenk_base::quote
