// The depth-averaged Roe solver eight faces at a time.  This file alone is compiled for AVX2
// (without fused multiply-add, so the bits equal the one-face solver's); the caller asks
// fvflux_avx2_usable() before using it, so the program still runs on processors without it.
#include "solver/fvflux_avx2.hpp"

#if defined(RAVLEN_FLUX_AVX2)
#include <immintrin.h>

#include "foundation/cpu_lanes.hpp"  // (declarations only)
#include "solver/fvcourant8_avx2.hpp"
#include "solver/fvflux_roe_lanes.hpp"
#include "solver/fvrows8_avx2.hpp"

namespace {

// the loads and stores of rows of three and pairs are rows8's
struct lanes8 : rows8 {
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
};

}  // namespace

namespace fvflux_mod {

bool fvflux_avx2_usable() { return fv::avx2_lanes(); }

void fvflux_avx2_allow(bool allowed) { fv::allow_avx2_lanes(allowed); }

void roe_faces8(const fvflux_lanes::roe_block& b) { fvflux_lanes::roe_faces<lanes8>(b); }

float courant8(const float* n, const float* ul, const float* ur, const float* cfl_dx, size_t k0, float hdry, float g,
               bool waves, float eps, float best) {
  using V = __m256;
  using W = lanes8;
  V nx, ny, aL, bL, cL, aR, bR, cR;
  W::load2(n + 2 * k0, nx, ny);
  W::load3(ul + 3 * k0, aL, bL, cL);
  W::load3(ur + 3 * k0, aR, bR, cR);
  const courant8_rule rule{.hdry = hdry, .g = g, .eps = eps, .waves = waves};
  const float v = least_of8(courant_lanes(rule, nx, ny, aL, bL, cL, aR, bR, cR, W::loadu(cfl_dx + k0)));
  return v < best ? v : best;  // std::min(best, v)
}

void flux_totals8(const float* L, const float* fil, const float* fir, float* fl, float* fr, size_t k0, size_t nb) {
  // each face's length beside each of its three values: the rows' 24 values in three vectors
  const __m256i p0 = _mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2), p1 = _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5),
                p2 = _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7);
  for (size_t b = 0; b < nb; ++b) {
    const size_t k = k0 + 8 * b, r = 3 * k;
    const __m256 l = _mm256_loadu_ps(L + k);
    const __m256 l0 = _mm256_permutevar8x32_ps(l, p0), l1 = _mm256_permutevar8x32_ps(l, p1),
                 l2 = _mm256_permutevar8x32_ps(l, p2);
    _mm256_storeu_ps(fl + r, _mm256_mul_ps(l0, _mm256_loadu_ps(fil + r)));
    _mm256_storeu_ps(fl + r + 8, _mm256_mul_ps(l1, _mm256_loadu_ps(fil + r + 8)));
    _mm256_storeu_ps(fl + r + 16, _mm256_mul_ps(l2, _mm256_loadu_ps(fil + r + 16)));
    _mm256_storeu_ps(fr + r, _mm256_mul_ps(l0, _mm256_loadu_ps(fir + r)));
    _mm256_storeu_ps(fr + r + 8, _mm256_mul_ps(l1, _mm256_loadu_ps(fir + r + 8)));
    _mm256_storeu_ps(fr + r + 16, _mm256_mul_ps(l2, _mm256_loadu_ps(fir + r + 16)));
  }
}

void slope_faces8(const slope_rows& r, size_t k0, size_t nb) {
  using V = __m256;
  using W = lanes8;
  const V hdry = W::set1(r.hdry), hg = W::set1(r.hg), zero = W::zero();
  // what a flux plus or less nothing leaves as it is, bit for bit: x + -0 and x - +0 are x for
  // every x (a zero of either sign, a quiet NaN), where x + +0 would turn -0 into +0
  const V keep_add = W::set1(-0.0f), keep_sub = zero;
  const __m256i izero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
  // the first value of each row of three, in the lanes' order of the blends (face 0, 3, 6, 1,
  // 4, 7, 2, 5): work lane by lane in that order puts the faces in theirs with one permutation
  const auto firsts_blended = [](const float* p) {
    const V m0 = _mm256_loadu_ps(p), m1 = _mm256_loadu_ps(p + 8), m2 = _mm256_loadu_ps(p + 16);
    return _mm256_blend_ps(_mm256_blend_ps(m0, m1, 0x92), m2, 0x24);
  };
  const __m256i in_order = _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5);
  const int32_t *stat = r.stat, *cell = r.cell;
  const float *n = r.n, *dzb = r.dzb, *dzbk = r.dzbk, *bedk = r.bedk, *sL = r.sL, *sR = r.sR, *UL = r.UL, *UR = r.UR;
  float *FiL = r.FiL, *FiR = r.FiR;
  const V g = W::set1(r.g), veps = W::set1(fvflux_roe::eps);
  for (size_t k = k0; k < k0 + 8 * nb; k += 8) {
    const __m256i st = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(stat + k));
    const V active = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(st, one), one));
    const V bstep = W::loadu(dzb + k), bstepk = W::loadu(dzbk + k);
    const V step = _mm256_or_ps(_mm256_cmp_ps(bstep, zero, _CMP_NEQ_UQ), _mm256_cmp_ps(bstepk, zero, _CMP_NEQ_UQ));
    V nx, ny, bl, br, cl, cr;
    W::load2(n + 2 * k, nx, ny);
    // the damping of the active faces whose beds step, added to their tangential fluxes first
    if (const unsigned m = static_cast<unsigned>(_mm256_movemask_ps(_mm256_and_ps(active, step))); m != 0) {
      V a[3], b[3], ca[3], cb[3];
      W::load3(sL + 3 * k, a[0], a[1], a[2]);
      W::load3(sR + 3 * k, b[0], b[1], b[2]);
      W::load3(UL + 3 * k, ca[0], ca[1], ca[2]);
      W::load3(UR + 3 * k, cb[0], cb[1], cb[2]);
      alignas(32) float d[8], x[8], y[8];
      _mm256_store_ps(d, fvflux_lanes::step_damping_change<W>(nx, ny, a, b, ca, cb, bstepk, bstep, g, hdry, veps));
      _mm256_store_ps(x, nx);
      _mm256_store_ps(y, ny);
      for (unsigned q = m; q != 0; q &= q - 1) {
        const size_t l = static_cast<size_t>(__builtin_ctz(q));
        float* fl = FiL + 3 * (k + l);
        float* fr = FiR + 3 * (k + l);
        fl[1] += y[l] * d[l];
        fl[2] -= x[l] * d[l];
        fr[1] -= y[l] * d[l];
        fr[2] += x[l] * d[l];
      }
    }
    W::load2(bedk + 2 * k, bl, br);
    W::load2(reinterpret_cast<const float*>(cell + 2 * k), cl, cr);
    const auto faced = [&](V c) {
      return _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_castps_si256(c), izero)), active);
    };
    // the cell's depth of the start of the step, its side's (a side at or below the dry depth has none)
    const auto force = [&](const float* s, const float* u, V bed) {
      const V h = firsts_blended(s);
      const V hs = W::and_(W::cmpgt(h, hdry), h);
      return W::mul(hg, W::mul(bed, _mm256_permutevar8x32_ps(W::add(hs, firsts_blended(u)), in_order)));
    };
    const V tl = force(sL + 3 * k, UL + 3 * k, bl), tr = force(sR + 3 * k, UR + 3 * k, br);
    // each side's change where the face has the cell, the rows left elsewhere
    const auto apply = [&](float* f, V keep, V side, V t, bool less) {
      V m0, m1, m2;
      // (rows of three (k, x, y), the first value keep, which every lane holds)
      W::rows3(keep, _mm256_blendv_ps(keep, W::mul(nx, t), side), _mm256_blendv_ps(keep, W::mul(ny, t), side), m0, m1,
               m2);
      const auto to = [less](V a, V b) { return less ? W::sub(a, b) : W::add(a, b); };
      _mm256_storeu_ps(f, to(_mm256_loadu_ps(f), m0));
      _mm256_storeu_ps(f + 8, to(_mm256_loadu_ps(f + 8), m1));
      _mm256_storeu_ps(f + 16, to(_mm256_loadu_ps(f + 16), m2));
    };
    apply(FiL + 3 * k, keep_add, faced(cl), tl, false);
    apply(FiR + 3 * k, keep_sub, faced(cr), tr, true);
  }
}

}  // namespace fvflux_mod

#else

namespace fvflux_mod {

bool fvflux_avx2_usable() { return false; }
void fvflux_avx2_allow(bool) {}
void roe_faces8(const fvflux_lanes::roe_block&) {}
void flux_totals8(const float*, const float*, const float*, float*, float*, size_t, size_t) {}
void slope_faces8(const slope_rows&, size_t, size_t) {}
float courant8(const float*, const float*, const float*, const float*, size_t, float, float, bool, float, float best) {
  return best;
}

}  // namespace fvflux_mod

#endif
