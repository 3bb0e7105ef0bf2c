// Bullet, ordered and description lists, with checkboxes.
#include "readers/org/internal.hpp"

namespace brenk_readers::org {

namespace {

using brenk_core::extensions::Extension;

// Only the top level changes: a Para inside a nested list or quote keeps its form, since that
// inner list made its own choice between tight and loose when it was read.
void tighten(ast::Blocks& blocks) {
  for (auto& b : blocks)
    if (auto* p = b.get_if<ast::Para>()) b = ast::Block(ast::Plain{std::move(p->content)});
}

// An item's lines are views of the list's own lines (which outlive its reading), so that an item
// whose first line holds a list of its own does not copy the rest of that line at every level.
using ItemLines = std::vector<std::string_view>;

// The fresh LineList pairs block and drawer ends within the item alone, so a block opened in the
// item cannot close on a line beyond it.
ast::Blocks parse_item_lines(const ItemLines& item, Scope& scope) {
  LineList lines(item);
  return parse_blocks(lines, 0, lines.size(), scope, true);
}

// Cuts the checkbox off the first line before parsing, so that it is not read as text, and puts
// its symbol back as the first inline afterwards. The item is changed in place.
ast::Blocks parse_list_item(ItemLines& item, Scope& scope) {
  const char* box = nullptr;
  if (scope.ctx.extensions.has(Extension::task_lists) && !item.empty()) {
    std::string_view& first = item.front();
    // The bracket must be the whole line or be followed by a blank: "[X] done" leaves "done" and
    // "[X]" leaves an empty line, while "[X]y" stays plain text.
    if (first.size() >= 3 && (first.size() == 3 || first[3] == ' ')) {
      std::string_view head(first.data(), 3);
      if (head == "[ ]" || head == "[-]") box = "\xE2\x98\x90";
      if (head == "[X]") box = "\xE2\x98\x92";
      if (box) first.remove_prefix(first.size() > 3 ? 4 : 3);
    }
  }
  ast::Blocks blocks = parse_item_lines(item, scope);
  if (!box) return blocks;
  ast::Inlines* target = nullptr;
  if (!blocks.empty()) {
    if (auto* p = blocks[0].get_if<ast::Plain>()) target = &p->content;
    if (auto* p = blocks[0].get_if<ast::Para>()) target = &p->content;
  }
  // `target` points into blocks[0], so the box goes in before the vector changes. An item that is
  // empty or opens with another kind of block, such as a nested list, gets a Plain of its own for
  // the box.
  if (target) {
    ast::Inlines front;
    front.emplace_back(ast::Str{box});
    front.emplace_back(ast::Space{});
    for (auto& x : *target) front.push_back(std::move(x));
    *target = std::move(front);
  } else {
    ast::Inlines only;
    only.emplace_back(ast::Str{box});
    blocks.insert(blocks.begin(), ast::Block(ast::Plain{std::move(only)}));
  }
  return blocks;
}

}  // namespace

// Positions count characters from the start of the line. For "  12) x" the indent is 2 and two
// digits follow, so content_start is 2 + 2 + 2 = 6, the column of "x".
std::optional<ListMarker> list_marker(std::string_view line) {
  std::size_t bytes = 0;
  std::size_t indent = indent_chars(line, &bytes);
  std::string_view t = line.substr(bytes);
  if (t.empty()) return std::nullopt;
  ListMarker m;
  m.indent = indent;
  // A star in the first column followed by a blank is a headline, so a star needs some indentation
  // to be a bullet.
  if (t[0] == '-' || t[0] == '+' || (t[0] == '*' && indent > 0)) {
    if (t.size() > 1 && t[1] != ' ') return std::nullopt;
    m.content_start = indent + 2;
    return m;
  }
  // Digits may run to any length, but a letter counts alone: "a." is a marker and "ab." is not.
  std::size_t k = 0;
  while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k;
  if (k > 0) {
    m.style = ast::ListNumberStyle::Decimal;
  } else if ((t[0] >= 'a' && t[0] <= 'z') || (t[0] >= 'A' && t[0] <= 'Z')) {
    m.style = t[0] >= 'a' ? ast::ListNumberStyle::LowerAlpha : ast::ListNumberStyle::UpperAlpha;
    k = 1;
  } else {
    return std::nullopt;
  }
  if (k >= t.size() || (t[k] != '.' && t[k] != ')')) return std::nullopt;
  // A bare "1." is an empty item, but "1.5" is text.
  if (k + 1 < t.size() && t[k + 1] != ' ') return std::nullopt;
  m.bullet = false;
  m.delim = t[k] == '.' ? ast::ListNumberDelimiter::Period : ast::ListNumberDelimiter::OneParen;
  m.content_start = indent + k + 2;
  return m;
}

// Gathers the raw lines of all items first and parses them afterwards, because one blank line
// anywhere between or inside items makes the whole list loose. Returns the number of lines used,
// and 1 without output when `start` holds no marker.
std::size_t parse_list(const LineList& lines, std::size_t start, std::size_t end, Scope& scope, ast::Blocks& out) {
  auto m0 = list_marker(lines[start]);
  if (!m0) return 1;
  std::vector<ItemLines> items;
  bool loose = false, blank_seen = false;
  std::size_t i = start;
  while (i < end) {
    std::string_view line = lines[i];
    if (is_blank(line)) {
      blank_seen = true;
      ++i;
      continue;
    }
    auto m = list_marker(line);
    // Style and delimiter are not compared, so "1." and "b)" at one indent share a list, whose
    // attributes come from the first marker.
    if (!m || m->bullet != m0->bullet || m->indent != m0->indent) break;
    if (blank_seen && !items.empty()) loose = true;
    blank_seen = false;
    ItemLines item;
    {
      // The text from the content start on: the marker and one blank are ASCII.
      std::string_view rest = drop_chars(line, m->indent);
      std::size_t skip = m->content_start - m->indent;
      item.push_back(skip < rest.size() ? rest.substr(skip) : std::string_view{});
    }
    std::size_t j = i + 1;
    bool inner_blank = false;
    for (; j < end; ++j) {
      std::string_view l = lines[j];
      if (is_blank(l)) {
        item.emplace_back();
        inner_blank = true;
        continue;
      }
      std::size_t ind = indent_chars(l);
      if (ind <= m0->indent) break;
      if (inner_blank) loose = true;
      inner_blank = false;
      // Indentation beyond the content column is kept for nested blocks: under "- a", a line
      // indented by 4 loses 2 and keeps 2.
      item.emplace_back(drop_chars(l, std::min(ind, m->content_start)));
    }
    std::size_t trailing = 0;
    // The first line always stays, even when empty, so item.front() is valid below. Blanks removed
    // here count as standing between items, and loosen the list only if another item follows.
    while (item.size() > 1 && item.back().empty()) {
      item.pop_back();
      ++trailing;
    }
    if (trailing > 0) blank_seen = true;
    items.push_back(std::move(item));
    i = j;
  }
  // A trailing blank line belongs to what follows the list.
  std::size_t consumed = i - start;

  // The first item alone decides the kind of list. A later item without the separator becomes a
  // term, with its remaining lines as the definition.
  if (!items.empty() && items.front().front().find(" :: ") != std::string::npos) {
    ast::DefinitionList dl;
    for (auto& item : items) {
      ast::DefinitionItem di;
      std::string_view& first = item.front();
      std::size_t sep = first.find(" :: ");
      if (sep == std::string_view::npos) {
        di.term = parse_inlines(trim(first), scope.ctx);
        first = {};
      } else {
        di.term = parse_inlines(trim(first.substr(0, sep)), scope.ctx);
        first.remove_prefix(sep + 4);
      }
      ast::Blocks defs = parse_item_lines(item, scope);
      if (!loose) tighten(defs);
      di.definitions.push_back(std::move(defs));
      dl.items.push_back(std::move(di));
    }
    out.emplace_back(std::move(dl));
    return consumed;
  }
  std::vector<ast::Blocks> blocks;
  for (auto& item : items) {
    blocks.push_back(parse_list_item(item, scope));
    if (!loose) tighten(blocks.back());
  }
  if (m0->bullet) {
    out.emplace_back(ast::BulletList{std::move(blocks)});
  } else {
    ast::OrderedList ol;
    if (scope.ctx.extensions.has(Extension::fancy_lists)) {
      ol.list_attrs.style = m0->style;
      ol.list_attrs.delim = m0->delim;
    }
    ol.items = std::move(blocks);
    out.emplace_back(std::move(ol));
  }
  return consumed;
}

}  // namespace brenk_readers::org
