// Which family a flavour belongs to.
#pragma once

#include "writers/html/html.hpp"
#include "writers/html/raw_xml.hpp"

namespace brenk_writers::html {

// html4 and epub2: the XHTML 1 family.
inline bool is_xhtml_family(HtmlFlavor f) {
  auto v = static_cast<std::uint8_t>(f);
  return v == 1 || v >= 4;
}

// html4, epub2 and epub3: the flavours whose output is XML.
inline bool is_xml_flavor(HtmlFlavor f) { return f == HtmlFlavor::Html4 || f == HtmlFlavor::Epub2 || f == HtmlFlavor::Epub3; }

// The vocabulary of an XML flavour's markup.
inline raw_xml::Dialect xml_dialect(HtmlFlavor f) {
  if (f == HtmlFlavor::Epub3) return raw_xml::Dialect::Xhtml5;
  if (f == HtmlFlavor::Epub2) return raw_xml::Dialect::Xhtml11;
  return raw_xml::Dialect::Xhtml10;
}

}  // namespace brenk_writers::html
