// A wave model coupled through a WAVE_COUPLED boundary: the test's own wave model (built from the
// published plug-in header, put first on the library path) makes its wave height half the water
// depth the program hands over, so the height in the results shows which depth the model got.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

/// A still basin, water at +1 m over a bed at -2 m, run at the given spatial order for the
/// 30 minutes of the wave model's two computation times.
std::string run_still_basin(const model& m, int order) {
  e2e::basin b;
  b.nx = 10;
  b.ny = 3;
  m.write("mesh.2dm", b.text());
  m.write("run.fvc", "GEOMETRY 2D == mesh.2dm\nTIME FORMAT == ISODATE\nREFERENCE TIME == 01/01/2024 00:00:00\n"
                     "START TIME == 15/01/2024 06:00:00\nEND TIME == 15/01/2024 06:40:00\n"
                     "TIMESTEP LIMITS == 0.01, 5.0\nCFL == 1.0\nMODE SPLIT == 0\n"
                     "SPATIAL ORDER == " + std::to_string(order) + ", 1\n"
                     "INITIAL WATER LEVEL == 1.0\nBC == WAVE_COUPLED, waves.inp\nEND BC\n"
                     "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, WVHT\nOUTPUT INTERVAL == 600\nEND OUTPUT\n");
  std::string out;
  const int st = e2e::shell("cd '" + m.dir() + "' && LD_LIBRARY_PATH='" REPLACEMENT_WAVE_DIR
                            "' OMP_WAIT_POLICY=PASSIVE OMP_NUM_THREADS=2 '" RAVLENFV_EXE "' run.fvc < /dev/null",
                            &out);
  EXPECT_EQ(st, 0) << out;
  return out;
}

TEST(CoupledWaves, TheWaveModelGetsTheWaterLevelAtFirstAndSecondOrder) {
  std::vector<double> heights[2];
  for (int order : {1, 2}) {
    model m;
    run_still_basin(m, order);
    EXPECT_NE(m.read("run.log").find("replacement wave model constructed"), std::string::npos);
    const e2e::nc_data hs = e2e::nc_read(m.file("run.nc"), "WVHT");
    ASSERT_GT(hs.records(), 0u) << "order " << order;
    for (size_t c = 0; c < hs.n; ++c) heights[order - 1].push_back(hs.at(-1, c));
  }
  // Still water has the same level at the vertices whatever the order, so the wave model sees the
  // same depth; with the level missing it would see the bed alone (2 m instead of 3 m).
  ASSERT_EQ(heights[0].size(), heights[1].size());
  double top = 0.0;
  for (size_t c = 0; c < heights[0].size(); ++c) {
    EXPECT_NEAR(heights[0][c], heights[1][c], 1e-4) << "cell " << c + 1;
    top = std::max(top, heights[1][c]);
  }
  // Cells take the wave grid's points, some of which lie outside the basin and keep no depth.
  EXPECT_GT(top, 1.0);
  EXPECT_LT(top, 1.5 + 1e-5);
}

}  // namespace
