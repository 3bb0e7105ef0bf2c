// The Beamer writer: slide level, frames, nested block environments and frame options.
#include "writers/beamer/beamer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "base/budget.hpp"
#include "base/stack/segment.hpp"
#include "template/defaults.hpp"
#include "writers/latex/render.hpp"
#include "writers/slides/slides.hpp"

namespace brenk_writers::beamer {

namespace beamer_detail {

namespace ast = brenk_ast::ast;
using brenk_writers::latex::IncrementalMode;

// Marks the absence of a heading. As the largest int64 it loses to a real level in std::min, so a
// search for the smallest level needs no special case. Code that adds one to a level has to test
// for it first, because the sum would overflow.
constexpr std::int64_t kNoHeader = std::numeric_limits<std::int64_t>::max();

// Options fixed once per document in render_document and then passed by reference through the
// helpers below.
struct Settings {
  brenk_core::WrapMode wrap = brenk_core::WrapMode::Auto;
  bool smart = false;
  // Borrowed from the writer options, which must outlive the rendering; null when highlighting is
  // off.
  latex::Highlighter* highlighter = nullptr;
  bool idiomatic = false;
};

// ---- code detection

bool block_contains_code(const ast::Block& block);
// Declared early because the two tests call each other: a Note holds blocks, and blocks hold
// inlines.
bool inline_contains_code(const ast::Inline& node);

bool any_inline(const ast::Inlines& xs) { return std::any_of(xs.begin(), xs.end(), inline_contains_code); }
bool any_block(const ast::Blocks& xs) { return std::any_of(xs.begin(), xs.end(), block_contains_code); }
bool any_item(const std::vector<ast::Blocks>& items) { return std::any_of(items.begin(), items.end(), any_block); }
bool any_row(const std::vector<ast::Row>& rows) {
  for (const auto& row : rows)
    for (const auto& cell : row.cells)
      if (any_block(cell.content)) return true;
  return false;
}

// Searches the head, each body with its intermediate head rows, the foot and both captions,
// stopping at the first hit. The short caption is optional and is tested before it is read.
bool table_contains_code(const ast::Table& table) {
  if (any_row(table.head.rows)) return true;
  for (const auto& body : table.bodies)
    if (any_row(body.head) || any_row(body.body)) return true;
  if (any_row(table.foot.rows)) return true;
  if (any_block(table.caption.long_caption)) return true;
  return table.caption.short_caption && any_inline(*table.caption.short_caption);
}

// Code is the one direct hit here; Math and RawInline are leaves whose text is not searched. The
// generic lambda takes the remaining types and expects a list of inlines in `content`, so a new
// leaf type without that field does not compile until it gets its own line.
bool inline_contains_code(const ast::Inline& node) {
  return brenk_base::stack::grow([&]() -> bool {
    return std::visit(ast::overloaded{
                          [](const ast::Code&) { return true; },
                          [](const ast::Str&) { return false; },
                          [](const ast::Space&) { return false; },
                          [](const ast::SoftBreak&) { return false; },
                          [](const ast::LineBreak&) { return false; },
                          [](const ast::Math&) { return false; },
                          [](const ast::RawInline&) { return false; },
                          [](const ast::Note& x) { return any_block(x.content); },
                          [](const auto& x) { return any_inline(x.content); },
                      },
                      node.v);
  });
}

// There is no generic case here, so a new block type fails to compile until it is decided whether
// it can hold code. Recursion passes through stack::grow at each level because the document sets
// the nesting depth.
bool block_contains_code(const ast::Block& block) {
  return brenk_base::stack::grow([&]() -> bool {
    return std::visit(ast::overloaded{
                          [](const ast::CodeBlock&) { return true; },
                          [](const ast::RawBlock&) { return false; },
                          [](const ast::HorizontalRule&) { return false; },
                          [](const ast::Plain& x) { return any_inline(x.content); },
                          [](const ast::Para& x) { return any_inline(x.content); },
                          [](const ast::Header& x) { return any_inline(x.content); },
                          [](const ast::LineBlock& x) {
                            return std::any_of(x.lines.begin(), x.lines.end(), any_inline);
                          },
                          [](const ast::BlockQuote& x) { return any_block(x.content); },
                          [](const ast::Div& x) { return any_block(x.content); },
                          [](const ast::Figure& x) { return any_block(x.content); },
                          [](const ast::OrderedList& x) { return any_item(x.items); },
                          [](const ast::BulletList& x) { return any_item(x.items); },
                          [](const ast::DefinitionList& x) {
                            for (const auto& item : x.items)
                              if (any_inline(item.term) || any_item(item.definitions)) return true;
                            return false;
                          },
                          [](const ast::TableBlock& x) { return table_contains_code(*x.table); },
                      },
                      block.v);
  });
}

// ---- bodies and block environments

// The run of a frame's body with, for every Header, where its group ends (the next Header of
// level at most its own) and the smallest level of the Headers inside that group. Both come
// from one pass from the right over a stack of the levels still visible, so grouping a run of
// ever deeper headings takes linear time.
class Run {
 public:
  // Keeps a view of the blocks, not a copy, so they must outlive the Run. Entries for blocks that
  // are not Headers keep their initial values: no level, an end at the run's size and no inner
  // level.
  explicit Run(std::span<const ast::Block> blocks)
      : blocks_(blocks), level_(blocks.size(), kNoHeader), end_(blocks.size()), inner_(blocks.size(), kNoHeader) {
    for (std::size_t i = 0; i < blocks.size(); ++i)
      if (const auto* h = blocks[i].get_if<ast::Header>()) level_[i] = h->level;
    std::vector<std::size_t> visible;
    // Take four Headers of levels 2, 3, 4, 2 at indices 0 to 3. Index 3 gets end 4. Index 2 gets
    // end 3 and no inner level. Index 1 pops the 4, so its inner is 4 and its end 3. Index 0 pops
    // the 3, so its inner is 3 and its end is also 3.
    for (std::size_t i = blocks.size(); i-- > 0;) {
      if (level_[i] == kNoHeader) continue;
      std::int64_t inner = kNoHeader;
      // Levels on the stack rise strictly towards the top, so the last heading popped here has the
      // smallest level of the group.
      while (!visible.empty() && level_[visible.back()] > level_[i]) {
        inner = level_[visible.back()];
        visible.pop_back();
      }
      // Read before equal levels are popped: a sibling of the same level also ends the group, and
      // popping it first would stretch the group past it.
      end_[i] = visible.empty() ? blocks.size() : visible.back();
      while (!visible.empty() && level_[visible.back()] == level_[i]) visible.pop_back();
      inner_[i] = inner;
      visible.push_back(i);
    }
  }
  std::span<const ast::Block> blocks() const { return blocks_; }
  std::int64_t level(std::size_t i) const { return level_[i]; }
  std::size_t end(std::size_t i) const { return end_[i]; }
  std::int64_t inner(std::size_t i) const { return inner_[i]; }

 private:
  std::span<const ast::Block> blocks_;
  std::vector<std::int64_t> level_;
  std::vector<std::size_t> end_;
  std::vector<std::int64_t> inner_;
};

std::string fragment(std::span<const ast::Block> blocks, const Settings& s) {
  return latex::render_fragment(blocks, IncrementalMode::NonIncremental, s.wrap, s.smart, s.highlighter, s.idiomatic);
}

std::string titled_open(std::string_view opening, const ast::Inlines& inlines, const Settings& s) {
  return latex::render_titled_open(opening, inlines, IncrementalMode::NonIncremental, s.wrap, s.smart, s.highlighter,
                                   s.idiomatic);
}

void render_body_into(std::string& out, const Run& run, std::size_t from, std::size_t to, std::int64_t level,
                      std::int64_t smallest, const Settings& s);

// One block environment: the heading at `at` with the rest of its group as body.
void render_block_env_into(std::string& out, const Run& run, std::size_t at, std::int64_t level, const Settings& s) {
  // `at` must be the index of a Header; the result of get_if is dereferenced untested.
  const auto& h = *run.blocks()[at].get_if<ast::Header>();
  out += titled_open("\\begin{block}{", h.content, s);
  if (!h.attr->id.empty()) {
    out += '\n';
    out += latex::phantom_label(h.attr->id);
  }
  // Remembers the place before the line feed, so that an empty body can take the line feed back
  // and leave no blank line before \end{block}.
  const std::size_t mark = out.size();
  out += '\n';
  const std::size_t body = out.size();
  const std::int64_t next = level == kNoHeader ? level : level + 1;
  // The body starts after the heading and stops at the group's end. Its smallest inner level was
  // worked out by Run, so no rescan is needed at each depth.
  brenk_base::stack::grow([&] { render_body_into(out, run, at + 1, run.end(at), next, run.inner(at), s); });
  if (out.size() == body) out.resize(mark);
  out += "\n\\end{block}";
}

// Blocks [from, to) of the run, whose Headers have `smallest` as their smallest level.
void render_body_into(std::string& out, const Run& run, std::size_t from, std::size_t to, std::int64_t level,
                      std::int64_t smallest, const Settings& s) {
  const auto blocks = run.blocks();
  // Without headings in the range there is nothing to nest, so it is rendered in one call.
  if (smallest == kNoHeader) {
    out += fragment(blocks.subspan(from, to - from), s);
    return;
  }
  // Headings at exactly L become block environments. Taking the larger value lets skipped levels
  // still nest: with level 3 and a smallest heading of 5, L is 5 and the level 5 headings open
  // blocks. With a smallest of 2, L stays 3 and the level 2 headings go through the plain branch.
  const std::int64_t L = std::max(level, smallest);
  bool any = false;
  // Empty text is dropped before the separator is written, so a fragment that renders to nothing
  // leaves no stray blank lines.
  auto emit_plain = [&](std::size_t a, std::size_t b) {
    std::string text = fragment(blocks.subspan(a, b - a), s);
    if (text.empty()) return;
    if (any) out += "\n\n";
    out += text;
    any = true;
  };
  // A heading deeper than L does not open anything; it stays with the blocks around it.
  auto opens = [&](std::size_t i) { return run.level(i) != kNoHeader && run.level(i) <= L; };
  std::size_t i = from;
  while (i < to && !opens(i)) ++i;
  if (i > from) emit_plain(from, i);
  while (i < to) {
    // Stops with the output so far once the budget is used up; the callers still write their \end
    // lines.
    if (brenk_base::budget::exhausted()) return;
    if (run.level(i) == L) {
      if (any) out += "\n\n";
      render_block_env_into(out, run, i, L, s);
      any = true;
      // The group was rendered whole, nested headings included, so the loop resumes behind it, and
      // the min keeps it inside the range.
      i = std::min(run.end(i), to);
    } else {
      // A heading above L is rendered as ordinary content together with what follows it, up to the
      // next opening heading.
      std::size_t j = i + 1;
      while (j < to && !opens(j)) ++j;
      emit_plain(i, j);
      i = j;
    }
  }
}

// Builds the Run once for the whole slide body; the recursion then works on index ranges of it. An
// empty body finds no heading and goes straight to the single fragment call.
std::string render_body(std::span<const ast::Block> blocks, std::int64_t level, const Settings& s) {
  Run run(blocks);
  std::int64_t smallest = kNoHeader;
  for (std::size_t i = 0; i < blocks.size(); ++i) smallest = std::min(smallest, run.level(i));
  std::string out;
  render_body_into(out, run, 0, blocks.size(), level, smallest, s);
  return out;
}

// ---- slides

constexpr std::array<std::string_view, 15> kFrameClasses{
    "allowdisplaybreaks", "allowframebreaks", "b",     "c",     "containsverbatim",
    "environment",        "fragile",          "label", "noframenumbering", "plain",
    "s",                  "shrink",           "squeeze", "standout",        "t"};
// render_slide looks classes up with binary_search, which needs this order; a misplaced new entry
// stops the build.
static_assert(std::is_sorted(kFrameClasses.begin(), kFrameClasses.end()));

// A Section slide becomes a sectioning command and must have a heading, while a frame may lack
// one. Classes of a frame's heading turn into options in their given order. For example, class `t`
// on a frame with a code block gives `\begin{frame}[t,fragile]{` before the title.
std::string render_slide(const slides::Slide& slide, std::int64_t slide_level, const Settings& s) {
  if (slide.kind == slides::Slide::Kind::Section) {
    latex::LatexSettings ls{72, 0, IncrementalMode::Disabled, s.wrap, s.smart, s.highlighter, s.idiomatic};
    const std::int64_t level = std::min(slide.level, latex::kBeamerDeepestSection);
    return latex::header(level, *slide.heading->attr, *slide.heading->inlines, ls);
  }
  // Beamer cannot typeset verbatim material in an ordinary frame, so code anywhere in the body
  // calls for the `fragile` option.
  const bool code = std::any_of(slide.body.begin(), slide.body.end(), block_contains_code);
  std::vector<std::string> options;
  if (slide.heading) {
    const ast::Attr& attr = *slide.heading->attr;
    for (const auto& cls : attr.classes)
      if (std::binary_search(kFrameClasses.begin(), kFrameClasses.end(), std::string_view(cls)))
        options.emplace_back(cls);
    // The first `label` attribute wins; later ones are ignored.
    for (const auto& [key, value] : attr.attrs)
      if (key == "label") {
        options.push_back("label=" + latex::to_label(value));
        break;
      }
  }
  // Skipped when the heading's classes already asked for it, so the option is not added twice.
  if (code && std::find(options.begin(), options.end(), "fragile") == options.end()) options.emplace_back("fragile");
  std::string opts;
  if (!options.empty()) {
    opts = "[";
    for (std::size_t i = 0; i < options.size(); ++i) {
      if (i) opts += ',';
      opts += options[i];
    }
    opts += ']';
  }
  std::string out;
  if (!slide.heading) {
    out = "\\begin{frame}" + opts;
  } else {
    out = titled_open("\\begin{frame}" + opts + "{", *slide.heading->inlines, s);
    if (!slide.heading->attr->id.empty()) {
      out += '\n';
      out += latex::phantom_label(slide.heading->attr->id);
    }
  }
  // Headings inside the frame start one level below the slide level; the sentinel stays as it is,
  // because adding one would overflow.
  const std::int64_t next = slide_level == kNoHeader ? slide_level : slide_level + 1;
  std::string body = render_body(slide.body, next, s);
  if (!body.empty()) {
    out += '\n';
    out += body;
  }
  // \end{frame} gets a line of its own, which beamer requires when a frame is fragile.
  out += "\n\\end{frame}";
  return out;
}

}  // namespace beamer_detail

using namespace beamer_detail;

std::string BeamerWriter::render_document(const brenk_ast::ast::Document& doc,
                                          const brenk_core::WriterOptions& options) const {
  // A document without blocks still yields one empty frame.
  if (doc.blocks.empty()) return "\\begin{frame}\n\\end{frame}";
  Settings s;
  s.wrap = options.wrap;
  s.smart = options.has(brenk_core::Extension::smart);
  s.highlighter = options.highlight.enabled() ? options.highlight.highlighter.get() : nullptr;
  s.idiomatic = options.highlight.idiomatic;
  const std::span<const ast::Block> blocks(doc.blocks);
  // Caps the slide level at 6.
  const std::int64_t level = std::min<std::int64_t>(6, slides::slide_level(blocks));
  std::string out;
  bool first = true;
  for (const auto& slide : slides::segment(blocks, level)) {
    // Tested before the separator is written, so a cut-off document does not end in blank lines.
    if (brenk_base::budget::exhausted()) break;
    if (!first) out += "\n\n";
    first = false;
    out += render_slide(slide, level, s);
  }
  return out;
}

std::string BeamerWriter::render_meta_inlines(const brenk_ast::ast::Inlines& inlines,
                                              const brenk_core::WriterOptions& options) const {
  // Calls through a temporary LatexWriter, so virtual calls made inside reach the LaTeX overrides
  // and not those of this class.
  return latex::LatexWriter{}.render_meta_inlines(inlines, options);
}

std::string BeamerWriter::render_meta_blocks(const brenk_ast::ast::Blocks& blocks,
                                             const brenk_core::WriterOptions& options) const {
  // Uses a separate LatexWriter for the same reason as render_meta_inlines.
  return latex::LatexWriter{}.render_meta_blocks(blocks, options);
}

std::optional<std::string_view> BeamerWriter::default_template() const {
  return brenk_template::default_template(brenk_template::DefaultTemplate::Beamer);
}

}  // namespace brenk_writers::beamer
