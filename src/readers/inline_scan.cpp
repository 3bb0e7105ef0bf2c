/*
 * Finds where a stretch of TeX math ends and returns its content as UTF-8, with the position just
 * past the closing delimiter. The scanning rules are written once, as templates over a view type
 * that knows how to read, step and slice; the exported functions wrap their text in one view or
 * the other and pass the result on. Nothing is kept between calls, and no text is copied until the
 * closer has been found. Without a closer the result is nullopt.
 */
#include "readers/inline_scan.hpp"

#include "base/text/utf8.hpp"

namespace brenk_readers::inline_scan {

namespace scan_detail {

// The two views of a text the scanners walk: code points or UTF-8 bytes.
struct CharText {
  std::span<const char32_t> t;
  std::size_t size() const { return t.size(); }
  char32_t at(std::size_t i) const { return t[i]; }
  std::size_t next(std::size_t i) const { return i + 1; }
  std::size_t prev(std::size_t i) const { return i - 1; }
  // Encodes the code points as UTF-8, so the content has the same form whichever view was scanned.
  std::string slice(std::size_t a, std::size_t b) const {
    std::string out;
    for (std::size_t i = a; i < b; ++i) brenk_base::utf8::append(out, t[i]);
    return out;
  }
};

struct ByteText {
  std::string_view t;
  std::size_t size() const { return t.size(); }
  char32_t at(std::size_t i) const { return brenk_base::utf8::decode_at(t, i); }
  // Reads the byte at i, so i must be below size(). Stepping at least one byte keeps the forward
  // loops from standing still, and a sequence cut off by the end of the text may step past size(),
  // which is why the scanners test with < and >= and not for equality.
  std::size_t next(std::size_t i) const {
    return i + std::max<std::size_t>(1, brenk_base::utf8::seq_len(static_cast<unsigned char>(t[i])));
  }
  std::size_t prev(std::size_t i) const { return brenk_base::utf8::prev_start(t, i); }
  std::string slice(std::size_t a, std::size_t b) const { return std::string(t.substr(a, b - a)); }
};

// White space after the opener or before a closing dollar, or a digit after it, ends the scan with
// nullopt; no later dollar is tried. In "$5 and $6" the dollar at 7 follows a space, so both
// prices stay text.
template <class T>
std::optional<std::pair<std::string, std::size_t>> inline_math(const T& s, std::size_t p) {
  std::size_t first = s.next(p);
  if (first >= s.size() || brenk_base::utf8::is_white_space(s.at(first))) return std::nullopt;
  std::size_t i = first;
  while (i < s.size()) {
    char32_t c = s.at(i);
    // The character after a backslash is stepped over unread: in "$a\$b$" the dollar at 3 is
    // content and the one at 5 closes.
    if (c == '\\') {
      i = s.next(i);
      if (i < s.size()) i = s.next(i);
      continue;
    }
    if (c == '$') {
      if (brenk_base::utf8::is_white_space(s.at(s.prev(i)))) return std::nullopt;
      std::size_t after = s.next(i);
      if (after < s.size()) {
        char32_t d = s.at(after);
        if (d >= '0' && d <= '9') return std::nullopt;
      }
      return std::make_pair(s.slice(first, i), after);
    }
    i = s.next(i);
  }
  return std::nullopt;
}

// p must stand on the first of two dollars, as both are skipped unread. Backslashes have no
// special meaning here and a lone dollar is content: "$$a$b$$" gives "a$b" with end 7.
template <class T>
std::optional<std::pair<std::string, std::size_t>> display_math(const T& s, std::size_t p) {
  std::size_t start = s.next(s.next(p));
  if (start >= s.size()) return std::nullopt;
  for (std::size_t j = start; j < s.size(); j = s.next(j)) {
    if (s.at(j) != '$') continue;
    std::size_t k = s.next(j);
    if (k < s.size() && s.at(k) == '$') return std::make_pair(s.slice(start, j), s.next(k));
  }
  return std::nullopt;
}

template <class T>
std::string trim_math(const T& s, std::size_t a, std::size_t b) {
  while (a < b && brenk_base::utf8::is_white_space(s.at(a))) a = s.next(a);
  while (b > a && brenk_base::utf8::is_white_space(s.at(s.prev(b)))) b = s.prev(b);
  return s.slice(a, b);
}

// p stands on the first backslash of the opener, and k is how many backslashes each delimiter has.
template <class T>
std::optional<BackslashMath> backslash_math(const T& s, std::size_t p, std::size_t k) {
  std::size_t i = p;
  for (std::size_t n = 0; n < k; ++n) {
    if (i >= s.size()) return std::nullopt;
    i = s.next(i);
  }
  if (i >= s.size()) return std::nullopt;
  char32_t open = s.at(i);
  char32_t close;
  if (open == '(') close = ')';
  else if (open == '[') close = ']';
  else return std::nullopt;
  const std::size_t start = s.next(i);
  if (start >= s.size()) return std::nullopt;
  std::size_t closer = std::string::npos;
  std::size_t end = 0;
  // With one backslash per delimiter, a backslash also escapes the character after it, so pairs
  // are stepped over whole: in "\(a\\)b\)" the pair at 3 and 4 hides the bracket at 5, and the
  // closer is at 7.
  if (k == 1) {
    for (std::size_t j = start; j < s.size();) {
      if (s.at(j) == '\\') {
        std::size_t nx = s.next(j);
        if (nx < s.size() && s.at(nx) == close) {
          closer = j;
          end = s.next(nx);
          break;
        }
        j = nx < s.size() ? s.next(nx) : nx;
        continue;
      }
      j = s.next(j);
    }
  } else {
    // Moving on by one character lets a longer run close with its last k backslashes: for k = 2,
    // "\\(x\\\)" has a run at 4 to 6, closes at 5 and keeps one backslash in the content.
    for (std::size_t j = start; j < s.size(); j = s.next(j)) {
      std::size_t q = j;
      std::size_t n = 0;
      while (n < k && q < s.size() && s.at(q) == '\\') {
        q = s.next(q);
        ++n;
      }
      if (n == k && q < s.size() && s.at(q) == close) {
        closer = j;
        end = s.next(q);
        break;
      }
    }
  }
  // Tested before trimming, so "\(\)" is refused while "\( \)" gives empty content.
  if (closer == std::string::npos || closer == start) return std::nullopt;
  BackslashMath out;
  out.display = open == '[';
  out.content = out.display ? s.slice(start, closer) : trim_math(s, start, closer);
  out.end = end;
  return out;
}

}  // namespace scan_detail

std::optional<std::pair<std::string, std::size_t>> scan_inline_math(std::span<const char32_t> text,
                                                                    std::size_t pos) {
  return scan_detail::inline_math(scan_detail::CharText{text}, pos);
}
std::optional<std::pair<std::string, std::size_t>> scan_display_math(std::span<const char32_t> text,
                                                                     std::size_t pos) {
  return scan_detail::display_math(scan_detail::CharText{text}, pos);
}
std::optional<BackslashMath> scan_backslash_math(std::span<const char32_t> text, std::size_t pos,
                                                 std::size_t k) {
  return scan_detail::backslash_math(scan_detail::CharText{text}, pos, k);
}
// Positions go in and come out as byte offsets: for "é$x$" the opener is at 2 and the end at 5,
// where the code point form has 1 and 4.
std::optional<std::pair<std::string, std::size_t>> scan_inline_math_bytes(std::string_view text,
                                                                          std::size_t pos) {
  return scan_detail::inline_math(scan_detail::ByteText{text}, pos);
}
std::optional<std::pair<std::string, std::size_t>> scan_display_math_bytes(std::string_view text,
                                                                           std::size_t pos) {
  return scan_detail::display_math(scan_detail::ByteText{text}, pos);
}
std::optional<BackslashMath> scan_backslash_math_bytes(std::string_view text, std::size_t pos,
                                                       std::size_t k) {
  return scan_detail::backslash_math(scan_detail::ByteText{text}, pos, k);
}

}  // namespace brenk_readers::inline_scan
