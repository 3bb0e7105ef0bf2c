// Cell outputs, data bundles, media entries and the format-to-MIME table of the notebook writer.
#include <algorithm>
#include <array>
#include <charconv>

#include "base/error.hpp"
#include "base/text/quote.hpp"
#include "core/media/base64.hpp"
#include "writers/ipynb/cells.hpp"

namespace brenk_writers::ipynb {

namespace ast = brenk_ast::ast;

namespace {

struct MimeEntry {
  std::string_view format;
  std::string_view mime;
};

// Must stay sorted by format, because format_to_mime searches it by halving. Several formats may
// share one MIME type.
constexpr std::array<MimeEntry, 8> kMime{{
    {"asciidoc", "text/asciidoc"},
    {"html", "text/html"},
    {"html4", "text/html"},
    {"html5", "text/html"},
    {"latex", "text/latex"},
    {"markdown", "text/markdown"},
    {"revealjs", "text/html"},
    {"rst", "text/restructuredtext"},
}};

// Stops the build when an entry is added out of order, which would otherwise make lookups miss at
// run time.
static_assert(std::is_sorted(kMime.begin(), kMime.end(),
                             [](const MimeEntry& a, const MimeEntry& b) { return a.format < b.format; }));

// A path in double quotes, quotes and backslashes escaped, control characters as escapes.
std::string quoted(std::string_view path) {
  std::string out;
  brenk_base::quote::append_quoted(out, path, brenk_base::quote::kMessage);
  return out;
}

// UTF-8 text with each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(const std::vector<std::uint8_t>& b) {
  // Reserves one byte per input byte; a replacement takes three, so text with invalid bytes can
  // still make the buffer grow.
  std::string out;
  out.reserve(b.size());
  std::size_t i = 0, n = b.size();
  while (i < n) {
    // The sequence length follows from the lead byte. 0 marks bytes that cannot start a character:
    // continuation bytes, C0 and C1, and F5 upwards.
    std::uint8_t c = b[i];
    std::size_t len = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                                                             : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    bool ok = len > 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      std::uint8_t d = b[i + k];
      std::uint8_t lo = 0x80, hi = 0xBF;
      // Only the second byte has narrower bounds: after E0 and F0 they shut out overlong forms,
      // after ED the surrogates, and after F4 values above U+10FFFF.
      if (k == 1) {
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
      }
      ok = d >= lo && d <= hi;
    }
    if (ok) {
      out.append(reinterpret_cast<const char*>(&b[i]), len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Moves on by a single byte, so a valid character right after a broken sequence is kept: E2
      // 82 41 gives two U+FFFD and then "A".
      ++i;
    }
  }
  return out;
}

// Looks only at the direct inlines of a Plain or Para; an image inside a link or emphasis is not
// found. The pointer is into the document.
const ast::Image* first_image(const ast::Block& b) {
  const ast::Inlines* ins = nullptr;
  if (const auto* p = b.get_if<ast::Plain>()) ins = &p->content;
  else if (const auto* p = b.get_if<ast::Para>()) ins = &p->content;
  if (ins == nullptr) return nullptr;
  for (const auto& in : *ins) {
    if (const auto* img = in.get_if<ast::Image>()) return img;
  }
  return nullptr;
}

const ast::CodeBlock* first_code(const ast::Blocks& blocks) {
  for (const auto& b : blocks) {
    if (const auto* c = b.get_if<ast::CodeBlock>()) return c;
  }
  return nullptr;
}

// The first pair with the key wins, and a missing key reads the same as an empty value.
std::string first_attr(const ast::Attr& attr, std::string_view key) {
  for (const auto& [k, v] : attr.attrs) {
    if (k == key) return std::string(v);
  }
  return {};
}

// Takes the attributes of the first image that has any, passing over images without them. The
// empty second argument means that no key is left out.
Json image_metadata(const ast::Blocks& blocks) {
  for (const auto& b : blocks) {
    const ast::Image* img = first_image(b);
    if (img != nullptr && !img->attr().attrs.empty()) return attribute_metadata(img->attr().attrs, {});
  }
  return Json::object();
}

// Goes through set, so blocks with the same MIME type leave one entry: raw "html" followed by raw
// "html5" keeps the second text at the first's place. A paragraph adds its first image only, and
// one without an image adds nothing.
Json data_bundle(const ast::Blocks& blocks, const brenk_core::media::MediaBag& bag) {
  Json data = Json::object();
  for (const auto& b : blocks) {
    if (const ast::Image* img = first_image(b)) {
      auto [mime, value] = image_entry(img->target().url, bag);
      data.set(std::move(mime), std::move(value));
    } else if (const auto* c = b.get_if<ast::CodeBlock>()) {
      data.set("text/plain", source_lines(c->text));
    } else if (const auto* r = b.get_if<ast::RawBlock>()) {
      data.set(format_to_mime(r->format()), source_lines(r->text()));
    }
  }
  return data;
}

Json count_json(const ast::Attr& attr) {
  auto n = execution_count(attr);
  return n ? Json::number(std::to_string(*n)) : Json::null();
}

}  // namespace

// A format not in the table is returned unchanged, so a raw block whose format already is a MIME
// type, such as "application/json", keeps it.
std::string format_to_mime(std::string_view format) {
  auto it = std::lower_bound(kMime.begin(), kMime.end(), format,
                             [](const MimeEntry& e, std::string_view f) { return e.format < f; });
  if (it != kMime.end() && it->format == format) return std::string(it->mime);
  return std::string(format);
}

// Fails rather than writing an incomplete bundle: a path the bag does not hold and an item without
// a MIME type both throw, which ends the render.
std::pair<std::string, Json> image_entry(std::string_view path, const brenk_core::media::MediaBag& bag) {
  const auto* item = bag.get(path);
  if (item == nullptr) {
    throw brenk_base::Error::unrepresentable("an image output references the file " + quoted(path) +
                                             ", whose bytes are not available");
  }
  if (!item->mime) {
    throw brenk_base::Error::unrepresentable("the image output " + quoted(path) +
                                             " carries no MIME type, so its data bundle cannot be rebuilt");
  }
  // SVG is text and goes out as lines, with invalid UTF-8 replaced so that the JSON stays valid;
  // other types go out as one base64 string.
  if (*item->mime == "image/svg+xml") return {*item->mime, source_lines(lossy_utf8(item->bytes))};
  return {*item->mime, Json::string(brenk_core::media::base64::encode_mime(item->bytes))};
}

// The second class picks the kind, so the order of the classes matters: "output stream stderr" is
// a stream named stderr. With no second class, or an unrecognised one, the output is written as
// display_data.
Json output_object(const ast::Div& div, const brenk_core::media::MediaBag& bag) {
  const ast::Attr& attr = *div.attr;
  std::string_view second = attr.classes.size() > 1 ? std::string_view(attr.classes[1]) : std::string_view();
  Json o = Json::object();
  if (second == "stream") {
    // The member names are fixed and distinct, so they are appended without the search that set
    // makes. Their order here is the order in the file.
    o.members.emplace_back("output_type", Json::string("stream"));
    // second came from classes[1], so there are at least two classes; when there are not exactly
    // two, classes[2] exists.
    o.members.emplace_back("name", Json::string(attr.classes.size() == 2 ? std::string("stdout")
                                                                          : std::string(attr.classes[2])));
    const auto* c = first_code(div.content);
    o.members.emplace_back("text", c ? source_lines(c->text) : Json::array());
  } else if (second == "execute_result") {
    o.members.emplace_back("output_type", Json::string("execute_result"));
    o.members.emplace_back("execution_count", count_json(attr));
    o.members.emplace_back("metadata", image_metadata(div.content));
    o.members.emplace_back("data", data_bundle(div.content, bag));
  } else if (second == "error") {
    o.members.emplace_back("output_type", Json::string("error"));
    o.members.emplace_back("ename", Json::string(first_attr(attr, "ename")));
    o.members.emplace_back("evalue", Json::string(first_attr(attr, "evalue")));
    const auto* c = first_code(div.content);
    o.members.emplace_back("traceback", c ? source_lines(c->text) : Json::array());
  } else {
    o.members.emplace_back("output_type", Json::string("display_data"));
    o.members.emplace_back("metadata", image_metadata(div.content));
    o.members.emplace_back("data", data_bundle(div.content, bag));
  }
  return o;
}

}  // namespace brenk_writers::ipynb
