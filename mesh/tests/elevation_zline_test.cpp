// Bed levels from GIS z-line layers: breakline points, breaklines and level regions.
#include <filesystem>

#include "gis/fvgis_mod.hpp"
#include "gis/tests/gis_test_support.hpp"
#include "mesh/tests/gis_layer_support.hpp"
#include "mesh/tests/elevation_fixture.hpp"

namespace {

// Feeds z-line layers, written as text by each test, through the cell elevation command and
// compares the resulting cell levels with values worked out by hand. A test writes its layers into
// the test folder, hands their paths to run as one GISZLINE entry, then reads zb, the log, the
// warnings or err(). The GIS handles and error state are globals that outlive a test, so SetUp and
// TearDown bring them back to a known state. The test of failing layers calls that pair itself
// between its cases.
class ZLine : public meshtest::ElevationRun {
 protected:
  void SetUp() override {
    ElevationRun::SetUp();
    gislayer::start();
    fvgis_mod::gisidzln = fvgis_mod::gisidmsg = 0;
  }
  void TearDown() override {
    // A positive handle means a check layer was created and is to be closed; zero means there is
    // nothing to close.
    if (fvgis_mod::gisidzln > 0) gis_link_mod::giscloselayer(fvgis_mod::gisidzln);
    fvgis_mod::gisidzln = 0;
    entex_io::reset_for_tests();
    ElevationRun::TearDown();
  }
  /// A MapInfo layer with one numeric (or, with text, character) column: objects and MID rows.
  std::string mif(const std::string& name, const std::string& objects, const std::string& rows, bool text = false) {
    write(name + ".mif", std::string("Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n") +
                             "CoordSys NonEarth Units \"m\"\nColumns 1\n  " + (text ? "Name Char(10)" : "Z Float") +
                             "\nData\n\n" + objects);
    // MID rows pair with MIF objects by position alone, so there must be one row per object in the
    // same order. A whole Pline or Region, holes included, takes a single row.
    write(name + ".mid", rows);
    return dir.file(name + ".mif");
  }
  bool run(const std::string& files, double tolerance = 0.001) {
    // The whole string becomes one entry, so several layers separated by '|' still count as
    // command 1 in the log.
    return ElevationRun::run({{"GISZLINE", files, 0.0f, 0}}, tolerance);
  }
  /// A Shapefile from WKT rows whose value column is numeric.
  bool shapefile(const std::string& shp, const std::string& nlt, const std::string& rows) {
    write(shp + ".csv", "WKT,Z\n" + rows);
    // KEEP_GEOM_COLUMNS=NO drops the WKT text so that Z is the first attribute, and
    // AUTODETECT_TYPE makes it a number where CSV columns would otherwise be strings.
    return testutil::run("cd '" + dir.path() + "' && ogr2ogr -f 'ESRI Shapefile' -nlt " + nlt +
                         " -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO -oo AUTODETECT_TYPE=YES '" + shp +
                         ".shp' '" + shp + ".csv'") == 0;
  }
};

void expect_near(double computed, double expected, const char* what) {
  EXPECT_LE(meshtest::rel(computed, expected), 1e-6) << what << ": computed " << computed << ", expected " << expected;
}

TEST_F(ZLine, BreaklinesInterpolateSnappedLevelsAndRegionsOverrideThem) {
  // Line 1: (5,5) - (12.5,5) - (35,5) with points snapped at both ends (levels 10 and 20), so along
  // it the level is 10 + (x - 5) / 3 and the middle vertex, a quarter along, takes 12.5.  Line 2
  // has no point near it and takes its own 7.  The region over x 30..40 sets 3.
  const std::string f = mif("zl",
                            "Point 5.0005 5.0005\nPoint 35 5\nPline 3\n5 5\n12.5 5\n35 5\nPoint 100 100\n"
                            "Pline 2\n5 15\n25 15\nRegion 1\n 5\n30 0\n40 0\n40 20\n30 20\n30 0\n",
                            "10\n20\n0\n1\n7\n3\n");
  ASSERT_TRUE(run(f)) << err() << log;
  const auto z = [](double x) { return 10.0 + (x - 5.0) / 3.0; };
  // With cells 10 wide, cell 1 averages 10 at x = 5 and 11.667 at x = 10, giving 10.833. Cell 2
  // averages 12.5, 11.667 and 15, giving 13.056; cell 3 averages 15 and 18.333, giving 16.667.
  expect_near(zb(1), (z(5) + z(10)) / 2, "cell 1: point and crossing");
  expect_near(zb(2), (12.5 + z(10) + z(20)) / 3, "cell 2: middle vertex and two crossings");
  expect_near(zb(3), (z(20) + z(30)) / 2, "cell 3: two crossings");
  EXPECT_EQ(zb(4), 3.0);  // region over the breakline
  EXPECT_EQ(zb(8), 3.0);
  for (int32_t c : {5, 6, 7}) EXPECT_EQ(zb(c), 7.0) << c;
  // Z-lines set cell levels here; the vertices keep their bed of zero.
  for (int32_t n = 1; n <= m.NV2; ++n) EXPECT_EQ(m.node.x(3, n), 0.0) << n;
  // The count includes the point at (100, 100), which lies on no line and causes the warning
  // checked below.
  EXPECT_TRUE(logged("Found 3 breakline points.")) << log;
  EXPECT_TRUE(logged("Breakline has no snapped points, using line elevation...")) << log;
  EXPECT_TRUE(logged("Found 2 cell-centroids in polygon")) << log;
  EXPECT_TRUE(logged("Cell elevation file/command 1 is OK.")) << log;
  EXPECT_NE(warnings.find("ZLine Point not snapped to Line - ignoring"), std::string::npos) << warnings;
}

TEST_F(ZLine, ARegionWithAHoleLeavesTheCellsInTheHole) {
  const std::string f = mif("hole",
                            "Region 2\n 5\n0 0\n40 0\n40 20\n0 20\n0 0\n 5\n12 2\n18 2\n18 8\n12 8\n12 2\n", "4\n");
  ASSERT_TRUE(run(f)) << err() << log;
  // The hole spans x 12..18 and y 2..8 and so holds the centre (15, 5) of cell 2, which keeps its
  // initial 0.
  for (int32_t c = 1; c <= 8; ++c) EXPECT_EQ(zb(c), c == 2 ? 0.0 : 4.0) << c;
  EXPECT_TRUE(logged("Found 7 cell-centroids in polygon")) << log;
}

TEST_F(ZLine, ShapefileLayersInFeetGiveMetresAndCheckPointsWithTheirChange) {
  if (!gistest::have("ogr2ogr") || !gistest::have("ogrinfo")) GTEST_SKIP() << "ogr2ogr or ogrinfo is not on PATH";
  ASSERT_TRUE(shapefile("pts", "POINT", "\"POINT (5 5)\",10\n\"POINT (35 5)\",10\n"));
  ASSERT_TRUE(shapefile("lines", "LINESTRING", "\"LINESTRING (5 5,35 5)\",0\n"));
  fvglobal_mod::is_imperial = true;  // mesh, layers and levels in feet
  gis_link_mod::gis_shpprojection.clear();
  fvgis_mod::fvgis_create_zln_zpt_check(dir.path(), 2);
  ASSERT_GT(fvgis_mod::gisidzln, 0);
  // An empty name between two separators is skipped; a relative name is in the control file's folder.
  const std::string files = dir.file("pts.shp") + "|| lines.shp";
  ASSERT_TRUE(run(files)) << err() << log;
  // Ten feet are 3.048 m; the trailing digits come from 0.3048 held in single precision. The
  // line's own level of 0 is not used, as both its ends are snapped to points.
  for (int32_t c = 1; c <= 4; ++c) EXPECT_EQ(zb(c), 3.0480000972747803) << c;
  EXPECT_EQ(zb(5), 0.0);
  // Closed before ogrinfo opens it, so that the tool reads a finished file.
  gis_link_mod::giscloselayer(fvgis_mod::gisidzln);
  std::string check;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().find("zln_zpt") != std::string::npos && e.path().extension() == ".shp")
      check = e.path().string();
  ASSERT_FALSE(check.empty());
  const std::string info = gistest::ogrinfo(check);
  EXPECT_NE(info.find("Feature Count: 4"), std::string::npos) << info;
  // 3.05 is 3.048 to two decimals. The beds started at zero, so the change dZ equals the new
  // level.
  EXPECT_NE(info.find("Elevation (Real) = 3.05"), std::string::npos) << info;
  EXPECT_NE(info.find("dZ (Real) = 3.05"), std::string::npos) << info;
  EXPECT_NE(info.find("Source (String) = " + files), std::string::npos) << info;
}

TEST_F(ZLine, BadLayersStopTheRunWithAnErrorNamingLayerObjectAndPlace) {
  // Null objects mean that no layer is written and the run gets the path of a file that does not
  // exist.
  struct bad {
    const char* objects;
    const char* rows;
    bool text;
    double tolerance;
    std::string expected;  // after the layer's path
  } cases[] = {
      {"Point 35 5\nPline 3\n5 5\n20 5\n35 5\n", "20\n0\n", false, 0.001,
       "ZLine Point not snapped to start of line (layer @, object 2, vertex 1 at 5.000000, 5.000000)"},
      {"Point 5 5\nPline 2\n5 5\n35 5\n", "20\n0\n", false, 0.001,
       "ZLine Point not snapped to end of line (layer @, object 2, vertex 2 at 35.00000, 5.000000)"},
      // Two identical vertices just short of the snapped end, closer to it than 2^-23.
      {"Point 5 5\nPoint 20 5.00000001\nPline 4\n5 5\n20 5\n20 5\n20 5.00000001\n", "1\n2\n0\n", false, 1e-9,
       "Distance of zero encountered on breakline, check for cooincident vertices (layer @, object 3, vertex 3 at 20.00000, 5.000000)"},
      {"Region 1\n 5\n0 0\n10 0\n10 10\n0 10\n0 0\n", "\"high\"\n", true, 0.001,
       "GIS z-line layer @, object 1: first attribute is not a level: \"high\""},
      {"Point 5 5\n", "\n", false, 0.001, "GIS z-line layer @, object 1: first attribute is not a level"},
      {nullptr, nullptr, false, 0.001, "GIS z-line layer not found: @"},
  };
  for (const bad& b : cases) {
    SCOPED_TRACE(b.expected);
    // An error left by the previous case would spoil the next, so each gets a fresh fixture. The
    // layer must be written after SetUp.
    TearDown();
    SetUp();
    const std::string f = b.objects ? mif("bad", b.objects, b.rows, b.text) : dir.file("none.mif");
    std::string expected = b.expected;
    // The path is known only at run time, so '@' stands for it in the table; one '@' per message
    // is replaced.
    expected.replace(expected.find('@'), 1, f);
    // The zero-distance case needs its tolerance of 1e-9: its second point is 1e-8 off the
    // repeated vertices, so only the last vertex snaps to it.
    EXPECT_FALSE(run(f, b.tolerance));
    EXPECT_NE(err().find(expected), std::string::npos) << err();
    // The text stops at "is" so that it matches neither verdict, OK or NOT OK: the run ends before
    // that line is logged.
    EXPECT_FALSE(logged("Cell elevation file/command 1 is")) << log;
  }
}

}  // namespace
