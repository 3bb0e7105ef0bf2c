// Typst closures, parameters and the copy budget.
#include "readers/typst/parser.hpp"

namespace brenk_readers::typst {


std::vector<Parameter> Parser::parameters(std::size_t, std::size_t) { return {}; }
std::optional<std::vector<Parameter>> Parser::closure_parameters() { return std::nullopt; }
std::optional<Function> Parser::closure_argument() { return std::nullopt; }
Value Parser::call_bound(const Function&, Args) { return {}; }
std::optional<Value> Parser::bound_copy(const std::string&) { return std::nullopt; }

}  // namespace brenk_readers::typst
