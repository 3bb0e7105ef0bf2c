// Typst code expressions and literals.
#include "readers/typst/parser.hpp"

namespace brenk_readers::typst {


Value Parser::code_expression_value() { return {}; }
Value Parser::argument_value() { return {}; }
Value Parser::primary_expression() { return {}; }
Value Parser::number_literal() { return {}; }
std::string Parser::string_literal() { return {}; }
std::string Parser::read_identifier() { return {}; }
std::pair<bool, std::size_t> Parser::balanced(char32_t, char32_t) { return {false, pos_}; }
void Parser::skip_operand_space() {}
void Parser::skip_argument_space() {}
bool Parser::eat_keyword(std::string_view) { return false; }
Value Parser::disjunction() { return {}; }
Value Parser::conjunction() { return {}; }
Value Parser::comparison() { return {}; }
Value Parser::sum() { return {}; }
Value Parser::product() { return {}; }
Value Parser::negation() { return {}; }

}  // namespace brenk_readers::typst
