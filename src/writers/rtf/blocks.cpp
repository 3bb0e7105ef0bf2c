// Blocks as RTF paragraph groups: lists with markers, quotes, headings, code, tables.
#include <cmath>
#include <limits>

#include "base/budget.hpp"
#include "base/stack/segment.hpp"
#include "writers/common/body_rows.hpp"
#include "writers/common/lists.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/common/raw.hpp"
#include "writers/rtf/state.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::rtf {

namespace block_detail {

// Appends blocks to one output string as RTF groups. State::block dispatches on the node type and
// recurses through blocks, list_item and table, while the indent, alignment, table flag and list
// depth live in State and are put back by the code that changes them. open_paragraph turns those
// fields into control words, so they must be set before it runs. A list marker is not written by
// list_item itself: it waits in pending_marker for the next paragraph to open. The budget is
// checked between siblings and rows, where stopping leaves no group half written.
constexpr std::int64_t kTextWidthTwips = 8640;  // six inches
constexpr std::size_t kCellBytes = 24;          // "\cellx" with its number and "{\cell}" per column

// Saturates instead of overflowing, so very deep nesting cannot wrap the indent. Overflow needs
// both operands to have the same sign, hence the sign of b alone picks the limit.
std::int32_t add_indent(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<std::int32_t>::max()
                                                     : std::numeric_limits<std::int32_t>::min();
  return r;
}

std::string_view align_word(ast::Alignment a) {
  switch (a) {
    case ast::Alignment::AlignRight: return "\\qr";
    case ast::Alignment::AlignCenter: return "\\qc";
    default: return "\\ql";
  }
}

// Flattens a caption to one inline list with a LineBreak between paragraphs. The any flag is
// shared with the recursion, so a break is also added across a Div border: Para A followed by a
// Div holding Para B gives A, LineBreak, B. Block kinds other than Plain, Para and Div add
// nothing.
void caption_inlines(const ast::Blocks& blocks, ast::Inlines& out, bool& any) {
  for (const auto& b : blocks) {
    const ast::Inlines* inl = nullptr;
    if (const auto* p = b.get_if<ast::Plain>()) inl = &p->content;
    else if (const auto* p2 = b.get_if<ast::Para>()) inl = &p2->content;
    else if (const auto* d = b.get_if<ast::Div>()) {
      caption_inlines(d->content, out, any);
      continue;
    }
    if (!inl) continue;
    if (any) out.push_back(ast::LineBreak{});
    out.insert(out.end(), inl->begin(), inl->end());
    any = true;
  }
}

// Returns right edges measured from the table's left side, not widths. Widths 0.25 and 0.75 give
// 2160 and 8640; three columns without widths share the line equally and give 2880, 5760 and 8640.
// Rounding the running sum, not each width, keeps rounding errors from adding up.
std::vector<std::int64_t> boundaries(const ast::Table& t) {
  const std::size_t n = t.col_specs.size();
  double sum = 0;
  for (const auto& c : t.col_specs) sum += c.width.width.value_or(0.0);
  std::vector<std::int64_t> out;
  double running = 0;
  for (const auto& c : t.col_specs) {
    running += sum > 0 ? c.width.width.value_or(0.0) : 1.0 / static_cast<double>(n);
    double v = std::round(running * static_cast<double>(kTextWidthTwips));
    std::int64_t b;
    // Casting NaN or an out-of-range double to an integer is undefined behaviour, so these cases
    // are settled before the cast. The bound 9.2e18 lies just below the 64-bit maximum.
    if (std::isnan(v)) b = 0;
    else if (v >= 9.2e18) b = std::numeric_limits<std::int64_t>::max();
    else if (v <= -9.2e18) b = std::numeric_limits<std::int64_t>::min();
    else b = static_cast<std::int64_t>(v);
    out.push_back(b);
  }
  return out;
}

}  // namespace block_detail

using namespace block_detail;

// Decides whether table drops a head row. A Div is blank when its whole content is, so an empty
// Div counts as blank, while kinds not tested here, even an empty list, count as content.
bool block_is_blank(const ast::Block& block) {
  if (const auto* p = block.get_if<ast::Plain>()) return p->content.empty();
  if (const auto* p = block.get_if<ast::Para>()) return p->content.empty();
  if (const auto* d = block.get_if<ast::Div>()) {
    for (const auto& b : d->content)
      if (!block_is_blank(b)) return false;
    return true;
  }
  return false;
}

// Adds space after a finished list by patching its last paragraph, whose own setting is often
// \sa0; the later \sa180 wins. The start offset is where the list began: a match before it means
// the list wrote no paragraph, and the text ahead of the list must stay untouched.
void append_list_spacing(std::string& out, std::size_t start) {
  std::size_t at = out.rfind("\\par}");
  if (at == std::string::npos || at < start) return;
  out.insert(at, "\\sa180");
}

// Leaves the group open, so the caller must finish it with "\par}". The pending marker is consumed
// here and appears in one paragraph only; without a marker the first-line indent is 0. A top-level
// list item gets \li360 \fi-360, which puts the marker at the margin and the text at the 360 tab
// stop.
void State::open_paragraph(std::string& out, int space_after) {
  out += "{\\pard";
  if (in_table) out += "\\intbl";
  out += ' ';
  out += alignment;
  out += " \\f0 \\sa" + std::to_string(space_after) + " \\li" + std::to_string(left_indent) + " \\fi" +
         std::to_string(pending_marker ? marker_indent : 0) + " ";
  if (pending_marker) out += *pending_marker;
  pending_marker.reset();
}

void State::paragraph(std::string& out, int space_after, const ast::Inlines& text) {
  open_paragraph(out, space_after);
  inlines(out, text);
  out += "\\par}\n";
}

void State::blocks(std::string& out, const ast::Blocks& list) {
  for (const auto& b : list) {
    // Nested content adds output at every level; once the budget is spent the rest is dropped.
    if (brenk_base::budget::exhausted()) return;
    block(out, b);
  }
}

// Hands the marker to the first paragraph the item opens. If the item starts with another list,
// that call extends the marker, so a single paragraph at \li720 \fi-360 carries both, for example
// a bullet and then an en dash.
void State::list_item(std::string& out, const std::string& marker, const ast::Blocks& items) {
  const std::int32_t saved = left_indent;
  left_indent = add_indent(left_indent, 360);
  // Markers of lists nested as first blocks pile up in one paragraph: extend, do not copy.
  std::string piled = pending_marker ? std::move(*pending_marker) : std::string();
  piled += marker;
  piled += "\\tx360\\tab ";
  pending_marker = std::move(piled);
  marker_indent = -360;
  // An empty item still opens a paragraph, or its marker would never be written.
  if (items.empty()) {
    open_paragraph(out, 0);
    out += "\\par}\n";
  } else {
    block(out, items.front());
    // If the first block opened no paragraph, its marker is dropped here; otherwise it would show
    // up beside a later block.
    pending_marker.reset();
    for (std::size_t i = 1; i < items.size(); ++i) {
      if (brenk_base::budget::exhausted()) break;
      block(out, items[i]);
    }
  }
  left_indent = saved;
  pending_marker.reset();
}

// Writes the \cellx edges for the whole row first and the contents after them, because RTF pairs
// cells with edges by order. The number of \cell words must therefore equal the number of columns.
void State::table_row(std::string& out, const std::vector<common::tables::GridSlot>& slots, bool header,
                      const ast::Table& t, const std::vector<std::int64_t>& bounds) {
  const std::size_t n = t.col_specs.size();
  out += "{\n\\trowd \\trgaph120\n";
  for (std::size_t i = 0; i < n; ++i) {
    if (header) out += "\\clbrdrb\\brdrs";
    out += "\\cellx" + std::to_string(i < bounds.size() ? bounds[i] : 0);
  }
  out += "\n\\trkeep\\intbl\n{\n";
  for (std::size_t i = 0; i < n; ++i) {
    // Columns that are covered by a span or lie beyond the row's slots still get an empty cell,
    // which keeps the following cells under their own edges.
    if (i >= slots.size() || slots[i].covered()) {
      out += "{\\cell}\n";
      continue;
    }
    const ast::Cell& cell = *slots[i].cell;
    ast::Alignment a = cell.align;
    // A cell without an alignment of its own takes that of its column.
    if (a == ast::Alignment::AlignDefault && slots[i].column < n) a = t.col_specs[slots[i].column].align;
    // Saved because the cell's blocks are rendered with these fields changed, and the cell may sit
    // inside an outer table whose values must come back.
    const auto saved_alignment = alignment;
    const bool saved_table = in_table;
    alignment = align_word(a);
    // Makes open_paragraph emit \intbl, without which a reader would place the paragraph outside
    // the row.
    in_table = true;
    out += '{';
    blocks(out, cell.content);
    out += "\\cell}\n";
    alignment = saved_alignment;
    in_table = saved_table;
  }
  out += "}\n\\intbl\\row}\n";
}

void State::table(std::string& out, const ast::Table& t) {
  const std::size_t n = t.col_specs.size();
  // Blank head rows are counted too, although they are skipped later, so this is an upper bound.
  // 1000 rows of 10 columns are estimated at 240000 bytes, and saturating products keep a huge
  // table from wrapping to a small number.
  std::size_t rows = t.head.rows.size() + t.foot.rows.size();
  for (const auto& b : t.bodies) rows += b.head.size() + b.body.size();
  // Every row writes every column, whatever cells it has: refuse tables too large for that.
  if (!common::output_fits(brenk_base::saturating_mul(brenk_base::saturating_mul(rows, n), kCellBytes))) return;
  const auto bounds = boundaries(t);
  std::vector<common::tables::GridSlot> slots;
  {
    // Head, foot and each body have a grid of their own, so row spans tracked in one section do
    // not reach into the next.
    common::tables::RowSpanGrid grid(n);
    bool first = true;
    for (const auto& row : t.head.rows) {
      // A row with no cells, or with nothing but blank content, stays blank and is skipped before
      // it reaches the grid.
      bool blank = true;
      for (const auto& cell : row.cells)
        for (const auto& b : cell.content)
          if (!block_is_blank(b)) blank = false;
      if (blank) continue;
      if (brenk_base::budget::exhausted()) return;
      grid.place_slots_into(row.cells, slots);
      table_row(out, slots, first, t, bounds);
      first = false;
    }
  }
  for (const auto& body : t.bodies) {
    common::tables::RowSpanGrid grid(n);
    for (const auto* part : {&body.head, &body.body})
      for (const auto& row : *part) {
        if (brenk_base::budget::exhausted()) return;
        grid.place_slots_into(row.cells, slots);
        table_row(out, slots, false, t, bounds);
      }
  }
  {
    common::tables::RowSpanGrid grid(n);
    for (const auto& row : t.foot.rows) {
      if (brenk_base::budget::exhausted()) return;
      grid.place_slots_into(row.cells, slots);
      table_row(out, slots, false, t, bounds);
    }
  }
  ast::Inlines caption;
  bool any = false;
  caption_inlines(t.caption.long_caption, caption, any);
  // The caption follows the rows. An empty caption still produces a paragraph, which separates the
  // table from what comes next.
  paragraph(out, 180, caption);
}

// Nested blocks recurse through this method, so the visit runs inside stack::grow.
void State::block(std::string& out, const ast::Block& node) {
  brenk_base::stack::grow([&] {
    std::visit(
        ast::overloaded{
            [&](const ast::Plain& x) { paragraph(out, 0, x.content); },
            [&](const ast::Para& x) { paragraph(out, 180, x.content); },
            [&](const ast::LineBlock& x) {
              open_paragraph(out, 180);
              for (std::size_t i = 0; i < x.lines.size(); ++i) {
                if (i) out += "\\line ";
                inlines(out, x.lines[i]);
              }
              out += "\\par}\n";
            },
            [&](const ast::CodeBlock& x) {
              std::string_view code = x.text;
              // Just one final newline is removed: "a\n" becomes one line, while "a\n\n" keeps a
              // blank second line.
              if (!code.empty() && code.back() == '\n') code.remove_suffix(1);
              open_paragraph(out, 180);
              out += "\\f1 ";
              std::size_t start = 0;
              while (true) {
                // Lines are split here because rtf_escape copies a newline unchanged and RTF
                // readers ignore it; the \line word makes the break. The last piece has no newline
                // after it and ends the loop.
                std::size_t nl = code.find('\n', start);
                rtf_escape(out, code.substr(start, nl == std::string_view::npos ? nl : nl - start));
                if (nl == std::string_view::npos) break;
                out += "\\line\n";
                start = nl + 1;
              }
              out += "\\par}\n";
            },
            [&](const ast::RawBlock& x) {
              if (auto raw = common::raw_passthrough(x.format(), x.text(), "rtf", common::RawTrim::AllNewlines))
                out += *raw;
            },
            [&](const ast::BlockQuote& x) {
              const std::int32_t saved = left_indent;
              left_indent = add_indent(left_indent, 720);
              blocks(out, x.content);
              left_indent = saved;
            },
            [&](const ast::BulletList& x) {
              const std::size_t start = out.size();
              if (list_depth < std::numeric_limits<std::uint32_t>::max()) ++list_depth;
              // The depth was raised just above, so an outermost list has depth 1 and gets
              // bullets, and a list directly inside it gets en dashes. Ordered and definition
              // lists raise the depth as well.
              const std::string marker = list_depth % 2 ? "\\bullet " : "\\endash ";
              for (const auto& item : x.items) {
                if (brenk_base::budget::exhausted()) break;
                list_item(out, marker, item);
              }
              if (list_depth > 0) --list_depth;
              append_list_spacing(out, start);
            },
            [&](const ast::OrderedList& x) {
              const std::size_t start = out.size();
              if (list_depth < std::numeric_limits<std::uint32_t>::max()) ++list_depth;
              for (std::size_t k = 0; k < x.items.size(); ++k) {
                if (brenk_base::budget::exhausted()) break;
                std::int64_t number;
                // A start of 3 numbers the third item, k = 2, as 5. Near the 64-bit limit the
                // number stays at the maximum instead of overflowing.
                if (__builtin_add_overflow(x.list_attrs.start, static_cast<std::int64_t>(k), &number))
                  number = std::numeric_limits<std::int64_t>::max();
                list_item(out, common::lists::ordered_marker(number, x.list_attrs.style, x.list_attrs.delim),
                          x.items[k]);
              }
              if (list_depth > 0) --list_depth;
              append_list_spacing(out, start);
            },
            [&](const ast::DefinitionList& x) {
              const std::size_t start = out.size();
              if (list_depth < std::numeric_limits<std::uint32_t>::max()) ++list_depth;
              for (const auto& item : x.items) {
                if (brenk_base::budget::exhausted()) break;
                // The term gets no space after it, so it stays close to its definitions, which are
                // indented by 360 twips.
                paragraph(out, 0, item.term);
                const std::int32_t saved = left_indent;
                left_indent = add_indent(left_indent, 360);
                for (const auto& d : item.definitions) blocks(out, d);
                left_indent = saved;
              }
              if (list_depth > 0) --list_depth;
              append_list_spacing(out, start);
            },
            [&](const ast::Header& x) {
              // Levels outside 1 to 9 take the nearest: RTF has outline levels 0 to 8, and the
              // font size must stay positive.
              const std::int64_t level = std::clamp<std::int64_t>(x.level, 1, 9);
              open_paragraph(out, 180);
              // \fs counts half-points: level 1 gives \outlinelevel0 and \fs36, which is 18
              // points, and level 9 still gives a positive \fs4.
              out += "\\outlinelevel" + std::to_string(level - 1) + " \\b \\fs" + std::to_string(40 - 4 * level) + " ";
              inlines(out, x.content);
              out += "\\par}\n";
            },
            [&](const ast::HorizontalRule&) {
              const auto saved = alignment;
              // open_paragraph reads the alignment from State, so centring the rule means changing
              // the field for this one call.
              alignment = "\\qc";
              open_paragraph(out, 180);
              out += "\\emdash\\emdash\\emdash\\emdash\\emdash\\par}\n";
              alignment = saved;
            },
            [&](const ast::TableBlock& x) { table(out, *x.table); },
            [&](const ast::Figure& x) {
              blocks(out, x.content);
              blocks(out, x.caption->long_caption);
            },
            [&](const ast::Div& x) { blocks(out, x.content); },
        },
        node.v);
  });
}

}  // namespace brenk_writers::rtf
