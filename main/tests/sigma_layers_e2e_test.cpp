// Sigma-layer models against their depth-averaged twins: a layered lake stays at rest over a
// flat and a sloping bed, a layered dam break keeps the depth of the 2D run, with and without
// mode splitting, and a step far beyond the stable one still ends with the overdraw error.
#include <algorithm>
#include <cmath>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

// Four sigma layers, thinner towards the bed.
constexpr const char* sigma_keys =
    "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n"
    "VERTICAL MIXING MODEL == CONSTANT\nVERTICAL MIXING PARAMETERS == 1e-3\n";

void write_sigma(const model& m) { m.write("sigma.csv", "SIGMA\n0.7\n0.45\n0.2\n"); }

std::string mode_keys(bool layered) { return layered ? std::string(sigma_keys) : std::string(); }

struct rest_case {
  const char* name;
  bool sloping, mode_split;
};
void PrintTo(const rest_case& c, std::ostream* os) { *os << c.name; }

class SigmaLakeAtRest : public ::testing::TestWithParam<rest_case> {};

TEST_P(SigmaLakeAtRest, StaysLevelAndStill) {
  const rest_case& c = GetParam();
  model m;
  basin b;
  b.nx = 10;
  b.ny = 6;
  if (c.sloping) b.zb_xy = [&b](double x, double y) { return -3.0 + 0.12 * (x - b.x0) / 10.0 + 0.05 * (y - b.y0) / 10.0; };
  m.write("mesh.2dm", b.text());
  write_sigma(m);
  m.write("lake.fvc", e2e::control(std::string(sigma_keys) +
                                       "INITIAL WATER LEVEL == 0.5\nOUTPUT == NETCDF\nOUTPUT PARAMETERS == H, D, V\n"
                                       "OUTPUT INTERVAL == 150\nEND OUTPUT\n",
                                   300.0 / 3600.0, c.mode_split));
  const e2e::result r = m.run("lake.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data H = e2e::nc_read(m.file("lake.nc"), "H");
  const e2e::nc_data U = e2e::nc_read(m.file("lake.nc"), "V_x"), V = e2e::nc_read(m.file("lake.nc"), "V_y");
  ASSERT_EQ(H.n, b.cells().size());
  ASSERT_EQ(H.records(), 3u);
  ASSERT_FALSE(U.v.empty());
  ASSERT_EQ(U.v.size(), V.v.size());
  // The same rounding floor as the depth-averaged lake (docs/solver.md): a layer that moved the
  // column's water instead of its own share would stop the run within the first steps.
  for (size_t k = 0; k < H.v.size(); ++k) EXPECT_NEAR(H.v[k], 0.5, 5e-6) << "entry " << k;
  double vmax = 0.0;
  for (size_t k = 0; k < U.v.size(); ++k) vmax = std::max(vmax, std::hypot(U.v[k], V.v[k]));
  EXPECT_LT(vmax, 2e-4);
}

INSTANTIATE_TEST_SUITE_P(Lakes, SigmaLakeAtRest,
                         ::testing::Values(rest_case{"FlatBed", false, false}, rest_case{"SlopingBed", true, false},
                                           rest_case{"FlatBedModeSplit", false, true},
                                           rest_case{"SlopingBedModeSplit", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A frictionless dam break in a channel 200 m long: 1 m of water behind the dam, 0.2 m in front.
constexpr double t_end = 20.0;

/// Final depth of every cell, for a layered or a depth-averaged run of the same channel.
std::vector<double> dam_depth(bool layered, bool mode_split, const std::string& extra = "", e2e::result* out = nullptr) {
  model m;
  basin b;
  b.h = 4.0;
  b.nx = 50;
  b.ny = 2;
  b.zb = [](int) { return 0.0; };
  m.write("mesh.2dm", b.text());
  write_sigma(m);
  const double x_dam = b.x0 + 100.0;
  m.write("ic.csv", e2e::still_ic(b, [&](const basin::cell& k) { return k.x < x_dam ? 1.0 : 0.2; }));
  m.write("dam.fvc", e2e::control(mode_keys(layered) + e2e::stable_cfl(false, 1) +
                                      "INITIAL CONDITION 2D == ic.csv\nINCLUDE BED FRICTION == 0\n"
                                      "OUTPUT == NETCDF\nOUTPUT PARAMETERS == D\nOUTPUT INTERVAL == " +
                                      std::to_string(t_end) + "\nEND OUTPUT\n" + extra,
                                  t_end / 3600.0, mode_split));
  const e2e::result r = m.run("dam.fvc", 2);
  if (out != nullptr) {
    *out = r;
    return {};
  }
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data d = e2e::nc_read(m.file("dam.nc"), "D");
  if (d.n != b.cells().size() || d.records() < 2) {
    ADD_FAILURE() << "no final record in dam.nc";
    return {};
  }
  std::vector<double> v(d.n);
  for (size_t k = 0; k < d.n; ++k) v[k] = d.at(-1, k);
  return v;
}

class SigmaDamBreak : public ::testing::TestWithParam<bool> {};

TEST_P(SigmaDamBreak, KeepsTheDepthOfTheDepthAveragedRun) {
  const bool split = GetParam();
  const std::vector<double> flat = dam_depth(false, false);
  const std::vector<double> layered = dam_depth(true, split);
  ASSERT_EQ(flat.size(), layered.size());
  ASSERT_FALSE(flat.empty());
  // Without friction and with the same velocity in every layer the layered equations are the
  // depth-averaged ones, so a single-mode run differs only by rounding (measured: 3e-8 m) and a
  // mode-split run by the split itself (measured: 4.1e-3 m, at most 0.031 m at the bore).
  double l1 = 0.0, worst = 0.0, moved = 0.0;
  for (size_t k = 0; k < flat.size(); ++k) {
    l1 += std::fabs(layered[k] - flat[k]);
    worst = std::max(worst, std::fabs(layered[k] - flat[k]));
    moved = std::max(moved, std::fabs(flat[k] - (k % 50 < 25 ? 1.0 : 0.2)));
  }
  l1 /= static_cast<double>(flat.size());
  EXPECT_GT(moved, 0.2);  // the dam did break
  EXPECT_LT(l1, split ? 5e-3 : 1e-6) << "largest difference " << worst;
}

INSTANTIATE_TEST_SUITE_P(Modes, SigmaDamBreak, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "ModeSplit" : "SingleMode"); });

TEST(SigmaDamBreak, AStepFarBeyondTheStableOneStillEndsWithTheOverdrawError) {
  e2e::result r;
  dam_depth(true, false, "CFL == 6.0\nTIMESTEP LIMITS == 2.0, 5.0\n", &r);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("depth has gone negative at cell "), std::string::npos) << r.out << r.err;
}

}  // namespace
