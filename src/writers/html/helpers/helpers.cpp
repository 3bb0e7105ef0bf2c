/*
 * Appends attributes, column groups and images to the end of the caller's string, which for
 * attributes is a tag still open. Key-values are thinned by first_per_key, then keyval_into
 * decides per flavour what name each is written under and asks ElementNames whether that name is
 * taken. ElementNames learns the taken names by reading the open tag back from the string, so an
 * attribute must either be appended before the key-values or be announced in `later`. Reading back
 * works because attribute values taken from the document go through escape_into with both quote
 * flags on.
 */
#include "writers/html/helpers/helpers.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "base/text/ascii.hpp"
#include "writers/common/dimensions.hpp"
#include "writers/common/html_attr.hpp"
#include "writers/html/escape.hpp"
#include "writers/html/flavor.hpp"

namespace brenk_writers::html::helpers {

using namespace std::string_view_literals;

namespace {

using brenk_ast::ast::Alignment;
using brenk_ast::ast::Attr;
using brenk_writers::common::html_attr::is_known_attribute;
using brenk_writers::common::html_attr::is_valid_attribute_name;

// Above this many pairs duplicates are found with a hash set instead of a scan.
constexpr std::size_t kLinearDuplicateScan = 16;
// Largest percentage written for widths.
constexpr double kMaxPercent = 4294967295.0;

// The key is appended unescaped, so callers pass a literal or a name that keyval_into has checked.
void attribute_into(std::string& out, std::string_view prefix, std::string_view key, std::string_view value) {
  out.push_back('\0');
  out.append(prefix);
  out.append(key);
  out.append("=\""sv);
  escape_into(value, out, true, true);
  out.push_back('"');
}


// The attribute names an element already has: those written into the tag that `out` ends with
// (everything after its last "<": values are escaped, so no "<" or '"' occurs inside one),
// those the caller writes after the key-values, and the key-values written so far. A key-value
// never repeats one of them: browsers keep the first of two, other tools the last, and a
// repeated name is a parse error besides.
class ElementNames {
 public:
  // A tail of img, U+0000, src="a b", U+0000, title="t" gives the element img and the names src
  // and title; the space inside the quotes is skipped with the value. With no "<" in the string
  // the element stays empty and only the `later` names count.
  ElementNames(const std::string& out, std::initializer_list<std::string_view> later) {
    for (std::string_view n : later) names_.add(n);
    std::size_t lt = out.rfind('<');
    if (lt == std::string::npos) return;
    std::size_t i = lt + 1, n = out.size();
    // U+0000 counts as a blank because the tag is read before line formation turns markers into
    // spaces or line feeds.
    auto blank = [&](std::size_t k) { return out[k] == '\0' || out[k] == ' ' || out[k] == '\n'; };
    while (i < n && !blank(i)) ++i;  // the element's name
    element_.assign(out, lt + 1, i - lt - 1);
    while (i < n) {
      while (i < n && blank(i)) ++i;
      std::size_t start = i;
      while (i < n && out[i] != '=' && !blank(i)) ++i;
      if (i > start) names_.add(std::string_view(out).substr(start, i - start));
      if (i < n && out[i] == '=' && i + 1 < n && out[i + 1] == '"') {
        std::size_t close = out.find('"', i + 2);
        // A value with no closing quote ends the scan.
        i = close == std::string::npos ? n : close + 1;
      } else if (i < n && out[i] == '=') {
        // Stepping over the "=" keeps the outer loop moving; without it the same position would be
        // read forever.
        ++i;
      }
    }
  }

  // Adds prefix + key unless the element has it already; whether it was added.
  bool add_new(std::string_view prefix, std::string_view key) {
    // The name is compared as it will be written, prefix included, so a key foo written as
    // data-foo counts as a repeat of a data-foo already in the tag.
    std::string name(prefix);
    name.append(key);
    if (names_.has(name)) return false;
    names_.add(name);
    return true;
  }

  // The name of the element being written.
  const std::string& element() const { return element_; }

 private:
  common::html_attr::AttributeNames names_;
  std::string element_;
};

void keyval_into(std::string& out, const Pair& pair, HtmlFlavor flavor, ElementNames& names) {
  // A key that is not an attribute name could close the tag; it is left out.
  if (!is_valid_attribute_name(pair.first)) return;
  if (is_xhtml_family(flavor)) {
    // A document type declares what each element carries: what it does not declare goes.
    auto written = raw_xml::attribute(names.element(), pair.first, pair.second, xml_dialect(flavor));
    // The name tested and written is the one raw_xml::attribute returns, not the pair's key. A
    // pair it rejects is not recorded, so it takes no name from a later pair.
    if (written && names.add_new("", written->first)) attribute_into(out, "", written->first, written->second);
    return;
  }
  // Outside the XHTML family an unknown key is kept under a data- prefix: foo becomes data-foo
  // when the known list lacks it.
  bool data = !is_xhtml_family(flavor) && !is_known_attribute(pair.first);
  std::string_view prefix = data ? "data-" : "";
  if (!names.add_new(prefix, pair.first)) return;
  attribute_into(out, prefix, pair.first, pair.second);
}

void keyvals_into(std::string& out, const std::vector<Pair>& pairs, HtmlFlavor flavor, ElementNames& names) {
  // A single pair needs no duplicate search, but the empty-key test that first_per_key would do
  // must be repeated here.
  if (pairs.size() == 1) {
    if (!pairs[0].first.empty()) keyval_into(out, pairs[0], flavor, names);
    return;
  }
  // Repeats are dropped twice: here by the key as given, then in keyval_into by the name as
  // written.
  for (const Pair* p : first_per_key(pairs)) keyval_into(out, *p, flavor, names);
}

// The bounds are tested before the cast because converting a NaN or an out-of-range double to an
// integer is undefined. Infinity gives 4294967295, and a fraction is cut off.
std::uint32_t percent_clamped(double p) {
  if (std::isnan(p) || p <= 0) return 0;
  if (p >= kMaxPercent) return 4294967295u;
  return static_cast<std::uint32_t>(p);
}

}  // namespace

void render_id_into(std::string& out, std::string_view id) {
  if (id.empty()) return;
  // append_literal takes the length from the array; an append that stops at the first NUL would
  // write nothing here.
  append_literal(out, "\0id=\"");
  escape_into(id, out, true, true);
  out.push_back('"');
}

// Empty class names are skipped, and the attribute opens only at the first non-empty one: "", a, b
// gives class="a b", and a list of empty names writes nothing.
void render_class_into(std::string& out, const std::vector<std::string>& classes) {
  bool first = true;
  for (const auto& c : classes) {
    if (c.empty()) continue;
    if (first) {
      append_literal(out, "\0class=\"");
      first = false;
    } else {
      out.push_back(' ');
    }
    escape_into(c, out, true, true);
  }
  if (!first) out.push_back('"');
}

// The result points into `pairs`, which must outlive it and stay unchanged while it is used.
std::vector<const Pair*> first_per_key(const std::vector<Pair>& pairs) {
  std::vector<const Pair*> out;
  out.reserve(pairs.size());
  if (pairs.size() <= kLinearDuplicateScan) {
    for (const auto& p : pairs) {
      if (p.first.empty()) continue;
      bool seen = false;
      for (const Pair* q : out)
        if (q->first == p.first) { seen = true; break; }
      if (!seen) out.push_back(&p);
    }
    return out;
  }
  // The set holds views of the keys in `pairs`, so no key is copied.
  std::unordered_set<std::string_view> seen;
  for (const auto& p : pairs)
    if (!p.first.empty() && seen.insert(p.first).second) out.push_back(&p);
  return out;
}

void render_keyvals_into(std::string& out, const std::vector<Pair>& pairs, HtmlFlavor flavor,
                         std::initializer_list<std::string_view> later) {
  if (pairs.empty()) return;
  // The tag is read once, before the first key-value is appended; from then on add_new keeps the
  // names current.
  ElementNames names(out, later);
  keyvals_into(out, pairs, flavor, names);
}

// The order is class, key-values, id when classes_first is set, else id, class, key-values. In the
// second order the id is already in the tag and is found by reading it; in the first it has to be
// reserved by hand, or a key-value named id would produce a second one.
void render_attr_into(std::string& out, const Attr& attr, bool classes_first, HtmlFlavor flavor,
                      std::initializer_list<std::string_view> later) {
  if (classes_first) {
    render_class_into(out, attr.classes);
    if (!attr.attrs.empty()) {
      ElementNames names(out, later);
      if (!attr.id.empty()) names.add_new("", "id");  // written after the key-values
      keyvals_into(out, attr.attrs, flavor, names);
    }
    render_id_into(out, attr.id);
  } else {
    render_id_into(out, attr.id);
    render_class_into(out, attr.classes);
    render_keyvals_into(out, attr.attrs, flavor, later);
  }
}

void title_attr_into(std::string& out, std::string_view title) {
  if (title.empty()) return;
  append_literal(out, "\0title=\"");
  escape_into(title, out, true, true);
  out.push_back('"');
}

std::string title_attr(std::string_view title) {
  std::string out;
  title_attr_into(out, title);
  return out;
}

// Only the key-values are filtered; id and classes are kept whole.
Attr heading_attr_html4(const Attr& attr) {
  Attr out;
  out.id = attr.id;
  out.classes = attr.classes;
  for (const auto& p : attr.attrs)
    if (is_html4_universal_attribute(p.first)) out.attrs.push_back(p);
  return out;
}

// Keys are compared case-sensitively, and any key that begins with "on" passes, as onclick does.
bool is_html4_universal_attribute(std::string_view key) {
  return key == "dir" || key == "lang" || key == "style" || key == "title" || key == "align" ||
         (key.size() >= 2 && key.starts_with("on"));
}

void append_trailing_newline(std::string& text) {
  if (!text.empty()) text.push_back('\n');
}

// True when the only block is a Plain holding just one image, and the caption is a single Plain or
// Para with the same plain text as the image's description. Formatting is ignored, since only the
// plain texts are compared.
bool is_implicit_figure(const brenk_ast::ast::Caption& caption, const brenk_ast::ast::Blocks& blocks) {
  using namespace brenk_ast::ast;
  if (blocks.size() != 1) return false;
  const auto* plain = blocks[0].get_if<Plain>();
  if (!plain || plain->content.size() != 1) return false;
  const auto* img = plain->content[0].get_if<Image>();
  if (!img) return false;
  if (caption.long_caption.size() != 1) return false;
  const Inlines* cap = nullptr;
  if (const auto* p = caption.long_caption[0].get_if<Plain>()) cap = &p->content;
  else if (const auto* q = caption.long_caption[0].get_if<Para>()) cap = &q->content;
  if (!cap) return false;
  return to_plain_text(*cap) == to_plain_text(img->content);
}

void colgroup_into(std::string& out, const std::vector<brenk_ast::ast::ColSpec>& colspecs, HtmlFlavor flavor) {
  // With no explicit width in any column, nothing is written at all.
  bool any = false;
  for (const auto& c : colspecs)
    if (!c.width.is_default()) { any = true; break; }
  if (!any) return;
  out.append("\n<colgroup>\n"sv);
  bool xhtml = is_xhtml_family(flavor);
  for (std::size_t i = 0; i < colspecs.size(); ++i) {
    if (i) out.push_back('\n');
    const auto& w = colspecs[i].width;
    // A column without a width still gets an empty col, so that the later ones stay matched to
    // their columns. It also keeps the dereference of the width below to columns that have one.
    if (w.is_default()) {
      out.append("<col />"sv);
      continue;
    }
    // Percentages are rounded down: a width of 0.335 gives 33.
    std::string pct = std::to_string(percent_clamped(std::floor(*w.width * 100.0)));
    out.append(xhtml ? "<col width=\"" : "<col style=\"width: ");
    out.append(pct);
    out.append("%\" />"sv);
  }
  out.append("\n</colgroup>"sv);
}

std::string colgroup(const std::vector<brenk_ast::ast::ColSpec>& colspecs, HtmlFlavor flavor) {
  std::string out;
  colgroup_into(out, colspecs, flavor);
  return out;
}

// Key-values follow the Html5 rules whatever the caller's flavour, since none is passed in.
void cell_attr_into(std::string& out, const Attr& attr, std::string_view alignment_text) {
  render_id_into(out, attr.id);
  render_class_into(out, attr.classes);
  if (alignment_text.empty()) {
    render_keyvals_into(out, attr.attrs, HtmlFlavor::Html5);
    return;
  }
  if (attr.attrs.empty()) {
    // No key-value of the cell's own to merge or to keep apart from: the tag need not be read.
    attribute_into(out, "", "style", alignment_text);
    return;
  }
  bool styled = false;
  ElementNames names(out, {});
  names.add_new("", "style");  // the alignment's, alone or merged with the cell's own
  for (const Pair* p : first_per_key(attr.attrs)) {
    if (p->first != "style") {
      keyval_into(out, *p, HtmlFlavor::Html5, names);
      continue;
    }
    // The alignment goes first, so a text-align in the cell's own style comes later and wins. With
    // "text-align: left;" and an own value of " color: red " the result is "text-align: left;
    // color: red;". The emptiness test must precede back(), which is undefined on an empty view.
    std::string merged(alignment_text);
    merged.push_back(' ');
    std::string_view value = brenk_base::ascii::trim(p->second);
    merged.append(value);
    if (value.empty() || value.back() != ';') merged.push_back(';');
    attribute_into(out, "", "style", merged);
    styled = true;
  }
  // Without a style of its own, the cell gets the alignment after its other key-values.
  if (!styled) attribute_into(out, "", "style", alignment_text);
}

void cell_attr_html4_into(std::string& out, const Attr& attr, Alignment alignment, HtmlFlavor flavor) {
  render_id_into(out, attr.id);
  render_class_into(out, attr.classes);
  switch (alignment) {
    case Alignment::AlignLeft: append_literal(out, "\0align=\"left\""); break;
    case Alignment::AlignRight: append_literal(out, "\0align=\"right\""); break;
    case Alignment::AlignCenter: append_literal(out, "\0align=\"center\""); break;
    case Alignment::AlignDefault: break;
  }
  // The align attribute is already in the tag here, so a cell's own align key is dropped. Under
  // AlignDefault none was written and the cell's own can stand.
  render_keyvals_into(out, attr.attrs, flavor);
}

void image_into(std::string& out, const Attr& attr, const brenk_ast::ast::Inlines& description,
                const brenk_ast::ast::Target& target, HtmlFlavor flavor) {
  // The description's formatting is lost: alt holds plain text only.
  std::string alt = brenk_ast::ast::to_plain_text(description);
  if (flavor == HtmlFlavor::Revealjs) append_literal(out, "<img\0data-src=\"");
  else append_literal(out, "<img\0src=\"");
  escape_into(target.url, out, true, true);
  out.push_back('"');
  title_attr_into(out, target.title);
  // XML flavours always carry alt: their document types require it.
  const bool with_alt = !alt.empty() || is_xml_flavor(flavor);
  if (attr.attrs.empty()) {
    render_attrs(out, attr, flavor);
  } else {
    // alt is written after the key-values, where reading the tag cannot find it, so it is
    // announced in `later`. When no alt will be written, an alt key-value of the image's own is
    // not blocked.
    render_attr_into(out, common::dimensions::normalize_image_attr(attr), false, flavor,
                     with_alt ? std::initializer_list<std::string_view>{"alt"}
                              : std::initializer_list<std::string_view>{});
  }
  // An XML flavour with an empty description gets alt="".
  if (with_alt) {
    append_literal(out, "\0alt=\"");
    escape_into(alt, out, true, true);
    out.push_back('"');
  }
  out.append(" />"sv);
}

std::string image(const Attr& attr, const brenk_ast::ast::Inlines& description, const brenk_ast::ast::Target& target,
                  HtmlFlavor flavor) {
  std::string out;
  image_into(out, attr, description, target, flavor);
  return out;
}

}  // namespace brenk_writers::html::helpers
