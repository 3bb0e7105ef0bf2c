// Template values, the template error and the result type of the template engine.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.hpp"

namespace brenk_template {

// The error of parsing or rendering a template: the complete message text.
struct TemplateError {
  std::string message;
  // The conversion error of the template kind, "template error: " followed by the message.
  brenk_base::Error to_error() const { return brenk_base::Error::template_error(message); }
};

// The answer of a template operation: a value or a TemplateError (the member names of
// std::expected, so a later standard is a rename away).
template <class T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}          // NOLINT
  Result(TemplateError error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const TemplateError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, TemplateError> v_;
};

// A value a template is rendered against. Copies and drops of deeply nested values are safe:
// copying moves to a grown stack when little remains, dropping never recurses.
struct Value {
  using String = std::string;
  using List = std::vector<Value>;
  using Map = std::map<std::string, Value, std::less<>>;
  enum Kind : std::uint8_t { kString, kList, kMap, kBool };
  std::variant<String, List, Map, bool> v;

  Value() = default;
  Value(String s) : v(std::in_place_index<kString>, std::move(s)) {}  // NOLINT
  Value(const char* s) : v(std::in_place_index<kString>, s) {}        // NOLINT
  Value(List l) : v(std::in_place_index<kList>, std::move(l)) {}      // NOLINT
  Value(Map m) : v(std::in_place_index<kMap>, std::move(m)) {}        // NOLINT
  static Value boolean(bool b) {
    Value x;
    x.v.emplace<kBool>(b);
    return x;
  }
  Value(const Value& o);
  Value(Value&& o) noexcept = default;
  Value& operator=(const Value& o);
  Value& operator=(Value&& o) noexcept;
  ~Value();
  bool operator==(const Value& o) const;

  Kind kind() const { return static_cast<Kind>(v.index()); }
  const String* string() const { return std::get_if<kString>(&v); }
  const List* list() const { return std::get_if<kList>(&v); }
  const Map* map() const { return std::get_if<kMap>(&v); }
  const bool* boolean_value() const { return std::get_if<kBool>(&v); }

  // A string is itself, a list the concatenation of its items, a map "true", a bool its name.
  std::string stringify() const;
  void append_to(std::string& out) const;
  // Non-empty strings, lists with a truthy item, every map, and true.
  bool is_truthy() const;
};

}  // namespace brenk_template
