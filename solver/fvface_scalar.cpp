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
