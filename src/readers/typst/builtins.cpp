// Argument readers and the inline and block element functions of Typst.
#include "readers/typst/builtins.hpp"

namespace brenk_readers::typst {


const Value* first_positional(const Args& arguments) {
  for (const auto& a : arguments)
    if (!a.name) return &a.value;
  return nullptr;
}
const Value* named(const Args& arguments, std::string_view key) {
  for (const auto& a : arguments)
    if (a.name && *a.name == key) return &a.value;
  return nullptr;
}

}  // namespace brenk_readers::typst
