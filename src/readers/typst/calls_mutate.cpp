// The methods that change an array or a dictionary in place: push, pop, insert and remove.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "readers/typst/calls.hpp"

namespace brenk_readers::typst {

namespace calls_detail {

inline constexpr double kMaxIndex = 4294967295.0;  // larger indices are clamped to this

// An index argument: its sign and its absolute value, clamped and truncated.
struct Index {
  bool negative = false;
  std::uint64_t magnitude = 0;
};

std::optional<Index> index_of(const Value* value) {
  if (value == nullptr) return std::nullopt;
  if (const auto* i = value->get<Integer>()) {
    // Read from the limbs: anything past three of them is clamped anyway.
    const auto& limbs = i->limbs();
    std::uint64_t m = 0;
    if (limbs.size() > 2) m = static_cast<std::uint64_t>(kMaxIndex);
    else
      for (auto l = limbs.rbegin(); l != limbs.rend(); ++l) m = m * integer::kBase + *l;
    return Index{i->negative(), std::min<std::uint64_t>(m, static_cast<std::uint64_t>(kMaxIndex))};
  }
  if (const auto* n = value->get<Number>()) {
    double d = n->magnitude;
    if (std::isnan(d)) return Index{};
    double a = std::min(std::fabs(d), kMaxIndex);
    return Index{d < 0, static_cast<std::uint64_t>(a)};
  }
  return std::nullopt;
}

// Where an insert goes: counted from the start and capped at the length, or back from the end.
std::size_t insert_position(const Index& index, std::size_t length) {
  if (index.negative) return index.magnitude >= length ? 0 : length - static_cast<std::size_t>(index.magnitude);
  return index.magnitude >= length ? length : static_cast<std::size_t>(index.magnitude);
}

// The item a remove names, if it is inside the array.
std::optional<std::size_t> remove_position(const Index& index, std::size_t length) {
  std::size_t at;
  if (index.negative) at = index.magnitude >= length ? 0 : length - static_cast<std::size_t>(index.magnitude);
  else if (index.magnitude >= length) return std::nullopt;
  else at = static_cast<std::size_t>(index.magnitude);
  if (at >= length) return std::nullopt;
  return at;
}

Value take_or_none(std::vector<Value>& values, std::size_t i) {
  return i < values.size() ? std::move(values[i]) : Value::none();
}

}  // namespace calls_detail

bool mutates(Value::Kind kind, const std::string& name) {
  if (kind == Value::Kind::Array) return name == "push" || name == "pop" || name == "insert" || name == "remove";
  if (kind == Value::Kind::Dict) return name == "insert" || name == "remove";
  return false;
}

std::optional<Value> mutating_method(Value& receiver, const std::string& name, std::vector<Value> positional,
                                     const Args& arguments) {
  using namespace calls_detail;
  if (!mutates(receiver.kind(), name)) return std::nullopt;
  const Value* first = positional.empty() ? nullptr : &positional[0];
  if (auto* array = receiver.get<Array>()) {
    auto& items = array->items;
    if (name == "push") {
      items.push_back(take_or_none(positional, 0));
      return Value::none();
    }
    if (name == "pop") {
      if (items.empty()) return Value::none();
      Value last = std::move(items.back());
      items.pop_back();
      return last;
    }
    if (name == "insert") {
      auto index = index_of(first);
      std::size_t at = index ? insert_position(*index, items.size()) : items.size();
      items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), take_or_none(positional, 1));
      return Value::none();
    }
    // remove
    auto index = index_of(first);
    if (!index) return Value::none();
    auto at = remove_position(*index, items.size());
    if (!at) return Value::none();
    Value removed = std::move(items[*at]);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(*at));
    return removed;
  }
  Dict& dict = *receiver.get<Dict>();
  std::string key = first ? Value::as_text(*first) : std::string();
  const std::optional<std::size_t> found = dict.find(key);
  if (name == "insert") {
    Value value = take_or_none(positional, 1);
    if (found) dict.pairs[*found].second = std::move(value);
    else dict.pairs.emplace_back(std::move(key), std::move(value));
    return Value::none();
  }
  // remove
  if (!found) {
    for (const auto& a : arguments)
      if (a.name && *a.name == "default") return a.value;
    return Value::none();
  }
  Value removed = std::move(dict.pairs[*found].second);
  dict.erase(*found);
  return removed;
}

}  // namespace brenk_readers::typst
