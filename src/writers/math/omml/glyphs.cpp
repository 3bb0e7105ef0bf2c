/*
 * Maps single characters and TeX command names to OMML runs, and builds the elements for sums,
 * products and integrals. A character or name first becomes a text with a LeafKind, and leaf then
 * turns that pair into a run under the current RunStyle; spacing bypasses the style. Scripted big
 * operators take a second path: n_ary_operator recognises the operator, then n_ary_element lowers
 * its scripts and operand by calling back into the translator. An empty result from
 * command_nucleus or n_ary_element makes the caller give up, while one from n_ary_operator only
 * means that the body is an ordinary atom.
 */
#include "writers/math/omml/glyphs.hpp"

#include "base/text/utf8.hpp"
#include "writers/math/symbols/symbols.hpp"
#include "writers/math/symbols/table.hpp"

namespace brenk_writers::math::omml::glyphs {

namespace {

std::string one_char(char32_t c) {
  std::string s;
  brenk_base::utf8::append(s, c);
  return s;
}

// The spacing commands as OMML runs; these differ from the spacing of the inline translator.
std::optional<std::pair<std::string_view, bool>> spacing_run(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kSpaces[] = {
      {",", "\u2009"}, {":", "\u2005"}, {">", "\u2005"}, {" ", "\u2005"}, {";", "\u2004"}, {"!", "\u200B"},
      {"quad", "\u2001"}, {"qquad", "\u2001\u2001"}, {"enspace", "\u2004"},
  };
  for (const auto& [n, t] : kSpaces) {
    // The flag tells command_nucleus whether the run needs upright properties; false gives a run
    // without properties.
    if (n == name) return std::pair{t, false};
  }
  if (name == "medspace") return std::pair{std::string_view("\u205F"), true};
  return std::nullopt;
}

}  // namespace

Glyph char_glyph(char32_t ch) {
  // A hyphen in math means minus, so it becomes U+2212 before the general cases can pass it on
  // unchanged.
  if (ch == '-') return {"\u2212", LeafKind::Upright};
  if (ch >= '0' && ch <= '9') return {one_char(ch), LeafKind::Numeral};
  if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) return {one_char(ch), LeafKind::Letter};
  // Small Greek and the variant forms below count as letters. Capital Greek, such as U+0393, falls
  // through to Upright, which agrees with command_glyph.
  if (ch >= 0x03B1 && ch <= 0x03C9) return {one_char(ch), LeafKind::Letter};
  if (ch == 0x03D1 || ch == 0x03D5 || ch == 0x03D6 || ch == 0x03F0 || ch == 0x03F1 || ch == 0x03F5) {
    return {one_char(ch), LeafKind::Letter};
  }
  return {one_char(ch), LeafKind::Upright};
}

std::optional<Glyph> command_glyph(std::string_view name) {
  // The tables are asked in a fixed order and the first hit wins, so a name known to several of
  // them takes its Greek meaning first.
  if (auto g = symbols::greek(name)) {
    char32_t first = brenk_base::utf8::decode_at(g->text, 0);
    return Glyph{std::string(g->text), first >= 0x0391 && first <= 0x03A9 ? LeafKind::Upright : LeafKind::Letter};
  }
  if (auto s = symbols::table::symbol(name)) return Glyph{std::string(s->glyph), s->letter ? LeafKind::Letter : LeafKind::Upright};
  if (auto f = symbols::named_function(name)) return Glyph{std::string(f->text), LeafKind::Upright};
  return std::nullopt;
}

std::optional<Elements> command_nucleus(std::string_view name, const RunStyle& style) {
  Elements out;
  // Spacing goes first and ignores the style, so a name listed there never reaches the symbol
  // tables.
  if (auto s = spacing_run(name)) {
    out.push_back(s->second ? upright_run(s->first) : run(s->first, std::nullopt));
    return out;
  }
  auto g = command_glyph(name);
  if (!g) return std::nullopt;
  out.push_back(leaf(g->text, g->kind, style));
  return out;
}

std::string prime_marks(unsigned count) {
  // One to four primes have a code point of their own. A count of 5 gives five U+2032 in a row,
  // and 0 gives an empty string.
  switch (count) {
    case 1: return "\u2032";
    case 2: return "\u2033";
    case 3: return "\u2034";
    case 4: return "\u2057";
    default: break;
  }
  std::string s;
  for (unsigned i = 0; i < count; ++i) s += "\u2032";
  return s;
}

Element colon_equals(const RunStyle& style) {
  Elements e;
  e.push_back(leaf(":=", LeafKind::Upright, style));
  // With opEmu on, the box behaves as a single operator, so the two characters are spaced as one
  // relation.
  return Element("m:box").child(Element("m:boxPr").child(val("m:opEmu", "on"))).child(wrap("m:e", std::move(e)));
}

std::optional<NAry> n_ary_operator(const parse::Body& body) {
  if (auto* c = std::get_if<parse::body::Command>(&body)) {
    static constexpr std::pair<std::string_view, NAry> kOps[] = {
        {"sum", {0x2211, "undOvr"}},  {"prod", {0x220F, "undOvr"}},  {"coprod", {0x2210, "undOvr"}},
        {"int", {0x222B, "subSup"}},  {"iint", {0x222C, "subSup"}},  {"iiint", {0x222D, "subSup"}},
        {"oint", {0x222E, "subSup"}}, {"oiint", {0x222F, "subSup"}}, {"oiiint", {0x2230, "subSup"}},
    };
    for (const auto& [n, op] : kOps) {
      if (n == c->name) return op;
    }
    return std::nullopt;
  }
  if (auto* c = std::get_if<parse::body::Char>(&body)) {
    // U+220F to U+2211 are product, coproduct and sum, so characters get the same placement as the
    // commands above.
    if (c->ch >= 0x220F && c->ch <= 0x2211) return NAry{c->ch, "undOvr"};
    if (c->ch >= 0x222B && c->ch <= 0x2230) return NAry{c->ch, "subSup"};
  }
  return std::nullopt;
}

// The atom after the operator becomes its operand in m:e, so the caller must not lower it again.
// For a sum with only a subscript, subHide is off and supHide is on, and m:sup still holds a
// zero-width run.
std::optional<Element> n_ary_element(const NAry& op, const Atom& atom, const Atom* next, const RunStyle& style,
                                     std::uint32_t depth) {
  Element pr = Element("m:naryPr")
                   .child(val("m:chr", one_char(op.ch)))
                   .child(val("m:limLoc", op.placement))
                   .child(val("m:subHide", atom.sub ? "off" : "on"))
                   .child(val("m:supHide", atom.sup ? "off" : "on"));
  auto slot = [&](const parse::ScriptSlot& s) -> std::optional<Elements> {
    if (!s) return non_empty({});
    auto l = lower_seq(*s, style, depth + 1, false);
    if (!l) return std::nullopt;
    return non_empty(std::move(*l));
  };
  auto sub = slot(atom.sub);
  if (!sub) return std::nullopt;
  auto sup = slot(atom.sup);
  if (!sup) return std::nullopt;
  Elements body;
  if (next) {
    auto l = lower_atom(*next, style, depth + 1, false);
    if (!l) return std::nullopt;
    body = non_empty(std::move(*l));
  } else {
    body = non_empty({});
  }
  return Element("m:nary")
      .child(std::move(pr))
      .child(wrap("m:sub", std::move(*sub)))
      .child(wrap("m:sup", std::move(*sup)))
      .child(wrap("m:e", std::move(body)));
}

}  // namespace brenk_writers::math::omml::glyphs
