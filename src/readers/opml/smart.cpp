// Smart punctuation over a heading's inlines: quotes paired with a stack within each stretch of
// plain text and breaks, dashes and ellipses folded in every Str and Code text.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/stack/segment.hpp"
#include "readers/opml/smart.hpp"
#include "base/text/smart_fold.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::opml {

namespace ast = brenk_ast::ast;

namespace {

// Works byte by byte, which is fine for UTF-8 since no byte of a multi-byte character equals '-'
// or '.'. A run is counted to its end and folded once by its length, so "---" is one run of 3 and
// not three single dashes.
std::string fold_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '-' || c == '.') {
      std::size_t n = 0;
      while (i < text.size() && text[i] == c) ++i, ++n;
      out += c == '-' ? brenk_base::smart_fold::fold_dash_run_greedy(n) : brenk_base::smart_fold::fold_ellipsis_run(n);
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// One step of a run before quotes are resolved: a code point in ch, or a whole break inline in
// spacing, with ch left at 0.
struct Item {
  enum Kind { Spacing, Char, Quote } kind;
  char32_t ch = 0;
  ast::Inline spacing;
};

// A run after classification. partner is an index into the same token vector and is set on both
// marks of a pair; fallback is the character written when a mark stays unpaired.
struct RunTok {
  enum Kind { Text, Spacing, QuoteMark } kind;
  std::string text;
  ast::Inline spacing;
  std::optional<std::size_t> partner;
  char32_t ch = 0;
  char32_t fallback = 0;
  bool may_open = false;
  bool may_close = false;
};

// An opening mark needs a start, white space or one of the listed characters before it and a
// non-space after it, so a mark at the end of a run cannot open. The curly quotes, dashes and
// ellipsis are listed as well because Str and Code texts are folded before their quotes are
// judged.
bool opens_quote(std::optional<char32_t> prev, std::optional<char32_t> next) {
  bool before = !prev || brenk_base::utf8::is_white_space(*prev);
  if (prev && !before) {
    switch (*prev) {
      case '"': case '$': case '\'': case '-': case '.': case '\\':
      case 0x2013: case 0x2014: case 0x2018: case 0x2019: case 0x201C: case 0x201D: case 0x2026:
        before = true;
        break;
      default: break;
    }
  }
  return before && next && !brenk_base::utf8::is_white_space(*next);
}

// A break inline counts as a space for the quote beside it. It reads only kind and ch, so it also
// works on an item whose spacing has already been moved away.
char32_t view(const Item& it) { return it.kind == Item::Spacing ? U' ' : it.ch; }

// Merges neighbouring characters into one Text token and judges each quote by the items on either
// side. The break inlines are moved out, so the items are used up afterwards.
std::vector<RunTok> classify_run(std::vector<Item>& items) {
  std::vector<RunTok> toks;
  for (std::size_t i = 0; i < items.size(); ++i) {
    Item& it = items[i];
    if (it.kind == Item::Char) {
      if (toks.empty() || toks.back().kind != RunTok::Text) toks.push_back(RunTok{RunTok::Text});
      brenk_base::utf8::append(toks.back().text, it.ch);
      continue;
    }
    if (it.kind == Item::Spacing) {
      RunTok t{RunTok::Spacing};
      t.spacing = std::move(it.spacing);
      toks.push_back(std::move(t));
      continue;
    }
    std::optional<char32_t> prev, next;
    if (i > 0) prev = view(items[i - 1]);
    if (i + 1 < items.size()) next = view(items[i + 1]);
    RunTok t{RunTok::QuoteMark};
    t.ch = it.ch;
    t.may_open = opens_quote(prev, next);
    // A double mark may close anywhere, but a single one not before a letter or digit: in "don't"
    // the 't' after the mark keeps it an apostrophe, written as its fallback 0x2019.
    t.may_close = it.ch == '"' || !(next && brenk_base::smart_fold::is_alnum(*next));
    t.fallback = it.ch == '"' ? (t.may_open ? 0x201C : 0x201D) : 0x2019;
    toks.push_back(std::move(t));
  }
  return toks;
}

// One stack of open quotes, kept as one stack per quote character: the nearest entry of a
// character is the top of its own stack, and cutting back below it pops the other stack's
// later entries.
void match_quotes(std::vector<RunTok>& toks) {
  std::vector<std::size_t> dq, sq;
  for (std::size_t j = 0; j < toks.size(); ++j) {
    RunTok& t = toks[j];
    if (t.kind != RunTok::QuoteMark) continue;
    std::vector<std::size_t>& same = t.ch == '"' ? dq : sq;
    std::vector<std::size_t>& other = t.ch == '"' ? sq : dq;
    // With no open mark of its character, a mark can only open. Marks are pushed only here, onto
    // an empty stack, so two pairs of the same character do not nest.
    if (same.empty()) {
      if (t.may_open) same.push_back(j);
      continue;
    }
    std::size_t i = same.back();
    // Two single marks in a row do not pair, while two double ones may and give an empty Quoted.
    if (!t.may_close || (t.ch == '\'' && j == i + 1)) continue;
    // Marks of the other character opened after i lie inside this pair and are dropped, or a later
    // pair would cross it. In "a 'b" c' the double marks pair, the first single mark is dropped,
    // and the last finds nothing open and falls back to 0x2019.
    t.partner = i;
    toks[i].partner = j;
    same.pop_back();
    while (!other.empty() && other.back() > i) other.pop_back();
  }
}

// Skips empty text so that no empty Str is emitted. The clear is needed because a moved-from
// string has no specified content.
void flush(std::string& pending, ast::Inlines& out) {
  if (pending.empty()) return;
  out.push_back(ast::Str{std::move(pending)});
  pending.clear();
}

// Renders tokens from the shared cursor on. At an opening mark it calls itself for the inside;
// that call stops at the closing mark without consuming it, and the caller then moves the cursor
// past it. Since pairs of one character do not nest, the calls go at most two levels below the
// first.
ast::Inlines render_items(std::vector<RunTok>& toks, std::size_t count, std::size_t& cursor) {
  ast::Inlines out;
  std::string pending;
  while (cursor < count) {
    RunTok& t = toks[cursor];
    if (t.kind == RunTok::Text) {
      pending += t.text;
      ++cursor;
    } else if (t.kind == RunTok::Spacing) {
      flush(pending, out);
      out.push_back(t.spacing);
      ++cursor;
    } else if (t.partner) {
      // A partner behind the cursor means this mark closes. Pairs do not cross, so it belongs to
      // the quote that the current call is rendering.
      if (*t.partner < cursor) return flush(pending, out), out;
      flush(pending, out);
      std::size_t close = *t.partner;
      auto type = t.ch == '"' ? ast::QuoteType::DoubleQuote : ast::QuoteType::SingleQuote;
      ++cursor;
      ast::Inlines inner = render_items(toks, count, cursor);
      cursor = close + 1;
      out.push_back(ast::Quoted{type, std::move(inner)});
    } else {
      brenk_base::utf8::append(pending, t.fallback);
      ++cursor;
    }
  }
  flush(pending, out);
  return out;
}

void push_chars(std::vector<Item>& run, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n;
    char32_t c = brenk_base::utf8::decode_at(s, i, &n);
    i += n;
    run.push_back(Item{c == '"' || c == '\'' ? Item::Quote : Item::Char, c, {}});
  }
}

void resolve_run(std::vector<Item>& run, ast::Inlines& out) {
  if (run.empty()) return;
  std::vector<RunTok> toks = classify_run(run);
  match_quotes(toks);
  std::size_t cursor = 0;
  for (ast::Inline& i : render_items(toks, toks.size(), cursor)) out.push_back(std::move(i));
  run.clear();
}

// Code holds one string, so pairs become curly characters here instead of Quoted inlines. Its
// spaces arrive as ordinary characters, and a mark is the opening one when its partner stands
// later.
std::string fold_code(std::string_view text) {
  std::string folded = fold_text(text);
  std::vector<Item> items;
  push_chars(items, folded);
  std::vector<RunTok> toks = classify_run(items);
  match_quotes(toks);
  std::string out;
  for (std::size_t j = 0; j < toks.size(); ++j) {
    const RunTok& t = toks[j];
    if (t.kind == RunTok::Text) {
      out += t.text;
    } else if (t.kind == RunTok::QuoteMark) {
      char32_t c = t.fallback;
      if (t.partner) {
        bool opening = *t.partner > j;
        c = t.ch == '"' ? (opening ? 0x201C : 0x201D) : (opening ? 0x2018 : 0x2019);
      }
      brenk_base::utf8::append(out, c);
    }
  }
  return out;
}

// Containers go back through smart_inlines as stretches of their own, so a quote inside emphasis
// cannot pair with one outside. Kinds not listed here come back unchanged.
ast::Inline fold_inline(ast::Inline in) {
  auto& v = in.v;
  if (auto* s = std::get_if<ast::Str>(&v)) {
    s->text = fold_text(s->text);
  } else if (auto* e = std::get_if<ast::Emph>(&v)) {
    e->content = smart_inlines(std::move(e->content));
  } else if (auto* u = std::get_if<ast::Underline>(&v)) {
    u->content = smart_inlines(std::move(u->content));
  } else if (auto* st = std::get_if<ast::Strong>(&v)) {
    st->content = smart_inlines(std::move(st->content));
  } else if (auto* k = std::get_if<ast::Strikeout>(&v)) {
    k->content = smart_inlines(std::move(k->content));
  } else if (auto* sup = std::get_if<ast::Superscript>(&v)) {
    sup->content = smart_inlines(std::move(sup->content));
  } else if (auto* sub = std::get_if<ast::Subscript>(&v)) {
    sub->content = smart_inlines(std::move(sub->content));
  } else if (auto* sc = std::get_if<ast::SmallCaps>(&v)) {
    sc->content = smart_inlines(std::move(sc->content));
  } else if (auto* q = std::get_if<ast::Quoted>(&v)) {
    q->content = smart_inlines(std::move(q->content));
  } else if (auto* l = std::get_if<ast::Link>(&v)) {
    l->content = smart_inlines(std::move(l->content));
  } else if (auto* im = std::get_if<ast::Image>(&v)) {
    im->content = smart_inlines(std::move(im->content));
  } else if (auto* sp = std::get_if<ast::Span>(&v)) {
    sp->content = smart_inlines(std::move(sp->content));
  } else if (auto* c = std::get_if<ast::Code>(&v)) {
    const ast::Code& cc = *c;
    std::string folded = fold_code(cc.text());
    c->text() = std::move(folded);
  }
  return in;
}

}  // namespace

// Calls itself through fold_inline for nested containers, hence the grown stack. Text and breaks
// gather in one run, so a quote can span several Str inlines and lines.
ast::Inlines smart_inlines(ast::Inlines inlines) {
  return brenk_base::stack::grow([&] {
    ast::Inlines out;
    std::vector<Item> run;
    for (ast::Inline& raw : inlines) {
      ast::Inline i = fold_inline(std::move(raw));
      if (auto* s = std::get_if<ast::Str>(&i.v)) {
        push_chars(run, s->text);
      } else if (std::holds_alternative<ast::Space>(i.v) || std::holds_alternative<ast::SoftBreak>(i.v) ||
                 std::holds_alternative<ast::LineBreak>(i.v)) {
        run.push_back(Item{Item::Spacing, 0, std::move(i)});
      } else {
        // Any other inline ends the run: quotes do not pair across it, and a mark directly before
        // it has no next character and so cannot open.
        resolve_run(run, out);
        out.push_back(std::move(i));
      }
    }
    resolve_run(run, out);
    return out;
  });
}

}  // namespace brenk_readers::opml
