// The Markdown block parser: lines are fed one by one into a tree of open and closed nodes,
// which is then walked once into intermediate blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "core/extensions.hpp"
#include "readers/commonmark/child_ids.hpp"
#include "readers/commonmark/cursor.hpp"
#include "readers/commonmark/html_depth_index.hpp"
#include "readers/commonmark/ir.hpp"
#include "readers/commonmark/page_alloc.hpp"

namespace brenk_readers::commonmark::block {

// No block opens inside a container this deep; the rest of the line is paragraph text.
inline constexpr std::uint32_t kMaxOpenDepth = 128;

// The collected lines of a text table: views of the input or of text the parser keeps until it
// is done. Lines handed back by a table that did not use them all can open a table again; that
// table takes over the same vector instead of collecting the rest line by line once more.
struct TableLines {
  static constexpr std::size_t kNone = SIZE_MAX;
  std::vector<std::string_view> lines;
  std::size_t first = 0;             // the node's own lines are lines[first..]
  std::size_t last_blank = kNone;    // index of the last blank line
  std::size_t last_filled = kNone;   // index of the last line that is not blank
  std::size_t last_closer = kNone;   // index of the last line that might close a div or element
  std::size_t last_indented = kNone; // index of the last line starting with a space or tab
  std::span<const std::string_view> own() const {
    return std::span<const std::string_view>(lines).subspan(std::min(first, lines.size()));
  }
  void push(std::string_view line, bool blank);
  // Records line k's kind in the marks (lines are looked at in increasing order).
  void mark(std::size_t k, bool blank);
};

enum class Kind : std::uint8_t {
  Document, BlockQuote, List, ListItem, NoteDefinition, FencedDiv, Paragraph, LineBlock,
  DefinitionList, DefinitionItem, Definition, Heading, IndentedCode, FencedCode, HtmlBlock,
  RawHtml, HtmlElement, RawTex, ThematicBreak, TextTable,
};

bool is_block_container(Kind k);
bool is_continuation_container(Kind k);
bool is_line_refusing(Kind k);

using NodeId = std::uint32_t;

// One node; the fields marked with a kind belong to that kind. Wide fields come first, so the
// node packs without gaps.
struct Node {
  ChildIds children;
  // The text of a leaf. A paragraph, fenced code or HTML block whose lines follow one another
  // unchanged in the input, or a heading of one line, keeps a view of them instead (span,
  // span_size: see text_view), and text stays empty.
  std::string owned_text;
  union {
    std::int64_t start = 1;  // List
    const char* span;        // Paragraph, FencedCode, HtmlBlock, Heading, while spanned
  };
  union {
    std::size_t content_indent = 0;  // ListItem, Definition
    std::size_t span_size;           // while spanned
  };
  std::size_t fence_length = 0;    // FencedDiv, FencedCode
  // RawHtml, HtmlElement (open elements of the tag); RawTex (nesting of the environment)
  std::size_t tag_depth = 0;
  NodeId parent = 0;
  std::uint32_t first_indent = 0;
  std::uint32_t depth = 0;
  // Markdown mode: a failed underline check ran into an unterminated label or title; until a
  // character that could end one ("[", "]", quotes, ")") is added after this offset, the
  // answer stays the same.
  std::uint32_t setext_recheck_from = 0;
  // The small fields are as narrow as their values (a node per block of a long document).
  std::int32_t level = 1;          // Heading: 1 to 6
  std::uint8_t fence_indent = 0;   // FencedDiv, FencedCode: below 4 columns
  std::uint8_t html_kind = 0;      // HtmlBlock: 1 to 7
  Kind kind = Kind::Document;
  // List
  char marker = 0;
  ast::ListNumberStyle style = ast::ListNumberStyle::DefaultStyle;
  ast::ListNumberDelimiter delimiter = ast::ListNumberDelimiter::DefaultDelim;
  char fence_char = 0;  // FencedDiv, FencedCode
  bool open = true;
  // Flags of one bit each.
  bool plain : 1 = false;
  bool ends_blank : 1 = false;
  bool table_rows : 1 = false;
  // Markdown mode: the text after the definitions at the start of this paragraph is known to
  // span several lines however the paragraph grows, so it can never take a setext underline.
  bool setext_multiline : 1 = false;
  bool not_table : 1 = false;  // its first two lines open no pipe table, so no later line can
  bool not_grid : 1 = false;   // it holds a line that is no grid-table row
  // TextTable: whether its first line, and its last non-blank line so far, are dash lines.
  bool first_line_dash : 1 = false;
  bool last_line_dash : 1 = false;
  bool bullet : 1 = false;   // List
  bool native : 1 = false;   // HtmlElement
  bool tighten : 1 = false;  // HtmlElement
  bool tight : 1 = false;    // DefinitionItem
  bool spanned : 1 = false;  // its text is the view at span

  // The text fields of a few kinds, kept out of line so the arena of ordinary nodes stays small;
  // the larger ones of the rarer kinds are out of line again, made on first use, so that a
  // document of many notes or fenced blocks holds a small part for each.
  struct Extra {
    std::optional<std::string> label;  // ListItem (example label), NoteDefinition
    std::string info;                  // FencedCode
    std::string tag;                   // RawHtml, HtmlElement; RawTex (environment)
    std::string term;                  // DefinitionItem
    struct HtmlTexts {
      std::string open_text;
      std::string close_text;
    };
    std::unique_ptr<ast::Attr> attr_;        // FencedDiv, HtmlElement
    std::unique_ptr<HtmlTexts> html_;        // HtmlElement
    std::unique_ptr<TableLines> table_;      // TextTable, until it is finalized with a used part
    ast::Attr& attr() { return made(attr_); }
    HtmlTexts& html() { return made(html_); }
    TableLines& table() { return made(table_); }
    const ast::Attr& attr() const { return seen(attr_); }
    const HtmlTexts& html() const { return seen(html_); }
    const TableLines& table() const { return seen(table_); }

   private:
    template <class T>
    static T& made(std::unique_ptr<T>& p) {
      if (!p) p = std::make_unique<T>();
      return *p;
    }
    template <class T>
    static const T& seen(const std::unique_ptr<T>& p) {
      static const T kNone{};
      return p ? *p : kNone;
    }
  };
  std::unique_ptr<Extra> extra;

  std::string_view text_view() const {
    return spanned ? std::string_view(span, span_size) : std::string_view(owned_text);
  }
  // The text as a string of the node's own, made from the view first.
  std::string& text_own() {
    if (spanned) {
      spanned = false;
      owned_text.assign(span, span_size);
      start = 1;
      content_indent = 0;
    }
    return owned_text;
  }
  void drop_text_prefix(std::size_t k) {
    if (spanned) {
      span += k;
      span_size -= k;
    } else {
      owned_text.erase(0, k);
    }
  }
  void set_text(std::string t) {
    if (spanned) {
      spanned = false;
      start = 1;
      content_indent = 0;
    }
    owned_text = std::move(t);
  }

  Extra& ex() {
    if (!extra) extra = std::make_unique<Extra>();
    return *extra;
  }
  const Extra& ex() const {
    static const Extra kNone;
    return extra ? *extra : kNone;
  }
};
// A long document holds a node per block and per list item while it is read.
static_assert(sizeof(Node) <= 128, "a block node stays within 128 bytes");

struct Fence {
  std::string info;
  std::size_t fence_length = 0;
  std::size_t indent = 0;
  char fence_char = 0;
};

// Lines that could close a fence, with a query for "a long enough close after line i".
// Entries keep lines increasing and lengths strictly decreasing: a close is only useful when
// no later close is at least as long.
class CloseStaircase {
 public:
  void add(std::size_t line, std::size_t length);
  bool any_after(std::size_t line, std::size_t min_length) const;

 private:
  std::vector<std::pair<std::size_t, std::size_t>> steps_;
};

enum class ContinueResult { Continued, Consumed, NotMatched };

using Lines = std::span<const std::string_view>;
// The lines of a whole body, without their line feeds. The list takes pages of its own: freed
// by the C library's allocator, a list this large would raise the size below which it serves
// requests from its heap, and the large texts built next would stay resident there when freed.
using BodyLines = std::vector<std::string_view, PageAllocator<std::string_view>>;

// The entries a call adds past the end of a list shared by nested calls; they go when it ends.
template <class T>
class ScratchTail {
 public:
  explicit ScratchTail(std::vector<T>& list) : list_(list), from_(list.size()) {}
  ScratchTail(const ScratchTail&) = delete;
  ScratchTail& operator=(const ScratchTail&) = delete;
  ~ScratchTail() { list_.resize(from_); }
  void push_back(T value) { list_.push_back(std::move(value)); }
  template <class... A>
  void emplace_back(A&&... args) { list_.emplace_back(std::forward<A>(args)...); }
  bool empty() const { return list_.size() == from_; }
  std::size_t size() const { return list_.size() - from_; }
  T& operator[](std::size_t k) { return list_[from_ + k]; }
  T& back() { return list_.back(); }
  // By index: a nested call may move the list.
  template <class F>
  void for_each(F f) {
    for (std::size_t k = from_; k < list_.size(); ++k) f(list_[k]);
  }

 private:
  std::vector<T>& list_;
  std::size_t from_;
};

// The parser's nodes in chunks of fixed size: a node stays where it is while more are added,
// and the nodes of a finished part of the document can be destroyed and their chunks given
// back while the rest is read. Ids are never reused. The first chunk grows from a few nodes (a
// short document costs no more than a vector); chunks of full size take pages of their own (see
// PageAllocator): given back, they leave the process instead of staying in the heap, where the
// tree read next could not use them (chunks of 64 KB from the heap raised the peak of a reading
// of a megabyte by about a fifth of a megabyte).
class NodeStore {
 public:
  static constexpr unsigned kShift = 12;
  static constexpr std::size_t kChunk = std::size_t{1} << kShift;

  NodeStore() = default;
  NodeStore(const NodeStore&) = delete;
  NodeStore& operator=(const NodeStore&) = delete;
  ~NodeStore();

  Node& operator[](NodeId id) { return chunks_[id >> kShift][id & (kChunk - 1)]; }
  const Node& operator[](NodeId id) const { return chunks_[id >> kShift][id & (kChunk - 1)]; }
  std::size_t size() const { return size_; }
  Node& emplace_back() { return *::new (static_cast<void*>(next_slot())) Node(); }
  void push_back(Node&& node) { ::new (static_cast<void*>(next_slot())) Node(std::move(node)); }
  // Room for n nodes: the first chunk is made that large at once (up to its full size).
  void reserve(std::size_t n);
  // Destroys the nodes [from, to); a chunk none of whose nodes is left is given back.
  void destroy(NodeId from, NodeId to);
  bool destroyed(NodeId id) const { return any_destroyed_ && ((dead_[id >> 6] >> (id & 63)) & 1); }

 private:
  // Room for one more node, counted as alive.
  Node* next_slot() {
    if (size_ == capacity_) add_chunk();
    Node* slot = chunks_[size_ >> kShift] + (size_ & (kChunk - 1));
    ++live_[size_ >> kShift];
    ++size_;
    return slot;
  }
  void add_chunk();
  void grow_first(std::size_t capacity);

  std::vector<Node*> chunks_;
  std::vector<std::uint32_t> live_;  // nodes alive per chunk
  std::vector<std::uint64_t> dead_;  // a bit per node destroyed
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t first_capacity_ = 0;  // of the first chunk, while it grows
  bool any_destroyed_ = false;
  // The last full-size chunk given up, kept for the next one: a long document that is read and
  // released as it goes cycles through a few chunks' pages instead of mapping and faulting in
  // fresh ones for every few thousand blocks.
  Node* spare_ = nullptr;
};

// What the finished children at the front of a node's children were built into, once their
// parser nodes are gone.
struct ReleasedChildren {
  std::uint32_t count = 0;      // children released: always the first ones
  std::vector<IrBlocks> runs;   // the blocks they built into (the document's children), in runs
  IrItems items;                // a list's items, not yet made plain
  IrVector<IrDefItem> terms;    // a definition list's items
  bool loose = false;           // one of those items already makes the list loose
};

class Parser {
 public:
  Parser(brenk_core::extensions::Extensions extensions, bool markdown);

  ParsedBlocks parse(std::string_view text);
  ParsedBlocks parse_lines(BodyLines lines);
  void keep_views_of(std::string_view stable) { stable_ = stable; }

  // ---- line phase
  void process_line(std::string_view line, Lines following, bool top_level, std::size_t line_index);
  // One reading of a line; false when an open text table was finalized first and the line is
  // to be read again in the tree as it is now.
  bool read_line_once(std::string_view line, Lines following, bool top_level, std::size_t line_index);
  // A line starting with a letter that can only be more text of the document's open last
  // paragraph, the first line of a paragraph at the top, or a line of open code or HTML at the
  // top, taken as read_line_once takes it; false, with nothing changed, for any other line.
  bool continue_root_paragraph(std::string_view line);
  // A letter line that opens nothing with no block open at the top (under `base`): starts a
  // paragraph there as read_line_once would; false, with nothing changed, when the line may open
  // a block.
  bool open_root_paragraph(NodeId base, std::string_view line);
  // An empty line at the top with nothing nested open, taken as read_line_once takes it; false,
  // with nothing changed, otherwise.
  bool blank_at_top(std::string_view line);
  // The document's last block when it is open code or HTML with nothing to reread and no run
  // of open elements to skip: such a block takes any line itself, as read_line_once would
  // have it (take_in_leaf). Also an open list at the top that any run of open elements ends
  // at (item_paragraph_line may take the line). 0 otherwise.
  NodeId open_block_at_top(std::string_view line);
  // The short paths above read "the top" as the document or, when the last line ran down
  // through open HTML elements from the document, as the innermost of them: lines inside an
  // element that stays open are read there as at the top, but for its close tag. The parts for
  // such lines (the last line's run ends at an element, or at a list inside one):
  bool letter_line_in_element(std::string_view line);
  bool blank_in_element(std::string_view line);
  NodeId open_block_in_element(std::string_view line);
  // The letter line and the empty line under the document or such an element.
  bool letter_line_under(NodeId base, std::string_view line);
  bool blank_under(NodeId base, std::string_view line);
  // The last line went down a run of open containers from the document.
  bool run_from_top() const;
  // Whether the close tag of the open element may be in the line (the general walk decides).
  bool closes_element(NodeId element, std::string_view line);
  // The open list the last line's run ended at, when open HTML elements hold it and the line
  // holds no close tag of the one holding it; 0 otherwise.
  NodeId run_list(std::string_view line);
  bool take_in_leaf(NodeId last, std::string_view line);
  // A line of running text in the paragraph of the last item of the open list at the top.
  bool item_paragraph_line(NodeId list, std::string_view line);
  // An empty line after that paragraph.
  bool blank_in_item(NodeId list);
  ContinueResult try_continue(cursor::Cursor& cur, NodeId node);
  void add_line(NodeId container, bool matched, bool blank, cursor::Cursor& cur);
  std::size_t room_ahead(const Node& n, std::string_view line) const;
  NodeId place(NodeId container, Kind kind);
  NodeId append_child(NodeId parent, Node&& node);
  NodeId append_child(NodeId parent, Kind kind);  // a node with every other field at its default
  void append_line(NodeId node, const cursor::Cursor& cur);
  void convert_paragraph_to_heading(NodeId node, std::int64_t level);
  void close_node(NodeId node);
  void close_open_below(NodeId node);  // closes the open chain under node, not node itself
  NodeId deepest_open(NodeId from) const;
  NodeId last_child(NodeId node) const;  // node itself when it has none
  bool has_open_last_child(NodeId node, Kind kind) const;

  // ---- block starts
  std::optional<NodeId> try_open(cursor::Cursor& cur, NodeId container, Lines following,
                                 bool top_level, std::size_t line_index);
  // False when no block can start at the cursor (after the indentation), whatever follows.
  bool may_open_at(const cursor::Cursor& cur) const;
  std::optional<NodeId> list_marker(NodeId container, std::size_t indent, cursor::Cursor& cur);
  std::optional<NodeId> open_definition(NodeId container, std::size_t indent, cursor::Cursor& cur);
  bool fence_opener_accepted(const Fence& fence) const;
  bool fence_reaches_close(NodeId container, std::size_t fence_length, char fence_char,
                           Lines following, bool top_level, std::size_t line_index);
  std::vector<NodeId> container_path(NodeId node) const;
  bool strip_container_path(const std::vector<NodeId>& path, cursor::Cursor& cur) const;
  bool raw_html_span_closes(NodeId container, std::size_t depth, const std::string& tag,
                            Lines following, bool top_level, std::size_t line_index);
  NodeId emit_raw_html_leaf(NodeId container, std::string_view text, std::size_t end);
  void feed_raw_tex(NodeId node, std::string_view text);
  // The rest of a line that a block start or end left over is read as a line of its own once
  // the current line is done; feed_line runs a line and then every such rest, in order.
  void process_fragment(std::string_view text);
  void feed_line(std::string_view line, Lines following, bool top_level, std::size_t line_index);
  // Runs a part of the current line as a line of its own right away.
  void process_now(std::string_view text);

  // ---- building
  IrBlocks build_children(NodeId node);
  // The same, appended to out.
  void build_children_into(NodeId node, IrBlocks& out);
  std::optional<IrBlock> build_block(NodeId node);
  std::optional<IrBlock> build_alert(NodeId node);
  std::string extract_refs(std::string_view text, bool allow_abbreviations);
  // Records the definitions at the start of text; the length they take.
  std::size_t take_refs(std::string_view text, bool allow_abbreviations);
  void number_examples_in(NodeId node, std::int32_t& counter, ExampleLabels& labels);
  void finalize_text_table(NodeId node);
  // Feeds lines[from..] of a finalized table again; the vector may pass to a table they open.
  void refeed_lines(TableLines&& lines, std::size_t from);
  // Finalizes the open text tables at the bottom of the open chain under node (re-fed lines may
  // open another); whether there was one.
  bool finalize_tables_under(NodeId node);
  // Starts the lines of a text table from its first text (one or two lines with line feeds).
  void start_table_lines(Node& node, std::string text);
  void append_table_line(NodeId node, std::string_view line, bool blank);

  bool has(brenk_core::extensions::Extension e) const { return extensions_.has(e); }

  NodeStore nodes;

 private:
  struct FenceCandidates {
    CloseStaircase backticks;
    CloseStaircase tildes;
  };
  struct ContainerFenceScan {
    std::size_t next_line = 0;  // index into the body of the next line to look at
    bool broken = false;        // line next_line - 1 left the container: nothing later closes
    CloseStaircase closes;
  };
  struct ContainerHtmlScan {
    // Per line after the opener: running nesting balance before it, and the lowest balance
    // reached within it (a close that would reach depth 0 from depth d needs -d).
    std::vector<std::int64_t> low;  // suffix minima of (balance before line + lowest within)
    std::vector<std::int64_t> before;
    std::size_t first_line = 0;
  };

  bool tight_list_chain_blank(NodeId node) const;
  // Finished children of the open containers at the top of the tree are built into blocks as
  // soon as a later sibling follows them, and their nodes are destroyed: a long document keeps
  // the nodes of its open part only. Only plain kinds are taken, while their order in the
  // document is the order of their ids and nothing later looks at them again; the first node of
  // another kind stops it for the rest of the document.
  void release_finished();
  // 1 when the child was released, 0 when it is to wait for a later line, -1 when releasing
  // stops for the rest of the document.
  int release_child(NodeId parent, ReleasedChildren& rec);
  IrDefItem build_definition_item(NodeId item);
  static bool releasing_container(const Node& n);
  static bool releasable_kind(Kind k);
  std::size_t released_count(NodeId node) const;
  std::map<NodeId, ReleasedChildren> released_;
  // Notes built from released nodes, with the id of the definition: the first definition of a
  // label in the document wins, and those still in the tree at the end may come before one of
  // these.
  std::map<std::string, std::pair<NodeId, IrBlocks>> released_notes_;
  void release_notes(NodeId from, NodeId to);
  bool release_due_ = false;
  bool release_stopped_ = false;
  std::optional<IrBlock> build_list(NodeId node);
  std::optional<IrBlock> build_line_block(NodeId node);
  std::optional<IrBlock> build_definition_list(NodeId node);
  void extract_paragraph_refs(NodeId node);
  std::optional<std::size_t> fence_close_run(std::string_view rest, char fence_char) const;

  brenk_core::extensions::Extensions extensions_;
  bool markdown_;
  std::span<const std::string_view> body_lines_;
  // Text that outlives the blocks: paragraphs read from it unchanged keep views of it.
  std::string_view stable_;
  bool stable_at(const char* p) const {
    return p && !std::less<const char*>()(p, stable_.data()) &&
           std::less<const char*>()(p, stable_.data() + stable_.size());
  }
  FenceCandidates fence_candidates_;
  bool fence_candidates_noted_ = false;
  void note_fence_candidate(std::size_t line, std::string_view text);
  std::optional<Fence> pending_fence_;
  LinkDefs link_defs_;
  std::vector<std::string_view> fragments_;
  std::size_t next_fragment_ = 0;
  // While lines of a table inside a block quote or list item are fed again, they are read in
  // the table's container: they no longer carry the markers that container asks of a line.
  NodeId refeed_base_ = 0;
  bool base_chain_open() const;
  // The run of open containers that take every line as it is (lists, definition lists and their
  // items, HTML elements) that the last line went down from `from`, to `to`. The next line from
  // the same place passes it without a look while `to` is open: closing any node of the run, or
  // adding a child to one, closes everything below it. Reopening a closed container counts in
  // `reopens`, which the run must match.
  struct PlainRun {
    NodeId from = 0;
    NodeId to = 0;
    std::uint64_t reopens = 0;
  };
  PlainRun plain_run_;
  std::uint64_t reopens_ = 0;
  std::vector<std::pair<NodeId, std::string_view>> div_scratch_;
  std::vector<NodeId> unmatched_scratch_;
  bool html_elements_ = false;  // some HTML element holding Markdown was opened
  bool example_lists_ = false;  // some example list was opened
  bool note_definitions_ = false;  // some note definition was opened
  // Some paragraph built may be a table caption: without one, captions have nothing to attach.
  bool caption_paragraphs_ = false;
  std::size_t feed_depth_ = 0;  // feed_line calls under way; the outermost one starts a line
  html_element::DepthIndexes depth_indexes_;  // for the line being read
  html_element::CloseIndexes close_indexes_;  // for the texts of one feed_line call
  // Keyed by the shape of the container path (what each container asks of a line), so that
  // containers of the same shape, one after another, share what was learnt about the lines.
  std::map<std::pair<std::string, char>, ContainerFenceScan> fence_scans_;
  std::map<std::pair<std::string, std::string>, ContainerHtmlScan> html_scans_;
  std::string path_shape(const std::vector<NodeId>& path) const;
  bool adopt_refed_lines(TableLines& lines, std::size_t done);
  // Text of table first lines, kept at stable addresses for the views in TableLines.
  std::deque<std::string> table_text_;
};

// `stable`, where given, is text that outlives the blocks (the caller's input): paragraphs that
// are unchanged runs of it are views of it in the blocks.
ParsedBlocks parse(std::string_view text, brenk_core::extensions::Extensions extensions, bool markdown,
                   std::string_view stable = {});
// The same for a body already split into lines.
ParsedBlocks parse_lines(BodyLines lines, brenk_core::extensions::Extensions extensions,
                         bool markdown, std::string_view stable = {});
// The lines of a text cut at its line feeds, as a body is cut (no empty line after a final line
// feed).
BodyLines split_lines(std::string_view text);

}  // namespace brenk_readers::commonmark::block
