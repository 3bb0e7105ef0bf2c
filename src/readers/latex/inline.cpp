// The inline scanner: text, white space, dashes, quotes, math, groups and backslashes.
#include "readers/latex/parser.hpp"
#include "readers/latex/support.hpp"
#include "base/text/smart_fold.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::latex {

using brenk_core::extensions::Extension;
using support::flush_buf;

namespace {

constexpr std::size_t kMathNameLimit = 32;  // longer than every math environment name
inline constexpr std::string_view kNbsp = "\u00A0";
inline constexpr std::string_view kEmDash = "\u2014";
inline constexpr std::string_view kEnDash = "\u2013";
inline constexpr std::string_view kRightDouble = "\u201D";
inline constexpr std::string_view kRightSingle = "\u2019";
inline constexpr std::string_view kLeftDouble = "\u201C";
inline constexpr std::string_view kLeftSingle = "\u2018";

bool ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// kEnd lies outside the range of code points, so it is ruled out before the character lookup.
bool alnum(char32_t c) { return c != kEnd && brenk_base::smart_fold::is_alnum(c); }
bool is_quoted(InlineMode m) { return m == InlineMode::SingleQuoted || m == InlineMode::DoubleQuoted; }

std::string trim_right_ws(std::string_view s) { return std::string(brenk_base::utf8::trim_end(s)); }

}  // namespace

// At the nesting limit the result is empty and nothing is consumed, so callers must check which
// character follows instead of assuming that a closing mark was reached.
ast::Inlines Parser::parse_inlines_within(InlineMode mode, InlineMode outer) {
  return guarded<ast::Inlines>([&] { return scan_inlines(mode, outer); });
}

// The closing brace is left by the scan and taken here; at the end of the input there is none to
// take.
ast::Inlines Parser::parse_group_inlines() {
  if (peek() != U'{') return {};
  bump();
  ast::Inlines out = parse_inlines(InlineMode::Group);
  if (peek() == U'}') bump();
  return out;
}

// Looks ahead without consuming, so the block side finds the command still in place. Math
// environments belong to the running text and do not end a paragraph.
bool Parser::paragraph_ends_here() const {
  EnvPeek begin = peek_env_after("\\begin", kMathNameLimit);
  // A name cut off at the limit is longer than any math environment's, so it counts as a block
  // environment without being read in full.
  if (begin.found && (begin.truncated || !support::math_env(begin.name))) return true;
  // Limit 0 suffices because the name does not matter here: any end marker closes the paragraph.
  if (peek_env_after("\\end", 0).found) return true;
  std::optional<std::string> word = peek_control_word();
  if (!word) return false;
  if (support::section_intrinsic(*word)) return true;
  if (*word == "par" || *word == "item" || *word == "opening" || *word == "closing") return true;
  return in_float && *word == "caption";
}

// Plain characters gather in pending and become a node when something else has to be put out, so
// flushing must come before a direct push to out to keep the order. The character that ends the
// scan is left for the caller.
ast::Inlines Parser::scan_inlines(InlineMode mode, InlineMode outer) {
  ast::Inlines out;
  std::string pending;
  const bool quoted = is_quoted(mode);
  // A quotation also ends where the call around it would end, so an unclosed one cannot take in
  // the paragraphs, groups or brackets after it.
  const bool para_ends = mode == InlineMode::Paragraph || (quoted && outer == InlineMode::Paragraph);
  const bool group_ends = mode == InlineMode::Group || (quoted && outer == InlineMode::Group);
  const bool bracket_ends = mode == InlineMode::Bracket || (quoted && outer == InlineMode::Bracket);
  for (;;) {
    char32_t c = peek();
    if (c == kEnd) break;
    switch (c) {
      case U' ':
      case U'\t':
      case U'\r':
      case U'\n':
      case U'%': {
        // Passes over a run of blanks and comments and returns its line breaks. step(false) looks
        // and step(true) moves, so the same loop serves a cursor and the real stream.
        auto run = [&](auto&& step) {
          int breaks = 0;
          for (;;) {
            char32_t w = step(false);
            if (w == U' ' || w == U'\t' || w == U'\r') {
              step(true);
            } else if (w == U'\n') {
              ++breaks;
              step(true);
            } else if (w == U'%') {
              step(true);
              // The comment stops before its newline, which the outer loop then counts. A comment
              // at the end of a line thus gives one break, and a blank line after it makes two.
              for (char32_t x = step(false); x != U'\n' && x != kEnd; x = step(false)) step(true);
            } else {
              return breaks;
            }
          }
        };
        // A quotation in a paragraph must not consume a blank line, or the paragraph around it
        // would no longer see its own end. The run is therefore measured on a cursor first.
        if (quoted && outer == InlineMode::Paragraph) {
          Cursor ahead = cursor();
          int breaks = run([&](bool move) { return move ? take(ahead) : at(ahead); });
          if (breaks >= 2) goto done;
        }
        int breaks = run([&](bool move) { return move ? bump() : peek(); });
        newline_seen = breaks > 0;
        if (mode == InlineMode::Paragraph && breaks >= 2) goto done;
        flush_buf(pending, out);
        // Blanks at the very end produce no space node; the next turn of the loop meets kEnd and
        // stops.
        if (at_end()) continue;
        support::push_whitespace(out, breaks > 0);
        continue;
      }
      case U'~':
        bump();
        pending += kNbsp;
        continue;
      case U'-': {
        std::size_t n = 0;
        while (peek() == U'-') {
          bump();
          ++n;
        }
        // Threes are taken first: five hyphens give an em dash and an en dash, four give an em
        // dash and a hyphen.
        for (; n >= 3; n -= 3) pending += kEmDash;
        if (n == 2) pending += kEnDash;
        if (n == 1) pending += '-';
        continue;
      }
      case U'\'':
        // A mark followed by a letter or digit is an apostrophe, so the one in "don't" does not
        // close a single quotation.
        if (mode == InlineMode::SingleQuoted && !alnum(peek(1))) goto done;
        if (mode == InlineMode::DoubleQuoted && peek(1) == U'\'' && !alnum(peek(2))) goto done;
        bump();
        if (peek() == U'\'') {
          bump();
          pending += kRightDouble;
        } else {
          pending += kRightSingle;
        }
        continue;
      case U'`': {
        bump();
        if (!smart) {
          pending += '`';
          continue;
        }
        flush_buf(pending, out);
        // A quotation inside a quotation is handed the enclosing paragraph, group or bracket mode,
        // not the quoted one, so it still stops where that construct ends.
        const InlineMode base = quoted ? outer : mode;
        if (peek() == U'`') {
          bump();
          ast::Inlines inner = parse_inlines_within(InlineMode::DoubleQuoted, base);
          // Without a closing pair there is no quotation: the opening mark becomes text and the
          // parsed content is moved in after it, so nothing is lost.
          if (peek() == U'\'' && peek(1) == U'\'') {
            bump();
            bump();
            out.push_back(ast::Quoted{ast::QuoteType::DoubleQuote, std::move(inner)});
          } else {
            out.push_back(ast::Str{std::string(kLeftDouble)});
            for (auto& x : inner) out.push_back(std::move(x));
          }
        } else {
          ast::Inlines inner = parse_inlines_within(InlineMode::SingleQuoted, base);
          if (peek() == U'\'') {
            bump();
            out.push_back(ast::Quoted{ast::QuoteType::SingleQuote, std::move(inner)});
          } else {
            out.push_back(ast::Str{std::string(kLeftSingle)});
            for (auto& x : inner) out.push_back(std::move(x));
          }
        }
        continue;
      }
      case U'$': {
        flush_buf(pending, out);
        bump();
        if (peek() == U'$') {
          bump();
          std::string body = read_math_body(U"$$");
          out.push_back(ast::Math(ast::MathType::DisplayMath, std::move(body)));
        } else {
          std::string body = read_math_body(U"$");
          out.push_back(ast::Math(ast::MathType::InlineMath, std::move(body)));
        }
        continue;
      }
      case U'{': {
        bump();
        ast::Inlines inner = parse_inlines(InlineMode::Group);
        if (peek() == U'}') bump();
        if (auto span = support::group_span(std::move(inner)))
          support::emit(out, pending, std::move(*span));
        continue;
      }
      case U'}':
        // Only a scan inside a group stops here, leaving the brace for its caller. Elsewhere the
        // brace is stray and is kept as text, which also keeps the loop moving.
        if (group_ends) goto done;
        bump();
        pending += '}';
        continue;
      case U']':
        if (bracket_ends) goto done;
        bump();
        pending += ']';
        continue;
      case U'\\': {
        // This must come before inline_backslash, which would consume the command that the block
        // side needs to see.
        if (para_ends && paragraph_ends_here()) goto done;
        bool stop = false;
        inline_backslash(mode, outer, out, pending, stop);
        if (stop) goto done;
        continue;
      }
      default:
        bump();
        brenk_base::utf8::append(pending, c);
        continue;
    }
  }
done:
  flush_buf(pending, out);
  return out;
}

// Handles whatever a backslash starts, in a fixed order: math environment, user macro, font
// switch, symbol, named command. Macros come before switches and named commands, so a user's
// definition overrides the built-in meaning.
void Parser::inline_backslash(InlineMode mode, InlineMode outer, ast::Inlines& out,
                              std::string& pending, bool& stop) {
  EnvPeek begin = peek_env_after("\\begin", kMathNameLimit);
  if (begin.found && !begin.truncated && support::math_env(begin.name)) {
    math_environment(begin.name, out, pending);
    return;
  }
  // Nothing is put out here; the scan goes on and reads the expansion as if it had been written in
  // place.
  if (try_expand_macro()) return;
  if (std::optional<std::string> word = peek_control_word()) {
    if (auto kind = support::switch_kind(*word)) {
      apply_switch(mode, outer, out, pending, *kind);
      // The switch is given the scan's modes and output, and the scan that met it ends once it
      // returns.
      stop = true;
      return;
    }
  }
  char32_t next = peek(1);
  // Both the backslash and the symbol are consumed first, so control_symbol starts at whatever
  // follows, such as an accent's base letter or the body of "\(".
  if (next != kEnd && !ascii_letter(next)) {
    bump();
    bump();
    control_symbol(next, out, pending);
    return;
  }
  std::string name = consume_control_word();
  exec_named(name, out, pending);
}

void Parser::math_environment(const std::string& name, ast::Inlines& out, std::string& pending) {
  consume_env_marker("\\begin");
  std::string body = read_environment_source(name);
  consume_env_marker("\\end");
  // These two are plain delimiters, so the body alone is kept. Other environments carry meaning in
  // their name and are rebuilt with their markers below.
  if (name == "math" || name == "displaymath") {
    auto type = name == "math" ? ast::MathType::InlineMath : ast::MathType::DisplayMath;
    support::emit(out, pending, ast::Math(type, support::trim(body)));
    return;
  }
  // Trailing white space goes, but at the front just line breaks, so the first line keeps its
  // indentation. In "align" the body "\n  a\n" becomes "  a" between the two marker lines.
  std::string kept = trim_right_ws(body);
  std::size_t lead = 0;
  while (lead < kept.size() && (kept[lead] == '\r' || kept[lead] == '\n')) ++lead;
  std::string text = "\\begin{" + name + "}\n";
  text.append(kept, lead, std::string::npos);
  text += "\n\\end{" + name + "}";
  support::emit(out, pending, ast::Math(ast::MathType::DisplayMath, std::move(text)));
}

void Parser::control_symbol(char32_t s, ast::Inlines& out, std::string& pending) {
  switch (s) {
    case U'#': case U'$': case U'%': case U'&': case U'_': case U'{': case U'}':
      brenk_base::utf8::append(pending, s);
      return;
    case U' ': case U'\t': case U'\n':
      pending += kNbsp;
      return;
    case U',':
      pending += "\u2006";
      return;
    case U'\'': read_accent_symbol(0, pending); return;
    case U'`': read_accent_symbol(1, pending); return;
    case U'^': read_accent_symbol(2, pending); return;
    case U'~': read_accent_symbol(3, pending); return;
    case U'"': read_accent_symbol(4, pending); return;
    case U'=': read_accent_symbol(5, pending); return;
    case U'.': read_accent_symbol(6, pending); return;
    case U'(':
      support::emit(out, pending, ast::Math(ast::MathType::InlineMath, read_math_body(U"\\)")));
      return;
    case U'[':
      support::emit(out, pending, ast::Math(ast::MathType::DisplayMath, read_math_body(U"\\]")));
      return;
    // An optional star and a bracketed length, as in "\\*[2pt]", are read and dropped.
    case U'\\': {
      if (peek() == U'*') bump();
      if (peek() == U'[') read_optional_raw();
      // Pending text has to be flushed first, or the loop below would look at an older node and
      // the break would land before that text. Spaces ahead of a line break are then removed.
      flush_buf(pending, out);
      while (!out.empty() && (out.back().is<ast::Space>() || out.back().is<ast::SoftBreak>()))
        out.pop_back();
      out.push_back(ast::LineBreak{});
      return;
    }
    // Spacing, hyphenation and stray closing commands leave nothing in the text.
    case U'!': case U')': case U'-': case U'/': case U':': case U';': case U']': case U'@':
      return;
    // For an unknown symbol the backslash is dropped and the character kept.
    default:
      brenk_base::utf8::append(pending, s);
      return;
  }
}

// Reads up to and past the terminator and returns the trimmed source. An unclosed body runs to the
// end of the input and is returned as it stands.
std::string Parser::read_math_body(std::u32string_view terminator) {
  std::string out;
  for (;;) {
    // The terminator is tested before escapes because "\)" and "\]" begin with a backslash
    // themselves.
    if (starts_with(terminator)) {
      for (std::size_t i = 0; i < terminator.size(); ++i) bump();
      break;
    }
    char32_t c = bump();
    if (c == kEnd) break;
    brenk_base::utf8::append(out, c);
    // An escaped character is copied together with its backslash so that it cannot close the body:
    // "a\$b$" yields "a\$b".
    if (c == U'\\') {
      char32_t next = bump();
      if (next == kEnd) break;
      brenk_base::utf8::append(out, next);
    }
  }
  return support::trim(out);
}

}  // namespace brenk_readers::latex
