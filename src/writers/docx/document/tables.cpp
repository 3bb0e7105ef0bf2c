// Tables: properties, grid, rows, merged cells and cell contents.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/budget.hpp"
#include "base/stack/segment.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/docx/document/body.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::docx {

namespace {

using brenk_writers::common::output_fits;

constexpr double kTextWidth = 7920;
// What a continuation cell or a grid column costs in document.xml, roughly: charged to the
// output budget, since their number grows with spans and widths, not with the document.
constexpr std::size_t kCellBytes = 96;
constexpr std::size_t kGridColumnBytes = 32;

// Rounded to the nearest integer, halves away from zero; NaN and negative values give 0, values
// past the 64-bit range the largest value.
std::uint64_t saturating_round(double v) {
  if (!(v > 0)) return 0;
  double r = std::round(v);
  if (r >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}

// A fraction of the text width that may be used: finite and not negative.
double usable_fraction(const ast::ColWidth& w) {
  if (!w.width || !std::isfinite(*w.width) || *w.width < 0) return 0;
  return *w.width;
}

// Whether `cost` fits the output budget, as output_fits answers. While the limit is still to be
// worked out (it is at least kLeastLimit), charges that stay under kLeastLimit fit whatever it
// turns out to be: the walk over the document that works it out is left for a charge that could
// matter.
bool fits_budget(std::size_t cost) {
  if (auto state = brenk_base::budget::current();
      state && state->pending && brenk_base::saturating_add(state->used, cost) <= brenk_base::budget::kLeastLimit)
    return true;
  return output_fits(cost);
}

std::uint64_t span_of(std::int64_t v) { return v < 1 ? 1 : static_cast<std::uint64_t>(v); }

OptStyle alignment_value(ast::Alignment a) {
  switch (a) {
    case ast::Alignment::AlignLeft: return OptStyle("left");
    case ast::Alignment::AlignRight: return OptStyle("right");
    case ast::Alignment::AlignCenter: return OptStyle("center");
    default: return std::nullopt;
  }
}

struct Merge {
  std::vector<std::uint32_t> remaining;
  std::vector<std::uint32_t> span;
};

std::uint32_t to_u32(std::uint64_t v) {
  return v > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(v);
}

void cell_blocks(const ast::Blocks& blocks, OptStyle justification, Element& tc, Ctx& ctx) {
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const ast::Block& b = blocks[k];
    if (k && b.is<ast::TableBlock>() && blocks[k - 1].is<ast::TableBlock>()) tc.push(Element("w:p"));
    if (const auto* p = b.get_if<ast::Plain>()) {
      if (p->content.empty() && !ctx.empty_paragraphs) continue;
      Element para("w:p");
      para.push(paragraph_props("Compact", std::nullopt, justification));
      render_runs(p->content, RunProps{}, ctx, para);
      tc.push(std::move(para));
      ctx.after_first_paragraph = true;
    } else if (const auto* p = b.get_if<ast::Para>()) {
      if (p->content.empty() && !ctx.empty_paragraphs) continue;
      std::string_view style = ctx.after_first_paragraph ? "BodyText" : "FirstParagraph";
      if (has_display_math(p->content)) {
        styled_flow_with_display(style, justification, p->content, ctx, tc);
      } else {
        Element para("w:p");
        para.push(paragraph_props(style, std::nullopt, justification));
        render_runs(p->content, RunProps{}, ctx, para);
        tc.push(std::move(para));
      }
      ctx.after_first_paragraph = true;
    } else if (const auto* c = b.get_if<ast::CodeBlock>()) {
      tc.push(code_paragraph(*c->attr, c->text, std::nullopt, ctx.highlighter));
    } else {
      render_flow(b, tc, ctx, FlowStyles{OptStyle("BodyText"), OptStyle("Compact"), std::nullopt});
    }
  }
}

// Returns false when the output budget refuses the row.
bool render_row(const ast::Row& row, const std::vector<ast::ColSpec>& specs, Merge& merge, std::size_t n,
                bool is_header, Ctx& ctx, Element& tbl) {
  // Continuation cells grow with spans: check and charge them before they are built.
  std::size_t covered = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (merge.remaining[i] > 0) ++covered;
  const std::size_t cost = brenk_base::saturating_mul(brenk_base::saturating_add(covered, 1), kCellBytes);
  if (!fits_budget(cost)) return false;
  brenk_base::budget::charge(cost);

  Element tr("w:tr");
  if (is_header) tr.push(Element("w:trPr").child(Element("w:tblHeader").attr("w:val", "on")));
  bool wrote_cell = false;
  // Continuation cells grow with spans, not with the document: a run of them (and of empty
  // cells) is kept as its markup, what the elements would render to, rather than as a tree of
  // elements each.
  std::string continued;
  std::string cell_markup;
  std::uint32_t markup_span = 0;
  auto flush = [&] {
    if (!continued.empty()) tr.push_raw(std::move(continued));
    continued.clear();
  };
  std::size_t next_cell = 0;
  std::size_t i = 0;
  while (i < n) {
    if (merge.remaining[i] > 0) {
      const std::uint32_t sp = merge.span[i];
      if (cell_markup.empty() || markup_span != sp) {
        cell_markup.clear();
        Element("w:tc")
            .child(Element("w:tcPr")
                       .child(Element("w:gridSpan").attr("w:val", std::to_string(sp)))
                       .child(Element("w:vMerge").attr("w:val", "continue")))
            .child(Element("w:p").child(Element("w:pPr")))
            .render_into(cell_markup);
        markup_span = sp;
      }
      continued += cell_markup;
      wrote_cell = true;
      const std::size_t step = sp < 1 ? 1 : sp;
      for (std::size_t j = i; j < n && j < i + step; ++j)
        if (merge.remaining[j] > 0) --merge.remaining[j];
      i += step;
      continue;
    }
    if (next_cell >= row.cells.size()) break;
    const ast::Cell& cell = row.cells[next_cell++];
    if (!cell.content.empty()) flush();
    const std::uint64_t colspan = span_of(cell.col_span);
    const std::uint64_t rowspan = span_of(cell.row_span);
    ast::Alignment align = cell.align;
    if (align == ast::Alignment::AlignDefault && i < specs.size()) align = specs[i].align;
    const OptStyle justification = alignment_value(align);
    Element tc("w:tc");
    Element pr("w:tcPr");
    if (colspan > 1) pr.push(Element("w:gridSpan").attr("w:val", std::to_string(colspan)));
    if (rowspan > 1) pr.push(Element("w:vMerge").attr("w:val", "restart"));
    tc.push(std::move(pr));
    if (cell.content.empty()) {
      // Empty cells join the run of markup too: a row of many of them stays as small as it
      // is written.
      tc.push(Element("w:p").child(paragraph_props("Compact", std::nullopt, std::nullopt)));
      tc.render_into(continued);
    } else {
      cell_blocks(cell.content, justification, tc, ctx);
      if (tc.children.size() == 1) tc.push(Element("w:p"));
      else if (tc.last_child_element_name() == std::optional<std::string_view>("w:tbl")) tc.push(Element("w:p"));
    }
    if (!cell.content.empty()) tr.push(std::move(tc));
    wrote_cell = true;
    const std::size_t step = colspan > n ? n : static_cast<std::size_t>(colspan);
    if (rowspan > 1) {
      for (std::size_t j = i; j < n && j < i + step; ++j) {
        merge.remaining[j] = to_u32(rowspan - 1);
        merge.span[j] = to_u32(colspan);
      }
    }
    i += step;
  }
  flush();
  // A row without any cell would break the table's structure in office programs.
  if (!wrote_cell) {
    tr.push(Element("w:tc")
                .child(Element("w:tcPr"))
                .child(Element("w:p").child(paragraph_props("Compact", std::nullopt, std::nullopt))));
  }
  tbl.push(std::move(tr));
  return true;
}

std::uint64_t row_width(const ast::Row& row) {
  std::uint64_t w = 0;
  for (const auto& c : row.cells) {
    std::uint64_t s = span_of(c.col_span);
    w = w + s < w ? std::numeric_limits<std::uint64_t>::max() : w + s;
  }
  return w;
}

}  // namespace

void render_table(const ast::Table& table, Element& parent, Ctx& ctx, bool in_list, std::uint32_t level) {
  brenk_base::stack::grow([&] {
    auto bookmark = open_bookmark(table.attr.id, parent, ctx);
    ctx.after_first_paragraph = false;
    const ast::Blocks& caption = table.caption.long_caption;
    render_caption(caption, parent, ctx, "TableCaption", true);
    const std::string caption_text = blocks_plain_text(caption);
    if (!caption_text.empty()) ctx.after_first_paragraph = true;

    std::vector<const ast::Row*> rows;
    std::vector<bool> header;
    for (const auto& r : table.head.rows) rows.push_back(&r), header.push_back(true);
    for (const auto& b : table.bodies) {
      for (const auto& r : b.head) rows.push_back(&r), header.push_back(false);
      for (const auto& r : b.body) rows.push_back(&r), header.push_back(false);
    }
    for (const auto& r : table.foot.rows) rows.push_back(&r), header.push_back(false);
    if (rows.empty()) {  // nothing to lay out: the caption stays
      close_bookmark(bookmark, parent);
      return;
    }

    // Columns: the column specs, or more when a row is wider.
    std::uint64_t columns = table.col_specs.size();
    for (const auto* r : rows) columns = std::max(columns, row_width(*r));
    if (!fits_budget(brenk_base::saturating_mul(static_cast<std::size_t>(std::min<std::uint64_t>(columns, SIZE_MAX)), kGridColumnBytes))) {
      close_bookmark(bookmark, parent);
      return;
    }
    const std::size_t n = static_cast<std::size_t>(columns);

    Element tbl("w:tbl");
    Element pr("w:tblPr");
    pr.push(Element("w:tblStyle").attr("w:val", "Table"));
    double sum = 0;
    for (const auto& c : table.col_specs) sum += usable_fraction(c.width);
    if (sum > 0) {
      pr.push(Element("w:tblW").attr("w:type", "pct").attr("w:w", std::to_string(saturating_round(sum * 5000))));
      pr.push(Element("w:tblLayout").attr("w:type", "fixed"));
    } else {
      pr.push(Element("w:tblW").attr("w:type", "auto").attr("w:w", "0"));
    }
    if (in_list) {
      pr.push(Element("w:jc").attr("w:val", "left"));
      pr.push(Element("w:tblInd")
                  .attr("w:w", std::to_string(720 * (static_cast<std::uint64_t>(level) + 1)))
                  .attr("w:type", "dxa"));
    }
    const bool has_head = !table.head.rows.empty();
    pr.push(Element("w:tblLook")
                .attr("w:firstRow", has_head ? "1" : "0")
                .attr("w:lastRow", table.foot.rows.empty() ? "0" : "1")
                .attr("w:firstColumn", "0")
                .attr("w:lastColumn", "0")
                .attr("w:noHBand", "0")
                .attr("w:noVBand", "0")
                .attr("w:val", has_head ? "0020" : "0000"));
    if (!caption_text.empty()) pr.push(Element("w:tblCaption").attr("w:val", caption_text));
    tbl.push(std::move(pr));

    Element grid("w:tblGrid");
    const std::string default_width = std::to_string(saturating_round(kTextWidth / static_cast<double>(n)));
    // One piece of markup for all columns rather than an element each: a table may have many.
    std::string columns_markup;
    for (std::size_t c = 0; c < n; ++c) {
      if (c < table.col_specs.size() && table.col_specs[c].width.width) {
        Element("w:gridCol")
            .attr("w:w", std::to_string(saturating_round(usable_fraction(table.col_specs[c].width) * kTextWidth)))
            .render_into(columns_markup);
      } else {
        Element("w:gridCol").attr("w:w", default_width).render_into(columns_markup);
      }
    }
    if (!columns_markup.empty()) grid.push_raw(std::move(columns_markup));
    tbl.push(std::move(grid));

    Merge merge{std::vector<std::uint32_t>(n, 0), std::vector<std::uint32_t>(n, 1)};
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (!render_row(*rows[r], table.col_specs, merge, n, header[r], ctx, tbl)) break;
    }
    parent.push(std::move(tbl));
    close_bookmark(bookmark, parent);
  });
}

}  // namespace brenk_writers::docx
