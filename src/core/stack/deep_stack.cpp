/*
 * Runs a callback on a new thread with a requested stack size and waits for it to end. False means
 * the callback never ran; an exception must not leave it, since nothing on that thread catches
 * one.
 */
#include "core/stack/deep_stack.hpp"

#include <pthread.h>

#include "core/error.hpp"

namespace brenk_core::stack {

bool is_conversion_error(const std::exception& e) { return dynamic_cast<const Error*>(&e) != nullptr; }

namespace {
struct ThreadArg {
  void (*body)(void*);
  void* arg;
};
void* thread_main(void* p) {
  auto* t = static_cast<ThreadArg*>(p);
  t->body(t->arg);
  return nullptr;
}
}  // namespace

bool run_on_thread(std::size_t stack_size, void (*body)(void*), void* arg) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, stack_size);
  ThreadArg t{body, arg};
  pthread_t th;
  int rc = pthread_create(&th, &attr, &thread_main, &t);
  pthread_attr_destroy(&attr);
  if (rc != 0) return false;
  // The join also keeps `t`, which lives on this stack, alive while the thread reads it.
  pthread_join(th, nullptr);
  return true;
}

}  // namespace brenk_core::stack
