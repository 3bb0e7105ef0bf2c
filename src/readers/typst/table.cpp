// Typst tables and grids.
#include "readers/typst/parser.hpp"
#include "readers/typst/builtins.hpp"

namespace brenk_readers::typst {


Args Parser::expand_alignment(Args arguments) { return arguments; }
ast::Block build_table(const Args&, ast::Caption) { return ast::Block(ast::Plain{}); }

}  // namespace brenk_readers::typst
