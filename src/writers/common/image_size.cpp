/*
 * Finds pixel size and resolution by reading fixed header offsets and by walking PNG chunks or
 * JPEG segments, without decoding any pixels. image_dimensions tries PNG, then GIF, and leaves the
 * rest to jpeg_dimensions; WebP is reached only through webp_dimensions. The byte readers do not
 * check bounds, so each use must come after a length test.
 */
#include "writers/common/image_size.hpp"

#include <array>
#include <cstring>

namespace brenk_writers::image_size {

namespace {

constexpr Dpi kDefaultDpi{72, 72};
// Resolutions in pixels per metre below this are treated as unset.
constexpr std::uint64_t kMinPixelsPerMetre = 40;
constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

std::uint32_t be16(Bytes d, std::size_t i) { return (std::uint32_t{d[i]} << 8) | d[i + 1]; }
std::uint32_t be32(Bytes d, std::size_t i) {
  return (std::uint32_t{d[i]} << 24) | (std::uint32_t{d[i + 1]} << 16) | (std::uint32_t{d[i + 2]} << 8) | d[i + 3];
}
std::uint32_t le16(Bytes d, std::size_t i) { return d[i] | (std::uint32_t{d[i + 1]} << 8); }
std::uint32_t le24(Bytes d, std::size_t i) { return le16(d, i) | (std::uint32_t{d[i + 2]} << 16); }
std::uint32_t le32(Bytes d, std::size_t i) { return le24(d, i) | (std::uint32_t{d[i + 3]} << 24); }

bool bytes_at(Bytes d, std::size_t i, const char* s, std::size_t n) {
  return d.size() >= i + n && std::memcmp(d.data() + i, s, n) == 0;
}

bool is_png(Bytes d) {
  return d.size() >= 8 && std::memcmp(d.data(), kPngSignature.data(), 8) == 0;
}
bool is_jpeg(Bytes d) { return d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8; }

// Bytes with no length field after them: the 0xFF that introduces or pads a marker, and the
// restart, start and end of image markers. The segment walks step over them one at a time.
bool standalone_marker_byte(std::uint8_t b) { return b == 0xFF || b == 0x01 || (b >= 0xD0 && b <= 0xD9); }
// The three codes left out lie in the same range but do not start a frame.
bool start_of_frame(std::uint8_t b) { return b >= 0xC0 && b <= 0xCF && b != 0xC4 && b != 0xC8 && b != 0xCC; }

Dpi png_dpi(Bytes d) {
  // Offsets in 64 bits: a chunk length near 4 GiB must not wrap around to an earlier chunk.
  std::uint64_t off = 8;
  const std::uint64_t size = d.size();
  while (off + 8 <= size) {
    std::size_t at = static_cast<std::size_t>(off);
    std::uint64_t len = be32(d, at);
    // pHYs has to come before the image data, so the search can end here.
    if (bytes_at(d, at + 4, "IDAT", 4) || bytes_at(d, at + 4, "IEND", 4)) return kDefaultDpi;
    if (bytes_at(d, at + 4, "pHYs", 4)) {
      if (off + 16 >= size) return kDefaultDpi;
      if (d[at + 16] != 1) return kDefaultDpi;
      auto per_metre = [](std::uint64_t v) -> std::uint32_t {
        if (v < kMinPixelsPerMetre) return 72;
        // 2835 pixels per metre give 720090 / 10000 = 72. The minimum above also keeps the result
        // from being 0: 39 would give 9906 / 10000 = 0.
        return static_cast<std::uint32_t>(v * 254 / 10000);
      };
      return {per_metre(be32(d, at + 8)), per_metre(be32(d, at + 12))};
    }
    // The length counts the data alone; the other 12 bytes are length field, type and checksum. A
    // 13-byte chunk at 8 leads to 33.
    off += len + 12;
  }
  return kDefaultDpi;
}

Dpi jpeg_dpi(Bytes d) {
  std::size_t i = 2;
  while (i < d.size()) {
    std::uint8_t b = d[i];
    if (standalone_marker_byte(b)) { ++i; continue; }
    if (i + 3 > d.size()) return kDefaultDpi;
    // Compressed scan data follows, which cannot be walked by segment lengths.
    if (b == 0xDA) return kDefaultDpi;
    if (b == 0xE0 && bytes_at(d, i + 3, "JFIF\0", 5) && i + 15 <= d.size()) {
      // Counted from the marker byte: length at 1, "JFIF" and its zero byte at 3, version at 8,
      // units at 10, densities at 11 and 13.
      auto dpi = jfif_dpi(d[i + 10], be16(d, i + 11), be16(d, i + 13));
      return dpi ? *dpi : kDefaultDpi;
    }
    // The length includes its own two bytes but not the marker: from 3 with length 16 the walk
    // goes to 20. Even a length of 0 moves it on by one, so the loop ends.
    i += 1 + be16(d, i + 1);
  }
  return kDefaultDpi;
}

}  // namespace

std::optional<Size> jpeg_dimensions(Bytes d) {
  if (!is_jpeg(d)) return std::nullopt;
  std::size_t i = 2;
  while (i < d.size()) {
    std::uint8_t b = d[i];
    if (standalone_marker_byte(b)) { ++i; continue; }
    if (i + 3 > d.size()) return std::nullopt;
    if (start_of_frame(b)) {
      if (i + 8 > d.size()) return std::nullopt;
      // The frame header stores the height before the width.
      return Size{be16(d, i + 6), be16(d, i + 4)};
    }
    i += 1 + be16(d, i + 1);
  }
  return std::nullopt;
}

std::optional<Size> image_dimensions(Bytes d) {
  if (d.size() >= 24 && is_png(d)) return Size{be32(d, 16), be32(d, 20)};
  if (d.size() >= 10 && (bytes_at(d, 0, "GIF87a", 6) || bytes_at(d, 0, "GIF89a", 6)))
    return Size{le16(d, 6), le16(d, 8)};
  return jpeg_dimensions(d);
}

std::optional<Size> webp_dimensions(Bytes d) {
  if (!bytes_at(d, 0, "RIFF", 4) || !bytes_at(d, 8, "WEBP", 4) || !bytes_at(d, 12, "VP8", 3) || d.size() < 16)
    return std::nullopt;
  switch (d[15]) {
    case ' ':
      if (d.size() < 30 || d[23] != 0x9D || d[24] != 0x01 || d[25] != 0x2A) return std::nullopt;
      // The size is in the low 14 bits; the upper two hold a scaling hint.
      return Size{le16(d, 26) & 0x3FFF, le16(d, 28) & 0x3FFF};
    case 'L': {
      if (d.size() < 25 || d[20] != 0x2F) return std::nullopt;
      std::uint32_t v = le32(d, 21);
      // Two 14-bit fields holding width and height less one.
      return Size{(v & 0x3FFF) + 1, ((v >> 14) & 0x3FFF) + 1};
    }
    case 'X':
      if (d.size() < 30) return std::nullopt;
      return Size{le24(d, 24) + 1, le24(d, 27) + 1};
    default: return std::nullopt;
  }
}

Dpi image_dpi(Bytes d) {
  if (is_png(d)) return png_dpi(d);
  if (is_jpeg(d)) return jpeg_dpi(d);
  return kDefaultDpi;
}

std::optional<Dpi> jfif_dpi(std::uint8_t units, std::uint32_t x, std::uint32_t y) {
  Dpi out;
  if (units == 1) {
    out = {x, y};
  } else if (units == 2) {
    auto per_cm = [](std::uint32_t v) {
      // Rounds up: 28 per centimetre give (7112 + 99) / 100 = 72, where plain division would give
      // 71.
      return static_cast<std::uint32_t>((std::uint64_t{v} * 254 + 99) / 100);
    };
    out = {per_cm(x), per_cm(y)};
  } else {
    return std::nullopt;
  }
  // A zero density counts as no resolution, so jpeg_dpi falls back to its default.
  if (out.first == 0 || out.second == 0) return std::nullopt;
  return out;
}

}  // namespace brenk_writers::image_size
