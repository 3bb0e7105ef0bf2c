// The DOCX package around word/document.xml: what the body hands over, the content types, the
// relationship parts, the reference-document choice and the shared WordprocessingML root.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/container/xml.hpp"
#include "core/container/zip.hpp"
#include "writers/docx/numbering.hpp"

namespace brenk_writers::docx {

using brenk_core::container::xml::Element;

namespace ns {
inline constexpr std::string_view kContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr std::string_view kPackageRels = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kOfficeRels =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kCoreRelType =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr std::string_view kWordprocessing = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view kMath = "http://schemas.openxmlformats.org/officeDocument/2006/math";
inline constexpr std::string_view kDrawing = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view kPicture = "http://schemas.openxmlformats.org/drawingml/2006/picture";
inline constexpr std::string_view kWordDrawing =
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
inline constexpr std::string_view kWordprocessingType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml";
static_assert(kWordprocessingType.size() == 62);
}  // namespace ns

// One embedded image.
struct ImageMedia {
  std::string file_name;  // e.g. rId9.png
  std::string mime_type;
  std::vector<std::uint8_t> bytes;
  std::uint32_t rel_id = 0;
};

// What the body renderer hands to the package.
struct DocumentParts {
  std::string document;
  ListPlan lists;
  std::vector<Element> footnotes;
  std::vector<Element> comments;
  std::vector<ImageMedia> media;
  std::map<std::string, std::uint32_t> hyperlinks;  // URL -> relationship number, URL byte order
};

using Hyperlinks = std::map<std::string, std::uint32_t>;
using ReferenceEntries = std::vector<brenk_core::container::zip::ZipEntry>;

Element wml_root(std::string_view name);

namespace package {
std::string content_types(const std::vector<ImageMedia>& media);
std::string root_rels();
std::string document_rels(const std::vector<ImageMedia>& media, const Hyperlinks& hyperlinks);
std::string footnotes_rels(const Hyperlinks& hyperlinks);
}  // namespace package

// `name` packed by the archive's compressor from the first reference entry of that name, else
// from `builtin`.
brenk_core::container::zip::ZipArchive::Packed styling(brenk_core::container::zip::ZipArchive& archive,
                                                       const std::optional<ReferenceEntries>& reference,
                                                       std::string_view name, std::string_view builtin);

}  // namespace brenk_writers::docx
