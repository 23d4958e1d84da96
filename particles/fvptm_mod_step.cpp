// The Lagrangian step: the process models of the registry, the random walk, the cell walk across
// the mesh with reflection at walls and dry cells, the vertical move, and the particle
// initialisation that places released particles.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_geo_mod.hpp"
#include "particles/fvptm_detail.hpp"
#include "particles/fvptm_rng.hpp"

namespace fvptm_mod {

namespace detail {

namespace {

// Returns parameter k of a process, counted from 1. One that was not given reads as 0.
float par(const proc_args& a, int32_t cat, int32_t k) {
  const std::vector<float>& p = a.set.pars[cat];
  return k <= static_cast<int32_t>(p.size()) ? p[k - 1] : 0.0f;
}
// Reads a column of the current stage, so stage must be at least 1; motility calls a model only
// when that holds.
float mot_par(const proc_args& a, int32_t k) { return a.set.mot_pars(k, a.stage); }
float depth_of(const proc_args& a) { return a.eul.h((*a.eul.idx3)(a.c)); }
// Height above the bed of the particle's column. It can fall outside the water depth, so callers
// that need a level in the water limit it themselves.
float height(const proc_args& a) {
  return static_cast<float>(a.set.xyz(3, a.p)) - a.eul.zb(a.c);
}
// Takes theta in radians, counterclockwise from the x axis, and leaves the vertical component as
// it was.
void heading(std::array<float, 3>& out, float speed, double theta) {
  out[0] = speed * static_cast<float>(std::cos(theta));
  out[1] = speed * static_cast<float>(std::sin(theta));
}
// The column's particle bed record; null when the run keeps no bed records.
const fvsed_mod::fvsed_bed* bed_of(const fvptm_eulerian& eul, int32_t c) {
  // Cells count from 1 and the records from 0. Cell 0, which means no cell, also gives null.
  return c >= 1 && static_cast<size_t>(c) <= eul.bed.size() ? &eul.bed[c - 1] : nullptr;
}
// The wave drift's depth ramp r; 0 when there is no wave field or the water is too shallow.
float wave_ramp(const proc_args& a) {
  const float H = depth_of(a);
  const float hmin = ctrl.wavedepth[0], hmax = ctrl.wavedepth[1];
  // The Lagrangian drift reads up to row 12, so a field with fewer rows counts as no waves.
  if (a.eul.wave.rows < 12 || H < hmin) return 0.0f;
  // With limits of 0.5 and 1.5, a depth of 1.0 gives a ramp of 0.5.
  return H < hmax ? (H - hmin) / (hmax - hmin) : 1.0f;
}

}  // namespace

// Settling models return a downward speed in the first component, which the step subtracts from
// the elevation.
void do_settling_none(const proc_args&, std::array<float, 3>& out) { out[0] = 0.0f; }
void do_settling_constant(const proc_args& a, std::array<float, 3>& out) { out[0] = par(a, SETTLING, 1); }

// Profile models change the sampled water velocity in the particle's properties and do not use the
// output vector; doing nothing keeps the layer's velocity.
void do_vel_profile_none(const proc_args&, std::array<float, 3>&) {}

// Log-law velocity in the bottom layer (Part of the bed boundary layer of a rough bed, z0 = ks/30).
void do_vel_profile_log(const proc_args& a, std::array<float, 3>&) {
  fv::farray<float, 2>& prop = a.set.prop;
  const float u = prop(1, a.p), v = prop(2, a.p);
  const float U = std::sqrt(u * u + v * v);
  // Leaves a nearly still flow unchanged, which also keeps the divisions by U at the end away from
  // zero.
  if (U < 0.001f) return;
  const float H = depth_of(a);
  if (H < 0.001f) {
    prop(1, a.p) = prop(2, a.p) = prop(3, a.p) = 0.0f;
    return;
  }
  // The apparent roughness is the particle bed's, which is built whenever a group uses this model.
  const fvsed_mod::fvsed_bed* bed = bed_of(a.eul, a.c);
  if (bed == nullptr) return;
  const float ksa = bed->ksa;
  const float z0 = std::min(ksa, H) / 30.0f;
  const float za = std::min(height(a), H);
  // Below the roughness height the logarithm would turn negative and reverse the flow, so the
  // water is taken as at rest.
  if (z0 > za) {
    prop(1, a.p) = prop(2, a.p) = prop(3, a.p) = 0.0f;
    return;
  }
  const int32_t top = (*a.eul.idx3)(a.c), nl = (*a.eul.nl)(a.c);
  float ztop = H;
  // Walks down from the surface and leaves the velocity alone if the particle is above the bottom
  // layer. Otherwise ztop ends as the height of that layer's top above the bed.
  for (int32_t k = 0; k < nl - 1; ++k) {
    const float zbot = ztop - a.eul.dz(top + k);
    if (za >= zbot) return;
    ztop = zbot;
  }
  const float hb = ztop;
  // Chosen so that the logarithmic profile, averaged over the bottom layer, gives back the layer's
  // speed U. With hb = 1 and z0 = 0.01 the bracket is 4.605 - 1 + 0.01 = 3.615, so at a height of
  // 0.1 the speed is 2.303 / 3.615, about 0.64 U.
  const float ustar = 0.41f * U / (std::log(hb / z0) - 1.0f + z0 / hb);
  const float s = ustar / 0.41f * std::log(za / z0);
  prop(1, a.p) = s * u / U;
  prop(2, a.p) = s * v / U;
}

// The two outputs are the diffusivities along x and y.
void do_h_dispersion_none(const proc_args&, std::array<float, 3>& out) { out[0] = out[1] = 0.0f; }
void do_h_dispersion_constant(const proc_args& a, std::array<float, 3>& out) {
  out[0] = out[1] = par(a, HDISP, 1);
}
// Vertical models return the diffusivity and then its gradient with height. The random walk needs
// both, so a model that varies with height must supply the gradient as well.
void do_v_dispersion_none(const proc_args&, std::array<float, 3>& out) { out[0] = out[1] = 0.0f; }
void do_v_dispersion_constant(const proc_args& a, std::array<float, 3>& out) {
  out[0] = par(a, VDISP, 1);
  out[1] = 0.0f;
}
void do_v_dispersion_parabolic(const proc_args& a, std::array<float, 3>& out) {
  const float s = par(a, VDISP, 1), H = depth_of(a);
  // The bed stress is the particle bed's, which is built whenever a group uses this model.
  const fvsed_mod::fvsed_bed* bed = bed_of(a.eul, a.c);
  const float ustar = bed != nullptr ? std::sqrt(bed->taum / fvglobal_mod::rho0) : 0.0f;
  const float za = std::min(std::max(height(a), 0.0f), H);
  // The parabola holds in the lower half. At mid-depth it reaches 0.25 s ustar H with gradient 0,
  // the values used above, so the two parts join smoothly. Testing H first avoids dividing by a
  // zero depth.
  if (H > 0.0f && za / H < 0.5f) {
    out[0] = s * ustar * za * (1.0f - za / H);
    out[1] = s * ustar * (1.0f - 2.0f * za / H);
  } else {
    out[0] = 0.25f * s * ustar * H;
    out[1] = 0.0f;
  }
}
void do_v_dispersion_hd(const proc_args& a, std::array<float, 3>& out) {
  out[0] = out[1] = 0.0f;
  if (a.eul.nu.empty()) return;
  const float s = par(a, VDISP, 1);
  const float zb = a.eul.zb(a.c), eta = zb + depth_of(a);
  const float z = static_cast<float>(a.set.xyz(3, a.p));
  if (z >= eta || z <= zb) return;
  // The diffusivity is stored on layer faces, one more per column than layers, so each earlier
  // column shifts the index by one. If two columns of 5 layers come before column 3, its top cell
  // is 11 and its top face 11 + 3 - 1 = 13.
  const int32_t top = (*a.eul.idx3)(a.c), nl = (*a.eul.nl)(a.c), f0 = top + a.c - 1;
  float ztop = eta;
  for (int32_t k = 0; k < nl; ++k) {
    const float zbot = ztop - a.eul.dz(top + k);
    if (z > zbot) {
      const float nut = a.eul.nu(f0 + k), nub = a.eul.nu(f0 + k + 1);
      // Both differences run downwards, so g is the gradient with height. For 0 at level 2 and
      // 0.01 at level 1, g is -0.01 and the value at 1.5 is 0.005.
      const float g = (nub - nut) / (zbot - ztop);
      out[0] = s * (nut + (z - ztop) * g);
      out[1] = s * g;
      return;
    }
    ztop = zbot;
  }
}

void do_winddrift_none(const proc_args&, std::array<float, 3>&) {}
void do_winddrift_simple(const proc_args& a, std::array<float, 3>& out) {
  if (a.eul.wind.empty()) return;
  const float wx = a.eul.wind(1, a.c), wy = a.eul.wind(2, a.c);
  const float W = std::sqrt(wx * wx + wy * wy);
  // The first parameter is the fraction of the wind speed, the second an angle in degrees that
  // turns the drift clockwise from the wind: 0.03 of a wind of 10 gives a drift of 0.3.
  heading(out, par(a, WINDDRIFT, 1) * W, std::atan2(wy, wx) - par(a, WINDDRIFT, 2) * deg);
}

void do_wavedrift_none(const proc_args&, std::array<float, 3>&) {}
void do_wavedrift_stokes(const proc_args& a, std::array<float, 3>& out) {
  const float r = wave_ramp(a);
  if (r <= 0.0f) return;
  // Rows 9 and 10 form a vector that is spread evenly over the depth, so this drift does not
  // depend on the particle's level.
  const float qx = a.eul.wave(9, a.c), qy = a.eul.wave(10, a.c);
  const float Q = std::sqrt(qx * qx + qy * qy);
  heading(out, r * par(a, WAVEDRIFT, 1) * Q / depth_of(a), std::atan2(qy, qx) - par(a, WAVEDRIFT, 2) * deg);
}
void do_wavedrift_stokes_lagrangian(const proc_args& a, std::array<float, 3>& out) {
  const float r = wave_ramp(a);
  if (r <= 0.0f) return;
  const float H = depth_of(a);
  const float amp = 0.5f * a.eul.wave(1, a.c), omega = 6.2831855f / a.eul.wave(2, a.c), kh = a.eul.wave(12, a.c);
  const float k = kh / H;
  const float d = std::min(std::max(height(a), 0.0f), H);
  const float sh = std::sinh(kh);
  // The Stokes drift of a linear wave at height d above the bed. It grows with d, so particles
  // near the surface are carried fastest; d was limited to the water column above.
  const float S = amp * amp * omega * k * std::cosh(2.0f * k * d) / (2.0f * sh * sh);
  heading(out, r * par(a, WAVEDRIFT, 1) * S, (a.eul.wave(3, a.c) - par(a, WAVEDRIFT, 2)) * deg);
}

void do_motility_none(const proc_args&, std::array<float, 3>&) {}
void do_motility_vel(const proc_args& a, std::array<float, 3>& out) {
  out[0] = mot_par(a, 1);
  out[1] = mot_par(a, 2);
}
void do_motility_spdwav(const proc_args& a, std::array<float, 3>& out) {
  // Follows the wave direction, turned by the second parameter, while row 1 exceeds the threshold.
  // Without wave data or below the threshold it takes the fixed heading of parameter 4.
  const bool waves = a.eul.wave.rows >= 3 && a.eul.wave(1, a.c) > mot_par(a, 3);
  heading(out, mot_par(a, 1), waves ? (a.eul.wave(3, a.c) - mot_par(a, 2)) * deg : mot_par(a, 4) * deg);
}
void do_motility_spdcur(const proc_args& a, std::array<float, 3>& out) {
  // Uses the water velocity after the profile model has adjusted it. For a stranded particle the
  // step has zeroed these rows, so the current counts as 0.
  const float uw = a.set.prop(1, a.p), vw = a.set.prop(2, a.p);
  const bool strong = std::sqrt(uw * uw + vw * vw) > mot_par(a, 3);
  heading(out, mot_par(a, 1), strong ? std::atan2(vw, uw) - mot_par(a, 2) * deg : mot_par(a, 4) * deg);
}
void do_motility_spdtarg(const proc_args& a, std::array<float, 3>& out) {
  const double x = a.set.xyz(1, a.p), y = a.set.xyz(2, a.p);
  double theta = 0.0;
  if (fvglobal_mod::spherical) {
    const double b = util_geo_mod::greatcircleaz(x, y, mot_par(a, 2) * deg, mot_par(a, 3) * deg);
    // Turns a bearing counted clockwise from north into the angle counterclockwise from east that
    // heading expects: a bearing of 90 degrees becomes 0. The target parameters are degrees while
    // positions are radians.
    theta = 1.5707964 - b;
  } else {
    theta = std::atan2(mot_par(a, 3) - y, mot_par(a, 2) - x);
  }
  heading(out, mot_par(a, 1), theta);
}
void do_motility_phys(const proc_args& a, std::array<float, 3>& out) {
  const float p5 = mot_par(a, 5);
  // Within p5 of the bed the particle moves down the bed slope at speed p6, and a flat bed gives
  // no motion. Farther away it only swims downwards, at speed p1, when the light exceeds p4.
  if (p5 > 0.0f && std::abs(height(a)) <= p5) {
    if (a.eul.gradzb.empty()) return;
    const float gx = a.eul.gradzb(1, a.c), gy = a.eul.gradzb(2, a.c), g = std::sqrt(gx * gx + gy * gy);
    if (g > 0.0f) {
      out[0] = -mot_par(a, 6) * gx / g;
      out[1] = -mot_par(a, 6) * gy / g;
    }
    return;
  }
  out[2] = a.set.prop(ROW_LIGHT, a.p) > mot_par(a, 4) ? -mot_par(a, 1) : 0.0f;
}
void do_motility_staged(const proc_args& a, std::array<float, 3>& out) {
  const float dt = static_cast<float>(fvglobal_mod::t - ctrl.tlast);
  const float S = a.set.prop(ROW_SAL, a.p), T = a.set.prop(ROW_TEMP, a.p), L = a.set.prop(ROW_LIGHT, a.p);
  const auto p = [&](int32_t k) { return mot_par(a, k); };
  // At or above p10 the vertical speed is p2 if the light exceeds p9, else 0. Between p11 and p10
  // it is p3 whatever the light, and at or below p11 it is 0.
  if (S >= p(10)) {
    out[2] = L > p(9) ? p(2) : 0.0f;
  } else {
    out[2] = S > p(11) ? p(3) : 0.0f;
  }
  // Holds the temperature between p7 and p8: with limits of 10 and 25, a temperature of 30 counts
  // as 25 and one of 5 as 10.
  const float Tu = T > p(8) ? p(8) : std::max(p(7), T);
  float R = 0.0f;
  // Each fit gives a rate relative to temperature p7, so R is 1 when Tu equals p7. In the second,
  // p5 cancels and R = exp(p6 (p7 - Tu)): p6 = -0.1, p7 = 10 and Tu = 20 give 2.72. An unknown fit
  // ends the whole program.
  switch (static_cast<int32_t>(p(4))) {
    case 1:
      R = (p(6) + p(5) * p(7)) / (p(6) + p(5) * Tu);
      break;
    case 2:
      R = (p(5) * std::exp(p(6) * p(7))) / (p(5) * std::exp(p(6) * Tu));
      break;
    case 3: {
      const float n = Tu - 10.0f + p(5) * p(6), d = p(7) - 10.0f + p(5) * p(6);
      R = n * n / (d * d);
      break;
    }
    default:
      std::printf("Bad fit id. Exiting.\n");
      std::fflush(stdout);
      std::exit(1);
  }
  // Adds the step in hours, weighted by the rate. motility uses this sum as the age of particles
  // with this model, so the model must run only once per step.
  a.set.tpart(ROW_TDEV, a.p) += static_cast<double>(R * dt / 3600.0f);
}

void do_decay_none(const proc_args&, std::array<float, 3>&) {}
void do_decay_linear(const proc_args& a, std::array<float, 3>&) {
  const double t = fvglobal_mod::t;
  const float dt = static_cast<float>(t - ctrl.tlast);
  // Loses a fraction per day, and only in the water: a rate of 0.1 over 3600 s leaves 1 - 0.1 / 24
  // = 0.9958 of the mass.
  if (a.set.istat(ROW_STAT, a.p) == 1) a.set.mass(1, a.p) *= 1.0f - par(a, DECAY, 2) * dt / 86400.0f;
  if ((t - a.set.tpart(ROW_TBIRTH, a.p)) / 3600.0 >= par(a, DECAY, 3)) {
    // The negative status takes the particle out of the run; the step tests for it straight after
    // decay so that the move does not overwrite it.
    a.set.istat(ROW_STAT, a.p) = -1;
    a.set.mass(1, a.p) = 0.0f;
  }
}

}  // namespace detail

// Locating particles -----------------------------------------------------------------------------

namespace {

using detail::eps;

bool in_cell(const fvptm_eulerian& eul, int32_t c, double x, double y) {
  // The coordinate arrays hold four corners, hence the limit.
  const int32_t nv = std::min((*eul.nv)(c), 4);
  if (nv < 1) return false;
  double xs[4], ys[4];
  double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
  for (int32_t k = 1; k <= nv; ++k) {
    xs[k - 1] = eul.cxy(1, k, c);
    ys[k - 1] = eul.cxy(2, k, c);
    x0 = std::min(x0, xs[k - 1]);
    x1 = std::max(x1, xs[k - 1]);
    y0 = std::min(y0, ys[k - 1]);
    y1 = std::max(y1, ys[k - 1]);
  }
  // The bounding box rejects most cells cheaply before the polygon test, which matters when
  // find_containing_cell scans the whole mesh.
  if (x < x0 || x > x1 || y < y0 || y > y1) return false;
  return util_geo_mod::inpoly_d(x, y, std::span<const double>(xs, nv), std::span<const double>(ys, nv));
}

float depth_at(const fvptm_eulerian& eul, int32_t c) { return eul.h((*eul.idx3)(c)); }

// Mirror (x, y) across the line through a and b.
void mirror(double& x, double& y, const std::array<double, 2>& a, const std::array<double, 2>& b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1], l2 = dx * dx + dy * dy;
  // A side of zero length has no direction to mirror across, so the point stays where it is.
  if (l2 <= 0.0) return;
  // The foot of the perpendicular, as a fraction of the side. For the side (0, 0) to (1, 0) and
  // the point (0.3, -0.2) it is 0.3, and the point goes to (0.3, 0.2).
  const double t = ((x - a[0]) * dx + (y - a[1]) * dy) / l2;
  const double px = a[0] + t * dx, py = a[1] + t * dy;
  x = 2.0 * px - x;
  y = 2.0 * py - y;
}

// What the walk hands back to the step. The field prev is the cell walked from or the dry
// neighbour last bounced off, or minus the side number after a wall. When found is false the
// particle is given up as lost.
struct walk_result {
  int32_t cell = 0;
  int32_t prev = 0;
  int32_t hops = 0;
  bool found = false;
};

// Follow a particle from its cell along the segment to (x, y), which the walk may mirror.
walk_result cell_walk(const fvptm_eulerian& eul, int32_t start_cell, double x0, double y0, double& x, double& y,
                      float& H, bool motile) {
  walk_result w;
  w.cell = start_cell;
  w.prev = start_cell;
  w.hops = 1;
  std::array<double, 2> start{x0, y0};
  while (true) {
    // Bounds the walk, since repeated reflections in a corner could otherwise go on without end.
    if (w.hops > 20) return w;
    const int32_t c = w.cell;
    if (in_cell(eul, c, x, y)) {
      w.found = true;
      H = depth_at(eul, c);
      return w;
    }
    const int32_t nv = std::min((*eul.nv)(c), 4);
    // The side the segment crosses (t > 0), or else the side it leaves the cell by at its very
    // start: a particle released on a side (a seed on a cell's edge) that steps out across it.
    int32_t side = 0, at_start = 0;
    std::array<double, 2> cross_pt{};
    for (int32_t e = 1; e <= nv && side == 0; ++e) {
      const int32_t a = eul.adj(e, c);
      // A side without a neighbour inside the mesh gets the code -e, which cannot clash with a
      // cell number.
      const int32_t k = a >= 1 && a <= eul.nc2 ? a : -e;
      // Skips the side just crossed or bounced off; the particle sits on it and would meet it
      // again at once.
      if (k == w.prev) continue;
      const std::array<double, 2> pa{eul.cxy(1, e, c), eul.cxy(2, e, c)};
      const std::array<double, 2> pb{eul.cxy(1, e % nv + 1, c), eul.cxy(2, e % nv + 1, c)};
      int32_t flag = 0;
      std::array<double, 2> pt{};
      double t = 0.0, s = 0.0;
      util_geo_mod::intersect_2lines(start, {x, y}, pa, pb, flag, pt, t, s);
      if (flag != 1) continue;
      if (t > 1e-12) {
        side = e;
        cross_pt = pt;
      } else if (at_start == 0) {
        // at the start on this side: outwards when the segment goes to the side of it the
        // cell's centre is not on
        double cx = 0.0, cy = 0.0;
        for (int32_t v = 1; v <= nv; ++v) {
          cx += eul.cxy(1, v, c) / nv;
          cy += eul.cxy(2, v, c) / nv;
        }
        const double ex = pb[0] - pa[0], ey = pb[1] - pa[1];
        // The signs tell on which side of the line the centre and the target lie, whatever the
        // order of the corners. For the side (0, 0) to (1, 0), centre (0.5, 0.5) and a move from
        // the side to y = -0.1, inner is 0.5 and ahead is -0.1, so the step goes outwards.
        const double inner = ex * (cy - pa[1]) - ey * (cx - pa[0]);
        const double ahead = ex * (y - start[1]) - ey * (x - start[0]);
        if (inner * ahead < 0.0) at_start = e;
      }
    }
    // A side met at the very start counts only if the segment crosses no other side farther on.
    if (side == 0 && at_start != 0) {
      side = at_start;
      cross_pt = start;
    }
    if (side != 0) {
      const int32_t e = side, a = eul.adj(e, c);
      const int32_t k = a >= 1 && a <= eul.nc2 ? a : -e;
      const std::array<double, 2> pa{eul.cxy(1, e, c), eul.cxy(2, e, c)};
      const std::array<double, 2> pb{eul.cxy(1, e % nv + 1, c), eul.cxy(2, e % nv + 1, c)};
      ++w.hops;
      if (k < 0) {
        if (eul.side(e, c) != 0) return w;  // open boundary: the particle leaves the model
        // A wall sends the end point back inside, and the rest of the path starts from the point
        // of contact.
        mirror(x, y, pa, pb);
        start = cross_pt;
        w.prev = -e;
      } else {
        const float Hold = H;
        const float Hk = depth_at(eul, k);
        // A dry neighbour acts as a wall for a particle that cannot swim and was in wet water so
        // far. Motile particles, and those already in a depth below hwet, may enter.
        if (Hk < fvglobal_mod::hwet && !motile && Hold >= fvglobal_mod::hwet) {
          H = depth_at(eul, c);
          mirror(x, y, pa, pb);
          start = cross_pt;
          w.prev = k;
        } else {
          // The segment and its start stay the same on entering the neighbour; remembering the old
          // cell is enough to stop the walk from turning back.
          w.prev = c;
          w.cell = k;
          H = Hk;
        }
      }
      continue;
    }
    // No side was crossed although the point is not in this cell, as can happen through rounding
    // near a corner. The neighbours are tried first, then the whole mesh.
    for (int32_t e = 1; e <= nv; ++e) {
      const int32_t a = eul.adj(e, c);
      if (a < 1 || a > eul.nc2 || a == w.prev) continue;
      if (in_cell(eul, a, x, y)) {
        w.prev = c;
        w.cell = a;
        H = depth_at(eul, a);
        w.found = true;
        return w;
      }
    }
    const int32_t g = find_containing_cell(eul, x, y);
    if (g > 0) {
      w.cell = g;
      H = depth_at(eul, g);
      w.found = true;
    } else {
      // Puts the count over the limit, so the step includes this particle in its warning.
      w.hops = 21;
    }
    return w;
  }
}

// Layer of elevation z in column c: walking down from eta, the first layer whose bottom lies
// below z; the bottom layer when none does.
int32_t layer_of(const fvptm_eulerian& eul, int32_t c, double z, double eta) {
  const int32_t top = (*eul.idx3)(c), nl = (*eul.nl)(c);
  // A level exactly on an interface belongs to the layer below it: with eta 2 and two layers of
  // thickness 1, z = 1.5 is in layer 1 while z = 1.0 is in layer 2.
  double lev = eta;
  for (int32_t k = 1; k <= nl; ++k) {
    lev -= eul.dz(top + k - 1);
    if (lev < z) return k;
  }
  return std::max(nl, 1);
}

// Layer rows by the particle's status: in the water its layer and 3D cell; stranded none; on the
// bed the column's layer count (its 3D cell stays the top one).
void set_layers(fvptm_lagrangian& s, int32_t p, const fvptm_eulerian& eul, double z, double eta) {
  // Reads the particle's cell and status, so both must be final before the call.
  const int32_t c = s.istat(ROW_ICELL, p), top = (*eul.idx3)(c);
  switch (s.istat(ROW_STAT, p)) {
    case 1: {
      s.istat(ROW_IBLAY, p) = 0;
      const int32_t k = layer_of(eul, c, z, eta);
      s.istat(ROW_ILAY, p) = k;
      s.istat(ROW_ICELL3, p) = top + k - 1;
      break;
    }
    case 2:
      s.istat(ROW_ILAY, p) = s.istat(ROW_IBLAY, p) = 0;
      s.istat(ROW_ICELL3, p) = top;
      break;
    default:
      // Keeps the bed layer the particle already had, and starts a newly deposited one in layer 1.
      s.istat(ROW_IBLAY, p) = std::max(s.istat(ROW_IBLAY, p), 1);
      s.istat(ROW_ILAY, p) = (*eul.nl)(c);
      s.istat(ROW_ICELL3, p) = top;
  }
}

// Copies the fields of the particle's 3D cell into its properties; optional fields that the run
// does not hold read as 0. The cell rows must be current, so set_layers comes first.
void sample(fvptm_lagrangian& s, int32_t p, const fvptm_eulerian& eul) {
  const int32_t c = s.istat(ROW_ICELL, p), c3 = s.istat(ROW_ICELL3, p);
  s.prop(1, p) = eul.u(c3);
  s.prop(2, p) = eul.v(c3);
  s.prop(3, p) = eul.w.empty() ? 0.0f : eul.w(c3);
  s.prop(ROW_SAL, p) = eul.sal.empty() ? 0.0f : eul.sal(c3);
  s.prop(ROW_TEMP, p) = eul.temp.empty() ? 0.0f : eul.temp(c3);
  // The index c3 + c is the one do_v_dispersion_hd uses for the face below layer c3.
  s.prop(ROW_LIGHT, p) = eul.light.empty() ? 0.0f : eul.light(c3 + c);
  for (int32_t k = 1; k <= eul.nwq; ++k) s.prop(ROW_WQ + k - 1, p) = eul.wq(k, c3);
}

// Motility stage and vector for a particle in the water (land false) or stranded (land true).
std::array<float, 3> motility(fvptm_lagrangian& s, int32_t p, const fvptm_eulerian& eul, bool land) {
  std::array<float, 3> out{};
  const int32_t row = land ? ROW_ISTAGE_LAND : ROW_ISTAGE;
  double age = (fvglobal_mod::t - s.tpart(ROW_TBIRTH, p)) / 3600.0;
  if (!land) {
    // The staged model ages by its temperature-weighted development in place of hours since
    // release.
    for (const auto& m : s.motility_model) {
      if (m.name == "SPEED,STAGED") age = s.tpart(ROW_TDEV, p);
    }
  }
  int32_t st = s.istat(row, p);
  const int32_t n = static_cast<int32_t>(s.motility_model.size());
  // Stages only move forward, and the last one whose start has passed wins: with starts of 0, 12
  // and 48 hours an age of 50 leads straight to stage 3. Land and water keep separate stages, and
  // models not meant for the medium are passed over.
  for (int32_t j = st + 1; j <= n; ++j) {
    const auto& m = s.motility_model[j - 1];
    if ((land ? m.on_land : m.in_water) && s.mot_tstart[j - 1] <= age) st = j;
  }
  s.istat(row, p) = st;
  if (st > 0 && s.motility_model[st - 1].proc != nullptr) {
    s.motility_model[st - 1].proc({s, p, eul, s.istat(ROW_ICELL, p), st, age}, out);
  }
  return out;
}

// Shared by all threads of the step, so it is reset by one thread and added to atomically.
int32_t not_tracked = 0;  // particles of the current step that the walk gave up on

// Erosion test and bed-load roll of a particle on the bed of column c (group g, settling velocity
// ws): the particle velocity becomes the release velocity when it erodes, else the bed-load
// velocity.  True when eroded.
bool bed_exchange(fvptm_lagrangian& s, int32_t p, const fvsed_mod::fvsed_bed& b, float ws, float dt,
                  detail::particle_stream& rng) {
  const size_t g = static_cast<size_t>(s.id - 1);
  // The stored layer may no longer exist in the current bed, so it is limited to the layers
  // present.
  const int32_t L = std::clamp(s.istat(ROW_IBLAY, p), 1, b.nlayers);
  const fvsed_mod::fvsed_bedlayer& lay = b.layers[static_cast<size_t>(L - 1)];
  // The test below erodes with probability F dt / M: F = 0.001, dt = 60 and M = 0.6 give 0.1, and
  // a ratio of 1 or more means certain erosion.
  const float F = lay.laypick[g], M = 1000.0f * lay.mass[g];
  const float ustar = std::sqrt(std::max(b.taum, 0.0f) / fvglobal_mod::rho0);
  // A first step of length zero erodes nothing (the release velocity would be infinite).
  if (F >= eps && M >= eps && dt >= eps && rng.uniform() <= F * dt / M) {
    // Release height drawn from an exponential profile of scale L over the depth.
    const float za = b.za, H = s.prop(ROW_WATER_DEPTH, p);
    const float Lz = std::max(0.041f * ustar * za / std::max(ws, eps), 0.1f * za);
    const float r2 = static_cast<float>(rng.uniform());
    // Inverts the exponential distribution cut off at the surface: r2 = 0 gives height 0 and r2
    // near 1 approaches H, so no release lies above the water.
    const float zr = -Lz * std::log(1.0f - r2 * (1.0f - std::exp(-H / Lz)));
    // Stored as a velocity, so that the vertical move over dt lifts the particle by the drawn
    // height, though at least by the reference height.
    s.prop(6, p) = std::max(zr, za) / dt;
    return true;
  }
  const std::array<float, 2>& q = b.blvec[g];
  const float qm = std::sqrt(q[0] * q[0] + q[1] * q[1]);
  if (qm < eps || M < eps || ustar < eps) return false;
  // Rolling at the bed-load speed, jittered by 10 % along and across the transport direction.
  const float s0 = std::min(10.0f * ustar, qm / M), ex = q[0] / qm, ey = q[1] / qm;
  const float g1 = static_cast<float>(rng.gauss());
  const float g2 = static_cast<float>(rng.gauss());
  const float sp = s0 + 0.1f * s0 * g1, ac = 0.1f * s0 * g2;
  // Adds the along-flow speed on (ex, ey) and the sideways jitter on the perpendicular (-ey, ex).
  s.prop(4, p) = sp * ex - ac * ey;
  s.prop(5, p) = sp * ey + ac * ex;
  return false;
}

// Deposition test of a particle in the water of column c: it reaches the reference height within
// the step and the column's deposition factor accepts it.
bool deposits(const fvptm_lagrangian& s, int32_t p, const fvsed_mod::fvsed_bed& b, float zb, float ws, float dt,
              detail::particle_stream& rng) {
  // Looks ahead with the vertical speed the step has built up so far, less settling. The position
  // itself is not changed here.
  const double zstar = s.xyz(3, p) + static_cast<double>(s.prop(6, p) - ws) * dt;
  if (zstar > static_cast<double>(zb) + b.za) return false;
  // The factor acts as a probability: 0.3 accepts about three in ten of the particles that get
  // this low.
  return b.depf[static_cast<size_t>(s.id - 1)] >= rng.uniform();
}

}  // namespace

// Tries the cells in order and returns the first match, so a point on a shared side may go to the
// lower number. 0 means outside the mesh. The cost grows with the mesh, which is why callers use a
// known cell when they have one.
int32_t find_containing_cell(const fvptm_eulerian& eul, double x, double y) {
  for (int32_t c = 1; c <= eul.nc2; ++c) {
    if (in_cell(eul, c, x, y)) return c;
  }
  return 0;
}

// The step ---------------------------------------------------------------------------------------

void fvptm_lagrangian_update(fvptm_lagrangian& s, const fvptm_eulerian& eul) {
  // Moves one set by one step. Inside a parallel region every thread of the team has to call it,
  // because the loop is shared out among them and the barriers wait for all. Each particle samples
  // its surroundings, gathers velocities, moves sideways and then vertically, and gets its new
  // status.
  const double t = fvglobal_mod::t;
  const float dt = static_cast<float>(t - ctrl.tlast);
  // A step of length zero still goes on when dtlag is not zero, so the divisions by dt further
  // down have their own guards.
  if (dt < eps && ctrl.dtlag < eps) return;
  const float hwet = fvglobal_mod::hwet;
  constexpr double e16 = 2.220446049250313e-16;
  const bool motile = !s.motility_model.empty();
#pragma omp single
  // The single block ends with a barrier, so the reset is done before any thread adds its count.
  not_tracked = 0;
  int32_t lost_walks = 0;
#pragma omp for schedule(guided, 1) nowait
  for (int32_t p = 1; p <= s.np; ++p) {
    // A reference into the status row: when the decay model changes the status, the test after it
    // sees the new value.
    int32_t& stat = s.istat(ROW_STAT, p);
    if (stat < 0) continue;
    // The particle's own draws of this step, whichever thread moves it.
    detail::particle_stream rng(detail::particle_seed, s.id, p, t);
    fv::farray<float, 2>& prop = s.prop;
    std::array<float, 3> ws_out{}, mot{};
    bool deposited = false, eroded = false;
    float ws = 0.0f;
    const int32_t c0 = s.istat(ROW_ICELL, p);
    if (stat == 3) {
      for (int32_t k = 1; k <= 10; ++k) prop(k, p) = 0.0f;
      s.models[SETTLING].proc({s, p, eul, c0}, ws_out);
      ws = ws_out[0];
      // Without a particle bed a bed particle neither erodes nor rolls.
      const fvsed_mod::fvsed_bed* bed = detail::bed_of(eul, c0);
      if (ctrl.bed_on && bed != nullptr) eroded = bed_exchange(s, p, *bed, ws, dt, rng);
      // A bed particle that does not move is finished here and skips decay, the move and the layer
      // update.
      if (std::max({std::abs(prop(4, p)), std::abs(prop(5, p)), std::abs(prop(6, p))}) < eps) continue;
    } else if (stat == 2) {
      for (int32_t k = 1; k <= 10; ++k) prop(k, p) = 0.0f;
      if (motile) mot = motility(s, p, eul, true);
      prop(4, p) = mot[0];
      prop(5, p) = mot[1];
      prop(6, p) = mot[2];
      // The swimming velocity is already in the particle's velocity; left in place, its vertical
      // part would be added again in the vertical move.
      mot = {};
    } else {
      // Comes before the profile model, which adjusts the sampled velocity in place.
      sample(s, p, eul);
      std::array<float, 3> r{};
      s.models[VELPROFILE].proc({s, p, eul, c0}, r);
      // Models that do nothing leave the vector untouched, so it is cleared before each use lest
      // the previous result be counted twice.
      r = {};
      s.models[HDISP].proc({s, p, eul, c0}, r);
      prop(7, p) = r[0];
      prop(8, p) = r[1];
      r = {};
      s.models[VDISP].proc({s, p, eul, c0}, r);
      prop(9, p) = r[0];
      prop(10, p) = r[1];
      // Random walk: Ito-corrected for a varying diffusivity (Visser 1997, Mar. Ecol. Prog. Ser. 158).
      float up = 0.0f, vp = 0.0f, wp = 0.0f;
      if (dt >= eps) {
        const float H = prop(ROW_WATER_DEPTH, p);
        const float kx = prop(7, p), ky = prop(8, p), kz = prop(9, p), dkz = prop(10, p);
        // A velocity whose displacement over dt has variance 2 K dt: for K = 0.5 and dt = 100 the
        // spread is 10, which makes 0.1 as a velocity.
        up = static_cast<float>(rng.gauss()) * std::sqrt(2.0f * kx * dt) / dt;
        vp = static_cast<float>(rng.gauss()) * std::sqrt(2.0f * ky * dt) / dt;
        // The diffusivity is taken a little way along its gradient and kept from going negative,
        // since a square root follows. The drift dkz in the next line keeps particles from
        // gathering where mixing is weak.
        const float kk = std::max(kz + dkz * std::min(0.5f * dkz * dt, 0.25f * H), 0.0f);
        wp = static_cast<float>(rng.gauss()) * std::sqrt(2.0f * kk * dt) / dt + dkz;
      }
      prop(4, p) = prop(1, p) + up;
      prop(5, p) = prop(2, p) + vp;
      prop(6, p) = prop(3, p) + wp;
      s.models[SETTLING].proc({s, p, eul, c0}, ws_out);
      ws = ws_out[0];
      r = {};
      s.models[WINDDRIFT].proc({s, p, eul, c0}, r);
      const float d = prop(ROW_DEPTH, p), d1 = s.wdlim[0], d2 = s.wdlim[1];
      // Full wind drift above the first limit, none below the second: with limits of 1 and 3, a
      // particle 2 below the surface gets (2 - 3) / (1 - 3) = 0.5 of it.
      const float f = d < d1 ? 1.0f : d < d2 ? (d - d2) / (d1 - d2) : 0.0f;
      for (int32_t k = 0; k < 3; ++k) prop(4 + k, p) += f * r[k];
      r = {};
      s.models[WAVEDRIFT].proc({s, p, eul, c0}, r);
      for (int32_t k = 0; k < 3; ++k) prop(4 + k, p) += r[k];
      if (motile) {
        mot = motility(s, p, eul, false);
        // Only the horizontal swimming is added here. The vertical part is applied after the
        // reflections at surface and bed, so it is not reflected.
        prop(4, p) += mot[0];
        prop(5, p) += mot[1];
      }
      const fvsed_mod::fvsed_bed* bed = detail::bed_of(eul, c0);
      if (ctrl.bed_on && bed != nullptr) deposited = deposits(s, p, *bed, eul.zb(c0), ws, dt, rng);
    }
    {
      std::array<float, 3> none{};
      s.models[DECAY].proc({s, p, eul, c0}, none);
    }
    // A particle that decay has freed is gone: moving it on would bring its status back.
    if (stat < 0) continue;
    // Horizontal move.
    const double x0 = s.xyz(1, p), y0 = s.xyz(2, p), zold = s.xyz(3, p);
    double x = x0, y = y0;
    const double u = prop(4, p), v = prop(5, p);
    if (fvglobal_mod::spherical) {
      const double R = fvglobal_mod::radius;
      // On the sphere the step follows a great circle: delta is the distance as an angle and b the
      // bearing from north. Positions are longitude and latitude in radians.
      const double delta = std::sqrt((u * dt) * (u * dt) + (v * dt) * (v * dt)) / R;
      const double b = 1.5707963267948966 - std::atan2(v * dt, u * dt);
      const double phi1 = y0, lam1 = x0;
      const double phi2 = std::asin(std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(b));
      y = phi2;
      x = lam1 + std::atan2(std::sin(b) * std::sin(delta) * std::cos(phi1),
                            std::cos(delta) - std::sin(phi1) * std::sin(phi2));
    } else {
      x = x0 + u * dt;
      y = y0 + v * dt;
    }
    // Locate.
    float H = prop(ROW_WATER_DEPTH, p);
    walk_result w;
    // With a known cell the walk sees walls and dry cells on the way. Without one, only the end
    // point can be looked up.
    if (c0 != 0) {
      w = cell_walk(eul, c0, x0, y0, x, y, H, motile);
      if (w.hops >= 20) ++lost_walks;
    } else {
      w.cell = find_containing_cell(eul, x, y);
      w.found = w.cell > 0;
      if (w.found) H = depth_at(eul, w.cell);
    }
    if (!w.found) {
      // A lost particle keeps no place: its cells become 0 and its coordinates NaN, and the
      // negative status makes later steps pass it by.
      stat = -9;
      s.istat(ROW_ICELL, p) = s.istat(ROW_ICELL3, p) = 0;
      s.xyz(1, p) = s.xyz(2, p) = s.xyz(3, p) = detail::nan64;
      continue;
    }
    const int32_t c = w.cell;
    s.istat(ROW_ICELL, p) = c;
    prop(ROW_WATER_DEPTH, p) = H;
    const double zb = eul.zb(c), eta = zb + H;
    prop(ROW_ZS, p) = static_cast<float>(eta);
    // Vertical move.
    // With the particle bed the lowest water position is the bed's reference height.
    const fvsed_mod::fvsed_bed* bed = ctrl.bed_on ? detail::bed_of(eul, c) : nullptr;
    const double zlow = zb + (bed != nullptr ? static_cast<double>(bed->za) : e16);
    double z = zold;
    // Where the column is too shallow, or the deposition test accepted the particle, it goes
    // straight to the bed level and no vertical velocity applies.
    if (H < hwet || deposited) {
      z = zb;
    } else {
      if (w.prev >= 1 && w.prev <= eul.nc2 && w.prev != c) {
        // Shifts the level by the difference between the two water surfaces, which keeps the depth
        // below the surface: from a surface at 2.0 to one at 1.5, z = 1.0 becomes 0.5.
        z = std::max(z + eta - (eul.zb(w.prev) + depth_at(eul, w.prev)), zlow + e16);
      }
      z += static_cast<double>(prop(6, p)) * dt;
      // Reflects at the surface, then at the lowest level: with eta at 2.0, z = 2.3 comes back to
      // 1.7. The inner limits stop a large excursion from being thrown out at the other end.
      if (z > eta) z = std::max(2.0 * eta - z, zlow + e16);
      if (z < zlow) z = std::min(2.0 * zlow - z, eta - e16);
      // Settling follows the reflections, so a sinking particle comes to rest at the lowest level
      // and is not bounced up. One just eroded skips it, so it keeps its drawn release height.
      if (!eroded) z -= static_cast<double>(ws) * dt;
      z += static_cast<double>(mot[2]) * dt;
      z = std::max(zlow, std::min(z, eta));
    }
    // Replaces the intended vertical velocity by the one achieved after reflections and limits.
    if (dt > eps) prop(6, p) = static_cast<float>((z - zold) / dt);
    prop(ROW_DEPTH, p) = static_cast<float>(eta - z);
    // Status and layer.
    int32_t ns = 1;
    if (H < hwet) {
      ns = 2;
    } else if (stat == 3) {
      ns = eroded ? 1 : 3;
    } else if (stat == 1) {
      ns = deposited ? 3 : 1;
    }
    // Records when the status last changed, which needs the old value and so comes before the
    // assignment.
    if (ns != stat) s.tpart(ROW_TSTATE, p) = t;
    stat = ns;
    // A particle on the bed lies at the bed level (the vertical move leaves one that neither
    // deposited nor eroded at the reference height, where a restart would put it in the water).
    if (ns == 3) {
      z = zb;
      prop(ROW_DEPTH, p) = static_cast<float>(eta - z);
    }
    set_layers(s, p, eul, z, eta);
    const int32_t c3 = s.istat(ROW_ICELL3, p);
    // Refreshes the water velocity at the new cell, since the rows still hold that of the old one.
    prop(1, p) = eul.u(c3);
    prop(2, p) = eul.v(c3);
    prop(3, p) = eul.w.empty() ? 0.0f : eul.w(c3);
    s.xyz(1, p) = x;
    s.xyz(2, p) = y;
    s.xyz(3, p) = z;
  }
#pragma omp atomic
  // The loop does not wait at its end, so threads arrive here at different times; the barrier that
  // follows makes the sum complete before it is read.
  not_tracked += lost_walks;
#pragma omp barrier
#pragma omp master
  {
    // One thread gives a single warning for the whole set, and the last barrier holds the others
    // until it is done.
    if (not_tracked >= 1) fverror_mod::fvwarn(gen_string::int2str_s(not_tracked) + " particles could not be tracked.");
  }
#pragma omp barrier
}

// Particle initialisation ------------------------------------------------------------------------

void fvptm_lagrangian_initialise(fvptm_lagrangian& s, const fvptm_eulerian& eul, int32_t vcoord,
                                 std::optional<std::array<int32_t, 2>> range) {
  constexpr std::string_view sub = "fvptm_lagrangian_initialise";
  // Without a range all slots are initialised. Both ends are included, and a range whose end lies
  // before its start does nothing.
  const int32_t first = range ? (*range)[0] : 1, last = range ? (*range)[1] : s.np;
  if (first < 1 || last > s.np) {
    fverror_mod::fverr(sub, "Particle initialisation range is outside allocated bounds. Should not be here! "
                            "Contact RAVLEN support.");
    return;
  }
  bool outside = false;
  const double t = fvglobal_mod::t;
  for (int32_t i = first; i <= last; ++i) {
    int32_t& stat = s.istat(ROW_STAT, i);
    if (stat == -9) continue;
    const double x = s.xyz(1, i), y = s.xyz(2, i);
    // No place can be found for missing coordinates, so the particle is marked lost without a
    // warning, unlike one that lies outside the mesh.
    if (std::isnan(x) || std::isnan(y)) {
      stat = -9;
      continue;
    }
    // A cell set beforehand, as for a point source, is trusted; only 0 starts the search.
    if (s.istat(ROW_ICELL, i) == 0) {
      const int32_t c = find_containing_cell(eul, x, y);
      if (c == 0) {
        stat = -9;
        outside = true;
        continue;
      }
      s.istat(ROW_ICELL, i) = c;
    }
    const int32_t c = s.istat(ROW_ICELL, i), top = (*eul.idx3)(c);
    s.istat(ROW_ICELL3, i) = top;
    const double d = eul.h(top), zb = eul.zb(c), zs = zb + d;
    s.prop(ROW_ZS, i) = static_cast<float>(zs);
    s.prop(ROW_WATER_DEPTH, i) = static_cast<float>(d);
    double z = s.xyz(3, i);
    // Seeds along a line or in a polygon without a vertical distribution arrive with NaN here. The
    // 0 is then read by vcoord: the surface for a depth, the bed for a height or sigma.
    if (std::isnan(z)) z = 0.0;
    // Turns the given level into an elevation. With the bed at -3 and a depth of 4 the surface is
    // at 1: a depth of 0.5 gives 0.5, a sigma of 0.25 gives -2 and a height of 1 gives -2.
    switch (vcoord) {
      case 1:
        z = zs - z;
        break;
      case 2:
        z = std::clamp(z, 0.0, 1.0) * d + zb;
        break;
      case 3:
        z = z + zb;
        break;
      default:
        break;
    }
    // A level above the surface is lowered to it. One at or below the bed is put on the bed, and
    // counts as a bed particle only when the bed model is on.
    if (z > zb) {
      stat = 1;
      z = std::min(z, zs);
    } else {
      z = zb;
      stat = ctrl.bed_on ? 3 : 1;
    }
    s.xyz(3, i) = z;
    s.prop(ROW_DEPTH, i) = static_cast<float>(zs - z);
    // A shallow column overrides the status just chosen. This has to precede set_layers, which
    // chooses the layer rows by status.
    if (d < fvglobal_mod::hwet) stat = 2;
    set_layers(s, i, eul, z, zs);
    // Starts the clocks that motility and decay read as the particle's age.
    s.tpart(ROW_TBIRTH, i) = s.tpart(ROW_TSTATE, i) = t;
    s.tpart(ROW_TDEV, i) = 0.0;
    sample(s, i, eul);
    // A new particle starts with the velocity of the water around it.
    for (int32_t k = 0; k < 3; ++k) s.prop(ROW_UVW + k, i) = s.prop(ROW_UVW_WATER + k, i);
  }
  // Gives one warning for the whole range, however many particles fell outside.
  if (outside) {
    fverror_mod::fvwarn("Particle/s have been seeded outside model domain. Check coordinates in seed particle "
                        "specifications.");
  }
}

}  // namespace fvptm_mod
