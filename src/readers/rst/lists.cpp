// Bullet, enumerated, field, option and definition lists and line blocks.
#include "readers/rst/markers.hpp"
#include "readers/rst/parser.hpp"

namespace brenk_readers::rst {

namespace {

// When no item holds two paragraphs at its top level, every top-level Para becomes Plain.
void tighten(std::vector<ast::Blocks>& items) {
  // Counts Para blocks at the top level of each item. The first pass only reads, so one loose item
  // leaves the whole list unchanged rather than half converted.
  for (const auto& item : items) {
    int paras = 0;
    for (const auto& b : item) paras += b.is<ast::Para>();
    // One item with two paragraphs is enough: the Para blocks of its one-paragraph neighbours stay
    // Para too.
    if (paras >= 2) return;
  }
  for (auto& item : items)
    for (auto& b : item)
      if (auto* p = b.get_if<ast::Para>()) b = ast::Plain{std::move(p->content)};
}

// Returns lines.size() when just blank lines remain, so callers compare the result with the size
// before they index.
std::size_t skip_blank(const Lines& lines, std::size_t j) {
  while (j < lines.size() && is_blank(lines[j])) ++j;
  return j;
}

// Tells whether line j would open some other construct, so that definition_list can stop before
// it.
bool claimed_before_definitions(const Lines& lines, std::size_t j) {
  std::string_view line = lines[j];
  if (markers::adornment_char(line) || markers::bullet_content_col(line) || markers::field_marker(line) ||
      markers::classify_explicit(line) || markers::option_marker(line))
    return true;
  // The marker alone does not decide. "a. term" above a line indented by two has content column 3,
  // so the item is not well formed and the line may still be a term.
  if (auto e = markers::enumerator(line);
      e && markers::item_well_formed(lines, j, e->content_col, e->style, e->delim))
    return true;
  // A bar counts alone or before a space; "|x|" does not open a line block.
  std::string_view t = trim_start(line);
  return !t.empty() && t[0] == '|' && (t.size() == 1 || t[1] == ' ');
}

}  // namespace

// Cuts out the text of one item whose content starts at character col, and returns it with the
// index after its last non-blank line. For "- a", "", "  b", "c" and col 2 the region is "a", "",
// "b" and the end is j + 3.
std::pair<Lines, std::size_t> Parser::item_region(const Lines& lines, std::size_t j, std::size_t col) {
  Lines out;
  out.push_back(drop_chars(lines[j], col));
  std::size_t end = j + 1;
  for (std::size_t k = j + 1; k < lines.size(); ++k) {
    // Blank lines do not move the end by themselves. They join the item when deep enough text
    // follows, and otherwise stay for the caller.
    if (is_blank(lines[k])) continue;
    if (indent_of(lines[k]) < col) break;
    end = k + 1;
  }
  // The lines keep their relative indentation beyond col, which lets the nested blocks call
  // recognize inner lists and quotes.
  for (std::size_t k = j + 1; k < end; ++k)
    out.push_back(is_blank(lines[k]) ? std::string_view{} : dedent(lines[k], col));
  while (!out.empty() && is_blank(out.back())) out.pop_back();
  return {std::move(out), end};
}

// Expects a bullet at line i. Each region is parsed by a nested blocks call, and the result is the
// index after the last item, with trailing blank lines left unread.
std::size_t Parser::bullet_list(const Lines& lines, std::size_t i, ast::Blocks& out) {
  std::vector<ast::Blocks> items;
  std::size_t j = i;
  std::size_t end = i + 1;
  while (true) {
    j = skip_blank(lines, j);
    // Indented lines that belong to an item were already taken by item_region, so an indented line
    // here lies outside the list.
    if (j >= lines.size() || indent_of(lines[j]) > 0) break;
    auto col = markers::bullet_content_col(lines[j]);
    if (!col) break;
    auto [region, after] = item_region(lines, j, *col);
    items.push_back(blocks(region));
    j = end = after;
  }
  tighten(items);
  out.push_back(ast::BulletList{std::move(items)});
  return end;
}

// Line i must hold a valid enumerator, because first is used below without a test.
std::size_t Parser::enumerated_list(const Lines& lines, std::size_t i, ast::Blocks& out) {
  auto first = markers::enumerator(lines[i]);
  std::vector<ast::Blocks> items;
  std::size_t j = i;
  std::size_t end = i + 1;
  while (true) {
    j = skip_blank(lines, j);
    if (j >= lines.size() || indent_of(lines[j]) > 0) break;
    auto e = markers::enumerator(lines[j]);
    if (!e) break;
    // Later items are compared with the first one in style and delimiter but not in number, so
    // "1." followed by "5." stays one list.
    if (j != i && !markers::enum_compatible(lines[j], first->style, first->delim)) break;
    // The column is the item's own, since "10. " is wider than "9. ", while style and delimiter
    // are those of the list.
    if (!markers::item_well_formed(lines, j, e->content_col, first->style, first->delim)) break;
    auto [region, after] = item_region(lines, j, e->content_col);
    items.push_back(blocks(region));
    j = end = after;
  }
  tighten(items);
  ast::OrderedList ol;
  // The list takes its start number from the first item; the numbers of later items are dropped.
  ol.list_attrs = ast::ListAttributes{first->start, first->style, first->delim};
  ol.items = std::move(items);
  out.push_back(std::move(ol));
  return end;
}

// Collects names and bodies in two parallel vectors, because tighten has to see all bodies
// together before they are moved into definition items.
std::size_t Parser::field_list(const Lines& lines, std::size_t i, ast::Blocks& out) {
  std::vector<ast::Inlines> names;
  std::vector<ast::Blocks> bodies;
  std::size_t j = i;
  std::size_t end = i + 1;
  while (true) {
    j = skip_blank(lines, j);
    if (j >= lines.size() || indent_of(lines[j]) > 0) break;
    auto f = markers::field_marker(lines[j]);
    if (!f) break;
    // The indentation is 0 after the test above, so the body takes every following line that is
    // blank or indented at all, up to the last non-blank one.
    std::size_t e = markers::indented_block_end(lines, j, indent_of(lines[j]));
    Lines body = markers::explicit_body(lines, j, e, f->second);
    ast::Inlines name = inlines_no_trim(f->first);
    trim_inlines(name);
    names.push_back(std::move(name));
    bodies.push_back(blocks(body));
    j = end = e;
  }
  tighten(bodies);
  ast::DefinitionList dl;
  for (std::size_t k = 0; k < names.size(); ++k) {
    ast::DefinitionItem item;
    item.term = std::move(names[k]);
    item.definitions.push_back(std::move(bodies[k]));
    dl.items.push_back(std::move(item));
  }
  out.push_back(std::move(dl));
  return end;
}

// Works like field_list, but the option text becomes a Code term without inline parsing, and the
// bodies are not tightened.
std::size_t Parser::option_list(const Lines& lines, std::size_t i, ast::Blocks& out) {
  ast::DefinitionList dl;
  std::size_t j = i;
  std::size_t end = i + 1;
  while (true) {
    j = skip_blank(lines, j);
    if (j >= lines.size() || indent_of(lines[j]) > 0) break;
    auto o = markers::option_marker(lines[j]);
    if (!o) break;
    std::size_t e = markers::indented_block_end(lines, j, 0);
    Lines body = markers::explicit_body(lines, j, e, o->second);
    ast::DefinitionItem item;
    item.term.push_back(ast::Code{ast::Attr{}, o->first});
    item.definitions.push_back(blocks(body));
    dl.items.push_back(std::move(item));
    j = end = e;
  }
  out.push_back(std::move(dl));
  return end;
}

// Reads pairs of an unindented term and the indented block directly below it.
std::size_t Parser::definition_list(const Lines& lines, std::size_t i, ast::Blocks& out) {
  ast::DefinitionList dl;
  std::size_t j = i;
  std::size_t end = i + 1;
  while (true) {
    j = skip_blank(lines, j);
    if (j >= lines.size() || indent_of(lines[j]) > 0) break;
    // A blank line between term and text, or an unindented next line, means that line j is no
    // term.
    if (j + 1 >= lines.size() || is_blank(lines[j + 1]) || indent_of(lines[j + 1]) == 0) break;
    // A later line that opens a construct of its own (a list item, a field, explicit markup, a
    // line block, an option, an adornment) is that construct, not one more term.
    if (j > i && claimed_before_definitions(lines, j)) break;
    ast::DefinitionItem item;
    item.term = inlines_no_trim(trim(lines[j]));
    trim_inlines(item.term);
    // The first definition line sets the column. A later line indented less ends the region, and
    // if it is still indented it ends the list as well.
    auto [region, after] = item_region(lines, j + 1, indent_of(lines[j + 1]));
    item.definitions.push_back(blocks(region));
    dl.items.push_back(std::move(item));
    j = end = after;
  }
  out.push_back(std::move(dl));
  return end;
}

// Expects a bar followed by a space or nothing at line i; otherwise the result would be i and the
// caller would not advance.
std::size_t Parser::line_block(const Lines& lines, std::size_t i, ast::Blocks& out) {
  std::size_t b = indent_of(lines[i]);
  std::vector<std::string> texts;
  std::size_t j = i;
  for (; j < lines.size() && !is_blank(lines[j]); ++j) {
    std::string_view t = trim_start(lines[j]);
    if (t[0] == '|') {
      if (t.size() == 1) {
        // A lone bar is kept as an empty line of the block.
        texts.emplace_back();
        continue;
      }
      if (t[1] != ' ') break;
      std::string_view rest = t.substr(2);
      // Indentation after the bar and its one space is kept as no-break spaces: "|   x" becomes
      // two of them and then "x".
      std::size_t lead = indent_of(rest);
      std::string line;
      for (std::size_t k = 0; k < lead; ++k) line += "\u00A0";
      line += rest.substr(lead);
      texts.push_back(std::move(line));
      continue;
    }
    // A line without a bar continues the previous one if it is indented deeper than the first bar,
    // and is joined to it by one space.
    if (texts.empty() || indent_of(lines[j]) <= b) break;
    texts.back() += ' ';
    texts.back() += t;
  }
  ast::LineBlock lb;
  // Inlines are parsed after the joining, so markup may run across a continuation line.
  for (const auto& t : texts) lb.lines.push_back(inlines(t));
  out.push_back(std::move(lb));
  return j;
}

}  // namespace brenk_readers::rst
