// Loops of the time step shared by the team with the cache in mind.
//
// A static share keeps each thread on the same items from one pass to the next, so it finds in
// its own cache what it wrote in the pass before; but on shared and virtual machines the cores
// run at uneven speeds, and a static share waits for the slowest one at every barrier.  A
// shared loop starts every thread on its static share, a chunk at a time, and a thread that has
// finished its own share takes the chunks that remain of the others'.  Only loops whose results
// do not depend on which thread runs an item use it (no per-thread partial sums).
#pragma once

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace fv {

/// The claim counters of one loop: one object per loop in the code, shared by the team.
struct share_site {
  static constexpr int max_threads = 256;
  struct alignas(64) slot {
    std::atomic<int64_t> next{0};
    int64_t last = 0;
  };
  slot s[max_threads];
};

/// Items lo..hi shared among the calling team, body(i0, i1) taking items i0..i1 (of lo's type).
/// Called by every thread of the team.  It begins with a barrier, so the pass before must be
/// complete, and has no barrier at its end: the caller's next barrier closes it, and the same
/// site must not be entered again before that barrier.
template <class Index, class Body>
void shared_loop(share_site& site, Index lo, Index hi, Index chunk, Body&& body) {
  const int nt = omp_get_num_threads(), t = omp_get_thread_num();
  const int64_t n = std::max<int64_t>(hi - lo + 1, 0);
  const int64_t b = lo + n * t / nt, e = lo + n * (t + 1) / nt - 1;
  // One thread alone, or more than the counters serve: the static share only.
  const bool steal = nt > 1 && nt <= share_site::max_threads;
  if (steal) {
    site.s[t].next.store(b, std::memory_order_relaxed);
    site.s[t].last = e;
  }
#pragma omp barrier
  // The body has a single call below, so that the compiler folds it into the loop.
  int k = 0;
  bool own_done = false;
  const auto claim = [&](int64_t& i0, int64_t& i1) {
    if (!steal) {
      if (own_done || b > e) return false;
      own_done = true;
      i0 = b, i1 = e;
      return true;
    }
    for (; k < nt; ++k) {
      auto& sl = site.s[(t + k) % nt];
      i0 = sl.next.fetch_add(chunk, std::memory_order_relaxed);
      if (i0 <= sl.last) {
        i1 = std::min(i0 + chunk - 1, sl.last);
        return true;
      }
    }
    return false;
  };
  for (int64_t i0 = 0, i1 = -1; claim(i0, i1);) body(static_cast<Index>(i0), static_cast<Index>(i1));
}

}  // namespace fv
