// Per-cell arithmetic of the time step that the host loops and the compute library's CPU kernels
// share, so both give the same bits.  Header-only and free of the program's libraries, since the
// compute library links against none of them.
#pragma once

#include <algorithm>
#include <cmath>

#include "fvc/include/fvc_hd.hpp"

namespace fvcell_arith {

constexpr float eps = 1.1920929e-7f;            ///< 2^-23: non-zero flux, depth floor
constexpr float near_dry = 1.1920929e-5f;       ///< 100 * 2^-23: depth below which a cell counts as dry
constexpr float drying_threshold = 0.9999999f;  ///< a ratio below it limits the cell's fluxes

/// Fraction of the step [0..1] for which a cell of volume area * dz sustains an outflow of
/// `outflow` [m3 s-1]: the cell is limited when the result is below drying_threshold.
FVC_HD inline float drying_ratio(float dz, float area, float outflow, float dt) {
  const float ratio = std::fabs(dz * area / std::max(outflow, eps));
  return std::min(ratio, dt) / dt;
}

/// Depth change of a wet column of depth h with flux total f and source q per unit area; false
/// when the column would lose more water than it holds (a NaN flux counts as such).
FVC_HD inline bool depth_change(float h, float f, float q, float dt, float& dh) {
  if (!(dt * f <= h + near_dry)) return false;
  dh = std::max((q - f) * dt, eps - h);
  return true;
}

/// The depth change of a wet column as its single-precision depth h takes it: the change d of the
/// step (depth_change) together with the carry c of what the depths of earlier steps could not
/// hold, rounded onto the depth, c keeping the rest.  Without it a change below half a unit of the
/// depth's last place is lost and one above it taken whole, which drifts the volume of a basin
/// whose water hardly moves, and the depth-averaged copy under mode splitting, which rounds each
/// of its short sub-steps away, passes its layered record fluxes that its own depth never
/// answered.  An emptied column carries nothing.
FVC_HD inline float carried_change(float h, float d, float& c) {
  if (d == eps - h) {
    c = 0.0f;
    return d;
  }
  const float t = d + c;
  const float hn = h + t;
  const float taken = hn - h;
  c = t - taken;
  if (!(hn > eps) || !(c == c)) {
    c = 0.0f;
    return d;
  }
  return taken;
}

/// depth_change with the carry c of the column (carried_change).
FVC_HD inline bool carried_depth_change(float h, float f, float q, float dt, float& c, float& dh) {
  float d = 0.0f;
  if (!depth_change(h, f, q, dt, d)) return false;
  dh = carried_change(h, d, c);
  return true;
}

/// Weight of the old level in the semi-implicit bed friction of a step dt with friction factor
/// sf (<= 0) [s-1]: theta, except where theta of the friction over the step would take away more
/// than the old momentum (theta dt |sf| > 1, stiff friction in thin water).  There the old level
/// takes 1 / (dt |sf|), so that its explicit part just stops the old flow: friction never turns
/// a flow round, and for very stiff friction the step ends at the balance of forcing and
/// friction.  With theta = 0.5 a factor of 20 in dt |sf| would otherwise give -0.8 times the old
/// momentum, an oscillation that the layered bottom layer and the external mode's bed stress
/// feed back into each other.
FVC_HD inline float friction_theta(float theta, float sf, float dt) {
  const float stiff = -dt * sf;
  return theta * stiff > 1.0f ? 1.0f / stiff : theta;
}

/// Momentum u after one step with flux f, source s and linear bed friction sf [s-1], the
/// friction weighted theta (see friction_theta) at the old and 1 - theta at the new level:
/// U' = U + dt (S - F + Sf (theta U + (1 - theta) U')), solved for U'.
FVC_HD inline float momentum_step(float u, float f, float s, float sf, float theta, float dt) {
  const float th = friction_theta(theta, sf, dt);
  const float m = 1.0f - (1.0f - th) * dt * sf;
  return (u - dt * ((f - s) - th * sf * u)) / m;
}

/// The bed friction factor sf [s-1] of a column's depth h0 at the step's start taken to the depth
/// h it ends the step with, by the depth-squared part of the friction's law (sf = -c |q| / h^2,
/// c Manning's g n^2 / h^(1/3) or the log law's drag coefficient, both slow in the depth):
/// friction at the start's depth lagged the depth by a step, and a sheet that rain raised towards
/// its balance ran on past it (a 150 mm/h storm on a 2 % plane of 5 m squares peaked at 1.07 of the
/// rain at the default Courant number, 1.02 at half of it; now 1.02).  A column that a front wets
/// in one step (h0 / h below 0.9) keeps nearly its start's friction: with the new depth's the thin
/// front of a dam break onto a dry valley ran with an energy head metres above its reservoir's.
/// The ratio is held below 1e6 (a column drained in one step), so that the factor stays finite.
FVC_HD inline float friction_at_depth(float sf, float h0, float h) {
  const float r = std::clamp(h0 / h, 0.9f, 1.0e6f);
  return sf * (r * r);
}

/// Momenta (qx, qy) of a depth-averaged column after one step with fluxes f, sources s and bed
/// friction sf [s-1] from the column's speed at the step's start.  The friction is quadratic in
/// the speed, sf q = -c |q| q with c = -sf / |q|, weighted th (friction_theta) at the old level and
/// 1 - th at the new one: q' = q + dt (s - f) - dt c (th |q| q + (1 - th) |q'| q'), solved in closed
/// form for |q'| (after Xia & Liang 2018).  q' keeps the direction of the step's forcing with the
/// old level's part, which stops the old flow at most, so friction never turns a flow round; and
/// the new level's part takes the speed the step ends with.  Linear in the start's speed
/// (momentum_step), a thin sheet whose friction is stiff went to the balance for the speed it had
/// started with: from a speed too low to one too high and back, step after step (a 5 mm sheet on a
/// 2 % slope in steps of 4 s alternated between 3.3 and 0.3 of its balance discharge); now it
/// settles within a few steps.  A smooth decay keeps second order in the step.  Without friction,
/// or at rest, momentum_step.
FVC_HD inline void momentum_pair_step(float& qx, float& qy, float fx, float fy, float sx, float sy, float sf,
                                      float theta, float dt) {
  const float q0 = std::sqrt(qx * qx + qy * qy);
  if (!(sf < 0.0f) || !(q0 > 0.0f)) {
    qx = momentum_step(qx, fx, sx, sf, theta, dt);
    qy = momentum_step(qy, fy, sy, sf, theta, dt);
    return;
  }
  const float th = friction_theta(theta, sf, dt);
  const float ax = qx - dt * ((fx - sx) - th * sf * qx), ay = qy - dt * ((fy - sy) - th * sf * qy);
  const float a = std::sqrt(ax * ax + ay * ay);
  const float k = 2.0f / (1.0f + std::sqrt(1.0f + 4.0f * (1.0f - th) * dt * (-sf / q0) * a));
  qx = ax * k;
  qy = ay * k;
}

/// Share of the wet depth down to which a depth-averaged column keeps its momentum.  Zeroed at
/// the wet depth itself, the film a receding shoreline leaves behind stood still on the slope
/// wherever a column drained below it, and as the cells and steps shrink more of the swept slope
/// holds such a film (Thacker's planar oscillation on 160,178 triangles: a sheet 1 cm thick
/// 600 m behind the shoreline, its water missing from the wet disc).  A film between the two
/// depths moves no faster than its wet neighbours' water (fvcell_limit_front_speed).
constexpr float film_momentum_share = 0.25f;

/// Whether a depth-averaged column of new depth h keeps its momentum through the step.
FVC_HD inline bool keeps_momentum(float h, float hwet) { return h > film_momentum_share * hwet; }

/// How fast a state's water can carry a front: its speed plus twice its wave speed, |q| / h +
/// 2 sqrt(g h), the Riemann invariant that bounds the front of a dam break onto a dry bed
/// (Ritter's 2 sqrt(g h0)).  A state thinner than near_dry carries no momentum.
FVC_HD inline float front_reach(float h, float qx, float qy, float g) {
  if (!(h > near_dry)) return 2.0f * std::sqrt(g * std::max(h, 0.0f));
  return std::sqrt(qx * qx + qy * qy) / h + 2.0f * std::sqrt(g * h);
}

/// The factor that brings the momentum (qx, qy) of a column of depth h down to the speed `reach`,
/// 1 where it is not faster.  A column just above the wet depth takes momentum fluxes sized for
/// its deeper neighbours' water, and its speed, momentum over a thin depth, then follows from
/// two errors of rounding size; no wave of the step can carry its water faster than the fastest
/// front its own and its neighbours' states start at the beginning of the step.
FVC_HD inline float speed_cap(float h, float qx, float qy, float reach) {
  const float q = std::sqrt(qx * qx + qy * qy);
  return q > reach * h ? (reach * h) / q : 1.0f;
}

/// A conserved scalar after one explicit step.
FVC_HD inline float scalar_step(float u, float f, float s, float dt) { return u - dt * (f - s); }

/// u + d as the single-precision u takes it, with the carry c of what earlier additions could not
/// hold: the rest of the sum stays in c (exactly, while |u| >= |d + c|).  Without it a heating, a
/// decay or a source below half a unit of u's last place is lost in every step, however long it
/// lasts (20 W m-2 on 0.5 m of water at 20 degC in steps of 0.08 s), and one a little above it is
/// rounded the same way in every step.  A result that is not finite carries nothing.
FVC_HD inline float carried_add(float u, float d, float& c) {
  const float t = d + c;
  const float un = u + t;
  c = t - (un - u);
  if (!(un - un == 0.0f) || !(c == c)) {
    c = 0.0f;
    return u + d;
  }
  return un;
}

/// scalar_step with the carry c of the variable (carried_add); the same bits as scalar_step while
/// c is zero.
FVC_HD inline float carried_scalar_step(float u, float f, float s, float dt, float& c) {
  return carried_add(u, -(dt * (f - s)), c);
}

/// Depth below which ZERO DRY MASS clears the scalars of a cell after the time integration.
FVC_HD inline float scalar_clear_depth(float hdry) { return std::max(0.01f * hdry, near_dry); }

/// ZERO DRY MASS: the scalars of a layer cell whose column depth h is below the clearing depth, and
/// not above the dry depth, are cleared unless the column gained water in the step (dh > 0).  A
/// cell deeper than the dry depth still passes water on, which cleared scalars would send out
/// fresh; a wetting cell takes its scalars in with its water.  Either way the scalar of the
/// cells around would be diluted wherever the water's edge moves.
FVC_HD inline bool clears_scalars(float h, float dh, float hdry) {
  return h < scalar_clear_depth(hdry) && !(h > hdry) && !(dh > 0.0f);
}

}  // namespace fvcell_arith
