// Cell geometry from the mesh and the faces: areas and centroids against an independent
// polygon computation, ghost numbering and links, side signs and neighbours, gradient weights,
// point location, the first water surface, and the material properties.
#include <omp.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <random>

#include "solver/tests/fvcell_fixture.hpp"

namespace {

using celltest::CellTest;

// Two unit squares, a triangle on the right and an irregular quadrilateral on top:
//
//   8 (0,2.5)   9 (1.2,2)
//   4 (0,1)  5 (1,1)  6 (2,1)
//                             7 (3,0.5)
//   1 (0,0)  2 (1,0)  3 (2,0)
//
// with the nodestrings "South" (1-2-3) and "east" (7-6) on the boundary.
const std::vector<meshtest::node> nodes = {{1, 0.0, 0.0, -2.0}, {2, 1.0, 0.0, -2.0}, {3, 2.0, 0.0, 1.0},
                                           {4, 0.0, 1.0, -2.0}, {5, 1.0, 1.0, -2.0}, {6, 2.0, 1.0, 1.0},
                                           {7, 3.0, 0.5, 1.0},  {8, 0.0, 2.5, -2.0}, {9, 1.2, 2.0, -2.0}};
const std::vector<meshtest::elem> elems = {
    {1, {1, 2, 5, 4}, 1}, {2, {2, 3, 6, 5}, 2}, {3, {3, 7, 6}, 2}, {4, {4, 5, 9, 8}, 3}};
const char* strings = "NS 1 2 -3 South\nNS 7 -6 east\n";

class CellGeometry : public CellTest {
 protected:
  bool make() { return build_model(meshtest::make_2dm(nodes, elems, strings)); }
  /// Shoelace area and centroid of element e from the node table, independent of the mesh code.
  static std::array<double, 3> polygon(const meshtest::elem& e) {
    double a = 0, cx = 0, cy = 0;
    const size_t n = e.nd.size();
    for (size_t k = 0; k < n; ++k) {
      const auto& p = nodes[static_cast<size_t>(e.nd[k] - 1)];
      const auto& q = nodes[static_cast<size_t>(e.nd[(k + 1) % n] - 1)];
      const double cr = p.x * q.y - q.x * p.y;
      a += cr;
      cx += (p.x + q.x) * cr;
      cy += (p.y + q.y) * cr;
    }
    return {a / 2, cx / (3 * a), cy / (3 * a)};
  }
};

TEST_F(CellGeometry, AreasAndCentroidsMatchThePolygonsOfTheNodes) {
  ASSERT_TRUE(make()) << err();
  ASSERT_EQ(cell.NC2, 4);
  for (int32_t c = 1; c <= 4; ++c) {
    const auto& e = elems[static_cast<size_t>(cell.id(c) - 1)];
    const auto p = polygon(e);
    EXPECT_REL(cell.A(c), p[0], 1e-6);
    EXPECT_REL(cell.ctrd(1, c), p[1], 1e-12);
    EXPECT_REL(cell.ctrd(2, c), p[2], 1e-12);
    EXPECT_EQ(cell.NV(c), static_cast<int32_t>(e.nd.size()));
    EXPECT_EQ(cell.material(1, c), e.mat);
  }
}

TEST_F(CellGeometry, GhostsFollowTheRealCellsWithNegativeIdsAndLinksToTheirFaces) {
  ASSERT_TRUE(make()) << err();
  ASSERT_EQ(cell.NG2, 3);
  for (int32_t c = 1; c <= 4; ++c) {
    EXPECT_EQ(cell.idx3(c), c);
    EXPECT_EQ(cell.idx2(c), c);
  }
  for (int32_t k = 5; k <= 7; ++k) {
    EXPECT_EQ(cell.id(k), -k);
    EXPECT_EQ(cell.idx3(k), k);  // ghost layer cells follow all real ones
    const auto& g = cell.ghost(k);
    ASSERT_TRUE(g.ns && g.ns_pos && g.cell);
    EXPECT_FALSE(g.ghost_tag.has_value());
    // The interior cell across the ghost's one side is the ghost's related cell.
    ASSERT_EQ(cell.faces(1, k) != 0, true);
    EXPECT_EQ(cell.idx2(cell.adj_cells(1, k)), *g.cell);
    EXPECT_EQ(cell.Zb(k), cell.Zb(*g.cell));
    EXPECT_TRUE(*g.ns == 1 || *g.ns == 2);
    if (*g.ns == 2) {  // the east string
      EXPECT_EQ(cell.id(*g.cell), 3);
      EXPECT_EQ(*g.ns_pos, 1);
    }
  }
}

TEST_F(CellGeometry, SidesKnowTheirFaceNeighbourAndOrientation) {
  ASSERT_TRUE(make()) << err();
  int32_t shared = 0;
  for (int32_t j = 1; j <= cell.NC3; ++j) {
    for (int32_t k = 1; k <= cell.NV(j); ++k) {
      const int32_t f = cell.faces(k, j);
      ASSERT_NE(f, 0) << "cell " << j << " side " << k;
      const bool left = face.cell(1, f) == j;
      EXPECT_EQ(cell.Fsign(k, j), left ? 1.0f : -1.0f);
      EXPECT_EQ(cell.adj_cells(k, j), left ? face.cell(2, f) : face.cell(1, f));
      shared += cell.adj_cells(k, j) >= 1 && cell.adj_cells(k, j) <= cell.NC3;
    }
  }
  EXPECT_EQ(shared, 6);            // three interior faces, seen from both sides
  EXPECT_EQ(cell.faces(4, 3), 0);  // a triangle has no fourth side
}

TEST_F(CellGeometry, SideOffsetsRunFromTheCentroidToTheSideCentre) {
  fvglobal_mod::spat_order = {2, 1};
  ASSERT_TRUE(make()) << err();
  ASSERT_TRUE(cell.r.allocated());
  for (int32_t k = 1; k <= 4; ++k) {
    const int32_t f = cell.faces(k, 1);
    // Side centre = centroid + offset: both ends of the side are at distance 1/2 from it.
    const double mx = cell.ctrd(1, 1) + cell.r(1, k, 1), my = cell.ctrd(2, 1) + cell.r(2, k, 1);
    EXPECT_NEAR(mx, face.ctrd(1, f), 1e-6);
    EXPECT_NEAR(my, face.ctrd(2, f), 1e-6);
    EXPECT_NEAR(std::hypot(cell.r(1, k, 1), cell.r(2, k, 1)), 0.5, 1e-6);
  }
  fvglobal_mod::spat_order = {1, 1};
}

TEST_F(CellGeometry, GradientWeightsSumToOneAndMirrorAMissingNeighbour) {
  ASSERT_TRUE(make()) << err();
  for (int32_t j = 1; j <= cell.NC3; ++j) {
    double s = 0;
    for (int32_t k = 1; k <= cell.NV(j); ++k) s += cell.grad_wts(k, j);
    EXPECT_NEAR(s, 1.0, 1e-6) << "cell " << j;
  }
  // The unit square 1: its west side has no cell across, its south side a ghost at the mirror
  // image, its east side an equal square.  All three weigh the same, 0.5 of area each.
  float west = 0, south = 0, east = 0;
  for (int32_t k = 1; k <= 4; ++k) {
    const int32_t f = cell.faces(k, 1);
    const double fx = face.ctrd(1, f), fy = face.ctrd(2, f);
    if (fx == 0.0) west = cell.grad_wts(k, 1);
    if (fy == 0.0) south = cell.grad_wts(k, 1);
    if (fx == 1.0) east = cell.grad_wts(k, 1);
  }
  EXPECT_GT(west, 0.0f);
  EXPECT_EQ(west, east);
  EXPECT_EQ(south, east);
}

TEST_F(CellGeometry, PointLocationTriesTheHintAndItsNeighboursFirst) {
  ASSERT_TRUE(make()) << err();
  const auto find = [&](double x, double y, int32_t hint) {
    const int32_t c = fvcell_mod::fvcell_find_containing_cell(x, y, cell, node, hint);
    return c == 0 ? 0 : cell.id(c);
  };
  EXPECT_EQ(find(0.5, 0.5, 0), 1);
  EXPECT_EQ(find(2.2, 0.5, 0), 3);
  EXPECT_EQ(find(2.2, 0.5, 2), 3);  // through the neighbours of the hint
  EXPECT_EQ(find(0.5, 1.5, 2), 4);  // neither the hint nor its neighbours: the full search
  EXPECT_EQ(find(5.0, 5.0, 2), 0);
  // A point on the side shared by cells 1 and 2: the lowest index, unless the hint holds it.
  EXPECT_EQ(find(1.0, 0.5, 0), 1);
  EXPECT_EQ(find(1.0, 0.5, 2), 2);
  EXPECT_EQ(find(1.0, 0.5, 1), 1);  // a hint of 1 is no hint
}

TEST_F(CellGeometry, FirstWaterSurfaceIsLevelAndNeverNegative) {
  ASSERT_TRUE(make()) << err();
  for (int32_t c = 1; c <= cell.NC2 + cell.NG2; ++c) {
    const float h = cell.Zb(c) < 0.0f ? -cell.Zb(c) : 1.1920929e-7f;
    EXPECT_EQ(cell.U(1, c), h) << "cell " << c;
    EXPECT_EQ(cell.dZ(c), cell.U(1, c));
  }
  EXPECT_EQ(cell.Zb(3), 1.0f);  // the triangle lies above the reference level
}

TEST_F(CellGeometry, MeshFillRefusesARecordThatDoesNotFitTheMesh) {
  fvgeo_type::fvmesh rm;
  ASSERT_TRUE(build(rm, meshtest::make_2dm(nodes, elems, strings))) << err();
  fvgeo_mod::fvmesh_sub_domain(mesh, rm, 0);
  fvcell_mod::fvcell_construct(cell, {mesh.NC2 + 1, mesh.NC3 + 1}, {mesh.NG2, mesh.NG3}, 3, 1, ctrl);
  fvcell_mod::fvcell_meshfill(cell, mesh);
  EXPECT_EQ(fverror_mod::errstack(), "fvcell_meshfill:incompatible cell and mesh object sizes");
  EXPECT_EQ(cell.id(1), 0);  // construction values kept

  fverror_mod::reset_for_tests();
  fvcell_mod::fvcell_construct(cell, {mesh.NC2, mesh.NC3}, {mesh.NG2, mesh.NG3}, 3, mesh.Nmat + 1, ctrl);
  fvcell_mod::fvcell_meshfill(cell, mesh);
  EXPECT_EQ(err(), "number of material groups specified in cell object is not consistent with mesh object");

  fverror_mod::reset_for_tests();
  fvcell_type::fvcell empty;
  fvcell_mod::fvcell_meshfill(empty, mesh);
  EXPECT_EQ(err(), "one or more subroutine arguments not constructed");
}

// Materials ---------------------------------------------------------------------------------------

fvctrl_type::material block(std::initializer_list<int32_t> ids) {
  fvctrl_type::material m;
  size_t k = 0;
  for (int32_t id : ids) m.id[k++] = id;
  return m;
}

TEST_F(CellGeometry, MaterialBlocksOverrideTheGlobalsValueByValueInFileOrder) {
  ctrl.global_bottom_roughness = 0.0f;
  auto b1 = block({2, 3});
  b1.bottom_roughness = 0.03f;
  b1.surface_roughness = 0.002f;
  auto b2 = block({2});
  b2.bottom_roughness = 0.05f;  // later block wins; its unset surface roughness keeps b1's
  b2.spatial_reconstruction = false;
  auto b3 = block({99});
  b3.bottom_roughness = 9.0f;  // no such material: no effect
  ctrl.material.allocate(3);
  ctrl.material(1) = b1;
  ctrl.material(2) = b2;
  ctrl.material(3) = b3;
  fvglobal_mod::spat_order = {2, 1};
  ASSERT_TRUE(make()) << err();
  const auto by_id = [&](int32_t id) {
    for (int32_t c = 1; c <= cell.NC2; ++c)
      if (cell.id(c) == id) return c;
    return 0;
  };
  const int32_t c1 = by_id(1), c2 = by_id(2), c4 = by_id(4);
  EXPECT_EQ(cell.bot_rough(c1), 1.1920929e-7f);  // a global roughness of 0 is floored
  EXPECT_EQ(cell.surf_rough(c1), 0.0f);
  EXPECT_EQ(cell.bot_rough(c2), 0.05f);
  EXPECT_EQ(cell.surf_rough(c2), 0.002f);
  EXPECT_FALSE(fv::is_true(cell.reconstruct_stat(c2)));
  EXPECT_TRUE(fv::is_true(cell.reconstruct_stat(c1)));
  EXPECT_EQ(cell.bot_rough(c4), 0.03f);  // material 3: the first block only
  EXPECT_EQ(cell.surf_rough(c4), 0.002f);
  fvglobal_mod::spat_order = {1, 1};
}

TEST_F(CellGeometry, MaterialGroupBeyondTheMeshIsRefused) {
  auto b = block({1});
  b.material_group = 2;
  ctrl.material.allocate(1);
  ctrl.material(1) = b;
  EXPECT_FALSE(make());
  EXPECT_EQ(fverror_mod::errstack(),
            "fvcell_matprops:material group specified in control file is not consistent with geometry file");
}

TEST_F(CellGeometry, StructureMarksSwitchReconstructionOffInTheAttachedCells) {
  fvglobal_mod::spat_order = {2, 1};
  ASSERT_TRUE(make()) << err();
  const std::vector<int32_t> attached = {2, 3};
  fvcell_mod::fvcell_set_struct(cell, attached);
  EXPECT_TRUE(fv::is_true(cell.reconstruct_stat(1)));
  EXPECT_FALSE(fv::is_true(cell.reconstruct_stat(2)));
  EXPECT_FALSE(fv::is_true(cell.reconstruct_stat(3)));
  fvglobal_mod::spat_order = {1, 1};
}

// On a mesh large enough for the gradient weights to be shared among a team, every weight the
// same bits whatever the team.
TEST_F(CellTest, ALargeMeshTakesTheSameGradientWeightsOnAnyTeam) {
  meshtest::rect r(64, 70, 1.0, 0.0, 0.0, false);
  meshtest::jitter(r.nodes, 0.2, 3u);
  ASSERT_TRUE(build_model(meshtest::make_2dm(r.nodes, r.elems))) << err();
  ASSERT_GE(cell.NC3, 8192) << "the mesh must be large enough for a team";
  const int saved = omp_get_max_threads();
  std::vector<std::vector<uint32_t>> w;
  for (const int threads : {1, 4}) {
    omp_set_num_threads(threads);
    cell.grad_wts.fill(0.0f);
    fvcell_mod::fvcell_grad_wts(cell, face, node);
    w.emplace_back();
    for (float x : cell.grad_wts) w.back().push_back(std::bit_cast<uint32_t>(x));
  }
  omp_set_num_threads(saved);
  EXPECT_EQ(w[1], w[0]);
}

// The passes that gather their sides' rows fetch them ahead only where a mesh numbers its
// neighbours anyhow: rows of 2,500 squares or 2,200 triangles have their neighbours across a row
// far off but one after another (the processor streams them), the same squares in a shuffled
// order scatter them.
TEST_F(CellTest, OnlyAMeshNumberedAnyhowCountsAsScattered) {
  struct mesh_case {
    const char* what;
    meshtest::rect r;
    bool shuffle, scattered;
  };
  const mesh_case cases[] = {{"rows of squares", meshtest::rect(2500, 2, 1.0, 0.0, 0.0, true), false, false},
                             {"rows of triangles", meshtest::rect(1100, 2, 1.0), false, false},
                             {"shuffled squares", meshtest::rect(2500, 2, 1.0, 0.0, 0.0, true), true, true}};
  for (const auto& c : cases) {
    auto elems = c.r.elems;
    if (c.shuffle) {
      std::mt19937 rng(7u);
      std::shuffle(elems.begin(), elems.end(), rng);
      for (size_t k = 0; k < elems.size(); ++k) elems[k].id = static_cast<int32_t>(k + 1);
    }
    cell = fvcell_type::fvcell{};
    face = fvface_type::fvface{};
    ASSERT_TRUE(build_model(meshtest::make_2dm(c.r.nodes, elems))) << c.what << ": " << err();
    EXPECT_EQ(cell.scattered, c.scattered) << c.what;
    EXPECT_EQ(fvcell_mod::scattered_order(cell), c.scattered) << c.what;
  }
}

}  // namespace
