// The speed bound of thin water after the time integration (fvcell_limit_front_speed).
//
// A column just above the wet depth takes momentum fluxes sized for its deeper neighbours and
// loses or gains most of its water in one step; its velocity, the new momentum over the new thin
// depth, is then the ratio of two small differences and can be many times anything the flow can
// carry (dam-break fronts over steep dry banks reached 100 to 270 m/s in 1 to 4 cm of water,
// where the front of 55 m of water runs at 2 sqrt(g h0) = 46 m/s).  No wave of one step carries
// water faster than the fastest front that the column's own and its neighbours' states start at
// the beginning of the step, |u| + 2c (fvcell_arith::front_reach), so a column that comes out
// faster has its momentum brought down to that speed.  Water that the step moves as its waves
// allow is never touched, which in a fully wet flow is every column: there the bound is several
// times the flow's own speed change over a step.  The bound holds only for a step that the waves
// cross in less than a cell: where the step is more than twice the stable step of the column's
// faces (a fixed step chosen too long) the column is left as it is, and an unstable run still ends
// with its error.
//
// A film, thinner than the wet depth but keeping its momentum (fvcell_arith::keeps_momentum),
// takes the momentum the step gives it, but no faster than the water of its wet neighbours at the
// start of the step, and comes to rest without one: it follows the flow it drains into or is
// pushed by, and a film on its own, whose speed is the ratio of two roundings, does not run.  On a
// rough slope a film may also run at the speed at which the bed's friction balances gravity on
// its bed slope: a sheet of rain whose every column is a film otherwise stood still, piled up to
// the wet depth and drained in surges.  A film too thin to keep its momentum runs down a rough
// slope at that speed where its level falls with its bed.
#include <algorithm>
#include <cmath>

#include "foundation/fvglobal_mod.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/include/fvcell_arith.hpp"
#include "fvc/include/fvsource_arith.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvface_type.hpp"

namespace fvcell_mod {
namespace {

/// Depth, in dry depths, above which a film on a rough slope runs down it (a sheet column's).
constexpr float run_depths = 10.0f;

}  // namespace

void fvcell_limit_front_speed(fvcell_type::fvcell& cell, const fvface_type::fvface& face, float dt) {
  if (fvglobal_mod::disable_hydros || fvglobal_mod::transport_mode || cell.NU < 3) return;
  // On the GPU target the states live on the device: the pass works on the host copies and
  // hands the momentum back.
  const bool gpu = fvglobal_mod::hardware_target == 1;
  if (gpu) {
#pragma omp single
    {
      for (float* p : {cell.U.data(), const_cast<float*>(face.UL.data()), const_cast<float*>(face.UR.data()),
                       const_cast<float*>(face.CFL_dt.data())})
        fvcPullFieldR(p);
      fvcPullFieldL(cell.stat.data());
    }
  }
  const int32_t nc2 = cell.NC2;
  const float g = fvglobal_mod::g;
  // The state of a side at the start of the step: the face's copy of the cell (fs > 0: its left
  // state), or of the cell across it; the face frame turns the momentum but keeps its size.
  // A film's own speed does not count: it follows its wet neighbours' (below), and counted here
  // the two bounds would raise each other step by step.
  const float hwet = fvglobal_mod::hwet;
  const float *ul = face.UL.data(), *ur = face.UR.data(), *cfl = face.CFL_dt.data();
  const size_t fnu = static_cast<size_t>(face.UL.extent(1));
  const auto reach = [&](int32_t f, bool left) {
    const float* u = (left ? ul : ur) + fnu * static_cast<size_t>(f - 1);
    return u[0] > hwet ? fvcell_arith::front_reach(u[0], u[1], u[2], g)
                       : fvcell_arith::front_reach(u[0], 0.0f, 0.0f, g);
  };
  // The speed at which the bed's friction balances gravity on the column's bed slope: a film on a
  // rough slope runs at it (a sheet of rain on a slope), whatever its neighbours do.
  const int32_t drag = fvglobal_mod::incl_bed_fric ? fvglobal_mod::bot_drag_mod : 0;
  const float kappa = fvglobal_mod::kappa, sqrtg = std::sqrt(g);
  // (sx, sy): the bed's gradient times the cell's area, from the beds at the faces, the mean of the
  // two cells' (the cell's own at a boundary)
  float sx = 0.0f, sy = 0.0f;
  const auto friction_speed = [&](int32_t i, int32_t c, float h) {
    sx = sy = 0.0f;
    if (drag != 1 && drag != 2) return 0.0f;
    const float n = cell.bot_rough(i);
    const float ks = drag == 1 ? fvsource_arith::manning_ks(h, n, kappa, sqrtg) : fvsource_arith::roughness_height(n);
    if (!fvsource_arith::rough(ks)) return 0.0f;
    const int32_t nv = std::min(cell.NV(i), 4);
    for (int32_t j = 1; j <= nv; ++j) {
      const int32_t f = cell.faces(j, c);
      if (f == 0) continue;
      const int32_t a = cell.adj_cells(j, i);
      const float zf = a >= 1 && a <= nc2 ? 0.5f * (cell.Zb(i) + cell.Zb(a)) : cell.Zb(i);
      const float w = cell.Fsign(j, c) * face.L(f) * zf;
      sx += w * face.n(1, f);
      sy += w * face.n(2, f);
    }
    const float slope = std::sqrt(sx * sx + sy * sy) / cell.A(i);
    const float dzp = std::max(h, ks / 10.0f);
    const float L = std::max(std::log(11.0f * dzp / ks), fvsource_arith::eps);
    return std::sqrt(g * h * slope) * L / kappa;
  };
  // A film too thin to keep its momentum, on a rough slope down which its level falls, runs down
  // its fall line at its friction speed: kept at rest, the rain sheet near the divide piled up
  // until it reached the momentum's floor and then ran off in a surge, its depth 0.85 to 1.31
  // times the kinematic one where it crossed that floor.  Still water, whose level does not fall,
  // and a film on a level or frictionless bed stay at rest.
  const float hrun = run_depths * fvglobal_mod::hdry;
  const auto run_down = [&](int32_t i, int32_t c, float* u) {
    const int32_t nv = std::min(cell.NV(i), 4);
    float drop = 0.0f;
    for (int32_t j = 1; j <= nv; ++j) {
      const int32_t f = cell.faces(j, c);
      if (f == 0) continue;
      const int32_t s = cell.Fsign(j, c) > 0.0f ? 2 : 1;
      const float* w = s == 2 ? face.UR.ptr(1, f) : face.UL.ptr(1, f);
      if (w[0] > fvglobal_mod::hwet) return;  // the edge of wet water: it follows that water
      drop = std::max(drop, cell.Zb(i) + u[0] - (face.Zb(s, f) + w[0]));
    }
    const float fall = std::clamp(8.0f * drop / u[0] - 1.0f, 0.0f, 1.0f);
    if (fall == 0.0f) return;
    const float v = friction_speed(i, c, u[0]);
    const float m = std::sqrt(sx * sx + sy * sy);
    if (!(v > 0.0f) || !(m > 0.0f)) return;
    const float q = -fall * v * u[0] / m;
    u[1] = q * sx;
    u[2] = q * sy;
  };
  const fv::flogical* stat = cell.stat.data();
  const int32_t *idx3 = cell.idx3.data(), *nl = cell.NL.data(), *nv = cell.NV.data(), *faces = cell.faces.data();
  const float* fsign = cell.Fsign.data();
  float* U = cell.U.data();
  const size_t nu = static_cast<size_t>(cell.U.extent(1));
  const bool layered = cell.layered;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) {
    if (!fv::is_true(stat[i - 1])) continue;
    // a column of layers moves its layers at their own speeds; one layer cell is the column
    if (layered && nl[i - 1] != 1) continue;
    const int32_t c = idx3[i - 1];
    float* u = U + nu * static_cast<size_t>(c - 1);
    if (!fvcell_arith::keeps_momentum(u[0], hwet)) {
      if (u[0] > hrun && drag != 0) run_down(i, c, u);
      continue;
    }
    const int32_t n = std::min(nv[i - 1], 4);
    if (!(u[0] > hwet)) {
      // a film: no faster than its wet neighbours' water at the start of the step, at rest
      // without one
      float bound = friction_speed(i, c, u[0]);
      for (int32_t j = 1; j <= n; ++j) {
        const int32_t f = cell.faces(j, c);
        if (f == 0) continue;
        const float* w = cell.Fsign(j, c) > 0.0f ? face.UR.ptr(1, f) : face.UL.ptr(1, f);
        if (w[0] > fvglobal_mod::hwet) bound = std::max(bound, std::sqrt(w[1] * w[1] + w[2] * w[2]) / w[0]);
      }
      const float s = fvcell_arith::speed_cap(u[0], u[1], u[2], bound);
      u[1] *= s;
      u[2] *= s;
      continue;
    }
    // the column's own start first: nearly every column is slower than that alone
    const int32_t* fc = faces + 4 * static_cast<size_t>(c - 1);
    const float* sg = fsign + 4 * static_cast<size_t>(c - 1);
    int32_t j0 = 0;
    while (j0 < n && fc[j0] == 0) ++j0;
    if (j0 >= n) continue;
    float bound = reach(fc[j0], sg[j0] > 0.0f);
    if (fvcell_arith::speed_cap(u[0], u[1], u[2], bound) == 1.0f) continue;
    float stable = 9999.0f;  // the faces' own step limits of this step
    for (int32_t j = j0; j < n; ++j) {
      const int32_t f = fc[j];
      if (f == 0) continue;
      bound = std::max(bound, reach(f, sg[j] < 0.0f));
      const float* cf = cfl + 2 * static_cast<size_t>(f - 1);
      stable = std::min(stable, std::min(cf[0], cf[1]));
    }
    if (dt > 2.0f * stable) continue;
    const float s = fvcell_arith::speed_cap(u[0], u[1], u[2], bound);
    u[1] *= s;
    u[2] *= s;
  }
  if (gpu) {
#pragma omp single
    fvcFlagFieldHostModifiedR(cell.U.data());
  }
#pragma omp barrier
}

}  // namespace fvcell_mod
