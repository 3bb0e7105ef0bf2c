// The interfaces every writer implements. Failures throw brenk_base::Error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ast/ast.hpp"
#include "core/options.hpp"

namespace brenk_core {

// The variables a writer's templates read for the document's own properties, besides the
// metadata itself.
enum class MetaVarStyle : std::uint8_t {
  None,
  // HTML <title> and <meta> elements: "pagetitle", "date-meta" and an "author-meta" list, the
  // last two escaped for an attribute.
  Html,
  // The PDF properties hyperref sets: "title-meta" and "author-meta", the authors joined by "; ".
  Latex,
};

// A writer of text formats. Only render_document is required; the rest have the defaults that
// most writers keep.
class Writer {
 public:
  virtual ~Writer() = default;

  // render_document inside an output-budget scope.
  virtual std::string write(const brenk_ast::ast::Document& doc, const WriterOptions& options) const;
  virtual std::string render_document(const brenk_ast::ast::Document& doc,
                                      const WriterOptions& options) const = 0;
  // Default: the inlines as one Plain block through write(), trailing line feeds removed.
  virtual std::string render_meta_inlines(const brenk_ast::ast::Inlines& inlines,
                                          const WriterOptions& options) const;
  // Default: the blocks through write(), trailing line feeds removed.
  virtual std::string render_meta_blocks(const brenk_ast::ast::Blocks& blocks,
                                         const WriterOptions& options) const;
  virtual std::optional<std::string_view> default_template() const { return std::nullopt; }
  // When present, the whole standalone document (no template is used).
  virtual std::optional<std::string> standalone_document(const brenk_ast::ast::Document& doc,
                                                         const WriterOptions& options) const {
    return std::nullopt;
  }
  virtual MetaVarStyle meta_var_style() const { return MetaVarStyle::None; }
  virtual bool separate_meta_json() const { return false; }
  virtual std::optional<std::string> title_block(const brenk_ast::ast::Document& doc,
                                                 const WriterOptions& options) const {
    return std::nullopt;
  }
  virtual bool body_ends_with_newline() const { return false; }
  virtual bool toc_in_template() const { return false; }
  virtual bool toc_link_anchors() const { return true; }
  virtual bool numbering_in_template() const { return false; }
  virtual bool numbering_in_tree() const { return false; }
  // Variables that the default template writes inside a markup attribute ("lang", "keywords",
  // …): they get the plain text of their value, rendered and then escaped by
  // escape_attribute, so no markup of the document can leave the attribute.
  virtual bool is_attribute_variable(std::string_view name) const { return false; }
  virtual std::string escape_attribute(std::string rendered) const { return rendered; }
  // Whether the template takes a language tag in two variables: "lang" the language subtag
  // ("en" of "en-US") and "region" the two-letter region subtag ("US"), absent when the tag has
  // none. A "region" the caller or the metadata gives is kept.
  virtual bool splits_language() const { return false; }
};

// A writer of ZIP packages (DOCX, ODT, EPUB).
class BytesWriter {
 public:
  virtual ~BytesWriter() = default;
  // Default: render_document inside an output-budget scope.
  virtual std::vector<std::uint8_t> write(const brenk_ast::ast::Document& doc,
                                          const WriterOptions& options) const;
  virtual std::vector<std::uint8_t> render_document(const brenk_ast::ast::Document& doc,
                                                    const WriterOptions& options) const = 0;
  // The same as write, for a document the caller is done with: a writer that would otherwise
  // copy the tree to rework it may take its parts over. Default: write.
  virtual std::vector<std::uint8_t> write_taking(brenk_ast::ast::Document&& doc,
                                                 const WriterOptions& options) const {
    return write(doc, options);
  }
};

struct AnyWriter {
  std::variant<std::unique_ptr<Writer>, std::unique_ptr<BytesWriter>> writer;
};

// The result of a conversion.
using Output = std::variant<std::string, std::vector<std::uint8_t>>;

}  // namespace brenk_core
