// Character-sequence tests shared by the wiki readers, and a token finder that answers repeated
// searches of one text from occurrence lists built once per token.
#pragma once

#include <algorithm>
#include <deque>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenk_readers::dokuwiki::helpers {

// Whether every character of the token stands at position + its index inside the text; an
// empty token matches anywhere, also at or beyond the end.
inline bool matches_at(std::u32string_view chars, std::size_t position, std::u32string_view token) {
  if (token.empty()) return true;
  if (position > chars.size() || chars.size() - position < token.size()) return false;
  return chars.compare(position, token.size(), token) == 0;
}

// find_token over one text: the first index at or after `from` where the token stands. Each
// token's occurrences are listed once, so any number of searches stays linear in the text.
template <class CharT>
class Finder {
 public:
  using View = std::basic_string_view<CharT>;
  explicit Finder(View text) : text_(text) {}

  std::optional<std::size_t> find(View token, std::size_t from) {
    if (from > text_.size()) return std::nullopt;
    if (token.empty()) return from;
    const std::vector<std::size_t>& at = occurrences(token);
    auto it = std::lower_bound(at.begin(), at.end(), from);
    if (it == at.end()) return std::nullopt;
    return *it;
  }

  // The occurrences for which keep(position) holds, listed once under the given key.
  template <class Keep>
  const std::vector<std::size_t>& occurrences_where(View token, CharT key, Keep keep) {
    std::basic_string<CharT> name(token);
    name.push_back(CharT(0));
    name.push_back(key);
    for (auto& [t, list] : lists_)
      if (t == name) return list;
    std::vector<std::size_t> list;
    for (std::size_t p : occurrences(token))
      if (keep(p)) list.push_back(p);
    lists_.emplace_back(std::move(name), std::move(list));
    return lists_.back().second;
  }

  // The occurrences of the token, overlapping ones included, in order.
  const std::vector<std::size_t>& occurrences(View token) {
    for (auto& [t, list] : lists_)
      if (t == token) return list;
    std::vector<std::size_t> list;
    for (std::size_t p = text_.find(token); p != View::npos; p = text_.find(token, p + 1)) list.push_back(p);
    lists_.emplace_back(std::basic_string<CharT>(token), std::move(list));
    return lists_.back().second;
  }

 private:
  View text_;
  std::deque<std::pair<std::basic_string<CharT>, std::vector<std::size_t>>> lists_;  // stable references
};

}  // namespace brenk_readers::dokuwiki::helpers
