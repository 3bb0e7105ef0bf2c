// Inlines: delimited forms by their neighbours, code, math, links, images and notes.
#include <utility>

#include "base/stack/segment.hpp"
#include "base/text/uri.hpp"
#include "base/unicode/utf8.hpp"
#include "writers/common/plain_text.hpp"
#include "writers/common/raw.hpp"
#include "writers/jira/state.hpp"
#include "writers/math/math.hpp"

namespace brenk_writers::jira {

namespace {

Neighbour first_char(std::string_view s) {
  if (s.empty()) return kNone;
  std::size_t pos = 0;
  return brenk_base::utf8::decode(s, pos);
}

Neighbour last_char(std::string_view s) {
  if (s.empty()) return kNone;
  // Steps back over UTF-8 continuation bytes to the lead byte, so that a whole character is
  // decoded. The search stops at the first byte even if the text holds no lead byte.
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  std::size_t pos = i;
  return brenk_base::utf8::decode(s, pos);
}

// Empty text counts as blank.
bool blank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

// Inlines without a leading character, such as an empty string or raw markup, are passed over in
// favour of the one after them.
Neighbour first_of(const ast::Inlines& inlines) {
  for (const ast::Inline& i : inlines) {
    Neighbour c = leading_char(i);
    if (c != kNone) return c;
  }
  return kNone;
}

// URLs: the characters that would end or split a link or an image.
std::string encode_url(std::string_view url) {
  static constexpr auto kEncode = brenk_base::uri::byte_set("[]|! ", true, true);
  return brenk_base::uri::encode(url, kEncode);
}

// An image parameter value: the characters that end the image or split its parameters become
// blanks.
void set_parameter_value(std::string& text, std::size_t from) {
  // Each byte is replaced by one byte, so the length stays the same and the tail of an output
  // buffer can be changed in place. The characters are ASCII, so no multibyte character is
  // damaged.
  for (std::size_t i = from; i < text.size(); ++i) {
    char c = text[i];
    if (c == '!' || c == ',' || c == '|' || c == '\n' || c == '\r') text[i] = ' ';
  }
}

std::string parameter_value(std::string_view v) {
  std::string out(v);
  set_parameter_value(out, 0);
  return out;
}

// Attributes whose name fails this test are left out of the image altogether, since the name is
// written without escaping.
bool plain_key(std::string_view k) {
  if (k.empty()) return false;
  for (char c : k)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

}  // namespace

// Tells what character an inline is taken to begin with, without writing it. inlines_into needs
// this for the right-hand neighbour, which is not rendered yet, so a change to how inline_into
// starts a form has to be matched here. kNone means that no character is known.
Neighbour leading_char(const ast::Inline& in) {
  return brenk_base::stack::grow([&]() -> Neighbour {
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
              // Display math is written on its own line, so its first character is the newline.
              // Inline math follows the same choice as inline_into: converted inlines if there are
              // any, then a dollar sign, or nothing for blank source.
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

// For callers that must look at the text before they place it, as a block quote does; others write
// straight into the shared buffer.
std::string State::inlines_bounded(const ast::Inlines& inlines, Neighbour before, Neighbour after) {
  std::string out;
  inlines_into(out, inlines, before, after);
  return out;
}

// Inlines are written into one buffer: a nested inline is never copied into the text of each
// inline around it.
void State::inlines_into(std::string& out, const ast::Inlines& inlines, Neighbour before, Neighbour after) {
  // The buffer may already hold text from outside. This offset shows whether these inlines have
  // written anything, so that outside text is not mistaken for their own.
  const std::size_t start = out.size();
  for (std::size_t k = 0; k < inlines.size(); ++k) {
    // The left neighbour is the last character really written, escapes and delimiters included.
    // After an emphasis in the braced form it is the closing brace, not the marker.
    Neighbour b = k == 0 ? before : out.size() == start ? kNone : last_char(out);
    // The right neighbour comes from the next inline alone. If that one has no leading character,
    // the result is kNone, even when more inlines follow.
    Neighbour a = k + 1 == inlines.size() ? after : leading_char(inlines[k + 1]);
    inline_into(out, inlines[k], b, a);
  }
}

void State::emphasized(std::string& out, char marker, const ast::Inlines& inlines, Neighbour before,
                       Neighbour after) {
  // The bare marker opens only at an edge, after a blank or line break, or after markup. A
  // backslash is markup too but is left out, because it would escape the marker.
  bool open = before == kNone || before == U'\n' || before == U' ' || (is_neutral(before) && before != U'\\');
  // The bare marker closes only where no letter or digit follows. Both ends must qualify, or both
  // take the braced form: bold "b" between "a" and "c" gives "a{*}b{*}c".
  bool close = after == kNone || !is_alnum(after);
  std::string_view delimiter(&marker, 1);
  // The delimiter is only a view, into this array or into the marker parameter; both live until
  // the closing delimiter is written.
  const char braced[] = {'{', marker, '}'};
  if (!(open && close)) delimiter = std::string_view(braced, 3);
  out += delimiter;
  // The content sees the marker on both sides. As markup it makes a hyphen or star at either end
  // of the content come out escaped.
  inlines_into(out, inlines, static_cast<Neighbour>(marker), static_cast<Neighbour>(marker));
  out += delimiter;
}

void State::inline_into(std::string& out, const ast::Inline& in, Neighbour before, Neighbour after) {
  brenk_base::stack::grow([&] {
    std::visit(
        ast::overloaded{
            [&](const ast::Str& s) { out += escape(normalize_whitespace(s.text), before, after); },
            [&](const ast::Emph& x) { emphasized(out, '_', x.content, before, after); },
            [&](const ast::Underline& x) { emphasized(out, '+', x.content, before, after); },
            [&](const ast::Strong& x) { emphasized(out, '*', x.content, before, after); },
            [&](const ast::SmallCaps& x) { emphasized(out, '*', x.content, before, after); },
            [&](const ast::Strikeout& x) { emphasized(out, '-', x.content, before, after); },
            [&](const ast::Superscript& x) { emphasized(out, '^', x.content, before, after); },
            [&](const ast::Subscript& x) { emphasized(out, '~', x.content, before, after); },
            [&](const ast::Quoted& q) {
              // Straight quotes are written, and the content gets the mark as its neighbour. A
              // quote mark counts as ordinary content, not as markup.
              char mark = q.quote_type == ast::QuoteType::SingleQuote ? '\'' : '"';
              out += mark;
              inlines_into(out, q.content, static_cast<Neighbour>(mark), static_cast<Neighbour>(mark));
              out += mark;
            },
            [&](const ast::Cite& c) { inlines_into(out, c.content, before, after); },
            [&](const ast::Span& s) {
              if (macro_safe(s.attr->id)) out += "{anchor:" + s.attr->id + "}";
              inlines_into(out, s.content, before, after);
            },
            [&](const ast::Code& c) { out += "{{" + escape(normalize_whitespace(c.text()), kNone, kNone) + "}}"; },
            [&](const ast::Space&) { out += ' '; },
            [&](const ast::SoftBreak&) { out += wrap == brenk_core::WrapMode::Preserve ? '\n' : ' '; },
            [&](const ast::LineBreak&) { out += '\n'; },
            [&](const ast::Math& m) {
              bool display = m.math_type() == ast::MathType::DisplayMath;
              // Display math stands between line breaks, so the text around it does not matter for
              // its escaping.
              Neighbour b = display ? kNone : before, a = display ? kNone : after;
              if (display) out += '\n';
              if (auto conv = math::to_inlines(m.text())) {
                inlines_into(out, *conv, b, a);
              } else if (!blank(m.text())) {
                // Math that cannot be converted is shown as its source. The dollars are added
                // before the blanks are folded, so a single blank just inside them is kept.
                std::string d = display ? "$$" : "$";
                out += escape(normalize_whitespace(d + m.text() + d), b, a);
              }
              if (display) out += '\n';
            },
            [&](const ast::RawInline& r) {
              if (auto raw = common::raw_passthrough(r.format(), r.text(), "jira", common::RawTrim::None)) out += *raw;
            },
            [&](const ast::Link& l) {
              const std::string& url = l.target().url;
              out += '[';
              // The link text is rendered first and cut off again from here if the target alone is
              // enough.
              const std::size_t text_at = out.size();
              // The text sits between the opening bracket and the bar, so a bracket or bar in it
              // must be escaped even between letters.
              ++strict;
              inlines_into(out, l.content, kNone, kNone);
              --strict;
              // A mention ("~" and a user) shows the user's name, so that name needs no text part.
              const std::string shown = common::plain_text_upto(l.content, url.size());
              // For the target "~ann" the text "ann" repeats the user's name and is dropped.
              const bool mention = url.starts_with('~') && std::string_view(url).substr(1) == shown;
              // The text part stays only if it rendered to something and differs from both the
              // target and the mention's name.
              if (out.size() != text_at && shown != url && !mention)
                out += '|';
              else
                out.resize(text_at);
              out += encode_url(url);
              out += ']';
            },
            [&](const ast::Image& img) {
              out += '!';
              out += encode_url(img.target().url);
              bool first = true;
              // The first parameter follows a bar and the later ones a comma, so alt text "cat"
              // and a width of 50 end the image as "|alt=cat, width=50!".
              auto separate = [&] {
                out += first ? "|" : ", ";
                first = false;
              };
              if (!img.target().title.empty()) {
                separate();
                out += "title=" + parameter_value(img.target().title);
              }
              // The alt text is rendered in place and taken back when it is empty.
              const std::size_t before_alt = out.size();
              // separate() changes this flag, so taking the alt text back must restore both the
              // flag and the length. Otherwise the next parameter would start with a comma and no
              // bar.
              const bool first_before_alt = first;
              separate();
              out += "alt=";
              const std::size_t alt_at = out.size();
              ++strict;
              // Counts the images whose alt text is being written. It is lowered again before the
              // test below, so zero there means the outermost image. Only that one blanks the
              // separators, over the whole alt text at once.
              ++in_alt;
              inlines_into(out, img.content, kNone, kNone);
              --in_alt;
              --strict;
              if (out.size() == alt_at) {
                out.resize(before_alt);
                first = first_before_alt;
              } else if (in_alt == 0) {
                // An image in this one's alt text is made a parameter value along with it.
                set_parameter_value(out, alt_at);
              }
              for (const auto& [k, v] : img.attr().attrs)
                if (plain_key(k)) {
                  separate();
                  out += k + "=" + parameter_value(v);
                }
              out += '!';
            },
            [&](const ast::Note& n) {
              Note note;
              // The note's text stands apart from any alt text it is met in.
              const std::size_t alt_depth = std::exchange(in_alt, 0);
              note.text = blocks(n.content);
              in_alt = alt_depth;
              // Stored with the note because it depends on the kind of the last block, which the
              // finished text no longer tells.
              note.ends_closed = !n.content.empty() && is_closed(n.content.back());
              // The note is added before its number is read, so numbers start at 1. Notes inside
              // its text were added while that was rendered, so in the first note an inner one
              // becomes [1] and the outer one [2].
              notes.push_back(std::move(note));
              out += "[" + std::to_string(notes.size()) + "]";
            },
        },
        in.v);
  });
}

}  // namespace brenk_writers::jira
