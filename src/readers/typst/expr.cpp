// Typst code expressions and literals: the `#` entry from markup, operands, literals, spacing,
// bracket matching and the operator levels that read them.
#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "base/stack/segment.hpp"
#include "readers/typst/calc.hpp"
#include "readers/typst/emoji.hpp"
#include "readers/typst/operators.hpp"
#include "readers/typst/parser.hpp"
#include "readers/typst/symbols.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::typst {

namespace expr_detail {

// Integer literals longer than this read as floats, as arithmetic past the limb limit does.
constexpr std::size_t kMaxIntegerDigits = integer::kMaxLimbs * 9;

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

// ASCII letters are settled by range checks; code points from 0x80 up go to ICU's Alphabetic
// property, so `é` counts as a letter.
bool is_alpha(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool is_ident_start(char32_t c) { return is_alpha(c) || c == '_'; }
bool is_ident_char(char32_t c) {
  // Names are nearly always ASCII: those are answered here, the rest by the Unicode tables.
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  return is_word_char(c);
}

bool is_hex(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Reads with `from_chars`, which ignores the locale, so the decimal separator is a point whatever
// the host is set to.
double parse_float(const std::string& text) {
  double d = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), d, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Past the range of a double: too large is infinite, too small is zero.
    auto e = text.find_first_of("eE");
    // The sign of the exponent tells the two range errors apart: `1e-400` gives 0, while `1e400`,
    // or a run of 400 nines with no exponent, gives infinity.
    bool tiny = e != std::string::npos && e + 1 < text.size() && text[e + 1] == '-';
    return tiny ? 0.0 : HUGE_VAL;
  }
  // Text holding no number, such as a lone `.`, reads as zero.
  if (ec != std::errc()) return 0.0;
  return d;
}

// Whether a keyword has this length and first letter: the keywords by length, one bit per first
// letter (`if`; `let set for`; `none auto true show`; `false while break`; `import return`;
// `context include`; `continue`).
constexpr std::uint32_t letter(char c) { return std::uint32_t{1} << (c - 'a'); }
// Indexed by word length, 0 to 8. For `for` the entry at 3 has the bit of `f` set, but so it has
// for `fit`: a hit means a possible keyword and the caller must still compare the whole word.
constexpr std::uint32_t kKeywordStarts[9] = {
    0, 0, letter('i'), letter('l') | letter('s') | letter('f'),
    letter('n') | letter('a') | letter('t') | letter('s'), letter('f') | letter('w') | letter('b'),
    letter('i') | letter('r'), letter('c') | letter('i'), letter('c')};
bool may_be_keyword(std::string_view word) {
  // These bounds keep the table index below 9 and the shift in `letter` within 0 to 25.
  if (word.size() < 2 || word.size() >= std::size(kKeywordStarts) || word[0] < 'a' || word[0] > 'z') return false;
  return (kKeywordStarts[word.size()] & letter(word[0])) != 0;
}

// Lowers the nesting count on every way out of a reading that raised it.
struct NestingDown {
  // A reference to the parser's own counter. Create the guard only after `mark_nesting` has
  // returned true, otherwise a level that was never counted is taken off.
  std::size_t& n;
  ~NestingDown() {
    if (n > 0) --n;
  }
};

}  // namespace expr_detail


// True for a table part, for two or more blocks, and for a single block other than Plain or Para.
// One lone paragraph or an empty list of blocks is not block-like.
bool is_block_like(const Value& value) {
  if (value.kind() == Value::Kind::TablePart) return true;
  const auto* b = value.get<BlocksV>();
  if (!b) return false;
  if (b->blocks.size() >= 2) return true;
  return b->blocks.size() == 1 && !b->blocks[0].is<ast::Plain>() && !b->blocks[0].is<ast::Para>();
}

// Raises the count only when it returns true. On false the caller must give up without lowering
// it; on true it pairs the call with a `NestingDown`.
bool Parser::mark_nesting() {
  if (nesting_ >= kMaxNesting) return false;
  ++nesting_;
  return true;
}


// ---- spacing ------------------------------------------------------------------------------

void Parser::skip_operand_space() {
  // Stays on the line: a newline ends the loop, and a `//` comment is skipped up to its newline
  // but not over it, so callers can still see where the line ends.
  while (pos_ < limit()) {
    char32_t c = chars_[pos_];
    if (c == ' ' || c == '\t') {
      ++pos_;
    } else if (c == '/' && at(pos_ + 1) == '/') {
      while (pos_ < limit() && chars_[pos_] != '\n') ++pos_;
    } else if (c == '/' && at(pos_ + 1) == '*') {
      pos_ = skip_comment(pos_);
    } else {
      break;
    }
  }
}

void Parser::skip_argument_space() {
  // Most operands are followed by no space at all: one look answers those.
  if (pos_ < limit()) {
    char32_t c = chars_[pos_];
    // A slash goes on to the loop because it may open a comment.
    if (c != ' ' && c != '\t' && c != '\n' && c != '/') return;
  }
  while (pos_ < limit()) {
    skip_operand_space();
    // Newlines count as space here unless `newline_stops_` is set. After one is passed the loop
    // starts over, so indentation and comments on the following lines go too.
    if (pos_ < limit() && chars_[pos_] == '\n' && !newline_stops_) {
      ++pos_;
      continue;
    }
    break;
  }
}

// Takes the word together with the space on both sides of it. On failure `pos_` is back where it
// was, leading space included, so callers can try another reading. The word must not be empty,
// since its first letter is looked at.
bool Parser::eat_keyword(std::string_view word) {
  if (pos_ < limit()) {
    // Neither space nor the word's first letter here: no need to look further.
    char32_t c = chars_[pos_];
    if (c != static_cast<char32_t>(static_cast<unsigned char>(word[0])) && c != ' ' && c != '\t' && c != '\n' && c != '/')
      return false;
  }
  std::size_t saved = pos_;
  skip_argument_space();
  std::size_t i = pos_;
  for (char ch : word) {
    if (at(i) != static_cast<char32_t>(static_cast<unsigned char>(ch))) {
      pos_ = saved;
      return false;
    }
    ++i;
  }
  // The word must end here: `or` is not taken from `order` or `or-else`, as `-` is a name
  // character.
  if (i < limit() && expr_detail::is_ident_char(chars_[i])) {
    pos_ = saved;
    return false;
  }
  pos_ = i;
  skip_argument_space();
  return true;
}

// ---- bracket matching -----------------------------------------------------------------------

// One scan from an opening bracket passes every nested opening bracket of the same kind in the
// state a scan from that bracket would start in, so every pair it meets is recorded: later calls
// at nested brackets are answered from the record, and nested brackets cost one scan in all.
std::optional<std::size_t> Parser::matching(std::size_t open, char32_t open_char, char32_t close_char) {
  // Marks an opening bracket that had no partner up to the recorded limit.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const std::size_t lim = limit();
  // The position sits above two bits for the kind of bracket, so one map serves all three kinds:
  // `(` at 5 gives 20 and `[` at 5 gives 21.
  auto key = [&](std::size_t p) { return (static_cast<std::uint64_t>(p) << 2) | (open_char == '(' ? 0 : open_char == '[' ? 1 : 2); };
  if (const auto* found = code_brackets_.find(key(open))) {
    auto [close, scanned_to] = *found;
    // A match holds under every limit beyond it; no match under one limit means none under a
    // smaller one.
    if (close != kNone) return close < lim ? std::optional<std::size_t>(close) : std::nullopt;
    // A failed search is final only up to the limit it ran to. Under a larger limit the scan below
    // runs again and overwrites the record.
    if (lim <= scanned_to) return std::nullopt;
  }
  // Positions of the brackets still open. The caller passes the position of an `open_char`, which
  // is pushed first, so the stack runs empty exactly when that bracket closes.
  std::vector<std::size_t> stack;
  std::size_t i = open;
  while (i < lim) {
    char32_t c = chars_[i];
    // Brackets inside a string do not count: in `(")")` the match is the last character. An
    // escaped character is stepped over as a pair, so `\"` does not end the string.
    if (c == '"' && i != open) {
      ++i;
      while (i < lim && chars_[i] != '"') i += chars_[i] == '\\' ? 2 : 1;
      ++i;
    } else if (c == '\\') {
      i += 2;
    } else if (c == '`') {
      // Counts the backticks that open a raw span. A shorter run further on is part of the raw
      // text, so after three backticks a single one does not end the span, and brackets within are
      // passed over.
      std::size_t n = 0;
      while (at(i) == '`') {
        ++n;
        ++i;
      }
      while (i < lim) {
        if (chars_[i] == '`') {
          std::size_t m = 0;
          while (at(i) == '`') {
            ++m;
            ++i;
          }
          if (m >= n) break;
        } else {
          ++i;
        }
      }
    } else if (c == '/' && at(i + 1) == '/') {
      while (i < lim && chars_[i] != '\n') ++i;
    } else if (c == '/' && at(i + 1) == '*') {
      i = skip_comment(i);
    } else if (c == open_char) {
      stack.push_back(i);
      ++i;
    } else if (c == close_char) {
      if (!stack.empty()) {
        // Records the innermost open bracket. In `(a(b))` the `)` at 4 is stored for the `(` at 2
        // first, then the `)` at 5 for the `(` at 0, which empties the stack and is returned.
        code_brackets_[key(stack.back())] = {i, lim};
        stack.pop_back();
        if (stack.empty()) return i;
      }
      ++i;
    } else {
      ++i;
    }
  }
  // What is left on the stack has no partner below `lim`. For `((a)` that is position 0; the pair
  // 1 and 3 was already recorded on the way.
  for (std::size_t s : stack) code_brackets_[key(s)] = {kNone, lim};
  return std::nullopt;
}

// Gives whether a closing bracket was found and where it stands. On failure the position is `pos_`
// itself, so the flag has to be checked first.
std::pair<bool, std::size_t> Parser::balanced(char32_t open, char32_t close) {
  if (at(pos_) != open) {
    // Not at an opening bracket: scan as if one stood here (never recorded).
    std::size_t depth = 1;
    // The character at `pos_` stands in for the opening bracket, hence depth 1 and a start one
    // further on. This scan counts plain characters and gives strings and comments no special
    // treatment.
    for (std::size_t i = pos_ + 1; i < limit(); ++i) {
      if (chars_[i] == open) ++depth;
      else if (chars_[i] == close && --depth == 0) return {true, i};
    }
    return {false, pos_};
  }
  auto m = matching(pos_, open, close);
  if (!m) return {false, pos_};
  return {true, *m};
}

// ---- literals -------------------------------------------------------------------------------

std::string Parser::read_identifier() {
  std::string out;
  // With no name here the result is empty and `pos_` has not moved, which is how callers tell that
  // nothing was read.
  if (!expr_detail::is_ident_start(at(pos_))) return out;
  while (pos_ < limit() && expr_detail::is_ident_char(chars_[pos_])) {
    const char32_t c = chars_[pos_++];
    if (c < 0x80) out.push_back(static_cast<char>(c));  // names are nearly always ASCII
    else brenk_base::utf8::append(out, c);
  }
  return out;
}

// Reads digits, fraction, exponent and unit in that order, moving `pos_` past each. Plain digits
// with no unit become an `Integer`; a fraction, an exponent or a unit makes the value a float.
Value Parser::number_literal() {
  std::size_t start = pos_;
  while (expr_detail::is_digit(at(pos_))) ++pos_;
  bool is_float = false;
  if (at(pos_) == '.' && pos_ < limit()) {
    char32_t next = at(pos_ + 1);
    // A dot before a letter or underscore is left for the method chain: `1.max` stops after `1`,
    // while `1.5` and `1.` are floats.
    if (!expr_detail::is_ident_start(next)) {
      is_float = true;
      ++pos_;
      while (expr_detail::is_digit(at(pos_))) ++pos_;
    }
  }
  char32_t e = at(pos_);
  if (e == 'e' || e == 'E') {
    char32_t n1 = at(pos_ + 1);
    // An `e` is an exponent only when digits follow, with or without a sign. In `2e3` it is; in
    // `2em` the `m` rules it out and `em` is read as the unit below.
    if (expr_detail::is_digit(n1) || ((n1 == '+' || n1 == '-') && expr_detail::is_digit(at(pos_ + 2)))) {
      is_float = true;
      pos_ += expr_detail::is_digit(n1) ? 1 : 2;
      while (expr_detail::is_digit(at(pos_))) ++pos_;
    }
  }
  std::string text;
  text.reserve(pos_ - start);
  // Only ASCII digits, a point, an exponent letter and a sign were passed, so narrowing to `char`
  // loses nothing.
  for (std::size_t i = start; i < pos_; ++i) text.push_back(static_cast<char>(chars_[i]));
  std::string unit;
  if (at(pos_) == '%') {
    unit = "%";
    ++pos_;
  } else {
    while (pos_ < limit() && expr_detail::is_alpha(chars_[pos_])) brenk_base::utf8::append(unit, chars_[pos_++]);
  }
  if (!is_float && unit.empty()) {
    // The length is that of the text as written, so leading zeros count towards the limit.
    if (text.size() > expr_detail::kMaxIntegerDigits) return Value::number(expr_detail::parse_float(text));
    auto i = Integer::from_str(text);
    return i ? Value(std::move(*i)) : Value::integer(0);
  }
  return Value::number(expr_detail::parse_float(text), std::move(unit));
}

// Starts on the opening quote and ends after the closing one. If the limit comes first, the text
// gathered so far is returned.
std::string Parser::string_literal() {
  std::string out;
  ++pos_;  // the opening quote
  while (pos_ < limit()) {
    char32_t c = chars_[pos_];
    if (c == '"') {
      ++pos_;
      return out;
    }
    if (c != '\\') {
      if (c >= 0x80) {
        brenk_base::utf8::append(out, c);
        ++pos_;
        continue;
      }
      // A run of ASCII up to the next quote or escape goes in at once.
      char buf[64];
      // The character at `pos_` is known here to be ASCII and neither quote nor backslash, so at
      // least one is taken and the outer loop moves on. Runs over 64 characters go in as several
      // chunks.
      std::size_t m = 0;
      const std::size_t lim = limit();
      while (pos_ < lim && m < sizeof buf) {
        const char32_t d = chars_[pos_];
        if (d >= 0x80 || d == '"' || d == '\\') break;
        buf[m++] = static_cast<char>(d);
        ++pos_;
      }
      out.append(buf, m);
      continue;
    }
    if (pos_ + 1 >= limit()) {  // a trailing backslash is dropped
      ++pos_;
      break;
    }
    char32_t n = chars_[pos_ + 1];
    switch (n) {
      case '"':
      case '\'':
      case '\\':
        brenk_base::utf8::append(out, n);
        pos_ += 2;
        continue;
      case 'n':
        out.push_back('\n');
        pos_ += 2;
        continue;
      case 'r':
        out.push_back('\r');
        pos_ += 2;
        continue;
      case 't':
        out.push_back('\t');
        pos_ += 2;
        continue;
      case 'u': {
        if (at(pos_ + 2) == '{') {
          std::size_t k = pos_ + 3;
          std::uint32_t value = 0;
          bool too_big = false;
          while (k < limit() && expr_detail::is_hex(chars_[k])) {
            char32_t h = chars_[k];
            // Setting bit 0x20 lowers the letter, so `F` and `f` both give 15.
            std::uint32_t d = h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10;
            // The check comes before the multiplication: a value up to 0x10FFFF times 16 plus 15
            // still fits 32 bits, so a long run of digits cannot wrap round to a valid code point.
            if (value > 0x10FFFF) too_big = true;
            else value = value * 16 + d;
            ++k;
          }
          if (k > pos_ + 3 && at(k) == '}' && !too_big && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
            brenk_base::utf8::append(out, value);
            pos_ = k + 1;
            continue;
          }
        }
        out += "\\u";
        pos_ += 2;
        continue;
      }
      default:
        // An unknown escape keeps its backslash: `\q` stays `\q`.
        out.push_back('\\');
        brenk_base::utf8::append(out, n);
        pos_ += 2;
        continue;
    }
  }
  return out;
}

Value Parser::label_value() {
  auto [found, after] = label_end(pos_);
  if (!found) return {};
  // `after` lies past the `>`, so the slice from `pos_ + 1` to `after - 1` drops both angle
  // brackets. When no label end is found, `pos_` stays on the `<`.
  std::string text = slice(pos_ + 1, after - 1);
  pos_ = after;
  return Value(typst::Label{std::move(text)});
}

Value Parser::raw_value() {
  // Three backticks give a code block with its language; fewer give inline code, where the
  // language is not used. The test has to come before `raw_span`, while `pos_` is still on the
  // opening backticks.
  bool block = at(pos_ + 1) == '`' && at(pos_ + 2) == '`';
  auto [language, text] = raw_span();
  if (block) {
    ast::Blocks blocks;
    blocks.push_back(typst::code_block(language, std::move(text)));
    return Value::blocks(std::move(blocks));
  }
  ast::Inlines inlines;
  inlines.push_back(ast::Code(ast::Attr{}, std::move(text)));
  return Value::inlines(std::move(inlines));
}

// ---- operands -------------------------------------------------------------------------------

Value Parser::code_expression_value() {
  // An expression already evaluated from this position is taken over with its end, so that it is
  // not evaluated a second time. It is cleared either way: a pending value that starts elsewhere
  // is dropped.
  std::optional<PendingExpression> pending = std::move(pending_expression_);
  pending_expression_.reset();
  if (pending && pending->start == pos_) {
    pos_ = pending->end;
    return std::move(pending->value);
  }
  ++pos_;
  include_end_.reset();
  // At the depth limit an empty value is returned with just the `#` consumed.
  if (depth_ >= kMaxDepth) return {};
  ++depth_;
  Value v = primary_expression();
  // The chain must follow with no space between, since in markup a space ends the expression: `#x
  // .y` leaves ` .y` to the text.
  if (char32_t c = at(pos_); c == '.' || c == '[') v = method_chain(std::move(v), std::nullopt);
  if (depth_ > 0) --depth_;
  // A break, continue or return still raised at this point goes no further than this expression.
  signal_.reset();
  return v;
}

Value Parser::argument_value() {
  std::size_t saved = pos_;
  // A closure is tried first, because the start of `x => x + 1` would also read as a plain
  // operand. The attempt may have moved `pos_`, so it is put back before the ordinary reading.
  if (auto f = closure_argument()) return Value(typst::Func{Callee(std::move(*f)), {}});
  pos_ = saved;
  return disjunction();
}

Value Parser::primary_expression() {
  if (at_end()) return {};
  // Nested operands come back through here, so this count bounds the recursion. Past the limit the
  // value is empty and `pos_` has not moved.
  if (!mark_nesting()) return {};
  expr_detail::NestingDown down{nesting_};
  return brenk_base::stack::grow([&]() -> Value {
    char32_t c = chars_[pos_];
    switch (c) {
      case '"':
        return Value::text(string_literal());
      case '(':
        return parenthesized();
      case '-': {
        ++pos_;
        char32_t n = at(pos_);
        // A literal is negated before any method applies, as the caller reads the chain:
        // `-3.abs()` works on -3. For other operands the chain is read first, so `-x.len()`
        // negates the length.
        if (expr_detail::is_digit(n) || n == '.') return negate(number_literal());
        Value v = primary_expression();
        return negate(method_chain(std::move(v), std::nullopt));
      }
      case '<':
        return label_value();
      case '[':
        return Value::blocks(content_block());
      case '`':
        return raw_value();
      case '{':
        return code_block();
      default:
        break;
    }
    if (c == '.' || expr_detail::is_digit(c)) return number_literal();
    if (expr_detail::is_ident_start(c)) return identifier_expression();
    // Nothing here starts an operand. `pos_` stays put, so a caller that loops must check for
    // progress itself.
    return Value{};
  });
}

Value Parser::parenthesized() {
  auto close = matching(pos_, '(', ')');
  if (!close) {
    // With no closing bracket, stepping over the `(` keeps the reading moving.
    ++pos_;
    return {};
  }
  std::size_t open = pos_;
  Args args = arguments(open + 1, *close, true);
  // Set from the matched bracket, wherever the reading of the arguments stopped.
  pos_ = *close + 1;
  bool colon_only = false;
  bool trailing_comma = false;
  {
    std::size_t a = open + 1;
    std::size_t b = *close;
    while (a < b && is_white(chars_[a])) ++a;
    while (b > a && is_white(chars_[b - 1])) --b;
    // The spelling `(:)`, with or without space inside, is the empty dictionary; `()` has neither
    // name nor colon and becomes an empty array.
    colon_only = b == a + 1 && chars_[a] == ':';
    trailing_comma = b > a && chars_[b - 1] == ',';
  }
  bool any_named = false;
  for (const auto& a : args) any_named = any_named || a.name.has_value();
  // One named entry makes the whole a dictionary, and entries without a name are then left out.
  if (any_named || colon_only) {
    typst::Dict d;
    for (auto& a : args)
      if (a.name) d.pairs.emplace_back(std::move(*a.name), std::move(a.value));
    return Value(std::move(d));
  }
  typst::Array arr;
  for (auto& a : args)
    if (!a.name) arr.items.push_back(std::move(a.value));
  // Plain grouping: `(1)` is the value 1, while the comma in `(1,)` keeps it an array of one.
  if (!trailing_comma && arr.items.size() == 1) return std::move(arr.items[0]);
  return Value(std::move(arr));
}

// `is_keyword` is needed beside the result because `none`, `break` and an ordinary name all give
// an empty value. Keywords that open a statement read it from `pos_`, which already stands after
// the word.
Value Parser::keyword_value(const std::string& name, bool& is_keyword) {
  // Most names are no keyword: unless its length and first letter are those of a keyword, a
  // name is given back before any comparison.
  const std::string_view word = name;
  is_keyword = false;
  if (!expr_detail::may_be_keyword(word)) return {};
  is_keyword = true;
  if (word == "none") return {};
  if (word == "auto") return Value(typst::Name{"auto"});
  if (word == "true") return Value(true);
  if (word == "false") return Value(false);
  if (word == "if") return conditional();
  if (word == "let") return let_statement();
  if (word == "set") return set_statement();
  if (word == "for") return for_loop();
  if (word == "while") return while_loop();
  if (word == "context") return context_expression();
  if (word == "show") return show_statement();
  if (word == "import") return import_statement();
  if (word == "include") return include_statement();
  if (word == "break" || word == "continue") {
    // Leaves no value behind: the signal is what carries the request out of the current
    // evaluation.
    signal_ = Signal{word == "break" ? Signal::Kind::Break : Signal::Kind::Continue, Value{}};
    return {};
  }
  if (word == "return") {
    skip_operand_space();
    Value v;
    char32_t c = at(pos_);
    // A bare `return` ends at a newline, a semicolon or a closing bracket and carries an empty
    // value. Space was skipped within the line only, so an expression on the next line is not
    // taken as its value.
    if (!(at_end() || c == '\n' || c == ')' || c == ';' || c == ']' || c == '}')) v = argument_value();
    signal_ = Signal{Signal::Kind::Return, std::move(v)};
    return {};
  }
  // Reached by words that share length and first letter with a keyword, such as `fit`.
  is_keyword = false;
  return {};
}

Value Parser::name_value(const std::string& name) {
  // Bindings come first, so a document's own variable hides a constant or symbol of the same name.
  if (auto v = bound_copy(name)) return std::move(*v);
  auto symbol_text = [](std::string_view n) -> std::optional<std::string> {
    if (const Symbol* s = symbol(n)) return std::string(s->glyph);
    return std::nullopt;
  };
  auto one_str = [](std::string text) {
    ast::Inlines inl;
    inl.push_back(ast::Str{std::move(text)});
    return Value::inlines(std::move(inl));
  };
  std::string_view n = name;
  if (auto c = calc_constant(name)) return Value::number(*c);
  if (n.rfind("sym.", 0) == 0 || n.rfind("math.", 0) == 0) {
    // Cuts at the first dot only, so `sym.arrow.r` is looked up as `arrow.r`.
    if (auto s = symbol_text(n.substr(n.find('.') + 1))) return one_str(std::move(*s));
  }
  if (n.rfind("emoji.", 0) == 0) {
    if (auto g = emoji::glyph(n.substr(6))) return one_str(std::string(*g));
  }
  // Names brought in by `import calc: *` and the like carry no prefix. Modules are tried in the
  // order they were imported, and the first that knows the name wins.
  for (const auto& module : wildcard_modules_) {
    if (module == "calc") {
      if (auto c = calc_constant("calc." + name)) return Value::number(*c);
    } else if (module == "sym" || module == "math") {
      if (auto s = symbol_text(n)) return one_str(std::move(*s));
    }
  }
  // A name that nothing resolves is kept as a `Name` value rather than dropped, so later steps can
  // still act on it.
  return Value(typst::Name{name});
}

Value Parser::identifier_expression() {
  std::size_t start = pos_;
  std::string path = read_path();
  bool is_keyword = false;
  Value kv = keyword_value(path, is_keyword);
  if (is_keyword) return kv;
  if (auto dot = path.find('.'); dot != std::string::npos) {
    std::string head = path.substr(0, dot);
    std::string tail = path.substr(dot + 1);
    // Only a path with a single dot, such as `a.b`, is tried as a link; a longer one goes on to
    // the receiver.
    if (tail.find('.') == std::string::npos) {
      if (auto v = variable_link(head, tail)) return method_chain(std::move(*v), std::nullopt);
    }
    // `read_path` has consumed the whole path, but with a receiver the part after the first dot is
    // a method or field. `pos_` goes back to just behind the head so that `method_chain` reads
    // from the dot.
    if (auto v = receiver(head, tail)) {
      std::size_t head_chars = 0;
      // `dot` counts UTF-8 bytes while `pos_` counts code points: for `é.len` the dot is at byte 2
      // but the head is one character.
      for (std::size_t i = 0; i < dot;) {
        std::size_t len = 1;
        brenk_base::utf8::decode_at(head, i, &len);
        i += len;
        ++head_chars;
      }
      pos_ = start + head_chars;
      return method_chain(std::move(*v), head);
    }
  }
  std::string& name = path;
  // Names from an item import are replaced by their full module path before the call or value
  // lookup.
  if (auto a = aliases_.find(name); a != aliases_.end()) name = a->second;
  // A call: an argument list in parentheses and any content blocks right after it.
  std::optional<std::size_t> close;
  // A `(` without a partner makes no call; unless a `[` follows, the name is then read as a plain
  // value.
  if (at(pos_) == '(') close = matching(pos_, '(', ')');
  if (close || at(pos_) == '[') {
    Args args;
    if (close) {
      args = arguments(pos_ + 1, *close);
      pos_ = *close + 1;
    }
    while (at(pos_) == '[') {
      std::size_t before = pos_;
      args.push_back(Arg{std::nullopt, Value::blocks(content_block())});
      // Stops the loop if a content block consumed nothing, as it would otherwise repeat for ever.
      if (pos_ == before) break;
    }
    const Variables& vars = variables_;  // a lookup, not a write: nothing to log
    auto bound = vars.find(name);
    // A function defined under the name takes precedence over a variable that holds one.
    if (bound != vars.end() && functions_.find(name) == functions_.end()) {
      if (const auto* f = bound->second.get<typst::Func>()) {
        // Works on a copy: moving `bound` out of the stored value would strip the variable of its
        // bound arguments for later calls.
        typst::Func fn = *f;
        return invoke(fn.callee, std::move(fn.bound), std::move(args));
      }
      if (const auto* nm = bound->second.get<typst::Name>()) {
        std::string target = nm->text;
        return named_call(target, std::move(args));
      }
    }
    return named_call(name, std::move(args));
  }
  return name_value(name);
}

// ---- operator levels ------------------------------------------------------------------------

Value Parser::disjunction() {
  Value left = conjunction();
  // Both sides are evaluated even when the left settles the result, since reading the right side
  // is also what moves `pos_` past it. An operand that ended exactly at `statement_end_` takes no
  // further operator.
  while (pos_ != statement_end_ && eat_keyword("or")) {
    Value right = conjunction();
    left = Value(is_truthy(left) || is_truthy(right));
  }
  return left;
}

Value Parser::conjunction() {
  Value left = comparison();
  // Read one level below `or`, so `a or b and c` groups as `a or (b and c)`.
  while (pos_ != statement_end_ && eat_keyword("and")) {
    Value right = comparison();
    left = Value(is_truthy(left) && is_truthy(right));
  }
  return left;
}

Value Parser::comparison() {
  Value left = sum();
  if (pos_ == statement_end_) return left;
  std::size_t saved = pos_;
  skip_argument_space();
  // Longer spellings stand before their prefixes: with `<` first, `<=` would match as `<` and
  // leave the `=` behind.
  static constexpr std::string_view kOps[] = {"==", "!=", "<=", ">=", "<", ">", "in"};
  std::string_view op;
  // Every operator here, `not in` too, starts with one of these characters.
  if (char32_t c = at(pos_); c != '=' && c != '!' && c != '<' && c != '>' && c != 'i' && c != 'n') {
    pos_ = saved;
    return left;
  }
  for (std::string_view o : kOps) {
    bool match = true;
    for (std::size_t k = 0; k < o.size() && match; ++k) match = at(pos_ + k) == static_cast<char32_t>(o[k]);
    if (match) {
      op = o;
      pos_ += o.size();
      break;
    }
  }
  if (op.empty()) {
    // `not` may have been consumed before `in` fails to follow, so the rewind below must go back
    // to before both.
    if (eat_keyword("not") && eat_keyword("in")) {
      op = "not in";
    } else {
      pos_ = saved;
      return left;
    }
  }
  skip_argument_space();
  Value right = sum();
  // There is no loop: one comparison is read at this level, and a second operator after it is left
  // unread.
  left = Value(compare_values(left, right, op));
  return left;
}

Value Parser::sum() {
  Value left = product();
  while (pos_ != statement_end_) {
    std::size_t saved = pos_;
    skip_argument_space();
    char32_t c = at(pos_);
    auto k = left.kind();
    // A minus needs a number on its left; after any other kind it is left unread, with the space
    // before it given back. A plus is taken after every kind, and `combine` settles what it means.
    bool numeric = k == Value::Kind::Int || k == Value::Kind::Number;
    if (!(c == '+' || (c == '-' && numeric))) {
      pos_ = saved;
      return left;
    }
    ++pos_;
    skip_argument_space();
    Value right = product();
    // The result becomes the next left side, so `8 - 3 - 2` is 5 and then 3. In `1 + 2 * 3` the
    // right side arrives from `product` as 6, giving 7.
    left = combine(std::move(left), std::move(right), static_cast<char>(c));
  }
  return left;
}

Value Parser::product() {
  Value left = negation();
  while (true) {
    std::size_t saved = pos_;
    skip_argument_space();
    char32_t c = at(pos_);
    auto k = left.kind();
    // After a left side of another kind, `*` and `/` are not operators and stay unread for the
    // caller.
    bool takes = k == Value::Kind::Int || k == Value::Kind::Number || k == Value::Kind::Str ||
                 k == Value::Kind::Array || k == Value::Kind::Blocks || k == Value::Kind::Inlines;
    if (!((c == '*' || c == '/') && takes)) {
      pos_ = saved;
      return left;
    }
    ++pos_;
    skip_argument_space();
    Value right = negation();
    left = combine(std::move(left), std::move(right), static_cast<char>(c));
  }
}

Value Parser::negation() {
  if (eat_keyword("not")) {
    // `not not x` recurses here without passing through `primary_expression`, so these levels need
    // a count of their own.
    if (!mark_nesting()) return {};
    expr_detail::NestingDown down{nesting_};
    Value v = negation();
    return Value(!is_truthy(v));
  }
  Value v = primary_expression();
  // A chain starts with `.` or `[`: most operands have none, and are given back as they are.
  if (char32_t c = at(pos_); c != '.' && c != '[') return v;
  return method_chain(std::move(v), std::nullopt);
}

}  // namespace brenk_readers::typst
