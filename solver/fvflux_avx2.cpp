// The depth-averaged Roe solver eight faces at a time.  This file alone is compiled for AVX2
// (without fused multiply-add, so the bits equal the one-face solver's); the caller asks
// fvflux_avx2_usable() before using it, so the program still runs on processors without it.
#include "solver/fvflux_avx2.hpp"

#if defined(RAVLEN_FLUX_AVX2)
#include <immintrin.h>

#include "solver/fvflux_roe_lanes.hpp"

namespace {

struct lanes8 {
  using V = __m256;
  static constexpr int lanes = 8;
  static V zero() { return _mm256_setzero_ps(); }
  static V set1(float x) { return _mm256_set1_ps(x); }
  static V add(V a, V b) { return _mm256_add_ps(a, b); }
  static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
  static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
  static V div(V a, V b) { return _mm256_div_ps(a, b); }
  static V sqrt(V a) { return _mm256_sqrt_ps(a); }
  static V and_(V a, V b) { return _mm256_and_ps(a, b); }
  static V or_(V a, V b) { return _mm256_or_ps(a, b); }
  static V xor_(V a, V b) { return _mm256_xor_ps(a, b); }
  static V andnot(V a, V b) { return _mm256_andnot_ps(a, b); }
  static V cmpgt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
  static V cmplt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
  static V cmpnlt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_NLT_US); }
  static V max(V a, V b) { return _mm256_max_ps(a, b); }
  static V min(V a, V b) { return _mm256_min_ps(a, b); }
  static V loadu(const float* p) { return _mm256_loadu_ps(p); }
  static V gather(const float* p, int32_t s) {
    return _mm256_setr_ps(p[0], p[s], p[2 * s], p[3 * s], p[4 * s], p[5 * s], p[6 * s], p[7 * s]);
  }
  static void scatter(float* p, int32_t s, V v) {
    alignas(32) float t[8];
    _mm256_store_ps(t, v);
    for (int32_t l = 0; l < 8; ++l) p[l * s] = t[l];
  }
  // Rows of three (x0 y0 z0 x1 ...) of the eight faces to x, y, z and back: the 24 values are
  // the block's own, so three loads cover them; blends gather each value's lanes, a permutation
  // puts them in face order.
  static void load3(const float* p, V& x, V& y, V& z) {
    const V m0 = _mm256_loadu_ps(p), m1 = _mm256_loadu_ps(p + 8), m2 = _mm256_loadu_ps(p + 16);
    x = _mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(m0, m1, 0x92), m2, 0x24),
                                 _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
    y = _mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(m0, m1, 0x24), m2, 0x49),
                                 _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6));
    z = _mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(m0, m1, 0x49), m2, 0x92),
                                 _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
  }
  static void store3(float* p, V x, V y, V z) {
    const V px = _mm256_permutevar8x32_ps(x, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
    const V py = _mm256_permutevar8x32_ps(y, _mm256_setr_epi32(5, 0, 3, 6, 1, 4, 7, 2));
    const V pz = _mm256_permutevar8x32_ps(z, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
    _mm256_storeu_ps(p, _mm256_blend_ps(_mm256_blend_ps(px, py, 0x92), pz, 0x24));
    _mm256_storeu_ps(p + 8, _mm256_blend_ps(_mm256_blend_ps(px, py, 0x24), pz, 0x49));
    _mm256_storeu_ps(p + 16, _mm256_blend_ps(_mm256_blend_ps(px, py, 0x49), pz, 0x92));
  }
  // Pairs (a0 b0 a1 b1 ...) of the eight faces to a, b and back.
  static void load2(const float* p, V& a, V& b) {
    const V m0 = _mm256_loadu_ps(p), m1 = _mm256_loadu_ps(p + 8);
    const auto order = [](V v) {
      return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), _MM_SHUFFLE(3, 1, 2, 0)));
    };
    a = order(_mm256_shuffle_ps(m0, m1, _MM_SHUFFLE(2, 0, 2, 0)));
    b = order(_mm256_shuffle_ps(m0, m1, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  static void store2(float* p, V a, V b) {
    const V lo = _mm256_unpacklo_ps(a, b), hi = _mm256_unpackhi_ps(a, b);
    _mm256_storeu_ps(p, _mm256_permute2f128_ps(lo, hi, 0x20));
    _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
  }
};

}  // namespace

namespace fvflux_mod {

bool fvflux_avx2_usable() {
  static const bool ok = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx");
  return ok;
}

void roe_faces8(const fvflux_lanes::roe_block& b) { fvflux_lanes::roe_faces<lanes8>(b); }

}  // namespace fvflux_mod

#else

namespace fvflux_mod {

bool fvflux_avx2_usable() { return false; }
void roe_faces8(const fvflux_lanes::roe_block&) {}

}  // namespace fvflux_mod

#endif
