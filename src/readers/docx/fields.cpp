// Field instructions: which fields link, and where.
#include <string>
#include <vector>

#include "readers/docx/inline_builder.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::docx {

namespace {

// Tokens separated by Unicode white space; double-quoted tokens with \" and \\ escapes.
std::vector<std::string> field_tokens(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t len = 1;
    char32_t c = brenk_base::utf8::decode_at(s, i, &len);
    if (brenk_base::utf8::is_white_space(c)) {
      i += len;
      continue;
    }
    std::string tok;
    // A quoted token may hold blanks and may be empty: "" still yields a token. With no closing
    // quote it runs to the end of the input.
    if (s[i] == '"') {
      ++i;
      while (i < s.size() && s[i] != '"') {
        // The bytes up to the next quote or backslash in one piece.
        std::size_t j = i;
        while (j < s.size() && s[j] != '"' && s[j] != '\\') ++j;
        tok.append(s.data() + i, j - i);
        i = j;
        if (i >= s.size() || s[i] == '"') break;
        if (i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) {
          tok += s[i + 1];
          i += 2;
        } else if (i + 1 < s.size()) {
          // A backslash before any other byte stays, so "C:\a" reads as C:\a, just as "C:\\a"
          // does.
          tok.append(s.data() + i, 2);
          i += 2;
        } else {
          tok += s[i++];
        }
      }
      if (i < s.size()) ++i;  // the closing quote
      out.push_back(std::move(tok));
      continue;
    }
    std::size_t j = i;
    // A bare token also ends at a quote, so \l"top" gives the two tokens \l and top. Backslashes
    // escape nothing here, which keeps switches such as \h whole.
    while (j < s.size() && s[j] != '"') {
      const auto b = static_cast<unsigned char>(s[j]);
      if (b < 0x80) {  // ASCII: white space is a blank or a control from tab to carriage return
        if (b == ' ' || (b >= 0x09 && b <= 0x0D)) break;
        ++j;
        continue;
      }
      std::size_t l = 1;
      char32_t d = brenk_base::utf8::decode_at(s, j, &l);
      if (brenk_base::utf8::is_white_space(d)) break;
      j += l;
    }
    tok.assign(s.data() + i, j - i);
    i = j;
    out.push_back(std::move(tok));
  }
  return out;
}

std::string ascii_upper(std::string s) {
  for (auto& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

}  // namespace

// On nullopt field_end() returns early and the field's result stays in the paragraph unlinked. For
// example, HYPERLINK "a.htm" \l "top" gives a.htm#top.
std::optional<std::string> field_link_target(std::string_view instruction) {
  auto toks = field_tokens(instruction);
  if (toks.empty()) return std::nullopt;
  std::string name = ascii_upper(toks[0]);
  if (name == "HYPERLINK") {
    if (toks.size() < 2) return std::nullopt;
    std::optional<std::string> address, anchor;
    for (std::size_t k = 1; k < toks.size(); ++k) {
      const std::string& t = toks[k];
      if (t.empty() || t[0] != '\\') {
        // The first plain token wins. An empty one takes the place too but adds nothing to the
        // target: HYPERLINK "" \l "x" gives #x.
        if (!address) address = t;
        continue;
      }
      if (t.size() != 2) continue;
      if (t[1] == 'l') {
        anchor.reset();
        if (k + 1 < toks.size()) anchor = toks[++k];
      } else if (t[1] == 'o' || t[1] == 't') {
        // The argument is stepped over, else it could be taken for the address: HYPERLINK \o "tip"
        // "a.htm" must give a.htm.
        ++k;
      }
    }
    bool has_address = address && !address->empty();
    if (anchor) return has_address ? *address + "#" + *anchor : "#" + *anchor;
    if (has_address) return *address;
    return std::nullopt;
  }
  if (name == "REF" || name == "PAGEREF") {
    bool h = false;
    for (std::size_t k = 1; k < toks.size(); ++k)
      if (toks[k] == "\\h" || toks[k] == "\\H") h = true;
    // Without \h the reference makes no link. With it, the first token that is no switch is the
    // anchor: REF _Ref1 \h gives #_Ref1.
    if (!h) return std::nullopt;
    for (std::size_t k = 1; k < toks.size(); ++k)
      if (toks[k].empty() || toks[k][0] != '\\') return "#" + toks[k];
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace brenk_readers::docx
