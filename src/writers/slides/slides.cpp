/*
 * Turns a flat block list into slides in two steps. slide_level() finds the smallest level at
 * which a heading has content directly below it. A caller can pass that level to segment(), which
 * walks the blocks once and records pointers and subspans into the input instead of copies.
 */
#include "writers/slides/slides.hpp"

#include <algorithm>

namespace brenk_writers::slides {

namespace ast = brenk_ast::ast;

std::int64_t slide_level(std::span<const ast::Block> blocks) {
  std::optional<std::int64_t> level;
  // The last block has no successor, so a heading there doesn't count. H1, H2, paragraph, H3,
  // paragraph gives min(2, 3) = 2.
  for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
    const auto* h = blocks[i].get_if<ast::Header>();
    if (h && !blocks[i + 1].is<ast::Header>()) level = level ? std::min(*level, h->level) : h->level;
  }
  return level.value_or(6);
}

std::vector<Slide> segment(std::span<const ast::Block> blocks, std::int64_t level) {
  std::vector<Slide> slides;
  // The end of a slide body starting at `from`: the next rule or heading at most `level`.
  auto body_end = [&](std::size_t from) {
    std::size_t j = from;
    while (j < blocks.size()) {
      if (blocks[j].is<ast::HorizontalRule>()) break;
      const auto* h = blocks[j].get_if<ast::Header>();
      if (h && h->level <= level) break;
      ++j;
    }
    return j;
  };
  std::size_t i = 0;
  while (i < blocks.size()) {
    const ast::Block& b = blocks[i];
    if (b.is<ast::HorizontalRule>()) {
      ++i;
      continue;
    }
    const auto* h = b.get_if<ast::Header>();
    if (h && h->level < level) {
      slides.push_back(Slide{Slide::Kind::Section, h->level, Heading{&h->attr.get(), &h->content}, {}});
      ++i;
    } else if (h && h->level == level) {
      std::size_t end = body_end(i + 1);
      slides.push_back(Slide{Slide::Kind::Slide, 0, Heading{&h->attr.get(), &h->content},
                             blocks.subspan(i + 1, end - i - 1)});
      i = end;
    } else {
      // Headings deeper than `level` also land here and stay in the body.
      std::size_t end = body_end(i + 1);
      slides.push_back(Slide{Slide::Kind::Slide, 0, std::nullopt, blocks.subspan(i, end - i)});
      i = end;
    }
  }
  return slides;
}

}  // namespace brenk_writers::slides
