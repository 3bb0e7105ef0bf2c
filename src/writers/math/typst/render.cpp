// Typst math structures: fractions, matrices, arrays, fences, braces, stacks, arrows,
// negations, modulo and big delimiters.
#include <string>

#include <unicode/uchar.h>

#include "writers/math/symbols/symbols.hpp"
#include "writers/math/symbols/table.hpp"
#include "writers/math/typst/translator.hpp"
#include "base/text/utf8.hpp"

namespace brenk_writers::math::typst::render {

namespace {

namespace b = parse::body;
using parse::Delim;

// Shorthand for the common call. An empty Text means that the atoms have no Typst form, and the
// functions below pass that up instead of writing partial output.
Text lower(std::span<const Atom> atoms, bool display) { return lower_with(atoms, display, false); }

Text wrapped(std::span<const Atom> atoms, bool display) {
  auto t = lower(atoms, display);
  if (!t) return std::nullopt;
  return wrap_script(atoms, std::move(*t));
}

// Cells joined by sep within a row, rows joined by row_sep.
Text join_rows(bool display, const parse::Rows& rows, std::string_view sep,
               std::string_view row_sep) {
  // Separators go only between items, so two rows of two cells with " & " and a backslash line
  // break give "a & b", the break, then "c & d". One cell that fails drops the whole result. An
  // empty cell still keeps its separators, which holds the columns in place.
  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r) out += row_sep;
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (c) out += sep;
      auto t = lower(rows[r][c], display);
      if (!t) return std::nullopt;
      out += *t;
    }
  }
  return out;
}

Text matrix_cell_str(bool display, std::span<const Atom> cell, bool first) {
  auto t = lower(cell, display);
  // An empty first cell is written as #none so that the row starts with a real argument. Later
  // empty cells stay empty between their commas. A failed cell is returned as it is and must not
  // be confused with an empty one.
  if (t && t->empty() && first) return std::string("#none");
  return t;
}

// These three kinds have distinct opening and closing characters that Typst pairs by itself,
// unlike a bar.
bool is_fence(Delim d) { return d == Delim::Paren || d == Delim::Bracket || d == Delim::Brace; }

// Tells whether a middle delimiter directly in the body is of the same kind as an outer fence.
// Other outer kinds aren't collected, so outer holds at most two values and with none there is
// nothing to collide. Delimiters nested inside other atoms are not looked at.
bool has_colliding_middle(Delim open, Delim close, std::span<const Atom> body) {
  Delim outer[2];
  int n = 0;
  if (is_fence(open)) outer[n++] = open;
  if (is_fence(close)) outer[n++] = close;
  if (n == 0) return false;
  for (const auto& a : body) {
    const auto* m = a.get_if<b::Middle>();
    if (!m || !is_fence(m->delim)) continue;
    for (int i = 0; i < n; ++i) {
      if (outer[i] == m->delim) return true;
    }
  }
  return false;
}

// matched means that both sides are of the same kind. A parenthesis or bracket without its partner
// is escaped, so that Typst prints it and does not look for the other half. Delim::None falls to
// the default and adds nothing.
std::string fence_text(Delim d, bool matched, bool opening) {
  switch (d) {
    case Delim::Paren: return matched ? (opening ? "(" : ")") : (opening ? "\\(" : "\\)");
    case Delim::Bracket: return matched ? (opening ? "[" : "]") : (opening ? "\\[" : "\\]");
    case Delim::Brace: return opening ? "{" : "}";
    case Delim::Vert: return "\\|";
    case Delim::Parallel: case Delim::DoubleVert: return "\u2225";
    case Delim::Angle: return opening ? "\u27E8" : "\u27E9";
    case Delim::Floor: return opening ? "\u230A" : "\u230B";
    case Delim::Ceil: return opening ? "\u2308" : "\u2309";
    case Delim::UlCorner: return "\u231C";
    case Delim::UrCorner: return "\u231D";
    default: return "";
  }
}

// Used only after delimited_str has checked for a fence or a bar, so the default case stands for
// Vert.
const char* plain_open(Delim d) {
  switch (d) {
    case Delim::Paren: return "(";
    case Delim::Bracket: return "[";
    case Delim::Brace: return "{";
    default: return "|";
  }
}

const char* plain_close(Delim d) {
  switch (d) {
    case Delim::Paren: return ")";
    case Delim::Bracket: return "]";
    case Delim::Brace: return "}";
    default: return "|";
  }
}

// The matrix or array of a fenced body, when the body is one unscripted matrix (kind 0) or
// array other than cases and substack, directly or as the only atom of a group.
const parse::Rows* fenced_rows(std::span<const Atom> body) {
  // Only the rows are handed back, so a script on the matrix or on its group would be lost; such
  // bodies are refused and take the ordinary path.
  if (body.size() != 1 || !body[0].unscripted()) return nullptr;
  const Atom* a = &body[0];
  if (const auto* g = a->get_if<b::Group>()) {
    if (g->atoms.size() != 1 || !g->atoms[0].unscripted()) return nullptr;
    a = &g->atoms[0];
  }
  // The pointer refers into the atoms of the body and is valid only as long as they are.
  if (const auto* m = a->get_if<b::Matrix>()) return m->kind == 0 ? &m->rows : nullptr;
  if (const auto* r = a->get_if<b::Array>()) {
    if (r->kind == parse::ArrayKind::Cases || r->kind == parse::ArrayKind::Substack) return nullptr;
    return &r->rows;
  }
  return nullptr;
}

}  // namespace

Text frac_str(bool display, const b::Frac& f) {
  auto n = lower(f.num, display);
  auto d = lower(f.den, display);
  if (!n || !d) return std::nullopt;
  // The slash form is used when each side is one atom, as in "a / b". The test counts atoms, not
  // characters of output; with more atoms, frac() marks where each side begins and ends.
  if (f.num.size() == 1 && f.den.size() == 1) return *n + " / " + *d;
  return "frac(" + *n + ", " + *d + ")";
}

Text delimited_matrix_str(bool display, std::string_view delim, const parse::Rows& rows) {
  // A column in parentheses becomes vec(), other shapes become mat(). For two rows of two cells
  // the result is mat(delim: "(", a, b; c, d), with commas between cells and semicolons between
  // rows. With no rows at all, column stays true and the result is "vec()".
  bool column = delim == "(";
  for (const auto& row : rows) column = column && row.size() == 1;
  std::string out;
  if (column) {
    out = "vec(";
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (r) out += ", ";
      // Index 0 exists because column holds only if each row has exactly one cell. All cells are
      // one argument list here, so only the very first counts as first; in mat() it is the first
      // of each row.
      auto t = matrix_cell_str(display, rows[r][0], r == 0);
      if (!t) return std::nullopt;
      out += *t;
    }
    return out + ")";
  }
  out = "mat(delim: \"";
  out += delim;
  out += "\", ";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r) out += "; ";
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (c) out += ", ";
      auto t = matrix_cell_str(display, rows[r][c], c == 0);
      if (!t) return std::nullopt;
      out += *t;
    }
  }
  return out + ")";
}

Text matrix_str(bool display, std::uint8_t kind, const parse::Rows& rows) {
  switch (kind) {
    case 1: return delimited_matrix_str(display, "(", rows);
    case 2: return delimited_matrix_str(display, "[", rows);
    case 3: return delimited_matrix_str(display, "{", rows);
    // Typst takes a delimiter of exactly one character.
    case 4: return delimited_matrix_str(display, "|", rows);
    case 5: return delimited_matrix_str(display, "\u2016", rows);
    // The undelimited matrix has no mat() call: its cells are aligned with & and its rows end in a
    // backslash line break.
    default: return join_rows(display, rows, " & ", "\\\n");
  }
}

Text grid_str(bool display, parse::ArrayKind kind, const parse::Rows& rows) {
  if (kind != parse::ArrayKind::Cases) return join_rows(display, rows, " & ", "\\\n");
  bool single = true;
  for (const auto& row : rows) single = single && row.size() == 1;
  if (single) {
    auto t = join_rows(display, rows, "", "\\\n");
    if (!t) return std::nullopt;
    return "{" + *t;
  }
  // Inside cases() a comma ends a row and & aligns within it, so two rows of two give cases(delim:
  // "{", a & b, c & d).
  auto t = join_rows(display, rows, " & ", ", ");
  if (!t) return std::nullopt;
  return "cases(delim: \"{\", " + *t + ")";
}

Text delimited_str(bool display, const b::Delimited& d) {
  // Equal delimiters around a lone matrix or array are folded into that matrix, so that the fence
  // is not drawn as a separate pair around it. Kinds such as Angle leave delim null and skip this.
  if (d.open != Delim::None && d.open == d.close) {
    const char* delim = nullptr;
    switch (d.open) {
      case Delim::Paren: delim = "("; break;
      case Delim::Bracket: delim = "["; break;
      case Delim::Brace: delim = "{"; break;
      case Delim::Vert: delim = "|"; break;
      case Delim::Parallel: case Delim::DoubleVert: delim = "\u2016"; break;
      default: break;
    }
    if (delim) {
      if (const auto* rows = fenced_rows(d.body)) {
        // A failure here is not final: control falls through and the body is tried as ordinary
        // fenced content.
        if (auto m = delimited_matrix_str(display, delim, *rows)) return m;
      }
    }
  }
  auto body = lower_with(d.body, display, true);
  if (!body) return std::nullopt;
  // A bar looks the same on both sides, so Typst can't tell which one opens; lr() states the pair
  // outright.
  if (d.open == Delim::Vert && d.close == Delim::Vert) return "lr(|" + *body + "|)";
  if (d.open == Delim::DoubleVert && d.close == Delim::DoubleVert) {
    return "lr(bar.v.double " + *body + " bar.v.double)";
  }
  auto simple = [](Delim x) { return is_fence(x) || x == Delim::Vert; };
  // Mixed pairs such as a half-open interval also need lr(). Bracket and Paren give "lr([", the
  // body, then "))", where the last parenthesis closes the call.
  if (d.open != d.close && simple(d.open) && simple(d.close)) {
    return std::string("lr(") + plain_open(d.open) + *body + plain_close(d.close) + ")";
  }
  // What remains is matching pairs other than bars, and pairs in which a side is missing or is
  // neither a fence nor a bar. Paren with None is unmatched, so it gives an escaped parenthesis,
  // the body and nothing after it.
  bool matched = d.open == d.close;
  std::string out = fence_text(d.open, matched, true) + *body + fence_text(d.close, matched, false);
  // If a middle delimiter repeats an outer fence, the whole is put in lr() and not left to
  // automatic pairing.
  if (has_colliding_middle(d.open, d.close, d.body)) return "lr(" + out + ")";
  return out;
}

// Symbol names are used instead of characters, so a middle parenthesis or bracket isn't read as
// the start or end of a group. left_form picks the side for kinds that have two shapes; bars and
// corners ignore it.
Text middle_str(const b::Middle& m) {
  const char* name = "";
  bool l = m.left_form;
  switch (m.delim) {
    case Delim::Paren: name = l ? "paren.l" : "paren.r"; break;
    case Delim::Bracket: name = l ? "bracket.l" : "bracket.r"; break;
    case Delim::Brace: name = l ? "brace.l" : "brace.r"; break;
    case Delim::Angle: name = l ? "chevron.l" : "chevron.r"; break;
    case Delim::Floor: name = l ? "floor.l" : "floor.r"; break;
    case Delim::Ceil: name = l ? "ceil.l" : "ceil.r"; break;
    case Delim::Vert: name = "bar.v"; break;
    case Delim::Parallel: name = "parallel"; break;
    case Delim::DoubleVert: name = "bar.v.double"; break;
    case Delim::UlCorner: name = "corner.l.t"; break;
    case Delim::UrCorner: name = "corner.r.t"; break;
    default: break;
  }
  return std::string("mid(") + name + ")";
}

Text big_delim_str(bool display, const b::BigDelim& d) {
  if (!d.delim) return std::nullopt;
  // The size is a percentage applied to both axes, so 120 gives "#scale(x: 120%, y: 120%)[".
  std::string p = std::to_string(d.size);
  std::string head = "#scale(x: " + p + "%, y: " + p + "%)[";
  // Four primes at most go inside the scaled content and the rest follow it unscaled: a count of 6
  // puts four inside and two after the bracket.
  if (const auto* pr = d.delim->get_if<b::Prime>(); pr && pr->count > 4) {
    return head + "'''']" + std::string(pr->count - 4, '\'');
  }
  auto s = nucleus_str(d.delim->body, display);
  if (!s) return std::nullopt;
  return head + *s + "]";
}

Text brace_str(bool display, const b::Brace& br, const Atom& atom) {
  auto body = lower(br.body, display);
  if (!body) return std::nullopt;
  std::string name = br.under ? "underbrace" : "overbrace";
  // The note is the script on the brace's own side, the subscript for an underbrace and the
  // superscript for an overbrace.
  const auto& note = br.under ? atom.sub : atom.sup;
  const auto& other = br.under ? atom.sup : atom.sub;
  // A note alone becomes the second argument, as in underbrace(x, n). If the other script is
  // present, both are attached after the call. Either way the atom's scripts are already in the
  // result, so a caller must not add them again.
  if (note && !other) {
    auto n = lower(*note, display);
    if (!n) return std::nullopt;
    return name + "(" + *body + ", " + *n + ")";
  }
  std::string out = name + "(" + *body + ")";
  if (atom.sub) {
    auto s = wrapped(*atom.sub, display);
    if (!s) return std::nullopt;
    out += "_" + *s;
  }
  if (atom.sup) {
    auto s = wrapped(*atom.sup, display);
    if (!s) return std::nullopt;
    out += "^" + *s;
  }
  return out;
}

Text stack_str(bool display, const b::Stack& st) {
  auto base = lower(st.base, display);
  auto s = lower(st.script, display);
  if (!base || !s) return std::nullopt;
  // The script goes without parentheses only if it is one atom and its text passes both token
  // tests. Two atoms are always grouped, as in x^(a b), because _ and ^ would otherwise take just
  // the first.
  bool bare = st.script.size() == 1 && is_atomic_script(*s) && !is_lone_ascii_symbol(*s);
  return *base + (st.under ? "_" : "^") + (bare ? *s : "(" + *s + ")");
}

Text ext_arrow_str(bool display, const b::ExtensibleArrow& a) {
  std::string out = a.arrow;
  if (a.under) {
    auto u = wrapped(*a.under, display);
    if (!u) return std::nullopt;
    out += "_" + *u;
  }
  auto o = wrapped(a.over, display);
  if (!o) return std::nullopt;
  return out + "^" + *o;
}

// Tries the best form first: a refused name, then a ready-made Typst negation such as "in" to
// "in.not", and last the glyph with the combining slash U+0338 after it. An empty result means
// that the target can't be negated.
Text negated_str(std::string_view target) {
  if (symbols::is_unnegatable(target)) return std::nullopt;
  if (auto n = symbols::negated_relation_typst(target)) return std::string(*n);
  if (target.empty()) return std::nullopt;
  // The quotes keep the letter and its combining slash together as one piece of text.
  auto quoted = [](std::string_view glyph) { return "\"" + std::string(glyph) + "\u0338\""; };
  if (auto one = brenk_base::utf8::single_char(target)) {
    char32_t c = *one;
    if ((c >= U'0' && c <= U'9') || c == U':' || c == U'<' || c == U'=' || c == U'>') {
      return std::string(target) + "\u0338";
    }
    bool ascii_letter = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    bool fence = c == U'(' || c == U')' || c == U'[' || c == U']' || c == U'|';
    if (ascii_letter || fence) return quoted(target);
    // ASCII letters are handled above, and U+00AA is the first letter beyond ASCII, so ICU is
    // asked only from there on. A single character that is no letter, such as '+', is refused.
    if (c >= 0xAA && u_isalpha(static_cast<UChar32>(c))) return quoted(target);
    return std::nullopt;
  }
  // Only targets that are not a single character get here, so they are looked up as command names.
  // Greek letters and other letters are quoted, while a relation goes out unquoted.
  if (auto g = symbols::greek(target)) return quoted(g->text);
  auto s = symbols::table::symbol(target);
  if (!s) return std::nullopt;
  if (s->cls == symbols::Class::Relation) return std::string(s->glyph) + "\u0338";
  if (s->letter) return quoted(s->glyph);
  return std::nullopt;
}

Text mod_str(bool display, const b::Mod& m) {
  switch (m.kind) {
    case 0: return std::string("med mod med");
    case 2: return std::string("#h(0em) mod med");
    // These two kinds need an argument and fail without one. Kind 1 with n gives med\(mod med n\)
    // and kind 3 leaves out the word mod. The parentheses are escaped so that they are printed and
    // don't form a Typst group.
    case 1: case 3: {
      if (!m.arg) return std::nullopt;
      auto a = lower(*m.arg, display);
      if (!a) return std::nullopt;
      if (m.kind == 1) return "med\\(mod med " + *a + "\\)";
      return "med\\(" + *a + "\\)";
    }
    default: return std::nullopt;
  }
}

}  // namespace brenk_writers::math::typst::render
