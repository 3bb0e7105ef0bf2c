// The state one MediaWiki read shares between its block, inline and tag routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ast/ast.hpp"
#include "core/extensions.hpp"
#include "readers/heading_ids.hpp"
#include "readers/table_fill.hpp"

namespace brenk_readers::mediawiki {

namespace ast = brenk_ast::ast;
using Chars = std::span<const char32_t>;

// Deeper block containers read as one plain paragraph.
constexpr std::uint32_t kMaxBlockDepth = 64;
// Deeper inline tag contents read as plain text: each level is one nested parse.
constexpr std::uint32_t kMaxInlineDepth = 64;

struct Tok {
  enum class Kind : std::uint8_t { Inline, Apostrophes, Html, ParaBreak, Block };
  Kind kind = Kind::Inline;
  std::size_t count = 0;  // Apostrophes
  // Inline: the inline; Html: its text; Block: the block (rare, and boxed: a paragraph of many
  // words makes a token per word and per space).
  std::variant<std::monostate, ast::Inline, std::string, std::unique_ptr<ast::Block>> node;
  static Tok inline_tok(ast::Inline i) { Tok t; t.node = std::move(i); return t; }
};
using Toks = std::vector<Tok>;

class TagBounds;
class TextIndex;
namespace blocks { struct HeaderScan; }
namespace lists { struct ListItem; }

class Parser {
 public:
  ast::Inlines categories;
  brenk_core::extensions::Extensions extensions;
  std::uint32_t autonumber = 0;
  brenk_readers::heading_ids::IdRegistry id_registry;
  std::uint32_t depth = 0;
  std::uint32_t inline_depth = 0;
  // Empty cells invented to square up table rows, for the whole document.
  brenk_readers::table_fill::FillAllowance fillers{0};
  // Tables over the whole text; every text parsed below is a slice of it.
  TextIndex* index = nullptr;

  bool smart() const;
  bool east_asian() const;

  ast::Blocks parse_blocks(Chars chars);
  std::pair<ast::Blocks, std::size_t> parse_paragraph(Chars chars, std::size_t start, TagBounds& tb,
                                                      blocks::HeaderScan& hs);
  // A heading at a line start and the position after its closing run.
  std::optional<std::pair<ast::Block, std::size_t>> parse_heading(Chars chars, std::size_t start, TagBounds& tb,
                                                                  blocks::HeaderScan& hs);
  std::string heading_identifier(const ast::Inlines& inlines);
  // The blocks of items[begin, end), all of which have a marker at column c.
  ast::Blocks build_lists(const std::vector<lists::ListItem>& items, std::size_t begin, std::size_t end,
                          std::size_t c);
  std::vector<ast::Blocks> build_simple(const std::vector<lists::ListItem>& items, std::size_t begin,
                                        std::size_t end, std::size_t c);
  ast::Block build_definitions(const std::vector<lists::ListItem>& items, std::size_t begin, std::size_t end,
                               std::size_t c);
  std::pair<ast::Block, std::size_t> parse_html_list(Chars chars, std::size_t after, bool ordered, Chars tag_text,
                                                     bool self_closing, TagBounds& tb);
  std::optional<std::pair<ast::Block, std::size_t>> parse_block_tag(Chars chars, std::size_t pos,
                                                                    TagBounds& tb);
  ast::Blocks note_blocks(Chars chars);
  // The text of a list item or definition: its inlines, and a preformatted element written in
  // it as a code block of the item.
  ast::Blocks item_blocks(Chars chars);

  ast::Inlines parse_inlines(Chars chars);
  // Which elements of block role the lexer reads as finished blocks: none (inline text), the
  // preformatted ones (list items), or all of them (paragraphs).
  enum class BlockTags : std::uint8_t { None, Code, All };
  Toks lex(Chars chars, bool preformatted, BlockTags blocks);

  // A table at a line start holding "{|", and the end of its region.
  std::pair<ast::Block, std::size_t> parse_table(Chars chars, std::size_t start);
  ast::Blocks cell_blocks(std::u32string_view raw);
  std::optional<ast::Inline> image_embed(Chars target, std::optional<Chars> options);

  // What a '[' gives the lexer: a literal '[', a link (or nothing, for a category), or a literal
  // '[' followed by a bare URL.
  struct BracketResult {
    enum Kind { Literal, Link, BracketThenUrl } kind;
    ast::Inlines inlines;
    std::size_t next;
  };
  BracketResult bracket(Chars chars, std::size_t i, TagBounds& tb);

 private:
  // The inline constructs of a tag at pos; nullopt when the lexer's fallback takes it.
  std::optional<std::pair<ast::Inlines, std::size_t>> tag_construct(Chars chars, std::size_t pos,
                                                                    TagBounds& tb);
  ast::Inlines nested_inlines(Chars chars);
  // Emphasis, merged text, and the east-Asian and smart-quote passes the options ask for.
  ast::Inlines resolve(Toks toks);
};

// Text functions shared by the reader's files.
std::string collect_range(Chars chars, std::size_t from, std::size_t to);
bool is_ws(char32_t c);
ast::Inlines plain_inlines(Chars chars);
ast::Inline raw_html(std::string text);

}  // namespace brenk_readers::mediawiki
