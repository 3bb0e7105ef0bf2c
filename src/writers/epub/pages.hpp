// The XHTML page wrapper of every page of the book.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "writers/epub/epub.hpp"

namespace brenk_writers::epub::pages {

enum class PageKind : std::uint8_t { FrontMatter = 0, BodyMatter = 1, Cover = 2 };

std::string xhtml_page(EpubVersion version, std::string_view language, std::string_view title,
                       std::string_view prefix, PageKind kind, const std::vector<std::string>& stylesheets,
                       std::string_view style, std::string_view body);

// Whether html::strip_xml_invalid could change the text: it drops only C0 controls other than
// tab, line feed and carriage return, and U+FFFE and U+FFFF (whose encodings start with 0xEF).
// False when none of those bytes is there; true may still leave the text as it is.
bool may_hold_xml_invalid(std::string_view text);

// The fixed stylesheet used when the caller gives none.
extern const std::string_view kBuiltinStylesheet;

}  // namespace brenk_writers::epub::pages
