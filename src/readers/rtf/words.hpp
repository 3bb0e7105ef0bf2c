// The control words of running text and the destinations a group may open, as sorted tables.
#pragma once

#include <cstdint>
#include <string_view>

namespace brenk_readers::rtf {

enum class Word : std::uint8_t {
  None, Bold, Italic, Underline, UnderlineOn, UnderlineOff, Strike, Super, Sub, NoSuperSub, SmallCaps,
  Caps, Hidden, Plain, Font, Style, Pard, Par, Line, Tab, OutlineLevel, Ls, Ilvl, Intbl, Trowd, Cellx,
  Cell, Row, NestCell, NestRow, Itap, Uc, U, AnsiCpg, Special
};

enum class Destination : std::uint8_t {
  None, Info, FontTable, Stylesheet, ListTable, ListOverrideTable, Field, Pict, ShpPict, ShpInst,
  BookmarkStart, BookmarkEnd, Footnote, NestTableProps, DrawingObject, Skip
};

// The meaning of a word in running text; `special` receives the character of a named one.
Word word_kind(std::string_view name, char32_t* special);
Destination destination_kind(std::string_view name);

}  // namespace brenk_readers::rtf
