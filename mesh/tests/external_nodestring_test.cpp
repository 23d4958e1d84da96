// Nodestrings given as polylines: CSV waypoints snapped to interior node paths and to boundary
// loops, their failures, and GIS line layers against the mesh file's own nodestrings.
#include "gis/tests/gis_test_support.hpp"
#include "mesh/tests/gis_layer_support.hpp"
#include "mesh/tests/mesh_fixture.hpp"

namespace {

using meshtest::rect;

// 4 by 2 squares of side 1, each split along its rising diagonal; node ids row by row, 5 a row:
//   11 12 13 14 15
//    6  7  8  9 10
//    1  2  3  4  5
class ExternalNodestringTest : public meshtest::MeshTest {
 protected:
  struct wp {
    double x, y;
  };
  /// A CSV file of waypoints of the named polylines (X, Y, Z, ID).
  std::string csv(const std::vector<std::pair<std::string, std::vector<wp>>>& lines) {
    std::ostringstream s;
    // Seventeen significant digits let a double survive the trip through text unchanged.
    s.precision(17);
    s << "X,Y,Z,ID\n";
    for (const auto& [id, pts] : lines)
      for (const auto& p : pts) s << p.x << ',' << p.y << ",0," << id << '\n';
    // Each call replaces ns.csv, so a file must hold all the polylines that one build needs.
    return write("ns.csv", s.str());
  }
  /// Build the mesh with one CSV entry per id (boundary flag per entry); the log is kept.
  bool build_with(fvgeo_type::fvmesh& m, const std::vector<std::pair<std::string, bool>>& entries,
                  const std::string& extra = "") {
    fvgeo_mod::mesh_settings s;
    for (const auto& [id, bd] : entries) s.nsfile.push_back({"ns.csv", id, bd, false});
    ::testing::internal::CaptureStdout();
    // The result is kept until the capture has been read back, because GoogleTest allows one
    // stdout capture at a time and an early return would leave it open.
    const bool ok = build(m, meshtest::make_2dm(r.nodes, r.elems, extra), s);
    log = ::testing::internal::GetCapturedStdout();
    return ok;
  }
  struct chain_case {
    const char* what;
    std::vector<wp> pts;
    std::vector<int32_t> chain;
  };
  /// Each polyline, as the one entry, gives its chain, and every segment lies on a face.
  void expect_chains(const std::vector<chain_case>& cases, bool boundary) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      // The error state is global; without the reset a failure in one case would carry into the
      // next.
      fverror_mod::reset_for_tests();
      csv({{"line", c.pts}});
      fvgeo_type::fvmesh m;
      ASSERT_TRUE(build_with(m, {{"line", boundary}})) << err() << log;
      ASSERT_EQ(m.Nns, 1);
      EXPECT_EQ(m.ns[0].id, "line");
      EXPECT_EQ(nodes(m.ns[0]), c.chain) << log;
      // A chain of n nodes has n - 1 segments, numbered from 1: nodes 3, 8, 13 give segments 1 and
      // 2.
      for (int64_t s = 1; s < m.ns[0].nd.size(); ++s) EXPECT_GT(m.ns[0].cl(1, s), 0);
      EXPECT_NE(log.find("External nodestring 1 (ID = line) is OK."), std::string::npos) << log;
    }
  }
  static std::vector<int32_t> nodes(const fvgeo_type::nodestring& ns) {
    return {ns.nd.begin(), ns.nd.end()};
  }
  rect r{4, 2, 1.0};
  std::string log;
};

TEST_F(ExternalNodestringTest, PolylinesSnapToNodePathsAlongFaces) {
  // Waypoints go to their nearest node, and the path between them is filled in. (2.1, -0.3) takes
  // node 3 at (2, 0), (1.9, 2.2) takes node 13 at (2, 2), and node 8 joins them. In the last case
  // (2, 1) and (2.05, 1) both take node 8, which appears once.
  expect_chains({{"across the channel", {{2.1, -0.3}, {1.9, 2.2}}, {3, 8, 13}},
                 {"along the middle", {{0.1, 0.9}, {3.9, 1.1}}, {6, 7, 8, 9, 10}},
                 {"along the diagonals", {{0, 0}, {2, 2}}, {1, 7, 13}},
                 {"one face", {{1, 1}, {2, 1}}, {7, 8}},
                 {"through a waypoint, successive points on one node merged",
                  {{0, 1}, {2, 1}, {2.05, 1}, {2, 2}},
                  {6, 7, 8, 13}}},
                false);
}

TEST_F(ExternalNodestringTest, AFileOfXYAndIdAloneIsReadWithoutAWarning) {
  // The documented columns: no Z, and the columns in a spreadsheet's own order.
  // The same line with a Z column gives the warnings of the mesh alone.
  csv({{"line", {{2.1, -0.3}, {1.9, 2.2}}}});
  // nwarn keeps counting across builds, so each build is measured by the difference from a value
  // taken just before it.
  const int64_t w0 = fverror_mod::nwarn.load();
  fvgeo_type::fvmesh with_z;
  ASSERT_TRUE(build_with(with_z, {{"line", false}})) << err() << log;
  const int64_t mesh_warnings = fverror_mod::nwarn.load() - w0;
  // These are the same two points with Y ahead of X, so the chain below comes out right only if
  // columns are found by their headings.
  write("ns.csv", "ID,Y,X\nline,-0.3,2.1\nline,2.2,1.9\n");
  const int64_t w1 = fverror_mod::nwarn.load();
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build_with(m, {{"line", false}})) << err() << log;
  EXPECT_EQ(nodes(m.ns[0]), (std::vector<int32_t>{3, 8, 13}));
  // The mesh may warn by itself; equal counts show that the absent Z column adds nothing.
  EXPECT_EQ(fverror_mod::nwarn.load() - w1, mesh_warnings) << log;
  EXPECT_EQ(log.find("Z column"), std::string::npos) << log;
}

TEST_F(ExternalNodestringTest, BoundaryPolylinesFollowTheBoundaryNodes) {
  // The boundary is 12 sides long. From node 1 to node 5 is 4 sides along the south and 8 the
  // other way, so the south wins. Nodes 1 and 15 are 6 sides apart both ways, so there the middle
  // waypoint settles the direction.
  expect_chains({{"two points take the shorter way", {{0.1, 0.1}, {3.9, -0.2}}, {1, 2, 3, 4, 5}},
                 {"the shorter way back", {{4, 0}, {0, 0}}, {5, 4, 3, 2, 1}},
                 {"three points pass the middle one", {{0, 0}, {4, 0}, {4, 2}}, {1, 2, 3, 4, 5, 10, 15}},
                 {"three points the other way round", {{0, 0}, {0, 2}, {4, 2}}, {1, 6, 11, 12, 13, 14, 15}},
                 {"across the end of the loop", {{0, 1}, {0, 0}, {1, 0}}, {6, 1, 2}}},
                true);
}

TEST_F(ExternalNodestringTest, OneFileServesSeveralEntriesAfterTheMeshFileNodestrings) {
  // IDs match whatever their case: entry "a" finds A and entry "B" finds b. A polyline that no
  // entry asks for is left out.
  csv({{"A", {{0, 0}, {0, 2}}}, {"b", {{4, 0}, {4, 2}}}, {"unused", {{1, 1}, {2, 1}}}});
  fvgeo_type::fvmesh m;
  // In a 2dm file the negative node id ends the nodestring, here 11, 12, 13.
  ASSERT_TRUE(build_with(m, {{"a", false}, {"B", false}}, "NS 11 12 -13\n")) << err() << log;
  // One from the mesh file, which comes first, and one for each of the two entries.
  ASSERT_EQ(m.Nns, 3);
  EXPECT_EQ(m.ns[0].id, "1");  // mesh-file nodestrings are numbered
  EXPECT_EQ(m.ns[1].id, "a");
  EXPECT_EQ(nodes(m.ns[1]), (std::vector<int32_t>{1, 6, 11}));
  EXPECT_EQ(m.ns[2].id, "B");
  EXPECT_EQ(nodes(m.ns[2]), (std::vector<int32_t>{5, 10, 15}));
  for (float z : m.ns[2].zs) EXPECT_EQ(z, -99999.0f);  // external profiles stay unset
  // The OK line numbers the list position, the header the entry.
  EXPECT_NE(log.find("External nodestring 2."), std::string::npos) << log;
  EXPECT_NE(log.find("External nodestring 3 (ID = B) is OK."), std::string::npos) << log;
  EXPECT_NE(log.find("Finished processing external nodestrings."), std::string::npos) << log;
}

TEST_F(ExternalNodestringTest, UnsolvablePolylinesAreReportedAndStopTheBuildAfterTheOthers) {
  struct tc {
    const char* what;
    std::vector<wp> pts;
    const char* msg;
  };
  // Each case breaks down after snapping to nodes: (1.1, 1.05) takes node 7 just as (1, 1) does,
  // leaving one node, and the last case gives 7, 8, 7.
  const std::vector<tc> cases = {
      {"one point", {{1, 1}}, "ERROR: NODESTRING NOT FOUND. Not enough points specified."},
      {"all on one node", {{1, 1}, {1.1, 1.05}}, "Nodestring does not select 2 or more nodes."},
      {"back to an earlier node", {{1, 1}, {2, 1}, {1.05, 1}}, "Nearest nodes wrap around on themselves"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fverror_mod::reset_for_tests();
    // The failing line is the first entry, so the OK logged for the second shows that processing
    // goes on past a failure.
    csv({{"bad", c.pts}, {"good", {{0, 0}, {1, 0}}}});
    fvgeo_type::fvmesh m;
    EXPECT_FALSE(build_with(m, {{"bad", false}, {"good", false}}));
    EXPECT_NE(err().find("Some nodestrings have failed to be built. See previous ERROR messages."), std::string::npos)
        << err();
    // The cause of each failure goes to the log, while err() holds only the closing summary
    // checked above.
    EXPECT_NE(log.find(c.msg), std::string::npos) << log;
    EXPECT_NE(log.find("External nodestring 2 (ID = good) is OK."), std::string::npos) << log;
  }
}

TEST_F(ExternalNodestringTest, BoundaryWaypointsOnTwoLoopsOrGoingBothWaysFail) {
  // A ring of squares around a hole: outer loop and island loop.
  std::vector<meshtest::node> nd;
  for (int j = 0; j <= 3; ++j)
    for (int i = 0; i <= 3; ++i) nd.push_back({j * 4 + i + 1, double(i), double(j), 0.0});
  std::vector<meshtest::elem> el;
  int32_t id = 0;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      // Leaving out the middle square makes the hole, whose loop is nodes 6, 7, 11 and 10. The id
      // is raised after this test, so cells are numbered 1 to 8 without a gap.
      if (i == 1 && j == 1) continue;
      // Here a is the lower left corner and the corners run anticlockwise: the first square is 1,
      // 2, 6, 5.
      const int32_t a = j * 4 + i + 1;
      el.push_back({++id, {a, a + 1, a + 5, a + 4}});
    }
  const std::string mesh = meshtest::make_2dm(nd, el);
  struct tc {
    const char* what;
    std::vector<wp> pts;
    const char* msg;
  };
  // In the first case node 1 is on the outer loop and node 6 on the island. The second visits
  // nodes 2, 4, 3, 12, 8, an order that neither direction round the outer loop can give.
  const std::vector<tc> cases = {
      {"island and outer boundary", {{0, 0}, {1, 1}}, "Nearest nodes are not on contiguous boundary loop"},
      {"both ways round", {{1, 0}, {3, 0}, {2, 0}, {3, 2}, {3, 1}}, "Nearest boundary nodes overlap"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fverror_mod::reset_for_tests();
    csv({{"bd", c.pts}});
    // The settings are filled in here because build_with always builds the fixture's own
    // rectangle.
    fvgeo_mod::mesh_settings s;
    s.nsfile.push_back({"ns.csv", "bd", true, false});
    fvgeo_type::fvmesh m;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(build(m, mesh, s));
    log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find(c.msg), std::string::npos) << log;
    EXPECT_NE(log.find("External nodestring 1 (ID = bd) is NOT OK."), std::string::npos) << log;
  }
  // The island's own loop is walked as a loop of its own.
  fverror_mod::reset_for_tests();
  csv({{"isl", {{1, 1}, {2, 1}, {2, 2}}}});
  fvgeo_mod::mesh_settings s;
  s.nsfile.push_back({"ns.csv", "isl", true, false});
  fvgeo_type::fvmesh m;
  ::testing::internal::CaptureStdout();
  const bool ok = build(m, mesh, s);
  log = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ok) << err() << log;
  // Nodes 6 and 11 are two sides apart either way round the island; the waypoint on node 7 rules
  // out the way through node 10.
  EXPECT_EQ(nodes(m.ns[0]), (std::vector<int32_t>{6, 7, 11}));
}

TEST_F(ExternalNodestringTest, AShapefileLineGivesTheSameNodestringAsTheMeshFile) {
  if (!gistest::have("ogr2ogr")) GTEST_SKIP() << "ogr2ogr is not on PATH";
  ASSERT_TRUE(gislayer::from_wkt(dir, "2d_ns_test_L.shp", "LINESTRING", "WKT,ID,Type\n"
                                   "\"LINESTRING (2.1 -0.3,1.9 2.2)\",cross,\n"
                                   "\"LINESTRING (0 0,4 0,4 2)\",shore,BD\n"));
  gislayer::start();
  fvgeo_mod::mesh_settings s;
  // One layer entry yields two nodestrings, each named by its line's ID attribute, whereas a CSV
  // entry picks out a single polyline.
  s.nsfile.push_back({dir.file("2d_ns_test_L.shp"), "", false, true});
  s.read_gis_nodestring = true;
  fvgeo_type::fvmesh m;
  ::testing::internal::CaptureStdout();
  // The mesh file's nodestrings fill ns[0] and ns[1] and the layer's follow in ns[2] and ns[3], so
  // the comparisons below pair positions two apart.
  const bool ok = build(m, meshtest::make_2dm(r.nodes, r.elems, "NS 3 8 -13\nNS 1 2 3 4 5 10 -15\n"), s);
  log = ::testing::internal::GetCapturedStdout();
  // Reset before the first assertion, since a failing ASSERT leaves the test at once and would
  // skip it.
  entex_io::reset_for_tests();
  ASSERT_TRUE(ok) << err() << log;
  ASSERT_EQ(m.Nns, 4);
  EXPECT_EQ(m.ns[2].id, "cross");
  EXPECT_EQ(nodes(m.ns[2]), nodes(m.ns[0]));
  EXPECT_EQ(m.ns[3].id, "shore");
  EXPECT_EQ(nodes(m.ns[3]), nodes(m.ns[1]));
  // The drawn line is about 2.51 long but the chain 3, 8, 13 measures 2, so equal lengths show
  // that len follows the snapped nodes.
  EXPECT_FLOAT_EQ(m.ns[2].len, m.ns[0].len);
}

}  // namespace
