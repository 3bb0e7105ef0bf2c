// Blocks: paragraphs, code, quotes, lists, definitions, headings and tables.
#include <algorithm>

#include "base/budget.hpp"
#include "base/stack/segment.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/common/raw.hpp"
#include "writers/common/row_span_grid.hpp"
#include "writers/jira/state.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::jira {

namespace {

// Folds only the ASCII letters, byte by byte, so "{CODE" is found for "{code" while other UTF-8
// bytes must match exactly.
bool holds_ci(std::string_view text, std::string_view needle) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// Code text whose own "{noformat" would end the block: a zero-width space after each brace.
std::string break_tags(std::string_view text, std::string_view tag) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    // The substring is no longer than the tag, so this search can only match at i itself.
    // "{NoFormat}" gets the space after its brace and keeps its case, while a brace before other
    // text is left alone.
    if (text[i] == '{' && holds_ci(text.substr(i, tag.size()), tag)) out += "\u200b";
  }
  return out;
}

// Picks a wrapper whose closing tag does not occur in the text. Code with a class prefers {code},
// code without one prefers {noformat}, and each falls back to the other. Only when both tags occur
// in the text is the text itself changed.
std::string code_block(const ast::CodeBlock& c) {
  std::string anchor = macro_safe(c.attr->id) ? "{anchor:" + c.attr->id + "}\n\n" : std::string();
  const auto& cls = c.attr->classes;
  // The first class is taken as the language. One that would break the macro is dropped, but its
  // presence still counts below, so the block keeps the plain {code} form.
  std::string lang = !cls.empty() && macro_safe(cls[0]) ? cls[0] : std::string();
  bool holds_code = holds_ci(c.text, "{code");
  bool holds_noformat = holds_ci(c.text, "{noformat");
  std::string code_open = lang.empty() ? std::string("{code}") : "{code:" + lang + "}";
  // The block must not be closed by its own text.
  if (!cls.empty() && !holds_code) return anchor + code_open + "\n" + c.text + "\n{code}";
  if (!holds_noformat) return anchor + "{noformat}\n" + c.text + "{noformat}";
  // Only code without classes gets here, since code with classes and no "{code" has already
  // returned. The opening tag is therefore the plain {code}.
  if (!holds_code) return anchor + code_open + "\n" + c.text + "\n{code}";
  // Only "{noformat" has to be broken up: a "{code" inside a {noformat} block does not end it.
  return anchor + "{noformat}\n" + break_tags(c.text, "{noformat") + "{noformat}";
}

// Points at the inlines of a plain or normal paragraph inside the block itself, without a copy,
// and gives null for other kinds. Quotes and lists use the null to tell text from structure.
const ast::Inlines* text_of(const ast::Block& b) {
  if (const auto* p = b.get_if<ast::Plain>()) return &p->content;
  if (const auto* p = b.get_if<ast::Para>()) return &p->content;
  return nullptr;
}

}  // namespace

// Tells which blocks need just one newline after them instead of a blank line. The closing {quote}
// and the notes' ends_closed flag rest on the same answer.
bool is_closed(const ast::Block& b) {
  return b.is<ast::CodeBlock>() || b.is<ast::BlockQuote>() || b.is<ast::Header>() || b.is<ast::HorizontalRule>();
}

std::string State::blocks(const ast::Blocks& bs) {
  std::string out;
  blocks_into(out, bs);
  return out;
}

// Blocks are written into one buffer as they are met: the blocks around a nested one never copy
// its text.
void State::blocks_into(std::string& out, const ast::Blocks& bs) {
  // Nesting recurses from here to block_into and back, so both pass through stack::grow at each
  // level.
  brenk_base::stack::grow([&] {
    for (std::size_t i = 0; i < bs.size(); ++i) {
      // This leaves only the lambda. What has been written so far stays in the buffer, and the
      // remaining blocks are skipped.
      if (brenk_base::budget::exhausted()) return;
      // The separator depends on the block before, not on the one to come: a heading and its
      // paragraph are one newline apart, two paragraphs have a blank line between them. Nothing is
      // added after the last block.
      if (i) out += is_closed(bs[i - 1]) ? "\n" : "\n\n";
      block_into(out, bs[i]);
    }
  });
}

std::string State::cell_blocks(const ast::Blocks& bs) {
  std::string out;
  cell_blocks_into(out, bs);
  return out;
}

void State::cell_blocks_into(std::string& out, const ast::Blocks& bs) {
  for (std::size_t i = 0; i < bs.size(); ++i) {
    // Table cells and definitions take a single newline whatever the block before was, so that no
    // blank line is put between their blocks.
    if (i) out.push_back('\n');
    block_into(out, bs[i]);
  }
}

void State::block_into(std::string& out, const ast::Block& b) {
  if (brenk_base::budget::exhausted()) return;
  brenk_base::stack::grow([&] {
    std::visit(
        ast::overloaded{
            [&](const ast::Plain& p) { inlines_into(out, p.content, kNone, kNone); },
            [&](const ast::Para& p) { inlines_into(out, p.content, kNone, kNone); },
            [&](const ast::LineBlock& lb) {
              for (std::size_t i = 0; i < lb.lines.size(); ++i) {
                if (i) out.push_back('\n');
                inlines_into(out, lb.lines[i], kNone, kNone);
              }
            },
            [&](const ast::CodeBlock& c) { out += code_block(c); },
            [&](const ast::RawBlock& r) {
              if (auto raw = common::raw_passthrough(r.format(), r.text(), "jira", common::RawTrim::None)) out += *raw;
            },
            [&](const ast::BlockQuote& q) {
              // The short "bq. " form holds one line, so it is tried only for a quote made of a
              // single text block. The text is rendered into its own string first, because a line
              // break in it calls for the {quote} form.
              if (q.content.size() == 1) {
                if (const ast::Inlines* inl = text_of(q.content[0])) {
                  std::string text = inlines_bounded(*inl, kNone, kNone);
                  if (text.find('\n') != std::string::npos) out += "{quote}\n" + text + "\n{quote}";
                  else out += "bq. " + text;
                  // Returns from this visitor only; the quote is already complete.
                  return;
                }
              }
              out += "{quote}\n";
              blocks_into(out, q.content);
              // After a code block or another closed block the end tag follows directly, as in
              // "{code}{quote}". Other content, and an empty quote, gets a newline before it.
              bool closed = !q.content.empty() && is_closed(q.content.back());
              out += closed ? "{quote}" : "\n{quote}";
            },
            [&](const ast::OrderedList& l) {
              // A list met here starts its own prefix. Only lists that stand directly in an item
              // carry on the outer one, through list_levels_into, so a list inside a quote in an
              // item begins again at one marker.
              std::string prefix;
              list_levels_into(out, '#', l.items, prefix);
            },
            [&](const ast::BulletList& l) {
              std::string prefix;
              list_levels_into(out, '*', l.items, prefix);
            },
            [&](const ast::DefinitionList& d) {
              bool first = true;
              for (const ast::DefinitionItem& item : d.items) {
                if (!first) out.push_back('\n');
                first = false;
                // The first star is the bullet and the second opens the bold term, closed by the
                // star after it. Each definition follows on a line of its own, so a term "a" with
                // one definition "b" gives "* *a*", then "b".
                out += "* *";
                inlines_into(out, item.term, kNone, kNone);
                out += '*';
                for (const ast::Blocks& def : item.definitions) {
                  out += '\n';
                  cell_blocks_into(out, def);
                }
              }
            },
            [&](const ast::Header& h) {
              // Jira reads only h1. to h6. as headings.
              std::int64_t level = std::clamp<std::int64_t>(h.level, 1, 6);
              out += "h" + std::to_string(level) + ". ";
              if (macro_safe(h.attr->id)) out += "{anchor:" + h.attr->id + "}";
              inlines_into(out, h.content, kNone, kNone);
            },
            [&](const ast::HorizontalRule&) { out += "----"; },
            [&](const ast::TableBlock& t) { out += table(*t.table); },
            [&](const ast::Figure& f) { blocks_into(out, f.content); },
            [&](const ast::Div& d) {
              if (macro_safe(d.attr->id)) out += "{anchor:" + d.attr->id + "}";
              blocks_into(out, d.content);
            },
        },
        b.v);
  });
}

// `prefix`: the markers of the lists around this one. It is one string for the whole nest, grown
// by this list's marker while the list is written, so that deep nests hold no copy per level.
void State::list_levels_into(std::string& out, char marker, const std::vector<ast::Blocks>& items,
                             std::string& prefix) {
  prefix.push_back(marker);
  // Takes the marker off again on every way out, including the early return in the loop, so the
  // caller finds its prefix as it left it.
  struct Pop {
    std::string& prefix;
    ~Pop() { prefix.pop_back(); }
  } pop{prefix};
  // Belongs to this list alone. A nested list starts with its own false value and writes no
  // newline at first, since the caller's line() has just written one.
  bool any = false;
  // Each line, or nested list, after the one before.
  auto line = [&] {
    if (any) out.push_back('\n');
    any = true;
  };
  for (const ast::Blocks& item : items) {
    // Only the first text block of an item gets the markers; later ones go on lines without them.
    // A bullet item with the text "a" and a numbered sublist holding "b" gives "* a", then "*# b".
    bool marked = false;
    for (const ast::Block& b : item) {
      if (brenk_base::budget::exhausted()) return;
      if (const ast::Inlines* inl = text_of(b)) {
        line();
        if (!marked) {
          // Prefixes grow with nesting: each is charged as it is written.
          brenk_base::budget::charge(prefix.size());
          out += prefix;
          out += ' ';
          marked = true;
        }
        inlines_into(out, *inl, kNone, kNone);
      } else if (const auto* l = b.get_if<ast::OrderedList>()) {
        line();
        list_levels_into(out, '#', l->items, prefix);
        // The nested list's own lines already carry this list's marker, so text after it in the
        // same item gets none.
        marked = true;
      } else if (const auto* l = b.get_if<ast::BulletList>()) {
        line();
        list_levels_into(out, '*', l->items, prefix);
        marked = true;
      } else {
        line();
        block_into(out, b);
      }
    }
  }
}

std::string State::table(const ast::Table& t) {
  std::vector<std::pair<const ast::Row*, bool>> rows;
  // Only rows of the table's head are marked as header rows. The head rows inside a body are
  // written like ordinary rows. The pointers refer into t, which must outlive the vector.
  for (const ast::Row& r : t.head.rows) rows.emplace_back(&r, true);
  for (const ast::TableBody& b : t.bodies) {
    for (const ast::Row& r : b.head) rows.emplace_back(&r, false);
    for (const ast::Row& r : b.body) rows.emplace_back(&r, false);
  }
  for (const ast::Row& r : t.foot.rows) rows.emplace_back(&r, false);

  // The size of the covered slots and separators is known from the slot counts before any
  // cell is rendered; the cells' own text is the document's.
  std::vector<common::tables::GridSlot> slots;
  {
    common::tables::RowSpanGrid grid(t.col_specs.size());
    std::size_t size = 0;
    for (const auto& [row, header] : rows) {
      grid.place_slots_into(row->cells, slots);
      std::size_t sep = header ? 2 : 1;
      // Counts the opening separator and the newline. Each slot then adds two blanks and its
      // separator, so an ordinary row of three slots counts 2 + 3 * 3 = 11. The sums saturate, so
      // a huge table cannot wrap around to a small size.
      size = brenk_base::saturating_add(size, sep + 1);
      size = brenk_base::saturating_add(size, brenk_base::saturating_mul(slots.size(), sep + 2));
      // A table whose bare frame is already too large gives an empty string before any cell is
      // rendered.
      if (!common::output_fits(size)) return {};
    }
  }

  // Row spans carry over from row to row, so the second pass needs a new grid and must place the
  // rows in the same order as the first.
  common::tables::RowSpanGrid grid(t.col_specs.size());
  std::string out;
  // While this is above zero, escape() also escapes bars, square brackets and exclamation marks
  // between letters, so "a|b" in a cell does not start a new one. It is a counter, so links and
  // tables nested in cells can raise and lower it too.
  ++strict;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Uses break, not return, so that strict is lowered again below.
    if (brenk_base::budget::exhausted()) break;
    const auto& [row, header] = rows[i];
    const char* sep = header ? "||" : "|";
    if (i) out.push_back('\n');
    out += sep;
    grid.place_slots_into(row->cells, slots);
    for (const auto& s : slots) {
      // A slot covered by a span from another cell is written blank, which keeps the later cells
      // of the row in their columns.
      if (s.covered()) {
        out += "  ";
      } else {
        out.push_back(' ');
        cell_blocks_into(out, s.cell->content);
        out.push_back(' ');
      }
      out += sep;
    }
  }
  --strict;
  return out;
}

}  // namespace brenk_writers::jira
