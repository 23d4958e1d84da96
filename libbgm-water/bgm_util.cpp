// Environmental utilities of the biogeochemical models.
#include "libbgm-water/bgm_util.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_nml.hpp"

namespace bgm_util {

namespace {

// Offers stand-alone calculations for the biogeochemical models: text and file helpers, an index
// sort, gas exchange and saturation, phosphate sorption, temperature and salinity factors, and
// soil heat conduction. No state is kept here between calls; results are returned or written into
// the caller's arguments. soiltemp and initialtemp share one solver, conduct, and both first copy
// their input into arrays that run from the surface node 0 to the fixed bottom node m + 1.
double clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

std::string left_padded(std::string_view s, size_t len) {
  std::string t = gen_string::adjustl(s);
  if (len > 0 && t.size() > len) t.resize(len);
  return t;
}

// One implicit-explicit step of the soil conduction: fills tn(1..m) given tn(0) and tn(m+1).
void conduct(int32_t m, const std::vector<double>& z, const std::vector<double>& w, const std::vector<double>& t,
             std::vector<double>& tn, std::vector<double>& k) {
  // Needs m of at least 1 and strictly increasing z. The two extra elements are the boundary nodes
  // 0 and m + 1.
  std::vector<double> cp(m + 2, 0.0), a(m + 2, 0.0), b(m + 2, 0.0), c(m + 2, 0.0), d(m + 2, 0.0);
  k[0] = 20.0;
  for (int32_t i = 1; i <= m; ++i) {
    const double wi = w[i];
    // k[i] is the conductance between nodes i and i + 1, so the conductivity is divided by their
    // distance; cp[i] is the heat capacity of half the span around node i, divided by a step of
    // 3600 s.
    k[i] = (0.65 + 1.378 * wi - 0.181 * std::exp(-std::pow(8.505553499465135 * wi, 4))) / (z[i + 1] - z[i]);
    cp[i] = (1177358.4905660378 + 4180000.0 * wi) * (z[i + 1] - z[i - 1]) / 7200.0;
  }
  for (int32_t i = 1; i <= m; ++i) {
    // New temperatures weigh 0.6 and old ones 0.4. The matrix is symmetric, so one value serves as
    // the upper entry of row i and the lower entry of row i + 1.
    a[i + 1] = c[i] = -0.6 * k[i];
    b[i] = 0.6 * (k[i - 1] + k[i]) + cp[i];
    d[i] = 0.4 * k[i - 1] * t[i - 1] + (cp[i] - 0.4 * (k[i - 1] + k[i])) * t[i] + 0.4 * k[i] * t[i + 1];
  }
  // The new boundary temperatures are known, so their terms move to the right-hand side.
  d[1] += 0.6 * k[0] * tn[0];
  d[m] += 0.6 * k[m] * tn[m + 1];
  // Forward elimination removes the lower entries; the last loop then substitutes back from node m
  // - 1 to 1.
  for (int32_t i = 1; i <= m - 1; ++i) {
    c[i] /= b[i];
    d[i] /= b[i];
    b[i + 1] -= a[i + 1] * c[i];
    d[i + 1] -= a[i + 1] * d[i];
  }
  tn[m] = d[m] / b[m];
  for (int32_t i = m - 1; i >= 1; --i) tn[i] = d[i] - c[i] * tn[i + 1];
}

}  // namespace

// The unit is not reserved, so a second call before it is opened gives the same number. The result
// is -1 when 10 to 99 are all in use.
int32_t find_free_lun() {
  for (int32_t u = 10; u <= 99; ++u)
    if (!bgm_nml::is_open(u)) return u;
  return -1;
}

void bgm_real2str(double num, std::string& str) { str = left_padded(fortran_io::edit_f(num, 12, 4), 0); }

void bgm_int2str(int32_t num, std::string& str) { str = std::to_string(num); }

double exp_integral(double x) {
  // Between -2 and 22 a power series is summed, with more terms for larger x (3.7 takes 16);
  // elsewhere a continued fraction is used. There the magnitude of x is at least 2, so the integer
  // division below cannot divide by zero.
  if (std::fabs(x - 10.0) < 12.0) {
    if (x == 0.0) return 0.0;
    const int64_t n = 2 * std::llabs(static_cast<int64_t>(std::trunc(x))) + 10;
    double f = 1.0 / static_cast<double>((n + 1) * (n + 1));
    for (int64_t j = n; j >= 1; --j) {
      const double dj = static_cast<double>(j);
      f = (f * x * dj + 1.0) / (dj * dj);
    }
    return x * f + std::log(1.781072418 * std::fabs(x));
  }
  const int64_t n = 20 / std::llabs(static_cast<int64_t>(std::trunc(x))) + 5;
  double b = x;
  for (int64_t j = n; j >= 1; --j) b = x + 1.0 / (1.0 / b - 1.0 / static_cast<double>(j));
  return std::exp(x) / b;
}

// Sorts the 1-based positions start to end of ia so that the ra values they point to ascend; ra
// itself is not moved. ra {3, 1, 2} with ia {1, 2, 3} gives ia {2, 3, 1}.
void qsort(std::span<const double> ra, std::span<int32_t> ia, int32_t start, int32_t end) {
  if (start >= end) return;
  auto key = [&](int32_t pos) { return ra[static_cast<size_t>(ia[static_cast<size_t>(pos - 1)] - 1)]; };
  auto swap = [&](int32_t p, int32_t q) { std::swap(ia[static_cast<size_t>(p - 1)], ia[static_cast<size_t>(q - 1)]); };
  const double v = key(start);
  int32_t l = start + 1, r = end;
  while (l < r) {
    if (key(l) <= v) {
      ++l;
    } else if (key(r) < v) {
      swap(l, r);
    } else {
      --r;
    }
  }
  if (v > key(l)) {
    swap(start, l);
  } else {
    swap(start, l - 1);
  }
  qsort(ra, ia, start, l - 1);
  qsort(ra, ia, r, end);
}

bool in_zone_set(double matz, std::span<const double> active_zones) {
  // Ids are compared exactly, and an empty set contains no zone.
  return std::any_of(active_zones.begin(), active_zones.end(), [&](double z) { return z == matz; });
}

double water_viscosity(double& temperature) {
  // The caller's variable is clamped too, so pass a copy if the original matters.
  temperature = clamp(temperature, 0.0, 100.0);
  const double t = temperature;
  double mu = 0.0;
  if (t <= 20.0) {
    mu = 1.7789 - 0.0556 * t + 0.0008 * t * t;
  } else if (t <= 60.0) {
    mu = 1.5471 - 0.0323 * t + 0.0002 * t * t;
  } else {
    mu = 1.1026 - 0.0141 * t + 0.00006 * t * t;
  }
  return mu / 1000.0;
}

double bgm_gas_piston_velocity(double wshgt, double wind, double tem, double sal, const piston_args& a) {
  // Logarithmic wind profile with a roughness length of 0.000114 m, scaled to 10 m.
  const double u = wind * 11.381897202563824 / std::log(wshgt / 0.000114);
  // A given la bypasses the Schmidt number and the piston models; it must be positive for the
  // logarithm. The division turns cm/h into m/s.
  if (a.la) return ((1.48 + 0.39 * std::log10(*a.la)) * u + 2.51) / 360000.0;
  const double t = clamp(tem, 0.0, 38.0), s = clamp(sal, 0.0, 75.0);
  const double t2 = t * t, t3 = t2 * t;
  double sc = 590.0;
  switch (a.schmidt_model) {
    case 1: sc = (0.9 + 0.1 * s / 35.0) * (1953.4 - 128.0 * t + 3.9918 * t2 - 0.050091 * t3); break;
    case 2: sc = (0.9 + s / 350.0) * (2073.1 - 125.62 * t + 3.6276 * t2 - 0.043219 * t3); break;
    case 3: sc = (1.0 + 0.0034 * s) * (1800.6 - 120.1 * t + 3.7818 * t2 - 0.047608 * t3); break;
    case 4: sc = 2039.2 - 120.31 * t + 3.4209 * t2 - 0.040437 * t3; break;
    case 5: sc = 1897.8 - 114.28 * t + 3.2902 * t2 - 0.039061 * t3; break;
    case 6: sc = 2055.6 - 137.11 * t + 4.3173 * t2 - 0.05435 * t3; break;
    default: break;
  }
  const double v = a.vel.value_or(0.0);
  // A missing depth scale counts as 1 m in the formulas that need one.
  const double h = a.depth.value_or(1.0);
  // A Schmidt number of 600 gives a factor of 1, and 2400 gives 0.5.
  const double s600 = std::pow(sc / 600.0, -0.5);
  double k = 0.0;  // cm/h
  switch (a.piston_model) {
    case 1: k = 0.31 * u * u * std::pow(sc / 660.0, -(u < 3.0 ? 0.66 : 0.5)); break;
    case 2: k = 0.251 * u * u * std::pow(sc / 660.0, -0.5); break;
    case 3: k = 0.26 * u * u * s600; break;
    case 4: k = (0.77 * std::sqrt(v) * std::pow(h, -0.5) + 0.266 * u * u) * s600; break;
    case 5: k = 1.91 * std::exp(0.35 * u) * s600; break;
    case 6: k = (1.0 + 2.58 * u + 1.719 * std::sqrt(v) * std::pow(h, -0.5)) * s600; break;
    case 7: k = (-0.08 + 0.26 * v + 0.83 * u + 0.59 * h) * s600; break;
    case 8: k = (-1.07 + 0.36 * v + 0.99 * u + 0.87 * h) * s600; break;
    case 9: {
      const double k600 = u < 3.0 ? 0.17 * u : (u < 13.0 ? 2.85 * u - 9.65 : 5.9 * u - 49.3);
      k = k600 * s600;
      break;
    }
    default: break;
  }
  return k / 360000.0;
}

double bgm_oxygen_sat(double salt, double temp) {
  const double ta = temp + 273.15, x = ta / 100.0;
  // Fresh water at 20 degrees ends up at about 283 mmol/m3.
  const double lnc = -173.4292 + 143.3483 * std::log(x) + 24963.39 / ta - 21.8492 * ta / 100.0 +
                     salt * (-0.033096 + 0.014259 * ta / 100.0 - 0.0017 * x * x);
  // mL/L to mg/L (1.42763), to mmol/L (1/32), to mmol/m3.
  return std::exp(lnc) * 1.42763 * 0.03125 * 1000.0;
}

double bgm_n2o_sat(double salt, double temp) {
  const double tk = 1.00024 * temp + 273.15, y = tk / 100.0;
  const double lnf = -165.8806 + 22287.43 / tk + 92.0792 * std::log(y) - 1.48425 * y * y +
                     salt * (-0.056235 + 0.031619 * y - 0.0048472 * y * y);
  const double pw = std::exp(24.4543 - 6745.09 / tk - 4.8489 * std::log(y) - 0.000544 * salt);
  // Dividing by 1 - pw corrects for water vapour: pw is about 0.023 for fresh water at 20 degrees,
  // which raises the result by 2.4 %.
  return 1000000.0 * std::exp(lnf) / (1.0 - pw);
}

double ftemp_function(int32_t method, double t_max, double t_std, double theta, double atn, double btn, double ktn,
                      double temp) {
  // Any other method, or a NaN temperature, means no temperature effect.
  if (method != 1 || std::isnan(temp)) return 1.0;
  if (temp > t_max) return 0.0;
  if (temp < t_std) return std::pow(theta, temp - 20.0);
  return std::pow(theta, temp - 20.0) - std::pow(theta, ktn * (temp - atn)) + btn;
}

void po4adsorptionfraction(int32_t model, double po4tot_, double particleconc_, double kpo4p, double k, double qm,
                           double& po4dis, double& po4par, const po4_args& a) {
  // The floors keep c usable as a divisor in case 3. kpo4p matters only in case 1, and k and qm
  // only in case 2.
  const double p = std::max(po4tot_, 1e-10), c = std::max(particleconc_, 1e-10);
  switch (model) {
    case 1: {
      // With b = 0.25, a total of 10 splits into 2 particulate and 8 dissolved.
      const double b = kpo4p * c;
      po4par = b / (1.0 + b) * p;
      po4dis = p / (1.0 + b);
      break;
    }
    case 2: {
      double f = 1.0;
      if (a.theph) {
        const double ph = clamp(*a.theph, 2.0, 12.0);
        f = 0.9574 + 0.0428 * ph - 0.0094 * ph * ph;
      }
      const double aa = 1.0 / k + p, bb = qm * c * f;
      // This is the smaller root of the Langmuir balance; the larger one would exceed the total.
      // With 1 / k, p and bb all 1, q is 0.382 and 0.618 stays dissolved.
      const double q = 0.5 * (aa + bb - std::sqrt((aa - bb) * (aa - bb) + 4.0 * f * c * qm / k));
      po4par = clamp(q, 0.0, p);
      po4dis = p - po4par;
      break;
    }
    case 3: {
      const double t = std::max(a.temp.value_or(20.0), 15.0), s = a.salt.value_or(1.0);
      const double x = 1000.0 * p / c;
      const double a2 = 1225.96 - 278.77 * std::log(t) - 6880.49 / t + 0.4561 * s;
      const double a1 = -140.5 + 30.67 * std::log(t) + 1098.2 / t + 0.0907 * s;
      po4dis = (a2 * x + a1) * x;
      po4par = clamp(p - po4dis, 0.0, p);
      break;
    }
    default:
      po4dis = p;
      po4par = 0.0;
      break;
  }
}

double fsal_function(double s, double mins, double smin, double smax, double maxs) {
  if (smin <= s && s <= smax) return 1.0;
  double f = 0.0;
  // Falls from 1 at smax to 0 at maxs along a parabola: smax 10, maxs 20 and s 15 give 75 / 100 =
  // 0.75. Past maxs the value is negative and the final max lifts it to 0.
  if (s > smax) f = (2.0 * smax * (s - maxs) + maxs * maxs - s * s) / ((smax - maxs) * (smax - maxs));
  if (mins < s && s < smin) {
    const double u = (s - mins) / smin, u0 = (smin - mins) / smin;
    f = (2.0 * u - u * u) / (2.0 * u0 - u0 * u0);
  }
  if (s <= mins) f = 0.0;
  // A smin of 0 means no lower limit, so this overrides the 0 set just above.
  if (smin == 0.0 && s <= smin) f = 1.0;
  return std::max(f, 0.0);
}

void soiltemp(int32_t m, std::span<const double> depth, std::span<const double> wv, double toptemp,
              std::span<double> temp, double& heatflux) {
  std::vector<double> z(m + 2), w(m + 2, 0.0), t(m + 2), tn(m + 2), k(m + 2, 0.0);
  for (int32_t i = 0; i <= m + 1; ++i) z[i] = depth[static_cast<size_t>(i)];
  for (int32_t i = 1; i <= m; ++i) w[i] = wv[static_cast<size_t>(i - 1)];
  t[0] = toptemp;
  // temp has no surface entry: index i - 1 holds node i, and its last entry is the fixed bottom
  // temperature.
  for (int32_t i = 1; i <= m + 1; ++i) t[i] = temp[static_cast<size_t>(i - 1)];
  tn[0] = toptemp;
  tn[m + 1] = t[m + 1];
  conduct(m, z, w, t, tn, k);
  // Uses the solver's own 0.4 and 0.6 weights, so the flux agrees with the step just taken; it is
  // positive when the surface is warmer than node 1.
  heatflux = k[0] * (0.4 * (t[0] - t[1]) + 0.6 * (tn[0] - tn[1]));
  for (int32_t i = 1; i <= m + 1; ++i) temp[static_cast<size_t>(i - 1)] = tn[i];
}

void initialtemp(int32_t m, std::span<const double> depth, double wv, double toptemp, double bottemp,
                 int32_t nspinupdays, std::span<double> tnew) {
  // Without spin-up days tnew is left untouched. Otherwise it needs m + 2 entries, because unlike
  // temp in soiltemp it includes the surface node.
  if (nspinupdays <= 0) return;
  std::vector<double> z(m + 2), w(m + 2, wv), t(m + 2, bottemp), tn(m + 2, 0.0), k(m + 2, 0.0);
  for (int32_t i = 0; i <= m + 1; ++i) z[i] = depth[static_cast<size_t>(i)];
  t[0] = t[1] = toptemp;
  tn[m + 1] = bottemp;
  int32_t hours = 0, days = 0;
  do {
    // Each pass is one hour. The day count rises on the pass after the 24th, so one day takes 25
    // passes and two days take 49.
    if (++hours > 24) {
      ++days;
      hours -= 24;
    }
    tn[0] = 5.0;
    conduct(m, z, w, t, tn, k);
    for (int32_t i = 0; i <= m + 1; ++i) tnew[static_cast<size_t>(i)] = tn[i];
    for (int32_t i = 1; i <= m; ++i) t[i] = tn[i];
  } while (nspinupdays > days);
}

bool make_dir_path(std::string_view dir) {
  const std::string d = gen_string::trim_right(dir);
  for (size_t i = 1; i < d.size(); ++i) {
    // Makes the directory before each slash, parents first: a/b/c makes a and a/b but not c, which
    // would need a closing slash. The result of mkdir is not checked, so a directory that already
    // exists does not stop the loop.
    if (d[i] == '/') ::mkdir(d.substr(0, i).c_str(), 0777);
  }
  return true;
}

int32_t param_file_type(std::string_view fname) {
  const std::string f = gen_string::trim_right(fname);
  // The dot must be fourth from the end, so only three-letter extensions pass; case does not
  // matter, and A.CSV gives 1.
  if (f.size() < 4 || f[f.size() - 4] != '.') return -1;
  const std::string ext = gen_string::lower_s(f.substr(f.size() - 3));
  if (ext == "csv") return 1;
  if (ext == "nml") return 2;
  return -1;
}

}  // namespace bgm_util
