// Per-formula memory of the parser: bracket arguments already known to fail, and where the
// next "]" stands, so that no construct is read again and again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "writers/math/parse/lexer.hpp"

namespace brenk_writers::math::parse {

inline constexpr std::size_t kAtomReadsPerToken = 2;
inline constexpr std::size_t kAtomReadsBase = 65536;

class ParseMemo {
 public:
  explicit ParseMemo(lexer::TokenSpan all);
  ~ParseMemo();
  ParseMemo(const ParseMemo&) = delete;
  ParseMemo& operator=(const ParseMemo&) = delete;

  // The memo of the formula being parsed on this thread, or null.
  static ParseMemo* current();

  // Whether an optional bracket at t[pos] read at `depth` is known to fail; and recording it.
  bool bracket_failed(lexer::TokenSpan t, std::size_t pos, std::size_t depth) const;
  void note_bracket_failed(lexer::TokenSpan t, std::size_t pos, std::size_t depth);

  // Counts one atom read; false once the formula has read more atoms than its tokens can
  // justify (failed brackets make parts be read again, at most this often in all).
  bool charge() { return ++atoms_read_ <= atom_budget_; }

  // The index in t of the first Char "]" after pos, or t.size().
  std::size_t next_close_bracket(lexer::TokenSpan t, std::size_t pos) const;

 private:
  std::uint64_t key(lexer::TokenSpan t, std::size_t pos, std::size_t depth) const;
  bool covers(lexer::TokenSpan t) const;
  bool whole(lexer::TokenSpan t) const { return t.data() == all_.data() && t.size() == all_.size(); }

  lexer::TokenSpan all_;
  std::vector<std::uint32_t> next_close_;
  std::vector<std::uint64_t> failed_depths_;   // per token of the whole list: bit d for depth d
  std::vector<std::uint8_t> failed_deepest_;   // per token: the one depth past 63
  std::unordered_set<std::uint64_t> failed_;   // brackets in the spans of embedded formulas
  ParseMemo* outer_;
  std::size_t atoms_read_ = 0;
  std::size_t atom_budget_;
};

}  // namespace brenk_writers::math::parse
