// Mode splitting at rest: a depth-averaged lake over a sloping bed keeps its level to the rounding
// floor of a run without splitting, however many external sub-steps an internal step holds.
#include <algorithm>
#include <cmath>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

class SplitLakeAtRest : public ::testing::TestWithParam<int> {};

TEST_P(SplitLakeAtRest, KeepsItsLevelWhateverTheInternalStep) {
  const int longest = GetParam();  // the internal step's upper limit [s]
  model m;
  basin b;
  b.nx = 40;
  b.ny = 20;
  b.h = 5.0;
  // 7 m deep at the west wall, 4.5 m at the east one, with an island standing 1 m above the water
  b.zb_xy = [&b](double x, double y) {
    const double dx = x - b.x0 - 140.0, dy = y - b.y0 - 50.0;
    return -6.0 + 2.5 * (x - b.x0) / 200.0 + 7.0 * std::exp(-(dx * dx + dy * dy) / 200.0);
  };
  m.write("mesh.2dm", b.text());
  m.write("lake.fvc", e2e::control("CFL == 1.0\nTIMESTEP LIMITS == 0.01, " + std::to_string(longest) +
                                       "\nINITIAL WATER LEVEL == 1.0\nINCLUDE BED FRICTION == 0\n"
                                       "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, D, V\nOUTPUT INTERVAL == 180\n"
                                       "END OUTPUT\n",
                                   0.1, true));
  const e2e::result r = m.run("lake.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data H = e2e::nc_read(m.file("lake.nc"), "H"), D = e2e::nc_read(m.file("lake.nc"), "D");
  const e2e::nc_data U = e2e::nc_read(m.file("lake.nc"), "V_x"), V = e2e::nc_read(m.file("lake.nc"), "V_y");
  ASSERT_EQ(H.n, b.cells().size());
  ASSERT_EQ(H.records(), 3u);
  double moved = 0.0, fastest = 0.0, dry = 0.0;
  for (long rec = 1; rec < 3; ++rec) {
    for (size_t k = 0; k < H.n; ++k) {
      if (D.at(0, k) <= 1e-5) {
        ++dry;
        continue;
      }
      moved = std::max(moved, std::fabs(H.at(rec, k) - 1.0));
      fastest = std::max(fastest, std::hypot(U.at(rec, k), V.at(rec, k)));
    }
  }
  EXPECT_GT(dry, 0.0) << "the island must stand above the water";
  // Without splitting the level stays within 1e-6 m.  The depth-averaged copy's sub-steps change
  // these depths by less than half a unit in their last place, which single precision dropped,
  // so its fluxes never answered the level they moved and the internal step took their whole sum:
  // 1.5e-5 m (60 s), 4e-6 m (10 s), 1e-6 m (1 s).
  EXPECT_LT(moved, 2e-6) << "internal steps up to " << longest << " s";
  EXPECT_LT(fastest, 5e-5) << "internal steps up to " << longest << " s";
}

INSTANTIATE_TEST_SUITE_P(InternalSteps, SplitLakeAtRest, ::testing::Values(1, 10, 60),
                         [](const auto& info) { return "UpTo" + std::to_string(info.param) + "s"; });

}  // namespace
