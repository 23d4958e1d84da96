// Restarting a run: a run stopped half way and continued from its restart file ends bit for bit
// where the uninterrupted run ends, with second-order reconstruction, bed friction, horizontal
// mixing and a salinity front moving in a sloshing basin started from an initial-condition file,
// and with boundaries, wind and layers that change in time, on steps chosen by the Courant number.
#include <cstring>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::control;
using e2e::model;

/// The physics of all three runs: everything but the times, the initial state and the restart.
std::string physics() {
  return "CONSTANT TIMESTEP == 1.0\n"
         "INCLUDE SALINITY == 1, 0\n"
         "SPATIAL ORDER == 2, 1\n"
         "GLOBAL BOTTOM ROUGHNESS == 0.03\n"  // the half-step predictor takes the bed friction
         "INCLUDE VISCOUS == 1\n"
         "MOMENTUM MIXING MODEL == SMAGORINSKY\n"
         "SCALAR MIXING MODEL == SMAGORINSKY\n"
         "GLOBAL HORIZONTAL EDDY VISCOSITY == 0.2\n"
         "GLOBAL HORIZONTAL SCALAR DIFFUSIVITY == 0.2\n"
         "RESTART OVERWRITE == 1\n";
}

TEST(Restart, AStoppedAndRestartedRunEndsBitForBitWhereTheContinuousRunEnds) {
  model m;
  basin b;
  b.nx = 8;
  b.ny = 3;
  m.write("mesh.2dm", b.text());
  // a tilted surface over a flat bed, fresh water in the west and salt water in the east
  std::string ic = "ID,WL,U,V,SAL\n";
  for (int j = 0; j < b.ny; ++j) {
    for (int i = 0; i < b.nx; ++i) {
      ic += std::to_string(j * b.nx + i + 1) + "," + std::to_string(0.05 * (i - 3.5)) + ",0,0," +
            (i < 4 ? "2" : "30") + "\n";
    }
  }
  m.write("ic.csv", ic);
  const std::string start = "INITIAL CONDITION 2D == ic.csv\n";
  m.write("whole.fvc", control(physics() + start, 0.1));
  m.write("first.fvc", control(physics() + start, 0.05));
  m.write("second.fvc", control(physics() + "RESTART FILE == first.rst\nUSE RESTART FILE TIME == 1\n", 0.1));
  // The same with the control file's own initial-condition lines, as a user restarts a model:
  // the restart's state wins over them.
  m.write("again.fvc", control(physics() + start + "INITIAL WATER LEVEL == 0.3\nINITIAL SALINITY == 10\n" +
                                   "INITIAL CONDITION QUIESCENT\nRESTART FILE == first.rst\nUSE RESTART FILE TIME == 1\n",
                               0.1));

  for (const char* run : {"whole.fvc", "first.fvc", "second.fvc"}) {
    const e2e::result r = m.run(run, 3);
    ASSERT_EQ(r.status, 0) << run << "\n" << r.out << r.err;
  }
  const std::string whole = m.read("whole.rst"), half = m.read("first.rst"), second = m.read("second.rst");
  // time, NC2, NC3, NU, the bed of 24 cells and 4 values of each of the 24 cells
  ASSERT_EQ(whole.size(), 20u + 4u * 24u + 4u * 4u * 24u);
  double t_half, t_whole;
  std::memcpy(&t_half, half.data(), 8);
  std::memcpy(&t_whole, whole.data(), 8);
  // each run ended on its end time
  EXPECT_EQ(t_half, 180.0);
  EXPECT_EQ(t_whole, 360.0);
  EXPECT_NE(half.substr(20), whole.substr(20)) << "the basin must still be moving";
  EXPECT_TRUE(second == whole) << "the restarted run differs from the continuous one";

  const e2e::result again = m.run("again.fvc", 3);
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_TRUE(m.read("again.rst") == whole) << "the initial-condition lines changed the restart's state";
  for (const char* line : {": depth, velocity, SAL.\n", "  INITIAL CONDITION 2D is not applied: the restart file holds what it sets.\n",
                           "  INITIAL WATER LEVEL is not applied: the restart file holds what it sets.\n",
                           "  INITIAL SALINITY is not applied: the restart file holds what it sets.\n",
                           "  INITIAL CONDITION QUIESCENT is not applied: the restart file holds what it sets.\n"}) {
    EXPECT_NE(again.out.find(line), std::string::npos) << line << "\n" << again.out;
  }
  EXPECT_NE(again.out.find("Initial state from restart file "), std::string::npos) << again.out;
}

TEST(Restart, ATracerAddedSinceTheRestartTakesItsInitialConcentrationOverTheRestartDepth) {
  // The restart holds depth, velocity and salinity; the continued run adds a tracer, which the
  // INITIAL TRACER CONCENTRATION line sets (as a concentration, carried by the restart's depth)
  // while the INITIAL WATER LEVEL and INITIAL SALINITY lines leave the restart's state alone.
  model m;
  basin b;
  m.write("mesh.2dm", b.text());
  const std::string keys = "INCLUDE SALINITY == 1, 0\nCONSTANT TIMESTEP == 1.0\nRESTART OVERWRITE == 1\n";
  m.write("first.fvc", control(keys + "INITIAL WATER LEVEL == 0.5\nINITIAL SALINITY == 20\n", 0.01));
  m.write("second.fvc", control(keys + "NTRACER == 1\nINITIAL WATER LEVEL == 0.1\nINITIAL SALINITY == 30\n"
                                        "INITIAL TRACER CONCENTRATION == 5\nRESTART FILE == first.rst\n"
                                        "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, SAL, TRACE_1\nOUTPUT INTERVAL == 36\n"
                                        "END OUTPUT\n",
                                0.01));
  ASSERT_EQ(m.run("first.fvc", 2).status, 0);
  const e2e::result r = m.run("second.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Initial state not in the restart file, from the initial conditions: TRACE_1.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("  INITIAL TRACER CONCENTRATION"), std::string::npos) << "it sets what the file lacks";
  const e2e::nc_data H = e2e::nc_read(m.file("second.nc"), "H"), sal = e2e::nc_read(m.file("second.nc"), "SAL"),
                     tr = e2e::nc_read(m.file("second.nc"), "TRACE_1");
  ASSERT_GE(H.records(), 1u) << r.out;
  for (size_t c = 0; c < H.n; ++c) {
    EXPECT_NEAR(H.at(0, c), 0.5, 1e-5) << "the restart's level, cell " << c + 1;
    EXPECT_NEAR(sal.at(0, c), 20.0, 1e-4) << "the restart's salinity, cell " << c + 1;
    EXPECT_NEAR(tr.at(0, c), 5.0, 1e-5) << "the line's tracer, cell " << c + 1;
  }
}

TEST(Restart, ARestartWithoutItsDepthFileStillContinuesTheRun) {
  // A restart written before the depths carried their rounding has no "_depth.rst" beside it;
  // the continued run starts with nothing carried, and a depth file of another time is set
  // aside with a warning.
  model m;
  basin b;
  m.write("mesh.2dm", b.text());
  m.write("first.fvc", control(physics() + "INITIAL WATER LEVEL == 0.2\n", 0.02));
  m.write("second.fvc", control(physics() + "RESTART FILE == first.rst\nUSE RESTART FILE TIME == 1\n", 0.04));
  ASSERT_EQ(m.run("first.fvc", 2).status, 0);
  ASSERT_TRUE(m.exists("first_depth.rst"));
  const std::string depth = m.read("first_depth.rst");
  // time, NC2 and one carry per cell, then NU, NC3 and NU carries per cell (the salinity of
  // physics() beside the depth and the momentum: NU = 4)
  ASSERT_EQ(depth.size(), 12u + 4u * 24u + 8u + 4u * 24u * 4u);
  ASSERT_EQ(std::remove(m.file("first_depth.rst").c_str()), 0);
  const e2e::result without = m.run("second.fvc", 2);
  EXPECT_EQ(without.status, 0) << without.out << without.err;
  EXPECT_EQ(without.err.find("Depth restart file"), std::string::npos) << without.err;
  // the same file but of another time
  std::string other = depth;
  other[7] = static_cast<char>(other[7] ^ 0x01);
  m.write("first_depth.rst", other);
  const e2e::result stale = m.run("second.fvc", 2);
  EXPECT_EQ(stale.status, 0) << stale.out << stale.err;
  EXPECT_NE(stale.err.find("WARNING: Depth restart file first_depth.rst does not belong to the restart file"),
            std::string::npos)
      << stale.err;
}

/// A model whose forcing changes while it runs: its control lines (without times, initial state
/// or restart) and its files.
struct moving_case {
  const char* name;
  std::string keys;
  bool layered;
};
void PrintTo(const moving_case& c, std::ostream* os) { *os << c.name; }

class RestartWhileForced : public ::testing::TestWithParam<moving_case> {};

TEST_P(RestartWhileForced, ContinuesBitForBitOnTheStepsOfTheContinuousRun) {
  const moving_case& c = GetParam();
  model m;
  basin b;
  b.nx = 12;
  b.ny = 3;
  b.zb = [](int i) { return -1.5 + 0.1 * i; };
  b.west_nodestring = true;
  m.write("mesh.2dm", b.text());
  // a level that rises and falls with the salinity of the water it brings, and a veering wind
  m.write("wl.csv", "TIME,WL,SAL\n0.0,0.0,30\n0.05,0.4,5\n0.1,0.1,20\n1.0,0.5,30\n");
  m.write("wind.csv", "TIME,W10_X,W10_Y\n0.0,2.0,0.0\n0.1,-8.0,6.0\n1.0,0.0,0.0\n");
  m.write("sigma.csv", "SIGMA\n0.75\n0.5\n0.25\n");
  // the restart is due at 0.05 h in every run, so the steps of each end on it
  const std::string keys = c.keys + "INCLUDE SALINITY == 1, 0\nSPATIAL ORDER == 2, 1\n" + e2e::default_cfl +
                           "RESTART OVERWRITE == 1\nWRITE RESTART DT == 0.05\n";
  const std::string start = "INITIAL WATER LEVEL == 0.0\nINITIAL SALINITY == 10.0\n";
  m.write("whole.fvc", control(keys + start, 0.1, c.layered));
  m.write("first.fvc", control(keys + start, 0.05, c.layered));
  m.write("second.fvc", control(keys + "RESTART FILE == first.rst\nUSE RESTART FILE TIME == 1\n", 0.1, c.layered));
  for (const char* run : {"whole.fvc", "first.fvc", "second.fvc"}) {
    const e2e::result r = m.run(run, 2);
    ASSERT_EQ(r.status, 0) << run << "\n" << r.out << r.err;
  }
  const std::string whole = m.read("whole.rst"), half = m.read("first.rst"), second = m.read("second.rst");
  const size_t cells = 36 * (c.layered ? 4 : 1);
  ASSERT_EQ(whole.size(), 20u + 4u * 36u + 4u * 4u * cells);
  EXPECT_NE(half.substr(20), whole.substr(20)) << "the channel must still be moving";
  // The same steps (the end times agree to the bit) and the same state: every step of the
  // continued run sees the ghost cells, boundary data and held updates of the continuous one.
  // Ghost cells that held the data of the step before (the step's order) against ones filled at
  // the restart time gave 0.8 mm of depth, 1.8 mm/s and 0.0015 psu and a different last step.
  double t_whole = 0.0, t_second = 0.0;
  std::memcpy(&t_whole, whole.data(), 8);
  std::memcpy(&t_second, second.data(), 8);
  EXPECT_EQ(t_second, t_whole);
  size_t differ = 0;
  for (size_t k = 20; k + 4 <= whole.size(); k += 4) differ += whole.compare(k, 4, second, k, 4) != 0;
  EXPECT_EQ(differ, 0u) << "of " << (whole.size() - 20) / 4 << " values";
}

// The restart falls at 0.05 h = 180 s, on the schedules of the held updates (60 s).
INSTANTIATE_TEST_SUITE_P(
    Models, RestartWhileForced,
    ::testing::Values(moving_case{"DepthAveragedLevelBoundary", "BC == WL, 1, wl.csv\nEND BC\n", false},
                      moving_case{"DepthAveragedUpdateIntervalAndWind",
                                  "BC == WL, 1, wl.csv\nBC UPDATE DT == 60\nEND BC\nBC == W10, wind.csv\nEND BC\n"
                                  "INCLUDE WIND == 1\nATMOS UPDATE DT == 60\n",
                                  false},
                      moving_case{"SigmaLayersModeSplitWithWind",
                                  "BC == WL, 1, wl.csv\nEND BC\nBC == W10, wind.csv\nEND BC\nINCLUDE WIND == 1\n"
                                  "ATMOS UPDATE DT == 60\nVERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n"
                                  "VERTICAL MIXING MODEL == PARAMETRIC\nVERTICAL MIXING PARAMETERS == 0.0546, 0.3\n",
                                  true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
