// Arithmetic of the second-order horizontal reconstruction that the host loops and the compute
// library's CPU kernels share, so both give the same bits: the raw momentum gradient, the
// directional gradient limiter and the choice of the steepest limited candidate.  Header-only
// and free of the program's libraries.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "fvc/include/fvc_hd.hpp"

namespace fvrecon_arith {

using pair = std::array<float, 2>;

constexpr float tiny = 1.4210855e-14f;  ///< 2^-46: floor of the limiter's denominators

/// How far the momentum's raw gradient follows the product rule, the velocity continuous across
/// the cell, rather than the momentum's own gradient, the discharge continuous: the cell's Froude
/// number, at most 1.  The Roe flux's bed-step term takes a continuous discharge across a step for
/// balance; a continuous velocity leaves the momentum a jump u dh there, which the flux dissipates
/// as a force of about c u dh / 2 (c the wave speed), linear in the velocity: in slow shallow flow
/// over an uneven bed it fed a circulation (a lake at rest round an island reached 0.17 m/s in two
/// hours on triangles).  Weighted by the Froude number that force falls to u^2 dh / 2, of the
/// order of the error of the discharge-continuous form, and near and above critical flow, where
/// that form reaches the shallow sides slowed, the velocity is continuous.
[[gnu::always_inline]] FVC_HD inline float velocity_share(float h, float u, float v, float g) {
  return std::min(1.0f, std::sqrt((u * u + v * v) / (g * h)));
}

/// Froude number from which a triangle reconstructs its momentum fully: below it the momentum
/// gradient takes the share velocity_share / triangle_slow_froude.  In still and slow water on
/// triangles over an uneven bed the reconstructed momentum couples grid-scale eddies, which no
/// wave damps there, to the level unevenly (the mass flux takes the side momenta, the pressure
/// works on the cells' own velocities), and they grew from rounding by e every 5 to 20 minutes;
/// quadrilaterals do not have such eddies.  In flow faster than this the Roe flux's own damping
/// of the shear, |u|, outweighs the growth tenfold; the momentum of slower flow is nearly that of
/// the cell, which on triangles keeps a slow current's accuracy (a wind-driven lake on 5 m cells
/// within a sixth of its converged speed).
constexpr float triangle_slow_froude = 0.05f;

/// The factor of a cell's momentum gradient: a_mom, and on a triangle (n == 3 sides) times the
/// share of its velocity_share over triangle_slow_froude, at most 1.
[[gnu::always_inline]] FVC_HD inline float momentum_factor(float a_mom, float share, int n) {
  return n == 3 ? a_mom * std::min(1.0f, share / triangle_slow_froude) : a_mom;
}

/// The raw gradient of a momentum component h u from the face gradients gu of the velocity u and
/// gm of the momentum, with the column depth h, the cell's limited and scaled water-level gradient
/// g_eta and the share of velocity_share: gm + share (h gu + u g_eta - gm).  h gu + u g_eta is the
/// product rule with the depth following the level, as the side depth does; a gradient of h u
/// itself carries the bed slope (h = eta - zb), which the side depth does not, so with it a
/// uniform current reaches the sides slowed by about its bed rise over the depth.
[[gnu::always_inline]] FVC_HD inline pair momentum_gradient(float h, const pair& gu, const pair& gm, float u,
                                                            const pair& g_eta, float share) {
  const float px = h * gu[0] + u * g_eta[0], py = h * gu[1] + u * g_eta[1];
  return {gm[0] + share * (px - gm[0]), gm[1] + share * (py - gm[1])};
}

/// Energy head of a state: its level and its velocity head, eta + (u^2 + v^2) / 2g.
[[gnu::always_inline]] FVC_HD inline float head(float eta, float u, float v, float g) {
  return eta + (u * u + v * v) / (2.0f * g);
}

/// The raw gradient of the energy head from the gradients of the level (ge) and of the velocity
/// components (gu, gv) at the cell's velocity (u, v).
[[gnu::always_inline]] FVC_HD inline pair head_gradient(const pair& ge, const pair& gu, const pair& gv, float u,
                                                        float v, float g) {
  return {ge[0] + (u * gu[0] + v * gv[0]) / g, ge[1] + (u * gu[1] + v * gv[1]) / g};
}

/// |1 - Fr^2| below which the head gives no depth gradient (near critical flow, where a small
/// change of the head moves the depth without bound): the level's gradient serves there.
constexpr float near_critical = 0.05f;

/// Fr^2 below which the head gives no depth gradient: in flow that slow the velocity head moves
/// the side depths by less than 1e-4 of the level's change, and still water keeps its bits.
constexpr float slow_flow = 1.0e-4f;

/// Whether the bed of a neighbour, its level etaN less its depth hN, differs from the bed zb of
/// the cell by more than the rounding of the level (8 units in the last place of the two beds).
[[gnu::always_inline]] FVC_HD inline bool bed_step(float etaN, float hN, float zb) {
  const float zN = etaN - hN;
  return std::fabs(zN - zb) > 9.5367432e-7f * (std::fabs(zN) + std::fabs(zb));
}

/// Whether a column h deep and its neighbour hN deep differ so much (the shallower less than a
/// third of the deeper) that the column keeps its level and momentum flat: a bore, a dam break's
/// front or the edge of the wet area.
[[gnu::always_inline]] FVC_HD inline bool depth_contrast(float h, float hN) {
  return std::min(h, hN) < 0.5f * std::fabs(h - hN);
}

/// The depth gradient in a cell whose bed is flat that keeps the limited energy head gradient gE
/// with the scaled momentum gradients gqx, gqy, by the linearised head
/// dE = (1 - Fr^2) dh + (qx dqx + qy dqy) / (g h^2), for a depth h with momentum (qx, qy) and
/// velocity (u, v).  The bed steps sit at the faces, where the flux carries a continuous discharge
/// and energy head over the step, so a steady flow, whose head and discharge are uniform, has
/// uniform cells and its side values are the cell's: the level's gradient instead takes the bed's
/// slope into cells whose bed is flat, and second order lost an order of accuracy on smooth steady
/// flow over a bed.  Still water (u = v = 0) gets gE itself, bit for bit.  False near critical flow.
[[gnu::always_inline]] FVC_HD inline bool depth_from_head(pair& gd, const pair& gE, const pair& gqx,
                                                          const pair& gqy, float h, float qx, float qy, float u,
                                                          float v, float g) {
  const float fr2 = (u * u + v * v) / (g * h);
  const float den = 1.0f - fr2;
  if (fr2 < slow_flow || !(std::fabs(den) > near_critical)) return false;
  const float gh2 = g * h * h;
  gd = {(gE[0] - (qx * gqx[0] + qy * gqy[0]) / gh2) / den, (gE[1] - (qx * gqx[1] + qy * gqy[1]) / gh2) / den};
  return true;
}

/// Directional limiter: scale g (x, y) so that the values u0 + g . r(j) at the n sides stay
/// within the side's range [lo(j), hi(j)], which holds u0.  n <= 0 leaves g unchanged.
[[gnu::always_inline]] FVC_HD inline void limit_range(pair& g, float u0, const float* lo, const float* hi,
                                                      const pair* r, int n) {
  if (n <= 0) return;
  // Pass 1: scale the component of g along each side's offset until that side is in range.
  float m = 0.0f;
  for (int j = 0; j < n; ++j) {
    const float w = (g[0] * r[j][0] + u0) + g[1] * r[j][1];
    const float M = hi[j], L = lo[j];
    m = std::max(m, M - L);
    float phi;
    if (w > M) {
      phi = 0.99f * (M - u0) / std::max(w - u0, tiny);
    } else if (w < L) {
      phi = 0.99f * (L - u0) / std::min(w - u0, -tiny);
    } else {
      continue;
    }
    const float rl = std::sqrt(r[j][0] * r[j][0] + r[j][1] * r[j][1]);
    const float ex = r[j][0] / rl, ey = r[j][1] / rl;
    const float a = g[0] * ex + g[1] * ey;
    const float q = g[1] * ex - g[0] * ey;
    const float J = ex * (phi * a) - ey * q;
    const float I = ey * (phi * a) + ex * q;
    if (g[0] * J < 0.0f || g[1] * I < 0.0f) {
      // the directional correction would turn a component round: scale the whole gradient
      g = {phi * g[0], phi * g[1]};
    } else if (std::fabs(J) > std::fabs(g[0])) {
      g = {g[0], I * g[0] / J};
    } else if (std::fabs(I) > std::fabs(g[1])) {
      g = {J * g[1] / I, g[1]};
    } else {
      g = {J, I};
    }
  }
  // Pass 2: a later side's correction may have pushed an earlier side out again; scale the whole
  // gradient for a side out by more than 1 % of the largest range.
  const float tau = 0.01f * m;
  for (int j = 0; j < n; ++j) {
    const float w = (g[0] * r[j][0] + u0) + g[1] * r[j][1];
    const float M = hi[j], L = lo[j];
    if (w > M + tau) {
      const float d = std::max(w - u0, tiny);
      g = {g[0] * 0.99f * (M - u0) / d, g[1] * 0.99f * (M - u0) / d};
    } else if (w < L - tau) {
      const float d = std::min(w - u0, -tiny);
      g = {g[0] * 0.99f * (L - u0) / d, g[1] * 0.99f * (L - u0) / d};
    }
  }
}

/// The range of side j: the cell's value u0, the far value ub and the values va, vb at the two
/// vertices of the side's face.  The centroids of two cells need not bracket the midpoint of the
/// face between them (on triangles whose diagonals alternate a third of the faces' midpoints lie
/// outside the range of the two centroids they join), so bounds of the two cells alone cut even a
/// linear field there; its value at the midpoint is the mean of its values at the vertices, and
/// a vertex value is a weighted mean of the cells round the vertex, so with them a linear field
/// passes the limiter unchanged while every side value stays within the range of the cells that
/// share a vertex with its face.
[[gnu::always_inline]] FVC_HD inline void side_range(float& lo, float& hi, float u0, float ub, float va, float vb) {
  lo = std::min(std::min(u0, ub), std::min(va, vb));
  hi = std::max(std::max(u0, ub), std::max(va, vb));
}

/// The directional limiter with each side's range that of u0 and the far value ub(j) alone
/// (at most four sides).
[[gnu::always_inline]] FVC_HD inline void limit(pair& g, float u0, const float* ub, const pair* r, int n) {
  float lo[4], hi[4];
  for (int j = 0; j < n && j < 4; ++j) {
    lo[j] = std::min(u0, ub[j]);
    hi[j] = std::max(u0, ub[j]);
  }
  limit_range(g, u0, lo, hi, r, n < 4 ? n : 4);
}

/// Side value of a scalar carried as depth times concentration: the side depth hk times the
/// concentration reconstructed at the side, (hc + r . gc) / h, from the cell's content hc, its
/// column depth h and the limited gradient gc of the content at fixed depth (h grad C).  The
/// limiter holds hc + r . gc within the range of the cell and the side's neighbour, so the side's
/// concentration is held there too.  The linear side value of the content, hc + r . (gc + C
/// grad eta), would give the side the concentration C + (h / hk) r . grad C, whose excursion
/// grows as the side depth falls below the cell's.
[[gnu::always_inline]] FVC_HD inline float scalar_side(float hk, float hc, float h, const pair& gc, float rx,
                                                       float ry) {
  return hk * (((hc + rx * gc[0]) + ry * gc[1]) / h);
}

/// The level gradient that gives a column its side depths (its bed flat, the steps at the faces):
/// where a neighbour's bed steps from the cell's (stepped), from the energy head's gradient gE,
/// limited against the neighbours' heads, by depth_from_head with the scaled momentum gradients
/// gqx, gqy, limited against the sides' level ranges lo, hi (side_range) and scaled by a_eta.  Elsewhere ge, the level's own
/// limited and scaled gradient: over a level bed, in still and slow water (where the head is the
/// level), near critical flow and where a_eta is 0.  eta0, h, (qx, qy), (u, v): the column's
/// level, depth, momentum and velocity; r, n: the offsets and side count.
/// (Over a level bed the level's gradient is the depth's, and it follows a dam break's
/// transcritical rarefaction more closely: Ritter's L1 error rose by a fifth with the head.)
[[gnu::always_inline]] FVC_HD inline pair side_level_gradient(const pair& ge, const pair& gE, const float* lo,
                                                              const float* hi, const pair* r, int n, bool stepped,
                                                              float eta0, float h,
                                                              float qx, float qy, float u, float v, float g,
                                                              float a_eta, const pair& gqx, const pair& gqy) {
  if (!stepped || a_eta == 0.0f) return ge;
  pair gd;
  if (!depth_from_head(gd, gE, gqx, gqy, h, qx, qy, u, v, g)) return ge;
  limit_range(gd, eta0, lo, hi, r, n);
  // from twice the near-critical bound inwards the level's gradient takes over by degrees
  const float w = std::min(1.0f, (std::fabs(1.0f - (u * u + v * v) / (g * h)) - near_critical) / near_critical);
  return {ge[0] + w * (a_eta * gd[0] - ge[0]), ge[1] + w * (a_eta * gd[1] - ge[1])};
}

/// Half a step of the shallow-water equations inside one layer cell, from its limited gradients:
/// the predictor that makes the one explicit stage of the reconstructed scheme second order in
/// time (a predictor of Hancock's kind).  Without it that stage is the forward Euler step of a
/// second-order space operator, which amplifies smooth long waves (a frictionless seiche grew
/// by pi^2 C dx / L a period, C the Courant number, dx the cell over the wave's half length L).
/// The bed is flat within a cell, its steps sit at the faces, so the depth's gradient inside the
/// cell is the level's.  G holds the (x, y) gradients of the nu conserved variables, the first
/// that of the level; up the primitive variables (the velocities u, v, then the concentrations);
/// h the column depth, g gravity.  div is the divergence of the column's discharge, which moves
/// the depth (without layers the cell's own momentum divergence).  d[k] receives half times the
/// rate of change of conserved variable k for the depth and the momentum, and for a scalar half
/// times the rate of change of its concentration, -u . grad C: the concentration is carried
/// along the flow, so the predicted side concentration is the reconstruction's value half a
/// step upstream.  The change of the content h C would divide by the predicted side depth,
/// which swells the concentration's excursion where the side's water drains.
FVC_HD inline void half_step(float* d, const float* G, const float* up, float h, float div, int nu, float g,
                             float half) {
  const float u = up[1], v = up[2];
  const float ex = G[0], ey = G[1];
  const float pxx = G[2], pxy = G[3], qyx = G[4], qyy = G[5];
  d[0] = half * -div;
  // d(hu)/dt = -d(hu u)/dx - d(hu v)/dy - g h d(eta)/dx, the fluxes' derivatives by the product rule
  d[1] = half * -((((2.0f * u) * pxx - (u * u) * ex) + ((v * pxy + u * qyy) - (u * v) * ey)) + (g * h) * ex);
  d[2] = half * -((((v * pxx + u * qyx) - (u * v) * ex) + ((2.0f * v) * qyy - (v * v) * ey)) + (g * h) * ey);
  // a scalar's gradient G holds h grad C + C grad eta (the product rule of h C)
  for (int k = 3; k < nu; ++k) {
    const float C = up[k];
    d[k] = half * -((u * (G[2 * k] - C * ex) + v * (G[2 * k + 1] - C * ey)) / h);
  }
}

/// The bed friction's share of the half step of a column's momentum (u its cell's state, sf its
/// friction factor, <= 0).  Without it the predictor's pressure gradient, unopposed, pushed the
/// side momentum of a uniform flow down a slope up by g h S dt/2, so the faces carried more than
/// the cells and the depth converged at first order only.  Explicit, so that it cancels the
/// pressure gradient of a uniform flow exactly (a semi-implicit share left an error of the order
/// of dt^2 Sf^2, a tenth of a per cent of the depth on 50 m cells); stiff friction in thin water
/// at most stops the cell's momentum, it never turns it round.
FVC_HD inline void friction_half_step(float* d, const float* u, float sf, float half) {
  if (!(sf < 0.0f)) return;
  const float r = std::max(half * sf, -1.0f);
  d[1] = d[1] + r * u[1];
  d[2] = d[2] + r * u[2];
}

/// Whether a column's level and momentum gradients G (x, y of each) are all zero: the
/// reconstruction kept its flow at first order (a perched column, a film, a depth contrast).
/// Its half step then has no pressure gradient, and the bed friction alone held back its side
/// momentum: a rain sheet perched on 5 m triangles at 0.5 % stood a quarter deeper than the
/// kinematic sheet where it crossed the wet depth.
FVC_HD inline bool flat_flow(const float* G) {
  return G[0] == 0.0f && G[1] == 0.0f && G[2] == 0.0f && G[3] == 0.0f && G[4] == 0.0f && G[5] == 0.0f;
}

/// The steepest of n candidates, the first of equal ones (candidate 0 when n <= 0).
FVC_HD inline pair steepest(const pair* cand, int n) {
  float best = -std::numeric_limits<float>::infinity();
  pair choice = cand[0];
  for (int j = 0; j < n; ++j) {
    const float mag = std::sqrt(cand[j][0] * cand[j][0] + cand[j][1] * cand[j][1]);
    if (mag > best) {
      best = mag;
      choice = cand[j];
    }
  }
  return choice;
}

}  // namespace fvrecon_arith
