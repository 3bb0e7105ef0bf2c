// The Typst calc module and ranges.
#include "readers/typst/calc.hpp"

namespace brenk_readers::typst {


std::optional<double> calc_constant(const std::string&) { return std::nullopt; }
Value calc_call(const std::string&, const Args&) { return {}; }
std::vector<Value> range_values(const Args&) { return {}; }

}  // namespace brenk_readers::typst
