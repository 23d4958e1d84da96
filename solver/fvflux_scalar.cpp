// Scalar advective flux kernels: every scalar (entries 4..NU) is carried through the face by the
// face's mass flux FiL(1) at the upwind concentration; with Stokes drift each scalar follows only
// its own fraction of the wave-driven transport.
//
// Upwinding by mass flux is the scheme that keeps a scalar bounded whenever the depth update is:
// the scalar of a cell changes by the same flux that changes its water, at a concentration from
// within the range of the two sides.
#include <algorithm>
#include <array>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/include/fvface_arith.hpp"
#include "solver/fvflux_mod.hpp"

namespace fvflux_mod {
namespace {

/// At most 100 scalars ride on the three flow variables.
constexpr int32_t max_scalars = 100;
using conc_buffer = std::array<float, max_scalars>;

/// Concentrations of the scalars of one state (h, hu, hv, hC...) into c; 0 from a near-dry side.
inline void concentrations(conc_buffer& c, const float* u, int32_t ns) {
  const float h = u[0];
  for (int32_t k = 0; k < ns; ++k) c[k] = fvface_arith::concentration(u[3 + k], h);
}

using fvface_arith::upwind;

}  // namespace

void scalar_inviscid_flux(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, const fv::farray<float, 2>& A,
                          const fv::farray<float, 2>& B) {
  const int32_t nu = static_cast<int32_t>(FiL.extent(1));
  const int32_t nf = static_cast<int32_t>(FiL.extent(2));
  const int32_t ns = std::min(nu - 3, max_scalars);
  if (ns <= 0) {
#pragma omp barrier
    return;
  }
  if (ravlen_fvc::fvckernelactive(503)) {
    const int32_t nua = static_cast<int32_t>(A.extent(1));
#pragma omp single
    fvcFluxScalarInviscid(FiL.data(), FiR.data(), A.data(), B.data(), &nua, &nf);
    return;
  }
  conc_buffer cl, cr;
#pragma omp for schedule(static)
  for (int32_t f = 1; f <= nf; ++f) {
    const float F = FiL(1, f);
    concentrations(cl, A.ptr(1, f), ns);
    concentrations(cr, B.ptr(1, f), ns);
    for (int32_t k = 0; k < ns; ++k) {
      const float q = upwind(F, cl[k], cr[k]);
      FiL(4 + k, f) = q;
      FiR(4 + k, f) = -q;
    }
  }
}

void scalar_inviscid_flux_stokes(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR,
                                 const fv::farray<float, 2>& Fwave, const fv::farray<float, 2>& A,
                                 const fv::farray<float, 2>& B) {
  const int32_t nu = static_cast<int32_t>(FiL.extent(1));
  const int32_t nf = static_cast<int32_t>(FiL.extent(2));
  if (Fwave.extent(2) != FiL.extent(2)) {
    fverror_mod::fverr("scalar_inviscid_flux_stokes", "Should not be here for 3d simulation.");
    return;
  }
  const int32_t ns = std::min(nu - 3, max_scalars);
  if (ns <= 0) {
#pragma omp barrier
    return;
  }
  const float hmin = fvglobal_mod::wave_par.hmin;
  const auto& factor = fvglobal_mod::wave_par.stokes_factor;
  conc_buffer cl, cr;
#pragma omp for schedule(static)
  for (int32_t f = 1; f <= nf; ++f) {
    const float F = FiL(1, f);
    const bool waves = A(1, f) > hmin && B(1, f) > hmin;
    const float G = Fwave(1, f);
    concentrations(cl, A.ptr(1, f), ns);
    concentrations(cr, B.ptr(1, f), ns);
    for (int32_t k = 0; k < ns; ++k) {
      // each scalar leaves behind the part of the wave transport it does not follow
      const float Fk = waves ? F - (1.0f - factor[k]) * G : F;
      const float q = upwind(Fk, cl[k], cr[k]);
      FiL(4 + k, f) = q;
      FiR(4 + k, f) = -q;
    }
  }
}

}  // namespace fvflux_mod
