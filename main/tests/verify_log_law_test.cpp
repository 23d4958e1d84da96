// Steady flow down a channel in layers with PARAMETRIC vertical mixing: the depth-mean speed
// against the analytic profile of the model's own eddy viscosity and against Manning's law, in
// sigma and z layers from 5 to 41, with the log-law bed of a Manning n.
//
// The channel is 2 km long, one 100 m cell wide, on a flat bed 5 m deep, driven by water-level
// boundaries 4 cm apart at its two ends (a friction slope of about 2e-5, Froude 0.07).  The
// answers are computed here from the local depth h and friction slope S of the run's own levels:
//   Manning: U = h^(2/3) S^(1/2) / n;
//   analytic: the bed stress u*^2 = g h S falls linearly to the surface, and the velocity grows as
//   du/dz = u*^2 (1 - z/h) / nu(z) from the bed's roughness length, with the eddy viscosity of the
//   parametric model nu = nuw + u* z (c1 - c2 z/h) below mid-depth and its mid-depth value above.
// The roughness length is that of the program's bed drag: ks from the Manning n (the depth-averaged
// log law gives Manning's speed, (u*/kappa) ln(11 h / ks)), and a log profile whose mean over a
// layer dz is (u*/kappa) ln(11 dz / ks), so z0 = ks / (11 e).
#include <cmath>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

constexpr double g = 9.81, kappa = 0.41, nuw = 1.05e-6, manning_n = 0.025, depth = 5.0;

struct log_law_case {
  const char* name;
  bool z_layers;
  int layers;  // sigma layers, or z layer faces every depth / layers (one more layer, cut at the bed)
  double c2;   // second parametric constant (the first is kappa)
};
void PrintTo(const log_law_case& c, std::ostream* os) { *os << c.name; }

/// Depth-mean speed of the analytic profile [m/s] (integrated by parts, (1/h) int (h - z) du/dz dz,
/// on a logarithmic grid from z0).
double analytic_mean(double h, double S, double c2) {
  const double us = std::sqrt(g * h * S);
  const double ks = 11.0 * h * std::exp(-kappa * std::pow(h, 1.0 / 6.0) / (std::sqrt(g) * manning_n));
  const double z0 = ks / (11.0 * std::exp(1.0));
  const auto nu = [&](double z) {
    return z / h < 0.5 ? nuw + us * z * (kappa - c2 * z / h) : nuw + (kappa - 0.5 * c2) * 0.5 * us * h;
  };
  constexpr int steps = 200000;
  const double l0 = std::log(z0), l1 = std::log(h);
  double sum = 0.0;
  for (int i = 0; i < steps; ++i) {
    const double za = std::exp(l0 + (l1 - l0) * i / steps), zb = std::exp(l0 + (l1 - l0) * (i + 1) / steps);
    const double z = 0.5 * (za + zb);
    sum += us * us * (1.0 - z / h) / nu(z) * (h - z) * (zb - za);
  }
  return sum / h;
}

class LayeredLogLaw : public ::testing::TestWithParam<log_law_case> {};

TEST_P(LayeredLogLaw, SteadyChannelFlowCarriesTheDepthMeanOfTheAnalyticProfile) {
  const log_law_case& c = GetParam();
  model m;
  basin b;
  b.nx = 20;
  b.ny = 1;
  b.h = 100.0;
  b.zb = [](int) { return -depth; };
  b.west_nodestring = b.east_nodestring = true;
  m.write("mesh.2dm", b.text());
  const double up = 0.02, down = -0.02, length = b.nx * b.h;
  m.write("ic.csv",
          e2e::still_ic(b, [&](const basin::cell& k) { return up + (down - up) * (k.x - b.x0) / length; }));
  m.write("up.csv", "TIME,WL\n0.0," + std::to_string(up) + "\n100.0," + std::to_string(up) + "\n");
  m.write("down.csv", "TIME,WL\n0.0," + std::to_string(down) + "\n100.0," + std::to_string(down) + "\n");
  std::string faces;
  if (c.z_layers) {
    // faces 0.4 of a spacing below the surface and every spacing below, the bed layer cut to 0.6
    const double dz = depth / c.layers;
    faces = "Z\n";
    for (int k = 0; k < c.layers; ++k) faces += std::to_string(-(k + 0.4) * dz) + "\n";
  } else {
    faces = "SIGMA\n";
    for (int k = 1; k < c.layers; ++k)
      faces += std::to_string(1.0 - static_cast<double>(k) / c.layers) + "\n";
  }
  m.write("faces.csv", faces);
  m.write("channel.fvc",
          e2e::control(
              e2e::default_cfl + "INITIAL CONDITION 2D == ic.csv\nGLOBAL BOTTOM ROUGHNESS == " +
                  std::to_string(manning_n) + "\nVERTICAL MESH TYPE == " + (c.z_layers ? "Z" : "SIGMA") +
                  "\nLAYER FACES == faces.csv\nVERTICAL MIXING MODEL == PARAMETRIC\n"
                  "VERTICAL MIXING PARAMETERS == 0.41, " +
                  std::to_string(c.c2) +
                  "\nBC == WL, 1, up.csv\nEND BC\nBC == WL, 2, down.csv\nEND BC\n"
                  "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, D, V\nOUTPUT INTERVAL == 1800\nEND OUTPUT\n",
              6.0, true));
  const e2e::result r = m.run("channel.fvc", 1);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string nc = m.file("channel.nc");
  const e2e::nc_data H = e2e::nc_read(nc, "H"), D = e2e::nc_read(nc, "D"), U = e2e::nc_read(nc, "V_x");
  const e2e::nc_data Z = e2e::nc_read(nc, "layerface_Z");
  const std::vector<double> idx3 = e2e::nc_values(nc, "idx3"), nl = e2e::nc_values(nc, "NL");
  ASSERT_EQ(H.n, static_cast<size_t>(b.nx));
  ASSERT_EQ(H.records(), 13u);
  ASSERT_EQ(idx3.size(), H.n);
  // depth-mean speed of cell i (0-based) in record rec, from its layers' thicknesses
  const auto mean_speed = [&](long rec, size_t i) {
    const size_t k0 = static_cast<size_t>(idx3[i]) - 1, f0 = k0 + i;
    double q = 0.0;
    for (size_t l = 0; l < static_cast<size_t>(nl[i]); ++l)
      q += (Z.at(rec, f0 + l) - Z.at(rec, f0 + l + 1)) * U.at(rec, k0 + l);
    return q / D.at(rec, i);
  };
  // cells 12 to 15 of 20, away from the inflow's developing profile and the outflow
  for (size_t i = 11; i <= 14; ++i) {
    const double u = mean_speed(-1, i), h = D.at(-1, i);
    EXPECT_NEAR(u, mean_speed(-3, i), 2e-3 * u) << "not steady at cell " << i + 1;
    // friction slope from the levels of the neighbours, with the speed's own change along
    const double dhdx = (H.at(-1, i + 1) - H.at(-1, i - 1)) / (2.0 * b.h);
    const double dudx = (mean_speed(-1, i + 1) - mean_speed(-1, i - 1)) / (2.0 * b.h);
    const double S = -dhdx - u * dudx / g;
    ASSERT_GT(S, 1e-5) << "cell " << i + 1;
    const double manning = std::pow(h, 2.0 / 3.0) * std::sqrt(S) / manning_n;
    const double analytic = analytic_mean(h, S, c.c2);
    EXPECT_NEAR(u, analytic, 0.01 * analytic)
        << "cell " << i + 1 << ": " << (u / analytic - 1.0) * 100.0 << " % against the analytic profile";
    // with c2 = kappa the profile is the log law's below mid-depth and Manning's speed within 1 %
    if (c.c2 > 0.0) {
      EXPECT_NEAR(u, manning, 0.015 * manning)
          << "cell " << i + 1 << ": " << (u / manning - 1.0) * 100.0 << " % against Manning";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    SigmaAndZ, LayeredLogLaw,
    ::testing::Values(log_law_case{"Sigma5", false, 5, kappa}, log_law_case{"Sigma10", false, 10, kappa},
                      log_law_case{"Sigma20", false, 20, kappa}, log_law_case{"Sigma40", false, 40, kappa},
                      log_law_case{"Z6", true, 5, kappa}, log_law_case{"Z11", true, 10, kappa},
                      log_law_case{"Z41", true, 40, kappa}, log_law_case{"Sigma10Default", false, 10, 0.0},
                      log_law_case{"Z11Default", true, 10, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A channel 2 km long, 2 m deep, Manning n 0.03 and a surface slope of 1e-4 between two level
// boundaries, in 8 sigma layers whose control file gives no vertical mixing: it runs with the
// parametric mixing that carries the depth-averaged discharge (and the log says so), so its
// depth-mean speed is that of the same channel depth-averaged.  With the layers decoupled (the
// design's default, CONSTANT 0) the upper layers ran at 3.7 m/s over a bed layer at 0.1 m/s, the
// depth mean 5.8 times the depth-averaged run's.
TEST(LayeredDefaults, AChannelGivenNoVerticalMixingRunsAtTheDepthAveragedSpeed) {
  model m;
  basin b;  // 2 m deep
  b.nx = 20;
  b.ny = 1;
  b.h = 100.0;
  b.west_nodestring = b.east_nodestring = true;
  m.write("mesh.2dm", b.text());
  const double up = 0.1, down = -0.1, length = b.nx * b.h;
  m.write("ic.csv",
          e2e::still_ic(b, [&](const basin::cell& k) { return up + (down - up) * (k.x - b.x0) / length; }));
  m.write("up.csv", "TIME,WL\n0.0," + std::to_string(up) + "\n100.0," + std::to_string(up) + "\n");
  m.write("down.csv", "TIME,WL\n0.0," + std::to_string(down) + "\n100.0," + std::to_string(down) + "\n");
  std::string faces = "SIGMA\n";
  for (int k = 1; k < 8; ++k) faces += std::to_string(1.0 - k / 8.0) + "\n";
  m.write("faces.csv", faces);
  const std::string common =
      "GEOMETRY 2D == mesh.2dm\nSTART TIME == 0.0\nEND TIME == 3.0\nINITIAL CONDITION 2D == ic.csv\n"
      "GLOBAL BOTTOM ROUGHNESS == 0.03\nBC == WL, 1, up.csv\nEND BC\nBC == WL, 2, down.csv\nEND BC\n"
      "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, D, V\nOUTPUT INTERVAL == 1800\nEND OUTPUT\n";
  m.write("flat.fvc", common);
  m.write("layers.fvc", common + "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == faces.csv\n");
  for (const char* run : {"flat.fvc", "layers.fvc"}) {
    const e2e::result r = m.run(run, 1);
    ASSERT_EQ(r.status, 0) << run << "\n" << r.out << r.err;
    if (std::string(run) == "layers.fvc") {
      EXPECT_NE(r.out.find("No VERTICAL MIXING MODEL given for a layered model: the vertical mixing is VERTICAL "
                           "MIXING MODEL == PARAMETRIC with VERTICAL MIXING PARAMETERS == 0.41, 0.41\n"),
                std::string::npos)
          << r.out;
    }
  }
  const std::string flat = m.file("flat.nc"), layered = m.file("layers.nc");
  const e2e::nc_data U2 = e2e::nc_read(flat, "V_x"), D2 = e2e::nc_read(flat, "D");
  const e2e::nc_data U3 = e2e::nc_read(layered, "V_x"), D3 = e2e::nc_read(layered, "D");
  const e2e::nc_data Z = e2e::nc_read(layered, "layerface_Z");
  const std::vector<double> idx3 = e2e::nc_values(layered, "idx3"), nl = e2e::nc_values(layered, "NL");
  ASSERT_EQ(idx3.size(), static_cast<size_t>(b.nx));
  for (size_t i = 7; i <= 12; ++i) {
    const size_t k0 = static_cast<size_t>(idx3[i]) - 1, f0 = k0 + i;
    double q = 0.0, top = 0.0, bottom = 0.0;
    for (size_t l = 0; l < static_cast<size_t>(nl[i]); ++l) {
      q += (Z.at(-1, f0 + l) - Z.at(-1, f0 + l + 1)) * U3.at(-1, k0 + l);
      if (l == 0) top = U3.at(-1, k0 + l);
      bottom = U3.at(-1, k0 + l);
    }
    const double u3 = q / D3.at(-1, i), u2 = U2.at(-1, i);
    EXPECT_GT(u2, 0.4) << "cell " << i + 1;
    EXPECT_NEAR(u3, u2, 0.03 * u2) << "cell " << i + 1 << ": layered " << u3 << " m/s, depth-averaged " << u2
                                   << " m/s";
    // a log profile: the surface layer faster than the bed layer, but not by the decoupled layers'
    // hundredfold
    EXPECT_GT(top, bottom) << "cell " << i + 1;
    EXPECT_LT(top, 3.0 * bottom) << "cell " << i + 1;
  }
}

}  // namespace
