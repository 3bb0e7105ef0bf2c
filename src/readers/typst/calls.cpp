// Typst method chains, argument lists and calls: calls by name, function values and the
// methods that call back into the evaluator.
#include <algorithm>

#include <unicode/uchar.h>

#include "base/stack/segment.hpp"
#include "readers/typst/builtins.hpp"
#include "readers/typst/eval_budget.hpp"
#include "readers/typst/calls.hpp"
#include "readers/typst/methods.hpp"
#include "readers/typst/operators.hpp"
#include "readers/typst/parser.hpp"

namespace brenk_readers::typst {

namespace calls_detail {

// Scans a possible argument name for Parser::arguments. A digit or `-` may stand anywhere in it,
// even first, because the caller accepts the name only when a `:` directly follows.
bool argument_name_char(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  return is_word_char(c);
}

// A `.` continues a chain only before a letter or `_`.
bool link_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// Counts `which` from 0 over the unnamed arguments: in `(step: 2, 5, 6)` position 1 gives 6. Too
// few positional arguments give none, which apply later answers with none when a function was
// expected.
Value first_positional_value(const Args& arguments, std::size_t which) {
  for (const auto& a : arguments) {
    if (a.name) continue;
    if (which == 0) return a.value;
    --which;
  }
  return Value::none();
}

// Built with push_back because the elements of a braced initializer list are const and would be
// copied instead of moved.
std::vector<Value> values_of(Value a) {
  std::vector<Value> out;
  out.push_back(std::move(a));
  return out;
}

std::vector<Value> values_of(Value a, Value b) {
  std::vector<Value> out;
  out.reserve(2);
  out.push_back(std::move(a));
  out.push_back(std::move(b));
  return out;
}

// Names the array methods that call_method runs itself because they call back into the evaluator.
// A name added here needs its own branch there, or it falls into the shared search loop and is
// treated like `any`.
bool higher_order(const std::string& name) {
  return name == "map" || name == "filter" || name == "find" || name == "position" || name == "any" ||
         name == "all" || name == "fold" || name == "sorted";
}

// A stable merge sort of indices by their keys: safe with an ordering that is not transitive
// (numbers against texts), which the standard sorts are not.
std::vector<std::size_t> stable_order(const std::vector<Value>& keys) {
  // Bottom-up merge sort: runs of 1, 2, 4 and so on are merged from `a` into `b`. Keys 3, 1, 2
  // give the indices 1, 0, 2 after the first pass and 1, 2, 0 after the second.
  std::size_t n = keys.size();
  std::vector<std::size_t> a(n), b(n);
  for (std::size_t i = 0; i < n; ++i) a[i] = i;
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        // The right run goes first only when its key is strictly less. Equal and unordered keys
        // take the left one, which keeps the sort stable and lets every merge finish whatever
        // `order` answers.
        if (order(keys[a[j]], keys[a[i]]) == std::partial_ordering::less) b[k++] = a[j++];
        else b[k++] = a[i++];
      }
      while (i < mid) b[k++] = a[i++];
      while (j < hi) b[k++] = a[j++];
    }
    a.swap(b);
  }
  return a;
}

}  // namespace calls_detail

// An array becomes positional arguments and a dictionary becomes named ones, in their stored
// order; a value of another kind becomes a single positional argument. The value is owned here, so
// its items are moved out.
Args spread_arguments(Value value) {
  Args out;
  if (auto* array = value.get<Array>()) {
    out.reserve(array->items.size());
    for (auto& item : array->items) out.push_back(Arg{std::nullopt, std::move(item)});
  } else if (auto* dict = value.get<Dict>()) {
    out.reserve(dict->pairs.size());
    for (auto& [key, item] : dict->pairs) out.push_back(Arg{std::move(key), std::move(item)});
  } else {
    out.push_back(Arg{std::nullopt, std::move(value)});
  }
  return out;
}

Args Parser::arguments(std::size_t start, std::size_t end, bool string_keys) {
  using namespace calls_detail;
  // The list is read by pointing the parser's own cursor at [start, end), so these three members
  // must be put back before returning. The cursor therefore ends where it began, and callers step
  // past the closing parenthesis themselves.
  std::size_t saved_pos = pos_, saved_end = end_;
  bool saved_newline = newline_stops_;
  Nesting nesting(nesting_, kMaxNesting);
  Args out;
  // Returns before any of the saved members is changed, so there is nothing to restore; the
  // destructor of `nesting` takes the count back.
  if (nesting.too_deep()) return out;
  newline_stops_ = false;
  pos_ = start;
  // Never reaches beyond the limit already in force, so a nested list cannot read past the one
  // around it.
  end_ = std::min(end, end_);
  brenk_base::stack::grow([&] {
    skip_argument_space();
    while (!at_end()) {
      if (at(pos_) == '.' && at(pos_ + 1) == '.') {
        pos_ += 2;
        Value v;
        if (auto f = closure_argument()) v = Func{std::move(*f), {}};
        else v = disjunction();
        if (v.kind() == Value::Kind::Array || v.kind() == Value::Kind::Dict) {
          for (auto& a : spread_arguments(std::move(v))) out.push_back(std::move(a));
        } else {
          out.push_back(Arg{std::nullopt, std::move(v)});
        }
      } else {
        std::optional<std::string> name;
        // Looks ahead without moving the cursor. In `step: 2` the scan stops at the colon and
        // "step" becomes the name; in `x + 1` it stops at the space, and the same text is then
        // read as an expression.
        std::size_t i = pos_;
        while (i < limit() && argument_name_char(chars_[i])) ++i;
        if (i > pos_ && at(i) == ':') {
          name = slice(pos_, i);
          pos_ = i + 1;
          skip_argument_space();
        } else if (string_keys && at(pos_) == '"') {
          // A dictionary key written as a string: `("a b": 1)`.
          std::size_t start = pos_;
          std::string key = string_literal();
          if (at(pos_) == ':') {
            name = std::move(key);
            ++pos_;
            skip_argument_space();
          } else {
            // Without a colon the string is an ordinary value, or the start of a longer
            // expression, so the cursor goes back and it is read again as one.
            pos_ = start;
          }
        }
        std::optional<Function> f = closure_argument();
        Value v = f ? Value(Func{std::move(*f), {}}) : disjunction();
        // An unnamed argument that comes out as none is dropped, so later positional ones move up
        // a place. A named one is kept even when its value is none.
        if (name || !v.is_none()) out.push_back(Arg{std::move(name), std::move(v)});
      }
      skip_argument_space();
      // Anything but a comma ends the list, and the rest of the range goes unread.
      if (at(pos_) != ',') break;
      ++pos_;
      skip_argument_space();
    }
  });
  pos_ = saved_pos;
  end_ = saved_end;
  newline_stops_ = saved_newline;
  return out;
}

// User functions are looked up first and so hide built-in ones of the same name.
Value Parser::named_call(const std::string& name, Args arguments) {
  // A user function pays its step in call_bound, a built-in one in the dispatcher.
  if (auto f = functions_.find(name); f != functions_.end()) return call_bound(f->second, std::move(arguments));
  // Only the first positional argument is recorded, as a list for an array and as one string
  // otherwise. A later call replaces the entry, and the call itself still goes on below.
  if (name == "bibliography") {
    for (const auto& a : arguments) {
      if (a.name) continue;
      if (const auto* array = a.value.get<Array>()) {
        ast::MetaList files;
        for (const auto& item : array->items) files.push_back(ast::MetaValue::string(Value::as_text(item)));
        metadata_["bibliography"] = ast::MetaValue(std::move(files));
      } else {
        metadata_["bibliography"] = ast::MetaValue::string(Value::as_text(a.value));
      }
      break;
    }
  }
  if (wildcard_modules_.empty()) return call(name, std::move(arguments));
  // The arguments are copied here because further attempts may need them. A none result counts as
  // no answer: with a module "calc" in the list, `pow` is then tried as "calc.pow", and the first
  // result other than none wins.
  Value result = call(name, arguments);
  if (!result.is_none()) return result;
  for (const auto& module : wildcard_modules_) {
    result = call(module + "." + name, arguments);
    if (!result.is_none()) return result;
  }
  return Value::none();
}

// Bound arguments come before those of the call, so `f.with(1)(2)` passes 1, 2. A callee held as a
// name is resolved now, at call time, not when it was bound.
Value Parser::invoke(const Callee& callee, Args bound, Args arguments) {
  if (bound.empty()) {
    bound = std::move(arguments);
  } else {
    bound.reserve(bound.size() + arguments.size());
    for (auto& a : arguments) bound.push_back(std::move(a));
  }
  if (const auto* name = std::get_if<std::string>(&callee)) return named_call(*name, std::move(bound));
  return call_bound(std::get<Function>(callee), std::move(bound));
}

Value Parser::apply(const Value& function, std::vector<Value> values) {
  const auto* f = function.get<Func>();
  const auto* name = function.get<Name>();
  // A value that cannot be called gives none instead of failing, so mapping with a number turns
  // each item into none.
  if (f == nullptr && name == nullptr) return Value::none();
  Args arguments;
  arguments.reserve(values.size());
  for (auto& v : values) arguments.push_back(Arg{std::nullopt, std::move(v)});
  // A built-in function passed by its name (`(1, 2).map(str)`) is called by that name.
  if (name != nullptr) return named_call(name->text, std::move(arguments));
  return invoke(f->callee, f->bound, std::move(arguments));
}

// Variables come before user functions. Any other head is accepted only before `with`, as a
// function value that holds just the name and leaves its lookup to named_call.
std::optional<Value> Parser::receiver(const std::string& head, const std::string& tail) {
  if (auto v = bound_copy(head)) return v;
  if (auto f = functions_.find(head); f != functions_.end()) return Value(Func{f->second, {}});
  if (tail == "with") return Value(Func{head, {}});
  return std::nullopt;
}

// Runs a method on the stored variable itself, without copying the whole collection out first. An
// empty optional means that no text was consumed and the caller may try another way; once the
// arguments are read, every exit must give a value, since the cursor has moved past the call.
std::optional<Value> Parser::variable_link(const std::string& head, const std::string& name) {
  const auto& variables = variables_;  // a read: nothing to log yet
  auto it = variables.find(head);
  if (it == variables.end() || at(pos_) != '(') return std::nullopt;
  const bool mutating = mutates(it->second.kind(), name);
  if (!mutating && !peeks(it->second.kind(), name)) return std::nullopt;
  auto [found, close] = balanced('(', ')');
  if (!found) return std::nullopt;
  Args args = arguments(pos_ + 1, close);
  pos_ = close + 1;
  if (eval_budget::exhausted()) return Value::none();
  // The arguments may have rebound the variable: it is looked up again.
  it = variables.find(head);
  if (it == variables.end()) return Value::none();
  if (!mutating) {
    if (!peeks(it->second.kind(), name)) return Value::none();
    Value read = peek_method(it->second, name, args);
    return charge_copy(read) ? std::move(read) : Value::none();
  }
  // The kind is checked again because the arguments may have given the variable a value of another
  // kind, to which the method no longer applies.
  if (!mutates(it->second.kind(), name)) return Value::none();
  std::vector<Value> positional;
  // Moves out the unnamed values but leaves the named ones in `args`, where mutating_method still
  // looks for `default`.
  for (auto& a : args)
    if (!a.name) positional.push_back(std::move(a.value));
  auto written = variables_.find(head);  // logs the write where a loop watches for changes
  auto result = mutating_method(written->second, name, std::move(positional), args);
  return result ? std::move(*result) : Value::none();
}

// `root` names the variable that `value` was taken from, if there is one. Each link works on the
// result of the one before, so after `pop` the chain goes on with the removed item, not with the
// array.
Value Parser::method_chain(Value value, std::optional<std::string> root) {
  using namespace calls_detail;
  Value current = std::move(value);
  bool first_link = true;
  while (at(pos_) == '.' && link_start(at(pos_ + 1))) {
    std::size_t dot = pos_;
    ++pos_;
    std::string name = read_identifier();
    if (at(pos_) == '(') {
      auto [found, close] = balanced('(', ')');
      if (found) {
        Args args = arguments(pos_ + 1, close);
        pos_ = close + 1;
        if (mutates(current.kind(), name)) {
          std::vector<Value> positional;
          for (auto& a : args)
            if (!a.name) positional.push_back(std::move(a.value));
          auto result = mutating_method(current, name, std::move(positional), args);
          // Only the first link still holds the variable's own value. In `a.at(0).push(1)` the
          // push changes a derived value, and writing that back would replace `a` with one of its
          // items.
          if (root && first_link) write_back(*root, std::move(current));
          current = result ? std::move(*result) : Value::none();
        } else {
          current = call_method(std::move(current), name, std::move(args));
        }
        first_link = false;
        continue;
      }
    }
    auto field = field_value(current, name);
    if (!field) {
      // The name is neither a call nor a field, so the cursor returns to the dot and leaves
      // `.name` unread for the caller.
      pos_ = dot;
      break;
    }
    current = std::move(*field);
    first_link = false;
  }
  // Each content block after a callable value is a call of its own with that block as its one
  // argument. The result is tested again, so `f[a][b]` calls whatever `f[a]` returned.
  while (at(pos_) == '[' &&
         (current.kind() == Value::Kind::Name || current.kind() == Value::Kind::Func)) {
    Args args;
    args.push_back(Arg{std::nullopt, Value::blocks(content_block())});
    if (auto* n = current.get<Name>()) {
      std::string callee = std::move(n->text);
      current = named_call(callee, std::move(args));
    } else {
      Func f = std::move(*current.get<Func>());
      current = invoke(f.callee, std::move(f.bound), std::move(args));
    }
  }
  return current;
}

void Parser::write_back(const std::string& name, Value value) {
  // Changes an existing variable but never creates one; the value is dropped if the name is not
  // found.
  if (auto it = variables_.find(name); it != variables_.end()) it->second = std::move(value);
}

Value Parser::call_method(Value receiver, const std::string& name, Args arguments) {
  using namespace calls_detail;
  // `with` calls nothing: it appends to the arguments already bound, so `f.with(1).with(2)` holds
  // 1, 2 until invoke runs it.
  if (auto* f = receiver.get<Func>(); f != nullptr && name == "with") {
    Func out{std::move(f->callee), std::move(f->bound)};
    for (auto& a : arguments) out.bound.push_back(std::move(a));
    return Value(std::move(out));
  }
  auto* array = receiver.get<Array>();
  if (array == nullptr || !higher_order(name)) return method_value(std::move(receiver), name, arguments);
  auto& items = array->items;
  if (name == "fold") {
    // Takes the start value first and the function second. Adding up 1, 2, 3 from 0 goes through 1
    // and 3 to 6; an empty array returns the start value.
    Value acc = first_positional_value(arguments, 0);
    Value g = first_positional_value(arguments, 1);
    for (auto& item : items) acc = apply(g, values_of(std::move(acc), std::move(item)));
    return acc;
  }
  if (name == "sorted") {
    const Value* key = named(arguments, "key");
    std::vector<Value> keys;
    keys.reserve(items.size());
    // Each key is computed once, before sorting, rather than at every comparison. The item is
    // copied because the original is moved into the result afterwards.
    for (const auto& item : items) keys.push_back(key ? apply(*key, values_of(item)) : item);
    std::vector<Value> sorted;
    sorted.reserve(items.size());
    for (std::size_t i : stable_order(keys)) sorted.push_back(std::move(items[i]));
    return Value(Array{std::move(sorted)});
  }
  Value f = first_positional_value(arguments, 0);
  if (name == "map") {
    // Results overwrite the items in place, so the receiver, owned by this call, is returned as
    // the new array.
    for (auto& item : items) item = apply(f, values_of(std::move(item)));
    return receiver;
  }
  if (name == "filter") {
    std::vector<Value> kept;
    for (auto& item : items)
      if (is_truthy(apply(f, values_of(item)))) kept.push_back(std::move(item));
    return Value(Array{std::move(kept)});
  }
  // Shared by `all`, `any`, `find` and `position`, and left at the first item that settles the
  // answer: a miss for `all`, a hit for the others. For 5, 8, 9 and the test `x > 6`, `find` gives
  // 8 and `position` gives 1.
  for (std::size_t i = 0; i < items.size(); ++i) {
    bool hit = is_truthy(apply(f, values_of(items[i])));
    if (name == "all") {
      if (!hit) return Value(false);
      continue;
    }
    if (!hit) continue;
    if (name == "find") return std::move(items[i]);
    if (name == "position") return Value::integer(static_cast<std::int64_t>(i));
    return Value(true);  // any
  }
  // Reached when no item settled the answer, which includes the empty array: `all` is then true
  // and `any` false.
  if (name == "all") return Value(true);
  if (name == "any") return Value(false);
  return Value::none();  // find, position
}

}  // namespace brenk_readers::typst
