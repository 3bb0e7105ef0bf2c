/*
 * Turns references found in a package into archive paths by plain text work, without touching the
 * archive. directory_of supplies the base that join_norm expects, and an empty base stands for the
 * archive root. has_scheme tells references with a scheme from relative ones.
 */
#include "readers/epub/paths.hpp"

#include <vector>

#include "base/unicode/utf8.hpp"
#include "core/media/media.hpp"

namespace brenk_readers::epub {

// With base "OEBPS/text", "../images/a.png" gives "OEBPS/images/a.png". A leading slash in
// relative is dropped as an empty segment and does not restart at the root.
std::string join_norm(std::string_view base, std::string_view relative) {
  std::string joined;
  if (!base.empty()) {
    joined.reserve(base.size() + 1 + relative.size());
    joined.append(base);
    joined += '/';
  }
  joined.append(relative);
  // These views point into joined, which must not change from here on.
  std::vector<std::string_view> kept;
  std::string_view rest = joined;
  while (true) {
    std::size_t slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    if (seg.empty() || seg == ".") {
    } else if (seg == "..") {
      // A ".." at the root is ignored.
      if (!kept.empty()) kept.pop_back();
    } else {
      kept.push_back(seg);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string out;
  out.reserve(joined.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) out += '/';
    out.append(kept[i]);
  }
  return out;
}

namespace {
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string percent_decode(std::string_view text) {
  // Escapes are undone first because one character may span several, as in "%C3%A9".
  return decode_lossy(brenk_core::media::percent_decode(text));
}

bool has_scheme(std::string_view text) {
  if (text.size() < 2 || !is_alpha(text[0])) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') return true;
    // A '/' or '#' before any colon ends the test, so "a.xhtml#x:y" has no scheme.
    if (!(is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) return false;
  }
  return false;
}

std::string decode_lossy(std::string_view bytes) {
  if (!brenk_base::utf8::validate(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t start = pos;
    char32_t c = brenk_base::utf8::decode(bytes, pos);
    std::size_t len = pos - start;
    // Overlong forms decode as the replacement character, not as the character they spell.
    if ((len == 2 && c < 0x80) || (len == 3 && c < 0x800) || (len == 4 && c < 0x10000)) c = 0xFFFD;
    brenk_base::utf8::append(out, c);
  }
  return out;
}

std::string_view directory_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return {};
  return path.substr(0, slash);
}

}  // namespace brenk_readers::epub
