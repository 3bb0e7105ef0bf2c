/*
 * Turns a TeX formula into a flat list of document inlines, or gives nothing when some piece has
 * no one-line form. to_inlines parses the text and hands the atoms to lower_styled, which lowers
 * each one with lower_atom, corrects the atom classes by their neighbours and inserts Unicode
 * spaces by class. lower_atom gets the base from render_nucleus, wraps it in the style and adds
 * the scripts. Groups, scripts, delimited bodies and embedded text math come back into
 * lower_styled, so the code is mutually recursive. A nullopt from an inner level is passed
 * straight up, so a caller gets the complete formula or none of it.
 */
#include <algorithm>

#include "base/stack/segment.hpp"
#include "base/text/utf8.hpp"
#include "writers/math/inlines/inlines.hpp"
#include "writers/math/math.hpp"
#include "writers/math/parse/parse.hpp"
#include "writers/math/symbols/table.hpp"

namespace brenk_writers::math {

namespace inlines {

namespace {

namespace ast = brenk_ast::ast;
namespace b = parse::body;
using parse::Delim;
using parse::ScriptKind;

// A quarter, a third and a sixth of an em. lower_styled puts the first two on both sides of an
// operator, while kThinSpace follows punctuation and operator names. lower_atom also strips
// kThinSpace by its byte length, so it must stay the exact suffix that was appended.
constexpr std::string_view kBinarySpace = "\u2005";
constexpr std::string_view kRelationSpace = "\u2004";
constexpr std::string_view kThinSpace = "\u2006";

Inline str(std::string_view text) { return ast::Str{std::string(text)}; }

Inlines one(Inline i) {
  Inlines out;
  out.push_back(std::move(i));
  return out;
}

// Leaves limits and operator_name at the defaults of Rendered; callers that need them set them on
// the result.
Rendered rendered(Inlines inlines, Class cls = Class::Ordinary) {
  Rendered r;
  r.inlines = std::move(inlines);
  r.cls = cls;
  return r;
}

void append_all(Inlines& out, Inlines more) {
  for (Inline& i : more) out.push_back(std::move(i));
}

// Uses as many quadruple primes as fit, then one glyph for the remainder. For n = 7, 7 / 4 gives
// one U+2057 and 7 % 4 = 3 picks U+2034; n = 0 gives an empty string.
std::string prime_text(unsigned n) {
  std::string out;
  for (unsigned i = 0; i < n / 4; ++i) out += "\u2057";
  static constexpr std::string_view kRest[] = {"", "\u2032", "\u2033", "\u2034"};
  out += kRest[n % 4];
  return out;
}

// None gives an empty string. The return after the switch covers a value outside the enumerators.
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
    case Delim::None: return "";
  }
  return "";
}

// Lists only the delimiters whose closing glyph differs from the opening one. Bars, corners and
// None take the default and share the glyph of open_glyph, so a new asymmetric delimiter needs a
// case here too.
std::string_view close_glyph(Delim d) {
  switch (d) {
    case Delim::Paren: return ")";
    case Delim::Bracket: return "]";
    case Delim::Brace: return "}";
    case Delim::Angle: return "\u27E9";
    case Delim::Floor: return "\u230B";
    case Delim::Ceil: return "\u2309";
    default: return open_glyph(d);
  }
}

// The styled text of a name or digit run: Code, mapped letters, bold mapped letters or plain.
Inline styled_run(std::string_view text, InlineStyle style, Alphabet alphabet) {
  switch (style) {
    case InlineStyle::Monospace: return ast::Code{{}, std::string(text)};
    case InlineStyle::Mapped: return str(substitute_run(text, alphabet));
    case InlineStyle::BoldMapped: return ast::Strong{one(str(substitute_run(text, alphabet)))};
    default: return str(text);
  }
}

// A space that carries scripts does not count, since it is then the base of something visible.
// lower_styled uses the answer to drop automatic spacing from an operator that stands right before
// an explicit space.
bool is_space_atom(const Atom& a) {
  if (!a.unscripted()) return false;
  if (auto* c = a.get_if<b::Char>()) return c->ch == '~';
  if (auto* c = a.get_if<b::Command>()) return symbols::spacing(c->name).has_value();
  return false;
}

// Recognises a script made of a bare function name, so that lower_atom can take off the thin space
// that follows such a name in running text.
bool is_operator_name_atom(const Atom& a) {
  if (!a.unscripted()) return false;
  if (auto* c = a.get_if<b::Command>()) return symbols::named_function(c->name).has_value();
  if (auto* t = a.get_if<b::Text>()) return t->command == "operatorname" || t->command == "operatorname*";
  return false;
}

// The first table that knows the name wins, so the order of the lookups decides the result for a
// name found in several. A name found in none gives nullopt, which gives up the whole formula.
std::optional<Rendered> render_command(const std::string& name, InlineStyle style, Alphabet alphabet) {
  if (auto s = symbols::spacing(name)) return rendered(one(str(*s)));
  if (auto g = symbols::greek(name)) return rendered(style_single_glyph(g->text, true, style, alphabet));
  if (auto f = symbols::named_function(name)) {
    Rendered r = rendered(one(styled_run(f->text, style, alphabet)));
    // The flag and operator_name steer lower_atom: the first can make it refuse a base with both a
    // subscript and a superscript, the second makes it add a thin space when there are no scripts.
    r.limits = f->flag;
    r.operator_name = true;
    return r;
  }
  if (auto s = symbols::table::symbol(name)) {
    Rendered r = rendered(style_single_glyph(s->glyph, s->letter, style, alphabet), s->cls);
    r.limits = symbols::is_limit_operator(name);
    return r;
  }
  return std::nullopt;
}

// Shows an accent as a combining mark after a single letter. A longer body, a scripted letter or a
// mark unknown to the table gives nullopt, because a combining mark covers one character and
// cannot span a sequence.
std::optional<Rendered> render_accent(const b::Accent& a) {
  auto mark = symbols::accent(a.command);
  if (!mark) return std::nullopt;
  const parse::Atoms* list = &a.body;
  while (list->size() == 1 && (*list)[0].is<b::Group>()) list = &(*list)[0].get_if<b::Group>()->atoms;
  if (list->size() != 1) return std::nullopt;
  const Atom& atom = (*list)[0];
  if (!atom.unscripted()) return std::nullopt;
  // Accepts alphabetic characters, Greek commands and symbols marked as letters. A digit or an
  // operator leaves ok false and the accent is refused.
  bool ok = false;
  if (auto* c = atom.get_if<b::Char>()) {
    ok = is_alphabetic(c->ch);
  } else if (auto* c = atom.get_if<b::Command>()) {
    if (symbols::greek(c->name)) {
      ok = true;
    } else if (auto s = symbols::table::symbol(c->name)) {
      ok = s->letter;
    }
  }
  if (!ok) return std::nullopt;
  // Normal style yields the letter as Emph around Str, a shape append_combining can enter. The
  // caller's style is not passed in; for Bold, Italic and BoldItalic lower_atom still wraps the
  // accented result.
  auto inl = lower_styled(std::span<const Atom>(&atom, 1), InlineStyle::Normal, Alphabet::DoubleStruck);
  if (!inl) return std::nullopt;
  auto marked = append_combining(std::move(*inl), *mark);
  if (!marked) return std::nullopt;
  return rendered(std::move(*marked));
}

// The alphabet has an effect only with Mapped and BoldMapped. Rows with another style carry
// DoubleStruck as a filler that nothing reads.
struct StyleRow {
  std::string_view command;
  InlineStyle style;
  Alphabet alphabet;
};

// Tries the style commands, then the class commands, then mathop; a name in none of them gives
// nullopt. The surrounding style is not received, so the inner command alone picks the letter
// mapping of its body.
std::optional<Rendered> render_styled(const b::Styled& s) {
  static constexpr StyleRow kStyles[] = {
      {"bm", InlineStyle::Bold, Alphabet::DoubleStruck},
      {"boldsymbol", InlineStyle::Bold, Alphabet::DoubleStruck},
      {"mathbb", InlineStyle::Mapped, Alphabet::DoubleStruck},
      {"mathbf", InlineStyle::Bold, Alphabet::DoubleStruck},
      {"mathbfcal", InlineStyle::BoldMapped, Alphabet::BoldScript},
      {"mathbffrak", InlineStyle::BoldMapped, Alphabet::BoldFraktur},
      {"mathbfit", InlineStyle::BoldItalic, Alphabet::DoubleStruck},
      {"mathbfscr", InlineStyle::BoldMapped, Alphabet::BoldScript},
      {"mathbfsfit", InlineStyle::BoldItalic, Alphabet::DoubleStruck},
      {"mathbfsfup", InlineStyle::Bold, Alphabet::DoubleStruck},
      {"mathbfup", InlineStyle::Bold, Alphabet::DoubleStruck},
      {"mathcal", InlineStyle::Mapped, Alphabet::Script},
      {"mathds", InlineStyle::Mapped, Alphabet::DoubleStruck},
      {"mathfrak", InlineStyle::Mapped, Alphabet::Fraktur},
      {"mathit", InlineStyle::Italic, Alphabet::DoubleStruck},
      {"mathrm", InlineStyle::Upright, Alphabet::DoubleStruck},
      {"mathscr", InlineStyle::Mapped, Alphabet::Script},
      {"mathsf", InlineStyle::Upright, Alphabet::DoubleStruck},
      {"mathsfit", InlineStyle::Italic, Alphabet::DoubleStruck},
      {"mathsfup", InlineStyle::Upright, Alphabet::DoubleStruck},
      {"mathtt", InlineStyle::Monospace, Alphabet::DoubleStruck},
      {"mathup", InlineStyle::Upright, Alphabet::DoubleStruck},
      {"pmb", InlineStyle::Bold, Alphabet::DoubleStruck},
      {"symbf", InlineStyle::Bold, Alphabet::DoubleStruck},
  };
  for (const StyleRow& row : kStyles) {
    if (row.command == s.command) return styled(s.body, row.style, row.alphabet);
  }
  // These commands change how the body is spaced rather than its letters: a body given the
  // Relation class is later surrounded by relation spaces in lower_styled.
  static constexpr std::pair<std::string_view, Class> kClasses[] = {
      {"mathbin", Class::Binary},   {"mathclose", Class::Closing}, {"mathopen", Class::Opening},
      {"mathord", Class::Ordinary}, {"mathpunct", Class::Punctuation}, {"mathrel", Class::Relation},
  };
  for (const auto& [name, cls] : kClasses) {
    if (name == s.command) return math_class_wrapper(s.body, cls);
  }
  if (s.command == "mathop") {
    auto inl = upright_inner(s.body);
    if (!inl) return std::nullopt;
    Rendered r = rendered(flatten_emph(std::move(*inl)), Class::LargeOperator);
    // A body of three atoms is treated as an operator name, gets a thin space after it and may not
    // carry both scripts. A body of one atom is treated as a symbol, so both flags stay false.
    r.limits = r.operator_name = s.body.size() != 1;
    return r;
  }
  return std::nullopt;
}

// The wrapping applies to the literal text pieces only; spaces stay bare and embedded math keeps
// its own styling. One math piece that cannot be lowered makes the whole text fail.
std::optional<Rendered> render_text(const b::Text& t) {
  enum class Wrap { Plain, Strong, Emph, Code };
  Wrap wrap;
  std::string_view c = t.command;
  if (c == "text" || c == "mbox" || c == "textrm" || c == "textsf" || c == "operatorname" || c == "operatorname*") {
    wrap = Wrap::Plain;
  } else if (c == "textbf") {
    wrap = Wrap::Strong;
  } else if (c == "textit") {
    wrap = Wrap::Emph;
  } else if (c == "texttt") {
    wrap = Wrap::Code;
  } else {
    return std::nullopt;
  }
  Rendered r;
  // Lets lower_atom separate the name from its argument with a thin space, as it does for the
  // built-in function names.
  r.operator_name = c == "operatorname" || c == "operatorname*";
  for (const parse::TextPiece& p : t.pieces) {
    switch (p.kind) {
      case parse::TextPiece::Kind::Text:
        switch (wrap) {
          case Wrap::Plain: r.inlines.push_back(str(p.text)); break;
          case Wrap::Strong: r.inlines.push_back(ast::Strong{one(str(p.text))}); break;
          case Wrap::Emph: r.inlines.push_back(ast::Emph{one(str(p.text))}); break;
          case Wrap::Code: r.inlines.push_back(ast::Code{{}, p.text}); break;
        }
        break;
      case parse::TextPiece::Kind::Space: {
        // Codes 0, 2 and 3 give a sixth of an em, a no-break space and a hair space; other codes
        // fall back to a quarter em.
        std::string_view s = p.space == 0 ? "\u2006" : p.space == 2 ? "\u00A0" : p.space == 3 ? "\u200A" : "\u2005";
        r.inlines.push_back(str(s));
        break;
      }
      case parse::TextPiece::Kind::Math: {
        auto inl = lower_styled(p.math, InlineStyle::Normal, Alphabet::DoubleStruck);
        if (!inl) return std::nullopt;
        append_all(r.inlines, std::move(*inl));
        break;
      }
    }
  }
  return r;
}

// Prefers a ready-made negated character from the table. Otherwise it takes the plain base glyph
// and strikes it through with a combining mark; a target with neither form, or one listed as
// unnegatable, gives nullopt.
std::optional<Rendered> render_not(const b::Not& n) {
  if (symbols::is_unnegatable(n.target)) return std::nullopt;
  if (auto g = symbols::negated_relation(n.target)) return rendered(one(str(*g)), Class::Relation);
  auto base = negated_base(n.target);
  if (!base) return std::nullopt;
  std::string text = std::move(base->text);
  // A combining mark applies to the character before it, so it has to come after the base text.
  text += "\u0338";
  switch (base->kind) {
    // Keeping the Relation class gives the struck glyph the same spacing as the relation it
    // negates. Letters and digits stay Ordinary, and letters are set in italics as elsewhere.
    case NegatedKind::RelationGlyph: return rendered(one(str(text)), Class::Relation);
    case NegatedKind::IdentifierGlyph: return rendered(one(italic(std::move(text))));
    case NegatedKind::DigitGlyph: return rendered(one(str(text)));
  }
  return std::nullopt;
}

// An atom's finished inlines, class and space flag.
struct Lowered {
  Inlines inlines;
  // The class reported by the base, except that a LargeOperator with scripts has become Ordinary.
  // It stays untouched while lower_styled works out eff.
  Class cls;
  bool space;
  Class eff = Class::Ordinary;  // the class after the spacing rules
};

// True when the atom has a script of kind k in its own slot or among its siblings, so a repeated
// script is found as well.
bool counts(const Atom& a, ScriptKind k) {
  if (a.slot(k)) return true;
  return std::any_of(a.siblings.begin(), a.siblings.end(), [&](const parse::Sibling& s) { return s.kind == k; });
}

// Renders the base, refuses scripts that would have to sit above or below it, applies the style
// wrapper and then appends the scripts. The wrapper goes on before the scripts, so scripts are not
// inside it; they get the style through their own lowering.
std::optional<Lowered> lower_atom(const Atom& atom, InlineStyle style, Alphabet alphabet) {
  auto r = render_nucleus(atom.body, style, alphabet);
  if (!r) return std::nullopt;
  bool space = is_space_atom(atom);
  bool scripted = atom.sub || atom.sup || !atom.siblings.empty();
  // Scripts explicitly requested above and below cannot be shown on one line.
  if (atom.limits == true && scripted) return std::nullopt;
  // With no explicit setting, a base that takes limits is refused only when it has both kinds of
  // script. With a subscript alone it passes and the script is set at its side. An explicit false
  // skips this test.
  if (!atom.limits && r->limits && counts(atom, ScriptKind::Sub) && counts(atom, ScriptKind::Sup)) return std::nullopt;
  Inlines out;
  // Italics are stripped before wrapping because nested pieces such as accents are lowered in
  // Normal style and arrive as Emph. Bold must not keep them, and Italic and BoldItalic would
  // otherwise nest one Emph in another.
  switch (style) {
    case InlineStyle::Bold:
      out.push_back(ast::Strong{strip_italic(std::move(r->inlines))});
      break;
    case InlineStyle::Italic:
      out.push_back(ast::Emph{strip_italic(std::move(r->inlines))});
      break;
    case InlineStyle::BoldItalic:
      out.push_back(ast::Strong{one(ast::Emph{strip_italic(std::move(r->inlines))})});
      break;
    default:
      out = std::move(r->inlines);
      break;
  }
  Class cls = r->cls;
  if (scripted) {
    for (const parse::ScriptRun& run : atom.script_runs()) {
      for (const parse::RunScript& script : run.scripts) {
        Inlines content;
        const Atom* single = script.atoms.size() == 1 ? &script.atoms[0] : nullptr;
        // A script that is only primes skips render_nucleus, which would move the primes beyond
        // four into a further superscript, and skips the style wrapper. Five primes give U+2057
        // and U+2032 in one script.
        if (single && single->unscripted() && single->is<b::Prime>()) {
          content.push_back(str(prime_text(single->get_if<b::Prime>()->count)));
        } else {
          auto inl = lower_styled(script.atoms, style, alphabet);
          if (!inl) return std::nullopt;
          content = std::move(*inl);
          // A function name alone in a script has no argument to be separated from. The content
          // \"max\" plus U+2006 shrinks back to \"max\". In bold the space is a Str of its own
          // after the Strong, becomes empty and is removed.
          if (single && is_operator_name_atom(*single) && !content.empty()) {
            if (auto* s = content.back().get_if<ast::Str>(); s && s->text.ends_with(kThinSpace)) {
              s->text.resize(s->text.size() - kThinSpace.size());
              if (s->text.empty()) content.pop_back();
            }
          }
        }
        if (script.kind == ScriptKind::Sub) out.push_back(ast::Subscript{std::move(content)});
        else out.push_back(ast::Superscript{std::move(content)});
      }
    }
    // After a bare LargeOperator, lower_styled treats a binary operator or a comma as Ordinary and
    // gives it no space. Once scripts follow the operator, that rule no longer applies.
    if (cls == Class::LargeOperator) cls = Class::Ordinary;
  } else if (r->operator_name) {
    // Sets the name off from its argument, as in \"sin\", U+2006, \"x\". With scripts the space is
    // left out.
    out.push_back(str(kThinSpace));
  }
  return Lowered{std::move(out), cls, space};
}

}  // namespace

Inlines merge_adjacent_str(Inlines inlines) {
  // Compacts in place: each Str joins a Str just kept unless that one ends with a backslash.
  std::size_t kept = 0;
  // For Str a, Str b, Emph c, the second is added to the first and skipped, leaving kept at 1, so
  // the Emph moves from slot 2 to slot 1. Since kept never passes i, no unread element is
  // overwritten.
  for (std::size_t i = 0; i < inlines.size(); ++i) {
    if (kept > 0 && inlines[i].is<ast::Str>()) {
      if (auto* prev = inlines[kept - 1].get_if<ast::Str>(); prev && !prev->text.ends_with('\\')) {
        prev->text += inlines[i].as<ast::Str>().text;
        continue;
      }
    }
    // While nothing has been merged, kept equals i and the element would be moved onto itself.
    if (kept != i) inlines[kept] = std::move(inlines[i]);
    ++kept;
  }
  // The tail holds elements that were merged or moved from.
  inlines.erase(inlines.begin() + static_cast<std::ptrdiff_t>(kept), inlines.end());
  return inlines;
}

// Lowers all atoms first, since spacing depends on both neighbours, then fixes the classes in two
// passes and joins the pieces. An empty span gives an empty list, which is a success and not
// nullopt.
std::optional<Inlines> lower_styled(std::span<const Atom> atoms, InlineStyle style, Alphabet alphabet) {
  // Recursion goes as deep as the formula is nested, so each level runs through stack::grow.
  return brenk_base::stack::grow([&]() -> std::optional<Inlines> {
    std::vector<Lowered> lowered;
    lowered.reserve(atoms.size());
    for (const Atom& a : atoms) {
      auto l = lower_atom(a, style, alphabet);
      if (!l) return std::nullopt;
      lowered.push_back(std::move(*l));
    }
    const std::size_t n = lowered.size();
    auto eff = [&](std::size_t i) -> Class& { return lowered[i].eff; };
    // Goes left to right and compares with the already corrected class on the left. In \"a = - b\"
    // the minus follows a Relation and becomes Ordinary, a sign that sits tight against b.
    for (std::size_t i = 0; i < n; ++i) {
      Class c = lowered[i].cls;
      bool next_space = i + 1 < n && lowered[i + 1].space;
      if (i == 0) {
        // A leading binary operator has no left operand, so it is a sign.
        if (c == Class::Binary) c = Class::Ordinary;
        else if ((c == Class::Relation || c == Class::Punctuation) && next_space) c = Class::Ordinary;
        eff(i) = c;
        continue;
      }
      Class p = eff(i - 1);
      switch (c) {
        case Class::Binary:
          // Without a left operand the operator is a sign: in \"a + - b\" the plus stays Binary
          // and the minus becomes Ordinary. An explicit space after it also cancels the automatic
          // spacing, on both sides.
          if (next_space || p == Class::Binary || p == Class::Relation || p == Class::Opening ||
              p == Class::Punctuation || p == Class::LargeOperator) {
            c = Class::Ordinary;
          }
          break;
        case Class::Relation:
          if (next_space) c = Class::Ordinary;
          break;
        case Class::Punctuation:
          if (p == Class::LargeOperator || next_space) c = Class::Ordinary;
          break;
        default:
          break;
      }
      eff(i) = c;
    }
    // A second pass for operators that lack a right operand, such as the plus in \"(a+)\". It
    // needs the final classes of the first pass: a Relation made Ordinary by an explicit space
    // must no longer count here.
    for (std::size_t i = 0; i + 1 < n; ++i) {
      Class next = eff(i + 1);
      if (eff(i) == Class::Binary && (next == Class::Relation || next == Class::Closing || next == Class::Punctuation)) {
        eff(i) = Class::Ordinary;
      }
    }
    // A single atom has no neighbours and gets no spaces, so its list is reused as it is.
    if (n == 1) return merge_adjacent_str(std::move(lowered[0].inlines));
    Inlines out;
    for (std::size_t i = 0; i < n; ++i) {
      bool has_next = i + 1 < n;
      Class c = eff(i);
      // The last atom gets no space on either side: \"a=b\" becomes a, U+2004, =, U+2004, b, while
      // \"a=\" stays tight.
      if (has_next && c == Class::Binary) out.push_back(str(kBinarySpace));
      if (has_next && c == Class::Relation) out.push_back(str(kRelationSpace));
      append_all(out, std::move(lowered[i].inlines));
      if (has_next && c == Class::Binary) out.push_back(str(kBinarySpace));
      if (has_next && c == Class::Relation) out.push_back(str(kRelationSpace));
      // One space follows a comma, as in \"x,y\". Of two commas in a row neither gets one: the
      // first has punctuation after it, the second before it. A comma right after an opening
      // delimiter gets none either.
      if (c == Class::Punctuation && has_next && eff(i + 1) != Class::Punctuation &&
          (i == 0 || (eff(i - 1) != Class::Opening && eff(i - 1) != Class::Punctuation))) {
        out.push_back(str(kThinSpace));
      }
    }
    return merge_adjacent_str(std::move(out));
  });
}

// The result is Ordinary whatever the atoms were, so a braced relation such as {=} loses the
// spacing it would have outside the braces.
std::optional<Rendered> styled(std::span<const Atom> atoms, InlineStyle style, Alphabet alphabet) {
  auto inl = lower_styled(atoms, style, alphabet);
  if (!inl) return std::nullopt;
  return rendered(std::move(*inl));
}

// Collects the glyphs of simple atoms without italics and without the spacing rules. It takes
// characters, numbers, Greek, table symbols and groups of these; an atom with a subscript or
// superscript, or of another kind, fails.
std::optional<Inlines> upright_inner(std::span<const Atom> atoms) {
  return brenk_base::stack::grow([&]() -> std::optional<Inlines> {
    Inlines out;
    for (const Atom& a : atoms) {
      if (a.sub || a.sup) return std::nullopt;
      if (auto* c = a.get_if<b::Command>()) {
        if (auto g = symbols::greek(c->name)) out.push_back(str(g->text));
        else if (auto s = symbols::table::symbol(c->name)) out.push_back(str(s->glyph));
        else return std::nullopt;
      } else if (auto* ch = a.get_if<b::Char>()) {
        std::string s;
        brenk_base::utf8::append(s, ch->ch);
        out.push_back(str(s));
      } else if (auto* num = a.get_if<b::Number>()) {
        out.push_back(str(num->digits));
      } else if (auto* g = a.get_if<b::Group>()) {
        auto inner = upright_inner(g->atoms);
        if (!inner) return std::nullopt;
        append_all(out, std::move(*inner));
      } else {
        return std::nullopt;
      }
    }
    return out;
  });
}

// A single atom is set upright, so a letter used as a relation does not look like a variable.
// Longer bodies are lowered as usual, with italic letters and inner spacing. A single atom that
// upright_inner refuses fails without trying the other way.
std::optional<Rendered> math_class_wrapper(std::span<const Atom> atoms, Class cls) {
  std::optional<Inlines> inl;
  if (atoms.size() == 1) {
    inl = upright_inner(atoms);
    if (inl) inl = flatten_emph(std::move(*inl));
  } else {
    inl = lower_styled(atoms, InlineStyle::Normal, Alphabet::DoubleStruck);
  }
  if (!inl) return std::nullopt;
  return rendered(std::move(*inl), cls);
}

// Renders the base alone; scripts are left to lower_atom. Body kinds without a branch of their own
// end in the last else, and their nullopt gives up the formula.
std::optional<Rendered> render_nucleus(const Body& body, InlineStyle style, Alphabet alphabet) {
  return std::visit(
      [&](const auto& v) -> std::optional<Rendered> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, b::Command>) {
          return render_command(v.name, style, alphabet);
        } else if constexpr (std::is_same_v<T, b::Char>) {
          // These characters have a syntactic role in TeX and are not printed when they stand
          // bare.
          if (v.ch == '#' || v.ch == '%' || v.ch == '&') return std::nullopt;
          return render_char(v.ch, style, alphabet);
        } else if constexpr (std::is_same_v<T, b::ColonEquals>) {
          // One Relation for both characters, so no space falls between them.
          return rendered(one(str(":=")), Class::Relation);
        } else if constexpr (std::is_same_v<T, b::Number>) {
          return rendered(one(styled_run(v.digits, style, alphabet)));
        } else if constexpr (std::is_same_v<T, b::EmptyBase> || std::is_same_v<T, b::EmptyGroup> ||
                             std::is_same_v<T, b::Label>) {
          // An empty list means there is nothing to show, unlike nullopt, which means it cannot be
          // shown.
          return rendered({});
        } else if constexpr (std::is_same_v<T, b::Prime>) {
          // Up to four primes fit in one glyph. Six primes give U+2057 followed by a superscript
          // with prime_text(2), which is U+2033.
          if (v.count <= 4) return rendered(one(str(prime_text(v.count))));
          Inlines out;
          out.push_back(str("\u2057"));
          out.push_back(ast::Superscript{one(str(prime_text(v.count - 4u)))});
          return rendered(std::move(out));
        } else if constexpr (std::is_same_v<T, b::Group>) {
          // Passes the style on, unlike the delimited, accent and text branches, which start again
          // in Normal.
          return styled(v.atoms, style, alphabet);
        } else if constexpr (std::is_same_v<T, b::Accent>) {
          return render_accent(v);
        } else if constexpr (std::is_same_v<T, b::Styled>) {
          return render_styled(v);
        } else if constexpr (std::is_same_v<T, b::Text>) {
          return render_text(v);
        } else if constexpr (std::is_same_v<T, b::Delimited>) {
          Inlines out;
          if (v.open != Delim::None) out.push_back(str(open_glyph(v.open)));
          auto inner = lower_styled(v.body, InlineStyle::Normal, Alphabet::DoubleStruck);
          if (!inner) return std::nullopt;
          append_all(out, std::move(*inner));
          if (v.close != Delim::None) out.push_back(str(close_glyph(v.close)));
          return rendered(std::move(out));
        } else if constexpr (std::is_same_v<T, b::Middle>) {
          return rendered(one(str(v.left_form ? open_glyph(v.delim) : close_glyph(v.delim))));
        } else if constexpr (std::is_same_v<T, b::Mod>) {
          static constexpr std::string_view kPrefix[] = {
              "\u00A0mod\u2006\u00A0", "\u00A0(mod\u2006\u00A0", "\u2000mod\u2006\u00A0", "\u00A0("};
          Inlines out;
          // The mask keeps the index within the four prefixes.
          out.push_back(str(kPrefix[v.kind & 3]));
          if (v.arg) {
            auto inner = lower_styled(*v.arg, InlineStyle::Normal, Alphabet::DoubleStruck);
            if (!inner) return std::nullopt;
            append_all(out, std::move(*inner));
            out.push_back(str(")"));
          }
          return rendered(std::move(out));
        } else if constexpr (std::is_same_v<T, b::Not>) {
          return render_not(v);
        } else if constexpr (std::is_same_v<T, b::BigDelim>) {
          // The enlarged size has no equivalent here. Only the inlines are kept, so the delimiter
          // counts as Ordinary in the spacing rules.
          auto r = render_nucleus(v.delim->body, InlineStyle::Normal, Alphabet::DoubleStruck);
          if (!r) return std::nullopt;
          return rendered(std::move(r->inlines));
        } else {
          return std::nullopt;
        }
      },
      body);
}

}  // namespace inlines

std::optional<brenk_ast::ast::Inlines> to_inlines(std::string_view tex) {
  auto atoms = parse::parse(tex);
  if (!atoms) return std::nullopt;
  // True when neither scripts nor an explicit limits setting is attached, so the two refusals
  // below apply only to the bare forms.
  auto plain = [](const parse::Atom& a) { return a.unscripted() && !a.limits; };
  if (atoms->size() == 1) {
    const parse::Atom& a = (*atoms)[0];
    // A formula that is nothing but a kind 0 mod without an argument is refused.
    if (auto* m = a.get_if<parse::body::Mod>(); m && m->kind == 0 && !m->arg && plain(a)) return std::nullopt;
  }
  if (!atoms->empty()) {
    const parse::Atom& last = atoms->back();
    // So is a formula whose last atom is a bare control space.
    if (auto* c = last.get_if<parse::body::Command>(); c && c->name == " " && plain(last)) return std::nullopt;
  }
  return inlines::lower_styled(*atoms, inlines::InlineStyle::Normal, symbols::Alphabet::DoubleStruck);
}

}  // namespace brenk_writers::math
