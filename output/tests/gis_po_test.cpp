// Output points from GIS PO layers: the points of every layer in order, each logged, a layer
// without points named, and a label used twice refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/tests/test_util.hpp"
#include "gis/tests/gis_test_support.hpp"
#include "mesh/tests/gis_layer_support.hpp"
#include "output/fvout_mod.hpp"

namespace {

// points() writes a small layer from WKT rows and gather() feeds the files to process_gis_po,
// which fills the table and the labels side by side: column k of the table belongs to label k.
// Errors and settings live in globals, so they are reset around each test.
class GisPo : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp at once, so nothing below is set up. TearDown still runs and has to
    // cope with that.
    if (!gistest::have("ogr2ogr")) GTEST_SKIP() << "ogr2ogr is not on PATH";
    fverror_mod::reset_for_tests();
    fvglobal_mod::is_imperial = false;
    fvglobal_mod::spherical = false;
    gislayer::start();
  }
  void TearDown() override {
    entex_io::reset_for_tests();
    fverror_mod::reset_for_tests();
  }
  // Each row must end in a newline and fill all four columns; the trailing comma in the tests is
  // an empty comment.
  std::string points(const std::string& name, const std::string& rows, const char* kind = "POINT") {
    EXPECT_TRUE(gislayer::from_wkt(dir, name, kind, "WKT,Type,Label,Comment\n" + rows));
    return dir.file(name);
  }
  /// process_gis_po over the files; its log lines.
  std::string gather(const std::vector<std::string>& files) {
    ::testing::internal::CaptureStdout();
    fvout_mod::process_gis_po(files, table, labels);
    return ::testing::internal::GetCapturedStdout();
  }
  testutil::TempDir dir;
  fv::farray<double, 2> table;
  fv::farray<std::string> labels;
};

TEST_F(GisPo, PointsOfEveryLayerFollowEachOtherAndEachIsLogged) {
  const std::string a = points("a.shp", "\"POINT (1 2)\",x,gauge,\n\"POINT (3 4)\",x,Weir,\n");
  const std::string r = points("r.shp", "\"POLYGON ((0 0,1 0,1 1,0 0))\",x,zone,\n", "POLYGON");
  const std::string b = points("b.shp", "\"POINT (5 6)\",x,mouth,\n");
  // The empty fourth name is passed over without an error. The polygon layer uses up no point
  // number, so MOUTH becomes point 3.
  const std::string log = gather({a, r, b, ""});
  ASSERT_FALSE(fverror_mod::errstat.load()) << fverror_mod::errstr();
  ASSERT_EQ(labels.size(), 3);
  // Labels are stored in upper case whatever their spelling in the layer.
  EXPECT_EQ(labels(1), "GAUGE");
  EXPECT_EQ(labels(3), "MOUTH");
  // The first index is the coordinate (x, then y), the second the point.
  EXPECT_DOUBLE_EQ(table(1, 2), 3.0);
  EXPECT_DOUBLE_EQ(table(2, 3), 6.0);
  for (const std::string& line : std::vector<std::string>{"Processing GIS PO files...\n", "GIS PO File = " + a + ".\n", "GIS PO 1 (ID = GAUGE) is OK.\n\n",
        "GIS PO 2 (ID = WEIR) is OK.\n\n", "GIS PO File = " + r + ".\nGIS PO File = " + r + " is not a Point.\n",
        "GIS PO 3 (ID = MOUTH) is OK.\n\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

TEST_F(GisPo, ALabelUsedInTwoLayersIsRefused) {
  const std::string a = points("a.shp", "\"POINT (1 2)\",x,gauge,\n");
  // The spelling differs only in case: duplicates are found after the change to upper case.
  const std::string b = points("b.shp", "\"POINT (5 6)\",x,Gauge,\n");
  gather({a, b});
  EXPECT_TRUE(fverror_mod::errstat.load());
  EXPECT_EQ(fverror_mod::errstr(), "Duplicate PO id: GAUGE found in GIS files.");
}

}  // namespace
