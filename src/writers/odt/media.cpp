// ODT pictures: source lookup, pixel size and resolution, frame sizes.
#include "base/text/ascii.hpp"
#include "writers/odt/media.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/container/xml.hpp"
#include "core/media/media.hpp"
#include "base/unicode/utf8.hpp"
#include "writers/common/image_size.hpp"
#include "writers/odt/builder.hpp"
#include "base/text/utf8.hpp"

namespace brenk_writers::odt {

namespace media {

namespace {


// A finite decimal number filling the whole text.
std::optional<double> read_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

// Reads "50%" as Percent 50 and every other accepted form as Inches: "2.54cm" gives 2.54 *
// 0.3937007874, about 1.0. Spaces around the number or before the unit are allowed. Anything else,
// a lone "%" or "in" included, gives nullopt, which Builder::image treats like a missing
// attribute.
std::optional<SizeSpec> odt_parse_dimension(std::string_view text) {
  text = brenk_base::ascii::trim(text);
  if (text.empty()) return std::nullopt;
  if (text.back() == '%') {
    auto n = read_number(brenk_base::ascii::trim(text.substr(0, text.size() - 1)));
    if (!n) return std::nullopt;
    return SizeSpec{SizeSpec::Percent, *n};
  }
  if (text.size() > 1) {
    static constexpr std::pair<std::string_view, double> kUnits[] = {
        {"in", 1.0},           {"cm", 0.3937007874}, {"mm", 0.03937007874}, {"pt", 1.0 / 72},
        {"pc", 1.0 / 6},       {"em", 0.171875},     {"px", 1.0 / 96}};
    for (const auto& [suffix, factor] : kUnits) {
      if (text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix) {
        // A failed number here doesn't end the loop; the text then falls through to the plain
        // number test, which rejects it as well.
        if (auto n = read_number(brenk_base::ascii::trim(text.substr(0, text.size() - suffix.size()))))
          return SizeSpec{SizeSpec::Inches, *n * factor};
      }
    }
  }
  // A number without a unit counts as pixels at 96 per inch, so "96" becomes 1 inch.
  if (auto n = read_number(text)) return SizeSpec{SizeSpec::Inches, *n / 96};
  return std::nullopt;
}

std::string odt_show_inches(double x) {
  // Fixed notation of the largest double needs over 300 characters, so a small buffer would cut
  // the number.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.5f", x);
  std::string s = buf;
  // Zeros may go only when there is a decimal point: "2.50000" becomes "2.5" and "3.00000" becomes
  // "3", while a text without a point keeps its final zeros.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

// Takes the shortest scientific form from to_chars, splits it into digits and exponent, and sets
// the point by hand. The result has a digit on both sides of the point. Zero, infinity and NaN all
// give "0.0".
std::string odt_show_number(double x) {
  if (x == 0 || !std::isfinite(x)) return "0.0";
  char buf[64];
  // The sign is left out here and put back when the result is assembled, so the digit handling
  // sees magnitudes only.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exp10 = 0;
  std::string_view ex = sci.substr(e + 1);
  // from_chars doesn't accept a leading plus sign, which to_chars writes for exponents from zero
  // up.
  if (!ex.empty() && ex.front() == '+') ex.remove_prefix(1);
  std::from_chars(ex.data(), ex.data() + ex.size(), exp10);
  // E is the number of digits before the decimal point. For 12.5 the scientific form is 1.25e+01,
  // so the digits are "125" and E is 2.
  int E = exp10 + 1;
  int len = static_cast<int>(digits.size());
  // Always positional: an exponent ("2.0e7") is not a valid ODF length.
  std::string out = x < 0 ? "-" : "";
  // Three cases by where the point falls: 0.05 has digits "5" and E -1, giving "0.05"; 12.5 has E
  // 2 within three digits, giving "12.5"; 800 has digits "8" and E 3, so two zeros and ".0" are
  // added.
  if (E <= 0) out += "0." + std::string(static_cast<std::size_t>(-E), '0') + digits;
  else if (E < len) out += digits.substr(0, static_cast<std::size_t>(E)) + "." + digits.substr(static_cast<std::size_t>(E));
  else out += digits + std::string(static_cast<std::size_t>(E - len), '0') + ".0";
  return out;
}

// The result becomes part of an archive path and goes unescaped into content and manifest
// attributes. Limiting the characters and the length is what makes that possible; an extension
// that breaks the rule is replaced whole, not trimmed.
std::string picture_extension(std::string_view mime) {
  std::string ext = brenk_core::media::extension_for_mime(mime);
  bool ok = !ext.empty() && ext.size() <= 16;
  for (char c : ext)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) ok = false;
  return ok ? ext : "bin";
}

}  // namespace media

namespace image_detail {

using Bytes = std::span<const std::uint8_t>;

// The defaults also serve as the answer for unrecognised data: 100 by 100 pixels at 72 dpi, which
// Builder::image turns into 100.0pt each way.
struct Natural {
  std::uint32_t width = 100, height = 100;
  double dpi_x = 72, dpi_y = 72;
};

// The byte readers do no bounds check; the caller must have made sure that every byte from `at` on
// exists.
std::uint32_t be32(Bytes b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
std::uint32_t be16(Bytes b, std::size_t at) { return (std::uint32_t{b[at]} << 8) | b[at + 1]; }
std::uint32_t le16(Bytes b, std::size_t at) { return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8); }

// Walks the JPEG segments up to the first JFIF header with non-zero densities and changes only the
// dpi fields of `n`. On any early return the dpi values stay as the caller set them.
void jfif_density(Bytes b, Natural& n) {
  if (b.size() < 2 || b[0] != 0xFF || b[1] != 0xD8) return;
  std::size_t pos = 2;
  // The fixed segment count bounds the work on input made of endless tiny segments.
  for (int seg = 0; seg < 8192; ++seg) {
    if (pos >= b.size() || b[pos] != 0xFF) return;
    while (pos < b.size() && b[pos] == 0xFF) ++pos;
    if (pos >= b.size()) return;
    std::uint8_t marker = b[pos++];
    // Start of image, end of image and start of scan end the search; after the last of these comes
    // entropy-coded data, which can't be walked by segment lengths.
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return;
    if (pos + 2 > b.size()) return;
    std::uint32_t len = be16(b, pos);
    std::size_t data = pos + 2;
    // The twelve bytes cover all that is read below: the five-byte tag, a two-byte version, the
    // unit at 7 and the densities at 8 and 10.
    if (marker == 0xE0 && data + 12 <= b.size() && b[data] == 'J' && b[data + 1] == 'F' && b[data + 2] == 'I' &&
        b[data + 3] == 'F' && b[data + 4] == 0) {
      std::uint8_t unit = b[data + 7];
      std::uint32_t dx = be16(b, data + 8), dy = be16(b, data + 10);
      // Builder::image divides by the dpi values, so a zero density must not be stored.
      if (dx != 0 && dy != 0) {
        // Unit 1 is dots per inch. Unit 2 is dots per centimetre, so 100 becomes 254 dpi. Any
        // other unit gives only an aspect ratio, and the dpi stays unchanged.
        if (unit == 1) n.dpi_x = dx, n.dpi_y = dy;
        else if (unit == 2) n.dpi_x = dx * 2.54, n.dpi_y = dy * 2.54;
        return;
      }
    }
    // The segment length counts its own two bytes, so it is added to the position of the length
    // field, not to `data`.
    pos += len;
  }
}

bool svg_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Finds an attribute by its whole name in a start tag and returns the raw text between its quotes,
// with entities left undecoded. The view points into `tag`.
std::optional<std::string_view> svg_attribute(std::string_view tag, std::string_view name) {
  std::size_t from = 0;
  while (true) {
    std::size_t at = tag.find(name, from);
    if (at == std::string_view::npos) return std::nullopt;
    // Moving on by one before the checks guarantees progress whenever a match is turned down.
    from = at + 1;
    std::size_t after = at + name.size();
    // The characters on both sides must delimit the name; otherwise "width" would match inside
    // "stroke-width".
    if (at > 0 && !svg_space(tag[at - 1]) && tag[at - 1] != '<') continue;
    if (after >= tag.size() || !(svg_space(tag[after]) || tag[after] == '=')) continue;
    std::size_t eq = tag.find('=', after);
    if (eq == std::string_view::npos) return std::nullopt;
    std::size_t p = eq + 1;
    while (p < tag.size() && svg_space(tag[p])) ++p;
    if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\'')) return std::nullopt;
    std::size_t end = tag.find(tag[p], p + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return tag.substr(p + 1, end - p - 1);
  }
}

// Rounds halves away from zero and clamps: -3 gives 0, 12.5 gives 13, and values too large give
// the 32-bit maximum. The clamp must come before the cast, because casting an out-of-range double
// is undefined.
std::optional<std::uint32_t> round_pixels(double v) {
  if (std::isnan(v)) return 0;
  double r = std::round(v);
  if (r < 0) return 0;
  if (r > 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

std::optional<double> bare_number(std::string_view s) {
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Converts to pixels at 96 per inch: "10mm" is 37.795 and rounds to 38. A percentage such as
// "100%" matches no unit and isn't a plain number, so it gives nullopt and svg_dimensions goes on
// to the viewBox.
std::optional<std::uint32_t> svg_length_pixels(std::string_view text) {
  text = brenk_base::ascii::trim(text);
  if (text.size() >= 2) {
    static constexpr std::pair<std::string_view, double> kUnits[] = {
        {"px", 1.0}, {"pt", 4.0 / 3}, {"pc", 16.0}, {"in", 96.0}, {"cm", 37.79527559055118}, {"mm", 3.7795275590551185},
        {"em", 16.0}};
    for (const auto& [suffix, factor] : kUnits)
      if (text.substr(text.size() - 2) == suffix)
        if (auto n = bare_number(brenk_base::ascii::trim(text.substr(0, text.size() - 2)))) return round_pixels(*n * factor);
  }
  if (auto n = bare_number(text)) return round_pixels(*n);
  return std::nullopt;
}

std::optional<std::uint32_t> svg_number_pixels(std::string_view text) {
  if (auto n = bare_number(brenk_base::ascii::trim(text))) return round_pixels(*n);
  return std::nullopt;
}

// Sets `n` only when it returns true. Width and height are taken as a pair: if either is missing
// or unreadable, both come from the viewBox instead.
bool svg_dimensions(Bytes b, Natural& n) {
  std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
  // A truthy result from validate ends the attempt, so utf8::decode below only sees text that
  // passed it.
  if (brenk_base::utf8::validate(text)) return false;
  std::size_t at = text.find("<svg");
  if (at == std::string_view::npos) return false;
  std::size_t gt = text.find('>', at);
  if (gt == std::string_view::npos) return false;
  std::string_view tag = text.substr(at, gt - at);
  auto w = svg_attribute(tag, "width"), h = svg_attribute(tag, "height");
  if (w && h) {
    auto pw = svg_length_pixels(*w), ph = svg_length_pixels(*h);
    if (pw && ph) {
      n = Natural{*pw, *ph, 96, 96};
      return true;
    }
  }
  if (auto vb = svg_attribute(tag, "viewBox")) {
    std::vector<std::string_view> pieces;
    std::size_t i = 0, start = 0;
    // Empty pieces are dropped, so the comma and space in "0, 0, 24, 16" act as one separator.
    auto cut = [&](std::size_t end) {
      if (end > start) pieces.push_back(vb->substr(start, end - start));
    };
    while (i < vb->size()) {
      // decode moves `i` past the character, so its start has to be kept: the piece ends at `here`
      // and the next one begins at `i`.
      std::size_t here = i;
      char32_t c = brenk_base::utf8::decode(*vb, i);
      bool sep = c == ',' || brenk_base::utf8::is_white_space(c);
      if (sep) {
        cut(here);
        start = i;
      }
    }
    cut(vb->size());
    if (pieces.size() >= 4) {
      // The first two numbers are the origin and aren't used. "0 0 24 16" gives 24 by 16 pixels at
      // 96 dpi, which Builder::image shows as 18.0pt by 12.0pt.
      auto pw = svg_number_pixels(pieces[2]), ph = svg_number_pixels(pieces[3]);
      if (pw && ph) {
        n = Natural{*pw, *ph, 96, 96};
        return true;
      }
    }
  }
  return false;
}

// Tries the formats with a binary signature first and SVG last, since that one has to search the
// data as text.
Natural natural_size(Bytes b) {
  Natural n;
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The IHDR chunk comes first in a PNG, so width and height sit at offsets 16 and 20, and 24
  // bytes are enough to read both. The resolution stays at 72.
  if (b.size() >= 24 && std::equal(std::begin(kPng), std::end(kPng), b.begin())) {
    n.width = be32(b, 16);
    n.height = be32(b, 20);
    return n;
  }
  if (b.size() >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8' && (b[4] == '7' || b[4] == '9') &&
      b[5] == 'a') {
    n.width = le16(b, 6);
    n.height = le16(b, 8);
    return n;
  }
  if (auto s = image_size::jpeg_dimensions(b)) {
    n.width = s->first;
    n.height = s->second;
    jfif_density(b, n);
    return n;
  }
  if (auto s = image_size::webp_dimensions(b)) {
    n = Natural{s->first, s->second, 96, 96};
    return n;
  }
  Natural svg;
  if (svg_dimensions(b, svg)) return svg;
  return n;
}

std::optional<std::string_view> attribute(const ast::Attr& attr, std::string_view key) {
  for (const auto& [k, v] : attr.attrs)
    if (k == key) return std::string_view(v);
  return std::nullopt;
}

}  // namespace image_detail

using namespace image_detail;

// Writes one frame into `body` and registers the picture's data on the first use of its url. The
// media store is asked first, then the url is tried as a data URI; if neither gives bytes, the
// description is written in italics and no counter changes.
void Builder::image(const ast::Attr& attr, const ast::Inlines& description, const std::string& url) {
  std::string mime;
  std::vector<std::uint8_t> bytes;
  auto known = picture_names_.find(url);
  const std::vector<std::uint8_t>* data = nullptr;
  // Must outlive the branch that fills it, because `data` may point into it until the end of the
  // function.
  std::optional<std::pair<std::string, std::vector<std::uint8_t>>> decoded;
  const brenk_core::media::MediaItem* item = options.media ? options.media->get(url) : nullptr;
  if (item) {
    data = &item->bytes;
    if (item->mime) mime = *item->mime;
    else if (auto m = brenk_core::media::image_mime_for_extension(url)) mime = std::string(*m);
    else mime = "application/octet-stream";
  } else if ((decoded = brenk_core::media::decode_data_uri(url))) {
    mime = decoded->first;
    data = &decoded->second;
  } else {
    if (!description.empty()) walk(description, deco_bit(Deco::Italic));
    return;
  }
  Natural n = natural_size(*data);
  // Pixels to points: 300 pixels at 96 dpi become "225.0pt".
  std::string nw = media::odt_show_number(72.0 * n.width / n.dpi_x) + "pt";
  std::string nh = media::odt_show_number(72.0 * n.height / n.dpi_y) + "pt";
  std::optional<media::SizeSpec> w, h;
  if (auto v = attribute(attr, "width")) w = media::odt_parse_dimension(*v);
  if (auto v = attribute(attr, "height")) h = media::odt_parse_dimension(*v);
  using K = media::SizeSpec;
  std::string size;
  // A percentage width decides alone: the height attribute is ignored, and the natural size is
  // written along with the relative one.
  if (w && w->kind == K::Percent) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.1f", w->value);
    size = std::string(" style:rel-width=\"") + buf + "%\" style:rel-height=\"scale\" svg:width=\"" + nw +
           "\" svg:height=\"" + nh + "\"";
  } else if (w && h && h->kind == K::Inches) {
    size = " svg:width=\"" + media::odt_show_inches(w->value) + "in\" svg:height=\"" +
           media::odt_show_inches(h->value) + "in\"";
  } else if (w) {
    // The missing side follows the pixel ratio, without regard to dpi: a 200 by 100 picture set to
    // 4 inches wide gets "2.0in". With a pixel width of zero there is no ratio, so the natural
    // height is used.
    std::string hh = n.width != 0 ? media::odt_show_number(static_cast<double>(n.height) / n.width * w->value) + "in" : nh;
    size = " svg:width=\"" + media::odt_show_inches(w->value) + "in\" svg:height=\"" + hh + "\"";
  } else if (h && h->kind == K::Inches) {
    std::string ww = n.height != 0 ? media::odt_show_number(static_cast<double>(n.width) / n.height * h->value) + "in" : nw;
    size = " svg:width=\"" + ww + "\" svg:height=\"" + media::odt_show_inches(h->value) + "in\"";
  } else {
    size = " svg:width=\"" + nw + "\" svg:height=\"" + nh + "\"";
  }
  // One entry per distinct source: later frames of the same picture point at the first entry.
  std::string name;
  if (known != picture_names_.end()) {
    name = known->second;
  } else {
    // `object_count` grows with each frame, repeated pictures included, so numbers in picture
    // names may have gaps but don't repeat.
    name = std::to_string(object_count) + "." + media::picture_extension(mime);
    picture_names_.emplace(url, name);
    images.push_back(Image{name, mime, *data});
  }
  // Frame names use `image_count`, not the entry name, so two frames of the same picture still
  // differ. `size` and `name` hold only generated numbers, units and restricted characters, and
  // need no escaping.
  body += "<draw:frame draw:name=\"img" + std::to_string(image_count + 1) + "\"" + size +
          "><draw:image xlink:href=\"Pictures/";
  body += name;
  body += "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\" /></draw:frame>";
  ++object_count;
  ++image_count;
}

}  // namespace brenk_writers::odt
