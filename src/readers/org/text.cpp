// Character-wise text helpers and the end-line indexes of a line list.
#include <algorithm>

#include "readers/org/internal.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::org {

// `pos` must lie inside `s`. `len` receives the size of the character in bytes, whether or not it
// is white space.
bool is_ws_at(std::string_view s, std::size_t pos, std::size_t* len) {
  std::size_t n = 1;
  char32_t c = static_cast<unsigned char>(s[pos]) < 0x80 ? static_cast<char32_t>(s[pos]) : brenk_base::utf8::decode_at(s, pos, &n);
  if (len) *len = n;
  return brenk_base::utf8::is_white_space(c);
}

// Returns characters and stores bytes, which differ when a blank takes several bytes: columns are
// compared in characters, but a view is cut in bytes.
std::size_t indent_chars(std::string_view s, std::size_t* bytes) {
  std::size_t i = 0, n = 0, chars = 0;
  while (i < s.size() && is_ws_at(s, i, &n)) {
    i += n;
    ++chars;
  }
  if (bytes) *bytes = i;
  return chars;
}

// Stops at the first character that is not white space, so a count larger than the indentation
// does not eat text.
std::string_view drop_chars(std::string_view s, std::size_t chars) {
  std::size_t i = 0, n = 0;
  while (chars > 0 && i < s.size() && is_ws_at(s, i, &n)) {
    i += n;
    --chars;
  }
  return s.substr(i);
}

static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool istarts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

bool is_blank(std::string_view s) { return trim_start(s).empty(); }

LineList::LineList(std::vector<std::string_view> lines) : lines_(std::move(lines)) {
  const std::size_t n = lines_.size();
  next_end_.assign(n + 1, n);
  // Filled from the back, so each entry names the nearest ":END:" at or after its line, or n if
  // there is none. The extra last slot gives the final line something to copy from.
  for (std::size_t i = n; i-- > 0;) next_end_[i] = iequals(trim(lines_[i]), ":END:") ? i : next_end_[i + 1];
  // Greater blocks pair like brackets, per lower-cased name.
  block_end_.assign(n, n);
  std::map<std::string, std::vector<std::size_t>, std::less<>> open;
  for (std::size_t i = 0; i < n; ++i) {
    if (auto name = greater_block_open(lines_[i])) {
      std::string key(*name);
      for (char& c : key) c = lower(c);
      open[key].push_back(i);
      continue;
    }
    std::string_view t = trim_start(lines_[i]);
    if (!istarts_with(t, "#+end_") || open.empty()) continue;
    std::string key(t.substr(6));
    for (char& c : key) c = lower(c);
    auto it = open.find(key);
    if (it == open.end() || it->second.empty()) continue;
    block_end_[it->second.back()] = i;
    it->second.pop_back();
  }
}

}  // namespace brenk_readers::org
