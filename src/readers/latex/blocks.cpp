// Block constructs: environments, macro definitions and commands skipped at block level.
#include <algorithm>
#include <array>

#include "readers/latex/parser.hpp"
#include "readers/latex/support.hpp"

namespace brenk_readers::latex {

using brenk_core::extensions::Extension;

namespace {

constexpr std::size_t kMathNamePeek = 32;  // longer than every math environment name

constexpr std::array<std::string_view, 6> kDefiners{
    "DeclareRobustCommand", "def", "let", "newcommand", "providecommand", "renewcommand",
};

constexpr std::array<std::string_view, 42> kSkippedCommands{
    "RequirePackage", "addtocounter",     "appendix",        "backmatter",     "bibliography",
    "bibliographystyle", "bigskip",       "captionsetup",    "centering",      "cleardoublepage",
    "clearpage",      "definecolor",      "documentclass",   "frontmatter",    "geometry",
    "graphicspath",   "hypersetup",       "include",         "input",          "listoffigures",
    "listoftables",   "mainmatter",       "maketitle",       "medskip",        "newpage",
    "newtheorem",     "noindent",         "pagebreak",       "pagenumbering",  "pagestyle",
    "par",            "printbibliography", "printindex",     "raggedleft",     "raggedright",
    "setcounter",     "setlength",        "smallskip",       "tableofcontents", "theoremstyle",
    "thispagestyle",  "usepackage",
};

constexpr bool names_sorted(const auto& xs) {
  for (std::size_t i = 1; i < xs.size(); ++i)
    if (!(xs[i - 1] < xs[i])) return false;
  return true;
}
static_assert(names_sorted(kDefiners), "definers must stay sorted");
static_assert(names_sorted(kSkippedCommands), "skipped commands must stay sorted");

bool listed(const auto& xs, std::string_view name) {
  return std::binary_search(xs.begin(), xs.end(), name);
}

}  // namespace

std::optional<ast::Blocks> Parser::parse_block_construct() {
  for (;;) {
    if (peek() != U'\\') return std::nullopt;
    EnvPeek env = peek_env_after("\\begin", kMathNamePeek);
    if (env.found) {
      if (!env.truncated && support::math_env(env.name)) return std::nullopt;
      std::string name = consume_env_marker("\\begin");
      return parse_environment(name);
    }
    if (try_expand_macro()) continue;
    std::optional<std::string> name = peek_control_word();
    if (!name) return std::nullopt;
    if (listed(kDefiners, *name)) return parse_macro_definition(*name);
    if (listed(kSkippedCommands, *name)) {
      consume_control_word();
      skip_command_args(*name);
      return ast::Blocks{};
    }
    return std::nullopt;
  }
}

std::optional<ast::Blocks> Parser::parse_environment(const std::string& name) {
  if (name == "comment") {
    while (!at_end() && !at_end_env("comment")) bump();
    consume_env_marker("\\end");
    return ast::Blocks{};
  }
  if (name == "document") {
    ast::Blocks blocks = parse_blocks(BlockStop{StopKind::Env, "document"});
    consume_env_marker("\\end");
    return blocks;
  }
  if (has(Extension::raw_tex)) {
    std::string text = "\\begin{" + name + "}";
    while (!at_end()) {
      if (peek() == U'\\' && at_end_env(name)) break;
      append_utf8(text, std::u32string(1, bump()));
    }
    text += "\\end{" + name + "}";
    consume_env_marker("\\end");
    ast::Blocks out;
    out.push_back(ast::RawBlock("latex", std::move(text)));
    return out;
  }
  ast::Blocks content = parse_blocks(BlockStop{StopKind::Env, name});
  consume_env_marker("\\end");
  ast::Attr attr;
  attr.classes.push_back(name);
  ast::Blocks out;
  out.push_back(ast::Div{std::move(attr), std::move(content)});
  return out;
}

}  // namespace brenk_readers::latex
