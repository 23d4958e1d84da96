// The sediment process models: bed roughness, bed shear, slumping, settling, erosion,
// deposition, consolidation, critical stress and bed load, with the transport formulas they
// share (Soulsby-van Rijn, Bijker, the Rouse integral).
//
// All are stateless, single precision, and write only their result or the bed record they are
// given; rates come back raw, before the bed's load scales, mass shares and depth ramps.
#include <cmath>

#include "foundation/fvglobal_mod.hpp"
#include "sediment/fvsed_mod.hpp"

namespace fvsed_mod {

namespace {

constexpr float two_pi = 6.2831855f;
constexpr float deg_to_rad = 0.01745329238474369f;
// Its square is the 1.1025e-12 written out in dstar, so the two must change together.
constexpr float nu_water = 1.05e-6f;  // kinematic viscosity of the van Rijn formulas [m2 s-1]

// Element p (1-based) of a parameter list; NaN when the list is shorter.
float par(const std::vector<float>& v, size_t p) { return p <= v.size() ? v[p - 1] : nan32; }

// Element e (1-based) of the external results.
float res(const fvsed_bed& b, int32_t e) {
  // Out of range reads as 0, not NaN, so with no external results the models built on them give
  // zero rates. Elements 1 to 8 belong to the column and fraction n holds 7n + 2 to 7n + 8, which
  // is 9 to 15 for fraction 1.
  return e >= 1 && static_cast<size_t>(e) <= b.extres.size() ? b.extres[static_cast<size_t>(e - 1)] : 0.0f;
}

// Null when the layer or the fraction is out of range; the pointer is into the bed's own vector,
// so it must not outlive a resize of the layers.
const fvsed_layer_group_ctrl* layer_group(const fvsed_bed& b, int32_t k, int32_t n) {
  if (k < 1 || static_cast<size_t>(k) > b.layers.size()) return nullptr;
  const auto& g = b.layers[static_cast<size_t>(k - 1)].groups;
  return n >= 1 && static_cast<size_t>(n) <= g.size() ? &g[static_cast<size_t>(n - 1)] : nullptr;
}

// The member pointer picks which of the fraction's lists is read. An absent layer, an absent
// fraction and a short list all come back as the same NaN.
float layer_par(const fvsed_bed& b, int32_t k, int32_t n, std::vector<float> fvsed_layer_group_ctrl::*list, size_t p) {
  const fvsed_layer_group_ctrl* g = layer_group(b, k, n);
  return g ? par(g->*list, p) : nan32;
}

float layer_d(const fvsed_bed& b, int32_t k, float fvsed_bedlayer::*f) {
  return k >= 1 && static_cast<size_t>(k) <= b.layers.size() ? b.layers[static_cast<size_t>(k - 1)].*f : nan32;
}

float vec_at(const std::vector<float>& v, int32_t n) {
  return n >= 1 && static_cast<size_t>(n) <= v.size() ? v[static_cast<size_t>(n - 1)] : nan32;
}

// Bottom-cell values of a column.
struct bottom {
  // h is the water depth, U the speed from u and v, and zb half the bottom cell's thickness, the
  // height above the bed at which that speed is taken to hold.
  float h, u, v, U, zb;
};
bottom bottom_of(const fvsed_cell& c, int32_t i) {
  const int32_t kb = c.bottom(i);
  const float u = c.u(kb), v = c.v(kb);
  return {c.h(kb), u, v, std::sqrt(u * u + v * v), 0.5f * c.dz(kb)};
}

// Log-law depth average of the bottom speed with roughness length z0.
float loglaw_average(const bottom& b, float z0) {
  // The log profile averaged over h, divided by its value at zb. It needs z0 well below zb: with h
  // = 10, z0 = 0.001 and zb = 0.5 the factor is 8.21 / 6.21 = 1.32.
  return b.U * (std::log(b.h / z0) - 1.0f + z0 / b.h) / std::log(b.zb / z0);
}

bool layered(float h) { return fvglobal_mod::is3d && h > fvglobal_mod::h3d; }

// The caller names the speed to test, but the components are divided by the bottom speed. A speed
// at or below eps32, or a NaN, gives the zero vector, and any load laid along it vanishes.
std::array<float, 2> direction(const bottom& b, float tested) {
  if (tested > eps32) return {b.u / b.U, b.v / b.U};
  return {0.0f, 0.0f};
}

// Critical stress of the erosion and bed-load models: given, or a multiple of taucr.
float critical(float p2, float taucr) { return p2 >= 0.0f ? p2 : std::fabs(p2) * taucr; }

// Reads flowdir, which the bed shear models set, so bed shear has to be computed before bed load.
std::array<float, 2> along(const fvsed_bed& b, float mag) { return {mag * b.flowdir[0], mag * b.flowdir[1]}; }

}  // namespace

// Shared steps ----------------------------------------------------------------------------------

float limit_orbital_velocity(float uw, float h) {
  // Linear ramp between the two depth limits: with 0.01 and 0.05, a depth of 0.03 halves uw. Equal
  // limits are allowed, because the two tests then leave no depth for the branch that divides by
  // d2 - d1.
  const float d1 = ctrl.wave_depth_limits[0], d2 = ctrl.wave_depth_limits[1];
  if (h < d1) return 0.0f;
  if (h < d2) return uw * (h - d1) / (d2 - d1);
  return uw;
}

float limit_wave_height(float hs, float h) {
  const float d1 = ctrl.wave_depth_limits[0], d2 = ctrl.wave_depth_limits[1];
  if (h < d1) return 0.0f;
  // The breaking cap comes before the ramp. With hs = 1, h = 0.03, gamma 0.8 and limits 0.01 and
  // 0.05, the cap gives 0.024 and the ramp 0.012.
  float H = std::min(hs, ctrl.wave_gamma * h);
  if (h < d2) H = H * (h - d1) / (d2 - d1);
  return H;
}

float dstar(float d, float rhos) {
  // The divisor is the square of the viscosity 1.05e-6, so the result is dimensionless.
  return d * std::cbrt((rhos / fvglobal_mod::rho0 - 1.0f) * fvglobal_mod::g / 1.1025e-12f);
}

// Falls from 0.3 for the finest grains and levels off at 0.055 for coarse ones; ds = 5 gives
// 0.0429 + 0.0052 = 0.048.
float shields_cr(float ds) { return 0.3f / (1.0f + 1.2f * ds) + 0.055f * (1.0f - std::exp(-0.02f * ds)); }

float integrate_transport_rouse(float h, float z0, float za, float p, int32_t npts) {
  // No profile is integrated when the reference height is within about a tenth of the surface, and
  // fewer than two points would divide by zero below.
  if (1.1f * za > h || npts < 2) return 0.0f;
  // The points are evenly spaced in log10(z), which crowds them near the bed where the
  // concentration changes fastest. The factor 0.99999 stops the last point just short of the
  // surface, so h - z stays positive in the power.
  const float x1 = std::log10(za / h), dx = -x1 * 0.99999f / static_cast<float>(npts - 1);
  const float kappa = fvglobal_mod::kappa;
  float sum = 0.0f, zprev = 0.0f, fprev = 0.0f;
  for (int32_t m = 1; m <= npts; ++m) {
    const float z = h * std::pow(10.0f, x1 + static_cast<float>(m - 1) * dx);
    // Concentration relative to its value at za, where it is 1. Multiplied by the velocity over
    // the friction velocity and summed by trapezoids, it leaves a length that callers scale by
    // concentration and friction velocity.
    const float c = std::pow((za / z) * (h - z) / (h - za), p);
    const float f = c * std::log(z / z0) / kappa;
    if (m > 1) sum += 0.5f * (f + fprev) * (z - zprev);
    zprev = z;
    fprev = f;
  }
  return sum;
}

void do_soulsby_vanrijn(const fvsed_bed& bed, const fvsed_group_ctrl& g, const fvsed_cell& cell, int32_t i,
                        float* qb, float* qs, float* qt) {
  const bottom b = bottom_of(cell, i);
  const float g0 = fvglobal_mod::g, kappa = fvglobal_mod::kappa;
  const float d50 = g.d50, rhos = g.rhos, s = rhos / fvglobal_mod::rho0;
  // The roughness model must have set ksa first: z0 is the usual thirtieth of the roughness
  // height.
  const float z0 = bed.ksa / 30.0f;
  const float U = loglaw_average(b, z0);
  float phi = 0.0f;
  if (b.U > 0.001f) {
    // The angle serves only for the bed slope along the flow; in still water it stays 0, as the
    // direction has no meaning there.
    phi = std::atan2(b.v, b.u);
    if (phi < 0.0f) phi += two_pi;
  }
  const float Uw = limit_orbital_velocity(cell.wave(4, i), b.h);
  const float lg = kappa / (std::log(b.h / z0) - 1.0f);
  // Drag coefficient of the log profile; the floor keeps the division by cd in ue finite.
  const float cd = std::max(eps32, lg * lg);
  const float ds = dstar(d50, rhos), thcr = shields_cr(ds);
  // The threshold velocity is defined for grains from 0.1 mm up to, but not including, 10 mm.
  // Outside that range it is NaN, and the NaN passes through X into the loads.
  const float ucr = d50 >= 0.0001f && d50 < 0.01f
                        ? 7.0f * std::pow(b.h / d50, 1.0f / 7.0f) * std::sqrt(g0 * (s - 1.0f) * d50 * thcr)
                        : nan32;
  // Component of the bed gradient along the flow. A positive value lowers the load through the
  // last factor of X, a negative one raises it.
  const float beta = cell.gradzb(1, i) * std::cos(phi) + cell.gradzb(2, i) * std::sin(phi);
  const float denom = std::pow((s - 1.0f) * g0 * d50, 1.2f);
  const float asb = 0.005f * b.h * std::pow(d50 / b.h, 1.2f) / denom;
  const float ass = 0.012f * d50 * std::pow(ds, -0.6f) / denom;
  const float ue = std::sqrt(U * U + (0.018f / cd) * (b.U * b.U + 0.5f * Uw * Uw));
  // A NaN critical velocity must not select the zero branch.
  const float X = ue - ucr < eps32 ? 0.0f : U * std::pow(ue - ucr, 2.4f) * (1.0f - 1.6f * std::tan(beta));
  // The factor 1000 turns kilograms into grams. The three loads share X and differ only in the
  // coefficient, so the total is exactly the bed-load and suspended parts together.
  if (qb) *qb = 1000.0f * rhos * asb * X;
  if (qs) *qs = 1000.0f * rhos * ass * X;
  if (qt) *qt = 1000.0f * rhos * (asb + ass) * X;
}

void do_bijker(const fvsed_bed& bed, const fvsed_group_ctrl& g, const fvsed_cell& cell, int32_t i, int32_t k,
               int32_t n, float* qb, float* qs, float* qt) {
  // The requested output decides whose parameters apply: asking for qb or qt reads the bed-load
  // list, asking for qs alone the erosion list. Both lists must therefore hold the four values in
  // the same order.
  const auto list = qb || qt ? &fvsed_layer_group_ctrl::bedload_pars : &fvsed_layer_group_ctrl::erosion_pars;
  const float p1 = layer_par(bed, k, n, list, 1), p2 = layer_par(bed, k, n, list, 2),
              p3 = layer_par(bed, k, n, list, 3), p4 = layer_par(bed, k, n, list, 4);
  const float rho0 = fvglobal_mod::rho0, g0 = fvglobal_mod::g, kappa = fvglobal_mod::kappa;
  const bottom b = bottom_of(cell, i);
  const float h = b.h, H = limit_wave_height(cell.wave(1, i), h);
  const float usc = std::sqrt(bed.tauc / rho0), uscw = std::sqrt(bed.taumax / rho0);
  const float C = 18.0f * std::log10(12.0f * h / bed.ksa);
  const float C1 = 18.0f * std::log10(12.0f * h / layer_d(bed, k, &fvsed_bedlayer::d90));
  // Ripple factor: the Chezy value of the actual roughness against that of the d90 grains. It is
  // the share of the stress that works on the grains in Y below.
  const float mu = std::pow(C / C1, 1.5f);
  // The coefficient runs linearly from p3 at H/h = p4 to p1 at H/h = p2 and is held outside. With
  // p1 = 2, p2 = 0.6, p3 = 5 and p4 = 0.05, H/h = 0.325 gives r = 0.5 and bc = 3.5.
  const float r = std::min(1.0f, std::max(0.0f, (H / h - p4) / (p2 - p4)));
  const float bc = p3 + r * (p1 - p3);
  // The stress floor avoids a division by zero on a still bed. For grains denser than water Y is
  // negative, and the bound of -50 leaves a load that is practically nil.
  float Y = -0.27f * (g.rhos - rho0) * g0 * g.d50 / (mu * std::max(1.0e-5f, bed.taumax));
  Y = std::max(std::min(Y, 100.0f), -50.0f);
  const float q_b = 1000.0f * g.rhos * bc * g.d50 * usc * std::exp(Y);
  float q_s = 0.0f;
  if ((qs || qt) && h > 1.1f * bed.ksa) {
    const double A = static_cast<double>(bed.ksa) / h;
    // Rouse number. Without stress it is infinite, or NaN when the settling velocity is zero too;
    // both fail the test below, so the integrals stay 0 and no load is suspended.
    const double Z = static_cast<double>(vec_at(bed.wsbed, n)) / (static_cast<double>(kappa) * uscw);
    double i1 = 0.0, i2 = 0.0;
    if (Z < 50.0) {
      // The profile 0.216 A^(Z-1) / (1-A)^Z ((1-y)/y)^Z as one power of a ratio that is at most 1
      // on the grid (y >= A): apart, a smooth bed in deep water (A = ks/h below 1e-6) under a
      // weak stress (Z near 50) took the first factor to 0 and the last to infinity, a NaN load.
      const double x1 = std::log10(A);
      double yp = 0.0, fp = 0.0;
      for (int m = 1; m <= 20; ++m) {
        // Twenty points evenly spaced in log10(y), from A to just under 1, so that 1 - y never
        // reaches zero.
        const double y = std::pow(10.0, x1 - (m - 1) * x1 * 0.99999 / 19.0);
        const double f = 0.216 / A * std::pow(A * (1.0 - y) / ((1.0 - A) * y), Z);
        if (m > 1) {
          i1 += 0.5 * (f + fp) * (y - yp);
          i2 += 0.5 * (f * std::log(y) + fp * std::log(yp)) * (y - yp);
        }
        yp = y;
        fp = f;
      }
    }
    // The logarithm splits into ln(33 / A) + ln(y), which is why one pass over the grid gathers
    // both integrals: i1 of the concentration, i2 of the concentration times ln(y).
    q_s = static_cast<float>(1.83 * q_b * (i1 * std::log(33.0 / A) + i2));
  }
  if (qb) *qb = q_b;
  if (qs) *qs = q_s;
  if (qt) *qt = q_b + q_s;
}

// Bed roughness, shear and slumping -------------------------------------------------------------

void do_bedrough_ks(fvsed_bed& b, const fvsed_cell&, groups_t, int32_t, int32_t) {
  b.ksc = par(b.bedrough_pars, 1);
  b.ksw = par(b.bedrough_pars, 2);
  b.ksa = b.ksc;
}

void do_bedrough_vanrijn04(fvsed_bed& b, const fvsed_cell&, groups_t, int32_t, int32_t) {
  // These are external results, so the external model has to run for this column first. Besides
  // the roughness heights this overwrites za, the reference height that the material block
  // supplied and the erosion formulas read.
  b.ksc = res(b, 1);
  b.ksw = res(b, 2);
  b.ksa = res(b, 3);
  b.za = res(b, 4);
}

void do_bedrough_d50(fvsed_bed& b, const fvsed_cell&, groups_t, int32_t, int32_t k) {
  b.ksc = par(b.bedrough_pars, 1) * layer_d(b, k, &fvsed_bedlayer::d50);
  // The second parameter multiplies ksc, not d50: with parameters 2.5 and 2 and d50 = 0.0002, ksc
  // is 0.0005 and ksw 0.001.
  b.ksw = par(b.bedrough_pars, 2) * b.ksc;
  b.ksa = b.ksc;
}

void do_bedshear_default(fvsed_bed& bed, const fvsed_cell& cell, groups_t, int32_t i) {
  constexpr float kap = 0.41f, nu = 1.05e-6f;
  const float rho0 = fvglobal_mod::rho0;
  const int32_t kb = cell.bottom(i);
  const float h = cell.h(kb), u = cell.u(kb), v = cell.v(kb);
  const float dirw = cell.wave(3, i), tb = cell.wave(5, i);
  const float ub = limit_orbital_velocity(cell.wave(4, i), h);
  // The speed is taken as the mean over this height: the whole depth in shallow water, otherwise
  // the bottom cell. The floor of ksc / 10 on the next line keeps 11 z / ksc at 1.1 or more, so
  // its logarithm is positive.
  float z = h < fvglobal_mod::h3d ? h : cell.dz(kb);
  z = std::max(z, bed.ksc / 10.0f);
  // A NaN velocity counts as still water and gives no current stress.
  const float U = std::isnan(u) || std::isnan(v) ? 0.0f : std::sqrt(u * u + v * v);
  float tauc = 0.0f;
  if (U > 0.001f) {
    const float us_r = kap * U / std::max(std::log(11.0f * z / bed.ksc), eps32);
    float us = us_r;
    for (int it = 0; it < 10; ++it) {
      // Smooth-bed law, in which the friction velocity stands on both sides. It is iterated from
      // the rough-bed value until it changes by less than 0.1 %, at most ten times; the floor
      // keeps the next logarithm's argument positive.
      const float us_new = kap * U / std::log(10.0f * z * us / nu);
      const float change = std::fabs(us_new - us) / us;
      us = std::max(us_new, eps32);
      if (change < 0.001f) break;
    }
    // The rougher of the two regimes governs, so the larger friction velocity is kept.
    const float usm = std::max(us_r, us);
    tauc = rho0 * usm * usm;
  }
  float tw = 0.0f, phi = 0.0f;
  // Very shallow water, weak orbital motion and very short periods count as no waves, which also
  // keeps A above zero for the divisions that follow.
  if (!(h < 0.1f || ub < 0.001f || tb < 0.01f)) {
    const float A = ub * tb / two_pi;
    const float re = ub * A / nu;
    const float fs = 0.035f * std::pow(re, -0.16f);
    const float fr = std::exp(5.21f * std::pow(bed.ksw / A, 0.194f) - 5.98f);
    // The larger of the smooth and rough friction factors applies. With ub = 1, A = 1 and ksw =
    // 0.01 they are 0.0039 and 0.0213, so the rough one sets the stress.
    tw = 0.5f * rho0 * std::max(fs, fr) * ub * ub;
    phi = dirw * 3.1415927f / 180.0f - std::atan2(v, u);
  }
  // Waves raise the mean stress above the current's own: equal stresses give 1 + 1.2 * 0.5^3.2 =
  // 1.13 times tauc. Without current it stays 0, and eps32 prevents 0 / 0 when both are zero.
  const float taum = tauc * (1.0f + 1.2f * std::pow(tw / (tauc + tw + eps32), 3.2f));
  bed.tauc = tauc;
  // Stored as the root mean square of the wave cycle, the peak over the square root of 2. taucw
  // below uses the same measure, while taumax adds the peak to the mean stress as vectors at the
  // angle phi.
  bed.tauw = 0.70710677f * tw;
  bed.taum = taum;
  bed.taucw = std::sqrt(taum * taum + 0.5f * tw * tw);
  const float a = taum + tw * std::cos(phi), c = tw * std::sin(phi);
  bed.taumax = std::sqrt(a * a + c * c);
  // Without waves the mixing falls back to nu_molecular, which marks a bed with no concentration
  // profile.
  bed.epsw = std::max(0.016f * ub * std::max(bed.ksc, bed.ksw), nu_molecular);
  bed.flowdir = U > eps32 ? std::array<float, 2>{u / U, v / U} : std::array<float, 2>{0.0f, 0.0f};
}

void do_bedshear_vanrijn04(fvsed_bed& bed, const fvsed_cell& cell, groups_t, int32_t i) {
  // The stresses are external results, so that model must have run for the column; only the
  // direction comes from the bottom cell's velocity.
  bed.tauc = res(bed, 5);
  bed.tauw = res(bed, 6);
  bed.taum = res(bed, 7);
  bed.taucw = res(bed, 7);
  bed.taumax = res(bed, 5) + res(bed, 6);
  bed.epsw = res(bed, 8);
  const bottom b = bottom_of(cell, i);
  bed.flowdir = direction(b, b.U);
}

void do_bedshear_bijker(fvsed_bed& bed, const fvsed_cell& cell, groups_t, int32_t i) {
  const float g0 = fvglobal_mod::g, rho0 = fvglobal_mod::rho0;
  const bottom b = bottom_of(cell, i);
  // In layered water the bottom cell's speed must first be turned into a depth mean, because the
  // Chezy friction below is meant for one.
  const float U = layered(b.h) ? loglaw_average(b, bed.ksc / 30.0f) : b.U;
  const float uw = limit_orbital_velocity(cell.wave(4, i), b.h), tb = cell.wave(5, i);
  const float C = 18.0f * std::log10(12.0f * b.h / bed.ksc);
  const float fc = 8.0f * g0 / (C * C);
  const float a0 = tb * uw / two_pi;
  // An orbital excursion of 1 mm or less gets no wave friction, which also keeps zero out of the
  // negative power.
  const float fw = a0 > 0.001f ? std::exp(5.2f * std::pow(a0 / bed.ksw, -0.19f) - 6.0f) : 0.0f;
  // Waves do not enhance the mean stress in this model, so taum equals tauc; they enter only
  // through taucw and taumax, the latter a plain sum whatever the angle.
  bed.tauc = bed.taum = 0.125f * rho0 * fc * U * U;
  bed.tauw = 0.25f * rho0 * fw * uw * uw;
  bed.taucw = std::sqrt(bed.tauc * bed.tauc + 0.5f * bed.tauw * bed.tauw);
  bed.taumax = bed.tauc + bed.tauw;
  bed.flowdir = direction(b, U);
}

void do_bedslump_none(fvsed_bed& b) { b.slump_lims = {9.99e9f, 9.99e9f}; }

void do_bedslump_simple(fvsed_bed& b) { b.slump_lims = {par(b.bedslump_pars, 1), par(b.bedslump_pars, 2)}; }

// Settling -------------------------------------------------------------------------------------

void do_settling_none(const fvsed_group_ctrl&, const fvsed_bed&, const fvsed_cell&, int32_t, int32_t, float& ws) {
  ws = 0.0f;
}

void do_settling_constant(const fvsed_group_ctrl& g, const fvsed_bed&, const fvsed_cell&, int32_t, int32_t,
                          float& ws) {
  ws = par(g.settling_pars, 1);
}

namespace {
// Flocculation settling with the total concentration C of the cell.
float floc(const fvsed_group_ctrl& g, float C, float S) {
  const float p1 = par(g.settling_pars, 1), p2 = par(g.settling_pars, 2), p3 = par(g.settling_pars, 3),
              p4 = par(g.settling_pars, 4), p5 = par(g.settling_pars, 5), p6 = par(g.settling_pars, 6);
  float F = 1.0f;
  // The cap is tested first, then the threshold. With p2 = 100, p3 = 1 and p6 = 1000, C = 50 gives
  // F = 1, C = 300 gives 3 and C = 5000 stays at 10.
  if (C > p6) {
    F = std::pow(p6 / p2, p3);
  } else if (C > p2) {
    F = std::pow(C / p2, p3);
  }
  // Salinity factor: 1 - p4 in fresh water, and with a negative p5 it approaches 1 as the salinity
  // grows.
  return p1 * F * (1.0f - p4 * std::exp(p5 * S));
}
float total_conc(const fvsed_cell& cell, int32_t j) {
  float C = 0.0f;
  // Every fraction counts, as flocs form from all the sediment in the cell and not only from the
  // fraction being settled.
  for (int32_t m = 1; m <= cell.nsed; ++m) C += cell.conc(m, j);
  return C;
}
}  // namespace

void do_settling_floc(const fvsed_group_ctrl& g, const fvsed_bed&, const fvsed_cell& cell, int32_t j, int32_t,
                      float& ws) {
  ws = floc(g, total_conc(cell, j), cell.sal(j));
}

void do_settling_floc_hind(const fvsed_group_ctrl& g, const fvsed_bed&, const fvsed_cell& cell, int32_t j, int32_t,
                           float& ws) {
  const float C = total_conc(cell, j);
  // Parameter 6 serves twice: it ends the flocculation growth and is the concentration at which
  // settling is fully hindered. The min holds the base at zero beyond it, where a negative base
  // would give NaN.
  ws = floc(g, C, cell.sal(j)) *
       std::pow(1.0f - std::min(1.0f, C / par(g.settling_pars, 6)), par(g.settling_pars, 7));
}

void do_settling_vanrijn04(const fvsed_group_ctrl&, const fvsed_bed& b, const fvsed_cell&, int32_t, int32_t n,
                           float& ws) {
  ws = res(b, 7 * n + 6);
}

void do_settling_vanrijn84(const fvsed_group_ctrl& g, const fvsed_bed&, const fvsed_cell&, int32_t, int32_t,
                           float& ws) {
  const float d = g.d50, ds = dstar(d, g.rhos), X = ds * ds * ds;
  // X is ds cubed. The branches are the laminar law, a transition and the coarse-grain law, where
  // ds^1.5 is the square root of X. They do not meet exactly at the limits, so ws steps slightly
  // there.
  if (X <= 16.187f) {
    ws = nu_water * X / (18.0f * d);
  } else if (X <= 16187.0f) {
    ws = (1.05e-5f / d) * (std::sqrt(1.0f + 0.01f * X) - 1.0f);
  } else {
    ws = 1.155e-6f * std::pow(ds, 1.5f) / d;
  }
}

// Erosion --------------------------------------------------------------------------------------

void do_erosion_none(const fvsed_bed&, const fvsed_group_ctrl&, const fvsed_cell&, int32_t, int32_t, int32_t,
                     float& E) {
  E = 0.0f;
}

void do_erosion_mehta(const fvsed_bed& b, const fvsed_group_ctrl&, const fvsed_cell&, int32_t, int32_t k, int32_t n,
                      float& E) {
  const auto L = &fvsed_layer_group_ctrl::erosion_pars;
  const float tc = critical(layer_par(b, k, n, L, 2), vec_at(b.taucr, n));
  // With rate 0.1, threshold 0.2, stress 0.5 and exponent 1 this gives 0.1 * 1.5 = 0.15. A NaN
  // threshold erodes nothing, since max(0, NaN) in this argument order returns 0.
  E = layer_par(b, k, n, L, 1) * std::pow(std::max(0.0f, b.taucw / tc - 1.0f), layer_par(b, k, n, L, 3));
}

void do_erosion_vanrijn04(const fvsed_bed& b, const fvsed_group_ctrl&, const fvsed_cell&, int32_t, int32_t,
                          int32_t n, float& E) {
  E = res(b, 7 * n + 8);
}

void do_erosion_vanrijn84(const fvsed_bed& b, const fvsed_group_ctrl& g, const fvsed_cell&, int32_t, int32_t k,
                          int32_t n, float& E) {
  const auto L = &fvsed_layer_group_ctrl::erosion_pars;
  const float tc = critical(layer_par(b, k, n, L, 2), vec_at(b.taucr, n));
  const float T = std::max(0.0f, (b.taucw - tc) / tc);
  // Volume concentration at height za, capped at 0.6. Density and the factor 1000 make it grams
  // per cubic metre, and the settling velocity turns it into the upward flux that would balance
  // settling.
  const float ca = std::min(0.6f, layer_par(b, k, n, L, 1) * g.d50 * std::pow(T, 1.5f) /
                                      (b.za * std::pow(dstar(g.d50, g.rhos), 0.3f)));
  E = ca * g.rhos * 1000.0f * vec_at(b.wsbed, n);
}

namespace {
// Pickup that carries the suspended load qs in a Rouse profile above the reference height.
float pickup_of_load(const fvsed_bed& b, const fvsed_cell& cell, int32_t i, int32_t n, float qs) {
  const float us = std::max(eps32, std::sqrt(b.taucw / fvglobal_mod::rho0));
  const float ws = vec_at(b.wsbed, n);
  const float P = ws / (fvglobal_mod::kappa * us);
  const float I = integrate_transport_rouse(cell.h(cell.bottom(i)), b.ksa / 30.0f, b.za, P, 20);
  // The load is concentration times us times I, so qs / (us * I) is the concentration at za, and
  // ws times that is the pickup that holds the load in equilibrium.
  return ws * qs / std::max(eps32, us * I);
}
}  // namespace

void do_erosion_soulsby_vanrijn(const fvsed_bed& b, const fvsed_group_ctrl& g, const fvsed_cell& cell, int32_t i,
                                int32_t, int32_t n, float& E) {
  float qs = 0.0f;
  do_soulsby_vanrijn(b, g, cell, i, nullptr, &qs, nullptr);
  E = pickup_of_load(b, cell, i, n, qs);
}

void do_erosion_bijker(const fvsed_bed& b, const fvsed_group_ctrl& g, const fvsed_cell& cell, int32_t i, int32_t k,
                       int32_t n, float& E) {
  float qs = 0.0f;
  // Asking for qs alone makes do_bijker read the erosion parameters.
  do_bijker(b, g, cell, i, k, n, nullptr, &qs, nullptr);
  E = pickup_of_load(b, cell, i, n, qs);
}

// Deposition, consolidation, critical stress ----------------------------------------------------

void do_deposition_none(const fvsed_bed&, const fvsed_group_ctrl&, const fvsed_cell&, int32_t, int32_t, float& f) {
  f = 0.0f;
}

void do_deposition_ws0(const fvsed_bed&, const fvsed_group_ctrl&, const fvsed_cell&, int32_t, int32_t, float& f) {
  f = 1.0f;
}

void do_deposition_krone(const fvsed_bed& b, const fvsed_group_ctrl&, const fvsed_cell&, int32_t, int32_t n,
                         float& f) {
  const float td = n >= 1 && static_cast<size_t>(n) <= b.groups.size()
                       ? par(b.groups[static_cast<size_t>(n - 1)].deposition_pars, 1)
                       : nan32;
  // Falls linearly from 1 in still water to 0 at the threshold: taucw = 0.04 with td = 0.1 gives
  // 0.6. The NaN test must come first, because max(1.0e-4, NaN) would return the floor and all but
  // stop deposition.
  f = std::isnan(td) ? 1.0f : std::max(0.0f, 1.0f - b.taucw / std::max(1.0e-4f, td));
}

void do_consolidation_none(const fvsed_bed&, const fvsed_group_ctrl&, const fvsed_cell&, int32_t, int32_t, int32_t,
                           float& r) {
  r = 0.0f;
}

void do_consolidation_constant(const fvsed_bed& b, const fvsed_group_ctrl&, const fvsed_cell&, int32_t, int32_t k,
                               int32_t n, float& r) {
  r = layer_par(b, k, n, &fvsed_layer_group_ctrl::consolidation_pars, 1);
}

void do_consolidation_firstorder(const fvsed_bed& b, const fvsed_group_ctrl&, const fvsed_cell&, int32_t, int32_t k,
                                 int32_t n, float& r) {
  const float m = k >= 1 && static_cast<size_t>(k) <= b.layers.size()
                      ? vec_at(b.layers[static_cast<size_t>(k - 1)].mass, n)
                      : 0.0f;
  // The parameter is a time scale in days: 8.64 kg m-2 over 1 day gives 0.1 g m-2 s-1. The floor
  // of 0.01 s covers a zero or negative time.
  r = 1000.0f * m / std::max(0.01f, 86400.0f * layer_par(b, k, n, &fvsed_layer_group_ctrl::consolidation_pars, 1));
}

void do_criticalstress_none(const fvsed_bed&, const fvsed_group_ctrl&, const fvsed_cell&, int32_t, int32_t, int32_t,
                            float& t) {
  // NaN, not zero, so that a model scaling its threshold from taucr cannot mistake it for a bed
  // that moves at any stress.
  t = nan32;
}

void do_criticalstress_constant(const fvsed_bed& b, const fvsed_group_ctrl&, const fvsed_cell&, int32_t, int32_t k,
                                int32_t n, float& t) {
  t = layer_par(b, k, n, &fvsed_layer_group_ctrl::critical_stress_pars, 1);
}

void do_criticalstress_soulsby(const fvsed_bed& b, const fvsed_group_ctrl& g, const fvsed_cell&, int32_t, int32_t k,
                               int32_t, float& t) {
  // The layer's median grain is used, not the fraction's, so fractions of equal density share one
  // threshold.
  const float d = layer_d(b, k, &fvsed_bedlayer::d50);
  t = shields_cr(dstar(d, g.rhos)) * (g.rhos - fvglobal_mod::rho0) * fvglobal_mod::g * d;
}

void do_criticalstress_soulsby_egiazaroff(const fvsed_bed& b, const fvsed_group_ctrl& g, const fvsed_cell& c,
                                          int32_t i, int32_t k, int32_t n, float& t) {
  constexpr float ln19 = 2.944438934326172f;
  float t50 = 0.0f;
  do_criticalstress_soulsby(b, g, c, i, k, n, t50);
  const float r = g.d50 / layer_d(b, k, &fvsed_bedlayer::d50);
  // Hiding and exposure: r = 1 leaves t50 unchanged, r = 0.5 gives 0.86 of it and r = 2 gives
  // 1.31. The factor grows without bound as r falls towards 1/19.
  const float f = ln19 / std::log(19.0f * r);
  t = t50 * r * f * f;
}

// Bed load -------------------------------------------------------------------------------------

void do_bedload_none(const fvsed_bed&, const fvsed_group_ctrl&, const fvsed_cell&, int32_t, int32_t, int32_t,
                     std::array<float, 2>& q) {
  q = {0.0f, 0.0f};
}

namespace {
// Meyer-Peter and Mueller magnitude on the mean stress; the Shields numbers come back as well.
float mpm(const fvsed_bed& b, const fvsed_group_ctrl& g, int32_t k, int32_t n, float& theta, float& theta_c) {
  const auto L = &fvsed_layer_group_ctrl::bedload_pars;
  const float rho0 = fvglobal_mod::rho0, g0 = fvglobal_mod::g;
  const float delta = (g.rhos - rho0) * g0 * g.d50;
  theta = b.taum / delta;
  const float p2 = layer_par(b, k, n, L, 2);
  // Unlike in critical(), a non-negative p2 is already a Shields number; only the multiple of
  // taucr is a stress and needs dividing by delta.
  theta_c = p2 >= 0.0f ? p2 : std::fabs(p2) * vec_at(b.taucr, n) / delta;
  // Written as a negation so that a NaN on either side also gives no load.
  if (!(theta > theta_c)) return 0.0f;
  return 1000.0f * g.rhos * layer_par(b, k, n, L, 1) * std::pow(theta - theta_c, layer_par(b, k, n, L, 3)) *
         std::sqrt((g.rhos / rho0 - 1.0f) * g0 * g.d50 * g.d50 * g.d50);
}
std::array<float, 2> external_vector(const fvsed_bed& b, int32_t e_mag, int32_t e_dir) {
  const float mag = 1000.0f * res(b, e_mag), a = res(b, e_dir) * deg_to_rad;
  return {mag * std::cos(a), mag * std::sin(a)};
}
}  // namespace

void do_bedload_mpm(const fvsed_bed& b, const fvsed_group_ctrl& g, const fvsed_cell&, int32_t, int32_t k, int32_t n,
                    std::array<float, 2>& q) {
  float th = 0.0f, thc = 0.0f;
  q = along(b, mpm(b, g, k, n, th, thc));
}

void do_bedload_vanrijn04(const fvsed_bed& b, const fvsed_group_ctrl&, const fvsed_cell&, int32_t, int32_t, int32_t n,
                          std::array<float, 2>& q) {
  // Magnitude and direction of the bed load alone, elements 11 and 12 for fraction 1; the
  // total-load variant reads the pair before it, 9 and 10.
  q = external_vector(b, 7 * n + 4, 7 * n + 5);
}

void do_bedload_vanrijn04_total(const fvsed_bed& b, const fvsed_group_ctrl&, const fvsed_cell&, int32_t, int32_t,
                                int32_t n, std::array<float, 2>& q) {
  q = external_vector(b, 7 * n + 2, 7 * n + 3);
}

void do_bedload_mpm_shimizu(const fvsed_bed& b, const fvsed_group_ctrl& g, const fvsed_cell& cell, int32_t i,
                            int32_t k, int32_t n, std::array<float, 2>& q) {
  float th = 0.0f, thc = 0.0f;
  const float qb = mpm(b, g, k, n, th, thc);
  q = {0.0f, 0.0f};
  if (!(th > thc && th > eps32)) return;
  const bottom bt = bottom_of(cell, i);
  const float phi = std::atan2(bt.v, bt.u);
  // Bed gradient across the flow, positive when the bed rises to the left. It makes a negative,
  // which turns the load to the right and so downslope.
  const float sn = std::cos(phi) * cell.gradzb(2, i) - std::sin(phi) * cell.gradzb(1, i);
  const float a = -std::sqrt(thc / (0.288f * th)) * sn;
  // Adding a times the perpendicular lengthens a unit direction by sqrt(1 + a * a); dividing by it
  // turns the load without changing its size.
  const float dx = b.flowdir[0], dy = b.flowdir[1], f = qb / std::sqrt(1.0f + a * a);
  q = {f * (dx - a * dy), f * (dy + a * dx)};
}

void do_bedload_soulsby_vanrijn(const fvsed_bed& b, const fvsed_group_ctrl& g, const fvsed_cell& cell, int32_t i,
                                int32_t, int32_t, std::array<float, 2>& q) {
  float qb = 0.0f;
  do_soulsby_vanrijn(b, g, cell, i, &qb, nullptr, nullptr);
  q = along(b, qb);
}

void do_bedload_soulsby_vanrijn_total(const fvsed_bed& b, const fvsed_group_ctrl& g, const fvsed_cell& cell,
                                      int32_t i, int32_t, int32_t, std::array<float, 2>& q) {
  float qt = 0.0f;
  do_soulsby_vanrijn(b, g, cell, i, nullptr, nullptr, &qt);
  q = along(b, qt);
}

void do_bedload_bijker(const fvsed_bed& b, const fvsed_group_ctrl& g, const fvsed_cell& cell, int32_t i, int32_t k,
                       int32_t n, std::array<float, 2>& q) {
  float qb = 0.0f;
  do_bijker(b, g, cell, i, k, n, &qb, nullptr, nullptr);
  q = along(b, qb);
}

void do_bedload_bijker_total(const fvsed_bed& b, const fvsed_group_ctrl& g, const fvsed_cell& cell, int32_t i,
                             int32_t k, int32_t n, std::array<float, 2>& q) {
  float qt = 0.0f;
  do_bijker(b, g, cell, i, k, n, nullptr, nullptr, &qt);
  q = along(b, qt);
}

void do_bedload_wilcock_crowe(const fvsed_bed& b, const fvsed_group_ctrl& g, const fvsed_cell&, int32_t, int32_t k,
                              int32_t, std::array<float, 2>& q) {
  const float rho0 = fvglobal_mod::rho0, g0 = fvglobal_mod::g;
  const float dsm = layer_d(b, k, &fvsed_bedlayer::dm), r = g.d50 / dsm;
  const float bexp = 0.67f / (1.0f + std::exp(1.5f - r));
  const float taurm = 0.021f * (g.rhos - rho0) * g0 * dsm;
  const float phi = (b.tauc / taurm) * std::pow(r, -bexp);
  // The two branches meet at phi = 1.35, where both give about 0.019. The split also keeps the
  // base of the second power positive, and no current gives phi = 0 and no load.
  const float W = phi < 1.35f ? 0.002f * std::pow(phi, 7.5f) : 14.0f * std::pow(1.0f - 0.894f / std::sqrt(phi), 4.5f);
  const float us = std::sqrt(b.tauc / rho0);
  q = along(b, 1000.0f * g.rhos * W * us * us * us / ((g.rhos / rho0 - 1.0f) * g0));
}

}  // namespace fvsed_mod
