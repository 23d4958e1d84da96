// A lake at rest over an uneven bed with a dry island: the water stays level and still, at first
// and second order, on quadrilaterals and triangles, with and without mode splitting, for ten
// minutes and, at second order on triangles, for an hour.
#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

constexpr double level = 0.5;  // the lake's level; the island rises to 1 m

struct lake_case {
  const char* name;
  bool triangles;
  int order;
  bool mode_split;
  double end_s = 600.0;    ///< run length [s]
  double speed_max = 1e-4; ///< bound of the speed [m/s]
};
void PrintTo(const lake_case& c, std::ostream* os) { *os << c.name; }

class LakeAtRest : public ::testing::TestWithParam<lake_case> {};

TEST_P(LakeAtRest, StaysLevelAndStillAroundADryIsland) {
  const lake_case& c = GetParam();
  model m;
  basin b;
  b.nx = b.ny = 20;  // 200 m square, cells of 10 m
  b.triangles = c.triangles;
  // A bed uneven in both directions (depths 1.7 to 2.8 m) with a mound in the middle whose top
  // stands 0.5 m above the water.
  b.zb_xy = [&b](double x, double y) {
    const double dx = x - b.x0 - 100.0, dy = y - b.y0 - 100.0;
    return -2.0 + 3.0 * std::exp(-(dx * dx + dy * dy) / 1600.0) +
           0.3 * std::sin((x - b.x0) / 23.0) * std::cos((y - b.y0) / 31.0);
  };
  m.write("mesh.2dm", b.text());
  m.write("lake.fvc", e2e::control(e2e::default_cfl + "INITIAL WATER LEVEL == 0.5\nSPATIAL ORDER == " + std::to_string(c.order) +
                                       "\nOUTPUT == NETCDF\nOUTPUT PARAMETERS == H, D, V\n"
                                       "OUTPUT INTERVAL == " + std::to_string(c.end_s / 2.0) + "\nEND OUTPUT\n",
                                   c.end_s / 3600.0, c.mode_split));
  const e2e::result r = m.run("lake.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data H = e2e::nc_read(m.file("lake.nc"), "H"), D = e2e::nc_read(m.file("lake.nc"), "D");
  const e2e::nc_data U = e2e::nc_read(m.file("lake.nc"), "V_x"), V = e2e::nc_read(m.file("lake.nc"), "V_y");
  const size_t n = b.cells().size();
  ASSERT_EQ(D.n, n);
  ASSERT_EQ(D.records(), 3u);
  size_t dry = 0;
  for (long rec = 1; rec < 3; ++rec) {
    for (size_t k = 0; k < n; ++k) {
      const double d = D.at(rec, k);
      if (D.at(0, k) <= 1e-5) {
        // the island's cells stay dry
        ++dry;
        EXPECT_LE(d, 1e-5) << "cell " << k + 1 << " record " << rec;
        continue;
      }
      // The level to 5e-6 m, some twenty roundings of the depth (2.4e-7 m at 2.5 m).
      EXPECT_NEAR(H.at(rec, k), level, 5e-6) << "cell " << k + 1 << " record " << rec;
      // Still water over a bed that is not level does not drift.  The bound is the rounding floor
      // of single precision, not 1e-6 m/s: the hydrostatic terms of a face (g h^2 / 2, near 30)
      // cancel the bed-step source only to the rounding of the depths, a fixed residual each step
      // that drives a small circulation (at most 3.3e-5 m/s on quadrilaterals and 5.4e-5 m/s on
      // triangles after 600 s at first order, 5.8e-5 and 5.4e-5 at second; docs/solver.md).  A
      // scheme that is not balanced, or not stable, moves this lake by centimetres per second
      // within a minute.
      EXPECT_LT(std::hypot(U.at(rec, k), V.at(rec, k)), c.speed_max) << "cell " << k + 1 << " record " << rec;
    }
  }
  EXPECT_GT(dry, 0u) << "the island must stand above the water";
}

INSTANTIATE_TEST_SUITE_P(Cases, LakeAtRest,
                         ::testing::Values(lake_case{"QuadsFirstOrder", false, 1, false},
                                           lake_case{"QuadsSecondOrder", false, 2, false},
                                           lake_case{"QuadsSecondOrderModeSplit", false, 2, true},
                                           lake_case{"TrianglesFirstOrder", true, 1, false},
                                           lake_case{"TrianglesFirstOrderModeSplit", true, 1, true},
                                           lake_case{"TrianglesSecondOrder", true, 2, false},
                                           // Over an hour the rounding-level circulation grows in
                                           // the shallow water round the island, to 5e-4 m/s (2e-4
                                           // with the momentum reconstructed from its own gradient).
                                           // With the velocity continuous at any Froude number it
                                           // reached 5e-3 m/s after an hour and 0.2 m/s after two.
                                           lake_case{"TrianglesSecondOrderForAnHour", true, 2, false, 3600.0, 1e-3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
