// Slide segmentation: a block list cut into slides by heading level, shared by the slide
// writers (reveal.js, Beamer). Slides borrow from the tree; keep the blocks alive while using
// them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ast/ast.hpp"

namespace brenk_writers::slides {

// The Header that made a section or a titled slide.
struct Heading {
  const brenk_ast::ast::Attr* attr = nullptr;
  const brenk_ast::ast::Inlines* inlines = nullptr;
};

struct Slide {
  enum class Kind : std::uint8_t { Section, Slide };
  Kind kind = Kind::Slide;
  std::int64_t level = 0;                        // Section only: the heading's level
  std::optional<Heading> heading;                // always set for a Section
  std::span<const brenk_ast::ast::Block> body;   // Slide only
};

// The smallest level of a Header directly followed by a block that is not a Header; 6 when
// there is none.
std::int64_t slide_level(std::span<const brenk_ast::ast::Block> blocks);

// Headers above the slide level become Sections; a Header at the slide level starts a titled
// slide and any other block an untitled one, which runs to the next HorizontalRule or Header of
// level at most the slide level. HorizontalRules are dropped.
std::vector<Slide> segment(std::span<const brenk_ast::ast::Block> blocks, std::int64_t slide_level);

}  // namespace brenk_writers::slides
