// Character tests and run folds of smart punctuation (curly quotes, dashes, ellipses).
// Texts are lists of code points; an index outside the list is the edge of the text.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace brenk_base::smart_fold {

bool is_punct_opt(std::optional<char32_t> c);
bool is_ws_opt(std::optional<char32_t> c);
bool is_alnum(char32_t c);
// Whether a one-character delimiter at index i can open (left-flanking).
bool left_flanking(std::span<const char32_t> chars, std::size_t i);
bool can_close_quote(std::span<const char32_t> chars, std::size_t i, char32_t quote);

std::string fold_ellipsis_run(std::size_t n);
std::string fold_dash_run_greedy(std::size_t n);
std::string fold_dash_run_thirds(std::size_t n);

}  // namespace brenk_base::smart_fold
