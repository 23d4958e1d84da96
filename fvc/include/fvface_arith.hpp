// Per-face arithmetic of the flux steps that the host face loops and the compute library's CPU
// kernels share, so both give the same bits: the layer flux of a mode-split run, scalar
// upwinding, the viscous and diffusive flux, the Stokes-drift and automatic-weir corrections and
// the drying cut.  Header-only and free of the program's libraries, since the compute library
// links against none of them.  Pointers address the entries of one face (its first component).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fvc/include/fvc_hd.hpp"

namespace fvface_arith {

constexpr float eps = 1.1920929e-7f;       ///< 2^-23: floor of wave speeds and denominators
constexpr float near_dry = 1.1920929e-5f;  ///< depths at or below this carry no velocity or scalar

// Layer flux of a mode-split run ----------------------------------------------------------------
//
// With the free-surface waves carried by the depth-averaged external mode, each layer face only
// needs a cheap flux-vector split: mass and momentum upwinded on the mean normal velocity, the
// part of the layer that a bed step cuts off blocked, and the face pressure term entering as a
// wave term shared between the sides by the signs of u +- c.

/// Normal and tangential velocity of one side; a side at or below the dry depth (or NaN) has
/// neither, and its depth counts as 0.
struct side {
  float h, u, v;
};
FVC_HD inline side side_state(const float* q, float nx, float ny, float hdry) {
  const float h = q[0];
  if (h > hdry) return {h, (nx * q[1] + ny * q[2]) / h, (nx * q[2] - ny * q[1]) / h};
  return {0.0f, 0.0f, 0.0f};
}

/// Layer fluxes in the face frame (N normal, T tangential) before the dry-side guard.
struct layer_out {
  float FL1, FLN, FLT, FR1, FRN, FRT;
};

/// The split flux of one layer face.  um is the advecting normal velocity, (vL, vR) the
/// tangential velocities carried, (sp1, sp2) the characteristic speeds that share out the
/// pressure wave p (sp1 = um + cb, sp2 = um - cb in the time-loop form).
FVC_HD inline layer_out split_flux(const side& L, const side& R, float um, float sp1, float sp2, float dZL,
                                   float dZR, float b, float dp, float cb, float theta_m) {
  // blocked thicknesses: a positive step closes the lower part of the left layer, a negative one
  // that of the right layer
  const float JL = std::max(0.0f, std::min(dZL, b));
  const float IR = std::max(0.0f, std::min(dZR, -b));
  const float up = std::max(um, 0.0f), dn = std::min(um, 0.0f);
  const float Fup = dZL * up + dZR * dn;
  const float S = JL * up + IR * dn;
  // the momentum goes with the mass, at the upwind side's velocity: taken on a side's own speed
  // it would give the water passed beside a dry or slower side up to twice that side's speed
  const float Mup = dZL * L.u * up + dZR * R.u * dn;
  const float Ob = theta_m * (IR * R.u * dn - JL * L.u * up);
  const float Tup = dZL * L.v * up + dZR * R.v * dn;
  const float Tb = JL * L.v * up + IR * R.v * dn;
  // pressure wave, a speed of exactly 0 counting as moving right
  const float p = -dp / (2.0f * cb);
  const float pR1 = sp1 >= 0.0f ? p : 0.0f;
  const float pL1 = p - pR1;
  const float pR2 = sp2 >= 0.0f ? p : 0.0f;
  const float pL2 = p - pR2;
  layer_out o;
  o.FL1 = Fup - S - pL1 + pL2;
  o.FLN = Mup - Ob - pL1 * sp1 + pL2 * sp2;
  o.FLT = Tup - Tb;
  o.FR1 = -(Fup - S) - pR1 + pR2;
  o.FRN = -Mup - Ob - pR1 * sp1 + pR2 * sp2;
  o.FRT = -(Tup - Tb);
  return o;
}

/// Wave speed of the mean depth scaled by theta_bar, floored.
FVC_HD inline float wave_speed(const side& L, const side& R, float theta_bar, float g) {
  return std::max(theta_bar * std::sqrt(g * (L.h + R.h) / 2.0f), eps);
}

/// One layer face's result in the mesh frame, with its advective time-step limit.
struct layer_result {
  float fl[3];
  float fr[3];
  float dt;
};

/// Speed that the face's pressure term dp can give its layer within a step: sqrt(dp / (2 dz)),
/// dz the thinner side's layer (dp is that layer times the layer's pressure difference).  From
/// rest a step of cfl_dx / that speed leaves the layer no faster than the advective limit lets it
/// cross the cell in the step, so the first step of a run from rest keeps to the rule the later
/// ones keep with the speeds they start from.  Below 1 mm/s it is 0: a pressure difference of
/// the density's rounding (a few 1e-7 m2/s2 across a channel) sets no limit, as a speed below the
/// floor of 1e-4 m/s sets none.
FVC_HD inline float pressure_speed(float dp, float dZL, float dZR) {
  const float dz = std::min(dZL, dZR);
  const float up = dz > 0.0f ? std::sqrt(std::fabs(dp) / (2.0f * dz)) : 0.0f;
  return up > 1.0e-3f ? up : 0.0f;
}

/// Dry-side mass guard, then the mesh frame and the time-step limit: the advective limit of the
/// mean normal velocity or of the pressure speed up, the faster.
FVC_HD inline layer_result layer_finish(layer_out o, const side& L, const side& R, float hdry, float nx,
                                        float ny, float um, float up, float cfl_dx) {
  if (L.h < hdry && o.FL1 > 0.0f) o.FL1 = o.FR1 = 0.0f;
  if (R.h < hdry && o.FR1 > 0.0f) o.FL1 = o.FR1 = 0.0f;
  layer_result r;
  r.fl[0] = o.FL1;
  r.fl[1] = nx * o.FLN - ny * o.FLT;
  r.fl[2] = ny * o.FLN + nx * o.FLT;
  r.fr[0] = o.FR1;
  r.fr[1] = nx * o.FRN - ny * o.FRT;
  r.fr[2] = ny * o.FRN + nx * o.FRT;
  r.dt = cfl_dx / std::max(std::max(std::fabs(um), up), 1.0e-4f);
  return r;
}

/// The time-loop layer flux of one active face: states a (left) and b (right), layer
/// thicknesses dZL, dZR, bed-step part dzb, pressure term dp.
FVC_HD inline layer_result layer_face(const float* a, const float* b, float nx, float ny, float dZL,
                                      float dZR, float dzb, float dp, float cfl_dx, float g, float hdry,
                                      float theta_bar, float theta_m) {
  const side L = side_state(a, nx, ny, hdry);
  const side R = side_state(b, nx, ny, hdry);
  const float um = (L.u + R.u) / 2.0f;
  const float cb = wave_speed(L, R, theta_bar, g);
  const layer_out o = split_flux(L, R, um, um + cb, um - cb, dZL, dZR, dzb, dp, cb, theta_m);
  return layer_finish(o, L, R, hdry, nx, ny, um, pressure_speed(dp, dZL, dZR), cfl_dx);
}

// Scalar upwinding ------------------------------------------------------------------------------

/// Concentration of conserved scalar content uk of a state of depth h; 0 from a side not deeper
/// than the depth floor 2^-23.  A side whose water can flow (deeper than the dry depth) lends its
/// own concentration, so its scalar leaves with its water: a side that lent none below 100 times
/// the floor kept its scalar while its water left, concentrating it there and diluting the cell
/// it flowed into, in every wetting cell before its depth passed 1.1920929e-5 m.
FVC_HD inline float concentration(float uk, float h) { return h > eps ? uk / h : 0.0f; }

/// Upwind product with sign(0) = +1: the left concentration for a flux of exactly 0.
FVC_HD inline float upwind(float F, float cl, float cr) {
  const float s = F < 0.0f ? -1.0f : 1.0f;
  return F / 2.0f * ((1.0f + s) * cl + (1.0f - s) * cr);
}

// Viscous and diffusive flux ----------------------------------------------------------------------
//
// Momentum diffuses in the full strain-rate form, Fv = -h nu (grad u + grad u^T) . n; each scalar
// diffuses with the face's tensor, Fv = -h (D grad c) . n, kept only where it runs strictly down
// the normal gradient, so a tensor with cross terms can never sharpen a front.

/// Down-gradient part of a scalar flux q whose normal gradient is gn: q when q gn < 0, else 0.
FVC_HD inline float down_gradient(float q, float gn) {
  const float s = gn * q < 0.0f ? -1.0f : 1.0f;
  return q * (1.0f - s) / 2.0f;
}

/// Viscous fluxes of one active face: g its primitive gradients (x, y per component, nu
/// components), fv its entries of components 2..nu; hm the thinner side's layer, nuv the eddy
/// viscosity, D = (Dxx, Dxy, Dyy); uL, uR the face's first-order (cell) states, conserved, and
/// lsmag its Smagorinsky length.  A scalar's gradient takes its normal part from the jump of the
/// two cells' concentrations over lsmag: the face gradient, exact for a linear field, draws its
/// normal part from the vertices as well where the cells' line crosses the face askew, and that
/// cross-diffusion carried the estuary example's salinity past its sea value (to 34.002).
FVC_HD inline void viscous_face(float* fv, const float* g, int32_t nu, float nx, float ny, float hm,
                                float nuv, const float* D, const float* uL, const float* uR, float lsmag) {
  const float ux = g[2], uy = g[3];
  const float vx = g[4], vy = g[5];
  fv[0] = -hm * nuv * (2.0f * ux * nx + (uy + vx) * ny);
  fv[1] = -hm * nuv * ((uy + vx) * nx + 2.0f * vy * ny);
  const float dxx = D[0], dxy = D[1], dyy = D[2];
  for (int32_t k = 4; k <= nu; ++k) {
    const float gx = g[2 * (k - 1)], gy = g[2 * (k - 1) + 1];
    const float jump = (concentration(uR[k - 1], uR[0]) - concentration(uL[k - 1], uL[0])) / lsmag;
    const float dn = jump - (gx * nx + gy * ny);
    const float cx = gx + dn * nx, cy = gy + dn * ny;
    const float q = -hm * ((dxx * cx + dxy * cy) * nx + (dxy * cx + dyy * cy) * ny);
    fv[k - 2] = down_gradient(q, cx * nx + cy * ny);
  }
}

/// Diffusive time-step limits (momentum, scalars) of a face of length scale len2 = CFL_dx Lsmag.
FVC_HD inline void diffusive_limits(float* pe, float len2, float nuv, float nx, float ny, const float* D) {
  pe[0] = len2 / std::max(eps, 2.0f * nuv);
  pe[1] = len2 / std::max(eps, 2.0f * (std::fabs(D[0] * nx) + std::fabs(D[2] * ny)));
}

// Stokes drift --------------------------------------------------------------------------------------

/// Stokes-drift transport G = w[0] and radiation-stress terms w[1], w[2] added to the fluxes 1..3
/// of a face deeper than hmin on both sides.
FVC_HD inline void stokes_face(float* FiL, float* FiR, const float* UL, const float* UR, const float* w,
                               float hmin) {
  const float hL = UL[0], hR = UR[0];
  if (!(hL > hmin && hR > hmin)) return;
  const float G = w[0];
  // the upwind side's velocity carries the momentum of the wave transport
  const float H = ((G < 0.0f ? -1.0f : 1.0f) + 1.0f) / 2.0f;
  const float us = H * UL[1] / hL + (1.0f - H) * UR[1] / hR;
  const float vs = H * UL[2] / hL + (1.0f - H) * UR[2] / hR;
  // half the radiation-stress term to each side in proportion to its depth, same sign on both
  const float wL = 0.5f * hL / (hL + hR);
  const float wR = 0.5f - wL;
  FiL[0] += G;
  FiL[1] += G * us + wL * w[1];
  FiL[2] += G * vs + wL * w[2];
  FiR[0] -= G;
  FiR[1] += -G * us + wR * w[1];
  FiR[2] += -G * vs + wR * w[2];
}

// Automatic weirs -----------------------------------------------------------------------------------
//
// A weir face's Roe mass flux is capped by the broad-crested weir law Q = f Cw Csf H^Ex with a
// submergence reduction Csf = max(Csfmin, (1 - (Hd/H)^a)^b) (the Villemonte form).  The cap only
// ever lowers a flux of the same direction, so the weir cannot create or reverse flow.

struct weir_law {
  float Cw, Ex, a, b, Csfmin;
};

/// Weir cap of one face: side bed levels zbL, zbR, crest ends z1, z2.
FVC_HD inline void autoweir_face(float* FiL, float* FiR, const float* UL, const float* UR, float zbL,
                                 float zbR, float z1, float z2, const weir_law& w) {
  const float etaL = zbL + UL[0];
  const float etaR = zbR + UR[0];
  const float etamax = std::max(etaL, etaR), etamin = std::min(etaL, etaR);
  const float zmax = std::max(z1, z2), zmin = std::min(z1, z2);
  float frac, zc;
  if (etamax > zmax) {
    frac = 1.0f;
    zc = (z1 + z2) / 2.0f;
  } else if (etamax > zmin + eps) {
    frac = (etamax - zmin) / (zmax - zmin);
    zc = (zmin + etamax) / 2.0f;
  } else {
    // both levels at or below the lower crest end: the face is closed
    for (int32_t m = 0; m < 3; ++m) FiL[m] = FiR[m] = 0.0f;
    return;
  }
  const float H = etamax - zc;
  const float Hd = etamin - zc;
  const float Csf = Hd > eps ? std::max(w.Csfmin, std::pow(1.0f - std::pow(Hd / H, w.a), w.b)) : 1.0f;
  float Q = frac * w.Cw * Csf * std::pow(H, w.Ex);
  float F2, F3;
  if (etaL > etaR) {
    F2 = Q * UL[1] / std::max(UL[0], eps);
    F3 = Q * UL[2] / std::max(UL[0], eps);
  } else {
    Q = -Q;
    F2 = Q * UR[1] / std::max(UR[0], eps);
    F3 = Q * UR[2] / std::max(UR[0], eps);
  }
  if (Q * FiL[0] > 0.0f && std::fabs(FiL[0]) > std::fabs(Q)) {
    FiL[0] = Q;
    FiL[1] = F2;
    FiL[2] = F3;
    FiR[0] = -Q;
    FiR[1] = -F2;
    FiR[2] = -F3;
  }
}

// Drying cut ----------------------------------------------------------------------------------------

/// Cut of one face's fluxes out of a drying cell of ratio r: s = +1 when the cell is the face's
/// left side, -1 when it is the right side.  FL, FR, FiL, FiR hold nu entries of the face, FiLs,
/// FiRs its integrated mass fluxes (null when the set has none), dz its two layer thicknesses.
/// With `layered` the face belongs to a layered set whose FiL already holds the layer's share of
/// its column's flux (FL = FiL L): the totals then lose just what FiL loses, not that share of it
/// once more.
/// `up` changes the face's values: plainly in the host loop and the CPU kernel, which cut one face
/// at a time; atomically in the GPU kernel, whose cells run concurrently (two drying cells cut one
/// face where its mass fluxes are not opposite).
struct plain_update {
  FVC_HD void add(float& x, float v) const { x = x + v; }
  FVC_HD void sub(float& x, float v) const { x = x - v; }
};
template <typename Update = plain_update>
FVC_HD inline void drying_cut(float* FL, float* FR, float* FiL, float* FiR, float* FiLs, float* FiRs,
                              float hL, float hR, const float* dz, float L, int32_t nu, float s, float r,
                              float dt, float hdry, bool layered = false, Update up = {}) {
  const float out = (1.0f + s) * 0.5f * FL[0] + (1.0f - s) * 0.5f * FR[0];
  if (!(out > eps)) return;
  const float hm = (hL + hR) * 0.5f;
  const float layer = 0.5f * (dz[0] + dz[1]);
  // mass and scalars only; the excess of the momentum pair is 0 and changes nothing
  for (int32_t m = 1; m <= nu; ++m) {
    if (m == 2 || m == 3) continue;
    float a = (1.0f - r) * FiL[m - 1];
    up.sub(FiL[m - 1], a);
    up.add(FiR[m - 1], a);
    if (FiLs != nullptr && m == 1) {
      up.sub(FiLs[0], dt * a);
      up.add(FiRs[0], dt * a);
    }
    if (!layered && hm > hdry) a = a * layer / hm;
    a = a * L;
    up.sub(FL[m - 1], a);
    up.add(FR[m - 1], a);
  }
}

// Mode-split correction of layer fluxes ----------------------------------------------------------

/// Weights by which the correction of a layered set's fluxes to the depth-averaged external
/// mode's spreads a 2D face's differences over its layer faces: the mass over the height open to
/// both sides, min(dzl, dzr) (a thin bottom layer beside a full one takes only what its opening
/// passes; the mean thickness gave it the full layer's part, which it sent up and down its column
/// as vertical flux, and still water over mixed bottom layers moved), each side's momentum over
/// that side's layer.
struct correction_weights {
  float m, l, r;
};
FVC_HD inline correction_weights layer_correction_weights(bool left, bool right, float dzl, float dzr) {
  return {left && right ? std::min(dzl, dzr) : 0.0f, left ? dzl : 0.0f, right ? dzr : 0.0f};
}

/// A face's side beds, as offsets from its two cells' beds, and its step, from the cells' depths
/// hl, hr, their side depths sl, sr at the face, the offsets ol, orr of their side beds and the
/// step between the cells' own beds dzb; T a float or a vector of lanes (the same operations
/// lane by lane).  The step is the sides' level jump less their depths' jump: still water's level
/// jump, its cells' depths' jump plus dzb and each side's depth less its depth under its cell's
/// level, is exactly zero whatever the rounding of its side depths, so the flux's level jump
/// (the side depths' jump plus the step) is too, and each side bed's offset is its cell's depth
/// less that depth, whose pressure on it the side's own cancels bit for bit.  The offsets and
/// the step are those of the side beds to within the rounding of the depths.  Taken as the side
/// beds' own difference, (dzb + orr) - ol, each side depth's rounding was a level jump: still water
/// 2 to 20 m deep over coarse cells gathered 2e-5 to 1e-4 m/s an hour at second order.
template <class T>
FVC_HD inline void side_bed_step(T hl, T hr, T sl, T sr, T ol, T orr, T dzb, T& bl, T& br, T& step) {
  const T rl = hl - ol, rr = hr - orr;  // the side depths under the cells' levels
  bl = hl - rl;
  br = hr - rr;
  step = (sl - sr) + (((hr - hl) + dzb) + ((sr - rr) - (sl - rl)));
}

}  // namespace fvface_arith
