// The render state of the ODT body: the body text and what the package collects besides it
// (automatic styles, pictures, formula objects).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "core/options.hpp"

namespace brenk_writers::odt {

namespace ast = brenk_ast::ast;

// One decoration of a text run, in the order used for style keys.
enum class Deco : std::uint8_t { Italic, Bold, Underline, SmallCaps, Strikeout, Superscript, Subscript };
// The decorations in force, as a set: nesting one decoration twice changes nothing, and the
// style key is the set in Deco order. One bit per Deco.
using Decos = std::uint8_t;
inline constexpr Decos deco_bit(Deco d) { return static_cast<Decos>(1u << static_cast<unsigned>(d)); }

struct ParaStyleKey {
  bool heading = false;
  bool right = false;
  bool operator==(const ParaStyleKey&) const = default;
};

// A picture entry "Pictures/NAME".
struct Image {
  std::string name;
  std::string mime;
  std::vector<std::uint8_t> bytes;
};

// A formula object "Formula-NUMBER/".
struct Formula {
  std::string mathml;
  std::uint64_t number = 0;
  bool inline_math = true;
};

// Whether a raw format is OpenDocument ("opendocument" or "odt", any ASCII case).
bool is_opendocument(std::string_view format);

class Builder {
 public:
  explicit Builder(const brenk_core::WriterOptions& options);

  std::string body;
  std::vector<Decos> text_styles;
  std::vector<ParaStyleKey> paragraph_styles;
  std::string list_styles;
  std::string table_styles;
  std::vector<Image> images;
  std::vector<Formula> formulas;
  const brenk_core::WriterOptions& options;
  std::uint64_t note_count = 0;
  std::uint64_t object_count = 0;
  std::uint64_t image_count = 0;
  std::uint64_t list_style_count = 0;
  std::uint64_t table_count = 0;
  bool first_paragraph = false;
  bool empty_paragraphs = false;

  // Blocks (blocks.cpp).
  void render_block(const ast::Block& block, const std::string* style);
  void render_blocks(const ast::Blocks& blocks);
  void paragraph(std::string_view style, const ast::Inlines& inlines);
  void flowing_paragraph(std::span<const ast::Inline> inlines);
  void caption_block(std::string_view style, const ast::Blocks& blocks);
  void note(const ast::Blocks& blocks);

  // Inlines (inlines.cpp). Notes inside a note are written after it from pointers into the
  // inlines walked: these are the document's own, or a stretch of them, never a copy.
  void walk(std::span<const ast::Inline> inlines, Decos decorations);
  void push_verbatim(std::string_view text);

  // Tables (tables.cpp), pictures (media.cpp).
  void table(const ast::Table& table);
  void image(const ast::Attr& attr, const ast::Inlines& description, const std::string& url);

  // Set when a table's filler cells would exceed the output budget: nothing more is written.
  bool stopped = false;

 private:
  void paragraph_block(const ast::Inlines& inlines, const std::string* style);
  void line_block(const std::vector<ast::Inlines>& lines, const std::string* style);
  void code_block(std::string_view text);
  void bullet_list(const std::vector<ast::Blocks>& items);
  void ordered_list(const ast::ListAttributes& attrs, const std::vector<ast::Blocks>& items);
  void list_items(const std::vector<ast::Blocks>& items, const std::string& item_style);
  void definition_list(const std::vector<ast::DefinitionItem>& items);
  void figure(const ast::Caption& caption, const ast::Blocks& blocks);
  void header(const ast::Header& h);
  void div(const ast::Div& d, const std::string* style);

  struct RunItem {
    const ast::Inline* node;
  };
  // Writes a run of text inlines (Str, Space, SoftBreak, LineBreak, Math, RawInline), in a span
  // of the given decorations when it writes anything.
  void flush_run(std::span<const ast::Inline> run, Decos decorations);
  void walk_items(std::span<const ast::Inline> inlines, Decos decorations);
  void formula(const ast::Math& math);
  void link(const ast::Link& link, Decos decorations);
  void span(const ast::Span& span, Decos decorations);
  void table_rows(const std::vector<ast::Row>& rows, bool header_section, std::uint64_t heading_columns,
                  std::uint64_t columns, const std::vector<ast::ColSpec>& colspecs,
                  std::vector<std::uint32_t>& grid);
  std::string paragraph_style_name(ParaStyleKey key);

  // Notes: a note met inside a note is not nested (ODF forbids it); its blocks are appended
  // to the body of the note being written.
  bool in_note_ = false;
  std::vector<const ast::Blocks*> inner_notes_;
  // Pictures already packaged: source URL -> entry name.
  std::map<std::string, std::string, std::less<>> picture_names_;
};

// Automatic style texts (inlines.cpp).
void push_text_style(std::string& out, std::size_t number, Decos key);
void push_paragraph_key_style(std::string& out, std::size_t number, ParaStyleKey key);
extern const std::string_view kFormulaFrameStyles;

}  // namespace brenk_writers::odt
