// The toolkit services as the inline parser asks for them.
#include <algorithm>

#include "readers/commonmark/inline_parser.hpp"
#include "readers/commonmark/inline_toolkit.hpp"
#include "readers/emoji.hpp"
#include "base/text/entities.hpp"
#include "readers/commonmark/attr.hpp"

namespace brenk_readers::commonmark::inlines {

namespace toolkit {

// Adapts entity, emoji and attribute parsing to the result types the inline parser takes; adjacent
// attribute blocks are merged into one result, and the caller's reach is raised to the furthest
// point measured.
std::optional<std::string_view> named_entity(std::string_view name) {
  return brenk_base::entities::lookup_named(name);
}

std::optional<std::string_view> emoji(std::string_view name) { return emoji::lookup(name); }

}  // namespace toolkit

std::optional<Scanned> scan_entity(std::string_view s, std::size_t pos) {
  auto r = scan::scan_entity(s, pos);
  if (!r) return std::nullopt;
  return Scanned{std::move(r->first), r->second};
}

namespace {

bool glue_attr_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// How far a parse of one attribute block from `start` reads before it ends or gives up; the
// parse itself lives with the attribute grammar, this only measures it.
std::size_t attr_block_reach(std::string_view t, std::size_t start) {
  std::size_t i = start + 1;
  auto token = [&] {
    while (i < t.size() && !glue_attr_blank(t[i]) && t[i] != '}') ++i;
  };
  while (true) {
    while (i < t.size() && glue_attr_blank(t[i])) ++i;
    // The closing brace counts as read, hence i + 1; the min keeps the result within the text when
    // input ends first.
    if (i >= t.size() || t[i] == '}') return std::min(i + 1, t.size());
    std::size_t from = i;
    if (t[i] == '#' || t[i] == '.') {
      ++i;
      token();
      // A marker with no name ends the measure: for "{# a}" from 0, from is 1 and i is 2, so 2 is
      // returned.
      if (i == from + 1) return i;
      continue;
    }
    while (i < t.size() && !glue_attr_blank(t[i]) && t[i] != '=' && t[i] != '}') ++i;
    if (i == from || i >= t.size() || t[i] != '=') return std::min(i + 1, t.size());
    ++i;
    if (i < t.size() && (t[i] == '"' || t[i] == '\'')) {
      // A backslash takes the next character with it, so an escaped quote does not close the
      // value.
      char q = t[i++];
      while (i < t.size() && t[i] != q) i += (t[i] == '\\' && i + 1 < t.size()) ? 2 : 1;
      if (i >= t.size()) return t.size();
      ++i;
    } else {
      token();
    }
  }
}

}  // namespace

std::optional<ScannedAttr> scan_attr_blocks(std::string_view s, std::size_t pos,
                                            std::size_t& reach) {
  // Raised before the parse, so that a block that fails still counts towards reach.
  reach = std::max(reach, attr_block_reach(s, pos));
  auto first = attr::parse_attributes_bytes_with(s, pos, true);
  if (!first) return std::nullopt;
  ScannedAttr out{std::move(first->first), first->second};
  // Only blocks that touch are joined; one that fails to parse leaves end at its opening brace and
  // keeps the attributes merged so far.
  while (out.end < s.size() && s[out.end] == '{') {
    reach = std::max(reach, attr_block_reach(s, out.end));
    auto more = attr::parse_attributes_bytes_with(s, out.end, true);
    if (!more) break;
    attr::merge(out.attr, more->first);
    out.end = more->second;
  }
  if (out.attr.empty()) return std::nullopt;
  return out;
}

}  // namespace brenk_readers::commonmark::inlines
