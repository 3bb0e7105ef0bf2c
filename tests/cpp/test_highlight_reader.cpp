// The definition reader, the grammar's small parsers, the registry and the matching helpers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "base/text/entities.hpp"
#include "highlight/firstbytes.hpp"
#include "highlight/grammar.hpp"
#include "highlight/highlighter.hpp"
#include "highlight/highlighter/helpers.hpp"
#include "highlight/parse.hpp"
#include "highlight/registry.hpp"

namespace test_highlight_reader {

namespace {

namespace grammar = brenk_highlight::grammar;
namespace parse = brenk_highlight::parse;
namespace helpers = brenk_highlight::highlighter::helpers;
namespace firstbytes = brenk_highlight::firstbytes;
namespace registry = brenk_highlight::registry;
using brenk_highlight::token::TokenKind;

// Parses a definition that is expected to be good. On an error the parser's message is recorded
// first; std::get then throws because the variant holds no grammar, which ends the test at once.
grammar::Grammar read(const std::string& xml) {
  auto r = parse::parse_grammar(xml);
  if (auto* e = std::get_if<parse::ParseError>(&r)) ADD_FAILURE() << e->message;
  return std::get<grammar::Grammar>(std::move(r));
}

// Builds the smallest complete definition around the given contexts. It is named T and has two
// attributes to refer to, N for Normal and K for Keyword. `extra` goes before the contexts, where
// keyword lists belong. The XML declaration and its line feed take the first 22 bytes, a number
// that EntitiesExpandAndNest relies on.
std::string wrap(const std::string& contexts, const std::string& extra = "") {
  return "<?xml version=\"1.0\"?>\n<language name=\"T\">\n<highlighting>\n" + extra + "<contexts>\n" + contexts +
         "</contexts>\n<itemDatas><itemData name=\"N\" defStyleNum=\"dsNormal\"/>"
         "<itemData name=\"K\" defStyleNum=\"dsKeyword\"/></itemDatas>\n</highlighting>\n</language>\n";
}

// A switch is read as a run of "#pop", each adding one to `pops`, and then an optional target.
// Spaces around the whole are dropped, so the first text gives two pops and the target Name.
TEST(HighlightGrammar, ContextSwitchParse) {
  auto sw = grammar::ContextSwitch::parse("  #pop#pop!Name  ");
  EXPECT_EQ(sw.pops, 2u);
  ASSERT_TRUE(sw.target);
  EXPECT_EQ(*sw.target, grammar::ContextTarget::local("Name"));
  // An exclamation mark with nothing behind it names no target; the pop before it still counts.
  sw = grammar::ContextSwitch::parse("#pop!");
  EXPECT_EQ(sw.pops, 1u);
  EXPECT_FALSE(sw.target);
  EXPECT_TRUE(grammar::ContextSwitch::parse("").stays());
  EXPECT_TRUE(grammar::ContextSwitch::parse("#stay").stays());
  // The exclamation mark is optional: what follows the last "#pop" is the name either way.
  sw = grammar::ContextSwitch::parse("#popName");
  EXPECT_EQ(sw.pops, 1u);
  EXPECT_EQ(sw.target->name, "Name");
  // Only the outer spaces are trimmed. A space after "#pop" becomes part of the name, so this
  // target is " Name".
  sw = grammar::ContextSwitch::parse("#pop Name");
  EXPECT_EQ(sw.target->name, " Name");
  // "#stay" after a pop is not taken for a context called "#stay"; it leaves the switch with its
  // pop and no target.
  sw = grammar::ContextSwitch::parse("#pop#stay");
  EXPECT_EQ(sw.pops, 1u);
  EXPECT_FALSE(sw.target);
}

// The text is split at "##", with the context on the left and the definition on the right. An
// empty left side means that no context was named, which differs from a context with an empty
// name.
TEST(HighlightGrammar, ContextTargetParse) {
  auto t = grammar::ContextTarget::parse("Ctx##Def");
  EXPECT_TRUE(t.foreign);
  EXPECT_EQ(t.definition, "Def");
  EXPECT_EQ(t.context, "Ctx");
  t = grammar::ContextTarget::parse("##Def");
  EXPECT_TRUE(t.foreign);
  EXPECT_FALSE(t.context);
  t = grammar::ContextTarget::parse("Ctx##");
  // An empty right side is kept as an empty definition name.
  EXPECT_EQ(t.definition, "");
  EXPECT_EQ(t.context, "Ctx");
  t = grammar::ContextTarget::parse("a##b##c");
  // Only the first "##" splits, so a later one stays in the definition name.
  EXPECT_EQ(t.definition, "b##c");
}

// The first settings object shows the defaults, where a space and a bracket end a word and letters
// do not, ASCII or otherwise. The second one changes that set.
TEST(HighlightGrammar, Delimiters) {
  grammar::KeywordSettings ks;
  EXPECT_TRUE(ks.is_delimiter(' '));
  EXPECT_TRUE(ks.is_delimiter('('));
  EXPECT_FALSE(ks.is_delimiter('a'));
  EXPECT_FALSE(ks.is_delimiter(U'\u00e9'));
  grammar::KeywordSettings k2;
  k2.weak_delimiters = "-";
  k2.additional_delimiters = "-#\u00e9";
  // '-' is listed both as weak and as additional. Weak wins, so it does not end a word here.
  EXPECT_FALSE(k2.is_delimiter('-'));
  EXPECT_TRUE(k2.is_delimiter('#'));
  // Additional delimiters are compared as characters, not bytes: the two-byte é counts as one
  // delimiter.
  EXPECT_TRUE(k2.is_delimiter(U'\u00e9'));
}

TEST(HighlightReader, EntitiesExpandAndNest) {
  // The document type has to stand between the XML declaration and the language element. The
  // declaration is therefore written here and the first 22 bytes of wrap's text, its own
  // declaration, are cut off.
  std::string xml =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE language [\n <!ENTITY a \"x&b;\">\n <!ENTITY b \"[0-9]&lt;\">\n]>\n" +
      wrap("<context name=\"c\" attribute=\"N\"><RegExpr String=\"&a;+\" attribute=\"K\"/></context>\n")
          .substr(22);
  auto g = read(xml);
  ASSERT_EQ(g.contexts.size(), 1u);
  ASSERT_EQ(g.contexts[0].rules.size(), 1u);
  // Entity `a` uses `b`, which is declared after it, so names are looked up when they are
  // expanded. "&a;+" becomes "x&b;+", then "x[0-9]&lt;+", and with the escape decoded "x[0-9]<+".
  EXPECT_EQ(g.contexts[0].rules[0].matcher.text, "x[0-9]<+");
}

TEST(HighlightReader, EntityChainStopsAfterSixteenLevels) {
  std::map<std::string, std::string, std::less<>> ents;
  // Each entity holds only a reference to the next one: e0 holds "&e1;", and e19 holds "&e20;",
  // which is not defined.
  for (int i = 0; i < 20; ++i) ents["e" + std::to_string(i)] = "&e" + std::to_string(i + 1) + ";";
  auto out = parse::substitute_entities("&e0;", ents);
  ASSERT_TRUE(out);
  // Sixteen replacements lead from e0 to e16. There the expansion stops without an error and
  // leaves the reference it has reached as text.
  EXPECT_EQ(*out, "&e16;");
  // References to unknown names stay as written, whether they stand in the text itself or come out
  // of another entity.
  EXPECT_EQ(*parse::substitute_entities("&nope; &e19;", ents), "&nope; &e20;");
}

// Each of the 15 entities b to p is ten references to the one before it, so "&p;" stands for 10^15
// copies of a's text. That takes only 16 levels, which the level limit allows, so the parser has
// to refuse it on other grounds and report an error instead of expanding it.
TEST(HighlightReader, EntityBombIsRefused) {
  std::string xml = "<!DOCTYPE language [\n<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n";
  char prev = 'a';
  for (char c = 'b'; c <= 'p'; ++c) {
    xml += std::string("<!ENTITY ") + c + " \"";
    for (int i = 0; i < 10; ++i) xml += std::string("&") + prev + ";";
    xml += "\">\n";
    prev = c;
  }
  xml += "]>\n<language name=\"X\">&p;</language>\n";
  auto r = parse::parse_grammar(xml);
  EXPECT_TRUE(std::holds_alternative<parse::ParseError>(r));
}

TEST(HighlightReader, Unescape) {
  EXPECT_EQ(parse::unescape_xml("a&lt;b"), "a<b");
  // 960 and hexadecimal 3C0 are the same character. The marker x and the digits may be in either
  // case.
  EXPECT_EQ(parse::unescape_xml("&#960;&#x3C0;&#X3c0;"), "\u03c0\u03c0\u03c0");
  // D800 is a surrogate and no character of its own, so the reference is left as text.
  EXPECT_EQ(parse::unescape_xml("&#xD800;"), "&#xD800;");
  EXPECT_EQ(parse::unescape_xml("&nope;"), "&nope;");
  // A reference without digits stays, and decoding goes on behind it: the "&amp;" that follows
  // still becomes "&".
  EXPECT_EQ(parse::unescape_xml("&#;&amp;"), "&#;&");
  EXPECT_EQ(parse::unescape_xml("& no end"), "& no end");
  // A plus sign before the digits is accepted, so this is character 65, "A".
  EXPECT_EQ(parse::unescape_xml("&#+65;"), "A");
}

// The definitions' references decode as the XML reader's do, except that a reference to U+0000
// keeps its NUL (a pattern may name it) where documents read it as U+FFFD.
TEST(HighlightReader, UnescapeDiffersFromDocumentsOnlyAtZero) {
  using namespace std::string_literals;
  // The expected values are std::string made from literals with the s suffix, because some contain
  // a NUL. "a\0b"s has three characters; built from a plain literal, the string would end after
  // "a".
  struct Case {
    std::string_view in;
    std::string highlighter, document;
  };
  const Case cases[] = {
      {"a&#0;b", "a\0b"s, "a\uFFFDb"},
      {"&#x0;&#X00;&#+0;", "\0\0\0"s, "\uFFFD\uFFFD\uFFFD"},
      {"&#x+0;", "\0"s, "\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse::unescape_xml(c.in), c.highlighter) << c.in;
    EXPECT_EQ(brenk_base::entities::decode_xml(c.in), c.document) << c.in;
  }
  // References naming no character, or no reference at all, stay as written in both.
  for (std::string_view same : {"&#xD800;&#xDFFF;", "&#x110000;&#1114112;", "&#xFFFFFFFF;&#x100000000;",
                                "&#0", "&#0 ;&#-0;"}) {
    // Surrogates and numbers past 10FFFF name no character; 1114112 is 110000 in hexadecimal, the
    // first number too large. The longest ones do not fit 32 bits and must not wrap round:
    // 100000000 would turn into 0. The last two texts lack the semicolon or have a space or a
    // minus sign in the number.
    EXPECT_EQ(parse::unescape_xml(same), same) << same;
    EXPECT_EQ(brenk_base::entities::decode_xml(same), same) << same;
  }
  EXPECT_EQ(parse::unescape_xml("&#x10FFFF;"), brenk_base::entities::decode_xml("&#x10FFFF;"));
  // 10FFFF is the last code point and does decode, so the limit lies directly behind it.
  EXPECT_EQ(parse::unescape_xml("&#x10FFFF;"), "\U0010FFFF");
}

TEST(HighlightReader, RulesAndAttributes) {
  // The context holds complete, incomplete and unknown rules side by side, to show which are
  // dropped and which values the others fall back on.
  auto g = read(wrap(
      "<context name=\"c\" attribute=\"N\" fallthroughContext=\"#pop\" lineEmptyContext=\"#stay\">"
      "<DetectChar char=\"ab\" attribute=\"K\" column=\"+3\"/>"
      "<DetectChar attribute=\"K\"><DetectChar char=\"x\"/></DetectChar>"
      "<RegExpr attribute=\"K\" column=\"-1\"/>"
      "<LineContinue/>"
      "<Unknown/>"
      "<IncludeRules/>"
      "</context>",
      "<list name=\"l\"><item> &lt;= </item><item>  </item><include>other##Def</include><include>self</include></list>"));
  ASSERT_EQ(g.contexts.size(), 1u);
  const auto& c = g.contexts[0];
  // Naming a fallthrough context is enough to switch falling through on; no separate attribute is
  // given.
  EXPECT_TRUE(c.fallthrough);
  ASSERT_TRUE(c.line_empty_context);
  EXPECT_TRUE(c.line_empty_context->stays());
  // Six rules are written and four are kept. The DetectChar without a character is dropped
  // together with the child inside it, and so is the element with an unknown name.
  ASSERT_EQ(c.rules.size(), 4u);
  // Of char="ab" only the first character is used, and column="+3" is read as 3.
  EXPECT_EQ(c.rules[0].matcher.char0, U'a');
  EXPECT_EQ(c.rules[0].column, 3u);
  EXPECT_EQ(c.rules[1].matcher.kind, grammar::MatcherKind::RegExpr);
  // A RegExpr without a pattern is kept, with empty text. Its column of -1 is no valid column and
  // is treated as not given.
  EXPECT_EQ(c.rules[1].matcher.text, "");
  EXPECT_FALSE(c.rules[1].column);
  EXPECT_EQ(c.rules[2].matcher.kind, grammar::MatcherKind::LineContinue);
  // LineContinue without a character looks for a backslash.
  EXPECT_EQ(c.rules[2].matcher.char0, U'\\');
  EXPECT_EQ(c.rules[3].matcher.kind, grammar::MatcherKind::IncludeRules);
  // An include that names no context is kept as a local target with an empty name.
  EXPECT_EQ(c.rules[3].matcher.include, grammar::ContextTarget::local(""));
  // Items are decoded and trimmed, so " &lt;= " becomes "<=" and the blank item stays as an empty
  // entry. The two include elements are not counted as items; they are collected in
  // keyword_includes.
  ASSERT_EQ(g.keyword_lists.at("l").size(), 2u);
  EXPECT_EQ(g.keyword_lists.at("l")[0], "<=");
  EXPECT_EQ(g.keyword_lists.at("l")[1], "");
  ASSERT_EQ(g.keyword_includes.size(), 2u);
  // "other##Def" names the list and then the definition that has it. The plain "self" below gets
  // the name of the definition being read, T.
  EXPECT_EQ(g.keyword_includes[0].included_list, "other");
  EXPECT_EQ(g.keyword_includes[0].definition, "Def");
  EXPECT_EQ(g.keyword_includes[1].definition, "T");
  EXPECT_EQ(g.item_data.at("K"), TokenKind::Keyword);
}

TEST(HighlightReader, LanguageHeader) {
  // Reads back the priority of a definition that is nothing but a language element. std::get
  // throws if the parser refused it, so a wrong number cannot be mistaken for a refusal.
  auto num = [](const char* p) {
    auto r = parse::parse_grammar(std::string("<language name=\"x\" priority=\"") + p + "\"/>");
    return std::get<grammar::Grammar>(r).priority;
  };
  // A sign and leading zeros are accepted. If anything but digits follows, even one space, the
  // whole value counts as 0 and not as the number read so far.
  EXPECT_EQ(num("+7"), 7);
  EXPECT_EQ(num("-1"), -1);
  EXPECT_EQ(num("007"), 7);
  EXPECT_EQ(num("7 "), 0);
  EXPECT_EQ(num("1e3"), 0);
  // Outer spaces are ignored and "True" is accepted, but "tRUE" is not, so this is no comparison
  // that ignores case throughout.
  EXPECT_TRUE(parse::is_truthy(" True "));
  EXPECT_FALSE(parse::is_truthy("yes"));
  EXPECT_FALSE(parse::is_truthy("tRUE"));
  // The language element must be the root, and it must be closed by a tag of its own name. The
  // three texts break one of these rules each.
  EXPECT_TRUE(std::holds_alternative<parse::ParseError>(parse::parse_grammar("<a><language/></a>")));
  EXPECT_TRUE(std::holds_alternative<parse::ParseError>(parse::parse_grammar("<language>")));
  EXPECT_TRUE(std::holds_alternative<parse::ParseError>(parse::parse_grammar("<language></other>")));
  // Parts are trimmed and those left empty are dropped, so four semicolon-separated parts give two
  // globs and a semicolon at the end does no harm.
  EXPECT_EQ(parse::split_list(" *.a ; ;*.b;", ';'), (std::vector<std::string>{"*.a", "*.b"}));
}

TEST(HighlightRegistry, Lookups) {
  registry::Registry reg;
  // The full name, the short name and a file name that fits one of the globs all lead to one
  // shared grammar object, which is why the results are compared as pointers.
  auto julia = reg.resolve("Julia");
  ASSERT_TRUE(julia);
  EXPECT_EQ(julia->name, "Julia");
  EXPECT_EQ(reg.resolve("julia"), julia);
  EXPECT_EQ(reg.resolve("x.jl"), julia);
  // A bare extension is no file name: the glob "*.jl" needs the dot.
  EXPECT_FALSE(reg.resolve("jl"));
  // Four lookups have read a single definition: the repeats reuse the grammar, and the miss caused
  // no read.
  EXPECT_EQ(reg.definitions_read(), 1u);
  EXPECT_EQ(reg.resolve("commonlisp")->name, "Common Lisp");
  EXPECT_EQ(reg.resolve("Common Lisp")->name, "Common Lisp");
  // File names with the extensions .F and .f90 go to different Fortran definitions, so the globs
  // of the two must stay apart.
  EXPECT_EQ(reg.resolve("main.F")->name, "Fortran (Fixed Format)");
  EXPECT_EQ(reg.resolve("main.f90")->name, "Fortran (Free Format)");
  EXPECT_EQ(reg.resolve("boot.s")->name, "MIPS Assembler");
  EXPECT_EQ(reg.resolve("Alerts")->name, "Alerts");
  EXPECT_EQ(reg.resolve("Comments")->name, "Comments");
  EXPECT_FALSE(reg.resolve("notes.txt"));
  // No definition is found for "csharp", but the lookup leaves a remembered answer for "cs", which
  // nothing here asked for. "fortran" does the same for "for" below. has_resolved reports that a
  // name was looked up, not that it was found.
  EXPECT_FALSE(reg.resolve("csharp"));
  EXPECT_TRUE(reg.has_resolved("cs"));
  EXPECT_FALSE(reg.resolve("fortran"));
  EXPECT_TRUE(reg.has_resolved("for"));
  EXPECT_EQ(reg.resolve("Dockerfile")->name, "Dockerfile");
  // No built-in glob fits this file name, so it stays unresolved, while "Dockerfile" is found.
  EXPECT_FALSE(reg.resolve("Cakefile"));
  // References from one definition to another work with the full name and with the short one. A
  // definition that is not built in gives null.
  EXPECT_EQ(reg.resolve_reference("Alerts")->name, "Alerts");
  EXPECT_EQ(reg.resolve_reference("alert")->name, "Alerts");
  EXPECT_FALSE(reg.resolve_reference("JavaScript"));
  // Case does not matter when asking whether a name is known, and the empty name is never known.
  EXPECT_TRUE(reg.is_known("RUST"));
  EXPECT_FALSE(reg.is_known(""));
}

// The star is the only wildcard. It may stand for nothing, as in the third line, and a question
// mark matches only itself.
TEST(HighlightRegistry, Glob) {
  EXPECT_TRUE(registry::match_glob("*.jl", "a.jl"));
  EXPECT_FALSE(registry::match_glob("*.jl", "jl"));
  EXPECT_TRUE(registry::match_glob("*", ""));
  EXPECT_FALSE(registry::match_glob("a?c", "abc"));
  // The stars take "X" and "YbZ": the second one runs past a further b to reach the final c.
  EXPECT_TRUE(registry::match_glob("a*b*c", "aXbYbZc"));
}

// These helpers return the number of bytes matched at the start of the text, or no value. What
// follows the match is mostly ignored: "0x1Fg" gives 4.
TEST(HighlightHelpers, Numbers) {
  EXPECT_EQ(helpers::match_hex("0x1Fg"), 4u);
  EXPECT_FALSE(helpers::match_hex("0xg"));
  EXPECT_EQ(helpers::match_octal("0777"), 4u);
  // 8 is no octal digit, so only "07" is matched. A lone "0" is refused because a digit has to
  // follow it.
  EXPECT_EQ(helpers::match_octal("0789"), 2u);
  EXPECT_FALSE(helpers::match_octal("0"));
  // The minus sign is part of the match and its length, but is not enough without a digit.
  EXPECT_EQ(helpers::match_decimal("-12ab"), 3u);
  EXPECT_FALSE(helpers::match_decimal("-x"));
  EXPECT_EQ(helpers::match_float("3.14"), 4u);
  EXPECT_EQ(helpers::match_float("1e10"), 4u);
  EXPECT_EQ(helpers::match_float("1.5e-3"), 6u);
  // A digit is needed on one side of the point only, so "2." and ".5" both count.
  EXPECT_EQ(helpers::match_float("2."), 2u);
  EXPECT_EQ(helpers::match_float(".5"), 2u);
  // An exponent without digits spoils the match, and "12" has neither a point nor an exponent, so
  // it is left to the decimal matcher.
  EXPECT_FALSE(helpers::match_float("1e"));
  EXPECT_FALSE(helpers::match_float("12"));
  // Here the text after the number does matter: a second point makes the matcher refuse the lot.
  // An exponent directly after the point is refused as well, although "1." alone would do.
  EXPECT_FALSE(helpers::match_float("1.5."));
  EXPECT_FALSE(helpers::match_float("1.e5"));
  EXPECT_FALSE(helpers::match_float("."));
  EXPECT_EQ(helpers::match_c_string_char("\\n"), 2u);
  EXPECT_EQ(helpers::match_c_string_char("\\x41"), 4u);
  // A backslash and a zero are complete by themselves, with a length of 2, while an escape letter
  // that is not known gives no match.
  EXPECT_EQ(helpers::match_c_string_char("\\0"), 2u);
  EXPECT_FALSE(helpers::match_c_string_char("\\q"));
  // The length includes both quotes. An escape between them counts in full, so '\n' gives 4, and
  // at least one character is needed.
  EXPECT_EQ(helpers::match_c_char("'a'"), 3u);
  EXPECT_EQ(helpers::match_c_char("'\\n'"), 4u);
  EXPECT_FALSE(helpers::match_c_char("''"));
}

TEST(HighlightHelpers, SubstituteAndNormalize) {
  // Entry 0 is the whole match, so %1 stands for the second entry, "a.b".
  std::vector<std::string> caps{"all", "a.b"};
  // In a pattern the captured text must match literally, so its point is escaped. As plain text it
  // goes in unchanged.
  EXPECT_EQ(helpers::substitute("%1+", &caps, helpers::CaptureStep::Regex), "a\\.b+");
  EXPECT_EQ(helpers::substitute("%1+", &caps, helpers::CaptureStep::Text), "a.b+");
  // A percent sign with no digit after it is kept.
  EXPECT_EQ(helpers::substitute("100%", &caps, helpers::CaptureStep::Text), "100%");
  // The first percent sign is followed by another one and stays, %1 becomes "a.b", and %5 has no
  // capture and disappears.
  EXPECT_EQ(helpers::substitute("%%1%5", &caps, helpers::CaptureStep::Text), "%a.b");
  // Without any captures a reference is replaced by nothing; it does not stay as "%1".
  EXPECT_EQ(helpers::substitute("%1", nullptr, helpers::CaptureStep::Text), "");
  using brenk_highlight::token::Token;
  auto n = helpers::normalize({{TokenKind::Keyword, "if"}, {TokenKind::Normal, " "}, {TokenKind::Normal, "x"}});
  EXPECT_EQ(n, (std::vector<Token>{{TokenKind::Keyword, "if"}, {TokenKind::Normal, " x"}}));
  // The empty Keyword token has to go before neighbours are merged, otherwise it would keep "a"
  // and "b" apart.
  n = helpers::normalize({{TokenKind::Normal, "a"}, {TokenKind::Keyword, ""}, {TokenKind::Normal, "b"}});
  EXPECT_EQ(n, (std::vector<Token>{{TokenKind::Normal, "ab"}}));
  // A pattern that does not compile gives a result that tests false, which the other tests check
  // before they search.
  EXPECT_FALSE(helpers::build_regex({"(unclosed", false, false}));
  EXPECT_TRUE(helpers::build_regex({"a+", true, true}));
}

// A look-ahead that reads the rest of the line from its '?', as in a conditional expression's
// rule meeting a long regular-expression literal: the interpreter runs each search only up to
// its share of match limits, then the search and the rest of the conversion's searches of the
// pattern go on in machine code. The interpreter's work stays the same while the line grows.
TEST(HighlightHelpers, FarLookingSearchesLeaveTheInterpreter) {
  using brenk_highlight::highlighter::RegexSearch;
  auto re = helpers::build_regex({R"(\?(?=\s*(?:[^/"'`]|"(?:[^"]|\\.)*")*[a-zA-Z_$][\w$]*+\s*:))", false, true});
  ASSERT_TRUE(re);
  // The limits are tried one after the other, so a search that uses up all three has cost 16 + 256
  // + 4096 = 4368 before it leaves the interpreter.
  const std::uint64_t share = 16 + 256 + 4096;  // the interpreter's match limits, added up
  std::uint64_t conversion = 1'000'000;  // apart from the conversions of other tests
  // Makes a question mark followed by as many repeats of a regular-expression fragment as it takes
  // to reach `bytes`. No colon follows a name in it, so the look-ahead reads far and then fails.
  auto line_of = [](std::size_t bytes) {
    std::string s = "?";
    while (s.size() < bytes) s += "|\\u{1F469}(?:\\u{1F3FF}\\u200D)?";
    return s;
  };
  struct Case {
    const char* name;
    std::string subject;
    RegexSearch::Status status;
    std::uint64_t interpreted;
  };
  const std::vector<Case> cases = {
      {"short, matches", "? a : b", RegexSearch::Status::Match, 16},
      {"short, fails at once", "?)", RegexSearch::Status::NoMatch, 16},
      {"4 KB literal", line_of(4096), RegexSearch::Status::NoMatch, share},
      {"16 KB literal", line_of(16384), RegexSearch::Status::NoMatch, share},
      {"16 KB literal, then a name and a colon", line_of(16384) + " x :", RegexSearch::Status::Match, share},
  };
  // Cleared when a later search still runs in the interpreter. This is noted and not failed,
  // because some platforms cannot compile patterns.
  bool machine_code = true;
  for (const Case& c : cases) {
    // Each case is the first search of the pattern in a conversion of its own.
    RegexSearch first = brenk_highlight::highlighter::search(*re, c.subject, nullptr, ++conversion);
    EXPECT_EQ(first.status, c.status) << c.name;
    // The expected share is the same for 4 KB and 16 KB: it depends on the limits, not on the
    // length of the line.
    EXPECT_EQ(first.interpreted, c.interpreted) << c.name;
    EXPECT_GE(first.work, first.interpreted) << c.name;
    // The two short cases end under the first limit and never leave the interpreter, so there is
    // no change of mode to check.
    if (c.interpreted < share) continue;
    // Work beyond the interpreter's share was done in machine code, and it has to be charged as
    // well.
    EXPECT_GT(first.work, share) << c.name;
    // The same conversion's next search of the pattern no longer starts in the interpreter,
    // unless this platform has no machine code for patterns.
    RegexSearch next = brenk_highlight::highlighter::search(*re, "? a : b", nullptr, conversion);
    EXPECT_EQ(next.status, RegexSearch::Status::Match) << c.name;
    if (next.interpreted != 0) machine_code = false;
    // A new conversion starts again in the interpreter.
    RegexSearch fresh = brenk_highlight::highlighter::search(*re, "? a : b", nullptr, ++conversion);
    // All of this search's work was interpreted, although the search before it, in the previous
    // conversion, may have used machine code.
    EXPECT_EQ(fresh.interpreted, fresh.work) << c.name;
  }
  // By now every check has run. Skipping only marks that the part about machine code could not be
  // shown.
  if (!machine_code) GTEST_SKIP() << "patterns are not compiled to machine code here";
}

TEST(HighlightHelpers, PlainNumbersDecidedAsTheEngineDoes) {
  namespace hl = brenk_highlight::highlighter;
  using hl::RegexSearch;
  // Two number patterns built from shared parts. The quick matcher recognizes them by their form,
  // so these texts must stay as the recognizer expects them.
  const std::string decimal = R"(\b0*+([1-9][0-9]*+(_[0-9]++)*+)?)";
  const std::string exponent = R"([eE][+-]?([0-9]++(_[0-9]++)*+))";
  const std::string digits = R"(([0-9]++(_[0-9]++)*+))";
  const std::string floating = R"(\b(0|[1-9][0-9]*+(_[0-9]++)*+)(\.)" + digits + "?(" + exponent + ")?|(" +
                               exponent + R"())|\.)" + digits + "(" + exponent + ")?";
  EXPECT_EQ(firstbytes::number_pattern(decimal, false), firstbytes::NumberPattern::DecimalLiteral);
  EXPECT_EQ(firstbytes::number_pattern(floating, false), firstbytes::NumberPattern::FloatLiteral);
  // The same pattern with case ignored, or with one more character, must not be recognized: the
  // quick answer would belong to another pattern.
  EXPECT_EQ(firstbytes::number_pattern(decimal, true), firstbytes::NumberPattern::None);
  EXPECT_EQ(firstbytes::number_pattern(decimal + "x", false), firstbytes::NumberPattern::None);

  // For each subject, whether the quick matcher gives an answer for the decimal and for the
  // floating form. Undecided means that the engine has to be asked, not that there is no match.
  struct Case {
    std::string subject;
    bool decimal_decided;
    bool float_decided;
  };
  // Plain digits starting with 1 to 9 are decided for both forms: the decimal one matches and the
  // floating one does not, as it needs a point or an exponent. With "1.5" the decimal form still
  // takes the 1, but the floating form is left to the engine. Underscores and leading zeros leave
  // both undecided.
  const std::vector<Case> cases = {
      {"1F3F4}", true, true},     {"9", true, true},     {"1234567890 ", true, true},
      {std::string(5000, '7') + ";", true, true},        {"12\xc3\xa9", true, true},
      {"3)", true, true},         {"1.5", true, false},  {"1e3", true, false},
      {"1E3", true, false},       {"1_000", false, false}, {"0", false, false},
      {"0x1F", false, false},     {"007", false, false}, {"F3", false, false},
      {".5", false, false},       {"", false, false},
  };
  std::uint64_t conversion = 2'000'000;  // apart from the conversions of other tests
  for (const std::string& pattern : {decimal, floating}) {
    const firstbytes::NumberPattern form = firstbytes::number_pattern(pattern, false);
    auto re = helpers::build_regex({pattern, false, false});
    ASSERT_TRUE(re);
    // One conversion number serves all twenty rounds of a pattern, so that its searches can move
    // on from the interpreter to machine code.
    ++conversion;
    // Twenty rounds: the engine's first searches of a conversion are interpreted, the later ones
    // run as machine code where the platform has it.
    for (int round = 0; round < 20; ++round) {
      for (const Case& c : cases) {
        const firstbytes::NumberMatch mine = firstbytes::number_match(form, c.subject);
        EXPECT_EQ(mine.decided, pattern == decimal ? c.decimal_decided : c.float_decided) << c.subject;
        if (!mine.decided) continue;
        std::vector<std::string> captures;
        const RegexSearch engine = hl::search(*re, c.subject, &captures, conversion);
        // A decided number stands in for a search that costs exactly the first match limit. If the
        // engine needed more, the step count would depend on which way was taken.
        EXPECT_EQ(engine.work, helpers::kFirstMatchLimit) << c.subject;
        EXPECT_EQ(engine.status == RegexSearch::Status::Match, mine.matched) << c.subject;
        if (!mine.matched) continue;
        EXPECT_EQ(engine.length, mine.length) << c.subject;
        const std::string run = c.subject.substr(0, mine.length);
        // The captures are the whole match, the group around the digits, which is the same text,
        // and the underscore group, which took no part and is empty.
        EXPECT_EQ(captures, (std::vector<std::string>{run, run, ""})) << c.subject;
      }
    }
  }
}

// A boundary lies where exactly one of the two characters belongs to a word. Underscores, digits
// and letters beyond ASCII all belong to words, so é next to 1 is no boundary.
TEST(HighlightHelpers, WordBoundary) {
  EXPECT_TRUE(helpers::is_word_boundary(U'\n', U'a'));
  EXPECT_FALSE(helpers::is_word_boundary(U'a', U'_'));
  EXPECT_FALSE(helpers::is_word_boundary(U'\u00e9', U'1'));
  EXPECT_TRUE(helpers::is_word_boundary(U' ', U'\u00e9'));
}

// Lists the ASCII members of a set in byte order, so expected values have capitals before small
// letters: "Aa", "Ii". Bytes from 128 up are left out, and all_high looks at those.
std::string bytes_of(const firstbytes::FirstBytes& f) {
  std::string s;
  for (unsigned b = 0; b < 128; ++b)
    if (f.contains(static_cast<unsigned char>(b))) s += static_cast<char>(b);
  return s;
}

// True only if the set has every byte from 128 to 255, that is, any start of a character beyond
// ASCII.
bool all_high(const firstbytes::FirstBytes& f) {
  for (unsigned b = 128; b < 256; ++b)
    if (!f.contains(static_cast<unsigned char>(b))) return false;
  return true;
}

// The set may be too large but never too small, since a byte outside it rules a match out.
// Patterns that cannot be read with certainty therefore give the full set.
TEST(HighlightFirstBytes, Patterns) {
  EXPECT_EQ(bytes_of(firstbytes::of_pattern("[0-9]+", false)), "0123456789");
  EXPECT_EQ(bytes_of(firstbytes::of_pattern("a|b", false)), "ab");
  auto ci = firstbytes::of_pattern("(?i)ab", false);
  EXPECT_EQ(bytes_of(ci), "Aa");
  // With case ignored, characters beyond ASCII have to stay possible, because some fold to ASCII
  // letters: the Kelvin sign U+212A matches k.
  EXPECT_TRUE(all_high(ci));
  // The x may be absent, so the y behind it can come first as well.
  EXPECT_EQ(bytes_of(firstbytes::of_pattern("x*y", false)), "xy");
  // A pattern that can match empty text can do so before any byte, so no byte may be ruled out.
  EXPECT_TRUE(firstbytes::of_pattern("x?", false).is_full());
  // With a back-reference the analysis gives up and returns the full set, even where a fixed
  // character comes first.
  EXPECT_TRUE(firstbytes::of_pattern("(a)\\1", false).is_full());
  EXPECT_TRUE(firstbytes::of_pattern("\\1a", false).is_full());
  EXPECT_TRUE(firstbytes::of_pattern("\\k<n>", false).is_full());
  // Unbalanced brackets give the full set too, not an error.
  EXPECT_TRUE(firstbytes::of_pattern("(a", false).is_full());
  EXPECT_TRUE(firstbytes::of_pattern("a)", false).is_full());
  // Thirty nested groups around one letter. The set is full although only an "a" can start a
  // match, so the analysis stops at some depth instead of following the nesting to its end.
  std::string deep;
  for (int i = 0; i < 30; ++i) deep += "(";
  deep += "a";
  for (int i = 0; i < 30; ++i) deep += ")";
  EXPECT_TRUE(firstbytes::of_pattern(deep, false).is_full());
  // A look-ahead takes no characters, so the set comes from what follows it. Its own condition is
  // not used to narrow the set.
  EXPECT_EQ(bytes_of(firstbytes::of_pattern("(?=x)y", false)), "y");
  EXPECT_EQ(bytes_of(firstbytes::of_pattern("\\bfoo", false)), "f");
  // Of the ASCII bytes the negated class leaves only 7F.
  EXPECT_EQ(bytes_of(firstbytes::of_pattern("[^\\x00-\\x7e]", false)), "\x7f");
}

TEST(HighlightFirstBytes, Matchers) {
  grammar::KeywordSettings ks;
  grammar::Matcher m;
  m.kind = grammar::MatcherKind::StringDetect;
  // A string rule with empty text matches nowhere, so no ASCII byte is in its set.
  EXPECT_EQ(bytes_of(firstbytes::of_matcher(m, ks, false)), "");
  m.text = "if";
  m.case_insensitive = true;
  EXPECT_EQ(bytes_of(firstbytes::of_matcher(m, ks, false)), "Ii");
  m.kind = grammar::MatcherKind::Keyword;
  // For keywords the set is made from the delimiters and not from the words: what can be part of a
  // word is in, what ends one is out.
  auto kw = firstbytes::of_matcher(m, ks, false);
  EXPECT_TRUE(kw.contains('a'));
  EXPECT_TRUE(kw.contains('_'));
  EXPECT_FALSE(kw.contains('('));
  EXPECT_FALSE(kw.contains(' '));
  m.kind = grammar::MatcherKind::DetectChar;
  m.char0 = 'x';
  // With the last argument true, even a rule for one fixed character gets the full set.
  EXPECT_TRUE(firstbytes::of_matcher(m, ks, true).is_full());
}

}  // namespace

namespace {

TEST(HighlightRegistry, LanguageMetadata) {
  // Only the opening tag is read here, and leniently: there are two spaces before the name, spaces
  // around an equals sign, both kinds of quotes and an unquoted value. The attribute name2 must
  // not be taken for name.
  auto m = registry::language_metadata(
      "<?xml?><language  name = 'A&amp;B' priority=\"+12\" hidden=\"True\" extensions=\" *.a ;*.b;\" name2=x>");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->name, "A&B");
  EXPECT_EQ(m->priority, 12);
  EXPECT_TRUE(m->hidden);
  EXPECT_EQ(m->extensions, (std::vector<std::string>{"*.a", "*.b"}));
  // Another element gives no metadata, and neither does a language tag that is never closed by
  // ">".
  EXPECT_FALSE(registry::language_metadata("<lang name='x'>"));
  EXPECT_FALSE(registry::language_metadata("<language name='x'"));
  // A value without its closing quote leaves the name empty, but the attributes before it are
  // kept. The space in ' true' makes hidden false, and 1e3 is no plain number, so the priority is
  // 0.
  m = registry::language_metadata("<language hidden=' true' priority='1e3' name=\"unterminated>");
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->hidden);
  EXPECT_EQ(m->priority, 0);
  EXPECT_EQ(m->name, "");
}

TEST(HighlightRegistry, UserDefinitions) {
  // mkdtemp writes the directory's name over the six X characters, so this has to be an array that
  // can be changed and not a pointer to a literal.
  char dir[] = "/tmp/zz_defs_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  std::string path = std::string(dir) + "/mine.xml";
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("<language name=\"Mine\" extensions=\"*.mine\" priority=\"3\"><highlighting><contexts>"
               "<context name=\"c\" attribute=\"K\"/></contexts><itemDatas>"
               "<itemData name=\"K\" defStyleNum=\"dsKeyword\"/></itemDatas></highlighting></language>",
               f);
    // Closing the file writes out what is still buffered, so it must happen before the registry
    // reads the path.
    std::fclose(f);
  }
  auto rust_like = std::make_shared<grammar::Grammar>();
  rust_like->name = "Rust";
  // Three ways to supply a definition: from a file, from a path that does not exist, and as a
  // grammar already in memory.
  std::vector<registry::UserDefinition> defs(3);
  defs[0].short_name = "mine";
  defs[0].path = path;
  defs[1].short_name = "broken";
  defs[1].path = std::string(dir) + "/missing.xml";
  defs[2].short_name = "myrust";
  defs[2].loaded = rust_like;
  registry::Registry reg(std::move(defs));
  auto g = reg.resolve("MINE");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->name, "Mine");
  // The glob is written only in the file, so the definition's own header was taken into account,
  // and the file name gives the same object as the short name.
  EXPECT_EQ(reg.resolve("x.mine"), g);
  EXPECT_EQ(reg.resolve("rust"), rust_like);  // user definitions come first
  // A definition whose file cannot be read resolves to null, like an unknown name, and does not
  // disturb the others.
  EXPECT_FALSE(reg.resolve("broken"));
  EXPECT_EQ(reg.resolve("julia")->name, "Julia");
  // The file goes first, because rmdir removes only an empty directory.
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace

namespace {

// Every pattern of the built-in definitions: a match never starts with a byte outside the
// rule's first-byte set.
void check_first_bytes(const grammar::Rule& r, const grammar::Grammar& g, const std::vector<std::string>& subjects,
                       int& failures) {
  // Rules marked dynamic are left out; the others have a fixed pattern that can be analysed once
  // and tried on every subject.
  if (r.matcher.kind == grammar::MatcherKind::RegExpr && !r.dynamic) {
    auto set = firstbytes::of_matcher(r.matcher, g.keyword_settings, false);
    auto re = helpers::build_regex({r.matcher.text, r.matcher.case_insensitive, r.matcher.minimal});
    // A full set excludes nothing and cannot be wrong, so such patterns are not searched at all.
    // Patterns that do not compile are passed over.
    if (re && !set.is_full()) {
      for (const std::string& s : subjects) {
        // An empty match takes no byte and says nothing about the first one, so only matches with
        // a length count. Every subject holds at least one character, which makes s[0] valid.
        auto m = brenk_highlight::highlighter::search(*re, s, nullptr);
        if (m.status == brenk_highlight::highlighter::RegexSearch::Status::Match && m.length > 0 &&
            !set.contains(static_cast<unsigned char>(s[0]))) {
          ADD_FAILURE() << g.name << ": /" << r.matcher.text << "/ matches " << s;
          // Each pattern is reported once, then the loop ends. After more than ten failures the
          // function returns early, so that one mistake in the analysis does not flood the output.
          if (++failures > 10) return;
          break;
        }
      }
    }
  }
  // Child rules have patterns of their own and are checked in the same way.
  for (const auto& c : r.children) check_first_bytes(c, g, subjects, failures);
}

TEST(HighlightFirstBytes, BuiltinPatternSetsAreSound) {
  const char* tails[] = {"", "a", "1", " ", "x)", "=", "abc def", "\"s\"", "'", "(", "]", "::", "!", "\u00e9",
                         ".5", "0x1", "_a", "#", "$", "{", "<", "/", "*", "-", "+"};
  std::vector<std::string> subjects;
  // Every ASCII character except NUL, with each of the 25 tails, makes 127 * 25 = 3175 subjects.
  for (int c = 1; c < 128; ++c)
    for (const char* t : tails) subjects.push_back(std::string(1, static_cast<char>(c)) + t);
  // First characters that are easy to get wrong: U+017F and U+212A fold to s and k, and the others
  // include a no-break space, a line separator and a full-width digit.
  for (const char* u : {"\u00e9", "\u017f", "\u212a", "\u65e5", "\u00a0x", "\u2028", "\u03bbx", "\uff11"})
    for (const char* t : tails) subjects.push_back(std::string(u) + t);
  registry::Registry reg;
  int failures = 0;
  for (std::size_t i = 0; i < registry::kBuiltinCount; ++i) {
    auto g = reg.load(i);
    for (const auto& c : g->contexts)
      for (const auto& r : c.rules) check_first_bytes(r, *g, subjects, failures);
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace

namespace {

// Whether `pattern` matches at the start of `text`, by the engine.
bool engine_matches(const std::string& pattern, bool ci, const std::string& text) {
  // A pattern that does not compile counts as one that does not match, so callers cannot tell the
  // two apart.
  auto re = helpers::build_regex({pattern, ci, false});
  if (!re) return false;
  return brenk_highlight::highlighter::search(*re, text, nullptr).status ==
         brenk_highlight::highlighter::RegexSearch::Status::Match;
}

// The cheap test of a pattern's leading steps: it refuses only texts the engine refuses.
TEST(HighlightPrefix, StepsRunsAndTheByteAfter) {
  // `admitted` is the expected answer of the cheap test, not of the engine. The test may admit a
  // text that the engine then refuses.
  struct Case {
    const char* pattern;
    bool ci;
    const char* text;
    bool admitted;
  };
  const Case cases[] = {
      {"[a-z_][a-z0-9_]*+(?=\\s*\\.)", false, "name .x", true},
      {"[a-z_][a-z0-9_]*+(?=\\s*\\.)", false, "name (x", false},
      {"[a-z_][a-z0-9_]*+(?=\\s*\\.)", false, "name", false},
      {"(?:[a-zA-Z_]|[^[:ascii:]])(?:\\w|[^[:ascii:]])*::|::(?=[^\\s\\:])", false, "std::x", true},
      {"(?:[a-zA-Z_]|[^[:ascii:]])(?:\\w|[^[:ascii:]])*::|::(?=[^\\s\\:])", false, "::x", true},
      {"(?:[a-zA-Z_]|[^[:ascii:]])(?:\\w|[^[:ascii:]])*::|::(?=[^\\s\\:])", false, "std(x", false},
      {"^(\\s*)[\\*\\+\\-](\\s+)", false, "  - item", true},
      {"^(\\s*)[\\*\\+\\-](\\s+)", false, "  -item", false},
      {"^\\s*$", false, "   ", true},
      {"^\\s*$", false, "  x", false},
      {"#\\s*BEGIN\\b.*", false, "#  BEGIN x", true},
      {"#\\s*BEGIN\\b.*", false, "# END", false},
      {"(?i)if(?=\\()", false, "IF(x)", true},
      {"(?i)if(?=\\()", false, "IF x", false},
      {"ab", true, "AB", true},
      // Beyond ASCII the test admits what it cannot read.
      {"[a-z]+:", false, "ab\u00e9:", true},
      // A run that could give back what follows it is not tested past it.
      {"[a-z]*z", false, "abz", true},
      // A group of words is tested word by word, each with what follows the group.
      {"\\b(?:string|number|any)(?=\\})", false, "number}", true},
      {"\\b(?:string|number|any)(?=\\})", false, "any}", true},
      {"\\b(?:string|number|any)(?=\\})", false, "number }", false},
      {"\\b(?:string|number|any)(?=\\})", false, "numbers}", false},
      {"\\b(?:string|number|any)(?=\\})", false, "strong}", false},
      {"(?:ab|a)x", false, "ax", true},
      {"(?:ab|a)x", false, "abx", true},
      {"(?:ab|a)x", false, "aby", false},
      {"(?i)(?:if|else)\\s*\\(", false, "ELSE (", true},
      {"(?i)(?:if|else)\\s*\\(", false, "Else x", false},
      {"(abc|de)\\s+=", false, "de  =", true},
      {"(abc|de)\\s+=", false, "abc=", false},
      // Repeated, or with an empty word, the group is not read word by word.
      {"(?:ab|cd)+x", false, "abcdx", true},
      {"(?:ab|)x", false, "x", true},
      {"x(?:ab|cd)", false, "xcd", true},
      // A least count without a bound is a run that must reach it, alone or as a word of a group.
      {"(`{3,}|~{3,})\\s*$", false, "```", true},
      {"(`{3,}|~{3,})\\s*$", false, "~~~~  ", true},
      {"(`{3,}|~{3,})\\s*$", false, "`code`", false},
      {"(`{3,}|~{3,})\\s*$", false, "``", false},
      {"(`{3,}|~{3,})\\s*$", false, "``` js", false},
      {"`{3,}\\s*$", false, "``x", false},
      {"a{2,}+b", false, "aaab", true},
      {"a{2,}+b", false, "ab", false},
      {"x{3,}?y", false, "xxxxy", true},
      {"x{3,}?y", false, "xxy", false},
      {"(a{2,}|b)c", false, "aac", true},
      {"(a{2,}|b)c", false, "bc", true},
      {"(a{2,}|b)c", false, "ac", false},
      // A bounded count is not read as a run: nothing is tested past it.
      {"a{2}b", false, "ab", true},
      {"a{2,3}b", false, "ab", true},
      // A run in a word that could give back what follows the group is not tested past it.
      {"(?:[[:alpha:]\\W]{2,}|b)c", false, "a c", true},
  };
  for (const Case& c : cases) {
    auto prefix = firstbytes::prefix_of_pattern(c.pattern, c.ci);
    // No prefix means that there is no cheap test for the pattern, and then every text has to go
    // to the engine.
    bool admitted = !prefix || prefix->admits(c.text);
    EXPECT_EQ(admitted, c.admitted) << c.pattern << " on " << c.text;
    // Checked in one direction only: what the engine matches must be admitted. The reverse need
    // not hold: "a{2}b" admits "ab", which the engine refuses.
    if (engine_matches(c.pattern, c.ci, c.text)) {
      EXPECT_TRUE(admitted) << c.pattern << " on " << c.text;
    }
  }
  // The first bytes the test can admit: a pattern that may match empty text at the end of the
  // subject begins only with what it takes or a line break.
  struct FirstCase {
    // `in` lists bytes that must be in the set and `out` bytes that must not be. Both are read up
    // to the closing NUL, so neither can contain one.
    const char* pattern;
    const char* in;
    const char* out;
  };
  const FirstCase firsts[] = {
      {"^\\s*$", " \t\r\n", "ax-#"},
      {"^(\\s*)[\\*\\+\\-](\\s+)", " \t*+-", "ax1#"},
      {"[a-z_][a-z0-9_]*+(?=\\s*\\.)", "az_", "AZ1. "},
      {"\\s*(?=x)", " \tx", "ay-"},
      {"\\b(?:string|number|any)(?=\\})", "sna", "bvx}"},
  };
  for (const FirstCase& c : firsts) {
    auto prefix = firstbytes::prefix_of_pattern(c.pattern, false);
    ASSERT_TRUE(prefix) << c.pattern;
    firstbytes::FirstBytes first = prefix->first_bytes();
    for (const char* b = c.in; *b; ++b) EXPECT_TRUE(first.contains(static_cast<unsigned char>(*b))) << c.pattern << " " << *b;
    for (const char* b = c.out; *b; ++b) EXPECT_FALSE(first.contains(static_cast<unsigned char>(*b))) << c.pattern << " " << *b;
    EXPECT_TRUE(first.contains(0xC3)) << c.pattern;  // beyond ASCII the test admits
  }
  // Patterns that are one run, and some that are not.
  struct RunCase {
    // `whole` says whether the steps describe the entire pattern, so that its match can be found
    // without the engine. Lazy repeats, captures, anchors and anything after the run rule that
    // out.
    const char* pattern;
    bool whole;
  };
  const RunCase runs[] = {
      {"[^\\s;{}()]+", true}, {"\\w+", true}, {"[a-z]*+", true}, {"\\s*", true},
      {"[a-z]+?", false}, {"([a-z]+)", false}, {"^\\s*", false}, {"[a-z]+x", false},
      {"[a-z]{2,}", true}, {"[a-z]{2,}+", true}, {"[a-z]{2,}?", false}, {"[a-z]{2}", false},
      {"[a-z]{2,5}", false}, {"a+|b+", false}, {"\\b\\w+", false},
      // Single characters, the last maybe repeated.
      {"[a-zA-Z_]\\w+", true}, {"\\$[a-z]\\w*+", true}, {"(?:a|b)c+", true}, {"ab", true},
      {"([a-z])\\w+", false}, {"(?<n>a)b+", false}, {"a\\w+?", false}, {"a?b+", false}, {"a\\w+b", false},
      {"a\\w+(?=x)", false}, {"a[b(]+", true}, {"[a-z]\\w+$", false},
  };
  for (const RunCase& c : runs) {
    auto prefix = firstbytes::prefix_of_pattern(c.pattern, false);
    EXPECT_EQ(prefix && prefix->whole_run, c.whole) << c.pattern;
  }
  {
    // The three possible answers of a run: a match with its length, a certain miss, and no
    // decision.
    auto prefix = firstbytes::prefix_of_pattern("[a-z]+", false);
    ASSERT_TRUE(prefix && prefix->whole_run);
    auto m = firstbytes::whole_run_match(*prefix, "abc1");
    EXPECT_TRUE(m.decided && m.matched && m.length == 3);
    m = firstbytes::whole_run_match(*prefix, "1abc");
    EXPECT_TRUE(m.decided && !m.matched);
    m = firstbytes::whole_run_match(*prefix, "ab\u00e9");
    EXPECT_FALSE(m.decided);  // beyond ASCII the engine decides
  }
  {
    // The least count applies here as well: "ab1" has two letters where three are needed, and
    // "abcd1" takes all four it has.
    auto prefix = firstbytes::prefix_of_pattern("[a-z]{3,}", false);
    ASSERT_TRUE(prefix && prefix->whole_run);
    auto m = firstbytes::whole_run_match(*prefix, "ab1");
    EXPECT_TRUE(m.decided && !m.matched);
    m = firstbytes::whole_run_match(*prefix, "abcd1");
    EXPECT_TRUE(m.decided && m.matched && m.length == 4);
  }
  {
    auto prefix = firstbytes::prefix_of_pattern("[a-z_]\\d\\w*", false);
    ASSERT_TRUE(prefix && prefix->whole_run);
    struct Case {
      const char* text;
      bool decided;
      bool matched;
      std::size_t length;
    };
    // What matters is whether a character beyond ASCII is reached. In "a1 é" the run ends at the
    // space, so the match of 2 is certain; in "a1bé" the run comes up against the é, which may
    // belong to it.
    const Case cases[] = {
        {"a1", true, true, 2},     {"a1bc d", true, true, 4}, {"a", true, false, 0}, {"ab", true, false, 0},
        {"1a", true, false, 0},    {"", true, false, 0},      {"\u00e91", false, false, 0},
        {"a\u00e9", false, false, 0}, {"a1b\u00e9", false, false, 0}, {"a1 \u00e9", true, true, 2},
    };
    for (const Case& c : cases) {
      auto m = firstbytes::whole_run_match(*prefix, c.text);
      EXPECT_EQ(m.decided, c.decided) << c.text;
      if (!c.decided) continue;
      EXPECT_EQ(m.matched, c.matched) << c.text;
      if (c.matched) EXPECT_EQ(m.length, c.length) << c.text;
    }
  }
  // A word or run then a look-ahead of steps, and shapes that are not one.
  struct AheadCase {
    // `ahead` says whether the pattern has the form of characters or a run followed by a
    // look-ahead made of simple steps. The run has to be possessive or unable to give back
    // anything that changes the answer.
    const char* pattern;
    bool ahead;
  };
  const AheadCase aheads[] = {
      {"[a-z_][\\w$]*+(?=\\s*[\\?!]?\\.)", true}, {"[a-z]\\w*+(?=\\s*`)", true}, {"\\?(?=\\s*:)", true},
      {"a\\w++(?=\\s+x)", true}, {"ab(?=[cd]?+c)", true},
      {"[a-z]\\w*(?=\\s*\\.)", false},     // the run could give characters back
      {"(?<n>[a-z]\\w*+)(?=\\s*\\.)", false}, {"([a-z]\\w*+)(?=\\s*\\.)", true},
      {"[a-z]\\w*+(?=\\s*\\s)", false},    // what the first run gives back, the next takes
      {"[a-z]\\w*+(?=[ab]?a)", false},  {"[a-z]\\w*+(?=\\s*?\\.)", false}, {"[a-z]\\w*+(?=\\s*$)", false},
      {"[a-z]\\w*+(?=\\s*\\.)x", false}, {"[a-z]\\w*+(?=\\s*\\.|:)", false}, {"\\b\\w*+(?=\\.)", false},
      {"[a-z]\\w*+(?=a{2})", false},
      // A group that may take nothing, and a group around the characters before the look-ahead.
      {"[a-z]\\w*+(?=\\s*(?:<[^>]*>)?\\()", true}, {"([a-z]\\w*+)(?=\\s*(?:<[^>]*>)?\\()", true},
      {"[a-z]\\w*+(?=\\s*(?:\\s|<)?\\()", false}, {"[a-z]\\w*+(?=\\s*(?:<[^>]*>)\\()", false},
      {"([a-z])\\w*+(?=\\.)", false}, {"([a-z]\\w*+)(?=(\\.))", false}, {"[a-z]\\w*+(?=(?:.)?\\()", false},
  };
  for (const AheadCase& c : aheads) {
    auto prefix = firstbytes::prefix_of_pattern(c.pattern, false);
    EXPECT_EQ(prefix && prefix->ahead.has_value(), c.ahead) << c.pattern;
  }
  {
    auto prefix = firstbytes::prefix_of_pattern("[a-z_][\\w$]*+(?=\\s*[\\?!]?\\.)", false);
    ASSERT_TRUE(prefix && prefix->ahead);
    struct Case {
      std::string text;
      bool decided;
      bool matched;
      std::size_t length;
    };
    // The length counts only what stands before the look-ahead, so "obj  ?.x" gives 3. Forty
    // spaces are no obstacle when the match succeeds. A miss is decided only while the engine has
    // little to give back, because a decided answer must cost the engine no more than its first
    // match limit.
    const Case cases[] = {
        {"obj.x", true, true, 3},     {"obj  ?.x", true, true, 3}, {"obj!.x", true, true, 3},
        {"obj x", true, false, 0},    {"obj?x", true, false, 0},   {"1obj.x", true, false, 0},
        {"obj", true, false, 0},      {"obj ", true, false, 0},    {"a$_1 .", true, true, 4},
        {"ob\u00e9.x", false, false, 0}, {"obj \u00e9", false, false, 0},
        {"obj" + std::string(40, ' ') + ".x", true, true, 3},
        {"obj   ?x", true, false, 0},  // three spaces and "?" the engine gives back one by one
        {"obj    ?x", false, false, 0},  // four and "?": left to the engine
    };
    for (const Case& c : cases) {
      auto m = firstbytes::whole_ahead_match(*prefix, c.text);
      EXPECT_EQ(m.decided, c.decided) << c.text;
      if (!c.decided) continue;
      EXPECT_EQ(m.matched, c.matched) << c.text;
      if (c.matched) EXPECT_EQ(m.length, c.length) << c.text;
    }
  }
  {
    auto prefix = firstbytes::prefix_of_pattern("([a-z_]\\w*+)(?=\\s*(?:<(?:[^<>]|<[^<>]*>)*>)?\\()", false);
    // captured_lead records that a group encloses the characters before the look-ahead, so the
    // match also has to be reported as a capture.
    ASSERT_TRUE(prefix && prefix->ahead && prefix->ahead->captured_lead);
    struct Case {
      const char* text;
      bool decided;
      bool matched;
      std::size_t length;
    };
    // The optional group opens with "<". Where that character follows, as in "f <T>(x)", the steps
    // cannot tell whether the group matches and leave it to the engine; otherwise the group is
    // taken as absent.
    const Case cases[] = {
        {"f(x)", true, true, 1}, {"call  (x)", true, true, 4}, {"f <T>(x)", false, false, 0},
        {"f x", true, false, 0}, {"f", true, false, 0},        {"f \u00e9", false, false, 0},
    };
    for (const Case& c : cases) {
      auto m = firstbytes::whole_ahead_match(*prefix, c.text);
      EXPECT_EQ(m.decided, c.decided) << c.text;
      if (!c.decided) continue;
      EXPECT_EQ(m.matched, c.matched) << c.text;
      if (c.matched) EXPECT_EQ(m.length, c.length) << c.text;
    }
  }
  // Patterns that begin with the same character and run share one reading of them.
  {
    auto dot = firstbytes::prefix_of_pattern("[a-z]\\w*+(?=\\s*\\.)", false);
    auto colon = firstbytes::prefix_of_pattern("[a-z]\\w*+\\s*:", false);
    auto other = firstbytes::prefix_of_pattern("[a-z]\\d*+(?=\\s*:)", false);
    ASSERT_TRUE(dot && colon && other);
    // The lead is a number for the opening character and run. `dot` and `colon` both open with a
    // letter and word characters, so they share it, while the digits in `other` give another. 0 is
    // not used for a shared opening.
    const std::uint32_t lead = dot->branches[0].lead;
    EXPECT_NE(lead, 0u);
    EXPECT_EQ(colon->branches[0].lead, lead);
    EXPECT_NE(other->branches[0].lead, lead);
    struct Case {
      const char* text;
      bool dot;
      bool colon;
    };
    const Case cases[] = {{"abc .x", true, false}, {"abc :", false, true}, {"1bc:", false, false},
                          {"ab\u00e9:", true, true}, {"a", false, false}, {"", false, false}};
    for (const Case& c : cases) {
      std::string_view text = c.text;
      // A new memo for each text. The first test fills it and the next can use what was read.
      // `other` has a different lead and must answer as it would without a memo, and `dot` must
      // still be right after that.
      firstbytes::Prefix::LeadMemo memo;
      EXPECT_EQ(dot->admits_steps(text, &memo), c.dot) << c.text;
      // The memo remembers the position by its address and not by the characters found there, so
      // the text has to stay in place and unchanged while a memo is in use.
      EXPECT_EQ(memo.at, text.data());
      EXPECT_EQ(colon->admits_steps(text, &memo), c.colon) << c.text;  // from the memo
      EXPECT_EQ(other->admits_steps(text, &memo), other->admits_steps(text)) << c.text;
      EXPECT_EQ(dot->admits_steps(text, &memo), c.dot) << c.text;
    }
  }
  // Nothing to test beyond the first byte: no test at all.
  EXPECT_FALSE(firstbytes::prefix_of_pattern("a", false));
  // A malformed pattern and one with a back-reference get no test either, and their texts go
  // straight to the engine.
  EXPECT_FALSE(firstbytes::prefix_of_pattern("a|b[", false));
  EXPECT_FALSE(firstbytes::prefix_of_pattern("(a)\\1", false));
}

// Every pattern of the built-in definitions: the test never refuses a text the engine matches,
// over every character followed by assorted tails and every position of lines of real code.
TEST(HighlightPrefix, BuiltinPatternPrefixesAreSound) {
  const char* tails[] = {"", "a", "1", " ", "x)", "=", "abc def", "\"s\"", "'", "(", "]", "::", "!", "\u00e9",
                         ".5", "0x1", "_a", "#", "$", "{", "<", "/", "*", "-", "+", "  ", "\t", "ab:", "a b"};
  std::vector<std::string> subjects;
  for (int c = 1; c < 128; ++c)
    for (const char* t : tails) subjects.push_back(std::string(1, static_cast<char>(c)) + t);
  const char* lines[] = {
      "    let x: Vec<u32> = std::mem::take(&mut self.items); // done",
      "export function f<T extends object>(a?: T): Promise<void> { return obj?.x ?? `v${a}`; }",
      "proc ::pkg::name {args} { set x [lindex $args 0]; puts \"n=$x\" ;# c }",
      "(defun f (x &optional y) \"doc\" (let ((z 'a)) (format t \"~a\" #'car)))",
      "- item with *emphasis*, `code`, [link](http://x.org/a) and <b>html</b>  ",
      "  1. first  | table | cell |  ",
      "for i in $(seq 1 3); do echo \"${arr[@]}\" >&2; done # loop",
      "dnl m4_define([NAME], [$1 value])dnl",
      "$x = Get-Item -Path \"C:\\tmp\" | Where-Object { $_.Length -gt 0x1F }",
      "#let f(x) = { x * 2 } // Typst *strong* _emph_ $x^2$",
      "func greet(name: String) -> String { return \"Hi \\(name)\" }",
      "```js", "~~~~  ", "```` ``x`` ~~~ `", "    ```",
  };
  for (const char* l : lines) {
    std::string line = l;
    // Each line is tried from every character on, as a highlighter moving along it would. Bytes of
    // the form 10xxxxxx continue a UTF-8 character and are skipped, so that no subject starts
    // inside one.
    for (std::size_t i = 0; i < line.size(); ++i)
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) subjects.push_back(line.substr(i));
  }
  // For look-aheads: words and runs of each kind of character followed by spaces and others.
  std::vector<std::string> ahead_subjects = subjects;
  const char* heads[] = {"a", "abc_1", "$x", "?", "<", ":", "x$1", "_", "(", "Ab9", "a-b", "."};
  const char* ends[] = {".", "?.", "!.", "?", "!", ":", "?:", "`", "(", "<", "x", "é", "=", ")", "", "{", ";"};
  for (const char* h : heads)
    for (std::size_t spaces : {0, 1, 2, 3, 4, 5, 6, 9, 40})
      for (const char* e : ends)
        for (const char* tail : {"", "x", "é", " .", "::"}) {
          // Each combination is added with spaces, with tabs, and with "zz" after the head to
          // lengthen the word. 12 heads, 9 counts, 17 ends and 5 tails in 3 forms make 27,540
          // texts.
          std::string s = std::string(h) + std::string(spaces, ' ') + e + tail;
          ahead_subjects.push_back(s);
          ahead_subjects.push_back(std::string(h) + std::string(spaces, '\t') + e + tail);
          ahead_subjects.push_back(std::string(h) + "zz" + std::string(spaces, ' ') + e + tail);
        }
  registry::Registry reg;
  int failures = 0;
  std::size_t refused = 0;
  std::size_t whole_runs = 0;
  std::size_t aheads = 0;
  std::size_t ahead_decided = 0;
  firstbytes::Prefix::LeadMemo memo;  // shared by the tests of every pattern over `subjects`
  // Held in a std::function and captured by reference so that it can call itself for child rules,
  // which a plain lambda cannot do by name.
  std::function<void(const grammar::Rule&, const grammar::Grammar&)> check = [&](const grammar::Rule& r,
                                                                                const grammar::Grammar& g) {
    // Once there are more than ten failures the remaining patterns are passed over, which keeps a
    // broken analysis from filling the output.
    if (failures > 10) return;
    if (r.matcher.kind == grammar::MatcherKind::RegExpr && !r.dynamic) {
      auto prefix = firstbytes::prefix_of_pattern(r.matcher.text, r.matcher.case_insensitive);
      auto re = helpers::build_regex({r.matcher.text, r.matcher.case_insensitive, r.matcher.minimal});
      // Minimal rules are left out because their repeats take as little as they can, while the run
      // matcher takes as much as it can.
      if (prefix && re && prefix->whole_run && !r.matcher.minimal) {
        // A pattern that is one run is matched without the engine: the same match.
        ++whole_runs;
        for (const std::string& s : subjects) {
          firstbytes::RunMatch run = firstbytes::whole_run_match(*prefix, s);
          // Undecided texts go to the engine in real use too, so there is nothing to compare.
          if (!run.decided) continue;
          auto engine = brenk_highlight::highlighter::search(*re, s, nullptr);
          bool matched = engine.status == brenk_highlight::highlighter::RegexSearch::Status::Match;
          // Charged as a search that ends under the first match limit: it must be one.
          if (matched != run.matched || (matched && engine.length != run.length) ||
              engine.work != helpers::kFirstMatchLimit) {
            ADD_FAILURE() << g.name << ": /" << r.matcher.text << "/ on " << s << ": run " << run.matched << " "
                          << run.length << ", engine " << matched << " " << engine.length << " work "
                          << engine.work;
            ++failures;
            break;
          }
        }
      }
      if (prefix && re && prefix->ahead && !r.matcher.minimal) {
        // A word or run then a look-ahead of steps: the same match, and a search that ends under
        // the first match limit both in machine code and in the interpreter.
        ++aheads;
        // The same pattern is compiled a second time, so that searches of the first copy, which
        // may have moved on to machine code, do not affect this one.
        auto interpreted = helpers::build_regex({r.matcher.text, r.matcher.case_insensitive, r.matcher.minimal});
        std::uint64_t conversion = 1;
        for (const std::string& s : ahead_subjects) {
          firstbytes::RunMatch run = firstbytes::whole_ahead_match(*prefix, s);
          if (!run.decided) continue;
          ++ahead_decided;
          for (int mode = 0; mode < 2; ++mode) {
            // A new conversion each time keeps the second pattern's searches in the interpreter.
            std::vector<std::string> captures;
            // Mode 0 passes no conversion number and mode 1 a new one for each text, so the two go
            // through the engine in different ways. Both must agree with the steps on match,
            // length, captures and work.
            auto engine = mode == 0 ? brenk_highlight::highlighter::search(*re, s, &captures)
                                    : brenk_highlight::highlighter::search(*interpreted, s, &captures, ++conversion);
            bool matched = engine.status == brenk_highlight::highlighter::RegexSearch::Status::Match;
            // With a group around the characters before the look-ahead, the captures are the
            // match twice; without, none.
            const std::string match = s.substr(0, run.length);
            bool same_captures = !matched || (prefix->ahead->captured_lead
                                                  ? captures == std::vector<std::string>{match, match}
                                                  : captures.empty());
            if (matched != run.matched || (matched && engine.length != run.length) || !same_captures ||
                engine.work != helpers::kFirstMatchLimit) {
              ADD_FAILURE() << g.name << ": /" << r.matcher.text << "/ on " << s << " (mode " << mode << "): steps "
                            << run.matched << " " << run.length << ", engine " << matched << " " << engine.length
                            << " work " << engine.work;
              ++failures;
              break;
            }
          }
          // The break above leaves only the loop over the two modes; this one ends the texts of
          // the pattern when there have been too many failures.
          if (failures > 10) break;
        }
      }
      if (prefix && re) {
        // Compared with admits() below: a byte missing from this set must never start a text that
        // the test lets through.
        const firstbytes::FirstBytes first = prefix->first_bytes();
        for (const std::string& s : subjects) {
          // The test of the second byte refuses only what the steps refuse, and a lead read at
          // this position by the test of another pattern gives the same answer.
          if (prefix->admits(s) != prefix->admits_steps(s) || prefix->admits(s, &memo) != prefix->admits(s)) {
            ADD_FAILURE() << g.name << ": /" << r.matcher.text << "/ second byte refuses " << s;
            ++failures;
            break;
          }
          if (prefix->admits(s)) {
            // What the test admits begins with a byte of its first-byte set.
            if (!s.empty() && !first.contains(static_cast<unsigned char>(s[0]))) {
              ADD_FAILURE() << g.name << ": /" << r.matcher.text << "/ admits " << s << " outside its first bytes";
              ++failures;
              break;
            }
            // Only refused texts are worth a search. An admitted one may match or not, and both
            // are allowed.
            continue;
          }
          ++refused;
          // The central rule: a refused text that the engine matches would lose a token in the
          // highlighted code.
          if (brenk_highlight::highlighter::search(*re, s, nullptr).status ==
              brenk_highlight::highlighter::RegexSearch::Status::Match) {
            ADD_FAILURE() << g.name << ": /" << r.matcher.text << "/ matches " << s;
            ++failures;
            break;
          }
        }
      }
    }
    // Child rules go through the same checks, with the same counters and the same memo.
    for (const auto& c : r.children) check(c, g);
  };
  for (std::size_t i = 0; i < registry::kBuiltinCount; ++i) {
    auto g = reg.load(i);
    for (const auto& c : g->contexts)
      for (const auto& r : c.rules) check(r, *g);
  }
  EXPECT_EQ(failures, 0);
  // The lower bounds from here on keep the test from passing idly: if the analysis stopped
  // recognizing patterns, there would be no failures but also nothing checked.
  EXPECT_GT(refused, 100'000u);  // the test does refuse most texts
  EXPECT_GT(whole_runs, 20u);
  EXPECT_GT(aheads, 5u);
  // A lead other than 0 shows that the shared memo was really filled, so the comparison with and
  // without it meant something.
  EXPECT_NE(memo.lead, 0u);
  EXPECT_GT(ahead_decided, 10'000u);
  std::cout << "look-ahead patterns decided by steps: " << aheads << ", texts decided: " << ahead_decided << "\n";
}

}  // namespace

}  // namespace test_highlight_reader
