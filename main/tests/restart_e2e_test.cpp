// Restarting a run: a run stopped half way and continued from its restart file ends bit for bit
// where the uninterrupted run ends, with second-order reconstruction, horizontal mixing and a
// salinity front moving in a sloshing basin started from an initial-condition file.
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
  // the first run stopped at its end time (0.05 h), within a step of 1 s
  EXPECT_GE(t_half, 180.0);
  EXPECT_LE(t_half, 181.0);
  EXPECT_GE(t_whole, 360.0);
  EXPECT_NE(half.substr(20), whole.substr(20)) << "the basin must still be moving";
  EXPECT_TRUE(second == whole) << "the restarted run differs from the continuous one";
}

}  // namespace
