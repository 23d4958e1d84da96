// The verification table: a closed basin over a bed that slopes towards one wall with a mound,
// on every mesh shape users make (quadrilaterals, right triangles cut along either diagonal,
// equilateral triangles, a Delaunay triangulation of scattered points, quadrilaterals beside
// triangles, a mesh with a few very thin cells), at both spatial orders, in every vertical
// set-up (depth-averaged, sigma and z layers, each with and without mode splitting), all at the
// program's default Courant number and settings.  Each cell of the table runs four cases:
// - a lake at rest, fully wet and with a dry island: speeds and level changes stay at the
//   rounding floor of single precision;
// - a basin sloshing from a tilted level: the volume is kept to rounding, speeds and levels
//   stay within what the tilt can drive;
// - a dam break onto a dry slope: the volume is kept, no depth goes negative;
// and the moving cases give the same bits on one thread as on three.  On the meshes with triangles
// both lakes also run for two hours, where eddies could gather.
// The measures and the bounds are those of basin_cases.hpp; docs/verification.md has the figures.
#include <string>
#include <vector>

#include "main/tests/basin_cases.hpp"

namespace {

using namespace e2e;

struct table_cell {
  shape mesh;
  int order;
  vertical setup;
  scenario what;
};
void PrintTo(const table_cell& c, std::ostream* os) {
  *os << shape_name(c.mesh) << " order " << c.order << " " << c.setup.name << " " << scenario_name(c.what);
}

// Run lengths [s]: long enough for an unstable step to grow from rounding to decimetres per
// second (it grows some 10 % a step, and a lake's step is about 0.5 s), for eddies that feed on
// themselves to pass the floor (they grew by e every 5 to 20 minutes) and for the sloshing to
// swing once (its period is about 52 s).
double run_length(scenario s) {
  switch (s) {
    case scenario::lake_wet:
    case scenario::lake_island: return 150.0;
    case scenario::lake_wet_hours:
    case scenario::lake_island_hours: return 7200.0;
    case scenario::slosh: return 60.0;
    case scenario::dam_break: return 60.0;
  }
  return 0.0;
}

class BasinTable : public ::testing::TestWithParam<table_cell> {};

TEST_P(BasinTable, HoldsAtTheDefaultCourantNumber) {
  const table_cell& t = GetParam();
  basin_case c;
  c.mesh = t.mesh;
  c.order = t.order;
  c.setup = t.setup;
  c.what = t.what;
  c.end_s = run_length(t.what);
  const bool moving = t.what == scenario::slosh || t.what == scenario::dam_break;
  const bool hours = t.what == scenario::lake_wet_hours || t.what == scenario::lake_island_hours;
  // A team of two on 200 to 468 cells waits at its barriers more than it works: over the hours'
  // 15,000 steps that is most of a case's time.
  c.threads = moving || hours ? 1 : 2;
  model m;
  const basin_result r = run_basin(c, m);
  std::cout << "measured: speed " << r.speed_max << " m/s, level change " << r.level_change << " m, volume change "
            << r.volume_change << ", smallest depth " << r.depth_min << " m, levels " << r.level_min << " to "
            << r.level_max << " m\n";
  EXPECT_EQ(basin_faults(c, r), "");
  if (moving) {
    c.threads = 3;
    model m3;
    const basin_result r3 = run_basin(c, m3);
    EXPECT_EQ(r3.run.status, 0);
    EXPECT_TRUE(r3.nc == r.nc) << "three threads differ from one";
  }
}

std::vector<table_cell> all_cells() {
  std::vector<table_cell> v;
  for (shape s : {shape::quads, shape::right_sw, shape::right_se, shape::equilateral, shape::delaunay, shape::mixed,
                  shape::thin})
    for (int order : {1, 2})
      for (const vertical& setup :
           {depth_averaged, depth_averaged_split, sigma, sigma_split, z_layers, z_layers_split})
        for (scenario what : {scenario::lake_wet, scenario::lake_island, scenario::slosh, scenario::dam_break})
          v.push_back({s, order, setup, what});
  // Hours of the lakes, where eddies can gather: on every mesh with triangles (quadrilaterals
  // keep 1e-6 to 1e-5 m/s over 3 h, the squares with slivers 3e-7 m/s over 2 h at steps short
  // enough to take half a minute a case), depth-averaged and in sigma layers with mode splitting
  // (the single-mode layered runs share the depth-averaged face flux, and take five times as long).
  for (shape s : {shape::right_sw, shape::right_se, shape::equilateral, shape::delaunay, shape::mixed})
    for (int order : {1, 2})
      for (const vertical& setup : {depth_averaged, sigma_split})
        for (scenario what : {scenario::lake_wet_hours, scenario::lake_island_hours})
          v.push_back({s, order, setup, what});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Cells, BasinTable, ::testing::ValuesIn(all_cells()), [](const auto& info) {
  const table_cell& c = info.param;
  return std::string(shape_name(c.mesh)) + "Order" + std::to_string(c.order) + c.setup.name +
         scenario_name(c.what);
});

}  // namespace
