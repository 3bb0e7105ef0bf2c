// The characters that ASCII text shows in the Symbol and Wingdings fonts.
#include <array>
#include <string>

#include "base/unicode/utf8.hpp"
#include "readers/docx/converter.hpp"

namespace brenk_readers::docx {

namespace {

// Row i is the character shown for code 0x20 + i; 0 leaves the character as it is.
constexpr std::array<char32_t, 95> kSymbolTable{{
    0x00A0, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B,
    0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x2245, 0x0391, 0x0392, 0x03A7, 0x2206, 0x0395, 0x03A6, 0x0393,
    0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x2126,
    0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F,
    0xF8E5, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF,
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9,
    0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C,
}};
static_assert(kSymbolTable.size() == 0x7F - 0x20);

constexpr std::array<char32_t, 95> kWingdingsTable{{
    0, 0x1F589, 0x2702, 0x2701, 0x1F453, 0x1F56D, 0x1F56E, 0x1F56F,
    0x1F57F, 0x2706, 0x1F582, 0x1F583, 0x1F4EA, 0x1F4EB, 0x1F4EC, 0x1F4ED,
    0x1F4C1, 0x1F4C2, 0x1F4C4, 0x1F5CF, 0x1F5D0, 0x1F5C4, 0x231B, 0x1F5AE,
    0x1F5B0, 0x1F5B2, 0x1F5B3, 0x1F5B4, 0x1F5AB, 0x1F5AC, 0x2707, 0x270D,
    0x1F58E, 0x270C, 0x1F44C, 0x1F44D, 0x1F44E, 0x261C, 0x261E, 0x261D,
    0x261F, 0x1F590, 0x263A, 0x1F610, 0x2639, 0x1F4A3, 0x2620, 0x1F3F3,
    0x1F3F1, 0x2708, 0x263C, 0x1F4A7, 0x2744, 0x1F546, 0x271E, 0x1F548,
    0x2720, 0x2721, 0x262A, 0x262F, 0x0950, 0x2638, 0x2648, 0x2649,
    0x264A, 0x264B, 0x264C, 0x264D, 0x264E, 0x264F, 0x2650, 0x2651,
    0x2652, 0x2653, 0x1F670, 0x1F675, 0x25CF, 0x1F53E, 0x25A0, 0x25A1,
    0x1F790, 0x2751, 0x2752, 0x2B27, 0x29EB, 0x25C6, 0x2756, 0x2B25,
    0x2327, 0x2BB9, 0x2318, 0x1F3F5, 0x1F3F6, 0x1F676, 0x1F677,
}};
static_assert(kWingdingsTable.size() == 0x7F - 0x20);

std::optional<SymbolFont> font_named(std::string_view name) {
  if (name == "Symbol") return SymbolFont::Symbol;
  if (name == "Wingdings") return SymbolFont::Wingdings;
  return std::nullopt;
}

// The symbol font a font element names for ASCII text, if any.
std::optional<SymbolFont> fonts_symbol_font(const Element& fonts) {
  // Most runs name a font; few name one of these: look for the names before reading the list.
  if (!fonts.may_mention("Symbol") && !fonts.may_mention("Wingdings")) return std::nullopt;
  if (auto ascii = attr_of(fonts, "ascii"))
    if (auto f = font_named(*ascii)) return f;
  if (auto hansi = attr_of(fonts, "hAnsi")) return font_named(*hansi);
  return std::nullopt;
}

}  // namespace

std::optional<SymbolFont> symbol_font(const Element& rpr, LastFontTag& last) {
  const Element* fonts = child_of(rpr, "rFonts");
  if (!fonts) return std::nullopt;
  // An element whose tag text is one seen lately names the same fonts.
  std::optional<std::string_view> raw = fonts->unread_tag();
  if (!raw) return fonts_symbol_font(*fonts);
  for (const auto& entry : last.entries)
    if (entry.set && same_text(*raw, entry.tag)) return entry.font;
  auto& entry = last.entries[last.next];
  last.next = (last.next + 1) % LastFontTag::kKept;
  entry.tag.assign(*raw);
  entry.set = true;
  entry.font = fonts_symbol_font(*fonts);
  return entry.font;
}

std::string substitute(SymbolFont font, std::string_view text) {
  const auto& table = font == SymbolFont::Symbol ? kSymbolTable : kWingdingsTable;
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    char32_t repl = u >= 0x20 && u <= 0x7E ? table[u - 0x20] : 0;
    if (repl) brenk_base::utf8::append(out, repl);
    else out += c;
  }
  return out;
}

}  // namespace brenk_readers::docx
