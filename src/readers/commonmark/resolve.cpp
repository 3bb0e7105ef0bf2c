#include "readers/commonmark/resolve.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <set>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/stack/segment.hpp"
#include "readers/commonmark/attr.hpp"
#include "readers/commonmark/identifiers.hpp"
#include "readers/commonmark/inline_parser.hpp"
#include "readers/commonmark/postprocess.hpp"
#include "readers/commonmark/scan.hpp"
#include "readers/commonmark/table_grid.hpp"
#include "readers/commonmark/table_simple.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::commonmark::resolve {

using brenk_core::extensions::Extension;

namespace resolve_detail {

// Citation replay work allowed per pass: at least this much, else 8 bytes per input byte.
constexpr std::uint32_t kMinCitationAllowance = 1u << 20;
constexpr std::uint64_t kAllowanceInputLimit = 536870912;

std::uint32_t citation_allowance(std::uint64_t n) {
  if (n >= kAllowanceInputLimit) return UINT32_MAX;
  std::uint64_t v = 8 * n + 64;
  if (v > UINT32_MAX) v = UINT32_MAX;
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(kMinCitationAllowance, v));
}

bool mentions_refs(std::string_view text) {
  for (char c : text)
    if (c == '@' || c == '[' || c == '^') return true;
  return false;
}

std::string lower_full(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  u.toLower(icu::Locale::getRoot());  // the same mapping whatever the process locale
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool is_ws_before(std::string_view text, std::size_t p) {
  if (p == 0) return true;
  return brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(text, brenk_base::utf8::prev_start(text, p)));
}

// ASCII letters, digits and spaces only: no inline syntax of any extension starts or ends in
// such a text, so it reads as its words and spaces.
bool only_words(std::string_view text) {
  for (char c : text) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!word && c != ' ') return false;
  }
  return true;
}

// Words with one space between each two and none around them: their plain text is the text.
bool plain_words(std::string_view text) {
  if (text.empty() || text.back() == ' ') return false;
  bool after_space = true;  // no space may come first
  for (char c : text) {
    if (c == ' ') {
      if (after_space) return false;
      after_space = true;
      continue;
    }
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!word) return false;
    after_space = false;
  }
  return true;
}

ast::Inlines word_inlines(std::string_view text) {
  ast::Inlines content;
  content.reserve(1 + 2 * inlines::count_spaces(text));
  inlines::append_text_inlines(content, text);
  return content;
}

struct Resolver {
  HeadingCache& cache;
  InlineEnv& env;

  ast::Inlines inlines(std::string_view text) { return parse_inlines(text, env); }

  void heading(ir::Heading& h, ast::Blocks& out) {
    ++cache.header_marks;
    ++cache.headers;
    if (cache.next < cache.keys.size() && cache.keys[cache.next].heading == &h) {
      const HeadingCache::Key& key = cache.keys[cache.next++];
      // Plain words have no attributes, and nothing of the entry is read.
      if (key.words) {
        out.emplace_back(ast::Header{h.level, ast::Attr{}, word_inlines(h.text)});
        return;
      }
      HeadingCache::Entry& e = cache.entries[key.entry];
      ast::Inlines content = e.reread ? inlines(e.reread->text) : std::move(e.content);
      if (e.reread) std::string().swap(e.reread->text);
      out.emplace_back(ast::Header{h.level, std::move(e.attr), std::move(content)});
      return;
    }
    // Not a heading the heading pass met (notes, or no such pass): read it here.
    cache.in_order = false;
    auto [text, attr] = split_header_attr(h.text, env.extensions);
    out.emplace_back(ast::Header{h.level, std::move(attr), inlines(text)});
  }

  ast::Blocks items(IrItems& items_in, std::vector<ast::Blocks>& out) {
    out.reserve(items_in.size());
    for (auto& item : items_in) out.push_back(resolve_blocks(item, env, cache));
    return {};
  }

  void bullet_list(ir::BulletList& l, ast::Blocks& out) {
    if (!env.extensions.has(Extension::task_lists)) {
      ast::BulletList bl;
      items(l.items, bl.items);
      out.emplace_back(std::move(bl));
      return;
    }
    std::vector<ast::Blocks> current;
    std::optional<bool> prev_task;
    for (auto& item : l.items) {
      bool task = false;
      if (!item.empty()) {
        if (auto* p = std::get_if<ir::Paragraph>(&item[0].v)) task = replace_task_marker(p->text);
        else if (auto* q = std::get_if<ir::Plain>(&item[0].v)) task = replace_task_marker(q->text);
      }
      if (prev_task && *prev_task != task) {
        out.emplace_back(ast::BulletList{std::move(current)});
        current.clear();
      }
      current.push_back(resolve_blocks(item, env, cache));
      prev_task = task;
    }
    if (!current.empty()) out.emplace_back(ast::BulletList{std::move(current)});
  }

  void paragraph(ir::Paragraph& p, ast::Blocks& out) {
    ast::Inlines content = inlines(p.text.view());
    if (env.extensions.has(Extension::implicit_figures) && content.size() == 1) {
      if (auto* img = content[0].get_if<ast::Image>(); img && !img->content.empty()) {
        ast::Attr fig_attr;
        fig_attr.id = img->attr().id;
        if (!img->attr().id.empty()) img->attr().id.clear();
        ast::Caption caption;
        caption.long_caption.emplace_back(ast::Plain{img->content});
        ast::Blocks body;
        body.emplace_back(ast::Plain{std::move(content)});
        out.emplace_back(ast::Figure{std::move(fig_attr), std::move(caption), std::move(body)});
        return;
      }
    }
    out.emplace_back(ast::Para{std::move(content)});
  }

  void pipe_table(ir::PipeTable& t, ast::Blocks& out) {
    ast::Table table;
    table.attr = std::move(t.attr);
    if (t.caption) table.caption = make_caption(*t.caption, env);
    const std::size_t width = t.alignments.size();
    table.col_specs.reserve(width);
    for (auto a : t.alignments) table.col_specs.push_back(ast::ColSpec{a, {}});
    const std::size_t rows = width == 0 ? 0 : t.cells.size() / width;
    std::size_t k = 0;
    ast::Row head;
    head.cells.reserve(width);
    for (std::size_t c = 0; c < width; ++c) fill_cell(head.cells.emplace_back(), t.cell(k++), env);
    table.head.rows.push_back(std::move(head));
    ast::TableBody body;
    body.body.reserve(rows == 0 ? 0 : rows - 1);
    for (std::size_t r = 1; r < rows; ++r) {
      ast::Row row;
      row.cells.reserve(width);
      for (std::size_t c = 0; c < width; ++c) fill_cell(row.cells.emplace_back(), t.cell(k++), env);
      body.body.push_back(std::move(row));
    }
    table.bodies.push_back(std::move(body));
    out.emplace_back(ast::TableBlock{std::move(table)});
  }

  // The intermediate blocks are read once, after the heading pass: their texts move over.
  void operator()(IrBlock& block, ast::Blocks& out) {
    std::visit(
        ast::overloaded{
            [&](ir::Paragraph& p) { paragraph(p, out); },
            [&](ir::Plain& p) { out.emplace_back(ast::Plain{inlines(p.text.view())}); },
            [&](ir::Heading& h) { heading(h, out); },
            [&](Boxed<ir::CodeBlock>& c) {
              out.emplace_back(ast::CodeBlock{std::move(c->attr), std::move(c->text)});
            },
            [&](ir::HtmlBlock& h) {
              if (!env.extensions.has(Extension::raw_html))
                out.emplace_back(ast::Para{inlines(h.text)});
              else
                out.emplace_back(ast::RawBlock{"html", std::move(h.text)});
            },
            [&](Boxed<ir::RawBlock>& r) { out.emplace_back(ast::RawBlock{std::move(r->format), std::move(r->text)}); },
            [&](ir::ThematicBreak&) { out.emplace_back(ast::HorizontalRule{}); },
            [&](Boxed<ir::Div>& d) { out.emplace_back(ast::Div{std::move(d->attr), resolve_blocks(d->blocks, env, cache)}); },
            [&](ir::BlockQuote& q) { out.emplace_back(ast::BlockQuote{resolve_blocks(q.blocks, env, cache)}); },
            [&](ir::LineBlock& l) {
              ast::LineBlock lb;
              for (auto& line : l.lines) lb.lines.push_back(inlines(line));
              out.emplace_back(std::move(lb));
            },
            [&](ir::DefinitionList& dl) {
              ast::DefinitionList out_dl;
              out_dl.items.reserve(dl.items.size());
              for (auto& item : dl.items) {
                ast::DefinitionItem di;
                di.term = inlines(item.term);
                for (auto& d : item.definitions) di.definitions.push_back(resolve_blocks(d, env, cache));
                out_dl.items.push_back(std::move(di));
                item = IrDefItem{};  // its pieces go as the list is read
              }
              out.emplace_back(std::move(out_dl));
            },
            [&](ir::BulletList& l) { bullet_list(l, out); },
            [&](ir::OrderedList& l) {
              ast::OrderedList ol;
              ol.list_attrs = l.attrs;
              items(l.items, ol.items);
              out.emplace_back(std::move(ol));
            },
            [&](Boxed<ir::PipeTable>& t) { pipe_table(*t, out); },
            [&](Boxed<ir::GridTableRef>& t) {
              ++cache.header_marks;
              out.emplace_back(ast::TableBlock{grid::to_table(*t, env)});
            },
            [&](Boxed<ir::TextTableRef>& t) { out.emplace_back(ast::TableBlock{texttable::to_table(*t, env)}); },
        },
        block.v);
  }
};

// Registers every heading as a link target in document order, keeping its parsed inlines for
// the resolution unless its text may read differently once notes and all targets are known.
struct HeadingPass {
  HeadingTargets& targets;
  InlineEnv& env;
  identifiers::HeaderNumbering& numbering;
  HeadingCache& cache;

  void heading(ir::Heading& h) {
    HeadingCache::Key& key = cache.keys.emplace_back();
    key.heading = &h;
    auto [text, attr] = split_header_attr(h.text, env.extensions);
    std::string id;
    // A text of plain words (the whole heading text, so without attributes) is its own plain
    // text, and needs no entry: the resolution reads its words again from the heading.
    key.words = text.size() == h.text.size() && plain_words(text);
    if (key.words) {
      if (numbering.style() != identifiers::Style::None) id = numbering.id_for_plain(text);
    } else {
      key.entry = cache.entries.size();
      HeadingCache::Entry& e = cache.entries.emplace_back();
      e.attr = std::move(attr);
      ast::Inlines content = parse_inlines(text, env);
      if (mentions_refs(text)) {
        // The plain text is kept, to be compared with the one of the text read again.
        std::string plain;
        if (numbering.style() != identifiers::Style::None && e.attr->id.empty()) {
          plain = ast::to_plain_text(content);
          id = numbering.id_for_plain(plain);
        } else {
          id = numbering.id_for(e.attr->id, content);
        }
        e.reread = std::make_unique<HeadingCache::Reread>(HeadingCache::Reread{std::string(text), std::move(plain)});
      } else {
        id = numbering.id_for(e.attr->id, content);
        e.content = std::move(content);
      }
    }
    key.id = std::move(id);
    targets.add(text, &key.id);
  }

  void blocks(IrBlocks& bs) {
    for (IrBlock& b : bs) {
      std::visit(ast::overloaded{
                     [&](ir::Heading& h) { heading(h); },
                     [&](Boxed<ir::Div>& d) { blocks(d->blocks); },
                     [&](ir::BlockQuote& q) { blocks(q.blocks); },
                     [&](ir::BulletList& l) {
                       for (auto& item : l.items) blocks(item);
                     },
                     [&](ir::OrderedList& l) {
                       for (auto& item : l.items) blocks(item);
                     },
                     [&](ir::DefinitionList& dl) {
                       for (auto& item : dl.items)
                         for (auto& d : item.definitions) blocks(d);
                     },
                     [](auto&) {},
                 },
                 b.v);
    }
  }
};

// The identifiers of the heading pass, stamped into the body when its headers are exactly the
// headings that pass numbered, in the same order and with the same plain text: numbering them
// again would give the same identifiers. False (and nothing changed) otherwise. (Stamped at the
// end, so that the headers' attributes are not held while the rest of the body is built.)
bool assign_gathered_identifiers(ast::Blocks& body, const std::vector<std::size_t>& marked,
                                 HeadingCache& cache) {
  const std::size_t n = cache.keys.size();
  if (!cache.in_order || cache.next != n) return false;
  std::vector<ast::Header*> headers;
  headers.reserve(n);
  // Only the blocks that may hold a header are looked into: the others hold none.
  for (std::size_t i : marked)
    if (!identifiers::collect_headers(body[i], headers, n)) return false;
  if (headers.size() != n) return false;
  for (std::size_t k = 0; k < n; ++k) {
    const HeadingCache::Key& key = cache.keys[k];
    if (key.words) continue;  // plain words: their own plain text
    const HeadingCache::Entry& e = cache.entries[key.entry];
    if (e.reread && headers[k]->attr->id.empty() && ast::to_plain_text(headers[k]->content) != e.reread->plain)
      return false;
  }
  for (std::size_t k = 0; k < n; ++k) {
    ast::Header& h = *headers[k];
    std::string& id = cache.keys[k].id;
    if (id != h.attr->id) h.attr.mut().id = std::move(id);
  }
  return true;
}

// The identifiers of the body's headers as a walk over every block gives them, looking only
// into the marked blocks: when they hold every header built (`built`) and none sits in a table
// cell, the other blocks hold none, and the walk would meet these headers in this order. False
// (and nothing changed) otherwise.
bool number_marked_headers(ast::Blocks& body, const std::vector<std::size_t>& marked,
                           std::size_t built, identifiers::Style style, bool markdown) {
  std::vector<ast::Header*> headers;
  headers.reserve(built);
  for (std::size_t i : marked)
    if (!identifiers::collect_headers(body[i], headers, built)) return false;
  if (headers.size() != built) return false;
  identifiers::HeaderNumbering numbering(style, markdown);
  for (ast::Header* h : headers) {
    std::string id = numbering.id_for(h->attr->id, h->content);
    if (id != h->attr->id) h->attr.mut().id = std::move(id);
  }
  return true;
}

// resolve_blocks for the body, each run going as soon as it is read; with `marked`, noting the
// blocks built while a header (or a table that may hold one) was: the others hold no header.
ast::Blocks resolve_body(IrBody& body, InlineEnv& env, HeadingCache& cache,
                         std::vector<std::size_t>* marked) {
  ast::Blocks out;
  std::size_t n = 0;
  for (const IrBlocks& run : body.runs) n += run.size();
  out.reserve(n);
  brenk_base::stack::grow([&] {
    for (IrBlocks& run : body.runs) {
      for (IrBlock& b : run) {
        const std::size_t marks = cache.header_marks;
        const std::size_t first = out.size();
        resolve_block(b, env, cache, out);
        if (marked && cache.header_marks != marks)
          for (std::size_t i = first; i < out.size(); ++i) marked->push_back(i);
        b = IrBlock{};
      }
      IrBlocks().swap(run);
    }
  });
  std::vector<IrBlocks>().swap(body.runs);
  return out;
}

}  // namespace resolve_detail

using namespace resolve_detail;

std::pair<std::string_view, ast::Attr> split_header_attr(
    std::string_view text, brenk_core::extensions::Extensions extensions) {
  if (extensions.has(Extension::header_attributes) || extensions.has(Extension::attributes)) {
    std::string_view t = postprocess::trim_ws_end(text);
    if (!t.empty() && t.back() == '}') {
      for (std::size_t p = t.rfind('{'); p != std::string_view::npos; p = p == 0 ? std::string_view::npos : t.rfind('{', p - 1)) {
        if (!is_ws_before(t, p)) continue;
        auto parsed = attr::parse_attributes_bytes_with(t, p, true);
        if (parsed && parsed->second == t.size() && !parsed->first.empty())
          return {postprocess::trim_ws_end(t.substr(0, p)), std::move(parsed->first)};
      }
    }
  }
  if (extensions.has(Extension::mmd_header_identifiers)) {
    std::string_view t = postprocess::trim_ws_end(text);
    if (!t.empty() && t.back() == ']') {
      std::int64_t count = 0;
      std::optional<std::size_t> q;
      for (std::size_t k = t.size(); k-- > 0;) {
        if (t[k] == ']') ++count;
        else if (t[k] == '[') {
          if (--count == 0) {
            q = k;
            break;
          }
        }
      }
      if (q) {
        bool reference = false;
        if (*q > 0) {
          std::string_view before = postprocess::trim_ws_end(t.substr(0, *q));
          reference = !before.empty() && before.back() == ']';
        }
        if (!reference) {
          std::string_view inner = t.substr(*q + 1, t.size() - *q - 2);
          std::string id;
          for (std::size_t i = 0; i < inner.size();) {
            std::size_t n;
            char32_t c = brenk_base::utf8::decode_at(inner, i, &n);
            if (!brenk_base::utf8::is_white_space(c)) id.append(inner.substr(i, n));
            i += n;
          }
          ast::Attr a;
          a.id = lower_full(id);
          return {postprocess::trim_ws_end(t.substr(0, *q)), std::move(a)};
        }
      }
    }
  }
  return {text, ast::Attr{}};
}

bool replace_task_marker(LeafText& leaf) {
  const std::string_view text = leaf.view();
  if (text.size() < 3 || text[0] != '[' || text[2] != ']') return false;
  const char mark = text[1];
  if (mark != ' ' && mark != 'x' && mark != 'X') return false;
  if (text.size() > 3 && text[3] != ' ') return false;
  leaf.own().replace(0, 3, mark == ' ' ? "\u2610" : "\u2612");
  return true;
}

void fill_cell(ast::Cell& cell, std::string_view text, InlineEnv& env) {
  if (text.empty()) return;
  // Table cells are often a single word or number: the inline scan is skipped for them.
  if (only_words(text)) {
    cell.content.emplace_back(ast::Plain{word_inlines(text)});
    return;
  }
  cell.content.emplace_back(ast::Plain{parse_inlines(text, env)});
}

ast::Cell make_cell(std::string_view text, InlineEnv& env) {
  ast::Cell cell;
  fill_cell(cell, text, env);
  return cell;
}

ast::Caption make_caption(std::string_view text, InlineEnv& env) {
  ast::Caption caption;
  ast::Inlines content = parse_inlines(text, env);
  if (!content.empty()) caption.long_caption.emplace_back(ast::Plain{std::move(content)});
  return caption;
}

void resolve_block(IrBlock& block, InlineEnv& env, HeadingCache& cache, ast::Blocks& out) {
  Resolver r{cache, env};
  r(block, out);
}

ast::Blocks resolve_blocks(IrBlocks& blocks, InlineEnv& env, HeadingCache& cache) {
  ast::Blocks out;
  out.reserve(blocks.size());
  // Each block is read once: its text and children go as soon as its tree is built, and the
  // list itself after the last one, so the two forms of a document are not held whole at once.
  auto each = [&] {
    for (IrBlock& b : blocks) {
      resolve_block(b, env, cache, out);
      b = IrBlock{};
    }
  };
  if (env.scratch && env.scratch->stack_roomy()) each();
  else brenk_base::stack::grow(each);
  IrBlocks().swap(blocks);
  return out;
}

}  // namespace brenk_readers::commonmark::resolve

namespace brenk_readers::commonmark {

namespace {

// The label of a reference to text, as scan::normalize_label makes it, into out: white space
// runs become one space (none at the ends) and ASCII letters are lowered. Text with other bytes
// takes normalize_label itself (Unicode white space and case folding).
// Each ASCII byte as a label keeps it (letters lowered); zero for white space.
constexpr std::array<char, 128> kLabelByte = [] {
  std::array<char, 128> t{};
  for (int c = 0; c < 128; ++c) t[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (int c = 0x09; c <= 0x0D; ++c) t[c] = 0;
  t[' '] = 0;
  return t;
}();

// Eight bytes at a time, each in its lane of a word: 0x80 in the lanes that hold what is asked.
constexpr std::uint64_t kLaneOnes = 0x0101010101010101ull;
constexpr std::uint64_t kLaneHigh = 0x8080808080808080ull;

// Lanes whose byte is below n (n at most 0x80), for bytes below 0x80.
inline std::uint64_t lanes_below(std::uint64_t w, unsigned char n) {
  return ~((w | kLaneHigh) - kLaneOnes * n) & kLaneHigh;
}

// The label of eight printable ASCII bytes whose spaces are single and follow other bytes
// (letters lowered), written to w: the number of bytes it keeps, 7 when the last is a space (a
// run that may go on: it is left pending), 0 (nothing written) for any other eight.
inline int label_word8(std::uint64_t v, char* w) {
  if (v & kLaneHigh) return 0;
  if (lanes_below(v, ' ')) return 0;  // control bytes and white space other than spaces
  const std::uint64_t space = lanes_below(v ^ (kLaneOnes * ' '), 1);
  // A space first may go on a run before it (or lead the text); two side by side are one.
  if (space & (0x80ull | (space << 8))) return 0;
  const std::uint64_t upper = ~lanes_below(v, 'A') & lanes_below(v, 'Z' + 1);
  const std::uint64_t out = v | (upper >> 2);
  std::memcpy(w, &out, 8);
  return space >> 63 ? 7 : 8;
}

void label_into(std::string_view text, std::string& out) {
  out.resize(text.size() + 1);  // the label is never longer; one more for the space written ahead
  char* const begin = out.data();
  char* w = begin;
  bool pending = false;
  const char* p = text.data();
  const char* const end = p + text.size();
  const char* bytewise_until = p;  // after eight bytes that did not go at once
  for (; p < end; ++p) {
    // Words and single spaces go eight bytes a step.
    while (p >= bytewise_until && end - p >= 8) {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      *w = ' ';
      const int kept = label_word8(v, w + pending);
      if (kept == 0) {
        bytewise_until = p + 8;
        break;
      }
      w += pending + kept;
      pending = kept == 7;
      p += 8;
    }
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x80) {
      out = scan::normalize_label(text);
      return;
    }
    const char kept = kLabelByte[c];
    if (kept == 0 && c != 0) {
      pending = w != begin;
      continue;
    }
    // The space of a white run before this byte, written ahead and kept only when due.
    *w = ' ';
    w += pending;
    pending = false;
    *w++ = kept;
  }
  out.resize(static_cast<std::size_t>(w - begin));
}

}  // namespace

void HeadingTargets::add(std::string_view text, const std::string* id) {
  texts_ += text;
  text_ends_.push_back(texts_.size());
  ids_.push_back(id);
}

const std::string* HeadingTargets::find(std::string_view label) {
  for (; indexed_ < ids_.size(); ++indexed_) {
    const std::size_t begin = indexed_ == 0 ? 0 : text_ends_[indexed_ - 1];
    label_into(std::string_view(texts_).substr(begin, text_ends_[indexed_] - begin), label_);
    if (labels_.insert(label_).second) label_ids_.push_back(ids_[indexed_]);
  }
  const std::int64_t k = labels_.find(label);
  return k < 0 ? nullptr : label_ids_[static_cast<std::size_t>(k)];
}

ast::Target heading_target(const std::string& id) {
  std::string destination;
  destination.reserve(id.size() + 1);
  destination.push_back('#');
  destination += id;
  return ast::Target{std::move(destination), {}};
}

}  // namespace brenk_readers::commonmark

namespace brenk_readers::commonmark::resolve {

ast::Blocks resolve_document(IrBody& body, LinkDefs link_defs,
                             std::map<std::string, IrBlocks>& notes, const ExampleLabels& examples,
                             brenk_core::extensions::Extensions extensions, bool markdown,
                             std::uint64_t input_length) {
  std::set<std::string> note_labels;
  for (const auto& [label, _] : notes) note_labels.insert(label);
  const std::uint32_t allowance = citation_allowance(input_length);
  HeadingCache cache;

  std::int32_t count_a = 0;
  std::uint32_t allowance_a = allowance;
  std::map<std::string, ast::Blocks> no_notes;
  InlineScratch scratch;
  InlineEnv env_a;
  env_a.scratch = &scratch;
  env_a.link_defs = &link_defs;
  env_a.extensions = extensions;
  env_a.note_labels = &note_labels;
  env_a.notes = &no_notes;
  env_a.examples = &examples;
  env_a.citation_count = &count_a;
  env_a.citation_allowance = &allowance_a;
  env_a.markdown = markdown;

  const identifiers::Style style = identifiers::style_for(extensions, markdown);
  const bool gathered = extensions.has(Extension::implicit_header_references);
  HeadingTargets targets;
  if (gathered) {
    env_a.heading_targets = &targets;
    identifiers::HeaderNumbering numbering(style, markdown);
    HeadingPass pass{targets, env_a, numbering, cache};
    for (IrBlocks& run : body.runs) pass.blocks(run);
  }

  std::map<std::string, ast::Blocks> resolved_notes;
  {
    InlineEnv env_n = env_a;
    env_n.in_note = true;
    HeadingCache note_cache;
    for (auto& [label, blocks_n] : notes)
      resolved_notes.emplace(label, resolve_blocks(blocks_n, env_n, note_cache));
  }

  std::int32_t count_b = 0;
  std::uint32_t allowance_b = allowance;
  brenk_base::Allowance note_copies = note_copy_allowance(input_length);
  InlineEnv env_b = env_a;
  env_b.notes = &resolved_notes;
  env_b.note_copy_allowance = &note_copies;
  env_b.citation_count = &count_b;
  env_b.citation_allowance = &allowance_b;
  env_b.in_note = false;
  std::vector<std::size_t> marked;
  const bool mark = style != identifiers::Style::None;
  ast::Blocks out = resolve_body(body, env_b, cache, mark ? &marked : nullptr);
  const bool numbered = mark && (gathered ? assign_gathered_identifiers(out, marked, cache)
                                          : number_marked_headers(out, marked, cache.headers, style, markdown));
  if (!numbered) identifiers::assign_header_identifiers(out, extensions, markdown);
  return out;
}

}  // namespace brenk_readers::commonmark::resolve
