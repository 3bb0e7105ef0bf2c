// How the cost of some work grows with its input, judged without a fixed clock bound.
//
// Machines running the suite are shared and may have two cores, so no test compares an elapsed
// time with a constant. Hostile-input tests guard that work stays linear and ends: where the code
// keeps a counter (steps, bytes charged, nodes), judge by it; where only time shows it, time the
// same work at two sizes and compare with a wide factor. A true hang is caught by the per-test
// timeout of ctest.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace growth {

inline constexpr std::size_t kSizeFactor = 4;  // the larger input is this many times the smaller
inline constexpr double kTimeFactor = 10.0;     // linear takes about 4x, quadratic 16x
inline constexpr double kTimeFloor = 0.02;      // shorter runs are too short to compare

// The shortest of `repeat` runs of `run`, in seconds.
inline double best_of(const std::function<void()>& run, int repeat = 3) {
  double best = 1e300;
  for (int i = 0; i < repeat; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// Runs `run(n)` and `run(factor * n)`, best of `repeat` each, and fails the test when the larger
// takes more than `limit` times the smaller. `run` builds its input of size n and does the work;
// building should be cheap beside the work, or done outside the timed part by the caller.
inline ::testing::AssertionResult scales(const std::function<void(std::size_t)>& run, std::size_t n,
                                         std::size_t factor = kSizeFactor, double limit = kTimeFactor,
                                         int repeat = 3) {
  double small = best_of([&] { run(n); }, repeat);
  double large = best_of([&] { run(factor * n); }, repeat);
  if (large <= limit * std::max(small, kTimeFloor)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << n << " -> " << factor * n << " grew from " << small << " s to " << large
                                       << " s (more than " << limit << "x)";
}

}  // namespace growth
