// The bio-particle model: one particle's decay and what it returns to the water column against
// hand formulas, the age switch, the mass flag, and the sums over the particles of a cell layer.
#include <cmath>
#include <string>
#include <vector>

#include "column_stub.hpp"
#include "libbgm-water/bgm_bio_particles.hpp"

namespace {

using namespace bgm_core;
using bgm_bio_particles::bgm_bio_particles_data_t;

// Fixture for a water column holding just this model; its helpers build a particle as a plain
// array, hand it to the model and read back both the array and the column's rates.
class BioParticles : public column_stub::ModelColumn {
 protected:
  bgm_bio_particles_data_t& ptm() { return model<bgm_bio_particles_data_t>(); }
  // Area 50 times height 2 gives each layer a volume of 100, the divisor that turns what a
  // particle loses into a change of concentration in the expected values below.
  void setup(const std::string& members) {
    write("bgm.nml", "&bgm_bio_particles\n " + members + "\n/\n");
    define({"bgm_bio_particles"}, 2);
    col.set("layer_area", 50.0);
    col.set("layer_ht", 2.0);
  }
  /// A particle of `mass` g born at `birth` s, seen at `now` s; properties p = 1..16 hold 100 + p.
  static std::vector<double> particle(double mass, double birth, double now) {
    // The array is 0-based, so property p sits at p - 1. Mass overwrites the 115 that the loop put
    // at index 14, and the entries at 13 (vertical speed) and 18 (status flag) are written by the
    // model.
    std::vector<double> p(19, 0.0);
    for (int i = 1; i <= 16; ++i) p[size_t(i - 1)] = 100.0 + i;
    p[14] = mass;
    p[16] = birth;
    p[17] = now;
    return p;
  }
  // The view covers the caller's vector, so the model's changes to mass, speed and flag show up in
  // p. ppid is passed by reference because it counts the particles of a layer from one call to the
  // next; a caller starts a new step by setting it to 0.
  void hand(std::vector<double>& p, int32_t& ppid, int32_t layer = 2) {
    ptm().particle_bgc(col.column, layer, ppid, {p.data(), 1, 19});
  }
  double layer_rate(const char* n) { return col.rate(n, 2); }
};

// The tolerance scales with the expected value, so a want of 0 demands an exact match. A computed
// NaN fails, since the comparison is then false.
void expect_rel(double got, double want, double tol, const std::string& what) {
  EXPECT_LE(std::fabs(got - want), tol * std::fabs(want)) << what << ": computed " << got << ", expected " << want
                                                          << ", error " << got - want;
}

// Decay rates and speeds are given per day; the tests divide them by 86400 before comparing.
const char* const members =
    "vvel_new = -2, vvel_old = -8, decay_rate_new = 0.5, decay_rate_old = 0.1, mass_limit = 10, x_nc = 0.15, "
    "x_pc = 0.02, x_dwww = 0.2, x_cdw = 0.4";

TEST_F(BioParticles, ADecayingParticleReturnsItsCarbonAsOxygenDemandNutrientsAndDissolvedMatter) {
  setup(members);
  for (const char* n : {"OXY_oxy", "NIT_amm", "PHS_frp", "OGM_doc", "OGM_don", "OGM_dop"})
    ASSERT_GT(bgm_find_variable(n), 0) << n;
  struct age_case {
    double age, rate, vvel;
  };
  // Younger than a day uses the young rate and speed; exactly a day is old.
  for (const age_case& a : {age_case{3600, 0.5, -2}, age_case{86400, 0.1, -8}}) {
    // Rates add up in the flux arrays, so without this the second age case would also contain what
    // the first one released.
    for (auto& f : col.flux) std::fill(f.begin(), f.end(), 0.0);
    auto p = particle(200.0, 1000.0, 1000.0 + a.age);
    int32_t ppid = 0;
    hand(p, ppid);
    // Mass lost in one step of 900 s: for the young rate 0.5 / 86400 * 900 * 200 = 1.0417 g, for
    // the old rate 0.1 it is 0.2083 g.
    const double d = a.rate / 86400.0 * 900.0 * 200.0;
    // Carbon released per volume and second: the lost mass per second times the two fractions 0.2
    // and 0.4, with 1000 / 12 turning grams into mmol C, over the volume of 100. The young case
    // gives about 7.7e-5.
    const double c = 0.2 * (1000.0 / 12.0) * (d / 900.0) * 0.4 / (50.0 * 2.0);
    expect_rel(p[14], 200.0 - d, 1e-14, "mass");
    EXPECT_EQ(p[13], a.vvel / 86400.0);
    // The flag stays 0 because the remaining mass of about 199 is far above the mass_limit of 10.
    EXPECT_EQ(p[18], 0.0);
    // The released carbon is split in two: 0.7 is respired, taking up oxygen and returning
    // ammonium and phosphate, and 0.3 goes to the dissolved organic pools.
    expect_rel(layer_rate("OXY_oxy"), -0.7 * c, 1e-14, "oxygen");
    expect_rel(layer_rate("NIT_amm"), 0.15 * 0.7 * c, 1e-14, "ammonium");
    expect_rel(layer_rate("PHS_frp"), 0.02 * 0.7 * c, 1e-14, "phosphate");
    expect_rel(layer_rate("OGM_doc"), 0.3 * c, 1e-14, "doc");
    expect_rel(layer_rate("OGM_don"), 0.15 * 0.3 * c, 1e-14, "don");
    expect_rel(layer_rate("OGM_dop"), 0.02 * 0.3 * c, 1e-14, "dop");
    expect_rel(col.at("PTM_dc_flux", 2), 86400.0 * 0.3 * c, 1e-14, "released carbon per day");
    // This diagnostic covers ammonium and dissolved organic nitrogen together, hence no 0.3
    // factor, while the carbon diagnostic above counts the dissolved organic part alone.
    expect_rel(col.at("PTM_dn_flux", 2), 86400.0 * 0.15 * c, 1e-14, "released nitrogen per day");
    expect_rel(col.at("PTM_oxy_flux", 2), -86400.0 * 0.7 * c, 1e-14, "oxygen demand per day");
    EXPECT_EQ(col.rate("OXY_oxy", 1), 0.0);  // only the particle's layer
    // Carbon bookkeeping: what was released equals the decayed mass in mmol C.
    expect_rel((0.7 + 0.3) * c * 50.0 * 2.0 * 900.0, d * 0.2 * 0.4 * 1000.0 / 12.0, 1e-13, "carbon balance");
  }
}

TEST_F(BioParticles, ThreeParticlesInALayerAreCountedAndSummedAndTheLastIsReported) {
  setup(members);
  int32_t ppid = 0;
  // Ages of one hour, two days and 100 s: the middle particle uses the old speed and the other two
  // the young one, which makes the speed sum -12 per day.
  std::vector<std::vector<double>> ps = {particle(100, 0, 3600), particle(50, 0, 2 * 86400.0), particle(30, 0, 100)};
  for (auto& p : ps) hand(p, ppid);
  EXPECT_EQ(ppid, 3);
  EXPECT_EQ(col.at("PTM_total_count", 2), 3.0);
  expect_rel(col.at("PTM_total_mass", 2), ps[0][14] + ps[1][14] + ps[2][14], 1e-14, "total mass");
  // The PTM_total_ variables accumulate over the layer, whereas PTM_mass is overwritten by each
  // particle and so ends with the third one.
  EXPECT_EQ(col.at("PTM_mass", 2), ps[2][14]);
  expect_rel(col.at("PTM_total_age", 2), (3600.0 + 2 * 86400.0 + 100.0) / 86400.0, 1e-14, "total age");
  expect_rel(col.at("PTM_total_vvel", 2), (-2.0 - 8.0 - 2.0) / 86400.0, 1e-14, "total vvel");
  // Names with the plain property number hold sums, here 3 * 107 = 321, and those with 100 added
  // hold the value of the last particle, here property 16.
  EXPECT_EQ(col.at("PTM_bioptm07", 2), 3 * 107.0);
  EXPECT_EQ(col.at("PTM_bioptm116", 2), 116.0);
  EXPECT_EQ(bgm_find_variable("PTM_bioptm14"), 0);
  // A new step starts the sums again with the first particle.
  ppid = 0;
  auto p = particle(20, 0, 100);
  hand(p, ppid);
  // With ppid back at 0 the count restarts at 1 rather than going on to 4.
  EXPECT_EQ(col.at("PTM_total_count", 2), 1.0);
  EXPECT_EQ(col.at("PTM_bioptm07", 2), 107.0);
}

TEST_F(BioParticles, AParticleDecayedToTheMassLimitIsFlaggedAndStillReleases) {
  setup("decay_rate_new = 96, mass_limit = 10");  // 96 per day over 900 s removes exactly the whole
  auto p = particle(20.0, 0, 10);
  int32_t ppid = 0;
  hand(p, ppid);
  // 96 / 86400 * 900 is 1, so the loss equals the full 20 g and the mass lands on 0 without
  // rounding. That is below the limit of 10, which sets the flag to -1.
  EXPECT_EQ(p[14], 0.0);
  EXPECT_EQ(p[18], -1.0);
  EXPECT_LT(layer_rate("OXY_oxy"), 0.0);
}

TEST_F(BioParticles, NoDecayLeavesTheMassAndWaterAloneAndLowDiagnosticLevelsRegisterNoProperties) {
  // No decay rate is given, so the defaults apply, and the test relies on them being zero.
  setup("diag_level = 5");
  EXPECT_EQ(bgm_find_variable("PTM_bioptm01"), 0);
  EXPECT_EQ(bgm_find_variable("PTM_bioptm101"), 0);
  auto p = particle(20.0, 0, 10);
  int32_t ppid = 0;
  hand(p, ppid);
  EXPECT_EQ(p[14], 20.0);
  EXPECT_EQ(layer_rate("OXY_oxy"), 0.0);
  // Age is still reported for a particle that does not decay.
  EXPECT_EQ(col.at("PTM_age", 2), 10.0 / 86400.0);
}

TEST_F(BioParticles, AParticleInALayerWithoutVolumeKeepsItsMass) {
  setup(members);
  // A height of zero makes the volume zero. The release is divided by that volume, so the model
  // has to skip the decay; otherwise the rates and diagnostics would turn infinite or NaN.
  col.set("layer_ht", 0.0);
  auto p = particle(200.0, 0, 10);
  int32_t ppid = 0;
  hand(p, ppid);
  EXPECT_EQ(p[14], 200.0);
  EXPECT_EQ(layer_rate("OXY_oxy"), 0.0);
  EXPECT_TRUE(std::isfinite(col.at("PTM_dc_flux", 2)));
}

}  // namespace
