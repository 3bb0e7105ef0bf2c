// Blocks: separators by kind, paragraphs, code, quotes, lists, headings, divisions, figures.
#include <algorithm>

#include "core/budget.hpp"
#include "core/stack/segment.hpp"
#include "writers/common/html_attr.hpp"
#include "writers/mediawiki/languages.hpp"
#include "writers/mediawiki/state.hpp"

namespace brenk_writers::mediawiki {

namespace {

const ast::Inlines* text_of(const ast::Block& b) {
  if (const auto* p = b.get_if<ast::Plain>()) return &p->content;
  if (const auto* p = b.get_if<ast::Para>()) return &p->content;
  return nullptr;
}

bool is_list(const ast::Block& b) {
  return b.is<ast::OrderedList>() || b.is<ast::BulletList>() || b.is<ast::DefinitionList>();
}

bool plain_numbering(const ast::OrderedList& l) {
  return l.list_attrs.start == 1 && (l.list_attrs.style == ast::ListNumberStyle::DefaultStyle ||
                                     l.list_attrs.style == ast::ListNumberStyle::Decimal);
}

bool simple_definition(const ast::Blocks& d) {
  if (d.empty()) return true;
  if (d.size() == 1) return text_of(d[0]) || is_simple_list(d[0]);
  return d.size() == 2 && text_of(d[0]) && is_simple_list(d[1]);
}

std::string code_block(const State& st, const ast::CodeBlock& c) {
  const auto& cls = c.attr->classes;
  if (cls.empty()) return "<pre>" + st.escape(c.text, '\0') + "</pre>";
  // Code holding the closing tag would end the element: it takes the escaped form.
  if (is_highlight_language(cls[0]) && !holds_ci(c.text, "</syntaxhighlight")) {
    std::string extra;
    if (std::any_of(cls.begin(), cls.end(), [](const std::string& x) {
          return x == "number-lines" || x == "numberLines" || x == "numberlines";
        })) {
      extra = " line";
      for (const auto& [k, v] : c.attr->attrs)
        if (k == "startFrom") {
          extra += " start=\"" + escape_xml(v) + "\"";
          break;
        }
    }
    return "<syntaxhighlight lang=\"" + cls[0] + "\"" + extra + ">" + c.text + "</syntaxhighlight>";
  }
  std::string joined;
  for (std::size_t i = 0; i < cls.size(); ++i) {
    if (i) joined.push_back(' ');
    joined += cls[i];
  }
  return "<pre class=\"" + escape_xml(joined) + "\">" + st.escape(c.text, '\0') + "</pre>";
}

std::string list_style(ast::ListNumberStyle s) {
  switch (s) {
    case ast::ListNumberStyle::Example: return "example";
    case ast::ListNumberStyle::Decimal: return "decimal";
    case ast::ListNumberStyle::LowerRoman: return "lower-roman";
    case ast::ListNumberStyle::UpperRoman: return "upper-roman";
    case ast::ListNumberStyle::LowerAlpha: return "lower-alpha";
    case ast::ListNumberStyle::UpperAlpha: return "upper-alpha";
    default: return "";
  }
}

// Prefixes grow with nesting: each is charged as it is written.
void charge_prefix(std::size_t n) { brenk_core::budget::charge(n); }

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

}  // namespace

bool holds_ci(std::string_view text, std::string_view needle) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

std::string escape_xml(std::string_view s) { return common::html_attr::escape_xml(s, true); }

void trim_trailing_newlines(std::string& s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
}

std::string raw_passthrough(std::string_view format, std::string_view text) {
  if (format == "html" || format == "mediawiki") return std::string(text);
  return {};
}

bool is_simple_list(const ast::Block& b) {
  return brenk_core::stack::grow([&] {
    if (const auto* l = b.get_if<ast::BulletList>())
      return std::all_of(l->items.begin(), l->items.end(), is_simple_item);
    if (const auto* l = b.get_if<ast::OrderedList>())
      return plain_numbering(*l) && std::all_of(l->items.begin(), l->items.end(), is_simple_item);
    if (const auto* d = b.get_if<ast::DefinitionList>()) {
      for (const auto& e : d->items)
        for (const auto& def : e.definitions)
          if (!simple_definition(def)) return false;
      return true;
    }
    return false;
  });
}

bool is_simple_item(const ast::Blocks& item) {
  if (item.empty()) return true;
  if (item.size() == 1) return text_of(item[0]) || is_simple_list(item[0]);
  return item.size() == 2 && text_of(item[0]) && is_simple_list(item[1]);
}

std::string join_blocks(const Rendered& entries, bool in_html) {
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ast::Block& c = *entries[i].first;
    if (i == 0) {
      if (in_html && c.is<ast::HorizontalRule>()) out += "\n\n";
    } else {
      const ast::Block& p = *entries[i - 1].first;
      bool rule = c.is<ast::HorizontalRule>();
      if (!in_html) {
        bool tight = p.is<ast::Plain>() || p.is<ast::CodeBlock>() || p.is<ast::RawBlock>() || p.is<ast::BlockQuote>();
        out += tight && !rule ? "\n" : "\n\n";
      } else {
        bool loose = is_list(p) || p.is<ast::Header>() || p.is<ast::HorizontalRule>();
        out += loose || rule ? "\n\n" : "\n";
      }
    }
    out += entries[i].second;
  }
  return out;
}

std::string State::block_seq(const ast::Blocks& blocks, bool in_html) {
  return brenk_core::stack::grow([&] {
    Rendered r;
    for (const ast::Block& b : blocks) {
      if (brenk_core::budget::exhausted()) return std::string();
      std::string t = block_ctx(b, in_html);
      if (!t.empty()) r.emplace_back(&b, std::move(t));
    }
    return join_blocks(r, in_html);
  });
}

std::string State::division(const ast::Attr& attr, const ast::Blocks& blocks) {
  if (blocks.empty()) return "<div" + attributes(attr) + ">\n</div>";
  Rendered r;
  for (const ast::Block& b : blocks) {
    std::string t = block_ctx(b, false);
    if (!t.empty()) r.emplace_back(&b, std::move(t));
  }
  std::string body = join_blocks(r, false);
  const ast::Block* last = r.empty() ? nullptr : r.back().first;
  bool loose = last && (last->is<ast::Div>() || last->is<ast::Para>() || is_list(*last) || last->is<ast::Header>() ||
                        last->is<ast::HorizontalRule>());
  return "<div" + attributes(attr) + ">\n" + body + (loose ? "\n\n" : "\n") + "</div>";
}

std::string State::block_ctx(const ast::Block& b, bool in_html) {
  if (brenk_core::budget::exhausted()) return {};
  return brenk_core::stack::grow([&]() -> std::string {
    return std::visit(
        ast::overloaded{
            [&](const ast::Plain& p) { return render_inlines(p.content, false); },
            [&](const ast::Para& p) -> std::string {
              std::string text = render_inlines(p.content, false);
              if (in_html) return "<p>" + text + "</p>";
              if (starts_block_markup(text)) return "<nowiki></nowiki>" + text;
              return text;
            },
            [&](const ast::LineBlock& lb) {
              std::string out;
              for (std::size_t i = 0; i < lb.lines.size(); ++i) {
                if (i) out += "<br />\n";
                std::string line = render_inlines(lb.lines[i], false);
                if (starts_block_markup(line)) out += "<nowiki/>";
                out += line;
              }
              return out;
            },
            [&](const ast::CodeBlock& c) { return code_block(*this, c); },
            [&](const ast::RawBlock& r) {
              std::string t = raw_passthrough(r.format(), r.text());
              if (!t.empty() && t.back() == '\n') t.pop_back();
              return t;
            },
            [&](const ast::BlockQuote& q) {
              std::string inner = block_seq(q.content, in_html);
              trim_trailing_newlines(inner);
              return "<blockquote>" + inner + "\n</blockquote>";
            },
            [&](const ast::OrderedList& l) {
              if (!in_html && plain_numbering(l) && std::all_of(l.items.begin(), l.items.end(), is_simple_item))
                return compact_list('#', l.items, "");
              return html_list(b);
            },
            [&](const ast::BulletList& l) {
              if (!in_html && std::all_of(l.items.begin(), l.items.end(), is_simple_item))
                return compact_list('*', l.items, "");
              return html_list(b);
            },
            [&](const ast::DefinitionList& d) -> std::string {
              if (is_simple_list(b)) return compact_definition_list(d.items, "");
              std::vector<std::string> entries;
              for (const auto& e : d.items) {
                in_term = true;
                std::string term = render_inlines(e.term, false);
                in_term = false;
                std::string entry = "<dt>" + term + "</dt>\n";
                for (std::size_t i = 0; i < e.definitions.size(); ++i) {
                  if (i) entry.push_back('\n');
                  std::string def = block_seq(e.definitions[i], true);
                  trim_trailing_newlines(def);
                  entry += "<dd>" + def + "</dd>";
                }
                entries.push_back(std::move(entry));
              }
              return "<dl>\n" + join_lines(entries) + "</dl>";
            },
            [&](const ast::Header& h) {
              std::int64_t n = std::clamp<std::int64_t>(h.level, 1, 6);
              std::string eq(static_cast<std::size_t>(n), '=');
              std::string text = render_inlines(h.content, false);
              std::string out = text.empty() ? eq + " " + eq : eq + " " + text + " " + eq;
              const std::string& id = h.attr->id;
              if (!id.empty()) {
                std::string plain = ast::to_plain_text(h.content);
                std::replace(plain.begin(), plain.end(), ' ', '_');
                if (id != plain) out = "<span id=\"" + escape_xml(id) + "\"></span>\n" + out;
              }
              return out;
            },
            [&](const ast::HorizontalRule&) { return std::string("-----"); },
            [&](const ast::TableBlock& t) { return table(*t.table); },
            [&](const ast::Figure& f) {
              ast::Attr a;
              a.id = f.attr->id;
              a.classes.push_back("figure");
              a.classes.insert(a.classes.end(), f.attr->classes.begin(), f.attr->classes.end());
              a.attrs = f.attr->attrs;
              if (f.content.size() == 1) {
                if (const auto* p = f.content[0].get_if<ast::Para>()) {
                  if (p->content.size() == 1 && p->content[0].is<ast::Image>() &&
                      p->content[0].as<ast::Image>().target().title == "fig:")
                    return "<div" + attributes(a) + ">\n" + block_seq(f.content, false) + "\n</div>";
                }
              }
              return division(a, f.content);
            },
            [&](const ast::Div& d) { return division(*d.attr, d.content); },
        },
        b.v);
  });
}

std::string State::compact_list(char marker, const std::vector<ast::Blocks>& items, const std::string& prefix) {
  std::string out;
  compact_list_into(out, marker, items, prefix);
  return out;
}

std::string State::compact_definition_list(const std::vector<ast::DefinitionItem>& entries, const std::string& prefix) {
  std::string out;
  compact_definition_list_into(out, entries, prefix);
  return out;
}

// Nested lists are written into the one output as they are met, so deep nesting copies nothing
// twice.
void State::nested_list_into(std::string& out, const ast::Block& b, const std::string& pm) {
  brenk_core::stack::grow([&] {
    if (const auto* l = b.get_if<ast::OrderedList>()) compact_list_into(out, '#', l->items, pm);
    else if (const auto* l = b.get_if<ast::BulletList>()) compact_list_into(out, '*', l->items, pm);
    else compact_definition_list_into(out, b.as<ast::DefinitionList>().items, pm);
  });
}

void State::compact_list_into(std::string& out, char marker, const std::vector<ast::Blocks>& items,
                              const std::string& prefix) {
  std::string pm = prefix + marker;
  bool any = false;
  auto line = [&] {
    if (any) out.push_back('\n');
    any = true;
  };
  for (const ast::Blocks& item : items) {
    if (brenk_core::budget::exhausted()) return;
    charge_prefix(pm.size());
    if (item.empty()) {
      line();
      out += pm;
      continue;
    }
    bool written = false;
    for (const ast::Block& b : item) {
      line();
      if (const ast::Inlines* inl = text_of(b)) {
        single_line = true;
        std::string text = render_inlines(*inl, false);
        single_line = false;
        if (b.is<ast::Para>() && starts_block_markup(text)) text = "<nowiki></nowiki>" + text;
        out += pm;
        if (!text.empty()) out += " " + text;
      } else if (is_list(b)) {
        if (!written) out += pm + " ";
        nested_list_into(out, b, pm);
      } else {
        out += block_ctx(b, false);
      }
      written = true;
    }
  }
}

void State::compact_definition_list_into(std::string& out, const std::vector<ast::DefinitionItem>& entries,
                                         const std::string& prefix) {
  std::string tm = prefix + ";", dm = prefix + ":";
  bool any = false;
  auto line = [&] {
    if (any) out.push_back('\n');
    any = true;
  };
  for (const auto& e : entries) {
    if (brenk_core::budget::exhausted()) return;
    charge_prefix(tm.size());
    in_term = true;
    single_line = true;
    std::string term = render_inlines(e.term, false);
    in_term = false;
    single_line = false;
    line();
    out += term.empty() ? tm : tm + " " + term;
    for (const ast::Blocks& def : e.definitions) {
      charge_prefix(dm.size());
      if (def.empty()) {
        line();
        out += dm + " ";
        continue;
      }
      bool written = false;
      for (const ast::Block& b : def) {
        line();
        if (is_list(b)) {
          if (!written) out += dm + " ";
          nested_list_into(out, b, dm);
        } else {
          single_line = true;
          std::string t = block_ctx(b, false);
          single_line = false;
          trim_trailing_newlines(t);
          out += dm + " " + t;
        }
        written = true;
      }
    }
  }
}

std::string State::html_item(const ast::Blocks& blocks) {
  std::string body = block_seq(blocks, true);
  trim_trailing_newlines(body);
  return "<li>" + body + "</li>";
}

std::string State::html_list(const ast::Block& b) {
  std::string open;
  const std::vector<ast::Blocks>* items;
  bool ordered = false;
  if (const auto* l = b.get_if<ast::OrderedList>()) {
    ordered = true;
    items = &l->items;
    open = "<ol";
    if (l->list_attrs.start != 1) open += " start=\"" + std::to_string(l->list_attrs.start) + "\"";
    if (l->list_attrs.style != ast::ListNumberStyle::DefaultStyle)
      open += " style=\"list-style-type: " + list_style(l->list_attrs.style) + ";\"";
    open += ">";
  } else {
    items = &b.as<ast::BulletList>().items;
    open = "<ul>";
  }
  std::vector<std::string> lines;
  for (const ast::Blocks& item : *items) {
    if (brenk_core::budget::exhausted()) return {};
    lines.push_back(html_item(item));
  }
  return open + "\n" + join_lines(lines) + (ordered ? "</ol>" : "</ul>");
}

}  // namespace brenk_writers::mediawiki
