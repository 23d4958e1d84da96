// The mesh record: allocation limits, id maps and lookups.
#include "mesh/tests/mesh_fixture.hpp"

namespace {

using meshtest::MeshTest;

// The array counts from 1, hence the increment before each store.
fv::farray<int32_t> ids_of(std::initializer_list<int32_t> v) {
  fv::farray<int32_t> a(static_cast<int64_t>(v.size()));
  int64_t k = 0;
  for (int32_t x : v) a(++k) = x;
  return a;
}

TEST_F(MeshTest, IdMapGivesIndexAndFirst3dPosition) {
  fvgeo_type::fvmesh m;
  // Index is the place in the list; the 3D start is 1 plus the counts of the entries before it. Id
  // 5 starts at 1, id 7 at 1 + 2 = 3 and id 3 at 3 + 1 = 4. Ids 4 and 6 lie within the range 3 to
  // 7 but are unused, so both lookups give 0.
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
  // 9 and 31 lie just outside the range of ids, 15 in a gap inside it.
  for (int32_t id : {0, 9, 15, 31, -20}) EXPECT_EQ(fvgeo_mod::fvmesh_cell_idx(m, id), 0) << id;
  // A list without a positive id builds no map, and lookups in it still answer 0.
  fvgeo_mod::construct_memmap(m.face.map, ids_of({0, -4, 0}));
  EXPECT_FALSE(m.face.map.allocated());
  EXPECT_EQ(fvgeo_mod::fvmesh_face_idx(m, 0), 0);
}

TEST_F(MeshTest, IdsNumberedInOrderAreAnsweredWithoutATable) {
  // Ids 4..8 in order, layer counts of 1: no table is kept.  One count of 2, a gap or a swap
  // each takes the table, and every map answers the same lookups as the table would.
  struct Case {
    std::vector<int32_t> ids, counts;
    bool identity;
  };
  // The last list has an entry with id 0, which cannot be looked up but keeps its place in the
  // numbering.
  const std::vector<Case> cases = {{{4, 5, 6, 7, 8}, {1, 1, 1, 1, 1}, true},
                                   {{4, 5, 6, 7, 8}, {}, true},
                                   {{4, 5, 6, 7, 8}, {1, 1, 2, 1, 1}, false},
                                   {{4, 5, 7, 8, 9}, {1, 1, 1, 1, 1}, false},
                                   {{4, 6, 5, 7, 8}, {1, 1, 1, 1, 1}, false},
                                   {{4, 5, 0, 7, 8}, {1, 1, 1, 1, 1}, false}};
  for (const auto& c : cases) {
    fvgeo_type::fvmesh m;
    fv::farray<int32_t> ids(static_cast<int64_t>(c.ids.size())), counts;
    for (size_t k = 0; k < c.ids.size(); ++k) ids(static_cast<int64_t>(k) + 1) = c.ids[k];
    if (!c.counts.empty()) {
      counts.allocate(static_cast<int64_t>(c.counts.size()));
      for (size_t k = 0; k < c.counts.size(); ++k) counts(static_cast<int64_t>(k) + 1) = c.counts[k];
    }
    fvgeo_mod::construct_memmap(m.cell.map, ids, c.counts.empty() ? nullptr : &counts);
    ASSERT_FALSE(fverror_mod::errstat);
    EXPECT_EQ(m.cell.map.identity, c.identity) << c.ids[1] << c.ids[2];
    EXPECT_EQ(m.cell.map.table.empty(), c.identity);
    int32_t start = 1;
    for (size_t k = 0; k < c.ids.size(); ++k) {
      // An entry without a positive id takes an index but no 3D positions, so start is not
      // advanced: in the last case id 7 has index 4 but starts at 3.
      if (c.ids[k] <= 0) continue;
      EXPECT_EQ(fvgeo_mod::fvmesh_cell_idx(m, c.ids[k]), static_cast<int32_t>(k) + 1);
      // Without counts there are no 3D positions, and asking for one gives 0 instead of the index.
      EXPECT_EQ(fvgeo_mod::fvmesh_cell_idx(m, c.ids[k], true), c.counts.empty() ? 0 : start);
      if (!c.counts.empty()) start += c.counts[k];
    }
    for (int32_t id : {0, 3, 10, -5}) EXPECT_EQ(fvgeo_mod::fvmesh_cell_idx(m, id), 0) << id;
    if (c.ids[2] == 7) {
      EXPECT_EQ(fvgeo_mod::fvmesh_cell_idx(m, 6), 0);  // the gap
    }
  }
}

TEST_F(MeshTest, SparseIdMapUsesAHashAndAgreesWithTheDirectTable) {
  fvgeo_type::fvmesh m;
  fv::farray<int32_t> ids(1000), counts(1000);
  for (int32_t k = 1; k <= 1000; ++k) {
    // The largest id, 1000003000, still fits in 32 bits. Neighbouring ids are 1000003 apart, so id
    // + 1 below is never in the list and must give 0.
    ids(k) = 1000003 * k;  // 10^9 range, 10^3 ids
    // The counts run 2, 3, 1 and repeat, so the starts are 1, 3, 6, 7 and so on; a map that mixed
    // up index and start would fail from the second entry.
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
  // One node count for each string. The same list serves both calls, so the first leaves its last
  // entry unused and only the requested number decides.
  const std::vector<int32_t> counts(501, 2);
  fvgeo_mod::fvmesh_allocate(m, 3, 1, 0, 500, counts, 2);
  ASSERT_FALSE(fverror_mod::errstat);
  EXPECT_EQ(m.Nns, 500);
  // Two nodes make one segment, so the cell links have one column.
  EXPECT_EQ(m.ns[0].cl.extent(2), 1);
  EXPECT_EQ(m.ns[0].zs(2), -9999.0f);
  EXPECT_FALSE(m.face.id.allocated());
  fvgeo_mod::fvmesh_allocate(m, 3, 1, 0, 501, counts, 2);
  EXPECT_EQ(err(), "Number of requested nodestrings is greater than upper limit (500).");
  // The limit is tested before anything is released, so the refused call leaves the earlier mesh
  // in place.
  EXPECT_EQ(m.Nns, 500);
  EXPECT_EQ(m.NV2, 3);
  fvgeo_mod::fvmesh_destruct(m);
  EXPECT_EQ(m.NV2, 0);
  // Destruction frees the arrays and zeroes the node count but leaves the material count as it
  // was.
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
  // A leading blank is part of the id, so this finds nothing and gives 0.
  EXPECT_EQ(fvgeo_mod::fvmesh_ns_idx(m, " bc1"), 0);
}

}  // namespace
