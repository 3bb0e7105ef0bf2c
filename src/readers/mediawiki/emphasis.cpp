/*
 * Turns lexed tokens into inlines with Strong and Emph, and supplies the passes that tidy the
 * result. resolve_emphasis splits apostrophe runs into single units, which parse_runs matches by
 * recursive descent, giving up an attempt that finds no closer. That leaves text and breaks side
 * by side, which coalesce merges; east-Asian break removal and quote pairing then work on the
 * merged list. preformat_transform stands apart and rewrites text as Code with no-break spaces.
 */
#include "readers/mediawiki/emphasis.hpp"

#include <algorithm>

#include "base/text/utf8.hpp"

namespace brenk_readers::mediawiki::emphasis {

namespace {

// Nested Strong/Emph attempts beyond this depth leave their apostrophes literal: the descent
// recurses once per open attempt.
constexpr std::size_t kMaxEmphasisDepth = 200;
constexpr std::size_t kBudgetCap = 200000;

// The construct parse_runs is inside. It decides what closes the level: three or more apostrophes
// for Strong, two or more for Emphasis, the end of the input for Top.
enum class Mode { Top, Strong, Emphasis };

// Shared by reference through the whole descent, so budget spent on a failed attempt stays spent.
struct Runs {
  const ast::Inlines& nodes;
  const std::vector<std::int32_t>& units;  // index into nodes, or -1 for an apostrophe
  // Apostrophes left in the run from this unit on, 0 for a node: a run of three reads 3, 2, 1.
  // This lets parsing resume in the middle of a run.
  const std::vector<std::uint32_t>& run;
  std::size_t budget;
};

// The result of one level. Nested callers use out and pos only when closed is true; otherwise they
// go on from their own position.
struct Attempt {
  ast::Inlines out;
  std::size_t pos;
  bool closed;
};

bool is_break(const ast::Inline& i) { return i.is<ast::Space>() || i.is<ast::SoftBreak>(); }

// Reads units from pos until this mode's closer. With five apostrophes on both sides of x, three
// open Strong and the other two open Emphasis; at the far run the inner level tries another
// Strong, fails, and closes with two, and the remaining three close the outer level, giving
// Strong[Emph[x]].
Attempt parse_runs(Runs& r, std::size_t pos, Mode mode, std::size_t depth) {
  ast::Inlines out;
  const std::size_t n = r.units.size();
  // Changes out and pos only on success, so after a failure the caller can try a shorter opener at
  // the same place.
  auto try_nested = [&](std::size_t from, Mode m, bool strong) -> bool {
    if (r.budget == 0 || depth >= kMaxEmphasisDepth) return false;
    --r.budget;
    Attempt a = parse_runs(r, from, m, depth + 1);
    // Content with nothing in it is refused. Four apostrophes alone would otherwise become an
    // empty Emph, opened and closed by two each; they stay literal instead.
    if (!a.closed || a.out.empty()) return false;
    ast::Inlines content = coalesce(strip_outer_whitespace(std::move(a.out)));
    if (strong) out.push_back(ast::Strong{std::move(content)});
    else out.push_back(ast::Emph{std::move(content)});
    pos = a.pos;
    return true;
  };
  while (pos < n) {
    if (r.units[pos] >= 0) {
      // Copied, not moved: if this attempt fails, another one reads the same node again.
      out.push_back(r.nodes[r.units[pos]]);
      ++pos;
      continue;
    }
    std::uint32_t m = r.run[pos];
    if (m >= 3) {
      // Closing comes before opening, so Strong is not nested directly in Strong. Surplus
      // apostrophes stay for the enclosing level, as pos moves by just three.
      if (mode == Mode::Strong) return {std::move(out), pos + 3, true};
      if (try_nested(pos + 3, Mode::Strong, true)) continue;
    }
    bool opened = false;
    if (mode == Mode::Emphasis) {
      // Reached with three or more apostrophes only after an inner Strong has failed; two of them
      // then close this level.
      if (m >= 2) return {std::move(out), pos + 2, true};
    } else if ((mode == Mode::Top && m >= 2) || (mode == Mode::Strong && m == 2)) {
      opened = try_nested(pos + 2, Mode::Emphasis, false);
    }
    if (opened) continue;
    // One apostrophe becomes text and the rest of the run is tried again with its length reduced
    // by one.
    out.push_back(ast::Str{"'"});
    ++pos;
  }
  // The input ended. Outside Top this means the closer was missing, and the caller drops what was
  // collected here.
  return {std::move(out), pos, mode == Mode::Top};
}

// Both bounds of a range belong to it: 0xFF60 is wide, 0xFF61 is not.
bool is_wide(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> kWide[] = {
      {0x1100, 0x115F},   {0x2329, 0x232A},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
      {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},
      {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
      {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1B000, 0x1B2FF}, {0x1F200, 0x1F2FF},
      {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD}};
  for (const auto& [lo, hi] : kWide)
    if (c >= lo && c <= hi) return true;
  return false;
}

// Borrowed pointer to the contents of a container, or null for other inlines. It is valid only
// while the inline stays in place.
const ast::Inlines* children(const ast::Inline& i) {
  return std::visit(
      ast::overloaded{
          [](const ast::Emph& x) -> const ast::Inlines* { return &x.content; },
          [](const ast::Underline& x) -> const ast::Inlines* { return &x.content; },
          [](const ast::Strong& x) -> const ast::Inlines* { return &x.content; },
          [](const ast::Strikeout& x) -> const ast::Inlines* { return &x.content; },
          [](const ast::Superscript& x) -> const ast::Inlines* { return &x.content; },
          [](const ast::Subscript& x) -> const ast::Inlines* { return &x.content; },
          [](const ast::SmallCaps& x) -> const ast::Inlines* { return &x.content; },
          [](const ast::Quoted& x) -> const ast::Inlines* { return &x.content; },
          [](const ast::Cite& x) -> const ast::Inlines* { return &x.content; },
          [](const ast::Link& x) -> const ast::Inlines* { return &x.content; },
          [](const ast::Span& x) -> const ast::Inlines* { return &x.content; },
          [](const auto&) -> const ast::Inlines* { return nullptr; }},
      i.v);
}

// The view points into the node. An empty text gives an empty view, not nullopt, so edge_char can
// tell a text node from one that may have children.
std::optional<std::string_view> own_text(const ast::Inline& i) {
  if (auto s = i.get_if<ast::Str>()) return s->text.view();
  if (auto s = i.get_if<ast::Code>()) return std::string_view(s->text());
  if (auto s = i.get_if<ast::Math>()) return std::string_view(s->text());
  if (auto s = i.get_if<ast::RawInline>()) return std::string_view(s->text());
  return std::nullopt;
}

// The first (or last) character of an inline, looking into its children; a walk with its own
// stack, since contents may nest deeply.
std::optional<char32_t> edge_char(const ast::Inline& root, bool first) {
  std::vector<std::pair<const ast::Inlines*, std::size_t>> stack;
  const ast::Inline* cur = &root;
  for (;;) {
    if (cur) {
      if (const auto t = own_text(*cur)) {
        // Empty text has no edge character, so the walk goes on to the next sibling.
        if (!t->empty()) {
          if (first) return brenk_base::utf8::decode_at(*t, 0);
          return brenk_base::utf8::decode_at(*t, brenk_base::utf8::prev_start(*t, t->size()));
        }
      } else if (const ast::Inlines* kids = children(*cur)) {
        stack.emplace_back(kids, 0);
      }
      cur = nullptr;
    }
    if (stack.empty()) return std::nullopt;
    auto& [list, k] = stack.back();
    if (k >= list->size()) {
      stack.pop_back();
      continue;
    }
    // k counts siblings already visited, from the front or from the back; the same counter serves
    // both directions.
    cur = first ? &(*list)[k] : &(*list)[list->size() - 1 - k];
    ++k;
  }
}

// One step of quote pairing. Quote and Char carry c; Break and Other carry node, which points into
// the list held by smart_list.
struct SmartUnit {
  enum Kind : std::uint8_t { Quote, Char, Break, Other } kind;
  char32_t c = 0;
  const ast::Inline* node = nullptr;
};

void flush_smart_buf(std::string& buf, ast::Inlines& out) {
  if (buf.empty()) return;
  out.push_back(ast::Str{std::move(buf)});
  buf.clear();
}

// Pairs quotes within [from, to). An opener needs a following unit that is not whitespace, and
// takes the next quote as its closer. In "a" b the quotes at units 0 and 2 pair, the recursion
// gets [1, 2), and reading resumes at 3. That inner range holds no quote, so the recursion goes no
// deeper.
ast::Inlines resolve_double_quotes(const std::vector<SmartUnit>& u, std::size_t from, std::size_t to) {
  ast::Inlines out;
  std::string buf;
  const std::size_t end = std::min(to, u.size());
  // The next quote unit at or after each position, so that no opener rescans its rest.
  std::size_t a = from;
  std::size_t next_quote = from;
  // Moves forward only, which works because the positions asked for never decrease. The whole
  // range is thus scanned once, however many openers there are.
  auto find_quote = [&](std::size_t k) {
    if (next_quote < k) next_quote = k;
    while (next_quote < to && next_quote < u.size() && u[next_quote].kind != SmartUnit::Quote)
      ++next_quote;
    return next_quote;
  };
  while (a < end) {
    const SmartUnit& x = u[a];
    switch (x.kind) {
      case SmartUnit::Char: brenk_base::utf8::append(buf, x.c); break;
      case SmartUnit::Break:
      case SmartUnit::Other:
        flush_smart_buf(buf, out);
        out.push_back(*x.node);
        break;
      case SmartUnit::Quote: {
        bool can_open = a + 1 < end && u[a + 1].kind != SmartUnit::Break &&
                        !(u[a + 1].kind == SmartUnit::Char && is_ws(u[a + 1].c));
        // Here to stands for no closer found, and the quote then stays a plain character.
        std::size_t k = can_open ? find_quote(a + 1) : to;
        if (can_open && k < to && k < u.size()) {
          flush_smart_buf(buf, out);
          out.push_back(ast::Quoted{ast::QuoteType::DoubleQuote,
                                    strip_outer_whitespace(resolve_double_quotes(u, a + 1, k))});
          a = k + 1;
          continue;
        }
        buf.push_back('"');
        break;
      }
    }
    ++a;
  }
  flush_smart_buf(buf, out);
  return out;
}

ast::Inlines smart_list(ast::Inlines inlines);

// Contents built by a nested parse already had their quotes paired there; only the containers
// made in this pass are entered.
void smart_descend(ast::Inline& i) {
  if (auto x = i.get_if<ast::Emph>()) x->content = smart_list(std::move(x->content));
  else if (auto x = i.get_if<ast::Strong>()) x->content = smart_list(std::move(x->content));
}

// Containers are handled first, then this list. A quote inside an Emph therefore never pairs with
// one outside it. Lists without a quote in their own text are returned without being split into
// units.
ast::Inlines smart_list(ast::Inlines inlines) {
  for (auto& i : inlines) smart_descend(i);
  bool any_quote = false;
  for (const auto& i : inlines)
    if (auto s = i.get_if<ast::Str>(); s && s->text.find('"') != std::string::npos) any_quote = true;
  if (!any_quote) return inlines;
  std::vector<SmartUnit> units;
  units.reserve(inlines.size() * 4);
  for (const auto& i : inlines) {
    if (auto s = i.get_if<ast::Str>()) {
      const std::string_view t = s->text;
      for (std::size_t k = 0; k < t.size();) {
        std::size_t n;
        char32_t c = brenk_base::utf8::decode_at(t, k, &n);
        units.push_back({c == '"' ? SmartUnit::Quote : SmartUnit::Char, c, nullptr});
        k += n;
      }
    } else if (i.is<ast::Space>() || i.is<ast::SoftBreak>() || i.is<ast::LineBreak>()) {
      units.push_back({SmartUnit::Break, 0, &i});
    } else {
      units.push_back({SmartUnit::Other, 0, &i});
    }
  }
  // The units point into inlines, which must stay alive and unchanged until this call returns.
  return resolve_double_quotes(units, 0, units.size());
}

}  // namespace

// Empties toks. The result still has unmerged neighbours, such as literal apostrophes as separate
// Str nodes, so callers should run coalesce on it.
ast::Inlines resolve_emphasis(Toks&& toks) {
  ast::Inlines nodes;
  std::vector<std::int32_t> units;
  nodes.reserve(toks.size());
  units.reserve(toks.size());
  for (Tok& t : toks) {
    switch (t.kind) {
      case Tok::Kind::Inline:
        units.push_back(static_cast<std::int32_t>(nodes.size()));
        nodes.push_back(std::move(std::get<ast::Inline>(t.node)));
        break;
      // One unit per apostrophe, so that an attempt can start or end inside a run.
      case Tok::Kind::Apostrophes: units.insert(units.end(), t.count, -1); break;
      case Tok::Kind::Html:
        units.push_back(static_cast<std::int32_t>(nodes.size()));
        nodes.push_back(raw_html(std::move(std::get<std::string>(t.node))));
        break;
      default: break;
    }
  }
  // The tokens are spent: they go before the result is built beside their inlines.
  Toks().swap(toks);
  // Equal sizes mean that no apostrophe unit was added, so there is nothing to match.
  if (nodes.size() == units.size()) return nodes;
  std::vector<std::uint32_t> run(units.size(), 0);
  // Filled from the back, because each count builds on the one after it.
  for (std::size_t k = units.size(); k-- > 0;)
    if (units[k] < 0) run[k] = 1 + (k + 1 < units.size() ? run[k + 1] : 0);
  // Bounds the work when many openers have no closer: 10 units allow 144 attempts, and from 24992
  // units on the cap applies. Once the budget is spent, further openers become literal.
  Runs r{nodes, units, run, std::min<std::size_t>(8 * units.size() + 64, kBudgetCap)};
  return parse_runs(r, 0, Mode::Top, 0).out;
}

// Removes Space and SoftBreak at both ends; a LineBreak stays. A list of nothing but breaks
// becomes empty.
ast::Inlines strip_outer_whitespace(ast::Inlines inlines) {
  std::size_t b = 0, e = inlines.size();
  while (b < e && is_break(inlines[b])) ++b;
  while (e > b && is_break(inlines[e - 1])) --e;
  if (b == 0 && e == inlines.size()) return inlines;
  ast::Inlines out;
  out.reserve(e - b);
  for (std::size_t k = b; k < e; ++k) out.push_back(std::move(inlines[k]));
  return out;
}

ast::Inlines coalesce(ast::Inlines inlines) {
  ast::Inlines out;
  out.reserve(inlines.size());
  for (auto& i : inlines) {
    if (!out.empty()) {
      ast::Inline& last = out.back();
      if (is_break(i) && is_break(last)) {
        // A SoftBreak wins over a Space in either order, so a line end is not lost in the merge.
        if (i.is<ast::SoftBreak>()) last = ast::SoftBreak{};
        continue;
      }
      if (i.is<ast::Str>() && last.is<ast::Str>()) {
        last.as<ast::Str>().text += i.as<ast::Str>().text;
        continue;
      }
    }
    out.push_back(std::move(i));
  }
  return out;
}

ast::Inlines apply_smart_quotes(ast::Inlines inlines) { return smart_list(std::move(inlines)); }

// Drops a SoftBreak when the characters on both sides are wide. A break at the start or end of the
// list has just one neighbour and stays.
ast::Inlines drop_east_asian_breaks(ast::Inlines inlines) {
  ast::Inlines out;
  out.reserve(inlines.size());
  for (std::size_t k = 0; k < inlines.size(); ++k) {
    if (inlines[k].is<ast::SoftBreak>() && !out.empty() && k + 1 < inlines.size()) {
      // Looks at out, not inlines[k - 1], since that element has already been moved away.
      auto before = edge_char(out.back(), false);
      if (before && is_wide(*before)) {
        auto after = edge_char(inlines[k + 1], true);
        if (after && is_wide(*after)) continue;
      }
    }
    out.push_back(std::move(inlines[k]));
  }
  return out;
}

// Gathers neighbouring text and breaks into one Code node: a, Space, b becomes a single Code with
// a no-break space in the middle. Containers are rebuilt around their transformed contents, other
// inlines are copied.
ast::Inlines preformat_transform(const ast::Inlines& inlines) {
  static const std::string kNbsp = "\u00a0";
  ast::Inlines out;
  std::string pending;
  auto flush = [&] {
    if (!pending.empty()) out.push_back(ast::Code{ast::Attr{}, std::move(pending)});
    pending.clear();
  };
  for (const auto& i : inlines) {
    if (is_break(i)) {
      pending += kNbsp;
      continue;
    }
    if (auto s = i.get_if<ast::Str>()) {
      // Going by bytes is enough here, as a space byte never occurs inside a multi-byte UTF-8
      // sequence.
      for (char ch : s->text) {
        if (ch == ' ') pending += kNbsp;
        else pending.push_back(ch);
      }
      continue;
    }
    // Pending text goes out first, or it would end up behind this inline.
    flush();
    std::visit(ast::overloaded{
                   [&](const ast::Emph& x) { out.push_back(ast::Emph{preformat_transform(x.content)}); },
                   [&](const ast::Underline& x) { out.push_back(ast::Underline{preformat_transform(x.content)}); },
                   [&](const ast::Strong& x) { out.push_back(ast::Strong{preformat_transform(x.content)}); },
                   [&](const ast::Strikeout& x) { out.push_back(ast::Strikeout{preformat_transform(x.content)}); },
                   [&](const ast::Superscript& x) { out.push_back(ast::Superscript{preformat_transform(x.content)}); },
                   [&](const ast::Subscript& x) { out.push_back(ast::Subscript{preformat_transform(x.content)}); },
                   [&](const ast::SmallCaps& x) { out.push_back(ast::SmallCaps{preformat_transform(x.content)}); },
                   [&](const ast::Link& x) {
                     out.push_back(ast::Link{x.attr(), preformat_transform(x.content), x.target()});
                   },
                   [&](const ast::Span& x) { out.push_back(ast::Span{x.attr, preformat_transform(x.content)}); },
                   [&](const auto&) { out.push_back(i); }},
               i.v);
  }
  flush();
  return out;
}

}  // namespace brenk_readers::mediawiki::emphasis
