// The definitions pre-pass: anonymous targets, footnote and citation bodies and substitution
// definitions, collected from all lines before the block walk; and the value builders of the
// "date" and "unicode" substitutions.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "readers/rst/text.hpp"

namespace brenk_readers::rst::definitions {

struct Substitution {
  bool is_image = false;
  std::string text;  // Text: the replacement text
  std::string url;   // Image
  brenk_ast::ast::Attr attr;
  brenk_ast::ast::Inlines alt;
};

struct Definitions {
  std::vector<std::string> anonymous_targets;
  std::vector<Lines> numbered_footnotes;
  std::vector<Lines> symbol_footnotes;
  std::vector<std::pair<std::string, Lines>> citations;
  std::map<std::string, Substitution> substitutions;
  std::map<std::string, Lines> footnotes;
};

// Broken-down UTC time; weekday 0 is Sunday, ordinal 1 is January 1.
struct DateParts {
  std::int64_t year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::int64_t weekday = 4, ordinal = 1;
  std::pair<std::int64_t, std::int64_t> iso_week() const;
};

DateParts date_parts_from_seconds(std::int64_t seconds_since_epoch);
// The pattern applied to the given time (the seam the tests use) or to the system clock.
std::string format_date(std::string_view pattern, const DateParts& now);
std::string format_date(std::string_view pattern);

std::optional<char32_t> code_point(std::string_view digits);
std::string unicode_chars(std::string_view text);

Definitions collect_definitions(const Lines& lines);

}  // namespace brenk_readers::rst::definitions
