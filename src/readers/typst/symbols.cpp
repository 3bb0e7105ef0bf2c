#include "readers/typst/symbols.hpp"

#include <algorithm>
#include <unordered_map>

namespace brenk_readers::typst {

namespace {

// Name -> the first row of that name, and glyph -> the first operator row with that glyph (as
// a scan of the table in order finds them). Math reads look names up for every identifier.
struct SymbolIndex {
  std::unordered_map<std::string_view, const Symbol*> by_name;
  std::unordered_map<std::string_view, const Symbol*> op_by_glyph;
  std::size_t shortest = static_cast<std::size_t>(-1);  // the shortest name: most in a formula are shorter
  SymbolIndex() {
    by_name.reserve(kSymbols.size());
    for (const auto& s : kSymbols) {
      by_name.try_emplace(s.name, &s);
      shortest = std::min(shortest, s.name.size());
      if (s.op) op_by_glyph.try_emplace(s.glyph, &s);
    }
  }
};

const SymbolIndex& index() {
  static const SymbolIndex built;
  return built;
}

}  // namespace

const Symbol* symbol(std::string_view name) {
  const SymbolIndex& built = index();
  if (name.size() < built.shortest) return nullptr;
  const auto& by_name = built.by_name;
  const auto it = by_name.find(name);
  return it == by_name.end() ? nullptr : it->second;
}

std::optional<std::string_view> symbol_for_glyph(std::string_view glyph) {
  const auto& by_glyph = index().op_by_glyph;
  const auto it = by_glyph.find(glyph);
  if (it == by_glyph.end()) return std::nullopt;
  return it->second->tex;
}

}  // namespace brenk_readers::typst
