// The width and height attributes that readers put on images: parsing, lengths in inches, and
// HTML attributes with lengths moved into the style.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ast/ast.hpp"

namespace brenk_writers::common::dimensions {

struct Pixels { std::uint64_t count = 0; bool operator==(const Pixels&) const = default; };
struct Percent { double value = 0; bool operator==(const Percent&) const = default; };
struct Length {
  double value = 0;
  std::string_view unit;  // one of cm, mm, in, pt, pc, em
  bool operator==(const Length&) const = default;
};
using ParsedDimension = std::variant<Pixels, Percent, Length>;

// "50%", "120", "120px", "2.5cm", "1inch"...; none for anything else.
std::optional<ParsedDimension> parse_dimension(std::string_view text);
std::optional<double> unit_inches(std::string_view unit);
// The value of the first pair keyed `key`.
std::optional<std::string_view> attribute_value(const brenk_ast::ast::Attr& attr, std::string_view key);
// The number to five decimals, shortest form without exponent or trailing zeros, then the unit.
std::string format_length_dimension(double number, std::string_view unit);
// Same id and classes; width and height as pixel pairs or as parts of the style attribute.
brenk_ast::ast::Attr normalize_image_attr(const brenk_ast::ast::Attr& attr);

}  // namespace brenk_writers::common::dimensions
