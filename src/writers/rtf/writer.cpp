// The RTF writer: the body renderer's entries and the default template.
#include "writers/rtf/rtf.hpp"

#include "writers/rtf/state.hpp"

namespace brenk_writers::rtf {

namespace writer_detail {

constexpr std::string_view kTemplate = R"tmpl({\rtf1\ansi\deff0{\fonttbl{\f0 \fswiss Helvetica;}{\f1 \fmodern Courier;}}
{\colortbl;\red255\green0\blue0;\red0\green0\blue255;}
\widowctrl\hyphauto

$if(title)${\pard \qc \f0 \sa180 \li0 \fi0 \b \fs36 $title$\par}$endif$
$for(author)${\pard \qc \f0 \sa180 \li0 \fi0  $author$\par}$endfor$
$if(date)${\pard \qc \f0 \sa180 \li0 \fi0  $date$\par}$endif$
$if(title)${\pard \ql \f0 \sa180 \li0 \fi0 \par}$endif$
$if(toc)$$toc$$endif$
$body$
}
)tmpl";

static_assert(kTemplate.size() == 440);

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
  state.inlines(out, inlines);
  return writer_detail::strip(std::move(out));
}

std::optional<std::string_view> RtfWriter::default_template() const { return writer_detail::kTemplate; }

}  // namespace brenk_writers::rtf
