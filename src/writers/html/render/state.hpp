// The renderer's per-render state and the walk over the tree. The reveal.js writer drives it
// slide by slide, so it is usable from outside this directory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "highlight/token.hpp"
#include "writers/html/html.hpp"
#include "writers/html/render/guard.hpp"

namespace brenk_writers::common::tables { class SpanTracker; }

namespace brenk_writers::html {

struct State {
  std::vector<std::string> notes;  // rendered footnote items, in note-number order
  std::uint32_t code_blocks = 0;   // code blocks rendered so far
  HighlighterHandle highlighter;
  bool in_link = false;
  bool katex = false;
  // The blocks of the quotation being rendered: raw blocks among them hold no bare text in
  // XHTML 1.1.
  const brenk_ast::ast::Blocks* quote_blocks = nullptr;
  HtmlFlavor flavor = HtmlFlavor::Html5;

  // Blocks separated by one line feed; blocks that write nothing leave no line feed.
  void blocks(std::string& out, const brenk_ast::ast::Blocks& blocks);
  void block(std::string& out, const brenk_ast::ast::Block& block);
  void inlines(std::string& out, const brenk_ast::ast::Inlines& inlines);
  void inline_node(std::string& out, const brenk_ast::ast::Inline& inline_);
  void push_footnote_section(std::string& out);

  void list_items(std::string& out, const std::vector<brenk_ast::ast::Blocks>& items);
  void rows(std::string& out, const std::vector<brenk_ast::ast::Row>& rows,
            const std::vector<brenk_ast::ast::Alignment>& alignments, bool header);
  void row(std::string& out, const brenk_ast::ast::Row& row, const std::vector<brenk_ast::ast::Alignment>& alignments,
           bool header, std::int64_t row_head_columns, common::tables::SpanTracker* grid);
  std::string note_body_epub2(std::string_view label, const brenk_ast::ast::Blocks& blocks);

 private:
  void code_block(std::string& out, const brenk_ast::ast::CodeBlock& block);
  [[gnu::noinline]] void inline_other(std::string& out, const brenk_ast::ast::Inline& inline_);
  void inline_code(std::string& out, const brenk_ast::ast::Code& code);
  void table(std::string& out, const brenk_ast::ast::Table& table);
  void note(std::string& out, const brenk_ast::ast::Note& note);
  void span(std::string& out, const brenk_ast::ast::Span& span);
  // Blocks first..last as State::blocks writes them, on the current stack.
  void blocks_range(std::string& out, const brenk_ast::ast::Block* first, const brenk_ast::ast::Block* last);
  void inlines_unguarded(std::string& out, const brenk_ast::ast::Inlines& inlines);
  // An inline list holding raw HTML, written for an XML flavour: the raw pieces re-serialised
  // together, so that tags opened and closed around other inlines stay pairs.
  void inlines_with_raw_xml(std::string& out, const brenk_ast::ast::Inlines& inlines);

  // f() with at least kGuardMinStack bytes of stack below, on a fresh segment when fewer remain.
  // A frame deeper than the last one that asked on this stack, and above the depth where the
  // room would run short, needs no asking (see guard_slow).
  template <class F>
  void guard(F&& f) {
    const auto sp = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (sp > safe_lo_ && sp <= safe_hi_) {
      f();
      return;
    }
    guard_slow(sp, f);
  }
  template <class F>
  void guard_slow(std::uintptr_t sp, F& f);
  // Frames in (safe_lo_, safe_hi_] lie on the stack last measured (between its lowest safe
  // frame and the frame that measured it, so no other stack's frame can fall inside) and have
  // at least kGuardMinStack bytes below them.
  std::uintptr_t safe_lo_ = 0;
  std::uintptr_t safe_hi_ = 0;

  // Plain words gather here before they go to the output (see inlines_unguarded); it is empty
  // whenever other content is rendered, so nested lists share it and deep nesting costs no
  // stack for it.
  static constexpr std::size_t kWordBuffer = 512;
  std::array<char, kWordBuffer + 16> word_buffer_;
};

template <class F>
void State::guard_slow(std::uintptr_t sp, F& f) {
  // remaining() measures from a frame below sp: the bottom of the stack lies below sp - left.
  const auto left = brenk_base::stack::remaining();
  if (left && *left >= kGuardMinStack && sp > *left) {
    safe_lo_ = sp - *left + kGuardMinStack;
    safe_hi_ = sp;
    f();
    return;
  }
  // On a new segment: the range measured on this stack is put back when it returns.
  struct Restore {
    State* s;
    std::uintptr_t lo, hi;
    ~Restore() { s->safe_lo_ = lo; s->safe_hi_ = hi; }
  } restore{this, safe_lo_, safe_hi_};
  safe_lo_ = safe_hi_ = 0;
  brenk_base::stack::with_stack(kGuardMinStack, kGuardSegment, f);
}

// A token as HTML: Normal text escaped, any other kind in a span of its class.
void emit_token(std::string& out, brenk_highlight::token::TokenView token);

}  // namespace brenk_writers::html
