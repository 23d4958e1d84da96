// Layer thicknesses from the column depth on sigma and z-layer meshes, the depth-averaged copy,
// column ranges, and the layer-face elevations.
#include <vector>

#include "solver/tests/fvcell_fixture.hpp"

namespace {

using celltest::CellTest;

/// A record of columns with the given layer counts (and one-layer ghosts), filled by hand.
class CellLayers : public CellTest {
 protected:
  // Layer cells are numbered column after column from 1, top layer first, and idx3 holds each
  // column's first one: counts {2, 1} give idx3 = 1 and 3. Ghosts carry the numbering on past the
  // last real layer cell, one cell each.
  void columns(const std::vector<int32_t>& nl, int32_t ng2 = 0) {
    const int32_t nc2 = static_cast<int32_t>(nl.size());
    int32_t nc3 = 0;
    for (int32_t n : nl) nc3 += n;
    fvcell_mod::fvcell_construct(cell, {nc2, nc3}, {ng2, ng2}, 3, 1, ctrl);
    ASSERT_FALSE(fverror_mod::errstat) << err();
    int32_t j = 1;
    for (int32_t c = 1; c <= nc2 + ng2; ++c) {
      cell.NL(c) = c <= nc2 ? nl[static_cast<size_t>(c - 1)] : 1;
      cell.idx3(c) = j;
      for (int32_t l = 0; l < cell.NL(c); ++l) cell.idx2(j + l) = c;
      j += cell.NL(c);
    }
  }
  // U(1, ...) holds the depth of the whole column, repeated in each of its layers, not the layer's
  // own thickness.
  void depth(int32_t c, float h) {
    for (int32_t l = 0; l < cell.NL(c); ++l) cell.U(1, cell.idx3(c) + l) = h;
  }
  std::vector<float> dz(int32_t c) const {
    std::vector<float> v;
    for (int32_t l = 0; l < cell.NL(c); ++l) v.push_back(cell.dZ(cell.idx3(c) + l));
    return v;
  }
};

TEST_F(CellLayers, SigmaColumnSplitsTheDepthByTheFractions) {
  columns({3});
  fvglobal_mod::vert_mesh_typ = 0;
  mesh.layer.dz.allocate(3);
  mesh.layer.dz(1) = 0.5f;
  mesh.layer.dz(2) = 0.3f;
  mesh.layer.dz(3) = 0.2f;
  depth(1, 0.5f);
  fvcell_mod::fvcell_update_dz(cell, mesh);
  const auto v = dz(1);
  // Exact equality holds because the expected value is the same single-precision product; the
  // checks against decimal values below need a tolerance.
  EXPECT_EQ(v[0], 0.5f * 0.5f);
  EXPECT_EQ(v[1], 0.5f * 0.3f);
  EXPECT_EQ(v[2], 0.5f * 0.2f);
  EXPECT_REL(v[0], 0.25, 1e-6);
  EXPECT_REL(v[1], 0.15, 1e-6);
  EXPECT_REL(v[2], 0.10, 1e-6);
}

TEST_F(CellLayers, ZLayerColumnMovesOnlyItsSurfaceLayersAndIsCutByTheBed) {
  fvglobal_mod::vert_mesh_typ = 1;
  mesh.layer.z.allocate(4);
  mesh.layer.dz.allocate(3);
  const float z[4] = {0.0f, -1.0f, -2.0f, -3.0f};
  for (int k = 1; k <= 4; ++k) mesh.layer.z(k) = z[k - 1];
  for (int k = 1; k <= 3; ++k) mesh.layer.dz(k) = z[k - 1] - z[k];
  struct row {
    int32_t nsig;
    std::array<double, 3> expect;
  };
  const float h = 2.9f;  // bed -2.5, water level 0.4
  // With nsig 1 only the top layer follows the level: 0.4 - (-1) = 1.4, then a full 1.0, then -2 -
  // (-2.5) = 0.5 above the bed. With nsig 3 the whole depth is shared equally, and nsig 5, more
  // than the column's three layers, must give the same.
  for (const row& r :
       {row{1, {1.4, 1.0, 0.5}}, row{3, {2.9 / 3, 2.9 / 3, 2.9 / 3}}, row{5, {2.9 / 3, 2.9 / 3, 2.9 / 3}}}) {
    columns({3});
    cell.nsig = r.nsig;
    cell.Zb(1) = -2.5f;
    depth(1, h);
    fvcell_mod::fvcell_update_dz(cell, mesh);
    const auto v = dz(1);
    for (int k = 0; k < 3; ++k)
      EXPECT_REL(v[k], r.expect[k], 1e-6) << "nsig " << r.nsig << " layer " << k + 1;
  }
}

TEST_F(CellLayers, OneLayerColumnOnEitherMeshHasTheDepthAsItsThickness) {
  // Sigma: a one-layer mesh has the single fraction 1.
  std::array<float, 1> one{};
  const std::array<float, 1> sig{1.0f};
  fvcell_mod::update_dz_sigma(one, 1.7f, sig, 1);
  EXPECT_EQ(one[0], 1.7f);
  // z layers: a column cut down to one layer by the bed follows the surface (nsig = 1).
  fvglobal_mod::vert_mesh_typ = 1;
  mesh.layer.z.allocate(3);
  mesh.layer.dz.allocate(2);
  mesh.layer.z(1) = 0.0f;
  mesh.layer.z(2) = -5.0f;
  mesh.layer.z(3) = -10.0f;
  mesh.layer.dz(1) = mesh.layer.dz(2) = 5.0f;
  // Column 2 has a single layer although the mesh has two, and that layer is cell 3, the one
  // checked below.
  columns({2, 1});
  // Bed -1.3 under 1.7 of water puts the level at 0.4, so the layer spans the full 1.7 and not the
  // mesh's 5.
  cell.Zb(2) = -1.3f;
  depth(1, 2.0f);
  depth(2, 1.7f);
  fvcell_mod::fvcell_update_dz(cell, mesh);
  EXPECT_EQ(cell.dZ(3), 1.7f);
}

TEST_F(CellLayers, DepthAveragedCopyTakesTheDepthOverTheGivenRangeOnly) {
  // As many layer cells as columns makes the record depth-averaged: a cell's index is its
  // column's, and the ghosts are 4 and 5.
  fvcell_mod::fvcell_construct(cell, {3, 3}, {2, 2}, 3, 1, ctrl);
  for (int32_t c = 1; c <= 5; ++c) {
    cell.U(1, c) = 0.5f * c;
    // No depth can give a negative thickness, so -1 marks the cells an update has not written.
    cell.dZ(c) = -1.0f;
  }
  fvcell_mod::fvcell_update_dz(cell, mesh, std::array<int32_t, 2>{2, 4});
  EXPECT_EQ(cell.dZ(1), -1.0f);
  EXPECT_EQ(cell.dZ(2), 1.0f);
  EXPECT_EQ(cell.dZ(4), 2.0f);  // a ghost column in range
  EXPECT_EQ(cell.dZ(5), -1.0f);
  fvcell_mod::fvcell_update_dz(cell, mesh);
  EXPECT_EQ(cell.dZ(1), 0.5f);
  EXPECT_EQ(cell.dZ(5), -1.0f);  // without a range only the real columns
}

TEST_F(CellLayers, RangeOfColumnsLeavesTheLayerCellsOutsideItAlone) {
  fvglobal_mod::vert_mesh_typ = 0;
  mesh.layer.dz.allocate(2);
  mesh.layer.dz(1) = 0.5f;
  mesh.layer.dz(2) = 0.5f;
  columns({2, 2, 2});
  for (int32_t c = 1; c <= 3; ++c) depth(c, 4.0f);
  cell.dZ.fill(-1.0f);
  // The range counts columns, both ends included: {2, 2} is layer cells 3 and 4, each 4.0 * 0.5 =
  // 2.0 thick.
  fvcell_mod::fvcell_update_dz(cell, mesh, std::array<int32_t, 2>{2, 2});
  EXPECT_EQ(dz(1), (std::vector<float>{-1.0f, -1.0f}));
  EXPECT_EQ(dz(2), (std::vector<float>{2.0f, 2.0f}));
  EXPECT_EQ(dz(3), (std::vector<float>{-1.0f, -1.0f}));
}

TEST_F(CellLayers, LayerFaceListRunsFromTheWaterLevelDownThroughEachLayer) {
  columns({3, 1});
  const float thick[4] = {0.4f, 1.0f, 0.5f, 2.0f};
  for (int32_t j = 1; j <= 4; ++j) cell.dZ(j) = thick[j - 1];
  // The water level is set only at each column's top cell, 1 and 4.
  cell.Uprim(1, 1) = 0.4f;
  cell.Uprim(1, 4) = 1.5f;
  // A column has one face more than its layers, so counts 3 and 1 give 4 + 2 = 6 faces.
  std::vector<float> faces(static_cast<size_t>(cell.zface.NF), 99.0f);
  ASSERT_EQ(faces.size(), 6u);
  fvcell_mod::fvcell_layer_face_elev(faces, cell);
  EXPECT_EQ(faces[0], 0.4f);
  // Each face is the one above less the layer's thickness: 0.4, 0, -1, -1.5, the last being the
  // bed.
  EXPECT_EQ(faces[1], 0.4f - 0.4f);
  EXPECT_EQ(faces[2], 0.0f - 1.0f);
  EXPECT_EQ(faces[3], -1.0f - 0.5f);
  EXPECT_EQ(faces[4], 1.5f);  // second column starts at idx3 + i - 1 = 5
  EXPECT_EQ(faces[5], 1.5f - 2.0f);
}

}  // namespace
