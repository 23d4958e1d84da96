// The particle drift, motility and diffusivity laws on one particle of a small basin, against
// their formulas computed here: wind drift, Stokes drift from the wave field's transport and from
// linear wave theory, the swimming headings and the diffusivity of the hydrodynamic model.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "particles/fvptm_detail.hpp"
#include "particles/tests/ptm_fixture.hpp"

namespace {

using fvptm_mod::ctrl;
using fvptm_mod::proc_args;
namespace detail = fvptm_mod::detail;

constexpr double deg = std::numbers::pi / 180.0;

class Laws : public ptm_test::PtmFile {
 protected:
  ptm_test::host_model host;
  fvptm_mod::fvptm ptm;
  int c = 0;  ///< the particle's cell

  void SetUp() override {
    PtmFile::SetUp();
    host.wave_rows = 12;
    c = host.cell(2, 1);
  }
  void TearDown() override {
    ptm.destruct();
    PtmFile::TearDown();
  }
  /// One particle of group A with the given group lines, released at (25, 15).
  void build(const std::string& group) {
    ASSERT_TRUE(read("GROUP == A\n" + group + "END GROUP\nSEED PARTICLES == POINT, 25, 15\nPARTICLE GROUPS == A\n"
                     "GROUP MASS == 1\nEND SEED\nWAVE DEPTH LIMITS == 0.5, 1.5\n"))
        << fverror_mod::errstr() << log;
    ASSERT_TRUE(construct()) << fverror_mod::errstr();
    ASSERT_EQ(ptm.lag[0].np, 1);
  }
  /// Build and initialise the model on the host; true without error.
  bool construct() {
    fvlog_mod::openlog(dir.file("run.fvc"), dir.path() + "/", "run");
    ptm.construct(host.build());
    if (!fverror_mod::errstat.load()) ptm.initialise();
    fvlog_mod::closelog();
    return !fverror_mod::errstat.load();
  }
  float& wave(int k) { return host.wave[static_cast<size_t>((c - 1) * host.wave_rows + (k - 1))]; }
  std::array<float, 3> run(fvptm_mod::model_proc f, int32_t stage = 0) {
    std::array<float, 3> out{};
    f(proc_args{ptm.lag[0], 1, ptm.eul, c, stage, 0.0}, out);
    return out;
  }
  void expect_vector(const std::array<float, 3>& got, double speed, double theta, const char* what) {
    EXPECT_NEAR(got[0], speed * std::cos(theta), 1e-6 + 1e-5 * std::fabs(speed)) << what;
    EXPECT_NEAR(got[1], speed * std::sin(theta), 1e-6 + 1e-5 * std::fabs(speed)) << what;
    EXPECT_EQ(got[2], 0.0f) << what;
  }
};

TEST_F(Laws, WindDriftIsAShareOfTheWindTurnedByTheDeflectionAngle) {
  build("WIND DRIFT MODEL == SIMPLE\nWIND DRIFT PARAMETERS == 0.03, 15\n");
  host.wind[static_cast<size_t>(2 * (c - 1))] = 6.0f;
  host.wind[static_cast<size_t>(2 * (c - 1) + 1)] = 8.0f;
  // 3 % of 10 m/s, 15 degrees clockwise of the wind.
  expect_vector(run(detail::do_winddrift_simple), 0.3, std::atan2(8.0, 6.0) - 15.0 * deg, "SIMPLE");
}

// The Stokes drift of the wave field's volume transport Q spread over the depth H, ramped up
// between the WAVE DEPTH LIMITS (0.5 and 1.5 m here).
TEST_F(Laws, StokesDriftCarriesTheWaveTransportOverTheDepth) {
  build("WAVE DRIFT MODEL == STOKES\nWAVE DRIFT PARAMETERS == 0.8, 10\n");
  wave(9) = 0.03f;
  wave(10) = -0.04f;  // 0.05 m2/s
  struct row {
    float H;
    double r;
  };
  for (const row& r : {row{2.0f, 1.0}, row{1.0f, 0.5}, row{0.4f, 0.0}}) {
    host.hh[static_cast<size_t>(c - 1)] = r.H;
    expect_vector(run(detail::do_wavedrift_stokes), r.r * 0.8 * 0.05 / r.H, std::atan2(-0.04, 0.03) - 10.0 * deg,
                  "STOKES");
  }
}

// Linear-wave Stokes drift (e.g. Dean and Dalrymple, Water Wave Mechanics, eq 7.110):
// u_s(z) = a^2 omega k cosh(2 k (z + h)) / (2 sinh^2(k h)), with k from the dispersion relation
// omega^2 = g k tanh(k h), largest at the surface and smallest at the bed.
TEST_F(Laws, LagrangianStokesDriftFollowsLinearWaveTheory) {
  build("WAVE DRIFT MODEL == STOKES_LAGRANGIAN\nWAVE DRIFT PARAMETERS == 1, 0\n");
  const double T = 5.0, h = 2.0, Hs = 0.6, omega = 2.0 * std::numbers::pi / T;
  double k = omega * omega / 9.81;
  for (int it = 0; it < 100; ++it) k = omega * omega / (9.81 * std::tanh(k * h));
  wave(1) = static_cast<float>(Hs);
  wave(2) = static_cast<float>(T);
  wave(3) = 30.0f;  // travelling 30 degrees anticlockwise of east
  wave(12) = static_cast<float>(k * h);
  const double a = Hs / 2.0;
  double prev = 1e9;
  for (double above_bed : {2.0, 1.0, 0.0}) {
    ptm.lag[0].xyz(3, 1) = -2.0 + above_bed;
    const double us = a * a * omega * k * std::cosh(2.0 * k * above_bed) / (2.0 * std::pow(std::sinh(k * h), 2));
    const std::array<float, 3> q = run(detail::do_wavedrift_stokes_lagrangian);
    expect_vector(q, us, 30.0 * deg, "STOKES_LAGRANGIAN");
    EXPECT_LT(std::hypot(q[0], q[1]), prev) << "the drift falls towards the bed";
    prev = std::hypot(q[0], q[1]);
  }
}

TEST_F(Laws, NoWaveDriftWithoutTheFullWaveField) {
  host.wave_rows = 5;
  build("WAVE DRIFT MODEL == STOKES\nWAVE DRIFT PARAMETERS == 1, 0\n");
  wave(1) = 1.0f;
  expect_vector(run(detail::do_wavedrift_stokes), 0.0, 0.0, "STOKES");
  expect_vector(run(detail::do_wavedrift_stokes_lagrangian), 0.0, 0.0, "STOKES_LAGRANGIAN");
}

TEST_F(Laws, SwimmersHoldTheirSpeedOnAHeadingSetByWavesCurrentsOrATarget) {
  build("MOTILITY MODEL == SPEED,WAVES\n  MOTILITY PARAMETERS == 0.2, 90, 0.5, 45\nEND MOTILITY\n"
        "MOTILITY MODEL == SPEED,CURRENTS\n  MOTILITY PARAMETERS == 0.1, -20, 0.05, 180\nEND MOTILITY\n"
        "MOTILITY MODEL == SPEED,TARGET\n  MOTILITY PARAMETERS == 0.3, 125, -25\nEND MOTILITY\n");
  // SPEED,WAVES: 90 degrees off the wave direction above a wave height of 0.5 m, else 45 degrees.
  wave(3) = 200.0f;
  wave(1) = 0.8f;
  expect_vector(run(detail::do_motility_spdwav, 1), 0.2, 110.0 * deg, "SPEED,WAVES in waves");
  wave(1) = 0.3f;
  expect_vector(run(detail::do_motility_spdwav, 1), 0.2, 45.0 * deg, "SPEED,WAVES in low waves");
  // SPEED,CURRENTS: 20 degrees anticlockwise of a current faster than 0.05 m/s, else west.
  ptm.lag[0].prop(1, 1) = 0.0f;
  ptm.lag[0].prop(2, 1) = 0.3f;
  expect_vector(run(detail::do_motility_spdcur, 2), 0.1, 110.0 * deg, "SPEED,CURRENTS in a current");
  ptm.lag[0].prop(2, 1) = 0.01f;
  expect_vector(run(detail::do_motility_spdcur, 2), 0.1, 180.0 * deg, "SPEED,CURRENTS in slack water");
  // SPEED,TARGET on a plane: straight at the target, from (25, 15) to (125, -25).
  expect_vector(run(detail::do_motility_spdtarg, 3), 0.3, std::atan2(-40.0, 100.0), "SPEED,TARGET");
}

// HDMODEL: the hydrodynamic model's diffusivity at the particle, linear between the faces of
// its layer and scaled by p1; zero at the surface and at the bed.
TEST_F(Laws, TheHydrodynamicDiffusivityIsInterpolatedToTheParticle) {
  build("VERTICAL DISPERSION MODEL == HDMODEL\nVERTICAL DISPERSION PARAMETERS == 0.5\n");
  host.nu[static_cast<size_t>(2 * c - 2)] = 0.001f;  // surface face of the column
  host.nu[static_cast<size_t>(2 * c - 1)] = 0.005f;  // bed face
  struct row {
    double z, kz, dkz;
  };
  // Over the 2 m layer the diffusivity grows by 0.004 downwards: -0.002 per metre upwards.
  for (const row& r : {row{-0.5, 0.5 * (0.001 + 0.5 * 0.002), 0.5 * -0.002}, row{-1.5, 0.5 * (0.001 + 1.5 * 0.002), -0.001},
                       row{0.0, 0.0, 0.0}, row{-2.0, 0.0, 0.0}}) {
    ptm.lag[0].xyz(3, 1) = r.z;
    const std::array<float, 3> k = run(detail::do_v_dispersion_hd);
    EXPECT_NEAR(k[0], r.kz, 1e-8) << "z = " << r.z;
    EXPECT_NEAR(k[1], r.dkz, 1e-8) << "z = " << r.z;
  }
}

// Particles whose group gives them no mass could not carry a seeded mass: refused at the seed.
TEST_F(Laws, AGroupWhoseParticlesCarryNoMassIsRefused) {
  ASSERT_TRUE(read("GROUP == A\nINITIAL SCALAR MASS == 0\nEND GROUP\nSEED PARTICLES == POINT, 25, 15\n"
                   "PARTICLE GROUPS == A\nGROUP MASS == 1\nEND SEED\n"))
      << fverror_mod::errstr() << log;
  EXPECT_FALSE(construct());
  EXPECT_EQ(fverror_mod::errstr().rfind("Group \"A\" has a total INITIAL SCALAR MASS of 0", 0), 0u) << fverror_mod::errstr();
  EXPECT_NE(fverror_mod::errstr().find(": its particles cannot carry the seeded mass"), std::string::npos);
}

}  // namespace
