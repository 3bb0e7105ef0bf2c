// The Typst built-in function dispatcher.
#include "readers/typst/parser.hpp"

namespace brenk_readers::typst {


Value Parser::call(const std::string&, Args) { return {}; }

}  // namespace brenk_readers::typst
