// The blocks of a container: paragraph kinds, front matter, and the sink that merges quotes,
// code lines and list items and attaches captions.
#include <limits>
#include <string>

#include "readers/docx/converter.hpp"
#include "readers/transliterate.hpp"

namespace brenk_readers::docx {

namespace {

constexpr std::size_t kMaxListDepth = 256;

// One list paragraph waiting to be built into a list. An empty `delim` marks a bullet item.
struct ListEntry {
  ast::Block block;
  std::int64_t start = 1;
  ast::ListNumberStyle style = ast::ListNumberStyle::DefaultStyle;
  std::optional<ast::ListNumberDelimiter> delim;
  std::int32_t num_id = 0;
  std::int32_t ilvl = 0;
};

// Builds one list from the front of entries[pos..]; nested lists go at most kMaxListDepth deep.
ast::Block build_one_list(std::vector<ListEntry>& entries, std::size_t& pos, std::size_t depth) {
  const ListEntry& first = entries[pos];
  const std::int32_t num_id = first.num_id, ilvl = first.ilvl;
  ast::ListAttributes la{first.start, first.style, first.delim.value_or(ast::ListNumberDelimiter::Period)};
  const bool bullet = !first.delim;
  std::vector<ast::Blocks> items;
  // A run shares number and level: levels 0, 1, 1, 0 of one list give two items, the first holding
  // a nested list of two. Each call takes at least one entry, so the caller's loop moves on.
  while (pos < entries.size() && entries[pos].num_id == num_id && entries[pos].ilvl == ilvl) {
    ast::Blocks item;
    item.push_back(std::move(entries[pos].block));
    ++pos;
    // A deeper entry nests whatever its `num_id`, and an item gets at most one nested list. At the
    // depth limit the deeper entry ends this list instead, and `flush_list` later starts another
    // with it.
    if (pos < entries.size() && depth < kMaxListDepth && entries[pos].ilvl > ilvl)
      item.push_back(build_one_list(entries, pos, depth + 1));
    items.push_back(std::move(item));
  }
  if (bullet) return ast::BulletList{std::move(items)};
  return ast::OrderedList{la, std::move(items)};
}

// Collects blocks in document order. List entries, quote blocks and code lines wait in their own
// buffers, and a push to one flushes the other two, so at most one buffer is filled. A caption
// waits in `caption_` for an image or table to follow, and any other block that comes first
// releases it as ordinary blocks. `finish` must come last, as it empties the sink.
class BlockSink {
 public:
  void emit(ast::Block b) {
    finish_pending();
    release_caption();
    out_.push_back(std::move(b));
    last_ = Last::None;
  }
  // Ends the open run and releases a caption without adding a block, so quotes or lists on either
  // side of an empty paragraph stay apart.
  void interrupt() {
    finish_pending();
    release_caption();
    last_ = Last::None;
  }
  void push_quote(ast::Block b) {
    release_caption();
    flush_list();
    flush_code();
    quote_.push_back(std::move(b));
  }
  void push_code(std::string line) {
    release_caption();
    flush_list();
    flush_quote();
    code_lines_.push_back(std::move(line));
  }
  void push_list(ListEntry e) {
    release_caption();
    flush_quote();
    flush_code();
    // Numbers ordered items. The first item of a list and level takes its own start; later ones
    // count on from `counters_`, even after other blocks: with items 1 to 3 behind it, a continued
    // list starts at 4.
    if (e.delim) {
      auto key = std::make_pair(e.num_id, e.ilvl);
      auto it = counters_.find(key);
      std::int64_t n = e.start;
      if (it != counters_.end())
        n = it->second == std::numeric_limits<std::int64_t>::max() ? it->second : it->second + 1;
      counters_[key] = n;
      e.start = n;
      // A new item resets the deeper levels of its list, so a sublist under the next parent starts
      // afresh. Map order puts those keys right after this one.
      auto deeper = counters_.upper_bound(std::make_pair(e.num_id, e.ilvl));
      while (deeper != counters_.end() && deeper->first.first == e.num_id) deeper = counters_.erase(deeper);
    }
    entries_.push_back(std::move(e));
  }
  void finish_pending() {
    flush_list();
    flush_quote();
    flush_code();
  }
  void push_caption(ast::Blocks blocks) {
    finish_pending();
    // Tested after `finish_pending`, which clears `last_` if it wrote anything: a quote between
    // image and caption keeps the two apart.
    if (last_ == Last::Image && !out_.empty() && out_.back().is<ast::Para>()) {
      ast::Inlines inl = std::move(out_.back().as<ast::Para>().content);
      out_.back() = figure(std::move(blocks), std::move(inl));
      last_ = Last::None;
      return;
    }
    if (last_ == Last::Table && !out_.empty() && out_.back().is<ast::TableBlock>()) {
      out_.back().as<ast::TableBlock>().table.mut().caption = ast::Caption{std::nullopt, std::move(blocks)};
      last_ = Last::None;
      return;
    }
    // Two captions in a row: the one already waiting comes out as ordinary blocks and the new one
    // takes its place.
    release_caption();
    caption_ = std::move(blocks);
  }
  void emit_image(ast::Inlines inl) {
    finish_pending();
    // A caption in front wins; `last_` is then `None`, so one that follows waits for the next
    // image or table.
    if (caption_) {
      out_.push_back(figure(std::move(*caption_), std::move(inl)));
      caption_.reset();
      last_ = Last::None;
    } else {
      out_.push_back(ast::Para{std::move(inl)});
      last_ = Last::Image;
    }
  }
  void emit_table(ast::Block table) {
    finish_pending();
    if (caption_) {
      table.as<ast::TableBlock>().table.mut().caption = ast::Caption{std::nullopt, std::move(*caption_)};
      caption_.reset();
      out_.push_back(std::move(table));
      last_ = Last::None;
    } else {
      out_.push_back(std::move(table));
      last_ = Last::Table;
    }
  }
  ast::Blocks finish() {
    finish_pending();
    release_caption();
    return std::move(out_);
  }

 private:
  // Tells whether the last block of `out_` is an image or table that can still take a caption.
  enum class Last { None, Image, Table };

  static ast::Block figure(ast::Blocks caption, ast::Inlines content) {
    ast::Figure f;
    f.caption = ast::Caption{std::nullopt, std::move(caption)};
    f.content.push_back(ast::Plain{std::move(content)});
    return f;
  }
  void flush_list() {
    // One run of entries can yield several lists, for example when the `num_id` changes or the
    // level falls below that of the first entry.
    std::size_t pos = 0;
    while (pos < entries_.size()) {
      out_.push_back(build_one_list(entries_, pos, 0));
      last_ = Last::None;
    }
    entries_.clear();
  }
  void flush_quote() {
    if (quote_.empty()) return;
    out_.push_back(ast::BlockQuote{std::move(quote_)});
    quote_ = {};
    last_ = Last::None;
  }
  void flush_code() {
    if (code_lines_.empty()) return;
    std::string text;
    for (std::size_t i = 0; i < code_lines_.size(); ++i) {
      if (i) text += '\n';
      text += code_lines_[i];
    }
    out_.push_back(ast::CodeBlock{{}, std::move(text)});
    code_lines_.clear();
    last_ = Last::None;
  }
  void release_caption() {
    if (!caption_) return;
    for (auto& b : *caption_) out_.push_back(std::move(b));
    caption_.reset();
    last_ = Last::None;
  }

  ast::Blocks out_;
  std::vector<ListEntry> entries_;
  ast::Blocks quote_;
  std::vector<std::string> code_lines_;
  std::optional<ast::Blocks> caption_;
  // The last number given, by `num_id` and `ilvl`. It lives as long as the sink, so a nested
  // container with a sink of its own numbers on its own.
  std::map<std::pair<std::int32_t, std::int32_t>, std::int64_t> counters_;
  Last last_ = Last::None;
};

// The left indent less the hanging one, zero where absent; `left` goes before `start`. An indent
// of 720 with 720 hanging gives 0, which `convert_paragraph` does not treat as a quote.
std::int32_t net_left_indent(const Element* ppr) {
  if (!ppr) return 0;
  const Element* ind = child_of(*ppr, "ind");
  if (!ind) return 0;
  std::int64_t v = 0;
  if (auto left = attr_of(*ind, "left")) v = parse_int(*left).value_or(0);
  else if (auto start = attr_of(*ind, "start")) v = parse_int(*start).value_or(0);
  if (auto hanging = attr_of(*ind, "hanging"))
    if (auto h = parse_int(*hanging)) v -= *h;
  if (v > std::numeric_limits<std::int32_t>::max()) v = std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) v = std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Whether converting the inlines of `p` may change more than the inlines: a picture goes into
// the media, a note takes from the notes' allowance.
bool leaves_traces(const Element& p) {
  // An explicit stack in place of recursion, so deep nesting does not use up the call stack.
  std::vector<const Element*> work{&p};
  while (!work.empty()) {
    const Element* e = work.back();
    work.pop_back();
    for (const auto& n : e->children) {
      const Element* c = n.element();
      if (!c) continue;
      auto name = xml::local_name(c->name);
      if (xml::same_name(name, "drawing") || xml::same_name(name, "pict") ||
          xml::same_name(name, "footnoteReference") || xml::same_name(name, "endnoteReference"))
        return true;
      if (!c->children.empty()) work.push_back(c);
    }
  }
  return false;
}

// The number an element's "val" gives, if any.
std::optional<std::int32_t> val_number(const Element& e) {
  auto v = attr_of(e, "val");
  return v ? parse_int(*v) : std::nullopt;
}

// Decides what one paragraph becomes, first match wins: front matter, heading, quote, code or
// caption, list item, lone image, text, empty. The order matters: a numbered heading is a header
// and not a list item, and a lone picture in a list stays in the list.
void convert_paragraph(Converter& c, const Element& p, BlockSink& sink) {
  const Element* ppr = child_of(p, "pPr");
  static const ParaStyle kNoStyle;
  const ParaStyle* style = &kNoStyle;
  if (ppr)
    if (const Element* pstyle = child_of(*ppr, "pStyle"))
      if (const ParaStyle* named = style_by_tag(c.last_para_style_tag, *pstyle,
                                                [&c](std::string_view id) -> const ParaStyle& { return c.para_style(id); }))
        style = named;
  const std::string& name = style->name;
  const std::vector<const StyleDef*>& chain = style->chain;
  const std::string& lower = style->lower;
  const bool compact = style->compact;
  auto basic = [compact](ast::Inlines inl) -> ast::Block {
    if (compact) return ast::Plain{std::move(inl)};
    return ast::Para{std::move(inl)};
  };
  // Front matter lasts until the first paragraph with another style; an empty one ends it too.
  const bool front = c.front_matter && style->front_matter;
  // A code line is its text: its inlines are not made unless converting them leaves a trace
  // (a picture in the media, a note's share of the allowance).
  if (!front && style->kind == ParaKind::Code && !(style->custom && c.custom_styles) && !leaves_traces(p)) {
    c.front_matter = false;
    sink.push_code(code_paragraph_text(p));
    return;
  }
  ast::Inlines inlines = c.paragraph_inlines(p);

  if (front) {
    sink.finish_pending();
    // Authors and abstract paragraphs add up, while a repeated title, subtitle or date replaces
    // the earlier one.
    if (lower == "author") c.authors.push_back(std::move(inlines));
    else if (lower == "abstract") c.abstract_paras.push_back(std::move(inlines));
    else c.meta.insert_or_assign(lower, ast::MetaValue(std::move(inlines)));
    return;
  }
  c.front_matter = false;

  const ParaKind kind = style->kind;
  const std::int32_t level = style->level;
  const bool custom = style->custom;
  // With this set, quote, code and caption paragraphs do not join their neighbours but go on to
  // the branches that wrap them in a Div.
  const bool custom_div = custom && c.custom_styles;

  if (kind == ParaKind::Heading) {
    std::string text = ast::to_plain_text(inlines);
    if (c.ascii_ids) text = transliterate::docx_asciify(text);
    std::string slugged = c.gfm_ids ? ast::slug_gfm(text) : ast::slug(text);
    ast::Attr a;
    a.id = c.ids.assign_with_separator(std::move(slugged), '-');
    if (custom) a.classes.push_back(style_class(name));
    sink.emit(ast::Header{level, std::move(a), std::move(inlines)});
    return;
  }
  if (!custom_div) {
    if (kind == ParaKind::Quote) { sink.push_quote(ast::Para{std::move(inlines)}); return; }
    // Reached by a code paragraph with a picture or note: the inlines were made for their side
    // effects, and the block takes the plain text.
    if (kind == ParaKind::Code) { sink.push_code(code_paragraph_text(p)); return; }
    if (kind == ParaKind::Caption && !inlines.empty()) {
      ast::Blocks cap;
      cap.push_back(ast::Para{std::move(inlines)});
      sink.push_caption(std::move(cap));
      return;
    }
  }

  std::optional<std::int32_t> own_num, own_lvl;
  if (ppr)
    if (const Element* numpr = child_of(*ppr, "numPr")) {
      if (const Element* e = child_of(*numpr, "numId")) own_num = c.last_num_id_tag.of(*e, val_number);
      if (const Element* e = child_of(*numpr, "ilvl")) own_lvl = c.last_ilvl_tag.of(*e, val_number);
    }
  std::optional<std::int32_t> num_id;
  std::int32_t ilvl = 0;
  // The paragraph's own number wins over the style chain's; its own level applies to either.
  if (own_num) {
    num_id = own_num;
    ilvl = own_lvl.value_or(0);
  } else {
    for (const StyleDef* s : chain)
      if (s->num_id) {
        num_id = s->num_id;
        ilvl = own_lvl ? *own_lvl : s->ilvl.value_or(0);
        break;
      }
  }
  if (num_id) {
    ListEntry e;
    // An unknown number or level leaves `delim` empty, and so gives a bullet item.
    if (auto inst = c.numbering.find(*num_id); inst != c.numbering.end())
      if (auto lv = inst->second.level(ilvl); lv && lv->style) {
        e.start = lv->start;
        e.style = *lv->style;
        e.delim = lv->delim;
      }
    e.num_id = *num_id;
    e.ilvl = ilvl;
    e.block = basic(std::move(inlines));
    if (custom_div) {
      ast::Div d;
      d.attr = custom_style_attr(name);
      d.content.push_back(std::move(e.block));
      e.block = std::move(d);
    }
    sink.push_list(std::move(e));
    return;
  }
  if (inlines.size() == 1 && inlines.front().is<ast::Image>()) {
    sink.emit_image(std::move(inlines));
    return;
  }
  if (!inlines.empty()) {
    // Consecutive indented paragraphs thus merge into one quote, as `push_quote` gathers them.
    const std::int32_t indent = net_left_indent(ppr);
    if (!custom_div) {
      if (indent >= 1) sink.push_quote(basic(std::move(inlines)));
      else sink.emit(basic(std::move(inlines)));
      return;
    }
    ast::Block content;
    if (kind == ParaKind::Code) content = ast::CodeBlock{{}, code_paragraph_text(p)};
    else if (kind == ParaKind::Quote || indent >= 1) {
      ast::Blocks q;
      q.push_back(ast::Para{std::move(inlines)});
      content = ast::BlockQuote{std::move(q)};
    } else content = ast::Para{std::move(inlines)};
    ast::Div d;
    d.attr = custom_style_attr(name);
    d.content.push_back(std::move(content));
    sink.emit(std::move(d));
    return;
  }
  // Kept as an empty paragraph on request; otherwise it leaves no block but still ends the open
  // run.
  if (c.keep_empty_paras) sink.emit(ast::Para{});
  else sink.interrupt();
}

void block_child(Converter& c, const xml::Node& n, BlockSink& sink) {
  const Element* e = n.element();
  if (!e) return;
  auto name = xml::local_name(e->name);
  if (xml::same_name(name, "p")) {
    convert_paragraph(c, *e, sink);
  } else if (xml::same_name(name, "tbl")) {
    if (auto t = c.convert_table(*e)) sink.emit_table(std::move(*t));
  } else if (xml::same_name(name, "sdt")) {
    // The content gets a sink of its own and its finished blocks are emitted one by one, so a list
    // inside does not join one outside.
    if (const Element* content = child_of(*e, "sdtContent"))
      for (auto& b : c.convert_blocks(*content)) sink.emit(std::move(b));
  }
}

}  // namespace

const ParaStyle& Converter::para_style(std::string_view style_id) {
  if (const ParaStyle* last = last_para_style.find(style_id)) return *last;
  const ParaStyle& ps = para_style_of(style_id);
  last_para_style.keep(style_id, ps);
  return ps;
}

// Works out a style once and stores it under its id. An unknown id gets a nameless, non-custom
// entry, stored as well.
const ParaStyle& Converter::para_style_of(std::string_view style_id) {
  if (auto it = para_styles.find(style_id); it != para_styles.end()) return it->second;
  ParaStyle ps;
  if (auto it = styles.find(std::string(style_id)); it != styles.end()) {
    ps.name = it->second.name;
    ps.chain = style_chain(style_id);
  }
  ps.lower = lower_name(ps.name);
  ps.custom = !ps.name.empty() && !is_builtin_style(ps.lower);
  ps.compact = ps.lower == "compact";
  // Looks at the style's own name, whereas `kind` below may come from a style further along the
  // chain.
  ps.front_matter = ps.lower == "title" || ps.lower == "subtitle" || ps.lower == "date" || ps.lower == "author" ||
                    ps.lower == "abstract";
  // The first recognised name in the chain decides: with "My Note" then "Quote" the kind is Quote.
  for (const StyleDef* s : ps.chain) {
    std::string l = lower_name(s->name);
    if (auto h = heading_level(l)) {
      ps.kind = ParaKind::Heading;
      ps.level = *h;
      break;
    }
    if (l == "quote" || l == "block text" || l == "block quote" || l == "intense quote") { ps.kind = ParaKind::Quote; break; }
    if (l == "source code") { ps.kind = ParaKind::Code; break; }
    if (l == "caption" || l == "image caption" || l == "table caption") { ps.kind = ParaKind::Caption; break; }
  }
  return para_styles.emplace(std::string(style_id), std::move(ps)).first->second;
}

ast::Blocks Converter::convert_blocks(const Element& container) {
  BlockSink sink;
  // Tables and content controls nested deeper than kMaxBlockDepth are dropped.
  if (block_depth >= kMaxBlockDepth) return sink.finish();
  // Counts open containers; it must go down again on the way out, or later siblings would reach
  // the limit.
  ++block_depth;
  for (const auto& n : container.children) block_child(*this, n, sink);
  --block_depth;
  return sink.finish();
}

bool Converter::convert_body(xml::OwnedText text, ast::Blocks& out) {
  // The body's blocks are converted as the parse meets them: the main part's tree, the largest
  // of the package, is never held whole.
  BlockSink sink;
  ++block_depth;
  // Paragraphs and runs repeat a few property lists over and over: those are parsed once.
  xml::StreamPath where{{"body"}, true};
  where.repeated = {"pPr", "rPr"};
  bool found = xml::for_each_child_of(
      std::move(text), kXmlDepth, where, [](const Element&) {},
      [&](const xml::Node& n) { block_child(*this, n, sink); });
  --block_depth;
  // Replaces what `out` held, also when no body was found.
  out = sink.finish();
  return found;
}

}  // namespace brenk_readers::docx
