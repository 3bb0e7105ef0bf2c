// The DocBook writer: the document, its sections, metadata fragments and the default template.
#include "writers/docbook/docbook.hpp"

#include "core/budget.hpp"
#include "base/stack/segment.hpp"
#include "highlight/highlighter.hpp"
#include "template/defaults.hpp"
#include "writers/docbook/renderer.hpp"

namespace brenk_writers::docbook {

namespace writer_detail {

// The template of the format with the author's name inside a personname element.

// What one walk over the whole tree finds: the smallest header level and whether any link
// points inside the document.
struct Survey {
  // Stays empty for a document without headers; the renderer then keeps its default top level of
  // 1.
  std::optional<std::int64_t> top;
  bool internal_links = false;

  void blocks(const ast::Blocks& list) {
    brenk_base::stack::grow([&] {
      for (const auto& b : list) block(b);
    });
  }
  // Follows notes back into blocks(), so headers and links inside footnotes count as well. The
  // last case takes node types that wrap inlines, images among them; an image's own target is not
  // looked at.
  void inlines(const ast::Inlines& list) {
    brenk_base::stack::grow([&] {
      for (const auto& node : list) {
        std::visit(ast::overloaded{
            [&](const ast::Note& n) { blocks(n.content); },
            [&](const ast::Link& l) {
              // Looks at the first character alone. One such link is enough to make render() run
              // twice.
              if (!l.target().url.empty() && l.target().url.front() == '#') internal_links = true;
              inlines(l.content);
            },
            [&](const ast::Str&) {}, [&](const ast::Code&) {}, [&](const ast::Math&) {},
            [&](const ast::RawInline&) {}, [&](const ast::Space&) {}, [&](const ast::SoftBreak&) {},
            [&](const ast::LineBreak&) {},
            [&](const auto& other) { inlines(other.content); },
        }, node.v);
      }
    });
  }
  void rows(const std::vector<ast::Row>& rs) {
    for (const auto& r : rs)
      for (const auto& c : r.cells) blocks(c.content);
  }
  // Walks captions, list items and table cells too, because a header found there can lower the top
  // level for the whole document. Blocks that hold neither inlines nor blocks end in the empty
  // last case.
  void block(const ast::Block& b) {
    std::visit(ast::overloaded{
        [&](const ast::Plain& p) { inlines(p.content); },
        [&](const ast::Para& p) { inlines(p.content); },
        [&](const ast::Header& h) {
          if (!top || h.level < *top) top = h.level;
          inlines(h.content);
        },
        [&](const ast::LineBlock& l) {
          for (const auto& line : l.lines) inlines(line);
        },
        [&](const ast::BlockQuote& q) { blocks(q.content); },
        [&](const ast::Div& q) { blocks(q.content); },
        [&](const ast::Figure& f) {
          blocks(f.caption->long_caption);
          if (f.caption->short_caption) inlines(*f.caption->short_caption);
          blocks(f.content);
        },
        [&](const ast::BulletList& l) {
          for (const auto& item : l.items) blocks(item);
        },
        [&](const ast::OrderedList& l) {
          for (const auto& item : l.items) blocks(item);
        },
        [&](const ast::DefinitionList& l) {
          for (const auto& item : l.items) {
            inlines(item.term);
            for (const auto& d : item.definitions) blocks(d);
          }
        },
        [&](const ast::TableBlock& t) {
          blocks(t.table->caption.long_caption);
          rows(t.table->head.rows);
          for (const auto& body : t.table->bodies) {
            rows(body.head);
            rows(body.body);
          }
          rows(t.table->foot.rows);
        },
        [&](const auto&) {},
    }, b.v);
  }
};

}  // namespace writer_detail

// Copies the text in stretches, leaving out the spaces and marker at the start of a line: "a\n  "
// followed by a marker and "b" gives "a\nb". A marker that follows other text in its line, or a
// second one in the same line, stays in the result.
std::string remove_markers(std::string text) {
  std::size_t m = text.find(kMarker);
  if (m == std::string::npos) return text;
  // Only the first marker of a line counts, and only after nothing but spaces: the line then
  // starts after it. Each byte is looked at a bounded number of times.
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;  // text before this is in `out` or dropped
  std::size_t from = 0;    // bytes before this were looked at for line feeds
  bool marker_in_line = false;
  while (m != std::string::npos) {
    std::size_t line = from;
    // The last line feed between the previous marker and this one, if any.
    std::size_t nl = std::string::npos;
    // The backward search stops at `from`, just after the previous marker, so no byte is searched
    // twice for line feeds.
    for (std::size_t k = m; k > from; --k)
      if (text[k - 1] == '\n') {
        nl = k - 1;
        break;
      }
    if (nl != std::string::npos) {
      line = nl + 1;
      marker_in_line = false;
    } else if (from == 0) {
      line = 0;
    }
    if (!marker_in_line) {
      std::size_t k = line;
      while (k < m && text[k] == ' ') ++k;
      // True when just spaces stand between the line start and the marker. The copy then ends at
      // the line start and resumes after the marker.
      if (k == m) {
        out.append(text, copied, line - copied);
        copied = m + 1;
      }
    }
    // Set even when the marker was not removed: what stood before it also stands before later
    // markers of this line, so none of them can qualify.
    marker_in_line = true;
    from = m + 1;
    m = text.find(kMarker, from);
  }
  out.append(text, copied, std::string::npos);
  return out;
}

namespace writer_detail {

// Renders once, or twice if links point into the document, since a link can come before the
// element it points to. `meta` keeps bare text bare at the top of the block list.
std::string render(const ast::Document& doc, const brenk_core::WriterOptions& options, bool meta) {
  bool fragment = !options.standalone && !options.template_text;
  Survey survey;
  survey.blocks(doc.blocks);
  brenk_highlight::registry::Registry languages;
  auto run = [&](const std::unordered_set<std::string>* targets, std::unordered_set<std::string>* ids,
                 bool ids_only) {
    // Each pass gets a fresh renderer, because `written` and the cached levels belong to one
    // render. Only the language lookups are shared between passes.
    Renderer r(options, doc, fragment, meta);
    r.share_registry(&languages);
    if (survey.top) r.top_level(*survey.top);
    r.targets = targets;
    r.ids_only = ids_only;
    std::string out = r.blocks(doc.blocks, 0, !meta, true);
    if (ids) *ids = std::move(r.written);
    return out;
  };
  std::string out;
  if (survey.internal_links) {
    // A first render finds the ids that are written, so that links meet only those. It
    // leaves out the paragraphs that can write none, charging the budget more than they could
    // take: when that runs the budget out, the whole first render is done again, so that the
    // budget ends it exactly where it would have ended.
    std::unordered_set<std::string> ids;
    // Taken before the first pass, so that both a repeated first pass and the final one start from
    // the same budget.
    auto saved = brenk_base::budget::current();
    bool found = false;
    try {
      run(nullptr, &ids, true);
      found = !spent();
    } catch (...) {
      // An exception is swallowed only if the budget ran out, which the repeated pass below
      // settles; others go to the caller.
      if (!spent()) throw;
    }
    if (!found) {
      brenk_base::budget::rewind(saved);
      // A first pass that finished but overspent has already filled the set, partly from output
      // that was cut short.
      ids.clear();
      run(nullptr, &ids, false);
      if (spent()) return {};
    }
    // The search for ids costs the final render nothing: it gets the whole budget back.
    brenk_base::budget::rewind(saved);
    out = run(&ids, nullptr, false);
  } else {
    out = run(nullptr, nullptr, false);
  }
  // Takes off two line feeds at most; render_fragment() removes the rest for metadata.
  for (int i = 0; i < 2 && !out.empty() && out.back() == '\n'; ++i) out.pop_back();
  // Outside a fragment the markers stay in the returned text.
  if (!fragment) return out;
  return remove_markers(std::move(out));
}

}  // namespace writer_detail

using namespace writer_detail;

// The document argument is not used. A highlighter in the options fixes the registry here, and a
// later share_registry() then has no effect.
Renderer::Renderer(const brenk_core::WriterOptions& options, const ast::Document&, bool fragment,
                   bool meta)
    : fragment_(fragment), meta_(meta), wrap_(options.wrap) {
  if (options.highlight.highlighter) shared_registry_ = &options.highlight.highlighter->registry();
  if (options.top_level_division == 2) divisions_ = {"chapter"};
  else if (options.top_level_division >= 3) divisions_ = {"part", "chapter"};
  std::uint32_t columns = options.columns_or_default();
  std::uint32_t column = options.body_slot ? options.body_slot->column : 0;
  std::uint32_t indent = options.body_slot ? options.body_slot->indent : 0;
  // The body is filled to the columns left after the slot's indent, and its first line starts
  // further right if the slot does. With 72 columns, a slot at column 10 and an indent of 4, the
  // width is 68 and the offset 6. Both stop at 0 instead of wrapping around.
  width_ = columns > indent ? columns - indent : 0;
  first_line_offset_ = column > indent ? column - indent : 0;
}

// The first caller with an id wins and later ones get no attribute, so the order in which elements
// are rendered decides who keeps it. `written` is also what the first pass hands to the second as
// link targets.
void Renderer::push_id(std::string& attrs, std::string_view id) {
  std::string ident = identifier(id);
  if (ident.empty() || !written.insert(ident).second) return;
  push_attribute(attrs, "xml:id", ident);
}

// A header leads with its own level, and a Div with that of the header reached through its first
// children: a Div holding a Div that starts with a level 2 header leads with 2. Other blocks have
// no level.
std::optional<std::int64_t> Renderer::lead_level(const ast::Block& block) {
  if (const auto* h = block.get_if<ast::Header>()) return h->level;
  const auto* d = block.get_if<ast::Div>();
  if (!d) return std::nullopt;
  // The Divs passed on the way down share one answer, so it is stored for each of them, and asking
  // again for an inner one walks nothing. The walk is a loop, so nesting uses no call stack. The
  // keys are node addresses, so the tree may not move during a render.
  std::vector<const ast::Div*> chain;
  std::optional<std::int64_t> result;
  while (true) {
    auto found = div_leads_.find(d);
    if (found != div_leads_.end()) {
      result = found->second;
      break;
    }
    chain.push_back(d);
    if (d->content.empty()) break;
    const ast::Block& first = d->content.front();
    if (const auto* h = first.get_if<ast::Header>()) {
      result = h->level;
      break;
    }
    d = first.get_if<ast::Div>();
    if (!d) break;
  }
  for (const auto* c : chain) div_leads_[c] = result;
  return result;
}

// A Div becomes a section only if its header covers all of it: a level 2 header followed by a
// level 3 one qualifies, by another level 2 one does not. Two different ids on Div and header also
// rule it out, since the section has room for one.
const ast::Header* Renderer::section_header(const ast::Div& d) {
  if (d.content.empty()) return nullptr;
  const auto* h = d.content.front().get_if<ast::Header>();
  if (!h) return nullptr;
  if (!d.attr->id.empty() && !h->attr->id.empty() && d.attr->id != h->attr->id) return nullptr;
  for (std::size_t i = 1; i < d.content.size(); ++i) {
    auto lead = lead_level(d.content[i]);
    if (lead && *lead <= h->level) return nullptr;
  }
  return h;
}

std::string Renderer::blocks_range(const ast::Block* begin, const ast::Block* end, std::size_t indent,
                                   bool plain_as_para, bool sections, const Layout* layout) {
  std::string out;
  blocks_range_into(out, begin, end, indent, plain_as_para, sections, layout);
  return out;
}

// Writes a block list after what `out` already holds, separated by line feeds. With `sections`
// set, it first finds where sections begin and end, then names them, then writes them;
// section_into() calls back here for each body. When the budget runs out, `out` is cut back to its
// starting length, so no partial list remains.
void Renderer::blocks_range_into(std::string& out, const ast::Block* begin, const ast::Block* end,
                                 std::size_t indent, bool plain_as_para, bool sections, const Layout* layout) {
  Depth list_depth(range_depth);
  // The blocks are written after what `out` already holds, which they never look at.
  const std::size_t base = out.size();
  brenk_base::stack::grow([&] {
    auto none = [&] { return out.size() == base; };
    auto append = [&](const std::string& text) {
      if (text.empty()) return;
      if (!none() && out.back() != '\n') out += '\n';
      out += text;
      // The charge is repeated in each list around this one, so text three lists deep counts three
      // times. Line feeds between blocks are not charged.
      brenk_base::budget::charge(text.size());
    };
    // A block as append(block(...)) would add it; a paragraph, the most common block, is
    // written in place.
    auto append_block = [&](const ast::Block& b, bool in_sections) {
      // Kept so that the separating line feed can be taken back if the block turns out to write
      // nothing.
      const std::size_t at = out.size();
      if (!none() && out.back() != '\n') out += '\n';
      const std::size_t from = out.size();
      if (paragraph_into(out, b, indent, plain_as_para) || list_into(out, b, indent) ||
          code_or_quote_into(out, b, indent)) {
        if (out.size() == from) out.resize(at);
        else brenk_base::budget::charge(out.size() - from);
        return;
      }
      // append() adds its own separator, and none at all for an empty block.
      out.resize(at);
      append(block(b, indent, plain_as_para, in_sections, none()));
    };
    const std::size_t n = static_cast<std::size_t>(end - begin);
    if (!sections) {
      for (std::size_t i = 0; i < n && !spent(); ++i)
        append_block(begin[i], false);
      if (spent()) out.resize(base);
      return;
    }
    // Where each header's section ends: the next block that leads with a level at most its own.
    Layout own;
    if (!layout) {
      own.base = begin;
      own.lead.resize(n);
      for (std::size_t i = 0; i < n; ++i) own.lead[i] = lead_level(begin[i]);
      own.ends.assign(n, n);
      std::vector<std::size_t> stack;
      // Goes from right to left with a stack of possible section ends. Deeper levels are popped,
      // so the top is the nearest later block with a level at most this one's. Levels 1, 2, 2, 1
      // give the ends 3, 2, 3, 4, where 4 is the end of the list.
      for (std::size_t i = n; i-- > 0;) {
        if (!own.lead[i]) continue;
        while (!stack.empty() && *own.lead[stack.back()] > *own.lead[i]) stack.pop_back();
        own.ends[i] = stack.empty() ? n : stack.back();
        stack.push_back(i);
      }
      layout = &own;
    }
    // The body of a section is a part of the list the layout was made for, so indexes are shifted
    // by its distance from `base`. Blocks in the body lead with deeper levels than its header, so
    // their ends stay inside the range.
    const std::size_t offset = static_cast<std::size_t>(begin - layout->base);
    auto lead = [&](std::size_t i) -> const std::optional<std::int64_t>& { return layout->lead[offset + i]; };
    auto ends = [&](std::size_t i) { return layout->ends[offset + i] - offset; };
    // One section to write: the blocks from `at` up to `end`, and the Div it comes from, or null
    // for a header directly in the list.
    struct Start {
      std::size_t at, end;
      const ast::Header* header;
      const ast::Div* div;
      std::string_view name;
    };
    std::vector<Start> starts;
    for (std::size_t i = 0; i < n;) {
      if (const auto* h = begin[i].get_if<ast::Header>()) {
        starts.push_back({i, ends(i), h, nullptr, {}});
        // Headers inside this section are skipped here; they get their turn when its body is
        // written.
        i = ends(i);
        continue;
      }
      if (const auto* d = begin[i].get_if<ast::Div>())
        if (const auto* h = section_header(*d)) starts.push_back({i, i + 1, h, d, {}});
      ++i;
    }
    // A simplesect holds no sections and is followed by no sibling section.
    bool later_section = false;
    // Goes backwards because a name depends on the siblings that follow.
    for (std::size_t k = starts.size(); k-- > 0;) {
      auto& s = starts[k];
      std::int64_t d = s.header->level - top_level_;
      if (d < 0) d = 0;
      auto ud = static_cast<std::uint64_t>(d);
      // Depth counts from the top level: first the division names, then five levels of "section",
      // and below that possibly "simplesect". With top level 1 and no divisions, levels 1 to 5 are
      // sections and level 6 is the first that can be a simplesect.
      if (ud < divisions_.size()) s.name = divisions_[ud];
      else if (ud - divisions_.size() < 5) s.name = "section";
      else {
        bool inner = false;
        if (s.div) {
          for (std::size_t i = 1; i < s.div->content.size() && !inner; ++i)
            inner = lead_level(s.div->content[i]).has_value();
        } else {
          for (std::size_t i = s.at + 1; i < s.end && !inner; ++i) inner = lead(i).has_value();
        }
        s.name = inner || later_section ? "section" : "simplesect";
      }
      if (s.name != "simplesect") later_section = true;
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < n && !spent();) {
      if (next < starts.size() && starts[next].at == i) {
        const Start& s = starts[next++];
        // The section is written in place, as append() would add it.
        const std::size_t at = out.size();
        if (!none() && out.back() != '\n') out += '\n';
        const std::size_t from = out.size();
        if (s.div) {
          // The header's attributes are used, with the Div's id filling in when the header has
          // none. section_header() has made sure that two different ids do not meet here.
          ast::Attr attr = *s.header->attr;
          if (attr.id.empty()) attr.id = s.div->attr->id;
          const ast::Block* inner = s.div->content.data();
          // The Div's content is another array, which the current layout does not describe, so the
          // call gets none and works out its own.
          section_into(out, s.header->level, attr, s.header->content, inner + 1,
                       inner + s.div->content.size(), indent, s.name, nullptr);
        } else {
          section_into(out, s.header->level, *s.header->attr, s.header->content, begin + i + 1,
                       begin + s.end, indent, s.name, layout);
        }
        if (out.size() == from) out.resize(at);
        else brenk_base::budget::charge(out.size() - from);
        i = s.end;
        continue;
      }
      append_block(begin[i], true);
      ++i;
    }
    if (spent()) out.resize(base);
  });
}

// Has two routes to the same text: in place, if the title can be written first, or with body and
// title built apart and then joined. The second renders the body before the title, so ids and
// charges are recorded in that order; title_ahead() accepts only titles for which the order makes
// no difference.
void Renderer::section_into(std::string& out, std::int64_t level, const ast::Attr& attr,
                            const ast::Inlines& inlines, const ast::Block* begin, const ast::Block* end,
                            std::size_t indent, std::string_view name, const Layout* layout) {
  std::string attrs;
  // A fragment has no root element around it, so its topmost sections declare the namespaces
  // themselves.
  if (fragment_ && level <= top_level_)
    attrs += " xmlns=\"http://docbook.org/ns/docbook\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
  // Done before title and body are rendered, so the section keeps its id if something inside
  // repeats it.
  push_id(attrs, attr.id);
  for (const auto& c : attr.classes)
    if (c == "unnumbered") {
      push_attribute(attrs, "role", "unnumbered");
      break;
    }
  std::string title;
  std::size_t title_charge = 0;
  if (indent < kInPlaceIndent && title_ahead(title, title_charge, inlines, indent + 2)) {
    // The title is known before the body, which is then written in place, as element_into()
    // would write {title, "\n", body}.
    const std::size_t at = out.size();
    open_tag(out, indent, name, attrs);
    out += title;
    out += '\n';
    const std::size_t body_at = out.size();
    if (begin != end) blocks_range_into(out, begin, end, indent + 2, !meta_, true, layout);
    // Takes back the start tag and title as well, so that the caller sees an unchanged length and
    // drops its separator.
    if (spent()) {
      out.resize(at);
      return;
    }
    // A section may not be empty: one without content gets an empty para.
    if (out.size() == body_at) out += element(indent + 2, "para", "", "");
    // Charged after the body, as on the other route, so that the budget runs out at the same point
    // on both.
    if (title_charge > 0) brenk_base::budget::charge(title_charge);
    if (spent()) {
      out.resize(at);
      return;
    }
    // Steps back over the title and its line feed to where the content began.
    close_element(out, body_at - title.size() - 1, indent, name);
    return;
  }
  std::string body = begin != end ? blocks_range(begin, end, indent + 2, !meta_, true, layout) : std::string();
  if (spent()) return;
  // A section may not be empty: one without content gets an empty para.
  body = filled_container(std::move(body), indent + 2);
  if (!left_out_title(title, inlines, indent + 2)) title = inline_element(inlines, indent + 2);
  element_into(out, indent, name, attrs, {title, "\n", body});
}

// Opens no budget scope of its own, unlike render_fragment().
std::string DocbookWriter::render_document(const ast::Document& doc,
                                           const brenk_core::WriterOptions& options) const {
  return render(doc, options, false);
}

// Renders as metadata, inside a budget scope made for this document. The options are copied
// because `standalone` has to be off, and all line feeds at the end are removed so that the text
// can stand inside another element.
std::string DocbookWriter::render_fragment(const ast::Document& doc,
                                           const brenk_core::WriterOptions& options) const {
  brenk_core::WriterOptions own = options;
  own.standalone = false;
  std::string out = brenk_core::budget::scope(doc, [&] { return render(doc, own, true); });
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string DocbookWriter::render_meta_blocks(const ast::Blocks& blocks,
                                              const brenk_core::WriterOptions& options) const {
  ast::Document doc;
  doc.blocks = blocks;
  return render_fragment(doc, options);
}

// The inlines travel in a Plain block, which a metadata render does not wrap in a para.
std::string DocbookWriter::render_meta_inlines(const ast::Inlines& inlines,
                                               const brenk_core::WriterOptions& options) const {
  ast::Document doc;
  doc.blocks.emplace_back(ast::Plain{inlines});
  return render_fragment(doc, options);
}

std::optional<std::string_view> DocbookWriter::default_template() const {
  return brenk_template::default_template(brenk_template::DefaultTemplate::Docbook);
}

}  // namespace brenk_writers::docbook
