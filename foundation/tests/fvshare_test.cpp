#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "foundation/fvshare.hpp"

namespace {

struct Pass {
  int threads;
  int32_t lo, hi, chunk;
};

// Every item is taken exactly once, whatever the team, the range and the chunk, over passes of
// different lengths through the same counters; a slow thread's items go to the others.
TEST(SharedLoop, TakesEveryItemOnceAndHandsASlowThreadsItemsToTheOthers) {
  static fv::share_site site;
  const std::vector<Pass> passes = {{4, 1, 1000, 16}, {4, 1, 37, 8}, {3, 0, 9999, 256}, {4, 5, 4, 8},
                                    {1, 1, 500, 32},  {8, 1, 7, 1},  {4, 1, 20000, 64}};
  for (const auto& p : passes) {
    const int32_t n = p.hi >= p.lo ? p.hi - p.lo + 1 : 0;
    std::vector<std::atomic<int>> taken(static_cast<size_t>(n) + 1);
    std::vector<int> by(static_cast<size_t>(n) + 1, -1);
    for (int round = 0; round < 2; ++round) {
      for (auto& t : taken) t = 0;
#pragma omp parallel num_threads(p.threads)
      {
        const int me = omp_get_thread_num();
        fv::shared_loop<int32_t>(site, p.lo, p.hi, p.chunk, [&](int32_t i0, int32_t i1) {
          ASSERT_LE(i0, i1);
          if (me == 0 && p.threads > 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
          for (int32_t i = i0; i <= i1; ++i) {
            taken[static_cast<size_t>(i - p.lo)]++;
            by[static_cast<size_t>(i - p.lo)] = me;
          }
        });
#pragma omp barrier
      }
      for (int32_t k = 0; k < n; ++k) ASSERT_EQ(taken[static_cast<size_t>(k)], 1) << p.lo + k;
    }
    if (p.threads == 4 && n >= 1000) {
      // Thread 0 is slow: some of its share went to the others.
      int others = 0;
      for (int32_t k = 0; k < n / 4; ++k) others += by[static_cast<size_t>(k)] != 0;
      EXPECT_GT(others, 0);
    }
  }
}

// Without the opening barrier a thread may reach a share that its owner has not yet set up: it
// must find it exhausted, never items of the loop before (a longer loop, or another team), and a
// late owner still takes its whole share unless others took part of it.
TEST(SharedLoop, AfterABarrierTakesEveryItemOnceWhenAThreadStartsLate) {
  static fv::share_site site;
  const std::vector<Pass> passes = {{4, 1, 20000, 64}, {4, 1, 300, 8},   {8, 0, 50000, 128}, {3, 1, 10, 4},
                                    {4, 7, 6, 8},      {2, 1, 9000, 32}, {8, 1, 40000, 256}, {4, 1, 5000, 1}};
  for (int late = 0; late < 2; ++late) {
    for (const auto& p : passes) {
      const int32_t n = p.hi >= p.lo ? p.hi - p.lo + 1 : 0;
      std::vector<std::atomic<int>> taken(static_cast<size_t>(n) + 1);
      for (auto& t : taken) t = 0;
#pragma omp parallel num_threads(p.threads)
      {
        const int me = omp_get_thread_num();
        // the late thread: the last of the team at its start, or the first in its items
        if (late == 0 && me == p.threads - 1) std::this_thread::sleep_for(std::chrono::milliseconds(3));
        fv::shared_loop_after_barrier<int32_t>(site, p.lo, p.hi, p.chunk, [&](int32_t i0, int32_t i1) {
          ASSERT_LE(p.lo, i0);
          ASSERT_LE(i0, i1);
          ASSERT_LE(i1, p.hi);
          if (late == 1 && me == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
          for (int32_t i = i0; i <= i1; ++i) taken[static_cast<size_t>(i - p.lo)]++;
        });
#pragma omp barrier
      }
      for (int32_t k = 0; k < n; ++k)
        ASSERT_EQ(taken[static_cast<size_t>(k)], 1) << "late " << late << " item " << p.lo + k;
    }
  }
}

}  // namespace
