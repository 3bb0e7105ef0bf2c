// The `calc` module and `range`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "readers/typst/value.hpp"

namespace brenk_readers::typst {

// The constants by their full name ("calc.pi", "calc.e", "calc.tau"); nothing for any other name.
std::optional<double> calc_constant(const std::string& name);
Value calc_call(const std::string& name, const Args& arguments);  // name without "calc."
// The exact path of `calc_call` on integer operands; nothing sends the call to the float path.
std::optional<Value> calc_exact(const std::string& name, const std::vector<Integer>& operands);
Value round_to_digits(const Args& arguments, double x);
Value factorial(const Value& x);  // the float factorial in 64-bit integers; none on overflow
std::optional<Integer> exact_arrangements(const Integer& n, const Integer& k);
Value extreme(const std::vector<Value>& values, int direction);  // direction < 0: min, > 0: max
Value angle(double x);
std::vector<Value> range_values(const Args& arguments);

}  // namespace brenk_readers::typst
