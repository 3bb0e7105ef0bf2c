/*
 * Connects the deck renderer to the common writer interface. A document passes through render_deck
 * and then fill_slides, while metadata and attribute escaping are handed to the HTML writer's
 * code. Nothing is kept between calls.
 */
#include "template/defaults.hpp"
#include "writers/html/html.hpp"
#include "writers/revealjs/deck.hpp"
#include "writers/revealjs/revealjs.hpp"

namespace brenk_writers::revealjs {

std::string RevealjsWriter::render_document(const brenk_ast::ast::Document& doc,
                                            const brenk_core::WriterOptions& options) const {
  // With highlighting disabled the handle is null, whatever highlighter the options carry.
  html::HighlighterHandle highlighter =
      options.highlight.enabled() ? options.highlight.highlighter : nullptr;
  // Line filling needs the finished deck, so the two steps cannot be swapped or interleaved.
  std::string deck = render_deck(doc.blocks, std::move(highlighter));
  return fill_slides(deck, options.wrap, options.columns_or_default());
}

std::string RevealjsWriter::render_meta_inlines(const brenk_ast::ast::Inlines& inlines,
                                                const brenk_core::WriterOptions& options) const {
  return html::HtmlWriter().render_meta_inlines(inlines, options);
}

std::string RevealjsWriter::render_meta_blocks(const brenk_ast::ast::Blocks& blocks,
                                               const brenk_core::WriterOptions& options) const {
  return html::HtmlWriter().render_meta_blocks(blocks, options);
}

// Adds "theme" to the names that HTML templates already place in attributes.
bool RevealjsWriter::is_attribute_variable(std::string_view name) const {
  return name == "theme" || html::is_template_attribute(name);
}

std::string RevealjsWriter::escape_attribute(std::string rendered) const {
  return html::escape_rendered_attribute(std::move(rendered));
}

std::optional<std::string_view> RevealjsWriter::default_template() const {
  return brenk_template::default_template(brenk_template::DefaultTemplate::Revealjs);
}

}  // namespace brenk_writers::revealjs
