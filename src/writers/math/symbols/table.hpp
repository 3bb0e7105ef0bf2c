// The TeX symbol table: control-sequence name to glyph, spacing class and letter flag.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "writers/math/symbols/class.hpp"

namespace brenk_writers::math::symbols::table {

struct Entry {
  std::string_view name;
  std::string_view glyph;  // one Unicode scalar value
  Class cls;
  bool letter;
};

struct Symbol {
  std::string_view glyph;
  Class cls;
  bool letter;
};

// The entry for a name without its backslash, matched exactly.
std::optional<Symbol> symbol(std::string_view name);

// All entries, sorted by name.
std::span<const Entry> entries();

}  // namespace brenk_writers::math::symbols::table
