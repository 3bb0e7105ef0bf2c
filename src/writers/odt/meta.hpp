// The parts of an ODT package that describe it: meta.xml, the manifests, formula objects, and
// the metadata readers of the title block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "writers/odt/builder.hpp"

namespace brenk_writers::odt::meta {

ast::Inlines value_inlines(const ast::MetaValue& value);
std::optional<ast::Inlines> meta_inlines(const ast::MetaMap& metadata, std::string_view key);
std::vector<ast::Inlines> meta_authors(const ast::MetaMap& metadata);
std::vector<ast::Inlines> abstract_paragraphs(const ast::MetaValue& value);
std::string plain_meta(const ast::MetaValue& value);
std::string meta_keywords(const ast::MetaMap& metadata);
// `timestamp`: seconds since the epoch that date the document.
std::string meta_xml(const ast::MetaMap& metadata, std::int64_t timestamp);
std::string manifest_xml(const std::vector<Image>& images, const std::vector<Formula>& formulas);
std::string formula_content_xml(std::string_view mathml);
std::string formula_settings_xml(bool inline_math);
extern const std::string_view kMetadataManifest;
// The twelve namespace declarations shared by content.xml, styles.xml and meta.xml.
extern const std::string_view kNamespaces;

}  // namespace brenk_writers::odt::meta
