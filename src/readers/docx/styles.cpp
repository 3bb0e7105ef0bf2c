// The styles and numbering parts, and the small readers of names and numbers they share.
#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "base/unicode/case.hpp"
#include "readers/docx/converter.hpp"

namespace brenk_readers::docx {

namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ws(s.back())) s.remove_suffix(1);
  return s;
}

// Sorted for binary search.
constexpr std::array<std::string_view, 18> kBuiltin{
    "abstract", "author", "block quote", "block text", "body text", "compact", "date",
    "first paragraph", "footnote reference", "footnote text", "hyperlink", "intense quote",
    "normal", "quote", "source code", "subtitle", "title", "verbatim char"};
static_assert(std::is_sorted(kBuiltin.begin(), kBuiltin.end()));

Tri switch_value(const Element& e) {
  auto v = attr_of(e, "val");
  if (!v) return Tri::On;
  return (xml::same_name(*v, "0") || xml::same_name(*v, "off") || xml::same_name(*v, "none") || xml::same_name(*v, "false")) ? Tri::Off : Tri::On;
}

}  // namespace

std::optional<std::int32_t> parse_int(std::string_view text) {
  text = trim(text);
  bool neg = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    neg = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (neg) v = -v;
  if (v > std::numeric_limits<std::int32_t>::max() || v < std::numeric_limits<std::int32_t>::min()) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

Toggles read_toggles(const Element& rpr) {
  Toggles t{};
  for (const auto& n : rpr.children) {
    const Element* e = n.element();
    if (!e || e->name.empty()) continue;
    // The names asked for end in different bytes (but the two strikes): the last byte picks the
    // one name to compare, and the name is not first searched for its prefix.
    const std::string_view q = e->name;
    switch (q.back()) {
      case 'b':
        if (named(q, "b")) t[kBold] = switch_value(*e);
        break;
      case 'i':
        if (named(q, "i")) t[kItalic] = switch_value(*e);
        break;
      case 'u':
        if (named(q, "u")) t[kUnderline] = switch_value(*e);
        break;
      case 'e':
        if (named(q, "strike") || named(q, "dstrike")) t[kStrike] = switch_value(*e);
        break;
      case 's':
        if (named(q, "smallCaps")) t[kSmallCaps] = switch_value(*e);
        break;
      case 't':
        if (named(q, "highlight")) t[kHighlight] = switch_value(*e);
        break;
      case 'n':
        if (named(q, "vertAlign")) {
          auto v = attr_of(*e, "val");
          if (v && *v == "superscript") t[kSuper] = Tri::On;
          else if (v && *v == "subscript") t[kSub] = Tri::On;
          else t[kSuper] = t[kSub] = Tri::Off;
        }
        break;
      default: break;
    }
  }
  return t;
}

void Converter::read_styles(const Element& root) {
  for (const auto& n : root.children) {
    const Element* e = n.element();
    if (!e || !named(e->name, "style")) continue;
    auto id = attr_of(*e, "styleId");
    if (!id) continue;
    StyleDef s;
    if (auto v = child_val(*e, "name")) s.name = std::string(*v);
    if (auto v = child_val(*e, "basedOn")) s.based_on = std::string(*v);
    if (const Element* rpr = child_of(*e, "rPr")) s.toggles = read_toggles(*rpr);
    if (const Element* ppr = child_of(*e, "pPr"))
      if (const Element* numpr = child_of(*ppr, "numPr")) {
        if (auto v = child_val(*numpr, "numId")) s.num_id = parse_int(*v);
        if (auto v = child_val(*numpr, "ilvl")) s.ilvl = parse_int(*v);
      }
    styles.insert_or_assign(std::string(*id), std::move(s));
  }
}

std::vector<const StyleDef*> Converter::style_chain(std::string_view style_id) const {
  std::vector<const StyleDef*> out;
  auto it = styles.find(std::string(style_id));
  while (it != styles.end() && out.size() < kMaxStyleChain) {
    out.push_back(&it->second);
    if (!it->second.based_on) break;
    it = styles.find(*it->second.based_on);
  }
  return out;
}

namespace {

// The "val" of the level's first child of one name, kept with the unread text of that child's tag:
// the levels of a numbering part are mostly written alike ("<w:numFmt w:val="bullet"/>" in level
// after level), and a child whose tag text is the one seen last has the value found then. Both
// are copies: the part is read one definition at a time, and what an earlier one pointed into is
// gone.
struct LevelValue {
  std::string tag;
  std::optional<std::string> val;
  bool set = false;

  std::optional<std::string_view> of(const Element* e) {
    if (!e) return std::nullopt;
    std::optional<std::string_view> raw = e->unread_tag();
    if (!(raw && set && same_text(*raw, tag))) {
      if (auto v = attr_of(*e, "val")) val.emplace(*v);
      else val.reset();
      set = raw.has_value();
      if (raw) tag.assign(*raw);
    }
    if (!val) return std::nullopt;
    return std::string_view(*val);
  }
};

struct LevelReader {
  LevelValue num_fmt, lvl_text, start;
};

// A level's definition; `seen` holds what the levels read before it found.
LevelDef read_level(const Element& lvl, LevelReader& seen) {
  // The first child of each name, in one pass.
  const Element *num_fmt = nullptr, *lvl_text = nullptr, *start = nullptr;
  for (const auto& n : lvl.children) {
    // The three names end in 't'; most other children of a level do not, and are passed over
    // at their last byte.
    if (n.is_text || n.name.empty() || n.name.back() != 't') continue;
    if (!num_fmt && named(n.name, "numFmt")) num_fmt = &n;
    else if (!lvl_text && named(n.name, "lvlText")) lvl_text = &n;
    else if (!start && named(n.name, "start")) start = &n;
  }
  LevelDef d;
  std::string_view fmt = "decimal";
  if (auto v = seen.num_fmt.of(num_fmt)) fmt = *v;
  std::string_view text;
  if (auto v = seen.lvl_text.of(lvl_text)) text = *v;
  if (auto v = seen.start.of(start)) d.start = parse_int(*v).value_or(1);
  using S = ast::ListNumberStyle;
  if (xml::same_name(fmt, "bullet") || xml::same_name(fmt, "none")) d.style.reset();
  else if (xml::same_name(fmt, "decimal") || xml::same_name(fmt, "decimalZero")) d.style = S::Decimal;
  else if (xml::same_name(fmt, "upperRoman")) d.style = S::UpperRoman;
  else if (xml::same_name(fmt, "lowerRoman")) d.style = S::LowerRoman;
  else if (xml::same_name(fmt, "upperLetter")) d.style = S::UpperAlpha;
  else if (xml::same_name(fmt, "lowerLetter")) d.style = S::LowerAlpha;
  else d.style = S::DefaultStyle;
  text = trim(text);
  using D = ast::ListNumberDelimiter;
  if (text.empty()) d.delim = D::Period;
  else if (text.front() == '(' && text.back() == ')') d.delim = D::TwoParens;
  else if (text.back() == ')') d.delim = D::OneParen;
  else d.delim = D::Period;
  return d;
}

}  // namespace

namespace {

const LevelDef* find_level(const LevelMap& levels, std::int32_t ilvl) {
  auto it = std::lower_bound(levels.begin(), levels.end(), ilvl,
                             [](const std::pair<std::int32_t, LevelDef>& e, std::int32_t k) { return e.first < k; });
  return it != levels.end() && it->first == ilvl ? &it->second : nullptr;
}

// Sorts the levels as read by number; of levels with one number, the last read is kept.
void settle_levels(LevelMap& levels) {
  auto before = [](const auto& a, const auto& b) { return a.first < b.first; };
  bool settled = true;  // mostly written in order, each number once
  for (std::size_t k = 1; k < levels.size() && settled; ++k) settled = levels[k - 1].first < levels[k].first;
  if (settled) return;
  std::stable_sort(levels.begin(), levels.end(), before);
  std::size_t out = 0;
  for (std::size_t k = 0; k < levels.size(); ++k) {
    if (k + 1 < levels.size() && levels[k + 1].first == levels[k].first) continue;  // a later one follows
    levels[out++] = levels[k];
  }
  levels.resize(out);
}

}  // namespace

std::optional<LevelDef> NumberingInstance::level(std::int32_t ilvl) const {
  if (!levels) return std::nullopt;
  const LevelDef* found = find_level(*levels, ilvl);
  if (!found) return std::nullopt;
  LevelDef d = *found;
  if (auto o = start_overrides.find(ilvl); o != start_overrides.end()) d.start = o->second;
  return d;
}

namespace {

// The numbering part, read one child at a time as it is parsed (LibreOffice writes thousands of
// definitions for a long document). Abstract definitions are kept as they come; an instance is
// resolved once the whole part is read, as it may name a definition written after it (a later
// definition of the same id replaces an earlier one, and a later instance of the same number too).
class NumberingReader {
 public:
  void child(const Element& e) {
    std::shared_ptr<const LevelMap> before = std::move(last_levels_);
    if (named(e.name, "abstractNum")) return abstract(e, before);
    if (!named(e.name, "num")) return;
    auto num_attr = attr_of(e, "numId");
    auto num_id = num_attr ? parse_int(*num_attr) : std::nullopt;
    if (!num_id) return;
    auto abs = child_val(e, "abstractNumId");
    if (!abs) return;
    Instance inst{*num_id, std::string(*abs), {}};
    for (const Element& o : e.children) {
      if (o.is_text || !named(o.name, "lvlOverride")) continue;
      auto lv = attr_of(o, "ilvl");
      auto ilvl = lv ? parse_int(*lv) : std::nullopt;
      if (!ilvl) continue;
      if (auto v = child_val(o, "startOverride"))
        if (auto start = parse_int(*v)) inst.starts.emplace_back(*ilvl, *start);
    }
    instances_.push_back(std::move(inst));
  }

  void finish(std::map<std::int32_t, NumberingInstance>& out) {
    for (Instance& i : instances_) {
      auto it = abstracts_.find(i.abstract_id);
      if (it == abstracts_.end()) continue;
      NumberingInstance inst;
      inst.levels = it->second;
      // Overrides of levels the definition does not have are dropped; of one level, the last counts.
      for (const auto& [ilvl, start] : i.starts)
        if (find_level(*inst.levels, ilvl)) inst.start_overrides.insert_or_assign(ilvl, start);
      out.insert_or_assign(i.num_id, std::move(inst));
    }
  }

 private:
  struct Instance {
    std::int32_t num_id;
    std::string abstract_id;
    std::vector<std::pair<std::int32_t, std::int32_t>> starts;  // level, start, in order
  };

  // `before`: the levels of the child read just before, when it was a definition.
  void abstract(const Element& e, const std::shared_ptr<const LevelMap>& before) {
    auto id = attr_of(e, "abstractNumId");
    if (!id) return;
    std::string key(*id);
    // A definition written word for word as the one before it has its levels.
    if (e.repeats_previous && before) {
      last_levels_ = before;
      abstracts_.insert_or_assign(std::move(key), before);
      return;
    }
    auto levels = std::make_shared<LevelMap>();
    std::size_t place = 0;
    for (const Element& lvl : e.children) {
      if (lvl.is_text || !named(lvl.name, "lvl")) continue;
      levels->emplace_back(level_number(lvl, place++), read_level(lvl, seen_));
    }
    settle_levels(*levels);
    last_levels_ = levels;
    abstracts_.insert_or_assign(std::move(key), std::move(levels));
  }

  // The number of a level, the `place`-th of its definition. Definitions are mostly written alike
  // (levels 0 to 8 in order): a level whose tag text is that of the level in the same place of
  // the definition before has its number, and its attribute list is not read.
  std::int32_t level_number(const Element& lvl, std::size_t place) {
    std::optional<std::string_view> raw = lvl.unread_tag();
    LevelTag* kept = place < kKeptPlaces ? &level_tags_[place] : nullptr;
    if (raw && kept && kept->set && same_text(*raw, kept->tag)) return kept->number;
    std::int32_t ilvl = 0;
    if (raw && kept) kept->tag.assign(*raw);  // reading the list leaves the tag's text as it was
    if (auto v = attr_of(lvl, "ilvl")) ilvl = parse_int(*v).value_or(0);
    if (kept) {
      kept->set = raw.has_value();
      kept->number = ilvl;
    }
    return ilvl;
  }

  struct LevelTag {
    std::string tag;
    std::int32_t number = 0;
    bool set = false;
  };
  static constexpr std::size_t kKeptPlaces = 10;
  std::array<LevelTag, kKeptPlaces> level_tags_{};

  std::map<std::string, std::shared_ptr<const LevelMap>, std::less<>> abstracts_;
  std::shared_ptr<const LevelMap> last_levels_;  // of the child read last, when a definition
  std::vector<Instance> instances_;
  LevelReader seen_;
};

}  // namespace

bool Converter::read_numbering(xml::OwnedText text) {
  NumberingReader reader;
  xml::StreamPath top;
  top.top = true;
  top.repeated = {"abstractNum"};  // LibreOffice writes one definition again and again
  if (!xml::for_each_child_of(std::move(text), kXmlDepth, top, {}, [&reader](const Element& e) {
        if (!e.is_text) reader.child(e);
      }))
    return false;
  reader.finish(numbering);
  return true;
}

std::optional<std::int32_t> heading_level(std::string_view name) {
  constexpr std::string_view kPrefix = "heading ";
  if (name.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  auto v = parse_int(name.substr(kPrefix.size()));
  if (!v || *v < 1 || *v > 9) return std::nullopt;
  return v;
}

bool is_builtin_style(std::string_view name) {
  if (name.empty() || heading_level(name)) return true;
  return std::binary_search(kBuiltin.begin(), kBuiltin.end(), name);
}

std::string style_class(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), ' ', '-');
  return out;
}

ast::Attr custom_style_attr(std::string_view name) {
  ast::Attr a;
  a.attrs.emplace_back("custom-style", std::string(name));
  return a;
}

std::string lower_name(std::string_view name) { return brenk_base::unicode::lower(trim(name)); }

}  // namespace brenk_readers::docx
