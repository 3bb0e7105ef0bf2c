// Tables: one line per row, cells padded to their column's width, spans as empty cells.
#include "core/budget.hpp"
#include "base/stack/segment.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/common/row_span_grid.hpp"
#include "writers/dokuwiki/render.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::dokuwiki {

namespace {

// Counts the bytes that are not UTF-8 continuation bytes (0x80 to 0xBF), so "é", stored as C3 A9,
// counts as one. Padding works in these characters, while buffer sizes work in bytes; the two must
// not be mixed.
std::size_t chars(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Lists are rendered here from indent 0 and a Div is opened up, so that lists inside it take the
// same path. Any other block goes to the general renderer.
std::string cell_block(const ast::Block& b, WrapMode wrap) {
  if (const auto* l = b.get_if<ast::OrderedList>()) return render_list(l->items, 0, '-', wrap);
  if (const auto* l = b.get_if<ast::BulletList>()) return render_list(l->items, 0, '*', wrap);
  if (const auto* d = b.get_if<ast::Div>()) {
    // A Div may hold further Divs to any depth, so the recursion goes through the stack helper.
    return brenk_base::stack::grow([&] {
      std::string out;
      for (const ast::Block& x : d->content) {
        std::string t = cell_block(x, wrap);
        // Skipping empty results keeps a block without output from leaving a stray separator.
        if (t.empty()) continue;
        if (!out.empty()) out += "\n\n";
        out += t;
      }
      return out;
    });
  }
  return block(b, wrap);
}

std::string cell_text(const ast::Cell& cell, WrapMode wrap) {
  std::string joined;
  for (const ast::Block& b : cell.content) {
    std::string t = cell_block(b, wrap);
    if (t.empty()) continue;
    if (!joined.empty()) joined += "\n\n";
    joined += t;
  }
  std::string out;
  out.reserve(joined.size());
  for (char c : joined) {
    if (c == '\n' || c == kSoftBreak)
      out += "\\\\ ";
    else
      out.push_back(c);
  }
  return out;
}

struct Slot {
  std::size_t column;
  std::string text;
};

struct RenderedRow {
  std::vector<Slot> cells;  // the text slots, by column; every other slot is empty
  std::size_t slots = 0;    // at least the table width
  bool header = false;
};

// Declared early because it and caption_block call each other.
void caption_lines_into(const ast::Blocks& blocks, WrapMode wrap, std::vector<std::string>& out);

// Flattens a block to caption lines appended to `out` in document order. Containers add only what
// their children give: list markers and header levels are dropped, and a nested table gives its
// long caption but none of its cells.
void caption_block(const ast::Block& b, WrapMode wrap, std::vector<std::string>& out) {
  brenk_base::stack::grow([&] {
    std::visit(ast::overloaded{
                   [&](const ast::Plain& p) { out.push_back(inlines_to_markup(p.content, wrap, true)); },
                   [&](const ast::Para& p) { out.push_back(inlines_to_markup(p.content, wrap, true)); },
                   [&](const ast::Header& h) { out.push_back(inlines_to_markup(h.content, wrap, true)); },
                   [&](const ast::LineBlock& lb) {
                     for (const ast::Inlines& l : lb.lines) out.push_back(inlines_to_markup(l, wrap, true));
                   },
                   [&](const ast::CodeBlock& c) { out.push_back(inline_code(c.text)); },
                   [&](const ast::RawBlock& r) {
                     auto t = raw_text(r.format(), r.text());
                     if (t && !t->empty()) out.push_back(std::move(*t));
                   },
                   [&](const ast::BlockQuote& q) { caption_lines_into(q.content, wrap, out); },
                   [&](const ast::Div& d) { caption_lines_into(d.content, wrap, out); },
                   [&](const ast::Figure& f) { caption_lines_into(f.content, wrap, out); },
                   [&](const ast::TableBlock& t) { caption_lines_into(t.table->caption.long_caption, wrap, out); },
                   [&](const ast::BulletList& l) {
                     for (const ast::Blocks& item : l.items) caption_lines_into(item, wrap, out);
                   },
                   [&](const ast::OrderedList& l) {
                     for (const ast::Blocks& item : l.items) caption_lines_into(item, wrap, out);
                   },
                   [&](const ast::DefinitionList& d) {
                     for (const ast::DefinitionItem& item : d.items) {
                       // The term takes a line of its own, ahead of the lines of its definitions.
                       out.push_back(inlines_to_markup(item.term, wrap, true));
                       for (const ast::Blocks& def : item.definitions) caption_lines_into(def, wrap, out);
                     }
                   },
                   [&](const ast::HorizontalRule&) {},
               },
               b.v);
  });
}

void caption_lines_into(const ast::Blocks& blocks, WrapMode wrap, std::vector<std::string>& out) {
  for (const ast::Block& b : blocks) caption_block(b, wrap, out);
}

}  // namespace

std::vector<std::string> caption_lines(const ast::Blocks& blocks, WrapMode wrap) {
  std::vector<std::string> out;
  caption_lines_into(blocks, wrap, out);
  return out;
}

std::string table(const ast::Table& t, WrapMode wrap) {
  namespace budget = brenk_core::budget;
  if (budget::exhausted()) return {};
  const std::size_t n = t.col_specs.size();
  // The tracker's work grows with the cells, not with the width of the table or of a span.
  common::tables::SpanTracker tracker(n);
  std::vector<common::tables::GridSlot> placed;
  std::vector<RenderedRow> rows;
  auto add = [&](const ast::Row& row, bool header) {
    tracker.place_cells(row.cells, placed);
    RenderedRow r;
    r.header = header;
    r.slots = n;
    for (const auto& s : placed) {
      r.cells.push_back(Slot{s.column, cell_text(*s.cell, wrap)});
      // A cell beyond the declared columns lengthens its own row only: with n = 2, a cell at
      // column 3 gives that row 4 slots.
      r.slots = std::max(r.slots, s.column + 1);
    }
    rows.push_back(std::move(r));
  };
  for (const ast::Row& r : t.head.rows) add(r, true);
  for (const ast::TableBody& b : t.bodies) {
    // Header rows inside a body get the ordinary delimiter; only the table head is marked as
    // header.
    for (const ast::Row& r : b.head) add(r, false);
    for (const ast::Row& r : b.body) add(r, false);
  }
  for (const ast::Row& r : t.foot.rows) add(r, false);
  // Checked again because all the cells have been rendered since the first check.
  if (budget::exhausted()) return {};

  std::vector<std::size_t> widths(n, 0);
  for (const RenderedRow& r : rows)
    for (const Slot& s : r.cells)
      if (s.column < n) widths[s.column] = std::max(widths[s.column], chars(s.text));
  auto align = [&](std::size_t c) { return c < n ? t.col_specs[c].align : ast::Alignment::AlignDefault; };
  // Callers must pass c < n, since widths is indexed directly. For a width of 5 the result is 7
  // for left or right, 9 for centre and 5 for the default.
  auto padded = [&](std::size_t c) -> std::size_t {  // the characters of a padded slot within the table
    switch (align(c)) {
      case ast::Alignment::AlignLeft:
      case ast::Alignment::AlignRight: return widths[c] + 2;
      case ast::Alignment::AlignCenter: return widths[c] + 4;
      default: return widths[c];
    }
  };

  std::string caption;
  {
    std::vector<std::string> lines = caption_lines(t.caption.long_caption, wrap);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i) caption += "\\\\\n";
      for (char c : lines[i]) {
        if (c == kSoftBreak)
          caption += "\\\\ ";
        else
          caption.push_back(c);
      }
    }
  }

  // Every row is as long as the widths and slot counts say: the size is known before any row
  // is laid out.
  std::size_t fixed = 0;
  for (std::size_t c = 0; c < n; ++c) fixed = brenk_base::saturating_add(fixed, padded(c));
  // The extra byte is for the line feed after the caption, counted even when there is no caption.
  std::size_t total = brenk_base::saturating_add(caption.size(), 1);
  for (const RenderedRow& r : rows) {
    // A row has one delimiter per slot, a closing one and a line feed, hence slots + 2. Sums
    // saturate so that an overflow cannot wrap round to a small size that seems to fit.
    total = brenk_base::saturating_add(total, brenk_base::saturating_add(fixed, r.slots + 2));
    // Inside the table the padded widths already cover the characters, so only the surplus bytes
    // are added: "é" adds 1. Slots past the last column are not padded and count in full.
    for (const Slot& s : r.cells) total = brenk_base::saturating_add(total, s.column < n ? s.text.size() - chars(s.text) : s.text.size());
  }
  if (!common::output_fits(total)) return {};

  std::string out;
  out.reserve(total);
  if (!caption.empty()) {
    out += caption;
    out.push_back('\n');
  }
  for (std::size_t ri = 0; ri < rows.size(); ++ri) {
    const RenderedRow& r = rows[ri];
    if (ri) out.push_back('\n');
    const char delim = r.header ? '^' : '|';
    std::size_t k = 0;
    for (std::size_t c = 0; c < r.slots; ++c) {
      out.push_back(delim);
      std::string_view text;
      // Relies on the cells being in ascending column order without duplicates: k moves on only at
      // a match, so a misplaced cell would hold back all that follow it. The view points into
      // `rows`, which outlives the loop.
      if (k < r.cells.size() && r.cells[k].column == c) text = r.cells[k++].text;
      std::size_t len = chars(text);
      std::size_t w = c < n ? widths[c] : 0;
      // The comparison guards the unsigned subtraction against wrapping.
      auto blanks = [&](std::size_t m, std::size_t sub) { if (m > sub) out.append(m - sub, ' '); };
      // DokuWiki reads alignment from blanks: two or more on the right mean left, on the left mean
      // right, on both sides centre. The widths of w + 2 and w + 4 give even the widest cell
      // enough.
      switch (align(c)) {
        case ast::Alignment::AlignLeft:
          out += text;
          blanks(w + 2, len);
          break;
        case ast::Alignment::AlignRight:
          blanks(w + 2, len);
          out += text;
          break;
        case ast::Alignment::AlignCenter: {
          // With w = 5 and a text of 2 characters, tt is 7: 3 blanks go before and 4 after, the
          // odd one on the right.
          std::size_t tt = w + 4 > len ? w + 4 - len : 0;
          out.append(tt / 2, ' ');
          out += text;
          out.append(tt - tt / 2, ' ');
          break;
        }
        default:
          out += text;
          blanks(w, len);
      }
    }
    out.push_back(delim);
  }
  // Charges the bytes really written, not the estimate; the early returns charge nothing here.
  budget::charge(out.size());
  return out;
}

}  // namespace brenk_writers::dokuwiki
