/*
 * Turns character data into words and breaks, tidies the resulting run of inlines, and closes it
 * into a block. `push_text` appends to a caller's run and may be called repeatedly, so a word
 * split over two calls leaves two `Str`s side by side. `normalize` joins these, collapses adjacent
 * breaks and merges like formatting; `trim` then drops breaks at the ends. `flush` does both in
 * that order and empties the run for reuse.
 */
#include "readers/docbook/runs.hpp"

#include <string>
#include <utility>

namespace brenk_readers::docbook {

namespace ast = brenk_ast::ast;

namespace {

// ASCII white space alone; a no-break space stays part of its word.
bool is_run_space(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool is_break(const ast::Inline& i) {
  return std::holds_alternative<ast::Space>(i.v) || std::holds_alternative<ast::SoftBreak>(i.v);
}

// The children of a formatting inline, for the kinds whose neighbours merge.
ast::Inlines* formatting_children(ast::Inline& i) {
  return std::visit(
      [](auto& x) -> ast::Inlines* {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                      std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                      std::is_same_v<T, ast::Superscript> || std::is_same_v<T, ast::Subscript> ||
                      std::is_same_v<T, ast::SmallCaps>)
          return &x.content;
        else
          return nullptr;
      },
      i.v);
}

}  // namespace

void push_text(std::string_view text, ast::Inlines& run) {
  std::size_t i = 0;
  while (i < text.size()) {
    bool white = is_run_space(text[i]);
    std::size_t start = i;
    bool line = false;
    while (i < text.size() && is_run_space(text[i]) == white) {
      // One line end anywhere in the white stretch makes the whole of it a `SoftBreak`.
      line = line || text[i] == '\n' || text[i] == '\r';
      ++i;
    }
    if (!white) run.push_back(ast::Str{std::string(text.substr(start, i - start))});
    else if (line) run.push_back(ast::SoftBreak{});
    else run.push_back(ast::Space{});
  }
}

ast::Inlines normalize(ast::Inlines run) {
  ast::Inlines out;
  out.reserve(run.size());
  for (ast::Inline& i : run) {
    if (!out.empty()) {
      ast::Inline& prev = out.back();
      if (auto* s = std::get_if<ast::Str>(&i.v)) {
        if (auto* p = std::get_if<ast::Str>(&prev.v)) {
          p->text += s->text;
          continue;
        }
      } else if (std::holds_alternative<ast::Space>(i.v)) {
        if (is_break(prev)) continue;
      } else if (std::holds_alternative<ast::SoftBreak>(i.v)) {
        // A line break wins over a space on either side: Space then SoftBreak leaves the
        // SoftBreak.
        if (is_break(prev)) {
          prev = ast::SoftBreak{};
          continue;
        }
      } else if (ast::Inlines* kids = formatting_children(i)) {
        // Equal variant indexes mean the same type, so `prev` is a formatting inline too and
        // `into` is not null.
        if (prev.v.index() == i.v.index()) {
          ast::Inlines* into = formatting_children(prev);
          for (ast::Inline& k : *kids) into->push_back(std::move(k));
          continue;
        }
      }
    }
    out.push_back(std::move(i));
  }
  return out;
}

ast::Inlines trim(ast::Inlines run) {
  std::size_t b = 0, e = run.size();
  while (b < e && is_break(run[b])) ++b;
  while (e > b && is_break(run[e - 1])) --e;
  // Nothing to trim, so the vector is handed back without moving its elements.
  if (b == 0 && e == run.size()) return run;
  ast::Inlines out;
  out.reserve(e - b);
  for (std::size_t k = b; k < e; ++k) out.push_back(std::move(run[k]));
  return out;
}

void flush(FlushKind kind, ast::Inlines& run, ast::Blocks& blocks) {
  ast::Inlines content = trim(normalize(std::move(run)));
  // Leaves the caller's run empty even when no block is made.
  run.clear();
  if (content.empty()) return;
  if (kind == FlushKind::Plain) blocks.push_back(ast::Plain{std::move(content)});
  else blocks.push_back(ast::Para{std::move(content)});
}

}  // namespace brenk_readers::docbook
