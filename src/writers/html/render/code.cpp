// Code blocks (plain, numbered and highlighted) and inline code.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>

#include "highlight/highlighter.hpp"
#include "highlight/text.hpp"
#include "highlight/theme_output.hpp"
#include "writers/html/escape.hpp"
#include "writers/html/flavor.hpp"
#include "writers/html/helpers/helpers.hpp"
#include "writers/html/render/state.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::html {

using namespace std::string_view_literals;

namespace code_detail {


bool numbered_block(const brenk_ast::ast::Attr& attr) {
  return std::any_of(attr.classes.begin(), attr.classes.end(),
                     [](const std::string& c) { return c == "numberLines" || c == "number-lines"; });
}

using brenk_highlight::highlighter::Highlighter;
using brenk_highlight::token::TokenView;
using LineTokens = std::span<const TokenView>;

// The first class, in class order, that names a language the highlighter knows.
std::optional<std::string_view> known_language(Highlighter& highlighter, const std::vector<std::string>& classes) {
  for (const auto& c : classes)
    if (highlighter.is_known(c)) return std::string_view(c);
  return std::nullopt;
}

// One line of a source form: an anchor for the line, then its tokens. The markup around the
// line number is the same on every line of a block and is made once.
struct LineMarkup {
  std::string open;    // <span id="ID-
  std::string anchor;  // "><a href="#ID-
  std::string close;   // " hidden></a>
  LineMarkup(std::string_view id, std::string_view hidden) {
    open.append("<span id=\""sv).append(id).push_back('-');
    anchor.append("\"><a href=\"#"sv).append(id).push_back('-');
    close.append("\""sv).append(hidden).append("></a>"sv);
  }
};

void emit_tokens(std::string& out, LineTokens tokens);

void source_line(std::string& out, const LineMarkup& markup, std::int64_t n, LineTokens tokens) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  std::string_view number(digits, static_cast<std::size_t>(end - digits));
  out.append(markup.open);
  out.append(number);
  out.append(markup.anchor);
  out.append(number);
  out.append(markup.close);
  emit_tokens(out, tokens);
  out.append("</span>"sv);
}

// The lines of code that is not highlighted, each one Normal token (none for an empty line).
template <class F>
void plain_lines(std::string_view code, F&& line) {
  brenk_highlight::text::each_line(code, [&](std::string_view text) {
    TokenView whole{brenk_highlight::token::TokenKind::Normal, text};
    line(LineTokens(&whole, text.empty() ? 0 : 1));
  });
}

}  // namespace code_detail

using namespace code_detail;

namespace code_detail {

// The opening tag of each kind's span, made once.
const std::array<std::string, brenk_highlight::token::kTokenKindCount>& span_tags() {
  static const auto tags = [] {
    std::array<std::string, brenk_highlight::token::kTokenKindCount> t;
    for (auto kind : brenk_highlight::token::all_kinds())
      t[static_cast<std::size_t>(kind)] = "<span class=\"" + std::string(brenk_highlight::token::css_class(kind)) + "\">";
    return t;
  }();
  return tags;
}

// What escape_into(text, out, true, true) writes for each byte: nothing for a byte copied as it
// is, else the replacement (at most six bytes) and its length.
struct ByteEscape {
  std::uint8_t length;
  char text[7];
};
constexpr std::array<ByteEscape, 256> kByteEscapes = [] {
  std::array<ByteEscape, 256> t{};
  auto set = [&](unsigned char b, const char* r) {
    std::uint8_t n = 0;
    while (r[n]) {
      t[b].text[n] = r[n];
      ++n;
    }
    t[b].length = n;
  };
  set('&', "&amp;");
  set('<', "&lt;");
  set('>', "&gt;");
  set('"', "&quot;");
  set('\'', "&#39;");
  set(1, "\x01\x01");
  set(2, "\x01" "2");
  set(3, "\x01" "3");
  // The NUL byte's replacement holds a '0' after the marker.
  t[0].text[0] = '\x01';
  t[0].text[1] = '0';
  t[0].length = 2;
  return t;
}();
constexpr std::size_t kLongestEscape = 6;
constexpr std::size_t kLongLineBytes = 64 * 1024;

// The opening tags of the kinds' spans in slots of a fixed size, so that each is copied with
// one fixed-size move (the slot's bytes past the tag are overwritten by what follows).
struct TagSlot {
  char text[32];
  std::size_t length;
};
const std::array<TagSlot, brenk_highlight::token::kTokenKindCount>& tag_slots() {
  static const auto slots = [] {
    std::array<TagSlot, brenk_highlight::token::kTokenKindCount> t{};
    const auto& tags = span_tags();
    for (std::size_t k = 0; k < t.size(); ++k) {
      // Class names are short; a longer tag would take the slow way (length 0 marks it).
      if (tags[k].size() > sizeof t[k].text) continue;
      std::memcpy(t[k].text, tags[k].data(), tags[k].size());
      t[k].length = tags[k].size();
    }
    return t;
  }();
  return slots;
}

// The tokens of one line as emit_token writes them, into room made once for the whole line:
// lines hold many short tokens, and each append of its own checks and grows the string.
void emit_tokens(std::string& out, LineTokens tokens) {
  static const auto& tags = span_tags();
  static const auto& slots = tag_slots();
  static constexpr std::string_view close = "</span>";
  std::size_t bytes = 0;
  std::size_t markup = 0;
  for (const TokenView& t : tokens) {
    bytes += t.text.size();
    markup += tags[static_cast<std::size_t>(t.kind)].size() + close.size();
  }
  // Room for the worst case is six times the text: a long line (passed through whole, or plain)
  // is escaped as it goes instead, so that memory does not grow past the output itself.
  if (bytes > kLongLineBytes) {
    for (const TokenView& t : tokens) emit_token(out, t);
    return;
  }
  // Past the worst case, room for the last fixed-size move of a tag.
  const std::size_t room = bytes * kLongestEscape + markup + sizeof(TagSlot::text);
  const std::size_t start = out.size();
  out.resize(start + room);
  char* w = out.data() + start;
  for (const TokenView& t : tokens) {
    const bool span = t.kind != brenk_highlight::token::TokenKind::Normal;
    if (span) {
      const TagSlot& slot = slots[static_cast<std::size_t>(t.kind)];
      if (slot.length) {
        std::memcpy(w, slot.text, sizeof slot.text);
        w += slot.length;
      } else {
        const std::string& tag = tags[static_cast<std::size_t>(t.kind)];
        std::memcpy(w, tag.data(), tag.size());
        w += tag.size();
      }
    }
    for (char c : t.text) {
      const ByteEscape& e = kByteEscapes[static_cast<unsigned char>(c)];
      if (e.length == 0) {
        *w++ = c;
      } else {
        std::memcpy(w, e.text, kLongestEscape);
        w += e.length;
      }
    }
    if (span) {
      std::memcpy(w, close.data(), close.size());
      w += close.size();
    }
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
}

}  // namespace code_detail

void emit_token(std::string& out, TokenView token) {
  if (token.kind == brenk_highlight::token::TokenKind::Normal) {
    escape_into(token.text, out, true, true);
    return;
  }
  static const auto& tags = span_tags();
  out.append(tags[static_cast<std::size_t>(token.kind)]);
  escape_into(token.text, out, true, true);
  out.append("</span>"sv);
}

void State::code_block(std::string& out, const brenk_ast::ast::CodeBlock& cb) {
  ++code_blocks;
  const auto& attr = *cb.attr;
  std::optional<std::string_view> language;
  bool numbered = false;
  if (highlighter) {
    numbered = numbered_block(attr);
    language = known_language(*highlighter, attr.classes);
  }
  if (!highlighter || (!language && !numbered)) {
    out.append("<pre"sv);
    helpers::render_attrs(out, attr, flavor);
    out.append("><code>\x03"sv);
    escape_into(cb.text, out, true, true);
    out.append("</code></pre>"sv);
    return;
  }

  std::string id;
  if (!attr.id.empty()) escape_into(attr.id, id, true, true);
  else id = "cb" + std::to_string(code_blocks);
  const std::int64_t start = numbered ? highlight::start_line(attr) : 1;

  append_literal(out, "<div\0class=\"sourceCode\"\0id=\"");
  out.append(id);
  out.push_back('"');
  helpers::render_keyvals_into(out, attr.attrs, flavor);
  append_literal(out, "><pre\0class=\"sourceCode");
  if (numbered) out.append(" numberSource"sv);
  for (const auto& c : attr.classes) {
    if (c.empty()) continue;
    out.push_back(' ');
    escape_into(c, out, true, true);
  }
  out.append("\"><code class=\"sourceCode"sv);
  if (language) {
    out.push_back(' ');
    escape_into(*language, out, true, true);
  }
  out.push_back('"');
  if (numbered && start != 1) {
    out.append(" style=\"counter-reset: source-line "sv);
    out.append(std::to_string(brenk_base::saturating_add_signed(start, -1)));
    out.append(";\""sv);
  }
  out.push_back('>');

  std::string_view hidden = numbered ? ""
                            : is_xhtml_family(flavor) ? " tabindex=\"-1\""
                                                      : " aria-hidden=\"true\" tabindex=\"-1\"";
  const LineMarkup markup(id, hidden);
  std::int64_t i = 0;
  auto line = [&](LineTokens tokens) {
    if (i) out.push_back('\n');
    source_line(out, markup, brenk_base::saturating_add_signed(start, i), tokens);
    ++i;
  };
  // Lines are written as the highlighter gives them: no tokens of the whole block are kept.
  if (language) highlighter->highlight_lines(*language, cb.text, line);
  else plain_lines(cb.text, line);
  out.append("</code></pre></div>"sv);
}

void State::inline_code(std::string& out, const brenk_ast::ast::Code& code) {
  const auto& attr = code.attr();
  std::optional<std::string_view> language;
  if (highlighter) language = known_language(*highlighter, attr.classes);
  if (!language) {
    out.append("<code"sv);
    helpers::render_attrs(out, attr, flavor);
    out.push_back('>');
    escape_into(code.text(), out, false, false);
    out.append("</code>"sv);
    return;
  }
  append_literal(out, "<code\0class=\"sourceCode ");
  escape_into(*language, out, true, true);
  bool skipped = false;
  for (const auto& c : attr.classes) {
    if (c.empty()) continue;
    if (!skipped && c == *language) { skipped = true; continue; }
    out.push_back(' ');
    escape_into(c, out, true, true);
  }
  out.push_back('"');
  helpers::render_id_into(out, attr.id);
  helpers::render_keyvals_into(out, attr.attrs, flavor);
  out.push_back('>');
  bool first = true;
  highlighter->highlight_lines(*language, code.text(), [&](LineTokens tokens) {
    if (!first) out.push_back('\n');
    first = false;
    emit_tokens(out, tokens);
  });
  out.append("</code>"sv);
}

}  // namespace brenk_writers::html
