// The run-time values of Typst code and their conversions into document content and text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ast/ast.hpp"
#include "readers/typst/integer.hpp"

namespace brenk_readers::typst {

namespace ast = brenk_ast::ast;
using integer::Integer;

class Value;
struct Arg;

// One declared parameter of a user function: a default is a source range evaluated at call time.
struct Parameter {
  std::optional<std::pair<std::size_t, std::size_t>> default_range;
  std::string name;
  bool sink = false;
  bool operator==(const Parameter&) const = default;
};

// The code of one user function: its parameters and the source range of its body.
struct Function {
  std::vector<Parameter> parameters;
  std::size_t body_start = 0;
  std::size_t body_end = 0;
  bool operator==(const Function&) const = default;
};

// What a function value calls: a built-in function by name, or a closure.
using Callee = std::variant<std::string, Function>;

// The payloads of the variants that are not plain C++ types.
struct NoneV {
  bool operator==(const NoneV&) const { return true; }
};
struct Number {
  double magnitude = 0;
  std::string unit;  // "" float, "%" ratio, any other text a length
};
struct Str {
  std::string text;
};
struct Name {  // an unbound identifier, or `auto`
  std::string text;
};
struct Label {
  std::string text;
};
struct Array {
  std::vector<Value> items;
};
struct Dict {
  std::vector<std::pair<std::string, Value>> pairs;  // insertion order; first equal key wins
};
struct BlocksV {
  ast::Blocks blocks;
};
struct InlinesV {
  ast::Inlines inlines;
};
enum class PartKind : std::uint8_t { Header = 0, Footer = 1, Cell = 2, Line = 3 };
struct TablePart {
  std::vector<Arg> args;
  PartKind kind = PartKind::Cell;
};
struct Func {
  Callee callee;
  std::vector<Arg> bound;
};
struct Regex {
  std::string pattern;
};

class Value {
 public:
  enum class Kind : std::uint8_t {
    None, Bool, Int, Number, Str, Name, Label, Array, Dict, Blocks, Inlines, TablePart, Func, Regex
  };
  using Storage = std::variant<NoneV, bool, Integer, typst::Number, typst::Str, typst::Name, typst::Label,
                               typst::Array, typst::Dict, BlocksV, InlinesV, typst::TablePart, typst::Func,
                               typst::Regex>;

  Value() = default;
  template <typename T, typename = std::enable_if_t<std::is_constructible_v<Storage, T&&> &&
                                                    !std::is_same_v<std::decay_t<T>, Value>>>
  Value(T&& payload) : v(std::forward<T>(payload)) {}  // NOLINT: implicit from any payload
  Value(const Value&);
  Value(Value&&) noexcept = default;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;  // safe when the source lives inside this value
  ~Value();  // nested arrays and content are freed without deep native recursion

  Kind kind() const { return static_cast<Kind>(v.index()); }
  bool is_none() const { return kind() == Kind::None; }
  template <typename T> T* get() { return std::get_if<T>(&v); }
  template <typename T> const T* get() const { return std::get_if<T>(&v); }

  // Convenience constructors.
  static Value none() { return Value(); }
  static Value text(std::string s) { return Value(typst::Str{std::move(s)}); }
  static Value integer(std::int64_t i) { return Value(Integer::from(i)); }
  static Value number(double m, std::string unit = {}) { return Value(typst::Number{m, std::move(unit)}); }
  static Value blocks(ast::Blocks b) { return Value(BlocksV{std::move(b)}); }
  static Value inlines(ast::Inlines i) { return Value(InlinesV{std::move(i)}); }

  // Conversions (the consuming ones move content out of the value).
  static ast::Blocks into_blocks(Value value);
  static ast::Inlines into_inlines(Value value);
  static std::string as_text(const Value& value);
  static std::optional<double> as_number(const Value& value);

  Storage v;
};

// Structural equality (not the `==` operator of the language).
bool operator==(const Value& a, const Value& b);

// One call argument: a name for a named argument, none for a positional one.
struct Arg {
  std::optional<std::string> name;
  Value value;
  bool operator==(const Arg&) const = default;
};
using Args = std::vector<Arg>;

const char* type_name(const Value& value);
std::string value_repr(const Value& value);
std::string array_repr(const std::vector<Value>& items);
std::string dict_repr(const std::vector<std::pair<std::string, Value>>& pairs);
std::string format_number(double magnitude, const std::string& unit);
std::string show_double(double x);
Value join_values(Value accumulated, Value next);
void append_content(ast::Blocks& target, ast::Blocks more);
void flatten_values(const std::vector<Value>& values, std::vector<Value>& out);
// An estimate of the memory a value holds (texts, elements, content nodes), for the byte count of
// the evaluation budget.
std::uint64_t value_bytes(const Value& value);

}  // namespace brenk_readers::typst
