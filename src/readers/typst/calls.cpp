// Typst method chains, arguments and calls.
#include "readers/typst/parser.hpp"

namespace brenk_readers::typst {


Args Parser::arguments(std::size_t, std::size_t) { return {}; }
Value Parser::method_chain(Value value, std::optional<std::string>) { return value; }
Value Parser::call_method(Value receiver, const std::string&, Args) { return receiver; }
Value Parser::named_call(const std::string&, Args) { return {}; }
Value Parser::invoke(const Callee&, Args, Args) { return {}; }
Value Parser::apply(const Value&, std::vector<Value>) { return {}; }
std::optional<Value> Parser::receiver(const std::string&, const std::string&) { return std::nullopt; }

}  // namespace brenk_readers::typst
