// The writer: the body and the default template.
#include "writers/asciidoc/asciidoc.hpp"
#include "writers/asciidoc/state.hpp"

namespace brenk_writers::asciidoc {

using helpers::collect_fragments;

namespace {

constexpr std::string_view kTemplate = R"tmpl($if(title)$
= $title$
$if(author)$
$for(author)$$author$$sep$; $endfor$
$endif$
$if(date)$
$date$
$endif$
$if(keywords)$
:keywords: $for(keywords)$$keywords$$sep$, $endfor$
$endif$
$if(lang)$
:lang: $lang$
$endif$
$if(toc)$
:toc:
$endif$

$endif$
$if(abstract)$
[abstract]
== Abstract
$abstract$

$endif$
$body$
)tmpl";
static_assert(kTemplate.size() == 312);

}  // namespace

std::string AsciidocWriter::render_document(const ast::Document& doc,
                                            const brenk_core::WriterOptions& options) const {
  State st;
  st.wrap = options.wrap;
  collect_fragments(doc.blocks, st.referenced);
  std::string out = st.blocks(doc.blocks, options.columns_or_default());
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::optional<std::string_view> AsciidocWriter::default_template() const { return kTemplate; }

}  // namespace brenk_writers::asciidoc
