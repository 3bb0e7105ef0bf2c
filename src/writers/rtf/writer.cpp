// The RTF writer: the body renderer's entries and the default template.
#include "writers/rtf/rtf.hpp"

#include "template/defaults.hpp"
#include "writers/rtf/state.hpp"

namespace brenk_writers::rtf {

namespace writer_detail {

// Removes all trailing line feeds but no other white space; text made only of line feeds becomes
// empty.
std::string strip(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

}  // namespace writer_detail

std::string RtfWriter::render_document(const brenk_ast::ast::Document& doc,
                                       const brenk_core::WriterOptions& options) const {
  State state(options.media);
  std::string out;
  state.blocks(out, doc.blocks);
  return writer_detail::strip(std::move(out));
}

std::string RtfWriter::render_meta_inlines(const brenk_ast::ast::Inlines& inlines,
                                           const brenk_core::WriterOptions& options) const {
  State state(options.media);
  std::string out;
  // Goes to inlines() directly instead of through blocks(), because the value is a list of inlines
  // with no paragraph around it.
  state.inlines(out, inlines);
  return writer_detail::strip(std::move(out));
}

std::optional<std::string_view> RtfWriter::default_template() const {
  // Returned as a view, so the caller doesn't own the template's text.
  return brenk_template::default_template(brenk_template::DefaultTemplate::Rtf);
}

}  // namespace brenk_writers::rtf
