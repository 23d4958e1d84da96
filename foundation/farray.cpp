#include "foundation/farray.hpp"

#include <algorithm>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace fv::detail {

namespace {

size_t mapped_length(size_t bytes) { return (bytes + 4095) & ~size_t{4095}; }

/// Touches every huge page of [p, p + len) once, from the whole OpenMP team where the library is
/// built with one: a huge page is cleared by the thread that first touches it, and on a virtual
/// machine that first touch can also wait for the host to back the page, which one thread alone
/// does at a fraction of the team's rate.
void prefault_pages(char* p, size_t len) {
  const int64_t pages = static_cast<int64_t>((len + huge_page - 1) / huge_page);
#if defined(_OPENMP)
#pragma omp parallel for schedule(dynamic, 1) if (pages > 1)
#endif
  for (int64_t k = 0; k < pages; ++k) p[static_cast<size_t>(k) * huge_page] = 0;
}

}  // namespace

// The passes of a large mesh gather through arrays of tens to hundreds of megabytes, and with
// 4 KiB pages most of those gathers miss the TLB.  The mapping ends at the array's last small
// page, so no huge page reaches past the array and the resident size stays that of the data.
void* map_large(size_t bytes) {
#if defined(__linux__)
  const size_t len = mapped_length(bytes);
  void* raw = mmap(nullptr, len + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t r = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t a = (r + huge_page - 1) & ~(uintptr_t{huge_page} - 1);
  if (a > r) munmap(raw, a - r);
  munmap(reinterpret_cast<void*>(a + len), huge_page - (a - r));  // the rest past the array
  madvise(reinterpret_cast<void*>(a), len, MADV_HUGEPAGE);
  prefault_pages(reinterpret_cast<char*>(a), len);
  return reinterpret_cast<void*>(a);
#else
  return ::operator new(bytes);
#endif
}

void for_ranges(int64_t n, void (*fn)(void*, int64_t, int64_t), void* ctx) {
  constexpr int64_t chunk = int64_t{1} << 18;  // elements of one range
  const int64_t ranges = (n + chunk - 1) / chunk;
#if defined(_OPENMP)
#pragma omp parallel for schedule(static) if (ranges > 1)
#endif
  for (int64_t k = 0; k < ranges; ++k) fn(ctx, k * chunk, std::min(n, (k + 1) * chunk));
}

void unmap_large(void* p, size_t bytes) {
#if defined(__linux__)
  munmap(p, mapped_length(bytes));
#else
  ::operator delete(p);
#endif
}

}  // namespace fv::detail
