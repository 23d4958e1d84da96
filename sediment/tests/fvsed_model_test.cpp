// Sediment process models against hand formulas, and the model object on a two-column box:
// bed mass plus suspended mass stays constant through erosion and deposition.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "sediment/fvsed_mod.hpp"
#include "sediment/tests/fvsed_test_globals.hpp"

namespace {

using namespace fvsed_mod;

class SedimentModels : public ::testing::Test {
 protected:
  void SetUp() override {
    set_sediment_test_globals();
    fvsed_ctrl{}.ctrl_initialise();
  }
};

TEST_F(SedimentModels, SettlingVelocitiesFollowStokesVanRijnAndFlocculation) {
  column col;
  const fvsed_cell c = col.cell();
  fvsed_bed bed;
  fvsed_group_ctrl g;
  g.rhos = 2650.0f;
  const double nu = 1.05e-6, s1 = 1.65, gg = 9.81;
  struct row {
    float d;
    double want;
  };
  // Van Rijn (1984): Stokes below D*^3 = 16.187, the transition formula, then 1.1 sqrt(s' g d).
  const std::vector<row> rows = {
      {5e-5f, s1 * gg * 5e-5 * 5e-5 / (18.0 * nu)},
      {3e-4f, 10.0 * nu / 3e-4 * (std::sqrt(1.0 + 0.01 * s1 * gg * std::pow(3e-4, 3) / (nu * nu)) - 1.0)},
      {2e-3f, 1.1 * std::sqrt(s1 * gg * 2e-3)},
  };
  for (const row& r : rows) {
    g.d50 = r.d;
    float ws = 0.0f;
    do_settling_vanrijn84(g, bed, c, 1, 1, ws);
    expect_rel(ws, r.want, 2e-5, "VANRIJN84");
  }
  // Flocculation: free settling below p2, (C/p2)^p3 up to p6, capped above; hindered to 0 at p6.
  g.settling_pars = {1e-4f, 50.0f, 1.5f, 0.0f, 0.0f, 400.0f, 2.0f};
  for (float C : {20.0f, 200.0f, 800.0f}) {
    col.conc[0] = C;
    float ws = 0.0f, wh = 0.0f;
    do_settling_floc(g, bed, col.cell(), 1, 1, ws);
    do_settling_floc_hind(g, bed, col.cell(), 1, 1, wh);
    const double F = C <= 50.0f ? 1.0 : std::pow(std::min(C, 400.0f) / 50.0, 1.5);
    expect_rel(ws, 1e-4 * F, 1e-6, "FLOCCULATION");
    expect_rel(wh, 1e-4 * F * std::pow(1.0 - std::min(1.0, C / 400.0), 2.0), 1e-6, "FLOCCULATION-HINDERED");
  }
}

TEST_F(SedimentModels, ErosionDepositionAndCriticalStressAtKnownShear) {
  column col;
  const fvsed_cell c = col.cell();
  fvsed_bed bed;
  bed.layers.resize(1);
  bed.layers[0].groups.resize(1);
  bed.layers[0].groups[0].erosion_pars = {0.1f, 0.2f, 1.5f};
  bed.groups.resize(1);
  bed.groups[0].deposition_pars = {0.4f};
  bed.taucr = {0.25f};
  fvsed_group_ctrl g;
  float E = 0.0f, f = 0.0f;
  bed.taucw = 0.5f;
  do_erosion_mehta(bed, g, c, 1, 1, 1, E);
  expect_rel(E, 0.1 * std::pow(0.5 / 0.2 - 1.0, 1.5), 1e-6, "MEHTA");
  bed.layers[0].groups[0].erosion_pars[1] = -2.0f;  // twice the critical-stress model's value
  do_erosion_mehta(bed, g, c, 1, 1, 1, E);
  EXPECT_EQ(E, 0.0f);
  do_deposition_krone(bed, g, c, 1, 1, f);
  EXPECT_EQ(f, 0.0f);
  bed.taucw = 0.1f;
  do_deposition_krone(bed, g, c, 1, 1, f);
  expect_rel(f, 0.75, 1e-6, "KRONE");
  // Soulsby-Whitehouse on the layer's d50 of 0.2 mm quartz.
  g.rhos = 2650.0f;
  bed.layers[0].d50 = 2e-4f;
  float t = 0.0f;
  do_criticalstress_soulsby(bed, g, c, 1, 1, 1, t);
  const double ds = 2e-4 * std::cbrt(1.65 * 9.81 / 1.1025e-12);
  const double th = 0.3 / (1.0 + 1.2 * ds) + 0.055 * (1.0 - std::exp(-0.02 * ds));
  expect_rel(t, th * 1650.0 * 9.81 * 2e-4, 1e-5, "SOULSBY");
}

TEST_F(SedimentModels, LayerGrainSizesInterpolateTheCumulativeMidpoints) {
  std::vector<fvsed_group_ctrl> g(2);
  g[0].d50 = 1e-3f;  // the coarse fraction first: the sizes are sorted
  g[1].d50 = 1e-4f;
  fvsed_bedlayer l;
  l.mass = {3.0f, 1.0f};
  calculate_bedlayer_grainsize(l, g);
  expect_rel(l.dm, 7.75e-4, 1e-6, "dm");
  expect_rel(l.d10, 1e-4, 1e-6, "d10 held at the finest");
  expect_rel(l.d50, 1e-4 + 0.75 * 9e-4, 1e-6, "d50");
  expect_rel(l.d90, 1e-3, 1e-6, "d90 held at the coarsest");
  l.mass = {0.0f, 0.0f};
  calculate_bedlayer_grainsize(l, g);
  expect_rel(l.d50, 5.5e-4, 1e-6, "d50 of an empty layer");
  EXPECT_EQ(l.d10, 1e-4f);
}

TEST_F(SedimentModels, DefaultBedShearIsTheRoughLogLawInDeepSteadyFlow) {
  column col;
  col.h[0] = col.dz[0] = 2.0f;
  col.u[0] = 1.0f;
  fvglobal_mod::h3d = 1.0f;
  fvsed_bed bed;
  bed.ksc = 0.05f;
  do_bedshear_default(bed, col.cell(), {}, 1);
  const double us = 0.41 * 1.0 / std::log(11.0 * 2.0 / 0.05);
  expect_rel(bed.tauc, 1000.0 * us * us, 1e-5, "tauc");
  EXPECT_EQ(bed.taum, bed.tauc);
  EXPECT_EQ(bed.flowdir, (std::array<float, 2>{1.0f, 0.0f}));
}

// Two columns of 100 m2 side by side, one fraction with Mehta erosion and full deposition.
class SedimentBox : public SedimentModels {
 protected:
  std::string dir;
  std::vector<int32_t> idx3{1, 2}, idx2{1, 2}, nl{1, 1}, mat{1, 1}, faces{1, 0, 0, 0, 1, 0, 0, 0},
      fidx{1}, fcell{1, 2}, stat{-1};
  std::vector<float> fsign{1, 0, 0, 0, -1, 0, 0, 0}, area{100, 100}, dz{1, 1}, fn{1, 0}, fl{10}, cfl{10}, ls{10},
      U{1, 0.3f, 0, 1, 0.3f, 0}, conc{0, 0}, temp{20, 20}, sal{0, 0}, zb{-1, -1}, grad{0, 0, 0, 0}, mb{0, 0},
      wave = std::vector<float>(10, 0.0f), nu = std::vector<float>(4, 0.0f);
  fvsed sed;
  fvsed_class::host_arrays host;
  void SetUp() override {
    SedimentModels::SetUp();
    fvglobal_mod::set_sedrstfil("");
    dir = (std::filesystem::temp_directory_path() / ("fvsed_box_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    const std::string p = dir + "/box.fvsed";
    std::ofstream(p) << "Fraction == MUD\n  d50 == 0.00002\n  Particle Density == 2650\n"
                        "  Settling Model == CONSTANT\n  Settling Parameters == 0.001\n"
                        "  Erosion Model == MEHTA\n  Erosion Parameters == 0.05, 0.1, 1\n"
                        "  Deposition Model == WS0\nEnd Fraction\n"
                        "Material == Default\n  Layer == 1\n    Dry Density == 500\n    Mass == 20\n  End Layer\n"
                        "End Material\nBed Roughness Parameters == 0.01, 0.01\nDisplay Sediment Update == 0\n";
    testing::internal::CaptureStdout();
    ctrl.ctrl_construct(p, "box", 0, 0.0);
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
    fvglobal_mod::t = 0.0;
    fvsed_class::host_arrays& h = host;
    h.nc2 = h.nc3 = 2;
    h.nf = h.nf3 = 1;
    h.idx3 = idx3.data();
    h.idx2 = idx2.data();
    h.nl = nl.data();
    h.mat = {mat.data(), 1, 2};
    h.faces = {faces.data(), 4, 2};
    h.fsign = {fsign.data(), 4, 2};
    h.area = area.data();
    h.dz = dz.data();
    h.face_idx3 = h.face_idx2 = fidx.data();
    h.face_cell = {fcell.data(), 2, 1};
    h.face_n = {fn.data(), 2, 1};
    h.face_l = fl.data();
    h.cfl_dx = cfl.data();
    h.lsmag = ls.data();
    h.bedload_stat = stat.data();
    h.h = {U.data(), 3};
    h.u = {U.data() + 1, 3};
    h.v = {U.data() + 2, 3};
    h.conc = {conc.data(), 1, 2};
    h.temp = {temp.data(), 1};
    h.sal = {sal.data(), 1};
    h.zb = zb.data();
    h.gradzb = {grad.data(), 2, 2};
    h.mb = {mb.data(), 1, 2};
    h.wave = {wave.data(), 5, 2};
    h.nu = {nu.data(), 1};
    sed.construct(h);
    ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
    sed.initialise();
    ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  }
  void TearDown() override {
    sed.destruct();
    ctrl.ctrl_destruct();
    std::filesystem::remove_all(dir);
    fverror_mod::reset_for_tests();
  }
  // One step of a stand-in water column: the pickup and settling exchange the solver would
  // accumulate, in g/m2, with the concentration kept consistent.
  void step(float dt) {
    for (int c = 1; c <= 2; ++c) {
      const float h = U[static_cast<size_t>(3 * (c - 1))];
      const float dep = sed.ws(1, c) * sed.depfactor(1, c) * conc[static_cast<size_t>(c - 1)];
      const float x = (dep - sed.pickup(1, c)) * dt;  // net deposited mass
      mb[static_cast<size_t>(c - 1)] += x;
      conc[static_cast<size_t>(c - 1)] -= x / h;
    }
  }
  double total_mass() {
    float bm[1] = {0.0f};
    sed.getdat_1d(bm, "global_bed_mass", {});
    double s = 1000.0 * bm[0];  // kg to g
    for (int c = 0; c < 2; ++c) s += mb[static_cast<size_t>(c)] * area[static_cast<size_t>(c)];  // not yet in the bed
    for (int c = 0; c < 2; ++c) s += conc[static_cast<size_t>(c)] * U[static_cast<size_t>(3 * c)] * area[static_cast<size_t>(c)];
    return s;
  }
};

TEST_F(SedimentBox, BedAndSuspendedMassStayConstantThroughErosionAndDeposition) {
  const double m0 = total_mass();
  EXPECT_NEAR(m0, 2 * 20.0 * 100.0 * 1000.0, 1e-3);
  float tauc = 0.0f, cmax = 0.0f, c_stop = 0.0f;
  for (int n = 1; n <= 200; ++n) {
    if (n == 100) {
      U[1] = U[4] = 0.0f;  // the current stops: the suspended mass settles back
      c_stop = conc[0];
    }
    fvglobal_mod::t = n * 10.0;
    sed.update(10.0f);
    ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
    ASSERT_TRUE(sed.isupdated());
    std::fill(mb.begin(), mb.end(), 0.0f);  // the driver resets the exchange after an update
    if (n == 50) tauc = sed.bed[0].taucw;
    step(10.0f);
    cmax = std::max(cmax, conc[0]);
    EXPECT_NEAR(total_mass(), m0, m0 * 2e-6) << "step " << n;
  }
  EXPECT_GT(tauc, 0.1f);
  EXPECT_GT(sed.pickup.size(), 0);
  // The bed lost mass while the current ran and got most of it back afterwards.
  float bedm[1];
  sed.getdat_1d(bedm, "global_bed_mass", {});
  EXPECT_GT(cmax, 30.0f);  // about 0.1 g/m2/s for 1000 s into 1 m of water, less settling
  // Still water keeps its concentration while it settles: the bed takes ws C, 1 mm/s out of 1 m,
  // so each 10 s step leaves 0.99 of it.  (The profile of the floored mixing took 12 times that.)
  const double left = c_stop * std::pow(0.99, 101);
  EXPECT_NEAR(conc[0], left, 0.01 * left);
  // Outputs by name: unknown names are NaN, a missing fraction NaN, the pickup family rows.
  fv::farray<float, 2> d(1, 2);
  sed.getdat_2d(d, "bed_mass_sed_2", {});
  EXPECT_TRUE(std::isnan(d(1, 1)));
  sed.getdat_2d(d, "BED_MASS_TOTAL   ", {});
  EXPECT_NEAR(d(1, 1) * 100.0f + d(1, 2) * 100.0f, bedm[0], 1e-3f);
  sed.getdat_2d(d, "no_such_name", {});
  EXPECT_TRUE(std::isnan(d(1, 2)));
}

TEST_F(SedimentBox, VanRijnProcessModelsNeedTheExternalModel) {
  ctrl.model.bedrough_model = 1;  // VANRIJN04 roughness without the external model
  sed.construct(host);
  EXPECT_EQ(fverror_mod::errstr(),
            "VanRijn04 external model must be enabled in order to provide variable inputs into VanRijn04 "
            "bedrough/bedshear/settling/erosion/bedload model/s");
  EXPECT_FALSE(sed.constructed);
  // An object that was never built updates nothing and answers NaN.
  sed.update(1.0f);
  EXPECT_FALSE(sed.isupdated());
  fv::farray<float, 2> d(1, 2);
  sed.getdat_2d(d, "ksa", {});
  EXPECT_TRUE(std::isnan(d(1, 1)));
}

TEST_F(SedimentBox, TheExternalModelFillsEveryColumnsResults) {
  sed.destruct();
  ctrl.model.external_model = 1;
  ctrl.n_external_results = 15;
  sed.construct(host);
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  ASSERT_TRUE(sed.constructed);
  for (fvsed_bed& b : sed.bed) {
    b.external_pars = {1e-5f, 2e-5f, 3e-5f, 0, 2, 1, 1, 1, 1, 1, 1};
    b.extres.assign(15, 0.0f);
  }
  sed.update_external();
  for (const fvsed_bed& b : sed.bed) {
    for (float v : b.extres) EXPECT_TRUE(std::isfinite(v));
    EXPECT_GT(b.extres[0], 0.0f);   // roughness
    EXPECT_GT(b.extres[12], 0.0f);  // settling velocity of the mud
  }
}

TEST_F(SedimentBox, TheBedRestartRestoresTheLayerMassesAndTheFactorsHeldBetweenUpdates) {
  fvglobal_mod::fvc = "box";
  fvlog_mod::logdir = dir + "/";
  sed.bed[1].layers[0].mass[0] = 12.5f;
  sed.ws(1, 2) = 0.0031f;
  sed.pickup(1, 1) = 0.7f;
  sed.bed[0].taucw = 0.35f;
  sed.bed[1].ksa = 0.004f;
  sed.face.bedload_flux(1, 1) = -2.5f;
  sed.write_restart(true);
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  const std::string f = sed.restart_name();
  // ... then the factors held until the next update: the pickup of each column, four of each cell;
  // then the bed records (14 values a column, 6 of its fraction, its layer's pickup) and the
  // bed-load flux of the face
  const uintmax_t factors = 5u * 2u * 4u, records = 2u * 21u * 4u + 4u;
  EXPECT_EQ(std::filesystem::file_size(f), 20u + 2u * (8u + 4u) + 2u * 4u + 16u + 2u * (8u + 16u) + factors + records);
  sed.bed[1].layers[0].mass[0] = 0.0f;
  sed.ws(1, 2) = sed.pickup(1, 1) = 9.0f;
  sed.bed[0].taucw = sed.bed[1].ksa = sed.face.bedload_flux(1, 1) = 9.0f;
  sed.read_restart(f);
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  EXPECT_EQ(sed.bed[1].layers[0].mass[0], 12.5f);
  EXPECT_EQ(sed.ws(1, 2), 0.0031f);
  EXPECT_EQ(sed.pickup(1, 1), 0.7f);
  EXPECT_EQ(sed.bed[0].taucw, 0.35f);
  EXPECT_EQ(sed.bed[1].ksa, 0.004f);
  EXPECT_EQ(sed.face.bedload_flux(1, 1), -2.5f);
  EXPECT_TRUE(sed.restart_records_restored);
  // One of the version before the records still gives the factors; the records wait for the
  // first update.
  std::filesystem::resize_file(f, std::filesystem::file_size(f) - records);
  sed.ws(1, 2) = sed.bed[0].taucw = 9.0f;
  sed.read_restart(f);
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  EXPECT_EQ(sed.ws(1, 2), 0.0031f);
  EXPECT_EQ(sed.bed[0].taucw, 9.0f);
  EXPECT_FALSE(sed.restart_records_restored);
  // A bed restart of the version before the factors is still read; the factors wait for the
  // first update.
  std::filesystem::resize_file(f, std::filesystem::file_size(f) - factors);
  sed.bed[1].layers[0].mass[0] = 0.0f;
  sed.ws(1, 2) = 9.0f;
  sed.read_restart(f);
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  EXPECT_EQ(sed.bed[1].layers[0].mass[0], 12.5f);
  EXPECT_EQ(sed.ws(1, 2), 9.0f);
}

}  // namespace
