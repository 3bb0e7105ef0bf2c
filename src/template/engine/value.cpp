// Special members and the text forms of template values.
#include "template/engine/value.hpp"

#include "base/stack/segment.hpp"

namespace brenk_template {

namespace value_detail {

// Empty lists and maps count as leaves, since destroying them cannot recurse.
bool holds_children(const Value& x) {
  if (auto* l = x.list()) return !l->empty();
  if (auto* m = x.map()) return !m->empty();
  return false;
}

// Moves the children of `x` onto the work list, leaving `x` without children.
void strip_children(Value& x, std::vector<Value>& work) {
  if (auto* l = std::get_if<Value::kList>(&x.v)) {
    for (auto& item : *l)
      if (holds_children(item)) work.push_back(std::move(item));
    l->clear();
  } else if (auto* m = std::get_if<Value::kMap>(&x.v)) {
    for (auto& [k, item] : *m)
      if (holds_children(item)) work.push_back(std::move(item));
    m->clear();
  }
}

}  // namespace value_detail

// Copying a child re-enters this constructor, so every nesting level passes through stack::grow.
Value::Value(const Value& o) {
  brenk_base::stack::grow([&] { v = o.v; });
}

Value& Value::operator=(const Value& o) {
  if (this != &o) {
    // The copy is complete before the old contents go, so a value can be assigned one of its own
    // items.
    Value copy(o);
    *this = std::move(copy);
  }
  return *this;
}

Value& Value::operator=(Value&& o) noexcept {
  if (this != &o) {
    // The old contents stay alive until the new ones are in place, because o may be an item inside
    // this value.
    Value old(std::move(*this));
    v = std::move(o.v);
  }
  return *this;
}

Value::~Value() {
  if (!value_detail::holds_children(*this)) return;
  std::vector<Value> work;
  value_detail::strip_children(*this, work);
  while (!work.empty()) {
    // The children of x move to the work list before x is destroyed, so its own destructor returns
    // at once and the call depth stays constant however deep the value is.
    Value x = std::move(work.back());
    work.pop_back();
    value_detail::strip_children(x, work);
  }
}

bool Value::operator==(const Value& o) const {
  return brenk_base::stack::grow([&] { return v == o.v; });
}

// List items are joined without a separator: `a` and `b` give `ab`.
void Value::append_to(std::string& out) const {
  switch (kind()) {
    case kString: out += std::get<kString>(v); break;
    case kList:
      for (const auto& item : std::get<kList>(v))
        brenk_base::stack::grow([&] { item.append_to(out); });
      break;
    case kMap: out += "true"; break;
    case kBool: out += std::get<kBool>(v) ? "true" : "false"; break;
  }
}

std::string Value::stringify() const {
  if (auto* s = string()) return *s;
  std::string out;
  append_to(out);
  return out;
}

// A list is true when some item is, at whatever depth, so a list of empty strings is false. A map
// is true even when empty, and so is the string `false`.
bool Value::is_truthy() const {
  switch (kind()) {
    case kString: return !std::get<kString>(v).empty();
    case kList:
      for (const auto& item : std::get<kList>(v))
        if (brenk_base::stack::grow([&] { return item.is_truthy(); })) return true;
      return false;
    case kMap: return true;
    case kBool: return std::get<kBool>(v);
  }
  return false;
}

}  // namespace brenk_template
