#include "pipeline/format_spec.hpp"

#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include "core/error.hpp"
#include "core/unicode/utf8.hpp"

namespace brenk::format_spec {

namespace {

using namespace brenk_core::extensions;

std::string lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      ++i;
      continue;
    }
    char32_t cp = brenk_core::utf8::decode(s, i);
    UChar src[2];
    int32_t sl = 0;
    U16_APPEND_UNSAFE(src, sl, static_cast<UChar32>(cp));
    UChar dst[16];
    UErrorCode ec = U_ZERO_ERROR;
    int32_t dl = u_strToLower(dst, 16, src, sl, "", &ec);
    if (U_FAILURE(ec)) {
      brenk_core::utf8::append(out, cp);
      continue;
    }
    for (int32_t j = 0; j < dl;) {
      UChar32 d;
      U16_NEXT(dst, j, dl, d);
      brenk_core::utf8::append(out, static_cast<char32_t>(d));
    }
  }
  return out;
}

Parsed parse(std::string_view spec, bool reader_side) {
  std::string text = lower(spec);
  std::size_t first = text.find_first_of("+-");
  std::string name = text.substr(0, first);
  Extensions set = reader_side ? reader_default_extensions(name) : default_extensions(name);
  std::optional<Extensions> supported = supported_extensions(name);
  std::size_t pos = first;
  while (pos != std::string::npos && pos < text.size()) {
    char sign = text[pos];
    std::size_t next = text.find_first_of("+-", pos + 1);
    std::string_view ext = std::string_view(text).substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
    Extension e = from_name(ext);
    if (supported) {
      if (e == Extension::unknown || !supported->has(e))
        throw brenk_core::Error::unsupported_extension(ext, name);
    } else if (e == Extension::unknown) {
      throw brenk_core::Error::unknown_extension(ext);
    }
    set.set(e, sign == '+');
    pos = next;
  }
  return {std::move(name), set};
}

}  // namespace

Parsed parse_format_spec(std::string_view spec) { return parse(spec, false); }
Parsed parse_reader_format_spec(std::string_view spec) { return parse(spec, true); }

}  // namespace brenk::format_spec
