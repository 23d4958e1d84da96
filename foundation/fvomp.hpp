// Shares of the time step's loops among the threads.
//
// The loops of a step cost about the same per item, but on shared and virtual machines the cores
// run at different speeds from moment to moment, and a static share waits for the slowest core
// at every barrier.  The heavy element-wise loops therefore hand out chunks of `omp_chunk` items
// on demand.  Only loops whose results do not depend on which thread runs an item use it (no
// per-thread partial sums), each entered after a barrier and left through one: a dynamic share
// cannot rely on the previous loop's static share of the same items.
#pragma once

namespace fv {

/// Items per chunk of a dynamically shared loop: large enough that taking a chunk costs nothing
/// next to its work, small enough for a few hundred chunks per thread at 1e5 items.
inline constexpr int omp_chunk = 256;

}  // namespace fv
