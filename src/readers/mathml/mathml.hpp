// MathML presentation markup to TeX math source, over the element trees that hold MathML: the
// tolerant XML tree, the HTML tree and the DocBook tree. The result has no math delimiters; the
// caller decides between inline and display math. Never fails: what cannot be placed degrades.
#pragma once

#include <string>

namespace brenk_readers::xml {
struct Element;
}
namespace brenk_readers::html::tree {
struct Element;
}
namespace brenk_readers::docbook {
struct Element;
}

namespace brenk_readers::mathml {

// `math` is the "math" element itself; only its element children are looked at.
std::string to_tex(const xml::Element& math);
std::string to_tex(const html::tree::Element& math);
std::string to_tex(const docbook::Element& math);

}  // namespace brenk_readers::mathml
