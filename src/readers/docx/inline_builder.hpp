// The flat collector of one paragraph's inlines: leaves with their formatting, white space
// collapsed as it comes, nesting rebuilt at the end.
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ast/ast.hpp"

namespace brenk_readers::docx {

namespace ast = brenk_ast::ast;

struct RunFmt {
  std::vector<std::string> styles;
  // bold, italic, underline, strike, superscript, subscript, small caps, highlight
  std::array<bool, 8> flags{};
  bool operator==(const RunFmt&) const = default;
};

struct Wrapper {
  enum Kind : std::uint8_t { Custom, Emph, Strong, Mark, SmallCaps, Strikeout, Superscript, Subscript, Underline };
  Kind kind;
  std::string name;  // Custom only
  bool operator==(const Wrapper&) const = default;
};

std::vector<Wrapper> wrappers(const RunFmt& fmt);
ast::Inlines build_grouped(std::deque<std::pair<std::vector<Wrapper>, ast::Inline>> items);

class InlineBuilder {
 public:
  void push_text(const RunFmt& fmt, std::string_view text);
  void push_space(const RunFmt& fmt);
  void push_break(const RunFmt& fmt);
  void push_node(const RunFmt& fmt, ast::Inline node);
  ast::Inlines finish() &&;

 private:
  void flush_text();
  void resolve_space();

  std::vector<std::pair<RunFmt, ast::Inline>> leaves_;
  std::string text_;
  RunFmt text_fmt_;
  std::optional<RunFmt> pending_space_;
  bool has_content_ = false;
};

}  // namespace brenk_readers::docx
