/*
 * Builds MathML elements for fences, binomials, braces, sized delimiters, negations, modulo,
 * labelled arrows and tables. The functions lower their atoms through slot, lower_seq or nucleus
 * and wrap the result in the matching element. depth counts nesting: a direct call of lower_seq
 * gets depth + 1, while slot, nucleus and apply_scripts get depth unchanged. fenced and
 * table_element are the shared parts that the delimiter and grid builders rest on.
 */
#include "writers/math/mathml/builders.hpp"

#include <algorithm>

#include "writers/math/inlines/inlines.hpp"
#include "writers/math/symbols/symbols.hpp"
#include "writers/math/symbols/table.hpp"

namespace brenk_writers::math::mathml::builders {

namespace {

using parse::ColumnAlign;

const char* align_name(ColumnAlign a) {
  switch (a) {
    case ColumnAlign::Left: return "left";
    case ColumnAlign::Right: return "right";
    default: return "center";
  }
}

// The form is written out because a symmetric delimiter such as a bar does not show by itself
// whether it opens or closes.
Element fence_mo(std::string_view text, const char* form) {
  return Element("mo").attr("stretchy", "true").attr("form", form).text(text);
}

}  // namespace

// An empty string leaves out the fence on that side, so one-sided delimiters need no special case.
Element fenced(std::string_view open, Nodes nodes, std::string_view close) {
  Element row("mrow");
  if (!open.empty()) row.children.emplace_back(fence_mo(open, "prefix"));
  for (Node& n : nodes) row.children.push_back(std::move(n));
  if (!close.empty()) row.children.emplace_back(fence_mo(close, "postfix"));
  return row;
}

Node delimited(parse::Delim open, parse::Delim close, const Atoms& body, bool display, std::uint32_t depth) {
  return fenced(open_glyph(open), lower_seq(body, display, depth + 1), close_glyph(close));
}

// A fraction with line thickness 0 stacks the two parts without a bar.
Node binomial(const Atoms& top, const Atoms& bottom, std::uint8_t fence, bool display, std::uint32_t depth) {
  Nodes inner;
  inner.emplace_back(Element("mfrac").attr("linethickness", "0").child(slot(top, display, depth)).child(slot(bottom, display, depth)));
  static constexpr std::string_view kOpen[] = {"(", "{", "["};
  static constexpr std::string_view kClose[] = {")", "}", "]"};
  // An unknown fence number falls back to 0, the parentheses, and keeps the index inside both
  // arrays.
  std::size_t f = fence < 3 ? fence : 0;
  return fenced(kOpen[f], std::move(inner), kClose[f]);
}

// The script on the side of the brace becomes its label; the others are ordinary scripts on the
// whole. For an underbrace with subscript n and superscript 2, n goes in an outer munder and 2 is
// passed to apply_scripts.
Nodes brace_atom(bool under, const Atoms& body, const Atom& atom, bool display, std::uint32_t depth) {
  Node base = slot(body, display, depth);
  Element brace = Element("mo").attr("accent", "true").text(under ? "\u23DF" : "\u23DE");
  Node node = Element(under ? "munder" : "mover").child(std::move(base)).child(std::move(brace));
  const Atoms* sub = atom.sub ? &*atom.sub : nullptr;
  const Atoms* sup = atom.sup ? &*atom.sup : nullptr;
  if (under && sub) {
    node = Element("munder").child(std::move(node)).child(slot(*sub, display, depth));
    // Cleared so that apply_scripts does not write the label a second time.
    sub = nullptr;
  } else if (!under && sup) {
    node = Element("mover").child(std::move(node)).child(slot(*sup, display, depth));
    sup = nullptr;
  }
  node = apply_scripts(std::move(node), sub, sup, false, display, depth);
  // Each further script wraps the node built so far, so the order of the siblings sets the
  // nesting.
  for (const parse::Sibling& s : atom.siblings) {
    bool is_sub = s.kind == parse::ScriptKind::Sub;
    node = apply_scripts(std::move(node), is_sub ? &s.atoms : nullptr, is_sub ? nullptr : &s.atoms, false, display, depth);
  }
  Nodes out;
  out.push_back(std::move(node));
  return out;
}

// The size is a percentage: 120 becomes \"120%\". Setting it as both minimum and maximum fixes the
// height, whatever the content beside it.
Nodes big_delimiter(std::uint16_t size, const Atom& boxed, bool display, std::uint32_t depth) {
  std::string size_text = std::to_string(size) + "%";
  std::optional<Class> cls;
  if (auto* c = boxed.get_if<parse::body::Char>()) {
    cls = char_glyph(c->ch).cls;
  } else if (auto* c = boxed.get_if<parse::body::Command>()) {
    if (auto s = symbols::table::symbol(c->name)) cls = s->cls;
  }
  // An empty cls equals neither class, so a delimiter of unknown or other class gets no form
  // attribute.
  const char* form = cls == Class::Opening ? "prefix" : cls == Class::Closing ? "postfix" : nullptr;
  Nodes nodes = nucleus(boxed.body, display, depth);
  for (Node& n : nodes) {
    Element* e = n.element();
    // Elements other than identifiers and operators pass through unchanged.
    if (!e || !(e->is("mi") || e->is("mo"))) continue;
    // Sizes and stretching belong to operators: a glyph that would be an identifier is
    // written as an operator so that they take effect and the output stays valid.
    e->name = "mo";
    e->attr("minsize", size_text).attr("maxsize", size_text).attr("stretchy", "true");
    if (form) e->attr("form", form);
  }
  return nodes;
}

// Tries the same forms as render_not, a ready-made character and then the base with a combining
// stroke, but does not give up: a target without either is written as an identifier with its own
// name.
Node negated(std::string_view target) {
  if (auto g = symbols::negated_relation(target)) return leaf("mo", *g);
  auto base = inlines::negated_base(target);
  if (!base) return leaf("mi", target);
  std::string text = base->text + "\u0338";
  switch (base->kind) {
    case symbols::NegatedKind::RelationGlyph: return leaf("mo", text);
    case symbols::NegatedKind::IdentifierGlyph: return leaf("mi", text);
    case symbols::NegatedKind::DigitGlyph: return leaf("mn", text);
  }
  return leaf("mi", target);
}

// A combining character cannot strike through a whole group, so the stroke is laid over it as an
// accent.
Node negated_group(const Atoms& atoms, bool display, std::uint32_t depth) {
  return Element("mover")
      .attr("accent", "true")
      .child(slot(atoms, display, depth))
      .child(Element("mo").attr("accent", "true").text("\u0338"));
}

// Kind 1 gives \"(mod n)\", kind 3 only \"(n)\", and kinds 0 and 2 have no parentheses. Kind 2
// starts with the wider space, 0.444em instead of 0.222em.
Nodes modulo(std::uint8_t kind, const std::optional<Atoms>& arg, bool display, std::uint32_t depth) {
  Element row("mrow");
  row.children.emplace_back(Element("mspace").attr("width", kind == 2 ? "0.444em" : "0.222em"));
  if (kind == 1 || kind == 3) row.children.emplace_back(fence_mo("(", "prefix"));
  if (kind != 3) {
    row.children.emplace_back(
        Element("mrow").child(Element("mi").attr("mathvariant", "normal").text("mod")).child(leaf("mo", "\u2061")));
    row.children.emplace_back(Element("mspace").attr("width", "0.222em"));
  }
  if (arg) {
    for (Node& n : lower_seq(*arg, display, depth + 1)) row.children.push_back(std::move(n));
  }
  if (kind == 1 || kind == 3) row.children.emplace_back(fence_mo(")", "postfix"));
  Nodes out;
  out.emplace_back(std::move(row));
  return out;
}

Node stack_over_under(bool under, const Atoms& script, const Atoms& base, bool display, std::uint32_t depth) {
  return Element(under ? "munder" : "mover").child(slot(base, display, depth)).child(slot(script, display, depth));
}

Node ext_arrow(std::string_view arrow, const std::optional<Atoms>& under, const Atoms& over, bool display,
               std::uint32_t depth) {
  // Any name other than \"arrow.l\" gives the right arrow.
  Element mo = leaf("mo", arrow == "arrow.l" ? "\u2190" : "\u2192");
  if (under) {
    // MathML reads these children by position: base, then under, then over.
    return Element("munderover").child(std::move(mo)).child(slot(*under, display, depth)).child(slot(over, display, depth));
  }
  return Element("mover").child(std::move(mo)).child(slot(over, display, depth));
}

// Rows may differ in length; cells are written as they come and short rows are not filled up. No
// rows give an empty table.
Element table_element(const ColumnLayout& layout, bool single_child, const parse::Rows& rows, bool display,
                      std::uint32_t depth) {
  std::size_t longest = 0;
  for (const auto& r : rows) longest = std::max(longest, r.size());
  // True when some row has at least two cells, so that there are neighbouring columns to pull
  // together.
  bool wide = !rows.empty() && longest >= 2;
  Element table("mtable");
  for (const auto& row : rows) {
    Element tr("mtr");
    for (std::size_t c = 0; c < row.size(); ++c) {
      const char* a = "center";
      switch (layout.kind) {
        case ColumnLayout::Kind::Uniform: a = align_name(layout.uniform); break;
        case ColumnLayout::Kind::Explicit:
          // Columns beyond the given specification are centred.
          a = c < layout.explicit_columns.size() ? align_name(layout.explicit_columns[c]) : "center";
          break;
        case ColumnLayout::Kind::RightLeft: a = c % 2 == 0 ? "right" : "left"; break;
        // Repeats every three columns: columns 0, 1 and 2 are right, center and left, and column 3
        // is right again.
        case ColumnLayout::Kind::RightCenterLeft: a = c % 3 == 0 ? "right" : c % 3 == 1 ? "center" : "left"; break;
        case ColumnLayout::Kind::LeftRight: a = c % 2 == 0 ? "left" : "right"; break;
      }
      std::string style = std::string("text-align: ") + a;
      // Removes the padding where a right-aligned cell meets the left-aligned one after it, so
      // columns 0 and 1 read as one equation. Column 1 keeps its right padding, which separates it
      // from column 2.
      if (layout.kind == ColumnLayout::Kind::RightLeft && wide) style += c % 2 == 0 ? "; padding-right: 0" : "; padding-left: 0";
      Element td("mtd");
      td.attr("columnalign", a).attr("style", style);
      Nodes nodes = lower_seq(row[c], display, depth + 1);
      // Puts the cell content through group to make one child, used for Substack.
      if (single_child) {
        td.children.push_back(group(std::move(nodes)));
      } else {
        td.children = std::move(nodes);
      }
      tr.children.emplace_back(std::move(td));
    }
    table.children.emplace_back(std::move(tr));
  }
  return table;
}

// Picks the column layout for the environment and leaves the rest to table_element. Gather and
// Substack keep the defaults of ColumnLayout.
Node grid(parse::ArrayKind kind, const std::vector<ColumnAlign>& columns, const parse::Rows& rows, bool display,
          std::uint32_t depth) {
  ColumnLayout layout;
  bool single = false;
  switch (kind) {
    case parse::ArrayKind::Align: layout.kind = ColumnLayout::Kind::RightLeft; break;
    case parse::ArrayKind::Array:
      layout.kind = ColumnLayout::Kind::Explicit;
      layout.explicit_columns = columns;
      break;
    case parse::ArrayKind::Cases: layout.uniform = ColumnAlign::Left; break;
    case parse::ArrayKind::Substack: single = true; break;
    case parse::ArrayKind::Gather: break;
    case parse::ArrayKind::Eqnarray: layout.kind = ColumnLayout::Kind::RightCenterLeft; break;
    case parse::ArrayKind::Flalign: layout.kind = ColumnLayout::Kind::LeftRight; break;
  }
  Element table = table_element(layout, single, rows, display, depth);
  // Cases has an opening brace only; nothing closes it on the right.
  if (kind == parse::ArrayKind::Cases) return Element("mrow").child(fence_mo("{", "prefix")).child(std::move(table));
  return table;
}

Node matrix(std::uint8_t kind, const parse::Rows& rows, bool display, std::uint32_t depth) {
  ColumnLayout layout;
  Element table = table_element(layout, false, rows, display, depth);
  // Kinds 1 to 5 choose a pair of fences, from parentheses to double bars. Returning the bare
  // table for other values also keeps kind within the arrays below.
  if (kind == 0 || kind > 5) return table;
  static constexpr std::string_view kOpen[] = {"", "(", "[", "{", "|", "\u2016"};
  static constexpr std::string_view kClose[] = {"", ")", "]", "}", "|", "\u2016"};
  Nodes nodes;
  nodes.emplace_back(std::move(table));
  return fenced(kOpen[kind], std::move(nodes), kClose[kind]);
}

}  // namespace brenk_writers::math::mathml::builders
