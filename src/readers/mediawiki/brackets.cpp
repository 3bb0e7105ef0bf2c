// Bracket links in the inline lexer: wikilinks, categories, images, external links.
#include <algorithm>

#include "readers/mediawiki/emphasis.hpp"
#include "readers/mediawiki/links.hpp"
#include "readers/mediawiki/parser.hpp"
#include "readers/mediawiki/tags.hpp"
#include "base/text/smart_fold.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::mediawiki {

namespace {

// Returns a narrower view of the same characters, so the result lives only as long as the source.
Chars trim_chars(Chars t) {
  std::size_t a = 0, b = t.size();
  while (a < b && is_ws(t[a])) ++a;
  while (b > a && is_ws(t[b - 1])) --b;
  return t.subspan(a, b - a);
}

bool has_non_ws(Chars t) {
  return std::any_of(t.begin(), t.end(), [](char32_t c) { return !is_ws(c); });
}

ast::Attr wikilink_attr() { return ast::Attr{"", {"wikilink"}, {}}; }

}  // namespace

// Builds an image from the target after its colon and the options between bars. It returns nothing
// when an option rules the image out, and bracket then makes an ordinary link of the same text.
std::optional<ast::Inline> Parser::image_embed(Chars target, std::optional<Chars> options) {
  auto colon = std::find(target.begin(), target.end(), U':');
  Chars file = colon == target.end()
                   ? target
                   : trim_chars(target.subspan(static_cast<std::size_t>(colon - target.begin()) + 1));
  std::string url = links::wikilink_url(file);
  std::optional<Chars> caption;
  std::vector<std::pair<std::string, std::string>> sizes;
  if (options) {
    Chars rest = *options;
    for (;;) {
      auto bar = std::find(rest.begin(), rest.end(), U'|');
      Chars option = rest.subspan(0, static_cast<std::size_t>(bar - rest.begin()));
      std::string trimmed = collect_range(trim_chars(option), 0, option.size());
      if (links::image_param_declines(trimmed)) return std::nullopt;
      if (auto size = links::image_size(trimmed)) {
        // A later size replaces the earlier one as a whole, so a width alone also drops a height
        // given before.
        sizes.clear();
        sizes.emplace_back("width", size->first);
        if (size->second) sizes.emplace_back("height", *size->second);
      } else if (!links::is_image_keyword(trimmed) && !links::is_recognized_image_attr(trimmed)) {
        // An option that is neither size, keyword nor known attribute is the caption, and the last
        // such option wins.
        caption = option;
      }
      if (bar == rest.end()) break;
      rest = rest.subspan(static_cast<std::size_t>(bar - rest.begin()) + 1);
    }
  }
  ast::Inlines inl;
  if (caption) {
    inl = nested_inlines(*caption);
  } else {
    std::vector<char32_t> u = brenk_base::utf8::to_chars(url);
    // The URL is new text, not a slice of the page: read it on its own.
    TextIndex own(u);
    // Nested parsing reads through this member, so it is pointed at the index of the URL text for
    // this one call. It must be restored before own goes out of scope, or it would dangle.
    TextIndex* saved = index;
    index = &own;
    inl = nested_inlines(u);
    index = saved;
  }
  std::string title = links::title_text(inl);
  return ast::Image{ast::Attr{"", {}, std::move(sizes)}, std::move(inl), ast::Target{std::move(url), std::move(title)}};
}

// Reads the bracket at i as a wikilink, category, image or external link. The result carries the
// position to go on from; a Literal takes just one character, so the text after it is lexed
// normally.
Parser::BracketResult Parser::bracket(Chars chars, std::size_t i, TagBounds& tb) {
  const std::size_t n = chars.size();
  BracketResult literal{BracketResult::Literal, {}, i + 1};
  auto fallback = [&]() -> BracketResult {
    // Only a single bracket may be followed by a bare URL; a failed "[[" stays literal.
    if (i + 1 < n && chars[i + 1] == '[') return literal;
    if (auto url = links::bare_url(*this, chars, i + 1)) {
      BracketResult r{BracketResult::BracketThenUrl, {}, url->second};
      r.inlines.push_back(std::move(url->first));
      return r;
    }
    return literal;
  };
  if (i + 1 >= n) return fallback();
  if (chars[i + 1] == '[') {
    std::size_t s = i + 2;
    if (s >= n) return literal;
    auto j = tb.next_target_end(s);
    if (!j) return fallback();
    Chars target = trim_chars(chars.subspan(s, *j - s));
    std::optional<Chars> label;
    std::size_t close = *j;
    // The target ends either at a bar, with a label up to the closing brackets, or at those
    // brackets directly.
    if (chars[*j] == '|') {
      auto e = tb.label_end(*j + 1);
      if (!e) return fallback();
      label = chars.subspan(*j + 1, *e - (*j + 1));
      close = *e;
    }
    auto ns = links::namespace_of(target);
    // A category is stored on the parser and leaves no inline in the text. A missing or blank
    // label is replaced by the target.
    if (ns && *ns == "category") {
      Chars text = label && has_non_ws(*label) ? *label : target;
      ast::Inlines inl = nested_inlines(text);
      std::string title = links::title_text(inl);
      categories.push_back(ast::Link{wikilink_attr(), std::move(inl), ast::Target{links::wikilink_url(target), title}});
      return {BracketResult::Link, {}, close + 2};
    }
    if (ns && (*ns == "file" || *ns == "image")) {
      auto colon = std::find(target.begin(), target.end(), U':');
      // With nothing after the colon there is no file to show, and the text is read as an ordinary
      // link.
      if (has_non_ws(target.subspan(static_cast<std::size_t>(colon - target.begin()) + 1))) {
        if (auto img = image_embed(target, label)) {
          BracketResult r{BracketResult::Link, {}, close + 2};
          r.inlines.push_back(std::move(*img));
          return r;
        }
      }
    }
    // ASCII letters directly after the brackets join the link text: "[[bus]]es" shows "buses" but
    // still points to "bus".
    std::size_t after = close + 2, trail_end = after;
    while (trail_end < n && ((chars[trail_end] >= 'a' && chars[trail_end] <= 'z') ||
                             (chars[trail_end] >= 'A' && chars[trail_end] <= 'Z')))
      ++trail_end;
    std::optional<Chars> text;
    if (label && has_non_ws(*label)) {
      text = *label;
    } else if (label) {
      // A blank label stands for the target without its prefix: "[[Help:Foo|]]" shows "Foo".
      // Without a colon the link text stays empty.
      auto colon = std::find(target.begin(), target.end(), U':');
      if (colon != target.end()) text = target.subspan(static_cast<std::size_t>(colon - target.begin()) + 1);
    } else {
      text = target;
    }
    ast::Inlines inl;
    if (text) inl = nested_inlines(*text);
    // Taken before the trailing letters are added, so the title in the example above is "bus".
    std::string title = links::title_text(inl);
    if (trail_end > after) {
      inl.push_back(ast::Str{collect_range(chars, after, trail_end)});
      inl = emphasis::coalesce(std::move(inl));
    }
    BracketResult r{BracketResult::Link, {}, trail_end};
    r.inlines.push_back(ast::Link{wikilink_attr(), std::move(inl), ast::Target{links::wikilink_url(target), title}});
    return r;
  }
  auto rb = tb.next_rbracket(i + 1);
  if (!rb) return fallback();
  Chars content = chars.subspan(i + 1, *rb - (i + 1));
  // The first white space separates the URL from the label; without any, the whole content is the
  // URL.
  auto ws = std::find_if(content.begin(), content.end(), [](char32_t c) { return is_ws(c); });
  std::size_t url_len = static_cast<std::size_t>(ws - content.begin());
  Chars url = content.subspan(0, url_len);
  Chars label = url_len < content.size() ? content.subspan(url_len + 1) : Chars{};
  while (!label.empty() && is_ws(label[0])) label = label.subspan(1);
  if (!links::is_url(url)) return fallback();
  ast::Inlines inl;
  if (!label.empty()) {
    inl = nested_inlines(label);
  } else {
    // An unlabelled link followed directly by a letter or digit, as in "[url]y", is declined. The
    // test comes before the counter is raised, so a declined link uses up no number.
    if (*rb + 1 < n && brenk_base::smart_fold::is_alnum(chars[*rb + 1])) return fallback();
    inl.push_back(ast::Str{std::to_string(++autonumber)});
  }
  BracketResult r{BracketResult::Link, {}, *rb + 1};
  r.inlines.push_back(
      ast::Link{ast::Attr{}, std::move(inl), ast::Target{links::encode_url_target(collect_range(url, 0, url.size())), ""}});
  return r;
}

}  // namespace brenk_readers::mediawiki
