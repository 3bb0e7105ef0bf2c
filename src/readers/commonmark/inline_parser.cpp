// The inline scan: one pass over a leaf's text that builds the flat node list, then the passes
// that pair delimiters and turn the list into document inlines.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/stack/segment.hpp"
#include "readers/commonmark/inline_parser.hpp"
#include "readers/commonmark/inline_toolkit.hpp"
#include "base/saturating.hpp"
#include "base/text/smart_fold.hpp"

namespace brenk_readers::commonmark::inlines {

namespace {

constexpr std::string_view kNoBreakSpace = "\u00A0";
// Scan lists this long are finished up to their last line break when nothing can reach back.
constexpr std::size_t kFlushNodes = 2048;
// Scan lists this long get room for the rest of their text at once.
constexpr std::size_t kReserveNodes = 4096;
// Scan lists up to this room are kept for later parses of the same document, at most this many.
constexpr std::size_t kKeptNodes = 4096;
constexpr std::size_t kKeptLists = 8;
constexpr std::string_view kLeftDoubleQuote = "\u201C";
constexpr std::string_view kRightSingleQuote = "\u2019";

std::uint64_t saturating_budget(std::size_t len) {
  return brenk_base::saturating_add(brenk_base::saturating_mul(len, 8), 64);
}

bool md_escapable(char c) {
  switch (c) {
    case '\\': case '`': case '*': case '_': case '{': case '}': case '[': case ']':
    case '(': case ')': case '>': case '#': case '+': case '-': case '.': case '!':
      return true;
    default:
      return false;
  }
}

bool is_ascii_alpha(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Whether "<span" or "</span" (in any case) occurs in text.
bool may_hold_span_tag(std::string_view text) {
  for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
    std::size_t k = i + 1;
    if (k < text.size() && text[k] == '/') ++k;
    if (k + 4 <= text.size() && (text[k] | 0x20) == 's' && (text[k + 1] | 0x20) == 'p' &&
        (text[k + 2] | 0x20) == 'a' && (text[k + 3] | 0x20) == 'n') {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- collapse -------------------------------------------------------------------------------

// Words and space runs of text as Str and Space, into room the caller has reserved.
void append_text_inlines(ast::Inlines& out, std::string_view text) {
  const std::size_t n = text.size();
  if (n == 0) return;
  const char* const p = text.data();
  // Nodes are made straight into the list's unmade room and counted at the end: the list's
  // length and storage are then not read back from memory after every node. Should the room
  // run out, what was made is counted and the list grows.
  ast::Inline* w = out.end();
  ast::Inline* room_end = out.data() + out.capacity();
  auto make_room = [&] {
    if (w != room_end) return;
    out.count_made(static_cast<std::size_t>(w - out.end()));
    out.reserve(out.size() < 8 ? 16 : out.size() * 2);
    w = out.end();
    room_end = out.data() + out.capacity();
  };
  std::size_t i = 0;
  if (p[0] == ' ') {
    while (i < n && p[i] == ' ') ++i;
    make_room();
    ::new (static_cast<void*>(w++)) ast::Inline(std::in_place_type<ast::Space>);
  }
  // Each round makes a word and the space run after it; i is at the word's first byte.
  while (i < n) {
    make_room();
    // Made as an empty Str and filled where it lies: a Str built first and moved in copies the
    // word twice.
    ast::Inline* made = ::new (static_cast<void*>(w++)) ast::Inline(std::in_place_type<ast::Str>);
    ast::StrText& word = std::get_if<ast::Str>(&made->v)->text;
    std::size_t j;
#if defined(__SSE2__)
    if (n - i >= 16) {
      // Sixteen bytes from the word's start: mostly the space after it is among them, and the
      // same block is the word's text.
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const auto hit = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
      if (hit) {
        j = i + static_cast<std::size_t>(__builtin_ctz(hit));
        word.assign_short(p + i, j - i);
      } else {
        // A long word: sixteen bytes at a time to its end.
        j = i + 16;
        for (;;) {
          if (n - j < 16) {
            while (j < n && p[j] != ' ') ++j;
            break;
          }
          const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
          const auto at = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(u, _mm_set1_epi8(' '))));
          if (at) {
            j += static_cast<std::size_t>(__builtin_ctz(at));
            break;
          }
          j += 16;
        }
        if (j - i <= 16) {
          word.assign_short(p + i, j - i);
        } else {
          // The copy may throw: the nodes made so far are counted first.
          out.count_made(static_cast<std::size_t>(w - out.end()));
          word.assign(p + i, j - i);
        }
      }
    } else {
      // Near the end of the text only its own bytes are read: the last sixteen, when there
      // are that many, searched as one block.
      if (n >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
        const auto hit = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))) >>
                         (i - (n - 16));
        j = hit ? i + static_cast<std::size_t>(__builtin_ctz(hit)) : n;
      } else {
        j = i + 1;
        while (j < n && p[j] != ' ') ++j;
      }
      word.assign_small(p + i, j - i);
    }
#else
    j = i + 1;
    while (j < n && p[j] != ' ') ++j;
    if (j - i <= 16) {
      word.assign_small(p + i, j - i);
    } else {
      out.count_made(static_cast<std::size_t>(w - out.end()));
      word.assign(p + i, j - i);
    }
#endif
    if (j == n) break;
    // p[j] is a space: the run it starts is one Space.
    i = j + 1;
    while (i < n && p[i] == ' ') ++i;
    make_room();
    ::new (static_cast<void*>(w++)) ast::Inline(std::in_place_type<ast::Space>);
  }
  out.count_made(static_cast<std::size_t>(w - out.end()));
}

void collapse_into(ast::Inlines& out, Nodes& nodes, std::size_t first, std::size_t last,
                   std::size_t room) {
  collapse_walk(out, nodes, first, last, [](std::size_t i) { return i + 1; }, room);
}

ast::Inlines collapse(Nodes&& nodes) {
  ast::Inlines out;
  collapse_into(out, nodes, 0, nodes.size());
  return out;
}

ast::Inlines finish_nodes(Nodes&& nodes, const Extensions& ext, bool markdown) {
  if (ext.has(Extension::mark)) resolve_mark(nodes, ext, markdown);
  process_emphasis(nodes, ext, markdown);
  return collapse(std::move(nodes));
}

// ---- Parser ---------------------------------------------------------------------------------

namespace {

// The bytes that may start a construct, for each set of the extensions that add some: made once,
// not for every paragraph.
enum TriggerBit : unsigned {
  kSmartBytes = 1, kDollar = 2, kColon = 4, kEquals = 8, kAt = 16, kCaret = 32, kTilde = 64,
};
constexpr unsigned kTriggerSets = 128;
using TriggerTable = std::array<bool, 256>;

constexpr TriggerTable trigger_table(unsigned bits) {
  TriggerTable t{};
  auto on = [&](std::string_view cs) {
    for (char c : cs) t[static_cast<unsigned char>(c)] = true;
  };
  on("\n!&*<[\\]_`");
  if (bits & kSmartBytes) on("\"'-.");
  if (bits & kDollar) on("$");
  if (bits & kColon) on(":");
  if (bits & kEquals) on("=");
  if (bits & kAt) on("@");
  if (bits & kCaret) on("^");
  if (bits & kTilde) on("~");
  return t;
}

constexpr auto kTriggerTables = [] {
  std::array<TriggerTable, kTriggerSets> all{};
  for (unsigned bits = 0; bits < kTriggerSets; ++bits) all[bits] = trigger_table(bits);
  return all;
}();

const TriggerTable& triggers_for(const Extensions& ext) {
  unsigned bits = 0;
  if (ext.has(Extension::smart)) bits |= kSmartBytes;
  if (ext.has(Extension::tex_math_dollars)) bits |= kDollar;
  if (ext.has(Extension::emoji)) bits |= kColon;
  if (ext.has(Extension::mark)) bits |= kEquals;
  if (ext.has(Extension::citations) || ext.has(Extension::example_lists)) bits |= kAt;
  if (ext.has(Extension::superscript) || ext.has(Extension::inline_notes)) bits |= kCaret;
  if (ext.has(Extension::strikeout) || ext.has(Extension::subscript)) bits |= kTilde;
  return kTriggerTables[bits];
}

const TriggerTable& triggers_of(const InlineEnv& env) {
  if (!env.scratch) return triggers_for(env.extensions);
  auto& room = env.scratch->room();
  if (!room.triggers || !(room.trigger_extensions == env.extensions)) {
    room.triggers = &triggers_for(env.extensions);
    room.trigger_extensions = env.extensions;
  }
  return *room.triggers;
}

}  // namespace

InlineParser::InlineParser(std::string_view text, InlineEnv& env, CiteCache& cache, int depth)
    : text_(text), env_(env), cache_(cache), depth_(depth), ext_(env.extensions),
      md_(env.markdown), incremental_(!env.extensions.has(Extension::mark)), flush_at_(kFlushNodes),
      trigger_(triggers_of(env)) {
  smart_ = is_on(Extension::smart);
  reserve_at_ = kReserveNodes;
  if (env.scratch && env.scratch->room().kept > 0) {
    auto& room = env.scratch->room();
    nodes_.swap(room.spare[--room.kept]);
  }
  if (env.scratch) brackets_.swap(env.scratch->room().brackets);
  tex_allowance_ = saturating_budget(text.size());
  scan_allowance_ = saturating_budget(text.size());
  math_allowance_ = saturating_budget(text.size());
}

void InlineParser::push_str(std::string_view s) {
  if (s.empty()) return;
  if (!nodes_.empty()) {
    if (auto* t = std::get_if<TextNode>(&nodes_.back())) {
      t->append(s, text_);
      return;
    }
  }
  auto base = reinterpret_cast<std::uintptr_t>(text_.data());
  auto at = reinterpret_cast<std::uintptr_t>(s.data());
  if (at >= base && at - base <= text_.size() && s.size() <= text_.size() - (at - base)) {
    nodes_.emplace_back(TextNode::slice(s));
  } else {
    nodes_.emplace_back(TextNode{std::string(s)});
  }
}

// A long list is given room for the rest of the text at once, so that it is not copied as it
// grows and its old and new storage are not held together: each trigger byte and each run of
// other bytes still to come make at most one node.
void InlineParser::reserve_rest() {
  reserve_at_ = std::numeric_limits<std::size_t>::max();
  std::size_t more = 0;
  bool in_run = false;
  for (std::size_t i = pos_; i < text_.size(); ++i) {
    bool t = trigger_[static_cast<unsigned char>(text_[i])];
    more += t || !in_run;
    in_run = !t;
  }
  nodes_.reserve(nodes_.size() + more + 1);
}

namespace {

// Trigger bytes at j that read as the text they are: a lone hyphen, one or two dots (smart
// punctuation changes only "--" and "..." runs, and these bytes trigger nothing else). Their
// count, or 0 when j starts something to read.
inline std::size_t plain_punctuation(const unsigned char* p, std::size_t j, std::size_t n) {
  if (p[j] == '-') return j + 1 < n && p[j + 1] == '-' ? 0 : 1;
  if (p[j] == '.') {
    std::size_t k = 1;
    while (k < 3 && j + k < n && p[j + k] == '.') ++k;
    return k < 3 ? k : 0;
  }
  return 0;
}

}  // namespace

ast::Inlines InlineParser::run() {
  const std::size_t n = text_.size();
  while (pos_ < n) {
    if (nodes_.size() >= reserve_at_) reserve_rest();
    if (nodes_.size() >= flush_at_) flush_front();
    auto c = static_cast<unsigned char>(text_[pos_]);
    if (!trigger_[c]) {
      std::size_t j = pos_ + 1;
      const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
      [[maybe_unused]] bool stop = false;  // j is at a trigger that starts something
      for (;;) {
#if defined(__SSE2__)
        // Letters, digits and spaces never start a construct: blocks of sixteen of them are
        // passed over at once, and a block is searched from its first other byte on.
        for (;;) {
          if (j + 16 > n) break;
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
          // A range test as one signed comparison: the range is moved to the bottom of the
          // signed bytes, and everything else lies above it.
          const __m128i low = _mm_or_si128(v, _mm_set1_epi8(0x20));
          const __m128i letter = _mm_cmplt_epi8(_mm_add_epi8(low, _mm_set1_epi8(static_cast<char>(0x80 - 'a'))),
                                                _mm_set1_epi8(static_cast<char>(0x80 + 26)));
          const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - '0'))),
                                               _mm_set1_epi8(static_cast<char>(0x80 + 10)));
          const __m128i plain = _mm_or_si128(_mm_or_si128(letter, digit), _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
          const auto other = static_cast<unsigned>(~_mm_movemask_epi8(plain)) & 0xFFFFu;
          if (!other) {
            j += 16;
            continue;
          }
          j += static_cast<std::size_t>(__builtin_ctz(other));
          if (trigger_[p[j]]) {
            if (const std::size_t k = smart_ ? plain_punctuation(p, j, n) : 0) {
              j += k;
              continue;
            }
            stop = true;
            break;
          }
          ++j;
        }
        if (stop) break;
#endif
        while (j + 4 <= n &&
               !(trigger_[p[j]] | trigger_[p[j + 1]] | trigger_[p[j + 2]] | trigger_[p[j + 3]])) {
          j += 4;
        }
        while (j < n && !trigger_[p[j]]) ++j;
        if (smart_ && j < n)
          if (const std::size_t k = plain_punctuation(p, j, n)) {
            j += k;
            continue;
          }
        break;
      }
      push_slice(std::string_view(text_.data() + pos_, j - pos_));
      pos_ = j;
      continue;
    }
    switch (c) {
      case '\n': line_break(); break;
      case '"': case '\'': case '*': case '_': case '=': delimiter_run(static_cast<char>(c)); break;
      case '^': caret(); break;
      case '~': tilde(); break;
      case '-': dash_run(); break;
      case '.': ellipsis_run(); break;
      case '&': ampersand(); break;
      case '\\': backslash(); break;
      case '`': code_span(); break;
      case '$': dollar(); break;
      case '<': less_than(); break;
      case ':': colon(); break;
      case '@': at_sign(); break;
      case '[': open_bracket(false); break;
      case '!':
        if (pos_ + 1 < n && text_[pos_ + 1] == '[') open_bracket(true);
        else { push_text('!'); ++pos_; }
        break;
      case ']': close_bracket(); break;
      default: push_text(static_cast<char>(c)); ++pos_; break;
    }
  }
  if (emph_) {
    emph_->add(nodes_);
    emph_->run(nodes_);
    emph_->finish(nodes_);
  } else {
    if (is_on(Extension::mark)) resolve_mark(nodes_, ext_, md_);
    if (delims_pushed_ > 0)
      process_emphasis(nodes_, ext_, md_, env_.scratch ? &env_.scratch->room().emphasis : nullptr);
  }
  ast::Inlines out;
  if (done_.empty()) {
    collapse_into(out, nodes_, 0, nodes_.size());
  } else {
    collapse_into(done_, nodes_, 0, nodes_.size());
    out = std::move(done_);
  }
  // The scan's nodes are spent: their room goes to the next parse, or, when large, before the
  // passes below build new lists.
  bool handed_back = false;
  if (env_.scratch && nodes_.capacity() <= kKeptNodes && env_.scratch->room().kept < kKeptLists) {
    auto& room = env_.scratch->room();
    nodes_.clear();
    if (room.kept == room.spare.size()) room.spare.emplace_back();
    nodes_.swap(room.spare[room.kept++]);  // leaves nodes_ with an empty list of no room
    handed_back = true;
  }
  if (!handed_back) Nodes().swap(nodes_);
  if (env_.scratch && brackets_.capacity() <= kKeptNodes) {
    brackets_.clear();
    brackets_.swap(env_.scratch->room().brackets);
  }
  if (is_on(Extension::autolink_bare_uris) && may_hold_bare_link(text_, link_spent_marks_)) {
    out = autolink_inlines(std::move(out), md_);
  }
  // Span tags in the result are raw HTML cut from this text: without "<span" or "</span"
  // there is nothing to pair.
  if (is_on(Extension::native_spans) && may_hold_span_tag(text_)) {
    out = pair_native_spans(std::move(out));
  }
  return out;
}

void InlineParser::delimiter_run(char ch) {
  std::size_t start = pos_;
  while (pos_ < text_.size() && text_[pos_] == ch) ++pos_;
  // An ASCII byte on either side is the character there (no decoding).
  char32_t before = start > 0 && static_cast<unsigned char>(text_[start - 1]) < 0x80
                        ? static_cast<char32_t>(text_[start - 1])
                        : char_before(text_, start);
  char32_t after = pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) < 0x80
                       ? static_cast<char32_t>(text_[pos_])
                       : decode_at(text_, pos_);
  Flags f;
  if (ch == '"' || ch == '\'') f = quote_flanking(before, after);
  else if (ch == '_' && md_ && !is_on(Extension::intraword_underscores)) f = flanking('*', before, after);
  else f = flanking(ch, before, after);
  // A lone tilde pairs only as subscript: without it, it is text as surely as a run that can
  // neither open nor close (and, kept as a delimiter, would hold the list open to its end).
  const bool lone_tilde = ch == '~' && pos_ - start == 1 && !is_on(Extension::subscript);
  if ((!f.can_open && !f.can_close) || lone_tilde) {
    // A run that can neither open nor close pairs with nothing: it is text from the start (as
    // the pairing would leave it), and joins the text around it.
    if (ch == '"' || ch == '\'') {
      std::string_view q = ch == '"' ? kLeftDoubleQuote : kRightSingleQuote;
      for (std::size_t k = start; k < pos_; ++k) push_str(q);
    } else {
      push_str(text_.substr(start, pos_ - start));
    }
    return;
  }
  DelimNode d;
  d.count = static_cast<std::uint32_t>(std::min<std::size_t>(pos_ - start, UINT32_MAX));
  d.position = pos_;
  d.ch = ch;
  d.can_open = f.can_open;
  d.can_close = f.can_close;
  ++delims_pushed_;
  nodes_.emplace_back(d);
}

void InlineParser::line_break() {
  bool hard = false;
  if (!nodes_.empty()) {
    if (auto* t = std::get_if<TextNode>(&nodes_.back())) {
      std::string_view s = t->text();
      hard = s.size() >= 2 && s[s.size() - 1] == ' ' && s[s.size() - 2] == ' ';
      std::size_t keep = s.find_last_not_of(' ');
      t->keep_prefix(keep == std::string_view::npos ? 0 : keep + 1);
      if (t->text().empty()) nodes_.pop_back();
    } else if (std::holds_alternative<HardBreakNode>(nodes_.back())) {
      hard = true;
    }
  }
  ++pos_;
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  if (hard || is_on(Extension::hard_line_breaks)) nodes_.emplace_back(HardBreakNode{});
  else nodes_.emplace_back(SoftBreakNode{});
}

// Whether nodes_ holds no delimiter (checked from where the last check stopped).
bool InlineParser::delimiter_free() {
  delim_checked_ = std::min(delim_checked_, nodes_.size());
  for (; delim_checked_ < nodes_.size(); ++delim_checked_) {
    if (std::holds_alternative<DelimNode>(nodes_[delim_checked_])) return false;
  }
  return true;
}

// A long list is finished in front while nothing can reach back there: no bracket is open, and
// the pairs of delimiters are made up to the first opener still waiting for its closer (without
// an "==" pass, which pairs first; with one, only lists free of delimiters are finished). Every
// node before that opener, and before the run of text that leads up to it, becomes final
// inlines, and that run itself is joined into one text node, so that the scan's list stays
// short (also when it holds nothing but text). The last node always stays, so everything that
// looks at the last node sees what it would have seen. A try that could take away less than
// half the list waits until the list has doubled, so the tries stay linear in all.
void InlineParser::flush_front() {
  // An open bracket is looked at again at the next node (a cheap test).
  if (!brackets_.empty() || nodes_.size() < 2) return;
  flush_at_ = std::max(kFlushNodes, 2 * nodes_.size());
  std::size_t reach = nodes_.size();
  if (incremental_) {
    if (!emph_) emph_.emplace(ext_, md_);
    emph_->add(nodes_);
    emph_->run(nodes_);
    reach = emph_->reach(nodes_);
  } else if (!delimiter_free()) {
    return;
  }
  auto textish = [](const Node& n) {
    return std::holds_alternative<TextNode>(n) || std::holds_alternative<DelimNode>(n) ||
           std::holds_alternative<RemovedNode>(n);
  };
  const std::size_t k = std::min(reach, nodes_.size() - 1);
  std::size_t j = k;
  if (textish(nodes_[k])) {
    while (j > 0 && textish(nodes_[j - 1])) --j;
  }
  // The text run that leads up to the node kept, [j, k), will be one text however the list
  // ends: it is joined into its last node, so a long list of nothing but text stays short too.
  const bool fold = k - j >= 2;
  const std::size_t drop = fold ? k - 1 : j;
  if (drop == 0 || 2 * drop < nodes_.size()) return;
  if (fold) fold_text_run(j, k);
  if (j > 0) collapse_front(j);
  nodes_.erase(nodes_.begin(), nodes_.begin() + static_cast<std::ptrdiff_t>(drop));
  if (emph_) emph_->drop_front(drop);
  delim_checked_ = delim_checked_ > drop ? delim_checked_ - drop : 0;
  flush_at_ = std::max(kFlushNodes, 2 * nodes_.size());
}

// The nodes [j, k) of a text run, as collapse would join them, become the one text node k - 1.
void InlineParser::fold_text_run(std::size_t j, std::size_t k) {
  TextNode run;
  bool started = false;
  std::string piece;
  for (std::size_t i = j; i < k; ++i) {
    std::string_view s;
    if (const auto* t = std::get_if<TextNode>(&nodes_[i])) {
      s = t->text();
    } else if (const auto* d = std::get_if<DelimNode>(&nodes_[i])) {
      piece.clear();
      if (d->image) piece += '!';
      for (std::uint32_t c = 0; c < d->count; ++c) {
        if (d->ch == '"') piece += kLeftDoubleQuote;
        else if (d->ch == '\'') piece += kRightSingleQuote;
        else piece += d->ch;
      }
      s = piece;
      // Mostly the delimiter's own bytes, which end where it stands.
      if (d->position >= s.size() && text_.compare(d->position - s.size(), s.size(), s) == 0)
        s = text_.substr(d->position - s.size(), s.size());
    }
    if (s.empty()) continue;
    if (started) {
      run.append(s, text_);
    } else if (auto* t = std::get_if<TextNode>(&nodes_[i])) {
      run = std::move(*t);
      started = true;
    } else {
      const auto base = reinterpret_cast<std::uintptr_t>(text_.data());
      const auto at = reinterpret_cast<std::uintptr_t>(s.data());
      run = at >= base && at - base <= text_.size() ? TextNode::slice(s) : TextNode(std::string(s));
      started = true;
    }
  }
  if (started) nodes_[k - 1] = std::move(run);
  else nodes_[k - 1] = RemovedNode{};
}

// The finished front nodes [0, j) go to done_; the list itself is cut by the caller.
void InlineParser::collapse_front(std::size_t j) {
  if (done_.empty()) {
    collapse_into(done_, nodes_, 0, j);
    // Room for the whole text, judged from the part read so far, so that the list is not
    // copied as it grows; short guesses still grow the usual way.
    const double read = static_cast<double>(std::max<std::size_t>(pos_, 1));
    const double guess = static_cast<double>(done_.size()) * static_cast<double>(text_.size()) / read;
    const std::size_t cap = text_.size() + 64;
    done_.reserve(guess * 1.02 + 64 < static_cast<double>(cap) ? static_cast<std::size_t>(guess * 1.02) + 64 : cap);
  } else {
    collapse_into(done_, nodes_, 0, j, 2 * done_.capacity());
  }
}

void InlineParser::backslash() {
  if (is_on(Extension::tex_math_double_backslash) && pos_ + 1 < text_.size() &&
      text_[pos_ + 1] == '\\' && scan_backslash_math(2)) {
    return;
  }
  if (is_on(Extension::tex_math_single_backslash) && scan_backslash_math(1)) return;
  if (is_on(Extension::raw_tex) && pos_ + 1 < text_.size() && is_ascii_alpha(text_[pos_ + 1]) &&
      raw_tex_command()) {
    return;
  }
  escape_rule();
}

void InlineParser::escape_rule() {
  ++pos_;
  if (pos_ >= text_.size()) {
    push_text('\\');
    return;
  }
  char c = text_[pos_];
  bool all = !md_ || is_on(Extension::all_symbols_escapable);
  if (c == '\n') {
    if (md_ && !is_on(Extension::escaped_line_breaks)) {
      push_text('\\');
      return;
    }
    ++pos_;
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    nodes_.emplace_back(HardBreakNode{});
    return;
  }
  if (c == ' ' && md_ && is_on(Extension::all_symbols_escapable)) {
    push_str(kNoBreakSpace);
    ++pos_;
    return;
  }
  if (all ? is_ascii_punct(c) : md_escapable(c)) {
    push_text(c);
    ++pos_;
    return;
  }
  push_text('\\');
}

void InlineParser::ampersand() {
  if (auto e = scan_entity(text_, pos_)) {
    push_str(e->text);
    pos_ = e->end;
    return;
  }
  push_text('&');
  ++pos_;
}

void InlineParser::less_than() {
  if (auto link = scan_autolink(text_, pos_)) {
    ast::Inline in = std::move(link->link);
    if (md_) {
      auto& l = in.as<ast::Link>();
      const auto* first = l.content.empty() ? nullptr : l.content.front().get_if<ast::Str>();
      bool uri = l.content.empty() || !first || first->text == l.target().url;
      l.attr().classes.emplace_back(uri ? "uri" : "email");
      escape_uri_in_place(l.target().url);
    }
    push_inline(std::move(in));
    pos_ = link->end;
    return;
  }
  // Constructs that run to a terminator use the memoised search, so a long text of unclosed
  // comments stays linear.
  std::optional<std::size_t> end;
  std::string_view rest = text_.substr(pos_);
  auto to = [&](std::size_t from, std::string_view what) -> std::optional<std::size_t> {
    auto k = find_memo(what, from);
    if (!k) return std::nullopt;
    return *k + what.size();
  };
  if (rest.substr(0, 4) == "<!--") {
    if (rest.substr(4, 1) == ">") end = pos_ + 5;
    else if (rest.substr(4, 2) == "->") end = pos_ + 6;
    else end = to(pos_ + 4, "-->");
  } else if (rest.substr(0, 9) == "<![CDATA[") {
    end = to(pos_ + 9, "]]>");
  } else if (rest.substr(0, 2) == "<?") {
    end = to(pos_ + 2, "?>");
  } else if (rest.size() > 2 && rest[1] == '!' && ((rest[2] | 0x20) >= 'a' && (rest[2] | 0x20) <= 'z')) {
    end = to(pos_ + 2, ">");
  } else {
    end = scan_html_tag(text_, pos_);
  }
  if (end) {
    std::string_view src = text_.substr(pos_, *end - pos_);
    if (is_on(Extension::raw_html)) push_inline(ast::RawInline{"html", std::string(src)});
    else push_str(src);
    pos_ = *end;
    return;
  }
  push_text('<');
  ++pos_;
}

void InlineParser::caret() {
  if (is_on(Extension::inline_notes) && pos_ + 1 < text_.size() && text_[pos_ + 1] == '[' &&
      inline_note()) {
    return;
  }
  if (!is_on(Extension::superscript)) {
    push_text('^');
    ++pos_;
    return;
  }
  if (is_on(Extension::short_subsuperscripts) && try_short_script('^')) return;
  delimiter_run('^');
}

void InlineParser::tilde() {
  if (is_on(Extension::subscript) && is_on(Extension::short_subsuperscripts) &&
      try_short_script('~')) {
    return;
  }
  if (is_on(Extension::strikeout) || is_on(Extension::subscript)) {
    delimiter_run('~');
    return;
  }
  push_text('~');
  ++pos_;
}

bool InlineParser::try_short_script(char c) {
  // Forward first: a second c later in the word means an ordinary pair follows. Checking it
  // first keeps words full of carets linear, as only the last one walks back.
  std::size_t j = pos_ + 1;
  while (j < text_.size()) {
    std::size_t len = 1;
    char32_t ch = decode_at(text_, j, &len);
    if (ch == kNoChar || is_unicode_space(ch)) break;
    if (ch == static_cast<unsigned char>(c)) return false;
    j += len;
  }
  // Same-character count back to the start of the word: an odd count means this one closes.
  std::size_t count = 0;
  std::size_t i = pos_;
  while (i > 0) {
    char32_t ch = char_before(text_, i);
    if (ch == kNoChar || is_unicode_space(ch)) break;
    if (ch == static_cast<unsigned char>(c)) ++count;
    std::size_t back = 1;
    while (back < i && (static_cast<unsigned char>(text_[i - back]) & 0xC0) == 0x80) ++back;
    i -= back;
  }
  if (count % 2 == 1) return false;
  std::size_t k = pos_ + 1;
  while (k < text_.size()) {
    std::size_t len = 1;
    char32_t ch = decode_at(text_, k, &len);
    if (ch == kNoChar || !is_alphanumeric(ch)) break;
    k += len;
  }
  if (k == pos_ + 1) return false;
  ast::Inlines content;
  content.emplace_back(ast::Str{std::string(text_.substr(pos_ + 1, k - pos_ - 1))});
  if (c == '^') push_inline(ast::Superscript{std::move(content)});
  else push_inline(ast::Subscript{std::move(content)});
  pos_ = k;
  return true;
}

void InlineParser::dash_run() {
  std::size_t start = pos_;
  while (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
  std::size_t n = pos_ - start;
  if (n == 1) {
    push_text('-');
    return;
  }
  push_str(brenk_base::smart_fold::fold_dash_run_thirds(n));
}

void InlineParser::ellipsis_run() {
  std::size_t start = pos_;
  while (pos_ < text_.size() && text_[pos_] == '.') ++pos_;
  std::size_t n = pos_ - start;
  // Fewer than three dots stay as they are in the text.
  if (n < 3) push_str(text_.substr(start, n));
  else push_str(brenk_base::smart_fold::fold_ellipsis_run(n));
}

void InlineParser::colon() {
  std::size_t j = pos_ + 1;
  while (j < text_.size()) {
    char c = text_[j];
    if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '_') ++j;
    else break;
  }
  if (j > pos_ + 1 && j < text_.size() && text_[j] == ':') {
    std::string_view name = text_.substr(pos_ + 1, j - pos_ - 1);
    if (auto e = toolkit::emoji(name)) {
      ast::Attr attr;
      attr.classes.emplace_back("emoji");
      attr.attrs.emplace_back("data-emoji", std::string(name));
      ast::Inlines content;
      content.emplace_back(ast::Str{std::string(*e)});
      push_inline(ast::Span{std::move(attr), std::move(content)});
      pos_ = j + 1;
      return;
    }
  }
  push_text(':');
  ++pos_;
}

void InlineParser::at_sign() {
  if (is_on(Extension::example_lists) && env_.examples) {
    std::size_t j = pos_ + 1;
    while (j < text_.size()) {
      char c = text_[j];
      if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '-' || c == '_') ++j;
      else break;
    }
    if (j > pos_ + 1) {
      auto it = env_.examples->find(std::string(text_.substr(pos_ + 1, j - pos_ - 1)));
      if (it != env_.examples->end()) {
        push_str(std::to_string(it->second));
        pos_ = j;
        return;
      }
    }
  }
  if (is_on(Extension::citations) && bare_citation()) return;
  push_text('@');
  ++pos_;
}

// ---- Entry points ---------------------------------------------------------------------------

ast::Inlines parse_inlines_shared(std::string_view text, InlineEnv& env, CiteCache& cache,
                                  int depth) {
  auto parse = [&] {
    InlineParser p(text, env, cache, depth);
    return p.run();
  };
  if (env.scratch && env.scratch->stack_roomy()) return parse();
  return brenk_base::stack::grow(parse);
}

}  // namespace brenk_readers::commonmark::inlines

namespace brenk_readers::commonmark {

InlineScratch::InlineScratch() : room_(std::make_unique<Room>()) {
  char here;
  const auto sp = reinterpret_cast<std::uintptr_t>(&here);
  const auto left = brenk_base::stack::remaining();
  if (left && *left >= brenk_base::stack::kLowWater && *left - brenk_base::stack::kLowWater <= sp) {
    roomy_lo_ = sp - (*left - brenk_base::stack::kLowWater);
    roomy_hi_ = sp;
  }
}
InlineScratch::~InlineScratch() = default;

ast::Inlines parse_inlines(std::string_view text, InlineEnv& env) {
  inlines::CiteCache cache;
  cache.base = text;
  return inlines::parse_inlines_shared(text, env, cache, 0);
}

ast::Inlines parse_meta_inlines(std::string_view text, brenk_core::extensions::Extensions extensions,
                                bool markdown) {
  // A metadata string has no link definitions, notes or examples of the document: it gets empty
  // ones of its own, and its own citation numbering and allowance.
  constexpr std::uint64_t kMinAllowance = std::uint64_t{1} << 20;
  std::uint64_t want = text.size() > (UINT32_MAX - 64) / 8 ? UINT32_MAX : 8 * text.size() + 64;
  std::uint32_t allowance = static_cast<std::uint32_t>(std::max(kMinAllowance, want));
  std::int32_t count = 0;
  LinkDefs defs;
  std::set<std::string> labels;
  std::map<std::string, ast::Blocks> notes;
  ExampleLabels examples;
  brenk_base::Allowance copy_allowance = note_copy_allowance(text.size());
  InlineEnv env;
  env.link_defs = &defs;
  env.extensions = extensions;
  env.note_labels = &labels;
  env.notes = &notes;
  env.examples = &examples;
  env.citation_count = &count;
  env.citation_allowance = &allowance;
  env.note_copy_allowance = &copy_allowance;
  env.in_note = false;
  env.markdown = markdown;
  return parse_inlines(text, env);
}

}  // namespace brenk_readers::commonmark
