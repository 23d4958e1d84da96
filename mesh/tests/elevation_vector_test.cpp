// Bed levels from CSV points by coordinate, levelled polylines and level polygons.
#include "foundation/gen_string.hpp"
#include "mesh/tests/elevation_fixture.hpp"

namespace {

class VectorElevation : public meshtest::ElevationRun {
 protected:
  std::string file(const std::string& name, const std::string& text) { return dir.file(write(name, text)); }
};

TEST_F(VectorElevation, EachPointLevelsTheFirstCellHoldingItAndPointsOutsideAreReported) {
  const std::string f = file("pts.csv", "x,y,z\n5,5,1\n10,5,4\n15,5,2\n16,6,3\n100,100,9\n");
  ASSERT_TRUE(run({{"COORDINATE", f, 0.0f, 0}})) << err();
  EXPECT_EQ(zb(1), 4.0);  // (10, 5) lies on the edge of cells 1 and 2: the lower index wins
  EXPECT_EQ(zb(2), 3.0);  // the later of two points in one cell
  for (int32_t c : {3, 4, 5, 8}) EXPECT_EQ(zb(c), 0.0) << c;
  for (int32_t n = 1; n <= m.NV2; ++n) EXPECT_EQ(m.node.x(3, n), 0.0) << n;
  EXPECT_NE(warnings.find("Point 5 (" + gen_string::dbl2str_s(100.0) + ", " + gen_string::dbl2str_s(100.0) +
                          ") is not located within model domain."),
            std::string::npos)
      << warnings;
  EXPECT_TRUE(logged("Cell elevation file/command 1 is OK.")) << log;
}

TEST_F(VectorElevation, PointCoordinatesAndLevelsInFeetAreConvertedTogether) {
  fvglobal_mod::is_imperial = true;  // the mesh is in feet as well
  ASSERT_TRUE(run({{"COORDINATE", file("pts.csv", "X,Y,Z\n15,5,10\n"), 0.0f, 0}})) << err();
  EXPECT_EQ(zb(2), 3.0480000972747803);
  EXPECT_EQ(zb(1), 0.0);
}

TEST_F(VectorElevation, APolylineLevelsTheCellsItCrossesWithTheMeanOfItsLevelsThere) {
  // Line 1 runs up x = 2 from level 0 at y = -5 to 30 at y = 25, so its level is y + 5; line 2 is
  // one point inside cell 2.
  const std::string f = file("line.csv", "X,Y,Z,ID\n2,-5,0,1\n2,25,30,1.9\n12,5,100,2\n");
  ASSERT_TRUE(run({{"POLYLINE", f, 0.0f, 1}, {"POLYLINE", f, 0.0f, 2}})) << err();
  EXPECT_EQ(zb(1), 10.0);   // crossings at y = 0 and 10
  EXPECT_EQ(zb(5), 20.0);   // crossings at y = 10 and 20
  EXPECT_EQ(zb(2), 100.0);  // the one-point line; line 1 never reached cell 2
  for (int32_t c : {3, 4, 6, 7, 8}) EXPECT_EQ(zb(c), 0.0) << c;
  EXPECT_TRUE(logged("Polyline ID = 1. Found 2 points in polyline.")) << log;
  EXPECT_TRUE(logged("Found 4 cell-centroids along polyline")) << log;
  EXPECT_TRUE(logged("Found 1 cell-centroids along polyline")) << log;
}

TEST_F(VectorElevation, APolylineAlongACellEdgeTakesItsLevelsFromTheEdgesItCrosses) {
  // Along y = 10 from level 0 at x = 0 to 20 at x = 20: where the line lies on an edge nothing is
  // counted, the vertices and the crossing edges still are.
  ASSERT_TRUE(run({{"POLYLINE", file("edge.csv", "X,Y,Z,ID\n0,10,0,0\n20,10,20,0\n"), 0.0f, 0}})) << err();
  EXPECT_EQ(zb(1), static_cast<double>(static_cast<float>(10.0 / 3.0)));  // vertex 0, edges at x = 0 and 10
  EXPECT_EQ(zb(2), static_cast<double>(static_cast<float>(50.0 / 3.0)));  // vertex 20, edges at x = 10 and 20
  EXPECT_EQ(zb(3), 20.0);  // touched at its corner only
  EXPECT_EQ(zb(6), zb(2));
  EXPECT_EQ(zb(4), 0.0);
}

TEST_F(VectorElevation, APolygonLevelsOnlyTheCentroidsAndNodesInsideIt) {
  // Polygon 1 is a small square round the centroid of cell 6; polygon 2 is the outline of cell 2,
  // given clockwise, whose four nodes lie on its boundary.
  const std::string f = file("poly.csv",
                             "X,Y,ID\n14,14,1\n16,14,1\n16,16,1\n14,16,1\n10,0,2.5\n10,10,2\n20,10,2\n20,0,2\n");
  ASSERT_TRUE(run({{"POLYGON", f, 7.0f, 1}, {"POLYGON", f, 9.0f, 2}})) << err();
  EXPECT_EQ(zb(6), 7.0);
  EXPECT_EQ(zb(2), 9.0);
  for (int32_t c : {1, 3, 5, 7}) EXPECT_EQ(zb(c), 0.0) << c;
  for (int32_t n = 1; n <= m.NV2; ++n) {
    const bool inside = n == 2 || n == 3 || n == 7 || n == 8;
    EXPECT_EQ(m.node.x(3, n), inside ? 9.0 : 0.0) << "node " << n;
  }
  EXPECT_TRUE(logged("Polygon ID = 1. Found 4 points in polygon.")) << log;
  EXPECT_NE(warnings.find("Found 0 cell-vertexes in polygon"), std::string::npos) << warnings;
  EXPECT_TRUE(logged("Found 4 cell-vertexes in polygon")) << log;
  EXPECT_TRUE(logged("Cell elevation file/command 1 is OK.")) << log;
  EXPECT_TRUE(logged("Cell elevation file/command 2 is OK.")) << log;
}

TEST_F(VectorElevation, AnIdThatNoRowCarriesLeavesTheEntryNotOk) {
  const std::string f = file("poly.csv", "X,Y,ID\n0,0,1\n10,0,1\n10,10,1\n");
  ASSERT_TRUE(run({{"POLYGON", f, 7.0f, 4}, {"POLYLINE", file("l.csv", "X,Y,Z,ID\n0,0,1,1\n"), 0.0f, 4}})) << err();
  EXPECT_NE(warnings.find("No points found in elevation polygon!"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("No points found in elevation polyline!"), std::string::npos) << warnings;
  EXPECT_TRUE(logged("Cell elevation file/command 1 is NOT OK.")) << log;
  EXPECT_TRUE(logged("Cell elevation file/command 2 is NOT OK.")) << log;
}

TEST_F(VectorElevation, BadInputStopsTheRunWithAnErrorNamingFileLineAndValue) {
  struct bad {
    const char* kind;
    int32_t option;
    const char* text;
    std::string expected;  // the error also names the file
  } cases[] = {
      {"COORDINATE", 0, "X,Y,Z\n5,5,1\n5,5,\n", ", line 3: Z value "},
      {"COORDINATE", 0, "X,Y,Z\n5,inf,1\n", ", line 2: Y value "},
      {"POLYLINE", 0, "X,Y,Z\n0,0,1\n", "ID column not found in csv file "},
      {"POLYGON", 3, "X,Y,ID\n0,0,3\n1,0,3\n1,1,\n", ", line 4: ID value "},
      {"COORDINATE", 0, nullptr, "Unable to open file: "},
  };
  for (const bad& b : cases) {
    SCOPED_TRACE(b.expected);
    TearDown();
    SetUp();
    const std::string f = b.text ? file("bad.csv", b.text) : dir.file("missing.csv");
    EXPECT_FALSE(run({{b.kind, f, 1.0f, b.option}}));
    EXPECT_NE(err().find(b.expected), std::string::npos) << err();
    EXPECT_NE(err().find(f), std::string::npos) << err();
    EXPECT_FALSE(logged("Cell elevation file/command 1 is")) << log;
  }
  // A blank ID is harmless where the entry uses no id.
  TearDown();
  SetUp();
  EXPECT_TRUE(run({{"POLYGON", file("ok.csv", "X,Y,ID\n0,0,\n20,0,\n20,20,\n"), 1.0f, 0}})) << err();
}

}  // namespace
