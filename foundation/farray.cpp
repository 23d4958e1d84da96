#include "foundation/farray.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <new>

#include "foundation/alloc_failure.hpp"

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
  if (raw == MAP_FAILED) {
    note_failed_allocation(bytes);
    throw std::bad_alloc();
  }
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

namespace fv {

namespace {

// The size of the last failed allocation plus one (0: none noted since the last report).
std::atomic<size_t> failed_bytes{0};

// A resource limit of the process, or 0 when none is set.
double rlimit_of(int resource) {
  struct rlimit r {};
  if (getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 0.0;
  return static_cast<double>(r.rlim_cur);
}

// The memory limit of the process's control group (cgroup v2), or 0 when there is none.
double cgroup_limit() {
  std::ifstream own("/proc/self/cgroup");
  std::string line, path;
  while (std::getline(own, line)) {
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  }
  if (path.empty()) return 0.0;
  std::ifstream max("/sys/fs/cgroup" + path + "/memory.max");
  std::string v;
  if (!(max >> v) || v == "max") return 0.0;
  return std::strtod(v.c_str(), nullptr);
}

void heap_failed() {
  note_failed_allocation(0);
  throw std::bad_alloc();
}

}  // namespace

void note_failed_allocation(size_t bytes) { failed_bytes.store(bytes + 1); }

std::string bytes_text(double b) {
  char t[48];
  if (b >= 1024.0 * 1024.0 * 1024.0) {
    std::snprintf(t, sizeof t, "%.3g bytes (%.1f GiB)", b, b / (1024.0 * 1024.0 * 1024.0));
  } else if (b >= 1024.0 * 1024.0) {
    std::snprintf(t, sizeof t, "%.3g bytes (%.1f MiB)", b, b / (1024.0 * 1024.0));
  } else {
    std::snprintf(t, sizeof t, "%.3g bytes (%.1f kB)", b, b / 1024.0);
  }
  return t;
}

void note_heap_failures() { std::set_new_handler(heap_failed); }

std::string take_allocation_failure() {
  const size_t noted = failed_bytes.exchange(0);
  if (noted == 0) return {};
  std::string t = noted > 1 ? bytes_text(static_cast<double>(noted - 1)) + " were asked for and could not be had"
                            : std::string("memory could not be had");
  std::string limits;
  const auto add = [&](double v, const char* what) {
    if (v > 0.0) limits += (limits.empty() ? "" : ", ") + bytes_text(v) + " " + what;
  };
  add(rlimit_of(RLIMIT_AS), "of address space (ulimit -v)");
  add(rlimit_of(RLIMIT_DATA), "of data (ulimit -d)");
  add(cgroup_limit(), "in the run's control group (memory.max)");
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  add(pages > 0 && page > 0 ? static_cast<double>(pages) * static_cast<double>(page) : 0.0, "of memory in the machine");
  return t + (limits.empty() ? std::string() : "; the run may use at most " + limits) +
         ": raise the limit, or make the model smaller";
}

}  // namespace fv
