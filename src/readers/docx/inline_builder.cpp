#include "readers/docx/inline_builder.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "readers/docx/converter.hpp"

namespace brenk_readers::docx {

namespace {

bool is_run_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first position at or after `j` (before `n`) of a white-space byte of a run, else `n`;
// sixteen bytes at a time where vectors are there (words are mostly longer than a few bytes).
std::size_t word_end(const char* p, std::size_t j, std::size_t n) {
#if defined(__SSE2__)
  const __m128i sp = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  for (; j + 16 <= n; j += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, sp), _mm_cmpeq_epi8(v, tab)), _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)))));
    if (m) return j + static_cast<std::size_t>(__builtin_ctz(m));
  }
#endif
  while (j < n && !is_run_space(p[j])) ++j;
  return j;
}

ast::Inline wrap(const Wrapper& w, ast::Inlines content) {
  switch (w.kind) {
    case Wrapper::Custom: return ast::Span{custom_style_attr(w.name), std::move(content)};
    case Wrapper::Emph: return ast::Emph{std::move(content)};
    case Wrapper::Strong: return ast::Strong{std::move(content)};
    case Wrapper::Mark: {
      ast::Attr a;
      a.classes.push_back("mark");
      return ast::Span{std::move(a), std::move(content)};
    }
    case Wrapper::SmallCaps: return ast::SmallCaps{std::move(content)};
    case Wrapper::Strikeout: return ast::Strikeout{std::move(content)};
    case Wrapper::Superscript: return ast::Superscript{std::move(content)};
    case Wrapper::Subscript: return ast::Subscript{std::move(content)};
    case Wrapper::Underline: return ast::Underline{std::move(content)};
  }
  return ast::Emph{std::move(content)};
}

bool contains(const std::vector<Wrapper>& ws, const Wrapper& w) {
  for (const auto& x : ws)
    if (x == w) return true;
  return false;
}

// The flags' wrappers, outermost first (after the custom styles).
constexpr std::array<Wrapper::Kind, 8> kFlagOrder{Wrapper::Emph,      Wrapper::Strong,      Wrapper::Mark,
                                                  Wrapper::SmallCaps, Wrapper::Strikeout,   Wrapper::Superscript,
                                                  Wrapper::Subscript, Wrapper::Underline};

// Whether the formatting asks for the wrapper `kind` (not Custom).
bool has_flag(const RunFmt& fmt, Wrapper::Kind kind) {
  const auto& f = fmt.flags;
  switch (kind) {
    case Wrapper::Emph: return f[kItalic];
    case Wrapper::Strong: return f[kBold];
    case Wrapper::Mark: return f[kHighlight];
    case Wrapper::SmallCaps: return f[kSmallCaps];
    case Wrapper::Strikeout: return f[kStrike];
    case Wrapper::Superscript: return f[kSuper];
    case Wrapper::Subscript: return f[kSub];
    case Wrapper::Underline: return f[kUnderline];
    case Wrapper::Custom: return false;
  }
  return false;
}

}  // namespace

std::vector<Wrapper> wrappers(const RunFmt& fmt) {
  std::vector<Wrapper> out;
  for (const auto& s : fmt.styles) out.push_back({Wrapper::Custom, s});
  for (const Wrapper::Kind kind : kFlagOrder)
    if (has_flag(fmt, kind)) out.push_back({kind, {}});
  return out;
}

namespace {

// A run's wrappers as small codes, in the order wrappers() gives them: a flag is its kind, a
// custom style kFirstName plus the place of its name in the paragraph's list of names. Equal
// codes are equal wrappers, so grouping codes groups as the wrappers themselves would, without a
// list (and a string) per stretch.
constexpr std::uint16_t kFirstName = 16;
// A run has at most one custom style (its character style's) and eight flags; a format with
// more names is grouped with wrapper lists instead.
constexpr std::size_t kMaxCodes = 9;
constexpr std::uint8_t kUnmade = 0xFF;  // a format whose codes are not made yet
constexpr std::uint32_t kNoFormat = 0xFFFFFFFF;  // before the first leaf

struct Codes {
  std::array<std::uint16_t, kMaxCodes> at;  // the first n are set
  std::uint8_t n = 0;

  bool empty() const { return n == 0; }
  std::size_t size() const { return n; }
  std::uint16_t operator[](std::size_t i) const { return at[i]; }
  bool operator==(const Codes& o) const {
    if (n != o.n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (at[i] != o.at[i]) return false;
    return true;
  }
};

bool contains(const Codes& cs, std::uint16_t c) {
  for (std::size_t i = 0; i < cs.n; ++i)
    if (cs.at[i] == c) return true;
  return false;
}

void erase_all(Codes& cs, std::uint16_t c) {
  std::uint8_t k = 0;
  for (std::size_t i = 0; i < cs.n; ++i)
    if (cs.at[i] != c) cs.at[k++] = cs.at[i];
  cs.n = k;
}

void erase_all(std::vector<Wrapper>& ws, const Wrapper& w) { std::erase(ws, w); }

// Moves the nodes of leaves[begin, end) to the end of `out`, made in place in room taken once.
static_assert(std::is_nothrow_move_constructible_v<ast::Inline>);
void move_leaves(std::vector<Leaf>& leaves, std::size_t begin, std::size_t end, ast::Inlines& out) {
  if (begin >= end) return;
  out.reserve(out.size() + (end - begin));
  ast::Inline* at = out.data() + out.size();
  for (std::size_t k = begin; k < end; ++k) {
    // Words and blanks, nearly every leaf, are moved here as what they are; other nodes through
    // the node's own move.
    ast::Inline& x = leaves[k].second;
    void* to = static_cast<void*>(at++);
    if (auto* str = std::get_if<ast::Str>(&x.v)) ::new (to) ast::Inline(std::in_place_type<ast::Str>, std::move(*str));
    else if (std::holds_alternative<ast::Space>(x.v)) ::new (to) ast::Inline(std::in_place_type<ast::Space>);
    else ::new (to) ast::Inline(std::move(x));
  }
  out.count_made(end - begin);
}

// A stretch of leaves [begin, end) with the same wrappers. A wrapper's run over items is longer
// exactly when it is longer over leaves, so grouping stretches gives what grouping leaf by leaf
// would.
template <class List>
struct Item {
  List wrappers;
  std::size_t begin, end;
};

// Groups items[lo, hi) into `out`, the leaves moved out as they are placed; `wrap_one` makes the
// node of one wrapper. Recurses once per wrapper level: at most nine plus the style names of a
// run.
template <class List, class Wrap>
void group(std::vector<Item<List>>& items, std::size_t lo, std::size_t hi, std::vector<Leaf>& leaves,
           ast::Inlines& out, const Wrap& wrap_one) {
  std::size_t i = lo;
  while (i < hi) {
    Item<List>& first = items[i];
    if (first.wrappers.empty()) {
      move_leaves(leaves, first.begin, first.end, out);
      ++i;
      continue;
    }
    std::size_t best = 0, best_run = 0;
    for (std::size_t w = 0; w < first.wrappers.size(); ++w) {
      std::size_t run = 0;
      while (i + run < hi && contains(items[i + run].wrappers, first.wrappers[w])) ++run;
      if (w == 0 || run > best_run) {
        best = w;
        best_run = run;
      }
    }
    const auto chosen = first.wrappers[best];
    for (std::size_t k = i; k < i + best_run; ++k) erase_all(items[k].wrappers, chosen);
    // The stretch's leaves bound what it groups into: room taken once, no regrowth.
    ast::Inlines content;
    content.reserve(items[i + best_run - 1].end - items[i].begin);
    group(items, i, i + best_run, leaves, content, wrap_one);
    i += best_run;
    std::size_t lead = 0;
    while (lead < content.size() && content[lead].is<ast::Space>()) ++lead;
    std::size_t trail = 0;
    while (trail < content.size() - lead && content[content.size() - 1 - trail].is<ast::Space>()) ++trail;
    for (std::size_t k = 0; k < lead; ++k) out.push_back(ast::Space{});
    if (lead == 0 && trail == 0 && !content.empty()) {
      // No blanks to move out: the content is wrapped as it is.
      out.push_back(wrap_one(chosen, std::move(content)));
    } else if (lead + trail < content.size()) {
      ast::Inlines middle;
      middle.reserve(content.size() - lead - trail);
      for (std::size_t k = lead; k < content.size() - trail; ++k) middle.push_back(std::move(content[k]));
      out.push_back(wrap_one(chosen, std::move(middle)));
    }
    for (std::size_t k = 0; k < trail; ++k) out.push_back(ast::Space{});
  }
}

// The same grouping with wrapper lists: for a format with more custom styles than codes hold.
ast::Inlines build_with_lists(const std::vector<RunFmt>& formats, std::vector<Leaf>& leaves) {
  std::vector<std::optional<std::vector<Wrapper>>> wrapped(formats.size());
  bool any = false;
  for (const Leaf& leaf : leaves) {
    const std::uint32_t id = leaf.first;
    if (!wrapped[id]) wrapped[id] = wrappers(formats[id]);
    any = any || !wrapped[id]->empty();
  }
  ast::Inlines out;
  out.reserve(leaves.size());
  if (!any) {
    for (Leaf& leaf : leaves) out.push_back(std::move(leaf.second));
    return out;
  }
  std::vector<Item<std::vector<Wrapper>>> items;
  for (std::size_t k = 0; k < leaves.size(); ++k) {
    const std::vector<Wrapper>& ws = *wrapped[leaves[k].first];
    if (items.empty() || !(items.back().wrappers == ws)) items.push_back({ws, k, k});
    items.back().end = k + 1;
  }
  group(items, 0, items.size(), leaves, out, [](const Wrapper& w, ast::Inlines content) { return wrap(w, std::move(content)); });
  return out;
}

}  // namespace

std::uint32_t InlineBuilder::format_id_of_older(const RunFmt& fmt) {
  for (std::size_t k = formats_.size() - (formats_.empty() ? 0 : 1); k > 0 && k + 4 > formats_.size(); --k)
    if (formats_[k - 1] == fmt) return static_cast<std::uint32_t>(k - 1);
  formats_.push_back(fmt);
  return static_cast<std::uint32_t>(formats_.size() - 1);
}

void InlineBuilder::flush_gathered() {
  leaves_.emplace_back(text_fmt_, ast::Str{std::move(text_)});
  text_.clear();
}

namespace {

// A word as a leaf; a short one (most words) is copied in two pieces, without a call.
void push_word(std::vector<Leaf>& leaves, std::uint32_t id, const char* p, std::size_t n) {
  if (n <= 16) {
    ast::StrText text;
    text.assign_small(p, n);
    leaves.emplace_back(id, std::in_place_type<ast::Str>, std::move(text));
  } else {
    leaves.emplace_back(id, std::in_place_type<ast::Str>, std::string_view(p, n));
  }
}

}  // namespace

// Called before every word: kept inline.
[[gnu::always_inline]] inline void InlineBuilder::resolve_space() {
  if (!pending_space_) return;
  if (has_content_) leaves_.emplace_back(*pending_space_, std::in_place_type<ast::Space>);
  pending_space_.reset();
}

void InlineBuilder::push_text(const RunFmt& fmt, std::string_view text) {
  if (in_instruction() || text.empty()) return;
  const char* p = text.data();
  const std::size_t n = text.size();
  // The format of the run before, most often: asked here without a call.
  const std::uint32_t id = !formats_.empty() && formats_.back() == fmt ? static_cast<std::uint32_t>(formats_.size() - 1)
                                                                       : format_id_of_older(fmt);
  // A word gathered under another format ends here (a blank would end it too).
  if (!text_.empty() && text_fmt_ != id && !(formats_[text_fmt_] == fmt)) flush_text();
  std::size_t i = 0;
  // The blanks from `i` on, in a row, are one (a word ends at the first); false at the end.
  auto blanks = [&] {
    flush_text();
    pending_space_ = id;
    do ++i;
    while (i < n && is_run_space(p[i]));
    return i < n;
  };
  if (is_run_space(p[0]) && !blanks()) return;
  // Words and blanks by turns.
  for (;;) {
    resolve_space();
    // The rest of the word in one go.
    const std::size_t j = word_end(p, i + 1, n);
    if (text_.empty() && j < n) {
      // A word that starts and ends (at a blank) in this text is a leaf as it stands: it is not
      // gathered first.
      push_word(leaves_, id, p + i, j - i);
    } else {
      if (text_.empty()) text_fmt_ = id;
      text_.append(p + i, j - i);
    }
    has_content_ = true;
    i = j;
    if (i == n || !blanks()) return;
  }
}

void InlineBuilder::push_space(const RunFmt& fmt) {
  if (in_instruction()) return;
  flush_text();
  pending_space_ = format_id(fmt);
}

void InlineBuilder::push_break(const RunFmt& fmt) {
  if (in_instruction()) return;
  flush_text();
  pending_space_.reset();
  leaves_.emplace_back(format_id(fmt), ast::LineBreak{});
  has_content_ = true;
}

void InlineBuilder::push_node(const RunFmt& fmt, ast::Inline node) {
  if (in_instruction()) return;
  flush_text();
  resolve_space();
  leaves_.emplace_back(format_id(fmt), std::move(node));
  has_content_ = true;
}

void InlineBuilder::field_separate() {
  flush_text();
  resolve_space();
  if (fields_.empty()) return;
  fields_.back().separated = true;
  fields_.back().result_start = leaves_.size();
}

void InlineBuilder::field_end() {
  flush_text();
  if (fields_.empty()) return;
  FieldFrame frame = std::move(fields_.back());
  fields_.pop_back();
  auto target = field_link_target(frame.instruction);
  if (!target) return;
  std::vector<Leaf> result;
  if (frame.separated && frame.result_start <= leaves_.size()) {
    auto from = leaves_.begin() + static_cast<std::ptrdiff_t>(frame.result_start);
    result.assign(std::make_move_iterator(from), std::make_move_iterator(leaves_.end()));
    leaves_.erase(from, leaves_.end());
  }
  ast::Inlines content = build_nested(formats_, result);
  if (content.empty()) return;
  leaves_.emplace_back(format_id(RunFmt{}),
                       ast::Link(ast::Attr{}, std::move(content), ast::Target{std::move(*target), {}}));
  has_content_ = true;
}

// The leaves are moved out; the list keeps its storage.
ast::Inlines build_nested(const std::vector<RunFmt>& formats, std::vector<Leaf>& leaves) {
  // Codes per format, made once (a paragraph has a few formats: they fit on the stack); a
  // paragraph whose leaves have none needs no grouping.
  constexpr std::size_t kLocal = 16;
  std::array<Codes, kLocal> local;
  std::vector<Codes> more;
  if (formats.size() > kLocal) more.resize(formats.size());
  Codes* coded = formats.size() > kLocal ? more.data() : local.data();
  for (std::size_t k = 0; k < formats.size(); ++k) coded[k].n = kUnmade;
  std::vector<const std::string*> names;
  bool any = false;
  std::uint32_t last = kNoFormat;
  for (const Leaf& leaf : leaves) {
    const std::uint32_t id = leaf.first;
    if (id == last) continue;  // the words and blanks of one run share their format
    last = id;
    Codes& cs = coded[id];
    if (cs.n == kUnmade) {
      const RunFmt& fmt = formats[id];
      if (fmt.styles.size() > 1) return build_with_lists(formats, leaves);
      cs.n = 0;
      for (const std::string& s : fmt.styles) {
        std::size_t k = 0;
        while (k < names.size() && *names[k] != s) ++k;
        if (k == names.size()) names.push_back(&s);
        cs.at[cs.n++] = static_cast<std::uint16_t>(kFirstName + k);
      }
      for (const Wrapper::Kind kind : kFlagOrder)
        if (has_flag(fmt, kind)) cs.at[cs.n++] = kind;
    }
    any = any || !cs.empty();
  }
  ast::Inlines out;
  out.reserve(leaves.size());
  if (!any) {
    move_leaves(leaves, 0, leaves.size(), out);
    return out;
  }
  std::vector<Item<Codes>> items;
  for (std::size_t k = 0; k < leaves.size(); ++k) {
    // A leaf with the format of the one before has its codes.
    if (k > 0 && leaves[k].first == leaves[k - 1].first) {
      items.back().end = k + 1;
      continue;
    }
    const Codes& cs = coded[leaves[k].first];
    if (items.empty() || !(items.back().wrappers == cs)) items.push_back({cs, k, k});
    items.back().end = k + 1;
  }
  group(items, 0, items.size(), leaves, out, [&names](std::uint16_t code, ast::Inlines content) {
    if (code >= kFirstName) return wrap(Wrapper{Wrapper::Custom, *names[code - kFirstName]}, std::move(content));
    return wrap(Wrapper{static_cast<Wrapper::Kind>(code), {}}, std::move(content));
  });
  return out;
}

ast::Inlines InlineBuilder::finish(InlineStorage* spare) && {
  flush_text();
  pending_space_.reset();
  fields_.clear();
  ast::Inlines out = build_nested(formats_, leaves_);
  if (spare) {
    leaves_.clear();
    formats_.clear();
    spare->leaves = std::move(leaves_);
    spare->formats = std::move(formats_);
  }
  return out;
}

}  // namespace brenk_readers::docx
