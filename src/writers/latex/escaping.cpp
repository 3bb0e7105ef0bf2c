// Escaping text, URLs and labels for LaTeX, and the short number form of lengths.
#include <unicode/uchar.h>

#include <cmath>
#include <cstdio>

#include "base/unicode/utf8.hpp"
#include "writers/common/raw.hpp"
#include "writers/latex/render.hpp"

namespace brenk_writers::latex {

namespace escaping_detail {

// Lies beyond the last code point, 0x10FFFF, so it cannot be mistaken for a real character. It
// stands for the end of the text.
constexpr char32_t kNone = 0xFFFFFFFF;

// ASCII is answered directly, without a call into ICU.
bool is_alphabetic(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

// Covers C0 without tab, DEL and C1. Line feed and carriage return also count here, but
// escape_smart_into handles them in earlier cases.
bool is_control(char32_t c) { return (c < 0x20 && c != '\t') || (c >= 0x7F && c < 0xA0); }

bool is_curly_quote(char32_t c) { return c == 0x2018 || c == 0x2019 || c == 0x201C || c == 0x201D; }

// Ends a control word so that what follows cannot run into it.
void terminator(std::string& out, char32_t next, bool code) {
  // TeX swallows a space after a control word, so before a letter a space ends the name unseen,
  // while before a real space "{}" is needed to keep that space. Digits and punctuation cannot
  // extend the name and need nothing. So ">a" gives "\textgreater a", "> a" gives "\textgreater{}
  // a" and ">1" gives "\textgreater1".
  if (next == kNone || code) out += "{}";
  else if (is_alphabetic(next)) out += ' ';
  else if (is_white_space(next)) out += "{}";
}

}  // namespace escaping_detail

using namespace escaping_detail;

void escape_smart_into(std::string& out, std::string_view text, bool code, bool smart) {
  // Code is literal even when smart is set: its dashes, quotes and ellipses keep their own
  // characters and do not become TeX ligatures.
  const bool literal = !smart || code;
  std::size_t i = 0;
  while (i < text.size()) {
    // Bytes that need no change are copied as one run, so the switch below sees just the
    // characters where a run stopped.
    std::size_t run = common::clean_prefix_len(text.substr(i), [code](unsigned char b) {
      return common::escape_bytes::latex(b, code);
    });
    out.append(text.substr(i, run));
    i += run;
    if (i >= text.size()) break;
    const std::size_t start = i;
    char32_t c = brenk_base::utf8::decode(text, i);
    // decode advances the index it is given. The next character is therefore read through the copy
    // j, which leaves i in place for the next round.
    std::size_t j = i;
    char32_t n = j < text.size() ? brenk_base::utf8::decode(text, j) : kNone;
    switch (c) {
      case '#': case '$': case '%': case '&': case '_': case '{': case '}':
        out += '\\';
        out += static_cast<char>(c);
        break;
      // A line feed is a blank: two of them would end a paragraph inside a command argument.
      case ' ': case '\n': case '\r': out += code ? "\\ " : " "; break;
      case '`': out += code ? "\\textasciigrave{}" : "`"; break;
      // Braces keep a bracket from being read as an optional argument, for example right after
      // "\\".
      case '[': out += "{[}"; break;
      case ']': out += "{]}"; break;
      case '^': out += "\\^{}"; break;
      case 0xA0: out += '~'; break;
      case '>': out += "\\textgreater"; terminator(out, n, code); break;
      case '<': out += "\\textless"; terminator(out, n, code); break;
      case '\'': out += "\\textquotesingle"; terminator(out, n, code); break;
      case '\\': out += "\\textbackslash"; terminator(out, n, code); break;
      case '|': out += "\\textbar"; terminator(out, n, code); break;
      case '~': out += "\\textasciitilde"; terminator(out, n, code); break;
      case '-':
        // TeX joins "--" into a dash. The "\/" breaks the pair, so two hyphens come out as "-\/-".
        // In smart mode a dash that follows is itself written with hyphens and needs the same
        // break.
        if (n == '-' || (!literal && (n == 0x2013 || n == 0x2014))) out += "-\\/";
        else out += '-';
        break;
      case 0x2013: out += literal ? "\u2013" : "--"; break;
      case 0x2014: out += literal ? "\u2014" : "---"; break;
      case 0x2026:
        if (literal) {
          out += "\u2026";
        } else {
          out += "\\ldots";
          terminator(out, n, code);
        }
        break;
      case 0x2018: case 0x2019: case 0x201C: case 0x201D:
        if (literal) {
          out.append(text.substr(start, i - start));
        } else {
          out += c == 0x2018 ? "`" : c == 0x2019 ? "'" : c == 0x201C ? "``" : "''";
          // Adjacent quotes are parted by a thin space: a double opening quote before a single one
          // gives ``\,` where three grave marks in a row would be read the wrong way.
          if (n != kNone && (is_curly_quote(n) || n == '`')) out += "\\,";
        }
        break;
      default:
        // Other control characters have no glyph and stop TeX: they are dropped.
        if (!is_control(c)) out.append(text.substr(start, i - start));
        break;
    }
  }
}

// Text with nothing to drop is returned as it is and buffer stays untouched; otherwise the result
// is a view of buffer. Both arguments must outlive the result, and buffer must not change
// meanwhile. Tab and line feed stay, carriage return goes, so "a\r\nb" becomes "a\nb".
std::string_view without_controls(std::string_view text, std::string& buffer) {
  auto control_at = [&](std::size_t i) -> std::size_t {  // its length in bytes, 0 if none
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F) return 1;
    if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return 2;
    return 0;
  };
  std::size_t i = 0;
  while (i < text.size() && control_at(i) == 0) ++i;
  if (i == text.size()) return text;
  buffer.assign(text.substr(0, i));
  while (i < text.size()) {
    if (std::size_t n = control_at(i)) {
      i += n;
    } else {
      buffer += text[i++];
    }
  }
  return buffer;
}

std::string escape_smart(std::string_view text, bool code, bool smart) {
  std::string out;
  out.reserve(text.size() + 8);
  escape_smart_into(out, text, code, smart);
  return out;
}

// Writes "\%" before each pair of hex digits, since a bare "%" would start a TeX comment. The two
// bytes C3 A9 become \%C3\%A9.
void percent_encode(std::string_view character, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char b : character) {
    out += "\\%";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
}

// A percent sign is escaped for TeX but not encoded again, so "a%20b" stays the same address as
// "a\%20b". A space becomes \%20 and a backslash becomes a slash.
std::string escape_url(std::string_view url) {
  std::string out;
  out.reserve(url.size() + 8);
  for (std::size_t i = 0; i < url.size();) {
    unsigned char b = static_cast<unsigned char>(url[i]);
    // decode moves i over the whole character, so all its bytes are encoded together.
    if (b >= 0x80) {
      std::size_t start = i;
      brenk_base::utf8::decode(url, i);
      percent_encode(url.substr(start, i - start), out);
      continue;
    }
    // i already points past the byte here, which is why the branches below take it from i - 1.
    ++i;
    switch (b) {
      case '#': out += "\\#"; break;
      case '%': out += "\\%"; break;
      case '\\': out += '/'; break;
      case ' ': case '"': case '<': case '>': case '[': case ']': case '^': case '{': case '}':
      case '`': case '|':
        percent_encode(url.substr(i - 1, 1), out);
        break;
      default:
        if (b < 0x20) percent_encode(url.substr(i - 1, 1), out);
        else out += static_cast<char>(b);
    }
  }
  return out;
}

// Labels and the links to them must both go through here, or a reference would not find its
// target. Characters outside the kept set become "ux" and their code point in hex: "a b" gives
// "aux20b".
std::string to_label(std::string_view id) {
  std::string out;
  out.reserve(id.size());
  for (std::size_t i = 0; i < id.size();) {
    char32_t c = brenk_base::utf8::decode(id, i);
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                c == '-' || c == '.' || c == ':' || c == ';' || c == '=' || c == '_';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "ux%x", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

// Five decimals at most, without trailing zeros or point: 2.5 gives "2.5" and 3 gives "3". The
// zeros of 100 are kept because stripping stops at the decimal point. Infinity and NaN become 0.
std::string trim_number(double value) {
  if (!std::isfinite(value)) value = 0;
  // This first call just measures the length, so large values fit whatever their size.
  int n = std::snprintf(nullptr, 0, "%.5f", value);
  std::string out(static_cast<std::size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, "%.5f", value);
  while (!out.empty() && out.back() == '0') out.pop_back();
  while (!out.empty() && out.back() == '.') out.pop_back();
  if (out.empty() || out == "-") out = "0";
  return out;
}

}  // namespace brenk_writers::latex
