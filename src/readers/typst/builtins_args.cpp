// The argument readers of the built-in functions: positional and named arguments, content and
// numbers.
#include "ast/codec/shortest_double.hpp"
#include "readers/typst/builtins.hpp"
#include "readers/typst/parser.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::typst {

namespace builtins_detail {

// The inlines a Plain or Para keeps after `into_blocks` tidied the edges of the list.
std::size_t kept_inlines(const ast::Inlines& list, bool first, bool last) {
  std::size_t n = list.size();
  std::size_t from = 0;
  if (first && n > 0 && is_sep(list[0])) from = 1;
  if (last && n > from && is_sep(list[n - 1])) --n;
  return n - from;
}

}  // namespace builtins_detail

bool is_text_or_content(const Value& value) {
  auto k = value.kind();
  return k == Value::Kind::Str || k == Value::Kind::Blocks || k == Value::Kind::Inlines;
}

std::optional<std::size_t> first_position(const Args& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i)
    if (!arguments[i].name) return i;
  return std::nullopt;
}

std::optional<std::size_t> content_position(const Args& arguments) {
  for (std::size_t i = arguments.size(); i-- > 0;)
    if (!arguments[i].name && is_text_or_content(arguments[i].value)) return i;
  return std::nullopt;
}

// Whether `Value::into_blocks` of the value holds two or more blocks, or one block that is neither
// a Plain nor a Para; decided without converting (text and inline content always give at most one
// Para).
bool is_block_level(const Value& value) {
  const auto* b = value.get<BlocksV>();
  if (!b) return false;
  const auto& blocks = b->blocks;
  std::size_t kept = 0;
  const ast::Block* only = nullptr;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const ast::Block& block = blocks[i];
    if (const auto* p = block.get_if<ast::Plain>()) {
      if (builtins_detail::kept_inlines(p->content, i == 0, i + 1 == blocks.size()) == 0) continue;
    }
    if (++kept > 1) return true;
    only = &block;
  }
  return only && !only->is<ast::Plain>() && !only->is<ast::Para>();
}

ast::Inlines take_inlines(Args& arguments, std::optional<std::size_t> position) {
  if (!position || *position >= arguments.size()) return {};
  return Value::into_inlines(std::move(arguments[*position].value));
}

ast::Blocks take_blocks(Args& arguments, std::optional<std::size_t> position) {
  if (!position || *position >= arguments.size()) return {};
  return Value::into_blocks(std::move(arguments[*position].value));
}

ast::Inlines first_inlines(const Args& arguments) {
  const Value* v = first_positional(arguments);
  return v ? Value::into_inlines(*v) : ast::Inlines{};
}

ast::Inlines content_inlines(const Args& arguments) {
  auto at = content_position(arguments);
  return at ? Value::into_inlines(arguments[*at].value) : ast::Inlines{};
}

ast::Blocks content_blocks(const Args& arguments) {
  auto at = content_position(arguments);
  return at ? Value::into_blocks(arguments[*at].value) : ast::Blocks{};
}

std::optional<ast::Blocks> body_blocks(const Args& arguments) {
  auto at = content_position(arguments);
  if (!at || !is_block_level(arguments[*at].value)) return std::nullopt;
  return Value::into_blocks(arguments[*at].value);
}

std::optional<double> number_of(const Value& value) {
  if (value.kind() == Value::Kind::Number || value.kind() == Value::Kind::Int) return Value::as_number(value);
  std::string text = Value::as_text(value);
  std::string_view t(text);
  while (!t.empty() && brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(t, 0))) {
    std::size_t n = 0;
    brenk_base::utf8::decode_at(t, 0, &n);
    t.remove_prefix(n);
  }
  while (!t.empty()) {
    std::size_t at = brenk_base::utf8::prev_start(t, t.size());
    if (!brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(t, at))) break;
    t.remove_suffix(t.size() - at);
  }
  // A leading plus is part of a decimal number; the parser takes only a minus.
  if (t.size() > 1 && t[0] == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
  return brenk_ast::codec::number::parse(t);
}

std::optional<double> named_number(const Args& arguments, std::string_view key) {
  const Value* v = named(arguments, key);
  if (!v || (v->kind() != Value::Kind::Number && v->kind() != Value::Kind::Int)) return std::nullopt;
  return Value::as_number(*v);
}

}  // namespace brenk_readers::typst
