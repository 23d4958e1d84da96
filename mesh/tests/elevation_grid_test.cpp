// Bed levels from TIN files, binary GRD grids and ESRI ASCII or float grids: the file readers,
// their refusals, and the levels the elevation driver gives a small mesh.  The surfaces are planes
// (which linear and bilinear interpolation reproduce), so every expected level is the plane at the
// cell centroid or node; float grids are written by gdal_translate from the ASCII grid.
#include <cstring>
#include <fstream>
#include <limits>

#include "foundation/fortran_io.hpp"
#include "mesh/fvfile_grd.hpp"
#include "mesh/fvfile_tin.hpp"
#include "mesh/tests/mesh_fixture.hpp"

namespace {

using meshtest::MeshTest;
using meshtest::rect;

// 5 by 4 unit squares: cells 1..20 row by row, nodes 1..30.
class RasterElevation : public MeshTest {
 protected:
  // The mesh text is made once per test. Its origin is (0, 0), so cell 1 has its centroid at (0.5,
  // 0.5), cell 7 at (1.5, 1.5) and cell 20 at (4.5, 3.5). The expected levels below depend on this
  // numbering.
  void SetUp() override {
    MeshTest::SetUp();
    const rect r(5, 4, 1.0, 0.0, 0.0, true);
    text = meshtest::make_2dm(r.nodes, r.elems);
  }
  // Build the mesh with SET ZPTS -3 first, then the given entries.
  bool build_with(fvgeo_type::fvmesh& m, std::vector<fvgeo_mod::zfile_input> z) {
    // Entries are applied in list order, so -3 has to come first. A cell or node still at -3 after
    // the build was not reached by the entry under test, which tells "not covered" apart from a
    // wrong level.
    fvgeo_mod::mesh_settings s;
    s.zfile = {{"SETZPTS", "-3", -3.0f, 0}};
    s.zfile.insert(s.zfile.end(), z.begin(), z.end());
    return build(m, text, s);
  }
  // The 2dm text of the mesh, kept as text so that one test can build several independent meshes
  // from it.
  std::string text;
};

// Levels stay well away from the -3 background over the mesh: for example, cell 20's centroid
// (4.5, 3.5) gives 2 + 2.25 - 0.875 = 3.375.
double plane(double x, double y) { return 2.0 + 0.5 * x - 0.25 * y; }

// TIN files --------------------------------------------------------------------------------------

TEST_F(MeshTest, TinFilesAreReadWhateverTheCaseAndOrderOfTheirLists) {
  // The triangles come before the vertices they use. A record ends after three numbers, not at a
  // line end: "1.0 2.0 3.0 4.0" drops its fourth value, while "5 2" takes its level 7 from the
  // next line, and "5.0,6.0," does the same with 8. The TNAM, TCOL and Mat lines add nothing to
  // the lists, and reading stops at ENDT.
  const std::string f = write("a.tin",
                              "tin\nBEGT\nTNAM surface\ntri 2\n1 2 3\n1,3,4\nTCOL 1\nMat 2\n"
                              "Vert 4\n1.0 2.0 3.0 4.0\n5 2\n7\n5.0,6.0,\n8.0\n1 6 9\nENDT\nrubbish after the end\n");
  fv::farray<double, 2> v;
  fv::farray<int32_t, 2> t;
  fvfile_mod::read_tin(f, v, t);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  ASSERT_EQ(v.extent(2), 4);
  ASSERT_EQ(t.extent(2), 2);
  // The arrays are compared in storage order, first index fastest, so the list runs x, y, z of
  // vertex 1, then of vertex 2, and so on.
  const std::vector<double> want = {1, 2, 3, 5, 2, 7, 5, 6, 8, 1, 6, 9};
  EXPECT_EQ(std::vector<double>(v.begin(), v.end()), want);
  EXPECT_EQ(std::vector<int32_t>(t.begin(), t.end()), (std::vector<int32_t>{1, 2, 3, 1, 3, 4}));
}

TEST_F(MeshTest, TinFilesWithBadLinesAreRefusedNamingTheLine) {
  const std::string head = "TIN\nBEGT\nVERT 3\n1 1 0\n2 1 0\n1 2 0\n";
  struct tcase {
    const char* name;
    std::string text;
    // Given without the "read_TIN:" prefix, which the comparison at the end of the loop adds.
    std::string message;
  } const cases[] = {
      {"too few vertices", "VERT 2\n1 1 1\n2 2 2\n", "Not enough vertices in TIN file"},
      {"empty line", "TIN\nBEGT\n\nVERT 3\n", "Unexpected line encountered in file: t.tin, Line 3"},
      {"tab after the keyword", "VERT\t3\n", "Unexpected line encountered in file: t.tin, Line 1"},
      {"unknown keyword", head + "TRI 1\n1 2 3\nEND\n", "Unexpected line encountered in file: t.tin, Line 9"},
      {"vertex at x = 0", "VERT 3\n1 1 0\n0 1 0\n1 2 0\n", "Error in file: t.tin, Line 3"},
      {"empty y", "VERT 3\n1 1 0\n5.0,,2.0\n1 2 0\n", "Error in file: t.tin, Line 3"},
      {"vertex list cut short", "VERT 4\n1 1 0\n2 1 0\n", "Error in file: t.tin, Line 4"},
      {"vertex 0 in a triangle", head + "TRI 1\n1 2 0\n", "triangle index error"},
      {"vertex beyond the list", head + "TRI 1\n1 2 4\nENDT\n", "triangle index error"},
      {"triangles without vertices", "TRI 1\n1 2 3\n", "triangle index error"},
      {"second vertex list", head + "VERT 3\n", "allocate error"},
      {"count not a number", "VERT three\n", "Error reading the VERT count in file: t.tin, Line 1"},
      {"count beyond the file", head + "TRI 1000000000\n1 2 3\n",
       "TRI count 1000000000 is more than the file holds: t.tin, Line 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The error state is global and the whole stack is compared, so what the previous case left
    // has to be cleared first.
    fverror_mod::reset_for_tests();
    fv::farray<double, 2> v;
    fv::farray<int32_t, 2> t;
    // Every case is written under the same name because the expected messages quote t.tin.
    fvfile_mod::read_tin(write("t.tin", c.text), v, t);
    EXPECT_EQ(fverror_mod::errstack(), "read_TIN:" + c.message);
  }
}

TEST_F(RasterElevation, TinLevelsReachTheCoveredCellsOnly) {
  // This local hides the fixture's member of the same name. build_with still takes the mesh from
  // the member, so the TIN text built here never replaces it.
  std::string text = "TIN\nBEGT\nVERT 4\n";
  // The square starts at 0.01 rather than 0 because the reader refuses a vertex at x = 0. The
  // shared edge of the two triangles is the diagonal y = x, so the centroids of cells 1 and 7 lie
  // exactly on it and must still be given a level.
  for (const auto& p : {std::array<double, 2>{0.01, 0.01}, {2, 0.01}, {2, 2}, {0.01, 2}}) {
    text += std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(plane(p[0], p[1])) + "\n";
  }
  const std::string tin = write("s.tin", text + "TRI 2\n1 2 3\n1 3 4\nENDT\n");
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build_with(m, {{"TIN", tin, 0.0f, 0}})) << err();
  for (int32_t c = 1; c <= 20; ++c) {
    const double cx = m.cell.ctrd(1, c), cy = m.cell.ctrd(2, c);
    // Cells 1, 2, 6 and 7 have centroids inside the square. Cell 7, for example, gets 2 + 0.75 -
    // 0.375 = 2.375, and the other sixteen keep the -3 set first.
    const double want = cx < 2 && cy < 2 ? plane(cx, cy) : -3.0;
    EXPECT_NEAR(m.cell.ctrd(3, c), want, 1e-6) << c;
  }
  for (int32_t n = 1; n <= 30; ++n) EXPECT_EQ(m.node.x(3, n), -3.0) << n;  // a TIN sets no node

  // A TIN with no triangles covers nothing.
  fverror_mod::reset_for_tests();
  fvgeo_type::fvmesh e;
  // TRI 0 gets past the file reader; it is the elevation driver that fails the build, because no
  // cell centroid lies in a triangle.
  EXPECT_FALSE(build_with(e, {{"TIN", write("e.tin", "VERT 3\n1 1 1\n2 1 1\n1 2 1\nTRI 0\n"), 0.0f, 0}}));
  EXPECT_EQ(err(), "Specified TIN is not coincident with model mesh.");
}

TEST_F(RasterElevation, ImperialTinsAreScaledToMetres) {
  // The flag is a global rather than a mesh setting, so it must be set before the build starts.
  fvglobal_mod::is_imperial = true;
  const double ft = 1.0 / 0.30480000376701355;  // a TIN in feet over the whole mesh
  // The long sides reach 30 / 0.3048 = 98.4 ft, which is 30 m. Coordinates and levels are both in
  // feet, so scaling just one of them would show up as a missing or a wrong level.
  const std::string tin = write("s.tin", "VERT 3\n-1 -1 10\n" + std::to_string(30 * ft) + " -1 10\n-1 " +
                                             std::to_string(30 * ft) + " 10\nTRI 1\n1 2 3\n");
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build_with(m, {{"TIN", tin, 0.0f, 0}})) << err();
  // All three vertices have level 10, so interpolation adds nothing and exact equality holds. The
  // odd digits are 10 times 0.3048 rounded to single precision and then widened to double.
  EXPECT_EQ(m.cell.ctrd(3, 20), 3.0480000972747803);
}

// Binary GRD grids -------------------------------------------------------------------------------

// A GRD file: header fields at their byte offsets, 992 reserved bytes, the width flag, samples.
std::string grd_bytes(int16_t nx, int16_t ny, double x1, double x2, double y1, double y2, float z1, float z2,
                      const std::vector<uint16_t>& samples, uint8_t flag = 0) {
  // The fields end at byte 53, and 53 + 992 = 1045 is the offset of the width flag. The samples
  // therefore start at byte 1046, the length given here. Bytes that are not written below stay
  // zero.
  std::string b(1046, '\0');
  // The fields are packed without padding, so the counts sit at odd offsets such as 9 and 11.
  // Copying bytes avoids both the padding of a struct and unaligned writes.
  const auto put = [&](size_t at, const void* p, size_t n) { std::memcpy(&b[at], p, n); };
  put(0, "GRD FILE!", 9);
  put(9, &nx, 2);
  put(11, &ny, 2);
  put(13, &x1, 8);
  put(21, &x2, 8);
  put(29, &y1, 8);
  put(37, &y2, 8);
  put(45, &z1, 4);
  put(49, &z2, 4);
  b[1045] = static_cast<char>(flag);
  // Two bytes per sample whatever the flag says, so the 8-bit case differs from a normal file in
  // the flag alone.
  for (uint16_t s : samples) b.append(reinterpret_cast<const char*>(&s), 2);
  return b;
}

// A sample s stands for z1 + (s - 1) * (z2 - z1) / 65536, and 0 means no data. With levels -5 and
// 15, sample 2 gives -5 + 20 / 65536 = -4.99969482421875. The largest sample, 65535, stops short
// of the upper level, at 14.9993896484375.
TEST_F(MeshTest, GrdSamplesAreScaledBetweenTheHeaderLevels) {
  const std::string f = write("g.grd", grd_bytes(4, 2, 0.0, 9.0, 100.0, 104.0, -5.0f, 15.0f,
                                                 {1, 2, 32768, 65535, 0, 1, 1, 1}));
  fvgrid_type::fvgridspecs s;
  fv::farray<float, 2> v;
  fvfile_mod::read_grd(f, s, v);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_EQ(v(1, 1), -5.0f);
  EXPECT_EQ(v(2, 1), -4.99969482421875f);
  EXPECT_EQ(v(3, 1), 4.99969482421875f);
  EXPECT_EQ(v(4, 1), 14.9993896484375f);
  // The fifth sample opens the second row, since the first index of the array runs along a row.
  EXPECT_TRUE(std::isnan(v(1, 2)));
  EXPECT_EQ(s.grid_type, 1);
  // nx and ny count the intervals between samples, not the samples: 4 columns over 0 to 9 make 3
  // intervals of 3, and 2 rows over 100 to 104 make 1 interval of 4.
  EXPECT_EQ(s.nx, 3);
  EXPECT_EQ(s.ny, 1);
  EXPECT_EQ(s.dx, 3.0);
  EXPECT_EQ(s.dy, 4.0);
  EXPECT_EQ(s.x0, 0.0);
  EXPECT_EQ(s.y0, 100.0);
  EXPECT_EQ(s.vertical_coordinate_type, 0);

  // Each case breaks one thing in an otherwise readable 2 by 2 file. A single column is refused
  // because the spacing comes from the number of intervals, which would be zero.
  struct tcase {
    const char* name;
    std::string bytes;
    std::string message;
  } const cases[] = {
      {"8-bit samples", grd_bytes(2, 2, 0, 1, 0, 1, 0, 1, {1, 1, 1, 1}, 1),
       "Data is stored as 8 bit integers, repack as 16 bit"},
      {"samples cut short", grd_bytes(2, 2, 0, 1, 0, 1, 0, 1, {1, 1, 1}), "Unexpected end of file in GRD file: b.grd"},
      {"header cut short", std::string(40, '\0'), "Unexpected end of file in GRD file: b.grd"},
      {"one column", grd_bytes(1, 2, 0, 1, 0, 1, 0, 1, {1, 1}),
       "GRD file b.grd needs at least 2 columns and 2 rows, found 1 by 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fverror_mod::reset_for_tests();
    fvfile_mod::read_grd(write("b.grd", c.bytes), s, v);
    EXPECT_EQ(fverror_mod::errstack(), "read_GRD:" + c.message);
  }
}

// Bilinear weight of a corner at (xc, yc) for a point in an axis-aligned cell of size dx by dy.
double corner_weight(double x, double y, double xc, double yc, double dx, double dy) {
  // Valid for a point inside the cell only, as a distance beyond dx or dy would turn a factor
  // negative. The weight is 1 at the corner itself and 0.25 in the middle of the cell, and the
  // four corner weights add up to 1.
  return (1.0 - std::abs(x - xc) / dx) * (1.0 - std::abs(y - yc) / dy);
}

TEST_F(RasterElevation, GrdLevelsAreBilinearInTheSamplesLeavingNoDataOut) {
  // 9 x 7 samples 0.75 apart from (-0.125, -0.125), no centroid on a sample line; levels step by
  // 1/8 (z2 - z1 = 8192), so 1000 + 8x + 4y is held exactly.
  const int nx = 9, ny = 7;
  // The samples run from -0.125 to 5.875 in x and to 4.375 in y, so each centroid has four samples
  // round it.
  const double d = 0.75, o = -0.125;
  const auto f = [](double x, double y) { return 1000.0 + 8.0 * x + 4.0 * y; };
  // No data at one corner round cell 20's centroid and at all four round cell 11's.
  const auto none = [](int ix, int iy) { return (ix == 6 && iy == 5) || ((ix == 0 || ix == 1) && (iy == 3 || iy == 4)); };
  std::vector<uint16_t> s;
  for (int j = 1; j <= ny; ++j) {  // the first row in the file is the top one
    for (int i = 1; i <= nx; ++i) {
      // Turns the file's top-down row number into an index counted from the bottom: j = 1 becomes
      // iy = 6.
      const int ix = i - 1, iy = ny - j;
      // The inverse of the reader's scaling, with 1 added because sample 0 is kept for no data. At
      // the lower-left sample the level is 998.5, stored as 8 * 998.5 + 1 = 7989 and read back as
      // 7988 / 8 = 998.5.
      s.push_back(none(ix, iy) ? 0 : static_cast<uint16_t>(8.0 * f(o + ix * d, o + iy * d) + 1.0));
    }
  }
  const std::string grd =
      write("p.grd", grd_bytes(nx, ny, o, o + (nx - 1) * d, o, o + (ny - 1) * d, 0.0f, 8192.0f, s));
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build_with(m, {{"GRD", grd, 0.0f, 0}})) << err();
  for (int32_t c = 1; c <= 20; ++c) {
    const double cx = m.cell.ctrd(1, c), cy = m.cell.ctrd(2, c);
    // The lower-left sample of the grid cell holding the centroid. For cell 20 that is floor(4.625
    // / 0.75) = 6 and floor(3.625 / 0.75) = 4.
    const int ix = static_cast<int>(std::floor((cx - o) / d)), iy = static_cast<int>(std::floor((cy - o) / d));
    double sw = 0.0, swf = 0.0;
    for (int a : {ix, ix + 1}) {
      for (int b : {iy, iy + 1}) {
        // A missing corner is left out of both sums, so the division below spreads its weight over
        // the corners that remain.
        if (none(a, b)) continue;
        const double xc = o + a * d, yc = o + b * d, w = corner_weight(cx, cy, xc, yc, d, d);
        sw += w;
        swf += w * f(xc, yc);
      }
    }
    const double want = sw > 0 ? swf / sw : -3.0;  // nothing valid: the earlier level stays
    EXPECT_NEAR(m.cell.ctrd(3, c), want, 1e-3) << "cell " << c;
  }
  EXPECT_EQ(m.cell.ctrd(3, 11), -3.0);
  // The missing corner carried 25/36 of the weight. The other three, 1046.5, 1052.5 and 1055.5
  // with weights 5, 1 and 5, average about 1051.14 where the surface itself is 1050. This shows
  // that the level was really taken without that corner.
  EXPECT_NE(m.cell.ctrd(3, 20), f(4.5, 3.5));
  EXPECT_EQ(m.node.x(3, 1), -3.0);  // node levels are not set by GRD grids
}

// ESRI ASCII and float grids ----------------------------------------------------------------------

std::string asc(const std::string& header, const std::string& values = "1 2 3\n4 5 6\n") { return header + values; }

TEST_F(MeshTest, AsciiGridHeadersGiveTheCellCentres) {
  struct tcase {
    const char* name;
    std::string header;
    // The expected centre of the lower-left cell and the spacing. A corner key is shifted by half
    // a cell, 100 + 5 = 105. An upper-left key names the centre of the top row, so two rows give
    // 215 - 10 = 205. CELLSIZE sets both spacings, so a YDIM counts only when it comes later, and
    // then y0 is 200 + 2.5 = 202.5.
    double x0, y0, dx, dy;
  } const cases[] = {
      {"corner", "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\n", 105, 205, 10, 10},
      {"centre", "NCOLS 3\nNROWS 2\nXLLCENTER 105\nYLLCENTER 205\nCELLSIZE 10\n", 105, 205, 10, 10},
      {"upper left", "NCOLS 3\nNROWS 2\nULXMAP 105\nULYMAP 215\nXDIM 10\nYDIM 10\n", 105, 205, 10, 10},
      {"cellsize then ydim", "NCOLS 3\nNROWS 2\nXLLCORNER 100\nYLLCORNER 200\nCELLSIZE 10\nYDIM 5\n", 105, 202.5, 10, 5},
      {"ydim then cellsize", "NCOLS 3\nNROWS 2\nXLLCORNER 100\nYLLCORNER 200\nYDIM 5\nCELLSIZE 10\n", 105, 205, 10, 10},
      {"later x key wins", "NCOLS 3\nNROWS 2\nXLLCENTER 7\nXLLCORNER 100\nYLLCORNER 200\nCELLSIZE 10\n", 105, 205, 10,
       10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fvgrid_type::fvgridspecs s;
    fv::farray<float, 2> v;
    // The mixed-case file name also checks that the extension is matched whatever its case.
    fvfile_mod::read_grdzpts(write("Input.Asc", asc(c.header + "NODATA_value -9999\n")), s, v);
    ASSERT_FALSE(fverror_mod::errstat) << err();
    EXPECT_EQ(s.x0, c.x0);
    EXPECT_EQ(s.y0, c.y0);
    EXPECT_EQ(s.dx, c.dx);
    EXPECT_EQ(s.dy, c.dy);
    // As for GRD files these are intervals between centres, so 3 columns and 2 rows give 2 and 1.
    EXPECT_EQ(s.nx, 2);
    EXPECT_EQ(s.ny, 1);
    EXPECT_EQ(s.grid_type, 1);
    // Values keep their file order, so the second index counts rows from the top although y0
    // belongs to the bottom row.
    EXPECT_EQ(v(1, 1), 1.0f);
    EXPECT_EQ(v(3, 2), 6.0f);
  }
}

TEST_F(MeshTest, AsciiGridNoDataBecomesMissing) {
  // No NODATA line here, so the first read has to fall back on the default marker.
  const std::string h = "NCOLS 3\nNROWS 2\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 1\n";
  fvgrid_type::fvgridspecs s;
  fv::farray<float, 2> v;
  testing::internal::CaptureStderr();
  // The six values taken are -99999, -9999, 1, 2, 3 and 4. The comma separates like a blank, the
  // empty line is skipped, and 5, 6 and 7 are left over.
  fvfile_mod::read_grdzpts(write("a.asc", asc(h, "-99999.0 -9999 1,2\n\n3 4 5 6 7\n")), s, v);
  // Fetching the text also ends the capture, so it is done before any assertion can leave the test
  // early.
  const std::string e = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_NE(e.find("Could not find header type NODATA_VALUE or NODATA. Set to -99999 as default"), std::string::npos);
  EXPECT_TRUE(std::isnan(v(1, 1)));
  EXPECT_EQ(v(2, 1), -9999.0f);
  EXPECT_EQ(v(3, 2), 4.0f);  // line breaks carry no meaning; values past the last are not read
  // The short key NODATA is accepted too. The two markers now change places: -9999 is missing and
  // -99999 is an ordinary level. The arrays of the first read are reused, so the reader must
  // replace what they hold.
  fvfile_mod::read_grdzpts(write("b.asc", asc(h + "NODATA -9999\n", "-99999 -9999 1 2 3 4\n")), s, v);
  EXPECT_EQ(v(1, 1), -99999.0f);
  EXPECT_TRUE(std::isnan(v(2, 1)));
}

TEST_F(MeshTest, RasterFilesWithBadHeadersOrTooFewValuesAreRefused) {
  const std::string h = "NCOLS 3\nNROWS 2\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 1\nNODATA_VALUE -9\n";
  struct tcase {
    const char* name;
    std::string file, text, message;
  } const cases[] = {
      {"other extension", "a.txt", asc(h), "Unsupported Zpts Grid file format"},
      {"short name", "asc", asc(h), "Unsupported Zpts Grid file format"},
      {"no ncols", "a.asc", asc(h.substr(8)), "file reading error"},
      {"tab after the key", "a.asc", asc("NCOLS\t3\n" + h.substr(8)), "file reading error"},
      {"indented key", "a.asc", asc(" NCOLS 3\n" + h.substr(8)), "file reading error"},
      {"no spacing", "a.asc", asc("NCOLS 3\nNROWS 2\nXLLCORNER 0\nYLLCORNER 0\nDX 1\nDY 1\n"), "file reading error"},
      {"no y", "a.asc", asc("NCOLS 3\nNROWS 2\nXLLCORNER 0\nCELLSIZE 1\n"), "file reading error"},
      {"too few values", "a.asc", asc(h, "1 2 3 4 5\n"), "Grid file a.asc holds 5 of the 6 values NCOLS x NROWS"},
      {"header only", "a.asc", h, "Grid file a.asc holds 0 of the 6 values NCOLS x NROWS"},
      {"a value that is no number", "a.asc", asc(h, "1 2 3\n4 x 6\n"), "Error reading grid value in file: a.asc, Line 8: x"},
      {"huge header", "a.asc", asc("NCOLS 100000\nNROWS 100000\n" + h.substr(16)),
       "Grid file a.asc holds 0 of the 10000000000 values NCOLS x NROWS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fverror_mod::reset_for_tests();
    fvgrid_type::fvgridspecs s;
    fv::farray<float, 2> v;
    // GoogleTest allows one stdout capture at a time, so each pass has to fetch the text before
    // the next one begins.
    testing::internal::CaptureStdout();
    fvfile_mod::read_grdzpts(write(c.file, c.text), s, v);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fverror_mod::errstack(), "read_GRDZPTS:" + c.message);
    // A key followed by a tab is not recognised, so it gives the same message as a missing key.
    // The error stack says just "file reading error"; the name of the key appears on stdout alone.
    if (std::string(c.name) == "no ncols" || std::string(c.name) == "tab after the key") {
      EXPECT_NE(out.find("ERROR: Could not find header type NCOLS in asc/hdr file.\n"), std::string::npos) << out;
    }
    // 10^10 values are announced as 320 GB, that is 32 bytes a value, and the read must still end
    // in an ordinary error.
    if (std::string(c.name) == "huge header") {
      EXPECT_NE(out.find("Allocating    320.0000     GB of temporary memory (RAM) to read grid data...\n"),
                std::string::npos)
          << out;
    }
  }
}

// An ESRI ASCII grid of the plane over the mesh: 11 x 9 cells of 0.5 with centres from
// (-0.25, -0.25) to (4.75, 3.75), one no-data value.
std::string plane_asc(std::string_view origin_lines) {
  // The caller supplies the origin lines so that one grid can be described in two ways: a corner
  // at -0.5 and a centre at -0.25 are the same place, half a cell of 0.5 apart.
  std::string s = "ncols 11\nnrows 9\n" + std::string(origin_lines) + "cellsize 0.5\nNODATA_value -9999\n";
  for (int r = 1; r <= 9; ++r) {
    for (int c = 1; c <= 11; ++c) {
      // Rows are written from the top: r = 1 is y = 3.75 and r = 9 is y = -0.25. The no-data value
      // at r = 2, c = 11 is the centre (4.75, 3.25).
      const double x = -0.25 + 0.5 * (c - 1), y = 3.75 - 0.5 * (r - 1);
      // At these centres the plane is a multiple of 1/16, so the six decimals of to_string lose
      // nothing.
      s += (r == 2 && c == 11) ? "-9999" : std::to_string(plane(x, y));
      s += c < 11 ? " " : "\n";
    }
  }
  return s;
}

TEST_F(RasterElevation, AsciiGridsSetCellAndNodeLevelsWithinTheirCellCentres) {
  const std::string f = write("bed.asc", plane_asc("xllcorner -0.5\nyllcorner -0.5\n"));
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build_with(m, {{"GRDZPTS", f, 0.0f, 0}})) << err();
  for (int32_t c = 1; c <= 20; ++c) {
    const double cx = m.cell.ctrd(1, c), cy = m.cell.ctrd(2, c);
    // (4.5, 3.5) has the no-data centre (4.75, 3.25) among its corners: the other three remain.
    const double want = c == 20 ? (plane(4.25, 3.25) * 0.25 + plane(4.25, 3.75) * 0.25 + plane(4.75, 3.75) * 0.25) / 0.75
                                : plane(cx, cy);
    EXPECT_NEAR(m.cell.ctrd(3, c), want, 1e-5) << "cell " << c;
  }
  for (int32_t n = 1; n <= 30; ++n) {
    // Unlike a binary GRD grid, this kind of entry sets node levels as well. Twenty nodes lie
    // inside the span; the ten on the right and top edges keep -3.
    const double x = m.node.x(1, n), y = m.node.x(2, n);
    // The grid spans the outermost centres only: nodes at x = 5 or y = 4 lie outside it.
    if (x <= 4.75 && y <= 3.75) {
      EXPECT_NEAR(m.node.x(3, n), plane(x, y), 1e-5) << "node " << n;
    } else {
      EXPECT_EQ(m.node.x(3, n), -3.0) << "node " << n;
    }
  }
}

TEST_F(RasterElevation, ImperialRastersAreScaledToMetres) {
  fvglobal_mod::is_imperial = true;
  // One level, 10 ft, on centres 1 ft apart from -10 ft: covers the mesh once in metres.
  std::string s = "NCOLS 30\nNROWS 30\nXLLCENTER -10\nYLLCENTER -10\nCELLSIZE 1\n";
  // The 900 values sit on one line, which is allowed because the reader counts values and not
  // lines.
  for (int k = 0; k < 900; ++k) s += "10 ";
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build_with(m, {{"GRDZPTS", write("ft.asc", s), 0.0f, 0}})) << err();
  EXPECT_EQ(m.cell.ctrd(3, 7), 3.0480000972747803);
  EXPECT_EQ(m.node.x(3, 1), 3.0480000972747803);
}

TEST_F(RasterElevation, FloatGridsWrittenByGdalGiveTheLevelsOfTheirAsciiSource) {
  std::string out;
  // The float grid comes from an outside tool, so the test is skipped rather than failed on a
  // machine without it.
  if (testutil::run("command -v gdal_translate", &out) != 0) GTEST_SKIP() << "gdal_translate not found";
  const std::string src = write("src.asc", plane_asc("xllcenter -0.25\nyllcenter -0.25\n"));
  // The shell command needs full paths, while the build is given bare file names. EHdr output puts
  // a .hdr file beside bed.flt, and the reader needs both.
  ASSERT_EQ(testutil::run("gdal_translate -q -of EHdr -ot Float32 " + dir.file("src.asc") + " " + dir.file("bed.flt"),
                          &out),
            0)
      << out;
  ASSERT_EQ(testutil::run("gdal_translate -q -of AAIGrid " + dir.file("src.asc") + " " + dir.file("gdal.asc"), &out), 0)
      << out;
  fvgeo_type::fvmesh a, b, c;
  ASSERT_TRUE(build_with(a, {{"GRDZPTS", src, 0.0f, 0}})) << err();
  ASSERT_TRUE(build_with(b, {{"GRDZPTS", "bed.flt", 0.0f, 0}})) << err();
  ASSERT_TRUE(build_with(c, {{"GRDZPTS", "gdal.asc", 0.0f, 0}})) << err();
  for (int32_t k = 1; k <= 20; ++k) {
    // Exact equality is fair because multiples of 1/16 of this size are held exactly in Float32 as
    // well as in text.
    EXPECT_EQ(b.cell.ctrd(3, k), a.cell.ctrd(3, k)) << "cell " << k;
    EXPECT_EQ(c.cell.ctrd(3, k), a.cell.ctrd(3, k)) << "cell " << k;
  }
  for (int32_t n = 1; n <= 30; ++n) EXPECT_EQ(b.node.x(3, n), a.node.x(3, n)) << "node " << n;
}

// CELL ELEVATION GRD is given the rasters GIS tools write: each of these reaches the cells with the
// levels READ GRID ZPTS takes from the same raster, and leaves the nodes alone.
TEST_F(RasterElevation, CellElevationGrdReadsTheEsriGridsUsersGiveIt) {
  std::string out;
  // Unlike the test above, a missing gdal_translate drops the two cases that need it and the rest
  // still run.
  const bool gdal = testutil::run("command -v gdal_translate", &out) == 0;
  const std::string body = plane_asc("xllcorner -0.5\nyllcorner -0.5\n");
  const std::string src = write("src.asc", body);
  if (gdal) {
    ASSERT_EQ(testutil::run("gdal_translate -q -of AAIGrid " + dir.file(src) + " " + dir.file("gdal.asc"), &out), 0) << out;
    ASSERT_EQ(testutil::run("gdal_translate -q -of EHdr -ot Float32 " + dir.file(src) + " " + dir.file("bed.flt"), &out), 0)
        << out;
  }
  // one value a line, upper-case keys, CRLF line ends, no NODATA line, centre keys
  std::string one_a_line, crlf;
  // 19 is the length of the NODATA line with its line end, so this is the offset of the first
  // value.
  const size_t values = body.find("NODATA_value -9999\n") + 19;
  one_a_line = body.substr(0, values);
  // Blanks are replaced after the header only, since a key and its value must stay on one line.
  for (const char ch : body.substr(values)) one_a_line += ch == ' ' ? '\n' : ch;
  for (const char ch : body) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  std::string upper = body;
  for (const char* k : {"ncols", "nrows", "xllcorner", "yllcorner", "cellsize", "NODATA_value"}) {
    const std::string key(k);
    const size_t at = upper.find(key);
    // Only the letters of the keys change. The lengths stay the same, so positions found later in
    // the text remain right.
    for (size_t j = 0; j < key.size(); ++j) upper[at + j] = static_cast<char>(std::toupper(upper[at + j]));
  }
  std::string centre = plane_asc("xllcenter -0.25\nyllcenter -0.25\n");
  struct tcase {
    // The last case has the .grd extension of a binary grid but ASCII contents, so the contents
    // have to decide how it is read.
    const char* name;
    std::string file;
    bool needs_gdal;
  } const cases[] = {
      {"GDAL's AAIGrid", "gdal.asc", true},
      {"float grid", "bed.flt", true},
      {"one value a line", write("one.asc", one_a_line), false},
      {"CRLF", write("crlf.ASC", crlf), false},
      {"upper-case keys", write("upper.asc", upper), false},
      {"centre keys, named .grd", write("centre.grd", centre), false},
  };
  // The reference levels come from the other entry kind, so both routes must interpolate alike,
  // including round the no-data centre at cell 20.
  fvgeo_type::fvmesh want;
  ASSERT_TRUE(build_with(want, {{"GRDZPTS", src, 0.0f, 0}})) << err();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_gdal && !gdal) continue;
    fverror_mod::reset_for_tests();
    fvgeo_type::fvmesh m;
    ASSERT_TRUE(build_with(m, {{"GRD", c.file, 0.0f, 0}})) << err();
    for (int32_t k = 1; k <= 20; ++k) EXPECT_NEAR(m.cell.ctrd(3, k), want.cell.ctrd(3, k), 1e-6) << "cell " << k;
    // Node 1 at (0, 0) would be 2.0 had node levels been set, as they are in the reference mesh.
    EXPECT_EQ(m.node.x(3, 1), -3.0);
  }
  // and without a NODATA line the grid is still read (the marker defaults to -99999)
  fverror_mod::reset_for_tests();
  std::string no_nodata = body;
  no_nodata.erase(no_nodata.find("NODATA_value -9999\n"), 19);
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build_with(m, {{"GRD", write("nonodata.asc", no_nodata), 0.0f, 0}})) << err();
  // With the marker line gone, -9999 counts as a real level and spoils cell 20, which has it among
  // its corners. Cell 1 lies far from it and can be compared.
  EXPECT_NEAR(m.cell.ctrd(3, 1), want.cell.ctrd(3, 1), 1e-6);
}

TEST_F(RasterElevation, CellElevationGrdRefusesOtherFormatsByName) {
  // The common tail of each message. The test then appends the file's own name and " bed.asc",
  // which completes a command the user can copy.
  const std::string advice =
      ", a format that is not read: CELL ELEVATION GRD reads binary GRD grids, ESRI ASCII grids (.asc) and float "
      "grids (.flt or .bil beside a .hdr header); convert it, for example with gdal_translate -of AAIGrid ";
  std::string out;
  struct tcase {
    const char* name;
    std::string file, what;
  };
  // A vector, because the GeoTIFF case is added only when it can be made. The NetCDF text is given
  // its length of 8 explicitly, since the zero bytes in it would otherwise end the string early.
  std::vector<tcase> cases = {
      {"CSV of points", write("bed.csv", "X,Y,Z\n0,0,1\n1,0,2\n"),
       "a text file that is not an ESRI ASCII grid (it does not begin with NCOLS)"},
      {"NetCDF", write("bed.nc", std::string("CDF\x01\0\0\0\0", 8) + std::string(2000, '\0')), "a NetCDF file"},
      {"Surfer", write("surfer.grd", "DSAA\n3 2\n0 1\n0 1\n0 1\n1 2 3\n4 5 6\n"), "a Surfer file"},
  };
  if (testutil::run("command -v gdal_translate", &out) == 0) {
    const std::string src = write("src.asc", plane_asc("xllcorner -0.5\nyllcorner -0.5\n"));
    ASSERT_EQ(testutil::run("gdal_translate -q -of GTiff " + dir.file(src) + " " + dir.file("bed.tif"), &out), 0) << out;
    cases.push_back({"GeoTIFF", "bed.tif", "a TIFF (GeoTIFF) file"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fverror_mod::reset_for_tests();
    fvgeo_type::fvmesh m;
    EXPECT_FALSE(build_with(m, {{"GRD", c.file, 0.0f, 0}}));
    // Searched for rather than compared whole, so other text on the stack does not matter.
    EXPECT_NE(fverror_mod::errstack().find("read_GRD:GRD file " + c.file + " is " + c.what + advice + c.file +
                                           " bed.asc"),
              std::string::npos)
        << fverror_mod::errstack();
  }
}

}  // namespace
