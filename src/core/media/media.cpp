/*
 * Reads base64 data URIs, maps between MIME types and file extensions, names contents by their
 * hash and undoes percent escapes. The functions share no mutable state: type lookups are binary
 * searches in two constant tables whose order is checked during compilation. Base64 decoding and
 * hashing are left to the neighbouring modules, and a failed decode is passed on as nullopt.
 */
#include "core/media/media.hpp"

#include <algorithm>
#include <array>

#include "core/media/base64.hpp"
#include "core/media/sha1.hpp"

namespace brenk_core::media {

namespace detail_media {

struct Pair {
  std::string_view key;
  std::string_view value;
};

// The strict comparison also rejects duplicate keys, not just wrong order.
template <std::size_t N>
constexpr bool sorted_by_key(const std::array<Pair, N>& t) {
  for (std::size_t i = 1; i < N; ++i) {
    if (!(t[i - 1].key < t[i].key)) return false;
  }
  return true;
}

// lower_bound stops at the first key not less than the one sought, which may be a different key or
// the end, hence both checks.
template <std::size_t N>
std::optional<std::string_view> find_value(const std::array<Pair, N>& t, std::string_view key) {
  auto it = std::lower_bound(t.begin(), t.end(), key,
                             [](const Pair& p, std::string_view k) { return p.key < k; });
  if (it != t.end() && it->key == key) return it->value;
  return std::nullopt;
}

// Types whose usual extension is not their subtype; matched exactly, case-sensitively.
constexpr std::array<Pair, 5> kMimeExtensions{{
    {"application/pdf", "pdf"},
    {"image/gif", "gif"},
    {"image/jpeg", "jpg"},
    {"image/png", "png"},
    {"image/svg+xml", "svg"},
}};
// Binary search needs sorted keys; an entry added in the wrong place stops the build.
static_assert(sorted_by_key(kMimeExtensions));

// Lower-case image extensions and their types.
constexpr std::array<Pair, 9> kImageExtensions{{
    {"bmp", "image/bmp"},
    {"gif", "image/gif"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"webp", "image/webp"},
}};
static_assert(sorted_by_key(kImageExtensions));
// Sizes the buffer in image_mime_for_extension, so it must grow if a longer key joins the table.
constexpr std::size_t kLongestImageExtension = 4;

}  // namespace detail_media

using namespace detail_media;

// For "data:image/png;base64,AAAA" the header is "image/png;base64", the type "image/png", and the
// payload decodes to three zero bytes.
std::optional<std::pair<std::string, std::vector<std::uint8_t>>> decode_data_uri(std::string_view uri) {
  constexpr std::string_view kScheme = "data:";
  constexpr std::string_view kBase64 = ";base64";
  if (!uri.starts_with(kScheme)) return std::nullopt;
  const std::size_t comma = uri.find(',', kScheme.size());
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view header = uri.substr(kScheme.size(), comma - kScheme.size());
  // The marker must end the header in exactly this lower-case form; URIs without it are refused.
  if (!header.ends_with(kBase64)) return std::nullopt;
  header.remove_suffix(kBase64.size());
  // With no ';' find returns npos, and substr then takes the whole header.
  std::string_view mime = header.substr(0, header.find(';'));
  if (mime.empty()) mime = "text/plain";
  auto bytes = base64::decode(uri.substr(comma + 1));
  if (!bytes) return std::nullopt;
  return std::pair{std::string(mime), std::move(*bytes)};
}

// Types missing from the table use their subtype up to any '+': "application/epub+zip" gives
// "epub". Text without a slash is treated as a subtype, and a type ending in '/' gives an empty
// string.
std::string extension_for_mime(std::string_view mime) {
  if (auto ext = find_value(kMimeExtensions, mime)) return std::string(*ext);
  const std::size_t slash = mime.rfind('/');
  std::string_view sub = slash == std::string_view::npos ? mime : mime.substr(slash + 1);
  // Lower-cased, as file extensions are: "IMAGE/PNG" still gives "png".
  std::string ext(sub.substr(0, sub.find('+')));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

std::optional<std::string_view> image_mime_for_extension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view ext = path.substr(dot + 1);
  // This check must come before the copy, since lower has room for only kLongestImageExtension
  // characters. It also turns away a name ending in a dot.
  if (ext.empty() || ext.size() > kLongestImageExtension) return std::nullopt;
  char lower[kLongestImageExtension];
  for (std::size_t i = 0; i < ext.size(); ++i) {
    const char c = ext[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // The view returned points into the constant table, not into the local buffer, so it outlives
  // this call.
  return find_value(kImageExtensions, std::string_view(lower, ext.size()));
}

// Equal bytes with the same type get the same name, so identical media share one file name.
std::string content_addressed_name(std::string_view mime, std::span<const std::uint8_t> bytes) {
  std::string name = sha1::hex(bytes);
  name += '.';
  name += extension_for_mime(mime);
  return name;
}

std::string percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so "%4" at the end is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex(text[i + 1]);
      int lo = hex(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // "%41" gives 4 * 16 + 1 = 65, the letter A. Output is not scanned again, so "%2541"
        // becomes "%41".
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return bytes;
}

}  // namespace brenk_core::media
