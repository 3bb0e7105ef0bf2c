// Inlines as RTF: character groups, hyperlink fields, footnotes, math as text, pictures; escaping.
#include <cmath>
#include <limits>

#include "core/media/media.hpp"
#include "base/stack/segment.hpp"
#include "base/unicode/utf8.hpp"
#include "writers/common/dimensions.hpp"
#include "writers/common/image_size.hpp"
#include "writers/common/raw.hpp"
#include "writers/common/uri.hpp"
#include "writers/rtf/state.hpp"
#include "writers/math/math.hpp"

namespace brenk_writers::rtf {

namespace inline_detail {


// RTF reads control-word numbers as signed 32-bit values.
constexpr double kMaxGoal = 2147483647.0;

// The space ends the control word, so text that follows cannot be read as part of it. Closing the
// group ends the formatting, and no matching "off" word is needed.
void group(std::string& out, State& s, std::string_view control, const ast::Inlines& children) {
  out += '{';
  out += control;
  out += ' ';
  s.inlines(out, children);
  out += '}';
}

// Pixels count as 96 to the inch, so 192 pixels give 2. A value that does not parse, or has no
// fixed size in inches, gives nullopt, and picture then treats the attribute as absent.
std::optional<double> dimension_inches(const ast::Attr& attr, std::string_view key) {
  auto v = common::dimensions::attribute_value(attr, key);
  if (!v) return std::nullopt;
  auto d = common::dimensions::parse_dimension(*v);
  if (!d) return std::nullopt;
  if (const auto* px = std::get_if<common::dimensions::Pixels>(&*d)) return static_cast<double>(px->count) / 96.0;
  if (const auto* len = std::get_if<common::dimensions::Length>(&*d)) {
    auto per = common::dimensions::unit_inches(len->unit);
    return per ? std::optional<double>(len->value * *per) : std::nullopt;
  }
  return std::nullopt;
}

std::uint64_t goal(double twips) {
  // Written as a negated test so that NaN is caught together with zero and negative values; the
  // cast below would be undefined for NaN.
  if (!(twips > 0)) return 0;
  return static_cast<std::uint64_t>(std::min(std::floor(twips), kMaxGoal));
}

}  // namespace inline_detail

using namespace inline_detail;

void rtf_escape(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t run = i;
    // Characters that need no escape are collected and appended in one piece. A newline is among
    // them, so callers that want a visible break must write \line themselves.
    while (run < text.size()) {
      unsigned char b = static_cast<unsigned char>(text[run]);
      if (b >= 0x80 || b == '\t' || b == '\\' || b == '{' || b == '}') break;
      ++run;
    }
    out.append(text.substr(i, run - i));
    i = run;
    if (i >= text.size()) break;
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      if (b == '\t') out += "\\tab ";
      else {
        out += '\\';
        out += static_cast<char>(b);
      }
      continue;
    }
    // decode moves i past the character it reads, and the loop relies on that to advance.
    char32_t c = brenk_base::utf8::decode(text, i);
    switch (c) {
      // The character after the number is the fallback for readers without Unicode support; others
      // skip it. These common marks get a close ASCII match, while the default case uses "?".
      case 0x2013: out += "\\u8211-"; break;
      case 0x2014: out += "\\u8212-"; break;
      case 0x2018: out += "\\u8216'"; break;
      case 0x2019: out += "\\u8217'"; break;
      case 0x201C: out += "\\u8220\""; break;
      case 0x201D: out += "\\u8221\""; break;
      default:
        if (c <= 0xFFFF) {
          out += "\\u" + std::to_string(static_cast<unsigned>(c)) + " ?";
        } else {
          char32_t v = c - 0x10000;
          out += "\\u" + std::to_string(static_cast<unsigned>(0xD800 + (v >> 10))) + " ?";
          out += "\\u" + std::to_string(static_cast<unsigned>(0xDC00 + (v & 0x3FF))) + " ?";
        }
    }
  }
}

std::string rtf_escape(std::string_view text) {
  std::string out;
  rtf_escape(out, text);
  return out;
}

void State::inlines(std::string& out, const ast::Inlines& list) {
  for (const auto& x : list) inline_node(out, x);
}

// Looks for the bytes in the media bag first and then in a data URI. The format is taken from the
// leading bytes, not from the name or declared type, and an image that is neither PNG nor JPEG, or
// was not found, becomes a text placeholder with its URL.
void State::picture(std::string& out, const ast::Image& image) {
  const std::string& url = image.target().url;
  // Owns the bytes of a data URI. The span below only points into it, so it must live until the
  // hex output is done.
  std::vector<std::uint8_t> decoded;
  std::span<const std::uint8_t> bytes;
  if (const auto* item = media_bag ? media_bag->get(url) : nullptr) {
    bytes = item->bytes;
  } else if (auto data = brenk_core::media::decode_data_uri(url)) {
    decoded = std::move(data->second);
    bytes = decoded;
  }
  static constexpr std::uint8_t kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  std::string_view blip;
  if (bytes.size() >= 8 && std::equal(std::begin(kPng), std::end(kPng), bytes.begin())) blip = "\\pngblip";
  else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) blip = "\\jpegblip";
  if (blip.empty()) {
    out += "{\\cf1 [image: ";
    rtf_escape(out, url);
    out += "]\\cf0}";
    return;
  }
  out += "{\\pict";
  out += blip;
  auto size = image_size::image_dimensions(bytes);
  // The size words are left out when the pixel size is unknown or zero; the check also protects
  // the divisions by w and h below.
  if (size && size->first > 0 && size->second > 0) {
    const double w = size->first, h = size->second;
    auto width = dimension_inches(image.attr(), "width");
    auto height = dimension_inches(image.attr(), "height");
    // Goal sizes are in twips, 1440 to the inch. If just one side is given, the other follows the
    // pixel ratio: a 600 by 300 image with a width of 2 inches gets 2880 by 1440.
    std::uint64_t wgoal, hgoal;
    if (width && height) {
      wgoal = goal(1440 * *width);
      hgoal = goal(1440 * *height);
    } else if (width) {
      wgoal = goal(1440 * *width);
      hgoal = goal(1440 * *width * h / w);
    } else if (height) {
      hgoal = goal(1440 * *height);
      wgoal = goal(w * 1440 * *height / h);
    } else {
      auto dpi = image_size::image_dpi(bytes);
      // A resolution of 0 is replaced by 1 to avoid dividing by zero. At 96 dpi, 300 pixels give
      // 300 * 1440 / 96 = 4500 twips; the product is formed in 64 bits and then capped at the
      // signed 32-bit maximum.
      std::uint64_t dx = dpi.first ? dpi.first : 1, dy = dpi.second ? dpi.second : 1;
      wgoal = std::min<std::uint64_t>(std::uint64_t{size->first} * 1440 / dx, 2147483647);
      hgoal = std::min<std::uint64_t>(std::uint64_t{size->second} * 1440 / dy, 2147483647);
    }
    out += "\\picw" + std::to_string(size->first) + "\\pich" + std::to_string(size->second) + "\\picwgoal" +
           std::to_string(wgoal) + "\\pichgoal" + std::to_string(hgoal);
  }
  // Ends the last control word. Without the space, leading hex digits would be read as part of its
  // name or number.
  out += ' ';
  static constexpr char kHex[] = "0123456789abcdef";
  // Two hex digits per byte plus the closing brace, reserved at once to avoid repeated growth.
  out.reserve(out.size() + bytes.size() * 2 + 1);
  for (std::uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  out += '}';
}

// A note interrupts a paragraph that may sit in a list, quote or table cell. Its blocks start from
// neutral values, so they take no outer indent, marker or \intbl, and the saved values return
// afterwards for the rest of that paragraph.
void State::note(std::string& out, const ast::Note& n) {
  auto saved_marker = std::move(pending_marker);
  const auto saved_indent = marker_indent;
  const auto saved_alignment = alignment;
  const auto saved_left = left_indent;
  const auto saved_depth = list_depth;
  const bool saved_table = in_table;
  pending_marker.reset();
  marker_indent = 0;
  alignment = "\\ql";
  left_indent = 0;
  list_depth = 0;
  in_table = false;
  // The first group is the raised reference mark in the running text. The second holds the note
  // and repeats the mark at its start; it stays open until the blocks are written.
  out += "{\\super\\chftn}{\\*\\footnote\\chftn\\~\\plain\\pard ";
  blocks(out, n.content);
  out += "}";
  pending_marker = std::move(saved_marker);
  marker_indent = saved_indent;
  alignment = saved_alignment;
  left_indent = saved_left;
  list_depth = saved_depth;
  in_table = saved_table;
}

// Nested inlines come back here through group, inlines and note, so this visit also runs inside
// stack::grow.
void State::inline_node(std::string& out, const ast::Inline& node) {
  brenk_base::stack::grow([&] {
    std::visit(ast::overloaded{
                   [&](const ast::Str& x) { rtf_escape(out, x.text); },
                   [&](const ast::Emph& x) { group(out, *this, "\\i", x.content); },
                   [&](const ast::Strong& x) { group(out, *this, "\\b", x.content); },
                   [&](const ast::Underline& x) { group(out, *this, "\\ul", x.content); },
                   [&](const ast::Strikeout& x) { group(out, *this, "\\strike", x.content); },
                   [&](const ast::SmallCaps& x) { group(out, *this, "\\scaps", x.content); },
                   [&](const ast::Superscript& x) { group(out, *this, "\\super", x.content); },
                   [&](const ast::Subscript& x) { group(out, *this, "\\sub", x.content); },
                   [&](const ast::Quoted& x) {
                     const bool single = x.quote_type == ast::QuoteType::SingleQuote;
                     // Written directly, with the same ASCII fallbacks that rtf_escape uses for
                     // these quotation marks.
                     out += single ? "\\u8216'" : "\\u8220\"";
                     inlines(out, x.content);
                     out += single ? "\\u8217'" : "\\u8221\"";
                   },
                   [&](const ast::Cite& x) { inlines(out, x.content); },
                   [&](const ast::Code& x) {
                     out += "{\\f1 ";
                     rtf_escape(out, x.text());
                     out += '}';
                   },
                   [&](const ast::Space&) { out += ' '; },
                   [&](const ast::SoftBreak&) { out += ' '; },
                   [&](const ast::LineBreak&) { out += "\\line "; },
                   [&](const ast::Math& x) {
                     // Math that converts to inlines is rendered as ordinary formatted text.
                     // Otherwise its source is shown, escaped, between dollar signs: two on each
                     // side for display math, one for inline.
                     if (auto inl = brenk_writers::math::to_inlines(x.text())) {
                       inlines(out, *inl);
                       return;
                     }
                     std::string_view delim = x.math_type() == ast::MathType::DisplayMath ? "$$" : "$";
                     out += delim;
                     rtf_escape(out, x.text());
                     out += delim;
                   },
                   [&](const ast::RawInline& x) {
                     if (auto raw = common::raw_passthrough(x.format(), x.text(), "rtf", common::RawTrim::None))
                       out += *raw;
                   },
                   [&](const ast::Link& x) {
                     out += "{\\field{\\*\\fldinst{HYPERLINK \"";
                     // URI escaping comes first. In the reverse order it would see the backslashes
                     // that RTF escaping adds and treat them as part of the address.
                     rtf_escape(out, common::uri::escape_uri(x.target().url));
                     // The \fldrslt part is what the reader displays, so the link text goes there
                     // and the address stays in the field instruction.
                     out += "\"}}{\\fldrslt{\\ul\n";
                     inlines(out, x.content);
                     out += "\n}}}\n";
                   },
                   [&](const ast::Image& x) { picture(out, x); },
                   [&](const ast::Note& x) { note(out, x); },
                   [&](const ast::Span& x) { inlines(out, x.content); },
               },
               node.v);
  });
}

}  // namespace brenk_writers::rtf
