// Typst include, import, eval and data files.
#include "readers/typst/parser.hpp"

namespace brenk_readers::typst {


std::optional<Loaded> Parser::open_source(const std::string&) { return std::nullopt; }
ast::Blocks Parser::file_blocks(const Loaded&) { return {}; }
Value Parser::include_statement() { return {}; }
Value Parser::import_statement() { return {}; }
Value Parser::eval_call(const Args&) { return {}; }
Value Parser::data_call(const std::string&, const Args&) { return {}; }

}  // namespace brenk_readers::typst
