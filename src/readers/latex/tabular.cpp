// Tabular environments: rows, cells, rules, spans and the header row.
#include <limits>

#include "readers/latex/parser.hpp"
#include "readers/latex/support.hpp"
#include "readers/latex/tables.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::latex {

namespace {

// Stores the byte length of the character in len, so that the caller can step over multi-byte
// white space whole.
bool blank_at(std::string_view s, std::size_t i, std::size_t* len) {
  return brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(s, i, len));
}

// The end of the optional "*" and "[...]" after a row break at i, read as the inline line
// break reads them.
std::size_t skip_row_break_arguments(std::string_view body, std::size_t i) {
  if (i < body.size() && body[i] == '*') ++i;
  if (i < body.size() && body[i] == '[') {
    // Braces hide a bracket inside them: in "[{]}2pt]" the argument ends at the last one.
    int depth = 0;
    for (++i; i < body.size(); ++i) {
      char c = body[i];
      if (c == '{') ++depth;
      if (c == '}' && depth > 0) --depth;
      if (c == ']' && depth == 0) return i + 1;
    }
  }
  return i;
}

// A span of "\multicolumn": a decimal integer above 0, with an optional sign; the value is
// saturated rather than wrapped.
std::optional<std::uint64_t> parse_span(const std::string& text) {
  std::string s = support::trim(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  std::uint64_t n = 0;
  // Kept apart from n because the loop still has to reject non-digits after an overflow, and a
  // smaller digit could change n again. The maximum is set after the loop.
  bool saturated = false;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(s[i] - '0');
    // n * 10 + d exceeds the maximum exactly when n is above this quotient, so testing first keeps
    // the arithmetic from wrapping.
    if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) saturated = true;
    else n = n * 10 + d;
  }
  if (saturated) n = std::numeric_limits<std::uint64_t>::max();
  if (negative || n == 0) return std::nullopt;
  return n;
}

}  // namespace

// Parses the cell with a separate parser over its own text. Several blocks, or a single block
// other than Para, are returned unchanged.
ast::Blocks Parser::parse_cell_blocks(std::string_view text) {
  // A cell is read by the block loop, so an environment in it does not end it; a cell of one
  // paragraph is one Plain, as a cell read as inlines would be.
  Parser sub(*this, text, false);
  ast::Blocks blocks =
      sub.guarded<ast::Blocks>([&] { return sub.parse_blocks_bounded(BlockStop{}); });
  if (blocks.size() == 1) {
    if (auto* para = blocks[0].get_if<ast::Para>()) {
      ast::Blocks out;
      out.push_back(ast::Plain{std::move(para->content)});
      return out;
    }
  }
  return blocks;
}

// Works in stages: arguments, raw body, pieces between row breaks, rows, then head and body. Two
// flags collect the evidence for a header: pending for a rule on a piece without cells, and header
// for a rule between the first two rows.
ast::Block Parser::parse_tabular(const std::string& env) {
  // These environments take a width before the column spec; left unread, that group would be taken
  // for the spec.
  if (env == "tabular*" || env == "tabularx" || env == "tabulary") read_group_raw();
  read_optional_raw();
  std::vector<ast::Alignment> aligns =
      tables::parse_column_spec(read_group_raw().value_or(std::string()));
  std::string source = read_environment_source(env);
  consume_env_marker("\\end");

  std::string joined;
  {
    // Comments must go first, since after joining a "%" would no longer end with its own line.
    // Newlines inside braces are not split points and stay in the text.
    std::vector<std::string> lines = tables::split_top_level(tables::strip_comments(source), '\n');
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i) joined.push_back(' ');
      joined += lines[i];
    }
  }
  // These are views into joined, which must not change while they are in use.
  std::vector<std::string_view> pieces;
  {
    std::string_view body = joined;
    std::size_t from = 0;
    for (;;) {
      std::size_t cut = body.find("\\\\", from);
      if (cut == std::string_view::npos) {
        pieces.push_back(body.substr(from));
        break;
      }
      pieces.push_back(body.substr(from, cut - from));
      from = skip_row_break_arguments(body, cut + 2);
    }
  }

  const std::size_t columns = aligns.size();
  std::vector<ast::Row> rows;
  bool pending = false;
  bool header = false;
  for (std::string_view piece : pieces) {
    bool leading = false;
    std::size_t i = 0;
    for (;;) {
      std::size_t len = 1;
      while (i < piece.size() && blank_at(piece, i, &len)) i += len;
      auto [end, kind] = tables::rule_command_at(piece, i);
      if (kind == tables::Rule::None) break;
      // Uncounted rules are skipped as well but do not help to mark a header.
      if (kind == tables::Rule::Counted) leading = true;
      i = end;
    }
    std::string rest = support::trim(piece.substr(i));
    // A piece with nothing but rules, as after the last row break, makes no row; its rule is
    // carried on to the next one.
    if (rest.empty()) {
      pending = pending || leading;
      continue;
    }
    // Taken before this row is pushed, so it is true when exactly one row precedes it.
    const bool second = rows.size() == 1;
    std::string text;
    text.reserve(rest.size());
    // Removes rule commands left within the row, so that they do not end up in a cell.
    for (std::size_t k = 0; k < rest.size();) {
      auto [end, kind] = tables::rule_command_at(rest, k);
      if (kind != tables::Rule::None) {
        k = end;
        continue;
      }
      text.push_back(rest[k++]);
    }
    ast::Row row;
    std::uint64_t total = 0;
    for (const std::string& raw_cell : tables::split_top_level(text, '&')) {
      std::string cell_text = support::trim(raw_cell);
      ast::Cell cell;
      if (cell_text.rfind("\\multicolumn", 0) == 0) {
        // 12 is the length of "\multicolumn". Each group is read where the one before ended; if
        // one is missing or the span is not valid, the text is parsed as an ordinary cell.
        auto span = tables::read_brace_group(cell_text, 12);
        auto spec = span ? tables::read_brace_group(cell_text, span->second) : std::nullopt;
        auto content = spec ? tables::read_brace_group(cell_text, spec->second) : std::nullopt;
        std::optional<std::uint64_t> n = span ? parse_span(span->first) : std::nullopt;
        if (content && n) {
          // A span never reaches past the columns left in its row.
          std::uint64_t left = columns > total ? columns - total : 1;
          // With 3 columns, 1 of them used, and a span of 5, left is 2 and the cell spans 2. A
          // cell beyond the column spec gets 1.
          cell.col_span = static_cast<std::int64_t>(std::min(*n, std::max<std::uint64_t>(left, 1)));
          std::vector<ast::Alignment> a = tables::parse_column_spec(spec->first);
          cell.align = a.empty() ? ast::Alignment::AlignDefault : a.front();
          cell_text = support::trim(content->first);
        }
      }
      cell.content = parse_cell_blocks(cell_text);
      total += static_cast<std::uint64_t>(cell.col_span);
      row.cells.push_back(std::move(cell));
    }
    // Padding needs a fill object that grants the number of cells; otherwise the row stays short.
    // total counts spans and not cells, so a row filled by a wide cell gets no padding.
    if (total < columns && fill && fill->take(static_cast<std::size_t>(columns - total))) {
      for (std::uint64_t k = total; k < columns; ++k) row.cells.push_back(ast::Cell{});
    }
    rows.push_back(std::move(row));
    if (second && (pending || leading)) header = true;
    // Cleared after each row, so that after the loop pending stands for a rule behind the last
    // row.
    pending = false;
  }

  ast::Table table;
  for (std::size_t k = 0; k < columns; ++k) table.col_specs.push_back(ast::ColSpec{aligns[k], {}});
  std::size_t first_body = 0;
  // A single row with a rule after it also becomes the head, which leaves the body without rows.
  // The body is added to the table even then.
  if (!rows.empty() && (header || (rows.size() == 1 && pending))) {
    table.head.rows.push_back(std::move(rows[0]));
    first_body = 1;
  }
  ast::TableBody body;
  for (std::size_t k = first_body; k < rows.size(); ++k) body.body.push_back(std::move(rows[k]));
  table.bodies.push_back(std::move(body));
  return ast::TableBlock{std::move(table)};
}

}  // namespace brenk_readers::latex
