/*
 * Turns raw input into clean lines and supplies the text functions that parsing is built on.
 * preprocess copies the cleaned text into one string and returns views into it; dedent and
 * drop_chars narrow such views without copying, so they depend on the same string. References are
 * matched by normalized name: defer_reference marks a name for lookup after parsing, and
 * indirect_referent recognizes a target that points to another name.
 */
#include "readers/rst/text.hpp"

#include "base/unicode/case.hpp"
#include "readers/tabs.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::rst {

namespace u8 = brenk_base::utf8;

bool is_ws(char32_t c) { return u8::is_white_space(c); }

Lines preprocess(std::string_view text, std::string& storage) {
  storage.clear();
  storage.reserve(text.size() + 16);
  std::vector<std::size_t> ends;  // byte offsets of line ends in storage
  std::string line;
  auto finish = [&] {
    std::string expanded =
        line.find('\t') == std::string::npos ? line : tabs::expand_tabs(line, 8);
    std::string_view kept = trim_end(expanded);
    storage.append(kept);
    ends.push_back(storage.size());
    line.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      // A carriage return with a line feed is one line end, not two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      finish();
    } else if (c == '\n') {
      finish();
    } else if (c == '\0') {
      line += "\xEF\xBF\xBD";
    } else {
      line += c;
    }
  }
  // Closes the text after the last line end, so "a\n" gives "a" and an empty line, and empty input
  // gives one empty line.
  finish();
  // Views are made only after the last append: expanded tabs can outgrow the reserved size and
  // move the string.
  Lines out;
  out.reserve(ends.size());
  std::size_t start = 0;
  std::string_view all(storage);
  for (std::size_t e : ends) {
    out.push_back(all.substr(start, e - start));
    start = e;
  }
  return out;
}

bool is_blank(std::string_view t) { return trim_start(t).empty(); }

std::size_t indent_of(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  return i;
}

// Removes at most n spaces and never text, so a line indented by 2 loses just those 2 when n is 4.
std::string_view dedent(std::string_view t, std::size_t n) {
  std::size_t k = indent_of(t);
  return t.substr(k < n ? k : n);
}

std::string_view drop_chars(std::string_view t, std::size_t n) {
  std::size_t i = 0;
  while (n > 0 && i < t.size()) {
    i += u8::seq_len(static_cast<unsigned char>(t[i]));
    --n;
  }
  // A sequence cut off at the end can carry i past the size, hence the test for more than
  // equality.
  return i >= t.size() ? std::string_view{} : t.substr(i);
}

std::size_t char_count(std::string_view t) {
  std::size_t n = 0;
  // Counts the bytes that are not UTF-8 continuation bytes, which is one per character.
  for (unsigned char c : t) n += (c & 0xC0) != 0x80;
  return n;
}

// Escapes byte by byte, so a space becomes %20 and ^ becomes %5E. The percent sign is left alone,
// which keeps existing escapes intact.
std::string escape_uri(std::string_view t) {
  static constexpr std::string_view kSpecial = "\"<>[]^`{|}";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    std::size_t n;
    char32_t c = u8::decode_at(t, i, &n);
    if (is_ws(c) || (c < 0x80 && kSpecial.find(static_cast<char>(c)) != std::string_view::npos)) {
      for (std::size_t k = 0; k < n; ++k) {
        unsigned char b = static_cast<unsigned char>(t[i + k]);
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
    } else {
      out.append(t.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::vector<std::string> split_words(std::string_view t) {
  std::vector<std::string> out;
  std::string cur;
  for (std::size_t i = 0; i < t.size();) {
    std::size_t n;
    char32_t c = u8::decode_at(t, i, &n);
    if (is_ws(c)) {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.append(t.substr(i, n));
    }
    i += n;
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// Makes names comparable: "  Foo   Bar " becomes "foo bar".
std::string normalize_name(std::string_view text) {
  std::string joined;
  for (const auto& w : split_words(text)) {
    if (!joined.empty()) joined += ' ';
    joined += w;
  }
  return brenk_base::unicode::lower(joined);
}

std::string defer_reference(std::string_view name) {
  std::string out(kDeferMarker);
  out += normalize_name(name);
  return out;
}

// Gives "a b" for `a b`_ and none for x__ or for text without a final underscore.
std::optional<std::string> indirect_referent(std::string_view t) {
  if (t.empty() || t.back() != '_') return std::nullopt;
  if (t.size() >= 2 && t[t.size() - 2] == '_') return std::nullopt;
  std::string_view r = trim(t.substr(0, t.size() - 1));
  while (!r.empty() && r.front() == '`') r.remove_prefix(1);
  while (!r.empty() && r.back() == '`') r.remove_suffix(1);
  return std::string(trim(r));
}

}  // namespace brenk_readers::rst
