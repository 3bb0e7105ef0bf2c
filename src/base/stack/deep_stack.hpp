// Work that recurses deeply runs on a worker thread with a large stack.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace brenk_base::stack {

inline constexpr std::size_t kWorkerStack = std::size_t{256} << 20;

enum class DeepStackStatus { Done, SpawnFailed, WorkerFailed };

template <class T>
struct DeepStackOutcome {
  DeepStackStatus status = DeepStackStatus::SpawnFailed;
  std::optional<T> value;
  std::exception_ptr error;  // a brenk_base::Error the work threw; rethrown by take()

  T take() {
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

bool is_conversion_error(const std::exception& e);

// What a worker takes over from the thread that waits for it, set once by the layer that owns
// such per-thread state (the tree's storage region): `lender` runs on the waiting thread and says
// what to hand over (0 for nothing), `borrow` and `give_back_to` run on the worker around its
// body. Unset, a worker takes nothing over.
struct Handover {
  unsigned long (*lender)() noexcept = nullptr;
  void (*borrow)() noexcept = nullptr;
  void (*give_back_to)(unsigned long) noexcept = nullptr;
};
void set_handover(Handover h) noexcept;

// Runs body(arg) on a new thread with `stack_size` bytes of stack and joins it. Returns false
// when the thread could not be created.
bool run_on_thread(std::size_t stack_size, void (*body)(void*), void* arg);

// Runs work() on a scoped worker thread with a 256 MiB stack and waits for it. An Error thrown by
// the work comes back inside Done; any other exception makes the outcome WorkerFailed.
template <class F>
auto on_deep_stack(F&& work) -> DeepStackOutcome<std::invoke_result_t<F&>> {
  using T = std::invoke_result_t<F&>;
  struct Ctx {
    std::remove_reference_t<F>* work;
    DeepStackOutcome<T> out;
  } ctx{&work, {}};
  bool started = run_on_thread(kWorkerStack, [](void* p) {
    auto* c = static_cast<Ctx*>(p);
    c->out.status = DeepStackStatus::Done;
    try {
      c->out.value.emplace((*c->work)());
    } catch (const std::exception& e) {
      if (is_conversion_error(e)) c->out.error = std::current_exception();
      else c->out.status = DeepStackStatus::WorkerFailed;
    } catch (...) {
      c->out.status = DeepStackStatus::WorkerFailed;
    }
  }, &ctx);
  if (!started) ctx.out.status = DeepStackStatus::SpawnFailed;
  return std::move(ctx.out);
}

}  // namespace brenk_base::stack
