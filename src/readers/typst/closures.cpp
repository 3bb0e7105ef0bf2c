// Typst closures: parameter lists, arrow functions, calls of user functions, and the copy
// budget that every read of a variable is charged against.
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/stack/segment.hpp"
#include "readers/typst/calls.hpp"
#include "readers/typst/parser.hpp"

namespace brenk_readers::typst {

namespace calls_detail {

bool parameter_name_char(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  return is_word_char(c);
}

bool opens(char32_t c) { return c == '(' || c == '[' || c == '{'; }
bool closes(char32_t c) { return c == ')' || c == ']' || c == '}'; }

inline constexpr std::size_t kShortList = 8;  // parameter and argument lists scanned rather than indexed

}  // namespace calls_detail

std::vector<Parameter> Parser::parameters(std::size_t start, std::size_t end) {
  using namespace calls_detail;
  std::size_t stop = std::min(end, limit());
  std::vector<Parameter> out;
  // The end of a comment at i, or i itself: comments between parameters count as white space.
  auto after_comment = [&](std::size_t i, std::size_t to) {
    if (i + 1 >= to || chars_[i] != '/') return i;
    if (chars_[i + 1] == '/') {
      while (i < to && chars_[i] != '\n') ++i;
    } else if (chars_[i + 1] == '*') {
      i = std::min(skip_comment(i), to);
    }
    return i;
  };
  auto skip_space = [&](std::size_t i, std::size_t to) {
    while (i < to) {
      std::size_t next = after_comment(i, to);
      if (next != i) i = next;
      else if (is_white(chars_[i])) ++i;
      else break;
    }
    return i;
  };
  auto piece = [&](std::size_t from, std::size_t to) {
    std::size_t i = skip_space(from, to);
    bool sink = false;
    if (i + 1 < to && chars_[i] == '.' && chars_[i + 1] == '.') {
      sink = true;
      i += 2;
    }
    std::size_t name_start = i;
    while (i < to && parameter_name_char(chars_[i])) ++i;
    if (i == name_start) return;
    Parameter p;
    p.name = slice(name_start, i);
    p.sink = sink;
    i = skip_space(i, to);
    if (i < to && chars_[i] == ':') p.default_range = std::make_pair(i + 1, to);
    out.push_back(std::move(p));
  };
  std::size_t depth = 0, from = start;
  bool in_string = false;
  for (std::size_t i = start; i < stop; ++i) {
    char32_t c = chars_[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (std::size_t next = after_comment(i, stop); next != i) {
      i = next - 1;
      continue;
    }
    if (c == '"') in_string = true;
    else if (opens(c)) ++depth;
    else if (closes(c)) depth = depth > 0 ? depth - 1 : 0;
    else if (c == ',' && depth == 0) {
      piece(from, i);
      from = i + 1;
    }
  }
  if (from < stop) piece(from, stop);
  return out;
}

std::optional<std::vector<Parameter>> Parser::closure_parameters() {
  std::size_t start = pos_;
  std::vector<Parameter> params;
  if (at(pos_) == '(') {
    auto [found, close] = balanced('(', ')');
    if (!found) return std::nullopt;
    // Look for the arrow first: every parenthesized argument comes here, and reading the list
    // of each of many nested groups would cost the square of their depth.
    pos_ = close + 1;
    skip_blanks();
    bool arrow = at(pos_) == '=' && at(pos_ + 1) == '>';
    pos_ = start;
    if (!arrow) return std::nullopt;
    params = parameters(start + 1, close);
    pos_ = close + 1;
  } else {
    // Most operands that start with a name are no closure: look for the arrow before reading it.
    std::size_t i = pos_;
    if (!expr_detail::is_ident_start(at(i))) return std::nullopt;
    while (i < limit() && expr_detail::is_ident_char(chars_[i])) ++i;
    while (i < limit() && is_blank(chars_[i])) ++i;
    if (at(i) != '=' || at(i + 1) != '>') return std::nullopt;
    std::string name = read_identifier();
    if (name.empty()) {
      pos_ = start;
      return std::nullopt;
    }
    params.push_back(Parameter{std::nullopt, std::move(name), false});
  }
  skip_blanks();
  if (at(pos_) == '=' && at(pos_ + 1) == '>') {
    pos_ += 2;
    skip_blanks();
    return params;
  }
  pos_ = start;
  return std::nullopt;
}

std::optional<Function> Parser::closure_argument() {
  using namespace calls_detail;
  auto params = closure_parameters();
  if (!params) return std::nullopt;
  std::size_t body_start = pos_, i = pos_, depth = 0;
  while (i < limit()) {
    char32_t c = chars_[i];
    if (c == '"') {
      ++i;
      while (i < limit() && chars_[i] != '"') i += chars_[i] == '\\' ? 2 : 1;
      if (i < limit()) ++i;
      continue;
    }
    if (opens(c)) {
      ++depth;
    } else if (closes(c)) {
      if (depth == 0) break;
      --depth;
    } else if (c == ',' && depth == 0) {
      break;
    }
    ++i;
  }
  i = std::min(i, limit());
  pos_ = i;
  return Function{std::move(*params), body_start, i};
}

Value Parser::call_bound(const Function& called, Args arguments) {
  if (depth_ > kMaxDepth - 1) return Value::none();
  std::uint64_t body = called.body_end > called.body_start ? called.body_end - called.body_start : 0;
  if (!eval_budget::step(eval_budget::kStepsPerCall + called.parameters.size() + body)) return Value::none();
  // A copy: the body may redefine the function it runs.
  const Function function = called;
  return brenk_base::stack::grow([&] { return run_closure(function, std::move(arguments)); });
}

Value Parser::default_value(std::pair<std::size_t, std::size_t> range) {
  Nesting nesting(nesting_, kMaxNesting);
  if (nesting.too_deep()) return Value::none();
  if (!eval_budget::step(range.second > range.first ? range.second - range.first : 0)) return Value::none();
  std::size_t saved_pos = pos_, saved_end = end_;
  bool saved_newline = newline_stops_;
  // The default's own range: a function from an included file is called from text before it.
  pos_ = range.first;
  end_ = range.second;
  newline_stops_ = false;
  skip_argument_space();
  Value v = argument_value();
  pos_ = saved_pos;
  end_ = saved_end;
  newline_stops_ = saved_newline;
  return v;
}

Value Parser::run_closure(const Function& function, Args arguments) {
  using calls_detail::kShortList;
  // The variables the parameters shadow, as they were before the call (each name once).
  struct Shadowed {
    const std::string* name;
    std::optional<Value> old;
  };
  std::vector<Shadowed> shadowed;
  shadowed.reserve(function.parameters.size());
  std::unordered_set<std::string_view> shadowed_names;  // only for long lists: short ones are scanned
  auto first_time = [&](const std::string& name) {
    if (function.parameters.size() > kShortList) return shadowed_names.insert(name).second;
    for (const auto& s : shadowed)
      if (*s.name == name) return false;
    return true;
  };
  auto bind = [&](const std::string& name, Value v) {
    auto it = variables_.find(name);
    bool first = first_time(name);
    if (it == variables_.end()) {
      if (first) shadowed.push_back(Shadowed{&name, std::nullopt});
      variables_.emplace(name, std::move(v));
      return;
    }
    if (first) shadowed.push_back(Shadowed{&name, std::move(it->second)});
    it->second = std::move(v);
  };

  // The first named argument of each name (indexed only for long lists).
  std::unordered_map<std::string_view, std::size_t> named_index;
  if (arguments.size() > kShortList)
    for (std::size_t i = 0; i < arguments.size(); ++i)
      if (arguments[i].name) named_index.try_emplace(*arguments[i].name, i);
  auto named_at = [&](const std::string& name) -> std::optional<std::size_t> {
    if (arguments.size() > kShortList) {
      auto n = named_index.find(name);
      if (n == named_index.end()) return std::nullopt;
      return n->second;
    }
    for (std::size_t i = 0; i < arguments.size(); ++i)
      if (arguments[i].name && *arguments[i].name == name) return i;
    return std::nullopt;
  };

  std::vector<char> used(arguments.size(), 0);
  std::size_t cursor = 0;
  for (const auto& p : function.parameters) {
    if (p.sink) continue;
    std::optional<Value> v;
    if (auto n = named_at(p.name)) {
      std::size_t i = *n;
      v = used[i] ? arguments[i].value : std::move(arguments[i].value);
      used[i] = 1;
    }
    // A parameter with a default is set by name only: positional arguments go to the others.
    if (!v && !p.default_range) {
      while (cursor < arguments.size() && (arguments[cursor].name || used[cursor])) ++cursor;
      if (cursor < arguments.size()) {
        v = std::move(arguments[cursor].value);
        used[cursor++] = 1;
      }
    }
    if (!v && p.default_range) v = default_value(*p.default_range);
    bind(p.name, v ? std::move(*v) : Value::none());
  }
  for (const auto& p : function.parameters) {
    if (!p.sink) continue;
    Array positional;
    Dict named_rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (used[i]) continue;
      if (arguments[i].name) named_rest.pairs.emplace_back(*arguments[i].name, std::move(arguments[i].value));
      else positional.items.push_back(std::move(arguments[i].value));
    }
    Dict sink;
    sink.pairs.emplace_back("pos", Value(std::move(positional)));
    sink.pairs.emplace_back("named", Value(std::move(named_rest)));
    bind(p.name, Value(std::move(sink)));
    break;
  }

  std::size_t saved_pos = pos_, saved_end = end_;
  bool saved_newline = newline_stops_;
  pos_ = function.body_start;
  end_ = function.body_end;
  newline_stops_ = false;
  ++depth_;
  Value result;
  {
    Nesting nesting(nesting_, kMaxNesting);
    if (!nesting.too_deep()) {
      skip_argument_space();
      tail_armed_ = whole_code_block(pos_);
      result = argument_value();
      tail_armed_ = false;
    }
  }
  if (depth_ > 0) --depth_;
  std::optional<Value> tail = std::exchange(closure_tail_, std::nullopt);
  std::optional<Signal> signal = std::move(signal_);
  signal_.reset();
  if (signal && signal->kind == Signal::Kind::Return) {
    result = std::move(signal->value);
    tail.reset();
  }
  pos_ = saved_pos;
  end_ = saved_end;
  newline_stops_ = saved_newline;

  for (auto& s : shadowed) {
    if (s.old) variables_[*s.name] = std::move(*s.old);
    else variables_.erase(*s.name);
  }
  // The parameters are gone: content the last value shares with them is now its alone.
  if (tail) result = join_values(std::move(result), std::move(*tail));
  return result;
}

std::optional<Value> Parser::bound_copy(const std::string& name) {
  const auto& variables = variables_;  // a read: nothing to log
  auto it = variables.find(name);
  if (it == variables.end()) return std::nullopt;
  if (!charge_copy(it->second)) return Value::none();
  return it->second;
}

bool Parser::charge_copy(const Value& value) {
  if (eval_budget::exhausted()) return false;
  // Content shared between copies keeps its weight: each read of it costs the same, and only
  // the first walks it. A weight past the budget is a bound only, and is not kept.
  // The same walk counts the content's tree items, so that joining it later need not walk it.
  std::optional<std::uint32_t> known;
  if (const auto* b = value.get<BlocksV>()) known = b->blocks.weight();
  else if (const auto* i = value.get<InlinesV>()) known = i->inlines.weight();
  std::optional<std::uint64_t> items;
  std::uint32_t weight = known ? *known : weigh_content(value, copy_budget_, items);
  if (!known && weight <= copy_budget_) {
    if (const auto* b = value.get<BlocksV>()) {
      b->blocks.keep_weight(weight);
      if (items && !b->blocks.items()) b->blocks.keep_items(*items);
    } else if (const auto* i = value.get<InlinesV>()) {
      i->inlines.keep_weight(weight);
      if (items && !i->inlines.items()) i->inlines.keep_items(*items);
    }
  }
  if (weight > copy_budget_) {
    copy_budget_ = 0;
    copy_refused_ = true;
    return false;
  }
  copy_budget_ -= weight;
  return true;
}

}  // namespace brenk_readers::typst
