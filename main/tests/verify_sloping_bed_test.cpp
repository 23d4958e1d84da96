// Still and draining water over beds that slope within the cells, as every real mesh has them:
// a sea over coarse cells whose corners stand metres apart must stay at rest beside a level
// boundary and beside a wall, and a pool above its outlet sill must drain towards the sill.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "main/tests/e2e_fixture.hpp"
#include "main/tests/mesh_shapes.hpp"

namespace {

constexpr double sea_x0 = 300000.0, sea_y0 = 6000000.0;
constexpr double sea_length = 2000.0, sea_width = 1000.0, sea_cell = 200.0;  // [m]

/// A fixed pseudo-random number in [-1, 1] of a node's position.
double scatter(double x, double y) {
  const double s = std::sin((x - sea_x0) * 12.9898 + (y - sea_y0) * 78.233) * 43758.5453;
  return 2.0 * (s - std::floor(s)) - 1.0;
}

/// A sea 2 m deep at its west side and 20 m at its east one, each node's bed within half the
/// local depth of that: a cell's corners stand up to its depth apart.
double sea_bed(double x, double y) {
  const double depth = 2.0 + 18.0 * (x - sea_x0) / sea_length;
  return -depth * (1.0 + 0.5 * scatter(x, y));
}

/// The nodestring, with its id, of the mesh's nodes on the line x, south to north.
std::string side_nodestring(const e2e::plan_mesh& mesh, double x, int id) {
  std::vector<std::pair<double, size_t>> side;
  for (size_t k = 0; k < mesh.nodes.size(); ++k)
    if (std::fabs(mesh.nodes[k][0] - x) < 1e-6) side.push_back({mesh.nodes[k][1], k});
  std::sort(side.begin(), side.end());
  std::string s = "NS";
  for (size_t k = 0; k < side.size(); ++k)
    s += ' ' + std::string(k + 1 == side.size() ? "-" : "") + std::to_string(side[k].second + 1);
  return s + ' ' + std::to_string(id) + '\n';
}

/// A sea 3 m deep whose nodes on its west side stand 10 m deep and those one cell in 0.5 m: the
/// columns beside the west boundary lie on a bank whose boundary side falls metres below their
/// beds, as a real mesh's sea does at the edge of its channel.
double bank_bed(double x, double y) {
  const double z = x - sea_x0 < 1.0 ? -10.0 : (std::fabs(x - sea_x0 - sea_cell) < 0.6 * sea_cell ? -0.5 : -3.0);
  return z + 0.3 * std::sin((y - sea_y0) / 97.0);
}

struct sea_case {
  e2e::shape mesh;
  int order;
  bool level_boundary;  // WL at 0 m on the west and east sides; walls otherwise
  bool bank = false;    // bank_bed, else sea_bed
};
void PrintTo(const sea_case& c, std::ostream* os) {
  *os << e2e::shape_name(c.mesh) << " order " << c.order << (c.level_boundary ? " WL" : " walls")
      << (c.bank ? " bank" : "");
}

class SeaAtRest : public ::testing::TestWithParam<sea_case> {};

// Before, at first order on the squares this sea ran at 0.07 m/s beside walls and 1.9 m/s beside
// the level boundaries within the hour, its level 0.04 and 0.11 m off; at second order it moved
// at 2e-5 to 1e-4 m/s on every shape, driven by the rounding of its side depths.  On the bank
// beside a level boundary, at second order, its columns fell into their ghosts' images by the
// whole fall of their boundary sides, took themselves for sheets in part and ran at 3.4 m/s on
// squares and 0.79 m/s on one-diagonal triangles.
TEST_P(SeaAtRest, OverCoarseCellsWithBedReliefAsLargeAsTheDepthStaysAtRest) {
  const sea_case& c = GetParam();
  const e2e::plan_mesh mesh = e2e::make_mesh(c.mesh, sea_length, sea_width, sea_cell, sea_x0, sea_y0);
  e2e::model m;
  // the nodestrings are there with walls too: a nodestring without a boundary is a wall
  m.write("mesh.2dm", mesh.text(c.bank ? bank_bed : sea_bed) + side_nodestring(mesh, sea_x0, 1) +
                          side_nodestring(mesh, sea_x0 + sea_length, 2));
  std::string keys = "SPATIAL ORDER == " + std::to_string(c.order) +
                     "\nGLOBAL BOTTOM ROUGHNESS == 0.033\nINITIAL WATER LEVEL == 0.0\n"
                     "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, D, V\nOUTPUT INTERVAL == 600\nEND OUTPUT\n";
  if (c.level_boundary) {
    m.write("wl.csv", "TIME,WL\n0.0,0.0\n10.0,0.0\n");
    keys += "BC == WL, 1, wl.csv\nEND BC\nBC == WL, 2, wl.csv\nEND BC\n";
  }
  // the program's defaults (the fixture's Courant number and step limits left out)
  m.write("sea.fvc", "GEOMETRY 2D == mesh.2dm\nSTART TIME == 0.0\nEND TIME == 1.0\n" + keys);
  const e2e::result r = m.run("sea.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data H = e2e::nc_read(m.file("sea.nc"), "H"), D = e2e::nc_read(m.file("sea.nc"), "D"),
                     U = e2e::nc_read(m.file("sea.nc"), "V_x"), V = e2e::nc_read(m.file("sea.nc"), "V_y");
  ASSERT_EQ(H.n, mesh.cells.size());
  ASSERT_EQ(H.records(), 7u);
  double fastest = 0.0, off = 0.0;
  size_t at = 0, shallow = 0;
  for (long rec = 1; rec < static_cast<long>(H.records()); ++rec) {
    for (size_t k = 0; k < H.n; ++k) {
      if (!(D.at(rec, k) > 0.5)) ++shallow;  // every cell is a metre deep or more
      const double s = std::hypot(U.at(rec, k), V.at(rec, k));
      if (s > fastest) {
        fastest = s;
        at = k;
      }
      off = std::max(off, std::fabs(H.at(rec, k)));
    }
  }
  EXPECT_EQ(shallow, 0u);
  EXPECT_LT(fastest, 1e-5) << "at cell " << at + 1;
  EXPECT_LT(off, 1e-5);
}

std::vector<sea_case> sea_cases() {
  std::vector<sea_case> v;
  for (e2e::shape s : {e2e::shape::quads, e2e::shape::right_sw, e2e::shape::alternating, e2e::shape::delaunay})
    for (int order : {1, 2}) {
      for (bool wl : {false, true}) v.push_back({s, order, wl});
      v.push_back({s, order, true, true});
    }
  return v;
}

INSTANTIATE_TEST_SUITE_P(Coarse, SeaAtRest, ::testing::ValuesIn(sea_cases()), [](const auto& info) {
  return std::string(e2e::shape_name(info.param.mesh)) + "Order" + std::to_string(info.param.order) +
         (info.param.level_boundary ? "LevelBoundary" : "Walls") + (info.param.bank ? "Bank" : "");
});

// Two depressions of an egg-box bed falling gently to the south-east (the UK EA 2013 2D
// benchmark's test 2 bed): the west one, 500 m across, spills over a saddle into the east one.
constexpr double egg_x0 = 500.0, egg_y0 = 1500.0, egg_length = 1000.0, egg_width = 500.0, egg_cell = 20.0;
constexpr double pool_start = 8.954, sill = 8.828;  // [m]: the pool 0.13 m above its sill's cell bed

double egg_bed(double x, double y) {
  const double pi = std::acos(-1.0);
  return 10.0 - 0.0005 * x - 0.0003 * (2000.0 - y) -
         0.6 * (std::pow(std::sin(pi * x / 500.0), 2) + std::pow(std::sin(pi * y / 500.0), 2));
}

struct pool_case {
  e2e::shape mesh;
  int order;
};
void PrintTo(const pool_case& c, std::ostream* os) { *os << e2e::shape_name(c.mesh) << " order " << c.order; }

class PoolOverASill : public ::testing::TestWithParam<pool_case> {};

/// Runs model m over the egg-box bed (its mesh.2dm written) at `order` for `hours` at the
/// program's defaults, with the initial keys given, into egg.nc: H, D and `more` every `interval`
/// seconds.
void run_egg(e2e::model& m, int order, double hours, const std::string& initial, const std::string& more,
             int interval) {
  std::ostringstream ctl;
  ctl << "GEOMETRY 2D == mesh.2dm\nSTART TIME == 0.0\nEND TIME == " << hours << "\nSPATIAL ORDER == " << order
      << "\nGLOBAL BOTTOM ROUGHNESS == 0.03\n" << initial << "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, D, " << more
      << "\nOUTPUT INTERVAL == " << interval << "\nEND OUTPUT\n";
  m.write("egg.fvc", ctl.str());
  const e2e::result r = m.run("egg.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
}

// Before, at first order on the squares the pool did not drain: after 3 h it stood at 8.953 m,
// its surface tilted by 7 cm, with currents running up its slope in the outlet row.
TEST_P(PoolOverASill, DrainsTowardsTheSillWithAFlatSurface) {
  const pool_case& c = GetParam();
  const e2e::plan_mesh mesh = e2e::make_mesh(c.mesh, egg_length, egg_width, egg_cell, egg_x0, egg_y0);
  const std::vector<e2e::plan_mesh::cell> cells = mesh.geometry();
  e2e::model m;
  m.write("mesh.2dm", mesh.text(egg_bed));
  std::ostringstream ic;
  ic.precision(9);
  ic << "ID,WL,U,V\n";
  std::vector<size_t> pool;
  for (size_t k = 0; k < cells.size(); ++k) {
    if (cells[k].x >= 1000.0) continue;  // the west depression
    ic << k + 1 << ',' << pool_start << ",0,0\n";
    pool.push_back(k);
  }
  m.write("ic.csv", ic.str());
  ASSERT_NO_FATAL_FAILURE(
      run_egg(m, c.order, 3.0, "INITIAL WATER LEVEL == -100.0\nINITIAL CONDITION 2D == ic.csv\n", "ZB", 10800));
  const e2e::nc_data H = e2e::nc_read(m.file("egg.nc"), "H"), D = e2e::nc_read(m.file("egg.nc"), "D"),
                     Z = e2e::nc_read(m.file("egg.nc"), "ZB");
  ASSERT_EQ(H.n, cells.size());
  ASSERT_EQ(H.records(), 2u);
  // the pool's level: its lowest cell's; its spread over its cells deeper than 5 cm (the water
  // drawn down towards the sill left out)
  const size_t bottom = *std::min_element(pool.begin(), pool.end(), [&](size_t a, size_t b) {
    return Z.v[a] < Z.v[b];
  });
  double high = -1e30, low = 1e30;
  for (size_t k : pool) {
    if (!(D.at(-1, k) > 0.05)) continue;
    high = std::max(high, H.at(-1, k));
    low = std::min(low, H.at(-1, k));
  }
  const double level = H.at(-1, bottom);
  EXPECT_LT(level, pool_start - 0.05) << "the pool kept its water";
  EXPECT_GT(level, sill - 0.01) << "the pool drained below its sill";
  EXPECT_LT(high - low, 0.01) << "the pool's surface is not flat";
}

class PoolBelowASill : public ::testing::TestWithParam<pool_case> {};

// A lake at a level that is not zero, shallow over its bed's dips: on the Delaunay mesh at second
// order it moved at 4e-5 m/s, the vertex means of its level an ulp off it where the weights do
// not sum to one exactly.
TEST_P(PoolBelowASill, StaysAtRest) {
  const pool_case& c = GetParam();
  const e2e::plan_mesh mesh = e2e::make_mesh(c.mesh, egg_length, egg_width, egg_cell, egg_x0, egg_y0);
  e2e::model m;
  m.write("mesh.2dm", mesh.text(egg_bed));
  ASSERT_NO_FATAL_FAILURE(run_egg(m, c.order, 1.0, "INITIAL WATER LEVEL == 8.78\n", "V", 900));
  const e2e::nc_data H = e2e::nc_read(m.file("egg.nc"), "H"), D = e2e::nc_read(m.file("egg.nc"), "D"),
                     U = e2e::nc_read(m.file("egg.nc"), "V_x"), V = e2e::nc_read(m.file("egg.nc"), "V_y");
  ASSERT_EQ(H.records(), 5u);
  double fastest = 0.0, off = 0.0;
  size_t wet = 0;
  for (long rec = 1; rec < static_cast<long>(H.records()); ++rec) {
    for (size_t k = 0; k < H.n; ++k) {
      if (!(D.at(rec, k) > 1e-4)) continue;
      ++wet;
      fastest = std::max(fastest, std::hypot(U.at(rec, k), V.at(rec, k)));
      off = std::max(off, std::fabs(H.at(rec, k) - 8.78));
    }
  }
  EXPECT_GT(wet, H.n);  // a quarter of the cells or more, in each of four records
  EXPECT_LT(fastest, 1e-5);
  EXPECT_LT(off, 1e-5);
}

std::vector<pool_case> every_shape_both_orders() {
  std::vector<pool_case> v;
  for (e2e::shape s : {e2e::shape::quads, e2e::shape::right_sw, e2e::shape::alternating, e2e::shape::delaunay})
    for (int order : {1, 2}) v.push_back({s, order});
  return v;
}

INSTANTIATE_TEST_SUITE_P(EggBox, PoolBelowASill, ::testing::ValuesIn(every_shape_both_orders()),
                         [](const auto& info) {
                           return std::string(e2e::shape_name(info.param.mesh)) + "Order" +
                                  std::to_string(info.param.order);
                         });

INSTANTIATE_TEST_SUITE_P(EggBox, PoolOverASill,
                         ::testing::Values(pool_case{e2e::shape::quads, 1}, pool_case{e2e::shape::right_sw, 1},
                                           pool_case{e2e::shape::alternating, 1},
                                           pool_case{e2e::shape::delaunay, 1}, pool_case{e2e::shape::quads, 2}),
                         [](const auto& info) {
                           return std::string(e2e::shape_name(info.param.mesh)) + "Order" +
                                  std::to_string(info.param.order);
                         });

}  // namespace
