// The Typst writer's default template and its template variables.
#include <string>
#include <string_view>

#include "writers/typst/markup.hpp"
#include "writers/typst/typst.hpp"

namespace brenk_writers::typst {

namespace {

// The default template. `author:` is left out of `#set document`: it takes strings, and the
// authors here are Typst content; the visible author lines stay.
constexpr std::string_view kTemplate =
    "$if(title)$\n#set document(title: [$title$]$if(keywords)$, keywords: ($for(keywords)$\"$keywords$\"$sep$, "
    "$endfor$)$endif$)\n$endif$\n"
    "#set page(numbering: \"1\", number-align: center)\n"
    "#set text(font: (\"Libertinus Serif\",), lang: \"$if(lang)$$lang$$else$en$endif$\"$if(region)$, region: \"$region$\"$endif$)\n"
    "#set par(justify: true)\n"
    "#set heading(numbering: $if(numbersections)$\"1.1.1.1.1\"$else$none$endif$)\n"
    "\n$for(header-includes)$\n$header-includes$\n$endfor$\n"
    "$if(title)$\n#align(center)[#block[#text(weight: \"bold\", size: 1.75em)[$title$$if(thanks)$#footnote[$thanks$]"
    "$endif$]$if(subtitle)$#parbreak()#text(size: 1.25em)[$subtitle$]$endif$]]\n$endif$\n"
    "$for(author)$\n#align(center)[$if(author.name)$$author.name$$else$$author$$endif$]\n$endfor$\n"
    "$if(date)$\n#align(center)[$date$]\n$endif$\n"
    "$if(abstract)$\n#block(inset: 2em)[\n*Abstract* #parbreak()\n$abstract$\n]\n$endif$\n"
    "$if(toc)$\n#outline(title: auto, depth: $if(toc-depth)$$toc-depth$$else$3$endif$)\n$endif$\n"
    "\n$body$\n$for(include-after)$\n$include-after$\n$endfor$\n";

}  // namespace

std::optional<std::string_view> TypstWriter::default_template() const { return kTemplate; }

bool TypstWriter::is_attribute_variable(std::string_view name) const {
  return name == "lang" || name == "region";
}

std::string TypstWriter::escape_attribute(std::string rendered) const { return detail::escape_string(rendered); }

}  // namespace brenk_writers::typst
