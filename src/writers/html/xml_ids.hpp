// The identifiers of a page written as XML: each an XML name (or, for EPUB 3, free of blanks)
// and written once, and every "#" reference mapped the same way so that it still meets its id.
#pragma once

#include <string>

#include "writers/html/raw_xml.hpp"

namespace brenk_writers::html::xml_ids {

// Rewrites the markup of out[from..]: every id attribute mapped by raw_xml::id_for and left out
// where an earlier element of the page has the same id; with XHTML 1.0 and 1.1 every href that
// starts with "#" mapped to the id it names.
void settle(std::string& out, std::size_t from, raw_xml::Dialect dialect);

}  // namespace brenk_writers::html::xml_ids
