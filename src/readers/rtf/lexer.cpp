#include "readers/rtf/lexer.hpp"

#include "base/text/utf8.hpp"

namespace brenk_readers::rtf {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Token Lexer::next() {
  Token t;
  while (pos_ < s_.size()) {
    char c = s_[pos_];
    if (c == '\t' || c == '\n' || c == '\r') { ++pos_; continue; }
    if (c == ' ') { ++pos_; t.kind = TokenKind::Space; return t; }
    if (c == '{') { ++pos_; t.kind = TokenKind::GroupStart; return t; }
    if (c == '}') { ++pos_; t.kind = TokenKind::GroupEnd; return t; }
    if (c != '\\') {
      t.kind = TokenKind::Text;
      if (!utf8_ && static_cast<unsigned char>(c) >= 0x80) {
        t.ch = static_cast<unsigned char>(c);
        t.raw_byte = true;
        ++pos_;
      } else {
        std::size_t n = 1;
        t.ch = brenk_base::utf8::decode_at(s_, pos_, &n);
        pos_ += n;
      }
      return t;
    }
    // A backslash.
    if (pos_ + 1 >= s_.size()) { ++pos_; continue; }
    char d = s_[pos_ + 1];
    if (is_letter(d)) {
      std::size_t i = pos_ + 1;
      while (i < s_.size() && is_letter(s_[i])) ++i;
      t.kind = TokenKind::ControlWord;
      t.data = s_.substr(pos_ + 1, i - pos_ - 1);
      bool negative = i < s_.size() && s_[i] == '-' && i + 1 < s_.size() && is_digit(s_[i + 1]);
      std::size_t j = negative ? i + 1 : i;
      if (j < s_.size() && is_digit(s_[j])) {
        std::uint64_t value = 0;
        bool overflow = false;
        while (j < s_.size() && is_digit(s_[j])) {
          unsigned digit = static_cast<unsigned>(s_[j] - '0');
          if (!overflow) {
            if (value > (9223372036854775807ULL - digit) / 10) overflow = true;
            else value = value * 10 + digit;
          }
          ++j;
        }
        if (!overflow) {
          t.has_param = true;
          if (negative) t.param = value > 2147483648ULL ? INT32_MIN : static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
          else t.param = value > 2147483647ULL ? INT32_MAX : static_cast<std::int32_t>(value);
        }
        i = j;
      }
      if (i < s_.size() && s_[i] == ' ') ++i;
      pos_ = i;
      if (t.data == "bin" && t.has_param && t.param >= 1) {
        std::size_t n = static_cast<std::size_t>(t.param);
        if (n > s_.size() - pos_) n = s_.size() - pos_;
        t.kind = TokenKind::Binary;
        t.data = s_.substr(pos_, n);
        pos_ += n;
      }
      return t;
    }
    if (d == '\'') {
      if (pos_ + 3 < s_.size() + 0 && hex_value(s_[pos_ + 2]) >= 0 && hex_value(s_[pos_ + 3]) >= 0) {
        t.kind = TokenKind::HexByte;
        t.ch = static_cast<char32_t>(hex_value(s_[pos_ + 2]) * 16 + hex_value(s_[pos_ + 3]));
        pos_ += 4;
        return t;
      }
      pos_ += 2;
      continue;
    }
    t.kind = TokenKind::ControlSymbol;
    if (!utf8_ || static_cast<unsigned char>(d) < 0x80) {
      t.ch = static_cast<unsigned char>(d);
      pos_ += 2;
    } else {
      std::size_t n = 1;
      t.ch = brenk_base::utf8::decode_at(s_, pos_ + 1, &n);
      pos_ += 1 + n;
    }
    return t;
  }
  return t;
}

}  // namespace brenk_readers::rtf
