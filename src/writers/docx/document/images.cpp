// Pictures: image data from the media bag or a data URI, sizes in EMU, and the drawing.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/text/ascii.hpp"
#include "core/media/media.hpp"
#include "writers/common/dimensions.hpp"
#include "writers/common/image_size.hpp"
#include "writers/docx/document/body.hpp"

namespace brenk_writers::docx {

namespace {

using brenk_writers::common::dimensions::attribute_value;

// At 96 pixels to the inch, 914400 / 96 gives 9525, so lengths in pixels and lengths in inches
// land on the same scale.
constexpr double kEmuPerPixel = 9525;
constexpr std::uint64_t kEmuPerInch = 914400;
// The width that a percentage is taken of: 100% is 5334000 EMU, or 560 pixels at 9525 each.
constexpr double kFullWidth = 5334000;

// Rounded half away from zero, saturating at the 64-bit extremes; NaN gives 0.
std::int64_t emu(double v) {
  // This test has to come first: NaN fails both comparisons below and would reach the cast, which
  // is undefined for it.
  if (std::isnan(v)) return 0;
  double r = std::round(v);
  // As a double this literal is 2^63, one more than the largest int64, so `>=` also stops the
  // value that would no longer fit the cast.
  if (r >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// The whole text has to be a number, or the result is nullopt. The copy gives strtod the
// terminating zero that a string_view does not promise.
std::optional<double> parse_double(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string s(text);
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return std::nullopt;
  return v;
}

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!is_token_char(c)) return false;
  return true;
}

// A MIME type fit for a content type: type "/" subtype, both tokens.
std::string content_type(std::string_view mime) {
  // "image/svg+xml" passes. "image/png; q=1" does not, as a semicolon and a blank are no token
  // characters, and neither does "image/", whose subtype is empty.
  auto slash = mime.find('/');
  if (slash == std::string_view::npos || !is_token(mime.substr(0, slash)) || !is_token(mime.substr(slash + 1)))
    return "application/octet-stream";
  return std::string(mime);
}

// A part-name extension: 1 to 16 characters of [a-z0-9], else "bin".
std::string part_extension(std::string_view mime) {
  std::string ext = brenk_core::media::extension_for_mime(mime);
  if (ext.empty() || ext.size() > 16) return "bin";
  for (char c : ext)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return "bin";
  return ext;
}

// Adds without wrapping: past the 32-bit maximum the result stays at the maximum, so ids never
// start again from small numbers.
std::uint32_t plus(std::uint32_t n, std::uint32_t k) {
  return n > std::numeric_limits<std::uint32_t>::max() - k ? std::numeric_limits<std::uint32_t>::max() : n + k;
}

Element empty(std::string_view name) { return Element(std::string(name)); }

}  // namespace

// Reads a length as pixels at 96 to the inch: "2.54cm" splits into 2.54 and "cm" and gives 96. A
// bare number counts as pixels. A sign, an exponent or an unknown unit gives nullopt, and so does
// "50%", which the caller reads on its own.
std::optional<double> dimension_px(const ast::Attr& attr, std::string_view key) {
  auto value = attribute_value(attr, key);
  if (!value) return std::nullopt;
  std::string_view v = brenk_base::ascii::trim(*value);
  std::size_t end = 0;
  while (end < v.size() && ((v[end] >= '0' && v[end] <= '9') || v[end] == '.')) ++end;
  std::string_view number = v.substr(0, end);
  // ".5" and "5." are accepted. A lone dot, a second dot or a text that does not start with a
  // digit or dot is refused.
  if (number.empty() || number.find('.') != number.rfind('.') || number == ".") return std::nullopt;
  auto n = parse_double(number);
  if (!n) return std::nullopt;
  std::string_view unit = brenk_base::ascii::trim(v.substr(end));
  if (unit.empty() || unit == "px") return *n;
  if (unit == "in") return *n * 96;
  if (unit == "cm") return *n * 96 / 2.54;
  if (unit == "mm") return *n * 96 / 25.4;
  if (unit == "pt") return *n * 96 / 72;
  if (unit == "pc") return *n * 16;
  return std::nullopt;
}

std::optional<Element> image_drawing_for(const ast::Attr& attr, const ast::Target& target,
                                         const ast::Inlines& description, Ctx& ctx) {
  const std::string& url = target.url;
  // Each drawing takes three numbers in a row: n for the relationship and file name of a new part,
  // n + 1 for wp:docPr and n + 2 for pic:cNvPr. With n = 9 these are 9, 10 and 11, and the next
  // drawing starts at 12.
  const std::uint32_t n = ctx.next_rel_id;
  // One media part per source: a later drawing of the same source points at the first one.
  std::size_t index;
  auto known = ctx.media_by_source.find(url);
  if (known != ctx.media_by_source.end()) {
    index = known->second;
  } else {
    std::string mime;
    std::vector<std::uint8_t> bytes;
    // The media bag is asked first, and only a URL it does not hold is tried as a data URI.
    const brenk_core::media::MediaItem* item = ctx.media_bag ? ctx.media_bag->get(url) : nullptr;
    if (item) {
      bytes = item->bytes;
      if (item->mime) mime = *item->mime;
      else mime = std::string(brenk_core::media::image_mime_for_extension(url).value_or("application/octet-stream"));
    } else if (auto decoded = brenk_core::media::decode_data_uri(url)) {
      mime = std::move(decoded->first);
      bytes = std::move(decoded->second);
    } else {
      // Leaves before anything in `ctx` has changed: no id is used up and the source is not
      // recorded.
      return std::nullopt;
    }
    index = ctx.media.size();
    ImageMedia m;
    m.mime_type = content_type(mime);
    m.file_name = "rId" + std::to_string(n) + "." + part_extension(mime);
    m.rel_id = n;
    m.bytes = std::move(bytes);
    ctx.media.push_back(std::move(m));
    // The map stores a position in `ctx.media`, so entries there must not be removed or reordered
    // while drawings are still being made.
    ctx.media_by_source.emplace(url, index);
  }

  // A reused source moves the counter too, because its drawing still needs ids of its own for the
  // two elements.
  ctx.next_rel_id = plus(ctx.next_rel_id, 3);
  // This reference holds only while nothing is appended to `ctx.media`, so a new part has to be
  // pushed before this point.
  const ImageMedia& media = ctx.media[index];
  const std::span<const std::uint8_t> data(media.bytes);

  // Natural size and displayed size.
  const auto natural = brenk_writers::image_size::image_dimensions(data).value_or(
      brenk_writers::image_size::Size{0, 0});
  // Both are 0 when the size cannot be read, so each division by `w` or `h` below first checks
  // that natural side.
  const double w = natural.first, h = natural.second;
  const auto dpi = brenk_writers::image_size::image_dpi(data);
  std::int64_t cx = 0, cy = 0;
  std::optional<double> percent;
  if (auto width = attribute_value(attr, "width")) {
    std::string_view t = brenk_base::ascii::trim(*width);
    if (!t.empty() && t.back() == '%') percent = parse_double(brenk_base::ascii::trim(t.substr(0, t.size() - 1)));
  }
  const auto width_px = dimension_px(attr, "width");
  const auto height_px = dimension_px(attr, "height");
  // A percentage wins over any height given. For 50% the width is 2667000, but a picture 100
  // pixels wide at 96 dpi is held to its natural 952500, and the height follows from the final
  // width.
  if (percent) {
    cx = emu(*percent / 100 * kFullWidth);
    if (natural.first > 0) {
      const std::uint64_t natural_cx = natural.first * kEmuPerInch / std::max<std::uint32_t>(dpi.first, 1);
      // The sign is tested before the cast, since a negative width turned unsigned would look
      // larger than the natural one and be replaced by it.
      if (cx > 0 && static_cast<std::uint64_t>(cx) > natural_cx) cx = static_cast<std::int64_t>(natural_cx);
      cy = emu(h * static_cast<double>(cx) / w);
    } else {
      // With no natural width there is no ratio to follow, so the drawing becomes a square.
      cy = cx;
    }
  } else if (width_px && height_px) {
    cx = emu(*width_px * kEmuPerPixel);
    cy = emu(*height_px * kEmuPerPixel);
  } else if (width_px) {
    cx = emu(*width_px * kEmuPerPixel);
    // The missing side follows the picture's proportions: 400 by 300 shown 200 pixels wide becomes
    // 150 high, or 1428750 EMU.
    cy = natural.first > 0 ? emu(*width_px * h / w * kEmuPerPixel) : emu(h * kEmuPerPixel);
  } else if (height_px) {
    cy = emu(*height_px * kEmuPerPixel);
    cx = natural.second > 0 ? emu(w * *height_px / h * kEmuPerPixel) : emu(w * kEmuPerPixel);
  } else {
    // Also reached when the width and height use units that were refused. The picture's own
    // resolution counts here: 300 pixels at 150 dpi make two inches, 1828800 EMU. A dpi of 0 is
    // read as 1 to keep the division defined.
    cx = static_cast<std::int64_t>(natural.first * kEmuPerInch / std::max<std::uint32_t>(dpi.first, 1));
    cy = static_cast<std::int64_t>(natural.second * kEmuPerInch / std::max<std::uint32_t>(dpi.second, 1));
  }

  const std::string scx = std::to_string(cx), scy = std::to_string(cy);
  const bool data_uri = url.rfind("data:", 0) == 0;
  Element pic("pic:pic");
  pic.push(Element("pic:nvPicPr")
               .child(Element("pic:cNvPr")
                          .attr("id", std::to_string(plus(n, 2)))
                          .attr("name", "Picture")
                          // A data URI would store the picture a second time here.
                          .attr("descr", data_uri ? std::string_view() : std::string_view(url)))
               .child(Element("pic:cNvPicPr")
                          .child(Element("a:picLocks").attr("noChangeArrowheads", "1").attr("noChangeAspect", "1"))));
  // The link uses the id stored with the part, not `n`: a second drawing of a source first stored
  // as rId9 embeds rId9 again.
  pic.push(Element("pic:blipFill")
               .child(Element("a:blip").attr("r:embed", "rId" + std::to_string(media.rel_id)))
               .child(Element("a:stretch").child(empty("a:fillRect"))));
  pic.push(Element("pic:spPr")
               .attr("bwMode", "auto")
               .child(Element("a:xfrm")
                          .child(Element("a:off").attr("x", "0").attr("y", "0"))
                          .child(Element("a:ext").attr("cx", scx).attr("cy", scy)))
               .child(Element("a:prstGeom").attr("prst", "rect").child(empty("a:avLst")))
               .child(empty("a:noFill"))
               .child(Element("a:ln")
                          .attr("w", "9525")
                          .child(empty("a:noFill"))
                          .child(empty("a:headEnd"))
                          .child(empty("a:tailEnd"))));
  Element inline_el("wp:inline");
  // The same pair of strings as in a:ext above, so the space kept in the line and the size of the
  // picture agree.
  inline_el.push(Element("wp:extent").attr("cx", scx).attr("cy", scy));
  inline_el.push(Element("wp:effectExtent").attr("l", "0").attr("t", "0").attr("r", "0").attr("b", "0"));
  // The description inlines are flattened to plain text here as the alternative text, while
  // pic:cNvPr carries the source URL.
  inline_el.push(Element("wp:docPr")
                     .attr("id", std::to_string(plus(n, 1)))
                     .attr("name", "Picture")
                     .attr("descr", ast::to_plain_text(description))
                     .attr("title", target.title));
  inline_el.push(Element("a:graphic").child(
      Element("a:graphicData").attr("uri", ns::kPicture).child(std::move(pic))));
  return Element("w:drawing").child(std::move(inline_el));
}

}  // namespace brenk_writers::docx
