/*
 * Turns the attributes of table markup into bounded values, with a default for what does not parse
 * instead of an error. Spans are limited by a fixed maximum, by the columns still free and by a
 * fill allowance the caller passes along, so that short markup cannot ask for huge tables. The
 * row-head count needs the rows' cells built first, because it works with the spans they were
 * really given, and it draws on a step count owned by the caller.
 */
#include "readers/html/table.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/text/utf8.hpp"

namespace brenk_readers::html::table {

namespace {

std::optional<double> parse_number(std::string_view s) {
  s = brenk_base::utf8::trim(s);
  if (s.empty()) return std::nullopt;
  // from_chars takes a leading '-' but no '+', so the plus is dropped first.
  if (s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole string has to be used up: "12px" is no number.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A percentage: "v%" with v a number. Widths that are negative or not finite are unspecified.
std::optional<double> percentage(std::string_view s) {
  s = brenk_base::utf8::trim(s);
  if (s.empty() || s.back() != '%') return std::nullopt;
  auto v = parse_number(s.substr(0, s.size() - 1));
  // from_chars also reads "inf" and "nan", which would spoil the sum of the widths.
  if (!v || !std::isfinite(*v) || *v < 0) return std::nullopt;
  return *v / 100;
}


}  // namespace

std::uint64_t span_steps_for(std::size_t input_size) {
  constexpr std::uint64_t kBaseSteps = std::uint64_t{1} << 24;  // every real table
  constexpr std::uint64_t kStepsPerByte = 64;
  return kBaseSteps + kStepsPerByte * input_size;
}

std::int64_t charged_span(std::int64_t span, table_fill::FillAllowance& fill) {
  // All or nothing: a span of 5 asks for 4 extra columns and falls to 1 if they are refused. Spans
  // of 1 or less ask for nothing, and 0 stays 0, which column_widths relies on.
  return span > 1 && !fill.take(static_cast<std::size_t>(span - 1)) ? 1 : span;
}

std::int64_t cut_span(std::int64_t span, std::int64_t column) {
  // At column 998 a span of 5 becomes 2; from column 1000 on each cell still gets 1.
  return std::max<std::int64_t>(1, std::min(span, kMaxColumns - column));
}

std::int64_t span_attr(const tree::Element& e, std::string_view name) {
  const auto* v = tree::find_attr(e, name);
  if (!v) return 1;
  std::string_view s = brenk_base::utf8::trim(*v);
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 1;
  std::int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 1;
    n = n * 10 + (c - '0');
    // Stopping here keeps n small enough that the next multiplication by ten cannot overflow,
    // however many digits follow.
    if (n > INT32_MAX + std::int64_t{1}) return 1;
  }
  if (neg || n == 0 || n > INT32_MAX) return 1;
  // A rowspan of "70000" gives 65534, a colspan of "5000" gives 1000.
  return std::min<std::int64_t>(n, name == "rowspan" ? 65534 : 1000);
}

std::vector<ast::ColWidth> column_widths(const tree::Element& colgroup, table_fill::FillAllowance& fill) {
  enum class Kind { Star, Fraction, Unspecified };
  struct Spec { Kind kind; double value; };
  std::vector<Spec> specs;
  for (const tree::Node& n : colgroup.children) {
    const tree::Element* col = n.element();
    if (!col || !col->is("col")) continue;
    Spec spec{Kind::Unspecified, 0};
    const auto* width = tree::find_attr(*col, "width");
    // The width attribute goes first; a value that is neither "*" nor a percentage, such as
    // "50px", leaves the choice to the style.
    if (width && brenk_base::utf8::trim(*width) == "*") {
      spec.kind = Kind::Star;
    } else if (auto v = width ? percentage(*width) : std::nullopt) {
      spec = {Kind::Fraction, *v};
    } else if (const auto* style = tree::find_attr(*col, "style")) {
      if (auto w = tree::style_property(*style, "width"))
        if (auto v2 = percentage(*w)) spec = {Kind::Fraction, *v2};
    }
    std::int64_t span = span_attr(*col, "span");
    // Once there are kMaxColumns specs the span becomes 0 and the loop below adds nothing.
    span = charged_span(std::min<std::int64_t>(span, kMaxColumns - static_cast<std::int64_t>(specs.size())), fill);
    for (std::int64_t i = 0; i < span; ++i) specs.push_back(spec);
  }
  double total = 0;
  std::size_t stars = 0;
  for (const Spec& s : specs) {
    if (s.kind == Kind::Fraction) total += s.value;
    if (s.kind == Kind::Star) ++stars;
  }
  // The star columns split what the fractions leave: 50%, * and * give 0.25 to each star.
  // Fractions adding up to more than 1 would make the share negative, so it becomes 0.
  double share = stars ? (1 - total) / static_cast<double>(stars) : 0;
  if (share < 0 || !std::isfinite(share)) share = 0;
  std::vector<ast::ColWidth> out;
  out.reserve(specs.size());
  for (const Spec& s : specs) {
    if (s.kind == Kind::Fraction) out.push_back(ast::ColWidth{s.value});
    else if (s.kind == Kind::Star) out.push_back(ast::ColWidth{share});
    else out.push_back(ast::ColWidth{});
  }
  return out;
}

std::optional<ast::Alignment> parse_alignment(std::string_view text) {
  std::string_view t = brenk_base::utf8::trim(text);
  if (tree::equals_ignoring_ascii_case(t, "left")) return ast::Alignment::AlignLeft;
  if (tree::equals_ignoring_ascii_case(t, "right")) return ast::Alignment::AlignRight;
  if (tree::equals_ignoring_ascii_case(t, "center")) return ast::Alignment::AlignCenter;
  return std::nullopt;
}

ast::Alignment cell_alignment(const tree::Element& cell) {
  if (const auto* a = tree::find_attr(cell, "align"))
    if (auto v = parse_alignment(*a)) return *v;
  if (const auto* style = tree::find_attr(cell, "style"))
    if (auto p = tree::style_property(*style, "text-align"))
      if (auto v = parse_alignment(*p)) return *v;
  return ast::Alignment::AlignDefault;
}

// Walks the rows from top to bottom, carrying cells that span several rows down in `slots`. If row
// one is a th with rowspan 2, a th and a td, and row two a th and a td, both rows count 2 and so
// does the table. With a td first in row two, the counts are 2 and 1 and the result is 0.
std::int64_t row_head_columns(const std::vector<const tree::Element*>& rows, const std::vector<ast::Row>& cells,
                              std::uint64_t& steps) {
  // For one column: how many further rows a cell from above covers, and whether that cell is a th.
  struct Slot { std::int64_t remaining = 0; bool header = false; };
  std::vector<Slot> slots;
  std::vector<std::int64_t> counts;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const tree::Element* row = rows[r];
    std::size_t col = 0;
    std::size_t index = 0;  // of the cell in the row
    std::int64_t leading = 0;
    // True until the row's first column that is not a header; later th cells no longer count.
    bool open = true;
    for (const tree::Node& n : row->children) {
      // Columns covered from above come before the next cell and shift it to the right. They count
      // as leading headers too if the covering cell is a th.
      while (col < slots.size() && slots[col].remaining > 0) {
        if (steps == 0) return 0;
        --steps;
        --slots[col].remaining;
        if (!slots[col].header) open = false;
        if (open) ++leading;
        ++col;
      }
      const tree::Element* cell = n.element();
      if (!cell || (!cell->is("td") && !cell->is("th"))) continue;
      bool th = cell->is("th");
      // The span as the cell was built with it, cut further where covered columns came first.
      std::int64_t colspan = cut_span(span_attr(*cell, "colspan"), static_cast<std::int64_t>(col));
      // `index` counts td and th alone, to stay in step with the built cells.
      if (r < cells.size() && index < cells[r].cells.size()) colspan = std::min(colspan, cells[r].cells[index].col_span);
      ++index;
      std::int64_t rowspan = span_attr(*cell, "rowspan");
      for (std::int64_t k = 0; k < colspan; ++k) {
        if (steps == 0) return 0;
        --steps;
        if (rowspan >= 2) {
          if (slots.size() <= col) slots.resize(col + 1);
          // This row is walked already, so one less remains.
          slots[col] = Slot{rowspan - 1, th};
        }
        if (!th) open = false;
        if (open) ++leading;
        ++col;
      }
    }
    counts.push_back(leading);
  }
  if (counts.empty()) return 0;
  for (std::int64_t c : counts)
    if (c != counts.front()) return 0;
  return counts.front();
}

// Drops text-align from the style and writes the rest evenly: "color:red;TEXT-ALIGN:center"
// becomes "color: red". Pieces without a colon or a name are dropped as well.
void normalize_cell_style(ast::Attr& attr) {
  auto it = std::find_if(attr.attrs.begin(), attr.attrs.end(), [](const auto& kv) { return kv.first == "style"; });
  if (it == attr.attrs.end()) return;
  std::string out;
  // `v` views the stored string, which therefore is replaced only after the loop.
  std::string_view v = it->second;
  std::size_t start = 0;
  for (;;) {
    std::size_t semi = v.find(';', start);
    std::string_view piece = v.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
    std::size_t colon = piece.find(':');
    if (colon != std::string_view::npos) {
      std::string_view name = brenk_base::utf8::trim(piece.substr(0, colon));
      if (!name.empty() && !tree::equals_ignoring_ascii_case(name, "text-align")) {
        if (!out.empty()) out += "; ";
        out += name;
        out += ": ";
        out += brenk_base::utf8::trim(piece.substr(colon + 1));
      }
    }
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  // With no declaration left the attribute itself goes, rather than staying empty.
  if (out.empty()) attr.attrs.erase(it);
  else it->second = std::move(out);
}

}  // namespace brenk_readers::html::table
