// Blocks: paragraphs, code, quotes, lists, definitions, headings and tables.
#include <algorithm>

#include "core/budget.hpp"
#include "core/stack/segment.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/common/raw.hpp"
#include "writers/common/row_span_grid.hpp"
#include "writers/jira/state.hpp"

namespace brenk_writers::jira {

namespace {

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
    if (text[i] == '{' && holds_ci(text.substr(i, tag.size()), tag)) out += "\u200b";
  }
  return out;
}

std::string code_block(const ast::CodeBlock& c) {
  std::string anchor = macro_safe(c.attr->id) ? "{anchor:" + c.attr->id + "}\n\n" : std::string();
  const auto& cls = c.attr->classes;
  std::string lang = !cls.empty() && macro_safe(cls[0]) ? cls[0] : std::string();
  bool holds_code = holds_ci(c.text, "{code");
  bool holds_noformat = holds_ci(c.text, "{noformat");
  std::string code_open = lang.empty() ? std::string("{code}") : "{code:" + lang + "}";
  // The block must not be closed by its own text.
  if (!cls.empty() && !holds_code) return anchor + code_open + "\n" + c.text + "\n{code}";
  if (!holds_noformat) return anchor + "{noformat}\n" + c.text + "{noformat}";
  if (!holds_code) return anchor + code_open + "\n" + c.text + "\n{code}";
  return anchor + "{noformat}\n" + break_tags(c.text, "{noformat") + "{noformat}";
}

const ast::Inlines* text_of(const ast::Block& b) {
  if (const auto* p = b.get_if<ast::Plain>()) return &p->content;
  if (const auto* p = b.get_if<ast::Para>()) return &p->content;
  return nullptr;
}

}  // namespace

bool is_closed(const ast::Block& b) {
  return b.is<ast::CodeBlock>() || b.is<ast::BlockQuote>() || b.is<ast::Header>() || b.is<ast::HorizontalRule>();
}

std::string State::blocks(const ast::Blocks& bs) {
  return brenk_core::stack::grow([&] {
    std::string out;
    for (std::size_t i = 0; i < bs.size(); ++i) {
      if (brenk_core::budget::exhausted()) return std::string();
      if (i) out += is_closed(bs[i - 1]) ? "\n" : "\n\n";
      out += block(bs[i]);
    }
    return out;
  });
}

std::string State::cell_blocks(const ast::Blocks& bs) {
  std::string out;
  for (std::size_t i = 0; i < bs.size(); ++i) {
    if (i) out.push_back('\n');
    out += block(bs[i]);
  }
  return out;
}

std::string State::block(const ast::Block& b) {
  if (brenk_core::budget::exhausted()) return {};
  return brenk_core::stack::grow([&]() -> std::string {
    return std::visit(
        ast::overloaded{
            [&](const ast::Plain& p) { return inlines_bounded(p.content, kNone, kNone); },
            [&](const ast::Para& p) { return inlines_bounded(p.content, kNone, kNone); },
            [&](const ast::LineBlock& lb) {
              std::string out;
              for (std::size_t i = 0; i < lb.lines.size(); ++i) {
                if (i) out.push_back('\n');
                out += inlines_bounded(lb.lines[i], kNone, kNone);
              }
              return out;
            },
            [&](const ast::CodeBlock& c) { return code_block(c); },
            [&](const ast::RawBlock& r) {
              return common::raw_passthrough(r.format(), r.text(), "jira", common::RawTrim::None).value_or(std::string());
            },
            [&](const ast::BlockQuote& q) {
              if (q.content.size() == 1) {
                if (const ast::Inlines* inl = text_of(q.content[0])) {
                  std::string text = inlines_bounded(*inl, kNone, kNone);
                  if (text.find('\n') != std::string::npos) return "{quote}\n" + text + "\n{quote}";
                  return "bq. " + text;
                }
              }
              std::string inner = blocks(q.content);
              bool closed = !q.content.empty() && is_closed(q.content.back());
              return "{quote}\n" + inner + (closed ? "" : "\n") + "{quote}";
            },
            [&](const ast::OrderedList& l) { return list_levels('#', l.items, ""); },
            [&](const ast::BulletList& l) { return list_levels('*', l.items, ""); },
            [&](const ast::DefinitionList& d) {
              std::string out;
              bool first = true;
              for (const ast::DefinitionItem& item : d.items) {
                if (!first) out.push_back('\n');
                first = false;
                out += "* *" + inlines_bounded(item.term, kNone, kNone) + "*";
                for (const ast::Blocks& def : item.definitions) out += "\n" + cell_blocks(def);
              }
              return out;
            },
            [&](const ast::Header& h) {
              // Jira reads only h1. to h6. as headings.
              std::int64_t level = std::clamp<std::int64_t>(h.level, 1, 6);
              std::string out = "h" + std::to_string(level) + ". ";
              if (macro_safe(h.attr->id)) out += "{anchor:" + h.attr->id + "}";
              return out + inlines_bounded(h.content, kNone, kNone);
            },
            [&](const ast::HorizontalRule&) { return std::string("----"); },
            [&](const ast::TableBlock& t) { return table(*t.table); },
            [&](const ast::Figure& f) { return blocks(f.content); },
            [&](const ast::Div& d) {
              std::string out;
              if (macro_safe(d.attr->id)) out = "{anchor:" + d.attr->id + "}";
              return out + blocks(d.content);
            },
        },
        b.v);
  });
}

std::string State::list_levels(char marker, const std::vector<ast::Blocks>& items, const std::string& parent_prefix) {
  std::string prefix = parent_prefix + marker;
  std::vector<std::string> lines;
  for (const ast::Blocks& item : items) {
    bool marked = false;
    for (const ast::Block& b : item) {
      if (brenk_core::budget::exhausted()) return {};
      if (const ast::Inlines* inl = text_of(b)) {
        std::string text = inlines_bounded(*inl, kNone, kNone);
        if (!marked) {
          // Prefixes grow with nesting: each is charged as it is written.
          brenk_core::budget::charge(prefix.size());
          lines.push_back(prefix + " " + text);
          marked = true;
        } else {
          lines.push_back(std::move(text));
        }
      } else if (const auto* l = b.get_if<ast::OrderedList>()) {
        lines.push_back(list_levels('#', l->items, prefix));
        marked = true;
      } else if (const auto* l = b.get_if<ast::BulletList>()) {
        lines.push_back(list_levels('*', l->items, prefix));
        marked = true;
      } else {
        lines.push_back(block(b));
      }
    }
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

std::string State::table(const ast::Table& t) {
  std::vector<std::pair<const ast::Row*, bool>> rows;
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
      size = common::sat_add(size, sep + 1);
      size = common::sat_add(size, common::sat_mul(slots.size(), sep + 2));
      if (!common::output_fits(size)) return {};
    }
  }

  common::tables::RowSpanGrid grid(t.col_specs.size());
  std::string out;
  ++strict;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (brenk_core::budget::exhausted()) break;
    const auto& [row, header] = rows[i];
    const char* sep = header ? "||" : "|";
    if (i) out.push_back('\n');
    out += sep;
    grid.place_slots_into(row->cells, slots);
    for (const auto& s : slots) {
      if (s.covered()) {
        out += "  ";
      } else {
        out.push_back(' ');
        out += cell_blocks(s.cell->content);
        out.push_back(' ');
      }
      out += sep;
    }
  }
  --strict;
  return out;
}

}  // namespace brenk_writers::jira
