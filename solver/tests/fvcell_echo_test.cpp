// The cell geometry echo (text table and "_geo.nc" variables, read back with ncdump) and the
// cell part of the binary debug dump.
#include <netcdf.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <sstream>

#include "foundation/fvfile_mod.hpp"
#include "foundation/tests/test_util.hpp"
#include "solver/tests/fvcell_fixture.hpp"

namespace {

using celltest::CellTest;

class CellEcho : public CellTest {
 protected:
  // Fills the fixture's cell record, which the echo and the dump read, so each test asserts it
  // first; a failed build returns false and leaves its reason in err().
  bool make() {
    // Two unit squares side by side from (100, 20). The South string runs along their lower sides
    // and supplies the ghosts that the outputs must leave out.
    const meshtest::rect r(2, 1, 1.0, 100.0, 20.0, true);
    return build_model(meshtest::make_2dm(r.nodes, r.elems, "NS 1 2 -3 0 South\n"));
  }
};

TEST_F(CellEcho, TextTableHasOneFixedWidthLinePerRealCell) {
  ASSERT_TRUE(make()) << err();
  int32_t unit = 0;
  fvfile_mod::fvopen(unit, dir.file("echo.csv"), {"REPLACE", "", "WRITE", "FORMATTED"});
  ASSERT_FALSE(fverror_mod::errstat) << err();
  fvcell_mod::fvcell_echo(cell, unit, "ASCII");
  fvfile_mod::fvclose(unit);
  // Checked after the close, so that an error from either the echo or the close fails the test
  // before the text is parsed.
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const std::string text = testutil::read_file(dir.file("echo.csv"));
  std::istringstream in(text);
  std::string l1, l2, l3, l4;
  std::getline(in, l1);
  std::getline(in, l2);
  std::getline(in, l3);
  std::getline(in, l4);
  EXPECT_EQ(l1, "ECHO CELL GEOMETRY");
  EXPECT_EQ(l2,
            "id,ctrd_x,ctrd_y,area,elev,material,drag_coeff,vert(1),vert(2),vert(3),vert(4),"
            "face(1),face(2),face(3),face(4)");
  // Cell 1: the unit square at (100, 20); centroid (100.5, 20.5), written E15.7.
  EXPECT_EQ(l3.substr(0, 12 + 3 * 16), "           1,  0.1005000E+03,  0.2050000E+02,  0.1000000E+01");
  EXPECT_EQ(std::count(l3.begin(), l3.end(), ','), 14);
  // Ten integer fields of 12 characters (id, material, four vertices, four faces), five reals of
  // 15 and 14 commas: 120 + 75 + 14 = 209.
  EXPECT_EQ(l3.size(), 12u * 10 + 15u * 5 + 14u);
  EXPECT_FALSE(l4.empty());
  EXPECT_FALSE(in.good() && std::getline(in, l1) && !l1.empty());  // ghosts are not echoed
}

TEST_F(CellEcho, UnknownOrLowerCaseFormatIsRefused) {
  ASSERT_TRUE(make()) << err();
  fvcell_mod::fvcell_echo(cell, 0, "ascii");
  EXPECT_EQ(fverror_mod::errstack(), "fvcell_echo:unexpected format request");
}

TEST_F(CellEcho, GeometryFileGetsTheCellDimensionsAndVariables) {
  ASSERT_TRUE(make()) << err();
  const std::string f = dir.file("run_geo.nc");
  int ncid = 0, d = 0;
  ASSERT_EQ(nc_create(f.c_str(), NC_NETCDF4, &ncid), NC_NOERR);
  // The expected variables are shaped by N2 and N4 from this loop, while NC2 and NC3 have to come
  // from the echo itself.
  for (int k = 1; k <= 4; ++k)
    nc_def_dim(ncid, ("N" + std::to_string(k)).c_str(), static_cast<size_t>(k), &d);
  nc_put_att_text(ncid, NC_GLOBAL, "spherical", 5, "false");
  nc_enddef(ncid);
  fvcell_mod::fvcell_echo(cell, ncid, "NETCDF");
  // Closing writes out buffered data, which ncdump needs because it opens the file in a separate
  // process.
  nc_close(ncid);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  std::string out;
  ASSERT_EQ(testutil::run("ncdump " + f, &out), 0) << out;
  for (const char* s :
       {"NC2 = 2 ;", "NC3 = 2 ;", "int cell_NL(NC2) ;", "int cell_idx2(NC3) ;", "double cell_ctrd(NC2, N2) ;",
        "float cell_area(NC2) ;", "float cell_Zb(NC2) ;", "int cell_material(NC2) ;",
        "float cell_bot_rough(NC2) ;", "int cell_vert(NC3, N4) ;", "int cell_faces(NC3, N4) ;",
        "cell_ctrd =\n  100.5, 20.5,\n  101.5, 20.5 ;", "cell_area = 1, 1 ;"}) {
    EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
  }
}

TEST_F(CellEcho, DebugDumpWritesTheStateRecordsAndNansForMissingArrays) {
  ASSERT_TRUE(make()) << err();
  // A recognisable value in the second cell shows both where U starts and that its variables are
  // stored cell by cell.
  cell.U(1, 2) = 1.25f;
  int32_t unit = 0;
  fvfile_mod::fvopen(unit, dir.file("debug.bin"), {"REPLACE", "SEQUENTIAL", "WRITE", "BINARY"});
  ASSERT_FALSE(fverror_mod::errstat) << err();
  fvcell_mod::fvcell_wrt_debug(cell, unit);
  fvfile_mod::fvclose(unit);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const std::string b = testutil::read_file(dir.file("debug.bin"));
  const size_t nu = 3, nc2 = 2, nc3 = 2;
  // counts, U, F, Sf, S, Uprim, stat, gradU (NaN), dh, sigma (NaN); no layer records in 2D
  const size_t words = 2 + 4 * nu * nc3 + nc2 + nc2 + 2 * nu * nc3 + nc2 + nc3;
  // With these sizes the sum is 2 + 24 + 2 + 2 + 12 + 2 + 2 = 46 words, or 184 bytes, which leaves
  // no room for record markers or ghost cells.
  ASSERT_EQ(b.size(), 4 * words);
  int32_t counts[2];
  std::memcpy(counts, b.data(), 8);
  EXPECT_EQ(counts[0], 2);
  EXPECT_EQ(counts[1], 2);
  float u12;
  // Skips the two counts and the three variables of cell 1: byte 8 + 12 = 20.
  std::memcpy(&u12, b.data() + 8 + 4 * nu, 4);
  EXPECT_EQ(u12, 1.25f);
  uint32_t grad0;
  // gradU starts at word 2 + 24 + 4 = 30, after Uprim and stat.
  std::memcpy(&grad0, b.data() + 4 * (2 + 4 * nu * nc3 + 2 * nc2), 4);
  // Compared as bits because a NaN is unequal even to itself.
  EXPECT_EQ(grad0, 0xFFC00000u);
  int32_t stat0;
  // One record of nc2 words earlier than gradU: word 28, the first cell's stat.
  std::memcpy(&stat0, b.data() + 4 * (2 + 4 * nu * nc3 + nc2), 4);
  EXPECT_EQ(stat0, -1);
}

}  // namespace
