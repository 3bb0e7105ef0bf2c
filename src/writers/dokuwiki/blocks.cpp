// Blocks: paragraphs, code, quotes, lists, definitions, headings, divisions and figures.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "base/budget.hpp"
#include "base/stack/segment.hpp"
#include "writers/dokuwiki/render.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::dokuwiki {

namespace {

// A language DokuWiki reads as one word of the opening tag.
bool plain_name(std::string_view s) {
  // A class that fails here is left out of the tag by code_markup, not changed to fit: "c++"
  // passes, while "a b", "x>y" and a name with a non-ASCII letter each give a bare "<code>".
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
          c == '+' || c == '.'))
      return false;
  return true;
}

// Bytes copied while nested blocks are joined into their parents; past the limit the render
// stops as too large.
constexpr std::size_t kMaxCopyWork = std::size_t{1} << 30;
// Running total for the current thread, which grows until reset_copy_work sets it back to zero.
// Text joined at several levels of nesting counts once per level, so deep nesting uses up the
// limit faster than its output size suggests.
thread_local std::size_t copy_work = 0;

// Every string that block and render_list return passes through here. The sum saturates, so it
// cannot wrap round to a small count. Past the limit the largest possible charge goes to the
// shared budget, which the loops in this file check, so the whole render winds down and not just
// this string. Once the budget is exhausted the result is empty.
std::string counted(std::string out) {
  copy_work = brenk_base::saturating_add(copy_work, out.size());
  if (copy_work > kMaxCopyWork) brenk_base::budget::charge(static_cast<std::size_t>(-1));
  if (brenk_base::budget::exhausted()) return {};
  return out;
}

// Prefixes grow with nesting: each is charged as it is added.
bool charge_prefix(std::size_t bytes) {
  // Returns false once the budget is spent, whoever spent it; the callers then give up their text
  // and return an empty string.
  brenk_base::budget::charge(bytes);
  return !brenk_base::budget::exhausted();
}

// The content is rendered first and then prefixed line by line, so a nested quote gains one mark
// per level: "a\n> b" from inside becomes "> a\n>> b".
std::string quote(const ast::BlockQuote& q, WrapMode wrap) {
  std::string inner = render_blocks(q.content, wrap);
  std::string out;
  out.reserve(inner.size() + inner.size() / 8 + 4);
  std::size_t lines = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = inner.find('\n', start);
    std::string_view line(inner.data() + start, (nl == std::string::npos ? inner.size() : nl) - start);
    // Text can carry "\r\n" line ends; the "\r" is dropped so that a line holding nothing else
    // counts as empty below.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lines++) out.push_back('\n');
    // A line that is already quoted takes a bare ">" so the marks stay together as ">>". Empty
    // lines take no mark at all.
    if (!line.empty()) out += line[0] == '>' ? ">" : "> ";
    out += line;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // Two bytes a line is the upper bound: a line that took ">" or no mark is charged the same.
  if (!charge_prefix(lines * 2)) return {};
  return out;
}

// The innermost last block of each division's content found so far: every content on the way
// down has the same one, so each is looked for once however deep divisions nest.
thread_local std::unordered_map<const ast::Blocks*, const ast::Block*> innermost_found;

// The innermost last block of a division, through divisions and quotes.
const ast::Block* innermost_last(const ast::Blocks& blocks) {
  // The contents walked through on this call. They all share one answer, so each is entered in the
  // map at the end and a later call from any of those depths stops at its first lookup.
  std::vector<const ast::Blocks*> passed;
  const ast::Blocks* at = &blocks;
  const ast::Block* found = nullptr;
  while (true) {
    // The map is keyed by address, so an entry holds only while the document stays in place and
    // unchanged. reset_copy_work drops the entries before the addresses can stand for other
    // blocks.
    if (auto known = innermost_found.find(at); known != innermost_found.end()) {
      found = known->second;
      break;
    }
    passed.push_back(at);
    // An empty content leaves found null, and that null is remembered too. division_into treats it
    // as nothing to close.
    if (at->empty()) break;
    const ast::Block* b = &at->back();
    const ast::Blocks* inner = nullptr;
    if (const auto* d = b->get_if<ast::Div>()) inner = &d->content;
    else if (const auto* q = b->get_if<ast::BlockQuote>()) inner = &q->content;
    if (!inner) {
      found = b;
      break;
    }
    at = inner;
  }
  for (const ast::Blocks* p : passed) innermost_found.emplace(p, found);
  return found;
}

// Gives the inlines of a Plain or Para and null for every other kind. Callers use the null as the
// test for whether a block can sit on the same line as a list marker or a term.
const ast::Inlines* text_of(const ast::Block& b) {
  if (const auto* p = b.get_if<ast::Plain>()) return &p->content;
  if (const auto* p = b.get_if<ast::Para>()) return &p->content;
  return nullptr;
}

// Renders the blocks for the inside of a <WRAP>. Lists are handled here and not by block, because
// block starts every list at indent 2 while these must start at the given indent. Blocks that
// render to nothing are dropped, so join_into puts no separator around them.
std::vector<std::string> wrap_body(const std::vector<const ast::Block*>& blocks, std::size_t indent, WrapMode wrap) {
  std::vector<std::string> parts;
  for (const ast::Block* bp : blocks) {
    const ast::Block& b = *bp;
    std::string part;
    if (const auto* l = b.get_if<ast::BulletList>()) part = render_list(l->items, indent, '*', wrap);
    else if (const auto* l = b.get_if<ast::OrderedList>()) part = render_list(l->items, indent, '-', wrap);
    else if (const auto* c = b.get_if<ast::CodeBlock>()) part = code_markup(*c) + "\n";
    else part = block(b, wrap);
    if (!part.empty()) parts.push_back(std::move(part));
  }
  return parts;
}

void join_into(std::string& out, const std::vector<std::string>& parts, std::string_view sep) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
}

// Each line is rendered with line_start set, since the forced break before it puts it at the start
// of a source line, where a leading ">" or "=" would be read as block markup.
std::string line_block(const ast::LineBlock& lb, WrapMode wrap) {
  std::string out;
  for (std::size_t i = 0; i < lb.lines.size(); ++i) {
    if (i) out += "\\\\\n";
    out += inlines_to_markup(lb.lines[i], wrap, true);
  }
  return out;
}

// Figures and divisions are written in place: the blocks around a nested one never copy it.
void figure_into(std::string& out, const ast::Figure& f, WrapMode wrap) {
  // Lengths of out are kept as marks, so "did this write anything" is a comparison and undoing is
  // a resize. Content "a" with caption "b" gives "a\nb\n"; with an empty caption the newline
  // between them is taken back, giving "a\n"; with both empty nothing is written, and
  // render_blocks_into can then remove its separator.
  const std::size_t at = out.size();
  render_blocks_into(out, f.content, wrap);
  const std::size_t before_caption = out.size();
  if (out.size() != at) out.push_back('\n');
  const std::size_t caption_at = out.size();
  render_blocks_into(out, f.caption->long_caption, wrap);
  if (out.size() == caption_at) out.resize(before_caption);
  if (out.size() != at) out.push_back('\n');
}

void division_into(std::string& out, const ast::Div& d, WrapMode wrap) {
  const std::size_t at = out.size();
  render_blocks_into(out, d.content, wrap);
  if (out.size() == at) return;
  // The extra newline depends on the block that really ends the text, however many divisions or
  // quotes surround it: after a Para it is added, after a Plain or a Header it is not.
  const ast::Block* last = innermost_last(d.content);
  if (!last || last->is<ast::Plain>() || last->is<ast::Header>()) return;
  out.push_back('\n');
}

// Divisions and figures append straight to out. Every other kind comes back from block as a
// string, whose size is counted as copy work.
void block_into(std::string& out, const ast::Block& b, WrapMode wrap) {
  if (const auto* d = b.get_if<ast::Div>()) return division_into(out, *d, wrap);
  if (const auto* f = b.get_if<ast::Figure>()) return figure_into(out, *f, wrap);
  out += block(b, wrap);
}

std::string header(const ast::Header& h) {
  // DokuWiki has five heading levels: "==" is the deepest, a single "=" is no heading.
  std::int64_t level = std::clamp<std::int64_t>(h.level, 1, 5);
  // The count of marks runs against the level: level 1 gives six "=" and level 5 gives two. The
  // clamp keeps the subtraction between 2 and 6, so the cast cannot see a negative number.
  std::string marks(static_cast<std::size_t>(7 - level), '=');
  std::string text;
  for (const ast::Inline& i : h.content) text += bare_inline(i);
  // A heading is one line.
  std::replace(text.begin(), text.end(), '\n', ' ');
  return marks + " " + text + " " + marks;
}

}  // namespace

// Both pieces of state are thread_local, so this must run on the thread that renders, before each
// document. Without it, earlier copy work would count against the new document and the map could
// answer for addresses that now hold other blocks.
void reset_copy_work() {
  copy_work = 0;
  innermost_found.clear();
}

std::string code_markup(const ast::CodeBlock& code) {
  const auto& cls = code.attr->classes;
  std::string lang = !cls.empty() && plain_name(cls[0]) ? " " + cls[0] : std::string();
  // The search leaves out the ">" so that a closing tag written with a space before it is caught
  // as well.
  const std::string& text = code.text;
  // The block must not be closed by its own text.
  if (text.find("</code") == std::string::npos) return "<code" + lang + ">\n" + text + "\n</code>";
  if (text.find("</file") == std::string::npos) return "<file" + lang + ">\n" + text + "\n</file>";
  // Neither tag can hold it: an indented preformatted block, whose text is never markup.
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 8);
  // A first line starting with a list marker would open a list: an empty line goes first.
  if (!text.empty() && (text[0] == '*' || text[0] == '-')) out += "  \n";
  // Every line needs its own two spaces, so they are added after each newline as well as here:
  // "a\nb" becomes "  a\n  b".
  out += "  ";
  std::size_t lines = 1;
  for (char c : text) {
    out.push_back(c);
    if (c == '\n') {
      out += "  ";
      ++lines;
    }
  }
  if (!charge_prefix(lines * 2)) return {};
  return out;
}

std::string render_blocks(const ast::Blocks& blocks, WrapMode wrap) {
  std::string out;
  render_blocks_into(out, blocks, wrap);
  return out;
}

void render_blocks_into(std::string& out, const ast::Blocks& blocks, WrapMode wrap) {
  brenk_base::stack::grow([&] {
    // out may already hold text from the caller, so "first block" is judged against this length
    // and not against an empty string.
    const std::size_t start = out.size();
    for (const ast::Block& b : blocks) {
      if (brenk_base::budget::exhausted()) return;
      // A block that renders to nothing takes back the separator before it.
      const std::size_t before = out.size();
      // The separator is written before it is known whether the block yields anything. For "a", an
      // empty block and "b", the second separator is removed again and the result is "a\n\nb".
      if (before != start) out += "\n\n";
      const std::size_t at = out.size();
      block_into(out, b, wrap);
      if (out.size() == at) out.resize(before);
    }
  });
}

std::string block(const ast::Block& b, WrapMode wrap) {
  // Checked before any work, so that once the budget is spent the remaining recursion returns
  // quickly with empty strings.
  if (brenk_base::budget::exhausted()) return {};
  return counted(brenk_base::stack::grow([&]() -> std::string {
    return std::visit(
        ast::overloaded{
            [&](const ast::Plain& p) { return inlines_to_markup(p.content, wrap, true); },
            [&](const ast::Para& p) { return inlines_to_markup(p.content, wrap, true); },
            [&](const ast::LineBlock& lb) { return line_block(lb, wrap); },
            [&](const ast::CodeBlock& c) { return code_markup(c); },
            [&](const ast::RawBlock& r) { return raw_text(r.format(), r.text()).value_or(std::string()); },
            [&](const ast::BlockQuote& q) { return quote(q, wrap); },
            [&](const ast::OrderedList& l) { return render_list(l.items, 2, '-', wrap); },
            [&](const ast::BulletList& l) { return render_list(l.items, 2, '*', wrap); },
            [&](const ast::DefinitionList& d) {
              std::string out;
              for (std::size_t i = 0; i < d.items.size(); ++i) {
                if (i) out.push_back('\n');
                out += definition_entry(d.items[i], wrap);
              }
              return out;
            },
            [&](const ast::Header& h) { return header(h); },
            [&](const ast::HorizontalRule&) { return std::string("\n----"); },
            [&](const ast::TableBlock& t) { return table(*t.table, wrap); },
            [&](const ast::Figure& f) {
              std::string out;
              figure_into(out, f, wrap);
              return out;
            },
            [&](const ast::Div& d) {
              std::string out;
              division_into(out, d, wrap);
              return out;
            },
        },
        b.v);
  }));
}

std::string render_list(const std::vector<ast::Blocks>& items, std::size_t indent, char marker, WrapMode wrap) {
  // Each item starts with indent spaces, the marker and one space, which is indent + 2 bytes. The
  // product saturates, so a huge list is charged the maximum and not a wrapped small number.
  if (!charge_prefix(brenk_base::saturating_mul(items.size(), indent + 2))) return {};
  std::string prefix(indent, ' ');
  prefix.push_back(marker);
  prefix.push_back(' ');
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (brenk_base::budget::exhausted()) return {};
    if (i) out.push_back('\n');
    out += list_item(items[i], indent, prefix, wrap);
  }
  return counted(std::move(out));
}

std::string list_item(const ast::Blocks& blocks, std::size_t indent, std::string_view prefix, WrapMode wrap) {
  return brenk_base::stack::grow([&]() -> std::string {
    // One nesting level is two spaces: below an item at indent 2, the markers of an inner list
    // stand at indent 4.
    std::size_t child = indent + 2;
    // An empty item keeps its marker but loses the space after it: "  * " becomes "  *".
    if (blocks.empty()) return std::string(prefix.substr(0, prefix.size() - 1));
    const ast::Inlines* first = text_of(blocks[0]);
    if (first && blocks.size() == 1) return std::string(prefix) + inlines_to_markup(*first, wrap);
    if (first && blocks.size() == 2 && blocks[1].is<ast::CodeBlock>())
      return std::string(prefix) + inlines_to_markup(*first, wrap) + code_markup(blocks[1].as<ast::CodeBlock>()) + "\n";
    // Text followed by lists alone needs no wrapper: at indent 2 this gives "  * a\n    * b". Any
    // other mix falls through to <WRAP>, which lets one item hold several blocks.
    if (first && std::all_of(blocks.begin() + 1, blocks.end(), [](const ast::Block& b) {
          return b.is<ast::OrderedList>() || b.is<ast::BulletList>();
        })) {
      std::string out = std::string(prefix) + inlines_to_markup(*first, wrap);
      for (auto it = blocks.begin() + 1; it != blocks.end(); ++it) {
        out.push_back('\n');
        if (const auto* l = it->get_if<ast::BulletList>()) out += render_list(l->items, child, '*', wrap);
        else out += render_list(it->as<ast::OrderedList>().items, child, '-', wrap);
      }
      return out;
    }
    std::string out = std::string(prefix) + "<WRAP>\n";
    std::vector<const ast::Block*> all;
    for (const ast::Block& b : blocks) all.push_back(&b);
    join_into(out, wrap_body(all, child, wrap), "\n");
    out += "\n</WRAP>";
    return out;
  });
}

std::string definition_entry(const ast::DefinitionItem& item, WrapMode wrap) {
  std::string term = "**" + inlines_to_markup(item.term, wrap) + "**";
  // This return also keeps the all_of below from being true for an empty list of definitions.
  if (item.definitions.empty()) return "  * " + term + " ";
  // Simple means that each definition is exactly one Plain or Para. Those share the term's line,
  // as in "  * **term** one; two", and text_of can be dereferenced below without another check.
  bool simple = std::all_of(item.definitions.begin(), item.definitions.end(), [](const ast::Blocks& d) {
    return d.size() == 1 && text_of(d[0]);
  });
  if (simple) {
    std::string out = "  * " + term + " ";
    for (std::size_t i = 0; i < item.definitions.size(); ++i) {
      if (i) out += "; ";
      out += inlines_to_markup(*text_of(item.definitions[i][0]), wrap);
    }
    return out;
  }
  // As soon as one definition is not simple, the blocks of all of them go into a single <WRAP> in
  // order, with no mark where one definition ends and the next begins. Lists inside start at
  // indent 4, one level below the item's own 2.
  std::vector<const ast::Block*> all;
  for (const ast::Blocks& d : item.definitions)
    for (const ast::Block& b : d) all.push_back(&b);
  std::string out = "  * " + term + " <WRAP>\n";
  join_into(out, wrap_body(all, 4, wrap), "\n");
  out += "\n</WRAP>";
  return out;
}

}  // namespace brenk_writers::dokuwiki
