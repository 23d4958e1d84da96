// The per-step cell core of a depth-averaged run: flux summation with the drying measure, the
// drying re-summation, the depth update, the time integration with semi-implicit bed friction,
// the wet/dry status and the primitive variables.
//
// Every routine is called by all threads of the driver's parallel region and shares its cells
// out in orphaned static worksharing loops.  The hot loops work on raw column pointers gathered
// once per call into a small argument struct; nothing is allocated per call.
#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvshare.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "mesh/fvgeo_mod.hpp"
#include "mesh/fvgeo_type.hpp"
#include "solver/fvcell_bedslope.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvcell_recon_avx2.hpp"
#include "solver/fvcell_steps_avx2.hpp"
#include "solver/fvface_type.hpp"
#include "solver/fvflux_avx2.hpp"
#include "fvc/include/fvcell_arith.hpp"

namespace fvcell_mod {

namespace {

constexpr float eps = 1.1920929e-7f;       // 2^-23: non-zero flux, depth floor
constexpr float near_dry = 1.1920929e-5f;  // 100 * 2^-23
constexpr float drying_threshold = 0.9999999f;

/// What the flux sums read: the side arrays of the cells and the face fluxes.
struct flux_args {
  int32_t nu;
  const int32_t* faces;  // (4, C3)
  const float* fsign;    // (4, C3)
  const float* fl;       // (NU, NF3)
  const float* fr;       // (NU, NF3)
  float* F;              // (NU, NC3)
};

flux_args gather_flux(fvcell_type::fvcell& cell, const fvface_type::fvface& face) {
  return {cell.NU, cell.faces.data(), cell.Fsign.data(), face.FL.data(), face.FR.data(), cell.F.data()};
}

/// Flux of side k (0-based) of layer cell i: FL for the face's left cell, FR for its right cell.
inline const float* side_flux(const flux_args& a, int32_t i, int32_t k) {
  const size_t s = static_cast<size_t>(i - 1) * 4 + k;
  const int32_t f = a.faces[s];
  if (f == 0) return nullptr;
  return (a.fsign[s] > 0.0f ? a.fl : a.fr) + static_cast<size_t>(f - 1) * a.nu;
}

/// F(:, i) = (G1 + G2 + G3 + G4) / area, sides summed in order; NUC is the number of conserved
/// variables when known at compile time (0: a.nu), so the common depth-averaged records get
/// unrolled sums in registers.
template <int NUC = 0>
inline void sum_sides(const flux_args& a, int32_t i, float area, const float* (&g)[4]) {
  const int32_t nu = NUC > 0 ? NUC : a.nu;
  float* out = a.F + static_cast<size_t>(i - 1) * nu;
  float f[NUC > 0 ? NUC : 1];
  float* acc = NUC > 0 ? f : out;
  for (int32_t v = 0; v < nu; ++v) acc[v] = 0.0f;
  for (int32_t k = 0; k < 4; ++k) {
    g[k] = side_flux(a, i, k);
    if (g[k] == nullptr) continue;
    for (int32_t v = 0; v < nu; ++v) acc[v] += g[k][v];
  }
  for (int32_t v = 0; v < nu; ++v) out[v] = acc[v] / area;
}

/// Some side of the layer cells j0 .. j1 - 1 passes water.
inline bool carries_water(const flux_args& a, int32_t j0, int32_t j1) {
  for (int32_t i = j0; i < j1; ++i) {
    for (int32_t k = 0; k < 4; ++k) {
      const float* g = side_flux(a, i, k);
      if (g != nullptr && g[0] != 0.0f) return true;
    }
  }
  return false;
}

/// Concurrent stores of the same flag into a neighbour's word.
inline void flag(fv::flogical* adjust, int32_t i) {
  std::atomic_ref<fv::flogical>(adjust[i - 1]).store(fv::ftrue, std::memory_order_relaxed);
}

/// Smallest 2D cell whose outflow exceeded its depth in the current call; INT_MAX for none.
std::atomic<int32_t> overdrawn{INT_MAX};

/// Time integration of the wet columns of a layered record: a one-layer column as a
/// depth-averaged cell, a deeper one with its new layer thicknesses from the vertical mesh.
/// Shares the columns out without a barrier at the end.
void timeint_columns(fvcell_type::fvcell& cell, const fvgeo_type::fvmesh& mesh, float dt) {
  const int32_t nc2 = cell.NC2, nu = cell.NU, nsig = cell.nsig;
  const bool sigma = fvglobal_mod::vert_mesh_typ == 0;
  const std::span<const float> mz(mesh.layer.z.data(), static_cast<size_t>(mesh.layer.z.size()));
  const std::span<const float> mdz(mesh.layer.dz.data(), static_cast<size_t>(mesh.layer.dz.size()));
  const fv::flogical* stat = cell.stat.data();
  const int32_t* idx3 = cell.idx3.data();
  const int32_t* nl = cell.NL.data();
  const float* zb = cell.Zb.data();
  const float* sf = cell.Sf.data();
  const float* dh = cell.dh.data();
  float* u = cell.U.data();
  float* dz = cell.dZ.data();
  float* carry = cell.u_carry.allocated() ? cell.u_carry.data() : nullptr;
  const size_t n = static_cast<size_t>(nu), nv = n - 1;
  thread_local std::vector<float> dznew;
  if (dznew.size() < static_cast<size_t>(cell.NL_max)) dznew.resize(static_cast<size_t>(cell.NL_max));
#pragma omp for schedule(static) nowait
  for (int32_t c = 1; c <= nc2; ++c) {
    if (!fv::is_true(stat[c - 1])) continue;
    const int32_t k0 = idx3[c - 1], nk = nl[c - 1];
    if (nk < 1) continue;
    const size_t o = static_cast<size_t>(k0 - 1) * n;
    if (nk == 1) {
      timeint_2d(std::span<float>(u + o, n), std::span<const float>(cell.F.data() + o, n),
                 std::span<const float>(cell.S.data() + o, n), sf[c - 1], dh[c - 1], dt,
                 carry != nullptr ? std::span<float>(carry + o, n) : std::span<float>());
      dz[k0 - 1] = u[o];
      continue;
    }
    if (dznew.size() < static_cast<size_t>(nk)) dznew.resize(static_cast<size_t>(nk));
    const float hn = u[o] + dh[c - 1];
    const std::span<float> dzn(dznew.data(), static_cast<size_t>(nk));
    if (sigma) {
      update_dz_sigma(dzn, hn, mdz, nk);
    } else {
      update_dz_zcoord(dzn, hn, zb[c - 1], mz, mdz, nk, nsig);
    }
    const size_t fo = static_cast<size_t>(k0 + c - 2);  // the column's surface layer face
    layer_column col;
    col.nu = nu;
    col.n = nk;
    col.u = u + o;
    col.dz = dz + (k0 - 1);
    col.dznew = dznew.data();
    col.nuv = cell.zface.Nu.data() + fo * nv;
    col.f = cell.F.data() + o;
    col.fiv = cell.zface.FiV.data() + fo * n;
    col.fvv = cell.zface.FvV.data() + fo * nv;
    col.s = cell.S.data() + o;
    col.sf = sf[c - 1];
    col.dh = dh[c - 1];
    col.carry = carry != nullptr ? carry + o : nullptr;
    timeint_3d(col, dt);
    std::copy_n(dznew.data(), nk, dz + (k0 - 1));
  }
}

}  // namespace

namespace {

/// Some cell's drying measure is below the threshold after the last host pass of the flux sums
/// of a depth-averaged record (set by any thread during the pass, read after its barrier).
std::atomic<bool> some_low{false};

/// What the flux sums write and the drying measure reads besides the fluxes.
struct drying_view {
  fv::flogical* adjust;
  fv::flogical* stat;
  const int32_t* adj;
  const float* area;
  const float* dz;
  float* rt;
};

drying_view drying_arrays(fvcell_type::fvcell& cell) {
  return {cell.adjust_F.data(), cell.stat.data(), cell.adj_cells.data(), cell.A.data(), cell.dZ.data(),
          cell.rt.data()};
}

/// The flux sums and drying flags of the 2D cells, a shared loop over the team; NUC is the
/// number of conserved variables when known at compile time (0: a.nu), so the common
/// depth-averaged records get unrolled sums.
template <int NUC>
void spaceint_cells(const flux_args& a, fvcell_type::fvcell& cell, bool drying, float dt) {
  const int32_t nu = NUC > 0 ? NUC : a.nu;
  const int32_t nc2 = cell.NC2, nc3 = cell.NC3;
  const auto [adjust, stat, adj, area, dz, rt] = drying_arrays(cell);
  const int32_t* idx3 = cell.idx3.data();
  const int32_t* nl = cell.NL.data();
  // A dry cell keeps the measure of its last wet step, which the face drying limit still reads.
  bool low = false;
  static fv::share_site site;
  fv::shared_loop<int32_t>(site, 1, nc2, 256, [&](int32_t c0, int32_t c1) {
  for (int32_t c = c0; c <= c1; ++c) {
    const int32_t j0 = idx3[c - 1], j1 = j0 + nl[c - 1];
    if (!fv::is_true(stat[c - 1])) {
      // A dry column whose sides carry water takes part in the step.  Under mode splitting the
      // sub-steps carry water several columns past those wet at the start of the internal step;
      // left out, the column would drop what its faces pass it.
      if (carries_water(a, j0, j1)) {
        stat[c - 1] = fv::ftrue;
      } else {
        for (int32_t i = j0; i < j1; ++i) {
          std::fill_n(a.F + static_cast<size_t>(i - 1) * nu, nu, 0.0f);
          if (drying && rt[i - 1] < drying_threshold) low = true;
        }
        continue;
      }
    }
    // Drying measure: the fraction of the step for which the column's water sustains the
    // outflow of all its layer cells.  The depth changes by the column's sums, so a layer may give
    // more than its own thickness as long as the column does not.
    float R = 0.0f, vol = 0.0f;
    for (int32_t i = j0; i < j1; ++i) {
      const float* g[4];
      sum_sides<NUC>(a, i, area[c - 1], g);
      if (!drying) continue;
      for (int32_t k = 0; k < 4; ++k) {
        if (g[k] != nullptr && g[k][0] > eps) R += g[k][0];
      }
      vol += dz[i - 1];
    }
    if (!drying) continue;
    const float r = fvcell_arith::drying_ratio(vol, area[c - 1], R, dt);
    for (int32_t i = j0; i < j1; ++i) {
      rt[i - 1] = r;
      if (!(r < drying_threshold)) continue;
      low = true;
      flag(adjust, i);
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t n = adj[static_cast<size_t>(i - 1) * 4 + k];
        if (n < 1 || n > nc3) continue;
        const float* g = side_flux(a, i, k);
        if (g != nullptr && g[0] > eps) flag(adjust, n);
      }
    }
  }
  });
  if (low) some_low.store(true, std::memory_order_relaxed);
#pragma omp barrier
}

/// spaceint_cells for a record without layers (column c is cell c) and NUC > 0 conserved
/// variables: the same operations in the same order, each side's flux found once.
template <int NUC>
void spaceint_flat(const flux_args& a, fvcell_type::fvcell& cell, bool drying, float dt) {
  const int32_t nc2 = cell.NC2, nc3 = cell.NC3;
  const auto [adjust, stat, adj, area, dz, rt] = drying_arrays(cell);
  bool low = false;
  // Blocks of eight cells of depth and momentum sum eight at a time where the processor has
  // AVX2 (the same bits).
  const bool lanes = NUC == 3 && fvflux_mod::fvflux_avx2_usable();
  const sums8_arrays rows{.stat = stat,
                          .faces = a.faces,
                          .fsign = a.fsign,
                          .fl = a.fl,
                          .fr = a.fr,
                          .F = a.F,
                          .area = area,
                          .dz = dz,
                          .rt = rt,
                          .eps = eps,
                          .dt = dt,
                          .threshold = drying_threshold,
                          .drying = drying,
                          .wet = fv::ftrue,
                          .ahead = cell.scattered ? 32u : 0u,
                          .ncells = static_cast<size_t>(nc2)};
  // the flags of cell c, whose measure is below the threshold, and of the neighbours its sides g
  // pass water to
  const auto flags = [&](int32_t c, const float* const (&g)[4]) {
    low = true;
    flag(adjust, c);
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t n = adj[static_cast<size_t>(c - 1) * 4 + k];
      if (n < 1 || n > nc3) continue;
      if (g[k] != nullptr && g[k][0] > eps) flag(adjust, n);
    }
  };
  static fv::share_site site;
  fv::shared_loop<int32_t>(site, 1, nc2, 256, [&](int32_t c0, int32_t c1) {
  const auto one_cell = [&](int32_t c) {
    float* out = a.F + static_cast<size_t>(c - 1) * NUC;
    if (!fv::is_true(stat[c - 1])) {
      if (carries_water(a, c, c + 1)) {
        stat[c - 1] = fv::ftrue;
      } else {
        for (int32_t v = 0; v < NUC; ++v) out[v] = 0.0f;
        if (drying && rt[c - 1] < drying_threshold) low = true;
        return;
      }
    }
    const int32_t* fc = a.faces + static_cast<size_t>(c - 1) * 4;
    const float* sg = a.fsign + static_cast<size_t>(c - 1) * 4;
    const float* g[4];
    float acc[NUC];
    for (int32_t v = 0; v < NUC; ++v) acc[v] = 0.0f;
    float R = 0.0f;  // the outflow of the drying measure
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t f = fc[k];
      g[k] = f == 0 ? nullptr : (sg[k] > 0.0f ? a.fl : a.fr) + static_cast<size_t>(f - 1) * NUC;
      if (f == 0) continue;
      for (int32_t v = 0; v < NUC; ++v) acc[v] += g[k][v];
      if (g[k][0] > eps) R += g[k][0];
    }
    const float ar = area[c - 1];
    for (int32_t v = 0; v < NUC; ++v) out[v] = acc[v] / ar;
    if (!drying) return;
    const float r = fvcell_arith::drying_ratio(dz[c - 1], ar, R, dt);
    rt[c - 1] = r;
    if (r < drying_threshold) flags(c, g);
  };
  int32_t c = c0;
  if (lanes) {
    for (; c + 7 <= c1; c += 8) {
      unsigned below = 0;
      bool idle_low = false;
      if (!flux_sums8(rows, c, below, idle_low)) {
        for (int32_t l = 0; l < 8; ++l) one_cell(c + l);
        continue;
      }
      if (idle_low) low = true;
      for (int32_t l = 0; l < 8; ++l) {
        if (!(below >> l & 1u)) continue;
        const float* g[4];
        for (int32_t k = 0; k < 4; ++k) g[k] = side_flux(a, c + l, k);
        flags(c + l, g);
      }
    }
  }
  for (; c <= c1; ++c) one_cell(c);
  });
  if (low) some_low.store(true, std::memory_order_relaxed);
#pragma omp barrier
}

}  // namespace

bool fvcell_spaceint(fvcell_type::fvcell& cell, const fvface_type::fvface& face, float dt) {
  if (fvglobal_mod::disable_hydros) return true;
  const int32_t nc3 = cell.NC3;
  // A layered record under mode splitting takes its water fluxes from the external mode, whose
  // own drying limit holds them; without mode splitting nothing else keeps a thin layered
  // column from giving more than it holds, so its layer cells are measured as flat cells are.
  const bool drying = !cell.layered || !fvglobal_mod::mode_split;
  fv::flogical* adjust = cell.adjust_F.data();
  // Every thread clears the flag before the barrier of the flag clearing below, so none can
  // clear it after another has set it.
  some_low.store(false, std::memory_order_relaxed);
  if (drying && ravlen_fvc::fvckernelactive(2)) {
    const int32_t first = 1, no = fv::ffalse;
#pragma omp single
    fvcVectorSetL(adjust, &no, &first, &nc3);
  } else if (drying) {
#pragma omp for schedule(static)
    for (int32_t i = 1; i <= nc3; ++i) adjust[i - 1] = fv::ffalse;
  }
  const flux_args a = gather_flux(cell, face);
  if (ravlen_fvc::fvckernelactive(105)) {
    const int32_t nu = cell.NU, check = fv::to_flogical(drying);
#pragma omp single
    fvcCellSpaceint(a.F, cell.rt.data(), adjust, cell.idx2.data(), cell.stat.data(), a.faces,
                    cell.adj_cells.data(), a.fsign, cell.dZ.data(), cell.A.data(), a.fl, a.fr, &nu, &nc3, &dt,
                    &check);
    return true;
  }
  switch (cell.layered ? 0 : cell.NU) {
    case 3: spaceint_flat<3>(a, cell, drying, dt); break;
    case 4: spaceint_flat<4>(a, cell, drying, dt); break;
    default:
      switch (cell.NU) {
        case 3: spaceint_cells<3>(a, cell, drying, dt); break;
        case 4: spaceint_cells<4>(a, cell, drying, dt); break;
        default: spaceint_cells<0>(a, cell, drying, dt); break;
      }
  }
  // A layered record under mode splitting keeps its measures of 1.
  return !drying || some_low.load(std::memory_order_relaxed);
}

void fvcell_drying_flux_adjust(fvcell_type::fvcell& cell, const fvface_type::fvface& face) {
  if (fvglobal_mod::transport_mode || fvglobal_mod::disable_hydros) return;
  const flux_args a = gather_flux(cell, face);
  const fv::flogical* adjust = cell.adjust_F.data();
  const int32_t* idx2 = cell.idx2.data();
  const float* area = cell.A.data();
  const int32_t nc3 = cell.NC3;
  if (ravlen_fvc::fvckernelactive(106)) {
#pragma omp single
    fvcCellDryingFluxAdjust(a.F, adjust, idx2, a.faces, a.fsign, area, a.fl, a.fr, &a.nu, &nc3);
    return;
  }
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc3; ++i) {
    if (!fv::is_true(adjust[i - 1])) continue;
    const float* g[4];
    sum_sides(a, i, area[idx2[i - 1] - 1], g);
  }
}

std::string where_and_when(const fvcell_type::fvcell& cell, int32_t c) {
  const auto trimmed = [](double v, int d) { return gen_string::strtrim(fortran_io::edit_f(v, 30, d)); };
  std::string s;
  if (cell.ctrd.allocated() && c >= 1 && c <= cell.ctrd.extent(2)) {
    const bool deg = fvglobal_mod::spherical;
    const double f = deg ? 180.0 / 3.141592653589793 : 1.0;
    // A mesh in degrees run as metres has cells of micro-metres: say so where its run fails.
    const bool degrees = fvgeo_mod::degree_mesh(cell.ctrd, cell.NC2);
    s = " (x = " + trimmed(cell.ctrd(1, c) * f, deg ? 6 : 3) + ", y = " + trimmed(cell.ctrd(2, c) * f, deg ? 6 : 3) +
        (degrees ? std::string(fvgeo_mod::degrees_hint) : std::string()) + ")";
  }
  const int32_t tf = fvglobal_mod::tform;
  const std::string t =
      gen_string::strtrim(util_gen_mod::convert_time_out(fvglobal_mod::t, tf == 1 ? 1 : 0, fvglobal_mod::tzero));
  return s + " at t = " + t + (tf == 1 ? "" : " hrs");
}

namespace {

/// The message of column worst, whose depth h at the start of the step could not give the water
/// its fluxes take: a NaN or an infinity in the column's fluxes also fails the test, and the
/// message says which it was.
void report_overdrawn(const fvcell_type::fvcell& cell, int32_t worst, float h, float dt) {
  const int32_t j0 = cell.idx3(worst), nu = cell.NU;
  const float* F = cell.F.data();
  float fs = 0.0f;
  for (int32_t i = j0; i < j0 + cell.NL(worst); ++i) fs += F[static_cast<size_t>(i - 1) * nu];
  const std::string cellno = gen_string::int2str_s(worst);
  std::string msg = "depth has gone negative at cell " + cellno;
  if (!std::isfinite(dt)) {
    msg = "the time step is " + std::string(std::isnan(dt) ? "NaN" : "infinite") + " at cell " + cellno;
  } else if (!std::isfinite(fs) || !std::isfinite(h)) {
    const float bad = std::isfinite(fs) ? h : fs;
    msg = std::string(std::isfinite(fs) ? "the depth" : "the water flux") + " of cell " + cellno + " is " +
          (std::isnan(bad) ? "NaN" : "infinite");
  }
  std::string held;
  if (const float stable = cell.held_stable_dt; stable > 0.0f && std::isfinite(dt))
    held = ": the step, " + gen_string::value_text(dt) + " s, is held at the smallest of TIMESTEP LIMITS, above the " +
           gen_string::value_text(stable) + " s in which the flow crosses a cell (a Courant number of " +
           gen_string::value_text(dt / stable) + "); lower the smallest time step";
  fverror_mod::fverr("fvcell_timeint_depth", msg + where_and_when(cell, worst) + held);
}

}  // namespace

void fvcell_timeint_depth(fvcell_type::fvcell& cell, float dt) {
  if (fvglobal_mod::disable_hydros) return;
  const int32_t nc2 = cell.NC2, nu = cell.NU;
  const fv::flogical* stat = cell.stat.data();
  const int32_t* idx3 = cell.idx3.data();
  const int32_t* nl = cell.NL.data();
  const float* u = cell.U.data();
  const float* F = cell.F.data();
  const float* S = cell.S.data();
  float* dh = cell.dh.data();
  float* carry = cell.dh_carry.allocated() ? cell.dh_carry.data() : nullptr;
  int32_t mine = INT_MAX;
  if (ravlen_fvc::fvckernelactive(cell.layered ? 108 : 107)) {
#pragma omp single nowait
    {
      int32_t first = 0;
      if (cell.layered) {
        fvcCellTimeintDepth3D(dh, carry, nl, idx3, stat, u, F, S, &nu, &nc2, &dt, &first);
      } else {
        fvcCellTimeintDepth2D(dh, carry, stat, u, F, S, &nu, &nc2, &dt, &first);
      }
      if (first >= 1) mine = first;
    }
  } else {
    // Entered behind the flux sums' barrier; the team shares the columns (each its own).
    static fv::share_site site;
    fv::shared_loop_after_barrier<int32_t>(site, 1, nc2, 256, [&](int32_t c0, int32_t c1) {
      for (int32_t c = c0; c <= c1; ++c) {
        if (!fv::is_true(stat[c - 1])) continue;
        const int32_t j0 = idx3[c - 1], j1 = cell.layered ? j0 + nl[c - 1] : j0 + 1;
        const float h = u[static_cast<size_t>(j0 - 1) * nu];
        float fs = 0.0f, ss = 0.0f;
        for (int32_t i = j0; i < j1; ++i) {
          fs += F[static_cast<size_t>(i - 1) * nu];
          ss += S[static_cast<size_t>(i - 1) * nu];
        }
        const bool ok = carry != nullptr
                            ? fvcell_arith::carried_depth_change(h, fs, ss, dt, carry[c - 1], dh[c - 1])
                            : fvcell_arith::depth_change(h, fs, ss, dt, dh[c - 1]);
        if (!ok) mine = std::min(mine, c);  // the thread's smallest offending cell
      }
    });
  }
  // The smallest offending cell over all threads, so the message does not depend on the team.
  if (mine != INT_MAX) {
    int32_t cur = overdrawn.load(std::memory_order_relaxed);
    while (mine < cur && !overdrawn.compare_exchange_weak(cur, mine, std::memory_order_relaxed)) {
    }
  }
#pragma omp barrier
#pragma omp single
  {
    const int32_t worst = overdrawn.exchange(INT_MAX, std::memory_order_relaxed);
    if (worst != INT_MAX && !fvglobal_mod::transport_mode)
      report_overdrawn(cell, worst, u[static_cast<size_t>(idx3[worst - 1] - 1) * nu], dt);
  }
}

namespace {

/// A depth-averaged cell's depth and momentum over the step (u, f, s: its rows).
inline void depth_momentum_step(float* u, const float* f, const float* s, float sf, float dh, float dt, float hwet,
                                float theta) {
  const float h0 = u[0], h = std::max(u[0] + dh, eps);
  u[0] = h;
  if (!fvcell_arith::keeps_momentum(h, hwet)) {
    u[1] = 0.0f;
    u[2] = 0.0f;
  } else {
    fvcell_arith::momentum_pair_step(u[1], u[2], f[1], f[2], s[1], s[2], fvcell_arith::friction_at_depth(sf, h0, h),
                                     theta, dt);
  }
}

}  // namespace

void timeint_2d(std::span<float> u, std::span<const float> f, std::span<const float> s, float sf, float dh,
                float dt, std::span<float> carry) {
  depth_momentum_step(u.data(), f.data(), s.data(), sf, dh, dt, fvglobal_mod::hwet, fvglobal_mod::theta_s);
  if (carry.size() < u.size()) {
    for (size_t v = 3; v < u.size(); ++v) u[v] = fvcell_arith::scalar_step(u[v], f[v], s[v], dt);
    return;
  }
  for (size_t v = 3; v < u.size(); ++v) u[v] = fvcell_arith::carried_scalar_step(u[v], f[v], s[v], dt, carry[v]);
}

void fvcell_timeint(fvcell_type::fvcell& cell, const fvgeo_type::fvmesh& mesh, float dt) {
  if (fvglobal_mod::disable_hydros) return;
  const int32_t nc2 = cell.NC2, nc3 = cell.NC3, nu = cell.NU;
  float* u = cell.U.data();
  float* carry = cell.u_carry.allocated() ? cell.u_carry.data() : nullptr;
  if (!cell.layered) {
    const fv::flogical* stat = cell.stat.data();
    const float* F = cell.F.data();
    const float* S = cell.S.data();
    const float* sf = cell.Sf.data();
    const float* dh = cell.dh.data();
    float* dz = cell.dZ.data();
    const size_t n = static_cast<size_t>(nu);
    if (ravlen_fvc::fvckernelactive(113)) {
#pragma omp single nowait
      fvcCellTimeint2D(u, dz, cell.u_carry.data(), stat, F, S, sf, dh, &nu, &nc2, &dt);
    } else if (nu == 3) {
      // depth and momentum only: no scalars to step or carry
      const float hwet = fvglobal_mod::hwet, theta = fvglobal_mod::theta_s;
      // Entered behind the depth step's barrier; the team shares the columns (each its own).
      static fv::share_site site;
      fv::shared_loop_after_barrier<int32_t>(site, 1, nc2, 256, [&](int32_t c0, int32_t c1) {
        for (int32_t c = c0; c <= c1; ++c) {
          if (!fv::is_true(stat[c - 1])) continue;
          const size_t o = static_cast<size_t>(c - 1) * 3;
          depth_momentum_step(u + o, F + o, S + o, sf[c - 1], dh[c - 1], dt, hwet, theta);
          dz[c - 1] = u[o];
        }
      });
    } else {
      static fv::share_site site;
      fv::shared_loop_after_barrier<int32_t>(site, 1, nc2, 256, [&](int32_t c0, int32_t c1) {
        for (int32_t c = c0; c <= c1; ++c) {
          if (!fv::is_true(stat[c - 1])) continue;
          const size_t o = static_cast<size_t>(c - 1) * n;
          timeint_2d(std::span<float>(u + o, n), std::span<const float>(F + o, n),
                     std::span<const float>(S + o, n), sf[c - 1], dh[c - 1], dt,
                     carry != nullptr ? std::span<float>(carry + o, n) : std::span<float>());
          dz[c - 1] = u[o];
        }
      });
    }
  } else if (ravlen_fvc::fvckernelactive(114)) {
    const int32_t nsig = cell.nsig;
#pragma omp single nowait
    fvcCellTimeint3D(u, cell.dZ.data(), cell.u_carry.data(), cell.NL.data(), cell.idx2.data(), cell.idx3.data(),
                     cell.stat.data(),
                     cell.F.data(), cell.S.data(), cell.Sf.data(), cell.dh.data(), cell.Zb.data(),
                     cell.zface.FiV.data(), cell.zface.Nu.data(), cell.zface.FvV.data(), mesh.layer.z.data(),
                     mesh.layer.dz.data(), &nu, &nc2, &nc3, &nsig, &dt);
  } else {
    timeint_columns(cell, mesh, dt);
  }
  if (cell.zero_dry_mass && nu > 3 && ravlen_fvc::fvckernelactive(115)) {
#pragma omp barrier
#pragma omp single nowait
    fvcCellTimeintCheckScalar(u, cell.dh.data(), cell.idx2.data(), &nu, &nc3);
  } else if (cell.zero_dry_mass && nu > 3) {
#pragma omp barrier
    const float* dh = cell.dh.data();
    const int32_t* idx2 = cell.idx2.data();
    const float hdry = fvglobal_mod::hdry;
#pragma omp for schedule(static) nowait
    for (int32_t i = 1; i <= nc3; ++i) {
      float* ui = u + static_cast<size_t>(i - 1) * nu;
      if (fvcell_arith::clears_scalars(ui[0], dh[idx2[i - 1] - 1], hdry)) std::fill(ui + 3, ui + nu, 0.0f);
    }
  }
  if (cell.sed.Mb.allocated() && ravlen_fvc::fvckernelactive(6)) {
    const int32_t first = 1, last = static_cast<int32_t>(cell.sed.Mb.extent(1)) * nc2;
#pragma omp single nowait
    fvcVectorAddAppend(cell.sed.Mb.data(), cell.sed.Sb.data(), &first, &last, &dt);
  } else if (cell.sed.Mb.allocated()) {
    const int64_t ns = cell.sed.Mb.extent(1);
    float* mb = cell.sed.Mb.data();
    const float* sb = cell.sed.Sb.data();
#pragma omp for schedule(static) nowait
    for (int32_t c = 1; c <= nc2; ++c) {
      for (int64_t k = 0; k < ns; ++k)
        mb[(c - 1) * ns + k] = mb[(c - 1) * ns + k] + dt * sb[(c - 1) * ns + k];
    }
  }
#pragma omp barrier
}

namespace {

/// The smallest column of fvcell_column_steps that its depth could not give its fluxes' water, in
/// the high half, with the bits of that depth (taken before the step changes it) in the low half.
std::atomic<uint64_t> overdrawn_at{UINT64_MAX};

/// Column c, of depth h, could not give its fluxes' water (out of the loop: it hardly ever runs).
[[gnu::noinline]] void note_overdrawn(int32_t c, float h) {
  const uint64_t at = static_cast<uint64_t>(c) << 32 | std::bit_cast<uint32_t>(h);
  uint64_t cur = overdrawn_at.load(std::memory_order_relaxed);
  while (at < cur && !overdrawn_at.compare_exchange_weak(cur, at, std::memory_order_relaxed)) {
  }
}

template <class Work>
struct chunk_of final : column_chunk {
  const Work& work;
  explicit chunk_of(const Work& w) : work(w) {}
  void run(int32_t c0, int32_t c1) const override { work(c0, c1); }
};

}  // namespace

bool fvcell_column_steps(fvcell_type::fvcell& cell, const fvface_type::fvface& face, float dt) {
  // The depth change, the bed slope's half step, the time integration and the speed bound of a
  // column read and write that column alone (the speed bound the face states of the start of the
  // step besides): each run of columns takes the first three, then the speed bound, in one pass.
  if (fvglobal_mod::disable_hydros || fvglobal_mod::transport_mode || cell.layered || cell.NU != 3 ||
      fvglobal_mod::hardware_target == 1 || ravlen_fvc::fvckernelactive(107) || ravlen_fvc::fvckernelactive(113) ||
      cell.sed.Mb.allocated())
    return false;
  const fv::flogical* stat = cell.stat.data();
  const int32_t* idx3 = cell.idx3.data();
  float* u = cell.U.data();
  float* F = cell.F.data();
  const float* S = cell.S.data();
  const float* sf = cell.Sf.data();
  float* dh = cell.dh.data();
  float* dz = cell.dZ.data();
  float* carry = cell.dh_carry.allocated() ? cell.dh_carry.data() : nullptr;
  // bed_slope_half_step's
  const float* grad = bed_slope_applies(cell) && cell.bed_grad.allocated() ? cell.bed_grad.data() : nullptr;
  const float quarter_g = 0.25f * fvglobal_mod::g;
  const float hwet = fvglobal_mod::hwet, theta = fvglobal_mod::theta_s;
  // Blocks of eight columns step eight at a time where the processor has AVX2 (the same bits).
  const bool lanes = fvflux_mod::fvflux_avx2_usable();
  const steps8_arrays rows{.stat = stat,
                           .idx3 = idx3,
                           .U = u,
                           .F = F,
                           .S = S,
                           .sf = sf,
                           .dh = dh,
                           .dz = dz,
                           .carry = carry,
                           .grad = grad,
                           .quarter_g = quarter_g,
                           .hwet = hwet,
                           .theta = theta,
                           .dt = dt};
  const auto steps = [&](int32_t c0, int32_t c1) {
    int32_t b = c0;
    for (int32_t c = c0; c <= c1; ++c) {
      if (lanes && c == b && c + 7 <= c1) {
        b += 8;
        if (column_steps8(rows, c)) {
          c += 7;
          continue;
        }
      }
      if (!fv::is_true(stat[c - 1])) continue;
      // fvcell_timeint_depth
      const size_t t = static_cast<size_t>(idx3[c - 1] - 1) * 3;
      const float h = u[t];
      float fs = 0.0f, ss = 0.0f;  // summed from zero as that pass sums them (-0 comes out +0)
      fs += F[t];
      ss += S[t];
      const bool ok = carry != nullptr ? fvcell_arith::carried_depth_change(h, fs, ss, dt, carry[c - 1], dh[c - 1])
                                       : fvcell_arith::depth_change(h, fs, ss, dt, dh[c - 1]);
      if (!ok) note_overdrawn(c, h);
      const size_t o = static_cast<size_t>(c - 1) * 3;
      // bed_slope_half_step
      if (grad != nullptr) {
        const float gx = grad[2 * (c - 1)], gy = grad[2 * (c - 1) + 1];
        if (gx != 0.0f || gy != 0.0f) {
          const float q = quarter_g * dh[c - 1];
          F[o + 1] += q * gx;
          F[o + 2] += q * gy;
        }
      }
      // fvcell_timeint
      depth_momentum_step(u + o, F + o, S + o, sf[c - 1], dh[c - 1], dt, hwet, theta);
      dz[c - 1] = u[o];
    }
  };
  const chunk_of<decltype(steps)> before(steps);
  fvcell_limit_front_speed(cell, face, dt, &before);
#pragma omp single
  {
    const uint64_t at = overdrawn_at.exchange(UINT64_MAX, std::memory_order_relaxed);
    if (at != UINT64_MAX)
      report_overdrawn(cell, static_cast<int32_t>(at >> 32), std::bit_cast<float>(static_cast<uint32_t>(at)), dt);
  }
  return true;
}

void fvcell_cellstat(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const atmos_view& atmos) {
  const int32_t c2 = cell.NC2 + cell.NG2, nc2 = cell.NC2, nu = cell.NU;
  const float hdry = fvglobal_mod::hdry;
  fv::flogical* stat = cell.stat.data();
  const fv::flogical* active = cell.active.data();
  const int32_t* idx3 = cell.idx3.data();
  const int32_t* nl = cell.NL.data();
  const int32_t* nv = cell.NV.data();
  const int32_t* faces = cell.faces.data();
  const float* u = cell.U.data();
  const fv::flogical* fstat = face.stat.data();
  if (ravlen_fvc::fvckernelactive(103)) {
#pragma omp single
    fvcCellStat1(stat, u, nl, idx3, nv, faces, active, fstat, &nu, &c2);
  } else {
#pragma omp for schedule(static)
    for (int32_t c = 1; c <= c2; ++c) {
      bool wet = false;
      if (fv::is_true(active[c - 1])) {
        const int32_t k = idx3[c - 1];
        if (u[static_cast<size_t>(k - 1) * nu] > hdry) {
          wet = true;
        } else {
          // A dry column next to a wet face takes part, so water can flow into it.
          for (int32_t j = 0; j < std::min(nv[c - 1], 4) && !wet; ++j) {
            const int32_t f = faces[static_cast<size_t>(k - 1) * 4 + j];
            if (f == 0) continue;
            for (int32_t l = 0; l < nl[c - 1]; ++l) {
              if (fv::is_true(fstat[f + l - 1])) {
                wet = true;
                break;
              }
            }
          }
        }
      }
      stat[c - 1] = fv::to_flogical(wet);
    }
  }
  if (atmos.precip != nullptr && atmos.precip->allocated() && ravlen_fvc::fvckernelactive(104)) {
#pragma omp single
    fvcCellStat2(stat, active, atmos.precip->data(), &nc2);
  } else if (atmos.precip != nullptr && atmos.precip->allocated()) {
    const auto& p = *atmos.precip;
#pragma omp for schedule(static)
    for (int32_t c = 1; c <= nc2; ++c) {
      if (!fv::is_true(active[c - 1])) {
        stat[c - 1] = fv::ffalse;
      } else if (p(1, c) > eps) {
        stat[c - 1] = fv::ftrue;
      }
    }
  }
}

void fvcell_calc_uprim(fvcell_type::fvcell& cell) {
  const int32_t c2 = cell.NC2 + cell.NG2, nu = cell.NU;
  const fv::flogical* stat = cell.stat.data();
  const int32_t* idx3 = cell.idx3.data();
  const int32_t* nl = cell.NL.data();
  const float* zb = cell.Zb.data();
  const float* u = cell.U.data();
  float* up = cell.Uprim.data();
  if (ravlen_fvc::fvckernelactive(117)) {
    const int32_t c3 = cell.NC3 + cell.NG3;
#pragma omp single
    fvcCellCalcUprim(up, cell.idx2.data(), idx3, stat, u, zb, &nu, &c3);
    return;
  }
  if (!cell.layered && nu == 3) {
    // one cell a column, three variables: the loop below without its inner loops, eight columns
    // at a time where the processor allows
    const bool lanes = fvflux_mod::fvflux_avx2_usable();
    const auto column = [&](int32_t i) {
      if (!fv::is_true(stat[i - 1])) return;
      const size_t o = static_cast<size_t>(idx3[i - 1] - 1) * 3;
      const float h = u[o];
      up[o] = zb[i - 1] + h;
      const bool wet = h > near_dry;
      up[o + 1] = wet ? u[o + 1] / h : 0.0f;
      up[o + 2] = wet ? u[o + 2] / h : 0.0f;
    };
#pragma omp for schedule(static)
    for (int32_t q = 0; q < (c2 + 7) / 8; ++q) {
      const int32_t i0 = 8 * q + 1, i1 = std::min(i0 + 7, c2);
      if (lanes && i1 == i0 + 7 && primitive_columns8(stat, idx3, u, zb, up, near_dry, i0)) continue;
      for (int32_t i = i0; i <= i1; ++i) column(i);
    }
    return;
  }
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= c2; ++i) {
    if (!fv::is_true(stat[i - 1])) continue;
    for (int32_t c = idx3[i - 1]; c < idx3[i - 1] + nl[i - 1]; ++c) {
      const float* uc = u + static_cast<size_t>(c - 1) * nu;
      float* pc = up + static_cast<size_t>(c - 1) * nu;
      const float h = uc[0];
      pc[0] = zb[i - 1] + h;
      if (h > near_dry) {
        for (int32_t k = 1; k < nu; ++k) pc[k] = uc[k] / h;
      } else {
        std::fill(pc + 1, pc + nu, 0.0f);
      }
    }
  }
}

void fvcell_reconstruct(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const fvnode_type::fvnode& node) {
  if (fvglobal_mod::disable_hydros) return;
  // First order needs no horizontal reconstruction.
  if (fvglobal_mod::spat_order[0] == 2) {
    if (fvglobal_mod::limiter[0] == 1) {
      reconstruct_lcd(cell, face, node);
    } else if (fvglobal_mod::limiter[0] == 2) {
      reconstruct_mlg(cell, face, node);
    }
  }
  if (!cell.layered) return;
  const int32_t vorder = fvglobal_mod::spat_order[1];
  if ((vorder == 1 || vorder == 2) && ravlen_fvc::fvckernelactive(121)) {
    const int32_t nu = cell.NU, nc3 = cell.NC3;
#pragma omp single
    {
      if (vorder == 1) {
        fvcCellReconstructVerticalFirstOrder(cell.Ukz.data(), cell.U.data(), &nu, &nc3);
      } else {
        fvcCellReconstructVerticalTVD(cell.Ukz.data(), cell.NL.data(), cell.idx2.data(), cell.idx3.data(),
                                      cell.dZ.data(), cell.U.data(), &nu, &nc3);
      }
    }
  } else if (vorder == 1) {
    reconstruct_vertical_first_order(cell);
  } else if (vorder == 2) {
    reconstruct_vertical_tvd(cell);
  }
}

void reconstruct_vertical_first_order(fvcell_type::fvcell& cell) {
  const int32_t nc2 = cell.NC2, nu = cell.NU;
  const int32_t* idx3 = cell.idx3.data();
  const int32_t* nl = cell.NL.data();
  const float* u = cell.U.data();
  float* ukz = cell.Ukz.data();  // (2:NU, 2, NC3): NU - 1 values per face, two faces per cell
  const size_t nv = static_cast<size_t>(nu) - 1;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) {
    for (int32_t c = idx3[i - 1]; c < idx3[i - 1] + nl[i - 1]; ++c) {
      const float* uc = u + static_cast<size_t>(c - 1) * nu + 1;
      float* top = ukz + static_cast<size_t>(c - 1) * 2 * nv;
      std::copy_n(uc, nv, top);
      std::copy_n(uc, nv, top + nv);
    }
  }
}

void check_limits(const std::array<float, 2>& a, const std::array<float, 2>& b, float p, float /*unused*/,
                  float bound_a, float bound_b, const std::array<float, 2>& r, float s) {
  const float v = ((a[0] + b[0]) * r[0] + p + (a[1] + b[1]) * r[1]) / s;
  const float t = std::max(v, 10.0f) * eps;
  const float hi = std::max(bound_a, bound_b), lo = std::min(bound_a, bound_b);
  if (v - hi > t) {
    std::printf("%s\n", fortran_io::write_list({std::string("Upmax-ULkp = "), hi - v}).c_str());
  } else if (lo - v > t) {
    std::printf("%s\n", fortran_io::write_list({std::string("ULkp-Upmin = "), v - lo}).c_str());
  }
}

}  // namespace fvcell_mod
