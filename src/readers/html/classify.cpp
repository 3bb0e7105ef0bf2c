#include "readers/html/classify.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace brenk_readers::html::classify {

namespace {

struct BlockRow { std::string_view name; BlockKind kind; };
using B = BlockKind;
constexpr std::array<BlockRow, 20> kBlocks{{
    {"aside", {B::Division, 0, true}},
    {"blockquote", {B::BlockQuote}},
    {"div", {B::Division, 0, false}},
    {"dl", {B::DefinitionList}},
    {"figure", {B::Figure}},
    {"h1", {B::Heading, 1}},
    {"h2", {B::Heading, 2}},
    {"h3", {B::Heading, 3}},
    {"h4", {B::Heading, 4}},
    {"h5", {B::Heading, 5}},
    {"h6", {B::Heading, 6}},
    {"header", {B::Division, 0, true}},
    {"hr", {B::Rule}},
    {"menu", {B::BulletList}},
    {"ol", {B::OrderedList}},
    {"p", {B::Paragraph}},
    {"pre", {B::Preformatted}},
    {"section", {B::Division, 0, true}},
    {"table", {B::Table}},
    {"ul", {B::BulletList}},
}};

struct InlineRow { std::string_view name; InlineClass cls; };
using I = InlineKind;
constexpr std::array<InlineRow, 29> kInlines{{
    {"a", {I::Anchor}},
    {"abbr", {I::TaggedSpan}},
    {"b", {I::Strong}},
    {"bdo", {I::DirectionalSpan}},
    {"br", {I::Break}},
    {"code", {I::Code}},
    {"del", {I::Strikeout}},
    {"dfn", {I::TaggedSpan}},
    {"em", {I::Emphasis}},
    {"i", {I::Emphasis}},
    {"img", {I::Image}},
    {"input", {I::Input}},
    {"ins", {I::Underline}},
    {"kbd", {I::TaggedSpan}},
    {"mark", {I::TaggedSpan}},
    {"q", {I::Quote}},
    {"s", {I::Strikeout}},
    {"samp", {I::Code, "sample"}},
    {"script", {I::Script}},
    {"small", {I::TaggedSpan}},
    {"span", {I::Span}},
    {"strike", {I::Strikeout}},
    {"strong", {I::Strong}},
    {"style", {I::Style}},
    {"sub", {I::Subscript}},
    {"sup", {I::Superscript}},
    {"tt", {I::Code}},
    {"u", {I::Underline}},
    {"var", {I::Code, "variable"}},
}};

constexpr std::array<std::string_view, 25> kRawBlockNames{
    "address", "article", "audio",  "button",   "canvas",   "caption", "center",
    "colgroup", "details", "dir",   "fieldset", "figcaption", "footer", "form",
    "hgroup",  "iframe",  "map",    "nav",      "noscript", "object",  "output",
    "progress", "summary", "svg",   "video"};

template <class Rows>
constexpr bool sorted_rows(const Rows& rows) {
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (!(rows[i - 1].name < rows[i].name)) return false;
  return true;
}
static_assert(sorted_rows(kBlocks), "block rows must stay sorted");
static_assert(sorted_rows(kInlines), "inline rows must stay sorted");
static_assert(std::is_sorted(kRawBlockNames.begin(), kRawBlockNames.end()));

constexpr std::string_view name_of(std::string_view name) { return name; }
template <class Row>
constexpr std::string_view name_of(const Row& row) { return row.name; }

// Asked for every element the converter meets: rows are found by their first letter (sorted rows
// that share one are together), then by length and bytes, with no call to a comparison.
template <class Rows>
struct Index {
  const Rows& rows;
  std::array<std::uint8_t, 27> first{};  // rows starting with letter k: first[k] .. first[k + 1]

  constexpr explicit Index(const Rows& r) : rows(r) {
    std::size_t row = 0;
    for (std::size_t k = 0; k < 26; ++k) {
      first[k] = static_cast<std::uint8_t>(row);
      while (row < rows.size() && name_of(rows[row])[0] == static_cast<char>('a' + k)) ++row;
    }
    first[26] = static_cast<std::uint8_t>(row);
  }

  // The position of the row named `name`, or rows.size().
  std::size_t find(std::string_view name) const {
    if (name.empty() || name[0] < 'a' || name[0] > 'z') return rows.size();
    const std::size_t k = static_cast<std::size_t>(name[0] - 'a');
    for (std::size_t i = first[k]; i < first[k + 1]; ++i) {
      std::string_view r = name_of(rows[i]);
      if (r.size() != name.size()) continue;
      bool same = true;
      for (std::size_t j = 1; j < r.size() && same; ++j) same = r[j] == name[j];
      if (same) return i;
    }
    return rows.size();
  }
};

constexpr Index kBlockIndex(kBlocks);
constexpr Index kInlineIndex(kInlines);
constexpr Index kRawBlockIndex(kRawBlockNames);
// Every row starts with a lower-case letter (in order), so the index reaches them all.
static_assert(kBlockIndex.first[26] == kBlocks.size() && kInlineIndex.first[26] == kInlines.size() &&
              kRawBlockIndex.first[26] == kRawBlockNames.size());

}  // namespace

std::optional<BlockKind> block_kind(std::string_view name) {
  std::size_t i = kBlockIndex.find(name);
  if (i != kBlocks.size()) return kBlocks[i].kind;
  return std::nullopt;
}

InlineClass inline_kind(std::string_view name) {
  std::size_t i = kInlineIndex.find(name);
  if (i != kInlines.size()) return kInlines[i].cls;
  return {};
}

bool is_raw_block_tag(std::string_view name) {
  return kRawBlockIndex.find(name) != kRawBlockNames.size();
}

}  // namespace brenk_readers::html::classify
