// The mesh record: allocation limits, id maps and lookups.
#include "mesh/tests/mesh_fixture.hpp"

namespace {

using meshtest::MeshTest;

fv::farray<int32_t> ids_of(std::initializer_list<int32_t> v) {
  fv::farray<int32_t> a(static_cast<int64_t>(v.size()));
  int64_t k = 0;
  for (int32_t x : v) a(++k) = x;
  return a;
}

TEST_F(MeshTest, IdMapGivesIndexAndFirst3dPosition) {
  fvgeo_type::fvmesh m;
  const auto ids = ids_of({5, 7, 3}), counts = ids_of({2, 1, 3});
  fvgeo_mod::construct_memmap(m.node.map, ids, &counts);
  ASSERT_FALSE(fverror_mod::errstat);
  EXPECT_EQ(m.node.map.lo, 3);
  EXPECT_EQ(m.node.map.hi, 7);
  const std::array<std::array<int32_t, 3>, 5> want = {{{5, 1, 1}, {7, 2, 3}, {3, 3, 4}, {4, 0, 0}, {6, 0, 0}}};
  for (const auto& [id, idx, start] : want) {
    EXPECT_EQ(fvgeo_mod::fvmesh_nd_idx(m, id), idx) << id;
    EXPECT_EQ(fvgeo_mod::fvmesh_nd_idx(m, id, true), start) << id;
  }
  fvgeo_mod::construct_memmap(m.cell.map, ids_of({10, 20, 30}));
  EXPECT_EQ(fvgeo_mod::fvmesh_cell_idx(m, 20), 2);
  for (int32_t id : {0, 9, 15, 31, -20}) EXPECT_EQ(fvgeo_mod::fvmesh_cell_idx(m, id), 0) << id;
  fvgeo_mod::construct_memmap(m.face.map, ids_of({0, -4, 0}));
  EXPECT_FALSE(m.face.map.allocated());
  EXPECT_EQ(fvgeo_mod::fvmesh_face_idx(m, 0), 0);
}

TEST_F(MeshTest, SparseIdMapUsesAHashAndAgreesWithTheDirectTable) {
  fvgeo_type::fvmesh m;
  fv::farray<int32_t> ids(1000), counts(1000);
  for (int32_t k = 1; k <= 1000; ++k) {
    ids(k) = 1000003 * k;  // 10^9 range, 10^3 ids
    counts(k) = k % 3 + 1;
  }
  fvgeo_mod::construct_memmap(m.node.map, ids, &counts);
  ASSERT_FALSE(m.node.map.direct);
  int32_t start = 1;
  for (int32_t k = 1; k <= 1000; ++k) {
    EXPECT_EQ(fvgeo_mod::fvmesh_nd_idx(m, ids(k)), k);
    EXPECT_EQ(fvgeo_mod::fvmesh_nd_idx(m, ids(k), true), start);
    EXPECT_EQ(fvgeo_mod::fvmesh_nd_idx(m, ids(k) + 1), 0);
    start += counts(k);
  }
}

TEST_F(MeshTest, RepeatedIdIsRefusedAfterTheWholeList) {
  fvgeo_type::memmap map;
  fvgeo_mod::construct_memmap(map, ids_of({4, 9, 4, 2}));
  EXPECT_EQ(err(), "Id 4 is used by more than one entity of the mesh");
  EXPECT_EQ(map.find(2)->at(0), 4);  // the list was processed to its end
  EXPECT_EQ(map.find(4)->at(0), 1);  // the first entity keeps the id
}

TEST_F(MeshTest, AllocationRefusesMoreThan500NodestringsAndKeepsTheMesh) {
  fvgeo_type::fvmesh m;
  const std::vector<int32_t> counts(501, 2);
  fvgeo_mod::fvmesh_allocate(m, 3, 1, 0, 500, counts, 2);
  ASSERT_FALSE(fverror_mod::errstat);
  EXPECT_EQ(m.Nns, 500);
  EXPECT_EQ(m.ns[0].cl.extent(2), 1);
  EXPECT_EQ(m.ns[0].zs(2), -9999.0f);
  EXPECT_FALSE(m.face.id.allocated());
  fvgeo_mod::fvmesh_allocate(m, 3, 1, 0, 501, counts, 2);
  EXPECT_EQ(err(), "Number of requested nodestrings is greater than upper limit (500).");
  EXPECT_EQ(m.Nns, 500);
  EXPECT_EQ(m.NV2, 3);
  fvgeo_mod::fvmesh_destruct(m);
  EXPECT_EQ(m.NV2, 0);
  EXPECT_EQ(m.Nmat, 2);
  EXPECT_FALSE(m.node.id.allocated());
}

TEST_F(MeshTest, NodestringLookupIgnoresCaseAndTrailingBlanksOnly) {
  fvgeo_type::fvmesh m;
  fvgeo_mod::fvmesh_allocate(m, 1, 1, 0, 2, std::vector<int32_t>{0, 0}, 1);
  m.ns[0].id = "BC1";
  m.ns[1].id = "bc2";
  EXPECT_EQ(fvgeo_mod::fvmesh_ns_idx(m, "bc1"), 1);
  EXPECT_EQ(fvgeo_mod::fvmesh_ns_idx(m, "BC2   "), 2);
  EXPECT_EQ(fvgeo_mod::fvmesh_ns_idx(m, " bc1"), 0);
}

}  // namespace
