// The first seiche of a closed frictionless basin against the linear long-wave answer: a standing
// wave eta = a cos(pi x / L) cos(2 pi t / T) with T = 2 L / sqrt(g h), depth-averaged and in sigma
// layers, with mode splitting on and off.  The first-order upwind scheme damps the wave as a
// diffusion of c dx (1 - C) / 2 would (its modified equation, C = c dt / dx): by the factor
// exp(-pi^2 dx (1 - C) / L) each period, which the crests must follow.  The second-order scheme
// keeps the wave: its crests may fall a little but never rise (an undamped scheme that amplifies
// would create energy).
#include <algorithm>
#include <cmath>
#include <sstream>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

constexpr double L = 1000.0, depth = 10.0, amp = 0.02, g = 9.80665;
const double period = 2.0 * L / std::sqrt(g * depth);  // 201.9 s
constexpr int periods = 3;
constexpr double dx = 20.0;

struct seiche_case {
  const char* name;
  bool layered, mode_split;
  int order = 1;
  double dt = 0.9;  ///< fixed step [s]: a Courant number of 0.89 on the CFL length of 10 m
};
void PrintTo(const seiche_case& c, std::ostream* os) { *os << c.name; }

/// The level series (time [s], level [m]) at the centre of the basin's westmost cell.
std::vector<std::pair<double, double>> run_seiche(const seiche_case& c) {
  model m;
  basin b;
  b.h = dx;
  b.nx = static_cast<int>(L / b.h);
  b.ny = 1;
  b.zb = [](int) { return -depth; };
  m.write("mesh.2dm", b.text());
  m.write("ic.csv", e2e::still_ic(b, [&](const basin::cell& k) { return amp * std::cos(M_PI * (k.x - b.x0) / L); }));
  m.write("sigma.csv", "SIGMA\n0.75\n0.5\n0.25\n");
  m.write("pts.csv", "X,Y,ID,LABEL\n1010,2010,1,WEST\n");
  const std::string layers = c.layered ? "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n"
                                         "VERTICAL MIXING MODEL == CONSTANT\nVERTICAL MIXING PARAMETERS == 1e-4\n"
                                       : "";
  std::ostringstream step;
  step << "CFL == 1.0\nTIMESTEP LIMITS == " << c.dt << ", " << c.dt << "\nSPATIAL ORDER == " << c.order << "\n";
  m.write("seiche.fvc", e2e::control(layers + step.str() +  // dt fixed
                                         "INITIAL CONDITION 2D == ic.csv\n"
                                         "INCLUDE BED FRICTION == 0\nINCLUDE CORIOLIS == 0\n"
                                         "OUTPUT == POINTS\nOUTPUT PARAMETERS == H\nOUTPUT POINTS FILE == pts.csv\n"
                                         "OUTPUT INTERVAL == 2\nEXACT TIMESTEP == 1\nEND OUTPUT\n",
                                     periods * period / 3600.0, c.mode_split));
  const e2e::result r = m.run("seiche.fvc", 2);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::vector<std::pair<double, double>> s;
  const std::vector<std::string> rows = e2e::lines_of(m.read("seiche_POINTS.csv"));
  for (size_t k = 1; k < rows.size(); ++k) {
    std::istringstream in(rows[k]);
    std::string t, h;
    std::getline(in, t, ',');
    std::getline(in, h, ',');
    s.emplace_back(std::strtod(t.c_str(), nullptr) * 3600.0, std::strtod(h.c_str(), nullptr));
  }
  return s;
}

class Seiche : public ::testing::TestWithParam<seiche_case> {};

TEST_P(Seiche, KeepsTheLongWavePeriodAndAmplitude) {
  const seiche_case& c = GetParam();
  const auto s = run_seiche(c);
  ASSERT_GT(s.size(), 100u);
  // Downward zero crossings, interpolated between outputs: one per period.
  std::vector<double> down;
  for (size_t k = 1; k < s.size(); ++k) {
    if (s[k - 1].second > 0.0 && s[k].second <= 0.0) {
      const double f = s[k - 1].second / (s[k - 1].second - s[k].second);
      down.push_back(s[k - 1].first + f * (s[k].first - s[k - 1].first));
    }
  }
  ASSERT_GE(down.size(), 3u);
  const double measured = (down.back() - down.front()) / static_cast<double>(down.size() - 1);
  EXPECT_NEAR(measured, period, 2.5e-3 * period);  // measured: 1.5e-4
  // The crest of each period against the initial one, a cos(pi x / L) at the cell centre, damped
  // by the scheme's own diffusion (measured: within 0.05 %).
  const double crest0 = amp * std::cos(M_PI * 0.5 * dx / L);
  const double courant = std::sqrt(g * depth) * c.dt / dx;
  const double damping = std::exp(-M_PI * M_PI * dx * (1.0 - courant) / L);
  double previous = crest0;
  for (int p = 1; p < periods; ++p) {
    double top = 0.0;
    for (const auto& [t, h] : s) {
      if (std::fabs(t - p * period) < 0.25 * period) top = std::max(top, h);
    }
    if (c.order == 1) {
      const double want = crest0 * std::pow(damping, p);
      EXPECT_NEAR(top, want, 5e-3 * want) << "period " << p;
    } else {
      // Measured: 0.2 % lower each period.  The one explicit stage of the second-order space
      // scheme without its half-step predictor raised the crest by 4 % a period.  First order
      // would lower it by 14 % a period at this Courant number.
      EXPECT_LT(top, previous) << "period " << p << ": the crest must not grow";
      EXPECT_GT(top, 0.98 * crest0) << "period " << p;
    }
    previous = top;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, Seiche,
                         ::testing::Values(seiche_case{"DepthAveraged", false, false},
                                           seiche_case{"DepthAveragedModeSplit", false, true},
                                           seiche_case{"Sigma", true, false}, seiche_case{"SigmaModeSplit", true, true},
                                           seiche_case{"DepthAveragedSecondOrder", false, false, 2},
                                           seiche_case{"DepthAveragedModeSplitSecondOrder", false, true, 2},
                                           seiche_case{"SigmaSecondOrder", true, false, 2},
                                           seiche_case{"SigmaModeSplitSecondOrder", true, true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
