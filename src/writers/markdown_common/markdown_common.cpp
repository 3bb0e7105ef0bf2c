/*
 * Turns link targets, code and block text into Markdown source that reads back as the same
 * content. The functions keep no state between calls: most build a new string or answer a
 * yes-or-no question, while push_html appends to the caller's list. Link URLs and titles share one
 * escaping routine, which relies on the two reference tests further down to decide whether an
 * ampersand needs escaping. Autolinks are a separate attempt that yields nothing when the short
 * form would not fit, leaving the caller to write a full link.
 */
#include "writers/markdown_common/markdown_common.hpp"

#include <algorithm>

#include "base/unicode/utf8.hpp"
#include "base/text/entities_table.hpp"
#include "base/text/smart_fold.hpp"
#include "writers/common/uri.hpp"

namespace brenk_writers::markdown_common {

namespace ast = brenk_ast::ast;

namespace {

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_hex(char c) { return ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether a bare destination would read back as written: no blank or control, no angle
// bracket, no parenthesis (balanced ones would do, but the bracketed form is never wrong).
bool bare_destination(std::string_view url) {
  // An empty URL has to take the bracketed form, which gives "<>"; written bare it would vanish
  // and a following title could be read in its place.
  if (url.empty()) return false;
  for (char ch : url) {
    auto c = static_cast<unsigned char>(ch);
    // The limit of 0x20 covers the blank and the control characters below it. Bytes of 0x80 and up
    // pass, so UTF-8 in a URL does not force brackets.
    if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == '(' || c == ')') return false;
  }
  return true;
}

// Backslashes doubled, an ampersand that starts a reference written as "&amp;", line ends as
// references; `angle` also writes "<" and ">" as references and `quote` the double quote.
// Character references are decoded in destinations and titles by every dialect, while the set
// of backslash-escapable characters differs between them.
void append_link_text(std::string& out, std::string_view text, bool angle, bool quote) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      case '&':
        // The test looks at the text from this position on: "&copy;" becomes "&amp;copy;", while
        // "&copy=2" stays as it is because no semicolon ends the name.
        if (begins_named_entity(text.substr(i)) || begins_numeric_reference(text.substr(i)))
          out += "&amp;";
        else
          out += '&';
        break;
      case '<': if (angle) out += "&lt;"; else out += c; break;
      case '>': if (angle) out += "&gt;"; else out += c; break;
      case '"': if (quote) out += "&quot;"; else out += c; break;
      default: out += c;
    }
  }
}

// The address form that reads back as an e-mail autolink: a local part of letters, digits and
// the characters below, "@", and dot-separated labels of letters, digits and hyphens.
bool is_email_address(std::string_view text) {
  auto at = text.find('@');
  // Requires something on both sides of the "@". A second "@" is refused by the loop over the
  // domain, whose character set lacks it.
  if (at == 0 || at == std::string_view::npos || at + 1 >= text.size()) return false;
  for (char c : text.substr(0, at))
    if (!ascii_alpha(c) && !ascii_digit(c) &&
        std::string_view(".!#$%&'*+/=?^_`{|}~-").find(c) == std::string_view::npos)
      return false;
  // Length of the current label. Zero at a dot or at the end means an empty label, so "a@b..c" and
  // "a@b." are both refused; 63 characters is the longest label accepted.
  std::size_t label = 0;
  for (char c : text.substr(at + 1)) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if (ascii_alpha(c) || ascii_digit(c) || c == '-') {
      if (++label > 63) return false;
    } else {
      return false;
    }
  }
  return label > 0;
}

}  // namespace

std::string destination(const ast::Target& target) {
  std::string out;
  out.reserve(target.url.size() + target.title.size() + 4);
  if (bare_destination(target.url)) {
    append_link_text(out, target.url, false, false);
  } else {
    out += '<';
    // Inside the brackets a raw "<" or ">" would break the destination, hence the angle flag; the
    // bare form needs none because bare_destination has refused such URLs.
    append_link_text(out, target.url, true, false);
    out += '>';
  }
  if (!target.title.empty()) {
    out += " \"";
    append_link_text(out, target.title, false, true);
    out += '"';
  }
  return out;
}

std::string indent_code(std::string_view code) {
  while (!code.empty() && code.back() == '\n') code.remove_suffix(1);
  std::string out;
  if (code.empty()) return out;
  out.reserve(code.size() + code.size() / 8 + 4);
  std::size_t start = 0;
  while (true) {
    auto nl = code.find('\n', start);
    std::string_view line = code.substr(start, nl == std::string_view::npos ? nl : nl - start);
    // Only the first line starts at 0, so the line feed goes between lines and never after the
    // last: "a\n\nb\n" gives "    a\n\n    b".
    if (start != 0) out += '\n';
    if (!line.empty()) {
      out += "    ";
      out.append(line);
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

std::string quote_block(std::string_view text) {
  if (text.empty()) return "> ";
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 4);
  std::size_t start = 0;
  // Unlike indent_code, this keeps a trailing line feed: "a\n" runs a second round on an empty
  // line and gives "> a\n>".
  while (true) {
    auto nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    if (start != 0) out += '\n';
    if (line.empty()) {
      out += '>';
    } else {
      out += "> ";
      out.append(line);
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

bool is_word_boundary(std::optional<char32_t> before, std::optional<char32_t> after) {
  // A missing character stands for the edge of the text and counts as a boundary.
  if (!before || !after) return true;
  return !(brenk_base::smart_fold::is_alnum(*before) && brenk_base::smart_fold::is_alnum(*after));
}

bool is_autolink_class(const ast::Attr& attr) {
  return attr.id.empty() && attr.attrs.empty() && attr.classes.size() == 1 &&
         (attr.classes[0] == "uri" || attr.classes[0] == "email");
}

bool begins_named_entity(std::string_view text) {
  if (text.size() < 3 || text[0] != '&' || !ascii_alpha(text[1])) return false;
  std::size_t i = 2;
  while (i < text.size() && (ascii_alpha(text[i]) || ascii_digit(text[i]))) ++i;
  if (i >= text.size() || text[i] != ';') return false;
  // The name without "&" and ";": for "&copy;" i stops at 5 and the four characters from 1 are
  // "copy".
  std::string_view name = text.substr(1, i - 1);
  auto table = brenk_base::entities::named_entities();
  // The binary search needs the table sorted by name in byte order; the comparison is
  // case-sensitive, as the names are.
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const auto& row, std::string_view n) { return row.name < n; });
  return it != table.end() && it->name == name;
}

bool begins_numeric_reference(std::string_view text) {
  if (text.size() < 4 || text[0] != '&' || text[1] != '#') return false;
  std::size_t i = 2;
  bool hex = text[i] == 'x' || text[i] == 'X';
  if (hex) ++i;
  std::size_t digits = i;
  while (i < text.size() && (hex ? ascii_hex(text[i]) : ascii_digit(text[i]))) ++i;
  // At least one digit is required, so "&#x;" is refused. The value is not checked.
  return i > digits && i < text.size() && text[i] == ';';
}

std::optional<std::string> autolink(const ast::Inlines& label, std::string_view url) {
  if (label.size() != 1 || !label[0].is<ast::Str>()) return std::nullopt;
  const std::string_view text = label[0].as<ast::Str>().text;
  auto colon = url.find(':');
  if (colon != std::string_view::npos && common::uri::is_known_scheme(url.substr(0, colon)) &&
      common::uri::is_percent_escaped_uri(url, true) && common::uri::label_matches_url(text, url))
    return "<" + std::string(url) + ">";
  if (url.size() == 7 + text.size() && url.starts_with("mailto:") && url.substr(7) == text &&
      is_email_address(text))
    return "<" + std::string(text) + ">";
  return std::nullopt;
}

std::string code_span(std::string_view code) {
  std::string body(code);
  std::replace(body.begin(), body.end(), '\n', ' ');
  std::size_t longest = 0, run = 0;
  for (char c : body) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  bool all_blank = body.find_first_not_of(' ') == std::string::npos;
  // Readers strip one blank from each side unless the span is all blanks, so " x " is padded and "
  // " is not. For "a`b" the longest run is 1, which gives a fence of two backticks and a blank
  // inside each.
  bool pad = longest > 0 ||
             (body.size() >= 2 && body.front() == ' ' && body.back() == ' ' && !all_blank);
  std::string fence(longest + 1, '`');
  std::string out;
  out.reserve(body.size() + 2 * fence.size() + 2);
  out += fence;
  if (pad) out += ' ';
  out += body;
  if (pad) out += ' ';
  out += fence;
  return out;
}

void push_html(std::vector<Piece>& pieces, std::string_view html, bool breakable) {
  if (!breakable) {
    pieces.push_back(Piece::text(html));
    return;
  }
  if (html.empty()) return;
  bool in_quotes = false;
  std::string word;
  bool first = true;
  // Ends the current word, preceded by a space unless it is the first. Blanks in a row give empty
  // words that add only their space, so "a  b" becomes text, space, space, text.
  auto flush = [&] {
    if (!first) pieces.push_back(Piece::space());
    if (!word.empty()) pieces.push_back(Piece::text(std::move(word)));
    // A moved-from string has an unspecified value, so it is cleared before the next word is
    // gathered.
    word.clear();
    first = false;
  };
  for (char c : html) {
    if (c == '"') in_quotes = !in_quotes;
    if (c == ' ' && !in_quotes) {
      flush();
      continue;
    }
    word += c;
  }
  // The last word has no blank after it to trigger the flush.
  flush();
}

}  // namespace brenk_writers::markdown_common
