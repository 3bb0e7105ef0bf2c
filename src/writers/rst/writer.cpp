// The writer: document assembly, the title block and the default template.
#include "template/defaults.hpp"
#include "writers/common/width.hpp"
#include "writers/rst/rst.hpp"
#include "writers/rst/state.hpp"

namespace brenk_writers::rst {

namespace {

// Assembles an RST document from a State. The body is rendered first, because that pass fills the
// notes, the substitutions and the raw-latex flag that the final text then places around it. The
// title block takes a separate path: lookup fetches a metadata value, title_line flattens it to
// one trimmed line in a State of its own, and the result is framed by rules.
std::optional<std::string> title_line(const ast::MetaValue* value) {
  if (!value) return std::nullopt;
  ast::Inlines inlines;
  if (const auto* s = value->string_value()) {
    inlines.push_back(ast::Str{*s});
  } else if (const auto* in = value->inlines()) {
    inlines = *in;
  } else if (const auto* bs = value->blocks()) {
    // Block metadata is used if it is a single Plain or Para. Other shapes leave the inlines
    // empty, and the empty check below then reports no title.
    if (bs->size() == 1) {
      if (const auto* p = (*bs)[0].get_if<ast::Plain>()) inlines = p->content;
      if (const auto* p = (*bs)[0].get_if<ast::Para>()) inlines = p->content;
    }
  } else {
    return std::nullopt;
  }
  State st;
  st.in_title = true;
  std::string line = st.one_line(inlines);
  std::string_view trimmed = inline_::trim_white(line);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

const ast::MetaValue* lookup(const ast::Document& doc, const char* key) {
  auto it = doc.meta.find(key);
  return it == doc.meta.end() ? nullptr : &it->second;
}

}  // namespace

std::string RstWriter::render_document(const ast::Document& doc,
                                       const brenk_core::WriterOptions& options) const {
  State st;
  st.columns = options.columns_or_default();
  st.wrap = options.wrap;
  st.smart = options.has(brenk_core::Extension::smart);
  std::string body = st.blocks_led(doc.blocks, st.columns, true, false).first;
  std::string out;
  // Docutils knows no "raw-latex" role until the document declares it.
  if (st.uses_raw_latex) {
    out = ".. role:: raw-latex(raw)\n   :format: latex";
    if (!body.empty()) out += "\n\n";
  }
  out += body;
  std::string notes;
  // Empty notes are skipped so that they leave no stray blank lines between the others.
  for (const std::string& n : st.notes) {
    if (n.empty()) continue;
    if (!notes.empty()) notes += "\n\n";
    notes += n;
  }
  if (!notes.empty()) {
    if (!out.empty()) out += "\n\n";
    out += notes;
  }
  if (!st.substitutions.empty()) {
    if (!out.empty()) out += "\n\n";
    for (std::size_t i = 0; i < st.substitutions.size(); ++i) {
      if (i) out.push_back('\n');
      out += st.substitutions[i];
    }
  }
  return out;
}

std::optional<std::string_view> RstWriter::default_template() const {
  return brenk_template::default_template(brenk_template::DefaultTemplate::Rst);
}

std::optional<std::string> RstWriter::title_block(const ast::Document& doc,
                                                  const brenk_core::WriterOptions&) const {
  std::string out;
  auto add = [&](const char* key, char ch) {
    auto line = title_line(lookup(doc, key));
    if (!line) return;
    // Docutils rejects an overline shorter than its title, so the rule follows the measured width,
    // not the byte count: a five-column title gets "=====".
    std::string rule(common::width::measure(*line, true), ch);
    if (!out.empty()) out.push_back('\n');
    out += rule + "\n" + *line + "\n" + rule;
  };
  // Different rule characters make the subtitle a separate heading level under the title.
  add("title", '=');
  add("subtitle", '-');
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace brenk_writers::rst
