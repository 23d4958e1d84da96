// The depth-averaged Roe solver over a block of W::lanes faces, written once for every vector
// width: lane by lane the same operations in the same order as fvflux_roe::roe_face, so every
// result has the bits of the one-face solver.  Both sides of every branch are computed and the
// lanes pick theirs; std::max(a, b) is W::max(b, a) and std::min(a, b) is W::min(b, a), which
// keeps their handling of NaN and signed zeros.
//
// Each including file instantiates it with its own lane type (the wide ones are compiled for
// their instruction set only); the code here has internal linkage so no copy built for one
// instruction set can stand in for another.
#pragma once

#include <cstdint>

#include "fvc/include/fvflux_roe.hpp"

namespace fvflux_lanes {

/// Addresses of the first face of a block; conserved states and fluxes are NU per face.
struct roe_block {
  float* FiL;
  float* FiR;
  float* CFL_dt;        // 2 per face
  const float* A;       // reconstructed left state
  const float* B;       // reconstructed right state
  const float* UL;      // first-order (the cells' own) left state
  const float* UR;
  const float* n;       // 2 per face
  const float* dZb;
  const float* dP;
  const float* CFL_dx;
  int32_t nu;
  float g;
  float hdry;
  float eps;
};

namespace {

template <class W>
inline typename W::V sel(typename W::V m, typename W::V a, typename W::V b) {
  return W::or_(W::and_(m, a), W::andnot(m, b));
}
template <class W>
inline typename W::V vabs(typename W::V x) { return W::andnot(W::set1(-0.0f), x); }
template <class W>
inline typename W::V vneg(typename W::V x) { return W::xor_(W::set1(-0.0f), x); }
template <class W>
inline typename W::V vsign1(typename W::V x) { return sel<W>(W::cmplt(x, W::zero()), W::set1(-1.0f), W::set1(1.0f)); }
template <class W>
inline typename W::V vmax(typename W::V a, typename W::V b) { return W::max(b, a); }  // std::max(a, b)
template <class W>
inline typename W::V vmin(typename W::V a, typename W::V b) { return W::min(b, a); }  // std::min(a, b)

template <class W>
inline typename W::V entropy_fix4(typename W::V lam, typename W::V lamL, typename W::V lamR) {
  using V = typename W::V;
  const V d = vmax<W>(W::zero(), vmax<W>(W::sub(lam, lamL), W::sub(lamR, lam)));
  const V fixed = W::div(W::mul(vsign1<W>(lam), W::add(W::mul(lam, lam), W::mul(d, d))), W::mul(W::set1(2.0f), d));
  return sel<W>(W::cmplt(vabs<W>(lam), d), fixed, lam);
}

// fvflux_roe::shear_speed
template <class W>
inline typename W::V shear_speed4(typename W::V u, typename W::V v, typename W::V c) {
  using V = typename W::V;
  const V a = vabs<W>(u);
  const V d = vmax<W>(W::zero(), W::sub(vabs<W>(v), c));
  const V fixed = W::div(W::add(W::mul(a, a), W::mul(d, d)), W::mul(W::set1(2.0f), d));
  return sel<W>(W::cmplt(a, d), fixed, a);
}

// fvflux_roe::minmod
template <class W>
inline typename W::V minmod4(typename W::V a, typename W::V b) {
  const typename W::V same = W::cmpgt(W::mul(a, b), W::zero());
  return W::and_(same, sel<W>(W::cmplt(vabs<W>(a), vabs<W>(b)), a, b));
}

// The three conserved values of the block's faces from their rows p, nu values a face: one
// transposition of three contiguous loads where the lane type has it (W::load3) and the rows are
// of three, else a gather each; likewise for storing them and for the pairs of the normals and
// the step limits.  Only loads and stores: the bits are the gathers'.
template <class W>
inline void load_rows(const float* p, int32_t nu, typename W::V& a, typename W::V& b, typename W::V& c) {
  if constexpr (requires { W::load3(p, a, b, c); }) {
    if (nu == 3) {
      W::load3(p, a, b, c);
      return;
    }
  }
  a = W::gather(p, nu);
  b = W::gather(p + 1, nu);
  c = W::gather(p + 2, nu);
}
template <class W>
inline void store_rows(float* p, int32_t nu, typename W::V a, typename W::V b, typename W::V c) {
  if constexpr (requires { W::store3(p, a, b, c); }) {
    if (nu == 3) {
      W::store3(p, a, b, c);
      return;
    }
  }
  W::scatter(p, nu, a);
  W::scatter(p + 1, nu, b);
  W::scatter(p + 2, nu, c);
}
template <class W>
inline void load_pairs(const float* p, typename W::V& a, typename W::V& b) {
  if constexpr (requires { W::load2(p, a, b); }) {
    W::load2(p, a, b);
  } else {
    a = W::gather(p, 2);
    b = W::gather(p + 1, 2);
  }
}
template <class W>
inline void store_pairs(float* p, typename W::V a, typename W::V b) {
  if constexpr (requires { W::store2(p, a, b); }) {
    W::store2(p, a, b);
  } else {
    W::scatter(p, 2, a);
    W::scatter(p + 1, 2, b);
  }
}

/// fvflux_roe::roe_state's values, a lane a face.
template <class W>
struct roe_average4 {
  typename W::V hL, qnL, qtL, unL, utL, cL;
  typename W::V hR, qnR, qtR, unR, utR, cR;
  typename W::V u, v, c;
};

/// fvflux_roe::roe_average of the sides a = (h, qx, qy) left and b right over the step bstep.
template <class W>
inline roe_average4<W> roe_average_lanes(typename W::V nx, typename W::V ny, typename W::V a0, typename W::V a1,
                                         typename W::V a2, typename W::V b0, typename W::V b1, typename W::V b2,
                                         typename W::V bstep, typename W::V g, typename W::V hdry,
                                         typename W::V veps) {
  using V = typename W::V;
  const V zero = W::zero(), half = W::set1(0.5f);
  roe_average4<W> r;
  // 1. normal frame
  r.qnL = W::add(W::mul(nx, a1), W::mul(ny, a2));
  r.qtL = W::sub(W::mul(nx, a2), W::mul(ny, a1));
  r.qnR = W::add(W::mul(nx, b1), W::mul(ny, b2));
  r.qtR = W::sub(W::mul(nx, b2), W::mul(ny, b1));

  // 2. side velocities
  const V wetL = W::cmpgt(a0, hdry), wetR = W::cmpgt(b0, hdry);
  r.unL = W::and_(wetL, W::div(r.qnL, a0)), r.utL = W::and_(wetL, W::div(r.qtL, a0));
  r.cL = W::and_(wetL, W::sqrt(W::mul(g, a0)));
  r.hL = W::and_(wetL, a0);
  r.unR = W::and_(wetR, W::div(r.qnR, b0)), r.utR = W::and_(wetR, W::div(r.qtR, b0));
  r.cR = W::and_(wetR, W::sqrt(W::mul(g, b0)));
  r.hR = W::and_(wetR, b0);

  // 3. Roe averages
  const V sL = W::sqrt(r.hL), sR = W::sqrt(r.hR);
  const V D = W::add(W::add(sL, sR), veps);
  const V u = W::div(W::add(W::mul(r.unL, sL), W::mul(r.unR, sR)), D);
  r.v = W::div(W::add(W::mul(r.utL, sL), W::mul(r.utR, sR)), D);
  const V c = W::sqrt(W::mul(W::mul(half, g), W::add(r.hL, r.hR)));
  r.c = sel<W>(W::cmpgt(c, veps), c, veps);

  // 4. blocking
  const V head = W::div(W::mul(W::mul(u, u), half), g);
  const V blockL = W::and_(W::cmpgt(u, zero), W::cmpgt(bstep, W::add(head, r.hL)));
  const V blockR = W::and_(W::cmplt(u, zero), W::cmpgt(vneg<W>(bstep), W::add(head, r.hR)));
  r.u = W::andnot(W::or_(blockL, blockR), u);
  return r;
}

/// fvflux_roe::step_shear_damping with the cells' own states (hL1, u1, u2) left and (hR1, w1, w2)
/// right, the step bstep, the Roe averages r and the reconstructed shear strength a2.
template <class W>
inline typename W::V step_shear_damping4(typename W::V nx, typename W::V ny, typename W::V hL1, typename W::V u1,
                                         typename W::V u2, typename W::V hR1, typename W::V w1, typename W::V w2,
                                         typename W::V bstep, const roe_average4<W>& r, typename W::V a2,
                                         typename W::V hdry, typename W::V veps) {
  using V = typename W::V;
  const V zero = W::zero(), one = W::set1(1.0f), half = W::set1(0.5f);
  const V c = r.c, u = r.u, v = r.v;
  const V h1L = W::and_(W::cmpgt(hL1, hdry), hL1), h1R = W::and_(W::cmpgt(hR1, hdry), hR1);
  const V hm = W::mul(half, W::add(h1L, h1R));
  const V e = W::mul(vmin<W>(one, W::div(vabs<W>(bstep), hm)), W::set1(fvflux_roe::step_shear));
  const V speed = W::sub(W::mul(e, c), W::sqrt(W::add(W::mul(u, u), W::mul(v, v))));
  const V qt1L = W::sub(W::mul(nx, u2), W::mul(ny, u1)), qt1R = W::sub(W::mul(nx, w2), W::mul(ny, w1));
  const V s1L = W::sqrt(h1L), s1R = W::sqrt(h1R);
  const V vt1L = W::and_(W::cmpgt(h1L, zero), W::div(qt1L, h1L));
  const V vt1R = W::and_(W::cmpgt(h1R, zero), W::div(qt1R, h1R));
  const V v1 = W::div(W::add(W::mul(vt1L, s1L), W::mul(vt1R, s1R)), W::add(W::add(s1L, s1R), veps));
  const V a21 = W::sub(W::sub(qt1R, qt1L), W::mul(W::sub(h1R, h1L), v1));
  return W::and_(W::and_(W::cmpgt(hm, zero), W::cmpgt(speed, zero)), W::mul(speed, minmod4<W>(a2, a21)));
}

/// bed_slope_force::damp's change d of a block of faces (fvcell_mod::cell_step_damping, halved):
/// the damping over the cells' step bstep less that over the side beds' step bstepk, which the
/// flux took, with the Roe averages of the side states s (left) and t (right) over bstepk and the
/// cells' own states cl and cr.
template <class W>
inline typename W::V step_damping_change(typename W::V nx, typename W::V ny, const typename W::V (&s)[3],
                                         const typename W::V (&t)[3], const typename W::V (&cl)[3],
                                         const typename W::V (&cr)[3], typename W::V bstepk, typename W::V bstep,
                                         typename W::V g, typename W::V hdry, typename W::V veps) {
  using V = typename W::V;
  const roe_average4<W> r = roe_average_lanes<W>(nx, ny, s[0], s[1], s[2], t[0], t[1], t[2], bstepk, g, hdry, veps);
  const V a2 = W::sub(W::sub(r.qtR, r.qtL), W::mul(W::sub(r.hR, r.hL), r.v));
  const V over_cells = step_shear_damping4<W>(nx, ny, cl[0], cl[1], cl[2], cr[0], cr[1], cr[2], bstep, r, a2, hdry, veps);
  const V over_sides = step_shear_damping4<W>(nx, ny, cl[0], cl[1], cl[2], cr[0], cr[1], cr[2], bstepk, r, a2, hdry, veps);
  return W::mul(W::set1(0.5f), W::sub(over_cells, over_sides));
}

template <class W>
void roe_faces(const roe_block& b) {
  using V = typename W::V;
  const float eps = b.eps;
  const V zero = W::zero(), one = W::set1(1.0f), half = W::set1(0.5f);
  const V g = W::set1(b.g), hdry = W::set1(b.hdry), veps = W::set1(eps);
  V nx, ny;
  load_pairs<W>(b.n, nx, ny);
  const V bstep_in = W::loadu(b.dZb), dp = W::loadu(b.dP), cfl_dx = W::loadu(b.CFL_dx);
  V a0_in, a1_in, a2_in, b0_in, b1_in, b2_in;
  load_rows<W>(b.A, b.nu, a0_in, a1_in, a2_in);
  load_rows<W>(b.B, b.nu, b0_in, b1_in, b2_in);
  // the cells' own states: the same rows at first order
  V hL1_in = a0_in, uL1_in = a1_in, uL2_in = a2_in, hR1_in = b0_in, uR1_in = b1_in, uR2_in = b2_in;
  if (b.UL != b.A) load_rows<W>(b.UL, b.nu, hL1_in, uL1_in, uL2_in);
  if (b.UR != b.B) load_rows<W>(b.UR, b.nu, hR1_in, uR1_in, uR2_in);

  // 0. a step above one side's level: the hydrostatic reconstruction
  const V hdry0 = W::set1(b.hdry), gg = W::set1(b.g), h5 = W::set1(0.5f), z0 = W::zero();
  const V qnL0 = W::add(W::mul(nx, a1_in), W::mul(ny, a2_in)), qnR0 = W::add(W::mul(nx, b1_in), W::mul(ny, b2_in));
  const V unL0 = W::and_(W::cmpgt(a0_in, hdry0), W::div(qnL0, a0_in));
  const V unR0 = W::and_(W::cmpgt(b0_in, hdry0), W::div(qnR0, b0_in));
  const V eL = W::add(W::div(W::mul(W::mul(unL0, unL0), h5), gg), a0_in);
  const V eR = W::add(W::div(W::mul(W::mul(unR0, unR0), h5), gg), b0_in);
  const V climbL = W::and_(W::cmpgt(unL0, z0), W::cmpnlt(eL, bstep_in));
  const V climbR = W::and_(W::cmplt(unR0, z0), W::cmpnlt(eR, vneg<W>(bstep_in)));
  const V thin = vmin<W>(a0_in, b0_in);
  const V apart = W::and_(W::cmpgt(thin, W::mul(W::set1(10.0f), hdry0)),
                          W::cmplt(W::mul(W::set1(10.0f), thin), vmax<W>(a0_in, b0_in)));
  const V steep = W::mul(h5, cfl_dx);
  // the deeper side's level below the shelf column's
  const V rise = W::sub(W::add(b0_in, bstep_in), a0_in);
  const V drains = W::or_(W::and_(W::cmplt(a0_in, b0_in), W::andnot(climbR, W::cmplt(rise, z0))),
                          W::andnot(W::cmplt(a0_in, b0_in), W::andnot(climbL, W::cmpgt(rise, z0))));
  const V shelf =
      W::and_(W::and_(W::and_(W::and_(W::cmpnlt(a0_in, bstep_in), W::cmpnlt(b0_in, vneg<W>(bstep_in))),
                              W::cmpgt(thin, W::mul(W::set1(10.0f), hdry0))),
                      W::or_(W::cmpgt(bstep_in, thin), W::cmpgt(vneg<W>(bstep_in), thin))),
              W::and_(W::or_(W::or_(W::cmpgt(bstep_in, steep), W::cmpgt(vneg<W>(bstep_in), steep)),
                             W::and_(apart, drains)),
                      W::or_(W::or_(W::cmplt(unL0, z0), W::cmpgt(unL0, z0)),
                             W::or_(W::cmplt(unR0, z0), W::cmpgt(unR0, z0)))));
  const V wall = W::or_(W::and_(apart, W::or_(W::andnot(climbL, W::cmplt(a0_in, bstep_in)),
                                              W::andnot(climbR, W::cmplt(b0_in, vneg<W>(bstep_in))))),
                        shelf);
  // 0b. a flow climbing a step above its own level: at most the critical discharge of its head
  const V third2 = W::set1(2.0f / 3.0f);
  const V hcL = vmax<W>(W::mul(third2, W::sub(eL, bstep_in)), z0);
  const V hcR = vmax<W>(W::mul(third2, W::add(eR, bstep_in)), z0);
  const V qcL = W::mul(hcL, W::sqrt(W::mul(gg, hcL))), qcR = W::mul(hcR, W::sqrt(W::mul(gg, hcR)));
  const V weirL = W::andnot(wall, W::and_(W::and_(W::and_(climbL, W::cmplt(a0_in, bstep_in)), W::cmpgt(qnL0, qcL)),
                                          W::cmpgt(bstep_in, steep)));
  const V weirR = W::andnot(
      wall, W::and_(W::and_(W::and_(climbR, W::cmplt(b0_in, vneg<W>(bstep_in))), W::cmpgt(vneg<W>(qnR0), qcR)),
                    W::cmpgt(vneg<W>(bstep_in), steep)));
  const V level = W::or_(wall, W::or_(weirL, weirR));
  const V hsL = vmax<W>(W::sub(a0_in, vmax<W>(bstep_in, z0)), z0);
  const V hsR = vmax<W>(W::sub(b0_in, vmax<W>(vneg<W>(bstep_in), z0)), z0);
  const V rL = W::and_(W::cmpgt(a0_in, z0), W::div(hsL, a0_in));
  const V rR = W::and_(W::cmpgt(b0_in, z0), W::div(hsR, b0_in));
  // the crest's states (the divisions only where the side is wet)
  const V qtcL = W::mul(W::sub(W::mul(nx, a2_in), W::mul(ny, a1_in)),
                        W::div(hcL, sel<W>(weirL, a0_in, W::set1(1.0f))));
  const V qtcR = W::mul(W::sub(W::mul(nx, b2_in), W::mul(ny, b1_in)),
                        W::div(hcR, sel<W>(weirR, b0_in, W::set1(1.0f))));
  const V as0 = sel<W>(weirL, hcL, hsL);
  const V as1 = sel<W>(weirL, W::sub(W::mul(qcL, nx), W::mul(qtcL, ny)), W::mul(a1_in, rL));
  const V as2 = sel<W>(weirL, W::add(W::mul(qcL, ny), W::mul(qtcL, nx)), W::mul(a2_in, rL));
  const V bs0 = sel<W>(weirR, hcR, hsR);
  const V bs1 = sel<W>(weirR, W::sub(W::mul(vneg<W>(qcR), nx), W::mul(qtcR, ny)), W::mul(b1_in, rR));
  const V bs2 = sel<W>(weirR, W::add(W::mul(vneg<W>(qcR), ny), W::mul(qtcR, nx)), W::mul(b2_in, rR));
  const V a0 = sel<W>(level, as0, a0_in), a1 = sel<W>(level, as1, a1_in);
  const V a2 = sel<W>(level, as2, a2_in);
  const V b0 = sel<W>(level, bs0, b0_in), b1 = sel<W>(level, bs1, b1_in);
  const V b2 = sel<W>(level, bs2, b2_in);
  const V hL1 = sel<W>(level, as0, hL1_in), hR1 = sel<W>(level, bs0, hR1_in);
  const V bstep = W::andnot(level, bstep_in);

  // 1.-4. normal frame, side velocities, Roe averages, blocking
  const roe_average4<W> r = roe_average_lanes<W>(nx, ny, a0, a1, a2, b0, b1, b2, bstep, g, hdry, veps);
  const V qnL = r.qnL, qtL = r.qtL, qnR = r.qnR, qtR = r.qtR;
  const V unL = r.unL, utL = r.utL, hL = r.hL, unR = r.unR, utR = r.utR, hR = r.hR;
  const V l1L = W::sub(unL, r.cL), l3L = W::add(unL, r.cL);
  const V l1R = W::sub(unR, r.cR), l3R = W::add(unR, r.cR);
  const V u = r.u, v = r.v, c = r.c;

  // 5. Roe wave speeds
  const V l1 = W::sub(u, c), l3 = W::add(u, c);
  const V Fr = W::div(vabs<W>(u), c);

  // 6. wave strengths
  const V dh = W::sub(hR, hL);
  const V aa = W::mul(W::div(half, c), W::sub(W::sub(qnR, qnL), W::mul(u, dh)));
  const V a3 = W::add(W::mul(half, dh), aa);
  const V a1w = W::sub(W::mul(half, dh), aa);
  const V a2w = W::sub(W::sub(qtR, qtL), W::mul(dh, v));

  // 7. entropy fix
  const V l1f = entropy_fix4<W>(l1, l1L, l1R);
  const V l3f = entropy_fix4<W>(l3, l3L, l3R);

  // 8. effective bed step
  const V be_super = W::mul(sel<W>(W::cmplt(bstep, zero), W::set1(-1.0f), one),
                                 vmin<W>(vabs<W>(bstep), W::add(hL, hR)));
  const V upper = W::mul(hL, W::add(one, W::div(vmax<W>(unL, zero), c)));
  const V lower = W::mul(vneg<W>(hR), W::sub(one, W::div(vmin<W>(unR, zero), c)));
  const V be_sub = sel<W>(W::cmpgt(bstep, upper), upper, vmax<W>(lower, bstep));
  const V be = sel<W>(W::cmpnlt(Fr, one), be_super, be_sub);

  // 9. source strength
  const V beta = W::mul(half, W::sub(W::mul(W::mul(W::set1(-0.5f), c), be),
                                              W::div(W::mul(half, dp), c)));
  const V s1 = vsign1<W>(l1f), s3 = vsign1<W>(l3f);
  const V wL1 = W::mul(W::sub(one, s1), beta), wL3 = W::mul(W::sub(one, s3), beta);
  const V wR1 = W::mul(W::add(one, s1), beta), wR3 = W::mul(W::add(one, s3), beta);

  // 10. dissipation
  const V A3 = W::mul(a3, vabs<W>(l3f));
  const V A1 = W::mul(a1w, vabs<W>(l1f));
  const V D1 = W::add(A3, A1);
  const V D2 = W::add(W::mul(l3, A3), W::mul(l1, A1));
  const V step_damping = step_shear_damping4<W>(nx, ny, hL1, uL1_in, uL2_in, hR1, uR1_in, uR2_in, bstep, r, a2w, hdry, veps);
  const V D3 = W::add(
      W::add(W::add(W::mul(v, A3), W::mul(W::mul(W::mul(W::div(one, c), a2w), shear_speed4<W>(u, v, c)), c)),
             W::mul(v, A1)),
      step_damping);

  // 11. central fluxes
  const V hg = W::set1(0.5f * b.g);
  const V F1 = W::mul(half, W::sub(W::add(qnL, qnR), D1));
  const V F3 = W::mul(half, W::sub(W::add(W::mul(qnL, utL), W::mul(qnR, utR)), D3));

  // 12. side fluxes; the normal momentum as fvflux_roe::roe_face sums it
  V FL1 = W::sub(F1, W::sub(wL3, wL1));
  const V S = W::add(s1, s3), hs = W::add(hL, hR);
  const V M = W::mul(half, W::sub(W::add(W::mul(unL, qnL), W::mul(unR, qnR)), D2));
  const V P = W::mul(half, W::mul(hg, W::mul(hs, W::add(dh, be))));
  const V E = W::mul(W::mul(W::set1(0.25f), S), W::mul(hg, W::mul(hs, be)));
  const V bu = W::mul(beta, u);
  const V quarter = W::set1(0.25f), two = W::set1(2.0f);
  const V FL2_0 = W::sub(
      W::add(W::sub(W::add(W::add(M, P), W::mul(hg, W::mul(W::sub(hL, hL1), W::add(hL, hL1)))), E),
             W::mul(W::mul(quarter, W::sub(two, S)), dp)),
      W::mul(bu, W::sub(s1, s3)));
  const V FL3 = W::sub(F3, W::sub(W::mul(v, wL3), W::mul(v, wL1)));
  V FR1 = vneg<W>(W::add(F1, W::sub(wR3, wR1)));
  const V FR2_0 = W::sub(
      W::add(W::add(W::sub(W::sub(P, M), W::mul(hg, W::mul(W::sub(hR, hR1), W::add(hR, hR1)))), E),
             W::mul(W::mul(quarter, W::add(two, S)), dp)),
      W::mul(bu, W::sub(s3, s1)));
  const V FR3 = vneg<W>(W::add(F3, W::sub(W::mul(v, wR3), W::mul(v, wR1))));
  // each side's pressure on the step, less its own hydrostatic term
  const V FL2_1 = sel<W>(level, W::add(FL2_0, W::mul(hg, W::mul(W::sub(a0_in, hL1_in), W::add(a0_in, hL1_in)))), FL2_0);
  const V FR2_1 = sel<W>(level, W::sub(FR2_0, W::mul(hg, W::mul(W::sub(b0_in, hR1_in), W::add(b0_in, hR1_in)))), FR2_0);
  // the flow that does not cross leaves its momentum at the step
  const V FL2 = sel<W>(weirL, W::add(FL2_1, W::sub(W::mul(qnL0, unL0), W::mul(gg, W::mul(hcL, hcL)))), FL2_1);
  const V FR2 = sel<W>(weirR, W::sub(FR2_1, W::sub(W::mul(qnR0, unR0), W::mul(gg, W::mul(hcR, hcR)))), FR2_1);

  // 13. dry-side mass guard (a later test sees the earlier ones' zeros, which clear anyway)
  const V dryL = W::and_(W::cmplt(hL, hdry), W::cmpgt(FL1, zero));
  const V dryR = W::and_(W::cmplt(hR, hdry), W::cmpgt(FR1, zero));
  const V upR = W::and_(W::and_(W::cmpgt(u, zero), W::cmplt(FL1, zero)), W::cmplt(hR, vneg<W>(bstep)));
  const V upL = W::and_(W::and_(W::cmplt(u, zero), W::cmpgt(FL1, zero)), W::cmplt(hL, bstep));
  const V cut = W::or_(W::or_(dryL, dryR), W::or_(upR, upL));
  FL1 = W::andnot(cut, FL1);
  FR1 = W::andnot(cut, FR1);

  // 14. back to x, y; 15. time-step limits
  store_rows<W>(b.FiL, b.nu, FL1, W::sub(W::mul(nx, FL2), W::mul(ny, FL3)), W::add(W::mul(ny, FL2), W::mul(nx, FL3)));
  store_rows<W>(b.FiR, b.nu, FR1, W::sub(W::mul(nx, FR2), W::mul(ny, FR3)), W::add(W::mul(ny, FR2), W::mul(nx, FR3)));
  store_pairs<W>(b.CFL_dt, W::div(cfl_dx, vmax<W>(vabs<W>(l3f), vabs<W>(l1f))),
                 W::div(cfl_dx, vmax<W>(W::set1(1.0e-4f), vabs<W>(u))));
}

}  // namespace
}  // namespace fvflux_lanes
