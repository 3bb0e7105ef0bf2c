// Inlines: joining with blanks, markup, escaping, links, images and notes.
#include <cmath>
#include <limits>

#include "base/stack/segment.hpp"
#include "base/text/uri.hpp"
#include "writers/common/dimensions.hpp"
#include "writers/common/html_attr.hpp"
#include "writers/common/plain_text.hpp"
#include "writers/common/uri.hpp"
#include "writers/mediawiki/state.hpp"

namespace brenk_writers::mediawiki {

namespace {

// Turns inline nodes into MediaWiki text. inlines_into walks a list, settles blanks and line
// starts, and hands nodes other than plain strings to piece_into, which writes the markup and
// comes back to inlines_into for the content, all in one buffer. What escape replaces depends on
// the State fields in_cell, in_label and in_term, so they have to be raised before the content is
// rendered and lowered after it. Link targets go through encode_target instead, since they need
// percent escapes and not character references.
void percent(std::string& out, unsigned char c) { brenk_base::uri::append_percent(out, c); }

// Targets: the characters that would end, split or transclude a link. Page names keep their
// blanks, which MediaWiki reads as they are.
std::string encode_target(std::string_view url, bool keep_blank) {
  std::string out;
  out.reserve(url.size());
  for (std::size_t i = 0; i < url.size(); ++i) {
    auto c = static_cast<unsigned char>(url[i]);
    // Both neighbours are looked at, so each tilde of a run is encoded while a lone one stays:
    // "a~b" is kept, and in "a~~b" both are replaced.
    bool tilde_run = c == '~' && ((i + 1 < url.size() && url[i + 1] == '~') || (i > 0 && url[i - 1] == '~'));
    // "%" is not in the set, so escapes already in the URL are not encoded twice. Bytes from 0x80
    // up pass as they are, which keeps UTF-8 names readable.
    if (c == '[' || c == ']' || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' ||
        c < 0x20 || c == 0x7f || (c == ' ' && !keep_blank) || tilde_run)
      percent(out, c);
    else
      out.push_back(url[i]);
  }
  return out;
}

// A page name in these namespaces would categorise the page or embed a file: a leading colon
// makes it a link.
std::string page_target(std::string_view name) {
  std::string enc = encode_target(name, true);
  // The piece cut off is no longer than the prefix, so holding it means being equal to it but for
  // case: "File:a.png" becomes ":File:a.png", while "Profile:a" is left alone.
  for (std::string_view ns : {"category:", "file:", "image:", "media:"})
    if (holds_ci(enc.substr(0, ns.size()), ns)) return ":" + enc;
  return enc;
}

// Gives a whole number of pixels, or nothing when the attribute is absent, does not parse, or is
// neither a pixel count nor a length with a known unit.
std::optional<std::uint64_t> pixels(const ast::Attr& attr, std::string_view key) {
  using namespace common::dimensions;
  auto v = attribute_value(attr, key);
  if (!v) return std::nullopt;
  auto d = parse_dimension(*v);
  if (!d) return std::nullopt;
  if (const auto* p = std::get_if<Pixels>(&*d)) return p->count;
  if (const auto* l = std::get_if<Length>(&*d)) {
    auto inches = unit_inches(l->unit);
    if (!inches) return std::nullopt;
    // 96 pixels to the inch, rounded down: 2.5 inches give 240.
    double x = std::floor(l->value * 96 * *inches);
    // Written as a negated comparison so that NaN ends here too, along with zero and negative
    // lengths.
    if (!(x > 0)) return 0;
    // The bound is 2 to the 64th, the first double too large for the result; converting it or
    // anything above would be undefined behaviour.
    if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
  }
  return std::nullopt;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

bool starts_block_markup(std::string_view t) {
  if (t.empty()) return false;
  char c = t[0];
  // A leading blank counts because MediaWiki sets such a line as preformatted text. A rule needs
  // four hyphens, so "--" is no markup.
  return c == '*' || c == '#' || c == ':' || c == ';' || c == '=' || c == ' ' || t.substr(0, 4) == "----" ||
         t.substr(0, 2) == "{|";
}

bool is_external_uri(std::string_view url) {
  // White space in an external URL is percent-encoded where it is written.
  std::size_t colon = url.find(':');
  // A colon in first place would leave an empty scheme.
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view scheme = url.substr(0, colon);
  // The form alone is not enough: a page name such as "Help:Contents" has the shape of a URI, and
  // it is the list of known schemes that tells the two apart.
  return common::uri::is_uri_scheme(scheme) && common::uri::is_known_scheme(scheme);
}

std::string attributes(const ast::Attr& attr) {
  return common::html_attr::render_attr_tokens(attr, &common::html_attr::escape_attr);
}

// `before` is the character already written ahead of the text, so a pair split over two calls is
// still broken up: with '[' before it, "[a" gives "&#91;a". Zero stands for no such character.
std::string State::escape(std::string_view text, char before) const {
  std::string out;
  out.reserve(text.size() + 8);
  char prev = before;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    // Dropped without touching prev, so two brackets with a control character between them are
    // still seen as a pair.
    if (c < 0x20 && c != '\t' && c != '\n') continue;
    const char* ref = nullptr;
    switch (ch) {
      case '&': ref = "&amp;"; break;
      case '<': ref = "&lt;"; break;
      case '>': ref = "&gt;"; break;
      case '"': ref = "&quot;"; break;
      case '|': if (in_cell || in_label) ref = "&#124;"; break;
      case '!': if (in_cell) ref = "&#33;"; break;
      case ']': if (in_label) ref = "&#93;"; break;
      // In a definition list term a bare colon would end the term and start the definition on the
      // same line.
      case ':': if (in_term) ref = "<nowiki>:</nowiki>"; break;
      // A second brace, bracket, tilde or underscore would make a template, link, signature
      // or magic word.
      case '{': if (prev == '{') ref = "&#123;"; break;
      case '[': if (prev == '[') ref = "&#91;"; break;
      case '~': if (prev == '~') ref = "&#126;"; break;
      case '_': if (prev == '_') ref = "&#95;"; break;
      default: break;
    }
    if (ref) {
      out += ref;
      // The reference already parts the pair, so counting starts afresh: "[[[" becomes "[&#91;[",
      // with no two bare brackets side by side.
      prev = '\0';
    } else {
      out.push_back(ch);
      prev = ch;
    }
  }
  return out;
}

std::string State::render_inlines(const ast::Inlines& inlines, bool keep_edges) {
  std::string out;
  inlines_into(out, inlines, keep_edges);
  return out;
}

// Inlines are written into one buffer: a nested inline is never copied into the text of each
// inline around it.
void State::inlines_into(std::string& out, const ast::Inlines& inlines, bool keep_edges) {
  // The buffer may already hold the text of the inlines around this list, so "nothing written yet"
  // is tested against start and not against zero.
  const std::size_t start = out.size();
  bool pending = false, started = false, line_start = false;
  for (const ast::Inline& in : inlines) {
    // A kept line break replaces the blank waiting before it, and is written only once this list
    // has produced text, so the list cannot open with an empty line.
    if (in.is<ast::SoftBreak>() && wrap == brenk_core::WrapMode::Preserve && !single_line) {
      if (out.size() != start) {
        out.push_back('\n');
        line_start = true;
      }
      pending = false;
      continue;
    }
    // Blanks are only noted here and written with the next piece that renders to something, so a
    // run of them gives a single blank.
    if (in.is<ast::Space>() || in.is<ast::SoftBreak>()) {
      pending = true;
      continue;
    }
    bool blank = pending && (started || keep_edges);
    // What goes before the piece, taken back when the piece renders to nothing.
    const std::size_t before = out.size();
    // A line after a break that starts with list, heading, rule, table or blank markup is
    // written as text.
    if (line_start && blank) out += "<nowiki/>";
    if (blank) {
      out.push_back(' ');
    } else if ((in.is<ast::Link>() || in.is<ast::Image>()) && out.size() != start && out.back() == '[') {
      // Without the empty tag a "[" in the text would run into the brackets of the link: "[" and a
      // page link give "[<nowiki/>[[Page]]".
      out += "<nowiki/>";
    }
    const std::size_t at = out.size();
    // Strings are escaped here and not in piece_into because only this loop knows what stands
    // before them: the new blank, nothing at the start of the list, or the last character written.
    if (const auto* s = in.get_if<ast::Str>())
      out += escape(s->text, blank ? ' ' : before == start ? '\0' : out[before - 1]);
    else
      piece_into(out, in);
    // pending stays set, so the blank goes to the next piece instead: "a", a blank, an empty
    // string and "b" still give "a b".
    if (out.size() == at) {
      out.resize(before);
      continue;
    }
    // Only the new piece is tested. After a line break "* x" becomes "<nowiki/>* x"; the first
    // line is not treated here, as line_start begins false.
    if (line_start && !blank && starts_block_markup(std::string_view(out).substr(at)))
      out.insert(at, "<nowiki/>");
    started = true;
    pending = false;
    line_start = in.is<ast::LineBreak>();
  }
  // The closing blank needs some text before it, so a list of nothing but blanks renders to
  // nothing even with keep_edges.
  if (keep_edges && pending && started) out.push_back(' ');
}

void State::wrapped_into(std::string& out, std::string_view open, const ast::Inlines& inlines, bool keep_edges,
                         std::string_view close) {
  out += open;
  inlines_into(out, inlines, keep_edges);
  out += close;
}

std::string State::piece(const ast::Inline& in) {
  std::string out;
  piece_into(out, in);
  return out;
}

void State::piece_into(std::string& out, const ast::Inline& in) {
  // Each level of nested inlines, notes and image captions passes through here, so deep nesting is
  // provided for at this one place.
  brenk_base::stack::grow([&] {
    std::visit(
        ast::overloaded{
            [&](const ast::Str& s) { out += escape(s.text, '\0'); },
            [&](const ast::Emph& x) { wrapped_into(out, "''", x.content, true, "''"); },
            [&](const ast::Strong& x) { wrapped_into(out, "'''", x.content, true, "'''"); },
            [&](const ast::Underline& x) { wrapped_into(out, "<u>", x.content, true, "</u>"); },
            [&](const ast::Strikeout& x) { wrapped_into(out, "<s>", x.content, true, "</s>"); },
            [&](const ast::Superscript& x) { wrapped_into(out, "<sup>", x.content, true, "</sup>"); },
            [&](const ast::Subscript& x) { wrapped_into(out, "<sub>", x.content, true, "</sub>"); },
            [&](const ast::SmallCaps& x) { inlines_into(out, x.content, false); },
            [&](const ast::Quoted& q) {
              bool single = q.quote_type == ast::QuoteType::SingleQuote;
              wrapped_into(out, single ? "\u2018" : "\u201C", q.content, true, single ? "\u2019" : "\u201D");
            },
            [&](const ast::Cite& c) { inlines_into(out, c.content, false); },
            [&](const ast::Code& c) { out += "<code>" + escape(c.text(), '\0') + "</code>"; },
            [&](const ast::Space&) { out += ' '; },
            [&](const ast::SoftBreak&) { out += ' '; },
            [&](const ast::LineBreak&) { out += "<br />\n"; },
            [&](const ast::Math& m) {
              // TeX that would close the element is shown as code.
              if (holds_ci(m.text(), "</math")) {
                out += "<code>" + escape(m.text(), '\0') + "</code>";
                return;
              }
              bool display = m.math_type() == ast::MathType::DisplayMath;
              out += std::string("<math display=\"") + (display ? "block" : "inline") + "\">" + m.text() + "</math>";
            },
            [&](const ast::RawInline& r) { out += raw_passthrough(r.format(), r.text()); },
            [&](const ast::Link& l) {
              // A link cannot stand in the label of another, so the inner one keeps its attributes
              // and content as a span and its target is left out. It returns before touching
              // in_link, which is why a plain bool is enough.
              if (in_link) {
                wrapped_into(out, "<span" + attributes(l.attr()) + ">", l.content, true, "</span>");
                return;
              }
              in_link = true;
              const std::string& url = l.target().url;
              // The label is compared with the URL only: no longer than it, it is read no further.
              std::string plain = common::plain_text_upto(l.content, url.size());
              // The label is rendered in its place, after what may go before it, and taken back
              // where the link is written without it.
              auto label_after = [&](std::string_view head) {
                out += head;
                const std::size_t at = out.size();
                ++in_label;
                inlines_into(out, l.content, false);
                --in_label;
                return at;
              };
              if (is_external_uri(url)) {
                // Blanks are encoded as well, because in "[url label]" the first blank ends the
                // URL.
                std::string enc = encode_target(url, false);
                if (common::uri::is_percent_escaped_uri(url, false) && common::uri::label_matches_url(plain, url)) {
                  // With an empty head the offset returned is where the link began, so the resize
                  // removes the whole label and the bare URL takes its place.
                  out.resize(label_after(""));
                  out += enc;
                } else if (plain != url) {
                  label_after("[" + enc + " ");
                  out += ']';
                } else {
                  const std::size_t at = label_after("[[" + enc + "|");
                  // The label starts right after the "|", so cutting at `at - 1` removes the bar
                  // too and leaves "[[url" to be closed. A label whose markup or escapes make it
                  // differ from the URL is kept.
                  if (std::string_view(out).substr(at) == url) out.resize(at - 1);
                  out += "]]";
                }
              } else {
                std::string_view u = url;
                if (!u.empty() && u[0] == '/') u.remove_prefix(1);
                // The comparison uses the URL with its slash: for "/Page" the label "/Page" gives
                // "[[Page]]", while the label "Page" gives "[[Page|Page]]".
                if (plain == url) {
                  out.resize(label_after(""));
                  out += "[[" + page_target(u) + "]]";
                } else {
                  label_after("[[" + page_target(u) + "|");
                  out += "]]";
                }
              }
              in_link = false;
            },
            [&](const ast::Image& img) { out += image(img); },
            [&](const ast::Note& n) {
              // render_document reads this after the body is done, to decide on the closing
              // references element.
              notes_written = true;
              out += "<ref>";
              // Bounds the trimming below to newlines of the note itself, so text written earlier
              // is not shortened.
              const std::size_t at = out.size();
              block_seq_into(out, n.content, false);
              while (out.size() > at && out.back() == '\n') out.pop_back();
              out += "</ref>";
            },
            [&](const ast::Span& s) { wrapped_into(out, "<span" + attributes(*s.attr) + ">", s.content, true, "</span>"); },
        },
        in.v);
  });
}

std::string State::image(const ast::Image& img) {
  const std::string& url = img.target().url;
  // An external image is written as its bare URL; the empty nowiki pairs keep letters on either
  // side from being read as part of it.
  if (is_external_uri(url)) return "<nowiki></nowiki>" + encode_target(url, false) + "<nowiki></nowiki>";
  std::vector<std::string> parts;
  parts.push_back("File:" + encode_target(url, true));
  // The title "fig:" is a marker and not a text. Such an image gets the frame options instead of a
  // size, and its caption is written twice, as alt text and as caption.
  bool figure = img.target().title == "fig:";
  if (figure) {
    parts.emplace_back("thumb");
    parts.emplace_back("none");
  } else {
    auto w = pixels(img.attr(), "width");
    auto h = pixels(img.attr(), "height");
    // Width 300 and height 200 give "300x200px", width alone "300px", height alone "x200px".
    if (w && h) parts.push_back(std::to_string(*w) + "x" + std::to_string(*h) + "px");
    else if (w) parts.push_back(std::to_string(*w) + "px");
    else if (h) parts.push_back("x" + std::to_string(*h) + "px");
  }
  const auto& cls = img.attr().classes;
  if (!cls.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < cls.size(); ++i) {
      if (i) joined.push_back(' ');
      joined += cls[i];
    }
    std::string c = common::html_attr::escape_xml(joined, true);
    // Either character would end the class part or the whole link, so it is dropped from the
    // names.
    std::erase_if(c, [](char ch) { return ch == '|' || ch == ']'; });
    parts.push_back("class=" + c);
  }
  // A count and not a flag, since an image may stand in a link label that has to remain a label
  // afterwards. It stays raised until the title, too, has been escaped.
  ++in_label;
  std::string caption = render_inlines(img.content, false);
  if (figure && !caption.empty()) {
    parts.push_back("alt=" + caption);
    parts.push_back(caption);
  } else if (!figure && !caption.empty()) {
    parts.push_back(caption);
  } else if (!figure && !img.target().title.empty()) {
    // The title serves only as a substitute, when the image is no figure and its caption rendered
    // to nothing.
    parts.push_back(escape(img.target().title, '\0'));
  }
  --in_label;
  return "[[" + join(parts, "|") + "]]";
}

}  // namespace brenk_writers::mediawiki
