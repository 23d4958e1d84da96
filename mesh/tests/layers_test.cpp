// Vertical layers: the layer table, the layer counts of columns and their checks.
#include "mesh/tests/mesh_fixture.hpp"

namespace {

using meshtest::MeshTest;
using meshtest::rect;

// The tests feed a small layer csv to process_layers and compare the layer table, the counts per
// cell, node and face and the 3D totals with values worked out by hand, or check the error text.
// The mesh is built before the layers are read, so a test can still change bed levels before
// calling layers().
class Layers : public MeshTest {
 protected:
  // A strip of six unit squares; the last one inactive.
  void SetUp() override {
    // Must come first: it clears the error state and sets the model folder that build() relies on.
    MeshTest::SetUp();
    rect r(6, 1, 1.0, 0.0, 0.0, true);
    r.elems[5].mat = 0;
    ASSERT_TRUE(build(m, meshtest::make_2dm(r.nodes, r.elems))) << err();
  }
  // In these tests typ 0 goes with a SIGMA column and typ 1 with a Z column. The result is read
  // from the global error flag, which is not cleared here, so a call after a refused table needs
  // reset_for_tests() first.
  bool layers(const std::string& csv, int32_t typ, int32_t nsig = 1) {
    m.Nsig = nsig;
    fvgeo_mod::process_layers(m, write("layers.csv", csv), typ, 1.0e-6f);
    return !fverror_mod::errstat;
  }
  fvgeo_type::fvmesh m;
};

TEST_F(Layers, SigmaLayersGiveEveryColumnTheSameCount) {
  ASSERT_TRUE(layers("SIGMA\n0.75\n0.5\n0.25\n", 0)) << err();
  EXPECT_EQ(m.NL, 4);
  // Surface 1.0 and bed 0.0 are added around the three given values. All five are exact in binary,
  // so exact comparison is sound.
  const std::array<float, 5> z = {1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(m.layer.z(k), z[k - 1]);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(m.layer.dz(k), 0.25f);
  EXPECT_EQ(m.cell.NL(6), 4);  // inactive cells too
  EXPECT_EQ(m.NC3, 4 * m.NC2);
  EXPECT_EQ(m.NV3, 4 * m.NV2);
  EXPECT_EQ(m.NF3, 4 * m.NF2);
}

TEST_F(Layers, SigmaValuesAreCheckedInOrder) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1.2\n0.5\n", "SIGMA values must be between 0.0 and 1.0: row 1 (line 2) of file layers.csv holds 1.2"},
      {"0.5\n-0.1\n", "SIGMA values must be between 0.0 and 1.0: row 2 (line 3) of file layers.csv holds -0.1"},
      // an integer's least value, a flipped byte and an infinity, which the range test once let by
      {"0.5\n-2147483648\n", "SIGMA values must be between 0.0 and 1.0: row 2 (line 3) of file layers.csv holds "
                                "-2.147484e+09"},
      {"0.5\nNaN\n", "SIGMA values must be between 0.0 and 1.0: row 2 (line 3) of file layers.csv holds nan"},
      {"Infinity\n", "SIGMA values must be between 0.0 and 1.0: row 1 (line 2) of file layers.csv holds inf"},
      {"1.0\n0.5\n", "Surface layer (SIGMA=1.0) should not be explicitly specified in layer file"},
      {"0.999995\n", "Surface layer (SIGMA=1.0) should not be explicitly specified in layer file"},
      {"0.5\n0.0\n", "Bed layer (SIGMA=0.0) should not be explicitly specified in layer file"},
      {"0.000005\n", "Bed layer (SIGMA=0.0) should not be explicitly specified in layer file"},
      {"0.25\n0.5\n",
       "SIGMA column must be monotonically decreasing in file layers.csv (row 2 is greater than row 1)"},
      {"", "SIGMA column must be monotonically decreasing in file layers.csv"},
      {"0.6\n0.5\n0.5\n", "SIGMA column holds the value 0.5000000 twice: a layer of zero thickness"},
  };
  for (const auto& [rows, msg] : cases) {
    fverror_mod::reset_for_tests();
    EXPECT_FALSE(layers("Sigma\n" + rows, 0)) << rows;
    EXPECT_EQ(err(), msg) << rows;
  }
  fverror_mod::reset_for_tests();
  EXPECT_FALSE(layers("Z\n0.5\n", 0));
  EXPECT_EQ(err(), "SIGMA column not found in csv file layers.csv (columns found: Z)");
}

// The z-layer table: Z faces 0, -2, -4 with one surface sigma layer.
TEST_F(Layers, ZLayerCountsFollowTheBedLevel) {
  // Each count includes the one sigma layer, all that is left for bed 1.0. Bed -3.0 adds 0 to -2
  // and -2 to -3, giving 3. Bed -2.0000005 lies 5e-7 below a face, less than the 1.0e-6 passed by
  // layers(), so no sliver is added. Bed -10.0 also gets the layer under -4, giving 4.
  const std::array<double, 5> bed = {-3.0, -2.0, -2.0000005, -10.0, 1.0};
  const std::array<int32_t, 5> want = {3, 2, 2, 4, 1};
  for (int c = 1; c <= 5; ++c) m.cell.ctrd(3, c) = bed[c - 1];
  ASSERT_TRUE(layers("x,Z\n9,0\n9,-2\n9,-4\n", 1)) << err();
  EXPECT_EQ(m.NL, 4);
  const std::array<float, 5> z = {99999.0f, 0.0f, -2.0f, -4.0f, -99999.0f};
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(m.layer.z(k), z[k - 1]);
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(m.cell.NL(c), want[c - 1]) << "bed " << bed[c - 1];
  EXPECT_EQ(m.cell.NL(6), 1);  // inactive
  // Nodes take the largest count of their active cells, faces the larger of their two cells.
  EXPECT_EQ(m.node.NL(4), 4);   // between cells 3 and 4
  EXPECT_EQ(m.node.NL(14), 1);  // a vertex of the inactive cell only
  EXPECT_EQ(m.NC3, 3 + 2 + 2 + 4 + 1 + 1);
  for (int32_t f = 1; f <= m.NF2; ++f) {
    int32_t mx = 1;
    for (int q = 1; q <= 2; ++q) {
      const int32_t c = fvgeo_mod::fvmesh_cell_idx(m, m.face.cl(q, f));
      // A side on the mesh edge has no second cell, so its lookup gives no positive index.
      if (c > 0) mx = std::max(mx, m.cell.NL(c));
    }
    EXPECT_EQ(m.face.NL(f), mx);
  }
}

TEST_F(Layers, ZColumnChecksAndImperialFeet) {
  EXPECT_FALSE(layers("Z\n-2\n0\n", 1));
  EXPECT_EQ(err(), "Z column must be monotonically decreasing in file layers.csv (row 2 is greater than row 1)");
  fverror_mod::reset_for_tests();
  EXPECT_FALSE(layers("Z\n0\n-2\n-2\n", 1));
  EXPECT_EQ(err(), "Z column holds the value -2.000000 twice: a layer of zero thickness");
  fverror_mod::reset_for_tests();
  fvglobal_mod::is_imperial = true;
  ASSERT_TRUE(layers("Z\n10\n", 1, 2)) << err();
  // With two sigma layers the first Z face has index 3, after the surface and one sigma face.
  EXPECT_EQ(m.layer.z(3), 10.0f * 0.3048f);
  EXPECT_EQ(m.NL, 3);
}

TEST_F(MeshTest, LayeredConstructionGivesIdMaps3dStartPositions) {
  const rect r(3, 1, 1.0, 0.0, 0.0, true);
  fvgeo_mod::mesh_settings s;
  s.layer_face_file = write("layers.csv", "Z\n0\n-1\n-2\n");
  s.vert_mesh_typ = 1;
  s.nsig = 2;
  // The generated nodes lie at z = 0; the bed level -1.5 behind the counts below comes from this
  // entry.
  s.zfile = {{"SETZPTS", "-1.5", -1.5f, 0}};
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build(m, meshtest::make_2dm(r.nodes, r.elems), s)) << err();
  EXPECT_EQ(m.NL, 5);
  EXPECT_EQ(m.cell.NL(1), 4);  // two sigma layers, 0 to -1, -1 to the bed
  // With true the lookup gives the first 3D position: cells 1 and 2 hold 4 layers each, so cell 3
  // starts at 1 + 4 + 4 = 9.
  EXPECT_EQ(fvgeo_mod::fvmesh_cell_idx(m, 3, true), 9);
  EXPECT_EQ(fvgeo_mod::fvmesh_nd_idx(m, 2, true), 5);
}

}  // namespace
