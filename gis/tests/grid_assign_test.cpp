// GIS objects carried onto a regular grid: the cell of a point, the cells a line crosses, the
// cells inside a region, at centres or faces.
#include <cmath>

#include "gis/gis_link_mod_grid.hpp"
#include "gis/tests/gis_test_support.hpp"

namespace {

using gistest::GisTest;
namespace gl = gis_link_mod;

class GridAssign : public GisTest {
 protected:
  // 4 rows by 5 columns of unit cells with the origin at (0, 0).
  void SetUp() override {
    GisTest::SetUp();
    grid.nrow = grid.m1 = 4;
    grid.ncol = grid.m2 = 5;
    for (auto* a : {&vc, &vx, &vy}) {
      a->allocate(4, 5);
      a->fill(0.0f);
    }
    code.allocate(4, 5);
    code.fill(0);
    t.value_c = &vc;
    t.value_x = &vx;
    t.value_y = &vy;
    t.code_c = &code;
    t.inside = &inside;
  }
  /// A MapInfo layer with one numeric column, opened for reading.
  int32_t layer(const std::string& objects, const std::string& rows, const char* column = "Z Float") {
    testutil::write_file(dir_.file("in.mif"), std::string("Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n") +
                                                  "CoordSys NonEarth Units \"m\"\nColumns 1\n  " + column +
                                                  "\nData\n\n" + objects);
    testutil::write_file(dir_.file("in.mid"), rows);
    int32_t id = 0;
    output_of([&] {
      id = gl::gisopenlayer(dir_.file("in.mif"), "", "I ", false);
      gl::gisreadheader(id);
    });
    return id;
  }
  std::string assign(int32_t id, const gl::grid_assign_options& o) {
    return output_of([&] {
      gl::gisassigntoravlengrid_tdad(id, obj, grid, o, t, nullptr, result);
      gl::giscloselayer(id);
    });
  }
  gl::ravlen_grid grid;
  gl::grid_targets t;
  gl::gisobject obj;
  gl::grid_assign_result result;
  fv::farray<float, 2> vc, vx, vy;
  fv::farray<int32_t, 2> code;
  fv::farray<int8_t, 2> inside;
};

TEST_F(GridAssign, PointsLinesAndRegionsSetTheCellsTheyFallInCrossAndCover) {
  const int32_t id = layer(
      "Point 2 1\nPoint -0.5 0.5\nPoint -1.5 0.5\nLine 2.2 3.3 7.8 3.3\n"
      "Region 1\n 5\n0.2 1.2\n1.8 1.2\n1.8 2.8\n0.2 2.8\n0.2 1.2\n"
      "Text\n    \"label\"\n    1 1 2 2\n",
      "5\n6\n8\n7\n9\n0\n");
  const std::string out = assign(id, {});
  // Rows j (y) by columns i (x), row 1 first.
  const float expected[4][5] = {{6, 0, 0, 0, 0},   // (-0.5, 0.5) falls into the first column
                                {9, 9, 5, 0, 0},   // (2, 1) on a corner goes up and right
                                {9, 9, 0, 0, 0},   // the region's centres
                                {0, 0, 7, 7, 7}};  // the line to x = 7.8 stops at the last column
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(vc(j, i), expected[j - 1][i - 1]) << "cell (" << j << ", " << i << ")";
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(inside(j, i), (j == 2 || j == 3) && i <= 2 ? 1 : 0) << j << "," << i;
  EXPECT_EQ(result.count, 4);  // the region was the last object carried
  EXPECT_NE(out.find("vertices) assigned a value of 7. to     3 cells"), std::string::npos) << out;
  EXPECT_NE(out.find("vertices /  1 polygons) assigned 9. to     4 cells"), std::string::npos) << out;
  EXPECT_NE(out.find("vertices) assigned a value of 8. to     0 cells"), std::string::npos) << out;
  EXPECT_NE(out.find("WARNING 2073 - Object ignored.  Only Points, Lines, Polylines & Regions used."), std::string::npos)
      << out;
}

TEST_F(GridAssign, IntegerCodesRoundHalvesAwayFromZero) {
  const int32_t id = layer("Point 0.5 0.5\nRegion 1\n 5\n2.1 0.1\n4.9 0.1\n4.9 0.9\n2.1 0.9\n2.1 0.1\n", "-1.5\n2.5\n");
  gl::grid_assign_options o;
  o.integer = true;
  assign(id, o);
  EXPECT_EQ(code(1, 1), -2);
  for (int i = 3; i <= 5; ++i) EXPECT_EQ(code(1, i), 3) << i;
  EXPECT_EQ(code(1, 2), 0);
  EXPECT_EQ(vc(1, 1), 0.0f);
}

TEST_F(GridAssign, AtFacesTwoCellsOfOneLineEachAddHalfToTheirSharedFace) {
  const int32_t id = layer("Line 0.3 0.5 1.7 0.5\n", "4\n");
  gl::grid_assign_options o;
  o.faces = o.add = o.halve = true;
  assign(id, o);
  EXPECT_EQ(vx(1, 1), 4.0f);  // the face between cells (1, 1) and (1, 2)
  EXPECT_EQ(vx(1, 2), 2.0f);
  EXPECT_EQ(vy(1, 1), 2.0f);
  EXPECT_EQ(vy(1, 2), 2.0f);
  EXPECT_EQ(vc(1, 1), 0.0f);
  EXPECT_EQ(result.count, 5);  // the faces left of and below the grid are not there
}

TEST_F(GridAssign, ARegionInCentresAndFacesModeSetsEachPositionItHolds) {
  // The region holds the centre (0.5, 0.5) and the x face (1, 0.5) of cell (1, 1), no y face.
  const int32_t id = layer("Region 1\n 5\n0.2 0.2\n1.2 0.2\n1.2 0.8\n0.2 0.8\n0.2 0.2\n", "6\n");
  gl::grid_assign_options o;
  o.centres_and_faces = true;
  const std::string out = assign(id, o);
  for (int j = 1; j <= 4; ++j) {
    for (int i = 1; i <= 5; ++i) {
      const bool first = j == 1 && i == 1;
      EXPECT_EQ(vc(j, i), first ? 6.0f : 0.0f) << j << "," << i;
      EXPECT_EQ(vx(j, i), first ? 6.0f : 0.0f) << j << "," << i;
      EXPECT_EQ(vy(j, i), 0.0f) << j << "," << i;
    }
  }
  EXPECT_EQ(result.count, 2);
  EXPECT_NE(out.find("assigned 6. to     2 points"), std::string::npos) << out;
}

TEST_F(GridAssign, ARotatedGridTakesAGivenPointNorthOfItsOriginOntoItsXAxis) {
  grid.angle = static_cast<float>(3.141592653589793 / 2.0);
  obj.ispoint = true;
  obj.kindname = "POINT";
  const double x[1] = {0.0}, y[1] = {2.5};
  const gl::given_object p{x, y, 3.0f};
  gl::grid_assign_options o;
  o.layer = false;
  output_of([&] { gl::gisassigntoravlengrid_tdad(0, obj, grid, o, t, &p, result); });
  EXPECT_EQ(vc(1, 3), 3.0f);
  EXPECT_EQ(result.count, 1);
}

TEST_F(GridAssign, ARecordWhoseFirstValueIsNotANumberEndsTheRun) {
  const int32_t id = layer("Point 0.5 0.5\n", "\"deep\"\n", "Name Char(10)");
  EXPECT_EXIT(
      {
        gistest::stdout_to_stderr();
        gl::grid_assign_result r;
        gl::gisassigntoravlengrid_tdad(id, obj, grid, {}, t, nullptr, r);
      },
      [](int) { return true; }, "ERROR 2148 - Reading attribute data from data line below\\..*Data Line = \"deep\"");
}

}  // namespace
