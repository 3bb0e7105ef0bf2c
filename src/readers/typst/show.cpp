// Typst show rules: reading a rule and its scope, and rewriting the scope with the rule.
#include <type_traits>

#include <unicode/uchar.h>

#include "base/stack/segment.hpp"
#include "base/unicode/utf8.hpp"
#include "readers/typst/builtins.hpp"
#include "readers/typst/eval_budget.hpp"
#include "readers/typst/parser.hpp"
#include "readers/typst/show.hpp"

namespace brenk_readers::typst {

namespace show_detail {

bool is_letter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}
bool is_identifier_start(char32_t c) { return is_letter(c) || c == '_'; }
bool is_identifier_char(char32_t c) { return is_word_char(c) || c == '-' || c == '_'; }
bool is_scope_space(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::uint64_t weight(const ast::Inlines& list);
std::uint64_t weight(const ast::Blocks& list);

std::uint64_t weight_of(const ast::Inline& inl) {
  return std::visit(
      [](const auto& n) -> std::uint64_t {
        using T = std::decay_t<decltype(n)>;
        std::uint64_t w = sizeof(ast::Inline);
        if constexpr (std::is_same_v<T, ast::Str>) w += n.text.size();
        else if constexpr (std::is_same_v<T, ast::Code> || std::is_same_v<T, ast::Math> ||
                           std::is_same_v<T, ast::RawInline>)
          w += n.text().size();
        else if constexpr (requires { n.content; }) w += weight(n.content);
        return w;
      },
      inl.v);
}

std::uint64_t weight_of_rows(const std::vector<ast::Row>& rows) {
  std::uint64_t w = 0;
  for (const auto& row : rows)
    for (const auto& cell : row.cells) w += sizeof(ast::Cell) + weight(cell.content);
  return w;
}

std::uint64_t weight_of(const ast::Block& block) {
  return std::visit(
      [](const auto& n) -> std::uint64_t {
        using T = std::decay_t<decltype(n)>;
        std::uint64_t w = sizeof(ast::Block);
        if constexpr (std::is_same_v<T, ast::LineBlock>) {
          for (const auto& line : n.lines) w += weight(line);
        } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
          w += n.text.size();
        } else if constexpr (std::is_same_v<T, ast::RawBlock>) {
          w += n.text().size();
        } else if constexpr (std::is_same_v<T, ast::OrderedList> || std::is_same_v<T, ast::BulletList>) {
          for (const auto& item : n.items) w += weight(item);
        } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
          for (const auto& item : n.items) {
            w += weight(item.term);
            for (const auto& d : item.definitions) w += weight(d);
          }
        } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
          const ast::Table& t = *n.table;
          w += weight_of_rows(t.head.rows) + weight_of_rows(t.foot.rows);
          for (const auto& body : t.bodies) w += weight_of_rows(body.head) + weight_of_rows(body.body);
        } else if constexpr (requires { n.content; }) {
          w += weight(n.content);
        }
        return w;
      },
      block.v);
}

// The size of produced content, charged to the evaluation budget's bytes.
std::uint64_t weight(const ast::Inlines& list) {
  return brenk_base::stack::grow([&] {
    std::uint64_t w = 0;
    for (const auto& i : list) w += weight_of(i);
    return w;
  });
}
std::uint64_t weight(const ast::Blocks& list) {
  return brenk_base::stack::grow([&] {
    std::uint64_t w = 0;
    for (const auto& b : list) w += weight_of(b);
    return w;
  });
}

void rewrite_rows(Parser& p, const show::Rule& rule, std::vector<ast::Row>& rows) {
  for (auto& row : rows)
    for (auto& cell : row.cells) p.rewrite_blocks_in(rule, cell.content);
}

void rewrite_caption(Parser& p, const show::Rule& rule, ast::Caption& caption) {
  if (caption.short_caption) p.rewrite_inlines_in(rule, *caption.short_caption);
  p.rewrite_blocks_in(rule, caption.long_caption);
}

// The rule applied inside a block that it does not select.
void rewrite_within(Parser& p, const show::Rule& rule, ast::Block& block) {
  std::visit(
      [&](auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para> || std::is_same_v<T, ast::Header>) {
          p.rewrite_inlines_in(rule, n.content);
        } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
          for (auto& line : n.lines) p.rewrite_inlines_in(rule, line);
        } else if constexpr (std::is_same_v<T, ast::BlockQuote> || std::is_same_v<T, ast::Div>) {
          p.rewrite_blocks_in(rule, n.content);
        } else if constexpr (std::is_same_v<T, ast::OrderedList> || std::is_same_v<T, ast::BulletList>) {
          for (auto& item : n.items) p.rewrite_blocks_in(rule, item);
        } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
          for (auto& item : n.items) {
            p.rewrite_inlines_in(rule, item.term);
            for (auto& d : item.definitions) p.rewrite_blocks_in(rule, d);
          }
        } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
          if (n.table.is_default()) return;
          ast::Table& t = n.table.mut();
          rewrite_caption(p, rule, t.caption);
          rewrite_rows(p, rule, t.head.rows);
          for (auto& body : t.bodies) {
            rewrite_rows(p, rule, body.head);
            rewrite_rows(p, rule, body.body);
          }
          rewrite_rows(p, rule, t.foot.rows);
        } else if constexpr (std::is_same_v<T, ast::Figure>) {
          if (!n.caption.is_default()) rewrite_caption(p, rule, n.caption.mut());
          p.rewrite_blocks_in(rule, n.content);
        }
      },
      block.v);
}

// The rule applied inside an inline that it does not select.
// The inlines that rewrite_inlines_in passes over in runs hold no content to look into.
template <class T>
constexpr bool kHoldsContent = requires(T& n) { n.content; };
static_assert(!kHoldsContent<ast::Math> && !kHoldsContent<ast::Code> && !kHoldsContent<ast::RawInline> &&
              !kHoldsContent<ast::LineBreak> && kHoldsContent<ast::Emph>);

void rewrite_within(Parser& p, const show::Rule& rule, ast::Inline& inl) {
  std::visit(
      [&](auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, ast::Note>) {
          p.rewrite_blocks_in(rule, n.content);
        } else if constexpr (requires { n.content; }) {
          p.rewrite_inlines_in(rule, n.content);
        }
      },
      inl.v);
}

// Raises the shared depth counter for as long as it lives.
class DepthScope {
 public:
  explicit DepthScope(int& depth) : depth_(depth) { ++depth_; }
  ~DepthScope() {
    if (depth_ > 0) --depth_;
  }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;

 private:
  int& depth_;
};

}  // namespace show_detail

std::optional<show::Rule> Parser::show_rule() {
  skip_blanks();
  // A dotted path: an identifier, then `.` and identifier characters while a letter follows the dot.
  const auto read_dotted = [&] {
    std::string path;
    auto take_identifier = [&] {
      while (pos_ < limit() && show_detail::is_identifier_char(chars_[pos_])) {
        brenk_base::utf8::append(path, chars_[pos_]);
        ++pos_;
      }
    };
    take_identifier();
    while (at(pos_) == '.' && show_detail::is_letter(at(pos_ + 1))) {
      path += '.';
      ++pos_;
      take_identifier();
    }
    return path;
  };
  const auto skip_line = [&]() -> std::optional<show::Rule> {
    while (pos_ < limit() && chars_[pos_] != '\n') ++pos_;
    return std::nullopt;
  };
  // The selector.
  std::optional<show::Selector> selector;
  const char32_t first = at(pos_);
  if (first == ':') {
  } else if (first == '"') {
    selector = show::Selector{show::Selector::Text{string_literal()}};
  } else if (show_detail::is_identifier_start(first)) {
    std::string path = read_dotted();
    const bool open = at(pos_) == '(';
    const bool where = path.size() > 6 && path.compare(path.size() - 6, 6, ".where") == 0;
    if (path == "regex" || where) {
      if (!open) return skip_line();
      auto [found, close] = balanced('(', ')');
      if (!found) return skip_line();
      Args args = arguments(pos_ + 1, close);
      pos_ = close + 1;
      if (where) {
        show::Selector::Element element{path.substr(0, path.size() - 6), {}};
        for (auto& a : args)
          if (a.name) element.filters.emplace_back(*a.name, std::move(a.value));
        selector = show::Selector{std::move(element)};
      } else {
        const Value* text = first_positional(args);
        auto pattern = Pattern::regex(text ? Value::as_text(*text) : std::string());
        if (!pattern) return skip_line();
        selector = show::Selector{show::Selector::Regex{std::move(*pattern)}};
      }
    } else {
      selector = show::Selector{show::Selector::Element{std::move(path), {}}};
    }
  } else {
    return skip_line();
  }
  skip_blanks();
  if (at(pos_) != ':') return skip_line();
  ++pos_;
  skip_blanks();

  // The transform, read with a line feed ending the expression.
  const bool saved_newline_stops = newline_stops_;
  newline_stops_ = true;
  show::Transform transform{show::Transform::Set{}};
  const std::size_t transform_start = pos_;
  if (auto params = closure_parameters()) {
    const std::size_t body_start = pos_;
    skip_body();
    transform.v = show::Transform::Closure{Function{std::move(*params), body_start, pos_}};
  } else if (show_detail::is_identifier_start(at(pos_))) {
    std::string path = read_dotted();
    if (path == "none") {
      transform.v = show::Transform::Value{Value()};
    } else if (path == "set") {
      if (code_scope_) {
        // In code the statements go on after the set rule, on its line too.
        skip_blanks();
        read_dotted();
        if (at(pos_) == '(') {
          auto [found, close] = balanced('(', ')');
          pos_ = found ? close + 1 : pos_;
        }
      } else {
        skip_line();
      }
    } else if (at(pos_) == '(' || at(pos_) == '[') {
      // A call, of a user function too: its result is the value (nothing is left unread).
      pos_ = transform_start;
      transform.v = show::Transform::Value{argument_value()};
    } else if (auto f = functions_.find(path); f != functions_.end()) {
      transform.v = show::Transform::Closure{f->second};
    } else {
      transform.v = show::Transform::Name{std::move(path)};
    }
  } else {
    transform.v = show::Transform::Value{argument_value()};
  }
  newline_stops_ = saved_newline_stops;
  return show::Rule{std::move(selector), std::move(transform)};
}

ScopeStart Parser::markup_scope_start() {
  const std::size_t space_start = pos_;
  std::optional<std::size_t> last_line;
  while (pos_ < limit() && show_detail::is_scope_space(chars_[pos_])) {
    if (chars_[pos_] == '\n') last_line = pos_ + 1;
    ++pos_;
  }
  ScopeStart start;
  if (pos_ > space_start) start.separator = last_line ? ast::Inline(ast::SoftBreak{}) : ast::Inline(ast::Space{});
  if (last_line) {
    start.empty = indent_width(*last_line, nullptr) < block_indent_;
    pos_ = *last_line;
  }
  return start;
}

void Parser::open_scope(ast::Block& first, const ScopeStart& start) {
  if (!start.separator) return;
  ast::Inlines* first_inlines = nullptr;
  if (auto* p = first.get_if<ast::Para>()) first_inlines = &p->content;
  else if (auto* q = first.get_if<ast::Plain>()) first_inlines = &q->content;
  if (first_inlines != nullptr) first_inlines->insert(first_inlines->begin(), *start.separator);
}

Value Parser::show_statement() {
  // Whether this rule is a statement of a closure's body whose last value waits for the end of
  // the call (the keyword just read starts the statement).
  const bool in_tail = tail_statement_ != static_cast<std::size_t>(-1) && pos_ == tail_statement_ + 4;
  std::optional<show::Rule> rule = show_rule();
  if (!rule) return Value();

  // In a code block the scope is the rest of the block, read as code: a template's body
  // (`show heading: ...` then `body`) is the value it goes on to give.
  if (code_scope_) {
    // Past the depth limit the rule is dropped and the block goes on without it.
    if (depth_ >= kMaxDepth) return Value();
    const std::size_t end = limit();
    show_detail::DepthScope scope(depth_);
    // A rule that gives its scope back as it is lets the last value wait past it too.
    tail_armed_ = in_tail && leaves_scope(*rule);
    Value rest = code_range(pos_, end);
    pos_ = end;
    return apply_rule(*rule, std::move(rest));
  }

  // The scope: the rest of the blocks at this indentation.
  const ScopeStart start = markup_scope_start();
  ast::Blocks scope;
  if (!start.empty) {
    scope = blocks(block_indent_);
    if (!scope.empty()) open_scope(scope.front(), start);
  }
  return apply_rule(*rule, Value::blocks(std::move(scope)));
}

std::optional<ast::Blocks> Parser::run_show_rule(std::vector<show::RunRule>& rules, std::size_t from,
                                                 std::size_t indent) {
  if (at(pos_) != '#' || depth_ >= kMaxDepth || nesting_ >= kMaxNesting) return std::nullopt;
  // A value the paragraph reader looked ahead for was read as an expression already.
  if (pending_expression_ && pending_expression_->start == pos_) return std::nullopt;
  const std::size_t start = pos_;
  pos_ = start + 1;
  if (read_path() != "show") {
    pos_ = start;
    return std::nullopt;
  }
  pending_expression_.reset();
  include_end_.reset();
  show_detail::DepthScope level(depth_);
  std::optional<show::Rule> rule = show_rule();
  signal_.reset();
  if (!rule) return expression_blocks(Value(), indent);
  const ScopeStart scope = markup_scope_start();
  if (scope.empty) return expression_blocks(apply_rule(*rule, Value::blocks({})), indent);
  rules.push_back(show::RunRule{std::move(*rule), from, scope.separator});
  return ast::Blocks{};
}

void Parser::apply_last_rule(std::vector<show::RunRule>& rules, ast::Blocks& result, std::size_t indent) {
  // A later rule's output is part of an earlier rule's scope: the last rule goes first.
  const auto unchanged = [&](const show::RunRule& rule) {
    return rule.from + 2 <= result.size() && !rule.header && leaves_scope(rule.rule);
  };
  if (unchanged(rules.back())) {
    // The scope comes back as it is (and, being more than one block, is not joined to text
    // after it): only the space after the rule opens it, and nothing is moved. The rules before
    // it with the same scope are applied with it, their spaces put in front in one go.
    const std::size_t from = rules.back().from;
    std::size_t first = rules.size() - 1;
    while (first > 0 && rules[first - 1].from == from && unchanged(rules[first - 1])) --first;
    ast::Inlines* text = nullptr;
    if (auto* p = result[from].get_if<ast::Para>()) text = &p->content;
    else if (auto* q = result[from].get_if<ast::Plain>()) text = &q->content;
    if (text != nullptr) {
      ast::Inlines opened;
      for (std::size_t k = first; k < rules.size(); ++k)
        if (rules[k].separator) opened.push_back(*rules[k].separator);
      if (!opened.empty()) {
        opened.reserve(opened.size() + text->size());
        for (auto& i : *text) opened.push_back(std::move(i));
        *text = std::move(opened);
      }
    }
    rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(first), rules.end());
    return;
  }
  show::RunRule r = std::move(rules.back());
  rules.pop_back();
  const std::size_t from = std::min(r.from, result.size());
  // Moving the scope out and back, and the space put before its first text, are paid for.
  std::size_t front = 0;
  if (from < result.size()) {
    if (const auto* p = result[from].get_if<ast::Para>()) front = p->content.size();
    else if (const auto* q = result[from].get_if<ast::Plain>()) front = q->content.size();
  }
  if (!eval_budget::step(1 + (result.size() - from) + front)) return;
  ast::Blocks scope;
  scope.reserve(result.size() - from);
  for (std::size_t i = from; i < result.size(); ++i) scope.push_back(std::move(result[i]));
  result.resize(from);
  if (!scope.empty()) open_scope(scope.front(), ScopeStart{false, r.separator});
  ast::Blocks out = expression_blocks(apply_rule(r.rule, Value::blocks(std::move(scope))), indent);
  attach_label(result, r.header, out);
  if (result.empty()) result = std::move(out);
  else
    for (auto& b : out) result.push_back(std::move(b));
}

// A set rule gives every element it picks back as it was. Only paragraphs and texts come back
// changed (their edges tidied, a text read as markup again): for any other element the rule
// changes nothing, and the scope need not be walked.
bool Parser::leaves_scope(const show::Rule& rule) {
  if (!std::holds_alternative<show::Transform::Set>(rule.transform.v)) return false;
  if (!rule.selector) return true;
  const auto* element = std::get_if<show::Selector::Element>(&rule.selector->v);
  return element != nullptr && element->name != "par" && element->name != "text";
}

Value Parser::apply_rule(const show::Rule& rule, Value scope) {
  if (leaves_scope(rule)) return scope;
  if (!rule.selector) return substitute(rule.transform, std::move(scope));
  if (auto* blocks = scope.get<BlocksV>()) return Value::blocks(rewrite_blocks(rule, std::move(blocks->blocks)));
  if (auto* inlines = scope.get<InlinesV>()) return Value::inlines(rewrite_inlines(rule, std::move(inlines->inlines)));
  // A text the rest of a code block gives is content as soon as a rule could pick something in it.
  const bool picks_text = !std::holds_alternative<show::Selector::Element>(rule.selector->v) ||
                          std::get<show::Selector::Element>(rule.selector->v).name == "text";
  if (scope.kind() == Value::Kind::Str && picks_text)
    return Value::inlines(rewrite_inlines(rule, Value::into_inlines(std::move(scope))));
  return scope;
}

// Both rewrites work in place until the rule replaces a node: only then is a new list built,
// from the nodes before it on.
ast::Blocks Parser::rewrite_blocks(const show::Rule& rule, ast::Blocks blocks) {
  rewrite_blocks_in(rule, blocks);
  return blocks;
}

ast::Inlines Parser::rewrite_inlines(const show::Rule& rule, ast::Inlines inlines) {
  rewrite_inlines_in(rule, inlines);
  return inlines;
}

void Parser::rewrite_blocks_in(const show::Rule& rule, ast::Blocks& blocks) {
  grow_every(rewrite_depth_, [&] {
    const std::uint64_t kinds = rule.kinds().blocks;
    std::optional<ast::Blocks> out;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      ast::Block& block = blocks[i];
      if (!eval_budget::step()) {
        if (out)
          for (; i < blocks.size(); ++i) out->push_back(std::move(blocks[i]));
        break;
      }
      if (((kinds >> block.v.index()) & 1) != 0 && show::block_selected(*rule.selector, block)) {
        if (!out) {
          out.emplace();
          out->reserve(blocks.size());
          for (std::size_t k = 0; k < i; ++k) out->push_back(std::move(blocks[k]));
        }
        // The block moves into the value the transform is given; a second hold on the same
        // content gives it back untouched if the budget refuses the replacement, and costs a
        // copy only when the transform changes what it was given.
        ast::Blocks one;
        one.push_back(std::move(block));
        Value given = Value::blocks(std::move(one));
        Value kept = given;
        ast::Blocks replacement = Value::into_blocks(substitute(rule.transform, std::move(given)));
        if (eval_budget::charge_bytes(show_detail::weight(replacement))) {
          for (auto& r : replacement) out->push_back(std::move(r));
        } else {
          for (auto& r : kept.get<BlocksV>()->blocks.take()) out->push_back(std::move(r));
        }
        continue;
      }
      show_detail::rewrite_within(*this, rule, block);
      if (out) out->push_back(std::move(block));
    }
    if (out) blocks = std::move(*out);
  });
}

void Parser::rewrite_inlines_in(const show::Rule& rule, ast::Inlines& inlines) {
  grow_every(rewrite_depth_, [&] {
    const show::Selector::Text* literal = nullptr;
    const show::Selector::Regex* pattern = nullptr;
    if (rule.selector) {
      literal = std::get_if<show::Selector::Text>(&rule.selector->v);
      pattern = std::get_if<show::Selector::Regex>(&rule.selector->v);
    }
    const std::uint64_t kinds = rule.kinds().inlines;
    std::optional<ast::Inlines> out;
    // The list from here on is a new one: the inlines before `i` moved into it.
    const auto start_out = [&](std::size_t i) {
      if (out) return;
      out.emplace();
      out->reserve(inlines.size());
      for (std::size_t k = 0; k < i; ++k) out->push_back(std::move(inlines[k]));
    };
    // The replacement of the element at `i`, or the element itself (given back by `restore`) once
    // the budget is spent. One inline for one takes the element's place while no new list is
    // needed yet (a link made a link again, say, in a list of words): the list is not built anew.
    const auto replace = [&](std::size_t i, Value it, auto&& restore) {
      ast::Inlines replacement = Value::into_inlines(substitute(rule.transform, std::move(it)));
      if (!eval_budget::charge_bytes(show_detail::weight(replacement))) {
        start_out(i);
        restore();
        return;
      }
      if (!out && replacement.size() == 1) {
        inlines[i] = std::move(replacement.front());
        return;
      }
      start_out(i);
      for (auto& r : replacement) out->push_back(std::move(r));
    };
    const bool searches = literal != nullptr || pattern != nullptr;
    // Words and spaces the rule can neither pick nor search come back as they are: a run of them
    // takes its steps at once (a step each, as one at a time would).
    constexpr std::uint64_t kPlainBits = show::inline_bits<ast::Str, ast::Space, ast::SoftBreak>();
    const bool skips_plain = !searches && (kinds & kPlainBits) == 0;
    // Formulas, code and breaks hold nothing to rewrite either: those the rule does not pick
    // join the runs.
    constexpr std::uint64_t kLeafBits = show::inline_bits<ast::Math, ast::Code, ast::RawInline, ast::LineBreak>();
    const std::uint64_t run_bits = kPlainBits | (kLeafBits & ~kinds);
    for (std::size_t i = 0; i < inlines.size(); ++i) {
      if (skips_plain) {
        std::size_t j = i;
        while (j < inlines.size() && ((std::uint64_t{1} << inlines[j].v.index()) & run_bits) != 0) ++j;
        if (j > i) {
          if (!eval_budget::step(j - i)) {
            if (out)
              for (; i < inlines.size(); ++i) out->push_back(std::move(inlines[i]));
            break;
          }
          if (out)
            for (; i < j; ++i) out->push_back(std::move(inlines[i]));
          i = j;
          if (i == inlines.size()) break;
        }
      }
      ast::Inline& inl = inlines[i];
      const ast::Str* str = searches ? inl.get_if<ast::Str>() : nullptr;
      const std::uint64_t searched = str != nullptr ? str->text.size() / eval_budget::kSearchBytesPerStep : 0;
      if (!eval_budget::step(1 + searched)) {
        if (out)
          for (; i < inlines.size(); ++i) out->push_back(std::move(inlines[i]));
        break;
      }
      if (((kinds >> inl.v.index()) & 1) != 0) {
        if (auto it = show::inline_selected(*rule.selector, inl)) {
          // A picked element moved into the value is held a second time to be given back
          // untouched if the budget refuses its replacement: a copy only if the transform
          // changes it.
          if (it->get<InlinesV>() != nullptr) {
            Value kept = *it;
            replace(i, std::move(*it), [&] {
              for (auto& r : kept.get<InlinesV>()->inlines.take()) out->push_back(std::move(r));
            });
          } else {
            replace(i, std::move(*it), [&] { out->push_back(std::move(inl)); });
          }
          continue;
        }
      }
      if (auto* s = inl.get_if<ast::Str>(); s != nullptr && searches) {
        auto spans = literal ? show::literal_spans(s->text, literal->text) : show::pattern_spans(pattern->pattern, s->text);
        if (!spans.empty()) {
          start_out(i);
          const std::string text = s->text.str();
          std::size_t previous = 0;
          for (const auto& [start, end] : spans) {
            if (start > previous) out->push_back(ast::Str{text.substr(previous, start - previous)});
            std::string match = text.substr(start, end - start);
            if (eval_budget::exhausted()) {
              out->push_back(ast::Str{std::move(match)});
            } else {
              ast::Inline original(ast::Str{match});
              replace(i, Value::text(std::move(match)), [&] { out->push_back(std::move(original)); });
            }
            previous = end;
          }
          if (previous < text.size()) out->push_back(ast::Str{text.substr(previous)});
          continue;
        }
      }
      // Words and spaces hold nothing a rule could pick inside them.
      if (!inl.is<ast::Str>() && !inl.is<ast::Space>() && !inl.is<ast::SoftBreak>())
        show_detail::rewrite_within(*this, rule, inl);
      if (out) out->push_back(std::move(inl));
    }
    if (out) inlines = std::move(*out);
  });
}

Value Parser::substitute(const show::Transform& transform, Value value) {
  if (depth_ >= kMaxDepth) return value;
  if (!eval_budget::step()) return value;
  show_detail::DepthScope scope(depth_);
  if (const auto* closure = std::get_if<show::Transform::Closure>(&transform.v)) {
    Args args;
    args.push_back(Arg{std::nullopt, std::move(value)});
    return call_bound(closure->function, std::move(args));
  }
  if (const auto* name = std::get_if<show::Transform::Name>(&transform.v)) {
    Args args;
    args.push_back(Arg{std::nullopt, value});
    Value result = call(name->name, std::move(args));
    if (result.is_none()) return value;
    return result;
  }
  if (const auto* fixed = std::get_if<show::Transform::Value>(&transform.v)) {
    // A function computed by the rule (`show: template.with(title: "T")`) is called with the
    // element, as a function written in the rule would be.
    if (const auto* f = fixed->value.get<Func>()) {
      Args args;
      args.push_back(Arg{std::nullopt, std::move(value)});
      return invoke(f->callee, f->bound, std::move(args));
    }
    return fixed->value;
  }
  return value;
}

}  // namespace brenk_readers::typst
