/*
 * Gathers the characters, spaces, breaks and nodes of one flow as styled atoms and turns them into
 * blocks when a paragraph ends. end_paragraph takes the atoms, makes a heading, code block or
 * paragraph of them, and place routes it to an open table cell, the pending list paragraphs or the
 * finished blocks. The public paragraph properties steer that choice, so they must be set before
 * the paragraph ends. Lists wait as flat records and tables as a stack of open levels until later
 * content or the finish closes them. One of the two finish methods comes last and moves the
 * content out.
 */
#include "readers/rtf/emitter.hpp"

#include <algorithm>
#include <utility>

#include "base/unicode/case.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::rtf {
namespace ast = brenk_ast::ast;
namespace {

// U+0000 and the C0 controls other than tab, line feed and carriage return never reach the tree.
bool dropped_control(char32_t c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

}  // namespace

// Hidden text, surrogates and values above U+10FFFF are dropped here. Characters of equal style
// extend the last text atom, but not one that lies before the innermost bookmark's start: the
// bookmark's first characters would otherwise end up outside its span.
void Emitter::push_char(char32_t c, const CharStyle& style) {
  if (style.hidden || dropped_control(c) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;
  std::size_t frame_start = frames_.empty() ? 0 : frames_.back().start;
  if (atoms_.size() <= frame_start || atoms_.back().kind != Atom::Kind::Text || !(atoms_.back().style == style)) {
    Atom a;
    a.kind = Atom::Kind::Text;
    a.style = style;
    atoms_.push_back(std::move(a));
  }
  std::string& text = atoms_.back().text;
  if (style.all_caps) brenk_base::unicode::append_upper(text, c);
  else brenk_base::utf8::append(text, c);
}

void Emitter::push_str(std::u32string_view s, const CharStyle& style) {
  for (char32_t c : s) push_char(c, style);
}

void Emitter::push_space(const CharStyle& style) {
  if (style.hidden) return;
  // Leading spaces are dropped and runs of spaces collapse to one, even when a bookmark opened in
  // between.
  if (atoms_.empty() || atoms_.back().kind == Atom::Kind::Space) return;
  Atom a;
  a.kind = Atom::Kind::Space;
  a.style = style;
  atoms_.push_back(std::move(a));
}

void Emitter::push_break(const CharStyle& style) {
  if (style.hidden) return;
  // Spaces before a break are removed, but not beyond the innermost bookmark's start, since that
  // index must stay within `atoms_`.
  std::size_t frame_start = frames_.empty() ? 0 : frames_.back().start;
  while (atoms_.size() > frame_start && atoms_.back().kind == Atom::Kind::Space) atoms_.pop_back();
  Atom a;
  a.kind = Atom::Kind::LineBreak;
  a.style = style;
  atoms_.push_back(std::move(a));
}

void Emitter::push_node(ast::Inline node, const CharStyle& style) {
  if (style.hidden) return;
  Atom a;
  a.kind = Atom::Kind::Node;
  a.style = style;
  // The node keeps the other formatting of its surroundings, so it is still wrapped in bold,
  // italic and the like.
  a.style.monospace = false;
  a.node = std::move(node);
  atoms_.push_back(std::move(a));
}

void Emitter::open_bookmark(std::string name) {
  if (frames_.size() >= kMaxOpenBookmarks) return;
  // The start is an index into `atoms_`. Atoms are not removed below the innermost start while it
  // is open, so the starts of outer frames stay valid too.
  frames_.push_back(Frame{std::move(name), atoms_.size()});
}

void Emitter::close_bookmark() {
  if (!frames_.empty()) fold_bookmark();
}

// Replaces the atoms since the innermost start with a single span atom; `frames_` must not be
// empty. With four atoms and a start of 2, the last two go into the span and three atoms remain. A
// bookmark without content leaves nothing behind. The span atom has a default style because the
// formatting is already inside it.
bool Emitter::fold_bookmark() {
  Frame frame = std::move(frames_.back());
  frames_.pop_back();
  if (frame.start > atoms_.size()) frame.start = atoms_.size();
  std::vector<Atom> inner(std::make_move_iterator(atoms_.begin() + static_cast<std::ptrdiff_t>(frame.start)),
                          std::make_move_iterator(atoms_.end()));
  atoms_.resize(frame.start);
  ast::Inlines content = build_inlines(std::move(inner));
  if (content.empty()) return false;
  ast::Span span;
  span.attr = ast::Attr{std::move(frame.name), {}, {}};
  span.content = std::move(content);
  Atom a;
  a.kind = Atom::Kind::Node;
  a.node = std::move(span);
  atoms_.push_back(std::move(a));
  return true;
}

// Bookmarks still open are folded here, innermost first, so none runs on into the next paragraph.
// The trimming repeats after each fold because an empty bookmark that vanishes can expose a space
// before it.
std::vector<Atom> Emitter::take_atoms() {
  // Trailing spaces vanish, inside open bookmarks too.
  for (;;) {
    std::size_t frame_start = frames_.empty() ? 0 : frames_.back().start;
    while (atoms_.size() > frame_start && atoms_.back().kind == Atom::Kind::Space) atoms_.pop_back();
    if (frames_.empty()) break;
    fold_bookmark();
  }
  std::vector<Atom> atoms = std::move(atoms_);
  atoms_.clear();
  return atoms;
}

// A paragraph opens at most one table more than are open: nested tables start inside a cell of
// the table around them, and a jump in depth cannot make a tower of empty tables.
std::size_t Emitter::paragraph_table_level() const {
  // With one table open, a `table_depth` of 5 gives min(5, 2) = 2; a depth of 0 or less counts as
  // 1.
  if (!in_table) return 0;
  const auto depth = static_cast<std::size_t>(std::clamp<std::int32_t>(table_depth, 1, kMaxTableDepth));
  return std::min(depth, tables_.size() + 1);
}

void Emitter::push_floating(ast::Blocks blocks) {
  for (auto& b : blocks) floating_.push_back(std::move(b));
}

ast::Blocks Emitter::take_floating() { return std::exchange(floating_, ast::Blocks{}); }

// A paragraph without atoms makes no block, yet frames anchored in it are still placed.
void Emitter::end_paragraph() {
  std::vector<Atom> atoms = take_atoms();
  if (!atoms.empty() && atoms.back().kind == Atom::Kind::LineBreak) atoms.pop_back();
  while (!atoms.empty() && atoms.back().kind == Atom::Kind::Space) atoms.pop_back();
  if (!atoms.empty()) {
    ast::Block block;
    if (outline_level) {
      ast::Header h;
      // Outline level 0 becomes heading level 1, and 1 becomes 2. Widening before the addition
      // keeps the largest 32-bit value from overflowing.
      h.level = *outline_level <= 0 ? 1 : static_cast<std::int64_t>(*outline_level) + 1;
      h.content = strip_heading_emphasis(build_inlines(std::move(atoms)));
      block = std::move(h);
    } else if (auto code = mono_code_block(atoms)) {
      ast::CodeBlock cb;
      cb.text = std::move(*code);
      block = std::move(cb);
    } else {
      block = ast::Para{build_inlines(std::move(atoms))};
    }
    place(std::move(block));
  }
  if (floating_.empty()) return;
  ast::Blocks floating = take_floating();
  // Outside tables, frames of a list paragraph are stored with it, so build_one_list can put them
  // in the same item.
  if (!paragraph_table_level() && in_list && !list_paras_.empty()) {
    for (auto& b : floating) list_paras_.back().floating.push_back(std::move(b));
    return;
  }
  const bool was = in_list;
  // Switched off for the moment, or place would make each frame a list item of its own.
  in_list = false;
  for (auto& b : floating) place(std::move(b));
  in_list = was;
}

// A finished paragraph goes into the cell of its table, among the pending list paragraphs, or
// after the blocks; tables nested deeper than it end first.
void Emitter::place(ast::Block block) {
  if (std::size_t level = paragraph_table_level()) {
    close_tables_to(level);
    TableLevel& t = table_at(level);
    t.cell_blocks.push_back(std::move(block));
    t.cell_open = true;
    return;
  }
  // Tables close before a list paragraph is stored, so a list that is pending while a table is
  // open is older than the table.
  finish_table();
  if (in_list) {
    list_paras_.push_back(ListPara{list_override, list_level, list_levels, std::move(block), {}});
    return;
  }
  flush_list();
  blocks_.push_back(std::move(block));
}

// The table at a level, opening it (and the levels above it) when needed: a nested table opens
// inside the cell being filled around it.
Emitter::TableLevel& Emitter::table_at(std::size_t level) {
  // `level` must be at least 1. Marking the surrounding cell open keeps it from being lost when it
  // holds nothing but the nested table. The returned reference holds until `tables_` changes size.
  while (tables_.size() < level) {
    if (!tables_.empty()) tables_.back().cell_open = true;
    tables_.emplace_back();
  }
  return tables_[level - 1];
}

void Emitter::close_cell(TableLevel& t) {
  ast::Cell cell;
  cell.content = std::move(t.cell_blocks);
  t.cell_blocks = ast::Blocks{};
  t.cell_open = false;
  t.row.push_back(std::move(cell));
}

void Emitter::end_cell(std::size_t level) {
  const bool was = in_table;
  // The text before a cell end belongs to the cell even if the paragraph was not marked as a table
  // paragraph. It is placed first, then deeper tables close into the cell, and then the cell
  // itself closes, empty or not.
  in_table = true;
  end_paragraph();
  in_table = was;
  close_tables_to(level);
  close_cell(table_at(level));
}

void Emitter::end_row(std::size_t level) {
  const bool was = in_table;
  in_table = true;
  end_paragraph();
  in_table = was;
  close_tables_to(level);
  TableLevel& t = table_at(level);
  // Content after the last cell end still becomes a cell; a row with no cells at all is dropped.
  if (t.cell_open) close_cell(t);
  if (t.row.empty()) return;
  if (level == 1) flush_list();
  ast::Row row;
  row.cells = std::move(t.row);
  t.row.clear();
  t.rows.push_back(std::move(row));
}

// Restarts the count for one row, while `columns` keeps the widest definition: after rows defining
// 3 and then 2 cells it is still 3.
void Emitter::row_definition() { table_at(std::max<std::size_t>(paragraph_table_level(), 1)).cell_defs = 0; }

void Emitter::cell_definition() {
  TableLevel& t = table_at(std::max<std::size_t>(paragraph_table_level(), 1));
  ++t.cell_defs;
  t.columns = std::max(t.columns, t.cell_defs);
}

// Ends the tables nested deeper than `level` (all of them for 0): each becomes a block of the
// cell around it, the outermost one a block of the flow.
void Emitter::close_tables_to(std::size_t level) {
  while (tables_.size() > level) {
    // Moved out and popped first, so that `tables_.back()` below is the table around it.
    TableLevel t = std::move(tables_.back());
    tables_.pop_back();
    // A row left unfinished when the table ends is kept as its last row.
    if (t.cell_open || !t.row.empty()) {
      if (t.cell_open) close_cell(t);
      ast::Row row;
      row.cells = std::move(t.row);
      t.rows.push_back(std::move(row));
    }
    if (t.rows.empty()) continue;
    std::size_t width = t.columns;
    for (const auto& r : t.rows) width = std::max(width, r.cells.size());
    // Padding draws on the read's filler allowance: a wide row definition over many short rows
    // cannot ask for more cells than the input describes.
    for (auto& r : t.rows) {
      // With 3 columns defined and 2 cells in the row, 1 is missing. If the allowance refuses, the
      // row stays short, which is why the column specs are counted afterwards from the actual
      // rows.
      std::size_t missing = width - r.cells.size();
      if (missing > 0 && fill_->take(missing)) r.cells.resize(width);
    }
    ast::Table table;
    std::size_t specs = 0;
    for (const auto& r : t.rows) specs = std::max(specs, r.cells.size());
    table.col_specs.resize(specs);
    ast::TableBody body;
    body.body = std::move(t.rows);
    table.bodies.push_back(std::move(body));
    if (tables_.empty()) {
      // The pending list came before this table, so it has to be written out first.
      flush_list();
      blocks_.push_back(ast::TableBlock{std::move(table)});
    } else {
      tables_.back().cell_blocks.push_back(ast::TableBlock{std::move(table)});
      tables_.back().cell_open = true;
    }
  }
}

// Builds one list from index `i` and returns the index of the first paragraph it did not use.
// Callers pass the level of paragraph `i` itself, so at least one is consumed and their loops
// advance. Levels 0, 1, 1, 0 give two outer items, the first holding a nested list of two.
std::size_t Emitter::build_one_list(std::size_t i, std::int32_t level, std::size_t depth, ast::Blocks& out) {
  const ListPara& first = list_paras_[i];
  std::int32_t override_number = first.override_number;
  std::vector<LevelDef> levels = first.levels;
  std::vector<ast::Blocks> items;
  while (i < list_paras_.size()) {
    ListPara& p = list_paras_[i];
    if (p.override_number != override_number) break;
    if (p.level == level) {
      ast::Blocks item;
      item.push_back(std::move(p.block));
      for (auto& b : p.floating) item.push_back(std::move(b));
      items.push_back(std::move(item));
      ++i;
    } else if (p.level > level && !items.empty() && depth + 1 < kMaxListDepth) {
      // A deeper paragraph nests in the last item. A shallower one, another override or the depth
      // limit ends this list and leaves the paragraph to the caller.
      i = build_one_list(i, p.level, depth + 1, items.back());
    } else {
      break;
    }
  }
  std::optional<ast::ListNumberStyle> style;
  std::int32_t start = 1;
  // A level with no definition falls back to a bullet list.
  if (level >= 0 && static_cast<std::size_t>(level) < levels.size()) {
    style = levels[static_cast<std::size_t>(level)].style;
    start = levels[static_cast<std::size_t>(level)].start;
  }
  if (style) {
    ast::OrderedList list;
    list.list_attrs = ast::ListAttributes{start, *style, ast::ListNumberDelimiter::Period};
    list.items = std::move(items);
    out.push_back(std::move(list));
  } else {
    ast::BulletList list;
    list.items = std::move(items);
    out.push_back(std::move(list));
  }
  return i;
}

void Emitter::flush_list() {
  std::size_t i = 0;
  while (i < list_paras_.size()) i = build_one_list(i, list_paras_[i].level, 0, blocks_);
  list_paras_.clear();
}

ast::Blocks Emitter::finish_blocks() {
  end_paragraph();
  flush_list();
  finish_table();
  return std::move(blocks_);
}

// Unlike finish_blocks, this does not end the paragraph, so its waiting frames can still be
// fetched with take_floating.
ast::Inlines Emitter::finish_inlines() {
  // A field result keeps the text of its paragraphs, headings and list paragraphs, one line each.
  std::vector<Atom> atoms = take_atoms();
  ast::Inlines out;
  auto add = [&](ast::Inlines&& content) {
    if (content.empty()) return;
    // The break goes between non-empty pieces: `a`, an empty one and `b` give `a`, a line break,
    // `b`.
    if (!out.empty()) out.push_back(ast::LineBreak{});
    for (auto& in : content) out.push_back(std::move(in));
  };
  auto take = [&](ast::Block& b) {
    if (auto* p = b.get_if<ast::Para>()) add(std::move(p->content));
    else if (auto* p = b.get_if<ast::Plain>()) add(std::move(p->content));
    else if (auto* h = b.get_if<ast::Header>()) add(std::move(h->content));
  };
  for (auto& b : blocks_) take(b);
  for (auto& p : list_paras_) take(p.block);
  for (auto& t : tables_) {
    for (auto& c : t.row) for (auto& b : c.content) take(b);
    for (auto& b : t.cell_blocks) take(b);
  }
  add(build_inlines(std::move(atoms)));
  return out;
}

}  // namespace brenk_readers::rtf
