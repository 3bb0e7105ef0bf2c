// Block forms: paragraphs, headings, lists, quotes, figures, divisions and the like.
#include <algorithm>
#include <cstdint>
#include <string>

#include "writers/html/escape.hpp"
#include "writers/html/flavor.hpp"
#include "writers/html/helpers/helpers.hpp"
#include "writers/html/render/guard.hpp"
#include "writers/html/render/state.hpp"

namespace brenk_writers::html {

using namespace std::string_view_literals;

namespace blocks_detail {

using namespace brenk_ast::ast;

inline constexpr std::string_view kUnchecked = "\xE2\x98\x90";  // U+2610 BALLOT BOX
inline constexpr std::string_view kChecked = "\xE2\x98\x92";    // U+2612 BALLOT BOX WITH X

// The comparison is exact, so a raw block whose format is "HTML" does not count and writes
// nothing.
bool is_html_format(std::string_view f) { return f == "html" || f == "html5" || f == "html4"; }

// The first block of a task item: Plain or Para starting with a ballot box and a Space.
const Inlines* task_inlines(const Blocks& item, bool* checked) {
  // Returns the inlines with the box and the Space still at positions 0 and 1, so a caller that
  // writes the text starts at 2. On nullptr *checked is left untouched. The box has to be a Str of
  // its own: one that holds the box and a letter makes no task item.
  if (item.empty()) return nullptr;
  const Inlines* content = nullptr;
  if (const auto* p = item[0].get_if<Plain>()) content = &p->content;
  else if (const auto* q = item[0].get_if<Para>()) content = &q->content;
  if (!content || content->size() < 2) return nullptr;
  const auto* str = (*content)[0].get_if<Str>();
  if (!str || !(*content)[1].is<Space>()) return nullptr;
  if (str->text == kUnchecked) *checked = false;
  else if (str->text == kChecked) *checked = true;
  else return nullptr;
  return content;
}

// The result is a complete attribute with a leading blank, or empty for the default style. The
// OrderedList case in block() cuts the declaration out of the style form by position, so the 8
// characters of ' style="' and the single closing quotation mark have to stay as they are.
std::string_view numbering_attribute(ListNumberStyle style, bool xhtml) {
  switch (style) {
    case ListNumberStyle::DefaultStyle: return "";
    case ListNumberStyle::Example:
    case ListNumberStyle::Decimal: return xhtml ? " style=\"list-style-type: decimal\"" : " type=\"1\"";
    case ListNumberStyle::LowerRoman: return xhtml ? " style=\"list-style-type: lower-roman\"" : " type=\"i\"";
    case ListNumberStyle::UpperRoman: return xhtml ? " style=\"list-style-type: upper-roman\"" : " type=\"I\"";
    case ListNumberStyle::LowerAlpha: return xhtml ? " style=\"list-style-type: lower-alpha\"" : " type=\"a\"";
    case ListNumberStyle::UpperAlpha: return xhtml ? " style=\"list-style-type: upper-alpha\"" : " type=\"A\"";
  }
  return "";
}

}  // namespace blocks_detail

using namespace blocks_detail;

// Quotes, list items, divisions and figures come back here for their content, so each such level
// of nesting passes through guard() again.
void State::blocks(std::string& out, const Blocks& bs) {
  guard([&] { blocks_range(out, bs.data(), bs.data() + bs.size()); });
}

// Puts a newline between blocks that wrote something. The newline is added before it is known
// whether the block writes anything, and taken back if not. With 20 characters in out, an empty
// Para makes mark 20 and start 21; the size is still 21 afterwards, so out shrinks to 20 and no
// blank line is left.
void State::blocks_range(std::string& out, const Block* first, const Block* last) {
  bool wrote = false;
  for (const Block* b = first; b != last; ++b) {
    std::size_t mark = out.size();
    if (wrote) out.push_back('\n');
    std::size_t start = out.size();
    block(out, *b);
    if (out.size() == start) out.resize(mark);
    else wrote = true;
  }
}

// Writes the li elements for both ordered and bullet lists. Each item is tested for a task box on
// its own, so a list may mix task items with ordinary ones.
void State::list_items(std::string& out, const std::vector<Blocks>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out.push_back('\n');
    const Blocks& item = items[i];
    out.append("<li>"sv);
    bool checked = false;
    if (const Inlines* content = task_inlines(item, &checked)) {
      // A Para keeps its paragraph tags around the box and the text; a Plain goes straight into
      // the li.
      bool para = item[0].is<Para>();
      if (para) out.append("<p>"sv);
      // XHTML 1.1 of EPUB 2 has no form controls: the box is a character there.
      const bool boxes = flavor == HtmlFlavor::Epub2;
      if (boxes) out.append(checked ? "\u2612 " : "\u2610 ");
      // XHTML 1.0 takes only the attribute's own name as the value of checked.
      else if (checked) out.append(flavor == HtmlFlavor::Html4 ? "<label><input type=\"checkbox\" checked=\"checked\" />"
                                                             : "<label><input type=\"checkbox\" checked=\"\" />");
      else out.append("<label><input type=\"checkbox\" />"sv);
      // Positions 0 and 1 are the ballot box and the Space, which the checkbox or the character
      // above has replaced.
      for (std::size_t k = 2; k < content->size(); ++k) inline_node(out, (*content)[k]);
      if (!boxes) out.append("</label>"sv);
      if (para) out.append("</p>"sv);
      // The first block is already written, so the rest of the item starts at 1.
      for (std::size_t k = 1; k < item.size(); ++k) {
        out.push_back('\n');
        block(out, item[k]);
      }
    } else {
      blocks(out, item);
    }
    out.append("</li>"sv);
  }
}

// Writes one block with no newline around it; the separators belong to the callers. A block with
// nothing to show leaves out at its old size, by which blocks_range() recognises it. The parameter
// must refer to the element inside its own list, not to a copy, because the quotation tests below
// compare addresses.
void State::block(std::string& out, const Block& b) {
  const bool xhtml = is_xhtml_family(flavor);
  std::visit(
      overloaded{
          [&](const Plain& x) {
            // XHTML 1.1 quotations hold blocks only: bare text there goes into a div.
            const bool bare = flavor == HtmlFlavor::Epub2 && quote_blocks && &b >= quote_blocks->data() &&
                              &b < quote_blocks->data() + quote_blocks->size() && !x.content.empty();
            // The address test holds only for the direct children of the innermost quotation. A
            // Plain in a list inside the quotation lies in another vector and gets no div.
            if (bare) out.append("<div>"sv);
            inlines(out, x.content);
            if (bare) out.append("</div>"sv);
          },
          [&](const Para& x) {
            // Writing nothing lets blocks_range() drop the separator too.
            if (x.content.empty()) return;
            out.append("<p>"sv);
            inlines(out, x.content);
            out.append("</p>"sv);
          },
          [&](const LineBlock& x) {
            out.append("<div class=\"line-block\">"sv);
            for (std::size_t i = 0; i < x.lines.size(); ++i) {
              // The break stands between lines, so there is none after the last.
              if (i) out.append("<br />\n"sv);
              inlines(out, x.lines[i]);
            }
            out.append("</div>"sv);
          },
          [&](const CodeBlock& x) { code_block(out, x); },
          [&](const RawBlock& x) {
            // Raw content meant for another format leaves no trace in the output.
            if (!is_html_format(x.format())) return;
            if (!is_xml_flavor(flavor)) {
              // Flavors that are not XML take the text as the author wrote it; the others get it
              // re-serialised for their dialect by raw_xml::block() below.
              protect_into(x.text(), out);
              return;
            }
            raw_xml::Options options;
            options.dialect = xml_dialect(flavor);
            options.blocks_only = flavor == HtmlFlavor::Epub2 && quote_blocks && &b >= quote_blocks->data() &&
                                  &b < quote_blocks->data() + quote_blocks->size();
            protect_into(raw_xml::block(x.text(), options), out);
          },
          [&](const BlockQuote& x) {
            const std::size_t start = out.size();
            out.append("<blockquote>\n"sv);
            // Quotations nest, so the outer pointer is kept and put back afterwards; the blocks
            // that follow in the outer quotation are tested against it again.
            const Blocks* outer = quote_blocks;
            quote_blocks = &x.content;
            // Marks the end of the opening tag, so that an unchanged size after blocks() means the
            // content wrote nothing.
            const std::size_t content = out.size();
            blocks(out, x.content);
            quote_blocks = outer;
            // XHTML 1.1 has no empty quotation: one with nothing to show is left out.
            if (flavor == HtmlFlavor::Epub2 && out.size() == content) {
              // Cuts back to before the opening tag. The quotation then counts as unwritten for
              // its parent as well, so an outer quotation that holds nothing but this one
              // disappears in the same way.
              out.resize(start);
              return;
            }
            out.append("\n</blockquote>"sv);
          },
          [&](const OrderedList& x) {
            out.append("<ol"sv);
            // XHTML 1.1 has no start attribute: the list's counter starts there instead.
            const bool counter = flavor == HtmlFlavor::Epub2 && x.list_attrs.start != 1;
            if (x.list_attrs.start != 1 && !counter) {
              out.append(" start=\""sv);
              out.append(std::to_string(x.list_attrs.start));
              out.push_back('"');
            }
            if (x.list_attrs.style == ListNumberStyle::Example) out.append(" class=\"example\""sv);
            std::string_view numbering = numbering_attribute(x.list_attrs.style, xhtml);
            if (counter) {
              // The numbering and the counter have to share one style attribute, because XML
              // allows an attribute only once per element. A start of 5 with lower-alpha gives
              // style="list-style-type: lower-alpha; counter-reset: list-item 4".
              std::string style = " style=\"";
              if (!numbering.empty()) {
                // Drops the 8 characters of ' style="' and the closing quotation mark, 9 in all.
                // This relies on numbering_attribute() having returned its style form, so
                // is_xhtml_family() has to hold for Epub2.
                style.append(numbering.substr(8, numbering.size() - 9));  // the declaration inside style="..."
                style.append("; "sv);
              }
              style.append("counter-reset: list-item "sv);
              const std::int64_t start = x.list_attrs.start;
              // Each item raises the counter before it is shown, so the reset value is one less
              // than the start. For INT64_MIN that subtraction would overflow, so the result is
              // written out as text.
              style.append(start == INT64_MIN ? std::string("-9223372036854775809") : std::to_string(start - 1));
              style.push_back('"');
              out.append(style);
            } else {
              out.append(numbering);
            }
            out.append(">\n"sv);
            list_items(out, x.items);
            out.append("\n</ol>"sv);
          },
          [&](const BulletList& x) {
            // all_of is true for an empty list, hence the separate test. One ordinary item is
            // enough to lose the class, though the task items still get their boxes from
            // list_items().
            bool all_tasks = !x.items.empty() && std::all_of(x.items.begin(), x.items.end(), [](const Blocks& item) {
              bool checked = false;
              return task_inlines(item, &checked) != nullptr;
            });
            out.append(all_tasks ? "<ul class=\"task-list\">\n" : "<ul>\n");
            list_items(out, x.items);
            out.append("\n</ul>"sv);
          },
          [&](const DefinitionList& x) {
            out.append("<dl>"sv);
            for (const auto& item : x.items) {
              out.append("\n<dt>"sv);
              inlines(out, item.term);
              out.append("</dt>"sv);
              // A term may have several definitions, each with its own dd, or none, which leaves
              // the dt alone.
              for (const auto& def : item.definitions) {
                out.append("\n<dd>\n"sv);
                blocks(out, def);
                out.append("\n</dd>"sv);
              }
            }
            out.append("\n</dl>"sv);
          },
          [&](const Header& x) {
            // Levels outside HTML's range are moved to its nearest end: 0 becomes h1 and 9 becomes
            // h6. This also keeps the level to the one digit that tag has room for.
            std::int64_t level = std::clamp<std::int64_t>(x.level, 1, 6);
            char tag[3] = {'h', static_cast<char>('0' + level), '\0'};
            out.push_back('<');
            out.append(tag, 2);
            if (xhtml) {
              helpers::render_attr_into(out, helpers::heading_attr_html4(*x.attr), true, flavor);
            } else {
              helpers::render_attr_into(out, *x.attr, true, flavor);
            }
            out.push_back('>');
            inlines(out, x.content);
            out.append("</"sv);
            out.append(tag, 2);
            out.push_back('>');
          },
          [&](const HorizontalRule&) { out.append("<hr />"sv); },
          [&](const TableBlock& x) { table(out, *x.table); },
          [&](const Figure& x) {
            const Caption& caption = *x.caption;
            // The XHTML flavors get div elements with classes in place of figure and figcaption.
            // In both forms a figure without a long caption has no caption element.
            if (!xhtml) {
              out.append("<figure"sv);
              helpers::render_attrs(out, *x.attr, flavor);
              out.append(">\n"sv);
              blocks(out, x.content);
              if (!caption.long_caption.empty()) {
                // A caption that is_implicit_figure() ties to the content is hidden from assistive
                // technology by aria-hidden.
                out.append(helpers::is_implicit_figure(caption, x.content) ? "\n<figcaption aria-hidden=\"true\">"
                                                                           : "\n<figcaption>");
                blocks(out, caption.long_caption);
                out.append("</figcaption>"sv);
              }
              out.append("\n</figure>"sv);
            } else {
              out.append("<div class=\"float\""sv);
              helpers::render_attr_into(out, *x.attr, false, flavor);
              out.append(">\n"sv);
              blocks(out, x.content);
              if (!caption.long_caption.empty()) {
                out.append("\n<div class=\"figcaption\">"sv);
                blocks(out, caption.long_caption);
                out.append("</div>"sv);
              }
              out.append("\n</div>"sv);
            }
          },
          [&](const Div& x) {
            const Attr& attr = *x.attr;
            if (flavor == HtmlFlavor::Epub3 &&
                std::find(attr.classes.begin(), attr.classes.end(), "section") != attr.classes.end()) {
              // The tree is const, so the class is removed from a copy. The element name now says
              // what the class said, and erase takes out every repetition of it; other flavors
              // keep the div and its class.
              Attr rest = attr;
              std::erase(rest.classes, std::string("section"));
              out.append("<section"sv);
              helpers::render_attr_into(out, rest, false, flavor);
              out.append(">\n"sv);
              blocks(out, x.content);
              out.append("\n</section>"sv);
              return;
            }
            out.append("<div"sv);
            helpers::render_attrs(out, attr, flavor);
            out.append(">\n"sv);
            blocks(out, x.content);
            out.append("\n</div>"sv);
          },
      },
      b.v);
}

}  // namespace brenk_writers::html
