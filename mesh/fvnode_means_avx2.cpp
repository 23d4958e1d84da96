// This file alone of the mesh library is compiled for AVX2 (without fused multiply-add): the
// operations are those of the one-row loop of fvnode_mod.cpp in the same order lane by lane, so
// the bits are the same.  Only its own header and immintrin.h are included, so that no inline
// function of a shared header gets an AVX2 copy that the linker could hand to the rest of the
// program.
#include "mesh/fvnode_means_avx2.hpp"

#if defined(RAVLEN_MEANS_AVX2)
#include <immintrin.h>

#include <cstdint>

namespace fvnode_mod {

namespace {

/// add(sum, e) for the entries e0 .. e0 + N - 1 in that order.
template <int N, class Add>
inline __attribute__((always_inline)) void entries(const Add& add, __m256& sum, int64_t e0) {
  if constexpr (N > 0) {
    entries<N - 1>(add, sum, e0);
    add(sum, e0 + N - 1);
  }
}

}  // namespace

void wet_means8(const means8_arrays& a, int32_t i0, int32_t i1) {
  const int32_t *ptr = a.ptr, *nvc = a.nvc;
  // entries and cells from 1, as the rows name them
  const int32_t* idx = a.idx - 1;
  const float* w = a.w - 1;
  const float* val0 = a.val0 - 3;
  const uintptr_t apart = reinterpret_cast<uintptr_t>(a.val1) - reinterpret_cast<uintptr_t>(a.val0);
  float *out0 = a.out0, *out1 = a.out1;
  const __m256 hdry = _mm256_set1_ps(a.hdry);
  // a row's three values (nothing is read past the row), and a one in the fourth lane of both
  // halves: the product's fourth lane is then the weight itself, and the sum's is the sum of the
  // weights in entry order, as a separate sum would be
  const __m128i three = _mm_setr_epi32(-1, -1, -1, 0);
  const __m256 ones = _mm256_setr_ps(0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
  // entry e into the sum: the first set in the low half, the second in the high half.  A dry
  // cell's product is masked to +0, which leaves the sum as it is: it starts at +0, and a sum of
  // round-to-nearest additions from +0 is never -0.  (A weight of zero would not do: the dry
  // cell's values need not be finite.)
  const auto add = [&](__m256& sum, int64_t e) {
    const float* p = val0 + 3 * static_cast<int64_t>(idx[e]);
    // the second set's row at the same distance from the first's
    const float* q = reinterpret_cast<const float*>(reinterpret_cast<uintptr_t>(p) + apart);
    // the depth is the first set's first value
    const __m256 wet = _mm256_cmp_ps(_mm256_broadcast_ss(p), hdry, _CMP_GT_OQ);
    const __m256 row = _mm256_or_ps(
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_maskload_ps(p, three)), _mm_maskload_ps(q, three), 1),
        ones);
    sum = _mm256_add_ps(sum, _mm256_and_ps(_mm256_mul_ps(_mm256_broadcast_ss(w + e), row), wet));
  };
  const auto store = [&](__m256 sum, int32_t i) {
    // the weights' sum in every lane: the quotient where it is above zero
    const __m256 s = _mm256_permute_ps(sum, 0xff);
    sum = _mm256_blendv_ps(sum, _mm256_div_ps(sum, s), _mm256_cmp_ps(s, _mm256_setzero_ps(), _CMP_GT_OQ));
    const __m128 lo = _mm256_castps256_ps128(sum), hi = _mm256_extractf128_ps(sum, 1);
    float* u0 = out0 + static_cast<int64_t>(i - 1) * 3;
    float* u1 = out1 + static_cast<int64_t>(i - 1) * 3;
    if (i < i1) {
      // the fourth value onto the next row's first, which that row sets after
      _mm_storeu_ps(u0, lo);
      _mm_storeu_ps(u1, hi);
    } else {
      _mm_maskstore_ps(u0, three, lo);
      _mm_maskstore_ps(u1, three, hi);
    }
  };
  for (int32_t i = i0; i <= i1; ++i) {
    __m256 sum = _mm256_setzero_ps();
    const int64_t e0 = ptr[i - 1], n = nvc[i - 1];
    // the common cell counts (quads' and alternating triangles' 4 and 8, other triangles' 6) in
    // straight lines, tested one after the other (a jump table ran slower): the loop's exit,
    // whose count changes from one vertex to the next, is a branch the processor often gets wrong
    if (n == 4) {
      entries<4>(add, sum, e0);
    } else if (n == 8) {
      entries<8>(add, sum, e0);
    } else if (n == 6) {
      entries<6>(add, sum, e0);
    } else {
      for (int64_t e = e0; e < e0 + n; ++e) add(sum, e);
    }
    store(sum, i);
  }
}

}  // namespace fvnode_mod

#else

namespace fvnode_mod {

void wet_means8(const means8_arrays&, int32_t, int32_t) {}

}  // namespace fvnode_mod

#endif
