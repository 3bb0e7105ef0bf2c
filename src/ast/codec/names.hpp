// The constructor names of the tree's small enumerations, as both the JSON and the native form
// spell them: one table each, in the order of the enumerators.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "ast/ast.hpp"

namespace brenk_ast::codec::names {

// Turns four enumerations into their constructor names, using the enumerator's value as the index
// into an array of strings. The overloads of `of` pick the table by the type of the argument, and
// everything can be evaluated at compile time.
inline constexpr std::array<std::string_view, 4> kAlignments{"AlignLeft", "AlignRight", "AlignCenter",
                                                             "AlignDefault"};
inline constexpr std::array<std::string_view, 7> kStyles{"DefaultStyle", "Example",    "Decimal",
                                                         "LowerRoman",   "UpperRoman", "LowerAlpha",
                                                         "UpperAlpha"};
inline constexpr std::array<std::string_view, 4> kDelims{"DefaultDelim", "Period", "OneParen",
                                                         "TwoParens"};
inline constexpr std::array<std::string_view, 3> kCitationModes{"AuthorInText", "SuppressAuthor",
                                                                "NormalCitation"};

// The argument has to be a declared enumerator, as its value is used as an index without a check.
constexpr std::string_view of(ast::Alignment a) { return kAlignments[static_cast<std::size_t>(a)]; }
constexpr std::string_view of(ast::ListNumberStyle s) { return kStyles[static_cast<std::size_t>(s)]; }
constexpr std::string_view of(ast::ListNumberDelimiter d) { return kDelims[static_cast<std::size_t>(d)]; }
constexpr std::string_view of(ast::CitationMode m) { return kCitationModes[static_cast<std::size_t>(m)]; }

// Each assertion tests the last name of its table, so an enumerator inserted earlier without its
// name stops the build. The order among the earlier names is kept by hand.
static_assert(of(ast::Alignment::AlignDefault) == "AlignDefault");
static_assert(of(ast::ListNumberStyle::UpperAlpha) == "UpperAlpha");
static_assert(of(ast::ListNumberDelimiter::TwoParens) == "TwoParens");
static_assert(of(ast::CitationMode::NormalCitation) == "NormalCitation");

}  // namespace brenk_ast::codec::names
