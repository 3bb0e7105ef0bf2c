/*
 * Builds nested list blocks from wiki marker lines and from HTML list tags. For wiki lists the
 * lines arrive as items with a marker string, and build_lists groups a range by the marker at one
 * column, handing each group to build_simple or build_definitions. Those two call build_lists
 * again for deeper items at the next column, so the column index is the nesting level. HTML lists
 * take a separate path through parse_html_list, which walks the characters and parses each li as
 * blocks of its own.
 */
#include "readers/mediawiki/lists.hpp"

#include <limits>

#include "readers/mediawiki/headings.hpp"
#include "readers/mediawiki/links.hpp"
#include "readers/mediawiki/tags.hpp"

namespace brenk_readers::mediawiki {

namespace lists {

namespace {

enum class Kind { Bullet, Numbered, Definition };

Kind kind_of(char c) {
  if (c == '#') return Kind::Numbered;
  if (c == '*') return Kind::Bullet;
  return Kind::Definition;
}

Chars trimmed(Chars t) {
  std::size_t a = 0, b = t.size();
  while (a < b && is_ws(t[a])) ++a;
  while (b > a && is_ws(t[b - 1])) --b;
  return t.subspan(a, b - a);
}

}  // namespace

bool is_marker(char32_t c) { return c == '*' || c == '#' || c == ':' || c == ';'; }

std::pair<Chars, std::optional<Chars>> split_term(Parser& parser, Chars text, TagBounds& tb) {
  std::size_t p = 0;
  while (p < text.size()) {
    // The end must lie beyond p, or the loop would stay in place.
    if (auto end = tb.skip_construct(p); end && *end > p) {
      p = *end;
      continue;
    }
    if (auto url = links::bare_url(parser, text, p)) {
      p = url->second;
      continue;
    }
    if (text[p] == ':') return {trimmed(text.subspan(0, p)), trimmed(text.subspan(p + 1))};
    ++p;
  }
  return {trimmed(text), std::nullopt};
}

std::int32_t list_start(Chars tag_text) {
  auto value = tag_attribute(tag_text, "start");
  if (!value) return 1;
  std::string v = *value;
  std::size_t a = 0, b = v.size();
  while (a < b && (v[a] == ' ' || (v[a] >= '\t' && v[a] <= '\r'))) ++a;
  while (b > a && (v[b - 1] == ' ' || (v[b - 1] >= '\t' && v[b - 1] <= '\r'))) --b;
  bool negative = false;
  // One sign is accepted, and a sign with no digits after it reads as 1. " -3 " gives -3, while
  // "12a" gives 1.
  if (a < b && (v[a] == '+' || v[a] == '-')) negative = v[a++] == '-';
  if (a == b) return 1;
  std::int64_t n = 0;
  for (std::size_t i = a; i < b; ++i) {
    if (v[i] < '0' || v[i] > '9') return 1;
    n = n * 10 + (v[i] - '0');
    // Checked at each digit so that a long number cannot overflow the 64-bit sum. One more than
    // the 32-bit maximum is let through because its negative, -2147483648, is valid; the positive
    // form is refused by the range check at the end.
    if (n > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return 1;
  }
  if (negative) n = -n;
  if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max()) return 1;
  return static_cast<std::int32_t>(n);
}

}  // namespace lists

namespace {

using lists::ListItem;

// Columns count from zero: an item marked "*#" ends at column 1 and is deeper than column 0.
bool ends_at(const ListItem& it, std::size_t c) { return it.markers.size() == c + 1; }
bool deeper(const ListItem& it, std::size_t c) { return it.markers.size() > c + 1; }

// The run of items from i that are deeper than column c.
std::size_t deeper_run(const std::vector<ListItem>& items, std::size_t i, std::size_t end, std::size_t c) {
  std::size_t j = i;
  while (j < end && deeper(items[j], c)) ++j;
  return j;
}

}  // namespace

ast::Blocks Parser::build_lists(const std::vector<lists::ListItem>& items, std::size_t begin,
                                std::size_t end, std::size_t c) {
  ast::Blocks out;
  // Ends the recursion, which otherwise goes one level deeper for each marker. From here the
  // remaining items become plain blocks in order, and those whose text gives no inlines are
  // dropped.
  if (c >= lists::kMaxListColumns) {
    for (std::size_t i = begin; i < end; ++i) {
      ast::Inlines inl = parse_inlines(items[i].text);
      if (!inl.empty()) out.push_back(ast::Plain{std::move(inl)});
    }
    return out;
  }
  auto kind = [&](std::size_t i) {
    char m = items[i].markers[c];
    // ';' and ':' share one number so that terms and their definitions land in the same definition
    // list.
    return m == '#' ? 1 : m == '*' ? 0 : 2;
  };
  for (std::size_t i = begin; i < end;) {
    int k = kind(i);
    // Only the marker at this column is compared, so "*", "*#" and "*" stay in one bullet list,
    // with the middle line nested under the first. A change from '*' to '#' at this column starts
    // a new list.
    std::size_t j = i + 1;
    while (j < end && kind(j) == k) ++j;
    if (k == 0) {
      out.push_back(ast::BulletList{build_simple(items, i, j, c)});
    } else if (k == 1) {
      ast::OrderedList ol;
      ol.list_attrs.start = 1;
      ol.items = build_simple(items, i, j, c);
      out.push_back(std::move(ol));
    } else {
      out.push_back(build_definitions(items, i, j, c));
    }
    i = j;
  }
  return out;
}

std::vector<ast::Blocks> Parser::build_simple(const std::vector<lists::ListItem>& items, std::size_t begin,
                                              std::size_t end, std::size_t c) {
  std::vector<ast::Blocks> out;
  for (std::size_t i = begin; i < end;) {
    ast::Blocks item;
    // An item ending here takes the deeper items that follow as children after its own text.
    if (ends_at(items[i], c)) {
      item = item_blocks(items[i].text);
      std::size_t j = deeper_run(items, i + 1, end, c);
      if (j > i + 1)
        for (auto& b : build_lists(items, i + 1, j, c + 1)) item.push_back(std::move(b));
      i = j;
    } else {
      // A deeper item with no parent line, such as "**" at the start, gets an item holding just
      // the nested list. The run includes i itself, so j always moves forward.
      std::size_t j = deeper_run(items, i, end, c);
      item = build_lists(items, i, j, c + 1);
      i = j;
    }
    out.push_back(std::move(item));
  }
  return out;
}

ast::Block Parser::build_definitions(const std::vector<lists::ListItem>& items, std::size_t begin,
                                     std::size_t end, std::size_t c) {
  ast::DefinitionList dl;
  // Gives deeper items a place to go even when no term or definition came before: an item with an
  // empty term and an empty definition are made as needed.
  auto add_to_last_definition = [&](ast::Blocks blocks) {
    if (dl.items.empty()) {
      dl.items.push_back(ast::DefinitionItem{});
    }
    auto& defs = dl.items.back().definitions;
    if (defs.empty()) defs.emplace_back();
    for (auto& b : blocks) defs.back().push_back(std::move(b));
  };
  for (std::size_t i = begin; i < end;) {
    const ListItem& it = items[i];
    if (!ends_at(it, c)) {
      std::size_t j = deeper_run(items, i, end, c);
      add_to_last_definition(build_lists(items, i, j, c + 1));
      i = j;
      continue;
    }
    std::size_t j = deeper_run(items, i + 1, end, c);
    ast::Blocks children;
    if (j > i + 1) children = build_lists(items, i + 1, j, c + 1);
    if (it.markers[c] == ';') {
      TagBounds tb(it.text, *index);
      auto [term_text, def_text] = lists::split_term(*this, it.text, tb);
      ast::Inlines term = parse_inlines(term_text);
      std::vector<ast::Blocks> defs;
      if (def_text) {
        defs.push_back(item_blocks(*def_text));
      }
      // Items nested under a term belong to its definition; a term without one gets an empty
      // definition to hold them.
      if (!children.empty()) {
        if (defs.empty()) defs.emplace_back();
        for (auto& b : children) defs.back().push_back(std::move(b));
      }
      // A term that follows a term still lacking definitions joins it after a line break. "; a"
      // then "; b : c" gives one entry with the terms "a" and "b" and the definition "c".
      if (!dl.items.empty() && dl.items.back().definitions.empty()) {
        auto& prev = dl.items.back();
        prev.term.push_back(ast::LineBreak{});
        for (auto& x : term) prev.term.push_back(std::move(x));
        prev.definitions = std::move(defs);
      } else {
        dl.items.push_back(ast::DefinitionItem{std::move(term), std::move(defs)});
      }
    } else {
      ast::Blocks d = item_blocks(it.text);
      for (auto& b : children) d.push_back(std::move(b));
      // A ':' line with no term before it starts an entry with an empty term. Further ':' lines
      // add separate definitions to the same entry.
      if (dl.items.empty()) dl.items.push_back(ast::DefinitionItem{});
      dl.items.back().definitions.push_back(std::move(d));
    }
    i = j;
  }
  return dl;
}

// The position after is where the list's content starts, and the one returned is where reading
// goes on. A self-closing tag gives a list without items and consumes nothing more.
std::pair<ast::Block, std::size_t> Parser::parse_html_list(Chars chars, std::size_t after, bool ordered,
                                                           Chars tag_text, bool self_closing, TagBounds& tb) {
  std::vector<ast::Blocks> items;
  std::size_t p = after;
  if (!self_closing) {
    const std::string_view name = ordered ? "ol" : "ul";
    const std::size_t len = chars.size();
    while (p < len) {
      if (is_ws(chars[p])) { ++p; continue; }
      if (chars[p] == '<' && p + 1 < len && chars[p + 1] == '/' && tag_name_matches(chars, p + 2, name)) {
        if (auto t = close_tag_parse(chars, p, tb)) p = t->end;
        break;
      }
      if (chars[p] == '<' && tag_name_matches(chars, p + 1, "li")) {
        auto li = open_tag_bounded(chars, p, tb);
        if (!li) break;
        auto [content_end, next] = html_li_content_bounds(chars, li->end, tb);
        // Clamped so that the length below cannot wrap around when the content end lies before the
        // end of the opening tag.
        std::size_t from = std::min(li->end, content_end);
        ast::Blocks blocks = parse_blocks(chars.subspan(from, content_end - from));
        // Only a leading paragraph is changed, so a simple item reads as plain text while later
        // paragraphs stay paragraphs.
        if (!blocks.empty() && blocks[0].is<ast::Para>())
          blocks[0] = ast::Plain{std::move(blocks[0].as<ast::Para>().content)};
        items.push_back(std::move(blocks));
        if (next <= p) break;
        p = next;
        continue;
      }
      // Anything other than whitespace, an li or the closing tag ends the list, and p stays on it
      // for the caller to read.
      break;
    }
  }
  if (!ordered) return {ast::Block(ast::BulletList{std::move(items)}), p};
  ast::OrderedList ol;
  ol.list_attrs.start = lists::list_start(tag_text);
  ol.items = std::move(items);
  return {ast::Block(std::move(ol)), p};
}

}  // namespace brenk_readers::mediawiki
