#include "readers/rst/directive_options.hpp"

#include "readers/rst/markers.hpp"

namespace brenk_readers::rst::options {

namespace ast = brenk_ast::ast;

std::optional<Option> option_line(std::string_view line) {
  auto f = markers::field_marker(line);
  if (!f || f->first.empty()) return std::nullopt;
  std::string_view rest = drop_chars(line, f->second);
  return Option{f->first, std::string(trim(rest))};
}

SplitDirective split_directive(const Lines& body) {
  SplitDirective out;
  std::size_t i = 0;
  if (!body.empty() && !body[0].empty() && !option_line(body[0])) {
    out.argument = std::string(body[0]);
    i = 1;
  }
  while (i < body.size()) {
    auto o = option_line(body[i]);
    if (!o) break;
    out.options.push_back(std::move(*o));
    ++i;
  }
  while (i < body.size() && body[i].empty()) ++i;
  out.content.assign(body.begin() + static_cast<std::ptrdiff_t>(i), body.end());
  return out;
}

Lines directive_content(const Lines& body) {
  std::size_t i = 0;
  while (i < body.size() && option_line(body[i])) ++i;
  if (i > 0)
    while (i < body.size() && body[i].empty()) ++i;
  return Lines(body.begin() + static_cast<std::ptrdiff_t>(i), body.end());
}

std::vector<std::string> class_list(const Options& options, std::string_view name) {
  std::vector<std::string> out;
  for (const auto& [k, v] : options)
    if (k == name)
      for (auto& w : split_words(v)) out.push_back(std::move(w));
  return out;
}

ast::Attr common_options(const Options& options) {
  ast::Attr a;
  for (const auto& [k, v] : options) {
    if (k == "name") a.id = v;
    else if (k == "class")
      for (auto& w : split_words(v)) a.classes.push_back(std::move(w));
    else a.attrs.emplace_back(k, v);
  }
  return a;
}

ast::Block options_div(std::string_view directive_name, const Options& options, ast::Blocks blocks) {
  ast::Attr a = common_options(options);
  a.classes.insert(a.classes.begin(), std::string(directive_name));
  return ast::Div{std::move(a), std::move(blocks)};
}

ast::Block class_div(std::vector<std::string> classes, ast::Blocks blocks) {
  ast::Attr a;
  a.classes = std::move(classes);
  return ast::Div{std::move(a), std::move(blocks)};
}

std::string normalize_inline_literal(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == '\n') c = ' ';
  return std::string(trim(s));
}

ast::Inlines splice_lone_span(ast::Inlines inlines) {
  if (inlines.size() == 1) {
    if (auto* sp = inlines[0].get_if<ast::Span>(); sp && sp->attr->empty()) {
      ast::Inlines inner = std::move(sp->content);
      return inner;
    }
  }
  return inlines;
}

ast::Blocks attach_targets(ast::Blocks blocks, const std::vector<std::string>& names) {
  if (names.empty()) return blocks;
  if (blocks.size() == 1 && blocks[0].is<ast::Header>()) {
    auto& h = blocks[0].as<ast::Header>();
    h.attr.mut().id = names.back();
    for (std::size_t k = names.size() - 1; k-- > 0;) {
      ast::Span sp;
      sp.attr = ast::Attr{names[k], {}, {}};
      h.content.push_back(std::move(sp));
    }
    return blocks;
  }
  for (std::size_t k = names.size(); k-- > 0;) {
    ast::Blocks wrapped;
    wrapped.push_back(ast::Div{ast::Attr{names[k], {}, {}}, std::move(blocks)});
    blocks = std::move(wrapped);
  }
  return blocks;
}

}  // namespace brenk_readers::rst::options
