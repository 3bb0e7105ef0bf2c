/*
 * Turns one notebook output into a Div whose classes are "output" and the kind of output.
 * output_block picks the converter from "output_type": stream and error text loses its terminal
 * escapes and becomes a code block, while display data and execute results go through choose,
 * which settles on one member of the data bundle. An image or PDF is decoded into the media bag
 * under a name made from its bytes, and the Image points at that name; any other member becomes a
 * code or raw block. Payload strings are moved out of the JSON, so an output can be converted only
 * once.
 */
#include "readers/ipynb/outputs.hpp"

#include <nlohmann/json.hpp>

#include "core/media/base64.hpp"
#include "core/media/media.hpp"

namespace brenk_readers::ipynb {

namespace ast = brenk_ast::ast;

namespace {

constexpr char kEscape = '\x1b';

ast::Attr output_attr(std::string_view type) {
  ast::Attr attr;
  attr.classes = {"output", std::string(type)};
  return attr;
}

ast::Block code_block(ast::Attr attr, std::string text) {
  return ast::CodeBlock{std::move(attr), std::move(text)};
}

// The suffix test takes in structured types as well, so "application/geo+json" counts as JSON.
bool is_json_type(std::string_view mime) { return mime == "application/json" || mime.ends_with("+json"); }
bool is_image_type(std::string_view mime) { return mime.starts_with("image/") || mime == "application/pdf"; }

ast::Block stream_output(Json& output) {
  const std::string* name = string_member(output, "name");
  ast::Attr attr = output_attr("stream");
  attr.classes.emplace_back(name ? *name : "stdout");
  Json* text = member(output, "text");
  std::string body = text ? take_text(*text) : std::string();
  ast::Div div{std::move(attr), {}};
  div.content.push_back(code_block({}, strip_ansi(std::move(body))));
  return div;
}

ast::Block error_output(Json& output) {
  const std::string* name = string_member(output, "ename");
  const std::string* value = string_member(output, "evalue");
  ast::Attr attr = output_attr("error");
  attr.attrs.emplace_back("ename", name ? *name : std::string());
  attr.attrs.emplace_back("evalue", value ? *value : std::string());
  std::string traceback;
  if (const Json* tb = member(output, "traceback")) {
    if (tb->is_string()) {
      traceback = tb->get_ref<const std::string&>();
    } else if (tb->is_array()) {
      // Each string element gets its own line feed, so two elements "a" and "b" give two full
      // lines; elements that are not strings are skipped.
      for (const Json& line : *tb) {
        if (!line.is_string()) continue;
        traceback += line.get_ref<const std::string&>();
        traceback.push_back('\n');
      }
    }
  }
  ast::Div div{std::move(attr), {}};
  div.content.push_back(code_block({}, strip_ansi(std::move(traceback))));
  return div;
}

// Reads only the settings filed under the shown type: metadata {"image/png": {"width": 640}} gives
// a PNG the attribute width="640".
std::vector<std::pair<std::string, std::string>> image_attr(const Json& output, std::string_view mime) {
  std::vector<std::pair<std::string, std::string>> pairs;
  const Json* meta = member(output, "metadata");
  const Json* of_type = meta ? member(*meta, mime) : nullptr;
  if (!of_type || !of_type->is_object()) return pairs;
  for (const auto& [name, value] : of_type->get_ref<const Json::object_t&>())
    pairs.emplace_back(name, attribute_value(value));
  return pairs;
}

ast::Block non_image_block(std::string_view mime, Json& payload) {
  if (is_json_type(mime)) {
    ast::Attr attr;
    attr.classes = {"json"};
    std::string text;
    json_write(payload, text);
    return code_block(std::move(attr), std::move(text));
  }
  // Cutting five characters removes "text/", so "text/html" becomes the raw format "html".
  if (mime == "text/markdown" || mime == "text/latex" || mime == "text/html")
    return ast::RawBlock{std::string(mime.substr(5)), take_text(payload)};
  return code_block({}, strip_ansi(take_text(payload)));
}

// The member of the data bundle to show: an image or PDF first, then JSON, then the text
// kinds with plain text preferred.
Json::object_t::iterator choose(Json::object_t& data) {
  // Members come in byte order of their names, so a bundle with both "application/pdf" and
  // "image/png" shows the PDF.
  for (auto it = data.begin(); it != data.end(); ++it)
    if (is_image_type(it->first)) return it;
  for (auto it = data.begin(); it != data.end(); ++it)
    if (is_json_type(it->first)) return it;
  for (std::string_view kind : {"text/plain", "text/html", "text/latex", "text/markdown"}) {
    auto it = data.find(kind);
    if (it != data.end()) return it;
  }
  return data.end();
}

ast::Block result_output(Json& output, bool is_execute_result, brenk_core::media::MediaBag& media) {
  ast::Attr attr = output_attr(is_execute_result ? "execute_result" : "display_data");
  if (is_execute_result) {
    if (const Json* count = member(output, "execution_count"))
      if (auto n = as_integer(*count)) attr.attrs.emplace_back("execution_count", std::to_string(*n));
  }
  ast::Div div{std::move(attr), {}};
  Json* data = member(output, "data");
  // Without usable data the Div is still returned, empty, so the output keeps its place in the
  // cell.
  if (!data || !data->is_object()) return div;
  auto& bundle = data->get_ref<Json::object_t&>();
  auto chosen = choose(bundle);
  if (chosen == bundle.end()) return div;
  const std::string& mime = chosen->first;
  if (!is_image_type(mime)) {
    div.content.push_back(non_image_block(mime, chosen->second));
    return div;
  }
  // The order matters: the name is computed from the bytes before they move into the bag, and the
  // Image copies the name before it moves there too. The reference to the key stays good because
  // decoding changes only the member's value.
  std::vector<std::uint8_t> bytes = decode_payload(mime, chosen->second);
  std::string name = brenk_core::media::content_addressed_name(mime, bytes);
  ast::Attr image_attrs;
  image_attrs.attrs = image_attr(output, mime);
  ast::Image image{std::move(image_attrs), {}, ast::Target{name, {}}};
  media.insert(std::move(name), mime, std::move(bytes));
  ast::Para para;
  para.content.emplace_back(std::move(image));
  div.content.emplace_back(std::move(para));
  return div;
}

}  // namespace

std::string take_text(Json& value) {
  if (value.is_string()) return std::move(value.get_ref<std::string&>());
  std::string storage;
  // Strings were handled above, so whatever text there is has been joined in storage and the
  // returned view can be ignored.
  value_text(value, storage);
  return storage;
}

std::vector<std::uint8_t> decode_payload(std::string_view mime, Json& value) {
  // This empties the value, so the fallback for text that is not base64 has to use the local
  // string.
  std::string text = take_text(value);
  if (mime != "image/svg+xml") {
    if (auto bytes = brenk_core::media::base64::decode(text)) return std::move(*bytes);
  }
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// For ESC[31mred the scan steps over "[", passes "3" and "1" (codes below 64), ends the sequence
// at "m" (109) and keeps "red". A sequence cut off by the end of the text is dropped up to there.
std::string strip_ansi(std::string text) {
  if (text.find(kEscape) == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != kEscape) {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '[') {
      i += 2;
      while (i < text.size() && !(text[i] >= 64 && text[i] <= 126)) ++i;
      if (i < text.size()) ++i;  // the final character of the sequence
      continue;
    }
    ++i;  // a lone escape; what follows is read afresh
  }
  return out;
}

std::optional<ast::Block> output_block(Json& output, brenk_core::media::MediaBag& media) {
  const std::string* type = string_member(output, "output_type");
  if (!type) return std::nullopt;
  if (*type == "stream") return stream_output(output);
  if (*type == "error") return error_output(output);
  if (*type == "display_data") return result_output(output, false, media);
  if (*type == "execute_result") return result_output(output, true, media);
  return std::nullopt;
}

}  // namespace brenk_readers::ipynb
