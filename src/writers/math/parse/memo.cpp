/*
 * Keeps, for the length of one formula's parse, which bracket reads have failed and where the next
 * "]" stands, so both are looked up instead of read again. The constructor scans the token list
 * once and becomes the thread's current memo; the destructor puts the outer one back, so memos
 * must end in reverse order of creation. The tables hold positions in the whole list, so a span
 * from elsewhere records no failures.
 */
#include "writers/math/parse/memo.hpp"

namespace brenk_writers::math::parse {

namespace {
thread_local ParseMemo* g_current = nullptr;
}  // namespace

ParseMemo::ParseMemo(lexer::TokenSpan all)
    : all_(all), outer_(g_current), atom_budget_(kAtomReadsBase + kAtomReadsPerToken * all.size()) {
  // Filled from the right: entry i is the first "]" at or after i, or the list size. For three
  // tokens with "]" in the middle the entries are 1, 1, 3, 3.
  next_close_.resize(all.size() + 1);
  std::uint32_t next = static_cast<std::uint32_t>(all.size());
  next_close_[all.size()] = next;
  for (std::size_t i = all.size(); i-- > 0;) {
    if (all[i].is_char(']')) next = static_cast<std::uint32_t>(i);
    next_close_[i] = next;
  }
  g_current = this;
}

ParseMemo::~ParseMemo() { g_current = outer_; }

ParseMemo* ParseMemo::current() { return g_current; }

bool ParseMemo::covers(lexer::TokenSpan t) const {
  return !t.empty() && t.data() >= all_.data() && t.data() + t.size() <= all_.data() + all_.size();
}

std::uint64_t ParseMemo::key(lexer::TokenSpan t, std::size_t pos, std::size_t depth) const {
  // Position and end of the span in the whole list, and the depth (at most 65).
  auto at = static_cast<std::uint64_t>(t.data() - all_.data()) + pos;
  auto end = static_cast<std::uint64_t>(t.data() - all_.data()) + t.size();
  // The depth stays below 128 and so fits under the end, which is shifted by 7; an end below 2^29
  // stays clear of the position.
  return (at << 36) ^ (end << 7) ^ depth;
}

bool ParseMemo::bracket_failed(lexer::TokenSpan t, std::size_t pos, std::size_t depth) const {
  if (whole(t)) {
    if (failed_depths_.empty()) return false;
    if (depth < 64) return (failed_depths_[pos] >> depth) & 1;
    return failed_deepest_[pos] != 0;
  }
  return covers(t) && failed_.count(key(t, pos, depth)) != 0;
}

void ParseMemo::note_bracket_failed(lexer::TokenSpan t, std::size_t pos, std::size_t depth) {
  if (whole(t)) {
    if (failed_depths_.empty()) {
      failed_depths_.assign(all_.size(), 0);
      failed_deepest_.assign(all_.size(), 0);
    }
    if (depth < 64) failed_depths_[pos] |= std::uint64_t{1} << depth;
    else failed_deepest_[pos] = 1;
    return;
  }
  if (covers(t)) failed_.insert(key(t, pos, depth));
}

std::size_t ParseMemo::next_close_bracket(lexer::TokenSpan t, std::size_t pos) const {
  if (!covers(t)) {
    for (std::size_t p = pos + 1; p < t.size(); ++p) {
      if (t[p].is_char(']')) return p;
    }
    return t.size();
  }
  std::size_t base = static_cast<std::size_t>(t.data() - all_.data());
  std::size_t next = next_close_[base + pos + 1];
  // With base 10, size 5 and pos 1, entry 12 is read: a bracket at 13 gives 3, while one at 20
  // lies past the span and gives 5.
  return next < base + t.size() ? next - base : t.size();
}

}  // namespace brenk_writers::math::parse
