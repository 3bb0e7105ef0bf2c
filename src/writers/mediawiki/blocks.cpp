// Blocks: separators by kind, paragraphs, code, quotes, lists, headings, divisions, figures.
#include <algorithm>

#include "base/budget.hpp"
#include "base/stack/segment.hpp"
#include "writers/common/html_attr.hpp"
#include "writers/mediawiki/languages.hpp"
#include "writers/mediawiki/state.hpp"

namespace brenk_writers::mediawiki {

namespace {

// Writes document blocks as MediaWiki markup into one growing buffer. block_seq_into puts
// separators between neighbours and block_into writes each block by its kind, calling back into
// the sequence code for nested content. Lists use wiki line markers when their items are simple
// enough, and HTML elements otherwise; in_html tells nested blocks that they stand inside such
// elements. The flags in_term and single_line are set just around the rendering they concern and
// cleared after it. Loops stop early once the budget is exhausted.
const ast::Inlines* text_of(const ast::Block& b) {
  if (const auto* p = b.get_if<ast::Plain>()) return &p->content;
  if (const auto* p = b.get_if<ast::Para>()) return &p->content;
  return nullptr;
}

bool is_list(const ast::Block& b) {
  return b.is<ast::OrderedList>() || b.is<ast::BulletList>() || b.is<ast::DefinitionList>();
}

// The # marker can express neither a start number nor a style, so a list starting at 3 or using
// roman numerals has to become HTML.
bool plain_numbering(const ast::OrderedList& l) {
  return l.list_attrs.start == 1 && (l.list_attrs.style == ast::ListNumberStyle::DefaultStyle ||
                                     l.list_attrs.style == ast::ListNumberStyle::Decimal);
}

// The definition counterpart of is_simple_item: nothing, one text or simple list, or a text
// followed by a simple list.
bool simple_definition(const ast::Blocks& d) {
  if (d.empty()) return true;
  if (d.size() == 1) return text_of(d[0]) || is_simple_list(d[0]);
  return d.size() == 2 && text_of(d[0]) && is_simple_list(d[1]);
}

// The first class decides between a highlighted block and a plain preformatted one; without
// classes the text is only escaped.
std::string code_block(const State& st, const ast::CodeBlock& c) {
  const auto& cls = c.attr->classes;
  if (cls.empty()) return "<pre>" + st.escape(c.text, '\0') + "</pre>";
  // Code holding the closing tag would end the element: it takes the escaped form.
  if (is_highlight_language(cls[0]) && !holds_ci(c.text, "</syntaxhighlight")) {
    std::string extra;
    // The numbering class may stand at any position and in any of three spellings. Only with it is
    // startFrom read, so a startFrom of 5 gives line start="5".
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
    // The code goes in unescaped here, unlike in the preformatted forms, so the closing tag test
    // above must stay.
    return "<syntaxhighlight lang=\"" + cls[0] + "\"" + extra + ">" + c.text + "</syntaxhighlight>";
  }
  // The class attribute keeps every class, including the first one that was not usable as a
  // language.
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
void charge_prefix(std::size_t n) { brenk_base::budget::charge(n); }

}  // namespace

// Folds ASCII letters only; other bytes must match exactly.
bool holds_ci(std::string_view text, std::string_view needle) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

std::string escape_xml(std::string_view s) { return common::html_attr::escape_xml(s, true); }

void trim_trailing_newlines(std::string& s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
}

// Other formats give empty text, which makes block_seq_into drop the block together with its
// separator.
std::string raw_passthrough(std::string_view format, std::string_view text) {
  if (format == "html" || format == "mediawiki") return std::string(text);
  return {};
}

// Tells whether a list can be written with line markers all the way down. It and is_simple_item
// call each other, so one nested list starting at 3 turns the outermost list into HTML too. A list
// without items passes.
bool is_simple_list(const ast::Block& b) {
  return brenk_base::stack::grow([&] {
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

// A line marker covers one line of text, optionally followed by a nested list. Two paragraphs, or
// a list followed by text, do not fit.
bool is_simple_item(const ast::Blocks& item) {
  if (item.empty()) return true;
  if (item.size() == 1) return text_of(item[0]) || is_simple_list(item[0]);
  return item.size() == 2 && text_of(item[0]) && is_simple_list(item[1]);
}

// For callers that want a separate string; the last block written is not reported.
std::string State::block_seq(const ast::Blocks& blocks, bool in_html) {
  std::string out;
  block_seq_into(out, blocks, in_html);
  return out;
}

// Blocks are written into one buffer as they are met: the blocks around a nested one never copy
// its text. A block that renders to nothing takes back the separator written before it.
const ast::Block* State::block_seq_into(std::string& out, const ast::Blocks& blocks, bool in_html) {
  return brenk_base::stack::grow([&]() -> const ast::Block* {
    // Holds the last block that left text, not merely the last one visited. It is also the result,
    // null when nothing was written.
    const ast::Block* prev = nullptr;
    for (const ast::Block& c : blocks) {
      if (brenk_base::budget::exhausted()) return prev;
      // Taken before the separator, while the later mark is taken after it. The pair lets an empty
      // block be detected and its separator removed.
      const std::size_t before = out.size();
      if (!prev) {
        // Without a previous block there is normally no separator, but a rule directly inside an
        // HTML element still gets a blank line before it.
        if (in_html && c.is<ast::HorizontalRule>()) out += "\n\n";
      } else {
        const ast::Block& p = *prev;
        bool rule = c.is<ast::HorizontalRule>();
        if (!in_html) {
          // Outside HTML the block before decides: a plain text followed by a paragraph gets one
          // line feed, two paragraphs get two. A rule always gets two.
          bool tight = p.is<ast::Plain>() || p.is<ast::CodeBlock>() || p.is<ast::RawBlock>() || p.is<ast::BlockQuote>();
          out += tight && !rule ? "\n" : "\n\n";
        } else {
          // Inside HTML one line feed is the normal case, and only lists, headers and rules ask
          // for a blank line.
          bool loose = is_list(p) || p.is<ast::Header>() || p.is<ast::HorizontalRule>();
          out += loose || rule ? "\n\n" : "\n";
        }
      }
      const std::size_t at = out.size();
      block_into(out, c, in_html);
      if (out.size() == at) {
        // prev stays as it was, so the next separator is chosen against the last block that is
        // really in the output.
        out.resize(before);
        continue;
      }
      prev = &c;
    }
    return prev;
  });
}

void State::division_into(std::string& out, const ast::Attr& attr, const ast::Blocks& blocks) {
  if (blocks.empty()) {
    out += "<div" + attributes(attr) + ">\n</div>";
    return;
  }
  out += "<div" + attributes(attr) + ">\n";
  // The contents are written as ordinary wiki blocks, whatever surrounds the division. The block
  // returned here chooses the spacing before the closing tag, and null gives a single line feed.
  const ast::Block* last = block_seq_into(out, blocks, false);
  bool loose = last && (last->is<ast::Div>() || last->is<ast::Para>() || is_list(*last) || last->is<ast::Header>() ||
                        last->is<ast::HorizontalRule>());
  out += loose ? "\n\n" : "\n";
  out += "</div>";
}

// Blocks rendered in place, with the trailing line feeds they leave taken away.
void State::trimmed_seq_into(std::string& out, const ast::Blocks& blocks, bool in_html) {
  // Marks where the new text starts, so that trimming cannot eat line feeds written by the caller.
  const std::size_t at = out.size();
  block_seq_into(out, blocks, in_html);
  while (out.size() > at && out.back() == '\n') out.pop_back();
}

void State::block_into(std::string& out, const ast::Block& b, bool in_html) {
  // Writing nothing makes block_seq_into take back the separator it has just added.
  if (brenk_base::budget::exhausted()) return;
  brenk_base::stack::grow([&] {
    // Text blocks give their text; blocks holding blocks write into `out` and give "".
    std::string text = std::visit(
        ast::overloaded{
            [&](const ast::Plain& p) {
              inlines_into(out, p.content, false);
              return std::string();
            },
            [&](const ast::Para& p) {
              if (in_html) {
                out += "<p>";
                inlines_into(out, p.content, false);
                out += "</p>";
                return std::string();
              }
              // The paragraph is already in the buffer when it is tested, so the guard is inserted
              // at its start. It stops the wiki from reading ordinary text as block markup.
              const std::size_t at = out.size();
              inlines_into(out, p.content, false);
              if (starts_block_markup(std::string_view(out).substr(at))) out.insert(at, "<nowiki></nowiki>");
              return std::string();
            },
            [&](const ast::LineBlock& lb) {
              std::string lines;
              for (std::size_t i = 0; i < lb.lines.size(); ++i) {
                if (i) lines += "<br />\n";
                std::string line = render_inlines(lb.lines[i], false);
                // Each line after a break starts a new source line, so each needs the test, not
                // just the first.
                if (starts_block_markup(line)) lines += "<nowiki/>";
                lines += line;
              }
              return lines;
            },
            [&](const ast::CodeBlock& c) { return code_block(*this, c); },
            [&](const ast::RawBlock& r) {
              std::string t = raw_passthrough(r.format(), r.text());
              // Removes one line feed only; further ones belong to the raw text.
              if (!t.empty() && t.back() == '\n') t.pop_back();
              return t;
            },
            [&](const ast::BlockQuote& q) {
              out += "<blockquote>";
              // Trimming first leaves exactly one line feed before the closing tag.
              trimmed_seq_into(out, q.content, in_html);
              out += "\n</blockquote>";
              return std::string();
            },
            [&](const ast::OrderedList& l) {
              // Line markers work only at the start of a line, so a list inside an HTML element
              // uses HTML even when it is simple.
              if (!in_html && plain_numbering(l) && std::all_of(l.items.begin(), l.items.end(), is_simple_item))
                compact_list_into(out, '#', l.items, "");
              else
                html_list_into(out, b);
              return std::string();
            },
            [&](const ast::BulletList& l) {
              if (!in_html && std::all_of(l.items.begin(), l.items.end(), is_simple_item))
                compact_list_into(out, '*', l.items, "");
              else
                html_list_into(out, b);
              return std::string();
            },
            [&](const ast::DefinitionList& d) {
              // Only simplicity is asked here; in_html plays no part, unlike for the other two
              // lists.
              if (is_simple_list(b)) {
                compact_definition_list_into(out, d.items, "");
                return std::string();
              }
              out += "<dl>\n";
              for (std::size_t k = 0; k < d.items.size(); ++k) {
                const auto& e = d.items[k];
                if (k) out += '\n';
                out += "<dt>";
                // Set for the term alone, so that the definitions below are not rendered as term
                // text.
                in_term = true;
                inlines_into(out, e.term, false);
                in_term = false;
                out += "</dt>\n";
                for (std::size_t i = 0; i < e.definitions.size(); ++i) {
                  if (i) out.push_back('\n');
                  out += "<dd>";
                  // Rendered with in_html set, so paragraphs and nested bullet or ordered lists
                  // inside the definition become elements.
                  trimmed_seq_into(out, e.definitions[i], true);
                  out += "</dd>";
                }
              }
              out += "</dl>";
              return std::string();
            },
            [&](const ast::Header& h) {
              // Limits the number of equals signs to the six heading levels: level 0 gives one
              // sign, level 9 gives six.
              std::int64_t n = std::clamp<std::int64_t>(h.level, 1, 6);
              std::string eq(static_cast<std::size_t>(n), '=');
              std::string content = render_inlines(h.content, false);
              std::string line = content.empty() ? eq + " " + eq : eq + " " + content + " " + eq;
              const std::string& id = h.attr->id;
              if (!id.empty()) {
                std::string plain = ast::to_plain_text(h.content);
                std::replace(plain.begin(), plain.end(), ' ', '_');
                // A heading whose identifier is its own text with underscores needs no anchor: My
                // Title with My_Title. With my-title, a span is put on the line before, so the
                // heading still starts its own line.
                if (id != plain) line = "<span id=\"" + escape_xml(id) + "\"></span>\n" + line;
              }
              return line;
            },
            [&](const ast::HorizontalRule&) { return std::string("-----"); },
            [&](const ast::TableBlock& t) { return table(*t.table); },
            [&](const ast::Figure& f) {
              // A new attribute set is built with figure as the first class, leaving the block's
              // own attributes unchanged.
              ast::Attr a;
              a.id = f.attr->id;
              a.classes.push_back("figure");
              a.classes.insert(a.classes.end(), f.attr->classes.begin(), f.attr->classes.end());
              a.attrs = f.attr->attrs;
              // A single paragraph holding just an image titled fig: closes after one line feed;
              // division_into would leave a blank line after a paragraph.
              if (f.content.size() == 1) {
                if (const auto* p = f.content[0].get_if<ast::Para>()) {
                  if (p->content.size() == 1 && p->content[0].is<ast::Image>() &&
                      p->content[0].as<ast::Image>().target().title == "fig:") {
                    out += "<div" + attributes(a) + ">\n";
                    block_seq_into(out, f.content, false);
                    out += "\n</div>";
                    return std::string();
                  }
                }
              }
              division_into(out, a, f.content);
              return std::string();
            },
            [&](const ast::Div& d) {
              division_into(out, *d.attr, d.content);
              return std::string();
            },
        },
        b.v);
    // Empty for the kinds that wrote into the buffer themselves, so they are not written twice.
    out += text;
  });
}

// Nested lists are written into the one output as they are met, so deep nesting copies nothing
// twice.
void State::nested_list_into(std::string& out, const ast::Block& b, const std::string& pm) {
  // The block must be a list, since whatever is not ordered or bulleted is taken as a definition
  // list. Numbering is not tested again, because is_simple_list has already covered the nested
  // lists.
  brenk_base::stack::grow([&] {
    if (const auto* l = b.get_if<ast::OrderedList>()) compact_list_into(out, '#', l->items, pm);
    else if (const auto* l = b.get_if<ast::BulletList>()) compact_list_into(out, '*', l->items, pm);
    else compact_definition_list_into(out, b.as<ast::DefinitionList>().items, pm);
  });
}

void State::compact_list_into(std::string& out, char marker, const std::vector<ast::Blocks>& items,
                              const std::string& prefix) {
  // Markers accumulate with depth: a # list inside a * list starts its lines with *#.
  std::string pm = prefix + marker;
  bool any = false;
  // Puts line feeds between lines only, so the list begins and ends without one.
  auto line = [&] {
    if (any) out.push_back('\n');
    any = true;
  };
  for (const ast::Blocks& item : items) {
    if (brenk_base::budget::exhausted()) return;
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
        // Covers this one rendering and is cleared before a nested list can be reached.
        single_line = true;
        std::string text = render_inlines(*inl, false);
        single_line = false;
        // The test is made before the marker is added, because the text after a marker could
        // itself look like block markup.
        if (b.is<ast::Para>() && starts_block_markup(text)) text = "<nowiki></nowiki>" + text;
        out += pm;
        if (!text.empty()) out += " " + text;
      } else if (is_list(b)) {
        // An item that begins with a list still gets its own marker, on the same line: a nested
        // bullet x gives * ** x. After text, the nested list simply starts on the next line.
        if (!written) out += pm + " ";
        nested_list_into(out, b, pm);
      } else {
        block_into(out, b, false);
      }
      written = true;
    }
  }
}

void State::compact_definition_list_into(std::string& out, const std::vector<ast::DefinitionItem>& entries,
                                         const std::string& prefix) {
  // Terms and definitions use different markers on the same prefix, so T with the definition a
  // gives ; T and then : a.
  std::string tm = prefix + ";", dm = prefix + ":";
  bool any = false;
  auto line = [&] {
    if (any) out.push_back('\n');
    any = true;
  };
  for (const auto& e : entries) {
    if (brenk_base::budget::exhausted()) return;
    charge_prefix(tm.size());
    // Both flags are cleared before the definitions, which set single_line again for themselves.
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
        // An empty definition still gets its line, so the term keeps the same number of
        // definitions.
        out += dm + " ";
        continue;
      }
      bool written = false;
      for (const ast::Block& b : def) {
        line();
        if (is_list(b)) {
          if (!written) out += dm + " ";
          // The definition marker becomes the prefix, so a bullet list under a definition starts
          // its lines with :*.
          nested_list_into(out, b, dm);
        } else {
          out += dm + " ";
          // Taken after the marker, so trimming reaches only what the block wrote.
          const std::size_t at = out.size();
          single_line = true;
          block_into(out, b, false);
          single_line = false;
          while (out.size() > at && out.back() == '\n') out.pop_back();
        }
        written = true;
      }
    }
  }
}

// Expects an ordered or bullet list; definition lists are written in block_into.
void State::html_list_into(std::string& out, const ast::Block& b) {
  const std::vector<ast::Blocks>* items;
  bool ordered = false;
  if (const auto* l = b.get_if<ast::OrderedList>()) {
    ordered = true;
    items = &l->items;
    out += "<ol";
    // Start 1 is the HTML default and is left out, as is the default style; a start of 3 gives
    // start="3".
    if (l->list_attrs.start != 1) out += " start=\"" + std::to_string(l->list_attrs.start) + "\"";
    if (l->list_attrs.style != ast::ListNumberStyle::DefaultStyle)
      out += " style=\"list-style-type: " + list_style(l->list_attrs.style) + ";\"";
    out += ">";
  } else {
    items = &b.as<ast::BulletList>().items;
    out += "<ul>";
  }
  out += '\n';
  for (std::size_t k = 0; k < items->size(); ++k) {
    if (brenk_base::budget::exhausted()) return;
    if (k) out += '\n';
    out += "<li>";
    // Passing in_html as true keeps bullet and ordered lists nested in the item in HTML form,
    // since line markers would not stand at the start of a line here.
    trimmed_seq_into(out, (*items)[k], true);
    out += "</li>";
  }
  out += ordered ? "</ol>" : "</ul>";
}

}  // namespace brenk_writers::mediawiki
