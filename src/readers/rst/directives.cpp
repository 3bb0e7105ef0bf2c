// Directives: the dispatcher and the citations block.
#include "readers/rst/directive_options.hpp"
#include "readers/rst/markers.hpp"
#include "readers/rst/parser.hpp"

namespace brenk_readers::rst {

namespace {

// The column on the marker line where the directive's body starts: right after the "::" that
// follows the name.
std::size_t body_column(std::string_view line) {
  std::size_t p = line.find("::");
  if (p == std::string_view::npos) return char_count(line);
  return char_count(line.substr(0, p + 2));
}

}  // namespace

void Parser::register_role(std::string_view argument, const options::Options& opts) {
  std::string_view arg = trim(argument);
  std::string name;
  std::optional<std::string> base;
  if (std::size_t paren = arg.find('('); paren != std::string_view::npos) {
    name = std::string(trim(arg.substr(0, paren)));
    std::string_view b = arg.substr(paren + 1);
    while (!b.empty() && b.back() == ')') b.remove_suffix(1);
    b = trim(b);
    if (!b.empty()) base = std::string(b);
  } else {
    name = std::string(arg);
  }
  if (name.empty()) return;
  RoleDef def;
  def.classes = options::class_list(opts, "class");
  def.base = std::move(base);
  auto first = [&](std::string_view key) -> std::optional<std::string> {
    for (const auto& [k, v] : opts)
      if (k == key) {
        std::string_view t = trim(v);
        if (t.empty()) return std::nullopt;
        return std::string(t);
      }
    return std::nullopt;
  };
  def.format = first("format");
  def.language = first("language");
  role_definitions[name] = std::move(def);
  resolved_roles_.clear();
}

void Parser::directive(const std::string& name, const Lines& lines, std::size_t i, std::size_t end,
                       ast::Blocks& out) {
  Lines body = markers::explicit_body(lines, i, end, body_column(lines[i]));
  auto split = options::split_directive(body);
  std::string_view arg = trim(split.argument);
  if (name == "role") {
    register_role(split.argument, split.options);
    return;
  }
  if (name == "default-role") {
    default_role = arg.empty() ? std::string("title-reference") : std::string(arg);
    return;
  }
  if (name == "class") {
    std::vector<std::string> classes = split_words(split.argument);
    if (!split.content.empty()) {
      out.push_back(options::class_div(std::move(classes), blocks(split.content)));
    } else {
      classes.insert(classes.begin(), std::string(kPendingClass));
      out.push_back(options::class_div(std::move(classes), {}));
    }
    return;
  }
  ast::Blocks content;
  if (!arg.empty()) content.push_back(ast::Para{inlines(arg)});
  for (auto& b : blocks(split.content)) content.push_back(std::move(b));
  out.push_back(options::options_div(name, split.options, std::move(content)));
}

std::optional<ast::Block> Parser::citation_block() {
  if (defs.citations.empty()) return std::nullopt;
  ast::DefinitionList dl;
  for (const auto& [label, body] : defs.citations) {
    ast::DefinitionItem item;
    ast::Span sp;
    sp.attr = ast::Attr{label, {"citation-label"}, {}};
    sp.content.push_back(ast::Str{label});
    item.term.push_back(std::move(sp));
    item.definitions.push_back(blocks(body));
    dl.items.push_back(std::move(item));
  }
  ast::Blocks inner;
  inner.push_back(std::move(dl));
  return ast::Block(ast::Div{ast::Attr{"citations", {}, {}}, std::move(inner)});
}

}  // namespace brenk_readers::rst
