// The Jira inline parser: a scan into tokens, with self-contained constructs finished on the
// spot, then the pairing of emphasis delimiters. ("inline" is a keyword, hence "inlines".)
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ast/ast.hpp"

namespace brenk_readers::jira::inlines {

inline constexpr int kMaxDepth = 32;                 // deeper ranges are taken literally
inline constexpr std::size_t kMaxAllowance = 200000;  // steps of closing searches per call

// A count of characters that the closing searches of one call may still examine.
struct Allowance {
  std::size_t left = 0;
  bool take() {
    if (left == 0) return false;
    --left;
    return true;
  }
};

// min(200000, 8 × length + 64), computed without overflow.
std::size_t allowance_for(std::size_t length);

// The inlines of chars[start, end) (end clamped to the text); neighbours outside the range
// still count in the tests of flanking characters.
brenk_ast::ast::Inlines inlines_with(std::u32string_view chars, std::size_t start, std::size_t end, bool bare_urls,
                                     int depth);

// Words and single spaces, no markup.
brenk_ast::ast::Inlines plain_inlines(std::u32string_view text);

// An accepted color name or value ("00ff00" becomes "#00ff00"), or nothing.
std::optional<std::string> color_value(std::u32string_view text);

}  // namespace brenk_readers::jira::inlines
