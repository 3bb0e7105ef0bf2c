// Tables of the Markdown engine (written as HTML for now).
#include "writers/markdown/state.hpp"

namespace brenk_writers::markdown {

namespace ast = brenk_ast::ast;

std::string State::table(const ast::Table& t, std::size_t) { return html_fallback(ast::TableBlock{t}); }

}  // namespace brenk_writers::markdown
