// Typst statements and control flow: code blocks and their scoping, let, assignments, set,
// if/else chains, while and for loops, and context expressions.
#include <unicode/uchar.h>

#include "readers/typst/builtins.hpp"
#include "readers/typst/eval_budget.hpp"
#include "readers/typst/operators.hpp"
#include "readers/typst/parser.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::typst {

namespace statements_detail {

// Evaluates statements straight from the characters: the methods move `pos_` through `chars_`,
// with `end_` narrowing what is visible, and a loop re-reads the same body range each round.
// `code_range` is the centre; it runs the statements of a block in turn, joins their values and
// undoes the block's own `let`s on leaving. Bindings live in `variables_`, whose write logs tell
// `while_loop` whether a round changed anything. A pending `signal_` ends each enclosing block
// until a loop consumes it or, for kinds a loop does not handle, passes it on. Code that narrows
// the range or jumps elsewhere must put `pos_` and `end_` back.
constexpr std::size_t kMaxRounds = std::size_t{1} << 20;  // rounds of one loop

bool is_path_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}
// No underscore here, unlike at the start of a path: `a._b` is read as the path `a`, and the dot
// is left for the caller.
bool is_path_segment_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}
// Hyphens and digits continue a name, so `top-1` is one name and not a subtraction.
bool is_path_char(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  return is_word_char(c);
}


ast::MetaValue meta_inlines(ast::Inlines inlines) {
  ast::MetaValue m;
  m.v.emplace<ast::MetaValue::kInlines>(std::move(inlines));
  return m;
}

}  // namespace statements_detail


// ---- the variables and their write logs ----------------------------------------------------

void Variables::note(const std::string& key) {
  // Without an open log nobody will ask about changes, so nothing is recorded.
  if (logs_.empty()) return;
  auto& log = logs_.back();
  // The first write wins: the log must hold the value from before the log's span, not one written
  // during it.
  if (log.count(key)) return;
  auto it = map_.find(key);
  if (it == map_.end()) {
    // The name had no value yet; an entry without `before` says so.
    log.emplace(key, Logged{});
    return;
  }
  // A log only tells whether a `while` round changed anything. A value past a small size is
  // not copied (a loop that grows a collection would copy it every round): it is unknown, and a
  // round that touched it counts as changed. Log copies also have an allowance of their own, as
  // large as the evaluation's byte budget, so that a runaway loop stops copying.
  if (!allowance_) allowance_ = eval_budget::current ? eval_budget::current->bytes.left() : UINT64_MAX;
  std::uint64_t weight = value_bytes(it->second, std::min(*allowance_, kMaxLogged));
  if (weight > kMaxLogged || weight > *allowance_) {
    // A value that does not fit uses up the rest of the allowance, so the copying stops there
    // instead of going on with smaller values.
    if (weight > *allowance_) *allowance_ = 0;
    log.emplace(key, Logged{std::nullopt, false});
    return;
  }
  *allowance_ -= weight;
  log.emplace(key, Logged{it->second, true});
}

// Names from both maps are noted, because one that vanishes and one that appears are both changes.
// This has to come before the map is replaced, since `note` reads the old values from it.
Variables& Variables::assign(Map map) {
  for (const auto& entry : map_) note(entry.first);
  for (const auto& entry : map) note(entry.first);
  map_ = std::move(map);
  return *this;
}

// Needs an open log; each call pairs with an earlier `open_log`.
Variables::Log Variables::close_log() {
  Log top = std::move(logs_.back());
  logs_.pop_back();
  return top;
}

// `note` writes only to the innermost log, so an enclosing loop would miss the inner loop's writes
// without this. `try_emplace` keeps the parent's own entry, which is the older one: if the outer
// log holds x = 1 and the inner one x = 2, 1 stays.
void Variables::merge_log(Log log) {
  if (logs_.empty()) return;
  auto& parent = logs_.back();
  for (auto& [k, v] : log) parent.try_emplace(k, std::move(v));
}

// A value that was too large to copy cannot be restored, so the name keeps what it has now. A name
// that did not exist before is erased.
void Variables::put_back(const std::string& key, const Logged& logged) {
  if (!logged.known) return;
  if (logged.before) map_.insert_or_assign(key, *logged.before);
  else map_.erase(key);
}

// Values are compared, not writes: a round that sets x from 3 to 4 and back to 3 counts as
// unchanged, and so does a name created and removed again. An unknown entry counts as changed,
// because nothing is left to compare.
bool Variables::unchanged_since(const Log& log) const {
  for (const auto& [k, logged] : log) {
    if (!logged.known) return false;
    auto it = map_.find(k);
    if (it == map_.end()) {
      if (logged.before) return false;
    } else if (!logged.before || !(*logged.before == it->second)) {
      return false;
    }
  }
  return true;
}

// ---- small readers ---------------------------------------------------------------------------

std::string Parser::read_path() {
  std::string out;
  // An empty result means that no name starts here, and the position has not moved.
  if (!statements_detail::is_path_start(at(pos_))) return out;
  const std::size_t lim = limit();
  // Names are nearly always ASCII: those characters are narrowed into a small buffer and go in
  // together.
  const auto take_run = [&] {
    char buf[32];
    std::size_t m = 0;
    for (; pos_ < lim; ++pos_) {
      const char32_t c = chars_[pos_];
      if (c < 0x80) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
          break;
        if (m == sizeof buf) {
          out.append(buf, m);
          m = 0;
        }
        buf[m++] = static_cast<char>(c);
      } else {
        if (!statements_detail::is_path_char(c)) break;
        // The buffered ASCII goes in first, or the wide character would land ahead of the letters
        // before it.
        out.append(buf, m);
        m = 0;
        brenk_base::utf8::append(out, c);
      }
    }
    out.append(buf, m);
  };
  take_run();
  // A dot is taken only if a letter follows, so `math.equation` is one path while the dot in `a.`
  // or `a..b` stays unread.
  while (at(pos_) == '.' && statements_detail::is_path_segment_start(at(pos_ + 1))) {
    out.push_back('.');
    ++pos_;
    take_run();
  }
  return out;
}

// Only looks, without moving. The closing brackets count because they belong to whatever construct
// encloses the statement.
bool Parser::ends_statement() {
  if (at_end()) return true;
  char32_t c = chars_[pos_];
  return c == '\n' || c == ')' || c == ';' || c == ']' || c == '}';
}

// From the position to the first `[` or `{` outside parentheses, or to a line feed.
std::pair<std::size_t, std::size_t> Parser::condition_span() {
  std::size_t start = pos_;
  while (pos_ < limit()) {
    char32_t c = chars_[pos_];
    if (c == '[' || c == '{' || c == '\n') break;
    if (c == '(') {
      // A matched group is jumped as a whole, so a line feed or brace inside parentheses does not
      // end the condition. An unmatched `(` is passed like any other character.
      if (auto close = matching(pos_, '(', ')')) {
        pos_ = *close + 1;
        continue;
      }
    }
    ++pos_;
  }
  // The position stays at the end of the span, which is where callers look for the bracket that
  // opens the body.
  return {start, pos_};
}

// Evaluates a span found earlier and leaves the position untouched, so `while_loop` can call it
// every round with the same bounds. The minimum with `end_` keeps the span from reaching beyond
// the enclosing range.
Value Parser::condition_value(std::size_t start, std::size_t end) {
  std::size_t saved_pos = pos_;
  std::size_t saved_end = end_;
  pos_ = start;
  end_ = std::min(end, end_);
  skip_argument_space();
  Value v = argument_value();
  end_ = saved_end;
  pos_ = saved_pos;
  return v;
}

// Passes over a body without evaluating it. `let_statement` stores the positions before and after
// this call as a function's body, so where it stops decides what the function contains.
void Parser::skip_body() {
  char32_t c = at(pos_);
  if (c == '[' || c == '{') {
    if (auto close = body_close(pos_)) {
      pos_ = *close + 1;
    } else {
      while (pos_ < limit() && chars_[pos_] != '\n') ++pos_;
    }
    return;
  }
  // A line feed or `;` ends the body only outside brackets: a call whose arguments run over
  // several lines (`box(\n  fill: gray,\n)[...]`) is one body. A bracket without its partner
  // leaves the body to end at the line.
  while (pos_ < limit()) {
    c = chars_[pos_];
    if (c == '\n' || c == ';') return;
    if (c == '"') {
      // Brackets, semicolons and line feeds inside a string do not count. A backslash takes the
      // next character with it, so `\"` does not close the string; that step can overshoot the
      // limit, hence the minimum below.
      ++pos_;
      while (pos_ < limit() && chars_[pos_] != '"') pos_ += chars_[pos_] == '\\' ? 2 : 1;
      pos_ = std::min(pos_ + 1, limit());
      continue;
    }
    // A closing bracket met here was opened before the body, so it is left for the enclosing
    // construct.
    if (c == ')' || c == ']' || c == '}') return;
    if (c == '(' || c == '[' || c == '{') {
      auto close = c == '(' ? matching(pos_, '(', ')') : body_close(pos_);
      if (!close) {
        while (pos_ < limit() && chars_[pos_] != '\n') ++pos_;
        return;
      }
      pos_ = *close + 1;
      continue;
    }
    ++pos_;
  }
}

// ---- bodies and code blocks ------------------------------------------------------------------

// The closing bracket of a body at the position: markup bodies match as content blocks do.
std::optional<std::size_t> Parser::body_close(std::size_t open) {
  if (at(open) == '[') return balanced(open);
  if (at(open) == '{') return matching(open, '{', '}');
  return std::nullopt;
}

Value Parser::run_padded_body(std::pair<std::size_t, std::size_t> body, bool code_body) {
  if (code_body) return code_range(body.first, body.second);
  // A markup body is read as the content block it is, edges kept.
  std::size_t saved = pos_;
  // `body.first` lies just after the `[`, and `content_block` has to start on the bracket itself.
  // The position is restored afterwards; the loops rely on that when they run the same body again.
  pos_ = body.first - 1;
  ast::Blocks blocks = content_block();
  pos_ = saved;
  return Value::blocks(std::move(blocks));
}

Value Parser::run_body(char32_t open, std::size_t open_pos, std::size_t close_pos) {
  // The range handed on excludes both brackets; the opening one decides between code and markup.
  return run_padded_body({open_pos + 1, close_pos}, open == '{');
}

Value Parser::code_block() {
  auto close = matching(pos_, '{', '}');
  if (!close) {
    // Without a partner only the brace is passed, so the caller still makes progress and the text
    // after it is read normally.
    ++pos_;
    return {};
  }
  Value v = code_range(pos_ + 1, *close);
  pos_ = *close + 1;
  return v;
}

// Tells whether only blanks and semicolons remain in the range. It is a pure lookahead: the
// position is put back even when the answer is yes.
bool Parser::ends_range_after_statement() {
  const std::size_t saved = pos_;
  skip_argument_space();
  while (at(pos_) == ';') {
    ++pos_;
    skip_argument_space();
  }
  const bool ends = at_end();
  pos_ = saved;
  return ends;
}

// True for `{ a }` followed by nothing but blanks, false for `{ a } + b`, where the block is just
// the first operand. The position does not move.
bool Parser::whole_code_block(std::size_t from) {
  if (at(from) != '{') return false;
  const auto close = matching(from, '{', '}');
  if (!close) return false;
  const std::size_t saved = pos_;
  pos_ = *close + 1;
  skip_argument_space();
  const bool whole = at_end();
  pos_ = saved;
  return whole;
}

// An entry without a value marks a name that the block introduced, so it is removed; the others
// get their earlier value back.
void Parser::restore_bindings(Shadowed shadowed) {
  for (auto& [name, before] : shadowed) {
    if (before) variables_.insert_or_assign(name, std::move(*before));
    else variables_.erase(name);
  }
}

Value Parser::code_range(std::size_t start, std::size_t end) {
  const std::size_t saved_pos = pos_;
  const std::size_t saved_end = end_;
  const bool saved_flag = newline_stops_;
  // Inside braces a line feed must not cut an expression short, even when the block sits in a
  // `let` value that stops at line ends.
  newline_stops_ = false;
  const bool saved_code_scope = code_scope_;
  code_scope_ = true;
  // What the block's own `let`s replace is kept aside (moved, not copied) and put back at its
  // end; writes to outer variables stay.
  std::optional<Shadowed> outer_shadowed = std::exchange(block_shadowed_, Shadowed{});
  // The flag is taken and cleared at once, so only this block may hand over its tail; blocks
  // nested in it find it unset.
  const bool defers = std::exchange(tail_armed_, false);
  const std::size_t outer_tail_statement = std::exchange(tail_statement_, static_cast<std::size_t>(-1));
  pos_ = start;
  end_ = std::min(end, end_);
  Value result;
  while (true) {
    skip_argument_space();
    while (at(pos_) == ';') {
      ++pos_;
      skip_argument_space();
    }
    if (at_end()) break;
    // A spent budget ends the block with the value gathered so far.
    if (!eval_budget::step()) break;
    const std::size_t statement_start = pos_;
    // A rule that takes the rest of the block as its scope gives the block's value only when
    // nothing came before it.
    if (defers) tail_statement_ = result.is_none() ? statement_start : static_cast<std::size_t>(-1);
    Value v;
    bool assigned = false;
    // Tries the statement as an assignment first. That works only for a name that is already
    // bound; otherwise the position goes back to `statement_start` and the same text is read as an
    // expression.
    std::string name = read_path();
    if (!name.empty() && variables_.contains(name)) {
      skip_argument_space();
      char32_t c = at(pos_);
      char op = 0;
      bool assignment = false;
      // The second test keeps `x == 1` a comparison.
      if (c == '=' && at(pos_ + 1) != '=') {
        assignment = true;
        ++pos_;
      } else if ((c == '+' || c == '-' || c == '*' || c == '/') && at(pos_ + 1) == '=') {
        assignment = true;
        op = static_cast<char>(c);
        pos_ += 2;
      }
      if (assignment) {
        skip_argument_space();
        Value value = argument_value();
        // Looked up after the right-hand side has run, because evaluating it may itself change the
        // variables.
        Value& slot = variables_[name];
        // The old value is replaced, so a compound assignment takes it instead of a copy.
        if (op != 0) value = combine(std::move(slot), std::move(value), op);
        slot = std::move(value);
        assigned = true;
      }
    }
    if (!assigned) {
      pos_ = statement_start;
      v = argument_value();
    }
    // Holds for the last statement of a closure's block when no signal is pending and no tail is
    // stored yet. The block then returns only what came before it.
    if (defers && !signal_ && !closure_tail_ && ends_range_after_statement()) {
      closure_tail_ = std::move(v);  // joined by the closure once its parameters are gone
      break;
    }
    result = join_values(std::move(result), std::move(v));
    // The rest of the block is not read. The signal stays set, so the enclosing blocks stop as
    // well until a loop deals with it.
    if (signal_) break;
    // A statement that consumed nothing would be read again forever, so one character is dropped.
    if (pos_ == statement_start && pos_ < limit()) ++pos_;
  }
  pos_ = saved_pos;
  end_ = saved_end;
  newline_stops_ = saved_flag;
  code_scope_ = saved_code_scope;
  tail_statement_ = outer_tail_statement;
  // The loop has no `return`, so its exits all pass through this restoring code. With x = 1
  // outside, `{ let x = 2; x = 3 }` leaves x at 1, whereas `{ x = 3 }` leaves it at 3.
  Shadowed shadowed = std::move(*block_shadowed_);
  block_shadowed_ = std::move(outer_shadowed);
  restore_bindings(std::move(shadowed));
  return result;
}

// ---- let and set -------------------------------------------------------------------------------

Value Parser::let_statement() {
  skip_blanks();
  std::string name = read_path();
  skip_blanks();
  char32_t c = at(pos_);
  if (c == '=') {
    ++pos_;
    skip_blanks();
    // Remembered because the attempt to read closure parameters may move the position; if there
    // are none, the value is read from here.
    const std::size_t head = pos_;
    if (auto params = closure_parameters()) {
      std::size_t body_start = pos_;
      skip_body();
      // The function keeps its parameters and the range of its body; nothing in the body is
      // evaluated at this point.
      if (!name.empty()) functions_[name] = Function{std::move(*params), body_start, pos_};
    } else {
      pos_ = head;
      const bool saved_flag = newline_stops_;
      // The value of a `let` ends with its line. `code_range` lifts this again inside braces.
      newline_stops_ = true;
      // Evaluated before the name is bound, so `let x = x + 1` reads the earlier x.
      Value v = argument_value();
      newline_stops_ = saved_flag;
      if (!name.empty()) {
        // Only the first `let` of a name in a block saves the old value. A second one would save
        // the block's own value and leak it out at the end.
        if (block_shadowed_ && !block_shadowed_->count(name)) {
          std::optional<Value> before;
          // Moving out is fine here, as the slot is overwritten just below.
          if (auto it = variables_.find(name); it != variables_.end()) before = std::move(it->second);
          block_shadowed_->emplace(name, std::move(before));
        }
        variables_[name] = std::move(v);
      }
    }
  } else if (c == '(') {
    auto to_line_end = [&] {
      while (pos_ < limit() && chars_[pos_] != '\n') ++pos_;
    };
    // The `let f(a, b) = ...` form. If the parentheses or the `=` do not work out, the rest of the
    // line is skipped and nothing is defined.
    if (auto close = matching(pos_, '(', ')')) {
      std::vector<Parameter> params = parameters(pos_ + 1, *close);
      pos_ = *close + 1;
      skip_blanks();
      if (at(pos_) == '=') {
        ++pos_;
        skip_blanks();
        std::size_t body_start = pos_;
        skip_body();
        if (!name.empty()) functions_[name] = Function{std::move(params), body_start, pos_};
      } else {
        to_line_end();
      }
    } else {
      to_line_end();
    }
  }
  if (at(pos_) == ';') {
    ++pos_;
    statement_end_ = pos_;
  }
  return {};
}

void Parser::set_document(const Args& arguments) {
  for (const auto& a : arguments) {
    if (!a.name) continue;
    const std::string& key = *a.name;
    if (key == "title" || key == "date") {
      ast::Inlines inl = Value::into_inlines(a.value);
      // Empty content does not replace a title or date set earlier.
      if (!inl.empty()) metadata_[key] = statements_detail::meta_inlines(std::move(inl));
    } else if (key == "author" || key == "keywords") {
      std::vector<Value> items;
      if (const auto* arr = a.value.get<typst::Array>()) items = arr->items;
      else items.push_back(a.value);
      ast::MetaList list;
      for (auto& item : items) {
        ast::Inlines inl = Value::into_inlines(std::move(item));
        if (!inl.empty()) list.push_back(statements_detail::meta_inlines(std::move(inl)));
      }
      if (!list.empty()) {
        ast::MetaValue m;
        m.v.emplace<ast::MetaValue::kList>(std::move(list));
        metadata_[key] = std::move(m);
      }
    }
  }
}

Value Parser::set_statement() {
  skip_blanks();
  std::string element = read_path();
  if (at(pos_) != '(') return {};
  auto close = matching(pos_, '(', ')');
  if (!close) return {};
  // Arguments are read before the element is looked at, so the position ends after the `)` for
  // elements that have no effect here too.
  Args args = arguments(pos_ + 1, *close);
  pos_ = *close + 1;
  if (element == "enum") enumeration_ = enumeration_from(args, enumeration_);
  else if (element == "document") set_document(args);
  return {};
}

// ---- conditionals and loops --------------------------------------------------------------------

Value Parser::conditional() {
  Value result;
  // Once a link has matched, later conditions and bodies are passed over unevaluated, but their
  // brackets are still walked so that the position ends after the chain. In `if false {1} else if
  // true {2} else {3}` the second round gives 2 and the last body is only skipped.
  bool matched = false;
  std::size_t after_body = pos_;
  // One link of the chain per round: `else if` continues here instead of recursing.
  while (true) {
    auto [span_start, span_end] = condition_span();
    char32_t open = at(pos_);
    if (open != '[' && open != '{') return result;
    auto close = body_close(pos_);
    if (!close) return result;
    std::size_t open_pos = pos_;
    if (!matched && eval_budget::step()) {
      Value condition = condition_value(span_start, span_end);
      pos_ = *close + 1;
      if (is_truthy(condition)) {
        result = run_body(open, open_pos, *close);
        matched = true;
      }
    }
    pos_ = *close + 1;
    // Kept from before the blanks, so that they are handed back when no `else` follows, or when
    // its body is absent or unclosed.
    after_body = pos_;
    skip_blanks();
    if (!(at(pos_) == 'e' && at(pos_ + 1) == 'l' && at(pos_ + 2) == 's' && at(pos_ + 3) == 'e')) break;
    pos_ += 4;
    skip_blanks();
    if (at(pos_) == 'i' && at(pos_ + 1) == 'f') {
      pos_ += 2;
      continue;
    }
    open = at(pos_);
    if (open == '[' || open == '{') {
      if (auto else_close = body_close(pos_)) {
        if (!matched) result = run_body(open, pos_, *else_close);
        pos_ = *else_close + 1;
        return result;
      }
    }
    break;
  }
  pos_ = after_body;
  return result;
}

Value Parser::while_loop() {
  auto [span_start, span_end] = condition_span();
  char32_t open = at(pos_);
  if (open != '[' && open != '{') return {};
  auto close = body_close(pos_);
  if (!close) return {};
  const std::size_t open_pos = pos_;
  Value result;
  for (std::size_t round = 0; round < statements_detail::kMaxRounds; ++round) {
    if (!eval_budget::step(eval_budget::kStepsPerRound)) break;
    // Re-read from its text each round, so it sees what the previous round wrote.
    if (!is_truthy(condition_value(span_start, span_end))) break;
    // Opened after the condition has run, so the log covers the writes of the body alone.
    variables_.open_log();
    Value v = run_body(open, open_pos, *close);
    result = join_values(std::move(result), std::move(v));
    Variables::Log log = variables_.close_log();
    // A round that changed no variable would repeat itself, so the loop ends there: `while true {
    // [a] }` gives its content once. With x at 0, `while x < 3 { x += 1 }` changes x in three
    // rounds and stops at the fourth test.
    bool unchanged = variables_.unchanged_since(log);
    // Comes after the comparison because it moves the log away.
    variables_.merge_log(std::move(log));
    bool stop = false;
    if (signal_) {
      if (signal_->kind == Signal::Kind::Continue) {
        signal_.reset();
      } else {
        // A break is used up by this loop. Any other signal that gets here stays set and goes on
        // ending the enclosing blocks.
        if (signal_->kind == Signal::Kind::Break) signal_.reset();
        stop = true;
      }
    }
    if (stop || unchanged) break;
  }
  // However the loop ended, even with no round run, reading goes on after the body.
  pos_ = *close + 1;
  return result;
}

Value Parser::for_loop() {
  skip_blanks();
  std::vector<std::string> names;
  if (at(pos_) == '(') {
    if (auto close = matching(pos_, '(', ')')) {
      std::string text = slice(pos_ + 1, *close);
      std::size_t from = 0;
      // `from` becomes one past the end after the last piece, which stops the loop. Pieces that
      // are blank are dropped, so `(a, b,)` gives two names.
      while (from <= text.size()) {
        std::size_t comma = text.find(',', from);
        if (comma == std::string::npos) comma = text.size();
        std::string piece = text.substr(from, comma - from);
        std::size_t a = piece.find_first_not_of(" \t\n\r");
        std::size_t b = piece.find_last_not_of(" \t\n\r");
        if (a != std::string::npos) names.push_back(piece.substr(a, b - a + 1));
        from = comma + 1;
      }
      pos_ = *close + 1;
    } else {
      ++pos_;
    }
  } else {
    names.push_back(read_path());
  }
  skip_blanks();
  // Skips whatever is left before the body and returns the positions of its two brackets, or
  // nothing if there is no closed body.
  auto body_after_span = [&]() -> std::optional<std::pair<std::size_t, std::size_t>> {
    condition_span();
    char32_t open = at(pos_);
    if (open != '[' && open != '{') return std::nullopt;
    auto close = body_close(pos_);
    if (!close) return std::nullopt;
    return std::pair<std::size_t, std::size_t>{pos_, *close};
  };
  // Without `in` there is nothing to iterate, but the body is still passed so that it is not read
  // as ordinary content.
  if (!(at(pos_) == 'i' && at(pos_ + 1) == 'n')) {
    if (auto body = body_after_span()) pos_ = body->second + 1;
    return {};
  }
  pos_ += 2;
  skip_argument_space();
  // Evaluated once, before the first round; writes in the body do not change which items are
  // visited.
  Value iterable = argument_value();
  auto body = body_after_span();
  if (!body) return {};
  const char32_t open = chars_[body->first];
  std::vector<Value> items;
  if (auto* arr = iterable.get<typst::Array>()) items = std::move(arr->items);  // no copy of a fresh array
  else items = iteration_values(iterable);
  // Every item the iterable produced was work: a loop pays for its items before its rounds.
  if (!eval_budget::step(items.size())) items.clear();
  Value result;
  std::size_t rounds = 0;
  for (auto& item : items) {
    if (rounds++ >= statements_detail::kMaxRounds || !eval_budget::step(eval_budget::kStepsPerRound)) break;
    // A single name takes the whole item, even when that item is an array.
    if (names.size() == 1) {
      if (!names[0].empty()) variables_[names[0]] = std::move(item);
    } else if (auto* arr = item.get<typst::Array>()) {
      // Several names take the elements by position. With `(k, v)` and the item (1, 2, 3), k is 1,
      // v is 2 and the 3 is ignored; a name beyond the end of a shorter item is not written.
      for (std::size_t k = 0; k < names.size() && k < arr->items.size(); ++k) variables_[names[k]] = std::move(arr->items[k]);
    } else if (!names.empty()) {
      // An item that is not an array cannot be spread, so only the first name receives it.
      variables_[names[0]] = std::move(item);
    }
    Value v = run_body(open, body->first, body->second);
    result = join_values(std::move(result), std::move(v));
    // Signals are handled as in `while_loop`: continue goes on with the next item, break ends
    // here, and other kinds travel on.
    if (signal_) {
      if (signal_->kind == Signal::Kind::Continue) {
        signal_.reset();
      } else {
        if (signal_->kind == Signal::Kind::Break) signal_.reset();
        break;
      }
    }
  }
  pos_ = body->second + 1;
  return result;
}

Value Parser::context_expression() {
  skip_blanks();
  Value v = primary_expression();
  v = method_chain(std::move(v), std::nullopt);
  while (true) {
    // The blanks belong to the expression only if an operator follows, so the position returns to
    // before them otherwise.
    std::size_t saved = pos_;
    skip_blanks();
    char32_t c = at(pos_);
    if (c != '*' && c != '+' && c != '-' && c != '/') {
      pos_ = saved;
      return v;
    }
    ++pos_;
    skip_blanks();
    Value next = primary_expression();
    next = method_chain(std::move(next), std::nullopt);
    // The result so far becomes the left operand of the next operator, so operators are applied in
    // the order they are read.
    v = combine(std::move(v), std::move(next), static_cast<char>(c));
  }
}

}  // namespace brenk_readers::typst
