/*
 * Recognises bracketed links, exclamation-mark images and bare URLs at a given index of a code
 * point view. The link and image parsers first look for the closing character, paying for each
 * step out of the caller's allowance, then split the text between at its pipes. A match comes back
 * as a finished node with the index just past the closing character; a malformed construct gives
 * nothing and leaves the caller's position alone. The bare URL matcher builds no node and returns
 * just the end index. Link text goes back through the inline parser one depth further down.
 */
#include "readers/jira/links.hpp"

#include <array>
#include <vector>

#include "readers/jira/shared.hpp"

namespace brenk_readers::jira::links {

namespace ast = brenk_ast::ast;
using inlines::Allowance;
using shared::is_space;
using shared::matches_at;
using shared::slice_to_string;
using Chars = std::u32string_view;

namespace {

// "mailto:" is absent because parse_link tests it apart, to drop it from the shown text.
constexpr std::array<std::u32string_view, 7> kLinkPrefixes{
    U"https://", U"http://", U"ftp://", U"file://", U"news://", U"nntp://", U"irc://"};
constexpr std::array<std::u32string_view, 7> kBareUrlPrefixes{
    U"https://", U"http://", U"ftp://", U"news://", U"nntp://", U"irc://", U"mailto:"};

// The closing character, each examined character charged to the allowance.
std::optional<std::size_t> find_closing(Chars chars, std::size_t index, std::size_t end, char32_t closing,
                                        Allowance& allowance) {
  for (std::size_t p = index + 1; p < end; ++p) {
    // A spent allowance looks the same as a missing closing character. The caller's count itself
    // goes down, so many unclosed openers sharing one allowance cannot each scan the whole text.
    if (!allowance.take()) return std::nullopt;
    if (chars[p] == closing) return p;
  }
  return std::nullopt;
}

bool starts_with(Chars text, std::u32string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool has_space(Chars text) {
  for (char32_t c : text)
    if (is_space(c)) return true;
  return false;
}

// The image properties after "|": key-value pairs and a title, or nothing when an item is
// malformed.
bool image_properties(Chars props, std::vector<std::pair<std::string, std::string>>& pairs, std::string& title) {
  std::size_t from = 0;
  bool first = true;
  for (;;) {
    std::size_t comma = props.find(U',', from);
    Chars item = props.substr(from, comma == Chars::npos ? Chars::npos : comma - from);
    // Spaces are dropped after a comma only; parse_image has already refused a space before the
    // first item.
    if (!first) item = shared::trim_leading_spaces(item);
    first = false;
    std::size_t eq = item.find(U'=');
    // An empty item fails here too, so "!a.png|!" and a list ending in a comma are no images.
    if (eq == Chars::npos || eq == 0) return false;
    Chars key = item.substr(0, eq);
    if (has_space(key)) return false;
    // The value runs to the end of the item and may hold more equals signs: "alt=a=b" gives the
    // key "alt" and the value "a=b".
    std::string value = slice_to_string(item, eq + 1, item.size());
    // The title belongs to the image target, not to the attributes; with two titles the later one
    // stands.
    if (key == U"title") title = std::move(value);
    else pairs.emplace_back(slice_to_string(key, 0, key.size()), std::move(value));
    if (comma == Chars::npos) return true;
    from = comma + 1;
  }
}

}  // namespace

std::optional<Found> parse_link(Chars chars, std::size_t index, std::size_t end, int depth, Allowance& allowance) {
  end = std::min(end, chars.size());
  if (index + 1 >= end) return std::nullopt;
  auto close = find_closing(chars, index, end, U']', allowance);
  if (!close) return std::nullopt;
  std::vector<std::size_t> pipes;
  // The number of pipes decides the shape: none is a target, one is text and target, two add a
  // kind, and more make it no link.
  for (std::size_t p = index + 1; p < *close; ++p)
    if (chars[p] == '|') pipes.push_back(p);
  std::optional<std::size_t> text_end;  // the text part is [index + 1, *text_end)
  Chars target;
  std::string smart;
  if (pipes.empty()) {
    target = chars.substr(index + 1, *close - index - 1);
  } else if (pipes.size() == 1) {
    text_end = pipes[0];
    target = chars.substr(pipes[0] + 1, *close - pipes[0] - 1);
  } else if (pipes.size() == 2) {
    text_end = pipes[0];
    target = chars.substr(pipes[0] + 1, pipes[1] - pipes[0] - 1);
    Chars rest = chars.substr(pipes[1] + 1, *close - pipes[1] - 1);
    // A third part has to be one of these two words exactly; it then becomes a class of the link.
    if (rest != U"smart-link" && rest != U"smart-card") return std::nullopt;
    smart = slice_to_string(rest, 0, rest.size());
  } else {
    return std::nullopt;
  }
  // "[]" and "[text|]" end here.
  if (target.empty()) return std::nullopt;

  std::string url;
  std::string kind_class;
  std::string default_text;
  if (target[0] == '~') {
    // A mention: Jira shows the user's name, the link keeps the "~" that marks it.
    url = slice_to_string(target, 0, target.size());
    kind_class = "user-account";
    default_text = slice_to_string(target, 1, target.size());
  } else if (target[0] == '^') {
    // An attachment takes no text of its own: "[^a.txt]" links to "a.txt", while "[doc|^a.txt]" is
    // no link.
    if (text_end) return std::nullopt;
    url = slice_to_string(target, 1, target.size());
    kind_class = "attachment";
    default_text = url;
  } else if (target[0] == '#') {
    url = slice_to_string(target, 0, target.size());
    default_text = url;
  } else if (starts_with(target, U"mailto:")) {
    url = slice_to_string(target, 0, target.size());
    // 7 is the length of "mailto:"; the URL keeps the prefix and the shown text does without it.
    default_text = slice_to_string(target, 7, target.size());
  } else {
    bool known = false;
    for (auto prefix : kLinkPrefixes) known = known || starts_with(target, prefix);
    // Without a known scheme the brackets are ordinary text, as in "[note]".
    if (!known) return std::nullopt;
    url = slice_to_string(target, 0, target.size());
    default_text = url;
  }

  ast::Inlines content;
  // An empty text counts as none: "[|#top]" shows "#top".
  if (text_end && *text_end > index + 1) {
    // Bare URLs are turned off inside the text, as a link would otherwise stand within a link.
    content = inlines::inlines_with(chars, index + 1, *text_end, false, depth + 1);
  } else {
    content.emplace_back(ast::Str{std::move(default_text)});
  }
  ast::Attr attr;
  if (!kind_class.empty()) attr.classes.push_back(std::move(kind_class));
  if (!smart.empty()) attr.classes.push_back(std::move(smart));
  return Found{ast::Link{std::move(attr), std::move(content), ast::Target{std::move(url), {}}}, *close + 1};
}

std::optional<Found> parse_image(Chars chars, std::size_t index, std::size_t end, Allowance& allowance) {
  end = std::min(end, chars.size());
  // A space after the mark means ordinary punctuation, as in "Stop! Now!".
  if (index + 1 >= end || is_space(chars[index + 1])) return std::nullopt;
  auto close = find_closing(chars, index, end, U'!', allowance);
  if (!close) return std::nullopt;
  Chars body = chars.substr(index + 1, *close - index - 1);
  // Only the first bar divides name from properties; later bars stay in the properties.
  std::size_t bar = body.find(U'|');
  ast::Attr attr;
  std::string title;
  std::string url;
  if (bar == Chars::npos) {
    if (body.empty()) return std::nullopt;
    url = slice_to_string(body, 0, body.size());
  } else {
    Chars name = body.substr(0, bar);
    Chars props = body.substr(bar + 1);
    if (name.empty()) return std::nullopt;
    if (!props.empty() && is_space(props[0])) return std::nullopt;
    // The word has to stand alone: "thumbnail,width=5" goes to image_properties and fails, its
    // first item having no equals sign.
    if (props == U"thumbnail") {
      attr.classes.emplace_back("thumbnail");
    } else if (!image_properties(props, attr.attrs, title)) {
      return std::nullopt;
    }
    url = slice_to_string(name, 0, name.size());
  }
  return Found{ast::Image{std::move(attr), {}, ast::Target{std::move(url), std::move(title)}}, *close + 1};
}

std::optional<std::size_t> match_bare_url(Chars chars, std::size_t index, std::size_t end) {
  // substr throws when the start lies past the end of the text, hence the clamp.
  Chars at = chars.substr(std::min(index, chars.size()));
  bool known = false;
  for (auto prefix : kBareUrlPrefixes) known = known || starts_with(at, prefix);
  if (!known) return std::nullopt;
  std::size_t stop = std::min(end, chars.size());
  std::size_t p = index;
  while (p < stop) {
    char32_t c = chars[p];
    if (c == '\t' || c == '\n' || c == ' ' || c == '"' || c == '<' || c == '>' || c == '[' || c == ']' || c == '`' ||
        c == '{' || c == '|' || c == '}')
      break;
    ++p;
  }
  return p;
}

}  // namespace brenk_readers::jira::links
