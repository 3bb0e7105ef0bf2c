// The footnotes and comments parts of a DOCX package.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/container/xml.hpp"

namespace brenk_writers::docx::notes {

using brenk_core::container::xml::Element;

std::string footnotes_xml(std::vector<Element> footnotes);
std::string comments_xml(std::vector<Element> comments);
Element reserved(std::string_view type, std::string_view id, std::string_view mark);

}  // namespace brenk_writers::docx::notes
