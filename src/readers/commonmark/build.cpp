// The second phase of the block parser: the node tree becomes intermediate blocks; reference
// definitions, notes, example numbers and alerts are settled on the way.
#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/stack/segment.hpp"
#include "base/text/bytes.hpp"
#include "readers/commonmark/block.hpp"
#include "readers/commonmark/postprocess.hpp"
#include "readers/commonmark/scan.hpp"
#include "readers/commonmark/tables.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::commonmark::block {

using brenk_core::extensions::Extension;

namespace build_detail {

// The document's released blocks come in runs of this many, each a small piece of its own.
constexpr std::size_t kRunBlocks = 64;

// The lines of a body, each handed to each_line (with its number) as it is cut.
template <class EachLine>
BodyLines split_body_lines(std::string_view text, EachLine&& each_line) {
  BodyLines lines;
  // Counted first: the list is made once at its size, not grown (and copied) by doubling.
  lines.reserve(brenk_base::bytes::count(text, '\n') + 1);
  const char* const p = text.data();
  const std::size_t n = text.size();
  std::size_t start = 0;
  auto cut = [&](std::size_t end) {
    const std::string_view line(p + start, end - start);
    each_line(lines.size(), line);
    lines.push_back(line);
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  // Line feeds are found sixteen bytes at a time; most lines are shorter than a library call.
  const __m128i feed = _mm_set1_epi8('\n');
  for (; i + 16 <= n; i += 16) {
    auto found = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), feed)));
    while (found) {
      const std::size_t nl = i + static_cast<std::size_t>(__builtin_ctz(found));
      cut(nl);
      start = nl + 1;
      found &= found - 1;
    }
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == '\n') {
      cut(i);
      start = i + 1;
    }
  }
  if (start < n) cut(n);
  return lines;
}

std::vector<std::string_view> split_text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string_view trim_space_tab_end(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

void make_plain(IrBlocks& blocks) {
  for (IrBlock& b : blocks) {
    if (auto* p = std::get_if<ir::Paragraph>(&b.v)) {
      LeafText text = std::move(p->text);
      b.v = ir::Plain{std::move(text)};
    }
  }
}

struct AlertType {
  std::string_view word;
  std::string_view cls;
  std::string_view title;
};

constexpr std::array<AlertType, 5> kAlertTypes{{
    {"caution", "caution", "Caution"},
    {"important", "important", "Important"},
    {"note", "note", "Note"},
    {"tip", "tip", "Tip"},
    {"warning", "warning", "Warning"},
}};

// A fence-close candidate line of the whole body: indentation below 4 columns, a run of at
// least 3 backticks or tildes, then only blanks. The fence character is set on success.
std::optional<std::size_t> body_fence_run(std::string_view s, char& c) {
  std::size_t col = 0;
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
    col = s[i] == '\t' ? col + 4 - col % 4 : col + 1;
    ++i;
  }
  if (col >= 4 || i >= s.size() || (s[i] != '`' && s[i] != '~')) return std::nullopt;
  c = s[i];
  std::size_t start = i;
  while (i < s.size() && s[i] == c) ++i;
  if (i - start < 3) return std::nullopt;
  for (std::size_t k = i; k < s.size(); ++k)
    if (s[k] != ' ' && s[k] != '\t') return std::nullopt;
  return i - start;
}

// A fenced div's closing fence or an HTML close tag, or near enough: such a line may end a
// container instead of joining a table inside it.
bool may_close_container(std::string_view line) {
  if (line.find("</") != std::string_view::npos) return true;
  std::size_t i = line.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  std::size_t colons = 0;
  while (i + colons < line.size() && line[i + colons] == ':') ++colons;
  return colons >= 3 && postprocess::trim_ws(line.substr(i + colons)).empty();
}

}  // namespace build_detail

using namespace build_detail;

ParsedBlocks Parser::parse(std::string_view text) {
  if (!markdown_) return parse_lines(split_body_lines(text, [](std::size_t, std::string_view) {}));
  // The closing fence candidates are noted as the lines are cut, while each is at hand.
  fence_candidates_noted_ = true;
  // Only a line that starts with a space or a fence byte may be one: most go on their first byte
  // (so in parse_lines too).
  return parse_lines(split_body_lines(text, [&](std::size_t i, std::string_view l) {
    if (!l.empty() && (l[0] == '`' || l[0] == '~' || l[0] == ' ')) note_fence_candidate(i, l);
  }));
}

// In markdown mode, a line that may be a closing fence, for the fences that open before it.
void Parser::note_fence_candidate(std::size_t i, std::string_view l) {
  // A fence line starts with its run after at most three spaces (a tab in front of it reaches
  // column 4); most lines are passed on their first bytes.
  std::size_t k = 0;
  while (k < 3 && k < l.size() && l[k] == ' ') ++k;
  if (k >= l.size() || (l[k] != '`' && l[k] != '~')) return;
  char c = 0;
  if (auto r = body_fence_run(l, c)) (c == '`' ? fence_candidates_.backticks : fence_candidates_.tildes).add(i, *r);
}

ParsedBlocks Parser::parse_lines(BodyLines lines) {
  body_lines_ = lines;
  nodes.reserve(lines.size() / 2 + 16);
  if (markdown_ && !fence_candidates_noted_)
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string_view l = lines[i];
      if (!l.empty() && (l[0] == '`' || l[0] == '~' || l[0] == ' ')) note_fence_candidate(i, l);
    }
  // Every line is fed from this same frame, so the stack left here is looked up once.
  const auto left = brenk_base::stack::remaining();
  const bool roomy = left && *left >= brenk_base::stack::kLowWater;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Building recurses once per nesting level, as at the end.
    if (release_due_ && !release_stopped_) {
      if (roomy) release_finished();
      else brenk_base::stack::grow([&] { release_finished(); });
    }
    Lines following(lines.data() + i + 1, lines.size() - i - 1);
    feed_line(lines[i], following, true, i);
  }
  body_lines_ = {};
  // Lines handed back from here on are views of the text itself or of the tables' own copies.
  BodyLines().swap(lines);
  // One walk over the nodes left (a long document may hold many, far apart in memory): open text
  // tables are finalized, and paragraphs give up the definitions at their start, in document
  // order. Re-fed lines only add nodes after the finalized table, which the walk reaches later,
  // and change no paragraph before it; the definitions are read by nothing but the build.
  for (NodeId id = 0; id < nodes.size(); ++id) {
    if (nodes.destroyed(id)) continue;
    if (nodes[id].kind == Kind::TextTable && nodes[id].open) finalize_text_table(id);
    if (nodes[id].kind == Kind::Paragraph) extract_paragraph_refs(id);
  }

  ParsedBlocks out;
  // Examples are numbered before notes are built, so an example list inside a note takes its
  // place in the document-wide numbering like any other, and its labels can be referenced.
  std::int32_t counter = 0;
  if (has(Extension::example_lists) && example_lists_) number_examples_in(0, counter, out.examples);
  release_notes(0, static_cast<NodeId>(nodes.size()));
  // Moved over one by one, each entry going as the next is made: the two maps are never whole
  // at once.
  while (!released_notes_.empty()) {
    auto entry = released_notes_.extract(released_notes_.begin());
    out.notes.emplace_hint(out.notes.end(), std::move(entry.key()), std::move(entry.mapped().second));
  }
  if (caption_paragraphs_)
    for (auto& [label, blocks] : out.notes) postprocess::attach_table_captions(extensions_, blocks);
  // Building recurses once per nesting level (at most about 131 here, more through table cells
  // read as documents of their own), so it runs with room to spare.
  brenk_base::stack::grow([&] {
    if (auto it = released_.find(0); it != released_.end()) it->second.runs.swap(out.body.runs);
    out.body.runs.push_back(build_children(0));
  });
  if (caption_paragraphs_) {
    // Captions look at the blocks on both sides of a run's end: the runs are joined first.
    if (out.body.runs.size() > 1) {
      IrBlocks all;
      std::size_t n = 0;
      for (const IrBlocks& run : out.body.runs) n += run.size();
      all.reserve(n);
      for (IrBlocks& run : out.body.runs)
        for (IrBlock& b : run) all.push_back(std::move(b));
      out.body.runs.clear();
      out.body.runs.push_back(std::move(all));
    }
    postprocess::attach_table_captions(extensions_, out.body.runs[0]);
  }
  out.link_defs = std::move(link_defs_);
  return out;
}

// The document, its lists and its definition lists give up their finished children; the walk
// stops at any other container, whose children stay until it is finished as a whole.
bool Parser::releasing_container(const Node& n) {
  return n.kind == Kind::Document || n.kind == Kind::DefinitionList ||
         (n.kind == Kind::List && n.style != ast::ListNumberStyle::Example);
}

bool Parser::releasable_kind(Kind k) {
  switch (k) {
    case Kind::Paragraph: case Kind::Heading: case Kind::ThematicBreak: case Kind::IndentedCode:
    case Kind::FencedCode: case Kind::HtmlBlock: case Kind::BlockQuote: case Kind::List:
    case Kind::ListItem: case Kind::LineBlock: case Kind::DefinitionList: case Kind::DefinitionItem:
    case Kind::Definition:
      return true;
    default:
      return false;
  }
}

std::size_t Parser::released_count(NodeId id) const {
  if (released_.empty()) return 0;
  auto it = released_.find(id);
  return it == released_.end() ? 0 : it->second.count;
}

void Parser::release_finished() {
  release_due_ = false;
  // Example numbering and HTML elements holding Markdown look across the document.
  if (example_lists_ || html_elements_) {
    release_stopped_ = true;
    return;
  }
  NodeId cur = 0;
  for (;;) {
    if (!releasing_container(nodes[cur])) return;
    if (nodes[cur].children.size() >= 2) {
      ReleasedChildren& rec = released_[cur];
      while (rec.count + 1 < nodes[cur].children.size()) {
        const int done = release_child(cur, rec);
        if (done < 0) release_stopped_ = true;
        if (done <= 0) return;
      }
    }
    if (nodes[cur].children.empty()) return;
    const NodeId last = nodes[cur].children.back();
    if (!nodes[last].open) return;
    cur = last;
  }
}

// Builds the first child not yet released and destroys its nodes: the ids from it up to its next
// sibling, which are its subtree as long as every node was added below the open part of the
// tree. Besides those, the range may hold paragraphs taken out of their container's children as
// terms of a definition list (their link definitions count where they stand). Nothing is done
// when the child is not of the plain kinds or that order does not hold.
int Parser::release_child(NodeId parent, ReleasedChildren& rec) {
  const auto& siblings = nodes[parent].children;
  const NodeId c = siblings[rec.count];
  const NodeId next = siblings[rec.count + 1];
  const Kind kind = nodes[parent].kind;
  if (next <= c || nodes[c].open) return -1;
  // A last child that is a paragraph may turn out to be the term of a definition list and leave
  // the children, making the one before it last again (and a definition list before it opens
  // again): that one waits until something follows the paragraph.
  if (rec.count + 2 == siblings.size() && nodes[next].kind == Kind::Paragraph) return 0;
  if (kind == Kind::List && (nodes[c].kind != Kind::ListItem || nodes[next].kind != Kind::ListItem)) return -1;
  if (kind == Kind::DefinitionList && nodes[c].kind != Kind::DefinitionItem) return -1;
  for (NodeId id = c; id < next; ++id) {
    // Gone already: the released children of a list or definition list in the range, which it
    // builds from what they were built into.
    if (nodes.destroyed(id)) continue;
    if (!releasable_kind(nodes[id].kind) && nodes[id].kind != Kind::NoteDefinition) return -1;
    if (id == c) continue;
    const NodeId p = nodes[id].parent;
    if (p >= c && p < next) continue;
    // A term taken out of its container: a closed paragraph no longer among the children of a
    // container that is still there (children are in increasing order).
    if (nodes[id].kind != Kind::Paragraph || nodes[id].open || p >= c || nodes.destroyed(p)) return -1;
    const auto& ch = nodes[p].children;
    if (std::binary_search(ch.begin(), ch.end(), id)) return -1;
  }
  for (NodeId id = c; id < next; ++id)
    if (!nodes.destroyed(id) && nodes[id].kind == Kind::Paragraph) extract_paragraph_refs(id);
  if (kind == Kind::List) {
    // As the list is built: an item followed by another makes it loose when its chain of last
    // children ends in a blank line, and so does any of its blocks but the last.
    if (tight_list_chain_blank(c)) rec.loose = true;
    const auto& ch = nodes[c].children;
    for (std::size_t k = 0; k + 1 < ch.size(); ++k)
      if (tight_list_chain_blank(ch[k])) rec.loose = true;
    rec.items.push_back(build_children(c));
  } else if (kind == Kind::DefinitionList) {
    rec.terms.push_back(build_definition_item(c));
  } else if (auto b = build_block(c)) {
    if (rec.runs.empty() || rec.runs.back().size() == kRunBlocks) rec.runs.emplace_back().reserve(kRunBlocks);
    rec.runs.back().push_back(std::move(*b));
  }
  // Note definitions build nothing where they stand: their notes are kept apart.
  release_notes(c, next);
  nodes.destroy(c, next);
  // The run remembered from the last line is forgotten when it ends in a node just destroyed
  // (a run is a path: a node of it in the range means its end is in it too).
  if (plain_run_.to >= c && plain_run_.to < next) plain_run_ = PlainRun{};
  ++rec.count;
  return 1;
}

void Parser::release_notes(NodeId from, NodeId to) {
  if (!note_definitions_) return;  // nothing to look for in the range
  for (NodeId id = from; id < to; ++id) {
    if (nodes.destroyed(id)) continue;
    const Node& n = nodes[id];
    if (n.kind != Kind::NoteDefinition || !n.ex().label) continue;
    auto [it, fresh] = released_notes_.try_emplace(*n.ex().label);
    if (!fresh && it->second.first < id) continue;
    it->second = {id, build_children(id)};
  }
}

void Parser::extract_paragraph_refs(NodeId id) {
  Node& n = nodes[id];
  const std::string_view text = n.text_view();
  // A definition starts the text: a "[" after at most three spaces, or "*[" for an
  // abbreviation. Most paragraphs start with neither and stay as they are.
  std::size_t i = 0;
  while (i < 3 && i < text.size() && text[i] == ' ') ++i;
  const bool link_def = i < text.size() && text[i] == '[';
  const bool abbreviation = text.size() >= 2 && text[0] == '*' && text[1] == '[' && n.first_indent == 0 &&
                            has(Extension::abbreviations);
  if (!link_def && !abbreviation) return;
  // Most paragraphs that start with a "[" start with no definition: their text stays where it is.
  if (std::size_t offset = take_refs(n.text_view(), n.first_indent == 0)) n.drop_text_prefix(offset);
}

std::string Parser::extract_refs(std::string_view text, bool allow_abbreviations) {
  return std::string(text.substr(take_refs(text, allow_abbreviations)));
}

std::size_t Parser::take_refs(std::string_view text, bool allow_abbreviations) {
  std::size_t offset = 0;
  for (;;) {
    std::string_view rest = text.substr(offset);
    if (auto def = scan::parse_link_reference_definition(rest, markdown_)) {
      link_defs_.try_emplace(std::move(def->label), std::move(def->def));
      offset += def->rest;
      if (def->rest == 0) break;
      continue;
    }
    if (allow_abbreviations && has(Extension::abbreviations)) {
      if (auto next = scan::parse_abbreviation_definition(rest)) {
        offset += *next;
        continue;
      }
    }
    break;
  }
  return offset;
}

void Parser::number_examples_in(NodeId id, std::int32_t& counter, ExampleLabels& labels) {
  Node& n = nodes[id];
  if (n.kind == Kind::List && n.style == ast::ListNumberStyle::Example) {
    bool first = true;
    for (std::size_t k = released_count(id); k < nodes[id].children.size(); ++k) {
      NodeId c = nodes[id].children[k];
      if (nodes[c].kind != Kind::ListItem) continue;
      std::int32_t number;
      const auto& label = nodes[c].ex().label;
      auto found = label ? labels.find(*label) : labels.end();
      if (found != labels.end()) {
        number = found->second;
      } else {
        number = counter == INT32_MAX ? counter : counter + 1;
        counter = number;
        if (label) labels.emplace(*label, number);
      }
      if (first) nodes[id].start = number;
      first = false;
      for (std::size_t g = 0; g < nodes[c].children.size(); ++g)
        number_examples_in(nodes[c].children[g], counter, labels);
    }
    return;
  }
  for (std::size_t k = released_count(id); k < n.children.size(); ++k)
    number_examples_in(n.children[k], counter, labels);
}

IrBlocks Parser::build_children(NodeId id) {
  IrBlocks out;
  out.reserve(nodes[id].children.size());
  build_children_into(id, out);
  return out;
}

void Parser::build_children_into(NodeId id, IrBlocks& out) {
  std::size_t from = 0;
  if (!released_.empty()) {
    if (auto it = released_.find(id); it != released_.end()) {
      for (IrBlocks& run : it->second.runs)
        for (IrBlock& b : run) out.push_back(std::move(b));
      from = it->second.count;
      released_.erase(it);
      out.reserve(out.size() + (nodes[id].children.size() - from));
    }
  }
  for (std::size_t k = from; k < nodes[id].children.size(); ++k) {
    const NodeId c = nodes[id].children[k];
    const Node& n = nodes[c];
    if (n.kind == Kind::HtmlElement && !n.native) {
      // The element's blocks join the list around it: they are built into it directly, so
      // nested elements do not move them up once per level.
      out.push_back(IrBlock{ir::HtmlBlock{n.ex().html().open_text}});
      const std::size_t from = out.size();
      build_children_into(c, out);
      if (nodes[c].tighten && out.size() > from) postprocess::tighten_last_block(out);
      if (!nodes[c].ex().html().close_text.empty()) out.push_back(IrBlock{ir::HtmlBlock{nodes[c].ex().html().close_text}});
      continue;
    }
    if (auto b = build_block(c)) out.push_back(std::move(*b));
  }
}

bool Parser::tight_list_chain_blank(NodeId id) const {
  // The node and the chain of its last children through lists and list items.
  NodeId cur = id;
  for (;;) {
    if (nodes[cur].ends_blank) return true;
    Kind k = nodes[cur].kind;
    if (k != Kind::List && k != Kind::ListItem) return false;
    if (nodes[cur].children.empty()) return false;
    cur = nodes[cur].children.back();
  }
}

std::optional<IrBlock> Parser::build_list(NodeId id) {
  const Node& list = nodes[id];
  ReleasedChildren done;
  if (!released_.empty()) {
    if (auto it = released_.find(id); it != released_.end()) {
      done = std::move(it->second);
      released_.erase(it);
    }
  }
  std::vector<NodeId> items;
  // Room for every child at once: grown item by item, a long list asks again at each doubling.
  items.reserve(list.children.size() - std::min<std::size_t>(done.count, list.children.size()));
  for (std::size_t k = done.count; k < list.children.size(); ++k)
    if (nodes[list.children[k]].kind == Kind::ListItem) items.push_back(list.children[k]);
  bool loose = done.loose;
  for (std::size_t i = 0; i < items.size() && !loose; ++i) {
    if (i + 1 < items.size() && tight_list_chain_blank(items[i])) loose = true;
    const auto& ch = nodes[items[i]].children;
    for (std::size_t k = 0; k + 1 < ch.size() && !loose; ++k)
      if (tight_list_chain_blank(ch[k])) loose = true;
  }
  IrItems built = std::move(done.items);
  if (!loose)
    for (IrBlocks& blocks : built) make_plain(blocks);
  built.reserve(built.size() + items.size());
  for (NodeId item : items) {
    IrBlocks blocks = build_children(item);
    if (!loose) make_plain(blocks);
    built.push_back(std::move(blocks));
  }
  const Node& l = nodes[id];
  if (l.bullet) return IrBlock{ir::BulletList{std::move(built)}};
  ast::ListAttributes attrs;
  if (!markdown_ || l.style == ast::ListNumberStyle::Example) {
    attrs.start = l.start;
    attrs.style = l.style;
    attrs.delim = l.delimiter;
  } else {
    attrs.start = has(Extension::startnum) ? l.start : 1;
    if (has(Extension::fancy_lists)) {
      attrs.style = l.style;
      attrs.delim = l.delimiter;
    }
  }
  return IrBlock{ir::OrderedList{attrs, std::move(built)}};
}

std::optional<IrBlock> Parser::build_line_block(NodeId id) {
  std::vector<std::string> out;
  for (std::string_view piece : split_text_lines(nodes[id].text_view())) {
    if (piece.starts_with("|")) {
      piece.remove_prefix(1);
      if (piece.starts_with(" ")) piece.remove_prefix(1);
      piece = trim_space_tab_end(piece);
      std::string line;
      std::size_t i = 0;
      while (i < piece.size() && piece[i] == ' ') {
        line += "\u00A0";
        ++i;
      }
      line.append(piece.substr(i));
      out.push_back(std::move(line));
    } else {
      std::string_view t = postprocess::trim_ws(piece);
      if (!out.empty()) {
        out.back().push_back(' ');
        out.back().append(t);
      } else {
        out.emplace_back(t);
      }
    }
  }
  for (auto& l : out) l = std::string(trim_space_tab_end(l));
  return IrBlock{ir::LineBlock{std::move(out)}};
}

IrDefItem Parser::build_definition_item(NodeId c) {
  IrDefItem item;
  item.term = nodes[c].ex().term;
  for (NodeId d : nodes[c].children) {
    IrBlocks blocks = build_children(d);
    if (nodes[c].tight) make_plain(blocks);
    item.definitions.push_back(std::move(blocks));
  }
  return item;
}

std::optional<IrBlock> Parser::build_definition_list(NodeId id) {
  ir::DefinitionList dl;
  std::size_t from = 0;
  if (!released_.empty()) {
    if (auto it = released_.find(id); it != released_.end()) {
      dl.items = std::move(it->second.terms);
      from = it->second.count;
      released_.erase(it);
    }
  }
  for (std::size_t k = from; k < nodes[id].children.size(); ++k) {
    const NodeId c = nodes[id].children[k];
    if (nodes[c].kind != Kind::DefinitionItem) continue;
    dl.items.push_back(build_definition_item(c));
  }
  return IrBlock{std::move(dl)};
}

std::optional<IrBlock> Parser::build_alert(NodeId id) {
  const Node& q = nodes[id];
  if (q.children.empty() || nodes[q.children[0]].kind != Kind::Paragraph) return std::nullopt;
  std::string_view text = nodes[q.children[0]].text_view();
  std::size_t nl = text.find('\n');
  std::string_view first = text.substr(0, nl);
  if (first.size() <= 1 || !first.starts_with("[!")) return std::nullopt;
  std::size_t close = first.find(']', 2);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view word = first.substr(2, close - 2);
  if (!postprocess::trim_ws(first.substr(close + 1)).empty()) return std::nullopt;
  if (markdown_ && std::any_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
    return std::nullopt;
  std::string lower(word);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const AlertType* type = nullptr;
  for (const auto& t : kAlertTypes)
    if (t.word == lower) type = &t;
  if (!type) return std::nullopt;
  ir::Div div;
  div.attr.classes.emplace_back(type->cls);
  ir::Div title;
  title.attr.classes.emplace_back("title");
  // A title word is never a caption.
  title.blocks.push_back(IrBlock{ir::Paragraph{std::string(type->title)}});
  div.blocks.push_back(IrBlock{std::move(title)});
  if (nl != std::string_view::npos) {
    std::string_view rest = postprocess::trim_ws(text.substr(nl + 1));
    if (!rest.empty()) {
      if (has(Extension::table_captions) && postprocess::starts_caption(rest)) caption_paragraphs_ = true;
      div.blocks.push_back(IrBlock{ir::Paragraph{std::string(rest)}});
    }
  }
  for (std::size_t k = 1; k < q.children.size(); ++k)
    if (auto b = build_block(q.children[k])) div.blocks.push_back(std::move(*b));
  return IrBlock{std::move(div)};
}

std::optional<IrBlock> Parser::build_block(NodeId id) {
  const Node& n = nodes[id];
  switch (n.kind) {
    case Kind::Document: case Kind::ListItem: case Kind::NoteDefinition: case Kind::DefinitionItem:
    case Kind::Definition:
      return std::nullopt;
    case Kind::BlockQuote:
      if (has(Extension::alerts))
        if (auto a = build_alert(id)) return a;
      return IrBlock{ir::BlockQuote{build_children(id)}};
    case Kind::List:
      return build_list(id);
    case Kind::FencedDiv: {
      ast::Attr attr = n.ex().attr();
      return IrBlock{ir::Div{std::move(attr), build_children(id)}};
    }
    case Kind::Paragraph: {
      std::string_view t = postprocess::trim_ws(n.text_view());
      if (t.empty()) return std::nullopt;
      if (has(Extension::grid_tables))
        if (auto g = grid::parse(t)) return IrBlock{ir::GridTableRef{std::move(*g), {}, std::nullopt}};
      // A pipe table's delimiter row holds a pipe.
      if (has(Extension::pipe_tables) && t.find('|') != std::string_view::npos)
        if (auto p = table::try_parse(t, markdown_)) return IrBlock{std::move(*p)};
      // A view of the input stays one; a text of its own moves to the block when nothing leads it.
      LeafText text;
      if (n.spanned) {
        text = LeafText::view_of(t);
      } else if (t.data() == n.owned_text.data()) {
        std::string& own = nodes[id].owned_text;
        own.resize(t.size());
        text = std::move(own);
      } else {
        text = std::string(t);
      }
      if (n.plain) return IrBlock{ir::Plain{std::move(text)}};
      if (has(Extension::table_captions) && postprocess::starts_caption(text.view())) caption_paragraphs_ = true;
      return IrBlock{ir::Paragraph{std::move(text)}};
    }
    case Kind::LineBlock:
      return build_line_block(id);
    case Kind::DefinitionList:
      return build_definition_list(id);
    case Kind::Heading:
      return IrBlock{ir::Heading{n.level, std::string(postprocess::trim_ws(n.text_view()))}};
    case Kind::IndentedCode: {
      std::string_view t = n.text_view();
      std::size_t end = 0;
      std::size_t start = 0;
      while (start < t.size()) {
        std::size_t nl = t.find('\n', start);
        std::size_t stop = nl == std::string_view::npos ? t.size() : nl;
        std::string_view line = t.substr(start, stop - start);
        if (line.find_first_not_of(" \t") != std::string_view::npos) end = stop;
        if (nl == std::string_view::npos) break;
        start = nl + 1;
      }
      // Each node is built once: its text moves to the block.
      std::string text = std::move(nodes[id].text_own());
      text.resize(end);
      return IrBlock{ir::CodeBlock{{}, std::move(text)}};
    }
    case Kind::FencedCode: {
      std::string text = std::move(nodes[id].text_own());
      if (!n.open && !text.empty() && text.back() == '\n') text.pop_back();
      if (has(Extension::raw_attribute))
        if (auto fmt = postprocess::raw_block_format(n.ex().info)) {
          if (!has(Extension::raw_html) && postprocess::is_raw_html_format(*fmt)) return std::nullopt;
          return IrBlock{ir::RawBlock{std::move(*fmt), std::move(text)}};
        }
      return IrBlock{ir::CodeBlock{postprocess::fence_attr(n.ex().info, extensions_), std::move(text)}};
    }
    case Kind::HtmlBlock: {
      std::string text = std::move(nodes[id].text_own());
      if (!has(Extension::raw_html)) {
        // Read as a paragraph of text, which keeps no final white space.
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
      } else if (markdown_) {
        if (!text.empty() && text.back() == '\n') text.pop_back();
      } else if (n.html_kind >= 1 && n.html_kind <= 5 && n.open) {
        text.push_back('\n');
      }
      return IrBlock{ir::HtmlBlock{std::move(text)}};
    }
    case Kind::RawHtml: {
      std::string text = std::move(nodes[id].text_own());
      while (!text.empty() && text.back() == '\n') text.pop_back();
      return IrBlock{ir::HtmlBlock{std::move(text)}};
    }
    case Kind::HtmlElement: {
      if (!n.native) return std::nullopt;
      ast::Attr attr = n.ex().attr();
      bool tighten = n.tighten;
      IrBlocks inner = build_children(id);
      if (tighten) postprocess::tighten_last_block(inner);
      return IrBlock{ir::Div{std::move(attr), std::move(inner)}};
    }
    case Kind::RawTex: {
      if (n.open) {
        std::string_view t = postprocess::trim_ws(n.text_view());
        if (t.empty()) return std::nullopt;
        if (has(Extension::table_captions) && postprocess::starts_caption(t)) caption_paragraphs_ = true;
        return IrBlock{ir::Paragraph{std::string(t)}};
      }
      return IrBlock{ir::RawBlock{"tex", std::move(nodes[id].text_own())}};
    }
    case Kind::ThematicBreak:
      return IrBlock{ir::ThematicBreak{}};
    case Kind::TextTable: {
      // Still collected lines when it was closed without being finalized; its used lines once
      // it was finalized with some left over.
      std::vector<std::string_view> lines;
      if (n.extra && !n.ex().table().lines.empty()) {
        auto own = n.ex().table().own();
        lines.assign(own.begin(), own.end());
      } else {
        lines = split_text_lines(n.text_view());
      }
      auto t = texttable::parse(lines, extensions_);
      if (!t) return std::nullopt;
      return IrBlock{ir::TextTableRef{std::move(t->first), {}, std::nullopt}};
    }
  }
  return std::nullopt;
}

void TableLines::mark(std::size_t k, bool blank) {
  (blank ? last_blank : last_filled) = k;
  if (may_close_container(lines[k])) last_closer = k;
  if (!lines[k].empty() && (lines[k][0] == ' ' || lines[k][0] == '\t')) last_indented = k;
}

void TableLines::push(std::string_view line, bool blank) {
  lines.push_back(line);
  mark(lines.size() - 1, blank);
}

void Parser::start_table_lines(Node& node, std::string text) {
  table_text_.push_back(std::move(text));
  TableLines& t = node.ex().table();
  t = TableLines{};
  for (std::string_view line : split_text_lines(table_text_.back()))
    t.push(line, cursor::Cursor(line).rest_blank());
}

void Parser::append_table_line(NodeId node, std::string_view line, bool blank) {
  nodes[node].ex().table().push(line, blank);
}

void Parser::finalize_text_table(NodeId id) {
  TableLines collected = std::move(nodes[id].ex().table());
  nodes[id].ex().table() = TableLines{};
  std::span<const std::string_view> lines = collected.own();
  auto t = texttable::parse(lines, extensions_);
  std::size_t refeed_from = collected.lines.size();
  if (!t) {
    std::string_view first = lines.empty() ? std::string_view() : lines[0];
    std::string_view trimmed = postprocess::trim_ws(first);
    bool rule = !trimmed.empty() && trimmed.find_first_not_of("- ") == std::string_view::npos &&
                std::count(trimmed.begin(), trimmed.end(), '-') >= 3;
    if (rule) {
      nodes[id].kind = Kind::ThematicBreak;
      nodes[id].text_own().clear();
    } else {
      nodes[id].kind = Kind::Paragraph;
      nodes[id].set_text(std::string(first) + "\n");
    }
    nodes[id].open = false;
    if (!lines.empty()) refeed_from = collected.first + 1;
  } else if (t->second >= lines.size()) {
    nodes[id].open = false;
    nodes[id].ex().table() = std::move(collected);
    return;
  } else {
    // The used lines are copied out: the vector goes on to the lines handed back.
    std::string used;
    for (std::size_t k = 0; k < t->second; ++k) {
      used.append(lines[k]);
      used.push_back('\n');
    }
    nodes[id].set_text(std::move(used));
    nodes[id].open = false;
    refeed_from = collected.first + t->second;
  }
  // Lines handed back by a table in a container that strips markers from its lines are read
  // inside that container; under the root, fenced divs and HTML elements they pass through the
  // containers again as they are.
  NodeId base = 0;
  for (NodeId p = nodes[id].parent; p != 0; p = nodes[p].parent) {
    if (nodes[p].kind != Kind::HtmlElement && nodes[p].kind != Kind::FencedDiv) {
      base = nodes[id].parent;
      break;
    }
  }
  const NodeId saved_base = refeed_base_;
  refeed_base_ = base;
  refeed_lines(std::move(collected), refeed_from);
  refeed_base_ = saved_base;
}

bool Parser::finalize_tables_under(NodeId node) {
  bool any = false;
  for (;;) {
    if (!nodes[node].open && node != 0) return any;
    NodeId d = deepest_open(node);
    if (d == node || nodes[d].kind != Kind::TextTable) return any;
    finalize_text_table(d);
    any = true;
  }
}

bool Parser::base_chain_open() const {
  for (NodeId p = refeed_base_; p != 0; p = nodes[p].parent) {
    const Node& parent = nodes[nodes[p].parent];
    if (!nodes[p].open || parent.children.empty() || parent.children.back() != p) return false;
  }
  return true;
}

void Parser::refeed_lines(TableLines&& lines, std::size_t from) {
  // The vector is not touched while its lines are fed; it only moves on in the last step.
  std::span<const std::string_view> all(lines.lines);
  for (std::size_t i = from; i < all.size(); ++i) {
    feed_line(all[i], all.subspan(i + 1), false, 0);
    if (adopt_refed_lines(lines, i)) return;
  }
}

// Lines handed back often open a text table again, and that table would take every line after
// them once more: its collecting is done here at once by giving it the vector. Every later line
// is taken as it is when the table is the deepest open node, the containers above it take lines
// unchanged (the root, HTML elements, fenced divs; an indented div only lines that start with
// neither space nor tab) and no later line could close one of them or is a blank line that
// would end the table.
bool Parser::adopt_refed_lines(TableLines& lines, std::size_t done) {
  NodeId id = 0;
  while (!nodes[id].children.empty() && nodes[nodes[id].children.back()].open)
    id = nodes[id].children.back();
  Node& n = nodes[id];
  if (n.kind != Kind::TextTable) return false;
  const std::size_t next = done + 1;
  const std::size_t end = lines.lines.size();
  auto after = [&](std::size_t mark) { return mark != TableLines::kNone && mark >= next; };
  // Containers on the way must take every line as it is, and none of the lines may end one.
  bool containers = false;
  bool indents = false;  // a div whose fence was indented strips that much from every line
  bool above_base = false;  // containers from the base up do not see re-fed lines
  for (NodeId p = n.parent; p != 0; p = nodes[p].parent) {
    const Node& c = nodes[p];
    if (p == refeed_base_) above_base = true;
    if (c.kind != Kind::HtmlElement && c.kind != Kind::FencedDiv && !above_base) return false;
    if (c.kind == Kind::FencedDiv && c.fence_indent > 0) indents = true;
    containers = true;
  }
  if (containers && after(lines.last_closer)) return false;
  if (indents && after(lines.last_indented)) return false;
  if (next < end) {
    bool ends_table;
    if (n.first_line_dash) {
      // Blanks in the lines of a table are only ever there after a line that is no dash line,
      // so past a first line that is not blank every blank is taken as well.
      ends_table = cursor::Cursor(lines.lines[next]).rest_blank() && n.last_line_dash;
    } else {
      ends_table = after(lines.last_blank);
    }
    if (ends_table) return false;
  }
  TableLines& own = n.ex().table();
  const std::size_t count = own.lines.size() - own.first;
  if (count > next) return false;
  const std::size_t start = next - count;
  // The marks stay right for the lines after the table's own ones; before those, the table's
  // lines take the place of the lines already fed.
  const bool blank_after = after(lines.last_blank);
  const bool filled_after = after(lines.last_filled);
  const bool closer_after = after(lines.last_closer);
  const bool indented_after = after(lines.last_indented);
  if (filled_after) n.last_line_dash = texttable::is_dash_line(lines.lines[lines.last_filled]);
  const std::size_t marks[4] = {lines.last_blank, lines.last_filled, lines.last_closer,
                                lines.last_indented};
  lines.last_blank = lines.last_filled = lines.last_closer = lines.last_indented = TableLines::kNone;
  for (std::size_t k = 0; k < count; ++k) {
    std::string_view line = own.lines[own.first + k];
    lines.lines[start + k] = line;
    lines.mark(start + k, cursor::Cursor(line).rest_blank());
  }
  if (blank_after) lines.last_blank = marks[0];
  if (filled_after) lines.last_filled = marks[1];
  if (closer_after) lines.last_closer = marks[2];
  if (indented_after) lines.last_indented = marks[3];
  if (next < end) pending_fence_.reset();
  lines.first = start;
  own = std::move(lines);
  return true;
}

ParsedBlocks parse(std::string_view text, brenk_core::extensions::Extensions extensions, bool markdown,
                   std::string_view stable) {
  Parser p(extensions, markdown);
  p.keep_views_of(stable);
  return p.parse(text);
}

ParsedBlocks parse_lines(BodyLines lines, brenk_core::extensions::Extensions extensions,
                         bool markdown, std::string_view stable) {
  Parser p(extensions, markdown);
  p.keep_views_of(stable);
  return p.parse_lines(std::move(lines));
}

BodyLines split_lines(std::string_view text) {
  return split_body_lines(text, [](std::size_t, std::string_view) {});
}

}  // namespace brenk_readers::commonmark::block
