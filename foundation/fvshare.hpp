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
#include <utility>

namespace fv {

/// The claim counters of one loop: one object per loop in the code, shared by the team.  A slot
/// holds its thread's next unclaimed item (upper half) and the end of its share (lower half), both
/// counted from the loop's first item, in one word: a claim is one atomic add, and a share that a
/// thread has not yet set up reads as the exhausted share of the loop before, so nobody takes from
/// it (every share is exhausted when a loop ends).
struct share_site {
  static constexpr int max_threads = 256;
  struct alignas(64) slot {
    std::atomic<uint64_t> span{0};
  };
  slot s[max_threads];
};

namespace detail {

/// The shared loop of every thread of the team; opening: whether it begins with a barrier.
template <class Index, class Body>
void shared_loop(share_site& site, Index lo, Index hi, Index chunk, Body&& body, bool opening) {
  const int nt = omp_get_num_threads(), t = omp_get_thread_num();
  const int64_t n = std::max<int64_t>(static_cast<int64_t>(hi) - lo + 1, 0);
  const int64_t b = n * t / nt, e = n * (t + 1) / nt;  // the own share, [b, e) from lo
  // One thread alone, or more than the counters serve: the static share only.
  const bool steal = nt > 1 && nt <= share_site::max_threads;
  if (steal)
    site.s[t].span.store(static_cast<uint64_t>(b) << 32 | static_cast<uint64_t>(e),
                         std::memory_order_relaxed);
  if (opening) {
#pragma omp barrier
  }
  // The body has a single call below, so that the compiler folds it into the loop.
  int k = 0;
  bool own_done = false;
  const uint64_t step = static_cast<uint64_t>(chunk) << 32;
  const auto claim = [&](int64_t& i0, int64_t& i1) {
    if (!steal) {
      if (own_done || b >= e) return false;
      own_done = true;
      i0 = lo + b, i1 = lo + e - 1;
      return true;
    }
    for (; k < nt; ++k) {
      const uint64_t v = site.s[(t + k) % nt].span.fetch_add(step, std::memory_order_relaxed);
      const int64_t next = static_cast<int64_t>(v >> 32), end = static_cast<int64_t>(v & 0xffffffffu);
      if (next < end) {
        i0 = lo + next, i1 = lo + std::min<int64_t>(next + chunk, end) - 1;
        return true;
      }
    }
    return false;
  };
  for (int64_t i0 = 0, i1 = -1; claim(i0, i1);) body(static_cast<Index>(i0), static_cast<Index>(i1));
}

}  // namespace detail

/// Items lo..hi shared among the calling team, body(i0, i1) taking items i0..i1 (of lo's type).
/// Called by every thread of the team.  It begins with a barrier, so the pass before must be
/// complete, and has no barrier at its end: the caller's next barrier closes it, and the same
/// site must not be entered again before that barrier.  (At most 2^31 items and chunks.)
template <class Index, class Body>
void shared_loop(share_site& site, Index lo, Index hi, Index chunk, Body&& body) {
  detail::shared_loop(site, lo, hi, chunk, std::forward<Body>(body), true);
}

/// shared_loop without its opening barrier, for a loop that the caller enters right after a
/// barrier (or whose items the pass before does not touch): the same sharing, one barrier less.
template <class Index, class Body>
void shared_loop_after_barrier(share_site& site, Index lo, Index hi, Index chunk, Body&& body) {
  detail::shared_loop(site, lo, hi, chunk, std::forward<Body>(body), false);
}

}  // namespace fv
