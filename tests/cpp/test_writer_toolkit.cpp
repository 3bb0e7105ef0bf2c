// The text writers' shared toolkit: display widths, line filling, text tables, grid tables,
// list markers, notes and raw passthrough.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "growth.hpp"
#include "writers/common/body_rows.hpp"
#include "writers/common/fill.hpp"
#include "writers/common/lists.hpp"
#include "writers/common/notes.hpp"
#include "writers/common/raw.hpp"
#include "writers/common/table_layout.hpp"
#include "writers/common/width.hpp"
#include "writers/grid/grid.hpp"
#include "writers/slides/slides.hpp"
#include "core/budget.hpp"
#include "base/error.hpp"

namespace test_writer_toolkit {

namespace {

using namespace std::string_literals;

// UTF-8 of one code point, for readable test tables.
std::string u8c(char32_t c) {
  // The size of the code point picks the lead byte, and each byte after it carries six bits. For
  // 0x4E2D that is 0xE0 | 4, 0x80 | 0x38 and 0x80 | 0x2D, so E4 B8 AD. No range is checked, so
  // callers must pass valid code points only.
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}
// Marks, joiners and selectors that would be invisible in a literal stay readable as numbers in
// the tables below.
std::string u8s(std::initializer_list<char32_t> cs) {
  std::string s;
  for (char32_t c : cs) s += u8c(c);
  return s;
}

// ---- Display width -------------------------------------------------------------------------

struct WidthCase {
  const char* name;
  std::string text;
  // Decides how a combining mark at the very start of the text counts: one column when true, none
  // when false, as the two "leading mark" cases show.
  bool leading;
  std::size_t width;
};

TEST(Width, Measure) {
  namespace w = brenk_writers::common::width;
  // Sequences are measured as one unit, so the family joined by 0x200D is 2 columns and not 4, and
  // 0xFE0F raises 0x263A to 2. A malformed byte counts one column. Its literal is split before the
  // "a" because a hex escape would otherwise take that letter as another digit.
  const std::vector<WidthCase> cases = {
      {"ascii", "hello world", true, 11},
      {"empty", "", true, 0},
      {"tab and newline count 0", "a\tb\nc", true, 3},
      {"cjk", u8s({0x4E2D, 0x6587}), true, 4},
      {"mixed cjk", "ab" + u8s({0x4E2D}) + "c", true, 5},
      {"hangul", u8s({0xD55C, 0xAE00}), true, 4},
      {"fullwidth A", u8s({0xFF21}), true, 2},
      {"combining after letter", u8s({'e', 0x0301}), true, 1},
      {"leading mark with flag", u8s({0x0301}), true, 1},
      {"leading mark without flag", u8s({0x0301}), false, 0},
      {"soft hyphen", u8s({0x00AD}), true, 0},
      {"nbsp", u8s({0x00A0}), true, 1},
      {"smiley with VS16", u8s({0x263A, 0xFE0F}), true, 2},
      {"watch with VS16", u8s({0x231A, 0xFE0F}), true, 2},
      {"thumbs up skin tone", u8s({0x1F44D, 0x1F3FD}), true, 2},
      {"zwj family", u8s({0x1F468, 0x200D, 0x1F469}), true, 2},
      {"flag", u8s({0x1F1EB, 0x1F1F7}), true, 2},
      {"hexagram outside wide", u8s({0x4DC0}), true, 1},
      {"plane 2", u8s({0x20000}), true, 2},
      {"unassigned plane 3", u8s({0x3FFF0}), true, 2},
      {"emoji alone", u8s({0x1F600}), true, 2},
      {"zero width space", u8s({0x200B}), true, 0},
      {"lone VS16 leading", u8s({0xFE0F}), true, 0},
      {"kana voiced mark", u8s({0x304B, 0x3099}), true, 2},
      {"malformed byte", "\xff" "a", true, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(w::measure(c.text, c.leading), c.width) << c.name;
}

// Here each character counts by itself, so sequences are not merged: the thumbs up with a skin
// tone is 2 + 2 = 4, where measure gives 2, and the mark after 'e' adds a column that measure does
// not count.
TEST(Width, PerCharacter) {
  namespace w = brenk_writers::common::width;
  EXPECT_EQ(w::per_character_width("abc"), 3u);
  EXPECT_EQ(w::per_character_width(u8s({'e', 0x0301})), 2u);
  EXPECT_EQ(w::per_character_width(u8s({0x1F44D, 0x1F3FD})), 4u);
  EXPECT_EQ(w::per_character_width(u8s({0x4E2D})), 2u);
}

// Widths of single code points, with no neighbours to change them. Control characters such as 0x07
// and 0x85 take no column, and 0xE0000 next to 0xE0001 pins the edge of a range. A skin tone alone
// is 2 wide, although it adds nothing after an emoji in Measure.
TEST(Width, CharWidth) {
  namespace w = brenk_writers::common::width;
  EXPECT_EQ(w::char_width(0x07), 0);
  EXPECT_EQ(w::char_width(0x85), 0);
  EXPECT_EQ(w::char_width('a'), 1);
  EXPECT_EQ(w::char_width(0x1100), 2);
  EXPECT_EQ(w::char_width(0x302A), 0);
  EXPECT_EQ(w::char_width(0x16FE4), 0);
  EXPECT_EQ(w::char_width(0xE0000), 2);
  EXPECT_EQ(w::char_width(0xE0001), 0);
  EXPECT_EQ(w::char_width(0x2630), 1);
  EXPECT_EQ(w::char_width(0x1F3FB), 2);
}

TEST(Width, LongTextIsLinear) {
  namespace w = brenk_writers::common::width;
  // Each step adds one wide character and one letter, so n steps measure 3n columns: 200000 give
  // the 600000 expected below.
  auto text = [](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += u8s({0x4E2D, 'a'});
    return s;
  };
  EXPECT_EQ(w::measure(text(200000)), 600000u);
  EXPECT_TRUE(growth::scales(text, [](const std::string& s) { w::measure(s); }, 200000 / 16));
}

// ---- Line filling ----------------------------------------------------------------------------

namespace fill = brenk_writers::common::fill;
using fill::Piece;

// Pieces from a compact notation: words separated by ' ' (Space), '~' (SoftBreak) and
// '|' (LineBreak).
std::vector<Piece> pieces(std::string_view spec) {
  std::vector<Piece> out;
  std::string word;
  // An empty word is not pushed, so neighbouring separators give no empty text pieces: "  a  "
  // becomes two spaces, the text and two spaces. The clear is needed because a moved-from string
  // has no specified content.
  auto flush = [&] {
    if (!word.empty()) out.push_back(Piece::text(std::move(word)));
    word.clear();
  };
  // Every separator and every run of other characters becomes one piece, so the span indices used
  // in the tests can be counted off the notation. A line feed is not a separator and stays inside
  // its word.
  for (char c : spec) {
    if (c == ' ') { flush(); out.push_back(Piece::space()); }
    else if (c == '~') { flush(); out.push_back(Piece::soft_break()); }
    else if (c == '|') { flush(); out.push_back(Piece::line_break()); }
    else word += c;
  }
  // The last word has no separator after it, so without this call it would be lost.
  flush();
  return out;
}

// Runs fill_pieces through a LineSink that writes into a local string. The spans are ranges of
// indices into ps, with the end excluded. The callers here leave start at 0, and a start column is
// tested through fill_offset instead.
std::string fill_str(const std::vector<Piece>& ps, std::size_t width, std::string_view prefix = {},
                     std::size_t start = 0, bool keep_soft = false,
                     std::vector<fill::SpanRange> spans = {}) {
  std::string out;
  fill::LineSink sink(out, prefix);
  fill::fill_pieces(ps, sink, width, start, keep_soft, false, spans);
  return out;
}

struct FillCase {
  const char* name;
  // Written in the notation that pieces() reads.
  std::string spec;
  std::size_t width;
  std::string expected;
};

TEST(Fill, Cases) {
  // "aaa bbb" is 3 + 1 + 3 = 7 columns, so it stays together at 7 and breaks at 6. A word wider
  // than the line is not split but gets a line to itself. Breaks do not add up to blank lines: a
  // double break gives one line feed, and a leading or trailing one gives none.
  const std::vector<FillCase> cases = {
      {"fits exactly", "aaa bbb ccc", 7, "aaa bbb\nccc"},
      {"one short", "aaa bbb ccc", 6, "aaa\nbbb\nccc"},
      {"wide", "aaa bbb ccc", 72, "aaa bbb ccc"},
      {"width 1", "aaa bbb ccc", 1, "aaa\nbbb\nccc"},
      {"long word overflows", "ab abcdefghijkl", 5, "ab\nabcdefghijkl"},
      {"long word then wraps again", "abcdefghijkl x", 5, "abcdefghijkl\nx"},
      {"spaces collapse", "  a  ", 10, "a"},
      {"double break", "a||b", 10, "a\nb"},
      {"leading break", "|a", 10, "a"},
      {"trailing break", "a|", 10, "a"},
      {"soft break is space", "a~b", 10, "a b"},
      {"words glue", "a", 10, "a"},
      {"unlimited", "aaa bbb ccc", fill::kUnlimited, "aaa bbb ccc"},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_str(pieces(c.spec), c.width), c.expected) << c.name;
}

TEST(Fill, WideCharactersCountTwoColumns) {
  // Four CJK characters are 8 columns: two words of them do not fit in 12 with a space.
  std::string w = u8s({0x4E2D, 0x6587, 0x4E2D, 0x6587});
  // Each word is 12 bytes but 8 columns, so the pair needs 8 + 1 + 8 = 17 and breaks at 16.
  // Counting bytes would break both.
  std::vector<Piece> ps{Piece::text(w), Piece::space(), Piece::text(w)};
  EXPECT_EQ(fill_str(ps, 17), w + " " + w);
  EXPECT_EQ(fill_str(ps, 16), w + "\n" + w);
}

TEST(Fill, GluedTextPiecesFormOneWord) {
  // No space lies between "ab" and "cd", so no break is possible there. The word is 4 columns and
  // the whole line is 4 + 1 + 2 = 7.
  std::vector<Piece> ps{Piece::text("ab"), Piece::text("cd"), Piece::space(), Piece::text("ef")};
  EXPECT_EQ(fill_str(ps, 6), "abcd\nef");
  EXPECT_EQ(fill_str(ps, 7), "abcd ef");
}

TEST(Fill, PrefixOnLaterLinesOnly) {
  // The prefix counts towards the width: two blanks and "bbb" fill the 5 columns exactly.
  EXPECT_EQ(fill_str(pieces("aaa bbb"), 5, "  "), "aaa\n  bbb");
  std::vector<Piece> ps{Piece::text("x\n\ny")};
  // Line feeds inside a piece start prefixed lines too, but the empty line between them gets no
  // prefix, so it carries no trailing blanks.
  EXPECT_EQ(fill_str(ps, 10, "> "), "x\n\n> y");
}

TEST(Fill, SoftBreaksKept) {
  // "a b" would fit in 10 columns, so the break comes from the kept soft break and not from the
  // width.
  EXPECT_EQ(fill_str(pieces("a~b"), 10, {}, 0, true), "a\nb");
}

TEST(Fill, StartColumn) {
  auto ps = pieces("abc def");
  // "abc def" takes only 7 columns and breaks here just because the first line starts with columns
  // already taken. The first word stays where it is even so. WrapMode::None ignores the width
  // altogether.
  std::string out = fill::fill_offset(ps, 12, 10, brenk_core::WrapMode::Auto);
  EXPECT_EQ(out, "abc\ndef");
  EXPECT_EQ(fill::fill_offset(ps, 12, 10, brenk_core::WrapMode::None), "abc def");
}

TEST(Fill, WordWithLineFeedsContinuesFromLastLine) {
  // After this piece the column is that of its last line, 4 for "cdef". The next word then needs 4
  // + 1 + 2 = 7 columns, which fits the first width below and not the second.
  std::vector<Piece> ps{Piece::text("ab\ncdef"), Piece::space(), Piece::text("gh")};
  EXPECT_EQ(fill_str(ps, 7), "ab\ncdef gh");
  EXPECT_EQ(fill_str(ps, 6), "ab\ncdef\ngh");
}

TEST(Fill, Spans) {
  // "xx a b c": the span of three words fits in 7 but not after "xx ".
  auto ps = pieces("xx a b c");
  // The pieces are xx, space, a, space, b, space, c, so {2, 7} covers "a b c", 5 columns. After
  // "xx " the line would reach 8, so the span moves down whole. Without the span only "c" is
  // moved, as the next check shows.
  EXPECT_EQ(fill_str(ps, 7, {}, 0, false, {{2, 7}}), "xx\na b c");
  EXPECT_EQ(fill_str(ps, 7), "xx a b\nc");
  // A span longer than the line after a space moves to a line of its own...
  auto long_ps = pieces("x a b c d e");
  // The span covers 9 columns and cannot fit in 5, so after the break before it, it is wrapped
  // word by word like ordinary text.
  EXPECT_EQ(fill_str(long_ps, 5, {}, 0, false, {{2, 11}}), "x\na b c\nd e");
  // ...and one glued to a word is filled on from the current column.
  std::vector<Piece> glued{Piece::text("x")};
  // The temporary vector lives until the loop ends, so its pieces can be moved out. They land
  // behind "x" at indices 1 to 7, which {1, 8} covers.
  for (Piece& p : pieces("a b c d")) glued.push_back(std::move(p));
  // There is no space before the span, so no break can come before "a". "xa" takes 2 columns, and
  // " b" would make it 4, past the width of 3.
  EXPECT_EQ(fill_str(glued, 3, {}, 0, false, {{1, 8}}), "xa\nb c\nd");
  // An empty span after a space writes the space and nothing else.
  auto e = pieces("ab ");
  // The empty span at the end keeps a space that would otherwise be dropped as trailing. It still
  // has to fit: the 3 columns of "ab " pass at 10, but at 2 the space is left out.
  EXPECT_EQ(fill_str(e, 10, {}, 0, false, {{2, 2}}), "ab ");
  EXPECT_EQ(fill_str(e, 2, {}, 0, false, {{2, 2}}), "ab");
  // A span reaching past the end is ignored.
  EXPECT_EQ(fill_str(ps, 7, {}, 0, false, {{2, 99}}), "xx a b\nc");
}

TEST(Fill, Lines) {
  // No pieces still give one empty line, not an empty list, so a caller can count on having a
  // first line.
  EXPECT_EQ(fill::fill_lines({}, 5), std::vector<std::string>{""});
  EXPECT_EQ(fill::fill_lines(pieces("a|"), 5), std::vector<std::string>{"a"});
  // A width of 0 does not fail: it puts every word on a line of its own, as a width of 1 does.
  EXPECT_EQ(fill::fill_lines(pieces("aaa bbb~ccc"), 0),
            (std::vector<std::string>{"aaa", "bbb", "ccc"}));
  EXPECT_EQ(fill::fill_lines(pieces("aa bb|cc"), 10), (std::vector<std::string>{"aa bb", "cc"}));
}

TEST(Fill, IndentBlock) {
  // A line feed at the end is kept and no prefix is written after it. Empty text still gets its
  // marker, and a blank line inside gets no indent.
  EXPECT_EQ(fill::indent_block("a\n", "- ", "  "), "- a\n");
  EXPECT_EQ(fill::indent_block("", "- ", "  "), "- ");
  EXPECT_EQ(fill::indent_block("a\n\nb", "- ", "  "), "- a\n\n  b");
}

TEST(Fill, FillWidth) {
  brenk_core::WriterOptions o;
  // Default options fill to 72 columns, and the second argument is taken off that: 72 - 4 = 68.
  EXPECT_EQ(fill::fill_width(o), 72u);
  EXPECT_EQ(fill::fill_width(o, 4), 68u);
  o.columns = 3;
  // 3 - 4 would wrap around in an unsigned type, so the result is held at 1.
  EXPECT_EQ(fill::fill_width(o, 4), 1u);
  // Preserve changes two things together: the width becomes unlimited, and soft breaks in the
  // source are kept as line breaks.
  o.wrap = brenk_core::WrapMode::Preserve;
  EXPECT_EQ(fill::fill_width(o), fill::kUnlimited);
  EXPECT_TRUE(fill::keeps_soft_breaks(o));
}

TEST(Fill, LongRunIsLinear) {
  auto words = [](std::size_t n) {
    std::vector<Piece> ps;
    for (std::size_t i = 0; i < n; ++i) {
      ps.push_back(Piece::text("word"));
      ps.push_back(Piece::space());
    }
    return ps;
  };
  // Each word brings 4 letters and one separator, a space or the line feed that replaces it, so 5
  // characters. Only the last space is dropped, which explains the - 1.
  EXPECT_EQ(fill_str(words(300000), 40).size(), 300000u * 5 - 1);
  EXPECT_TRUE(growth::scales(words, [](const std::vector<Piece>& ps) { fill_str(ps, 40); }, 300000 / 16));
}

// ---- Table forms and row layout -------------------------------------------------------------

namespace ast = brenk_ast::ast;
namespace tl = brenk_writers::common::table_layout;
using ast::Alignment;

// The para flag matters to the form of a table: a Para in a cell makes table_form answer Grid,
// while a Plain leaves it Simple.
ast::Cell plain_cell(ast::Inlines ins, bool para = false) {
  ast::Cell c;
  if (para) c.content.push_back(ast::Para{std::move(ins)});
  else c.content.push_back(ast::Plain{std::move(ins)});
  return c;
}
// The whole text goes into a single Str, without being split at spaces.
ast::Inlines words(std::string_view a) { return ast::Inlines{ast::Str{std::string(a)}}; }

// The smallest table that counts as Simple: default column specs, one head row, one body row and
// no foot. Each case in Forms starts from a fresh copy and changes one thing.
ast::Table two_by_two() {
  ast::Table t;
  t.col_specs = {ast::ColSpec{}, ast::ColSpec{}};
  ast::Row head;
  head.cells = {plain_cell(words("a")), plain_cell(words("b"))};
  t.head.rows.push_back(head);
  ast::TableBody body;
  ast::Row row;
  row.cells = {plain_cell(words("c")), plain_cell(words("d"))};
  body.body.push_back(row);
  t.bodies.push_back(body);
  return t;
}

TEST(TableLayout, Forms) {
  ast::Table t = two_by_two();
  EXPECT_EQ(tl::table_form(t), tl::TableForm::Simple);

  ast::Table lb = two_by_two();
  lb.bodies[0].body[0].cells[0] = plain_cell(ast::Inlines{ast::Str{"x"}, ast::LineBreak{}, ast::Str{"y"}});
  EXPECT_EQ(tl::table_form(lb), tl::TableForm::Multiline);
  // The table still holds the line break from the step before, so this also shows that Grid wins
  // over Multiline.
  lb.bodies[0].body[0].cells[1] = plain_cell(words("p"), true);
  EXPECT_EQ(tl::table_form(lb), tl::TableForm::Grid);

  ast::Table rel = two_by_two();
  // One relative column width is enough for Multiline, even when every cell is plain text.
  rel.col_specs[0].width.width = 0.5;
  EXPECT_EQ(tl::table_form(rel), tl::TableForm::Multiline);

  ast::Table list = two_by_two();
  // The list is empty, so it is the kind of block that counts and not its content.
  list.bodies[0].body[0].cells[0].content = {ast::BulletList{}};
  EXPECT_EQ(tl::table_form(list), tl::TableForm::Grid);

  ast::Table span = two_by_two();
  span.head.rows[0].cells[0].col_span = 2;
  EXPECT_EQ(tl::table_form(span), tl::TableForm::Grid);

  ast::Table foot = two_by_two();
  foot.foot.rows.push_back(foot.head.rows[0]);
  EXPECT_EQ(tl::table_form(foot), tl::TableForm::Grid);

  ast::Table empty;
  EXPECT_EQ(tl::table_form(empty), tl::TableForm::Simple);
  // A line break nested in emphasis does not make a multiline table.
  ast::Table nested = two_by_two();
  nested.bodies[0].body[0].cells[0] =
      plain_cell(ast::Inlines{ast::Emph{ast::Inlines{ast::LineBreak{}}}});
  EXPECT_EQ(tl::table_form(nested), tl::TableForm::Simple);
}

TEST(TableLayout, BodyRows) {
  ast::TableBody a, b;
  a.head.resize(1);
  a.body.resize(2);
  b.body.resize(1);
  a.head[0].attr.mut().id = "ah";
  a.body[1].attr.mut().id = "a2";
  b.body[0].attr.mut().id = "b1";
  // The vector copies a and b, so the ids must be set before this line. The rows come out body by
  // body, each head first: index 0 is a's head row, 1 and 2 are a's body, and 3 is b's.
  std::vector<ast::TableBody> bodies{a, b};
  auto rows = brenk_writers::common::tables::body_rows(bodies);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]->attr->id, "ah");
  EXPECT_EQ(rows[2]->attr->id, "a2");
  EXPECT_EQ(rows[3]->attr->id, "b1");
}

TEST(TableLayout, PadSlack) {
  // The second argument is the number of blanks to add, not the final width. Centring 3 blanks
  // puts 3 / 2 = 1 on the left and the odd one on the right.
  EXPECT_EQ(tl::pad_slack("ab", 3, Alignment::AlignRight), "   ab");
  EXPECT_EQ(tl::pad_slack("ab", 3, Alignment::AlignCenter), " ab  ");
  EXPECT_EQ(tl::pad_slack("ab", 3, Alignment::AlignLeft), "ab   ");
  EXPECT_EQ(tl::pad_slack("ab", 3, Alignment::AlignDefault), "ab   ");
}

TEST(TableLayout, Rules) {
  std::vector<std::size_t> w{3, 1, 2};
  EXPECT_EQ(tl::dash_rule(w), "--- - --");
  std::vector<std::string> lines{"a", "", "b"};
  // The empty line gets no indent, so the output has no trailing blanks.
  EXPECT_EQ(tl::indent_lines(lines, 2), "  a\n\n  b");
}

TEST(TableLayout, LayRow) {
  std::vector<std::vector<std::string>> cells{{"a"}, {"b"}};
  std::vector<std::size_t> w{3, 4};
  std::vector<Alignment> al{Alignment::AlignRight, Alignment::AlignLeft};
  // "a" is padded to 3 columns on the left, then one blank separates the columns. "b" is last, so
  // its 3 blanks of padding are dropped.
  EXPECT_EQ(tl::lay_row(cells, 1, w, al), std::vector<std::string>{"  a b"});
  // Wide characters pad by display width; missing lines and widths count as empty.
  std::vector<std::vector<std::string>> wide{{u8s({0x4E2D})}, {"x", "y"}};
  std::vector<std::size_t> w2{4};
  // The wide character takes 2 of 4 columns, so 2 blanks of padding and the separator come before
  // "x". The first cell has no second line, so 4 blanks and the separator stand before "y". The
  // second column has no width and adds no padding.
  EXPECT_EQ(tl::lay_row(wide, 2, w2, {}),
            (std::vector<std::string>{u8s({0x4E2D}) + "   x", "     y"}));
  // The height alone decides the number of lines, even without cells.
  EXPECT_EQ(tl::lay_row({}, 2, w, al), (std::vector<std::string>{"", ""}));
}

TEST(TableLayout, HugeWidthsAreRefusedUnderTheBudget) {
  ast::Document doc;
  std::vector<std::vector<std::string>> cells{{"a"}};
  // The shift must be done in size_t, since 40 is more than an int can be shifted by. Padding to
  // this width would need about 1.1 * 10^12 characters.
  std::vector<std::size_t> w{std::size_t{1} << 40};
  std::vector<std::string> lines;
  // The vector is declared outside the lambda so that it outlives the exception. It holds one
  // empty line afterwards, which shows that lay_row returned without building the padding and that
  // the error came later.
  EXPECT_THROW(brenk_core::budget::scope(doc, [&] {
                 lines = tl::lay_row(cells, 1, w, {});
                 return tl::dash_rule(w);
               }),
               brenk_base::Error);
  EXPECT_EQ(lines, std::vector<std::string>{""});
}

TEST(TableLayout, MultilineBody) {
  std::vector<std::size_t> w{5, 5};
  // At a width of 5 the first cell fills to "aa bb" and "cc", so the row is two lines high. "cc"
  // is followed by 3 blanks of padding and the separator, 4 in all.
  std::vector<tl::MultilineRow> one{{pieces("aa bb cc"), pieces("x")}};
  std::vector<std::string> out;
  tl::extend_multiline_body(out, one, w, {});
  // Only the last cell loses its trailing blanks.
  EXPECT_EQ(out, (std::vector<std::string>{"aa bb x", "cc    ", ""}));
  std::vector<tl::MultilineRow> two{{pieces("a")}, {pieces("b")}};
  // The function appends to its output, so the lines of the first call must go. A single row is
  // followed by an empty line, while two rows have one between them and none after.
  out.clear();
  tl::extend_multiline_body(out, two, w, {});
  EXPECT_EQ(out, (std::vector<std::string>{"a", "", "b"}));
}

// ---- Grid tables ------------------------------------------------------------------------------

namespace grid = brenk_writers::grid;

// The order is row span, then column span, so gc("A", 1, 2) spans two columns and gc("A", 2) two
// rows.
grid::GridCell gc(std::string text, std::size_t rs = 1, std::size_t cs = 1) {
  return grid::GridCell{{std::move(text)}, rs, cs};
}

// The lines are joined without a final line feed, just as render ends its text.
std::string join_lines(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* l : lines) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

TEST(Grid, HeadAndAlignments) {
  grid::GridTable t;
  // A width includes the blank on either side of the text, so 5 leaves room for 3 columns of
  // content.
  t.widths = {5, 6};
  t.head = {grid::GridRow{{gc("a"), gc("b")}}};
  t.body = {grid::GridRow{{gc("c"), gc("d")}}};
  t.alignments = {Alignment::AlignLeft, Alignment::AlignRight};
  // Alignment shows only in the colons of a rule: "b" stays at the left of a right-aligned column.
  // With a head the colons are in the rule below it, and without one they move to the top rule.
  EXPECT_EQ(grid::render(t), join_lines({"+-----+------+", "| a   | b    |", "+:====+=====:+",
                                         "| c   | d    |", "+-----+------+"}));
  t.head.clear();
  EXPECT_EQ(grid::render(t), join_lines({"+:----+-----:+", "| c   | d    |", "+-----+------+"}));
}

TEST(Grid, ColumnSpan) {
  grid::GridTable t;
  t.widths = {5, 5};
  t.body = {grid::GridRow{{gc("A", 1, 2)}}, grid::GridRow{{gc("B"), gc("C")}}};
  t.alignments = {Alignment::AlignDefault, Alignment::AlignDefault};
  // The spanning cell also takes over the inner bar: 5 + 1 + 5 = 11 columns between its edges. The
  // rules keep their middle "+", because the second row is divided there.
  EXPECT_EQ(grid::render(t), join_lines({"+-----+-----+", "| A         |", "+-----+-----+",
                                         "| B   | C   |", "+-----+-----+"}));
}

TEST(Grid, RowSpan) {
  grid::GridTable t;
  t.widths = {5, 5};
  // The second row lists only "C". "A" still holds the first column, so "C" falls into the second,
  // and the rule between the rows leaves out the part inside "A".
  t.body = {grid::GridRow{{gc("A", 2), gc("B")}}, grid::GridRow{{gc("C")}}};
  EXPECT_EQ(grid::render(t), join_lines({"+-----+-----+", "| A   | B   |", "|     +-----+",
                                         "|     | C   |", "+-----+-----+"}));
}

TEST(Grid, SectionsAndMultilineCells) {
  grid::GridTable t;
  t.widths = {4};
  t.head = {grid::GridRow{{gc("h")}}};
  // A head without a body ends with its "=" rule, with no "-" rule after it. A foot has such a
  // rule on both sides, as the next check shows.
  EXPECT_EQ(grid::render(t), join_lines({"+----+", "| h  |", "+====+"}));
  t.body = {grid::GridRow{{grid::GridCell{{"x", "yy"}, 1, 1}}}};
  t.foot = {grid::GridRow{{gc("f")}}};
  EXPECT_EQ(grid::render(t), join_lines({"+----+", "| h  |", "+====+", "| x  |", "| yy |",
                                         "+====+", "| f  |", "+====+"}));
}

TEST(Grid, ExtraCellsDroppedAndEmptySlotsFilled) {
  grid::GridTable t;
  t.widths = {3, 3};
  t.body = {grid::GridRow{{gc("a"), gc("b"), gc("c")}}, grid::GridRow{{gc("d")}}};
  // Two widths mean two columns, so "c" has no slot and is dropped, while the free slot beside "d"
  // is drawn blank.
  EXPECT_EQ(grid::render(t), join_lines({"+---+---+", "| a | b |", "+---+---+", "| d |   |",
                                         "+---+---+"}));
  grid::GridTable none;
  EXPECT_EQ(grid::render(none), "");
}

TEST(Grid, ColumnsHoldTheirWidestLines) {
  // A line wider than its cell widens the cell's column; a spanning cell widens its last one.
  grid::GridTable t;
  t.widths = {3, 3};
  t.head = {grid::GridRow{{gc("x"), gc("y")}}};
  t.body = {grid::GridRow{{gc("a"), grid::GridCell{{"::", "", "   c"}, 1, 1}}}};
  // "   c" is 4 columns, and the two blanks around it make 6, so the second column grows from 3 to
  // 6 in every row and rule. The empty line inside the cell keeps its place.
  EXPECT_EQ(grid::render(t), join_lines({"+---+------+", "| x | y    |", "+===+======+", "| a | ::   |",
                                         "|   |      |", "|   |    c |", "+---+------+"}));
  t.head.clear();
  // The text needs 8 + 2 = 10 columns, but the span offers 3 + 1 + 3 = 7. The missing 3 go to its
  // last column, giving 3 + 1 + 6 = 10.
  t.body = {grid::GridRow{{gc("abcdefgh", 1, 2)}}, grid::GridRow{{gc("b"), gc("c")}}};
  EXPECT_EQ(grid::render(t), join_lines({"+---+------+", "| abcdefgh |", "+---+------+", "| b | c    |",
                                         "+---+------+"}));
  // Lines that fit change nothing.
  t.body = {grid::GridRow{{gc("a"), gc("b")}}};
  // The columns are 3 wide again, so the widening in the renders above did not change t.widths.
  EXPECT_EQ(grid::render(t), join_lines({"+---+---+", "| a | b |", "+---+---+"}));
}

TEST(Grid, HugeSpansStayBounded) {
  grid::GridTable t;
  t.widths = {3, 3};
  t.body = {grid::GridRow{{gc("a", 1, 1000000000)}}, grid::GridRow{{gc("b")}}};
  // The column span is cut to the two columns there are, so the output does not grow with the
  // number given.
  EXPECT_EQ(grid::render(t), join_lines({"+---+---+", "| a     |", "+---+---+", "| b |   |",
                                         "+---+---+"}));
  // A row span reaching past the section covers the rows left; later cells find no slot.
  t.body[0].cells[0].row_span = 1000000000;
  // Three lines lie between the rules: the first row, the place of the rule between the rows, and
  // the second row, where "b" is dropped. No row is divided at the inner column, so the rules have
  // no middle "+".
  EXPECT_EQ(grid::render(t), join_lines({"+-------+", "| a     |", "|       |", "|       |",
                                         "+-------+"}));
}

TEST(Grid, OversizedTableChargesTheBudget) {
  namespace budget = brenk_core::budget;
  ast::Document doc;
  // Each row has a single cell, so the input grows with n while the grid to draw grows with n * n:
  // 400 million slots for 20000.
  auto square = [](std::size_t n) {
    grid::GridTable t;
    t.widths.assign(n, 3);
    t.body.assign(n, grid::GridRow{{gc("x")}});
    return t;
  };
  // The expectation sits inside the lambda, so the error is also required at each size that scales
  // tries.
  auto render = [&](const grid::GridTable& t) {
    EXPECT_THROW(budget::scope(doc, [&] { return grid::render(t); }), brenk_base::Error);
  };
  render(square(20000));
  // The render stops where the budget is spent: a table of 16 times the cells takes no longer.
  EXPECT_TRUE(growth::scales(square, render, 20000 / 16));
}

TEST(Grid, ManyRowsAndColumnsAreQuick) {
  auto table = [](std::size_t rows, std::size_t columns) {
    grid::GridTable t;
    t.widths.assign(columns, 4);
    grid::GridRow row;
    for (std::size_t c = 0; c < columns; ++c) row.cells.push_back(gc("ab"));
    t.body.assign(rows, row);
    return t;
  };
  // Each row takes a text line and a rule, and with the top rule that makes 2 * 500 + 1 = 1001
  // lines. A line has 200 * 5 characters for the columns, one closing bar and a line feed, and the
  // last line feed is missing.
  EXPECT_EQ(grid::render(table(500, 200)).size(), 1001u * (200 * 5 + 2) - 1);
  auto render = [](const grid::GridTable& t) { grid::render(t); };
  // Rows and columns grow separately, each with the other held fixed, so a cost that grows too
  // fast in one direction is not hidden by the other.
  EXPECT_TRUE(growth::scales([&](std::size_t rows) { return table(rows, 200); }, render, 500 / 16));
  EXPECT_TRUE(growth::scales([&](std::size_t columns) { return table(500, columns); }, render, 200 / 16));
}

TEST(Grid, PlaceColumns) {
  ast::Row r1, r2, r3;
  ast::Cell span2;
  span2.row_span = 2;
  r1.cells = {span2, ast::Cell{}, ast::Cell{}};
  r2.cells = {ast::Cell{}, ast::Cell{}};
  ast::Cell wide;
  wide.col_span = 5;
  r3.cells = {ast::Cell{}, wide};
  std::vector<ast::Row> rows{r1, r2, r3};
  auto placed = grid::place_columns(rows, 3);
  using P = std::vector<std::pair<std::size_t, std::size_t>>;
  // Each pair is the first column and the number of columns covered. The row span keeps column 0
  // taken in the second row, so its cells start at 1. In the third row the span of 5 is cut to the
  // 2 columns left.
  EXPECT_EQ(placed[0], (P{{0, 1}, {1, 1}, {2, 1}}));
  EXPECT_EQ(placed[1], (P{{1, 1}, {2, 1}}));
  EXPECT_EQ(placed[2], (P{{0, 1}, {1, 2}}));
}

TEST(Grid, MeasureLines) {
  std::vector<std::string> lines{"one three", u8s({0x4E2D, 0x6587}) + " x", ""};
  auto [line, word] = grid::measure_lines(lines);
  // The two results may come from different words or lines: 9 is "one three", and 5 is "three",
  // the widest single word. Both are display columns, so the two wide characters count 4.
  EXPECT_EQ(line, 9u);
  EXPECT_EQ(word, 5u);
  std::vector<std::string> nbsp{"ab" + u8s({0xA0}) + "cd"};
  // The no-break space separates words here, so the widest is 2 and not the whole 5 columns.
  EXPECT_EQ(grid::measure_lines(nbsp).second, 2u);
}

TEST(Grid, ContentWidths) {
  using brenk_core::WrapMode;
  std::vector<ast::ColSpec> specs(2);
  std::vector<std::size_t> natural{5, 40}, words_{5, 12};
  // Of the 30 columns, 3 bars and 4 blanks take 7, leaving 23, a share of 11 each. The first
  // column needs only 5 and keeps that, so the second gets 23 - 5 = 18. Without wrapping, both
  // keep their widest line.
  EXPECT_EQ(grid::grid_content_widths(specs, natural, words_, {}, 2, 30, WrapMode::Auto),
            (std::vector<std::size_t>{5, 18}));
  EXPECT_EQ(grid::grid_content_widths(specs, natural, words_, {}, 2, 30, WrapMode::None),
            (std::vector<std::size_t>{5, 40}));
  // Nothing fits the share: every column gets the share or its widest word.
  std::vector<std::size_t> big{50, 60}, bigw{3, 20};
  // The share is again 23 / 2 = 11. The second column cannot go below its widest word of 20, so
  // the table may end up wider than the 30 asked for.
  EXPECT_EQ(grid::grid_content_widths(specs, big, bigw, {}, 2, 30, WrapMode::Auto),
            (std::vector<std::size_t>{11, 20}));
  // Fractions: 0.5 of 40 is 20, less 3; the column without one keeps its widest line.
  specs[0].width.width = 0.5;
  EXPECT_EQ(grid::grid_content_widths(specs, natural, words_, {}, 2, 40, WrapMode::Auto),
            (std::vector<std::size_t>{17, 40}));
  // A spanning cell over both columns raises each to S - (k-1)*floor(S/k) - 1.
  specs[1].width.width = 0.25;
  std::vector<std::pair<std::size_t, std::size_t>> spans{{0, 2}};
  std::vector<std::size_t> small{1, 1}, smallw{1, 1};
  // The fractions alone give 20 - 3 = 17 and 10 - 3 = 7. With S = 20 + 10 = 30 and k = 2 the span
  // asks for 30 - 15 - 1 = 14, which raises the second column and leaves the first.
  EXPECT_EQ(grid::grid_content_widths(specs, small, smallw, spans, 2, 40, WrapMode::Auto),
            (std::vector<std::size_t>{17, 14}));
  // Fractions too small to give a column any room are ignored.
  std::vector<ast::ColSpec> tiny(2);
  tiny[0].width.width = 0.01;
  // 0.01 of 30 is less than one column, with nothing left for the blanks and bar, so the result
  // equals the one without fractions.
  EXPECT_EQ(grid::grid_content_widths(tiny, natural, words_, {}, 2, 30, WrapMode::Auto),
            (std::vector<std::size_t>{5, 18}));
}

// ---- List markers, notes, raw passthrough, escape prefixes ----------------------------------

namespace lists = brenk_writers::common::lists;
namespace notes = brenk_writers::common::notes;
namespace common = brenk_writers::common;
using ast::ListNumberDelimiter;
using ast::ListNumberStyle;

TEST(Lists, OrderedMarkers) {
  struct Case {
    std::int64_t n;
    ListNumberStyle style;
    ListNumberDelimiter delim;
    const char* expected;
  };
  // Numbers that a style cannot write fall back to decimal digits: 0 and negatives have no
  // letters, and 4000 is past the last Roman numeral, 3999. INT64_MIN is included because negating
  // it would overflow.
  const std::vector<Case> cases = {
      {3, ListNumberStyle::LowerRoman, ListNumberDelimiter::Period, "iii."},
      {28, ListNumberStyle::UpperAlpha, ListNumberDelimiter::TwoParens, "(AB)"},
      {0, ListNumberStyle::LowerAlpha, ListNumberDelimiter::OneParen, "0)"},
      {4000, ListNumberStyle::UpperRoman, ListNumberDelimiter::DefaultDelim, "4000."},
      {7, ListNumberStyle::DefaultStyle, ListNumberDelimiter::DefaultDelim, "7."},
      {-2, ListNumberStyle::Decimal, ListNumberDelimiter::OneParen, "-2)"},
      {12, ListNumberStyle::Example, ListNumberDelimiter::TwoParens, "(12)"},
      {INT64_MIN, ListNumberStyle::LowerAlpha, ListNumberDelimiter::Period,
       "-9223372036854775808."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lists::ordered_marker(c.n, c.style, c.delim), c.expected) << c.n;
}

TEST(Lists, AlphaAndRoman) {
  // Letters count without a zero digit: 26 is "z" and 27 is "aa", so 702 = 26 * 26 + 26 is "zz"
  // and 703 starts three letters.
  const std::vector<std::pair<std::int64_t, const char*>> alpha = {
      {1, "a"}, {26, "z"}, {27, "aa"}, {28, "ab"}, {52, "az"}, {53, "ba"}, {702, "zz"}, {703, "aaa"}};
  for (auto [n, s] : alpha) EXPECT_EQ(lists::alpha(n, false), s) << n;
  // Names of up to 13 letters reach about 2.6 * 10^18, and INT64_MAX is about 9.2 * 10^18, so it
  // needs a fourteenth.
  EXPECT_EQ(lists::alpha(INT64_MAX, true).size(), 14u);
  EXPECT_EQ(lists::roman(1994, false), "mcmxciv");
  EXPECT_EQ(lists::roman(3999, true), "MMMCMXCIX");
  EXPECT_EQ(lists::roman(0, true), "0");
}

TEST(Lists, PadMarker) {
  EXPECT_EQ(lists::pad_marker("1.", 4), "1.  ");
  // The marker is 3 bytes but 2 characters, so it gets 2 blanks. Counting bytes would give one too
  // few.
  EXPECT_EQ(lists::pad_marker("\xc3\xa9.", 4), "\xc3\xa9.  ");
  // A marker longer than the width is left whole, not cut.
  EXPECT_EQ(lists::pad_marker("10.", 2), "10.");
}

TEST(Lists, JoinLoose) {
  using I = std::vector<lists::Item>;
  EXPECT_EQ(lists::join_loose(I{{true, "a"}, {false, "b"}}), "a\n\nb");
  // An empty item writes no text but still affects the separator: after a true item it turns the
  // blank line of the check above into a single line feed, while after a false item the blank line
  // stays.
  EXPECT_EQ(lists::join_loose(I{{true, "a"}, {false, ""}, {false, "b"}}), "a\nb");
  EXPECT_EQ(lists::join_loose(I{{false, "a"}, {false, ""}, {false, "b"}}), "a\n\nb");
  EXPECT_EQ(lists::join_loose(I{{false, ""}, {true, ""}}), "");
}

TEST(Notes, AppendNotes) {
  std::vector<std::string> none, two{"[^1]: x", "[^2]: y\n"};
  EXPECT_EQ(notes::append_notes("", none), "");
  // Line feeds at the end of the body and of the notes are cut, but a trailing space is kept, as
  // the last check shows. Notes are set apart by one blank line, and an empty body adds none
  // before the first.
  EXPECT_EQ(notes::append_notes("body\n\n", none), "body");
  EXPECT_EQ(notes::append_notes("body", two), "body\n\n[^1]: x\n\n[^2]: y");
  EXPECT_EQ(notes::append_notes("", two), "[^1]: x\n\n[^2]: y");
  EXPECT_EQ(notes::append_notes("a \n", none), "a ");
}

std::string first_word(const ast::Inlines& ins) {
  // The check for empty must come first, since ins[0] needs an element. Anything but a Str at the
  // start also gives an empty word.
  return ins.empty() || !ins[0].is<ast::Str>() ? "" : ins[0].as<ast::Str>().text.str();
}

// A host whose paragraphs are their first word and whose other blocks are two lines.
struct FakeHost : notes::NotesHost {
  // The "@" and the offset mark the text, so a test can tell that this method was called and not
  // render_block.
  std::string render_offset_paragraph(const ast::Inlines& ins, std::size_t offset) override {
    return "@" + std::to_string(offset) + ":" + first_word(ins);
  }
  std::string render_block(const ast::Block& b) override {
    if (auto* p = b.get_if<ast::Para>()) return first_word(p->content);
    if (auto* p = b.get_if<ast::Plain>()) return first_word(p->content);
    // Two lines, so that a test can see whether the lines after the first are indented too.
    return "code\nmore";
  }
};

TEST(Notes, NoteBodies) {
  FakeHost host;
  ast::Blocks blocks{ast::Para{words("first")}, ast::CodeBlock{}, ast::Plain{words("last")}};
  // Only the opening paragraph goes through render_offset_paragraph with the offset. Each result
  // pairs a flag with the text, and the flag is true for the closing Plain and false for the Para.
  auto offset = host.offset_note_body(blocks, 6);
  ASSERT_EQ(offset.size(), 3u);
  EXPECT_EQ(offset[0], (lists::Item{false, "@6:first"}));
  EXPECT_EQ(offset[2], (lists::Item{true, "last"}));
  auto body = host.note_body(blocks);
  EXPECT_EQ(body[0].second, "first");
  // Later blocks are indented by four blanks on every line, while the first stays unindented.
  EXPECT_EQ(body[1].second, "    code\n    more");
  EXPECT_TRUE(body[2].first);
}

TEST(Raw, Passthrough) {
  using common::RawTrim;
  // Format names match without regard to ASCII case but must match whole: "html5" is not taken for
  // "html".
  EXPECT_EQ(common::raw_passthrough("HTML", "<b>", "html", RawTrim::None), "<b>");
  EXPECT_EQ(common::raw_passthrough("html5", "<b>", "html", RawTrim::None), std::nullopt);
  // Text that is empty after trimming gives nullopt, not an empty string, so a caller need not
  // test for both.
  EXPECT_EQ(common::raw_passthrough("rtf", "\n\n", "rtf", RawTrim::AllNewlines), std::nullopt);
  EXPECT_EQ(common::raw_passthrough("rtf", "x\n\n", "rtf", RawTrim::OneNewline), "x\n");
  EXPECT_EQ(common::raw_passthrough("rtf", "x\n\n", "rtf", RawTrim::AllNewlines), "x");
  EXPECT_EQ(common::raw_passthrough("rtf", "", "rtf", RawTrim::None), std::nullopt);
  // Only ASCII letters fold.
  EXPECT_EQ(common::raw_passthrough("\xc3\x89", "x", "\xc3\xa9", RawTrim::None), std::nullopt);
}

TEST(Raw, CleanPrefix) {
  namespace eb = common::escape_bytes;
  // clean_prefix_len wants a predicate on one byte, so the lambda fixes the second argument of
  // latex. With true in its place a space ends the prefix too, as the "ab cd" check shows.
  auto latex = [](unsigned char b) { return eb::latex(b, false); };
  EXPECT_EQ(common::clean_prefix_len("plain words", latex), 11u);
  EXPECT_EQ(common::clean_prefix_len("#tag", latex), 0u);
  EXPECT_EQ(common::clean_prefix_len("ab cd", [](unsigned char b) { return eb::latex(b, true); }), 2u);
  EXPECT_EQ(common::clean_prefix_len("a.b", eb::typst), 1u);
  // Lengths are in bytes. Here the prefix stops at the first byte of the accented letter, while
  // asciidoc lets both its bytes pass and stops at the "*", so 3 + 2 = 5.
  EXPECT_EQ(common::clean_prefix_len("caf\xc3\xa9", eb::typst), 3u);
  EXPECT_EQ(common::clean_prefix_len("caf\xc3\xa9*", eb::asciidoc), 5u);
}

// ---- Slide segmentation ---------------------------------------------------------------------

namespace slides = brenk_writers::slides;

ast::Block header(std::int64_t level, std::string_view text) {
  return ast::Header{level, ast::Attr{}, words(text)};
}
ast::Block para(std::string_view text) { return ast::Para{words(text)}; }

// A compact picture of the slides: S<level>:<title> for sections, T:<title>[n] for titled
// slides and U[n] for untitled ones, n the body length.
std::string picture(const std::vector<slides::Slide>& ss) {
  std::string out;
  for (const auto& s : ss) {
    if (!out.empty()) out += ' ';
    // The heading is a pointer that is null on untitled slides, so it is tested before use.
    std::string title = s.heading ? first_word(*s.heading->inlines) : "";
    // The body length of a section is not printed, so these pictures would not show blocks that
    // land there.
    if (s.kind == slides::Slide::Kind::Section)
      out += "S" + std::to_string(s.level) + ":" + title;
    else if (s.heading)
      out += "T:" + title + "[" + std::to_string(s.body.size()) + "]";
    else
      out += "U[" + std::to_string(s.body.size()) + "]";
  }
  return out;
}

TEST(Slides, LevelAndSegments) {
  ast::Blocks deck{header(1, "A"), header(2, "S"), para("x"), header(2, "T"), para("y"),
                   header(1, "B"), header(2, "U"), para("z")};
  // The header "A" is followed by another header and "S" by a paragraph, so level 2 is the slide
  // level. Headers above it become sections, and those at it start titled slides.
  EXPECT_EQ(slides::slide_level(deck), 2);
  EXPECT_EQ(picture(slides::segment(deck, 2)), "S1:A T:S[1] T:T[1] S1:B T:U[1]");

  ast::Blocks plain{para("a"), para("b")};
  // Without headers the level is 6, and the blocks share one untitled slide.
  EXPECT_EQ(slides::slide_level(plain), 6);
  EXPECT_EQ(picture(slides::segment(plain, 6)), "U[2]");

  ast::Blocks rules{para("a"), ast::HorizontalRule{}, ast::HorizontalRule{}, para("b")};
  // A rule starts a new slide and is not part of any body. Two rules in a row leave no empty slide
  // between them.
  EXPECT_EQ(picture(slides::segment(rules, 6)), "U[1] U[1]");

  ast::Blocks back_to_back{header(2, "a"), header(2, "b"), para("p")};
  EXPECT_EQ(slides::slide_level(back_to_back), 2);
  // "a" has no content before the next header, yet it still gets a slide with an empty body.
  EXPECT_EQ(picture(slides::segment(back_to_back, 2)), "T:a[0] T:b[1]");

  ast::Blocks deeper{header(3, "c"), para("p")};
  // A header below the slide level is ordinary content, so the body holds both the header and the
  // paragraph.
  EXPECT_EQ(picture(slides::segment(deeper, 2)), "U[2]");

  EXPECT_EQ(slides::segment(ast::Blocks{ast::HorizontalRule{}}, 6).size(), 0u);
  // A header with nothing after it does not set the level, so the answer is 6, as for a deck
  // without headers.
  EXPECT_EQ(slides::slide_level(ast::Blocks{header(1, "x")}), 6);
}

}  // namespace

}  // namespace test_writer_toolkit
