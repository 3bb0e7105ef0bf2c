// styles.xml of the ODT package and the document language.
#pragma once

#include <string>
#include <string_view>

#include "writers/odt/builder.hpp"

namespace brenk_writers::odt {

struct Language {
  std::string language;
  std::string country;
  bool valid = true;  // the language piece is 1 to 8 ASCII letters
};

Language document_language(const ast::MetaMap& metadata);
std::string styles_xml(const Language& lang);
extern const std::string_view kFontCourier;

}  // namespace brenk_writers::odt
