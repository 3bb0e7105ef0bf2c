// Text in double quotes with backslash escapes, as JSON, YAML and error messages write it. The
// three differ only in how a control character is spelled, so that is named by a style.
#pragma once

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

// Appends `text` between double quotes: '"' and '\\' escaped, tab, line feed and carriage
// return as "\\t", "\\n", "\\r", the other control characters as the style spells them.
inline void append_quoted(std::string& out, std::string_view text, const Style& style) {
  const char* hex = style.upper_hex ? "0123456789ABCDEF" : "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && (c != 0x7F || !style.escape_del)) continue;
    out.append(text, run, i - run);
    run = i + 1;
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
  out.append(text, run, text.size() - run);
  out += '"';
}

}  // namespace brenk_base::quote
