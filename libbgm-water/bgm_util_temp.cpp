// Temperature-function fitting of the organism groups: the curve theta^(T-20) below T_std,
// theta^(T-20) - theta^(kTn (T - aTn)) + bTn up to T_max, with kTn found by Newton's method so
// that the curve peaks at T_opt and vanishes at T_max.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_core.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_util {

namespace {

// Every report line goes to the standard output and to the report file.
struct report {
  std::ofstream file;
  void line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    file << text << '\n';
  }
  void blank() { line(" "); }
  void value(const char* label, double v) { line(fortran_io::write_list({std::string(label), v})); }
};

}  // namespace

void bgm_bio_temp_function(int32_t numg, std::span<const double> theta, std::span<double> t_std,
                           std::span<double> t_opt, std::span<double> t_max, std::span<double> atn,
                           std::span<double> btn, std::span<double> ktn, std::span<const std::string> name) {
  std::error_code ec;
  const std::string file = bgm_core::bgm_working_file("tmp.tmp");
  std::filesystem::remove(file, ec);
  report r;
  r.file.open(file, std::ios::out | std::ios::trunc);
  if (!r.file) {
    std::printf(" ERROR: cannot create the temperature-function report %s in %s\n", file.c_str(),
                std::filesystem::current_path(ec).string().c_str());
    bgm_core::bgm_stop("");
  }
  // One tolerance serves all groups: it bounds gk in the Newton fit and the distance from
  // theta^(T-20) in the scan for negative inputs, and a widening made for one group stays in force
  // for the groups after it.
  double tol = 0.05;
  std::vector<std::vector<double>> table;
  for (int32_t g = 1; g <= numg; ++g) {
    const size_t i = static_cast<size_t>(g - 1);
    const double th = theta[i];
    double ts = t_std[i], to = t_opt[i], tm = t_max[i];
    // Three negative inputs carry the coefficients themselves: T_std -0.5, T_opt -25 and T_max
    // -1.2 mean kTn 0.5, aTn 25 and bTn 1.2. The scan from 0 to 40 in steps of 0.1 then overwrites
    // them with the temperatures it can read off the curve.
    if (ts < 0.0 && to < 0.0 && tm < 0.0) {
      ktn[i] = -ts;
      atn[i] = -to;
      btn[i] = -tm;
      double fmax = 0.0;
      for (int l = 0; l <= 400; ++l) {
        const double t = l / 10.0;
        const double base = std::pow(th, t - 20.0);
        const double f = base + btn[i] - std::pow(th, ktn[i] * (t - atn[i]));
        // Later hits overwrite earlier ones, so t_max ends as the last temperature with a positive
        // curve and t_std as the last one within tol of theta^(T-20).
        if (f > 0.0) t_max[i] = t;
        if (f > fmax) {
          t_opt[i] = t;
          fmax = f;
        }
        if (base - tol < f && f < base + tol) t_std[i] = t;
      }
      ts = t_std[i];
      to = t_opt[i];
      tm = t_max[i];
    } else {
      const double vo = std::pow(th, to - 20.0), vm = std::pow(th, tm - 20.0), lt = std::log(th);
      double k = 6.0, gk = 0.0;
      int32_t count = 0;
      // A NaN gk never lies within tol, so it needs its own exit from the loop.
      do {
        // Each hundredth pass widens the tolerance by 0.01, so a fit that will not settle can
        // still end with a coarser result.
        if (++count == 100) {
          count = 0;
          tol += 0.01;
        }
        // Zero slope at T_opt gives theta^(-k aTn) = vo / (k theta^(k T_opt)). Put into the
        // condition at T_max, with bTn = theta^(k (T_std - aTn)), this leaves k as the one unknown
        // and gk = 0 as its equation.
        gk = k * vm * std::pow(th, k * to) - (std::pow(th, k * tm) - std::pow(th, k * ts)) * vo;
        const double gd =
            std::pow(th, k * to) * vm * (1.0 + k * to * lt) - lt * vo * (tm * std::pow(th, k * tm) - ts * std::pow(th, k * ts));
        k -= gk / gd;
      } while (!(gk > -tol && gk < tol) && !std::isnan(gk));
      ktn[i] = k;
      // k = 0 also solves the equation but would divide by zero below. With theta 1, for instance,
      // the logarithm is 0, gk is 6 and gd is 1, so the first step lands on it.
      if (k == 0.0) {
        atn[i] = btn[i] = 0.0;
      } else {
        atn[i] = -std::log(vo / (k * std::pow(th, k * to))) / (k * lt);
        // This value of bTn makes the two branches of the curve meet at T_std.
        btn[i] = std::pow(th, k * (ts - atn[i]));
      }
    }
    if (g == 1) {
      r.blank();
      r.line(" Phytoplankton temperature limitation parameters: ");
      // The 90 rows run from 0 to 44.5 degrees in half-degree steps; column 0 holds the
      // temperature and column g the curve of group g.
      table.assign(90, std::vector<double>(static_cast<size_t>(numg) + 1, 0.0));
      for (size_t j = 0; j < 90; ++j) table[j][0] = 0.5 * static_cast<double>(j);
    }
    r.blank();
    r.line(" " + std::string("    Phytoplankton group: ") + gen_string::trim_right(name[i]));
    // A single zero temperature is enough to switch the limitation off in the table; the
    // coefficients computed above stay in the output lists.
    if (ts == 0.0 || to == 0.0 || tm == 0.0) {
      r.line(" " + std::string("        Temperature limitation set to NONE "));
      for (auto& row : table) row[static_cast<size_t>(g)] = 1.0;
      continue;
    }
    if (ktn[i] < 0.1 && btn[i] > 100.0) {
      for (const char* l : {"        Cannot resolve temperature function", "        See manual for suggested modifications",
                            "        Exiting"}) {
        r.line(" " + std::string(l));
      }
      r.file.close();
      std::printf(" \n");
      bgm_core::bgm_stop("");
    }
    r.value("        kTn = ", ktn[i]);
    r.value("        aTn = ", atn[i]);
    r.value("        bTn = ", btn[i]);
    r.value("        theta = ", th);
    r.value("        T_std = ", ts);
    r.value("        T_opt = ", to);
    r.value("        T_max = ", tm);
    for (auto& row : table) {
      const double t = row[0];
      double v = 0.0;
      if (t <= ts) v = std::max(std::pow(th, t - 20.0), 0.0);
      if (ts < t && t <= tm) v = std::max(std::pow(th, t - 20.0) + btn[i] - std::pow(th, ktn[i] * (t - atn[i])), 0.0);
      if (t > tm) v = 0.0;
      row[static_cast<size_t>(g)] = v;
    }
  }
  r.blank();
  r.line(" Phytoplankton temperature limitation functions: ");
  std::string header = "Temperature,";
  for (int32_t g = 1; g <= numg; ++g) header += gen_string::trim_right(name[static_cast<size_t>(g - 1)]) + ",";
  r.line(header);
  for (const auto& row : table) {
    std::string l = fortran_io::edit_f(row[0], 4, 1) + ",";
    for (int32_t g = 1; g <= numg; ++g) l += fortran_io::edit_f(row[static_cast<size_t>(g)], 7, 5) + ",";
    r.line(l);
  }
}

}  // namespace bgm_util
