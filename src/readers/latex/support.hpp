// Tables and small tree helpers of the LaTeX reader.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/latex/parser.hpp"

namespace brenk_readers::latex::support {

// Brace arguments of a command that is skipped.
int command_arg_count(std::string_view name);
// The text a symbol command stands for.
std::optional<std::string_view> symbol_text(std::string_view name);
bool math_env(std::string_view name);
std::optional<int> section_intrinsic(std::string_view name);
std::optional<Switch> switch_kind(std::string_view name);

enum class Wrapper : std::uint8_t { Emph, Strong, SmallCaps, Strikeout, Underline };
std::optional<Wrapper> inline_wrapper(std::string_view name);
ast::Inline wrap(Wrapper w, ast::Inlines content);
ast::Inline wrap_switch(Switch kind, ast::Inlines content);

// Accents 0 to 12.
std::string apply_accent(int index, std::string_view base);
std::string resolve_accent_base(std::string_view text);
// The precomposed character of base under the accent, or 0.
char32_t accent_pair(int index, char32_t base);
char32_t accent_mark(int index);
inline constexpr int kAccentCount = 13;

void flush_buf(std::string& pending, ast::Inlines& out);
void emit(ast::Inlines& out, std::string& pending, ast::Inline node);
void emit_all(ast::Inlines& out, std::string& pending, ast::Inlines nodes);
void push_whitespace(ast::Inlines& out, bool soft_break);
void trim_inlines(ast::Inlines& list);
// Leading and trailing space nodes moved out of the wrapped node.
template <class Wrap>
void extract_spaces(ast::Inlines list, Wrap&& wrap, ast::Inlines& out) {
  std::optional<ast::Inline> lead, trail;
  auto is_ws = [](const ast::Inline& x) { return x.is<ast::Space>() || x.is<ast::SoftBreak>(); };
  if (!list.empty() && is_ws(list.front())) {
    lead = std::move(list.front());
    list.erase(list.begin());
  }
  if (!list.empty() && is_ws(list.back())) {
    trail = std::move(list.back());
    list.pop_back();
  }
  if (lead) out.push_back(std::move(*lead));
  out.push_back(wrap(std::move(list)));
  if (trail) out.push_back(std::move(*trail));
}
std::optional<ast::Inline> group_span(ast::Inlines list);
std::vector<std::string> split_on_command(std::string_view text, std::string_view name);
bool has_command(std::string_view text, std::string_view name);
std::string trim(std::string_view s);

// Fills #1..#9 of body.
std::string substitute_macro(std::string_view body, const std::vector<std::string>& args);
// Records in m how the size of its expansions follows from the sizes of the arguments.
void measure_macro(Macro& m);
std::uint64_t expansion_size(const Macro& m, const std::vector<std::string>& args);

ast::Inline reference_link(std::string_view name, const std::string& label);
std::string unescape_url(std::string_view raw);

}  // namespace brenk_readers::latex::support
