// Tables: the CALS model (tgroup, colspec, entry) and the HTML model (col, tr, td).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "readers/docbook/converter.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::docbook {

namespace {

// Strips Unicode white space from both ends, taking a multi-byte character off the end as a whole.
std::string_view trim_cell_attr(std::string_view s) {
  while (!s.empty()) {
    std::size_t n = 1;
    if (!brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(s, 0, &n)) || n == 0) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    std::size_t n = 1;
    if (!brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(s, i, &n))) break;
    s.remove_suffix(s.size() - i);
  }
  return s;
}

// Matches the exact lower-case values; others, such as "justify" or "char", give the default.
ast::Alignment align_of(const Element& e) {
  auto a = e.attr("align");
  if (!a) return ast::Alignment::AlignDefault;
  if (*a == "left") return ast::Alignment::AlignLeft;
  if (*a == "right") return ast::Alignment::AlignRight;
  if (*a == "center") return ast::Alignment::AlignCenter;
  return ast::Alignment::AlignDefault;
}

// Accepts null and returns an empty list, so callers can pass the result of `child` for a section
// that may be absent.
std::vector<const Element*> children_named(const Element* e, std::string_view name) {
  std::vector<const Element*> out;
  if (!e) return out;
  for (const Node& n : e->children)
    if (const Element* c = n.element(); c && c->local() == name) out.push_back(c);
  return out;
}

// An empty `b` means there is no second name to count.
std::size_t count_children(const Element& e, std::string_view a, std::string_view b = {}) {
  std::size_t n = 0;
  for (const Node& x : e.children)
    if (const Element* c = x.element(); c && (c->local() == a || (!b.empty() && c->local() == b))) ++n;
  return n;
}

// Short rows are padded with empty cells to the table's width. A wide row over many short ones
// would make far more cells than the text holds; past eight padded cells per cell of the text
// (and a few thousand more), rows are left short, which every writer reads as empty cells.
std::size_t padding_allowed(std::size_t entries) { return 8 * entries + 4096; }

// Steps the walks over columns covered by cells of earlier rows may take in one table: a few
// cells that span every column and row would otherwise cost rows times columns. Past it, rows
// place their entries without looking for covered columns.
std::size_t walk_allowed(std::size_t elements) { return 64 * elements + 4096; }

// The numeric prefix of a column width, read as a decimal number.
std::optional<double> width_of(const Element& spec) {
  // The prefix runs to the first character outside digits, signs and dots: "2*" gives 2 and
  // "1.5in" gives 1.5.
  auto v = spec.attr("colwidth");
  if (!v) return std::nullopt;
  std::string_view s = trim_cell_attr(*v);
  std::size_t end = 0;
  while (end < s.size() && ((s[end] >= '0' && s[end] <= '9') || s[end] == '+' || s[end] == '-' || s[end] == '.'))
    ++end;
  std::string_view p = s.substr(0, end);
  // `from_chars` takes no leading plus, so it is removed here. A second sign is refused, or "+-3"
  // would read as -3.
  if (!p.empty() && p[0] == '+') {
    p.remove_prefix(1);
    if (!p.empty() && (p[0] == '-' || p[0] == '+')) return std::nullopt;
  }
  if (p.empty()) return std::nullopt;
  double d = 0;
  auto [ptr, ec] = std::from_chars(p.data(), p.data() + p.size(), d);
  // The whole prefix must be a number: for "1-2" parsing stops at the minus and no width results.
  if (ec != std::errc() || ptr != p.data() + p.size()) return std::nullopt;
  return d;
}

// Returns the rows a cell covers, its own included: "2" gives 3. A missing or malformed value, or
// one too large to hold, gives 1.
std::size_t parse_morerows(const Element& e) {
  auto v = e.attr("morerows");
  if (!v) return 1;
  std::string_view s = trim_cell_attr(*v);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return 1;
  std::size_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 1;
    std::size_t d = static_cast<std::size_t>(c - '0');
    if (n > (std::numeric_limits<std::size_t>::max() - d) / 10) return 1;
    n = n * 10 + d;
  }
  // Adding one to the largest value would wrap to zero, so it stays as it is.
  return n == std::numeric_limits<std::size_t>::max() ? n : n + 1;
}

}  // namespace

// Builds the table in one of two ways: with a `tgroup` child it follows column names, widths and
// spans, otherwise rows of `td` and `th`. Either way there is exactly one body, possibly without
// rows.
ast::Table Converter::table(const Element& e, ast::Attr attr, Context ctx) const {
  ast::Table t;
  t.attr = std::move(attr);
  const Element* cap = e.child("title");
  if (!cap) cap = e.child("caption");
  if (cap) t.caption.long_caption.push_back(ast::Plain{inlines_trimmed(cap->children, 0, false)});
  auto cell_content = [&](const Element& c) { return mixed(c.children, ctx, FlushKind::Plain); };
  ast::TableBody body;

  if (const Element* group = e.child("tgroup")) {
    std::vector<const Element*> specs = children_named(group, "colspec");
    // The first column of each name.
    std::unordered_map<std::string_view, std::size_t> column_of;
    // `try_emplace` keeps the earlier index when a name repeats.
    for (std::size_t i = 0; i < specs.size(); ++i) column_of.try_emplace(specs[i]->attr("colname").value_or(std::string_view()), i);
    std::vector<const Element*> head = children_named(group->child("thead"), "row");
    std::vector<const Element*> rows = children_named(group->child("tbody"), "row");
    std::vector<const Element*> foot = children_named(group->child("tfoot"), "row");
    // Counts entries, not the columns they span.
    std::size_t widest = 0;
    std::size_t entries = 0;
    for (const auto* list : {&head, &rows, &foot})
      for (const Element* r : *list) {
        const std::size_t n = count_children(*r, "entry");
        widest = std::max(widest, n);
        entries += n;
      }
    // Both allowances are shared by the head, body and foot, and `section` draws them down in that
    // order.
    std::size_t padding_left = padding_allowed(entries);
    std::size_t walk_left = walk_allowed(entries + specs.size() + head.size() + rows.size() + foot.size());
    std::vector<double> widths;
    // Widths are all or nothing: one column spec without a usable width drops the widths of all.
    bool ok = !specs.empty();
    for (const Element* s : specs) {
      auto w = width_of(*s);
      // A negative or non-finite width makes the whole set meaningless.
      if (!w || !std::isfinite(*w) || *w < 0) { ok = false; break; }
      widths.push_back(*w);
    }
    if (ok) {
      double sum = 0;
      for (double w : widths) sum += w;
      // Finite widths can still add up to infinity, and all zeros would divide by zero. Widths 1
      // and 3 become 0.25 and 0.75.
      if (!(sum > 0) || !std::isfinite(sum)) ok = false;
      else for (double& w : widths) w /= sum;
    }
    if (!ok) widths.clear();
    // Usable widths fix the column count, even against wider rows; otherwise the row with the most
    // entries does.
    std::size_t ncols = ok ? widths.size() : widest;
    for (std::size_t i = 0; i < ncols; ++i) {
      ast::ColSpec cs;
      if (i < specs.size()) cs.align = align_of(*specs[i]);
      if (ok) cs.width.width = widths[i];
      t.col_specs.push_back(cs);
    }
    // Places the rows of one section. Coverage starts afresh for it, so a row span never reaches
    // from the head into the body.
    auto section = [&](const std::vector<const Element*>& group_rows) {
      std::vector<ast::Row> out;
      // The row each column is covered up to (exclusive) by a cell of an earlier row.
      std::vector<std::size_t> covered_until(ncols, 0);
      auto covered = [&](std::size_t k, std::size_t r) {
        if (walk_left == 0) return false;
        --walk_left;
        // A cell in row 0 that spans two rows stores 2: row 1 is covered, row 2 is free again.
        return covered_until[k] > r;
      };
      for (std::size_t r = 0; r < group_rows.size(); ++r) {
        std::size_t remaining = group_rows.size() - r;
        std::size_t pos = 0;
        ast::Row row;
        for (const Node& n : group_rows[r]->children) {
          const Element* entry = n.element();
          if (!entry || entry->local() != "entry") continue;
          while (pos < ncols && covered(pos, r)) ++pos;
          // No free column is left, so this entry and the rest of the row are dropped.
          if (pos >= ncols) break;
          std::size_t cspan = 1;
          auto st = entry->attr("namest"), en = entry->attr("nameend");
          if (st && en) {
            auto a = column_of.find(*st);
            auto b = column_of.find(*en);
            if (a != column_of.end() && b != column_of.end()) {
              // Signed, since `nameend` may come before `namest`, which then counts as one column.
              // Names at indexes 1 and 3 give a span of 3.
              std::ptrdiff_t d = static_cast<std::ptrdiff_t>(b->second) - static_cast<std::ptrdiff_t>(a->second) + 1;
              cspan = d >= 1 ? static_cast<std::size_t>(d) : 1;
            }
          }
          // Clipped to the right edge, which also keeps the marking below inside `covered_until`.
          cspan = std::min(cspan, ncols - pos);
          // Clipped to the end of the section, so `r + rspan` cannot overflow.
          std::size_t rspan = std::min(parse_morerows(*entry), remaining);
          // Marking the columns is walking them too; once the walks are spent nothing reads them.
          const std::size_t marks = std::min(cspan, walk_left);
          walk_left -= marks;
          for (std::size_t k = pos; k < pos + marks; ++k) covered_until[k] = r + rspan;
          ast::Cell cell;
          cell.align = align_of(*entry);
          cell.row_span = static_cast<std::int64_t>(rspan);
          cell.col_span = static_cast<std::int64_t>(cspan);
          cell.content = cell_content(*entry);
          row.cells.push_back(std::move(cell));
          pos += cspan;
        }
        // Fills free columns to the right of the last entry; a column covered from above gets no
        // cell, as the spanning cell already fills it.
        for (std::size_t k = pos; k < ncols && padding_left > 0 && walk_left > 0; ++k)
          if (!covered(k, r)) {
            row.cells.emplace_back();
            --padding_left;
          }
        out.push_back(std::move(row));
      }
      return out;
    };
    t.head.rows = section(head);
    body.body = section(rows);
    t.foot.rows = section(foot);
  } else {
    std::vector<const Element*> cols;
    for (const Node& n : e.children) {
      const Element* c = n.element();
      if (!c) continue;
      if (c->local() == "col") cols.push_back(c);
      else if (c->local() == "colgroup")
        for (const Element* x : children_named(c, "col")) cols.push_back(x);
    }
    std::vector<const Element*> head = children_named(e.child("thead"), "tr");
    const Element* tbody = e.child("tbody");
    // Without a `tbody`, rows directly under the table are taken.
    std::vector<const Element*> rows = children_named(tbody ? tbody : &e, "tr");
    std::vector<const Element*> foot = children_named(e.child("tfoot"), "tr");
    std::size_t widest = 0;
    std::size_t entries = 0;
    for (const auto* list : {&head, &rows, &foot})
      for (const Element* r : *list) {
        const std::size_t n = count_children(*r, "td", "th");
        widest = std::max(widest, n);
        entries += n;
      }
    std::size_t padding_left = padding_allowed(entries);
    // With `col` elements the count is the smaller of the two: two of them over rows of three
    // cells give two columns, and the third cells are dropped.
    std::size_t ncols = cols.empty() ? widest : std::min(cols.size(), widest);
    for (std::size_t i = 0; i < ncols; ++i) {
      ast::ColSpec cs;
      if (i < cols.size()) cs.align = align_of(*cols[i]);
      t.col_specs.push_back(cs);
    }
    auto cell_rows = [&](const std::vector<const Element*>& list) {
      std::vector<ast::Row> out;
      for (const Element* r : list) {
        ast::Row row;
        for (const Node& n : r->children) {
          if (row.cells.size() >= ncols) break;
          const Element* c = n.element();
          if (!c || (c->local() != "td" && c->local() != "th")) continue;
          ast::Cell cell;
          cell.align = align_of(*c);
          cell.content = cell_content(*c);
          row.cells.push_back(std::move(cell));
        }
        // Cells are simply counted here: no spans are read, so the position in a row is the number
        // of its cells.
        while (row.cells.size() < ncols && padding_left > 0) {
          row.cells.emplace_back();
          --padding_left;
        }
        out.push_back(std::move(row));
      }
      return out;
    };
    t.head.rows = cell_rows(head);
    body.body = cell_rows(rows);
    t.foot.rows = cell_rows(foot);
  }
  t.bodies.push_back(std::move(body));
  return t;
}

}  // namespace brenk_readers::docbook
