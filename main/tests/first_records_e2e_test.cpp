// The first records of a run, cold or continued from a restart: the flow files' first rows hold
// the flows of their time, a continued run's first map record carries the restart's time and
// then goes on on the output's grid, and a continued particle run writes no record of the past.
#include <filesystem>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

/// The two halves of structures_e2e_test.cpp (10 by 3 cells of 10 m, bed -2 m, the west half 1 m
/// above the east half) joined by a weir on the middle nodestring, with flow, structure-flow and
/// map outputs; an unbroken run of 0.1 h, its first half, and the second half from its restart.
void write_model(const model& m, const std::string& extra = "") {
  e2e::basin b;
  b.nx = 10;
  b.ny = 3;
  m.write("mesh.2dm", b.text() + b.column_nodestring(5, 1));
  m.write("ic.csv", e2e::still_ic(b, [](const e2e::basin::cell& c) { return c.x < 1050.0 ? 1.0 : 0.0; }));
  const std::string keys =
      "STRUCTURE == NODESTRING, 1\n  FLUX FUNCTION == WEIR\n  PROPERTIES == 0.5\nEND STRUCTURE\n"
      "OUTPUT == FLUX\nOUTPUT INTERVAL == 36\nEND OUTPUT\nOUTPUT == STRUCTFLUX\nOUTPUT INTERVAL == 36\nEND OUTPUT\n"
      "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H\nOUTPUT INTERVAL == 120\nEND OUTPUT\n"
      "WRITE RESTART DT == 0.05\n" + e2e::default_cfl + extra;
  m.write("whole.fvc", e2e::control(keys + "INITIAL CONDITION 2D == ic.csv\n", 0.1));
  m.write("first.fvc", e2e::control(keys + "INITIAL CONDITION 2D == ic.csv\n", 0.05));
  m.write("second.fvc", e2e::control(keys + "RESTART FILE == first.rst\n", 0.1));
}

/// The rows of a CSV output without its header.
std::vector<std::string> rows(const model& m, const std::string& name) {
  std::vector<std::string> r = e2e::lines_of(m.read(name));
  if (!r.empty()) r.erase(r.begin());
  return r;
}

/// The value of column k (0: the time) of a row.
double column(const std::string& row, size_t k) {
  size_t at = 0;
  for (size_t j = 0; j < k && at != std::string::npos; ++j) at = row.find(',', at) + 1;
  return std::strtod(row.c_str() + at, nullptr);
}

TEST(FirstRecords, HoldTheFlowsAndStatesOfTheirTimeAtAColdStartAndAfterARestart) {
  model m;
  write_model(m);
  for (const char* run : {"whole.fvc", "first.fvc", "second.fvc"}) {
    const e2e::result r = m.run(run, 2);
    ASSERT_EQ(r.status, 0) << run << "\n" << r.out << r.err;
  }
  // The weir passes some 18 m3/s from the first step on: the first row is the flow the starting
  // state drives, as the rows after it are (it read 0 when written before the step's fluxes).
  for (const char* f : {"whole_FLUX.csv", "whole_STRUCTFLUX.csv"}) {
    const std::vector<std::string> w = rows(m, f);
    ASSERT_GT(w.size(), 2u) << f;
    EXPECT_EQ(column(w[0], 0), 0.0) << w[0];
    EXPECT_GT(std::fabs(column(w[0], 1)), 1.0) << f << ": " << w[0];
    // The continued run's rows are the unbroken run's from the restart time on, the first too.
    const std::vector<std::string> s = rows(m, std::string("second") + (f + 5));
    ASSERT_EQ(w.size(), 11u) << f << ": every 36 s of 360 s";
    ASSERT_EQ(s.size(), 6u) << f;
    EXPECT_EQ(std::vector<std::string>(w.begin() + 5, w.end()), s) << f;
  }
  // The map records: the continued run's first carries the restart time (not the 120 s of the
  // grid before it), then the grid goes on with the unbroken run's records at 240 and 360 s.
  const e2e::nc_data tw = e2e::nc_read(m.file("whole.nc"), "ResTime"), ts = e2e::nc_read(m.file("second.nc"), "ResTime");
  const e2e::nc_data Hw = e2e::nc_read(m.file("whole.nc"), "H"), Hs = e2e::nc_read(m.file("second.nc"), "H");
  ASSERT_EQ(tw.v.size(), 4u);
  ASSERT_EQ(ts.v.size(), 3u);
  EXPECT_EQ(ts.v[0], 0.05);
  ASSERT_EQ(Hs.n, 30u);
  for (long k = 1; k < 3; ++k) {
    EXPECT_EQ(ts.v[static_cast<size_t>(k)], tw.v[static_cast<size_t>(k + 1)]) << k;
    for (size_t c = 0; c < Hs.n; ++c) EXPECT_EQ(Hs.at(k, c), Hw.at(k + 1, c)) << "record " << k << ", cell " << c + 1;
  }
}

TEST(FirstRecords, AContinuedParticleRunWritesNoRecordOfThePast) {
  model m;
  const std::string seed = "GROUP == A\nEND GROUP\nSEED PARTICLES == POINT, 1015, 2015\nPARTICLE GROUPS == A\n"
                           "GROUP MASS == 5\nEND SEED\nOUTPUT DIR == out\nOUTPUT == PTM_NETCDF\nOUTPUT PARAMETERS == age\n"
                           "OUTPUT INTERVAL == 60\nEND OUTPUT\n";
  std::filesystem::create_directories(m.file("out"));
  m.write("a.fvptm", seed);
  m.write("b.fvptm", seed + "RESTART FILE == first_ptm.rst\n");
  write_model(m, "PARTICLE TRACKING CONTROL FILE == a.fvptm\n");
  std::string second = m.read("second.fvc");
  second.replace(second.find("a.fvptm"), 7, "b.fvptm");
  m.write("second.fvc", second);
  for (const char* run : {"first.fvc", "second.fvc"}) {
    const e2e::result r = m.run(run, 2);
    ASSERT_EQ(r.status, 0) << run << "\n" << r.out << r.err;
  }
  // Records from the restart time on, every 60 s to the end: 180, 240, 300 and 360 s.
  const e2e::nc_data t = e2e::nc_read(m.file("out/second_ptm.nc"), "Time");
  ASSERT_EQ(t.v.size(), 4u);
  EXPECT_EQ(t.v.front(), 0.05);
  EXPECT_EQ(t.v.back(), 0.1);
  for (size_t k = 1; k + 1 < 4; ++k) EXPECT_NEAR(t.v[k] * 3600.0, 180.0 + 60.0 * k, 5.0) << k;
}

}  // namespace
