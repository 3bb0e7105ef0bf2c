/*
 * Maps the name of a control word to an enum value by binary search in two constant tables, one
 * for running text and one for destinations. Both lookups match whole names, case included, and
 * answer None for a name that is not listed. The tables are built and checked for order at compile
 * time, so a lookup allocates nothing and needs no setup call.
 */
#include "readers/rtf/words.hpp"

#include <algorithm>
#include <array>

namespace brenk_readers::rtf {
namespace {

// ch carries the character for entries whose word is Special and is 0 in all others.
struct WordEntry { std::string_view name; Word word; char32_t ch; };

// Must stay in byte order of the names, since word_kind searches by halves. Several spellings may
// share one value: uld, ulw and ulwave all give UnderlineOn, while plain ul keeps its own value,
// Underline. The size is written out, so adding an entry means raising it too.
constexpr std::array<WordEntry, 60> kWords = {{
    {"ansicpg", Word::AnsiCpg, 0},
    {"b", Word::Bold, 0},
    {"bullet", Word::Special, 0x2022},
    {"caps", Word::Caps, 0},
    {"cell", Word::Cell, 0},
    {"cellx", Word::Cellx, 0},
    {"emdash", Word::Special, 0x2014},
    {"emspace", Word::Special, 0x2003},
    {"endash", Word::Special, 0x2013},
    {"enspace", Word::Special, 0x2002},
    {"f", Word::Font, 0},
    {"i", Word::Italic, 0},
    {"ilvl", Word::Ilvl, 0},
    {"intbl", Word::Intbl, 0},
    {"itap", Word::Itap, 0},
    {"ldblquote", Word::Special, 0x201C},
    {"line", Word::Line, 0},
    {"lquote", Word::Special, 0x2018},
    {"ls", Word::Ls, 0},
    {"ltrmark", Word::Special, 0x200E},
    {"nestcell", Word::NestCell, 0},
    {"nestrow", Word::NestRow, 0},
    {"nosupersub", Word::NoSuperSub, 0},
    {"outlinelevel", Word::OutlineLevel, 0},
    {"par", Word::Par, 0},
    {"pard", Word::Pard, 0},
    {"plain", Word::Plain, 0},
    {"qmspace", Word::Special, 0x2005},
    {"rdblquote", Word::Special, 0x201D},
    {"row", Word::Row, 0},
    {"rquote", Word::Special, 0x2019},
    {"rtlmark", Word::Special, 0x200F},
    {"s", Word::Style, 0},
    {"scaps", Word::SmallCaps, 0},
    {"softline", Word::Line, 0},
    {"strike", Word::Strike, 0},
    {"striked", Word::Strike, 0},
    {"sub", Word::Sub, 0},
    {"subscript", Word::Sub, 0},
    {"super", Word::Super, 0},
    {"superscript", Word::Super, 0},
    {"tab", Word::Tab, 0},
    {"trowd", Word::Trowd, 0},
    {"u", Word::U, 0},
    {"uc", Word::Uc, 0},
    {"ul", Word::Underline, 0},
    {"uld", Word::UnderlineOn, 0},
    {"uldash", Word::UnderlineOn, 0},
    {"uldashd", Word::UnderlineOn, 0},
    {"uldashdd", Word::UnderlineOn, 0},
    {"uldb", Word::UnderlineOn, 0},
    {"ulhwave", Word::UnderlineOn, 0},
    {"ulnone", Word::UnderlineOff, 0},
    {"ulth", Word::UnderlineOn, 0},
    {"ulthd", Word::UnderlineOn, 0},
    {"ulw", Word::UnderlineOn, 0},
    {"ulwave", Word::UnderlineOn, 0},
    {"v", Word::Hidden, 0},
    {"zwj", Word::Special, 0x200D},
    {"zwnj", Word::Special, 0x200C},
}};
// An entry out of order stops the build here instead of making lookups miss at run time. A size
// set too high is caught as well: the spare entries have empty names, which sort before the last
// real one. Equal neighbours do pass, and the search would then find the first.
static_assert(std::is_sorted(kWords.begin(), kWords.end(),
                             [](const WordEntry& a, const WordEntry& b) { return a.name < b.name; }));

struct DestEntry { std::string_view name; Destination dest; };

// Skip is an answer for a listed name, distinct from the None of an unlisted one, so a caller can
// tell the two apart.
constexpr std::array<DestEntry, 49> kDestinations = {{
    {"annotation", Destination::Skip},
    {"atnauthor", Destination::Skip},
    {"atnid", Destination::Skip},
    {"bkmkend", Destination::BookmarkEnd},
    {"bkmkstart", Destination::BookmarkStart},
    {"colorschememapping", Destination::Skip},
    {"colortbl", Destination::Skip},
    {"datastore", Destination::Skip},
    {"do", Destination::DrawingObject},
    {"fchars", Destination::Skip},
    {"field", Destination::Field},
    {"filetbl", Destination::Skip},
    {"fonttbl", Destination::FontTable},
    {"footer", Destination::Skip},
    {"footerf", Destination::Skip},
    {"footerl", Destination::Skip},
    {"footerr", Destination::Skip},
    {"footnote", Destination::Footnote},
    {"generator", Destination::Skip},
    {"header", Destination::Skip},
    {"headerf", Destination::Skip},
    {"headerl", Destination::Skip},
    {"headerr", Destination::Skip},
    {"info", Destination::Info},
    {"latentstyles", Destination::Skip},
    {"lchars", Destination::Skip},
    {"listoverridetable", Destination::ListOverrideTable},
    {"listtable", Destination::ListTable},
    {"listtext", Destination::Skip},
    {"nesttableprops", Destination::NestTableProps},
    {"nonesttables", Destination::Skip},
    {"nonshppict", Destination::Skip},
    {"pgdsctbl", Destination::Skip},
    {"pict", Destination::Pict},
    {"pn", Destination::Skip},
    {"pnseclvl", Destination::Skip},
    {"pntext", Destination::Skip},
    {"pntxta", Destination::Skip},
    {"pntxtb", Destination::Skip},
    {"revtbl", Destination::Skip},
    {"rsidtbl", Destination::Skip},
    {"shpinst", Destination::ShpInst},
    {"shppict", Destination::ShpPict},
    {"shprslt", Destination::Skip},
    {"stylesheet", Destination::Stylesheet},
    {"template", Destination::Skip},
    {"themedata", Destination::Skip},
    {"wgrffmtfilter", Destination::Skip},
    {"xmlnstbl", Destination::Skip},
}};
// destination_kind relies on the same order, under the same comparison.
static_assert(std::is_sorted(kDestinations.begin(), kDestinations.end(),
                             [](const DestEntry& a, const DestEntry& b) { return a.name < b.name; }));

}  // namespace

Word word_kind(std::string_view name, char32_t* special) {
  auto it = std::lower_bound(kWords.begin(), kWords.end(), name,
                             [](const WordEntry& e, std::string_view n) { return e.name < n; });
  // lower_bound gives the first name not less than the one sought, which need not be equal: "bold"
  // lands on "bullet" and so yields None. A name past "zwnj" gives end(), which must be tested
  // before it is dereferenced.
  if (it == kWords.end() || it->name != name) return Word::None;
  // Every hit writes here, so "b" stores 0; a miss leaves the caller's value untouched. Null is
  // accepted when the character is not wanted.
  if (special) *special = it->ch;
  return it->word;
}

Destination destination_kind(std::string_view name) {
  auto it = std::lower_bound(kDestinations.begin(), kDestinations.end(), name,
                             [](const DestEntry& e, std::string_view n) { return e.name < n; });
  // "headers" sorts after "headerr" and lands on "info", so the equality test turns it into None.
  if (it == kDestinations.end() || it->name != name) return Destination::None;
  return it->dest;
}

}  // namespace brenk_readers::rtf
