// DocBook blocks: the block loop with its sections, and every block kind but tables.
#include <charconv>

#include "base/budget.hpp"
#include "base/saturating.hpp"
#include "base/stack/segment.hpp"
#include "highlight/grammar.hpp"
#include "highlight/highlighter.hpp"
#include "writers/common/dimensions.hpp"
#include "writers/common/xml_name.hpp"
#include "writers/docbook/renderer.hpp"
#include "writers/html/raw_xml.hpp"
#include "base/text/ascii.hpp"

namespace brenk_writers::docbook {

namespace block_detail {

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Decides whether a paragraph needs the literallayout form. A break inside a note does not count,
// since a note has blocks of its own; breaks in other inline containers do, because the last case
// recurses into their content.
bool has_line_break(const ast::Inlines& inlines) {
  return brenk_base::stack::grow([&] {
    for (const auto& node : inlines) {
      bool found = std::visit(ast::overloaded{
          [](const ast::LineBreak&) { return true; },
          [](const ast::Note&) { return false; },
          [](const ast::Str&) { return false; },
          [](const ast::Code&) { return false; },
          [](const ast::Math&) { return false; },
          [](const ast::RawInline& r) {
            // A raw HTML line break is written as a line break.
            std::string f = brenk_base::ascii::lower(r.format());
            return (f == "html" || f == "html5" || f == "html4") && html::raw_xml::is_line_break(r.text());
          },
          [](const ast::Space&) { return false; },
          [](const ast::SoftBreak&) { return false; },
          [](const auto& other) { return has_line_break(other.content); },
      }, node.v);
      if (found) return true;
    }
    return false;
  });
}

bool holds_table_or_figure(const ast::Blocks& blocks);

bool inlines_hold(const ast::Inlines& inlines) {
  return brenk_base::stack::grow([&] {
    for (const auto& node : inlines) {
      bool found = std::visit(ast::overloaded{
          [](const ast::Note& n) { return holds_table_or_figure(n.content); },
          [](const ast::Str&) { return false; },
          [](const ast::Code&) { return false; },
          [](const ast::Math&) { return false; },
          [](const ast::RawInline&) { return false; },
          [](const ast::Space&) { return false; },
          [](const ast::SoftBreak&) { return false; },
          [](const ast::LineBreak&) { return false; },
          [](const ast::Cite& c) { return inlines_hold(c.content); },
          [](const auto& other) { return inlines_hold(other.content); },
      }, node.v);
      if (found) return true;
    }
    return false;
  });
}

// Searches below the blocks, through quotes, divs, list items, terms and notes, and stops at the
// first hit. It and inlines_hold call each other, because a note inside a paragraph can hold a
// table. figure() uses the answer to choose between a figure element and loose content.
bool holds_table_or_figure(const ast::Blocks& blocks) {
  return brenk_base::stack::grow([&] {
    for (const auto& b : blocks) {
      bool found = std::visit(ast::overloaded{
          [](const ast::TableBlock&) { return true; },
          [](const ast::Figure&) { return true; },
          [](const ast::Plain& p) { return inlines_hold(p.content); },
          [](const ast::Para& p) { return inlines_hold(p.content); },
          [](const ast::Header& p) { return inlines_hold(p.content); },
          [](const ast::LineBlock& l) {
            for (const auto& line : l.lines)
              if (inlines_hold(line)) return true;
            return false;
          },
          [](const ast::BlockQuote& q) { return holds_table_or_figure(q.content); },
          [](const ast::Div& q) { return holds_table_or_figure(q.content); },
          [](const ast::BulletList& l) {
            for (const auto& item : l.items)
              if (holds_table_or_figure(item)) return true;
            return false;
          },
          [](const ast::OrderedList& l) {
            for (const auto& item : l.items)
              if (holds_table_or_figure(item)) return true;
            return false;
          },
          [](const ast::DefinitionList& l) {
            for (const auto& item : l.items) {
              if (inlines_hold(item.term)) return true;
              for (const auto& d : item.definitions)
                if (holds_table_or_figure(d)) return true;
            }
            return false;
          },
          [](const auto&) { return false; },
      }, b.v);
      if (found) return true;
    }
    return false;
  });
}

// Gives the attribute named key as text for an image's width or depth. The first match settles it:
// if its value does not parse, the result is nullopt even when a later attribute has the same
// name.
std::optional<std::string> dimension(const ast::Attr& attr, std::string_view key) {
  for (const auto& [k, v] : attr.attrs) {
    if (k != key) continue;
    auto parsed = common::dimensions::parse_dimension(v);
    if (!parsed) return std::nullopt;
    if (const auto* px = std::get_if<common::dimensions::Pixels>(&*parsed))
      return std::to_string(px->count) + "px";
    if (const auto* pc = std::get_if<common::dimensions::Percent>(&*parsed)) {
      char buf[64];
      auto res = std::to_chars(buf, buf + sizeof buf, pc->value);
      std::string s(buf, res.ptr);
      // A whole percentage gets a decimal part: 50 is written "50.0%", while 12.5 stays "12.5%".
      // The letters in the search keep the suffix off exponent forms such as 1e+30, and off inf
      // and nan.
      if (s.find_first_of(".en") == std::string::npos) s += ".0";
      return s + "%";
    }
    const auto& len = std::get<common::dimensions::Length>(*parsed);
    return common::dimensions::format_length_dimension(len.value, len.unit);
  }
  return std::nullopt;
}

void caption_block(const ast::Block& block, ast::Inlines& out);

void caption_blocks(const ast::Blocks& blocks, ast::Inlines& out, bool separate) {
  bool any = false;
  for (const auto& b : blocks) {
    if (separate && any) out.push_back(ast::LineBreak{});
    caption_block(b, out);
    any = true;
  }
}

// The flag any belongs to the caller and runs on through head, bodies and foot, so a break stands
// before every row but the first of the whole table. The cells of a row follow each other without
// one.
void caption_rows(const std::vector<ast::Row>& rows, ast::Inlines& out, bool& any) {
  for (const auto& row : rows) {
    if (any) out.push_back(ast::LineBreak{});
    any = true;
    for (const auto& cell : row.cells) caption_blocks(cell.content, out, true);
  }
}

// Flattens one block into inlines appended to out. Containers recurse through caption_blocks, code
// and raw blocks become their inline counterparts, and a nested figure gives only its content,
// without its own caption.
void caption_block(const ast::Block& block, ast::Inlines& out) {
  brenk_base::stack::grow([&] {
    std::visit(ast::overloaded{
        [&](const ast::Plain& p) { out.insert(out.end(), p.content.begin(), p.content.end()); },
        [&](const ast::Para& p) { out.insert(out.end(), p.content.begin(), p.content.end()); },
        [&](const ast::Header& p) { out.insert(out.end(), p.content.begin(), p.content.end()); },
        [&](const ast::LineBlock& l) {
          for (std::size_t i = 0; i < l.lines.size(); ++i) {
            if (i) out.push_back(ast::LineBreak{});
            out.insert(out.end(), l.lines[i].begin(), l.lines[i].end());
          }
        },
        [&](const ast::CodeBlock& c) { out.push_back(ast::Code(*c.attr, c.text)); },
        [&](const ast::RawBlock& r) { out.push_back(ast::RawInline(r.format(), r.text())); },
        [&](const ast::BlockQuote& q) { caption_blocks(q.content, out, true); },
        [&](const ast::Figure& q) { caption_blocks(q.content, out, true); },
        [&](const ast::Div& q) { caption_blocks(q.content, out, true); },
        [&](const ast::OrderedList& l) {
          for (const auto& item : l.items) caption_blocks(item, out, true);
        },
        [&](const ast::BulletList& l) {
          for (const auto& item : l.items) caption_blocks(item, out, true);
        },
        [&](const ast::DefinitionList& l) {
          for (const auto& item : l.items) {
            out.insert(out.end(), item.term.begin(), item.term.end());
            out.push_back(ast::Str{":"});
            out.push_back(ast::Space{});
            for (const auto& d : item.definitions) caption_blocks(d, out, true);
          }
        },
        [&](const ast::HorizontalRule&) {},
        [&](const ast::TableBlock& t) {
          bool any = false;
          caption_rows(t.table->head.rows, out, any);
          for (const auto& body : t.table->bodies) {
            caption_rows(body.head, out, any);
            caption_rows(body.body, out, any);
          }
          caption_rows(t.table->foot.rows, out, any);
        },
    }, block.v);
  });
}

}  // namespace block_detail

using namespace block_detail;

// A figure's title takes inlines, not blocks, so figure() passes its caption through here. Two
// paragraphs "a" and "b" become "a", a LineBreak and "b".
ast::Inlines caption_inlines(const ast::Blocks& blocks) {
  ast::Inlines out;
  caption_blocks(blocks, out, true);
  return out;
}

std::string Renderer::blocks(const ast::Blocks& list, std::size_t indent, bool plain_as_para,
                             bool sections) {
  return blocks_range(list.data(), list.data() + list.size(), indent, plain_as_para, sections);
}

// Renders one block to a string. An empty result can mean that the kind writes nothing here, as
// with Header and HorizontalRule, or that the budget is spent; a caller that must tell them apart
// asks spent().
std::string Renderer::block(const ast::Block& b, std::size_t indent, bool plain_as_para,
                            bool sections, bool first) {
  return brenk_base::stack::grow([&]() -> std::string {
    if (spent()) return {};
    return std::visit(ast::overloaded{
        [&](const ast::Plain& p) -> std::string {
          if (plain_as_para) return paragraph("", p.content, indent);
          return filled(p.content, indent, first);
        },
        [&](const ast::Para& p) { return paragraph("", p.content, indent); },
        [&](const ast::LineBlock& l) { return line_block(l, indent); },
        [&](const ast::CodeBlock& c) {
          // With ids_only set and reread_depth at 0, an empty listing takes the place of the code
          // and only its cost is charged. code_or_quote_into makes the same choice, so the two
          // have to change together.
          if (ids_only && reread_depth == 0) return left_out_code(c, indent);
          return code_block(c, indent);
        },
        [&](const ast::RawBlock& r) -> std::string {
          if (brenk_base::ascii::lower(r.format()) != "docbook") return {};
          std::string_view t = r.text();
          while (!t.empty() && t.back() == '\n') t.remove_suffix(1);
          if (t.empty()) return {};
          return indented(t, indent);
        },
        [&](const ast::BlockQuote& q) {
          return element(indent, "blockquote", "", filled_container(blocks(q.content, indent + 2, !meta_, false), indent + 2));
        },
        [&](const ast::BulletList& l) {
          std::string attrs;
          // Called in a statement of its own because it fills attrs: inside the call to element()
          // the order in which arguments are evaluated would not be fixed.
          const std::string_view name = list_attrs(b, attrs);
          return element(indent, name, attrs, list_items(l.items, indent + 2));
        },
        [&](const ast::OrderedList& l) {
          std::string attrs;
          const std::string_view name = list_attrs(b, attrs);
          return element(indent, name, attrs, list_items(l.items, indent + 2));
        },
        [&](const ast::DefinitionList& l) { return definition_list(l, indent); },
        [&](const ast::Header&) { return std::string(); },
        [&](const ast::HorizontalRule&) { return std::string(); },
        [&](const ast::TableBlock& t) {
          // The guard holds reread_depth for the whole of table(). That counter decides whether
          // code blocks inside the cells are written in full during an ids_only pass.
          Depth reread(reread_depth);
          return table(*t.table, indent);
        },
        [&](const ast::Figure& f) { return figure(f, indent); },
        [&](const ast::Div& d) { return div(d, indent, sections); },
    }, b.v);
  });
}

// Appends a code block or quotation straight to out, which spares a string and a copy for each
// nesting level. True means the block was dealt with, even if nothing was written because the
// budget is spent. False means out is untouched and the caller has to render the block another
// way, as for other kinds and for quotations at kInPlaceIndent or deeper.
bool Renderer::code_or_quote_into(std::string& out, const ast::Block& b, std::size_t indent) {
  if (const auto* c = b.get_if<ast::CodeBlock>()) {
    if (spent()) return true;
    if (ids_only && reread_depth == 0) out += left_out_code(*c, indent);
    else code_block_into(out, *c, indent);
    return true;
  }
  const auto* q = b.get_if<ast::BlockQuote>();
  if (!q || indent >= kInPlaceIndent) return false;
  brenk_base::stack::grow([&] {
    if (spent()) return;
    const std::size_t at = out.size();
    open_tag(out, indent, "blockquote", "");
    // Marks where the content begins: an unchanged size afterwards shows that nothing was written,
    // and close_element needs the same position.
    const std::size_t content_at = out.size();
    blocks_range_into(out, q->content.data(), q->content.data() + q->content.size(), indent + 2, !meta_, false);
    // Cuts out back to its length before the opening tag, so no half-written element stays. The
    // return leaves only the lambda; the function still answers true.
    if (spent()) {
      out.resize(at);
      return;
    }
    // A quotation may not be empty: one without content gets an empty para.
    if (out.size() == content_at) out += element(indent + 2, "para", "", "");
    close_element(out, content_at, indent, "blockquote");
  });
  return true;
}

// Fills attrs and returns the element name, a view of a literal that stays valid. The block has to
// be an OrderedList or a BulletList, because whatever is not ordered is read as a BulletList. Both
// block() and list_into() call this, which keeps their attributes alike. One loose item is enough
// to drop the compact spacing.
std::string_view Renderer::list_attrs(const ast::Block& b, std::string& attrs) {
  const auto* ordered = b.get_if<ast::OrderedList>();
  const std::vector<ast::Blocks>& items = ordered ? ordered->items : b.as<ast::BulletList>().items;
  if (ordered) {
    std::string_view numeration;
    switch (ordered->list_attrs.style) {
      case ast::ListNumberStyle::DefaultStyle: break;
      case ast::ListNumberStyle::Example:
      case ast::ListNumberStyle::Decimal: numeration = "arabic"; break;
      case ast::ListNumberStyle::LowerRoman: numeration = "lowerroman"; break;
      case ast::ListNumberStyle::UpperRoman: numeration = "upperroman"; break;
      case ast::ListNumberStyle::LowerAlpha: numeration = "loweralpha"; break;
      case ast::ListNumberStyle::UpperAlpha: numeration = "upperalpha"; break;
    }
    push_attribute(attrs, "numeration", numeration);
  }
  bool compact = true;
  for (const auto& item : items)
    if (!item_is_tight(item)) { compact = false; break; }
  if (compact) push_attribute(attrs, "spacing", "compact");
  if (ordered && ordered->list_attrs.start != 1)
    push_attribute(attrs, "startingnumber", std::to_string(ordered->list_attrs.start));
  return ordered ? "orderedlist" : "itemizedlist";
}

// Writes a list under the same contract as code_or_quote_into: true when the block was dealt with,
// false with out untouched for other kinds and from kInPlaceIndent on.
bool Renderer::list_into(std::string& out, const ast::Block& b, std::size_t indent) {
  const auto* bullets = b.get_if<ast::BulletList>();
  const auto* ordered = bullets ? nullptr : b.get_if<ast::OrderedList>();
  if ((!bullets && !ordered) || indent >= kInPlaceIndent) return false;
  brenk_base::stack::grow([&] {
    if (spent()) return;
    const std::vector<ast::Blocks>& items = bullets ? bullets->items : ordered->items;
    std::string attrs;
    const std::string_view name = list_attrs(b, attrs);
    const std::size_t at = out.size();
    open_tag(out, indent, name, attrs);
    const std::size_t items_at = out.size();
    list_items_into(out, items, indent + 2);
    if (spent()) {
      out.resize(at);
      return;
    }
    close_element(out, items_at, indent, name);
  });
  return true;
}

// False means that the block is no paragraph, is a Plain that is not to become one, or holds a
// line break; paragraph() is the method that writes such text as literallayout.
bool Renderer::paragraph_into(std::string& out, const ast::Block& b, std::size_t indent, bool plain_as_para) {
  const ast::Inlines* inlines = nullptr;
  if (const auto* p = b.get_if<ast::Para>()) inlines = &p->content;
  else if (const auto* q = plain_as_para ? b.get_if<ast::Plain>() : nullptr) inlines = &q->content;
  if (!inlines) return false;
  // A paragraph that can be left out holds no line break: it is left out before looking.
  if (!spent() && left_out_paragraph(out, *inlines, indent)) return true;
  // Once the budget is spent nothing is written, whichever way the paragraph would go.
  if (spent()) return true;
  // The streamed fill gives up, leaving no trace, on any line break, so it is tried first.
  if (streamed_para_into(out, *inlines, indent)) return true;
  if (has_line_break(*inlines)) return false;
  std::string text = laid_out(pieces(*inlines, indent + 2), indent + 2, true);
  indented_element_into(out, indent, "para", "", text, indent + 2);
  return true;
}

// Writes a filled para, or a literallayout if there is a line break, because a para does not keep
// line ends. The second form ignores the indent: its pieces are made for indent 0 and each line
// opens with kMarker, since spaces in a literallayout are shown as they stand.
std::string Renderer::paragraph(std::string_view attrs, const ast::Inlines& inlines, std::size_t indent) {
  if (!has_line_break(inlines)) {
    std::string text;
    if (!streamed(text, inlines, indent + 2)) text = laid_out(pieces(inlines, indent + 2), indent + 2, true);
    return indented_element(indent, "para", attrs, text, indent + 2);
  }
  std::string text;
  for (const auto& p : pieces(inlines, 0)) {
    switch (p.kind) {
      case Piece::Kind::Space:
      case Piece::Kind::SoftBreak: text += ' '; break;
      case Piece::Kind::LineBreak: text += '\n'; text += kMarker; break;
      case Piece::Kind::Text: {
        // A text piece can hold line feeds of its own. Its first part continues the current line;
        // each later part loses its leading spaces and gets one kMarker, unless it brings its own.
        // A part made only of spaces shrinks to the marker.
        std::string_view t = p.content;
        auto nl = t.find('\n');
        if (nl == std::string_view::npos) {
          text += t;
          break;
        }
        text += t.substr(0, nl);
        std::size_t pos = nl + 1;
        while (true) {
          auto next = t.find('\n', pos);
          std::string_view line = t.substr(pos, next == std::string_view::npos ? next : next - pos);
          auto k = line.find_first_not_of(' ');
          text += '\n';
          if (k == std::string_view::npos) text += kMarker;
          else if (line[k] == kMarker) text += line.substr(k);
          else {
            text += kMarker;
            text += line.substr(k);
          }
          if (next == std::string_view::npos) break;
          pos = next + 1;
        }
        break;
      }
    }
  }
  std::string out(1, kMarker);
  out += "<literallayout";
  out += attrs;
  out += '>';
  out += text;
  out += "</literallayout>";
  return out;
}

// An item is tight when it is empty, starts with a Plain, or consists of a single list whose items
// are all tight. A Plain followed by further blocks is still tight, because the size is looked at
// only afterwards.
bool Renderer::item_is_tight(const ast::Blocks& item) {
  if (item.empty() || item.front().is<ast::Plain>()) return true;
  if (item.size() != 1) return false;
  const ast::Block& only = item.front();
  const std::vector<ast::Blocks>* items = nullptr;
  if (const auto* l = only.get_if<ast::BulletList>()) items = &l->items;
  else if (const auto* o = only.get_if<ast::OrderedList>()) items = &o->items;
  if (!items) return false;
  // Each enclosing list asks about the lists below it, so answers are kept and deep nesting is not
  // walked again from every level. The key is the block's address, which is good only while the
  // document stays in place in memory.
  auto found = tight_.find(&only);
  if (found != tight_.end()) return found->second;
  bool tight = brenk_base::stack::grow([&] {
    for (const auto& sub : *items)
      if (!item_is_tight(sub)) return false;
    return true;
  });
  tight_.emplace(&only, tight);
  return tight;
}

std::string Renderer::list_items(const std::vector<ast::Blocks>& items, std::size_t indent) {
  std::string out;
  for (const auto& item : items) {
    if (spent()) return {};
    if (!out.empty()) out += '\n';
    element_into(out, indent, "listitem", "", {filled_container(blocks(item, indent + 2, true, false), indent + 2)});
  }
  return out;
}

// In-place form of list_items. The size at entry, not an empty out, tells whether a separating
// line feed is due, because out can already hold text from before the list.
void Renderer::list_items_into(std::string& out, const std::vector<ast::Blocks>& items, std::size_t indent) {
  const std::size_t base = out.size();
  for (const auto& item : items) {
    if (spent()) break;
    if (out.size() != base) out += '\n';
    const std::size_t at = out.size();
    open_tag(out, indent, "listitem", "");
    const std::size_t content_at = out.size();
    blocks_range_into(out, item.data(), item.data() + item.size(), indent + 2, true, false);
    if (spent()) {
      out.resize(at);
      break;
    }
    // An item may not be empty: one without content gets an empty para.
    if (out.size() == content_at) out += element(indent + 2, "para", "", "");
    close_element(out, content_at, indent, "listitem");
  }
  // What is written once the budget is spent is never used.
  if (spent()) out.resize(base);
}

// A varlistentry takes one listitem, so all definitions of a term are joined inside it. The
// spacing is compact only if every definition of every term is tight. Each nesting step adds two
// spaces: entries at indent + 2, term and listitem at + 4, their content at + 6.
std::string Renderer::definition_list(const ast::DefinitionList& list, std::size_t indent) {
  std::string attrs;
  bool compact = true;
  for (const auto& item : list.items)
    for (const auto& d : item.definitions)
      if (!item_is_tight(d)) compact = false;
  if (compact) push_attribute(attrs, "spacing", "compact");
  std::string entries;
  for (const auto& item : list.items) {
    if (spent()) return {};
    std::string defs;
    for (const auto& d : item.definitions) {
      std::string text = blocks(d, indent + 6, true, false);
      if (text.empty()) continue;
      if (!defs.empty() && defs.back() != '\n') defs += '\n';
      defs += text;
    }
    if (spent()) return {};
    std::string content = element(indent + 4, "term", "", filled(item.term, indent + 6, true));
    content += '\n';
    content += element(indent + 4, "listitem", "", filled_container(defs, indent + 6));
    if (!entries.empty()) entries += '\n';
    element_into(entries, indent + 2, "varlistentry", "", {content});
  }
  return element(indent, "variablelist", attrs, entries);
}

// Collects the output lines as lists of pieces, then fills each line on its own and joins them
// with line feeds. The tags go in as pieces of the first and last line, so they pass through the
// fill together with the text.
std::string Renderer::line_block(const ast::LineBlock& lb, std::size_t indent) {
  std::vector<Pieces> lines(1);
  lines.back().push_back(Piece::text("<literallayout>"));
  bool taken = false;
  for (const auto& source : lb.lines) {
    Pieces ps = pieces(source, indent);
    bool any = false;
    for (const auto& p : ps)
      if (p.kind != Piece::Kind::Text || !p.content.empty()) { any = true; break; }
    if (!any) continue;
    if (taken) {
      // A new line opens only when the last one shows something. If "a" ends in a LineBreak and
      // "b" follows, the break has already opened an empty line and "b" goes there: two lines, not
      // three.
      bool visible = false;
      for (const auto& p : lines.back())
        if (p.kind == Piece::Kind::Text && p.content.find_first_not_of(" \t\n") != std::string::npos)
          visible = true;
      if (visible) lines.emplace_back();
    }
    taken = true;
    for (auto& p : ps) {
      if (p.kind == Piece::Kind::LineBreak) lines.emplace_back();
      else lines.back().push_back(std::move(p));
    }
  }
  lines.back().push_back(Piece::text("</literallayout>"));
  std::size_t width = common::fill::kUnlimited;
  // The comparison comes before the subtraction, so an indent beyond width_ cannot produce a
  // nonsensical width: width 72 at indent 4 leaves 68 columns, width 4 at indent 10 leaves 1.
  if (wrap_ == brenk_core::WrapMode::Auto) width = width_ > indent + 1 ? width_ - indent : 1;
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    std::string line;
    common::fill::LineSink sink(line);
    common::fill::fill_pieces(lines[i], sink, width, 0, wrap_ == brenk_core::WrapMode::Preserve, false);
    text += line;
  }
  return indented(text, indent);
}

// Takes the first class that names a language and returns an empty view if there is none. The
// result may point into classes or into own, so both have to outlive it.
std::string_view Renderer::code_language(const std::vector<std::string>& classes, std::string& own) {
  auto& reg = shared_registry_ ? *shared_registry_ : registry_;
  for (const auto& cls : classes) {
    if (auto def = reg.resolve(cls)) {
      // A class that equals the grammar's name apart from case is kept as written; an alias gives
      // way to the grammar's name in lower case.
      if (ascii_iequal(def->name, cls)) return cls;
      own = brenk_base::ascii::lower(def->name);
      return own;
    }
    if (ascii_iequal(cls, "py") || ascii_iequal(cls, "python")) return "python";
  }
  return {};
}

std::string Renderer::code_block(const ast::CodeBlock& code, std::size_t indent) {
  std::string out;
  code_block_into(out, code, indent);
  return out;
}

// Only the opening tag is indented. Each line after it starts with kMarker and no indent, because
// spaces in a programlisting are part of the code shown.
void Renderer::code_block_into(std::string& out, const ast::CodeBlock& code, std::size_t indent) {
  std::string own;
  std::string attrs;
  push_attribute(attrs, "language", code_language(code.attr->classes, own));
  std::string body = escaped(code.text);
  if (!body.empty() && body.back() != '\n') body += '\n';
  // The closing tag joins the body before the loop, so its line is marked like the others and,
  // holding no line feed, ends the loop. The text "a", line feed, "b" gives three marked lines,
  // the last with the tag.
  body += "</programlisting>";
  out.append(indent, ' ');
  out += "<programlisting";
  out += attrs;
  out += ">\n";
  std::size_t pos = 0;
  while (true) {
    auto nl = body.find('\n', pos);
    out += kMarker;
    if (nl == std::string::npos) {
      out.append(body, pos, std::string::npos);
      break;
    }
    out.append(body, pos, nl + 1 - pos);
    pos = nl + 1;
  }
}

// Writes an empty listing, which still counts as content for the element around it, and charges
// the budget for the code that was not written.
std::string Renderer::left_out_code(const ast::CodeBlock& code, std::size_t indent) {
  std::string own;
  std::string attrs;
  push_attribute(attrs, "language", code_language(code.attr->classes, own));
  // Each byte of the text escapes to six at most and may end a line, which adds a marker; the
  // tags and the indent come once.
  using brenk_base::saturating_add;
  using brenk_base::saturating_mul;
  // For 100 bytes without attributes at indent 2 this gives 1600 + 0 + 4 + 64 = 1668, and at
  // range_depth 3 the charge is 5004. Saturating steps keep a huge text from wrapping round to a
  // small charge.
  const std::size_t whole =
      saturating_add(saturating_mul(code.text.size(), 16), saturating_add(attrs.size(), saturating_add(2 * indent, 64)));
  brenk_base::budget::charge(saturating_mul(whole, range_depth));
  std::string out(indent, ' ');
  out += "<programlisting></programlisting>";
  return out;
}

std::string Renderer::image_data(const ast::Attr& attr, const ast::Target& target, std::size_t indent) {
  std::string attrs;
  push_pointer(attrs, "fileref", common::xml_name::encode_uri(target.url, false));
  push_id(attrs, attr.id);
  push_role(attrs, attr.classes);
  if (auto w = dimension(attr, "width")) push_attribute(attrs, "width", *w);
  // The height goes out as "depth", which is DocBook's name for it.
  if (auto h = dimension(attr, "height")) push_attribute(attrs, "depth", *h);
  std::string out(indent, ' ');
  out += "<imagedata";
  out += attrs;
  out += " />";
  return out;
}

std::string Renderer::figure(const ast::Figure& fig, std::size_t indent) {
  const ast::Blocks& caption = fig.caption->long_caption;
  // Content with a table or another figure inside gets no figure element. An anchor carries the
  // id, and content and caption follow as siblings at the same indent, with empty parts skipped.
  if (holds_table_or_figure(fig.content)) {
    std::string out;
    auto add = [&](std::string part) {
      if (part.empty()) return;
      if (!out.empty()) out += '\n';
      out += part;
    };
    std::string attrs;
    push_id(attrs, fig.attr->id);
    if (!attrs.empty()) add(std::string(indent, ' ') + "<anchor" + attrs + " />");
    add(blocks(fig.content, indent, true, false));
    add(blocks(caption, indent, true, false));
    return out;
  }
  std::string content;
  const ast::Image* image = nullptr;
  // Only a figure made of one Plain that holds one Image and nothing else becomes a mediaobject,
  // with the image's own text as textobject. Other content is rendered as ordinary blocks.
  if (fig.content.size() == 1)
    if (const auto* p = fig.content.front().get_if<ast::Plain>(); p && p->content.size() == 1)
      image = p->content.front().get_if<ast::Image>();
  if (image) {
    content = element(indent + 4, "imageobject", "", image_data(image->attr(), image->target(), indent + 6));
    if (!image->content.empty()) {
      content += '\n';
      content += enclosed_pieces("<textobject><phrase>", pieces(image->content, indent + 4),
                                 "</phrase></textobject>", indent + 4);
    }
    content = element(indent + 2, "mediaobject", "", content);
  } else {
    content = blocks(fig.content, indent + 2, !meta_, false);
  }
  // Without content no figure is written, not even its caption.
  if (content.empty()) return {};
  std::string inner = inline_element(caption_inlines(caption), indent + 2);
  inner += '\n';
  inner += content;
  return element(indent, "figure", "", inner);
}

// Handles three cases: an admonition, chosen by the first class alone and with its case respected;
// a single Para whose div has an id, which moves onto the para; and other divs, whose content is
// written at the same indent without an element of its own.
std::string Renderer::div(const ast::Div& d, std::size_t indent, bool sections) {
  const ast::Attr& attr = *d.attr;
  static constexpr std::string_view kAdmonitions[] = {"caution", "danger", "important", "note", "tip", "warning"};
  if (!attr.classes.empty()) {
    for (auto name : kAdmonitions) {
      if (attr.classes.front() != name) continue;
      std::string attrs;
      push_id(attrs, attr.id);
      std::string title;
      const ast::Block* begin = d.content.data();
      const ast::Block* end = begin + d.content.size();
      const ast::Div* title_div = nullptr;
      if (begin != end)
        if (const auto* t = begin->get_if<ast::Div>();
            t && t->attr->classes.size() == 1 && t->attr->classes.front() == "title")
          title_div = t;
      // Rendered before the title although it follows it in the output. If the budget is spent by
      // then, the title is not rendered at all.
      std::string body = blocks_range(title_div ? begin + 1 : begin, end, indent + 2, true, sections);
      if (spent()) return {};
      if (title_div) {
        {
          const ast::Div* t = title_div;
          if (t->content.empty()) {
            title = enclosed_pieces("<title>", {}, "</title>", indent + 2);
          } else if (t->content.size() == 1 && (t->content.front().is<ast::Plain>() || t->content.front().is<ast::Para>())) {
            const auto& f = t->content.front();
            const ast::Inlines& inl = f.is<ast::Plain>() ? f.as<ast::Plain>().content : f.as<ast::Para>().content;
            title = enclosed_pieces("<title>", pieces(inl, indent + 2), "</title>", indent + 2);
          } else {
            // A title made of several blocks, or of one that is no paragraph, is rendered as
            // blocks and put inside the title tags as text. Markers and leading spaces are taken
            // out first, because the text no longer starts its own lines there.
            std::string text;
            {
              Depth reread(reread_depth);
              text = blocks(t->content, indent + 2, true, false);
            }
            std::string clean;
            for (char c : text)
              if (c != kMarker) clean += c;
            auto k = clean.find_first_not_of(' ');
            title = std::string(indent + 2, ' ') + "<title>" +
                    (k == std::string::npos ? std::string() : clean.substr(k)) + "</title>";
          }
        }
      }
      std::string content = title;
      if (!content.empty() && !body.empty()) content += '\n';
      content += body;
      return element(indent, name, attrs, content);
    }
  }
  if (!attr.id.empty() && d.content.size() == 1 && d.content.front().is<ast::Para>()) {
    std::string attrs;
    push_id(attrs, attr.id);
    return paragraph(attrs, d.content.front().as<ast::Para>().content, indent);
  }
  std::string out;
  if (!attr.id.empty()) {
    std::string attrs;
    push_id(attrs, attr.id);
    // Having no element to put the id on, the div leaves an anchor in front of its content, so
    // references to it still have a target.
    if (!attrs.empty()) out = std::string(indent, ' ') + "<anchor" + attrs + " />";
  }
  std::string body = blocks(d.content, indent, true, sections);
  if (!body.empty()) {
    if (!out.empty()) out += '\n';
    out += body;
  }
  return out;
}

}  // namespace brenk_writers::docbook
