// How a CPU kernel runs its work items: in ascending order on the calling thread, with the
// kernel constants of the library.
#pragma once

#include <cstdint>

#include "fvc/items/constants.hpp"

namespace fvc {

/// The kernel constants as the CPU kernels read them now.
fvk::constants host_constants();

template <typename Kernel>
void run_items(const Kernel& kernel) {
  const fvk::constants k = host_constants();
  const int64_t n = kernel.items(k);
  for (int64_t w = 0; w < n; ++w) kernel(k, w);
}

/// A reducing kernel: entry 0 of the block takes the smallest value the items lower it to.
template <typename Kernel>
void run_items_min(const Kernel& kernel, int32_t* block) {
  const fvk::constants k = host_constants();
  const int64_t n = kernel.items(k);
  for (int64_t w = 0; w < n; ++w) {
    const int32_t v = kernel(k, w);
    if (v < block[0]) block[0] = v;
  }
}

}  // namespace fvc
