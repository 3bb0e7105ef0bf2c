// Internals of the Markdown inline parser: the flat node list that the scan builds, the parser
// state, and the passes that turn the list into document inlines. Only the inline_*.cpp files
// include this header; the rest of the reader goes through inline.hpp.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/text/bytes.hpp"
#include "core/options.hpp"
#include "readers/commonmark/inline.hpp"
#include "readers/commonmark/scan.hpp"

namespace brenk_readers::commonmark::inlines {

namespace ast = brenk_ast::ast;
using brenk_core::Extension;
using brenk_core::Extensions;

// Inline notes, citation prefixes and suffixes re-enter the parser; past this depth the
// construct stays literal text, so hostile "^[^[^[..." cannot exhaust the stack.
inline constexpr int kMaxNestedParse = 24;
// Walks over finished inlines (bare URLs, span pairing, space checks) leave content nested
// deeper than this as it is; they also run on a grown stack.
inline constexpr int kMaxWalkDepth = 256;
// Open span tags nest at most this deep; a deeper opening tag stays raw HTML.
inline constexpr int kMaxNativeSpanDepth = 64;
// Longest bracket text that may serve as its own (collapsed or shortcut) label.
inline constexpr std::size_t kMaxOwnLabel = 3996;

// ---- Characters -----------------------------------------------------------------------------

inline constexpr char32_t kNoChar = 0xFFFFFFFF;

// The code point starting at byte i (kNoChar at the end or off a character boundary) and its
// length in bytes.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t* len = nullptr);
// The code point ending at byte i (kNoChar at 0 or off a boundary).
char32_t char_before(std::string_view s, std::size_t i);
void append_utf8(std::string& out, char32_t c);

bool is_unicode_space_beyond_ascii(char32_t c);
bool is_punctuation_beyond_ascii(char32_t c);
// White_Space property; kNoChar counts as space. ASCII is decided here, without a call.
inline bool is_unicode_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return is_unicode_space_beyond_ascii(c);
}
inline bool is_ascii_punct(char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}
// ASCII punctuation, or categories P and S.
inline bool is_punctuation(char32_t c) {
  if (c < 0x80) return is_ascii_punct(static_cast<char>(c));
  return is_punctuation_beyond_ascii(c);
}
bool is_alphanumeric(char32_t c);         // Alphabetic or Nd/Nl/No

struct Flags {
  bool can_open = false;
  bool can_close = false;
};
inline Flags flanking(char ch, char32_t before, char32_t after) {
  bool before_ws = is_unicode_space(before);
  bool after_ws = is_unicode_space(after);
  bool before_p = is_punctuation(before);
  bool after_p = is_punctuation(after);
  bool left = !after_ws && (!after_p || before_ws || before_p);
  bool right = !before_ws && (!before_p || after_ws || after_p);
  switch (ch) {
    case '_':
      return {left && (!right || before_p), right && (!left || after_p)};
    case '^':
    case '~':
      return {!after_ws, !before_ws};
    default:
      return {left, right};
  }
}
Flags quote_flanking(char32_t before, char32_t after);

// ---- Nodes ----------------------------------------------------------------------------------

// Literal text of the scan. While it is one stretch of the parsed text it only points there
// (most text is), and it takes a copy of its own once something else is joined to it.
class TextNode {
 public:
  TextNode() = default;
  TextNode(std::string s) { own(s, s.size()); }  // NOLINT
  TextNode(TextNode&& o) noexcept : data_(o.data_), size_(o.size_), block_(o.block_) {
    o.block_ = nullptr;
  }
  TextNode& operator=(TextNode&& o) noexcept {
    if (this != &o) {
      delete[] block_;
      data_ = o.data_;
      size_ = o.size_;
      block_ = o.block_;
      o.block_ = nullptr;
    }
    return *this;
  }
  TextNode(const TextNode&) = delete;
  TextNode& operator=(const TextNode&) = delete;
  ~TextNode() { delete[] block_; }
  static TextNode slice(std::string_view s) {
    TextNode t;
    t.data_ = s.data();
    t.size_ = s.size();
    return t;
  }
  std::string_view text() const { return std::string_view(data_, size_); }
  // Adds s; `source` is the parsed text. A slice that the source continues with s just grows.
  void append(std::string_view s, std::string_view source) {
    if (!block_) {
      // A slice of the source grows when the source goes on with s (mostly s is the very next
      // stretch of it); a slice of anything else is copied.
      const auto base = reinterpret_cast<std::uintptr_t>(source.data());
      const auto from = reinterpret_cast<std::uintptr_t>(data_);
      if (from >= base && from - base <= source.size()) {
        std::size_t at = static_cast<std::size_t>(from - base) + size_;
        if (s.data() == data_ + size_ && at + s.size() <= source.size()) {
          size_ += s.size();
          return;
        }
        if (at + s.size() <= source.size() && source.compare(at, s.size(), s) == 0) {
          size_ += s.size();
          return;
        }
      }
      own(text(), 2 * (size_ + s.size()));
    } else if (capacity() - size_ < s.size()) {
      own(text(), 2 * (size_ + s.size()));
    }
    std::memcpy(block_ + kHeader + size_, s.data(), s.size());
    size_ += s.size();
  }
  void keep_prefix(std::size_t n) { size_ = n; }

 private:
  // A joined text lives out of line in one block: its capacity, then its bytes (data_ points at
  // them), so that a node of the scan stays three words large and a text made its own costs
  // one allocation, with room for what usually follows it.
  static constexpr std::size_t kHeader = sizeof(std::size_t);
  std::size_t capacity() const {
    std::size_t c;
    std::memcpy(&c, block_, sizeof c);
    return c;
  }
  // Copies t into a new block of room for at least `need` bytes; the old block goes after.
  void own(std::string_view t, std::size_t need) {
    std::size_t cap = std::max<std::size_t>(need, 64 - kHeader);
    char* b = new char[kHeader + cap];
    std::memcpy(b, &cap, sizeof cap);
    if (!t.empty()) std::memcpy(b + kHeader, t.data(), t.size());
    delete[] block_;
    block_ = b;
    data_ = b + kHeader;
    size_ = t.size();
  }

  const char* data_ = nullptr;
  std::size_t size_ = 0;
  char* block_ = nullptr;
};
struct SoftBreakNode {};
struct HardBreakNode {};
struct RemovedNode {};
struct DelimNode {
  std::uint32_t count = 0;
  std::int32_t note_mark = 0;
  std::size_t position = 0;
  char ch = 0;
  bool can_open = false;
  bool can_close = false;
  bool image = false;
  bool active = false;
  // Links built by this parse when the opener was pushed: a link built while an opener is on
  // the stack deactivates it, without walking the stack.
  std::size_t link_epoch = 0;
};

using Node = std::variant<TextNode, ast::Inline, SoftBreakNode, HardBreakNode, DelimNode,
                          RemovedNode>;
using Nodes = std::vector<Node>;
static_assert(std::is_same_v<std::variant_alternative_t<0, Node>, TextNode> &&
                  std::is_same_v<std::variant_alternative_t<1, Node>, ast::Inline> &&
                  std::is_same_v<std::variant_alternative_t<2, Node>, SoftBreakNode> &&
                  std::is_same_v<std::variant_alternative_t<3, Node>, HardBreakNode> &&
                  std::is_same_v<std::variant_alternative_t<4, Node>, DelimNode>,
              "collapse_walk switches on the order of the node kinds");
static_assert(sizeof(Node) <= 48, "a node of the inline scan stays within six words");

ast::Inlines collapse(Nodes&& nodes);
inline std::size_t count_spaces(std::string_view text) { return brenk_base::bytes::count(text, ' '); }
// Words and space runs of text as Str and Space, into room the caller has reserved.
void append_text_inlines(ast::Inlines& out, std::string_view text);

// collapse of the nodes from `first` to `last`, stepping with next (which may jump over empty
// slots), appended to out; the nodes are left moved from. When out has to grow it takes room
// for at least `room` inlines.
template <class Next>
void collapse_walk(ast::Inlines& out, Nodes& nodes, std::size_t first, std::size_t last, Next next,
                   std::size_t room = 0) {
  // One reserve for the whole list: a run of text gives one inline and two more for each
  // space in it (the Space and the word after it), one less when it starts with a space and one
  // less when it ends with one (no word before or after); any other node gives at most one.
  std::size_t bound = 0;
  bool in_run = false;
  bool trailing = false;  // the run so far ends with a space
  for (std::size_t i = first; i < last; i = next(i)) {
    const Node& node = nodes[i];
    if (const auto* t = std::get_if<TextNode>(&node)) {
      const std::string_view text = t->text();
      if (text.empty()) continue;
      bound += (in_run || text.front() == ' ' ? 0 : 1) + 2 * count_spaces(text);
      trailing = text.back() == ' ';
      in_run = true;
    } else if (std::holds_alternative<DelimNode>(node)) {
      bound += in_run ? 0 : 1;
      trailing = false;
      in_run = true;
    } else if (!std::holds_alternative<RemovedNode>(node)) {
      bound += trailing ? 0 : 1;
      trailing = false;
      in_run = false;
    }
  }
  if (trailing) --bound;
  if (out.capacity() - out.size() < bound) out.reserve(std::max(out.size() + bound, room));
  // A run of text that is one text node is split where it lies; only runs that join several
  // pieces go through buf.
  std::string buf;
  const TextNode* lone = nullptr;
  auto flush = [&] {
    if (lone) {
      append_text_inlines(out, lone->text());
      lone = nullptr;
    } else if (!buf.empty()) {
      append_text_inlines(out, buf);
      buf.clear();
    }
  };
  auto to_buf = [&] {
    if (lone) {
      buf += lone->text();
      lone = nullptr;
    }
  };
  for (std::size_t i = first; i < last; i = next(i)) {
    Node& node = nodes[i];
    switch (node.index()) {
      case 0: {  // TextNode
        const TextNode& t = *std::get_if<TextNode>(&node);
        if (!lone && buf.empty()) {
          lone = &t;
        } else {
          to_buf();
          buf += t.text();
        }
        break;
      }
      case 1:  // Inline
        flush();
        out.push_back(std::move(*std::get_if<ast::Inline>(&node)));
        break;
      case 2:  // SoftBreakNode
        flush();
        out.emplace_back(ast::SoftBreak{});
        break;
      case 3:  // HardBreakNode
        flush();
        out.emplace_back(ast::LineBreak{});
        break;
      case 4: {  // DelimNode
        const DelimNode& d = *std::get_if<DelimNode>(&node);
        to_buf();
        if (d.image) buf += '!';
        for (std::uint32_t k = 0; k < d.count; ++k) {
          if (d.ch == '"') buf += "\u201C";
          else if (d.ch == '\'') buf += "\u2019";
          else buf += d.ch;
        }
        break;
      }
      default:  // RemovedNode
        break;
    }
  }
  flush();
}
// collapse of nodes[first, last), appended to out. When out has to grow it takes room for at
// least `room` inlines.
void collapse_into(ast::Inlines& out, Nodes& nodes, std::size_t first, std::size_t last,
                   std::size_t room = 0);

}  // namespace brenk_readers::commonmark::inlines

namespace brenk_readers::commonmark::inlines {

// ---- Emphasis -------------------------------------------------------------------------------

void resolve_mark(Nodes& nodes, const Extensions& ext, bool markdown);
// process_emphasis of the nodes from `first` on, in place.
void process_emphasis_from(Nodes& nodes, std::size_t first, const Extensions& ext, bool markdown);

// The delimiter stack of one list, fed as the list grows: closers are paired as soon as they
// are added (a closer only reaches back, so pairing it early changes nothing), and the front of
// the list that no later closer can reach may be taken away.
class EmphasisPass {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  EmphasisPass(const Extensions& ext, bool markdown);
  // Entries for the delimiters of nodes that were added since the last call (`count` of them,
  // when the caller knows).
  void add(const Nodes& nodes, std::size_t count = kNone);
  // Pairs every closer not paired yet.
  void run(Nodes& nodes);
  // The delimiters left over become text.
  void finish(Nodes& nodes);
  // The first node that a later closer may still reach (nodes.size() when none).
  std::size_t reach(Nodes& nodes);
  // The first n nodes were taken away (none of them reachable any more).
  void drop_front(std::size_t n);
  // The pass covers the nodes from `first` on (before any add).
  void start_at(std::size_t first);

  struct Entry {
    std::size_t prev = kNone;
    std::size_t next = kNone;
    std::size_t node = 0;
    bool can_open = false;
    bool can_close = false;
    char ch = 0;
  };
  // Emptied stacks kept between passes, so that a pass over a short list allocates nothing.
  struct Buffers {
    std::vector<Entry> st;
    std::vector<std::size_t> live;
  };
  // The pass starts with the kept stacks' room (before any add)...
  void take(Buffers& b) {
    st_.swap(b.st);
    live_.swap(b.live);
    st_.clear();
    live_.clear();
  }
  // ...and hands its own back when they are not large.
  void give(Buffers& b) {
    if (st_.capacity() > kKeptEntries || live_.capacity() > kKeptEntries) return;
    st_.clear();
    live_.clear();
    st_.swap(b.st);
    live_.swap(b.live);
  }

 private:
  static constexpr std::size_t kKeptEntries = 4096;
  void grow_live(std::size_t n);
  std::size_t live_from(std::size_t at);
  void kill(std::size_t at) { live_[at - base_] = at - base_ + 1; }

  bool sub_;
  bool strike_;
  bool markdown_;
  std::vector<Entry> st_;
  std::size_t head_ = kNone;
  std::size_t tail_ = kNone;
  std::size_t resume_ = kNone;  // first entry not yet tried as a closer
  std::size_t scanned_ = 0;     // nodes [0, scanned_) have their entries
  std::size_t base_ = 0;        // first node covered
  std::array<std::size_t, 7 * 3 * 2 * 2> bottom_{};
  // First live slot at or after each slot: slots emptied by matches are jumped over, so that
  // content between an opener and a closer is collected in time proportional to what is left.
  std::vector<std::size_t> live_;
};
void process_emphasis(Nodes& nodes, const Extensions& ext, bool markdown,
                      EmphasisPass::Buffers* spare = nullptr);
}  // namespace brenk_readers::commonmark::inlines

namespace brenk_readers::commonmark {
// Emptied scan lists with their room, for the next parses to take.
struct InlineScratch::Room {
  // The first `kept` lists hold room; the rest are empty and stay in place, so that taking a
  // list and giving it back frees nothing.
  std::vector<inlines::Nodes> spare;
  std::size_t kept = 0;
  std::vector<std::size_t> brackets;  // an emptied bracket stack with its room
  // The trigger table of the last parse and the extensions it was chosen for: the leaves of one
  // document share their extensions, so the choice is made once.
  const std::array<bool, 256>* triggers = nullptr;
  brenk_core::extensions::Extensions trigger_extensions;
  // The emphasis pass's emptied stacks with their room.
  inlines::EmphasisPass::Buffers emphasis;
};
}  // namespace brenk_readers::commonmark

namespace brenk_readers::commonmark::inlines {

bool inline_carries_break(const ast::Inline& in);
// resolve_mark (with mark), process_emphasis and collapse of one content list.
ast::Inlines finish_nodes(Nodes&& nodes, const Extensions& ext, bool markdown);

// ---- Scanners around links ------------------------------------------------------------------

struct Scanned {
  std::string text;
  std::size_t end = 0;
};
std::optional<Scanned> scan_following_label(std::string_view s, std::size_t pos);
struct ScannedTarget {
  ast::Target target;
  std::size_t end = 0;
};
// Inline link targets from the "(" at pos; reach grows to the last byte the scan looked at.
std::optional<ScannedTarget> scan_inline_target(std::string_view s, std::size_t pos,
                                                std::size_t& reach);
std::optional<ScannedTarget> scan_markdown_inline_target(std::string_view s, std::size_t pos,
                                                         std::size_t& reach);
using scan::normalize_label;
using scan::unescape_string;
// A character reference at s[pos] == '&'.
std::optional<Scanned> scan_entity(std::string_view s, std::size_t pos);
std::string escape_uri(std::string_view s);
// escape_uri of url, which stays as it is (no new string) when nothing needs escaping.
void escape_uri_in_place(std::string& url);
struct ScannedLink {
  ast::Inline link;
  std::size_t end = 0;
};
std::optional<ScannedLink> scan_autolink(std::string_view s, std::size_t pos);
std::optional<std::size_t> scan_html_tag(std::string_view s, std::size_t pos);
std::string normalize_code(std::string_view raw, bool markdown);

// ---- Spans ----------------------------------------------------------------------------------

// A span (bracketed or HTML tags) as the document keeps it. The classes "smallcaps" and
// "underline" are how Markdown writes small capitals and underlining: they become those
// inlines, around a span that keeps the other attributes when there are any.
ast::Inline span_inline(ast::Attr attr, ast::Inlines content);

// ---- Attribute blocks -----------------------------------------------------------------------

struct ScannedAttr {
  ast::Attr attr;
  std::size_t end = 0;
};
// One brace group at pos and every group that follows it directly, merged; none when the
// merged result is empty. reach grows to the last byte the parses looked at.
std::optional<ScannedAttr> scan_attr_blocks(std::string_view s, std::size_t pos,
                                            std::size_t& reach);

// ---- Citations ------------------------------------------------------------------------------

struct CiteKey {
  std::size_t start = 0;
  std::size_t end = 0;
  std::int32_t mark = 0;
  auto operator<=>(const CiteKey&) const = default;
};
struct ResolvedCitation {
  std::vector<ast::Citation> citations;
  ast::Inlines inlines;
  std::int32_t count_after = 0;
  std::uint64_t weight = 0;
};
// Memo of parsed citation groups for one top-level text; nested parses share it.
struct CiteCache {
  std::string_view base;
  std::map<CiteKey, ResolvedCitation> groups;
  // Offsets of a piece of text inside base, when it lies there.
  std::optional<std::pair<std::size_t, std::size_t>> offsets(std::string_view piece) const;
};

std::optional<Scanned> scan_citation_id(std::string_view s, std::size_t pos);
ast::Inlines citation_fallback_inlines(std::string_view text);
std::uint64_t inlines_weight(const ast::Inlines& xs);
std::uint64_t blocks_weight(const ast::Blocks& xs);

// ---- Post-passes ----------------------------------------------------------------------------

ast::Inlines autolink_inlines(ast::Inlines&& xs, bool markdown);
// The marks of a bare URL or address ('@', an entity, "www.", ':' before '/' or a backslash)
// that start in [from, to) of text.
std::size_t count_bare_link_marks(std::string_view text, std::size_t from, std::size_t to);
// False when no text parsed from this source can hold a bare URL or address: it has no more
// marks than spent_marks, those that links took whole.
bool may_hold_bare_link(std::string_view text, std::size_t spent_marks);
ast::Inlines pair_native_spans(ast::Inlines&& xs);

// ---- The parser -----------------------------------------------------------------------------

ast::Inlines parse_inlines_shared(std::string_view text, InlineEnv& env, CiteCache& cache,
                                  int depth);

class InlineParser {
 public:
  InlineParser(std::string_view text, InlineEnv& env, CiteCache& cache, int depth);
  ast::Inlines run();

 private:
  friend struct ParserAccess;
  void push_str(std::string_view s);
  // push_str of a non-empty stretch of the parsed text itself. The scan loop runs it for every
  // stretch of plain text: its node is made in place, whatever the compiler's inlining budget for
  // the rest of the parser.
  [[gnu::always_inline, gnu::flatten]] void push_slice(std::string_view s) {
    if (!nodes_.empty()) {
      if (auto* t = std::get_if<TextNode>(&nodes_.back())) {
        t->append(s, text_);
        return;
      }
    }
    nodes_.emplace_back(TextNode::slice(s));
  }
  // One character, mostly the one at or just before the scan position: then it is pushed as a
  // slice of the text, which needs no string of its own when it starts a node.
  void push_text(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) push_str(text_.substr(pos_, 1));
    else if (pos_ > 0 && pos_ <= text_.size() && text_[pos_ - 1] == c) push_str(text_.substr(pos_ - 1, 1));
    else push_str(std::string_view(&c, 1));
  }
  // Made in place in the list: no Inline is built first and moved in.
  template <class T>
  void push_inline(T&& x) {
    nodes_.emplace_back(std::in_place_type<ast::Inline>, std::forward<T>(x));
  }

  void flush_front();
  void fold_text_run(std::size_t j, std::size_t k);
  void collapse_front(std::size_t j);
  bool delimiter_free();
  void reserve_rest();

  // Small constructs.
  void delimiter_run(char ch);
  void line_break();
  void backslash();
  void escape_rule();
  void ampersand();
  void less_than();
  void caret();
  void tilde();
  bool try_short_script(char c);
  void dash_run();
  void ellipsis_run();
  void colon();
  void at_sign();

  // Code, math and raw TeX.
  void code_span();
  std::optional<std::size_t> backtick_run_after(std::size_t from, std::size_t n);
  std::optional<std::size_t> code_span_end(std::size_t at, std::size_t* run_end);
  void dollar();
  bool scan_backslash_math(int k);
  bool raw_tex_command();
  bool try_raw_tex_environment(std::size_t after_begin, std::size_t start);
  std::optional<std::size_t> scan_group(std::size_t at, char open, char close);
  std::optional<std::size_t> last_of(char c, std::optional<std::optional<std::size_t>>& memo);
  std::optional<std::size_t> env_end(const std::string& name);
  bool match_environment_marker(std::size_t at, std::string_view keyword, std::string_view name,
                                std::size_t* end) const;

  // Brackets.
  void open_bracket(bool image);
  void close_bracket();
  bool try_footnote(std::size_t opener);
  bool try_span(std::size_t opener);
  bool try_citation_group(std::size_t opener, bool image);
  void finish_link(std::size_t opener, bool image, ast::Target target, std::size_t end);
  void emit_citation(std::size_t opener, bool image, std::vector<ast::Citation> cites,
                     ast::Inlines content);
  void literal_close();
  void literalize_bracket(std::size_t index);
  void drop_brackets_from(std::size_t node_index);
  Nodes take_content(std::size_t opener);
  // The finished inlines of the nodes after an opener; the opener and they leave the list.
  ast::Inlines finish_content(std::size_t opener);
  bool inline_note();
  bool bare_citation();
  std::optional<ResolvedCitation> bracketed_citation(std::string_view content,
                                                     std::int32_t mark);
  bool is_on(Extension e) const { return ext_.has(e); }
  bool opener_active(const DelimNode& d) const {
    return d.active && (d.image || d.link_epoch == links_built_);
  }
  std::optional<ScannedAttr> attr_blocks_at(std::size_t at);
  // Whether an attribute block may start at `at`: most places hold no brace, decided without a call.
  bool brace_at(std::size_t at) const { return at < text_.size() && text_[at] == '{'; }
  bool own_label_affordable(std::string_view content);
  bool holds_at_sign(std::string_view piece);
  std::optional<std::size_t> note_close(std::size_t open);
  std::optional<std::size_t> find_memo(std::string_view what, std::size_t from);

  // Indexes and memos of the text that few parses need: made on first use, so that a parse
  // that needs none of them does not build and free them.
  struct Memos {
    std::map<std::string, std::optional<std::size_t>, std::less<>> env_end;
    std::map<std::size_t, std::vector<std::size_t>> backticks;
    bool backticks_built = false;
    // ("[", matching "]") of every matched pair, by the "[", for inline notes.
    std::vector<std::pair<std::size_t, std::size_t>> bracket_match;
    bool bracket_match_built = false;
    // Next occurrence of a terminator (comments, CDATA, math closers) at or after a position.
    std::map<std::string, std::pair<std::size_t, std::size_t>, std::less<>> find_memo;
    std::vector<std::uint8_t> dead_math;  // starts of single-backslash math scans that failed
    std::vector<std::size_t> at_signs;  // positions of every at sign, built on first use
    bool at_signs_built = false;
  };
  Memos& memos() {
    if (!memos_) memos_ = std::make_unique<Memos>();
    return *memos_;
  }

  std::string_view text_;
  InlineEnv& env_;
  CiteCache& cache_;
  int depth_;
  Extensions ext_;
  bool md_;
  Nodes nodes_;
  // Inlines of a finished front part of a long text (see flush_front).
  ast::Inlines done_;
  // Delimiters of nodes_, paired as the list grows when no "==" pass has to run first.
  std::optional<EmphasisPass> emph_;  // made at the first try to finish the front
  bool incremental_;
  bool smart_ = false;  // "-" and "." start runs to read
  std::size_t flush_at_;            // list length at which flush_front is tried next
  std::size_t delim_checked_ = 0;  // nodes_[0, delim_checked_) hold no delimiter
  std::size_t reserve_at_;          // list length at which the rest of the text is measured
  std::vector<std::size_t> brackets_;
  std::size_t pos_ = 0;
  // Bytes that may start a construct: never UTF-8 bytes, letters, digits or spaces (the scan
  // passes over blocks of those without looking them up).
  const std::array<bool, 256>& trigger_;

  std::uint64_t tex_allowance_ = 0;
  std::optional<std::optional<std::size_t>> last_brace_;
  std::optional<std::optional<std::size_t>> last_bracket_;
  // Bytes of code spans that math closers may still be looked for around.
  std::uint64_t math_allowance_ = 0;

  std::size_t links_built_ = 0;
  // Delimiter runs and brackets pushed by this parse: without any, no pass pairs anything.
  std::size_t delims_pushed_ = 0;
  // Marks of bare URLs in the source that links took whole (targets, labels, attributes).
  std::size_t link_spent_marks_ = 0;
  // Bytes that attribute-block, link-target and own-label scans may still read in this parse:
  // a long text of unclosed brace groups, titles or nested brackets stays linear.
  std::uint64_t scan_allowance_ = 0;
  std::unique_ptr<Memos> memos_;
};

// Saturating helpers shared by the counters.
inline std::int32_t bump_count(std::int32_t c) { return c == INT32_MAX ? c : c + 1; }

}  // namespace brenk_readers::commonmark::inlines
