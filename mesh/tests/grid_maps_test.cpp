// Grid records and maps: generated and NetCDF coordinates, grid maps onto points (both searches),
// compression, coverage reports, the 2D and 3D appliers, mesh maps and grids on scatter points.
// Interpolation is judged against analytical surfaces: bilinear weights reproduce a bilinear
// function on an axis-aligned lattice and a plane on any parallelogram lattice; triangle
// weights reproduce a plane.
#include <omp.h>

#include <cstring>
#include <limits>

#include "foundation/fvglobal_mod.hpp"
#include "mesh/fvgrid_mod.hpp"
#include "mesh/tests/mesh_fixture.hpp"

namespace {

using fvgrid_type::fvgrid;
using fvgrid_type::fvgridmap;
using fvgrid_type::fvgridspecs;
using meshtest::MeshTest;

const float nanf = std::numeric_limits<float>::quiet_NaN();

fvgridspecs generated(int32_t typ, double x0, double y0, double angle, int32_t nx, int32_t ny, double dx, double dy) {
  fvgridspecs s;
  s.grid_type = typ;
  s.x0 = x0;
  s.y0 = y0;
  s.angle = angle;
  s.nx = nx;
  s.ny = ny;
  s.dx = dx;
  s.dy = dy;
  s.vertical_coordinate_type = 0;
  return s;
}

fv::farray<double, 2> pts(const std::vector<std::array<double, 2>>& p) {
  fv::farray<double, 2> a(2, static_cast<int64_t>(p.size()));
  for (size_t k = 0; k < p.size(); ++k) {
    a(1, k + 1) = p[k][0];
    a(2, k + 1) = p[k][1];
  }
  return a;
}

// Weighted sum of f at the corners of entry k, as the map says.
template <typename F>
double interp(const fvgridmap& m, int64_t k, const fv::farray<double, 2>& x, const fv::farray<double, 2>& y, F f) {
  const int32_t i = m.i(k), j = m.j(k);
  const int32_t ci[4] = {i, i + 1, i + 1, i}, cj[4] = {j, j, j + 1, j + 1};
  double s = 0.0;
  for (int c = 0; c < 4; ++c) s += m.w(c + 1, k) * f(x(ci[c], cj[c]), y(ci[c], cj[c]));
  return s;
}

class GridMaps : public MeshTest {};

TEST_F(GridMaps, GeneratedGridsLayTheirRowsFromTheEdgeTheirTypeNames) {
  fv::farray<double, 2> x, y;
  fvgrid_mod::generate_grid_coords(x, y, generated(2, 100, 200, 0, 3, 2, 10, 20));
  ASSERT_EQ(x.extent(1), 4);
  ASSERT_EQ(x.extent(2), 3);
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 3; ++j) {
      EXPECT_EQ(x(i, j), 100.0 + 10.0 * (i - 1));
      EXPECT_EQ(y(i, j), 200.0 + 20.0 * (j - 1));
    }
  }
  fvgrid_mod::generate_grid_coords(x, y, generated(1, 100, 200, 0, 3, 2, 10, 20));
  EXPECT_EQ(y(2, 1), 240.0);
  EXPECT_EQ(y(2, 3), 200.0);

  // Rotation turns the lattice about its top-left corner (type 1) or its origin (type 2).
  const double a = 30.0 * M_PI / 180.0;
  fvgrid_mod::generate_grid_coords(x, y, generated(1, 100, 200, 30, 3, 2, 10, 20));
  EXPECT_EQ(x(1, 1), 100.0);
  EXPECT_EQ(y(1, 1), 240.0);
  EXPECT_NEAR(x(2, 1), 100.0 + 10.0 * std::cos(a), 1e-12);
  EXPECT_NEAR(y(2, 1), 240.0 + 10.0 * std::sin(a), 1e-12);
  EXPECT_NEAR(x(1, 2), 100.0 + 20.0 * std::sin(a), 1e-12);
  EXPECT_NEAR(y(1, 2), 240.0 - 20.0 * std::cos(a), 1e-12);
  fvgrid_mod::generate_grid_coords(x, y, generated(2, 100, 200, 30, 3, 2, 10, 20));
  EXPECT_EQ(x(1, 1), 100.0);
  EXPECT_EQ(y(1, 1), 200.0);
  EXPECT_NEAR(x(1, 2), 100.0 - 20.0 * std::sin(a), 1e-12);
  EXPECT_NEAR(y(1, 2), 200.0 + 20.0 * std::cos(a), 1e-12);

  fvglobal_mod::spherical = true;
  fvgrid_mod::generate_grid_coords(x, y, generated(2, 150, -30, 0, 1, 1, 0.5, 0.5));
  EXPECT_EQ(x(2, 2), 150.5 / 180.0 * 3.141592653589793);
  EXPECT_EQ(y(2, 2), -29.5 / 180.0 * 3.141592653589793);
  fvglobal_mod::spherical = false;

  fvgrid_mod::generate_grid_coords(x, y, generated(0, 0, 0, 0, 1, 1, 1, 1));
  EXPECT_EQ(fverror_mod::errstack(), "fvgrid_global_coords:unexpected grid type");
}

TEST_F(GridMaps, BothSearchesReproduceBilinearSurfacesAndAgreeOffTheGridLines) {
  // Axis-aligned lattice with unequal spacings: bilinear in x and y is reproduced exactly.
  const auto f = [](double x, double y) { return 3.0 + 0.5 * x - 0.25 * y + 0.01 * x * y; };
  std::vector<std::array<double, 2>> p;
  for (int k = 0; k < 40; ++k) p.push_back({500001.0 + 0.73 * k, 7000000.5 + 0.41 * ((k * 7) % 40)});
  const auto points = pts(p);
  for (int typ : {1, 2}) {
    fvgridspecs s = generated(typ, 500000.0, 7000000.0, 0, 8, 5, 4.0, 3.5);
    fv::farray<double, 2> x, y;
    fvgrid_mod::generate_grid_coords(x, y, s);
    fvgridmap fast, scan;
    fvgrid_mod::gridmap_construct(fast, x, y, points, s);
    s.grid_type = 0;  // same coordinates as if read from a file: the cell scan
    fvgrid_mod::gridmap_construct(scan, x, y, points, s);
    ASSERT_EQ(fast.n, 40);
    for (int64_t k = 1; k <= 40; ++k) {
      SCOPED_TRACE("type " + std::to_string(typ) + ", point " + std::to_string(k));
      ASSERT_GT(fast.i(k), 0);
      EXPECT_EQ(fast.i(k), scan.i(k));
      EXPECT_EQ(fast.j(k), scan.j(k));
      for (int c = 1; c <= 4; ++c) EXPECT_EQ(fast.w(c, k), scan.w(c, k));
      const double want = f(points(1, k), points(2, k));
      EXPECT_NEAR(interp(fast, k, x, y, f), want, 1e-5 * std::abs(want));
    }
  }
  // A rotated lattice (parallelogram cells) reproduces a plane.
  const auto plane = [](double x, double y) { return 10.0 + 2.0 * x - 3.0 * y; };
  fvgridspecs r = generated(2, 0.0, 0.0, 37.0, 6, 6, 2.0, 3.0);
  fv::farray<double, 2> x, y;
  fvgrid_mod::generate_grid_coords(x, y, r);
  fvgridmap m;
  const auto rp = pts({{-2.0, 5.0}, {1.0, 9.0}, {-6.0, 12.0}, {50.0, 50.0}});
  fvgrid_mod::gridmap_construct(m, x, y, rp, r);
  for (int64_t k = 1; k <= 3; ++k) {
    ASSERT_GT(m.i(k), 0) << k;
    EXPECT_NEAR(interp(m, k, x, y, plane), plane(rp(1, k), rp(2, k)), 1e-5) << k;
  }
  EXPECT_EQ(m.i(4), 0);
  EXPECT_EQ(m.j(4), 0);
  EXPECT_EQ(m.w(1, 4), 0.0f);
}

TEST_F(GridMaps, PointsOnGridLinesGoToTheCellTheirSearchPicks) {
  fvgridspecs s = generated(2, 0.0, 0.0, 0, 3, 2, 10.0, 10.0);  // 4 x 3 points, ascending axes
  fv::farray<double, 2> x, y;
  fvgrid_mod::generate_grid_coords(x, y, s);
  const auto p = pts({{10.0, 10.0}, {30.0, 5.0}, {30.0 + 1e-9, 5.0}, {15.0, 5.0}, {0.0, 0.0}});
  fvgridmap fast, scan;
  fvgrid_mod::gridmap_construct(fast, x, y, p, s);
  s.grid_type = 0;
  fvgrid_mod::gridmap_construct(scan, x, y, p, s);
  // Grid point (2, 2): the rectilinear search takes the cell that starts there, weight 1 first;
  // the scan the first cell having it as a corner, weight 1 on that cell's third corner.
  EXPECT_EQ(fast.i(1), 2);
  EXPECT_EQ(fast.j(1), 2);
  EXPECT_NEAR(fast.w(1, 1), 1.0f, 1e-6f);
  EXPECT_EQ(scan.i(1), 1);
  EXPECT_EQ(scan.j(1), 1);
  EXPECT_NEAR(scan.w(3, 1), 1.0f, 1e-6f);
  // On the last line: the last cell; a hair beyond: outside.
  EXPECT_EQ(fast.i(2), 3);
  EXPECT_EQ(scan.i(2), 3);
  EXPECT_EQ(fast.i(3), 0);
  EXPECT_EQ(scan.i(3), 0);
  for (int c = 1; c <= 4; ++c) EXPECT_NEAR(fast.w(c, 4), 0.25f, 1e-6f);
  EXPECT_EQ(fast.i(5), 1);

  // Rows laid downward: a point on an interior row line belongs to the cell that ends there.
  fvgridspecs d = generated(1, 0.0, 0.0, 0, 3, 2, 10.0, 10.0);
  fvgrid_mod::generate_grid_coords(x, y, d);
  fvgridmap down;
  fvgrid_mod::gridmap_construct(down, x, y, pts({{5.0, 10.0}, {5.0, 15.0}}), d);
  EXPECT_EQ(down.j(1), 1);  // row 2 is at y = 10
  EXPECT_EQ(down.j(2), 1);
}

TEST_F(GridMaps, CompressionKeepsOnlyThePointsInsideInTheirOrder) {
  fvgridspecs s = generated(2, 0.0, 0.0, 0, 2, 2, 1.0, 1.0);
  s.gridmap_compression = true;
  fv::farray<double, 2> x, y;
  fvgrid_mod::generate_grid_coords(x, y, s);
  fvgridmap m;
  fvgrid_mod::gridmap_construct(m, x, y, pts({{5, 5}, {0.5, 0.5}, {-1, 0}, {1.5, 0.25}}), s);
  EXPECT_TRUE(m.compressed);
  ASSERT_EQ(m.n, 2);
  ASSERT_EQ(m.mask.size(), 4);
  EXPECT_EQ(std::vector<int32_t>(m.mask.begin(), m.mask.end()), (std::vector<int32_t>{0, -1, 0, -1}));
  EXPECT_EQ(m.i(1), 1);
  EXPECT_EQ(m.i(2), 2);
  EXPECT_NEAR(m.w(2, 2), 0.375f, 1e-6f);  // s = 0.5, t = 0.25: (s)(1-t)

  fvgridmap empty;
  fvgrid_mod::gridmap_construct(empty, x, y, fv::farray<double, 2>(2, 0), s);
  EXPECT_EQ(empty.n, 0);
  EXPECT_TRUE(empty.compressed);
  fvgrid_mod::gridmap_destruct(m);
  EXPECT_EQ(m.n, 0);
  EXPECT_FALSE(m.compressed);
}

// A grid record with one map whose entries are given directly.
fvgrid one_map_grid(int32_t nx, int32_t ny, const std::vector<std::array<float, 4>>& w,
                    const std::vector<std::array<int32_t, 2>>& ij) {
  fvgrid g;
  g.nx = nx;
  g.ny = ny;
  g.nmaps = 1;
  g.maps.allocate(1);
  auto& m = g.maps(1);
  m.n = static_cast<int32_t>(w.size());
  m.i.allocate(m.n);
  m.j.allocate(m.n);
  m.w.allocate(4, m.n);
  for (int32_t k = 1; k <= m.n; ++k) {
    m.i(k) = ij[k - 1][0];
    m.j(k) = ij[k - 1][1];
    for (int c = 1; c <= 4; ++c) m.w(c, k) = w[k - 1][c - 1];
  }
  return g;
}

TEST_F(GridMaps, MissingCornersAreLeftOutAndTheOtherWeightsRenormalised) {
  // Corner values 1, 2, 3, 4 on the one cell of a 2 x 2 grid; rows are corner sets made NaN.
  struct tcase {
    const char* name;
    std::array<bool, 4> missing;
    std::array<float, 4> w;
    float want;  // NaN: NaN expected
  };
  const tcase cases[] = {
      {"all valid", {false, false, false, false}, {0.1f, 0.2f, 0.3f, 0.4f}, 3.0f},
      {"corner 1 missing", {true, false, false, false}, {0.1f, 0.2f, 0.3f, 0.4f}, 2.9f / 0.9f},
      {"three missing", {true, true, false, true}, {0.1f, 0.2f, 0.3f, 0.4f}, 3.0f},
      {"all missing", {true, true, true, true}, {0.25f, 0.25f, 0.25f, 0.25f}, nanf},
      {"data only where the weight is 0", {true, false, false, false}, {1.0f, 0.0f, 0.0f, 0.0f}, nanf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fvgrid g = one_map_grid(2, 2, {c.w, {0, 0, 0, 0}}, {{1, 1}, {0, 0}});
    fv::farray<float, 2> v(2, 2);
    const float corner[4] = {1, 2, 3, 4};
    const int ci[4] = {1, 2, 2, 1}, cj[4] = {1, 1, 2, 2};
    for (int k = 0; k < 4; ++k) v(ci[k], cj[k]) = c.missing[k] ? nanf : corner[k];
    std::vector<float> out = {-7.0f, -7.0f};
    fvgrid_mod::fvgrid_grid_to_mesh_2d(out, v, g, 1);
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(out[0])) << out[0];
    } else {
      EXPECT_NEAR(out[0], c.want, 1e-6f);
    }
    EXPECT_EQ(out[1], -7.0f);  // outside the grid: unchanged
  }
}

TEST_F(GridMaps, AppliersGiveTheSameBitsOnAnyNumberOfThreads) {
  fvgridspecs s = generated(2, 0.0, 0.0, 20.0, 30, 30, 1.0, 1.0);
  fv::farray<double, 2> x, y;
  fvgrid_mod::generate_grid_coords(x, y, s);
  std::vector<std::array<double, 2>> p;
  for (int k = 0; k < 997; ++k) p.push_back({-10.0 + 0.031 * k, 2.0 + 0.027 * ((k * 13) % 997)});
  fvgrid g;
  g.nx = 31;
  g.ny = 31;
  g.nmaps = 1;
  g.maps.allocate(1);
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  fvgrid_mod::gridmap_construct(g.maps(1), x, y, pts(p), s);
  fv::farray<float, 2> v(31, 31);
  for (int j = 1; j <= 31; ++j)
    for (int i = 1; i <= 31; ++i) v(i, j) = ((i * 7 + j * 3) % 5 == 0) ? nanf : std::sin(0.1f * i) + 0.3f * j;
  std::vector<float> serial(p.size(), -1.0f), team(p.size(), -1.0f);
  fvgrid_mod::fvgrid_grid_to_mesh_2d(serial, v, g, 1);
  omp_set_num_threads(4);
  fvgridmap m4;
  fvgrid_mod::gridmap_construct(m4, x, y, pts(p), s);
#pragma omp parallel num_threads(4)
  fvgrid_mod::fvgrid_grid_to_mesh_2d(team, v, g, 1);
  omp_set_num_threads(threads);
  EXPECT_EQ(0, std::memcmp(serial.data(), team.data(), serial.size() * sizeof(float)));
  EXPECT_EQ(0, std::memcmp(m4.w.data(), g.maps(1).w.data(), m4.w.size() * sizeof(float)));
  EXPECT_EQ(std::vector<int32_t>(m4.i.begin(), m4.i.end()), std::vector<int32_t>(g.maps(1).i.begin(), g.maps(1).i.end()));
}

// Column test rig: one grid cell covering one column, levels z, profile values per level.
struct column {
  fvgrid g = one_map_grid(2, 2, {{0.25f, 0.25f, 0.25f, 0.25f}}, {{1, 1}});
  fv::farray<float, 3> v;
  column(int32_t vtyp, const std::vector<float>& z, const std::vector<float>& prof) {
    g.vert_typ = vtyp;
    g.nz = static_cast<int32_t>(z.size());
    g.z.allocate(g.nz);
    std::copy(z.begin(), z.end(), g.z.begin());
    v.allocate(2, 2, g.nz);
    for (int k = 1; k <= g.nz; ++k)
      for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 2; ++i) v(i, j, k) = prof[k - 1];
  }
  std::vector<float> layers(float wl, const std::vector<float>& dz) {
    std::vector<float> out(dz.size(), -1.0f);
    const int32_t top = 1, nl = static_cast<int32_t>(dz.size());
    fvgrid_mod::fvgrid_grid_to_mesh_3d(out, v, g, 1, std::vector<float>{wl}, 1, std::vector<int32_t>{top},
                                       std::vector<int32_t>{nl}, dz);
    return out;
  }
};

TEST_F(GridMaps, ProfilesLinearInDepthGiveEachLayerItsMidDepthValue) {
  fvglobal_mod::hdry = 0.01f;
  // Water level 2 m over a 10 m column of layers 1, 2, 3, 4 m thick; profile p = 5 + 0.5 depth.
  const std::vector<float> dz = {1, 2, 3, 4};
  const std::vector<float> mid = {0.5f, 2.0f, 4.5f, 8.0f};
  struct tcase {
    const char* name;
    int32_t vtyp;
    std::vector<float> z;
  };
  const tcase cases[] = {
      {"sigma", 2, {1.0f, 0.75f, 0.5f, 0.25f, 0.0f}},  // depths 0, 2.5, 5, 7.5, 10
      {"depth", 1, {0.0f, 3.0f, 6.0f, 10.0f}},
      {"elevation", 0, {4.0f, 2.0f, -1.0f, -8.0f}},    // depths -2 (above the surface), 0, 3, 10
      {"height", 3, {10.0f, 6.0f, 1.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> depth(c.z.size());
    fvgrid_mod::convert_to_depth(depth, c.vtyp, c.z, 10.0f, 2.0f);
    std::vector<float> prof;
    for (float d : depth) prof.push_back(5.0f + 0.5f * d);
    column col(c.vtyp, c.z, prof);
    const auto out = col.layers(2.0f, dz);
    for (size_t l = 0; l < dz.size(); ++l) EXPECT_NEAR(out[l], 5.0f + 0.5f * mid[l], 1e-5f) << "layer " << l;
  }
  // One level: its value times thickness over max(thickness, hdry).
  column one(1, {3.0f}, {6.0f});
  const auto thin = one.layers(0.0f, {0.005f, 1.0f});
  EXPECT_NEAR(thin[0], 6.0f * 0.005f / 0.01f, 1e-6f);
  EXPECT_NEAR(thin[1], 6.0f, 1e-6f);
}

TEST_F(GridMaps, OnlyTheFirstMissingLevelBelowTheTopIsFilled) {
  fvglobal_mod::hdry = 0.01f;
  // Depth levels 0, 1, ..., 5; valid to level 3, NaN below.
  column col(1, {0, 1, 2, 3, 4, 5}, {1, 2, 3, 4, nanf, nanf});
  const auto out = col.layers(0.0f, {1, 1, 1, 0.5f, 1.1f});
  EXPECT_NEAR(out[0], 1.5f, 1e-6f);
  EXPECT_NEAR(out[2], 3.5f, 1e-6f);
  EXPECT_NEAR(out[3], 4.0f, 1e-6f);  // level 5 (depth 4) took level 4's value
  EXPECT_TRUE(std::isnan(out[4]));   // reaches below level 5, into the NaN of level 6

  // Levels 1 and 2 NaN: level 2 takes NaN from level 1 and uses up the fill, so the NaN below
  // the deepest valid level stays.
  column gap(1, {0, 1, 2, 3, 4, 5}, {nanf, nanf, 3, 4, 5, nanf});
  const auto g2 = gap.layers(0.0f, {0.5f, 1.5f, 0.5f, 1.0f, 1.5f});
  EXPECT_TRUE(std::isnan(g2[0]));
  EXPECT_TRUE(std::isnan(g2[1]));
  EXPECT_NEAR(g2[2], 3.25f, 1e-6f);
  EXPECT_NEAR(g2[3], 4.0f, 1e-6f);
  EXPECT_TRUE(std::isnan(g2[4]));
  EXPECT_TRUE(std::isnan(col.layers(nanf, {1, 1, 1, 1, 1})[0]));  // NaN water level: all layers NaN

  // A column outside the grid keeps its values.
  column out_col(1, {0, 1}, {1, 2});
  out_col.g.maps(1).i(1) = 0;
  EXPECT_EQ(out_col.layers(0.0f, {1, 1}), (std::vector<float>{-1.0f, -1.0f}));
}

TEST_F(GridMaps, MeshMapsSampleNodeValuesLinearlyInTrianglesAndBilinearlyInQuads) {
  // Cells 1-2: triangles of the square (0..2, 0..2); cell 3: a quad (2..5, 0..2); the shared edge
  // x = 2 belongs to the lower cell index.
  fvgeo_type::fvmesh m;
  const std::vector<meshtest::node> nodes = {{1, 0, 0, 0}, {2, 2, 0, 0}, {3, 2, 2, 0}, {4, 0, 2, 0},
                                             {5, 5, 0, 0}, {6, 5, 2, 0}};
  ASSERT_TRUE(build(m, meshtest::make_2dm(nodes, {{1, {1, 2, 3}}, {2, {1, 3, 4}}, {3, {2, 5, 6, 3}}}))) << err();
  fvgridspecs s = generated(2, -0.5, -0.5, 0, 6, 3, 1.0, 1.0);  // points -0.5, 0.5, ..., 5.5
  s.cell_gridmap = false;
  s.nodes_to_grid_map = true;
  fvgrid g;
  fvgrid_mod::fvgrid_construct(g, s, m);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  ASSERT_TRUE(g.meshmap.has_value());
  const auto& mm = *g.meshmap;
  const auto bil = [](double x, double y) { return 1.0 + 0.5 * x + 2.0 * y + 0.25 * x * y; };
  std::vector<float> nv(6);
  std::vector<double> nd(6);
  for (int n = 1; n <= 6; ++n) nv[n - 1] = static_cast<float>(nd[n - 1] = bil(m.node.x(1, n), m.node.x(2, n)));
  fv::farray<float, 2> gs(7, 4);
  fv::farray<double, 2> gd(7, 4);
  gs.fill(-9.0f);
  gd.fill(-9.0);
  fvgrid_mod::fvgrid_mesh_to_grid_sgl(gs, nv, mm);
  fvgrid_mod::fvgrid_mesh_to_grid_dbl(gd, nd, mm);
  for (int j = 1; j <= 4; ++j) {
    for (int i = 1; i <= 7; ++i) {
      const double px = g.x(i, j), py = g.y(i, j);
      SCOPED_TRACE(std::to_string(px) + ", " + std::to_string(py));
      const bool inside = px >= 0 && px <= 5 && py >= 0 && py <= 2;
      if (!inside) {
        EXPECT_EQ(mm.cell(i, j), 0);
        EXPECT_EQ(gs(i, j), -9.0f);
        continue;
      }
      const int32_t want_cell = px > 2 ? 3 : (py <= px ? 1 : 2);
      EXPECT_EQ(mm.cell(i, j), want_cell);
      if (want_cell == 3) {
        EXPECT_NEAR(gd(i, j), bil(px, py), 1e-5);  // bilinear reproduced in an axis-aligned quad
      } else {
        EXPECT_EQ(mm.nodes(4, i, j), 0);
        const double sumw = mm.w(1, i, j) + mm.w(2, i, j) + mm.w(3, i, j);
        EXPECT_NEAR(sumw, 1.0, 1e-6);
      }
      EXPECT_NEAR(gs(i, j), gd(i, j), 1e-5 * std::abs(gd(i, j)));
    }
  }
  // A plane is reproduced in the triangles as well.
  const auto plane = [](double x, double y) { return 4.0 - 1.5 * x + 0.75 * y; };
  for (int n = 1; n <= 6; ++n) nd[n - 1] = plane(m.node.x(1, n), m.node.x(2, n));
  fvgrid_mod::fvgrid_mesh_to_grid_dbl(gd, nd, mm);
  EXPECT_NEAR(gd(2, 2), plane(0.5, 0.5), 1e-6);
  EXPECT_NEAR(gd(3, 3), plane(1.5, 1.5), 1e-6);
  fvgrid_mod::fvgrid_destruct(g);
  EXPECT_FALSE(g.meshmap.has_value());
}

}  // namespace
