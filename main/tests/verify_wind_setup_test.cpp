// Wind set-up of a closed basin 10 km long and 5 m deep, frictionless: the steady surface slope is
// tau / (rho g h) with the stress of the default drag law, and the basin keeps its volume, at
// first and second order.
#include <cmath>
#include <string>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

constexpr double depth = 5.0, wind = 10.0, g = 9.81;

struct setup_case {
  const char* name;
  int order;
  double slope_tolerance;  ///< relative
};
void PrintTo(const setup_case& c, std::ostream* os) { *os << c.name; }

class WindSetUpOfALongBasin : public ::testing::TestWithParam<setup_case> {};

TEST_P(WindSetUpOfALongBasin, TiltsByTheStressOverRhoGHAndKeepsItsVolume) {
  const setup_case& c = GetParam();
  model m;
  basin b;
  b.nx = 50;
  b.ny = 1;
  b.h = 200.0;
  b.zb = [](int) { return -depth; };
  m.write("mesh.2dm", b.text());
  // the wind rises over 6 h, two hours of seiche periods (2 L / sqrt(g h) = 48 min), so it
  // hardly rocks the basin
  m.write("wind.csv", "TIME,W10_X,W10_Y\n0.0,0.0,0.0\n6.0," + std::to_string(wind) + ",0.0\n100.0," +
                          std::to_string(wind) + ",0.0\n");
  m.write("wind.fvc", e2e::control(e2e::default_cfl + "TIMESTEP LIMITS == 0.01, 60.0\nSPATIAL ORDER == " +
                                       std::to_string(c.order) +
                                       "\nINITIAL WATER LEVEL == 0.0\nINCLUDE BED FRICTION == 0\nINCLUDE WIND == 1\n"
                                       "BC == W10, wind.csv\nEND BC\nOUTPUT == NETCDF\nOUTPUT PARAMETERS == H\n"
                                       "OUTPUT INTERVAL == 600\nEND OUTPUT\n",
                                   40.0));
  const e2e::result r = m.run("wind.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data H = e2e::nc_read(m.file("wind.nc"), "H");
  ASSERT_EQ(H.n, 50u);
  ASSERT_EQ(H.records(), 241u);
  // The volume: the cells are equal, so the mean level.  At first order the depth update's
  // rounding, which took the flux's quarter-unit changes one way, lowered it by 3e-5 m in 40 h.
  for (size_t rec = 0; rec < H.records(); ++rec) {
    double mean = 0.0;
    for (size_t i = 0; i < H.n; ++i) mean += H.at(static_cast<long>(rec), i) / 50.0;
    ASSERT_LT(std::fabs(mean), 1e-7) << "record " << rec;
  }
  // The steady balance g h dEta/dx = tau / rho, with the default drag law's coefficient rising
  // from 0.0008 at rest to 0.00405 at 50 m/s, air of 1.2 kg/m3 over water of 1000 kg/m3: the
  // slope of the least-squares line through the levels, averaged over the last 20 h.  The seiche
  // the rising wind leaves decays at first order; at second order it stays and its part of a
  // slope does not quite average out (the depth itself varies by 0.7 % along the basin).
  const double cd = 0.0008 + (0.00405 - 0.0008) * wind / 50.0;
  const double expected = 1.2 * cd * wind * wind / (1000.0 * g * depth);
  double mean_slope = 0.0;
  const long first = 121;
  for (long rec = first; rec < 241; ++rec) mean_slope += e2e::row_slope(H, rec, b) / static_cast<double>(241 - first);
  EXPECT_NEAR(mean_slope, expected, c.slope_tolerance * expected);
}

INSTANTIATE_TEST_SUITE_P(Orders, WindSetUpOfALongBasin,
                         ::testing::Values(setup_case{"FirstOrder", 1, 2e-4}, setup_case{"SecondOrder", 2, 1e-3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
