// The JSON reader's blocks, inlines and citations.
#include "ast/codec/de.hpp"
#include "base/error.hpp"

namespace brenk_ast::codec::de {

using namespace brenk_ast::ast;

namespace {

// Turns tagged JSON nodes into blocks, inlines and citations. parse_blocks and parse_inlines read
// arrays whose elements go through parse_block or parse_inline; these pass the tag to decode_block
// or decode_inline, which look it up in a sorted table and read the content that belongs to it.
// Nested content calls the list parsers again, so the recursion follows the depth of the document.
// The functions share just the Reader and its position, so fields have to be read in the exact
// order in which the JSON arrays hold them.
enum class BlockTag : std::uint8_t {
  Plain, Para, LineBlock, CodeBlock, RawBlock, BlockQuote, OrderedList, BulletList,
  DefinitionList, Header, HorizontalRule, Table, Figure, Div
};

// Sorted by name, not in enumerator order; the assertion below stops the build otherwise. A new
// block needs an enumerator, an entry here with the count raised, and a case in decode_block.
constexpr TagTable<BlockTag, 14> kBlockTags{{
    {"BlockQuote", BlockTag::BlockQuote},
    {"BulletList", BlockTag::BulletList},
    {"CodeBlock", BlockTag::CodeBlock},
    {"DefinitionList", BlockTag::DefinitionList},
    {"Div", BlockTag::Div},
    {"Figure", BlockTag::Figure},
    {"Header", BlockTag::Header},
    {"HorizontalRule", BlockTag::HorizontalRule},
    {"LineBlock", BlockTag::LineBlock},
    {"OrderedList", BlockTag::OrderedList},
    {"Para", BlockTag::Para},
    {"Plain", BlockTag::Plain},
    {"RawBlock", BlockTag::RawBlock},
    {"Table", BlockTag::Table},
}};
static_assert(tags_sorted(kBlockTags));

enum class InlineTag : std::uint8_t {
  Str, Emph, Underline, Strong, Strikeout, Superscript, Subscript, SmallCaps, Quoted, Cite, Code,
  Space, SoftBreak, LineBreak, Math, RawInline, Link, Image, Note, Span
};

// The order is by character, with a prefix before its longer forms: "SoftBreak", "Space", "Span",
// then "Str", "Strikeout", "Strong".
constexpr TagTable<InlineTag, 20> kInlineTags{{
    {"Cite", InlineTag::Cite},
    {"Code", InlineTag::Code},
    {"Emph", InlineTag::Emph},
    {"Image", InlineTag::Image},
    {"LineBreak", InlineTag::LineBreak},
    {"Link", InlineTag::Link},
    {"Math", InlineTag::Math},
    {"Note", InlineTag::Note},
    {"Quoted", InlineTag::Quoted},
    {"RawInline", InlineTag::RawInline},
    {"SmallCaps", InlineTag::SmallCaps},
    {"SoftBreak", InlineTag::SoftBreak},
    {"Space", InlineTag::Space},
    {"Span", InlineTag::Span},
    {"Str", InlineTag::Str},
    {"Strikeout", InlineTag::Strikeout},
    {"Strong", InlineTag::Strong},
    {"Subscript", InlineTag::Subscript},
    {"Superscript", InlineTag::Superscript},
    {"Underline", InlineTag::Underline},
}};
static_assert(tags_sorted(kInlineTags));

// The writer takes the same spellings from the tables in names.hpp, which follow the enumerators
// instead. A name changed in one place has to change in the other, or written documents can no
// longer be read back.
constexpr TagTable<ListNumberStyle, 7> kStyles{{
    {"Decimal", ListNumberStyle::Decimal},
    {"DefaultStyle", ListNumberStyle::DefaultStyle},
    {"Example", ListNumberStyle::Example},
    {"LowerAlpha", ListNumberStyle::LowerAlpha},
    {"LowerRoman", ListNumberStyle::LowerRoman},
    {"UpperAlpha", ListNumberStyle::UpperAlpha},
    {"UpperRoman", ListNumberStyle::UpperRoman},
}};
static_assert(tags_sorted(kStyles));

constexpr TagTable<ListNumberDelimiter, 4> kDelims{{
    {"DefaultDelim", ListNumberDelimiter::DefaultDelim},
    {"OneParen", ListNumberDelimiter::OneParen},
    {"Period", ListNumberDelimiter::Period},
    {"TwoParens", ListNumberDelimiter::TwoParens},
}};
static_assert(tags_sorted(kDelims));

// The writer has no table for quote and math types. It compares with one enumerator and writes the
// other name for the rest, so a third value needs a change there too.
constexpr TagTable<QuoteType, 2> kQuoteTypes{{
    {"DoubleQuote", QuoteType::DoubleQuote},
    {"SingleQuote", QuoteType::SingleQuote},
}};
static_assert(tags_sorted(kQuoteTypes));

constexpr TagTable<MathType, 2> kMathTypes{{
    {"DisplayMath", MathType::DisplayMath},
    {"InlineMath", MathType::InlineMath},
}};
static_assert(tags_sorted(kMathTypes));

constexpr TagTable<CitationMode, 3> kCitationModes{{
    {"AuthorInText", CitationMode::AuthorInText},
    {"NormalCitation", CitationMode::NormalCitation},
    {"SuppressAuthor", CitationMode::SuppressAuthor},
}};
static_assert(tags_sorted(kCitationModes));

// The members of a citation object, in the order their absence is reported.
enum class CitationField : std::uint8_t { Id, Prefix, Suffix, Mode, NoteNum, Hash };
// Sorting by key puts citationHash first although Hash is the last enumerator. What indexes the
// arrays below is the enumerator's value, not the position in this table.
constexpr TagTable<CitationField, 6> kCitationFields{{
    {"citationHash", CitationField::Hash},
    {"citationId", CitationField::Id},
    {"citationMode", CitationField::Mode},
    {"citationNoteNum", CitationField::NoteNum},
    {"citationPrefix", CitationField::Prefix},
    {"citationSuffix", CitationField::Suffix},
}};
static_assert(tags_sorted(kCitationFields));
// Indexed by the value of CitationField, so the order has to match that enum: Mode has value 3 and
// finds the message for `citationMode`.
constexpr std::array<std::string_view, 6> kMissingCitationField{
    "missing field `citationId`",     "missing field `citationPrefix`",
    "missing field `citationSuffix`", "missing field `citationMode`",
    "missing field `citationNoteNum`", "missing field `citationHash`"};

// An array of block lists: the items of bullet and ordered lists, and the definitions of one term.
std::vector<Blocks> parse_block_lists(Reader& r) { return r.parse_array<Blocks>(parse_blocks); }

// [format, text]
std::pair<std::string, std::string> parse_raw(Reader& r) {
  r.open_array();
  std::string format = r.parse_text();
  r.comma();
  std::string text = r.parse_text();
  r.close_array();
  return {std::move(format), std::move(text)};
}

// [Attr, text]
std::pair<Attr, std::string> parse_attr_text(Reader& r) {
  r.open_array();
  Attr a = parse_attr(r);
  r.comma();
  std::string text = r.parse_text();
  r.close_array();
  return {std::move(a), std::move(text)};
}

// [Attr, inlines]
std::pair<Attr, Inlines> parse_attr_inlines(Reader& r) {
  r.open_array();
  Attr a = parse_attr(r);
  r.comma();
  Inlines content = parse_inlines(r);
  r.close_array();
  return {std::move(a), std::move(content)};
}

// [start, style, delimiter], for example [3,{"t":"Decimal"},{"t":"Period"}] for a list that begins
// at 3.
ListAttributes parse_list_attributes(Reader& r) {
  ListAttributes la;
  r.open_array();
  la.start = r.parse_i64();
  r.comma();
  la.style = parse_enum(r, kStyles);
  r.comma();
  la.delim = parse_enum(r, kDelims);
  r.close_array();
  return la;
}

// [term, definitions]: the term is one inline list, while the second element is an array of block
// lists, as one term may have several definitions.
DefinitionItem parse_definition_item(Reader& r) {
  DefinitionItem item;
  r.open_array();
  item.term = parse_inlines(r);
  r.comma();
  item.definitions = parse_block_lists(r);
  r.close_array();
  return item;
}

// The block and inline decoders sit on the path of every nesting level; their larger cases are
// functions of their own so that the decoders' frames stay small.
[[gnu::noinline]] Block read_code_block(Reader& r) {
  // The names bound here stand for parts of a local pair, so they need an explicit move to avoid
  // copying the strings.
  auto [a, text] = parse_attr_text(r);
  return CodeBlock{.attr = std::move(a), .text = std::move(text)};
}

[[gnu::noinline]] Block read_raw_block(Reader& r) {
  auto [format, text] = parse_raw(r);
  return RawBlock{std::move(format), std::move(text)};
}

// [[start, style, delimiter], items]. The list attributes have brackets of their own, which
// parse_list_attributes opens and closes inside the pair opened here.
[[gnu::noinline]] Block read_ordered_list(Reader& r) {
  OrderedList l;
  r.open_array();
  l.list_attrs = parse_list_attributes(r);
  r.comma();
  l.items = parse_block_lists(r);
  r.close_array();
  return l;
}

// [level, Attr, inlines]. The level comes before the attributes, unlike in the other blocks that
// carry an Attr, where the Attr is first.
[[gnu::noinline]] Block read_header(Reader& r) {
  Header h;
  r.open_array();
  h.level = r.parse_i64();
  r.comma();
  h.attr = parse_attr(r);
  r.comma();
  h.content = parse_inlines(r);
  r.close_array();
  return h;
}

// [Attr, caption, blocks]. The caption is itself a two-element array, read whole by parse_caption.
[[gnu::noinline]] Block read_figure(Reader& r) {
  Figure f;
  r.open_array();
  f.attr = parse_attr(r);
  r.comma();
  f.caption = parse_caption(r);
  r.comma();
  f.content = parse_blocks(r);
  r.close_array();
  return f;
}

[[gnu::noinline]] Block read_div(Reader& r) {
  Div d;
  r.open_array();
  d.attr = parse_attr(r);
  r.comma();
  d.content = parse_blocks(r);
  r.close_array();
  return d;
}

[[gnu::noinline]] Block read_table(Reader& r) { return TableBlock{parse_table_content(r)}; }

[[gnu::noinline]] Block read_definition_list(Reader& r) {
  return DefinitionList{r.parse_array<DefinitionItem>(parse_definition_item)};
}

// `present` tells whether content came with the tag. HorizontalRule is settled first because it is
// the one block without content; the others must have some, and that is checked once before the
// switch.
Block decode_block(std::string_view tag, bool present, Reader& r) {
  auto kind = find_tag(kBlockTags, tag);
  // The lines below dereference `kind`, so they rely on this call not returning.
  if (!kind) r.fail_named("unknown variant `", tag);
  if (*kind == BlockTag::HorizontalRule) {
    r.unit_content(present);
    return HorizontalRule{};
  }
  r.require_present(present);
  switch (*kind) {
    case BlockTag::Plain: return Plain{parse_inlines(r)};
    case BlockTag::Para: return Para{parse_inlines(r)};
    // Each line of the block is an inline list of its own.
    case BlockTag::LineBlock: return LineBlock{r.parse_array<Inlines>(parse_inlines)};
    case BlockTag::CodeBlock: return read_code_block(r);
    case BlockTag::RawBlock: return read_raw_block(r);
    case BlockTag::BlockQuote: return BlockQuote{parse_blocks(r)};
    case BlockTag::OrderedList: return read_ordered_list(r);
    case BlockTag::BulletList: return BulletList{parse_block_lists(r)};
    case BlockTag::DefinitionList: return read_definition_list(r);
    case BlockTag::Header: return read_header(r);
    case BlockTag::Table: return read_table(r);
    case BlockTag::Figure: return read_figure(r);
    case BlockTag::Div: return read_div(r);
    // Already answered above. The case is listed so that the switch names every enumerator and a
    // compiler can warn about a new one left out; the return after it only completes the function.
    case BlockTag::HorizontalRule: break;
  }
  return HorizontalRule{};
}

// Accepts the members in whatever order they come, but each of the six exactly once. Unknown keys,
// repeats and gaps all end in a failure, so a returned Citation has had every field set from the
// input.
Citation parse_citation(Reader& r) {
  Citation c;
  std::array<bool, 6> seen{};
  r.open_object();
  r.skip_ws();
  // The loop below reads a key straight away, so an empty object has to be caught here. It is
  // reported as lacking citationId, the first field in the reporting order.
  if (r.peek() == '}') {
    r.eat('}');
    r.fail(kMissingCitationField[0]);
  }
  do {
    std::string key = r.parse_text();
    r.colon();
    auto field = find_tag(kCitationFields, key);
    // An unknown key fails before its value is looked at.
    if (!field) r.fail_named("unknown field `", key);
    // The enumerator's value is the slot in `seen`: the key "citationSuffix" gives Suffix, which
    // is 2.
    auto i = static_cast<std::size_t>(*field);
    // The value is read before a repeat is judged, so a malformed repeat reports the value.
    switch (*field) {
      case CitationField::Id: {
        std::string id = r.parse_text();
        // On a repeat the value is parsed but dropped, and the check after the switch then fails.
        if (!seen[i]) c.id = std::move(id);
        break;
      }
      case CitationField::Prefix: {
        Inlines v = parse_inlines(r);
        if (!seen[i]) c.prefix = std::move(v);
        break;
      }
      case CitationField::Suffix: {
        Inlines v = parse_inlines(r);
        if (!seen[i]) c.suffix = std::move(v);
        break;
      }
      case CitationField::Mode: {
        CitationMode m = parse_enum(r, kCitationModes);
        if (!seen[i]) c.mode = m;
        break;
      }
      case CitationField::NoteNum: {
        std::int64_t n = r.parse_i64();
        if (!seen[i]) c.note_num = n;
        break;
      }
      case CitationField::Hash: {
        std::int64_t n = r.parse_i64();
        if (!seen[i]) c.hash = n;
        break;
      }
    }
    if (seen[i]) r.fail_named("duplicate field `", key);
    seen[i] = true;
  } while (r.next_member());
  // Runs in enumerator order, so the lowest missing field is the one reported. With just
  // citationId and citationHash given, the failure names citationPrefix, slot 1.
  for (std::size_t i = 0; i < seen.size(); ++i)
    if (!seen[i]) r.fail(kMissingCitationField[i]);
  return c;
}

// Serves the seven inline kinds whose whole content is one inline list. It checks for content
// itself because decode_inline calls it before its own common check.
template <class Wrapper>
Inline wrapped_inlines(Reader& r, bool present) {
  r.require_present(present);
  return Wrapper{parse_inlines(r)};
}

// [type, inlines], where the type is a tagged object such as {"t":"SingleQuote"}.
[[gnu::noinline]] Inline read_quoted(Reader& r) {
  Quoted q;
  r.open_array();
  q.quote_type = parse_enum(r, kQuoteTypes);
  r.comma();
  q.content = parse_inlines(r);
  r.close_array();
  return q;
}

// [citations, inlines]. The citation objects come first, followed by the inlines that go with
// them.
[[gnu::noinline]] Inline read_cite(Reader& r) {
  Cite c;
  r.open_array();
  c.citations() = r.parse_array<Citation>(parse_citation);
  r.comma();
  c.content = parse_inlines(r);
  r.close_array();
  return c;
}

// The same [Attr, text] shape as a code block, hence the shared helper.
[[gnu::noinline]] Inline read_code(Reader& r) {
  auto [a, text] = parse_attr_text(r);
  return Code{std::move(a), std::move(text)};
}

[[gnu::noinline]] Inline read_math(Reader& r) {
  Math m;
  r.open_array();
  m.math_type() = parse_enum(r, kMathTypes);
  r.comma();
  m.text() = r.parse_text();
  r.close_array();
  return m;
}

[[gnu::noinline]] Inline read_raw_inline(Reader& r) {
  auto [format, text] = parse_raw(r);
  return RawInline{std::move(format), std::move(text)};
}

// Links and images have the same form, [Attr, inlines, [url, title]]. The parts are read into
// locals first, and `image` only decides which node is built from them.
[[gnu::noinline]] Inline read_link(Reader& r, bool image) {
  r.open_array();
  Attr a = parse_attr(r);
  r.comma();
  Inlines content = parse_inlines(r);
  r.comma();
  Target t = parse_target(r);
  r.close_array();
  if (image) return Image{std::move(a), std::move(content), std::move(t)};
  return Link{std::move(a), std::move(content), std::move(t)};
}

[[gnu::noinline]] Inline read_span(Reader& r) {
  auto [a, content] = parse_attr_inlines(r);
  return Span{.attr = std::move(a), .content = std::move(content)};
}

// Works in two steps: the first switch takes the kinds without content and the plain wrappers, the
// second takes the ten that need content of their own shape. Both have a default, so a new kind
// left out of both draws no help from the compiler and would end at the Space returned last.
Inline decode_inline(std::string_view tag, bool present, Reader& r) {
  auto kind = find_tag(kInlineTags, tag);
  if (!kind) r.fail_named("unknown variant `", tag);
  switch (*kind) {
    // Even a kind without content goes through the reader before returning, so that whatever
    // `present` announced is dealt with and the position is right for the caller.
    case InlineTag::Space: r.unit_content(present); return Space{};
    case InlineTag::SoftBreak: r.unit_content(present); return SoftBreak{};
    case InlineTag::LineBreak: r.unit_content(present); return LineBreak{};
    case InlineTag::Emph: return wrapped_inlines<Emph>(r, present);
    case InlineTag::Underline: return wrapped_inlines<Underline>(r, present);
    case InlineTag::Strong: return wrapped_inlines<Strong>(r, present);
    case InlineTag::Strikeout: return wrapped_inlines<Strikeout>(r, present);
    case InlineTag::Superscript: return wrapped_inlines<Superscript>(r, present);
    case InlineTag::Subscript: return wrapped_inlines<Subscript>(r, present);
    case InlineTag::SmallCaps: return wrapped_inlines<SmallCaps>(r, present);
    default: break;
  }
  // The kinds handled above have returned by now; those left all need content.
  r.require_present(present);
  switch (*kind) {
    case InlineTag::Str: return Str{r.parse_text()};
    case InlineTag::Quoted: return read_quoted(r);
    case InlineTag::Cite: return read_cite(r);
    case InlineTag::Code: return read_code(r);
    case InlineTag::Math: return read_math(r);
    case InlineTag::RawInline: return read_raw_inline(r);
    case InlineTag::Link: return read_link(r, false);
    case InlineTag::Image: return read_link(r, true);
    // A note holds blocks, so inline parsing can lead back into block parsing here.
    case InlineTag::Note: return Note{parse_blocks(r)};
    case InlineTag::Span: return read_span(r);
    default: break;
  }
  // Not reached for the twenty tags in the table: ten return from the first switch and ten from
  // the second.
  return Space{};
}

}  // namespace

// parse_tagged deals with the object around the node and calls back with its tag. The lambda
// captures nothing and gets the reader as an argument.
Block parse_block(Reader& r) {
  return r.parse_tagged([](std::string_view tag, bool present, Reader& rr) {
    return decode_block(tag, present, rr);
  });
}

Inline parse_inline(Reader& r) {
  return r.parse_tagged([](std::string_view tag, bool present, Reader& rr) {
    return decode_inline(tag, present, rr);
  });
}

// This closes the cycle: parse_blocks calls parse_block for each element, and decode_block comes
// back here for quotes, divs and figures.
Blocks parse_blocks(Reader& r) { return Blocks(r.parse_array<Block>(parse_block)); }
Inlines parse_inlines(Reader& r) { return Inlines(r.parse_array<Inline>(parse_inline)); }

}  // namespace brenk_ast::codec::de
