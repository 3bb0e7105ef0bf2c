// Show rules: which blocks and inlines a selector picks, and the spans of text it matches.
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <variant>

#include "readers/typst/show.hpp"

namespace brenk_readers::typst::show {

namespace {

// Answers which document nodes a selector picks and which byte ranges of a text it matches.
// `selectable` derives a coarse mask of node kinds from the element name alone; `block_selected`
// and `inline_selected` then decide for one node, with the filters taken into account. Text and
// pattern selectors are refused by both of those and work through `literal_spans` and
// `pattern_spans` instead. The three name lists must agree: a kind accepted for a node but absent
// from the mask would let a caller that trusts the mask pass that node by.
bool no_filters(const Selector::Element& e) { return e.filters.empty(); }

// Every filter is named "block" and its value is (or is not) true.
bool block_filters(const Selector::Element& e, bool want) {
  // An empty filter list passes for either `want`, so a plain `raw` picks code blocks and inline
  // code alike, while `block: true` leaves only the blocks.
  for (const auto& [key, value] : e.filters)
    if (key != "block" || is_true(value) != want) return false;
  return true;
}

// A Number is compared by magnitude, so 2.0 matches level 2 just as the integer 2 does. A value of
// another type, such as the string "2", matches no level.
bool level_matches(const Value& value, std::int64_t level) {
  if (const auto* i = value.get<Integer>()) return *i == Integer::from(level);
  if (const auto* n = value.get<Number>()) return n->magnitude == static_cast<double>(level);
  return false;
}

bool has_class(const ast::Attr& attr, std::string_view cls) {
  for (const auto& c : attr.classes)
    if (c == cls) return true;
  return false;
}

// The length is read from the high bits of the lead byte: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives
// 4. A continuation or invalid byte gives 1, never 0, so a scan that steps by this length always
// advances.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

}  // namespace

bool is_true(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::None: return false;
    case Value::Kind::Bool: return *value.get<bool>();
    case Value::Kind::Int: return !value.get<Integer>()->is_zero();
    case Value::Kind::Number: {
      double m = value.get<Number>()->magnitude;
      return m != 0 || std::isnan(m);
    }
    case Value::Kind::Str: return !value.get<Str>()->text.empty();
    case Value::Kind::Name: return !value.get<Name>()->text.empty();
    // Kinds without a case of their own are judged by their text form, so one that renders to
    // nothing counts as false.
    default: return !Value::as_text(value).empty();
  }
}

Kinds selectable(const Selector& selector) {
  Kinds k;
  const auto* e = std::get_if<Selector::Element>(&selector.v);
  if (e == nullptr) {
    // Text and pattern selectors leave both node masks at zero.
    k.texts = true;
    return k;
  }
  const std::string_view n = e->name;
  if (n == "heading") k.blocks = block_bits<ast::Header>();
  else if (n == "raw") {
    // `raw` sets a bit in both masks whatever its `block` filter says; the filter is applied
    // later, per node.
    k.blocks = block_bits<ast::CodeBlock>();
    k.inlines = inline_bits<ast::Code>();
  } else if (n == "par") k.blocks = block_bits<ast::Para>();
  else if (n == "list") k.blocks = block_bits<ast::BulletList>();
  else if (n == "enum") k.blocks = block_bits<ast::OrderedList>();
  else if (n == "line") k.blocks = block_bits<ast::HorizontalRule>();
  else if (n == "terms") k.blocks = block_bits<ast::DefinitionList>();
  else if (n == "table") k.blocks = block_bits<ast::TableBlock>();
  else if (n == "quote") {
    k.blocks = block_bits<ast::BlockQuote>();
    k.inlines = inline_bits<ast::Quoted>();
  } else if (n == "figure") k.blocks = block_bits<ast::Figure>();
  else if (n == "text") k.inlines = inline_bits<ast::Str>();
  else if (n == "emph") k.inlines = inline_bits<ast::Emph>();
  else if (n == "strong") k.inlines = inline_bits<ast::Strong>();
  else if (n == "strike") k.inlines = inline_bits<ast::Strikeout>();
  else if (n == "underline") k.inlines = inline_bits<ast::Underline>();
  else if (n == "smallcaps") k.inlines = inline_bits<ast::SmallCaps>();
  else if (n == "super") k.inlines = inline_bits<ast::Superscript>();
  else if (n == "sub") k.inlines = inline_bits<ast::Subscript>();
  else if (n == "footnote") k.inlines = inline_bits<ast::Note>();
  else if (n == "image") k.inlines = inline_bits<ast::Image>();
  else if (n == "math.equation") k.inlines = inline_bits<ast::Math>();
  else if (n == "cite") k.inlines = inline_bits<ast::Cite>();
  else if (n == "ref") k.inlines = inline_bits<ast::Cite, ast::Link>();
  else if (n == "link") k.inlines = inline_bits<ast::Link>();
  // An unknown element name arrives here with empty masks, which agrees with the two functions
  // below refusing it.
  return k;
}

bool block_selected(const Selector& selector, const ast::Block& block) {
  const auto* e = std::get_if<Selector::Element>(&selector.v);
  if (e == nullptr) return false;
  const std::string_view n = e->name;
  if (n == "heading") {
    const auto* h = block.get_if<ast::Header>();
    if (h == nullptr) return false;
    // Both keys are compared with the same header level and every filter has to hold, so `level:
    // 1, depth: 2` picks nothing. An unknown key also refuses the heading.
    for (const auto& [key, value] : e->filters)
      if ((key != "level" && key != "depth") || !level_matches(value, h->level)) return false;
    return true;
  }
  if (n == "raw") return block.is<ast::CodeBlock>() && block_filters(*e, true);
  // From here on no element supports filters. One that carries any picks nothing, rather than
  // being treated as if it had none.
  if (!no_filters(*e)) return false;
  if (n == "par") return block.is<ast::Para>();
  if (n == "list") return block.is<ast::BulletList>();
  if (n == "enum") return block.is<ast::OrderedList>();
  if (n == "line") return block.is<ast::HorizontalRule>();
  if (n == "terms") return block.is<ast::DefinitionList>();
  if (n == "table") return block.is<ast::TableBlock>();
  if (n == "quote") return block.is<ast::BlockQuote>();
  if (n == "figure") return block.is<ast::Figure>();
  return false;
}

std::optional<Value> inline_selected(const Selector& selector, ast::Inline& inl) {
  const auto* e = std::get_if<Selector::Element>(&selector.v);
  if (e == nullptr) return std::nullopt;
  const std::string_view n = e->name;  // as a view: compared by length first, so most names differ at once
  // This empties the caller's inline, so it runs only once the element is known to be picked; on a
  // miss `inl` must stay as it was.
  auto whole = [&]() -> std::optional<Value> {
    ast::Inlines one;
    one.push_back(std::move(inl));
    return Value::inlines(std::move(one));
  };
  if (n == "raw") {
    // The counterpart of the code block test: `block: true` refuses inline code here, `block:
    // false` accepts it.
    if (inl.is<ast::Code>() && block_filters(*e, false)) return whole();
    return std::nullopt;
  }
  if (!no_filters(*e)) return std::nullopt;
  if (n == "text") {
    if (const auto* s = inl.get_if<ast::Str>()) return Value::text(s->text.str());
    return std::nullopt;
  }
  bool hit = false;
  if (n == "emph") hit = inl.is<ast::Emph>();
  else if (n == "strong") hit = inl.is<ast::Strong>();
  else if (n == "strike") hit = inl.is<ast::Strikeout>();
  else if (n == "underline") hit = inl.is<ast::Underline>();
  else if (n == "smallcaps") hit = inl.is<ast::SmallCaps>();
  else if (n == "super") hit = inl.is<ast::Superscript>();
  else if (n == "sub") hit = inl.is<ast::Subscript>();
  else if (n == "quote") hit = inl.is<ast::Quoted>();
  else if (n == "footnote") hit = inl.is<ast::Note>();
  else if (n == "image") hit = inl.is<ast::Image>();
  else if (n == "math.equation") hit = inl.is<ast::Math>();
  else if (n == "cite") hit = inl.is<ast::Cite>();
  else if (n == "ref") {
    // A citation is picked by `cite` and by `ref`. A link belongs to `ref` only if it carries the
    // class "ref".
    if (inl.is<ast::Cite>()) hit = true;
    else if (const auto* l = inl.get_if<ast::Link>()) hit = has_class(l->attr(), "ref");
  } else if (n == "link") {
    // The opposite class test keeps reference links out of `link`, so a given link answers to one
    // of the two names, not both.
    if (const auto* l = inl.get_if<ast::Link>()) hit = !has_class(l->attr(), "ref");
  }
  if (!hit) return std::nullopt;
  return whole();
}

std::vector<std::pair<std::size_t, std::size_t>> literal_spans(std::string_view text, std::string_view needle) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  // An empty needle is found at `from` without moving it, which would fill the list with the same
  // empty span up to the cap.
  if (needle.empty()) return spans;
  std::size_t from = 0;
  while (spans.size() < kMaxSpans) {
    std::size_t at = text.find(needle, from);
    if (at == std::string_view::npos) break;
    spans.emplace_back(at, at + needle.size());
    // Searching resumes after the match, so "aa" in "aaaaa" gives {0,2} and {2,4}, with no
    // overlap.
    from = at + needle.size();
  }
  return spans;
}

std::vector<std::pair<std::size_t, std::size_t>> pattern_spans(const Pattern& pattern, std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::size_t from = 0;
  // `<=` lets an empty match at the very end of the text be found.
  while (from <= text.size() && spans.size() < kMaxSpans) {
    auto m = pattern.find(text, from);
    // Anything out of order or out of bounds ends the scan, so the spans returned can be used to
    // cut the text without further checks.
    if (!m || m->first < from || m->second < m->first || m->second > text.size()) break;
    spans.push_back(*m);
    if (m->second > m->first) {
      from = m->second;
    } else {
      // At the end there is no character to step over, and reading `text[m->second]` would be out
      // of bounds.
      if (m->second >= text.size()) break;
      // Stepping by a whole character keeps the next search off the middle of a sequence: after an
      // empty match at 0 in "éa" the search goes on at 2. A truncated last sequence can carry
      // `from` past the end, which the loop condition catches.
      from = m->second + utf8_length(static_cast<unsigned char>(text[m->second]));
    }
  }
  return spans;
}

}  // namespace brenk_readers::typst::show
