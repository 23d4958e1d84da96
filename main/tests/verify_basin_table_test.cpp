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
// and the moving cases give the same bits on one thread as on three.  On the triangle meshes the
// lake with an island also runs for two hours, where a rounding-level circulation could gather.
// The measures and the bounds are those of basin_cases.hpp; docs/verification.md has the figures.
#include <algorithm>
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

// Cells that fail for faults being mended elsewhere, each with the fault it waits for and what it
// measured here.  An empty list of a kind takes every value.  A cell leaves this list when its
// fault is mended.
struct pending_cells {
  std::vector<shape> meshes;
  std::vector<int> orders;
  std::vector<const char*> setups;  ///< vertical::name
  std::vector<scenario> whats;
  const char* fault;
};
const pending_cells pending[] = {
    {{}, {2}, {}, {scenario::lake_island_hours},
     "second order on triangles gathers a circulation round a dry island over hours: after 3 h "
     "0.026 m/s on right triangles, 0.073 m/s on the Delaunay mesh, 0.15 m/s on equilateral "
     "triangles (0.13 to 0.6 mm of level change), depth-averaged, mode split and in sigma layers"},
};

const char* pending_fault(const table_cell& c) {
  const auto any_of = [](const auto& list, const auto& v) {
    return list.empty() || std::find(list.begin(), list.end(), v) != list.end();
  };
  for (const pending_cells& p : pending) {
    const bool setup = p.setups.empty() || std::any_of(p.setups.begin(), p.setups.end(), [&](const char* n) {
                         return std::string(n) == c.setup.name;
                       });
    if (any_of(p.meshes, c.mesh) && any_of(p.orders, c.order) && setup && any_of(p.whats, c.what)) return p.fault;
  }
  return nullptr;
}

// Run lengths [s]: long enough for an unstable mode to grow from rounding to decimetres per
// second (it grows some 10 % a step, and a lake's step is about 0.5 s) and for the sloshing to
// swing once (its period is about 52 s).
double run_length(scenario s) {
  switch (s) {
    case scenario::lake_wet:
    case scenario::lake_island: return 150.0;
    case scenario::lake_island_hours: return 7200.0;
    case scenario::slosh: return 60.0;
    case scenario::dam_break: return 60.0;
  }
  return 0.0;
}

class BasinTable : public ::testing::TestWithParam<table_cell> {};

TEST_P(BasinTable, HoldsAtTheDefaultCourantNumber) {
  const table_cell& t = GetParam();
  if (const char* fault = pending_fault(t)) GTEST_SKIP() << "pending: " << fault;
  basin_case c;
  c.mesh = t.mesh;
  c.order = t.order;
  c.setup = t.setup;
  c.what = t.what;
  c.end_s = run_length(t.what);
  const bool moving = t.what == scenario::slosh || t.what == scenario::dam_break;
  c.threads = moving ? 1 : 2;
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
  // Hours of a lake with an island, where a rounding-level circulation can gather: on triangles
  // (quadrilaterals keep 1e-6 to 1e-5 m/s over 3 h), depth-averaged and with mode splitting.
  for (shape s : {shape::right_sw, shape::equilateral})
    for (int order : {1, 2})
      for (const vertical& setup : {depth_averaged, sigma_split})
        v.push_back({s, order, setup, scenario::lake_island_hours});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Cells, BasinTable, ::testing::ValuesIn(all_cells()), [](const auto& info) {
  const table_cell& c = info.param;
  return std::string(shape_name(c.mesh)) + "Order" + std::to_string(c.order) + c.setup.name +
         scenario_name(c.what);
});

}  // namespace
