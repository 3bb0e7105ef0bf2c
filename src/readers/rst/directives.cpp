// Directives: the dispatcher and the citations block.
#include <algorithm>

#include "readers/rst/directive_options.hpp"
#include "readers/rst/markers.hpp"
#include "readers/rst/parser.hpp"

namespace brenk_readers::rst {

namespace {

// The column on the marker line where the directive's body starts: right after the "::" that
// follows the name.
std::size_t body_column(std::string_view line) {
  // The column counts characters, so for ".. note:: Text" it is 9. Without "::" it lies at the end
  // of the line, and nothing on the marker line belongs to the body.
  std::size_t p = line.find("::");
  if (p == std::string_view::npos) return char_count(line);
  return char_count(line.substr(0, p + 2));
}

std::string join_lines(const Lines& lines) {
  std::string out;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // Newlines stand between lines only, so there is none at the end.
    if (k) out += '\n';
    out += lines[k];
  }
  return out;
}

bool is_admonition(std::string_view name) {
  // binary_search needs this list in alphabetical order; a name added out of place may not be
  // found.
  static constexpr std::string_view kNames[] = {"attention", "caution", "danger", "error", "hint",
                                                "important", "note", "tip", "warning"};
  return std::binary_search(std::begin(kNames), std::end(kNames), name);
}

}  // namespace

// The argument is a name with an optional base in parentheses: "warn(strong)" defines warn on top
// of strong. Empty parentheses count as no base, and an empty name defines nothing.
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
  // The first option with the key decides; if its value is blank, the result is unset even when a
  // later one has text.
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
  // A second definition of the same name replaces the first.
  role_definitions[name] = std::move(def);
  // Cached results may rest on the definition just replaced, so they are dropped and have to be
  // worked out again.
  resolved_roles_.clear();
}

// Splits the body once, then tries the known names in turn; a branch that matches returns. Results
// are appended to out, while role and default-role change the parser's state and add no block, so
// they affect what is parsed afterwards.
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
    // Without an argument the default goes back to title-reference.
    default_role = arg.empty() ? std::string("title-reference") : std::string(arg);
    return;
  }
  // The classes come from the argument. With content they wrap it in a div right away.
  if (name == "class") {
    std::vector<std::string> classes = split_words(split.argument);
    if (!split.content.empty()) {
      out.push_back(options::class_div(std::move(classes), blocks(split.content)));
    } else {
      // Without content an empty div is left in out, with kPendingClass in front to set it apart
      // from an ordinary class div.
      classes.insert(classes.begin(), std::string(kPendingClass));
      out.push_back(options::class_div(std::move(classes), {}));
    }
    return;
  }
  if (name == "raw") {
    // The argument names the format, and the content is passed on unparsed.
    out.push_back(ast::RawBlock{std::string(arg), join_lines(split.content)});
    return;
  }
  if (name == "code" || name == "code-block" || name == "sourcecode") {
    std::string text = join_lines(split.content);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    ast::CodeBlock cb;
    cb.attr = options::code_attr(split.argument, split.options);
    cb.text = std::move(text);
    out.push_back(std::move(cb));
    return;
  }
  // The argument and each blank-separated piece of content become display formulas of their own,
  // all in one paragraph.
  if (name == "math") {
    std::vector<std::string> texts;
    if (!arg.empty()) texts.emplace_back(arg);
    for (auto& t : options::blank_separated(split.content)) texts.push_back(std::move(t));
    ast::Inlines maths;
    for (auto& t : texts) maths.push_back(ast::Math{ast::MathType::DisplayMath, std::move(t)});
    ast::Attr a = options::common_options(split.options);
    // A paragraph carries no attributes, so a span inside it holds the id and classes when there
    // are some.
    if (a.empty()) {
      out.push_back(ast::Para{std::move(maths)});
    } else {
      ast::Span sp;
      sp.attr = std::move(a);
      sp.content = std::move(maths);
      ast::Inlines one;
      one.push_back(std::move(sp));
      out.push_back(ast::Para{std::move(one)});
    }
    return;
  }
  if (name == "image") {
    auto parts = options::image_parts(split.argument, split.options);
    // Replaces the classes set by image_parts with the same ones plus the alignment.
    parts.attr.classes = options::image_classes(split.options);
    ast::Inlines alt;
    if (parts.alt) alt = std::move(*parts.alt);
    else alt.push_back(ast::Str{"image"});
    ast::Inline img = ast::Image{std::move(parts.attr), std::move(alt), ast::Target{std::move(parts.url), ""}};
    // The first target option wraps the finished image in a link.
    for (const auto& [k, v] : split.options) {
      if (k != "target") continue;
      ast::Inlines inner;
      inner.push_back(std::move(img));
      img = ast::Link{ast::Attr{}, std::move(inner), ast::Target{v, ""}};
      break;
    }
    ast::Inlines para;
    para.push_back(std::move(img));
    out.push_back(ast::Para{std::move(para)});
    return;
  }
  if (name == "figure") {
    auto parts = options::image_parts(split.argument, split.options);
    // The whole content becomes the caption, not just its first paragraph.
    ast::Blocks caption = blocks(split.content);
    ast::Inlines alt;
    // An explicit alt wins; otherwise the text of the caption's first block is copied if it is a
    // paragraph or plain text.
    if (parts.alt) {
      alt = std::move(*parts.alt);
    } else if (!caption.empty()) {
      if (const auto* p = caption[0].get_if<ast::Para>()) alt = p->content;
      else if (const auto* q = caption[0].get_if<ast::Plain>()) alt = q->content;
    }
    // Has to follow the copy above, because the paragraph's content is moved out here.
    if (!caption.empty())
      if (auto* p = caption[0].get_if<ast::Para>()) caption[0] = ast::Plain{std::move(p->content)};
    ast::Inlines img;
    img.push_back(ast::Image{std::move(parts.attr), std::move(alt), ast::Target{std::move(parts.url), ""}});
    ast::Figure fig;
    fig.attr = options::figure_attr(split.options);
    fig.caption = ast::Caption{std::nullopt, std::move(caption)};
    fig.content.push_back(ast::Plain{std::move(img)});
    out.push_back(std::move(fig));
    return;
  }
  if (name == "table") {
    // The table builders and include append to out themselves.
    table_directive(split.argument, split.content, out);
    return;
  }
  if (name == "csv-table") {
    csv_table(split.argument, split.options, split.content, out);
    return;
  }
  if (name == "list-table") {
    list_table(split.argument, split.options, split.content, out);
    return;
  }
  if (name == "line-block") {
    Lines content = split.content;
    while (!content.empty() && is_blank(content.back())) content.pop_back();
    ast::LineBlock lb;
    for (auto l : content) lb.lines.push_back(inlines(trim(l)));
    out.push_back(std::move(lb));
    return;
  }
  if (name == "include") {
    include(arg, out);
    return;
  }
  if (name == "topic" || name == "sidebar") {
    ast::Blocks content;
    if (!arg.empty()) {
      std::string title(arg);
      if (name == "sidebar")
        for (const auto& [k, v] : split.options)
          if (k == "subtitle") {
            // The subtitle joins the title before inline parsing, so "Title" and "Sub" are parsed
            // together as "Title: Sub". The first subtitle counts.
            title += ": ";
            title += trim(v);
            break;
          }
      ast::Inlines strong;
      strong.push_back(ast::Strong{inlines(title)});
      content.push_back(ast::Para{std::move(strong)});
    }
    for (auto& b : blocks(split.content)) content.push_back(std::move(b));
    out.push_back(options::options_div(name, split.options, std::move(content)));
    return;
  }
  if (name == "rubric") {
    ast::Inlines strong;
    strong.push_back(ast::Strong{inlines(arg)});
    out.push_back(ast::Para{std::move(strong)});
    return;
  }
  if (name == "epigraph" || name == "highlights" || name == "pull-quote") {
    out.push_back(ast::BlockQuote{blocks(split.content)});
    return;
  }
  if (name == "compound") {
    // The blocks are added without a wrapper.
    for (auto& b : blocks(split.content)) out.push_back(std::move(b));
    return;
  }
  if (name == "container") {
    std::vector<std::string> classes{"container"};
    // The words of the argument follow "container" as extra classes.
    for (auto& w : split_words(split.argument)) classes.push_back(std::move(w));
    out.push_back(options::class_div(std::move(classes), blocks(split.content)));
    return;
  }
  if (name == "admonition") {
    ast::Blocks content;
    // The argument serves as the title and becomes an ordinary first paragraph.
    if (!arg.empty()) content.push_back(ast::Para{inlines(arg)});
    for (auto& b : blocks(split.content)) content.push_back(std::move(b));
    out.push_back(options::class_div({"admonition"}, std::move(content)));
    return;
  }
  if (is_admonition(name)) {
    ast::Blocks title;
    ast::Inlines word;
    // The title is the directive's own name, so "note" shows as "Note".
    word.push_back(ast::Str{options::capitalize(name)});
    title.push_back(ast::Para{std::move(word)});
    ast::Blocks content;
    content.push_back(options::class_div({"title"}, std::move(title)));
    // Text right after the "::" belongs to the message here, so the body is read again with
    // directive_content and not taken from split.content.
    for (auto& b : blocks(options::directive_content(body))) content.push_back(std::move(b));
    out.push_back(options::options_div(name, split.options, std::move(content)));
    return;
  }
  // Unknown names are not dropped: the argument becomes a paragraph, and a div with the name as
  // its first class holds it together with the content.
  ast::Blocks content;
  if (!arg.empty()) content.push_back(ast::Para{inlines(arg)});
  for (auto& b : blocks(split.content)) content.push_back(std::move(b));
  out.push_back(options::options_div(name, split.options, std::move(content)));
}

// Builds a definition list from the citations collected before parsing, in document order. Without
// citations there is no block, so the caller gets no empty div.
std::optional<ast::Block> Parser::citation_block() {
  if (defs.citations.empty()) return std::nullopt;
  ast::DefinitionList dl;
  for (const auto& [label, body] : defs.citations) {
    ast::DefinitionItem item;
    ast::Span sp;
    // The label doubles as the id, which gives links to the citation a place to land.
    sp.attr = ast::Attr{label, {"citation-label"}, {}};
    sp.content.push_back(ast::Str{label});
    item.term.push_back(std::move(sp));
    // The body was stored as raw lines and is parsed only now, with the parser's current roles.
    item.definitions.push_back(blocks(body));
    dl.items.push_back(std::move(item));
  }
  ast::Blocks inner;
  inner.push_back(std::move(dl));
  return ast::Block(ast::Div{ast::Attr{"citations", {}, {}}, std::move(inner)});
}

}  // namespace brenk_readers::rst
