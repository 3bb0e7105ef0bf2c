// The man writer: the body with its notes, and the default template.
#include "writers/man/man.hpp"

#include "core/budget.hpp"
#include "template/defaults.hpp"
#include "writers/man/state.hpp"

namespace brenk_writers::man {

std::string ManWriter::render_document(const brenk_ast::ast::Document& doc,
                                       const brenk_core::WriterOptions& options) const {
  State state(options.columns_or_default(), options.wrap);
  std::string out = state.blocks(doc.blocks);
  if (!state.notes.empty()) {
    if (!out.empty()) out += '\n';
    out += ".SH NOTES";
    for (std::size_t i = 0; i < state.notes.size(); ++i) {
      out += "\n.SS [" + std::to_string(i + 1) + "]";
      if (!state.notes[i].empty()) out += "\n" + state.notes[i];
    }
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string ManWriter::render_meta_inlines(const brenk_ast::ast::Inlines& inlines,
                                          const brenk_core::WriterOptions& options) const {
  brenk_ast::ast::Document doc;
  doc.blocks.emplace_back(brenk_ast::ast::Plain{inlines});
  std::string out = brenk_core::budget::scope(doc, [&] {
    State state(options.columns_or_default(), brenk_core::WrapMode::None);
    return fill(state.fragments(inlines, Font{}), state.columns, false, brenk_core::WrapMode::None);
  });
  while (!out.empty() && out.back() == '\n') out.pop_back();
  // In the page header's fields a hyphen is a hyphen, not a minus sign: mandoc reads a date
  // such as 2024-01-02 there and cannot read it written with "\-".
  std::size_t to = 0;
  for (std::size_t from = 0; from < out.size(); ++from) {
    if (out[from] == '\\' && from + 1 < out.size() && out[from + 1] == '-') continue;
    out[to++] = out[from];
  }
  out.resize(to);
  return out;
}

std::optional<std::string_view> ManWriter::default_template() const {
  return brenk_template::default_template(brenk_template::DefaultTemplate::Man);
}

}  // namespace brenk_writers::man
