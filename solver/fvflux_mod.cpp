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
#include <bit>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvshare.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "fvc/include/fvflux_roe.hpp"
#include "solver/fvflux_avx2.hpp"
#include "solver/fvflux_roe_lanes.hpp"

namespace fvflux_mod {
namespace {

// The one-face solver lives in a header the compute library shares.
using fvflux_roe::eps;
using fvflux_roe::roe_face;
using fvflux_roe::roe_out;

// Outputs of an inactive face: no flux in any component, no time-step limit.
inline void dry_face(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt, int32_t nu,
                     int32_t i) {
  for (int32_t k = 1; k <= nu; ++k) FiL(k, i) = FiR(k, i) = 0.0f;
  CFL_dt(1, i) = CFL_dt(2, i) = 9999.0f;
}

/// dry_face for the n faces from face i, as runs where each face's rows are those values alone.
inline void dry_faces(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt,
                      int32_t nu, int32_t i, int32_t n) {
  if (FiL.extent(1) != nu || FiR.extent(1) != nu || CFL_dt.extent(1) != 2) {
    for (int32_t f = i; f < i + n; ++f) dry_face(FiL, FiR, CFL_dt, nu, f);
    return;
  }
  const size_t count = static_cast<size_t>(nu) * static_cast<size_t>(n);
  std::fill_n(FiL.ptr(1, i), count, 0.0f);
  std::fill_n(FiR.ptr(1, i), count, 0.0f);
  std::fill_n(CFL_dt.ptr(1, i), 2 * static_cast<size_t>(n), 9999.0f);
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
// Four lanes of the block solver (fvflux_roe_lanes.hpp).
struct lanes4 {
  using V = __m128;
  static constexpr int lanes = 4;
  static V zero() { return _mm_setzero_ps(); }
  static V set1(float x) { return _mm_set1_ps(x); }
  static V add(V a, V b) { return _mm_add_ps(a, b); }
  static V sub(V a, V b) { return _mm_sub_ps(a, b); }
  static V mul(V a, V b) { return _mm_mul_ps(a, b); }
  static V div(V a, V b) { return _mm_div_ps(a, b); }
  static V sqrt(V a) { return _mm_sqrt_ps(a); }
  static V and_(V a, V b) { return _mm_and_ps(a, b); }
  static V or_(V a, V b) { return _mm_or_ps(a, b); }
  static V xor_(V a, V b) { return _mm_xor_ps(a, b); }
  static V andnot(V a, V b) { return _mm_andnot_ps(a, b); }
  static V cmpgt(V a, V b) { return _mm_cmpgt_ps(a, b); }
  static V cmplt(V a, V b) { return _mm_cmplt_ps(a, b); }
  static V cmpnlt(V a, V b) { return _mm_cmpnlt_ps(a, b); }
  static V max(V a, V b) { return _mm_max_ps(a, b); }
  static V min(V a, V b) { return _mm_min_ps(a, b); }
  static V loadu(const float* p) { return _mm_loadu_ps(p); }
  static V gather(const float* p, int32_t s) { return _mm_setr_ps(p[0], p[s], p[2 * s], p[3 * s]); }
  static void scatter(float* p, int32_t s, V v) {
    alignas(16) float t[4];
    _mm_store_ps(t, v);
    for (int32_t l = 0; l < 4; ++l) p[l * s] = t[l];
  }
};
#endif

}  // namespace

bool external_inviscid_flux(fv::farray<float, 2>& FiL, fv::farray<float, 2>& FiR, fv::farray<float, 2>& CFL_dt,
                            const fv::farray<float, 2>& A, const fv::farray<float, 2>& B,
                            const fv::farray<float, 2>& UL, const fv::farray<float, 2>& UR,
                            const fv::farray<float, 2>& n, const fv::farray<float>& dZb,
                            const fv::farray<float>& dP, const fv::farray<float>& CFL_dx,
                            const fv::farray<fv::flogical>& stat, const after_faces* after) {
  const int32_t nu = static_cast<int32_t>(A.extent(1));
  const int32_t nf = static_cast<int32_t>(A.extent(2));
  if (ravlen_fvc::fvckernelactive(501)) {
#pragma omp single
    fvcFluxExternalInviscid(FiL.data(), FiR.data(), CFL_dt.data(), A.data(), B.data(), UL.data(), UR.data(),
                            n.data(), dZb.data(), dP.data(), CFL_dx.data(), stat.data(), &nu, &nf);
    return false;
  }
  const float g = fvglobal_mod::g;
  const float hdry = fvglobal_mod::hdry;
  // Face i's rows from the first face's, the arrays being contiguous by face (a block's
  // addresses without each array's index arithmetic).
  const size_t rows = static_cast<size_t>(nu), cfl_rows = static_cast<size_t>(CFL_dt.extent(1));
  const size_t n_rows = static_cast<size_t>(n.extent(1));
  float *fil = FiL.ptr(1, 1), *fir = FiR.ptr(1, 1), *cfl_dt = CFL_dt.ptr(1, 1);
  const float *a = A.ptr(1, 1), *b = B.ptr(1, 1), *ul = UL.ptr(1, 1), *ur = UR.ptr(1, 1), *nn = n.ptr(1, 1);
  const float *dzb = dZb.ptr(1), *dp = dP.ptr(1), *cfl_dx = CFL_dx.ptr(1);
  const fv::flogical* st = stat.ptr(1);
  const auto block = [=](int32_t i) {
    const size_t f = static_cast<size_t>(i) - 1, r = rows * f;
    return fvflux_lanes::roe_block{fil + r, fir + r, cfl_dt + cfl_rows * f, a + r, b + r, ul + r, ur + r,
                                   nn + n_rows * f, dzb + f, dp + f, cfl_dx + f, nu, g, hdry, eps};
  };
  const auto active = [st](int32_t i0, int32_t count) {
    fv::flogical all = 1;
    for (int32_t i = i0; i < i0 + count; ++i) all &= st[i - 1];
    return (all & 1) != 0;
  };
  const bool wide = fvflux_avx2_usable();
  // The threads share the blocks of eight faces and solve them eight at a time where some are
  // active (the inactive ones' outputs set after), else four or one at a time; every path gives
  // the same bits.
  const auto solve = [&](int32_t q) {
    const int32_t i0 = 8 * q + 1, i1 = std::min(i0 + 7, nf);
    if (wide && i1 == i0 + 7) {
      unsigned live = 0;
      for (int32_t l = 0; l < 8; ++l) live |= static_cast<unsigned>(st[i0 - 1 + l] & 1) << l;
      if (live == 0) {
        dry_faces(FiL, FiR, CFL_dt, nu, i0, 8);
        return;
      }
      roe_faces8(block(i0));
      for (unsigned m = ~live & 0xFFu; m != 0; m &= m - 1) dry_face(FiL, FiR, CFL_dt, nu, i0 + std::countr_zero(m));
      return;
    }
    for (int32_t j0 = i0; j0 <= i1; j0 += 4) {
      const int32_t j1 = std::min(j0 + 3, i1);
#if defined(__SSE2__)
      if (j1 == j0 + 3 && active(j0, 4)) {
        fvflux_lanes::roe_faces<lanes4>(block(j0));
        continue;
      }
#endif
      for (int32_t i = j0; i <= j1; ++i) {
        if ((stat(i) & 1) == 0) {
          dry_face(FiL, FiR, CFL_dt, nu, i);
          continue;
        }
        store(roe_face(A.ptr(1, i), B.ptr(1, i), UL.ptr(1, i), UR.ptr(1, i), n(1, i), n(2, i), dZb(i), dP(i),
                       CFL_dx(i), g, hdry),
              FiL, FiR, CFL_dt, i);
      }
    }
  };
  static fv::share_site site;
  // the caller's work after every four blocks, their rows still in the cache
  const int32_t stride = after != nullptr ? 4 : std::numeric_limits<int32_t>::max() / 2;
  fv::shared_loop<int32_t>(site, 0, (nf + 7) / 8 - 1, 32, [&](int32_t q0, int32_t q1) {
    for (int32_t p = q0; p <= q1; p += stride) {
      const int32_t p1 = std::min(p + stride - 1, q1);
      for (int32_t q = p; q <= p1; ++q) solve(q);
      if (after != nullptr) after->faces(after->ctx, 8 * p + 1, std::min(8 * p1 + 8, nf));
    }
  });
#pragma omp barrier
  return true;
}

void external_inviscid_flux_scalar(std::array<float, 3>& FiL, std::array<float, 3>& FiR, std::array<float, 2>& CFL_dt,
                                   const std::array<float, 3>& A, const std::array<float, 3>& B,
                                   const std::array<float, 3>& A1, const std::array<float, 3>& B1,
                                   const std::array<float, 2>& n, float dZb, float dP, float CFL_dx) {
  const roe_out o = roe_face(A.data(), B.data(), A1.data(), B1.data(), n[0], n[1], dZb, dP, CFL_dx, fvglobal_mod::g,
                             fvglobal_mod::hdry);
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
