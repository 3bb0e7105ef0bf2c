// The state of one DOCX conversion, shared by the package, block, table and inline steps.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "base/allowance.hpp"
#include "core/container/allowance.hpp"
#include "core/container/zip.hpp"
#include "core/media/media_bag.hpp"
#include "readers/docx/inline_builder.hpp"
#include "readers/heading_ids.hpp"
#include "readers/xml/xml.hpp"

namespace brenk_readers::docx {

namespace ast = brenk_ast::ast;
using xml::Element;

// Containers (tables, content controls) nest at most this deep; deeper content is dropped.
inline constexpr std::uint32_t kMaxBlockDepth = 128;
// Inline containers of a paragraph are entered only below this depth.
inline constexpr std::uint32_t kMaxInlineDepth = 128;
// The basedOn chain of a style is followed for at most this many styles.
inline constexpr std::size_t kMaxStyleChain = 33;
// The XML nesting limit of every part.
inline constexpr std::size_t kXmlDepth = 3072;

// A local name the converter asks for, written in its code: it holds no ':' (checked when the
// code is compiled), so a match needs no look for one, and the comparison with a name known
// then stays inline (a runtime name costs a call and a colon check per match).
struct Local {
  std::string_view name;
  consteval Local(const char* literal) : name(literal) {  // NOLINT: made from literals in place
    for (char c : name)
      if (c == ':') throw "a local name holds no ':'";
  }
};

// Whether the name after the last ':' of `qualified` is `local`.
[[gnu::always_inline]] inline bool named(std::string_view qualified, Local local) {
  const std::size_t n = local.name.size();
  if (qualified.size() < n || (qualified.size() > n && qualified[qualified.size() - n - 1] != ':')) return false;
  return xml::same_name({qualified.data() + qualified.size() - n, n}, local.name);
}

// The first child element of that local name (Element::child for a name known when compiled).
[[gnu::always_inline]] inline const Element* child_of(const Element& el, Local local) {
  for (const Element& n : el.children)
    if (!n.is_text && named(n.name, local)) return &n;
  return nullptr;
}

// The value of the first attribute of that local name (Element::attr likewise).
[[gnu::always_inline]] inline std::optional<std::string_view> attr_of(const Element& el, Local local) {
  for (const auto& [k, v] : el.attributes())
    if (named(k, local)) return v;
  return std::nullopt;
}

// Whether two texts (tag texts, tens of bytes) are equal: the sizes first, then the library's
// comparison of the bytes, without the three-way comparison's call around it.
inline bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

enum class Tri : std::uint8_t { Unset, Off, On };
// Order: bold, italic, underline, strike, superscript, subscript, small caps, highlight.
using Toggles = std::array<Tri, 8>;
enum Flag : std::size_t { kBold, kItalic, kUnderline, kStrike, kSuper, kSub, kSmallCaps, kHighlight };

struct StyleDef {
  std::string name;
  std::optional<std::string> based_on;
  Toggles toggles{};
  std::optional<std::int32_t> num_id;
  std::optional<std::int32_t> ilvl;
};

struct LevelDef {
  std::int32_t start = 1;
  std::optional<ast::ListNumberStyle> style;  // absent: a bullet level
  ast::ListNumberDelimiter delim = ast::ListNumberDelimiter::Period;
};

// A definition's levels by number: sorted, one entry per number (a handful of levels: one block
// instead of a tree node each).
using LevelMap = std::vector<std::pair<std::int32_t, LevelDef>>;

// One numbering instance: its abstract definition's levels, shared between all instances that
// name it, and the instance's own start overrides beside them.
struct NumberingInstance {
  std::shared_ptr<const LevelMap> levels;
  std::map<std::int32_t, std::int32_t> start_overrides;
  std::optional<LevelDef> level(std::int32_t ilvl) const;
};

// What a run's character style gives it, worked out once per style: code ("Verbatim Char" in
// its chain), the custom style's name for a span, and the toggles along its chain.
struct RunStyle {
  bool code = false;
  std::optional<std::string> custom;
  Toggles toggles{};
};

// What a paragraph's style gives it, worked out once per style: its name (as written and
// trimmed lower-case), its chain of based-on styles, the kind the first telling style in the chain
// makes it (with the heading level), and whether it is a custom style.
enum class ParaKind : std::uint8_t { Normal, Heading, Quote, Code, Caption };
struct ParaStyle {
  std::string name;
  std::string lower;
  std::vector<const StyleDef*> chain;
  ParaKind kind = ParaKind::Normal;
  std::int32_t level = 0;
  bool custom = false;
  bool compact = false;       // "Compact": its paragraphs are Plain
  bool front_matter = false;  // a title, subtitle, date, author or abstract at the start goes to the metadata
};

struct Rel {
  std::string target;
  bool external = false;
};

// Relationship ids are looked up for every link: a hash, asked with a view.
struct RelIdHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
};
using Rels = std::unordered_map<std::string, Rel, RelIdHash, std::equal_to<>>;

enum class SymbolFont : std::uint8_t;

// Notes may be converted again for every reference; together they may cost this many times the
// markup of the main, footnotes and endnotes parts, and at least kMinNoteAllowance.
inline constexpr std::uint64_t kNoteAllowanceFactor = 16;
inline constexpr std::uint64_t kMinNoteAllowance = std::uint64_t{8} << 20;
inline constexpr std::uint32_t kMaxNoteDepth = 8;

// The last style looked up by its id, and what it resolved to.
template <class T>
struct LastStyle {
  std::string id;
  const T* value = nullptr;
  const T* find(std::string_view asked) const { return value && xml::same_name(id, asked) ? value : nullptr; }
  void keep(std::string_view asked, const T& resolved) {
    id.assign(asked);
    value = &resolved;
  }
};

// The style elements (rStyle, pStyle) read last, by their unread tag texts, and the styles they
// named (null: none). Runs and paragraphs are mostly written alike, a few kinds taking turns (a
// link's runs among plain ones): an element whose text is one of these names the same style, and
// its attribute list is not read. The oldest entry makes room for a new one.
template <class T>
struct LastStyleTag {
  static constexpr std::size_t kKept = 4;
  struct Entry {
    std::string tag;
    bool set = false;
    const T* value = nullptr;
  };
  std::array<Entry, kKept> entries{};
  std::size_t next = 0;  // the entry replaced next
};

template <class T, class Resolve>
const T* style_by_tag(LastStyleTag<T>& last, const Element& el, Resolve&& resolve) {
  std::optional<std::string_view> raw = el.unread_tag();
  if (raw)
    for (const auto& entry : last.entries)
      if (entry.set && same_text(*raw, entry.tag)) return entry.value;
  const T* value = nullptr;
  if (auto id = attr_of(el, "val")) value = &resolve(*id);
  // Reading the list leaves the tag's text as it was.
  if (raw) {
    auto& entry = last.entries[last.next];
    last.next = (last.next + 1) % LastStyleTag<T>::kKept;
    entry.tag.assign(*raw);
    entry.set = true;
    entry.value = value;
  }
  return value;
}

// Values read from elements' attribute lists, kept by the elements' unread tag texts: runs and
// paragraphs repeat a few font lists and numbering elements over and over, and an element whose
// tag text is one of these has the value found then. The oldest entry makes room for a new one.
template <class V>
struct LastTagValues {
  static constexpr std::size_t kKept = 4;
  struct Entry {
    std::string tag;
    bool set = false;
    V value{};
  };
  std::array<Entry, kKept> entries{};
  std::size_t next = 0;  // the entry replaced next

  // The value of an element whose attributes are read by `read` (a tag text seen lately is not
  // read again).
  template <class Read>
  V of(const Element& el, Read&& read) {
    std::optional<std::string_view> raw = el.unread_tag();
    if (!raw) return read(el);
    for (const auto& entry : entries)
      if (entry.set && same_text(*raw, entry.tag)) return entry.value;
    auto& entry = entries[next];
    next = (next + 1) % kKept;
    entry.tag.assign(*raw);  // before the list is read (reading it leaves the text as it was)
    entry.set = true;
    entry.value = read(el);
    return entry.value;
  }
};
using LastFontTag = LastTagValues<std::optional<SymbolFont>>;

// What a run's properties make of it, kept by the properties' text: runs repeat a few property
// lists over and over, and one written byte for byte as a list seen lately formats its run alike
// (its style, toggles and symbol font are not looked up again). The oldest entry makes room.
struct RunProps {
  bool code = false;
  const std::string* custom = nullptr;  // the character style's name for a span (in run_styles)
  std::array<bool, 8> flags{};
  std::optional<SymbolFont> font;
};
struct LastRunProps {
  static constexpr std::size_t kKept = 4;
  // Longer property lists are not kept.
  static constexpr std::size_t kMaxText = 1024;
  struct Entry {
    std::string text;
    bool set = false;
    RunProps props;
  };
  std::array<Entry, kKept> entries{};
  std::size_t next = 0;  // the entry replaced next
};

// The text of a property list's children as written, from the first one's name through the end
// of the last one's tag, when it tells them all: each is an element without children whose tag
// is still unread, and each lies in the text right after the one before it ('<' between them), so
// equal texts are equal lists. Absent otherwise.
inline std::optional<std::string_view> props_text(const Element& props) {
  if (props.children.empty()) return std::nullopt;
  const char* from = props.children.front().name.data();
  const char* end = nullptr;
  for (const Element& c : props.children) {
    if (c.is_text || !c.children.empty() || c.name.empty()) return std::nullopt;
    const std::optional<std::string_view> tag = c.unread_tag();
    if (!tag || tag->data() != c.name.data() + c.name.size()) return std::nullopt;
    if (end && (c.name.data() != end + 1 || *end != '<')) return std::nullopt;
    end = tag->data() + tag->size();
    if (static_cast<std::size_t>(end - from) > LastRunProps::kMaxText) return std::nullopt;
  }
  return std::string_view(from, static_cast<std::size_t>(end - from));
}

struct Converter {
  const brenk_core::container::zip::Archive* parts = nullptr;
  brenk_core::media::MediaBag* media = nullptr;
  brenk_core::container::ParseAllowance* allowance = nullptr;
  Rels rels;
  std::map<std::string, StyleDef> styles;
  std::map<std::string, RunStyle, std::less<>> run_styles;    // by style id, filled as runs ask
  std::map<std::string, ParaStyle, std::less<>> para_styles;  // by style id, filled as paragraphs ask
  // Runs and paragraphs in a row mostly share their style: the last one asked for is kept (the
  // maps' entries never move or change once made).
  LastStyle<RunStyle> last_run_style;
  LastStyle<ParaStyle> last_para_style;
  LastStyleTag<RunStyle> last_run_style_tag;
  LastStyleTag<ParaStyle> last_para_style_tag;
  LastFontTag last_font_tag;
  LastRunProps last_run_props;
  LastTagValues<std::optional<std::int32_t>> last_num_id_tag;  // numId and ilvl of paragraphs
  LastTagValues<std::optional<std::int32_t>> last_ilvl_tag;
  std::map<std::int32_t, NumberingInstance> numbering;
  xml::Tree footnotes_tree;
  xml::Tree endnotes_tree;
  std::map<std::string, const Element*> footnotes;  // into the trees above
  std::map<std::string, const Element*> endnotes;
  heading_ids::IdRegistry ids;
  ast::MetaMap meta;
  std::vector<ast::Inlines> authors;
  std::vector<ast::Inlines> abstract_paras;
  std::uint32_t note_depth = 0;
  std::string main_name;              // the entry of the main part
  // What note conversions may still cost; a note too costly is left out, smaller ones still fit.
  brenk_base::Allowance note_allowance{0, brenk_base::Allowance::Short::Keep};
  std::map<std::string, std::uint64_t> note_sizes;  // per note ("f" or "e", then the id)
  std::uint32_t block_depth = 0;
  bool gfm_ids = false;
  bool ascii_ids = false;
  bool custom_styles = false;
  bool keep_empty_paras = false;
  bool front_matter = true;
  InlineStorage spare_inlines;  // the lists of the last paragraph's builder, kept for the next
  InlineStorage spare_link_inlines;  // and of the last link's

  std::pair<ast::MetaMap, ast::Blocks> run();

  // Package (convert.cpp).
  std::optional<xml::OwnedText> part_text(const std::string& name);  // as UTF-8; absent when missing
  xml::Tree parse_part(const std::string& name);
  // The internal relationships whose target `fits`, in the order of their ids (where a part
  // named by several is looked for, the first id that gives one wins).
  std::vector<const Rel*> rels_in_id_order(const std::function<bool(const Rel&)>& fits) const;
  xml::Tree typed_part(std::string_view kind, const std::string& default_name, std::string* found_name = nullptr);
  // The same choice of part for a reader of its text that tells whether the text held an element.
  void read_typed_part(std::string_view kind, const std::string& default_name,
                       const std::function<bool(xml::OwnedText)>& read);

  // Styles and numbering (styles.cpp).
  void read_styles(const Element& root);
  // The numbering part's text, read as it is parsed; false when it holds no element.
  bool read_numbering(xml::OwnedText text);
  std::vector<const StyleDef*> style_chain(std::string_view style_id) const;
  const RunStyle& run_style(std::string_view style_id);
  const RunStyle& run_style_of(std::string_view style_id);
  const ParaStyle& para_style(std::string_view style_id);
  const ParaStyle& para_style_of(std::string_view style_id);  // without the last one kept

  // Blocks and tables (blocks.cpp, tables.cpp).
  ast::Blocks convert_blocks(const Element& container);
  // The blocks of the main part's body; false when the text holds no element.
  bool convert_body(xml::OwnedText text, ast::Blocks& out);
  std::optional<ast::Block> convert_table(const Element& tbl);

  // Inlines (inline.cpp).
  ast::Inlines paragraph_inlines(const Element& p);
  void walk_inlines(const Element& el, InlineBuilder& b, std::uint32_t depth);
  void run_child(const Element& e, const RunFmt& fmt, std::optional<SymbolFont> font, InlineBuilder& b);
  RunProps run_props(const Element& rpr);

  // Links, images and notes (media.cpp).
  void push_hyperlink(const Element& link, InlineBuilder& b, std::uint32_t depth);
  void push_image(const Element& drawing, InlineBuilder& b);
  std::optional<ast::Inline> convert_note(const Element& ref, bool endnote);
};

std::string normalize_part(std::string_view target, std::string_view base);
void index_notes(const Element& root, std::string_view element_name, std::map<std::string, const Element*>& map);

// Styles (styles.cpp).
std::optional<std::int32_t> parse_int(std::string_view text);
Toggles read_toggles(const Element& rpr);
std::optional<std::int32_t> heading_level(std::string_view lower_name);
bool is_builtin_style(std::string_view lower_name);
std::string style_class(std::string_view name);
ast::Attr custom_style_attr(std::string_view name);
// The name trimmed of white space and lower-cased.
std::string lower_name(std::string_view name);
// The value of the first attribute named `val` of the first child `local`.
inline std::optional<std::string_view> child_val(const Element& el, Local local) {
  const Element* c = child_of(el, local);
  if (!c) return std::nullopt;
  return attr_of(*c, "val");
}

// Media (media.cpp).
std::string normalize_target(std::string_view target);
std::string mime_for(std::string_view path);
std::string emu_to_inches(std::int64_t emu);
ast::Attr image_attr(const Element& el);
ast::Inlines tokenize_inlines(std::string_view text);
// Elements plus text bytes of an element's subtree, counted without recursion.
std::uint64_t markup_size(const Element& el);

// Symbol fonts (symbols.cpp): text set in Symbol or Wingdings read as the characters it shows.
enum class SymbolFont : std::uint8_t { Symbol, Wingdings };
std::optional<SymbolFont> symbol_font(const Element& rpr, LastFontTag& last);
std::string substitute(SymbolFont font, std::string_view text);

// Office math (omml.cpp): the TeX of an "oMath" element's children.
std::string omml_to_tex(const Element& omath);

// Inlines (inline.cpp).
std::string code_paragraph_text(const Element& p);

}  // namespace brenk_readers::docx
