// Links, media, footnotes, angle forms, macros and %% text of DokuWiki.
#include <algorithm>
#include <array>

#include "readers/dokuwiki/internal.hpp"
#include "readers/url_schemes.hpp"

namespace brenk_readers::dokuwiki::links {

namespace ast = brenk_ast::ast;
using helpers::matches_at;

namespace {

// A shortcut that may stand before '>' in a link target. parse_link puts the page name straight
// after the prefix, so a prefix must bring its own trailing separator: "wp>Cat" becomes the wp
// prefix followed by "Cat".
struct Interwiki {
  std::u32string_view shortcut;
  std::string_view prefix;
};
// Sorted by shortcut.
constexpr std::array<Interwiki, 9> kInterwiki{{
    {U"callto", "callto://"},
    {U"doku", "https://www.dokuwiki.org/"},
    {U"phpfn", "https://www.php.net/"},
    {U"wp", "https://en.wikipedia.org/wiki/"},
    {U"wpde", "https://de.wikipedia.org/wiki/"},
    {U"wpes", "https://es.wikipedia.org/wiki/"},
    {U"wpfr", "https://fr.wikipedia.org/wiki/"},
    {U"wpjp", "https://ja.wikipedia.org/wiki/"},
    {U"wppl", "https://pl.wikipedia.org/wiki/"},
}};
// parse_link looks shortcuts up by binary search, which can miss rows in an unsorted table. The
// strict comparison makes a misplaced or repeated shortcut a compile error.
static_assert([] {
  for (std::size_t i = 1; i < kInterwiki.size(); ++i)
    if (!(kInterwiki[i - 1].shortcut < kInterwiki[i].shortcut)) return false;
  return true;
}());

// The result is a view into the caller's characters, so it must not outlive them. Text that is all
// white space gives an empty view.
Chars trim(Chars s) {
  std::size_t a = 0, b = s.size();
  while (a < b && is_ws(s[a])) ++a;
  while (b > a && is_ws(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Accepts ASCII only, which is_external relies on when it narrows the character to char.
bool scheme_char(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

ast::Inlines one_str(std::string text) {
  ast::Inlines out;
  out.emplace_back(ast::Str{std::move(text)});
  return out;
}

Found single(ast::Inline x, std::size_t next) {
  Found f;
  f.inlines.push_back(std::move(x));
  f.next = next;
  return f;
}

// The content between the open tag at index and the first close tag after it.
std::optional<std::pair<Chars, std::size_t>> tag_region(Chars chars, std::size_t index, Chars open, Chars close,
                                                        CharFinder& finder) {
  if (!matches_at(chars, index, open)) return std::nullopt;
  // The first close tag wins, so tags of the same kind do not nest: "<sub>a<sub>b</sub>" yields
  // "a<sub>b".
  auto at = finder.find(close, index + open.size());
  if (!at) return std::nullopt;
  // Traced for "<sub>x</sub>" at index 0: the open tag is 5 long and the close tag is found at 6,
  // so the content is substr(5, 1) and reading resumes at 12.
  return std::make_pair(chars.substr(index + open.size(), *at - index - open.size()), *at + close.size());
}

}  // namespace

bool is_external(Chars target) {
  std::size_t at = target.find(U"://");
  if (at == Chars::npos || at == 0) return false;
  std::string scheme;
  for (std::size_t k = 0; k < at; ++k) {
    if (!scheme_char(target[k])) return false;
    char32_t c = target[k];
    scheme.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  return url_schemes::is_scheme(scheme);
}

// An id without a colon comes back as it is, leading dots included. Otherwise colons turn into
// slashes, and a leading dot marks the id as relative: its dots are dropped and no root slash is
// added. So "wiki:syntax" gives "/wiki/syntax" and ".ns:page" gives "ns/page".
std::string resolve_id(Chars id) {
  if (id.empty()) return {};
  if (id.find(U':') == Chars::npos) return to_utf8(id);
  std::u32string out;
  if (id[0] == '.') {
    std::size_t k = 0;
    while (k < id.size() && id[k] == '.') ++k;
    for (char32_t c : id.substr(k)) out.push_back(c == ':' ? U'/' : c);
    return to_utf8(out);
  }
  for (char32_t c : id) out.push_back(c == ':' ? U'/' : c);
  // An id such as ":a:b" already starts with a slash after the replacement, so it becomes "/a/b"
  // and not "//a/b".
  if (out.empty() || out[0] != '/') out.insert(out.begin(), U'/');
  return to_utf8(out);
}

// Keeps what follows the last colon, so "wiki:syntax" shows as "syntax"; an id that ends in a
// colon shows as empty text.
std::string display_id(Chars id) {
  std::size_t colon = id.rfind(U':');
  return to_utf8(colon == Chars::npos ? id : id.substr(colon + 1));
}

// No markup is recognised here, which is why the nowiki forms can share it with link labels and
// media captions.
ast::Inlines tokenize_text(Chars text) {
  ast::Inlines out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_ws(text[i])) {
      // The first character of a white space run alone picks the element and the rest of the run
      // is swallowed: "a\n  b" gives Str, SoftBreak, Str.
      if (text[i] == '\n') out.emplace_back(ast::SoftBreak{});
      else out.emplace_back(ast::Space{});
      while (i < text.size() && is_ws(text[i])) ++i;
    } else {
      std::size_t j = i;
      while (j < text.size() && !is_ws(text[j])) ++j;
      out.emplace_back(ast::Str{to_utf8(text.substr(i, j - i))});
      i = j;
    }
  }
  return out;
}

// The caller must already have seen the two-character opener at index, since it is skipped here
// without a test. An empty result means that no link starts here.
std::optional<Found> parse_link(Chars chars, std::size_t index, CharFinder& finder) {
  auto close = finder.find(U"]]", index + 2);
  if (!close) return std::nullopt;
  Chars body = chars.substr(index + 2, *close - index - 2);
  std::size_t bar = body.find(U'|');
  Chars target_part = bar == Chars::npos ? body : body.substr(0, bar);
  // This rejects "[[]]" and "[[|x]]". The test runs before trimming, so a target of white space
  // alone still passes.
  if (bar == Chars::npos ? body.empty() : target_part.empty()) return std::nullopt;
  Chars target = trim(target_part);
  std::string url;
  std::string default_text;
  // A target starting with two backslashes is kept verbatim. It is tested first so that a colon or
  // '>' inside it is not taken for a namespace or an interwiki shortcut.
  if (target.size() >= 2 && target[0] == '\\' && target[1] == '\\') {
    url = default_text = to_utf8(target);
  } else if (is_external(target)) {
    // External targets are settled before the '>' test, so a '>' inside a URL does not split it.
    url = default_text = to_utf8(target);
  } else if (std::size_t gt = target.find(U'>'); gt != Chars::npos) {
    Chars shortcut = target.substr(0, gt);
    Chars page = target.substr(gt + 1);
    auto it = std::lower_bound(kInterwiki.begin(), kInterwiki.end(), shortcut,
                               [](const Interwiki& w, Chars s) { return w.shortcut < s; });
    // lower_bound gives the first row not less than the shortcut, hence the equality check. With
    // an unknown shortcut the whole target stays as the URL, while the text is still the page:
    // "foo>bar" links to "foo>bar" and shows "bar".
    if (it != kInterwiki.end() && it->shortcut == shortcut) url = std::string(it->prefix) + to_utf8(page);
    else url = to_utf8(target);
    default_text = to_utf8(page);
  } else {
    url = resolve_id(target);
    default_text = display_id(target);
  }
  ast::Inlines content;
  // A blank label counts as none, so "[[a|]]" shows "a".
  if (bar != Chars::npos && !trim(body.substr(bar + 1)).empty()) content = tokenize_text(trim(body.substr(bar + 1)));
  else content = one_str(std::move(default_text));
  return single(ast::Link{{}, std::move(content), ast::Target{std::move(url), {}}}, *close + 2);
}

std::optional<Found> parse_media(Chars chars, std::size_t index, CharFinder& finder) {
  auto close = finder.find(U"}}", index + 2);
  if (!close) return std::nullopt;
  Chars body = chars.substr(index + 2, *close - index - 2);
  const bool leading = !body.empty() && is_ws(body[0]);
  std::size_t bar = body.find(U'|');
  Chars spec = bar == Chars::npos ? body : body.substr(0, bar);
  if (spec.empty()) return std::nullopt;
  // Alignment is read from the spaces inside the braces, so both ends must be tested before spec
  // is trimmed below. The trailing one is taken before the bar: "{{ a.png |x}}" is centred.
  const bool trailing = is_ws(spec.back());
  ast::Attr attr;
  if (leading && trailing) attr.classes.emplace_back("align-center");
  else if (trailing) attr.classes.emplace_back("align-left");
  else if (leading) attr.classes.emplace_back("align-right");
  spec = trim(spec);
  std::size_t q = spec.find(U'?');
  Chars name = q == Chars::npos ? spec : spec.substr(0, q);
  const bool external = is_external(name);
  std::string url = external ? to_utf8(name) : resolve_id(name);
  ast::Inlines content;
  if (bar != Chars::npos && !trim(body.substr(bar + 1)).empty()) content = tokenize_text(trim(body.substr(bar + 1)));
  else content = one_str(external ? to_utf8(name) : display_id(name));
  const std::size_t next = *close + 2;
  if (q == Chars::npos) return single(ast::Image{std::move(attr), std::move(content), ast::Target{std::move(url), {}}}, next);
  Chars options = spec.substr(q + 1);
  // Tested before the size is read, so "200&linkonly" becomes a plain link without a width.
  if (options == U"linkonly" || (options.size() > 8 && options.find(U"linkonly") != Chars::npos))
    return single(ast::Link{std::move(attr), std::move(content), ast::Target{std::move(url), {}}}, next);
  std::size_t w = 0;
  while (w < options.size() && options[w] >= '0' && options[w] <= '9') ++w;
  // For "200x50", w stops at 3 and h at 6, giving width "200" and height "50". "200x" sets just
  // the width, and "x50" sets neither because no digits come first.
  if (w > 0) {
    attr.attrs.emplace_back("width", to_utf8(options.substr(0, w)));
    if (w + 1 < options.size() && (options[w] == 'x' || options[w] == 'X')) {
      std::size_t h = w + 1;
      while (h < options.size() && options[h] >= '0' && options[h] <= '9') ++h;
      if (h > w + 1) attr.attrs.emplace_back("height", to_utf8(options.substr(w + 1, h - w - 1)));
    }
  }
  // The whole option string is kept here even when a size was taken from it, as in "?200x50".
  attr.attrs.emplace_back("query", "?" + to_utf8(options));
  return single(ast::Image{std::move(attr), std::move(content), ast::Target{std::move(url), {}}}, next);
}

std::optional<Found> parse_footnote(Chars chars, std::size_t index, const Flags& flags, std::size_t depth,
                                    CharFinder& finder) {
  // The first "))" closes the note, so a footnote inside a footnote is not paired with its own
  // closer.
  auto close = finder.find(U"))", index + 2);
  if (!close) return std::nullopt;
  Chars text = chars.substr(index + 2, *close - index - 2);
  if (trim(text).empty()) return std::nullopt;
  // A note holds blocks, so its text goes back through the block parser; the raised depth makes it
  // count towards the nesting limit.
  return single(ast::Note{blocks::parse_blocks_str(text, flags, depth + 1)}, *close + 2);
}

// The forms are tried in turn, with the e-mail address last. A tag that has no closer, or a styled
// tag with blank content, falls through to that last test, where "<sub>" fails for want of an '@'.
std::optional<Found> parse_angle(Chars chars, std::size_t index, const Flags& flags, std::size_t depth,
                                 CharFinder& finder) {
  struct Styled {
    Chars open, close;
    int kind;
  };
  constexpr Styled kStyled[] = {{U"<sub>", U"</sub>", 0}, {U"<sup>", U"</sup>", 1}, {U"<del>", U"</del>", 2}};
  for (const Styled& s : kStyled) {
    auto region = tag_region(chars, index, s.open, s.close, finder);
    if (!region || trim(region->first).empty()) continue;
    // The content is scanned as a text of its own, so markup opened inside the tag cannot close
    // outside it.
    ast::Inlines inner = inlines::scan_all(region->first, flags, depth + 1);
    if (s.kind == 0) return single(ast::Subscript{std::move(inner)}, region->second);
    if (s.kind == 1) return single(ast::Superscript{std::move(inner)}, region->second);
    return single(ast::Strikeout{std::move(inner)}, region->second);
  }
  if (auto region = tag_region(chars, index, U"<nowiki>", U"</nowiki>", finder)) {
    Found f;
    f.inlines = tokenize_text(region->first);
    f.next = region->second;
    return f;
  }
  if (auto region = tag_region(chars, index, U"<html>", U"</html>", finder)) {
    // With raw HTML off the region stays visible as code, with its language as the class.
    if (!flags.raw_html) return single(ast::Code{ast::Attr{"", {"html"}, {}}, to_utf8(region->first)}, region->second);
    return single(ast::RawInline{"html", to_utf8(region->first)}, region->second);
  }
  if (auto region = tag_region(chars, index, U"<php>", U"</php>", finder)) {
    if (!flags.raw_html) return single(ast::Code{ast::Attr{"", {"php"}, {}}, to_utf8(region->first)}, region->second);
    return single(ast::RawInline{"html", "<?php " + to_utf8(region->first) + " ?>"}, region->second);
  }
  // An e-mail address in angle brackets.
  if (index + 1 >= chars.size()) return std::nullopt;
  std::size_t e = index + 1;
  while (e < chars.size() && chars[e] != '>') {
    // White space or a second '<' before the '>' rules out an address, which also ends the scan
    // early in ordinary prose.
    if (is_ws(chars[e]) || chars[e] == '<') return std::nullopt;
    ++e;
  }
  if (e >= chars.size()) return std::nullopt;
  Chars address = chars.substr(index + 1, e - index - 1);
  std::size_t at = address.find(U'@');
  if (at == Chars::npos || at == 0) return std::nullopt;
  Chars domain = address.substr(at + 1);
  if (domain.find(U'.') == Chars::npos || domain.front() == '.' || domain.back() == '.') return std::nullopt;
  std::string text = to_utf8(address);
  return single(ast::Link{{}, one_str(text), ast::Target{"mailto:" + text, {}}}, e + 1);
}

// A macro yields no inlines, just the index after it; the added numbers are the lengths of the two
// literals.
std::optional<std::size_t> parse_macro(Chars chars, std::size_t index) {
  if (matches_at(chars, index, U"~~NOTOC~~")) return index + 9;
  if (matches_at(chars, index, U"~~NOCACHE~~")) return index + 11;
  return std::nullopt;
}

std::optional<Found> parse_nowiki_pct(Chars chars, std::size_t index, CharFinder& finder) {
  // An opener followed by white space, or standing at the end of the text, is not one.
  if (index + 2 >= chars.size() || is_ws(chars[index + 2])) return std::nullopt;
  // The closers are the "%%" not after white space, listed once per text.
  const std::vector<std::size_t>& all =
      finder.occurrences_where(U"%%", U'c', [&](std::size_t j) { return j > 0 && !is_ws(chars[j - 1]); });
  // Starting at index + 3 demands at least one character of content: in "%%a%%" at index 0 the
  // closer is at 3, the content is "a" and reading resumes at 5.
  auto it = std::lower_bound(all.begin(), all.end(), index + 3);
  if (it == all.end()) return std::nullopt;
  Found f;
  f.inlines = tokenize_text(chars.substr(index + 2, *it - index - 2));
  f.next = *it + 2;
  return f;
}

}  // namespace brenk_readers::dokuwiki::links
