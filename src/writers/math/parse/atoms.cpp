/*
 * Builds the atom tree from the token list by recursive descent. parse_atoms runs the loop over a
 * list and deals with what depends on earlier atoms, namely scripts, primes, limits and infix
 * binomials; the rest goes to parse_atom, which reads one atom and hands named commands to the
 * command and environment readers. These call back into this code for their arguments. All of them
 * share one position that moves forward through the tokens, and a depth that bounds the recursion.
 * Digits left over from an argument travel in `pending` until they become a Number atom.
 */
#include "writers/math/parse/atoms.hpp"

#include "writers/math/parse/commands.hpp"
#include "writers/math/parse/environments.hpp"
#include "writers/math/parse/memo.hpp"
#include "writers/math/parse/parse.hpp"
#include "writers/math/parse/scripts.hpp"
#include "writers/math/parse/text.hpp"
#include "base/text/utf8.hpp"

namespace brenk_writers::math::parse {

namespace {

using scripts::ScriptCursor;

Atom make(Body b) { return Atom(std::move(b)); }

// Siblings count too, so an atom can have scripts while both sub and sup are empty.
bool has_script(const Atom& a) { return a.sub || a.sup || !a.siblings.empty(); }

// Appends a group's atoms (or one EmptyGroup) and sets the cursor as after a group.
void splice(Atoms& atoms, Atoms group, ScriptCursor& cursor) {
  // The placeholder gives a following script a base, and it also guarantees that atoms.back()
  // below exists.
  if (group.empty()) {
    atoms.push_back(make(body::EmptyGroup{}));
  } else {
    for (Atom& a : group) atoms.push_back(std::move(a));
  }
  cursor.reset();
  // For {x^2}^3 the last spliced atom is x, which already has a superscript, so the flag is true
  // when the outer ^3 is attached.
  cursor.after_group = has_script(atoms.back());
}

// Skips a balanced braced group after optional spaces.
bool skip_braced(TokenSpan t, std::size_t& pos) {
  skip_spaces(t, pos);
  if (pos >= t.size() || !t[pos].is(TokenKind::Open)) return false;
  // The first token is known to be Open, so the count is at least 1 before a Close lowers it and
  // cannot wrap below zero. For {a{b}c} it runs 1, 2, 1, 0, and pos ends just after the last
  // brace.
  std::size_t depth = 0;
  for (; pos < t.size(); ++pos) {
    if (t[pos].is(TokenKind::Open)) {
      ++depth;
    } else if (t[pos].is(TokenKind::Close) && --depth == 0) {
      ++pos;
      return true;
    }
  }
  return false;
}

}  // namespace

// Braced groups are flattened into the surrounding list: {ab}c gives the three atoms a, b and c,
// and in {ab}^2 the script goes to b. Any failure inside a nested call is passed up unchanged, so
// no partial list is ever returned.
std::optional<Atoms> parse_atoms(TokenSpan t, std::size_t& pos, std::size_t depth, bool in_group) {
  if (depth > kMaxDepth) return std::nullopt;
  Atoms atoms;
  ScriptCursor cursor;
  while (true) {
    if (pos >= t.size()) {
      // Running out of tokens inside a group means its Close never came; at the top level it is
      // the normal end.
      if (in_group) return std::nullopt;
      return atoms;
    }
    const Token& tok = t[pos];
    switch (tok.kind) {
      case TokenKind::Close:
        if (!in_group) return std::nullopt;
        ++pos;
        return atoms;
      case TokenKind::Space:
        // The cursor is left alone, so a script after a space still belongs to the atom before the
        // space.
        ++pos;
        continue;
      case TokenKind::Open: {
        ++pos;
        auto group = parse_atoms(t, pos, depth + 1, true);
        if (!group) return std::nullopt;
        splice(atoms, std::move(*group), cursor);
        continue;
      }
      case TokenKind::Subscript:
      case TokenKind::Superscript: {
        ScriptKind kind = tok.is(TokenKind::Subscript) ? ScriptKind::Sub : ScriptKind::Sup;
        ++pos;
        auto script = parse_script(t, pos, depth + 1);
        if (!script) return std::nullopt;
        // A script at the very start, as in ^2, gets an empty base to hang on. After that,
        // atoms.back() is valid for attach_script.
        if (atoms.empty()) {
          atoms.push_back(make(body::EmptyBase{}));
          cursor.reset();
        }
        if (!scripts::attach_script(atoms.back(), cursor, kind, std::move(*script))) return std::nullopt;
        continue;
      }
      case TokenKind::Char:
        if (tok.ch == '\'') {
          ++pos;
          if (atoms.empty()) {
            atoms.push_back(make(body::Prime{1}));
            cursor.reset();
          } else if (auto* p = atoms.back().get_if<body::Prime>(); p && !cursor.last) {
            // Further primes beyond 255 are read but no longer counted.
            if (p->count < 255) ++p->count;
          } else if (scripts::prime_detaches(atoms.back(), cursor)) {
            atoms.push_back(make(body::Prime{1}));
            cursor.reset();
          } else if (!scripts::attach_prime(atoms.back(), cursor)) {
            return std::nullopt;
          }
          continue;
        }
        break;
      case TokenKind::Command: {
        std::string_view name = tok.text;
        // Changes the atom already in the list and adds none, so it fails without one. The cursor
        // is not reset, since the base for the next script is still the same atom.
        if (name == "limits" || name == "nolimits") {
          if (atoms.empty()) return std::nullopt;
          ++pos;
          atoms.back().limits = name == "limits";
          continue;
        }
        // Equation-level commands are recognised only outside groups; inside one they fall through
        // to parse_atom like other commands.
        if (!in_group && name == "nonumber") {
          ++pos;
          continue;
        }
        if (!in_group && (name == "tag" || name == "label")) {
          ++pos;
          LabelArg arg = read_label_arg(t, pos);
          if (arg.kind == LabelArg::Kind::Malformed) return std::nullopt;
          // The argument of tag is read and dropped. A label adds an atom only when it has text,
          // so an empty \label{} leaves no trace.
          if (name == "label" && arg.kind == LabelArg::Kind::Text) {
            atoms.push_back(make(body::Label{std::move(arg.text)}));
          }
          continue;
        }
        if (name == "color") {
          ++pos;
          std::string_view pending;
          // The colour argument is parsed only to get past it, and what follows is read without
          // colour. Leftover digits go into the local pending and are dropped with it.
          if (!commands::parse_required_group(t, pos, depth, pending)) return std::nullopt;
          continue;
        }
        if (name == "displaystyle" || name == "textstyle" || name == "scriptstyle" ||
            name == "scriptscriptstyle") {
          ++pos;
          continue;
        }
        if (name == "DeclareMathOperator") {
          ++pos;
          // The declaration is skipped, not stored: an optional star, then the braced name and the
          // braced body as raw tokens.
          if (pos < t.size() && t[pos].is_char('*')) ++pos;
          if (!skip_braced(t, pos) || !skip_braced(t, pos)) return std::nullopt;
          continue;
        }
        // An infix command takes everything read so far in this list as its top and the rest as
        // its bottom. In {n \choose k} the recursive call gets the same in_group, so it consumes
        // the closing brace, and this call must return at once without looking for one. A second
        // \choose ends up nested in the bottom.
        if (auto kind = commands::binom_kind(name)) {
          ++pos;
          auto bottom = parse_atoms(t, pos, depth + 1, in_group);
          if (!bottom) return std::nullopt;
          Atoms result;
          result.push_back(make(body::Binom{std::move(atoms), std::move(*bottom), *kind}));
          return result;
        }
        if (name == "begin") {
          ++pos;
          auto env = environments::parse_environment(t, pos, depth);
          if (!env) return std::nullopt;
          splice(atoms, std::move(*env), cursor);
          continue;
        }
        if (name == "not") {
          // Only one digit is negated: \not 12 gives Not "1" and then Number "2". The lookahead
          // uses its own index, so for other operands pos still stands on \not when parse_atom
          // takes over.
          std::size_t p = pos + 1;
          skip_spaces(t, p);
          if (p < t.size() && t[p].is(TokenKind::Number)) {
            std::string_view digits = t[p].text;
            atoms.push_back(make(body::Not{std::string(digits.substr(0, 1))}));
            if (digits.size() > 1) atoms.push_back(make(body::Number{std::string(digits.substr(1))}));
            pos = p + 1;
            cursor.reset();
            continue;
          }
        }
        break;
      }
      default:
        break;
    }
    if (!parse_atom_into(t, pos, depth, atoms)) return std::nullopt;
    // The atom just added has no scripts yet, so what the cursor recorded for the previous one
    // must not apply to it.
    cursor.reset();
  }
}

bool parse_atom_into(TokenSpan t, std::size_t& pos, std::size_t depth, Atoms& atoms) {
  std::string_view pending;
  auto atom = parse_atom(t, pos, depth, pending);
  if (!atom) return false;
  atoms.push_back(std::move(*atom));
  // \sqrt 12 takes only the 1 as its argument; the 2 is added here as a separate atom, and a
  // script that follows goes to that 2.
  if (!pending.empty()) atoms.push_back(make(body::Number{std::string(pending)}));
  return true;
}

// Unlike parse_atoms, this returns exactly one atom, so braces become a Group instead of being
// flattened. It never skips spaces before the atom: a space, script sign or Close makes it fail,
// and callers have to deal with those first.
std::optional<Atom> parse_atom(TokenSpan t, std::size_t& pos, std::size_t depth, std::string_view& pending) {
  if (depth > kMaxDepth || pos >= t.size()) return std::nullopt;
  // When a memo is active, each atom is charged to it, and a refused charge fails the parse.
  if (ParseMemo* memo = ParseMemo::current(); memo && !memo->charge()) return std::nullopt;
  const Token& tok = t[pos];
  switch (tok.kind) {
    case TokenKind::Subscript:
    case TokenKind::Superscript:
    case TokenKind::Close:
    case TokenKind::Space:
      return std::nullopt;
    case TokenKind::Number:
      ++pos;
      return make(body::Number{std::string(tok.text)});
    case TokenKind::Open: {
      ++pos;
      auto group = parse_atoms(t, pos, depth + 1, true);
      if (!group) return std::nullopt;
      return make(body::Group{std::move(*group)});
    }
    case TokenKind::Char: {
      char32_t c = tok.ch;
      if (c == '"' || c == '$' || c == '`' || c == '\\') return std::nullopt;
      ++pos;
      // Only directly adjacent tokens are joined; with a Space token between them, the colon stays
      // a Char.
      if (c == ':' && pos < t.size() && t[pos].is_char('=')) {
        ++pos;
        return make(body::ColonEquals{});
      }
      return make(body::Char{c});
    }
    case TokenKind::Command:
      break;
  }
  std::string_view name = tok.text;
  ++pos;
  // Zero from big_size means the name is not a size command, and the test treats it as false.
  if (std::uint16_t size = commands::big_size(name)) return commands::parse_big_delim(size, t, pos);
  if (commands::is_accent_command(name)) {
    auto arg = commands::parse_required_group(t, pos, depth, pending);
    if (!arg) return std::nullopt;
    return make(body::Accent{std::string(name), std::move(*arg)});
  }
  if (text::is_text_command(name)) {
    std::string command(name);
    if (name == "operatorname" && pos < t.size() && t[pos].is_char('*')) {
      ++pos;
      // The star is kept in the stored name, which the OMML text lowering also matches. `name`
      // itself stays without the star, so the flag passed below is true for both forms.
      command = "operatorname*";
    }
    auto pieces = text::parse_verbatim_group(t, pos, name == "operatorname", depth);
    if (!pieces) return std::nullopt;
    return make(body::Text{std::move(command), std::move(*pieces)});
  }
  if (commands::is_styled_command(name)) {
    auto arg = commands::parse_required_group(t, pos, depth, pending);
    if (!arg) return std::nullopt;
    return make(body::Styled{std::string(name), std::move(*arg)});
  }
  if (name == "begin") {
    auto env = environments::parse_environment(t, pos, depth);
    if (!env) return std::nullopt;
    return make(body::Group{std::move(*env)});
  }
  bool handled = false;
  auto atom = commands::parse_command(name, t, pos, depth, pending, handled);
  // With handled true, an empty atom is a real failure. With handled false the name is unknown to
  // the parser and is kept as a Command atom rather than failing here.
  if (handled) return atom;
  return make(body::Command{std::string(name)});
}

std::optional<Atoms> parse_script(TokenSpan t, std::size_t& pos, std::size_t depth) {
  if (depth > kMaxDepth) return std::nullopt;
  skip_spaces(t, pos);
  if (pos >= t.size()) return std::nullopt;
  const Token& tok = t[pos];
  // In x^_2 the script is itself a script without a base: the superscript becomes an empty base
  // whose subscript is 2.
  if (tok.is(TokenKind::Subscript) || tok.is(TokenKind::Superscript)) {
    ++pos;
    auto inner = parse_script(t, pos, depth + 1);
    if (!inner) return std::nullopt;
    Atom base(Body{body::EmptyBase{}});
    base.slot(tok.is(TokenKind::Subscript) ? ScriptKind::Sub : ScriptKind::Sup) = std::move(*inner);
    Atoms out;
    out.push_back(std::move(base));
    return out;
  }
  if (tok.is(TokenKind::Open)) {
    ++pos;
    auto group = parse_atoms(t, pos, depth + 1, true);
    if (!group) return std::nullopt;
    Atoms out;
    if (group->empty()) {
      out.push_back(make(body::EmptyGroup{}));
    } else if (group->size() == 1 && (*group)[0].is<body::Prime>() && (*group)[0].unscripted() &&
               !(*group)[0].limits) {
      out.push_back(make(body::Group{std::move(*group)}));
    } else {
      out = std::move(*group);
    }
    return out;
  }
  Atoms out;
  if (!parse_atom_into(t, pos, depth, out)) return std::nullopt;
  return out;
}

// Absent covers both a missing argument and an empty {}, but only the latter moves pos past
// braces. Reading goes through a separate index, so pos is not moved into a malformed argument.
LabelArg read_label_arg(TokenSpan t, std::size_t& pos) {
  skip_spaces(t, pos);
  if (pos < t.size() && t[pos].is_char('*')) {
    ++pos;
    skip_spaces(t, pos);
  }
  LabelArg out;
  if (pos >= t.size() || !t[pos].is(TokenKind::Open)) return out;
  std::size_t p = pos + 1;
  std::string text;
  for (;; ++p) {
    if (p >= t.size()) return LabelArg{LabelArg::Kind::Malformed, {}};
    const Token& tok = t[p];
    switch (tok.kind) {
      case TokenKind::Close:
        pos = p + 1;
        if (text.empty()) return out;
        return LabelArg{LabelArg::Kind::Text, std::move(text)};
      case TokenKind::Open:
        return LabelArg{LabelArg::Kind::Malformed, {}};
      // The text is rebuilt from tokens, so the signs the lexer split off are put back: {eq:a_1}
      // yields eq:a_1 again.
      case TokenKind::Command:
        text += '\\';
        text += tok.text;
        break;
      case TokenKind::Char:
        brenk_base::utf8::append(text, tok.ch);
        break;
      case TokenKind::Number:
        text += tok.text;
        break;
      case TokenKind::Subscript: text += '_'; break;
      case TokenKind::Superscript: text += '^'; break;
      case TokenKind::Space: text += ' '; break;
    }
  }
}

}  // namespace brenk_writers::math::parse
