// What an EPUB packages besides its pages (images, the cover, fonts), the names it gives them,
// and the identifiers and links that tie the chapter files together.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "core/media/media_bag.hpp"

namespace brenk_writers::epub::media {

// One packaged file.
struct Asset {
  std::string href;        // below the publication directory: media/file0.png, fonts/x.ttf
  std::string id;          // manifest id
  std::string media_type;
  std::vector<std::uint8_t> data;
  std::optional<std::string> properties;  // "cover-image" for the cover
};

// Identifier -> chapter file holding it; the first file recorded wins.
using IdMap = std::map<std::string, std::string, std::less<>>;

std::string file_extension(std::string_view path);
std::string_view image_media_type(std::string_view extension);
std::string_view font_media_type(std::string_view file_name);
std::string item_id_for(std::string_view text);
std::string safe_filename(std::string_view text);
bool is_windows_drive_path(std::string_view text);
std::string join(std::string_view directory, std::string_view name);

// The image type that the bytes announce (PNG, JPEG, GIF, WebP, SVG) as media type and
// extension, or nullopt when they announce none of them.
std::optional<std::pair<std::string_view, std::string_view>> sniff_image(const std::vector<std::uint8_t>& bytes);

// Collects the images of the media bag that the blocks use (in order of first use), points
// their targets at the packaged files and writes every other image but data: URIs as its
// description (linked to it when it is on the web): the package would not hold what they
// point at.
std::vector<Asset> package_images(brenk_ast::ast::Blocks& blocks, const brenk_core::media::MediaBag& bag);

// The cover image as the asset numbered `index`.
Asset cover_asset(const std::string& file_name, const std::vector<std::uint8_t>& bytes, std::size_t index);

// The font assets, in order.
std::vector<Asset> gather_media(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& fonts);

// Calls fn for every identifier that record_ids would record, in document order.
void for_each_id(const brenk_ast::ast::Blocks& blocks, const std::function<void(const std::string&)>& fn);
void record_ids(const brenk_ast::ast::Blocks& blocks, const std::string& file, IdMap& map);

}  // namespace brenk_writers::epub::media
