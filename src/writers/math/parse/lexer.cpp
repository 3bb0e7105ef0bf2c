/*
 * Splits a formula into tokens and replaces the macros it defines in its own text. tokenize makes
 * one pass over the UTF-8 source; expand_macros then takes the definitions out of the token list
 * and rewrites the rest pass by pass until nothing changes or a limit is reached. Token texts and
 * macro names are views into the source string, so that string must outlive both, while the token
 * vectors may be moved and swapped freely. Malformed definitions and uses with unreadable
 * arguments are not errors: their tokens stay in the list.
 */
#include "writers/math/parse/lexer.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "base/text/utf8.hpp"

namespace brenk_writers::math::parse::lexer {

namespace {

using brenk_base::utf8::decode_at;
using brenk_base::utf8::is_white_space;

// Only ASCII letters join into a longer command name; a backslash before another character makes a
// command of that single code point.
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

Token simple(TokenKind k) { return Token{k, 0, {}}; }

}  // namespace

// The loop advances by the length that decode_at reports, so it relies on that length being
// nonzero. The reserve is only a guess at the token count and does not limit it.
Tokens tokenize(std::string_view tex) {
  Tokens out;
  out.reserve(tex.size() / 2 + 1);
  std::size_t i = 0;
  const std::size_t n = tex.size();
  auto peek = [&](std::size_t at, std::size_t* len) -> char32_t { return decode_at(tex, at, len); };
  while (i < n) {
    std::size_t len = 0;
    char32_t c = peek(i, &len);
    if (is_white_space(c)) {
      i += len;
      while (i < n) {
        std::size_t l2 = 0;
        if (!is_white_space(peek(i, &l2))) break;
        i += l2;
      }
      // A whole run of white space becomes one token. It is kept after commands too, so readers of
      // arguments have to skip it themselves.
      out.push_back(simple(TokenKind::Space));
      continue;
    }
    if (c == '\\') {
      std::size_t start = i + 1;
      if (start >= n) {
        // A backslash at the very end has nothing to name and is kept as an ordinary character.
        out.push_back(Token{TokenKind::Char, '\\', {}});
        i = start;
        continue;
      }
      std::size_t l2 = 0;
      char32_t d = peek(start, &l2);
      if (is_ascii_letter(d)) {
        std::size_t end = start;
        while (end < n && is_ascii_letter(static_cast<unsigned char>(tex[end]))) ++end;
        out.push_back(Token{TokenKind::Command, 0, tex.substr(start, end - start)});
        i = end;
      } else {
        // The name is cut by the decoded length and not by one byte, so a multi-byte character
        // after the backslash stays whole.
        out.push_back(Token{TokenKind::Command, 0, tex.substr(start, l2)});
        i = start + l2;
      }
      continue;
    }
    switch (c) {
      case '^': out.push_back(simple(TokenKind::Superscript)); i += len; continue;
      case '_': out.push_back(simple(TokenKind::Subscript)); i += len; continue;
      case '{': out.push_back(simple(TokenKind::Open)); i += len; continue;
      case '}': out.push_back(simple(TokenKind::Close)); i += len; continue;
      default: break;
    }
    // A point starts a number only when a digit follows, so ".5" is one token while a lone '.'
    // stays a character.
    bool starts_number = is_digit(c) || (c == '.' && i + 1 < n && is_digit(static_cast<unsigned char>(tex[i + 1])));
    if (starts_number) {
      bool point = c == '.';
      std::size_t end = i + 1;
      while (end < n) {
        char d = tex[end];
        if (is_digit(static_cast<unsigned char>(d))) {
          ++end;
        } else if (d == '.' && !point && end + 1 < n && is_digit(static_cast<unsigned char>(tex[end + 1]))) {
          point = true;
          ++end;
        } else {
          break;
        }
      }
      out.push_back(Token{TokenKind::Number, 0, tex.substr(i, end - i)});
      i = end;
      continue;
    }
    out.push_back(Token{TokenKind::Char, c, {}});
    i += len;
  }
  return out;
}

// Counts nested braces, so {a{b}c} gives the tokens a{b}c. The position is changed only on
// success; an unclosed group leaves it at the Open.
std::optional<Tokens> read_group(TokenSpan tokens, std::size_t& pos) {
  if (pos >= tokens.size() || !tokens[pos].is(TokenKind::Open)) return std::nullopt;
  std::size_t depth = 1;
  std::size_t i = pos + 1;
  for (; i < tokens.size(); ++i) {
    if (tokens[i].is(TokenKind::Open)) {
      ++depth;
    } else if (tokens[i].is(TokenKind::Close)) {
      if (--depth == 0) break;
    }
  }
  if (i >= tokens.size()) return std::nullopt;
  Tokens out(tokens.begin() + static_cast<std::ptrdiff_t>(pos + 1),
             tokens.begin() + static_cast<std::ptrdiff_t>(i));
  pos = i + 1;
  return out;
}

namespace {

// One element of a macro body. When param is set the token is a mere placeholder and is not
// copied.
struct BodyPiece {
  Token token;
  int param = 0;  // 1..9 for a parameter reference, 0 for a literal token
};

// The counts of literals and uses let expand_macros compute the size of an expansion before it
// copies anything.
struct Macro {
  std::vector<BodyPiece> body;
  int params = 0;
  std::size_t literals = 0;        // literal tokens of the body
  std::size_t uses[9] = {};        // references to each parameter
};

using MacroMap = std::map<std::string_view, Macro>;

// Cannot be confused with a real match as long as token indices stay below the largest 32-bit
// value.
constexpr std::uint32_t kUnmatched = UINT32_MAX;

// For every Open the index of its Close, or kUnmatched; one pass, so that reading many
// arguments never scans the same tokens again.
std::vector<std::uint32_t> match_braces(TokenSpan t) {
  std::vector<std::uint32_t> match(t.size(), kUnmatched);
  std::vector<std::uint32_t> open;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].is(TokenKind::Open)) {
      open.push_back(static_cast<std::uint32_t>(i));
    } else if (t[i].is(TokenKind::Close) && !open.empty()) {
      // The stack top is the innermost open brace. In "{a{b}" the Close at 4 pairs with the Open
      // at 2, and the Open at 0 stays unmatched; a Close with no open brace is ignored.
      match[open.back()] = static_cast<std::uint32_t>(i);
      open.pop_back();
    }
  }
  return match;
}

void skip_spaces(TokenSpan t, std::size_t& i) {
  while (i < t.size() && t[i].is(TokenKind::Space)) ++i;
}

// One definition starting at the newcommand token at i; on success i moves past it.
bool read_definition(TokenSpan t, const std::vector<std::uint32_t>& match, std::size_t& i, MacroMap& macros) {
  // Works on a copy of the position, so each early false leaves i on the definition command and
  // the caller keeps its tokens.
  std::size_t p = i + 1;
  skip_spaces(t, p);
  std::string_view name;
  if (p < t.size() && t[p].is(TokenKind::Command)) {
    name = t[p].text;
    ++p;
  } else if (p + 2 < t.size() && t[p].is(TokenKind::Open) && t[p + 1].is(TokenKind::Command) &&
             t[p + 2].is(TokenKind::Close)) {
    name = t[p + 1].text;
    p += 3;
  } else {
    return false;
  }
  skip_spaces(t, p);
  int params = 0;
  bool has_count = false;
  if (p < t.size() && t[p].is_char('[')) {
    if (p + 2 >= t.size() || !t[p + 1].is(TokenKind::Number) || !t[p + 2].is_char(']')) return false;
    std::string_view digits = t[p + 1].text;
    std::size_t nz = digits.find_first_not_of('0');
    if (digits.find('.') != std::string_view::npos) return false;
    // Leading zeros are skipped and one digit may remain, so "02" means 2 and "12" is refused.
    // This bounds the count at 9, the size of the uses and argument arrays.
    if (nz != std::string_view::npos && (digits.size() - nz > 1 || digits[nz] > '9')) return false;
    params = nz == std::string_view::npos ? 0 : digits[nz] - '0';
    has_count = true;
    p += 3;
    skip_spaces(t, p);
    // A second bracket would be a default value for an argument; such definitions are not taken
    // over.
    if (p < t.size() && t[p].is_char('[')) return false;
  }
  (void)has_count;
  if (p >= t.size() || !t[p].is(TokenKind::Open) || match[p] == kUnmatched) return false;
  TokenSpan group = t.subspan(p + 1, match[p] - p - 1);
  p = match[p] + 1;
  Macro m;
  m.params = params;
  m.body.reserve(group.size());
  for (std::size_t k = 0; k < group.size(); ++k) {
    const Token& tok = group[k];
    if (tok.is_char('#') && k + 1 < group.size() && group[k + 1].is(TokenKind::Number)) {
      std::string_view digits = group[k + 1].text;
      char d = digits[0];
      // The tokenizer joins digits, so #12 arrives as '#' and the number "12": it is parameter 1
      // followed by a literal "2". A reference above the declared count, such as #3 with two
      // parameters, stays literal.
      if (d >= '1' && d <= '9' && d - '0' <= params) {
        m.body.push_back(BodyPiece{Token{}, d - '0'});
        if (digits.size() > 1) m.body.push_back(BodyPiece{Token{TokenKind::Number, 0, digits.substr(1)}, 0});
        ++k;
        continue;
      }
    }
    m.body.push_back(BodyPiece{tok, 0});
  }
  for (const BodyPiece& piece : m.body) {
    if (piece.param) ++m.uses[piece.param - 1];
    else ++m.literals;
  }
  // A later definition of the same name replaces the earlier one. As expansion starts only after
  // all definitions are collected, the last one applies to every use, also to those before it.
  macros[name] = std::move(m);
  i = p;
  return true;
}

// A half-open range of indices into the list of the current pass; it is meaningless once that list
// is swapped.
struct Arg {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The arguments of one macro use after the command at i, or false when they cannot be read.
bool read_args(TokenSpan t, const std::vector<std::uint32_t>& match, std::size_t& i, int count, Arg* args) {
  std::size_t p = i + 1;
  for (int a = 0; a < count; ++a) {
    skip_spaces(t, p);
    if (p >= t.size()) return false;
    if (t[p].is(TokenKind::Open)) {
      if (match[p] == kUnmatched) return false;
      std::size_t q = match[p];
      // The outer braces are left out of the range, so {xy} passes two tokens and {} passes none.
      args[a] = Arg{p + 1, q};
      p = q + 1;
    } else {
      // An argument without braces is exactly one token.
      args[a] = Arg{p, p + 1};
      ++p;
    }
  }
  i = p;
  return true;
}

}  // namespace

Tokens expand_macros(Tokens tokens) {
  bool defines = std::any_of(tokens.begin(), tokens.end(), [](const Token& t) {
    return t.is_command("newcommand") || t.is_command("renewcommand");
  });
  if (!defines) return tokens;
  MacroMap macros;
  Tokens collected;
  bool any = false;
  // Built once for the original list, whose indices stay valid because kept tokens are copied to a
  // separate list.
  const std::vector<std::uint32_t> source_match = match_braces(tokens);
  for (std::size_t i = 0; i < tokens.size();) {
    const Token& tok = tokens[i];
    if (tok.is_command("newcommand") || tok.is_command("renewcommand")) {
      if (read_definition(tokens, source_match, i, macros)) {
        any = true;
        continue;
      }
    }
    collected.push_back(tok);
    ++i;
  }
  if (!any) return tokens;

  std::size_t budget = kMaxExpansions;
  std::size_t copied = 0;  // tokens written by all passes so far
  Tokens current = std::move(collected);
  Tokens next;
  Arg args[9];
  // Each pass copies the list and expands the uses found in it, but does not look into what it has
  // just inserted. With \a defined as \b and \b as x, the first pass gives \b, the second x, and
  // the third finds nothing and ends the loop.
  for (bool first = true;; first = false) {
    if (budget == 0 || (!first && current.size() > kMaxPassStart)) break;
    // Even a pass without expansions writes the whole list again, so there must be room for that
    // before it starts.
    if (copied + current.size() > kMaxCopiedTokens) break;
    // Room this pass may use: the list cap, and what the copy cap leaves.
    const std::size_t room = std::min(kMaxListTokens, kMaxCopiedTokens - copied);
    next.clear();
    // Brace positions shift with every expansion, so the matches are computed anew for each pass.
    const std::vector<std::uint32_t> match = match_braces(current);
    bool expanded = false;
    for (std::size_t i = 0; i < current.size();) {
      const Token& tok = current[i];
      if (budget > 0 && tok.is(TokenKind::Command)) {
        auto it = macros.find(tok.text);
        if (it != macros.end()) {
          const Macro& m = it->second;
          std::size_t after = i;
          if (read_args(current, match, after, m.params, args)) {
            std::size_t size = m.literals;
            // For a body #1+#1 and the argument {xy} this gives 1 + 2 * 2 = 5 tokens.
            for (int k = 0; k < m.params; ++k) size += m.uses[k] * (args[k].end - args[k].begin);
            // Past a cap the use stays as it is, as at the expansion budget.
            if (next.size() + size + (current.size() - after) <= room) {
              for (const BodyPiece& piece : m.body) {
                if (piece.param) {
                  const Arg& a = args[piece.param - 1];
                  next.insert(next.end(), current.begin() + static_cast<std::ptrdiff_t>(a.begin),
                              current.begin() + static_cast<std::ptrdiff_t>(a.end));
                } else {
                  next.push_back(piece.token);
                }
              }
              i = after;
              // The budget counts uses over all passes, not per pass. When it runs out in the
              // middle of a pass, the rest is copied as it is and the next round ends the loop.
              --budget;
              expanded = true;
              continue;
            }
          }
        }
      }
      next.push_back(tok);
      ++i;
    }
    copied += next.size();
    std::swap(current, next);
    if (!expanded) break;
  }
  return current;
}

}  // namespace brenk_writers::math::parse::lexer
