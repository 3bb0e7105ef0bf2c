// The writer: the body and the notes section after it.
#include "writers/jira/jira.hpp"
#include "writers/jira/state.hpp"

namespace brenk_writers::jira {

std::string JiraWriter::render_document(const ast::Document& doc, const brenk_core::WriterOptions& options) const {
  State st;
  st.wrap = options.wrap;
  std::string out = st.blocks(doc.blocks);
  for (std::size_t i = 0; i < st.notes.size(); ++i) {
    out += "\n\n\n\\[";
    out += std::to_string(i + 1);
    out += "] ";
    out += st.notes[i].text;
  }
  if (!st.notes.empty() && !st.notes.back().ends_closed) out.push_back('\n');
  return out;
}

}  // namespace brenk_writers::jira
