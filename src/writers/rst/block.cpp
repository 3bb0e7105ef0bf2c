// Blocks: one rule per block kind, nesting widths, and the separators between blocks.
#include <algorithm>
#include <cctype>
#include <limits>

#include "base/budget.hpp"
#include "base/stack/segment.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/common/lists.hpp"
#include "writers/common/width.hpp"
#include "writers/rst/state.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::rst {

using common::fill::Piece;
using namespace inline_;

namespace {

// Copying done by re-indenting nested blocks grows with depth times size; past this much the
// render stops as too large rather than run on.
constexpr std::size_t kMaxIndentWork = std::size_t{1} << 30;
constexpr std::string_view kRule = "--------------";
// Indexed by adornment level less one, so level 1 is underlined with "=" and level 5 with "'".
constexpr std::string_view kAdornments = "=-~^'";
// Must stay in byte order, because the Div rule looks names up by binary search; the assertion
// below stops the build otherwise.
constexpr std::string_view kAdmonitions[] = {"admonition", "attention", "caution", "danger", "error",
                                             "hint",       "important", "note",    "tip",    "warning"};
static_assert(std::is_sorted(std::begin(kAdmonitions), std::end(kAdmonitions)));

// Stops at zero, as a wrapped unsigned result would count as an enormous width. lay raises 0 to 1.
std::size_t less(std::size_t width, std::size_t n) { return width > n ? width - n : 0; }

bool is_rst_raw(const ast::Block& b) {
  const auto* r = b.get_if<ast::RawBlock>();
  return r && ascii_ieq(r->format(), "rst");
}

// The language of a code directive: the first word of the first class but "numberLines".
// Docutils takes the whole argument for the language and refuses one with blanks in it.
std::string_view code_language(const ast::CodeBlock& c) {
  // Classes "numberLines" and "python extra" give "python". A class made of blanks alone is
  // skipped, and with no usable class the empty result makes the block a plain "::" literal.
  for (const auto& cls : c.attr->classes) {
    if (cls == "numberLines") continue;
    std::string_view word(cls);
    std::size_t start = word.find_first_not_of(" \t\n\r\f\v");
    if (start == std::string_view::npos) continue;
    word.remove_prefix(start);
    return word.substr(0, word.find_first_of(" \t\n\r\f\v"));
  }
  return {};
}

// separator and item_body use this test to predict which form blocks_led writes for a code block,
// so the three must agree on it.
bool is_code_directive(const ast::CodeBlock& c) { return !code_language(c).empty(); }

// Looks at the inlines given and not inside spans or citations, unlike contains_display_math.
bool has_display_math(const ast::Inlines& inlines) {
  for (const ast::Inline& i : inlines)
    if (const auto* m = i.get_if<ast::Math>(); m && m->math_type() == ast::MathType::DisplayMath)
      return true;
  return false;
}

// Enters spans and citations, the same two wrappers that unwrap_transparent dissolves. Formulas
// found here therefore stand at the top of the flattened list in para_with_math, where they can be
// cut out.
bool contains_display_math(const ast::Inline& i) {
  if (const auto* m = i.get_if<ast::Math>()) return m->math_type() == ast::MathType::DisplayMath;
  const ast::Inlines* kids = nullptr;
  if (const auto* s = i.get_if<ast::Span>()) kids = &s->content;
  if (const auto* c = i.get_if<ast::Cite>()) kids = &c->content;
  if (!kids) return false;
  return brenk_base::stack::grow([&] {
    for (const ast::Inline& k : *kids)
      if (contains_display_math(k)) return true;
    return false;
  });
}

// Spans and citations are replaced by their content at any depth, and their attributes are lost.
// Other inlines are copied whole, so a formula inside emphasis stays where it is.
void unwrap_transparent(const ast::Inlines& in, ast::Inlines& out) {
  brenk_base::stack::grow([&] {
    for (const ast::Inline& i : in) {
      if (const auto* s = i.get_if<ast::Span>())
        unwrap_transparent(s->content, out);
      else if (const auto* c = i.get_if<ast::Cite>())
        unwrap_transparent(c->content, out);
      else
        out.push_back(i);
    }
  });
}

bool is_tight(const ast::Blocks& blocks) {
  return blocks.empty() || (blocks.size() == 1 && blocks[0].is<ast::Plain>());
}

// The gap follows from the item before it, not the one after: tight "a", loose "b", tight "c" give
// "a\nb\n\nc". Empty texts are skipped without changing what the next gap depends on.
std::string join_loose_items(const std::vector<std::pair<bool, std::string>>& items) {
  std::string out;
  bool have = false, prev_tight = false;
  for (const auto& [tight, text] : items) {
    if (text.empty()) continue;
    if (have) out += prev_tight ? "\n" : "\n\n";
    out += text;
    have = true;
    prev_tight = tight;
  }
  return out;
}

// The separator before `cur` after `prev`: a line feed, a blank line, or a blank line with an
// empty comment where blocks would otherwise run together.
std::string_view separator(const ast::Block& prev, const ast::Block& cur) {
  // Quotes are settled first, since their indentation would otherwise attach to the block before.
  // An empty comment at the outer margin ends whatever that block was.
  if (cur.is<ast::BlockQuote>()) {
    if (prev.is<ast::Plain>()) return "\n";
    if (prev.is<ast::Para>() || prev.is<ast::LineBlock>() || prev.is<ast::Header>() ||
        prev.is<ast::HorizontalRule>() || is_rst_raw(prev))
      return "\n\n";
    // Two quotes with only a blank line between them would merge, whatever came before.
    return "\n\n..\n\n";
  }
  // Lists of one kind next to each other would merge into one.
  if ((cur.is<ast::BulletList>() && prev.is<ast::BulletList>()) ||
      (cur.is<ast::OrderedList>() && prev.is<ast::OrderedList>()) ||
      (cur.is<ast::DefinitionList>() && prev.is<ast::DefinitionList>())) {
    return "\n\n..\n\n";
  }
  // From here the current block is neither a quote nor a list after one of its own kind, so a
  // blank line is enough unless a Plain precedes. After a Plain, the kinds listed below stay close
  // with a single line feed.
  if (!prev.is<ast::Plain>()) return "\n\n";
  return std::visit(ast::overloaded{
                        [](const ast::Plain&) -> std::string_view { return "\n"; },
                        [](const ast::LineBlock&) -> std::string_view { return "\n"; },
                        [](const ast::Header&) -> std::string_view { return "\n"; },
                        [](const ast::Figure&) -> std::string_view { return "\n"; },
                        [](const ast::Para& p) -> std::string_view {
                          // A paragraph with display math may start with a directive, which needs
                          // a blank line before it.
                          return has_display_math(p.content) ? "\n\n" : "\n";
                        },
                        [](const ast::CodeBlock& c) -> std::string_view {
                          return is_code_directive(c) ? "\n\n" : "\n";
                        },
                        [](const auto&) -> std::string_view { return "\n\n"; },
                    },
                    cur.v);
}

void line_lines(State& st, const std::vector<const ast::Inlines*>& lines, std::size_t width,
                std::string& out) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out.push_back('\n');
    // The prefix takes two columns, so a width of 20 leaves 18 for the text. Lines that wrap
    // continue under the text with two blanks instead of a new bar.
    std::string laid = st.lay(*lines[i], less(width, 2), false);
    out += st.indent(laid, "| ", "  ");
  }
}

// A line of one punctuation character repeated reads as a section adornment or a transition.
bool adornment_like(std::string_view line) {
  if (line.empty()) return false;
  char c = line[0];
  // The four ranges together are the ASCII punctuation characters. A line of one such character
  // also qualifies, and "--=" does not because the characters differ.
  bool punct = (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
               (c >= '{' && c <= '~');
  return punct && line.find_first_not_of(c) == std::string_view::npos;
}

// A marker counts when the line ends or a blank follows. Callers must pass an index no greater
// than the line's length, since the character there is read otherwise.
bool ends_marker(std::string_view line, std::size_t i) { return i == line.size() || line[i] == ' '; }

// A first line that docutils would read as the start of a list, comment, field or option.
bool starts_block_markup(std::string_view line) {
  if (line.empty()) return false;
  char c = line[0];
  if ((c == '-' || c == '+' || c == '*') && ends_marker(line, 1)) return true;
  // The bullet character takes three bytes in UTF-8, hence the index 3.
  if (line.compare(0, 3, "\u2022") == 0 && ends_marker(line, 3)) return true;
  // Covers options such as "-a" and "--all"; a lone "--" is not matched.
  if (c == '-' && line.size() > 1 &&
      (std::isalnum(static_cast<unsigned char>(line[1])) || (line[1] == '-' && line.size() > 2 && std::isalnum(static_cast<unsigned char>(line[2])))))
    return true;
  if (line.compare(0, 2, "..") == 0 && ends_marker(line, 2)) return true;
  if (line.compare(0, 3, ">>>") == 0 && ends_marker(line, 3)) return true;
  if (c == ':') {
    // A field name needs at least one character between the colons and must not start with a
    // blank: ":name: x" matches, "::" and ": x:" do not.
    std::size_t close = line.find(':', 1);
    if (close != std::string_view::npos && close > 1 && line[1] != ' ' && ends_marker(line, close + 1)) return true;
  }
  // Enumerators: "1.", "a)", "(iv)", "#." and the like.
  std::size_t i = c == '(' ? 1 : 0;
  // Remembers where the enumerator proper begins, after an opening parenthesis if there is one;
  // the value 1 later tells that the parenthesis was present.
  std::size_t start = i;
  if (i < line.size() && line[i] == '#') {
    ++i;
  } else {
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    if (i == start)
      while (i < line.size() && std::isalpha(static_cast<unsigned char>(line[i]))) ++i;
  }
  // Needs at least one enumerator character and something after it, so a bare "12" or "a" is not
  // markup.
  if (i == start || i >= line.size()) return false;
  bool letters = std::isalpha(static_cast<unsigned char>(line[start]));
  // Several letters count if all of them are Roman numeral letters, whether or not they form a
  // valid number: "mix." matches and "and." does not. A single letter such as "A." goes on to the
  // next test.
  if (letters && i - start > 1 &&
      std::string_view(line.substr(start, i - start)).find_first_not_of("ivxlcdmIVXLCDM") != std::string_view::npos)
    return false;
  // An opening parenthesis has to be closed, so "(a)" matches and "(a." does not; without one,
  // both "a." and "a)" do.
  if (start == 1) return line[i] == ')' && ends_marker(line, i + 1);
  return (line[i] == '.' || line[i] == ')') && ends_marker(line, i + 1);
}

// Filled text whose later lines would read as adornments gets them joined to the line before;
// a first line that would read so starts with an escape.
void keep_lines_plain(std::string& out) {
  // Indentation would start a block quote or definition: blanks at line starts are dropped.
  // Only a line that starts with a blank changes: text without one is left as it is.
  if (!out.empty() && (out.front() == ' ' || out.find("\n ") != std::string::npos)) {
    // line_start stays true while blanks are being dropped, so a whole run goes: "a\n  b" becomes
    // "a\nb".
    std::string kept;
    kept.reserve(out.size());
    bool line_start = true;
    for (char c : out) {
      if (line_start && c == ' ') continue;
      kept.push_back(c);
      line_start = c == '\n';
    }
    out.swap(kept);
  }
  std::size_t nl = out.find('\n');
  std::string_view first = std::string_view(out).substr(0, nl);
  // A short row such as "---" is left alone when it is the entire text, but escaped when another
  // line follows, since it could then be an overline. From four characters on it is escaped in
  // both cases.
  if ((adornment_like(first) && first[0] != '\\' && (first.size() >= 4 || nl != std::string::npos)) ||
      starts_block_markup(first))
    out.insert(0, "\\");
  // Searched again because the inserted backslash may have moved the first line feed and
  // invalidated the earlier view.
  std::size_t pos = out.find('\n');
  while (pos != std::string::npos) {
    std::size_t end = out.find('\n', pos + 1);
    std::string_view line = std::string_view(out).substr(pos + 1, end == std::string::npos ? end : end - pos - 1);
    if (adornment_like(line)) {
      // Overwriting the line feed with a blank keeps the length, so later positions stay valid:
      // "a\n---\nb" becomes "a ---\nb".
      out[pos] = ' ';
      pos = out.find('\n', pos + 1);
      continue;
    }
    pos = end;
  }
}

}  // namespace

namespace block {

// Splits the text into lines, sets aside the empty ones at the end and indents the rest by three
// under the head. Because the end is handled separately, code with or without a final line feed
// gives the same result.
std::string literal_directive(std::string_view head, std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    auto nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  // Counts trailing empty lines. "a\n" splits into "a" and "", so its count is 1.
  std::size_t t = 0;
  while (t < lines.size() && lines[lines.size() - 1 - t].empty()) ++t;
  // Docutils refuses a literal block or directive without content: nothing is written.
  if (t == lines.size()) return {};
  std::string out(head);
  out += "\n\n";
  for (std::size_t i = 0; i + t < lines.size(); ++i) {
    if (i) out.push_back('\n');
    // Empty lines get no indentation, which avoids trailing blanks in the output.
    if (!lines[i].empty()) {
      out += "   ";
      out += lines[i];
    }
  }
  // Up to two trailing empty lines are dropped and any beyond that are kept: "a\n\n\n\n" has four
  // and ends with two line feeds.
  out.append(t > 2 ? t - 2 : 0, '\n');
  return out;
}

}  // namespace block

// Works out how many bytes the indentation will add and charges them before the copy is made, so
// that a render over budget stops without allocating it. For "a\n\nb" with "- " and "  " the sum
// is 2 + 2 = 4, as the empty line gets no prefix.
std::string State::indent(std::string_view text, std::string_view first, std::string_view rest) {
  if (brenk_base::budget::exhausted()) return {};
  std::size_t added = first.size();
  std::size_t pos = 0;
  while ((pos = text.find('\n', pos)) != std::string_view::npos) {
    ++pos;
    if (pos < text.size() && text[pos] != '\n') added += rest.size();
  }
  brenk_base::budget::charge(added);
  // Adds up over the calls on this State, and counts the text as well as the prefixes because both
  // are copied. The addition saturates, so the total cannot wrap back under the limit.
  indent_work = brenk_base::saturating_add(indent_work, text.size() + added);
  // Charging the largest possible amount spends the budget, and the checks elsewhere then end the
  // render.
  if (indent_work > kMaxIndentWork) brenk_base::budget::charge(std::numeric_limits<std::size_t>::max());
  if (brenk_base::budget::exhausted()) return {};
  return common::fill::indent_block(text, first, rest);
}

// Turns inlines into tokens, tokens into pieces and pieces into lines, then repairs what docutils
// would misread. The repairs must come last, because filling decides which words stand at the
// start of a line.
std::string State::lay(const ast::Inlines& inlines, std::size_t width, bool first) {
  Tokens tokens;
  tokens.reserve(inlines.size());  // mostly one token per inline
  tokens_of(inlines, false, tokens);
  auto pieces = to_pieces(std::move(tokens));
  // Outside a table cell only Auto wraps at the width. Inside a cell Preserve does so too, and
  // None alone is unlimited.
  bool unlimited = in_cell ? wrap == brenk_core::WrapMode::None : wrap != brenk_core::WrapMode::Auto;
  std::size_t w = unlimited ? common::fill::kUnlimited : std::max<std::size_t>(width, 1);
  std::string out;
  common::fill::LineSink sink(out);
  common::fill::fill_pieces(pieces, sink, w, 0, wrap == brenk_core::WrapMode::Preserve,
                            first && !in_cell);
  keep_lines_plain(out);
  // A paragraph ending in "::" would announce a literal block.
  if (out.size() >= 2 && out.compare(out.size() - 2, 2, "::") == 0) out.insert(out.size() - 1, "\\");
  return out;
}

// Prepares the content that follows a list marker. Content led by a nested list, a directive or
// another indented construct starts on a fresh line after a blank one, leaving the marker alone on
// its line. A leading quote gets an empty comment so that its indentation is not taken for the
// item's own.
std::string State::item_body(const ast::Blocks& blocks, std::size_t width) {
  auto [text, led] = blocks_led(blocks, width, false, true);
  // The leading block is the first that wrote text, which need not be the first in the list, so
  // empty blocks do not affect the choice.
  if (text.empty() || !led) return text;
  bool blank_first = std::visit(
      ast::overloaded{
          [](const ast::OrderedList&) { return true; },
          [](const ast::BulletList&) { return true; },
          [](const ast::DefinitionList&) { return true; },
          [](const ast::HorizontalRule&) { return true; },
          [](const ast::TableBlock&) { return true; },
          [](const ast::Div&) { return true; },
          [](const ast::CodeBlock& c) { return is_code_directive(c); },
          [](const ast::RawBlock& r) { return !ascii_ieq(r.format(), "rst"); },
          [](const auto&) { return false; },
      },
      led->v);
  if (blank_first) return "\n\n" + text;
  if (led->is<ast::BlockQuote>()) return "..\n\n" + text;
  return text;
}

std::string State::para_with_math(const ast::Inlines& source, std::size_t width) {
  ast::Inlines inl;
  unwrap_transparent(source, inl);
  struct Part {
    bool math;
    std::string text;
    bool lead;
    bool trail;
    bool mark;
  };
  std::vector<Part> parts;
  // True when the formula just handled is directly followed by a non-blank inline. The next part
  // takes it as its lead, be it text or another formula.
  bool glued = false;
  bool mark_next = false;
  bool seen_math = false;
  std::size_t start = 0;
  // The mark is used up by the next part added, whatever its kind, so at most one part carries it.
  auto add = [&](Part p) {
    if (mark_next) {
      p.mark = true;
      mark_next = false;
    }
    parts.push_back(std::move(p));
  };
  for (std::size_t i = 0; i < inl.size(); ++i) {
    const auto* m = inl[i].get_if<ast::Math>();
    if (!m || m->math_type() != ast::MathType::DisplayMath) continue;
    // The run reaches from behind the previous formula to just before this one, and may be empty
    // when two formulas adjoin.
    ast::Inlines run(inl.begin() + static_cast<std::ptrdiff_t>(start), inl.begin() + static_cast<std::ptrdiff_t>(i));
    std::string laid = lay(run, width, false);
    if (!laid.empty()) {
      // The test i > start keeps the look back at i - 1 inside the current run, so a preceding
      // formula is not mistaken for text.
      bool trail = i > start && !is_blank_inline(inl[i - 1]);
      add(Part{false, std::move(laid), glued, trail, false});
      glued = false;
    }
    add(Part{true, m->text(), glued, false, false});
    // Only the first formula can set the mark, and only if a Space comes right after it.
    if (!seen_math) {
      seen_math = true;
      if (i + 1 < inl.size() && inl[i + 1].is<ast::Space>()) mark_next = true;
    }
    glued = i + 1 < inl.size() && !is_blank_inline(inl[i + 1]);
    start = i + 1;
  }
  // What follows the last formula has not been laid out by the loop and is added here.
  ast::Inlines rest(inl.begin() + static_cast<std::ptrdiff_t>(start), inl.end());
  std::string laid = lay(rest, width, false);
  if (!laid.empty()) add(Part{false, std::move(laid), glued, false, false});

  std::vector<std::string> strings;
  for (Part& p : parts) {
    if (!p.math) {
      std::string s;
      if (p.lead || p.mark) s += "\\ ";
      s += p.text;
      if (p.trail) s += "\\ ";
      strings.push_back(std::move(s));
      continue;
    }
    // A directive cannot carry the escape on its own line, so it becomes a paragraph before the
    // formula.
    if (p.lead || p.mark) strings.emplace_back("\\ ");
    // A formula of several lines goes below the directive, each line trimmed and indented by
    // three. Empty lines stay empty, and those at the end are removed afterwards. A single line
    // fits behind the directive itself.
    if (p.text.find('\n') != std::string::npos) {
      std::vector<std::string> lines;
      std::size_t b = 0;
      while (true) {
        auto nl = p.text.find('\n', b);
        std::string_view line = std::string_view(p.text).substr(b, nl == std::string::npos ? nl : nl - b);
        line = trim_white(line);
        lines.push_back(line.empty() ? std::string() : "   " + std::string(line));
        if (nl == std::string::npos) break;
        b = nl + 1;
      }
      while (!lines.empty() && lines.back().empty()) lines.pop_back();
      std::string s = ".. math::\n\n";
      for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k) s.push_back('\n');
        s += lines[k];
      }
      strings.push_back(std::move(s));
    } else {
      strings.push_back(".. math:: " + std::string(trim_white(p.text)));
    }
  }
  std::string out;
  for (std::size_t k = 0; k < strings.size(); ++k) {
    if (k) out += "\n\n";
    out += strings[k];
  }
  return out;
}

// Top-level headings become underlined titles and update the list of open sections. Headings
// inside other blocks become rubrics, since docutils allows sections only at the outer level, and
// leave that list alone.
std::string State::header(const ast::Header& h, bool top_level) {
  std::string text(trim_white(one_line(h.content)));
  // A title that starts like a list, a field or a comment would be read as one.
  if (starts_block_markup(text)) text.insert(0, "\\");
  std::string id = block::one_line_text(h.attr->id);
  if (!top_level) {
    std::string out = ".. rubric:: " + text;
    if (!id.empty()) out += "\n   :name: " + id;
    return out;
  }
  // Returns before the section list is touched, so an empty heading has no effect on the
  // adornments of later ones.
  if (text.empty()) return {};
  // A heading deeper than the open section by more than one level takes the next level's
  // adornment, so that docutils sees no skipped level.
  const std::int64_t level = h.level;
  while (!sections.empty() && sections.back().first >= level) sections.pop_back();
  // After a level 1 heading, level 4 gets min(4, 1 + 1) = 2. A level 3 heading next pops the 4 and
  // also gets min(3, 2) = 2. With no section open the level itself is used.
  std::int64_t adorn = sections.empty() ? level : std::min(level, sections.back().second + 1);
  sections.emplace_back(level, adorn);
  char ch = adorn >= 1 && adorn <= 5 ? kAdornments[static_cast<std::size_t>(adorn - 1)] : ' ';
  std::string heading = text;
  heading.push_back('\n');
  // The underline is measured on the text with any escape already inserted, since docutils
  // compares it with the source line.
  heading.append(common::width::measure(text, true), ch);
  // An explicit target is written only when the id differs from the one expected from the
  // heading's text; an empty slug counts as "section".
  if (!id.empty()) {
    std::string expected = ast::slug(ast::to_plain_text(h.content));
    if (expected.empty()) expected = "section";
    if (id != expected) return ".. _" + id + ":\n\n" + heading;
  }
  return heading;
}

// Renders blocks in order and also returns the first one that produced text, so that callers can
// decide what must precede it. The pointer refers into the given blocks and lives as long as they
// do. Containers call back with top_level false, which turns off titles, transitions and their
// separators.
std::pair<std::string, const ast::Block*> State::blocks_led(const ast::Blocks& blocks,
                                                            std::size_t width, bool top_level,
                                                            bool list_item) {
  return brenk_base::stack::grow([&]() -> std::pair<std::string, const ast::Block*> {
    std::string out;
    const ast::Block* prev = nullptr;
    const ast::Block* led = nullptr;
    for (const ast::Block& b : blocks) {
      // Leaves the loop rather than the function, so text written so far is still returned.
      if (brenk_base::budget::exhausted()) break;
      // Stays true until some block has written text, so an empty block does not use up the item's
      // opening position.
      bool first = list_item && led == nullptr;
      std::string text = std::visit(
          ast::overloaded{
              [&](const ast::Plain& p) { return lay(p.content, width, first); },
              [&](const ast::Para& p) {
                std::vector<const ast::Inlines*> pieces;
                bool has_break = false;
                for (const ast::Inline& i : p.content)
                  if (i.is<ast::LineBreak>()) has_break = true;
                // Hard line breaks turn the paragraph into a line block. This is tested before
                // display math, so a paragraph with both takes this path.
                if (has_break) {
                  std::vector<ast::Inlines> split(1);
                  for (const ast::Inline& i : p.content) {
                    if (i.is<ast::LineBreak>())
                      split.emplace_back();
                    else
                      split.back().push_back(i);
                  }
                  // Pointers are taken after the splitting is finished, because a growing vector
                  // would move its elements.
                  for (const auto& s : split) pieces.push_back(&s);
                  std::string s;
                  line_lines(*this, pieces, width, s);
                  return s;
                }
                // Here nested spans and citations count as well, since para_with_math flattens
                // them before cutting.
                for (const ast::Inline& i : p.content)
                  if (contains_display_math(i)) return para_with_math(p.content, width);
                return lay(p.content, width, first);
              },
              [&](const ast::LineBlock& lb) {
                std::vector<const ast::Inlines*> pieces;
                for (const auto& l : lb.lines) pieces.push_back(&l);
                std::string s;
                line_lines(*this, pieces, width, s);
                return s;
              },
              [&](const ast::CodeBlock& c) {
                // Without a language the plain literal marker is used, and line numbering is then
                // not written.
                std::string head = "::";
                std::string_view lang = code_language(c);
                bool numbered = std::find(c.attr->classes.begin(), c.attr->classes.end(), "numberLines") !=
                                c.attr->classes.end();
                if (!lang.empty()) {
                  head = ".. code:: " + std::string(lang);
                  if (numbered) {
                    head += "\n   :number-lines:";
                    // The first "startFrom" wins: the value 10 gives ":number-lines: 10".
                    for (const auto& [k, v] : c.attr->attrs)
                      if (k == "startFrom") {
                        head += " " + block::one_line_text(v);
                        break;
                      }
                  }
                }
                return block::literal_directive(head, c.text);
              },
              [&](const ast::RawBlock& r) {
                if (ascii_ieq(r.format(), "rst")) {
                  // Passed through unchanged apart from one final line feed, without filling or
                  // escaping.
                  std::string s = r.text();
                  if (!s.empty() && s.back() == '\n') s.pop_back();
                  return s;
                }
                return block::literal_directive(".. raw:: " + block::one_line_text(r.format()), r.text());
              },
              [&](const ast::BlockQuote& q) {
                auto [inner, led] = blocks_led(q.content, less(width, 3), false, false);
                if (inner.empty()) return std::string();
                // A quote directly inside a quote needs something between the two indentations.
                if (led && led->is<ast::BlockQuote>()) inner = "..\n\n" + inner;
                return indent(inner, "   ", "   ");
              },
              [&](const ast::OrderedList& l) {
                const auto& la = l.list_attrs;
                // The automatic "#." marker is used when start, style and delimiter are all at
                // their defaults; otherwise each number is written out.
                bool automatic = la.start == 1 && la.style == ast::ListNumberStyle::DefaultStyle &&
                                 la.delim == ast::ListNumberDelimiter::DefaultDelim;
                std::vector<std::string> markers;
                std::size_t w = 0;
                // Markers are made in a first pass because the body width depends on the widest
                // one. With "9." and "10." the widest is 3, so the bodies of both items start at
                // column offset 4.
                for (std::size_t i = 0; i < l.items.size(); ++i) {
                  std::int64_t n = la.start;
                  auto step = static_cast<std::int64_t>(std::min<std::size_t>(i, std::numeric_limits<std::int64_t>::max()));
                  // The comparison comes before the addition, since signed overflow is undefined;
                  // numbers stay at the maximum once they reach it.
                  n = n > std::numeric_limits<std::int64_t>::max() - step ? std::numeric_limits<std::int64_t>::max()
                                                                          : n + step;
                  markers.push_back(automatic ? "#." : common::lists::ordered_marker(n, la.style, la.delim));
                  w = std::max(w, common::width::per_character_width(markers.back()));
                }
                w += 1;
                std::string pad(w, ' ');
                std::vector<std::pair<bool, std::string>> items;
                for (std::size_t i = 0; i < l.items.size(); ++i) {
                  std::string body = item_body(l.items[i], less(width, w));
                  items.emplace_back(is_tight(l.items[i]),
                                     indent(body, common::lists::pad_marker(markers[i], w), pad));
                }
                return join_loose_items(items);
              },
              [&](const ast::BulletList& l) {
                std::vector<std::pair<bool, std::string>> items;
                for (const auto& item : l.items)
                  items.emplace_back(is_tight(item), indent(item_body(item, less(width, 2)), "- ", "  "));
                return join_loose_items(items);
              },
              [&](const ast::DefinitionList& dl) {
                std::vector<std::pair<bool, std::string>> items;
                for (const auto& item : dl.items) {
                  Tokens tokens;
                  tokens_of(item.term, false, tokens);
                  std::string term;
                  // The term is put together here instead of by lay, so it is not wrapped at the
                  // width: a hard break becomes a line feed, and a piece that is neither text nor
                  // a break becomes one blank.
                  for (const Piece& p : to_pieces(tokens)) {
                    if (p.kind == Piece::Kind::Text)
                      term += p.content;
                    else if (p.kind == Piece::Kind::LineBreak)
                      term.push_back('\n');
                    else
                      term.push_back(' ');
                  }
                  std::vector<std::pair<bool, std::string>> defs;
                  bool tight = true;
                  for (const auto& def : item.definitions) {
                    auto [text, led] = blocks_led(def, less(width, 3), false, false);
                    if (led && led->is<ast::BlockQuote>() && !text.empty()) text = "..\n\n" + text;
                    bool one_plain = def.size() == 1 && def[0].is<ast::Plain>();
                    // The entry stays tight while each definition is a single Plain. An entry
                    // without definitions is tight too.
                    tight = tight && one_plain;
                    defs.emplace_back(one_plain, text.empty() ? text : indent(text, "   ", "   "));
                  }
                  std::string defs_text = join_loose_items(defs);
                  std::string text;
                  // Term and definitions are parted by a single line feed, because a blank line
                  // would separate the term from its indented body. If one is missing the other
                  // stands alone.
                  if (defs_text.empty())
                    text = term;
                  else if (term.empty())
                    text = defs_text;
                  else
                    text = term + "\n" + defs_text;
                  items.emplace_back(tight, std::move(text));
                }
                return join_loose_items(items);
              },
              [&](const ast::Header& h) { return header(h, top_level); },
              [&](const ast::HorizontalRule&) {
                // Below the top level docutils refuses transitions.
                return top_level ? std::string(kRule) : std::string();
              },
              [&](const ast::TableBlock& t) { return table(*t.table); },
              [&](const ast::Figure& f) {
                const ast::Image* img = nullptr;
                // Takes the first image standing directly in a Plain or Para; one nested inside a
                // link or other inline is not found. A failed get_if sets img back to null, so the
                // later tests can rely on it.
                for (const ast::Block& fb : f.content) {
                  const ast::Inlines* inl = nullptr;
                  if (const auto* p = fb.get_if<ast::Plain>()) inl = &p->content;
                  if (const auto* p = fb.get_if<ast::Para>()) inl = &p->content;
                  if (!inl) continue;
                  for (const ast::Inline& i : *inl)
                    if ((img = i.get_if<ast::Image>())) break;
                  if (img) break;
                }
                // Docutils requires the figure's image: without one only the caption is kept.
                if (!img) return blocks_led(f.caption->long_caption, width, false, false).first;
                std::string head = ".. figure:: ";
                if (img) head += block::escape_url(img->target().url);
                if (!f.attr->id.empty()) head += "\n   :name: " + block::one_line_text(f.attr->id);
                if (img) {
                  // The description comes from the image's content, then from its title, and the
                  // option is left out if both are empty.
                  std::string alt = ast::to_plain_text(img->content);
                  if (alt.empty()) alt = img->target().title;
                  if (!alt.empty()) head += "\n   :alt: " + block::one_line_text(alt);
                  for (const std::string& line : block::dimension_options(img->attr())) head += "\n   " + line;
                }
                std::string caption = blocks_led(f.caption->long_caption, less(width, 3), false, false).first;
                if (caption.empty()) return head;
                return head + "\n\n" + indent(caption, "   ", "   ");
              },
              [&](const ast::Div& d) {
                const ast::Attr& a = *d.attr;
                // A div whose sole attribute is the class "title" is left out together with its
                // content.
                if (a.id.empty() && a.attrs.empty() && a.classes.size() == 1 && a.classes[0] == "title")
                  return std::string();
                auto [content, led] = blocks_led(d.content, less(width, 3), false, false);
                if (led && led->is<ast::BlockQuote>() && !content.empty()) content = "..\n\n" + content;
                std::string head;
                if (a.classes.empty()) {
                  head = ".. container::";
                } else if (std::binary_search(std::begin(kAdmonitions), std::end(kAdmonitions),
                                              std::string_view(a.classes[0]))) {
                  // Only the first class is looked up, and further classes are not written in this
                  // case. In a container all of them become arguments.
                  head = ".. " + a.classes[0] + "::";
                } else {
                  head = ".. container::";
                  for (const auto& c : a.classes) head += " " + block::one_line_text(c);
                }
                if (!a.id.empty()) head += "\n   :name: " + block::one_line_text(a.id);
                // Docutils requires content in containers and admonitions.
                if (content.empty()) return std::string();
                return head + "\n\n" + indent(content, "   ", "   ");
              },
          },
          b.v);
      // Leaves prev and led as they were, so separators are chosen between blocks that really
      // appear in the output.
      if (text.empty()) continue;
      if (prev) {
        // Only a plain blank line is upgraded to one with an empty comment: a header followed by a
        // rule gets ".." between them at the top level.
        std::string_view sep = separator(*prev, b);
        // Docutils refuses a transition next to a title or another transition.
        if (top_level && sep == "\n\n" &&
            ((b.is<ast::HorizontalRule>() && (prev->is<ast::Header>() || prev->is<ast::HorizontalRule>())) ||
             (prev->is<ast::HorizontalRule>() && b.is<ast::Header>())))
          sep = "\n\n..\n\n";
        out += sep;
      } else if (top_level && b.is<ast::HorizontalRule>()) {
        // A document may not begin with a transition, so an empty comment goes before it; the same
        // is done after a final one.
        out += "..\n\n";
      }
      out += text;
      prev = &b;
      if (!led) led = &b;
    }
    if (top_level && prev && prev->is<ast::HorizontalRule>()) out += "\n\n..";
    return {std::move(out), led};
  });
}

}  // namespace brenk_writers::rst
