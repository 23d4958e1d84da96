// A wind-driven lake: the closed basin of the verification table, 1 m deep over its sloping bed and
// mound, under a steady wind of 5 m/s along it, with the bed friction of a sandy lake (Manning's
// n 0.025).  The wind drives the water downwind over the mound and back round it; after a few
// hours the circulation is steady.  Its largest speed, converged on meshes of 1.25 m cells, is
// 0.032 to 0.037 m/s (Delaunay triangles and quadrilaterals); on the table's 5 m triangles it
// must settle there too.  Grid-scale eddies that feed on themselves over the mound kept the
// circulation unsteady on every triangle mesh before (its largest speed swinging between 0.021
// and 0.041 m/s from hour to hour at second order).
#include <algorithm>
#include <string>

#include "main/tests/basin_cases.hpp"

namespace {

using namespace e2e;

struct lake_case {
  shape mesh;
  int order;
};
void PrintTo(const lake_case& c, std::ostream* os) { *os << shape_name(c.mesh) << " order " << c.order; }

class WindDrivenLake : public ::testing::TestWithParam<lake_case> {};

TEST_P(WindDrivenLake, SettlesToASteadyCirculationOfItsConvergedSpeedOnTriangles) {
  basin_case c;
  c.mesh = GetParam().mesh;
  c.order = GetParam().order;
  c.what = scenario::lake_wet;
  c.end_s = 4.0 * 3600.0;
  c.threads = 1;  // 400 cells: a team would wait more than it works
  c.extra_keys = "GLOBAL BOTTOM ROUGHNESS == 0.025\nINCLUDE WIND == 1\nBC == W10, wind.csv\nEND BC\n";
  model m;
  m.write("wind.csv", "TIME,W10_X,W10_Y\n0.0,5.0,0.0\n100.0,5.0,0.0\n");
  const basin_result r = run_basin(c, m);
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  ASSERT_EQ(r.speeds.size(), 4u);
  // hours 3 and 4 (the circulation is still gathering by some 3 % an hour after two)
  const auto [lo, hi] = std::minmax_element(r.speeds.begin() + 2, r.speeds.end());
  std::cout << "largest speed after 1 to 4 h: " << r.speeds[0] << " " << r.speeds[1] << " " << r.speeds[2] << " "
            << r.speeds[3] << " m/s\n";
  EXPECT_LT(*hi / *lo, 1.03) << "not steady";
  EXPECT_GT(*lo, 0.026);
  EXPECT_LT(*hi, 0.042);
  EXPECT_LT(r.volume_change, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Meshes, WindDrivenLake,
                         ::testing::Values(lake_case{shape::right_sw, 1}, lake_case{shape::right_sw, 2},
                                           lake_case{shape::equilateral, 1}, lake_case{shape::equilateral, 2},
                                           lake_case{shape::delaunay, 1}, lake_case{shape::delaunay, 2}),
                         [](const auto& info) {
                           return std::string(shape_name(info.param.mesh)) + "Order" + std::to_string(info.param.order);
                         });

}  // namespace
