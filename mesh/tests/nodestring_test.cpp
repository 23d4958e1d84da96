// Nodestring geometry and checks.
#include "mesh/tests/mesh_fixture.hpp"

namespace {

using meshtest::MeshTest;
using meshtest::rect;

TEST_F(MeshTest, NodestringChainageAndSegmentCells) {
  // 4 by 2 squares of side 2; node ids row by row, 5 per row.
  const rect r(4, 2, 2.0, 0.0, 0.0, true);
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build(m, meshtest::make_2dm(r.nodes, r.elems, "NS 1 2 3 4 -5 bed\nNS 6 7 8 9 -10 mid\nNS 1 -7 diag\n")))
      << err();
  const auto& bed = m.ns[0];
  for (int k = 1; k <= 5; ++k) EXPECT_FLOAT_EQ(bed.ch(k), 2.0f * (k - 1));
  EXPECT_FLOAT_EQ(bed.len, 8.0f);
  for (int s = 1; s <= 4; ++s) {
    EXPECT_EQ(bed.cl(1, s), s);
    EXPECT_EQ(bed.cl(2, s), 0);
    EXPECT_EQ(m.ns[1].cl(1, s), s);
    EXPECT_EQ(m.ns[1].cl(2, s), s + 4);
  }
  EXPECT_EQ(m.ns[2].cl(1, 1), 1);  // a quadrilateral's diagonal lies in that one cell
  EXPECT_EQ(m.ns[2].cl(2, 1), 0);
  EXPECT_FLOAT_EQ(m.ns[2].len, static_cast<float>(std::sqrt(8.0)));
}

TEST_F(MeshTest, SphericalChainageIsTheGreatCircleDistance) {
  fvglobal_mod::spherical = true;
  const rect r(2, 1, 1.0, 10.0, 0.0, true);
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build(m, meshtest::make_2dm(r.nodes, r.elems, "NS 1 2 -3\n"))) << err();
  const double one_degree = 6371007.0 * 3.141592653589793 / 180.0;  // one degree along the equator
  EXPECT_NEAR(m.ns[0].ch(2), one_degree, one_degree * 1e-6);
  EXPECT_NEAR(m.ns[0].len, 2.0 * one_degree, one_degree * 2e-6);
}

TEST_F(MeshTest, SegmentWithoutACellIsAnErrorNamingItsPosition) {
  const rect r(4, 1, 1.0, 0.0, 0.0, true);
  fvgeo_type::fvmesh m;
  EXPECT_FALSE(build(m, meshtest::make_2dm(r.nodes, r.elems, "NS 1 2 -4\n")));
  EXPECT_EQ(err(), "Nodestring 1, segment 2 does not correspond to any model face: no cell of the mesh has the side "
                   "from node 2 to node 4 (nodestring 1 of file mesh.2dm)");
}

TEST_F(MeshTest, BedProfileIsInterpolatedOrTakenFromTheMesh) {
  rect r(3, 1, 1.0, 0.0, 0.0, true);
  for (auto& n : r.nodes) n.z = n.x;  // node z = x; cell bed = mean of its vertices
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build(m, meshtest::make_2dm(r.nodes, r.elems, "NS 1 2 3 -4\n"))) << err();
  // Node l's level is its own z or the higher bed of the cells of the segment starting there.
  const std::array<float, 4> from_mesh = {0.5f, 1.5f, 2.5f, 3.0f};
  for (int l = 1; l <= 4; ++l) EXPECT_FLOAT_EQ(m.ns[0].zs(l), from_mesh[l - 1]) << l;

  auto& ns = m.ns[0];
  const std::array<float, 4> given = {5.0f, -9999.0f, -9999.0f, 8.0f};
  for (int l = 1; l <= 4; ++l) ns.zs(l) = given[l - 1];
  fvgeo_mod::process_nodestring(m);
  for (int l = 1; l <= 4; ++l) EXPECT_FLOAT_EQ(ns.zs(l), 4.0f + l) << l;
  ns.zs.fill(-99999.0f);
  fvgeo_mod::process_nodestring(m);
  for (int l = 1; l <= 4; ++l) EXPECT_FLOAT_EQ(ns.zs(l), -99999.0f);
}

TEST_F(MeshTest, OverlapsCountOnlyBetweenBoundaryConditionNodestrings) {
  const rect r(3, 1, 1.0, 0.0, 0.0, true);
  // A and B share (2, 3) in opposite directions, C shares (2, 3) with both; D stands apart.
  const std::string ns = "NS 1 2 -3 0 A\nNS 3 -2 0 B\nNS 2 3 -4 0 C\nNS 5 -6 0 D\n";
  struct tcase {
    std::vector<std::string> bc;
    bool error;
  };
  for (const auto& c : {tcase{{"a"}, true}, tcase{{"D"}, false}, tcase{{}, false}, tcase{{"B  "}, true}}) {
    fverror_mod::reset_for_tests();
    fvgeo_type::fvmesh m;
    fvgeo_mod::mesh_settings s;
    s.bc_ids = c.bc;
    EXPECT_EQ(!build(m, meshtest::make_2dm(r.nodes, r.elems, ns), s), c.error);
    if (c.error) {
      EXPECT_EQ(err(), "Found overlapping boundary condition nodestrings");
    }
  }
  // One overlapping pair with a boundary condition is only logged.
  fverror_mod::reset_for_tests();
  fvgeo_type::fvmesh m;
  fvgeo_mod::mesh_settings s;
  s.bc_ids = {"A"};
  EXPECT_TRUE(build(m, meshtest::make_2dm(r.nodes, r.elems, "NS 1 2 -3 0 A\nNS 3 -2 0 B\n"), s)) << err();
}

TEST_F(MeshTest, DuplicateNodestringIdsDifferingInCaseAreRefused) {
  fvgeo_type::fvmesh m;
  fvgeo_mod::fvmesh_allocate(m, 1, 1, 0, 3, std::vector<int32_t>{0, 0, 0}, 1);
  m.ns[0].id = "Up";
  m.ns[1].id = "Inflow";
  m.ns[2].id = "INFLOW";
  fvgeo_mod::check_external_nodestring_numbering(m);
  EXPECT_EQ(err(), "Duplicate nodestring id: Inflow found in either 2dm or external nodestrings");
  EXPECT_EQ(fverror_mod::errstack().substr(0, 31), " check_external_nodestring_num:");
}

}  // namespace
