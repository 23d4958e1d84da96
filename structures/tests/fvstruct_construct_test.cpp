// Structure construction from STRUCTURE blocks: the parts of nodestring and zone structures, the
// messages that refuse bad blocks, the geometry echo, the structure log; and the vertical helpers
// of the side flow properties.
#include <cmath>

#include "structures/tests/struct_fixture.hpp"

namespace {

using structtest::StructTest;
using namespace fvstruct_type;

// Shared mesh for the construction tests. Each test adds its own blocks after grid() and then
// calls construct(), so a test that changes the mesh or the nodestrings here also changes the cell
// numbers, levels and counts expected below.
class Construct : public StructTest {
 protected:
  // A 4 x 2 grid of 10 m squares; nodestring 1 runs north across the middle, nodestring 2 along a
  // diagonal that is no mesh edge.
  bool grid() {
    // The bed drops 0.1 m per metre eastwards, so a cell's level gives away its column: the
    // centroids at x = 5, 15, 25 and 35 have beds of -0.5, -1.5, -2.5 and -3.5 m.
    return build(4, 2, 10.0, [](double x, double) { return static_cast<float>(-0.1 * x); }, [&] {
      return ns_column(2, "1") + ns_line({{0, 0}, {1, 1}}, "2");
    });
  }
};

// Both sides must list the same faces in the same order with the same signs; only the cell
// differs. Code that pairs side 1 and side 2 by index j depends on this.
TEST_F(Construct, ANodestringStructureHasTwoSidesOfTheSameFacesWithOppositeCells) {
  ASSERT_TRUE(grid());
  auto& b = block("NODESTRING", "1");
  // Given in hours and held in seconds: 0.5 becomes the 1800 checked below.
  b.update_dt = 0.5f;
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  const fvstruct& s = list(1);
  EXPECT_EQ(s.loc_type, LOC_NODESTRING);
  EXPECT_EQ(s.dt, 1800.0);
  EXPECT_EQ(s.ext_update, 1);  // NLSWE updates in the external loop unless told not to
  ASSERT_EQ(s.ns(1).nfaces, 2);
  for (int32_t j = 1; j <= 2; ++j) {
    EXPECT_EQ(s.ns(1).faces(j), s.ns(2).faces(j));
    EXPECT_EQ(s.ns(1).fsign(j), s.ns(2).fsign(j));
    // Side A is west of the nodestring walked northwards.
    EXPECT_LT(cell.ctrd(1, s.ns(1).cell(j)), 20.0);
    EXPECT_GT(cell.ctrd(1, s.ns(2).cell(j)), 20.0);
  }
  // The normal points from side A to side B, here due east, and the length is the sum of two 10 m
  // faces.
  EXPECT_NEAR(s.ns(1).normal[0], 1.0f, 1e-6f);
  EXPECT_EQ(s.ns(1).length, 20.0f);
  EXPECT_EQ(s.flux->nA, 2);
}

// Each row builds one faulty block on a fresh grid, and construct() must return false with exactly
// the message listed, blanks included.
TEST_F(Construct, BadBlocksAreRefusedWithTheirMessage) {
  struct row {
    std::function<void(Construct&)> make;
    std::string message;
  };
  // A row supplies whatever the checks ahead of its own need, so that its message is the first one
  // reached. Changing the order of the checks in the construction can therefore change which
  // message a row gets.
  const row rows[] = {
      {[](Construct& t) { t.block("NODESTRING", "9"); }, "Unexpected structure nodestring id, 9."},
      {[](Construct& t) { t.block("NODESTRING", "2"); },
       "Nodestring 2, segment 1 does not correspond to any model face."},
      {[](Construct& t) { t.block("CELL", "x"); }, "Unable to read cell id"},
      {[](Construct& t) { t.block("CELL", "99"); }, "Structure cell id 99 is not a cell of the mesh."},
      {[](Construct& t) { t.block("TUNNEL", "1"); }, "Unrecognised structure type"},
      {[](Construct& t) { t.block("NODESTRING", "1").flux_function = "WEIR"; },
       "Weir elevation property has not been set"},
      {[](Construct& t) {
         auto& b = t.block("LINKEDZONES", "a", "b");
         b.flux_function = "WEIR";
       },
       "Structure max open width MUST be defined for linked zone structure type."},
      {[](Construct& t) {
         // With the opening width given, the previous row's message no longer applies and the
         // missing orientation is the next one reported.
         auto& b = t.block("LINKEDZONES", "a", "b");
         b.flux_function = "WEIR";
         b.max_open_width = 5.0f;
       },
       "Zone inlet/outlet orientation must be set for linked zone structure type."},
      {[](Construct& t) { t.block("LINKEDNODESTRINGS", "1", "1").flux_function = "WALL"; },
       "Wall flux function is not applicable to linked nodestring or linked zone structures."},
      {[](Construct& t) {
         t.block("NODESTRING", "1");
         t.control("TIMESERIES", "");
       },
       "Structure control parameter must be specified."},
      {[](Construct& t) {
         t.block("NODESTRING", "1");
         t.control("TIMESERIES", "OPENING");
       },
       "Structure control parameter is not recognised: OPENING"},
      {[](Construct& t) {
         t.block("NODESTRING", "1");
         t.control("FULLY_OPEN", "FRACTION_OPEN");
       },
       "Unrecognised structural control specification"},
      {[](Construct& t) {
         // The control itself is complete, with a known parameter and a readable table; it is
         // refused because the block names no flux function.
         t.block("CELL", "1");
         t.control("TIMESERIES", "FRACTION_OPEN").control_file = "fo.csv";
       },
       "Control 1 of structure 1 sets FRACTION_OPEN, but the structure has no flux function for it to act "
       "on."},
      {[](Construct& t) {
         t.block("NODESTRING", "1");
         auto& c = t.control("TRIGGER", "FRACTION_OPEN");
         c.control_file = "fo.csv";
       },
       "A valid trigger value must be specified."},
      {[](Construct& t) {
         t.block("NODESTRING", "1");
         // The parameter is given in lower case, but the message shows it in upper case and padded
         // with blanks.
         auto& c = t.control("SAMPLE", "FRACTION_OPEN");
         c.sample_parameter = "sed_2";
       },
       "SED_2                          not included in simulation."},
      {[](Construct& t) {
         t.block("NODESTRING", "1");
         auto& c = t.control("SAMPLE", "FRACTION_OPEN");
         c.sample_parameter = "WL";
         // The mesh covers 40 m by 20 m, so this point lies in no cell.
         c.sample_point = {500.0, 500.0};
       },
       "Sample point for structure  is outside model domain."},
      {[](Construct& t) {
         t.block("NODESTRING", "1");
         auto& c = t.control("SAMPLE", "FRACTION_OPEN");
         c.sample_parameter = "WL";
         // This point lies in the first cell, which leaves the missing sampling interval as the
         // only fault.
         c.sample_point = {5.0, 5.0};
       },
       "Sampling time has not been set for structure control"},
      {[](Construct& t) { t.block("NODESTRING", "1").volume_limit_file = "vl.csv"; },
       "TIME column must be monotonically increasing"},
  };
  for (const row& r : rows) {
    // The error text, structures, blocks and mesh outlive a row, so all are cleared; otherwise a
    // bad block or message from one row would decide the result of the next.
    fverror_mod::reset_for_tests();
    fvstruct_mod::fvstruct_destruct(list);
    blocks_.clear();
    mesh = {};
    ASSERT_TRUE(grid());
    file("fo.csv", "TIME,FRACTION_OPEN\n0,1\n");
    // The times run from 1 back to 0 on purpose, for the volume limit row; the other rows do not
    // name this file.
    file("vl.csv", "TIME,VOLUME\n1,10\n0,20\n");
    r.make(*this);
    EXPECT_FALSE(construct()) << r.message;
    EXPECT_EQ(fverror_mod::errstr(), r.message);
  }
}

TEST_F(Construct, AZoneFromAPolygonFileHoldsTheCellsWhoseCentroidsLieInside) {
  ASSERT_TRUE(grid());
  // The vertices of polygon a are interrupted by a row for b, which must be skipped, and the block
  // asks for "A", so ids match regardless of case. The square reaches x = 21, beyond the edge of
  // the third column, but the centroids there are at 25, leaving two columns of two cells.
  file("zones.csv", "X,Y,ID\n0,0,a\n21,0,a\n100,100,b\n21,21,a\n0,21,a\n");
  auto& b = block("ZONE", "A");
  b.polygon_file = "zones.csv";
  b.bed_adjust = "DZB";
  b.properties[0] = 0.5f;
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  const fvstruct& s = list(1);
  EXPECT_EQ(s.loc_type, LOC_ZB_ADJUST);
  ASSERT_EQ(s.zn(1).ncells, 4);
  // This compares against the cells' own levels plus 0.5, so it also shows that construction alone
  // leaves the mesh bed unchanged.
  for (int32_t j = 1; j <= 4; ++j) EXPECT_FLOAT_EQ(s.adjust_zb->zb1(j), cell.Zb(s.zn(1).cells(j)) + 0.5f);
  // Once the structure has been updated the cells take the imposed levels.
  update();
  EXPECT_TRUE(fvcell_mod::fvcell_struct_update_bathy(cell, list));
  EXPECT_FLOAT_EQ(cell.Zb(s.zn(1).cells(1)), s.adjust_zb->zb1(1));
}

TEST_F(Construct, TheGeometryEchoListsBothSidesAndTheLogStartsWithItsHeader) {
  ASSERT_TRUE(grid());
  ctrl.echo_geometry_csv = true;
  ctrl.structure_logging = true;
  block("NODESTRING", "1");
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  const std::string echo = testutil::read_file(dir.file("run_geo_struct.csv"));
  EXPECT_EQ(echo.rfind("FVC file = run.fvc, Simulation Execution:", 0), 0u) << echo;
  EXPECT_NE(echo.find("\nNodestring Structure,struct_ID,location,ns_ID,cell_ID,cell_X,cell_Y,cell_Zb\n"),
            std::string::npos);
  // The first face's side A row: cell 2 has its centroid at (15, 5), where the bed is -0.1 * 15 =
  // -1.5 m.
  EXPECT_NE(echo.find(",           1,upstream,1,           2, 0.15000000000000E+02, 0.50000000000000E+01, "
                      "-0.1500000E+01\n"),
            std::string::npos)
      << echo;
  // One title line, one line of column names, and a row for each of two faces on two sides: 1 + 1
  // + 4 = 6.
  EXPECT_EQ(std::count(echo.begin(), echo.end(), '\n'), 6);
  // The log is read after the structures are destroyed. No update has run, so it holds the header
  // alone.
  fvstruct_mod::fvstruct_destruct(list);
  EXPECT_EQ(testutil::read_file(dir.file("run.slf")), "Time,Operation,Name,Value,Target,Fraction_Open\n");
}

TEST_F(Construct, ImperialLengthsLevelsAndVolumesBecomeMetric) {
  ASSERT_TRUE(grid());
  fvglobal_mod::is_imperial = true;
  file("vl.csv", "TIME,VOLUME\n0,100\n");
  auto& b = block("NODESTRING", "1");
  b.flux_function = "WEIR";
  b.properties[0] = 10.0f;  // crest [ft]
  b.properties[1] = 3.0f;   // coefficient: as given
  b.properties[6] = 10.0f;  // crest length [ft]
  b.volume_limit_file = "vl.csv";
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  // Block properties count from 0 and these values from 1, so properties[6] is v(7). Lengths scale
  // by 0.3048, so 10 ft gives 3.048 m, and the volume by 0.3048 cubed, so 100 cubic feet give
  // 2.8316848 m3.
  const auto& v = list(1).prop(1).val;
  EXPECT_EQ(v(1), 3.048f);
  EXPECT_EQ(v(2), 3.0f);
  EXPECT_EQ(v(7), 3.048f);
  EXPECT_EQ(list(1).vollim->vlim, 2.8316848f);
  // The flag is global and would otherwise convert the input of later tests.
  fvglobal_mod::is_imperial = false;
}

TEST(VerticalHelpers, AveragesOverARangeOrByLayersAndNaNWhenTheRangeMissesTheColumn) {
  fvglobal_mod::hdry = 1.0e-5f;
  // Layers run from the surface down: 5 m of water with the surface at 0, so the third layer spans
  // depths 2 to 5.
  const std::array<float, 3> dz = {1.0f, 1.0f, 3.0f}, v = {1.0f, 2.0f, 10.0f};
  auto avg = [&](int32_t method, float lo, float hi) {
    return fvstruct_mod::vertav_profile(v, method, {lo, hi}, false, 0.0f, 5.0f, dz);
  };
  EXPECT_FLOAT_EQ(avg(1, 0.0f, 2.0f), 1.5f);         // depth 0 to 2: the two top layers
  EXPECT_TRUE(std::isnan(avg(1, 10.0f, 20.0f)));     // below the bed
  // One metre of the second layer and one of the third: (2 + 10) / 2 = 6.
  EXPECT_FLOAT_EQ(avg(3, -3.0f, -1.0f), 6.0f);       // elevations -3 to -1: depths 1 to 3
  EXPECT_FLOAT_EQ(avg(2, 0.0f, 1.0f), 10.0f);        // the bottom metre
  // Half of 5 m is 2.5 m, so (1 * 1 + 1 * 2 + 0.5 * 10) / 2.5 = 3.2.
  EXPECT_FLOAT_EQ(avg(4, 0.5f, 1.0f), 3.2f);         // the upper half: 1, 1 and 0.5 m of the layers
  // This method counts layers from the bed, so layer 1 is the last entry of the arrays.
  EXPECT_FLOAT_EQ(avg(6, 1.0f, 1.0f), 10.0f);        // bottom layer
  const std::array<float, 1> one = {4.0f};
  // A single value is returned as it is, even for the range that gave NaN above.
  EXPECT_EQ(fvstruct_mod::vertav_profile(one, 1, {10.0f, 20.0f}, false, 0.0f, 5.0f, dz), 4.0f);
  EXPECT_EQ(fvstruct_mod::calculate_vertical_cell(0.5f, 1, 0.0f, dz), 1);
  // With 0 as the second argument the position is an elevation; with 1 it is a depth. Elevation -3
  // is 3 m down, in the third layer.
  EXPECT_EQ(fvstruct_mod::calculate_vertical_cell(-3.0f, 0, 0.0f, dz), 3);
  // Depth 1 is shared by layers 1 and 2, and the upper one is chosen.
  EXPECT_EQ(fvstruct_mod::calculate_vertical_cell(1.0f, 1, 0.0f, dz), 1);  // on a boundary
  // A column without thickness has no layer to choose, and the result is 0.
  EXPECT_EQ(fvstruct_mod::calculate_vertical_cell(0.5f, 1, 0.0f, std::array<float, 1>{0.0f}), 0);
}

TEST(VerticalHelpers, ProfileWeightsAverageTheTableOverEachLayerAndFallBackToThickness) {
  fvglobal_mod::hdry = 1.0e-5f;
  fvstruct_vdistr d;
  d.zcoord = 2;  // sigma: weight 1 in the upper half of the column, 0 below
  d.z.allocate(4);
  d.w.allocate(4);
  // The repeated 0.5 makes a step in the table: the weight jumps from 0 to 1 there instead of
  // ramping.
  const float z[] = {0.0f, 0.5f, 0.5f, 1.0f}, w[] = {0.0f, 0.0f, 1.0f, 1.0f};
  for (int32_t k = 1; k <= 4; ++k) {
    d.z(k) = z[k - 1];
    d.w(k) = w[k - 1];
  }
  std::array<float, 2> out{};
  // Two equal layers split the column at sigma 0.5, so the top layer, out[0], takes all the
  // weight.
  fvstruct_mod::calculate_profile_weights(out, d, 0.0f, std::array<float, 2>{1.0f, 1.0f});
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[1], 0.0f);
  d.w.fill(0.0f);  // a profile of zeros: by thickness
  // A zero total cannot be normalised, so the shares come from thickness: 1 / 4 and 3 / 4.
  fvstruct_mod::calculate_profile_weights(out, d, 0.0f, std::array<float, 2>{1.0f, 3.0f});
  EXPECT_FLOAT_EQ(out[0], 0.25f);
  EXPECT_FLOAT_EQ(out[1], 0.75f);
}

}  // namespace
