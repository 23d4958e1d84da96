// Results of whole runs: the NetCDF result file as ncdump shows it, a lake at rest that stays at
// its level, a closed basin under wind whose volume stays constant, and results that do not
// depend on the number of threads.
#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::control;
using e2e::model;

// Relative difference, floored so that 0 compares absolutely.
double rel(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-30); }

TEST(Results, TheResultFileHasTheGridTimeAxisVariablesUnitsAndCompression) {
  model m;
  m.write("mesh.2dm", basin{}.text());
  m.write("lake.fvc", control("INITIAL WATER LEVEL == 1.0\n"
                              "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V, D\nOUTPUT INTERVAL == 60\n"
                              "OUTPUT COMPRESSION == 1\nEND OUTPUT\n"));
  const e2e::result r = m.run("lake.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string h;
  ASSERT_EQ(e2e::shell("ncdump -hs '" + m.file("lake.nc") + "'", &h), 0) << h;
  for (const char* want :
       {"NumCells2D = 24 ;", "NumCells3D = 24 ;", "NumVert2D = 35 ;", "MaxNumCellVert = 4 ;",
        "Time = UNLIMITED ; // (4 currently)", "double ResTime(Time) ;", "ResTime:units = \"hours\" ;",
        "float H(Time, NumCells2D) ;", "H:units = \"m\" ;", "float V_x(Time, NumCells3D) ;",
        "V_x:units = \"m s^-1\" ;", "float D(Time, NumCells2D) ;",
        "H:_DeflateLevel = ", "H:_Shuffle = \"true\" ;", ":_Format = \"netCDF-4\" ;"}) {
    EXPECT_NE(h.find(want), std::string::npos) << want << "\n" << h;
  }
  // Records at the start, every 60 s and at the end of the 180 s run, each at the model time of the
  // step that reached its time (steps of at most 5 s); the last step ends on the end time.
  const std::vector<double> t = e2e::nc_values(m.file("lake.nc"), "ResTime");
  ASSERT_EQ(t.size(), 4u);
  for (size_t k = 0; k < t.size(); ++k) {
    EXPECT_GE(t[k] * 3600.0, k * 60.0 - 1e-9) << k;
    EXPECT_LT(t[k] * 3600.0, k * 60.0 + 5.0) << k;
  }
  EXPECT_EQ(t.back(), 0.05);
}

TEST(Results, ALakeAtRestOverAnUnevenBedKeepsItsInitialLevel) {
  model m;
  basin b;
  b.zb = [](int i) { return -3.0 + 0.4 * i; };  // 3 m to 0.6 m deep
  m.write("mesh.2dm", b.text());
  m.write("lake.fvc",
          control("INITIAL WATER LEVEL == 1.0\n"
                  "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V\nOUTPUT INTERVAL == 60\nEND OUTPUT\n",
                  0.05, true));
  const e2e::result r = m.run("lake.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<double> wl = e2e::nc_values(m.file("lake.nc"), "H");
  ASSERT_EQ(wl.size(), 4u * 24u);
  for (double v : wl) ASSERT_NEAR(v, 1.0, 1e-6);
  for (const char* comp : {"V_x", "V_y"}) {
    for (double v : e2e::nc_values(m.file("lake.nc"), comp)) ASSERT_NEAR(v, 0.0, 1e-6) << comp;
  }
}

TEST(Results, AClosedBasinUnderWindKeepsItsVolumeWhileTheSurfaceTilts) {
  model m;
  basin b;
  b.nx = 10;
  b.ny = 3;
  b.zb = [](int i) { return -2.0 + 0.15 * i; };
  m.write("mesh.2dm", b.text());
  m.write("wind.csv", "TIME,W10_X,W10_Y\n0.0,20.0,0.0\n10.0,20.0,0.0\n");
  m.write("basin.fvc",
          control("INITIAL WATER LEVEL == 0.0\nINCLUDE WIND == 1\nBC == W10, wind.csv\nEND BC\n"
                  "OUTPUT == MASS\nOUTPUT INTERVAL == 30\nEND OUTPUT\n"
                  "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H\nOUTPUT INTERVAL == 360\nEND OUTPUT\n",
                  0.1));
  const e2e::result r = m.run("basin.fvc", 3);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto rows = e2e::lines_of(m.read("basin_MASS.csv"));
  ASSERT_EQ(rows.size(), 14u);  // header and 13 records
  EXPECT_EQ(rows[0].rfind("TIME,VOLUME", 0), 0u) << rows[0];
  // Volume of the basin below level 0: 30 m x 100 m times the mean depth 1.25 m.
  const double v0 = 3750.0;
  for (size_t k = 1; k < rows.size(); ++k) {
    const double v = std::strtod(rows[k].substr(rows[k].find(',') + 1).c_str(), nullptr);
    EXPECT_LE(rel(v, v0), 1e-6) << "record " << k << ": computed " << v << ", expected " << v0;
  }
  // The wind towards east raises the level at the east end and lowers it at the west end.
  const std::vector<double> wl = e2e::nc_values(m.file("basin.nc"), "H");
  ASSERT_EQ(wl.size(), 2u * 30u);
  EXPECT_LT(wl[30], -1e-4);
  EXPECT_GT(wl[39], 1e-4);
}

// The channel's flow, the wetting of its faces and its boundary all take part, so the team's share
// of every loop matters.
struct thread_case {
  const char* name;
  bool mode_split;
  bool layered;  // z layers below the surface layer
};

void write_channel(const model& m, const thread_case& c) {
  std::string extra =
      "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V, D\nOUTPUT INTERVAL == 30\nEND OUTPUT\n"
      "OUTPUT == MASS\nOUTPUT INTERVAL == 30\nEND OUTPUT\n";
  if (c.layered) {
    m.write("z.csv", "Z\n-0.5\n-1.0\n-1.5\n-2.5\n");
    extra += "VERTICAL MESH TYPE == Z\nLAYER FACE FILE == z.csv\n";
  }
  e2e::write_channel(m, "run.fvc", extra, c.mode_split);
}

class Threads : public ::testing::TestWithParam<thread_case> {};

TEST_P(Threads, OneAndEightThreadsGiveIdenticalResultFiles) {
  model one, eight;
  write_channel(one, GetParam());
  write_channel(eight, GetParam());
  const e2e::result r1 = one.run("run.fvc", 1);
  const e2e::result r8 = eight.run("run.fvc", 8);
  ASSERT_EQ(r1.status, 0) << r1.out << r1.err;
  ASSERT_EQ(r8.status, 0) << r8.out << r8.err;
  EXPECT_NE(r8.out.find("Number of OpenMP threads=8"), std::string::npos);
  // The water came in: the check is not one of still water.
  const std::vector<double> wl = e2e::nc_values(one.file("run.nc"), "H");
  ASSERT_FALSE(wl.empty());
  EXPECT_GT(wl.back(), 0.3);
  for (const char* f : {"run.nc", "run_MASS.csv", "run_ext_cfl_dt.csv", "run_int_cfl_dt.csv"}) {
    EXPECT_EQ(e2e::shell("cmp '" + one.file(f) + "' '" + eight.file(f) + "'", nullptr), 0) << f;
  }
  const auto summary = [](const std::string& out) {
    return out.substr(out.find("Number of timesteps executed"), 40);
  };
  EXPECT_EQ(summary(r1.out), summary(r8.out));
}

INSTANTIATE_TEST_SUITE_P(Runs, Threads,
                         ::testing::Values(thread_case{"SingleMode", false, false},
                                           thread_case{"ModeSplit", true, false},
                                           thread_case{"ModeSplitZLayers", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
