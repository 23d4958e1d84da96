// The particle model's host arrays.
#include "main/fvdomain_ptm.hpp"

#include <algorithm>
#include <new>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "mesh/fvgeo_mod.hpp"

namespace fvdomain_mod {

namespace {

// Module storage kept for the run: substitutes for fields the domain does not have, the
// side-neighbour table by column and the packed nodestring list.
std::vector<float> zero3, zero_faces, sal_fill, temp_fill, zero_wind, zero_wave, zero_wq;
// Four rows by column; 0 means no neighbouring column across that side.
fv::farray<int32_t, 2> adjacency;
// For each nodestring that has nodes: its 1-based number, then its node indices, the last one
// negated to end the entry.
std::vector<int32_t> packed_ns;

// Neighbouring elements of a row lie extent(1) floats apart in storage, so that is the stride. An
// unallocated array gives an empty view.
fvptm_class::view row(const fv::farray<float, 2>& a, int32_t r, int32_t n) {
  if (!a.allocated() || n <= 0) return {};
  return {&a(r, 1), static_cast<int64_t>(a.extent(1)), n};
}
fvptm_class::view vec(const fv::farray<float>& a, int32_t n) {
  if (!a.allocated() || n <= 0) return {};
  return {a.data(), 1, n};
}
fvptm_class::view vec(const std::vector<float>& a) { return {a.data(), 1, static_cast<int32_t>(a.size())}; }
fvptm_class::table_view table(const fv::farray<float, 2>& a, int32_t cols) {
  if (!a.allocated() || cols <= 0) return {};
  return {a.data(), static_cast<int32_t>(a.extent(1)), cols};
}
fvptm_class::table_view table(const std::vector<float>& a, int32_t rows, int32_t cols) {
  return {a.data(), rows, cols};
}

}  // namespace

// The module storage is refilled at each call, so views from an earlier call must not be used
// after a new one.
fvptm_class::host_arrays ptm_host_arrays(const fvdomain_type::fvdomain& d, const fvctrl_type::fvctrl& ctrl) {
  fvptm_class::host_arrays h;
  const fvcell_type::fvcell& c = d.cell;
  const int32_t nc2 = d.nc2, nc3 = d.nc3;
  try {
    // Side neighbours by column.
    adjacency.allocate(4, nc2);
    adjacency.fill(0);
    for (int32_t i = 1; i <= nc2; ++i) {
      const int32_t top = c.idx3(i);
      // The table has four rows: a three-sided cell leaves its fourth at 0.
      for (int32_t k = 1; k <= std::min(c.NV(i), 4); ++k) {
        const int32_t n = c.adj_cells(k, top);
        // A side without a cell index within idx2 keeps the 0 set by the fill.
        if (n >= 1 && n <= c.idx2.extent(1)) {
          const int32_t col = c.idx2(n);
          // Columns numbered past nc2 are dropped too, so a nonzero entry can index the arrays of
          // nc2 columns directly.
          if (col >= 1 && col <= nc2) adjacency(k, i) = col;
        }
      }
    }
    packed_ns.clear();
    for (size_t k = 0; k < d.mesh.ns.size(); ++k) {
      const auto& ns = d.mesh.ns[k];
      // Empty nodestrings are left out but still counted, so the numbers in the list can have
      // gaps.
      if (!ns.nd.allocated() || ns.nd.size() == 0) continue;
      packed_ns.push_back(static_cast<int32_t>(k) + 1);
      const int32_t n = static_cast<int32_t>(ns.nd.size());
      for (int32_t j = 1; j <= n; ++j) {
        const int32_t idx = fvgeo_mod::fvmesh_nd_idx(d.mesh, ns.nd(j));
        // With node indices 5, 9 and 12, the second nodestring is packed as 2, 5, 9, -12.
        packed_ns.push_back(j == n ? -idx : idx);
      }
    }
    zero3.assign(static_cast<size_t>(nc3), 0.0f);
    // One value for each layer face: a column has one more face than layers, so two columns of
    // three layers need 6 + 2 = 8.
    zero_faces.assign(static_cast<size_t>(nc3 + nc2), 0.0f);
    sal_fill.assign(static_cast<size_t>(nc3), fvglobal_mod::sal0);
    temp_fill.assign(static_cast<size_t>(nc3), fvglobal_mod::temp0);
    zero_wind.assign(2 * static_cast<size_t>(nc2), 0.0f);
    zero_wave.assign(5 * static_cast<size_t>(nc2), 0.0f);
    zero_wq.assign(static_cast<size_t>(nc3), 0.0f);
  } catch (const std::bad_alloc&) {
    // The views are still empty here; the caller has to check the error state before using them.
    fverror_mod::fverr("init_ptm", "allocate error");
    return h;
  }
  h.nc2 = nc2;
  h.idx3 = &c.idx3;
  h.nl = &c.NL;
  h.nv = &c.NV;
  h.cnode = &c.vert2;
  h.mat = &c.material;
  h.area = vec(c.A, nc2);
  h.dz = vec(c.dZ, nc3);
  h.adj = &adjacency;
  h.node_xy = &d.node.coord;
  h.nodestrings = packed_ns;
  // A restart later than the configured start moves the window's start to the restart time.
  h.window[0] = std::max(ctrl.t, fvglobal_mod::t);
  h.window[1] = ctrl.end_time;
  h.h = row(c.U, 1, nc3);
  h.u = row(c.Uprim, 2, nc3);
  h.v = row(c.Uprim, 3, nc3);
  h.w = c.Wprim.allocated() ? vec(c.Wprim, nc3) : vec(zero3);
  h.zb = vec(c.Zb, nc2);
  h.gradzb = table(c.gradZb, nc2);
  h.wind = d.atmos.w10.allocated() ? table(d.atmos.w10, nc2) : table(zero_wind, 2, nc2);
  h.wave = c.wave.allocated() ? table(c.wave, nc2) : table(zero_wave, 5, nc2);
  const auto& nu = c.zface.Nu;
  // Only the first row of Nu is passed, one value per face, with the row count as stride.
  h.nu = nu.allocated() ? fvptm_class::view{nu.data(), static_cast<int64_t>(nu.extent(1)),
                                             static_cast<int32_t>(nu.extent(2))}
                        : vec(zero_faces);
  h.sal = fvglobal_mod::incl_sal[0] && fvglobal_mod::jsal >= 1 ? row(c.Uprim, fvglobal_mod::jsal, nc3) : vec(sal_fill);
  h.temp =
      fvglobal_mod::incl_temp[0] && fvglobal_mod::jtemp >= 1 ? row(c.Uprim, fvglobal_mod::jtemp, nc3) : vec(temp_fill);
  h.light = d.atmos.par.allocated() ? vec(d.atmos.par, nc3 + nc2) : vec(zero_faces);
  // With jwq1 = 6, nwq = 3 and 10 rows in Uprim, each cell gives rows 6 to 8, and the next cell's
  // values start 10 floats on.
  if (fvglobal_mod::jwq1 >= 1 && fvglobal_mod::nwq >= 1 && c.Uprim.allocated()) {
    // The concentrations are a block of rows of Uprim.
    h.wq = {&c.Uprim(fvglobal_mod::jwq1, 1), fvglobal_mod::nwq, nc3, static_cast<int64_t>(c.Uprim.extent(1))};
  } else {
    h.wq = table(zero_wq, 1, nc3);
  }
  return h;
}

}  // namespace fvdomain_mod
