// Cell terms of the gridded and transport boundaries.  See the header for the threading.
#include "solver/fvcellbc_grid.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvc_fields.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "foundation/util_gen_mod_phys.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "mesh/fvgeo_type.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvicsubs_mod.hpp"

namespace fvcellbc_mod {

namespace {

// Serves both as the smallest depth the fills may write and as the limit below which a wave period
// or orbital velocity counts as not given.
constexpr float eps = 1.1920929e-7f;  // 2^-23
constexpr float four_pi2 = 39.47842f, two_pi = 6.2831855f, pi = 3.1415927f;

bool nan(float v) { return std::isnan(v); }

/// Row r of a (rows, n) array into a contiguous copy and back.
std::vector<float> get_row(const fv::farray<float, 2>& a, int64_t r, int64_t n) {
  // A row is strided in memory because the rows of one cell lie side by side, while the 3D mapping
  // works on one contiguous vector.
  std::vector<float> v(static_cast<size_t>(n));
  for (int64_t i = 1; i <= n; ++i) v[static_cast<size_t>(i - 1)] = a(r, i);
  return v;
}
void put_row(fv::farray<float, 2>& a, int64_t r, const std::vector<float>& v) {
  for (size_t i = 0; i < v.size(); ++i) a(r, static_cast<int64_t>(i + 1)) = v[i];
}

// n counts from 1, and n = 0 would wrap around in the index. An entry of the list may itself be
// null, so a caller tests the result in either case.
const fv::farray<float, 3>* field(const grid_item& b, size_t n) {
  return n <= b.fields.size() ? b.fields[n - 1] : nullptr;
}

/// Completion of the wave quantities of one cell of depth d (rows 1 .. 12 of w).
void complete_wave(float* w, float d) {
  const auto& wp = fvglobal_mod::wave_par;
  const float g = fvglobal_mod::g;
  float& hs = w[0];
  // A missing height means no waves. A given one is capped by the depth, which the caller keeps at
  // 0.001 or more so that the divisions by d below stay finite.
  hs = nan(hs) ? 0.0f : std::min(hs, wp.hs_depth_ratio * d);
  float T;
  if (nan(w[1])) {
    w[1] = 0.1f;
    T = 0.1f;
  } else {
    // The floor protects the division by T * T below; the row itself keeps the period it was
    // given.
    T = std::max(w[1], 0.1f);
  }
  float th;
  if (nan(w[2])) {
    w[2] = 0.0f;
    th = 0.0f;
  } else {
    th = w[2] / 180.0f * pi;
  }
  if (nan(w[4]) || w[4] < eps) w[4] = T;
  const float tb = w[4];
  // x is the squared angular frequency times d / g, so that kh * tanh(kh) = x. With T = 10, d = 10
  // and g = 9.81, x is about 0.40 and the middle branch solves for kh.
  const float x = std::max(0.0f, four_pi2 / (T * T * g) * d);
  float kh, ub_lin;
  if (x < 0.01f) {
    // For small kh, tanh(kh) is close to kh, hence kh * kh = x and no solver is needed.
    kh = std::sqrt(x);
    ub_lin = (hs * 0.5f / std::sinh(kh)) * two_pi / tb;
  } else if (x < 10.0f) {
    kh = util_gen_mod::kh_calc_r(x);
    ub_lin = (hs * 0.5f / std::sinh(kh)) * two_pi / tb;
  } else {
    // From x = 10 on, tanh(kh) is 1 to within rounding, so kh = x. sinh(kh) then exceeds 11000 and
    // the motion at the bed is taken as zero.
    kh = x;
    ub_lin = 0.0f;
  }
  // Linear theory of a wave of no height in a column of no depth: no orbital velocity.
  if (!std::isfinite(ub_lin)) ub_lin = 0.0f;
  w[11] = kh;
  float f = 1.0f;
  const float D = w[10];
  // A supplied velocity that belongs to a smaller depth D is carried down to the bed at d by the
  // cosh profile of linear theory. With d = 4, D = 3 and kh = 1 the argument is 0.25 and f is
  // about 0.97. The cap of 10 bounds cosh.
  if (!nan(D) && !nan(w[3]) && wp.depth_correction && D < d && d > 1.0f)
    f = 1.0f / std::cosh(std::min(10.0f, (kh / d) * (d - D)));
  // The linear estimate only stands in for a missing or vanishing velocity, and it is not scaled
  // by f.
  if (nan(w[3]) || w[3] < eps) {
    w[3] = ub_lin;
  } else {
    w[3] = f * w[3];
  }
  // Wave energy divided by the water density, so the stresses and fluxes derived from it carry no
  // density either.
  const float E = 0.125f * g * hs * hs;
  const float c = std::cos(th), s = std::sin(th);
  if (wp.stress_scheme == 2) {
    // G is the ratio that turns phase speed into group speed. It tends to 1 as kh goes to 0, which
    // is the value used where the quotient would be 0 / 0. This scheme overwrites stresses read
    // from the file.
    const float G = kh > 0.0f ? 2.0f * kh / std::sinh(2.0f * kh) : 1.0f;
    const float e2 = 0.5f * E;
    w[5] = (c * c * (1.0f + G) + G) * e2;
    w[6] = (s * s * (1.0f + G) + G) * e2;
    w[7] = e2 * c * s * (1.0f + G);
  } else if (nan(w[5])) {
    w[5] = 0.0f;
    w[6] = 0.0f;
  }
  if (d > wp.hmin && hs > 0.001f) {
    // Phase speed of the linear wave. The depth and height limits just tested keep it above zero
    // for the division that follows.
    const float cp = 0.5f * g * T / pi * std::tanh(kh);
    const float t1 = E / cp;
    const float r = hs / d;
    float tau = t1;
    // The height to depth ratio selects the formula: t1 below 0.4, t2 from 0.6, and a linear blend
    // between them so that tau has no jump. At r = 0.5 the weight wt is 0.5.
    if (r >= 0.4f) {
      // Water depths under the crest and under the trough. The square root needs b positive, that
      // is hs below 2 d, which rests on the height cap at the top. For d = 1 and hs = 0.5, a =
      // 1.25, b = 0.75 and ba = 0.6.
      const float a = d + 0.5f * hs, b = d - 0.5f * hs;
      const float ad = a / d, ba = b / a;
      const float t2 = wp.undertow_factor * 1.464f * E / std::sqrt(g * d) * std::sqrt(ad * ad * ad * 0.5f * ba * (ba + 1.0f));
      if (r < 0.6f) {
        const float wt = (r - 0.4f) / 0.2f;
        tau = (1.0f - wt) * t1 + wt * t2;
      } else {
        tau = t2;
      }
    }
    w[8] = c * tau;
    w[9] = s * tau;
  } else {
    w[8] = 0.0f;
    w[9] = 0.0f;
  }
}

/// Layer thicknesses of a column of n layers from the depth D (n = 1: D; sigma or z-layer mesh).
void thicknesses(std::span<float> dz, float D, float zb, int32_t n, const fvgeo_type::fvmesh& mesh, int32_t nsig) {
  if (n == 1) {
    dz[0] = D;
    return;
  }
  const std::span<const float> mz(mesh.layer.z.data(), static_cast<size_t>(mesh.layer.z.size()));
  const std::span<const float> mdz(mesh.layer.dz.data(), static_cast<size_t>(mesh.layer.dz.size()));
  // n layers need n entries of dz but n + 1 interface levels in z, hence the two different size
  // tests. If neither branch applies, the span keeps what the caller put there.
  if (fvglobal_mod::vert_mesh_typ == 0 && static_cast<int32_t>(mdz.size()) >= n) {
    fvcell_mod::update_dz_sigma(dz, D, mdz, n);
  } else if (fvglobal_mod::vert_mesh_typ == 1 && static_cast<int32_t>(mz.size()) > n) {
    fvcell_mod::update_dz_zcoord(dz, D, zb, mz, mdz, n, nsig);
  }
}

// Overwrites the state with the gridded one: hd_grid_bc maps water level, velocities and scalars
// into Uprim, then each column's depth, layers and conserved values are rebuilt from it. The whole
// thread team has to call it, since it contains worksharing loops and barriers.
void hd_bc_update(fvcell_type::fvcell& cell, const grid_item& b, const fvgrid_view::grid_list& grids,
                  const fvgeo_type::fvmesh& mesh) {
  // the override runs on the host over the device's state and hands the new state back
#pragma omp master
  fvc_fields::pull_each(cell.U, cell.Uprim, cell.dZ);
  // The master construct above has no barrier of its own; the one that opens hd_grid_bc makes the
  // other threads wait for the pulled data.
  hd_grid_bc(cell.Uprim, b, grids, cell.NC2, cell.idx3, cell.NL, cell.dZ);
  const int32_t nu = cell.NU;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= cell.NC2; ++i) {
    const int32_t t = cell.idx3(i), n = cell.NL(i);
    if (n < 1) continue;
    const float wl = cell.Uprim(1, t);
    // Row 1 of Uprim holds a water level here, not a depth. A level of 1.2 over a bed at -3 gives
    // 4.2, a bed above the level gives 0, and a missing level falls back on wl0.
    const float G = nan(wl) ? std::max(fvglobal_mod::wl0 - cell.Zb(i), 0.0f) : std::max(wl - cell.Zb(i), 0.0f);
    thicknesses(std::span<float>(cell.dZ.ptr(t), static_cast<size_t>(n)), G, cell.Zb(i), n, mesh, cell.nsig);
    for (int32_t c = t; c < t + n; ++c) {
      cell.U(1, c) = G;
      for (int32_t k = 2; k <= nu; ++k) {
        const float p = cell.Uprim(k, c);
        // A missing primitive value becomes zero content, so no NaN from the mapping reaches these
        // rows of U.
        cell.U(k, c) = nan(p) ? 0.0f : G * p;
      }
    }
  }
#pragma omp master
  fvc_fields::flag_each(cell.U, cell.Uprim, cell.dZ);
}

// Replaces the flow by the stored records, interpolated to the model time, and adapts the rows the
// file lacks to the new layer thicknesses. Without complete records it returns and leaves the
// state as it is.
void transport_mode_update(fvcell_type::fvcell& cell, const grid_item& b, const fvgeo_type::fvmesh& mesh) {
  if (b.time == nullptr || b.nrec == nullptr || b.r1 == nullptr || b.r2 == nullptr || !b.r1->allocated()) return;
  const fv::farray<double>& T = *b.time;
  const int32_t N = static_cast<int32_t>(T.size());
  const int32_t E = (*b.nrec)(1);
  // The record index is clamped so that before the first and at the last record both ends coincide
  // and x is 0. With records 3 and 4 at times 100 and 200 and t = 150, x is 0.5.
  const int32_t lo = std::max(E, 1), hi = std::min(E + 1, N);
  const float x = lo == hi ? 0.0f : static_cast<float>((fvglobal_mod::t - T(lo)) / (T(hi) - T(lo)));
  const float o = std::max(fvglobal_mod::hdry / 10.0f, eps);
  const fv::farray<float, 2>& R1 = *b.r1;
  const fv::farray<float, 2>& R2 = *b.r2;
  // Rows up to nvar come from the file; the rows above it are carried over from the present state.
  const int32_t nvar = static_cast<int32_t>(std::min<int64_t>(R1.extent(1), cell.NU));
  const int32_t nu = cell.NU;
  if (ravlen_fvc::fvckernelactive(116)) {
    // the records' stride, which is nvar unless the file holds more components than the model
    const int32_t ncomp = static_cast<int32_t>(R1.extent(1)), nc3 = cell.NC3, nsig = cell.nsig;
    // Address handed to the kernel in place of a mesh array that is not allocated.
    float* none = &fvglobal_mod::fvcnullptrr;
    const float* z = mesh.layer.z.allocated() ? mesh.layer.z.data() : none;
    const float* dz = mesh.layer.dz.allocated() ? mesh.layer.dz.data() : none;
#pragma omp single
    fvcCellTransportModeUpdate(cell.U.data(), cell.dZ.data(), cell.NL.data(), cell.idx2.data(), cell.idx3.data(),
                               R1.data(), R2.data(), cell.Zb.data(), z, dz, &nu, &ncomp, &nc3, &nsig, &x);
    return;
  }
  const int32_t nmax = std::max(cell.NL_max, 1);
  // Declared inside the parallel region, so each thread has its own scratch column, reused from
  // one column to the next.
  std::vector<float> dzn(static_cast<size_t>(nmax));
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= cell.NC2; ++i) {
    const int32_t t = cell.idx3(i), n = std::min(cell.NL(i), nmax);
    if (n < 1) continue;
    // Must be read before the layer loop, which overwrites row 1 with the new depth.
    const float h_old = cell.U(1, t);
    const float D = (1.0f - x) * R1(1, t) + x * R2(1, t);
    // Preset with the present thicknesses because thicknesses() may leave the span untouched.
    for (int32_t m = 0; m < n; ++m) dzn[static_cast<size_t>(m)] = cell.dZ(t + m);
    thicknesses(std::span<float>(dzn.data(), static_cast<size_t>(n)), D, cell.Zb(i), n, mesh, cell.nsig);
    for (int32_t m = 0; m < n; ++m) {
      const int32_t c = t + m;
      for (int32_t k = 1; k <= nvar; ++k) cell.U(k, c) = (1.0f - x) * R1(k, c) + x * R2(k, c);
      // Too shallow to carry momentum: the velocity rows are cleared while the interpolated depth
      // stays.
      if (D < fvglobal_mod::hwet && nu >= 3) cell.U(2, c) = cell.U(3, c) = 0.0f;
      const float dz_old = cell.dZ(c);
      for (int32_t k = nvar + 1; k <= nu; ++k) {
        // The content follows the layer's thickness. In a one-layer column going from depth 2 to
        // 3, a content of 10 becomes 15 and the concentration stays 5. Columns that were or become
        // nearly dry start from zero, which also avoids dividing by a vanishing thickness.
        cell.U(k, c) = (h_old > o && D > o && dz_old > 0.0f) ? cell.U(k, c) * dzn[static_cast<size_t>(m)] / dz_old
                                                              : 0.0f;
      }
      cell.dZ(c) = dzn[static_cast<size_t>(m)];
    }
  }
}

}  // namespace

// Maps the wave fields to the cells and completes the derived rows. One thread does the work; the
// inner team of one gives any worksharing inside the mapping a region of its own to bind to, as it
// may not nest in the single. The leading barrier lets a preceding master pull finish.
void wave_bc(fv::farray<float, 2>& wave, const grid_item& bc, const fvgrid_view::grid_list& grids,
             const fv::farray<float, 2>& U, const fv::farray<int32_t>& idx3) {
  const int64_t nc2 = wave.extent(2);
#pragma omp barrier
#pragma omp single
  {
#pragma omp parallel num_threads(1)
    {
      for (size_t n = 1; n <= 8; ++n) {
        const fv::farray<float, 3>* f = field(bc, n);
        if (f == nullptr || f->extent(3) < 1) continue;
        // The eighth field goes to row 11, the depth that complete_wave compares with the cell's
        // own; the rows between hold derived quantities.
        const int64_t row = n <= 7 ? static_cast<int64_t>(n) : 11;
        fvgrid_view::to_targets_2d_row(grids, wave, row, *f, bc.grid, 1);  // cells outside keep theirs
      }
      for (int64_t i = 1; i <= nc2; ++i) {
        const float d = std::max(U(1, idx3(i)), 0.001f);
        complete_wave(wave.ptr(1, i), d);
      }
    }
  }
}

// Maps the gridded state into target, water level first, because the 3D mapping needs the levels W
// together with the thicknesses to place the layers vertically. Values are primitive: row 1 is a
// level, not a depth.
void hd_grid_bc(fv::farray<float, 2>& target, const grid_item& bc, const fvgrid_view::grid_list& grids, int32_t nc2,
                const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& nl, const fv::farray<float>& dz) {
#pragma omp barrier
#pragma omp single
  {
#pragma omp parallel num_threads(1)
    {
      const fv::farray<float, 3>* ssh = field(bc, 1);
      // Columns outside the grid keep the water level they hold.
      std::vector<float> W(static_cast<size_t>(nc2));
      for (int32_t i = 1; i <= nc2; ++i) W[static_cast<size_t>(i - 1)] = target(1, idx3(i));
      if (ssh != nullptr && ssh->extent(3) >= 1) fvgrid_view::to_targets_2d(grids, W, *ssh, bc.grid, 1);
      for (int32_t i = 1; i <= nc2; ++i) {
        for (int32_t c = idx3(i); c < idx3(i) + nl(i); ++c) target(1, c) = W[static_cast<size_t>(i - 1)];
      }
      const std::span<const int32_t> first(idx3.data(), static_cast<size_t>(nc2));
      const std::span<const int32_t> nls(nl.data(), static_cast<size_t>(nc2));
      const int64_t nc3 = target.extent(2);
      const std::span<const float> dzs(dz.data(), static_cast<size_t>(std::min<int64_t>(dz.size(), nc3)));
      auto map3 = [&](int32_t r, size_t n) {
        const fv::farray<float, 3>* f = field(bc, n);
        if (r < 1 || r > target.extent(1) || f == nullptr || f->extent(3) < 1) return;
        // Starting from the present row lets cells that the mapping does not reach keep their
        // values.
        std::vector<float> v = get_row(target, r, static_cast<int64_t>(dzs.size()));
        fvgrid_view::to_targets_3d(grids, v, *f, bc.grid, 1, W, first, nls, dzs);
        put_row(target, r, v);
      };
      map3(2, 2);
      map3(3, 3);
      if (fvglobal_mod::jsal > 0) map3(fvglobal_mod::jsal, 4);
      if (fvglobal_mod::jtemp > 0) map3(fvglobal_mod::jtemp, 5);
    }
  }
}

void fvcell_gridbc(fvcell_type::fvcell& cell, std::span<const grid_item> bcs, const fvgrid_view::grid_list& grids) {
  for (const grid_item& b : bcs) {
    // Targets are mapped again only when the boundary has new data; until then the earlier ones
    // stay in force.
    if (b.updated == nullptr || !*b.updated) continue;
    // The mapping runs on the host: it reads the device's depths (and previous targets) and
    // hands its results back to the kernels that read them.
    if ((b.code == 501 || b.code == 1101) && cell.wave.allocated()) {
#pragma omp master
      fvc_fields::pull(cell.U);
      // wave_bc opens with a barrier and ends with that of its single, so the pull is complete
      // before the mapping and the mapping before the flag.
      wave_bc(cell.wave, b, grids, cell.U, cell.idx3);
#pragma omp master
      fvc_fields::flag(cell.wave);
    } else if (b.code == 110 && b.relax && cell.Uprim_relax.allocated()) {
#pragma omp master
      fvc_fields::pull_each(cell.Uprim_relax, cell.dZ);
      hd_grid_bc(cell.Uprim_relax, b, grids, cell.NC2, cell.idx3, cell.NL, cell.dZ);
#pragma omp master
      fvc_fields::flag(cell.Uprim_relax);
    }
  }
#pragma omp barrier
}

// Unlike fvcell_gridbc, this overrides the state itself and does so on each call, without looking
// at the updated flag. Boundaries act in list order, so a later one overwrites an earlier one.
void fvcell_adjust(fvcell_type::fvcell& cell, std::span<const grid_item> bcs, const fvgrid_view::grid_list& grids,
                   const fvgeo_type::fvmesh& mesh) {
  for (const grid_item& b : bcs) {
    if (b.code == 521) {
      hd_bc_update(cell, b, grids, mesh);
    } else if (b.code == 1201) {
      transport_mode_update(cell, b, mesh);
    }
  }
}

// Fills gaps from wet neighbours, sweeping in place so that data spreads inward from the edge of a
// gap, then falls back on the layer above and finally on default values. It runs serially.
void fill_nan_cells(fv::farray<float, 2>& U, const fvcell_type::fvcell& cell, const fvface_type::fvface& face) {
  const int32_t nu = cell.NU;
  const float hdry = fvglobal_mod::hdry;
  for (int32_t pass = 0; pass < 20; ++pass) {
    bool met = false;
    for (int32_t i = 1; i <= cell.NC2; ++i) {
      const int32_t t = cell.idx3(i);
      if (nan(U(1, t))) {
        met = true;
        float W = 0.0f, S = 0.0f;
        for (int32_t s = 1; s <= 4; ++s) {
          const int32_t n = cell.adj_cells(s, t);
          if (n == 0 || nan(U(1, n)) || !(U(1, n) > hdry)) continue;
          const float w = face.L(cell.faces(s, t));
          W += w;
          // The water level is averaged rather than the depth, so that an uneven bed does not tilt
          // the surface. Levels 1 and 2 over faces of length 10 and 30 give 1.75; with the bed at
          // -2 the depth becomes 3.75.
          S += w * (U(1, n) + cell.Zb(cell.idx2(n)));
        }
        if (W > 0.0f) {
          const float h = std::max(S / W - cell.Zb(i), eps);
          for (int32_t c = t; c < t + cell.NL(i); ++c) U(1, c) = h;
        }
      }
      for (int32_t c = t; c < t + cell.NL(i); ++c) {
        for (int32_t k = 4; k <= nu; ++k) {
          if (!nan(U(k, c))) continue;
          met = true;
          float W = 0.0f, S = 0.0f;
          for (int32_t s = 1; s <= 4; ++s) {
            const int32_t n = cell.adj_cells(s, c);
            if (n == 0 || nan(U(k, n)) || !(U(1, n) > hdry)) continue;
            const float w = face.L(cell.faces(s, c));
            W += w;
            // Scalars are averaged as concentrations and turned back into content with the cell's
            // own depth. If that depth is still NaN, the result is too, and the next pass tries
            // again.
            S += w * U(k, n) / U(1, n);
          }
          if (W > 0.0f) U(k, c) = (S / W) * U(1, c);
        }
      }
    }
    // A pass that met no NaN ends the sweeps early; the limit of 20 stops them where a gap has no
    // wet neighbour to draw on.
    if (!met) break;
  }
  for (int32_t i = 1; i <= cell.NC2 + cell.NG2; ++i) {
    const int32_t t = cell.idx3(i);
    // Going downward lets one valid layer supply all missing layers beneath it. Ghost columns are
    // included here, unlike in the sweeps above.
    for (int32_t c = t + 1; c < t + cell.NL(i); ++c) {
      for (int32_t k = 4; k <= nu; ++k) {
        if (nan(U(k, c))) U(k, c) = U(k, c - 1);
      }
    }
    for (int32_t c = t; c < t + cell.NL(i); ++c) {
      // Starts at row 2: a depth that is still NaN has no default and is left for the caller to
      // detect.
      for (int32_t k = 2; k <= nu; ++k) {
        if (!nan(U(k, c))) continue;
        U(k, c) = k == fvglobal_mod::jsal    ? U(1, c) * fvglobal_mod::sal0
                  : k == fvglobal_mod::jtemp ? U(1, c) * fvglobal_mod::temp0
                                             : 0.0f;
      }
    }
  }
}

namespace {

// Borrowed views only: the boundary list, grids and faces must outlive the last call of
// ogcm_entry.
struct ogcm_source {
  std::span<const grid_item> bcs;
  const fvgrid_view::grid_list* grids = nullptr;
  const fvface_type::fvface* face = nullptr;
};
ogcm_source source;

}  // namespace

void set_ogcm_source(std::span<const grid_item> bcs, const fvgrid_view::grid_list* grids,
                     const fvface_type::fvface* face) {
  source = {bcs, grids, face};
}

// Lets code that has only the cell record run ogcm_ic; set_ogcm_source has to be called first,
// otherwise an error is raised.
void ogcm_entry(fvcell_type::fvcell& cell) {
  if (source.grids == nullptr || source.face == nullptr) {
    fverror_mod::fverr("ogcm_ic", "Expecting to find OGCM bc specified");
    return;
  }
  ogcm_ic(cell.U, cell, source.bcs, *source.grids, *source.face);
}

void ogcm_ic(fv::farray<float, 2>& U, const fvcell_type::fvcell& cell, std::span<const grid_item> bcs,
             const fvgrid_view::grid_list& grids, const fvface_type::fvface& face) {
  const grid_item* b = nullptr;
  for (const grid_item& it : bcs) {
    // No break, so the last boundary with this code is the one used.
    if (it.code == 110) b = &it;
  }
  if (b == nullptr) {
    fverror_mod::fverr("ogcm_ic", "Expecting to find OGCM bc specified");
    return;
  }
  const int32_t nc2 = cell.NC2;
  const float qnan = std::numeric_limits<float>::quiet_NaN();
  // Cells outside the grid are treated as cells without data, so that the fill supplies them.
  std::vector<float> wl(static_cast<size_t>(nc2), qnan);
  const fv::farray<float, 3>* ssh = field(*b, 1);
#pragma omp parallel num_threads(1)
  {
    if (ssh != nullptr && ssh->extent(3) >= 1) fvgrid_view::to_targets_2d(grids, wl, *ssh, b->grid, 1);
  }
  for (int32_t i = 1; i <= nc2; ++i) {
    const float h = wl[static_cast<size_t>(i - 1)] - cell.Zb(i);
    // A column without a mapped level keeps the depth already in U, and the fill later replaces it
    // only if it is NaN.
    if (nan(h)) continue;
    for (int32_t c = cell.idx3(i); c < cell.idx3(i) + cell.NL(i); ++c) U(1, c) = std::max(h, eps);
  }
  const std::span<const int32_t> first(cell.idx3.data(), static_cast<size_t>(nc2));
  const std::span<const int32_t> nls(cell.NL.data(), static_cast<size_t>(nc2));
  const std::span<const float> dzs(cell.dZ.data(), static_cast<size_t>(cell.NC3));
  // Maps one primitive row and multiplies it by depth, so row 1 must be set before. Columns
  // without a level get NaN, which marks them for the fill.
  auto component = [&](int32_t k, size_t n) {
    const fv::farray<float, 3>* f = field(*b, n);
    std::vector<float> v(static_cast<size_t>(cell.NC3), qnan);
    if (f != nullptr && f->extent(3) >= 1) {
#pragma omp parallel num_threads(1)
      fvgrid_view::to_targets_3d(grids, v, *f, b->grid, 1, wl, first, nls, dzs);
    }
    for (int32_t i = 1; i <= nc2; ++i) {
      const bool dry = nan(wl[static_cast<size_t>(i - 1)]);
      for (int32_t c = cell.idx3(i); c < cell.idx3(i) + cell.NL(i); ++c)
        U(k, c) = dry ? qnan : v[static_cast<size_t>(c - 1)];
    }
    for (int64_t c = 1; c <= U.extent(2); ++c) U(k, c) *= U(1, c);
  };
  component(2, 2);
  component(3, 3);
  if (fvglobal_mod::jsal > 0) component(fvglobal_mod::jsal, 4);
  if (fvglobal_mod::jtemp > 0) component(fvglobal_mod::jtemp, 5);
  // Ghost columns get their values before the fill, whose last loops also run over them.
  fvicsubs_mod::fill_ghost_cells(U, cell);
  fill_nan_cells(U, cell, face);
  // Catches what the fill could not supply, such as a NaN depth in a column that no wet neighbour
  // ever reached.
  for (int64_t c = 1; c <= U.extent(2); ++c) {
    for (int32_t k = 1; k <= cell.NU; ++k) {
      if (nan(U(k, c))) {
        fverror_mod::fverr("ogcm_ic", "NaN detected in OGCM initial conditions");
        return;
      }
    }
  }
}

}  // namespace fvcellbc_mod
