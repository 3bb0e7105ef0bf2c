#include "readers/typst/symbols.hpp"

namespace brenk_readers::typst {

const Symbol* symbol(std::string_view name) {
  for (const auto& s : kSymbols)
    if (s.name == name) return &s;
  return nullptr;
}

std::optional<std::string_view> symbol_for_glyph(std::string_view glyph) {
  for (const auto& s : kSymbols)
    if (s.op && s.glyph == glyph) return s.tex;
  return std::nullopt;
}

}  // namespace brenk_readers::typst
