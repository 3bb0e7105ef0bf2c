// Named commands of running text: font commands, switches, accents, notes and the rest.
#include <algorithm>
#include <array>

#include "readers/latex/parser.hpp"
#include "readers/latex/support.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::latex {

using brenk_core::extensions::Extension;
using support::flush_buf;

namespace {

// What exec_named does with a command; names that differ in a detail share an action and are told
// apart by the row's param.
enum class Act : std::uint8_t {
  Accent, Superscript, Subscript, StyleSpan, Texttt, Lstinline, Verb, Mbox, Color, Footnote,
  Ensuremath, Newline, Linebreak, SkipArgs, Nothing,
};

struct CommandRow {
  std::string_view name;
  Act act;
  int param;  // accent index, or style index
};

// Indexed by the param of StyleSpan rows: \textsf has 1 and gets "sans-serif".
constexpr std::array<std::string_view, 5> kStyleClasses{"roman", "sans-serif", "upright",
                                                         "medium", ""};

// Sorted by character code, so capitals come first: "Huge", "LARGE", "Large". The Nothing rows
// matter too: without a row, a name would be tried as a reference or symbol, kept as raw TeX, or
// lose the arguments after it.
constexpr std::array<CommandRow, 74> kCommands{{
    {"H", Act::Accent, 10},
    {"Huge", Act::Nothing, 0},
    {"LARGE", Act::Nothing, 0},
    {"Large", Act::Nothing, 0},
    {"bigskip", Act::Nothing, 0},
    {"boldmath", Act::Nothing, 0},
    {"c", Act::Accent, 7},
    {"centering", Act::Nothing, 0},
    {"clearpage", Act::Nothing, 0},
    {"colorbox", Act::Color, 1},
    {"displaystyle", Act::Nothing, 0},
    {"dotfill", Act::Nothing, 0},
    {"ensuremath", Act::Ensuremath, 0},
    {"footnote", Act::Footnote, 0},
    {"footnotemark", Act::Nothing, 0},
    {"footnotesize", Act::Nothing, 0},
    {"footnotetext", Act::Footnote, 0},
    {"hbox", Act::Mbox, 0},
    {"hfill", Act::Nothing, 0},
    {"hphantom", Act::SkipArgs, 0},
    {"hrulefill", Act::Nothing, 0},
    {"hskip", Act::SkipArgs, 0},
    {"hspace", Act::SkipArgs, 0},
    {"huge", Act::Nothing, 0},
    {"indent", Act::Nothing, 0},
    {"item", Act::Nothing, 0},
    {"k", Act::Accent, 12},
    {"large", Act::Nothing, 0},
    {"linebreak", Act::Linebreak, 0},
    {"lstinline", Act::Lstinline, 0},
    {"mbox", Act::Mbox, 0},
    {"mdseries", Act::Nothing, 0},
    {"medskip", Act::Nothing, 0},
    {"newline", Act::Newline, 0},
    {"newpage", Act::Nothing, 0},
    {"noindent", Act::Nothing, 0},
    {"nolinebreak", Act::Nothing, 0},
    {"normalfont", Act::Nothing, 0},
    {"normalsize", Act::Nothing, 0},
    {"par", Act::Nothing, 0},
    {"phantom", Act::SkipArgs, 0},
    {"protect", Act::Nothing, 0},
    {"r", Act::Accent, 11},
    {"raggedright", Act::Nothing, 0},
    {"rm", Act::Nothing, 0},
    {"rmfamily", Act::Nothing, 0},
    {"rule", Act::SkipArgs, 0},
    {"sc", Act::Nothing, 0},
    {"scriptsize", Act::Nothing, 0},
    {"setlength", Act::SkipArgs, 0},
    {"settowidth", Act::SkipArgs, 0},
    {"sf", Act::Nothing, 0},
    {"sffamily", Act::Nothing, 0},
    {"sloppy", Act::Nothing, 0},
    {"small", Act::Nothing, 0},
    {"smallskip", Act::Nothing, 0},
    {"textcolor", Act::Color, 0},
    {"textmd", Act::StyleSpan, 3},
    {"textnormal", Act::StyleSpan, 0},
    {"textrm", Act::StyleSpan, 0},
    {"textsf", Act::StyleSpan, 1},
    {"textsubscript", Act::Subscript, 0},
    {"textsuperscript", Act::Superscript, 0},
    {"texttt", Act::Texttt, 0},
    {"textup", Act::StyleSpan, 2},
    {"thanks", Act::Footnote, 0},
    {"ttfamily", Act::Nothing, 0},
    {"u", Act::Accent, 9},
    {"unboldmath", Act::Nothing, 0},
    {"upshape", Act::Nothing, 0},
    {"v", Act::Accent, 8},
    {"verb", Act::Verb, 0},
    {"vphantom", Act::SkipArgs, 0},
    {"vskip", Act::SkipArgs, 0},
}};

constexpr bool commands_sorted() {
  for (std::size_t i = 1; i < kCommands.size(); ++i)
    if (!(kCommands[i - 1].name < kCommands[i].name)) return false;
  return true;
}
// find_command halves the table by name, so an entry out of order could make rows unreachable; the
// build fails first.
static_assert(commands_sorted(), "commands must stay sorted");

const CommandRow* find_command(std::string_view name) {
  auto it = std::lower_bound(kCommands.begin(), kCommands.end(), name,
                             [](const CommandRow& r, std::string_view n) { return r.name < n; });
  // lower_bound gives the first name not less than the one sought, which may be a different one,
  // hence the equality test. The pointer leads into the constant table and stays valid.
  return it != kCommands.end() && it->name == name ? &*it : nullptr;
}

bool letter_char(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// Runs one command whose name has already been consumed; the position is at its arguments. Plain
// text gathers in pending and nodes go to out, so pending has to be flushed before a node is
// added. Wrappers are tried first, then the table, then references, symbols, raw TeX and finally
// skipping.
void Parser::exec_named(const std::string& name, ast::Inlines& out, std::string& pending) {
  if (auto w = support::inline_wrapper(name)) {
    ast::Inlines arg = parse_group_inlines();
    if (*w == support::Wrapper::Underline) {
      support::emit(out, pending, support::wrap(*w, std::move(arg)));
    } else {
      // extract_spaces gets out but not pending, so text still waiting has to be flushed first or
      // it would land behind the node.
      flush_buf(pending, out);
      support::extract_spaces(std::move(arg),
                              [&](ast::Inlines x) { return support::wrap(*w, std::move(x)); }, out);
    }
    return;
  }
  const CommandRow* row = find_command(name);
  // References are tried only for names without a row, so a table entry takes precedence.
  if (!row && exec_reference(name, out, pending)) return;
  if (!row) {
    if (auto text = support::symbol_text(name)) {
      // A symbol joins the text around it instead of becoming a node, so a word containing one
      // stays whole.
      pending += *text;
    } else if (has(Extension::raw_tex)) {
      support::emit(out, pending, ast::RawInline("latex", reconstruct_command(name)));
    } else if (name == "opening" || name == "closing") {
      // A letter's salutation and closing inside a group or cell: their text stays.
      support::emit_all(out, pending, parse_group_inlines());
    } else {
      // A star after the name selects the command's other form: it is part of the command.
      if (peek() == U'*') bump();
      // An unknown command disappears along with its arguments, where raw TeX is not kept.
      skip_adjacent_arguments();
    }
    return;
  }
  switch (row->act) {
    case Act::Accent:
      read_accent_symbol(row->param, pending);
      return;
    case Act::Superscript:
    case Act::Subscript: {
      ast::Inlines arg = parse_group_inlines();
      flush_buf(pending, out);
      const bool sup = row->act == Act::Superscript;
      support::extract_spaces(std::move(arg), [&](ast::Inlines x) -> ast::Inline {
        if (sup) return ast::Superscript{std::move(x)};
        return ast::Subscript{std::move(x)};
      }, out);
      return;
    }
    case Act::StyleSpan: {
      ast::Inlines arg = parse_group_inlines();
      flush_buf(pending, out);
      std::string cls(kStyleClasses[static_cast<std::size_t>(row->param)]);
      support::extract_spaces(std::move(arg), [&](ast::Inlines x) -> ast::Inline {
        ast::Attr attr;
        // The class is copied, not moved, so the callback does not depend on being called just
        // once.
        attr.classes.push_back(cls);
        return ast::Span{std::move(attr), std::move(x)};
      }, out);
      return;
    }
    case Act::Lstinline:
      // The listing options are dropped, then the argument is handled as for \texttt.
      read_optional_raw();
      [[fallthrough]];
    case Act::Texttt: {
      ast::Inlines arg = parse_group_inlines();
      // Code holds a plain string, so markup nested in the argument is reduced to its text.
      support::emit(out, pending, ast::Code(ast::Attr{}, ast::to_plain_text(arg)));
      return;
    }
    case Act::Verb:
      if (auto body = read_verb()) support::emit(out, pending, ast::Code(ast::Attr{}, *body));
      return;
    case Act::Mbox:
      support::emit_all(out, pending, parse_group_inlines());
      return;
    case Act::Color: {
      std::string colour = support::trim(read_group_raw().value_or(std::string()));
      ast::Inlines text = parse_group_inlines();
      ast::Attr attr;
      // "\textcolor{red}{x}" gives the style "color: red" and \colorbox gives "background-color:
      // red". A missing colour group leaves the value empty but keeps the text.
      attr.attrs.emplace_back("style", (row->param ? "background-color: " : "color: ") + colour);
      support::emit(out, pending, ast::Span{std::move(attr), std::move(text)});
      return;
    }
    case Act::Footnote: {
      // An explicit note number is dropped. The body is read as blocks, so a note can hold several
      // paragraphs.
      read_optional_raw();
      ast::Blocks blocks = parse_group_blocks();
      support::emit(out, pending, ast::Note{std::move(blocks)});
      return;
    }
    case Act::Ensuremath: {
      // Read raw, because the commands inside are math and must reach the Math node unexpanded.
      std::string body = support::trim(read_group_raw().value_or(std::string()));
      support::emit(out, pending, ast::Math(ast::MathType::InlineMath, std::move(body)));
      return;
    }
    case Act::Linebreak:
      read_optional_raw();
      [[fallthrough]];
    case Act::Newline:
      support::emit(out, pending, ast::LineBreak{});
      return;
    case Act::SkipArgs:
      skip_command_args(name);
      return;
    case Act::Nothing:
      // Just the command goes; whatever follows it is read as ordinary text.
      return;
  }
}

// Rebuilds the source of a command from its name and what follows, consuming it on the way: after
// "foo", the input "*[a]{b} c" gives "\foo*[a]{b}" and leaves " c". Optional and braced arguments
// may come in any order and number.
std::string Parser::reconstruct_command(const std::string& name) {
  std::string s = "\\" + name;
  if (!name.empty() && peek() == U'*') {
    bump();
    s += '*';
  }
  for (;;) {
    char32_t c = peek();
    if (c == U'[') {
      s += "[" + read_optional_raw().value_or(std::string()) + "]";
    } else if (c == U'{') {
      s += "{" + read_group_raw().value_or(std::string()) + "}";
    } else {
      return s;
    }
  }
}

std::optional<std::string> Parser::read_verb() {
  if (peek() == U'*') bump();
  // Whatever character comes next is the delimiter: "|a_b|" gives "a_b".
  char32_t delim = bump();
  if (delim == kEnd) return std::nullopt;
  std::string body;
  for (;;) {
    char32_t c = bump();
    // Without a closing delimiter the body runs to the end of the input and is still returned.
    if (c == kEnd || c == delim) break;
    brenk_base::utf8::append(body, c);
  }
  return body;
}

void Parser::read_accent_symbol(int index, std::string& pending) {
  // A blank may part the accent from its letter, as in "\c c".
  skip_blanks();
  std::string base;
  char32_t c = peek();
  // A control word as the base stands for its symbol if it has one, and otherwise for its bare
  // name.
  if (c == U'\\' && letter_char(peek(1))) {
    std::string name = consume_control_word();
    if (auto text = support::symbol_text(name)) base = *text;
    else base = name;
  } else if (c == U'\\') {
    bump();
    // For a control symbol the backslash goes and the character after it is the base.
    char32_t other = bump();
    if (other != kEnd) brenk_base::utf8::append(base, other);
  } else if (c == U'{') {
    base = support::resolve_accent_base(support::trim(read_group_raw().value_or(std::string())));
  } else if (c != kEnd) {
    // Without braces the accent covers one character: in "\v cs" it is put on "c", and "s" is read
    // later as plain text.
    brenk_base::utf8::append(base, bump());
  }
  // At the end of the input the base is empty, and the accent is applied to nothing.
  pending += support::apply_accent(index, base);
}

// A switch has no argument of its own: it takes in the inlines that parse_inlines_within reads
// after it and wraps them. Unlike exec_named, it consumes the command word itself, so the caller
// must leave that unread.
void Parser::apply_switch(InlineMode mode, InlineMode outer, ast::Inlines& out,
                          std::string& pending, Switch kind) {
  consume_control_word();
  flush_buf(pending, out);
  ast::Inlines rest = parse_inlines_within(mode, outer);
  if (kind == Switch::Mono) {
    // Mono is added as one node with its spaces inside; the other kinds go through extract_spaces.
    out.push_back(support::wrap_switch(kind, std::move(rest)));
    return;
  }
  support::extract_spaces(std::move(rest),
                          [&](ast::Inlines x) { return support::wrap_switch(kind, std::move(x)); },
                          out);
}

}  // namespace brenk_readers::latex
