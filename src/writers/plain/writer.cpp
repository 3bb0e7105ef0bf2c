// The plain-text writer: the writer object, the block sequencer and every block but tables.
#include "writers/plain/plain.hpp"

#include <algorithm>
#include <limits>

#include "base/budget.hpp"
#include "base/stack/segment.hpp"
#include "template/defaults.hpp"
#include "writers/common/lists.hpp"
#include "writers/common/notes.hpp"
#include "writers/plain/state.hpp"

namespace brenk_writers::plain {

namespace ast = brenk_ast::ast;
namespace fill = common::fill;
namespace lists = common::lists;

namespace {

constexpr std::size_t kGuardMinStack = std::size_t{128} << 10;  // more than any frame chain between checks
constexpr std::size_t kGuardSegment = std::size_t{32} << 20;    // fewer switches on deep trees
constexpr std::size_t kMinRule = 3;  // a rule never shrinks below three dashes in narrow containers

// Stops at zero instead of wrapping: an unsigned 2 - 4 would become a huge width and switch line
// filling off, while here it gives 0, which State::fill raises to 1.
std::size_t narrower(std::size_t w, std::size_t n) { return w > n ? w - n : 0; }

// Takes off just the last line feed, so "a\n\n" becomes "a\n" and blank lines that belong to the
// text stay.
std::string_view drop_one_newline(std::string_view s) {
  if (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  return s;
}

// Empty items do not make a list loose.
bool is_loose(const std::vector<ast::Blocks>& items) {
  // One item that starts with something other than a Plain makes the whole list loose; the blocks
  // after an item's first are not looked at.
  for (const auto& item : items)
    if (!item.empty() && !item[0].is<ast::Plain>()) return true;
  return false;
}

std::string join_items(const std::vector<std::string>& items, bool loose) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The separator depends on position alone, so an item with empty text still keeps its place in
    // the list.
    if (i) out += loose ? "\n\n" : "\n";
    out += items[i];
  }
  return out;
}

// The caption's inlines, caption blocks apart by line breaks; none for a block that is not
// a Plain or Para.
std::optional<ast::Inlines> figure_caption_inlines(const ast::Blocks& caption) {
  // An empty caption yields an empty list, not nullopt. The difference matters to figure, which
  // goes to its general layout on nullopt.
  ast::Inlines out;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    const ast::Inlines* ins = nullptr;
    if (auto* p = caption[i].get_if<ast::Plain>()) ins = &p->content;
    else if (auto* q = caption[i].get_if<ast::Para>()) ins = &q->content;
    if (!ins) return std::nullopt;
    if (i) out.push_back(ast::LineBreak{});
    for (const auto& x : *ins) out.push_back(x);
  }
  return out;
}

}  // namespace

// Only Auto mode wraps at a width. The floor of 1 is needed because nested containers may narrow
// the width to 0. Preserve mode runs without a limit and hands its flag on to fill_pieces.
std::string State::fill(const Pieces& pieces, std::size_t width, bool first) {
  std::string out;
  fill::LineSink sink(out);
  std::size_t w = wrap == WrapMode::Auto ? std::max<std::size_t>(width, 1) : fill::kUnlimited;
  fill::fill_pieces(pieces, sink, w, 0, wrap == WrapMode::Preserve, first, {});
  return out;
}

// Nested content comes back here from quotes, divs, figures and loose items, so the stack guard
// sits at this point and the real work runs inside with_stack.
std::string State::blocks_to_string(const ast::Blocks& blocks, std::size_t width, bool first) {
  return brenk_base::stack::with_stack(kGuardMinStack, kGuardSegment,
                                       [&] { return blocks_unguarded(blocks, width, first); });
}

std::string State::blocks_unguarded(const ast::Blocks& blocks, std::size_t width, bool first) {
  std::vector<lists::Item> items;
  items.reserve(blocks.size());
  // The flag falls once a block has produced text, so an empty block at the front leaves the
  // opening position to the next one.
  bool f = first;
  for (const ast::Block& b : blocks) {
    // Containers re-indent their content, so deep nesting multiplies output: stop once the
    // budget is spent (the render then fails with the budget error).
    if (brenk_base::budget::exhausted()) return {};
    std::string text = block(b, width, f);
    if (!text.empty()) f = false;
    items.emplace_back(b.is<ast::Plain>(), std::move(text));
  }
  std::string out = lists::join_loose(items);
  // Each nesting level charges for its own joined text: 100 bytes inside two block quotes are
  // charged three times, plus indentation. The check that follows drops a text that went over.
  brenk_base::budget::charge(out.size());
  if (brenk_base::budget::exhausted()) return {};
  return out;
}

// Loose content takes the path of blocks_to_string. Tight content is joined here by single line
// feeds, and the test for empty text comes before the separator so that a block without output
// leaves no blank line.
std::string State::blocks_at(const ast::Blocks& blocks, std::size_t width, bool loose, bool first) {
  if (loose) return blocks_to_string(blocks, width, first);
  std::string out;
  bool f = first;
  for (const ast::Block& b : blocks) {
    if (brenk_base::budget::exhausted()) return {};
    std::string text = block(b, width, f);
    if (text.empty()) continue;
    f = false;
    if (!out.empty()) out += '\n';
    out += text;
  }
  brenk_base::budget::charge(out.size());
  if (brenk_base::budget::exhausted()) return {};
  return out;
}

namespace {

std::string ordered_list(State& st, const ast::OrderedList& list, std::size_t width) {
  bool loose = is_loose(list.items);
  std::vector<std::string> items;
  items.reserve(list.items.size());
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    std::int64_t start = list.list_attrs.start;
    // The room left is tested before adding, because signed overflow is undefined: a list starting
    // at the maximum less 1 is numbered max - 1, max, max and so on.
    std::int64_t n = start > std::numeric_limits<std::int64_t>::max() - static_cast<std::int64_t>(i)
                         ? std::numeric_limits<std::int64_t>::max()
                         : start + static_cast<std::int64_t>(i);
    std::string marker = lists::ordered_marker(n, list.list_attrs.style, list.list_attrs.delim);
    // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are passed
    // over.
    std::size_t chars = 0;
    for (char c : marker)
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
    // At least four columns, else the marker plus one blank: "1." has 2 characters and gives 4,
    // "100." has 4 and gives 5. The body width, the padding and the hanging indent must share this
    // number to line up.
    std::size_t w = std::max<std::size_t>(4, chars + 1);
    std::string body = st.blocks_at(list.items[i], narrower(width, w), loose, true);
    items.push_back(fill::indent_block(body, lists::pad_marker(marker, w), std::string(w, ' ')));
  }
  return join_items(items, loose);
}

std::string bullet_list(State& st, const ast::BulletList& list, std::size_t width) {
  bool loose = is_loose(list.items);
  std::vector<std::string> items;
  items.reserve(list.items.size());
  for (const auto& item : list.items)
    items.push_back(fill::indent_block(st.blocks_at(item, narrower(width, 2), loose, true), "- ", "  "));
  return join_items(items, loose);
}

std::string definition_list(State& st, const ast::DefinitionList& list, std::size_t width) {
  std::vector<std::string> items;
  for (const auto& item : list.items) {
    Pieces pieces;
    st.extend_pieces(item.term, pieces);
    std::string text = st.fill(pieces, width, false);
    for (const auto& d : item.definitions) {
      // Each definition decides for itself whether a blank line precedes it, while entries are
      // joined with blank lines in any case. The empty test must come first, as it protects d[0].
      bool loose = d.empty() || !d[0].is<ast::Plain>();
      std::string def = fill::indent_block(st.blocks_at(d, narrower(width, 2), loose, true), "  ", "  ");
      if (!text.empty()) text += loose ? "\n\n" : "\n";
      text += def;
    }
    items.push_back(std::move(text));
  }
  return join_items(items, true);
}

std::string figure(State& st, const ast::Figure& fig, std::size_t width) {
  const ast::Blocks& content = fig.content;
  std::optional<ast::Inlines> caption = figure_caption_inlines(fig.caption->long_caption);
  // A bare figure, one attribute-free image in a single Plain, is shown as that image with the
  // caption in place of its own description. The caption must consist of Plain and Para blocks; if
  // a test fails, control falls through to the general layout.
  if (fig.attr->empty() && content.size() == 1 && caption) {
    if (auto* p = content[0].get_if<ast::Plain>(); p && p->content.size() == 1) {
      if (auto* img = p->content[0].get_if<ast::Image>(); img && img->attr().empty()) {
        ast::Image shown(img->attr(), *caption, img->target());
        Pieces pieces;
        st.inline_pieces(ast::Inline(std::move(shown)), pieces);
        return join_pieces(pieces, '\n');
      }
    }
  }
  // Any other figure shows its content with its caption as a paragraph after it.
  std::string out = st.blocks_to_string(content, width, false);
  ast::Blocks caption_blocks;
  for (const ast::Block& b : fig.caption->long_caption) caption_blocks.push_back(b);
  std::string cap = st.blocks_to_string(caption_blocks, width, false);
  // With one part empty the other is returned alone, which avoids a stray blank line.
  if (cap.empty()) return out;
  if (out.empty()) return cap;
  return out + "\n\n" + cap;
}

}  // namespace

// An empty result means that the block shows nothing, and blocks_at relies on this to skip the
// separator. The first flag reaches Plain and Para; containers choose their own value for their
// content.
std::string State::block(const ast::Block& b, std::size_t width, bool first) {
  return std::visit(
      ast::overloaded{
          [&](const ast::Plain& n) {
            Pieces pieces;
            extend_pieces(n.content, pieces);
            return fill(pieces, width, first);
          },
          [&](const ast::Para& n) {
            Pieces pieces;
            extend_pieces(n.content, pieces);
            return fill(pieces, width, first);
          },
          [&](const ast::LineBlock& n) {
            std::string out;
            for (std::size_t i = 0; i < n.lines.size(); ++i) {
              Pieces pieces;
              extend_pieces(n.lines[i], pieces);
              if (i) out += '\n';
              out += join_pieces(pieces, '\n');
            }
            return out;
          },
          [&](const ast::CodeBlock& n) {
            return fill::indent_block(drop_one_newline(n.text), "    ", "    ");
          },
          [&](const ast::RawBlock& n) {
            return is_plain_format(n.format()) ? std::string(drop_one_newline(n.text())) : std::string();
          },
          [&](const ast::BlockQuote& n) {
            return fill::indent_block(blocks_to_string(n.content, narrower(width, 2), true), "  ", "  ");
          },
          [&](const ast::OrderedList& n) { return ordered_list(*this, n, width); },
          [&](const ast::BulletList& n) { return bullet_list(*this, n, width); },
          [&](const ast::DefinitionList& n) { return definition_list(*this, n, width); },
          [&](const ast::Header& n) {
            Pieces pieces;
            extend_pieces(n.content, pieces);
            // Headings bypass fill, so the width does not apply to them.
            return join_pieces(pieces, ' ');
          },
          // A rule is as wide as the room it has, never wider than the page; while a table
          // measures its cells it takes no room of its own, so the cell's column decides.
          [&](const ast::HorizontalRule&) {
            // With 72 columns, a rule in a container 40 wide gets 40 dashes and one in a container
            // 1 wide gets 3.
            std::size_t w = width >= text_tables::kMeasureWidth ? kMinRule : std::min(width, columns);
            return std::string(std::max(w, kMinRule), '-');
          },
          [&](const ast::TableBlock& n) { return table(*n.table, width); },
          [&](const ast::Figure& n) { return figure(*this, n, width); },
          [&](const ast::Div& n) { return blocks_to_string(n.content, width, false); },
      },
      b.v);
}

std::string PlainWriter::render_document(const ast::Document& doc, const brenk_core::WriterOptions& options) const {
  State state(options.columns_or_default(), options.has(brenk_core::Extension::smart), options.wrap);
  // Rendering the body fills state.notes, so append_notes has to run after it.
  std::string body = state.blocks_to_string(doc.blocks, state.columns, false);
  return common::notes::append_notes(body, state.notes);
}

std::optional<std::string_view> PlainWriter::default_template() const {
  return brenk_template::default_template(brenk_template::DefaultTemplate::Plain);
}

}  // namespace brenk_writers::plain
