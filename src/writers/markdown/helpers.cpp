/*
 * Answers what the block writers must know before they choose a syntax: how attributes are
 * spelled, how long a fence has to be, whether a caption fits into one run of inlines, and whether
 * a list item begins with a checkbox. The functions keep no state, and the dialect reaches them as
 * plain flags. An empty optional means that the form asked about does not apply, and the caller
 * picks another, as the figure writer does when it turns to HTML.
 */
#include "writers/markdown/helpers.hpp"

#include <algorithm>

#include "writers/markdown/state.hpp"

namespace brenk_writers::markdown::helpers {

namespace ast = brenk_ast::ast;

std::string div_opener(const ast::Attr& attr, bool commonmark) {
  // A lone class can stand bare behind the colons. Other sets, and those written for CommonMark
  // dialects, go in braces.
  if (!commonmark && attr.id.empty() && attr.attrs.empty() && attr.classes.size() == 1) {
    std::string body = attr_body(attr);
    if (!body.empty()) return " " + attr.classes[0];
  }
  return " " + attr_braces(attr);
}

// Gives a length that no line of the content can close: a longest run of 4 asks for 5, and runs up
// to 2 leave the minimum of 3.
std::size_t fence_run_len(std::string_view code, char fence) {
  std::size_t longest = 0;
  std::size_t start = 0;
  while (start <= code.size()) {
    auto nl = code.find('\n', start);
    std::string_view line = code.substr(start, nl == std::string_view::npos ? nl : nl - start);
    // A closing fence may be indented by up to three spaces, so a run behind four is not counted.
    std::size_t i = 0;
    while (i < line.size() && i < 3 && line[i] == ' ') ++i;
    std::size_t run = 0;
    while (i + run < line.size() && line[i + run] == fence) ++run;
    longest = std::max(longest, run);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return std::max<std::size_t>(3, longest + 1);
}

std::size_t colon_fence_len(std::string_view content) { return fence_run_len(content, ':'); }

std::optional<std::string> extended_code_info(const ast::Attr& attr) {
  if (attr.id.empty() && attr.classes.empty() && attr.attrs.empty()) return std::nullopt;
  // A lone class is the rest of the fence line: any word without blanks or backticks reads back.
  if (attr.id.empty() && attr.attrs.empty() && attr.classes.size() == 1 && !attr.classes[0].empty() &&
      std::none_of(attr.classes[0].begin(), attr.classes[0].end(), [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return c <= 0x20 || c == 0x7F || c == '`';
      }))
    return " " + attr.classes[0];
  return " " + attr_braces(attr);
}

bool header_attr_implicit(const ast::Attr& attr, const ast::Inlines& inlines, bool auto_identifiers,
                          bool gfm_style) {
  if (!attr.classes.empty() || !attr.attrs.empty()) return false;
  if (attr.id.empty()) return true;
  // When the reader makes no identifiers itself, one that is set must be written out.
  if (!auto_identifiers) return false;
  // Implicit only when the reader makes the same identifier again, in its own style.
  std::string text = ast::to_plain_text(inlines);
  return attr.id == (gfm_style ? ast::slug_gfm(text) : ast::slug(text));
}

// Paragraphs are joined by hard line breaks. One block of another kind makes the whole caption
// unfit, while an empty caption gives an empty list, not an empty optional.
std::optional<ast::Inlines> caption_blocks_as_inlines(const ast::Blocks& blocks) {
  ast::Inlines out;
  bool first = true;
  for (const ast::Block& b : blocks) {
    const ast::Inlines* ins = nullptr;
    if (auto* p = b.get_if<ast::Plain>()) ins = &p->content;
    else if (auto* q = b.get_if<ast::Para>()) ins = &q->content;
    else return std::nullopt;
    if (!first) out.emplace_back(ast::LineBreak{});
    first = false;
    out.insert(out.end(), ins->begin(), ins->end());
  }
  return out;
}

namespace {

constexpr std::string_view kUnchecked = "\u2610";
constexpr std::string_view kChecked = "\u2612";

const ast::Inlines* leading_inlines(const ast::Block& b) {
  if (auto* p = b.get_if<ast::Plain>()) return &p->content;
  if (auto* q = b.get_if<ast::Para>()) return &q->content;
  return nullptr;
}

}  // namespace

// Gives 0 for an unchecked box, 1 for a checked one and 2 for none. The box must be the entire
// first Str.
std::uint8_t checkbox_state(const ast::Block* first, bool enabled) {
  if (!enabled || !first) return 2;
  const ast::Inlines* ins = leading_inlines(*first);
  if (!ins || ins->empty() || !(*ins)[0].is<ast::Str>()) return 2;
  const std::string_view t = (*ins)[0].as<ast::Str>().text;
  if (t == kUnchecked) return 0;
  if (t == kChecked) return 1;
  return 2;
}

// Works on a copy and takes no `enabled` flag, so whether checkboxes are wanted is for the caller
// to settle first. One Space behind the box goes with it.
ast::Blocks strip_checkbox(const ast::Blocks& item) {
  ast::Blocks out = item;
  if (out.empty()) return out;
  ast::Inlines* ins = nullptr;
  if (auto* p = out[0].get_if<ast::Plain>()) ins = &p->content;
  else if (auto* q = out[0].get_if<ast::Para>()) ins = &q->content;
  if (!ins || ins->empty() || !(*ins)[0].is<ast::Str>()) return out;
  const std::string_view t = (*ins)[0].as<ast::Str>().text;
  if (t != kUnchecked && t != kChecked) return out;
  ins->erase(ins->begin());
  if (!ins->empty() && (*ins)[0].is<ast::Space>()) ins->erase(ins->begin());
  return out;
}

}  // namespace brenk_writers::markdown::helpers
