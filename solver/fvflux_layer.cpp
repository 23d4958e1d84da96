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
#include "solver/fvflux_mod.hpp"

namespace fvflux_mod {
namespace {

constexpr float eps = 1.1920929e-7f;  // 2^-23: floor of the wave speed

/// Normal and tangential velocity of one side; a side at or below the dry depth (or NaN) has
/// neither, and its depth counts as 0.
struct side {
  float h, u, v;
};
inline side side_state(const float* q, float nx, float ny, float hdry) {
  const float h = q[0];
  if (h > hdry) return {h, (nx * q[1] + ny * q[2]) / h, (nx * q[2] - ny * q[1]) / h};
  return {0.0f, 0.0f, 0.0f};
}

/// Layer fluxes in the face frame (N normal, T tangential) before the dry-side guard.
struct layer_out {
  float FL1, FLN, FLT, FR1, FRN, FRT;
};

/// The split flux of one layer face.  um is the advecting normal velocity, (vL, vR) the
/// tangential velocities carried, (sp1, sp2) the characteristic speeds that share out the
/// pressure wave p (sp1 = um + cb, sp2 = um - cb in the time-loop kernel).
inline layer_out split_flux(const side& L, const side& R, float um, float sp1, float sp2, float dZL, float dZR,
                            float b, float dp, float cb, float theta_m) {
  // blocked thicknesses: a positive step closes the lower part of the left layer, a negative one
  // that of the right layer
  const float JL = std::max(0.0f, std::min(dZL, b));
  const float IR = std::max(0.0f, std::min(dZR, -b));
  const float up = std::max(um, 0.0f), dn = std::min(um, 0.0f);
  const float Fup = dZL * up + dZR * dn;
  const float S = JL * up + IR * dn;
  const float Mup = dZL * L.u * std::max(L.u, 0.0f) + dZR * R.u * std::min(R.u, 0.0f);
  const float Ob = theta_m * (IR * R.u * std::min(R.u, 0.0f) - JL * L.u * std::max(L.u, 0.0f));
  const float Tup = dZL * L.v * up + dZR * R.v * dn;
  const float Tb = JL * L.v * up + IR * R.v * dn;
  // pressure wave, a speed of exactly 0 counting as moving right
  const float p = -dp / (2.0f * cb);
  const float pR1 = sp1 >= 0.0f ? p : 0.0f;
  const float pL1 = p - pR1;
  const float pR2 = sp2 >= 0.0f ? p : 0.0f;
  const float pL2 = p - pR2;
  layer_out o;
  o.FL1 = Fup - S - pL1 + pL2;
  o.FLN = Mup - Ob - pL1 * sp1 + pL2 * sp2;
  o.FLT = Tup - Tb;
  o.FR1 = -(Fup - S) - pR1 + pR2;
  o.FRN = -Mup - Ob - pR1 * sp1 + pR2 * sp2;
  o.FRT = -(Tup - Tb);
  return o;
}

/// Dry-side mass guard, then the mesh frame and the advective time-step limit of face f.
inline void store(layer_out o, const side& L, const side& R, float hdry, float nx, float ny, float um,
                  float cfl_dx, fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt,
                  int32_t f) {
  if (L.h < hdry && o.FL1 > 0.0f) o.FL1 = o.FR1 = 0.0f;
  if (R.h < hdry && o.FR1 > 0.0f) o.FL1 = o.FR1 = 0.0f;
  FiL(1, f) = o.FL1;
  FiL(2, f) = nx * o.FLN - ny * o.FLT;
  FiL(3, f) = ny * o.FLN + nx * o.FLT;
  FiR(1, f) = o.FR1;
  FiR(2, f) = nx * o.FRN - ny * o.FRT;
  FiR(3, f) = ny * o.FRN + nx * o.FRT;
  CFL_dt(1, f) = CFL_dt(2, f) = cfl_dx / std::max(std::fabs(um), 1.0e-4f);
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
    store(o, L, R, hdry, nx, ny, s.um, CFL_dx(f), FiL, FiR, CFL_dt, f);
  }
  // implicit barrier of the worksharing loop
}

/// Wave speed of the mean depth scaled by theta_bar, floored.
inline float wave_speed(const side& L, const side& R) {
  return std::max(fvglobal_mod::theta_bar * std::sqrt(fvglobal_mod::g * (L.h + R.h) / 2.0f), eps);
}

}  // namespace

void internal_inviscid_flux(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt,
                            const fv::farray<float, 2>& A, const fv::farray<float, 2>& B,
                            const fv::farray<float, 2>& dZ, const fv::farray<float, 2>& n,
                            const fv::farray<float>& dZb, const fv::farray<float>& dP,
                            const fv::farray<float>& CFL_dx, const fv::farray<fv::flogical>& stat) {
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
