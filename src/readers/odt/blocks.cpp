// Block containers: paragraphs, code and quote runs, figures, headings and lists.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "readers/odt/converter.hpp"

namespace brenk_readers::odt {

namespace {

// Local names, without prefix. The binary search needs them sorted, so a new name goes in its
// alphabetical place or the assertion below stops the build.
constexpr std::string_view kDropped[] = {
    "alphabetical-index", "bibliography",       "forms",       "illustration-index", "note",
    "object-index",       "sequence-decls",     "soft-page-break", "table-index", "table-of-content",
    "table-of-contents",  "tracked-changes",    "user-index",
};
static_assert(std::is_sorted(std::begin(kDropped), std::end(kDropped)));

bool is_dropped(std::string_view local) {
  return std::binary_search(std::begin(kDropped), std::end(kDropped), local);
}

// Whether the name's prefix (before its first ':') is "draw".
bool draw_prefixed(std::string_view qualified) {
  return qualified.size() >= 5 && std::memcmp(qualified.data(), "draw:", 5) == 0;
}

// With levels 1 and 3 defined, level 2 gets 1, level 5 gets 3 and level 0 falls back to 1. The
// entries must be in ascending order, and the result points into ls.
const LevelStyle* find_level(const ListStyle& ls, std::int32_t level) {
  if (ls.levels.empty()) return nullptr;
  auto it = std::upper_bound(ls.levels.begin(), ls.levels.end(), level,
                             [](std::int32_t l, const auto& entry) { return l < entry.first; });  // first entry above level
  if (it != ls.levels.begin()) return &std::prev(it)->second;  // exact or greatest below
  return &ls.levels.begin()->second;
}

}  // namespace

// Walks from the asked style up through its parents: code is set if one of them has it, while the
// margin comes from the nearest style that gives one. The reference is to a cache slot that later
// lookups overwrite, so callers should copy what they need at once.
const Converter::ParaLook& Converter::para_look(std::string_view asked) {
  // Paragraphs mostly share their style with one of the last few.
  for (const RecentPara& r : recent_para_)
    if (r.resolved && same_text(r.name, asked)) return r.look;
  ParaLook look;
  std::string_view name = asked;
  // The bound also ends a chain whose parents form a loop.
  for (std::size_t i = 0; i < kMaxStyleChain; ++i) {
    auto it = para_styles.find(name);
    if (it == para_styles.end()) break;
    look.code = look.code || it->second.code;
    if (!look.margin && it->second.margin_left) look.margin = it->second.margin_left;
    if (!it->second.parent) break;
    name = *it->second.parent;
  }
  RecentPara& r = recent_para_[next_para_];
  next_para_ = (next_para_ + 1) % kRecentStyles;
  r.name.assign(asked);
  r.look = look;
  r.resolved = true;
  return r.look;
}

// The slots keep pointers into text_styles and also remember unknown names as null, so the styles
// have to be in place before the first lookup.
const TextProps* Converter::text_props(std::string_view name) {
  // Spans mostly share their style with one of the last few too.
  for (const RecentText& r : recent_text_)
    if (r.resolved && same_text(r.name, name)) return r.props;
  auto it = text_styles.find(name);
  RecentText& r = recent_text_[next_text_];
  next_text_ = (next_text_ + 1) % kRecentStyles;
  r.name.assign(name);
  r.props = it == text_styles.end() ? nullptr : &it->second;
  r.resolved = true;
  return r.props;
}

// The list's own style name wins over the inherited one, and the winner is handed down to nested
// lists along with the next level.
ast::Block Converter::convert_list(const Element& list, std::int32_t level, const std::optional<std::string>& inherited) {
  std::optional<std::string> name = inherited;
  if (auto own = list.attr("style-name")) name = std::string(*own);
  const LevelStyle* ls = nullptr;
  if (name)
    if (auto it = list_styles.find(*name); it != list_styles.end()) ls = find_level(it->second, level);
  std::vector<ast::Blocks> items;
  // Stays at the maximum, since adding 1 there would be signed overflow.
  std::int32_t next = level == INT32_MAX ? level : level + 1;
  for (const auto& n : list.children) {
    const Element* e = n.element();
    if (!e) continue;
    auto local = xml::local_name(e->name);
    if (local != "list-item" && local != "list-header") continue;
    items.push_back(compact(convert_blocks(*e, next, name, true)));
  }
  // Without a known style the list becomes an ordered one with default attributes. A level style
  // that is not a Bullet must be Numbered, or std::get throws.
  if (ls && std::holds_alternative<Bullet>(*ls)) return ast::BulletList{std::move(items)};
  ast::ListAttributes la;
  if (ls) {
    const auto& num = std::get<Numbered>(*ls);
    la.start = num.start;
    la.style = num.style;
    la.delim = num.delimiter;
  }
  return ast::OrderedList{la, std::move(items)};
}

// Gathers the blocks of one container: neighbouring code paragraphs collect in code_ and quoted
// ones in quote_, until a block of another kind closes the run.
BlockRun::BlockRun(Converter& c, std::int32_t level, const std::optional<std::string>& list_style, bool in_list)
    : c_(c), level_(level), list_style_(list_style), in_list_(in_list) {}

// code_open_ tells an empty first line from no line at all: an empty paragraph followed by "b"
// gives a newline and then "b".
std::string& BlockRun::next_code_line() {
  if (code_open_) code_ += '\n';
  code_open_ = true;
  return code_;
}

void BlockRun::flush_both() {
  flush_code(blocks_, code_, code_open_);
  flush_quote(blocks_, quote_);
}

// Has to come after the last child, since a run still open at the end reaches blocks_ only through
// this flush.
ast::Blocks BlockRun::finish() {
  flush_both();
  return std::move(blocks_);
}

void BlockRun::child(const Element& node) {
  Converter& c = c_;
  ast::Blocks& blocks = blocks_;
  const Element* child = node.element();
  // Text nodes and draw elements are passed over without a flush, so a code or quote run continues
  // across them.
  if (!child || draw_prefixed(child->name)) return;
  auto local = xml::local_name(child->name);
  if (xml::same_name(local, "p")) {
    // If one of these three steps fails, the paragraph is handled as an ordinary one below.
    // Nothing is flushed or moved until the image is there, so a failed try leaves the open runs
    // as they were.
    if (auto tb = figure_paragraph(*child)) {
      if (auto found = c.figure_image(**tb)) {
        if (auto img = c.image_from_frame(*found->first, found->second, std::string())) {
          flush_both();
          ast::Caption cap;
          cap.long_caption.push_back(ast::Plain{std::move(found->second)});
          ast::Figure fig;
          fig.caption = std::move(cap);
          ast::Inlines body;
          body.push_back(std::move(*img));
          fig.content.push_back(ast::Plain{std::move(body)});
          blocks.push_back(std::move(fig));
          return;
        }
      }
    }
    bool is_code = false;
    std::optional<double> margin;
    if (auto sn = child->attr("style-name")) {
      const Converter::ParaLook& look = c.para_look(*sn);
      is_code = look.code;
      margin = look.margin;
    }
    // Plain text goes straight into the code run without building inlines first. The quote run is
    // closed before that, to keep document order.
    if (is_code && c.plain_only(*child)) {
      flush_quote(blocks, quote_);
      c.write_plain(*child, next_code_line());
      return;
    }
    ast::Inlines inlines = c.convert_inlines(*child);
    // The code style wins over the margin, and inside a list the margin is ignored, so the
    // paragraph becomes an ordinary Para.
    bool quoted = margin && *margin > 0.2165;
    if (is_code) {
      flush_quote(blocks, quote_);
      collect_plain(inlines, next_code_line());
    } else if (quoted && !in_list_) {
      flush_code(blocks, code_, code_open_);
      quote_.push_back(ast::Para{std::move(inlines)});
    } else {
      flush_both();
      blocks.push_back(ast::Para{std::move(inlines)});
    }
  } else if (xml::same_name(local, "h")) {
    flush_both();
    auto lv = child->attr("outline-level");
    // A missing or unreadable level counts as 1.
    std::int32_t hl = (lv ? parse_i32(*lv) : std::nullopt).value_or(1);
    c.heading = child;
    // Cleared before the conversion so that a slug left from an earlier heading is not picked up.
    // One set during it is used only if heading_text_ equals the final plain text; otherwise the
    // slug is computed anew.
    c.heading_slug_.reset();
    ast::Inlines inlines = c.convert_inlines(*child);
    c.heading = nullptr;
    std::string plain = inlines_to_plain(inlines);
    std::string slug = c.heading_slug_ && c.heading_text_ == plain ? std::move(*c.heading_slug_) : ast::slug(plain);
    c.heading_slug_.reset();
    std::string id = c.ids.assign_with_separator(std::move(slug), '-');
    ast::Header h;
    h.level = hl;
    ast::Attr attr;
    attr.id = std::move(id);
    h.attr = std::move(attr);
    h.content = std::move(inlines);
    blocks.push_back(std::move(h));
  } else if (xml::same_name(local, "list")) {
    flush_both();
    DepthGuard list_guard(c.depth);
    // A list nested too deeply is left out, though the runs before it are already closed.
    if (list_guard.ok()) blocks.push_back(c.convert_list(*child, level_, list_style_));
  } else if (xml::same_name(local, "table")) {
    flush_both();
    DepthGuard table_guard(c.depth);
    if (table_guard.ok()) blocks.push_back(c.convert_table(*child));
  } else if (is_dropped(local)) {
    // Returning without a flush lets two code paragraphs with a soft page break between them stay
    // one code block.
    return;
  } else {
    flush_both();
    // The contents of other elements are spliced in here without a wrapper; lists inside them
    // start again at level 1 with no inherited style.
    ast::Blocks inner = c.convert_blocks(*child, 1, std::nullopt, false);
    for (auto& b : inner) blocks.push_back(std::move(b));
  }
}

ast::Blocks Converter::convert_blocks(const Element& element, std::int32_t level,
                                      const std::optional<std::string>& list_style, bool in_list) {
  // Counts nesting for as long as this call runs; past the limit the element yields no blocks.
  DepthGuard guard(depth);
  if (!guard.ok()) return {};
  BlockRun run(*this, level, list_style, in_list);
  for (const auto& n : element.children) run.child(n);
  return run.finish();
}

}  // namespace brenk_readers::odt
