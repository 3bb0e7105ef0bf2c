// Typst show rules.
#include "readers/typst/parser.hpp"
#include "readers/typst/show.hpp"

namespace brenk_readers::typst {


Value Parser::show_statement() { return {}; }

}  // namespace brenk_readers::typst
