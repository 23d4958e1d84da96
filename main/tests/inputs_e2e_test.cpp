// Inputs as users make them drive a run as the plain files do: a boundary file saved by a
// spreadsheet, and an inflow whose file leaves out a simulated scalar.
#include <cmath>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

/// The lake with its west boundary, run with a level file of the given text.
e2e::result run_lake(const model& m, const std::string& wl_csv) {
  basin b;
  b.west_nodestring = true;
  m.write("mesh.2dm", b.text());
  m.write("wl.csv", wl_csv);
  m.write("run.fvc", e2e::control("INITIAL WATER LEVEL == 1.0\nBC == WL, 1, wl.csv\nEND BC\n"
                                  "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H\nOUTPUT INTERVAL == 30\nEND OUTPUT\n",
                                  0.05));
  return m.run("run.fvc", 2);
}

// "CSV UTF-8" as a spreadsheet saves it: a byte-order mark, quoted header names, Windows line
// ends, quoted numbers and a trailing row of empty cells.
TEST(SpreadsheetFiles, ABoundaryFileSavedByASpreadsheetGivesTheSameRunAsThePlainFile) {
  model plain, sheet;
  const e2e::result rp = run_lake(plain, "TIME,WL\n0.0,1.0\n0.05,1.5\n1.0,1.5\n");
  const e2e::result rs =
      run_lake(sheet, "\xEF\xBB\xBF\"TIME\",\"WL\"\r\n0.0,1.0\r\n\"0.05\",\"1.5\"\r\n1.0,1.5\r\n,\r\n");
  ASSERT_EQ(rp.status, 0) << rp.err;
  ASSERT_EQ(rs.status, 0) << rs.err;
  const std::vector<double> h = e2e::nc_values(plain.file("run.nc"), "H");
  ASSERT_FALSE(h.empty());
  EXPECT_GT(h.back(), 1.0) << "the rising level has entered the lake";
  EXPECT_EQ(e2e::nc_values(sheet.file("run.nc"), "H"), h);
}

// A Q boundary whose file gives no salinity prescribes none: the ghost cells take 0 for it, so the
// river enters fresh and the salinity stays a number everywhere, between 0 and the sea's.
TEST(AbsentScalars, AnInflowWithoutItsSalinityEntersFreshAndSaysSo) {
  model m;
  basin b;
  b.west_nodestring = true;
  m.write("mesh.2dm", b.text());
  m.write("q.csv", "TIME,Q\n0.0,20.0\n1.0,20.0\n");
  m.write("run.fvc", e2e::control("INITIAL WATER LEVEL == 1.0\nINCLUDE SALINITY == 1, 0\nINITIAL SALINITY == 30\n"
                                  "BC == Q, 1, q.csv\nEND BC\n"
                                  "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, SAL\nOUTPUT INTERVAL == 60\nEND OUTPUT\n",
                                  0.1));
  const e2e::result r = m.run("run.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("WARNING: SAL is not given by boundary data file q.csv of the Q boundary: water entering "
                       "through it carries none (a concentration of 0)"),
            std::string::npos)
      << r.err;
  const e2e::nc_data sal = e2e::nc_read(m.file("run.nc"), "SAL");
  ASSERT_GT(sal.records(), 1u);
  double least = 30.0;
  for (size_t c = 0; c < sal.n; ++c) {
    const double s = sal.at(-1, c);
    ASSERT_TRUE(std::isfinite(s)) << "cell " << c + 1;
    EXPECT_GE(s, 0.0);
    EXPECT_LE(s, 30.0 + 1e-3);
    least = std::min(least, s);
  }
  EXPECT_LT(least, 29.0) << "fresh water has entered at the west side";
}

}  // namespace

namespace {

// A mesh whose element ids are not 1..N in file order (a mesh cut from a larger one, or
// renumbered by a mesh tool): an initial-condition file names its cells by those ids, and the
// result file carries them to map the cells back.
TEST(ElementIds, AnInitialConditionFileIsKeyedByTheMeshsElementIds) {
  model m;
  basin b;
  const int n = b.nx * b.ny;
  const auto id = [](int k) { return 1000 - 7 * k; };  // element k of the file (from 1)
  std::string mesh = b.text();
  for (int k = 1; k <= n; ++k) {
    const std::string from = "E4Q " + std::to_string(k) + " ", to = "E4Q " + std::to_string(id(k)) + " ";
    const size_t at = mesh.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    mesh.replace(at, from.size(), to);
  }
  m.write("mesh.2dm", mesh);
  // Salinity k in element k, the rows in reverse order.
  std::string ic = "ID,WL,U,V,SAL\n";
  for (int k = n; k >= 1; --k) ic += std::to_string(id(k)) + ",0,0,0," + std::to_string(k) + "\n";
  m.write("ic.csv", ic);
  m.write("run.fvc", e2e::control("INCLUDE SALINITY == 1, 0\nINITIAL CONDITION 2D == ic.csv\n"
                                  "OUTPUT == NETCDF\nOUTPUT PARAMETERS == SAL\nOUTPUT INTERVAL == 36\nEND OUTPUT\n",
                                  0.01));
  const e2e::result r = m.run("run.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data ids = e2e::nc_read(m.file("run.nc"), "cell_ID"), sal = e2e::nc_read(m.file("run.nc"), "SAL");
  ASSERT_EQ(ids.v.size(), static_cast<size_t>(n));
  ASSERT_GE(sal.records(), 1u);
  for (int c = 0; c < n; ++c) {
    EXPECT_EQ(ids.v[c], id(c + 1)) << "cell " << c + 1;
    EXPECT_NEAR(sal.at(0, c), c + 1.0, 1e-5) << "element " << id(c + 1);
  }
}

}  // namespace
