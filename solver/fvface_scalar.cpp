// Face scalar fluxes and the Stokes-drift face flux.
#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/include/fvface_arith.hpp"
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
    fvcFaceStokesFlux(face.FiL.data(), face.FiR.data(), face.UL.data(), face.UR.data(), Fwave.data(), &nu, &nf2);
    return;
  }
#pragma omp for schedule(static) nowait
  for (int32_t f = 1; f <= nf2; ++f) {
    fvface_arith::stokes_face(face.FiL.ptr(1, f), face.FiR.ptr(1, f), face.UL.ptr(1, f), face.UR.ptr(1, f),
                              Fwave.ptr(1, f), hmin);
  }
}

}  // namespace fvface_mod
