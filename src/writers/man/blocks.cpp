// Blocks as man macros: paragraphs, lists, definition lists, code, quotes and tbl tables.
#include <cstdio>

#include "base/budget.hpp"
#include "base/stack/segment.hpp"
#include "writers/common/body_rows.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/common/row_span_grid.hpp"
#include "writers/man/state.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::man {

namespace block_detail {

// Renders block nodes as man macros, appended to one output string. The block method picks the
// macros for a node, and containers send their children back through block_refs, which puts one
// newline between siblings and takes it back when a block writes nothing. The after_header flag
// travels down with the calls and keeps a paragraph from opening with .PP where a heading or item
// tag has already begun it. Running text goes through fill_inlines, while text that sits on a
// macro's line or forms a tag goes through inline_run. The table method sets in_table_cell while
// it renders a cell, and the link code reads it.
constexpr std::string_view kParagraphBreak = "\n.PD 0\n.P\n.PD\n";
constexpr std::size_t kEmptyCellBytes = 6;  // "T{\nT}" and its separator

// The result points into the block, which must outlive it. It is null for any block other than
// Plain and Para, and the callers pass over those.
const ast::Inlines* text_of(const ast::Block& b) {
  if (const auto* p = b.get_if<ast::Plain>()) return &p->content;
  if (const auto* p = b.get_if<ast::Para>()) return &p->content;
  return nullptr;
}

// A line of cell text that starts with "T}" would end the cell early.
std::string protect_cell(std::string_view content) {
  std::string out;
  out.reserve(content.size());
  std::size_t start = 0;
  while (true) {
    std::size_t nl = content.find('\n', start);
    std::string_view line = content.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // The escape \& prints nothing, so a line "T}x" becomes "\&T}x" and still shows as "T}x"
    // without closing the cell.
    if (line.substr(0, 2) == "T}") out += "\\&";
    out += line;
    if (nl == std::string_view::npos) break;
    out += '\n';
    start = nl + 1;
  }
  return out;
}

}  // namespace block_detail

using namespace block_detail;

void State::blocks(std::string& out, const ast::Blocks& list, bool after_header) {
  std::vector<const ast::Block*> refs;
  refs.reserve(list.size());
  for (const auto& b : list) refs.push_back(&b);
  block_refs(out, refs, after_header);
}

// Takes pointers so that callers can render part of an item, or the blocks of several definitions
// together, without copying nodes.
void State::block_refs(std::string& out, const std::vector<const ast::Block*>& list, bool after_header) {
  bool any = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (brenk_base::budget::exhausted()) return;
    const std::size_t before = out.size();
    if (any) out += '\n';
    const std::size_t mark = out.size();
    block(out, *list[i], after_header);
    // With "a" already written, the separator makes the size 2. If the block then adds nothing,
    // the size still equals mark and out shrinks back to 1, so silent blocks leave no blank line.
    // A blank line in roff input would show as vertical space.
    if (out.size() == mark) {
      out.resize(before);
    } else {
      any = true;
      // What follows a heading line needs no paragraph request of its own; blocks that write
      // nothing (raw blocks of other formats, comments) do not come between.
      after_header = list[i]->is<ast::Header>();
    }
  }
}

std::string State::blocks(const ast::Blocks& list, bool after_header) {
  std::string out;
  blocks(out, list, after_header);
  return out;
}

// The first block of an item or definition, on the next line when it renders anything.
void State::append_first(std::string& out, const ast::Block& first) {
  const std::size_t before = out.size();
  out += '\n';
  // The flag is true because the text belongs to the .IP or .TP just written. A .PP here would end
  // that item and lose its indent.
  block(out, first, true);
  if (out.size() == before + 1) out.resize(before);
}

// The first block follows the .IP line directly. Later blocks are wrapped in .RS and .RE with the
// given indent, so that their own macros stay inside the item.
void State::list_item(std::string& out, std::string_view marker, bool quoted, unsigned indent,
                      const ast::Blocks& items) {
  // Escapes count as what they print: "\(bu" is one column and gives 2, while "10." gives 4.
  const std::size_t w = visible_width(marker) + 1;
  out += ".IP ";
  // Ordered markers can be padded with leading blanks, and without quotes roff would drop those
  // blanks when it splits the arguments.
  if (quoted) out += '"';
  out += marker;
  if (quoted) out += '"';
  out += ' ';
  out += std::to_string(w);
  if (items.empty()) return;
  append_first(out, items.front());
  if (items.size() > 1) {
    out += "\n.RS " + std::to_string(indent) + "\n";
    std::vector<const ast::Block*> rest;
    for (std::size_t i = 1; i < items.size(); ++i) rest.push_back(&items[i]);
    block_refs(out, rest);
    out += "\n.RE";
  }
}

// Head, body and foot rows are gathered into one list before anything is written. A table of 1000
// rows and 50 columns is estimated at 1000 * 50 * 6 = 300000 bytes of padding. When the estimate
// does not fit, out is left untouched and block_refs removes the separator.
void State::table(std::string& out, const ast::Table& t, bool after_header) {
  const std::size_t ncols = t.col_specs.size();
  std::vector<const ast::Row*> rows;
  for (const auto& r : t.head.rows) rows.push_back(&r);
  for (const auto* r : common::tables::body_rows(t.bodies)) rows.push_back(r);
  for (const auto& r : t.foot.rows) rows.push_back(&r);
  // Every row is padded to the column count: refuse tables whose padding alone is too large.
  if (!common::output_fits(brenk_base::saturating_mul(brenk_base::saturating_mul(rows.size(), ncols), kEmptyCellBytes))) return;

  if (!after_header) out += ".PP\n";
  std::string caption;
  bool first = true;
  for (const auto& b : t.caption.long_caption) {
    const ast::Inlines* inl = text_of(b);
    if (!inl) continue;
    if (!first) caption += kParagraphBreak;
    // Sentence breaks are off here, so a caption starts a new line only at the column limit,
    // unlike a paragraph.
    caption += fill(fragments(*inl, Font{}), columns, false, wrap);
    first = false;
  }
  if (!caption.empty()) out += caption + "\n";
  // The cell separator is "@". Document text cannot split a cell with it, because escape_text
  // writes that character as "\(at".
  out += ".TS\ntab(@);\n";
  // Once one column states a width, each column gets a w(...) entry, with 0.0 for those that have
  // none.
  bool widths = false;
  for (const auto& spec : t.col_specs)
    if (spec.width.width) widths = true;
  for (std::size_t i = 0; i < ncols; ++i) {
    if (i) out += ' ';
    const auto& spec = t.col_specs[i];
    out += spec.align == ast::Alignment::AlignRight ? 'r' : spec.align == ast::Alignment::AlignCenter ? 'c' : 'l';
    if (widths) {
      char buf[64];
      // Widths are fractions of a 70n line, so 0.25 becomes w(17.5n).
      std::snprintf(buf, sizeof buf, "w(%.1fn)", spec.width.width ? *spec.width.width * 70 : 0.0);
      out += buf;
    }
  }
  out += ".\n";
  common::tables::RowSpanGrid grid(ncols);
  std::vector<common::tables::GridSlot> slots;
  const std::size_t head_rows = t.head.rows.size();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (brenk_base::budget::exhausted()) return;
    grid.place_slots_into(rows[r]->cells, slots);
    std::size_t written = 0;
    for (const auto& slot : slots) {
      if (written++) out += '@';
      std::string content;
      if (!slot.covered()) {
        // The old value is kept because a cell can itself hold a table. Resetting to false after
        // the inner table would let later links in the outer cell use macros.
        const bool outer = in_table_cell;
        in_table_cell = true;
        content = blocks(slot.cell->content);
        in_table_cell = outer;
      }
      out += "T{\n";
      if (!content.empty()) {
        const ast::Inlines* inl = slot.cell->content.size() == 1 ? text_of(slot.cell->content[0]) : nullptr;
        // Filling drops a space at the start of a line, so a cell that begins with one gets it
        // back as an unbreakable space.
        if (inl && !inl->empty() && inl->front().is<ast::Space>()) out += "\\ ";
        out += protect_cell(content);
        out += '\n';
      }
      out += "T}";
    }
    // With one slot written and three columns, two more empty cells follow, each led by "@". A row
    // with no slots starts with a bare cell, so the separators still number one less than the
    // columns.
    for (; written < ncols; ++written) out += written ? "@T{\nT}" : "T{\nT}";
    out += '\n';
    if (r == 0 && head_rows > 0) out += "_\n";
  }
  out += ".TE";
}

void State::block(std::string& out, const ast::Block& node, bool after_header) {
  // Nested quotes, lists and divs recurse through this call, so the visit runs inside stack::grow.
  brenk_base::stack::grow([&] {
    std::visit(
        ast::overloaded{
            [&](const ast::Plain& x) { out += fill_inlines(x.content); },
            [&](const ast::Para& x) {
              // A paragraph with no text writes nothing: a lone .PP is an empty paragraph that
              // man page checkers report and formatters skip.
              std::string f = fill_inlines(x.content);
              if (after_header || f.empty()) out += f;
              else out += ".PP\n" + f;
            },
            [&](const ast::LineBlock& x) {
              if (!after_header) out += ".PP\n";
              for (std::size_t i = 0; i < x.lines.size(); ++i) {
                // The break sets the paragraph distance to 0, starts a paragraph and restores the
                // default distance, so the next line begins without a vertical gap.
                if (i) out += kParagraphBreak;
                out += inline_run(x.lines[i]);
              }
            },
            [&](const ast::CodeBlock& x) {
              std::string_view code = x.text;
              while (!code.empty() && code.back() == '\n') code.remove_suffix(1);
              out += ".IP\n.EX";
              if (!code.empty()) {
                std::size_t start = 0;
                while (true) {
                  std::size_t nl = code.find('\n', start);
                  out += '\n';
                  // The order matters: text is escaped first and the line start guarded second, or
                  // the backslash of the added "\&" would itself be escaped. A code line ".TH"
                  // comes out as "\&.TH".
                  out += escape_line_start(escape_text(code.substr(start, nl == std::string_view::npos ? nl : nl - start)));
                  if (nl == std::string_view::npos) break;
                  start = nl + 1;
                }
              }
              out += "\n.EE";
            },
            [&](const ast::RawBlock& x) {
              if (x.format() != "man") return;
              std::string_view t = x.text();
              while (!t.empty() && t.back() == '\n') t.remove_suffix(1);
              out += t;
            },
            [&](const ast::BlockQuote& x) {
              out += ".RS\n";
              blocks(out, x.content);
              out += "\n.RE";
            },
            [&](const ast::OrderedList& x) {
              auto markers = ordered_markers(x.list_attrs, x.items.size());
              for (std::size_t i = 0; i < x.items.size(); ++i) {
                if (brenk_base::budget::exhausted()) return;
                if (i) out += '\n';
                list_item(out, markers[i], true, 4, x.items[i]);
              }
            },
            [&](const ast::BulletList& x) {
              for (std::size_t i = 0; i < x.items.size(); ++i) {
                if (brenk_base::budget::exhausted()) return;
                if (i) out += '\n';
                list_item(out, "\\(bu", false, 2, x.items[i]);
              }
            },
            [&](const ast::DefinitionList& x) {
              for (std::size_t i = 0; i < x.items.size(); ++i) {
                if (brenk_base::budget::exhausted()) return;
                const auto& item = x.items[i];
                if (i) out += '\n';
                out += ".TP\n" + inline_run(item.term);
                // The blocks of all definitions of a term form one list. The first goes right
                // below the tag and the rest go into one .RS group, so two definitions of one
                // paragraph each put the second in that group.
                std::vector<const ast::Block*> all;
                for (const auto& d : item.definitions)
                  for (const auto& b : d) all.push_back(&b);
                if (all.empty()) continue;
                append_first(out, *all.front());
                if (all.size() > 1) {
                  out += "\n.RS\n";
                  all.erase(all.begin());
                  block_refs(out, all);
                  out += "\n.RE";
                }
              }
            },
            [&](const ast::Header& x) {
              // Man pages have two heading macros here: level 2 and anything deeper share .SS.
              out += x.level >= 2 ? ".SS " : ".SH ";
              out += inline_run(x.content);
            },
            [&](const ast::HorizontalRule&) { out += after_header ? "   *   *   *   *   *" : ".PP\n   *   *   *   *   *"; },
            [&](const ast::TableBlock& x) { table(out, *x.table, after_header); },
            [&](const ast::Figure& x) {
              // The caption needs a newline before it only if the figure's content wrote
              // something, which a comparison with this size tells.
              const std::size_t start = out.size();
              blocks(out, x.content, after_header);
              ast::Inlines caption;
              for (const auto& b : x.caption->long_caption)
                if (const ast::Inlines* inl = text_of(b)) caption.insert(caption.end(), inl->begin(), inl->end());
              std::string text = fill_inlines(caption);
              if (text.empty()) return;
              if (out.size() != start) out += '\n';
              out += text;
            },
            [&](const ast::Div& x) { blocks(out, x.content, after_header); },
        },
        node.v);
  });
}

}  // namespace brenk_writers::man
