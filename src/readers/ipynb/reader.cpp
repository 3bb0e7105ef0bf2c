// The notebook: versions, metadata and the three kinds of cell.
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "core/walk.hpp"
#include "readers/commonmark/reader.hpp"
#include "readers/ipynb/ipynb.hpp"
#include "readers/ipynb/json_value.hpp"
#include "readers/ipynb/outputs.hpp"
#include "readers/ipynb/unique_ids.hpp"
#include "readers/numeric.hpp"

namespace brenk_readers::ipynb {

namespace ast = brenk_ast::ast;
using brenk_core::media::MediaBag;

namespace {

constexpr std::string_view kAttachmentScheme = "attachment:";

// Raw-cell MIME types and formats to raw formats; sorted by key.
struct RawFormat {
  std::string_view key;
  std::string_view format;
};
constexpr std::array<RawFormat, 7> kRawFormats{{
    {"application/pdf", "latex"},
    {"text/asciidoc", "asciidoc"},
    {"text/html", "html"},
    {"text/latex", "latex"},
    {"text/markdown", "markdown"},
    {"text/restructuredtext", "rst"},
    {"text/x-rst", "rst"},
}};
// raw_format searches by halving, which needs sorted keys; an entry added out of order or twice
// stops the build here.
static_assert([] {
  for (std::size_t i = 1; i < kRawFormats.size(); ++i)
    if (!(kRawFormats[i - 1].key < kRawFormats[i].key)) return false;
  return true;
}());

// A key missing from the table is taken as a format name already: "text/x-rst" gives "rst", while
// "rst" comes back unchanged.
std::string raw_format(std::string_view key) {
  auto it = std::lower_bound(kRawFormats.begin(), kRawFormats.end(), key,
                             [](const RawFormat& r, std::string_view k) { return r.key < k; });
  return std::string(it != kRawFormats.end() && it->key == key ? it->format : key);
}

// An integral float in plain digits: the shortest digits of the value, then zeros.
std::string integral_digits(double x) {
  // Negative zero compares equal to zero as well, so it loses its sign here.
  if (x == 0) return "0";
  std::string out = x < 0 ? "-" : "";
  double a = std::fabs(x);
  // Below 2^53 the cast to a 64-bit integer is exact and prints every digit. Larger values may not
  // fit that integer and take the longer way below.
  if (a < 9007199254740992.0) return out + std::to_string(static_cast<std::int64_t>(a));
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits.push_back(c);
  int exponent = 0;
  // from_chars accepts no plus sign, so the one to_chars writes in the exponent is stepped over.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+'), sci.data() + sci.size(), exponent);
  out += digits;
  // For 1.2345e+20 the digits are "12345" and the exponent is 20, so 20 + 1 - 5 = 16 zeros follow.
  int zeros = exponent + 1 - static_cast<int>(digits.size());
  if (zeros > 0) out.append(static_cast<std::size_t>(zeros), '0');
  return out;
}

// Converts recursively and moves strings out of the JSON, so anything else that needs a metadata
// string must read it first. Numbers become strings and null becomes an empty string; the
// recursion is no deeper than parse_json lets values nest.
ast::MetaValue meta_value(Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return ast::MetaValue::string({});
    case Json::value_t::boolean:
      return ast::MetaValue::boolean(value.get<bool>());
    case Json::value_t::number_integer:
      return ast::MetaValue::string(std::to_string(value.get<Json::number_integer_t>()));
    case Json::value_t::number_unsigned:
      return ast::MetaValue::string(std::to_string(value.get<Json::number_unsigned_t>()));
    case Json::value_t::number_float: {
      double x = value.get<double>();
      // The finite test must stay: infinity equals its own truncation and would reach
      // integral_digits, which expects digits and an exponent. So 2.0 gives "2", and 0.5 goes to
      // general_decimal.
      if (std::isfinite(x) && std::trunc(x) == x) return ast::MetaValue::string(integral_digits(x));
      return ast::MetaValue::string(numeric::general_decimal(x));
    }
    case Json::value_t::string:
      return ast::MetaValue::string(std::move(value.get_ref<std::string&>()));
    case Json::value_t::array: {
      ast::MetaList list;
      list.reserve(value.size());
      for (Json& item : value) list.push_back(meta_value(item));
      return list;
    }
    case Json::value_t::object: {
      ast::MetaMap map;
      for (auto& [name, item] : value.get_ref<Json::object_t&>()) map.emplace(name, meta_value(item));
      return map;
    }
    default:
      return ast::MetaValue::string({});
  }
}

ast::MetaMap build_meta(Json* metadata, std::int64_t major, std::int64_t minor) {
  ast::MetaMap jupyter;
  if (metadata && metadata->is_object())
    for (auto& [name, value] : metadata->get_ref<Json::object_t&>()) jupyter[name] = meta_value(value);
  // Written after the copied metadata, so the versions the reader settled on replace metadata
  // members of the same names.
  jupyter["nbformat"] = ast::MetaValue::string(std::to_string(major));
  jupyter["nbformat_minor"] = ast::MetaValue::string(std::to_string(minor));
  ast::MetaMap meta;
  meta.emplace("jupyter", std::move(jupyter));
  return meta;
}

// Metadata members follow execution_count in byte order of their names. A null or non-integer
// count adds no attribute.
ast::Attr cell_attr(const Json& cell, std::string_view type) {
  ast::Attr attr;
  if (const std::string* id = string_member(cell, "id")) attr.id = *id;
  attr.classes = {"cell", std::string(type)};
  if (type == "code") {
    if (const Json* count = member(cell, "execution_count"))
      if (auto n = as_integer(*count)) attr.attrs.emplace_back("execution_count", std::to_string(*n));
  }
  if (const Json* meta = member(cell, "metadata"); meta && meta->is_object())
    for (const auto& [name, value] : meta->get_ref<const Json::object_t&>())
      attr.attrs.emplace_back(name, attribute_value(value));
  return attr;
}

std::string raw_cell_format(const Json& cell) {
  const Json* meta = member(cell, "metadata");
  if (!meta) return "ipynb";
  const Json* chosen = member(*meta, "raw_mimetype");
  // "format" is consulted only when "raw_mimetype" is absent; a "raw_mimetype" that is no string
  // gives "ipynb" without trying it.
  if (!chosen) chosen = member(*meta, "format");
  if (!chosen || !chosen->is_string()) return "ipynb";
  return raw_format(chosen->get_ref<const std::string&>());
}

// The attachment's bundle member: the first image or PDF by name, else the first member.
Json::object_t::iterator attachment_member(Json::object_t& bundle) {
  // The bundle must not be empty, since the caller dereferences the result; markdown_cell_blocks
  // skips empty bundles for this reason.
  for (auto it = bundle.begin(); it != bundle.end(); ++it)
    if (it->first.starts_with("image/") || it->first == "application/pdf") return it;
  return bundle.begin();
}

ast::Blocks markdown_cell_blocks(Json& cell, const brenk_core::ReaderOptions& options, MediaBag& media) {
  // Starts from default options and carries over only the extensions, so other settings of the
  // caller do not reach the Markdown reader.
  brenk_core::ReaderOptions cell_options;
  cell_options.extensions = options.extensions;
  cell_options.greedy_paragraphs = true;
  std::string storage;
  std::string_view text = storage;  // empty, never a null pointer
  if (const Json* source = member(cell, "source")) text = value_text(*source, storage);
  ast::Blocks blocks = brenk_readers::commonmark::CommonmarkReader().read(text, cell_options).blocks;

  std::optional<std::string> prefix;
  // Cells may use the same attachment name, so the cell id keeps them apart: with id "c1", "a.png"
  // is stored as "c1-a.png". Without an id the name stays bare.
  if (const Json* id = member(cell, "id")) prefix = id->is_string() ? id->get_ref<const std::string&>() + "-" : "-";

  if (Json* attachments = member(cell, "attachments"); attachments && attachments->is_object()) {
    for (auto& [name, bundle] : attachments->get_ref<Json::object_t&>()) {
      if (!bundle.is_object() || bundle.empty()) continue;
      auto& members = bundle.get_ref<Json::object_t&>();
      auto chosen = attachment_member(members);
      std::vector<std::uint8_t> bytes = decode_payload(chosen->first, chosen->second);
      media.insert(prefix ? *prefix + name : name, chosen->first, std::move(bytes));
    }
  }
  // Must use the same prefix as the insertion above, or images would point at names the media bag
  // does not have: "attachment:a.png" in cell "c1" becomes "c1-a.png".
  brenk_core::walk::for_each_image_target(blocks, [&](ast::Target& target) {
    if (target.url.starts_with(kAttachmentScheme))
      target.url.replace(0, kAttachmentScheme.size(), prefix ? *prefix : std::string());
  });
  return blocks;
}

// State shared by the cells of one notebook. The options and the media bag are references, so both
// must outlive it; identifiers gathers heading names from cell to cell, which makes the cell order
// matter.
struct Notebook {
  std::string language;
  const brenk_core::ReaderOptions& options;
  MediaBag& media;
  CellIdentifiers identifiers;
};

// Gives nothing for a missing or unknown cell type, and the caller then leaves the cell out.
std::optional<ast::Block> cell_to_block(Json& cell, Notebook& nb) {
  const std::string* type_member = string_member(cell, "cell_type");
  if (!type_member) return std::nullopt;
  const std::string type = *type_member;
  if (type != "raw" && type != "code" && type != "markdown") return std::nullopt;
  ast::Div div{cell_attr(cell, type), {}};
  if (type == "markdown") {
    div.content = markdown_cell_blocks(cell, nb.options, nb.media);
    // Only Markdown cells are parsed into headings, so only they take part in the renumbering.
    nb.identifiers.adopt(div.content);
    return div;
  }
  Json* source = member(cell, "source");
  std::string text = source ? take_text(*source) : std::string();
  if (type == "raw") {
    div.content.emplace_back(ast::RawBlock{raw_cell_format(cell), std::move(text)});
    return div;
  }
  // The notebook has one language for all its code cells, taken from the kernelspec or "python" by
  // default.
  ast::Attr code_attr;
  code_attr.classes = {nb.language};
  div.content.emplace_back(ast::CodeBlock{std::move(code_attr), std::move(text)});
  if (Json* outputs = member(cell, "outputs"); outputs && outputs->is_array()) {
    for (Json& output : *outputs) {
      if (auto block = output_block(output, nb.media)) div.content.push_back(std::move(*block));
      output = nullptr;  // done with it: its payloads are in the tree or the media now
    }
  }
  return div;
}

}  // namespace

brenk_core::DocumentWithMedia IpynbReader::read_media(std::string_view text,
                                                      const brenk_core::ReaderOptions& options) const {
  Json root = parse_json(text);
  // Other JSON (a document tree, a package.json) is not an empty notebook.
  if (!root.is_object())
    throw brenk_base::Error::json("not a notebook: the top-level value is not an object");
  // One of the four members is enough, so a notebook with metadata but no cells still reads, as a
  // document without blocks.
  if (!member(root, "cells") && !member(root, "nbformat") && !member(root, "nbformat_minor") &&
      !member(root, "metadata"))
    throw brenk_base::Error::json("not a notebook: no \"cells\", \"metadata\" or \"nbformat\" at the top level");
  // A missing or non-integer version counts as 4 and passes the check below.
  std::int64_t major = 4;
  if (const Json* v = member(root, "nbformat"))
    if (auto n = as_integer(*v)) major = *n;
  if (major < 4)
    throw brenk_base::Error::unsupported_format("notebook format version " + std::to_string(major) +
                                                " (only nbformat 4 and later are read)");
  std::int64_t minor = 0;
  if (const Json* v = member(root, "nbformat_minor"))
    if (auto n = as_integer(*v)) minor = *n;

  Json* metadata = member(root, "metadata");
  // Has to be read before build_meta, which moves the strings out of the metadata. member gives
  // nullptr for a value that is no object, so odd metadata just leaves the default.
  std::string language = "python";
  if (metadata)
    if (const Json* kernelspec = member(*metadata, "kernelspec"))
      if (const std::string* lang = string_member(*kernelspec, "language")) language = *lang;

  brenk_core::DocumentWithMedia result;
  ast::Document& doc = result.first;
  doc.meta = build_meta(metadata, major, minor);
  // The bag is the result's own second half, so attachments and output images land directly in
  // what is returned.
  Notebook nb{std::move(language), options, result.second, {}};
  if (Json* cells = member(root, "cells"); cells && cells->is_array()) {
    for (Json& cell : *cells) {
      if (auto block = cell_to_block(cell, nb)) doc.blocks.push_back(std::move(*block));
      // Releases the cell's JSON as soon as its block exists, so the parsed notebook shrinks while
      // the document grows.
      cell = nullptr;
    }
  }
  return result;
}

// Drops the media bag, yet the images in the document keep the names that pointed into it.
ast::Document IpynbReader::read(std::string_view text, const brenk_core::ReaderOptions& options) const {
  return read_media(text, options).first;
}

}  // namespace brenk_readers::ipynb
