/*
 * Turns TeX into MathML text: to_mathml parses the formula, lowers the atom list to nodes and
 * renders them below one math element. The core is a mutual recursion in which lower_seq walks a
 * list and attaches scripts, while nucleus builds what one atom body stands for and returns to
 * lower_seq through slot for nested lists. Larger structures go to the builders with the same
 * display flag and depth. Alphabet styles are applied last, by rewriting the leaves of a subtree
 * that is already built.
 */
#include "writers/math/mathml/translator.hpp"

#include <unicode/uchar.h>

#include "base/stack/segment.hpp"
#include "base/text/utf8.hpp"
#include "writers/math/mathml/builders.hpp"
#include "writers/math/mathml/mathml.hpp"
#include "writers/math/parse/parse.hpp"
#include "writers/math/symbols/symbols.hpp"
#include "writers/math/symbols/table.hpp"

namespace brenk_writers::math::mathml {

namespace {

namespace b = parse::body;
using parse::Delim;

constexpr std::string_view kNamespace = "http://www.w3.org/1998/Math/MathML";
// Every element as a pair of tags, the empty ones too.
constexpr brenk_core::container::xml::Form kForm{.self_close_empty = false};

std::string utf8(char32_t c) {
  std::string s;
  brenk_base::utf8::append(s, c);
  return s;
}

// ASCII is settled by range alone, and ICU is asked only from 0x80 upwards.
bool alphabetic(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0x80 && u_isUAlphabetic(static_cast<UChar32>(c)));
}

// Returns null for a name that is not a spacing command, which command_node takes as the signal to
// try its other tables.
const char* spacing_width(std::string_view name) {
  static constexpr std::pair<std::string_view, const char*> kWidths[] = {
      {"!", "-0.167em"},   {",", "0.167em"},     {":", "0.222em"},          {">", "0.222em"},
      {";", "0.278em"},    {"quad", "1em"},      {"qquad", "2em"},          {"enspace", "0.5em"},
      {"medspace", "0.222em"}, {"thinspace", "0.167em"}, {"thickspace", "0.278em"}, {"negthinspace", "-0.167em"},
  };
  for (const auto& [n, w] : kWidths) {
    if (n == name) return w;
  }
  return nullptr;
}

// The first lookup that knows the name wins, so the order matters for a name held by several
// tables. A name that none of them knows is shown as an identifier with the command name as its
// text.
Node command_node(const std::string& name) {
  if (const char* w = spacing_width(name)) return Element("mspace").attr("width", w);
  if (auto g = symbols::greek(name)) return leaf("mi", g->text);
  if (auto s = symbols::table::symbol(name)) {
    return leaf(s->letter || s->cls == Class::Ordinary ? "mi" : "mo", s->glyph);
  }
  if (auto f = symbols::named_function(name)) return leaf("mi", f->text);
  return leaf("mi", name);
}

// Digits become numbers and letters identifiers; the rest is split by class. For example '7' gives
// mn, 'x' gives mi, '-' gives mo with U+2212, and '!' falls to Ordinary and gives mi.
Node char_node(char32_t c) {
  if (c >= '0' && c <= '9') return leaf("mn", utf8(c));
  if (alphabetic(c)) return leaf("mi", utf8(c));
  Glyph g = char_glyph(c);
  return leaf(g.cls == Class::Ordinary ? "mi" : "mo", g.text);
}

char32_t accent_mark(std::string_view command) {
  static constexpr std::pair<std::string_view, char32_t> kMarks[] = {
      {"hat", 0x0302},  {"widehat", 0x0302}, {"tilde", 0x0303}, {"widetilde", 0x0303}, {"dot", 0x0307},
      {"ddot", 0x0308}, {"dddot", 0x20DB},   {"check", 0x030C}, {"breve", 0x0306},     {"acute", 0x0301},
      {"grave", 0x0300}, {"mathring", 0x030A}, {"vec", 0x20D7}, {"overrightarrow", 0x20D7},
      {"overleftarrow", 0x20D6},
  };
  for (const auto& [n, m] : kMarks) {
    if (n == command) return m;
  }
  // Accent commands without an entry are drawn with an overline.
  return 0x203E;
}

Node accent_node(const b::Accent& a, bool display, std::uint32_t depth) {
  Node base = slot(a.body, display, depth);
  // This is the one accent placed below its base; the others share the mover form, which differs
  // only in its mark.
  if (a.command == "underline") {
    return Element("munder").attr("accentunder", "true").child(std::move(base)).child(leaf("mo", "\u0332"));
  }
  return Element("mover")
      .attr("accent", "true")
      .child(std::move(base))
      .child(Element("mo").attr("accent", "true").text(utf8(accent_mark(a.command))));
}

// Handles two kinds of command: those that draw something around the body become menclose, and
// those that select an alphabet restyle the lowered body. A command in neither group returns its
// body unchanged.
Node styled_node(const b::Styled& s, bool display, std::uint32_t depth) {
  const std::string& c = s.command;
  const char* notation = c == "boxed" ? "box"
                         : c == "cancel" ? "updiagonalstrike"
                         : c == "bcancel" ? "downdiagonalstrike"
                         : c == "xcancel" ? "updiagonalstrike downdiagonalstrike"
                                          : nullptr;
  if (notation) return Element("menclose").attr("notation", notation).child(slot(s.body, display, depth));
  Node node = slot(s.body, display, depth);
  std::optional<MathVariant> style;
  if (c == "mathbb" || c == "mathds") style = MathVariant::DoubleStruck;
  else if (c == "mathcal" || c == "mathscr") style = MathVariant::Script;
  else if (c == "mathfrak") style = MathVariant::Fraktur;
  else if (c == "mathbf") style = MathVariant::Bold;
  else if (c == "mathsf") style = MathVariant::SansSerif;
  else if (c == "mathtt") style = MathVariant::Monospace;
  else if (c == "mathit") style = MathVariant::Italic;
  else if (c == "mathrm" || c == "mathup") style = MathVariant::Upright;
  // Inner commands have already run when the outer style is applied, and apply_math_style skips
  // leaves that carry a mathvariant. The innermost style therefore wins: an upright x inside a
  // bold group stays upright.
  if (style) apply_math_style(node, *style);
  return node;
}

// Collects text and spaces in a buffer and flushes it as one mtext when math begins. Text, math,
// text thus gives an mtext, the math nodes and a second mtext, in source order.
Node text_node(const b::Text& t, std::uint32_t depth) {
  bool normal = t.command != "emph" && t.command != "textit";
  std::string buffer;
  Nodes nodes;
  for (const parse::TextPiece& p : t.pieces) {
    switch (p.kind) {
      case parse::TextPiece::Kind::Text:
        buffer += p.text;
        break;
      case parse::TextPiece::Kind::Space:
        // Space codes 0, 1 and 2 select the six-per-em, four-per-em and no-break space; other
        // codes give a hair space. Literal characters are used so that the space stays within the
        // surrounding mtext.
        buffer += p.space == 0 ? "\u2006" : p.space == 1 ? "\u2005" : p.space == 2 ? "\u00A0" : "\u200A";
        break;
      case parse::TextPiece::Kind::Math:
        if (!buffer.empty()) {
          nodes.push_back(mtext(buffer, normal));
          buffer.clear();
        }
        // Math inside text is lowered as inline, so a sum there keeps its scripts at the side
        // unless the atom itself asks for limits.
        for (Node& n : lower_seq(p.math, false, depth + 1)) nodes.push_back(std::move(n));
        break;
    }
  }
  // Flushes the text after the last formula. It also adds an empty mtext when nothing was
  // produced, so that group does not return an empty mrow.
  if (nodes.empty() || !buffer.empty()) nodes.push_back(mtext(buffer, normal));
  return group(std::move(nodes));
}

// Tells whether scripts go above and below the base in display style. The character ranges cover
// products, sums and the n-ary logic and set operators, matching the command names below; the
// integral character U+222B is not among them. For named functions the symbol table decides
// through its flag.
bool takes_limits(const parse::Body& body) {
  if (auto* c = std::get_if<b::Char>(&body)) {
    char32_t ch = c->ch;
    return ch == 0x220F || ch == 0x2210 || ch == 0x2211 || (ch >= 0x22C0 && ch <= 0x22C3) || ch == 0x2A06;
  }
  if (auto* c = std::get_if<b::Command>(&body)) {
    static constexpr std::string_view kLimits[] = {"sum", "prod", "coprod", "bigcup", "bigcap", "bigvee", "bigwedge", "bigsqcup"};
    for (std::string_view n : kLimits) {
      if (n == c->name) return true;
    }
    auto f = symbols::named_function(c->name);
    return f && f->flag;
  }
  return false;
}

// The styled form of one character, with its "mathvariant" value.
std::optional<std::pair<char32_t, const char*>> style_char(char32_t c, MathVariant style) {
  auto styled = [&](symbols::Alphabet a, const char* v) -> std::optional<std::pair<char32_t, const char*>> {
    auto s = symbols::styled_letter(a, c);
    if (!s) return std::nullopt;
    return std::pair{brenk_base::utf8::decode_at(*s, 0), v};
  };
  auto block = [&](char32_t up, char32_t low, bool digits, char32_t dig, const char* v)
      -> std::optional<std::pair<char32_t, const char*>> {
    auto g = block_glyph(c, up, low, digits, dig);
    if (!g) return std::nullopt;
    return std::pair{*g, v};
  };
  switch (style) {
    case MathVariant::DoubleStruck: return styled(symbols::Alphabet::DoubleStruck, "double-struck");
    case MathVariant::Script: return styled(symbols::Alphabet::Script, "script");
    case MathVariant::Fraktur: return styled(symbols::Alphabet::Fraktur, "fraktur");
    case MathVariant::Bold:
      // Bold Latin letters go to the bold italic block, while digits and Greek go to upright bold.
      // 'B' gives 0x1D468 + 1 = 0x1D469 with "bold-italic", and '3' gives 0x1D7CE + 3 = 0x1D7D1
      // with "bold".
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return block(0x1D468, 0x1D482, false, 0, "bold-italic");
      if (c >= '0' && c <= '9') return std::pair{char32_t{0x1D7CE} + (c - '0'), "bold"};
      if (c >= 0x0391 && c <= 0x03A9) return std::pair{char32_t{0x1D6A8} + (c - 0x0391), "bold"};
      if (c >= 0x03B1 && c <= 0x03C9) return std::pair{char32_t{0x1D6C2} + (c - 0x03B1), "bold"};
      return std::nullopt;
    case MathVariant::SansSerif: return block(0x1D5A0, 0x1D5BA, true, 0x1D7E2, "sans-serif");
    case MathVariant::Monospace: return block(0x1D670, 0x1D68A, true, 0x1D7F6, "monospace");
    case MathVariant::Italic:
      // Unicode leaves the slot of italic h, 0x1D44E + 7 = 0x1D455, unassigned and encodes the
      // letter as U+210E, so it must be caught before the block arithmetic.
      if (c == 'h') return std::pair{char32_t{0x210E}, "italic"};
      return block(0x1D434, 0x1D44E, false, 0, "italic");
    // The character itself stays and only the attribute changes, so this style accepts any
    // character.
    case MathVariant::Upright: return std::pair{c, "normal"};
  }
  return std::nullopt;
}

}  // namespace

Element leaf(const char* name, std::string_view text) { return Element(name).text(text); }

Element mtext(std::string_view text, bool normal) {
  Element e("mtext");
  if (normal) e.attr("mathvariant", "normal");
  // Empty text adds no child, which leaves the mtext without content.
  if (!text.empty()) e.children.emplace_back(std::string(text));
  return e;
}

// Turns a list of any length into exactly one node: a single node passes through, several are
// wrapped in an mrow, and none gives an empty mrow. Elements with a fixed number of children, such
// as mfrac or msubsup, depend on this.
Node group(Nodes nodes) {
  if (nodes.size() == 1) return std::move(nodes[0]);
  Element row("mrow");
  row.children = std::move(nodes);
  return row;
}

// Lowers a nested list to one node. The depth is raised here, so callers pass their own depth
// unchanged.
Node slot(std::span<const Atom> atoms, bool display, std::uint32_t depth) {
  return group(lower_seq(atoms, display, depth + 1));
}

// Supplies the glyph and spacing class of a character. The hyphen becomes the minus sign U+2212, a
// bar counts as Closing, and characters not listed are Ordinary.
Glyph char_glyph(char32_t ch) {
  switch (ch) {
    case '(': case '[': return {utf8(ch), Class::Opening};
    case ')': case ']': case '|': return {utf8(ch), Class::Closing};
    case '*': case '+': return {utf8(ch), Class::Binary};
    case '-': return {"\u2212", Class::Binary};
    case ',': case ';': return {utf8(ch), Class::Punctuation};
    case ':': case '<': case '=': case '>': return {utf8(ch), Class::Relation};
    default: return {utf8(ch), Class::Ordinary};
  }
}

// Maps by offset from the first letter or digit of a block. With upper_first 0x1D5A0, 'C' gives
// 0x1D5A2. Digits are mapped only when the flag is set, since some alphabets have none in use
// here.
std::optional<char32_t> block_glyph(char32_t ch, char32_t upper_first, char32_t lower_first, bool digits,
                                    char32_t digit_first) {
  if (ch >= 'A' && ch <= 'Z') return upper_first + (ch - 'A');
  if (ch >= 'a' && ch <= 'z') return lower_first + (ch - 'a');
  if (digits && ch >= '0' && ch <= '9') return digit_first + (ch - '0');
  return std::nullopt;
}

// Delimiters not listed, Delim::None among them, give an empty string.
std::string_view open_glyph(Delim d) {
  switch (d) {
    case Delim::Paren: return "(";
    case Delim::Bracket: return "[";
    case Delim::Brace: return "{";
    case Delim::Vert: return "|";
    case Delim::Parallel: return "\u2225";
    case Delim::DoubleVert: return "\u2016";
    case Delim::Angle: return "\u27E8";
    case Delim::Floor: return "\u230A";
    case Delim::Ceil: return "\u2308";
    case Delim::UlCorner: return "\u231C";
    case Delim::UrCorner: return "\u231D";
    default: return "";
  }
}

std::string_view close_glyph(Delim d) {
  switch (d) {
    case Delim::Paren: return ")";
    case Delim::Bracket: return "]";
    case Delim::Brace: return "}";
    case Delim::Angle: return "\u27E9";
    case Delim::Floor: return "\u230B";
    case Delim::Ceil: return "\u2309";
    // The remaining delimiters look the same on both sides, so bars and corners reuse the opening
    // glyph.
    default: return open_glyph(d);
  }
}

// A null pointer means that the script is absent, and with both null the base is returned
// untouched. An empty but present list still yields an mrow, so the child count fits the chosen
// element.
Node apply_scripts(Node base, const Atoms* sub, const Atoms* sup, bool limits, bool display, std::uint32_t depth) {
  if (!sub && !sup) return base;
  const char* name = sub && sup ? (limits ? "munderover" : "msubsup")
                     : sub      ? (limits ? "munder" : "msub")
                                : (limits ? "mover" : "msup");
  Element e(name);
  e.children.push_back(std::move(base));
  // MathML tells scripts apart by position alone: base first, then the lower script, then the
  // upper one.
  if (sub) e.children.push_back(group(lower_seq(*sub, display, depth + 1)));
  if (sup) e.children.push_back(group(lower_seq(*sup, display, depth + 1)));
  return e;
}

// Restyles the identifiers and numbers of a subtree in place. Other elements are only passed
// through, so the text of operators and mtext stays as it is.
void apply_math_style(Node& node, MathVariant style) {
  brenk_base::stack::grow([&] {
    Element* e = node.element();
    if (!e) return;
    if (!e->is("mi") && !e->is("mn")) {
      for (Node& c : e->children) apply_math_style(c, style);
      return;
    }
    if (e->has_attr("mathvariant") || e->children.size() != 1) return;
    const std::string* text = e->children[0].text();
    if (!text || text->empty()) return;
    std::string mapped;
    const char* variant = nullptr;
    for (std::size_t i = 0; i < text->size();) {
      std::size_t n = 0;
      char32_t c = brenk_base::utf8::decode_at(*text, i, &n);
      i += n;
      auto m = style_char(c, style);
      // A leaf changes completely or not at all: each character needs a styled form, and all must
      // share one variant. In monospace "a1" maps to 0x1D68A and 0x1D7F7, whereas "a+" stays
      // plain. Since the result is gathered in mapped, returning here leaves the node untouched.
      if (!m || (variant && std::string_view(variant) != m->second)) return;
      variant = m->second;
      brenk_base::utf8::append(mapped, m->first);
    }
    // The text pointer refers to the child destroyed here and must not be used after this line.
    // The variant is set by now, because the text was not empty.
    e->children.clear();
    e->children.emplace_back(std::move(mapped));
    e->attr("mathvariant", variant);
  });
}

// Builds the nodes of one atom body without its scripts. The result may hold none, one or several
// nodes, and lower_seq groups them before attaching scripts.
Nodes nucleus(const parse::Body& body, bool display, std::uint32_t depth) {
  Nodes out;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, b::Command>) {
          out.push_back(command_node(v.name));
        } else if constexpr (std::is_same_v<T, b::Char>) {
          out.push_back(char_node(v.ch));
        } else if constexpr (std::is_same_v<T, b::ColonEquals>) {
          out.push_back(leaf("mo", ":="));
        } else if constexpr (std::is_same_v<T, b::Number>) {
          out.push_back(leaf("mn", v.digits));
        } else if constexpr (std::is_same_v<T, b::Prime>) {
          // Entry 0 only lets the count serve as the index. One to four primes have a glyph of
          // their own; five are written as five U+2032 characters.
          static constexpr std::string_view kPrimes[] = {"", "\u2032", "\u2033", "\u2034", "\u2057"};
          if (v.count >= 1 && v.count <= 4) {
            out.push_back(leaf("mo", kPrimes[v.count]));
          } else {
            std::string s;
            for (unsigned i = 0; i < v.count; ++i) s += "\u2032";
            out.push_back(leaf("mo", s));
          }
        } else if constexpr (std::is_same_v<T, b::Group>) {
          out.push_back(slot(v.atoms, display, depth));
        } else if constexpr (std::is_same_v<T, b::Accent>) {
          out.push_back(accent_node(v, display, depth));
        } else if constexpr (std::is_same_v<T, b::Styled>) {
          out.push_back(styled_node(v, display, depth));
        } else if constexpr (std::is_same_v<T, b::Frac>) {
          out.push_back(Element("mfrac").child(slot(v.num, display, depth)).child(slot(v.den, display, depth)));
        } else if constexpr (std::is_same_v<T, b::Sqrt>) {
          if (!v.index) {
            out.push_back(Element("msqrt").child(slot(v.radicand, display, depth)));
          } else {
            // In mroot the radicand comes first and the index second, the reverse of the TeX
            // order.
            out.push_back(Element("mroot").child(slot(v.radicand, display, depth)).child(slot(*v.index, display, depth)));
          }
        } else if constexpr (std::is_same_v<T, b::Text>) {
          out.push_back(text_node(v, depth));
        } else if constexpr (std::is_same_v<T, b::Binom>) {
          out.push_back(builders::binomial(v.top, v.bottom, v.fence, display, depth));
        } else if constexpr (std::is_same_v<T, b::Matrix>) {
          out.push_back(builders::matrix(v.kind, v.rows, display, depth));
        } else if constexpr (std::is_same_v<T, b::Delimited>) {
          out.push_back(builders::delimited(v.open, v.close, v.body, display, depth));
        } else if constexpr (std::is_same_v<T, b::Middle>) {
          // A middle delimiter of kind None leaves no node at all.
          if (v.delim != Delim::None) out.push_back(leaf("mo", v.left_form ? open_glyph(v.delim) : close_glyph(v.delim)));
        } else if constexpr (std::is_same_v<T, b::Mod>) {
          out = builders::modulo(v.kind, v.arg, display, depth);
        } else if constexpr (std::is_same_v<T, b::Not>) {
          out.push_back(builders::negated(v.target));
        } else if constexpr (std::is_same_v<T, b::NotGroup>) {
          out.push_back(builders::negated_group(v.atoms, display, depth));
        } else if constexpr (std::is_same_v<T, b::BigDelim>) {
          out = builders::big_delimiter(v.size, *v.delim, display, depth);
        } else if constexpr (std::is_same_v<T, b::Brace>) {
          // lower_seq sends brace atoms to brace_atom before it gets here, so only a direct call
          // of nucleus reaches this branch, and it receives the body without the brace.
          out.push_back(slot(v.body, display, depth));
        } else if constexpr (std::is_same_v<T, b::Stack>) {
          out.push_back(builders::stack_over_under(v.under, v.script, v.base, display, depth));
        } else if constexpr (std::is_same_v<T, b::Array>) {
          out.push_back(builders::grid(v.kind, v.columns, v.rows, display, depth));
        } else if constexpr (std::is_same_v<T, b::ExtensibleArrow>) {
          out.push_back(builders::ext_arrow(v.arrow, v.under, v.over, display, depth));
        }
        // EmptyBase, EmptyGroup and Label carry no glyph.
      },
      body);
  return out;
}

Nodes lower_seq(std::span<const Atom> atoms, bool display, std::uint32_t depth) {
  // Ends the recursion on extreme nesting: a list at depth 256 is still lowered, one at 257 gives
  // no nodes and shows up as an empty mrow where its caller groups it.
  if (depth > kMaxLowerDepth) return {};
  return brenk_base::stack::grow([&]() -> Nodes {
    Nodes out;
    out.reserve(atoms.size());
    for (const Atom& atom : atoms) {
      if (auto* brace = atom.get_if<b::Brace>()) {
        for (Node& n : builders::brace_atom(brace->under, brace->body, atom, display, depth)) out.push_back(std::move(n));
        // Skips the script handling below, which would otherwise add the atom's scripts on top of
        // what brace_atom returned.
        continue;
      }
      // Grouping gives even a body without glyphs a node, so a script on an empty base still has
      // something to attach to.
      Node node = group(nucleus(atom.body, display, depth));
      if (atom.sub || atom.sup || !atom.siblings.empty()) {
        // An explicit choice on the atom beats the default. Without one, a sum with both scripts
        // becomes munderover in display style and msubsup inline.
        bool limits = atom.limits ? *atom.limits : display && takes_limits(atom.body);
        node = apply_scripts(std::move(node), atom.sub ? &*atom.sub : nullptr, atom.sup ? &*atom.sup : nullptr,
                             limits, display, depth);
        // Each sibling wraps the node built so far, which keeps the source order from the inside
        // out. With a subscript a and a sibling superscript b, x becomes an msup around the msub
        // of x and a.
        for (const parse::Sibling& s : atom.siblings) {
          bool sub = s.kind == parse::ScriptKind::Sub;
          node = apply_scripts(std::move(node), sub ? &s.atoms : nullptr, sub ? nullptr : &s.atoms, limits, display, depth);
        }
      }
      out.push_back(std::move(node));
    }
    return out;
  });
}

std::optional<std::string> to_mathml(std::string_view tex, bool display) {
  auto atoms = parse::parse(tex);
  if (!atoms) return std::nullopt;
  Nodes nodes = lower_seq(*atoms, display, 0);
  Element math("math");
  math.attr("xmlns", kNamespace);
  math.attr("display", display ? "block" : "inline");
  if (nodes.size() == 1) {
    math.children.push_back(std::move(nodes[0]));
  } else if (!nodes.empty()) {
    math.children.push_back(group(std::move(nodes)));
  }
  std::string out;
  math.render_into(out, kForm);
  return out;
}

}  // namespace brenk_writers::math::mathml
