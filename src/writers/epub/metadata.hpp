// The book's metadata: read from the document, then overridden by the caller's metadata XML.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "core/media/sha1.hpp"

namespace brenk_writers::epub::metadata {

struct Identifier {
  std::string text;
  std::optional<std::string> scheme;
  // The ONIX code list 5 number of the scheme (two digits); none without a scheme.
  std::optional<std::string> onix_code() const;
};

struct Creator {
  brenk_ast::ast::Inlines name;
  std::string name_text;
  std::optional<std::string> role;
  std::optional<std::string> file_as;
};

// An element of the metadata XML, as the scanner found it.
struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;
};
using ExtraMeta = XmlElement;

struct BookMeta {
  brenk_ast::ast::Inlines title;
  std::string title_text;
  std::optional<brenk_ast::ast::Inlines> subtitle;
  std::vector<Creator> creators;
  std::vector<Creator> contributors;
  std::optional<std::string> date;
  std::string language;
  std::vector<std::string> subjects;
  std::optional<std::string> description;
  std::optional<std::string> publisher;
  std::optional<brenk_ast::ast::Inlines> rights;
  std::optional<std::string> rights_text;
  std::vector<Identifier> identifiers;
  std::vector<ExtraMeta> extra_meta;

  // Without an identifier in the metadata, one is derived from what `digest` was given (the
  // chapter bodies joined by line feeds).
  static BookMeta from_meta(const brenk_ast::ast::MetaMap& meta, brenk_core::media::sha1::Hasher digest,
                            const std::string& default_language);
  void apply_metadata_xml(std::string_view xml);
};

std::string language_from_locale(const std::optional<std::string>& locale);
brenk_ast::ast::Inlines meta_inlines(const brenk_ast::ast::MetaValue& value);
std::string meta_text(const brenk_ast::ast::MetaValue& value);
void push_meta_plain_text(const brenk_ast::ast::Inlines& inlines, std::string& out);

// The flat element list of the tolerant scanner.
std::vector<XmlElement> scan_elements(std::string_view xml);
std::string unescape(std::string_view text);

// Whether a name may be written into the package document: an XML name without a prefix or
// with one that the package declares (dc, opf, xml), and not a namespace declaration.
bool is_package_name(std::string_view name);

}  // namespace brenk_writers::epub::metadata
