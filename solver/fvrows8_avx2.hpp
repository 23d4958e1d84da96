// Rows of three and pairs of eight faces to eight-lane vectors and back, for the files built for
// AVX2 only (include it from no other: its functions have internal linkage, so no AVX2 copy can
// stand in for code of the rest of the program).  Only loads, stores and moves: the bits are the
// values' own.
#pragma once

#include <immintrin.h>

namespace {

struct rows8 {
  using V = __m256;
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
  /// The three vectors of store3 in the rows' order, 8 values each.
  static void rows3(V x, V y, V z, V& m0, V& m1, V& m2) {
    const V px = _mm256_permutevar8x32_ps(x, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
    const V py = _mm256_permutevar8x32_ps(y, _mm256_setr_epi32(5, 0, 3, 6, 1, 4, 7, 2));
    const V pz = _mm256_permutevar8x32_ps(z, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
    m0 = _mm256_blend_ps(_mm256_blend_ps(px, py, 0x92), pz, 0x24);
    m1 = _mm256_blend_ps(_mm256_blend_ps(px, py, 0x24), pz, 0x49);
    m2 = _mm256_blend_ps(_mm256_blend_ps(px, py, 0x49), pz, 0x92);
  }
  static void store3(float* p, V x, V y, V z) {
    V m0, m1, m2;
    rows3(x, y, z, m0, m1, m2);
    _mm256_storeu_ps(p, m0);
    _mm256_storeu_ps(p + 8, m1);
    _mm256_storeu_ps(p + 16, m2);
  }
  /// store3 of the faces whose lane of mask is set (all bits of the lane), the others' rows left.
  static void store3_masked(float* p, V x, V y, V z, V mask) {
    V m0, m1, m2, k0, k1, k2;
    rows3(x, y, z, m0, m1, m2);
    rows3(mask, mask, mask, k0, k1, k2);
    _mm256_maskstore_ps(p, _mm256_castps_si256(k0), m0);
    _mm256_maskstore_ps(p + 8, _mm256_castps_si256(k1), m1);
    _mm256_maskstore_ps(p + 16, _mm256_castps_si256(k2), m2);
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
