// Bed levels from elevation inputs, bed-level limits, spatial check files and material polygons.
#include "foundation/fortran_io.hpp"
#include "mesh/tests/mesh_fixture.hpp"

namespace {

using meshtest::MeshTest;
using meshtest::rect;

// Tests that need particular cells use this fixture. The file check at a known centroid and width
// uses the plain MeshTest with its own single cell.
class Elevation : public MeshTest {
 protected:
  // 5 by 4 unit squares, cell ids 1..20.
  void SetUp() override {
    MeshTest::SetUp();
    const rect r(5, 4, 1.0, 0.0, 0.0, true);
    text = meshtest::make_2dm(r.nodes, r.elems);
  }
  std::string text;
};

TEST_F(Elevation, LaterInputsOverrideEarlierOnesWhereTheySetAValue) {
  // Covers three rules at once: entries apply in order, columns are found by name (Z stands before
  // ID here), and an id is cut to a whole number, so 17.9 means cell 17. The entry of unknown kind
  // neither fails the build nor adds a warning.
  fvgeo_mod::mesh_settings s;
  s.zfile = {{"SETZPTS", "-3", -3.0f, 0},
             {"CELL_ID", write("z.csv", "Z,ID\n12.3456789,17.9\n4,2\n5,2\n1,99\n"), 0.0f, 0},
             {"UNKNOWNKIND", "x", 0.0f, 0}};
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build(m, text, s)) << err();
  // 12.3456789 passes through single precision, hence the changed digits after the seventh.
  EXPECT_EQ(m.cell.ctrd(3, 17), 12.34567928314209);
  EXPECT_EQ(m.cell.ctrd(3, 2), 5.0);  // the last row of an id wins
  EXPECT_EQ(m.cell.ctrd(3, 1), -3.0);
  EXPECT_EQ(m.node.x(3, 7), -3.0);
  EXPECT_EQ(fverror_mod::nwarn.load(), 2);  // small coordinates, and cell id 99
}

TEST_F(Elevation, CellIdLevelsInFeetBecomeMetres) {
  fvglobal_mod::is_imperial = true;
  fvgeo_mod::mesh_settings s;
  s.zfile = {{"CELL_ID", write("z.csv", "ID,Z\n3,10\n"), 0.0f, 0}};
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build(m, text, s)) << err();
  // 10 ft times 0.3048, rounded to single precision.
  EXPECT_EQ(m.cell.ctrd(3, 3), 3.0480000972747803);
}

TEST_F(Elevation, MissingCellIdColumnIsTheCsvReadersError) {
  fvgeo_mod::mesh_settings s;
  // ZB begins with Z but must not be taken for it: column names have to match in full.
  s.zfile = {{"CELL_ID", write("z.csv", "ID,ZB\n3,10\n"), 0.0f, 0}};
  fvgeo_type::fvmesh m;
  EXPECT_FALSE(build(m, text, s));
  EXPECT_EQ(err(), "Z column not found in csv file z.csv (columns found: ID, ZB)");
}

TEST_F(Elevation, BedLevelsAreLimitedGloballyThenByMaterial) {
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build(m, text)) << err();
  // Levels and the material are written straight into the built mesh, so the limits are tested
  // apart from any input file.
  m.cell.mat(1, 3) = 3;
  m.cell.ctrd(3, 1) = -30.0;
  m.cell.ctrd(3, 2) = 8.0;
  m.cell.ctrd(3, 3) = -30.0;
  m.cell.ctrd(3, 4) = -9999.5;
  m.cell.ctrd(3, 5) = 9999.0;
  fvgeo_mod::mesh_settings s;
  // The build may already have warned, so warnings are counted from here.
  const int32_t w0 = fverror_mod::nwarn.load();
  // No limits are set yet, so this call may only warn about the level outside the range, not
  // change it.
  fvgeo_mod::fvmesh_limit_elev(m, s);
  EXPECT_EQ(m.cell.ctrd(3, 4), -9999.5);
  EXPECT_EQ(fverror_mod::nwarn.load(), w0 + 1);  // -9999.5 only; 9999 is within range
  s.global_zb_min = -20.0f;
  s.global_zb_max = 5.0f;
  fvgeo_mod::material_limits mat;
  mat.ids[0] = 3;
  mat.zb_min = -10.0f;
  mat.zb_max = 0.0f;
  s.materials = {mat};
  fvgeo_mod::fvmesh_limit_elev(m, s);
  EXPECT_EQ(m.cell.ctrd(3, 1), -20.0);
  EXPECT_EQ(m.cell.ctrd(3, 2), 5.0);
  // The material's lower limit of -10 is above the global -20, so -30 ends at -10 in cell 3 but at
  // -20 in cell 1.
  EXPECT_EQ(m.cell.ctrd(3, 3), -10.0);
}

TEST_F(MeshTest, SpatialCheckFilesHoldFixedWidthRows) {
  // One 25 by 10 cell with its centroid at (305.125, 612.5), a nodestring along its base.
  const std::vector<meshtest::node> nodes = {
      {1, 292.625, 607.5, 0}, {2, 317.625, 607.5, 0}, {3, 317.625, 617.5, 0}, {4, 292.625, 617.5, 0}};
  fvgeo_mod::mesh_settings s;
  s.echo_spatial = true;
  s.zfile = {{"SETZPTS", "-12.5", -12.5f, 0}};
  // Must be set before the build, because the heading of the check files quotes it.
  fvglobal_mod::execution_timestamp = "15/12/2024 04:40:00";
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build(m, meshtest::make_2dm(nodes, {{1, {1, 2, 3, 4}}}, "NS 1 -2 9\n"), s)) << err();
  const std::string head = "FVC file = run.fvc, Simulation Execution: 15/12/2024 04:40:00\n";
  // Rows begin with a comma because the first column of the heading holds a title and has no
  // value. The level is the -12.5 of the SETZPTS entry.
  const std::string xy = ", 0.30512500000000E+03, 0.61250000000000E+03, -0.1250000E+02,";
  EXPECT_EQ(testutil::read_file(dir.file("run_geo.csv")),
            head + "Cell Coordinates and properties applied to model,X,Y,ZB,MATID,Area,ID\n" + xy +
                "           1,  0.2500000E+03,           1\n");
  // For a level set by a command the file name column holds the command's own text.
  EXPECT_EQ(testutil::read_file(dir.file("run_geo_cellupdates.csv")),
            head + "Cell updates from cell elevation files,X,Y,ZB,ID,File name\n" + xy + "           1,-12.5\n");
  // In the NS line the negative node number ends the string and 9 is its id. The nodes are 317.625
  // - 292.625 = 25 apart, which gives the lengths.
  const std::string ns = testutil::read_file(dir.file("run_geo_nodestring.csv"));
  EXPECT_NE(ns.find(", 0.29262500000000E+03, 0.60750000000000E+03, -0.1250000E+02,  0.0000000E+00,  0.2500000E+02,"
                    "           1,           0,9,           1\n"),
            std::string::npos)
      << ns;
  EXPECT_NE(ns.find("  0.2500000E+02,  0.2500000E+02,,,9,           1\n"), std::string::npos) << ns;
}

TEST_F(Elevation, MaterialPolygonsSetEveryMaterialGroupLastPolygonWinning) {
  // Polygon 3 covers the left three columns, polygon 9 the middle row band; ids interleaved.
  const std::string csv =
      "X,Y,ID\n0,0,3\n2,1.5,9.0\n3,0,3\n6,1.5,9\n3,4,3\n6,2.5,9\n0,4,3\n2,2.5,9\n0,0,0\n";
  // Polygon 9 spans y from 1.5 to 2.5, so the centroid of cell 13 lies right on its upper edge and
  // still counts as inside.
  fvgeo_mod::mesh_settings s;
  s.material_polygon = true;
  s.material_polygon_file = write("mat.csv", csv);
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build(m, text, s)) << err();
  EXPECT_EQ(m.cell.mat(1, 1), 3);   // (0.5, 0.5)
  EXPECT_EQ(m.cell.mat(1, 4), 1);   // (3.5, 0.5): in neither
  EXPECT_EQ(m.cell.mat(1, 13), 9);  // (2.5, 2.5) is in both: 9 comes later
  EXPECT_EQ(m.cell.mat(1, 11), 3);  // (0.5, 2.5): outside the band

  // The same polygons again, now with one of their materials declared inactive: the build must
  // fail rather than accept the combination.
  s.inactive_materials = {9};
  fverror_mod::reset_for_tests();
  fvgeo_type::fvmesh m2;
  EXPECT_FALSE(build(m2, text, s));
  EXPECT_EQ(err(), "Inactive material block specification, ID 9 is not supported with external material layers.");
}

}  // namespace
