// Tables of pipe-separated cells and lists of marker runs.
#include <algorithm>
#include <cstdint>

#include "readers/jira/block.hpp"
#include "readers/jira/inline.hpp"
#include "readers/jira/links.hpp"
#include "readers/jira/shared.hpp"

namespace brenk_readers::jira::block {

namespace ast = brenk_ast::ast;
using shared::is_space;
using Chars = std::u32string_view;

namespace {

// An item's text is a view of its line, or a text of its own once continuation lines join it:
// an item whose line holds a list of its own is read again as a document, and a copy per level
// of a long line would make its nesting cost its length each time.
struct ListItem {
  // A run such as "*#": its length is the item's depth, and its character at each depth picks the
  // kind of list there. It is a view, so the text it was cut from must outlive the item.
  Chars marker;
  Chars line;
  std::u32string joined;
  bool has_joined = false;
  // The view is made anew at each call, since one kept over `joined` could dangle when the vector
  // moves its items.
  Chars text() const { return has_joined ? Chars(joined) : line; }
};

bool is_marker(char32_t c) { return c == '#' || c == '*' || c == '-'; }

// The marker run of an item line at p, or nothing; looks no further than the first
// character of the item text.
std::optional<std::pair<std::size_t, std::size_t>> item_marker(Chars chars, std::size_t p) {
  const std::size_t n = chars.size();
  std::size_t m = p;
  while (m < n && (chars[m] == ' ' || chars[m] == '\t')) ++m;
  std::size_t r = m;
  while (r < n && is_marker(chars[r])) ++r;
  // Indentation before the run does not count towards the depth. A space has to follow the run, so
  // "*bold*" is no item.
  if (r == m || r >= n || chars[r] != ' ') return std::nullopt;
  // A marker with nothing but spaces after it on the line is no item.
  for (std::size_t k = r + 1; k < n && chars[k] != '\n'; ++k)
    if (!is_space(chars[k])) return std::make_pair(m, r);
  return std::nullopt;
}

// Depth counts from 1. An item with a shorter marker gives nothing, which differs from each real
// character and so ends a run of equal ones.
std::optional<char32_t> marker_char(const std::vector<ListItem>& items, std::size_t index, std::size_t depth) {
  if (index >= items.size() || items[index].marker.size() < depth) return std::nullopt;
  return items[index].marker[depth - 1];
}

// Each call handles one column of the markers and leaves the deeper ones to recursion. With "*",
// "*#", "*#", "#" at depth 1, the first item reads its text, the next two become an ordered list
// inside it, and the last starts a new ordered list.
void build_lists(std::vector<ListItem>& items, std::size_t begin, std::size_t end, std::size_t depth,
                 ast::Blocks& out, Context& context, int nesting) {
  if (nesting + static_cast<int>(depth) > kMaxNesting) {
    // Past the nesting limit each item is one paragraph of its words.
    for (std::size_t k = begin; k < end; ++k) {
      ast::Blocks blocks = blocks_from_str(items[k].text(), false, true, context, kMaxNesting + 1);
      for (ast::Block& b : blocks) out.push_back(std::move(b));
    }
    return;
  }
  std::size_t i = begin;
  while (i < end) {
    auto c = marker_char(items, i, depth);
    if (!c) {
      ++i;
      continue;
    }
    std::vector<ast::Blocks> list_items;
    while (i < end && marker_char(items, i, depth) == c) {
      ast::Blocks blocks;
      // An item that starts deeper than this level has no text here: a first "**" gives an outer
      // item that holds just the inner list.
      if (items[i].marker.size() == depth) {
        blocks = blocks_from_str(items[i].text(), false, true, context, nesting + static_cast<int>(depth));
        ++i;
      }
      // The loop moves on each time round: either the item above was read, or the item at i is
      // deeper and matches c, so j passes it.
      std::size_t j = i;
      while (j < end && items[j].marker.size() > depth && items[j].marker[depth - 1] == *c) ++j;
      build_lists(items, i, j, depth + 1, blocks, context, nesting);
      i = j;
      list_items.push_back(std::move(blocks));
    }
    // "*" and "-" both give bullet lists, yet a change from one to the other starts a new list,
    // because the run compares the characters.
    if (*c == '#') out.emplace_back(ast::OrderedList{{}, std::move(list_items)});
    else out.emplace_back(ast::BulletList{std::move(list_items)});
  }
}

// Leading and trailing spaces and breaks of a cell's paragraphs go.
void trim_cell_paragraphs(ast::Blocks& blocks) {
  for (ast::Block& b : blocks) {
    auto* para = b.get_if<ast::Para>();
    if (!para) continue;
    ast::Inlines& inl = para->content;
    auto gap = [](const ast::Inline& x) { return x.is<ast::Space>() || x.is<ast::LineBreak>(); };
    while (!inl.empty() && gap(inl.back())) inl.pop_back();
    std::size_t lead = 0;
    while (lead < inl.size() && gap(inl[lead])) ++lead;
    // One erase of the whole lead moves the remaining inlines once.
    if (lead) inl.erase(inl.begin(), inl.begin() + static_cast<std::ptrdiff_t>(lead));
  }
}

}  // namespace

// Each turn reads a run of pipes and the text up to the next splitting pipe. "|a|b|" gives the
// cells "a" and "b"; the last pipe opens a stretch that is empty and has no closing pipe, which
// ends the row.
std::vector<RowCell> parse_table_row(Chars chars, std::size_t start, std::size_t end) {
  end = std::min(end, chars.size());
  std::vector<RowCell> cells;
  std::size_t p = start;
  while (p < end && is_space(chars[p])) ++p;
  while (p < end && chars[p] == '|') {
    std::size_t run = p;
    while (run < end && chars[run] == '|') ++run;
    // The run before a cell decides its kind: in "||a|b|" the cell "a" is a header and "b" is not.
    const bool header = run - p >= 2;
    std::size_t q = run;
    // Brackets and braces share one count, so the pipe in "[text|target]" does not split the cell.
    // It is signed because a closer without an opener takes it below zero.
    std::int64_t depth = 0;
    bool by_pipe = false;
    while (q < end) {
      char32_t c = chars[q];
      if (c == '[' || c == '{') {
        ++depth;
      } else if (c == ']' || c == '}') {
        --depth;
      } else if (depth == 0 && c == '|') {
        by_pipe = true;
        break;
      } else if (depth == 0 && c == '!') {
        inlines::Allowance allowance{inlines::allowance_for(end - q)};
        // A whole image is stepped over, which keeps the pipe in "!a.png|thumbnail!" inside the
        // cell. If no image parses, the mark is an ordinary character.
        if (auto image = links::parse_image(chars, q, end, allowance)) {
          q = image->next;
          continue;
        }
      }
      ++q;
    }
    std::size_t a = run, b = q;
    while (a < b && is_space(chars[a])) ++a;
    while (b > a && is_space(chars[b - 1])) --b;
    // An empty cell counts when a pipe closes it: "| |b" gives an empty cell and "b".
    if (!by_pipe && a == b) break;
    cells.push_back(RowCell{header, chars.substr(a, b - a)});
    if (q >= end) break;
    // The pipe that ended this cell opens the next one, so it must be read again as part of a run.
    p = q;
  }
  return cells;
}

bool BlockParser::table_here(std::size_t p) const {
  // A line holding nothing but pipes and spaces after them may yield no cell, as "|" does, and is
  // then no table.
  return p < chars_.size() && chars_[p] == '|' && !parse_table_row(chars_, p, line_end(p)).empty();
}

bool BlockParser::list_here(std::size_t p) const {
  return item_marker(chars_, p).has_value();
}

void BlockParser::read_table(ast::Blocks& out) {
  std::vector<std::vector<RowCell>> rows;
  // Rows are gathered before cells are parsed, because the widest row sets the column count.
  while (pos_ < chars_.size() && !blank_from(pos_) && chars_[pos_] == '|') {
    std::vector<RowCell> cells = parse_table_row(chars_, pos_, line_end(pos_));
    // The position stays on the refused line, for the caller to read as something else.
    if (cells.empty()) break;
    rows.push_back(std::move(cells));
    pos_ = next_line(pos_);
  }
  std::size_t columns = 0;
  for (const auto& r : rows) columns = std::max(columns, r.size());

  ast::Table table;
  table.col_specs.resize(columns);
  ast::TableBody body;
  bool in_head = true;
  for (auto& raw : rows) {
    bool all_header = std::all_of(raw.begin(), raw.end(), [](const RowCell& c) { return c.header; });
    // The head is the unbroken run of all-header rows at the top. After one row with a plain cell,
    // later all-header rows go to the body.
    in_head = in_head && all_header;
    ast::Row row;
    // The fill allowance lives in the shared context, so padding short rows is accounted for
    // across tables, not per table.
    const std::size_t width = context_.fill.row_width(raw.size(), columns);
    row.cells.reserve(width);
    for (const RowCell& cell : raw) {
      ast::Cell c;
      if (!cell.text.empty()) {
        c.content = blocks_from_str(cell.text, false, false, context_, nesting_ + 1);
        trim_cell_paragraphs(c.content);
      }
      row.cells.push_back(std::move(c));
    }
    row.cells.resize(width);
    (in_head ? table.head.rows : body.body).push_back(std::move(row));
  }
  table.bodies.push_back(std::move(body));
  out.emplace_back(ast::TableBlock{std::move(table)});
}

void BlockParser::read_list(ast::Blocks& out) {
  std::vector<ListItem> items;
  while (pos_ < chars_.size()) {
    // These tests come before the marker test, so a rule line made of marker characters ends the
    // list.
    if (blank_from(pos_) || is_rule_line(pos_)) break;
    const std::size_t e = line_end(pos_);
    if (auto marker = item_marker(chars_, pos_)) {
      items.push_back(ListItem{chars_.substr(marker->first, marker->second - marker->first),
                               chars_.substr(marker->second + 1, e - marker->second - 1), {}, false});
    } else if (!items.empty()) {
      ListItem& item = items.back();
      // The line is copied once, at the first continuation; later continuation lines are appended
      // to that copy.
      if (!item.has_joined) {
        item.joined.assign(item.line);
        item.has_joined = true;
      }
      item.joined.push_back('\n');
      item.joined.append(chars_.substr(pos_, e - pos_));
    }
    pos_ = next_line(pos_);
  }
  build_lists(items, 0, items.size(), 1, out, context_, nesting_);
}

}  // namespace brenk_readers::jira::block
