// Internals of the Markdown reader and the reader toolkit that convert() cannot reach directly.
#include <gtest/gtest.h>

#include "readers/commonmark/attr.hpp"
#include "readers/commonmark/block.hpp"
#include "readers/commonmark/cursor.hpp"
#include "readers/commonmark/html_scan.hpp"
#include "readers/commonmark/postprocess.hpp"
#include "readers/commonmark/reader.hpp"
#include "readers/commonmark/scan.hpp"
#include "readers/emoji.hpp"
#include "base/text/entities.hpp"
#include "readers/heading_ids.hpp"
#include "readers/inline_scan.hpp"
#include "readers/inline_text.hpp"
#include "readers/numeric.hpp"
#include "readers/roman.hpp"
#include "base/text/smart_fold.hpp"
#include "readers/tabs.hpp"
#include "readers/transliterate.hpp"
#include "readers/url_schemes.hpp"
#include "base/text/utf8.hpp"

namespace test_markdown_toolkit {

namespace {

namespace ast = brenk_ast::ast;
namespace cm = brenk_readers::commonmark;
using brenk_base::utf8::to_chars;

// Reads one reference from the start of s and requires it to use up the whole input; the second
// member of the result is the end index, counted in code points because chars holds code points
// and not bytes. A failed read comes back as nullopt, so callers can compare against it directly.
// EXPECT is needed here: the ASSERT macros return void and would not compile in a function that
// returns a value.
std::optional<std::string> ref(std::string_view s, bool hex = true) {
  auto chars = to_chars(s);
  auto r = brenk_base::entities::read_reference(chars, 0, chars.size(), hex);
  if (!r) return std::nullopt;
  EXPECT_EQ(r->second, chars.size());
  return r->first;
}

TEST(MarkdownToolkit, CharacterReferences) {
  EXPECT_EQ(ref("&amp;"), "&");
  EXPECT_EQ(ref("&amp"), std::nullopt);
  EXPECT_EQ(ref("&#0;"), "\xEF\xBF\xBD");
  EXPECT_EQ(ref("&#x110000;"), "\xEF\xBF\xBD");
  // 4294967296 is 2^32. Wrapped to 32 bits it would become 0 and yield U+FFFD like the case of
  // zero above, so nullopt proves that the overflow is noticed.
  EXPECT_EQ(ref("&#4294967296;"), std::nullopt);
  EXPECT_EQ(ref("&#xE9;", false), std::nullopt);
  EXPECT_EQ(ref("&#xE9;"), "\xC3\xA9");
  // One name may stand for two code points, here U+2242 followed by the combining U+0338.
  EXPECT_EQ(ref("&NotEqualTilde;"), "\xE2\x89\x82\xCC\xB8");
  // Names are matched with their case: AMP is an entry of its own, and Amp does not fall back to
  // it.
  EXPECT_EQ(brenk_base::entities::lookup_named("AMP"), "&");
  EXPECT_EQ(brenk_base::entities::lookup_named("Amp"), std::nullopt);
  EXPECT_EQ(brenk_base::entities::lookup_named("zwnj"), "\xE2\x80\x8C");
  // The scanner of the Markdown reader bounds names and digits.
  EXPECT_EQ(cm::scan::scan_entity("&#1234567;", 0).has_value(), true);
  // Seven decimal digits pass and eight fail, while seven hexadecimal digits are already too many.
  EXPECT_EQ(cm::scan::scan_entity("&#12345678;", 0), std::nullopt);
  EXPECT_EQ(cm::scan::scan_entity("&#x1234567;", 0), std::nullopt);
  // Backslash escapes and references are resolved in one pass from the left: an escaped backslash
  // gives a backslash, an escaped star gives a star, and &amp; gives &. The escaped & then stands
  // for itself, so the "amp;" after it stays as text.
  EXPECT_EQ(cm::scan::unescape_string("\\\\\\*&amp;\\&amp;"), "\\*&&amp;");
}

TEST(MarkdownToolkit, EmojiSchemesRoman) {
  using brenk_readers::emoji::lookup;
  EXPECT_EQ(lookup("smile"), "\xF0\x9F\x98\x84");
  EXPECT_EQ(lookup("Smile"), std::nullopt);
  EXPECT_EQ(lookup("+1"), "\xF0\x9F\x91\x8D");
  using brenk_readers::url_schemes::is_scheme;
  EXPECT_TRUE(is_scheme("https"));
  EXPECT_FALSE(is_scheme("HTTPS"));
  EXPECT_TRUE(is_scheme("z39.50s"));
  using namespace brenk_readers::roman;
  EXPECT_EQ(roman_value_strict("xiv"), 14u);
  EXPECT_EQ(roman_value_strict("MCMXCIX"), 1999u);
  // The strict reading still admits four equal additive letters, so iiii is 4 and dcccc is 900.
  EXPECT_EQ(roman_value_strict("iiii"), 4u);
  EXPECT_EQ(roman_value_strict("dcccc"), 900u);
  EXPECT_EQ(roman_value_strict("MMXXIV"), 2024u);
  // Five equal letters, a doubled v, the subtractive pairs xm, il and ic, and the empty string are
  // all refused; the streamed value tells which one failed.
  for (auto bad : {"iiiii", "vv", "xm", "il", "", "ic"}) EXPECT_EQ(roman_value_strict(bad), std::nullopt) << bad;
  EXPECT_EQ(roman_value_loose_forward("ic"), 99u);
  EXPECT_EQ(roman_value_loose_forward("abc"), std::nullopt);
  EXPECT_EQ(roman_value_loose_reverse("ic"), 99u);
  // The two loose readings agree on ic (100 - 1 = 99) but part on iix: forward gives 1 + 9 = 10,
  // reverse gives 10 - 1 - 1 = 8. They cannot be swapped for each other.
  EXPECT_EQ(roman_value_loose_forward("iix"), 10u);
  EXPECT_EQ(roman_value_loose_reverse("iix"), 8u);
}

TEST(MarkdownToolkit, SmartFold) {
  using namespace brenk_base::smart_fold;
  // nullopt stands for a missing neighbour at the edge of the text. It counts as white space and
  // not as punctuation, which the flanking checks below depend on.
  EXPECT_FALSE(is_punct_opt(std::nullopt));
  EXPECT_TRUE(is_punct_opt(U'!'));
  EXPECT_TRUE(is_punct_opt(U'\u20AC'));
  EXPECT_FALSE(is_punct_opt(U'\u00E9'));
  EXPECT_FALSE(is_punct_opt(U'\u00A0'));
  EXPECT_TRUE(is_ws_opt(std::nullopt));
  EXPECT_TRUE(is_ws_opt(U'\u3000'));
  // The index is that of the delimiter in code points. The decoded text is kept in a local so that
  // it lives through the call.
  auto lf = [](std::string_view s, std::size_t i) { auto c = to_chars(s); return left_flanking(c, i); };
  EXPECT_TRUE(lf("a*b", 1));
  EXPECT_FALSE(lf("a *", 2));
  // Punctuation after the star makes it left-flanking only if white space or punctuation stands
  // before it: the letter a fails here, the space in the next case passes.
  EXPECT_FALSE(lf("a*.", 1));
  EXPECT_TRUE(lf(" *.", 1));
  auto cq = [](std::string_view s, std::size_t i, char32_t q) { auto c = to_chars(s); return can_close_quote(c, i, q); };
  // An apostrophe between two letters does not close a quotation, one between a letter and a space
  // does, and a quote with nothing before it cannot.
  EXPECT_FALSE(cq("don't", 3, U'\''));
  EXPECT_TRUE(cq("dogs' ", 4, U'\''));
  EXPECT_FALSE(cq("\"a", 0, U'"'));
  EXPECT_EQ(fold_ellipsis_run(2), "..");
  EXPECT_EQ(fold_ellipsis_run(3), "\u2026");
  // Each three dots become one ellipsis and the rest stay dots: 7 = 3 + 3 + 1.
  EXPECT_EQ(fold_ellipsis_run(7), "\u2026\u2026.");
  EXPECT_EQ(fold_dash_run_greedy(2), "\u2013");
  // The greedy fold takes threes first and leaves a single hyphen over: 4 = 3 + 1. The fold by
  // thirds below avoids such a leftover.
  EXPECT_EQ(fold_dash_run_greedy(4), "\u2014-");
  EXPECT_EQ(fold_dash_run_thirds(6), "\u2014\u2014");
  // A length divisible by three gives em dashes alone, as 6 does; otherwise an even length gives
  // en dashes alone, so 10 is five of them. What remains mixes both: 11 = 3 + 3 + 3 + 2 and 7 = 3
  // + 2 + 2.
  EXPECT_EQ(fold_dash_run_thirds(10), "\u2013\u2013\u2013\u2013\u2013");
  EXPECT_EQ(fold_dash_run_thirds(11), "\u2014\u2014\u2014\u2013");
  EXPECT_EQ(fold_dash_run_thirds(7), "\u2014\u2013\u2013");
}

TEST(MarkdownToolkit, TransliterationNumbersText) {
  using namespace brenk_readers::transliterate;
  EXPECT_EQ(fold_to_ascii("\u00C6r\u00F8 \u0132"), "r ");
  EXPECT_EQ(docx_asciify("\u00C6r\u00F8 \u0132"), "ro ");
  EXPECT_EQ(fold_to_ascii("\u01C4"), "");
  EXPECT_EQ(fold_to_ascii("\u0131"), "i");
  EXPECT_EQ(transliterate_ascii("\u0131"), "");
  EXPECT_EQ(transliterate_ascii("\u212A"), "k");
  EXPECT_EQ(rst_asciify("\u1E0A\u1E0D"), "d");
  EXPECT_EQ(docx_asciify("\u0141\u00F3d\u017A"), "lodz");
  // An accented capital comes out in lower case, while a plain ASCII capital passes through
  // unchanged, as the next case shows.
  EXPECT_EQ(fold_to_ascii("\u00C9mile"), "emile");
  EXPECT_EQ(fold_to_ascii("EMILE"), "EMILE");

  using brenk_readers::numeric::general_decimal;
  EXPECT_EQ(general_decimal(0.1), "0.1");
  // Plain notation is used from 0.1 up to but not including 10^7. Outside that range the number
  // gets a mantissa and an exponent, and both forms keep at least one digit after the point.
  EXPECT_EQ(general_decimal(0.05), "5.0e-2");
  EXPECT_EQ(general_decimal(1e7), "1.0e7");
  EXPECT_EQ(general_decimal(9999999), "9999999.0");
  EXPECT_EQ(general_decimal(-2.5), "-2.5");
  EXPECT_EQ(general_decimal(1.25e7), "1.25e7");
  EXPECT_EQ(general_decimal(12.5), "12.5");
  EXPECT_EQ(general_decimal(100), "100.0");
  EXPECT_EQ(general_decimal(1.0 / 0.0), "0.0");

  // A run of spaces or newlines becomes one Space, and runs at either end leave no node.
  ast::Inlines words = brenk_readers::inline_text::words_to_inlines("  a  b\nc ");
  ast::Inlines expected{ast::Str{"a"}, ast::Space{}, ast::Str{"b"}, ast::Space{}, ast::Str{"c"}};
  EXPECT_EQ(words, expected);
  EXPECT_TRUE(brenk_readers::inline_text::words_to_inlines(" \n ").empty());

  using brenk_readers::tabs::expand_tabs;
  EXPECT_EQ(expand_tabs("a\tb", 4), "a   b");
  EXPECT_EQ(expand_tabs("\t", 8), "        ");
  // A newline takes up a column and does not restart the count: a, b, newline, c and d fill five
  // columns, so the tab adds three spaces to reach column 8.
  EXPECT_EQ(expand_tabs("ab\ncd\te", 4), "ab\ncd   e");
}

TEST(MarkdownToolkit, MathSpans) {
  using namespace brenk_readers::inline_scan;
  EXPECT_EQ(scan_inline_math_bytes("$ x$", 0), std::nullopt);
  EXPECT_EQ(scan_inline_math_bytes("$x $", 0), std::nullopt);
  EXPECT_EQ(scan_inline_math_bytes("$5 and $6", 0), std::nullopt);
  // The second dollar cannot close because a digit follows it, and the scan gives up there; going
  // on to the last dollar would have given "a$1".
  EXPECT_EQ(scan_inline_math_bytes("$a$1$", 0), std::nullopt);
  auto r = scan_inline_math_bytes("$a\\$b$", 0);
  ASSERT_TRUE(r);
  // An escaped dollar does not close the span, and its backslash stays in the content. In the next
  // case the backslash is itself escaped, so the dollar after it does close.
  EXPECT_EQ(r->first, "a\\$b");
  r = scan_inline_math_bytes("$a\\\\$", 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, "a\\\\");
  r = scan_inline_math_bytes("$\xC3\xA9$", 0);
  ASSERT_TRUE(r);
  // The second member is the offset just past the closing dollar, in bytes: 1 + 2 + 1 = 4. The
  // scan over code points at the end of this test gives 3 for the same text.
  EXPECT_EQ(r->second, 4u);
  EXPECT_EQ(scan_inline_math_bytes("$a\xC2\xA0$", 0), std::nullopt);
  auto d = scan_display_math_bytes("$$ x $$", 0);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->first, " x ");
  d = scan_display_math_bytes("$$$$", 0);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->first, "");
  EXPECT_EQ(d->second, 4u);
  EXPECT_EQ(scan_display_math_bytes("$$x", 0), std::nullopt);
  EXPECT_EQ(scan_display_math_bytes("$$", 0), std::nullopt);
  // The last argument is the number of backslashes that make up each delimiter. Inline content is
  // trimmed, whereas display content keeps its spaces.
  auto b = scan_backslash_math_bytes("\\( x \\)", 0, 1);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->content, "x");
  EXPECT_FALSE(b->display);
  b = scan_backslash_math_bytes("\\[ x \\]", 0, 1);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->content, " x ");
  EXPECT_EQ(scan_backslash_math_bytes("\\(\\)", 0, 1), std::nullopt);
  // The two backslashes pair up as an escape, so the parenthesis after them is plain text and the
  // span never closes.
  EXPECT_EQ(scan_backslash_math_bytes("\\(a\\\\)", 0, 1), std::nullopt);
  // Three backslashes stand before the closing parenthesis: the last two belong to the delimiter
  // and the first stays in the content.
  b = scan_backslash_math_bytes("\\\\(a\\\\\\)", 0, 2);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->content, "a\\");
  auto chars = to_chars("$\xC3\xA9$");
  auto c = scan_inline_math(chars, 0);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->second, 3u);
}

TEST(MarkdownReader, ListMarkers) {
  using cm::cursor::Cursor;
  auto marker = [](std::string_view line, bool fancy = true, bool example = true, bool hash = false) {
    return Cursor(line).list_marker_at(fancy, example, hash);
  };
  auto m = marker("1.");
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->empty);
  EXPECT_FALSE(marker("1.x"));
  m = marker("123456789. x");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start, 123456789);
  // A number may have nine digits at most; the tenth makes the line no marker at all.
  EXPECT_FALSE(marker("1234567890. x"));
  EXPECT_EQ(marker("i. x")->style, ast::ListNumberStyle::LowerRoman);
  EXPECT_EQ(marker("v. x")->style, ast::ListNumberStyle::LowerAlpha);
  // A lone v is read as the 22nd letter and not as the numeral five, while a lone i is read as
  // Roman. Longer numerals such as iv are Roman.
  EXPECT_EQ(marker("v. x")->start, 22);
  EXPECT_EQ(marker("iv. x")->start, 4);
  EXPECT_FALSE(marker("ab. x"));
  // A single capital with a period needs two spaces after it, as the next case has.
  EXPECT_FALSE(marker("I. x"));
  EXPECT_EQ(marker("I.  x")->style, ast::ListNumberStyle::UpperRoman);
  // A line that is a thematic break is not a list marker. Plus signs cannot form a break, so "+ +
  // +" remains a bullet.
  EXPECT_FALSE(marker("- - -"));
  EXPECT_FALSE(marker("***"));
  EXPECT_EQ(marker("+ + +")->marker, '+');
  EXPECT_TRUE(marker("(@) x"));
  EXPECT_EQ(marker("(@good) x")->label, "good");
  EXPECT_TRUE(marker("@good. x"));
  EXPECT_TRUE(marker("@good) x"));
  EXPECT_FALSE(marker("(@)x"));
  EXPECT_FALSE(marker("(@bad label) x"));
  EXPECT_FALSE(marker("#. x", false, false, false));
  EXPECT_TRUE(marker("#. x", false, false, true));
  // The hash flag admits the "#." form alone; the form in parentheses needs fancy lists, which
  // accept it even with the hash flag off.
  EXPECT_FALSE(marker("(#) x", false, false, true));
  EXPECT_TRUE(marker("(#) x", true, false, false));
  EXPECT_EQ(Cursor(":").definition_marker_at(), cm::cursor::DefinitionMarker::Empty);
  EXPECT_EQ(Cursor(":x").definition_marker_at(), cm::cursor::DefinitionMarker::None);
  // The result is the heading level, 1 for equals signs and 2 for hyphens. Spaces may surround the
  // run but not split it.
  EXPECT_EQ(Cursor("===").setext_underline(), 1);
  EXPECT_EQ(Cursor("  ---  ").setext_underline(), 2);
  EXPECT_EQ(Cursor("= =").setext_underline(), std::nullopt);
}

TEST(MarkdownReader, HtmlScanners) {
  using namespace cm::html_block;
  // The numbers are the start conditions of CommonMark HTML blocks. The flag tells whether
  // condition 7, a complete tag of any other name, may apply; the named block tags here match
  // without it, even when the tag is cut off by the end of the line.
  for (auto s : {"<div>", "<DIV class=x>", "</div>", "<div/>", "<div"}) EXPECT_EQ(classify(s, false), 6) << s;
  EXPECT_EQ(classify("<divx>", false), std::nullopt);
  EXPECT_EQ(classify("<divx>", true), 7);
  EXPECT_EQ(classify("<!-- c -->", false), 2);
  EXPECT_EQ(classify("<?php", false), 3);
  EXPECT_EQ(classify("<!DOCTYPE html>", false), 4);
  EXPECT_EQ(classify("<![CDATA[x", false), 5);
  EXPECT_EQ(classify("<Script type=x>", false), 1);
  EXPECT_EQ(classify("<!1", true), std::nullopt);
  // The name must match as a whole, so this is not taken for a pre tag of condition 1.
  EXPECT_EQ(classify("<prefix>", true), 7);
  // Condition 7 requires that nothing but white space follows the tag on its line.
  EXPECT_EQ(classify("<span> text", true), std::nullopt);
  EXPECT_EQ(classify("<a href='x' title='y' data-z>", true), 7);
  EXPECT_FALSE(scan_complete_tag("<a href='x>").first);
  EXPECT_TRUE(closes(1, "text </SCRIPT> more"));
  // A block of condition 6 ends at a blank line, so its own closing tag does not end it.
  EXPECT_FALSE(closes(6, "</div>"));
  using namespace cm::html_element;
  auto tag = parse_open_tag("<div id=a id=b class='x y' class=z data-k=v>");
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->name, "div");
  // Repeated attributes are settled in opposite ways: the last id wins, but the first class list
  // stays and z is ignored.
  EXPECT_EQ(tag->attributes.id, "b");
  EXPECT_EQ(tag->attributes.classes, (std::vector<std::string>{"x", "y"}));
  ASSERT_EQ(tag->attributes.attrs.size(), 1u);
  EXPECT_FALSE(tag->self_closing);
  EXPECT_TRUE(parse_open_tag("<Div/>")->self_closing);
  EXPECT_FALSE(parse_open_tag("<span>"));
  // The scan starts inside one open div. The inner tag raises the depth to 2, its close returns it
  // to 1, and the last close, which ends at byte 22, brings it to 0. A self-closing div leaves the
  // depth as it is.
  auto s = scan_depth("a <div>b</div> c</div>", "div", 1);
  EXPECT_TRUE(s.closed);
  EXPECT_EQ(s.end, 22u);
  EXPECT_TRUE(scan_depth("<div/></div>", "div", 1).closed);
  EXPECT_TRUE(scan_depth("</DIV >", "div", 1).closed);
  EXPECT_TRUE(parse_close_tag("</table>").first);
  EXPECT_FALSE(parse_close_tag("</span>").first);
}

TEST(MarkdownReader, PostProcessing) {
  using namespace cm::postprocess;
  brenk_core::extensions::Extensions none;
  brenk_core::extensions::Extensions attrs;
  attrs.set(brenk_core::extensions::Extension::fenced_code_attributes);
  EXPECT_TRUE(fence_attr("", attrs).empty());
  EXPECT_EQ(fence_attr("  ruby  ", none).classes, std::vector<std::string>{"ruby"});
  // The first word names the language, and the braces after it add no class.
  EXPECT_EQ(fence_attr("lua {.numberLines}", attrs).classes, std::vector<std::string>{"lua"});
  auto a = fence_attr("{#x .c k=v}", attrs);
  EXPECT_EQ(a.id, "x");
  EXPECT_EQ(a.classes, std::vector<std::string>{"c"});
  // Text after the braces means they are not read as attributes, so the info string falls back to
  // its first word, just as without the extension.
  EXPECT_EQ(fence_attr("{#x .c} trailing", attrs).classes, std::vector<std::string>{"{#x"});
  EXPECT_EQ(fence_attr("{#x .c}", none).classes, std::vector<std::string>{"{#x"});
  EXPECT_EQ(raw_block_format("{=latex}"), "latex");
  EXPECT_EQ(raw_block_format("{ =LaTeX }"), "LaTeX");
  EXPECT_EQ(raw_block_format("=latex"), std::nullopt);
  // Space is allowed just inside the braces but not between the equals sign and the format name.
  EXPECT_EQ(raw_block_format("{= html}"), std::nullopt);
  EXPECT_EQ(raw_block_format("{=ht ml}"), std::nullopt);
  // An empty name is still a match and differs from nullopt, which means that the line does not
  // open with this command.
  EXPECT_EQ(raw_tex_env_name("\\begin{}", "begin"), "");
  EXPECT_EQ(raw_tex_env_name("\\begin {align*}x", "begin"), "align*");
  EXPECT_EQ(raw_tex_env_name("\\end{equation}", "begin"), std::nullopt);
  EXPECT_EQ(raw_tex_env_name("\\beginx{a}", "begin"), std::nullopt);
}

TEST(MarkdownReader, OrderedContinuation) {
  using cm::postprocess::continues_ordered;
  using cm::cursor::Cursor;
  using S = ast::ListNumberStyle;
  // The optional is dereferenced unchecked, so each line passed in must hold a valid marker.
  auto m = [](std::string_view line) { return *Cursor(line).list_marker_at(true, true, false); };
  EXPECT_TRUE(continues_ordered(S::LowerRoman, m("ii. x")));
  // Alone, this marker reads as the letter v, yet it continues a Roman list because v is also a
  // numeral. Likewise "i." reads as Roman but continues an alphabetic list as a single letter,
  // which "ii." cannot.
  EXPECT_TRUE(continues_ordered(S::LowerRoman, m("v. x")));
  EXPECT_FALSE(continues_ordered(S::LowerRoman, m("b. x")));
  EXPECT_TRUE(continues_ordered(S::LowerAlpha, m("i. x")));
  EXPECT_FALSE(continues_ordered(S::LowerAlpha, m("ii. x")));
  EXPECT_FALSE(continues_ordered(S::UpperAlpha, m("b. x")));
  EXPECT_FALSE(continues_ordered(S::DefaultStyle, m("1. x")));
  EXPECT_TRUE(continues_ordered(S::Example, m("(@) x")));
}

TEST(MarkdownReader, FenceCloseStaircase) {
  // Lines that could close a fence, asked "is there a close of at least n after line i".
  cm::block::CloseStaircase s;
  // Each pair is a line and its fence length, added in rising line order.
  s.add(2, 3);
  s.add(5, 5);
  s.add(7, 3);
  s.add(9, 4);
  EXPECT_TRUE(s.any_after(0, 5));
  EXPECT_TRUE(s.any_after(4, 5));
  EXPECT_FALSE(s.any_after(5, 5));
  EXPECT_TRUE(s.any_after(5, 4));
  EXPECT_TRUE(s.any_after(8, 4));
  EXPECT_FALSE(s.any_after(9, 3));
  EXPECT_FALSE(s.any_after(6, 6));
}

TEST(MarkdownReader, AttributeBlocks) {
  using cm::attr::parse_attributes_bytes_with;
  auto r = parse_attributes_bytes_with("{#id .a .b k=\"v w\" j=x}", 0, true);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first.id, "id");
  EXPECT_EQ(r->first.classes, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(r->first.attrs.size(), 2u);
  EXPECT_EQ(r->first.attrs[0].second, "v w");
  EXPECT_FALSE(parse_attributes_bytes_with("{k}", 0, true));
  EXPECT_FALSE(parse_attributes_bytes_with("{k =v}", 0, true));
  EXPECT_EQ(parse_attributes_bytes_with("{k=}", 0, true)->first.attrs[0].second, "");
  EXPECT_EQ(parse_attributes_bytes_with("{k=\"a\\\"b\"}", 0, true)->first.attrs[0].second, "a\"b");
  EXPECT_FALSE(parse_attributes_bytes_with("{#a", 0, true));
  // Empty braces are a successful parse with nothing in it, unlike the unclosed block above, which
  // fails.
  EXPECT_TRUE(parse_attributes_bytes_with("{}", 0, true)->first.empty());
  // The last argument picks the winner among repeated ids: true takes the last, false the first.
  EXPECT_EQ(parse_attributes_bytes_with("{#a #b}", 0, true)->first.id, "b");
  EXPECT_EQ(parse_attributes_bytes_with("{#a #b}", 0, false)->first.id, "a");
  ast::Attr acc = parse_attributes_bytes_with("{#a .x}", 0, true)->first;
  // Merging keeps the id already present and appends the new classes.
  cm::attr::merge(acc, parse_attributes_bytes_with("{#b .y}", 0, true)->first);
  EXPECT_EQ(acc.id, "a");
  EXPECT_EQ(acc.classes, (std::vector<std::string>{"x", "y"}));
}

TEST(MarkdownReader, ReferenceDefinitions) {
  using namespace cm::scan;
  EXPECT_EQ(normalize_label("  Foo\n  BAR "), "foo bar");
  // The literal is split because a hex escape runs on over any hex digits that follow, and B and E
  // are such digits.
  EXPECT_EQ(normalize_label("\xC3\x9C" "BER"), "\xC3\xBC" "ber");
  EXPECT_EQ(normalize_label("SS"), normalize_label("\xC3\x9F"));
  auto d = parse_link_reference_definition("[Foo Bar]: /url \"title\"\nrest", false);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->label, "foo bar");
  EXPECT_EQ(d->def.destination, "/url");
  EXPECT_EQ(d->def.title, "title");
  // The offset is just past the newline: 10 bytes for the label and colon, 1 + 4 for the
  // destination, 1 + 7 for the title and 1 for the newline.
  EXPECT_EQ(d->rest, 24u);
  // Angle brackets state an empty destination explicitly; without them, as in the next case, there
  // is no definition.
  EXPECT_EQ(parse_link_reference_definition("[a]: <>", false)->def.destination, "");
  EXPECT_FALSE(parse_link_reference_definition("[a]:", false));
  EXPECT_FALSE(parse_link_reference_definition("[a]:\n\n/u", false));
  EXPECT_EQ(parse_link_reference_definition("[a]: /u(b(c))", false)->def.destination, "/u(b(c))");
  // A title followed by text on its line: taken without the title, or not at all.
  auto t = parse_link_reference_definition("[a]: /u\n\"t\" x", false);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->def.title, "");
  // 8 is the start of the second line, so the quoted text is left over as ordinary content. In the
  // next case the title shares the line of the destination and there is no earlier line end to
  // stop at.
  EXPECT_EQ(t->rest, 8u);
  EXPECT_FALSE(parse_link_reference_definition("[a]: /u \"t\" x", false));
  // Markdown mode: spaces become one space, a lone title makes an empty destination.
  EXPECT_EQ(parse_link_reference_definition("[a]: /my url\\ x", true)->def.destination, "/my url x");
  auto m = parse_link_reference_definition("[a]: \"only title\"", true);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->def.destination, "");
  EXPECT_EQ(m->def.title, "only title");
  EXPECT_EQ(parse_abbreviation_definition("*[HTML]: Hyper\nnext"), 15u);
  EXPECT_FALSE(parse_abbreviation_definition("*[HTML] x"));
}

TEST(MarkdownReader, IdRegistry) {
  brenk_readers::heading_ids::IdRegistry r;
  // The result tells whether the id was already taken, so the second call returns true.
  EXPECT_FALSE(r.reserve_native("a"));
  EXPECT_TRUE(r.reserve_native("a"));
  EXPECT_EQ(r.assign_with_separator("a", '-'), "a-1");
  EXPECT_EQ(r.assign_with_separator("x", '-'), "x");
  // Each separator is numbered on its own, so x_1 does not use up x-1.
  EXPECT_EQ(r.assign_with_separator("x", '_'), "x_1");
  EXPECT_EQ(r.assign_with_separator("x", '-'), "x-1");
  EXPECT_EQ(r.assign_with_separator("", '-'), "section");
  EXPECT_EQ(r.assign_with_separator("", '-'), "section-1");
  brenk_readers::heading_ids::IdRegistry s;
  EXPECT_EQ(s.assign_with_separator("x-1", '-'), "x-1");
  EXPECT_EQ(s.assign_with_separator("x", '-'), "x");
  // The first candidate x-1 was handed out before as an id of its own, so numbering moves on to
  // x-2.
  EXPECT_EQ(s.assign_with_separator("x", '-'), "x-2");
  EXPECT_EQ(s.assign_with_separator("x", '-'), "x-3");
}

TEST(MarkdownReader, IdRegistryGithubNumbering) {
  // Enough slugs for the table to grow several times; each repeat is numbered from one.
  brenk_readers::heading_ids::IdRegistry r;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 300; ++i) {
      std::string want = "heading-" + std::to_string(i);
      if (round > 0) want += "-" + std::to_string(round);
      EXPECT_EQ(r.assign(true, "Heading " + std::to_string(i)), want);
    }
  }
  EXPECT_EQ(r.assign(true, "A b"), "a-b");
  EXPECT_EQ(r.assign(true, "a-b"), "a-b-1");
  EXPECT_EQ(r.assign(true, ""), "");
  // The exclamation mark leaves an empty slug, which counts as a repeat of the empty one before.
  // This numbering has no "section" to fall back on.
  EXPECT_EQ(r.assign(true, "!"), "-1");
}

TEST(MarkdownReader, Normalize) {
  // Holds the rewritten text when normalize has to change its input. Every call shares it, so each
  // result is compared before the next call may overwrite it.
  std::string storage;
  using cm::CommonmarkReader;
  EXPECT_EQ(CommonmarkReader::normalize("\xEF\xBB\xBF", storage), "");
  EXPECT_EQ(CommonmarkReader::normalize("a\tb", storage), "a   b");
  EXPECT_EQ(CommonmarkReader::normalize("abcd\tx", storage), "abcd    x");
  EXPECT_EQ(CommonmarkReader::normalize("\xC3\xA9\tx", storage), "\xC3\xA9   x");
  EXPECT_EQ(CommonmarkReader::normalize("a\r\nb\rc\n", storage), "a\nb\nc\n");
  EXPECT_EQ(CommonmarkReader::normalize("a\r", storage), "a\n");
  std::string_view plain = "\xEF\xBB\xBFplain";
  std::string_view out = CommonmarkReader::normalize(plain, storage);
  EXPECT_EQ(out, "plain");
  // The byte order mark is skipped by moving the start of the view past its three bytes.
  EXPECT_EQ(out.data(), plain.data() + 3);  // no copy
}

}  // namespace

}  // namespace test_markdown_toolkit
