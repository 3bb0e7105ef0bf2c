// The HTML5 and XHTML 1.0 writers: the body renderer with their flavour, and their templates.
#include "writers/html/html.hpp"

#include <algorithm>
#include <array>

#include "base/text/kept_buffer.hpp"
#include "template/defaults.hpp"

namespace brenk_writers::html {

namespace writer_detail {

std::string render_for(const brenk_ast::ast::Document& doc, const brenk_core::WriterOptions& options,
                       HtmlFlavor flavor) {
  HighlighterHandle highlighter = options.highlight.enabled() ? options.highlight.highlighter : nullptr;
  // HTML from lightweight markup runs about 1.1 to 1.3 times the input: room made once spares
  // the copies of a growing buffer, and the peak of one growth step.
  std::string out;
  const std::size_t n = options.input_size;
  // Highlighted code comes out five to six times its size (a span per token, an anchor per
  // line): the room for the code blocks at the top level is made at once too, which spares the
  // buffer growth steps whose pages a large listing would otherwise touch and copy.
  std::size_t code = 0;
  if (highlighter) {
    for (const auto& b : doc.blocks)
      if (const auto* cb = b.get_if<brenk_ast::ast::CodeBlock>(); cb && !cb->attr->classes.empty())
        code += std::string_view(cb->text).size();
  }
  if (n && n < (std::size_t{1} << 40) && code <= n) {
    // A large output takes the buffer the last one left, whose pages are in the process already.
    const std::size_t room = n + n / 4 + 4096 + 5 * code;
    out = brenk_base::kept_buffer::take(room);
    out.reserve(room);
  }
  render_with_flavor(out, doc.blocks, flavor, options.wrap, options.columns_or_default(),
                     options.math.kind == brenk_core::MathMethod::Kind::KaTeX, std::move(highlighter));
  return out;
}

}  // namespace writer_detail

std::string HtmlWriter::render_document(const brenk_ast::ast::Document& doc,
                                        const brenk_core::WriterOptions& options) const {
  return writer_detail::render_for(doc, options, HtmlFlavor::Html5);
}

std::optional<std::string_view> HtmlWriter::default_template() const {
  return brenk_template::default_template(brenk_template::DefaultTemplate::Html5);
}

std::string Html4Writer::render_document(const brenk_ast::ast::Document& doc,
                                         const brenk_core::WriterOptions& options) const {
  // The page is XML: characters XML 1.0 forbids go, from the body and from the metadata the
  // template receives (rendered here too).
  return strip_xml_invalid(writer_detail::render_for(doc, options, HtmlFlavor::Html4));
}

std::optional<std::string_view> Html4Writer::default_template() const {
  return brenk_template::default_template(brenk_template::DefaultTemplate::Html4);
}

}  // namespace brenk_writers::html

namespace brenk_writers::html {

bool is_template_attribute(std::string_view name) {
  static constexpr std::array<std::string_view, 7> kNames{
      "author-meta", "css", "date-meta", "description", "dir", "keywords", "lang"};
  static_assert(std::is_sorted(kNames.begin(), kNames.end()));
  return std::binary_search(kNames.begin(), kNames.end(), name);
}

std::string escape_rendered_attribute(std::string rendered) {
  // The rendering escaped "&", "<" and ">" already; plain text holds no markup of its own.
  if (rendered.find('"') == std::string::npos) return rendered;
  std::string out;
  out.reserve(rendered.size() + 16);
  for (char c : rendered) {
    if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

bool HtmlWriter::is_attribute_variable(std::string_view name) const { return is_template_attribute(name); }
std::string HtmlWriter::escape_attribute(std::string rendered) const {
  return escape_rendered_attribute(std::move(rendered));
}
bool Html4Writer::is_attribute_variable(std::string_view name) const { return is_template_attribute(name); }
std::string Html4Writer::escape_attribute(std::string rendered) const {
  return escape_rendered_attribute(std::move(rendered));
}

}  // namespace brenk_writers::html
