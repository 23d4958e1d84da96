// Particle tracking through the program: a point release in a basin of still water, its
// trajectory file read by ncdump and its restart file, and a bad particle control file.
#include <filesystem>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

const char* ptm_file =
    "GROUP == A\nEND GROUP\n"
    "SEED PARTICLES == POINT, 1015, 2015\nPARTICLE GROUPS == A\nGROUP MASS == 5\nEND SEED\n"
    "OUTPUT DIR == out\nOUTPUT == PTM_NETCDF\nOUTPUT PARAMETERS == age, water_depth\nOUTPUT INTERVAL == 60\nEND OUTPUT\n";

TEST(Particles, APointReleaseInStillWaterStaysPutAndIsWrittenAsTrajectories) {
  model m;
  e2e::basin b;
  m.write("mesh.2dm", b.text());
  std::filesystem::create_directories(m.file("ptm"));
  m.write("ptm/run.fvptm", ptm_file);
  m.write("run.fvc", e2e::control("INITIAL WATER LEVEL == 0.0\nPARTICLE TRACKING CONTROL FILE == ptm/run.fvptm\n"));
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* line : {"Particle tracking module control file succesfully processed.",
                           "Attempting to intitialise Particle Tracking Module:", "  Total particle allocation = 5",
                           "Succesfully initialised Particle Tracking Module.", "Initialising particle locations...Finished."}) {
    EXPECT_NE(r.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << r.out;
  }
  const std::string nc = m.file("ptm/out/run_ptm.nc");
  if (e2e::shell("command -v ncdump", nullptr) != 0) GTEST_SKIP() << "ncdump not found";
  std::string head;
  ASSERT_EQ(e2e::shell("ncdump -h '" + nc + "'", &head), 0) << head;
  EXPECT_NE(head.find("trajectory = 5 ;"), std::string::npos) << head;
  const std::vector<double> stat = e2e::nc_values(nc, "stat");
  ASSERT_GE(stat.size(), 10u) << "at least two records";
  for (double s : stat) EXPECT_EQ(s, 1.0);
  // ncdump applies no packing: decode x and y with the file's own scale and offset.
  const double xs = (1060.0 - 1000.0) * 1.05 / 32767.0, ys = (2040.0 - 2000.0) * 1.05 / 32767.0;
  for (double x : e2e::nc_values(nc, "x")) EXPECT_NEAR(x * xs + 1030.0, 1015.0, xs);
  for (double y : e2e::nc_values(nc, "y")) EXPECT_NEAR(y * ys + 2020.0, 2015.0, ys);
  for (double d : e2e::nc_values(nc, "water_depth")) EXPECT_NEAR(d, 2.0, 1e-4);
  // The restart at the end: 16 bytes of header and one group of 5 slots with one mass each.
  const std::string rst = m.file("run_ptm.rst");
  ASSERT_TRUE(std::filesystem::exists(rst)) << r.out;
  EXPECT_EQ(std::filesystem::file_size(rst), 16u + 4 + 28 * 5 + 4 * 5);
}

TEST(Particles, ReleasesAtTheStartTakeTheInitialLevelAndTheLastRecordIsTheEndTime) {
  // A still basin, bed -2 m, its level +1 m set by an initial-condition file (the control file's
  // reference level stays 0): a release at sigma 0.5 lies at -0.5 m, one at depth 0 at +1 m.
  model m;
  e2e::basin b;
  m.write("mesh.2dm", b.text());
  m.write("ic.csv", e2e::still_ic(b, [](const e2e::basin::cell&) { return 1.0; }));
  m.write("run.fvptm",
          "GROUP == A\nEND GROUP\n"
          "SEED PARTICLES == POINT, 1015, 2015, 0.5\nPARTICLE GROUPS == A\nGROUP MASS == 1\n"
          "VERTICAL COORDINATE TYPE == SIGMA\nEND SEED\n"
          "SEED PARTICLES == POINT, 1035, 2025, 0\nPARTICLE GROUPS == A\nGROUP MASS == 1\n"
          "VERTICAL COORDINATE TYPE == DEPTH\nEND SEED\n"
          "OUTPUT DIR == out\nOUTPUT == PTM_NETCDF\nOUTPUT PARAMETERS == water_depth\nOUTPUT INTERVAL == 60\n"
          "END OUTPUT\n");
  m.write("run.fvc", e2e::control("INITIAL CONDITION 2D == ic.csv\nPARTICLE TRACKING CONTROL FILE == run.fvptm\n"));
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string nc = m.file("out/run_ptm.nc");
  const e2e::nc_data z = e2e::nc_read(nc, "z"), depth = e2e::nc_read(nc, "water_depth"), time = e2e::nc_read(nc, "Time");
  // A record every 60 s of the 180 s run, each at the model time of the step that reached its time
  // (steps of at most 5 s), the end time included (as the log gives them).
  ASSERT_EQ(time.v.size(), 4u) << r.out;
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_GE(time.v[k] * 3600.0, 60.0 * k - 1e-9) << k;
    EXPECT_LT(time.v[k] * 3600.0, 60.0 * k + 5.0) << k;
  }
  EXPECT_EQ(time.v.back(), 0.05);
  EXPECT_NE(r.out.find("    Writing PTM_NETCDF output. t =        0.050000 hrs.\n"), std::string::npos) << r.out;
  ASSERT_EQ(z.n, 2u);
  // Unpacked with the file's packing: the extent from the lowest bed to the reference level + 10 m.
  const double scale = (10.0 - -2.0) * 1.05 / 32767.0, offset = 4.0;
  for (size_t rec = 0; rec < z.records(); ++rec) {
    EXPECT_NEAR(z.at(static_cast<long>(rec), 0) * scale + offset, -0.5, scale) << "sigma 0.5, record " << rec;
    EXPECT_NEAR(z.at(static_cast<long>(rec), 1) * scale + offset, 1.0, scale) << "depth 0, record " << rec;
    for (size_t p = 0; p < 2; ++p) EXPECT_NEAR(depth.at(static_cast<long>(rec), p), 3.0, 1e-5);
  }
}

TEST(Particles, RandomWalksRepeatBitForBitOnTwoAndEightThreads) {
  // A channel between two level boundaries (nodestrings, so the host has ghost columns), a cloud
  // spreading by a random walk and drifting out through the open east side.
  model m;
  e2e::basin b;
  b.nx = 12;
  b.ny = 3;
  b.west_nodestring = b.east_nodestring = true;
  m.write("mesh.2dm", b.text());
  m.write("west.csv", "TIME,WL\n0.0,0.05\n1.0,0.05\n");
  m.write("east.csv", "TIME,WL\n0.0,0.0\n1.0,0.0\n");
  m.write("run.fvptm",
          "OPEN BOUNDARY NODESTRING == 2\nGROUP == A\nHORIZONTAL DISPERSION MODEL == CONSTANT\n"
          "HORIZONTAL DISPERSION PARAMETERS == 0.5\nVERTICAL DISPERSION MODEL == CONSTANT\n"
          "VERTICAL DISPERSION PARAMETERS == 0.01\nEND GROUP\n"
          "SEED PARTICLES == POINT, 1090, 2015, 0.5\nPARTICLE GROUPS == A\nGROUP MASS == 400\n"
          "VERTICAL COORDINATE TYPE == SIGMA\nEND SEED\n"
          "OUTPUT DIR == out\nOUTPUT == PTM_NETCDF\nOUTPUT PARAMETERS == uvw\nOUTPUT INTERVAL == 30\nEND OUTPUT\n");
  m.write("run.fvc", e2e::control("INITIAL WATER LEVEL == 0.0\nBC == WL, 1, west.csv\nEND BC\n"
                                  "BC == WL, 2, east.csv\nEND BC\nPARTICLE TRACKING CONTROL FILE == run.fvptm\n",
                                  0.1));
  std::vector<std::vector<double>> first;
  for (int threads : {2, 2, 8}) {
    const e2e::result r = m.run("run.fvc", threads);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::vector<double>> got;
    for (const char* var : {"stat", "x", "y", "z", "uvw"}) got.push_back(e2e::nc_read(m.file("out/run_ptm.nc"), var).v);
    ASSERT_EQ(got[0].size(), 400u * 13) << "13 records of 400 trajectories";
    if (first.empty()) {
      first = got;
      // The walk spreads the cloud (a spread of sqrt(2 K t) = 19 m after 360 s).
      double lo = 1e9, hi = -1e9;
      for (double x : got[1]) {
        if (x == 32767) continue;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
      EXPECT_GT((hi - lo) * (1120.0 - 1000.0) * 1.05 / 32767.0, 20.0);
      continue;
    }
    for (size_t v = 0; v < got.size(); ++v) EXPECT_TRUE(e2e::same_values(got[v], first[v])) << threads << " threads, variable " << v;
  }
}

TEST(Particles, ABadParticleControlFileStopsTheRunWithItsLine) {
  model m;
  e2e::basin b;
  m.write("mesh.2dm", b.text());
  m.write("run.fvptm", "GROUP == A\nSETTLING MODEL == SINKING\nEND GROUP\n");
  m.write("run.fvc", e2e::control("INITIAL WATER LEVEL == 0.0\nPARTICLE TRACKING CONTROL FILE == run.fvptm\n"));
  const e2e::result r = m.run("run.fvc");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Unexpected group settling model on line 2\nSETTLING MODEL == SINKING\n"), std::string::npos) << r.out;
  EXPECT_NE((r.out + r.err).find("Error reading input file"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("Fatal Error Encountered!"), std::string::npos);
}

}  // namespace
