// MathML presentation markup to TeX math source, over the XML tree (the markup of package parts
// and DocBook, or of HTML copied into it). The result has no math delimiters; the caller decides
// between inline and display math. Never fails: what cannot be placed degrades.
#pragma once

#include <string>

namespace brenk_readers::xml {
struct Element;
}

namespace brenk_readers::mathml {

// How element and attribute names are matched: by their local part (XML, where any prefix may
// stand for the MathML namespace), or whole (HTML, which has no prefixes: "m:mi" is not "mi").
enum class Names { Local, Qualified };

// `math` is the "math" element itself; only its element children are looked at.
std::string to_tex(const xml::Element& math, Names names = Names::Local);

}  // namespace brenk_readers::mathml
