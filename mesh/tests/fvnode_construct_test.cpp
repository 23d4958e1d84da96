// Vertex record construction: angle weights against analytic angles and linear fields, the compressed rows, the
// layered lists of sigma and z meshes, the external-mode copy, degenerate cells and the index
// lookups.
#include <omp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "mesh/tests/fvnode_fixture.hpp"

namespace {

using nodetest::NodeTest;
using nodetest::pi;

int32_t cell(const fvgeo_type::fvmesh& m, int32_t id, bool second = false) {
  return fvgeo_mod::fvmesh_cell_idx(m, id, second);
}

void expect_weights(const std::vector<std::pair<int32_t, float>>& got,
                    const std::vector<std::pair<int32_t, double>>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(got[k].first, want[k].first) << what << " entry " << k;
    EXPECT_NEAR(got[k].second, want[k].second, 1e-6) << what << " entry " << k;
  }
}

TEST_F(NodeTest, SquareAndRightTriangleWeighSharedVerticesByTheirInteriorAnglesMadeLinear) {
  ASSERT_TRUE(build_node(nodetest::square_and_triangle())) << err();
  const int32_t sq = cell(mesh, 1), tri = cell(mesh, 2);
  // Node 2 on the south side: pi/2 in both cells, the weights 1/2 and 1/2 moved to reproduce a
  // field varying along the side: 0.4 x 0.5 + 0.6 x 4/3 = 1, the vertex's x.  Node 3: pi/2 in the
  // square, pi/4 in the triangle, moved a little (its boundary turns there); node 5: the
  // triangle's pi/4 alone.
  expect_weights(row(node.cell2D, nd(2)), {{sq, 0.4}, {tri, 0.6}}, "node 2");
  const auto w3 = row(node.cell2D, nd(3));
  ASSERT_EQ(w3.size(), 2u);
  EXPECT_NEAR(w3[0].second, 2.0 / 3.0, 0.02);
  EXPECT_NEAR(w3[0].second + w3[1].second, 1.0, 1e-6);
  expect_weights(row(node.cell2D, nd(5)), {{tri, 1.0}}, "node 5");
  expect_weights(row(node.cell2D, nd(1)), {{sq, 1.0}}, "node 1");

  // Rows are compressed in vertex order.
  int32_t p = 1;
  for (int32_t v = 1; v <= node.NV2; ++v) {
    EXPECT_EQ(node.cell2D.ptr(v), p);
    p += node.cell2D.NVC(v);
  }
  EXPECT_EQ(p - 1, 7);

  // Without layers the 3D lists repeat the 2D lists and the entry maps are the identity.
  EXPECT_FALSE(node.is3d);
  EXPECT_FALSE(node.ext);
  EXPECT_EQ(node.NV2, 5);
  EXPECT_EQ(node.NV3, 5);
  EXPECT_EQ(node.NLmax, 1);
  EXPECT_EQ(node.NU, 3);
  for (int32_t v = 1; v <= node.NV2; ++v) {
    EXPECT_EQ(node.idx2(v), v);
    EXPECT_EQ(node.idx3(v), v);
    EXPECT_EQ(row(fvnode_type::fvnode_rows3d(node), v), row(node.cell2D, v)) << v;
    EXPECT_EQ(node.id(v), mesh.node.id(v));
    EXPECT_EQ(node.coord(1, v), mesh.node.x(1, v));
  }
}

TEST_F(NodeTest, InteriorVertexAnglesMakeAFullTurn) {
  const meshtest::rect r(2, 2, 3.0);  // centre node 5 is a corner of six right triangles' halves
  ASSERT_TRUE(build_node(meshtest::make_2dm(r.nodes, r.elems))) << err();
  const auto w = row(node.cell2D, nd(5));
  ASSERT_EQ(w.size(), 6u);
  double sum = 0.0, turn = 0.0;
  for (const auto& [c, wt] : w) {
    const double angle = wt * 2.0 * pi;  // the weights are the angles over their full-turn sum
    EXPECT_TRUE(std::fabs(angle - pi / 4) < 1e-5 || std::fabs(angle - pi / 2) < 1e-5) << angle;
    sum += wt;
    turn += angle;
  }
  EXPECT_NEAR(sum, 1.0, 1e-6);
  EXPECT_NEAR(turn, 2 * pi, 1e-5);
  // Entries follow the mesh's cell order.
  for (size_t k = 1; k < w.size(); ++k) EXPECT_LT(w[k - 1].first, w[k].first);
}

TEST_F(NodeTest, VertexWeightsReproduceALinearFieldInsideAndAlongTheSides) {
  // The angle weights alone lean a vertex on a side of right triangles a twelfth of a cell
  // towards its larger cells, and a vertex of an irregular mesh towards wherever its cells lie.
  const auto f = [](double x, double y) { return 2.0 + 0.4 * x - 0.9 * y; };
  for (const double jitter : {0.0, 0.2}) {
    std::vector<meshtest::node> nodes;
    std::vector<meshtest::elem> elems;
    constexpr int n = 5;
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        const bool inner = i > 0 && j > 0 && i < n && j < n;
        nodes.push_back({j * (n + 1) + i + 1, i + (inner ? jitter * std::sin(7.1 * i + 3.3 * j) : 0.0),
                         j + (inner ? jitter * std::cos(5.7 * i - 2.9 * j) : 0.0), 0.0});
      }
    int id = 0;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
        elems.push_back({++id, {a, b, c}});
        elems.push_back({++id, {a, c, d}});
      }
    ASSERT_TRUE(build_node(meshtest::make_2dm(nodes, elems))) << err();
    for (int32_t v = 1; v <= node.NV2; ++v) {
      const double x = node.coord(1, v), y = node.coord(2, v);
      const bool west_east = x == 0.0 || x == n, south_north = y == 0.0 || y == n;
      if (west_east && south_north) continue;  // a corner
      double sum = 0.0, mean = 0.0, along = 0.0;
      for (int32_t e = node.cell2D.ptr(v); e < node.cell2D.ptr(v) + node.cell2D.NVC(v); ++e) {
        const int32_t c = node.cell2D.idx(e);
        const double w = node.cell2D.weights(e), cx = mesh.cell.ctrd(1, c), cy = mesh.cell.ctrd(2, c);
        EXPECT_GE(w, 0.0) << "vertex " << v;
        sum += w;
        mean += w * f(cx, cy);
        along += w * (west_east ? f(x, cy) : f(cx, y));
      }
      EXPECT_NEAR(sum, 1.0, 1e-6) << "vertex " << v;
      if (west_east || south_north) {
        EXPECT_NEAR(along, f(x, y), 1e-5) << "jitter " << jitter << " side vertex " << v;
      } else {
        EXPECT_NEAR(mean, f(x, y), 1e-5) << "jitter " << jitter << " inner vertex " << v;
      }
    }
  }
}

TEST_F(NodeTest, VectorArraysFollowTheHorizontalOrderAndViscosity) {
  struct Case {
    int32_t order;
    bool visc, u, uprim;
  };
  for (const Case k :
       {Case{1, false, false, false}, Case{1, true, false, true}, Case{2, false, true, true}}) {
    fvglobal_mod::spat_order = {k.order, 1};
    fvglobal_mod::incl_visc = k.visc;
    fverror_mod::reset_for_tests();
    ASSERT_TRUE(build_node(nodetest::square_and_triangle(), 4)) << err();
    EXPECT_EQ(node.U.allocated(), k.u) << k.order << k.visc;
    EXPECT_EQ(node.Uprim.allocated(), k.uprim) << k.order << k.visc;
    if (k.uprim) {
      EXPECT_EQ(node.Uprim.extent(1), 4);
      EXPECT_EQ(node.Uprim.extent(2), node.NV3);
    }
  }
  fvnode_mod::fvnode_destruct(node);
  EXPECT_EQ(node.NV2, 0);
  EXPECT_EQ(node.NU, 0);
  EXPECT_FALSE(node.cell2D.idx.allocated());
}

// A strip of two quadrilaterals: cell 1 (nodes 1 2 5 4) with bed -3, cell 2 (nodes 2 3 6 5)
// with bed -10; the shared nodes 2 and 5 sit at 0.
std::string strip() {
  return meshtest::make_2dm(
      {{1, 0, 0, -6}, {2, 1, 0, 0}, {3, 2, 0, -20}, {4, 0, 1, -6}, {5, 1, 1, 0}, {6, 2, 1, -20}},
      {{1, {1, 2, 5, 4}}, {2, {2, 3, 6, 5}}});
}

TEST_F(NodeTest, ZLayeredVertexListsOnlyTheCellsThatReachEachLayer) {
  // One surface sigma layer, faces 0 -2 -4 -6: bed -3 gives 3 layers, bed -10 gives 5.
  ASSERT_TRUE(build_node(strip(), 3, "Z\n0\n-2\n-4\n-6\n", 1)) << err();
  const int32_t c1 = cell(mesh, 1), c2 = cell(mesh, 2);
  ASSERT_EQ(mesh.cell.NL(c1), 3);
  ASSERT_EQ(mesh.cell.NL(c2), 5);
  EXPECT_TRUE(node.is3d);
  EXPECT_EQ(node.NLmax, 5);
  const int32_t v = nd(2);
  ASSERT_EQ(node.NL(v), 5);
  const int32_t t1 = cell(mesh, 1, true), t2 = cell(mesh, 2, true);
  for (int32_t k = 0; k < 5; ++k) {
    const auto r = row(node.cell3D, node.idx3(v) + k);
    std::vector<int32_t> cells;
    for (const auto& [c, w] : r) cells.push_back(c);
    if (k < 3) {
      EXPECT_EQ(cells, (std::vector<int32_t>{t1 + k, t2 + k})) << "layer " << k;
      EXPECT_NEAR(r[0].second, 0.5f, 1e-6);  // both cells are right-angled at the vertex
    } else {
      EXPECT_EQ(cells, (std::vector<int32_t>{t2 + k})) << "layer " << k;
      EXPECT_EQ(r[0].second, 1.0f);
      EXPECT_EQ(node.cell3D.col(node.cell3D.ptr(node.idx3(v) + k)), c2);
    }
  }
  // The entry maps cover every vertex column exactly.
  int32_t r = 1;
  for (int32_t i = 1; i <= node.NV2; ++i) {
    EXPECT_EQ(node.idx3(i), r);
    for (int32_t k = 0; k < node.NL(i); ++k) EXPECT_EQ(node.idx2(r + k), i);
    r += node.NL(i);
  }
  EXPECT_EQ(r - 1, node.NV3);
}

TEST_F(NodeTest, SigmaLayersRepeatTheVertexRowInEveryLayer) {
  ASSERT_TRUE(build_node(nodetest::square_and_triangle(), 3, "SIGMA\n0.6\n0.3\n", 0)) << err();
  ASSERT_EQ(node.NV3, 3 * node.NV2);
  for (int32_t v = 1; v <= node.NV2; ++v) {
    const auto r2 = row(node.cell2D, v);
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t e = node.idx3(v) + k;
      const auto r3 = row(node.cell3D, e);
      ASSERT_EQ(r3.size(), r2.size());
      for (size_t j = 0; j < r2.size(); ++j) {
        EXPECT_EQ(node.cell3D.col(node.cell3D.ptr(e) + static_cast<int32_t>(j)), r2[j].first);
        EXPECT_EQ(r3[j].first, cell(mesh, mesh.cell.id(r2[j].first), true) + k);
        EXPECT_EQ(r3[j].second, r2[j].second);
      }
    }
  }
}

TEST_F(NodeTest, ExternalModeCopyIn2DIgnoresTheLayers) {
  ASSERT_TRUE(working_mesh(strip(), "Z\n0\n-2\n-4\n-6\n", 1)) << err();
  fvglobal_mod::external_mode_2d = true;
  fvnode_mod::fvnode_construct(node, mesh, 3, true);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_TRUE(node.ext);
  EXPECT_FALSE(node.is3d);
  EXPECT_EQ(node.NV3, node.NV2);
  EXPECT_EQ(node.NLmax, 1);
  for (int32_t v = 1; v <= node.NV2; ++v) EXPECT_EQ(row(fvnode_type::fvnode_rows3d(node), v), row(node.cell2D, v));
  // Without the 2D switch the external copy keeps the layered lists.
  fvglobal_mod::external_mode_2d = false;
  fvnode_mod::fvnode_construct(node, mesh, 3, true);
  EXPECT_TRUE(node.is3d);
  EXPECT_EQ(node.NV3, mesh.NV3);
}

TEST_F(NodeTest, DegenerateCornersAreWarnedAndGetExactAngles) {
  // Cell 1 has nodes 1 2 3 on one line: the straight corner at node 2 counts pi against the
  // triangle's pi/2 there.
  const std::string collinear =
      meshtest::make_2dm({{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 2, 0, 0}, {4, 1, 1, 0}, {5, 1, -1, 0}},
                         {{1, {1, 2, 3, 4}}, {2, {2, 1, 5}}});
  testing::internal::CaptureStderr();
  ASSERT_TRUE(build_node(collinear)) << err();
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("WARNING: Very large angle encountered at cell 1"), std::string::npos) << out;
  expect_weights(row(node.cell2D, nd(2)), {{cell(mesh, 1), 2.0 / 3.0}, {cell(mesh, 2), 1.0 / 3.0}}, "node 2");

  // An edge exactly as long as the tolerance is not warned about but leaves zero angles at its
  // ends; a vertex left without any angle weighs its cells equally.
  const std::string short_edge =
      meshtest::make_2dm({{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 1, 1, 0}, {4, 0, 1e-4, 0}}, {{1, {1, 2, 3, 4}}});
  fverror_mod::reset_for_tests();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(build_node(short_edge)) << err();
  out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.find("Very small edge"), std::string::npos) << out;
  EXPECT_NE(out.find("WARNING: Interpolation weights sum to zero at node 1"), std::string::npos) << out;
  EXPECT_NE(out.find("WARNING: Interpolation weights sum to zero at node 4"), std::string::npos) << out;
  EXPECT_EQ(node.cell2D.weights(node.cell2D.ptr(nd(1))), 1.0f);
  EXPECT_EQ(fvnode_type::fvnode_rows3d(node).weights(fvnode_type::fvnode_rows3d(node).ptr(nd(4))), 1.0f);
}

TEST_F(NodeTest, MeshWithoutNodesIsRefusedAndLeavesAnEmptyRecord) {
  ASSERT_TRUE(build_node(nodetest::square_and_triangle())) << err();
  fvgeo_type::fvmesh empty;
  fvnode_mod::fvnode_construct(node, empty, 3);
  EXPECT_TRUE(fverror_mod::errstat);
  EXPECT_EQ(fverror_mod::errstack(), "fvnode_construct:one or more subroutine arguments not constructed");
  EXPECT_EQ(node.NV2, 0);
  EXPECT_FALSE(node.id.allocated());
  EXPECT_FALSE(node.Uprim.allocated());
}

TEST_F(NodeTest, IndexLookupsGiveZeroForZeroAndHonourTheLowerBound) {
  fvnode_type::fvnode n;  // nothing allocated: index 0 must not read the arrays
  EXPECT_EQ(fvnode_type::fvnode_idx2(n, 0), 0);
  EXPECT_EQ(fvnode_type::fvnode_idx3(n, 0), 0);
  n.idx2.allocate_bounds({{{5, 7}}});
  n.idx3.allocate_bounds({{{-1, 1}}});
  for (int32_t i = 5; i <= 7; ++i) n.idx2(i) = 10 * i;
  for (int32_t i = -1; i <= 1; ++i) n.idx3(i) = 100 + i;
  EXPECT_EQ(fvnode_type::fvnode_idx2(n, 6), 60);
  EXPECT_EQ(fvnode_type::fvnode_idx3(n, -1), 99);
  EXPECT_EQ(fvnode_type::fvnode_idx3(n, 0), 0);  // 0 means none even where the array holds it
}

// A mesh large enough for the construction to share its cells and rows among a team: the rows
// the same bits as one thread gives, the warnings of odd corners in the same order, and of two
// cells naming a node the mesh lacks the first in cell order named, whatever the team.
TEST_F(NodeTest, ALargeMeshBuildsTheSameRowsOnAnyTeamAndReportsInCellOrder) {
  meshtest::rect r(96, 88, 1.0, 0.0, 0.0, false);
  meshtest::jitter(r.nodes, 0.2, 7u);
  ASSERT_TRUE(working_mesh(meshtest::make_2dm(r.nodes, r.elems))) << err();
  ASSERT_GE(mesh.NC2, 8192) << "the mesh must be large enough for a team";
  ASSERT_GE(mesh.NV2, 8192) << "the mesh must be large enough for a team";
  // Two edges, a fifth and nine tenths of the way through the cells, shrink to nothing: their
  // cells warn of a very small edge.
  const int32_t odd[2] = {mesh.NC2 / 5, mesh.NC2 - mesh.NC2 / 10};
  for (const int32_t c : odd) {
    const int32_t a = nd(mesh.cell.nd(1, c)), b = nd(mesh.cell.nd(2, c));
    mesh.node.x(1, b) = mesh.node.x(1, a);
    mesh.node.x(2, b) = mesh.node.x(2, a);
  }
  const int saved = omp_get_max_threads();
  std::vector<std::vector<uint32_t>> rows;
  std::vector<std::string> warnings, errors;
  for (const int threads : {1, 4}) {
    omp_set_num_threads(threads);
    testing::internal::CaptureStderr();
    fvnode_mod::fvnode_construct(node, mesh, 3);
    warnings.push_back(testing::internal::GetCapturedStderr());
    ASSERT_FALSE(fverror_mod::errstat) << err();
    std::vector<uint32_t> v;
    for (int32_t e : node.cell2D.idx) v.push_back(static_cast<uint32_t>(e));
    for (float w : node.cell2D.weights) v.push_back(std::bit_cast<uint32_t>(w));
    rows.push_back(v);
    for (int32_t i = 1; i <= node.NV2; ++i)
      for (int32_t e = node.cell2D.ptr(i) + 1; e < node.cell2D.ptr(i) + node.cell2D.NVC(i); ++e)
        ASSERT_LT(node.cell2D.idx(e - 1), node.cell2D.idx(e)) << "row " << i << " out of cell order";
    // the warned cells come in cell order, both shrunk edges among them
    std::vector<int32_t> warned;
    const std::string tag = "encountered at cell ";
    for (size_t p = warnings.back().find(tag); p != std::string::npos; p = warnings.back().find(tag, p + 1))
      warned.push_back(std::stoi(warnings.back().substr(p + tag.size())));
    EXPECT_TRUE(std::is_sorted(warned.begin(), warned.end())) << warnings.back();
    for (const int32_t c : odd) EXPECT_NE(std::find(warned.begin(), warned.end(), c), warned.end()) << warnings.back();

    const int32_t keep[2] = {mesh.cell.nd(2, odd[0] + 1), mesh.cell.nd(3, odd[1] + 1)};
    mesh.cell.nd(2, odd[0] + 1) = 99999999;
    mesh.cell.nd(3, odd[1] + 1) = 88888888;
    fvnode_mod::fvnode_construct(node, mesh, 3);
    ASSERT_TRUE(fverror_mod::errstat);
    errors.push_back(err());
    EXPECT_NE(err().find("Cell " + std::to_string(mesh.cell.id(odd[0] + 1)) + " refers to node id 99999999, which is not a node of the mesh"),
              std::string::npos)
        << err();
    fverror_mod::reset_for_tests();
    mesh.cell.nd(2, odd[0] + 1) = keep[0];
    mesh.cell.nd(3, odd[1] + 1) = keep[1];
  }
  omp_set_num_threads(saved);
  ASSERT_EQ(rows[0].size(), rows[1].size());
  for (size_t k = 0; k < rows[0].size(); ++k) ASSERT_EQ(rows[1][k], rows[0][k]) << k;
  EXPECT_EQ(warnings[1], warnings[0]);
  EXPECT_EQ(errors[1], errors[0]);
}

}  // namespace
