/*
 * Wraps finished footnote and comment elements in the root of their part and renders it, consuming
 * the vectors passed in; footnotes get two separator entries ahead of them.
 */
#include "writers/docx/notes.hpp"

#include "writers/docx/package.hpp"

namespace brenk_writers::docx::notes {

Element reserved(std::string_view type, std::string_view id, std::string_view mark) {
  return Element("w:footnote")
      .attr("w:type", type)
      .attr("w:id", id)
      .child(Element("w:p").child(Element("w:r").child(Element(std::string(mark)))));
}

std::string footnotes_xml(std::vector<Element> footnotes) {
  Element root = wml_root("w:footnotes");
  // Ids 0 and -1 are taken by these two, so the footnotes passed in need other ids.
  root.push(reserved("continuationSeparator", "0", "w:continuationSeparator"));
  root.push(reserved("separator", "-1", "w:separator"));
  for (auto& f : footnotes) root.push(std::move(f));
  return root.render_document();
}

std::string comments_xml(std::vector<Element> comments) {
  Element root = wml_root("w:comments");
  for (auto& c : comments) root.push(std::move(c));
  return root.render_document();
}

}  // namespace brenk_writers::docx::notes
