// Links, images and footnotes: anonymous references, image substitutions, numbered notes.
#include <charconv>
#include <cmath>

#include <unicode/uchar.h>

#include "base/text/uri.hpp"
#include "base/text/utf8.hpp"
#include "base/unicode/case.hpp"
#include "writers/common/dimensions.hpp"
#include "writers/common/uri.hpp"
#include "writers/common/width.hpp"
#include "writers/rst/state.hpp"

namespace brenk_writers::rst {

using namespace inline_;

namespace {

// Turns links, images and notes into inline tokens and collects the separate definitions that
// image and note references need. The link method hands a lone image to image and splits other
// content at nested links, because reStructuredText inline markup cannot nest. Image definitions
// go to State::substitutions and note bodies to State::notes, while the running text gets only
// "|name|" or "[1]_". Names, keys, the image counter and notes belong to the whole render, so
// numbering follows the order of calls, and the measuring pass in table.cpp has to roll them back.
bool any_visible(const ast::Inline* b, const ast::Inline* e) {
  for (; b != e; ++b)
    if (renders_visible(*b)) return true;
  return false;
}

// Looks only at the tokens from start on, that is, those the caller has just appended. Spaces,
// breaks and invisible tokens do not count, since markup cannot be wrapped around them alone.
bool has_text(const Tokens& tokens, std::size_t start) {
  for (std::size_t i = start; i < tokens.size(); ++i)
    if (tokens[i].kind == Token::Kind::Text) return true;
  return false;
}

// A description docutils reads back as the same substitution name: no white space at either
// end, no line break or control character, and no bar or backslash that would end or escape it.
bool valid_name(std::string_view text) {
  if (text.empty() || is_white_space(first_char(text)) || is_white_space(last_char(text))) return false;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = 0;
    char32_t c = brenk_base::utf8::decode_at(text, i, &len);
    // Every control character below 0x20 is refused, so a tab inside the text fails too, while
    // ordinary blanks between words pass.
    if (c < 0x20 || c == 0x7F || c == '|' || c == '\\' || c == '`' || c == 0x85 || c == 0x2028 ||
        c == 0x2029)
      return false;
    i += len;
  }
  return true;
}

// Substitution names are compared with white space runs collapsed and case folded.
std::string name_key(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  bool space = false;
  std::size_t i = 0;
  while (i < name.size()) {
    std::size_t len = 0;
    char32_t c = brenk_base::utf8::decode_at(name, i, &len);
    i += len;
    if (is_white_space(c)) {
      space = true;
      continue;
    }
    // A blank is written only once another character follows, which drops white space at both
    // ends: "  Build   Status " gives "build status".
    if (space && !out.empty()) out.push_back(' ');
    space = false;
    brenk_base::unicode::append_lower(out, c);
  }
  return out;
}

std::string dimension_text(const common::dimensions::ParsedDimension& d) {
  using namespace common::dimensions;
  if (const auto* px = std::get_if<Pixels>(&d)) return std::to_string(px->count) + "px";
  if (const auto* pc = std::get_if<Percent>(&d)) {
    if (!std::isfinite(pc->value)) return {};
    char buf[512];
    // Fixed notation avoids an exponent, and a large value can then run to hundreds of digits,
    // hence the big buffer. to_chars writes no terminator, so the string is cut at res.ptr. A
    // whole number gets a decimal part: 50 becomes "50.0%".
    auto res = std::to_chars(buf, buf + sizeof buf, pc->value, std::chars_format::fixed);
    if (res.ec != std::errc()) return {};
    std::string s(buf, res.ptr);
    if (s.find('.') == std::string::npos) s += ".0";
    return s + "%";
  }
  // std::get throws on any other alternative, so a new kind of dimension needs its own branch
  // above this line.
  const auto& len = std::get<Length>(d);
  if (!std::isfinite(len.value)) return {};
  return format_length_dimension(len.value, len.unit);
}

}  // namespace

namespace block {

// Missing, unparsable and non-finite values are skipped one by one, so a bad width does not
// suppress a good height. The width always comes first.
std::vector<std::string> dimension_options(const ast::Attr& attr) {
  std::vector<std::string> out;
  for (std::string_view key : {"width", "height"}) {
    auto value = common::dimensions::attribute_value(attr, key);
    if (!value) continue;
    auto parsed = common::dimensions::parse_dimension(*value);
    if (!parsed) continue;
    // Docutils takes a percentage for the width only.
    if (key == "height" && std::holds_alternative<common::dimensions::Percent>(*parsed)) continue;
    std::string text = dimension_text(*parsed);
    if (text.empty()) continue;
    out.push_back(":" + std::string(key) + ": " + text);
  }
  return out;
}

std::string escape_url(std::string_view url) {
  std::string out;
  out.reserve(url.size() + 2);
  std::size_t i = 0;
  while (i < url.size()) {
    std::size_t len = 0;
    char32_t c = brenk_base::utf8::decode_at(url, i, &len);
    // A final underscore is escaped because docutils would read "<name_>" as a reference to
    // another target; underscores elsewhere stay as they are. All five characters are ASCII, so
    // the cast to char loses nothing.
    if (c == '<' || c == '>' || c == '`' || c == '\\' || (c == '_' && i + len == url.size())) {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (is_white_space(c) || c < 0x20 || c == 0x7F) {
      // Encoding goes byte by byte, so a white space character of several bytes yields one escape
      // for each byte.
      for (std::size_t k = i; k < i + len; ++k) brenk_base::uri::append_percent(out, static_cast<unsigned char>(url[k]));
    } else {
      out.append(url.substr(i, len));
    }
    i += len;
  }
  return out;
}

std::string one_line_text(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(out[i]);
    // These, with U+0085, U+2028 and U+2029 below, are the characters at which Python's splitlines
    // ends a line. Testing single bytes is sound because the bytes of a multi-byte UTF-8 character
    // are all 0x80 or above. A "\r\n" pair becomes two blanks.
    if (b == '\n' || b == '\r' || b == '\v' || b == '\f' || (b >= 0x1C && b <= 0x1E)) {
      out[i] = ' ';
    } else if (b == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) == 0x85) {
      out.replace(i, 2, " ");
    } else if (b == 0xE2 && i + 2 < out.size() && static_cast<unsigned char>(out[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(out[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(out[i + 2]) == 0xA9)) {
      out.replace(i, 3, " ");
    }
  }
  return out;
}

}  // namespace block

void State::link(const ast::Link& l, bool nested, Tokens& out) {
  const ast::Target& target = l.target();
  const ast::Inline* b = l.content.data();
  const ast::Inline* e = b + l.content.size();
  if (target.url.empty() && target.title.empty() && !any_visible(b, e)) return;
  // A linked image is written as one substitution whose definition carries the link as its
  // ":target:" option, since a substitution reference cannot sit inside the link's backquotes.
  if (l.content.size() == 1 && l.content[0].is<ast::Image>()) {
    const auto& im = l.content[0].as<ast::Image>();
    if (in_title)
      tokens_of(im.content, true, out);
    else
      image(im.attr(), im.content, im.target(), &target.url, out);
    return;
  }
  // Docutils reads "<>" as no target at all: a link without address keeps only its text.
  if (target.url.empty()) {
    tokens_of(l.content, nested, out);
    return;
  }
  // Only a label as long as the URL can match it: longer ones are not read to the end.
  std::string label = plain_text_upto(l.content, target.url.size());
  // The 7 is the length of "mailto:". Docutils links a bare mail address by itself, so the label
  // alone is enough; comparing sizes first rejects most links cheaply.
  if (target.url.size() == 7 + label.size() && target.url.compare(0, 7, "mailto:") == 0 &&
      std::string_view(target.url).substr(7) == label) {
    out.push_back(text_token(label, true, true));
    return;
  }
  if (common::uri::label_matches_url(label, target.url) && is_standalone_uri(target.url)) {
    out.push_back(text_token(target.url, true, true));
    return;
  }
  // Each stretch between nested links is wrapped as its own reference to the outer URL, and a
  // nested link is written unwrapped with its own target. Remembering start lets the code below
  // see whether any of this produced text.
  const std::size_t start = out.size();
  const ast::Inline* run = b;
  for (const ast::Inline* p = b; p != e; ++p) {
    if (!p->is<ast::Link>()) continue;
    link_run(run, p, target.url, out);
    token(*p, true, out);
    run = p + 1;
  }
  link_run(run, e, target.url, out);
  if (!has_text(out, start)) {
    out.resize(start);
    // With no text before it, docutils takes "<URL>" for the text as well.
    out.push_back(text_token("`<" + block::escape_url(target.url) + ">`__", true, true));
    return;
  }
}

// Renders first and wraps afterwards, because only the finished tokens show where text begins and
// ends. A run of mere spaces keeps its tokens but gets no markup. The double underscore makes the
// reference anonymous, so two links with the same text do not clash.
void State::link_run(const ast::Inline* begin, const ast::Inline* end, std::string_view url,
                     Tokens& out) {
  const std::size_t start = out.size();
  tokens_of(begin, end, true, out);
  if (!has_text(out, start)) return;
  std::string closing = " <" + block::escape_url(url) + ">`__";
  wrap_run(out, start, "`", closing, true);
}

void State::image(const ast::Attr& attr, const ast::Inlines& description, const ast::Target& target,
                  const std::string* link_url, Tokens& out) {
  const ast::Inline* b = description.data();
  const ast::Inline* e = b + description.size();
  if (!link_url && target.url.empty() && target.title.empty() && !any_visible(b, e)) return;
  bool split = false;
  const ast::Inline* run = b;
  for (const ast::Inline* p = b; p != e; ++p) {
    // A substitution name cannot hold a link, so each stretch of description between links becomes
    // a separate reference to the same image, with the links written in between.
    if (!p->is<ast::Link>()) continue;
    image_run(attr, run, p, target, split, true, out);
    token(*p, false, out);
    split = true;
    run = p + 1;
  }
  if (split) {
    image_run(attr, run, e, target, true, false, out);
    return;
  }
  std::string name = substitution_name(ast::to_plain_text(description));
  register_image(attr, name, target, link_url, out);
}

void State::image_run(const ast::Attr& attr, const ast::Inline* begin, const ast::Inline* end,
                      const ast::Target& target, bool after_split, bool more, Tokens& out) {
  auto split = split_run(begin, end, after_split, more, true);
  // Without a usable core the run is written as plain tokens and no image is registered for it.
  if (!split) {
    tokens_of(begin, end, false, out);
    return;
  }
  tokens_of(split->lead_begin, split->core_begin, false, out);
  std::string text(split->lead_escape);
  text += split->text;
  text += split->trail_escape;
  std::string name = substitution_name(text);
  register_image(attr, name, target, nullptr, out);
  tokens_of(split->core_end, split->trail_end, false, out);
}

// Keeps the description as the name if it is valid and its key is free, else counts up to a free
// "imageN". After "Logo", a second image described as "logo" has the same key and becomes
// "image1"; if that is taken as well, "image2" is tried.
std::string State::substitution_name(const std::string& text) {
  std::string name;
  std::string key;
  if (valid_name(text)) {
    key = name_key(text);
    if (!name_keys.count(key)) name = text;
  }
  while (name.empty()) {
    ++image_counter;
    std::string candidate = "image" + std::to_string(image_counter);
    key = name_key(candidate);
    if (!name_keys.count(key)) name = std::move(candidate);
  }
  // The key set and both lists must grow together: measuring pops the lists in step and erases the
  // matching keys.
  name_keys.insert(key);
  substitution_keys.push_back(std::move(key));
  substitution_names.push_back(name);
  return name;
}

void State::register_image(const ast::Attr& attr, const std::string& name, const ast::Target& target,
                           const std::string* link_url, Tokens& out) {
  // The options must follow directly on indented lines to belong to the directive. Name "logo",
  // URL "a.png" and a width of 50 pixels give ".. |logo| image:: a.png" and then "   :width:
  // 50px".
  std::string def = ".. |" + name + "| image:: " + block::escape_url(target.url);
  for (const std::string& line : block::dimension_options(attr)) {
    def += "\n   ";
    def += line;
  }
  if (link_url) {
    def += "\n   :target: ";
    def += block::escape_url(*link_url);
  }
  substitutions.push_back(std::move(def));
  out.push_back(text_token("|" + name + "|", true, true));
}

void State::note(const ast::Note& n, Tokens& out) {
  std::size_t number = notes.size() + 1;
  // The slot is taken before the body is rendered, so a note nested in the first note becomes
  // number 2 and the outer one stays 1. The body is laid three columns narrower to make room for
  // its indent.
  notes.emplace_back();
  auto body = blocks_led(n.content, columns >= 3 ? columns - 3 : 0, false, false).first;
  // Docutils refuses a footnote without content: an empty note is left out.
  if (body.empty() && notes.size() == number) {
    notes.pop_back();
    return;
  }
  std::string num = std::to_string(number);
  std::string text = ".. [" + num + "]";
  if (!body.empty()) {
    text += "\n";
    text += indent(body, "   ", "   ");
  }
  // Stored by index, since nested notes may have made the vector reallocate.
  if (number - 1 < notes.size()) notes[number - 1] = std::move(text);
  // The reference ends markup: a word right after it needs an escaped blank between.
  out.push_back(text_token(" [" + num + "]_", false, true));
}

}  // namespace brenk_writers::rst
