/*
 * Chooses how single glyphs look: mapped to a Unicode alphabet, wrapped in code, bold or italics,
 * or left plain. render_char and style_single_glyph both ask style_glyph for the styles that
 * replace the glyph and otherwise choose between italic and plain. The remaining functions rework
 * finished inlines, adding a combining mark or removing italics. Bold is not applied here for the
 * plain Bold and BoldItalic styles; lower_atom adds it afterwards.
 */
#include "base/text/utf8.hpp"
#include "writers/math/inlines/inlines.hpp"

namespace brenk_writers::math::inlines {

namespace {

namespace ast = brenk_ast::ast;

std::string glyph_text(char32_t ch) {
  std::string s;
  brenk_base::utf8::append(s, ch);
  return s;
}

Inline str(std::string text) { return ast::Str{std::move(text)}; }

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

bool italic_style(InlineStyle s) {
  return s == InlineStyle::Normal || s == InlineStyle::Italic || s == InlineStyle::BoldItalic;
}

}  // namespace

Inline italic(std::string text) {
  Inlines content;
  content.push_back(str(std::move(text)));
  return ast::Emph{std::move(content)};
}

// The alphabet table comes first. Double-struck has five extra characters, such as pi U+03C0 to
// U+213C; a character without a mapped form is returned unchanged.
std::string substitute_char(char32_t ch, Alphabet alphabet) {
  if (auto s = symbols::styled_letter(alphabet, ch)) return *s;
  if (alphabet == Alphabet::DoubleStruck) {
    switch (ch) {
      case 0x0393: return "\u213E";
      case 0x03A0: return "\u213F";
      case 0x03B3: return "\u213D";
      case 0x03C0: return "\u213C";
      case 0x2211: return "\u2140";
      default: break;
    }
  }
  return glyph_text(ch);
}

// decode_at reports the byte length in n, so the loop advances by whole characters and not by
// bytes.
std::string substitute_run(std::string_view text, Alphabet alphabet) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 0;
    char32_t c = brenk_base::utf8::decode_at(text, i, &n);
    out += substitute_char(c, alphabet);
    i += n;
  }
  return out;
}

// Here nullopt means that the style keeps the ordinary glyph, not that it failed; callers go on to
// italic or plain text.
std::optional<Inlines> style_glyph(char32_t ch, InlineStyle style, Alphabet alphabet) {
  Inlines out;
  switch (style) {
    case InlineStyle::Monospace:
      out.push_back(ast::Code{{}, glyph_text(ch)});
      return out;
    case InlineStyle::Mapped:
      out.push_back(str(substitute_char(ch, alphabet)));
      return out;
    case InlineStyle::BoldMapped: {
      Inlines inner;
      inner.push_back(str(substitute_char(ch, alphabet)));
      out.push_back(ast::Strong{std::move(inner)});
      return out;
    }
    default:
      return std::nullopt;
  }
}

std::optional<Rendered> render_char(char32_t ch, InlineStyle style, Alphabet alphabet) {
  bool letter = is_alphabetic(ch);
  if ((letter || is_ascii_digit(ch)) && (style == InlineStyle::Mapped || style == InlineStyle::BoldMapped)) {
    // Dereferenced below without a test, because style_glyph returns a value for both styles
    // admitted by the condition.
    auto inl = style_glyph(ch, style, alphabet);
    Rendered r;
    r.inlines = std::move(*inl);
    return r;
  }
  // Operators under a mapped style also come here and keep their own glyph, class and limits.
  CharGlyph g = char_glyph(ch);
  Rendered r;
  r.cls = g.cls;
  r.limits = g.limits;
  if (style == InlineStyle::Monospace) {
    r.inlines.push_back(ast::Code{{}, std::move(g.text)});
  } else if (letter && italic_style(style)) {
    r.inlines.push_back(italic(std::move(g.text)));
  } else {
    r.inlines.push_back(str(std::move(g.text)));
  }
  return r;
}

Inlines style_single_glyph(std::string_view glyph, bool letter, InlineStyle style, Alphabet alphabet) {
  std::size_t n = 0;
  char32_t ch = glyph.empty() ? 0 : brenk_base::utf8::decode_at(glyph, 0, &n);
  // Only a glyph made of exactly one code point can be mapped; a longer one is kept whole.
  if (!glyph.empty() && n == glyph.size()) {
    if (auto inl = style_glyph(ch, style, alphabet)) return std::move(*inl);
  }
  Inlines out;
  if (letter && italic_style(style)) out.push_back(italic(std::string(glyph)));
  else out.push_back(str(std::string(glyph)));
  return out;
}

// Needs exactly one inline, a Str or an Emph that leads to one. The recursion puts the mark inside
// the italics, next to its letter; Strong, Code and longer lists are refused.
std::optional<Inlines> append_combining(Inlines inlines, char32_t mark) {
  if (inlines.size() != 1) return std::nullopt;
  Inline& only = inlines[0];
  if (auto* s = only.get_if<ast::Str>()) {
    std::string text = s->text.str();
    brenk_base::utf8::append(text, mark);
    s->text = text;
    return inlines;
  }
  if (auto* e = only.get_if<ast::Emph>()) {
    auto inner = append_combining(std::move(e->content), mark);
    if (!inner) return std::nullopt;
    e->content = std::move(*inner);
    return inlines;
  }
  return std::nullopt;
}

// Splices the content of each Emph into its place, nested ones included, but does not look inside
// other wrappers such as Strong.
Inlines strip_italic(Inlines inlines) {
  Inlines out;
  out.reserve(inlines.size());
  for (Inline& i : inlines) {
    if (auto* e = i.get_if<ast::Emph>()) {
      Inlines inner = strip_italic(std::move(e->content));
      for (Inline& x : inner) out.push_back(std::move(x));
    } else {
      out.push_back(std::move(i));
    }
  }
  return out;
}

Inlines flatten_emph(Inlines inlines) {
  for (Inline& i : inlines) {
    if (auto* e = i.get_if<ast::Emph>(); e && e->content.size() == 1 && e->content[0].is<ast::Str>()) {
      // The string lives inside i, so it is moved out first; assigning it directly would overwrite
      // its own owner.
      Inline s = std::move(e->content[0]);
      i = std::move(s);
    }
  }
  return inlines;
}

}  // namespace brenk_writers::math::inlines
