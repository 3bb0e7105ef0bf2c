#include "base/stack/deep_stack.hpp"

#include <pthread.h>

#include "base/error.hpp"

namespace brenk_base::stack {

bool is_conversion_error(const std::exception& e) { return dynamic_cast<const Error*>(&e) != nullptr; }

namespace {
Handover g_handover;

struct ThreadArg {
  void (*body)(void*);
  void* arg;
  unsigned long lender;  // the waiting thread, when it holds the tree's region
};
// The caller waits while the worker runs: the worker builds and drops the tree's lists in the
// caller's region, as the caller itself would (the body catches everything it throws).
void* thread_main(void* p) {
  auto* t = static_cast<ThreadArg*>(p);
  if (t->lender) g_handover.borrow();
  t->body(t->arg);
  if (t->lender) g_handover.give_back_to(t->lender);
  return nullptr;
}
}  // namespace

void set_handover(Handover h) noexcept { g_handover = h; }

bool run_on_thread(std::size_t stack_size, void (*body)(void*), void* arg) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, stack_size);
  ThreadArg t{body, arg, g_handover.lender ? g_handover.lender() : 0};
  pthread_t th;
  int rc = pthread_create(&th, &attr, &thread_main, &t);
  pthread_attr_destroy(&attr);
  if (rc != 0) return false;
  pthread_join(th, nullptr);
  return true;
}

}  // namespace brenk_base::stack
