// Layered lakes at rest: z layers over a sloping bed whose bottom layers are cut to any thickness
// (down to just above the default minimum of 1e-6 m) stay level and still with and without bed
// friction, on quadrilaterals and triangles, at both orders and under mode splitting; and a
// layered external mode keeps a sloping channel at rest behind a level boundary.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

constexpr double level = 0.3;  // the lake's level; the island rises to 1.3 m
constexpr double spacing = 0.25;
constexpr int nlevels = 13;  // fixed layer faces 0, -0.25, ..., -3 m
// Bottom layers of these thicknesses, cell by cell in turn: from just above the default
// MINIMUM BOTTOM LAYER THICKNESS (1e-6 m, below which a layer is not made) to 1 cm.
constexpr double bottom_layers[] = {1.5e-6, 1e-5, 1e-4, 1e-2};

/// Bed of the lake before it is cut to the layers: sloping eastwards from -0.2 m to -2.8 m, with
/// an island that stands 1 m above the water.
double bed(const basin& b, double x, double y) {
  const double dx = x - b.x0 - 30.0, dy = y - b.y0 - 25.0;
  return -0.2 - 2.6 * (x - b.x0) / 100.0 + 1.5 * std::exp(-(dx * dx + dy * dy) / 60.0);
}

struct lake_case {
  const char* name;
  bool triangles;
  int order;
  bool friction;
  bool mode_split;
};
void PrintTo(const lake_case& c, std::ostream* os) { *os << c.name; }

class ZLayerLakeAtRest : public ::testing::TestWithParam<lake_case> {};

TEST_P(ZLayerLakeAtRest, StaysLevelAndStillWhateverItsBottomLayers) {
  const lake_case& c = GetParam();
  model m;
  basin b;
  b.nx = 20;
  b.ny = 10;
  b.h = 5.0;
  b.triangles = c.triangles;
  b.zb_xy = [&b](double x, double y) { return bed(b, x, y); };
  m.write("mesh.2dm", b.text());
  // Each wet cell's bed lies one of the bottom-layer thicknesses below the layer face above it.
  std::ostringstream zb, z;
  zb.precision(10);
  zb << "ID,Z\n";
  const std::vector<basin::cell> cells = b.cells();
  for (size_t k = 0; k < cells.size(); ++k) {
    const double base = bed(b, cells[k].x, cells[k].y);
    double cut = base;
    if (base < level) cut = std::max(std::floor(base / spacing) * spacing, -spacing * (nlevels - 1)) -
                             bottom_layers[k % std::size(bottom_layers)];
    zb << k + 1 << ',' << cut << '\n';
  }
  z << "Z\n";
  for (int k = 0; k < nlevels; ++k) z << -spacing * k << '\n';
  m.write("zb.csv", zb.str());
  m.write("z.csv", z.str());
  // Every shape at the program's default Courant number.
  const std::string cfl = e2e::default_cfl;
  const std::string friction = c.friction ? "GLOBAL BOTTOM ROUGHNESS == 0.02\n" : "INCLUDE BED FRICTION == 0\n";
  m.write("lake.fvc", e2e::control(cfl + friction +
                                       "CELL ELEVATION FILE == zb.csv, CELL_ID\nVERTICAL MESH TYPE == Z\n"
                                       "LAYER FACES == z.csv\nINITIAL WATER LEVEL == 0.3\nSPATIAL ORDER == " +
                                       std::to_string(c.order) +
                                       "\nOUTPUT == NETCDF\nOUTPUT PARAMETERS == H, D, V\nOUTPUT INTERVAL == 150\n"
                                       "END OUTPUT\n",
                                   300.0 / 3600.0, c.mode_split));
  const e2e::result r = m.run("lake.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data H = e2e::nc_read(m.file("lake.nc"), "H"), D = e2e::nc_read(m.file("lake.nc"), "D");
  const e2e::nc_data U = e2e::nc_read(m.file("lake.nc"), "V_x"), V = e2e::nc_read(m.file("lake.nc"), "V_y");
  ASSERT_EQ(D.n, cells.size());
  ASSERT_EQ(D.records(), 3u);
  ASSERT_EQ(U.records(), 3u);
  ASSERT_GT(U.n, 5 * cells.size()) << "the columns must be layered";
  size_t dry = 0;
  for (size_t k = 0; k < D.n; ++k) dry += D.at(0, k) <= 1e-5 ? 1 : 0;
  EXPECT_GT(dry, 0u) << "the island must stand above the water";
  for (long rec = 1; rec < 3; ++rec) {
    for (size_t k = 0; k < D.n; ++k) {
      if (D.at(0, k) <= 1e-5) continue;
      // the rounding floor of the depth-averaged lake (verify_still_water_test.cpp)
      EXPECT_NEAR(H.at(rec, k), level, 5e-6) << "cell " << k + 1 << " record " << rec;
    }
    // A bottom layer that took the flux of a thicker neighbour's layer, or a thickness share
    // of the column's rounding residual divided by its own thickness, moved at residual / dz:
    // 1e-5 m layers at 0.1 m/s, and the run stopped with "Water surface is less than 1e-5 m
    // above top zlayer" within seconds without friction.
    double fastest = 0.0;
    for (size_t k = 0; k < U.n; ++k) {
      if (!std::isnan(U.at(rec, k))) fastest = std::max(fastest, std::hypot(U.at(rec, k), V.at(rec, k)));
    }
    EXPECT_LT(fastest, 1e-4) << "record " << rec;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lakes, ZLayerLakeAtRest,
    ::testing::Values(lake_case{"QuadsFirstOrder", false, 1, false, false},
                      lake_case{"QuadsFirstOrderWithFriction", false, 1, true, false},
                      lake_case{"QuadsSecondOrder", false, 2, false, false},
                      lake_case{"TrianglesFirstOrder", true, 1, false, false},
                      lake_case{"TrianglesSecondOrderWithFriction", true, 2, true, false},
                      lake_case{"QuadsFirstOrderModeSplit", false, 1, false, true},
                      lake_case{"TrianglesSecondOrderModeSplit", true, 2, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayeredExternalMode, KeepsASlopingChannelAtRestBehindALevelBoundary) {
  // Four sigma layers under mode splitting with EXTERNAL MODE 2D == 0, a level boundary on the
  // west side at the level of the water.  The external copy's ghost update wrote the boundary's
  // depth-averaged state into the interior layer cells numbered like the ghost columns (a
  // depth-averaged copy numbers them alike), and the lake moved at once.
  model m;
  e2e::write_channel(m, "run.fvc",
                     "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\nEXTERNAL MODE 2D == 0\n"
                     "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V\nOUTPUT INTERVAL == 60\nEND OUTPUT\n",
                     true);
  m.write("wl.csv", "TIME,WL\n0.0,0.0\n1.0,0.0\n");  // the boundary stays at the lake's level
  m.write("sigma.csv", "SIGMA\n0.75\n0.5\n0.25\n");
  const e2e::result r = m.run("run.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data H = e2e::nc_read(m.file("run.nc"), "H");
  const e2e::nc_data U = e2e::nc_read(m.file("run.nc"), "V_x");
  ASSERT_EQ(H.n, 30u);
  ASSERT_GE(H.records(), 4u);
  for (size_t k = 0; k < H.v.size(); ++k) EXPECT_NEAR(H.v[k], 0.0, 1e-5) << "entry " << k;
  for (size_t k = 0; k < U.v.size(); ++k) EXPECT_LT(std::fabs(U.v[k]), 1e-4) << "entry " << k;
}

}  // namespace
