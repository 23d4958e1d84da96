// The predictor's Courant bound of eight faces (fvface_mod::courant_face lane by lane), for the
// files built for AVX2 only (include it from no other: its functions have internal linkage, so
// no AVX2 copy can stand in for code of the rest of the program).  Without fused multiply-add the
// bits are the one-face function's.
#pragma once

#include <immintrin.h>

namespace {

struct courant8_rule {
  float hdry, g, eps;
  bool waves;
};

/// Each face's CFL_dx (cfl_dx) over its Roe speed where that exceeds eps, else +inf (a quotient
/// that is not a number too: a minimum takes neither), from the normals and the sides' depths
/// and momenta.
inline __m256 courant_lanes(const courant8_rule& r, __m256 nx, __m256 ny, __m256 aL, __m256 bL, __m256 cL, __m256 aR,
                            __m256 bR, __m256 cR, __m256 cfl_dx) {
  using V = __m256;
  struct W {
    static V set1(float x) { return _mm256_set1_ps(x); }
    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V div(V a, V b) { return _mm256_div_ps(a, b); }
    static V sqrt(V a) { return _mm256_sqrt_ps(a); }
    static V and_(V a, V b) { return _mm256_and_ps(a, b); }
    static V gt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
  };
  const V zero = _mm256_setzero_ps(), vhdry = W::set1(r.hdry), veps = W::set1(r.eps);
  // a side at or below the dry depth has neither depth nor speed
  const V hL = W::and_(W::gt(aL, vhdry), aL), hR = W::and_(W::gt(aR, vhdry), aR);
  const V unL = W::and_(W::gt(hL, zero), W::div(W::add(W::mul(nx, bL), W::mul(ny, cL)), hL));
  const V unR = W::and_(W::gt(hR, zero), W::div(W::add(W::mul(nx, bR), W::mul(ny, cR)), hR));
  const V sL = W::sqrt(hL), sR = W::sqrt(hR);
  const V u = W::div(W::add(W::mul(unL, sL), W::mul(unR, sR)), W::add(W::add(sL, sR), veps));
  const V au = _mm256_andnot_ps(W::set1(-0.0f), u);
  const V sp = r.waves ? W::add(au, W::sqrt(W::mul(W::set1(0.5f * r.g), W::add(hL, hR)))) : au;
  const V x = W::div(cfl_dx, sp);
  const V fast = W::gt(sp, veps), inf = W::set1(__builtin_inff());
  const V c = _mm256_or_ps(W::and_(fast, x), _mm256_andnot_ps(fast, inf));
  return _mm256_blendv_ps(inf, c, _mm256_cmp_ps(c, c, _CMP_ORD_Q));
}

/// The least of the eight lanes (none a NaN), in face order: neighbours' minima, then pairs of
/// those, each the earlier of equal ones.
inline float least_of8(__m256 c) {
  const __m128 lo = _mm256_castps256_ps128(c), hi = _mm256_extractf128_ps(c, 1);
  // _mm_min_ps(b, a) is b < a ? b : a
  const __m128 m1 = _mm_min_ps(_mm_shuffle_ps(lo, hi, 0xDD), _mm_shuffle_ps(lo, hi, 0x88));
  const __m128 m2 = _mm_min_ps(_mm_shuffle_ps(m1, m1, 0x0D), _mm_shuffle_ps(m1, m1, 0x08));
  return _mm_cvtss_f32(_mm_min_ss(_mm_shuffle_ps(m2, m2, 0x01), m2));
}

}  // namespace
