/*
 * Turns ids into XML names and percent-encodes what a URI may not hold. Names are judged by
 * decoded character, so a multi-byte letter counts once, while URIs are judged byte by byte. Input
 * that needs no change comes back as an equal copy, and the functions share no state.
 */
#include "writers/common/xml_name.hpp"

#include "base/text/uri.hpp"
#include "base/unicode/utf8.hpp"

namespace brenk_writers::common::xml_name {

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Bytes of ASCII that a URI holds as they are (percent handled apart).
bool uri_char(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case ':': case '/': case '?': case '#': case '[': case ']':
    case '@': case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',':
    case ';': case '=':
      return true;
    default:
      return false;
  }
}

void percent(std::string& out, unsigned char c) { brenk_base::uri::append_percent(out, c); }

}  // namespace

bool is_name_start(char32_t c) {
  // The ranges are those of NameStartChar in XML 1.0, with ':' left out.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') return true;
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool is_name_char(char32_t c) {
  return is_name_start(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool is_name(std::string_view text) {
  if (text.empty()) return false;
  std::size_t i = 0;
  bool first = true;
  while (i < text.size()) {
    char32_t c = brenk_base::utf8::decode(text, i);
    if (!(first ? is_name_start(c) : is_name_char(c))) return false;
    first = false;
  }
  return true;
}

std::string to_name(std::string_view id) {
  if (id.empty() || is_name(id)) return std::string(id);
  std::string out;
  out.reserve(id.size() + 3);
  std::size_t i = 0;
  bool first = true;
  while (i < id.size()) {
    std::size_t start = i;
    char32_t c = brenk_base::utf8::decode(id, i);
    // The prefix comes before the character itself is looked at, so "1a" gives "id_1a" and " a"
    // gives "id__a".
    if (first && !is_name_start(c)) out += "id_";
    first = false;
    if (is_name_char(c)) out.append(id, start, i - start);
    else out.push_back('_');
  }
  return out;
}

std::string encode_uri(std::string_view uri, bool non_ascii) {
  // The authority (after a leading "scheme://" or "//") may hold '[' and ']' around an address.
  std::size_t authority_end = 0;
  if (std::size_t s = uri.find("//"); s != std::string_view::npos) {
    std::size_t colon = uri.find(':');
    bool leads = s == 0 || (colon != std::string_view::npos && colon + 1 == s);
    if (leads) {
      authority_end = uri.find_first_of("/?#", s + 2);
      if (authority_end == std::string_view::npos) authority_end = uri.size();
    }
  }
  std::string out;
  bool fragment = false;
  std::size_t copied = 0;  // uri[0, copied) is in `out` or needs no change
  auto flush = [&](std::size_t upto) {
    if (out.empty() && copied == 0) out.reserve(uri.size() + 8);
    out.append(uri, copied, upto - copied);
  };
  for (std::size_t i = 0; i < uri.size(); ++i) {
    auto c = static_cast<unsigned char>(uri[i]);
    bool keep;
    // A '%' stays only with two hex digits after it, so escapes are not encoded twice; "%4" at the
    // end becomes "%254".
    if (c == '%') keep = i + 2 < uri.size() && is_hex(uri[i + 1]) && is_hex(uri[i + 2]);
    else if (c == '#') {
      // The first '#' starts the fragment and stays; "a#b#c" becomes "a#b%23c".
      keep = !fragment;
      fragment = true;
    }
    else if (c == '[' || c == ']') keep = i < authority_end;
    else if (c >= 0x80) keep = !non_ascii;
    else keep = uri_char(c);
    if (keep) continue;
    flush(i);
    percent(out, c);
    copied = i + 1;
  }
  // Each replacement sets copied to at least 1, so 0 means that nothing was replaced.
  if (copied == 0) return std::string(uri);
  flush(uri.size());
  return out;
}

}  // namespace brenk_writers::common::xml_name
