#include "writers/html/xml_ids.hpp"

#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/media/media.hpp"
#include "writers/common/html_attr.hpp"
#include "writers/common/xml_name.hpp"

namespace brenk_writers::html::xml_ids {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One attribute value of the page that may change: its place and what it is.
struct Value {
  std::size_t begin, end;  // the text between the quotation marks
  bool id;                 // an id (else an href)
};

// The id and href values of the start tags in text[from..]. Text and attribute values are
// escaped, so every "<" starts markup and every '"' delimits a value; comments are passed over.
std::vector<Value> scan(std::string_view text, std::size_t from, bool hrefs) {
  std::vector<Value> values;
  std::size_t i = from;
  while ((i = text.find('<', i)) != std::string_view::npos) {
    if (text.compare(i, 4, "<!--") == 0) {
      std::size_t close = text.find("-->", i + 4);
      if (close == std::string_view::npos) break;
      i = close + 3;
      continue;
    }
    ++i;
    if (i >= text.size() || text[i] == '/' || text[i] == '!' || text[i] == '?') continue;
    while (i < text.size() && !blank(text[i]) && text[i] != '>' && text[i] != '/') ++i;
    for (;;) {
      while (i < text.size() && (blank(text[i]) || text[i] == '/')) ++i;
      if (i >= text.size() || text[i] == '>' || text[i] == '<') break;
      std::size_t name = i;
      while (i < text.size() && text[i] != '=' && !blank(text[i]) && text[i] != '>') ++i;
      std::string_view key = text.substr(name, i - name);
      if (i + 1 >= text.size() || text[i] != '=' || text[i + 1] != '"') break;
      std::size_t open = i + 2;
      std::size_t close = text.find('"', open);
      if (close == std::string_view::npos) return values;
      if (key == "id") values.push_back(Value{open, close, true});
      else if (hrefs && key == "href" && close > open && text[open] == '#') values.push_back(Value{open, close, false});
      i = close + 1;
    }
  }
  return values;
}

// Attribute values as the renderer escapes them: "&", "<", ">", '"' and the apostrophe.
std::string unescape_value(std::string_view v) {
  static constexpr std::pair<std::string_view, char> kRefs[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (c == '&') {
      for (const auto& [ref, ch] : kRefs) {
        if (v.compare(i, ref.size(), ref) == 0) {
          c = ch;
          i += ref.size() - 1;
          break;
        }
      }
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace

void settle(std::string& out, std::size_t from, raw_xml::Dialect dialect) {
  const bool hrefs = dialect != raw_xml::Dialect::Xhtml5;
  std::vector<Value> values = scan(out, from, hrefs);
  if (values.empty()) return;
  // The ids the page keeps, and what each value becomes (nullopt: the attribute goes).
  std::unordered_set<std::string> ids;
  std::vector<std::optional<std::string>> replaced(values.size());
  bool changed = false;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const Value& v = values[k];
    if (!v.id) continue;
    std::string_view raw = std::string_view(out).substr(v.begin, v.end - v.begin);
    std::string id = raw_xml::id_for(unescape_value(raw), dialect);
    if (!ids.insert(id).second) {
      changed = true;
      continue;  // an earlier element has it
    }
    std::string written = common::html_attr::escape_html_attr(id);
    if (written != raw) changed = true;
    replaced[k] = std::move(written);
  }
  for (std::size_t k = 0; k < values.size(); ++k) {
    const Value& v = values[k];
    if (v.id) continue;
    std::string_view raw = std::string_view(out).substr(v.begin + 1, v.end - v.begin - 1);
    std::string fragment = unescape_value(raw);
    std::string target = raw_xml::id_for(fragment, dialect);
    if (!ids.count(target) && fragment.find('%') != std::string::npos) {
      std::string decoded = raw_xml::id_for(brenk_core::media::percent_decode(fragment), dialect);
      if (ids.count(decoded)) target = std::move(decoded);
    }
    std::string written = "#" + common::html_attr::escape_html_attr(target);
    if (written != std::string_view(out).substr(v.begin, v.end - v.begin)) changed = true;
    replaced[k] = std::move(written);
  }
  if (!changed) return;
  std::string result;
  result.reserve(out.size());
  result.append(out, 0, from);
  std::size_t at = from;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const Value& v = values[k];
    if (v.id && !replaced[k]) {
      // Drop ` id="..."` with the blank before it.
      std::size_t start = v.begin - 4;
      while (start > at && blank(out[start - 1])) --start;
      result.append(out, at, start - at);
      at = v.end + 1;
      continue;
    }
    result.append(out, at, v.begin - at);
    result.append(*replaced[k]);
    at = v.end;
  }
  result.append(out, at, std::string::npos);
  out = std::move(result);
}

}  // namespace brenk_writers::html::xml_ids
