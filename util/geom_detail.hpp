// Helpers shared by the sources of geom_mod; not for other modules.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace geom_detail {

/// Print the internal-fault text, the support address and after, and take the premature exit.
[[noreturn]] void internal_fault(const std::string& text, const std::string& after = {});

enum class walk_end { done, stopped, invalid };

/// Walk the ring edges of a vertex list, f(i, k) for the edge (i, i+1) of part k (both from 1); f
/// returns true to stop the walk.  From the first vertex the edges of a part run from its first
/// to its closing vertex; from the second vertex each part's first edge comes last, as the edge
/// from the closing vertex to the extra copy of the second.  invalid: the part ends do not fit.
template <typename F>
walk_end walk_edges(int64_t n, std::span<const int32_t> pe, bool from_first, F&& f) {
  if (n <= 2) return walk_end::done;
  const int64_t nparts = static_cast<int64_t>(pe.size());
  if (nparts < 1) return walk_end::invalid;
  // The edge that ends a part: from the first vertex the one reaching the closing vertex pe(k),
  // from the second the one leaving it.
  const int64_t lag = from_first ? 1 : 0;
  const int64_t last = n - 1 - lag;
  int64_t k = 1;
  for (int64_t i = 2 - lag; i <= last;) {
    if (f(i, k)) return walk_end::stopped;
    if (i == last) break;
    if (i + lag == pe[static_cast<size_t>(k - 1)]) {
      ++k;
      i += 2;
    }
    ++i;
    if (k > nparts && i <= last) return walk_end::invalid;
  }
  return walk_end::done;
}

template <typename F>
walk_end walk_from_first(int64_t n, std::span<const int32_t> pe, F&& f) {
  return walk_edges(n, pe, true, std::forward<F>(f));
}

template <typename F>
walk_end walk_from_second(int64_t n, std::span<const int32_t> pe, F&& f) {
  return walk_edges(n, pe, false, std::forward<F>(f));
}

/// First index (from 1) of part k: 1, or pe(k-1)+2.
inline int64_t part_start(std::span<const int32_t> pe, int64_t k) { return k == 1 ? 1 : pe[static_cast<size_t>(k - 2)] + 2; }

}  // namespace geom_detail
