// Typst tables and grids: column tracks and alignments, cells, headers and footers, and the layout
// of cells into rows with column and row spans.
#include <algorithm>
#include <cmath>
#include <limits>

#include "readers/typst/builtins.hpp"
#include "readers/typst/parser.hpp"
#include "readers/typst/table_layout.hpp"

namespace brenk_readers::typst {

namespace table {
namespace {

// The text form of a value; names and strings are their own text.
std::string text_of(const Value& value) {
  if (const auto* s = value.get<Str>()) return s->text;
  if (const auto* n = value.get<Name>()) return n->text;
  return Value::as_text(value);
}

// An integer as a 64-bit integer, saturating at either end.
std::int64_t saturating_i64(const Integer& value) {
  // The largest magnitude that fits a positive result; kMax + 1 still fits the unsigned type and
  // serves below as the mark for "too large".
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t magnitude = 0;
  const auto& limbs = value.limbs();
  for (auto it = limbs.rbegin(); it != limbs.rend(); ++it) {
    // Limbs are taken from the most significant down. The test is `magnitude * kBase + limb >
    // kMax` rearranged into a division, so that the check itself can't overflow before the
    // multiplication is known to fit.
    if (magnitude > (kMax - *it) / integer::kBase) {
      magnitude = kMax + 1;
      break;
    }
    magnitude = magnitude * integer::kBase + *it;
  }
  // The lowest 64-bit value has a magnitude of exactly kMax + 1, so it takes the saturating branch
  // and still comes out exact. Negating it in the other branch would overflow.
  if (value.negative()) return magnitude > kMax ? std::numeric_limits<std::int64_t>::min()
                                                : -static_cast<std::int64_t>(magnitude);
  return magnitude > kMax ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(magnitude);
}

// A span argument: an integer or a number truncated toward zero (NaN is 0), at least 1.
std::int64_t span_of(const Value* value) {
  // Stays 1 for a value that is neither an integer nor a number, such as a string.
  std::int64_t span = 1;
  if (value == nullptr) return 1;
  if (const auto* i = value->get<Integer>()) {
    span = saturating_i64(*i);
  } else if (const auto* n = value->get<Number>()) {
    // The range is tested before the cast because converting an out-of-range double to an integer
    // is undefined. The unit is not looked at. For example, 2.9 becomes 2, and 0.5 becomes 0,
    // which the return raises to 1.
    double m = n->magnitude;
    if (std::isnan(m)) span = 0;
    else if (m >= 9223372036854775807.0) span = std::numeric_limits<std::int64_t>::max();
    else if (m <= -9223372036854775808.0) span = std::numeric_limits<std::int64_t>::min();
    else span = static_cast<std::int64_t>(m);
  }
  return span < 1 ? 1 : span;
}

// Only the unit `fr` makes a fraction: `2fr` gives a fraction of 2, while a fixed length or any
// other value gives a track without a width.
Track track_of(const Value& value) {
  if (const auto* n = value.get<Number>(); n != nullptr && n->unit == "fr") return Track{true, n->magnitude};
  return Track{};
}

ast::Cell empty_cell() { return ast::Cell{}; }

// Finds a placed cell again by its row and its position among that row's cells, since the cell
// itself is moved into the row before its final row span is known.
struct SpanRecord {
  std::size_t row = 0;
  std::size_t cell = 0;
  std::int64_t span = 1;
};

// The state of one layout run.
struct Layout {
  // No column starts covered. An entry of `owner` means something only while the same entry of
  // `cover` is not zero.
  explicit Layout(std::size_t n) : columns(n), cover(n, 0), owner(n, 0) {}

  // Closes the open row: every free column from the cursor on gets an empty cell.
  void close_row() {
    // Covered columns get no cell because the span from above fills them, so a row can hold fewer
    // cells than there are columns.
    for (std::size_t c = cursor; c < columns; ++c)
      if (cover[c] == 0) open.push_back(empty_cell());
    rows.push_back(ast::Row{{}, std::move(open)});
    open.clear();
    // The row that holds a spanning cell counts as well: a row span of 2 sets the cover to 2,
    // closing its own row leaves 1, and closing the row below frees the column.
    for (auto& count : cover)
      if (count > 0) --count;
    cursor = 0;
  }

  // Ends every span that still covers a column at the last closed row.
  void cut_spans() {
    // Called with no open cells, so each covering record lies in a closed row and keeps a span of
    // at least 1. With a span of 5000 starting at row 0 and 3 rows closed, the span becomes 3. A
    // cell over several columns is met once per column, which the minimum makes harmless.
    for (std::size_t c = 0; c < columns; ++c) {
      if (cover[c] == 0) continue;
      SpanRecord& record = records[owner[c]];
      auto laid_out = static_cast<std::int64_t>(rows.size() - record.row);
      record.span = std::min(record.span, laid_out);
      cover[c] = 0;
    }
    // All columns are free now, so placing starts again from the left.
    cursor = 0;
  }

  std::size_t columns;
  std::vector<std::uint32_t> cover;  // rows each column stays covered by a span from above
  std::vector<std::size_t> owner;    // the span record that covers each column
  std::size_t cursor = 0;
  std::vector<ast::Cell> open;
  std::vector<ast::Row> rows;
  // Append only, since `owner` refers to records by index.
  std::vector<SpanRecord> records;
};

}  // namespace

std::vector<Track> track_widths(const Value& value) {
  std::vector<Track> tracks;
  if (const auto* i = value.get<Integer>()) {
    // No tracks here; the callers then fall back to one column.
    if (i->negative() || i->is_zero()) return tracks;
    std::int64_t k = saturating_i64(*i);
    // A count past 32 bits gives no tracks instead of the capped number: 5000 gives 1024 tracks,
    // 5000000000 gives none.
    if (k > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) return tracks;
    tracks.resize(std::min<std::size_t>(static_cast<std::size_t>(k), kMaxColumns));
    return tracks;
  }
  if (const auto* a = value.get<Array>()) {
    tracks.reserve(a->items.size());
    // One track per item; kMaxColumns is applied to integer counts only.
    for (const auto& item : a->items) tracks.push_back(track_of(item));
    return tracks;
  }
  tracks.push_back(track_of(value));
  return tracks;
}

std::vector<Track> column_tracks(const Args& arguments) {
  const Value* columns = named(arguments, "columns");
  return columns ? track_widths(*columns) : std::vector<Track>{};
}

// Works on the text form, so the name `left` and the string "left" mean the same. Text that is
// none of the five words falls back to the default alignment.
ast::Alignment alignment_of(const Value& value) {
  std::string text = text_of(value);
  if (text == "left" || text == "start") return ast::Alignment::AlignLeft;
  if (text == "right" || text == "end") return ast::Alignment::AlignRight;
  if (text == "center") return ast::Alignment::AlignCenter;
  return ast::Alignment::AlignDefault;
}

// A value that is not a cell part becomes the content of a cell with default spans and alignment.
ast::Cell cell_from(Value value) {
  ast::Cell cell;
  auto* part = value.get<TablePart>();
  if (part == nullptr || part->kind != PartKind::Cell) {
    cell.content = Value::into_blocks(std::move(value));
    return cell;
  }
  cell.col_span = span_of(named(part->args, "colspan"));
  cell.row_span = span_of(named(part->args, "rowspan"));
  if (const Value* align = named(part->args, "align")) cell.align = alignment_of(*align);
  // Only the first positional argument becomes content; later ones are ignored.
  for (auto& arg : part->args) {
    if (arg.name) continue;
    cell.content = Value::into_blocks(std::move(arg.value));
    break;
  }
  return cell;
}

// Places the cells left to right into rows of `n` columns, skipping columns still covered from
// above. Row spans are written back at the end, once the number of rows is known.
std::vector<ast::Row> lay_out_rows(std::vector<ast::Cell> cells, std::size_t n) {
  if (n == 0) n = 1;
  Layout layout(n);
  // Rows closed without a cell of their own: a span far longer than the cells that follow it
  // would otherwise close one empty row per covered pass.
  std::size_t blocked = 0;
  const std::size_t allowance = cells.size() + kSpareBlockedRows;
  for (auto& cell : cells) {
    // A cell wider than the table would never fit and the loop below would not end, so a column
    // span of 5 in 3 columns becomes 3.
    std::size_t s = static_cast<std::size_t>(std::clamp<std::int64_t>(cell.col_span, 1, static_cast<std::int64_t>(n)));
    std::int64_t r = std::clamp<std::int64_t>(cell.row_span, 1, kMaxRowSpan);
    for (;;) {
      while (layout.cursor < n && layout.cover[layout.cursor] != 0) ++layout.cursor;
      if (layout.cursor + s <= n) break;
      // Only a row closed before a cell was placed in it counts against the allowance. Once that
      // is used up, cutting the spans frees every column, so the next pass is sure to place the
      // cell.
      if (layout.open.empty()) {
        if (blocked >= allowance) {
          layout.cut_spans();
          continue;
        }
        ++blocked;
      }
      layout.close_row();
    }
    // Recorded before the cell is pushed, so the two sizes are the indices the row and the cell
    // are about to get.
    layout.records.push_back(SpanRecord{layout.rows.size(), layout.open.size(), r});
    for (std::size_t c = layout.cursor; c < layout.cursor + s; ++c) {
      layout.cover[c] = static_cast<std::uint32_t>(r);
      layout.owner[c] = layout.records.size() - 1;
    }
    // The column span is final here; the row span has to wait for the total.
    cell.col_span = static_cast<std::int64_t>(s);
    layout.open.push_back(std::move(cell));
    layout.cursor += s;
    if (layout.cursor >= n) layout.close_row();
  }
  if (!layout.open.empty()) layout.close_row();
  const std::size_t total = layout.rows.size();
  // A span can't reach past the last row: a cell in row 2 of 4 rows with a row span of 5 ends up
  // with 2. Spans shortened by cut_spans are already smaller in the record.
  for (const auto& record : layout.records) {
    if (record.row >= total || record.cell >= layout.rows[record.row].cells.size()) continue;
    auto rest = static_cast<std::int64_t>(total - record.row);
    layout.rows[record.row].cells[record.cell].row_span = std::max<std::int64_t>(1, std::min(record.span, rest));
  }
  // `rows` is a member, so returning it without the move would copy every row.
  return std::move(layout.rows);
}

}  // namespace table

// Replaces an `align` function by the array of its results, one per column, which is the form
// build_table reads. Any other `align` passes through unchanged.
Args Parser::expand_alignment(Args arguments) {
  Arg* align = nullptr;
  for (auto& a : arguments)
    if (a.name && *a.name == "align") {
      align = &a;
      break;
    }
  if (align == nullptr || align->value.kind() != Value::Kind::Func) return arguments;
  const std::size_t n = std::max<std::size_t>(1, table::column_tracks(arguments).size());
  const Func function = *align->value.get<Func>();
  Array results;
  results.items.reserve(n);
  for (std::size_t x = 0; x < n; ++x) {
    Args call_args;
    call_args.push_back(Arg{std::nullopt, Value::integer(static_cast<std::int64_t>(x))});
    // The second argument is 0 in each call, so the result varies by column only: three columns
    // give the calls (0, 0), (1, 0) and (2, 0).
    call_args.push_back(Arg{std::nullopt, Value::integer(0)});
    results.items.push_back(invoke(function.callee, function.bound, std::move(call_args)));
  }
  align->value = Value(std::move(results));
  return arguments;
}

ast::Block build_table(Args arguments, ast::Caption caption) {
  const std::vector<table::Track> tracks = table::column_tracks(arguments);
  const std::size_t n = std::max<std::size_t>(1, tracks.size());

  std::vector<ast::Alignment> aligns;
  if (const Value* align = named(arguments, "align")) {
    if (const auto* a = align->get<Array>()) {
      // Items match columns by position; columns beyond the end of the array get the default
      // alignment below.
      for (const auto& item : a->items) aligns.push_back(table::alignment_of(item));
    } else {
      aligns.assign(n, table::alignment_of(*align));
    }
  }

  double fraction_sum = 0;
  std::size_t fraction_count = 0;
  for (const auto& t : tracks)
    if (t.fraction) {
      fraction_sum += t.value;
      ++fraction_count;
    }
  std::vector<std::optional<double>> weights(n);
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // A column without a fraction weighs as much as the average fraction. For `(1fr, auto, 3fr)`
    // the average is 2, so the weights are 1, 2 and 3 and the widths 1/6, 1/3 and 1/2. Without any
    // fraction no weight is set and the widths stay unset.
    if (i < tracks.size() && tracks[i].fraction) weights[i] = tracks[i].value;
    else if (fraction_count > 0) weights[i] = fraction_sum / static_cast<double>(fraction_count);
    if (weights[i]) total += *weights[i];
  }
  std::vector<ast::ColSpec> specs(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (weights[i]) specs[i].width.width = *weights[i] / total;
    specs[i].align = i < aligns.size() ? aligns[i] : ast::Alignment::AlignDefault;
  }

  std::vector<ast::Row> head, body, foot;
  std::vector<ast::Cell> pending;
  // Each run of cells is laid out on its own, so a row span can't reach from one run into the
  // next.
  auto flush = [&](std::vector<ast::Row>& into, std::vector<ast::Cell> cells) {
    for (auto& row : table::lay_out_rows(std::move(cells), n)) into.push_back(std::move(row));
  };
  for (auto& arg : arguments) {
    if (arg.name) continue;
    auto* part = arg.value.get<TablePart>();
    if (part != nullptr && (part->kind == PartKind::Header || part->kind == PartKind::Footer)) {
      // Body cells gathered so far are closed off first: a header or footer between them ends
      // their open row and their spans, and the body goes on in a fresh row after it.
      flush(body, std::move(pending));
      pending.clear();
      std::vector<ast::Cell> cells;
      for (auto& inner : part->args)
        if (!inner.name) cells.push_back(table::cell_from(std::move(inner.value)));
      // Repeated headers or footers add their rows to the same section in source order.
      flush(part->kind == PartKind::Header ? head : foot, std::move(cells));
      continue;
    }
    if (part != nullptr && part->kind == PartKind::Line) continue;
    pending.push_back(table::cell_from(std::move(arg.value)));
  }
  flush(body, std::move(pending));

  ast::Table table;
  table.caption = std::move(caption);
  table.col_specs = std::move(specs);
  table.head.rows = std::move(head);
  ast::TableBody only;
  only.body = std::move(body);
  table.bodies.push_back(std::move(only));
  table.foot.rows = std::move(foot);
  return ast::Block(ast::TableBlock{ast::Box<ast::Table>(std::move(table))});
}

namespace table {

// The result points into `arguments` and is valid only while they are.
const Value* first_non_block(const Args& arguments) {
  for (const auto& a : arguments)
    if (!a.name && a.value.kind() != Value::Kind::Blocks) return &a.value;
  return nullptr;
}

}  // namespace table

std::string column_count(const Args& arguments) {
  const Value* v = table::first_non_block(arguments);
  // Two columns when no positional argument other than block content is given.
  return v ? table::text_of(*v) : std::string("2");
}

std::string alignment_name(const Args& arguments) {
  const Value* v = table::first_non_block(arguments);
  return v ? table::text_of(*v) : std::string();
}

}  // namespace brenk_readers::typst
