// Face scalar fluxes, the bounds of their second-order side values and the Stokes-drift
// face flux.
#include <algorithm>
#include <array>

#include "foundation/fvc_fields.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/include/fvface_arith.hpp"
#include "solver/fvface_mod.hpp"
#include "solver/fvflux_mod.hpp"

namespace fvface_mod {
namespace {

constexpr int32_t max_scalars = 100;  // as the scalar flux: at most 100 scalars ride on the flow
constexpr int32_t max_sides = 4;

/// One side of a layer cell as the bounds see it: the volume flux out of the cell through the
/// side's face (negative for an inflow), the cell's own second-order state at the face and the
/// first-order state of the cell across it.
struct side {
  float q;
  float* own;
  const float* far;
};

/// The bounds of the scalar side values of layer cell c of column i (fvface_limit_scalar_sides).
void limit_sides(fvface_type::fvface& face, const fvcell_type::fvcell& cell, int32_t i, int32_t c, int32_t ns,
                 float dt) {
  using fvface_arith::concentration;
  std::array<side, max_sides> sd;
  int32_t n = 0;
  float out = 0.0f;
  for (int32_t j = 1; j <= std::min(cell.NV(i), max_sides); ++j) {
    const int32_t f = cell.faces(j, c);
    if (f == 0) continue;
    const bool left = cell.Fsign(j, c) > 0.0f;
    // the scalar flux takes the left side for a mass flux of exactly 0, which carries nothing
    const float q = (left ? face.FiL(1, f) : -face.FiL(1, f)) * face.L(f);
    sd[n++] = {q, left ? face.ULk.ptr(1, f) : face.URk.ptr(1, f),
               left ? face.UR.ptr(1, f) : face.UL.ptr(1, f)};
    if (q > 0.0f) out = out + q;
  }
  // the water of the cell that stays in it through the step, if nothing came in
  const float stays = cell.dZ(c) * cell.A(i) - dt * out;
  const float h = cell.U(1, c);
  for (int32_t k = 3; k < 3 + ns; ++k) {
    const float C = concentration(cell.U(k + 1, c), h);
    float lo = C, hi = C, excess = 0.0f;
    for (int32_t m = 0; m < n; ++m) {
      // the side's concentration within the range of the cell and the cell across the side: the
      // limiter meets that range only to within a percent of the largest, and the predictor's move
      // does not know it
      float* u = sd[m].own;
      const float cn = concentration(sd[m].far[k], sd[m].far[0]);
      const float a = std::min(C, cn), b = std::max(C, cn);
      const float ck = concentration(u[k], u[0]);
      if (ck < a || ck > b) u[k] = u[0] * std::clamp(ck, a, b);
      lo = std::min(lo, a);
      hi = std::max(hi, b);
      if (sd[m].q > 0.0f) excess = excess + sd[m].q * (concentration(u[k], u[0]) - C);
    }
    // the outflow limit: what stays, stays x C - dt excess, must keep a concentration in range
    const float e = dt * excess;
    float theta = 1.0f;
    if (!(out > 0.0f)) {
      continue;
    } else if (!(stays > 0.0f)) {
      theta = 0.0f;
    } else if (e > 0.0f) {
      theta = std::min(1.0f, (C - lo) * stays / e);
    } else if (e < 0.0f) {
      theta = std::min(1.0f, (hi - C) * stays / -e);
    }
    if (!(theta < 1.0f)) continue;
    for (int32_t m = 0; m < n; ++m) {
      if (!(sd[m].q > 0.0f)) continue;
      float* u = sd[m].own;
      u[k] = u[0] * (C + theta * (concentration(u[k], u[0]) - C));
    }
  }
}

}  // namespace

void fvface_limit_scalar_sides(fvface_type::fvface& face, const fvcell_type::fvcell& cell, float dt) {
  if (fvglobal_mod::disable_hydros || fvglobal_mod::spat_order[0] == 1 || !face.ULk.allocated()) return;
  const int32_t ns = std::min(face.NU - 3, max_scalars);
  if (ns <= 0) return;
  // On the GPU target the fluxes and states live on the device: the pass works on the host copies
  // and hands its side values back.
  if (fvc_fields::on_device()) {
#pragma omp single
    {
      fvc_fields::pull_each(face.FiL, face.UL, face.UR, face.ULk, face.URk, cell.U, cell.dZ);
      fvcPullFieldL(const_cast<int32_t*>(cell.stat.data()));
    }
  }
  const int32_t nc2 = cell.NC2;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) {
    if (!fv::is_true(cell.stat(i))) continue;
    const int32_t t = cell.idx3(i);
    for (int32_t c = t; c < t + cell.NL(i); ++c) limit_sides(face, cell, i, c, ns, dt);
  }
  if (fvc_fields::on_device()) {
#pragma omp single
    fvc_fields::flag_each(face.ULk, face.URk);
  }
}

namespace {

/// What the through-flow pass keeps of each column: whether water passes through it in the step,
/// its water and inflow, the content of every scalar at the start of the step, and the
/// concentration that its outflow carries.
struct through_flow_columns {
  fv::farray<int32_t> passed;         ///< (NC2) 1 where the step's outflow exceeds the water held
  fv::farray<float> water, inflow;    ///< (NC2) [m3], [m3 s-1]
  fv::farray<float, 2> content, mix;  ///< (ns, NC2) [m3 x units], [units]
  bool any = false;
};
through_flow_columns tf;  // shared by the team

/// Calls f(face, sign) for every side of every layer cell of column i that has a face; sign is
/// +1 where the cell is the face's left cell.
template <class F>
void each_side(const fvcell_type::fvcell& cell, int32_t i, const F& f) {
  const int32_t t = cell.idx3(i);
  for (int32_t c = t; c < t + cell.NL(i); ++c) {
    for (int32_t j = 1; j <= std::min(cell.NV(i), max_sides); ++j) {
      const int32_t k = cell.faces(j, c);
      if (k != 0) f(k, cell.Fsign(j, c) > 0.0f ? 1.0f : -1.0f);
    }
  }
}

}  // namespace

void fvface_scalar_through_flow(fvface_type::fvface& face, const fvcell_type::fvcell& cell, float dt) {
  if (fvglobal_mod::disable_hydros || !cell.layered || !fvglobal_mod::mode_split) return;
  const int32_t ns = std::min(face.NU - 3, max_scalars), nc2 = cell.NC2;
  if (ns <= 0) return;
#pragma omp barrier
#pragma omp single
  {
    if (fvc_fields::on_device()) fvc_fields::pull_each(face.FiL, face.FiR, cell.U, cell.dZ);
    if (!tf.passed.allocated() || tf.passed.size() != nc2 || tf.content.extent(1) != ns) {
      tf.passed.allocate(nc2);
      tf.water.allocate(nc2);
      tf.inflow.allocate(nc2);
      tf.content.allocate(ns, nc2);
      tf.mix.allocate(ns, nc2);
    }
    tf.any = false;
  }
  bool mine = false;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) {
    // a column that the last status found dry is included: the external mode's flows may pass
    // through it before the internal record sees it wet
    tf.passed(i) = 0;
    float out = 0.0f, in = 0.0f;
    each_side(cell, i, [&](int32_t f, float s) {
      const float q = s * face.FiL(1, f) * face.L(f);
      if (q > 0.0f) out = out + q;
      if (q < 0.0f) in = in - q;
    });
    const int32_t t = cell.idx3(i);
    float water = 0.0f;
    for (int32_t c = t; c < t + cell.NL(i); ++c) water = water + cell.dZ(c) * cell.A(i);
    if (!(dt * out > water)) continue;
    tf.passed(i) = 1;
    tf.water(i) = water;
    tf.inflow(i) = in;
    const float h = cell.U(1, t);
    for (int32_t k = 1; k <= ns; ++k) {
      float x = 0.0f;
      for (int32_t c = t; c < t + cell.NL(i); ++c)
        x = x + fvface_arith::concentration(cell.U(k + 3, c), h) * cell.dZ(c) * cell.A(i);
      tf.content(k, i) = x;
    }
    mine = true;
  }
  if (mine) {
#pragma omp critical(scalar_through_flow)
    tf.any = true;
  }
#pragma omp barrier
  if (!tf.any) return;
  // Water that enters a column passed through and leaves it in the same step carries the column
  // mixed with what came in, not the column's start concentration alone, so its outflow takes the
  // concentration of its water and all its inflow, M = (content + dt inflow c_in) / (water + dt
  // inflow), which is also what stays.  The inflow of a column upstream that is itself passed
  // through is its mixture, so the mixtures are found together, by sweeps that each carry them one
  // column further downstream.
  constexpr int sweeps = 8;
  for (int sweep = 0; sweep < sweeps; ++sweep) {
#pragma omp for schedule(static)
    for (int32_t i = 1; i <= nc2; ++i) {
      if (tf.passed(i) == 0) continue;
      for (int32_t k = 1; k <= ns; ++k) {
        float x = 0.0f;
        each_side(cell, i, [&](int32_t f, float s) {
          if (s * face.FiL(1, f) < 0.0f) x = x - s * face.FiL(k + 3, f) * face.L(f);
        });
        tf.mix(k, i) = (tf.content(k, i) + dt * x) / (tf.water(i) + dt * tf.inflow(i));
      }
    }
#pragma omp for schedule(static)
    for (int32_t i = 1; i <= nc2; ++i) {
      if (tf.passed(i) == 0) continue;
      each_side(cell, i, [&](int32_t f, float s) {
        if (!(s * face.FiL(1, f) > 0.0f)) return;
        for (int32_t k = 1; k <= ns; ++k) {
          face.FiL(k + 3, f) = face.FiL(1, f) * tf.mix(k, i);
          face.FiR(k + 3, f) = -face.FiL(k + 3, f);
        }
      });
    }
  }
  if (fvc_fields::on_device()) {
#pragma omp single
    fvc_fields::flag_each(face.FiL, face.FiR);
  }
}

void fvface_flux_scalar(fvface_type::fvface& face) {
  if (fvglobal_mod::disable_hydros) return;
  // The mass flux FiL(1) is used as it stands, whether or not the inviscid flux ran.
  const bool first = fvglobal_mod::spat_order[0] == 1;
  const auto& A = first ? face.UL : face.ULk;
  const auto& B = first ? face.UR : face.URk;
  if (fvglobal_mod::incl_stokes && !face.is3d) {
    if (ravlen_fvc::fvckernelactive(504) && face.Fwave.extent(2) == face.FiL.extent(2)) {
      const int32_t nu = static_cast<int32_t>(face.FiL.extent(1));
      const int32_t nf = static_cast<int32_t>(face.FiL.extent(2));
#pragma omp single
      fvcFluxScalarInviscidStokes(face.FiL.data(), face.FiR.data(), A.data(), B.data(), face.Fwave.data(),
                                  fvglobal_mod::wave_par.stokes_factor.data(), &nu, &nf);
      return;
    }
    fvflux_mod::scalar_inviscid_flux_stokes(face.FiL, face.FiR, face.Fwave, A, B);
  } else {
    fvflux_mod::scalar_inviscid_flux(face.FiL, face.FiR, A, B);
  }
}

void fvface_stokes_flux(fvface_type::fvface& face, const fv::farray<float, 2>& Fwave) {
  const int32_t nf2 = face.NF2;
  const float hmin = fvglobal_mod::wave_par.hmin;
#pragma omp barrier
  if (ravlen_fvc::fvckernelactive(215)) {
    const int32_t nu = static_cast<int32_t>(face.FiL.extent(1));
#pragma omp single nowait
    fvcFaceStokesFlux(face.FiL.data(), face.FiR.data(), face.UL.data(), face.UR.data(), Fwave.data(), &nu,
                      &nf2);
    return;
  }
#pragma omp for schedule(static) nowait
  for (int32_t f = 1; f <= nf2; ++f) {
    fvface_arith::stokes_face(face.FiL.ptr(1, f), face.FiR.ptr(1, f), face.UL.ptr(1, f), face.UR.ptr(1, f),
                              Fwave.ptr(1, f), hmin);
  }
}

}  // namespace fvface_mod
