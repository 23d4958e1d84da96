// SA polygons and points and ZN zones from GIS layers in the mesh's region and point lists, and
// the one-name-per-kind check.
#include "gis/tests/gis_test_support.hpp"
#include "mesh/tests/gis_layer_support.hpp"
#include "mesh/tests/mesh_fixture.hpp"

namespace {

// Turns rows of well-known text into shapefiles, lists them in the mesh settings, builds a mesh of
// 2 by 2 unit squares with them and checks what lands in the region list, the point list and the
// log. The layers must be on disk before build_with runs, which keeps the captured standard output
// in log for the checks that follow and for their failure messages.
class GisObjectsTest : public meshtest::MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    // Skipping here passes over the test body but not TearDown, so the reset there also runs when
    // start was never called.
    if (!gistest::have("ogr2ogr")) GTEST_SKIP() << "ogr2ogr is not on PATH";
    gislayer::start();
  }
  void TearDown() override {
    entex_io::reset_for_tests();
    MeshTest::TearDown();
  }
  std::string polygons(const std::string& name, const std::string& rows) {
    EXPECT_TRUE(gislayer::from_wkt(dir, name, "POLYGON", "WKT,Name\n" + rows));
    return dir.file(name);
  }
  bool build_with(fvgeo_type::fvmesh& m, const fvgeo_mod::mesh_settings& s) {
    ::testing::internal::CaptureStdout();
    const meshtest::rect r(2, 2, 1.0);
    const bool ok = build(m, meshtest::make_2dm(r.nodes, r.elems), s);
    log = ::testing::internal::GetCapturedStdout();
    return ok;
  }
  std::string log;
};

TEST_F(GisObjectsTest, SaPolygonsPointsAndZonesAreListedInLayerOrder) {
  fvgeo_mod::mesh_settings s;
  s.read_gis_sa = s.read_gis_zone = true;
  s.gis_sa_files = {polygons("sa1.shp", "\"POLYGON ((0 0,1 0,1 1,0 0))\",Inlet\n\"POLYGON ((1 1,2 1,2 2,1 1))\",A\n"),
                    dir.file("pts.shp")};
  ASSERT_TRUE(gislayer::from_wkt(dir, "pts.shp", "POINT", "WKT,Name\n\"POINT (0.5 0.25)\",gauge\n"));
  // The point layer is listed as a zone file too: it must add no region, which keeps Nreg at 3,
  // and be named in the log.
  s.gis_zone_files = {polygons("zn.shp", "\"POLYGON ((0 1,1 1,1 2,0 1))\",A\n"), dir.file("pts.shp")};
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build_with(m, s)) << err() << log;
  ASSERT_EQ(m.Nreg, 3);
  EXPECT_EQ(m.regions[0].kind, "SA Polygon");
  EXPECT_EQ(m.regions[0].id, "Inlet");
  EXPECT_EQ(m.regions[1].id, "A");
  EXPECT_EQ(m.regions[2].kind, "GIS ZN");
  EXPECT_EQ(m.regions[2].id, "A");  // the same name in another kind is accepted
  // The first index is the coordinate, the second the vertex: this is x of the ring's second
  // vertex, (1 0).
  EXPECT_DOUBLE_EQ(m.regions[0].poly(1, 2), 1.0);
  ASSERT_EQ(m.Npts, 1);
  EXPECT_EQ(m.points[0].kind, "SA Point");
  EXPECT_EQ(m.points[0].id, "gauge");
  EXPECT_DOUBLE_EQ(m.points[0].x, 0.5);
  EXPECT_DOUBLE_EQ(m.points[0].y, 0.25);
  EXPECT_NE(log.find("GIS SA Polygon 2 (ID = A) is OK."), std::string::npos) << log;
  // Zones are numbered on from the two SA polygons, hence 3.
  EXPECT_NE(log.find("GIS Polygon 3 (ID = A) is OK."), std::string::npos) << log;
  EXPECT_NE(log.find("GIS ZN File = " + dir.file("pts.shp") + " is not a Region."), std::string::npos) << log;
  EXPECT_NE(log.find("GIS GIS ZN duplicate check finished."), std::string::npos) << log;
}

TEST_F(GisObjectsTest, ANameUsedTwiceInOneKindAcrossLayersIsAnError) {
  fvgeo_mod::mesh_settings s;
  s.read_gis_sa = true;
  // The two names differ in case and lie in different files, and still clash.
  s.gis_sa_files = {polygons("a.shp", "\"POLYGON ((0 0,1 0,1 1,0 0))\",Inlet\n"),
                    polygons("b.shp", "\"POLYGON ((1 1,2 1,2 2,1 1))\",inlet\n")};
  fvgeo_type::fvmesh m;
  EXPECT_FALSE(build_with(m, s));
  EXPECT_NE(err().find("Duplicate Polygon/Point id: Inlet found in SA Polygon files."), std::string::npos) << err();
}

}  // namespace
