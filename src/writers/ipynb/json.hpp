// The notebook writer's own JSON value: built in order, printed once with one space per level.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.hpp"

namespace brenk_writers::ipynb {

struct Json {
  // Lines: a text printed as the array of its lines (each with its line feed), as nbformat
  // holds sources, without a value made for each line.
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object, Lines };
  Kind kind = Kind::Null;
  bool flag = false;
  std::string text;  // Number's text, String's content or the text of Lines
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  static Json null() { return Json{}; }
  static Json boolean(bool b) { Json j; j.kind = Kind::Bool; j.flag = b; return j; }
  static Json number(std::string t) { Json j; j.kind = Kind::Number; j.text = std::move(t); return j; }
  static Json string(std::string t) { Json j; j.kind = Kind::String; j.text = std::move(t); return j; }
  static Json array() { Json j; j.kind = Kind::Array; return j; }
  static Json object() { Json j; j.kind = Kind::Object; return j; }
  static Json lines(std::string t) { Json j; j.kind = Kind::Lines; j.text = std::move(t); return j; }

  // Appends a member; a key already present takes the new value at its first place.
  void set(std::string key, Json value);

  // Appends the printed value; depth is its nesting level (0 for the notebook).
  static void write_to(std::string& out, const Json& value, unsigned depth);
};

// Attribute and metadata values nested deeper than this stay plain strings.
inline constexpr unsigned kMaxDepth = 512;

void escape_string(std::string& out, std::string_view text);
// An attribute text as a metadata value: the JSON value when the whole text is one, else a string.
Json parse_metadata_value(std::string_view text);
Json meta_to_json(const brenk_ast::ast::MetaValue& value);

}  // namespace brenk_writers::ipynb
