// The HTML writers ("html", "html5", "html4") and the body renderer other writers reuse.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/writer.hpp"

namespace brenk_writers::html {

// The output flavour. html4 and epub2 form the XHTML 1 family, the others the HTML5 family.
enum class HtmlFlavor : std::uint8_t { Html5 = 0, Html4 = 1, Revealjs = 2, Epub3 = 3, Epub2 = 4 };

using HighlighterHandle = std::shared_ptr<brenk_highlight::highlighter::Highlighter>;

// Renders blocks as an HTML body (footnotes appended, lines wrapped, no trailing line feed) and
// appends it to `out`.
void render_with_flavor(std::string& out, const brenk_ast::ast::Blocks& blocks, HtmlFlavor flavor,
                        brenk_core::WrapMode wrap, std::uint32_t columns, bool katex,
                        HighlighterHandle highlighter);
std::string render_with_flavor(const brenk_ast::ast::Blocks& blocks, HtmlFlavor flavor,
                               brenk_core::WrapMode wrap, std::uint32_t columns, bool katex,
                               HighlighterHandle highlighter);

// Inline text for EPUB navigation labels: no footnote section, XML-invalid characters removed.
std::string render_epub_inlines(const brenk_ast::ast::Inlines& inlines, bool epub3);
// Inline text on one line for outline entries: break markers become spaces, nothing else.
std::string render_inline_line(const brenk_ast::ast::Inlines& inlines);
// The text without the characters XML 1.0 does not allow; unchanged (not copied) when clean.
std::string strip_xml_invalid(std::string text);

// The variables of the default HTML templates that stand inside attributes.
bool is_template_attribute(std::string_view name);
// Rendered plain text made fit for a double-quoted attribute: its quotation marks escaped.
std::string escape_rendered_attribute(std::string rendered);

class HtmlWriter : public brenk_core::Writer {
 public:
  std::string render_document(const brenk_ast::ast::Document& doc,
                              const brenk_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
  brenk_core::MetaVarStyle meta_var_style() const override { return brenk_core::MetaVarStyle::Html; }
  bool numbering_in_tree() const override { return true; }  bool is_attribute_variable(std::string_view name) const override;
  std::string escape_attribute(std::string rendered) const override;
};

class Html4Writer : public brenk_core::Writer {
 public:
  std::string render_document(const brenk_ast::ast::Document& doc,
                              const brenk_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
  brenk_core::MetaVarStyle meta_var_style() const override { return brenk_core::MetaVarStyle::Html; }
  bool numbering_in_tree() const override { return true; }  bool is_attribute_variable(std::string_view name) const override;
  std::string escape_attribute(std::string rendered) const override;
};

}  // namespace brenk_writers::html
