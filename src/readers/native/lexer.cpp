// The native reader's lexer.
#include "readers/native/lexer.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/error.hpp"
#include "base/unicode/utf8.hpp"

namespace brenk_readers::native {

namespace {

using brenk_base::utf8::append;
using brenk_base::utf8::decode;

// ASCII is answered at once; the rest asks the Unicode properties.
bool is_white(char32_t c) {
  // Besides the space, this takes the run from tab (0x09) to carriage return (0x0D), so line feed,
  // vertical tab and form feed count as white too.
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}
bool is_alphabetic(char32_t c) {
  // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 'a' (0x61). Neighbours stay
  // out of range: '@' folds to 0x60 and '[' to 0x7B.
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}
bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  auto t = u_charType(static_cast<UChar32>(c));
  // Letter numbers and other numbers count here beside decimal digits, but only to continue an
  // identifier; number() and the escapes go by is_ascii_digit and digit_value.
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}
bool is_ident_start(char32_t c) { return c == '_' || is_alphabetic(c); }
bool is_ident_char(char32_t c) { return c == '_' || c == '\'' || is_alphabetic(c) || is_numeric(c); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Tried in this order; every three-letter name comes before the two-letter ones.
struct Mnemonic {
  std::string_view name;
  char32_t code;
};
// The order matters because mnemonic() takes the first name that is a prefix of the rest: with
// "SO" before "SOH", the escape \SOH would decode to U+000E followed by a plain H.
constexpr std::array<Mnemonic, 34> kMnemonics{{
    {"NUL", 0x00}, {"SOH", 0x01}, {"STX", 0x02}, {"ETX", 0x03}, {"EOT", 0x04}, {"ENQ", 0x05},
    {"ACK", 0x06}, {"BEL", 0x07}, {"DLE", 0x10}, {"DC1", 0x11}, {"DC2", 0x12}, {"DC3", 0x13},
    {"DC4", 0x14}, {"NAK", 0x15}, {"SYN", 0x16}, {"ETB", 0x17}, {"CAN", 0x18}, {"SUB", 0x1A},
    {"ESC", 0x1B}, {"DEL", 0x7F}, {"BS", 0x08},  {"HT", 0x09},  {"LF", 0x0A},  {"VT", 0x0B},
    {"FF", 0x0C},  {"CR", 0x0D},  {"SO", 0x0E},  {"SI", 0x0F},  {"EM", 0x19},  {"FS", 0x1C},
    {"GS", 0x1D},  {"RS", 0x1E},  {"US", 0x1F},  {"SP", 0x20},
}};

// Surrogates and values above 0x10FFFF are not Unicode scalar values and have no valid UTF-8 form,
// so they must be stopped before append(). Zero passes.
void check_scalar(std::uint32_t v) {
  if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
    fail("invalid character code " + std::to_string(v));
}

// Gives -1 both for a character that is no digit and for a digit too large for the base: '8' has
// the value 8, which is not below 8, so it ends an octal escape.
int digit_value(char32_t c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = static_cast<int>(c - '0');
  else if (c >= 'a' && c <= 'f') v = static_cast<int>(c - 'a') + 10;
  else if (c >= 'A' && c <= 'F') v = static_cast<int>(c - 'A') + 10;
  return v >= 0 && v < base ? v : -1;
}

class Lexer {
 public:
  explicit Lexer(std::string_view in) : in_(in) {}

  // Each round skips white space, notes where the token starts and dispatches on its first
  // character. The punctuation cases use `continue`, which goes to the next round of the for loop,
  // so only other characters reach the tests below the switch.
  std::vector<Token> run() {
    std::vector<Token> out;
    for (;;) {
      while (pos_ < in_.size() && is_white(peek())) next();
      if (pos_ >= in_.size()) return out;
      const std::size_t start = pos_;
      // Set before anything of the token is consumed, and left alone while pos_ moves on. A bad
      // escape deep inside a string is therefore reported at the string's opening quote.
      start_ = start;
      char32_t c = next();
      switch (c) {
        case '(': out.push_back({Token::Kind::LParen, {}, start}); continue;
        case ')': out.push_back({Token::Kind::RParen, {}, start}); continue;
        case '[': out.push_back({Token::Kind::LBracket, {}, start}); continue;
        case ']': out.push_back({Token::Kind::RBracket, {}, start}); continue;
        case '{': out.push_back({Token::Kind::LBrace, {}, start}); continue;
        case '}': out.push_back({Token::Kind::RBrace, {}, start}); continue;
        case ',': out.push_back({Token::Kind::Comma, {}, start}); continue;
        case '=': out.push_back({Token::Kind::Equals, {}, start}); continue;
        case '"': out.push_back({Token::Kind::Str, string_literal(), start}); continue;
        default: break;
      }
      if (c == '-' || is_ascii_digit(c)) {
        // Steps back over the sign or first digit, so that number() sees the token from its
        // beginning and can cut it out as one slice.
        pos_ = start;
        out.push_back({Token::Kind::Num, number(), start});
      } else if (is_ident_start(c)) {
        while (pos_ < in_.size() && is_ident_char(peek())) next();
        out.push_back({Token::Kind::Ident, std::string(in_.substr(start, pos_ - start)), start});
      } else {
        std::string m = "unexpected character '";
        append(m, c);
        m.push_back('\'');
        fail(m);
      }
    }
  }

 private:
  std::string_view in_;
  std::size_t pos_ = 0;
  std::size_t start_ = 0;  // of the token being read

 public:
  std::size_t fault_offset() const { return start_; }

 private:

  // Decoding advances the offset it is given, so a copy is passed to leave pos_ in place. Callers
  // test for the end of the input first.
  char32_t peek() const {
    std::size_t p = pos_;
    return decode(in_, p);
  }
  char32_t next() { return decode(in_, pos_); }
  bool at_end() const { return pos_ >= in_.size(); }

  // Finds only the extent of the number and keeps its spelling: "1.5e-3" is one token, and so are
  // "1." and "1e". Whether the text is a valid integer or float is decided when the parser
  // converts it.
  std::string number() {
    const std::size_t start = pos_;
    if (peek() == '-') {
      next();
      if (at_end() || !is_ascii_digit(peek())) {
        // The writer spells a negative infinite column width this way; it reads back as a
        // number token that only a column width accepts.
        constexpr std::string_view kInfinity = "Infinity";
        if (in_.substr(pos_, kInfinity.size()) == kInfinity) {
          std::size_t after = pos_ + kInfinity.size();
          std::size_t p = after;
          // The word must end here: in "-Infinityx" the x is an identifier character, so the text
          // is refused rather than split into two tokens.
          if (after >= in_.size() || !is_ident_char(decode(in_, p))) {
            pos_ = after;
            return std::string(in_.substr(start, pos_ - start));
          }
        }
        fail("expected a digit");
      }
    }
    while (!at_end() && is_ascii_digit(peek())) next();
    if (!at_end() && peek() == '.') {
      next();
      while (!at_end() && is_ascii_digit(peek())) next();
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      next();
      if (!at_end() && (peek() == '+' || peek() == '-')) next();
      while (!at_end() && is_ascii_digit(peek())) next();
    }
    return std::string(in_.substr(start, pos_ - start));
  }

  // Called with the opening quote already consumed. The scan for plain runs can go byte by byte
  // because '"' and '\\' are ASCII and never occur inside a multi-byte UTF-8 sequence; line breaks
  // in a run are copied as they are.
  std::string string_literal() {
    std::string out;
    for (;;) {
      if (at_end()) fail("unterminated string literal");
      // Copy plain runs at once.
      std::size_t run = pos_;
      while (pos_ < in_.size() && in_[pos_] != '"' && in_[pos_] != '\\') ++pos_;
      out.append(in_.substr(run, pos_ - run));
      if (at_end()) fail("unterminated string literal");
      // The run stopped at a quote or a backslash, so whatever is not the closing quote here is
      // the start of an escape.
      char32_t c = next();
      if (c == '"') return out;
      escape(out);
    }
  }

  // After a backslash.
  void escape(std::string& out) {
    if (at_end()) fail("dangling escape at end of string");
    char32_t c = next();
    switch (c) {
      case '"': case '\'': case '\\': append(out, c); return;
      case 'a': out.push_back('\a'); return;
      case 'b': out.push_back('\b'); return;
      case 'f': out.push_back('\f'); return;
      case 'n': out.push_back('\n'); return;
      case 'r': out.push_back('\r'); return;
      case 't': out.push_back('\t'); return;
      case 'v': out.push_back('\v'); return;
      // Adds nothing to the text but ends a numeric escape: \65\&1 reads as "A1", whereas \651 is
      // the single character U+028B.
      case '&': return;
      case '^': {
        if (at_end()) fail("dangling control escape");
        char32_t d = next();
        if (d < 0x40) fail("invalid control escape");
        // 'A' (0x41) gives U+0001 and '@' gives U+0000. The check is needed because there is no
        // upper bound on d: U+E000 minus 0x40 is 0xDFC0, a surrogate.
        check_scalar(static_cast<std::uint32_t>(d - 0x40));
        append(out, d - 0x40);
        return;
      }
      case 'o': numeric(out, 8, true); return;
      case 'x': numeric(out, 16, true); return;
      default: break;
    }
    if (is_ascii_digit(c)) {
      pos_ -= 1;  // ASCII: one byte back to the first digit
      numeric(out, 10, false);
    } else if (is_white(c)) {
      while (!at_end() && is_white(peek())) next();
      // A gap is a backslash, white space and a second backslash. It contributes no characters,
      // and the closing backslash is consumed by this test.
      if (at_end() || next() != '\\') fail("unterminated string gap");
    } else if (c >= 'A' && c <= 'Z') {
      // The first letter was consumed by next(), but mnemonic() compares whole names, so it is
      // given back; it is ASCII and thus one byte.
      pos_ -= 1;
      mnemonic(out);
    } else {
      std::string m = "unknown string escape '\\";
      append(m, c);
      m.push_back('\'');
      fail(m);
    }
  }

  // Takes as many digits as the base allows, with no fixed width: \x41 gives 4 * 16 + 1 = 65, the
  // letter A. The decimal caller has already seen a digit, so it does not ask for the emptiness
  // check.
  void numeric(std::string& out, int base, bool need_digit) {
    std::uint32_t v = 0;
    bool any = false;
    while (!at_end()) {
      int d = digit_value(peek(), base);
      if (d < 0) break;
      next();
      // Computed in 64 bits so that the product cannot wrap before it is compared. Values that fit
      // 32 bits but are no valid code are left to check_scalar(), which can then name them.
      std::uint64_t w = static_cast<std::uint64_t>(v) * static_cast<std::uint64_t>(base) +
                        static_cast<std::uint64_t>(d);
      if (w > 0xFFFFFFFFull) fail("character code out of range");
      v = static_cast<std::uint32_t>(w);
      any = true;
    }
    if (need_digit && !any) fail("empty numeric escape");
    check_scalar(v);
    append(out, static_cast<char32_t>(v));
  }

  void mnemonic(std::string& out) {
    std::string_view rest = in_.substr(pos_);
    for (const Mnemonic& m : kMnemonics) {
      if (rest.substr(0, m.name.size()) == m.name) {
        pos_ += m.name.size();
        append(out, m.code);
        return;
      }
    }
    fail("unknown control-code escape");
  }
};

// Escapes a payload as the debug form shows it.
void append_debug_text(std::string_view s, std::string& out) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    char32_t c = decode(s, pos);
    switch (c) {
      case '\\': out.append("\\\\"); continue;
      case '"': out.append("\\\""); continue;
      case '\t': out.append("\\t"); continue;
      case '\r': out.append("\\r"); continue;
      case '\n': out.append("\\n"); continue;
      case 0: out.append("\\0"); continue;
      default: break;
    }
    auto type = u_charType(static_cast<UChar32>(c));
    bool printable = c == ' ' || !(type == U_CONTROL_CHAR || type == U_FORMAT_CHAR ||
                                   type == U_SURROGATE || type == U_PRIVATE_USE_CHAR ||
                                   type == U_UNASSIGNED || type == U_LINE_SEPARATOR ||
                                   type == U_PARAGRAPH_SEPARATOR || type == U_SPACE_SEPARATOR);
    if (!printable || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND)) {
      // The longest result is four fixed characters, eight hex digits and the terminator, 13 bytes
      // in all.
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
      out.append(buf);
    } else {
      append(out, c);
    }
  }
}

}  // namespace

// A Fault carries no position; tokenize() and NativeReader::read() catch it and add the offset
// they hold.
void fail(std::string_view message) { throw Fault{std::string(message)}; }

brenk_base::Error parse_error(std::string_view input, std::size_t offset, std::string_view message) {
  offset = std::min(offset, input.size());
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if (input[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(input[i]) & 0xC0) != 0x80) {
      ++column;  // characters, not bytes
    }
  }
  std::string m(message);
  m.append(" at line ").append(std::to_string(line)).append(", column ").append(std::to_string(column));
  return brenk_base::Error::parse(m);
}

// Indexed by the enumerator's value, so the names must keep the order of Token::Kind, and a new
// kind needs its name at the same place.
std::string_view kind_name(Token::Kind k) {
  static constexpr std::array<std::string_view, 11> kNames{
      "LParen", "RParen", "LBracket", "RBracket", "LBrace", "RBrace",
      "Comma",  "Equals", "Ident",    "Str",      "Num"};
  return kNames[static_cast<std::size_t>(k)];
}

std::string debug_form(const Token& t) {
  std::string out(kind_name(t.kind));
  if (t.kind == Token::Kind::Ident || t.kind == Token::Kind::Str || t.kind == Token::Kind::Num) {
    out.append("(\"");
    append_debug_text(t.text, out);
    out.append("\")");
  }
  return out;
}

std::vector<Token> tokenize(std::string_view input) {
  // Declared outside the try block so that the handler can still ask it where the failing token
  // began.
  Lexer lexer(input);
  try {
    return lexer.run();
  } catch (const Fault& f) {
    throw parse_error(input, lexer.fault_offset(), f.message);
  }
}

}  // namespace brenk_readers::native
