/*
 * Recognises command names and reads the arguments that belong to them. The sorted name tables let
 * the caller sort a command into a family, and parse_command covers the structures with their own
 * argument layout. Arguments are read strictly from left to right through one shared position and
 * one shared `pending` string, which lets a single number token feed several arguments. Nested
 * content goes back to the atom reader one level deeper. Optional brackets are tried without
 * moving the position past them on failure.
 */
#include "writers/math/parse/commands.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "writers/math/parse/environments.hpp"
#include "writers/math/parse/memo.hpp"
#include "writers/math/parse/parse.hpp"
#include "writers/math/parse/text.hpp"
#include "base/text/utf8.hpp"
#include "writers/math/symbols/symbols.hpp"

namespace brenk_writers::math::parse::commands {

namespace {

// The strict comparison rejects duplicates as well as wrong order. Together with the
// static_asserts it stops the build when a name is added in the wrong place, where binary_search
// could miss names.
template <std::size_t N>
constexpr bool sorted(const std::array<std::string_view, N>& a) {
  for (std::size_t i = 1; i < N; ++i) {
    if (!(a[i - 1] < a[i])) return false;
  }
  return true;
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& a, std::string_view name) {
  return std::binary_search(a.begin(), a.end(), name);
}

constexpr std::array<std::string_view, 22> kAccents = {
    "acute", "bar", "breve", "check", "ddddot", "dddot", "ddot", "dot", "grave", "hat", "mathring",
    "overleftarrow", "overleftrightarrow", "overline", "overrightarrow", "tilde", "underleftarrow",
    "underline", "underrightarrow", "vec", "widehat", "widetilde"};
static_assert(sorted(kAccents));

// Several entries, such as cancel, boxed and phantom, are not font styles; they share this table
// because they too take one argument and become a Styled atom.
constexpr std::array<std::string_view, 38> kStyles = {
    "bcancel", "bm", "boldsymbol", "boxed", "cancel", "mathbb", "mathbf", "mathbfcal",
    "mathbffrak", "mathbfit", "mathbfscr", "mathbfsfit", "mathbfsfup", "mathbfup", "mathbin",
    "mathcal", "mathclose", "mathds", "mathfrak", "mathit", "mathop", "mathopen", "mathord",
    "mathpunct", "mathrel", "mathrm", "mathscr", "mathsf", "mathsfit", "mathsfup", "mathtt",
    "mathup", "overparen", "phantom", "pmb", "symbf", "underparen", "xcancel"};
static_assert(sorted(kStyles));

// Order is by character code, so Vert comes before the lower-case names, and the brace and bar
// signs come after them.
constexpr std::array<std::string_view, 19> kBigDelimCommands = {
    "Vert", "lVert", "langle", "lbrace", "lbrack", "lceil", "lfloor", "lvert", "rVert", "rangle",
    "rbrace", "rbrack", "rceil", "rfloor", "rvert", "vert", "{", "|", "}"};
static_assert(sorted(kBigDelimCommands));

Atom make(Body b) { return Atom(std::move(b)); }

}  // namespace

bool is_accent_command(std::string_view name) { return contains(kAccents, name); }
bool is_styled_command(std::string_view name) { return contains(kStyles, name); }

// The numbers are the fence of body::Binom: parse_genfrac uses the same ones for (, { and [.
std::optional<std::uint8_t> binom_kind(std::string_view name) {
  if (name == "choose") return 0;
  if (name == "brace") return 1;
  if (name == "brack") return 2;
  return std::nullopt;
}

std::uint16_t big_size(std::string_view name) {
  std::string_view stem = name;
  // Drops one side letter, so biggl becomes bigg and yields 240. Other endings stay and match
  // nothing, which gives 0.
  if (stem.size() > 3 && (stem.back() == 'l' || stem.back() == 'r')) stem.remove_suffix(1);
  if (stem == "big") return 120;
  if (stem == "Big") return 180;
  if (stem == "bigg") return 240;
  if (stem == "Bigg") return 300;
  return 0;
}

// Reads one mandatory argument, with leftover digits taking priority over the token at pos because
// they come earlier in the input. For \frac 123 the first call takes 1 and leaves 23, the second
// takes 2 and leaves 3, which parse_atom_into then adds as a Number. An empty {} is a valid, empty
// argument.
std::optional<Atoms> parse_required_group(TokenSpan t, std::size_t& pos, std::size_t depth, std::string_view& pending) {
  if (depth > kMaxDepth) return std::nullopt;
  if (!pending.empty()) {
    Atoms out;
    out.push_back(make(body::Number{std::string(pending.substr(0, 1))}));
    pending.remove_prefix(1);
    return out;
  }
  skip_spaces(t, pos);
  if (pos >= t.size()) return std::nullopt;
  const Token& tok = t[pos];
  switch (tok.kind) {
    case TokenKind::Command:
    case TokenKind::Char: {
      Atoms out;
      // Digits left over inside this nested atom stay in this argument: parse_atom_into uses its
      // own pending, not the one of this call.
      if (!parse_atom_into(t, pos, depth + 1, out)) return std::nullopt;
      return out;
    }
    case TokenKind::Number: {
      Atoms out;
      out.push_back(make(body::Number{std::string(tok.text.substr(0, 1))}));
      // A view into the token's text, not a copy, so the tokens must outlive it. pos moves past
      // the whole token at once, and the remaining digits live only in pending.
      pending = tok.text.substr(1);
      ++pos;
      return out;
    }
    case TokenKind::Open:
      ++pos;
      return parse_atoms(t, pos, depth + 1, true);
    default:
      return std::nullopt;
  }
}

// No value means either that there is no bracket or that it could not be read; in both cases pos
// is at most past the spaces, so a [ can still be read as an ordinary character. An empty [] gives
// an empty list, which is a value.
std::optional<Atoms> parse_optional_bracket(TokenSpan t, std::size_t& pos, std::size_t depth) {
  skip_spaces(t, pos);
  if (pos >= t.size() || !t[pos].is_char('[')) return std::nullopt;
  // A bracket that failed once fails again; reading it again would make nested brackets
  // exponential.
  ParseMemo* memo = ParseMemo::current();
  if (memo && memo->bracket_failed(t, pos, depth)) return std::nullopt;
  auto fail = [&]() -> std::optional<Atoms> {
    if (memo) memo->note_bracket_failed(t, pos, depth);
    return std::nullopt;
  };
  if (depth + 1 > kMaxDepth) return fail();
  // Gives up before parsing the content when no closing bracket is left in the tokens.
  if (memo && memo->next_close_bracket(t, pos) >= t.size()) return fail();
  std::size_t p = pos + 1;
  Atoms out;
  while (true) {
    if (p >= t.size()) return fail();
    // Tested before each atom, so the first ] at this level ends the argument. One inside braces
    // is consumed by parse_atom as part of the group and does not count.
    if (t[p].is_char(']')) break;
    std::size_t before = p;
    std::string_view pending;
    auto atom = parse_atom(t, p, depth + 1, pending);
    // The second test ensures that each round moves forward, without which the loop might not end.
    if (!atom || p == before) return fail();
    out.push_back(std::move(*atom));
    if (!pending.empty()) out.push_back(make(body::Number{std::string(pending)}));
  }
  pos = p + 1;
  return out;
}

// Whether a required argument follows: leftover digits, or a token that can start one.
static bool argument_follows(TokenSpan t, std::size_t pos, std::string_view pending) {
  // pos is passed by value, so looking past the spaces does not move the caller.
  if (!pending.empty()) return true;
  skip_spaces(t, pos);
  if (pos >= t.size()) return false;
  TokenKind k = t[pos].kind;
  return k == TokenKind::Command || k == TokenKind::Char || k == TokenKind::Number || k == TokenKind::Open;
}

// The delimiter must be on one of the two fixed lists, or be a run of primes or :=. Anything else,
// such as a letter in \big x, fails instead of dropping the size.
std::optional<Atom> parse_big_delim(std::uint16_t size, TokenSpan t, std::size_t& pos) {
  skip_spaces(t, pos);
  if (pos >= t.size()) return std::nullopt;
  const Token& tok = t[pos];
  Atom delim;
  if (tok.is(TokenKind::Char)) {
    char32_t c = tok.ch;
    if (c == '\'') {
      std::size_t count = 0;
      while (pos < t.size() && t[pos].is_char('\'')) {
        ++count;
        ++pos;
      }
      // The count is stored in one byte, so a longer run is refused before the cast could wrap it,
      // 256 for instance to 0.
      if (count > 255) return std::nullopt;
      delim = make(body::Prime{static_cast<std::uint8_t>(count)});
    } else if (c == ':' && pos + 1 < t.size() && t[pos + 1].is_char('=')) {
      pos += 2;
      delim = make(body::ColonEquals{});
    } else {
      static constexpr std::u32string_view kChars = U"!()*+,-./:;<=>?[]|~@";
      if (kChars.find(c) == std::u32string_view::npos) return std::nullopt;
      ++pos;
      delim = make(body::Char{c});
    }
  } else if (tok.is(TokenKind::Command) && contains(kBigDelimCommands, tok.text)) {
    ++pos;
    delim = make(body::Command{std::string(tok.text)});
  } else {
    return std::nullopt;
  }
  return make(body::BigDelim{std::make_unique<Atom>(std::move(delim)), size});
}

// Only the left delimiter decides the fence, and one other than (, { or [ fails the command.
// \genfrac{(}{)}{0pt}{}{n}{k} gives the same Binom as \binom{n}{k}.
std::optional<Atom> parse_genfrac(TokenSpan t, std::size_t& pos, std::size_t depth, std::string_view& pending) {
  auto left = text::parse_verbatim_group(t, pos, true, depth);
  if (!left) return std::nullopt;
  std::string s = text::text_pieces_to_string(*left);
  // White space at both ends: the raw pieces hold no blanks, but may hold spacing characters.
  static constexpr std::string_view kBlanks = " \t\n\r\f\v";
  auto b = s.find_first_not_of(kBlanks);
  auto e = s.find_last_not_of(kBlanks);
  // For a blank string both searches return npos, and substr would throw on it. The empty result
  // then fails the comparisons below.
  std::string trimmed = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  std::uint8_t fence;
  if (trimmed == "(") fence = 0;
  else if (trimmed == "{") fence = 1;
  else if (trimmed == "[") fence = 2;
  else return std::nullopt;
  // The right delimiter, the line thickness and the style are read to reach the two parts, and
  // then dropped.
  for (int i = 0; i < 3; ++i) {
    if (!parse_required_group(t, pos, depth, pending)) return std::nullopt;
  }
  auto top = parse_required_group(t, pos, depth, pending);
  if (!top) return std::nullopt;
  auto bottom = parse_required_group(t, pos, depth, pending);
  if (!bottom) return std::nullopt;
  return make(body::Binom{std::move(*top), std::move(*bottom), fence});
}

std::optional<Atom> parse_extensible_arrow(std::string_view name, TokenSpan t, std::size_t& pos,
                                           std::size_t depth, std::string_view& pending) {
  // The bracket comes first in the input but holds the text under the arrow; the mandatory
  // argument is the text over it.
  auto under = parse_optional_bracket(t, pos, depth);
  auto over = parse_required_group(t, pos, depth, pending);
  if (!over) return std::nullopt;
  return make(body::ExtensibleArrow{std::move(*over), std::move(under),
                                    name == "xrightarrow" ? "arrow.r" : "arrow.l"});
}

// handled tells two kinds of empty result apart: true means the command is known but its arguments
// are wrong, false means the name is not handled here. It is set to true at the start, and only
// the fall-through at the end clears it.
std::optional<Atom> parse_command(std::string_view name, TokenSpan t, std::size_t& pos,
                                  std::size_t depth, std::string_view& pending, bool& handled) {
  handled = true;
  if (depth > kMaxDepth) return std::nullopt;
  // The arguments are read in separate statements because both move pos and use up pending; as
  // arguments of one call, their order would not be fixed.
  auto two = [&](auto build) -> std::optional<Atom> {
    auto a = parse_required_group(t, pos, depth, pending);
    if (!a) return std::nullopt;
    auto b = parse_required_group(t, pos, depth, pending);
    if (!b) return std::nullopt;
    return make(build(std::move(*a), std::move(*b)));
  };
  auto one = [&](auto build) -> std::optional<Atom> {
    auto a = parse_required_group(t, pos, depth, pending);
    if (!a) return std::nullopt;
    return make(build(std::move(*a)));
  };
  if (name == "frac" || name == "dfrac" || name == "tfrac") {
    // dfrac builds the same atom as frac; only tfrac sets the flag.
    bool text_style = name == "tfrac";
    return two([&](Atoms a, Atoms b) { return Body{body::Frac{std::move(a), std::move(b), text_style}}; });
  }
  if (name == "binom") {
    return two([](Atoms a, Atoms b) { return Body{body::Binom{std::move(a), std::move(b), 0}}; });
  }
  if (name == "genfrac") return parse_genfrac(t, pos, depth, pending);
  if (name == "sqrt") {
    auto index = parse_optional_bracket(t, pos, depth);
    // Without an argument (and without a bracket) it is the bare radical sign; an argument
    // that is there but cannot be read fails the formula.
    if (!index && !argument_follows(t, pos, pending)) return make(body::Char{U'\u221A'});
    auto radicand = parse_required_group(t, pos, depth, pending);
    if (!radicand) return std::nullopt;
    return make(body::Sqrt{std::move(*radicand), std::move(index)});
  }
  // Takes its argument like sqrt but has no index and no bare form, so a missing argument fails.
  if (name == "surd") {
    return one([](Atoms a) { return Body{body::Sqrt{std::move(a), std::nullopt}}; });
  }
  if (name == "overset" || name == "stackrel" || name == "underset") {
    bool under = name == "underset";
    // The mark comes first and the base second, for underset as well; only the flag differs.
    return two([&](Atoms a, Atoms b) { return Body{body::Stack{std::move(a), std::move(b), under}}; });
  }
  if (name == "overbrace" || name == "underbrace") {
    bool under = name == "underbrace";
    return one([&](Atoms a) { return Body{body::Brace{std::move(a), under}}; });
  }
  if (name == "xrightarrow" || name == "xleftarrow") return parse_extensible_arrow(name, t, pos, depth, pending);
  if (name == "pmod" || name == "pod") {
    std::uint8_t kind = name == "pmod" ? 1 : 3;
    return one([&](Atoms a) { return Body{body::Mod{std::move(a), kind}}; });
  }
  if (name == "bmod") {
    // Looks ahead with a copy: something must follow in the same group, but it is left for the
    // list, so in a \bmod n the n becomes the next atom.
    std::size_t p = pos;
    skip_spaces(t, p);
    if (p >= t.size() || t[p].is(TokenKind::Close)) return std::nullopt;
    return make(body::Mod{std::nullopt, 0});
  }
  if (name == "mod") {
    skip_spaces(t, pos);
    if (pos >= t.size()) return std::nullopt;
    TokenKind k = t[pos].kind;
    // Stricter than bmod: the next token must be able to start an argument, so a script sign fails
    // too. It is only checked, not consumed.
    if (k != TokenKind::Command && k != TokenKind::Char && k != TokenKind::Number && k != TokenKind::Open) {
      return std::nullopt;
    }
    return make(body::Mod{std::nullopt, 2});
  }
  if (name == "not") {
    skip_spaces(t, pos);
    if (pos >= t.size()) return std::nullopt;
    const Token& tok = t[pos];
    if (tok.is(TokenKind::Command)) {
      // A command can be negated only if the symbol table says so; otherwise the formula fails
      // rather than losing the stroke.
      if (!symbols::command_negatable(tok.text)) return std::nullopt;
      ++pos;
      return make(body::Not{std::string(tok.text)});
    }
    if (tok.is(TokenKind::Char)) {
      ++pos;
      std::string s;
      brenk_base::utf8::append(s, tok.ch);
      return make(body::Not{std::move(s)});
    }
    if (tok.is(TokenKind::Open)) {
      ++pos;
      // A braced operand becomes a NotGroup holding the parsed atoms, whereas a single symbol is
      // stored as its name or its UTF-8 text.
      auto group = parse_atoms(t, pos, depth + 1, true);
      if (!group) return std::nullopt;
      return make(body::NotGroup{std::move(*group)});
    }
    return std::nullopt;
  }
  if (name == "substack") {
    skip_spaces(t, pos);
    if (pos >= t.size() || !t[pos].is(TokenKind::Open)) return std::nullopt;
    // The row reader is entered after the opening brace. The array gets an empty first field, as a
    // substack has no column argument.
    ++pos;
    auto rows = environments::parse_grid_rows_braced(t, pos, depth);
    if (!rows) return std::nullopt;
    return make(body::Array{{}, std::move(*rows), ArrayKind::Substack});
  }
  if (name == "left") return environments::parse_delimited(t, pos, depth);
  handled = false;
  return std::nullopt;
}

}  // namespace brenk_writers::math::parse::commands
