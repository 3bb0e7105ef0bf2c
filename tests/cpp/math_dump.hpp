// Compact text forms of math trees and inline lists, for table tests.
#pragma once

#include <optional>
#include <string>

#include "ast/ast.hpp"
#include "base/unicode/utf8.hpp"
#include "writers/math/parse/tree.hpp"

namespace math_dump {

namespace m = brenk_writers::math::parse;
namespace b = brenk_writers::math::parse::body;

// Declared ahead because the functions recurse through one another: rows prints cells with atoms,
// and atom prints nested lists with both.
std::string atoms(const m::Atoms& list);

// A missing delimiter prints as a period and the others as their enum number, so renumbering Delim
// changes the dumps.
inline std::string delim(m::Delim d) {
  return d == m::Delim::None ? std::string(".") : std::to_string(static_cast<int>(d));
}

inline std::string rows(const m::Rows& rs) {
  std::string out;
  for (std::size_t r = 0; r < rs.size(); ++r) {
    if (r) out += " \\\\ ";
    for (std::size_t c = 0; c < rs[r].size(); ++c) {
      if (c) out += " & ";
      out += atoms(rs[r][c]);
    }
  }
  return out;
}

// The body comes first, then the limits mark, subscript, superscript and siblings, in that fixed
// order. The character x with subscript 1 and superscript 2, both Number atoms, gives x_(N1)^(N2).
inline std::string atom(const m::Atom& a) {
  // The visitor picks a branch at compile time by the exact body type, once decay_t has stripped
  // const and reference. Each kind has its own prefix, so that trees that would look alike on the
  // page, such as a Group and its bare atoms, still dump differently.
  std::string out = std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, b::Command>) return "\\" + v.name;
        else if constexpr (std::is_same_v<T, b::Char>) {
          // Appending as UTF-8 makes a character outside ASCII show as itself rather than as a
          // number.
          std::string s;
          brenk_base::utf8::append(s, v.ch);
          return s;
        } else if constexpr (std::is_same_v<T, b::ColonEquals>) return ":=";
        else if constexpr (std::is_same_v<T, b::Number>) return "N" + v.digits;
        else if constexpr (std::is_same_v<T, b::EmptyBase>) return "EB";
        else if constexpr (std::is_same_v<T, b::Prime>) return "P" + std::to_string(v.count);
        else if constexpr (std::is_same_v<T, b::EmptyGroup>) return "EG";
        else if constexpr (std::is_same_v<T, b::Group>) return "G(" + atoms(v.atoms) + ")";
        else if constexpr (std::is_same_v<T, b::Accent>) return "Accent[" + v.command + "](" + atoms(v.body) + ")";
        else if constexpr (std::is_same_v<T, b::Styled>) return "Styled[" + v.command + "](" + atoms(v.body) + ")";
        else if constexpr (std::is_same_v<T, b::Frac>)
          return std::string(v.text_style ? "TFrac(" : "Frac(") + atoms(v.num) + "; " + atoms(v.den) + ")";
        else if constexpr (std::is_same_v<T, b::Sqrt>)
          return "Sqrt" + (v.index ? "[" + atoms(*v.index) + "]" : std::string()) + "(" + atoms(v.radicand) + ")";
        else if constexpr (std::is_same_v<T, b::Text>) {
          // Pieces stand between angle brackets with one space between them. Quotes mark text, sp
          // and a number mark a space, and dollars mark nested math, as in <"if" sp3 $x$>.
          std::string s = "Text[" + v.command + "]<";
          for (std::size_t i = 0; i < v.pieces.size(); ++i) {
            const m::TextPiece& p = v.pieces[i];
            if (i) s += " ";
            if (p.kind == m::TextPiece::Kind::Text) s += "\"" + p.text + "\"";
            else if (p.kind == m::TextPiece::Kind::Space) s += "sp" + std::to_string(p.space);
            else s += "$" + atoms(p.math) + "$";
          }
          return s + ">";
        } else if constexpr (std::is_same_v<T, b::Binom>)
          return "Binom" + std::to_string(v.fence) + "(" + atoms(v.top) + "; " + atoms(v.bottom) + ")";
        else if constexpr (std::is_same_v<T, b::Matrix>) return "Matrix" + std::to_string(v.kind) + "(" + rows(v.rows) + ")";
        else if constexpr (std::is_same_v<T, b::Delimited>)
          return "Delim[" + delim(v.open) + "," + delim(v.close) + "](" + atoms(v.body) + ")";
        else if constexpr (std::is_same_v<T, b::Middle>) return "Middle[" + delim(v.delim) + (v.left_form ? "L" : "R") + "]";
        else if constexpr (std::is_same_v<T, b::Mod>)
          return "Mod" + std::to_string(v.kind) + (v.arg ? "(" + atoms(*v.arg) + ")" : std::string());
        else if constexpr (std::is_same_v<T, b::Not>) return "Not[" + v.target + "]";
        else if constexpr (std::is_same_v<T, b::NotGroup>) return "NotG(" + atoms(v.atoms) + ")";
        else if constexpr (std::is_same_v<T, b::BigDelim>) return "Big" + std::to_string(v.size) + "(" + atom(*v.delim) + ")";
        else if constexpr (std::is_same_v<T, b::Brace>) return std::string(v.under ? "Under" : "Over") + "Brace(" + atoms(v.body) + ")";
        else if constexpr (std::is_same_v<T, b::Stack>)
          return std::string(v.under ? "Under" : "Over") + "Stack(" + atoms(v.script) + "; " + atoms(v.base) + ")";
        else if constexpr (std::is_same_v<T, b::Array>) {
          // The enum value indexes the string, so 0, 1 and 2 print as l, c and r. ColumnAlign has
          // to keep that order for the dumps to stay true.
          std::string cols;
          for (m::ColumnAlign c : v.columns) cols += "lcr"[static_cast<int>(c)];
          return "Array" + std::to_string(static_cast<int>(v.kind)) + "[" + cols + "](" + rows(v.rows) + ")";
        } else if constexpr (std::is_same_v<T, b::ExtensibleArrow>)
          return std::string("XArrow[") + v.arrow + "](" + atoms(v.over) + (v.under ? "; " + atoms(*v.under) : std::string()) + ")";
        else if constexpr (std::is_same_v<T, b::Label>) return "Label[" + v.text + "]";
      },
      a.body);
  // Three states are told apart: unset prints nothing, while an explicit true or false prints its
  // own mark.
  if (a.limits) out += *a.limits ? "!limits" : "!nolimits";
  // A script that is present but empty prints as _(), which differs from no script at all.
  if (a.sub) out += "_(" + atoms(*a.sub) + ")";
  if (a.sup) out += "^(" + atoms(*a.sup) + ")";
  // Siblings keep their list order. Each starts with a comma, then g if after_group is set, so a
  // subscript y after a group prints as ,g_(y).
  for (const m::Sibling& s : a.siblings) {
    out += std::string(",") + (s.after_group ? "g" : "") + (s.kind == m::ScriptKind::Sub ? "_(" : "^(") + atoms(s.atoms) + ")";
  }
  return out;
}

// One space parts the atoms, and an empty list gives an empty string.
inline std::string atoms(const m::Atoms& list) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += " ";
    out += atom(list[i]);
  }
  return out;
}

// Keeps an absent list, none, apart from a present but empty one, which prints as nothing.
inline std::string opt_atoms(const std::optional<m::Atoms>& list) { return list ? atoms(*list) : "none"; }

namespace ast = brenk_ast::ast;

// Declared ahead because inl and inlines call each other for nested content.
std::string inlines(const ast::Inlines& list);

// Covers only the kinds listed here. Any other inline, a Space for instance, prints as a question
// mark, so two such kinds cannot be told apart in a dump.
inline std::string inl(const ast::Inline& i) {
  if (auto* s = i.get_if<ast::Str>()) return "\"" + s->text + "\"";
  if (auto* e = i.get_if<ast::Emph>()) return "Emph[" + inlines(e->content) + "]";
  if (auto* e = i.get_if<ast::Strong>()) return "Strong[" + inlines(e->content) + "]";
  if (auto* e = i.get_if<ast::Superscript>()) return "Sup[" + inlines(e->content) + "]";
  if (auto* e = i.get_if<ast::Subscript>()) return "Sub[" + inlines(e->content) + "]";
  // The mark says only that attributes are present, not what they hold.
  if (auto* c = i.get_if<ast::Code>()) return "Code[" + c->text() + (c->attr().empty() ? "" : " attr") + "]";
  return "?";
}

// Items are parted by one space, which is not an inline of the list: a Space element would show as
// its own question mark.
inline std::string inlines(const ast::Inlines& list) {
  std::string out;
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (k) out += " ";
    out += inl(list[k]);
  }
  return out;
}

inline std::string opt_inlines(const std::optional<ast::Inlines>& list) { return list ? inlines(*list) : "none"; }

}  // namespace math_dump
