/*
 * Turns link and image markup into addresses, options and figures for the document tree. Two lines
 * of work meet here: wikilink targets are normalised by wikilink_url and namespace_of, while
 * external addresses go through is_url or bare_url, which both check the scheme name with
 * is_scheme before accepting a link. The image functions classify one option string at a time.
 * Para_or_figure and plain_or_figure wrap finished inlines, asking lone_image_figure first and
 * falling back to an ordinary block. The functions keep no state between calls, so they can be
 * called in whatever order the caller needs.
 */
#include "readers/mediawiki/links.hpp"

#include <algorithm>
#include <array>

#include "base/unicode/case.hpp"
#include "readers/url_schemes.hpp"
#include "base/text/utf8.hpp"
#include "base/text/ascii.hpp"

namespace brenk_readers::mediawiki::links {

namespace {

// is_image_keyword searches this table by bisection, so a new entry goes at its sorted place, in
// lower case because the option is lowered before the lookup. The assertion below stops the build
// if the order breaks.
constexpr std::array<std::string_view, 20> kImageKeywords{
    "baseline", "border", "bottom", "center", "centre", "frame", "framed", "frameless", "left", "middle",
    "none", "right", "sub", "super", "text-bottom", "text-top", "thumb", "thumbnail", "top", "upright"};
static_assert(std::is_sorted(kImageKeywords.begin(), kImageKeywords.end()));

// Targets a browser would run as script stay page links.
constexpr std::array<std::string_view, 3> kScriptSchemes{"javascript:", "vbscript:", "data:"};

std::string_view trim_ascii_view(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

Chars trimmed(Chars t) {
  std::size_t a = 0, b = t.size();
  while (a < b && is_ws(t[a])) ++a;
  while (b > a && is_ws(t[b - 1])) --b;
  return t.subspan(a, b - a);
}

bool scheme_char(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// Declared ahead because the two functions call each other: a container's content is a list of
// inlines again.
void push_title_text(const ast::Inlines& inlines, std::string& out);

void push_title_text_one(const ast::Inline& i, std::string& out) {
  std::visit(ast::overloaded{
                 [&](const ast::Str& x) { out += x.text; },
                 [&](const ast::Math& x) { out += x.text(); },
                 [&](const ast::Code& x) { out += x.text(); },
                 [&](const ast::Space&) { out += ' '; },
                 [&](const ast::SoftBreak&) { out += ' '; },
                 [&](const ast::LineBreak&) { out += ' '; },
                 [&](const ast::Quoted& x) {
                   bool dq = x.quote_type == ast::QuoteType::DoubleQuote;
                   out += dq ? "\u201c" : "\u2018";
                   push_title_text(x.content, out);
                   out += dq ? "\u201d" : "\u2019";
                 },
                 [&](const ast::RawInline&) {},
                 [&](const ast::Note&) {},
                 [&](const auto& x) {
                   // Containers such as emphasis or links add the text inside them and lose their
                   // formatting. An inline with no content, or with content of another type, adds
                   // nothing, so a new inline type compiles here without a branch of its own.
                   if constexpr (requires { x.content; }) {
                     if constexpr (std::is_same_v<std::decay_t<decltype(x.content)>, ast::Inlines>)
                       push_title_text(x.content, out);
                   }
                 }},
             i.v);
}

void push_title_text(const ast::Inlines& inlines, std::string& out) {
  for (const auto& i : inlines) push_title_text_one(i, out);
}

}  // namespace

// "File:A.png" gives "file". A leading colon gives nullopt, as does a target without a colon. A
// target such as " :x" gives an empty string rather than nullopt, so callers must tell the two
// apart.
std::optional<std::string> namespace_of(Chars target) {
  if (target.empty() || target[0] == ':') return std::nullopt;
  auto colon = std::find(target.begin(), target.end(), U':');
  if (colon == target.end()) return std::nullopt;
  Chars ns = trimmed(target.subspan(0, static_cast<std::size_t>(colon - target.begin())));
  std::string out;
  for (char32_t c : ns) brenk_base::unicode::append_lower(out, c);
  return out;
}

std::string wikilink_url(Chars target) {
  std::string out;
  bool pending = false;
  for (char32_t c : target) {
    // A run of whitespace is only remembered here and becomes a single underscore once another
    // character follows. A trailing run therefore vanishes, while a leading one still leaves an
    // underscore: "a  b " becomes "a_b", and " a" becomes "_a".
    if (is_ws(c)) {
      pending = true;
      continue;
    }
    if (pending) out.push_back('_');
    pending = false;
    brenk_base::utf8::append(out, c);
  }
  // The lowered copy serves the comparison alone, and the result keeps its case. "JavaScript:x"
  // comes back as "./JavaScript:x", which a browser resolves as a relative path instead of a
  // scheme.
  std::string lowered = brenk_base::ascii::lower(trim_ascii_view(out));
  for (auto scheme : kScriptSchemes)
    if (lowered.starts_with(scheme)) return "./" + out;
  return out;
}

std::string title_text(const ast::Inlines& inlines) {
  std::string out;
  push_title_text(inlines, out);
  return out;
}

// The percent sign is passed through, so an address that is already escaped is not escaped twice,
// and encoding a result again changes nothing. Bytes of multibyte characters are copied unchanged
// too.
std::string encode_url_target(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    switch (c) {
      case ' ': out += "%20"; break;
      case '"': out += "%22"; break;
      case '[': out += "%5B"; break;
      case ']': out += "%5D"; break;
      case '^': out += "%5E"; break;
      case '`': out += "%60"; break;
      case '{': out += "%7B"; break;
      case '|': out += "%7C"; break;
      case '}': out += "%7D"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

bool is_scheme(std::string_view name) {
  std::string lowered = brenk_base::ascii::lower(name);
  // "javascript" is not among them: such links would run script in the reader's browser.
  return url_schemes::is_scheme(lowered) || lowered == "doi";
}

bool is_url(Chars text) {
  std::size_t k = 0;
  while (k < text.size() && text[k] != ':') {
    if (!scheme_char(text[k])) return false;
    ++k;
  }
  // Refuses a text that starts with a colon and one that has no colon at all.
  if (k == 0 || k >= text.size()) return false;
  std::string name;
  // The loop above let through nothing but ASCII scheme characters, so narrowing to char loses
  // nothing.
  for (std::size_t i = 0; i < k; ++i) name.push_back(static_cast<char>(text[i]));
  return is_scheme(name);
}

std::optional<std::pair<ast::Inline, std::size_t>> bare_url(Parser&, Chars chars, std::size_t pos) {
  const std::size_t n = chars.size();
  std::size_t k = pos;
  while (k < n && scheme_char(chars[k])) ++k;
  // The scheme must begin exactly at pos and be followed directly by a colon. The caller tries
  // each position in turn, so nullopt is the usual, cheap answer for ordinary words.
  if (k == pos || k >= n || chars[k] != ':') return std::nullopt;
  std::string name;
  for (std::size_t i = pos; i < k; ++i) name.push_back(static_cast<char>(chars[i]));
  if (!is_scheme(name)) return std::nullopt;
  std::size_t e = k + 1;
  // Stops before two apostrophes in a row because those are emphasis markup; a single apostrophe
  // may belong to the address.
  while (e < n && !is_ws(chars[e]) && chars[e] != '<' && chars[e] != '>' &&
         !(chars[e] == '\'' && e + 1 < n && chars[e + 1] == '\''))
    ++e;
  if (e == k + 1) return std::nullopt;
  // Trailing punctuation goes; a closing bracket goes only while it has no partner.
  std::size_t opens[3] = {0, 0, 0}, closes[3] = {0, 0, 0};
  // The brackets are counted once over the whole candidate, so the trimming below can decide about
  // each closing bracket without scanning again.
  for (std::size_t i = pos; i < e; ++i) {
    switch (chars[i]) {
      case '(': ++opens[0]; break;
      case ')': ++closes[0]; break;
      case '[': ++opens[1]; break;
      case ']': ++closes[1]; break;
      case '{': ++opens[2]; break;
      case '}': ++closes[2]; break;
      default: break;
    }
  }
  while (e > pos) {
    char32_t c = chars[e - 1];
    static constexpr std::u32string_view kTrailing = U"!\"'*,.:;?|~";
    int b = c == ')' ? 0 : c == ']' ? 1 : c == '}' ? 2 : -1;
    if (kTrailing.find(c) != std::u32string_view::npos) {
      --e;
    } else if (b >= 0 && opens[b] < closes[b]) {
      --closes[b];
      --e;
    } else {
      break;
    }
  }
  if (e == pos) return std::nullopt;
  // The link text shows the address as written, while the target holds the encoded form. The
  // returned position is the trimmed end, so the removed punctuation is read again as ordinary
  // text.
  std::string url = collect_range(chars, pos, e);
  ast::Inlines text;
  text.push_back(ast::Str{url});
  return std::make_pair(ast::Inline(ast::Link{ast::Attr{}, std::move(text), ast::Target{encode_url_target(url), ""}}), e);
}

// Gives width and optional height as digit strings. "100px" gives "100" and no height, "100x200px"
// gives both, and "x200px" gives an empty width with height "200". "px" and "100xpx" are refused.
std::optional<std::pair<std::string, std::optional<std::string>>> image_size(std::string_view option) {
  if (!option.ends_with("px")) return std::nullopt;
  std::string_view body = option.substr(0, option.size() - 2);
  auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  auto x = body.find('x');
  if (x == std::string_view::npos) {
    if (body.empty() || !digits(body)) return std::nullopt;
    return std::make_pair(std::string(body), std::optional<std::string>{});
  }
  std::string_view w = body.substr(0, x), h = body.substr(x + 1);
  // The digit test is true for an empty string, which is what lets the width be left out; the
  // height needs its own emptiness check.
  if (h.empty() || !digits(w) || !digits(h)) return std::nullopt;
  return std::make_pair(std::string(w), std::optional<std::string>(std::string(h)));
}

bool is_image_keyword(std::string_view option) {
  return std::binary_search(kImageKeywords.begin(), kImageKeywords.end(), brenk_base::ascii::lower(option));
}

bool is_recognized_image_attr(std::string_view option) {
  auto eq = option.find('=');
  if (eq == std::string_view::npos) return false;
  std::string key = brenk_base::ascii::lower(trim_ascii_view(option.substr(0, eq)));
  return key == "alt" || key == "link" || key == "page" || key == "class";
}

// "upright" matters here only with a value, since the bare word is an ordinary image keyword.
// "thumbtime" answers true with or without one.
bool image_param_declines(std::string_view option) {
  auto eq = option.find('=');
  if (eq == std::string_view::npos) return brenk_base::ascii::lower(trim_ascii_view(option)) == "thumbtime";
  std::string key = brenk_base::ascii::lower(trim_ascii_view(option.substr(0, eq)));
  return key == "upright" || key == "thumbtime";
}

// Needs exactly one image, with nothing beside it but spaces and breaks; a second image or a word
// gives nullopt. The list is only read and the parts are copied, so a caller can still move it
// into a paragraph afterwards.
std::optional<ast::Block> lone_image_figure(const ast::Inlines& inlines) {
  auto is_break = [](const ast::Inline& i) {
    return i.is<ast::Space>() || i.is<ast::SoftBreak>() || i.is<ast::LineBreak>();
  };
  std::size_t k = 0;
  while (k < inlines.size() && is_break(inlines[k])) ++k;
  if (k >= inlines.size() || !inlines[k].is<ast::Image>()) return std::nullopt;
  for (std::size_t m = k + 1; m < inlines.size(); ++m)
    if (!is_break(inlines[m])) return std::nullopt;
  const auto& img = inlines[k].as<ast::Image>();
  ast::Caption caption;
  // The image's content moves into the caption, and the image inside the figure is rebuilt with
  // empty content so that the text does not appear twice.
  caption.long_caption.push_back(ast::Plain{img.content});
  ast::Inlines inner;
  inner.push_back(ast::Image{img.attr(), {}, img.target()});
  ast::Figure fig;
  fig.caption = std::move(caption);
  fig.content.push_back(ast::Plain{std::move(inner)});
  return ast::Block(std::move(fig));
}

ast::Block para_or_figure(ast::Inlines inlines) {
  if (auto f = lone_image_figure(inlines)) return std::move(*f);
  return ast::Para{std::move(inlines)};
}

ast::Block plain_or_figure(ast::Inlines inlines) {
  if (auto f = lone_image_figure(inlines)) return std::move(*f);
  return ast::Plain{std::move(inlines)};
}

}  // namespace brenk_readers::mediawiki::links
