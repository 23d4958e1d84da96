// Face viscous and diffusive fluxes with the diffusivity limiter, and the choice of the
// horizontal mixing closures.
#include "control/fvctrl_type.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "solver/fvface_mod.hpp"
#include "solver/fvflux_mod.hpp"
#include "solver/fvturb_mod.hpp"

namespace fvface_mod {

void fvface_flux_visc(fvface_type::fvface& face, const fvctrl_type::fvctrl& ctrl) {
  if (!fvglobal_mod::incl_visc) return;
  fvflux_mod::viscous_flux(face.Fv, face.Pe_dt, face.UL, face.UR, face.gradUp, face.dZ, face.n, face.Dv,
                           face.Ds, face.CFL_dx, face.Lsmag, face.stat);
  // Diffusivity limiter: a face whose scalar diffusion would force a step below T has its scalar
  // fluxes scaled down to what a step of T allows, and then no longer limits the step.
  const float T = ctrl.diffusivity_limiter_dt;
  if (!(T > 1e-5f)) return;
  const int32_t nf = face.NF3;
  const int32_t nu = face.NU;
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
        fvturb_mod::smagv(f.Dv, f.gradUp, f.Lsmag, f.Dv_coef, f.Dv_limits, f.idx2, f.idx3, f.NL);
        break;
      case 3:
        fvturb_mod::smagv_subdepth(f.Dv, f.UL, f.UR, f.gradUp, f.Lsmag, f.Dv_coef, f.Dv_limits, f.idx2,
                                   f.idx3, f.NL);
        break;
      case 4:
        fvturb_mod::wuhu(f.Dv, f.UL, f.UR, f.bot_rough, f.Dv_coef, f.Dv_limits, f.idx3, f.NL, f.dZ);
        break;
      default:
        break;
    }
    switch (fvglobal_mod::scal_mix_mod) {
      case 2:
        fvturb_mod::smags(f.Ds, f.gradUp, f.Lsmag, f.Ds_coef, f.Ds_limits, f.idx2, f.idx3, f.NL);
        break;
      case 3:
        fvturb_mod::elder(f.Ds, f.UL, f.UR, f.bot_rough, f.Ds_coef, f.Ds_limits, f.idx3, f.NL, f.dZ);
        break;
      case 4:
        fvturb_mod::smags_subdepth(f.Ds, f.UL, f.UR, f.gradUp, f.Lsmag, f.Ds_coef, f.Ds_limits, f.idx2,
                                   f.idx3, f.NL);
        break;
      case -1:
        fvturb_mod::warmup_diffusivity(f.Ds, f.CFL_dx, fvglobal_mod::cfl[1], dt);
        break;
      default:
        break;
    }
  }
#pragma omp barrier
}

}  // namespace fvface_mod
