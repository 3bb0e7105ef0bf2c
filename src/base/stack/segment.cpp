#include "base/stack/segment.hpp"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "base/error.hpp"

// AddressSanitizer keeps its own picture of the stack; it must be told about every switch, or
// unwinding an exception on a segment leaves stale poison behind and reused segments report
// false errors. Plain builds compile these hooks away.
#if defined(__SANITIZE_ADDRESS__)
#define BRENK_STACK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRENK_STACK_ASAN 1
#endif
#endif
#ifdef BRENK_STACK_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace brenk_base::stack {

namespace {

constexpr std::size_t kGuard = std::size_t{64} << 10;  // unmapped bytes below each segment
constexpr std::size_t kKeptSegments = 4;                // segments kept per thread for reuse

struct Segment {
  char* base = nullptr;   // start of the mapping (guard area)
  std::size_t size = 0;   // usable bytes above the guard
};

// The end of the stack in use, read by every check of the room left. Kept apart from the spare
// segments, whose list needs a destructor: a thread variable without one needs no first-use
// guard, so a check costs one look-up of the thread's storage.
struct StackEnd {
  bool known = false;
  char* lo = nullptr;  // lowest usable address of the stack in use
};

constinit thread_local StackEnd tl_end;

struct ThreadStack {
  std::vector<Segment> spare;
  ~ThreadStack() {
    for (auto& s : spare) munmap(s.base, s.size + kGuard);
  }
};

thread_local ThreadStack tl_stack;

[[gnu::noinline]] void learn_thread_stack() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* addr = nullptr;
  std::size_t size = 0;
  std::size_t guard = 0;
  if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
    pthread_attr_getguardsize(&attr, &guard);
    tl_end.lo = static_cast<char*>(addr) + guard;
    tl_end.known = true;
  }
  pthread_attr_destroy(&attr);
}

Segment acquire(std::size_t size) {
  auto& spare = tl_stack.spare;
  for (std::size_t i = spare.size(); i-- > 0;) {
    if (spare[i].size >= size) {
      Segment s = spare[i];
      spare.erase(spare.begin() + static_cast<std::ptrdiff_t>(i));
      return s;
    }
  }
  std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  size = (size + page - 1) / page * page;
  void* p = mmap(nullptr, size + kGuard, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (p == MAP_FAILED) throw Error::io("cannot allocate a stack segment for rendering");
  if (mprotect(p, kGuard, PROT_NONE) != 0) {
    munmap(p, size + kGuard);
    throw Error::io("cannot allocate a stack segment for rendering");
  }
  return Segment{static_cast<char*>(p), size};
}

void release(Segment s) {
  // Give the touched pages back; the mapping itself stays for the next use.
  madvise(s.base + kGuard, s.size, MADV_DONTNEED);
  if (tl_stack.spare.size() < kKeptSegments) {
    tl_stack.spare.push_back(s);
  } else {
    munmap(s.base, s.size + kGuard);
  }
}

struct Call {
  void (*fn)(void*);
  void* arg;
  std::exception_ptr error;
  ucontext_t caller;
  const void* caller_bottom = nullptr;  // the caller's stack, for the sanitizer's switch back
  std::size_t caller_size = 0;
};

void trampoline(unsigned hi, unsigned lo) {
  auto* call = reinterpret_cast<Call*>((static_cast<std::uintptr_t>(hi) << 32) | lo);
#ifdef BRENK_STACK_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &call->caller_bottom, &call->caller_size);
#endif
  try {
    call->fn(call->arg);
  } catch (...) {
    call->error = std::current_exception();
  }
#ifdef BRENK_STACK_ASAN
  // This segment's work is over: no fake stack to keep.
  __sanitizer_start_switch_fiber(nullptr, call->caller_bottom, call->caller_size);
#endif
  // Returning resumes `caller` through uc_link.
}

}  // namespace

std::optional<std::size_t> remaining() {
  // The thread's storage is looked up once: held opaque, the compiler keeps the address
  // instead of asking for it again at each use.
  StackEnd* end = &tl_end;
  asm("" : "+r"(end));
  if (!end->known) [[unlikely]] {
    learn_thread_stack();
    if (!end->known) return std::nullopt;
  }
  char here;
  char* sp = &here;
  if (sp <= end->lo) return std::size_t{0};
  return static_cast<std::size_t>(sp - end->lo);
}

void run_on_segment(std::size_t size, void (*fn)(void*), void* arg) {
  if (!tl_end.known) learn_thread_stack();
  Segment seg = acquire(size);
  Call call{fn, arg, nullptr, {}};
  ucontext_t ctx;
  if (getcontext(&ctx) != 0) {
    release(seg);
    throw Error::io("cannot switch to a stack segment for rendering");
  }
  ctx.uc_stack.ss_sp = seg.base + kGuard;
  ctx.uc_stack.ss_size = seg.size;
  ctx.uc_link = &call.caller;
  auto bits = reinterpret_cast<std::uintptr_t>(&call);
  makecontext(&ctx, reinterpret_cast<void (*)()>(&trampoline), 2,
              static_cast<unsigned>(bits >> 32), static_cast<unsigned>(bits & 0xffffffffu));

  bool saved_known = tl_end.known;
  char* saved_lo = tl_end.lo;
  tl_end.known = true;
  tl_end.lo = seg.base + kGuard;
#ifdef BRENK_STACK_ASAN
  void* fake_stack = nullptr;
  __sanitizer_start_switch_fiber(&fake_stack, seg.base + kGuard, seg.size);
#endif
  int rc = swapcontext(&call.caller, &ctx);
#ifdef BRENK_STACK_ASAN
  __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
  tl_end.known = saved_known;
  tl_end.lo = saved_lo;
  release(seg);
  if (rc != 0) throw Error::io("cannot switch to a stack segment for rendering");
  if (call.error) std::rethrow_exception(call.error);
}

}  // namespace brenk_base::stack
