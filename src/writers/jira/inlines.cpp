// Inlines: delimited forms by their neighbours, code, math, links, images and notes.
#include "core/stack/segment.hpp"
#include "core/unicode/utf8.hpp"
#include "writers/common/raw.hpp"
#include "writers/jira/state.hpp"
#include "writers/math/math.hpp"

namespace brenk_writers::jira {

namespace {

Neighbour first_char(std::string_view s) {
  if (s.empty()) return kNone;
  std::size_t pos = 0;
  return brenk_core::utf8::decode(s, pos);
}

Neighbour last_char(std::string_view s) {
  if (s.empty()) return kNone;
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  std::size_t pos = i;
  return brenk_core::utf8::decode(s, pos);
}

bool blank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

Neighbour first_of(const ast::Inlines& inlines) {
  for (const ast::Inline& i : inlines) {
    Neighbour c = leading_char(i);
    if (c != kNone) return c;
  }
  return kNone;
}

// URLs: the characters that would end or split a link or an image.
std::string encode_url(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (char ch : url) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '[' || c == ']' || c == '|' || c == '!' || c <= 0x20 || c == 0x7f) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

// An image parameter value: the characters that end the image or split its parameters become
// blanks.
std::string parameter_value(std::string_view v) {
  std::string out(v);
  for (char& c : out)
    if (c == '!' || c == ',' || c == '|' || c == '\n' || c == '\r') c = ' ';
  return out;
}

bool plain_key(std::string_view k) {
  if (k.empty()) return false;
  for (char c : k)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

}  // namespace

Neighbour leading_char(const ast::Inline& in) {
  return brenk_core::stack::grow([&]() -> Neighbour {
    return std::visit(
        ast::overloaded{
            [](const ast::Str& s) { return first_char(normalize_whitespace(s.text)); },
            [](const ast::Emph&) -> Neighbour { return U'_'; },
            [](const ast::Underline&) -> Neighbour { return U'+'; },
            [](const ast::Strong&) -> Neighbour { return U'*'; },
            [](const ast::Strikeout&) -> Neighbour { return U'-'; },
            [](const ast::Superscript&) -> Neighbour { return U'^'; },
            [](const ast::Subscript&) -> Neighbour { return U'~'; },
            [](const ast::SmallCaps&) -> Neighbour { return U'*'; },
            [](const ast::Quoted& q) -> Neighbour {
              return q.quote_type == ast::QuoteType::SingleQuote ? U'\'' : U'"';
            },
            [](const ast::Cite& c) { return first_of(c.content); },
            [](const ast::Span& s) { return first_of(s.content); },
            [](const ast::Code&) -> Neighbour { return U'{'; },
            [](const ast::Space&) -> Neighbour { return U' '; },
            [](const ast::SoftBreak&) -> Neighbour { return U' '; },
            [](const ast::LineBreak&) -> Neighbour { return U'\n'; },
            [](const ast::Math& m) -> Neighbour {
              if (m.math_type() == ast::MathType::DisplayMath) return U'\n';
              if (auto conv = math::to_inlines(m.text())) return first_of(*conv);
              return blank(m.text()) ? kNone : U'$';
            },
            [](const ast::RawInline&) { return kNone; },
            [](const ast::Link&) -> Neighbour { return U'['; },
            [](const ast::Note&) -> Neighbour { return U'['; },
            [](const ast::Image&) -> Neighbour { return U'!'; },
        },
        in.v);
  });
}

std::string State::inlines_bounded(const ast::Inlines& inlines, Neighbour before, Neighbour after) {
  std::string out;
  for (std::size_t k = 0; k < inlines.size(); ++k) {
    Neighbour b = k == 0 ? before : last_char(out);
    Neighbour a = k + 1 == inlines.size() ? after : leading_char(inlines[k + 1]);
    out += inline_markup(inlines[k], b, a);
  }
  return out;
}

std::string State::emphasized(char marker, const ast::Inlines& inlines, Neighbour before, Neighbour after) {
  std::string inner = inlines_bounded(inlines, static_cast<Neighbour>(marker), static_cast<Neighbour>(marker));
  bool open = before == kNone || before == U'\n' || before == U' ' || (is_neutral(before) && before != U'\\');
  bool close = after == kNone || !is_alnum(after);
  if (open && close) return std::string(1, marker) + inner + marker;
  std::string braced = std::string("{") + marker + "}";
  return braced + inner + braced;
}

std::string State::inline_markup(const ast::Inline& in, Neighbour before, Neighbour after) {
  return brenk_core::stack::grow([&]() -> std::string {
    return std::visit(
        ast::overloaded{
            [&](const ast::Str& s) { return escape(normalize_whitespace(s.text), before, after); },
            [&](const ast::Emph& x) { return emphasized('_', x.content, before, after); },
            [&](const ast::Underline& x) { return emphasized('+', x.content, before, after); },
            [&](const ast::Strong& x) { return emphasized('*', x.content, before, after); },
            [&](const ast::SmallCaps& x) { return emphasized('*', x.content, before, after); },
            [&](const ast::Strikeout& x) { return emphasized('-', x.content, before, after); },
            [&](const ast::Superscript& x) { return emphasized('^', x.content, before, after); },
            [&](const ast::Subscript& x) { return emphasized('~', x.content, before, after); },
            [&](const ast::Quoted& q) {
              char mark = q.quote_type == ast::QuoteType::SingleQuote ? '\'' : '"';
              return mark + inlines_bounded(q.content, static_cast<Neighbour>(mark), static_cast<Neighbour>(mark)) + mark;
            },
            [&](const ast::Cite& c) { return inlines_bounded(c.content, before, after); },
            [&](const ast::Span& s) {
              std::string out;
              if (macro_safe(s.attr->id)) out = "{anchor:" + s.attr->id + "}";
              return out + inlines_bounded(s.content, before, after);
            },
            [&](const ast::Code& c) { return "{{" + escape(normalize_whitespace(c.text()), kNone, kNone) + "}}"; },
            [&](const ast::Space&) { return std::string(" "); },
            [&](const ast::SoftBreak&) {
              return std::string(wrap == brenk_core::WrapMode::Preserve ? "\n" : " ");
            },
            [&](const ast::LineBreak&) { return std::string("\n"); },
            [&](const ast::Math& m) {
              bool display = m.math_type() == ast::MathType::DisplayMath;
              Neighbour b = display ? kNone : before, a = display ? kNone : after;
              std::string text;
              if (auto conv = math::to_inlines(m.text())) {
                text = inlines_bounded(*conv, b, a);
              } else if (!blank(m.text())) {
                std::string d = display ? "$$" : "$";
                text = escape(normalize_whitespace(d + m.text() + d), b, a);
              }
              return display ? "\n" + text + "\n" : text;
            },
            [&](const ast::RawInline& r) {
              return common::raw_passthrough(r.format(), r.text(), "jira", common::RawTrim::None).value_or(std::string());
            },
            [&](const ast::Link& l) {
              const std::string& url = l.target().url;
              ++strict;
              std::string text = inlines_bounded(l.content, kNone, kNone);
              --strict;
              // A mention ("~" and a user) shows the user's name, so that name needs no text part.
              const std::string shown = ast::to_plain_text(l.content);
              const bool mention = url.starts_with('~') && std::string_view(url).substr(1) == shown;
              if (!text.empty() && shown != url && !mention) return "[" + text + "|" + encode_url(url) + "]";
              return "[" + encode_url(url) + "]";
            },
            [&](const ast::Image& img) {
              std::vector<std::string> params;
              if (!img.target().title.empty()) params.push_back("title=" + parameter_value(img.target().title));
              ++strict;
              std::string alt = inlines_bounded(img.content, kNone, kNone);
              --strict;
              if (!alt.empty()) params.push_back("alt=" + parameter_value(alt));
              for (const auto& [k, v] : img.attr().attrs)
                if (plain_key(k)) params.push_back(k + "=" + parameter_value(v));
              std::string out = "!" + encode_url(img.target().url);
              for (std::size_t i = 0; i < params.size(); ++i) {
                out += i ? ", " : "|";
                out += params[i];
              }
              return out + "!";
            },
            [&](const ast::Note& n) {
              Note note;
              note.text = blocks(n.content);
              note.ends_closed = !n.content.empty() && is_closed(n.content.back());
              notes.push_back(std::move(note));
              return "[" + std::to_string(notes.size()) + "]";
            },
        },
        in.v);
  });
}

}  // namespace brenk_writers::jira
