// The native reader: a recursive-descent parser over the lexer's tokens.
#include "readers/native/native.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "ast/codec/shortest_double.hpp"
#include "base/stack/segment.hpp"
#include "readers/native/lexer.hpp"

namespace brenk_readers::native {

namespace ast = brenk_ast::ast;

using namespace brenk_ast::ast;

namespace {

// Nodes nested deeper than this are refused: no document is written that deep by hand or by
// a reader, and the bound keeps the parse's time and stack in proportion to sane input.
constexpr std::size_t kMaxNesting = 10000;

using Kind = Token::Kind;

// Rows of spelling and value. find_name() searches them by bisection, so a table must be sorted by
// spelling; each one below is followed by a static_assert that proves it while compiling.
template <class E, std::size_t N>
using NameTable = std::array<std::pair<std::string_view, E>, N>;

template <class E, std::size_t N>
constexpr bool names_sorted(const NameTable<E, N>& t) {
  // The comparison is strict, so a spelling that occurs twice fails the check as well as one out
  // of order.
  for (std::size_t i = 1; i < N; ++i)
    if (!(t[i - 1].first < t[i].first)) return false;
  return true;
}

template <class E, std::size_t N>
std::optional<E> find_name(const NameTable<E, N>& t, std::string_view n) {
  auto it = std::lower_bound(t.begin(), t.end(), n,
                             [](const auto& row, std::string_view v) { return row.first < v; });
  // The bisection yields the first row not less than the name, which may be a different, larger
  // one: "Pear" would land on "Plain" in the block table. Hence the equality test.
  if (it == t.end() || it->first != n) return std::nullopt;
  return it->second;
}

// The order here has no bearing on lookup. The enumerators serve as labels for the switch in
// block(), so a new block needs an enumerator, a row in kBlockNames and a case there.
enum class BlockName : std::uint8_t {
  Plain, Para, LineBlock, CodeBlock, RawBlock, BlockQuote, OrderedList, BulletList,
  DefinitionList, Header, HorizontalRule, Table, Figure, Div
};
// Sorted by spelling, not in the order of the enum. document() also consults this table to tell a
// list of blocks from a list of inlines.
constexpr NameTable<BlockName, 14> kBlockNames{{
    {"BlockQuote", BlockName::BlockQuote}, {"BulletList", BlockName::BulletList},
    {"CodeBlock", BlockName::CodeBlock},   {"DefinitionList", BlockName::DefinitionList},
    {"Div", BlockName::Div},               {"Figure", BlockName::Figure},
    {"Header", BlockName::Header},         {"HorizontalRule", BlockName::HorizontalRule},
    {"LineBlock", BlockName::LineBlock},   {"OrderedList", BlockName::OrderedList},
    {"Para", BlockName::Para},             {"Plain", BlockName::Plain},
    {"RawBlock", BlockName::RawBlock},     {"Table", BlockName::Table},
}};
static_assert(names_sorted(kBlockNames));

enum class InlineName : std::uint8_t {
  Str, Emph, Underline, Strong, Strikeout, Superscript, Subscript, SmallCaps, Quoted, Cite, Code,
  Space, SoftBreak, LineBreak, Math, RawInline, Link, Image, Note, Span
};
// Shares no spelling with kBlockNames, which is what lets document() recognize the kind of a bare
// node or list from one constructor name.
constexpr NameTable<InlineName, 20> kInlineNames{{
    {"Cite", InlineName::Cite},           {"Code", InlineName::Code},
    {"Emph", InlineName::Emph},           {"Image", InlineName::Image},
    {"LineBreak", InlineName::LineBreak}, {"Link", InlineName::Link},
    {"Math", InlineName::Math},           {"Note", InlineName::Note},
    {"Quoted", InlineName::Quoted},       {"RawInline", InlineName::RawInline},
    {"SmallCaps", InlineName::SmallCaps}, {"SoftBreak", InlineName::SoftBreak},
    {"Space", InlineName::Space},         {"Span", InlineName::Span},
    {"Str", InlineName::Str},             {"Strikeout", InlineName::Strikeout},
    {"Strong", InlineName::Strong},       {"Subscript", InlineName::Subscript},
    {"Superscript", InlineName::Superscript}, {"Underline", InlineName::Underline},
}};
static_assert(names_sorted(kInlineNames));

// This table and the next three map straight to the tree's own enums, since these names carry no
// arguments; named() reads them.
constexpr NameTable<Alignment, 4> kAlignNames{{
    {"AlignCenter", Alignment::AlignCenter}, {"AlignDefault", Alignment::AlignDefault},
    {"AlignLeft", Alignment::AlignLeft},     {"AlignRight", Alignment::AlignRight},
}};
static_assert(names_sorted(kAlignNames));

constexpr NameTable<ListNumberStyle, 7> kStyleNames{{
    {"Decimal", ListNumberStyle::Decimal},       {"DefaultStyle", ListNumberStyle::DefaultStyle},
    {"Example", ListNumberStyle::Example},       {"LowerAlpha", ListNumberStyle::LowerAlpha},
    {"LowerRoman", ListNumberStyle::LowerRoman}, {"UpperAlpha", ListNumberStyle::UpperAlpha},
    {"UpperRoman", ListNumberStyle::UpperRoman},
}};
static_assert(names_sorted(kStyleNames));

constexpr NameTable<ListNumberDelimiter, 4> kDelimNames{{
    {"DefaultDelim", ListNumberDelimiter::DefaultDelim}, {"OneParen", ListNumberDelimiter::OneParen},
    {"Period", ListNumberDelimiter::Period},             {"TwoParens", ListNumberDelimiter::TwoParens},
}};
static_assert(names_sorted(kDelimNames));

constexpr NameTable<CitationMode, 3> kModeNames{{
    {"AuthorInText", CitationMode::AuthorInText},
    {"NormalCitation", CitationMode::NormalCitation},
    {"SuppressAuthor", CitationMode::SuppressAuthor},
}};
static_assert(names_sorted(kModeNames));

// Separate from the block and inline names because meta_value() accepts nothing but these six
// wrappers; a bare block or string is refused as metadata.
enum class MetaName : std::uint8_t { Map, List, Bool, String, Inlines, Blocks };
constexpr NameTable<MetaName, 6> kMetaNames{{
    {"MetaBlocks", MetaName::Blocks}, {"MetaBool", MetaName::Bool},
    {"MetaInlines", MetaName::Inlines}, {"MetaList", MetaName::List},
    {"MetaMap", MetaName::Map},       {"MetaString", MetaName::String},
}};
static_assert(names_sorted(kMetaNames));

// Labels for the record fields that citation() reads by name, in whatever order they are written.
enum class CitationField : std::uint8_t { Id, Prefix, Suffix, Mode, NoteNum, Hash };
constexpr NameTable<CitationField, 6> kCitationFields{{
    {"citationHash", CitationField::Hash},       {"citationId", CitationField::Id},
    {"citationMode", CitationField::Mode},       {"citationNoteNum", CitationField::NoteNum},
    {"citationPrefix", CitationField::Prefix},   {"citationSuffix", CitationField::Suffix},
}};
static_assert(names_sorted(kCitationFields));

// Gives messages of the form: unknown block 'Foo'.
[[noreturn]] void fail_named(std::string_view what, std::string_view name) {
  std::string m = "unknown ";
  m.append(what).append(" '").append(name).push_back('\'');
  fail(m);
}

// A decimal integer as a signed 64-bit value, with the reasons a standard parse gives.
std::int64_t to_i64(const std::string& text) {
  // The digits are accumulated with the sign already applied: "-12" goes 0, -1, -12. Subtracting
  // rather than negating at the end lets the smallest value, -9223372036854775808, be read, as its
  // magnitude does not fit the positive range.
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    i = 1;
  }
  auto invalid = [&](std::string_view reason) {
    std::string m = "invalid integer '";
    m.append(text).append("': ").append(reason);
    fail(m);
  };
  // Catches empty text and a lone sign, for which the loop below would run zero times and return
  // 0.
  if (i >= text.size()) invalid("invalid digit found in string");
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    // Num tokens keep their spelling, so "1.5", "1e3" and "-Infinity" all arrive here as text and
    // are refused at the first character that is no digit.
    if (c < '0' || c > '9') invalid("invalid digit found in string");
    int d = c - '0';
    // The builtins return true when the result does not fit, so the multiplication and the step
    // that adds the digit are each checked. invalid() throws, so a wrapped value is never used
    // further.
    if (__builtin_mul_overflow(v, 10, &v) ||
        (negative ? __builtin_sub_overflow(v, d, &v) : __builtin_add_overflow(v, d, &v)))
      invalid(negative ? "number too small to fit in target type"
                       : "number too large to fit in target type");
  }
  return v;
}

// A single forward pass over the tokens. Methods may look ahead with at() but never go back, since
// taking a token can move its text away. Each grammar method consumes exactly its own construct
// and leaves pos_ on the token after it. An object serves one parse: after a fault, only
// fault_offset() is still of use.
class Parser {
 public:
  Parser(std::vector<Token> tokens, std::size_t end) : toks_(std::move(tokens)), end_(end) {}

  // Where a fault lies: the token last taken, or the end of the input when a token was missing.
  std::size_t fault_offset() const {
    if (ran_out_ || toks_.empty()) return end_;
    // Since advance() steps past a token before its kind is checked, the offending token is the
    // one before pos_. The clamps cover a fault raised before anything was taken.
    return toks_[pos_ == 0 ? 0 : std::min(pos_, toks_.size()) - 1].offset;
  }

  // Accepts a whole document, a list of blocks, a list of inlines, or a single block or inline.
  // The form is chosen by looking at the first one or two tokens without consuming them, so the
  // method called afterwards reads the construct from its beginning. Inlines have no place at the
  // top level and are wrapped in a Plain.
  Document document() {
    Document doc;
    const Token* first = at(0);
    if (!first) fail("input is not a recognized native document");
    if (first->kind == Kind::LBracket) {
      const Token* second = at(1);
      // An empty list could be of either sort; read as blocks, it gives a document without any.
      if (second && second->kind == Kind::RBracket) {
        doc.blocks = block_list();
      } else if (second && second->kind == Kind::Ident && find_name(kBlockNames, second->text)) {
        doc.blocks = block_list();
      } else if (second && second->kind == Kind::Ident && find_name(kInlineNames, second->text)) {
        doc.blocks.push_back(Plain{inline_list()});
      } else {
        fail("unrecognized list element");
      }
    } else if (first->kind == Kind::Ident) {
      if (first->text == "Roruzu") {
        whole_document(doc);
      } else if (find_name(kBlockNames, first->text)) {
        doc.blocks.push_back(block());
      } else if (find_name(kInlineNames, first->text)) {
        Plain p;
        p.content.push_back(inline_node());
        doc.blocks.push_back(std::move(p));
      } else {
        fail("input is not a recognized native document");
      }
    } else {
      fail("input is not a recognized native document");
    }
    // One construct must use up the input: in `Space Space` the second token is the fault.
    if (pos_ < toks_.size()) {
      ++pos_;  // the fault is the token after the document
      fail("unexpected trailing input");
    }
    return doc;
  }

 private:
  std::vector<Token> toks_;
  std::size_t end_ = 0;
  // Set only by advance() when it finds no token. It makes fault_offset() report the end of the
  // input instead of the last token, which was itself fine.
  bool ran_out_ = false;
  std::size_t pos_ = 0;
  // Levels of nested() that are open now, counted together for blocks, inlines and metadata
  // values.
  std::size_t depth_ = 0;

  // Null past the last token, so callers must test the pointer. The token vector is never resized
  // during the parse, so the pointer stays valid.
  const Token* at(std::size_t k) const { return pos_ + k < toks_.size() ? &toks_[pos_ + k] : nullptr; }
  bool next_is(Kind k) const { return pos_ < toks_.size() && toks_[pos_].kind == k; }

  // Every token that is required goes through here. The reference is mutable so that constructor()
  // and parse_string() can move the text out; after that the token's text must not be read again.
  Token& advance() {
    if (pos_ >= toks_.size()) {
      ran_out_ = true;
      fail("unexpected end of input");
    }
    return toks_[pos_++];
  }

  void eat(Kind k) {
    Token& t = advance();
    if (t.kind != k) {
      std::string m = "expected ";
      m.append(kind_name(k)).append(", found ").append(debug_form(t));
      fail(m);
    }
  }

  // Used for parentheses that may be left out. Callers keep the result and demand the closing one
  // only if the opening one was there, so `(Format "html")` and `Format "html"` both read, but an
  // unbalanced form does not.
  bool eat_optional(Kind k) {
    if (!next_is(k)) return false;
    ++pos_;
    return true;
  }

  void eat_ident(std::string_view name) {
    Token& t = advance();
    if (t.kind != Kind::Ident || t.text != name) {
      std::string m = "expected '";
      m.append(name).append("', found ").append(debug_form(t));
      fail(m);
    }
  }

  // Takes any identifier; whether the name is known is for the caller to check against its own
  // table. A name that fails there is still the last token taken, so the fault points at it.
  std::string constructor() {
    Token& t = advance();
    if (t.kind != Kind::Ident) fail("expected a constructor, found " + debug_form(t));
    return std::move(t.text);
  }

  std::string parse_string() {
    Token& t = advance();
    if (t.kind != Kind::Str) fail("expected a string, found " + debug_form(t));
    // Decoded text can hold U+0000, through escapes such as \0 or \NUL, and is cleaned here, the
    // one way by which string payloads enter the tree.
    return without_nul(std::move(t.text));
  }

  // U+0000 stands for nothing in a document: every reader reads it as U+FFFD.
  static std::string without_nul(std::string s) {
    if (s.find('\0') == std::string::npos) return s;
    std::string out;
    // Each replacement turns one byte into three, so the spare 8 bytes cover four of them before
    // the buffer has to grow.
    out.reserve(s.size() + 8);
    for (char ch : s) {
      if (ch == '\0') out.append("\xEF\xBF\xBD");
      else out.push_back(ch);
    }
    return out;
  }

  // Allows one pair of parentheses, because a negative number may be written as (-3).
  std::int64_t parse_i64() {
    bool paren = eat_optional(Kind::LParen);
    Token& t = advance();
    if (t.kind != Kind::Num) fail("expected an integer, found " + debug_form(t));
    std::int64_t v = to_i64(t.text);
    if (paren) eat(Kind::RParen);
    return v;
  }

  bool parse_bool() {
    std::string n = constructor();
    if (n == "True") return true;
    if (n == "False") return false;
    fail("expected a boolean, found '" + n + "'");
  }

  // Reads a bracketed list, calling `element` once for each item; the callback has to consume the
  // item and nothing beyond it. The empty list is handled first, because after a comma another
  // element is required: `[Space,]` fails inside the callback, at the bracket.
  template <class T, class Element>
  std::vector<T> list(Element element) {
    std::vector<T> out;
    eat(Kind::LBracket);
    if (eat_optional(Kind::RBracket)) return out;
    for (;;) {
      out.push_back(element());
      Token& t = advance();
      if (t.kind == Kind::Comma) continue;
      if (t.kind == Kind::RBracket) return out;
      fail("expected ',' or ']', found " + debug_form(t));
    }
  }

  // Runs one level of node nesting: bounded in depth, and on a grown stack when little is left.
  template <class F>
  auto nested(F&& f) {
    if (++depth_ > kMaxNesting)
      fail("nesting deeper than " + std::to_string(kMaxNesting) + " levels");
    auto v = brenk_base::stack::grow(f);
    // Skipped when f throws, which does no harm because a fault ends the whole parse.
    --depth_;
    return v;
  }

  // This and block() call each other: a block's content is again a list of blocks, with one level
  // of nested() for each step down.
  Blocks block_list() { return Blocks(list<Block>([&] { return block(); })); }
  Inlines inline_list() { return Inlines(list<Inline>([&] { return inline_node(); })); }
  std::vector<Blocks> block_lists() { return list<Blocks>([&] { return block_list(); }); }

  // Reads the form `Roruzu (Meta {unMeta = fromList [...]}) [...]`, with the metadata first and
  // the blocks after it. The parentheses around Meta may be missing.
  void whole_document(Document& doc) {
    eat_ident("Roruzu");
    bool paren = eat_optional(Kind::LParen);
    eat_ident("Meta");
    eat(Kind::LBrace);
    eat_ident("unMeta");
    eat(Kind::Equals);
    doc.meta = from_list();
    eat(Kind::RBrace);
    if (paren) eat(Kind::RParen);
    doc.blocks = block_list();
  }

  // Reads `fromList [("key", value), ...]`, used both for the document's metadata and for a nested
  // MetaMap.
  MetaMap from_list() {
    bool paren = eat_optional(Kind::LParen);
    eat_ident("fromList");
    auto entries = list<std::pair<std::string, MetaValue>>([&] {
      eat(Kind::LParen);
      std::string key = parse_string();
      eat(Kind::Comma);
      MetaValue v = meta_value();
      eat(Kind::RParen);
      return std::pair<std::string, MetaValue>(std::move(key), std::move(v));
    });
    if (paren) eat(Kind::RParen);
    MetaMap map;
    // Entries are stored in the order written, and a repeated key replaces the earlier value:
    // [("a", x), ("a", y)] keeps y.
    for (auto& [k, v] : entries) map.insert_or_assign(std::move(k), std::move(v));
    return map;
  }

  // MetaMap and MetaList lead back here, so nested() guards metadata in the same way as blocks.
  MetaValue meta_value() {
    return nested([&] {
      std::string n = constructor();
      auto kind = find_name(kMetaNames, n);
      if (!kind) fail_named("metadata value", n);
      switch (*kind) {
        case MetaName::Map: return MetaValue(from_list());
        case MetaName::List: return MetaValue(MetaList(list<MetaValue>([&] { return meta_value(); })));
        case MetaName::Bool: return MetaValue::boolean(parse_bool());
        case MetaName::String: return MetaValue::string(parse_string());
        case MetaName::Inlines: return MetaValue(inline_list());
        case MetaName::Blocks: return MetaValue(block_list());
      }
      return MetaValue();
    });
  }

  // Reads `("id",["class"],[("key","value")])`; these parentheses and all three parts are
  // required. The pairs are collected as a list, so unlike in from_list() a repeated key is not
  // folded at this point.
  Attr attr() {
    Attr a;
    eat(Kind::LParen);
    a.id = parse_string();
    eat(Kind::Comma);
    a.classes = list<std::string>([&] { return parse_string(); });
    eat(Kind::Comma);
    a.attrs = list<std::pair<std::string, std::string>>([&] {
      eat(Kind::LParen);
      std::string k = parse_string();
      eat(Kind::Comma);
      std::string v = parse_string();
      eat(Kind::RParen);
      return std::pair<std::string, std::string>(std::move(k), std::move(v));
    });
    eat(Kind::RParen);
    return a;
  }

  Target target() {
    Target t;
    eat(Kind::LParen);
    t.url = parse_string();
    eat(Kind::Comma);
    t.title = parse_string();
    eat(Kind::RParen);
    return t;
  }

  std::string format() {
    bool paren = eat_optional(Kind::LParen);
    eat_ident("Format");
    std::string f = parse_string();
    if (paren) eat(Kind::RParen);
    return f;
  }

  // For enumerations written as a bare name. `what` only words the message, as in: unknown
  // alignment 'Left'.
  template <class E, std::size_t N>
  E named(const NameTable<E, N>& table, std::string_view what) {
    std::string n = constructor();
    auto v = find_name(table, n);
    if (!v) fail_named(what, n);
    return *v;
  }

  Caption caption() {
    Caption c;
    bool paren = eat_optional(Kind::LParen);
    eat_ident("Caption");
    bool short_paren = eat_optional(Kind::LParen);
    const Token* t = at(0);
    // `Nothing` takes no argument, so the token is simply stepped over and the short caption keeps
    // its initial value. Otherwise `Just` must follow, with a list of inlines.
    if (t && t->kind == Kind::Ident && t->text == "Nothing") {
      ++pos_;
    } else {
      eat_ident("Just");
      c.short_caption = inline_list();
    }
    // Must come before the long caption is read: the inner parentheses enclose only the short
    // part, as in `Caption (Just [...]) [...]`.
    if (short_paren) eat(Kind::RParen);
    c.long_caption = block_list();
    if (paren) eat(Kind::RParen);
    return c;
  }

  ColWidth col_width() {
    std::string n = constructor();
    // The default width takes no number, so it returns before the optional parenthesis is looked
    // for.
    if (n == "ColWidthDefault") return ColWidth{};
    if (n != "ColWidth") fail_named("column width", n);
    bool paren = eat_optional(Kind::LParen);
    Token& t = advance();
    double w = 0;
    if (t.kind == Kind::Ident && (t.text == "NaN" || t.text == "Infinity")) {
      // The writer's spelling of widths that are not finite reads back as written.
      w = t.text == "NaN" ? std::numeric_limits<double>::quiet_NaN()
                          : std::numeric_limits<double>::infinity();
    } else if (t.kind == Kind::Num && t.text == "-Infinity") {
      // The lexer delivers this spelling as one Num token, whereas NaN and Infinity arrive as
      // identifiers; hence the two separate tests.
      w = -std::numeric_limits<double>::infinity();
    } else {
      if (t.kind != Kind::Num) fail("expected a number, found " + debug_form(t));
      // A Num token may still be malformed, as the lexer lets "1e" through; an empty result here
      // becomes a fault at that token.
      auto v = brenk_ast::codec::number::parse(t.text);
      if (!v) fail("invalid number '" + t.text + "': invalid float literal");
      w = *v;
    }
    if (paren) eat(Kind::RParen);
    return ColWidth{w};
  }

  ColSpec col_spec() {
    ColSpec cs;
    eat(Kind::LParen);
    cs.align = named(kAlignNames, "alignment");
    eat(Kind::Comma);
    cs.width = col_width();
    eat(Kind::RParen);
    return cs;
  }

  // The calls follow the written order of the arguments: attributes, alignment, row span, column
  // span, content. Arguments carry no labels, so swapping two calls would make valid input fail.
  Cell cell() {
    Cell c;
    bool paren = eat_optional(Kind::LParen);
    eat_ident("Cell");
    c.attr = attr();
    c.align = named(kAlignNames, "alignment");
    c.row_span = wrapped_integer("RowSpan");
    c.col_span = wrapped_integer("ColSpan");
    c.content = block_list();
    if (paren) eat(Kind::RParen);
    return c;
  }

  // [ ( ] Name integer [ ) ]
  std::int64_t wrapped_integer(std::string_view name) {
    // These parentheses enclose name and number together. parse_i64() allows a pair of its own, so
    // `(RowSpan (2))` reads as 2.
    bool paren = eat_optional(Kind::LParen);
    eat_ident(name);
    std::int64_t v = parse_i64();
    if (paren) eat(Kind::RParen);
    return v;
  }

  Row row() {
    Row r;
    bool paren = eat_optional(Kind::LParen);
    eat_ident("Row");
    r.attr = attr();
    r.cells = list<Cell>([&] { return cell(); });
    if (paren) eat(Kind::RParen);
    return r;
  }

  std::vector<Row> rows() { return list<Row>([&] { return row(); }); }

  // TableHead and TableFoot differ only in name, so the parts are returned as a pair and table()
  // builds the right type from them.
  std::pair<Attr, std::vector<Row>> head_or_foot(std::string_view name) {
    bool paren = eat_optional(Kind::LParen);
    eat_ident(name);
    Attr a = attr();
    std::vector<Row> rs = rows();
    if (paren) eat(Kind::RParen);
    return {std::move(a), std::move(rs)};
  }

  TableBody table_body() {
    TableBody b;
    bool paren = eat_optional(Kind::LParen);
    eat_ident("TableBody");
    b.attr = attr();
    b.row_head_columns = wrapped_integer("RowHeadColumns");
    // Two row lists follow one another with nothing to mark them: the first holds the body's own
    // head rows, the second its ordinary rows. An empty head must still be written as [].
    b.head = rows();
    b.body = rows();
    if (paren) eat(Kind::RParen);
    return b;
  }

  // Each part is required and read in the written order, with the foot after all the bodies. The
  // surrounding constructor name was already taken by block().
  Table table() {
    Table t;
    t.attr = attr();
    t.caption = caption();
    t.col_specs = list<ColSpec>([&] { return col_spec(); });
    auto [ha, hr] = head_or_foot("TableHead");
    t.head = TableHead{std::move(ha), std::move(hr)};
    t.bodies = list<TableBody>([&] { return table_body(); });
    auto [fa, fr] = head_or_foot("TableFoot");
    t.foot = TableFoot{std::move(fa), std::move(fr)};
    return t;
  }

  // Reads a triple such as (3,Decimal,Period): start number, style and delimiter.
  ListAttributes list_attributes() {
    ListAttributes la;
    eat(Kind::LParen);
    la.start = parse_i64();
    eat(Kind::Comma);
    la.style = named(kStyleNames, "list number style");
    eat(Kind::Comma);
    la.delim = named(kDelimNames, "list number delimiter");
    eat(Kind::RParen);
    return la;
  }

  // Takes the constructor name, then exactly the arguments that belong to it. The lambda states
  // its return type because the cases return different node types, each converted to Block.
  Block block() {
    return nested([&]() -> Block {
      std::string n = constructor();
      auto kind = find_name(kBlockNames, n);
      if (!kind) fail_named("block", n);
      switch (*kind) {
        case BlockName::Plain: return Plain{inline_list()};
        case BlockName::Para: return Para{inline_list()};
        case BlockName::LineBlock: return LineBlock{list<Inlines>([&] { return inline_list(); })};
        case BlockName::CodeBlock: {
          // Attributes stand before the text in the input, so they are taken in a statement of
          // their own before parse_string() moves the cursor on.
          Attr a = attr();
          return CodeBlock{.attr = std::move(a), .text = parse_string()};
        }
        case BlockName::RawBlock: {
          std::string f = format();
          return RawBlock{std::move(f), parse_string()};
        }
        case BlockName::BlockQuote: return BlockQuote{block_list()};
        case BlockName::OrderedList: {
          OrderedList l;
          l.list_attrs = list_attributes();
          l.items = block_lists();
          return l;
        }
        case BlockName::BulletList: return BulletList{block_lists()};
        case BlockName::DefinitionList:
          // Each item is a pair of the term and a list of definitions, every one of them a list of
          // blocks: `([Str "t"],[[Para []]])` has one definition.
          return DefinitionList{list<DefinitionItem>([&] {
            DefinitionItem it;
            eat(Kind::LParen);
            it.term = inline_list();
            eat(Kind::Comma);
            it.definitions = block_lists();
            eat(Kind::RParen);
            return it;
          })};
        case BlockName::Header: {
          Header h;
          // The level is stored as written, without a check of its range.
          h.level = parse_i64();
          h.attr = attr();
          h.content = inline_list();
          return h;
        }
        case BlockName::HorizontalRule: return HorizontalRule{};
        case BlockName::Table: return TableBlock{table()};
        case BlockName::Figure: {
          Figure f;
          f.attr = attr();
          f.caption = caption();
          f.content = block_list();
          return f;
        }
        case BlockName::Div: {
          Div d;
          d.attr = attr();
          d.content = block_list();
          return d;
        }
      }
      // Each enumerator returns in the switch; this gives the lambda a value on the path after it.
      return HorizontalRule{};
    });
  }

  Citation citation() {
    Citation c;
    bool paren = eat_optional(Kind::LParen);
    eat_ident("Citation");
    eat(Kind::LBrace);
    // Fields may come in any order, and one left out keeps the default of Citation. A field
    // written twice takes its last value. At least one is needed, since the loop begins by
    // demanding a name: `Citation {}` fails at the closing brace.
    for (;;) {
      std::string n = constructor();
      auto field = find_name(kCitationFields, n);
      if (!field) fail_named("citation field", n);
      eat(Kind::Equals);
      switch (*field) {
        case CitationField::Id: c.id = parse_string(); break;
        case CitationField::Prefix: c.prefix = inline_list(); break;
        case CitationField::Suffix: c.suffix = inline_list(); break;
        case CitationField::Mode: c.mode = named(kModeNames, "citation mode"); break;
        case CitationField::NoteNum: c.note_num = parse_i64(); break;
        case CitationField::Hash: c.hash = parse_i64(); break;
      }
      Token& t = advance();
      if (t.kind == Kind::Comma) continue;
      // The `break` stands outside the field switch, so it leaves the loop; the ones in the cases
      // above only end the switch.
      if (t.kind == Kind::RBrace) break;
      fail("expected ',' or '}', found " + debug_form(t));
    }
    if (paren) eat(Kind::RParen);
    return c;
  }

  // The counterpart of block() for inlines, sharing its depth counter. The two recurse into each
  // other, because a Note holds blocks and blocks hold inlines.
  Inline inline_node() {
    return nested([&]() -> Inline {
      std::string n = constructor();
      auto kind = find_name(kInlineNames, n);
      if (!kind) fail_named("inline", n);
      switch (*kind) {
        case InlineName::Str: return Str{parse_string()};
        case InlineName::Emph: return Emph{inline_list()};
        case InlineName::Underline: return Underline{inline_list()};
        case InlineName::Strong: return Strong{inline_list()};
        case InlineName::Strikeout: return Strikeout{inline_list()};
        case InlineName::Superscript: return Superscript{inline_list()};
        case InlineName::Subscript: return Subscript{inline_list()};
        case InlineName::SmallCaps: return SmallCaps{inline_list()};
        case InlineName::Quoted: {
          // The quote type is a constructor name of its own, written before the content: `Quoted
          // DoubleQuote [...]`. With two choices it is compared directly instead of through a
          // table.
          std::string q = constructor();
          Quoted node;
          if (q == "SingleQuote") node.quote_type = QuoteType::SingleQuote;
          else if (q == "DoubleQuote") node.quote_type = QuoteType::DoubleQuote;
          else fail_named("quote type", q);
          node.content = inline_list();
          return node;
        }
        case InlineName::Cite: {
          Cite c;
          // All citations come first, followed by the inlines shown for the group as a whole.
          c.citations() = list<Citation>([&] { return citation(); });
          c.content = inline_list();
          return c;
        }
        case InlineName::Code: {
          Attr a = attr();
          return Code{std::move(a), parse_string()};
        }
        // This and the two names after it take no arguments, so the next token already belongs to
        // the enclosing list.
        case InlineName::Space: return Space{};
        case InlineName::SoftBreak: return SoftBreak{};
        case InlineName::LineBreak: return LineBreak{};
        case InlineName::Math: {
          std::string m = constructor();
          Math node;
          if (m == "InlineMath") node.math_type() = MathType::InlineMath;
          else if (m == "DisplayMath") node.math_type() = MathType::DisplayMath;
          else fail_named("math type", m);
          node.text() = parse_string();
          return node;
        }
        case InlineName::RawInline: {
          std::string f = format();
          return RawInline{std::move(f), parse_string()};
        }
        case InlineName::Link:
        case InlineName::Image: {
          // Link and Image have the same arguments in the same order, so they are read once and
          // only the node type differs. The locals fix the order: attributes, content, then the
          // target pair.
          Attr a = attr();
          Inlines content = inline_list();
          Target t = target();
          if (*kind == InlineName::Link)
            return Link{std::move(a), std::move(content), std::move(t)};
          return Image{std::move(a), std::move(content), std::move(t)};
        }
        case InlineName::Note: return Note{block_list()};
        case InlineName::Span: {
          Attr a = attr();
          return Span{.attr = std::move(a), .content = inline_list()};
        }
      }
      return Space{};
    });
  }
};

}  // namespace

ast::Document NativeReader::read(std::string_view text, const brenk_core::ReaderOptions&) const {
  // Tokenizing stays outside the try block: its faults already leave as parse errors with a
  // position. The parser is declared here so that the handler can ask it for the offset. The
  // text's size serves as the position when tokens run out.
  Parser parser(tokenize(text), text.size());
  try {
    return parser.document();
  } catch (const Fault& f) {
    throw parse_error(text, parser.fault_offset(), f.message);
  }
}

}  // namespace brenk_readers::native
