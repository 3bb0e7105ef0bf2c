// The classes of HTML tag names on which the converter dispatches.
#pragma once

#include <optional>
#include <string_view>

namespace brenk_readers::html::classify {

struct BlockKind {
  enum Kind {
    Paragraph, Heading, BulletList, OrderedList, BlockQuote, Preformatted, Rule, Division,
    DefinitionList, Table, Figure,
  };
  Kind kind;
  int level = 0;            // Heading: 1 to 6
  bool sectioning = false;  // Division: section, aside, header
};

enum class InlineKind {
  Emphasis, Strong, Strikeout, Underline, Superscript, Subscript, Quote, Break, Span,
  DirectionalSpan, TaggedSpan, Code, Anchor, Image, Style, Script, Input, Other,
};

struct InlineClass {
  InlineKind kind = InlineKind::Other;
  std::string_view code_class;  // Code: "sample", "variable" or empty
};

std::optional<BlockKind> block_kind(std::string_view name);
InlineClass inline_kind(std::string_view name);
bool is_raw_block_tag(std::string_view name);

}  // namespace brenk_readers::html::classify
