// Block constructs: environments, macro definitions and commands skipped at block level.
#include <algorithm>
#include <array>

#include "readers/latex/parser.hpp"
#include "readers/latex/support.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::latex {

using brenk_core::extensions::Extension;

namespace {

// Caps how much of an environment name is read ahead; a longer name cannot match and is not looked
// up.
constexpr std::size_t kMathNamePeek = 32;  // longer than every math environment name

constexpr std::array<std::string_view, 6> kDefiners{
    "DeclareRobustCommand", "def", "let", "newcommand", "providecommand", "renewcommand",
};

// These vanish at block level together with their arguments, leaving no block behind.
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

// Environments that make a brace group around them at block level read as blocks.
constexpr std::array<std::string_view, 31> kGroupBlockEnvs{
    "SCfigure", "Verbatim", "alltt", "array", "center", "description", "enumerate", "figure",
    "figure*", "flushleft", "flushright", "itemize", "longtable", "lstinputlisting", "lstlisting",
    "marginfigure", "minipage", "minted", "quotation", "quote", "supertabular", "table", "table*",
    "tabular", "tabular*", "tabularx", "tabulary", "verbatim", "verbatim*", "verse", "wrapfigure",
};

// The strict comparison rejects duplicates as well as misplaced names.
constexpr bool names_sorted(const auto& xs) {
  for (std::size_t i = 1; i < xs.size(); ++i)
    if (!(xs[i - 1] < xs[i])) return false;
  return true;
}
// Lookup is by binary search, which would silently miss names in an unsorted table; these checks
// stop the build instead.
static_assert(names_sorted(kDefiners), "definers must stay sorted");
static_assert(names_sorted(kGroupBlockEnvs), "group block environments must stay sorted");
static_assert(names_sorted(kSkippedCommands), "skipped commands must stay sorted");

bool name_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool listed(const auto& xs, std::string_view name) {
  return std::binary_search(xs.begin(), xs.end(), name);
}

}  // namespace

// True when the brace group at the current position closes and holds, at any depth, the
// \begin of a block environment (a table, list, float, verbatim, ...). Braces
// are counted as read_group_raw counts them; a \begin in a comment does not count.
bool Parser::group_holds_block_env() const {
  // The scan runs on a cursor of its own, so the parser's position stays put whatever the answer.
  Cursor c = cursor();
  if (take(c) != U'{') return false;
  std::size_t level = 1;
  bool found = false;
  bool comment = false;
  for (;;) {
    char32_t ch = take(c);
    // A group that never closes is refused even if a block environment was seen in it.
    if (ch == kEnd) return false;
    if (ch == U'\n') {
      comment = false;
    } else if (ch == U'%') {
      comment = true;
    } else if (ch == U'{') {
      ++level;
    } else if (ch == U'}') {
      if (--level == 0) return found;
    } else if (ch == U'\\') {
      // A control symbol takes its second character with it, so "\{" does not change the level and
      // "\%" does not open a comment.
      if (!name_letter(at(c))) {
        take(c);
        continue;
      }
      std::string word;
      while (name_letter(at(c))) {
        char32_t l = take(c);
        // Up to six letters are kept, one more than "begin" has, so that "beginning" is stored as
        // "beginn" and does not match.
        if (word.size() <= 5) word.push_back(static_cast<char>(l));
      }
      // After a find the scan goes on just to learn whether the group closes.
      if (found || comment || word != "begin") continue;
      while (at(c) == U' ') take(c);
      if (at(c) != U'{') continue;
      take(c);
      // The brace before the name is counted here and the one after it is left to the main loop:
      // in "{\begin{table}" the level goes 1, 2, 1.
      ++level;
      std::string name;
      while (at(c) != U'}' && at(c) != kEnd && name.size() <= kMathNamePeek) {
        char32_t n = take(c);
        if (n == U'{') ++level;
        brenk_base::utf8::append(name, n);
      }
      // A name that ran over the limit was cut short, so it must not be looked up.
      if (name.size() <= kMathNamePeek && listed(kGroupBlockEnvs, name)) found = true;
    }
  }
}

// A group at block level read as blocks by a sub-parser, so that definitions made in it end with
// it; headings in it share the document's identifiers.
ast::Blocks Parser::parse_block_group() {
  Parser sub(*this, read_group_frame(), in_figure);
  // The identifiers are lent to the sub-parser and taken back after it has run; a heading after
  // the group then still sees those used inside it.
  sub.ids = std::move(ids);
  ast::Blocks out = sub.guarded<ast::Blocks>([&] { return sub.parse_blocks_bounded(BlockStop{}); });
  ids = std::move(sub.ids);
  // Metadata set inside the group outlives it and replaces earlier values under the same key.
  for (auto& [key, value] : sub.meta) meta.insert_or_assign(key, std::move(value));
  return out;
}

// Nothing means that no block construct starts here and the caller should try running text. An
// empty list means that something was consumed but gave no block, as with a skipped command. The
// loop repeats only after a macro has been expanded.
std::optional<ast::Blocks> Parser::parse_block_construct() {
  for (;;) {
    // Beyond the depth limit the group is not entered as blocks; the next test then returns
    // nothing.
    if (peek() == U'{' && depth < kMaxDepth && group_holds_block_env()) return parse_block_group();
    if (peek() != U'\\') return std::nullopt;
    EnvPeek env = peek_env_after("\\begin", kMathNamePeek);
    if (env.found) {
      // Math environments are left unread for running text. A truncated name is too long to be
      // one, so it goes on to parse_environment.
      if (!env.truncated && support::math_env(env.name)) return std::nullopt;
      std::string name = consume_env_marker("\\begin");
      return parse_environment(name);
    }
    // The expansion may itself begin with a group, an environment or another macro, so the tests
    // start over.
    if (try_expand_macro()) continue;
    std::optional<std::string> name = peek_control_word();
    if (!name) return std::nullopt;
    // Macros were tried first, so a user's redefinition of a command name takes precedence over
    // the built-in handling from here on.
    if (auto level = support::section_intrinsic(*name)) {
      ast::Blocks out;
      out.push_back(parse_heading(*level));
      return out;
    }
    if (listed(kDefiners, *name)) return parse_macro_definition(*name);
    if (*name == "opening" || *name == "closing") {
      // The salutation and the closing of a letter are paragraphs of their own.
      consume_control_word();
      return parse_group_blocks();
    }
    if (*name == "title" || *name == "subtitle" || *name == "author" || *name == "date") {
      consume_control_word();
      capture_meta(*name);
      // The value goes to the metadata, and the place where it stood yields no block.
      return ast::Blocks{};
    }
    if (listed(kSkippedCommands, *name)) {
      consume_control_word();
      skip_command_args(*name);
      return ast::Blocks{};
    }
    return std::nullopt;
  }
}

// The \begin marker has been consumed by the caller. Each branch must see to its own \end marker,
// or the closing command would be left for the surrounding blocks.
std::optional<ast::Blocks> Parser::parse_environment(const std::string& name) {
  if (name == "comment") {
    while (!at_end() && !at_end_env("comment")) bump();
    // The content was passed over character by character, so commands and unbalanced braces in it
    // have no effect.
    consume_env_marker("\\end");
    return ast::Blocks{};
  }
  auto one = [](ast::Block b) {
    ast::Blocks out;
    out.push_back(std::move(b));
    return out;
  };
  // The environment's name becomes the class of the Div, which keeps the alignment or box visible
  // in the tree.
  auto div_of = [&](const std::string& cls, ast::Blocks content) {
    ast::Attr attr;
    attr.classes.push_back(cls);
    return one(ast::Div{std::move(attr), std::move(content)});
  };
  if (name == "quote" || name == "quotation" || name == "verse") {
    ast::Blocks content = parse_blocks(BlockStop{StopKind::Env, name});
    consume_env_marker("\\end");
    return one(ast::BlockQuote{std::move(content)});
  }
  if (name == "center" || name == "flushleft" || name == "flushright") {
    ast::Blocks content = parse_blocks(BlockStop{StopKind::Env, name});
    consume_env_marker("\\end");
    return div_of(name, std::move(content));
  }
  if (name == "minipage") {
    while (peek() == U'[') read_optional_raw();
    // The width argument is read and dropped; left in place it would become text of the first
    // paragraph.
    read_group_raw();
    ast::Blocks content = parse_blocks(BlockStop{StopKind::Env, name});
    consume_env_marker("\\end");
    return div_of(name, std::move(content));
  }
  if (name == "itemize" || name == "enumerate") {
    read_optional_raw();
    return one(parse_list(name));
  }
  if (name == "description") {
    read_optional_raw();
    return one(parse_description());
  }
  if (name == "figure" || name == "figure*" || name == "SCfigure" || name == "wrapfigure" ||
      name == "marginfigure")
    return one(parse_figure(name));
  if (name == "table" || name == "table*") return parse_table_float(name);
  if (name == "tabular" || name == "tabular*" || name == "tabularx" || name == "tabulary" ||
      name == "longtable" || name == "supertabular" || name == "array")
    return one(parse_tabular(name));
  if (name == "verbatim" || name == "verbatim*" || name == "Verbatim" || name == "lstlisting" ||
      name == "lstinputlisting" || name == "minted" || name == "alltt")
    return parse_verbatim_env(name);
  if (name == "abstract") {
    ast::Blocks content = parse_blocks(BlockStop{StopKind::Env, name});
    consume_env_marker("\\end");
    // An abstract leaves the body and becomes metadata; a second one replaces the first.
    meta["abstract"] = ast::MetaValue(std::move(content));
    return ast::Blocks{};
  }
  if (name == "document") {
    ast::Blocks blocks = parse_blocks(BlockStop{StopKind::Env, "document"});
    consume_env_marker("\\end");
    // The body of the document is returned without a wrapper, so its blocks stand directly at the
    // outer level.
    return blocks;
  }
  // Names not handled above are kept verbatim when raw TeX is enabled, so their content is not
  // parsed. Otherwise the content is parsed as blocks below and the name survives as a class.
  if (has(Extension::raw_tex)) {
    std::string text = "\\begin{" + name + "}";
    while (!at_end()) {
      if (peek() == U'\\' && at_end_env(name)) break;
      brenk_base::utf8::append(text, bump());
    }
    // The closing marker is written from the name, so the block is complete even when the input
    // ended first.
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
