// Depth-averaged Roe flux.
//
// Roe's approximate Riemann solver in the face-normal frame (shallow-water form as in Toro,
// "Shock-capturing methods for free-surface shallow flows", 2001), with the Harten-Hyman entropy
// fix on the two acoustic waves.  The bed step and the face pressure term enter as one source
// strength that is upwinded onto the waves moving to each side, which keeps still water over an
// uneven bed at rest (the source cancels the difference of the hydrostatic terms); the derivation
// is in docs/solver.md.  The step is limited so flow never climbs above its upstream energy head.
#include "solver/fvflux_mod.hpp"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/fvglobal_mod.hpp"
#include "fvc/include/fvflux_roe.hpp"

namespace fvflux_mod {
namespace {

// The one-face solver lives in a header the compute library shares.
using fvflux_roe::entropy_fix;
using fvflux_roe::eps;
using fvflux_roe::roe_face;
using fvflux_roe::roe_out;
using fvflux_roe::sign1;

// Outputs of an inactive face: no flux in any component, no time-step limit.
inline void dry_face(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt, int32_t nu,
                     int32_t i) {
  for (int32_t k = 1; k <= nu; ++k) FiL(k, i) = FiR(k, i) = 0.0f;
  CFL_dt(1, i) = CFL_dt(2, i) = 9999.0f;
}

inline void store(const roe_out& o, fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt,
                  int32_t i) {
  for (int k = 0; k < 3; ++k) {
    FiL(k + 1, i) = o.fl[k];
    FiR(k + 1, i) = o.fr[k];
  }
  CFL_dt(1, i) = o.dt_wave;
  CFL_dt(2, i) = o.dt_adv;
}

#if defined(__SSE2__)
// roe_face for the four faces i0..i0+3, lane by lane the same operations in the same order, so
// every result has the bits of the one-face solver.  Both sides of every branch are computed and
// the lanes pick theirs; std::max(a, b) is _mm_max_ps(b, a) and std::min(a, b) is
// _mm_min_ps(b, a), which keeps their handling of NaN and signed zeros.
using v4 = __m128;

inline v4 sel(v4 m, v4 a, v4 b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
inline v4 vabs(v4 x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }
inline v4 vneg(v4 x) { return _mm_xor_ps(_mm_set1_ps(-0.0f), x); }
inline v4 vsign1(v4 x) { return sel(_mm_cmplt_ps(x, _mm_setzero_ps()), _mm_set1_ps(-1.0f), _mm_set1_ps(1.0f)); }
inline v4 vmax(v4 a, v4 b) { return _mm_max_ps(b, a); }  // std::max(a, b)
inline v4 vmin(v4 a, v4 b) { return _mm_min_ps(b, a); }  // std::min(a, b)

inline v4 load4(const fv::farray<float, 2>& X, int32_t k, int32_t i0) {
  return _mm_setr_ps(X(k, i0), X(k, i0 + 1), X(k, i0 + 2), X(k, i0 + 3));
}
inline v4 load4(const fv::farray<float>& X, int32_t i0) { return _mm_loadu_ps(X.ptr(i0)); }
inline void store4(fv::farray<float, 2>& X, int32_t k, int32_t i0, v4 v) {
  alignas(16) float t[4];
  _mm_store_ps(t, v);
  for (int32_t l = 0; l < 4; ++l) X(k, i0 + l) = t[l];
}

inline v4 entropy_fix4(v4 lam, v4 lamL, v4 lamR) {
  const v4 d = vmax(_mm_setzero_ps(), vmax(_mm_sub_ps(lam, lamL), _mm_sub_ps(lamR, lam)));
  const v4 fixed = _mm_div_ps(_mm_mul_ps(vsign1(lam), _mm_add_ps(_mm_mul_ps(lam, lam), _mm_mul_ps(d, d))),
                              _mm_mul_ps(_mm_set1_ps(2.0f), d));
  return sel(_mm_cmplt_ps(vabs(lam), d), fixed, lam);
}

void roe_faces4(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt,
                const fv::farray<float, 2>& A, const fv::farray<float, 2>& B, const fv::farray<float, 2>& UL,
                const fv::farray<float, 2>& UR, const fv::farray<float, 2>& n, const fv::farray<float>& dZb,
                const fv::farray<float>& dP, const fv::farray<float>& CFL_dx, int32_t i0, float g_, float hdry_) {
  const v4 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
  const v4 g = _mm_set1_ps(g_), hdry = _mm_set1_ps(hdry_), veps = _mm_set1_ps(eps);
  const v4 nx = load4(n, 1, i0), ny = load4(n, 2, i0);
  const v4 bstep = load4(dZb, i0), dp = load4(dP, i0), cfl_dx = load4(CFL_dx, i0);
  const v4 hL1 = load4(UL, 1, i0), hR1 = load4(UR, 1, i0);
  const v4 a0 = load4(A, 1, i0), a1 = load4(A, 2, i0), a2 = load4(A, 3, i0);
  const v4 b0 = load4(B, 1, i0), b1 = load4(B, 2, i0), b2 = load4(B, 3, i0);

  // 1. normal frame
  const v4 qnL = _mm_add_ps(_mm_mul_ps(nx, a1), _mm_mul_ps(ny, a2));
  const v4 qtL = _mm_sub_ps(_mm_mul_ps(nx, a2), _mm_mul_ps(ny, a1));
  const v4 qnR = _mm_add_ps(_mm_mul_ps(nx, b1), _mm_mul_ps(ny, b2));
  const v4 qtR = _mm_sub_ps(_mm_mul_ps(nx, b2), _mm_mul_ps(ny, b1));

  // 2. side velocities
  const v4 wetL = _mm_cmpgt_ps(a0, hdry), wetR = _mm_cmpgt_ps(b0, hdry);
  const v4 unL = _mm_and_ps(wetL, _mm_div_ps(qnL, a0)), utL = _mm_and_ps(wetL, _mm_div_ps(qtL, a0));
  const v4 cL = _mm_and_ps(wetL, _mm_sqrt_ps(_mm_mul_ps(g, a0)));
  const v4 hL = _mm_and_ps(wetL, a0);
  const v4 unR = _mm_and_ps(wetR, _mm_div_ps(qnR, b0)), utR = _mm_and_ps(wetR, _mm_div_ps(qtR, b0));
  const v4 cR = _mm_and_ps(wetR, _mm_sqrt_ps(_mm_mul_ps(g, b0)));
  const v4 hR = _mm_and_ps(wetR, b0);
  const v4 l1L = _mm_sub_ps(unL, cL), l3L = _mm_add_ps(unL, cL);
  const v4 l1R = _mm_sub_ps(unR, cR), l3R = _mm_add_ps(unR, cR);

  // 3. Roe averages
  const v4 sL = _mm_sqrt_ps(hL), sR = _mm_sqrt_ps(hR);
  const v4 D = _mm_add_ps(_mm_add_ps(sL, sR), veps);
  v4 u = _mm_div_ps(_mm_add_ps(_mm_mul_ps(unL, sL), _mm_mul_ps(unR, sR)), D);
  const v4 v = _mm_div_ps(_mm_add_ps(_mm_mul_ps(utL, sL), _mm_mul_ps(utR, sR)), D);
  v4 c = _mm_sqrt_ps(_mm_mul_ps(_mm_mul_ps(half, g), _mm_add_ps(hL, hR)));
  c = sel(_mm_cmpgt_ps(c, veps), c, veps);

  // 4. blocking
  const v4 head = _mm_div_ps(_mm_mul_ps(_mm_mul_ps(u, u), half), g);
  const v4 blockL = _mm_and_ps(_mm_cmpgt_ps(u, zero), _mm_cmpgt_ps(bstep, _mm_add_ps(head, hL)));
  const v4 blockR = _mm_and_ps(_mm_cmplt_ps(u, zero), _mm_cmpgt_ps(vneg(bstep), _mm_add_ps(head, hR)));
  u = _mm_andnot_ps(_mm_or_ps(blockL, blockR), u);

  // 5. Roe wave speeds
  const v4 l1 = _mm_sub_ps(u, c), l3 = _mm_add_ps(u, c);
  const v4 Fr = _mm_div_ps(vabs(u), c);

  // 6. wave strengths
  const v4 dh = _mm_sub_ps(hR, hL);
  const v4 aa = _mm_mul_ps(_mm_div_ps(half, c), _mm_sub_ps(_mm_sub_ps(qnR, qnL), _mm_mul_ps(u, dh)));
  const v4 a3 = _mm_add_ps(_mm_mul_ps(half, dh), aa);
  const v4 a1w = _mm_sub_ps(_mm_mul_ps(half, dh), aa);
  const v4 a2w = _mm_sub_ps(_mm_sub_ps(qtR, qtL), _mm_mul_ps(dh, v));

  // 7. entropy fix
  const v4 l1f = entropy_fix4(l1, l1L, l1R);
  const v4 l3f = entropy_fix4(l3, l3L, l3R);

  // 8. effective bed step
  const v4 be_super = _mm_mul_ps(sel(_mm_cmplt_ps(bstep, zero), _mm_set1_ps(-1.0f), one),
                                 vmin(vabs(bstep), _mm_add_ps(hL, hR)));
  const v4 upper = vmax(_mm_mul_ps(hL, _mm_add_ps(one, _mm_div_ps(unL, c))), zero);
  const v4 lower = vmin(_mm_mul_ps(vneg(hR), _mm_sub_ps(one, _mm_div_ps(unR, c))), zero);
  const v4 be_sub = sel(_mm_cmpgt_ps(bstep, upper), upper, vmax(lower, bstep));
  const v4 be = sel(_mm_cmpnlt_ps(Fr, one), be_super, be_sub);

  // 9. source strength
  const v4 beta = _mm_mul_ps(half, _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(-0.5f), c), be),
                                              _mm_div_ps(_mm_mul_ps(half, dp), c)));
  const v4 s1 = vsign1(l1f), s3 = vsign1(l3f);
  const v4 wL1 = _mm_mul_ps(_mm_sub_ps(one, s1), beta), wL3 = _mm_mul_ps(_mm_sub_ps(one, s3), beta);
  const v4 wR1 = _mm_mul_ps(_mm_add_ps(one, s1), beta), wR3 = _mm_mul_ps(_mm_add_ps(one, s3), beta);

  // 10. dissipation
  const v4 A3 = _mm_mul_ps(a3, vabs(l3f));
  const v4 A1 = _mm_mul_ps(a1w, vabs(l1f));
  const v4 D1 = _mm_add_ps(A3, A1);
  const v4 D2 = _mm_add_ps(_mm_mul_ps(l3, A3), _mm_mul_ps(l1, A1));
  const v4 D3 = _mm_add_ps(
      _mm_add_ps(_mm_mul_ps(v, A3), _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_div_ps(one, c), a2w), vabs(u)), c)),
      _mm_mul_ps(v, A1));

  // 11. central fluxes
  const v4 hg = _mm_set1_ps(0.5f * g_);
  const v4 F1 = _mm_mul_ps(half, _mm_sub_ps(_mm_add_ps(qnL, qnR), D1));
  const v4 F2 = _mm_mul_ps(
      half, _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(unL, qnL), _mm_mul_ps(_mm_mul_ps(hg, hL), hL)),
                                             _mm_mul_ps(unR, qnR)),
                                  _mm_mul_ps(_mm_mul_ps(hg, hR), hR)),
                       D2));
  const v4 F3 = _mm_mul_ps(half, _mm_sub_ps(_mm_add_ps(_mm_mul_ps(qnL, utL), _mm_mul_ps(qnR, utR)), D3));

  // 12. side fluxes
  v4 FL1 = _mm_sub_ps(F1, _mm_sub_ps(wL3, wL1));
  const v4 FL2 = _mm_sub_ps(_mm_sub_ps(F2, _mm_sub_ps(_mm_mul_ps(l3, wL3), _mm_mul_ps(l1, wL1))),
                            _mm_mul_ps(_mm_mul_ps(hg, hL1), hL1));
  const v4 FL3 = _mm_sub_ps(F3, _mm_sub_ps(_mm_mul_ps(v, wL3), _mm_mul_ps(v, wL1)));
  v4 FR1 = vneg(_mm_add_ps(F1, _mm_sub_ps(wR3, wR1)));
  const v4 FR2 = _mm_add_ps(vneg(_mm_add_ps(F2, _mm_sub_ps(_mm_mul_ps(l3, wR3), _mm_mul_ps(l1, wR1)))),
                            _mm_mul_ps(_mm_mul_ps(hg, hR1), hR1));
  const v4 FR3 = vneg(_mm_add_ps(F3, _mm_sub_ps(_mm_mul_ps(v, wR3), _mm_mul_ps(v, wR1))));

  // 13. dry-side mass guard (a later test sees the earlier ones' zeros, which clear anyway)
  const v4 dryL = _mm_and_ps(_mm_cmplt_ps(hL, hdry), _mm_cmpgt_ps(FL1, zero));
  const v4 dryR = _mm_and_ps(_mm_cmplt_ps(hR, hdry), _mm_cmpgt_ps(FR1, zero));
  const v4 upR = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(u, zero), _mm_cmplt_ps(FL1, zero)), _mm_cmplt_ps(hR, vneg(bstep)));
  const v4 upL = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(u, zero), _mm_cmpgt_ps(FL1, zero)), _mm_cmplt_ps(hL, bstep));
  const v4 cut = _mm_or_ps(_mm_or_ps(dryL, dryR), _mm_or_ps(upR, upL));
  FL1 = _mm_andnot_ps(cut, FL1);
  FR1 = _mm_andnot_ps(cut, FR1);

  // 14. back to x, y; 15. time-step limits
  store4(FiL, 1, i0, FL1);
  store4(FiL, 2, i0, _mm_sub_ps(_mm_mul_ps(nx, FL2), _mm_mul_ps(ny, FL3)));
  store4(FiL, 3, i0, _mm_add_ps(_mm_mul_ps(ny, FL2), _mm_mul_ps(nx, FL3)));
  store4(FiR, 1, i0, FR1);
  store4(FiR, 2, i0, _mm_sub_ps(_mm_mul_ps(nx, FR2), _mm_mul_ps(ny, FR3)));
  store4(FiR, 3, i0, _mm_add_ps(_mm_mul_ps(ny, FR2), _mm_mul_ps(nx, FR3)));
  store4(CFL_dt, 1, i0, _mm_div_ps(cfl_dx, vmax(vabs(l3f), vabs(l1f))));
  store4(CFL_dt, 2, i0, _mm_div_ps(cfl_dx, vmax(_mm_set1_ps(1.0e-4f), vabs(u))));
}
#endif

}  // namespace

void external_inviscid_flux(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt,
                            const fv::farray<float, 2>& A, const fv::farray<float, 2>& B,
                            const fv::farray<float, 2>& UL, const fv::farray<float, 2>& UR,
                            const fv::farray<float, 2>& n, const fv::farray<float>& dZb,
                            const fv::farray<float>& dP, const fv::farray<float>& CFL_dx,
                            const fv::farray<fv::flogical>& stat) {
  const int32_t nu = static_cast<int32_t>(A.extent(1));
  const int32_t nf = static_cast<int32_t>(A.extent(2));
  const float g = fvglobal_mod::g;
  const float hdry = fvglobal_mod::hdry;
  // Each thread takes its static share of the faces and solves them four at a time where all
  // four are active, one at a time elsewhere; both paths give the same bits.
#pragma omp for schedule(static)
  for (int32_t q = 0; q < (nf + 3) / 4; ++q) {
    const int32_t i0 = 4 * q + 1, i1 = std::min(i0 + 3, nf);
#if defined(__SSE2__)
    if (i1 == i0 + 3 && (stat(i0) & stat(i0 + 1) & stat(i0 + 2) & stat(i0 + 3) & 1) != 0) {
      roe_faces4(FiL, FiR, CFL_dt, A, B, UL, UR, n, dZb, dP, CFL_dx, i0, g, hdry);
      continue;
    }
#endif
    for (int32_t i = i0; i <= i1; ++i) {
      if ((stat(i) & 1) == 0) {
        dry_face(FiL, FiR, CFL_dt, nu, i);
        continue;
      }
      store(roe_face(A.ptr(1, i), B.ptr(1, i), UL(1, i), UR(1, i), n(1, i), n(2, i), dZb(i), dP(i), CFL_dx(i), g,
                     hdry),
            FiL, FiR, CFL_dt, i);
    }
  }
  // implicit barrier of the worksharing loop
}

void external_inviscid_flux_scalar(std::array<float, 3>& FiL, std::array<float, 3>& FiR, std::array<float, 2>& CFL_dt,
                                   const std::array<float, 3>& A, const std::array<float, 3>& B, float hL1, float hR1,
                                   const std::array<float, 2>& n, float dZb, float dP, float CFL_dx) {
  const roe_out o =
      roe_face(A.data(), B.data(), hL1, hR1, n[0], n[1], dZb, dP, CFL_dx, fvglobal_mod::g, fvglobal_mod::hdry);
  for (int k = 0; k < 3; ++k) {
    FiL[k] = o.fl[k];
    FiR[k] = o.fr[k];
  }
  CFL_dt[0] = o.dt_wave;
  CFL_dt[1] = o.dt_adv;
}

void external_flux_test(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt,
                        const fv::farray<float, 2>& A, const fv::farray<float, 2>& B, const fv::farray<float, 2>& n,
                        const fv::farray<float>& dZb, const fv::farray<float>& CFL_dx,
                        const fv::farray<fv::flogical>& stat) {
  const int32_t nu = static_cast<int32_t>(A.extent(1));
  const int32_t nf = static_cast<int32_t>(A.extent(2));
  const float g = fvglobal_mod::g;
  const float hdry = fvglobal_mod::hdry;
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nf; ++i) {
    if ((stat(i) & 1) == 0) {
      dry_face(FiL, FiR, CFL_dt, nu, i);
      continue;
    }
    const float nx = n(1, i), ny = n(2, i);
    float hL = A(1, i), hR = B(1, i);
    float unL = 0.0f, utL = 0.0f, unR = 0.0f, utR = 0.0f;
    if (hL > hdry) {
      unL = (nx * A(2, i) + ny * A(3, i)) / hL;
      utL = (nx * A(3, i) - ny * A(2, i)) / hL;
    } else {
      hL = 0.0f;
    }
    if (hR > hdry) {
      unR = (nx * B(2, i) + ny * B(3, i)) / hR;
      utR = (nx * B(3, i) - ny * B(2, i)) / hR;
    } else {
      hR = 0.0f;
    }
    const float b = dZb(i);
    const float uLp = std::max(unL, 0.0f), uRm = std::min(unR, 0.0f);
    const float hLb = std::max(0.0f, std::min(hL, b));
    const float hRb = std::max(0.0f, std::min(hR, -b));
    const float deta = b + hR - hL;
    const float FL1 = 0.5f * (hL * unL + hR * unR) - 0.5f * (hLb * unL + hRb * unR);
    const float FR1 = -FL1;
    const float adv = hL * unL * uLp + hR * unR * uRm;
    const float blk = unL * hLb * uLp + unR * hRb * uRm;
    const float FL2 = adv - g * hL * deta - blk;
    const float FR2 = -adv + g * hR * deta + blk;
    const float FL3 = (hL * utL * uLp + hR * utR * uRm) - (utL * hLb * uLp + utR * hRb * uRm);
    const float FR3 = -FL3;
    const roe_out o = {{FL1, nx * FL2 - ny * FL3, ny * FL2 + nx * FL3},
                       {FR1, nx * FR2 - ny * FR3, ny * FR2 + nx * FR3},
                       9999.0f,
                       CFL_dx(i) / std::max(1.0e-4f, std::max(std::fabs(uLp), std::fabs(uRm)))};
    store(o, FiL, FiR, CFL_dt, i);
  }
}

}  // namespace fvflux_mod
