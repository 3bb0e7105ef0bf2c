// Section divisions from headings, and chapters from sections by the split level.
#include "writers/epub/sections.hpp"

#include <charconv>

#include "base/stack/segment.hpp"
#include "writers/epub/media.hpp"

namespace brenk_writers::epub::sections {

namespace ast = brenk_ast::ast;

// Turns a flat block list into nested section divisions, cuts those into chapters, and gives each
// chapter a file name and item id. The steps run in that order, each taking its input by value and
// moving the blocks onward rather than copying them. One UsedIds lives for a single make_sections
// call and is shared by the section made for leading blocks and those built from headings, so a
// generated id avoids both the document's ids and earlier generated ones. Splitting later
// recognises sections by the classes "section" and "levelN" on a division.
std::string UsedIds::unique_id(const std::string& base) {
  if (used_.insert(base).second) return base;
  // The reference points into the map, so the increments below are kept for the next call. With
  // "a" and "a-1" taken, the result is "a-2" and the next search for "a" starts at 3.
  std::uint64_t& n = next_[base];
  if (n == 0) n = 1;
  // Every candidate below n was taken when last asked, and taken ids stay taken.
  for (;; ++n) {
    std::string candidate = base + "-" + std::to_string(n);
    if (used_.insert(candidate).second) {
      ++n;
      return candidate;
    }
  }
}

namespace sections_detail {

// The id goes on the division alone and the inner heading is left without one, so it occurs once;
// classes and attributes go on both. The heading is copied from h, while inner is moved from.
ast::Block section_div(const ast::Header& h, std::string id, ast::Blocks inner) {
  const ast::Attr& ha = *h.attr;
  ast::Attr attr;
  attr.id = std::move(id);
  attr.classes.reserve(ha.classes.size() + 2);
  attr.classes.emplace_back("section");
  attr.classes.push_back("level" + std::to_string(h.level));
  attr.classes.insert(attr.classes.end(), ha.classes.begin(), ha.classes.end());
  attr.attrs = ha.attrs;
  ast::Header heading;
  heading.level = h.level;
  ast::Attr hattr;
  hattr.classes = ha.classes;
  hattr.attrs = ha.attrs;
  heading.attr = std::move(hattr);
  heading.content = h.content;
  ast::Div div;
  div.attr = std::move(attr);
  div.content.reserve(inner.size() + 1);
  div.content.emplace_back(std::move(heading));
  for (auto& b : inner) div.content.push_back(std::move(b));
  return ast::Block(std::move(div));
}

// A heading whose text gives an empty slug falls back to "section"; unique_id then numbers repeats
// as section-1, section-2.
std::string id_base(const ast::Inlines& inlines) {
  std::string s = ast::slug(ast::to_plain_text(inlines));
  return s.empty() ? std::string("section") : s;
}

// One pass with a stack of open sections; the same result as cutting each heading's extent
// (up to the next heading of its level or higher) and recursing into it.
// Blocks other than headings move into the sections; the headings stay where they are, read
// through pointers until their sections close.
void build_sections(ast::Blocks& blocks, std::size_t from, ast::Blocks& out, UsedIds& used) {
  struct Open {
    const ast::Header* header;
    std::string id;
    ast::Blocks inner;
  };
  std::vector<Open> open;
  auto close = [&] {
    // Taken off the stack before the division is placed, so that open.back() below is the parent
    // section, or the stack is empty and the division goes to out.
    Open top = std::move(open.back());
    open.pop_back();
    ast::Block div = section_div(*top.header, std::move(top.id), std::move(top.inner));
    (open.empty() ? out : open.back().inner).push_back(std::move(div));
  };
  for (std::size_t i = from; i < blocks.size(); ++i) {
    ast::Block& b = blocks[i];
    const auto* h = b.get_if<ast::Header>();
    if (!h) {
      (open.empty() ? out : open.back().inner).push_back(std::move(b));
      continue;
    }
    while (!open.empty() && open.back().header->level >= h->level) close();
    std::string id;
    // An id written in the document is kept as it is, even when it is a duplicate; only made-up
    // ids get a suffix.
    if (!h->attr->id.empty()) {
      id = h->attr->id;
      used.add(id);
    } else {
      id = used.unique_id(id_base(h->content));
    }
    open.push_back(Open{h, std::move(id), {}});
  }
  while (!open.empty()) close();
}

// Moves out the first count blocks, so the caller must not read them again; count may be 0 but not
// more than blocks.size().
ast::Block synthetic_section(const ast::Inlines& title, ast::Blocks& blocks, std::size_t count,
                             UsedIds& used) {
  ast::Attr attr;
  attr.id = used.unique_id(id_base(title));
  attr.classes = {"section", "level1", "unnumbered"};
  ast::Header heading;
  heading.level = 1;
  ast::Attr hattr;
  hattr.classes = {"unnumbered"};
  heading.attr = std::move(hattr);
  heading.content = title;
  ast::Div div;
  div.attr = std::move(attr);
  div.content.reserve(count + 1);
  div.content.emplace_back(std::move(heading));
  for (std::size_t i = 0; i < count; ++i) div.content.push_back(std::move(blocks[i]));
  return ast::Block(std::move(div));
}

// Both classes are needed, "section" and a level no deeper than split. A division that carried
// them in the source counts just like one built from a heading.
bool is_promotable_section(const ast::Block& b, std::int64_t split) {
  const auto* div = b.get_if<ast::Div>();
  if (!div) return false;
  const auto& classes = div->attr->classes;
  bool section = false;
  for (const auto& c : classes)
    if (c == "section") section = true;
  if (!section) return false;
  auto level = level_class(classes);
  return level && *level <= split;
}

void push_chapter(ast::Block block, std::int64_t split, std::vector<ast::Blocks>& chapters) {
  brenk_base::stack::grow([&] {
    auto* div = block.get_if<ast::Div>();
    if (div) {
      auto level = level_class(div->attr->classes);
      // Strictly less: a section already at the split level stays whole. With split 2, a level 1
      // section holding a paragraph and two level 2 sections gives three chapters: its heading
      // with the paragraph, then each subsection.
      if (level && *level < split) {
        bool any = false;
        for (const auto& child : div->content)
          if (is_promotable_section(child, split)) any = true;
        if (any) {
          ast::Blocks keep;
          std::vector<ast::Block> promoted;
          for (auto& child : div->content) {
            if (is_promotable_section(child, split)) promoted.push_back(std::move(child));
            else keep.push_back(std::move(child));
          }
          ast::Div own;
          own.attr = *div->attr;
          own.content = std::move(keep);
          ast::Blocks chapter;
          chapter.emplace_back(std::move(own));
          chapters.push_back(std::move(chapter));
          // Promoted sections are split again, since a level 2 section may hold level 3 ones when
          // split is 3. The parent's chapter was pushed first, which keeps reading order.
          for (auto& p : promoted) push_chapter(std::move(p), split, chapters);
          return;
        }
      }
    }
    ast::Blocks chapter;
    chapter.push_back(std::move(block));
    chapters.push_back(std::move(chapter));
  });
}

}  // namespace sections_detail

using namespace sections_detail;

std::optional<std::int64_t> level_class(const std::vector<std::string>& classes) {
  for (const auto& c : classes) {
    if (!c.starts_with("level")) continue;
    std::string_view rest = std::string_view(c).substr(5);
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty() || rest.front() == '+') continue;
    // "level+-3" has lost its plus by now and would parse as -3; the original character at index 5
    // still shows the double sign.
    if (rest.front() == '-' && c.size() > 5 && c[5] == '+') continue;
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
    // The whole rest must be digits after the sign: "level2x" stops early and an overflowing
    // number sets ec, and both move on to the next class.
    if (ec == std::errc() && p == rest.data() + rest.size()) return v;
  }
  return std::nullopt;
}

ast::Blocks make_sections(ast::Blocks blocks, const ast::Inlines& title) {
  std::size_t first = 0;
  while (first < blocks.size() && !blocks[first].is<ast::Header>()) ++first;
  UsedIds used;
  // The ids in use matter only to the ids made up below: for the section before the first
  // heading, for headings without one, and for a book of nothing but a title.
  bool makes_ids = first > 0 || blocks.empty();
  for (std::size_t i = first; i < blocks.size() && !makes_ids; ++i)
    if (const auto* h = blocks[i].get_if<ast::Header>(); h && h->attr->id.empty()) makes_ids = true;
  // Ids are gathered from the whole document before any is made up, so a heading without an id
  // cannot take one that a later block already carries.
  if (makes_ids) media::for_each_id(blocks, [&](const std::string& id) { used.add(id); });
  ast::Blocks out;
  if (first > 0) out.push_back(synthetic_section(title, blocks, first, used));
  build_sections(blocks, first, out, used);
  // Reached with no blocks at all; if the title is empty too, the result is empty.
  if (out.empty() && !title.empty()) out.push_back(synthetic_section(title, blocks, 0, used));
  return out;
}

std::vector<ast::Blocks> split_chapters(ast::Blocks sections, std::int64_t split_level) {
  std::vector<ast::Blocks> chapters;
  for (auto& b : sections) push_chapter(std::move(b), split_level, chapters);
  return chapters;
}

std::string chapter_file_name(std::size_t n) {
  std::string digits = std::to_string(n);
  // 7 becomes "007", while 1000 keeps its four digits.
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return "ch" + digits + ".xhtml";
}

std::vector<Chapter> build_chapter_files(std::vector<ast::Blocks> chapters) {
  std::vector<Chapter> out;
  out.reserve(chapters.size());
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    std::string file = chapter_file_name(i + 1);
    // Derived before the next line moves file away.
    std::string id = media::item_id_for(file);
    out.push_back(Chapter{std::move(file), std::move(id), std::move(chapters[i])});
  }
  return out;
}

}  // namespace brenk_writers::epub::sections
