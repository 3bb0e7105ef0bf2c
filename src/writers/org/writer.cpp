// The writer: the body, the notes after it and the default template.
#include "writers/common/notes.hpp"
#include "writers/org/org.hpp"
#include "writers/org/state.hpp"

namespace brenk_writers::org {

namespace {

constexpr std::string_view kTemplate = R"tmpl($if(title)$
#+title: $title$

$endif$
$if(author)$
#+author: $for(author)$$author$$sep$; $endfor$
$endif$
$if(date)$
#+date: $date$

$endif$
$if(options/pairs)$
$for(options/pairs)$
#+options: $it.key$:$it.value$
$endfor$

$endif$
$for(header-includes)$
$header-includes$

$endfor$
$if(abstract)$
#+begin_abstract
$abstract$
#+end_abstract
$endif$
$for(include-before)$
$include-before$

$endfor$
$body$
$for(include-after)$

$include-after$
$endfor$
)tmpl";
static_assert(kTemplate.size() == 451);

}  // namespace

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

std::optional<std::string_view> OrgWriter::default_template() const { return kTemplate; }

}  // namespace brenk_writers::org
