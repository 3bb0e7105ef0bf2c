// The toolkit services as the inline parser asks for them.
#include "readers/commonmark/inline_parser.hpp"
#include "readers/commonmark/inline_toolkit.hpp"
#include "readers/emoji.hpp"
#include "readers/entities.hpp"
#include "readers/commonmark/attr.hpp"

namespace brenk_readers::commonmark::inlines {

namespace toolkit {

std::optional<std::string_view> named_entity(std::string_view name) {
  return entities::lookup_named(name);
}

std::optional<std::string_view> emoji(std::string_view name) { return emoji::lookup(name); }

}  // namespace toolkit

std::optional<Scanned> scan_entity(std::string_view s, std::size_t pos) {
  auto r = scan::scan_entity(s, pos);
  if (!r) return std::nullopt;
  return Scanned{std::move(r->first), r->second};
}

std::optional<ScannedAttr> scan_attr_blocks(std::string_view s, std::size_t pos) {
  auto first = attr::parse_attributes_bytes_with(s, pos, true);
  if (!first) return std::nullopt;
  ScannedAttr out{std::move(first->first), first->second};
  while (out.end < s.size() && s[out.end] == '{') {
    auto more = attr::parse_attributes_bytes_with(s, out.end, true);
    if (!more) break;
    attr::merge(out.attr, more->first);
    out.end = more->second;
  }
  if (out.attr.empty()) return std::nullopt;
  return out;
}

}  // namespace brenk_readers::commonmark::inlines
