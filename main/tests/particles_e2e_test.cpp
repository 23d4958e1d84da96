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
