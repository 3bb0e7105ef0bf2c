// word/document.xml: the title block, the blocks, paragraph properties and bookmarks.
#include "writers/docx/document/body.hpp"

#include <unicode/uchar.h>

#include <charconv>
#include <limits>

#include "base/budget.hpp"
#include "core/media/sha1.hpp"
#include "core/sections.hpp"
#include "base/stack/segment.hpp"
#include "base/unicode/utf8.hpp"
#include "writers/common/dimensions.hpp"
#include "writers/math/omml/omml.hpp"
#include "base/text/utf8.hpp"

namespace brenk_writers::docx {

namespace {

using brenk_writers::common::dimensions::attribute_value;

// An empty attribute counts as none, so callers fall back to the "refs" check or to the style they
// inherited.
OptStyle custom_style(const ast::Attr& attr) {
  auto v = attribute_value(attr, "custom-style");
  if (v && !v->empty()) return v;
  return std::nullopt;
}

// A paragraph without inlines is dropped unless ctx.empty_paragraphs asks for it. The empty
// paragraph between two tables does not go through this test, as it is needed either way.
bool keeps(const ast::Inlines& inlines, const Ctx& ctx) { return !inlines.empty() || ctx.empty_paragraphs; }

Element empty_paragraph() { return Element("w:p"); }

// `<name w:id="id"` after the parent's last child, as the element's opening renders.
std::string& open_id_markup(Element& parent, std::string_view name, std::uint32_t id) {
  // A 32-bit id has at most 10 digits, so the conversion cannot run out of room and ec needs no
  // check.
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, id);
  std::string& out = trailing_markup(parent, 256);
  out += '<';
  out += name;
  out += std::string_view(" w:id=\"");
  out.append(digits, end);
  out += '"';
  // The tag is still open here: the caller must append any further attributes and the closing "
  // />" before anything else is written to the parent.
  return out;
}

// The headings' bookmarks are written among the body's markup (the body's children are never
// looked at as elements).
void close_bookmarks(Ctx& ctx, Element& parent, std::int64_t level) {
  // ctx.bookmarks is a stack with the innermost heading at the back. With levels 1, 2 and 3 open,
  // a new heading of level 2 ends 3 and then 2, and leaves 1 open around it.
  while (!ctx.bookmarks.empty() && ctx.bookmarks.back().level >= level) {
    open_id_markup(parent, "w:bookmarkEnd", ctx.bookmarks.back().id) += std::string_view(" />");
    ctx.bookmarks.pop_back();
  }
}

// The flag is set once a paragraph of running text is written and reset by blocks such as
// headings, code and tables, so the text after one of those starts again with FirstParagraph.
std::string_view first_paragraph_style(const Ctx& ctx) {
  return ctx.after_first_paragraph ? "BodyText" : "FirstParagraph";
}

Element runs_paragraph(Element props, const ast::Inlines& inlines, Ctx& ctx) {
  Element p("w:p");
  // The properties must be the first child of w:p, so they go in before any run.
  p.push(std::move(props));
  render_runs(inlines, RunProps{}, ctx, p);
  return p;
}

// Just these two are trimmed around a display equation; any other inline at the edge stays in the
// text.
bool is_drop_edge(const ast::Inline& i) { return i.is<ast::Space>() || i.is<ast::SoftBreak>(); }

// Writes inlines[begin, end) of a split paragraph without its blank edges; true when a paragraph
// was appended. The pieces are rendered where they are: their notes point into the document.
bool flush_segment(const ast::Inlines& inlines, std::size_t begin, std::size_t end, OptStyle style,
                   OptStyle justification, bool first_rule, Ctx& ctx, Element& parent) {
  while (begin < end && is_drop_edge(inlines[begin])) ++begin;
  while (end > begin && is_drop_edge(inlines[end - 1])) --end;
  // A piece that was nothing but blanks writes no paragraph and leaves after_first_paragraph as it
  // was.
  if (begin == end) return false;
  // With first_rule the style argument is ignored and the style is read from the flag for each
  // piece, since earlier pieces of the same paragraph may have changed it.
  OptStyle s = first_rule ? OptStyle(first_paragraph_style(ctx)) : style;
  Element p("w:p");
  p.push(paragraph_props(s, std::nullopt, justification));
  render_runs(nullptr, inlines, begin, end, RunProps{}, ctx, p);
  parent.push(std::move(p));
  if (first_rule) ctx.after_first_paragraph = true;
  return true;
}

// The display split: text pieces and converted display equations as paragraphs of their own.
bool split_at_display(const ast::Inlines& inlines, OptStyle style, OptStyle justification, bool first_rule,
                      Ctx& ctx, Element& parent) {
  // start is the first inline not yet written. For [a, Space, equation, Space, b] the equation at
  // 2 flushes [0, 2), trimmed to a; start becomes 3 and the last flush takes [3, 5), trimmed to b:
  // three paragraphs. Under first_rule, beginning with the flag unset, their styles are
  // FirstParagraph, BodyText and FirstParagraph.
  std::size_t start = 0;
  bool wrote = false;
  for (std::size_t i = 0; i < inlines.size(); ++i) {
    const auto* m = inlines[i].get_if<ast::Math>();
    if (!m || m->math_type() != ast::MathType::DisplayMath) continue;
    std::optional<std::string> converted = brenk_writers::math::omml::to_omml(m->text(), true);
    // An equation that cannot be converted does not split the paragraph: start stays put, and it
    // is rendered with the text around it.
    if (!converted) continue;
    // The text before the equation goes out first, both to keep the document's order and because
    // it settles the flag from which the equation's style is read.
    wrote |= flush_segment(inlines, start, i, style, justification, first_rule, ctx, parent);
    start = i + 1;
    OptStyle s = first_rule ? OptStyle(first_paragraph_style(ctx)) : style;
    Element p("w:p");
    p.push(paragraph_props(s, std::nullopt, justification));
    p.push_raw(std::move(*converted));
    parent.push(std::move(p));
    // The text after an equation counts as a new beginning, so its next piece gets FirstParagraph.
    if (first_rule) ctx.after_first_paragraph = false;
    wrote = true;
  }
  // The rest after the last equation, or the whole paragraph when nothing was split off. The
  // result is false if all of it was blank.
  wrote |= flush_segment(inlines, start, inlines.size(), style, justification, first_rule, ctx, parent);
  return wrote;
}

// The inlines of a metadata value on one line: the document's own where it holds them as they
// are, else built and kept for the notes in them.
const ast::Inlines& meta_line(const ast::MetaValue& value, Ctx& ctx) {
  if (const auto* inl = value.inlines()) return *inl;
  // A single paragraph is used where it stands, without a copy. Whatever else comes here is built
  // by meta_inlines and handed to ctx.keep, because the notes in it are rendered long after this
  // call.
  if (const auto* blocks = value.blocks(); blocks && blocks->size() == 1) {
    if (const auto* p = paragraph_inlines(blocks->front())) return *p;
  }
  return ctx.keep(meta_inlines(value));
}

void push_title_block(const ast::MetaMap& meta, Element& body, Ctx& ctx) {
  // Title block paragraphs are written even when empty, and this lambda does not set
  // after_first_paragraph, so the document's own text can still open with FirstParagraph.
  auto para = [&](std::string_view style, const ast::Inlines& inlines) {
    body.push(runs_paragraph(paragraph_props(style, std::nullopt, std::nullopt), inlines, ctx));
  };
  auto find = [&](std::string_view key) -> const ast::MetaValue* {
    auto it = meta.find(std::string(key));
    return it == meta.end() ? nullptr : &it->second;
  };
  if (const auto* v = find("title")) para("Title", meta_line(*v, ctx));
  if (const auto* v = find("subtitle")) para("Subtitle", meta_line(*v, ctx));
  if (const auto* v = find("author")) {
    // A list gives one Author paragraph per entry; without this branch meta_inlines would join the
    // names with commas in a single paragraph.
    if (const auto* list = v->list()) {
      for (const auto& item : *list) para("Author", meta_line(item, ctx));
    } else {
      para("Author", meta_line(*v, ctx));
    }
  }
  if (const auto* v = find("date")) para("Date", meta_line(*v, ctx));
  if (const auto* v = find("abstract")) {
    // This line is a temporary: it holds no notes, so nothing needs it after the paragraph is
    // rendered and it is not given to ctx.keep.
    para("AbstractTitle", ast::Inlines{ast::Inline(ast::Str{"Abstract"})});
    if (const auto* blocks = v->blocks()) {
      // Each Plain or Para becomes an Abstract paragraph of its own; other kinds of block in the
      // abstract are passed over.
      for (const auto& b : *blocks) {
        if (const auto* p = b.get_if<ast::Plain>()) para("Abstract", p->content);
        else if (const auto* q = b.get_if<ast::Para>()) para("Abstract", q->content);
      }
    } else {
      para("Abstract", meta_line(*v, ctx));
    }
  }
}

// The entries of the headings' table of contents, each with its level (1 for the outermost).
void toc_entries(const ast::Blocks& items_list, std::uint32_t level,
                 std::vector<std::pair<std::uint32_t, const ast::Inlines*>>& out) {
  // Entries come out in reading order, a parent before its children. The pointers in out lead into
  // items_list, which must therefore outlive them.
  for (const auto& b : items_list) {
    const auto* list = b.get_if<ast::BulletList>();
    if (!list) continue;
    for (const auto& item : list->items) {
      for (const auto& part : item) {
        if (const auto* inlines = paragraph_inlines(part)) out.emplace_back(level, inlines);
      }
      // The item is itself a list of blocks: on the next level its paragraphs are skipped and its
      // nested lists are walked. An item holding "A" and a list with "B" gives (1, A), (2, B).
      brenk_base::stack::grow([&] { toc_entries(item, level + 1, out); });
    }
  }
}

// A table of contents as a field in a content control of the gallery Word files tables of
// contents under. Its result holds the entries already, linked to the headings, so that every
// reader shows them; Word brings them up to date (with page numbers) when the document opens,
// the field being marked dirty.
Element toc_field(const ast::Blocks& blocks, std::uint32_t depth, Ctx& ctx) {
  // Word has the styles TOC1 to TOC9 and no more, so a depth of 12 is written as the range "1-9".
  const std::uint32_t levels = depth > 9 ? 9 : depth;
  Element content("w:sdtContent");
  Element title("w:p");
  title.push(paragraph_props("TOCHeading", std::nullopt, std::nullopt));
  title.push(Element("w:r").child(Element("w:t").text("Table of Contents")));
  content.push(std::move(title));

  // toc has to live until the entries are rendered, as they point to the inlines inside it.
  ast::Blocks toc;
  if (auto list = brenk_core::sections::build_toc(blocks, levels, false, false)) toc.push_back(std::move(*list));
  std::vector<std::pair<std::uint32_t, const ast::Inlines*>> entries;
  toc_entries(toc, 1, entries);
  auto begin = [&](Element& p) {
    // A field is a run of marks in fixed order: begin, instruction, separate, the result, end.
    // This lambda writes all that precedes the result; a depth of 3 gives the range "1-3".
    p.push(Element("w:r").child(Element("w:fldChar").attr("w:fldCharType", "begin").attr("w:dirty", "true")));
    p.push(Element("w:r").child(Element("w:instrText")
                                    .attr("xml:space", "preserve")
                                    .text("TOC \\o \"1-" + std::to_string(levels) + "\" \\h \\z \\u")));
    p.push(Element("w:r").child(Element("w:fldChar").attr("w:fldCharType", "separate")));
  };
  auto end = [](Element& p) { p.push(Element("w:r").child(Element("w:fldChar").attr("w:fldCharType", "end"))); };
  // Without headings the field is still written, with begin and end in one paragraph, so that it
  // is complete and Word can fill it later.
  if (entries.empty()) {
    Element p("w:p");
    begin(p);
    end(p);
    content.push(std::move(p));
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto [level, inlines] = entries[i];
    Element p("w:p");
    p.push(paragraph_props("TOC" + std::to_string(level > 9 ? 9 : level), std::nullopt, std::nullopt));
    // The field spans all the entries: it opens in the first paragraph, after the properties and
    // before the text, and ends after the text of the last. With a single entry both fall in the
    // same paragraph.
    if (i == 0) begin(p);
    render_runs(*inlines, RunProps{}, ctx, p);
    if (i + 1 == entries.size()) end(p);
    content.push(std::move(p));
  }
  Element sdt("w:sdt");
  // The control's properties must come before its content.
  sdt.push(Element("w:sdtPr").child(Element("w:docPartObj")
                                        .child(Element("w:docPartGallery").attr("w:val", "Table of Contents"))
                                        .child(Element("w:docPartUnique"))));
  sdt.push(std::move(content));
  return sdt;
}

// Children of a container, with an empty paragraph between two adjacent tables.
template <class F>
void each_child(const ast::Blocks& blocks, Element& parent, F&& render) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // Word runs two tables together when no paragraph stands between them. Tables with any other
    // block between them need no separator.
    if (i && blocks[i].is<ast::TableBlock>() && blocks[i - 1].is<ast::TableBlock>()) parent.push(empty_paragraph());
    render(blocks[i]);
  }
}

void top_paragraph(const ast::Inlines& content, Element& parent, Ctx& ctx, OptStyle override_style) {
  // A given style wins over the first and body styles and is checked before the display split, so
  // such a paragraph goes to write_paragraph whole.
  if (override_style) {
    if (!keeps(content, ctx)) return;
    write_paragraph(parent, override_style, content, ctx);
    ctx.after_first_paragraph = true;
    return;
  }
  if (has_display_math(content)) {
    // The split handles after_first_paragraph piece by piece, so the flag must not be set again
    // here.
    split_at_display(content, std::nullopt, std::nullopt, true, ctx, parent);
    return;
  }
  // A dropped paragraph leaves the flag alone: the next one that is written still counts as the
  // first.
  if (!keeps(content, ctx)) return;
  write_paragraph(parent, first_paragraph_style(ctx), content, ctx);
  ctx.after_first_paragraph = true;
}

void top_block(const ast::Block& block, Element& parent, Ctx& ctx, OptStyle override_style) {
  std::visit(
      ast::overloaded{
          [&](const ast::Plain& b) { top_paragraph(b.content, parent, ctx, override_style); },
          [&](const ast::Para& b) { top_paragraph(b.content, parent, ctx, override_style); },
          [&](const ast::LineBlock& b) {
            // The style is worked out before the flag is set below; the other way round, a line
            // block that comes first would get BodyText.
            parent.push(line_block_paragraph(override_style ? override_style : OptStyle(first_paragraph_style(ctx)),
                                             b.lines, ctx));
            ctx.after_first_paragraph = true;
          },
          [&](const ast::CodeBlock& b) {
            auto id = open_bookmark(b.attr->id, parent, ctx);
            write_code_paragraph(parent, *b.attr, b.text, std::nullopt, ctx.highlighter);
            close_bookmark(id, parent);
            ctx.after_first_paragraph = false;
          },
          [&](const ast::RawBlock& b) {
            // Raw OpenXML goes in exactly as given, without escaping; raw blocks of other formats
            // are left out. In neither case does the flag change.
            if (b.format() == "openxml") parent.push_raw(b.text());
          },
          [&](const ast::BlockQuote& b) {
            // The quote's blocks take a fixed style through render_flow instead of the first and
            // body rule, so the flag is reset once, after all of them.
            FlowStyles s{"BlockText", "BlockText", "BlockText"};
            each_child(b.content, parent, [&](const ast::Block& c) { render_flow(c, parent, ctx, s); });
            ctx.after_first_paragraph = false;
          },
          [&](const ast::Header& h) {
            // Sections of this level or deeper end before the new bookmark starts. A heading's
            // bookmark thus covers the heading and its text up to the next heading of the same or
            // a higher rank. This happens even if the new heading has no id.
            close_bookmarks(ctx, parent, h.level);
            if (!h.attr->id.empty()) {
              // The counter is shared with open_bookmark, so that headings, code blocks and divs
              // never use the same number.
              std::uint32_t id = ctx.next_bookmark_id++;
              std::string& out = open_id_markup(parent, "w:bookmarkStart", id);
              out += std::string_view(" w:name=\"");
              brenk_core::container::xml::escape_attribute_into(out, clean_bookmark_name(h.attr->id));
              out += std::string_view("\" />");
              // Only a heading that opened a bookmark goes on the stack, so each entry popped has
              // a start to match its end.
              ctx.bookmarks.push_back(Bookmark{h.level, id});
            }
            write_paragraph(parent, heading_style(h.level), h.content, ctx);
            ctx.after_first_paragraph = false;
          },
          [&](const ast::HorizontalRule&) {
            parent.push(horizontal_rule());
            ctx.after_first_paragraph = false;
          },
          [&](const ast::Div& d) {
            auto id = open_bookmark(d.attr->id, parent, ctx);
            OptStyle style = custom_style(*d.attr);
            // The order is the div's own custom-style, then Bibliography for the id "refs", then
            // the style inherited from outside. The outcome is passed on, so nested divs inherit
            // it in turn.
            if (!style) style = d.attr->id == "refs" ? OptStyle("Bibliography") : override_style;
            each_child(d.content, parent, [&](const ast::Block& c) { render_top_block(c, parent, ctx, style); });
            // A heading inside the div may leave its bookmark open beyond this point. Ends are
            // paired with starts by id, so the two ranges may overlap.
            close_bookmark(id, parent);
          },
          [&](const ast::OrderedList& l) {
            render_ordered_list(l, parent, ctx, override_style);
            ctx.after_first_paragraph = false;
          },
          [&](const ast::BulletList& l) {
            render_bullet_list(l.items, parent, ctx, 0, override_style);
            ctx.after_first_paragraph = false;
          },
          [&](const ast::DefinitionList& l) {
            render_definition_list(l, parent, ctx);
            ctx.after_first_paragraph = false;
          },
          [&](const ast::Figure& f) {
            render_figure(f, parent, ctx);
            ctx.after_first_paragraph = false;
          },
          [&](const ast::TableBlock& t) {
            render_table(*t.table, parent, ctx, false, 0);
            ctx.after_first_paragraph = false;
          },
      },
      block.v);
}

}  // namespace

// True only if some display equation really converts, which is the same test split_at_display
// makes. A paragraph whose equations all fail is thus written whole.
bool has_display_math(const ast::Inlines& inlines) {
  for (const auto& in : inlines) {
    const auto* m = in.get_if<ast::Math>();
    if (m && m->math_type() == ast::MathType::DisplayMath && brenk_writers::math::omml::to_omml(m->text(), true)) return true;
  }
  return false;
}

// Each address gets one relationship, however often it is linked: a repeated url returns the
// number it got the first time. The counter stops at its maximum instead of wrapping round to 0.
std::uint32_t Ctx::hyperlink_rel(const std::string& url) {
  auto it = hyperlinks.find(url);
  if (it != hyperlinks.end()) return it->second;
  std::uint32_t n = next_rel_id;
  if (next_rel_id != std::numeric_limits<std::uint32_t>::max()) ++next_rel_id;
  hyperlinks.emplace(url, n);
  return n;
}

// The id is the name without its white space: "Body Text" becomes "BodyText". Everything else is
// kept, letter case included; escaping is left to append_val_element.
std::string style_id(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t pos = 0;
  while (pos < name.size()) {
    const auto byte = static_cast<unsigned char>(name[pos]);
    if (byte < 0x80) {  // ASCII needs no decoding: its white space is tab to carriage return and space
      if (byte != ' ' && (byte < 0x09 || byte > 0x0D)) out += static_cast<char>(byte);
      ++pos;
      continue;
    }
    std::size_t start = pos;
    char32_t c = brenk_base::utf8::decode(name, pos);
    // decode has moved pos past the character, so the bytes from start to pos are copied as they
    // were in the name.
    if (!brenk_base::utf8::is_white_space(c)) out.append(name.substr(start, pos - start));
  }
  return out;
}

void append_val_element(std::string& out, std::string_view name, std::string_view value) {
  out += '<';
  out += name;
  out += std::string_view(" w:val=\"");
  brenk_core::container::xml::escape_attribute_into(out, value);
  out += std::string_view("\" />");
}

namespace {

// A value written as it is: printable ASCII that no escape changes, with no white space for a
// style id to drop.
bool plain_value(std::string_view value) {
  // Bytes from 0x7F up are refused because a non-ASCII character may be white space. "BodyText"
  // passes and is copied straight out; "Body Text" has to go through style_id. A single quote may
  // pass, since the value is written between double quotes.
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte >= 0x7F || byte == '&' || byte == '<' || byte == '>' || byte == '"') return false;
  }
  return true;
}

void append_number_element(std::string& out, std::string_view name, std::uint32_t value) {
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out += '<';
  out += name;
  out += std::string_view(" w:val=\"");
  out.append(digits, end);
  out += std::string_view("\" />");
}

// The properties inside their element.
void append_paragraph_props_content(std::string& out, OptStyle style, std::optional<NumberingRef> numbering,
                                    OptStyle justification) {
  // The order style, numbering, justification is the one the WordprocessingML schema asks for
  // inside w:pPr; keep it when adding a property.
  if (style) {
    if (plain_value(*style)) {
      out += std::string_view("<w:pStyle w:val=\"");
      out += *style;
      out += std::string_view("\" />");
    } else {
      append_val_element(out, "w:pStyle", style_id(*style));
    }
  }
  if (numbering) {
    out += "<w:numPr>";
    append_number_element(out, "w:ilvl", numbering->level);
    append_number_element(out, "w:numId", numbering->num_id);
    out += "</w:numPr>";
  }
  // Unlike the style, this value is not a name to turn into an id: it is escaped but keeps its
  // white space.
  if (justification) append_val_element(out, "w:jc", *justification);
}

}  // namespace

// The properties are written as markup inside their element: one per paragraph, never looked into.
Element paragraph_props(OptStyle style, std::optional<NumberingRef> numbering, OptStyle justification) {
  Element p("w:pPr");
  // With nothing to set, the element is returned without children. append_paragraph_props treats
  // this case in the same way for callers that write text, and the two should stay in step.
  if (!style && !numbering && !justification) return p;
  std::string markup;
  append_paragraph_props_content(markup, style, numbering, justification);
  p.push_raw(std::move(markup));
  return p;
}

void append_paragraph_props(std::string& out, OptStyle style, std::optional<NumberingRef> numbering,
                            OptStyle justification) {
  if (!style && !numbering && !justification) {
    out += std::string_view("<w:pPr />");
    return;
  }
  out += std::string_view("<w:pPr>");
  append_paragraph_props_content(out, style, numbering, justification);
  out += std::string_view("</w:pPr>");
}

Element paragraph(OptStyle style, const ast::Inlines& inlines, Ctx& ctx) {
  return runs_paragraph(paragraph_props(style, std::nullopt, std::nullopt), inlines, ctx);
}

// The caller's style is used for every piece, equations included, and after_first_paragraph is
// neither read nor set by the split. The result tells whether any paragraph was written.
bool styled_flow_with_display(OptStyle style, OptStyle justification, const ast::Inlines& inlines, Ctx& ctx,
                              Element& parent) {
  return split_at_display(inlines, style, justification, false, ctx, parent);
}

// An empty name opens nothing and returns no id, which close_bookmark accepts and ignores, so
// callers can pair the two calls without a test of their own.
std::optional<std::uint32_t> open_bookmark(std::string_view name, Element& parent, Ctx& ctx) {
  if (name.empty()) return std::nullopt;
  std::uint32_t id = ctx.next_bookmark_id++;
  parent.push(Element("w:bookmarkStart").attr("w:id", std::to_string(id)).attr("w:name", clean_bookmark_name(name)));
  return id;
}

void close_bookmark(std::optional<std::uint32_t> id, Element& parent) {
  if (id) parent.push(Element("w:bookmarkEnd").attr("w:id", std::to_string(*id)));
}

// Word allows bookmark names of at most 40 characters that begin with a letter. A name that fits
// is kept; any other is replaced by one derived from its hash, so the same name always gives the
// same bookmark and links to it still match.
std::string clean_bookmark_name(std::string_view name) {
  if (!name.empty()) {
    std::size_t pos = 0;
    char32_t first = brenk_base::utf8::decode(name, pos);
    // ASCII letters are settled by the two ranges. ICU is asked only from 0xAA on, the first
    // letter beyond ASCII.
    bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') ||
                  (first >= 0xAA && u_isUAlphabetic(static_cast<UChar32>(first)));
    if (letter && brenk_base::utf8::count(name) <= 40) return std::string(name);
  }
  std::string digest = brenk_core::media::sha1::hex(name);
  // A SHA-1 digest has 40 hex digits; dropping the first and putting "X" in front gives exactly 40
  // characters, beginning with a letter.
  return "X" + digest.substr(1);
}

// Flattens a metadata value to a single line. Lists are joined recursively, booleans become "true"
// or "false", and strings become a single Str without being split into words.
ast::Inlines meta_inlines(const ast::MetaValue& value) {
  if (const auto* list = value.list()) {
    ast::Inlines out;
    for (const auto& item : *list) {
      ast::Inlines part = meta_inlines(item);
      // The separator goes in only when something precedes it: two entries "a" and "b" give "a,
      // b", and leading entries without inlines add no comma.
      if (!out.empty()) out.push_back(ast::Inline(ast::Str{", "}));
      for (auto& i : part) out.push_back(std::move(i));
    }
    return out;
  }
  if (const auto* b = value.boolean_value()) return ast::Inlines{ast::Inline(ast::Str{*b ? "true" : "false"})};
  if (const auto* s = value.string_value()) return ast::Inlines{ast::Inline(ast::Str{*s})};
  if (const auto* inl = value.inlines()) return *inl;
  if (const auto* blocks = value.blocks()) {
    if (blocks->size() == 1) {
      if (const auto* p = blocks->front().get_if<ast::Plain>()) return p->content;
      if (const auto* p = blocks->front().get_if<ast::Para>()) return p->content;
    }
  }
  // Reached by values that do not reduce to one line, such as several blocks or a single block
  // that is not a paragraph.
  return {};
}

// Gathers text from paragraphs, headings and line blocks, and from quotes, figures and divs by
// recursion. Other blocks, such as lists, tables and code, add nothing, and no separator is put
// between blocks here.
std::string blocks_plain_text(const ast::Blocks& blocks) {
  std::string out;
  struct Walk {
    std::string& out;
    void operator()(const ast::Blocks& bs) {
      brenk_base::stack::grow([&] {
        for (const auto& b : bs) {
          if (const auto* inl = paragraph_inlines(b)) ast::push_plain_text(*inl, out);
          else if (const auto* h = b.get_if<ast::Header>()) ast::push_plain_text(h->content, out);
          else if (const auto* l = b.get_if<ast::LineBlock>()) {
            for (const auto& line : l->lines) ast::push_plain_text(line, out);
          } else if (const auto* q = b.get_if<ast::BlockQuote>()) (*this)(q->content);
          else if (const auto* f = b.get_if<ast::Figure>()) (*this)(f->content);
          else if (const auto* d = b.get_if<ast::Div>()) (*this)(d->content);
        }
      });
    }
  } walk{out};
  walk(blocks);
  return out;
}

// Nested blocks come back through this function and not through top_block directly, so that each
// level of a deeply nested document runs under stack::grow.
void render_top_block(const ast::Block& block, Element& parent, Ctx& ctx, OptStyle override_style) {
  brenk_base::stack::grow([&] { top_block(block, parent, ctx, override_style); });
}

// Renders a block inside a container whose caller has fixed the styles. In contrast to top_block,
// the code here never touches after_first_paragraph and opens no bookmarks for headings, code
// blocks or divs.
void render_flow(const ast::Block& block, Element& parent, Ctx& ctx, FlowStyles styles) {
  brenk_base::stack::grow([&] {
    std::visit(
        ast::overloaded{
            [&](const ast::Para& b) {
              // The split is made for Para alone; a Plain with a display equation is written as
              // one paragraph.
              if (has_display_math(b.content)) {
                styled_flow_with_display(styles.paragraph, std::nullopt, b.content, ctx, parent);
              } else if (keeps(b.content, ctx)) {
                write_paragraph(parent, styles.paragraph, b.content, ctx);
              }
            },
            [&](const ast::Plain& b) {
              if (keeps(b.content, ctx)) write_paragraph(parent, styles.plain, b.content, ctx);
            },
            [&](const ast::LineBlock& b) { parent.push(line_block_paragraph(styles.paragraph, b.lines, ctx)); },
            [&](const ast::CodeBlock& b) {
              write_code_paragraph(parent, *b.attr, b.text, std::nullopt, ctx.highlighter);
            },
            [&](const ast::RawBlock& b) {
              if (b.format() == "openxml") parent.push_raw(b.text());
            },
            [&](const ast::BlockQuote& b) {
              // A quote replaces all the styles it was given, so a quote within a styled div still
              // appears as BlockText.
              FlowStyles s{"BlockText", "BlockText", "BlockText"};
              each_child(b.content, parent, [&](const ast::Block& c) { render_flow(c, parent, ctx, s); });
            },
            [&](const ast::Header& h) { write_paragraph(parent, heading_style(h.level), h.content, ctx); },
            [&](const ast::HorizontalRule&) { parent.push(horizontal_rule()); },
            [&](const ast::Div& d) {
              // The same order as in top_block: custom-style, then "refs", then the styles from
              // outside, here for paragraphs, plain text and list items at once.
              FlowStyles s = styles;
              if (auto cs = custom_style(*d.attr)) s = FlowStyles{cs, cs, cs};
              else if (d.attr->id == "refs") s = FlowStyles{"Bibliography", "Bibliography", "Bibliography"};
              each_child(d.content, parent, [&](const ast::Block& c) { render_flow(c, parent, ctx, s); });
            },
            [&](const ast::OrderedList& l) { render_ordered_list(l, parent, ctx, styles.list_item); },
            [&](const ast::BulletList& l) { render_bullet_list(l.items, parent, ctx, 0, styles.list_item); },
            [&](const ast::DefinitionList& l) { render_definition_list(l, parent, ctx); },
            [&](const ast::Figure& f) { render_figure(f, parent, ctx); },
            [&](const ast::TableBlock& t) { render_table(*t.table, parent, ctx, false, 0); },
        },
        block.v);
  });
}

DocumentParts document_xml(const ast::Blocks& blocks, const ast::MetaMap& metadata,
                           std::shared_ptr<brenk_core::media::MediaBag> media_bag, bool empty_paragraphs,
                           bool native_numbering, brenk_highlight::highlighter::Highlighter* highlighter,
                           std::optional<std::uint32_t> toc_depth, std::size_t room) {
  Element body("w:body");
  // One context serves the body, the comments and the notes, so bookmark ids, links, lists and
  // media are collected across all of them.
  Ctx ctx;
  ctx.media_bag = std::move(media_bag);
  ctx.highlighter = highlighter;
  ctx.empty_paragraphs = empty_paragraphs;
  ctx.native_numbering = native_numbering;

  // The body is written out block by block: only the elements of one top-level block are held
  // at a time, never a tree of the whole document beside its text.
  DocumentParts parts;
  std::string& out = parts.document;
  out.reserve(room);
  out = brenk_core::container::xml::kDeclaration;
  wml_root("w:document").render_open_tag(out);
  // render_open_tag leaves the root's tag unclosed, so this text begins with the ">" that ends it.
  out += "><w:body>";
  // While a block is rendered the part's text is the body's first child, so that markup written
  // after it (paragraphs, mostly) goes straight into the part; what follows an element is
  // rendered into it after the block.
  auto start = [&] { body.push_raw(std::move(out)); };
  auto flush = [&] {
    // The first child must be the raw text that start put there. Each flush therefore needs a
    // start before it, and nothing may be appended to out between the two, since its text is in
    // the body then.
    std::string& text = std::get<brenk_core::container::xml::Raw>(body.children.front().value).markup;
    out = std::move(text);
    if (body.children.size() > 1) {  // most blocks are markup alone
      // A moved-from string has no guaranteed content. Emptying it makes the first child render as
      // nothing, so that only the children after it are added to out.
      text.clear();
      body.render_children_into(out);
    }
    body.children.clear();
  };

  start();
  push_title_block(metadata, body, ctx);
  if (toc_depth && *toc_depth > 0) body.push(toc_field(blocks, *toc_depth, ctx));
  flush();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    start();
    // The rule of each_child, repeated here because every top-level block is flushed before the
    // next one is rendered.
    if (i && blocks[i].is<ast::TableBlock>() && blocks[i - 1].is<ast::TableBlock>()) body.push(empty_paragraph());
    render_top_block(blocks[i], body, ctx, std::nullopt);
    flush();
  }
  start();
  // No level is lower than this one, so every heading bookmark still open ends here, after the
  // last block.
  close_bookmarks(ctx, body, std::numeric_limits<std::int64_t>::min());
  // The section properties must be the last child of w:body. This one makes the footnote numbers
  // start again in each section.
  body.push(Element("w:sectPr").child(Element("w:footnotePr").child(Element("w:numRestart").attr("w:val", "eachSect"))));
  flush();
  out += "</w:body></w:document>";
  // A part the budget refused (a table too large for it) fails the conversion anyway: it ends
  // here, before the notes are written and the package is packed.
  if (brenk_base::budget::exhausted()) brenk_base::budget::throw_output_too_large();

  // Comments and notes may open further comments and notes: render both until none is left.
  std::size_t next_comment = 0, next_note = 0;
  while (next_comment < ctx.comments.size() || next_note < ctx.footnotes.size()) {
    while (next_comment < ctx.comments.size()) {
      // A copy, because rendering may append to ctx.comments and move its elements, which would
      // leave a reference dangling. For the same reason the loops go by index and read the size
      // anew each time.
      Comment c = ctx.comments[next_comment++];
      parts.comments.push_back(render_comment_entry(c, ctx));
    }
    while (next_note < ctx.footnotes.size()) {
      // The note's blocks are reached through a pointer into the document or into inlines held by
      // ctx.keep, so both must still be alive at this point.
      Footnote f = ctx.footnotes[next_note++];
      parts.footnotes.push_back(render_footnote_entry(f.id, *f.blocks, ctx));
    }
  }

  // Taken last, as rendering the comments and notes above can still add lists, media and links.
  parts.lists = std::move(ctx.lists);
  parts.media = std::move(ctx.media);
  parts.hyperlinks = std::move(ctx.hyperlinks);
  return parts;
}

}  // namespace brenk_writers::docx
