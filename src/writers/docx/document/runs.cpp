// The runs of a paragraph, and the paragraphs made mostly of runs: code, line blocks, rules.
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <type_traits>

#include "base/stack/segment.hpp"
#include "base/text/bytes.hpp"
#include "base/text/xml_escape.hpp"
#include "base/unicode/utf8.hpp"
#include "highlight/highlighter.hpp"
#include "highlight/token.hpp"
#include "writers/common/dimensions.hpp"
#include "writers/common/lists.hpp"
#include "writers/docx/document/body.hpp"
#include "writers/math/omml/omml.hpp"

namespace brenk_writers::docx {

using namespace std::string_view_literals;

// Room a paragraph's markup starts with, beside four times its first run's text: most
// paragraphs' runs then fit in it, and a table of tiny cells holds little unused room.
constexpr std::size_t kFirstRunRoom = 64;

namespace {

using brenk_highlight::highlighter::Highlighter;
using brenk_writers::common::dimensions::attribute_value;

bool is_east_asian_char(char32_t c) {
  return (c >= 0x4E00 && c <= 0xA4CF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE6F) ||
         (c >= 0xFF00 && c <= 0xFFEE) || (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0x2A700 && c <= 0x2EBEF) ||
         (c >= 0x2F800 && c <= 0x2FA1F) || (c >= 0x30000 && c <= 0x3134A);
}

bool is_east_asian(std::string_view text) {
  std::size_t pos = 0;
  // Eight bytes at a time up to the first that could lead such a character (its top three bits
  // set): most text has none.
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  while (pos + 8 <= text.size()) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + pos, 8);
    if ((word & (word << 1) & (word << 2) & kHigh) != 0) break;
    pos += 8;
  }
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0xE0) {  // every East Asian range needs 3 bytes or more
      ++pos;
      continue;
    }
    if (is_east_asian_char(brenk_base::utf8::decode(text, pos))) return true;
  }
  return false;
}

// The bytes a word may hold to be copied into a run as it is and to be known not East Asian:
// ASCII that the text escaper copies.
constexpr std::array<std::uint8_t, 256> kPlainBytes = [] {
  std::array<std::uint8_t, 256> t{};
  const auto& classes = brenk_base::xml_escape::detail::kClasses<brenk_base::xml_escape::kDropForbidden>;
  for (int c = 0; c < 0x80; ++c) t[c] = classes[c] == 0 ? 1 : 0;
  return t;
}();

bool plain_word(std::string_view text) { return brenk_base::bytes::every_byte_in(text, kPlainBytes); }

bool has_class(const ast::Attr& attr, std::string_view cls) {
  for (const auto& c : attr.classes)
    if (c == cls) return true;
  return false;
}

std::optional<std::string_view> known_language(Highlighter& h, const ast::Attr& attr) {
  for (const auto& c : attr.classes)
    if (h.is_known(c)) return std::string_view(c);
  return std::nullopt;
}

// The character style of each token kind: its name and "Tok".
std::string_view token_style(brenk_highlight::token::TokenKind kind) {
  static const auto kStyles = [] {
    std::array<std::string, brenk_highlight::token::kTokenKindCount> styles;
    for (auto k : brenk_highlight::token::all_kinds()) {
      std::string& s = styles[static_cast<std::size_t>(k)];
      s = brenk_highlight::token::kind_name(k);
      s += "Tok";
    }
    return styles;
  }();
  return kStyles[static_cast<std::size_t>(kind)];
}

void push_break_run(Element& paragraph, const RunProps& props);
void push_break_run(Element& paragraph) { push_break_run(paragraph, RunProps{}); }
bool has_run_props(const RunProps& props);
// A run of one space, as push_text_run(paragraph, " ", props) writes it.
void push_blank_run(Element& paragraph, const RunProps& props);

std::uint32_t bump(std::uint32_t& counter) {
  std::uint32_t v = counter;
  if (counter != std::numeric_limits<std::uint32_t>::max()) ++counter;
  return v;
}

// The inlines of one render_runs call: a stretch of a list, optionally framed by two marks
// (quotes, a caption's separator) that are read as Str inlines. Nothing is copied: notes and
// comments keep pointers into the list, which must outlive the render.
struct Seq {
  const ast::Inline* pre = nullptr;
  const ast::Inlines* items = nullptr;
  const ast::Inline* post = nullptr;
  std::size_t begin = 0;
  std::size_t end = 0;

  std::size_t size() const { return (pre ? 1 : 0) + (end - begin) + (post ? 1 : 0); }
  const ast::Inline& at(std::size_t i) const {
    if (pre) {
      if (i == 0) return *pre;
      --i;
    }
    if (i < end - begin) return (*items)[begin + i];
    return *post;
  }
};

void runs(const Seq& seq, const RunProps& props, Ctx& ctx, Element& paragraph);

void runs_of(const Seq& seq, const RunProps& props, Ctx& ctx, Element& paragraph) {
  brenk_base::stack::grow([&] { runs(seq, props, ctx, paragraph); });
}

void runs_of(const ast::Inlines& inlines, const RunProps& props, Ctx& ctx, Element& paragraph) {
  runs_of(Seq{nullptr, &inlines, nullptr, 0, inlines.size()}, props, ctx, paragraph);
}

// The text run being gathered, written into the paragraph's markup as its text comes: the run is
// opened by its first text and closed by whatever is not text (or a change of script). Between
// the two, nothing else is written into the paragraph.
class OpenRun {
 public:
  OpenRun(const RunProps& props, Element& paragraph) : props_(props), paragraph_(paragraph) {}

  bool open() const { return out_ != nullptr; }
  // The script of the text gathered; set by text that leaves the run empty too, as it was.
  bool east_asian = false;

  void open_with(bool ea, std::size_t first_size);
  void text(std::string_view t) {
    // Most words need no escape: they are copied whole, without the escaper's loop.
    if (brenk_base::xml_escape::clean_prefix<brenk_base::xml_escape::kDropForbidden>(t) == t.size()) out_->append(t);
    else brenk_core::container::xml::escape_text_into(*out_, t);
  }
  void blank() { out_->push_back(' '); }
  // The `count` words at seq[from + 2], seq[from + 4], ... (Str inlines of plain bytes, see
  // plain_word), each after a space: `size` bytes in all.
  template <class At>
  void plain_words(const At& at, std::size_t from, std::size_t count, std::size_t size) {
    const std::size_t end = out_->size();
    out_->resize(end + size);
    char* to = out_->data() + end;
    for (std::size_t k = 0; k < count; ++k) {
      const std::string_view word = at(from + 2 + 2 * k).template get_if<ast::Str>()->text;
      *to++ = ' ';
      std::memcpy(to, word.data(), word.size());
      to += word.size();
    }
  }
  void close() {
    if (out_) {
      *out_ += props_.deleted ? "</w:delText></w:r>"sv : "</w:t></w:r>"sv;
      out_ = nullptr;
    }
    east_asian = false;
  }

 private:
  const RunProps& props_;
  Element& paragraph_;
  std::string* out_ = nullptr;
};

void inline_code(const ast::Code& code, const RunProps& props, Ctx& ctx, Element& paragraph) {
  if (ctx.highlighter) {
    if (auto lang = known_language(*ctx.highlighter, code.attr())) {
      if (auto lines = ctx.highlighter->highlight(*lang, code.text())) {
        RunProps base;
        base.deleted = props.deleted;
        for (std::size_t l = 0; l < lines->size(); ++l) {
          if (l) push_break_run(paragraph, base);
          for (const auto& tok : (*lines)[l]) {
            RunProps p = base;
            p.style = token_style(tok.kind);
            push_text_run(paragraph, tok.text, p);
          }
        }
        return;
      }
    }
  }
  const bool ea = is_east_asian(code.text());
  if (!has_run_props(props) && !props.deleted) {
    // The run push_text_run writes for the verbatim style alone, its markup written at once.
    std::string& out = trailing_markup(paragraph, kFirstRunRoom + 4 * code.text().size());
    out += ea ? "<w:r><w:rPr><w:rStyle w:val=\"VerbatimChar\" /><w:rFonts w:hint=\"eastAsia\" /></w:rPr>"
                "<w:t xml:space=\"preserve\">"sv
              : "<w:r><w:rPr><w:rStyle w:val=\"VerbatimChar\" /></w:rPr><w:t xml:space=\"preserve\">"sv;
    const std::string_view text = code.text();
    if (brenk_base::xml_escape::clean_prefix<brenk_base::xml_escape::kDropForbidden>(text) == text.size())
      out += text;
    else
      brenk_core::container::xml::escape_text_into(out, text);
    out += "</w:t></w:r>"sv;
    return;
  }
  RunProps p = props;
  p.style = "VerbatimChar"sv;
  p.east_asian = ea;
  push_text_run(paragraph, code.text(), p);
}

// Whether rendering the inlines takes no relationship number (notes, links and images take one),
// so that a link around them may take its own first. Deep nests are counted as taking one.
bool takes_no_rel_ids(const ast::Inlines& inlines, int depth) {
  if (depth > 8) return false;
  for (const auto& in : inlines) {
    bool none = std::visit(
        [&](const auto& x) -> bool {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, ast::Note> || std::is_same_v<T, ast::Link> || std::is_same_v<T, ast::Image>)
            return false;
          else if constexpr (requires { x.content; })
            return takes_no_rel_ids(x.content, depth + 1);
          else
            return true;
        },
        in.v);
    if (!none) return false;
  }
  return true;
}

void link(const ast::Link& l, const RunProps& props, Ctx& ctx, Element& paragraph) {
  RunProps p = props;
  p.style = "Hyperlink"sv;
  const std::string& url = l.target().url;
  const bool anchor = !url.empty() && url.front() == '#';
  if (anchor || takes_no_rel_ids(l.content, 0)) {
    // Written as markup around its runs, as the element would render: its number is taken first,
    // which is the number it takes after its runs when they take none.
    std::string& out = trailing_markup(paragraph, kFirstRunRoom);
    if (anchor) {
      out += "<w:hyperlink w:anchor=\""sv;
      brenk_core::container::xml::escape_attribute_into(out, clean_bookmark_name(std::string_view(url).substr(1)));
    } else {
      char digits[16];
      auto [end, ec] = std::to_chars(digits, digits + sizeof digits, ctx.hyperlink_rel(url));
      out += "<w:hyperlink r:id=\"rId"sv;
      out.append(digits, end);
    }
    out += "\">"sv;
    const std::size_t children = paragraph.children.size(), opened = out.size();
    runs_of(l.content, p, ctx, paragraph);
    // Nothing pushed after it: `out` is still the paragraph's last piece of markup.
    if (paragraph.children.size() == children && out.size() == opened) {
      out.pop_back();
      out += " />"sv;
    } else {
      trailing_markup(paragraph, kFirstRunRoom) += "</w:hyperlink>"sv;
    }
    return;
  }
  Element h("w:hyperlink");
  runs_of(l.content, p, ctx, h);
  if (!url.empty() && url.front() == '#') {
    h.attr("w:anchor", clean_bookmark_name(std::string_view(url).substr(1)));
  } else {
    h.attr("r:id", "rId" + std::to_string(ctx.hyperlink_rel(url)));
  }
  paragraph.push(std::move(h));
}

void note(const ast::Note& n, const RunProps& props, Ctx& ctx, Element& paragraph) {
  if (ctx.nested_notes) {
    // Inside a note: the inner note's text follows the outer note's, behind a plain marker.
    ctx.nested_notes->push_back(&n.content);
    RunProps p;
    p.vert_align = "superscript";
    p.deleted = props.deleted;
    push_text_run(paragraph, nested_note_marker(ctx.nested_notes->size()), p);
    return;
  }
  std::uint32_t id = bump(ctx.next_rel_id);
  ctx.footnotes.push_back(Footnote{id, &n.content});
  RunProps p = props;
  p.style = "FootnoteReference"sv;
  paragraph.push(run_with_props(p).child(Element("w:footnoteReference").attr("w:id", std::to_string(id))));
}

void span(const ast::Span& s, const RunProps& props, Ctx& ctx, Element& paragraph) {
  const ast::Attr& attr = *s.attr;
  if (has_class(attr, "comment-start")) {
    open_comment(attr, s.content, paragraph, ctx);
  } else if (has_class(attr, "comment-end")) {
    close_comment(attr, props, paragraph, ctx);
  } else if (has_class(attr, "insertion")) {
    Element e = tracked_change("w:ins", bump(ctx.next_insertion_id), attr);
    runs_of(s.content, props, ctx, e);
    paragraph.push(std::move(e));
  } else if (has_class(attr, "deletion")) {
    Element e = tracked_change("w:del", bump(ctx.next_deletion_id), attr);
    RunProps p = props;
    p.deleted = true;
    runs_of(s.content, p, ctx, e);
    paragraph.push(std::move(e));
  } else {
    auto id = open_bookmark(attr.id, paragraph, ctx);
    auto cs = attribute_value(attr, "custom-style");
    if (cs && !cs->empty()) {
      RunProps p = props;
      p.style = *cs;
      runs_of(s.content, p, ctx, paragraph);
    } else {
      runs_of(s.content, props, ctx, paragraph);
    }
    close_bookmark(id, paragraph);
  }
}

void runs(const Seq& seq, const RunProps& props, Ctx& ctx, Element& paragraph) {
  OpenRun pending(props, paragraph);
  const ast::Inline* flat = !seq.pre && !seq.post ? seq.items->data() + seq.begin : nullptr;
  // The Str after a Space is looked at for East Asian text twice: the answer is kept.
  const ast::Str* looked_at = nullptr;
  bool looked_at_east_asian = false;
  const std::size_t n = seq.size();
  auto blank = [&] { push_blank_run(paragraph, props); };
  auto nested = [&](const ast::Inlines& children, auto&& change) {
    pending.close();
    RunProps p = props;
    change(p);
    runs_of(children, p, ctx, paragraph);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const ast::Inline& in = seq.at(i);
    std::visit(
        ast::overloaded{
            [&](const ast::Str& s) {
              std::string_view first = s.text;
              std::string joined;
              bool many = i + 1 < n && seq.at(i + 1).is<ast::Str>();
              if (many) {
                joined = first;
                while (i + 1 < n && seq.at(i + 1).is<ast::Str>()) joined += seq.at(++i).as<ast::Str>().text;
              }
              std::string_view text = many ? std::string_view(joined) : first;
              bool ea = !many && &s == looked_at ? looked_at_east_asian : is_east_asian(text);
              if (pending.open() && pending.east_asian != ea) pending.close();
              if (!text.empty()) {
                if (!pending.open()) pending.open_with(ea, text.size());
                pending.text(text);
              }
              pending.east_asian = ea;
              if (many) return;
              // The words that follow, one space apart, go on in the open run of other text as the
              // Space and Str cases below would write them (a Str joined to the next, or East Asian
              // text, is left to them).
              auto words = [&](const auto& at) {
                while (pending.open() && !pending.east_asian) {
                  // A stretch of plain words is measured first and written at once.
                  std::size_t j = i, count = 0, size = 0;
                  const ast::Str* word = nullptr;
                  while (j + 2 < n && at(j + 1).template is<ast::Space>()) {
                    word = at(j + 2).template get_if<ast::Str>();
                    if (!word || (j + 3 < n && at(j + 3).template is<ast::Str>())) {
                      word = nullptr;
                      break;
                    }
                    if (!plain_word(word->text)) break;
                    ++count;
                    size += 1 + word->text.size();
                    j += 2;
                    word = nullptr;
                  }
                  if (count) pending.plain_words(at, i, count, size);
                  i = j;
                  // A word that is not plain, unless East Asian, joins the run as the Space and
                  // Str cases would write it; then the words after it are looked at again.
                  if (!word || is_east_asian(word->text)) break;
                  pending.blank();
                  pending.text(word->text);
                  i += 2;
                }
              };
              // Most stretches have no marks around them: their inlines are read in place.
              if (flat) words([&](std::size_t k) -> const ast::Inline& { return flat[k]; });
              else words([&](std::size_t k) -> const ast::Inline& { return seq.at(k); });
            },
            [&](const ast::Space&) {
              const ast::Str* next = i + 1 < n ? seq.at(i + 1).get_if<ast::Str>() : nullptr;
              if (!next) {
                pending.close();
                blank();
                return;
              }
              bool next_ea = is_east_asian(next->text);
              looked_at = next;
              looked_at_east_asian = next_ea;
              if (!pending.open()) {
                pending.close();
                blank();
              } else if (!pending.east_asian) {
                pending.blank();
              } else if (!next_ea) {
                pending.close();
                pending.open_with(false, 1);
                pending.blank();
              } else {
                pending.close();
                blank();
              }
            },
            [&](const ast::SoftBreak&) {
              pending.close();
              blank();
            },
            [&](const ast::LineBreak&) {
              pending.close();
              push_break_run(paragraph, props);
            },
            [&](const ast::Emph& e) { nested(e.content, [](RunProps& p) { p.italic = true; }); },
            [&](const ast::Strong& e) { nested(e.content, [](RunProps& p) { p.bold = true; }); },
            [&](const ast::Underline& e) { nested(e.content, [](RunProps& p) { p.underline = true; }); },
            [&](const ast::Strikeout& e) { nested(e.content, [](RunProps& p) { p.strike = true; }); },
            [&](const ast::Superscript& e) { nested(e.content, [](RunProps& p) { p.vert_align = "superscript"; }); },
            [&](const ast::Subscript& e) { nested(e.content, [](RunProps& p) { p.vert_align = "subscript"; }); },
            [&](const ast::SmallCaps& e) { nested(e.content, [](RunProps& p) { p.small_caps = true; }); },
            [&](const ast::Quoted& q) {
              pending.close();
              bool dbl = q.quote_type == ast::QuoteType::DoubleQuote;
              const ast::Inline open(ast::Str{dbl ? "\xE2\x80\x9C" : "\xE2\x80\x98"});
              const ast::Inline close(ast::Str{dbl ? "\xE2\x80\x9D" : "\xE2\x80\x99"});
              runs_of(Seq{&open, &q.content, &close, 0, q.content.size()}, props, ctx, paragraph);
            },
            [&](const ast::Cite& c) { nested(c.content, [](RunProps&) {}); },
            [&](const ast::Code& c) {
              pending.close();
              inline_code(c, props, ctx, paragraph);
            },
            [&](const ast::Math& m) {
              pending.close();
              bool display = m.math_type() == ast::MathType::DisplayMath;
              if (auto converted = brenk_writers::math::omml::to_omml(m.text(), display)) {
                paragraph.push_raw(std::move(*converted));
              } else {
                std::string_view d = display ? "$$" : "$";
                std::string t;
                t.reserve(m.text().size() + 4);
                t.append(d).append(m.text()).append(d);
                push_text_run(paragraph, t, props);
              }
            },
            [&](const ast::RawInline& r) {
              pending.close();
              if (r.format() == "openxml") paragraph.push_raw(r.text());
            },
            [&](const ast::Link& l) {
              pending.close();
              link(l, props, ctx, paragraph);
            },
            [&](const ast::Image& img) {
              pending.close();
              if (auto drawing = image_drawing_for(img.attr(), img.target(), img.content, ctx)) {
                paragraph.push(run_with_props(props).child(std::move(*drawing)));
              } else {
                runs_of(img.content, props, ctx, paragraph);
              }
            },
            [&](const ast::Note& nt) {
              pending.close();
              note(nt, props, ctx, paragraph);
            },
            [&](const ast::Span& s) {
              pending.close();
              span(s, props, ctx, paragraph);
            },
        },
        in.v);
  }
  pending.close();
}

}  // namespace

std::string nested_note_marker(std::size_t index) {
  return "(" + brenk_writers::common::lists::alpha(static_cast<std::int64_t>(index), false) + ")";
}

void render_runs(const ast::Inlines& inlines, const RunProps& props, Ctx& ctx, Element& paragraph) {
  runs_of(inlines, props, ctx, paragraph);
}

void render_runs(const ast::Inline* lead, const ast::Inlines& inlines, std::size_t begin, std::size_t end,
                 const RunProps& props, Ctx& ctx, Element& paragraph) {
  runs_of(Seq{lead, &inlines, nullptr, begin, end}, props, ctx, paragraph);
}

namespace {

bool has_run_props(const RunProps& props) {
  return props.style || props.vert_align || props.bold || props.italic || props.small_caps || props.strike ||
         props.underline || props.east_asian;
}

// A run's properties as markup (nothing when none is set). Runs are the most numerous elements of
// a document: they are written as text, not built as element trees.
void append_run_props(std::string& out, const RunProps& props, bool east_asian) {
  if (!(props.style || props.vert_align || props.bold || props.italic || props.small_caps || props.strike ||
        props.underline || east_asian))
    return;
  out += "<w:rPr>"sv;
  if (props.style) {
    // Most style names are their own ids (no white space to drop), and need no escaping either.
    const std::string_view name = *props.style;
    bool plain = true, verbatim = true;
    for (char c : name) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x80 || byte == ' ' || (byte >= 0x09 && byte <= 0x0D)) {
        plain = false;
        break;
      }
      if (byte < 0x20 || byte == 0x7F || byte == '&' || byte == '<' || byte == '>' || byte == '"') verbatim = false;
    }
    if (plain && verbatim) {
      out += "<w:rStyle w:val=\""sv;
      out += name;
      out += "\" />"sv;
    } else if (plain) {
      append_val_element(out, "w:rStyle", name);
    } else {
      append_val_element(out, "w:rStyle", style_id(name));
    }
  }
  if (east_asian) out += "<w:rFonts w:hint=\"eastAsia\" />"sv;
  if (props.bold) out += "<w:b /><w:bCs />"sv;
  if (props.italic) out += "<w:i /><w:iCs />"sv;
  if (props.small_caps) out += "<w:smallCaps />"sv;
  if (props.strike) out += "<w:strike />"sv;
  if (props.underline) out += "<w:u w:val=\"single\" />"sv;
  if (props.vert_align) append_val_element(out, "w:vertAlign", *props.vert_align);
  out += "</w:rPr>"sv;
}

}  // namespace

Element run_with_props(const RunProps& props) {
  Element r("w:r");
  if (has_run_props(props)) {
    std::string markup;
    append_run_props(markup, props, props.east_asian);
    r.push_raw(std::move(markup));
  }
  return r;
}

void append_text_run(std::string& out, std::string_view text, const RunProps& props, bool east_asian) {
  out += "<w:r>"sv;
  append_run_props(out, props, east_asian);
  out += props.deleted ? "<w:delText xml:space=\"preserve\">"sv : "<w:t xml:space=\"preserve\">"sv;
  brenk_core::container::xml::escape_text_into(out, text);
  out += props.deleted ? "</w:delText></w:r>"sv : "</w:t></w:r>"sv;
}

// The markup after the parent's last child: runs that follow one another share one piece of
// markup. A new piece has room for the runs that usually follow, so that a paragraph's markup
// grows a few times only.
std::string& trailing_markup(Element& parent, std::size_t room) {
  if (!parent.children.empty()) {
    if (auto* raw = std::get_if<brenk_core::container::xml::Raw>(&parent.children.back().value)) return raw->markup;
  }
  std::string markup;
  markup.reserve(room);
  parent.push_raw(std::move(markup));
  return std::get<brenk_core::container::xml::Raw>(parent.children.back().value).markup;
}

namespace {

// A run holding a line break, as the element run_with_props(props) + <w:br /> is written.
void push_break_run(Element& paragraph, const RunProps& props) {
  std::string& out = trailing_markup(paragraph, kFirstRunRoom);
  out += "<w:r>"sv;
  if (has_run_props(props)) append_run_props(out, props, props.east_asian);
  out += "<w:br /></w:r>"sv;
}

void push_blank_run(Element& paragraph, const RunProps& props) {
  std::string& out = trailing_markup(paragraph, kFirstRunRoom + 4);
  out += "<w:r>"sv;
  append_run_props(out, props, props.east_asian);
  out += props.deleted ? "<w:delText xml:space=\"preserve\"> </w:delText></w:r>"sv
                       : "<w:t xml:space=\"preserve\"> </w:t></w:r>"sv;
}

void OpenRun::open_with(bool ea, std::size_t first_size) {
  out_ = &trailing_markup(paragraph_, kFirstRunRoom + 4 * first_size);
  *out_ += "<w:r>"sv;
  append_run_props(*out_, props_, ea);
  *out_ += props_.deleted ? "<w:delText xml:space=\"preserve\">"sv : "<w:t xml:space=\"preserve\">"sv;
  east_asian = ea;
}

}  // namespace

void push_text_run(Element& parent, std::string_view text, const RunProps& props, bool east_asian) {
  append_text_run(trailing_markup(parent, kFirstRunRoom + 4 * text.size()), text, props, east_asian);
}

void push_text_run(Element& parent, std::string_view text, const RunProps& props) {
  push_text_run(parent, text, props, props.east_asian);
}

namespace {

// The runs of a code block, after the paragraph's properties.
void code_runs(Element& p, const ast::Attr& attr, std::string_view text, Highlighter* highlighter) {
  if (highlighter) {
    if (auto lang = known_language(*highlighter, attr)) {
      std::string_view code = text;
      if (!code.empty() && code.back() == '\n') code.remove_suffix(1);
      if (auto lines = highlighter->highlight(*lang, code)) {
        for (std::size_t l = 0; l < lines->size(); ++l) {
          if (l) push_break_run(p);
          for (const auto& tok : (*lines)[l]) {
            RunProps props;
            props.style = token_style(tok.kind);
            push_text_run(p, tok.text, props);
          }
        }
        return;
      }
    }
  }
  // Every line a run of the verbatim style, a plain line break run between two: the markup that
  // push_break_run and push_text_run write, written at once.
  constexpr std::string_view kBreak = "<w:r><w:br /></w:r>";
  constexpr std::string_view kOpen =
      "<w:r><w:rPr><w:rStyle w:val=\"VerbatimChar\" /></w:rPr><w:t xml:space=\"preserve\">";
  constexpr std::string_view kClose = "</w:t></w:r>";
  std::string& out = trailing_markup(p, kFirstRunRoom + 4 * text.size());
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    std::size_t nl = text.find('\n', start);
    if (!first) out += kBreak;
    out += kOpen;
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (brenk_base::xml_escape::clean_prefix<brenk_base::xml_escape::kDropForbidden>(line) == line.size())
      out += line;
    else
      brenk_core::container::xml::escape_text_into(out, line);
    out += kClose;
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

}  // namespace

Element code_paragraph(const ast::Attr& attr, std::string_view text, std::optional<NumberingRef> numbering,
                       Highlighter* highlighter) {
  Element p("w:p");
  p.push(paragraph_props("SourceCode", numbering, std::nullopt));
  code_runs(p, attr, text, highlighter);
  return p;
}

void write_code_paragraph(Element& parent, const ast::Attr& attr, std::string_view text,
                          std::optional<NumberingRef> numbering, Highlighter* highlighter) {
  open_paragraph(parent, "SourceCode", numbering, std::nullopt, kFirstRunRoom + 2 * text.size());
  code_runs(parent, attr, text, highlighter);
  close_paragraph(parent);
}

void open_paragraph(Element& parent, OptStyle style, std::optional<NumberingRef> numbering, OptStyle justification,
                    std::size_t room) {
  std::string& out = trailing_markup(parent, room);
  out += "<w:p>"sv;
  append_paragraph_props(out, style, numbering, justification);
}

void close_paragraph(Element& parent) { trailing_markup(parent, kFirstRunRoom) += "</w:p>"sv; }

void write_paragraph(Element& parent, OptStyle style, std::optional<NumberingRef> numbering,
                     const ast::Inlines& inlines, std::size_t begin, std::size_t end, Ctx& ctx) {
  // Room for a paragraph of ordinary words; a longer one grows its markup a few times.
  open_paragraph(parent, style, numbering, std::nullopt, kFirstRunRoom + 16 * (end - begin));
  render_runs(nullptr, inlines, begin, end, RunProps{}, ctx, parent);
  close_paragraph(parent);
}

Element line_block_paragraph(OptStyle style, const std::vector<ast::Inlines>& lines, Ctx& ctx) {
  Element p("w:p");
  p.push(paragraph_props(style, std::nullopt, std::nullopt));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) push_break_run(p);
    render_runs(lines[i], RunProps{}, ctx, p);
  }
  return p;
}

Element horizontal_rule() {
  return Element("w:p").child(Element("w:r").child(Element("w:pict").child(Element("v:rect")
                                                                                .attr("style", "width:0;height:1.5pt")
                                                                                .attr("o:hralign", "center")
                                                                                .attr("o:hrstd", "t")
                                                                                .attr("o:hr", "t"))));
}

}  // namespace brenk_writers::docx
