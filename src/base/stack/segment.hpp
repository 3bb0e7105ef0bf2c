// Running work on a larger stack without leaving the current thread.
//
// Recursive code over documents (rendering, deep copies, the JSON reader) asks how much stack
// is left and, when little remains, continues on a fresh guard-paged segment. Segments are kept
// per thread and reused. Exceptions thrown on a segment are carried back to the caller.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace brenk_base::stack {

inline constexpr std::size_t kRenderStack = std::size_t{256} << 20;  // writers recurse freely
inline constexpr std::size_t kGrowStep = std::size_t{8} << 20;       // one step of on-demand growth
inline constexpr std::size_t kLowWater = std::size_t{256} << 10;     // grow below this much

// Bytes of stack left below the caller's frame on this thread, or nullopt when unknown.
std::optional<std::size_t> remaining();

// Runs fn(arg) on a fresh segment of at least `size` bytes. Throws brenk_base::Error when no
// segment can be had; rethrows whatever fn threw.
void run_on_segment(std::size_t size, void (*fn)(void*), void* arg);

// Calls f on the current stack when at least `min_left` bytes remain, else on a new segment of
// `size` bytes.
template <class F>
auto with_stack(std::size_t min_left, std::size_t size, F&& f) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  auto left = remaining();
  if (left && *left >= min_left) return f();
  if constexpr (std::is_void_v<R>) {
    run_on_segment(size, [](void* p) { (*static_cast<std::remove_reference_t<F>*>(p))(); }, &f);
  } else {
    struct Ctx { std::remove_reference_t<F>* f; std::optional<R> out; } ctx{&f, std::nullopt};
    run_on_segment(size, [](void* p) {
      auto* c = static_cast<Ctx*>(p);
      c->out.emplace((*c->f)());
    }, &ctx);
    return R(std::move(*ctx.out));
  }
}

// The common case: recursion that may go deep; grows by one step when below the low-water mark.
template <class F>
auto grow(F&& f) -> std::invoke_result_t<F&> {
  return with_stack(kLowWater, kGrowStep, std::forward<F>(f));
}

}  // namespace brenk_base::stack
