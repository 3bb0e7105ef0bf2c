// Inlines as fragments: fonts, quotes, links, images, notes and math; the escape table.
#include <algorithm>
#include <limits>

#include "base/stack/segment.hpp"
#include "base/text/uri.hpp"
#include "base/unicode/utf8.hpp"
#include "writers/common/lists.hpp"
#include "writers/common/plain_text.hpp"
#include "writers/common/uri.hpp"
#include "writers/common/width.hpp"
#include "writers/man/state.hpp"
#include "writers/math/math.hpp"

namespace brenk_writers::man {

namespace inline_detail {


// Turns inline nodes into a flat list of fragments, escaping document text on the way. The
// fragment method handles one node and recurses through fragments_into, with the current font
// passed by value so that a styled node can name the outer font again when it ends. Spaces and
// requests stay separate fragments: fill_inlines can then wrap them into lines, while inline_run
// joins them without wrapping. A note's text is stored in the shared notes list, and only its
// number stays in place.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A URL or address as one word: URI-escaped, the control characters escaping leaves encoded
// too, so that no line feed can start a request of its own.
std::string encoded_url(std::string_view argument) {
  return brenk_base::uri::encode(argument, brenk_base::uri::kUnsafeOrControl);
}

// The argument of a link request, on the request's line.
std::string request_argument(std::string_view argument) {
  std::string out;
  for (char c : encoded_url(argument)) {
    // Done after the URL encoding, so that a backslash still present is printed rather than read
    // as the start of an escape.
    if (c == '\\') out += "\\(rs";
    else out += c;
  }
  return out;
}

}  // namespace inline_detail

using namespace inline_detail;

// Bold italic gives "BI", the same in code gives "CBI", code alone gives "CR" and plain text gives
// "R".
std::string font_code(Font font) {
  std::string s;
  if (font.bold) s += 'B';
  if (font.italic) s += 'I';
  if (font.code) return s.empty() ? "CR" : "C" + s;
  return s.empty() ? "R" : s;
}

void push_text(std::string text, Fragments& out) {
  if (text.empty()) return;
  // The width is taken from the text as written, escapes included, so the fill limit applies to
  // the source line and not to the printed one. It is measured before the text is moved away.
  std::size_t w = common::width::measure(text);
  out.push_back(Fragment{Fragment::Kind::Text, std::move(text), w});
}

namespace {

// The characters refused here are the ones escape_text replaces. An escape added there for another
// printable character must be listed here too, or the run copy would pass it through unchanged.
bool plain_byte(unsigned char b) {
  if (b < 0x20 || b >= 0x80) return false;
  switch (b) {
    case '"': case '\'': case '-': case '@': case '\\': case '^': case '`': case '~':
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (plain_byte(b)) {
        // Printable ASCII that needs no escape is copied a run at a time.
        std::size_t end = i + 1;
        while (end < text.size() && plain_byte(static_cast<unsigned char>(text[end]))) ++end;
        out.append(text.substr(i, end - i));
        i = end;
        continue;
      }
      ++i;
      switch (b) {
        case '"': out += "\\(dq"; break;
        case '\'': out += "\\(aq"; break;
        case '-': out += "\\-"; break;
        case '@': out += "\\(at"; break;
        case '\\': out += "\\(rs"; break;
        case '^': out += "\\(ha"; break;
        case '`': out += "\\(ga"; break;
        case '~': out += "\\(ti"; break;
        // Control characters and the delete character end up here, and the latter is copied as it
        // is.
        default:
          // A line feed followed by "." would start a request: control characters are blanks.
          out += b < 0x20 ? ' ' : static_cast<char>(b);
      }
      continue;
    }
    std::size_t start = i;
    // The decoder moves i past the whole character, so the default case can copy its original
    // bytes.
    char32_t c = brenk_base::utf8::decode(text, i);
    switch (c) {
      // A no-break space becomes roff's unbreakable space, which neither stretches nor allows a
      // line break.
      case 0xA0: out += "\\ "; break;
      case 0x2013: out += "\\(en"; break;
      case 0x2014: out += "\\(em"; break;
      case 0x2018: out += "\\(oq"; break;
      case 0x2019: out += "\\(cq"; break;
      case 0x201C: out += "\\(lq"; break;
      case 0x201D: out += "\\(rq"; break;
      // The ellipsis becomes three dots, and the "\&" before them keeps a line that begins with it
      // from being read as a request.
      case 0x2026: out += "\\&..."; break;
      default: out.append(text.substr(start, i - start));
    }
  }
  return out;
}

// Expects text that is already escaped. The "\&" it adds has no width, so the printed line does
// not change.
std::string escape_line_start(std::string text) {
  if (!text.empty() && (text[0] == '.' || text[0] == '\'')) text.insert(0, "\\&");
  return text;
}

// Counts printed columns: "\&" adds none, and a two-letter escape or an escaped character adds
// one. "10\-" measures 3 and "\(bu" measures 1. A lone backslash at the end also counts as one.
std::size_t visible_width(std::string_view text) {
  std::size_t w = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\\') {
      if (i + 1 >= text.size()) {
        w += 1;
        i += 1;
      } else if (text[i + 1] == '&') {
        i += 2;
      } else if (text[i + 1] == '(') {
        w += 1;
        i += 2;
        for (int k = 0; k < 2 && i < text.size(); ++k) brenk_base::utf8::decode(text, i);
      } else {
        w += 1;
        i += 1;
        brenk_base::utf8::decode(text, i);
      }
      continue;
    }
    std::size_t start = i;
    brenk_base::utf8::decode(text, i);
    w += common::width::measure(text.substr(start, i - start));
  }
  return w;
}

// Yields the opening macro, the closing macro and the argument. "mailto:user" gives MT, ME and
// "user", with the scheme's case ignored, while other known schemes keep the full URL with UR and
// UE. A URL without a colon or with an unknown scheme gives nothing, and the caller writes the
// text alone.
std::optional<std::tuple<std::string_view, std::string_view, std::string>> link_request(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view scheme = url.substr(0, colon);
  if (!common::uri::is_known_scheme(scheme)) return std::nullopt;
  if (ascii_equal_ignoring_case(scheme, "mailto"))
    return std::make_tuple(std::string_view("MT"), std::string_view("ME"), std::string(url.substr(colon + 1)));
  return std::make_tuple(std::string_view("UR"), std::string_view("UE"), std::string(url));
}

void State::styled(Font outer, Font inner, const ast::Inlines& inlines, Fragments& out) {
  push_text("\\f[" + font_code(inner) + "]", out);
  fragments_into(inlines, inner, out);
  // The outer font is named outright, so nesting works at any depth: strong text inside emphasis
  // is written in "BI" and then returns to "I".
  push_text("\\f[" + font_code(outer) + "]", out);
}

void State::link(Font font, const ast::Inlines& content, std::string_view url, Fragments& out) {
  auto request = link_request(url);
  if (!request) {
    fragments_into(content, font, out);
    return;
  }
  const auto& [open, close, argument] = *request;
  // The text is compared only: no longer than the URL, it is read no further.
  const std::string plain = common::plain_text_upto(content, url.size());
  // A link without text of its own (none, or the URL or address itself) is that text once: an
  // empty link block is reported by man page checkers.
  const bool own_text = !plain.empty() && !common::uri::label_matches_url(plain, url) && plain != argument;
  if (in_table_cell) {
    // tbl cells take no macros: the text, then the URL in angle brackets as the macros show it.
    if (own_text) {
      fragments_into(content, font, out);
      out.push_back(Fragment{});
    }
    push_text("\\(la" + escape_text(encoded_url(argument)) + "\\(ra", out);
    return;
  }
  if (!own_text) {
    push_text(escape_text(encoded_url(argument)), out);
    return;
  }
  // The "\c" ends the text before the link without a break or an added space, so punctuation such
  // as an opening bracket stays attached to the link.
  std::string head = "\\c\n.";
  head += open;
  head += ' ';
  head += request_argument(argument);
  // An index is kept instead of a reference, since the pushes that follow may reallocate the list.
  const std::size_t at = out.size();
  out.push_back(Fragment{Fragment::Kind::Open, std::move(head), 0, columns, wrap});
  fragments_into(content, Font{}, out);
  out.push_back(Fragment{Fragment::Kind::Close, "." + std::string(close) + " \\c", 0});
  // Known only once the content is in place. An Open at 5 with two content fragments has its Close
  // at 8, so the size is 9 and the width 3, which is what request_text_into adds to find the
  // Close.
  out[at].width = out.size() - 1 - at;
}

void State::fragments_into(const ast::Inlines& inlines, Font font, Fragments& out) {
  for (const auto& x : inlines) fragment(x, font, out);
}

Fragments State::fragments(const ast::Inlines& inlines, Font font) {
  Fragments out;
  fragments_into(inlines, font, out);
  return out;
}

void State::fragment(const ast::Inline& node, Font font, Fragments& out) {
  brenk_base::stack::grow([&] {
    std::visit(
        ast::overloaded{
            [&](const ast::Str& x) { push_text(escape_text(x.text), out); },
            [&](const ast::Emph& x) {
              Font f = font;
              // Toggled rather than set, so emphasis inside emphasis goes back to upright.
              f.italic = !f.italic;
              styled(font, f, x.content, out);
            },
            [&](const ast::Underline& x) {
              // Underlined text is shown in italics, exactly like emphasis.
              Font f = font;
              f.italic = !f.italic;
              styled(font, f, x.content, out);
            },
            [&](const ast::Strong& x) {
              Font f = font;
              f.bold = !f.bold;
              styled(font, f, x.content, out);
            },
            [&](const ast::Strikeout& x) {
              push_text("[STRIKEOUT:", out);
              fragments_into(x.content, font, out);
              push_text("]", out);
            },
            [&](const ast::Superscript& x) {
              push_text("^", out);
              fragments_into(x.content, font, out);
              push_text("^", out);
            },
            [&](const ast::Subscript& x) {
              push_text("~", out);
              fragments_into(x.content, font, out);
              push_text("~", out);
            },
            [&](const ast::SmallCaps& x) { fragments_into(x.content, font, out); },
            [&](const ast::Span& x) { fragments_into(x.content, font, out); },
            [&](const ast::Quoted& x) {
              const bool dbl = x.quote_type == ast::QuoteType::DoubleQuote;
              // Single quotes are pushed unescaped on purpose: roff prints these two characters as
              // curly quotes, while escape_text would turn them into the literal ASCII marks.
              push_text(dbl ? "\\(lq" : "`", out);
              fragments_into(x.content, font, out);
              push_text(dbl ? "\\(rq" : "'", out);
            },
            [&](const ast::Cite& x) { fragments_into(x.content, font, out); },
            [&](const ast::Code& x) {
              Font code = font;
              // Code is set, not toggled, and keeps the surrounding weight. Inside strong text it
              // is written in "CB" and then returns to "B".
              code.code = true;
              push_text("\\f[" + font_code(code) + "]", out);
              push_text(escape_text(x.text()), out);
              push_text("\\f[" + font_code(font) + "]", out);
            },
            [&](const ast::Space&) { out.push_back(Fragment{}); },
            [&](const ast::SoftBreak&) { out.push_back(Fragment{}); },
            [&](const ast::LineBreak&) { out.push_back(Fragment{Fragment::Kind::Line, ".PD 0\n.P\n.PD", 0}); },
            [&](const ast::Math& x) {
              Fragments l;
              // Math that can be expressed as inlines is rendered in the current font. Otherwise
              // its TeX source is shown between dollar signs, and source that is only white space
              // adds nothing.
              if (auto inl = brenk_writers::math::to_inlines(x.text())) {
                fragments_into(*inl, font, l);
              } else {
                std::string_view tex = x.text();
                while (!tex.empty() && is_white(tex.front())) tex.remove_prefix(1);
                while (!tex.empty() && is_white(tex.back())) tex.remove_suffix(1);
                if (!tex.empty()) {
                  std::string_view delim = x.math_type() == ast::MathType::DisplayMath ? "$$" : "$";
                  std::string raw = std::string(delim) + std::string(tex) + std::string(delim);
                  push_text(escape_text(raw), l);
                }
              }
              if (x.math_type() == ast::MathType::InlineMath) {
                out.insert(out.end(), std::make_move_iterator(l.begin()), std::make_move_iterator(l.end()));
                return;
              }
              std::string flat;
              // Display math is flattened to one string because a Block fragment carries a single
              // text between .RS and .RE. The call that handles requests may advance i past a
              // whole link.
              for (std::size_t i = 0; i < l.size(); ++i) {
                if (l[i].kind == Fragment::Kind::Space) flat += ' ';
                else request_text_into(flat, l, i);
              }
              out.push_back(Fragment{Fragment::Kind::Block, std::move(flat), 0});
            },
            [&](const ast::RawInline& x) {
              // Raw man text is passed on unescaped, and raw text of other formats is dropped.
              if (x.format() == "man") push_text(x.text(), out);
            },
            [&](const ast::Link& x) { link(font, x.content, x.target().url, out); },
            [&](const ast::Image& x) {
              push_text("[IMAGE: ", out);
              ast::Inlines fallback;
              const ast::Inlines* desc = &x.content;
              if (desc->empty()) {
                // An image without a description reads "[IMAGE: image]".
                fallback.push_back(ast::Str{"image"});
                desc = &fallback;
              }
              if (link_request(x.target().url)) link(font, *desc, x.target().url, out);
              else fragments_into(*desc, font, out);
              push_text("]", out);
            },
            [&](const ast::Note& x) {
              // The slot is reserved before the content is rendered, because a note inside this
              // one appends to the same list. The outer note keeps number 1 and the inner one gets
              // 2.
              const std::size_t index = notes.size();
              notes.emplace_back();
              // The note's text goes after the page, outside any table.
              const bool outer = in_table_cell;
              in_table_cell = false;
              std::string text = blocks(x.content, true);
              in_table_cell = outer;
              // Stored by index, since notes added during rendering may have moved the list's
              // elements.
              notes[index] = std::move(text);
              push_text("[" + std::to_string(index + 1) + "]", out);
            },
        },
        node.v);
  });
}

std::string State::fill_inlines(const ast::Inlines& inlines) {
  return fill(fragments(inlines, Font{}), columns, true, wrap);
}

// Writes headings, terms and verse lines. Unlike fill_inlines, it breaks no line for length or at
// a sentence end, because the text has to stay on its macro's line. Only requests and blocks
// inside it add newlines.
std::string State::inline_run(const ast::Inlines& inlines) {
  std::string out;
  const Fragments all = fragments(inlines, Font{});
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Fragment& f = all[i];
    switch (f.kind) {
      case Fragment::Kind::Text:
        // Text that starts a line after a request line must not become a request itself.
        if (!out.empty() && out.back() == '\n') out += escape_line_start(f.text);
        else out += f.text;
        break;
      case Fragment::Kind::Space: out += ' '; break;
      case Fragment::Kind::Line:
      case Fragment::Kind::Open:
      case Fragment::Kind::Close: {
        // A link opening begins with "\c", which must directly follow the text it continues, so no
        // newline goes before it.
        bool continues = f.text.compare(0, 2, "\\c") == 0;
        if (!out.empty() && out.back() != '\n' && !continues) out += '\n';
        std::string_view last = request_text_into(out, all, i);
        if (last.size() < 2 || last.compare(last.size() - 2, 2, "\\c") != 0) out += '\n';
        break;
      }
      case Fragment::Kind::Block:
        if (!out.empty() && out.back() != '\n') out += '\n';
        out += ".RS\n";
        if (!f.text.empty()) out += escape_line_start(f.text) + "\n";
        out += ".RE\n";
        break;
    }
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return escape_line_start(std::move(out));
}

// Markers are padded on the left to the widest one: a list of two items starting at 9 gives " 9."
// and "10.". The numbers line up, and list_item computes the same indent for both.
std::vector<std::string> ordered_markers(const ast::ListAttributes& attributes, std::size_t count) {
  std::vector<std::string> markers;
  std::size_t widest = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::int64_t n;
    // A number past the 64-bit range stays at the maximum instead of overflowing, so the items
    // after that point share one marker.
    if (__builtin_add_overflow(attributes.start, static_cast<std::int64_t>(i), &n))
      n = std::numeric_limits<std::int64_t>::max();
    markers.push_back(common::lists::ordered_marker(n, attributes.style, attributes.delim));
    widest = std::max(widest, common::width::measure(markers.back()));
  }
  for (auto& m : markers) {
    std::size_t w = common::width::measure(m);
    if (w < widest) m.insert(0, widest - w, ' ');
  }
  return markers;
}

}  // namespace brenk_writers::man
