// The run-time values of Typst code and their conversions into document content and text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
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
// Where the keys of a dictionary are: built once a dictionary has been searched key by key for
// about twice its length (a dictionary grown or read key by key in a loop), so that a search
// that would otherwise scan it costs a hash look-up. It covers the pairs up to `covered` (pairs
// are only appended while it lives; removing one drops it); a copy of the dictionary starts
// without one, a move takes it along.
class KeyIndex {
 public:
  KeyIndex() = default;
  KeyIndex(const KeyIndex&) noexcept {}
  KeyIndex(KeyIndex&&) noexcept = default;
  KeyIndex& operator=(const KeyIndex&) noexcept {
    reset();
    return *this;
  }
  KeyIndex& operator=(KeyIndex&&) noexcept = default;
  void reset() noexcept {
    map.reset();
    covered = 0;
    scanned = 0;
  }

  std::unique_ptr<std::unordered_map<std::string, std::size_t>> map;
  std::size_t covered = 0;  // pairs entered in the map
  std::size_t scanned = 0;  // pairs compared by searches without the map
};

struct Dict {
  std::vector<std::pair<std::string, Value>> pairs;  // insertion order; first equal key wins
  mutable KeyIndex index;

  // The position of the first pair with this key.
  std::optional<std::size_t> find(const std::string& key) const;
  // Removes pair `i` (the index is dropped: positions after it move).
  void erase(std::size_t i);
};
// Content a value holds, shared by the copies of the value until one of them changes it: a
// document's worth of content passed to a template and read there again is not copied. The
// weight of the content (what a copy costs the copy budget) is kept with it once known, and so is
// its count of tree items (what joining it costs the byte budget).
template <class T>
class Shared {
 public:
  Shared() = default;
  explicit Shared(T value) : p_(std::make_shared<Node>(std::move(value))) {}
  Shared& operator=(T value) {
    p_ = std::make_shared<Node>(std::move(value));
    return *this;
  }

  const T& get() const { return p_ ? p_->value : none(); }
  operator const T&() const { return get(); }  // NOLINT: reads as the content itself
  // The content for changing: this copy's own from now on.
  T& mut() {
    if (!p_) p_ = std::make_shared<Node>();
    else if (p_.use_count() > 1) p_ = std::make_shared<Node>(Node{p_->value, std::nullopt, std::nullopt});
    p_->weight.reset();
    p_->items.reset();
    return p_->value;
  }
  // The content moved out when no other copy holds it, else copied.
  T take() {
    if (!p_) return T{};
    T out = p_.use_count() == 1 ? std::move(p_->value) : p_->value;
    p_.reset();
    return out;
  }
  operator T() && { return take(); }  // NOLINT: `std::move(x)` gives the content

  std::size_t size() const { return get().size(); }
  bool empty() const { return get().empty(); }
  const auto& operator[](std::size_t i) const { return get()[i]; }
  const auto& at(std::size_t i) const { return get().at(i); }
  const auto& front() const { return get().front(); }
  const auto& back() const { return get().back(); }
  auto begin() const { return get().begin(); }
  auto end() const { return get().end(); }
  bool operator==(const Shared& o) const { return p_ == o.p_ || get() == o.get(); }

  std::optional<std::uint32_t> weight() const { return p_ ? p_->weight : std::nullopt; }
  void keep_weight(std::uint32_t w) const {
    if (p_) p_->weight = w;
  }
  // The tree items of the content as the output budget counts them (one per block and inline,
  // one more than its length per text and attribute).
  std::optional<std::uint64_t> items() const { return p_ ? p_->items : std::nullopt; }
  void keep_items(std::uint64_t n) const {
    if (p_) p_->items = n;
  }

 private:
  struct Node {
    T value;
    std::optional<std::uint32_t> weight;
    std::optional<std::uint64_t> items;
  };
  static const T& none() {
    static const T none;
    return none;
  }
  std::shared_ptr<Node> p_;
};

struct BlocksV {
  Shared<ast::Blocks> blocks;
};
struct InlinesV {
  Shared<ast::Inlines> inlines;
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
  static Value blocks(ast::Blocks b) { return Value(BlocksV{Shared<ast::Blocks>(std::move(b))}); }
  static Value inlines(ast::Inlines i) { return Value(InlinesV{Shared<ast::Inlines>(std::move(i))}); }

  // Conversions (the consuming ones move content out of the value).
  static ast::Blocks into_blocks(Value value);
  static ast::Inlines into_inlines(Value value);
  static std::string as_text(const Value& value);
  static std::optional<double> as_number(const Value& value);

  Storage v;

 private:
  // Whether this value holds other values (a non-empty array, dictionary, table part or bound
  // function): only those are taken apart without recursion; the rest just go.
  bool holds_nested() const;
  void free_nested();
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

inline bool Value::holds_nested() const {
  switch (kind()) {
    case Kind::Array: return !std::get_if<typst::Array>(&v)->items.empty();
    case Kind::Dict: return !std::get_if<typst::Dict>(&v)->pairs.empty();
    case Kind::TablePart: return !std::get_if<typst::TablePart>(&v)->args.empty();
    case Kind::Func: return !std::get_if<typst::Func>(&v)->bound.empty();
    default: return false;
  }
}

// Inline: most values hold no others, and a call out for each would cost more than freeing them.
inline Value::~Value() {
  if (holds_nested()) free_nested();
}

const char* type_name(const Value& value);
std::string value_repr(const Value& value);
std::string array_repr(const std::vector<Value>& items);
std::string dict_repr(const std::vector<std::pair<std::string, Value>>& pairs);
std::string format_number(double magnitude, const std::string& unit);
std::string show_double(double x);
Value join_values(Value accumulated, Value next);
void append_content(ast::Blocks& target, ast::Blocks more);
void flatten_values(const std::vector<Value>& values, std::vector<Value>& out);

}  // namespace brenk_readers::typst
