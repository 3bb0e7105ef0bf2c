// Methods and fields of Typst strings, arrays and dictionaries.
#include "readers/typst/methods.hpp"

namespace brenk_readers::typst {


Value method_value(Value receiver, const std::string&, const Args&) { return receiver; }
std::optional<Value> field_value(const Value&, const std::string&) { return std::nullopt; }

}  // namespace brenk_readers::typst
