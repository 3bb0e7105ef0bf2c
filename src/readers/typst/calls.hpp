// The parts of calls and closures that need no parser: the methods that change a collection in
// place, and the weighing of values that every variable read is charged by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "readers/typst/value.hpp"

namespace brenk_readers::typst {

// True when `name` changes a receiver of this kind in place (push and pop on arrays, insert and
// remove on arrays and dictionaries): exactly when mutating_method answers.
bool mutates(Value::Kind kind, const std::string& name);

// push, pop, insert and remove, applied to `receiver` itself. None when the method does not apply
// to the receiver's kind, else the method's result. `positional` are the positional values of the
// call in order; `arguments` the whole list (for `default`).
std::optional<Value> mutating_method(Value& receiver, const std::string& name, std::vector<Value> positional,
                                     const Args& arguments);

// One item of the work list that weighs a value: a value, a block, an inline, or an amount
// already known (the length of a text).
struct Weighed {
  struct Count {
    std::uint64_t amount = 0;
  };
  std::variant<const typst::Value*, const ast::Block*, const ast::Inline*, Count> item;
};

// Counts one nested reading for as long as it lives; past `limit` the reading must not recurse.
class Nesting {
 public:
  Nesting(std::size_t& count, std::size_t limit) : count_(count), limit_(limit) { ++count_; }
  ~Nesting() { --count_; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
  bool too_deep() const { return count_ > limit_; }

 private:
  std::size_t& count_;
  std::size_t limit_;
};

inline constexpr std::uint32_t kMaxWeight = 4294967295u;

// The weight of a value (saturating at kMaxWeight). Weighing stops as soon as the weight passes
// `limit`; the answer is then some weight above `limit`.
std::uint32_t weigh(const Value& value, std::uint32_t limit = kMaxWeight);
// The same for content, with its count of tree items as the output budget counts them when the
// walk went through it whole (within `limit`), else none.
std::uint32_t weigh_content(const Value& value, std::uint32_t limit, std::optional<std::uint64_t>& items);

}  // namespace brenk_readers::typst
