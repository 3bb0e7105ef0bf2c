// The text functions of the DocBook writer: escaping, identifiers, attributes, element layout.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/budget.hpp"
#include "base/stack/segment.hpp"
#include "base/text/uri.hpp"
#include "base/text/xml_escape.hpp"
#include "writers/docbook/renderer.hpp"

namespace brenk_writers::docbook {

namespace text_detail {

// The negative value U8_NEXT gives for malformed UTF-8 falls outside each range, so it fails here
// and in name_char().
bool name_start(UChar32 c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool name_char(UChar32 c) {
  return name_start(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Stricter than name_start(): "_" is a valid start but still gets the prefix, so "_a" becomes
// "id__a". The test against 0xAA spares the property lookup for lower characters, and name_start()
// then rejects letters that XML does not allow first, such as U+00AA itself.
bool keeps_first(UChar32 c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return c >= 0xAA && u_hasBinaryProperty(c, UCHAR_ALPHABETIC) && name_start(c);
}

}  // namespace text_detail

using namespace text_detail;

bool spent() { return brenk_base::budget::exhausted(); }

void escaped_into(std::string& out, std::string_view text) {
  using namespace brenk_base::xml_escape;
  escape_into<kDropForbidden | kQuotes>(out, text);
}

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escaped_into(out, text);
  return out;
}

// Works on characters, not bytes: a disallowed multi-byte character gives a single "_". "1a"
// becomes "id_1a" and "a b:c" becomes "a_b_c". Different ids can meet in one result ("a b" and
// "a:b"), which is why push_id() compares the converted form. An empty id stays empty, and
// push_id() then writes no attribute.
std::string identifier(std::string_view id) {
  std::string out;
  if (id.empty()) return out;
  const auto* s = reinterpret_cast<const std::uint8_t*>(id.data());
  // U8_NEXT works here with 32-bit signed offsets, so the length is capped at what they can hold;
  // bytes past that are ignored.
  const auto n = static_cast<std::int32_t>(id.size() > 0x7FFFFFFF ? 0x7FFFFFFF : id.size());
  std::int32_t i = 0;
  UChar32 c;
  out.reserve(id.size() + 3);
  U8_NEXT(s, i, n, c);
  if (!keeps_first(c)) out += "id_";
  // The prefix does not replace the first character: it is still copied if a name may contain it,
  // as a digit or "-" is, and otherwise turned into "_".
  if (c >= 0 && name_char(c)) out.append(id.substr(0, i));
  else out += '_';
  // The characters a name keeps are copied a run at a time.
  std::int32_t kept = i;
  while (i < n) {
    const std::int32_t at = i;
    if (s[i] < 0x80) c = s[i++];
    else U8_NEXT(s, i, n, c);
    if (c >= 0 && name_char(c)) continue;
    // Flushes the run before the rejected character; `at` is where that character began, since `i`
    // is already past it.
    out.append(id.substr(kept, at - kept));
    out += '_';
    kept = i;
  }
  out.append(id.substr(kept, n - kept));
  return out;
}

// Writes the attribute even for an empty value, where push_attribute() leaves it out. The leading
// space lets open_tag() put `attrs` straight after the element name. The name is written as it
// stands; the value alone is escaped.
void push_pointer(std::string& attrs, std::string_view name, std::string_view value) {
  attrs += ' ';
  attrs += name;
  attrs += "=\"";
  escaped_into(attrs, value);
  attrs += '"';
}

void push_attribute(std::string& attrs, std::string_view name, std::string_view value) {
  if (!value.empty()) push_pointer(attrs, name, value);
}

void push_role(std::string& attrs, const std::vector<std::string>& classes) {
  std::string joined;
  for (const auto& c : classes) {
    if (!joined.empty()) joined += ' ';
    joined += c;
  }
  push_attribute(attrs, "role", joined);
}

// The result can still be empty, since element() gives nothing once the budget is spent.
std::string filled_container(std::string content, std::size_t indent) {
  if (!content.empty()) return content;
  return element(indent, "para", "", "");
}

void open_tag(std::string& out, std::size_t indent, std::string_view name, std::string_view attrs) {
  out.append(indent, ' ');
  out += '<';
  out += name;
  out += attrs;
  out += ">\n";
}

void close_tag(std::string& out, std::size_t indent, std::string_view name) {
  out.append(indent, ' ');
  out += "</";
  out += name;
  out += '>';
}

// `content_at` is the length `out` had when the content began, and guards the tag line before it.
// Content "a" and "a\n" both end as "a\n", "a\n\n" loses its blank line, and a lone "\n" counts as
// no content.
void close_element(std::string& out, std::size_t content_at, std::size_t indent, std::string_view name) {
  if (out.size() > content_at && out.back() == '\n') out.pop_back();
  if (out.size() > content_at && out.back() != '\n') out += '\n';
  close_tag(out, indent, name);
}

std::string element(std::size_t indent, std::string_view name, std::string_view attrs,
                    std::string_view content) {
  // The braces select the overload that takes parts. Passing `content` bare would pick this same
  // function again and recurse without end.
  return element(indent, name, attrs, {content});
}

namespace {

// The content size of element(): the parts less one line feed at the end of the last
// non-empty part.
std::size_t content_size(std::initializer_list<std::string_view> parts) {
  std::string_view last_part;
  std::size_t size = 0;
  for (std::string_view p : parts) {
    size += p.size();
    if (!p.empty()) last_part = p;
  }
  if (!last_part.empty() && last_part.back() == '\n') --size;
  return size;
}

// `size` must be what content_size() gives for the same parts. The parts may not be views into
// `out`, because appending can reallocate it.
void element_parts_into(std::string& out, std::size_t indent, std::string_view name,
                        std::string_view attrs, std::initializer_list<std::string_view> parts,
                        std::size_t size) {
  open_tag(out, indent, name, attrs);
  if (size > 0) {
    const std::size_t end = out.size() + size;
    for (std::string_view p : parts) out += p;
    // Cuts the one line feed that content_size() left out. With `size` above 0 at least one
    // content character remains, so back() below looks at content and not at the tag.
    out.resize(end);
    if (out.back() != '\n') out += '\n';
  }
  close_tag(out, indent, name);
}

}  // namespace

std::string element(std::size_t indent, std::string_view name, std::string_view attrs,
                    std::initializer_list<std::string_view> parts) {
  std::string out;
  if (spent()) return out;
  const std::size_t size = content_size(parts);
  // The 8 leaves room for the angle brackets, the slash and the line feeds, at most seven
  // characters, so the string is built in one allocation.
  out.reserve(size + 2 * indent + 2 * name.size() + attrs.size() + 8);
  element_parts_into(out, indent, name, attrs, parts, size);
  return out;
}

void element_into(std::string& out, std::size_t indent, std::string_view name, std::string_view attrs,
                  std::initializer_list<std::string_view> parts) {
  if (spent()) return;
  const std::size_t size = content_size(parts);
  element_parts_into(out, indent, name, attrs, parts, size);
}

std::string indented_element(std::size_t indent, std::string_view name, std::string_view attrs,
                             std::string_view text, std::size_t text_indent) {
  std::string out;
  if (spent()) return out;
  // An estimate only: it allows for one indent per 16 bytes of text, and text with shorter lines
  // makes the string grow.
  out.reserve(text.size() + text.size() / 16 * text_indent + 2 * indent + 2 * name.size() + attrs.size() + 16);
  indented_element_into(out, indent, name, attrs, text, text_indent);
  return out;
}

void indented_element_into(std::string& out, std::size_t indent, std::string_view name,
                           std::string_view attrs, std::string_view text, std::size_t text_indent) {
  if (spent()) return;
  open_tag(out, indent, name, attrs);
  if (!text.empty()) {
    // What indented() makes of the text, less its last line feed, written in place.
    const std::string prefix(text_indent, ' ');
    // A text that begins with a line feed has an empty first line, which gets no indent so that no
    // trailing spaces are written. This is read before the last line feed is removed, since a text
    // of just "\n" is empty afterwards and front() would be undefined.
    const std::string_view first_prefix = text.front() == '\n' ? std::string_view() : std::string_view(prefix);
    if (text.back() == '\n') text.remove_suffix(1);
    const std::size_t before = out.size();
    common::fill::indent_block_into(out, text, first_prefix, prefix);
    if (out.size() > before && out.back() != '\n') out += '\n';
  }
  close_tag(out, indent, name);
}

std::string indented(std::string_view text, std::size_t indent) {
  std::string prefix(indent, ' ');
  std::string out = common::fill::indent_block(text, !text.empty() && text.front() == '\n' ? "" : prefix, prefix);
  return out;
}

// Takes up to `n` spaces off each line and never other characters: with n = 2, "    a\n b" becomes
// "  a\nb". Line feeds are kept, including one at the end.
std::string dedent(std::string_view text, std::size_t n) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    auto nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    std::size_t k = 0;
    while (k < n && k < line.size() && line[k] == ' ') ++k;
    out.append(line.substr(k));
    if (nl == std::string_view::npos) break;
    out += '\n';
    pos = nl + 1;
  }
  return out;
}

namespace {

// Notes and raw markup add nothing, and each kind of break becomes one space, so the result holds
// no line feed of its own making. Quotation marks are written out as curly characters. Node types
// not named here must have a `content` list of inlines, or the last case does not compile.
void plain_into(std::string& out, const ast::Inlines& inlines) {
  brenk_base::stack::grow([&] {
    for (const auto& node : inlines) {
      std::visit(ast::overloaded{
          [&](const ast::Str& s) { out += s.text; },
          [&](const ast::Math& m) { out += m.text(); },
          [&](const ast::Code& c) { out += c.text(); },
          [&](const ast::Space&) { out += ' '; },
          [&](const ast::SoftBreak&) { out += ' '; },
          [&](const ast::LineBreak&) { out += ' '; },
          [&](const ast::RawInline&) {},
          [&](const ast::Note&) {},
          [&](const ast::Quoted& q) {
            bool single = q.quote_type == ast::QuoteType::SingleQuote;
            out += single ? "\u2018" : "\u201C";
            plain_into(out, q.content);
            out += single ? "\u2019" : "\u201D";
          },
          [&](const ast::Cite& c) { plain_into(out, c.content); },
          [&](const ast::Link& l) { plain_into(out, l.content); },
          [&](const ast::Image& l) { plain_into(out, l.content); },
          [&](const ast::Span& s) { plain_into(out, s.content); },
          [&](const auto& other) { plain_into(out, other.content); },
      }, node.v);
    }
  });
}

}  // namespace

std::string plain_text(const ast::Inlines& inlines) {
  std::string out;
  plain_into(out, inlines);
  return out;
}

// Because "%" is kept, text that is already encoded, such as "a%20b", is not encoded twice.
std::string percent_encoded(std::string_view text) {
  // Letters, digits, the URI's unreserved, reserved and '%' characters, and non-ASCII stay.
  static constexpr auto kEncode = brenk_base::uri::complement(brenk_base::uri::byte_set(
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.~!*'();:@&=+$,/?#[]%", false, false, true));
  return brenk_base::uri::encode(text, kEncode);
}

}  // namespace brenk_writers::docbook
