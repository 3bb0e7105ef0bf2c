#include "readers/html/classify.hpp"

#include <algorithm>
#include <array>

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

template <class Rows>
auto find_row(const Rows& rows, std::string_view name) {
  auto it = std::lower_bound(rows.begin(), rows.end(), name,
                             [](const auto& r, std::string_view n) { return r.name < n; });
  return it != rows.end() && it->name == name ? &*it : nullptr;
}

}  // namespace

std::optional<BlockKind> block_kind(std::string_view name) {
  if (const auto* r = find_row(kBlocks, name)) return r->kind;
  return std::nullopt;
}

InlineClass inline_kind(std::string_view name) {
  if (const auto* r = find_row(kInlines, name)) return r->cls;
  return {};
}

bool is_raw_block_tag(std::string_view name) {
  return std::binary_search(kRawBlockNames.begin(), kRawBlockNames.end(), name);
}

}  // namespace brenk_readers::html::classify
