// Vertex values per step: wet-only weighted means, bed levels, the bed copy into the external
// copy, agreement with the compute library's CPU kernels, and independence of the thread count.
#include <omp.h>

#include <bit>
#include <cmath>
#include <limits>

#include "foundation/cpu_lanes.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "mesh/tests/fvnode_fixture.hpp"

namespace {

using nodetest::NodeTest;

/// Cell arrays of a test: U and Uprim (nu, nc) and Zb (nc), viewed as the vertex code reads them.
struct cells {
  int32_t NU;
  fv::farray<float, 2> U, Uprim;
  fv::farray<float> Zb;
  cells(int32_t nu, int32_t nc) : NU(nu), U(nu, nc), Uprim(nu, nc), Zb(nc) {}
  fvnode_mod::cell_fields view() const { return fvnode_mod::cell_fields_of(*this); }
};

/// A cell state with varied values: depth 1 + c/10, other components c*m, Uprim offset by 100.
cells varied(int32_t nu, int32_t nc) {
  cells s(nu, nc);
  for (int32_t c = 1; c <= nc; ++c) {
    s.U(1, c) = 1.0f + 0.1f * static_cast<float>(c);
    for (int32_t m = 2; m <= nu; ++m) s.U(m, c) = 0.37f * static_cast<float>(c * m) - 1.0f;
    for (int32_t m = 1; m <= nu; ++m) s.Uprim(m, c) = s.U(m, c) + 100.0f;
    s.Zb(c) = -0.25f * static_cast<float>(c);
  }
  return s;
}

bool same_bits(const fv::farray<float, 2>& a, const fv::farray<float, 2>& b) {
  if (a.size() != b.size()) return false;
  for (int64_t k = 0; k < a.size(); ++k)
    if (std::bit_cast<uint32_t>(a.data()[k]) != std::bit_cast<uint32_t>(b.data()[k])) return false;
  return true;
}

TEST_F(NodeTest, VertexValuesAreMeansOverTheWetCellsOnly) {
  ASSERT_TRUE(build_node(nodetest::square_and_triangle())) << err();
  const int32_t sq = fvgeo_mod::fvmesh_cell_idx(mesh, 1), tri = fvgeo_mod::fvmesh_cell_idx(mesh, 2);
  cells s = varied(3, 2);
  fvnode_mod::fvnode_setu(node, s.view());
  // Node 3: square and triangle by their weights (about 2/3 and 1/3).
  const int32_t e3 = node.cell2D.ptr(nd(3));
  const float wsq = node.cell2D.weights(e3), wtri = node.cell2D.weights(e3 + 1);
  for (int32_t m = 1; m <= 3; ++m) {
    const float want = wsq * s.U(m, sq) + wtri * s.U(m, tri);
    EXPECT_NEAR(node.U(m, nd(3)), want, 1e-5f * std::fabs(want)) << m;
    EXPECT_NEAR(node.Uprim(m, nd(3)), wsq * s.Uprim(m, sq) + wtri * s.Uprim(m, tri), 1e-4f) << m;
  }
  // The triangle at the dry depth: the shared nodes take the square's values, also for
  // the primitive values (whose own first component is not a depth).
  s.U(1, tri) = fvglobal_mod::hdry;
  fvnode_mod::fvnode_setu(node, s.view());
  for (int32_t m = 1; m <= 3; ++m) {
    EXPECT_FLOAT_EQ(node.U(m, nd(2)), s.U(m, sq)) << m;
    EXPECT_FLOAT_EQ(node.Uprim(m, nd(2)), s.Uprim(m, sq)) << m;
    EXPECT_FLOAT_EQ(node.Uprim(m, nd(3)), s.Uprim(m, sq)) << m;
    EXPECT_EQ(node.U(m, nd(5)), 0.0f) << m;  // no wet cell at all
    EXPECT_EQ(node.Uprim(m, nd(5)), 0.0f) << m;
  }
}

TEST_F(NodeTest, BedLevelsAreMeansOfAllCellsAndCopyIntoTheExternalRecord) {
  ASSERT_TRUE(build_node(nodetest::square_and_triangle())) << err();
  const int32_t sq = fvgeo_mod::fvmesh_cell_idx(mesh, 1), tri = fvgeo_mod::fvmesh_cell_idx(mesh, 2);
  cells s = varied(3, 2);
  s.U(1, tri) = 0.0f;  // dry cells count for the bed
  fvnode_mod::fvnode_update_bathy(node, s.view());
  const int32_t e3 = node.cell2D.ptr(nd(3));
  EXPECT_NEAR(node.Zb(nd(3)), node.cell2D.weights(e3) * s.Zb(sq) + node.cell2D.weights(e3 + 1) * s.Zb(tri), 1e-6f);
  EXPECT_EQ(node.Zb(nd(5)), s.Zb(tri));

  fvnode_type::fvnode ext;
  fvnode_mod::fvnode_construct(ext, mesh, 3, true);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_NE(ext.Zb(nd(3)), node.Zb(nd(3)));
  fvnode_mod::fvnode_copy_bathy(ext, node);
  for (int32_t v = 1; v <= node.NV2; ++v) EXPECT_EQ(ext.Zb(v), node.Zb(v)) << v;
  // A record without bed levels is left alone, in either place.
  fvnode_type::fvnode none;
  fvnode_mod::fvnode_copy_bathy(none, node);
  EXPECT_FALSE(none.Zb.allocated());
  fvnode_mod::fvnode_copy_bathy(node, none);
  EXPECT_TRUE(node.Zb.allocated());
  fvnode_mod::fvnode_destruct(ext);
}

// The library's CPU path with its dry depth set to the run's.
void start_cpu_library() {
  int32_t option = FVC_HARDWARE_CPU, count = 1, status = -1;
  const int32_t device = 0;
  fvcSetHardware(&option, &count, &device, &status);
  ASSERT_EQ(status, 0);
  std::vector<int32_t> ints(8, 0);
  std::vector<float> reals(34, 0.0f);
  reals[0] = 9.81f;
  reals[4] = fvglobal_mod::hdry;  // the dry depth is the fifth real parameter
  float absent_r = 0.0f;
  double absent_d = 0.0;
  fvcSetParams(ints.data(), reals.data(), &absent_r, &absent_d, &status);
  ASSERT_EQ(status, 0);
  fvcClearMessages();
}

// Depth and momentum only (the host's unrolled sums) and with a tracer.
class NodeLibrary : public NodeTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(NodeLibrary, KernelsGiveTheHostLoopsBits) {
  const int32_t nu = GetParam();
  const meshtest::rect r(5, 4, 1.5);
  ASSERT_TRUE(build_node(meshtest::make_2dm(r.nodes, r.elems), nu)) << err();
  cells s = varied(nu, mesh.NC2);
  for (int32_t c = 1; c <= mesh.NC2; c += 3) s.U(1, c) = 0.0f;  // some dry cells
  // A vertex without entries: the host loop gives it bed level 0, the library keeps its value.
  const int32_t lone = nd(1);
  node.cell2D.NVC(lone) = 0;

  fvnode_mod::fvnode_setu(node, s.view());
  fvnode_mod::fvnode_update_bathy(node, s.view());
  const fvnode_type::fvnode host = node;
  EXPECT_EQ(host.Zb(lone), 0.0f);

  start_cpu_library();
  for (int k : {4, 301, 302, 303}) ravlen_fvc::fvckernelactive(k) = true;
  node.U.fill(-7.0f);
  node.Uprim.fill(-7.0f);
  node.Zb.fill(-7.0f);
  fvnode_mod::fvnode_setu(node, s.view());
  fvnode_mod::fvnode_update_bathy(node, s.view());
  EXPECT_TRUE(same_bits(node.U, host.U));
  EXPECT_TRUE(same_bits(node.Uprim, host.Uprim));
  EXPECT_EQ(node.Zb(lone), -7.0f);
  for (int32_t v = 1; v <= node.NV2; ++v) {
    if (v != lone) {
      EXPECT_EQ(std::bit_cast<uint32_t>(node.Zb(v)), std::bit_cast<uint32_t>(host.Zb(v))) << v;
    }
  }
  fvnode_type::fvnode ext;
  fvnode_mod::fvnode_construct(ext, mesh, nu, true);
  fvnode_mod::fvnode_copy_bathy(ext, node);
  for (int32_t v = 1; v <= node.NV2; ++v) EXPECT_EQ(ext.Zb(v), node.Zb(v)) << v;
}

INSTANTIATE_TEST_SUITE_P(Lengths, NodeLibrary, ::testing::Values(3, 4));

// The eight-lane means (depth and momentum, both sets in one pass) against the one-row loop, bit
// for bit, on every shape of cell and on shares of odd length: vertices of 1 to 8 cells side by
// side, dry cells holding values that are not finite (a dry cell must add nothing, not 0 times its
// values), a vertex whose cells are all dry, and a thread's last vertex, whose rows are stored
// without the value after them.
struct lane_mesh {
  const char* name;
  int kind;  // 0 quads, 1 right triangles of alternating diagonals, 2 one diagonal moved off the grid, 3 mixed
};
class LaneMeans : public NodeTest, public ::testing::WithParamInterface<lane_mesh> {};

TEST_P(LaneMeans, GiveTheOneRowLoopsBits) {
  const int nx = 8, ny = 5;
  meshtest::rect r(nx, ny, 1.0, 0.0, 0.0, true);
  if (GetParam().kind != 0) {
    std::vector<meshtest::elem> split;
    for (const auto& q : r.elems) {
      const int i = (q.id - 1) % nx, j = (q.id - 1) / nx;
      const int32_t a = q.nd[0], b = q.nd[1], c = q.nd[2], d = q.nd[3];
      const int32_t id = static_cast<int32_t>(split.size()) + 1;
      if (GetParam().kind == 3 && i < nx / 2) {
        split.push_back({id, q.nd});
      } else if (GetParam().kind == 1 && (i + j) % 2 == 1) {
        split.push_back({id, {a, b, d}});
        split.push_back({id + 1, {b, c, d}});
      } else {
        split.push_back({id, {a, b, c}});
        split.push_back({id + 1, {a, c, d}});
      }
    }
    r.elems = split;
  }
  if (GetParam().kind == 2) meshtest::jitter(r.nodes, 0.3, 7u);
  ASSERT_TRUE(build_node(meshtest::make_2dm(r.nodes, r.elems))) << err();
  cells s = varied(3, mesh.NC2);
  const auto dry = [&](int32_t c) {
    s.U(1, c) = c % 2 == 0 ? 0.0f : fvglobal_mod::hdry;
    s.U(2, c) = std::numeric_limits<float>::quiet_NaN();
    s.Uprim(3, c) = std::numeric_limits<float>::infinity();
  };
  for (int32_t c = 1; c <= mesh.NC2; c += 4) dry(c);
  const int32_t lone = nd(1);  // a corner
  for (const auto& [c, wt] : row(node.cell2D, lone)) dry(c);
  dry(mesh.NC2);  // the cells' last row, which has no value after it
  for (const int threads : {1, 3, 4}) {
    std::vector<fv::farray<float, 2>> got;
    for (const bool lanes : {true, false}) {
      fv::allow_avx2_lanes(lanes);
      node.U.fill(-7.0f);
      node.Uprim.fill(-7.0f);
#pragma omp parallel num_threads(threads)
      fvnode_mod::fvnode_setu(node, s.view());
      got.push_back(node.U);
      got.push_back(node.Uprim);
    }
    fv::allow_avx2_lanes(true);
    EXPECT_TRUE(same_bits(got[0], got[2])) << threads << " threads";
    EXPECT_TRUE(same_bits(got[1], got[3])) << threads << " threads";
  }
  for (int32_t v = 1; v <= node.NV2; ++v) {
    for (int32_t m = 1; m <= 3; ++m) {
      EXPECT_TRUE(std::isfinite(node.U(m, v)) && std::isfinite(node.Uprim(m, v))) << v << ' ' << m;
      if (v == lone) {
        EXPECT_EQ(node.U(m, v), 0.0f) << m;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LaneMeans,
                         ::testing::Values(lane_mesh{"Quads", 0}, lane_mesh{"AlternatingTriangles", 1},
                                           lane_mesh{"IrregularTriangles", 2}, lane_mesh{"Mixed", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Layered with a tracer, and depth-averaged (the host's sums of depth and momentum in vectors,
// whose stores may not reach into another thread's vertices).
struct node_setup {
  const char* name;
  int32_t nu;
  const char* layers;
};
class ThreadCount : public NodeTest, public ::testing::WithParamInterface<node_setup> {};

TEST_P(ThreadCount, DoesNotChangeTheResults) {
  const meshtest::rect r(9, 7, 2.0);
  ASSERT_TRUE(build_node(meshtest::make_2dm(r.nodes, r.elems), GetParam().nu, GetParam().layers, 0)) << err();
  cells s = varied(GetParam().nu, mesh.NC3);
  for (int32_t c = 2; c <= mesh.NC3; c += 5) s.U(1, c) = 0.0f;
  cells b = varied(GetParam().nu, mesh.NC2);
  fvnode_mod::fvnode_setu(node, s.view());
  fvnode_mod::fvnode_update_bathy(node, b.view());
  const fvnode_type::fvnode one = node;
  node.U.fill(0.5f);
  node.Uprim.fill(0.5f);
  node.Zb.fill(0.5f);
  int32_t team = 0;
#pragma omp parallel num_threads(4)
  {
    fvnode_mod::fvnode_setu(node, s.view());
    fvnode_mod::fvnode_update_bathy(node, b.view());
#pragma omp master
    team = omp_get_num_threads();
  }
  EXPECT_GT(team, 1);
  EXPECT_TRUE(same_bits(node.U, one.U));
  EXPECT_TRUE(same_bits(node.Uprim, one.Uprim));
  for (int32_t v = 1; v <= node.NV2; ++v) EXPECT_EQ(node.Zb(v), one.Zb(v)) << v;
}

INSTANTIATE_TEST_SUITE_P(Setups, ThreadCount,
                         ::testing::Values(node_setup{"LayeredWithTracer", 5, "SIGMA\n0.5\n"},
                                           node_setup{"DepthAveraged", 3, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
