// The face states eight faces at a time: the first-order states with their primitive states, and
// the second-order states, status and side beds.  This file alone is compiled for AVX2 (without
// fused multiply-add).  It moves the same values as the one-face loops of setu3 and
// fvface_setuk_stat, and its arithmetic (a primitive state, a face's step) takes the operands in
// the same order, so the bits are the same.
//
// Besides its own header of plain declarations only immintrin.h and the AVX2 files' own rows8
// (internal linkage) are included, so that no inline function of a shared header gets an AVX2
// copy that the linker could hand to the rest of the program.
#include "fvc/include/fvface_arith.hpp"
#include "solver/fvface_states_avx2.hpp"

#if defined(RAVLEN_FLUX_AVX2)
#include <immintrin.h>

#include <cstddef>

#include "solver/fvcourant8_avx2.hpp"
#include "solver/fvrows8_avx2.hpp"

namespace {

using V = __m256;
using I = __m256i;

inline I load_i(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const I*>(p)); }

/// The first value of each of eight rows of three from p.
inline V firsts_of_rows3(const float* p) {
  const V v0 = _mm256_loadu_ps(p), v1 = _mm256_loadu_ps(p + 8), v2 = _mm256_loadu_ps(p + 16);
  // rows 0, 1, 2 in lanes 0, 3, 6 of v0; rows 3, 4, 5 in lanes 1, 4, 7 of v1; rows 6, 7 in 2, 5 of v2
  const V b = _mm256_blend_ps(_mm256_blend_ps(v0, v1, 0x92), v2, 0x24);
  return _mm256_permutevar8x32_ps(b, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
}

/// A row of three at p from the first three values of r.
inline void store3(float* p, __m128 r) {
  _mm_storel_pi(reinterpret_cast<__m64*>(p), r);
  _mm_store_ss(p + 2, _mm_movehl_ps(r, r));
}

}  // namespace

namespace fvface_mod {
namespace {

/// The faces of a block (bit j face k + j) with a side the lanes did not take, from those sides
/// `bad` (bit 2 j the left side of face j, 2 j + 1 the right): the one-face code sets them.
inline unsigned faces_of_sides(unsigned bad) {
  unsigned x = (bad | (bad >> 1)) & 0x5555u;
  x = (x | (x >> 1)) & 0x3333u;
  x = (x | (x >> 2)) & 0x0F0Fu;
  return (x | (x >> 4)) & 0x00FFu;
}

template <bool Beds, bool Ahead>
void blocks(const states8_arrays& a, size_t k0, int32_t nb, bool spill, unsigned char* left, unsigned char* turned) {
  // the arrays' addresses held here: the stores below could otherwise be read as moving them
  const int32_t *fc = a.cell, *edge = a.edge, *bcstat = a.bcstat;
  const float *Uk = a.Uk, *UL = a.UL, *UR = a.UR, *off = a.off, *dZb = a.dZb;
  int32_t* stat = a.stat;
  float *ULk = a.ULk, *URk = a.URk, *bedk = a.bedk, *dZbk = a.dZbk;
  const I zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1), two = _mm256_set1_epi32(2);
  const I five = _mm256_set1_epi32(5);
  // a side of a cell, of a real one where the side beds are set, whose row and the value after
  // it lie in Uk (a 16-byte load)
  const I over = _mm256_set1_epi32(Beds ? a.nc2 + 1 : 0x7fffffff);
  const I last = _mm256_set1_epi32(a.uk_rows - 1);
  const V hdry = _mm256_set1_ps(a.hdry);
  // the sides the block reads from their cells c and rows s: a real cell's, within Uk
  const auto plain = [&](I c, I s) {
    const I real = _mm256_and_si256(_mm256_cmpgt_epi32(c, zero), _mm256_cmpgt_epi32(over, c));
    return _mm256_and_si256(real, _mm256_cmpgt_epi32(last, s));
  };
  for (int32_t b = 0; b < nb; ++b) {
    const size_t k = k0 + 8 * static_cast<size_t>(b);
    if (a.fetch && b + 4 < nb) {
      const size_t ka = k + 32;
      alignas(32) int32_t next_rows[16];
      // -1 where the block will not read the side
      const auto rows_at = [&](size_t at) {
        const I c = load_i(fc + at);
        const I s = _mm256_sub_epi32(_mm256_add_epi32(_mm256_slli_epi32(c, 2), load_i(edge + at)), five);
        return _mm256_or_si256(s, _mm256_andnot_si256(plain(c, s), _mm256_set1_epi32(-1)));
      };
      _mm256_store_si256(reinterpret_cast<I*>(next_rows), rows_at(2 * ka));
      _mm256_store_si256(reinterpret_cast<I*>(next_rows + 8), rows_at(2 * ka + 8));
#pragma GCC unroll 16
      for (int j = 0; j < 16; ++j) {
        if (next_rows[j] < 0) continue;
        __builtin_prefetch(Uk + 3 * static_cast<ptrdiff_t>(next_rows[j]));
        if constexpr (Beds) __builtin_prefetch(off + next_rows[j]);
      }
    }
    // the sixteen sides of the eight faces, left and right in turn; a side's row 4 (c - 1) + e - 1
    const I c0 = load_i(fc + 2 * k), c1 = load_i(fc + 2 * k + 8);
    I s0 = _mm256_sub_epi32(_mm256_add_epi32(_mm256_slli_epi32(c0, 2), load_i(edge + 2 * k)), five);
    I s1 = _mm256_sub_epi32(_mm256_add_epi32(_mm256_slli_epi32(c1, 2), load_i(edge + 2 * k + 8)), five);
    const I ok0 = plain(c0, s0), ok1 = plain(c1, s1);
    const unsigned bad = ~(static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(ok0))) |
                           static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(ok1))) << 8) &
                         0xFFFFu;
    if (bad != 0) {
      // row 0 stands in for the sides not taken
      s0 = _mm256_and_si256(s0, ok0);
      s1 = _mm256_and_si256(s1, ok1);
    }
    // The states: each side's row of three with the value after it, in the faces' order, so that
    // the fourth value is overwritten by the next face's row; the block's last row is three
    // values unless the next face's is set after.  The rows are read back from memory (the
    // compiler would take each out of the vector, two instructions in place of one).
    alignas(32) int32_t side_rows[16];
    _mm256_store_si256(reinterpret_cast<I*>(side_rows), s0);
    _mm256_store_si256(reinterpret_cast<I*>(side_rows + 8), s1);
    const int32_t* row = side_rows;
    __asm__("" : "+r"(row));
    float* ulk = ULk + 3 * k;
    float* urk = URk + 3 * k;
    const auto side = [&](int j, float* to, bool whole) {
      const ptrdiff_t r = row[j];
      const __m128 u = _mm_loadu_ps(Uk + 3 * r);
      if (whole) {
        _mm_storeu_ps(to, u);
      } else {
        store3(to, u);
      }
    };
#pragma GCC unroll 8
    for (int j = 0; j < 7; ++j) {
      side(2 * j, ulk + 3 * j, true);
      side(2 * j + 1, urk + 3 * j, true);
    }
    const bool whole = spill || b + 1 < nb;
    side(14, ulk + 21, whole);
    side(15, urk + 21, whole);
    // the status: either side's depth above the dry depth, or an open face (found ahead, or
    // from the depths)
    if constexpr (Ahead) {
      const I was = load_i(stat + k);
      // the faces that turn idle, for the caller to keep their primitive states
      if (turned != nullptr)
        turned[b] = static_cast<unsigned char>(_mm256_movemask_ps(
            _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(was, _mm256_set1_epi32(3)), one))));
      _mm256_storeu_si256(reinterpret_cast<I*>(stat + k), _mm256_cmpeq_epi32(_mm256_and_si256(was, two), two));
    } else {
      const I wet =
          _mm256_castps_si256(_mm256_or_ps(_mm256_cmp_ps(firsts_of_rows3(UL + 3 * k), hdry, _CMP_GT_OQ),
                                           _mm256_cmp_ps(firsts_of_rows3(UR + 3 * k), hdry, _CMP_GT_OQ)));
      const I open = _mm256_cmpeq_epi32(_mm256_and_si256(load_i(bcstat + k), one), one);
      _mm256_storeu_si256(reinterpret_cast<I*>(stat + k), _mm256_or_si256(wet, open));
    }
    if constexpr (Beds) {
      // the side beds, left and right in turn as the faces keep them; a side left keeps its own.
      // Gathered: eight values stored one by one and read back as a vector wait for every store
      // to reach the cache.
      V b0 = _mm256_i32gather_ps(off, s0, 4), b1 = _mm256_i32gather_ps(off, s1, 4);
      float* bk = bedk + 2 * k;
      const V was0 = _mm256_loadu_ps(bk), was1 = _mm256_loadu_ps(bk + 8);
      if (bad != 0) {
        b0 = _mm256_blendv_ps(was0, b0, _mm256_castsi256_ps(ok0));
        b1 = _mm256_blendv_ps(was1, b1, _mm256_castsi256_ps(ok1));
      }
      const I odd_even = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
      const V t0 = _mm256_permutevar8x32_ps(b0, odd_even), t1 = _mm256_permutevar8x32_ps(b1, odd_even);
      const V lb = _mm256_permute2f128_ps(t0, t1, 0x20), rb = _mm256_permute2f128_ps(t0, t1, 0x31);
      // the side beds and the step from the depths, as the one-face code (side_bed_step); the
      // faces with a side the lanes did not take are the one-face code's
      V bl, br, st;
      fvface_arith::side_bed_step<V>(firsts_of_rows3(UL + 3 * k), firsts_of_rows3(UR + 3 * k),
                                     firsts_of_rows3(ULk + 3 * k), firsts_of_rows3(URk + 3 * k), lb, rb,
                                     _mm256_loadu_ps(dZb + k), bl, br, st);
      const V lo = _mm256_unpacklo_ps(bl, br), hi = _mm256_unpackhi_ps(bl, br);
      b0 = _mm256_permute2f128_ps(lo, hi, 0x20);
      b1 = _mm256_permute2f128_ps(lo, hi, 0x31);
      if (bad != 0) {
        b0 = _mm256_blendv_ps(was0, b0, _mm256_castsi256_ps(ok0));
        b1 = _mm256_blendv_ps(was1, b1, _mm256_castsi256_ps(ok1));
      }
      _mm256_storeu_ps(bk, b0);
      _mm256_storeu_ps(bk + 8, b1);
      _mm256_storeu_ps(dZbk + k, st);
    }
    left[b] = static_cast<unsigned char>(faces_of_sides(bad));
  }
}

/// The first-order states of a block: each side's row from its cell, the layer thicknesses, and
/// the primitive states of the active faces (primitive: level h + zb, and the speeds m / h where
/// h is above hprim, else none).
template <bool Dz, bool Ahead>
void setu_blocks(const setu8_arrays& a, size_t k0, int32_t nb, unsigned char* left) {
  const int32_t *fc = a.cell, *bcstat = a.bcstat;
  int32_t* stat = a.stat;
  const float *U = a.U, *cdz = a.cdz, *zb = a.zb;
  float *fdz = a.fdz, *UL = a.UL, *UR = a.UR, *ULp = a.ULp, *URp = a.URp;
  const I zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
  const V hdry = _mm256_set1_ps(a.hdry);
  // a side's row and the value after it lie in U (a 16-byte load)
  const I rows = _mm256_set1_epi32(a.u_rows);
  const V hprim = _mm256_set1_ps(a.hprim);
  const courant8_rule rule{.hdry = a.hdry, .g = a.g, .eps = a.eps, .waves = a.waves};
  // the blocks' least Courant bound lane by lane (the faces left to the one-face code out)
  V least = _mm256_set1_ps(__builtin_inff());
  for (int32_t b = 0; b < nb; ++b) {
    const size_t k = k0 + 8 * static_cast<size_t>(b);
    // the sixteen side cells, left and right in turn; a side's row c - 1
    const I c0 = load_i(fc + 2 * k), c1 = load_i(fc + 2 * k + 8);
    const I ok0 = _mm256_and_si256(_mm256_cmpgt_epi32(c0, zero), _mm256_cmpgt_epi32(rows, c0));
    const I ok1 = _mm256_and_si256(_mm256_cmpgt_epi32(c1, zero), _mm256_cmpgt_epi32(rows, c1));
    const unsigned bad = ~(static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(ok0))) |
                           static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(ok1))) << 8) &
                         0xFFFFu;
    // row 0 stands in for the sides not taken
    const I r0 = _mm256_and_si256(_mm256_sub_epi32(c0, one), ok0);
    const I r1 = _mm256_and_si256(_mm256_sub_epi32(c1, one), ok1);
    alignas(32) int32_t side_rows[16];
    _mm256_store_si256(reinterpret_cast<I*>(side_rows), r0);
    _mm256_store_si256(reinterpret_cast<I*>(side_rows + 8), r1);
    // read back from memory, as blocks' rows are
    const int32_t* row = side_rows;
    __asm__("" : "+r"(row));
    if constexpr (Dz) {
      // loads one by one: the processor's gather takes longer
      const auto dz8 = [&](const int32_t* r) {
        return _mm256_setr_ps(cdz[r[0]], cdz[r[1]], cdz[r[2]], cdz[r[3]], cdz[r[4]], cdz[r[5]], cdz[r[6]], cdz[r[7]]);
      };
      _mm256_storeu_ps(fdz + 2 * k, dz8(row));
      _mm256_storeu_ps(fdz + 2 * k + 8, dz8(row + 8));
    }
    // a side's row of faces m and m + 4 in the two halves
    const auto rows_of = [&](int m, int side) {
      const __m128 lo = _mm_loadu_ps(U + 3 * static_cast<ptrdiff_t>(row[2 * m + side]));
      const __m128 hi = _mm_loadu_ps(U + 3 * static_cast<ptrdiff_t>(row[2 * m + 8 + side]));
      return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
    };
    // the depths, momenta of the faces' sides in face order
    const auto states = [&](int side, V& h, V& m1, V& m2) {
      const V t0 = rows_of(0, side), t1 = rows_of(1, side), t2 = rows_of(2, side), t3 = rows_of(3, side);
      const V u0 = _mm256_unpacklo_ps(t0, t1), u1 = _mm256_unpackhi_ps(t0, t1);
      const V u2 = _mm256_unpacklo_ps(t2, t3), u3 = _mm256_unpackhi_ps(t2, t3);
      h = _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(1, 0, 1, 0));
      m1 = _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(3, 2, 3, 2));
      m2 = _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(1, 0, 1, 0));
    };
    V hl, m1l, m2l, hr, m1r, m2r;
    states(0, hl, m1l, m2l);
    states(1, hr, m1r, m2r);
    rows8::store3(UL + 3 * k, hl, m1l, m2l);
    rows8::store3(UR + 3 * k, hr, m1r, m2r);
    left[b] = static_cast<unsigned char>(faces_of_sides(bad));
    if (a.cfl_dx != nullptr) {
      V nx, ny;
      rows8::load2(a.n + 2 * k, nx, ny);
      V c = courant_lanes(rule, nx, ny, hl, m1l, m2l, hr, m1r, m2r, _mm256_loadu_ps(a.cfl_dx + k));
      if (left[b] != 0) {
        const I bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
        const I out = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(left[b]), bit), bit);
        c = _mm256_blendv_ps(c, _mm256_set1_ps(__builtin_inff()), _mm256_castsi256_ps(out));
      }
      least = _mm256_min_ps(c, least);  // c < least ? c : least
    }
    // the primitive states of the active faces (the one-face code sets those of the faces left
    // after, over these)
    const I was = load_i(stat + k);
    const V set = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(was, one), one));
    if constexpr (Ahead) {
      // the new status (as the second-order pass's from the depths stored above) beside the old
      const I wet = _mm256_castps_si256(
          _mm256_or_ps(_mm256_cmp_ps(hl, hdry, _CMP_GT_OQ), _mm256_cmp_ps(hr, hdry, _CMP_GT_OQ)));
      const I open = _mm256_cmpeq_epi32(_mm256_and_si256(load_i(bcstat + k), one), one);
      if (a.status_now) {
        _mm256_storeu_si256(reinterpret_cast<I*>(stat + k), _mm256_or_si256(wet, open));
      } else {
        const I now = _mm256_and_si256(_mm256_or_si256(wet, open), _mm256_set1_epi32(2));
        _mm256_storeu_si256(reinterpret_cast<I*>(stat + k), _mm256_or_si256(_mm256_and_si256(was, one), now));
      }
    }
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_ps(set));
    if (mask == 0 || ULp == nullptr) continue;
    V zl, zr;
    rows8::load2(zb + 2 * k, zl, zr);
    const auto primitive = [&](V h, V m1, V m2, V z, float* to) {
      const V wet = _mm256_cmp_ps(h, hprim, _CMP_GT_OQ);
      const V p0 = _mm256_add_ps(h, z);
      const V p1 = _mm256_and_ps(wet, _mm256_div_ps(m1, h));
      const V p2 = _mm256_and_ps(wet, _mm256_div_ps(m2, h));
      if (mask == 0xFFu) {
        rows8::store3(to, p0, p1, p2);
      } else {
        rows8::store3_masked(to, p0, p1, p2, set);
      }
    };
    primitive(hl, m1l, m2l, zl, ULp + 3 * k);
    primitive(hr, m1r, m2r, zr, URp + 3 * k);
  }
  if (a.cfl_dx != nullptr) {
    const float v = least_of8(least);
    if (v < *a.shortest) *a.shortest = v;
  }
}

}  // namespace

void face_states8(const states8_arrays& a, size_t k0, int32_t nb, bool spill, unsigned char* left,
                  unsigned char* turned) {
  if (a.off != nullptr)
    a.ahead ? blocks<true, true>(a, k0, nb, spill, left, turned) : blocks<true, false>(a, k0, nb, spill, left, turned);
  else
    a.ahead ? blocks<false, true>(a, k0, nb, spill, left, turned)
            : blocks<false, false>(a, k0, nb, spill, left, turned);
}

void face_setu8(const setu8_arrays& a, size_t k0, int32_t nb, unsigned char* left) {
  const bool ahead = a.bcstat != nullptr;
  if (a.fdz != nullptr)
    ahead ? setu_blocks<true, true>(a, k0, nb, left) : setu_blocks<true, false>(a, k0, nb, left);
  else
    ahead ? setu_blocks<false, true>(a, k0, nb, left) : setu_blocks<false, false>(a, k0, nb, left);
}

}  // namespace fvface_mod

#else

namespace fvface_mod {

void face_states8(const states8_arrays&, size_t, int32_t nb, bool, unsigned char* left) {
  for (int32_t b = 0; b < nb; ++b) left[b] = 0xFFu;
}

void face_setu8(const setu8_arrays&, size_t, int32_t nb, unsigned char* left) {
  for (int32_t b = 0; b < nb; ++b) left[b] = 0xFFu;
}

}  // namespace fvface_mod

#endif
