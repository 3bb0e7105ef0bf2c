// The reader entry, heading identifiers and East Asian line breaks.
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "base/stack/segment.hpp"
#include "readers/dokuwiki/dokuwiki.hpp"
#include "readers/dokuwiki/internal.hpp"
#include "readers/heading_ids.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::dokuwiki {

namespace ast = brenk_ast::ast;
using brenk_core::extensions::Extension;

namespace {

// Both ends are inclusive.
struct Range {
  char32_t from, to;
};
constexpr std::array<Range, 16> kWide{{
    {0x1100, 0x115F}, {0x2E80, 0x2FDF}, {0x2FF0, 0x303E}, {0x3041, 0x4DBF}, {0x4E00, 0xA4CF}, {0xA960, 0xA97F},
    {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE10, 0xFE19}, {0xFE30, 0xFE6F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6},
    {0x1B000, 0x1B16F}, {0x1F200, 0x1F2FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
}};
// The lookup below inspects a single range, which is enough only while the ranges are sorted and
// do not overlap; this check enforces both at compile time.
static_assert([] {
  for (std::size_t i = 1; i < kWide.size(); ++i)
    if (!(kWide[i - 1].to < kWide[i].from)) return false;
  return true;
}());

bool is_east_asian_wide(char32_t c) {
  // Finds the first range that starts after c, so the one before it is the sole candidate. For
  // U+3040 that candidate is 0x2FF0 to 0x303E, which ends too early, so the answer is false.
  auto it = std::upper_bound(kWide.begin(), kWide.end(), c, [](char32_t v, const Range& r) { return v < r.from; });
  return it != kWide.begin() && c <= (it - 1)->to;
}

std::optional<char32_t> edge_char(const ast::Inline& x, bool last);

// Elements without text are passed over until one yields a character, so an emphasis that ends in
// a Space still reports the character before that Space.
std::optional<char32_t> edge_of_list(const ast::Inlines& list, bool last) {
  if (last) {
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      if (auto c = edge_char(*it, true)) return c;
  } else {
    for (const ast::Inline& x : list)
      if (auto c = edge_char(x, false)) return c;
  }
  return std::nullopt;
}

// Empty text has no edge character, which lets edge_of_list go on to the next element.
std::optional<char32_t> edge_of_text(std::string_view s, bool last) {
  if (s.empty()) return std::nullopt;
  return last ? brenk_base::utf8::decode_at(s, brenk_base::utf8::prev_start(s, s.size())) : brenk_base::utf8::decode_at(s, 0);
}

// Gives the first or last character that x would show, looking inside containers. Kinds not named
// here, such as Space, SoftBreak and Note, have none, so a line break beside one of them is kept.
std::optional<char32_t> edge_char(const ast::Inline& x, bool last) {
  return std::visit(ast::overloaded{
                        [&](const ast::Str& s) { return edge_of_text(s.text, last); },
                        [&](const ast::Code& s) { return edge_of_text(s.text(), last); },
                        [&](const ast::Math& s) { return edge_of_text(s.text(), last); },
                        [&](const ast::RawInline& s) { return edge_of_text(s.text(), last); },
                        [&](const ast::Emph& e) { return edge_of_list(e.content, last); },
                        [&](const ast::Underline& e) { return edge_of_list(e.content, last); },
                        [&](const ast::Strong& e) { return edge_of_list(e.content, last); },
                        [&](const ast::Strikeout& e) { return edge_of_list(e.content, last); },
                        [&](const ast::Superscript& e) { return edge_of_list(e.content, last); },
                        [&](const ast::Subscript& e) { return edge_of_list(e.content, last); },
                        [&](const ast::SmallCaps& e) { return edge_of_list(e.content, last); },
                        [&](const ast::Quoted& e) { return edge_of_list(e.content, last); },
                        [&](const ast::Cite& e) { return edge_of_list(e.content, last); },
                        [&](const ast::Link& e) { return edge_of_list(e.content, last); },
                        [&](const ast::Image& e) { return edge_of_list(e.content, last); },
                        [&](const ast::Span& e) { return edge_of_list(e.content, last); },
                        [&](const auto&) -> std::optional<char32_t> { return std::nullopt; },
                    },
                    x.v);
}

void strip_wide_line_breaks(ast::Blocks& blocks);

// Works in two passes: nested content is cleaned first, then this list is rebuilt without the soft
// breaks that stand between two wide characters. Notes lead back to the block walk, so the two
// functions recurse into each other.
void strip_wide_in_inlines(ast::Inlines& inl) {
  for (ast::Inline& x : inl) {
    std::visit(ast::overloaded{
                   [](ast::Emph& e) { strip_wide_in_inlines(e.content); },
                   [](ast::Underline& e) { strip_wide_in_inlines(e.content); },
                   [](ast::Strong& e) { strip_wide_in_inlines(e.content); },
                   [](ast::Strikeout& e) { strip_wide_in_inlines(e.content); },
                   [](ast::Superscript& e) { strip_wide_in_inlines(e.content); },
                   [](ast::Subscript& e) { strip_wide_in_inlines(e.content); },
                   [](ast::SmallCaps& e) { strip_wide_in_inlines(e.content); },
                   [](ast::Quoted& e) { strip_wide_in_inlines(e.content); },
                   [](ast::Cite& e) { strip_wide_in_inlines(e.content); },
                   [](ast::Link& e) { strip_wide_in_inlines(e.content); },
                   [](ast::Image& e) { strip_wide_in_inlines(e.content); },
                   [](ast::Span& e) { strip_wide_in_inlines(e.content); },
                   [](ast::Note& n) { strip_wide_line_breaks(n.content); },
                   [](auto&) {},
               },
               x.v);
  }
  ast::Inlines out;
  out.reserve(inl.size());
  for (std::size_t i = 0; i < inl.size(); ++i) {
    // A soft break at either end of the list has a neighbour missing and stays, even if wide text
    // adjoins the enclosing element.
    if (inl[i].is<ast::SoftBreak>() && !out.empty() && i + 1 < inl.size()) {
      // The left neighbour is read from out because its slot in inl has already been moved from;
      // the right one is still intact in inl.
      auto before = edge_char(out.back(), true);
      auto after = edge_char(inl[i + 1], false);
      // Both sides must be wide: a break between U+4E2D and U+6587 goes, while one between U+4E2D
      // and "a" stays to separate the words.
      if (before && after && is_east_asian_wide(*before) && is_east_asian_wide(*after)) continue;
    }
    out.push_back(std::move(inl[i]));
  }
  inl = std::move(out);
}

// Reaches the inline lists through the block containers named here and leaves other kinds of block
// untouched.
void strip_wide_line_breaks(ast::Blocks& blocks) {
  for (ast::Block& b : blocks) {
    std::visit(ast::overloaded{
                   [](ast::Plain& p) { strip_wide_in_inlines(p.content); },
                   [](ast::Para& p) { strip_wide_in_inlines(p.content); },
                   [](ast::Header& h) { strip_wide_in_inlines(h.content); },
                   [](ast::BlockQuote& q) { strip_wide_line_breaks(q.content); },
                   [](ast::BulletList& l) {
                     for (auto& item : l.items) strip_wide_line_breaks(item);
                   },
                   [](ast::OrderedList& l) {
                     for (auto& item : l.items) strip_wide_line_breaks(item);
                   },
                   [](ast::Figure& f) { strip_wide_line_breaks(f.content); },
                   [](ast::Div& d) { strip_wide_line_breaks(d.content); },
                   [](auto&) {},
               },
               b.v);
  }
}

// Canonical decomposition splits an accented letter into its base letter and combining marks, so
// dropping the non-ASCII part keeps the base: "é" becomes "e". Characters with no ASCII base
// vanish, so the result can be empty. If ICU fails, the text comes back unfolded.
std::string ascii_fold(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return text;
  icu::UnicodeString decomposed = nfd->normalize(icu::UnicodeString::fromUTF8(text), status);
  if (U_FAILURE(status)) return text;
  std::string utf8;
  decomposed.toUTF8String(utf8);
  std::string out;
  // Filtering by byte is sound because all bytes of a multi-byte UTF-8 sequence are 0x80 or above,
  // so such a character disappears whole.
  for (char c : utf8)
    if (static_cast<unsigned char>(c) < 0x80) out.push_back(c);
  return out;
}

// Visits headings in document order and passes one registry through the whole recursion, so nested
// headings draw on the same identifiers as top-level ones. It does not descend into inlines, and
// so not into notes.
void assign_heading_ids(ast::Blocks& blocks, bool gfm, bool ascii, heading_ids::IdRegistry& registry) {
  for (ast::Block& b : blocks) {
    std::visit(ast::overloaded{
                   [&](ast::Header& h) {
                     std::string text = ast::to_plain_text(h.content);
                     // Folding has to come before the registry call, so that the identifier is
                     // built from the folded text.
                     if (ascii) text = ascii_fold(text);
                     h.attr.mut().id = registry.assign(gfm, text);
                   },
                   [&](ast::BlockQuote& q) { assign_heading_ids(q.content, gfm, ascii, registry); },
                   [&](ast::BulletList& l) {
                     for (auto& item : l.items) assign_heading_ids(item, gfm, ascii, registry);
                   },
                   [&](ast::OrderedList& l) {
                     for (auto& item : l.items) assign_heading_ids(item, gfm, ascii, registry);
                   },
                   [&](ast::Figure& f) { assign_heading_ids(f.content, gfm, ascii, registry); },
                   [&](ast::Div& d) { assign_heading_ids(d.content, gfm, ascii, registry); },
                   [](auto&) {},
               },
               b.v);
  }
}

}  // namespace

// Normalises line ends, parses the blocks, then runs the optional passes over the finished tree.
ast::Document DokuwikiReader::read(std::string_view text, const brenk_core::ReaderOptions& options) const {
  std::string normal;
  normal.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "\r\n" and a lone '\r' both become one '\n'; skipping the '\n' of a pair keeps it from
    // counting as two line ends. The parser therefore sees no '\r'.
    if (text[i] == '\r') {
      normal.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      normal.push_back(text[i]);
    }
  }
  const auto& ext = options.extensions;
  // Sized by the input and shared by the whole read through a pointer in flags, so it must stay
  // alive until parse_blocks returns.
  table_fill::FillAllowance fill(normal.size());
  // The initialisers follow the order of the fields in Flags; two swapped booleans would still
  // compile.
  Flags flags{ext.has(Extension::smart), ext.has(Extension::tex_math_dollars), ext.has(Extension::raw_html), &fill};
  ast::Document doc;
  doc.blocks = blocks::parse_blocks(normal, flags, 0);
  // The walks below recurse over at most the reader's nesting limit, notes included.
  brenk_base::stack::grow([&] {
    // Runs before the identifiers are assigned, so these are made from heading text whose line
    // breaks are already joined.
    if (ext.has(Extension::east_asian_line_breaks)) strip_wide_line_breaks(doc.blocks);
    if (ext.has(Extension::auto_identifiers)) {
      // Created anew for each read, so identifiers do not carry over from one document to another.
      heading_ids::IdRegistry registry;
      assign_heading_ids(doc.blocks, ext.has(Extension::gfm_auto_identifiers), ext.has(Extension::ascii_identifiers),
                         registry);
    }
  });
  return doc;
}

}  // namespace brenk_readers::dokuwiki
