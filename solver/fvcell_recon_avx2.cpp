// The LCD and MLG reconstructions of depth-averaged cells eight at a time.  This file alone is
// compiled for AVX2 (without fused multiply-add).  Lane by lane it does the operations of the
// one-cell loop in fvcell_recon_flat.cpp and of the directional limiter in the same order on the
// same operands, so the bits are the same: both sides of a branch are computed (unless no lane
// takes one) and every lane keeps its own; std::max(a, b) is _mm256_max_ps(b, a) and
// std::min(a, b) is _mm256_min_ps(b, a), which keeps their answers for equal operands (signed
// zeros) and NaN.
//
// Besides its own header of plain declarations only immintrin.h is included, so that no inline
// function of a shared header gets an AVX2 copy that the linker could hand to the rest of the
// program.
#include "solver/fvcell_recon_avx2.hpp"

#if defined(RAVLEN_FLUX_AVX2)
#include <immintrin.h>

namespace {

using V = __m256;
constexpr int nu = 3, max_sides = 4, lanes = 8;  // lanes: cells of a block

inline V set1(float x) { return _mm256_set1_ps(x); }
inline V add(V a, V b) { return _mm256_add_ps(a, b); }
inline V sub(V a, V b) { return _mm256_sub_ps(a, b); }
inline V mul(V a, V b) { return _mm256_mul_ps(a, b); }
inline V div(V a, V b) { return _mm256_div_ps(a, b); }
inline V or_(V a, V b) { return _mm256_or_ps(a, b); }
inline V and_(V a, V b) { return _mm256_and_ps(a, b); }
inline V gt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
inline V lt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
inline V eq(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
inline V sel(V m, V a, V b) { return _mm256_blendv_ps(b, a, m); }  // m ? a : b
inline V vmax(V a, V b) { return _mm256_max_ps(b, a); }            // std::max(a, b)
inline V vmin(V a, V b) { return _mm256_min_ps(b, a); }            // std::min(a, b)
inline V vabs(V x) { return _mm256_andnot_ps(set1(-0.0f), x); }
inline bool none(V m) { return _mm256_movemask_ps(m) == 0; }
/// The lane mask of the cells set in cells.
inline V lane_mask(unsigned cells) {
  const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  return _mm256_castsi256_ps(
      _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(cells)), bit), bit));
}

/// How many blocks ahead fused8 fetches the rows its blocks stream through; the faces' rows and
/// the cells across, found through a block's own rows, half as many (2 gains the same, 8 less).
constexpr size_t ahead_blocks = 4;

/// p advanced by o bytes fetched into the cache (an asm statement: the compiler drops the
/// prefetch builtin as free of effects).  A fetch never faults, so p may lie past an array's end
/// and is not dereferenced.  The address as a memory operand, so that the compiler folds the
/// base, the scaled row and the offset into the fetch (in a register: an add or two a fetch).
template <bool Write = false>
inline void fetch(const void* p, size_t o) {
  const char* a = reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + o);
  if constexpr (Write)
    asm volatile("prefetchw %0" : : "m"(*a));
  else
    asm volatile("prefetcht0 %0" : : "m"(*a));
}

inline V gather(const float* p, int s) {
  return _mm256_setr_ps(p[0], p[s], p[2 * s], p[3 * s], p[4 * s], p[5 * s], p[6 * s], p[7 * s]);
}

/// Turns eight rows of four into four columns of eight.
inline void transpose8x4(const __m128* row, V* col) {
  const V v0 = _mm256_insertf128_ps(_mm256_castps128_ps256(row[0]), row[4], 1);
  const V v1 = _mm256_insertf128_ps(_mm256_castps128_ps256(row[1]), row[5], 1);
  const V v2 = _mm256_insertf128_ps(_mm256_castps128_ps256(row[2]), row[6], 1);
  const V v3 = _mm256_insertf128_ps(_mm256_castps128_ps256(row[3]), row[7], 1);
  const V t0 = _mm256_unpacklo_ps(v0, v1), t1 = _mm256_unpackhi_ps(v0, v1);
  const V t2 = _mm256_unpacklo_ps(v2, v3), t3 = _mm256_unpackhi_ps(v2, v3);
  col[0] = _mm256_shuffle_ps(t0, t2, 0x44);
  col[1] = _mm256_shuffle_ps(t0, t2, 0xEE);
  col[2] = _mm256_shuffle_ps(t1, t3, 0x44);
  col[3] = _mm256_shuffle_ps(t1, t3, 0xEE);
}

/// The four columns col of the rows row(l) of the eight lanes l.
template <class Row>
[[gnu::always_inline]] inline void columns8(const Row& row, V* col) {
  __m128 r[8];
#pragma GCC unroll 8
  for (int l = 0; l < 8; ++l) r[l] = row(l);
  transpose8x4(r, col);
}

/// Transposes the 8 x 8 matrix of rows v in place.
inline void transpose8(V* v) {
  const V t0 = _mm256_unpacklo_ps(v[0], v[1]), t1 = _mm256_unpackhi_ps(v[0], v[1]);
  const V t2 = _mm256_unpacklo_ps(v[2], v[3]), t3 = _mm256_unpackhi_ps(v[2], v[3]);
  const V t4 = _mm256_unpacklo_ps(v[4], v[5]), t5 = _mm256_unpackhi_ps(v[4], v[5]);
  const V t6 = _mm256_unpacklo_ps(v[6], v[7]), t7 = _mm256_unpackhi_ps(v[6], v[7]);
  const V s0 = _mm256_shuffle_ps(t0, t2, 0x44), s1 = _mm256_shuffle_ps(t0, t2, 0xEE);
  const V s2 = _mm256_shuffle_ps(t1, t3, 0x44), s3 = _mm256_shuffle_ps(t1, t3, 0xEE);
  const V s4 = _mm256_shuffle_ps(t4, t6, 0x44), s5 = _mm256_shuffle_ps(t4, t6, 0xEE);
  const V s6 = _mm256_shuffle_ps(t5, t7, 0x44), s7 = _mm256_shuffle_ps(t5, t7, 0xEE);
  v[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
  v[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
  v[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
  v[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
  v[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
  v[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
  v[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
  v[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

/// The sides of a block: offsets and their unit directions, the same for every limited variable;
/// a direction is worked out when a limiter first needs it.
struct sides {
  int n;
  V r0[max_sides], r1[max_sides], ex[max_sides], ey[max_sides];
  bool have[max_sides] = {};
  void direction(int j) {
    if (have[j]) return;
    const V rl = _mm256_sqrt_ps(add(mul(r0[j], r0[j]), mul(r1[j], r1[j])));
    ex[j] = div(r0[j], rl);
    ey[j] = div(r1[j], rl);
    have[j] = true;
  }
};

/// limit8n's work once a side's test fails.
template <int N>
[[gnu::noinline]] void limit8_sides(V& g0_, V& g1_, V u0, const V* lo, const V* hi_, sides& s, V live, V tiny) {
  // the gradient in registers: a store through a reference may alias the ranges and offsets,
  // which would then be loaded afresh after every side
  V g0 = g0_, g1 = g1_;
  const V zero = _mm256_setzero_ps(), c99 = set1(0.99f), ntiny = sub(zero, tiny);
  V m = zero;
  for (int j = 0; j < N; ++j) m = vmax(m, sub(hi_[j], lo[j]));
#pragma GCC unroll 4
  for (int j = 0; j < N; ++j) {
    const V w = add(add(mul(g0, s.r0[j]), u0), mul(g1, s.r1[j]));
    const V M = hi_[j], L = lo[j];
    const V hi = gt(w, M), act = and_(live, or_(hi, lt(w, L)));
    if (none(act)) continue;
    const V wu = sub(w, u0);
    const V phi = div(mul(c99, sel(hi, sub(M, u0), sub(L, u0))), sel(hi, vmax(wu, tiny), vmin(wu, ntiny)));
    s.direction(j);
    const V ex = s.ex[j], ey = s.ey[j];
    const V a = add(mul(g0, ex), mul(g1, ey));
    const V q = sub(mul(g1, ex), mul(g0, ey));
    const V J = sub(mul(ex, mul(phi, a)), mul(ey, q));
    const V I = add(mul(ey, mul(phi, a)), mul(ex, q));
    // the first of: a component would turn round, J beyond g0, I beyond g1, else (J, I); the
    // first three are worked out only when a lane takes one (never where the sides lie along
    // the axes), and then both quotients, whose tests a branch would guess wrong half the time
    // on triangles (a lane that takes neither keeps its value)
    const V turn = or_(lt(mul(g0, J), zero), lt(mul(g1, I), zero));
    const V overJ = gt(vabs(J), vabs(g0)), overI = gt(vabs(I), vabs(g1));
    if (none(and_(act, or_(turn, or_(overJ, overI))))) {
      g0 = sel(act, J, g0);
      g1 = sel(act, I, g1);
      continue;
    }
    V n0 = sel(overI, div(mul(J, g1), I), J), n1 = sel(overI, g1, I);
    n0 = sel(overJ, g0, n0);
    n1 = sel(overJ, div(mul(I, g0), J), n1);
    n0 = sel(turn, mul(phi, g0), n0);
    n1 = sel(turn, mul(phi, g1), n1);
    g0 = sel(act, n0, g0);
    g1 = sel(act, n1, g1);
  }
  // the second pass, on the ranges widened by tau, seldom takes a side: all its tests first
  const V tau = mul(set1(0.01f), m);
  V any = zero;
  for (int j = 0; j < N; ++j) {
    const V w = add(add(mul(g0, s.r0[j]), u0), mul(g1, s.r1[j]));
    any = or_(any, or_(gt(w, add(hi_[j], tau)), lt(w, sub(lo[j], tau))));
  }
  if (none(and_(live, any))) {
    g0_ = g0, g1_ = g1;
    return;
  }
  for (int j = 0; j < N; ++j) {
    const V w = add(add(mul(g0, s.r0[j]), u0), mul(g1, s.r1[j]));
    const V M = hi_[j], L = lo[j];
    const V hi = gt(w, add(M, tau)), act = and_(live, or_(hi, lt(w, sub(L, tau))));
    if (none(act)) continue;
    const V wu = sub(w, u0);
    const V d = sel(hi, vmax(wu, tiny), vmin(wu, ntiny)), bound = sel(hi, sub(M, u0), sub(L, u0));
    const V n0 = div(mul(mul(g0, c99), bound), d), n1 = div(mul(mul(g1, c99), bound), d);
    g0 = sel(act, n0, g0);
    g1 = sel(act, n1, g1);
  }
  g0_ = g0, g1_ = g1;
}

/// limit8 for N sides.  Most gradients pass every side's test as they come, and then leave as
/// they came (the second pass, on the same values and the ranges widened by tau >= 0, would take
/// no side either): those tests first, the sides' work out of line.
template <int N>
[[gnu::always_inline]] inline void limit8n(V& g0, V& g1, V u0, const V* lo, const V* hi_, sides& s, V live, V tiny) {
  V any = _mm256_setzero_ps();
#pragma GCC unroll 4
  for (int j = 0; j < N; ++j) {
    const V w = add(add(mul(g0, s.r0[j]), u0), mul(g1, s.r1[j]));
    any = or_(any, or_(gt(w, hi_[j]), lt(w, lo[j])));
  }
  if (!none(and_(live, any))) limit8_sides<N>(g0, g1, u0, lo, hi_, s, live, tiny);
}

/// The directional limiter on (g0, g1) with centre value u0 and side ranges [lo, hi], in the
/// lanes of live; the other lanes come out as they may.
[[gnu::always_inline]] inline void limit8(V& g0, V& g1, V u0, const V* lo, const V* hi_, sides& s, V live, V tiny) {
  if (s.n == 4)
    limit8n<4>(g0, g1, u0, lo, hi_, s, live, tiny);
  else
    limit8n<3>(g0, g1, u0, lo, hi_, s, live, tiny);
}

/// The steepest of the side candidates (c0, c1)[j], each limited first, the first of equal ones.
void steepest8(V& g0, V& g1, const V* c0, const V* c1, V u0, const V* lo, const V* hi, sides& s, V live,
               V tiny) {
  V best = set1(-__builtin_inff());
  for (int j = 0; j < s.n; ++j) {
    V x = c0[j], y = c1[j];
    limit8(x, y, u0, lo, hi, s, live, tiny);
    if (j == 0) g0 = x, g1 = y;
    const V mag = _mm256_sqrt_ps(add(mul(x, x), mul(y, y))), steeper = gt(mag, best);
    best = sel(steeper, mag, best);
    g0 = sel(steeper, x, g0);
    g1 = sel(steeper, y, g1);
  }
}

/// The side values of the cells c0 .. c0 + 7 (0-based): their rows of twelve (four sides of
/// three) turned into one column per value.
void load_sides(V* q, const float* Uk, size_t c0) {
  __m128 rest[lanes];
  for (int l = 0; l < lanes; ++l) {
    const float* uk = Uk + (c0 + l) * max_sides * nu;
    q[l] = _mm256_loadu_ps(uk);
    rest[l] = _mm_loadu_ps(uk + 8);
  }
  transpose8(q);
  transpose8x4(rest, q + 8);
}

/// transpose8x4's way back: four columns of eight into eight rows of four.
[[gnu::always_inline]] inline void rows8x4(const V* col, __m128* row) {
  const V t0 = _mm256_unpacklo_ps(col[0], col[1]), t1 = _mm256_unpackhi_ps(col[0], col[1]);
  const V t2 = _mm256_unpacklo_ps(col[2], col[3]), t3 = _mm256_unpackhi_ps(col[2], col[3]);
  // (lanes l and l + 4 of the same vector, l in its low half)
  const V r0 = _mm256_shuffle_ps(t0, t2, 0x44), r1 = _mm256_shuffle_ps(t0, t2, 0xEE);
  const V r2 = _mm256_shuffle_ps(t1, t3, 0x44), r3 = _mm256_shuffle_ps(t1, t3, 0xEE);
  row[0] = _mm256_castps256_ps128(r0), row[4] = _mm256_extractf128_ps(r0, 1);
  row[1] = _mm256_castps256_ps128(r1), row[5] = _mm256_extractf128_ps(r1, 1);
  row[2] = _mm256_castps256_ps128(r2), row[6] = _mm256_extractf128_ps(r2, 1);
  row[3] = _mm256_castps256_ps128(r3), row[7] = _mm256_extractf128_ps(r3, 1);
}

/// load_sides' way back for the lanes set in cells: n sides of three (a triangle's fourth side
/// left as it is), q left as it is.
[[gnu::always_inline]] inline void store_sides(const V* q, float* Uk, size_t c0, int n, unsigned cells) {
  if (cells == 0) return;
  V head[lanes] = {q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]};
  __m128 rest[lanes];
  transpose8(head);
  rows8x4(q + 8, rest);
  float* uk = Uk + c0 * max_sides * nu;
#pragma GCC unroll 8
  for (int l = 0; l < lanes; ++l) {
    if (!(cells >> l & 1u)) continue;
    _mm256_storeu_ps(uk + l * max_sides * nu, head[l]);
    if (n == 4)
      _mm_storeu_ps(uk + l * max_sides * nu + 8, rest[l]);
    else
      _mm_store_ss(uk + l * max_sides * nu + 8, rest[l]);
  }
}

/// Each side's face row (0-based) of the cells c0 .. c0 + 7 (0-based), from their rows of four
/// faces; the lanes not set in cells take row 0.
[[gnu::always_inline]] inline void face_rows(int32_t (*fr)[lanes], const int32_t* faces, size_t c0, int n,
                                             unsigned cells) {
  const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  const __m256i taken = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(cells)), bit), bit);
  __m128 rf[lanes];
  for (int l = 0; l < lanes; ++l)
    rf[l] = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(faces + (c0 + l) * max_sides)));
  V cf[4];
  transpose8x4(rf, cf);
#pragma GCC unroll 4
  for (int j = 0; j < n; ++j)
    _mm256_store_si256(reinterpret_cast<__m256i*>(fr[j]),
                       _mm256_and_si256(_mm256_sub_epi32(_mm256_castps_si256(cf[j]), _mm256_set1_epi32(1)), taken));
}

/// What the reconstruction of a block reads and leaves that the column pass and the half step
/// take next (recon_column_half8), or what the column pass loads for itself (columns8).
struct kept8 {
  V h, u1, u2, zb, vx, vy;  // the cells' depth and momentum, bed, velocity
  V fs[max_sides], hN[max_sides], etaN[max_sides];  // face signs, far depths and levels
  V perched, flat;  // a bed above a far level, a depth contrast (fvrecon_arith::depth_contrast)
  V q[12];          // the side values, one column per value
  V g[2 * nu];      // the gradients of the level and the momentum (x, y each)
  alignas(32) int32_t fr[max_sides][lanes];  // each side's face row
};

/// The gradients g (the level's, then the momentum's, x and y each, one column per value) of
/// the cells c0 .. c0 + 7 (0-based) set in cells into their rows of six in gradU.
void store_gradients(float* gradU, size_t c0, unsigned cells, const V* g) {
  if (cells == 0) return;
  __m128 head[lanes];
  rows8x4(g, head);
  // the momentum's y gradients: (x, y) of lanes 0, 1, 4, 5 in t0, of 2, 3, 6, 7 in t1
  const V t0 = _mm256_unpacklo_ps(g[4], g[5]), t1 = _mm256_unpackhi_ps(g[4], g[5]);
  for (int l = 0; l < lanes; ++l) {
    if (!(cells >> l & 1u)) continue;
    float* gt = gradU + (c0 + l) * 2 * nu;
    _mm_storeu_ps(gt, head[l]);
    const V tl = (l & 2) ? t1 : t0;
    const __m128 t4 = l < 4 ? _mm256_castps256_ps128(tl) : _mm256_extractf128_ps(tl, 1);
    if (l & 1)
      _mm_storeh_pi(reinterpret_cast<__m64*>(gt + 4), t4);
    else
      _mm_storel_pi(reinterpret_cast<__m64*>(gt + 4), t4);
  }
}

/// The three columns c of eight contiguous rows of three from p (24 floats, nothing read
/// beyond): three loads, each column's lanes blended from them and put in order.
inline void columns3(const float* p, V* c) {
  const V v0 = _mm256_loadu_ps(p), v1 = _mm256_loadu_ps(p + 8), v2 = _mm256_loadu_ps(p + 16);
  // column k's lanes: the rows' values 3 l + k, at positions k, k + 3, k + 6 of v0, then v1, v2
  const V a = _mm256_blend_ps(_mm256_blend_ps(v0, v1, 0x92), v2, 0x24);
  const V b = _mm256_blend_ps(_mm256_blend_ps(v0, v1, 0x24), v2, 0x49);
  const V d = _mm256_blend_ps(_mm256_blend_ps(v0, v1, 0x49), v2, 0x92);
  c[0] = _mm256_permutevar8x32_ps(a, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
  c[1] = _mm256_permutevar8x32_ps(b, _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6));
  c[2] = _mm256_permutevar8x32_ps(d, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
}

/// A row of three from p (a cell's or a vertex's values), the fourth 0; nothing read beyond.
inline __m128 row3(const float* p) { return _mm_maskload_ps(p, _mm_setr_epi32(-1, -1, -1, 0)); }

/// A row of three from p as lanes 1 to 3 of a plain load that starts one float before it (lane 0
/// that float): for a row that is not its array's first, without the masked load's mask and
/// wait, and its load folds into the insert of a transposition.
inline __m128 row3_back(const float* p) { return _mm_loadu_ps(p - 1); }

/// The byte offsets of the eight float offsets x, as 64-bit values into o (so that a lane's
/// address is one load and an add).
inline void byte_offsets(__m256i x, int64_t* o) {
  _mm256_store_si256(reinterpret_cast<__m256i*>(o), _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(x)), 2));
  _mm256_store_si256(reinterpret_cast<__m256i*>(o + 4),
                     _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm256_extracti128_si256(x, 1)), 2));
}

/// p advanced by o bytes.
inline const float* at(const float* p, int64_t o) {
  return reinterpret_cast<const float*>(reinterpret_cast<const char*>(p) + o);
}

/// Eight rows of three one after the other from p, one column per value: three loads of the 24
/// values, each column's blended from the three and put in order (12 operations, against eight
/// row loads and a transpose's 12).
inline void rows3(const float* p, V* col) {
  const V a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8), c = _mm256_loadu_ps(p + 16);
  // the values of row l at 3 l, 3 l + 1, 3 l + 2: lane k of each blend holds a row's value from
  // a, b or c by k's place, the permutation puts row l at lane l
  col[0] = _mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(a, b, 0x92), c, 0x24),
                                    _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
  col[1] = _mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(a, b, 0x24), c, 0x49),
                                    _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6));
  col[2] = _mm256_permutevar8x32_ps(_mm256_blend_ps(_mm256_blend_ps(a, b, 0x49), c, 0x92),
                                    _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
}

/// Eight rows of four from p + 4 l (lane l), one column per value.
inline void rows4(const float* p, V* col) {
  __m128 r[lanes];
  for (int l = 0; l < lanes; ++l) r[l] = _mm_loadu_ps(p + max_sides * static_cast<size_t>(l));
  transpose8x4(r, col);
}

/// A block's own depth and momentum, and the velocity the face pass gives its own side of every
/// face (fvface_mod::primitive_state: m / h above the floor, else 0).
struct own8 {
  V h, m1, m2, v1, v2;
};

/// The states of one side of a block's cells, as columns: the far side's (the cell across, or a
/// wall's image) depth, momentum, level and velocity, and the cell's own side's level, velocity
/// and momentum.
struct side8 {
  V h, m1, m2, eta, v1, v2;
  V oeta, ov1, ov2, om1, om2;
};

/// The face pass's states of a side of the block, with the own side's where own.  The face pass
/// copies them from the faces' cells, so with the cells' arrays given they are worked out from
/// those (the same operations on the same values, so the same bits): the own side from the
/// block's state o and the side's bed, the far one from the cell across, instead of read from
/// four face arrays; a face with a side of no cell (a wall's image) or not active at the face
/// pass (its primitive states are an earlier pass's) is read from the face arrays.  fr: the
/// side's face rows; right: the far side is the face's right one; far: the row of the cell across
/// in U (0 for none), across: there is one.
[[gnu::always_inline]] inline void face_states(const fvcell_mod::recon8_arrays& a, const int32_t* fr, V right,
                                               const int32_t* far, V across, const own8& o, bool own, bool back,
                                               side8& s) {
  unsigned stored = 0xFFu;
  if (a.adj != nullptr) {
    const __m256i f = _mm256_load_si256(reinterpret_cast<const __m256i*>(fr));
    // (back: no row is U's first, so each is read as the four floats that end with it)
    __m128 q[lanes];
    if (back) {
#pragma GCC unroll 8
      for (int l = 0; l < lanes; ++l) q[l] = row3_back(a.U + far[l]);
    } else {
#pragma GCC unroll 8
      for (int l = 0; l < lanes; ++l) q[l] = row3(a.U + far[l]);
    }
    // the faces' status gathered (eight scalar loads with inserts gained nothing, with shifts
    // and ors into the mask only on squares, at a loss on triangles)
    const __m256i st = _mm256_i32gather_epi32(a.fstat, f, 4);
    const unsigned active = static_cast<unsigned>(_mm256_movemask_ps(
        _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(st, _mm256_set1_epi32(1)), _mm256_set1_epi32(1)))));
    stored = ~(static_cast<unsigned>(_mm256_movemask_ps(across)) & active) & 0xFFu;
    V F[4], T[4];
    transpose8x4(q, T);
#pragma GCC unroll 3
    for (int m = 0; m < nu; ++m) F[m] = back ? T[m + 1] : T[m];
    // each face's two side beds in one 8-byte load, the lane's own and far ones picked after
    V z0, z1;
    {
      __m128 p[lanes];
#pragma GCC unroll 8
      for (int l = 0; l < lanes; ++l)
        p[l] = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(a.fzb + 2 * static_cast<size_t>(fr[l]))));
      const V lo = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_movelh_ps(p[0], p[1])), _mm_movelh_ps(p[4], p[5]), 1);
      const V hi = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_movelh_ps(p[2], p[3])), _mm_movelh_ps(p[6], p[7]), 1);
      z0 = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
      z1 = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    }
    F[3] = sel(right, z1, z0);
    const V floor = set1(a.hprim);
    const V wet = gt(F[0], floor);
    s.h = F[0];
    s.m1 = F[1];
    s.m2 = F[2];
    s.eta = add(F[0], F[3]);
    s.v1 = and_(wet, div(F[1], F[0]));
    s.v2 = and_(wet, div(F[2], F[0]));
    if (own) {
      const V zo = sel(right, z0, z1);
      s.oeta = add(o.h, zo);
      s.ov1 = o.v1;
      s.ov2 = o.v2;
      s.om1 = o.m1;
      s.om2 = o.m2;
    }
    if (stored == 0) return;
  }
  __m128 pl[lanes], pr[lanes], mm[lanes];
  for (int l = 0; l < lanes; ++l) {
    const size_t f = static_cast<size_t>(fr[l]);
    const float *ulp = a.ULp + f * nu, *urp = a.URp + f * nu, *ul = a.UL + f * nu, *ur = a.UR + f * nu;
    pl[l] = _mm_setr_ps(ulp[0], ulp[1], ulp[2], ul[0]);
    pr[l] = _mm_setr_ps(urp[0], urp[1], urp[2], ur[0]);
    mm[l] = _mm_setr_ps(ul[1], ul[2], ur[1], ur[2]);
  }
  V L[4], R[4], M[4];
  transpose8x4(pl, L);
  transpose8x4(pr, R);
  transpose8x4(mm, M);
  const bool all = a.adj == nullptr;
  const V keep = all ? _mm256_setzero_ps() : lane_mask(stored);
  const auto take = [&](V& x, V from) { x = all ? from : sel(keep, from, x); };
  take(s.h, sel(right, R[3], L[3]));
  take(s.m1, sel(right, M[2], M[0]));
  take(s.m2, sel(right, M[3], M[1]));
  take(s.eta, sel(right, R[0], L[0]));
  take(s.v1, sel(right, R[1], L[1]));
  take(s.v2, sel(right, R[2], L[2]));
  if (!own) return;
  take(s.oeta, sel(right, L[0], R[0]));
  take(s.ov1, sel(right, L[1], R[1]));
  take(s.ov2, sel(right, L[2], R[2]));
  take(s.om1, sel(right, M[0], M[2]));
  take(s.om2, sel(right, M[1], M[3]));
}

/// A block's vertex rows by corner: the level and velocity (nodeUprim) and the momentum (nodeU)
/// at each of the cells' n corners, one column per value, and for each side whether its face
/// runs against the cells' order (from corner j + 1 to corner j).  Two sides meet at a corner, so
/// this reads each vertex's rows once where the faces' vertices would read them twice.  False,
/// with nothing read, where a cell set in cells has a face whose vertices are not its side's.
struct corners8 {
  V up[max_sides][4], u[max_sides][4];
  V turn[max_sides];
};

/// t: the cells' side bits (recon8_arrays::ways), a lane a cell.
[[gnu::always_inline]] inline bool corner_rows(const fvcell_mod::recon8_arrays& a, __m256i t, size_t c0, int n,
                                               unsigned cells, corners8& c) {
  if ((static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(t))) & cells) != 0) return false;
  // (the sign bit is a blend's mask)
  for (int j = 0; j < n; ++j) c.turn[j] = _mm256_castsi256_ps(_mm256_slli_epi32(t, 31 - j));
  const __m256i taken = _mm256_castps_si256(lane_mask(cells)), one = _mm256_set1_epi32(1);
  V kv[4];
  rows4(reinterpret_cast<const float*>(a.corners + c0 * max_sides), kv);
  // (a lane not taken reads vertex 2: a triangle's fourth corner is none); where no corner is
  // vertex 1, every row is read by a plain load from the float before it
  __m256i r[max_sides], first = _mm256_setzero_si256();
  for (int k = 0; k < n; ++k) {
    r[k] = _mm256_blendv_epi8(one, _mm256_sub_epi32(_mm256_castps_si256(kv[k]), one), taken);
    first = _mm256_or_si256(first, _mm256_cmpeq_epi32(r[k], _mm256_setzero_si256()));
  }
  const bool back = _mm256_testz_si256(first, first);
  for (int k = 0; k < n; ++k) {
    alignas(32) int64_t o[lanes];
    byte_offsets(_mm256_add_epi32(_mm256_add_epi32(r[k], r[k]), r[k]), o);
    if (back) {
      V t[4];
      columns8([&](int l) { return row3_back(at(a.nodeUprim, o[l])); }, t);
#pragma GCC unroll 3
      for (int m = 0; m < nu; ++m) c.up[k][m] = t[m + 1];
      columns8([&](int l) { return row3_back(at(a.nodeU, o[l])); }, t);
#pragma GCC unroll 3
      for (int m = 0; m < nu; ++m) c.u[k][m] = t[m + 1];
    } else {
      columns8([&](int l) { return row3(at(a.nodeUprim, o[l])); }, c.up[k]);
      columns8([&](int l) { return row3(at(a.nodeU, o[l])); }, c.u[k]);
    }
  }
  return true;
}

/// The eight-cell reconstruction, LCD or MLG; with Keep its side values, its gradients and what
/// the column pass reads go into *k instead of Uk and gradU.
template <bool Mlg, bool Keep, int N>
unsigned reconstruct8n(const fvcell_mod::recon8_arrays& a, int32_t i0, unsigned cells, kept8* k) {
  constexpr int n = N;
  const size_t c0 = static_cast<size_t>(i0 - 1);
  const V zero = _mm256_setzero_ps();
  V uc3[nu];
  rows3(a.U + c0 * nu, uc3);
  const V h = uc3[0], u1 = uc3[1], u2 = uc3[2];
  const V zb = _mm256_loadu_ps(a.Zb + c0);

  // every side's far state and face gradients (of the level, the velocity and the momentum)
  // with the depth-contrast and perched tests
  V contrast = zero, perched = zero, stepped = zero;
  const bool nohead = a.bed_slope;
  V fg[2 * nu][max_sides], fm[2 * nu - 2][max_sides];
  const V twog = set1(2.0f * a.g), gv = set1(a.g);
  alignas(32) int32_t own_rows[Keep ? 1 : max_sides][lanes];
  int32_t(*fr)[lanes] = Keep ? k->fr : own_rows;
  face_rows(fr, a.faces, c0, n, cells);
  // the face signs, one column per side: 1 or -1 by the cells' bits (a faced side's sign)
  V fsv[max_sides];
  __m256i ways = _mm256_setzero_si256();
  if (a.ways != nullptr) {
    ways = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a.ways + c0)));
    const __m256i sign = _mm256_castps_si256(set1(-0.0f)), one = _mm256_castps_si256(set1(1.0f));
    for (int j = 0; j < n; ++j)
      fsv[j] = _mm256_castsi256_ps(_mm256_or_si256(one, _mm256_and_si256(_mm256_slli_epi32(ways, 27 - j), sign)));
  } else {
    rows4(a.Fsign + c0 * max_sides, fsv);
  }
  // the face gradients worked out here read the own side's state too
  const bool own = a.fgrad == nullptr;
  own8 o{.h = h, .m1 = u1, .m2 = u2, .v1 = zero, .v2 = zero};
  // the cells across: their rows in U (0 for none), and whether there is one
  alignas(32) int32_t far[max_sides][lanes];
  V across[max_sides];
  // The cell's primitive state as fvcell_calc_uprim left it from this state (the level zb + h,
  // the velocity m / h above its floor, the face pass's own side's): the same operations on the
  // same values, so the same bits, and twelve bytes a cell not read.  Worked out before the
  // sides, so that each side's ranges are formed as its values come (held in registers, not
  // kept for a later loop).
  const V up0 = add(zb, h);
  {
    const V wet = gt(h, set1(a.hprim));
    o.v1 = and_(wet, div(u1, h));
    o.v2 = and_(wet, div(u2, h));
  }
  const V vx = o.v1, vy = o.v2;
  const V head0 = add(up0, div(add(mul(vx, vx), mul(vy, vy)), twog));
  // every side's range (fvrecon_arith::side_range): of the head the cell's and the far one, of
  // the level and the momentum with the face's vertices too
  V headLo[max_sides], headHi[max_sides], etaLo[max_sides], etaHi[max_sides];
  V bxLo[max_sides], bxHi[max_sides], byLo[max_sides], byHi[max_sides];
  // (no cell across is the first cell, nor none: the far rows are read from the float before)
  bool far_back = false;
  if (a.adj != nullptr) {
    V ac[max_sides];
    rows4(reinterpret_cast<const float*>(a.adj + c0 * max_sides), ac);
    const __m256i one = _mm256_set1_epi32(1);
    __m256i later = _mm256_set1_epi32(-1);
    for (int j = 0; j < n; ++j) {
      const __m256i c = _mm256_castps_si256(ac[j]);
      later = _mm256_and_si256(later, _mm256_cmpgt_epi32(c, one));
      const __m256i there = _mm256_cmpgt_epi32(c, _mm256_setzero_si256());
      const __m256i row = _mm256_and_si256(there, _mm256_sub_epi32(c, one));
      _mm256_store_si256(reinterpret_cast<__m256i*>(far[j]), _mm256_add_epi32(_mm256_add_epi32(row, row), row));
      across[j] = _mm256_castsi256_ps(there);
    }
    far_back = _mm256_movemask_epi8(later) == -1;
  } else {
    for (int j = 0; j < n; ++j) across[j] = zero;  // (unread: every face's states are the stored ones)
  }
  if (!Keep && a.ways != nullptr) {
    // (the corner rows of a later block: beside the twenty streams of a block the hardware's
    // prefetch leaves these two waiting; the fused pass fetches them with the cells' rows)
    const size_t ahead = c0 + ahead_blocks * lanes;
    fetch(a.corners, ahead * max_sides * sizeof(int32_t));
    fetch(a.corners, ahead * max_sides * sizeof(int32_t) + 64);
    fetch(a.ways, ahead * sizeof(int16_t));
  }
  corners8 cn;
  const bool by_corner = a.ways != nullptr && corner_rows(a, ways, c0, n, cells, cn);
  for (int j = 0; j < n; ++j) {
    // the far side: the right one where the cell is the face's left cell
    const V fsj = fsv[j];
    const V right = gt(fsj, zero);
    side8 st{};  // the own side's values are read only where set; zero for the compiler's sake
    face_states(a, fr[j], right, far[j], across[j], o, own, far_back, st);
    // the level and velocity, and the momentum, at the face's two vertices (its first ca and
    // na), one column per value
    V ca[4], cb[4], na[4], nb[4];
    if (by_corner) {
      const int j1 = j + 1 < n ? j + 1 : 0;
      const V t = cn.turn[j];
#pragma GCC unroll 3
      for (int m = 0; m < nu; ++m) {
        ca[m] = sel(t, cn.up[j1][m], cn.up[j][m]);
        cb[m] = sel(t, cn.up[j][m], cn.up[j1][m]);
      }
#pragma GCC unroll 2
      for (int m = 1; m < nu; ++m) {
        na[m] = sel(t, cn.u[j1][m], cn.u[j][m]);
        nb[m] = sel(t, cn.u[j][m], cn.u[j1][m]);
      }
    } else {
      // the vertices' rows in the vertex arrays (byte offsets), worked out in vector registers
      alignas(32) int64_t va[lanes], vb[lanes];
      V cv[4];
      columns8([&](int l) {
        return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(a.vert + 2 * static_cast<size_t>(fr[j][l]))));
      }, cv);
      const auto offsets = [](V v, int64_t* o) {
        const __m256i r = _mm256_sub_epi32(_mm256_castps_si256(v), _mm256_set1_epi32(1));
        byte_offsets(_mm256_add_epi32(_mm256_add_epi32(r, r), r), o);
      };
      offsets(cv[0], va);
      offsets(cv[1], vb);
      // one row a lane and array turned into columns before the next (so that the rows stay in
      // registers)
      columns8([&](int l) { return row3(at(a.nodeUprim, va[l])); }, ca);
      columns8([&](int l) { return row3(at(a.nodeUprim, vb[l])); }, cb);
      columns8([&](int l) { return row3(at(a.nodeU, va[l])); }, na);
      columns8([&](int l) { return row3(at(a.nodeU, vb[l])); }, nb);
    }
    etaLo[j] = vmin(vmin(up0, st.eta), vmin(ca[0], cb[0]));
    etaHi[j] = vmax(vmax(up0, st.eta), vmax(ca[0], cb[0]));
    bxLo[j] = vmin(vmin(u1, st.m1), vmin(na[1], nb[1]));
    bxHi[j] = vmax(vmax(u1, st.m1), vmax(na[1], nb[1]));
    byLo[j] = vmin(vmin(u2, st.m2), vmin(na[2], nb[2]));
    byHi[j] = vmax(vmax(u2, st.m2), vmax(na[2], nb[2]));
    if (!own) {
      // the stored face gradients: level and velocity, momentum
      __m128 gp[lanes], gc[lanes], gm[lanes];
      for (int l = 0; l < lanes; ++l) {
        const size_t f = static_cast<size_t>(fr[j][l]);
        gp[l] = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(a.fgradp + f * 2 * nu));
        gc[l] = _mm_loadu_ps(a.fgradp + f * 2 * nu + 2);
        gm[l] = _mm_loadu_ps(a.fgrad + f * 2 * nu + 2);
      }
      V cp[4], cc[4], cg[4];
      transpose8x4(gp, cp);
      transpose8x4(gc, cc);
      transpose8x4(gm, cg);
      fg[0][j] = cp[0];
      fg[1][j] = cp[1];
      for (int k = 2; k < 2 * nu; ++k) fg[k][j] = cc[k - 2];
      for (int k = 0; k < 2 * nu - 2; ++k) fm[k][j] = cg[k];
    } else {
      // worked out as the face pass would store them: x = w1 d + w2 e, y = w3 d + w4 e from the
      // jump d across the face, right less left (primitive; the momentum's conserved), and the
      // difference e along it
      V w[4];
      columns8([&](int l) { return _mm_loadu_ps(a.fwts + 4 * static_cast<size_t>(fr[j][l])); }, w);
      const auto jump = [&](V far, V mine) { return sub(sel(right, far, mine), sel(right, mine, far)); };
      const V dp[nu] = {jump(st.eta, st.oeta), jump(st.v1, st.ov1), jump(st.v2, st.ov2)};
#pragma GCC unroll 3
      for (int m = 0; m < nu; ++m) {
        const V d = dp[m], e = sub(cb[m], ca[m]);
        fg[2 * m][j] = add(mul(w[0], d), mul(w[1], e));
        fg[2 * m + 1][j] = add(mul(w[2], d), mul(w[3], e));
      }
      const V d1 = jump(st.m1, st.om1), e1 = sub(nb[1], na[1]);
      fm[0][j] = add(mul(w[0], d1), mul(w[1], e1));
      fm[1][j] = add(mul(w[2], d1), mul(w[3], e1));
      const V d2 = jump(st.m2, st.om2), e2 = sub(nb[2], na[2]);
      fm[2][j] = add(mul(w[0], d2), mul(w[1], e2));
      fm[3][j] = add(mul(w[2], d2), mul(w[3], e2));
    }
    const V hn = st.h, etaN = st.eta;
    const V headN = add(etaN, div(add(mul(st.v1, st.v1), mul(st.v2, st.v2)), twog));  // fvrecon_arith::head
    headLo[j] = vmin(head0, headN);
    headHi[j] = vmax(head0, headN);
    contrast = or_(contrast, lt(vmin(h, hn), mul(set1(0.5f), vabs(sub(h, hn)))));
    perched = or_(perched, gt(zb, etaN));
    {
      // fvrecon_arith::bed_step
      const V zn = sub(etaN, hn);
      if (!nohead) stepped = or_(stepped, gt(vabs(sub(zn, zb)), mul(set1(9.5367432e-7f), add(vabs(zn), vabs(zb)))));
    }
    if constexpr (Keep) {
      k->fs[j] = fsj;
      k->hN[j] = hn;
      k->etaN[j] = etaN;
    }
  }
  const unsigned done = cells & ~static_cast<unsigned>(_mm256_movemask_ps(perched));
  if (done == 0) return 0;
  const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  const V live = _mm256_castsi256_ps(
      _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(done)), bit), bit));

  // the offsets: eight cells' rows of (x, y) per side, turned into one column per side and axis
  sides s;
  s.n = n;
  V rc[lanes];
  for (int l = 0; l < lanes; ++l) rc[l] = _mm256_loadu_ps(a.r + (c0 + l) * max_sides * 2);
  transpose8(rc);
  for (int j = 0; j < n; ++j) {
    s.r0[j] = rc[2 * j];
    s.r1[j] = rc[2 * j + 1];
  }

  const V tiny = set1(a.tiny);
  const V a_eta = _mm256_andnot_ps(contrast, set1(a.alpha_eta));
  const V a_mom = _mm256_andnot_ps(contrast, set1(a.alpha_mom));
  // the momentum's raw gradient from a velocity gradient (x, y), a momentum gradient (mx, my)
  // and the velocity v: (mx, my) + share (h (x, y) + v (level gradient) - (mx, my)), the level's
  // limited and scaled, share the Froude number up to 1 (fvrecon_arith::momentum_gradient)
  const V share = vmin(set1(1.0f), _mm256_sqrt_ps(div(add(mul(vx, vx), mul(vy, vy)), mul(set1(a.g), h))));
  V ge0 = zero, ge1 = zero, gx0 = zero, gx1 = zero, gy0 = zero, gy1 = zero, gE0 = zero, gE1 = zero;
  // fvrecon_arith::head_gradient
  const auto head_gradient = [&](V& x, V& y, V e0, V e1, V ux, V uy, V wx, V wy) {
    x = add(e0, div(add(mul(vx, ux), mul(vy, wx)), gv));
    y = add(e1, div(add(mul(vx, uy), mul(vy, wy)), gv));
  };
  const V blend = nohead ? zero : share;
  const auto momentum = [&](V& x, V& y, V mx, V my, V v) {
    x = add(mx, mul(blend, sub(add(mul(h, x), mul(v, ge0)), mx)));
    y = add(my, mul(blend, sub(add(mul(h, y), mul(v, ge1)), my)));
  };
  if constexpr (Mlg) {
    // every side's face gradient limited on its own, the steepest kept
    {
      V fe0[max_sides] = {}, fe1[max_sides] = {};  // only the first n are read
      for (int j = 0; j < n; ++j) head_gradient(fe0[j], fe1[j], fg[0][j], fg[1][j], fg[2][j], fg[3][j], fg[4][j], fg[5][j]);
      steepest8(gE0, gE1, fe0, fe1, head0, headLo, headHi, s, live, tiny);
    }
    steepest8(ge0, ge1, fg[0], fg[1], up0, etaLo, etaHi, s, live, tiny);
    ge0 = mul(a_eta, ge0);
    ge1 = mul(a_eta, ge1);
    for (int j = 0; j < n; ++j) {
      momentum(fg[2][j], fg[3][j], fm[0][j], fm[1][j], vx);
      momentum(fg[4][j], fg[5][j], fm[2][j], fm[3][j], vy);
    }
    steepest8(gx0, gx1, fg[2], fg[3], u1, bxLo, bxHi, s, live, tiny);
    steepest8(gy0, gy1, fg[4], fg[5], u2, byLo, byHi, s, live, tiny);
  } else {
    // the side-weighted sums of the face gradients, limited
    V mx0 = zero, mx1 = zero, my0 = zero, my1 = zero, wv[max_sides];
    rows4(a.grad_wts + c0 * max_sides, wv);
    for (int j = 0; j < n; ++j) {
      const V w = wv[j];
      ge0 = add(ge0, mul(w, fg[0][j]));
      ge1 = add(ge1, mul(w, fg[1][j]));
      gx0 = add(gx0, mul(w, fg[2][j]));
      gx1 = add(gx1, mul(w, fg[3][j]));
      gy0 = add(gy0, mul(w, fg[4][j]));
      gy1 = add(gy1, mul(w, fg[5][j]));
      mx0 = add(mx0, mul(w, fm[0][j]));
      mx1 = add(mx1, mul(w, fm[1][j]));
      my0 = add(my0, mul(w, fm[2][j]));
      my1 = add(my1, mul(w, fm[3][j]));
    }
    // the head's gradient is limited only where it is read (the side level gradient's lanes,
    // none where the cells take the bed's slope): the limiter reads nothing the others change
    head_gradient(gE0, gE1, ge0, ge1, gx0, gx1, gy0, gy1);
    limit8(ge0, ge1, up0, etaLo, etaHi, s, live, tiny);
    ge0 = mul(a_eta, ge0);
    ge1 = mul(a_eta, ge1);
    momentum(gx0, gx1, mx0, mx1, vx);
    momentum(gy0, gy1, my0, my1, vy);
    limit8(gx0, gx1, u1, bxLo, bxHi, s, live, tiny);
    limit8(gy0, gy1, u2, byLo, byHi, s, live, tiny);
  }
  // fvrecon_arith::momentum_factor
  const V f_mom = n == 3 ? mul(a_mom, vmin(set1(1.0f), div(share, set1(a.slow_froude)))) : a_mom;
  const V qx0 = mul(f_mom, gx0), qx1 = mul(f_mom, gx1), qy0 = mul(f_mom, gy0), qy1 = mul(f_mom, gy1);
  {
    // fvrecon_arith::side_level_gradient: the depths from the head where a neighbour's bed steps,
    // the water is not slow, a_eta is not 0 and the flow is not near critical
    const V fr2 = div(add(mul(vx, vx), mul(vy, vy)), mul(gv, h)), den = sub(set1(1.0f), fr2);
    const V keep = or_(lt(fr2, set1(1.0e-4f)), eq(a_eta, zero));
    const V use = and_(and_(live, stepped), _mm256_andnot_ps(keep, gt(vabs(den), set1(0.05f))));
    if (!none(use)) {
      if constexpr (!Mlg) limit8(gE0, gE1, head0, headLo, headHi, s, live, tiny);
      const V gh2 = mul(mul(gv, h), h);
      V d0 = div(sub(gE0, div(add(mul(u1, qx0), mul(u2, qy0)), gh2)), den);
      V d1 = div(sub(gE1, div(add(mul(u1, qx1), mul(u2, qy1)), gh2)), den);
      limit8(d0, d1, up0, etaLo, etaHi, s, use, tiny);
      const V w = vmin(set1(1.0f), div(sub(vabs(den), set1(0.05f)), set1(0.05f)));
      ge0 = sel(use, add(ge0, mul(w, sub(mul(a_eta, d0), ge0))), ge0);
      ge1 = sel(use, add(ge1, mul(w, sub(mul(a_eta, d1), ge1))), ge1);
    }
  }
  const V g[nu][2] = {{ge0, ge1}, {qx0, qx1}, {qy0, qy1}};
  const V uc[nu] = {h, u1, u2};

  // out as rows: gradU (x, y per variable) and Uk (variables per side), a cell a row (with
  // Keep the caller stores the gradients)
  const V gr[2 * nu] = {g[0][0], g[0][1], g[1][0], g[1][1], g[2][0], g[2][1]};
  V own_q[Keep ? 1 : 12];
  V* q = Keep ? k->q : own_q;
#pragma GCC unroll 4
  for (int j = 0; j < max_sides; ++j)
#pragma GCC unroll 3
    for (int k = 0; k < nu; ++k)
      q[j * nu + k] = j < n ? add(add(uc[k], mul(s.r0[j], g[k][0])), mul(s.r1[j], g[k][1])) : zero;
  if constexpr (!Keep) store_gradients(a.gradU, c0, done, gr);
  if constexpr (Keep) {
    k->h = h, k->u1 = u1, k->u2 = u2, k->zb = zb, k->vx = vx, k->vy = vy;
    k->perched = perched, k->flat = contrast;
    for (int m = 0; m < nu; ++m) k->g[2 * m] = g[m][0], k->g[2 * m + 1] = g[m][1];
    return done;
  }
  // sides 1 to 4 (a triangle's fourth left as it is)
  store_sides(q, a.Uk, c0, n, done);
  return done;
}

/// reconstruct8n for the blocks' side count n (3 or 4), whose loops over the sides then unroll.
template <bool Mlg>
unsigned reconstruct8(const fvcell_mod::recon8_arrays& a, int32_t i0, int32_t n, unsigned cells) {
  return n == 4 ? reconstruct8n<Mlg, false, 4>(a, i0, cells, nullptr)
                : reconstruct8n<Mlg, false, 3>(a, i0, cells, nullptr);
}

/// The column pass's results of a block that the half step reads next: the side offsets, the
/// slope's gradient, whether a side bed was held at its side level.
struct column8_out {
  V o[max_sides], grx, gry, capped;
};

/// bed_slope_pass::column's operations lane by lane for columns that are no film, not perched
/// (so no sheet: its share is 0) and not held at first order, on a block's values in k (its side
/// values k.q, changed here in every lane): returns the cells it took, which it hands to
/// before(taken) first, while k.q still holds the side values it started from.
template <class Before>
unsigned column_lanes(const fvcell_mod::column8_arrays& a, size_t c0, int32_t n, unsigned cells, kept8& k,
                      column8_out& out, const Before& before) {
  const V zero = _mm256_setzero_ps();
  const V h = k.h;
  // the side beds: rows of four per column, one column per side
  V bed[4];
  {
    __m128 rb[lanes];
    for (int l = 0; l < lanes; ++l) rb[l] = _mm_loadu_ps(a.side_bed + (c0 + l) * max_sides);
    transpose8x4(rb, bed);
  }
  // each side's face: its normal, length and step, rows of four per column turned into columns
  V nx[max_sides], ny[max_sides], len[max_sides];
  V stepped = zero, lo = zero, hi = zero;
  for (int j = 0; j < n; ++j) {
    __m128 rf[lanes];
#pragma GCC unroll 8
    for (int l = 0; l < lanes; ++l) {
      const size_t f = static_cast<size_t>(k.fr[j][l]);
      const __m128 nf = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(a.normal + 2 * f)));
      rf[l] = _mm_insert_ps(_mm_insert_ps(nf, _mm_load_ss(a.L + f), 0x20), _mm_load_ss(a.dZb + f), 0x30);
    }
    V cf[4];
    transpose8x4(rf, cf);
    nx[j] = cf[0], ny[j] = cf[1], len[j] = cf[2];
    const V dz = cf[3];
    lo = vmin(lo, bed[j]);
    hi = vmax(hi, bed[j]);
    stepped = or_(stepped, _mm256_cmp_ps(dz, zero, _CMP_NEQ_UQ));
  }
  const V held = and_(and_(eq(hi, zero), eq(lo, zero)), stepped);
  const unsigned done = cells & ~static_cast<unsigned>(_mm256_movemask_ps(or_(k.perched, held)));
  before(done);
  if (done == 0) return 0;
  const V keep = mul(set1(a.side_keep), h);
  const V rise = sub(hi, lo), h2 = mul(set1(2.0f), h);
  // (the root and the sides' quotients only where a lane takes them: most blocks' none)
  const V low = lt(h2, rise);
  const V edge = none(low) ? set1(__builtin_inff()) : sel(low, _mm256_sqrt_ps(mul(h2, rise)), set1(__builtin_inff()));
  const V sheet = zero;
  V* q = k.q;
  const V flat = k.flat;
  const bool scaled = !none(flat);
  V capped = zero, gx = zero, gy = zero;
  for (int j = 0; j < max_sides; ++j) out.o[j] = zero;
  for (int j = 0; j < n; ++j) {
    const V h0 = q[nu * j];
    const V b = bed[j];
    capped = or_(capped, gt(b, sub(h0, keep)));
    const V lift = mul(sheet, b);
    const V m = vmax(vmin(sub(b, lift), sub(h0, keep)), sub(h0, vmax(edge, h0)));
    out.o[j] = add(m, lift);
    const V h1 = vmax(sub(h0, m), zero);
    q[nu * j] = h1;
    if (scaled) {
      const V r = sel(gt(h0, zero), div(h1, h0), zero);
      q[nu * j + 1] = sel(flat, mul(q[nu * j + 1], r), q[nu * j + 1]);
      q[nu * j + 2] = sel(flat, mul(q[nu * j + 2], r), q[nu * j + 2]);
    }
    const V sj = mul(mul(k.fs[j], len[j]), out.o[j]);
    gx = add(gx, mul(sj, nx[j]));
    gy = add(gy, mul(sj, ny[j]));
  }
  const V area = _mm256_loadu_ps(a.area + c0);
  out.grx = div(gx, area);
  out.gry = div(gy, area);
  out.capped = capped;
  return done;
}

/// The column pass's rows of the cells set in done: the side offsets (four per column, a missing
/// side's 0), the gradient, whether capped.
void store_column(const fvcell_mod::column8_arrays& a, size_t c0, unsigned done, const column8_out& out) {
  V ro[4];
  {
    const V* o = out.o;
    const V t0 = _mm256_unpacklo_ps(o[0], o[1]), t1 = _mm256_unpackhi_ps(o[0], o[1]);
    const V t2 = _mm256_unpacklo_ps(o[2], o[3]), t3 = _mm256_unpackhi_ps(o[2], o[3]);
    ro[0] = _mm256_shuffle_ps(t0, t2, 0x44);
    ro[1] = _mm256_shuffle_ps(t0, t2, 0xEE);
    ro[2] = _mm256_shuffle_ps(t1, t3, 0x44);
    ro[3] = _mm256_shuffle_ps(t1, t3, 0xEE);
  }
  const V rg0 = _mm256_unpacklo_ps(out.grx, out.gry), rg1 = _mm256_unpackhi_ps(out.grx, out.gry);
  if (done == 0xFFu) {
    // the block's rows are contiguous: four offsets, then two gradients, then one logical a column
    float* o = a.off + c0 * max_sides;
    _mm256_storeu_ps(o, _mm256_permute2f128_ps(ro[0], ro[1], 0x20));
    _mm256_storeu_ps(o + 8, _mm256_permute2f128_ps(ro[2], ro[3], 0x20));
    _mm256_storeu_ps(o + 16, _mm256_permute2f128_ps(ro[0], ro[1], 0x31));
    _mm256_storeu_ps(o + 24, _mm256_permute2f128_ps(ro[2], ro[3], 0x31));
    _mm256_storeu_ps(a.grad + 2 * c0, _mm256_permute2f128_ps(rg0, rg1, 0x20));
    _mm256_storeu_ps(a.grad + 2 * c0 + 8, _mm256_permute2f128_ps(rg0, rg1, 0x31));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a.capped_at + c0), _mm256_castps_si256(out.capped));
    return;
  }
  const unsigned cap = static_cast<unsigned>(_mm256_movemask_ps(out.capped));
  for (int l = 0; l < lanes; ++l) {
    if (!(done >> l & 1u)) continue;
    const size_t c = c0 + l;
    const V ol = ro[l & 3];
    _mm_storeu_ps(a.off + c * max_sides, l < 4 ? _mm256_castps256_ps128(ol) : _mm256_extractf128_ps(ol, 1));
    // (x, y) of lanes 0, 1, 4, 5 in rg0, of 2, 3, 6, 7 in rg1
    const V gl = (l & 2) ? rg1 : rg0;
    const __m128 g4 = l < 4 ? _mm256_castps256_ps128(gl) : _mm256_extractf128_ps(gl, 1);
    if (l & 1)
      _mm_storeh_pi(reinterpret_cast<__m64*>(a.grad + 2 * c), g4);
    else
      _mm_storel_pi(reinterpret_cast<__m64*>(a.grad + 2 * c), g4);
    a.capped_at[c] = (cap >> l & 1u) ? -1 : 0;
  }
}

/// The column pass of eight columns: bed_slope_pass::column's operations lane by lane (column_lanes)
/// on the block's rows.
unsigned columns8(const fvcell_mod::column8_arrays& a, int32_t i0, int32_t n, unsigned cells) {
  const size_t c0 = static_cast<size_t>(i0 - 1);
  const V zero = _mm256_setzero_ps();
  const auto lanes8 = [](auto&& at) { return _mm256_setr_ps(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7)); };
  kept8 k;
  k.h = lanes8([&](int l) { return a.U[(c0 + l) * a.nu_cell]; });
  k.zb = _mm256_loadu_ps(a.Zb + c0);
  // the face signs: rows of four per column, one column per side
  {
    __m128 rs[lanes];
    for (int l = 0; l < lanes; ++l) rs[l] = _mm_loadu_ps(a.Fsign + (c0 + l) * max_sides);
    transpose8x4(rs, k.fs);
  }
  // each side's face (lanes not taken read face 1)
  face_rows(k.fr, a.faces, c0, n, cells);
  // its far depth and level (the right side's where the column is the face's left cell)
  k.perched = zero, k.flat = zero;
  for (int j = 0; j < n; ++j) {
    const auto at = [&](const float* p, size_t stride, int l) { return p[stride * static_cast<size_t>(k.fr[j][l])]; };
    const V right = gt(k.fs[j], zero);
    const V hN = sel(right, lanes8([&](int l) { return at(a.UR, a.nu_face, l); }),
                     lanes8([&](int l) { return at(a.UL, a.nu_face, l); }));
    // the far level as face_primitives works it out on a face active at the last status (the
    // face pass's h + zb), else the stored one
    V etaN;
    if (a.fstat != nullptr) {
      const unsigned rb = static_cast<unsigned>(_mm256_movemask_ps(right));
      etaN = lanes8([&](int l) {
        const size_t f = static_cast<size_t>(k.fr[j][l]);
        const int side = static_cast<int>(rb >> l & 1u);
        if ((a.fstat[f] & 1) != 0) return (side != 0 ? a.UR : a.UL)[a.nu_face * f] + a.fzb[2 * f + side];
        return (side != 0 ? a.URp : a.ULp)[a.nu_prim * f];
      });
    } else {
      etaN = sel(right, lanes8([&](int l) { return at(a.URp, a.nu_prim, l); }),
                 lanes8([&](int l) { return at(a.ULp, a.nu_prim, l); }));
    }
    k.perched = or_(k.perched, gt(k.zb, etaN));
    k.flat = or_(k.flat, lt(vmin(k.h, hN), mul(set1(0.5f), vabs(sub(k.h, hN)))));  // fvrecon_arith::depth_contrast
  }
  // the side values: rows of twelve per column (four sides of three), one column per value
  load_sides(k.q, a.Uk, c0);
  column8_out out;
  const unsigned done = column_lanes(a, c0, n, cells, k, out, [](unsigned) {});
  if (done == 0) return 0;
  store_sides(k.q, a.Uk, c0, n, done);
  store_column(a, c0, done, out);
  return done;
}

unsigned pick_lanes(const fvcell_mod::lane_pick& p, int32_t i0, int32_t& n) {
  const size_t c0 = static_cast<size_t>(i0 - 1);
  const auto load = [&](const int32_t* a) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + c0)); };
  const __m256i one = _mm256_set1_epi32(1);
  const auto is_true = [&](const int32_t* a) { return _mm256_cmpeq_epi32(_mm256_and_si256(load(a), one), one); };
  __m256i ok = _mm256_and_si256(is_true(p.stat), is_true(p.rstat));
  if (p.idx3 != nullptr)
    ok = _mm256_and_si256(ok, _mm256_cmpeq_epi32(load(p.idx3), _mm256_add_epi32(_mm256_set1_epi32(i0),
                                                                               _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))));
  if (p.nl != nullptr) ok = _mm256_and_si256(ok, _mm256_cmpeq_epi32(load(p.nl), one));
  if (p.capped != nullptr) ok = _mm256_andnot_si256(is_true(p.capped), ok);
  const __m256i m = _mm256_min_epi32(load(p.nv), _mm256_set1_epi32(max_sides));
  const __m256i four = _mm256_cmpeq_epi32(m, _mm256_set1_epi32(4));
  ok = _mm256_and_si256(ok, _mm256_cmpgt_epi32(m, _mm256_set1_epi32(2)));
  V h;
  if (p.nu == nu) {
    V c[nu];
    columns3(p.U + c0 * nu, c);
    h = c[0];
  } else {
    h = gather(p.U + c0 * p.nu, static_cast<int>(p.nu));
  }
  if (p.deeper) ok = _mm256_and_si256(ok, _mm256_castps_si256(gt(h, set1(p.hmin))));
  ok = _mm256_andnot_si256(_mm256_castps_si256(gt(set1(p.hwet), h)), ok);
  if (p.faced) {
    __m128 rf[lanes];
    for (int l = 0; l < lanes; ++l)
      rf[l] = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.faces + (c0 + l) * max_sides)));
    V cf[4];
    transpose8x4(rf, cf);
    const __m256i zero = _mm256_setzero_si256();
    const auto none_at = [&](int j) { return _mm256_cmpeq_epi32(_mm256_castps_si256(cf[j]), zero); };
    const __m256i missing = _mm256_or_si256(_mm256_or_si256(none_at(0), none_at(1)),
                                            _mm256_or_si256(none_at(2), _mm256_and_si256(none_at(3), four)));
    ok = _mm256_andnot_si256(missing, ok);
  }
  const unsigned pass = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(ok)));
  const unsigned with4 = pass & static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(four)));
  const unsigned with3 = pass & ~with4;
  n = __builtin_popcount(with4) >= __builtin_popcount(with3) ? 4 : 3;
  return n == 4 ? with4 : with3;
}

/// The half step's inputs of a block: the cells' depth, momentum and velocity, their gradients
/// (level, then the momentum's x and y components) and their slope's gradient.
struct half8_in {
  V h, m1, m2, u, v;
  const V* G;
  V tgx, tgy;
  bool slope;
};

/// The half step's change d of the side values (depth, momentum) of a block's columns in cells,
/// with their friction factors sfl: fvcell_recon.cpp's operations lane by lane.  Returns the
/// cells whose sides it moves, those the predicted depth does not empty (with q, their side
/// values, one column per value).
[[gnu::always_inline]] inline unsigned half_change(const fvcell_mod::half8_arrays& a, int32_t n, unsigned cells,
                                                   const half8_in& in, const float* sfl, const V* q, V* d) {
  const V zero = _mm256_setzero_ps(), sign = set1(-0.0f);
  const auto neg = [&](V x) { return _mm256_xor_ps(x, sign); };
  const V h = in.h, m1 = in.m1, m2 = in.m2, u = in.u, v = in.v;
  const V ex = in.G[0], ey = in.G[1], pxx = in.G[2], pxy = in.G[3], qyx = in.G[4], qyy = in.G[5];
  const V half = set1(a.half), gh = mul(set1(a.g), h), two = set1(2.0f);
  const V div = add(pxx, qyy);
  // fvrecon_arith::half_step
  const V d0 = mul(half, neg(div));
  V d1 = mul(half, neg(add(add(sub(mul(mul(two, u), pxx), mul(mul(u, u), ex)), sub(add(mul(v, pxy), mul(u, qyy)), mul(mul(u, v), ey))),
                           mul(gh, ex))));
  V d2 = mul(half, neg(add(add(sub(add(mul(v, pxx), mul(u, qyx)), mul(mul(u, v), ex)), sub(mul(mul(two, v), qyy), mul(mul(v, v), ey))),
                           mul(gh, ey))));
  // fvrecon_arith::friction_half_step
  const V sf = _mm256_loadu_ps(sfl);
  // (a select, not a test of the lanes: a block's lanes stop or not by the flow, and the test
  // mispredicted on one block in ten for four operations)
  const V stop = lt(sf, zero);
  {
    const V r = vmax(mul(half, sf), set1(-1.0f));
    d1 = sel(stop, add(d1, mul(r, m1)), d1);
    d2 = sel(stop, add(d2, mul(r, m2)), d2);
  }
  if (in.slope) {
    d1 = sub(d1, mul(half, add(mul(mul(u, u), in.tgx), mul(mul(u, v), in.tgy))));
    d2 = sub(d2, mul(half, add(mul(mul(u, v), in.tgx), mul(mul(v, v), in.tgy))));
  }
  d[0] = d0, d[1] = d1, d[2] = d2;
  // a side that the predicted depth would empty keeps its reconstructed values (all of the column's)
  V keeps = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
  for (int j = 0; j < n; ++j) keeps = and_(keeps, _mm256_cmp_ps(add(q[nu * j], d0), zero, _CMP_GE_OQ));
  return cells & static_cast<unsigned>(_mm256_movemask_ps(keeps));
}

/// The half step of eight columns (half_change) on the block's rows.
unsigned half8(const fvcell_mod::half8_arrays& a, int32_t i0, int32_t n, unsigned cells, const float* sfl) {
  const size_t c0 = static_cast<size_t>(i0 - 1);
  const auto lanes8 = [](auto&& at) { return _mm256_setr_ps(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7)); };
  half8_in in;
  in.h = lanes8([&](int l) { return a.U[(c0 + l) * a.nu_u]; });
  in.m1 = lanes8([&](int l) { return a.U[(c0 + l) * a.nu_u + 1]; });
  in.m2 = lanes8([&](int l) { return a.U[(c0 + l) * a.nu_u + 2]; });
  in.u = lanes8([&](int l) { return a.Uprim[(c0 + l) * a.nu_p + 1]; });
  in.v = lanes8([&](int l) { return a.Uprim[(c0 + l) * a.nu_p + 2]; });
  // the gradients: rows of six per cell
  V G[8];
  {
    __m128 r0[lanes], r1[lanes];
    for (int l = 0; l < lanes; ++l) {
      const float* gt = a.gradU + (c0 + l) * 2 * nu;
      r0[l] = _mm_loadu_ps(gt);
      r1[l] = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(gt + 4));
    }
    transpose8x4(r0, G);
    transpose8x4(r1, G + 4);
  }
  in.G = G;
  in.slope = a.slope_grad != nullptr;
  if (in.slope) {
    // rows of two per cell: (x0 y0 x1 y1 x2 y2 x3 y3), (x4 y4 ..)
    const V t0 = _mm256_loadu_ps(a.slope_grad + 2 * c0), t1 = _mm256_loadu_ps(a.slope_grad + 2 * c0 + 8);
    const V lo = _mm256_permute2f128_ps(t0, t1, 0x20), hi = _mm256_permute2f128_ps(t0, t1, 0x31);
    // (x0 y0 x1 y1 | x4 y4 x5 y5), (x2 y2 x3 y3 | x6 y6 x7 y7): the evens and the odds in order
    in.tgx = _mm256_shuffle_ps(lo, hi, 0x88);
    in.tgy = _mm256_shuffle_ps(lo, hi, 0xDD);
  }
  // the side values: rows of twelve per cell, one column per value
  V q[12], d[nu];
  load_sides(q, a.Uk, c0);
  const unsigned moved = half_change(a, n, cells, in, sfl, q, d);
  if (moved == 0) return cells;
  for (int j = 0; j < n; ++j)
    for (int m = 0; m < nu; ++m) q[nu * j + m] = add(q[nu * j + m], d[m]);
  store_sides(q, a.Uk, c0, n, moved);
  return cells;
}

/// fvsource_arith::cube_root lane by lane: the first guess from the bits (the unsigned quotient
/// by 3 as the high half of a product) and two of Halley's steps in double precision.
V cube_root8(V x) {
  const __m256i b = _mm256_castps_si256(x), magic = _mm256_set1_epi32(static_cast<int>(0xAAAAAAABu));
  // x / 3 = (x * 0xAAAAAAAB) >> 33 for every unsigned 32-bit x
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(b, magic), 33);
  const __m256i odd = _mm256_slli_epi64(_mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(b, 32), magic), 33), 32);
  const __m256i i = _mm256_add_epi32(_mm256_blend_epi32(even, odd, 0xAA), _mm256_set1_epi32(0x2a5137a0));
  const V guess = _mm256_castsi256_ps(i);
  const auto halley = [](__m256d y, __m256d d) {
    const __m256d two = _mm256_set1_pd(2.0);
    for (int k = 0; k < 2; ++k) {
      const __m256d y3 = _mm256_mul_pd(_mm256_mul_pd(y, y), y);
      y = _mm256_div_pd(_mm256_mul_pd(y, _mm256_add_pd(y3, _mm256_mul_pd(two, d))),
                        _mm256_add_pd(_mm256_mul_pd(two, y3), d));
    }
    return _mm256_cvtpd_ps(y);
  };
  const __m128 lo = halley(_mm256_cvtps_pd(_mm256_castps256_ps128(guess)), _mm256_cvtps_pd(_mm256_castps256_ps128(x)));
  const __m128 hi =
      halley(_mm256_cvtps_pd(_mm256_extractf128_ps(guess, 1)), _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)));
  return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
}

/// Manning's law of the columns i0 .. i0 + 7 lane by lane (fvsource_arith::manning_drag where the
/// layer is the depth): the states, the friction factors and velocities (zero where not wet), the
/// lanes whose memo row is kept, those of one layer cell and those the law leaves to the
/// one-column path.
struct manning8_out {
  V h, qx, qy, sf, utau, keep;
  unsigned single, rest;
};

void manning_law(const fvcell_mod::friction8_arrays& a, size_t c0, V h, V qx, V qy, manning8_out& o);

/// The work of manning8 and manning_drag8; false where a column's first layer cell is not its own
/// number.
bool manning_core(const fvcell_mod::friction8_arrays& a, int32_t i0, manning8_out& o) {
  const size_t c0 = static_cast<size_t>(i0 - 1);
  const __m256i own = _mm256_add_epi32(_mm256_set1_epi32(i0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  if (!a.plain &&
      _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.idx3 + c0)), own)) !=
          -1)
    return false;
  const float* u = a.U + c0 * a.nu_u;
  const int s = static_cast<int>(a.nu_u);
  V h, qx, qy;
  if (s == nu) {
    V c[nu];
    columns3(u, c);
    h = c[0], qx = c[1], qy = c[2];
  } else {
    h = gather(u, s), qx = gather(u + 1, s), qy = gather(u + 2, s);
  }
  manning_law(a, c0, h, qx, qy, o);
  return true;
}

/// manning_core's law on the block's depths and momenta h, qx, qy (its cells from c0, 0-based).
void manning_law(const fvcell_mod::friction8_arrays& a, size_t c0, V h, V qx, V qy, manning8_out& o) {
  const __m256i one = _mm256_set1_epi32(1);
  const V dzb = _mm256_loadu_ps(a.dZ + c0), n = _mm256_loadu_ps(a.n + c0);
  const V single = a.plain ? _mm256_castsi256_ps(_mm256_set1_epi32(-1))
                           : _mm256_castsi256_ps(_mm256_cmpeq_epi32(
                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.nl + c0)), one));
  const V wetter = gt(h, set1(a.hdry));
  // kept for a column whose one cell's layer is its depth (the sources check it again), or dry
  o.keep = and_(single, or_(eq(dzb, h), _mm256_andnot_ps(wetter, _mm256_castsi256_ps(_mm256_set1_epi32(-1)))));
  const V wet = and_(wetter, single);
  // fvsource_arith::manning_drag: the law over the whole depth where the layer is the depth
  const V depth = or_(_mm256_andnot_ps(gt(h, set1(a.h3d)), _mm256_castsi256_ps(_mm256_set1_epi32(-1))), eq(dzb, h));
  const V r = div(mul(set1(a.sqrtg), n), _mm256_sqrt_ps(cube_root8(h)));  // kappa / L
  const V within = and_(gt(r, set1(a.kappa / 80.0f)), _mm256_cmp_ps(r, set1(a.kappa / 0.0953102f), _CMP_LE_OQ));
  o.rest = static_cast<unsigned>(_mm256_movemask_ps(_mm256_andnot_ps(and_(depth, within), wet)));
  o.single = static_cast<unsigned>(_mm256_movemask_ps(single));
  const V ub = div(_mm256_sqrt_ps(add(mul(qx, qx), mul(qy, qy))), h);
  o.sf = and_(wet, div(mul(_mm256_xor_ps(mul(r, r), set1(-0.0f)), ub), h));
  o.utau = and_(wet, mul(r, ub));
  o.h = h;
  o.qx = qx;
  o.qy = qy;
}

/// manning8's work: the half step's block_friction (fvcell_recon.cpp) for Manning's law lane by lane.
unsigned manning_lanes(const fvcell_mod::friction8_arrays& a, int32_t i0, float* sfl) {
  // The half step's fused blocks fetch their rows ahead, but not these three, on which its
  // friction waited: fetched as far ahead here.
  const size_t ahead = (static_cast<size_t>(i0 - 1) + ahead_blocks * lanes) * sizeof(float);
  if (!a.plain) fetch(a.idx3, ahead);
  fetch(a.dZ, ahead);
  fetch(a.n, ahead);
  manning8_out o;
  if (!manning_core(a, i0, o)) return 0xFFu;
  _mm256_storeu_ps(sfl, o.sf);
  if (a.memo == nullptr) return o.rest;
  // the memo rows: depth (NaN where not kept), momenta, friction factor and velocity
  const V zero = _mm256_setzero_ps();
  V m[lanes] = {sel(o.keep, o.h, set1(__builtin_nanf(""))), o.qx, o.qy, o.sf, o.utau, zero, zero, zero};
  transpose8(m);
  float* row = a.memo + static_cast<size_t>(i0 - 1) * 5;
  for (int l = 0; l < lanes - 1; ++l) _mm256_storeu_ps(row + 5 * l, m[l]);  // the next row's store covers the tail
  _mm256_maskstore_ps(row + 5 * (lanes - 1), _mm256_setr_epi32(-1, -1, -1, -1, -1, 0, 0, 0), m[lanes - 1]);
  return o.rest;
}

/// memo_friction8's work.
bool memo_lanes(const fvcell_mod::friction8_arrays& a, const float* memo, int32_t i0, float* sfl, float* utl) {
  const size_t c0 = static_cast<size_t>(i0 - 1);
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i own = _mm256_add_epi32(_mm256_set1_epi32(i0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i single = _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.nl + c0)), one);
  const __m256i first = _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.idx3 + c0)), own);
  if (_mm256_movemask_epi8(_mm256_and_si256(single, first)) != -1) return false;
  // the memo rows of five (depth, momenta, friction factor and velocity) as columns; the last row
  // read alone, the block's end may be the memo's
  const float* row = memo + c0 * 5;
  V m[lanes];
  for (int l = 0; l < lanes - 1; ++l) m[l] = _mm256_loadu_ps(row + 5 * l);
  m[lanes - 1] = _mm256_maskload_ps(row + 5 * (lanes - 1), _mm256_setr_epi32(-1, -1, -1, -1, -1, 0, 0, 0));
  transpose8(m);
  const float* u = a.U + c0 * a.nu_u;
  const int s = static_cast<int>(a.nu_u);
  const V h = gather(u, s);
  const V dz = _mm256_loadu_ps(a.dZ + c0);
  const V same = and_(and_(eq(m[0], h), and_(eq(m[1], gather(u + 1, s)), eq(m[2], gather(u + 2, s)))),
                      or_(eq(dz, h), _mm256_andnot_ps(gt(h, set1(a.hdry)), _mm256_castsi256_ps(_mm256_set1_epi32(-1)))));
  if (_mm256_movemask_ps(same) != 0xFF) return false;
  _mm256_storeu_ps(sfl, m[3]);
  _mm256_storeu_ps(utl, m[4]);
  return true;
}

/// front_speed8's work; Bits: the faces' signs from the columns' side bits (speed8_arrays::ways).
template <bool Bits>
unsigned speed_lanes(const fvcell_mod::speed8_arrays& a, int32_t i0) {
  const size_t c0 = static_cast<size_t>(i0 - 1);
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i own = _mm256_add_epi32(_mm256_set1_epi32(i0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const auto load_i = [&](const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + c0)); };
  // wet columns, their own top cell, with a side counted (NV at least 1); a column of layers is
  // left as it is by either path (the first column of layers may be its own top cell: the cells
  // are numbered column by column)
  __m256i plain = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_and_si256(load_i(a.stat), one), one),
                                   _mm256_cmpeq_epi32(load_i(a.idx3), own));
  if (a.nl != nullptr) plain = _mm256_and_si256(plain, _mm256_cmpeq_epi32(load_i(a.nl), one));
  plain = _mm256_and_si256(plain, _mm256_cmpgt_epi32(load_i(a.nv), _mm256_setzero_si256()));
  unsigned common = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(plain)));
  if (common == 0) return 0xFFu;
  const float* u = a.U + c0 * a.nu;
  V hq[3];
  if (a.nu == 3) {
    rows3(u, hq);  // (three loads in place of 24)
  } else {
    const int s = static_cast<int>(a.nu);
    hq[0] = gather(u, s), hq[1] = gather(u + 1, s), hq[2] = gather(u + 2, s);
  }
  const V h = hq[0], qx = hq[1], qy = hq[2];
  const V g = set1(a.g), two = set1(2.0f), zero = _mm256_setzero_ps();
  // deeper than the wet depth and keeping its momentum
  const V deep = and_(gt(h, set1(a.hwet)), gt(h, set1(a.hkeep)));
  common &= static_cast<unsigned>(_mm256_movemask_ps(deep));
  if (common == 0) return 0xFFu;
  // A column at rest is within any bound, whichever path takes it: a block of them is left before
  // its faces' rows are read (still water ahead of a front, a lake, a basin filling).
  const V q = _mm256_sqrt_ps(add(mul(qx, qx), mul(qy, qy)));
  if ((common & static_cast<unsigned>(_mm256_movemask_ps(gt(q, zero)))) == 0) return ~common & 0xFFu;
  // the first side's face state on the column's side of it (a column whose first side has no
  // face is left to the one-column path)
  alignas(32) float w0[lanes], w1[lanes], w2[lanes];
#pragma GCC unroll 8
  for (int l = 0; l < lanes; ++l) {
    const size_t row = a.nside * (c0 + static_cast<size_t>(l));
    const int32_t f = a.faces[row];
    if (f == 0) common &= ~(1u << l);
    bool left;  // the column is the face's left cell
    if constexpr (Bits)
      left = (a.ways[c0 + static_cast<size_t>(l)] & 1 << 4) == 0;
    else
      left = a.Fsign[row] > 0.0f;
    const float* w = f == 0 ? a.U : (left ? a.UL : a.UR) + a.nu_face * (static_cast<size_t>(f) - 1);
    w0[l] = w[0];
    w1[l] = w[1];
    w2[l] = w[2];
  }
  if (common == 0) return 0xFFu;
  // fvcell_arith::front_reach of the start state, its momentum counted only above the wet depth
  const V wh = _mm256_load_ps(w0), wet = gt(wh, set1(a.hwet));
  const V wx = and_(wet, _mm256_load_ps(w1)), wy = and_(wet, _mm256_load_ps(w2));
  const V c2 = mul(two, _mm256_sqrt_ps(mul(g, vmax(wh, zero))));
  const V start = sel(gt(wh, set1(a.near_dry)), add(div(_mm256_sqrt_ps(add(mul(wx, wx), mul(wy, wy))), wh), c2), c2);
  // less the celerity the column ends with, floored at rest; fvcell_arith::speed_cap's test
  const V ce = mul(two, _mm256_sqrt_ps(mul(g, h)));
  const V own_start = sub(start, ce);
  V bound = vmax(own_start, zero);
  const unsigned capped = common & static_cast<unsigned>(_mm256_movemask_ps(gt(q, mul(bound, h))));
  if (capped == 0) return ~common & 0xFFu;
  // The columns faster than their own start allows: the bound of their neighbours' water, side
  // by side in the one-column order (fvcell_limit_front_speed), the same bits.
  alignas(32) float zbl[lanes];
#pragma GCC unroll 8
  for (int l = 0; l < lanes; ++l) zbl[l] = a.Zb[c0 + static_cast<size_t>(l)];
  const V zb = _mm256_load_ps(zbl);
  V stable = set1(9999.0f), fall = start, perched = zero;
  const V thins = lt(h, wh), hwet = set1(a.hwet), four_g = set1(4.0f * a.g);
  for (int j = 0; j < max_sides; ++j) {
    alignas(32) float d0[lanes], d1[lanes], za[lanes], v0[lanes], v1[lanes], v2[lanes];
    alignas(32) int32_t faced[lanes], beside[lanes];
    unsigned any = 0;
#pragma GCC unroll 8
    for (int l = 0; l < lanes; ++l) {
      const size_t i = c0 + static_cast<size_t>(l), row = a.nside * i + static_cast<size_t>(j);
      const int32_t f = (capped >> l & 1u) && j < a.nv[i] ? a.faces[row] : 0;
      faced[l] = f != 0 ? -1 : 0;
      beside[l] = 0;
      d0[l] = d1[l] = za[l] = v0[l] = v1[l] = v2[l] = 0.0f;
      if (f == 0) continue;
      any |= 1u << l;
      const float* dtf = a.cfl_dt + 2 * (static_cast<size_t>(f) - 1);
      d0[l] = dtf[0];
      d1[l] = dtf[1];
      const int32_t n = a.adj[row];
      if (n == 0) continue;  // a wall's image is the column itself
      beside[l] = -1;
      bool right;  // the column is the face's right cell
      if constexpr (Bits)
        right = (a.ways[i] & 1 << (4 + j)) != 0;
      else
        right = a.Fsign[row] < 0.0f;
      const float* w = (right ? a.UL : a.UR) + a.nu_face * (static_cast<size_t>(f) - 1);
      za[l] = n >= 1 && n <= a.nc2 ? a.Zb[n - 1] : zbl[l];
      v0[l] = w[0];
      v1[l] = w[1];
      v2[l] = w[2];
    }
    if (any == 0) break;
    const V has = _mm256_load_ps(reinterpret_cast<const float*>(faced));
    const V nb = _mm256_load_ps(reinterpret_cast<const float*>(beside));
    stable = sel(has, vmin(stable, vmin(_mm256_load_ps(d0), _mm256_load_ps(d1))), stable);
    const V n0 = _mm256_load_ps(v0), n1 = _mm256_load_ps(v1), n2 = _mm256_load_ps(v2), zn = _mm256_load_ps(za);
    const V level = add(zn, n0);
    const V rise = sub(level, zb);
    // std::clamp(rise, 0, n0)
    const V above = sel(lt(rise, zero), zero, sel(lt(n0, rise), n0, rise));
    const V speed = sel(gt(n0, hwet), div(_mm256_sqrt_ps(add(mul(n1, n1), mul(n2, n2))), n0), zero);
    bound = sel(nb, vmax(bound, add(speed, mul(two, _mm256_sqrt_ps(mul(g, above))))), bound);
    perched = or_(perched, and_(nb, lt(level, zb)));
    const V thin_nb = and_(nb, thins);
    if (!none(thin_nb)) {
      const V r = add(speed, mul(two, _mm256_sqrt_ps(mul(g, vmax(n0, zero)))));
      const V head = vmax(sub(add(zn, div(mul(r, r), four_g)), zb), zero);
      fall = sel(thin_nb, vmax(fall, mul(two, _mm256_sqrt_ps(mul(g, head)))), fall);
    }
    // The bound, the invariant that reaches and the stable step only rise, rise and fall side
    // by side, so the bound is already at least the one of the sides so far (the invariant's cut
    // of a column that thins, below, with the invariant so far): a block whose columns are all
    // within that bound or beyond their step's limit has nothing cut (no block of the dam
    // breaks had any).
    const V so_far = sel(thins, vmax(own_start, vmin(bound, sub(fall, ce))), bound);
    const V open = _mm256_cmp_ps(set1(a.dt), mul(two, stable), _CMP_NGT_UQ);
    if ((capped & static_cast<unsigned>(_mm256_movemask_ps(and_(open, gt(q, mul(so_far, h)))))) == 0)
      return ~common & 0xFFu;
  }
  // a step more than twice the stable step of the column's faces leaves it as it is
  const V bounded = _mm256_cmp_ps(set1(a.dt), mul(two, stable), _CMP_NGT_UQ);
  const V tp = and_(thins, perched);
  bound = sel(tp, vmax(own_start, vmin(bound, sub(fall, ce))), bound);
  const V bh = mul(bound, h);
  const V over = gt(q, bh);
  const unsigned cut = capped & static_cast<unsigned>(_mm256_movemask_ps(and_(bounded, over)));
  if (cut != 0) {
    // fvcell_arith::speed_cap
    const V sc = sel(over, div(bh, q), set1(1.0f));
    alignas(32) float m1[lanes], m2[lanes];
    _mm256_store_ps(m1, mul(qx, sc));
    _mm256_store_ps(m2, mul(qy, sc));
    for (int l = 0; l < lanes; ++l) {
      if (!(cut >> l & 1u)) continue;
      float* ul = a.U + (c0 + static_cast<size_t>(l)) * a.nu;
      ul[1] = m1[l];
      ul[2] = m2[l];
    }
  }
  return ~common & 0xFFu;
}

/// known_finite's work.
bool finite_lanes(const float* u, size_t n) {
  const __m256i exponent = _mm256_set1_epi32(0x7f800000);
  __m256i bad = _mm256_setzero_si256();
  size_t k = 0;
  for (; k + lanes <= n; k += lanes) {
    const __m256i b = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + k)), exponent);
    bad = _mm256_or_si256(bad, _mm256_cmpeq_epi32(b, exponent));
  }
  if (_mm256_movemask_epi8(bad) != 0) return false;
  for (; k < n; ++k)
    if ((__builtin_bit_cast(unsigned, u[k]) & 0x7f800000u) == 0x7f800000u) return false;
  return true;
}

/// within_limits8's work.
bool limits_lanes(const int32_t* stat, const int32_t* idx3, const float* up, size_t nup, int32_t i0, float wl,
                  float vl) {
  const size_t c0 = static_cast<size_t>(i0 - 1);
  const __m256i own = _mm256_add_epi32(_mm256_set1_epi32(i0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(idx3 + c0)), own)) !=
      -1)
    return false;
  const __m256i one = _mm256_set1_epi32(1);
  const V wet = _mm256_castsi256_ps(_mm256_cmpeq_epi32(
      _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(stat + c0)), one), one));
  const float* p = up + c0 * nup;
  const int s = static_cast<int>(nup);
  const V u = gather(p + 1, s), v = gather(p + 2, s);
  const V over = or_(gt(gather(p, s), set1(wl)), gt(_mm256_sqrt_ps(add(mul(u, u), mul(v, v))), set1(vl)));
  return none(and_(wet, over));
}

/// flux_sums8's work.
bool sums_lanes(const fvcell_mod::sums8_arrays& a, int32_t i0, unsigned& low, bool& idle_low) {
  const size_t c0 = static_cast<size_t>(i0 - 1);
  if (a.ahead != 0 && c0 + a.ahead + lanes <= a.ncells) {
    const size_t s0 = max_sides * (c0 + a.ahead);
#pragma GCC unroll 32
    for (size_t s = s0; s < s0 + max_sides * lanes; ++s) {
      const int32_t f = a.faces[s];
      if (f != 0) __builtin_prefetch((a.fsign[s] > 0.0f ? a.fl : a.fr) + nu * (static_cast<size_t>(f) - 1));
    }
  }
  const __m256i one = _mm256_set1_epi32(1);
  const unsigned wet = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(
      _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.stat + c0)), one), one))));
  // the sides' fluxes as rows of three, in order, an absent side's as zeros (nothing added: a sum
  // from +0 is never -0, so adding +0 keeps its bits)
  static const float none_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const __m128i three = _mm_setr_epi32(-1, -1, -1, 0);
  const V eps = set1(a.eps);
  V acc[nu] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()}, R = _mm256_setzero_ps();
  // the rows' addresses, four sides a vector (picked side by side they took half the pass's
  // instructions): the left flux where the side's sign is positive, else the right
  alignas(32) const float* at[max_sides * lanes];
  const __m256i nowhere = _mm256_set1_epi64x(static_cast<long long>(reinterpret_cast<uintptr_t>(none_)));
  const __m256i left = _mm256_set1_epi64x(static_cast<long long>(reinterpret_cast<uintptr_t>(a.fl)));
  const __m256i right = _mm256_set1_epi64x(static_cast<long long>(reinterpret_cast<uintptr_t>(a.fr)));
#pragma GCC unroll 8
  for (int v = 0; v < max_sides * lanes / 4; ++v) {
    const size_t i = 4 * c0 + 4 * static_cast<size_t>(v);
    const __m256i f = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a.faces + i)));
    const __m256i pos = _mm256_cvtepi32_epi64(_mm_castps_si128(
        _mm_cmpgt_ps(_mm_loadu_ps(a.fsign + i), _mm_setzero_ps())));
    // (f - 1) rows of three floats: 12 (f - 1) bytes
    const __m256i r = _mm256_sub_epi64(f, _mm256_set1_epi64x(1));
    const __m256i bytes = _mm256_add_epi64(_mm256_slli_epi64(r, 3), _mm256_slli_epi64(r, 2));
    const __m256i g = _mm256_add_epi64(_mm256_blendv_epi8(right, left, pos), bytes);
    _mm256_store_si256(reinterpret_cast<__m256i*>(at + 4 * v),
                       _mm256_blendv_epi8(g, nowhere, _mm256_cmpeq_epi64(f, _mm256_setzero_si256())));
  }
  const V zero = _mm256_setzero_ps();
  // a dry cell takes part where some side brings it water (a depth flux other than zero)
  V carries = zero;
  for (int k = 0; k < max_sides; ++k) {
    __m128 row[lanes];
#pragma GCC unroll 8
    for (int l = 0; l < lanes; ++l) row[l] = _mm_maskload_ps(at[4 * l + k], three);
    V g[4];
    transpose8x4(row, g);
    for (int m = 0; m < nu; ++m) acc[m] = add(acc[m], g[m]);
    R = add(R, and_(gt(g[0], eps), g[0]));
    carries = _mm256_or_ps(carries, _mm256_cmp_ps(g[0], zero, _CMP_NEQ_UQ));
  }
  const unsigned taken = wet | static_cast<unsigned>(_mm256_movemask_ps(carries));
  const unsigned idle = ~taken & 0xFFu;
  if (idle != 0) {
    // the dry cells that take no water sum nothing; the others are wet from now on
    const V keep = lane_mask(taken);
    for (int m = 0; m < nu; ++m) acc[m] = and_(acc[m], keep);
  }
  if ((taken & ~wet) != 0) {
    int32_t* st = a.stat + c0;
    for (unsigned m = taken & ~wet; m != 0; m &= m - 1) st[__builtin_ctz(m)] = a.wet;
  }
  const V ar = _mm256_loadu_ps(a.area + c0);
  // the sums as rows of three: each row's store of four is covered by the next row's, the last
  // stores three
  V out[lanes] = {div(acc[0], ar), div(acc[1], ar), div(acc[2], ar), zero, zero, zero, zero, zero};
  transpose8(out);
  float* F = a.F + 3 * c0;
  for (int l = 0; l < lanes - 1; ++l) _mm_storeu_ps(F + 3 * l, _mm256_castps256_ps128(out[l]));
  _mm_maskstore_ps(F + 3 * (lanes - 1), three, _mm256_castps256_ps128(out[lanes - 1]));
  low = 0;
  idle_low = false;
  if (!a.drying) return true;
  const V threshold = set1(a.threshold);
  // a dry cell keeps the measure of its last wet step
  if (idle != 0)
    idle_low = (static_cast<unsigned>(_mm256_movemask_ps(lt(_mm256_loadu_ps(a.rt + c0), threshold))) & idle) != 0;
  // fvcell_arith::drying_ratio
  const V dt = set1(a.dt);
  const V r = div(vmin(vabs(div(mul(_mm256_loadu_ps(a.dz + c0), ar), vmax(R, eps))), dt), dt);
  if (idle == 0)
    _mm256_storeu_ps(a.rt + c0, r);
  else
    _mm256_maskstore_ps(a.rt + c0, _mm256_castps_si256(lane_mask(taken)), r);
  low = static_cast<unsigned>(_mm256_movemask_ps(lt(r, threshold))) & taken;
  return true;
}

/// The faces of the cells cf .. cf + 7 (0-based) whose rows a block fetches, as bits of their
/// sides (four a cell), with their rows (0-based) in face: a face between two cells from the
/// first of them only, which read it too (a block fetched every face twice).  With the cells
/// across, beyond: the sides whose cell across lies beyond the blocks fetched ahead, its row in
/// far.  Four sides of two cells a vector (a branch a side cost more than the fetches).
inline uint32_t block_faces(const fvcell_mod::recon8_arrays& r, size_t cf, int32_t* face, int32_t* far, uint32_t& beyond) {
  uint32_t take = 0;
  beyond = 0;
  const __m256i one = _mm256_set1_epi32(1), half = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
  const __m256i ahead_cells = _mm256_set1_epi32(static_cast<int>(ahead_blocks / 2 * lanes));
#pragma GCC unroll 4
  for (int v = 0; v < max_sides * lanes / 8; ++v) {
    const size_t i = cf * max_sides + 8 * static_cast<size_t>(v);
    const __m256i fc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.faces + i));
    // (a triangle's fourth side: none)
    __m256i skip = _mm256_cmpeq_epi32(fc, _mm256_setzero_si256());
    if (r.adj != nullptr) {
      const __m256i own = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(cf) + 1 + 2 * v), half);
      const __m256i ac = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.adj + i));
      skip = _mm256_or_si256(skip, _mm256_and_si256(_mm256_cmpgt_epi32(ac, _mm256_setzero_si256()),
                                                    _mm256_cmpgt_epi32(own, ac)));
      const __m256i b = _mm256_andnot_si256(skip, _mm256_cmpgt_epi32(ac, _mm256_add_epi32(own, ahead_cells)));
      beyond |= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(b))) << (8 * v);
      _mm256_store_si256(reinterpret_cast<__m256i*>(far + 8 * v), _mm256_sub_epi32(ac, one));
    }
    take |= (~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(skip))) & 0xFFu) << (8 * v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(face + 8 * v), _mm256_sub_epi32(fc, one));
  }
  return take;
}

/// The rows of the cells c0 .. c0 + 7 (0-based) of the arrays a fused block reads and writes,
/// and the faces' rows and the cells across of a nearer block (where it lies within cells),
/// fetched ahead of the blocks that read them.  A block's work is one long chain of loads from
/// some twenty streams and the cells' faces, each row read once a step from beyond the core's
/// own cache; the hardware's prefetch does not keep up, and the block waited on them.
void fetch_ahead(const fvcell_mod::recon8_arrays& r, const fvcell_mod::column8_arrays& c,
                 const fvcell_mod::half8_arrays& h, const fvcell_mod::fused8_tests& t, size_t c0) {
  // (the lines of a block's rows in a loop of a fixed count, unrolled; a test for null only of
  // the arrays a run may not have: a loop and a test an array cost a fifth of the fetches)
  const auto rows = [&]<size_t Row, bool Write = false, bool Maybe = false>(const void* p) {
    if (Maybe && p == nullptr) return;
#pragma GCC unroll 8
    for (size_t o = 0; o < lanes * Row; o += 64) fetch<Write>(p, c0 * Row + o);
  };
  constexpr size_t f = sizeof(float);
  rows.template operator()<nu * f>(r.U);
  rows.template operator()<2 * max_sides * f>(r.r);
  rows.template operator()<max_sides * f>(r.grad_wts);
  // (the face signs from the side bits where there are any)
  if (r.ways == nullptr) rows.template operator()<max_sides * f>(r.Fsign);
  rows.template operator()<max_sides * f, false, true>(r.corners);
  rows.template operator()<sizeof(int16_t), false, true>(r.ways);
  rows.template operator()<f>(r.Zb);
  rows.template operator()<max_sides * f>(r.faces);
  rows.template operator()<max_sides * f, false, true>(r.adj);
  rows.template operator()<max_sides * nu * f, true>(r.Uk);
  // (the gradients only where every column's are stored: else the columns the block finishes
  // store none, and a fetch for them reads 24 bytes a cell for nothing)
  if (t.gradients) rows.template operator()<2 * nu * f, true>(r.gradU);
  rows.template operator()<max_sides * f>(c.side_bed);
  rows.template operator()<f>(c.area);
  rows.template operator()<max_sides * f, true>(c.off);
  rows.template operator()<2 * f, true>(c.grad);
  rows.template operator()<f, true>(c.capped_at);
  // (the column pass's rows, fetched above)
  if (h.slope_grad != c.grad) rows.template operator()<2 * f, false, true>(h.slope_grad);
  rows.template operator()<f, false, true>(t.nl);
  // (a fixed count, the last row again in place of the missing: a loop of n_ahead cost a branch
  // that mispredicted at its end)
  if (t.n_ahead > 0) {
#pragma GCC unroll 8
    for (int k = 0; k < fvcell_mod::fused8_tests::max_ahead; ++k) {
      const fvcell_mod::fused8_tests::cell_rows& e = t.ahead[k < t.n_ahead ? k : t.n_ahead - 1];
      fetch(e.p, c0 * e.bytes);
    }
  }
  // the faces' rows and the cells across of a nearer block (its own rows came in earlier)
  const size_t cf = c0 - ahead_blocks / 2 * lanes;
  if (cf + lanes > static_cast<size_t>(r.cells)) return;
  // (the cell across only where its own rows are not yet fetched)
  alignas(32) int32_t face[max_sides * lanes], far[max_sides * lanes];
  uint32_t beyond = 0;
  const uint32_t take = block_faces(r, cf, face, far, beyond);
  // (the faces' vertices only where the vertex rows are fetched through them)
  // (the side beds and status only with the cells across; the arrays in registers, tested once)
  const auto face_rows = [&]<bool Vert, bool Adj>() {
    const void *wts = r.fwts, *vert = r.vert, *normal = c.normal, *len = c.L, *dzb = c.dZb, *fzb = r.fzb,
               *fstat = r.fstat;
    for (uint32_t m = take; m != 0; m &= m - 1) {
      const size_t fo = static_cast<size_t>(face[__builtin_ctz(m)]);
      fetch(wts, 4 * f * fo);
      if constexpr (Vert) fetch(vert, 2 * f * fo);
      fetch(normal, 2 * f * fo);
      fetch(len, f * fo);
      fetch(dzb, f * fo);
      if constexpr (Adj) {
        fetch(fzb, 2 * f * fo);
        fetch(fstat, f * fo);
      }
    }
  };
  if (r.corners != nullptr)
    r.adj != nullptr ? face_rows.template operator()<false, true>() : face_rows.template operator()<false, false>();
  else
    r.adj != nullptr ? face_rows.template operator()<true, true>() : face_rows.template operator()<true, false>();
  for (uint32_t m = beyond; m != 0; m &= m - 1) fetch(r.U, nu * f * static_cast<size_t>(far[__builtin_ctz(m)]));
  // the vertices' rows of the next block: through its cells' corners (fetched with the cells'
  // rows), else through its faces' vertices (their rows came in with the faces'), of a face
  // between two cells from the first of them only
  const size_t cv = c0 - (ahead_blocks - 1) * lanes;
  if (cv + lanes > static_cast<size_t>(r.cells)) return;
  if (r.corners != nullptr) {
    // (the byte offsets in vector registers, a branch a corner cost more than the fetches; a
    // triangle's fourth corner, none, fetches vertex 1's rows)
    alignas(32) int64_t o[max_sides * lanes];
    const __m256i one = _mm256_set1_epi32(1), zero = _mm256_setzero_si256();
    for (int v = 0; v < max_sides * lanes / 8; ++v) {
      const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.corners + cv * max_sides + 8 * v));
      const __m256i row = _mm256_max_epi32(_mm256_sub_epi32(k, one), zero);
      byte_offsets(_mm256_add_epi32(_mm256_add_epi32(row, row), row), o + 8 * v);
    }
#pragma GCC unroll 32
    for (int e = 0; e < max_sides * lanes; ++e) {
      fetch(r.nodeUprim, static_cast<size_t>(o[e]));
      fetch(r.nodeU, static_cast<size_t>(o[e]));
    }
    return;
  }
  const uint32_t next = block_faces(r, cv, face, far, beyond);
  for (uint32_t m = next; m != 0; m &= m - 1) {
    const int32_t* fv = r.vert + 2 * static_cast<size_t>(face[__builtin_ctz(m)]);
    for (int e = 0; e < 2; ++e) {
      // (the vertex's number from 1 widened first, so that the row back folds into the fetch)
      const size_t o = nu * f * static_cast<size_t>(fv[e]) - nu * f;
      fetch(r.nodeUprim, o);
      fetch(r.nodeU, o);
    }
  }
}

/// recon_column_half8 for the LCD (Mlg false) or MLG reconstruction of blocks of N sides (3 or
/// 4): with the count known, the column pass's and the half step's loops over the sides unroll.
template <bool Mlg, int N>
fvcell_mod::fused8_done fused8(const fvcell_mod::recon8_arrays& r, const fvcell_mod::column8_arrays& c,
                              const fvcell_mod::half8_arrays& h, const fvcell_mod::fused8_tests& t, int32_t i0,
                              unsigned cells, float* sf) {
  constexpr int n = N;
  fvcell_mod::fused8_done done;
  fetch_ahead(r, c, h, t, static_cast<size_t>(i0 - 1) + ahead_blocks * lanes);
  kept8 k;
  done.recon = reconstruct8n<Mlg, true, N>(r, i0, cells, &k);
  const size_t c0 = static_cast<size_t>(i0 - 1);
  if (t.friction != nullptr) {
    // (on the reconstruction's depths and momenta, the rows' own, where it kept them)
    manning8_out mo;
    done.friction = true;
    if (done.recon != 0)
      manning_law(*t.friction, c0, k.h, k.u1, k.u2, mo), done.rest = mo.rest;
    else
      done.rest = manning_core(*t.friction, i0, mo) ? mo.rest : 0xFFu;
    _mm256_storeu_ps(sf, mo.sf);
  }
  if (done.recon == 0) return done;
  // the column pass's lanes: no film, no open side nor a side bed from the boundary's vertex beds
  const unsigned deep = static_cast<unsigned>(_mm256_movemask_ps(gt(k.h, set1(t.hmin))));
  const unsigned columns = done.recon & deep & ~t.boundary;
  // the reconstruction's side values of the cells the column pass leaves
  const auto leave = [&](unsigned taken) { store_sides(k.q, r.Uk, c0, n, done.recon & ~taken); };
  column8_out out;
  if (columns != 0) {
    done.column = column_lanes(c, c0, n, columns, k, out, leave);
  } else {
    leave(0u);
  }
  if (done.column == 0) {
    store_gradients(r.gradU, c0, done.recon, k.g);
    return done;
  }
  store_column(c, c0, done.column, out);
  // the half step's: the columns of one layer cell whose side beds were not held at their levels
  const __m256i one = _mm256_set1_epi32(1);
  const unsigned single =
      t.nl == nullptr ? 0xFFu
                      : static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.nl + c0)), one))));
  const unsigned capped = static_cast<unsigned>(_mm256_movemask_ps(out.capped));
  const unsigned halves = done.column & ~capped & single & ~done.rest;
  if (halves != 0) {
    const half8_in in{.h = k.h, .m1 = k.u1, .m2 = k.u2, .u = k.vx, .v = k.vy, .G = k.g, .tgx = out.grx,
                      .tgy = out.gry, .slope = h.slope_grad != nullptr};
    V d[nu];
    const unsigned moved = half_change(h, n, halves, in, sf, k.q, d);
    if (moved != 0) {
      const V mv = lane_mask(moved);
#pragma GCC unroll 4
      for (int j = 0; j < n; ++j)
#pragma GCC unroll 3
        for (int m = 0; m < nu; ++m) k.q[nu * j + m] = sel(mv, add(k.q[nu * j + m], d[m]), k.q[nu * j + m]);
    }
  }
  store_sides(k.q, r.Uk, c0, n, done.column);
  // a capped column's half step leaves it as it is
  done.half = halves | (done.column & capped);
  // the gradients that are read: by the one-column half step of the others, and after the step
  store_gradients(r.gradU, c0, t.gradients ? done.recon : done.recon & ~done.half, k.g);
  return done;
}

}  // namespace

namespace fvcell_mod {

unsigned pick8(const lane_pick& p, int32_t i0, int32_t& n) { return pick_lanes(p, i0, n); }

unsigned half_step8(const half8_arrays& a, int32_t i0, int32_t n, unsigned cells, const float* sf) {
  return half8(a, i0, n, cells, sf);
}

unsigned bed_columns8(const column8_arrays& a, int32_t i0, int32_t n, unsigned cells) {
  return columns8(a, i0, n, cells);
}

unsigned reconstruct_lcd8(const recon8_arrays& a, int32_t i0, int32_t n, unsigned cells) {
  return reconstruct8<false>(a, i0, n, cells);
}

unsigned reconstruct_mlg8(const recon8_arrays& a, int32_t i0, int32_t n, unsigned cells) {
  return reconstruct8<true>(a, i0, n, cells);
}

unsigned manning8(const friction8_arrays& a, int32_t i0, float* sf) { return manning_lanes(a, i0, sf); }

unsigned front_speed8(const speed8_arrays& a, int32_t i0) {
  // the faces' signs from the side bits where every column of the block has them (none has bit
  // 15, which a cell of other than three or four sides has, its sign bits unset): the sixteen
  // bytes of Fsign a column are then not read
  if (a.ways != nullptr) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.ways + (i0 - 1)));
    if (_mm_movemask_epi8(_mm_cmplt_epi16(w, _mm_setzero_si128())) == 0) return speed_lanes<true>(a, i0);
  }
  return speed_lanes<false>(a, i0);
}

bool known_finite(const float* u, size_t n) { return finite_lanes(u, n); }

bool flux_sums8(const sums8_arrays& a, int32_t i0, unsigned& low, bool& idle_low) {
  return sums_lanes(a, i0, low, idle_low);
}

bool within_limits8(const int32_t* stat, const int32_t* idx3, const float* up, size_t nup, int32_t i0, float wl,
                    float vl) {
  return limits_lanes(stat, idx3, up, nup, i0, wl, vl);
}

unsigned manning_drag8(const friction8_arrays& a, int32_t i0, float* sf, float* utau) {
  manning8_out o;
  if (!manning_core(a, i0, o)) return 0xFFu;
  _mm256_storeu_ps(sf, o.sf);
  _mm256_storeu_ps(utau, o.utau);
  // a column of layers takes the law at its bottom cell
  return o.rest | (~o.single & 0xFFu);
}

bool memo_friction8(const friction8_arrays& a, const float* memo, int32_t i0, float* sf, float* utau) {
  return memo_lanes(a, memo, i0, sf, utau);
}

fused8_done recon_column_half8(const recon8_arrays& r, bool mlg, const column8_arrays& c, const half8_arrays& h,
                               const fused8_tests& t, int32_t i0, int32_t n, unsigned cells, float* sf) {
  if (n == 4) return mlg ? fused8<true, 4>(r, c, h, t, i0, cells, sf) : fused8<false, 4>(r, c, h, t, i0, cells, sf);
  return mlg ? fused8<true, 3>(r, c, h, t, i0, cells, sf) : fused8<false, 3>(r, c, h, t, i0, cells, sf);
}

}  // namespace fvcell_mod

#else

namespace fvcell_mod {

unsigned bed_columns8(const column8_arrays&, int32_t, int32_t, unsigned) { return 0; }
unsigned half_step8(const half8_arrays&, int32_t, int32_t, unsigned, const float*) { return 0; }
unsigned pick8(const lane_pick&, int32_t, int32_t& n) {
  n = 3;
  return 0;
}
unsigned reconstruct_lcd8(const recon8_arrays&, int32_t, int32_t, unsigned) { return 0; }
unsigned reconstruct_mlg8(const recon8_arrays&, int32_t, int32_t, unsigned) { return 0; }
fused8_done recon_column_half8(const recon8_arrays&, bool, const column8_arrays&, const half8_arrays&,
                               const fused8_tests&, int32_t, int32_t, unsigned, float*) {
  return {};
}
unsigned manning8(const friction8_arrays&, int32_t, float*) { return 0xFFu; }
unsigned manning_drag8(const friction8_arrays&, int32_t, float*, float*) { return 0xFFu; }
unsigned front_speed8(const speed8_arrays&, int32_t) { return 0xFFu; }
bool known_finite(const float*, size_t) { return false; }
bool flux_sums8(const sums8_arrays&, int32_t, unsigned&, bool&) { return false; }
bool within_limits8(const int32_t*, const int32_t*, const float*, size_t, int32_t, float, float) { return false; }
bool memo_friction8(const friction8_arrays&, const float*, int32_t, float*, float*) { return false; }

}  // namespace fvcell_mod

#endif
