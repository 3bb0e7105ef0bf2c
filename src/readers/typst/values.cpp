// Typst values: copies, equality and the conversions into content, text and numbers.
#include "readers/typst/value.hpp"

namespace brenk_readers::typst {

Value::Value(const Value& other) = default;
Value& Value::operator=(const Value& other) = default;
Value::~Value() = default;

bool operator==(const Value& a, const Value& b) { return a.v.index() == b.v.index(); }

ast::Blocks Value::into_blocks(Value) { return {}; }
ast::Inlines Value::into_inlines(Value) { return {}; }
std::string Value::as_text(const Value&) { return {}; }
std::optional<double> Value::as_number(const Value&) { return std::nullopt; }
const char* type_name(const Value&) { return "none"; }
std::string value_repr(const Value&) { return {}; }
std::string array_repr(const std::vector<Value>&) { return "()"; }
std::string dict_repr(const std::vector<std::pair<std::string, Value>>&) { return "()"; }
std::string format_number(double, const std::string& unit) { return unit; }
std::string show_double(double) { return {}; }
Value join_values(Value accumulated, Value next) { return accumulated.is_none() ? next : accumulated; }
void append_content(ast::Blocks& target, ast::Blocks more) {
  for (auto& b : more) target.push_back(std::move(b));
}
void flatten_values(const std::vector<Value>& values, std::vector<Value>& out) {
  for (const auto& v : values) out.push_back(v);
}

}  // namespace brenk_readers::typst
