// Line tokenizer behaviour on small hand-written definitions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "highlight/highlighter.hpp"
#include "highlight/parse.hpp"
#include "highlight/registry.hpp"

namespace brenk_highlight::token {
void PrintTo(const Token& t, std::ostream* os) { *os << kind_name(t.kind) << ":\"" << t.text << "\""; }
}  // namespace brenk_highlight::token

namespace test_highlight_tokenizer {

namespace {

using brenk_highlight::highlighter::Highlighter;
using brenk_highlight::highlighter::SourceLine;
using brenk_highlight::token::Token;
using brenk_highlight::token::TokenKind;
namespace grammar = brenk_highlight::grammar;
namespace parse = brenk_highlight::parse;

grammar::Grammar read(const std::string& contexts, const std::string& general = "",
                      const std::string& lists = "", const std::string& name = "T") {
  std::string xml = "<language name=\"" + name + "\"><highlighting>" + lists + "<contexts>" + contexts +
                    "</contexts><itemDatas>"
                    "<itemData name=\"N\" defStyleNum=\"dsNormal\"/>"
                    "<itemData name=\"K\" defStyleNum=\"dsKeyword\"/>"
                    "<itemData name=\"S\" defStyleNum=\"dsString\"/>"
                    "<itemData name=\"C\" defStyleNum=\"dsComment\"/>"
                    "<itemData name=\"D\" defStyleNum=\"dsDecVal\"/>"
                    "</itemDatas></highlighting><general>" +
                    general + "</general></language>";
  auto r = parse::parse_grammar(xml);
  if (auto* e = std::get_if<parse::ParseError>(&r)) ADD_FAILURE() << e->message;
  return std::get<grammar::Grammar>(std::move(r));
}

std::vector<SourceLine> run(const grammar::Grammar& g, const std::string& code) {
  Highlighter h;
  return h.highlight_with(g, code);
}

using Line = std::vector<Token>;

// The tokens of a one-line text as "kind:text", and the steps spent on it.
struct OneLine {
  std::vector<std::string> tokens;
  std::uint64_t steps = 0;
};

OneLine one_line(const grammar::Grammar& g, const std::string& code) {
  Highlighter h;
  auto lines = h.highlight_with(g, code);
  OneLine out;
  if (lines.size() != 1) {
    ADD_FAILURE() << lines.size() << " lines from " << code;
    return out;
  }
  for (const Token& t : lines[0]) out.tokens.push_back(std::string(brenk_highlight::token::kind_name(t.kind)) + ":" + t.text);
  out.steps = h.steps_spent();
  return out;
}

}  // namespace

namespace {

TEST(HighlightTokenizer, LineSplitting) {
  Highlighter h;
  EXPECT_EQ(h.highlight("rust", "")->size(), 0u);
  EXPECT_EQ(h.highlight("rust", "x\n")->size(), 1u);
  EXPECT_EQ(h.highlight("rust", "x\n\n")->size(), 2u);
  auto one = h.highlight("rust", "\n");
  ASSERT_EQ(one->size(), 1u);
  EXPECT_TRUE((*one)[0].empty());
  EXPECT_FALSE(h.highlight("no such language", ""));
  auto cr = h.highlight("default", "a\r\nb");
  EXPECT_EQ((*cr)[0], (Line{{TokenKind::Normal, "a\r"}}));
}

TEST(HighlightTokenizer, UnmatchedTextTakesContextKind) {
  auto g = read("<context name=\"c\" attribute=\"S\"><DetectChar char=\"#\" attribute=\"C\"/></context>");
  auto lines = run(g, "ab  cd!e#");
  EXPECT_EQ(lines[0], (Line{{TokenKind::String, "ab  cd!e"}, {TokenKind::Comment, "#"}}));
}

TEST(HighlightTokenizer, StringContextWithLineContinue) {
  auto g = read(
      "<context name=\"code\" attribute=\"N\"><DetectChar char=\"&quot;\" attribute=\"S\" context=\"str\"/></context>"
      "<context name=\"str\" attribute=\"S\" lineEndContext=\"#pop\"><LineContinue attribute=\"S\"/>"
      "<DetectChar char=\"&quot;\" attribute=\"S\" context=\"#pop\"/></context>");
  auto lines = run(g, "x \"ab\\\ncd\" y\n\"open\nz");
  EXPECT_EQ(lines[0], (Line{{TokenKind::Normal, "x "}, {TokenKind::String, "\"ab\\"}}));
  EXPECT_EQ(lines[1], (Line{{TokenKind::String, "cd\""}, {TokenKind::Normal, " y"}}));
  EXPECT_EQ(lines[3], (Line{{TokenKind::Normal, "z"}}));  // the line end popped the string
}

TEST(HighlightTokenizer, LookAheadSwitchesWithoutConsuming) {
  auto g = read(
      "<context name=\"a\" attribute=\"N\"><DetectChar char=\"k\" lookAhead=\"true\" context=\"kw\"/></context>"
      "<context name=\"kw\" attribute=\"K\"><DetectChar char=\"k\" attribute=\"K\" context=\"#pop\"/></context>");
  EXPECT_EQ(run(g, "+k-")[0], (Line{{TokenKind::Normal, "+"}, {TokenKind::Keyword, "k"}, {TokenKind::Normal, "-"}}));
}

TEST(HighlightTokenizer, LookAheadLoopEndsAtGuard) {
  auto g = read("<context name=\"a\" attribute=\"S\"><DetectChar char=\"x\" lookAhead=\"true\"/></context>");
  Highlighter h;
  auto lines = h.highlight_with(g, "ab xyz");
  EXPECT_EQ(lines[0], (Line{{TokenKind::String, "ab xyz"}}));
  // The loop is seen to repeat itself; the rounds up to the guard are not run one by one.
  EXPECT_LT(h.steps_spent(), 100u);
}

// A look-ahead that pushes a context whose fall-through pops it again goes round in a loop of two
// rounds; the guard ends it in the state the loop has reached by then, and costs no more.
TEST(HighlightTokenizer, TwoRoundLoopEndsAsTheGuardWould) {
  auto g = read(
      "<context name=\"a\" attribute=\"N\"><DetectChar char=\"&lt;\" lookAhead=\"true\" context=\"b\"/>"
      "</context>"
      "<context name=\"b\" attribute=\"K\" fallthroughContext=\"#pop\"><DetectChar char=\"z\"/></context>");
  Highlighter h;
  auto lines = h.highlight_with(g, "x <b> y\nx <b> y");
  // 100,000 rounds is even: the loop is back in the first context when the guard ends it.
  EXPECT_EQ(lines[0], (Line{{TokenKind::Normal, "x <b> y"}}));
  EXPECT_EQ(lines[1], (Line{{TokenKind::Normal, "x <b> y"}}));
  EXPECT_LT(h.steps_spent(), 200u);
}

// The same loop when the pushed context gets captures: every round pushes a new frame with the
// same captures, which is the same state, so the loop is still seen.
TEST(HighlightTokenizer, LoopThroughFramesWithCapturesEndsAsTheGuardWould) {
  auto g = read(
      "<context name=\"a\" attribute=\"N\"><RegExpr String=\"(?=&lt;(\\w+))\" lookAhead=\"true\" context=\"b\"/>"
      "</context>"
      "<context name=\"b\" attribute=\"K\" fallthroughContext=\"#pop\">"
      "<StringDetect String=\"%1%1\" dynamic=\"true\" attribute=\"S\"/></context>");
  Highlighter h;
  auto lines = h.highlight_with(g, "x <bb> y\nx <c> y");
  EXPECT_EQ(lines[0], (Line{{TokenKind::Normal, "x <bb> y"}}));
  EXPECT_EQ(lines[1], (Line{{TokenKind::Normal, "x <c> y"}}));
  EXPECT_LT(h.steps_spent(), 400u);
}

// The same two-round loop on a stack deeper than the frames the loop watch keeps: the rounds
// alternate between two depths, and the loop is seen all the same. An odd number of rounds (one
// per parenthesis) comes before it, so the guard ends it in the pushed context, where the next
// line begins (and its first round pops it).
TEST(HighlightTokenizer, TwoRoundLoopOnADeepStackEndsAsTheGuardWould) {
  auto g = read(
      "<context name=\"a\" attribute=\"N\"><DetectChar char=\"(\" attribute=\"K\" context=\"a\"/>"
      "<DetectChar char=\"&lt;\" lookAhead=\"true\" context=\"b\"/></context>"
      "<context name=\"b\" attribute=\"K\" fallthroughContext=\"#pop\"><DetectChar char=\"z\"/></context>");
  for (const std::string depth : {"(((((((((((((", "(((((((", "((((((((((((((((((((((((((((((("}) {
    Highlighter h;
    auto lines = h.highlight_with(g, depth + "x <b> y\nx <b> y");
    EXPECT_EQ(lines[0], (Line{{TokenKind::Keyword, depth}, {TokenKind::Normal, "x "}, {TokenKind::Keyword, "<b> y"}}));
    EXPECT_EQ(lines[1], (Line{{TokenKind::Normal, "x "}, {TokenKind::Keyword, "<b> y"}}));
    EXPECT_LT(h.steps_spent(), 300u);
  }
}

// Switches at the start of every line and on empty lines, over several lines in a row.
TEST(HighlightTokenizer, LineBeginAndEmptyLineSwitches) {
  auto g = read(
      "<context name=\"a\" attribute=\"N\" lineBeginContext=\"b\" lineEmptyContext=\"c\">"
      "<DetectChar char=\"#\" attribute=\"C\"/></context>"
      "<context name=\"b\" attribute=\"K\" lineEndContext=\"#pop\">"
      "<DetectChar char=\" \" attribute=\"S\" context=\"#pop\"/></context>"
      "<context name=\"c\" attribute=\"D\" lineBeginContext=\"#pop\"/>");
  auto lines = run(g, "ab cd\nef gh\n\nij kl\nmn");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], (Line{{TokenKind::Keyword, "ab"}, {TokenKind::String, " "}, {TokenKind::Normal, "cd"}}));
  EXPECT_EQ(lines[1], (Line{{TokenKind::Keyword, "ef"}, {TokenKind::String, " "}, {TokenKind::Normal, "gh"}}));
  EXPECT_TRUE(lines[2].empty());
  // The empty line's context leaves at the start of the next line, which then begins in the
  // first context without its line-begin switch.
  EXPECT_EQ(lines[3], (Line{{TokenKind::Normal, "ij kl"}}));
  EXPECT_EQ(lines[4], (Line{{TokenKind::Keyword, "mn"}}));
}

// A look-ahead that pushes its own context on every round grows the stack without end; past a
// bound the rest of the code is given back plain instead of filling memory.
TEST(HighlightTokenizer, StackThatGrowsWithoutEndIsCut) {
  auto g = read("<context name=\"a\" attribute=\"K\"><DetectChar char=\"x\" lookAhead=\"true\" context=\"a\"/></context>");
  Highlighter h;
  auto lines = h.highlight_with(g, "x\ny");
  EXPECT_EQ(lines[0], (Line{{TokenKind::Keyword, "x"}}));
  EXPECT_EQ(lines[1], (Line{{TokenKind::Normal, "y"}}));
  EXPECT_LT(h.steps_spent(), 200'000u);
}

// The same with captures of the rest of the line kept on every frame.
TEST(HighlightTokenizer, CapturesThatGrowWithoutEndAreCut) {
  auto g = read("<context name=\"a\" attribute=\"K\"><RegExpr String=\"(?=(x+))\" lookAhead=\"true\" context=\"a\"/>"
                "</context>");
  Highlighter h;
  auto lines = h.highlight_with(g, std::string(4000, 'x') + "\ny");
  EXPECT_EQ(lines[0], (Line{{TokenKind::Keyword, std::string(4000, 'x')}}));
  EXPECT_EQ(lines[1], (Line{{TokenKind::Normal, "y"}}));
}

TEST(HighlightTokenizer, FallthroughCannotPopLastFrame) {
  auto g = read("<context name=\"a\" attribute=\"K\" fallthroughContext=\"#pop\"><DetectChar char=\"z\"/></context>");
  EXPECT_EQ(run(g, "abc")[0], (Line{{TokenKind::Keyword, "abc"}}));
}

TEST(HighlightTokenizer, PopsNeverEmptyTheStack) {
  auto g = read(
      "<context name=\"a\" attribute=\"N\"><DetectChar char=\"(\" attribute=\"K\" context=\"b\"/></context>"
      "<context name=\"b\" attribute=\"S\"><DetectChar char=\")\" attribute=\"K\" context=\"#pop#pop#pop\"/></context>");
  EXPECT_EQ(run(g, "(x)y(z")[0], (Line{{TokenKind::Keyword, "("},
                                        {TokenKind::String, "x"},
                                        {TokenKind::Keyword, ")"},
                                        {TokenKind::Normal, "y"},
                                        {TokenKind::Keyword, "("},
                                        {TokenKind::String, "z"}}));
}

TEST(HighlightTokenizer, ColumnAndFirstNonSpace) {
  auto g = read(
      "<context name=\"a\" attribute=\"N\"><DetectChar char=\"#\" column=\"0\" attribute=\"C\"/>"
      "<DetectChar char=\"@\" firstNonSpace=\"true\" attribute=\"K\"/></context>");
  auto lines = run(g, "#a#\n  @b@");
  EXPECT_EQ(lines[0], (Line{{TokenKind::Comment, "#"}, {TokenKind::Normal, "a#"}}));
  EXPECT_EQ(lines[1], (Line{{TokenKind::Normal, "  "}, {TokenKind::Keyword, "@"}, {TokenKind::Normal, "b@"}}));
}

TEST(HighlightTokenizer, WordDetectAndKeywords) {
  auto g = read(
      "<context name=\"a\" attribute=\"N\"><WordDetect String=\"if\" attribute=\"K\"/>"
      "<keyword String=\"words\" attribute=\"D\"/></context>",
      "<keywords casesensitive=\"0\"/>",
      "<list name=\"words\"><item>Ünïcode</item><item>Loop</item><include>words</include><include>more</include></list>"
      "<list name=\"more\"><item>extra</item><include>words</include></list>");
  auto lines = run(g, "if elif iffy\nÜNÏCODE LOOP xloop EXTRA");
  EXPECT_EQ(lines[0], (Line{{TokenKind::Keyword, "if"}, {TokenKind::Normal, " elif iffy"}}));
  EXPECT_EQ(lines[1], (Line{{TokenKind::DecVal, "ÜNÏCODE"},
                            {TokenKind::Normal, " "},
                            {TokenKind::DecVal, "LOOP"},
                            {TokenKind::Normal, " xloop "},
                            {TokenKind::DecVal, "EXTRA"}}));
}

// Keyword rules in a row, and one more after another rule: a word no list holds passes over
// all of them at no charge, a listed word reaches its own list's rule, whatever its place. Each
// word and each space below is one round and one charged attempt.
TEST(HighlightTokenizer, KeywordRulesInARowAndApart) {
  auto g = read(
      "<context name=\"a\" attribute=\"N\"><DetectSpaces/>"
      "<keyword String=\"one\" attribute=\"K\"/><keyword String=\"two\" attribute=\"D\"/>"
      "<keyword String=\"three\" attribute=\"S\"/><DetectChar char=\"!\" attribute=\"C\"/>"
      "<keyword String=\"four\" attribute=\"K\"/><DetectIdentifier/></context>",
      "",
      "<list name=\"one\"><item>alpha</item></list><list name=\"two\"><item>beta</item></list>"
      "<list name=\"three\"><item>gamma</item></list><list name=\"four\"><item>zeta</item><item>quux</item></list>");
  Highlighter h;
  auto lines = h.highlight_with(g, "alpha beta gamma zeta alphx quux !");
  EXPECT_EQ(lines[0], (Line{{TokenKind::Keyword, "alpha"},
                            {TokenKind::Normal, " "},
                            {TokenKind::DecVal, "beta"},
                            {TokenKind::Normal, " "},
                            {TokenKind::String, "gamma"},
                            {TokenKind::Normal, " "},
                            {TokenKind::Keyword, "zeta"},
                            {TokenKind::Normal, " alphx "},
                            {TokenKind::Keyword, "quux"},
                            {TokenKind::Normal, " "},
                            {TokenKind::Comment, "!"}}));
  EXPECT_EQ(h.steps_spent(), 26u);
}

// Keyword rules meet words that begin with bytes none of their words begin with (capitals
// where the lists are lower-case, digits, an underscore), words that do, and both cases of a
// letter where the lists ignore case; a pattern rule stands between the keyword rules. Exact
// tokens and steps: each word, space and run of other text is one round, each attempt of the
// pattern and of a rule that matches one charge more.
TEST(HighlightTokenizer, KeywordRulesOnlyWhereTheirWordsBegin) {
  struct Case {
    const char* general;
    const char* code;
    std::vector<std::string> tokens;
    std::uint64_t steps;
  };
  const std::vector<Case> cases = {
      {"", "Alpha alpha _x _yes 9lives 7 Beta beta: 10 yes",
       {"Normal:Alpha ", "Keyword:alpha", "Normal: _x ", "DecVal:_yes", "Normal: ", "String:9lives",
        "Normal: 7 Beta ", "Comment:beta", "Normal:: 10 ", "DecVal:yes"},
       39},
      {"<keywords casesensitive=\"0\"/>", "ALPHA Alpha _YES 9LIVES beta: BETA Zeta",
       {"Keyword:ALPHA", "Normal: ", "Keyword:Alpha", "Normal: ", "DecVal:_YES", "Normal: ", "String:9LIVES",
        "Normal: ", "Comment:beta", "Normal:: BETA Zeta"},
       29},
  };
  for (const Case& c : cases) {
    auto g = read(
        "<context name=\"a\" attribute=\"N\"><DetectSpaces/>"
        "<keyword String=\"one\" attribute=\"K\"/><keyword String=\"two\" attribute=\"D\"/>"
        "<RegExpr String=\"[a-z]+(?=:)\" attribute=\"C\"/>"
        "<keyword String=\"three\" attribute=\"S\"/></context>",
        c.general,
        "<list name=\"one\"><item>alpha</item></list><list name=\"two\"><item>_yes</item><item>yes</item></list>"
        "<list name=\"three\"><item>9lives</item></list>");
    const OneLine got = one_line(g, c.code);
    EXPECT_EQ(got.tokens, c.tokens) << c.code;
    EXPECT_EQ(got.steps, c.steps) << c.code;
  }
}

TEST(HighlightTokenizer, RoundsOfPlainRulesAndUnlistedWords) {
  // A context of Plain rules and a keyword rule, entered and left by a character: runs of words,
  // spaces and other text, a listed word, a word whose first two bytes begin a listed one, text
  // beyond ASCII, and a switch in the middle of such rounds.
  auto g = read(
      "<context name=\"a\" attribute=\"N\"><DetectChar char=\"'\" attribute=\"S\" context=\"q\"/>"
      "<DetectSpaces/><DetectIdentifier/></context>"
      "<context name=\"q\" attribute=\"S\"><DetectSpaces/><keyword String=\"kw\" attribute=\"K\"/>"
      "<DetectIdentifier/><Detect2Chars char=\"-\" char1=\"&gt;\" attribute=\"C\"/>"
      "<DetectChar char=\"'\" context=\"#pop\"/></context>",
      "", "<list name=\"kw\"><item>quux</item><item>zeta</item></list>");
  Highlighter h;
  auto lines = h.highlight_with(g, "x 'ab cd, ef;; quux zetas -> \xc3\xa9t\xc3\xa9 gh' y\n'zeta'");
  EXPECT_EQ(lines[0], (Line{{TokenKind::Normal, "x "},
                            {TokenKind::String, "'ab cd, ef;; "},
                            {TokenKind::Keyword, "quux"},
                            {TokenKind::String, " zetas "},
                            {TokenKind::Comment, "->"},
                            {TokenKind::String, " \xc3\xa9t\xc3\xa9 gh'"},
                            {TokenKind::Normal, " y"}}));
  // A quote is no word delimiter: no keyword begins after it.
  EXPECT_EQ(lines[1], (Line{{TokenKind::String, "'zeta'"}}));
  EXPECT_EQ(h.steps_spent(), 53u);
}

TEST(HighlightTokenizer, RoundsAcrossSwitchesAndAfterPatterns) {
  // Plain rules that enter and leave contexts, nested and one after another, and a pattern's
  // token followed by rounds of Plain rules: exact tokens and steps (the steps the loop takes
  // when every round goes through it).
  auto g = read(
      "<context name=\"a\" attribute=\"N\"><RegExpr String=\"[0-9]+\" attribute=\"D\"/><DetectSpaces/>"
      "<DetectIdentifier/><DetectChar char=\"(\" attribute=\"K\" context=\"p\"/>"
      "<DetectChar char=\"&quot;\" attribute=\"S\" context=\"s\"/></context>"
      "<context name=\"p\" attribute=\"K\"><DetectChar char=\")\" context=\"#pop\"/><DetectSpaces/>"
      "<DetectIdentifier attribute=\"C\"/><DetectChar char=\"(\" context=\"p\"/></context>"
      "<context name=\"s\" attribute=\"S\"><DetectChar char=\"&quot;\" context=\"#pop\"/><DetectSpaces/></context>");
  Highlighter h;
  auto lines = h.highlight_with(g, "12 ab (cd (ef) gh) 34 \"x y\" z;\n((((a)))) 5(b)\"\"7 c");
  EXPECT_EQ(lines[0], (Line{{TokenKind::DecVal, "12"},
                            {TokenKind::Normal, " ab "},
                            {TokenKind::Keyword, "("},
                            {TokenKind::Comment, "cd"},
                            {TokenKind::Keyword, " ("},
                            {TokenKind::Comment, "ef"},
                            {TokenKind::Keyword, ") "},
                            {TokenKind::Comment, "gh"},
                            {TokenKind::Keyword, ")"},
                            {TokenKind::Normal, " "},
                            {TokenKind::DecVal, "34"},
                            {TokenKind::Normal, " "},
                            {TokenKind::String, "\"x y\""},
                            {TokenKind::Normal, " z;"}}));
  EXPECT_EQ(lines[1], (Line{{TokenKind::Keyword, "(((("},
                            {TokenKind::Comment, "a"},
                            {TokenKind::Keyword, "))))"},
                            {TokenKind::Normal, " "},
                            {TokenKind::DecVal, "5"},
                            {TokenKind::Keyword, "("},
                            {TokenKind::Comment, "b"},
                            {TokenKind::Keyword, ")"},
                            {TokenKind::String, "\"\""},
                            {TokenKind::DecVal, "7"},
                            {TokenKind::Normal, " c"}}));
  EXPECT_EQ(h.steps_spent(), 99u);
}

TEST(HighlightTokenizer, PlainLookAheadRules) {
  // Character, two-character, space and identifier rules that only look: they switch contexts
  // without a token and leave the position, matched or not on their second character; one
  // stays in its context and goes round at one position until the loop watch ends the line.
  // Exact tokens and steps (those of every look-ahead rule tried as a rule of its own).
  auto g = read(
      "<context name=\"a\" attribute=\"N\"><DetectChar char=\"$\" lookAhead=\"true\" context=\"v\"/>"
      "<AnyChar String=\"&lt;&gt;\" lookAhead=\"true\" context=\"r\"/>"
      "<Detect2Chars char=\"-\" char1=\"-\" lookAhead=\"true\" context=\"o\"/><DetectSpaces/>"
      "<DetectIdentifier lookAhead=\"true\" context=\"w\"/><DetectChar char=\"!\" lookAhead=\"true\"/></context>"
      "<context name=\"v\" attribute=\"K\" fallthroughContext=\"#pop\"><DetectChar char=\"$\" attribute=\"K\"/>"
      "<DetectIdentifier attribute=\"K\" context=\"#pop\"/></context>"
      "<context name=\"r\" attribute=\"S\" fallthroughContext=\"#pop\"><AnyChar String=\"&lt;&gt;\"/>"
      "<DetectSpaces lookAhead=\"true\" context=\"#pop\"/></context>"
      "<context name=\"o\" attribute=\"C\" lineEndContext=\"#pop\"><StringDetect String=\"--\"/>"
      "<DetectIdentifier/><DetectSpaces lookAhead=\"true\" context=\"#pop\"/></context>"
      "<context name=\"w\" attribute=\"D\" fallthroughContext=\"#pop\"><DetectIdentifier context=\"#pop\"/></context>");
  Highlighter h;
  auto lines = h.highlight_with(g, "ab $x <> --opt -y $ c\nx !y z\n<<< $$z --\n- -- $");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], (Line{{TokenKind::DecVal, "ab"},
                            {TokenKind::Normal, " "},
                            {TokenKind::Keyword, "$x"},
                            {TokenKind::Normal, " "},
                            {TokenKind::String, "<>"},
                            {TokenKind::Normal, " "},
                            {TokenKind::Comment, "--opt"},
                            {TokenKind::Normal, " -"},
                            {TokenKind::DecVal, "y"},
                            {TokenKind::Normal, " "},
                            {TokenKind::Keyword, "$"},
                            {TokenKind::Normal, " "},
                            {TokenKind::DecVal, "c"}}));
  EXPECT_EQ(lines[1], (Line{{TokenKind::DecVal, "x"}, {TokenKind::Normal, " !y z"}}));
  EXPECT_EQ(lines[2], (Line{{TokenKind::String, "<<<"},
                            {TokenKind::Normal, " "},
                            {TokenKind::Keyword, "$$z"},
                            {TokenKind::Normal, " "},
                            {TokenKind::Comment, "--"}}));
  EXPECT_EQ(lines[3],
            (Line{{TokenKind::Normal, "- "}, {TokenKind::Comment, "--"}, {TokenKind::Normal, " "}, {TokenKind::Keyword, "$"}}));
  EXPECT_EQ(h.steps_spent(), 107u);
}

TEST(HighlightTokenizer, DynamicRules) {
  auto g = read(
      "<context name=\"a\" attribute=\"N\"><RegExpr String=\"&lt;&lt;(\\w+)\" attribute=\"K\" context=\"here\"/></context>"
      "<context name=\"here\" attribute=\"S\" dynamic=\"true\">"
      "<RegExpr String=\"^%1$\" dynamic=\"true\" attribute=\"K\" context=\"#pop\"/>"
      "<DetectChar char=\"1\" dynamic=\"true\" attribute=\"C\"/>"
      "<DetectChar char=\"5\" dynamic=\"true\" attribute=\"D\"/></context>");
  auto lines = run(g, "<<EOF\nhello E\nEOF\nx");
  EXPECT_EQ(lines[0], (Line{{TokenKind::Keyword, "<<EOF"}}));
  EXPECT_EQ(lines[1], (Line{{TokenKind::String, "hello "}, {TokenKind::Comment, "E"}}));
  EXPECT_EQ(lines[2], (Line{{TokenKind::Keyword, "EOF"}}));
  EXPECT_EQ(lines[3], (Line{{TokenKind::Normal, "x"}}));
}

TEST(HighlightTokenizer, DynamicPatternFollowsTheCapturesOfEachFrame) {
  // One dynamic rule in frames with different captures, one after the other and nested.
  auto g = read(
      "<context name=\"a\" attribute=\"N\"><RegExpr String=\"&lt;&lt;(\\w+)\" attribute=\"K\" context=\"here\"/></context>"
      "<context name=\"here\" attribute=\"S\" dynamic=\"true\">"
      "<RegExpr String=\"^%1$\" dynamic=\"true\" attribute=\"K\" context=\"#pop\"/>"
      "<RegExpr String=\"&lt;&lt;(\\w+)\" attribute=\"C\" context=\"here\"/></context>");
  auto lines = run(g, "<<EOF\nEND\nEOF\n<<END\nEOF\n<<IN\nEND\nIN\nEND\nx");
  EXPECT_EQ(lines[1], (Line{{TokenKind::String, "END"}}));
  EXPECT_EQ(lines[2], (Line{{TokenKind::Keyword, "EOF"}}));
  EXPECT_EQ(lines[4], (Line{{TokenKind::String, "EOF"}}));
  EXPECT_EQ(lines[5], (Line{{TokenKind::Comment, "<<IN"}}));
  EXPECT_EQ(lines[6], (Line{{TokenKind::String, "END"}}));
  EXPECT_EQ(lines[7], (Line{{TokenKind::Keyword, "IN"}}));
  EXPECT_EQ(lines[8], (Line{{TokenKind::Keyword, "END"}}));
  EXPECT_EQ(lines[9], (Line{{TokenKind::Normal, "x"}}));
}

// A line's tokens as "Kind:text" joined by "|".
std::string shown(const Line& line) {
  std::string out;
  for (const Token& t : line) {
    if (!out.empty()) out += '|';
    out += std::string(brenk_highlight::token::kind_name(t.kind)) + ":" + t.text;
  }
  return out;
}

TEST(HighlightTokenizer, CharacterSpaceAndLiteralRules) {
  // Rules the rule loop matches itself, beside forms of the same rules it leaves to the full
  // attempt (characters beyond ASCII, children, look-ahead, position tests).
  struct Case {
    const char* rules;
    const char* code;
    const char* tokens;
  };
  const Case cases[] = {
      {"<Detect2Chars char=\"/\" char1=\"/\" attribute=\"C\"/><DetectChar char=\"/\" attribute=\"K\"/>", "a/b//c",
       "String:a|Keyword:/|String:b|Comment://|String:c"},
      {"<AnyChar String=\"+-*\" attribute=\"K\"/><AnyChar String=\"\u00e9\u00e8\" attribute=\"C\"/>", "a+-\u00e9b",
       "String:a|Keyword:+-|Comment:\u00e9|String:b"},
      {"<StringDetect String=\"&lt;=&gt;\" attribute=\"K\"/><StringDetect String=\"\u00e9t\u00e9\" attribute=\"C\"/>"
       "<StringDetect String=\"if\" insensitive=\"true\" attribute=\"D\"/>",
       "x<=<=>\u00e9t\u00e9IF", "String:x<=|Keyword:<=>|Comment:\u00e9t\u00e9|DecVal:IF"},
      {"<DetectSpaces attribute=\"C\"/><DetectIdentifier attribute=\"K\"/>", " \tab_1 2x",
       "Comment: \t|Keyword:ab_1|Comment: |String:2x"},
      // After a match the rule's switch applies: the next character is read in the new context.
      {"<DetectChar char=\"&quot;\" attribute=\"K\" context=\"str\"/>", "a\"b\"c",
       "String:a|Keyword:\"|Comment:b|Keyword:\"|String:c"},
      {"<DetectChar char=\"#\" attribute=\"K\" lookAhead=\"true\" context=\"str\"/>", "+#", "String:+|Comment:#"},
      {"<DetectChar char=\"#\" attribute=\"K\" column=\"1\"/>", "###", "String:#|Keyword:#|String:#"},
      {"<DetectChar char=\"#\" attribute=\"K\"><DetectChar char=\"+\" attribute=\"D\"/></DetectChar>", "#+-#-",
       "Keyword:#+|String:-|Keyword:#|String:-"},
  };
  for (const Case& c : cases) {
    auto g = read(std::string("<context name=\"a\" attribute=\"S\">") + c.rules +
                  "</context><context name=\"str\" attribute=\"C\"><DetectChar char=\"&quot;\" attribute=\"K\" "
                  "context=\"#pop\"/><DetectChar char=\"#\" context=\"#pop\"/></context>");
    auto lines = run(g, c.code);
    ASSERT_EQ(lines.size(), 1u) << c.rules;
    EXPECT_EQ(shown(lines[0]), c.tokens) << c.rules;
  }
  // Rules of an included context take the including context's kind where they name none.
  auto g = read(
      "<context name=\"a\" attribute=\"S\"><IncludeRules context=\"b\"/><DetectChar char=\"q\" attribute=\"D\"/></context>"
      "<context name=\"b\" attribute=\"K\"><IncludeRules context=\"c\" includeAttrib=\"true\"/></context>"
      "<context name=\"c\" attribute=\"N\"><DetectChar char=\"+\"/><DetectSpaces/><DetectChar char=\"-\" attribute=\"N\"/></context>");
  EXPECT_EQ(shown(run(g, "*+ q-")[0]), "String:*|Keyword:+ |DecVal:q|Keyword:-");
}

TEST(HighlightTokenizer, IncludeRulesRecursionAndAttrib) {
  auto g = read(
      "<context name=\"a\" attribute=\"S\"><IncludeRules context=\"a\"/><DetectChar char=\"x\" attribute=\"K\"/></context>"
      "<context name=\"b\" attribute=\"C\"><IncludeRules context=\"c\" includeAttrib=\"true\"/></context>"
      "<context name=\"c\" attribute=\"N\"><DetectChar char=\"y\"/></context>");
  EXPECT_EQ(run(g, "+x-")[0], (Line{{TokenKind::String, "+"}, {TokenKind::Keyword, "x"}, {TokenKind::String, "-"}}));
}

TEST(HighlightTokenizer, EmptyMatchesAreRefused) {
  auto g = read(
      "<context name=\"a\" attribute=\"S\"><RegExpr String=\"x*\" attribute=\"K\"/><DetectChar char=\"b\" attribute=\"C\"/></context>");
  EXPECT_EQ(run(g, "xxbq")[0], (Line{{TokenKind::Keyword, "xx"}, {TokenKind::Comment, "b"}, {TokenKind::String, "q"}}));
}

TEST(HighlightTokenizer, ChildRulesExtendTheParent) {
  auto g = read(
      "<context name=\"a\" attribute=\"N\"><Int attribute=\"D\"><StringDetect String=\"L\" insensitive=\"true\"/></Int>"
      "<HlCChar attribute=\"S\"/><RangeDetect char=\"[\" char1=\"]\" attribute=\"C\"/></context>");
  EXPECT_EQ(run(g, "12l 'a' [x] [y")[0], (Line{{TokenKind::DecVal, "12l"},
                                               {TokenKind::Normal, " "},
                                               {TokenKind::String, "'a'"},
                                               {TokenKind::Normal, " "},
                                               {TokenKind::Comment, "[x]"},
                                               {TokenKind::Normal, " [y"}}));
}

TEST(HighlightTokenizer, BacktrackingPatternGivesUp) {
  auto g = read("<context name=\"a\" attribute=\"N\"><RegExpr String=\"(a+)+b\" attribute=\"K\"/></context>");
  std::string code(5000, 'a');
  Highlighter h;
  auto lines = h.highlight_with(g, code + "\n" + code + "c");
  EXPECT_EQ(lines[0], (Line{{TokenKind::Normal, code}}));
  EXPECT_EQ(lines[1], (Line{{TokenKind::Normal, code + "c"}}));
  // Each search is charged the match limits it ran under, up to the largest: two searches.
  EXPECT_GT(h.steps_spent(), 2 * brenk_highlight::highlighter::helpers::kBacktrackLimit / 4);
  EXPECT_LT(h.steps_spent(), 2 * brenk_highlight::highlighter::helpers::kBacktrackLimit);
}

TEST(HighlightTokenizer, ForeignReferenceToMissingDefinitionDoesNothing) {
  auto g = read(
      "<context name=\"a\" attribute=\"S\"><IncludeRules context=\"##JavaScript\"/>"
      "<DetectChar char=\"(\" context=\"##Nope\" attribute=\"K\"/></context>");
  EXPECT_EQ(run(g, "a(b")[0], (Line{{TokenKind::String, "a"}, {TokenKind::Keyword, "("}, {TokenKind::String, "b"}}));
}

TEST(HighlightTokenizer, TwoBlocksDoNotShareState) {
  Highlighter h;
  auto a = h.highlight("rust", "/* open");
  auto b = h.highlight("rust", "fn");
  EXPECT_EQ((*a)[0][0].kind, TokenKind::Comment);
  EXPECT_EQ((*b)[0][0].kind, TokenKind::Keyword);
}

}  // namespace

namespace {

TEST(HighlightTokenizer, InvalidUtf8StaysPlain) {
  Highlighter h;
  std::string code = "fn x\xed\xa0\x80y() {}\nlet";
  auto lines = h.highlight("rust", code);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ((*lines)[0], (Line{{TokenKind::Normal, "fn x\xed\xa0\x80y() {}"}}));
  EXPECT_EQ((*lines)[1], (Line{{TokenKind::Normal, "let"}}));
}

}  // namespace

// A conversion keeps what it worked out about the definitions it used (compiled patterns, rule
// indexes, keyword sets) for the next one; tokens and steps must be those of a fresh start.
namespace {

struct Highlighted {
  std::vector<SourceLine> lines;
  std::uint64_t steps = 0;
  bool operator==(const Highlighted&) const = default;
};

// Code whose patterns are searched often enough to be turned to machine code, and a block whose
// lines cost more than their allowance, so that where the budget runs out shows in the tokens.
std::vector<std::pair<std::string, std::string>> warm_cases() {
  std::string rust, ts, hostile, tcl;
  for (int i = 0; i < 200; ++i) rust += "fn main() { let x: u32 = 0x1F; /* c */ println!(\"{x}\"); }\n";
  for (int i = 0; i < 200; ++i) ts += "const f = (a?: number): string => `${a ?? 1}`; // c\n";
  std::string brackets;
  for (int i = 0; i < 3000; ++i) brackets += "{[";
  for (int i = 0; i < 24; ++i) hostile += brackets + "\n";
  hostile += "# heading after\n* item `code`\n";
  for (int i = 0; i < 200; ++i) tcl += "proc p {x} { return [expr {$x + 1}] } ;# c\n";
  return {{"rust", rust}, {"typescript", ts}, {"markdown", hostile}, {"tcl", tcl}};
}

// As a conversion that is the first of its process sees it: a definition read anew by a
// registry of its own, in a highlighter that starts from nothing.
Highlighted fresh(const std::string& language, const std::string& code) {
  brenk_highlight::registry::Registry reg;
  auto g = reg.resolve(language);
  EXPECT_TRUE(g) << language;
  Highlighter h;
  Highlighted out{h.highlight_with(*g, code), 0};
  out.steps = h.steps_spent();
  return out;
}

Highlighted in_a_conversion(const std::string& language, const std::string& code) {
  Highlighter h;
  Highlighted out{*h.highlight(language, code), 0};
  out.steps = h.steps_spent();
  return out;
}

// Numbers in TypeScript, most of them decided without the engine (a digit run that nothing carries
// on), some not ('_', a point, an exponent, a leading 0): each line's tokens and the conversion's
// steps are those of the engine's searches. Twenty copies of each line take the patterns past the
// searches the engine runs interpreted.
TEST(HighlightPrepared, NumbersSameTokensAndSteps) {
  struct Case {
    const char* code;
    const char* tokens;  // the first line's, kind:text joined by '|'
    std::uint64_t steps;
  };
  const std::vector<Case> cases = {
      {"const a = 42 + 1F3F4 + 9;",
       "Normal:const a = |DecVal:42|Normal: + |DecVal:1|Normal:F3F4 + |DecVal:9|Normal:;", 1201},
      {"let b = 1_000 + 1.5 + 12e3 + 3E2 + 0x1F + 007 + 0 + .5;",
       "Normal:let b = |DecVal:1_000|Normal: + |Float:1.5|Normal: + |Float:12e3|Normal: + |Float:3E2|Normal: + "
       "|BaseN:0x1F|Normal: + |BaseN:007|Normal: + |DecVal:0|Normal: + |Operator:.|DecVal:5|Normal:;",
       2561},
      {"  return /\\u{1F3F4}\\u{E0067}(?:\\u{1F469}\\u{1F3FF}\\u200D)?|[\\u{1F468}-\\u{1F469}]/gu;",
       "Normal:  return /\\u{|DecVal:1|Normal:F3F4}\\u{E0067}(?|Operator::|Normal:\\u{|DecVal:1|Normal:F469}\\u{|DecVal:1|"
       "Normal:F3FF}\\u200D)?|[\\u{|DecVal:1|Normal:F468}-\\u{|DecVal:1|Normal:F469}]/gu;",
       4913},
      {"x = 12345678901234567890n; y = 7\xc3\xa9; z = a1 + 2a;",
       "Normal:x = |DecVal:12345678901234567890|Normal:n; y = |DecVal:7|Normal:\xc3\xa9; z = a1 + |DecVal:2|Normal:a;", 1781},
  };
  for (const Case& c : cases) {
    std::string code;
    for (int i = 0; i < 20; ++i) code += std::string(c.code) + "\n";
    Highlighter h;
    auto lines = h.highlight("typescript", code);
    ASSERT_TRUE(lines) << c.code;
    std::string got;
    for (const Token& t : (*lines)[0]) {
      if (!got.empty()) got += "|";
      got += std::string(brenk_highlight::token::kind_name(t.kind)) + ":" + t.text;
    }
    for (const auto& line : *lines) EXPECT_EQ(line, (*lines)[0]) << c.code;
    EXPECT_EQ(got, c.tokens) << c.code;
    EXPECT_EQ(h.steps_spent(), c.steps) << c.code;
  }
}

TEST(HighlightPrepared, SameTokensAndStepsFirstOrAfterOtherLanguages) {
  auto cases = warm_cases();
  std::vector<Highlighted> want;
  for (const auto& [language, code] : cases) want.push_back(fresh(language, code));
  // The budget ran out inside the hostile block: its last line is left plain.
  EXPECT_EQ(want[2].lines.back(), (Line{{TokenKind::Normal, "* item `code`"}}));
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(in_a_conversion(cases[i].first, cases[i].second), want[i]) << cases[i].first << " round " << round;
    }
    // In the other order too: every case after every other language.
    for (std::size_t i = cases.size(); i-- > 0;) {
      EXPECT_EQ(in_a_conversion(cases[i].first, cases[i].second), want[i]) << cases[i].first << " round " << round;
    }
  }
}

TEST(HighlightPrepared, SameTokensAndStepsFromTwoThreadsAtOnce) {
  auto cases = warm_cases();
  std::vector<Highlighted> want;
  for (const auto& [language, code] : cases) want.push_back(fresh(language, code));
  std::vector<std::vector<Highlighted>> got(2);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < got.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
          std::size_t k = t == 0 ? i : cases.size() - 1 - i;
          got[t].push_back(in_a_conversion(cases[k].first, cases[k].second));
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (std::size_t t = 0; t < got.size(); ++t) {
    ASSERT_EQ(got[t].size(), 3 * cases.size());
    for (std::size_t j = 0; j < got[t].size(); ++j) {
      std::size_t i = j % cases.size();
      std::size_t k = t == 0 ? i : cases.size() - 1 - i;
      EXPECT_EQ(got[t][j], want[k]) << "thread " << t << " " << cases[k].first;
    }
  }
}

TEST(HighlightPrepared, KeptForTheNextConversion) {
  { Highlighter h; ASSERT_TRUE(h.highlight("rust", "fn main() {}")); }
  Highlighter next;
  EXPECT_TRUE(next.registry().has_resolved("rust"));
}

TEST(HighlightPrepared, NamesAskedByOneConversionAreNotAllKept) {
  {
    Highlighter h;
    for (int i = 0; i < 2000; ++i) EXPECT_FALSE(h.highlight("no-such-language-" + std::to_string(i), "x"));
    ASSERT_TRUE(h.highlight("rust", "fn"));
  }
  Highlighter next;
  EXPECT_FALSE(next.registry().has_resolved("no-such-language-7"));
}

// A definition from outside with a built-in one's name and list names: its own words, not the
// built-in lists kept from an earlier conversion.
TEST(HighlightPrepared, OutsideDefinitionWithABuiltinNameUsesItsOwnLists) {
  { Highlighter h; ASSERT_TRUE(h.highlight("rust", "let fn x")); }
  auto g = read("<context name=\"a\" attribute=\"N\"><keyword String=\"keywords\" attribute=\"K\"/></context>", "",
                "<list name=\"keywords\"><item>zz</item></list>", "Rust");
  Highlighter h;
  auto lines = h.highlight_with(g, "let zz");
  EXPECT_EQ(lines[0], (Line{{TokenKind::Normal, "let "}, {TokenKind::Keyword, "zz"}}));
}


// Keyword rules whose lists hold the word (one refused by its column), a rule that tests the
// column after a word of characters beyond ASCII, a keyword rule with a child, and a listed word
// no rule may take; with lists that keep case and lists that ignore it. Exact tokens and steps.
TEST(HighlightTokenizer, ListedWordsColumnsAndChildren) {
  struct Case {
    const char* general;
    const char* code;
    std::vector<std::string> tokens;
    std::uint64_t steps;
  };
  const std::vector<Case> cases = {
      {"", "alpha alpha \xc3\xb1" "and\xc3\xba; zeta! beta gamma",
       {"Keyword:alpha", "Normal: ", "DecVal:alpha", "Normal: ", "DecVal:\xc3\xb1" "and\xc3\xba", "Comment:;",
        "Normal: ", "String:zeta!", "Normal: beta ", "DecVal:gamma"},
       24},
      {"<keywords casesensitive=\"0\"/>", "ALPHA Alpha \xc3\x91" "AND\xc3\x9a; Zeta! BETA gAmma",
       {"Keyword:ALPHA", "Normal: ", "DecVal:Alpha", "Normal: ", "DecVal:\xc3\x91" "AND\xc3\x9a", "Comment:;",
        "Normal: ", "String:Zeta!", "Normal: BETA ", "DecVal:gAmma"},
       24},
  };
  for (const Case& c : cases) {
    auto g = read(
        "<context name=\"a\" attribute=\"N\"><keyword String=\"one\" attribute=\"K\" column=\"0\"/>"
        "<keyword String=\"two\" attribute=\"D\"/><DetectChar char=\";\" attribute=\"C\" column=\"17\"/>"
        "<keyword String=\"three\" attribute=\"S\"><DetectChar char=\"!\" attribute=\"C\"/></keyword>"
        "<DetectSpaces/></context>",
        c.general,
        "<list name=\"one\"><item>alpha</item><item>beta</item></list>"
        "<list name=\"two\"><item>alpha</item><item>gamma</item><item>\xc3\xb1" "and\xc3\xba</item></list>"
        "<list name=\"three\"><item>zeta</item></list>");
    const OneLine got = one_line(g, c.code);
    EXPECT_EQ(got.tokens, c.tokens) << c.code;
    EXPECT_EQ(got.steps, c.steps) << c.code;
  }
}

// Switches that pop frames with and without captures in one go, at the depths the stack grows
// to: two pops from the inner context lead back to the captured one from a nested bracket and
// out of it from a single one; the captured word pops it too. Exact tokens and steps.
TEST(HighlightTokenizer, SwitchesPopFramesWithCaptures) {
  auto g = read(
      "<context name=\"a\" attribute=\"N\"><RegExpr String=\"(\\w+)=\" attribute=\"K\" context=\"cap\"/>"
      "<DetectChar char=\"[\" attribute=\"D\" context=\"b\"/><DetectSpaces/></context>"
      "<context name=\"b\" attribute=\"D\" dynamic=\"false\"><DetectChar char=\"[\" context=\"b\"/>"
      "<DetectChar char=\"]\" context=\"#pop\"/></context>"
      "<context name=\"cap\" attribute=\"S\" dynamic=\"true\"><DetectChar char=\"(\" context=\"in\"/>"
      "<StringDetect String=\"%1\" attribute=\"C\" dynamic=\"true\" context=\"#pop\"/></context>"
      "<context name=\"in\" attribute=\"S\"><StringDetect String=\")\" context=\"#pop#pop\"/>"
      "<DetectChar char=\"(\" context=\"in\"/></context>");
  const OneLine got = one_line(g, "k=(x) z [[[a]]] k=v k w=((y)) [q=(r)]");
  EXPECT_EQ(got.tokens, (std::vector<std::string>{"Keyword:k=", "String:(x)", "Normal: z ", "DecVal:[[[a]]]", "Normal: ",
                                           "Keyword:k=", "String:v ", "Comment:k", "Normal: ", "Keyword:w=",
                                           "String:((y)) [q=(r)", "Normal:]"}));
  EXPECT_EQ(got.steps, 74u);
}

}  // namespace

}  // namespace test_highlight_tokenizer
