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

/// add(sum, ref, s, e) for the entries e0 .. e0 + N - 1 in that order.
template <int N, class Add>
inline __attribute__((always_inline)) void entries(const Add& add, __m256& sum, __m256& ref, float& s, int64_t e0) {
  if constexpr (N > 0) {
    entries<N - 1>(add, sum, ref, s, e0);
    add(sum, ref, s, e0 + N - 1);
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
  const int64_t rows4 = a.rows4;
  const float hdry = a.hdry;
  // entry e into the sums: the first set in the low half, the second in the high half, each a
  // row and the value after it (zero past the arrays' end)
  const auto add = [&](__m256& sum, __m256& ref, float& s, int64_t e) {
    const int64_t c = idx[e];
    const float* p = val0 + 3 * c;
    // the second set's row at the same distance from the first's
    const float* q = reinterpret_cast<const float*>(reinterpret_cast<uintptr_t>(p) + apart);
    // the depth is the first set's first value
    if (p[0] > hdry) {
      const bool inside = __builtin_expect(c <= rows4, 1);
      const __m128 u = inside ? _mm_loadu_ps(p) : _mm_setr_ps(p[0], p[1], p[2], 0.0f);
      const __m128 v = inside ? _mm_loadu_ps(q) : _mm_setr_ps(q[0], q[1], q[2], 0.0f);
      const __m256 uv = _mm256_insertf128_ps(_mm256_castps128_ps256(u), v, 1);
      if (!(s > 0.0f)) ref = uv;  // the differences from the first wet cell's rows are summed
      s = s + w[e];
      sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_broadcast_ss(w + e), _mm256_sub_ps(uv, ref)));
    }
  };
  for (int32_t i = i0; i <= i1; ++i) {
    __m256 sum = _mm256_setzero_ps(), ref = _mm256_setzero_ps();
    float s = 0.0f;
    const int64_t e0 = ptr[i - 1], n = nvc[i - 1];
    // the common cell counts (quads' and alternating triangles' 4 and 8, other triangles' 6) in
    // straight lines, tested one after the other (a jump table ran slower): the loop's exit,
    // whose count changes from one vertex to the next, is a branch the processor often gets
    // wrong
    if (n == 4) {
      entries<4>(add, sum, ref, s, e0);
    } else if (n == 8) {
      entries<8>(add, sum, ref, s, e0);
    } else if (n == 6) {
      entries<6>(add, sum, ref, s, e0);
    } else {
      for (int64_t e = e0; e < e0 + n; ++e) add(sum, ref, s, e);
    }
    if (s > 0.0f) sum = _mm256_add_ps(ref, _mm256_div_ps(sum, _mm256_set1_ps(s)));
    const __m128 lo = _mm256_castps256_ps128(sum), hi = _mm256_extractf128_ps(sum, 1);
    float* u0 = out0 + static_cast<int64_t>(i - 1) * 3;
    float* u1 = out1 + static_cast<int64_t>(i - 1) * 3;
    if (i < i1) {
      // the fourth value onto the next row's first, which that row sets after
      _mm_storeu_ps(u0, lo);
      _mm_storeu_ps(u1, hi);
    } else {
      _mm_storel_pi(reinterpret_cast<__m64*>(u0), lo);
      _mm_store_ss(u0 + 2, _mm_movehl_ps(lo, lo));
      _mm_storel_pi(reinterpret_cast<__m64*>(u1), hi);
      _mm_store_ss(u1 + 2, _mm_movehl_ps(hi, hi));
    }
  }
}

}  // namespace fvnode_mod

#else

namespace fvnode_mod {

void wet_means8(const means8_arrays&, int32_t, int32_t) {}

}  // namespace fvnode_mod

#endif
