// Blocks: paragraphs, lists, quotes, headings, figures, divs and the Beamer column layout.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/budget.hpp"
#include "base/stack/segment.hpp"
#include "writers/common/dimensions.hpp"
#include "writers/common/lists.hpp"
#include "writers/latex/render.hpp"

namespace brenk_writers::latex {

namespace block_detail {

using common::fill::Piece;

// The share of the line a column gets when its width is absent, is not a percentage or does not
// parse as a finite number of zero or more.
constexpr double kDefaultColumnFraction = 0.48;
// LaTeX refuses to open a seventh list environment of any kind (quote and description count)
// and a fifth itemize or a fifth enumerate; Beamer a fourth itemize and enumerate together.
// Lists past these are written flat.
constexpr std::uint8_t kMaxOpenLists = 6;
constexpr std::uint8_t kMaxItemize = 4;
// Compared with the sum of open itemize and enumerate lists, while kMaxItemize is compared with
// the count of one kind.
constexpr std::uint8_t kMaxBeamerItemize = 3;

bool has_class(const ast::Attr& attr, std::string_view name) {
  return std::find(attr.classes.begin(), attr.classes.end(), name) != attr.classes.end();
}

// The common path for inline text: push_inlines turns the tree into pieces, and fill lays them out
// under the wrap mode and width in the settings.
std::string fill_with(const ast::Inlines& inlines, const LatexSettings& s, InlineFlags f) {
  Pieces pieces;
  push_inlines(inlines, pieces, s, f);
  return fill(pieces, s);
}

void join_lines(std::string& out, std::initializer_list<std::string_view> lines) {
  bool first = true;
  for (auto line : lines) {
    if (!first) out += '\n';
    out.append(line);
    first = false;
  }
}

// Declared ahead because the recursion is mutual: append_block calls the list, quote, figure and
// div functions, and they render their contents through these two again.
void render_blocks_into(std::string& out, const ast::Blocks& blocks, const LatexSettings& s);
void append_block(std::string& out, const ast::Block& block, const LatexSettings& s);

// Only the first block of an item decides, so an item of a Plain followed by a Para still counts
// as tight. Empty items do not prevent it, and a list without items is tight too.
bool tight(const std::vector<ast::Blocks>& items) {
  return std::all_of(items.begin(), items.end(),
                     [](const ast::Blocks& item) { return item.empty() || item.front().is<ast::Plain>(); });
}

// Unlike the other containers, an item is rendered to its own string first, because its lines have
// to be indented by two afterwards. The width shrinks by the same two columns, so that indented
// text still ends at the outer margin; it stops at 0 instead of wrapping round to a huge unsigned
// value.
std::string list_item(const ast::Blocks& blocks, const LatexSettings& s) {
  LatexSettings inner = s;
  inner.width = s.width < 2 ? 0 : s.width - 2;
  std::string body = render_blocks(blocks, inner);
  // Past the budget the text is dropped anyway: indenting it again at every level up the tree
  // would cost the square of the depth.
  if (body.empty() || brenk_base::budget::exhausted()) return "\\item";
  std::string out = "\\item\n";
  common::fill::indent_block_into(out, body, "  ", "  ");
  // The indented copy is charged as well as the text inside it, so a deep nest of lists uses up
  // the budget in step with the copying it causes.
  charge_nested(out.size());
  return out;
}

// `depth` counts the enclosing ordered lists only, so an enumerate inside an itemize still starts
// at enumi. LaTeX has just these four counters; greater depths share the last.
std::string_view counter_name(std::uint32_t depth) {
  switch (depth) {
    case 0: return "enumi";
    case 1: return "enumii";
    case 2: return "enumiii";
    default: return "enumiv";
  }
}

// TwoParens gives "(1)" and OneParen "1)". Period and DefaultDelim both end in a full stop.
std::string delimited(std::string_view number, ast::ListNumberDelimiter delim) {
  if (delim == ast::ListNumberDelimiter::TwoParens) return "(" + std::string(number) + ")";
  return std::string(number) + (delim == ast::ListNumberDelimiter::OneParen ? ")" : ".");
}

// Whether one more list environment fits inside those open; `kind` counts the open ones of
// its own kind (itemize or enumerate), none for quote and description.
bool list_fits(const LatexSettings& s, const std::uint8_t* kind) {
  if (s.open_lists >= kMaxOpenLists) return false;
  // Quote and description have no limit of their own, so for them the total tested above is the
  // only bar.
  if (!kind) return true;
  if (s.mode == IncrementalMode::Disabled) return *kind < kMaxItemize;
  // On slides both kinds share one limit: two open itemize lists and one enumerate make 3, so a
  // further list of either kind is written flat.
  return s.open_itemize + s.open_enumerate < kMaxBeamerItemize;
}

// Decides whether a flat item's marker can share a line with its text. A list or code block at the
// front needs a paragraph break instead.
bool starts_with_text(const ast::Blocks& blocks) {
  return !blocks.empty() && (blocks.front().is<ast::Plain>() || blocks.front().is<ast::Para>());
}

// A list too deep for LaTeX: its items as paragraphs at the depth reached, each led by its
// marker (a bullet, or the item's number in the list's style), so nothing of it is lost.
void append_flat_list(std::string& out, const std::vector<ast::Blocks>& items, const ast::ListAttributes* ordered,
                      const LatexSettings& s) {
  bool first = true;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (brenk_base::budget::exhausted()) break;
    std::string marker = "\\textbullet{}";
    if (ordered) {
      std::int64_t n;
      // A start number near the top of the range plus the item index could overflow, which is
      // undefined for signed integers. Such items show the largest value instead.
      if (__builtin_add_overflow(ordered->start, static_cast<std::int64_t>(i), &n))
        n = std::numeric_limits<std::int64_t>::max();
      marker = escape_smart(common::lists::ordered_marker(n, ordered->style, ordered->delim), false, s.smart);
    }
    if (!first) out += "\n\n";
    first = false;
    out += marker;
    // The body goes straight into the output: copying it at every level would cost the square
    // of the depth.
    const std::size_t before = out.size();
    out += starts_with_text(items[i]) ? "~" : "\n\n";
    // `mark` is the end of the separator and `before` its start. If the item writes nothing, the
    // output is cut back to `before`, which leaves the bare marker without a trailing tie or blank
    // line.
    const std::size_t mark = out.size();
    // The settings go down unchanged: a flat list opens no environment, so it adds nothing to the
    // open counts, and lists inside it are tested against the same limits.
    render_blocks_into(out, items[i], s);
    if (out.size() == mark) out.resize(before);
  }
}

// `ordered` is null for a bullet list, and that alone selects itemize over enumerate. The optional
// parts have a fixed order: overlay option, label, start number, \tightlist, then the items, since
// each has to take effect before the first \item.
void append_list(std::string& out, const std::vector<ast::Blocks>& items, const ast::ListAttributes* ordered,
                 const LatexSettings& s) {
  // The test uses the outer settings, before this list is counted, so it asks whether one more
  // list may be opened.
  if (!list_fits(s, ordered ? &s.open_enumerate : &s.open_itemize)) return append_flat_list(out, items, ordered, s);
  out += ordered ? "\\begin{enumerate}" : "\\begin{itemize}";
  if (s.mode == IncrementalMode::Incremental) out += "[<+->]";
  if (ordered) {
    using Style = ast::ListNumberStyle;
    using Delim = ast::ListNumberDelimiter;
    // Taken from the outer depth: the outermost enumerate has depth 0 and numbers with enumi. The
    // depth is raised only for the items.
    const std::string_view counter = counter_name(s.depth);
    const bool defaults = ordered->style == Style::DefaultStyle && ordered->delim == Delim::DefaultDelim;
    // Outside slides the label is redefined through its macro. LowerRoman with OneParen at depth 0
    // becomes \def\labelenumi{\roman{enumi})}. A list with default style and delimiter keeps the
    // label of the document class.
    if (s.mode == IncrementalMode::Disabled) {
      if (!defaults) {
        std::string_view command = "arabic";
        switch (ordered->style) {
          case Style::LowerRoman: command = "roman"; break;
          case Style::UpperRoman: command = "Roman"; break;
          case Style::LowerAlpha: command = "alph"; break;
          case Style::UpperAlpha: command = "Alph"; break;
          default: break;
        }
        std::string number = "\\" + std::string(command) + "{" + std::string(counter) + "}";
        out += "\n\\def\\label" + std::string(counter) + "{" + delimited(number, ordered->delim) + "}";
      }
    } else if (!defaults && !(ordered->style == Style::Decimal && ordered->delim == Delim::Period)) {
      // Beamer's enumerate takes a sample of the first label as an option instead: UpperAlpha with
      // TwoParens gives [(A)]. The sample shows the style only, so it is built from 1 whatever the
      // start number is.
      std::string sample = "1";
      switch (ordered->style) {
        case Style::LowerRoman: sample = common::lists::roman(1, false); break;
        case Style::UpperRoman: sample = common::lists::roman(1, true); break;
        case Style::LowerAlpha: sample = common::lists::alpha(1, false); break;
        case Style::UpperAlpha: sample = common::lists::alpha(1, true); break;
        default: break;
      }
      out += "\n[" + delimited(sample, ordered->delim) + "]";
    }
    // \item steps the counter before printing it, so the counter is set one below the wanted
    // start: a list starting at 5 writes 4. The smallest integer is kept as it is, since
    // subtracting from it would overflow.
    if (ordered->start != 1) {
      std::int64_t start = ordered->start;
      std::int64_t before = start == std::numeric_limits<std::int64_t>::min() ? start : start - 1;
      out += "\n\\setcounter{" + std::string(counter) + "}{" + std::to_string(before) + "}";
    }
  }
  if (tight(items)) out += "\n\\tightlist";
  // The counts are raised in a copy, so they hold for this list's items and lapse when it ends; a
  // sibling list sees the outer values again.
  LatexSettings inner = s;
  // Holding at the maximum avoids a wrap to 0, which would make a very deep list reuse the counter
  // of the outermost one.
  if (ordered) inner.depth = s.depth == std::numeric_limits<std::uint32_t>::max() ? s.depth : s.depth + 1;
  ++inner.open_lists;
  ++(ordered ? inner.open_enumerate : inner.open_itemize);
  for (const auto& item : items) {
    if (brenk_base::budget::exhausted()) break;
    out += '\n';
    out += list_item(item, inner);
  }
  out += ordered ? "\n\\end{enumerate}" : "\n\\end{itemize}";
}

// A definition list too deep for LaTeX: each term as a bold paragraph before its definitions.
void append_flat_definitions(std::string& out, const ast::DefinitionList& list, const LatexSettings& s) {
  bool first = true;
  for (const auto& item : list.items) {
    if (brenk_base::budget::exhausted()) break;
    if (!first) out += "\n\n";
    first = false;
    out += "\\textbf{" + inlines_to_string(item.term, s) + "}";
    for (const auto& definition : item.definitions) {
      const std::size_t before = out.size();
      // The break is written first and taken back if the definition yields no text, so empty
      // definitions leave no run of blank lines.
      out += "\n\n";
      const std::size_t mark = out.size();
      render_blocks_into(out, definition, s);
      if (out.size() == mark) out.resize(before);
    }
  }
}

// A description list counts towards the total of open lists but not towards the itemize or
// enumerate limits, hence the null passed to list_fits and the single counter raised.
void append_definitions(std::string& out, const ast::DefinitionList& list, const LatexSettings& outer) {
  if (!list_fits(outer, nullptr)) return append_flat_definitions(out, list, outer);
  LatexSettings s = outer;
  ++s.open_lists;
  out += "\\begin{description}";
  if (s.mode == IncrementalMode::Incremental) out += "[<+->]";
  // Tight only if each definition of each term is empty or begins with a Plain; a single one
  // beginning with a Para gives the whole list loose spacing.
  bool is_tight = std::all_of(list.items.begin(), list.items.end(), [](const ast::DefinitionItem& item) {
    return std::all_of(item.definitions.begin(), item.definitions.end(),
                       [](const ast::Blocks& d) { return d.empty() || d.front().is<ast::Plain>(); });
  });
  if (is_tight) out += "\n\\tightlist";
  for (const auto& item : list.items) {
    if (brenk_base::budget::exhausted()) break;
    out += "\n\\item[";
    out += inlines_to_string(item.term, s);
    out += ']';
    // Stays true until a definition has produced text. The first visible definition therefore
    // follows its \item on the next line, and later ones are set off by a blank line, even when
    // empty definitions come before them.
    bool first = true;
    for (const auto& definition : item.definitions) {
      const std::size_t before = out.size();
      out += first ? "\n" : "\n\n";
      const std::size_t mark = out.size();
      render_blocks_into(out, definition, s);
      if (out.size() == mark) out.resize(before);
      else first = false;
    }
  }
  out += "\n\\end{description}";
}

// Each line but the last ends in a forced break. An empty last line writes nothing, since there is
// no line after it to separate.
void append_line_block(std::string& out, const ast::LineBlock& block, const LatexSettings& s) {
  bool leading = true;
  for (std::size_t i = 0; i < block.lines.size(); ++i) {
    const bool last = i + 1 == block.lines.size();
    const auto& line = block.lines[i];
    if (!line.empty()) {
      std::string text = inlines_to_string(line, s);
      // A tie is a penalty and a space, and TeX discards both at the start of a line after a
      // break. The strut before it is a box, so the indentation survives.
      if (!text.empty() && text[0] == '~') out += "\\strut ";
      out += text;
      if (!last) out += "\\\\\n";
      leading = false;
    } else if (!last) {
      out += leading ? "\\hfill\\break\n" : "\\strut \\\\\n";
    }
  }
}

bool is_list(const ast::Block& b) {
  return b.is<ast::OrderedList>() || b.is<ast::BulletList>() || b.is<ast::DefinitionList>();
}

// Disabled stands for output that is not slides and is returned unchanged, so toggling cannot turn
// overlays on there.
IncrementalMode toggled(IncrementalMode m) {
  if (m == IncrementalMode::Incremental) return IncrementalMode::NonIncremental;
  if (m == IncrementalMode::NonIncremental) return IncrementalMode::Incremental;
  return m;
}

// On slides a quotation holding exactly one list is a switch, not a quotation: the list is written
// without a quote environment and with the incremental mode reversed. Other quotations become a
// quote environment, if one more fits.
void append_quote(std::string& out, const ast::BlockQuote& quote, const LatexSettings& s) {
  if (s.mode != IncrementalMode::Disabled && quote.content.size() == 1 && is_list(quote.content[0])) {
    LatexSettings inner = s;
    inner.mode = toggled(s.mode);
    append_block(out, quote.content[0], inner);
    return;
  }
  LatexSettings inner = s;
  // Lists among other blocks in a slide quotation do not inherit step-by-step display from
  // outside.
  if (s.mode != IncrementalMode::Disabled) inner.mode = IncrementalMode::NonIncremental;
  // Too deep for one more list environment: the quotation's blocks stand without it.
  if (!list_fits(s, nullptr)) return render_blocks_into(out, quote.content, inner);
  ++inner.open_lists;
  out += "\\begin{quote}\n";
  render_blocks_into(out, quote.content, inner);
  out += "\n\\end{quote}";
}

// Takes the text of Plain and Para blocks and joins them with line breaks, because a paragraph
// break is not welcome inside a \caption argument. Other kinds of block are skipped and leave no
// separator.
std::string caption_body(const ast::Blocks& blocks, const LatexSettings& s) {
  std::string out;
  bool first = true;
  for (const auto& b : blocks) {
    const ast::Inlines* inl = nullptr;
    if (const auto* p = b.get_if<ast::Plain>()) inl = &p->content;
    else if (const auto* p2 = b.get_if<ast::Para>()) inl = &p2->content;
    if (!inl) continue;
    if (!first) out += "\\\\\n";
    out += fill_with(*inl, s, InlineFlags{false, false, true});
    first = false;
  }
  return out;
}

void append_figure(std::string& out, const ast::Figure& fig, const LatexSettings& s) {
  out += "\\begin{figure}\n\\centering\n";
  render_blocks_into(out, fig.content, s);
  std::string caption = caption_body(fig.caption->long_caption, s);
  const std::string& id = fig.attr->id;
  // An id alone is enough to write an empty caption: \label picks up the figure number that
  // \caption sets, so it has to come after one.
  if (!caption.empty() || !id.empty()) {
    out += "\n\\caption{" + caption + "}";
    if (!id.empty()) out += "\\label{" + to_label(id) + "}";
  }
  out += "\n\\end{figure}";
}

// A TeX length for the column total width: a number with a unit, or before \textwidth or
// \linewidth. Anything else could end the option list and run as TeX.
bool is_tex_length(std::string_view v) {
  // Splits the value into a leading number and the rest, which must match a unit exactly. "12.5cm"
  // and ".5\linewidth" pass; "-1cm", "10 cm", "1.2.3pt" and a bare "\textwidth" do not.
  std::size_t n = 0;
  int digits = 0, points = 0;
  while (n < v.size() && ((v[n] >= '0' && v[n] <= '9') || v[n] == '.')) {
    (v[n] == '.' ? points : digits)++;
    ++n;
  }
  if (digits == 0 || points > 1) return false;
  std::string_view unit = v.substr(n);
  for (std::string_view u : {"pt", "pc", "in", "bp", "cm", "mm", "dd", "cc", "sp", "em", "ex"})
    if (unit == u) return true;
  return unit == "\\textwidth" || unit == "\\linewidth";
}

// Turns a percentage into a fraction of the line: "40%" gives 0.4. A width in another unit, such
// as "300px", gives the default. There is no upper limit, so "150%" gives 1.5.
double column_fraction(const ast::Attr& attr) {
  auto width = common::dimensions::attribute_value(attr, "width");
  if (!width || width->empty() || width->back() != '%') return kDefaultColumnFraction;
  std::string_view number = width->substr(0, width->size() - 1);
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!number.empty() && space(number.front())) number.remove_prefix(1);
  while (!number.empty() && space(number.back())) number.remove_suffix(1);
  if (number.empty()) return kDefaultColumnFraction;
  // strtod needs a terminated string, which a view into the attribute does not provide.
  std::string text(number);
  char* end = nullptr;
  double x = std::strtod(text.c_str(), &end);
  // strtod stops quietly at the first character it cannot use, so `end` must have reached the end
  // of the text: "40x" falls back. It also accepts "inf" and "nan", which the finite test turns
  // away.
  if (end != text.c_str() + text.size() || !std::isfinite(x) || x < 0) return kDefaultColumnFraction;
  return x / 100;
}

void append_columns(std::string& out, const ast::Div& div, const LatexSettings& s) {
  const auto& attr = *div.attr;
  if (!attr.id.empty()) out += phantom_label(attr.id) + "\n";
  // Beamer's option for aligning columns by the top of their first line; it stays in force for
  // values other than "bottom" and "center".
  std::string_view align = "T";
  if (auto a = common::dimensions::attribute_value(attr, "align")) {
    if (*a == "bottom") align = "b";
    else if (*a == "center") align = "c";
  }
  out += "\\begin{columns}[";
  out += align;
  if (auto total = common::dimensions::attribute_value(attr, "totalwidth"); total && is_tex_length(*total)) {
    out += ",totalwidth=";
    out += *total;
  }
  out += "]";
  bool first = true;
  for (const auto& child : div.content) {
    const auto* column = child.get_if<ast::Div>();
    // Only divs with the class "column" are written; other children of a columns div are passed
    // over.
    if (!column || !has_class(*column->attr, "column")) continue;
    out += first ? "\n" : "\n\n";
    first = false;
    if (!column->attr->id.empty()) out += phantom_label(column->attr->id) + "\n";
    out += "\\begin{column}{" + trim_number(column_fraction(*column->attr)) + "\\linewidth}";
    const std::size_t before = out.size();
    out += '\n';
    render_blocks_into(out, column->content, s);
    // If the column wrote nothing after the newline, that newline is removed, so \end{column}
    // follows directly without a blank line between.
    if (out.size() == before + 1) out.resize(before);
    out += "\n\\end{column}";
  }
  out += "\n\\end{columns}";
}

void append_div(std::string& out, const ast::Div& div, const LatexSettings& s) {
  const auto& attr = *div.attr;
  // These classes matter on slides only; elsewhere the div falls through to its label and
  // contents. The tests run in order, so "columns" wins over "incremental", and "incremental" over
  // "nonincremental".
  if (s.mode != IncrementalMode::Disabled && !attr.classes.empty()) {
    if (has_class(attr, "columns")) return append_columns(out, div, s);
    LatexSettings inner = s;
    if (has_class(attr, "incremental")) {
      inner.mode = IncrementalMode::Incremental;
      return render_blocks_into(out, div.content, inner);
    }
    if (has_class(attr, "nonincremental")) {
      inner.mode = IncrementalMode::NonIncremental;
      return render_blocks_into(out, div.content, inner);
    }
  }
  if (!attr.id.empty()) out += phantom_label(attr.id) + "\n";
  render_blocks_into(out, div.content, s);
}

// Appends one block without a separator before or after it. A block may write nothing at all;
// callers find that out by comparing the output's length, so a new case here must not add stray
// newlines.
void append_block(std::string& out, const ast::Block& block, const LatexSettings& s) {
  // Nested containers come back through this function, so wrapping the dispatch once covers the
  // whole descent through the tree.
  brenk_base::stack::grow([&] {
    std::visit(ast::overloaded{
                   [&](const ast::Plain& x) { out += inlines_to_string(x.content, s); },
                   [&](const ast::Para& x) { out += inlines_to_string(x.content, s); },
                   [&](const ast::LineBlock& x) { append_line_block(out, x, s); },
                   [&](const ast::CodeBlock& x) {
                     // A verbatim environment cannot be used inside the argument of a command such
                     // as \footnote, so there the code is written line by line instead.
                     if (s.note_argument) {
                       out += code_block_as_lines(x.text);
                       return;
                     }
                     auto hl = highlighted_code_block(*x.attr, x.text, s.highlighter);
                     out += hl ? *hl : code_block_fallback(*x.attr, x.text, s.idiomatic, "verbatim");
                   },
                   [&](const ast::RawBlock& x) {
                     // Raw text in other formats yields nothing, and the caller then drops the
                     // separator it had written for it.
                     if (!equals_ignoring_case(x.format(), "latex") && !equals_ignoring_case(x.format(), "tex")) return;
                     std::string_view t = x.text();
                     // One final newline is removed, because the separator between blocks brings
                     // its own.
                     if (!t.empty() && t.back() == '\n') t.remove_suffix(1);
                     out += t;
                   },
                   [&](const ast::BlockQuote& x) { append_quote(out, x, s); },
                   [&](const ast::OrderedList& x) { append_list(out, x.items, &x.list_attrs, s); },
                   [&](const ast::BulletList& x) { append_list(out, x.items, nullptr, s); },
                   [&](const ast::DefinitionList& x) { append_definitions(out, x, s); },
                   [&](const ast::Header& x) { out += header(x.level, *x.attr, x.content, s); },
                   [&](const ast::HorizontalRule&) {
                     out += "\\begin{center}\\rule{0.5\\linewidth}{0.5pt}\\end{center}";
                   },
                   [&](const ast::TableBlock& x) { out += render_table(*x.table, s); },
                   [&](const ast::Figure& x) { append_figure(out, x, s); },
                   [&](const ast::Div& x) { append_div(out, x, s); },
               },
               block.v);
  });
}

template <class Range>
void render_range_into(std::string& out, const Range& blocks, const LatexSettings& s) {
  // `any` becomes true only once a block has produced text, so separators stand between visible
  // blocks only: a paragraph, a raw HTML block and another paragraph come out as two paragraphs
  // with one blank line between them.
  bool any = false;
  for (const auto& block : blocks) {
    // Output that grows faster than the tree stops here once the budget is spent.
    if (brenk_base::budget::exhausted()) return;
    const std::size_t before = out.size();
    if (any) out += "\n\n";
    const std::size_t mark = out.size();
    append_block(out, block, s);
    if (out.size() == mark) out.resize(before);
    else any = true;
  }
}

void render_blocks_into(std::string& out, const ast::Blocks& blocks, const LatexSettings& s) {
  render_range_into(out, blocks, s);
}

}  // namespace block_detail

using namespace block_detail;

void charge_nested(std::size_t bytes) { brenk_base::budget::charge(bytes); }

std::string render_blocks(const ast::Blocks& blocks, const LatexSettings& s) {
  std::string out;
  render_blocks_into(out, blocks, s);
  return out;
}

std::string block_to_string(const ast::Block& block, const LatexSettings& s) {
  std::string out;
  append_block(out, block, s);
  return out;
}

std::string fill(const Pieces& pieces, const LatexSettings& s) {
  std::string out;
  common::fill::LineSink sink(out);
  // Nested lists can bring the width down to 0, so at least one column is kept. In the other wrap
  // modes no line is broken for length.
  const std::size_t width =
      s.wrap == brenk_core::WrapMode::Auto ? std::max<std::size_t>(s.width, 1) : common::fill::kUnlimited;
  common::fill::fill_pieces(pieces, sink, width, 0, s.wrap == brenk_core::WrapMode::Preserve, false);
  return out;
}

std::string inlines_to_string(const ast::Inlines& inlines, const LatexSettings& s) {
  return fill_with(inlines, s, InlineFlags{});
}

std::string render_fragment(const ast::Blocks& blocks, IncrementalMode mode, brenk_core::WrapMode wrap,
                            bool smart, Highlighter* highlighter, bool idiomatic) {
  // The values are given by position and must follow the member order of LatexSettings; the same
  // initialiser appears in the overload below and in render_titled_open.
  LatexSettings s{72, 0, mode, wrap, smart, highlighter, idiomatic};
  std::string out = render_blocks(blocks, s);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Takes a run of blocks from a larger sequence without copying them into a new ast::Blocks; the
// result is the same as from the overload above.
std::string render_fragment(std::span<const ast::Block> blocks, IncrementalMode mode, brenk_core::WrapMode wrap,
                            bool smart, Highlighter* highlighter, bool idiomatic) {
  LatexSettings s{72, 0, mode, wrap, smart, highlighter, idiomatic};
  std::string out;
  render_range_into(out, blocks, s);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// `opening` must end inside an open brace, which the last piece closes. Putting the opening, title
// and brace through one fill lets the line breaking count the width of the command too.
std::string render_titled_open(std::string_view opening, const ast::Inlines& inlines, IncrementalMode mode,
                               brenk_core::WrapMode wrap, bool smart, Highlighter* highlighter,
                               bool idiomatic) {
  LatexSettings s{72, 0, mode, wrap, smart, highlighter, idiomatic};
  Pieces pieces;
  pieces.push_back(Piece::text(opening));
  push_inlines(inlines, pieces, s, InlineFlags{});
  pieces.push_back(Piece::text("}"));
  return fill(pieces, s);
}

std::string header_anchor(std::string_view id) { return "\\protect\\hypertarget{" + to_label(id) + "}{}"; }

// \protect keeps the command from being expanded too early when the label lands in a moving
// argument such as a caption or heading.
std::string phantom_label(std::string_view id) { return "\\protect\\phantomsection\\label{" + to_label(id) + "}"; }

// Searches the inline tree to the bottom, so a note inside emphasis inside a link is found. A span
// counts as soon as it has an id, whatever it holds. Inlines without a case of their own, such as
// plain strings, are never fragile.
bool contains_fragile(const ast::Inline& node) {
  auto any = [](const ast::Inlines& xs) { return std::any_of(xs.begin(), xs.end(), contains_fragile); };
  return brenk_base::stack::grow([&]() -> bool {
    return std::visit(ast::overloaded{
                          [](const ast::Image&) { return true; },
                          [](const ast::Note&) { return true; },
                          [&](const ast::Span& x) { return !x.attr->id.empty() || any(x.content); },
                          [&](const ast::Emph& x) { return any(x.content); },
                          [&](const ast::Underline& x) { return any(x.content); },
                          [&](const ast::Strong& x) { return any(x.content); },
                          [&](const ast::Strikeout& x) { return any(x.content); },
                          [&](const ast::Superscript& x) { return any(x.content); },
                          [&](const ast::Subscript& x) { return any(x.content); },
                          [&](const ast::SmallCaps& x) { return any(x.content); },
                          [&](const ast::Quoted& x) { return any(x.content); },
                          [&](const ast::Cite& x) { return any(x.content); },
                          [&](const ast::Link& x) { return any(x.content); },
                          [](const auto&) { return false; },
                      },
                      node.v);
  });
}

// Works on top-level inlines and drops each one whole: an emphasised phrase with a note in it
// disappears entirely, not just the note.
ast::Inlines short_title(const ast::Inlines& inlines) {
  ast::Inlines out;
  for (const auto& x : inlines)
    if (!contains_fragile(x)) out.push_back(x);
  return out;
}

// The heading text is converted once and used again for the contents entry. The command line is
// assembled as pieces and filled as a whole, so it wraps like other text.
std::string header(std::int64_t level, const ast::Attr& attr, const ast::Inlines& inlines, const LatexSettings& s) {
  static constexpr std::string_view kCommands[] = {"section", "subsection", "subsubsection", "paragraph",
                                                    "subparagraph"};
  // Levels without a sectioning command become ordinary text, without a label. This test also
  // keeps the index into kCommands within its five entries.
  if (level < 1 || level > 5) return inlines_to_string(inlines, s);
  if (s.mode != IncrementalMode::Disabled) level = std::min(level, kBeamerDeepestSection);
  const std::string command(kCommands[level - 1]);
  const bool unnumbered = has_class(attr, "unnumbered");
  Pieces text;
  push_inlines(inlines, text, s, InlineFlags{true, false, true});

  Pieces line;
  line.push_back(Piece::text("\\" + command + (unnumbered ? "*" : "")));
  ast::Inlines shortened = short_title(inlines);
  // The optional short title goes to the contents and running heads, so it is written only if
  // something was left out. When nothing remains, as in a heading made of one image, it is
  // omitted.
  if (shortened.size() != inlines.size() && !shortened.empty()) {
    Pieces short_pieces;
    push_inlines(shortened, short_pieces, s, InlineFlags{false, false, true});
    line.push_back(Piece::text("[" + flatten_pieces(short_pieces) + "]"));
  }
  line.push_back(Piece::text("{"));
  // Strings and spaces can serve as a PDF bookmark as they are. Anything else needs
  // \texorpdfstring, whose second argument is the heading as escaped plain text.
  const bool simple = std::all_of(inlines.begin(), inlines.end(), [](const ast::Inline& x) {
    return x.is<ast::Str>() || x.is<ast::Space>() || x.is<ast::SoftBreak>();
  });
  if (simple) {
    line.insert(line.end(), text.begin(), text.end());
  } else {
    line.push_back(Piece::text("\\texorpdfstring{"));
    line.insert(line.end(), text.begin(), text.end());
    line.push_back(Piece::text("}{" + escape_smart(ast::to_plain_text(inlines), false, s.smart) + "}"));
  }
  line.push_back(Piece::text("}"));
  if (!attr.id.empty()) line.push_back(Piece::text("\\label{" + to_label(attr.id) + "}"));
  std::string out = fill(line, s);
  // A starred sectioning command makes no contents entry of its own, so one is added explicitly at
  // the same level, using the full heading text.
  if (unnumbered) {
    Pieces toc;
    toc.push_back(Piece::text("\\addcontentsline{toc}{" + command + "}{"));
    toc.insert(toc.end(), text.begin(), text.end());
    toc.push_back(Piece::text("}"));
    out += '\n';
    out += fill(toc, s);
  }
  return out;
}

}  // namespace brenk_writers::latex
