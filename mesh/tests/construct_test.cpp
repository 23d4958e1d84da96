// Mesh construction end to end: faces, cell geometry on the plane and the sphere, the fixed
// grid, inactive cells, refused topology and the 2DM echo.
#include <omp.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "mesh/fvfile_2dm.hpp"
#include "mesh/tests/mesh_fixture.hpp"

namespace {

using meshtest::MeshTest;
using meshtest::rect;
using meshtest::rel;

// Counts faces 1 to NF2 by adding each comparison as 0 or 1. In the meshes here a face between two
// cells has typ 1, and a face with a single cell has typ 4.
int32_t count_type(const fvgeo_type::fvmesh& m, int32_t typ) {
  int32_t n = 0;
  for (int32_t f = 1; f <= m.NF2; ++f) n += m.face.typ(f) == typ;
  return n;
}

// Sums in double although the cell areas are single precision. The sizes used with it give areas a
// float holds exactly, such as 3.125 for half of a 2.5 square, which is what lets callers ask for
// 1e-9.
double total_area(const fvgeo_type::fvmesh& m) {
  double a = 0.0;
  for (int32_t c = 1; c <= m.NC2; ++c) a += m.cell.A(c);
  return a;
}

// 4 by 3 squares, each cut into two triangles, give 24 cells on 20 nodes, so the Euler relation
// requires 43 faces: 14 on the boundary and 29 inside.
TEST_F(MeshTest, TriangulatedRectangleHasEulerFacesAndItsDomainArea) {
  const rect r(4, 3, 2.5);
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build(m, meshtest::make_2dm(r.nodes, r.elems))) << err();
  EXPECT_EQ(m.NC2, 24);
  // A disc: V - E + F = 1, with the cells as F.
  EXPECT_EQ(m.NV2 - m.NF2 + m.NC2, 1);
  EXPECT_EQ(count_type(m, 4), 2 * (4 + 3));
  EXPECT_EQ(count_type(m, 1), m.NF2 - 14);
  EXPECT_NEAR(total_area(m), 10.0 * 7.5, 1e-9);
  // Within a face the lower node comes first, and faces rise strictly by first node, then second.
  // The strict order also rules out the same side being listed twice.
  for (int32_t f = 1; f <= m.NF2; ++f) {
    EXPECT_LT(m.face.nd(1, f), m.face.nd(2, f));
    if (f > 1) {
      const bool ascending = m.face.nd(1, f - 1) < m.face.nd(1, f) ||
                             (m.face.nd(1, f - 1) == m.face.nd(1, f) && m.face.nd(2, f - 1) < m.face.nd(2, f));
      EXPECT_TRUE(ascending) << f;
    }
    // An inner face names its two cells in ascending order. A boundary face has 0 in slot 1 and
    // its one cell in slot 2, so code that reads slot 1 must allow for 0.
    if (m.face.typ(f) == 1) {
      EXPECT_LT(m.face.cl(1, f), m.face.cl(2, f));
    } else {
      EXPECT_EQ(m.face.cl(1, f), 0);
    }
  }
}

// The second listing reverses the node order of both triangles, turning counterclockwise cells
// into clockwise ones. Face numbers, types and cell slots must not change, because they follow
// from the sorted node pairs alone.
TEST_F(MeshTest, FacesFollowSortedNodePairsWhateverTheVertexOrder) {
  const std::vector<meshtest::node> nodes = {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 0, 1, 0}, {4, 1, 1, 0}};
  const std::array<std::array<int32_t, 2>, 5> want = {{{1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}}};
  for (const auto& elems : {std::vector<meshtest::elem>{{1, {1, 2, 3}}, {2, {3, 2, 4}}},
                            std::vector<meshtest::elem>{{1, {3, 2, 1}}, {2, {4, 2, 3}}}}) {
    fvgeo_type::fvmesh m;
    ASSERT_TRUE(build(m, meshtest::make_2dm(nodes, elems))) << err();
    ASSERT_EQ(m.NF2, 5);
    // Faces count from 1 and the expected table from 0. The side 2-3 shared by both triangles
    // sorts third, so face 3 alone has typ 1.
    for (int32_t f = 1; f <= 5; ++f) {
      EXPECT_EQ(m.face.nd(1, f), want[f - 1][0]);
      EXPECT_EQ(m.face.nd(2, f), want[f - 1][1]);
      EXPECT_EQ(m.face.typ(f), f == 3 ? 1 : 4);
    }
    EXPECT_EQ(m.face.cl(1, 3), 1);
    EXPECT_EQ(m.face.cl(2, 3), 2);
    EXPECT_EQ(m.face.cl(2, 1), 1);
  }
}

TEST_F(MeshTest, MixedTrianglesAndQuadsKeepEulerAndArea) {
  rect r(5, 4, 3.0, 0.0, 0.0, true);
  // Split every other quadrilateral into two triangles.
  std::vector<meshtest::elem> elems;
  int32_t id = 0;
  // Of the 20 quadrilaterals, 10 stay whole and 10 become two triangles, giving 30 cells. Cells
  // are renumbered through id because a split needs two ids where there was one. Both halves use
  // the diagonal q[0]-q[2]; cutting along different diagonals would make them overlap.
  for (size_t k = 0; k < r.elems.size(); ++k) {
    const auto& q = r.elems[k].nd;
    if (k % 2 == 0) {
      elems.push_back({++id, q});
    } else {
      elems.push_back({++id, {q[0], q[1], q[2]}});
      elems.push_back({++id, {q[0], q[2], q[3]}});
    }
  }
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build(m, meshtest::make_2dm(r.nodes, elems))) << err();
  // Each cut adds one face and one cell, so the sum stays at 1: 30 nodes, 49 grid sides plus 10
  // diagonals, and 30 cells.
  EXPECT_EQ(m.NV2 - m.NF2 + m.NC2, 1);
  EXPECT_EQ(count_type(m, 4), 2 * (5 + 4));
  EXPECT_NEAR(total_area(m), 15.0 * 12.0, 1e-9);
}

// Large offsets are hard on centroid formulas: x squared times y is near 1.8e18 here, where
// neighbouring doubles are 256 apart. Working from raw coordinates could not hold the 1e-8 asked
// for, so this guards the precision of the geometry far from the origin.
TEST_F(MeshTest, UtmMeshHasTheCentroidsAndAreasOfTheSameGridAtTheOrigin) {
  const double x0 = 512345.0, y0 = 7012345.0, h = 25.0;
  const rect far(20, 10, h, x0, y0, true), near(20, 10, h, 0.0, 0.0, true);
  fvgeo_type::fvmesh a, b;
  ASSERT_TRUE(build(a, meshtest::make_2dm(far.nodes, far.elems))) << err();
  ASSERT_TRUE(build(b, meshtest::make_2dm(near.nodes, near.elems))) << err();
  for (int32_t c = 1; c <= a.NC2; ++c) {
    // Cells run along x first, 20 to a row. Cell 21 gives i = 0 and j = 1, so its centre is 12.5
    // right of and 37.5 above the corner.
    const int i = (c - 1) % 20, j = (c - 1) / 20;
    EXPECT_NEAR(a.cell.ctrd(1, c), x0 + (i + 0.5) * h, 1e-8);
    EXPECT_NEAR(a.cell.ctrd(2, c), y0 + (j + 0.5) * h, 1e-8);
    // Exact equality is intended: 25 times 25 is 625, which a float holds without rounding, so any
    // drift caused by the offset shows up.
    EXPECT_EQ(a.cell.A(c), 625.0f);
    EXPECT_EQ(a.cell.A(c), b.cell.A(c));
  }
}

// Independent spherical area: L'Huilier's theorem on the side angles from unit vectors.
double lhuilier(const std::array<double, 3>& lon, const std::array<double, 3>& lat) {
  // Each corner becomes a unit vector, so a jump in longitude at the 180 degree meridian has no
  // effect on the side angles.
  std::array<std::array<double, 3>, 3> v;
  for (int k = 0; k < 3; ++k) v[k] = {std::cos(lat[k]) * std::cos(lon[k]), std::cos(lat[k]) * std::sin(lon[k]),
                                      std::sin(lat[k])};
  // The angle comes from atan2 of the cross product's length and the dot product. For sides of
  // half a degree the cosine is almost 1, and an arccosine would lose digits there.
  const auto side = [&](int p, int q) {
    const auto& a = v[p];
    const auto& b = v[q];
    const std::array<double, 3> c = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return std::atan2(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
  };
  // Each side is named after the corner opposite it, and s is half their sum, as the theorem
  // needs.
  const double a = side(1, 2), b = side(0, 2), c = side(0, 1), s = (a + b + c) / 2.0;
  // The square root is the tangent of a quarter of the excess, hence the factor 4. The result is
  // the area on a unit sphere; the caller multiplies it by the squared radius.
  return 4.0 * std::atan(std::sqrt(std::tan(s / 2) * std::tan((s - a) / 2) * std::tan((s - b) / 2) *
                                   std::tan((s - c) / 2)));
}

TEST_F(MeshTest, SphericalCellAreasMatchTheSphericalExcess) {
  fvglobal_mod::spherical = true;
  // Sphere radius in metres. Its square turns the unit-sphere area into square metres, so it has
  // to agree with the radius used by the mesh construction to within the 1e-6 tolerance below.
  const double R = 6371007.0;
  // Longitudes across the 180 degree meridian, triangles and quadrilaterals.
  rect r(6, 4, 0.5, 178.5, -30.0, true);
  std::vector<meshtest::elem> elems;
  int32_t id = 0;
  for (size_t k = 0; k < r.elems.size(); ++k) {
    const auto& q = r.elems[k].nd;
    // Cells 0, 3, 6 and so on up to 21 are split, so the 24 quadrilaterals become 16 triangles and
    // 16 quadrilaterals, and both shapes are compared with the independent formula.
    if (k % 3 == 0) {
      elems.push_back({++id, {q[0], q[1], q[2]}});
      elems.push_back({++id, {q[0], q[2], q[3]}});
    } else {
      elems.push_back({++id, q});
    }
  }
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build(m, meshtest::make_2dm(r.nodes, elems))) << err();
  const double d2r = 3.141592653589793 / 180.0;
  EXPECT_NEAR(m.node.x(1, 1), 178.5 * d2r, 1e-15);  // radians after construction
  for (int32_t c = 1; c <= m.NC2; ++c) {
    // For a triangle the fourth slot stays 0. The range checks below therefore stop at nv: a stray
    // 0 would widen the range, since the latitudes are negative and the longitudes near pi.
    std::array<double, 4> lon{}, lat{};
    const int nv = m.cell.NV(c);
    for (int k = 0; k < nv; ++k) {
      // The cell stores node ids, not positions, so each must be translated to an index before the
      // coordinates are read.
      const int32_t n = fvgeo_mod::fvmesh_nd_idx(m, m.cell.nd(k + 1, c));
      lon[k] = m.node.x(1, n);
      lat[k] = m.node.x(2, n);
    }
    double want = lhuilier({lon[0], lon[1], lon[2]}, {lat[0], lat[1], lat[2]});
    // A quadrilateral is the sum of the triangles 0-1-2 and 2-3-0 on either side of its diagonal.
    if (nv == 4) want += lhuilier({lon[2], lon[3], lon[0]}, {lat[2], lat[3], lat[0]});
    want *= R * R;
    EXPECT_LT(rel(m.cell.A(c), want), 1e-6) << "cell " << c << " area " << m.cell.A(c) << " expected " << want;
    // The centroid lies within the cell's longitude and latitude range.
    EXPECT_GT(m.cell.ctrd(1, c), *std::min_element(lon.begin(), lon.begin() + nv));
    EXPECT_LT(m.cell.ctrd(1, c), *std::max_element(lon.begin(), lon.begin() + nv));
    EXPECT_GT(m.cell.ctrd(2, c), *std::min_element(lat.begin(), lat.begin() + nv));
    EXPECT_LT(m.cell.ctrd(2, c), *std::max_element(lat.begin(), lat.begin() + nv));
  }
}

TEST_F(MeshTest, ImperialCoordinatesBecomeMetres) {
  fvglobal_mod::is_imperial = true;
  const rect r(2, 1, 10.0, 1000.0, 1000.0, true);
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build(m, meshtest::make_2dm(r.nodes, r.elems))) << err();
  // The factor is 0.3048 rounded to single precision and widened to double. With an exact 0.3048,
  // node 2 would land about 4e-6 m away, far more than this comparison allows.
  EXPECT_DOUBLE_EQ(m.node.x(1, 2), 1010.0 * 0.30480000376701355);
  EXPECT_EQ(m.cell.A(1), static_cast<float>(100.0 * 0.30480000376701355 * 0.30480000376701355));
}

// 100 by 50 in cells of 10 by 5 makes 10 by 10 cells on 11 by 11 nodes. Nodes are numbered along x
// first, so node 12 starts the second row.
TEST_F(MeshTest, FixedGridHasTheGivenLayout) {
  fvgeo_mod::mesh_settings s;
  s.fixed_grid = true;
  s.cell_size = {10.0, 5.0};
  s.grid_size = {100.0, 50.0};
  fvgeo_type::fvmesh m;
  fvgeo_mod::fvmesh_construct(m, s);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_EQ(m.NC2, 100);
  EXPECT_EQ(m.NV2, 121);
  // The corners go counterclockwise: 1 and 2 on the lower row, then 13 and 12 on the row above.
  EXPECT_EQ(m.cell.nd(1, 1), 1);
  EXPECT_EQ(m.cell.nd(2, 1), 2);
  EXPECT_EQ(m.cell.nd(3, 1), 13);
  EXPECT_EQ(m.cell.nd(4, 1), 12);
  EXPECT_DOUBLE_EQ(m.node.x(1, 12), 0.0);
  EXPECT_DOUBLE_EQ(m.node.x(2, 12), 5.0);
  EXPECT_DOUBLE_EQ(m.node.x(1, 121), 100.0);
  EXPECT_DOUBLE_EQ(m.node.x(2, 121), 50.0);
  EXPECT_NEAR(m.cell.ctrd(1, 100), 95.0, 1e-12);
  EXPECT_NEAR(m.cell.ctrd(2, 100), 47.5, 1e-12);
  EXPECT_EQ(m.NF2, 10 * 11 + 11 * 10);

  // Builds into the mesh that already holds the 100-cell grid, so the new counts must replace the
  // old ones. The last argument comes back as the nodestring count.
  fvgeo_mod::fvmesh_fixedgrid(m, {3.0, 4.0}, 90.0, {10.0, 10.0}, {95.0, 10.0}, 2);
  ASSERT_FALSE(fverror_mod::errstat);
  EXPECT_EQ(m.NC2, 10);  // 95 / 10 rounds up
  EXPECT_EQ(m.Nns, 2);
  // Node 2 lies 10 along the grid's own x axis. Turned by 90 degrees that offset becomes (0, 10),
  // and with the origin (3, 4) added it is (3, 14).
  EXPECT_NEAR(m.node.x(1, 2), 3.0, 1e-12);
  EXPECT_NEAR(m.node.x(2, 2), 14.0, 1e-12);
}

TEST_F(MeshTest, FixedGridRefusesMissingSizesCellSizeFirst) {
  // Each row holds cell size x and y, then grid size x and y. One zero is enough for a refusal,
  // and when both pairs are zero the cell size is the one reported.
  const std::array<std::pair<std::array<double, 4>, std::string>, 3> cases = {{
      {{0, 5, 100, 50}, "Fixed Grid Cellsize has not been specified"},
      {{0, 0, 0, 0}, "Fixed Grid Cellsize has not been specified"},
      {{10, 5, 100, 0}, "Fixed Grid Gridsize has not been specified"},
  }};
  for (const auto& [v, msg] : cases) {
    fverror_mod::reset_for_tests();
    fvgeo_type::fvmesh m;
    fvgeo_mod::fvmesh_fixedgrid(m, {0, 0}, 0.0, {v[0], v[1]}, {v[2], v[3]}, 0);
    EXPECT_EQ(err(), msg);
  }
  fverror_mod::reset_for_tests();
  fvgeo_mod::mesh_settings s;
  s.fixed_grid = true;
  // A negative size is not reported as missing. The construction goes on and ends with the error
  // for a mesh without active cells.
  s.cell_size = {-10.0, 5.0};
  s.grid_size = {100.0, 50.0};
  fvgeo_type::fvmesh m;
  fvgeo_mod::fvmesh_construct(m, s);
  EXPECT_EQ(err(), "Entire mesh has been set inactive.  Check material types");
}

// The inactive middle square keeps its place in the cell list but contributes no sides. Its
// neighbours' sides towards it become boundary faces, giving two squares with four typ 4 faces
// each.
TEST_F(MeshTest, CellsWithoutMaterialOrWithAnInactiveOneGetNoFaces) {
  rect r(3, 1, 1.0, 0.0, 0.0, true);
  r.elems[1].mat = 7;
  fvgeo_mod::mesh_settings s;
  s.inactive_materials = {7};
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build(m, meshtest::make_2dm(r.nodes, r.elems), s)) << err();
  EXPECT_FALSE(fv::is_true(m.cell.active(2)));
  EXPECT_EQ(m.NF2, 8);  // two separate unit squares
  EXPECT_EQ(count_type(m, 4), 8);

  // The materials become 7, 0 and 7. Material 0 counts as none, so no active cell is left and the
  // build must fail.
  for (int k = 0; k < 3; ++k) r.elems[k].mat = k == 1 ? 0 : 7;
  fvgeo_type::fvmesh m2;
  EXPECT_FALSE(build(m2, meshtest::make_2dm(r.nodes, r.elems), s));
  EXPECT_EQ(err(), "Entire mesh has been set inactive.  Check material types");
}

TEST_F(MeshTest, RefusesOverlapsUnknownNodesAndRepeatedIds) {
  const std::vector<meshtest::node> nodes = {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 0, 1, 0}, {4, 1, 1, 0}, {5, -1, 1, 0}};
  // One refused mesh and the complete error text it must produce. The text is compared whole, so a
  // change of wording in the mesh code has to be repeated here.
  struct tcase {
    std::vector<meshtest::node> nodes;
    std::vector<meshtest::elem> elems;
    std::string message;
  };
  auto dup = nodes;
  dup[4].id = 2;
  const std::vector<tcase> cases = {
      {nodes, {{1, {1, 2, 3}}, {2, {3, 2, 4}}, {3, {2, 3, 5}}}, "overlapping elements detected: 2. The side of nodes 2 and 3 is shared by more than two cells: 1 (line 2 "
       "of file mesh.2dm), 2 (line 3 of file mesh.2dm), 3 (line 4 of file mesh.2dm)"},
      {nodes, {{1, {1, 2, 3}}, {2, {3, 2, 9}}}, "Element 2 refers to node id 9, which is not a node of the mesh (line 3 of file mesh.2dm)"},
      {dup, {{1, {1, 2, 3}}}, "Id 2 is used by more than one entity of the mesh: (line 4 of file mesh.2dm) and (line 7 of file mesh.2dm)"},
      {nodes, {{1, {1, 2, 3}}, {1, {3, 2, 4}}}, "Id 1 is used by more than one entity of the mesh: (line 2 of file mesh.2dm) and (line 3 of file mesh.2dm)"},
      {{{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 2, 0, 0}}, {{5, {1, 2, 3}}},
       "Cell 5 (line 2 of file mesh.2dm) has no area: its vertices lie on one line"},
      // An arrowhead whose notch reaches past its centroid (2, 1.83): the notch is at node 2.
      {{{1, 0, 0, 0}, {2, 2, 2.5, 0}, {3, 4, 0, 0}, {4, 2, 3, 0}},
       {{7, {1, 2, 3, 4}}},
       "Cell 7 is a quadrilateral that is not convex (at its node 2) and its centroid lies outside it: split it "
       "into two triangles"},
      // A node dragged far across the opposite side: a bow tie of unequal lobes, its centroid in one.
      {{{1, 0, 0, 0}, {2, 1, 0, 0}, {3, -3, 1, 0}, {4, 0, 1, 0}},
       {{4, {1, 2, 3, 4}}},
       "Cell 4 (line 2 of file mesh.2dm) is a quadrilateral folded over itself: its side from node 2 to node 3 "
       "crosses its side from node 4 to node 1 (a node misplaced, or its nodes out of order)"},
  };
  for (const auto& c : cases) {
    // The error state is global, so it is cleared before each case; otherwise a message could be
    // left over from the previous one.
    fverror_mod::reset_for_tests();
    fvgeo_type::fvmesh m;
    EXPECT_FALSE(build(m, meshtest::make_2dm(c.nodes, c.elems)));
    EXPECT_EQ(err(), c.message);
  }
}

TEST_F(MeshTest, NodeIdsNearTheTopOfTheIntegerRangeNeedNoHugeTable) {
  // The largest id used is big + 40 = 2147483640, just below the 32-bit limit of 2147483647. A
  // table indexed directly by id would need over two billion entries for three nodes.
  const int32_t big = 2147483600;
  const std::vector<meshtest::node> nodes = {{7, 0, 0, 0}, {big, 1, 0, 0}, {big + 40, 0, 1, 0}};
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build(m, meshtest::make_2dm(nodes, {{1, {7, big, big + 40}}}))) << err();
  EXPECT_FALSE(m.node.map.direct);
  EXPECT_LT(m.node.map.hkey.size(), 100u);
  EXPECT_EQ(fvgeo_mod::fvmesh_nd_idx(m, big + 40), 3);
  // An id that belongs to no node yields index 0, which callers can tell apart because indices
  // start at 1.
  EXPECT_EQ(fvgeo_mod::fvmesh_nd_idx(m, big + 1), 0);
  EXPECT_NEAR(m.cell.A(1), 0.5, 1e-7);
}

TEST_F(MeshTest, InputsOfLaterBuildersAreRefusedNamingTheirKey) {
  const rect r(1, 1, 1.0, 0.0, 0.0, true);
  // All cases share this valid mesh, so a refusal can come only from the settings.
  const std::string text = meshtest::make_2dm(r.nodes, r.elems);
  std::vector<std::pair<fvgeo_mod::mesh_settings, std::string>> cases(4);
  // A polyline nodestring file that is not there is refused by the CSV reader, naming it.
  cases[0].first.nsfile = {{"line.csv", "L1", false, false}};
  cases[0].second = "@line.csv";
  // Materials are applied now; a SET MAT id without a MATERIAL block is refused naming the id.
  cases[1].first.material_input = true;
  cases[1].first.material_inputs = {"SETMAT"};
  cases[1].first.set_mat_id = 7;
  cases[1].second = "Material ID 7 using SET MAT == not specified in control file.";
  cases[2].first.read_gis_zone = true;
  cases[2].second = "No layer given for READ GIS ZONE";
  // Elevation points are read now; a point file that is not there is refused naming it.
  cases[3].first.zfile = {{"COORDINATE", "pts.csv", 0.0f, 0}};
  cases[3].second = "@pts.csv";
  for (const auto& [s, msg] : cases) {
    fverror_mod::reset_for_tests();
    fvgeo_type::fvmesh m;
    EXPECT_FALSE(build(m, text, s));
    // A leading @ is this test's own marker: the rest need only appear somewhere in the error.
    // Without it the whole text must match.
    if (msg[0] == '@') {
      EXPECT_NE(err().find(msg.substr(1)), std::string::npos) << err();
    } else {
      EXPECT_EQ(err(), msg);
    }
  }
}

TEST_F(MeshTest, MeshEchoOfAUtmMeshReadsBackWithTrianglesAndNodestrings) {
  rect r(3, 2, 12.5, 612345.25, 7654321.5);
  std::string ns = "NS";
  for (int k = 1; k <= 11; ++k) ns += " " + std::to_string(k);
  // A negative node number ends a nodestring and still counts as its last node, so the first
  // string has 12 nodes. Text after the number that follows becomes the name; the second string
  // has none, and its number 42 serves as the id.
  ns += " -12 7 Left bank\nNS 1 2 3 4 5 6 7 8 9 -10 42\n";
  fvgeo_type::fvmesh m;
  // The echo writes the record as read; no construction step is needed for it.
  fvgeo_mod::fvmesh_rd2dm(m, write("mesh.2dm", meshtest::make_2dm(r.nodes, r.elems, ns)));
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const std::string out = dir.file("run_out.2dm");
  fvfile_mod::wrt2dm(out, m, false);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const std::string text = testutil::read_file(out);
  // A search limited to position 0 amounts to a test of how the file starts.
  EXPECT_EQ(text.rfind("MESH2D\nMESHNAME \"Output_Mesh\"\nNUM_MATERIALS_PER_ELEM 1\nE3T", 0), 0u);
  // A 7-digit northing fills its 15-character field; a blank still separates it.
  EXPECT_NE(text.find("\nND           1 612345.2500000 7654321.5000000      0.0000000\n"), std::string::npos);
  fvgeo_type::fvmesh back;
  fvgeo_mod::fvmesh_rd2dm(back, "run_out.2dm");
  ASSERT_FALSE(fverror_mod::errstat) << err();
  ASSERT_EQ(back.NC2, m.NC2);
  ASSERT_EQ(back.NV2, m.NV2);
  for (int32_t c = 1; c <= m.NC2; ++c) {
    EXPECT_EQ(back.cell.NV(c), 3);
    // The loop covers all four slots although the cells are triangles, so the unused fourth slot
    // must survive the round trip too.
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(back.cell.nd(k, c), m.cell.nd(k, c));
  }
  for (int32_t n = 1; n <= m.NV2; ++n)
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(back.node.x(k, n), m.node.x(k, n), 1e-7);
  ASSERT_EQ(back.Nns, 2);
  EXPECT_EQ(back.ns[0].id, "Left bank");
  EXPECT_EQ(back.ns[0].nd.size(), 12);
  EXPECT_EQ(back.ns[1].id, "42");
  EXPECT_EQ(back.ns[1].nd(10), 10);
}

// Cells are numbered by rows of three, so cell 5 covers x and y from 1 to 2. Cell boundaries count
// as inside, a point on several cells goes to the lowest index, and a point outside the mesh gives
// 0.
TEST_F(MeshTest, ContainingCellIsTheFirstInIndexOrder) {
  const rect r(3, 3, 1.0, 0.0, 0.0, true);
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build(m, meshtest::make_2dm(r.nodes, r.elems))) << err();
  EXPECT_EQ(fvgeo_mod::fvmesh_find_containing_cell(1.5, 1.5, m), 5);
  EXPECT_EQ(fvgeo_mod::fvmesh_find_containing_cell(1.0, 1.5, m), 4);  // edge shared by 4 and 5
  EXPECT_EQ(fvgeo_mod::fvmesh_find_containing_cell(2.0, 2.0, m), 5);  // vertex of 5, 6, 8, 9
  EXPECT_EQ(fvgeo_mod::fvmesh_find_containing_cell(3.5, 0.5, m), 0);
}

// A mesh large enough for the cell geometry to be shared among a team: the same centroids and
// areas as one thread gives, and in cell order the warnings up to the first broken cell and that
// cell's error (a later broken cell and later warnings never reported), whatever the team.
TEST_F(MeshTest, ALargeMeshTakesTheSameCellGeometryOnAnyTeamAndReportsInCellOrder) {
  rect r(100, 90, 1.0, 0.0, 0.0, true);
  meshtest::jitter(r.nodes, 0.1, 5u);
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build(m, meshtest::make_2dm(r.nodes, r.elems))) << err();
  ASSERT_GE(m.NC2, 8192) << "the mesh must be large enough for a team";
  const int32_t nc = m.NC2;
  // With 9000 cells the notches are at 900 and 5400 and the flat cells at 4500 and 8100. In cell
  // order that is warning, error, warning, error, so a correct run reports just the first two.
  const int32_t notch[2] = {nc / 10, 6 * nc / 10}, flat[2] = {nc / 2, 9 * nc / 10};
  const auto geometry = [&] {
    std::vector<uint64_t> v;
    // Values are compared as bit patterns, so even a last-digit difference between team sizes
    // fails.
    for (double x : m.cell.ctrd) v.push_back(std::bit_cast<uint64_t>(x));
    for (float a : m.cell.A) v.push_back(std::bit_cast<uint32_t>(a));
    return v;
  };
  const int saved = omp_get_max_threads();
  std::vector<std::vector<uint64_t>> values;
  std::vector<std::string> warnings, errors;
  // The intact mesh is measured before any cell is damaged; these values are the ones compared
  // between one thread and four.
  for (const int threads : {1, 4}) {
    omp_set_num_threads(threads);
    fvgeo_mod::fvmesh_process_cell_geometry(m);
    ASSERT_FALSE(fverror_mod::errstat) << err();
    values.push_back(geometry());
  }
  // Two quadrilaterals take a notch at their third node, and two later cells fold flat (their
  // third node the same as their first).
  for (const int32_t c : notch) {
    const int32_t a = fvgeo_mod::fvmesh_nd_idx(m, m.cell.nd(1, c)), n = fvgeo_mod::fvmesh_nd_idx(m, m.cell.nd(3, c));
    // Pulls the third node to 40 percent of its distance from the first. In a unit square (1, 1)
    // moves to (0.4, 0.4), behind the diagonal of its neighbours, while the centroid near (0.3,
    // 0.3) stays inside, so the cell earns a warning and not an error.
    for (int d = 1; d <= 2; ++d) m.node.x(d, n) = m.node.x(d, a) + 0.4 * (m.node.x(d, n) - m.node.x(d, a));
  }
  for (const int32_t c : flat) m.cell.nd(3, c) = m.cell.nd(1, c);
  for (const int threads : {1, 4}) {
    omp_set_num_threads(threads);
    testing::internal::CaptureStderr();
    fvgeo_mod::fvmesh_process_cell_geometry(m);
    warnings.push_back(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(fverror_mod::errstat);
    errors.push_back(err());
    // Cleared so that the next team size starts without an error and its own message is the one
    // recorded.
    fverror_mod::reset_for_tests();
  }
  // The thread count is process-wide, so the earlier value is put back for the tests that follow.
  omp_set_num_threads(saved);
  ASSERT_EQ(values[1], values[0]);
  EXPECT_EQ(errors[0], "Cell " + std::to_string(m.cell.id(flat[0])) + fvgeo_mod::fvmesh_cell_where(m, flat[0]) +
                          " has no area: its vertices lie on one line");
  EXPECT_EQ(errors[1], errors[0]);
  EXPECT_EQ(warnings[1], warnings[0]);
  // Looks in the one-thread output alone, which is enough because the four-thread output has just
  // been compared with it.
  const auto warned = [&](int32_t c) {
    return warnings[0].find("Cell " + std::to_string(m.cell.id(c)) + " is a quadrilateral that is not convex") != std::string::npos;
  };
  EXPECT_TRUE(warned(notch[0])) << warnings[0];
  // Cell 5400 comes after the error at 4500, so its warning must be missing even if another thread
  // had already processed it.
  EXPECT_FALSE(warned(notch[1])) << warnings[0];
}

// A mesh large enough for the side listing to be shared among a team: the same faces as one
// thread gives, and for two sides that three cells share the same error naming the first.
TEST_F(MeshTest, ALargeMeshTakesTheSameFacesOnAnyTeamAndNamesTheSameOverlap) {
  rect r(100, 90, 1.0);
  meshtest::jitter(r.nodes, 0.2, 9u);
  const int saved = omp_get_max_threads();
  std::vector<std::vector<int32_t>> faces;
  std::vector<std::string> errors;
  auto overlapped = r.elems;
  const int32_t top = static_cast<int32_t>(r.elems.size());
  // The 18000 triangles put k at 3600 and 16200. Each added cell takes the first two nodes of
  // triangle k and a third from triangle k + 2, giving an already shared side a third cell. Adding
  // k to top keeps the new ids distinct: 21600 and 34200.
  for (const size_t k : {r.elems.size() / 5, r.elems.size() - r.elems.size() / 10})
    overlapped.push_back({top + static_cast<int32_t>(k), {r.elems[k].nd[0], r.elems[k].nd[1], r.elems[k + 2].nd[2]}});
  for (const int threads : {1, 4}) {
    omp_set_num_threads(threads);
    fvgeo_type::fvmesh m;
    ASSERT_TRUE(build(m, meshtest::make_2dm(r.nodes, r.elems))) << err();
    ASSERT_GE(m.NC2, 8192) << "the mesh must be large enough for a team";
    // The two counts and four face arrays are joined in a fixed order, so one vector comparison
    // covers the whole face table, including its numbering.
    std::vector<int32_t> f = {m.NF2, m.NF3};
    for (const fv::farray<int32_t, 2>* a : {&m.face.nd, &m.face.cl}) f.insert(f.end(), a->begin(), a->end());
    for (const fv::farray<int32_t>* a : {&m.face.NL, &m.face.typ}) f.insert(f.end(), a->begin(), a->end());
    faces.push_back(f);
    fvgeo_type::fvmesh bad;
    EXPECT_FALSE(build(bad, meshtest::make_2dm(r.nodes, overlapped)));
    errors.push_back(err());
    fverror_mod::reset_for_tests();
  }
  omp_set_num_threads(saved);
  EXPECT_EQ(faces[1], faces[0]);
  // Confirms that the recorded error is the overlap one; the equality below would also hold for
  // two identical but unrelated messages.
  EXPECT_NE(errors[0].find("overlapping elements detected: "), std::string::npos) << errors[0];
  EXPECT_EQ(errors[1], errors[0]);
}

}  // namespace
