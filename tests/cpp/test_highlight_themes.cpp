// Themes: the built-in table, the JSON reader and its messages, CSS and LaTeX output, theme files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "highlight/registry.hpp"
#include "highlight/style.hpp"
#include "highlight/theme_output.hpp"

namespace test_highlight_themes {

namespace {

namespace style = brenk_highlight::style;
namespace registry = brenk_highlight::registry;
namespace out = brenk_writers::highlight;
using brenk_highlight::token::TokenKind;

// Turns the outcome of a parse into a string, so that the error table can compare whole messages.
// Input that is accepted gives "<no error>", which matches no expected message. An exception other
// than style::Error is not caught here and fails the calling test.
std::string theme_error(std::string_view json) {
  try {
    style::Theme::from_json(json);
  } catch (const style::Error& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(HighlightThemes, BuiltinNames) {
  for (const char* name : {"pygments", "tango", "espresso", "zenburn", "kate", "monochrome", "breezedark", "haddock"})
    EXPECT_TRUE(registry::builtin_style(name)) << name;
  // Letter case is ignored in the lookup, but the name is otherwise taken whole: a leading space,
  // a file suffix or an empty name finds nothing.
  EXPECT_TRUE(registry::builtin_style("KATE"));
  EXPECT_TRUE(registry::builtin_style("BreezeDark"));
  EXPECT_FALSE(registry::builtin_style(" kate"));
  EXPECT_FALSE(registry::builtin_style("kate.theme"));
  EXPECT_FALSE(registry::builtin_style(""));
}

TEST(HighlightThemes, BuiltinValues) {
  auto kate = *registry::builtin_style("kate");
  auto breeze = *registry::builtin_style("breezedark");
  auto mono = *registry::builtin_style("monochrome");
  auto pyg = *registry::builtin_style("pygments");
  EXPECT_EQ(kate.text_styles.size(), 31u);
  EXPECT_EQ(breeze.text_styles.size(), 31u);
  // A theme need not have an entry for each token kind: this one has 12 where kate has 31. Code
  // that calls style_for must therefore expect null.
  EXPECT_EQ(mono.text_styles.size(), 12u);
  EXPECT_EQ(kate.background_color, "#ffffff");
  EXPECT_FALSE(pyg.text_color);
  EXPECT_EQ(pyg.line_number_color, "#aaaaaa");
  const auto* rm = kate.style_for(TokenKind::RegionMarker);
  // ASSERT rather than EXPECT, because the lines after it dereference the pointer and must not run
  // when it is null.
  ASSERT_TRUE(rm);
  EXPECT_EQ(rm->text_color, "#0057ae");
  EXPECT_EQ(rm->background_color, "#e0e9f8");
  const auto* alert = breeze.style_for(TokenKind::Alert);
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->background_color, "#4d1f24");
  EXPECT_TRUE(alert->bold);
  const auto* kw = mono.style_for(TokenKind::Keyword);
  ASSERT_TRUE(kw);
  // An entry without a colour differs from no entry: here the keyword style exists and carries
  // only bold, while pygments returns null for Normal below.
  EXPECT_FALSE(kw->text_color);
  EXPECT_TRUE(kw->bold);
  EXPECT_FALSE(pyg.style_for(TokenKind::Normal));
  const auto espresso = *registry::builtin_style("espresso");
  const auto* ds = espresso.style_for(TokenKind::DataType);
  ASSERT_TRUE(ds);
  EXPECT_TRUE(ds->underline);
  EXPECT_FALSE((*registry::builtin_style("tango")).style_for(TokenKind::BuiltIn));
  EXPECT_EQ((*registry::builtin_style("zenburn")).style_for(TokenKind::Constant)->text_color, "#dca3a3");
  EXPECT_EQ((*registry::builtin_style("haddock")).style_for(TokenKind::Warning)->bold, true);
}

TEST(HighlightThemes, JsonAccepted) {
  // text-styles is the one field a theme must have; the colours may be left out or be null.
  auto t = style::Theme::from_json(std::string_view(R"({"text-styles": {}})"));
  EXPECT_TRUE(t.text_styles.empty());
  // Unknown keys inside a style are skipped together with their nested values. A style may leave
  // out its colours, as "Nonsense" does, but gives all three flags.
  t = style::Theme::from_json(std::string_view(
      R"({"name": "x", "text-color": null, "text-styles": {"Keyword": {"text-color": null, "bold": false,
       "italic": false, "underline": false, "extra": [1, {"a": 2}]}, "Nonsense": {"bold": true, "italic": true,
       "underline": true}}})"));
  ASSERT_TRUE(t.style_for(TokenKind::Keyword));
  // Both entries count, so a style under a name that is no token kind is kept rather than dropped
  // or refused.
  EXPECT_EQ(t.text_styles.size(), 2u);
  // The same theme data can come as arrays, read by position: the text colour is first and the
  // styles are last in the theme, and a style starts with its text colour and ends with its three
  // flags.
  t = style::Theme::from_json(std::string_view(R"(["#111111", null, null, null, {"Comment": ["red", null, true, false, true]}])"));
  EXPECT_EQ(t.text_color, "#111111");
  EXPECT_EQ(t.style_for(TokenKind::Comment)->text_color, "red");
  // A kind named twice inside text-styles is no error, and the later entry wins, so bold ends up
  // false. A repeated field of the theme itself is refused, as the error table shows.
  t = style::Theme::from_json(std::string_view(R"({"text-styles": {"Alert": {"bold": true, "italic": false, "underline": false}, "Alert": {"bold": false, "italic": false, "underline": false}}})"));
  EXPECT_FALSE(t.style_for(TokenKind::Alert)->bold);
}

TEST(HighlightThemes, JsonErrors) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {"", "invalid theme: EOF while parsing a value at line 1 column 0"},
      {"{}", "invalid theme: missing field `text-styles` at line 1 column 2"},
      {"{\n  \"text-color\": \"#000000\"\n}", "invalid theme: missing field `text-styles` at line 3 column 1"},
      {R"({"text-styles": {"Keyword": {"bold": true, "italic": false}}})",
       "invalid theme: missing field `underline` at line 1 column 59"},
      {R"({"text-styles": {}, "text-styles": {}})", "invalid theme: duplicate field `text-styles` at line 1 column 33"},
      {R"({"text-styles": {"Keyword": {"bold": "yes", "italic": false, "underline": false}}})",
       "invalid theme: invalid type: string \"yes\", expected a boolean at line 1 column 42"},
      {R"({"text-color": 5, "text-styles": {}})", "invalid theme: invalid type: integer `5`, expected a string at line 1 column 16"},
      {R"({"text-styles": []})", "invalid theme: invalid type: sequence, expected a map at line 1 column 16"},
      {"42", "invalid theme: invalid type: integer `42`, expected struct Theme at line 1 column 2"},
      {"x", "invalid theme: expected value at line 1 column 1"},
      {R"({"text-styles": {}} x)", "invalid theme: trailing characters at line 1 column 21"},
      {R"({"text-styles": {})", "invalid theme: EOF while parsing an object at line 1 column 18"},
      {R"(["#000000"])", "invalid theme: invalid length 1, expected struct Theme with 5 elements at line 1 column 11"},
      {R"({"text-styles": {"Keyword": [null, null, true]}})",
       "invalid theme: invalid length 3, expected struct TokenStyle with 5 elements at line 1 column 46"},
      {R"({"text-styles": {"Keyword": {"bold": null}}})",
       "invalid theme: invalid type: null, expected a boolean at line 1 column 41"},
      {R"({"text-styles": {"Keyword": 1.5}})",
       "invalid theme: invalid type: floating point `1.5`, expected struct TokenStyle at line 1 column 31"},
  };
  for (const Case& c : cases) EXPECT_EQ(theme_error(c.json), c.message) << c.json;
}

TEST(HighlightThemes, DeepNestingIsRefused) {
  // The nesting sits under a key the theme does not use, so the limit has to hold for skipped
  // values too. Only part of the message is checked, which leaves the reported position open.
  std::string json = R"({"x": )" + std::string(100000, '[') + "}";
  EXPECT_NE(theme_error(json).find("recursion limit exceeded"), std::string::npos);
}

TEST(HighlightThemes, HexChannels) {
  // Two hex digits make one channel: 70 is 7 * 16 = 112 and 20 is 2 * 16 = 32. The parentheses
  // around the array keep the macro from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(out::hex_channels("#007020"), (std::array<std::uint8_t, 3>{0, 112, 32}));
  EXPECT_EQ(out::hex_channels("#FFFFFF"), (std::array<std::uint8_t, 3>{255, 255, 255}));
  // Only "#" followed by six hex digits is accepted; the three-digit CSS short form is not
  // expanded.
  EXPECT_FALSE(out::hex_channels("#fff"));
  EXPECT_FALSE(out::hex_channels("007020"));
  EXPECT_FALSE(out::hex_channels("#00702g"));
}

TEST(HighlightThemes, CssOfEmptyTheme) {
  auto css = out::theme_css(style::Theme{});
  EXPECT_TRUE(css.starts_with("    /* CSS for syntax highlighting */\n"));
  // With no colours set, the number rule keeps two spaces where a border would stand, and the
  // div.sourceCode body is empty. The text ends at the closing brace without a newline.
  EXPECT_TRUE(css.ends_with(
      "        padding: 0 4px; width: 4em;\n"
      "      }\n"
      "    pre.numberSource { margin-left: 3em;  padding-left: 4px; }\n"
      "    div.sourceCode\n"
      "      { }\n"
      "    @media screen {\n"
      "    pre > code.sourceCode > span > a:first-child::before { text-decoration: underline; }\n"
      "    }"));
}

TEST(HighlightThemes, CssOfPygments) {
  auto css = out::theme_css(*registry::builtin_style("pygments"));
  EXPECT_NE(css.find("        color: #aaaaaa;\n      }\n"), std::string::npos);
  // The line number colour also draws the border, which fills the gap seen in the empty theme's
  // output.
  EXPECT_NE(css.find("    pre.numberSource { margin-left: 3em; border-left: 1px solid #aaaaaa;  padding-left: 4px; }\n"),
            std::string::npos);
  EXPECT_NE(css.find("      { }\n"), std::string::npos);
  EXPECT_NE(css.find("    code span.kw { color: #007020; font-weight: bold; } /* Keyword */\n"), std::string::npos);
  // A kind with nothing to set still gets its rule, with an empty body.
  EXPECT_NE(css.find("    code span.ex { } /* Extension */\n"), std::string::npos);
  EXPECT_LT(css.find("span.al "), css.find("span.an "));
  // find returns npos, which is larger than any size, when the text is absent, so this checks that
  // the rule is present.
  EXPECT_LT(css.find("span.wa "), css.size());
  EXPECT_FALSE(css.ends_with("\n"));
  auto kate = out::theme_css(*registry::builtin_style("kate"));
  EXPECT_NE(kate.find("      { color: #1f1c1b; background-color: #ffffff; }\n"), std::string::npos);
  // Normal text is styled by a bare "code span" without a class, written ahead of the rules for
  // the other kinds.
  EXPECT_NE(kate.find("    code span { color: #1f1c1b; } /* Normal */\n    code span.al "), std::string::npos);
  EXPECT_NE(kate.find("        background-color: #ffffff;\n        color: #a0a0a0;\n      }\n"), std::string::npos);
}

TEST(HighlightThemes, LatexMacros) {
  auto tex = out::theme_latex_macros(*registry::builtin_style("pygments"));
  EXPECT_TRUE(tex.starts_with("\\usepackage{fancyvrb}\n\\newcommand{\\VerbBar}{|}\n"
                              "\\newcommand{\\VERB}{\\Verb[commandchars=\\\\\\{\\}]}\n"));
  EXPECT_NE(tex.find("\\newenvironment{Shaded}{}{}\n"), std::string::npos);
  // Channels are divided by 255 and written with two decimals: 112 / 255 gives 0.44 and 32 / 255
  // gives 0.13.
  EXPECT_NE(tex.find("\\newcommand{\\KeywordTok}[1]{\\textcolor[rgb]{0.00,0.44,0.13}{\\textbf{#1}}}\n"),
            std::string::npos);
  EXPECT_NE(tex.find("\\newcommand{\\NormalTok}[1]{#1}\n"), std::string::npos);
  EXPECT_TRUE(tex.ends_with("\\newcommand{\\WarningTok}[1]{\\textcolor[rgb]{0.38,0.63,0.69}{\\textbf{\\textit{#1}}}}"));
  auto kate = out::theme_latex_macros(*registry::builtin_style("kate"));
  // A hex background brings in the framed package and a shadecolor in whole 0 to 255 channels,
  // unlike the fractions used for token colours. Without a background, Shaded is an empty
  // environment.
  EXPECT_NE(kate.find("line\n\\usepackage{framed}\n\\definecolor{shadecolor}{RGB}{255,255,255}\n"
                      "\\newenvironment{Shaded}{\\begin{snugshade}}{\\end{snugshade}}\n"),
            std::string::npos);
  EXPECT_NE(kate.find("\\newcommand{\\RegionMarkerTok}[1]{\\textcolor[rgb]{0.00,0.34,0.68}{\\colorbox[rgb]{0.88,0.91,0.97}{#1}}}"),
            std::string::npos);
  style::Theme t;
  t.text_color = "#ff0000";
  // "red" is not a hex colour, so the Alert macro gets no \textcolor at all, not even the theme's
  // own text colour. DataType has no entry and does take that colour.
  t.text_styles["Alert"] = style::TokenStyle{"red", std::nullopt, true, true, true};
  auto custom = out::theme_latex_macros(t);
  EXPECT_NE(custom.find("\\newcommand{\\AlertTok}[1]{\\textbf{\\textit{\\underline{#1}}}}\n"), std::string::npos);
  EXPECT_NE(custom.find("\\newcommand{\\DataTypeTok}[1]{\\textcolor[rgb]{1.00,0.00,0.00}{#1}}\n"), std::string::npos);
  std::size_t macros = 0;
  // Moving p one past each match keeps the search from finding the same macro again. The total is
  // one macro for each of 31 kinds, plus \VerbBar and \VERB.
  for (std::size_t p = 0; (p = custom.find("\\newcommand{\\", p)) != std::string::npos; ++p) ++macros;
  EXPECT_EQ(macros, 31u + 2u);
}

TEST(HighlightThemes, StartLineAndPlainLines) {
  auto attr = [](std::string v) {
    brenk_ast::ast::Attr a;
    a.attrs.push_back({"startFrom", std::move(v)});
    // The second startFrom shows that the first one decides: when its value is unusable the result
    // is 1, not 9.
    a.attrs.push_back({"startFrom", "9"});
    return a;
  };
  EXPECT_EQ(out::start_line(brenk_ast::ast::Attr{}), 1);
  EXPECT_EQ(out::start_line(attr("")), 1);
  EXPECT_EQ(out::start_line(attr("+")), 1);
  EXPECT_EQ(out::start_line(attr("word")), 1);
  EXPECT_EQ(out::start_line(attr("+7")), 7);
  EXPECT_EQ(out::start_line(attr("-3")), -3);
  EXPECT_EQ(out::start_line(attr("0")), 0);
  // A number too large to hold falls back to 1 like any other unreadable value; it is not clamped.
  EXPECT_EQ(out::start_line(attr("99999999999999999999")), 1);
  EXPECT_EQ(out::plain_source_lines("\n").size(), 1u);
  // A newline ends a line rather than starting another, so "a\n\n" gives "a" and one empty line,
  // not three lines. An empty line holds no tokens.
  auto two = out::plain_source_lines("a\n\n");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].size(), 1u);
  EXPECT_TRUE(two[1].empty());
  EXPECT_TRUE(out::plain_source_lines("").empty());
}

TEST(HighlightThemes, ColourWordsPassToCssOnly) {
  auto t = style::Theme::from_json(std::string_view(
      R"({"background-color": "navy", "text-styles": {"Keyword": {"text-color": "red", "bold": false,
      "italic": false, "underline": false}}})"));
  EXPECT_EQ(t.style_for(TokenKind::Keyword)->text_color, "red");
  auto css = out::theme_css(t);
  EXPECT_NE(css.find("      { background-color: navy; }\n"), std::string::npos);
  EXPECT_NE(css.find("    code span.kw { color: red; } /* Keyword */"), std::string::npos);
  auto tex = out::theme_latex_macros(t);
  // The LaTeX writer treats a colour word as if no colour were set, so neither the shading nor the
  // keyword macro mentions one.
  EXPECT_NE(tex.find("\\newenvironment{Shaded}{}{}\n"), std::string::npos);
  EXPECT_NE(tex.find("\\newcommand{\\KeywordTok}[1]{#1}\n"), std::string::npos);
}

TEST(HighlightThemes, ThemeFileReading) {
  // mkdtemp writes the unique name over the X characters in place, so this must be a writable
  // array and not a pointer to a literal.
  char dir[] = "/tmp/zz_theme_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  std::string d = dir;
  {
    // The inner block closes the stream, which flushes it; otherwise the read below could find
    // fewer than the 19 bytes written.
    std::ofstream f(d + "/t.json");
    f << R"({"text-styles": {}})";
  }
  auto bytes = style::read_theme_file(d + "/t.json");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 19u);
  EXPECT_FALSE(style::read_theme_file(d + "/missing.json"));
  EXPECT_FALSE(style::read_theme_file(d));
  // Neither waits for a writer nor reads without end (a hang would meet the suite's timeout).
  ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0);
  EXPECT_FALSE(style::read_theme_file(d + "/fifo"));
  EXPECT_FALSE(style::read_theme_file("/dev/zero"));
  // rmdir removes only an empty directory, so the pipe and the file have to go first.
  unlink((d + "/fifo").c_str());
  unlink((d + "/t.json").c_str());
  rmdir(dir);
}

}  // namespace

}  // namespace test_highlight_themes
