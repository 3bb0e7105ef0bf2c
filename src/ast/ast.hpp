// The document tree: every reader builds a Document, every writer walks one.
//
// Nodes are plain aggregates inside two closed sum types, Block and Inline. A few kinds (Code,
// Math, RawInline, Link, Image, Cite, RawBlock) keep their larger parts in one box behind
// accessors, so that an Inline stays five words and a Block six. Children are held by value in
// List<T>, whose destructor takes the tree apart without recursion and whose copy and
// comparison move to a fresh stack segment when the current one runs low, so trees of any depth
// can be copied, compared and dropped safely.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <type_traits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brenk_ast::ast {

// Text fields of the tree. std::string keeps short contents inline (small-string optimisation).
using Text = std::string;

// A value-semantic owning pointer that keeps large, mostly empty parts (attributes, targets,
// captions, tables) out of line so that Block and Inline stay a few words large. An empty Box
// stands for a default-constructed T and costs no allocation.
template <class T>
class Box {
 public:
  Box() = default;
  Box(const T& v) { if (!(v == T{})) p_ = std::make_unique<T>(v); }            // NOLINT
  Box(T&& v) { if (!(v == T{})) p_ = std::make_unique<T>(std::move(v)); }      // NOLINT
  Box(const Box& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  Box& operator=(T v) { *this = Box(std::move(v)); return *this; }
  ~Box() = default;

  const T& get() const { return p_ ? *p_ : empty(); }
  const T& operator*() const { return get(); }
  const T* operator->() const { return &get(); }
  // Mutable access allocates the part on first use.
  T& mut() {
    if (!p_) p_ = std::make_unique<T>();
    return *p_;
  }
  bool is_default() const { return !p_; }
  friend bool operator==(const Box& a, const Box& b) { return a.get() == b.get(); }

 private:
  static const T& empty() {
    static const T kEmpty{};
    return kEmpty;
  }
  std::unique_ptr<T> p_;
};

struct Block;
struct Inline;
struct MetaValue;

// Storage of node lists: taken from the conversion's own region while a conversion runs on
// this thread (see tree_memory.hpp), from the heap otherwise.
namespace tree_memory {
void* allocate(std::size_t bytes);
void deallocate(void* p, std::size_t bytes) noexcept;
}  // namespace tree_memory

template <class T>
struct ListAllocator {
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using is_always_equal = std::true_type;
  ListAllocator() = default;
  template <class U>
  ListAllocator(const ListAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / 2 / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(tree_memory::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { tree_memory::deallocate(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const ListAllocator<U>&) const noexcept { return true; }
};

// An owning list of nodes. Dropping a list never recurses over the depth of the tree; copying
// and comparing run on a grown stack when little remains.
template <class T>
class List : public std::vector<T, ListAllocator<T>> {
 public:
  using Base = std::vector<T, ListAllocator<T>>;
  using Base::Base;
  List() = default;
  List(const List& o);
  List(List&& o) noexcept = default;
  List(std::vector<T>&& v)  // NOLINT
      : Base(std::make_move_iterator(v.begin()), std::make_move_iterator(v.end())) {}
  List& operator=(const List& o);
  List& operator=(List&& o) noexcept;
  ~List();
  friend bool operator==(const List& a, const List& b) { return equal_lists(a, b); }

 private:
  static bool equal_lists(const List& a, const List& b);
};

using Inlines = List<Inline>;
using Blocks = List<Block>;

struct Attr {
  Text id;
  std::vector<Text> classes;
  std::vector<std::pair<Text, Text>> attrs;
  bool empty() const { return id.empty() && classes.empty() && attrs.empty(); }
  bool operator==(const Attr&) const = default;
};

struct Target {
  Text url;
  Text title;
  bool operator==(const Target&) const = default;
};

using Format = Text;

enum class QuoteType : std::uint8_t { SingleQuote, DoubleQuote };
enum class MathType : std::uint8_t { InlineMath, DisplayMath };
enum class CitationMode : std::uint8_t { AuthorInText, SuppressAuthor, NormalCitation };
enum class ListNumberStyle : std::uint8_t {
  DefaultStyle, Example, Decimal, LowerRoman, UpperRoman, LowerAlpha, UpperAlpha
};
enum class ListNumberDelimiter : std::uint8_t { DefaultDelim, Period, OneParen, TwoParens };
enum class Alignment : std::uint8_t { AlignLeft, AlignRight, AlignCenter, AlignDefault };

struct Citation {
  Text id;
  Inlines prefix;
  Inlines suffix;
  CitationMode mode = CitationMode::NormalCitation;
  std::int64_t note_num = 0;
  std::int64_t hash = 0;
  bool operator==(const Citation&) const;
};

struct ListAttributes {
  std::int64_t start = 1;
  ListNumberStyle style = ListNumberStyle::DefaultStyle;
  ListNumberDelimiter delim = ListNumberDelimiter::DefaultDelim;
  bool operator==(const ListAttributes&) const = default;
};

struct Caption {
  std::optional<Inlines> short_caption;
  Blocks long_caption;
  bool operator==(const Caption&) const;
};

// A column width: a fraction of the text width, or absent for ColWidthDefault.
struct ColWidth {
  std::optional<double> width;
  bool is_default() const { return !width.has_value(); }
  bool operator==(const ColWidth&) const = default;
};

struct ColSpec {
  Alignment align = Alignment::AlignDefault;
  ColWidth width;
  bool operator==(const ColSpec&) const = default;
};

struct Cell {
  Attr attr;
  Alignment align = Alignment::AlignDefault;
  std::int64_t row_span = 1;
  std::int64_t col_span = 1;
  Blocks content;
  bool operator==(const Cell&) const;
};

struct Row {
  Attr attr;
  std::vector<Cell> cells;
  bool operator==(const Row&) const;
};

struct TableHead {
  Attr attr;
  std::vector<Row> rows;
  bool operator==(const TableHead&) const;
};

struct TableBody {
  Attr attr;
  std::int64_t row_head_columns = 0;
  std::vector<Row> head;
  std::vector<Row> body;
  bool operator==(const TableBody&) const;
};

struct TableFoot {
  Attr attr;
  std::vector<Row> rows;
  bool operator==(const TableFoot&) const;
};

struct Table {
  Attr attr;
  Caption caption;
  std::vector<ColSpec> col_specs;
  TableHead head;
  std::vector<TableBody> bodies;
  TableFoot foot;
  bool operator==(const Table&) const;
};

// ---- Inline nodes ---------------------------------------------------------------------------

struct Str { Text text; bool operator==(const Str&) const = default; };
struct Emph { Inlines content; bool operator==(const Emph&) const; };
struct Underline { Inlines content; bool operator==(const Underline&) const; };
struct Strong { Inlines content; bool operator==(const Strong&) const; };
struct Strikeout { Inlines content; bool operator==(const Strikeout&) const; };
struct Superscript { Inlines content; bool operator==(const Superscript&) const; };
struct Subscript { Inlines content; bool operator==(const Subscript&) const; };
struct SmallCaps { Inlines content; bool operator==(const SmallCaps&) const; };
struct Quoted {
  QuoteType quote_type = QuoteType::DoubleQuote;
  Inlines content;
  bool operator==(const Quoted&) const;
};
// The citations live out of line: a Cite is rare, and its list would make every Inline larger.
struct Cite {
  Cite() = default;
  Cite(std::vector<Citation> citations, Inlines content);
  const std::vector<Citation>& citations() const { return *citations_; }
  std::vector<Citation>& citations() { return citations_.mut(); }
  Inlines content;
  bool operator==(const Cite&) const;

 private:
  Box<std::vector<Citation>> citations_;
};
// Code and Math keep their parts in one box, and Link and Image their attributes and target, so
// that no alternative of Inline outgrows a string.
struct CodeParts {
  Attr attr;
  Text text;
  bool operator==(const CodeParts&) const = default;
};
struct Code {
  Code() = default;
  Code(Attr attr, Text text) : parts_(CodeParts{std::move(attr), std::move(text)}) {}
  const Attr& attr() const { return parts_->attr; }
  const Text& text() const { return parts_->text; }
  Attr& attr() { return parts_.mut().attr; }
  Text& text() { return parts_.mut().text; }
  bool operator==(const Code&) const = default;

 private:
  Box<CodeParts> parts_;
};
struct Space { bool operator==(const Space&) const = default; };
struct SoftBreak { bool operator==(const SoftBreak&) const = default; };
struct LineBreak { bool operator==(const LineBreak&) const = default; };
struct MathParts {
  MathType math_type = MathType::InlineMath;
  Text text;
  bool operator==(const MathParts&) const = default;
};
struct Math {
  Math() = default;
  Math(MathType math_type, Text text) : parts_(MathParts{math_type, std::move(text)}) {}
  MathType math_type() const { return parts_->math_type; }
  const Text& text() const { return parts_->text; }
  MathType& math_type() { return parts_.mut().math_type; }
  Text& text() { return parts_.mut().text; }
  bool operator==(const Math&) const = default;

 private:
  Box<MathParts> parts_;
};
// The format and text of raw content, kept out of line by RawInline and RawBlock.
struct RawContent {
  Format format;
  Text text;
  bool operator==(const RawContent&) const = default;
};

struct RawInline {
  RawInline() = default;
  RawInline(Format format, Text text) : raw_(RawContent{std::move(format), std::move(text)}) {}
  const Format& format() const { return raw_->format; }
  const Text& text() const { return raw_->text; }
  Format& format() { return raw_.mut().format; }
  Text& text() { return raw_.mut().text; }
  bool operator==(const RawInline&) const = default;

 private:
  Box<RawContent> raw_;
};
struct LinkParts {
  Attr attr;
  Target target;
  bool operator==(const LinkParts&) const = default;
};
struct Link {
  Link() = default;
  Link(Attr attr, Inlines content, Target target)
      : content(std::move(content)), parts_(LinkParts{std::move(attr), std::move(target)}) {}
  const Attr& attr() const { return parts_->attr; }
  const Target& target() const { return parts_->target; }
  Attr& attr() { return parts_.mut().attr; }
  Target& target() { return parts_.mut().target; }
  Inlines content;
  bool operator==(const Link&) const;

 private:
  Box<LinkParts> parts_;
};
struct Image {
  Image() = default;
  Image(Attr attr, Inlines content, Target target)
      : content(std::move(content)), parts_(LinkParts{std::move(attr), std::move(target)}) {}
  const Attr& attr() const { return parts_->attr; }
  const Target& target() const { return parts_->target; }
  Attr& attr() { return parts_.mut().attr; }
  Target& target() { return parts_.mut().target; }
  Inlines content;
  bool operator==(const Image&) const;

 private:
  Box<LinkParts> parts_;
};
struct Note { Blocks content; bool operator==(const Note&) const; };
struct Span {
  Box<Attr> attr;
  Inlines content;
  bool operator==(const Span&) const;
};

struct Inline {
  using Variant = std::variant<Str, Emph, Underline, Strong, Strikeout, Superscript, Subscript,
                               SmallCaps, Quoted, Cite, Code, Space, SoftBreak, LineBreak, Math,
                               RawInline, Link, Image, Note, Span>;
  Variant v;

  Inline();
  template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Inline>>>
  Inline(T&& node) : v(std::forward<T>(node)) {}  // NOLINT
  Inline(const Inline&);
  Inline(Inline&&) noexcept;
  Inline& operator=(const Inline&);
  Inline& operator=(Inline&&) noexcept;
  ~Inline();
  bool operator==(const Inline&) const;

  template <class T> bool is() const { return std::holds_alternative<T>(v); }
  template <class T> T& as() { return std::get<T>(v); }
  template <class T> const T& as() const { return std::get<T>(v); }
  template <class T> T* get_if() { return std::get_if<T>(&v); }
  template <class T> const T* get_if() const { return std::get_if<T>(&v); }
};

// Every node of a document is an Inline or a Block: keeping them small keeps the tree in cache.
static_assert(sizeof(Inline) <= 40, "an Inline must stay within 40 bytes");

// ---- Block nodes ----------------------------------------------------------------------------

struct Plain { Inlines content; bool operator==(const Plain&) const; };
struct Para { Inlines content; bool operator==(const Para&) const; };
struct LineBlock { std::vector<Inlines> lines; bool operator==(const LineBlock&) const; };
struct CodeBlock {
  Box<Attr> attr;
  Text text;
  bool operator==(const CodeBlock&) const = default;
};
struct RawBlock {
  RawBlock() = default;
  RawBlock(Format format, Text text) : raw_(RawContent{std::move(format), std::move(text)}) {}
  const Format& format() const { return raw_->format; }
  const Text& text() const { return raw_->text; }
  Format& format() { return raw_.mut().format; }
  Text& text() { return raw_.mut().text; }
  bool operator==(const RawBlock&) const = default;

 private:
  Box<RawContent> raw_;
};
struct BlockQuote { Blocks content; bool operator==(const BlockQuote&) const; };
struct OrderedList {
  ListAttributes list_attrs;
  std::vector<Blocks> items;
  bool operator==(const OrderedList&) const;
};
struct BulletList { std::vector<Blocks> items; bool operator==(const BulletList&) const; };
struct DefinitionItem {
  Inlines term;
  std::vector<Blocks> definitions;
  bool operator==(const DefinitionItem&) const;
};
struct DefinitionList {
  std::vector<DefinitionItem> items;
  bool operator==(const DefinitionList&) const;
};
struct Header {
  std::int64_t level = 1;
  Box<Attr> attr;
  Inlines content;
  bool operator==(const Header&) const;
};
struct HorizontalRule { bool operator==(const HorizontalRule&) const = default; };
struct TableBlock {
  Box<Table> table;
  bool operator==(const TableBlock&) const;
};
struct Figure {
  Box<Attr> attr;
  Box<Caption> caption;
  Blocks content;
  bool operator==(const Figure&) const;
};
struct Div {
  Box<Attr> attr;
  Blocks content;
  bool operator==(const Div&) const;
};

struct Block {
  using Variant = std::variant<Plain, Para, LineBlock, CodeBlock, RawBlock, BlockQuote,
                               OrderedList, BulletList, DefinitionList, Header, HorizontalRule,
                               TableBlock, Figure, Div>;
  Variant v;

  Block();
  template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Block>>>
  Block(T&& node) : v(std::forward<T>(node)) {}  // NOLINT
  Block(const Block&);
  Block(Block&&) noexcept;
  Block& operator=(const Block&);
  Block& operator=(Block&&) noexcept;
  ~Block();
  bool operator==(const Block&) const;

  template <class T> bool is() const { return std::holds_alternative<T>(v); }
  template <class T> T& as() { return std::get<T>(v); }
  template <class T> const T& as() const { return std::get<T>(v); }
  template <class T> T* get_if() { return std::get_if<T>(&v); }
  template <class T> const T* get_if() const { return std::get_if<T>(&v); }
};

static_assert(sizeof(Block) <= 48, "a Block must stay within 48 bytes");

// ---- Metadata -------------------------------------------------------------------------------

using MetaMap = std::map<Text, MetaValue>;
using MetaList = List<MetaValue>;
struct MetaValue {
  // MetaMap, MetaList, MetaBool, MetaString, MetaInlines, MetaBlocks
  using Variant = std::variant<MetaMap, MetaList, bool, Text, Inlines, Blocks>;
  enum Kind : std::uint8_t { kMap, kList, kBool, kString, kInlines, kBlocks };
  Variant v;

  MetaValue();
  template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, MetaValue>>>
  MetaValue(T&& x) : v(std::forward<T>(x)) {}  // NOLINT
  MetaValue(const MetaValue&);
  MetaValue(MetaValue&&) noexcept;
  MetaValue& operator=(const MetaValue&);
  MetaValue& operator=(MetaValue&&) noexcept;
  ~MetaValue();
  bool operator==(const MetaValue&) const;

  Kind kind() const { return static_cast<Kind>(v.index()); }
  static MetaValue string(Text s) { MetaValue m; m.v.emplace<kString>(std::move(s)); return m; }
  static MetaValue boolean(bool b) { MetaValue m; m.v.emplace<kBool>(b); return m; }
  const MetaMap* map() const { return std::get_if<kMap>(&v); }
  const MetaList* list() const { return std::get_if<kList>(&v); }
  const bool* boolean_value() const { return std::get_if<kBool>(&v); }
  const Text* string_value() const { return std::get_if<kString>(&v); }
  const Inlines* inlines() const { return std::get_if<kInlines>(&v); }
  const Blocks* blocks() const { return std::get_if<kBlocks>(&v); }
};

struct ApiVersion {
  std::vector<std::uint32_t> numbers;
  static ApiVersion default_version() { return ApiVersion{{1, 23, 1, 2}}; }
  bool operator==(const ApiVersion&) const = default;
};

struct Document {
  ApiVersion api_version = ApiVersion::default_version();
  MetaMap meta;
  Blocks blocks;
  bool operator==(const Document&) const;
};

// ---- Shared helpers -------------------------------------------------------------------------

std::string to_plain_text(const Inlines& inlines);
void push_plain_text(const Inlines& inlines, std::string& out);
Inlines to_plain_inlines(const Inlines& inlines);
void push_plain_inlines(const Inlines& inlines, Inlines& out);
std::string slug(std::string_view text);
std::string slug_gfm(std::string_view text);

// Overload set for std::visit.
template <class... Fs>
struct overloaded : Fs... { using Fs::operator()...; };
template <class... Fs>
overloaded(Fs...) -> overloaded<Fs...>;

}  // namespace brenk_ast::ast
