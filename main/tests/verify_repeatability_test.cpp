// Runs that must repeat bit for bit, with second-order reconstruction, mode splitting and a beach
// that wets and dries (the paths the channel and sloshing-basin cases of the results and restart
// tests do not take): one thread against eight, and a run stopped, restarted from its restart
// file and continued against the uninterrupted run, with the CFL rule choosing every step.
#include <cstring>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

/// The beach basin of the volume test, with its initial-condition file, and the run keys of the
/// physics (everything but the times and the start).
void write_beach(const model& m) {
  basin b;
  b.nx = 40;
  b.ny = 3;
  b.triangles = true;
  b.zb = [](int i) { return -1.0 + 0.05 * i; };
  m.write("mesh.2dm", b.text());
  m.write("ic.csv", e2e::still_ic(b, [&b](const basin::cell& k) { return 0.3 - 0.002 * (k.x - b.x0); }));
}
const std::string physics = e2e::default_cfl + "SPATIAL ORDER == 2\nRESTART OVERWRITE == 1\n";

TEST(Repeatability, OneAndEightThreadsGiveIdenticalResultsAtSecondOrderWithWettingAndDrying) {
  model one, eight;
  for (const model* m : {&one, &eight}) {
    write_beach(*m);
    m->write("beach.fvc", e2e::control(physics + "INITIAL CONDITION 2D == ic.csv\n"
                                                 "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V, D\n"
                                                 "OUTPUT INTERVAL == 60\nEND OUTPUT\n",
                                       0.1, true));
  }
  const e2e::result r1 = one.run("beach.fvc", 1);
  const e2e::result r8 = eight.run("beach.fvc", 8);
  ASSERT_EQ(r1.status, 0) << r1.out << r1.err;
  ASSERT_EQ(r8.status, 0) << r8.out << r8.err;
  EXPECT_NE(r8.out.find("Number of OpenMP threads=8"), std::string::npos);
  for (const char* f : {"beach.nc", "beach.rst", "beach_ext_cfl_dt.csv", "beach_int_cfl_dt.csv"}) {
    EXPECT_EQ(e2e::shell("cmp '" + one.file(f) + "' '" + eight.file(f) + "'", nullptr), 0) << f;
  }
}

TEST(Repeatability, ARestartedRunOfAWettingAndDryingBeachEndsBitForBitWhereTheContinuousRunEnds) {
  model m;
  write_beach(m);
  const std::string start = "INITIAL CONDITION 2D == ic.csv\n";
  // the restart is due at 0.05 h in every run: the steps of each end on it
  const std::string due = "WRITE RESTART DT == 0.05\n";
  m.write("whole.fvc", e2e::control(physics + due + start, 0.1, true));
  m.write("first.fvc", e2e::control(physics + due + start, 0.05, true));
  m.write("second.fvc",
          e2e::control(physics + due + "RESTART FILE == first.rst\nUSE RESTART FILE TIME == 1\n", 0.1, true));
  for (const char* run : {"whole.fvc", "first.fvc", "second.fvc"}) {
    const e2e::result r = m.run(run, 3);
    ASSERT_EQ(r.status, 0) << run << "\n" << r.out << r.err;
  }
  const std::string whole = m.read("whole.rst"), half = m.read("first.rst"), second = m.read("second.rst");
  ASSERT_GT(whole.size(), 20u);
  double t_half = 0.0;
  std::memcpy(&t_half, half.data(), 8);
  EXPECT_EQ(t_half, 180.0);
  EXPECT_NE(half.substr(20), whole.substr(20)) << "the basin must still be moving";
  EXPECT_TRUE(second == whole) << "the restarted run differs from the continuous one";
}

}  // namespace
