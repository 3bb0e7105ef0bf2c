// Tagged and indented paragraphs (TP, TQ, IP) as definition, bullet and ordered lists.
#include <limits>
#include <variant>

#include "base/stack/segment.hpp"
#include "readers/inline_text.hpp"
#include "readers/man/parser.hpp"
#include "readers/man/requests.hpp"
#include "readers/roman.hpp"

namespace brenk_readers::man {

namespace {

using inline_text::tokenize;

struct DefinitionPending {
  std::vector<ast::DefinitionItem> items;
};
struct BulletPending {
  std::vector<ast::Blocks> items;
};
struct OrderedPending {
  ast::ListAttributes attrs;
  std::vector<ast::Blocks> items;
};
using Pending = std::variant<std::monostate, DefinitionPending, BulletPending, OrderedPending>;

// Closes the list being built, if there is one, and resets pending. It has to run before any other
// block is pushed, or that block would come ahead of the list.
void flush_pending(Pending& pending, ast::Blocks& blocks) {
  if (auto* d = std::get_if<DefinitionPending>(&pending)) {
    blocks.push_back(ast::DefinitionList{std::move(d->items)});
  } else if (auto* b = std::get_if<BulletPending>(&pending)) {
    blocks.push_back(ast::BulletList{std::move(b->items)});
  } else if (auto* o = std::get_if<OrderedPending>(&pending)) {
    blocks.push_back(ast::OrderedList{o->attrs, std::move(o->items)});
  }
  pending = std::monostate{};
}

// Items of one kind in a row share a list; an item of another kind closes it and starts a new one.
// push_ordered and push_definition follow the same rule.
void push_bullet(Pending& pending, ast::Blocks& blocks, ast::Blocks item) {
  if (!std::holds_alternative<BulletPending>(pending)) {
    flush_pending(pending, blocks);
    pending = BulletPending{};
  }
  std::get<BulletPending>(pending).items.push_back(std::move(item));
}

void push_ordered(Pending& pending, ast::Blocks& blocks, ast::ListAttributes attrs, ast::Blocks item) {
  if (!std::holds_alternative<OrderedPending>(pending)) {
    flush_pending(pending, blocks);
    // The first item sets the start, style and delimiter. The enumerators of later items are not
    // compared with it, so 1., 2., 5. make one list that starts at 1.
    pending = OrderedPending{attrs, {}};
  }
  std::get<OrderedPending>(pending).items.push_back(std::move(item));
}

void push_definition(Pending& pending, ast::Blocks& blocks, ast::Inlines term, ast::Blocks item) {
  if (!std::holds_alternative<DefinitionPending>(pending)) {
    flush_pending(pending, blocks);
    pending = DefinitionPending{};
  }
  ast::DefinitionItem di;
  di.term = std::move(term);
  di.definitions.push_back(std::move(item));
  std::get<DefinitionPending>(pending).items.push_back(std::move(di));
}

// Tries decimal digits, then a roman numeral, then a single letter, and returns nullopt if none
// fits. A letter that is also a roman numeral is therefore read as roman: "i" is 1 in LowerRoman,
// while "b" is 2 in LowerAlpha.
std::optional<ast::ListAttributes> enumerator_body(std::string_view rest, ast::ListNumberDelimiter delim) {
  if (rest.empty()) return std::nullopt;
  bool digits = true;
  for (char c : rest)
    if (c < '0' || c > '9') digits = false;
  if (digits) {
    std::int64_t v = 0;
    for (char c : rest) {
      int d = c - '0';
      // Tests before multiplying, so v never overflows. 9223372036854775808 is refused at its last
      // digit, and the mark then becomes a definition term.
      if (v > (std::numeric_limits<std::int64_t>::max() - d) / 10) return std::nullopt;
      v = v * 10 + d;
    }
    return ast::ListAttributes{v, ast::ListNumberStyle::Decimal, delim};
  }
  if (auto r = roman::roman_value_loose_forward(rest)) {
    // The first letter alone decides the case of the style.
    bool upper = rest[0] >= 'A' && rest[0] <= 'Z';
    return ast::ListAttributes{static_cast<std::int64_t>(*r),
                               upper ? ast::ListNumberStyle::UpperRoman : ast::ListNumberStyle::LowerRoman,
                               delim};
  }
  if (rest.size() == 1) {
    char c = rest[0];
    if (c >= 'a' && c <= 'z') return ast::ListAttributes{c - 'a' + 1, ast::ListNumberStyle::LowerAlpha, delim};
    if (c >= 'A' && c <= 'Z') return ast::ListAttributes{c - 'A' + 1, ast::ListNumberStyle::UpperAlpha, delim};
  }
  return std::nullopt;
}

// With neither field set, the mark is the term of a definition.
struct Mark {
  bool bullet = false;
  std::optional<ast::ListAttributes> enumerator;
};

Mark classify_mark(std::string_view mark) {
  Mark m;
  if (mark.empty()) return m;
  if (mark == "*" || mark == "+" || mark == "-" || mark == "\xC2\xB7" || mark == "\xE2\x80\xA2") {
    m.bullet = true;
    return m;
  }
  using D = ast::ListNumberDelimiter;
  // Has to come before the test for a closing parenthesis, which "(3)" would also meet. The size
  // test keeps a single character from counting as both parentheses.
  if (mark.size() > 1 && mark.front() == '(' && mark.back() == ')') {
    m.enumerator = enumerator_body(mark.substr(1, mark.size() - 2), D::TwoParens);
  } else if (mark.back() == '.') {
    m.enumerator = enumerator_body(mark.substr(0, mark.size() - 1), D::Period);
  } else if (mark.back() == ')') {
    m.enumerator = enumerator_body(mark.substr(0, mark.size() - 1), D::OneParen);
  } else {
    m.enumerator = enumerator_body(mark, D::DefaultDelim);
  }
  return m;
}

}  // namespace

// Consumes the line that holds the term, skipping comments before it, and returns no inlines at
// the end of the input. Font macros keep their fonts; of any other request the arguments become
// the term.
ast::Inlines Parser::read_term() {
  while (true) {
    auto line = take_line();
    if (!line) return {};
    if (requests::is_comment(*line)) continue;
    auto c = requests::control_parts(*line);
    if (!c) return tokenize(*line, Font::Roman, strings_);
    if (c->name == "B" || c->name == "I") {
      ast::Inlines in = tokenize(requests::join_args(c->rest), Font::Roman, strings_);
      return inline_text::wrap_forced(c->name == "B" ? Font::Bold : Font::Italic, std::move(in));
    }
    static constexpr std::pair<std::string_view, std::pair<Font, Font>> kAlt[] = {
        {"BR", {Font::Bold, Font::Roman}},   {"RB", {Font::Roman, Font::Bold}},
        {"BI", {Font::Bold, Font::Italic}},  {"IB", {Font::Italic, Font::Bold}},
        {"RI", {Font::Roman, Font::Italic}}, {"IR", {Font::Italic, Font::Roman}}};
    for (const auto& [n, fonts] : kAlt)
      if (c->name == n) return inline_text::alternating(c->rest, fonts, strings_);
    return tokenize(c->rest, Font::Roman, strings_);
  }
}

// Gathers TP and IP items until a text line or another request, which stays unread for the caller.
// Each body is read by parse_blocks with in_list set, which returns at the next item without
// consuming it, so this loop picks it up.
ast::Blocks Parser::parse_list() {
  Pending pending;
  ast::Blocks blocks;
  while (auto line = peek()) {
    if (!requests::is_control(*line)) break;
    if (requests::is_comment(*line)) {
      advance();
      continue;
    }
    auto c = *requests::control_parts(*line);
    if (c.name == "TP") {
      advance();
      ast::Inlines term = read_term();
      // Each TQ directly after the term adds a further term line, set off by a LineBreak, to the
      // same definition.
      while (auto next = peek()) {
        if (requests::is_comment(*next)) break;
        auto n = requests::control_parts(*next);
        if (!n || n->name != "TQ") break;
        advance();
        term.push_back(ast::LineBreak{});
        for (auto& in : read_term()) term.push_back(std::move(in));
      }
      ast::Blocks body = parse_blocks(false, true);
      if (!body.empty()) {
        push_definition(pending, blocks, std::move(term), std::move(body));
        continue;
      }
      // A term without a body takes the following items as its definition; past the nesting
      // limit the items stay siblings.
      ast::Blocks following;
      if (depth_ < kNestLimit) {
        ++depth_;
        // The recursive call takes all the items that follow, so they end up nested under this
        // term and not beside it.
        following = brenk_base::stack::grow([&] { return parse_list(); });
        --depth_;
      }
      if (!following.empty()) {
        push_definition(pending, blocks, std::move(term), std::move(following));
      } else {
        // Nothing defines the term, so it becomes a paragraph of its own, after the list collected
        // so far.
        flush_pending(pending, blocks);
        blocks.push_back(ast::Para{std::move(term)});
      }
    } else if (c.name == "IP") {
      auto args = requests::split_args(c.rest);
      advance();
      if (args.empty()) {
        // An IP without a mark is no list item. The open list is closed first, and the body
        // becomes an indented block.
        flush_pending(pending, blocks);
        ast::Blocks body = parse_blocks(false, true);
        if (!body.empty()) blocks.push_back(ast::BlockQuote{std::move(body)});
        continue;
      }
      // Escapes are resolved before classifying, so a mark written as a glyph escape is compared
      // by the character it stands for. Arguments after the first are not used.
      std::string mark = inline_text::flatten(args[0], strings_);
      Mark m = classify_mark(mark);
      ast::Blocks body = parse_blocks(false, true);
      // An item without a body still gets one block, an empty Para.
      if (body.empty()) body.push_back(ast::Para{});
      if (m.bullet) push_bullet(pending, blocks, std::move(body));
      else if (m.enumerator) push_ordered(pending, blocks, *m.enumerator, std::move(body));
      else push_definition(pending, blocks, brenk_readers::inline_text::words_to_inlines(mark), std::move(body));
    } else {
      break;
    }
  }
  // The last list is still pending when the loop ends.
  flush_pending(pending, blocks);
  return blocks;
}

}  // namespace brenk_readers::man
