// The intermediate blocks that the Markdown block parser hands to the resolver: the block
// structure is final, but every leaf still holds its raw inline text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ast/ast.hpp"

namespace brenk_readers::commonmark {

namespace ast = brenk_ast::ast;

// One link reference definition; the label is the key of the map that holds it.
struct LinkDef {
  std::string destination;
  std::string title;
  bool operator==(const LinkDef&) const = default;
};

// Normalised label -> definition; the first definition of a label wins.
using LinkDefs = std::map<std::string, LinkDef>;
// Example label -> its number in the document-wide example numbering.
using ExampleLabels = std::map<std::string, std::int32_t>;

// Tables whose grammar lives with the table parsers; the block parser only carries them.
struct GridTable;
struct TextTable;

struct IrBlock;
using IrBlocks = std::vector<IrBlock>;

struct IrDefItem {
  std::string term;
  std::vector<IrBlocks> definitions;
};

namespace ir {
struct Paragraph { std::string text; };
struct Plain { std::string text; };
struct Heading { std::int64_t level = 1; std::string text; };
struct CodeBlock { ast::Attr attr; std::string text; };
struct HtmlBlock { std::string text; };
struct RawBlock { std::string format; std::string text; };
struct ThematicBreak {};
struct Div { ast::Attr attr; IrBlocks blocks; };
struct BlockQuote { IrBlocks blocks; };
struct LineBlock { std::vector<std::string> lines; };
struct DefinitionList { std::vector<IrDefItem> items; };
struct BulletList { std::vector<IrBlocks> items; };
struct OrderedList { ast::ListAttributes attrs; std::vector<IrBlocks> items; };
struct PipeTable {
  std::vector<ast::Alignment> alignments;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  ast::Attr attr;
  std::optional<std::string> caption;
};
struct GridTableRef {
  std::shared_ptr<GridTable> table;
  ast::Attr attr;
  std::optional<std::string> caption;
};
struct TextTableRef {
  std::shared_ptr<TextTable> table;
  ast::Attr attr;
  std::optional<std::string> caption;
};
}  // namespace ir

struct IrBlock {
  using Variant = std::variant<ir::Paragraph, ir::Plain, ir::Heading, ir::CodeBlock, ir::HtmlBlock,
                               ir::RawBlock, ir::ThematicBreak, ir::Div, ir::BlockQuote,
                               ir::LineBlock, ir::DefinitionList, ir::BulletList, ir::OrderedList,
                               ir::PipeTable, ir::GridTableRef, ir::TextTableRef>;
  Variant v;
};

// Everything the block parser produces for one body.
struct ParsedBlocks {
  IrBlocks blocks;
  LinkDefs link_defs;
  std::map<std::string, IrBlocks> notes;
  ExampleLabels examples;
};

}  // namespace brenk_readers::commonmark
