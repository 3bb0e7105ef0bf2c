// The intermediate blocks that the Markdown block parser hands to the resolver: the block
// structure is final, but every leaf still holds its raw inline text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ast/ast.hpp"
#include "readers/commonmark/ir_memory.hpp"

namespace brenk_readers::commonmark {

namespace ast = brenk_ast::ast;

// One link reference definition; the label is the key of the map that holds it.
struct LinkDef {
  std::string destination;
  std::string title;
  bool operator==(const LinkDef&) const = default;
};

// Normalised label -> definition; the first definition of a label wins.
using LinkDefs = std::map<std::string, LinkDef>;
// Example label -> its number in the document-wide example numbering.
using ExampleLabels = std::map<std::string, std::int32_t>;

// Tables whose grammar lives with the table parsers; the block parser only carries them.
struct GridTable;
struct TextTable;

// The lists of the intermediate blocks (see ir_memory.hpp).
template <class T>
using IrVector = std::vector<T, IrAllocator<T>>;

struct IrBlock;
using IrBlocks = IrVector<IrBlock>;
// A list's items, or a definition's blocks.
using IrItems = IrVector<IrBlocks>;

struct IrDefItem {
  std::string term;
  IrItems definitions;
};

// The text of a paragraph: a string of its own, or a view of the input, which outlives the
// blocks, when the text is an unchanged run of it.
class LeafText {
 public:
  LeafText() = default;
  LeafText(std::string text) : own_(std::move(text)) {}  // NOLINT: implicit on purpose
  static LeafText view_of(std::string_view text) {
    LeafText t;
    t.data_ = text.data();
    t.size_ = text.size();
    return t;
  }
  std::string_view view() const { return data_ ? std::string_view(data_, size_) : std::string_view(own_); }
  // The text as a string of its own, made from the view first.
  std::string& own() {
    if (data_) {
      own_.assign(data_, size_);
      data_ = nullptr;
    }
    return own_;
  }

 private:
  std::string own_;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

namespace ir {
struct Paragraph { LeafText text; };
struct Plain { LeafText text; };
struct Heading { std::int64_t level = 1; std::string text; };
struct CodeBlock { ast::Attr attr; std::string text; };
struct HtmlBlock { std::string text; };
struct RawBlock { std::string format; std::string text; };
struct ThematicBreak {};
struct Div { ast::Attr attr; IrBlocks blocks; };
struct BlockQuote { IrBlocks blocks; };
struct LineBlock { std::vector<std::string> lines; };
struct DefinitionList { IrVector<IrDefItem> items; };
struct BulletList { IrItems items; };
struct OrderedList { ast::ListAttributes attrs; IrItems items; };
// The cells of a pipe table are parts of one text, the header row first and then each body row,
// as many cells per row as there are alignments.
struct PipeTable {
  struct Cell {
    std::size_t offset = 0;
    std::size_t size = 0;
  };
  std::vector<ast::Alignment> alignments;
  std::string text;
  std::vector<Cell> cells;
  ast::Attr attr;
  std::optional<std::string> caption;
  std::string_view cell(std::size_t i) const {
    return std::string_view(text).substr(cells[i].offset, cells[i].size);
  }
};
struct GridTableRef {
  std::shared_ptr<GridTable> table;
  ast::Attr attr;
  std::optional<std::string> caption;
};
struct TextTableRef {
  std::shared_ptr<TextTable> table;
  ast::Attr attr;
  std::optional<std::string> caption;
};
}  // namespace ir

// A rare, large block kept out of line (in the blocks' own memory, see ir_memory.hpp), so that
// the common blocks stay a few words each. Built implicitly from the block it holds; reached
// through * and ->.
template <class T>
class Boxed {
 public:
  Boxed(T value) : p_(make(std::move(value))) {}  // NOLINT: implicit on purpose
  Boxed(const Boxed& other) : p_(make(*other.p_)) {}
  Boxed(Boxed&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  Boxed& operator=(const Boxed& other) {
    if (this != &other) {
      T* fresh = make(*other.p_);
      drop();
      p_ = fresh;
    }
    return *this;
  }
  Boxed& operator=(Boxed&& other) noexcept {
    if (this != &other) {
      drop();
      p_ = other.p_;
      other.p_ = nullptr;
    }
    return *this;
  }
  ~Boxed() { drop(); }
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_; }
  const T* operator->() const { return p_; }

 private:
  template <class... A>
  static T* make(A&&... a) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    void* m = ir_memory::allocate(sizeof(T));
    try {
      return ::new (m) T(std::forward<A>(a)...);
    } catch (...) {
      ir_memory::deallocate(m, sizeof(T));
      throw;
    }
  }
  void drop() noexcept {
    if (p_) {
      p_->~T();
      ir_memory::deallocate(p_, sizeof(T));
      p_ = nullptr;
    }
  }

  T* p_ = nullptr;
};

struct IrBlock {
  using Variant = std::variant<ir::Paragraph, ir::Plain, ir::Heading, Boxed<ir::CodeBlock>,
                               ir::HtmlBlock, Boxed<ir::RawBlock>, ir::ThematicBreak, Boxed<ir::Div>,
                               ir::BlockQuote, ir::LineBlock, ir::DefinitionList, ir::BulletList,
                               ir::OrderedList, Boxed<ir::PipeTable>, Boxed<ir::GridTableRef>,
                               Boxed<ir::TextTableRef>>;
  Variant v;
};

// The blocks of a body in runs: those given up while the parser reads on come in runs of a
// bounded size, so that each run can go as soon as its blocks are resolved; the blocks built at
// the end are the last run.
struct IrBody {
  std::vector<IrBlocks> runs;
  template <class F>
  void for_each(F&& f) {
    for (IrBlocks& run : runs)
      for (IrBlock& b : run) f(b);
  }
};

// Everything the block parser produces for one body.
struct ParsedBlocks {
  IrBody body;
  LinkDefs link_defs;
  std::map<std::string, IrBlocks> notes;
  ExampleLabels examples;
};

}  // namespace brenk_readers::commonmark
