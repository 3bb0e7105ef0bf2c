// The conversion state of the DocBook reader and the operations its parts share.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "readers/docbook/runs.hpp"
#include "readers/docbook/tree.hpp"

namespace brenk_readers::docbook {

namespace ast = brenk_ast::ast;

struct Context {
  std::int32_t level = 0;
  std::int32_t base = 0;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Converter {
  std::map<std::string, const Element*, std::less<>> ids;
  bool has_part = false;

  void block(const Element& e, Context ctx, ast::Blocks& out) const;
  ast::Blocks blocks(Nodes nodes, Context ctx) const;
  // The same, appended to `out`: a section's blocks join the list around it directly, so that
  // nested sections do not move them up once per level.
  void blocks_into(Nodes nodes, Context ctx, ast::Blocks& out) const;
  ast::Blocks mixed(Nodes nodes, Context ctx, FlushKind kind) const;

  void inline_(const Element& e, unsigned depth, bool verbatim, ast::Inlines& run) const;
  ast::Inlines inlines(Nodes nodes, unsigned depth, bool verbatim) const;
  ast::Inlines inlines_trimmed(Nodes nodes, unsigned depth, bool verbatim) const;
  // The children of a record (a name, an author group, a bibliography entry) as fields with a
  // space between two that touch; with `titles` the record's own titles are fields too.
  void fields(const Element& e, unsigned depth, bool titles, ast::Inlines& run) const;

  void list_block(const Element& e, std::string_view name, const ast::Attr& attr, Context ctx,
                  ast::Blocks& out) const;
  ast::Table table(const Element& e, ast::Attr attr, Context ctx) const;
  ast::Block verbatim_block(const Element& e, std::string_view name, ast::Attr attr) const;
  ast::Block quotation(const Element& e, Context ctx) const;
  ast::Block titled_quotation(const Element& e, ast::Attr attr, Context ctx) const;
  ast::Block figure(const Element& e, ast::Attr attr, Context ctx) const;
  ast::Inline image(const Element& e) const;
  ast::Inlines cross_reference(const Element& e) const;

  void gather_meta(const Element& e, ast::MetaMap& meta) const;
  void meta_field(const Element& e, ast::MetaMap& meta) const;
};

ast::Attr attr_of(const Element& e);
ast::Attr classed(ast::Attr attr, std::string cls);
ast::Attr wrapper_attr(const Pairs& pairs);
ast::Blocks wrap_blocks(const Pairs& pairs, ast::Blocks blocks);
ast::Inlines wrap_inlines(const Pairs& pairs, ast::Inlines inlines);
ast::Inlines display_math(Nodes nodes);
std::optional<std::string> math_source(Nodes nodes);
void index_ids(const Element& e, std::map<std::string, const Element*, std::less<>>& index);
void push_verbatim(std::string_view text, ast::Inlines& run);

struct SectionLevel {
  std::int32_t heading;
  Context children;
};
std::optional<SectionLevel> section_level(std::string_view name, Context ctx, bool has_part);
const Element* section_title_of(const Element& e);
ast::Inlines person_name(const Element& e);
std::string manual_page(const Element& e);
void label_first_paragraph(ast::Blocks& blocks, std::string_view label);

void drop_wide_breaks(ast::Blocks& blocks);
void drop_wide_breaks_in(ast::Inlines& inlines);
void drop_wide_breaks_in_meta(ast::MetaValue& value);

}  // namespace brenk_readers::docbook
