// The water-quality step against closed forms: first-order decay, reaeration toward saturation,
// settling, the light profile, the limits, and the handling of dry columns.
#include <cmath>

#include "column_host.hpp"
#include "libbgm-water/bgm_dummy.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace {

using column_test::DriverRun;

void expect_rel(double computed, double expected, double tol, const char* what) {
  const double err = std::fabs(computed - expected) / std::fabs(expected);
  EXPECT_LE(err, tol) << what << ": computed " << computed << ", expected " << expected << ", relative error " << err;
}

TEST_F(DriverRun, ATracerWithFirstOrderLossFollowsTheExponentialDecay) {
  write_nml("&bgm_models\n models = 'bgm_tracer'\n/\n"
            "&bgm_tracer\n num_tracers = 2, decay = -1.0e-5, 0.0, trace_initial = 10.0, retention_time = .true.\n/\n");
  ASSERT_EQ(init(), 0) << errmsg;
  ASSERT_EQ(nwq, 3);
  const double dt = 60.0, k = 1.0e-5;
  ASSERT_EQ(bind({3, 1}, dt), 0) << errmsg;
  const int n = 1000;
  step(n);
  const int32_t r1 = row_of(names, "TRC_tr1"), r2 = row_of(names, "TRC_tr2"), age = row_of(names, "TRC_age");
  for (int32_t j = 1; j <= host.nc3; ++j) {
    // One explicit step per call: (1 - k dt)^n, within (k dt)^2 n / 2 of the exponential.
    expect_rel(host.cc(r1, j), 10.0 * std::pow(1.0 - k * dt, n), 1e-12, "Euler product");
    expect_rel(host.cc(r1, j), 10.0 * std::exp(-k * dt * n), 2e-4, "exp(-kt)");
    EXPECT_EQ(host.cc(r2, j), 10.0);
    expect_rel(host.cc(age, j), 10.0 + dt * n, 1e-12, "age");
  }
}

TEST_F(DriverRun, OxygenRelaxesTowardSaturationAtTheTransferVelocityOverTheDepth) {
  write_nml("&bgm_models\n models = 'bgm_oxygen'\n/\n&bgm_oxygen\n oxy_initial = 150.0, fsed_oxy = 0.0\n/\n");
  ASSERT_EQ(init(), 0) << errmsg;
  const double dt = 300.0, h = 2.0;
  ASSERT_EQ(bind({1}, dt, h), 0) << errmsg;
  host.wind.fill(5.0);
  const double csat = 283.3636563124793;  // fresh water at 20 degC, by hand from the solubility formula
  const double kt = 2.2590025065345943e-05;  // wind 5 m/s at 10 m, Schmidt number 599.39
  const int n = 2000;
  step(n);
  const int32_t r = row_of(names, "OXY_oxy");
  const double expected = csat - (csat - 150.0) * std::exp(-kt * dt * n / h);
  expect_rel(host.cc(r, 1), csat - (csat - 150.0) * std::pow(1.0 - kt * dt / h, n), 1e-10, "Euler product");
  expect_rel(host.cc(r, 1), expected, 2e-3, "relaxation");
  // The percentage is taken from the oxygen before the step's update.
  const int32_t sat = row_of(diagnames, "OXY_sat");
  const double before = csat - (csat - 150.0) * std::pow(1.0 - kt * dt / h, n - 1);
  expect_rel(host.diag(sat, 1), before / csat * 100.0, 1e-9, "percentage saturation");
}

TEST_F(DriverRun, TheSedimentOxygenDemandIsLimitedByOxygenAndDividedByTheBedLayer) {
  write_nml("&bgm_models\n models = 'bgm_oxygen'\n/\n"
            "&bgm_oxygen\n oxy_initial = 30.0, fsed_oxy = -86.4, ksed_oxy = 30.0\n/\n");
  ASSERT_EQ(init(), 0);
  ASSERT_EQ(bind({2}, 10.0, 0.5), 0);
  step();
  // Half-saturation: -86.4/86400 * 0.5 mmol/m2/s into the bed layer of 0.5 m.
  EXPECT_DOUBLE_EQ(host.cc(1, 2), 30.0 + 10.0 * (-0.001 * 0.5 / 0.5));
  EXPECT_DOUBLE_EQ(host.cc(1, 1), 30.0);
  EXPECT_DOUBLE_EQ(host.diag(row_of(diagnames, "OXY_oxy_dsf"), 2), -43.2);
}

TEST(Settling, ASingleLayerLosesItsSinkingMaterialThroughTheBedInOneStep) {
  double y = 10.0, w = -0.002, h = 2.0;
  fv_wq::settling(1, 600.0, {&h, 1, 1}, {&w, 1, 1}, {&y, 1, 1});
  EXPECT_DOUBLE_EQ(y, 10.0 * (1.0 + 600.0 * -0.002 / 2.0));
}

TEST(Settling, SubStepsByTheCourantNumberAndConservesMassAboveTheBed) {
  // Courant number 2.5 in every layer: three sub-steps of 200 s.
  double y[3] = {6.0, 2.0, 1.0}, w[3] = {-0.0125, -0.0125, -0.0125}, h[3] = {3.0, 3.0, 3.0};
  double ref[3] = {6.0, 2.0, 1.0};
  fv_wq::settling(3, 600.0, {h, 1, 3}, {w, 1, 3}, {y, 1, 3});
  double out = 0.0;
  for (int s = 0; s < 3; ++s) {
    const double f0 = 0.0, f1 = -0.0125 * ref[0], f2 = -0.0125 * ref[1], f3 = -0.0125 * ref[2];
    out += -200.0 * f3;
    const double n0 = ref[0] - 200.0 * (f0 - f1) / 3.0, n1 = ref[1] - 200.0 * (f1 - f2) / 3.0,
                 n2 = ref[2] - 200.0 * (f2 - f3) / 3.0;
    ref[0] = n0;
    ref[1] = n1;
    ref[2] = n2;
  }
  for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(y[k], ref[k]) << k;
  EXPECT_NEAR((y[0] + y[1] + y[2]) * 3.0 + out, 27.0, 1e-12);
  // Upward velocity in the bed layer: nothing leaves through the bed.
  double z[2] = {1.0, 1.0}, up[2] = {0.0, 0.001}, hh[2] = {1.0, 1.0};
  fv_wq::settling(2, 100.0, {hh, 1, 2}, {up, 1, 2}, {z, 1, 2});
  EXPECT_DOUBLE_EQ(z[0] + z[1], 2.0);
}

TEST_F(DriverRun, ASinkingTracerEmptiesTheSurfaceLayerAndLeavesThroughTheBed) {
  write_nml("&bgm_models\n models = 'bgm_tracer'\n/\n"
            "&bgm_tracer\n num_tracers = 1, settling = 1, w_ss = -8.64, trace_initial = 5.0\n/\n");
  ASSERT_EQ(init(), 0);
  ASSERT_EQ(bind({4}, 100.0), 0);
  step();
  // 1e-4 m/s over 100 s: a Courant number of 0.01 in one sub-step.
  EXPECT_DOUBLE_EQ(host.cc(1, 1), 5.0 - 100.0 * 1e-4 * 5.0);
  EXPECT_DOUBLE_EQ(host.cc(1, 2), 5.0);
  EXPECT_DOUBLE_EQ(host.cc(1, 4), 5.0);  // receives from above what it loses through the bed
  EXPECT_DOUBLE_EQ(host.diag(1, 1), -8.64);
}

TEST_F(DriverRun, TheDriversLightProfileUsesTheModelsExtinctionPlusTheBackground) {
  write_nml("&bgm_bio\n link_ext_par = .false., base_par_extinction = 0.5\n/\n&bgm_models\n models = 'bgm_tracer'\n/\n"
            "&bgm_tracer\n num_tracers = 1, ke_ss = 0.1, trace_initial = 2.0\n/\n",
            false);
  ASSERT_EQ(init(), 0);
  ASSERT_EQ(bind({3}, 10.0, 2.0), 0);
  host.i_0.fill(100.0);
  step();
  const double ke = 0.1 * 2.0 + 0.5;
  EXPECT_DOUBLE_EQ(host.extc(1), ke);
  EXPECT_DOUBLE_EQ(fv_wq::par(1), 0.45 * 100.0 * std::exp(-0.001 * ke));
  EXPECT_DOUBLE_EQ(fv_wq::par(3), fv_wq::par(1) * std::exp(-ke * 2.0) * std::exp(-ke * 2.0));
  EXPECT_DOUBLE_EQ(fv_wq::nir(2), fv_wq::par(2) / 0.43 * 0.52);
  EXPECT_DOUBLE_EQ(fv_wq::uvb(3), fv_wq::par(3) / 0.43 * 0.002);
}

TEST_F(DriverRun, TheLimiterClampsStateAndTheGlobalLimitsMarkDiagnostics) {
  write_nml("&bgm_bio\n do_limiter = .true., glob_max = 50.0\n/\n&bgm_models\n models = 'bgm_dummy'\n/\n"
            "&bgm_dummy\n dm_vars = 'a', 'b', dm_min = 0.0, dm_max = 1.0, dm_init = 0.5, 0.5\n"
            " dm_dvars = 'd'\n/\n",
            false);
  ASSERT_EQ(init(), 0);
  ASSERT_EQ(bind({1}, 10.0), 0);
  host.cc(1, 1) = -3.0;
  host.cc(2, 1) = 70.0;  // no bounds of its own: above the global maximum
  host.diag(1, 1) = 60.0;
  fv_wq::bio.glob_min = -1e38;
  step();
  // The test model overwrites "a" with its wave (bounds 0 and 1), "b" has NaN bounds: its wave
  // value is NaN and stays NaN; the diagnostic above glob_max becomes -9999.
  EXPECT_GE(host.cc(1, 1), 0.0);
  EXPECT_LE(host.cc(1, 1), 1.0);
  EXPECT_EQ(host.diag(1, 1), -9999.0);
}

TEST_F(DriverRun, ADryColumnGetsOnlyItsDefaultsAndKeepsItsState) {
  write_nml("&bgm_models\n models = 'bgm_tracer'\n/\n&bgm_tracer\n num_tracers = 1, decay = -0.001, trace_initial = 4.0\n/\n");
  ASSERT_EQ(init(), 0);
  ASSERT_EQ(bind({1, 1}, 10.0), 0);
  host.active(2) = fv::ffalse;
  host.biodrag.fill(7.0);
  host.extc.fill(3.0);
  host.rainloss.fill(5.0);
  host.ustar_bed.fill(0.01);
  step();
  EXPECT_DOUBLE_EQ(host.cc(1, 1), 4.0 * (1.0 - 0.01));
  EXPECT_EQ(host.cc(1, 2), 4.0);
  EXPECT_EQ(host.biodrag(1), 0.0);
  EXPECT_EQ(host.biodrag(2), 7.0);
  EXPECT_EQ(host.extc(2), 3.0);
  EXPECT_EQ(host.shade(2), 1.0);
  EXPECT_EQ(host.rainloss(2), 0.0);
  // The bed stress of the last column worked on: rho u*^2.
  EXPECT_DOUBLE_EQ(fv_wq::col_taub, 1000.0 * 0.01 * 0.01);
}

TEST(BedStress, WavesRaiseTheStressOnlyAboveTheirThresholds) {
  EXPECT_DOUBLE_EQ(fv_wq::stress(1.0, 1000.0, 0.02), 0.4);
  const double small_u = 0.0005, t = 8.0, u = 0.3, small_t = 0.005;
  EXPECT_DOUBLE_EQ(fv_wq::stress(1.0, 1000.0, 0.02, &small_u, &t), 0.4);
  EXPECT_DOUBLE_EQ(fv_wq::stress(1.0, 1000.0, 0.02, &u, &small_t), 0.4);
  EXPECT_DOUBLE_EQ(fv_wq::stress(0.04, 1000.0, 0.02, &u, &t), 0.4);
  // U = 0.3 m/s, T = 8 s, by hand: A = 0.381972 m, Re = 1.09135e5, fws = 0.0054701, fwr = 0.0130899
  // (rough wins), wave stress 0.589044 N/m2, mean stress 0.491416 N/m2.
  expect_rel(fv_wq::stress(1.0, 1000.0, 0.02, &u, &t), 0.6441864998446744, 1e-12, "wave stress");
}

TEST_F(DriverRun, TheFirstCallInitialisesEveryColumnAndTheTestModelFollowsItsWave) {
  write_nml("&bgm_models\n models = 'bgm_dummy'\n/\n&bgm_dummy\n dm_vars = 'w', dm_min = 0.0, dm_max = 2.0\n/\n");
  ASSERT_EQ(init(), 0);
  ASSERT_EQ(bind({1, 2}, 10.0), 0);
  bgm_dummy::today = 1.0;
  step();
  EXPECT_TRUE(fv_wq::reinited);
  // Column 1 (one layer) advances the phase by 10/365 day in its bed work, which comes before
  // the layer rates; column 2 (two layers) does not advance it.
  const double today = 1.0 + 0.0273972602739726;
  EXPECT_DOUBLE_EQ(host.cc(1, 1), 1.0 + std::sin(today / 365.0 * 6.283));
  EXPECT_DOUBLE_EQ(host.cc(1, 3), 1.0 + std::sin(std::fmod(10.0 + today, 365.0) / 365.0 * 6.283));
}

}  // namespace

namespace {

TEST_F(DriverRun, SettlingSedimentLeavesTheWaterIntoItsBedMass) {
  write_nml("&bgm_models\n models = 'bgm_noncohesive'\n/\n"
            "&bgm_noncohesive\n num_ss = 2, settling = 1, w_ss = -0.864, -0.0864, ss_initial = 20.0, 5.0,\n"
            "  simsedimentmass = .true., fs = 0.5, 0.5\n/\n");
  ASSERT_EQ(init(), 0) << errmsg;
  ASSERT_EQ(nben, 2);
  ASSERT_EQ(bind({3}, 100.0, 2.0), 0) << errmsg;
  const int32_t bed1 = nwq + 1;
  // Initial bed mass: 1 m x 1000 x 0.5 x 0.7 x 1600 kg/m3.
  EXPECT_DOUBLE_EQ(host.cc(bed1, 3), 560000.0);
  auto mass = [&](int32_t cls) {
    double m = host.cc(nwq + cls, 3);
    for (int32_t j = 1; j <= 3; ++j) m += host.cc(cls, j) * 2.0;
    return m;
  };
  const double m1 = mass(1), m2 = mass(2);
  step(50);
  EXPECT_LT(host.cc(1, 1), 20.0);
  EXPECT_GT(host.cc(bed1, 3), 560000.0);
  EXPECT_NEAR(mass(1), m1, 1e-9 * m1);
  EXPECT_NEAR(mass(2), m2, 1e-9 * m2);
  EXPECT_DOUBLE_EQ(host.diag(row_of(diagnames, "NCS_ss1_vvel"), 1), -0.864);
}

}  // namespace

namespace {

TEST_F(DriverRun, PesticidesFromATableHydrolyseAndGainTheirSedimentFlux) {
  std::ofstream(dir / "pest.csv") << "param,atrazine,other\nRhydrol,0.1,0\ntheta_hydrol,1.07,1\nFsed_pst,8.64,0\n"
                                     "num_sorb,1,0\nsorb(1)%pest_sorbent,NCS_ss1,\nsorb(1)%Kpst_sorb,2.0,0\n";
  write_nml("&bgm_models\n models = 'bgm_noncohesive', 'bgm_pesticides'\n/\n"
            "&bgm_noncohesive\n num_ss = 1, settling = 1, w_ss = -0.864, ss_initial = 10.0\n/\n"
            "&bgm_pesticides\n num_pesticides = 1, the_pesticides = 1, dbase = '" +
            (dir / "pest.csv").string() + "', diag_level = 2\n/\n");
  ASSERT_EQ(init(), 0) << errmsg << setup_output;
  const int32_t d = row_of(names, "PST_atrazine_d"), a = row_of(names, "PST_atrazine_1");
  ASSERT_GT(d, 0);
  ASSERT_GT(a, 0);
  ASSERT_EQ(bind({1}, 100.0, 2.0), 0) << errmsg;
  host.temp.fill(30.0);
  host.cc(d, 1) = 1.0;
  host.cc(a, 1) = 1.0;
  step();
  const double k = std::pow(1.07, 10.0) * 0.1 / 86400.0;
  // Dissolved: hydrolysis and 1e-4 mmol/m2/s from the bed into the 2 m layer.
  EXPECT_DOUBLE_EQ(host.cc(d, 1), 1.0 + 100.0 * (-k * 1.0 + 1e-4 / 2.0));
  // Sorbed: settles with its sorbent's velocity (-1e-5 m/s) out of the single layer, then hydrolyses.
  EXPECT_NEAR(host.cc(a, 1), (1.0 - 100.0 * 1e-5 / 2.0) * (1.0 - 100.0 * k), 1e-12);
  EXPECT_NEAR(host.diag(row_of(diagnames, "PST_atrazine_dsf"), 1), 8.64, 1e-12);
}

}  // namespace

namespace {

TEST_F(DriverRun, EquilibrationRunsOnItsScheduleAndSingleLayerSurfaceFluxesCanBeLeftOut) {
  write_nml("&bgm_bio\n n_equil_substep = 3, do_2d_atm_flux = .false.\n/\n"
            "&bgm_models\n models = 'bgm_oxygen', 'bgm_phosphorus'\n/\n&bgm_oxygen\n fsed_oxy = 0.0\n/\n"
            "&bgm_phosphorus\n fsed_frp = 0.0, simpo4adsorption = .true., ads_use_external_tss = .true.,\n"
            "  po4adsorptionmodel = 1, kpo4p = 1.0, theta_kpo4 = 1.0, k_sal = 0.0\n/\n",
            false);
  ASSERT_EQ(init(), 0) << errmsg;
  ASSERT_EQ(bind({1, 2}, 600.0), 0) << errmsg;
  host.wind.fill(8.0);
  host.tss.fill(1.0);
  const int32_t frp = row_of(names, "PHS_frp"), ads = row_of(names, "PHS_frp_ads"), oxy = row_of(names, "OXY_oxy");
  host.cc(oxy, 1) = 100.0;
  host.cc(oxy, 2) = 100.0;
  step(2);
  EXPECT_EQ(host.cc(ads, 1), 0.0);  // calls 1 and 2: no equilibration
  EXPECT_EQ(host.cc(oxy, 1), 100.0);  // one layer, surface flux left out
  EXPECT_GT(host.cc(oxy, 2), 100.0);  // two layers: the surface cell reaerates
  step();
  // Call 3: linear partitioning with Kp = 1 and 1 g/m3 of particles splits 4.5 in halves.
  EXPECT_DOUBLE_EQ(host.cc(ads, 1), 2.25);
  EXPECT_DOUBLE_EQ(host.cc(frp, 1), 2.25);
  EXPECT_EQ(fv_wq::thisstep, 0);
}

}  // namespace

namespace {

TEST_F(DriverRun, TracerResuspensionAboveTheCriticalStressIsReducedInHighMaterialZones) {
  write_nml("&bgm_models\n models = 'bgm_tracer'\n/\n"
            "&bgm_tracer\n num_tracers = 1, resuspension = 1, epsilon = 0.02, tau_0 = 0.04, tau_r = 1.0,\n"
            "  trace_initial = 1.0\n/\n");
  ASSERT_EQ(init(), 0) << errmsg;
  ASSERT_EQ(bind({1, 1, 1}, 10.0), 0) << errmsg;
  host.ustar_bed.fill(0.03);  // rho u*^2 = 0.9 N/m2
  host.ustar_bed(3) = 0.05;   // 2.5 N/m2, used as 1.0
  host.mat(1, 2) = 4;
  fv_wq::fvwq_set_env_models(10.0, host.links());
  step();
  const int32_t resus = row_of(diagnames, "TRC_resus"), taub = row_of(diagnames, "TRC_d_taub");
  EXPECT_DOUBLE_EQ(host.diag(resus, 1), 0.02 * (0.9 - 0.04));
  EXPECT_DOUBLE_EQ(host.diag(resus, 2), 0.3 * 0.02 * (0.9 - 0.04));
  EXPECT_DOUBLE_EQ(host.diag(taub, 3), 1.0);
  EXPECT_DOUBLE_EQ(host.cc(1, 1), 1.0 + 10.0 * 0.02 * (0.9 - 0.04));  // into the 1 m bed layer
}

}  // namespace
