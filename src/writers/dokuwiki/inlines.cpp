// Inlines: markup, escaping, links, media and footnotes.
#include <cmath>
#include <limits>

#include "base/stack/segment.hpp"
#include "base/text/uri.hpp"
#include "writers/common/raw.hpp"
#include "writers/common/uri.hpp"
#include "writers/dokuwiki/render.hpp"

namespace brenk_writers::dokuwiki {

namespace {

// ASCII letters only. escape uses it to decide whether a "<" could begin a tag.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Two-character sequences that open or close DokuWiki markup.
bool markup_pair(char a, char b) {
  // DokuWiki doubles these characters to form markup, so a single "/" or "*" in running text
  // passes through escape unchanged.
  if (a != b) return false;
  switch (a) {
    case '/': case '*': case '_': case '[': case ']': case '{': case '}': case '(': case ')':
    case '\'': case '~': case '\\':
      return true;
    default:
      return false;
  }
}

// A quick filter for escape, which copies everything before the first such character without
// looking further. It must list each character that markup_pair or escape acts on; one added there
// but not here would slip through in the copied part. Listing too many costs only time.
bool may_need_escape(unsigned char c) {
  switch (c) {
    case '/': case '*': case '_': case '[': case ']': case '{': case '}': case '(': case ')':
    case '\'': case '~': case '\\': case '%': case '|': case '^': case '<':
      return true;
    default:
      return false;
  }
}

// Link targets and media sources: the characters that would end or split the markup.
std::string encode_target(std::string_view url) {
  static constexpr auto kEncode = brenk_base::uri::byte_set("|[]{}", true);
  return brenk_base::uri::encode(url, kEncode);
}

// A caption of media is shown as plain text: only a closing "}}" and line ends could break it.
std::string media_caption(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // kSoftBreak is the placeholder that inline_into writes for a kept soft break; here it counts
    // as a line end, because a caption stays on one line.
    if (c == '\n' || c == '\r' || c == kSoftBreak) {
      out.push_back(' ');
    } else {
      out.push_back(c);
      // A zero-width space parts the braces without showing. In "}}}" one goes after each of the
      // first two, so no two braces remain side by side.
      if (c == '}' && i + 1 < text.size() && text[i + 1] == '}') out += "\u200b";
    }
  }
  return out;
}

std::string link_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n' || c == '\r') {
      out.push_back(' ');
      continue;
    }
    out.push_back(c);
    bool pair = i + 1 < text.size() && text[i + 1] == c;
    // The same zero-width trick as in media_caption, here for "]]" and "{{". Other markup
    // characters stay as they are, because the text of a link is not parsed for them.
    if (pair && (c == ']' || c == '{')) out += "\u200b";
  }
  return out;
}

// A URL DokuWiki finds by itself in text, and no more than it.
bool bare_url_safe(std::string_view url) {
  // Accepts printable ASCII without the listed characters. A refusal loses nothing: link then
  // writes the address in the [[target|text]] form, where encode_target takes care of the
  // delimiters.
  for (std::size_t i = 0; i < url.size(); ++i) {
    auto c = static_cast<unsigned char>(url[i]);
    if (c <= 0x20 || c >= 0x7f) return false;
    switch (c) {
      case '[': case ']': case '{': case '}': case '|': case '<': case '>': case '^': case '\\':
      case '"': case '\'': case '(': case ')': case '%': case '~': case '*':
        return false;
      default:
        break;
    }
  }
  return true;
}

// Guards the <address> form. Blanks, control characters, brackets, "|", "%" and "\\" are refused,
// and the link then falls back to the [[...]] form.
bool mail_address_safe(std::string_view a) {
  if (a.empty()) return false;
  for (char ch : a) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '|' ||
        c == '%' || c == '\\')
      return false;
  }
  return true;
}

std::string link(const ast::Link& l, WrapMode wrap) {
  const std::string& url = l.target().url;
  std::string plain = ast::to_plain_text(l.content);
  // When the label is just the address, the bare URL is enough. All three conditions matter: a
  // space or an unsuitable character would make DokuWiki stop early or read markup, and a
  // different label would be lost.
  if (url.find(' ') == std::string::npos && common::uri::label_matches_url(plain, url) && bare_url_safe(url))
    return url;
  std::string_view target = url;
  if (url.size() >= 7 && url.compare(0, 7, "mailto:") == 0) {
    std::string_view address = target.substr(7);
    // Only plain words and blanks qualify. to_plain_text flattens the content, so comparing text
    // alone would miss emphasis or a picture inside the label.
    bool simple = !l.content.empty();
    for (const ast::Inline& i : l.content)
      if (!i.is<ast::Str>() && !i.is<ast::Space>() && !i.is<ast::SoftBreak>()) simple = false;
    if (simple && plain == address && mail_address_safe(address)) return "<" + plain + ">";
    target = address;
  } else if (!target.empty() && target[0] == '/') {
    // One leading slash is dropped, so "/a/b" is written as "a/b".
    target.remove_prefix(1);
  }
  // DokuWiki shows a link's text as it stands, except a picture; only "]]" could end it.
  std::string text = l.content.size() == 1 && l.content[0].is<ast::Image>() ? inline_markup(l.content[0], wrap)
                                                                            : link_text(plain);
  return "[[" + encode_target(target) + "|" + text + "]]";
}

std::string media(const ast::Image& img, WrapMode wrap) {
  std::string out = "{{" + encode_target(img.target().url);
  // The size goes after a "?": width 200 and height 100 give "?200x100", width alone "?200", and
  // height alone "?0x100", where the zero keeps the height in second place. A value that
  // attr_dimension cannot read counts as absent.
  auto w = attr_dimension(img.attr().attrs, "width");
  auto h = attr_dimension(img.attr().attrs, "height");
  if (w && h)
    out += "?" + std::to_string(*w) + "x" + std::to_string(*h);
  else if (w)
    out += "?" + std::to_string(*w);
  else if (h)
    out += "?0x" + std::to_string(*h);
  // The title wins over the image's content as the caption. If both come out empty, no "|" is
  // written.
  std::string caption = media_caption(img.target().title.empty() ? ast::to_plain_text(img.content)
                                                                 : img.target().title);
  (void)wrap;
  if (!caption.empty()) out += "|" + caption;
  out += "}}";
  return out;
}

// Declared ahead because append_bare and append_bare_one call each other to walk nested inlines.
void append_bare(const ast::Inlines& inlines, std::string& out);

// Collects text with its formatting removed, for headings. The text still goes through escape,
// quotation marks are kept, every kind of break becomes a space, and raw inlines and notes are
// left out entirely.
void append_bare_one(const ast::Inline& in, std::string& out) {
  brenk_base::stack::grow([&] {
    std::visit(ast::overloaded{
                   [&](const ast::Str& s) { out += escape(s.text); },
                   [&](const ast::Math& m) { out += escape(m.text()); },
                   [&](const ast::Code& c) { out += escape(c.text()); },
                   [&](const ast::Space&) { out.push_back(' '); },
                   [&](const ast::SoftBreak&) { out.push_back(' '); },
                   [&](const ast::LineBreak&) { out.push_back(' '); },
                   [&](const ast::Quoted& q) {
                     bool single = q.quote_type == ast::QuoteType::SingleQuote;
                     out += single ? "\u2018" : "\u201C";
                     append_bare(q.content, out);
                     out += single ? "\u2019" : "\u201D";
                   },
                   [&](const ast::Cite& c) { append_bare(c.content, out); },
                   [&](const ast::Link& l) { append_bare(l.content, out); },
                   [&](const ast::Image& i) { append_bare(i.content, out); },
                   [&](const ast::RawInline&) {},
                   [&](const ast::Note&) {},
                   [&](const auto& x) {
                     // Catches the kinds not named above: one that has a content member, such as
                     // Emph or Span, gives up its inner text, and one without it adds nothing.
                     if constexpr (requires { x.content; }) append_bare(x.content, out);
                   },
               },
               in.v);
  });
}

void append_bare(const ast::Inlines& inlines, std::string& out) {
  for (const ast::Inline& i : inlines) append_bare_one(i, out);
}

// Where the next inline lands. Start means nothing is on the line yet, AfterBlank means a single
// space has been written, and Mid means that block markup can no longer begin here.
enum class LinePos { Start, AfterBlank, Mid };

// With Preserve a soft break ends the line, so it is not a blank there; in the other modes it is
// written as a space.
bool blank_like(const ast::Inline& in, WrapMode wrap) {
  return in.is<ast::Space>() || (in.is<ast::SoftBreak>() && wrap != WrapMode::Preserve);
}

}  // namespace

std::string escape(std::string_view text) {
  // Text without any listed character is returned whole on the next line, which is the common case
  // for ordinary words.
  std::size_t i = common::clean_prefix_len(text, may_need_escape);
  if (i == text.size()) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  out.append(text.substr(0, i));
  for (; i < text.size(); ++i) {
    char c = text[i];
    // At the last character n is '\0', which matches no pair and is no letter, so a closing "<" or
    // "/" is copied as it is.
    char n = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '%' && n == '%') {
      // "%%" is itself the mark that switches markup off, so it cannot be quoted by another "%%"
      // and needs the <nowiki> tag.
      out += "<nowiki>%%</nowiki>";
      ++i;
    } else if (markup_pair(c, n)) {
      out += "%%";
      out.push_back(c);
      out.push_back(n);
      out += "%%";
      // Both characters are used up, so pairs are taken from the left: "a///b" becomes
      // "a%%//%%/b".
      ++i;
    } else if (c == '|' || c == '^' || (c == '<' && (is_letter(n) || n == '/'))) {
      out += "%%";
      out.push_back(c);
      out += "%%";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Turns markup off for the whole text, cutting it at each "%%": "a%%b" becomes
// "%%a%%<nowiki>%%</nowiki>%%b%%". Empty pieces are skipped, as wrapping them would give "%%%%".
std::string literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t start = 0;
  // The bound includes the size itself, because text ending in "%%" leaves start exactly there;
  // find then returns npos and the loop ends.
  while (start <= text.size()) {
    std::size_t pos = text.find("%%", start);
    std::string_view seg = text.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start);
    if (!seg.empty()) {
      out += "%%";
      out += seg;
      out += "%%";
    }
    if (pos == std::string_view::npos) break;
    out += "<nowiki>%%</nowiki>";
    start = pos + 2;
  }
  return out;
}

std::string inline_code(std::string_view text) {
  // The first quoting whose own end mark does not occur in the text is chosen: "%%", then
  // <nowiki>, and if the text holds both, literal quotes it piece by piece.
  if (text.find("%%") == std::string_view::npos) return "''%%" + std::string(text) + "%%''";
  if (text.find("</nowiki") == std::string_view::npos) return "''<nowiki>" + std::string(text) + "</nowiki>''";
  return "''" + literal(text) + "''";
}

// An empty optional means that nothing is to be written: block turns it into an empty string and
// inline_into appends nothing.
std::optional<std::string> raw_text(std::string_view format, std::string_view text) {
  return common::raw_passthrough(format, text, "dokuwiki", common::RawTrim::AllNewlines);
}

std::optional<std::uint64_t> attr_dimension(const std::vector<std::pair<std::string, std::string>>& pairs,
                                            std::string_view key) {
  // The first pair with the key decides. If its value cannot be read, later pairs with the same
  // key are not tried.
  const std::string* value = nullptr;
  for (const auto& [k, v] : pairs)
    if (k == key) {
      value = &v;
      break;
    }
  if (!value) return std::nullopt;
  std::string_view v = *value;
  auto is_ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!v.empty() && is_ws(v.front())) v.remove_prefix(1);
  while (!v.empty() && is_ws(v.back())) v.remove_suffix(1);
  // Splits the value into number and unit. Exponents are not taken in, so "2em" gives "2" and
  // "em", while "1e3" gives the unknown unit "e3" and no size.
  std::size_t n = 0;
  while (n < v.size() && ((v[n] >= '0' && v[n] <= '9') || v[n] == '+' || v[n] == '-' || v[n] == '.')) ++n;
  std::string number(v.substr(0, n));
  std::string_view unit = v.substr(n);
  if (number.empty()) return std::nullopt;
  char* end = nullptr;
  double x = std::strtod(number.c_str(), &end);
  // The scan above accepts digits, signs and dots in any order, so strtod must use up the whole
  // number: "1.2.3" and "1-2" are refused here, as are negative values.
  if (end != number.c_str() + number.size() || !std::isfinite(x) || x < 0) return std::nullopt;
  // Pixels per unit at 96 to the inch, so "1.5in" is 144 and "2em" is 33. An unknown unit such as
  // "%" gives no size at all, not a guess.
  double factor;
  if (unit.empty() || unit == "px") factor = 1;
  else if (unit == "in") factor = 96;
  else if (unit == "cm") factor = 96 / 2.54;
  else if (unit == "mm") factor = 96 / 25.4;
  else if (unit == "pc") factor = 16;
  else if (unit == "pt") factor = 96.0 / 72;
  else if (unit == "em") factor = 16.5;
  else return std::nullopt;
  double r = std::trunc(x * factor);
  // 2^64 as a double. Converting a value at or above it to uint64_t would be undefined, so it is
  // capped first; this also covers a product that overflowed to infinity.
  if (!(r < 18446744073709551616.0)) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}

std::string inline_markup(const ast::Inline& in, WrapMode wrap) {
  std::string out;
  inline_into(out, in, wrap);
  return out;
}

namespace {

void wrapped_into(std::string& out, std::string_view open, const ast::Inlines& inlines, WrapMode wrap,
                  std::string_view close) {
  out += open;
  inlines_into(out, inlines, wrap);
  out += close;
}

}  // namespace

// Appends in place, so nested formatting is not copied once per level. The recursion runs inside
// stack::grow because the depth comes from the document.
void inline_into(std::string& out, const ast::Inline& in, WrapMode wrap) {
  brenk_base::stack::grow([&] {
    std::visit(
        ast::overloaded{
            [&](const ast::Str& s) { out += escape(s.text); },
            [&](const ast::Emph& x) { wrapped_into(out, "//", x.content, wrap, "//"); },
            [&](const ast::Underline& x) { wrapped_into(out, "__", x.content, wrap, "__"); },
            [&](const ast::Strong& x) { wrapped_into(out, "**", x.content, wrap, "**"); },
            [&](const ast::Strikeout& x) { wrapped_into(out, "<del>", x.content, wrap, "</del>"); },
            [&](const ast::Superscript& x) { wrapped_into(out, "<sup>", x.content, wrap, "</sup>"); },
            [&](const ast::Subscript& x) { wrapped_into(out, "<sub>", x.content, wrap, "</sub>"); },
            [&](const ast::SmallCaps& x) { inlines_into(out, x.content, wrap); },
            [&](const ast::Span& x) { inlines_into(out, x.content, wrap); },
            [&](const ast::Cite& x) { inlines_into(out, x.content, wrap); },
            [&](const ast::Quoted& q) {
              bool single = q.quote_type == ast::QuoteType::SingleQuote;
              wrapped_into(out, single ? "\u2018" : "\u201C", q.content, wrap, single ? "\u2019" : "\u201D");
            },
            [&](const ast::Code& c) { out += inline_code(c.text()); },
            [&](const ast::Space&) { out += ' '; },
            [&](const ast::SoftBreak&) { out += wrap == WrapMode::Preserve ? kSoftBreak : ' '; },
            [&](const ast::LineBreak&) { out += "\\\\\n"; },
            [&](const ast::Math& m) {
              const char* d = m.math_type() == ast::MathType::DisplayMath ? "$$" : "$";
              out += d;
              out += escape(m.text());
              out += d;
            },
            [&](const ast::RawInline& r) {
              if (auto raw = raw_text(r.format(), r.text())) out += *raw;
            },
            [&](const ast::Link& l) { out += link(l, wrap); },
            [&](const ast::Image& i) { out += media(i, wrap); },
            [&](const ast::Note& n) {
              // A note holds whole blocks, so rendering goes back from inlines to render_blocks,
              // and from there into this function again.
              out += "((";
              out += render_blocks(n.content, wrap);
              out += "\n))";
            },
        },
        in.v);
  });
}

std::string inlines_to_markup(const ast::Inlines& inlines, WrapMode wrap, bool line_start) {
  std::string out;
  inlines_into(out, inlines, wrap, line_start);
  return out;
}

// Walks the inlines while tracking whether the output is at the start of a line. Text there needs
// protection that the same text further along does not. With line_start false the first inline
// counts as mid-line, as after a list marker.
void inlines_into(std::string& out, const ast::Inlines& inlines, WrapMode wrap, bool line_start) {
  LinePos pos = line_start ? LinePos::Start : LinePos::Mid;
  for (std::size_t k = 0; k < inlines.size(); ++k) {
    const ast::Inline& in = inlines[k];
    if (pos != LinePos::Mid) {
      // A line that starts with blanks, a quote mark, equals signs or a rule is read as
      // another kind of block: its start is written as text.
      if (blank_like(in, wrap)) {
        // One blank at the start of a line is harmless, but two would open a preformatted block. A
        // blank that has another next to it, or that follows one already written, therefore goes
        // out as "%% %%", which ends the run of leading blanks.
        bool more = k + 1 < inlines.size() && blank_like(inlines[k + 1], wrap);
        if (pos == LinePos::AfterBlank || more) {
          out += "%% %%";
          pos = LinePos::Mid;
        } else {
          out.push_back(' ');
          pos = LinePos::AfterBlank;
        }
        continue;
      }
      if (const auto* s = in.get_if<ast::Str>()) {
        std::string_view t = s->text;
        // An empty Str leaves pos alone, so a blank on either side of it still counts as two in a
        // row.
        if (t.empty()) continue;
        std::size_t lead = t.find_first_not_of(" \t");
        if (lead == std::string_view::npos) lead = t.size();
        // The blanks can also sit inside the string: "  x" becomes "%%  %%x". The rest goes
        // through escape as usual.
        if (lead > 0) {
          out += "%%";
          out.append(t.substr(0, lead));
          out += "%%";
          out += escape(t.substr(lead));
        } else if (t[0] == '>' || t[0] == '=' || t[0] == '-') {
          // The whole run of the same character is quoted at once: "== a" becomes "%%==%% a". This
          // also applies after a single leading blank, since pos is then AfterBlank and not Mid.
          std::size_t run = t.find_first_not_of(t[0]);
          if (run == std::string_view::npos) run = t.size();
          out += "%%";
          out.append(t.substr(0, run));
          out += "%%";
          out += escape(t.substr(run));
        } else {
          out += escape(t);
        }
        pos = LinePos::Mid;
        continue;
      }
    }
    const std::size_t at = out.size();
    inline_into(out, in, wrap);
    // Both of these end the source line, so the next inline is checked as a line start again, even
    // when the caller passed line_start as false.
    if (in.is<ast::LineBreak>() || (in.is<ast::SoftBreak>() && wrap == WrapMode::Preserve)) {
      pos = LinePos::Start;
    } else if (out.size() != at) {
      pos = LinePos::Mid;
    }
  }
}

std::string bare_inline(const ast::Inline& in) {
  std::string out;
  append_bare_one(in, out);
  return out;
}

}  // namespace brenk_writers::dokuwiki
