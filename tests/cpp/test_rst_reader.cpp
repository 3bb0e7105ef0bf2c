// The date substitution of the reStructuredText reader: every pattern code over fixed times, and
// ISO weeks against a plain count of Thursdays and against rows from Python's isocalendar().
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "readers/rst/definitions.hpp"
#include "readers/rst/directive_options.hpp"

namespace test_rst_reader {

namespace {

using brenk_readers::rst::definitions::date_parts_from_seconds;
using brenk_readers::rst::definitions::DateParts;
using brenk_readers::rst::definitions::format_date;

// One pattern and its text at a moment given in seconds since 1970, UTC. Bars in the patterns are
// plain characters that keep the codes apart.
struct Row {
  std::int64_t seconds;
  const char* pattern;
  const char* expected;
};

// 1772694249 is 2026-03-05 07:04:09 UTC (a Thursday); 1798729200 is 2026-12-31 15:00:00;
// 1609675200 is 2021-01-03 12:00:00 (a Sunday).
const Row kRows[] = {
    {1772694249, "%Y|%y|%C|%m|%d|%e|%j", "2026|26|20|03|05| 5|064"},
    {1772694249, "%H|%k|%I|%l|%M|%S|%p|%P", "07| 7|07| 7|04|09|AM|am"},
    {1772694249, "%B|%b|%h|%A|%a|%w|%u", "March|Mar|Mar|Thursday|Thu|4|4"},
    {1772694249, "%U|%W|%V|%G|%g", "09|09|10|2026|26"},
    {1772694249, "%F|%D|%R|%T|%r", "2026-03-05|03/05/26|07:04|07:04:09|07:04:09 AM"},
    {1772694249, "a%nb%tc%%d%Qe\xC3\xA9%", "a\nb\tc%d%Qe\xC3\xA9%"},
    {1772694249, "", "2026-03-05"},
    {1798729200, "%j|%I|%l|%k|%p|%P|%r", "365|03| 3|15|PM|pm|03:00:00 PM"},
    {1798729200, "%U|%W|%V|%G|%a", "52|52|53|2026|Thu"},
    {0, "%F %I %l %r %j %e %y %C", "1970-01-01 12 12 12:00:00 AM 001  1 70 19"},
    {0, "%U|%W|%V|%G", "00|00|01|1970"},
    {1609675200, "%A|%w|%u|%U|%W|%V|%G|%g", "Sunday|0|7|01|00|53|2020|20"},
    {-5, "%F %T", "1970-01-01 00:00:00"},
};

// Besides the codes, the rows fix the edge cases. An empty pattern gives the ISO date, an unknown
// code such as %Q and a lone % at the end are copied as they stand, and a negative time is held at
// the epoch. Hour 0 shows as 12 on the twelve-hour clock. Sunday 2021-01-03 tells the week codes
// apart: %U starts weeks on Sunday and gives 01, %W starts them on Monday and gives 00, and %V
// gives week 53 of the ISO year 2020.
TEST(RstDate, EveryPatternCode) {
  for (const auto& r : kRows) {
    EXPECT_EQ(format_date(r.pattern, date_parts_from_seconds(r.seconds)), r.expected) << r.pattern;
  }
}

// Both dates test the century rule for leap years. 2000 is a leap year, so February 29 exists and
// is day 31 + 29 = 60. 2100 is not, and the time taken is the last second of its February.
// Weekdays count from Sunday as 0, which makes 2 a Tuesday.
TEST(RstDate, CivilDatesOfFixedDays) {
  DateParts p = date_parts_from_seconds(951782400);  // 2000-02-29
  EXPECT_EQ(p.year, 2000);
  EXPECT_EQ(p.month, 2);
  EXPECT_EQ(p.day, 29);
  EXPECT_EQ(p.ordinal, 60);
  EXPECT_EQ(p.weekday, 2);
  p = date_parts_from_seconds(4107542399);  // 2100-02-28 23:59:59
  EXPECT_EQ(p.day, 28);
  EXPECT_EQ(p.ordinal, 59);
  EXPECT_EQ(p.second, 59);
}

// ISO week by definition: week 1 holds the year's first Thursday.
std::pair<std::int64_t, std::int64_t> iso_by_thursdays(std::int64_t days) {
  // Day 0 was a Thursday, hence the 3. The second modulo brings a negative remainder back into 0
  // to 6.
  std::int64_t weekday = ((days + 3) % 7 + 7) % 7;  // Monday 0
  // The Thursday of the same Monday-to-Sunday week decides both the ISO year and the week. For
  // 2021-01-01, day 18628, weekday is 4 and thursday is 18627, which is 2020-12-31. Its ordinal
  // 366 gives 365 / 7 + 1 = 53, so the result is week 53 of 2020.
  std::int64_t thursday = days - weekday + 3;
  DateParts t = date_parts_from_seconds(thursday * 86400);
  return {t.year, (t.ordinal - 1) / 7 + 1};
}

// Both sides take year and ordinal from date_parts_from_seconds, so this checks the week
// arithmetic but not the calendar below it; the Python rows give an outside check. ASSERT stops at
// the first wrong day instead of reporting thousands.
TEST(RstDate, IsoWeekOfEveryDay) {
  for (std::int64_t days = 3; days < 84000; ++days) {  // 1970-01-04 to 2199
    DateParts p = date_parts_from_seconds(days * 86400);
    ASSERT_EQ(p.iso_week(), iso_by_thursdays(days)) << days;
  }
}

// The year is the ISO year, which can differ from the calendar year in the row's comment:
// 2021-01-01 belongs to 2020.
struct IsoRow {
  std::int64_t days;
  std::int64_t year;
  std::int64_t week;
};

// From Python: date.isocalendar() around the turn of each year.
const IsoRow kIsoRows[] = {
    {0, 1970, 1},  // 1970-01-01
    {2, 1970, 1},  // 1970-01-03
    {3, 1970, 1},  // 1970-01-04
    {361, 1970, 53},  // 1970-12-28
    {362, 1970, 53},  // 1970-12-29
    {364, 1970, 53},  // 1970-12-31
    {2191, 1976, 1},  // 1976-01-01
    {2193, 1976, 1},  // 1976-01-03
    {2194, 1976, 1},  // 1976-01-04
    {2553, 1976, 53},  // 1976-12-28
    {2554, 1976, 53},  // 1976-12-29
    {2556, 1976, 53},  // 1976-12-31
    {10592, 1998, 53},  // 1999-01-01
    {10594, 1998, 53},  // 1999-01-03
    {10595, 1999, 1},  // 1999-01-04
    {10953, 1999, 52},  // 1999-12-28
    {10954, 1999, 52},  // 1999-12-29
    {10956, 1999, 52},  // 1999-12-31
    {12418, 2004, 1},  // 2004-01-01
    {12420, 2004, 1},  // 2004-01-03
    {12421, 2004, 1},  // 2004-01-04
    {12780, 2004, 53},  // 2004-12-28
    {12781, 2004, 53},  // 2004-12-29
    {12783, 2004, 53},  // 2004-12-31
    {14245, 2009, 1},  // 2009-01-01
    {14247, 2009, 1},  // 2009-01-03
    {14248, 2009, 1},  // 2009-01-04
    {14606, 2009, 53},  // 2009-12-28
    {14607, 2009, 53},  // 2009-12-29
    {14609, 2009, 53},  // 2009-12-31
    {16436, 2015, 1},  // 2015-01-01
    {16438, 2015, 1},  // 2015-01-03
    {16439, 2015, 1},  // 2015-01-04
    {16797, 2015, 53},  // 2015-12-28
    {16798, 2015, 53},  // 2015-12-29
    {16800, 2015, 53},  // 2015-12-31
    {18262, 2020, 1},  // 2020-01-01
    {18264, 2020, 1},  // 2020-01-03
    {18265, 2020, 1},  // 2020-01-04
    {18624, 2020, 53},  // 2020-12-28
    {18625, 2020, 53},  // 2020-12-29
    {18627, 2020, 53},  // 2020-12-31
    {18628, 2020, 53},  // 2021-01-01
    {18630, 2020, 53},  // 2021-01-03
    {18631, 2021, 1},  // 2021-01-04
    {18989, 2021, 52},  // 2021-12-28
    {18990, 2021, 52},  // 2021-12-29
    {18992, 2021, 52},  // 2021-12-31
    {20454, 2026, 1},  // 2026-01-01
    {20456, 2026, 1},  // 2026-01-03
    {20457, 2026, 1},  // 2026-01-04
    {20815, 2026, 53},  // 2026-12-28
    {20816, 2026, 53},  // 2026-12-29
    {20818, 2026, 53},  // 2026-12-31
    {20819, 2026, 53},  // 2027-01-01
    {20821, 2026, 53},  // 2027-01-03
    {20822, 2027, 1},  // 2027-01-04
    {21180, 2027, 52},  // 2027-12-28
    {21181, 2027, 52},  // 2027-12-29
    {21183, 2027, 52},  // 2027-12-31
    {22645, 2032, 1},  // 2032-01-01
    {22647, 2032, 1},  // 2032-01-03
    {22648, 2032, 1},  // 2032-01-04
    {23007, 2032, 53},  // 2032-12-28
    {23008, 2032, 53},  // 2032-12-29
    {23010, 2032, 53},  // 2032-12-31
    {24472, 2037, 1},  // 2037-01-01
    {24474, 2037, 1},  // 2037-01-03
    {24475, 2037, 1},  // 2037-01-04
    {24833, 2037, 53},  // 2037-12-28
    {24834, 2037, 53},  // 2037-12-29
    {24836, 2037, 53},  // 2037-12-31
    {47482, 2099, 53},  // 2100-01-01
    {47484, 2099, 53},  // 2100-01-03
    {47485, 2100, 1},  // 2100-01-04
    {47843, 2100, 52},  // 2100-12-28
    {47844, 2100, 52},  // 2100-12-29
    {47846, 2100, 52},  // 2100-12-31
};

// The rows lie within four days of a year's start or end, where the ISO year and the calendar year
// can part. They also cover days 0 and 2, which the loop over every day leaves out.
TEST(RstDate, IsoWeekMatchesIsocalendar) {
  for (const auto& r : kIsoRows) {
    DateParts p = date_parts_from_seconds(r.days * 86400);
    EXPECT_EQ(p.iso_week(), std::make_pair(r.year, r.week)) << r.days;
  }
}

}  // namespace

// ---- directive options ---------------------------------------------------------------------

namespace {

namespace opt = brenk_readers::rst::options;
using brenk_readers::rst::Lines;

// A directive body is read in order: argument, option lines, then content, with a blank line
// closing the head.
TEST(RstOptions, SplitDirective) {
  Lines body{"x.png", ":alt: A", ":width: 10", "", "text"};
  auto s = opt::split_directive(body);
  EXPECT_EQ(s.argument, "x.png");
  ASSERT_EQ(s.options.size(), 2u);
  // The extra parentheses are needed because the preprocessor does not treat braces as grouping
  // and would split the macro's arguments at the comma.
  EXPECT_EQ(s.options[0], (opt::Option{"alt", "A"}));
  EXPECT_EQ(s.options[1], (opt::Option{"width", "10"}));
  EXPECT_EQ(s.content, (Lines{"text"}));

  // Without an argument the options may come first, and the first line that is not an option
  // starts the content even with no blank line before it.
  s = opt::split_directive(Lines{":class: c", "body"});
  EXPECT_EQ(s.argument, "");
  EXPECT_EQ(s.options, (opt::Options{{"class", "c"}}));
  EXPECT_EQ(s.content, (Lines{"body"}));

  // A blank first line closes the head at once, so what looks like an option is content.
  s = opt::split_directive(Lines{"", ":class: c"});
  EXPECT_EQ(s.argument, "");
  EXPECT_TRUE(s.options.empty());
  EXPECT_EQ(s.content, (Lines{":class: c"}));

  s = opt::split_directive(Lines{"first", "second"});
  EXPECT_EQ(s.argument, "first");
  EXPECT_EQ(s.content, (Lines{"second"}));

  EXPECT_EQ(opt::directive_content(Lines{":a: b", "", "x"}), (Lines{"x"}));
  // directive_content takes no argument: a plain first line is already content, and an option-like
  // line after it stays text.
  EXPECT_EQ(opt::directive_content(Lines{"x", ":a: b"}), (Lines{"x", ":a: b"}));
}

TEST(RstOptions, Capitalize) {
  EXPECT_EQ(opt::capitalize("note"), "Note");
  // The sharp s has a two-letter capital, so the result can have more characters than the input.
  EXPECT_EQ(opt::capitalize("\xC3\x9F"), "SS");
  EXPECT_EQ(opt::capitalize(""), "");
}

// A count that is missing, negative, followed by other characters or too large comes back as 0, so
// a caller cannot tell these cases from a written 0. 4294967296 is 2^32, one more than 32 unsigned
// bits can hold.
TEST(RstOptions, CountsAndWidths) {
  EXPECT_EQ(opt::directive_count({{"n", "+3"}}, "n"), 3u);
  EXPECT_EQ(opt::directive_count({{"n", "3a"}}, "n"), 0u);
  EXPECT_EQ(opt::directive_count({{"n", "-1"}}, "n"), 0u);
  EXPECT_EQ(opt::directive_count({{"n", "4294967296"}}, "n"), 0u);
  EXPECT_EQ(opt::directive_count({}, "n"), 0u);
  EXPECT_EQ(opt::directive_widths({{"widths", "1 1 2"}}), (std::vector<double>{0.25, 0.25, 0.5}));
  // Widths are shares of their sum. The x is dropped before summing, so 1 and 3 become 1/4 and
  // 3/4, and the result has fewer entries than the option had items.
  EXPECT_EQ(opt::directive_widths({{"widths", "1, x, 3"}}), (std::vector<double>{0.25, 0.75}));
  // A zero sum cannot be divided by, "auto" holds no numbers and 1e999 overflows a double; each
  // gives no widths at all.
  EXPECT_FALSE(opt::directive_widths({{"widths", "0 0"}}));
  EXPECT_FALSE(opt::directive_widths({{"widths", "auto"}}));
  EXPECT_FALSE(opt::directive_widths({{"widths", "1 1e999"}}));
}

TEST(RstOptions, Csv) {
  using Rows = std::vector<std::vector<std::string>>;
  // Spaces around a cell are dropped, even before an opening quote. Inside quotes a comma is text
  // and a doubled quote stands for one. The blank line adds no row.
  EXPECT_EQ(opt::parse_csv("a, \"b \"\"c\"\", d\" , e\n\n"), (Rows{{"a", "b \"c\", d", "e"}}));
  // A comma at the very end of the text opens no further cell, but with a line break after it, as
  // in the next check, it leaves an empty one.
  EXPECT_EQ(opt::parse_csv("x,y,"), (Rows{{"x", "y"}}));
  EXPECT_EQ(opt::parse_csv("x,y,\n"), (Rows{{"x", "y", ""}}));
  // A quote that is never closed takes in the rest of the text, line breaks included.
  EXPECT_EQ(opt::parse_csv("\"open, never closed\nstill"), (Rows{{"open, never closed\nstill"}}));
}

TEST(RstOptions, ClassesAndAttributes) {
  // The language comes first, then numberLines, then the words of the class option. None of these
  // options is left behind as an attribute.
  auto a = opt::code_attr("ruby", {{"number-lines", ""}, {"class", "a b"}});
  EXPECT_EQ(a.classes, (std::vector<std::string>{"ruby", "numberLines", "a", "b"}));
  EXPECT_TRUE(a.attrs.empty());
  EXPECT_EQ(opt::image_classes({{"class", "a b"}, {"align", "center"}}),
            (std::vector<std::string>{"a", "b", "align-center"}));
  // A blank align adds no class, so no bare "align-" appears.
  EXPECT_EQ(opt::image_classes({{"class", "a b"}, {"align", " "}}), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(opt::figure_attr({{"figclass", "f"}, {"class", "c"}}).classes, (std::vector<std::string>{"f", "c"}));
  // A line of spaces separates groups just as an empty one does, and blank lines at either end
  // make no empty group.
  EXPECT_EQ(opt::blank_separated(Lines{"", "a", "b", "  ", "c", ""}), (std::vector<std::string>{"a\nb", "c"}));
}

// A block has room for one id, so further names need carriers. A heading takes the last name
// itself, which replaces "old", and holds the others as spans in its content, the latest first. A
// paragraph has no id and is wrapped in one Div for each name, the first name outermost.
TEST(RstOptions, AttachTargets) {
  namespace ast = brenk_ast::ast;
  ast::Blocks hs;
  hs.push_back(ast::Header{1, ast::Attr{"old", {}, {}}, {}});
  auto out = opt::attach_targets(std::move(hs), {"a", "b", "c"});
  // h refers into out, so it must not be used once out is assigned again for the paragraph case.
  const auto& h = out[0].as<ast::Header>();
  EXPECT_EQ(h.attr->id, "c");
  ASSERT_EQ(h.content.size(), 2u);
  EXPECT_EQ(h.content[0].as<ast::Span>().attr->id, "b");
  EXPECT_EQ(h.content[1].as<ast::Span>().attr->id, "a");
  ast::Blocks ps;
  ps.push_back(ast::Para{});
  out = opt::attach_targets(std::move(ps), {"a", "b"});
  EXPECT_EQ(out[0].as<ast::Div>().attr->id, "a");
  EXPECT_EQ(out[0].as<ast::Div>().content[0].as<ast::Div>().attr->id, "b");
}

}  // namespace

}  // namespace test_rst_reader
