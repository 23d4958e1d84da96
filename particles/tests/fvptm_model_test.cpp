// The particle model on a small basin: construction and its limit, releases, advection against
// the closed form, random-walk spreading against 2Dt, walls and open boundaries, decay, the
// Eulerian density, restart files, the water-quality exchange and the output files.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "particles/fvptm_rng.hpp"
#include "particles/tests/ptm_fixture.hpp"

namespace {

using fvptm_mod::ctrl;
using fvptm_mod::ROW_ICELL;
using fvptm_mod::ROW_STAT;

// Fixture for running the whole model: a test sets the fields of host, build() turns them and a
// control text into a running ptm, and steps() moves the global clock and the particles together.
// Tests that need a second run in the same body call ptm.destruct() and then SetUp(), which keeps
// the files already in dir. Host fields must be set before build(), as host.build() hands the
// arrays to the model there.
class Model : public ptm_test::PtmFile {
 protected:
  ptm_test::host_model host;
  fvptm_mod::fvptm ptm;

  // Also runs after tests that never built a model, so destruct() has to cope with an empty ptm.
  // The clock is global to the program and is set back to 0 here, or the next test would start at
  // this one's last time.
  void TearDown() override {
    ptm.destruct();
    fvglobal_mod::update_t(0.0);
    PtmFile::TearDown();
  }
  /// Read the control text, build the model on the host and initialise it at t = 0; true
  /// without error.
  bool build(const std::string& text) {
    // A control text that is refused ends the build before run.log is opened, so log then holds
    // nothing from construct() or initialise().
    if (!read(text)) return false;
    fvlog_mod::openlog(dir.file("run.fvc"), dir.path() + "/", "run");
    const fvptm_class::host_arrays h = host.build();
    ptm.construct(h);
    // initialise() needs a constructed model, so it is skipped after an error; the return value
    // below covers both calls through the one error flag.
    if (!fverror_mod::errstat.load()) ptm.initialise();
    fvlog_mod::closelog();
    // The log is read back only after closelog(), when its text is complete; logged() and the
    // failure messages of the tests work on this copy.
    log = testutil::read_file(dir.file("run.log"));
    return !fverror_mod::errstat.load();
  }
  /// Advance the model time by dt and run the particle update, n times.
  void steps(double dt, int n) {
    for (int k = 0; k < n; ++k) {
      // The clock moves first, so update() sees the end of the step and carries the particles from
      // the previous time up to it.
      fvglobal_mod::update_t(fvglobal_mod::t + dt);
      ptm.update();
    }
  }
  // A SEED block that releases mass of group A at one point; the control text must therefore
  // define a GROUP A. The extra lines go inside the block, ahead of END SEED, and each must bring
  // its own line end.
  static std::string point_seed(double x, double y, double mass, const std::string& extra = "") {
    return "SEED PARTICLES == POINT, " + std::to_string(x) + ", " + std::to_string(y) +
           "\nPARTICLE GROUPS == A\nGROUP MASS == " + std::to_string(mass) + "\n" + extra + "END SEED\n";
  }
};

TEST_F(Model, AParticleInUniformFlowMovesUTimesT) {
  host.u = 0.5f;
  host.v = 0.1f;
  ASSERT_TRUE(build("GROUP == A\nEND GROUP\n" + point_seed(15.0, 15.0, 1.0))) << fverror_mod::errstr() << log;
  const auto& s = ptm.lag[0];
  ASSERT_EQ(s.np, 1);
  EXPECT_EQ(s.istat(ROW_STAT, 1), 1);
  // Cells are 10 m wide and host.cell() counts columns and rows from 0, so x = 15 and y = 15 lie
  // in column 1, row 1.
  EXPECT_EQ(s.istat(ROW_ICELL, 1), host.cell(1, 1));
  EXPECT_DOUBLE_EQ(s.xyz(3, 1), -2.0 + 2.0) << "DEPTH 0 is the water surface";
  steps(60.0, 2);
  const double t = fvglobal_mod::t;
  // After 120 s x is 15 + 60 = 75 and y is 15 + 12 = 27, which is column 7, row 2. The tolerance
  // leaves room for 0.1f not being exactly 0.1: over 120 s that shifts y by about 2e-7.
  EXPECT_NEAR(s.xyz(1, 1), 15.0 + 0.5 * t, 1e-5) << "computed " << s.xyz(1, 1);
  EXPECT_NEAR(s.xyz(2, 1), 15.0 + 0.1 * t, 1e-5) << "computed " << s.xyz(2, 1);
  EXPECT_EQ(s.istat(ROW_ICELL, 1), host.cell(7, 2)) << "the walk crossed six sides";
  EXPECT_EQ(s.istat(ROW_STAT, 1), 1);
  EXPECT_TRUE(logged("  Total particle allocation = 1"));
}

// A seed without PARTICLE GROUPS releases every group (ALL, the default), one GROUP MASS value
// each: the masses were dropped and the seed released nothing, without a word.
TEST_F(Model, ASeedWithoutParticleGroupsReleasesEveryGroupItsMass) {
  ASSERT_TRUE(build("GROUP == A\nEND GROUP\nGROUP == B\nEND GROUP\nSEED PARTICLES == POINT, 15.0, 15.0\n"
                    "GROUP MASS == 3, 5\nEND SEED\n"))
      << fverror_mod::errstr() << log;
  // No INITIAL SCALAR MASS is given and each particle then carries a mass of 1, so the masses 3
  // and 5 become 3 and 5 particles.
  EXPECT_EQ(ptm.lag[0].np, 3);
  EXPECT_EQ(ptm.lag[1].np, 5);
}

// The clock advances by 20 s while the Lagrangian step is 30 s, so the two do not line up; the
// outcome must still be one full advance per particle, not one per thread.
TEST_F(Model, EveryThreadOfTheTimeLoopTakesPartInTheUpdate) {
  host.u = 0.5f;
  ASSERT_TRUE(build("GROUP == A\nEND GROUP\nLAGRANGIAN TIMESTEP == 30\n" + point_seed(15.0, 15.0, 50.0)))
      << fverror_mod::errstr();
#pragma omp parallel num_threads(4)
  // There is no work sharing on this loop: each thread runs all six passes and calls update()
  // itself. The barrier keeps the clock still until the whole team has left the previous update,
  // and the implied barrier at the end of single lets no thread enter update() with the old time.
  for (int k = 0; k < 6; ++k) {
#pragma omp barrier
#pragma omp single
    fvglobal_mod::update_t(fvglobal_mod::t + 20.0);
    ptm.update();
  }
  // However the steps fall, together they cover the 120 s since the start.
  EXPECT_DOUBLE_EQ(ctrl.tlast, 120.0);
  for (int p = 1; p <= 50; ++p) ASSERT_NEAR(ptm.lag[0].xyz(1, p), 15.0 + 0.5 * 120.0, 1e-5) << p;
}

// With D = 0.05 and t = 200 s the expected variance is 2 * 0.05 * 200 = 20 m2, a spread of about
// 4.5 m. The 600 m basin keeps its walls 300 m from the release, so no reflection narrows the
// cloud.
TEST_F(Model, RandomWalkSpreadGrowsAsTwoDT) {
  host.nx = host.ny = 60;
  const double D = 0.05, x0 = 300.0, y0 = 300.0;
  const int n = 4000;
  ASSERT_TRUE(build("GROUP == A\nHORIZONTAL DISPERSION MODEL == CONSTANT\nHORIZONTAL DISPERSION PARAMETERS == 0.05\n"
                    "END GROUP\n" +
                    point_seed(x0, y0, n)))
      << fverror_mod::errstr();
  const auto& s = ptm.lag[0];
  ASSERT_EQ(s.np, n);
  steps(10.0, 20);
  const double t = fvglobal_mod::t;
  double mx = 0, my = 0;
  for (int p = 1; p <= n; ++p) {
    ASSERT_EQ(s.istat(ROW_STAT, p), 1);
    mx += s.xyz(1, p) - x0;
    my += s.xyz(2, p) - y0;
  }
  // The mean is removed before the variance is formed, and the sums below are divided by n - 1
  // because the mean comes from the same sample.
  mx /= n;
  my /= n;
  double vx = 0, vy = 0;
  for (int p = 1; p <= n; ++p) {
    vx += (s.xyz(1, p) - x0 - mx) * (s.xyz(1, p) - x0 - mx);
    vy += (s.xyz(2, p) - y0 - my) * (s.xyz(2, p) - y0 - my);
  }
  vx /= n - 1;
  vy /= n - 1;
  const double expected = 2.0 * D * t;
  // The sample variance of n normal draws has a relative standard error of sqrt(2 / n) (2.2 %);
  // four of them bound it.
  const double tol = 4.0 * std::sqrt(2.0 / n) * expected;
  EXPECT_NEAR(vx, expected, tol) << "computed " << vx << " expected " << expected;
  EXPECT_NEAR(vy, expected, tol) << "computed " << vy << " expected " << expected;
  // The mean of n draws has a standard error of sqrt(20 / 4000) = 0.07 m, so an unwanted drift
  // above about 0.28 m fails the test.
  const double sd_mean = std::sqrt(expected / n);
  EXPECT_NEAR(mx, 0.0, 4.0 * sd_mean);
  EXPECT_NEAR(my, 0.0, 4.0 * sd_mean);
}

TEST_F(Model, VerticalRandomWalksStayBetweenTheBedAndTheSurface) {
  // The seed gives a SIGMA coordinate type but no z, which places all 500 particles at the bed,
  // the most uneven start for a test of mixing.
  ASSERT_TRUE(build("GROUP == A\nVERTICAL DISPERSION MODEL == CONSTANT\nVERTICAL DISPERSION PARAMETERS == 0.01\n"
                    "END GROUP\n" +
                    point_seed(55.0, 15.0, 500.0, "VERTICAL COORDINATE TYPE == SIGMA\n")))
      << fverror_mod::errstr();
  const auto& s = ptm.lag[0];
  // Each step's walk has a spread of sqrt(2 Kz dt) = 1.1 m in 2 m of water: many reflections.
  double below_mid = 0;
  for (int k = 0; k < 40; ++k) {
    steps(60.0, 1);
    for (int p = 1; p <= s.np; ++p) {
      // Both limits are allowed values: a particle may lie exactly on the bed at -2 or on the
      // surface at 0.
      ASSERT_GE(s.xyz(3, p), -2.0) << p;
      ASSERT_LE(s.xyz(3, p), 0.0) << p;
      ASSERT_EQ(s.istat(ROW_STAT, p), 1);
      // The stored depth must be renewed after the move and its reflections; with the surface at 0
      // it is simply -z.
      ASSERT_NEAR(s.prop(fvptm_mod::ROW_DEPTH, p), -s.xyz(3, p), 1e-5);
    }
  }
  // Each comparison adds 0 or 1. For 500 evenly spread particles the share below mid-depth has a
  // standard error of about 0.022, so the band of 0.1 is more than four of them.
  for (int p = 1; p <= s.np; ++p) below_mid += s.xyz(3, p) < -1.0;
  // Released at the bed, the particles end spread evenly over the depth.
  EXPECT_NEAR(below_mid / s.np, 0.5, 0.1);
}

TEST_F(Model, RandomWalksRepeatBitForBitOnAnyNumberOfThreads) {
  host.nx = host.ny = 20;
  host.u = 0.05f;
  const std::string text =
      "GROUP == A\nHORIZONTAL DISPERSION MODEL == CONSTANT\nHORIZONTAL DISPERSION PARAMETERS == 0.5\n"
      "VERTICAL DISPERSION MODEL == CONSTANT\nVERTICAL DISPERSION PARAMETERS == 0.01\nEND GROUP\n" +
      point_seed(100.0, 100.0, 1000.0, "VERTICAL COORDINATE TYPE == SIGMA\n");
  // Each run from the start: a fresh control record and model, then 10 steps of 20 s on a team
  // of n threads, as the time loop runs them.
  const auto run = [&](int n) {
    ptm.destruct();
    fvptm_mod::ctrl.ctrl_destruct();
    fvptm_mod::fvptm_ctrl{}.ctrl_initialise();
    fvglobal_mod::update_t(0.0);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot stand in a lambda
    // that returns a vector.
    EXPECT_TRUE(build(text)) << fverror_mod::errstr();
#pragma omp parallel num_threads(n)
    for (int k = 0; k < 10; ++k) {
#pragma omp barrier
#pragma omp single
      fvglobal_mod::update_t(fvglobal_mod::t + 20.0);
      ptm.update();
    }
    // The positions are copied out, because the next run destructs the model that holds them.
    const auto& xyz = ptm.lag[0].xyz;
    return std::vector<double>(xyz.begin(), xyz.end());
  };
  const std::vector<double> one = run(1);
  double spread = 0.0;
  // Positions are stored three to a particle, so a stride of 3 picks the x values. The current
  // alone moves them 0.05 * 200 = 10 m, which is taken off to leave the random part.
  for (size_t k = 0; k < one.size(); k += 3) spread = std::max(spread, std::abs(one[k] - 100.0 - 0.05 * 200.0));
  // Without this check a walk that never moved anything would pass the comparison below on any
  // team. The expected spread is sqrt(2 * 0.5 * 200) = 14 m, so the farthest of 1000 particles
  // lies well beyond 10 m.
  ASSERT_GT(spread, 10.0) << "the walk spreads the cloud";
  // (More threads in the program's own run: Particles.RandomWalksRepeatBitForBitOnTwoAndEightThreads.)
  for (int n : {2, 3}) {
    const std::vector<double> other = run(n);
    ASSERT_EQ(other.size(), one.size());
    size_t differ = 0;
    // Comparing the bytes is stricter than ==, which takes 0.0 and -0.0 as equal, and it also
    // treats two identical NaNs as the same.
    for (size_t k = 0; k < one.size(); ++k) differ += std::memcmp(&one[k], &other[k], sizeof(double)) != 0;
    EXPECT_EQ(differ, 0u) << n << " threads";
  }
}

TEST(ParticleStream, PhiloxGivesThePublishedBlocks) {
  // Known answers of Philox4x32-10 published with the generator (Salmon et al. 2011, SC'11;
  // the Random123 library's kat_vectors): counter, key, result.
  struct kat {
    std::array<uint32_t, 4> ctr;
    std::array<uint32_t, 2> key;
    std::array<uint32_t, 4> out;
  };
  const kat cases[] = {
      {{0u, 0u, 0u, 0u}, {0u, 0u}, {0x6627e8d5u, 0xe169c58du, 0xbc57ac4cu, 0x9b00dbd8u}},
      {{0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu},
       {0xffffffffu, 0xffffffffu},
       {0x408f276du, 0x41c83b0eu, 0xa20bc7c6u, 0x6d5451fdu}},
      {{0x243f6a88u, 0x85a308d3u, 0x13198a2eu, 0x03707344u},
       {0xa4093822u, 0x299f31d0u},
       {0xd16cfe09u, 0x94fdccebu, 0x5001e420u, 0x24126ea1u}},
  };
  for (const kat& c : cases) EXPECT_EQ(fvptm_mod::detail::philox4x32_10(c.ctr, c.key), c.out) << std::hex << c.ctr[0];
  // A stream is its inputs alone: the same particle and time give the same draws, another slot
  // or another time others.
  using fvptm_mod::detail::particle_stream;
  particle_stream a(7u, 1, 5, 60.0), b(7u, 1, 5, 60.0), c(7u, 1, 6, 60.0), d(7u, 1, 5, 70.0);
  // The first draw of a is kept, so that b, c and d are each judged by their own first draw
  // against the same number.
  const double ua = a.uniform();
  EXPECT_EQ(ua, b.uniform());
  EXPECT_NE(ua, c.uniform());
  EXPECT_NE(ua, d.uniform());
}

TEST_F(Model, GhostColumnsOfTheHostAreNotTracked) {
  // The host's column arrays run on into its ghost columns (one per open-boundary face); the
  // model reads only the real ones, and a particle crossing the open side is lost.
  host.u = -2.0f;
  host.ghosts = 4;
  host.west_nodestring(1);
  ASSERT_TRUE(build("OPEN BOUNDARY NODESTRING == 1\nGROUP == A\nEND GROUP\n" + point_seed(5.0, 15.0, 1.0)))
      << fverror_mod::errstr();
  // Both counts must stop at the real cells although the host arrays are four columns longer; here
  // there is one layer, so 2D and 3D counts agree.
  EXPECT_EQ(ptm.eul.nc2, host.nc());
  EXPECT_EQ(ptm.eul.nc3, host.nc());
  // The move is 2 * 10 = 20 m west from x = 5, across the open side at x = 0.
  steps(10.0, 1);
  EXPECT_EQ(ptm.lag[0].istat(ROW_STAT, 1), -9);
}

TEST_F(Model, ClosedSidesMirrorParticlesAndOpenBoundariesLoseThem) {
  host.u = 2.0f;
  ASSERT_TRUE(build("GROUP == A\nEND GROUP\n" + point_seed(95.0, 15.0, 1.0))) << fverror_mod::errstr();
  steps(10.0, 1);
  const auto& s = ptm.lag[0];
  // The free path would end at 95 + 20 = 115, 15 m beyond the wall at x = 100, so the mirrored
  // position is 85 in column 8. The current is unchanged and pushes the particle at the wall
  // again.
  EXPECT_NEAR(s.xyz(1, 1), 85.0, 1e-9) << "mirrored in the east wall";
  EXPECT_EQ(s.istat(ROW_STAT, 1), 1);
  EXPECT_EQ(s.istat(ROW_ICELL, 1), host.cell(8, 1));
  // Each step is 14 m: from 85 to 99, then 113 is mirrored to 87, then 101 to 99, so nearly every
  // step meets the wall.
  for (int k = 0; k < 30; ++k) {
    steps(7.0, 1);
    ASSERT_LE(s.xyz(1, 1), 100.0);
    ASSERT_GE(s.xyz(1, 1), 0.0);
    ASSERT_EQ(s.istat(ROW_STAT, 1), 1);
  }
  ptm.destruct();
  SetUp();
  // SetUp() does not restore the host, so its current and boundaries are put back to their
  // defaults here before the open side is added.
  host = {};
  host.u = -2.0f;
  host.west_nodestring(1);
  ASSERT_TRUE(build("OPEN BOUNDARY NODESTRING == 1\nGROUP == A\nEND GROUP\n" + point_seed(5.0, 15.0, 1.0)))
      << fverror_mod::errstr();
  steps(10.0, 1);
  // A new reference is taken because s belongs to the particle sets of the destructed model.
  const auto& s2 = ptm.lag[0];
  EXPECT_EQ(s2.istat(ROW_STAT, 1), -9);
  // A lost particle keeps its slot but has cell 0 and NaN coordinates, so code that walks the
  // slots must look at the status before using either.
  EXPECT_EQ(s2.istat(ROW_ICELL, 1), 0);
  EXPECT_TRUE(std::isnan(s2.xyz(1, 1)) && std::isnan(s2.xyz(3, 1)));
  steps(10.0, 1);
  EXPECT_EQ(s2.istat(ROW_STAT, 1), -9) << "a lost particle stays lost";
}

// Drives fvptm_seed_update() on a hand-made seed of one group, without a model. The carry is the
// mass asked for but not yet released; it turns negative when whole particles put out more than
// was asked.
TEST_F(Model, ReleasesFollowTheRequestedMassWithACarriedRemainder) {
  fvptm_mod::fvptm_seed s;
  const auto setup = [&](double mtot, double pmass, int32_t ntot, double t0, double t1) {
    // Each case starts from an empty seed whose tprev is its own start time, which is why the
    // clock may go back from 39600 s to 5 s between cases.
    s = {};
    s.grpid = {1};
    s.mtot = {mtot};
    s.pmass = {pmass};
    s.ntot = {ntot};
    s.nrel = s.nseeded = {0};
    s.relmass = s.carry = s.cummass = {0.0};
    s.tstart = t0;
    s.tend = t1;
    s.tprev = t0;
  };
  const auto at = [&](double t) {
    fvglobal_mod::update_t(t);
    fvptm_mod::fvptm_seed_update(s);
    return s.nrel[0];
  };
  // 100 particles over ten hours make 10 an hour: none at the start, when no time has passed, and
  // none after the end time.
  setup(100.0, 1.0, 100, 0.0, 36000.0);
  EXPECT_EQ(at(0.0), 0);
  for (int h = 1; h <= 9; ++h) EXPECT_EQ(at(3600.0 * h), 10) << h;
  EXPECT_EQ(at(36000.0), 10);
  EXPECT_EQ(at(39600.0), 0);
  EXPECT_EQ(s.nseeded[0], 100);
  setup(10.0, 3.0, 4, 0.0, 10.0);
  // Half of the mass is 5, or 1.67 particles of 3; two go out with a mass of 6, leaving a carry of
  // 5 - 6 = -1. At the end time the remaining 4 is only 1.33 particles, yet two are expected,
  // which completes ntot = 4.
  EXPECT_EQ(at(5.0), 2);
  EXPECT_DOUBLE_EQ(s.carry[0], -1.0);
  EXPECT_EQ(at(10.0), 2);
  // A constant flux of 2 per second, parcels of 100, updates 60 s apart.
  setup(0.0, 100.0, 1000, 0.0, 0.0);
  s.ts.emplace();
  s.ts->time = {0.0, 3600.0};
  s.ts->val.allocate(1, 2);
  s.ts->val.fill(2.0f);
  // Each update asks for 2 * 60 = 120 and rounds to the nearest whole particle. The first releases
  // 1 and carries 20, the second has 140 and carries 40, the third has 160, releases 2 and carries
  // -40, and the fifth comes out at 0.
  const int32_t want[] = {1, 1, 2, 1, 1};
  const double carry[] = {20, 40, -40, -20, 0};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(at(60.0 * (k + 1)), want[k]) << k;
    EXPECT_NEAR(s.carry[0], carry[k], 1e-9) << k;
  }
}

TEST_F(Model, FileSeedsTakeTheirPositionsInTurnOrDrawThemInsideAPolygon) {
  write("pts.csv", "X,Y,DEPTH\n5,5,0.5\n15,5,0.5\n25,5,1.5\n35,5,0.5\n45,5,0.5\n");
  write("poly.csv", "X,Y\n20,10\n40,10\n40,30\n20,30\n");
  ASSERT_TRUE(build("GROUP == A\nEND GROUP\n"
                    "SEED PARTICLES == XYZ\nXYZ FILE == pts.csv\nPARTICLE GROUPS == A\nGROUP MASS == 12\nEND SEED\n"
                    "SEED PARTICLES == POLYGON\nPOLYGON FILE == poly.csv\nPARTICLE GROUPS == A\nGROUP MASS == 200\n"
                    "VERTICAL COORDINATE TYPE == SIGMA\nEND SEED\n"))
      << fverror_mod::errstr() << log;
  const auto& s = ptm.lag[0];
  ASSERT_EQ(s.np, 212);
  EXPECT_EQ(ptm.seeds[0].npos, 5);
  // Twelve particles over five file positions go round twice and then use the first two again.
  const double xs[] = {5, 15, 25, 35, 45, 5, 15, 25, 35, 45, 5, 15};
  for (int p = 1; p <= 12; ++p) EXPECT_DOUBLE_EQ(s.xyz(1, p), xs[p - 1]) << p;
  EXPECT_DOUBLE_EQ(s.xyz(3, 1), -0.5) << "half a metre below the surface";
  EXPECT_DOUBLE_EQ(s.xyz(3, 3), -1.5);
  // Seeds fill the slots in the order of their blocks, so the polygon's particles follow the
  // twelve of the first seed.
  for (int p = 13; p <= 212; ++p) {
    ASSERT_TRUE(s.xyz(1, p) >= 20.0 && s.xyz(1, p) <= 40.0 && s.xyz(2, p) >= 10.0 && s.xyz(2, p) <= 30.0) << p;
    ASSERT_DOUBLE_EQ(s.xyz(3, p), -2.0) << "sigma 0 (no z given) is the bed";
    ASSERT_EQ(s.istat(ROW_STAT, p), 1);
  }
  ptm.destruct();
  SetUp();
  // The time falls from 2 back to 1 in the last row, so the whole series has to be read before the
  // error can show.
  write("ts.csv", "TIME,FLUX_GRP_1\n0,1\n2,1\n1,1\n");
  EXPECT_FALSE(build("GROUP == A\nEND GROUP\nSEED PARTICLES == POINT, 15, 15\nPARTICLE GROUPS == A\n"
                     "TIMESERIES FILE == ts.csv\nEND SEED\n"));
  EXPECT_EQ(fverror_mod::errstr(), "TIME column must be monotonically increasing");
  // The error stack names the calls from the outside in; rfind with position 0 tests only that the
  // text starts this way.
  EXPECT_EQ(fverror_mod::errstack().rfind("fvptm_construct:fvptm_seed_construct:init_seed_tseries:", 0), 0u)
      << fverror_mod::errstack();
}

TEST_F(Model, TheAllocationLimitIsCheckedAndRequestsSizeTheSets) {
  const std::string text = "MAXIMUM PARTICLES == 4\nGROUP == A\nINITIAL SCALAR MASS == 3\nEND GROUP\nGROUP == B\nEND GROUP\n";
  // A mass of 10 in particles of 3 needs 3.33, so 4 slots are allocated, exactly the limit, which
  // is still allowed. The 13 used below needs 4.33, so 5 slots, and is refused.
  ASSERT_TRUE(build(text + point_seed(15.0, 15.0, 10.0))) << fverror_mod::errstr();
  EXPECT_EQ(ptm.lag[0].np, 4) << "10 / 3 rounded up";
  EXPECT_EQ(ptm.lag[1].np, 0);
  EXPECT_TRUE(logged("  Group A total particles = 4"));
  ptm.destruct();
  SetUp();
  EXPECT_FALSE(build(text + point_seed(15.0, 15.0, 13.0)));
  EXPECT_EQ(fverror_mod::errstr(), "Total particle allocation exceeds current limit.");
  EXPECT_TRUE(logged("Total particle allocation exceeds current limit of 4"));
  EXPECT_TRUE(logged("Limit can be set using 'MAXIMUM PARTICLES == NEW_LIMIT'"));
  ptm.destruct();
  SetUp();
  EXPECT_FALSE(build("GROUP == A\nEND GROUP\n" + point_seed(150.0, 15.0, 1.0)));
  // the seed is named by its line's values and its file, so that a user finds which one
  EXPECT_EQ(fverror_mod::errstr().rfind("Particle seed location is outside model domain: SEED PARTICLES == POINT, "
                                        "150.0000, 15.00000 of file ", 0),
            0u)
      << fverror_mod::errstr();
  SetUp();
  // SetUp() has renewed the control record and no control text is read after it, so construct()
  // must refuse to start.
  fvptm_mod::fvptm fresh;
  fresh.construct(host.build());
  EXPECT_EQ(fverror_mod::errstr(), "PTM control file must first be read in order to activate module.");
}

TEST_F(Model, DecayFreesParticlesAndDensitiesFollowTheParticles) {
  ASSERT_TRUE(build("GROUP == A\nINITIAL SCALAR MASS == 2\nEND GROUP\nGROUP == B\nEND GROUP\n" +
                    point_seed(15.0, 15.0, 6.0)))
      << fverror_mod::errstr();
  const int c = host.cell(1, 1);
  // Filled with -1 so that a cell the call left alone would show; cells without particles must be
  // set to 0, as rho[0] checks.
  std::vector<float> rho(static_cast<size_t>(host.nc()), -1.0f);
  ptm.eulerian_density(rho, 0, false);
  EXPECT_FLOAT_EQ(rho[c - 1], 6.0f / (100.0f * 2.0f)) << "three particles of 2 g in 200 m3";
  EXPECT_EQ(rho[0], 0.0f);
  // Groups count from 1 here: 2 is B, which has no particles and gives 0, while 3 is no group at
  // all and gives NaN.
  ptm.eulerian_density(rho, 2, false);
  EXPECT_EQ(rho[c - 1], 0.0f);
  ptm.eulerian_density(rho, 3, false);
  EXPECT_TRUE(std::isnan(rho[0]));
  ptm.eulerian_density(rho, 0, true);
  EXPECT_EQ(rho[c - 1], 0.0f) << "no particle bed";
  ptm.destruct();
  SetUp();
  ASSERT_TRUE(build("GROUP == A\nDECAY MODEL == LINEAR\nDECAY PARAMETERS == 0, 1, 0\nEND GROUP\n" +
                    point_seed(15.0, 15.0, 2.0)))
      << fverror_mod::errstr();
  steps(60.0, 1);
  // Decay ends a particle with status -1, unlike the -9 of one lost over an open boundary, and its
  // mass must be 0 so that it adds nothing to the density.
  EXPECT_EQ(ptm.lag[0].istat(ROW_STAT, 1), -1);
  EXPECT_EQ(ptm.lag[0].mass(1, 1), 0.0f);
  ptm.eulerian_density(rho, 0, false);
  EXPECT_EQ(rho[c - 1], 0.0f);
}

TEST_F(Model, TheRestartFileCarriesStatusPositionsAndMasses) {
  // The folder and the run name together make the restart file's name, run_ptm.rst.
  fvlog_mod::logdir = dir.path() + "/";
  fvglobal_mod::fvc = "run";
  ASSERT_TRUE(build("GROUP == A\nEND GROUP\nGROUP == B\nEND GROUP\n" + point_seed(15.0, 25.0, 3.0))) << fverror_mod::errstr();
  ptm.write_restart();
  const std::string file = dir.file("run_ptm.rst");
  ASSERT_TRUE(std::filesystem::exists(file));
  // two groups of 3 and 0 slots, then the second part
  const std::string bytes = testutil::read_file(file);
  // The first part ends at byte 16 + 100 + 4 = 120: group A has a 4-byte count and 28 + 4 bytes
  // for each of three slots, the empty group B only its count. The size is asserted first because
  // substr() throws when it starts beyond the end.
  ASSERT_GT(bytes.size(), 16u + (4 + 84 + 12) + 4 + 16);
  EXPECT_EQ(bytes.substr(16 + (4 + 84 + 12) + 4, 8), "PTMSTATE");
  int64_t part = 0;
  // The 8 bytes after the tag, from byte 128, give the length of what follows, so the file must
  // end exactly that far after byte 136. The copy avoids reading an integer through a char
  // pointer.
  std::memcpy(&part, bytes.data() + 16 + (4 + 84 + 12) + 4 + 8, 8);
  EXPECT_EQ(bytes.size(), 16u + (4 + 84 + 12) + 4 + 16 + static_cast<uint64_t>(part));
  std::vector<int32_t> counts(2, -1);
  // Called without a model, the reader is used only for the slots per group, which a new run needs
  // to size its sets before it can take in the particles.
  fvptm_mod::fvptm_read_restart(nullptr, counts, file);
  EXPECT_EQ(counts[0], 3);
  EXPECT_EQ(counts[1], 0);
  ptm.destruct();
  SetUp();
  // A run from the restart with another seed: three restart slots plus one seeded particle.
  ASSERT_TRUE(build("RESTART FILE == run_ptm.rst\nGROUP == A\nEND GROUP\nGROUP == B\nEND GROUP\n" +
                    point_seed(55.0, 5.0, 1.0)))
      << fverror_mod::errstr() << log;
  const auto& s = ptm.lag[0];
  ASSERT_EQ(s.np, 4);
  // The restart slots come first and the new seed's particle takes slot 4, so the next free slot
  // is 5.
  EXPECT_EQ(s.inext, 5);
  for (int p = 1; p <= 3; ++p) {
    EXPECT_DOUBLE_EQ(s.xyz(1, p), 15.0);
    EXPECT_DOUBLE_EQ(s.xyz(2, p), 25.0);
    EXPECT_EQ(s.istat(ROW_STAT, p), 1);
  }
  EXPECT_DOUBLE_EQ(s.xyz(1, 4), 55.0);
  EXPECT_TRUE(logged("    Restart file allocation = 3"));
  EXPECT_NE(log.find("records the releases of other seeds than the particle control file"), std::string::npos) << log;
  ptm.destruct();
  SetUp();
  // The file holds two groups and this control text one; the counts must agree.
  EXPECT_FALSE(build("RESTART FILE == run_ptm.rst\nGROUP == A\nEND GROUP\n"));
  EXPECT_EQ(fverror_mod::errstr(), "Restart file incompatible with number of particle groups");
}

TEST_F(Model, TheWaterQualityExchangeCoversEverySlotForQualifyingModels) {
  // Each particle carries 1 + 4 = 5 over its two scalars, so a group mass of 10 gives two
  // particles.
  ASSERT_TRUE(build("NSCALAR == 2\nGROUP == A\nINITIAL SCALAR MASS == 1, 4\nEND GROUP\n" + point_seed(15.0, 15.0, 10.0)))
      << fverror_mod::errstr();
  fv::farray<int32_t, 2> istat;
  fv::farray<double, 2> tstat, prop, mass;
  int32_t npart = -1, status = -1;
  // A model name that does not qualify still gets the particle count and a zero status, but the
  // arrays stay unallocated, so a caller must not index them on the count alone.
  ptm.wq_copy("Stubs", 2, npart, istat, tstat, prop, mass, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(npart, 2);
  EXPECT_FALSE(istat.allocated());
  ptm.wq_copy("BGMX", 2, npart, istat, tstat, prop, mass, status);
  EXPECT_FALSE(mass.allocated());
  ptm.wq_copy("RAVLEN WQ: PHYTO", 2, npart, istat, tstat, prop, mass, status);
  ASSERT_TRUE(mass.allocated());
  EXPECT_EQ(istat(1, 2), 1);
  EXPECT_EQ(istat(2, 2), 1);
  EXPECT_EQ(istat(3, 1), host.cell(1, 1));
  EXPECT_DOUBLE_EQ(prop(1, 1), 15.0);
  EXPECT_DOUBLE_EQ(mass(2, 2), 4.0);
  // The model keeps its masses as float while the exchange uses double; 0.25 and 4 are exact in
  // both, so the values can be compared for equality. The first index is the scalar, the second
  // the particle.
  mass(1, 2) = 0.25;
  ptm.wq_update(mass);
  EXPECT_EQ(ptm.lag[0].mass(1, 2), 0.25f);
  EXPECT_EQ(ptm.lag[0].mass(2, 2), 4.0f);
}

// The shell's command -v returns 0 only when the program is found on the path, so the test is
// skipped rather than failed on machines without the netCDF tools.
bool have_ncdump() { return testutil::run("command -v ncdump") == 0; }

TEST_F(Model, TheTrajectoryFileHoldsPackedPositionsStatusAndParameters) {
  if (!have_ncdump()) GTEST_SKIP() << "ncdump not found";
  host.u = 0.5f;
  ASSERT_TRUE(build("GROUP == A\nEND GROUP\nOUTPUT == PTM_NETCDF\nOUTPUT PARAMETERS == mass, age\nOUTPUT INTERVAL == 60\n"
                    "END OUTPUT\n" +
                    point_seed(15.0, 15.0, 2.0)))
      << fverror_mod::errstr() << log;
  // Two particles; the output is written after each step's move, under the time of the positions
  // it holds (the time the log shows), as their ages say.
  steps(60.0, 2);
  ptm.destruct();  // closes the file
  std::string out;
  ASSERT_EQ(testutil::run("ncdump -h " + dir.file("run_ptm.nc"), &out), 0) << out;
  for (const char* s : {"trajectory = 2 ;", "spatial = 3 ;", "mass_consituents = 1 ;", "time = UNLIMITED ; // (2 currently)",
                        "double Time(time) ;", "ubyte groupID(trajectory) ;", "byte stat(time, trajectory) ;",
                        "short x(time, trajectory) ;", "x:_FillValue = 32767s ;", "float mass(time, trajectory, mass_consituents) ;",
                        "float age(time, trajectory) ;", ":featureType = \"trajectory\" ;",
                        ":Origin = \"Created by RAVLEN FV Particle Tracking Module\" ;", ":spherical = \"false\" ;",
                        "age:units = \"hours\" ;", "Time:long_name = \"output time\" ;"}) {
    EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
  }
  EXPECT_NE(out.find("x:units = \"m                             \" ;"), std::string::npos) << "30 characters";
  ASSERT_EQ(testutil::run("ncdump -v Time,stat,x,age " + dir.file("run_ptm.nc"), &out), 0);
  // Times and ages are in hours: 60 s is 1/60 = 0.016667.
  EXPECT_NE(out.find("Time = 0.0166666666666667, 0.0333333333333333 ;"), std::string::npos) << out;
  EXPECT_NE(out.find("stat =\n  1, 1,\n  1, 1 ;"), std::string::npos) << out;
  EXPECT_NE(out.find("age =\n  0.01666667, 0.01666667,\n  0.03333334, 0.03333334 ;"), std::string::npos) << out;
  // x = stored * scale + offset, to within one step of the packing.
  const double scale = (100.0 - 0.0) * 1.05 / 32767.0, offset = 50.0;
  const auto pos = out.find("x =\n  ");
  ASSERT_NE(pos, std::string::npos);
  int a = 0, b = 0;
  // The second particle of the first record is read but not stored by %*d, and it does not count
  // in the result, hence 2.
  ASSERT_EQ(std::sscanf(out.c_str() + pos, "x =\n  %d, %*d,\n  %d", &a, &b), 2);
  EXPECT_NEAR(a * scale + offset, 45.0, scale);
  EXPECT_NEAR(b * scale + offset, 75.0, scale);
}

TEST_F(Model, VtkFilesAreNumberedPerWriteAndGroup) {
  ASSERT_TRUE(build("GROUP == A\nEND GROUP\nOUTPUT == PTM_VTK\nOUTPUT INTERVAL == 60\nEND OUTPUT\n" +
                    point_seed(15.0, 15.0, 1.0)))
      << fverror_mod::errstr() << log;
  steps(60.0, 2);
  const std::string f1 = dir.file("run_ptm_GID1_0001.vtk"), f2 = dir.file("run_ptm_GID1_0002.vtk");
  ASSERT_TRUE(std::filesystem::exists(f1)) << log;
  ASSERT_TRUE(std::filesystem::exists(f2));
  const std::string text = testutil::read_file(f1);
  // Everything ahead of the velocity block is compared exactly, column widths included. If that
  // block were absent, find() would give npos and the whole text would be compared and fail.
  EXPECT_EQ(text.substr(0, text.find("SCALARS uvw ")),
            "# vtk DataFile Version 2.0\nRAVLEN FV Data\nASCII\nDATASET POLYDATA\nPOINTS        1 float\n"
            " 0.1500000E+02  0.1500000E+02  0.0000000E+00\nPOINT_DATA         1\nSCALARS stat int 1\n"
            "LOOKUP_TABLE default\n    1\n");
  EXPECT_NE(text.find("SCALARS mass_1 float 1\nLOOKUP_TABLE default\n 0.1000000E+01\n"), std::string::npos) << text;
}

TEST_F(Model, AFailedWriteIsLoggedAndTheScheduleStillAdvances) {
  ASSERT_TRUE(build("GROUP == A\nEND GROUP\nOUTPUT == PTM_VTK\nOUTPUT INTERVAL == 60\nEND OUTPUT\n" +
                    point_seed(15.0, 15.0, 1.0)))
      << fverror_mod::errstr() << log;
  // A folder where the first file would go makes the writer fail.
  std::filesystem::create_directory(dir.file("run_ptm_GID1_0001.vtk"));
  const double before = ptm.outputs[0].tnext;
  // build() closed the log, so it is opened again for the update to have somewhere to write.
  fvlog_mod::openlog(dir.file("run.fvc"), dir.path() + "/", "run");
  steps(60.0, 1);
  fvlog_mod::closelog();
  EXPECT_TRUE(fverror_mod::errstat.load());
  // the record due at 0 was written (and failed) at 60 s, which is also the next grid time
  EXPECT_EQ(ptm.outputs[0].tnext, before + 120.0);
  EXPECT_NE(testutil::read_file(dir.file("run.log")).find("    Writing PTM_VTK output. t ="), std::string::npos);
}

}  // namespace
