// The default templates of the writers, embedded at build time from template/default/.
#pragma once

#include <cstdint>
#include <string_view>

namespace brenk_template {

// One a template file, named after it (html5.html is Html5). Several writers may share one:
// every Markdown flavour writes Markdown, DocBook 4 and 5 the same frame.
enum class DefaultTemplate : std::uint8_t {
  Asciidoc, Beamer, Docbook, Html4, Html5, Latex, Man, Markdown, Opml, Org, Plain, Revealjs, Rst,
  Rtf, Typst
};

// The whole text of a default template, its shared partials written in.
std::string_view default_template(DefaultTemplate which);

}  // namespace brenk_template
