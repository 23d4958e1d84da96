// Shapefile sets written and read by the layer system, judged by ogrinfo and ogr2ogr.
#include <cstring>

#include "gis/tests/gis_test_support.hpp"

namespace {

using gistest::GisTest;
namespace gl = gis_link_mod;

// Writes shapefile sets and checks them in three ways: through ogrinfo, byte by byte at fixed
// offsets, and by reading them back with read_all. Several tests share write_layer, which opens a
// single layer for points, lines and regions; it ends up as one file set per geometry, with _P, _L
// or _R added to the name. The DBF tests define their own attributes and write point layers only.
// A layer must be closed before its files are examined.
class ShapefileTest : public GisTest {
 protected:
  // A layer of points, lines and regions with three attributes, as the check writers make it.
  std::string write_layer() {
    const std::string file = dir_.file("run_check.shp");
    define({{"Name", "Char", 20}, {"Value", "Float", 0}, {"Count", "Integer", 0}});
    int32_t id = gl::gisopenlayer(file, "PLR", "O ", false);
    gl::giswriteheader(id);
    object({{1.5, 2.5}});
    // The flag comes after object(), which reinitialises giso_; it also decides which of the three
    // file sets receives the object and its record.
    gl::giso_.ispoint = true;
    gl::att_data = "\"Outflow\",12.5,3";
    gl::giswriteobject(id, gl::giso_);
    gl::giswriterecord(id, gl::giso_);
    // Part starts are 1-based: vertices 1 and 2 form the first line, 3 and 4 the second.
    object({{0, 0}, {10, 0}, {10, 5}, {20, 5}}, {1, 3});
    gl::giso_.isplinemulti = true;
    gl::att_data = "\"A, B\",-1.25,7";
    gl::giswriteobject(id, gl::giso_);
    gl::giswriterecord(id, gl::giso_);
    // Two rings of 5 and 4 vertices (an outer square and a hole triangle).
    object({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}, {2, 2}, {4, 2}, {2, 4}, {2, 2}}, {1, 6});
    gl::giso_.isregion = true;
    // Inside a quoted value a doubled quote stands for one, so the stored name is Zone "one".
    gl::att_data = "\"Zone \"\"one\"\"\",0,42";
    gl::giswriteobject(id, gl::giso_);
    gl::giswriterecord(id, gl::giso_);
    gl::giscloselayer(id);
    // Closing is expected to set the caller's id to zero, so the old number is not left behind for
    // further use.
    EXPECT_EQ(id, 0);
    return file;
  }
};

TEST_F(ShapefileTest, AWrittenLayerIsOneFileSetPerGeometryThatOgrinfoReads) {
  if (!gistest::have("ogrinfo")) GTEST_SKIP() << "ogrinfo is not on PATH";
  output_of([&] { write_layer(); });
  const std::string p = gistest::ogrinfo(dir_.file("run_check_P.shp"));
  EXPECT_NE(p.find("Feature Count: 1"), std::string::npos) << p;
  EXPECT_NE(p.find("Name (String) = Outflow"), std::string::npos) << p;
  EXPECT_NE(p.find("Value (Real) = 12.5"), std::string::npos) << p;
  // The pattern stops before the closing bracket, so a wider integer type reported by ogrinfo
  // matches too.
  EXPECT_NE(p.find("Count (Integer"), std::string::npos) << p;
  EXPECT_NE(p.find("POINT (1.5 2.5)"), std::string::npos) << p;
  const std::string l = gistest::ogrinfo(dir_.file("run_check_L.shp"));
  EXPECT_NE(l.find("Name (String) = A, B"), std::string::npos) << l;
  EXPECT_NE(l.find("MULTILINESTRING ((0 0,10 0),(10 5,20 5))"), std::string::npos) << l;
  // The extent has to take in both parts: x reaches 20 only in the second one.
  EXPECT_NE(l.find("Extent: (0.000000, 0.000000) - (20.000000, 5.000000)"), std::string::npos) << l;
  const std::string r = gistest::ogrinfo(dir_.file("run_check_R.shp"));
  EXPECT_NE(r.find("Name (String) = Zone \"one\""), std::string::npos) << r;
  EXPECT_NE(r.find("POLYGON ((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,2 4,2 2))"), std::string::npos) << r;
  EXPECT_NE(r.find("Count (Integer) = 42"), std::string::npos) << r;
}

TEST_F(ShapefileTest, RecordsAndIndexHaveTheirPublishedByteLayout) {
  output_of([&] { write_layer(); });
  const std::string shp = testutil::read_file(dir_.file("run_check_R.shp"));
  const std::string shx = testutil::read_file(dir_.file("run_check_R.shx"));
  // Big-endian read. The casts to unsigned keep a byte above 127 from being sign-extended and
  // spoiling the higher bits.
  auto be = [](const std::string& s, size_t off) {
    return (static_cast<uint8_t>(s[off]) << 24) | (static_cast<uint8_t>(s[off + 1]) << 16) |
           (static_cast<uint8_t>(s[off + 2]) << 8) | static_cast<uint8_t>(s[off + 3]);
  };
  // Little-endian read by plain copy, which relies on a little-endian host; memcpy avoids an
  // unaligned access.
  auto le = [](const std::string& s, size_t off) {
    int32_t v;
    std::memcpy(&v, s.data() + off, 4);
    return v;
  };
  // Polygon of 2 rings and 9 vertices: content (144 + 8 + 44) / 2 = 98 words.
  ASSERT_EQ(shp.size(), 100u + 8u + 196u);
  EXPECT_EQ(be(shp, 0), 9994);
  // Lengths are counted in 16-bit words: 304 bytes give 152.
  EXPECT_EQ(be(shp, 24), static_cast<int>(shp.size() / 2));
  EXPECT_EQ(le(shp, 28), 1000);
  EXPECT_EQ(le(shp, 32), 5);
  EXPECT_EQ(be(shp, 100), 1);
  EXPECT_EQ(be(shp, 104), 98);
  // The content starts at byte 108, after the 100-byte file header and the 8-byte record header;
  // shape type and bounding box take 36 bytes, so the part count comes next.
  EXPECT_EQ(le(shp, 108 + 36), 2);  // parts
  EXPECT_EQ(le(shp, 108 + 44), 0);  // part starts, 0-based
  // The second ring began at vertex 6 in the 1-based buffers, which is 5 in the file.
  EXPECT_EQ(le(shp, 108 + 48), 5);
  ASSERT_EQ(shx.size(), 108u);
  EXPECT_EQ(be(shx, 24), 54);
  // The index gives the record's offset in words as well: 50 words is byte 100, right behind the
  // file header.
  EXPECT_EQ(be(shx, 100), 50);
  EXPECT_EQ(be(shx, 104), 98);
}

TEST_F(ShapefileTest, DbfHeaderTakesFieldTypesWidthsAndCleanedNames) {
  // The awkward names test the cleaning: blanks and brackets are dropped, a name with nothing left
  // becomes X, and a long one is cut to 10 characters. A width of 0 leaves the width to the
  // writer, such as 16 with 5 decimals for Float.
  define({{"Name", "Char", 20}, {"Value", "Float", 0}, {"Flag", "Logical", 0}, {"Count", "Integer", 0},
          {"Max Depth (m)", "Float", 0}, {"%%", "Char", 5}, {"Distance_from_start", "Decimal", 6}});
  const std::string file = dir_.file("h.shp");
  output_of([&] {
    int32_t id = gl::gisopenlayer(file, "P", "O ", false);
    gl::giswriteheader(id);
    gl::giscloselayer(id);
  });
  const std::string dbf = testutil::read_file(dir_.file("h_P.dbf"));
  ASSERT_GE(dbf.size(), 32u * 7 + 33);
  // The length is 257, so both bytes hold a 1 and a reversed or missing high byte would show.
  EXPECT_EQ(static_cast<uint8_t>(dbf[8]) | (static_cast<uint8_t>(dbf[9]) << 8), 32 * 7 + 33);
  EXPECT_EQ(static_cast<uint8_t>(dbf[10]) | (static_cast<uint8_t>(dbf[11]) << 8), 20 + 16 + 1 + 8 + 16 + 5 + 6 + 1);
  struct want {
    const char* name;
    char type;
    int width, dec;
  };
  const want w[] = {{"Name", 'C', 20, 0},      {"Value", 'N', 16, 5}, {"Flag", 'C', 1, 0},       {"Count", 'N', 8, 0},
                    {"MaxDepthm", 'N', 16, 5}, {"X", 'C', 5, 0},      {"Distance_f", 'N', 6, 0}};
  for (int i = 0; i < 7; ++i) {
    const size_t d = 32 + 32 * static_cast<size_t>(i);
    // The comparison runs to the first null, so it also proves that the 10-character name is
    // terminated.
    EXPECT_STREQ(dbf.c_str() + d, w[i].name) << i;
    EXPECT_EQ(dbf[d + 11], w[i].type) << i;
    EXPECT_EQ(static_cast<uint8_t>(dbf[d + 16]), w[i].width) << i;
    EXPECT_EQ(static_cast<uint8_t>(dbf[d + 17]), w[i].dec) << i;
  }
  EXPECT_EQ(dbf[32 + 32 * 7], '\x0D');
  EXPECT_EQ(dbf.back(), '\x1A');
  EXPECT_EQ(dbf[4], 0);  // no records written
}

TEST_F(ShapefileTest, DbfRecordsAreFixedWidthCutNotRounded) {
  define({{"Name", "Char", 10}, {"Value", "Decimal", 8}, {"Third", "Char", 4}});
  const std::string file = dir_.file("r.shp");
  output_of([&] {
    int32_t id = gl::gisopenlayer(file, "P", "O ", false);
    gl::giswriteheader(id);
    object({{0, 0}});
    gl::giso_.ispoint = true;
    // The rows use list-style input: values parted by comma or blank, 3* for values left empty,
    // 2*7 for 7 given twice, and a doubled apostrophe for one. The same point is written again for
    // each row.
    for (const char* row : {"\"Outflow\",12.5", "\"x\" 123456.789 3*", "2*7,'q''s'"}) {
      gl::att_data = row;
      gl::giswriteobject(id, gl::giso_);
      gl::giswriterecord(id, gl::giso_);
    }
    gl::giscloselayer(id);
  });
  const std::string dbf = testutil::read_file(dir_.file("r_P.dbf"));
  // The header takes 129 bytes and a record 23, including its deletion flag; the extra byte in the
  // size check is the end mark.
  const size_t start = 32 * 3 + 33, len = 1 + 10 + 8 + 4;
  ASSERT_EQ(dbf.size(), start + 3 * len + 1);
  EXPECT_EQ(dbf.substr(start, len), " Outflow       12.5    ");
  // 123456.789 is cut to the 8 characters of its field, giving 123456.7 where rounding would give
  // 123456.8.
  EXPECT_EQ(dbf.substr(start + len, len), " x         123456.7    ");
  // The repeated 7 sits at the left of the character field and at the right of the numeric one.
  EXPECT_EQ(dbf.substr(start + 2 * len, len), " 7                7q's ");
  EXPECT_EQ(dbf[4], 3);
}

TEST_F(ShapefileTest, ALayerWrittenHereReadsBackWithItsStoredRegionForm) {
  output_of([&] { write_layer(); });
  std::vector<read_object> r;
  output_of([&] { r = read_all(dir_.file("run_check_R.shp")); });
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, "Polygon");
  // The quotes inside the name come back as blanks, and the one at the end is trimmed away. The
  // numbers keep their stored widths of 16 and 8.
  EXPECT_EQ(r[0].record, "\"Zone  one\",               0,      42");
  // Each ring followed by a copy of its second vertex; parts(k) ends ring k.
  ASSERT_EQ(r[0].xy.size(), 11u);
  // With the copies, ring 1 fills places 1 to 5 and its copy 6, ring 2 fills 7 to 10 and its copy
  // 11. Hence 9 stored vertices become 11 and the ring ends are 5 and 10.
  EXPECT_EQ(r[0].xy[5], std::make_pair(0.0, 10.0));
  EXPECT_EQ(r[0].xy[10], std::make_pair(4.0, 2.0));
  EXPECT_EQ(r[0].parts, (std::vector<int32_t>{5, 10}));
  std::vector<read_object> l;
  output_of([&] { l = read_all(dir_.file("run_check_L.shp")); });
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].kind, "Polyline");
  EXPECT_EQ(l[0].xy.size(), 4u);  // both parts, one call each
}

TEST_F(ShapefileTest, LayersMadeByOgr2ogrAreReadWithAndWithoutTheirIndex) {
  if (!gistest::have("ogr2ogr")) GTEST_SKIP() << "ogr2ogr is not on PATH";
  const std::string csv = dir_.file("ns.geojson");
  testutil::write_file(csv, R"({"type":"FeatureCollection","features":[
    {"type":"Feature","properties":{"ID":"ns1","Type":"bd"},"geometry":{"type":"LineString","coordinates":[[0,0],[3,4],[3,8]]}},
    {"type":"Feature","properties":{"ID":"ns2","Type":""},"geometry":{"type":"LineString","coordinates":[[1,1],[2,2]]}}]})");
  const std::string lines = dir_.file("ns.shp");
  ASSERT_EQ(testutil::run("ogr2ogr -f 'ESRI Shapefile' -nlt LINESTRING '" + lines + "' '" + csv + "'"), 0);
  std::vector<read_object> a, b;
  output_of([&] { a = read_all(lines); });
  // Without the index the reader has to walk the .shp record by record; the loop at the end
  // demands the same records and vertices both ways.
  std::remove(dir_.file("ns.shx").c_str());
  const std::string out = output_of([&] { b = read_all(lines); });
  EXPECT_NE(out.find("No .shx file found.  Sequential reading of .shp file being used."), std::string::npos);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].record, "\"ns1\",\"bd\"");
  EXPECT_EQ(a[0].xy, (std::vector<std::pair<double, double>>{{0, 0}, {3, 4}, {3, 8}}));
  // Half-way along the line: 4.5 of 9, nine tenths into the first segment.
  EXPECT_NEAR(a[0].xc, 2.7, 1e-6);
  EXPECT_NEAR(a[0].yc, 3.6, 1e-6);
  // This has to stop the test on a mismatch, because the loop indexes b by the size of a.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].record, b[i].record);
    EXPECT_EQ(a[i].xy, b[i].xy);
  }
}

}  // namespace
