// The arithmetic, joining and ordering rules of Typst operators.
#pragma once

#include <compare>
#include <cstdint>
#include <string_view>
#include <vector>

#include "readers/typst/value.hpp"

namespace brenk_readers::typst {

Value combine(Value lhs, Value rhs, char op);  // op is one of + - * /
Value negate(Value value);
bool ordered(std::string_view op, std::partial_ordering ordering);
std::partial_ordering order(const Value& a, const Value& b);
Value power(bool all_int, double x, double y);

// A value that stands for block content rather than inline content in markup.
bool is_block_like(const Value& value);
// Truthiness: none is false, booleans are themselves, numbers are true unless zero, anything
// else is true when its text is not empty.
bool is_truthy(const Value& value);
// A comparison operator ("==", "!=", "<=", ">=", "<", ">", "in", "not in") applied to two values.
bool compare_values(const Value& lhs, const Value& rhs, std::string_view op);
// Roughly the bytes a value holds (content counted as the output budget counts it); the count
// stops once it passes `cap`.
std::uint64_t value_bytes(Value& value, std::uint64_t cap);
// The items a `for` loop visits (also the items `in` searches).
std::vector<Value> iteration_values(const Value& value);

}  // namespace brenk_readers::typst
