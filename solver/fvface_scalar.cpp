// Face scalar fluxes and the Stokes-drift face flux.
#include "foundation/fvglobal_mod.hpp"
#include "solver/fvface_mod.hpp"
#include "solver/fvflux_mod.hpp"

namespace fvface_mod {

void fvface_flux_scalar(fvface_type::fvface& face) {
  if (fvglobal_mod::disable_hydros) return;
  // The mass flux FiL(1) is used as it stands, whether or not the inviscid flux ran.
  const bool first = fvglobal_mod::spat_order[0] == 1;
  const auto& A = first ? face.UL : face.ULk;
  const auto& B = first ? face.UR : face.URk;
  if (fvglobal_mod::incl_stokes && !face.is3d) {
    fvflux_mod::scalar_inviscid_flux_stokes(face.FiL, face.FiR, face.Fwave, A, B);
  } else {
    fvflux_mod::scalar_inviscid_flux(face.FiL, face.FiR, A, B);
  }
}

void fvface_stokes_flux(fvface_type::fvface& face, const fv::farray<float, 2>& Fwave) {
  const int32_t nf2 = face.NF2;
  const float hmin = fvglobal_mod::wave_par.hmin;
#pragma omp barrier
#pragma omp for schedule(static) nowait
  for (int32_t f = 1; f <= nf2; ++f) {
    const float hL = face.UL(1, f), hR = face.UR(1, f);
    if (!(hL > hmin && hR > hmin)) continue;
    const float G = Fwave(1, f);
    // the upwind side's velocity carries the momentum of the wave transport
    const float H = ((G < 0.0f ? -1.0f : 1.0f) + 1.0f) / 2.0f;
    const float us = H * face.UL(2, f) / hL + (1.0f - H) * face.UR(2, f) / hR;
    const float vs = H * face.UL(3, f) / hL + (1.0f - H) * face.UR(3, f) / hR;
    // half the radiation-stress term to each side in proportion to its depth, same sign on both
    const float wL = 0.5f * hL / (hL + hR);
    const float wR = 0.5f - wL;
    face.FiL(1, f) += G;
    face.FiL(2, f) += G * us + wL * Fwave(2, f);
    face.FiL(3, f) += G * vs + wL * Fwave(3, f);
    face.FiR(1, f) -= G;
    face.FiR(2, f) += -G * us + wR * Fwave(2, f);
    face.FiR(3, f) += -G * vs + wR * Fwave(3, f);
  }
}

}  // namespace fvface_mod
