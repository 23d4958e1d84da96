// Sigma-layer models against their depth-averaged twins: a layered lake stays at rest over a
// flat and a sloping bed, a layered dam break keeps the depth of the 2D run, with and without
// mode splitting, a step far beyond the stable one still ends with the overdraw error, and a
// tide that floods and drains a rough tidal flat gives the same water with and without mode
// splitting.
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
  m.write("dam.fvc", e2e::control(mode_keys(layered) + e2e::default_cfl +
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

// Some eight times the stable step: the layers oscillate with the column, and the run stops at the
// first speed no wave of the channel reaches (before, it ended when a cell was overdrawn).
TEST(SigmaDamBreak, AStepFarBeyondTheStableOneStopsAtTheRunsBounds) {
  e2e::result r;
  dam_depth(true, false, "TIMESTEP LIMITS == 5.0, 5.0\n", &r);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("is beyond the fastest wave this model can carry"), std::string::npos) << r.out << r.err;
}

// A tide of 0.5 m floods and drains a rough (Manning 0.05) flat that rises 1.8 m over 300 m,
// with five sigma layers and no vertical mixing: a thin sheet of water whose bed layer, a fifth
// of the depth, has a friction factor dt |Sf| of up to a hundred over an internal step.
struct flat_run {
  e2e::nc_data H, D, U, V;
};
flat_run tidal_flat(bool mode_split) {
  model m;
  basin b;
  b.nx = 30;
  b.ny = 3;
  b.zb = [](int i) { return -1.5 + 0.06 * i; };
  b.west_nodestring = true;
  m.write("mesh.2dm", b.text());
  m.write("sigma.csv", "SIGMA\n0.8\n0.6\n0.4\n0.2\n");
  m.write("wl.csv", "TIME,WL\n0,0.0\n0.25,0.5\n0.5,0.0\n1,0.0\n");
  m.write("flat.fvc", e2e::control("CFL == 0.8\nTIMESTEP LIMITS == 0.01, 30.0\nINITIAL WATER LEVEL == 0.0\n"
                                   "MATERIAL == 1\nBOTTOM ROUGHNESS == 0.05\nEND MATERIAL\n"
                                   "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n"
                                   "BC == WL, 1, wl.csv\nEND BC\n"
                                   "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V, D\nOUTPUT INTERVAL == 60\n"
                                   "END OUTPUT\n",
                                   0.5, mode_split));
  const e2e::result r = m.run("flat.fvc", 2);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::string nc = m.file("flat.nc");
  return {e2e::nc_read(nc, "H"), e2e::nc_read(nc, "D"), e2e::nc_read(nc, "V_x"), e2e::nc_read(nc, "V_y")};
}

TEST(SigmaTidalFlat, ModeSplittingKeepsTheThinSheetAsSlowAndTheDeepWaterAsTheSingleModeRun) {
  const flat_run split = tidal_flat(true), single = tidal_flat(false);
  constexpr size_t ncol = 90, nl = 5;
  for (const flat_run* r : {&split, &single}) {
    ASSERT_EQ(r->H.n, ncol);
    ASSERT_EQ(r->U.n, ncol * nl);
    ASSERT_EQ(r->H.records(), 31u);
    ASSERT_EQ(r->U.records(), r->H.records());
  }
  // The largest layer speed: the single-mode run stays below 0.35 m/s.  A bed friction that turns
  // the bed layer round (half of a stiff friction at the old level), or a bed stress held over
  // the whole internal step beyond the bed layer's momentum, makes the depth-averaged mode race
  // in the thin sheet: 13 m/s.  A single-mode run whose layered columns had no drying limit
  // ended at 0.34 h with a negative depth where the drying sheet ran off the top of the flat.
  const auto fastest = [&](const flat_run& r) {
    double v = 0.0;
    for (size_t k = 0; k < r.U.v.size(); ++k) v = std::max(v, std::hypot(r.U.v[k], r.V.v[k]));
    return v;
  };
  EXPECT_LT(fastest(single), 0.5);
  EXPECT_LT(fastest(split), 1.0) << "single mode: " << fastest(single);
  // Where the water is deeper than 0.5 m in both runs, the levels and the depth-averaged
  // velocities agree to the splitting's own difference (measured: 0.014 m and 0.063 m/s; the
  // depth-averaged runs with and without splitting differ by 0.049 m and 0.048 m/s).
  double dh = 0.0, du = 0.0;
  for (size_t t = 0; t < split.H.records(); ++t) {
    for (size_t c = 0; c < ncol; ++c) {
      if (!(split.D.at(t, c) > 0.5 && single.D.at(t, c) > 0.5)) continue;
      dh = std::max(dh, std::fabs(split.H.at(t, c) - single.H.at(t, c)));
      double ux = 0.0, uy = 0.0;
      for (size_t l = 0; l < nl; ++l) {
        ux += (split.U.at(t, c * nl + l) - single.U.at(t, c * nl + l)) / nl;
        uy += (split.V.at(t, c * nl + l) - single.V.at(t, c * nl + l)) / nl;
      }
      du = std::max(du, std::hypot(ux, uy));
    }
  }
  EXPECT_LT(dh, 0.08);
  EXPECT_LT(du, 0.25);
}

}  // namespace
