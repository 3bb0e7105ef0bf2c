// The deck renderer behind the reveal.js writer: slides as section elements, vertical stacks
// for top-level sections, one footnote list for the whole deck.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "core/options.hpp"
#include "writers/html/render/state.hpp"

namespace brenk_writers::revealjs {

// The HTML renderer's state for a whole deck: notes and code blocks are counted across slides.
class SlideRenderer {
 public:
  explicit SlideRenderer(html::HighlighterHandle highlighter);

  // "<section" with the attribute's id, `classes` then its classes, its key-value pairs, ">".
  std::string section_open(const brenk_ast::ast::Attr& attr, const std::vector<std::string>& classes);
  // The heading element of `level` (clamped to 1..6) with classes and pairs but no id.
  std::string title(std::int64_t level, const brenk_ast::ast::Attr& attr,
                    const brenk_ast::ast::Inlines& inlines);
  // Blocks joined as the HTML renderer joins them.
  std::string blocks(std::span<const brenk_ast::ast::Block> blocks);
  // The footnote section of every note met so far, without leading line feeds.
  std::optional<std::string> footnote_section();

 private:
  html::State state_;
};

// The whole deck, before line filling.
std::string render_deck(const brenk_ast::ast::Blocks& blocks, html::HighlighterHandle highlighter);

// Line filling and restoring of the rendered deck; final line feeds removed.
std::string fill_slides(std::string_view text, brenk_core::WrapMode wrap, std::uint32_t columns);

}  // namespace brenk_writers::revealjs
