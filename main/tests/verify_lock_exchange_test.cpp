// The lock exchange: fresh and salt water side by side in a frictionless channel 0.5 m deep, the
// gate opened at t = 0.  Each front runs along its boundary at the Froude number
// U / sqrt(g' H) that theory and hydrostatic models give (Benjamin, J. Fluid Mech. 31, 1968: 1/2
// for an energy-conserving current; hydrostatic models 0.45 to 0.5), salt is conserved and the
// salinity stays within its initial range, on sigma layers with and without mode splitting.
#include <algorithm>
#include <cmath>
#include <string>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

constexpr double depth = 0.5, length = 30.0, dx = 0.2;
constexpr double reduced_g = 0.0373;  // g (rho(5 psu) - rho(0)) / rho0 of the UNESCO equation at 20 degC

struct lock_case {
  const char* name;
  bool mode_split;
  int layers;
  double froude_min;  ///< the least front Froude number this grid and mode keep to
};
void PrintTo(const lock_case& c, std::ostream* os) { *os << c.name; }

/// x where the values of a row of cells (centres x0 + (i + 1/2) dx) first fall below the mean of
/// the two waters, between the two cells that straddle it.
double front(const std::vector<double>& row) {
  for (size_t i = 1; i < row.size(); ++i) {
    if (row[i - 1] >= 2.5 && row[i] < 2.5)
      return (static_cast<double>(i) - 0.5 + (row[i - 1] - 2.5) / (row[i - 1] - row[i])) * dx;
  }
  return std::nan("");
}

class LockExchange : public ::testing::TestWithParam<lock_case> {};

TEST_P(LockExchange, FrontsRunAtTheirFroudeNumberAndSaltIsKept) {
  const lock_case& c = GetParam();
  model m;
  basin b;
  b.nx = static_cast<int>(length / dx);
  b.ny = 1;
  b.h = dx;
  b.zb = [](int) { return -depth; };
  m.write("mesh.2dm", b.text());
  std::string ic = "ID,WL,U,V,SAL\n", sigma = "SIGMA\n";
  for (int i = 0; i < b.nx; ++i) ic += std::to_string(i + 1) + ",0,0,0," + (i < b.nx / 2 ? "5" : "0") + "\n";
  for (int k = 1; k < c.layers; ++k) sigma += std::to_string(1.0 - static_cast<double>(k) / c.layers) + "\n";
  m.write("ic.csv", ic);
  m.write("sigma.csv", sigma);
  // The internal step under mode splitting may grow to 10 s; at rest its advective limit sets no
  // bound at all.  The theory's currents are inviscid: the layers exchange nothing but the flow.
  m.write("lock.fvc", e2e::control("TIMESTEP LIMITS == 0.01, 10.0\nINITIAL CONDITION 2D == ic.csv\n"
                                   "INCLUDE SALINITY == 1, 1\nINCLUDE BED FRICTION == 0\n"
                                   "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n"
                                   "VERTICAL MIXING MODEL == CONSTANT\n"
                                   "OUTPUT == NETCDF\nOUTPUT PARAMETERS == D, SAL, V\nOUTPUT INTERVAL == 10\n"
                                   "END OUTPUT\n",
                                   60.0 / 3600.0, c.mode_split));
  const e2e::result r = m.run("lock.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data D = e2e::nc_read(m.file("lock.nc"), "D"), S = e2e::nc_read(m.file("lock.nc"), "SAL");
  const e2e::nc_data U = e2e::nc_read(m.file("lock.nc"), "V_x");
  const size_t nc = static_cast<size_t>(b.nx), nl = static_cast<size_t>(c.layers);
  ASSERT_EQ(D.n, nc);
  ASSERT_EQ(S.n, nc * nl);
  ASSERT_EQ(S.records(), 7u);
  ASSERT_EQ(U.records(), 7u);

  // Salt (equal sigma layers over each column's depth) and range, every 10 s.
  double salt0 = 0.0;
  for (long rec = 0; rec < 7; ++rec) {
    double salt = 0.0, lo = 5.0, hi = 0.0, fastest = 0.0;
    for (size_t k = 0; k < nc * nl; ++k) {
      salt += S.at(rec, k) * D.at(rec, k / nl) / static_cast<double>(nl);
      lo = std::min(lo, S.at(rec, k));
      hi = std::max(hi, S.at(rec, k));
      fastest = std::max(fastest, std::fabs(U.at(rec, k)));
    }
    if (rec == 0) salt0 = salt;
    EXPECT_NEAR(salt, salt0, 1e-5 * salt0) << "t = " << 10 * rec << " s";
    // Within the rounding of the contents; the first internal step of a split run from rest was
    // the limit's 10 s and drove the salinity to -1.4 and 7.6 and the water to 0.9 m/s.
    EXPECT_GE(lo, -1e-5) << "t = " << 10 * rec << " s";
    EXPECT_LE(hi, 5.0 + 1e-5) << "t = " << 10 * rec << " s";
    // no faster than the long wave of the two layers, sqrt(g' H)
    EXPECT_LT(fastest, std::sqrt(reduced_g * depth)) << "t = " << 10 * rec << " s";
  }

  // Fronts: the salt water along the bed (the bottom layer), the fresh water along the surface
  // (the top layer), from 30 s to 60 s, when the currents have formed.
  const auto layer_row = [&](long rec, size_t layer) {
    std::vector<double> row(nc);
    for (size_t i = 0; i < nc; ++i) row[i] = S.at(rec, i * nl + layer);
    return row;
  };
  const double dense = (front(layer_row(6, nl - 1)) - front(layer_row(3, nl - 1))) / 30.0;
  const double light = (front(layer_row(3, 0)) - front(layer_row(6, 0))) / 30.0;
  const double speed_scale = std::sqrt(reduced_g * depth);
  // The single-mode run took its density's pressure term times the layer's share once more,
  // which slowed both fronts by about the number of layers (Froude numbers 0.08 on five layers,
  // 0.05 on ten).  Its depth-averaged solver also diffuses the layers' velocities at the surface
  // wave's speed, so on this grid its fronts run a fifth slower than the split run's (the
  // difference falls with the cells: docs/verification.md).
  for (const double u : {dense, light}) {
    EXPECT_GT(u / speed_scale, c.froude_min) << "dense " << dense / speed_scale << ", light " << light / speed_scale;
    EXPECT_LT(u / speed_scale, 0.55) << "dense " << dense / speed_scale << ", light " << light / speed_scale;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, LockExchange,
                         ::testing::Values(lock_case{"FiveLayersSingleMode", false, 5, 0.28},
                                           lock_case{"TenLayersSingleMode", false, 10, 0.3},
                                           lock_case{"FiveLayersModeSplit", true, 5, 0.35},
                                           lock_case{"TenLayersModeSplit", true, 10, 0.4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
