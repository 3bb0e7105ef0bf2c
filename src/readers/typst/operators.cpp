// Typst operators: arithmetic, joining and ordering.
#include "readers/typst/operators.hpp"

namespace brenk_readers::typst {


Value combine(Value lhs, Value, char) { return lhs; }
Value negate(Value value) { return value; }
bool ordered(std::string_view, std::partial_ordering) { return false; }
std::partial_ordering order(const Value&, const Value&) { return std::partial_ordering::equivalent; }
Value power(bool, double, double) { return {}; }

}  // namespace brenk_readers::typst
