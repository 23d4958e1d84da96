// Density and the baroclinic face pressure: the density anomaly of the cells by the equation of
// state, the face pressure term of a two-layer density front against the hydrostatic integral,
// and a stratified lake on sigma layers that stays at rest.
#include <cmath>
#include <cstring>
#include <vector>
#include <limits>
#include <string>

#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "solver/fvwater_mod.hpp"
#include "solver/tests/fv3d_fixture.hpp"

namespace {

using layeredtest::Layered;

TEST_F(Layered, DensityFollowsTheEquationOfStateAndDryColumnsAndUncoupledScalarsTakeTheirDefaults) {
  ASSERT_TRUE(build_layers(2, 1, 10.0, [](double) { return -4.0; }, "0.5\n")) << err();
  start(0.0f, [](double x, double d) { return x < 10.0 ? 0.0f : static_cast<float>(10.0 + d); });
  const double rho0 = 1000.0;
  for (int32_t j = 1; j <= cell.NC3; ++j) {
    const int32_t c = cell.idx2(j);
    const double s = cell.U(fvglobal_mod::jsal, j) / cell.U(1, j);
    // temperature is not simulated: the reference 20 degrees
    const double expect = (fvwater_mod::unesco_dbl(s, 20.0) - rho0) / rho0;
    EXPECT_NEAR(cell.sigma(j), expect, 2e-9) << "layer cell " << j << " of column " << c;
  }
  // fresh water at 20 degrees: (998.2063194 - 1000) / 1000
  EXPECT_NEAR(cell.sigma(cell.idx3(1)), -0.0017936806, 1e-9);

  // a column not deeper than hwet gets no anomaly
  for (int32_t j = cell.idx3(2); j < cell.idx3(2) + cell.NL(2); ++j) cell.U(1, j) = fvglobal_mod::hwet;
  fvcell_mod::fvcell_density(cell, rhos);
  for (int32_t j = cell.idx3(2); j < cell.idx3(2) + cell.NL(2); ++j) EXPECT_EQ(cell.sigma(j), 0.0f);
}

TEST_F(Layered, DensityWithPressureSedimentAndTheDirectFormMatchTheirClosedForms) {
  ASSERT_TRUE(build_layers(1, 1, 10.0, [](double) { return -100.0; }, "0.5\n")) << err();
  start(0.0f, [](double, double) { return 35.0f; });
  const int32_t top = cell.idx3(1), bot = top + 1;

  // at the pressure of each layer's centre: 0.1 bar per metre of depth
  fvglobal_mod::eqstate_mod = 2;
  fvglobal_mod::temp0 = 25.0f;
  fvcell_mod::fvcell_density(cell, rhos);
  EXPECT_NEAR(cell.sigma(top), (fvwater_mod::unesco_dbl(35.0, 25.0, 2.5) - 1000.0) / 1000.0, 2e-9);
  EXPECT_NEAR(cell.sigma(bot), (fvwater_mod::unesco_dbl(35.0, 25.0, 7.5) - 1000.0) / 1000.0, 2e-9);
  // the standard's check value at 1000 bar
  EXPECT_NEAR(fvwater_mod::unesco_dbl(35.0, 25.0, 1000.0), 1062.53817, 1e-5);

  // DIRECT: the salinity variable is the anomaly itself
  fvglobal_mod::eqstate_mod = 0;
  fvcell_mod::fvcell_density(cell, rhos);
  EXPECT_FLOAT_EQ(cell.sigma(top), 35.0f);
}

TEST_F(Layered, SuspendedSedimentAddsItsWeightAndANaNDensityNamesTheFirstBadColumn) {
  ctrl.incl_sed = {true, true};
  ctrl.nsed = 1;
  ASSERT_TRUE(build_layers(2, 1, 10.0, [](double) { return -4.0; }, "0.5\n")) << err();
  start(0.0f, [](double, double) { return 0.0f; });
  const int32_t j = cell.idx3(1), js = fvglobal_mod::jsed1;
  const float water = cell.sigma(j);
  rhos.allocate(1);
  rhos(1) = 2650.0f;
  cell.U(js, j) = cell.U(1, j) * 500.0f;  // 500 g m-3
  fvcell_mod::fvcell_density(cell, rhos);
  const double rw = 1000.0 * (1.0 + water);
  const double expect = (rw + 0.5 * (2650.0 - rw) / 2650.0 - 1000.0) / 1000.0;
  EXPECT_NEAR(cell.sigma(j), expect, 1e-8);

  cell.U(fvglobal_mod::jsal, cell.idx3(2) + 1) = std::numeric_limits<float>::quiet_NaN();
  cell.U(fvglobal_mod::jsal, cell.idx3(1) + 1) = std::numeric_limits<float>::quiet_NaN();
  fvcell_mod::fvcell_density(cell, rhos);
  ASSERT_TRUE(fverror_mod::errstat);
  EXPECT_EQ(fverror_mod::errstr(), "NaN detected in density field in cell 1");
}

TEST_F(Layered, TheLibrarysNaNSearchOfTheDensityNamesTheColumnAsTheHostLoopDoes) {
  // a NaN salinity in the lower layer of column 2: the layer cell's column is named, not the cell
  ASSERT_TRUE(build_layers(3, 1, 10.0, [](double) { return -4.0; }, "0.5\n")) << err();
  start(0.0f, [](double, double) { return 10.0f; });
  cell.U(fvglobal_mod::jsal, cell.idx3(2) + 1) = std::numeric_limits<float>::quiet_NaN();
  ASSERT_NE(cell.idx3(2) + 1, 2);
  fvcell_mod::fvcell_density(cell, rhos);
  ASSERT_TRUE(fverror_mod::errstat);
  const std::string host = fverror_mod::errstr();
  EXPECT_EQ(host, "NaN detected in density field in cell 2");
  fverror_mod::reset_for_tests();
  const int32_t option = FVC_HARDWARE_CPU, one = 1, device = 0;
  int32_t status = 0;
  fvcSetHardware(&option, &one, &device, &status);
  ASSERT_EQ(status, 0);
  ravlen_fvc::fvckernelactive(9) = true;
  fvcell_mod::fvcell_density(cell, rhos);
  ravlen_fvc::fvckernelactive(9) = false;
  fvcFinalise();
  fvcClearMessages();
  ASSERT_TRUE(fverror_mod::errstat);
  EXPECT_EQ(fverror_mod::errstr(), host);
}

// Fresh water beside sea water over a flat bed: the face between the two halves carries, in each
// layer, the layer integral of the hydrostatic pressure difference g (sigmaR - sigmaL) d over the
// layer's depth range, which for density uniform in each column is g dsigma (d2^2 - d1^2) / 2 per
// unit rho0; faces inside either half carry nothing.
TEST_F(Layered, TheFacePressureOfADensityFrontIsTheHydrostaticIntegralOfEachLayer) {
  const double depth = 8.0;
  ASSERT_TRUE(build_layers(4, 1, 10.0, [depth](double) { return -depth; }, "0.7\n0.3\n")) << err();
  start(0.0f, [](double x, double) { return x < 20.0 ? 0.0f : 30.0f; });
  fvface_mod::fvface_pressure(face, cell, nullptr);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const double ds = (fvwater_mod::unesco_dbl(30.0, 20.0) - fvwater_mod::unesco_dbl(0.0, 20.0)) / 1000.0;
  const double g = fvglobal_mod::g;
  const double faces[] = {0.0, 0.3 * depth, 0.7 * depth, depth};  // layer bounds, depth below the surface
  int fronts = 0;
  for (int32_t j = 1; j <= face.NF2; ++j) {
    const int32_t k0 = face.idx3(j);
    const int32_t cl = face.cell(1, k0), cr = face.cell(2, k0);
    if (cl == 0 || cr == 0) continue;
    const double xl = cell.ctrd(1, cell.idx2(cl)), xr = cell.ctrd(1, cell.idx2(cr));
    const double side = (xl < 20.0) == (xr < 20.0) ? 0.0 : (xr > xl ? 1.0 : -1.0);
    if (side != 0.0) ++fronts;
    for (int32_t k = 0; k < face.NL(j); ++k) {
      const double d1 = faces[k], d2 = faces[k + 1];
      const double expect = side * g * ds * (d2 * d2 - d1 * d1) / 2.0;
      EXPECT_NEAR(face.dP(k0 + k), expect, 1e-5 * std::fabs(g * ds * depth * depth) + 1e-9)
          << "face " << j << " layer " << k + 1;
    }
  }
  EXPECT_EQ(fronts, 1);
}

// A lake at rest on three sigma layers.  Uniform salt water stays at rest over any bed.  With
// salinity rising with depth, a flat bed keeps the layers level and the pressure terms vanish to
// rounding; over a 1 % slope the layers tilt and the differencing along them leaves a spurious
// flow, which stays below 1 % of the internal wave speed sqrt(g dsigma h) of the stratification.
TEST_F(Layered, AStratifiedLakeOnSigmaLayersStaysAtRest) {
  struct row {
    const char* what;
    double slope, dsdz;  // bed slope, salinity gradient [psu m-1]
    double tol;          // on the largest speed [m s-1]
  };
  const double h = 3.0;
  const double strong = std::sqrt(fvglobal_mod::g * 0.78e-3 * 8.0 * h * h);  // internal wave speed
  for (const row r : {row{"uniform, sloping bed", 0.01, 0.0, 1e-6}, row{"stratified, flat bed", 0.0, 8.0, 1e-6},
                      row{"stratified, sloping bed", 0.01, 8.0, 0.01 * strong}}) {
    ASSERT_TRUE(build_layers(6, 3, 10.0, [&](double x) { return -h - r.slope * x; }, "0.7\n0.3\n")) << err();
    start(0.0f, [&](double, double d) { return static_cast<float>(25.0 + r.dsdz * (d - 1.5)); });
    for (int n = 0; n < 100; ++n) step(1.0f);
    ASSERT_FALSE(fverror_mod::errstat) << err();
    EXPECT_LE(max_speed(), r.tol) << r.what;
  }
}

// A sloping, stratified lake with parametric mixing and the second-order vertical profile,
// stepped inside a team of threads: the same bits on one thread and on three.
TEST_F(Layered, LayeredBaroclinicStepsGiveTheSameBitsOnOneThreadAndOnMany) {
  ctrl.vert_mix_mod = 1;
  ctrl.vert_mix_par = {0.4f, 0.4f};
  ctrl.spat_order = {1, 2};
  std::vector<float> reference;
  for (const int threads : {1, 3}) {
    ASSERT_TRUE(build_layers(6, 3, 10.0, [](double x) { return -3.0 - 0.02 * x; }, "0.7\n0.3\n")) << err();
    start(0.0f, [](double x, double d) { return static_cast<float>(20.0 + 4.0 * d + 0.05 * x); });
#pragma omp parallel num_threads(threads)
    for (int n = 0; n < 30; ++n) step(1.0f);
    ASSERT_FALSE(fverror_mod::errstat) << err();
    const std::vector<float> u(cell.U.data(), cell.U.data() + cell.U.size());
    if (reference.empty()) {
      reference = u;
      EXPECT_GT(max_speed(), 1e-4);  // the front moves
    } else {
      EXPECT_EQ(std::memcmp(u.data(), reference.data(), u.size() * sizeof(float)), 0);
    }
  }
}

}  // namespace
