// Theme parsing. Themes are small JSON records; the reader below follows the messages and
// positions of the common Rust JSON stack ("missing field `x` at line 1 column 2"), since theme
// errors reach the user verbatim.
#include "highlight/style.hpp"
#include "base/files/read.hpp"
#include "base/unicode/utf8.hpp"
#include "base/text/utf8.hpp"

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace brenk_highlight::style {

namespace detail_json {

constexpr int kMaxJsonDepth = 128;  // nesting beyond this is refused like the Rust reader does

// Thrown inside the parser; turned into style::Error with its position at the top.
struct JsonFault {
  std::string message;
  std::size_t index;  // byte index the position is computed from
};

// What a value was, for "invalid type" messages.
std::string debug_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string float_text(double d) {
  char buf[512];
  // Fixed notation of a finite double stays under 350 characters in its shortest form, so the
  // buffer is large enough. Whole numbers come out without a point: 1e2 gives "100", and the
  // suffix below makes it "100.0".
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  std::string s(buf, r.ec == std::errc{} ? r.ptr : buf);
  if (s.find('.') == std::string::npos && s.find("inf") == std::string::npos &&
      s.find("nan") == std::string::npos)
    s += ".0";
  return s;
}

// Recursive descent over a borrowed view with one cursor, i_; the text must outlive the parser.
// Methods that read a value start at or before its first byte and leave the cursor just past it.
// Syntax and shape problems are thrown as JsonFault, which leaves i_ and depth_left_ wherever they
// were, so an instance is good for one document.
class ThemeParser {
 public:
  explicit ThemeParser(std::string_view text) : s_(text) {}

  Theme theme_document() {
    Theme t = theme_value();
    // Only white space may follow the theme; a second value or stray text is refused.
    if (skip_ws()) throw peek_fault("trailing characters");
    return t;
  }

  static std::string position_text(std::string_view s, std::size_t index) {
    std::size_t line_start = 0;
    std::size_t line = 1;
    for (std::size_t i = 0; i < index && i < s.size(); ++i) {
      if (s[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(index - line_start);
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  int depth_left_ = kMaxJsonDepth;

  // Places the error after the bytes already consumed, while peek_fault also counts the byte under
  // the cursor. Swapping the two shifts the reported column by one.
  JsonFault fault(std::string m) const { return {std::move(m), i_}; }
  JsonFault peek_fault(std::string m) const { return {std::move(m), std::min(s_.size(), i_ + 1)}; }

  // Skips white space and returns whether a byte follows.
  bool skip_ws() {
    while (i_ < s_.size() &&
           (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r'))
      ++i_;
    return i_ < s_.size();
  }
  // Needs i_ inside the text; callers establish that with skip_ws first.
  char peek() const { return s_[i_]; }

  // The counter is tested after the decrement, so starting from 128 it lets 127 containers be open
  // at once and refuses the 128th. The theme, its text-styles map and each style inside it use up
  // levels too. The same bound limits the recursion of ignore_value.
  void enter() {
    if (--depth_left_ == 0) throw peek_fault("recursion limit exceeded");
  }
  void leave() { ++depth_left_; }

  // Takes the letters after the first, which the caller has consumed. A wrong byte is consumed
  // before the fault, so the column points at it: nxll fails at column 2.
  void ident(std::string_view rest) {
    for (char e : rest) {
      if (i_ >= s_.size()) throw fault("EOF while parsing a value");
      char c = s_[i_++];
      if (c != e) throw fault("expected ident");
    }
  }

  static int hex_val(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  unsigned hex4() {
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      if (i_ >= s_.size()) throw fault("EOF while parsing a string");
      int h = hex_val(s_[i_++]);
      if (h < 0) throw fault("invalid escape");
      v = v * 16 + static_cast<unsigned>(h);
    }
    return v;
  }

  // After the opening quote.
  std::string string_body() {
    std::string out;
    for (;;) {
      if (i_ >= s_.size()) throw fault("EOF while parsing a string");
      char c = s_[i_];
      if (c == '"') {
        ++i_;
        // The check covers the whole decoded string once the closing quote is consumed, so an
        // encoding error is placed after the quote and not at the bad byte.
        if (!brenk_base::utf8::is_valid(out)) throw fault("invalid unicode code point");
        return out;
      }
      if (c == '\\') {
        ++i_;
        if (i_ >= s_.size()) throw fault("EOF while parsing a string");
        char e = s_[i_++];
        switch (e) {
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'u': {
            unsigned v = hex4();
            // A low surrogate is valid only as the second half of a pair, which the branch below
            // reads itself.
            if (v >= 0xDC00 && v <= 0xDFFF) throw fault("lone leading surrogate in hex escape");
            if (v >= 0xD800 && v <= 0xDBFF) {
              if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u') {
                if (i_ >= s_.size()) throw fault("EOF while parsing a string");
                throw fault("unexpected end of hex escape");
              }
              i_ += 2;
              unsigned lo = hex4();
              if (lo < 0xDC00 || lo > 0xDFFF) throw fault("lone leading surrogate in hex escape");
              // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
              // 0x1F600.
              v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
            }
            brenk_base::utf8::append(out, v);
            break;
          }
          default:
            throw fault("invalid escape");
        }
        continue;
      }
      // Without the cast, UTF-8 bytes of 0x80 and up would be negative where char is signed and be
      // refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) {
        ++i_;
        throw fault("control character (\\u0000-\\u001F) found while parsing a string");
      }
      out += c;
      ++i_;
    }
  }

  // A number at the cursor, described the way "invalid type" messages show it.
  std::string number_description() {
    // Expects the cursor on a minus or a digit and walks the JSON grammar by hand, because the
    // library conversions accept forms JSON forbids, such as 01. ignore_value calls this only for
    // the checks and drops the text.
    std::size_t start = i_;
    bool negative = false;
    if (s_[i_] == '-') {
      negative = true;
      ++i_;
    }
    if (i_ >= s_.size()) throw fault("EOF while parsing a value");
    if (s_[i_] == '0') {
      ++i_;
      if (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') throw peek_fault("invalid number");
    } else if (s_[i_] >= '1' && s_[i_] <= '9') {
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    } else {
      throw fault("invalid number");
    }
    bool is_float = false;
    if (i_ < s_.size() && s_[i_] == '.') {
      is_float = true;
      ++i_;
      if (i_ >= s_.size()) throw fault("EOF while parsing a value");
      if (!(s_[i_] >= '0' && s_[i_] <= '9')) throw peek_fault("invalid number");
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      is_float = true;
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (i_ >= s_.size()) throw fault("EOF while parsing a value");
      if (!(s_[i_] >= '0' && s_[i_] <= '9')) throw peek_fault("invalid number");
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    }
    std::string_view text = s_.substr(start, i_ - start);
    // Negative integers are read as signed and the rest as unsigned, so each prints exactly over
    // its 64-bit range. One that does not fit, such as 18446744073709551616, falls through and is
    // described as floating point.
    if (!is_float) {
      if (negative) {
        long long v;
        auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        if (r.ec == std::errc{}) return "integer `" + std::to_string(v) + "`";
      } else {
        unsigned long long v;
        auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        if (r.ec == std::errc{}) return "integer `" + std::to_string(v) + "`";
      }
    }
    // strtod needs a terminated string and text is a view into the input, hence the copy. Overflow
    // yields HUGE_VAL, so 1e999 is refused.
    double d = std::strtod(std::string(text).c_str(), nullptr);
    if (d == HUGE_VAL || d == -HUGE_VAL) throw fault("number out of range");
    return "floating point `" + float_text(d) + "`";
  }

  // Scalars are consumed in full before the fault, so the position follows them, and a malformed
  // one reports its own syntax error instead. Sequences and maps are named without being read,
  // which leaves the position in front of the bracket. A bold value of 1 gives "invalid type:
  // integer `1`, expected a boolean".
  [[noreturn]] void invalid_type(std::string_view expected) {
    std::string what;
    char c = peek();
    if (c == 'n') {
      ++i_;
      ident("ull");
      throw fault("invalid type: null, expected " + std::string(expected));
    }
    if (c == 't') {
      ++i_;
      ident("rue");
      what = "boolean `true`";
    } else if (c == 'f') {
      ++i_;
      ident("alse");
      what = "boolean `false`";
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      what = number_description();
    } else if (c == '"') {
      ++i_;
      what = "string " + debug_string(string_body());
    } else if (c == '[') {
      what = "sequence";
    } else if (c == '{') {
      what = "map";
    } else {
      throw peek_fault("expected value");
    }
    throw fault("invalid type: " + what + ", expected " + std::string(expected));
  }

  // Skips one value of any shape, checking its syntax.
  void ignore_value() {
    // Unknown fields come through here, so they are still held to full JSON syntax, string escapes
    // and number range included. Repeated keys inside them are not noticed.
    if (!skip_ws()) throw peek_fault("EOF while parsing a value");
    char c = peek();
    switch (c) {
      case 'n': ++i_; ident("ull"); return;
      case 't': ++i_; ident("rue"); return;
      case 'f': ++i_; ident("alse"); return;
      case '"': ++i_; string_body(); return;
      case '[': {
        enter();
        ++i_;
        bool first = true;
        for (;;) {
          if (!skip_ws()) throw peek_fault("EOF while parsing a list");
          if (peek() == ']') break;
          if (!first) {
            if (peek() != ',') throw peek_fault("expected `,` or `]`");
            ++i_;
            // If the input ends after the comma, this condition is false and ignore_value reports
            // the missing value.
            if (skip_ws() && peek() == ']') throw peek_fault("trailing comma");
          }
          first = false;
          ignore_value();
        }
        ++i_;
        leave();
        return;
      }
      case '{': {
        enter();
        ++i_;
        bool first = true;
        for (;;) {
          if (!skip_ws()) throw peek_fault("EOF while parsing an object");
          if (peek() == '}') break;
          if (!first) {
            if (peek() != ',') throw peek_fault("expected `,` or `}`");
            ++i_;
            if (!skip_ws()) throw peek_fault("EOF while parsing an object");
          }
          first = false;
          // An empty object has already left the loop above, so a brace here can only follow a
          // comma.
          if (peek() == '}') throw peek_fault("trailing comma");
          if (peek() != '"') throw peek_fault("key must be a string");
          ++i_;
          string_body();
          colon();
          ignore_value();
        }
        ++i_;
        leave();
        return;
      }
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          number_description();
          return;
        }
        throw peek_fault("expected value");
    }
  }

  void colon() {
    if (!skip_ws()) throw peek_fault("EOF while parsing an object");
    if (peek() != ':') throw peek_fault("expected `:`");
    ++i_;
  }

  // null gives nullopt, the same state as an absent field, so a finished theme does not tell the
  // two apart.
  std::optional<std::string> optional_string() {
    if (!skip_ws()) throw peek_fault("EOF while parsing a value");
    if (peek() == 'n') {
      ++i_;
      ident("ull");
      return std::nullopt;
    }
    if (peek() != '"') invalid_type("a string");
    ++i_;
    return string_body();
  }

  bool boolean() {
    if (!skip_ws()) throw peek_fault("EOF while parsing a value");
    if (peek() == 't') {
      ++i_;
      ident("rue");
      return true;
    }
    if (peek() == 'f') {
      ++i_;
      ident("alse");
      return false;
    }
    invalid_type("a boolean");
  }

  // Walks the entries of an object (cursor on "{"); `entry` reads one value for the key and
  // may throw a positionless fault, which gets the position after the key.
  template <class F>
  void object_entries(F&& entry) {
    // entry must consume the colon and the value, or the loop misreads what follows. The closing
    // brace is left unread; the caller has to run finish_object before it checks for missing
    // fields.
    enter();
    ++i_;
    bool first = true;
    for (;;) {
      if (!skip_ws()) throw peek_fault("EOF while parsing an object");
      if (peek() == '}') break;
      if (!first) {
        if (peek() != ',') throw peek_fault("expected `,` or `}`");
        ++i_;
        if (!skip_ws()) throw peek_fault("EOF while parsing an object");
      }
      first = false;
      if (peek() == '}') throw peek_fault("trailing comma");
      if (peek() != '"') throw peek_fault("key must be a string");
      ++i_;
      std::string key = string_body();
      entry(key);
    }
    leave();
  }

  // The end of an object record: consumes "}" (a missing-field fault is placed after it).
  void finish_object() { ++i_; }

  void finish_seq() {
    // Mirrors the reader's end-of-sequence check after a record given as an array.
    if (!skip_ws()) throw peek_fault("EOF while parsing a list");
    if (peek() == ']') {
      ++i_;
      return;
    }
    // Reached when an array holds more than the record's fields: a sixth value gives "trailing
    // characters", a bare comma "trailing comma".
    if (peek() == ',') {
      ++i_;
      if (skip_ws() && peek() == ']') throw peek_fault("trailing comma");
      throw peek_fault("trailing characters");
    }
    throw peek_fault("expected `,` or `]`");
  }

  // Array form: true when another element follows (cursor on it), false at "]".
  bool next_element(bool& first) {
    if (!skip_ws()) throw peek_fault("EOF while parsing a list");
    // The bracket stays unread because invalid_length consumes it.
    if (peek() == ']') return false;
    if (!first) {
      if (peek() != ',') throw peek_fault("expected `,` or `]`");
      ++i_;
      if (!skip_ws()) throw peek_fault("EOF while parsing a value");
    }
    first = false;
    if (peek() == ']') throw peek_fault("trailing comma");
    return true;
  }

  // n is the number of elements read before the array ended: a style given as ["#fff", null] fails
  // with "invalid length 2, expected struct TokenStyle with 5 elements".
  [[noreturn]] void invalid_length(std::size_t n, std::string_view what) {
    // The sequence end is consumed before the message is placed.
    if (skip_ws() && peek() == ']') ++i_;
    throw fault("invalid length " + std::to_string(n) + ", expected " + std::string(what));
  }

  [[noreturn]] void duplicate(std::string_view key) {
    throw fault("duplicate field `" + std::string(key) + "`");
  }

  // Accepts an object with its keys in any order, or an array of exactly five values in field
  // order. Colours may be left out of the object, but the array needs at least null in their
  // place.
  TokenStyle token_style_value() {
    if (!skip_ws()) throw peek_fault("EOF while parsing a value");
    TokenStyle st;
    if (peek() == '{') {
      bool seen[5] = {false, false, false, false, false};
      object_entries([&](const std::string& key) {
        static constexpr std::string_view kKeys[5] = {"text-color", "background-color", "bold",
                                                      "italic", "underline"};
        // The index into kKeys also selects the slot in seen and the case below, so all three must
        // change together. -1 stands for an unknown key.
        int idx = -1;
        for (int k = 0; k < 5; ++k)
          if (key == kKeys[k]) idx = k;
        if (idx >= 0 && seen[idx]) duplicate(kKeys[idx]);
        colon();
        switch (idx) {
          case 0: st.text_color = optional_string(); break;
          case 1: st.background_color = optional_string(); break;
          case 2: st.bold = boolean(); break;
          case 3: st.italic = boolean(); break;
          case 4: st.underline = boolean(); break;
          // Returning here keeps the statement after the switch from writing seen[-1].
          default: ignore_value(); return;
        }
        seen[idx] = true;
      });
      finish_object();
      // With several flags absent, only the first in this order is reported.
      if (!seen[2]) throw fault("missing field `bold`");
      if (!seen[3]) throw fault("missing field `italic`");
      if (!seen[4]) throw fault("missing field `underline`");
      return st;
    }
    if (peek() == '[') {
      enter();
      ++i_;
      bool first = true;
      constexpr std::string_view kWhat = "struct TokenStyle with 5 elements";
      for (std::size_t k = 0; k < 5; ++k) {
        if (!next_element(first)) invalid_length(k, kWhat);
        switch (k) {
          case 0: st.text_color = optional_string(); break;
          case 1: st.background_color = optional_string(); break;
          case 2: st.bold = boolean(); break;
          case 3: st.italic = boolean(); break;
          default: st.underline = boolean(); break;
        }
      }
      finish_seq();
      leave();
      return st;
    }
    invalid_type("struct TokenStyle");
  }

  std::map<std::string, TokenStyle, std::less<>> styles_value() {
    if (!skip_ws()) throw peek_fault("EOF while parsing a value");
    if (peek() != '{') invalid_type("a map");
    std::map<std::string, TokenStyle, std::less<>> out;
    object_entries([&](const std::string& key) {
      colon();
      // A name listed twice keeps its last style, unlike the fixed fields, where a repeat is a
      // fault.
      out.insert_or_assign(key, token_style_value());
    });
    finish_object();
    return out;
  }

  // Takes the same two shapes as token_style_value. In the object form only text-styles is
  // mandatory, and an empty map satisfies it.
  Theme theme_value() {
    if (!skip_ws()) throw peek_fault("EOF while parsing a value");
    Theme t;
    if (peek() == '{') {
      bool seen[5] = {false, false, false, false, false};
      object_entries([&](const std::string& key) {
        static constexpr std::string_view kKeys[5] = {"text-color", "background-color",
                                                      "line-number-color",
                                                      "line-number-background-color", "text-styles"};
        int idx = -1;
        for (int k = 0; k < 5; ++k)
          if (key == kKeys[k]) idx = k;
        if (idx >= 0 && seen[idx]) duplicate(kKeys[idx]);
        colon();
        switch (idx) {
          case 0: t.text_color = optional_string(); break;
          case 1: t.background_color = optional_string(); break;
          case 2: t.line_number_color = optional_string(); break;
          case 3: t.line_number_background_color = optional_string(); break;
          case 4: t.text_styles = styles_value(); break;
          default: ignore_value(); return;
        }
        seen[idx] = true;
      });
      finish_object();
      if (!seen[4]) throw fault("missing field `text-styles`");
      return t;
    }
    if (peek() == '[') {
      enter();
      ++i_;
      bool first = true;
      constexpr std::string_view kWhat = "struct Theme with 5 elements";
      for (std::size_t k = 0; k < 5; ++k) {
        if (!next_element(first)) invalid_length(k, kWhat);
        switch (k) {
          case 0: t.text_color = optional_string(); break;
          case 1: t.background_color = optional_string(); break;
          case 2: t.line_number_color = optional_string(); break;
          case 3: t.line_number_background_color = optional_string(); break;
          default: t.text_styles = styles_value(); break;
        }
      }
      finish_seq();
      leave();
      return t;
    }
    invalid_type("struct Theme");
  }
};

}  // namespace detail_json

// The pointer refers into text_styles, so it holds only while this theme lives and the entry stays
// in the map.
const TokenStyle* Theme::style_for(token::TokenKind kind) const {
  auto it = text_styles.find(token::kind_name(kind));
  return it == text_styles.end() ? nullptr : &it->second;
}

// The parser keeps only a byte index; line and column are worked out here, once, when a fault has
// to be reported as Error.
Theme Theme::from_json(std::string_view text) {
  detail_json::ThemeParser p(text);
  try {
    return p.theme_document();
  } catch (const detail_json::JsonFault& f) {
    throw Error(f.message + detail_json::ThemeParser::position_text(text, f.index));
  }
}

Theme Theme::from_json(std::span<const std::uint8_t> bytes) {
  return from_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

namespace detail_file {
constexpr std::size_t kMaxThemeFileBytes = 4 << 20;  // themes are a few KiB; refuse anything huge
}

// Failures collapse into nullopt without a reason. The content is not parsed here, so a file that
// was read can still make Theme::from_json throw.
std::optional<std::vector<std::uint8_t>> read_theme_file(const std::string& path) {
  auto text = brenk_base::files::read_regular_file(path, detail_file::kMaxThemeFileBytes);
  if (!text) return std::nullopt;
  return std::vector<std::uint8_t>(text->begin(), text->end());
}

}  // namespace brenk_highlight::style
