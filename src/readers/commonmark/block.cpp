// The line phase of the block parser: continuation of open containers, leaf continuation,
// setext headings, table and line-block rows, blank lines, lazy lines and adding text.
#include "readers/commonmark/block.hpp"

#include <array>
#include <cstring>
#include <new>
#include <stdexcept>

#include <algorithm>

#include "base/stack/segment.hpp"
#include "readers/commonmark/html_scan.hpp"
#include "readers/commonmark/postprocess.hpp"
#include "readers/commonmark/scan.hpp"
#include "readers/commonmark/tables.hpp"

namespace brenk_readers::commonmark::block {

using brenk_core::extensions::Extension;
using cursor::Cursor;

namespace line_detail {

bool lp_blank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t') return false;
  return true;
}

std::size_t lp_leading_spaces(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return i;
}

std::size_t lp_indent_columns(std::string_view s) {
  std::size_t col = 0;
  for (char c : s) {
    if (c == ' ') ++col;
    else if (c == '\t') col += 4 - col % 4;
    else break;
  }
  return col;
}

// A run of at least 3 of c after fewer than 4 columns of indentation, then only blanks.
std::optional<std::size_t> lp_fence_run(std::string_view s, char c) {
  if (lp_indent_columns(s) >= 4) return std::nullopt;
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  std::size_t start = i;
  while (i < s.size() && s[i] == c) ++i;
  if (i - start < 3 || !lp_blank(s.substr(i))) return std::nullopt;
  return i - start;
}

bool grid_border(std::string_view s, bool allow_equals) {
  if (s.size() < 3 || s.front() != '+' || s.back() != '+') return false;
  if (s.find("++") != std::string_view::npos) return false;
  for (char c : s)
    if (c != '+' && c != '-' && c != ':' && !(allow_equals && c == '=')) return false;
  return true;
}

// Blocks whose continuation lines the block itself reads, whatever they hold: fenced code and
// HTML blocks.
bool takes_own_lines(Kind k) { return k == Kind::FencedCode || k == Kind::HtmlBlock; }

// Whether a line may run on as text when it opens nothing: it starts with neither white space
// nor "=" (an underline) nor an opener byte that may_open_at cannot settle by the next bytes
// alone. The byte ends no indentation, blank line, underline, table row or dash line, so only
// may_open_at is left to ask.
constexpr std::array<bool, 256> make_text_starts() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = true;
  for (unsigned char c : std::string_view("\\>:#~<-+|(@ \t=\v\f\r"))
    t[c] = false;
  for (unsigned char c = '0'; c <= '9'; ++c) t[c] = false;
  for (unsigned char c : {0xC0, 0xC2, 0xE0, 0xE1, 0xE2, 0xE3, 0xF0}) t[c] = false;
  t[0] = false;
  return t;
}
constexpr std::array<bool, 256> kTextStarts = make_text_starts();

// Whether a text of at least one byte may start a line of running text (see above).
bool starts_as_text(std::string_view s) { return kTextStarts[static_cast<unsigned char>(s[0])]; }

// A line that starts with an ASCII letter or digit is no dash line (nor one with white space
// before its dashes).
bool starts_with_alnum(std::string_view s) {
  if (s.empty()) return false;
  const char c = s[0];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string_view strip_spaces_both(std::string_view s) {
  std::size_t i = lp_leading_spaces(s);
  s.remove_prefix(i);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Whether the first line of a text is a grid table's border. A border starts with "+" after
// its spaces, which most texts do not: they are passed before their first line is cut.
bool first_line_grid_border(std::string_view text) {
  const std::size_t i = lp_leading_spaces(text);
  if (i >= text.size() || text[i] != '+') return false;
  return grid_border(strip_spaces_both(text.substr(0, text.find('\n'))), false);
}

}  // namespace line_detail

using namespace line_detail;

bool is_block_container(Kind k) {
  switch (k) {
    case Kind::Document: case Kind::BlockQuote: case Kind::ListItem: case Kind::NoteDefinition:
    case Kind::FencedDiv: case Kind::Definition: case Kind::HtmlElement:
      return true;
    default:
      return false;
  }
}

bool is_continuation_container(Kind k) {
  return is_block_container(k) || k == Kind::List || k == Kind::DefinitionList ||
         k == Kind::DefinitionItem;
}

bool is_line_refusing(Kind k) {
  switch (k) {
    case Kind::LineBlock: case Kind::Heading: case Kind::IndentedCode: case Kind::FencedCode:
    case Kind::HtmlBlock: case Kind::RawHtml: case Kind::RawTex: case Kind::ThematicBreak:
    case Kind::TextTable:
      return true;
    default:
      return false;
  }
}

void CloseStaircase::add(std::size_t line, std::size_t length) {
  while (!steps_.empty() && steps_.back().second <= length) steps_.pop_back();
  steps_.emplace_back(line, length);
}

bool CloseStaircase::any_after(std::size_t line, std::size_t min_length) const {
  auto it = std::upper_bound(steps_.begin(), steps_.end(), line,
                             [](std::size_t l, const auto& s) { return l < s.first; });
  return it != steps_.end() && it->second >= min_length;
}

namespace {

void free_chunk(Node* chunk, std::size_t index, std::size_t capacity) {
  PageAllocator<Node>().deallocate(chunk, index == 0 ? capacity : NodeStore::kChunk);
}

}  // namespace

NodeStore::~NodeStore() {
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    Node* chunk = chunks_[c];
    if (!chunk) continue;
    const std::size_t end = std::min(size_, (c + 1) * kChunk);
    for (std::size_t id = c * kChunk; id < end; ++id)
      if (!destroyed(static_cast<NodeId>(id))) chunk[id - c * kChunk].~Node();
    free_chunk(chunk, c, first_capacity_);
  }
  if (spare_) PageAllocator<Node>().deallocate(spare_, kChunk);
}

void NodeStore::reserve(std::size_t n) {
  chunks_.reserve((n + kChunk - 1) / kChunk);
  if (chunks_.size() > 1) return;
  std::size_t capacity = 64;
  while (capacity < n && capacity < kChunk) capacity *= 2;
  if (capacity > first_capacity_) grow_first(capacity);
}

void NodeStore::add_chunk() {
  if (size_ >= std::size_t{UINT32_MAX} - kChunk) throw std::length_error("too many blocks");
  if (size_ < kChunk) {
    grow_first(std::max<std::size_t>(64, first_capacity_ * 2));
    return;
  }
  chunks_.push_back(spare_ ? std::exchange(spare_, nullptr) : PageAllocator<Node>().allocate(kChunk));
  live_.push_back(0);
  dead_.resize(dead_.size() + kChunk / 64, 0);
  capacity_ = chunks_.size() * kChunk;
}

// The first chunk doubles, its nodes moved over, up to the full size.
void NodeStore::grow_first(std::size_t capacity) {
  Node* grown = PageAllocator<Node>().allocate(capacity);
  if (!chunks_.empty()) {
    Node* old = chunks_[0];
    for (std::size_t id = 0; id < size_; ++id) {
      if (destroyed(static_cast<NodeId>(id))) continue;
      ::new (static_cast<void*>(grown + id)) Node(std::move(old[id]));
      old[id].~Node();
    }
    PageAllocator<Node>().deallocate(old, first_capacity_);
    chunks_[0] = grown;
  } else {
    chunks_.push_back(grown);
    live_.push_back(0);
    dead_.resize(kChunk / 64, 0);
  }
  first_capacity_ = capacity;
  capacity_ = capacity;
}

void NodeStore::destroy(NodeId from, NodeId to) {
  for (NodeId id = from; id < to; ++id) {
    if (destroyed(id)) continue;
    const std::size_t c = id >> kShift;
    chunks_[c][id & (kChunk - 1)].~Node();
    dead_[id >> 6] |= std::uint64_t{1} << (id & 63);
    any_destroyed_ = true;
    if (--live_[c] == 0 && (c + 1) * kChunk <= size_) {
      // Every chunk before the last is full size (the first grew to it before a second came).
      if (spare_) free_chunk(chunks_[c], c, first_capacity_);
      else spare_ = chunks_[c];
      chunks_[c] = nullptr;
    }
  }
}

Parser::Parser(brenk_core::extensions::Extensions extensions, bool markdown)
    : extensions_(extensions), markdown_(markdown) {
  Node root;
  root.kind = Kind::Document;
  nodes.push_back(std::move(root));
}

NodeId Parser::last_child(NodeId node) const {
  const auto& ch = nodes[node].children;
  return ch.empty() ? node : ch.back();
}

NodeId Parser::deepest_open(NodeId from) const {
  NodeId cur = from;
  for (;;) {
    const auto& ch = nodes[cur].children;
    if (ch.empty() || !nodes[ch.back()].open) return cur;
    cur = ch.back();
  }
}

bool Parser::has_open_last_child(NodeId node, Kind kind) const {
  const auto& ch = nodes[node].children;
  return !ch.empty() && nodes[ch.back()].open && nodes[ch.back()].kind == kind;
}

void Parser::close_open_below(NodeId node) {
  NodeId cur = node;
  for (;;) {
    const auto& ch = nodes[cur].children;
    if (ch.empty() || !nodes[ch.back()].open) return;
    cur = ch.back();
    nodes[cur].open = false;
  }
}

void Parser::close_node(NodeId node) {
  close_open_below(node);
  nodes[node].open = false;
}

NodeId Parser::append_child(NodeId parent, Node&& node) {
  // A new sibling ends whatever was still open before it.
  if (!nodes[parent].children.empty()) {
    NodeId prev = nodes[parent].children.back();
    if (nodes[prev].open) close_node(prev);
  }
  node.parent = parent;
  node.depth = nodes[parent].depth + 1;
  NodeId id = static_cast<NodeId>(nodes.size());
  nodes.push_back(std::move(node));
  nodes[parent].children.push_back(id);
  if (nodes[parent].children.size() > 1 && releasing_container(nodes[parent])) release_due_ = true;
  return id;
}

NodeId Parser::append_child(NodeId parent, Kind kind) {
  if (!nodes[parent].children.empty()) {
    NodeId prev = nodes[parent].children.back();
    if (nodes[prev].open) close_node(prev);
  }
  const NodeId id = static_cast<NodeId>(nodes.size());
  const std::uint32_t depth = nodes[parent].depth + 1;
  Node& node = nodes.emplace_back();  // built in place: the common kinds need no other field
  node.kind = kind;
  node.parent = parent;
  node.depth = depth;
  nodes[parent].children.push_back(id);
  if (nodes[parent].children.size() > 1 && releasing_container(nodes[parent])) release_due_ = true;
  return id;
}

NodeId Parser::place(NodeId container, Kind kind) {
  NodeId cur = container;
  for (;;) {
    bool stop = kind == Kind::ListItem ? nodes[cur].kind == Kind::List
                                       : is_block_container(nodes[cur].kind);
    if (stop || cur == 0) return cur;
    close_node(cur);
    cur = nodes[cur].parent;
  }
}

namespace {

// The node's text made its own with room for `more` bytes after it: a paragraph whose lines
// stop following one another in the text is copied once, not copied and then grown.
[[gnu::noinline]] std::string& own_text_with_room(Node& n, std::size_t more) {
  const std::string_view view = n.text_view();
  std::string text;
  text.reserve(view.size() + more);
  text.append(view);
  n.set_text(std::move(text));
  return n.text_own();
}

}  // namespace

std::size_t Parser::room_ahead(const Node& n, std::string_view line) const {
  // Bytes of the stable text from this line up to where the block most likely ends: the
  // closing fence of fenced code; the first less indented line of indented code; a blank,
  // less indented or block starting line for a paragraph. A guess in both ways is harmless (the text grows or keeps a little room); the
  // look ahead is bounded so that many short blocks stay linear.
  constexpr std::size_t max_lines = 128;
  const char* const stop = stable_.data() + stable_.size();
  const char* raw = line.data();
  while (raw > stable_.data() && raw[-1] != '\n') --raw;
  const std::size_t indent = static_cast<std::size_t>(line.data() - raw);
  const char* p = line.data() + line.size();  // at the line feed
  for (std::size_t k = 0; k < max_lines && p < stop; ++k) {
    const char* s = p + 1;
    const char* e = static_cast<const char*>(std::memchr(s, '\n', static_cast<std::size_t>(stop - s)));
    if (!e) e = stop;
    const char* q = s;
    if (n.kind == Kind::FencedCode) {
      while (q < e && (*q == ' ' || *q == '\t' || *q == '>')) ++q;
      const char* r = q;
      while (r < e && *r == n.fence_char) ++r;
      if (static_cast<std::size_t>(r - q) >= n.fence_length) {
        while (r < e && (*r == ' ' || *r == '\t' || *r == '\r')) ++r;
        if (r == e) return static_cast<std::size_t>(s - line.data());
      }
    } else if (n.kind == Kind::IndentedCode) {
      while (q < e && *q == ' ') ++q;
      if (q != e && static_cast<std::size_t>(q - s) < std::max<std::size_t>(indent, 4))
        return static_cast<std::size_t>(s - line.data());
    } else {
      while (q < e && *q == ' ') ++q;
      const bool ends = q == e || *q == '\t' || *q == '\r' ||
                        static_cast<std::size_t>(q - s) < indent ||
                        std::strchr("-*+>#`~|:=<0123456789", *q) != nullptr;
      if (ends) return static_cast<std::size_t>(s - line.data());
    }
    if (e == stop) break;
    p = e;
  }
  return n.kind == Kind::FencedCode ? 0 : static_cast<std::size_t>(p - line.data()) + 1;
}

void Parser::append_line(NodeId node, const Cursor& cur) {
  Node& n = nodes[node];
  std::string_view line = cur.remaining();
  if (n.kind == Kind::Paragraph || n.kind == Kind::FencedCode || n.kind == Kind::HtmlBlock) {
    // Lines that follow one another in the stable text, each with its line feed, stay a view:
    // the block copies its text once, at its size, instead of growing it line by line.
    const char* end = line.data() + line.size();
    if (n.spanned) {
      if (line.data() == n.span + n.span_size && stable_at(end) && *end == '\n') {
        n.span_size += line.size() + 1;
        return;
      }
    } else if (n.owned_text.empty() && stable_at(line.data()) && stable_at(end) && *end == '\n') {
      n.spanned = true;
      n.span = line.data();
      n.span_size = line.size() + 1;
      return;
    }
  }
  if (n.spanned) {
    // The block's lines stop following one another in the text (a list item's indent is cut
    // from each): its text is copied once with room for the lines that will likely follow,
    // rather than grown by doubling line after line.
    std::size_t more = line.size() + 1;
    const char* end = line.data() + line.size();
    if ((n.kind == Kind::Paragraph || n.kind == Kind::FencedCode) && stable_at(line.data()) &&
        stable_at(end) && *end == '\n')
      more = std::max(more, room_ahead(n, line));
    own_text_with_room(n, more);
  }
  std::string& t = n.text_own();
  // Room for the line and its line feed at once (appending the two one after the other grows
  // a new text twice), and at least twice the room so far: a block of many lines would
  // otherwise move its whole text for every line.
  if (t.capacity() - t.size() < line.size() + 1)
    t.reserve(std::max(t.size() + line.size() + 1, 2 * t.capacity()));
  t.append(line);
  t.push_back('\n');
}

void Parser::convert_paragraph_to_heading(NodeId node, std::int64_t level) {
  Node& n = nodes[node];
  n.kind = Kind::Heading;
  n.level = level;
  n.open = false;
  n.set_text(std::string(postprocess::trim_ws(n.text_view())));
}

ContinueResult Parser::try_continue(Cursor& cur, NodeId id) {
  Node& node = nodes[id];
  switch (node.kind) {
    case Kind::BlockQuote: {
      Cursor save = cur;
      std::size_t ind = cur.measure_indent();
      if (ind > 3) return ContinueResult::NotMatched;
      cur.skip_blanks();
      if (cur.peek() != '>') {
        cur = save;
        return ContinueResult::NotMatched;
      }
      cur.advance();
      if (cur.peek() == ' ' || cur.peek() == '\t') cur.advance();
      return ContinueResult::Continued;
    }
    case Kind::ListItem:
      if (cur.rest_blank())
        return node.children.empty() ? ContinueResult::NotMatched : ContinueResult::Continued;
      if (cur.measure_indent() >= node.content_indent) {
        cur.consume_columns(node.content_indent);
        return ContinueResult::Continued;
      }
      return ContinueResult::NotMatched;
    case Kind::NoteDefinition:
      if (cur.rest_blank())
        return node.children.empty() ? ContinueResult::NotMatched : ContinueResult::Continued;
      if (cur.measure_indent() >= 4) {
        cur.advance_columns();
        return ContinueResult::Continued;
      }
      return ContinueResult::NotMatched;
    case Kind::FencedDiv:
      cur.consume_columns(node.fence_indent);
      return ContinueResult::Continued;
    case Kind::Definition:
      if (cur.rest_blank()) return ContinueResult::Continued;
      if (cur.measure_indent() >= node.content_indent) {
        cur.consume_columns(node.content_indent);
        return ContinueResult::Continued;
      }
      return ContinueResult::NotMatched;
    case Kind::List: case Kind::DefinitionList: case Kind::DefinitionItem: case Kind::HtmlElement:
    case Kind::Document:
      return ContinueResult::Continued;
    case Kind::IndentedCode: {
      if (!cur.rest_blank()) {
        if (cur.measure_indent() < 4) return ContinueResult::NotMatched;
        cur.consume_columns(4);
      } else {
        cur.consume_columns(4);
      }
      append_line(id, cur);
      return ContinueResult::Consumed;
    }
    case Kind::FencedCode: {
      std::string_view rest = cur.remaining();
      if (cur.measure_indent() < 4) {
        std::size_t i = lp_leading_spaces(rest);
        std::size_t j = i;
        while (j < rest.size() && rest[j] == node.fence_char) ++j;
        if (j - i >= node.fence_length && lp_blank(rest.substr(j))) {
          node.open = false;
          return ContinueResult::Consumed;
        }
      }
      cur.consume_columns(node.fence_indent);
      append_line(id, cur);
      return ContinueResult::Consumed;
    }
    case Kind::HtmlBlock: {
      if ((node.html_kind == 6 || node.html_kind == 7) && cur.rest_blank()) {
        node.open = false;
        return ContinueResult::Consumed;
      }
      append_line(id, cur);
      if (html_block::closes(node.html_kind, cur.remaining())) nodes[id].open = false;
      return ContinueResult::Consumed;
    }
    case Kind::RawHtml: {
      std::string_view rest = cur.remaining();
      auto scan = html_element::scan_depth(rest, node.ex().tag, node.tag_depth);
      if (scan.closed) {
        node.text_own().append(rest.substr(0, scan.end));
        node.tag_depth = 0;
        node.open = false;
        std::string_view after = rest.substr(scan.end);
        if (!lp_blank(after)) process_fragment(after);
      } else {
        append_line(id, cur);
        nodes[id].tag_depth = scan.depth;
      }
      return ContinueResult::Consumed;
    }
    default:
      return ContinueResult::NotMatched;
  }
}

void Parser::process_fragment(std::string_view text) { fragments_.push_back(text); }

void Parser::feed_line(std::string_view line, Lines following, bool top_level,
                       std::size_t line_index) {
  // Rests are queued rather than read recursively: a line of many tags would otherwise nest
  // one call per tag.
  if (feed_depth_ == 0) depth_indexes_.clear();
  // Closes found are kept only while the texts searched are this call's line and its rests.
  close_indexes_.clear();
  ++feed_depth_;
  std::size_t first = next_fragment_ = fragments_.size();
  process_line(line, following, top_level, line_index);
  while (next_fragment_ < fragments_.size()) process_line(fragments_[next_fragment_++], {}, false, 0);
  fragments_.resize(first);
  next_fragment_ = first;
  close_indexes_.clear();
  --feed_depth_;
}

void Parser::process_now(std::string_view text) {
  // Bounded by the open HTML elements (each level closes a different one), but keep it safe.
  std::size_t saved = next_fragment_;
  brenk_base::stack::grow([&] { feed_line(text, {}, false, 0); });
  next_fragment_ = saved;
}

void Parser::add_line(NodeId container, bool matched, bool blank, Cursor& cur) {
  if (blank) {
    NodeId d = deepest_open(container);
    if (nodes[d].kind == Kind::Paragraph) nodes[d].open = false;
    return;
  }
  auto new_paragraph = [&](NodeId at) {
    if (cur.rest_blank()) return;
    NodeId id = append_child(at, Kind::Paragraph);
    nodes[id].first_indent = static_cast<std::uint32_t>(cur.indent);
    append_line(id, cur);
  };
  if (matched) {
    NodeId d = deepest_open(container);
    Kind k = nodes[d].kind;
    if (is_line_refusing(k)) return;
    if (k == Kind::Paragraph) {
      if (cur.rest_blank()) return;  // an opener took the whole line
      if (nodes[d].text_view().empty()) nodes[d].first_indent = static_cast<std::uint32_t>(cur.indent);
      append_line(d, cur);
      return;
    }
    // Lists and definition lists hold only their items: text goes to the block container
    // above them.
    NodeId at = d;
    while (!is_block_container(nodes[at].kind) && at != 0) {
      close_node(at);
      at = nodes[at].parent;
    }
    new_paragraph(at);
    return;
  }
  // The container is on the chain of open nodes from the root (the last one the line matched):
  // the deepest open node lies below it, and the walk need not start at the root again.
  NodeId d = deepest_open(container);
  if (nodes[d].kind == Kind::Paragraph) {
    append_line(d, cur);
    return;
  }
  NodeId at = container;
  while (!is_block_container(nodes[at].kind) && at != 0) {
    close_node(at);
    at = nodes[at].parent;
  }
  close_open_below(at);
  new_paragraph(at);
}

std::optional<std::size_t> Parser::fence_close_run(std::string_view rest, char fence_char) const {
  return lp_fence_run(rest, fence_char);
}

void Parser::process_line(std::string_view line, Lines following, bool top_level,
                          std::size_t line_index) {
  while (!read_line_once(line, following, top_level, line_index)) {
  }
}

bool Parser::continue_root_paragraph(std::string_view line) {
  // Most lines of running text. The caller has seen a byte that starts text at the start of
  // the line (so no indentation, no blank line, no underline); when it opens nothing, right
  // after an open paragraph at the top with no table, fence or reread pending, every step of
  // read_line_once leaves the line to the paragraph. Open code or HTML at the top takes it whatever it holds.
  if (refeed_base_ != 0) return false;
  if (run_from_top()) {
    const NodeId to = plain_run_.to;
    if (nodes[to].parent != 0 || nodes[to].kind == Kind::HtmlElement) return letter_line_in_element(line);
    // The lines of a list at the top run through it: the walk starts at the list either way.
    return to == nodes[0].children.back() && nodes[to].kind == Kind::List && item_paragraph_line(to, line);
  }
  return letter_line_under(0, line);
}

bool Parser::letter_line_in_element(std::string_view line) {
  const NodeId to = plain_run_.to;
  if (nodes[to].kind == Kind::HtmlElement) return !closes_element(to, line) && letter_line_under(to, line);
  const NodeId list = run_list(line);
  return list != 0 && item_paragraph_line(list, line);
}

[[gnu::always_inline]] inline bool Parser::letter_line_under(NodeId base, std::string_view line) {
  const auto& top = nodes[base].children;
  if (top.empty() || !nodes[top.back()].open) return !pending_fence_ && open_root_paragraph(base, line);
  const NodeId last = top.back();
  Node& n = nodes[last];
  if (n.kind != Kind::Paragraph) {
    if (n.kind == Kind::List) return item_paragraph_line(last, line);
    return takes_own_lines(n.kind) && take_in_leaf(last, line);
  }
  if (pending_fence_ || !n.children.empty()) return false;
  // A line that starts as text is no grid row, border or delimiter row: whether the paragraph may still
  // become a table rests on its text alone, and the general walk would settle it on this line.
  const bool settle_grid = has(Extension::grid_tables) && !n.not_grid;
  if (settle_grid) {
    std::string_view text = n.text_view();
    if (text.empty() || first_line_grid_border(text)) return false;
  }
  const bool settle_table = has(Extension::pipe_tables) && !n.not_table;
  if (settle_table && (n.table_rows || n.text_view().find('|') != std::string_view::npos)) return false;
  Cursor cur(line);
  if (may_open_at(cur)) return false;
  // What the steps below leave behind for such a line.
  if (settle_grid) n.not_grid = true;
  if (settle_table) n.not_table = true;
  plain_run_ = PlainRun{0, base, reopens_};
  if (n.setext_recheck_from > n.text_view().size()) n.setext_recheck_from = 0;
  cur.indent = 0;
  append_line(last, cur);
  return true;
}

bool Parser::open_root_paragraph(NodeId base, std::string_view line) {
  // The first line of most paragraphs: a line of text at the top after a closed block (or at the
  // start). Nothing is open to continue, so when the line opens nothing either, the general walk
  // ends by starting a paragraph at the top with it.
  Cursor cur(line);
  if (may_open_at(cur)) return false;
  plain_run_ = PlainRun{0, base, reopens_};
  cur.indent = 0;
  const NodeId id = append_child(base, Kind::Paragraph);
  nodes[id].first_indent = 0;
  append_line(id, cur);
  return true;
}

bool Parser::item_paragraph_line(NodeId list, std::string_view line) {
  // Lines of text inside a list item: the list at the top is open, its last item too, and the
  // item's last block is an open paragraph with nothing below it. A line indented to the item's
  // content, or one at the margin (a lazy line), that goes on with a byte of text and opens nothing
  // ends up in that paragraph, after the settling of tables the walk does on the way.
  if (pending_fence_) return false;
  const auto& items = nodes[list].children;
  if (items.empty()) return false;
  const NodeId item = items.back();
  const Node& it = nodes[item];
  if (!it.open || it.kind != Kind::ListItem || it.children.empty()) return false;
  const NodeId para = it.children.back();
  Node& p = nodes[para];
  if (!p.open || p.kind != Kind::Paragraph || !p.children.empty()) return false;
  Cursor cur(line);
  const bool lazy = cur.measure_indent() < it.content_indent;
  if (lazy) {
    // The item does not continue: only a margin line of text can run on lazily.
    if (!starts_as_text(line)) return false;
  } else {
    cur.consume_columns(it.content_indent);
    if (cur.pos >= line.size() || !starts_as_text(line.substr(cur.pos))) return false;
  }
  if (may_open_at(cur)) return false;
  if (!lazy) {
    // With the item continued, the paragraph is the line's last open block: whether it may
    // still be a table rests on its text alone.
    const bool settle_grid = has(Extension::grid_tables) && !p.not_grid;
    if (settle_grid) {
      std::string_view text = p.text_view();
      if (text.empty() || first_line_grid_border(text)) return false;
    }
    const bool settle_table = has(Extension::pipe_tables) && !p.not_table;
    if (settle_table && (p.table_rows || p.text_view().find('|') != std::string_view::npos)) return false;
    if (settle_grid) p.not_grid = true;
    if (settle_table) p.not_table = true;
    if (p.setext_recheck_from > p.text_view().size()) p.setext_recheck_from = 0;
  }
  plain_run_ = PlainRun{0, list, reopens_};
  cur.indent = 0;
  append_line(para, cur);
  return true;
}

bool Parser::blank_in_item(NodeId list) {
  // An empty line after the open paragraph of the last item of the open list at the top: the
  // item goes on (it holds a block), and the walk would only end the paragraph and mark it.
  const auto& items = nodes[list].children;
  if (items.empty()) return false;
  const Node& it = nodes[items.back()];
  if (!it.open || it.kind != Kind::ListItem || it.children.empty()) return false;
  Node& p = nodes[it.children.back()];
  if (!p.open || p.kind != Kind::Paragraph || !p.children.empty()) return false;
  if (has(Extension::pipe_tables) && !p.not_table) {
    // With a pipe in it the paragraph may still be a table's header: the blank decides.
    if (p.table_rows || p.text_view().find('|') != std::string_view::npos) return false;
    p.not_table = true;
  }
  pending_fence_.reset();
  plain_run_ = PlainRun{0, list, reopens_};
  p.ends_blank = true;
  p.open = false;
  return true;
}

[[gnu::always_inline]] inline bool Parser::take_in_leaf(NodeId last, std::string_view line) {
  // Open code or HTML that is the document's last block takes every line itself (or ends on
  // it) before anything else is looked at.
  plain_run_ = PlainRun{0, nodes[last].parent, reopens_};
  Cursor cur(line);
  try_continue(cur, last);
  return true;
}

inline bool Parser::run_from_top() const {
  return plain_run_.from == 0 && plain_run_.to != 0 && plain_run_.reopens == reopens_ &&
         nodes[plain_run_.to].open;
}

inline bool Parser::closes_element(NodeId element, std::string_view line) {
  // The whole line is searched, whatever its indentation: a line that holds the tag anywhere
  // takes the general walk, which decides. Most lines hold no "<" before their last byte, and
  // so no "</" at all.
  if (line.size() < 2 || std::memchr(line.data(), '<', line.size() - 1) == nullptr) return false;
  return close_indexes_.first_close(line, nodes[element].ex().tag).first != std::string_view::npos;
}

NodeId Parser::run_list(std::string_view line) {
  // Only lists and HTML elements lead down to a list in a run: above the list lie elements.
  const NodeId list = plain_run_.to;
  if (nodes[list].kind != Kind::List) return 0;
  const NodeId holder = nodes[list].parent;
  if (holder != 0 && (nodes[holder].kind != Kind::HtmlElement || closes_element(holder, line))) return 0;
  return nodes[holder].children.back() == list ? list : 0;
}

inline NodeId Parser::open_block_at_top(std::string_view line) {
  if (refeed_base_ != 0) return 0;
  const auto& top = nodes[0].children;
  if (run_from_top()) {
    const NodeId to = plain_run_.to;
    if (nodes[to].parent != 0 || nodes[to].kind == Kind::HtmlElement) return open_block_in_element(line);
    return nodes[to].kind == Kind::List && to == top.back() ? to : 0;
  }
  if (top.empty()) return 0;
  const NodeId last = top.back();
  const Node& n = nodes[last];
  if (!n.open) return 0;
  return n.kind == Kind::List || takes_own_lines(n.kind) ? last : 0;
}

NodeId Parser::open_block_in_element(std::string_view line) {
  const NodeId to = plain_run_.to;
  if (nodes[to].kind != Kind::HtmlElement) return run_list(line);
  const auto& top = nodes[to].children;
  if (top.empty()) return 0;
  const NodeId last = top.back();
  const Node& n = nodes[last];
  if (!n.open || !(n.kind == Kind::List || takes_own_lines(n.kind))) return 0;
  return closes_element(to, line) ? 0 : last;
}

bool Parser::blank_at_top(std::string_view line) {
  // An empty line with nothing nested open at the top: after the document's open paragraph
  // (no table pending), after a closed block other than a list, or at the start. The general
  // walk would only end the paragraph and mark the block before the blank.
  if (refeed_base_ != 0) return false;
  if (run_from_top()) {
    const NodeId to = plain_run_.to;
    if (nodes[to].parent != 0 || nodes[to].kind == Kind::HtmlElement) return blank_in_element(line);
    // The lines of a list at the top run through it: the walk starts at the list either way.
    return to == nodes[0].children.back() && nodes[to].kind == Kind::List && blank_in_item(to);
  }
  return blank_under(0, line);
}

bool Parser::blank_in_element(std::string_view line) {
  const NodeId to = plain_run_.to;
  if (nodes[to].kind == Kind::HtmlElement) return blank_under(to, line);
  const NodeId list = run_list(line);
  return list != 0 && blank_in_item(list);
}

[[gnu::always_inline]] inline bool Parser::blank_under(NodeId base, std::string_view line) {
  const auto& top = nodes[base].children;
  NodeId mark = base;
  if (!top.empty()) {
    const NodeId last = top.back();
    Node& n = nodes[last];
    if (n.open) {
      if (takes_own_lines(n.kind)) return take_in_leaf(last, line);
      if (n.kind == Kind::List) return blank_in_item(last);
      if (n.kind != Kind::Paragraph || !n.children.empty()) return false;
      if (has(Extension::pipe_tables) && !n.not_table) {
        // With a pipe in it the paragraph may still be a table's header: the blank decides.
        if (n.table_rows || n.text_view().find('|') != std::string_view::npos) return false;
        n.not_table = true;
      }
      n.open = false;
    } else if (n.kind == Kind::List || n.kind == Kind::ListItem) {
      return false;  // the blank is marked on the list's last item, deeper down
    }
    mark = last;
  }
  pending_fence_.reset();
  plain_run_ = PlainRun{0, base, reopens_};
  nodes[mark].ends_blank = true;
  return true;
}

bool Parser::read_line_once(std::string_view line, Lines following, bool top_level,
                            std::size_t line_index) {
  if (line.empty()) {
    if (blank_at_top(line)) return true;
  } else if (starts_as_text(line)) {
    if (continue_root_paragraph(line)) return true;
  } else if (const NodeId top = open_block_at_top(line); top != 0) {
    if (nodes[top].kind != Kind::List) return take_in_leaf(top, line);
    if (line[0] == ' ' && item_paragraph_line(top, line)) return true;
  }
  Cursor cur(line);

  // Continuation of the open containers.
  NodeId matched = refeed_base_ != 0 && base_chain_open() ? refeed_base_ : 0;
  bool all_matched = true;
  // Continued fenced divs, outermost first, and later the open nodes the line did not continue:
  // kept past the ends of the parser's shared lists, which a line read inside this one extends
  // and gives back.
  ScratchTail<std::pair<NodeId, std::string_view>> divs(div_scratch_);
  ScratchTail<NodeId> unmatched(unmatched_scratch_);
  const NodeId from = matched;
  // Inside many open HTML elements, walking them all on every line would cost a step each.
  if (plain_run_.from == from && plain_run_.to != from && plain_run_.reopens == reopens_ &&
      nodes[plain_run_.to].open) {
    matched = plain_run_.to;
  }
  bool in_run = true;
  NodeId run_to = matched;
  for (;;) {
    const auto& ch = nodes[matched].children;
    if (ch.empty()) break;
    NodeId c = ch.back();
    const Kind ck = nodes[c].kind;
    if (!nodes[c].open || !is_continuation_container(ck)) break;
    // Lists, definition lists and their items, and HTML elements take every line as it is.
    if (ck == Kind::List || ck == Kind::HtmlElement || ck == Kind::DefinitionList ||
        ck == Kind::DefinitionItem) {
      matched = c;
      if (in_run) run_to = c;
      continue;
    }
    in_run = false;
    std::string_view before = cur.remaining();
    if (try_continue(cur, c) != ContinueResult::Continued) {
      all_matched = false;
      break;
    }
    if (ck == Kind::FencedDiv) divs.emplace_back(c, before);
    matched = c;
  }
  plain_run_ = PlainRun{from, run_to, reopens_};
  // The loop above went down open last children only: the deepest open node lies below matched
  // (walking from the root again costs a step per open HTML element on every line).
  NodeId deepest = deepest_open(matched);

  // A line that leaves the container of an open text table ends the table first: the lines it
  // does not use are read again inside that container, and then this line.
  if (!all_matched && nodes[deepest].kind == Kind::TextTable && finalize_tables_under(matched)) {
    return false;
  }

  // Closing fence of a fenced div.
  if (has(Extension::fenced_divs) && !divs.empty()) {
    NodeId first_div = deepest;
    while (first_div != 0 && nodes[first_div].kind != Kind::FencedDiv) first_div = nodes[first_div].parent;
    std::string_view own = divs.back().second;
    if (first_div == divs.back().first && lp_leading_spaces(own) < 4) {
      std::string_view t = own.substr(lp_leading_spaces(own));
      std::size_t colons = 0;
      while (colons < t.size() && t[colons] == ':') ++colons;
      if (colons >= 3 && postprocess::trim_ws(t.substr(colons)).empty()) {
        for (std::size_t k = divs.size(); k-- > 0;) {
          const auto [div, div_rest] = divs[k];
          if (lp_leading_spaces(div_rest) >= 4) break;
          if (nodes[div].fence_length <= colons) {
            if (finalize_tables_under(div)) {
              return false;
            }
            close_node(div);
            return true;
          }
        }
      }
    }
  }

  // Closing tag of an HTML element holding Markdown.
  if (html_elements_ && (has(Extension::native_divs) || has(Extension::markdown_in_html_blocks))) {
    NodeId el = deepest;
    while (el != 0 && nodes[el].kind != Kind::HtmlElement) el = nodes[el].parent;
    std::string_view rest = cur.remaining();
    // A close tag needs a "<" before the last byte: most lines hold none and ask nothing.
    if (el != 0 && rest.size() >= 2 && std::memchr(rest.data(), '<', rest.size() - 1) != nullptr &&
        !lp_blank(rest) && lp_leading_spaces(rest) < 4) {
      // The rests of a line of many tags each ask this; the answers come from one search.
      if (auto [p, end] = close_indexes_.first_close(rest, nodes[el].ex().tag);
          p != std::string_view::npos) {
        std::string_view before = rest.substr(0, p);
        if (!lp_blank(before)) process_now(before);
        // A text table still open in the element ends before it does; should one of the lines
        // it hands back close the element, the tag is read again after them.
        if (finalize_tables_under(el) && !nodes[el].open) {
          process_fragment(rest.substr(p));
          return true;
        }
        if (!nodes[el].native) nodes[el].tighten = nodes[deepest_open(el)].kind == Kind::Paragraph;
        close_open_below(el);
        nodes[el].ex().html().close_text = std::string(rest.substr(p, end - p));
        nodes[el].open = false;
        std::string_view after = rest.substr(end);
        if (!lp_blank(after)) process_fragment(after);
        return true;
      }
    }
  }

  NodeId last = last_child(matched);
  bool last_open = last != matched && nodes[last].open;

  // Raw TeX environments take everything until their end.
  if (all_matched && last_open && nodes[last].kind == Kind::RawTex) {
    feed_raw_tex(last, cur.remaining());
    return true;
  }

  // Leaves that take their own lines.
  if (all_matched && last_open) {
    Kind k = nodes[last].kind;
    if (k == Kind::IndentedCode || k == Kind::FencedCode || k == Kind::HtmlBlock || k == Kind::RawHtml) {
      Cursor save = cur;
      if (try_continue(cur, last) == ContinueResult::Consumed) return true;
      cur = save;
      close_node(last);
      last_open = false;
    }
  }

  // A fence that opened nothing keeps its paragraph going in markdown mode.
  if (pending_fence_) {
    NodeId d = deepest_open(matched);
    if (all_matched && !cur.rest_blank() && d != matched && nodes[d].kind == Kind::Paragraph) {
      std::string_view rest = cur.remaining();
      auto run = lp_fence_run(rest, pending_fence_->fence_char);
      if (run && *run >= pending_fence_->fence_length && lp_leading_spaces(rest) == lp_indent_columns(rest))
        pending_fence_.reset();
      append_line(d, cur);
      return true;
    }
    pending_fence_.reset();
  }

  bool blank = cur.rest_blank();

  // Setext headings.
  if (all_matched && !blank && last_open && nodes[last].kind == Kind::Paragraph &&
      cur.measure_indent() < 4) {
    std::optional<int> level;
    if (!nodes[last].setext_multiline) level = cur.setext_underline();
    if (nodes[last].setext_recheck_from > nodes[last].text_view().size()) nodes[last].setext_recheck_from = 0;
    if (level && markdown_ && nodes[last].setext_recheck_from > 0) {
      std::string_view added = nodes[last].text_view().substr(nodes[last].setext_recheck_from);
      if (added.find_first_of("[]\"')") == std::string_view::npos) {
        nodes[last].setext_recheck_from = static_cast<std::uint32_t>(nodes[last].text_view().size());
        level.reset();
      } else {
        nodes[last].setext_recheck_from = 0;
      }
    }
    if (level) {
      std::string_view text = nodes[last].text_view();
      std::size_t offset = 0;
      const std::uint64_t hits_before = scan::end_hits();
      while (auto def = scan::parse_link_reference_definition(text.substr(offset), markdown_)) {
        if (def->rest == 0) break;
        offset += def->rest;
      }
      bool ok = true;
      if (markdown_) {
        std::string_view heading = postprocess::trim_ws_end(text.substr(offset));
        ok = heading.find('\n') == std::string_view::npos;
        // Lines are only ever appended: when no scan looked at the end of the text, later
        // underlines would find the same definitions and the same several lines.
        if (!ok) {
          if (scan::end_hits() == hits_before) nodes[last].setext_multiline = true;
          else if (text.size() < UINT32_MAX) nodes[last].setext_recheck_from = static_cast<std::uint32_t>(text.size());
        }
      }
      if (ok) {
        nodes[last].set_text(extract_refs(nodes[last].text_view(), nodes[last].first_indent == 0));
        if (!postprocess::trim_ws(nodes[last].text_view()).empty()) {
          convert_paragraph_to_heading(last, *level);
          return true;
        }
        nodes[last].open = false;
        last_open = false;
      }
    }
  }

  // Grid table rows.
  if (has(Extension::grid_tables) && all_matched && !blank && last_open &&
      nodes[last].kind == Kind::Paragraph && !nodes[last].not_grid) {
    std::string_view text = nodes[last].text_view();
    std::string_view first = strip_spaces_both(text.substr(0, text.find('\n')));
    if (grid_border(first, false)) {
      std::string_view row = strip_spaces_both(cur.remaining());
      if (row.starts_with("|") || grid_border(row, true)) {
        std::string_view rest = cur.remaining();
        nodes[last].text_own().append(rest.substr(lp_leading_spaces(rest)));
        nodes[last].text_own().push_back('\n');
        return true;
      }
      if (grid::parse(text)) {
        nodes[last].open = false;
        last_open = false;
      } else {
        nodes[last].not_grid = true;  // this line can never belong to a grid table
      }
    } else if (!text.empty()) {
      // The first line of an open paragraph stays as it is: no line makes it a grid table.
      nodes[last].not_grid = true;
    }
  }

  // Pipe table rows.
  if (has(Extension::pipe_tables) && last_open) {
    Node& n = nodes[last];
    if (n.kind == Kind::Paragraph && !n.not_table) {
      // Without a pipe in its lines so far, the paragraph has no delimiter row to open a table.
      const bool no_pipe = !n.table_rows && n.text_view().find('|') == std::string::npos;
      switch (no_pipe ? table::Continuation::NotTable
                      : table::classify_continuation(n.text_view(), cur.remaining(), markdown_, n.table_rows)) {
        case table::Continuation::Row:
          append_line(last, cur);
          nodes[last].table_rows = true;
          return true;
        case table::Continuation::NotRow:
          nodes[last].open = false;
          last_open = false;
          break;
        case table::Continuation::NotTable:
          // Once two lines are collected the verdict is final; asking again per line would
          // re-split the same two lines for every line of a long paragraph. Without a pipe in
          // its first line (which no later line changes) the paragraph has no header row.
          if (no_pipe || n.text_view().find('\n') + 1 < n.text_view().size()) n.not_table = true;
          break;
      }
    } else if (n.kind == Kind::LineBlock && postprocess::single_line(n.text_view())) {
      std::string_view first = postprocess::trim_ws_end(n.text_view().substr(0, n.text_view().find('\n')));
      if (table::opens_table(first, cur.remaining(), markdown_)) {
        n.kind = Kind::Paragraph;
        n.table_rows = true;
        append_line(last, cur);
        return true;
      }
    }
  }

  // Line block rows.
  if (has(Extension::line_blocks) && all_matched && last_open && nodes[last].kind == Kind::LineBlock) {
    std::string_view rest = cur.remaining();
    if (rest.starts_with("| ") || rest == "|") {
      append_line(last, cur);
      return true;
    }
    if (rest.starts_with(" ")) {
      std::string_view text = nodes[last].text_view();
      std::string_view prev = text.substr(0, text.size() - 1);
      std::size_t nl = prev.rfind('\n');
      std::string_view last_line = nl == std::string_view::npos ? prev : prev.substr(nl + 1);
      bool bare_bar = !last_line.empty() && last_line[0] == '|' && lp_blank(last_line.substr(1));
      if (!bare_bar) {
        append_line(last, cur);
        return true;
      }
    }
    nodes[last].open = false;
    last_open = false;
  }

  // Simple and multiline tables.
  if ((has(Extension::simple_tables) || has(Extension::multiline_tables)) && all_matched && last_open) {
    Node& n = nodes[last];
    if (n.kind == Kind::TextTable) {
      if (!blank) {
        n.last_line_dash = texttable::is_dash_line(cur.remaining());
        append_table_line(last, cur.remaining(), false);
        return true;
      }
      // Kept per node: looking them up in the text on every blank line is quadratic.
      if (n.first_line_dash && !n.last_line_dash) {
        append_table_line(last, cur.remaining(), true);
        return true;
      }
      finalize_text_table(last);
      // The lines handed back may have opened a block that takes blank lines its own way (a
      // table, code, raw HTML or TeX): the blank line is then read again as its next line.
      NodeId reopened = deepest_open(0);
      if (reopened != 0 && nodes[reopened].open) {
        switch (nodes[reopened].kind) {
          case Kind::TextTable: case Kind::IndentedCode: case Kind::FencedCode: case Kind::HtmlBlock:
          case Kind::RawHtml: case Kind::RawTex:
            return false;
          default:
            break;
        }
      }
      last = last_child(matched);
      last_open = last != matched && nodes[last].open;
    } else if (n.kind == Kind::Paragraph && !blank && !starts_with_alnum(cur.remaining()) &&
               postprocess::single_line(n.text_view()) && texttable::is_dash_line(cur.remaining())) {
      std::string t(n.first_indent, ' ');
      t += n.text_view();
      t.append(cur.remaining());
      t.push_back('\n');
      n.kind = Kind::TextTable;
      n.first_line_dash = texttable::is_dash_line(n.text_view());
      n.last_line_dash = true;
      n.text_own().clear();
      start_table_lines(n, std::move(t));
      return true;
    }
  }

  if (blank) {
    NodeId mark;
    if (all_matched) {
      mark = deepest_open(matched);
      for (;;) {
        const auto& ch = nodes[mark].children;
        if (ch.empty() || nodes[ch.back()].open) break;
        NodeId next = ch.back();
        if (nodes[next].kind != Kind::List && nodes[next].kind != Kind::ListItem) {
          mark = next;
          break;
        }
        mark = next;
      }
    } else {
      mark = last_child(matched);
    }
    if (!(nodes[mark].kind == Kind::FencedDiv && nodes[mark].open)) nodes[mark].ends_blank = true;
    if (!all_matched) close_open_below(matched);
    add_line(matched, all_matched, true, cur);
    return true;
  }

  // Opening new blocks.
  if (!all_matched) {
    for (NodeId n = matched; !nodes[n].children.empty() && nodes[nodes[n].children.back()].open;) {
      n = nodes[n].children.back();
      unmatched.push_back(n);
    }
  }
  NodeId container = matched;
  std::optional<NodeId> opened;
  while (nodes[container].depth < kMaxOpenDepth) {
    cur.indent = cur.measure_indent();
    auto got = try_open(cur, container, following, top_level, line_index);
    if (!got) break;
    opened = got;
    if (is_continuation_container(nodes[*got].kind) && !cur.rest_blank()) {
      container = *got;
      continue;
    }
    break;
  }

  if (opened) {
    unmatched.for_each([&](NodeId n) { nodes[n].open = false; });
    add_line(*opened, true, false, cur);
    return true;
  }
  if (all_matched) {
    add_line(container, false, false, cur);
    return true;
  }
  NodeId d = deepest_open(matched);
  if (d != matched && nodes[d].kind == Kind::Paragraph) {
    add_line(container, false, false, cur);
    return true;
  }
  close_open_below(matched);
  add_line(matched, true, false, cur);
  return true;
}

}  // namespace brenk_readers::commonmark::block
