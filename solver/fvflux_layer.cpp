// Layer inviscid flux of a mode-split run.
//
// With the free-surface waves carried by the depth-averaged external mode, each layer face only
// needs a cheap flux-vector split: mass and momentum upwinded on the mean normal velocity, the
// part of the layer that a bed step cuts off blocked, and the face pressure term entering as a
// wave term shared between the sides by the signs of u +- c, with c the gravity-wave speed of the
// mean depth scaled by theta_bar.  The pressure and bed-step terms are non-conservative: the two
// sides' normal momentum fluxes add up to dP - 2 Ob.  All arithmetic is single precision.
#include <algorithm>
#include <cmath>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/include/fvface_arith.hpp"
#include "solver/fvflux_mod.hpp"

namespace fvflux_mod {
namespace {

constexpr float eps = 1.1920929e-7f;  // 2^-23: floor of the wave speed

using fvface_arith::layer_out;
using fvface_arith::side;
using fvface_arith::side_state;
using fvface_arith::split_flux;

/// Dry-side mass guard, then the mesh frame and the time-step limit of face f.
inline void store(layer_out o, const side& L, const side& R, float hdry, float nx, float ny, float um, float up,
                  float cfl_dx, fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt,
                  int32_t f) {
  const fvface_arith::layer_result r = fvface_arith::layer_finish(o, L, R, hdry, nx, ny, um, up, cfl_dx);
  for (int32_t m = 1; m <= 3; ++m) {
    FiL(m, f) = r.fl[m - 1];
    FiR(m, f) = r.fr[m - 1];
  }
  CFL_dt(1, f) = CFL_dt(2, f) = r.dt;
}

inline void inactive_face(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt,
                          int32_t nu, int32_t f) {
  for (int32_t k = 1; k <= nu; ++k) FiL(k, f) = FiR(k, f) = 0.0f;
  CFL_dt(1, f) = CFL_dt(2, f) = 9999.0f;
}

/// Harten-Hyman fixed speed of a characteristic lam between its side speeds lamL and lamR.
inline float entropy_fix(float lam, float lamL, float lamR) {
  const float d = std::max(0.0f, std::max(lam - lamL, lamR - lam));
  if (std::fabs(lam) < d) return (lam < 0.0f ? -1.0f : 1.0f) * (lam * lam + d * d) / (2.0f * d);
  return lam;
}

/// What a form of the layer flux makes of a face's two sides: the states it carries, the
/// advecting velocity, the two speeds that share out the pressure wave, and the wave speed.
struct face_speeds {
  side L, R;
  float um, sp1, sp2, cb;
};

/// The loop over the faces of a set shared by both forms; speeds(L, R, dZL, dZR, dZb) gives the
/// form's face_speeds.
template <typename Speeds>
void layer_kernel(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt,
                  const fv::farray<float, 2>& A, const fv::farray<float, 2>& B, const fv::farray<float, 2>& dZ,
                  const fv::farray<float, 2>& n, const fv::farray<float>& dZb, const fv::farray<float>& dP,
                  const fv::farray<float>& CFL_dx, const fv::farray<fv::flogical>& stat, Speeds speeds) {
  const int32_t nu = static_cast<int32_t>(A.extent(1));
  const int32_t nf = static_cast<int32_t>(A.extent(2));
  const float hdry = fvglobal_mod::hdry;
  const float theta_m = fvglobal_mod::theta_m;
#pragma omp for schedule(static)
  for (int32_t f = 1; f <= nf; ++f) {
    if (!fv::is_true(stat(f))) {
      inactive_face(FiL, FiR, CFL_dt, nu, f);
      continue;
    }
    const float nx = n(1, f), ny = n(2, f);
    const side L = side_state(A.ptr(1, f), nx, ny, hdry);
    const side R = side_state(B.ptr(1, f), nx, ny, hdry);
    const face_speeds s = speeds(L, R, dZ(1, f), dZ(2, f), dZb(f));
    const layer_out o = split_flux(s.L, s.R, s.um, s.sp1, s.sp2, dZ(1, f), dZ(2, f), dZb(f), dP(f), s.cb, theta_m);
    store(o, L, R, hdry, nx, ny, s.um, fvface_arith::pressure_speed(dP(f), dZ(1, f), dZ(2, f)), CFL_dx(f), FiL, FiR,
          CFL_dt, f);
  }
  // implicit barrier of the worksharing loop
}

/// Wave speed of the mean depth scaled by theta_bar, floored.
inline float wave_speed(const side& L, const side& R) {
  return fvface_arith::wave_speed(L, R, fvglobal_mod::theta_bar, fvglobal_mod::g);
}

}  // namespace

void internal_inviscid_flux(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt,
                            const fv::farray<float, 2>& A, const fv::farray<float, 2>& B,
                            const fv::farray<float, 2>& dZ, const fv::farray<float, 2>& n,
                            const fv::farray<float>& dZb, const fv::farray<float>& dP,
                            const fv::farray<float>& CFL_dx, const fv::farray<fv::flogical>& stat) {
  if (ravlen_fvc::fvckernelactive(502)) {
    const int32_t nu = static_cast<int32_t>(A.extent(1)), nf = static_cast<int32_t>(A.extent(2));
#pragma omp single
    fvcFluxInternalInviscid(FiL.data(), FiR.data(), CFL_dt.data(), A.data(), B.data(), dZ.data(), n.data(), dZb.data(),
                            dP.data(), CFL_dx.data(), stat.data(), &nu, &nf);
    return;
  }
  layer_kernel(FiL, FiR, CFL_dt, A, B, dZ, n, dZb, dP, CFL_dx, stat,
               [](const side& L, const side& R, float, float, float) {
                 const float um = (L.u + R.u) / 2.0f;
                 const float cb = wave_speed(L, R);
                 return face_speeds{L, R, um, um + cb, um - cb, cb};
               });
}

// A Roe-type form of the same layer flux, kept for comparison; the time loop does not use it.
// The normal and tangential velocities are averaged with the square roots of the open (not
// blocked) thicknesses as weights, and the two speeds um -+ cb get the Harten-Hyman correction
// where they change sign across the face, with side speeds from each side's own scaled depth.
void internal_inviscid_flux_test(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt,
                                 const fv::farray<float, 2>& A, const fv::farray<float, 2>& B,
                                 const fv::farray<float, 2>& dZ, const fv::farray<float, 2>& n,
                                 const fv::farray<float>& dZb, const fv::farray<float>& dP,
                                 const fv::farray<float>& CFL_dx, const fv::farray<fv::flogical>& stat) {
  if (ravlen_fvc::fvckernelactive(1000)) {
    fverror_mod::fverr("internal_inviscid_flux_test", "code block not yet implemented on GPU");
    return;
  }
  const float g = fvglobal_mod::g, theta_bar = fvglobal_mod::theta_bar;
  layer_kernel(FiL, FiR, CFL_dt, A, B, dZ, n, dZb, dP, CFL_dx, stat,
               [g, theta_bar](const side& L, const side& R, float dZL, float dZR, float b) {
                 const float oL = dZL - std::max(0.0f, std::min(dZL, b));
                 const float oR = dZR - std::max(0.0f, std::min(dZR, -b));
                 const float wL = std::sqrt(std::max(oL, 0.0f)), wR = std::sqrt(std::max(oR, 0.0f));
                 const float um = (L.u * wL + R.u * wR) / (wL + wR + eps);
                 const float vm = (L.v * wL + R.v * wR) / (wL + wR + eps);
                 const float cL = theta_bar * std::sqrt(g * L.h), cR = theta_bar * std::sqrt(g * R.h);
                 const float cb = wave_speed(L, R);
                 return face_speeds{{L.h, L.u, vm},
                                    {R.h, R.u, vm},
                                    um,
                                    entropy_fix(um + cb, L.u + cL, R.u + cR),
                                    entropy_fix(um - cb, L.u - cL, R.u - cR),
                                    cb};
               });
}

}  // namespace fvflux_mod
