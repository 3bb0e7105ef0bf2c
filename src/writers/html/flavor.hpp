// Which family a flavour belongs to.
#pragma once

#include "writers/html/html.hpp"

namespace brenk_writers::html {

// html4 and epub2: the XHTML 1 family.
inline bool is_xhtml_family(HtmlFlavor f) {
  auto v = static_cast<std::uint8_t>(f);
  return v == 1 || v >= 4;
}

}  // namespace brenk_writers::html
