/*
 * Renders a highlighting theme as CSS or as LaTeX preamble macros, splits code into unstyled
 * source lines and reads a block's first line number. Both renderers start from a fixed preamble,
 * add the theme-wide colours and then walk the token kinds in a sorted order built once, so the
 * output order does not depend on the theme. The LaTeX side uses only colours that hex_channels
 * can parse. theme_page_css edits the finished text of theme_css by searching for a line in it, so
 * those two must change together.
 */
#include "highlight/theme_output.hpp"

#include "highlight/text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace brenk_writers::highlight {

using brenk_highlight::style::Theme;
using brenk_highlight::style::TokenStyle;
using brenk_highlight::token::TokenKind;
namespace token = brenk_highlight::token;

namespace detail_theme_output {

// Ends inside an open rule, the one for line-number anchors. theme_css adds the line-number
// colours to it and then writes the closing brace, so nothing else may be put between.
constexpr std::string_view kCssPreamble =
    "    /* CSS for syntax highlighting */\n"
    "    html { -webkit-text-size-adjust: 100%; }\n"
    "    pre > code.sourceCode { white-space: pre; position: relative; }\n"
    "    pre > code.sourceCode > span { display: inline-block; line-height: 1.25; }\n"
    "    pre > code.sourceCode > span:empty { height: 1.2em; }\n"
    "    .sourceCode { overflow: visible; }\n"
    "    code.sourceCode > span { color: inherit; text-decoration: inherit; }\n"
    "    div.sourceCode { margin: 1em 0; }\n"
    "    pre.sourceCode { margin: 0; }\n"
    "    @media screen {\n"
    "    div.sourceCode { overflow: auto; }\n"
    "    }\n"
    "    @media print {\n"
    "    pre > code.sourceCode { white-space: pre-wrap; }\n"
    "    pre > code.sourceCode > span { text-indent: -5em; padding-left: 5em; }\n"
    "    }\n"
    "    pre.numberSource code\n"
    "      { counter-reset: source-line 0; }\n"
    "    pre.numberSource code > span\n"
    "      { position: relative; left: -4em; counter-increment: source-line; }\n"
    "    pre.numberSource code > span > a:first-child::before\n"
    "      { content: counter(source-line);\n"
    "        position: relative; left: -1em; text-align: right; vertical-align: baseline;\n"
    "        border: none; display: inline-block;\n"
    "        -webkit-touch-callout: none; -webkit-user-select: none;\n"
    "        -khtml-user-select: none; -moz-user-select: none;\n"
    "        -ms-user-select: none; user-select: none;\n"
    "        padding: 0 4px; width: 4em;\n";

// The commandchars setting keeps backslash and braces active inside the verbatim text, which lets
// the per-kind macros work there.
constexpr std::string_view kLatexPreamble =
    "\\usepackage{fancyvrb}\n"
    "\\newcommand{\\VerbBar}{|}\n"
    "\\newcommand{\\VERB}{\\Verb[commandchars=\\\\\\{\\}]}\n"
    "\\DefineVerbatimEnvironment{Highlighting}{Verbatim}{commandchars=\\\\\\{\\}}\n"
    "% Add ',fontsize=\\small' for more characters per line\n";

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "0.00,0.44,0.13": each channel over 255 with two decimals.
std::string rgb_fractions(const std::array<std::uint8_t, 3>& ch) {
  // Channels 0, 112 and 32 give 255 / 510 = 0, 22655 / 510 = 44 and 6655 / 510 = 13, hence
  // "0.00,0.44,0.13"; 255 gives 100, printed as 1.00. Printing two integers also keeps the decimal
  // point independent of the locale.
  std::string out;
  for (std::size_t i = 0; i < 3; ++i) {
    if (i) out += ',';
    // c/255 rounded to the nearest hundredth in integer arithmetic (no ties are possible).
    unsigned hundredths = (static_cast<unsigned>(ch[i]) * 200u + 255u) / 510u;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%02u", hundredths / 100, hundredths % 100);
    out += buf;
  }
  return out;
}

// Kinds other than Normal, ordered by CSS class.
std::vector<TokenKind> kinds_by_class() {
  // Normal is left out because theme_css writes it separately, under a selector without a class.
  std::vector<TokenKind> out;
  for (TokenKind k : token::all_kinds())
    if (k != TokenKind::Normal) out.push_back(k);
  std::sort(out.begin(), out.end(),
            [](TokenKind a, TokenKind b) { return token::css_class(a) < token::css_class(b); });
  return out;
}

// Normal stays in, since theme_latex_macros defines a macro for each kind.
std::vector<TokenKind> kinds_by_name() {
  std::vector<TokenKind> out(token::all_kinds().begin(), token::all_kinds().end());
  std::sort(out.begin(), out.end(),
            [](TokenKind a, TokenKind b) { return token::kind_name(a) < token::kind_name(b); });
  return out;
}

// A bold style with colour #007020 gives "{ color: #007020; font-weight: bold; }"; a style with
// nothing set gives "{ }".
std::string css_declarations(const TokenStyle& st) {
  std::vector<std::string> parts;
  if (st.text_color) parts.push_back("color: " + *st.text_color + ";");
  if (st.background_color) parts.push_back("background-color: " + *st.background_color + ";");
  if (st.bold) parts.emplace_back("font-weight: bold;");
  if (st.italic) parts.emplace_back("font-style: italic;");
  if (st.underline) parts.emplace_back("text-decoration: underline;");
  std::string out = "{ ";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    out += parts[i];
    out += ' ';
  }
  out += '}';
  return out;
}

}  // namespace detail_theme_output

// Accepts only # and six hex digits: "#007020" gives 0, 112, 32, while "#fff" and colour names
// give nullopt. The length test comes first because the loop reads up to index 6.
std::optional<std::array<std::uint8_t, 3>> hex_channels(std::string_view color) {
  if (color.size() != 7 || color[0] != '#') return std::nullopt;
  std::array<std::uint8_t, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    int hi = detail_theme_output::hex_digit(color[1 + 2 * i]);
    int lo = detail_theme_output::hex_digit(color[2 + 2 * i]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return out;
}

std::string theme_page_css(const Theme& theme) {
  std::string out = theme_css(theme);
  if (!theme.background_color) return out;
  static constexpr std::string_view kAfter = "    @media screen {\n";
  // The first match lies in kCssPreamble, not in the block theme_css adds later, so the background
  // rule lands right after the pre.sourceCode margin rule.
  std::size_t at = out.find(kAfter);
  if (at == std::string::npos) at = out.size();
  out.insert(at, "    pre.sourceCode { background-color: " + *theme.background_color + "; }\n");
  return out;
}

std::string theme_css(const Theme& theme) {
  std::string out(detail_theme_output::kCssPreamble);
  if (theme.line_number_background_color)
    out += "        background-color: " + *theme.line_number_background_color + ";\n";
  if (theme.line_number_color) out += "        color: " + *theme.line_number_color + ";\n";
  // Closes the rule that the preamble left open.
  out += "      }\n";
  if (theme.line_number_color)
    out += "    pre.numberSource { margin-left: 3em; border-left: 1px solid " +
           *theme.line_number_color + ";  padding-left: 4px; }\n";
  else
    out += "    pre.numberSource { margin-left: 3em;  padding-left: 4px; }\n";
  out += "    div.sourceCode\n";
  out += "      { ";
  if (theme.text_color) out += "color: " + *theme.text_color + "; ";
  if (theme.background_color) out += "background-color: " + *theme.background_color + "; ";
  out += "}\n";
  out += "    @media screen {\n";
  out += "    pre > code.sourceCode > span > a:first-child::before { text-decoration: underline; }\n";
  out += "    }\n";
  // This bare selector matches spans of the other kinds as well; their rules below carry a class,
  // are more specific and so override it.
  if (const TokenStyle* st = theme.style_for(TokenKind::Normal))
    out += "    code span " + detail_theme_output::css_declarations(*st) + " /* Normal */\n";
  static const std::vector<TokenKind> kByClass = detail_theme_output::kinds_by_class();
  for (TokenKind k : kByClass) {
    const TokenStyle* st = theme.style_for(k);
    if (!st) continue;
    out += "    code span.";
    out += token::css_class(k);
    out += ' ';
    out += detail_theme_output::css_declarations(*st);
    out += " /* ";
    out += token::kind_name(k);
    out += " */\n";
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string theme_latex_macros(const Theme& theme) {
  std::string out(detail_theme_output::kLatexPreamble);
  std::optional<std::array<std::uint8_t, 3>> bg;
  // A background that is not in #rrggbb form leaves bg empty. Shaded is then defined as an
  // environment that does nothing, so documents using it still compile.
  if (theme.background_color) bg = hex_channels(*theme.background_color);
  if (bg) {
    out += "\\usepackage{framed}\n";
    out += "\\definecolor{shadecolor}{RGB}{" + std::to_string((*bg)[0]) + "," +
           std::to_string((*bg)[1]) + "," + std::to_string((*bg)[2]) + "}\n";
    out += "\\newenvironment{Shaded}{\\begin{snugshade}}{\\end{snugshade}}\n";
  } else {
    out += "\\newenvironment{Shaded}{}{}\n";
  }
  static const std::vector<TokenKind> kByName = detail_theme_output::kinds_by_name();
  for (TokenKind k : kByName) {
    const TokenStyle* st = theme.style_for(k);
    // The body is wrapped from the inside out, with the text colour outermost: bold with #007020
    // gives \textcolor[rgb]{0.00,0.44,0.13}{\textbf{#1}}. A kind without a style still gets its
    // macro, using the theme's text colour if there is one.
    std::string body = "#1";
    std::optional<std::string> fg = theme.text_color;
    if (st) {
      if (st->background_color)
        if (auto ch = hex_channels(*st->background_color))
          body = "\\colorbox[rgb]{" + detail_theme_output::rgb_fractions(*ch) + "}{" + body + "}";
      if (st->underline) body = "\\underline{" + body + "}";
      if (st->italic) body = "\\textit{" + body + "}";
      if (st->bold) body = "\\textbf{" + body + "}";
      // The kind's own colour replaces the theme's before parsing, so one that hex_channels
      // rejects leaves the text uncoloured.
      if (st->text_color) fg = st->text_color;
    }
    if (fg)
      if (auto ch = hex_channels(*fg))
        body = "\\textcolor[rgb]{" + detail_theme_output::rgb_fractions(*ch) + "}{" + body + "}";
    out += "\\newcommand{\\" + token::latex_macro(k) + "}[1]{" + body + "}\n";
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The first startFrom attribute decides, and later ones are not looked at. "+12" gives 12 and "-3"
// gives -3; an empty value, a lone sign or "1a" gives 1.
std::int64_t start_line(const brenk_ast::ast::Attr& attr) {
  for (const auto& [key, value] : attr.attrs) {
    if (key != "startFrom") continue;
    std::string_view v = value;
    bool negative = false;
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
      negative = v[0] == '-';
      // from_chars takes no plus sign, so the sign is removed here and only a minus is put back.
      // The digit check below then also refuses a second sign.
      v.remove_prefix(1);
    }
    if (v.empty()) return 1;
    for (char c : v)
      if (c < '0' || c > '9') return 1;
    // Parse with the sign so that the most negative value fits.
    std::string digits = negative ? "-" + std::string(v) : std::string(v);
    std::int64_t n = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // A number outside the 64-bit range ends here and falls back to 1.
    if (r.ec != std::errc{} || r.ptr != digits.data() + digits.size()) return 1;
    return n;
  }
  return 1;
}

// An empty line becomes a SourceLine with no tokens, not one with an empty token.
SourceLine plain_source_line(std::string_view line) {
  SourceLine out;
  if (!line.empty()) out.push_back({TokenKind::Normal, std::string(line)});
  return out;
}

// Blank lines keep their place: "a\n\nb\n" gives three entries, the second without tokens, and the
// final line feed adds none.
std::vector<SourceLine> plain_source_lines(std::string_view code) {
  std::vector<SourceLine> out;
  brenk_highlight::text::each_line(code, [&](std::string_view line) { out.push_back(plain_source_line(line)); });
  return out;
}

}  // namespace brenk_writers::highlight
