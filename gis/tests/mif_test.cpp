// MapInfo MIF/MID layers written and read by the layer system; ogrinfo judges what is written.
#include "gis/tests/gis_test_support.hpp"

namespace {

using gistest::GisTest;
namespace gl = gis_link_mod;

// Writes MIF/MID layers through the layer system and compares their text, reads hand-written ones
// back with read_all, and checks in death tests that bad input ends the run. Writing takes one
// order of calls: open the layer, write the header, then for each object fill the shared buffers,
// set its kind flag and att_data, write object and record, and close. Those buffers, the attribute
// definitions and the layer table are globals, which the fixture resets or the test refills.
class MifTest : public GisTest {};

TEST_F(MifTest, HeaderAndObjectsFollowTheInterchangeFormatAndOgrinfoReadsThem) {
  define({{"ID", "Char", 10}, {"Value", "Float", 0}});
  const std::string file = dir_.file("out.mif");
  output_of([&] {
    int32_t id = gl::gisopenlayer(file, "R", "O ", false);
    gl::giswriteheader(id);
    // The second x needs 17 characters with six decimals (1234567890.500000), one more than the
    // field of 16, so it reaches the overflow case checked below.
    object({{0.5, 0}, {1234567890.5, 0}, {1, 1}, {0.5, 0}});
    // The kind flag has to follow object(), which starts by reinitialising giso_ and would wipe a
    // flag set earlier.
    gl::giso_.isregion = true;
    // object() left one part here; zero replaces it to reach the region without a ring count.
    gl::giso_.nparts = 0;
    gl::att_data = "\"a\",1.5";
    gl::giswriteobject(id, gl::giso_);
    gl::giswriterecord(id, gl::giso_);
    // The part starts 1 and 4 split the five vertices into parts of 3 and 2, hence the first count
    // of 3 expected under Pline Multiple.
    object({{0, 0}, {1, 0}, {2, 2}, {3, 3}, {4, 3}}, {1, 4});
    gl::giso_.isplinemulti = true;
    gl::att_data = "\"b\",2";
    gl::giswriteobject(id, gl::giso_);
    gl::giswriterecord(id, gl::giso_);
    gl::giscloselayer(id);
  });
  const std::string mif = testutil::read_file(file);
  const std::string head = "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n\nColumns 2\n  ID Char(10)\n"
                           "  Value Float\nData\n\n";
  ASSERT_EQ(mif.substr(0, head.size()), head);
  // A region with nr 0 is one ring; a coordinate that does not fit its field is asterisks.
  EXPECT_NE(mif.find("Region 1\n 4\n        0.500000        0.000000\n****************        0.000000\n"),
            std::string::npos)
      << mif;
  EXPECT_NE(mif.find("Pline Multiple 2\n 3\n"), std::string::npos) << mif;
  EXPECT_EQ(testutil::read_file(dir_.file("out.mid")), "\"a\",1.5\n\"b\",2\n");

  // The text comparisons stand before this skip, so they still run on a machine without ogrinfo.
  if (!gistest::have("ogrinfo")) GTEST_SKIP() << "ogrinfo is not on PATH";
  const std::string file2 = dir_.file("pts.mif");
  output_of([&] {
    int32_t id = gl::gisopenlayer(file2, "P", "O ", false);
    // No new define() is made: this header uses the ID and Value columns set at the top of the
    // test.
    gl::giswriteheader(id);
    object({{10.25, -3.5}});
    gl::giso_.ispoint = true;
    gl::att_data = "\"p1\",7.25";
    gl::giswriteobject(id, gl::giso_);
    gl::giswriterecord(id, gl::giso_);
    gl::giscloselayer(id);
  });
  const std::string info = gistest::ogrinfo(file2);
  EXPECT_NE(info.find("POINT (10.25 -3.5)"), std::string::npos) << info;
  EXPECT_NE(info.find("ID (String) = p1"), std::string::npos) << info;
  EXPECT_NE(info.find("Value (Real) = 7.25"), std::string::npos) << info;
}

TEST_F(MifTest, InputObjectsComeBackWithLabelPointsAndRingForm) {
  // Spellings vary on purpose: a point with its coordinates on the next line, extra blanks before
  // counts, option lines after objects, and a first column whose name begins with Data.
  testutil::write_file(dir_.file("in.mif"),
                       "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nCoordSys NonEarth Units \"m\"\n"
                       "Columns 3\n  Data_Source Char(10)\n  Value Float\n  N Integer\nData\n\n"
                       "Point 1 2\n    Symbol (35,0,12)\n"
                       "Point\n3 4\n"
                       "Region  1\n  5\n0 0\n0 2\n2 2\n2 0\n0 0\n    Pen (1,2,0)\n    Brush (2,16777215,16777215)\n"
                       "Pline Multiple 2\n  2\n0 0\n1 0\n  2\n5 5\n6 6\n"
                       "Line 0 0 4 0\n"
                       "Region 1\n 5\n0 0\n0 4\n4 4\n4 0\n0 0\n    Center 1 1\n");
  testutil::write_file(dir_.file("in.mid"), "\"a\",1,2\n\"b\",3,4\n\"c\",5,6\n\"d\",7,8\n\"e\",9,10\n\"f\",0,0\n");
  std::vector<read_object> r;
  const std::string out = output_of([&] { r = read_all(dir_.file("in.mif")); });
  EXPECT_NE(out.find("3 MIF Fields: Name [#/Type]: Data_Source [1/Char(10)]  Value [2/Float]  N [3/Integer]"),
            std::string::npos)
      << out;
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0].xy, (std::vector<std::pair<double, double>>{{1, 2}}));
  EXPECT_EQ(r[1].xy.front(), std::make_pair(3.0, 4.0));
  EXPECT_EQ(r[2].kind, "REGION");
  // The ring of 5 comes back with a copy of its second vertex (0, 2) appended as the sixth, while
  // parts holds 5, the ring's real end.
  ASSERT_EQ(r[2].xy.size(), 6u);
  EXPECT_EQ(r[2].xy[5], std::make_pair(0.0, 2.0));
  EXPECT_EQ(r[2].parts, (std::vector<int32_t>{5}));
  EXPECT_DOUBLE_EQ(r[2].xc, 1.0);
  EXPECT_DOUBLE_EQ(r[2].yc, 1.0);
  EXPECT_EQ(r[3].kind, "PLINE MULTIPLE");
  // read_all calls gisreadobject once per part, so the two parts of 2 vertices add up to 4.
  EXPECT_EQ(r[3].xy.size(), 4u);
  EXPECT_EQ(r[3].record, "\"d\",7,8");
  EXPECT_DOUBLE_EQ(r[4].xc, 2.0);
  // A Center option line gives the label point of its region.
  EXPECT_DOUBLE_EQ(r[5].xc, 1.0);
  // The middle of this square is (2, 2), so (1, 1) can only come from the option line.
  EXPECT_DOUBLE_EQ(r[5].yc, 1.0);
}

TEST_F(MifTest, RewindingFindsTheDataLineAfterColumnsNamedData) {
  testutil::write_file(dir_.file("d.mif"), "Version 300\nColumns 1\n  Data_Source Char(10)\nData\nPoint 1 2\n");
  testutil::write_file(dir_.file("d.mid"), "\"x\"\n");
  output_of([&] {
    int32_t id = gl::gisopenlayer(dir_.file("d.mif"), "", "I ", false);
    gl::gisreadheader(id);
    EXPECT_EQ(gl::gisnumberattributes(id), 1);
    // The first pass reads where the header left off, the second after the rewind; a rewind
    // stopping at the Data_Source line would not find the point again.
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_TRUE(gl::gisobjecttype(id, gl::giso_)) << pass;
      EXPECT_TRUE(gl::giso_.ispoint) << pass;
      gl::gisgotobeginningofdata(id);
    }
    gl::giscloselayer(id);
  });
}

TEST_F(MifTest, BrokenHeadersEndTheRunWithTheirNumberedMessage) {
  struct row {
    const char* mif;
    const char* message;
  } rows[] = {{"Version 300\n  Columns 2\n  a Char(1)\n  b Char(1)\nData\n", "ERROR 0314"},
              {"Version 300\nColumns 0\nData\n", "ERROR 0319"},
              {"Version 300\nData\n", "ERROR 0315"},
              {"Version 300\nColumns 1\n  a Char(1)\n", "ERROR 0313"}};
  for (const row& r : rows) {
    testutil::write_file(dir_.file("bad.mif"), r.mif);
    testutil::write_file(dir_.file("bad.mid"), "");
    // The statement runs in a child process, so the exit does not end the test program and the
    // loop can go on to the next header.
    EXPECT_EXIT(
        {
          gistest::stdout_to_stderr();
          int32_t id = gl::gisopenlayer(dir_.file("bad.mif"), "", "I ", false);
          gl::gisreadheader(id);
        },
        ::testing::ExitedWithCode(1), r.message);
  }
}

TEST_F(MifTest, UnsupportedExtensionsAndAFullTableEndTheRun) {
  // The outer parentheses keep the comma from splitting the macro's arguments. No zones file is
  // ever created: the extension alone leads to the refusal.
  EXPECT_EXIT((gistest::stdout_to_stderr(), gl::gisopenlayer(dir_.file("zones.csv"), "", "I ", false)), ::testing::ExitedWithCode(1),
              "ERROR 0252 - .csv is not a supported GIS file format.");
  // A GeoPackage is refused with the formats that are read.
  EXPECT_EXIT((gistest::stdout_to_stderr(), gl::gisopenlayer(dir_.file("zones.gpkg"), "", "I ", false)),
              ::testing::ExitedWithCode(1),
              "GIS layers are read from Shapefiles \\(.shp\\) and MapInfo interchange files \\(.mif with its .mid\\)");
  // The loop opens one layer more than the limit of 100 and closes none; the full table stays in
  // the child process.
  EXPECT_EXIT(
      {
        gistest::stdout_to_stderr();
        define({{"a", "Char", 1}});
        for (int i = 0; i < 101; ++i) gl::gisopenlayer(dir_.file("l" + std::to_string(i) + ".mif"), "P", "O ", false);
      },
      ::testing::ExitedWithCode(1), "ERROR 0251 - Cannot have more than 100 GIS layers open at once.");
}

}  // namespace
