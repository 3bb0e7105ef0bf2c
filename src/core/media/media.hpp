// Small codecs of media handling: data URIs, MIME types and file extensions, and file names
// derived from contents. None of them fails with an error: failure is an absent result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenk_core::media {

// A base64 "data:" URI as its MIME type (parameters dropped, "text/plain" when empty) and bytes.
std::optional<std::pair<std::string, std::vector<std::uint8_t>>> decode_data_uri(std::string_view uri);

// A file extension for the type (without the dot, lower case); never absent.
std::string extension_for_mime(std::string_view mime);

// The image MIME type for the extension of a path or file name, when it is a known image one.
std::optional<std::string_view> image_mime_for_extension(std::string_view path);

// Percent escapes (%XX) replaced by their bytes; a '%' not followed by two hex digits stays.
// The result is bytes: callers that need text check or repair its UTF-8.
std::string percent_decode(std::string_view text);

// The SHA-1 of the bytes in hexadecimal, ".", and extension_for_mime(mime).
std::string content_addressed_name(std::string_view mime, std::span<const std::uint8_t> bytes);

}  // namespace brenk_core::media
