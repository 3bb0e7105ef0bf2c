#include "readers/html/classify.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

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

// Asked for every element the converter meets: rows are found by their first letter and length
// (a few rows at most share both), then by their other bytes, with no call to a comparison.
template <class Rows>
struct Index {
  static constexpr std::size_t kLongest = 10;  // "blockquote", "figcaption"
  static constexpr std::size_t kShared = 8;    // rows with one first letter and length ("h1".."h6", "hr")
  static constexpr std::uint8_t kNone = 0xFF;

  const Rows& rows;
  // The rows of each first letter and length, in order, kNone after the last.
  std::array<std::array<std::uint8_t, kShared>, 26 * (kLongest + 1)> bucket{};
  bool fits = true;  // every row has a bucket with room

  constexpr explicit Index(const Rows& r) : rows(r) {
    for (auto& b : bucket) b.fill(kNone);
    for (std::size_t row = 0; row < rows.size(); ++row) {
      std::string_view n = name_of(rows[row]);
      if (n.empty() || n.size() > kLongest || n[0] < 'a' || n[0] > 'z') {
        fits = false;
        continue;
      }
      auto& b = bucket[static_cast<std::size_t>(n[0] - 'a') * (kLongest + 1) + n.size()];
      std::size_t k = 0;
      while (k < kShared && b[k] != kNone) ++k;
      if (k == kShared) fits = false;
      else b[k] = static_cast<std::uint8_t>(row);
    }
  }

  // The position of the row named `name`, or rows.size().
  std::size_t find(std::string_view name) const {
    if (name.empty() || name.size() > kLongest || name[0] < 'a' || name[0] > 'z') return rows.size();
    const auto& b = bucket[static_cast<std::size_t>(name[0] - 'a') * (kLongest + 1) + name.size()];
    for (std::size_t k = 0; k < kShared && b[k] != kNone; ++k) {
      std::string_view r = name_of(rows[b[k]]);
      bool same = true;
      for (std::size_t j = 1; j < r.size() && same; ++j) same = r[j] == name[j];
      if (same) return b[k];
    }
    return rows.size();
  }
};

constexpr Index kBlockIndex(kBlocks);
constexpr Index kInlineIndex(kInlines);
constexpr Index kRawBlockIndex(kRawBlockNames);
// Every row starts with a lower-case letter and has room in its bucket, so the index reaches
// them all.
static_assert(kBlockIndex.fits && kInlineIndex.fits && kRawBlockIndex.fits);

}  // namespace

std::optional<BlockKind> block_kind(std::string_view name) {
  // Most blocks of a page are paragraphs.
  if (name.size() == 1 && name[0] == 'p') return BlockKind{BlockKind::Paragraph};
  std::size_t i = kBlockIndex.find(name);
  if (i != kBlocks.size()) return kBlocks[i].kind;
  return std::nullopt;
}

InlineClass inline_kind(std::string_view name) {
  // Word processors wrap nearly every run of text in a span: settled before the index is asked.
  if (name.size() == 4 && std::memcmp(name.data(), "span", 4) == 0) return {InlineKind::Span};
  std::size_t i = kInlineIndex.find(name);
  if (i != kInlines.size()) return kInlines[i].cls;
  return {};
}

bool is_raw_block_tag(std::string_view name) {
  return kRawBlockIndex.find(name) != kRawBlockNames.size();
}

}  // namespace brenk_readers::html::classify
