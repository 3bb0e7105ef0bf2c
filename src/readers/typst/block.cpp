// Block markup: block runs, headings with their labels, lists, raw blocks, content blocks and
// paragraphs.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <iterator>
#include <limits>

#include "readers/typst/operators.hpp"
#include "readers/typst/parser.hpp"
#include "readers/typst/show.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::typst {

namespace {

bool ends_marker(char32_t c) { return c == 0 || c == '\t' || c == '\n' || c == ' '; }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

// `more` after what `to` holds; an empty `to` takes the list whole instead of block by block.
void append_blocks(ast::Blocks& to, ast::Blocks&& more) {
  if (to.empty()) {
    to = std::move(more);
    return;
  }
  for (auto& b : more) to.push_back(std::move(b));
}

bool is_anchor(const ast::Inline& i) {
  const auto* s = i.get_if<ast::Span>();
  return s && s->content.empty() && !s->attr->id.empty();
}

void pad_content_edges(std::u32string_view text, ast::Blocks& blocks) {
  if (text.empty()) return;
  bool all_white = true;
  for (char32_t c : text) all_white = all_white && is_white(c);
  auto sep_for = [](std::u32string_view ws) -> ast::Inline {
    if (ws.find(U'\n') != std::u32string_view::npos) return ast::SoftBreak{};
    return ast::Space{};
  };
  if (all_white) {
    ast::Plain p;
    p.content.push_back(sep_for(text));
    blocks.push_back(std::move(p));
    return;
  }
  if (blocks.size() != 1) return;
  ast::Inlines* list = nullptr;
  if (auto* p = blocks[0].get_if<ast::Plain>()) list = &p->content;
  else if (auto* q = blocks[0].get_if<ast::Para>()) list = &q->content;
  if (!list) return;
  if (!list->empty() && is_sep(list->front())) list->erase(list->begin());
  std::size_t lead = 0;
  while (lead < text.size() && is_white(text[lead])) ++lead;
  if (lead > 0) list->insert(list->begin(), sep_for(text.substr(0, lead)));
  if (!list->empty() && is_sep(list->back())) list->pop_back();
  std::size_t trail = text.size();
  while (trail > 0 && is_white(text[trail - 1])) --trail;
  if (trail < text.size()) list->push_back(sep_for(text.substr(trail)));
}

}  // namespace

ast::Block code_block(const std::string& language, std::string text) {
  ast::CodeBlock cb;
  if (!language.empty()) cb.attr.mut().classes.push_back(language);
  cb.text = std::move(text);
  return cb;
}

Parser::Parser(std::u32string chars, std::optional<std::string> base_directory)
    : chars_(std::move(chars)), end_(chars_.size()), base_directory_(std::move(base_directory)) {
  constexpr std::uint64_t kMax = 4294967295u;
  std::uint64_t n = chars_.size();
  copy_budget_ = static_cast<std::uint32_t>(n >= 67108864u ? kMax : std::min<std::uint64_t>(64 * n + 1048576, kMax));
  eval_budget_ = eval_budget::for_input(n);
}

std::string Parser::slice(std::size_t start, std::size_t end) const {
  std::size_t e = std::min(end, limit());
  std::string out;
  if (start >= e) return out;
  out.reserve(e - start);
  for (std::size_t i = start; i < e; ++i) {
    if (chars_[i] < 0x80) out.push_back(static_cast<char>(chars_[i]));
    else brenk_base::utf8::append(out, chars_[i]);
  }
  return out;
}

std::size_t Parser::indent_width(std::size_t from, std::size_t* after) const {
  std::size_t w = 0;
  std::size_t i = from;
  while (i < limit() && is_blank(chars_[i])) {
    w += chars_[i] == '\t' ? 2 : 1;
    ++i;
  }
  if (after) *after = i;
  return w;
}

void Parser::skip_blanks() {
  while (pos_ < limit() && is_blank(chars_[pos_])) ++pos_;
}

// Skips blank lines; false at the end of the input. The position stays at the start of a line.
bool Parser::skip_blank_lines() {
  while (true) {
    std::size_t i = pos_;
    while (i < limit() && is_blank(chars_[i])) ++i;
    if (i >= limit()) {
      pos_ = i;
      return false;
    }
    if (chars_[i] != '\n') return true;
    pos_ = i + 1;
  }
}

void Parser::attach_label(ast::Blocks& result, std::optional<std::size_t> header, ast::Blocks& got) {
  if (!header || got.empty()) return;
  auto* para = got[0].get_if<ast::Para>();
  if (para == nullptr || para->content.empty() || !is_anchor(para->content[0])) return;
  std::string label = para->content[0].as<ast::Span>().attr->id;
  para->content.erase(para->content.begin());
  if (!para->content.empty() && is_sep(para->content[0])) para->content.erase(para->content.begin());
  if (para->content.empty()) got.erase(got.begin());
  labels_.insert(label);
  auto& heading = result[*header].as<ast::Header>();
  if (heading.attr->id.empty()) heading.attr.mut().id = label;
}

ast::Blocks Parser::blocks(std::size_t indent) {
  std::size_t saved_indent = block_indent_;
  block_indent_ = indent;
  const bool saved_code_scope = code_scope_;
  code_scope_ = false;
  ast::Blocks result;
  std::vector<show::RunRule> rules;
  std::optional<std::size_t> last_header;
  while (true) {
    if (!skip_blank_lines()) break;
    std::size_t after;
    std::size_t width = indent_width(pos_, &after);
    if (width < indent) {
      // A line indented less ends a run that has read something. The scopes of the rules read
      // in this run end there too, the innermost first, each as soon as it has content; one
      // that has none reads the line on, as does the run itself before it has read anything.
      bool reads_on = false;
      while (!rules.empty() && !reads_on) {
        if (result.size() <= rules.back().from) reads_on = true;
        else apply_last_rule(rules, result, indent);
      }
      if (!reads_on && !result.empty()) break;
      last_header.reset();
    }
    pos_ = after;
    std::size_t before = pos_;
    const std::size_t rules_before = rules.size();
    auto batch = run_show_rule(rules, result.size(), indent);
    if (!batch) batch = block_construct(width, indent);
    ast::Blocks got = batch ? std::move(*batch) : paragraph_from({}, indent);
    if (pos_ == before && got.empty()) ++pos_;  // never stand still
    if (rules.size() != rules_before) {
      // The rule's scope is read on in this run as though it were a run of its own, whose
      // output a label may open: a heading just before the rule is kept for that.
      const bool in_scope = rules.size() == 1 || (last_header && *last_header >= rules[rules.size() - 2].from);
      if (in_scope) rules.back().header = last_header;
      last_header.reset();
    }
    attach_label(result, last_header, got);
    if (!got.empty()) {
      if (got.back().is<ast::Header>()) last_header = result.size() + got.size() - 1;
      else last_header.reset();
      append_blocks(result, std::move(got));
    }
  }
  while (!rules.empty()) apply_last_rule(rules, result, indent);
  block_indent_ = saved_indent;
  code_scope_ = saved_code_scope;
  return result;
}

std::pair<bool, std::size_t> Parser::item_marker(ListKind kind) const {
  char32_t c = at(pos_);
  switch (kind) {
    case ListKind::Bullet:
      return {c == '-' && ends_marker(at(pos_ + 1)), 1};
    case ListKind::Term:
      return {c == '/' && ends_marker(at(pos_ + 1)), 1};
    case ListKind::Numbered: {
      if (c == '+') return {ends_marker(at(pos_ + 1)), 1};
      std::size_t i = pos_;
      while (is_digit(at(i))) ++i;
      if (i == pos_ || at(i) != '.' || !ends_marker(at(i + 1))) return {false, 0};
      return {true, i - pos_ + 1};
    }
  }
  return {false, 0};
}

ast::Blocks Parser::expression_blocks(Value value, std::size_t indent) {
  bool after_line_end = pos_ == 0 || at(pos_ - 1) == '\n';
  if (is_block_like(value) || (include_end_ && *include_end_ == pos_) || after_line_end) {
    ast::Blocks out = Value::into_blocks(std::move(value));
    if (after_line_end) return out;
    skip_blanks();
    if (at_end()) return out;
    if (at(pos_) == '\n') {
      ++pos_;
      return out;
    }
    for (auto& b : paragraph_from({}, 0)) out.push_back(std::move(b));
    return out;
  }
  ast::Inlines leading = Value::into_inlines(std::move(value));
  if (!leading.empty() && is_sep(leading.front())) leading.erase(leading.begin());
  return paragraph_from(std::move(leading), indent);
}

std::optional<ast::Blocks> Parser::block_construct(std::size_t column, std::size_t indent) {
  char32_t c = at(pos_);
  if (c == '#') return expression_blocks(code_expression_value(), indent);
  auto list_of = [&](ListKind kind) -> ast::Blocks {
    std::int64_t start = 1;
    bool at_plus_marker = at(pos_) == '+';
    if (!at_plus_marker && kind == ListKind::Numbered) {
      std::int64_t n = 0;
      bool fits = true;
      for (std::size_t i = pos_; is_digit(at(i)); ++i) {
        std::int64_t d = at(i) - '0';
        if (n > (std::numeric_limits<std::int64_t>::max() - d) / 10) fits = false;
        else n = n * 10 + d;
      }
      start = fits ? n : 1;
    }
    ++depth_;
    auto items = list_items(column, kind);
    --depth_;
    ast::Blocks out;
    if (kind == ListKind::Bullet) {
      ast::BulletList l;
      l.items.reserve(items.size());
      for (auto& it : items) l.items.push_back(std::move(it.second));
      out.push_back(std::move(l));
    } else if (kind == ListKind::Term) {
      ast::DefinitionList l;
      for (auto& it : items) {
        ast::DefinitionItem d;
        d.term = std::move(it.first);
        d.definitions.push_back(std::move(it.second));
        l.items.push_back(std::move(d));
      }
      out.push_back(std::move(l));
    } else {
      // The settings are read after the items: a `set enum` inside an item applies to its list.
      ast::OrderedList l;
      l.list_attrs = enumeration_;
      if (at_plus_marker) l.list_attrs.start = enumeration_.start;
      else l.list_attrs.start = start;
      l.items.reserve(items.size());
      for (auto& it : items) l.items.push_back(std::move(it.second));
      out.push_back(std::move(l));
    }
    return out;
  };
  // A list inside a list item is read one level deeper, on the depth counter that bounds every
  // other nesting: past its limit a marker is text of the item's paragraph.
  if (depth_ < kMaxDepth) {
    if (c == '+' && ends_marker(at(pos_ + 1))) return list_of(ListKind::Numbered);
    if (c == '-' && ends_marker(at(pos_ + 1))) return list_of(ListKind::Bullet);
    if (c == '/' && ends_marker(at(pos_ + 1))) return list_of(ListKind::Term);
    if (is_digit(c) && item_marker(ListKind::Numbered).first) return list_of(ListKind::Numbered);
  }
  if (c == '=') {
    std::size_t start = pos_;
    std::size_t i = pos_;
    while (at(i) == '=') ++i;
    std::int64_t level = static_cast<std::int64_t>(i - pos_);
    if (!is_blank(at(i))) {
      pos_ = start;
      return std::nullopt;
    }
    pos_ = i;
    skip_blanks();
    auto run = inline_run_from({}, std::nullopt, false);
    ast::Inlines content = run ? std::move(*run) : ast::Inlines{};
    if (at(pos_) == '\n') ++pos_;
    ast::Inlines anchors;
    while (!content.empty() && is_anchor(content.back())) {
      anchors.insert(anchors.begin(), std::move(content.back()));
      content.pop_back();
      while (!content.empty() && is_sep(content.back())) content.pop_back();
    }
    ast::Blocks out;
    ast::Header h;
    h.level = level;
    h.content = std::move(content);
    out.push_back(std::move(h));
    if (!anchors.empty()) out.push_back(ast::Para{std::move(anchors)});
    return out;
  }
  if (c == '`' && at(pos_ + 1) == '`' && at(pos_ + 2) == '`') {
    auto [language, text] = raw_span();
    ast::Blocks out;
    out.push_back(typst::code_block(language, std::move(text)));
    return out;
  }
  return std::nullopt;
}

bool Parser::line_starts_block() {
  char32_t c = at(pos_);
  if ((c == '+' || c == '-' || c == '/') && ends_marker(at(pos_ + 1))) return true;
  if (is_digit(c)) {
    std::size_t i = pos_;
    while (is_digit(at(i))) ++i;
    return at(i) == '.' && is_blank(at(i + 1));
  }
  if (c == '=') {
    std::size_t i = pos_;
    while (at(i) == '=') ++i;
    return is_blank(at(i));
  }
  if (c == '`') return at(pos_ + 1) == '`' && at(pos_ + 2) == '`';
  if (c == '#') {
    // Evaluated once here; the inline reader takes the value at this position if it stays inline.
    std::size_t start = pos_;
    Value value = code_expression_value();
    std::size_t end = pos_;
    bool starts = is_block_like(value) || (include_end_ && *include_end_ == end);
    pos_ = start;
    pending_expression_ = PendingExpression{std::move(value), start, end};
    return starts;
  }
  return false;
}

ast::Blocks Parser::paragraph_from(ast::Inlines leading, std::size_t indent) {
  // Every line is read straight onto the end of the paragraph, after the soft break that joins
  // it to the line before (taken back when the line gives nothing): no list per line to copy.
  // The first line goes on from `leading`, as part of the same run.
  ast::Inlines p = std::move(leading);
  ast::Blocks r;
  bool first = true;
  bool line_start = true;  // false where block content cut the line: its rest is not measured again
  while (true) {
    if (line_start) {
      // Room for the line ahead, judged by its first blanks (a word and a space for each and a
      // break): the list then grows about once a line instead of doubling up from one.
      // Growing by at least half again keeps a paragraph of many short lines linear.
      const std::size_t want = p.size() + line_room(pos_);
      if (want > p.capacity()) p.reserve(std::max(want, p.capacity() + p.capacity() / 2));
    }
    line_start = false;
    const bool joined = !first && !p.empty() && !p.back().is<ast::LineBreak>();
    if (joined) p.push_back(ast::SoftBreak{});
    const std::size_t base = first ? 0 : p.size();
    first = false;
    const bool read = inline_run_into(p, base, std::nullopt, true);
    if (!read) p.resize(base);
    if (joined && p.size() == base) p.pop_back();
    if (pending_blocks_) {
      // Block content met inside the line: the text so far becomes a paragraph before it.
      ast::Blocks pending = std::move(*pending_blocks_);
      pending_blocks_.reset();
      trim_trailing_space(p);
      if (!p.empty()) {
        r.push_back(ast::Para{std::move(p)});
        p.clear();
      }
      append_blocks(r, std::move(pending));
      skip_blanks();
      continue;
    }
    if (at(pos_) != '\n') break;
    line_start = true;
    std::size_t line_feed = pos_;
    ++pos_;
    std::size_t after;
    std::size_t width = indent_width(pos_, &after);
    if (after >= limit() || chars_[after] == '\n' || width < indent) {
      pos_ = line_feed + 1;
      break;
    }
    std::size_t line_start = pos_;
    pos_ = after;
    if (line_starts_block()) {
      pos_ = line_start;
      break;
    }
  }
  if (!p.empty()) {
    // Blanks inside raw text, math or nested content make the guess too large: the room is
    // given back when more than half of it is unused.
    if (p.capacity() > 2 * p.size() + 16) p.shrink_to_fit();
    r.push_back(ast::Para{std::move(p)});
  }
  return r;
}

std::size_t Parser::line_room(std::size_t from) const {
  constexpr std::size_t kLooked = 256;  // a line is measured this far at most
  const std::size_t end = std::min(limit(), from + kLooked);
  std::size_t blanks = 0;
  std::size_t i = from;
#if defined(__SSE2__)
  // Eight characters at a time while none of them ends the line, then one at a time.
  const __m128i line_feed = _mm_set1_epi32('\n');
  const __m128i space = _mm_set1_epi32(' ');
  const __m128i tab = _mm_set1_epi32('\t');
  __m128i counts = _mm_setzero_si128();  // minus the blanks, in four lanes
  for (; i + 8 <= end; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars_.data() + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars_.data() + i + 4));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi32(a, line_feed), _mm_cmpeq_epi32(b, line_feed)))) break;
    counts = _mm_sub_epi32(counts, _mm_or_si128(_mm_cmpeq_epi32(a, space), _mm_cmpeq_epi32(a, tab)));
    counts = _mm_sub_epi32(counts, _mm_or_si128(_mm_cmpeq_epi32(b, space), _mm_cmpeq_epi32(b, tab)));
  }
  alignas(16) std::uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), counts);
  blanks = std::size_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
#endif
  for (; i < end && chars_[i] != '\n'; ++i) blanks += chars_[i] == ' ' || chars_[i] == '\t';
  return 2 * blanks + 2;
}

std::vector<std::pair<ast::Inlines, ast::Blocks>> Parser::list_items(std::size_t column, ListKind kind) {
  std::vector<std::pair<ast::Inlines, ast::Blocks>> items;
  std::size_t item_indent = column + 1;
  if (!item_marker(kind).first) return items;
  while (true) {
    auto [ok, len] = item_marker(kind);
    pos_ += len;
    std::size_t after;
    std::size_t blanks = indent_width(pos_, &after);
    pos_ = after;
    std::size_t line_column = len + column + blanks;
    ast::Inlines term;
    if (kind == ListKind::Term) {
      int level = 0;
      std::optional<std::size_t> colon;
      for (std::size_t i = pos_; i < limit() && chars_[i] != '\n'; ++i) {
        char32_t c = chars_[i];
        if (c == '\\') { ++i; continue; }
        if (c == '(' || c == '[') ++level;
        else if ((c == ')' || c == ']') && level > 0) --level;
        else if (c == ':' && level == 0) { colon = i; break; }
      }
      if (colon) {
        term = blocks_to_inlines(sub_blocks(pos_, *colon));
        pos_ = *colon + 1;
        skip_blanks();
      }
    }
    std::size_t saved_indent = block_indent_;
    block_indent_ = item_indent;
    ast::Blocks body;
    while (true) {
      std::size_t before = pos_;
      auto got = block_construct(line_column, item_indent);
      if (!got) {
        std::size_t i = pos_;
        while (i < limit() && is_blank(chars_[i])) ++i;
        if (i < limit() && chars_[i] != '\n') got = paragraph_from({}, item_indent);
        else if (i < limit()) pos_ = i + 1;
        else pos_ = i;
      }
      if (got) append_blocks(body, std::move(*got));
      if (pos_ == before) ++pos_;
      if (!skip_blank_lines()) break;
      std::size_t a;
      std::size_t w = indent_width(pos_, &a);
      if (w < item_indent) break;
      pos_ = a;
      line_column = w;
    }
    block_indent_ = saved_indent;
    items.emplace_back(std::move(term), std::move(body));
    if (!skip_blank_lines()) break;
    std::size_t line_start = pos_;
    std::size_t a;
    if (indent_width(pos_, &a) != column) break;
    pos_ = a;
    if (!item_marker(kind).first) {
      pos_ = line_start;
      break;
    }
  }
  return items;
}

ast::Blocks Parser::sub_blocks(std::size_t start, std::size_t end) {
  if (depth_ >= kMaxDepth) {
    ast::Blocks out;
    std::size_t e = std::min(end, chars_.size());
    out.push_back(ast::Plain{text_inlines(std::u32string_view(chars_).substr(start, e - start))});
    return out;
  }
  ++depth_;
  std::size_t saved_pos = pos_;
  std::size_t saved_end = end_;
  pos_ = start;
  end_ = std::min(end, end_);
  ast::Blocks out = blocks(0);
  pos_ = saved_pos;
  end_ = saved_end;
  --depth_;
  return out;
}

ast::Blocks Parser::content_block() {
  auto close = balanced(pos_);
  if (!close) {
    ++pos_;
    return {};
  }
  std::size_t open = pos_;
  ast::Blocks out = sub_blocks(open + 1, *close);
  pos_ = *close + 1;
  pad_content_edges(std::u32string_view(chars_).substr(open + 1, *close - open - 1), out);
  return out;
}

ast::Inlines blocks_to_inlines(ast::Blocks blocks) {
  ast::Inlines out;
  auto add = [&](ast::Inlines part) {
    if (part.empty()) return;
    if (out.empty()) {
      out = std::move(part);  // the first part is taken whole
      return;
    }
    out.push_back(ast::LineBreak{});
    out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  };
  for (auto& b : blocks) {
    if (auto* p = b.get_if<ast::Plain>()) add(std::move(p->content));
    else if (auto* q = b.get_if<ast::Para>()) add(std::move(q->content));
    else if (auto* h = b.get_if<ast::Header>()) add(std::move(h->content));
    else if (auto* c = b.get_if<ast::CodeBlock>()) {
      ast::Inlines one;
      one.push_back(ast::Code(*c->attr, c->text));
      add(std::move(one));
    } else if (auto* bq = b.get_if<ast::BlockQuote>()) add(blocks_to_inlines(std::move(bq->content)));
    else if (auto* d = b.get_if<ast::Div>()) add(blocks_to_inlines(std::move(d->content)));
    else if (auto* bl = b.get_if<ast::BulletList>()) {
      ast::Inlines all;
      for (auto& it : bl->items) for (auto& i : blocks_to_inlines(std::move(it))) all.push_back(std::move(i));
      add(std::move(all));
    } else if (auto* ol = b.get_if<ast::OrderedList>()) {
      ast::Inlines all;
      for (auto& it : ol->items) for (auto& i : blocks_to_inlines(std::move(it))) all.push_back(std::move(i));
      add(std::move(all));
    } else if (auto* dl = b.get_if<ast::DefinitionList>()) {
      ast::Inlines all;
      for (auto& e : dl->items) {
        for (auto& i : e.term) all.push_back(std::move(i));
        all.push_back(ast::Str{":"});
        all.push_back(ast::Space{});
        for (auto& def : e.definitions)
          for (auto& i : blocks_to_inlines(std::move(def))) all.push_back(std::move(i));
      }
      add(std::move(all));
    }
  }
  return out;
}

}  // namespace brenk_readers::typst
