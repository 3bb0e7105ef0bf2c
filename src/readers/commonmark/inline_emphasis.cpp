// Pairing of delimiter runs: marked text first, then emphasis, strikeout, scripts and quotes
// by a delimiter stack walked from the bottom with an openers-bottom table.
#include <algorithm>
#include <array>
#include <limits>

#include "base/stack/segment.hpp"
#include "readers/commonmark/inline_parser.hpp"

namespace brenk_readers::commonmark::inlines {

namespace {

constexpr std::string_view kLeftDoubleQuoteE = "\u201C";
constexpr std::string_view kRightSingleQuoteE = "\u2019";
// Stands for "no entry" in the prev and next links and in head_, tail_ and resume_. As the count
// given to add it means "not counted yet".
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

bool is_pair_char(char c) {
  switch (c) {
    case '"': case '\'': case '*': case '=': case '^': case '_': case '~': return true;
    default: return false;
  }
}

// Runs of one delimiter character, for literal runs to point into instead of owning a copy (the
// scan is over when delimiters turn into text, so nothing is appended to these slices).
std::string_view literal_run(char ch, std::uint32_t count) {
  static constexpr std::string_view kStars = "****************************************************************";
  static constexpr std::string_view kUnders = "________________________________________________________________";
  static constexpr std::string_view kTildes = "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~";
  static constexpr std::string_view kCarets = "^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^";
  static constexpr std::string_view kEquals = "================================================================";
  std::string_view run;
  switch (ch) {
    case '*': run = kStars; break;
    case '_': run = kUnders; break;
    case '~': run = kTildes; break;
    case '^': run = kCarets; break;
    case '=': run = kEquals; break;
    default: return {};
  }
  return count <= run.size() ? run.substr(0, count) : std::string_view{};
}

// Replaces a delimiter run that found no partner by its text. Nodes that are not pairing
// delimiters, '[' among them, are left alone, so a second call on the same index does nothing;
// finish relies on this for closers that run has turned into text already.
void delim_to_text(Nodes& nodes, std::size_t index) {
  if (index >= nodes.size()) return;
  auto* d = std::get_if<DelimNode>(&nodes[index]);
  if (!d || !is_pair_char(d->ch)) return;
  if (std::string_view run = literal_run(d->ch, d->count); !run.empty()) {
    nodes[index] = TextNode::slice(run);
    return;
  }
  // d points into the node that is about to be replaced, so the whole string is made before the
  // assignment. Each unpaired double quote becomes U+201C and each single one U+2019, so a count
  // of 2 gives two of them.
  std::string s;
  for (std::uint32_t k = 0; k < d->count; ++k) {
    if (d->ch == '"') s += kLeftDoubleQuoteE;
    else if (d->ch == '\'') s += kRightSingleQuoteE;
    else s += d->ch;
  }
  nodes[index] = TextNode{std::move(s)};
}

bool carries_break_list(const ast::Inlines& xs, int depth);

// Tells whether an inline holds white space, looking through containers but not into code, math,
// raw text or notes. The depth grows by one for each container entered, and beyond kMaxWalkDepth
// the answer is false, which bounds the recursion.
bool carries_break_at(const ast::Inline& in, int depth) {
  if (depth > kMaxWalkDepth) return false;
  return std::visit(
      ast::overloaded{
          [](const ast::Str& s) { return s.text.find_first_of(" \t") != std::string::npos; },
          [](const ast::Space&) { return true; },
          [](const ast::SoftBreak&) { return true; },
          [](const ast::LineBreak&) { return true; },
          [](const ast::Code&) { return false; },
          [](const ast::Math&) { return false; },
          [](const ast::RawInline&) { return false; },
          [](const ast::Note&) { return false; },
          [&](const ast::Cite& c) { return carries_break_list(c.content, depth + 1); },
          [&](const ast::Quoted& q) { return carries_break_list(q.content, depth + 1); },
          [&](const ast::Link& l) { return carries_break_list(l.content, depth + 1); },
          [&](const ast::Image& l) { return carries_break_list(l.content, depth + 1); },
          [&](const ast::Span& l) { return carries_break_list(l.content, depth + 1); },
          [&](const auto& x) { return carries_break_list(x.content, depth + 1); },
      },
      in.v);
}

bool carries_break_list(const ast::Inlines& xs, int depth) {
  return brenk_base::stack::grow([&] {
    for (const auto& x : xs) {
      if (carries_break_at(x, depth)) return true;
    }
    return false;
  });
}

// The openers-bottom key: (character, closer count mod 3, closer can_open, closer count >= 2).
std::size_t bottom_key(char ch, std::uint32_t c, bool can_open) {
  std::size_t k = 0;
  switch (ch) {
    case '"': k = 0; break;
    case '\'': k = 1; break;
    case '*': k = 2; break;
    case '=': k = 3; break;
    case '^': k = 4; break;
    case '_': k = 5; break;
    default: k = 6; break;
  }
  return ((k * 3 + c % 3) * 2 + (can_open ? 1 : 0)) * 2 + (c >= 2 ? 1 : 0);
}

// Gives null when the node is no longer a delimiter. The index is not checked, so it has to lie
// within nodes.
DelimNode* delim_at(Nodes& nodes, std::size_t i) { return std::get_if<DelimNode>(&nodes[i]); }

}  // namespace

bool inline_carries_break(const ast::Inline& in) { return carries_break_at(in, 0); }

// Moves the nodes over to a new list and folds each marked stretch into a Span as its closer
// arrives. The indices in openers refer to out, not to nodes. A run that can both close and open
// is tried as a closer first and becomes an opener only when no opener waits.
void resolve_mark(Nodes& nodes, const Extensions& ext, bool markdown) {
  // One pass with a stack of the open "==" runs: a closer pairs with the nearest opener before
  // it, which is the top of the stack, so no backward search and no shifting of the list.
  Nodes out;
  out.reserve(nodes.size());
  std::vector<std::size_t> openers;
  for (auto& node : nodes) {
    auto* d = std::get_if<DelimNode>(&node);
    if (!d || d->ch != '=') {
      out.push_back(std::move(node));
      continue;
    }
    if (d->can_close && d->count >= 2 && !out.empty() && !openers.empty()) {
      const std::size_t op = openers.back();
      openers.pop_back();
      Nodes inner;
      inner.reserve(out.size() - op - 1);
      // The content leaves out before the cut to op + 1. The openers still on the stack lie below
      // op, so their indices stay valid after the cut.
      for (std::size_t k = op + 1; k < out.size(); ++k) inner.push_back(std::move(out[k]));
      out.resize(op + 1);
      // The content gets its own emphasis pass before it is wrapped, so a '*' inside the mark
      // cannot pair with one outside it.
      process_emphasis(inner, ext, markdown);
      ast::Attr attr;
      attr.classes.emplace_back("mark");
      ast::Inline span = ast::Span{std::move(attr), collapse(std::move(inner))};
      const std::uint32_t open_count = std::get<DelimNode>(out[op]).count;
      // A mark uses two characters from each side, and what is left over becomes plain text at
      // once. "===a==" has an opener of 3, so one "=" stays in front of the span. With exactly 2
      // the opener is the last node after the cut and can be popped.
      if (open_count <= 2) out.pop_back();
      else out[op] = TextNode{std::string(open_count - 2, '=')};
      out.emplace_back(std::move(span));
      if (d->count > 2) out.emplace_back(TextNode{std::string(d->count - 2, '=')});
      continue;
    }
    if (d->can_open && d->count >= 2) openers.push_back(out.size());
    out.push_back(std::move(node));
  }
  nodes = std::move(out);
  // Single "=" and unmatched runs turn into text here, so a later emphasis pass over the list
  // meets no '=' delimiters.
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    if (auto* d = delim_at(nodes, k); d && d->ch == '=') delim_to_text(nodes, k);
  }
}

// Resolves a whole list in one go. A list without delimiters returns before a pass is set up.
// Otherwise the order is fixed: add fills the stack, run pairs its entries, and finish turns the
// rest into text. With spare, the buffers are taken before add and given back after finish.
void process_emphasis(Nodes& nodes, const Extensions& ext, bool markdown,
                      EmphasisPass::Buffers* spare) {
  std::size_t delims = 0;
  for (const Node& node : nodes) delims += std::holds_alternative<DelimNode>(node);
  if (delims == 0) return;
  EmphasisPass pass(ext, markdown);
  if (spare) pass.take(*spare);
  pass.add(nodes, delims);
  pass.run(nodes);
  pass.finish(nodes);
  if (spare) pass.give(*spare);
}

EmphasisPass::EmphasisPass(const Extensions& ext, bool markdown)
    : sub_(ext.has(Extension::subscript)), strike_(ext.has(Extension::strikeout)),
      markdown_(markdown) {}

// A slot of live_ that holds its own index is live; others lead on towards a live one. Slots count
// from base_, so n must not be below it. The slot for the end lets live_from stop even when all
// nodes behind a position are gone, and it becomes the slot of the first new node when the list
// grows.
void EmphasisPass::grow_live(std::size_t n) {
  // Slots for the nodes from base_ on, and one more: the end is always live.
  const std::size_t want = n - base_ + 1;
  std::size_t old = live_.size();
  if (old >= want) return;
  live_.resize(want);
  for (std::size_t i = old; i < want; ++i) live_[i] = i;
}

// Finds the first live node at or after a position, then points each slot on the way straight at
// the result. With base_ 0 and links 2 to 3 and 3 to 4, a call for 2 returns 4 and leaves slot 2
// pointing at 4, so the next call takes one step.
std::size_t EmphasisPass::live_from(std::size_t at) {
  std::size_t i = at - base_;
  std::size_t r = i;
  while (live_[r] != r) r = live_[r];
  while (live_[i] != r) {
    std::size_t up = live_[i];
    live_[i] = r;
    i = up;
  }
  return r + base_;
}

// Has to come before add: the scan then begins at first, and nodes in front of it get neither
// entries nor slots.
void EmphasisPass::start_at(std::size_t first) {
  base_ = first;
  scanned_ = first;
}

// Appends entries for the delimiters that arrived since the last call. Links are indices into st_,
// not pointers, so they survive a reallocation. Entries are appended in node order, so a smaller
// index means an earlier node; the floor test in run and the cut in drop_front depend on that.
void EmphasisPass::add(const Nodes& nodes, std::size_t count) {
  const std::size_t first = st_.size();
  std::size_t more = count;
  if (more == kNone) {
    more = 0;
    for (std::size_t i = scanned_; i < nodes.size(); ++i) more += std::holds_alternative<DelimNode>(nodes[i]);
  }
  if (more == 0) {
    scanned_ = nodes.size();
    return;
  }
  // Room for exactly the entries of one batch (the last batch of a parse is its only one,
  // mostly), and twice as much when the stack grows again.
  if (first + more > st_.capacity()) st_.reserve(std::max(first + more, first == 0 ? 0 : 2 * st_.capacity()));
  for (std::size_t i = scanned_; i < nodes.size(); ++i) {
    const auto* d = std::get_if<DelimNode>(&nodes[i]);
    if (!d || d->ch == '[' || !is_pair_char(d->ch)) continue;
    Entry e;
    e.node = i;
    e.can_open = d->can_open;
    e.can_close = d->can_close;
    e.ch = d->ch;
    e.prev = tail_;
    if (tail_ != kNone) st_[tail_].next = st_.size();
    else head_ = st_.size();
    tail_ = st_.size();
    st_.push_back(e);
  }
  scanned_ = nodes.size();
  // An earlier batch that still waits for run keeps its start, so none of its entries is passed
  // over.
  if (resume_ == kNone && first < st_.size()) resume_ = first;
}

// Walks forward over the closers and looks back from each for the nearest opener that fits. st_
// does not grow in here, so references to entries stay valid through an iteration, while the
// counts live in the nodes and are read anew each time round.
void EmphasisPass::run(Nodes& nodes) {
  if (resume_ == kNone) return;
  grow_live(nodes.size());
  auto& st = st_;
  auto& bottom = bottom_;
  const bool sub = sub_;
  const bool strike = strike_;
  const bool markdown = markdown_;
  auto count_of = [&](std::size_t e) -> std::uint32_t {
    auto* d = delim_at(nodes, st[e].node);
    return d ? d->count : 0;
  };

  std::size_t cur = resume_;
  resume_ = kNone;
  while (cur != kNone) {
    Entry& closer = st[cur];
    if (!closer.can_close) {
      cur = closer.next;
      continue;
    }
    const std::uint32_t c = count_of(cur);
    const std::size_t key = bottom_key(closer.ch, c, closer.can_open);
    // The floor is compared by index and not followed as a link, so it still works after its entry
    // has been unlinked.
    const std::size_t floor = bottom[key];
    std::size_t found = kNone;
    bool triple = false;
    bool whole_sub = false;
    bool spaced = false;
    std::size_t space_scan = closer.node;
    for (std::size_t cand = closer.prev; cand != kNone && cand >= floor; cand = st[cand].prev) {
      const Entry& op = st[cand];
      if (!op.can_open || op.ch != closer.ch) continue;
      const std::uint32_t o = count_of(cand);
      bool pre_triple = false;
      bool pre_sub = false;
      // In the markdown dialect an opener of more than three '*' or '_' matches nothing. Three
      // against three or more is a triple: it uses one character first, so "***a***" gives Emph
      // inside and then Strong around it from the remaining two on each side.
      if (markdown && (op.ch == '*' || op.ch == '_')) {
        if (o > 3) continue;
        if (c >= 3 && o == 3) pre_triple = true;
      }
      // Equal odd runs of three or more '~' become one Subscript that uses up the whole run:
      // "~~~a~~~" has o = c = 3, so use is 3 and nothing is left over.
      if (markdown && op.ch == '~' && sub && o % 2 == 1 && o >= 3 && o == c) pre_sub = true;
      if (!pre_triple && !pre_sub) {
        bool ok;
        switch (op.ch) {
          case '=': ok = false; break;
          // A single '~' as opener needs the subscript extension. A longer one also works with
          // strikeout alone, but then the closer needs two as well: "~~a~" stays unpaired without
          // subscript.
          case '~': ok = o <= 1 ? sub : (sub || (c >= 2 && strike)); break;
          default: ok = true; break;
        }
        if (!ok) continue;
      }
      auto* on = delim_at(nodes, op.node);
      auto* cn = delim_at(nodes, closer.node);
      if (!on || !cn) continue;
      if ((on->can_open && on->can_close) || (cn->can_open && cn->can_close)) {
        // If either run can both open and close, counts that add up to a multiple of 3 do not
        // pair, unless both are multiples of 3 themselves: 1 and 2 are refused, 3 and 3 are
        // allowed. The sum is 64 bits wide because a wrapped sum would have another remainder.
        std::uint64_t sum = std::uint64_t{on->count} + cn->count;
        if (sum % 3 == 0 && !(on->count % 3 == 0 && cn->count % 3 == 0)) continue;
      }
      if (markdown) {
        // In this dialect superscript and subscript content may hold no white space. Once spaced
        // is set it holds for the farther candidates too, since their content includes this
        // stretch; a strikeout pair further back skips the check and can still match.
        bool check_space = op.ch == '^' ||
                           (op.ch == '~' && !pre_sub && !(c >= 2 && strike && o >= 2));
        if (check_space) {
          // Candidates come in decreasing order, so the stretch already looked at only grows.
          for (std::size_t k = space_scan; k > op.node + 1 && !spaced;) {
            --k;
            space_scan = k;
            if (std::holds_alternative<RemovedNode>(nodes[k])) continue;
            std::visit(ast::overloaded{
                           [&](const TextNode& t) {
                             spaced = t.text().find_first_of(" \t") != std::string_view::npos;
                           },
                           [&](const ast::Inline& in) { spaced = inline_carries_break(in); },
                           [&](const SoftBreakNode&) { spaced = true; },
                           [&](const HardBreakNode&) { spaced = true; },
                           [](const auto&) {},
                       },
                       nodes[k]);
          }
          if (spaced) continue;
        }
        // One against two does not pair here, so "**a*" keeps its characters, while without
        // markdown the same runs give an Emph with one '*' left.
        if ((op.ch == '*' || op.ch == '_') && !pre_triple &&
            ((o == 2 && c == 1) || (o == 1 && c == 2))) {
          continue;
        }
      }
      found = cand;
      triple = pre_triple;
      whole_sub = pre_sub;
      break;
    }

    if (found == kNone) {
      // Later closers with this key need not look below this entry again. The floor includes the
      // entry itself, as it may still serve as an opener. If it cannot open, its node becomes text
      // now, though its entry stays linked.
      bottom[key] = cur;
      if (!closer.can_open) delim_to_text(nodes, closer.node);
      cur = closer.next;
      continue;
    }

    Entry& opener = st[found];
    const std::uint32_t o = count_of(found);
    std::uint32_t use = 1;
    ast::Inline built;
    // The content is made from the slots between the pair where they lie, then they empty.
    ast::Inlines content;
    // The content has to be collected before the slots are emptied below. Both walks go through
    // live_from, which steps over stretches removed by inner pairs.
    collapse_walk(content, nodes, live_from(opener.node + 1), closer.node,
                  [&](std::size_t k) { return live_from(k + 1); });
    for (std::size_t k = live_from(opener.node + 1); k < closer.node; k = live_from(k + 1)) {
      nodes[k] = RemovedNode{};
      kill(k);
    }
    switch (opener.ch) {
      case '*':
      case '_':
        use = triple ? 1 : (o >= 2 && c >= 2 ? 2 : 1);
        if (use == 2) built = ast::Strong{std::move(content)};
        else built = ast::Emph{std::move(content)};
        break;
      case '~':
        use = whole_sub ? c : (o >= 2 && c >= 2 && strike ? 2 : 1);
        if (use == 2 && !whole_sub) built = ast::Strikeout{std::move(content)};
        else built = ast::Subscript{std::move(content)};
        break;
      case '^':
        built = ast::Superscript{std::move(content)};
        break;
      case '"':
        built = ast::Quoted{ast::QuoteType::DoubleQuote, std::move(content)};
        break;
      default:
        built = ast::Quoted{ast::QuoteType::SingleQuote, std::move(content)};
        break;
    }
    // The result takes the slot right after the opener. The loop above passed that slot to kill,
    // so it is made live again; otherwise an outer pair would walk past the new node and lose it.
    nodes[opener.node + 1] = std::move(built);
    live_[opener.node + 1 - base_] = opener.node + 1 - base_;

    auto* on = delim_at(nodes, opener.node);
    auto* cn = delim_at(nodes, closer.node);
    on->count = on->count >= use ? on->count - use : 0;
    cn->count = cn->count >= use ? cn->count - use : 0;
    // Entries between the pair leave the stack by this relinking, because their nodes have gone
    // into the content.
    opener.next = cur;
    closer.prev = found;
    const bool closer_gone = cn->count == 0;
    const bool opener_gone = on->count == 0;
    std::size_t after_closer = closer.next;
    if (closer_gone) {
      opener.next = closer.next;
      if (closer.next != kNone) st[closer.next].prev = found;
      else tail_ = found;
      nodes[closer.node] = RemovedNode{};
      kill(closer.node);
    }
    if (opener_gone) {
      std::size_t nx = opener.next;
      std::size_t pv = opener.prev;
      if (nx != kNone) st[nx].prev = pv;
      else tail_ = pv;
      if (pv != kNone) st[pv].next = nx;
      else head_ = nx;
      nodes[opener.node] = RemovedNode{};
      kill(opener.node);
    }
    // An opener with characters left is visited again, as it may also be a closer and its count
    // has changed. Its next link then leads to the closer, or to what follows if that is used up.
    if (!opener_gone) cur = found;
    else if (closer_gone) cur = after_closer;
    // otherwise the closer still has characters and is tried again
  }
}

void process_emphasis_from(Nodes& nodes, std::size_t first, const Extensions& ext,
                           bool markdown) {
  std::size_t delims = 0;
  for (std::size_t i = first; i < nodes.size(); ++i) delims += std::holds_alternative<DelimNode>(nodes[i]);
  if (delims == 0) return;
  EmphasisPass pass(ext, markdown);
  pass.start_at(first);
  pass.add(nodes, delims);
  pass.run(nodes);
  pass.finish(nodes);
}

void EmphasisPass::finish(Nodes& nodes) {
  for (std::size_t e = head_; e != kNone; e = st_[e].next) delim_to_text(nodes, st_[e].node);
  head_ = tail_ = resume_ = kNone;
  st_.clear();
}

// Returns the index of the first node that a later pair could still change; nodes before it are
// settled. It stops at the first entry that can open or that run has not tried yet. With an empty
// stack all nodes are settled.
std::size_t EmphasisPass::reach(Nodes& nodes) {
  // Entries in front that cannot open were tried as closers already and can match nothing
  // later: they leave the stack (turned into text, as the end would turn them).
  while (head_ != kNone && head_ != resume_ && !st_[head_].can_open) {
    delim_to_text(nodes, st_[head_].node);
    std::size_t nx = st_[head_].next;
    if (nx != kNone) st_[nx].prev = kNone;
    else tail_ = kNone;
    head_ = nx;
  }
  return head_ == kNone ? nodes.size() : st_[head_].node;
}

// Renumbers the state after the first n nodes have left the list; n should not exceed what reach
// returned. Slots of live_ are matched to node numbers directly, which holds for a pass whose
// base_ is 0.
void EmphasisPass::drop_front(std::size_t n) {
  // Entries of the dropped nodes are out of the stack already (see reach).
  std::size_t first = 0;
  while (first < st_.size() && st_[first].node < n) ++first;
  st_.erase(st_.begin(), st_.begin() + static_cast<std::ptrdiff_t>(first));
  auto shift = [&](std::size_t& i) {
    if (i != kNone) i -= first;
  };
  for (auto& e : st_) {
    shift(e.prev);
    shift(e.next);
    e.node -= n;
  }
  shift(head_);
  shift(tail_);
  shift(resume_);
  // A floor that pointed at a dropped entry falls to 0, so the remaining entries are open to the
  // search: with first = 3, a floor of 2 becomes 0 and one of 5 becomes 2.
  for (auto& b : bottom_) b = b < first ? 0 : b - first;
  if (live_.size() > n) {
    live_.erase(live_.begin(), live_.begin() + static_cast<std::ptrdiff_t>(n));
    for (auto& x : live_) x -= n;
  } else {
    live_.clear();
  }
  scanned_ = scanned_ > n ? scanned_ - n : 0;
}

}  // namespace brenk_readers::commonmark::inlines
