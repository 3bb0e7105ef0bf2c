// Pixel size and resolution of image data, read from the headers of PNG, GIF, JPEG and WebP.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace brenk_writers::image_size {

using Bytes = std::span<const std::uint8_t>;
using Size = std::pair<std::uint32_t, std::uint32_t>;  // width, height in pixels
using Dpi = std::pair<std::uint32_t, std::uint32_t>;   // horizontal, vertical

// PNG, GIF or JPEG.
std::optional<Size> image_dimensions(Bytes data);
std::optional<Size> jpeg_dimensions(Bytes data);
std::optional<Size> webp_dimensions(Bytes data);
// PNG or JPEG; (72, 72) when the data tells nothing.
Dpi image_dpi(Bytes data);
// The resolution of a JFIF density header: units 1 dots per inch, 2 dots per centimetre.
std::optional<Dpi> jfif_dpi(std::uint8_t units, std::uint32_t x, std::uint32_t y);

}  // namespace brenk_writers::image_size
