// The document-property parts of a DOCX package: docProps/core.xml, app.xml and custom.xml.
#pragma once

#include <cstdint>
#include <string>

#include "ast/ast.hpp"

namespace brenk_writers::docx::metadata {

std::string plain(const brenk_ast::ast::MetaValue& value);
// The UTC date and time of a count of seconds since the epoch, as 1970-01-01T00:00:01Z.
std::string w3c_date(std::int64_t timestamp);
std::string core_xml(const brenk_ast::ast::MetaMap& metadata, std::int64_t timestamp);
std::string app_xml();
std::string custom_xml(const brenk_ast::ast::MetaMap& metadata);

}  // namespace brenk_writers::docx::metadata
