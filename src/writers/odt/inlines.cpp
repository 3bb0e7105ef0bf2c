// ODT inlines: runs under one span per decoration set, escapes, links, spans, formula frames,
// and the automatic text and paragraph styles.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "core/container/xml.hpp"
#include "base/stack/segment.hpp"
#include "base/text/bytes.hpp"
#include "base/unicode/utf8.hpp"
#include "writers/math/mathml/mathml.hpp"
#include "writers/odt/builder.hpp"

namespace brenk_writers::odt {

namespace xml = brenk_core::container::xml;

namespace inline_detail {

// Turns inline content into ODF markup at the end of the builder's body. walk_items gathers
// neighbouring text inlines into a run and has flush_run write it before any other inline adds its
// own markup, so the body keeps document order. Decorations are not nested as elements: they
// travel down through walk as one set, and flush_run wraps a run's output in a single span for
// that set. Sets without a ready-made style name are numbered by their place in text_styles, and
// push_text_style writes the style for such a number. Formulas are stored apart, with only a frame
// in the body.
constexpr std::string_view kDecoProps[] = {
    "fo:font-style=\"italic\" style:font-style-asian=\"italic\" style:font-style-complex=\"italic\"",
    "fo:font-weight=\"bold\" style:font-weight-asian=\"bold\" style:font-weight-complex=\"bold\"",
    "style:text-underline-color=\"font-color\" style:text-underline-style=\"solid\" style:text-underline-width=\"auto\"",
    "fo:font-variant=\"small-caps\"",
    "style:text-line-through-style=\"solid\"",
    "style:text-position=\"super 58%\"",
    "style:text-position=\"sub 58%\"",
};

// Indexed by Deco, like kDecoProps, so both tables must keep the enum's order. An empty name means
// that there is no ready-made style and flush_run has to use an automatic one.
constexpr std::string_view kDecoNamed[] = {"Emphasis", "Strong_20_Emphasis", "", "", "Strikeout", "Superscript",
                                           "Subscript"};

// ASCII bytes written as they are: printable, not a space, nothing XML escapes.
constexpr auto kPlainByte = [] {
  // Entries that are not set stay false, so spaces, control characters and bytes from 0x80 up all
  // stop the scan in push_verbatim.
  std::array<bool, 256> plain{};
  for (int b = '!'; b < 0x80; ++b) plain[b] = b != '&' && b != '<' && b != '>';
  return plain;
}();

// Whether push_verbatim writes the text as it is: every byte plain.
bool plain_text(std::string_view text) { return brenk_base::bytes::every_byte_in(text, kPlainByte); }

Decos extended(Decos d, Deco x) { return static_cast<Decos>(d | deco_bit(x)); }

int count_bits(Decos d) {
  int n = 0;
  // Each step clears the lowest set bit, so the loop runs once per decoration: 0b101 becomes
  // 0b100, then 0, which counts 2.
  for (; d; d = static_cast<Decos>(d & (d - 1))) ++n;
  return n;
}

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Where "../" goes in front of a link target that is relative to the package's folder.
// Absolute paths and network-path references ("/x", "//host/x") stay as they are.
std::optional<std::size_t> parent_prefix_index(std::string_view url) {
  // A colon after nothing but scheme characters marks an absolute URL, as in "mailto:x", and the
  // target is left alone. In "a/b:c" the slash rules a scheme out, so the checks go on.
  std::size_t colon = url.find(':');
  if (colon != std::string_view::npos && colon > 0) {
    bool scheme = true;
    for (std::size_t i = 0; i < colon; ++i) {
      char c = url[i];
      if (!(is_ascii_alnum(c) || c == '+' || c == '-' || c == '.')) scheme = false;
    }
    if (scheme) return std::nullopt;
  }
  if (!url.empty() && url.front() == '/') return std::nullopt;
  for (std::size_t i = 0; i < url.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    // A space, a control character or a non-ASCII byte means that the target is not a well-formed
    // URI reference; link then writes it without a prefix.
    if (c < 0x21 || c > 0x7E) return std::nullopt;
    switch (c) {
      case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}': case '[':
      case ']':
        return std::nullopt;
      case '%':
        // Both hex digits must lie inside the string: "a%4" has size 3 with '%' at 1, so 1 + 2 >=
        // 3 and it is refused, while "a%41" passes.
        if (i + 2 >= url.size() + 0 || !is_hex(url[i + 1]) || !is_hex(url[i + 2])) return std::nullopt;
        break;
      default: break;
    }
  }
  // A relative path may not have a colon in its first segment, so "a_b:c" gets no prefix, while
  // "a/b:c" does because the slash comes first.
  std::size_t stop = url.find_first_of("#/?");
  if (colon != std::string_view::npos && (stop == std::string_view::npos || colon < stop)) return std::nullopt;
  std::size_t path_end = url.find_first_of("?#");
  if (path_end == std::string_view::npos) path_end = url.size();
  // With no path there is nothing to step up from: an empty target, "#part" and "?q" stay as they
  // are, so links within the document keep working.
  if (path_end == 0) return std::nullopt;
  return 0;
}

}  // namespace inline_detail

using namespace inline_detail;

// formula refers to these two by name: fr1 for inline math, fr2 for display math. A renamed style
// has to be changed in both places.
const std::string_view kFormulaFrameStyles =
    "<style:style style:name=\"fr1\" style:family=\"graphic\" style:parent-style-name=\"Formula\">"
    "<style:graphic-properties style:vertical-pos=\"middle\" style:vertical-rel=\"text\" /></style:style>"
    "<style:style style:name=\"fr2\" style:family=\"graphic\" style:parent-style-name=\"Formula\">"
    "<style:graphic-properties style:vertical-pos=\"middle\" style:vertical-rel=\"text\" "
    "style:horizontal-pos=\"center\" style:horizontal-rel=\"paragraph-content\" style:wrap=\"none\" />"
    "</style:style>";

void push_text_style(std::string& out, std::size_t number, Decos key) {
  out += "<style:style style:name=\"T" + std::to_string(number) + "\" style:family=\"text\"><style:text-properties ";
  // Both decorations set the same attribute, style:text-position, and XML allows an attribute only
  // once per element. With both in the set, superscript wins and subscript is left out.
  bool both = (key & deco_bit(Deco::Superscript)) && (key & deco_bit(Deco::Subscript));
  bool first = true;
  for (int i = 0; i < 7; ++i) {
    Deco d = static_cast<Deco>(i);
    if (!(key & deco_bit(d))) continue;
    if (both && d == Deco::Subscript) continue;
    if (!first) out += ' ';
    first = false;
    out += kDecoProps[i];
  }
  out += " /></style:style>";
}

void push_paragraph_key_style(std::string& out, std::size_t number, ParaStyleKey key) {
  out += "<style:style style:name=\"P" + std::to_string(number) +
         "\" style:family=\"paragraph\" style:parent-style-name=\"";
  out += key.heading ? "Table_20_Heading" : "Table_20_Contents";
  out += "\"><style:paragraph-properties fo:text-align=\"";
  out += key.right ? "end" : "center";
  out += "\" style:justify-single-word=\"false\" /></style:style>";
}

void Builder::push_verbatim(std::string_view text) {
  // Bytes that need nothing are appended a run at a time; the scan stops only at what is
  // rewritten or dropped.
  const std::size_t n = text.size();
  std::size_t i = 0;
  // text[run, i) is what has been scanned but not yet copied. Whoever rewrites or drops something
  // must flush up to it first and then move run past it, or bytes would be lost or written twice.
  std::size_t run = 0;
  auto flush = [&](std::size_t upto) {
    if (upto > run) body.append(text.data() + run, upto - run);
  };
  while (i < n) {
    while (i < n && kPlainByte[static_cast<unsigned char>(text[i])]) ++i;
    if (i == n) break;
    const auto b = static_cast<unsigned char>(text[i]);
    // Decoding moves i past the whole character. A character allowed in XML stays in the pending
    // run; any other is dropped by flushing up to its start and restarting the run behind it.
    if (b >= 0x80) {
      std::size_t start = i;
      char32_t cp = brenk_base::utf8::decode(text, i);
      if (!xml::is_xml_char(cp)) {
        flush(start);
        run = i;
      }
      continue;
    }
    // The next byte is checked as well, so that the first space of a longer group is not taken for
    // a lone one. A single space at the very end also counts as lone.
    if (b == ' ' && i > 0 && (i + 1 == n || text[i + 1] != ' ')) {
      ++i;  // a lone space inside the text stays as it is
      continue;
    }
    flush(i);
    if (b == ' ') {
      std::size_t j = i;
      while (j < n && text[j] == ' ') ++j;
      std::size_t spaces = j - i;
      // ODF readers collapse repeated spaces and ignore leading ones in a paragraph, so these are
      // written as a counted element: "a  b" gives text:s with a count of 2, and a leading single
      // space gives a count of 1.
      if (spaces >= 2 || i == 0) {
        body += "<text:s text:c=\"";
        body += std::to_string(spaces);
        body += "\" />";
      } else {
        body += ' ';
      }
      i = j;
    } else {
      switch (b) {
        case '&': body += "&amp;"; break;
        case '<': body += "&lt;"; break;
        case '>': body += "&gt;"; break;
        case '\t': body += "<text:tab />"; break;
        case '\n': case '\r': body += static_cast<char>(b); break;
        default: break;  // other control characters have no place in XML
      }
      ++i;
    }
    run = i;
  }
  flush(n);
}

void Builder::formula(const ast::Math& math) {
  bool display = math.math_type() == ast::MathType::DisplayMath;
  auto mathml = brenk_writers::math::mathml::to_mathml(math.text(), display);
  // Math that cannot be converted appears as its escaped source text, with no frame and no formula
  // entry, and object_count stays as it was.
  if (!mathml) {
    xml::escape_text_into(body, math.text());
    return;
  }
  // The number in the link and the one stored with the formula must be the same, since it names
  // the object's folder. Starting from a count of 0, the formula is "Formula-0" and the count
  // moves on to 2.
  std::uint64_t n = object_count;
  body += display ? "<draw:frame draw:style-name=\"fr2\" text:anchor-type=\"paragraph\">"
                  : "<draw:frame draw:style-name=\"fr1\" text:anchor-type=\"as-char\">";
  body += "<draw:object xlink:href=\"Formula-" + std::to_string(n) +
          "/\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\" /></draw:frame>";
  formulas.push_back(Formula{std::move(*mathml), n, !display});
  object_count += 2;
}

void Builder::flush_run(std::span<const ast::Inline> run, Decos decorations) {
  if (run.empty()) return;
  std::size_t at = body.size();
  bool pending_space = false;
  const std::size_t n = run.size();
  for (std::size_t k = 0; k < n; ++k) {
    const ast::Inline* in = &run[k];
    if (in->is<ast::Space>() || in->is<ast::SoftBreak>()) {
      // Spaces are only noted here and written before the next item that produces output, so
      // several in a row collapse into one. A raw inline of another format leaves the flag alone:
      // word, Space, raw, Space, word still has a single space between the words.
      pending_space = true;
      continue;
    }
    const auto* r = in->get_if<ast::RawInline>();
    if (r && !is_opendocument(r->format())) continue;  // left out, as if it were not there
    if (const auto* s = in->get_if<ast::Str>(); s && plain_text(s->text)) {
      // This word and the plain words after it, one space apart, are measured first and
      // written at once: for such words push_verbatim copies the text as it is.
      std::size_t size = (pending_space ? 1 : 0) + s->text.size(), last = k;
      // Steps over pairs of one space and one plain word. For the words "a", "b" and "cd" starting
      // at k = 0, size goes 1, 3, 6 and last ends at 4. Two spaces in a row or a word that needs
      // escaping end the group.
      while (last + 2 < n && (run[last + 1].is<ast::Space>() || run[last + 1].is<ast::SoftBreak>())) {
        const auto* next = run[last + 2].get_if<ast::Str>();
        if (!next || !plain_text(next->text)) break;
        size += 1 + next->text.size();
        last += 2;
      }
      const std::size_t end = body.size();
      body.resize(end + size);
      // The pointer is taken after the resize, which may move the buffer.
      char* to = body.data() + end;
      if (pending_space) *to++ = ' ';
      for (std::size_t w = k; w <= last; w += 2) {
        if (w != k) *to++ = ' ';
        const std::string_view text = run[w].get_if<ast::Str>()->text;
        std::memcpy(to, text.data(), text.size());
        to += text.size();
      }
      pending_space = false;
      // The loop's own increment then goes on to the item after the last word copied.
      k = last;
      continue;
    }
    if (pending_space) body += ' ';
    pending_space = false;
    if (const auto* s = in->get_if<ast::Str>()) push_verbatim(s->text);
    else if (in->is<ast::LineBreak>()) body += "<text:line-break />";
    else if (const auto* m = in->get_if<ast::Math>()) formula(*m);
    else if (r) body += r->text();
  }
  // A space at the end of the run still counts, since a decorated or linked inline may follow it.
  if (pending_space) body += ' ';
  // Undecorated text needs no span, and a run that wrote nothing gets neither an empty span nor an
  // entry in text_styles.
  if (decorations == 0 || body.size() == at) return;
  Decos key = decorations;
  std::string name;
  // With exactly one bit set, the number of trailing zeros is the Deco value: key 16 gives 4,
  // which is Strikeout. Underline and SmallCaps alone have no name and go on to the automatic
  // styles.
  int single = count_bits(key) == 1 ? __builtin_ctz(key) : -1;
  if (single >= 0 && !kDecoNamed[single].empty()) {
    name = kDecoNamed[single];
  } else {
    // A set seen before reuses its number and a new one is appended, so the first is T1. Spans
    // already written refer to these positions, so entries must not be reordered or removed.
    auto it = std::find(text_styles.begin(), text_styles.end(), key);
    std::size_t number = static_cast<std::size_t>(it - text_styles.begin()) + 1;
    if (it == text_styles.end()) text_styles.push_back(key);
    name = "T" + std::to_string(number);
  }
  body.insert(at, "<text:span text:style-name=\"" + name + "\">");
  body += "</text:span>";
}

void Builder::link(const ast::Link& l, Decos decorations) {
  const std::string& url = l.target().url;
  body += "<text:a xlink:type=\"simple\" xlink:href=\"";
  // The index splits the target into the part before and the part after "../". For "images/a.png"
  // it is 0, which gives "../images/a.png".
  if (auto p = parent_prefix_index(url)) {
    xml::escape_attribute_into(body, std::string_view(url).substr(0, *p));
    body += "../";
    xml::escape_attribute_into(body, std::string_view(url).substr(*p));
  } else {
    xml::escape_attribute_into(body, url);
  }
  body += "\" office:name=\"";
  xml::escape_attribute_into(body, l.target().title);
  body += "\"><text:span text:style-name=\"Definition\">";
  walk(l.content, decorations);
  body += "</text:span></text:a>";
}

void Builder::span(const ast::Span& s, Decos decorations) {
  const ast::Attr& attr = *s.attr;
  if (!attr.id.empty()) {
    body += "<text:bookmark-start text:name=\"";
    xml::escape_attribute_into(body, attr.id);
    body += "\" />";
  }
  // Only the first custom-style attribute counts, and an empty one adds no span. The custom span
  // goes around the content, while the decorations are still passed inward and make spans of their
  // own within it.
  const std::string* custom = nullptr;
  for (const auto& [k, v] : attr.attrs) {
    if (k == "custom-style") {
      if (!v.empty()) custom = &v;
      break;
    }
  }
  if (custom) {
    body += "<text:span text:style-name=\"";
    xml::escape_attribute_into(body, *custom);
    body += "\">";
    walk(s.content, decorations);
    body += "</text:span>";
  } else {
    walk(s.content, decorations);
  }
  if (!attr.id.empty()) {
    body += "<text:bookmark-end text:name=\"";
    xml::escape_attribute_into(body, attr.id);
    body += "\" />";
  }
}

void Builder::walk(std::span<const ast::Inline> inlines, Decos decorations) {
  brenk_base::stack::grow([&] { walk_items(inlines, decorations); });
}

void Builder::walk_items(std::span<const ast::Inline> inlines, Decos decorations) {
  // The run of text gathered: inlines[run_begin, pos), every one of them text (a raw inline of
  // another format among them is left out when the run is written).
  std::size_t run_begin = 0, pos = 0;
  auto flush = [&] {
    flush_run(inlines.subspan(run_begin, pos - run_begin), decorations);
    // pos stands on the inline that ended the run, so the next run starts one further on. For Str,
    // Emph, Str the flush at pos 1 writes [0, 1), and the last one at pos 3 writes [2, 3).
    run_begin = pos + 1;
  };
  auto nested = [&](Deco d, const ast::Inlines& inner) {
    // The text before the decorated inline must be written first, with the outer set; the inner
    // content then gets the set with one more bit. Strong inside Emph therefore gives one span
    // with both, not two nested ones.
    flush();
    walk(inner, extended(decorations, d));
  };
  for (; pos < inlines.size(); ++pos) {
    const ast::Inline& in = inlines[pos];
    if (in.is<ast::Str>() || in.is<ast::Space>() || in.is<ast::SoftBreak>()) continue;  // the most common text
    std::visit(ast::overloaded{
                   [&](const ast::Str&) {},
                   [&](const ast::Space&) {},
                   [&](const ast::SoftBreak&) {},
                   [&](const ast::LineBreak&) {},
                   [&](const ast::Math&) {},
                   [&](const ast::RawInline&) {},
                   [&](const ast::Emph& e) { nested(Deco::Italic, e.content); },
                   [&](const ast::Strong& e) { nested(Deco::Bold, e.content); },
                   [&](const ast::Underline& e) { nested(Deco::Underline, e.content); },
                   [&](const ast::SmallCaps& e) { nested(Deco::SmallCaps, e.content); },
                   [&](const ast::Strikeout& e) { nested(Deco::Strikeout, e.content); },
                   [&](const ast::Superscript& e) { nested(Deco::Superscript, e.content); },
                   [&](const ast::Subscript& e) { nested(Deco::Subscript, e.content); },
                   [&](const ast::Quoted& q) {
                     flush();
                     bool single = q.quote_type == ast::QuoteType::SingleQuote;
                     body += single ? "\xE2\x80\x98" : "\xE2\x80\x9C";
                     walk(q.content, decorations);
                     body += single ? "\xE2\x80\x99" : "\xE2\x80\x9D";
                   },
                   [&](const ast::Cite& c) {
                     flush();
                     walk(c.content, decorations);
                   },
                   [&](const ast::Code& c) {
                     // Code gets its own named span, and the decorations in force are not applied
                     // to it. push_verbatim keeps its groups of spaces and its tabs.
                     flush();
                     body += "<text:span text:style-name=\"Source_20_Text\">";
                     push_verbatim(c.text());
                     body += "</text:span>";
                   },
                   [&](const ast::Link& l) {
                     flush();
                     link(l, decorations);
                   },
                   [&](const ast::Image& i) {
                     flush();
                     image(i.attr(), i.content, i.target().url);
                   },
                   [&](const ast::Note& n) {
                     flush();
                     note(n.content);
                   },
                   [&](const ast::Span& s) {
                     flush();
                     span(s, decorations);
                   },
               },
               in.v);
  }
  // Text after the last non-text inline, or the whole list if it is all text, is still waiting
  // here.
  flush();
}

// The name comes from the key's position in paragraph_styles, starting at P1, so equal keys share
// a style and the order of entries must not change afterwards.
std::string Builder::paragraph_style_name(ParaStyleKey key) {
  auto it = std::find(paragraph_styles.begin(), paragraph_styles.end(), key);
  std::size_t number = static_cast<std::size_t>(it - paragraph_styles.begin()) + 1;
  if (it == paragraph_styles.end()) paragraph_styles.push_back(key);
  return "P" + std::to_string(number);
}

}  // namespace brenk_writers::odt
