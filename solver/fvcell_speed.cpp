// The speed bound of thin water after the time integration (fvcell_limit_front_speed).
//
// A column just above the wet depth takes momentum fluxes sized for its deeper neighbours and
// loses or gains most of its water in one step; its velocity, the new momentum over the new thin
// depth, is then the ratio of two small differences and can be many times anything the flow can
// carry (dam-break fronts over steep dry banks reached 100 to 270 m/s in 1 to 4 cm of water,
// where the front of 55 m of water runs at 2 sqrt(g h0) = 46 m/s).  No wave of one step carries
// water faster than the fastest front that the column's own and its neighbours' states start at
// the beginning of the step, |u| + 2c (fvcell_arith::front_reach; a neighbour's c from its
// level's height above the column's bed, the column's own less the c it ends with), so a column
// that comes out faster has its momentum brought down to that speed.  Water that the step moves as its waves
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
#include "foundation/fvshare.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/include/fvcell_arith.hpp"
#include "fvc/include/fvsource_arith.hpp"
#include "solver/fvcell_bedslope.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvcell_recon_avx2.hpp"
#include "solver/fvface_type.hpp"
#include "solver/fvflux_avx2.hpp"

namespace fvcell_mod {
namespace {

/// Depth, in dry depths, above which a film on a rough slope runs down it (a sheet column's).
constexpr float run_depths = 10.0f;

}  // namespace

void fvcell_limit_front_speed(fvcell_type::fvcell& cell, const fvface_type::fvface& face, float dt,
                              const column_chunk* before) {
  if (fvglobal_mod::disable_hydros || fvglobal_mod::transport_mode || cell.NU < 3) return;
  // On the GPU target the states live on the device: the pass works on the host copies and
  // hands the momentum back.
  const bool gpu = fvglobal_mod::hardware_target == 1;
  if (gpu) {
#pragma omp single
    {
      for (float* p : {cell.U.data(), cell.Zb.data(), const_cast<float*>(face.UL.data()),
                       const_cast<float*>(face.UR.data()), const_cast<float*>(face.CFL_dt.data())})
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
  // the face states' rows, flat
  const float *fUL = face.UL.data(), *fUR = face.UR.data();
  const size_t fnu = static_cast<size_t>(face.UL.extent(1));
  const auto reach = [&](int32_t f, bool left) {
    const float* u = (left ? fUL : fUR) + fnu * (static_cast<size_t>(f) - 1);
    return u[0] > hwet ? fvcell_arith::front_reach(u[0], u[1], u[2], g)
                       : fvcell_arith::front_reach(u[0], 0.0f, 0.0f, g);
  };
  // The speed at which the bed's friction balances gravity on the column's bed slope: a film on a
  // rough slope runs at it (a sheet of rain on a slope), whatever its neighbours do.
  const int32_t drag = fvglobal_mod::incl_bed_fric ? fvglobal_mod::bot_drag_mod : 0;
  const float kappa = fvglobal_mod::kappa, sqrtg = std::sqrt(g);
  // (sx, sy): the bed's gradient, the plane that fits the neighbours' beds best (least squares
  // over their centroids; along the one direction where they lie on a line).  Taken from the beds
  // at the faces, the cell's own at a boundary, the slope of the column at a plane's outlet was
  // half the plane's, and beside a wall the triangles whose centroids lie off their faces' middles
  // took a slope towards or away from the wall.
  float sx = 0.0f, sy = 0.0f;
  const bool spherical = fvglobal_mod::spherical;
  const auto fit_slope = [&](int32_t i, int32_t nv) {
    const neighbour_plane p = fit_neighbour_plane(cell, i, nv, [&](int32_t a) { return cell.Zb(a) - cell.Zb(i); });
    if (!(p.tr > 0.0f)) return false;
    sx = p.full ? p.gx : p.rx / p.tr;
    sy = p.full ? p.gy : p.ry / p.tr;
    return true;
  };
  const auto friction_speed = [&](int32_t i, int32_t c, float h) {
    sx = sy = 0.0f;
    if (drag != 1 && drag != 2) return 0.0f;
    const float n = cell.bot_rough(i);
    const float ks = drag == 1 ? fvsource_arith::manning_ks(h, n, kappa, sqrtg) : fvsource_arith::roughness_height(n);
    if (!fvsource_arith::rough(ks)) return 0.0f;
    const int32_t nv = std::min(cell.NV(i), 4);
    if (spherical) {  // centroids in radians: the beds at the faces, the mean of the two cells'
      for (int32_t j = 1; j <= nv; ++j) {
        const int32_t f = cell.faces(j, c);
        if (f == 0) continue;
        const int32_t a = cell.adj_cells(j, i);
        const float zf = a >= 1 && a <= nc2 ? 0.5f * (cell.Zb(i) + cell.Zb(a)) : cell.Zb(i);
        const float w = cell.Fsign(j, c) * face.L(f) * zf / cell.A(i);
        sx += w * face.n(1, f);
        sy += w * face.n(2, f);
      }
    } else if (!fit_slope(i, nv)) {
      return 0.0f;
    }
    const float slope = std::sqrt(sx * sx + sy * sy);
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
  // the columns' rows, flat: status, top cell, sides, and the top cells' side faces and signs
  const fv::flogical* cstat = cell.stat.data();
  const int32_t *idx3 = cell.idx3.data(), *NV = cell.NV.data(), *faces = cell.faces.data();
  const float* fsign = cell.Fsign.data();
  const float* cfl_dt = face.CFL_dt.data();
  const size_t nside = static_cast<size_t>(cell.faces.extent(1));
  // Entered behind the time integration's barrier (or the flux sums', with the integration as the
  // work before); each column changes its own momentum alone, so the team shares the columns.
  static fv::share_site site;
  // Blocks of eight columns take their wet columns' bound eight at a time where the processor has
  // AVX2 (front_speed8 in fvcell_recon_avx2.cpp, the rules below for a column deeper than the wet
  // depth lane by lane: a change to them must go there too), the other columns one at a time.
  const bool lanes = fvflux_mod::fvflux_avx2_usable();
  const speed8_arrays rows{.stat = cstat,
                           .idx3 = idx3,
                           .nl = cell.layered ? cell.NL.data() : nullptr,
                           .nv = NV,
                           .faces = faces,
                           .adj = cell.adj_cells.data(),
                           .Fsign = fsign,
                           .nside = nside,
                           .ways = cell.side_ways.allocated() ? cell.side_ways.data() : nullptr,
                           .Zb = cell.Zb.data(),
                           .nc2 = nc2,
                           .U = cell.U.data(),
                           .nu = static_cast<size_t>(cell.U.extent(1)),
                           .UL = fUL,
                           .UR = fUR,
                           .nu_face = fnu,
                           .cfl_dt = cfl_dt,
                           .dt = dt,
                           .hwet = hwet,
                           .hkeep = fvcell_arith::film_momentum_share * hwet,
                           .near_dry = fvcell_arith::near_dry,
                           .g = g};
  const auto column = [&](int32_t i) {
    if (!fv::is_true(cstat[i - 1])) return;
    // a column of layers moves its layers at their own speeds; one layer cell is the column
    if (cell.layered && cell.NL(i) != 1) return;
    const int32_t c = idx3[i - 1];
    float* u = cell.U.ptr(1, c);
    if (!fvcell_arith::keeps_momentum(u[0], fvglobal_mod::hwet)) {
      if (u[0] > hrun && drag != 0) run_down(i, c, u);
      return;
    }
    const int32_t n = std::min(NV[i - 1], 4);
    if (!(u[0] > fvglobal_mod::hwet)) {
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
      return;
    }
    // the column's own start first: nearly every column is slower than that alone
    const int32_t* fc = faces + nside * (static_cast<size_t>(c) - 1);
    const float* fs = fsign + nside * (static_cast<size_t>(c) - 1);
    int32_t j0 = 1;
    while (j0 <= n && fc[j0 - 1] == 0) ++j0;
    if (j0 > n) return;
    // Its own start's front less the celerity it ends with: u + 2c, which no step raises where no
    // neighbour's water reaches it.  A neighbour's water reaches it with the depth of its level
    // above the column's bed, at most its own depth.  A column draining off a crest into a
    // neighbour below its bed otherwise gained 2c of speed at every step from its own start as it
    // thinned: on the Malpasset reservoir's rim a 0.3 m column ran at 6.7 m/s when 12 mm deep,
    // 1.9 times the front of its whole fall from the reservoir.
    const float ce = 2.0f * std::sqrt(g * u[0]);
    const float start = reach(fc[j0 - 1], fs[j0 - 1] > 0.0f);
    const float own = start - ce;
    float bound = std::max(own, 0.0f);
    if (fvcell_arith::speed_cap(u[0], u[1], u[2], bound) == 1.0f) return;
    float stable = 9999.0f;  // the faces' own step limits of this step
    const float zb = cell.Zb(i);
    // A column that thins in the step turns depth into speed, its u + 2c kept: that invariant
    // ends no higher than its own start's or the front that a neighbour's water reaches over its
    // fall to the column's bed, 2 sqrt(g (H - zb)), H the level at rest whose front runs at the
    // neighbour's |u| + 2c.  Bounded by the neighbours' speeds alone, a column draining off a
    // crest gained u + 2c while it was slower than they allowed and then turned its depth into
    // speed: on the Malpasset reservoir's rim one ran at 4.0 m/s, 1.12 times the front of its
    // whole fall from the reservoir.
    const bool thins = u[0] < (fs[j0 - 1] > 0.0f ? fUL : fUR)[fnu * (static_cast<size_t>(fc[j0 - 1]) - 1)];
    float fall = start;    // the largest invariant that reaches the column, for a column that thins
    bool perched = false;  // above a neighbour's level
    for (int32_t j = j0; j <= n; ++j) {
      const int32_t f = fc[j - 1];
      if (f == 0) continue;
      const float* dtf = cfl_dt + 2 * (static_cast<size_t>(f) - 1);
      stable = std::min(stable, std::min(dtf[0], dtf[1]));
      const int32_t a = cell.adj_cells(j, i);
      if (a == 0) continue;  // a wall's image is the column itself
      const bool left = fs[j - 1] < 0.0f;
      const float* w = left ? face.UL.ptr(1, f) : face.UR.ptr(1, f);
      const float za = a >= 1 && a <= nc2 ? cell.Zb(a) : zb;
      const float above = std::clamp(za + w[0] - zb, 0.0f, w[0]);
      const float speed = w[0] > hwet ? std::sqrt(w[1] * w[1] + w[2] * w[2]) / w[0] : 0.0f;
      bound = std::max(bound, speed + 2.0f * std::sqrt(g * above));
      perched = perched || za + w[0] < zb;
      if (thins) {
        const float r = speed + 2.0f * std::sqrt(g * std::max(w[0], 0.0f));
        fall = std::max(fall, 2.0f * std::sqrt(g * std::max(za + r * r / (4.0f * g) - zb, 0.0f)));
      }
    }
    if (dt > 2.0f * stable) return;
    if (thins && perched) bound = std::max(own, std::min(bound, fall - ce));
    const float s = fvcell_arith::speed_cap(u[0], u[1], u[2], bound);
    u[1] *= s;
    u[2] *= s;
  };
  fv::shared_loop_after_barrier<int32_t>(site, 1, nc2, 256, [&](int32_t c0, int32_t c1) {
    if (before != nullptr) before->run(c0, c1);
    int32_t i = c0;
    if (lanes) {
      for (; i + 7 <= c1; i += 8) {
        const unsigned rest = front_speed8(rows, i);
        for (int32_t l = 0; l < 8; ++l)
          if (rest >> l & 1u) column(i + l);
      }
    }
    for (; i <= c1; ++i) column(i);
  });
  if (gpu) {
#pragma omp single
    fvcFlagFieldHostModifiedR(cell.U.data());
  }
#pragma omp barrier
}

}  // namespace fvcell_mod
