// The state of one ODT conversion, shared by the package, style, block, inline and table steps.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "ast/ast.hpp"
#include "base/allowance.hpp"
#include "core/container/allowance.hpp"
#include "core/container/zip.hpp"
#include "core/media/media_bag.hpp"
#include "readers/heading_ids.hpp"
#include "readers/table_fill.hpp"
#include "readers/xml/xml.hpp"

namespace brenk_readers::odt {

namespace ast = brenk_ast::ast;
using xml::Element;

// The XML nesting limit of every part.
inline constexpr std::size_t kXmlDepth = 3072;
// Blocks, lists, sections, spans, links, notes and frames nest at most this deep; deeper
// block content is dropped and deeper inline content is read as its plain text.
inline constexpr std::uint32_t kMaxDepth = 256;
// A paragraph style chain is followed for at most this many lookups.
inline constexpr std::size_t kMaxStyleChain = 64;
// The spaces one "s" element may ask for.
inline constexpr std::uint64_t kMaxSpaceCount = 100000;
// The spaces of all "s" counts of a document: this many per byte of content.xml, at least the
// minimum; once spent, every "s" gives one space.
inline constexpr std::uint64_t kSpacesPerByte = 1;
inline constexpr std::uint64_t kMinSpaceAllowance = std::uint64_t{1} << 20;
// The TeX text of all formula copies of a document: this many per byte of the package, at
// least the minimum; past it a frame goes on to its replacement picture.
inline constexpr std::uint64_t kMathBytesPerByte = 16;
inline constexpr std::uint64_t kMinMathAllowance = std::uint64_t{16} << 20;
// Tables have at most this many columns.
inline constexpr std::int64_t kMaxColumns = 10000;

enum class TextPosition : std::uint8_t { Normal, Superscript, Subscript };

struct TextProps {
  bool bold = false;
  bool italic = false;
  bool strikeout = false;
  bool code = false;
  TextPosition position = TextPosition::Normal;
};

struct ParaStyle {
  std::optional<double> margin_left;
  std::optional<std::string> parent;
  bool code = false;
};

struct Bullet {};
struct Numbered {
  ast::ListNumberStyle style = ast::ListNumberStyle::Decimal;
  ast::ListNumberDelimiter delimiter = ast::ListNumberDelimiter::DefaultDelim;
  std::int32_t start = 1;
};
using LevelStyle = std::variant<Bullet, Numbered>;

// A list style's levels: set in the order written, then ordered by level once, where a level
// set twice keeps its last style (one array per style instead of a tree node per level).
struct ListStyle {
  std::vector<std::pair<std::int32_t, LevelStyle>> levels;  // by level once ordered

  void set(std::int32_t level, const LevelStyle& style) { levels.emplace_back(level, style); }
  void order() {
    std::stable_sort(levels.begin(), levels.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Of the entries of one level, the last set stands.
    std::size_t w = 0;
    for (std::size_t r = 0; r < levels.size(); ++r) {
      if (w > 0 && levels[w - 1].first == levels[r].first) {
        levels[w - 1].second = levels[r].second;
        continue;
      }
      if (w != r) levels[w] = levels[r];
      ++w;
    }
    levels.resize(w);
  }
};

using Parts = brenk_core::container::zip::Archive;

// Whether two texts are equal: the lengths first, then one comparison of the bytes, kept inline
// (the library's three-way comparison costs a call and more for the style names looked up for
// every paragraph and span).
inline bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// Styles by name, looked up by a view for every paragraph and span: a document may declare
// thousands of automatic styles whose names share a prefix ("P1" ... "P4000").
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class V>
using StyleMap = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

struct Converter {
  // The heading being converted, whose text's slug a bookmark in it is compared with: worked out
  // the first time a bookmark asks (most headings hold none).
  // The slug is kept with the text it was made from: the heading's own identifier is made from
  // its inlines' plain text, mostly the same text.
  const Element* heading = nullptr;
  std::string heading_text_;
  std::optional<std::string> heading_slug_;
  const std::string* heading_slug() {
    if (!heading) return nullptr;
    if (!heading_slug_) {
      heading_text_ = heading->text();
      heading_slug_ = ast::slug(heading_text_);
    }
    return &*heading_slug_;
  }
  const Parts* parts = nullptr;
  brenk_core::media::MediaBag* media = nullptr;
  StyleMap<TextProps> text_styles;
  StyleMap<ParaStyle> para_styles;
  StyleMap<ListStyle> list_styles;
  heading_ids::IdRegistry ids;
  std::map<std::string, std::string, std::less<>> bookmarks;
  std::map<std::string, std::string, std::less<>> reference_marks;

  // Bounds on what hostile input may ask for.
  brenk_core::container::ParseAllowance* allowance = nullptr;
  brenk_base::Allowance space_allowance{kMinSpaceAllowance, brenk_base::Allowance::Short::Keep};
  brenk_base::Allowance math_allowance{kMinMathAllowance};  // spent by a formula that does not fit
  std::optional<table_fill::FillAllowance> fill;
  std::map<std::string, std::optional<std::string>, std::less<>> formula_cache;
  std::uint32_t depth = 0;

  // What a paragraph's style chain gives: whether it is code, and its nearest left margin.
  struct ParaLook {
    bool code = false;
    std::optional<double> margin;
  };
  const ParaLook& para_look(std::string_view style_name);
  // A text style's properties (null when there is none of that name).
  const TextProps* text_props(std::string_view style_name);
  // The last few of each looked up, by name (paragraph styles take turns: body text, code, list
  // text); forgotten when styles are indexed.
  static constexpr std::size_t kRecentStyles = 4;
  struct RecentPara {
    std::string name;
    ParaLook look;
    bool resolved = false;
  };
  struct RecentText {
    std::string name;
    const TextProps* props = nullptr;
    bool resolved = false;
  };
  std::array<RecentPara, kRecentStyles> recent_para_;
  std::array<RecentText, kRecentStyles> recent_text_;
  std::size_t next_para_ = 0, next_text_ = 0;  // the entry replaced next

  ast::Blocks run();
  void index_styles(const Element& root);
  xml::Tree parse_part(const std::string& name);
  xml::OwnedText part_text(const std::string& name);  // the entry, which must exist, as UTF-8

  // Blocks (blocks.cpp).
  ast::Blocks convert_blocks(const Element& element, std::int32_t level,
                             const std::optional<std::string>& list_style, bool in_list);
  ast::Block convert_list(const Element& list, std::int32_t level, const std::optional<std::string>& inherited);

  // Tables (tables.cpp).
  ast::Block convert_table(const Element& table);
  ast::Row convert_row(const Element& row);
  void square_rows(std::vector<ast::Row>& rows, std::int64_t columns);

  // Inlines (inline.cpp).
  ast::Inlines convert_inlines(const Element& element);
  // The spaces an "s" element stands for, its count charged to the document's allowance.
  std::uint64_t space_count(const Element& s);
  // Whether the plain text of an element's content can be written straight from the tree
  // (text, spaces, breaks, marks and spans of those); write_plain then gives what the plain
  // text of its converted inlines would be, with the same allowance spent.
  bool plain_only(const Element& element) const;
  void write_plain(const Element& element, std::string& out);
  // Whether two texts meet somewhere in what was added (they are then joined).
  bool convert_children(const Element& element, ast::Inlines& out);
  // Whether two texts may meet inside what was added (they are then to be joined).
  bool convert_inline_element(const Element& element, ast::Inlines& out);
  bool convert_mark(const Element& e, std::string_view local, ast::Inlines& out);
  void convert_frame(const Element& frame, ast::Inlines& out);
  std::optional<ast::Inline> image_from_frame(const Element& frame, ast::Inlines description, std::string title);
  std::optional<std::pair<const Element*, ast::Inlines>> figure_image(const Element& text_box);
  const std::optional<std::string>& formula_tex(const Element& object);
};

// The blocks of one container, child by child: paragraphs of code and of quotation gather into
// one block until something else comes.
class BlockRun {
 public:
  BlockRun(Converter& c, std::int32_t level, const std::optional<std::string>& list_style, bool in_list);
  void child(const Element& node);
  ast::Blocks finish();

 private:
  void flush_both();
  Converter& c_;
  std::int32_t level_;
  const std::optional<std::string>& list_style_;
  bool in_list_;
  ast::Blocks blocks_;
  // The code lines gathered so far, each after a line end but the first, straight in the text
  // their block will hold.
  std::string code_;
  bool code_open_ = false;
  std::string& next_code_line();
  ast::Blocks quote_;
};

// Entering one level of nesting; `ok` is false past kMaxDepth.
class DepthGuard {
 public:
  explicit DepthGuard(std::uint32_t& depth) : depth_(depth), ok_(depth < kMaxDepth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  bool ok() const { return ok_; }

 private:
  std::uint32_t& depth_;
  bool ok_;
};

// Support (support.cpp).
std::string decode_style_name(std::string_view name);
std::optional<double> parse_length(std::string_view text);
TextProps read_text_props(std::string_view decoded_name, const Element& style);
std::optional<std::int32_t> parse_i32(std::string_view text);
std::optional<std::int64_t> parse_i64(std::string_view text);
std::optional<std::uint32_t> parse_u32(std::string_view text);
void push_text(ast::Inlines& out, std::string_view text);
// The number of inlines push_text makes of `text`, where the text holds no control bytes (they
// are counted as spaces here: the count only sizes lists).
std::size_t text_inline_count(std::string_view text);
// The plain text of what push_text would make of `text`: a run of white space is a space, or a
// line break when it holds one.
void append_plain(std::string& out, std::string_view text);
void coalesce_text(ast::Inlines& inlines);
void collect_plain(const ast::Inlines& inlines, std::string& out);
std::string inlines_to_plain(const ast::Inlines& inlines);
// `inlines` inside the wrappers `props` asks for (strikeout innermost, then strong, emphasis and
// the text position), added to `out`.
void push_wrapped(ast::Inlines& out, const TextProps& props, ast::Inlines inlines);
ast::Inline empty_span(std::string identifier);
std::string intern_anchor(std::map<std::string, std::string, std::less<>>& map, heading_ids::IdRegistry& ids,
                          std::string_view name, std::string_view base);
std::string formula_part_path(std::string_view href);
std::optional<const Element*> figure_paragraph(const Element& p);
ast::Blocks compact(ast::Blocks blocks);
// The code lines gathered in `code` (when `open`) as one code block; `code` is left empty.
void flush_code(ast::Blocks& blocks, std::string& code, bool& open);
void flush_quote(ast::Blocks& blocks, ast::Blocks& quote);

}  // namespace brenk_readers::odt
