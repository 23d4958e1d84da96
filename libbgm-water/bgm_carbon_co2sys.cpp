// The carbonate system of the carbon model: seawater constants on the total pH scale (the
// published CO2SYS constant set: Mehrbach refitted by Dickson and Millero for K1 and K2, Dickson
// for KS and KB, Millero for KW, Weiss for K0, Dickson and Riley for KF), Newton's method for pH
// from alkalinity and DIC, and the ionic-strength method with its grid search.
#include <cmath>
#include <vector>

#include "libbgm-water/bgm_carbon.hpp"

namespace bgm_carbon {

namespace {

// Solves pH, alkalinity and CO2 pressure by two separate routes. co2sys derives all constants from
// temperature and salinity, then goes from alkalinity to pH and CO2 fugacity (mode 0) or from pH
// to alkalinity (mode 1); total_alkalinity supplies the alkalinity and in its own mode 0
// alternates between the two. ionic_equilibrium instead uses the constants of ionic_k and finds pH
// through calcph and iterateph. Nothing is stored here between calls, as the kept alkalinity
// belongs to the caller.
double p10(double x) { return std::pow(10.0, x); }

struct hydrogen_terms {
  double hfree, hso4, hf;
};
// h is on the total scale, while ks and kf apply to free hydrogen ions, so h is divided by
// free_to_tot first. The three terms are the acids that count against alkalinity.
hydrogen_terms acid_terms(double h, const carbonate_constants& k) {
  const double hfree = h / k.free_to_tot;
  return {hfree, k.ts / (1.0 + k.ks / hfree), k.tf / (1.0 + k.kf / hfree)};
}

struct ionic_constants {
  double ka1, ka2, kw;
};
// f is the activity correction; it is 0 at zero ionic strength, which leaves only the temperature
// polynomials. ionic must not be negative because of the square root. t0 is the kelvin offset, and
// the two callers pass slightly different ones.
ionic_constants ionic_k(double ionic, double temp, double t0) {
  const double si = std::sqrt(ionic);
  const double f = std::pow(298.0 / (t0 + temp), 0.666667) * (si / (1.0 + si) - 0.2 * ionic);
  return {p10(-((0.000142121212 * temp - 0.012648181818) * temp + 6.577539393939 - f - 0.105 * ionic)),
          p10(-((0.000113679654 * temp - 0.014687186147) * temp + 10.62576969697 + 2.0 * f)),
          p10(-((0.000201991342 * temp - 0.04341965368) * temp + 14.949709090909 - f))};
}

}  // namespace

// At zero salinity only the pure water polynomial remains, 999.842594 at 0 degrees. A negative
// salinity gives NaN through the power 1.5.
double seawater_density(double s, double t) {
  const double t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
  return 999.842594 + 0.06793952 * t - 0.00909529 * t2 + 0.0001001685 * t3 - 1.120083e-06 * t4 +
         6.536332e-09 * t5 + s * (0.824493 - 0.0040899 * t + 7.6438e-05 * t2 - 8.2467e-07 * t3 + 5.3875e-09 * t4) +
         std::pow(s, 1.5) * (-0.00572466 + 0.00010227 * t - 1.6546e-06 * t2) + 0.00048314 * s * s;
}

// The fit takes temperature in hundreds of kelvin, so 25 degrees enters as 2.9815.
double co2_solubility(double s, double temp) {
  const double t = (temp + 273.15) / 100.0;
  return std::exp(-58.0931 + 90.5069 / t + 22.294 * std::log(t) + s * (0.027766 - 0.025888 * t + 0.0050578 * t * t));
}

double total_alkalinity(int32_t mode, double s, double temp, double dic, double tco2, double ph, double& kept) {
  switch (mode) {
    case 0: {
      double p = ph, ta = kept;
      // Alternates pH to alkalinity and alkalinity back to pH until two successive pH values agree
      // within 1e-10, or 101 passes are done. Only the alkalinity is handed back; the pH found
      // stays local.
      for (int pass = 1; pass <= 101; ++pass) {
        double unused_ph = 0, unused_f = 0, next = 0;
        co2sys(1, temp, s, 0.0, 0.0, tco2, p, unused_ph, unused_f, ta);
        double fco2 = 0;
        co2sys(0, temp, s, 0.0, ta, tco2, 0.0, next, fco2, unused_f);
        const bool done = std::fabs(p - next) <= 1e-10;
        p = next;
        if (done) break;
      }
      kept = ta;
      break;
    }
    // The fits in cases 1 to 5 yield micromoles per kg, hence the division by 1e6. At salinity 35
    // this one gives 1627.4 + 776.16 = 2403.56, or 0.00240356 mol kg-1.
    case 1: kept = (1627.4 + 22.176 * s) / 1e6; break;
    case 2: kept = ((0.2266 * s + 1.751 - 0.001252 * dic) * s + (0.0002546 * dic - 0.05369) * dic + 1063.0) / 1e6; break;
    case 3: kept = ((0.8186 * s + 34.59 - 0.03101 * dic) * s + (0.0001045 * dic + 0.9923) * dic - 258.8) / 1e6; break;
    case 4: kept = ((0.1439 * s - 17.21 + 0.01224 * dic) * s + (-0.0002055 * dic + 1.32) * dic - 47.51) / 1e6; break;
    case 5: kept = ((0.2107 * s + 4.298 - 0.002072 * dic) * s + (0.0001239 * dic + 0.6448) * dic + 157.7) / 1e6; break;
    // An unknown mode returns the alkalinity of the previous call.
    default: break;
  }
  return kept;
}

void cal_constants(double tempc, double s, double /*pre*/, carbonate_constants& k) {
  const double tk = tempc + 273.15, lnt = std::log(tk), sqrs = std::sqrt(s), cl = s / 1.80655;
  // The borate, fluoride and sulphate totals are proportional to chlorinity, so they vanish in
  // fresh water.
  k.tb = 2.145962445657201e-05 * cl;
  k.tf = 3.5266870196862827e-06 * cl;
  k.ts = 0.001457392100934813 * cl;
  const double t = tk / 100.0;
  k.k0 = std::exp(-60.2409 + 93.4517 / t + 23.3585 * std::log(t) + s * (0.023517 - 0.023656 * t + 0.0047036 * t * t));
  const double ions = 19.924 * s / (1000.0 - 1.005 * s);
  // The last factor, 1 - 0.001005 s, converts from per kg of water to per kg of seawater.
  k.ks = std::exp(141.328 - 4276.1 / tk - 23.093 * lnt + (324.57 - 13856.0 / tk - 47.986 * lnt) * std::sqrt(ions) +
                  (35474.0 / tk - 771.54 + 114.723 * lnt) * ions - (2698.0 / tk) * std::pow(ions, 1.5) +
                  (1776.0 / tk) * ions * ions) *
         (1.0 - 0.001005 * s);
  // Fluoride, free scale (Dickson and Riley 1979).
  k.kf = std::exp(1590.2 / tk - 12.641 + 1.525 * std::sqrt(ions)) * (1.0 - 0.001005 * s);
  // Needs ts and ks from above, and the next line needs tf and kf, so the order of these
  // assignments matters.
  k.free_to_tot = 1.0 + k.ts / k.ks;
  // Moves kw, k1 and k2 from the seawater scale to the total scale. kb is fitted on the total
  // scale and takes no factor. At zero salinity the ratio is 1.
  const double sws_to_tot = k.free_to_tot / (k.free_to_tot + k.tf / k.kf);
  k.fh = 1.2948 - 0.002036 * tk + (0.0004607 - 0.000001475 * tk) * s * s;
  k.kb = std::exp((-8966.9 - 2890.53 * sqrs - 77.942 * s + 1.728 * s * sqrs - 0.0996 * s * s) / tk + 148.0248 +
                  137.1942 * sqrs + 1.62142 * s + (-24.4344 - 25.085 * sqrs - 0.2474 * s) * lnt + 0.053105 * sqrs * tk);
  k.kw = std::exp(148.9802 - 13847.26 / tk - 23.6521 * lnt + (-5.977 + 118.67 / tk + 1.0495 * lnt) * sqrs - 0.01615 * s) *
         sws_to_tot;
  k.k1 = p10(-(3670.7 / tk - 62.008 + 9.7944 * lnt - 0.0118 * s + 0.000116 * s * s)) * sws_to_tot;
  k.k2 = p10(-(1394.7 / tk + 4.777 - 0.0184 * s + 0.000118 * s * s)) * sws_to_tot;
  // The phosphate and silicate totals are zero here, so their constants are not needed.
}

// Newton's method on the alkalinity balance, always started at pH 8. If 100 passes do not
// converge, the last estimate is returned without a signal.
void cal_phfromtatc(double ta, double tc, double& phx, const carbonate_constants& k) {
  double ph = 8.0;
  for (int pass = 1; pass <= 100; ++pass) {
    const double h = p10(-ph);
    const double denom = h * h + k.k1 * h + k.k1 * k.k2;
    const double calk = tc * k.k1 * (h + 2.0 * k.k2) / denom;
    const double balk = k.tb * k.kb / (k.kb + h);
    const double oh = k.kw / h;
    const hydrogen_terms a = acid_terms(h, k);
    const double residual = ta - calk - balk - oh + a.hfree + a.hso4 + a.hf;
    // Derivative of the modelled alkalinity with respect to pH; 2.302585 is ln 10. The small
    // sulphate and fluoride terms are left out, which affects the speed of convergence but not the
    // root.
    const double slope = 2.302585092994046 * (tc * k.k1 * h * (h * h + k.k1 * k.k2 + 4.0 * h * k.k2) / denom / denom +
                                              balk * h / (k.kb + h) + oh + h);
    // Steps longer than one pH unit are halved until they fit, so 3.2 becomes 1.6 and then 0.8.
    // This limits overshoot far from the root.
    double dph = residual / slope;
    while (std::fabs(dph) > 1.0) dph /= 2.0;
    ph += dph;
    if (std::fabs(dph) <= 0.0001) break;
  }
  phx = ph;
}

// Must keep the same terms as the residual in cal_phfromtatc, or the loop in total_alkalinity
// would not settle on a consistent pair.
void cal_tafromtcph(double tc, double ph, double& tax, const carbonate_constants& k) {
  const double h = p10(-ph);
  const hydrogen_terms a = acid_terms(h, k);
  tax = tc * k.k1 * (2.0 * k.k2 + h) / (h * h + k.k1 * h + k.k1 * k.k2) + k.tb * k.kb / (k.kb + h) + k.kw / h -
        a.hfree - a.hso4 - a.hf;
}

void cal_fco2fromtcph(double tc, double ph, double& fco2x, const carbonate_constants& k) {
  const double h = p10(-ph);
  fco2x = tc * h * h / (h * h + k.k1 * h + k.k1 * k.k2) / k.k0;
}

void co2sys(int32_t mode, double temp, double salt, double /*pres*/, double tain, double tcin, double phin,
            double& phout, double& fco2out, double& taout) {
  // Other modes leave all outputs untouched. Mode 0 writes phout and fco2out, mode 1 only taout.
  if (mode != 0 && mode != 1) return;
  carbonate_constants k;
  cal_constants(temp, salt, 0.0, k);
  if (mode == 0) {
    cal_phfromtatc(tain, tcin, phout, k);
    cal_fco2fromtcph(tcin, phout, fco2out, k);
  } else {
    cal_tafromtcph(tcin, phin, taout, k);
  }
}

double bgm_carbon_co2(double ionic, double temp, double dic, double ph) {
  const ionic_constants k = ionic_k(ionic, temp, 273.0);
  const double h = p10(-ph);
  // The fraction of DIC present as CO2 is dimensionless, which is why the result keeps the unit of
  // dic.
  return dic * h * h / ((k.ka2 + h) * k.ka1 + h * h);
}

// Evaluates the alkalinity error on n pH points from b below the pH of h upward, and returns a
// hydrogen ion concentration, not a pH. Points are numbered from 1 and element 0 is unused.
double iterateph(double ct, double ta, double h, double ka1, double ka2, double kw, int32_t n, double b) {
  const double ph0 = -std::log10(h), start = ph0 - b, step = 2.0 * b / n;
  std::vector<double> hc(static_cast<size_t>(n) + 1), r(static_cast<size_t>(n) + 1);
  for (int32_t c = 1; c <= n; ++c) {
    hc[c] = p10(-(start + (c - 1) * step));
    const double e = kw / hc[c] + ct * (ka1 * hc[c] + 2.0 * ka1 * ka2) / (hc[c] * hc[c] + ka1 * hc[c] + ka1 * ka2) - hc[c];
    r[c] = e - ta;
  }
  double low = 100.0;
  int32_t loc = 0;
  for (int32_t c = 1; c <= n; ++c) {
    if (std::fabs(r[c]) < std::fabs(low)) {
      low = r[c];
      loc = c;
    }
  }
  // Keeps both neighbours inside 1 to n: with n = 100, a best point of 100 becomes 99, and 0 or 1
  // becomes 2. This needs n of at least 3.
  if (loc >= n) loc = n - 1;
  if (loc <= 1) loc = 2;
  int32_t loc2 = loc + 1;
  // Looks for the neighbour with an error of opposite sign, upper one first. If neither has one,
  // loc2 stays at loc + 1.
  if (low <= 0.0) {
    if (r[loc + 1] > 0.0) {
      loc2 = loc + 1;
    } else if (r[loc - 1] > 0.0) {
      loc2 = loc - 1;
    }
  } else {
    if (r[loc + 1] < 0.0) {
      loc2 = loc + 1;
    } else if (r[loc - 1] < 0.0) {
      loc2 = loc - 1;
    }
  }
  // Linear interpolation between the two points. A positive error means too much alkalinity, so h
  // is raised: errors of 1 and -3 move it a quarter of the gap.
  return hc[loc] + std::fabs(hc[loc] - hc[loc2]) * r[loc] / (std::fabs(r[loc]) + std::fabs(r[loc2]));
}

double calcph(double ct, double ta, double h, double ka1, double ka2, double kw) {
  // Coarse pass in steps of 0.05 pH over 2.5 either side, then a fine pass in steps of 0.005
  // around its result.
  const double h1 = iterateph(ct, ta, h, ka1, ka2, kw, 100, 2.5);
  return iterateph(ct, ta, h1, ka1, ka2, kw, 200, 0.5);
}

void ionic_equilibrium(double ionic, double salt, double temp, double dic, double& ph, double& pco2) {
  const ionic_constants k = ionic_k(ionic, temp, 273.15);
  const double h = p10(-ph);
  // Alkalinity comes from the incoming pH and the same DIC, so the pH passed in sets the balance
  // that the search must meet.
  const double ta = k.kw / h - h + dic * (2.0 * k.ka1 * k.ka2 + k.ka1 * h) / ((k.ka2 + h) * k.ka1 + h * h);
  const double hn = calcph(dic, ta, h, k.ka1, k.ka2, k.kw);
  // A result that is not positive, or is NaN, leaves pH as it was, and pCO2 then follows from that
  // old pH.
  if (hn > 0.0) ph = -std::log10(hn);
  pco2 = 1e-6 * bgm_carbon_co2(ionic, temp, dic, ph) / co2_solubility(salt, temp);
}

}  // namespace bgm_carbon
