/*
 * Finds where tags, links and templates begin and end in wiki text. A TextIndex builds its tables
 * over the root text on first use and keeps them; a TagBounds answers for one slice by shifting
 * positions into the root and dropping answers outside the slice. The tag parsers, the verbatim
 * and list item bounds and the RefWalker build on those lookups. A slice handed to a TagBounds
 * must therefore lie inside its index's root.
 */
#include "readers/mediawiki/tags.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "readers/mediawiki/headings.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::mediawiki {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

struct RoleRow {
  std::string_view name;
  TagRole role;
};
using R = TagRole;
// Rows stay in byte order of the name, because html_tag_role does a binary search; the assertion
// below stops the build otherwise.
constexpr std::array<RoleRow, 50> kRoles{{
    {"abbr", R::InlineTag},  {"b", R::InlineTag},          {"bdi", R::InlineTag},
    {"bdo", R::InlineTag},   {"big", R::InlineTag},        {"caption", R::BlockTag},
    {"center", R::BlockTag}, {"cite", R::InlineTag},       {"col", R::BlockTag},
    {"colgroup", R::BlockTag}, {"data", R::InlineTag},     {"dd", R::BlockTag},
    {"dfn", R::InlineTag},   {"div", R::BlockTag},         {"dl", R::BlockTag},
    {"dt", R::BlockTag},     {"em", R::InlineTag},         {"font", R::InlineTag},
    {"gallery", R::ParagraphTag}, {"h1", R::BlockTag},     {"h2", R::BlockTag},
    {"h3", R::BlockTag},     {"h4", R::BlockTag},          {"h5", R::BlockTag},
    {"h6", R::BlockTag},     {"hr", R::BlockTag},          {"i", R::InlineTag},
    {"ins", R::InlineTag},   {"li", R::BlockTag},          {"ol", R::BlockTag},
    {"p", R::ParagraphTag},  {"q", R::InlineTag},          {"rb", R::InlineTag},
    {"references", R::BlockTag}, {"rp", R::BlockTag},     {"rt", R::InlineTag},
    {"rtc", R::InlineTag},   {"ruby", R::InlineTag},       {"s", R::InlineTag},
    {"small", R::InlineTag}, {"span", R::InlineTag},       {"strong", R::InlineTag},
    {"table", R::BlockTag},  {"td", R::BlockTag},          {"th", R::BlockTag},
    {"time", R::BlockTag},   {"tr", R::BlockTag},          {"u", R::InlineTag},
    {"ul", R::BlockTag},     {"wbr", R::InlineTag},
}};
static_assert(std::is_sorted(kRoles.begin(), kRoles.end(),
                             [](const RoleRow& a, const RoleRow& b) { return a.name < b.name; }));

constexpr std::array<std::string_view, 5> kVerbatim{"math", "nowiki", "pre", "source",
                                                    "syntaxhighlight"};
// The first kCodeTags of them read as code blocks.
constexpr std::array<std::string_view, 6> kBlockStart{"pre", "source", "syntaxhighlight",
                                                      "blockquote", "ul", "ol"};
constexpr std::size_t kCodeTags = 3;

bool ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char32_t lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// The lowered name from pos; its end in `after`.
std::string read_name(Chars chars, std::size_t pos, std::size_t& after) {
  // Only ASCII letters and digits are taken, so the narrowing cast loses nothing. A hyphen ends
  // the name: my-tag gives "my", with after on the hyphen.
  std::string name;
  std::size_t i = pos;
  while (i < chars.size() && ascii_alnum(chars[i])) name.push_back(static_cast<char>(lower(chars[i++])));
  after = i;
  return name;
}

std::optional<std::size_t> opt(std::uint32_t v) {
  if (v == kNone) return std::nullopt;
  return v;
}

}  // namespace

bool is_ws(char32_t c) { return brenk_base::utf8::is_white_space(c); }

std::string collect_range(Chars chars, std::size_t from, std::size_t to) {
  std::string out;
  to = std::min(to, chars.size());
  if (from >= to) return out;
  out.reserve(to - from);
  for (std::size_t i = from; i < to; ++i) brenk_base::utf8::append(out, chars[i]);
  return out;
}

ast::Inline raw_html(std::string text) { return ast::RawInline{"html", std::move(text)}; }

const std::vector<std::uint32_t>& TextIndex::lts() {
  // A flag, not an empty list, tells that the scan is done, since a text without '<' leaves both
  // lists empty.
  if (!scanned_) {
    scanned_ = true;
    for (std::size_t i = 0; i < root_.size(); ++i) {
      if (root_[i] != '<') continue;
      lts_.push_back(static_cast<std::uint32_t>(i));
      if (i + 1 < root_.size() && root_[i + 1] == '/') close_opens_.push_back(static_cast<std::uint32_t>(i));
    }
  }
  return lts_;
}

const std::vector<std::uint32_t>& TextIndex::close_opens() {
  lts();
  return close_opens_;
}

const std::vector<std::uint32_t>& TextIndex::unquoted_gt() {
  // The extra entry lets a lookup at the end of the text find "none" and keeps the table non-empty
  // even for an empty text, so empty() means not built yet. The other position tables work the
  // same way.
  if (unquoted_gt_.empty()) {
    const std::size_t n = root_.size();
    unquoted_gt_.assign(n + 1, kNone);
    std::uint32_t next_dq = kNone, next_sq = kNone;
    // Runs backwards so that the answer to the right is known. A quote takes the entry after its
    // partner, the next quote of the same kind, or none without a partner. In a="x>y"> the quote
    // at 2 pairs with 6 and takes the entry of 7, so a search from 0 gives 7 and not the '>' at 4.
    for (std::size_t i = n; i-- > 0;) {
      char32_t c = root_[i];
      if (c == '>') {
        unquoted_gt_[i] = static_cast<std::uint32_t>(i);
      } else if (c == '"' || c == '\'') {
        std::uint32_t partner = c == '"' ? next_dq : next_sq;
        unquoted_gt_[i] = partner == kNone ? kNone : unquoted_gt_[partner + 1];
        (c == '"' ? next_dq : next_sq) = static_cast<std::uint32_t>(i);
      } else {
        unquoted_gt_[i] = unquoted_gt_[i + 1];
      }
    }
  }
  return unquoted_gt_;
}

const std::vector<std::uint32_t>& TextIndex::next_gt() {
  if (next_gt_.empty()) {
    const std::size_t n = root_.size();
    next_gt_.assign(n + 1, kNone);
    for (std::size_t i = n; i-- > 0;)
      next_gt_[i] = root_[i] == '>' ? static_cast<std::uint32_t>(i) : next_gt_[i + 1];
  }
  return next_gt_;
}

const std::vector<std::uint32_t>& TextIndex::next_rbracket() {
  if (next_rbracket_.empty()) {
    const std::size_t n = root_.size();
    next_rbracket_.assign(n + 1, kNone);
    for (std::size_t i = n; i-- > 0;)
      next_rbracket_[i] = root_[i] == ']' ? static_cast<std::uint32_t>(i) : next_rbracket_[i + 1];
  }
  return next_rbracket_;
}

const std::vector<std::uint32_t>& TextIndex::next_double_rbracket() {
  if (next_double_rbracket_.empty()) {
    const std::size_t n = root_.size();
    next_double_rbracket_.assign(n + 1, kNone);
    for (std::size_t i = n; i-- > 0;)
      next_double_rbracket_[i] = root_[i] == ']' && i + 1 < n && root_[i + 1] == ']'
                                     ? static_cast<std::uint32_t>(i)
                                     : next_double_rbracket_[i + 1];
  }
  return next_double_rbracket_;
}

// Lists the opening and closing tags of one name with the nesting level before each, built on
// first request and kept. For <b><b></b></b> the levels before are 0, 1, 2, 1, and the closers
// lead to 1 and 0.
const TextIndex::NameIndex& TextIndex::index_for(std::string_view name) {
  auto it = names_.find(std::string(name));
  if (it != names_.end()) return it->second;
  NameIndex idx;
  std::int32_t level = 0;
  for (std::uint32_t p : lts()) {
    bool closer = p + 1 < root_.size() && root_[p + 1] == '/';
    if (closer ? tag_name_matches(root_, p + 2, name) : tag_name_matches(root_, p + 1, name)) {
      idx.events.push_back(p);
      idx.before.push_back(level);
      level += closer ? -1 : 1;
      if (closer) idx.closers_by_after.emplace_back(level, p);
    }
  }
  // The stable sort keeps positions rising within a level, which the binary search in match_close
  // relies on.
  std::stable_sort(idx.closers_by_after.begin(), idx.closers_by_after.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return names_.emplace(std::string(name), std::move(idx)).first->second;
}

void TextIndex::build_pairs(char32_t open, char32_t close, PairIndex& index) {
  // Counting from any start, every run after the first is entered at its own start, so one
  // pass gives the depth after each closing pair for every start at once.
  index.built = true;
  const std::size_t n = root_.size();
  std::int64_t level = 0;
  for (std::size_t i = 0; i < n;) {
    char32_t c = root_[i];
    if (c != open && c != close) { ++i; continue; }
    std::size_t s = i;
    while (i < n && root_[i] == c) ++i;
    std::size_t len = i - s;
    if (c == open) {
      // An opening run is one event with its length; a closing pair is an event with run 0, placed
      // just past the pair. "{{a}}" gives an opener at 0 with level 0 and a closer at 5 with level
      // 1. An odd bracket left over counts for nothing, as len / 2 drops it.
      index.events.push_back({static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(len), level});
      level += static_cast<std::int64_t>(len / 2);
    } else {
      for (std::size_t k = 1; k <= len / 2; ++k) {
        index.events.push_back({static_cast<std::uint32_t>(s + 2 * k), 0, level});
        --level;
        index.close_ends_by_after.emplace_back(level, static_cast<std::uint32_t>(s + 2 * k));
      }
    }
  }
  std::stable_sort(index.close_ends_by_after.begin(), index.close_ends_by_after.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

const std::vector<std::uint32_t>& TextIndex::next_pipe() {
  if (next_pipe_.empty()) {
    const std::size_t n = root_.size();
    next_pipe_.assign(n + 1, kNone);
    for (std::size_t i = n; i-- > 0;)
      next_pipe_[i] = root_[i] == '|' ? static_cast<std::uint32_t>(i) : next_pipe_[i + 1];
  }
  return next_pipe_;
}

TagBounds::TagBounds(Chars chars, TextIndex& index)
    : index_(index),
      offset_(static_cast<std::size_t>(chars.data() - index.root().data())),
      size_(chars.size()) {}

// Turns a root position into one of this slice, or nothing when it lies outside. An end position
// may equal the slice's size: with offset 100 and size 20, root position 120 becomes 20 with
// end_inclusive and is refused without it.
std::optional<std::size_t> TagBounds::local(std::uint32_t root_pos, bool end_inclusive) const {
  if (root_pos == kNone || root_pos < offset_) return std::nullopt;
  std::size_t p = root_pos - offset_;
  if (end_inclusive ? p > size_ : p >= size_) return std::nullopt;
  return p;
}

bool TagBounds::has_gt_from(std::size_t pos) { return next_gt(pos).has_value(); }

// A cheap first test: with no "</" ahead, match_close returns before a list for the name is built.
bool TagBounds::has_close_open_from(std::size_t pos) {
  const auto& v = index_.close_opens();
  auto it = std::lower_bound(v.begin(), v.end(), static_cast<std::uint32_t>(offset_ + pos));
  // The '/' must lie inside the text too.
  return it != v.end() && *it + 1 < offset_ + size_;
}

std::optional<std::size_t> TagBounds::unquoted_gt(std::size_t pos) {
  if (pos >= size_) return std::nullopt;
  return local(index_.unquoted_gt()[offset_ + pos]);
}

std::optional<std::size_t> TagBounds::next_gt(std::size_t pos) {
  if (pos >= size_) return std::nullopt;
  return local(index_.next_gt()[offset_ + pos]);
}

// Finds the closer of the element whose content starts at start. The first tag of that name from
// there gives the current level, and the wanted closer is the first one from start that leads to
// one level less. In <b><b></b></b> with start 3 the level is 1, so the search is for level 0 and
// gives the closer at 10.
std::optional<std::size_t> TagBounds::match_close(std::size_t start, std::string_view name) {
  if (!has_close_open_from(start)) return std::nullopt;
  const auto& idx = index_.index_for(name);
  const std::uint32_t root_start = static_cast<std::uint32_t>(offset_ + start);
  auto e = std::lower_bound(idx.events.begin(), idx.events.end(), root_start);
  if (e == idx.events.end()) return std::nullopt;
  std::int64_t level = idx.before[e - idx.events.begin()];
  const auto& v = idx.closers_by_after;
  auto hit = std::lower_bound(v.begin(), v.end(), std::make_pair(level - 1, root_start));
  if (hit == v.end() || hit->first != level - 1) return std::nullopt;
  auto lt = local(hit->second);
  // A closer whose name ends exactly at the end of this text is no closer here.
  if (lt && !tag_name_matches(index_.root().subspan(offset_, size_), *lt + 2, name)) return std::nullopt;
  return lt;
}

// Gives the position past the "}}" that closes the braces at pos. The wanted depth is the depth
// after the whole run less the pairs from pos on. In {{{{a}}b}} a call at 2 has depth 2 after the
// run and one pair from pos, so it looks for 1 and gets 7; a call at 0 looks for 0 and gets 10.
std::optional<std::size_t> TagBounds::template_end(std::size_t pos) {
  if (!index_.braces_.built) index_.build_pairs('{', '}', index_.braces_);
  Chars root = index_.root();
  const std::size_t rp = offset_ + pos;
  if (pos + 1 >= size_ || root[rp] != '{' || root[rp + 1] != '{') return std::nullopt;
  const auto& braces = index_.braces_.events;
  auto it = std::upper_bound(braces.begin(), braces.end(), rp,
                             [](std::size_t p, const TextIndex::BraceEvent& e) { return p < e.pos; });
  if (it == braces.begin()) return std::nullopt;
  const auto& run = *(it - 1);
  if (run.run == 0 || run.pos + run.run <= rp) return std::nullopt;
  // Within this text the run ends at the text's end at the latest.
  std::size_t run_end = std::min<std::size_t>(run.pos + run.run, offset_ + size_);
  std::int64_t target = run.before + static_cast<std::int64_t>(run.run / 2) -
                        static_cast<std::int64_t>((run.pos + run.run - rp) / 2);
  if (run_end < run.pos + run.run) return std::nullopt;  // the text ends inside the run
  const auto& v = index_.braces_.close_ends_by_after;
  auto hit = std::upper_bound(v.begin(), v.end(), std::make_pair(target, static_cast<std::uint32_t>(run_end)));
  if (hit == v.end() || hit->first != target) return std::nullopt;
  return local(hit->second, true);
}

// Gives the nearer of the next "]]" and the next '|'. A "]]" whose second bracket lies beyond the
// slice does not count.
std::optional<std::size_t> TagBounds::next_target_end(std::size_t pos) {
  if (pos >= size_) return std::nullopt;
  auto d = local(index_.next_double_rbracket()[offset_ + pos]);
  if (d && *d + 1 >= size_) d.reset();
  auto p = local(index_.next_pipe()[offset_ + pos]);
  if (d && p) return std::min(*d, *p);
  return d ? d : p;
}

std::optional<std::size_t> TagBounds::next_rbracket(std::size_t pos) {
  if (pos >= size_) return std::nullopt;
  return local(index_.next_rbracket()[offset_ + pos]);
}

// Finds the "]]" that closes the link around pos, stepping over links nested in the label. In
// [[a|b [[c]] d]] with pos 4 the depth is 1; the inner pair leads back to 1 and is passed, the
// last leads to 0 and ends at 15, so the result is 13.
std::optional<std::size_t> TagBounds::label_end(std::size_t pos) {
  // pos follows a '|', so it starts any run of brackets it stands in.
  if (!index_.brackets_.built) index_.build_pairs('[', ']', index_.brackets_);
  const auto& ev = index_.brackets_.events;
  const std::size_t rp = offset_ + pos;
  // The depth before pos: events before it, and closing pairs that end exactly at it.
  auto it = std::upper_bound(ev.begin(), ev.end(), rp,
                             [](std::size_t p, const TextIndex::BraceEvent& e) { return p < e.pos; });
  while (it != ev.begin() && (it - 1)->pos == rp && (it - 1)->run != 0) --it;
  std::int64_t level = 0;
  if (it != ev.begin()) {
    // An opening run adds its pairs to the level; a closing pair, marked by run 0, takes one off.
    const auto& last = *(it - 1);
    level = last.before + (last.run ? static_cast<std::int64_t>(last.run / 2) : -1);
  }
  const auto& v = index_.brackets_.close_ends_by_after;
  // A closing pair that starts at pos or later ends at pos + 2 at the earliest, hence the strict
  // search past rp + 1.
  auto hit = std::upper_bound(v.begin(), v.end(), std::make_pair(level - 1, static_cast<std::uint32_t>(rp + 1)));
  if (hit == v.end() || hit->first != level - 1) return std::nullopt;
  auto end = local(hit->second, true);
  if (!end) return std::nullopt;
  return *end - 2;
}

std::optional<std::size_t> TagBounds::skip_construct(std::size_t pos) {
  if (pos >= size_) return std::nullopt;
  Chars c = index_.root().subspan(offset_, size_);
  if (c[pos] == '{') return pos + 1 < size_ && c[pos + 1] == '{' ? template_end(pos) : std::nullopt;
  if (c[pos] == '[' && pos + 1 < size_ && c[pos + 1] == '[') {
    if (pos + 4 > size_) return std::nullopt;
    // The second bracket must lie inside the text as well.
    auto d = local(index_.next_double_rbracket()[offset_ + pos + 2]);
    if (!d || *d + 1 >= size_) return std::nullopt;
    return *d + 2;
  }
  if (c[pos] == '[') {
    auto d = local(index_.next_rbracket()[offset_ + pos + 1]);
    if (!d) return std::nullopt;
    return *d + 1;
  }
  if (c[pos] == '<') {
    auto g = next_gt(pos);
    if (!g) return std::nullopt;
    return *g + 1;
  }
  return std::nullopt;
}

// Compares without regard to ASCII case and asks for a blank, '>' or '/' after the name, so li
// does not match <link>, and a name that ends the text does not match either.
bool tag_name_matches(Chars chars, std::size_t pos, std::string_view name) {
  if (pos + name.size() >= chars.size()) return false;
  for (std::size_t k = 0; k < name.size(); ++k)
    if (lower(chars[pos + k]) != lower(static_cast<unsigned char>(name[k]))) return false;
  char32_t next = chars[pos + name.size()];
  return is_ws(next) || next == '>' || next == '/';
}

// The caller must have found the '<' at pos; it is not checked here. The tag ends at the first '>'
// outside quotes after the name, and a '/' right before that marks it as self-closing: <br/> gives
// end 5. A closing tag gives nothing, as its '/' yields an empty name.
std::optional<OpenTag> open_tag_bounded(Chars chars, std::size_t pos, TagBounds& tb) {
  if (pos + 1 >= chars.size() || !tb.has_gt_from(pos)) return std::nullopt;
  std::size_t after;
  std::string name = read_name(chars, pos + 1, after);
  if (name.empty() || after >= chars.size()) return std::nullopt;
  auto gt = tb.unquoted_gt(after);
  if (!gt) return std::nullopt;
  return OpenTag{std::move(name), pos, *gt + 1, chars[*gt - 1] == '/'};
}

std::optional<CloseTag> close_tag_parse(Chars chars, std::size_t pos, TagBounds& tb) {
  // A '<' or "</" at the very end is no tag: never read past the text.
  if (pos + 1 >= chars.size() || chars[pos] != '<' || chars[pos + 1] != '/') return std::nullopt;
  if (!tb.has_gt_from(pos)) return std::nullopt;
  std::size_t after;
  std::string name = read_name(chars, pos + 2, after);
  if (name.empty() || after >= chars.size()) return std::nullopt;
  auto gt = tb.next_gt(after);
  if (!gt) return std::nullopt;
  return CloseTag{std::move(name), pos, *gt + 1};
}

// Gives the start of the matching closer and the position past its '>'; match_close steps over
// elements of the same name in between.
std::optional<std::pair<std::size_t, std::size_t>> close_tag_bounded(Chars, std::size_t start,
                                                                     std::string_view name,
                                                                     TagBounds& tb) {
  auto lt = tb.match_close(start, name);
  if (!lt) return std::nullopt;
  auto gt = tb.next_gt(*lt);
  if (!gt) return std::nullopt;
  return std::make_pair(*lt, *gt + 1);
}

// Without a closer the content runs to the end of the text, so callers get a usable pair instead
// of nothing.
std::pair<std::size_t, std::size_t> enclosed(Chars chars, std::size_t start, std::string_view name,
                                             TagBounds& tb) {
  const std::size_t len = chars.size();
  if (start >= len) return {len, len};
  auto m = close_tag_bounded(chars, start, name, tb);
  if (!m) return {len, len};
  return *m;
}

// Nothing means that no verbatim tag opens here. A self-closing tag is its own region, and an
// unclosed one takes the rest of the text.
std::optional<std::size_t> verbatim_region_end(Chars chars, std::size_t pos, TagBounds& tb) {
  auto tag = open_tag_bounded(chars, pos, tb);
  if (!tag) return std::nullopt;
  if (std::find(kVerbatim.begin(), kVerbatim.end(), tag->name) == kVerbatim.end()) return std::nullopt;
  if (tag->self_closing) return tag->end;
  auto m = close_tag_bounded(chars, tag->end, tag->name, tb);
  return m ? m->second : chars.size();
}

std::optional<TagRole> html_tag_role(std::string_view name) {
  auto it = std::lower_bound(kRoles.begin(), kRoles.end(), name,
                             [](const RoleRow& r, std::string_view n) { return r.name < n; });
  if (it == kRoles.end() || it->name != name) return std::nullopt;
  return it->role;
}

bool starts_block_tag(Chars chars, std::size_t pos) {
  if (pos >= chars.size() || chars[pos] != '<') return false;
  for (auto name : kBlockStart)
    if (tag_name_matches(chars, pos + 1, name)) return true;
  return false;
}

bool starts_code_tag(Chars chars, std::size_t pos) {
  if (pos >= chars.size() || chars[pos] != '<') return false;
  for (std::size_t k = 0; k < kCodeTags; ++k)
    if (tag_name_matches(chars, pos + 1, kBlockStart[k])) return true;
  return false;
}

// Returns the end of the line, moved on when a closed code element spans it. If the line ends at 8
// and a pre element opened on it ends at 16, the result is the end of the line that holds 16. The
// scan then covers the longer line, so another code element there can move the end again.
std::size_t line_end_past_code(Chars chars, std::size_t from, std::size_t eol, TagBounds& tb) {
  for (std::size_t q = from; q < eol; ++q) {
    if (chars[q] != '<' || !tb.has_gt_from(q)) continue;
    auto region = verbatim_region_end(chars, q, tb);
    if (!region) continue;
    if (*region > eol) {
      // Only a code element that is closed carries the line on; any other verbatim element, or
      // one left open, ends the line where it was.
      if (!starts_code_tag(chars, q)) return eol;
      auto tag = open_tag_bounded(chars, q, tb);
      if (!tag || tag->self_closing || !close_tag_bounded(chars, tag->end, tag->name, tb)) return eol;
      eol = blocks::line_end(chars, *region);
    }
    q = *region - 1;
  }
  return eol;
}

// Turns a block tag into a token with its source text, and a paragraph tag into a paragraph break
// without it. Inline and unknown tags give nothing. pos must be at a '<'.
std::optional<std::pair<Tok, std::size_t>> block_tag_token(Chars chars, std::size_t pos, TagBounds& tb) {
  // A '<' that ends the text is no tag: never read past the text.
  if (pos + 1 >= chars.size()) return std::nullopt;
  std::string name;
  std::size_t start = pos, end;
  if (chars[pos + 1] == '/') {
    auto t = close_tag_parse(chars, pos, tb);
    if (!t) return std::nullopt;
    name = std::move(t->name);
    end = t->end;
  } else {
    auto t = open_tag_bounded(chars, pos, tb);
    if (!t) return std::nullopt;
    name = std::move(t->name);
    end = t->end;
  }
  auto role = html_tag_role(name);
  if (!role || *role == TagRole::InlineTag) return std::nullopt;
  Tok tok;
  if (*role == TagRole::BlockTag) {
    tok.kind = Tok::Kind::Html;
    tok.node.emplace<std::string>(collect_range(chars, start, end));
  } else {
    tok.kind = Tok::Kind::ParaBreak;
  }
  return std::make_pair(std::move(tok), end);
}

// Finds the first attribute called name, which must be lower case. In <ol start=3> the tag name is
// read like an attribute but has no '=' after it, so the scan goes on and returns "3".
std::optional<std::string> tag_attribute(Chars t, std::string_view name) {
  const std::size_t n = t.size();
  std::size_t i = 0;
  while (i < n) {
    if (!ascii_letter(t[i])) { ++i; continue; }
    std::string attr;
    while (i < n && (ascii_alnum(t[i]) || t[i] == '-' || t[i] == '_'))
      attr.push_back(static_cast<char>(lower(t[i++])));
    while (i < n && is_ws(t[i])) ++i;
    if (i >= n || t[i] != '=') continue;
    ++i;
    while (i < n && is_ws(t[i])) ++i;
    // A value is consumed even when its attribute is not the wanted one, so text inside it is not
    // read as an attribute.
    std::size_t vs, ve;
    if (i < n && (t[i] == '"' || t[i] == '\'')) {
      char32_t q = t[i];
      vs = ++i;
      while (i < n && t[i] != q) ++i;
      ve = i;
      if (i < n) ++i;
    } else {
      vs = i;
      while (i < n && !is_ws(t[i]) && t[i] != '/' && t[i] != '>') ++i;
      ve = i;
    }
    if (attr == name) return collect_range(t, vs, ve);
  }
  return std::nullopt;
}

// Scans directly up to end and needs no index. Nested templates are counted, so {{a{{b}}}} gives
// 10, while links and tags stop at their first closer. Nothing means that no construct opens at
// pos or that it is not closed before end.
std::optional<std::size_t> skip_construct(Chars chars, std::size_t end, std::size_t pos) {
  if (pos >= end) return std::nullopt;
  char32_t c = chars[pos];
  if (c == '{' && pos + 1 < end && chars[pos + 1] == '{') {
    std::size_t depth = 0, i = pos;
    while (i < end) {
      if (i + 1 < end && chars[i] == '{' && chars[i + 1] == '{') { ++depth; i += 2; }
      else if (i + 1 < end && chars[i] == '}' && chars[i + 1] == '}') {
        i += 2;
        if (--depth == 0) return i;
      } else ++i;
    }
    return std::nullopt;
  }
  if (c == '[' && pos + 1 < end && chars[pos + 1] == '[') {
    for (std::size_t i = pos + 2; i + 1 < end; ++i)
      if (chars[i] == ']' && chars[i + 1] == ']') return i + 2;
    return std::nullopt;
  }
  if (c == '[') {
    for (std::size_t i = pos + 1; i < end; ++i)
      if (chars[i] == ']') return i + 1;
    return std::nullopt;
  }
  if (c == '<') {
    for (std::size_t i = pos; i < end; ++i)
      if (chars[i] == '>') return i + 1;
    return std::nullopt;
  }
  return std::nullopt;
}

// Gives where a list item's content ends and where reading resumes. Its own </li> is consumed; a
// following <li> or the list's closer is left, so both positions are the same. Nested lists raise
// depth, which hides their items: a<ul><li>b</li></ul></li> gives 20 and 25. from must lie past
// the item's own <li>, which would otherwise end it at once.
std::pair<std::size_t, std::size_t> html_li_content_bounds(Chars chars, std::size_t from, TagBounds& tb) {
  const std::size_t len = chars.size();
  std::size_t depth = 0, p = from;
  while (p < len) {
    if (chars[p] != '<') { ++p; continue; }
    bool closing = p + 1 < len && chars[p + 1] == '/';
    if (closing) {
      if (tag_name_matches(chars, p + 2, "ul") || tag_name_matches(chars, p + 2, "ol")) {
        if (depth == 0) return {p, p};
        --depth;
        auto t = close_tag_parse(chars, p, tb);
        p = t ? t->end : p + 1;
        continue;
      }
      if (depth == 0 && tag_name_matches(chars, p + 2, "li")) {
        if (auto t = close_tag_parse(chars, p, tb)) return {p, t->end};
      }
      ++p;
      continue;
    }
    if (tag_name_matches(chars, p + 1, "ul") || tag_name_matches(chars, p + 1, "ol")) {
      if (auto t = open_tag_bounded(chars, p, tb)) {
        if (!t->self_closing) ++depth;
        p = t->end;
      } else {
        ++p;
      }
      continue;
    }
    if (tag_name_matches(chars, p + 1, "li") && depth == 0) return {p, p};
    ++p;
  }
  return {len, len};
}

// Moves forward to position to, keeping one entry per open ref element. p_ only grows here, and it
// may end past to when a tag or verbatim region is jumped. Verbatim regions are tested first, so a
// ref inside nowiki is not counted.
void RefWalker::advance_to(std::size_t to) {
  const std::size_t len = chars_.size();
  while (p_ < to && p_ < len) {
    if (chars_[p_] != '<') { ++p_; continue; }
    if (auto v = verbatim_region_end(chars_, p_, tb_)) { p_ = *v; continue; }
    if (p_ + 1 < len && chars_[p_ + 1] == '/' && tag_name_matches(chars_, p_ + 2, "ref")) {
      if (!stack_.empty()) stack_.pop_back();
      ++p_;
      continue;
    }
    if (tag_name_matches(chars_, p_ + 1, "ref")) {
      if (auto t = open_tag_bounded(chars_, p_, tb_)) {
        if (!t->self_closing) {
          std::size_t k = t->end;
          while (k < len && (chars_[k] == ' ' || chars_[k] == '\t')) ++k;
          // Records whether only spaces and tabs stand between the opening tag and the end of its
          // line or of the text.
          stack_.push_back(k >= len || chars_[k] == '\n');
        }
        p_ = t->end;
        continue;
      }
    }
    ++p_;
  }
}

}  // namespace brenk_readers::mediawiki
