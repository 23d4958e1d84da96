// The particle bed: control files with bed processes read and run, bad bed settings are refused
// with their file and line, particles settle onto the bed and erode from it with the total mass
// kept, the bed densities behind PTM_BED_ALL and PTM_BED_<n>, and the log-law velocity on the
// bed's roughness against its closed form.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "particles/tests/ptm_fixture.hpp"

namespace {

using fvptm_mod::ctrl;
using fvptm_mod::ROW_STAT;

// The physical constants the bed routines use, set as the run sets them.
class Bed : public ptm_test::PtmFile {
 protected:
  ptm_test::host_model host;
  fvptm_mod::fvptm ptm;
  const float rho0 = fvglobal_mod::rho0, g = fvglobal_mod::g, kappa = fvglobal_mod::kappa;

  void SetUp() override {
    PtmFile::SetUp();
    fvglobal_mod::rho0 = 1000.0f;
    fvglobal_mod::g = 9.81f;
    fvglobal_mod::kappa = 0.41f;
  }
  void TearDown() override {
    ptm.destruct();
    fvglobal_mod::update_t(0.0);
    fvglobal_mod::rho0 = rho0;
    fvglobal_mod::g = g;
    fvglobal_mod::kappa = kappa;
    PtmFile::TearDown();
  }
  bool build(const std::string& text) {
    if (!read(text)) return false;
    ptm.construct(host.build());
    if (!fverror_mod::errstat.load()) ptm.initialise();
    return !fverror_mod::errstat.load();
  }
  /// Write the restart file, then build a new model from it and the control text on the same host.
  bool restart(const std::string& text) {
    fvlog_mod::logdir = dir.path() + "/";
    fvglobal_mod::fvc = "run";
    ptm.write_restart();
    ptm.destruct();
    const float u = host.u;
    SetUp();
    host.u = u;
    return build("RESTART FILE == run_ptm.rst\n" + text);
  }
  void steps(double dt, int n) {
    for (int k = 0; k < n; ++k) {
      fvglobal_mod::update_t(fvglobal_mod::t + dt);
      ptm.update();
    }
  }
  /// Mass in the water column and on the bed, from the densities the outputs read.
  std::pair<double, double> masses(int32_t group = 0) {
    std::vector<float> w(static_cast<size_t>(host.nc())), b(w.size());
    ptm.eulerian_density(w, group, false);
    ptm.eulerian_density(b, group, true);
    double mw = 0, mb = 0;
    for (int c = 1; c <= host.nc(); ++c) {
      mw += static_cast<double>(w[c - 1]) * host.h * host.h * host.depth;
      mb += static_cast<double>(b[c - 1]) * host.h * host.h;
    }
    return {mw, mb};
  }
  int on_bed(int32_t group = 1) const {
    int n = 0;
    const auto& s = ptm.lag[static_cast<size_t>(group - 1)];
    for (int p = 1; p <= s.np; ++p) n += s.istat(ROW_STAT, p) == 3;
    return n;
  }
};

const std::string bed_block =
    "BED ROUGHNESS PARAMETERS == 0.01, 0.01\n"
    "MATERIAL == DEFAULT\nLAYER == 1\nDRY DENSITY == 1500, 1500\nEND LAYER\nEND MATERIAL\n";

/// A point release of the listed groups with their masses (one particle per gram).
std::string seed(const std::string& where, const std::string& groups, const std::string& mass,
                 const std::string& extra = "") {
  return "SEED PARTICLES == POINT, " + where + "\nPARTICLE GROUPS == " + groups + "\nGROUP MASS == " + mass + "\n" +
         extra + "END SEED\n";
}
const std::string sigma = "VERTICAL COORDINATE TYPE == SIGMA\n";

TEST_F(Bed, ControlFilesWithBedProcessesReadAndRun) {
  struct file_case {
    const char* what;
    std::string group;
    bool bed_on, bed_records;  // the bed records also carry the roughness and stress some laws read
  };
  const file_case cases[] = {
      {"deposition", "EROSION MODEL == NONE\nDEPOSITION MODEL == WS0\n", true, true},
      {"van Rijn settling", "D50 == 0.0002\nPARTICLE DENSITY == 2650\nSETTLING MODEL == VANRIJN84\n", false, false},
      {"parabolic diffusivity", "VERTICAL DISPERSION MODEL == PARABOLIC\nVERTICAL DISPERSION PARAMETERS == 1\n", false,
       true},
      {"log profile", "VELOCITY PROFILE MODEL == LOGARITHMIC\n", false, true},
  };
  host.u = 0.2f;
  for (const auto& fc : cases) {
    SetUp();
    ASSERT_TRUE(build("GROUP == A\n" + fc.group + "END GROUP\n" + bed_block + seed("15, 15", "A", "20")))
        << fc.what << ": " << fverror_mod::errstr() << log;
    EXPECT_TRUE(ctrl.activated) << fc.what;
    EXPECT_EQ(ctrl.bed_on, fc.bed_on) << fc.what;
    EXPECT_EQ(ptm.eul.bed.size(), fc.bed_records ? static_cast<size_t>(host.nc()) : 0u) << fc.what;
    steps(60.0, 3);
    EXPECT_FALSE(fverror_mod::errstat.load()) << fc.what << ": " << fverror_mod::errstr();
    for (int p = 1; p <= 20; ++p) EXPECT_FALSE(std::isnan(ptm.lag[0].xyz(3, p))) << fc.what << " particle " << p;
    ptm.destruct();
  }
}

TEST_F(Bed, BadBedSettingsAndUnsupportedLawsAreRefusedByName) {
  struct bad_case {
    std::string text;
    std::string error;  // after the file name where the file is named
  };
  const std::string grp = "GROUP == A\nDEPOSITION MODEL == WS0\nEND GROUP\n";
  const std::string file = " of file " + dir.file("run.fvptm");
  const bad_case cases[] = {
      {grp + "MATERIAL == DEFAULT\nLAYER == 1\nMASS == 1\nDRY DENSITY == 0\nEND LAYER\nEND MATERIAL\n",
       "Dry density of group \"A\" in layer 1 must be positive on line 7" + file},
      {grp + "MATERIAL == 3\nLAYER == 1\nMASS == -2\nEND LAYER\nEND MATERIAL\n",
       "Mass of group \"A\" in layer 1 must not be negative on line 6" + file},
      {grp + "MATERIAL == 3\nZA == -0.1\nEND MATERIAL\n", "ZA must not be negative on line 5" + file},
      {"GROUP == A\nSETTLING MODEL == VANRIJN84\nEND GROUP\n",
       "SETTLINGMODEL VANRIJN84 of group \"A\" needs the group's D50 and PARTICLE DENSITY"},
      {"GROUP == A\nD50 == 0.001\nPARTICLE DENSITY == 2650\nEROSION MODEL == VANRIJN04\nEND GROUP\n",
       "EROSIONMODEL VANRIJN04 of group \"A\" needs the external van Rijn model, which particle tracking does not run"},
      {grp + "BED SHEAR MODEL == VANRIJN04\n",
       "BED SHEAR MODEL VANRIJN04 needs the external van Rijn model, which particle tracking does not run"},
  };
  for (const auto& bc : cases) {
    SetUp();
    EXPECT_FALSE(read(bc.text)) << bc.text;
    EXPECT_EQ(fverror_mod::errstr(), bc.error) << bc.text;
    EXPECT_FALSE(ctrl.activated);
  }
  // A bed whose roughness model lacks its parameters would give NaN stresses: refused when built.
  SetUp();
  EXPECT_FALSE(build(grp + "MATERIAL == DEFAULT\nEND MATERIAL\n"));
  EXPECT_EQ(fverror_mod::errstr(), "Bed roughness model KS expects 2 BED ROUGHNESS PARAMETERS, which the material of "
                                   "cell 1 (material id 1) does not give in file " + dir.file("run.fvptm"));
}

TEST_F(Bed, SettlingParticlesReachTheBedAndKeepTheirMass) {
  // 0.01 m/s through 2 m of water with a little vertical mixing: on the bed within a few minutes.
  ASSERT_TRUE(build("GROUP == A\nSETTLING MODEL == CONSTANT\nSETTLING PARAMETERS == 0.01\nDEPOSITION MODEL == WS0\n"
                    "VERTICAL DISPERSION MODEL == CONSTANT\nVERTICAL DISPERSION PARAMETERS == 0.0005\nEND GROUP\n"
                    "GROUP == B\nEND GROUP\n" + bed_block + seed("55, 15", "A, B", "200, 200")))
      << fverror_mod::errstr() << log;
  ASSERT_TRUE(ctrl.bed_on);
  EXPECT_EQ(on_bed(), 0);
  int seen_partly = 0;
  for (int k = 0; k < 8; ++k) {
    steps(60.0, 1);
    const auto [mw, mb] = masses();
    EXPECT_NEAR(mw + mb, 400.0, 400.0 * 1e-5) << "after step " << k + 1 << ": water " << mw << " bed " << mb;
    seen_partly += on_bed() > 0 && on_bed() < 200;
  }
  EXPECT_GE(seen_partly, 1) << "the mixing spreads the arrivals over more than one step";
  EXPECT_EQ(on_bed(1), 200) << "every particle of A has settled";
  EXPECT_EQ(on_bed(2), 0) << "B has no settling";
  const auto [wa, ba] = masses(1);
  EXPECT_NEAR(ba, 200.0, 1e-3);
  EXPECT_NEAR(wa, 0.0, 1e-6);
  const auto [wb, bb] = masses(2);
  EXPECT_NEAR(wb, 200.0, 1e-3);
  EXPECT_EQ(bb, 0.0);
  // The bed layer holds what the bed particles carry, in kg m-2, with its thickness from the
  // dry density.
  const int c = host.cell(5, 1);
  const fvsed_mod::fvsed_bedlayer& lay = ptm.eul.bed[c - 1].layers[0];
  std::vector<float> rho(static_cast<size_t>(host.nc()));
  ptm.eulerian_density(rho, 1, true);
  // Sums of 200 single-precision shares: a relative tolerance of 1e-5.
  EXPECT_NEAR(rho[c - 1], 2.0f, 2e-5f) << "200 g on 100 m2";
  EXPECT_NEAR(lay.mass[0], 0.002f, 2e-8f);
  EXPECT_EQ(lay.mass[1], 0.0f);
  EXPECT_NEAR(lay.thick, 0.002f / 1500.0f, 2e-8f / 1500.0f);
  EXPECT_EQ(ptm.eul.bed[c - 1].top, 1);
}

TEST_F(Bed, BedDensitiesAnswerPerGroupAndForAllGroups) {
  ASSERT_TRUE(build("GROUP == A\nDEPOSITION MODEL == WS0\nEND GROUP\nGROUP == B\nEND GROUP\n" + bed_block +
                    seed("15, 15", "A", "30", sigma) +
                    seed("25, 15", "A, B", "10, 10", sigma)))
      << fverror_mod::errstr() << log;
  // Released at sigma 0, the particles start on the bed.
  EXPECT_EQ(on_bed(1), 40);
  EXPECT_EQ(on_bed(2), 10);
  const int c1 = host.cell(1, 1), c2 = host.cell(2, 1);
  struct density_case {
    int32_t group;
    float at_c1, at_c2;
  };
  for (const density_case& d : {density_case{0, 0.3f, 0.2f}, density_case{1, 0.3f, 0.1f}, density_case{2, 0.0f, 0.1f}}) {
    std::vector<float> rho(static_cast<size_t>(host.nc()), -1.0f);
    ptm.eulerian_density(rho, d.group, true);
    EXPECT_FLOAT_EQ(rho[c1 - 1], d.at_c1) << "group " << d.group;
    EXPECT_FLOAT_EQ(rho[c2 - 1], d.at_c2) << "group " << d.group;
    EXPECT_EQ(rho[0], 0.0f) << "group " << d.group;
    ptm.eulerian_density(rho, d.group, false);
    EXPECT_EQ(rho[c1 - 1], 0.0f) << "nothing in the water, group " << d.group;
  }
  std::vector<float> rho(static_cast<size_t>(host.nc()));
  ptm.eulerian_density(rho, 3, true);
  EXPECT_TRUE(std::isnan(rho[c1 - 1])) << "PTM_BED_3 with two groups";
}

TEST_F(Bed, AStressAboveCriticalErodesBedParticlesAndBelowItNoneLeave) {
  // Mehta erosion, 0.01 g m-2 s-1 per unit excess over 0.1 Pa; 1 m/s over a 1 cm roughness gives
  // about 2.8 Pa, still water none.
  const std::string text =
      "GROUP == A\nEROSION MODEL == MEHTA\nEROSION PARAMETERS == 0.01, 0.1, 1\nEND GROUP\nEULERIAN TIMESTEP == 60\n" +
      bed_block + seed("55, 15", "A", "200", sigma);
  for (const float u : {0.0f, 1.0f}) {
    SetUp();
    host.u = u;
    ASSERT_TRUE(build(text)) << fverror_mod::errstr() << log;
    ASSERT_EQ(on_bed(), 200);
    const fvsed_mod::fvsed_bed& b = ptm.eul.bed[host.cell(5, 1) - 1];
    steps(60.0, 1);
    const auto [mw, mb] = masses();
    EXPECT_NEAR(mw + mb, 200.0, 200.0 * 1e-5) << "u " << u;
    if (u == 0.0f) {
      EXPECT_EQ(b.taum, 0.0f);
      EXPECT_EQ(on_bed(), 200) << "no stress, no erosion";
      EXPECT_EQ(mw, 0.0);
    } else {
      // Smooth and rough friction velocities of the DEFAULT shear model; the rough one governs.
      const double ustar = 0.41 / std::log(11.0 * 2.0 / 0.01);
      EXPECT_NEAR(b.taum, 1000.0 * ustar * ustar, 0.01) << "computed " << b.taum;
      // Pickup is capped at 90 % of the column's mass over the interval, so about 180 leave.
      EXPECT_NEAR(200 - on_bed(), 180, 25) << "eroded " << 200 - on_bed();
      EXPECT_GT(mw, 150.0);
    }
    ptm.destruct();
  }
}

TEST_F(Bed, ManyThreadsShareTheBedAndARestartPutsBedParticlesBackOnTheBed) {
  host.u = 1.0f;
  const std::string groups =
      "GROUP == A\nEROSION MODEL == MEHTA\nEROSION PARAMETERS == 0.01, 0.1, 1\nSETTLING MODEL == CONSTANT\n"
      "SETTLING PARAMETERS == 0.05\nDEPOSITION MODEL == WS0\nEND GROUP\n" + bed_block;
  ASSERT_TRUE(build(groups + seed("55, 15", "A", "200", sigma))) << fverror_mod::errstr() << log;
#pragma omp parallel num_threads(4)
  for (int k = 0; k < 5; ++k) {
#pragma omp barrier
#pragma omp single
    fvglobal_mod::update_t(fvglobal_mod::t + 60.0);
    ptm.update();
  }
  ASSERT_FALSE(fverror_mod::errstat.load()) << fverror_mod::errstr();
  const auto [mw, mb] = masses();
  EXPECT_NEAR(mw + mb, 200.0, 200.0 * 1e-5) << "water " << mw << " bed " << mb;
  const int bed_before = on_bed();
  ASSERT_GT(bed_before, 0) << "eroded particles settle back";
  ASSERT_LT(bed_before, 200);
  const double bed_mass = mb;
  ASSERT_TRUE(restart(groups)) << fverror_mod::errstr() << log;
  // Only the particles travel through the file: the bed is rebuilt from those lying on it.
  EXPECT_EQ(on_bed(), bed_before);
  EXPECT_NEAR(masses().second, bed_mass, 1e-3);
}

TEST_F(Bed, BedLoadRollsBedParticlesDownstreamAtTheCappedSpeedAndTheyStayOnTheBed) {
  host.u = 0.5f;
  const std::string text =
      "GROUP == A\nD50 == 0.0002\nPARTICLE DENSITY == 2650\nDEPOSITION MODEL == WS0\nBEDLOAD MODEL == MPM\n"
      "BEDLOAD PARAMETERS == 8, 0.047, 1.5\nEND GROUP\n" + bed_block;
  ASSERT_TRUE(build(text + seed("55, 15", "A", "100", sigma))) << fverror_mod::errstr() << log;
  const fvsed_mod::fvsed_bed& b = ptm.eul.bed[host.cell(5, 1) - 1];
  const float q = std::hypot(b.blvec[0][0], b.blvec[0][1]), M = 1000.0f * b.layers[0].mass[0];
  ASSERT_GT(q, 0.0f);
  EXPECT_NEAR(b.blvec[0][1], 0.0f, 1e-6f * q) << "along the flow";
  const double speed = std::min(10.0 * std::sqrt(b.taum / 1000.0), static_cast<double>(q / M));
  steps(60.0, 1);
  const auto& s = ptm.lag[0];
  double dx = 0.0;
  for (int p = 1; p <= 100; ++p) {
    ASSERT_EQ(s.istat(ROW_STAT, p), 3) << p;
    ASSERT_EQ(s.xyz(3, p), -2.0) << "a rolling particle lies on the bed";
    dx += (s.xyz(1, p) - 55.0) / 100.0;
  }
  // The speed is jittered by 10 %: the mean of 100 has a spread of 1 %.
  EXPECT_NEAR(dx, 60.0 * speed, 0.04 * 60.0 * speed) << "computed " << dx << " expected " << 60.0 * speed;
  ASSERT_TRUE(restart(text)) << fverror_mod::errstr() << log;
  EXPECT_EQ(on_bed(), 100) << "restarted on the bed, not in the water";
}

TEST_F(Bed, TheLogProfileFollowsTheBedRoughness) {
  host.u = 1.0f;
  ASSERT_TRUE(build("GROUP == A\nVELOCITY PROFILE MODEL == LOGARITHMIC\nEND GROUP\n" + bed_block +
                    seed("15, 15, 0.5", "A", "1", sigma)))
      << fverror_mod::errstr() << log;
  const auto& s = ptm.lag[0];
  ASSERT_NEAR(s.xyz(3, 1), -1.0, 1e-9) << "half way up 2 m of water";
  steps(60.0, 1);
  // u = u* / kappa ln(za / z0) with u* from the depth-mean speed: z0 = ks / 30, ks = 0.01 m.
  const double z0 = 0.01 / 30.0, H = 2.0, za = 1.0;
  const double ustar = 0.41 / (std::log(H / z0) - 1.0 + z0 / H);
  const double speed = ustar / 0.41 * std::log(za / z0);
  EXPECT_NEAR(s.xyz(1, 1), 15.0 + 60.0 * speed, 1e-3) << "computed " << s.xyz(1, 1);
}

}  // namespace
