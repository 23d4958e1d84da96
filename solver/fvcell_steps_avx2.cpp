// fvcell_column_steps' one-column loop eight columns at a time.  This file alone is compiled for
// AVX2 (without fused multiply-add).  Lane by lane it does the operations of the one-column loop
// (fvcell_arith's depth_change, carried_change, keeps_momentum, friction_at_depth and momentum_pair_step) in the
// same order on the same operands, so the bits are the same: both sides of a branch are
// computed and every lane keeps its own; std::max(a, b) is _mm256_max_ps(b, a), which keeps its
// answer for equal operands (signed zeros) and NaN.  A column not taking part (its status false)
// keeps its rows: its lanes are not stored.
//
// Besides its own header of plain declarations only immintrin.h is included, so that no inline
// function of a shared header gets an AVX2 copy that the linker could hand to the rest of the
// program.
#include "solver/fvcell_steps_avx2.hpp"

#if defined(RAVLEN_FLUX_AVX2)
#include <immintrin.h>

#include "solver/fvrows8_avx2.hpp"

namespace {

using V = __m256;

inline V sel(V m, V a, V b) { return _mm256_blendv_ps(b, a, m); }  // m ? a : b
inline V vmax(V a, V b) { return _mm256_max_ps(b, a); }            // std::max(a, b)
inline V neg(V a) { return _mm256_xor_ps(a, _mm256_set1_ps(-0.0f)); }

// (the constants of fvcell_arith)
constexpr float eps = 1.1920929e-7f, near_dry = 1.1920929e-5f, film_momentum_share = 0.25f;

}  // namespace

namespace fvcell_mod {

bool column_steps8(const steps8_arrays& a, int32_t i0) {
  const size_t c0 = static_cast<size_t>(i0 - 1);
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i own = _mm256_add_epi32(_mm256_set1_epi32(i0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  if (_mm256_movemask_epi8(
          _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.idx3 + c0)), own)) != -1)
    return false;
  const V live = _mm256_castsi256_ps(_mm256_cmpeq_epi32(
      _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.stat + c0)), one), one));
  const int lives = _mm256_movemask_ps(live);
  if (lives == 0) return true;
  const V zero = _mm256_setzero_ps(), v1 = _mm256_set1_ps(1.0f), dt = _mm256_set1_ps(a.dt),
          veps = _mm256_set1_ps(eps);
  V h, qx, qy, f0, f1, f2, s0, s1, s2;
  rows8::load3(a.U + 3 * c0, h, qx, qy);
  rows8::load3(a.F + 3 * c0, f0, f1, f2);
  rows8::load3(a.S + 3 * c0, s0, s1, s2);
  // fvcell_arith::depth_change, the sums from zero as the one-column loop takes them
  const V fs = _mm256_add_ps(zero, f0), ss = _mm256_add_ps(zero, s0);
  if ((_mm256_movemask_ps(
           _mm256_cmp_ps(_mm256_mul_ps(dt, fs), _mm256_add_ps(h, _mm256_set1_ps(near_dry)), _CMP_LE_OQ)) &
       lives) != lives)
    return false;
  const V floor = _mm256_sub_ps(veps, h);
  V dh = vmax(_mm256_mul_ps(_mm256_sub_ps(ss, fs), dt), floor);
  if (a.carry != nullptr) {
    // fvcell_arith::carried_change
    const V c = _mm256_loadu_ps(a.carry + c0);
    const V t = _mm256_add_ps(dh, c), hn = _mm256_add_ps(h, t), taken = _mm256_sub_ps(hn, h),
            rest = _mm256_sub_ps(t, taken);
    const V keep = _mm256_andnot_ps(
        _mm256_cmp_ps(dh, floor, _CMP_EQ_OQ),
        _mm256_and_ps(_mm256_cmp_ps(hn, veps, _CMP_GT_OQ), _mm256_cmp_ps(rest, rest, _CMP_EQ_OQ)));
    dh = sel(keep, taken, dh);
    _mm256_maskstore_ps(a.carry + c0, _mm256_castps_si256(live), _mm256_and_ps(keep, rest));
  }
  _mm256_maskstore_ps(a.dh + c0, _mm256_castps_si256(live), dh);
  if (a.grad != nullptr) {
    // bed_slope_half_step, where the bed's gradient is not zero
    V gx, gy;
    rows8::load2(a.grad + 2 * c0, gx, gy);
    const V slope = _mm256_or_ps(_mm256_cmp_ps(gx, zero, _CMP_NEQ_UQ), _mm256_cmp_ps(gy, zero, _CMP_NEQ_UQ));
    const V q = _mm256_mul_ps(_mm256_set1_ps(a.quarter_g), dh);
    f1 = sel(slope, _mm256_add_ps(f1, _mm256_mul_ps(q, gx)), f1);
    f2 = sel(slope, _mm256_add_ps(f2, _mm256_mul_ps(q, gy)), f2);
    // stored only where changed: a level bed's rows stay clean, no bytes written back
    const V changed = _mm256_and_ps(slope, live);
    if (_mm256_movemask_ps(changed) != 0) rows8::store3_masked(a.F + 3 * c0, f0, f1, f2, changed);
  }
  // the depth and momentum step
  const V hn = vmax(_mm256_add_ps(h, dh), veps);
  const V moves = _mm256_cmp_ps(hn, _mm256_set1_ps(film_momentum_share * a.hwet), _CMP_GT_OQ);
  // fvcell_arith::friction_at_depth
  const V r = _mm256_min_ps(_mm256_set1_ps(1.0e6f), _mm256_max_ps(_mm256_set1_ps(0.9f), _mm256_div_ps(h, hn)));
  const V sf = _mm256_mul_ps(_mm256_loadu_ps(a.sf + c0), _mm256_mul_ps(r, r)), theta = _mm256_set1_ps(a.theta);
  const V q0 = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(qx, qx), _mm256_mul_ps(qy, qy)));
  const V quadratic = _mm256_and_ps(_mm256_cmp_ps(sf, zero, _CMP_LT_OQ), _mm256_cmp_ps(q0, zero, _CMP_GT_OQ));
  // fvcell_arith::friction_theta
  const V stiff = _mm256_mul_ps(neg(dt), sf);
  const V th =
      sel(_mm256_cmp_ps(_mm256_mul_ps(theta, stiff), v1, _CMP_GT_OQ), _mm256_div_ps(v1, stiff), theta);
  const V ths = _mm256_mul_ps(th, sf);
  const V ax =
      _mm256_sub_ps(qx, _mm256_mul_ps(dt, _mm256_sub_ps(_mm256_sub_ps(f1, s1), _mm256_mul_ps(ths, qx))));
  const V ay =
      _mm256_sub_ps(qy, _mm256_mul_ps(dt, _mm256_sub_ps(_mm256_sub_ps(f2, s2), _mm256_mul_ps(ths, qy))));
  // momentum_step's divisor, and the closed form's factor
  const V m = _mm256_sub_ps(v1, _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(v1, th), dt), sf));
  const V an = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(ax, ax), _mm256_mul_ps(ay, ay)));
  // 4 (1 - th) dt (-sf / q0) a, from the left
  const V w = _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(4.0f), _mm256_sub_ps(v1, th)), dt);
  const V z = _mm256_mul_ps(_mm256_mul_ps(w, _mm256_div_ps(neg(sf), q0)), an);
  const V k = _mm256_div_ps(_mm256_set1_ps(2.0f), _mm256_add_ps(v1, _mm256_sqrt_ps(_mm256_add_ps(v1, z))));
  qx = _mm256_and_ps(moves, sel(quadratic, _mm256_mul_ps(ax, k), _mm256_div_ps(ax, m)));
  qy = _mm256_and_ps(moves, sel(quadratic, _mm256_mul_ps(ay, k), _mm256_div_ps(ay, m)));
  rows8::store3_masked(a.U + 3 * c0, hn, qx, qy, live);
  _mm256_maskstore_ps(a.dz + c0, _mm256_castps_si256(live), hn);
  return true;
}

}  // namespace fvcell_mod

namespace fvcell_mod {

bool primitive_columns8(const int32_t* stat, const int32_t* idx3, const float* U, const float* zb, float* Uprim,
                        float wet, int32_t i0) {
  const size_t c = static_cast<size_t>(i0) - 1;
  const __m256i own = _mm256_add_epi32(_mm256_set1_epi32(i0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(idx3 + c));
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(first, own)) != -1) return false;
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i st = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(stat + c));
  const V set = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(st, one), one));
  const int mask = _mm256_movemask_ps(set);
  if (mask == 0) return true;
  V h, m1, m2;
  rows8::load3(U + 3 * c, h, m1, m2);
  const V p0 = _mm256_add_ps(_mm256_loadu_ps(zb + c), h);
  const V moving = _mm256_cmp_ps(h, _mm256_set1_ps(wet), _CMP_GT_OQ);
  const V p1 = _mm256_and_ps(moving, _mm256_div_ps(m1, h)), p2 = _mm256_and_ps(moving, _mm256_div_ps(m2, h));
  if (mask == 0xFF) {
    rows8::store3(Uprim + 3 * c, p0, p1, p2);
  } else {
    rows8::store3_masked(Uprim + 3 * c, p0, p1, p2, set);
  }
  return true;
}

}  // namespace fvcell_mod

#else

namespace fvcell_mod {
bool column_steps8(const steps8_arrays&, int32_t) { return false; }
bool primitive_columns8(const int32_t*, const int32_t*, const float*, const float*, float*, float, int32_t) {
  return false;
}
}  // namespace fvcell_mod

#endif
