#include "readers/commonmark/html_depth_index.hpp"

#include <algorithm>
#include <cstring>

namespace brenk_readers::commonmark::html_element {

// Lines are read in a few kinds of text (the input, a fragment of it, table lines kept aside);
// past this many names on one line the oldest index is dropped.
inline constexpr std::size_t kMaxIndexedNames = 64;
// Names times kinds of text on one line; past this the oldest search is dropped.
inline constexpr std::size_t kMaxCloseSearches = 64;

namespace {

// The first "</" of text at or after from (memchr finds the "<" faster than a search for both).
std::size_t find_close_start(std::string_view text, std::size_t from) {
  while (from + 1 < text.size()) {
    const void* lt = std::memchr(text.data() + from, '<', text.size() - from - 1);
    if (lt == nullptr) break;
    const std::size_t p = static_cast<std::size_t>(static_cast<const char*>(lt) - text.data());
    if (text[p + 1] == '/') return p;
    from = p + 1;
  }
  return std::string_view::npos;
}

}  // namespace

void DepthIndex::build(std::string_view text) {
  origin_ = text.data();
  end_ = text.data() + text.size();
  starts_.clear();
  ends_.clear();
  before_.clear();
  at_.clear();
  // The same tokens scan_depth reads: an open tag of any block element is skipped whole, a
  // close of the name counts down, any other "<" is passed by one byte.
  std::int64_t bal = 0;
  std::int64_t low = 0;
  std::int64_t high = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t lt = text.find('<', i);
    if (lt == std::string_view::npos) break;
    if (auto tag = parse_open_tag(text.substr(lt))) {
      before_.push_back(bal);
      starts_.push_back(lt);
      ends_.push_back(lt + tag->end);
      if (tag->name == name_ && !tag->self_closing) high = std::max(high, ++bal);
      i = lt + tag->end;
      continue;
    }
    auto [found, end] = close_tag_at(text, lt, name_);
    if (found) {
      before_.push_back(bal);
      starts_.push_back(lt);
      ends_.push_back(end);
      low = std::min(low, --bal);
      i = end;
      continue;
    }
    i = lt + 1;
  }
  before_.push_back(bal);
  low_ = low;
  at_.resize(static_cast<std::size_t>(high - low + 1));
  for (std::size_t t = 0; t < before_.size(); ++t)
    at_[static_cast<std::size_t>(before_[t] - low_)].push_back(static_cast<std::uint32_t>(t));
}

DepthScan DepthIndex::scan(std::string_view text, std::string_view name, std::size_t depth) {
  if (depth == 0 || text.empty() || text.size() >= UINT32_MAX) return scan_depth(text, name, depth);
  if (name_ != name) {
    name_ = std::string(name);
    origin_ = nullptr;
  }
  const char* begin = text.data();
  bool usable = origin_ != nullptr && end_ == begin + text.size() && begin >= origin_;
  std::size_t j = 0;
  if (usable) {
    // A text that starts inside a token would be read differently from there.
    std::size_t q = static_cast<std::size_t>(begin - origin_);
    j = static_cast<std::size_t>(std::lower_bound(starts_.begin(), starts_.end(), q) - starts_.begin());
    usable = j == 0 || ends_[j - 1] <= q;
  }
  if (!usable) {
    build(text);
    j = 0;
  }
  const std::size_t q = static_cast<std::size_t>(begin - origin_);
  // Balances move by one per token, so the element closes right after the first later token
  // where the balance has come down by depth.
  const std::int64_t target = before_[j] - static_cast<std::int64_t>(depth);
  if (target >= low_) {
    const auto& list = at_[static_cast<std::size_t>(target - low_)];
    auto it = std::upper_bound(list.begin(), list.end(), static_cast<std::uint32_t>(j));
    if (it != list.end()) return DepthScan{0, true, ends_[*it - 1] - q};
  }
  std::int64_t left = static_cast<std::int64_t>(depth) + before_.back() - before_[j];
  return DepthScan{static_cast<std::size_t>(left), false, text.size()};
}

DepthScan DepthIndexes::scan(std::string_view text, std::string_view name, std::size_t depth) {
  for (auto& [n, index] : indexes_)
    if (n == name) return index.scan(text, name, depth);
  if (indexes_.size() >= kMaxIndexedNames) indexes_.erase(indexes_.begin());
  indexes_.emplace_back(std::string(name), DepthIndex{});
  return indexes_.back().second.scan(text, name, depth);
}

std::pair<std::size_t, std::size_t> CloseIndexes::first_close(std::string_view text,
                                                             std::string_view name) {
  const char* begin = text.data();
  const char* stop = begin + text.size();
  Entry* entry = nullptr;
  for (std::size_t k = 0; k < used_; ++k) {
    Entry& e = entries_[k];
    if (e.end == stop && e.origin <= begin && e.name == name) {
      entry = &e;
      break;
    }
  }
  if (entry == nullptr) {
    // Most lines hold no close tag at all, and neither does any later part of them: that is
    // remembered for the text without keeping a search for it.
    if (none_end_ == stop && none_from_ != nullptr && none_from_ <= begin) return {std::string_view::npos, 0};
    if (find_close_start(text, 0) == std::string_view::npos) {
      none_from_ = begin;
      none_end_ = stop;
      return {std::string_view::npos, 0};
    }
    if (used_ >= kMaxCloseSearches) {
      // The oldest search goes; its storage is taken for the new one.
      std::rotate(entries_.begin(), entries_.begin() + 1, entries_.begin() + static_cast<std::ptrdiff_t>(used_));
      --used_;
    }
    if (used_ == entries_.size()) entries_.emplace_back();
    entry = &entries_[used_++];
    entry->name.assign(name);
    entry->origin = begin;
    entry->end = stop;
    entry->searched = 0;
    entry->closes.clear();
  }
  // A close is read from its "<" to the end of the text only, so one found from the entry's
  // origin is the same close in any later part of that text.
  const std::string_view all(entry->origin, static_cast<std::size_t>(stop - entry->origin));
  const std::size_t q = static_cast<std::size_t>(begin - entry->origin);
  auto& closes = entry->closes;
  auto it = std::lower_bound(closes.begin(), closes.end(), std::pair<std::size_t, std::size_t>{q, 0});
  if (it != closes.end()) return {it->first - q, it->second - q};
  // Search on from where the last search stopped (never skipping a stretch, so that the list
  // stays complete up to `searched`) until a close at or after q.
  std::size_t p = entry->searched;
  while (p < all.size()) {
    p = find_close_start(all, p);
    if (p == std::string_view::npos) break;
    auto [found, end] = close_tag_at(all, p, name);
    entry->searched = p + 1;
    if (found) {
      closes.emplace_back(p, end);
      if (p >= q) return {p - q, end - q};
    }
    ++p;
  }
  entry->searched = all.size();
  return {std::string_view::npos, 0};
}

}  // namespace brenk_readers::commonmark::html_element
