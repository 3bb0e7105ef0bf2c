/*
 * Turns the lines of one tbl table into a table block. build_tbl() reads them in order: an
 * optional options line ending in a semicolon, the format lines up to one ending in a period, then
 * the data. Text blocks spread over several data lines are first folded into single rows, and
 * tbl_row() then splits each row at the separator and fits it to the column count of the first
 * format line. Padding for short rows is drawn from the caller's allowance. Data without a usable
 * format gives no block.
 */
#include "readers/man/tbl.hpp"

#include <string_view>

#include "readers/man/inline.hpp"

namespace brenk_readers::man::tbl {

namespace ast = brenk_ast::ast;

namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim_end(std::string_view s) {
  while (!s.empty() && is_ws(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  s = trim_end(s);
  while (!s.empty() && is_ws(s.front())) s.remove_prefix(1);
  return s;
}

// Gives at least one piece, even for an empty text. The separator must not be empty, because the
// search would then find the same position forever; build_tbl() keeps its tab default when the
// option has nothing between the parentheses.
std::vector<std::string_view> split(std::string_view text, std::string_view sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, at - start));
    start = at + sep.size();
  }
}

// Reads the keys of one format line: the alignments of its columns, and whether it spans.
void read_format(std::string_view line, std::vector<ast::Alignment>* aligns, bool& span) {
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i++];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    switch (c) {
      case 'l': case 'a': if (aligns) aligns->push_back(ast::Alignment::AlignLeft); break;
      case 'r': case 'n': if (aligns) aligns->push_back(ast::Alignment::AlignRight); break;
      case 'c': if (aligns) aligns->push_back(ast::Alignment::AlignCenter); break;
      case 's': span = true; break;
      // The font name is skipped so that its letters are not read as columns: "lf(CR" is one left
      // column, although "c" and "r" are keys of their own.
      case 'f':
        if (i >= line.size()) break;
        if (line[i] == '(') i = std::min(line.size(), i + 3);
        else if (line[i] == '[') {
          ++i;
          inline_text::read_delimited(line, i, ']');
        } else ++i;
        break;
      // The argument of these keys is skipped as well, either in parentheses or as digits, so
      // "lw(2c)" stays a single column. A missing closing parenthesis skips the rest of the line.
      case 'm': case 'p': case 'v': case 'w':
        if (i < line.size() && line[i] == '(') {
          std::size_t end = line.find(')', i);
          i = end == std::string_view::npos ? line.size() : end + 1;
        } else {
          while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
        }
        break;
      default: break;
    }
  }
}

bool is_rule(std::string_view text) {
  text = trim(text);
  if (text.empty()) return false;
  for (char c : text)
    if (c != '_' && c != '=') return false;
  return true;
}

ast::Cell tbl_cell(std::string_view piece) {
  ast::Cell cell;
  ast::Inlines words;
  std::string word;
  // Runs of white space end a word once, and a Space goes only between words, so leading and
  // trailing white space leaves no trace. A blank piece gives a cell without content.
  auto end_word = [&] {
    if (word.empty()) return;
    if (!words.empty()) words.push_back(ast::Space{});
    words.push_back(ast::Str{std::move(word)});
    word = std::string();
  };
  for (char c : piece) {
    if (c == '\\') continue;
    if (is_ws(c)) end_word();
    else word.push_back(c);
  }
  end_word();
  if (!words.empty()) cell.content.push_back(ast::Plain{std::move(words)});
  return cell;
}

ast::Row tbl_row(std::string_view text, std::string_view sep, std::size_t ncols,
                 table_fill::FillAllowance& fill) {
  ast::Row row;
  auto pieces = split(text, sep);
  // Pieces beyond the last column are dropped. Missing cells are added all together or not at all,
  // depending on whether the allowance covers them.
  std::size_t n = std::min(pieces.size(), ncols);
  row.cells.reserve(n);
  for (std::size_t k = 0; k < n; ++k) row.cells.push_back(tbl_cell(pieces[k]));
  if (n < ncols && fill.take(ncols - n))
    for (std::size_t k = n; k < ncols; ++k) row.cells.push_back(ast::Cell{});
  return row;
}

}  // namespace

std::optional<ast::Block> build_tbl(const std::vector<std::string>& lines,
                                    table_fill::FillAllowance& fill) {
  std::string sep = "\t";
  std::size_t fmt = 0;
  if (!lines.empty() && !trim_end(lines[0]).empty() && trim_end(lines[0]).back() == ';') {
    fmt = 1;
    std::string_view opts = lines[0];
    std::size_t at = opts.find("tab(");
    if (at != std::string_view::npos) {
      std::size_t end = opts.find(')', at + 4);
      if (end != std::string_view::npos && end > at + 4) sep = std::string(opts.substr(at + 4, end - at - 4));
    }
  }
  if (fmt >= lines.size()) return std::nullopt;
  std::vector<ast::Alignment> aligns;
  bool span = false;
  read_format(lines[fmt], &aligns, span);
  // The column count comes from this first format line alone, so without a column key there is no
  // table to build.
  if (aligns.empty()) return std::nullopt;
  // The search starts at the first format line itself, since a format of one line carries the
  // closing period too.
  std::size_t last = fmt;
  while (last < lines.size()) {
    std::string_view t = trim_end(lines[last]);
    if (!t.empty() && t.back() == '.') break;
    ++last;
  }
  if (last >= lines.size()) return std::nullopt;
  // Further format lines add no columns; they are read only to find a span.
  for (std::size_t k = fmt + 1; k <= last && !span; ++k) read_format(lines[k], nullptr, span);
  if (span) {
    ast::Inlines in;
    in.push_back(ast::Str{"TABLE"});
    return ast::Block(ast::Para{std::move(in)});
  }

  std::vector<std::string> rows;
  for (std::size_t k = last + 1; k < lines.size(); ++k) {
    auto pieces = split(lines[k], sep);
    bool block = false;
    for (auto p : pieces)
      if (trim(p) == "T{") block = true;
    if (!block) {
      rows.push_back(lines[k]);
      continue;
    }
    std::vector<std::string> fields;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      if (trim(pieces[p]) != "T{") {
        fields.emplace_back(pieces[p]);
        continue;
      }
      std::string field;
      bool first = true;
      bool closed = false;
      // This advances the index of the outer loop, so the lines of the text block are consumed and
      // not read again as rows. With tabs as separators, the lines "a<TAB>T{", "b", "c" and
      // "T}<TAB>d" become the one row a, "b c", d.
      while (++k < lines.size()) {
        std::string_view l = lines[k];
        std::string_view lead = l;
        while (!lead.empty() && is_ws(lead.front())) lead.remove_prefix(1);
        if (lead.substr(0, 2) == "T}") {
          fields.push_back(std::move(field));
          auto tail = split(l, sep);
          // Starts at 1 because the first piece is the closing mark itself; the later pieces are
          // the remaining fields of the row.
          for (std::size_t t = 1; t < tail.size(); ++t) fields.emplace_back(tail[t]);
          closed = true;
          break;
        }
        if (!first) field.push_back(' ');
        first = false;
        field.append(l);
      }
      // A block still open at the end of the input keeps the text gathered so far.
      if (!closed) fields.push_back(std::move(field));
      // The pieces after a text block on its opening line are not read: the block's lines
      // follow it, and its closing line gives the rest of the row.
      break;
    }
    // The fields are joined with the separator again so that folded rows and plain ones take the
    // same path through tbl_row().
    std::string row;
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (f) row += sep;
      row += fields[f];
    }
    rows.push_back(std::move(row));
  }

  ast::Table table;
  for (auto a : aligns) table.col_specs.push_back(ast::ColSpec{a, {}});
  std::size_t first_body = 0;
  // A rule directly below the first row makes that row the head. The body then starts at index 2,
  // past both.
  if (rows.size() >= 2 && is_rule(rows[1])) {
    table.head.rows.push_back(tbl_row(rows[0], sep, aligns.size(), fill));
    first_body = 2;
  }
  ast::TableBody body;
  for (std::size_t k = first_body; k < rows.size(); ++k) {
    std::string_view t = trim(rows[k]);
    // Blank rows and rules elsewhere produce no row of their own.
    if (t.empty() || is_rule(t)) continue;
    body.body.push_back(tbl_row(rows[k], sep, aligns.size(), fill));
  }
  table.bodies.push_back(std::move(body));
  return ast::Block(ast::TableBlock{std::move(table)});
}

}  // namespace brenk_readers::man::tbl
