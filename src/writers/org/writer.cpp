// The writer: the body, the notes after it and the default template.
#include "template/defaults.hpp"
#include "writers/common/notes.hpp"
#include "writers/org/org.hpp"
#include "writers/org/state.hpp"

namespace brenk_writers::org {

// Renders a document to Org text in two steps that share one state: the blocks give the body, then
// the notes that state holds are appended. The order matters, because the list of notes is
// complete only once the body has been rendered.
std::string OrgWriter::render_document(const ast::Document& doc, const brenk_core::WriterOptions& options) const {
  State st;
  st.columns = options.columns_or_default();
  st.smart = options.has(brenk_core::Extension::smart);
  st.task_lists = options.has(brenk_core::Extension::task_lists);
  st.citations = options.has(brenk_core::Extension::citations);
  st.wrap = options.wrap;
  std::string body = st.blocks(doc.blocks, st.columns, false);
  common::notes::append_notes_into(body, st.notes);
  return body;
}

std::optional<std::string_view> OrgWriter::default_template() const {
  return brenk_template::default_template(brenk_template::DefaultTemplate::Org);
}

}  // namespace brenk_writers::org
