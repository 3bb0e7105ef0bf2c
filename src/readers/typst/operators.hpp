// The arithmetic, joining and ordering rules of Typst operators.
#pragma once

#include <compare>
#include <string_view>

#include "readers/typst/value.hpp"

namespace brenk_readers::typst {

Value combine(Value lhs, Value rhs, char op);  // op is one of + - * /
Value negate(Value value);
bool ordered(std::string_view op, std::partial_ordering ordering);
std::partial_ordering order(const Value& a, const Value& b);
Value power(bool all_int, double x, double y);

}  // namespace brenk_readers::typst
