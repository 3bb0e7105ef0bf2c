// Raw passthrough and the clean-prefix scan of escapers.
//
// `raw_passthrough` decides whether a RawBlock or RawInline goes into a writer's output (its
// format equal to the writer's name, ASCII case-insensitively). `clean_prefix_len` finds how
// much of a text an escaper may copy unchanged before its first special byte; each escaper
// passes its own byte test (the LaTeX, Typst and AsciiDoc tests are below).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brenk_writers::common {

// How much of the raw text's end to trim.
enum class RawTrim : int { None = 0, OneNewline = 1, AllNewlines = 2 };

// The raw text when `format` equals `writer_format` ignoring ASCII case; none when the formats
// differ or the (trimmed) text is empty.
std::optional<std::string> raw_passthrough(std::string_view format, std::string_view text,
                                           std::string_view writer_format, RawTrim mode);

// The number of leading bytes of `text` that `needs_escape` passes over.
template <class NeedsEscape>
std::size_t clean_prefix_len(std::string_view text, NeedsEscape&& needs_escape) {
  std::size_t i = 0;
  while (i < text.size() && !needs_escape(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

namespace escape_bytes {

using ByteSet = std::array<bool, 256>;

constexpr ByteSet make(std::string_view specials, bool high) {
  ByteSet set{};
  for (char c : specials) set[static_cast<unsigned char>(c)] = true;
  if (high)
    for (int b = 0x80; b < 0x100; ++b) set[b] = true;
  return set;
}

// LaTeX also stops at control characters, which TeX either refuses or reads as line ends.
constexpr ByteSet with_controls(ByteSet set) {
  for (int b = 0; b < 0x20; ++b)
    if (b != '\t') set[b] = true;
  set[0x7F] = true;
  return set;
}

inline constexpr ByteSet kLatex = with_controls(make("#$%&'-<>[\\]^_{|}~", true));
inline constexpr ByteSet kLatexWithSpace = with_controls(make("#$%&'-<>[\\]^_{|}~ `", true));
inline constexpr ByteSet kTypst = make("\"#$'(*-./;<>@[\\]_`~", true);
inline constexpr ByteSet kAsciidoc = make("#*+<>[\\]_`{|", false);

inline bool latex(unsigned char b, bool space_too) {
  return space_too ? kLatexWithSpace[b] : kLatex[b];
}
inline bool typst(unsigned char b) { return kTypst[b]; }
inline bool asciidoc(unsigned char b) { return kAsciidoc[b]; }

}  // namespace escape_bytes

}  // namespace brenk_writers::common
