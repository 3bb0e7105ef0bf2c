// Typst statements and control flow.
#include "readers/typst/parser.hpp"

namespace brenk_readers::typst {


Value Parser::code_block() { return {}; }
Value Parser::code_range(std::size_t, std::size_t) { return {}; }
Value Parser::let_statement() { return {}; }
Value Parser::set_statement() { return {}; }
Value Parser::conditional() { return {}; }
Value Parser::while_loop() { return {}; }
Value Parser::for_loop() { return {}; }
Value Parser::context_expression() { return {}; }
Value Parser::run_padded_body(std::pair<std::size_t, std::size_t>, bool) { return {}; }
void Parser::skip_body() {}
std::string Parser::read_path() { return {}; }
bool Parser::ends_statement() { return true; }

}  // namespace brenk_readers::typst
