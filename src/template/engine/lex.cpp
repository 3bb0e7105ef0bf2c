// Splitting template text into tokens, and the small grammars of expressions and partial calls.
#include <algorithm>
#include <array>
#include <charconv>

#include "template/engine/detail.hpp"

namespace brenk_template::detail {

namespace lex_detail {

// Used both when a line feed cuts a directive short and when the text ends before the closing
// dollar sign.
constexpr std::string_view kUnterminated = "unterminated directive (missing closing `$`)";

struct NamedPipe {
  std::string_view name;
  PlainPipe pipe;
};

// Keep the names in byte order: plain_pipe finds them by binary search, and an entry out of place
// could be missed. The assertion below turns such a slip into a build error. The array size has to
// grow with the table.
constexpr std::array<NamedPipe, 13> kPlainPipes{{
    {"allbutlast", PlainPipe::AllButLast},
    {"alpha", PlainPipe::Alpha},
    {"chomp", PlainPipe::Chomp},
    {"first", PlainPipe::First},
    {"last", PlainPipe::Last},
    {"length", PlainPipe::Length},
    {"lowercase", PlainPipe::Lowercase},
    {"nowrap", PlainPipe::NoWrap},
    {"pairs", PlainPipe::Pairs},
    {"rest", PlainPipe::Rest},
    {"reverse", PlainPipe::Reverse},
    {"roman", PlainPipe::Roman},
    {"uppercase", PlainPipe::Uppercase},
}};
static_assert(std::is_sorted(kPlainPipes.begin(), kPlainPipes.end(),
                             [](const NamedPipe& a, const NamedPipe& b) { return a.name < b.name; }));

// The match is exact and case-sensitive. lower_bound only finds the first name not less than the
// one asked for, hence the equality test: "base" lands on "chomp" and is turned down.
std::optional<PlainPipe> plain_pipe(std::string_view name) {
  auto it = std::lower_bound(kPlainPipes.begin(), kPlainPipes.end(), name,
                             [](const NamedPipe& p, std::string_view n) { return p.name < n; });
  if (it != kPlainPipes.end() && it->name == name) return it->pipe;
  return std::nullopt;
}

// The words of a pipe: white space separates them; a word opening with a double quote runs to
// the next double quote.
std::vector<std::string> pipe_words(std::string_view s) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t next = i;
    if (is_white_space(brenk_base::utf8::decode(s, next))) {
      i = next;
      continue;
    }
    // A quote is special only at the start of a word, so quoted words may hold spaces or be empty:
    // `left 20 "" " |"` gives the four words left, 20, an empty one and " |". Without a closing
    // quote the rest of the text is the word.
    if (s[i] == '"') {
      auto close = s.find('"', i + 1);
      if (close == std::string_view::npos) {
        words.emplace_back(s.substr(i + 1));
        break;
      }
      words.emplace_back(s.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    std::size_t start = i;
    while (i < s.size()) {
      std::size_t after = i;
      if (is_white_space(brenk_base::utf8::decode(s, after))) break;
      i = after;
    }
    words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

// Accepts one optional "+" and then ASCII digits only, so "+20" gives 20 while "-5", "" and "+"
// give none. A number too large for 32 bits is caught by the error code of from_chars.
std::optional<std::uint32_t> block_width(std::string_view w) {
  if (!w.empty() && w[0] == '+') w.remove_prefix(1);
  if (w.empty()) return std::nullopt;
  for (char c : w)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t value = 0;
  auto [ptr, ec] = std::from_chars(w.data(), w.data() + w.size(), value);
  if (ec != std::errc() || ptr != w.data() + w.size()) return std::nullopt;
  return value;
}

// Plain pipes are tried first and ignore any further words. The rest must be an alignment with a
// width: `center 20 "| " " |"` gives width 20 and the two borders, and borders left out keep the
// defaults of BlockPipe. fail() does not return, so `align` is set by the time it is used.
Pipe parse_pipe(std::string_view piece) {
  auto words = pipe_words(trim_white(piece));
  std::string name = words.empty() ? std::string() : words[0];
  if (auto p = plain_pipe(name)) return *p;
  Align align;
  if (name == "left") align = Align::Left;
  else if (name == "right") align = Align::Right;
  else if (name == "center") align = Align::Center;
  else fail("unknown pipe: " + name);
  auto width = words.size() > 1 ? block_width(words[1]) : std::nullopt;
  if (!width) fail("block pipe requires a width");
  BlockPipe b;
  b.align = align;
  b.width = *width;
  if (words.size() > 2) b.left_border = words[2];
  if (words.size() > 3) b.right_border = words[3];
  return b;
}

// Rule 2 to 4 of directive classification: `keyword(expr)`.
std::optional<std::string_view> keyword_call(std::string_view c, std::string_view keyword) {
  // No match is not an error, since classify goes on to its other forms. "format()" starts with
  // "for", but "mat()" does not open with a parenthesis, so it ends up as a partial call; "if()"
  // has nothing inside and does so as well.
  if (c.substr(0, keyword.size()) != keyword) return std::nullopt;
  auto rest = trim_white_start(c.substr(keyword.size()));
  if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') return std::nullopt;
  auto inner = trim_white(rest.substr(1, rest.size() - 2));
  if (inner.empty()) return std::nullopt;
  return inner;
}

// The order of the tests decides the meaning. Bare keywords come first, as "else" would otherwise
// be read as a variable, and conditions and loops come before the partial forms. `a.b:item()`
// calls the partial "item" on the expression a.b, `item()` calls it without one, and whatever is
// left is a variable.
Token classify(std::string_view c) {
  if (c == "sep") return SepTok{};
  if (c == "else") return ElseTok{};
  if (c == "endif") return EndIfTok{};
  if (c == "endfor") return EndForTok{};
  if (auto e = keyword_call(c, "if")) return IfTok{parse_expr(*e)};
  if (auto e = keyword_call(c, "elseif")) return ElseIfTok{parse_expr(*e)};
  if (auto e = keyword_call(c, "for")) return ForTok{parse_expr(*e)};
  if (auto colon = c.find(':'); colon != std::string_view::npos) {
    auto parts = partial_parts(c.substr(colon + 1));
    auto expr = parse_expr(trim_white(c.substr(0, colon)));
    return PartialTok{std::move(parts.name), std::move(expr), std::move(parts.separator)};
  }
  if (c.find("()") != std::string_view::npos) {
    auto parts = partial_parts(c);
    return PartialTok{std::move(parts.name), std::nullopt, std::move(parts.separator)};
  }
  return VarTok{parse_expr(c)};
}

}  // namespace lex_detail

// Everything before the first slash is the dotted path, and each later piece is a pipe, kept in
// written order. `a.b/uppercase/first` gives the path a, b and two pipes. Empty path segments are
// dropped, so "a..b" equals "a.b", but an empty pipe, as in "a/", fails in parse_pipe.
Expr parse_expr(std::string_view text) {
  Expr e;
  std::size_t slash = text.find('/');
  auto path = trim_white(text.substr(0, slash));
  std::size_t pos = 0;
  while (true) {
    auto dot = path.find('.', pos);
    auto seg = trim_white(path.substr(pos, dot == std::string_view::npos ? dot : dot - pos));
    if (!seg.empty()) e.path.emplace_back(seg);
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  while (slash != std::string_view::npos) {
    std::size_t start = slash + 1;
    slash = text.find('/', start);
    auto piece = text.substr(start, slash == std::string_view::npos ? slash : slash - start);
    e.pipes.push_back(lex_detail::parse_pipe(piece));
  }
  return e;
}

PartialParts partial_parts(std::string_view text) {
  text = trim_white(text);
  auto paren = text.find("()");
  if (paren == std::string_view::npos) fail("malformed partial (expected `name()`)");
  PartialParts parts;
  parts.name = std::string(trim_white(text.substr(0, paren)));
  auto rest = trim_white(text.substr(paren + 2));
  if (!rest.empty()) {
    if (rest.size() < 2 || rest.front() != '[' || rest.back() != ']')
      fail("malformed partial separator (expected `[\u2026]`)");
    // The text between the brackets is kept untrimmed, so `item()[, ]` has the separator ", ".
    // Empty brackets give an empty separator, which is distinct from having none.
    parts.separator = std::string(rest.substr(1, rest.size() - 2));
  }
  return parts;
}

std::vector<Token> lex(std::string_view text) {
  std::vector<Token> tokens;
  std::string buffer;
  // True while `i` stands at the very start of a line; only the handling of comments depends on
  // it.
  bool line_start = true;
  std::size_t i = 0;
  const std::size_t n = text.size();
  // Text is collected until a directive or the end of input, so escaped dollar signs and removed
  // comments do not split it: "a$$b" becomes the single token "a$b".
  auto flush = [&] {
    if (!buffer.empty()) {
      tokens.emplace_back(TextTok{std::move(buffer)});
      buffer.clear();
    }
  };
  while (i < n) {
    char ch = text[i];
    if (ch != '$') {
      // Copy the whole run up to the next dollar sign at once.
      auto next = text.find('$', i);
      if (next == std::string_view::npos) next = n;
      buffer.append(text.substr(i, next - i));
      line_start = text[next - 1] == '\n';
      i = next;
      continue;
    }
    if (i + 1 < n && text[i + 1] == '$') {
      buffer += '$';
      line_start = false;
      i += 2;
      continue;
    }
    if (i + 2 < n && text[i + 1] == '-' && text[i + 2] == '-') {
      auto lf = text.find('\n', i + 3);
      if (lf == std::string_view::npos) i = n;
      else i = line_start ? lf + 1 : lf;
      continue;
    }
    flush();
    bool in_quotes = false;
    bool in_brackets = false;
    std::size_t j = i + 1;
    // A dollar sign inside quotes or brackets does not close the directive, so pipe borders and
    // separators may contain one. Quotes within brackets are ordinary characters, and so are
    // brackets within quotes. A line feed ends the search with an error even there.
    for (; j < n; ++j) {
      char d = text[j];
      if (d == '\n') fail(std::string(lex_detail::kUnterminated));
      if (d == '"' && !in_brackets) in_quotes = !in_quotes;
      else if (d == '[' && !in_quotes) in_brackets = true;
      else if (d == ']' && !in_quotes) in_brackets = false;
      else if (d == '$' && !in_quotes && !in_brackets) break;
    }
    if (j >= n) fail(std::string(lex_detail::kUnterminated));
    tokens.push_back(lex_detail::classify(trim_white(text.substr(i + 1, j - i - 1))));
    // A directive counts as content of its line, so a comment following it on that line leaves the
    // line feed in place.
    line_start = false;
    i = j + 1;
  }
  flush();
  return tokens;
}

}  // namespace brenk_template::detail
