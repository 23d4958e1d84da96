// Runs with raster bed levels and grid definitions: the bed a run writes out is the plane the
// ESRI ASCII grid holds, sampled at the cell centroids; a grid definition is mapped onto the mesh
// during domain construction, and one that misses the mesh stops the run.
#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

double bed(double x, double y) { return -3.0 + 0.01 * (x - 1000.0) + 0.02 * (y - 2000.0); }

// Centres every 5 m from (997.5, 1997.5): the basin (1000..1060, 2000..2040) lies inside them.
std::string bed_asc() {
  std::ostringstream s;
  s.precision(10);
  s << "ncols 14\nnrows 10\nxllcorner 995\nyllcorner 1995\ncellsize 5\nNODATA_value -9999\n";
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 14; ++c) s << bed(997.5 + 5.0 * c, 2042.5 - 5.0 * r) << (c < 13 ? " " : "\n");
  }
  return s.str();
}

std::string grid_block(double x0) {
  std::ostringstream s;
  s << "GRID DEFINITION == " << x0 << ", 1990.0, 0.0, 10, 8, 10.0, 10.0, 2\nGRID DEFINITION LABEL == met\nEND GRID\n";
  return s.str();
}

TEST(GridInputs, ARunTakesItsBedFromAnAsciiGridAndMapsItsGridDefinition) {
  model m;
  basin b;
  m.write("mesh.2dm", b.text());
  m.write("bed.asc", bed_asc());
  m.write("run.fvc", e2e::control("READ GRID ZPTS == bed.asc\n" + grid_block(990.0) +
                                  "INITIAL WATER LEVEL == 0.5\nOUTPUT == NETCDF\nOUTPUT PARAMETERS == H, ZB\n"
                                  "OUTPUT INTERVAL == 60\nEND OUTPUT\n",
                                  60.0 / 3600.0));
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto lines = e2e::lines_of(r.out);
  const int at = e2e::find_line(lines, "Constructing gridmap object/s...");
  ASSERT_GE(at, 0) << r.out;
  EXPECT_GE(e2e::find_line(lines, "    Constructing grid to mesh-cells map", at), 0) << r.out;
  EXPECT_GE(e2e::find_line(lines, "OK", at), 0) << r.out;
  EXPECT_GE(e2e::find_line(lines, "Cell elevation file/command 1 is OK."), 0) << r.out;

  const e2e::nc_data zb = e2e::nc_read(m.file("run.nc"), "ZB");
  const auto cells = b.cells();
  ASSERT_EQ(zb.n, cells.size());
  for (size_t k = 0; k < cells.size(); ++k) {
    EXPECT_NEAR(zb.at(0, k), bed(cells[k].x, cells[k].y), 1e-5) << "cell " << k + 1;
  }
}

// The river model's bed as a user makes it: GDAL writes the ESRI ASCII grid (and the GeoTIFF it
// came from, which is refused with the way to convert it).
TEST(GridInputs, CellElevationGrdTakesTheAsciiGridGdalWritesAndRefusesItsGeoTiff) {
  std::string out;
  if (e2e::shell("command -v gdal_translate", &out) != 0) GTEST_SKIP() << "gdal_translate not found";
  model m;
  basin b;
  m.write("mesh.2dm", b.text());
  m.write("src.asc", bed_asc());
  ASSERT_EQ(e2e::shell("cd '" + m.dir() + "' && gdal_translate -q -of GTiff src.asc bed.tif && gdal_translate -q -of AAIGrid bed.tif bed.asc", &out), 0) << out;
  const auto control = [](const std::string& file) {
    return e2e::control("CELL ELEVATION GRD == " + file +
                            "\nINITIAL WATER LEVEL == 0.5\nOUTPUT == NETCDF\nOUTPUT PARAMETERS == ZB\n"
                            "OUTPUT INTERVAL == 60\nEND OUTPUT\n",
                        60.0 / 3600.0);
  };
  m.write("run.fvc", control("bed.asc"));
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data zb = e2e::nc_read(m.file("run.nc"), "ZB");
  const auto cells = b.cells();
  ASSERT_EQ(zb.n, cells.size());
  for (size_t k = 0; k < cells.size(); ++k) {
    EXPECT_NEAR(zb.at(0, k), bed(cells[k].x, cells[k].y), 1e-5) << "cell " << k + 1;
  }
  m.write("tif.fvc", control("bed.tif"));
  const e2e::result t = m.run("tif.fvc");
  EXPECT_NE(t.status, 0);
  EXPECT_NE((t.out + t.err).find("GRD file bed.tif is a TIFF (GeoTIFF) file, a format that is not read: CELL "
                                 "ELEVATION GRD reads binary GRD grids, ESRI ASCII grids (.asc) and float grids "
                                 "(.flt or .bil beside a .hdr header); convert it, for example with "
                                 "gdal_translate -of AAIGrid bed.tif bed.asc"),
            std::string::npos)
      << t.out << t.err;
}

TEST(GridInputs, AGridDefinitionBesideTheMeshStopsTheRun) {
  model m;
  basin b;
  m.write("mesh.2dm", b.text());
  m.write("run.fvc", e2e::control(grid_block(5000.0) + "INITIAL WATER LEVEL == 0.5\n", 60.0 / 3600.0));
  const e2e::result r = m.run("run.fvc");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE((r.out + r.err).find("Specified grid is not coincident with model mesh."), std::string::npos)
      << r.out << r.err;
}

}  // namespace
