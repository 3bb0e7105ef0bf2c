#include "base/text/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace brenk_base::utf8 {

bool is_valid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    // Text is mostly ASCII: eight bytes at a time while none has its high bit.
    while (i + 8 <= s.size()) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i == s.size()) break;
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t n;
    char32_t c = detail::decode_multi<Sequences::WellFormed>(s, i, n);
    if (is_malformed(c, n)) return false;
    i += n;
  }
  return true;
}

}  // namespace brenk_base::utf8
