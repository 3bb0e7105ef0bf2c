// The stack guard of the renderer: nested content continues on a fresh segment when the stack
// runs low, so documents of any depth render without overflowing.
#pragma once

#include <cstddef>
#include <utility>

#include "base/stack/segment.hpp"

namespace brenk_writers::html {

inline constexpr std::size_t kGuardMinStack = std::size_t{128} << 10;  // more than any frame chain between checks
inline constexpr std::size_t kGuardSegment = std::size_t{32} << 20;    // fewer segment switches on deep trees

template <class F>
void guarded(F&& f) {
  brenk_base::stack::with_stack(kGuardMinStack, kGuardSegment, std::forward<F>(f));
}

}  // namespace brenk_writers::html
