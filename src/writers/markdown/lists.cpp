// Bullet, ordered, task and definition lists: each item rendered at the width its marker
// leaves and indented under the marker.
#include <limits>

#include "writers/common/lists.hpp"
#include "writers/markdown/helpers.hpp"
#include "writers/markdown/state.hpp"

namespace brenk_writers::markdown {

namespace ast = brenk_ast::ast;
namespace fill = common::fill;

namespace {

// Subtracts without wrapping: sizes are unsigned, so 2 less 4 would become a huge width instead of
// 0.
std::size_t narrower(std::size_t w, std::size_t n) { return w > n ? w - n : 0; }

// Empty items do not make a list loose.
bool is_loose(const std::vector<ast::Blocks>& items) {
  // Only the first block of an item counts, and a single item that starts with something other
  // than Plain makes the whole list loose.
  for (const auto& item : items)
    if (!item.empty() && !item[0].is<ast::Plain>()) return true;
  return false;
}

std::string join_items(const std::vector<std::string>& items, bool loose) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += loose ? "\n\n" : "\n";
    out += items[i];
  }
  return out;
}

// Sets the flag for one scope and puts the old value back on leaving, also when rendering throws.
// Restoring the saved value, not false, keeps an enclosing tight scope intact when lists nest.
struct TightScope {
  bool& flag;
  bool saved;
  explicit TightScope(bool& f) : flag(f), saved(f) { flag = true; }
  ~TightScope() { flag = saved; }
};

}  // namespace

// Renders one item behind its marker. The width must already be reduced by the marker's. An item
// of one Plain or Para is filled directly after the marker; other items are rendered as blocks and
// then indented.
std::string list_item(State& st, const ast::Blocks& item, std::size_t width, std::string_view marker,
                      std::string_view continuation) {
  if (item.size() == 1 && (item[0].is<ast::Plain>() || item[0].is<ast::Para>())) {
    const ast::Inlines& ins =
        item[0].is<ast::Plain>() ? item[0].as<ast::Plain>().content : item[0].as<ast::Para>().content;
    Pieces pieces;
    st.extend_pieces(ins, pieces);
    // Must run before the filling, while the text is still in pieces.
    st.guard_block_starts(pieces);
    std::string out(marker);
    st.fill_into(out, pieces, width, continuation);
    return out;
  }
  std::string text;
  {
    TightScope scope(st.tight);
    text = st.blocks_to_string(item, width);
  }
  // A rule must not share a line with the marker.
  if (!item.empty() && item[0].is<ast::HorizontalRule>()) text = "\n\n" + text;
  return fill::indent_block(text, marker, continuation);
}

// Numbers the items one by one. Without fancy_lists the list's own style is dropped for decimal
// numbers with a period, except that CommonMark, which also knows "1)", keeps a parenthesis.
std::string State::ordered_list(const ast::OrderedList& list, std::size_t w) {
  bool loose = is_loose(list.items);
  ast::ListNumberStyle style = ast::ListNumberStyle::Decimal;
  ast::ListNumberDelimiter delim = ast::ListNumberDelimiter::Period;
  if (on(Extension::fancy_lists)) {
    style = list.list_attrs.style;
    delim = list.list_attrs.delim;
  } else if (commonmark && (list.list_attrs.delim == ast::ListNumberDelimiter::OneParen ||
                            list.list_attrs.delim == ast::ListNumberDelimiter::TwoParens)) {
    delim = ast::ListNumberDelimiter::OneParen;
  }
  std::int64_t start = on(Extension::startnum) || commonmark ? list.list_attrs.start : 1;
  std::vector<std::string> items;
  items.reserve(list.items.size());
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    std::int64_t n = start;
    auto add = static_cast<std::int64_t>(i);
    // Counting stops at the largest value, since signed overflow is undefined: from a start of max
    // - 1 three items get max - 1, max and max.
    n = n > std::numeric_limits<std::int64_t>::max() - add ? std::numeric_limits<std::int64_t>::max() : n + add;
    std::string marker = common::lists::ordered_marker(n, style, delim);
    // Leaves at least one blank after the marker and at least four columns: "1." is padded to 4,
    // "100." to 5. The same number indents the lines that follow, so the text lines up.
    std::size_t pad = std::max<std::size_t>(4, marker.size() + 1);
    std::string padded = common::lists::pad_marker(marker, pad);
    items.push_back(list_item(*this, list.items[i], narrower(w, pad), padded, std::string(pad, ' ')));
  }
  return join_items(items, loose);
}

std::string State::bullet_list(const ast::BulletList& list, std::size_t w) {
  bool loose = is_loose(list.items);
  bool tasks = on(Extension::task_lists) && !list.items.empty();
  // Task syntax is used for the whole list or not at all: one item that is not a task sends each
  // item through list_item with its content untouched.
  if (tasks) {
    for (const auto& item : list.items)
      if (helpers::checkbox_state(item.empty() ? nullptr : &item[0], true) == 2) {
        tasks = false;
        break;
      }
  }
  std::vector<std::string> items;
  items.reserve(list.items.size());
  for (const auto& item : list.items) {
    if (tasks) {
      bool checked = helpers::checkbox_state(&item[0], true) == 1;
      ast::Blocks blocks = helpers::strip_checkbox(item);
      std::string text;
      {
        TightScope scope(tight);
        text = blocks_to_string(blocks, narrower(w, 2));
      }
      // Later lines are indented by two, not six, because the checkbox is part of the item's
      // content, which starts right after "- ".
      items.push_back(fill::indent_block(text, checked ? "- [x] " : "- [ ] ", "  "));
    } else {
      items.push_back(list_item(*this, item, narrower(w, 2), "- ", "  "));
    }
  }
  return join_items(items, loose);
}

std::string State::definition_list(const ast::DefinitionList& list, std::size_t w) {
  std::vector<std::string> items;
  items.reserve(list.items.size());
  for (const auto& item : list.items) {
    std::string term = line_at_start(item.term);
    if (on(Extension::definition_lists)) {
      bool is_tight = true;
      // The layout is tight only if each definition is empty or a single Plain; one longer
      // definition spaces out all those of the term.
      for (const auto& d : item.definitions)
        if (d.size() > 1 || (d.size() == 1 && !d[0].is<ast::Plain>())) is_tight = false;
      std::vector<std::string> defs;
      for (const auto& d : item.definitions) {
        std::string text;
        {
          TightScope scope(tight);
          text = blocks_to_string(d, narrower(w, 2));
        }
        defs.push_back(fill::indent_block(text, ": ", "  "));
      }
      std::string joined = join_items(defs, !is_tight);
      items.push_back(term + (is_tight ? "\n" : "\n\n") + joined);
    } else {
      std::string defs;
      for (std::size_t i = 0; i < item.definitions.size(); ++i) {
        std::string text = blocks_to_string(item.definitions[i], w);
        // An empty definition is skipped, so it leaves no stray blank lines.
        if (text.empty()) continue;
        if (!defs.empty()) defs += "\n\n";
        defs += text;
      }
      // Without definition syntax, the two blanks end the term's line with a hard break, and the
      // definitions follow as ordinary blocks at full width, as in "term", two blanks, newline,
      // "text".
      items.push_back(defs.empty() ? term + "  " : term + "  \n" + defs);
    }
  }
  return join_items(items, true);
}

}  // namespace brenk_writers::markdown
