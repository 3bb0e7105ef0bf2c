// How the cost of some work grows with its input, judged without a fixed clock bound.
//
// Machines running the suite are shared and may have two cores, so no test compares an elapsed
// time with a constant. Hostile-input tests guard that work stays linear and ends: where the code
// keeps a counter (steps, bytes charged, nodes), judge by it; where only time shows it, time the
// same work at two sizes and compare with a wide factor. A true hang is caught by the per-test
// timeout of ctest.
//
// Times are the processor time of this process, not the wall clock: time the machine gives to
// other work does not count.
//
// Deep recursion runs on the thread's own stack, then on fresh stack segments where each level
// costs several times as much (pages faulted in, caches missed): judge nesting at depths of a few
// thousand levels, which stay on one side of that step.
#pragma once

#include <time.h>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

namespace growth {

inline constexpr std::size_t kSizeFactor = 4;      // the larger input is this many times the smaller
inline constexpr double kTimeFactor = 10.0;         // linear takes about 4x, quadratic 16x
inline constexpr double kSquareTimeFactor = 32.0;  // for work meant to be quadratic: 16x, cubic 64x
inline constexpr double kTimeFloor = 0.005;         // a shorter timing is too short to compare
inline constexpr std::size_t kMaxTimes = std::size_t{1} << 20;

// Processor time used by this process so far, in seconds.
inline double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Seconds per run of `run`: the shortest of `repeat` timings of `times` runs in a row.
inline double best_of(const std::function<void()>& run, int repeat = 3, std::size_t times = 1) {
  double best = 1e300;
  for (int i = 0; i < repeat; ++i) {
    double t0 = cpu_seconds();
    for (std::size_t k = 0; k < times; ++k) run();
    best = std::min(best, cpu_seconds() - t0);
  }
  return best / static_cast<double>(times);
}

namespace detail {

struct Window {
  std::size_t n;
  double small, large;  // seconds a run
};

// Times run(make(n)) and run(make(factor * n)). Work too quick to time once runs several times
// in a row, as many at both sizes, so that the comparison holds however small n is.
template <class Make, class Run>
Window measure(Make& make, Run& run, std::size_t n, std::size_t factor, int repeat) {
  Window w{n, 0, 0};
  std::size_t times = 1;
  {
    auto input = make(n);
    auto once = [&] { run(input); };
    while (times < kMaxTimes && best_of(once, 1, times) * static_cast<double>(times) < kTimeFloor) times *= 2;
    w.small = best_of(once, repeat, times);
  }
  auto input = make(factor * n);
  w.large = best_of([&] { run(input); }, repeat, times);
  return w;
}

}  // namespace detail

// Builds the input of size n with `make(n)` (not timed) and times `run(input)`; then the same at
// `factor * n`, best of `repeat` each, and fails the test when the larger takes more than `limit`
// times the smaller.
//
// Where the data outgrows a processor cache the cost of each item steps up, which can make one
// pair of sizes look worse than linear. So a pair past the limit is judged again one step up
// (factor * n and factor² * n), and the test fails only when both are: work that grows faster than
// linear does so at every size. The input at factor² * n must therefore be safe to build and run:
// tests take n as a sixteenth of the largest size they check otherwise.
template <class Make, class Run>
::testing::AssertionResult scales(Make&& make, Run&& run, std::size_t n, std::size_t factor = kSizeFactor,
                                  double limit = kTimeFactor, int repeat = 3)
  requires std::invocable<Make&, std::size_t> &&
           std::invocable<Run&, std::add_lvalue_reference_t<std::invoke_result_t<Make&, std::size_t>>>
{
  // On a busy machine the larger inputs lose their caches to other work more often than the
  // smaller ones, for seconds at a time; so when both pairs fail, both are timed once more. Work
  // that is truly faster than linear fails all four.
  std::vector<detail::Window> tried;
  for (int round = 0; round < 2; ++round) {
    detail::Window first = detail::measure(make, run, n, factor, repeat);
    if (first.large <= limit * first.small) return ::testing::AssertionSuccess();
    detail::Window next = detail::measure(make, run, factor * n, factor, repeat);
    if (next.large <= limit * next.small) return ::testing::AssertionSuccess();
    tried.push_back(first);
    tried.push_back(next);
  }
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "grew more than " << limit << "x:";
  for (const detail::Window& w : tried)
    failure << " " << w.n << " -> " << factor * w.n << " took " << w.small << " s -> " << w.large << " s a run;";
  return failure;
}

// The same where `run(n)` builds its input of size n and does the work: building should be cheap
// beside the work.
inline ::testing::AssertionResult scales(const std::function<void(std::size_t)>& run, std::size_t n,
                                         std::size_t factor = kSizeFactor, double limit = kTimeFactor,
                                         int repeat = 3) {
  return scales([](std::size_t size) { return size; }, [&](std::size_t size) { run(size); }, n, factor, limit,
                repeat);
}

}  // namespace growth
