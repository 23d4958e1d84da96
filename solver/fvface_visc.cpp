// Face viscous and diffusive fluxes with the diffusivity limiter, and the choice of the
// horizontal mixing closures.
#include <algorithm>

#include "control/fvctrl_type.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "solver/fvface_mod.hpp"
#include "solver/fvflux_mod.hpp"
#include "solver/fvturb_mod.hpp"

namespace fvface_mod {

namespace {

using subdepth_entry = void (*)(float*, const float*, const float*, const float*, const float*, const float*,
                                const float*, const int32_t*, const int32_t*, const int32_t*);

/// The library's sub-depth closure (both test switch 803) writing out from the face set's states,
/// gradients and lengths and the given coefficients and limits; false when the switch is off.
/// The library loops over the layer faces and finds their 2D face through idx2.
bool subdepth_on_library(subdepth_entry entry, const fvface_type::fvface& f, float* out, const float* coef,
                         const float* limits) {
  if (!ravlen_fvc::fvckernelactive(803)) return false;
  const int32_t nu = static_cast<int32_t>(f.UL.extent(1));
  const int32_t nf3 = static_cast<int32_t>(f.idx2.extent(1));
#pragma omp single
  entry(out, f.UL.data(), f.UR.data(), f.gradUp.data(), f.Lsmag.data(), coef, limits, f.idx2.data(), &nu, &nf3);
  return true;
}

using smag_entry = void (*)(float*, const float*, const float*, const float*, const float*, const int32_t*,
                           const int32_t*, const int32_t*);

/// The library's Smagorinsky closure under switch id, from the face set's gradients and lengths
/// and the given coefficients and limits; false when the switch is off.
bool smag_on_library(int32_t id, smag_entry entry, const fvface_type::fvface& f, float* out, const float* coef,
                     const float* limits) {
  if (!ravlen_fvc::fvckernelactive(id)) return false;
  const int32_t nu = static_cast<int32_t>(f.UL.extent(1));
  const int32_t nf3 = static_cast<int32_t>(f.idx2.extent(1));
#pragma omp single
  entry(out, f.gradUp.data(), f.Lsmag.data(), coef, limits, f.idx2.data(), &nu, &nf3);
  return true;
}

}  // namespace

void fvface_flux_visc(fvface_type::fvface& face, const fvctrl_type::fvctrl& ctrl) {
  if (!fvglobal_mod::incl_visc) return;
  if (ravlen_fvc::fvckernelactive(505)) {
    const int32_t nu = static_cast<int32_t>(face.UL.extent(1));
    const int32_t nf = static_cast<int32_t>(face.UL.extent(2));
#pragma omp single
    fvcFluxViscous(face.Fv.data(), face.Pe_dt.data(), face.UL.data(), face.UR.data(), face.gradUp.data(),
                   face.dZ.data(), face.n.data(), face.Dv.data(), face.Ds.data(), face.CFL_dx.data(),
                   face.Lsmag.data(), face.stat.data(), &nu, &nf);
  } else {
    fvflux_mod::viscous_flux(face.Fv, face.Pe_dt, face.UL, face.UR, face.gradUp, face.dZ, face.n, face.Dv,
                             face.Ds, face.CFL_dx, face.Lsmag, face.stat);
  }
  // Diffusivity limiter: a face whose scalar diffusion would force a step below T has its scalar
  // fluxes scaled down to what a step of T allows, and then no longer limits the step.
  float T = ctrl.diffusivity_limiter_dt;
  if (!(T > 1e-5f)) return;
  int32_t nf = face.NF3;
  int32_t nu = face.NU;
  if (ravlen_fvc::fvckernelactive(217) && ravlen_fvc::fvckernelactive(218)) {
#pragma omp single
    {
      fvcFaceScalarViscousFluxLimit1(face.Fv.data(), face.Pe_dt.data(), &nu, &nf, &T);
      fvcFaceScalarViscousFluxLimit2(face.Pe_dt.data(), &nf, &T);
    }
    return;
  }
#pragma omp for schedule(static)
  for (int32_t f = 1; f <= nf; ++f) {
    const float P = face.Pe_dt(2, f);
    if (!(T > P)) continue;
    const float r = P / T;
    for (int32_t k = 4; k <= nu; ++k) face.Fv(k, f) = face.Fv(k, f) * r;
    face.Pe_dt(2, f) = T;
  }
}

void fvface_turb_horiz(fvface_type::fvface& face, float dt) {
  if (fvglobal_mod::incl_visc) {
    auto& f = face;
    switch (fvglobal_mod::mom_mix_mod) {
      case 2:
        if (!smag_on_library(801, fvcTurbulenceSmagv, f, f.Dv.data(), f.Dv_coef.data(), f.Dv_limits.data()))
          fvturb_mod::smagv(f.Dv, f.gradUp, f.Lsmag, f.Dv_coef, f.Dv_limits, f.idx2, f.idx3, f.NL);
        break;
      case 3:
        if (!subdepth_on_library(fvcTurbulenceSmagvSubdepth, f, f.Dv.data(), f.Dv_coef.data(),
                                 f.Dv_limits.data())) {
          fvturb_mod::smagv_subdepth(f.Dv, f.UL, f.UR, f.gradUp, f.Lsmag, f.Dv_coef, f.Dv_limits, f.idx2,
                                     f.idx3, f.NL);
        }
        break;
      case 4:
        if (ravlen_fvc::fvckernelactive(805)) {
          const int32_t nu = static_cast<int32_t>(f.UL.extent(1));
          const int32_t nf2 = static_cast<int32_t>(f.idx3.extent(1));
#pragma omp single
          fvcTurbulenceWuhu(f.Dv.data(), f.idx3.data(), f.NL.data(), f.UL.data(), f.UR.data(), f.dZ.data(),
                            f.bot_rough.data(), f.Dv_coef.data(), f.Dv_limits.data(), &nu, &nf2);
        } else {
          fvturb_mod::wuhu(f.Dv, f.UL, f.UR, f.bot_rough, f.Dv_coef, f.Dv_limits, f.idx3, f.NL, f.dZ);
        }
        break;
      default:
        break;
    }
    switch (fvglobal_mod::scal_mix_mod) {
      case 2:
        if (!smag_on_library(802, fvcTurbulenceSmags, f, f.Ds.data(), f.Ds_coef.data(), f.Ds_limits.data()))
          fvturb_mod::smags(f.Ds, f.gradUp, f.Lsmag, f.Ds_coef, f.Ds_limits, f.idx2, f.idx3, f.NL);
        break;
      case 3:
        if (ravlen_fvc::fvckernelactive(806)) {
          const int32_t nu = static_cast<int32_t>(f.UL.extent(1));
          const int32_t nf2 = static_cast<int32_t>(f.idx3.extent(1));
#pragma omp single
          fvcTurbulenceElder(f.Ds.data(), f.UL.data(), f.UR.data(), f.dZ.data(), f.bot_rough.data(),
                             f.Ds_coef.data(), f.Ds_limits.data(), f.NL.data(), f.idx3.data(), &nu, &nf2);
        } else {
          fvturb_mod::elder(f.Ds, f.UL, f.UR, f.bot_rough, f.Ds_coef, f.Ds_limits, f.idx3, f.NL, f.dZ);
        }
        break;
      case 4:
        if (!subdepth_on_library(fvcTurbulenceSmagsSubdepth, f, f.Ds.data(), f.Ds_coef.data(),
                                 f.Ds_limits.data())) {
          fvturb_mod::smags_subdepth(f.Ds, f.UL, f.UR, f.gradUp, f.Lsmag, f.Ds_coef, f.Ds_limits, f.idx2,
                                     f.idx3, f.NL);
        }
        break;
      case -1:
        if (ravlen_fvc::fvckernelactive(807)) {
          // the host closure leaves the diffusivity alone on a step too short to scale it by
          if (!(dt < 1e-4f)) {
            const float k = std::min(fvglobal_mod::cfl[1], 0.25f) / dt;
            int32_t nf = static_cast<int32_t>(f.Ds.extent(2));
#pragma omp single
            fvcTurbulenceWarmup(f.Ds.data(), f.CFL_dx.data(), &nf, &k);
          }
        } else {
          fvturb_mod::warmup_diffusivity(f.Ds, f.CFL_dx, fvglobal_mod::cfl[1], dt);
        }
        break;
      default:
        break;
    }
#pragma omp barrier
  }
}

}  // namespace fvface_mod
