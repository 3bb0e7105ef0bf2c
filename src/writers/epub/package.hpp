// The package document (content.opf).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "writers/epub/epub.hpp"
#include "writers/epub/metadata.hpp"

namespace brenk_writers::epub::package {

struct ManifestItem {
  std::string id;
  std::string href;
  std::string media_type;
  // Absent means that no properties attribute is written. The exact value "cover-image" changes
  // where content_opf places the attribute.
  std::optional<std::string> properties;
};

struct SpineItem {
  // Must equal the id of a ManifestItem; content_opf writes it without checking.
  std::string idref;
  // Written as given, for example "no"; absent leaves the attribute out.
  std::optional<std::string> linear;
};

// `date` is left out when absent.
std::string content_opf(EpubVersion version, const metadata::BookMeta& book, const std::optional<std::string>& date,
                        const std::optional<std::string>& modified, const std::optional<std::string>& cover_id,
                        const std::vector<ManifestItem>& manifest, const std::vector<SpineItem>& spine);

}  // namespace brenk_writers::epub::package
