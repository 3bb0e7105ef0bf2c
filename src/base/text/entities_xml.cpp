/*
 * Decodes XML character references by compacting the text within its own buffer; decode_xml does
 * the same on a copy and shrinks it to the returned length. Each ampersand is followed by a scan
 * for ";", and the body between them is matched against the five names, then tried as a number. A
 * body that fails either way leaves its ampersand in place as text.
 */
#include "base/text/entities.hpp"

#include <cstdint>
#include <cstring>

#include "base/text/utf8.hpp"

namespace brenk_base::entities {

namespace {

// Bytes that can stand in a body that decodes: a predefined name or a number. A reference
// whose body holds anything else stays literal, so the search for ";" stops there.
bool body_byte(char c) {
  // Since "&" is not in the set, a scan never runs past the next ampersand, which keeps the work
  // linear on text full of them.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '+';
}

bool decode_body(std::string_view body, ZeroReference zero, std::string& out) {
  if (body == "lt") out += '<';
  else if (body == "gt") out += '>';
  else if (body == "amp") out += '&';
  else if (body == "quot") out += '"';
  else if (body == "apos") out += '\'';
  else return decode_numeric_body(body, NoCharacter::Literal, out, zero);
  return true;
}

}  // namespace

bool decode_numeric_body(std::string_view body, NoCharacter no_char, std::string& out, ZeroReference zero) {
  if (body.empty() || body[0] != '#') return false;
  std::string_view digits = body.substr(1);
  unsigned base = 10;
  if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  // The sign is taken after the "x", so "#x+41" decodes and "#+x41" does not.
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return false;
  std::uint64_t v = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9' ? c - '0'
            : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
    if (d < 0) return false;
    v = v * base + static_cast<unsigned>(d);
    // Checked at each digit, so the 64-bit sum cannot wrap.
    if (v > 0xFFFFFFFFu) return false;
  }
  char32_t c = static_cast<char32_t>(v);
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    if (no_char == NoCharacter::Literal) return false;
    c = utf8::kReplacement;
  }
  if (c == 0 && zero == ZeroReference::Replacement) c = utf8::kReplacement;
  utf8::append(out, c);
  return true;
}

std::size_t decode_xml_in_place(char* data, std::size_t size, ZeroReference zero) {
  std::string_view text(data, size);
  std::size_t amp = text.find('&');
  if (amp == std::string_view::npos) return size;
  // Never passes the read position i, so unread input is not overwritten. For "a&lt;b", "<" is
  // written at 1, w becomes 2 and i 5, the tail "b" moves to 2, and the length returned is 3.
  std::size_t w = amp;  // where the next decoded byte goes
  std::size_t i = amp;
  std::string ref;
  while (amp != std::string_view::npos) {
    // Source and target may overlap, hence memmove.
    std::memmove(data + w, data + i, amp - i);
    w += amp - i;
    std::size_t j = amp + 1;
    while (j < size && body_byte(data[j])) ++j;
    ref.clear();
    if (j < size && data[j] == ';' && decode_body(text.substr(amp + 1, j - amp - 1), zero, ref)) {
      std::memcpy(data + w, ref.data(), ref.size());
      w += ref.size();
      i = j + 1;
    } else {
      data[w++] = '&';
      i = amp + 1;
    }
    amp = i < size ? text.find('&', i) : std::string_view::npos;
  }
  std::memmove(data + w, data + i, size - i);
  return w + size - i;
}

std::string decode_xml(std::string_view text, ZeroReference zero) {
  std::string out(text);
  out.resize(decode_xml_in_place(out.data(), out.size(), zero));
  return out;
}

}  // namespace brenk_base::entities
