// Citations: in-text citations at an at sign, bracketed citation groups at a closing bracket,
// the memo of parsed groups and the weights that the replay allowance is charged with.
#include <algorithm>
#include <limits>

#include "base/stack/segment.hpp"
#include "readers/commonmark/inline_parser.hpp"
#include "base/saturating.hpp"

namespace brenk_readers::commonmark::inlines {

namespace {

// Recognises citations in inline text and builds the Cite data for them. A bracketed group is
// split at top-level semicolons, each piece is searched for its key, and the text around the key
// is parsed as nested inlines with the same environment and cache. Parsed groups can be stored by
// position and starting count, so that a nested parse over the same stretch reuses them. Fresh
// parses and reuse draw on one shared allowance, and the weight functions set the price of a
// reuse.
bool is_key_char(char32_t c) { return c == '_' || is_alphanumeric(c); }

// Closing runs of backticks inside one citation bracket, found by bisection.
class RunIndex {
 public:
  // Runs are met from left to right, so each list of starts is ascending, which the bisection in
  // next relies on.
  explicit RunIndex(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
      if (s[i] != '`') { ++i; continue; }
      std::size_t j = i;
      while (j < s.size() && s[j] == '`') ++j;
      runs_[j - i].push_back(i);
      i = j;
    }
  }
  std::optional<std::size_t> next(std::size_t len, std::size_t from) const {
    auto it = runs_.find(len);
    if (it == runs_.end()) return std::nullopt;
    auto p = std::lower_bound(it->second.begin(), it->second.end(), from);
    if (p == it->second.end()) return std::nullopt;
    return *p;
  }

 private:
  std::map<std::size_t, std::vector<std::size_t>> runs_;
};

// Structure skipping inside a citation bracket: brackets, escapes and code spans. Returns
// whether the character at i was consumed as structure; i moves past what was consumed.
bool step_citation_scan(std::string_view s, std::size_t& i, std::size_t& depth,
                        const RunIndex& runs) {
  char c = s[i];
  if (c == '[') { ++depth; ++i; return true; }
  // A closing bracket without an opener leaves the depth at 0 instead of wrapping the unsigned
  // counter.
  if (c == ']') { if (depth > 0) --depth; ++i; return true; }
  // Skips the backslash and one byte, capped for a backslash at the end. If that byte starts a
  // multi-byte character, next_char walks over the rest one byte at a time.
  if (c == '\\') { i = std::min(s.size(), i + 2); return true; }
  if (c == '`') {
    std::size_t j = i;
    while (j < s.size() && s[j] == '`') ++j;
    std::size_t len = j - i;
    // In `a;b`;c the first run closes at 4 and i moves to 5, so the semicolon inside the code is
    // not seen as a separator. An unclosed run is skipped by itself.
    if (auto close = runs.next(len, j)) i = *close + len;
    else i = j;
    return true;
  }
  return false;
}

std::size_t next_char(std::string_view s, std::size_t i) {
  std::size_t len = 1;
  decode_at(s, i, &len);
  return i + std::max<std::size_t>(len, 1);
}

// Trims the end in every case and the start just when front is set; a malformed byte stops the
// trimming.
std::string_view trim_ws(std::string_view s, bool front) {
  std::size_t b = 0;
  if (front) {
    while (b < s.size()) {
      std::size_t len = 1;
      char32_t c = decode_at(s, b, &len);
      if (c == kNoChar || !is_unicode_space(c)) break;
      b += len;
    }
  }
  std::size_t e = s.size();
  while (e > b) {
    char32_t c = char_before(s, e);
    if (c == kNoChar || !is_unicode_space(c)) break;
    std::string tmp;
    append_utf8(tmp, c);
    e -= tmp.size();
  }
  return s.substr(b, e - b);
}

// One key found in a segment; its offsets count from the start of the whole bracket content, not
// of the segment.
struct KeyHit {
  std::string key;
  std::size_t marker = 0;
  std::size_t key_end = 0;
  bool suppress = false;
};

// Returns the first key of the segment that lies outside nested brackets and code. The scan can
// start at depth 0 because segments are split at depth 0.
std::optional<KeyHit> find_citation_key(std::string_view s, std::size_t start, std::size_t end,
                                        const RunIndex& runs) {
  std::size_t i = start;
  std::size_t depth = 0;
  // Cut at the end but not at the start, so offsets still match those in runs.
  std::string_view seg = s.substr(0, end);
  while (i < end) {
    if (step_citation_scan(seg, i, depth, runs)) continue;
    if (seg[i] == '@' && depth == 0) {
      if (auto id = scan_citation_id(seg, i + 1)) {
        KeyHit hit;
        hit.key = std::move(id->text);
        hit.key_end = id->end;
        hit.marker = i;
        if (i > start && seg[i - 1] == '-') {
          char32_t before = char_before(seg, i - 1);
          // In "see -@doe99" the hyphen at 4 follows a space, so marker becomes 4 and the prefix
          // is "see". In "x-@doe99" the hyphen belongs to the prefix. The start test covers a
          // segment that follows a semicolon directly.
          if (i - 1 == start || is_unicode_space(before)) {
            hit.marker = i - 1;
            hit.suppress = true;
          }
        }
        return hit;
      }
    }
    i = next_char(seg, i);
  }
  return std::nullopt;
}

}  // namespace

// Turns a piece into offsets within base by comparing addresses, so a copy of the same text held
// elsewhere gives nullopt.
std::optional<std::pair<std::size_t, std::size_t>> CiteCache::offsets(
    std::string_view piece) const {
  const char* b = base.data();
  const char* p = piece.data();
  if (!b || !p || p < b || p + piece.size() > b + base.size()) return std::nullopt;
  auto start = static_cast<std::size_t>(p - b);
  return std::make_pair(start, start + piece.size());
}

std::optional<Scanned> scan_citation_id(std::string_view s, std::size_t pos) {
  std::size_t len = 1;
  char32_t c = decode_at(s, pos, &len);
  if (c == kNoChar || !is_key_char(c)) return std::nullopt;
  std::size_t i = pos + len;
  while (i < s.size()) {
    c = decode_at(s, i, &len);
    if (c == kNoChar) break;
    if (is_key_char(c)) { i += len; continue; }
    // These marks can join a key but not end it: a.b is one key, while "a." and a--b both stop
    // after a.
    if (c == '-' || c == '.' || c == '/' || c == ':') {
      std::size_t l2 = 1;
      char32_t d = decode_at(s, i + 1, &l2);
      if (d != kNoChar && is_key_char(d)) { i += 1; continue; }
    }
    break;
  }
  return Scanned{std::string(s.substr(pos, i - pos)), i};
}

// Rebuilds the literal text as words and breaks: a run of white space becomes one SoftBreak if it
// holds a line feed, otherwise one Space. A malformed byte stays part of its word.
ast::Inlines citation_fallback_inlines(std::string_view text) {
  ast::Inlines out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = 1;
    char32_t c = decode_at(text, i, &len);
    if (c != kNoChar && is_unicode_space(c)) {
      bool lf = false;
      while (i < text.size()) {
        c = decode_at(text, i, &len);
        if (c == kNoChar || !is_unicode_space(c)) break;
        lf = lf || c == '\n';
        i += len;
      }
      if (lf) out.emplace_back(ast::SoftBreak{});
      else out.emplace_back(ast::Space{});
    } else {
      std::size_t j = i;
      while (j < text.size()) {
        c = decode_at(text, j, &len);
        if (c != kNoChar && is_unicode_space(c)) break;
        j += (c == kNoChar) ? 1 : len;
      }
      out.emplace_back(ast::Str{std::string(text.substr(i, j - i))});
      i = j;
    }
  }
  return out;
}

// Counts nodes through the nesting levels, not bytes: a long Str weighs 1. The sums saturate, so a
// huge tree cannot wrap round to a small weight.
std::uint64_t inlines_weight(const ast::Inlines& xs) {
  return brenk_base::stack::grow([&] {
    std::uint64_t w = 0;
    for (const auto& x : xs) {
      w = brenk_base::saturating_add(w, 1);
      std::uint64_t inner = std::visit(
          ast::overloaded{
              [](const ast::Str&) -> std::uint64_t { return 0; },
              [](const ast::Code&) -> std::uint64_t { return 0; },
              [](const ast::Space&) -> std::uint64_t { return 0; },
              [](const ast::SoftBreak&) -> std::uint64_t { return 0; },
              [](const ast::LineBreak&) -> std::uint64_t { return 0; },
              [](const ast::Math&) -> std::uint64_t { return 0; },
              [](const ast::RawInline&) -> std::uint64_t { return 0; },
              [](const ast::Note& n) { return blocks_weight(n.content); },
              [](const ast::Cite& c) {
                std::uint64_t v = c.content.size();
                for (const auto& ci : c.citations()) {
                  v = brenk_base::saturating_add(v, 1);
                  v = brenk_base::saturating_add(v, inlines_weight(ci.prefix));
                  v = brenk_base::saturating_add(v, inlines_weight(ci.suffix));
                }
                return v;
              },
              [](const auto& n) { return inlines_weight(n.content); },
          },
          x.v);
      w = brenk_base::saturating_add(w, inner);
    }
    return w;
  });
}

// Works with inlines_weight in mutual recursion: a Note leads from inlines to blocks, a Para back
// to inlines. A Para holding a Str, a Space and a Str weighs 1 + 3 = 4.
std::uint64_t blocks_weight(const ast::Blocks& xs) {
  return brenk_base::stack::grow([&] {
    std::uint64_t w = 0;
    auto many = [&](const std::vector<ast::Blocks>& items) {
      std::uint64_t v = 0;
      for (const auto& i : items) v = brenk_base::saturating_add(v, blocks_weight(i));
      return v;
    };
    auto rows = [&](const std::vector<ast::Row>& rs) {
      std::uint64_t v = 0;
      for (const auto& r : rs) {
        for (const auto& c : r.cells) v = brenk_base::saturating_add(v, blocks_weight(c.content));
      }
      return v;
    };
    for (const auto& b : xs) {
      w = brenk_base::saturating_add(w, 1);
      std::uint64_t inner = std::visit(
          ast::overloaded{
              [](const ast::Plain& p) { return inlines_weight(p.content); },
              [](const ast::Para& p) { return inlines_weight(p.content); },
              [](const ast::Header& p) { return inlines_weight(p.content); },
              [](const ast::LineBlock& p) {
                std::uint64_t v = 0;
                for (const auto& l : p.lines) v = brenk_base::saturating_add(v, inlines_weight(l));
                return v;
              },
              [](const ast::BlockQuote& p) { return blocks_weight(p.content); },
              [](const ast::Div& p) { return blocks_weight(p.content); },
              [&](const ast::OrderedList& p) { return many(p.items); },
              [&](const ast::BulletList& p) { return many(p.items); },
              [&](const ast::DefinitionList& p) {
                std::uint64_t v = 0;
                for (const auto& i : p.items) {
                  v = brenk_base::saturating_add(v, inlines_weight(i.term));
                  v = brenk_base::saturating_add(v, many(i.definitions));
                }
                return v;
              },
              [](const ast::Figure& p) {
                return brenk_base::saturating_add(blocks_weight(p.caption->long_caption), blocks_weight(p.content));
              },
              [&](const ast::TableBlock& t) {
                const ast::Table& tb = *t.table;
                std::uint64_t v = blocks_weight(tb.caption.long_caption);
                if (tb.caption.short_caption) v = brenk_base::saturating_add(v, inlines_weight(*tb.caption.short_caption));
                v = brenk_base::saturating_add(v, rows(tb.head.rows));
                for (const auto& body : tb.bodies) {
                  v = brenk_base::saturating_add(v, rows(body.head));
                  v = brenk_base::saturating_add(v, rows(body.body));
                }
                return brenk_base::saturating_add(v, rows(tb.foot.rows));
              },
              [](const auto&) -> std::uint64_t { return 0; },
          },
          b.v);
      w = brenk_base::saturating_add(w, inner);
    }
    return w;
  });
}

bool InlineParser::holds_at_sign(std::string_view piece) {
  const char* b = text_.data();
  if (piece.data() < b || piece.data() + piece.size() > b + text_.size()) {
    return piece.find('@') != std::string_view::npos;
  }
  // Nested brackets ask about overlapping stretches again and again: answer from an index.
  if (!memos().at_signs_built) {
    // Set even if no at sign turns up, so an empty index is not built again.
    memos().at_signs_built = true;
    for (std::size_t i = text_.find('@'); i != std::string_view::npos; i = text_.find('@', i + 1)) {
      memos().at_signs.push_back(i);
    }
  }
  auto start = static_cast<std::size_t>(piece.data() - b);
  auto it = std::lower_bound(memos().at_signs.begin(), memos().at_signs.end(), start);
  // The first at sign at or after start answers for the whole piece: with signs at 3 and 12, a
  // piece from 5 to 10 gets 12, which is outside.
  return it != memos().at_signs.end() && *it < start + piece.size();
}

bool InlineParser::bare_citation() {
  char32_t before = char_before(text_, pos_);
  // An at sign right after a letter or digit, as in a@b, is not a citation.
  if (before != kNoChar && is_alphanumeric(before)) return false;
  auto id = scan_citation_id(text_, pos_ + 1);
  if (!id) return false;
  std::int32_t n = 1;
  // Advances the shared counter and uses the new value as the note number; without a counter the
  // number stays 1.
  if (env_.citation_count) n = *env_.citation_count = bump_count(*env_.citation_count);
  ast::Citation c;
  c.id = id->text;
  c.mode = ast::CitationMode::AuthorInText;
  c.note_num = n;
  ast::Inlines lit;
  lit.emplace_back(ast::Str{"@" + id->text});
  std::vector<ast::Citation> cs;
  cs.push_back(std::move(c));
  push_inline(ast::Cite{std::move(cs), std::move(lit)});
  pos_ = id->end;
  return true;
}

std::optional<ResolvedCitation> InlineParser::bracketed_citation(std::string_view content,
                                                                 std::int32_t mark) {
  if (!env_.citation_count || !env_.citation_allowance) return std::nullopt;
  // Prefixes and suffixes are parsed at depth_ + 1, so this bound stops citations nested in
  // citations from recursing without end.
  if (depth_ >= kMaxNestedParse) return std::nullopt;
  std::uint32_t& allowance = *env_.citation_allowance;
  std::int32_t& count = *env_.citation_count;
  if (content.size() > allowance || !holds_at_sign(content)) return std::nullopt;
  std::optional<CiteKey> key;
  if (auto off = cache_.offsets(content)) {
    // mark belongs to the key because the note numbers and count_after derive from it.
    CiteKey k{off->first, off->second, mark};
    auto it = cache_.groups.find(k);
    if (it != cache_.groups.end()) {
      if (it->second.weight > allowance) return std::nullopt;
      allowance -= static_cast<std::uint32_t>(it->second.weight);
      // A reuse must leave the counter where the full parse left it.
      count = it->second.count_after;
      return it->second;
    }
    key = k;
  }
  RunIndex runs(content);
  std::vector<std::pair<std::size_t, std::size_t>> segments;
  {
    std::size_t i = 0;
    std::size_t depth = 0;
    std::size_t seg_start = 0;
    while (i < content.size()) {
      if (step_citation_scan(content, i, depth, runs)) continue;
      // For "@a; see @b" this gives the segments 0 to 2 and 3 to 10.
      if (content[i] == ';' && depth == 0) {
        segments.emplace_back(seg_start, i);
        seg_start = i + 1;
      }
      i = next_char(content, i);
    }
    segments.emplace_back(seg_start, content.size());
  }
  for (auto [b, e] : segments) {
    // One blank segment rejects the group, before anything is charged.
    if (trim_ws(content.substr(b, e - b), true).empty()) return std::nullopt;
  }
  if (content.size() > allowance) return std::nullopt;
  // Charged before the parsing below, so a group that fails there for want of a key has still
  // paid.
  allowance -= static_cast<std::uint32_t>(content.size());
  // Restarts from mark, not from the present count: with mark 3 and count 5 the result is
  // bump_count(3).
  count = bump_count(mark);

  std::vector<ast::Citation> cites;
  for (auto [b, e] : segments) {
    auto hit = find_citation_key(content, b, e, runs);
    if (!hit) return std::nullopt;
    ast::Citation c;
    c.id = hit->key;
    c.mode = hit->suppress ? ast::CitationMode::SuppressAuthor : ast::CitationMode::NormalCitation;
    std::string_view prefix = trim_ws(content.substr(b, hit->marker - b), true);
    // The suffix keeps its leading space: "@a p. 3" gives a suffix that starts with the space
    // before p.
    std::string_view suffix = trim_ws(content.substr(hit->key_end, e - hit->key_end), false);
    if (!prefix.empty()) c.prefix = parse_inlines_shared(prefix, env_, cache_, depth_ + 1);
    if (!suffix.empty()) c.suffix = parse_inlines_shared(suffix, env_, cache_, depth_ + 1);
    cites.push_back(std::move(c));
  }
  // Numbered after the loop, since citations inside a prefix or suffix may have advanced the same
  // counter.
  for (auto& c : cites) c.note_num = count;
  ResolvedCitation r;
  std::string lit;
  lit.reserve(content.size() + 2);
  lit += '[';
  lit += content;
  lit += ']';
  r.inlines = citation_fallback_inlines(lit);
  std::uint64_t w = r.inlines.size();
  for (const auto& c : cites) {
    w = brenk_base::saturating_add(w, 1);
    w = brenk_base::saturating_add(w, inlines_weight(c.prefix));
    w = brenk_base::saturating_add(w, inlines_weight(c.suffix));
  }
  // For "@a" this is 2 bytes, 1 Str for the literal [@a] and 1 citation, so 4. The first parse
  // paid 2 for its content; a replay pays 4.
  r.weight = brenk_base::saturating_add(content.size(), w);
  r.count_after = count;
  r.citations = std::move(cites);
  // Only a parse of text around this group can meet it again: an enclosing parse, or an open
  // bracket below this group's own, whose content a citation prefix or suffix parses anew.
  if (key && (depth_ > 0 || brackets_.size() > 1)) cache_.groups[*key] = r;
  return r;
}

}  // namespace brenk_readers::commonmark::inlines
