// The partition file and the working mesh with its ghost cells.
#include "mesh/tests/mesh_fixture.hpp"

namespace {

using meshtest::MeshTest;
using meshtest::rect;

class Partition : public MeshTest {
 protected:
  // 4 by 2 unit squares, cell ids 1..8 row by row; a nodestring along the bottom edge.
  void SetUp() override {
    MeshTest::SetUp();
    const rect r(4, 2, 1.0, 0.0, 0.0, true);
    text = meshtest::make_2dm(r.nodes, r.elems, "NS 1 2 3 4 -5 south\n");
  }
  bool make(const std::string& part) {
    fvgeo_mod::mesh_settings s;
    if (!part.empty()) s.partition_file = write("part.txt", part);
    if (!build(rm, text, s)) return false;
    fvgeo_mod::fvmesh_sub_domain(wm, rm, 0);
    return !fverror_mod::errstat;
  }
  std::string text;
  fvgeo_type::fvmesh rm, wm;
};

int32_t count(const fvgeo_type::fvmesh& m, int32_t typ) {
  int32_t n = 0;
  for (int32_t f = 1; f <= m.NF2; ++f) n += m.face.typ(f) == typ;
  return n;
}

TEST_F(Partition, WithoutAFileEveryCellIsKeptAndNodestringFacesGetBoundaryGhosts) {
  ASSERT_TRUE(make("")) << err();
  EXPECT_EQ(wm.NC2, rm.NC2);
  EXPECT_EQ(wm.NV2, rm.NV2);
  EXPECT_EQ(wm.NF2, rm.NF2);
  EXPECT_EQ(wm.NG2, 4);
  EXPECT_EQ(count(wm, 6), 4);
  EXPECT_EQ(count(wm, 4), 12 - 4);
  EXPECT_EQ(fverror_mod::nwarn.load(), 1);  // the small-coordinates warning only
  // Ghosts follow face order; the face (1, 2) comes first, behind cell 1 (centroid 0.5, 0.5).
  EXPECT_EQ(wm.ghost.ns(1), 1);
  EXPECT_EQ(wm.ghost.seg(1), 1);
  EXPECT_EQ(wm.ghost.id(1), 1);
  EXPECT_DOUBLE_EQ(wm.ghost.ctrd(1, 1), 0.5);
  EXPECT_DOUBLE_EQ(wm.ghost.ctrd(2, 1), -0.5);
  EXPECT_EQ(wm.ghost.A(1), 1.0f);
  EXPECT_EQ(wm.ghost.NV(1), 2);
  EXPECT_FLOAT_EQ(wm.ns[0].len, 4.0f);
}

TEST_F(Partition, KeptPartitionGetsHaloGhostsAtItsEdges) {
  // Left half partition 0, right half partition 1.
  ASSERT_TRUE(make("0\n0\n1\n1\n0\n0\n1\n1\n")) << err();
  EXPECT_EQ(wm.NC2, 4);
  EXPECT_EQ(wm.NV2, 9);
  EXPECT_EQ(wm.NF2, 12);
  EXPECT_EQ(count(wm, 3), 2);
  EXPECT_EQ(count(wm, 6), 2);
  EXPECT_EQ(wm.NG2, 4);
  EXPECT_EQ(fverror_mod::nwarn.load(), 2);
  for (int32_t g = 1; g <= wm.NG2; ++g) {
    if (wm.ghost.ns(g) != 0) continue;
    EXPECT_EQ(wm.ghost.part(g), 1);
    const int32_t c = fvgeo_mod::fvmesh_cell_idx(rm, wm.ghost.id(g));
    EXPECT_TRUE(c == 3 || c == 7) << c;
    EXPECT_DOUBLE_EQ(wm.ghost.ctrd(1, g), 2.5);
    EXPECT_EQ(wm.ghost.A(g), 1.0f);
  }
  // Ids are kept, indices are local: cell id 5 is the third kept cell.
  EXPECT_EQ(fvgeo_mod::fvmesh_cell_idx(wm, 5), 3);
  EXPECT_EQ(fvgeo_mod::fvmesh_cell_idx(wm, 3), 0);
  // The nodestring leaves the partition: segments inside are linked anew, those outside keep
  // the read mesh's links.
  EXPECT_EQ(wm.ns[0].cl(1, 2), 2);
  EXPECT_EQ(wm.ns[0].cl(1, 3), 3);
}

TEST_F(Partition, OutsideCellFirstGivesType5) {
  ASSERT_TRUE(make("1\n1\n0\n0\n1\n1\n0\n0\n")) << err();
  EXPECT_EQ(count(wm, 5), 2);
  EXPECT_EQ(count(wm, 3), 0);
}

TEST_F(Partition, FileLinesAreReadInFreeFormUpToTheCellCount) {
  ASSERT_TRUE(make("2 7\n0\n0\n0\n0\n0\n0\n0\n5\n5\n")) << err();
  EXPECT_EQ(rm.cell.part(1), 2);
  EXPECT_EQ(wm.NC2, 7);
  fverror_mod::reset_for_tests();
  ASSERT_TRUE(make("1\n")) << err();
  EXPECT_EQ(rm.cell.part(2), 0);
  for (const auto& bad : {std::string("0\n2.5\n"), std::string("0\n\n"), std::string("0\nx\n")}) {
    fverror_mod::reset_for_tests();
    EXPECT_FALSE(make(bad));
    EXPECT_EQ(err(), "Error reading line 2");
  }
}

}  // namespace
