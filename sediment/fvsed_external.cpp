// The external van Rijn (2004) transport model: per column, roughness, effective bed shear,
// reference level and concentration, a concentration profile per fraction, suspended and
// intra-wave bed load, and the settling velocity and pickup of every fraction.  The other
// VANRIJN04 models only copy values out of the column's external results.
//
// Single precision throughout; fixed work arrays, nothing allocated per call.
#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/fvglobal_mod.hpp"
#include "sediment/fvsed_mod.hpp"

namespace fvsed_mod {

namespace {

constexpr float pi = 3.1415927f;
constexpr float two_pi = 6.2831855f;
constexpr float rad_to_deg = 57.2957763671875f;
constexpr float rhos = 2650.0f;
constexpr float d_clay = 8e-6f, d_silt = 3.2e-5f, d_sand = 6.2e-5f, d_gravel = 0.002f;
constexpr float kappa = 0.4f;
constexpr float tan_repose = 0.6f;
// The last level index, 49, is also written out in the exponent that spaces the levels in run(),
// so the two must change together.
constexpr int32_t nz = 50;
// Sizes every per-fraction array. vanrijn04 clamps N to it and do_external_vanrijn04 caps the
// group count with it, so loops up to N stay inside the arrays.
constexpr int32_t maxfrac = 100;
constexpr float ln19 = 2.944439f;

// Argument order matters: std::max(lo, x) returns lo when x is NaN because the comparison fails,
// so a NaN input comes out as lo. std::clamp would pass the NaN on.
float clamp(float x, float lo, float hi) { return std::min(hi, std::max(lo, x)); }

// The working variables of one column's computation.
struct vr04 {
  // inputs
  float h, U, H, T, th, d10, d50, d90, temp, sal, sa, sx;
  // Decoded from float codes in vanrijn04: an undertow code of 9 and a dune code up to 1 switch
  // them on.
  bool undertow, dune;
  int32_t N;
  // Multipliers by index: 0 settling velocity, 1 critical stress, 2 current efficiency, 3 wave
  // efficiency, 4 asymmetry velocity, 5 streaming.
  std::array<float, 6> fac;
  // d and p are inputs, except that run() fills the first entry for a single fraction. dp is d
  // floored at half of d_silt and feeds only ws and dstk; the concentration and load formulas use
  // d itself.
  std::array<float, maxfrac> d{}, p{}, dp{}, ws{}, dstk{}, xi{};
  // fluid and sediment
  float rhow = 0, nu = 0, delta = 0, ws50 = 0, dst50 = 0, dmean = 0, fsilt = 0, fch = 0;
  float g = fvglobal_mod::g;

  // Settling velocity of diameter x; the Stokes range includes its upper end for d50 only.
  float wset(float x, bool stokes_inclusive) const {
    // The three ranges meet at 93 and 1000 micrometres. delta and nu must be set first, so init()
    // computes them before its first call.
    const float x1 = 1.5f * d_sand;
    if (x < x1 || (stokes_inclusive && x <= 9.3e-5f)) return delta * g * x * x / (18.0f * nu);
    if (x < 0.5f * d_gravel) return (10.0f * nu / x) * (std::sqrt(1.0f + 0.01f * delta * g * x * x * x / (nu * nu)) - 1.0f);
    return 1.1f * std::sqrt(delta * g * x);
  }

  // Share-weighted diameter at cumulative share x; d(1) when no pair of fractions brackets it.
  float at_share(float x) const {
    // Counting starts at p[0], so a share below the first fraction's falls through to d[0].
    // Diameters are expected in ascending order. With shares 0.2, 0.5, 0.3 and d of 100, 200, 400
    // micrometres, x = 0.5 lies between 0.2 and 0.7 and gives 100 + 0.3 / 0.5 * 100 = 160.
    float F = p[0];
    for (int32_t k = 0; k + 1 < N; ++k) {
      const float Fn = F + p[k + 1];
      if (F <= x && x <= Fn) return d[k] + (x - F) / (Fn - F) * (d[k + 1] - d[k]);
      F = Fn;
    }
    return d[0];
  }

  // Replaces the d10, d50 and d90 passed in by values from the fractions. It has to run before
  // init(), which derives ws50 and dst50 from d50.
  void calc() {
    dmean = 0.0f;
    for (int32_t k = 0; k < N; ++k) dmean += p[k] * d[k];
    d50 = at_share(0.5f);
    d90 = at_share(0.9f);
    // When the first fraction alone holds more than 10 %, d10 is interpolated between d_clay and
    // d[0]: p[0] = 0.2 and d[0] = 100 micrometres give 0.5 * 92 + 8 = 54.
    d10 = p[0] > 0.1f ? (0.1f / p[0]) * (d[0] - d_clay) + d_clay : at_share(0.1f);
    d10 = std::max(d10, d_clay);
    for (int32_t k = 0; k < N; ++k) {
      // Hiding and exposure: the critical stress of a fraction is scaled by xi, which is 1 at d50.
      // A fraction twice as coarse gets (2.944 / 3.637)^2 = 0.66, one half as coarse 1.71.
      const float l = ln19 + std::log(std::min(12.0f, d[k] / d50));
      xi[k] = (ln19 / l) * (ln19 / l);
    }
  }

  // Fills in a token wave where there is none, turns th from degrees into radians and derives the
  // fluid and grain properties. It may run once per column only, since a second pass would convert
  // th again.
  void init() {
    if (std::fabs(H) < 1e-6f) {
      // Tested before H is overwritten, as the assignment below would make it false.
      const bool still = H == 0.0f && th == 0.0f;
      // The token height is h / 5000 with a floor of 0.001 m, so 10 m of water gets 0.002 m. It
      // keeps H above zero in the formulas that follow.
      H = h / 5000.0f;
      if (still) th = 90.0f;
      if (T >= 0.0f && T < 1.0f) T = 1.0f;
      H = std::max(0.001f, H);
    }
    // Moves the angle off exactly 0 and 180 degrees. This must happen while th is still in
    // degrees.
    if (std::fabs(th) < 1e-6f) th = 1e-6f;
    if (std::fabs(th - 180.0f) < 1e-6f) th = 179.99998f;
    th = th / 180.0f * pi;
    // Chlorinity from salinity, then density. Salinity 35 at 10 degrees gives cl = 19.37, tc =
    // 13.75 and rhow of about 1027, hence delta of about 1.58.
    const float cl = (sal - 0.03f) / 1.805f;
    const float tc = temp - 4.0f + 0.4f * cl;
    rhow = 1000.0f + 1.455f * cl - 0.0065f * tc * tc;
    nu = 4e-5f / (20.0f + temp);
    delta = (rhos - rhow) / rhow;
    ws50 = fac[0] * wset(d50, true);
    // Turns a diameter into the dimensionless grain size used by fdster, mu_wave and the
    // concentration formulas. With delta 1.58, nu 1.33e-6 and g near 9.81 it is about 20600 per
    // metre, so 200 micrometres becomes 4.1.
    const float scale = std::cbrt(delta * g / (nu * nu));
    dst50 = d50 * scale;
    for (int32_t k = 0; k < N; ++k) {
      dp[k] = std::max(0.5f * d_silt, d[k]);
      ws[k] = fac[0] * wset(dp[k], false);
      dstk[k] = dp[k] * scale;
    }
  }

  // Critical Shields number by dimensionless grain size; each upper bound belongs to its own
  // range. A size of 4.1 falls in the second range and gives about 0.057.
  static float fdster(float ds) {
    if (ds <= 4.0f) return 0.115f * std::pow(ds, -0.5f);
    if (ds <= 10.0f) return 0.14f * std::pow(ds, -0.64f);
    if (ds <= 20.0f) return 0.04f * std::pow(ds, -0.1f);
    if (ds <= 150.0f) return 0.013f * std::pow(ds, 0.29f);
    return 0.055f;
  }

  static float tolx(float b) { return 0.001f * std::fabs(b) + 1e-5f; }

  // Residual of the linear dispersion relation with the wave shifted by a current uf; it is zero
  // at the wave length. th must already be in radians.
  float fwl(float L, float uf) const {
    const float r = L / T - uf * std::cos(th);
    return r * r - (g * L / two_pi) * std::tanh(two_pi * h / L);
  }

  // Bracketing secant/bisection root search; false when the bracket holds no sign change.
  // The iteration cap only guards against non-finite residuals, which never converge.
  bool zeroin(float x1, float x2, float uf, float& root) const {
    // b is the best estimate, a the previous one, and c the end that keeps the sign change
    // bracketed with b.
    float a = x1, b = x2, fa = fwl(a, uf), fb = fwl(b, uf), c = a, fc = fa;
    for (int32_t it = 0; it < 10000; ++it) {
      // Keeps the smaller residual in b, since both the secant step and the returned root start
      // from b.
      if (std::fabs(fc) < std::fabs(fb)) {
        a = b; b = c; c = a;
        fa = fb; fb = fc; fc = fa;
      }
      const float tol = tolx(b), m = 0.5f * (c - b);
      if (std::fabs(m) <= tol) break;
      float pp = (b - a) * fb, q = fa - fb;
      // Makes pp non-negative so that the two tests below need to look only at the sign of q.
      if (pp < 0.0f) {
        pp = -pp;
        q = -q;
      }
      a = b;
      fa = fb;
      // A step below the tolerance is stretched to the tolerance, so b always moves. A secant step
      // is taken only when it lands short of the midpoint; otherwise the bracket is halved.
      if (pp <= std::fabs(q) * tol) {
        b += c > b ? tol : -tol;
      } else if (pp < m * q) {
        b += pp / q;
      } else {
        b = 0.5f * (b + c);
      }
      fb = fwl(b, uf);
      // The new b has crossed to the side of c, so the previous point becomes the other end of the
      // bracket.
      if (!((fc < 0.0f && 0.0f < fb) || (fb < 0.0f && 0.0f <= fc))) {
        c = a;
        fc = fa;
      }
    }
    // The root is written whether or not the sign check below succeeds; a caller that ignores the
    // result gets the last iterate.
    root = b;
    return (fc < 0.0f && 0.0f <= fb) || (fb <= 0.0f && 0.0f <= fc);
  }

  void run(std::span<float> res);
};

// Roughness of current or wave ripples from the mobility number.
float ripple(float psi, float fcs, float d50) {
  // The pieces join without a jump: at psi = 50 both give 150 grain diameters, and at 250 both
  // give 20.
  if (d50 <= d_silt) return 20.0f * d_silt;
  if (psi <= 50.0f) return 150.0f * fcs * d50;
  if (psi <= 250.0f) return (182.5f - 0.65f * psi) * fcs * d50;
  return 20.0f * fcs * d50;
}

// Wave friction factor over roughness k, capped at cap.
float wave_friction(float A, float k, float cap) {
  // With no orbital motion the power is infinite and the clamp turns it into exp(10), which the
  // cap then replaces. A / k = 50 gives an exponent of about -3.53 and a factor of 0.029.
  return std::min(cap, std::exp(clamp(5.2f * std::pow(A / k, -0.19f) - 6.0f, -10.0f, 10.0f)));
}

// Wave efficiency by dimensionless grain size, continuous at 2 (0.35) and at 5 (0.14).
float mu_wave(float ds) {
  if (ds <= 2.0f) return 0.35f;
  if (ds < 5.0f) return 0.7f / ds;
  return 0.14f;
}

// Share of the critical stress that counts as the threshold: 0.8 up to tau / taucr = 0.8, 0.9 at
// 1.4, and 1 from 2 upward.
float stage_lambda(float tau, float taucr) { return clamp(0.8f + 0.2f * (tau / taucr - 0.8f) / 1.2f, 0.8f, 1.0f); }

// Slots are numbered from 1. A write outside the span is dropped and get() returns 0 there, so a
// short results span loses values without failing.
void set(std::span<float> r, int32_t e, float v) {
  if (e >= 1 && static_cast<size_t>(e) <= r.size()) r[static_cast<size_t>(e - 1)] = v;
}

float get(std::span<const float> r, int32_t e) {
  return e >= 1 && static_cast<size_t>(e) <= r.size() ? r[static_cast<size_t>(e - 1)] : 0.0f;
}

// Computes one column in order: grain statistics, init(), wave length, roughness, stresses and
// reference level, velocity profile, then each fraction's concentration, suspended load and bed
// load. Later steps read earlier locals, so the order is fixed.
void vr04::run(std::span<float> res) {
  temp = clamp(temp, 1.0f, 40.0f);
  sal = clamp(sal, 0.0f, 100.0f);
  std::fill(res.begin(), res.end(), 0.0f);
  // Too shallow to compute: the results stay zero and init() is not reached, so th is still in
  // degrees.
  if (h < 0.005f) return;
  if (std::fabs(U) < 1e-4f) U = 0.001f;
  // A single fraction takes its size from d50, not from d[0], and keeps the d10 and d90 passed in.
  if (N <= 1) {
    N = 1;
    d[0] = d50;
    p[0] = 1.0f;
    dmean = d50;
    xi[0] = 1.0f;
  } else {
    calc();
  }
  fsilt = std::max(1.0f, d_sand / d50);
  fch = clamp(d50 / (1.5f * d_sand), 0.3f, 1.0f);
  init();

  // Wave length, first without then with the current.
  float L = 0.0f, L0 = 0.0f;
  // Deep-water length is about 1.56 T^2, so 2 T^2 bounds the first search from above: T = 8 s
  // searches 0.1 to 128 m for a root of at most about 100 m. The second search is bracketed around
  // that result, and L stays 0 if the first one fails.
  if (zeroin(0.1f, 2.0f * T * T, 0.0f, L0)) zeroin(0.2f * L0, 4.0f * L0, U, L);
  float Tr = 1.0f, Ad = 0.0f, Ud = 0.0f;
  if (L > 0.0f) {
    const float kh = two_pi * h / L;
    Tr = std::max(1.0f, T / (1.0f - U * T * std::cos(th) / L));
    // Beyond this depth the orbital motion at the bed is negligible, and leaving Ad at 0 keeps
    // sinh from overflowing single precision.
    if (kh <= 50.0f) {
      Ad = H / (2.0f * std::sinh(kh));
      Ud = (two_pi / Tr) * Ad;
    }
  }
  const float Ur = undertow ? -0.125f * std::sqrt(g) * H * H / (std::sqrt(h) * h * (0.95f - 0.35f * H / h)) : 0.0f;
  // Vector sum of the current and the undertow, which acts along the wave direction. The floor
  // protects the later division by Uc.
  const float Uc = std::max(1e-4f, std::sqrt(U * U + Ur * Ur + 2.0f * U * Ur * std::cos(th)));

  // Wave asymmetry.
  const float Uw = 2.0f * (1.0f - 0.4f * H / h) * Ud;
  const float Tp = Tr * std::sqrt(g / h);
  const float r = std::max(0.5f, -5.25f - 6.1f * std::tanh((-0.0049f * Tp * Tp - 0.069f * Tp + 0.2911f) * Uw /
                                                                std::sqrt(g * h) - 1.76f));
  // The lower limit of 0.62 also keeps bmax - 0.5 away from zero in the next line.
  const float bmax = clamp(L > 0.0f ? 0.85f - 2.5f * h / L : 0.62f, 0.62f, 0.75f);
  const float beta = 0.5f + (bmax - 0.5f) * std::tanh((r - 0.5f) / (bmax - 0.5f));
  const float Uon = beta * Uw, Uoff = Uw - Uon;
  // Cubic mean of the two half-cycle velocities: 0.6 and 0.4 m/s give the cube root of 0.14, or
  // 0.52 m/s.
  const float Udr = std::cbrt(0.5f * Uon * Uon * Uon + 0.5f * Uoff * Uoff * Uoff);
  const float psi = ((std::fabs(Ur) + Udr) * (std::fabs(Ur) + Udr) + U * U) / (delta * g * d50);

  // Roughness.
  const float fcs = std::min(1.0f, std::pow(0.25f * d_gravel / d50, 1.5f));
  const float kscr = std::min(0.1f, std::max(ripple(psi, fcs, d50), d90));
  float kscmr = psi <= 50.0f ? 0.0002f * fch * psi * h : psi <= 550.0f ? (0.011f - 0.00002f * psi) * fch * h : 0.0f;
  kscmr = std::min(0.2f, kscmr);
  // The order of these three lines matters: the sand minimum applies first, fine beds then replace
  // the value, and silt beds end at zero.
  if (kscmr < 0.02f && d50 >= 1.5f * d_sand) kscmr = 0.02f;
  if (d50 < 1.5f * d_sand) kscmr = 200.0f * (d50 / (1.5f * d_sand)) * d50;
  if (d50 <= d_silt) kscmr = 0.0f;
  float kscd = 0.0f;
  if (dune) {
    // Dunes from the mobility number need nearly wave-free water. The token height from init()
    // stays within 0.01 m down to a depth of 50 m.
    if (H <= 0.01f) kscd = psi <= 100.0f ? 0.0004f * fch * psi * h : psi <= 600.0f ? (0.048f - 0.00008f * psi) * fch * h : 0.02f;
    if (d50 < 1.5f * d_sand) kscd = 200.0f * (d50 / (1.5f * d_sand)) * d50;
    if (d50 <= d_silt) kscd = 0.0f;
    kscd = std::min(1.0f, kscd);
  }
  const float kswr = std::min(0.1f, ripple(psi, fcs, d50));
  // The current roughness components add as squares. The floor keeps z0 and the logarithms over
  // ksc finite.
  const float ksc = std::max(0.001f, std::sqrt(kscr * kscr + kscmr * kscmr + kscd * kscd));

  // Streaming and the asymmetry velocity of suspended sediment.
  const float Uhat = 0.5f * Uw, cw = L / Tr;
  float Us = 0.0f;
  if (Uhat > 0.0f && cw > 0.0f) {
    const float ratio = Uhat * Tr / two_pi / kswr, u2c = Uhat * Uhat / cw;
    // The branches meet: -1 at a ratio of 1, and 0.875 * 2 - 1 = 0.75 at 100.
    Us = ratio <= 1.0f ? -u2c : ratio <= 100.0f ? (0.875f * std::log10(ratio) - 1.0f) * u2c : 0.75f * u2c;
  }
  Us *= fac[5];
  const float on3 = Uon * Uon * Uon, off3 = Uoff * Uoff * Uoff;
  float Vasym = 0.0f;
  if (std::fabs(on3 + off3) > 1e-4f)
    Vasym = -0.1f * std::tanh(100.0f * (kswr / (Tr * ws50) - 0.1f)) *
            ((on3 * Uon - off3 * Uoff) / (on3 + off3) + Us);
  Vasym *= fac[4];

  // Suspended grain size of a single fraction.
  if (N == 1) {
    // Suspended grains are finer than the bed at low mobility, but not below the mean of d10 and
    // d50. With d10 = 100, d50 = 200 micrometres and psi = 50 the formula gives 140 and the limit
    // raises it to 150. The ws[0] from init() is then replaced.
    float ds = psi >= 550.0f ? d50 : (1.0f + 0.0006f * (d50 / d10 - 1.0f) * (psi - 550.0f)) * d50;
    ds = std::max(0.5f * (d10 + d50), ds);
    if (d50 <= d_silt) ds = d50;
    ds = std::max(0.5f * d_silt, ds);
    ws[0] = fac[0] * wset(ds, false);
  }

  // Friction, apparent roughness, critical stress, reference level.
  const float fw = wave_friction(Ad, kswr, 0.3f), fwp = wave_friction(Ad, d90, 0.05f);
  const float lc = std::log10(12.0f * h / ksc), C = 18.0f * lc;
  const float fc = 0.24f / (lc * lc);
  const float l90 = std::log10(12.0f * h / d90), fcp = 0.24f / (l90 * l90);
  // Folds the angle into 0 to pi, so waves from either side of the current give the same apparent
  // roughness.
  const float thp = th > pi ? two_pi - th : th;
  const float ka = std::min(0.5f * h, std::min(10.0f * ksc, std::max(1e-10f, ksc * std::exp((0.8f + thp - 0.3f * thp * thp) *
                                                                                             std::min(5.0f, Udr / Uc)))));
  const float thcr = fdster(dst50);
  const float cgel = clamp(0.65f * d50 / d_sand, 0.05f, 0.65f);
  // Both adjustments are 1 for d50 from d_sand up. At half of d_sand they are 0.5 and 2.83, which
  // raises the critical stress by 1.41.
  const float taucr = fac[1] * std::min(1.0f, cgel / 0.65f) * std::max(1.0f, std::pow(d_sand / d50, 1.5f)) *
                      (rhos - rhow) * g * d50 * thcr;
  float a = std::max(0.01f, std::max(0.5f * kscr, 0.5f * kswr));
  // Keeps the reference level above the zero-velocity height ksc / 30, so log(30 a / ksc) stays
  // positive; it is a divisor further down.
  if (a <= ksc / 30.0f) a = std::max(0.5f * kscr, 0.5f * kswr) + ksc / 30.0f;
  const float ustc = std::sqrt(g) * std::fabs(Uc) / C;
  const float dw = Ad > 0.0f ? 0.36f * Ad * std::pow(Ad / kswr, -0.25f) : 0.0f;
  const float del = clamp(std::max(ka / 29.9f, std::max(2.0f * dw, ksc)), 0.05f, 0.2f);
  const float r1 = std::log(30.0f * del / ka) / std::log(30.0f * del / ksc);
  const float r2 = (std::log(30.0f * h / ksc) - 1.0f) / (std::log(30.0f * h / ka) - 1.0f);
  const float acw = clamp(r1 * r1 * r2 * r2, 0.0f, 1.0f);
  const float muc = fac[2] * std::min(1.0f, fcp / fc), muw = mu_wave(dst50) * fac[3];
  const float tbc = 0.125f * rhow * fc * Uc * Uc, tbw = 0.25f * rhow * fw * Udr * Udr;
  // acw damps only the current's share of the stress; the wave share enters undamped.
  const float tpc = muc * acw * tbc, tpw = muw * tbw, tpcw = tpc + tpw;
  const float lam = stage_lambda(tpcw, taucr);
  const float Ts = std::max(1e-4f, (tpcw - lam * taucr) / taucr);
  const float ca = std::min(0.05f, 0.015f * fsilt * (d50 / a) * std::pow(Ts, 1.5f) / std::pow(dst50, 0.3f));

  // Profile heights and velocities.
  std::array<float, nz> z{}, u{}, ur{}, Ck{};
  const float z0 = ksc / 30.0f, Lh = std::log(30.0f * h / ka) - 1.0f, Lm = std::log(15.0f * h / ka);
  const float Dr = 0.875f * Lm - 0.5f, ldel = std::log(30.0f * del / ksc);
  const float udel = U * std::log(30.0f * del / ka) / Lh, urdel = Ur * std::log(30.0f * del / ka) / Dr;
  for (int32_t j = 0; j < nz; ++j) {
    // Levels are spaced geometrically from a to h; a = 0.01 m and h = 10 m make each level 1.15
    // times the one below. The top is set to h directly so that rounding in pow cannot move it.
    const float zj = j == nz - 1 ? h : a * std::pow(h / a, static_cast<float>(j) / 49.0f);
    z[j] = zj;
    if (zj < del) {
      u[j] = udel * std::log(30.0f * zj / ksc) / ldel;
      ur[j] = urdel * std::log(30.0f * zj / ksc) / ldel;
    } else {
      u[j] = U * std::log(30.0f * zj / ka) / Lh;
      ur[j] = Ur * std::log(30.0f * zj / ka) / Dr;
    }
    if (zj <= z0) u[j] = ur[j] = 0.0f;
    if (zj > 0.5f * h) {
      const float s = (zj - 0.5f * h) / (0.5f * h);
      // In the upper half the undertow falls to zero at the surface by a cubic law. It joins the
      // logarithmic part at mid-depth, where log(30 z / ka) equals Lm.
      ur[j] = (Ur * Lm / Dr) * (1.0f - s * s * s);
    }
    if (zj > h) ur[j] = 0.0f;
  }

  // Near-bed values of the intra-wave bed load, shared by the fractions.
  const bool nearbed = ka / 30.0f < del;
  const float lna = std::log(30.0f * a / ksc);
  const float ua = nearbed ? udel * lna / ldel : 0.0f, ura = nearbed ? urdel * lna / ldel : 0.0f;
  const float ud = Us + ura;
  const float alpha = std::fabs(Uc) / (std::fabs(Uc) + std::fabs(Ud));
  const float R = (std::log(30.0f * h / ksc) - 1.0f) / lna;
  // The stronger onshore half-cycle is the shorter one, so that both cover the same distance: 0.6
  // and 0.4 m/s over 8 s give 3.2 and 4.8 s, each with a product of 1.92.
  const float Ton = Ad > 0.0f ? Tr * Uoff / (Uon + Uoff) : 0.0f, Toff = Tr - Ton;
  const float phir = std::atan(tan_repose);
  const float ustw = std::sqrt(tbw / rhow);
  const float gbr = H / h > 0.4f ? 1.0f + std::sqrt(H / h - 0.4f) : 1.0f;
  const float dels = clamp(2.0f * gbr * dw, 0.05f, 0.2f);
  const float abr = clamp(std::sqrt(250.0f / psi), 0.1f, 1.0f);

  for (int32_t k = 0; k < N; ++k) {
    const float dk = d[k], pk = p[k], wsk = ws[k];
    // Reference concentration of the fraction.
    float cak = ca, fcpk = fcp, fwpk = fwp;
    const float fsk = std::max(1.0f, d_sand / dk), rel = dk / d50;
    // With several fractions each gets its own friction, hiding and reference concentration; a
    // single fraction keeps the column values set above.
    if (N > 1) {
      const float lk = std::log10(12.0f * h / dk);
      fcpk = 0.24f / (lk * lk);
      fwpk = wave_friction(Ad, dk, 0.05f);
      const float tk = acw * 0.125f * rhow * fcpk * Uc * Uc + mu_wave(dstk[k]) * 0.25f * rhow * fw * Udr * Udr;
      const float Tk = std::max(1e-4f, std::pow(rel, 0.25f) * (tk - lam * taucr * rel * xi[k]) / (taucr * rel));
      cak = std::min(0.05f, 0.015f * fsk * (dk / a) * std::pow(Tk, 1.5f) / std::pow(dstk[k], 0.3f));
    }

    // Mixing.
    const float bc = std::min(1.5f, 1.0f + 2.0f * (wsk / ustc) * (wsk / ustc));
    const float ecmax = 0.25f * kappa * ustc * h * bc;
    const float bw = ustw < 1e-7f ? 1.5f : std::min(1.5f, 1.0f + 2.0f * (wsk / ustw) * (wsk / ustw));
    const float ewbed = 0.018f * abr * bw * gbr * dels * Udr;
    const float ewmax = std::min(0.05f, std::max(ewbed, 0.035f * gbr * h * H / T));
    // Wave mixing is constant up to dels, rises linearly to mid-depth and is constant above.
    // Current mixing is parabolic to mid-depth and constant above. The two combine as the root of
    // the sum of squares.
    auto eps = [&](float zz) {
      const float ew = zz <= dels ? ewbed : zz <= 0.5f * h ? ewbed + (ewmax - ewbed) * (zz - dels) / (0.5f * h - dels) : ewmax;
      const float s = 1.0f - 2.0f * zz / h;
      const float ec = zz < 0.5f * h ? ecmax * (1.0f - s * s) : ecmax;
      return std::sqrt(ec * ec + ew * ew);
    };

    // Concentration profile, marched upward from the reference level.
    Ck[0] = rhos * cak * pk;
    float zz = a, c = cak, epsbed = 0.0f;
    int32_t j = 1;
    // The step cap ends the march if non-finite values stop it from reaching the levels; the
    // levels not reached keep their earlier contents.
    for (int32_t step = 0; j < nz && step < 1000000; ++step) {
      const float e = eps(zz);
      if (zz < z[1]) epsbed = e;
      float G = 0.0f;
      if (c > 1e-9f) {
        const float cr = c / 0.65f;
        const float phid = std::max(0.01f, fch * (1.0f + std::pow(cr, 0.8f) - 2.0f * std::pow(cr, 0.4f)));
        const float phhs = std::max(0.01f, std::pow(1.0f - 0.65f * c / cgel, 5.0f));
        float phfl = 1.0f;
        if (dk < d_sand) {
          const float B = std::max(1.0f, 4.0f + std::log10(2.0f * c / cgel));
          phfl = clamp(std::pow(B, std::min(3.0f, d_sand / dk - 1.0f)), 1.0f, 10.0f);
          if (sal <= 0.0f) phfl = 1.0f;
          else if (sal < 1.0f) phfl = 1.0f + (phfl - 1.0f) * sal;
        }
        // Relative concentration gradient: settling slowed by hindrance and raised by
        // flocculation, over mixing damped by the sediment. When c is 1e-9 or less G stays 0 and c
        // no longer changes.
        G = -wsk * phhs * phfl / (e * phid);
      }
      float zn, cn;
      // Where c falls steeply the step is chosen in concentration, at most cak / 200 or a third of
      // c, and the height follows from it. Elsewhere the step is chosen in height, at most h / 200
      // and ending just past the next level.
      if (-G * c > cak / h) {
        cn = std::max(0.6666667f * c, c - cak / 200.0f);
        zn = zz + std::log(cn / c) / G;
      } else {
        zn = std::min(zz + h / 200.0f, z[j] + 1e-6f);
        cn = c * std::exp((zn - zz) * G);
      }
      if (zn >= z[j]) Ck[j++] = rhos * cn * pk;
      zz = zn;
      c = cn;
    }

    // Depth integrals and the suspended load in the current frame.
    float Qc = 0.0f, Qr = 0.0f, Nk = 0.0f;
    for (int32_t m = 1; m < nz; ++m) {
      const float dz = z[m] - z[m - 1];
      Qc += 0.5f * (u[m] * Ck[m] + u[m - 1] * Ck[m - 1]) * dz;
      Qr += 0.5f * (ur[m] * Ck[m] + ur[m - 1] * Ck[m - 1]) * dz;
      // Only the sediment within three wave mixing layers of the bed is carried by the asymmetry
      // velocity.
      if (z[m] <= 3.0f * dels) Nk += 0.5f * (Ck[m] + Ck[m - 1]) * dz;
    }
    const float wpart = Qr + Vasym * Nk;
    // x runs along the current and y across it; the wave-driven part is turned into that frame by
    // th.
    const float qsx = Qc + std::cos(th) * wpart, qsy = std::sin(th) * wpart;

    // Intra-wave bed load over one period.
    const float fcw = alpha * 0.25f * fcpk * R * R + (1.0f - alpha) * fwpk;
    const float relq = std::pow(rel, 0.25f), dsq = std::pow(dstk[k], 0.3f);
    float qbx = 0.0f, qby = 0.0f;
    for (int32_t m = 0; m <= 201; ++m) {
      const float t = static_cast<float>(m) * Tr / 201.0f;
      float uw = 0.0f;
      // Two half sines of different height and length. Without waves uw stays 0 and the load comes
      // from the steady velocities.
      if (Ad > 0.0f) uw = t < Ton ? Uon * std::sin(pi * t / Ton) : -Uoff * std::sin(pi * (t - Ton) / Toff);
      const float ubx = ua + (uw + ud) * std::cos(th), uby = (uw + ud) * std::sin(th);
      const float ub = std::sqrt(ubx * ubx + uby * uby);
      if (!(ub > 0.0f)) continue;  // no velocity, no stress, no load
      // Holding the slope angles within the angle of repose keeps the bases of the powers in K1
      // and K2 from going negative, which would give NaN.
      const float b1 = std::copysign(std::min(phir, std::fabs(std::atan((sa * ubx + sx * uby) / ub))),
                                     sa * ubx + sx * uby);
      const float b2 = std::copysign(std::min(phir, std::fabs(std::atan((sa * uby + sx * ubx) / ub))),
                                     sa * uby + sx * ubx);
      const float K1 = std::pow(1.0f - b1 / phir, 0.75f), K2 = std::pow(1.0f - b2 / phir, 0.37f);
      const float tau = 0.5f * rhow * fcw * ub * ub;
      const float lt = stage_lambda(tau, taucr);
      const float Tt = std::max(1e-4f, relq * (tau - lt * K1 * K2 * taucr * rel * xi[k]) / (taucr * rel));
      // Down a slope at the angle of repose the slope factor 1 / (1 - tan b1 / tan phi) has no
      // bound; it is held at 10 so such a slope gives a large but finite load.
      const float slope = std::max(1.0f - std::tan(b1) / tan_repose, 0.1f);
      const float q = 0.5f * rhos * dk * fsk * std::sqrt(tau / rhow) * Tt / (dsq * slope);
      qbx += pk * q * ubx / ub;
      qby += pk * q * uby / ub;
    }
    qbx /= 200.0f;
    qby /= 200.0f;

    // Slots 1 to 8 hold column values. Fraction k then owns seven slots from e + 2 to e + 8, so
    // the first has 9 to 15 and the second 16 to 22. The last of them, the pickup, is filled by
    // do_external_vanrijn04.
    const int32_t e = 7 * (k + 1);
    const float qtx = qbx + qsx, qty = qby + qsy;
    set(res, e + 2, std::sqrt(qtx * qtx + qty * qty));
    set(res, e + 3, std::atan2(qty, qtx) * rad_to_deg);
    set(res, e + 4, std::sqrt((qtx - Qc) * (qtx - Qc) + qty * qty));
    set(res, e + 5, std::atan2(qty, qtx - Qc) * rad_to_deg);
    set(res, e + 6, wsk);
    set(res, e + 7, rhos * cak * pk);
    // Column values are written with the first fraction because epsbed is known only after its
    // profile march.
    if (k == 0) {
      const std::array<float, 8> col{ksc, kswr, ka, a, tpc, tpw, tpcw, epsbed};
      for (int32_t m = 0; m < 8; ++m) set(res, m + 1, col[static_cast<size_t>(m)]);
    }
  }
}

}  // namespace

// H, T and theta are passed both ways. theta goes in as degrees relative to the current and comes
// back in radians, unless the depth is below 0.005 m and the column is skipped.
void vanrijn04(float h, float U, float undertow, float& H, float& T, float& theta, int32_t N,
               std::span<const float> d, std::span<const float> p, float d10, float d50, float d90, float dune,
               const std::array<float, 6>& factors, float temp, float sal, float s_along, float s_across,
               std::span<float> results) {
  vr04 w{};
  w.h = h; w.U = U; w.H = H; w.T = T; w.th = theta;
  w.d10 = d10; w.d50 = d50; w.d90 = d90; w.temp = temp; w.sal = sal; w.sa = s_along; w.sx = s_across;
  w.undertow = std::fabs(undertow - 9.0f) < 1e-6f;
  w.dune = dune - 1.0f <= 1e-6f;
  w.N = std::clamp(N, 1, maxfrac);
  w.fac = factors;
  for (int32_t k = 0; k < w.N && static_cast<size_t>(k) < std::min(d.size(), p.size()); ++k) {
    w.d[k] = d[static_cast<size_t>(k)];
    w.p[k] = p[static_cast<size_t>(k)];
  }
  w.run(results);
  H = w.H;
  T = w.T;
  theta = w.th;
}

// Turns the cell's flow, waves and bed slope into the current's frame, runs the model, then turns
// the directions back and rescales the loads. Returning early leaves all results zero.
void do_external_vanrijn04(const fvsed_bed& bed, groups_t grp, const fvsed_cell& cell, int32_t i,
                           std::span<float> results) {
  std::fill(results.begin(), results.end(), 0.0f);
  const int32_t kb = cell.bottom(i);
  const float h = cell.h(kb), ub = cell.u(kb), vb = cell.v(kb), Ub = std::sqrt(ub * ub + vb * vb);
  const float zb = 0.5f * cell.dz(kb);
  float U = Ub;
  // Before the first roughness exists the log-law average is undefined; the bottom speed stands in.
  const float z0 = bed.ksc / 30.0f;
  if (fvglobal_mod::is3d && h > fvglobal_mod::h3d && z0 > 0.0f)
    U = Ub * (std::log(h / z0) - 1.0f + z0 / h) / std::log(zb / z0);
  float phi = 0.0f;
  if (U > 0.001f) {
    phi = std::atan2(vb, ub);
    if (phi < 0.0f) phi += two_pi;
  }
  const float phideg = phi * rad_to_deg;
  float H = cell.wave.empty() ? 0.0f : limit_wave_height(cell.wave(1, i), h);
  float T = std::max(0.1f, cell.wave.empty() ? 0.0f : cell.wave(2, i));
  // Wave direction relative to the current, in degrees: waves at 30 with a current at 90 give -60,
  // wrapped to 300.
  float th = (cell.wave.empty() ? 0.0f : cell.wave(3, i)) - phideg;
  if (th < 0.0f) th += 360.0f;

  // The bed layer the shares come from.
  const int32_t nsed = std::min<int32_t>(static_cast<int32_t>(grp.size()), maxfrac);
  const fvsed_bedlayer* lay = nullptr;
  float total = 0.0f;
  // The first layer holding more than 0.001 in the modelled fractions supplies the shares; emptier
  // layers above it are passed over.
  for (const fvsed_bedlayer& l : bed.layers) {
    float s = 0.0f;
    for (int32_t n = 0; n < nsed && static_cast<size_t>(n) < l.mass.size(); ++n) s += l.mass[static_cast<size_t>(n)];
    if (s > 0.001f) {
      lay = &l;
      total = s;
      break;
    }
  }
  if (!lay || nsed < 1) return;
  std::array<float, maxfrac> d{}, p{};
  for (int32_t n = 0; n < nsed; ++n) {
    d[n] = grp[static_cast<size_t>(n)].d50;
    p[n] = nsed > 1 && static_cast<size_t>(n) < lay->mass.size() ? lay->mass[static_cast<size_t>(n)] / std::max(0.001f, total)
                                                                 : 1.0f;
  }
  const float g1 = cell.gradzb.empty() ? 0.0f : cell.gradzb(1, i), g2 = cell.gradzb.empty() ? 0.0f : cell.gradzb(2, i);
  const float sa = std::cos(phi) * g1 + std::sin(phi) * g2, sx = std::cos(phi) * g2 - std::sin(phi) * g1;
  // Parameters are numbered from 1 and missing ones read as NaN. For the undertow code the
  // comparison then fails and undertow is off.
  auto P = [&](size_t n) { return n <= bed.external_pars.size() ? bed.external_pars[n - 1] : nan32; };
  const float und = std::fabs(P(4) - 9.0f) < 1e-6f ? 9.0f : 0.0f;
  const std::array<float, 6> fac{P(6), P(7), P(8), P(9), P(10), P(11)};
  vanrijn04(h, U, und, H, T, th, nsed, std::span<const float>(d.data(), static_cast<size_t>(nsed)),
            std::span<const float>(p.data(), static_cast<size_t>(nsed)), P(1), P(2), P(3), P(5), fac,
            cell.temp(kb), cell.sal(kb), sa, sx, results);

  const bool legacy = ctrl.model.profile_model == 2;
  for (int32_t n = 1; n <= nsed; ++n) {
    // run() weighted loads and concentrations by the share, so dividing by it gives the values for
    // a bed of that fraction alone. The floor limits the blow-up for nearly absent fractions.
    const float s = std::max(0.001f, p[static_cast<size_t>(n - 1)]);
    const int32_t e = 7 * n;
    set(results, e + 2, get(results, e + 2) / s);
    set(results, e + 4, get(results, e + 4) / s);
    set(results, e + 3, get(results, e + 3) + phideg);
    set(results, e + 5, get(results, e + 5) + phideg);
    const float wsn = get(results, e + 6), cref = get(results, e + 7);
    float pick = cref * 1000.0f * wsn / s;
    if (legacy) {
      // Slot 8 is the near-bed mixing of the first fraction, used for all of them. (1 - exp(-X)) /
      // X averages an exponential profile over the height zb; X = 1 gives 0.63 of the reference
      // value.
      const float X = zb * wsn / std::max(1e-7f, get(results, 8));
      pick = X <= 1e-7f ? 0.0f : wsn * (1000.0f * cref / X) * (1.0f - std::exp(-X)) / s;
    }
    set(results, e + 8, pick);
  }
}

}  // namespace fvsed_mod
