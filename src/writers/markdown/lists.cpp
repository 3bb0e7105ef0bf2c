// Lists of the Markdown engine (written as HTML for now).
#include "writers/markdown/state.hpp"

namespace brenk_writers::markdown {

namespace ast = brenk_ast::ast;

std::string State::ordered_list(const ast::OrderedList& list, std::size_t) { return html_fallback(list); }
std::string State::bullet_list(const ast::BulletList& list, std::size_t) { return html_fallback(list); }
std::string State::definition_list(const ast::DefinitionList& list, std::size_t) { return html_fallback(list); }

}  // namespace brenk_writers::markdown
