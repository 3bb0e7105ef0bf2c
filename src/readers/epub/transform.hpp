// The passes over one chapter's blocks: the table of contents removed, divisions dropped or
// unwrapped by their epub:type, epub:type tokens moved into classes, identifiers prefixed with
// the chapter name, note references expanded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "base/allowance.hpp"

namespace brenk_readers::epub {

namespace ast = brenk_ast::ast;

// Note identifier as written -> the note's blocks, for one chapter.
using NoteMap = std::map<std::string, ast::Blocks, std::less<>>;

// Levels of blocks and inlines the passes descend; deeper content is left as it is. The HTML
// reader's tree is at most 512 elements deep, so a real chapter never reaches this.
inline constexpr std::size_t kMaxNesting = 1024;

struct TransformContext {
  std::string_view chapter_name;
  const NoteMap* notes = nullptr;
  bool expand_notes = true;
  // What note references of the whole book may still copy (bytes and nodes); once spent, a
  // reference stays a "noteref" raw inline.
  brenk_base::Allowance* note_allowance = nullptr;
};

using Pairs = std::vector<std::pair<ast::Text, ast::Text>>;

bool has_any_role(const Pairs& pairs, std::initializer_list<std::string_view> types);
void normalize(std::string_view chapter_name, ast::Attr& attr);
bool is_nav_open_tag(std::string_view text);

ast::Blocks drop_toc_nav(ast::Blocks blocks, std::size_t depth = 0);
ast::Blocks transform_blocks(ast::Blocks blocks, const TransformContext& context,
                             std::size_t depth = 0);

}  // namespace brenk_readers::epub
