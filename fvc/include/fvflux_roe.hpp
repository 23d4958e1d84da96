// The depth-averaged Roe flux of one face, shared by the host solver and the compute library's
// CPU kernel so both give the same bits.
//
// Roe's approximate Riemann solver in the face-normal frame (shallow-water form as in Toro,
// "Shock-capturing methods for free-surface shallow flows", 2001), with the Harten-Hyman entropy
// fix on the two acoustic waves, a floor under the shear wave's speed where the flow runs
// supercritically along the face, and a damping of the shear between the two cells across a bed
// step.  The bed step and the face pressure term enter as one source strength that is upwinded
// onto the waves moving to each side, which keeps still water over an uneven bed at rest; the
// derivation is in docs/solver.md.  Header-only and free of the program's libraries, since the
// compute library links against none of them.
#pragma once

#include <algorithm>
#include <cmath>

#include "fvc/include/fvc_hd.hpp"

namespace fvflux_roe {

constexpr float eps = 1.1920929e-7f;  // 2^-23: floor of wave speeds and denominators

// One face's result in the mesh frame.
struct roe_out {
  float fl[3];
  float fr[3];
  float dt_wave;
  float dt_adv;
};

// sign with sign(0) = +1: a wave of speed exactly 0 counts as moving right.
FVC_HD inline float sign1(float x) { return x < 0.0f ? -1.0f : 1.0f; }

// Harten-Hyman fixed speed of an acoustic wave of Roe speed lam between side speeds lamL, lamR.
FVC_HD inline float entropy_fix(float lam, float lamL, float lamR) {
  const float d = std::max(0.0f, std::max(lam - lamL, lamR - lam));
  if (std::fabs(lam) < d) return sign1(lam) * (lam * lam + d * d) / (2.0f * d);
  return lam;
}

// Speed that damps the shear wave: the Roe normal speed |u|, raised where the flow runs along the
// face faster than its waves.  A face parallel to a supercritical stream that meets a strong jump
// (a grid-aligned hydraulic jump) otherwise carries its shear wave undamped (|u| near 0), and
// rows of cells along the jump decouple and grow a cross-channel pattern (the "carbuncle" of
// upwind fluxes at strong grid-aligned shocks; Quirk 1994, Sanders, Morano & Druguet 1998).  The
// floor d = |v| - c, the tangential speed in excess of the wave speed, enters through the
// Harten-Hyman form as the acoustic fix does.  It is zero wherever the flow along the face is
// subcritical, and the shear wave has no strength where the flow is one-dimensional along the
// normal or across it, so lakes at rest, subcritical flows and 1D flows keep their bits.
FVC_HD inline float shear_speed(float u, float v, float c) {
  const float a = std::fabs(u);
  const float d = std::max(0.0f, std::fabs(v) - c);
  if (a < d) return (a * a + d * d) / (2.0f * d);
  return a;
}

// Share of the wave speed below which the shear between two cells across a bed step is damped,
// per unit of the step over the cells' mean depth.
constexpr float step_shear = 0.01f;

// The smaller of a and b when they have one sign, else 0.
FVC_HD inline float minmod(float a, float b) {
  if (!(a * b > 0.0f)) return 0.0f;
  return std::fabs(a) < std::fabs(b) ? a : b;
}

// Damping of the shear wave across a bed step in still and slow water, from the cells' own states
// cL, cR (first order) and the reconstructed shear strength a2.  Still water over an uneven bed
// carries grid-scale eddies that no wave damps (the shear wave's speed is the flow's, zero), and
// the rounding of the stored depths and beds, whose levels cannot all be equal, drives them
// steadily: without friction they gathered some 2e-4 m/s an hour on triangles.  The damping
// acts on the shear strength of the cells' own states, which takes energy from their tangential
// velocities whatever the reconstruction, limited by minmod to the reconstructed strength so that
// smooth flows keep the second order's small jumps.  Its speed, the share e of the wave speed c
// that grows with the step over the mean depth (at most 0.01 c), less the flow's speed (u, v),
// vanishes over a level bed, on a smooth bed with the cell size, and wherever the water moves
// faster than a few millimetres a second.
FVC_HD inline float step_shear_damping(const float* cL, const float* cR, float nx, float ny, float bstep, float c,
                                       float u, float v, float a2, float hdry) {
  const float h1L = cL[0] > hdry ? cL[0] : 0.0f, h1R = cR[0] > hdry ? cR[0] : 0.0f;
  const float hm = 0.5f * (h1L + h1R);
  if (!(hm > 0.0f)) return 0.0f;
  const float e = std::min(1.0f, std::fabs(bstep) / hm) * step_shear;
  const float speed = e * c - std::sqrt(u * u + v * v);
  if (!(speed > 0.0f)) return 0.0f;
  const float qt1L = nx * cL[2] - ny * cL[1], qt1R = nx * cR[2] - ny * cR[1];
  const float s1L = std::sqrt(h1L), s1R = std::sqrt(h1R);
  const float vt1L = h1L > 0.0f ? qt1L / h1L : 0.0f, vt1R = h1R > 0.0f ? qt1R / h1R : 0.0f;
  const float v1 = (vt1L * s1L + vt1R * s1R) / (s1L + s1R + eps);
  const float a21 = (qt1R - qt1L) - (h1R - h1L) * v1;
  return speed * minmod(a2, a21);
}

// A face's sides in its normal frame and their Roe averages: a = (h, qx, qy) left, b right.  A
// side at or below the dry depth (or NaN) carries no depth or speed, and the Roe normal velocity
// of a flow towards a step higher than its upstream energy head is cleared (it cannot climb it).
struct roe_state {
  float hL, qnL, qtL, unL, utL, cL;
  float hR, qnR, qtR, unR, utR, cR;
  float u, v, c;
};

FVC_HD inline roe_state roe_average(const float* a, const float* b, float nx, float ny, float bstep, float g,
                                    float hdry) {
  roe_state r;
  // 1. normal frame
  r.hL = a[0];
  r.qnL = nx * a[1] + ny * a[2];
  r.qtL = nx * a[2] - ny * a[1];
  r.hR = b[0];
  r.qnR = nx * b[1] + ny * b[2];
  r.qtR = nx * b[2] - ny * b[1];

  // 2. side velocities
  r.unL = 0.0f, r.utL = 0.0f, r.cL = 0.0f;
  if (r.hL > hdry) {
    r.unL = r.qnL / r.hL;
    r.utL = r.qtL / r.hL;
    r.cL = std::sqrt(g * r.hL);
  } else {
    r.hL = 0.0f;
  }
  r.unR = 0.0f, r.utR = 0.0f, r.cR = 0.0f;
  if (r.hR > hdry) {
    r.unR = r.qnR / r.hR;
    r.utR = r.qtR / r.hR;
    r.cR = std::sqrt(g * r.hR);
  } else {
    r.hR = 0.0f;
  }

  // 3. Roe averages
  const float sL = std::sqrt(r.hL), sR = std::sqrt(r.hR);
  const float D = sL + sR + eps;
  r.u = (r.unL * sL + r.unR * sR) / D;
  r.v = (r.utL * sL + r.utR * sR) / D;
  r.c = std::sqrt(0.5f * g * (r.hL + r.hR));
  if (!(r.c > eps)) r.c = eps;

  // 4. blocking: no flow up a step higher than the upstream energy head
  if (r.u > 0.0f && bstep > r.u * r.u * 0.5f / g + r.hL) {
    r.u = 0.0f;
  } else if (r.u < 0.0f && -bstep > r.u * r.u * 0.5f / g + r.hR) {
    r.u = 0.0f;
  }
  return r;
}

// The solver for one face: a = (h, qx, qy) left, b right, reconstructed; cellL, cellR the cells'
// own states, whose depths are the pressure-subtraction depths.
//
// A face between a thin column and one more than ten times deeper (both above ten dry depths)
// whose step stands above one side's level, the low side's water not running at it with the
// head to climb it, is solved by the hydrostatic reconstruction (Audusse et al. 2004): each side
// takes its level less the higher bed (none on the low side, the whole column on the high one,
// velocities kept), the solver works on them over a level bed, and each side's flux gains its
// own pressure on the step, g/2 (h^2 - h*^2).  The step source's linearisation, with the deep
// side's wave speed, gave a 5 cm sheet on a bank above a 40 m lake 34 times its own dam-break
// flux and metres a second more speed at every step (a dam break's banks); the reconstruction's
// flux is that of the water above the step only.  Elsewhere the step source stays: over a
// staircase of similar depths (rain on a slope at first order) the reconstruction's level faces
// stacked the sheet to 1.7 times its depth, and at films and dry banks it moved the receding
// shore of the planar oscillation and, for a dry bank, where the external mode's sub-steps and
// the internal step that takes their mean fluxes wet it.  Two more faces take the
// reconstruction: a moving column on a bank's shelf (the step taller than it, the other side's
// level above the shelf, the step steeper than about 1 in 4 or the other side more than ten
// times deeper with its level below the column's), which the linearisation drained at the deep
// side's wave speed; and a flow climbing a steep step above its own level whose discharge
// exceeds the critical discharge of the head it keeps on top, whose low side then takes the
// crest's critical state.
FVC_HD inline roe_out roe_face(const float* a_in, const float* b_in, const float* cellL_in, const float* cellR_in,
                               float nx, float ny, float bstep_in, float dp, float cfl_dx, float g, float hdry) {
  // 0. a thin column beside a much deeper one across a step above one side's level
  const float qnL0 = nx * a_in[1] + ny * a_in[2], qnR0 = nx * b_in[1] + ny * b_in[2];
  const float unL0 = a_in[0] > hdry ? qnL0 / a_in[0] : 0.0f;
  const float unR0 = b_in[0] > hdry ? qnR0 / b_in[0] : 0.0f;
  const bool climbL = unL0 > 0.0f && !(unL0 * unL0 * 0.5f / g + a_in[0] < bstep_in);
  const bool climbR = unR0 < 0.0f && !(unR0 * unR0 * 0.5f / g + b_in[0] < -bstep_in);
  const float thin = std::min(a_in[0], b_in[0]);
  const bool apart = thin > 10.0f * hdry && 10.0f * thin < std::max(a_in[0], b_in[0]);
  // A moving column on a shelf thinner than the shelf's height above the other side's bed, the
  // other side's level above the shelf, the step steeper than about 1 in 4 (a bank), or at any
  // slope the column draining into water more than ten times deeper, that water's level below
  // its own and not running at the step with the head to climb it (the linearisation pulled a
  // reservoir's rim column into the drawn-down reservoir; a flood running up a beach's shelves
  // keeps the step source: the reconstruction's thin layer above the shelf held it back); water
  // at rest keeps the step source, whose still water is exact
  const float steep = 0.5f * cfl_dx;
  const bool moving = unL0 < 0.0f || unL0 > 0.0f || unR0 < 0.0f || unR0 > 0.0f;
  const float rise = (b_in[0] + bstep_in) - a_in[0];  // the right level less the left
  const bool drains = a_in[0] < b_in[0] ? rise < 0.0f && !climbR : rise > 0.0f && !climbL;
  const bool shelf = !(a_in[0] < bstep_in) && !(b_in[0] < -bstep_in) && thin > 10.0f * hdry &&
                     (bstep_in > thin || -bstep_in > thin) &&
                     ((bstep_in > steep || -bstep_in > steep) || (apart && drains)) && moving;
  const bool wall = (apart && ((a_in[0] < bstep_in && !climbL) || (b_in[0] < -bstep_in && !climbR))) || shelf;
  // 0b. a flow climbing a steep step above its own level passes no more than the critical
  // discharge of the head it keeps on top, hc sqrt(g hc) with hc = 2/3 (head - step); where it
  // would pass more the step's top takes that critical state.  Gentle steps keep the step
  // source: there the cap moved the sheet on the V-catchment's triangles (fastest 2.6 -> 3.6 m/s)
  const float eL = unL0 * unL0 * 0.5f / g + a_in[0], eR = unR0 * unR0 * 0.5f / g + b_in[0];
  const float hcL = std::max((2.0f / 3.0f) * (eL - bstep_in), 0.0f);
  const float hcR = std::max((2.0f / 3.0f) * (eR + bstep_in), 0.0f);
  const float qcL = hcL * std::sqrt(g * hcL), qcR = hcR * std::sqrt(g * hcR);
  const bool weirL = !wall && climbL && a_in[0] < bstep_in && qnL0 > qcL && bstep_in > steep;
  const bool weirR = !wall && climbR && b_in[0] < -bstep_in && -qnR0 > qcR && -bstep_in > steep;
  const bool level = wall || weirL || weirR;
  const float hsL = std::max(a_in[0] - std::max(bstep_in, 0.0f), 0.0f);
  const float hsR = std::max(b_in[0] - std::max(-bstep_in, 0.0f), 0.0f);
  const float rL = a_in[0] > 0.0f ? hsL / a_in[0] : 0.0f, rR = b_in[0] > 0.0f ? hsR / b_in[0] : 0.0f;
  float as[3] = {hsL, a_in[1] * rL, a_in[2] * rL}, bs[3] = {hsR, b_in[1] * rR, b_in[2] * rR};
  if (weirL) {
    const float qt = (nx * a_in[2] - ny * a_in[1]) * (hcL / a_in[0]);
    as[0] = hcL;
    as[1] = qcL * nx - qt * ny;
    as[2] = qcL * ny + qt * nx;
  }
  if (weirR) {
    const float qt = (nx * b_in[2] - ny * b_in[1]) * (hcR / b_in[0]);
    bs[0] = hcR;
    bs[1] = -qcR * nx - qt * ny;
    bs[2] = -qcR * ny + qt * nx;
  }
  const float* a = level ? as : a_in;
  const float* b = level ? bs : b_in;
  const float* cellL = level ? as : cellL_in;
  const float* cellR = level ? bs : cellR_in;
  const float bstep = level ? 0.0f : bstep_in;
  const float hL1 = cellL[0], hR1 = cellR[0];
  // 1.-4. normal frame, side velocities, Roe averages, blocking
  const roe_state r = roe_average(a, b, nx, ny, bstep, g, hdry);
  const float hL = r.hL, qnL = r.qnL, qtL = r.qtL, unL = r.unL, utL = r.utL, cL = r.cL;
  const float hR = r.hR, qnR = r.qnR, qtR = r.qtR, unR = r.unR, utR = r.utR, cR = r.cR;
  const float l1L = unL - cL, l3L = unL + cL;
  const float l1R = unR - cR, l3R = unR + cR;
  const float u = r.u, v = r.v, c = r.c;

  // 5. Roe wave speeds
  const float l1 = u - c, l3 = u + c;
  const float Fr = std::fabs(u) / c;

  // 6. wave strengths
  const float dh = hR - hL;
  const float aa = (0.5f / c) * ((qnR - qnL) - u * dh);
  const float a3 = 0.5f * dh + aa;
  const float a1 = 0.5f * dh - aa;
  const float a2 = (qtR - qtL) - dh * v;

  // 7. entropy fix
  const float l1f = entropy_fix(l1, l1L, l1R);
  const float l3f = entropy_fix(l3, l3L, l3R);

  // 8. effective bed step of the source term
  float be;
  if (!(Fr < 1.0f)) {
    be = (bstep < 0.0f ? -1.0f : 1.0f) * std::min(std::fabs(bstep), hL + hR);
  } else {
    // Subcritical: the step is clamped to [lower, upper].  A side whose water moves towards the
    // face may use its depth plus what its velocity carries, hL(1 + unL/c): that is the step at
    // which a flow blocked by a bank above its level passes no mass.  A side whose water moves
    // away from the face keeps its depth: shrinking the bound with the speed, to hR(1 - unR/c),
    // would cut the slope force of a flow running downhill towards critical, the more the larger
    // the cells.  For water at rest both bounds are the depths.
    const float upper = hL * (1.0f + std::max(unL, 0.0f) / c);
    const float lower = -hR * (1.0f - std::min(unR, 0.0f) / c);
    be = bstep > upper ? upper : std::max(lower, bstep);
  }

  // 9. source strength shared out to the waves moving to each side
  const float beta = 0.5f * (-0.5f * c * be - 0.5f * dp / c);
  const float s1 = sign1(l1f), s3 = sign1(l3f);
  const float wL1 = (1.0f - s1) * beta, wL3 = (1.0f - s3) * beta;
  const float wR1 = (1.0f + s1) * beta, wR3 = (1.0f + s3) * beta;

  // 10. dissipation
  const float A3 = a3 * std::fabs(l3f);
  const float A1 = a1 * std::fabs(l1f);
  const float D1 = A3 + A1;
  const float D2 = l3 * A3 + l1 * A1;
  const float D3 = (v * A3 + (1.0f / c) * a2 * shear_speed(u, v, c) * c + v * A1) +
                   step_shear_damping(cellL, cellR, nx, ny, bstep, c, u, v, a2, hdry);

  // 11. central fluxes
  const float hg = 0.5f * g;
  const float F1 = 0.5f * (qnL + qnR - D1);
  const float F3 = 0.5f * (qnL * utL + qnR * utR - D3);

  // 12. side fluxes, less each side's own hydrostatic term.  The normal momentum's hydrostatic
  // terms and the bed step's share of the source, with c^2 = g (hL + hR) / 2, are summed as the
  // pressure of the level jump, P = g/4 (hL + hR) (hR - hL + be), and each side's depth against
  // its own, g/2 (h - h1)(h + h1): in still water both are exactly what the state holds, where
  // summing g h^2 / 2 terms of a few units left a residual of their rounding, different on every
  // face, that drove a steady circulation over any bed that was not level.  S = s1 + s3 takes the
  // share of the step the waves give each side (all of it to the side the flow leaves in
  // supercritical flow); beta u is the source's part that moves with the flow.
  float FL1 = F1 - (wL3 - wL1);
  const float S = s1 + s3, hs = hL + hR;
  const float M = 0.5f * ((unL * qnL + unR * qnR) - D2);
  const float P = 0.5f * (hg * (hs * (dh + be)));
  const float E = (0.25f * S) * (hg * (hs * be));
  const float bu = beta * u;
  float FL2 =
      ((((M + P) + hg * ((hL - hL1) * (hL + hL1))) - E) + (0.25f * (2.0f - S)) * dp) - bu * (s1 - s3);
  const float FL3 = F3 - (v * wL3 - v * wL1);
  float FR1 = -(F1 + (wR3 - wR1));
  float FR2 =
      ((((P - M) - hg * ((hR - hR1) * (hR + hR1))) + E) + (0.25f * (2.0f + S)) * dp) - bu * (s3 - s1);
  const float FR3 = -(F3 + (v * wR3 - v * wR1));
  if (level) {
    // each side's pressure on the step, less its own hydrostatic term
    FL2 = FL2 + hg * ((a_in[0] - cellL_in[0]) * (a_in[0] + cellL_in[0]));
    FR2 = FR2 - hg * ((b_in[0] - cellR_in[0]) * (b_in[0] + cellR_in[0]));
  }
  // the flow that does not cross leaves its momentum at the step, as at a wall: its side loses
  // its own momentum flux q u, not the crest's g hc^2
  if (weirL) FL2 = FL2 + (qnL0 * unL0 - g * (hcL * hcL));
  if (weirR) FR2 = FR2 - (qnR0 * unR0 - g * (hcR * hcR));

  // 13. dry-side mass guard: nothing leaves a dry cell, nothing flows to a bed above the level
  if (hL < hdry && FL1 > 0.0f) FL1 = FR1 = 0.0f;
  if (hR < hdry && FR1 > 0.0f) FL1 = FR1 = 0.0f;
  if ((u > 0.0f && FL1 < 0.0f && hR < -bstep) || (u < 0.0f && FL1 > 0.0f && hL < bstep)) FL1 = FR1 = 0.0f;

  // 14. back to x, y; 15. time-step limits
  roe_out o;
  o.fl[0] = FL1;
  o.fl[1] = nx * FL2 - ny * FL3;
  o.fl[2] = ny * FL2 + nx * FL3;
  o.fr[0] = FR1;
  o.fr[1] = nx * FR2 - ny * FR3;
  o.fr[2] = ny * FR2 + nx * FR3;
  o.dt_wave = cfl_dx / std::max(std::fabs(l3f), std::fabs(l1f));
  o.dt_adv = cfl_dx / std::max(1.0e-4f, std::fabs(u));
  return o;
}

}  // namespace fvflux_roe
