// GRID DEFINITION blocks on real control files: generated and file grids (compared as whole
// record dumps), the numbering they share with coupled-wave boundaries, and the line errors.
#include "control/tests/block_fixture.hpp"

namespace {

using ctrltest::at;
using ctrltest::BlockFile;
using ctrltest::dump_of;
using ctrltest::expected;
using ctrltest::times;

// Three blocks cover the two kinds of grid: two generated from numbers in the header and one taken
// from a file.
TEST_F(BlockFile, GridDefinitionBlocksFillTheirRecords) {
  // The header items are x0, y0, angle, nx, ny, dx, dy and an optional grid type. The counts come
  // before the spacings, so "10, 20, 5, 5" means 10 by 20 points spaced 5 apart.
  ASSERT_TRUE(read(times + "Grid Definition == 1000.5, 2000.25, 30, 10, 20, 5, 5, 2\n"
                           "  Grid Definition Label == atm\n"
                           "  Vertical Coordinate Type == sigma\n"
                           "  Cell Gridmap == 0\n"
                           "  Boundary Gridmap == 1\n"
                           "  Suppress Coverage Warnings == 1\n"
                           "End Grid\n"
                           "Grid Definition == 0, 0, 0, 4, 4, 1, 1\n"
                           "  Gridmap Compression == 1\n"
                           "  Suppress Coverage Warning == 0\n"  // any of the three keys sets the same switch
                           "End Grid\n"
                           "Grid Definition File == ocean.nc\n"
                           "  Grid Definition Variables == lon, lat\n"
                           "End Grid\n"))
      << log;
  fvctrl_type::fvctrl w = expected({.ngrid = 3});
  auto& a = w.grid_specs(1);
  a.x0 = 1000.5, a.y0 = 2000.25, a.angle = 30.0, a.nx = 10, a.ny = 20, a.dx = 5.0, a.dy = 5.0;
  // The type is the eighth header item. The second block leaves it out and keeps the default.
  a.grid_type = 2;
  a.label = "ATM";
  a.vertical_coordinate_type = 2;
  a.cell_gridmap = false;
  a.boundary_gridmap = true;
  // This comes from Suppress Coverage Warnings == 1; the block has no Gridmap Compression line. In
  // the second block the two keys disagree, 1 and then 0, and the later one leaves the switch at
  // its default, so nothing is set for it below.
  a.gridmap_compression = true;
  auto& b = w.grid_specs(2);
  b.nx = 4, b.ny = 4, b.dx = 1.0, b.dy = 1.0;
  // Without a label line a grid is named after its own number, here 2, and the file grid after it
  // is 3.
  b.label = "2";
  auto& f = w.grid_specs(3);
  f.label = "3";
  // Type 0 marks a grid read from a file.
  f.grid_type = 0;
  f.file = "ocean.nc";
  // Variable names are stored in capitals, and the unused third place stays empty. The file name
  // keeps its case.
  f.variables = {"LON", "LAT", ""};
  EXPECT_EQ(dump_of(c, "grid_specs("), dump_of(w, "grid_specs("));
  // The compression switch is echoed under the coverage warnings name, whichever key set it.
  for (const char* line : {"GRID DEFINITION == 1000.500,2000.250,30.00000,10,20,5.000000,5.000000,2",
                           "GRID DEFINITION LABEL == ATM", "  GRID VERTICAL COORDINATE TYPE == SIGMA",
                           "CELL GRIDMAP == .FALSE.", "SUPPRESSCOVERAGEWARNINGS == .TRUE.", "END GRID",
                           "GRID DEFINITION FILE == ocean.nc", "GRID DEFINITION VARIABLES ==  LON, LAT"}) {
    EXPECT_TRUE(logged(line)) << line << "\n" << log;
  }
}

TEST_F(BlockFile, GridDefinitionsAndCoupledWaveBoundariesAreNumberedTogether) {
  ctrltest::with_fake_wave fake;
  // Grid blocks and coupled-wave headers alternate, so a separate count for either kind would give
  // different labels from those expected below.
  ASSERT_TRUE(read(times + "Grid Definition == 0, 0, 0, 4, 4, 1, 1\nEnd Grid\n"
                           "BC == WAVE_COUPLED, waves.inp\nEnd BC\n"
                           "Grid Definition File == ocean.nc\nEnd Grid\n"
                           "BC == WAVE_COUPLED, waves.inp\nEnd BC\n"))
      << log;
  // The size is asserted first because the checks after it index up to record 4.
  ASSERT_EQ(c.grid_specs.size(), 4);
  EXPECT_EQ(c.grid_specs(1).label, "1");
  EXPECT_EQ(c.grid_specs(2).label, "grid_2");
  EXPECT_EQ(c.grid_specs(3).label, "3");
  EXPECT_EQ(c.grid_specs(4).label, "grid_4");
  // Boundaries have their own count while their ids carry the grid number: boundary 1 points to
  // grid 2 and boundary 2 to grid 4.
  EXPECT_EQ(c.boundary(1).id, "grid_2");
  EXPECT_EQ(c.boundary(2).id, "grid_4");
  EXPECT_EQ(c.grid_specs(4).grid_type, 2);
  EXPECT_EQ(c.grid_specs(4).nx, 4);
  // Both headers name the same wave file, and the plugin is still asked once for each of them.
  EXPECT_EQ(ctrltest::fake_wave::asked.size(), 2u);
}

TEST_F(BlockFile, BadGridLinesAreReportedWithTheirMessages) {
  // The size limit applies to the product: 100000000 fits a 32-bit integer, but 100000000 *
  // 100000000 = 1e16 does not, so the check cannot be made in 32-bit arithmetic. Zero points and
  // negative spacings are refused at the header with the offending numbers in the message.
  expect_reports({
      {"Grid Definition == 0, 0, 0, 4\nEnd Grid\n", {at("Error reading input grid specs on line", 3)}},
      {"Grid Definition == 0, 0, 0, 4, 4, 1, 1, up\nEnd Grid\n", {at("Error reading grid type on line", 3)}},
      // were "Specified grid is not coincident with model mesh", and "allocate error" for 8e16 bytes
      {"Grid Definition == 0, 0, 0, 0, 4, 1, 1\nEnd Grid\n",
       {at("GRID DEFINITION needs nx and ny of 1 or more and dx and dy greater than 0, not nx = 0, ny = 4, dx = "
           "1.000000, dy = 1.000000, on line", 3)}},
      {"Grid Definition == 0, 0, 0, 4, 4, -5, 1\nEnd Grid\n",
       {at("GRID DEFINITION needs nx and ny of 1 or more and dx and dy greater than 0, not nx = 4, ny = 4, dx = "
           "-5.000000, dy = 1.000000, on line", 3)}},
      {"Grid Definition == 0, 0, 0, 100000000, 100000000, 1, 1\nEnd Grid\n",
       {at("GRID DEFINITION of 100000000 by 100000000 points exceeds the 2147483647 points a grid may have, on line",
           3)}},
      {"Grid Definition File ==\nEnd Grid\n", {at("Expecting grid definition filename on line", 3)}},
      {"Grid Definition File == a.nc\n Grid Definition Label ==\nEnd Grid\n",
       {at("Error reading grid definition label on line", 4)}},
      {"Grid Definition File == a.nc\n Grid Definition Variables == x, y, z, t\nEnd Grid\n",
       {at("Maximum number of grid definition variables is 3 on line", 4)}},
      {"Grid Definition File == a.nc\n Vertical Coordinate Type == up\nEnd Grid\n",
       {at("Unrecognised grid vertical distribution type on line", 4)}},
      {"Grid Definition File == a.nc\n Cell Gridmap == 2\nEnd Grid\n",
       {at("Error reading cell gridmap switch on line", 4)}},
      {"Grid Definition File == a.nc\n Boundary Gridmap == x\nEnd Grid\n",
       {at("Error reading boundary gridmap switch on line", 4)}},
      {"Grid Definition File == a.nc\n Gridmap Compression == 3\nEnd Grid\n",
       {at("Error reading gridmap compression switch on line", 4)}},
      // A grid header inside a grid block is no new grid.
      {"Grid Definition File == a.nc\nGrid Definition File == b.nc\nEnd Grid\n",
       {"Unrecognised Grid flag encountered on line 4 or missing \"END GRID\" block command"}},
  });
  // Values read before a bad one are kept, and the grid type stays generated.
  SetUp();
  // The bad item stands where nx belongs, so x0, y0 and angle have already been stored as 5, 6 and
  // 7 when the reading fails.
  EXPECT_FALSE(read(times + "Grid Definition == 5, 6, 7, x\nEnd Grid\n"));
  EXPECT_EQ(c.grid_specs(1).y0, 6.0);
  EXPECT_EQ(c.grid_specs(1).angle, 7.0);
  EXPECT_EQ(c.grid_specs(1).grid_type, 1);
}

}  // namespace
