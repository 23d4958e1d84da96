// Nitrogen and phosphorus pass through the organic matter, nitrogen and phosphorus models of a
// closed column (no sediment, surface or settling exchange) without gain or loss.
#include <cmath>

#include "column_host.hpp"

namespace {

using column_test::DriverRun;

// Steps the driver through many time steps with the sediment fluxes set to zero, and checks that
// element totals hold while the individual pools change. Each test writes its namelist, then calls
// init, bind and step in that order: init supplies the variable counts that size the arrays in
// bind, and bind rebuilds the host fields, so temperatures or thicknesses set earlier would be
// lost. Variables are found by name through row_of, which keeps the tests independent of row
// order.
const char* const closed_chain =
    "&bgm_models\n models = 'bgm_oxygen', 'bgm_nitrogen', 'bgm_phosphorus', 'bgm_organic_matter', 'bgm_totals'\n/\n"
    "&bgm_oxygen\n fsed_oxy = 0.0\n/\n"
    "&bgm_nitrogen\n rnitrif = 0.5, rdenit = 0.0, knitrif = 50.0, theta_nitrif = 1.08,\n"
    "  nitrif_reactant_variable = 'OXY_oxy', fsed_amm = 0.0, fsed_nit = 0.0\n/\n"
    "&bgm_phosphorus\n fsed_frp = 0.0, phosphorus_reactant_variable = 'OXY_oxy',\n"
    "  simpo4adsorption = .true., ads_use_external_tss = .true., po4adsorptionmodel = 1, kpo4p = 0.2\n/\n"
    "&bgm_organic_matter\n rpoc_hydrol = 0.2, rpon_hydrol = 0.3, rpop_hydrol = 0.25, rdom_minerl = 0.1,\n"
    "  dom_miner_oxy_reactant_var = 'OXY_oxy', doc_miner_product_variable = '',\n"
    "  don_miner_product_variable = 'NIT_amm', dop_miner_product_variable = 'PHS_frp', diag_level = 2\n/\n"
    "&bgm_totals\n tn_vars = 'NIT_amm', 'NIT_nit', 'OGM_don', 'OGM_pon', tn_varscale = 4*14.0,\n"
    "  tp_vars = 'PHS_frp', 'PHS_frp_ads', 'OGM_dop', 'OGM_pop', '', 'NIT_nit'\n/\n";

TEST_F(DriverRun, NitrogenAndPhosphorusAreConservedThroughTheModelChainInAClosedColumn) {
  write_nml(closed_chain);
  ASSERT_EQ(init(), 0) << errmsg << setup_output;
  const std::vector<int32_t> layers{3};
  const std::vector<double> h{0.5, 1.5, 3.0};
  ASSERT_EQ(bind(layers, 900.0), 0) << errmsg;
  // Every layer gets its own thickness, temperature (17, 19, 21) and suspended solids (5, 10, 15),
  // so the balance is tested under different conditions in each.
  for (int32_t j = 1; j <= 3; ++j) {
    host.thick(j) = h[static_cast<size_t>(j - 1)];
    host.temp(j) = 15.0 + 2.0 * j;
    host.tss(j) = 5.0 * j;
  }
  // row_of gives 0 for an unknown name; the check reports which name is missing.
  const auto row = [&](const char* n) {
    const int32_t r = row_of(names, n);
    EXPECT_GT(r, 0) << n;
    return r;
  };
  const std::vector<int32_t> n_rows{row("NIT_amm"), row("NIT_nit"), row("OGM_don"), row("OGM_pon")};
  const std::vector<int32_t> p_rows{row("PHS_frp"), row("PHS_frp_ads"), row("OGM_dop"), row("OGM_pop")};
  // Concentrations are weighted by thickness because the layers are unequal; a plain sum would not
  // be the column's mass.
  auto total = [&](const std::vector<int32_t>& rows) {
    double m = 0.0;
    for (int32_t j = 1; j <= 3; ++j)
      for (int32_t r : rows) m += host.cc(r, j) * host.thick(j);
    return m;
  };
  const double n0 = total(n_rows), p0 = total(p_rows);
  const double amm0 = host.cc(row("NIT_amm"), 1), pon0 = host.cc(row("OGM_pon"), 1);
  // 400 steps of 900 s make 360000 s, a little over four days.
  step(400);
  // The pools moved: organic matter was mineralised and ammonium nitrified.
  EXPECT_LT(host.cc(row("OGM_pon"), 1), 0.5 * pon0);
  EXPECT_GT(host.cc(row("NIT_nit"), 1), 4.5);
  EXPECT_NE(host.cc(row("NIT_amm"), 1), amm0);
  EXPECT_GT(host.cc(row("PHS_frp_ads"), 3), 0.0);
  const double n1 = total(n_rows), p1 = total(p_rows);
  // The tolerance is relative to the starting total and leaves room for little more than rounding
  // over the 400 steps.
  EXPECT_NEAR(n1, n0, 1e-11 * n0) << "nitrogen: before " << n0 << ", after " << n1;
  EXPECT_NEAR(p1, p0, 1e-11 * p0) << "phosphorus: before " << p0 << ", after " << p1;
  // The totals model sums the same pools (nitrogen scaled to mg N/m3) as the layers hold them
  // when it runs, before the step's update.
  const int32_t tn = row_of(diagnames, "TOT_tn"), tp = row_of(diagnames, "TOT_tp");
  ASSERT_GT(tn, 0);
  ASSERT_GT(tp, 0);
  step(1);
  for (int32_t j = 1; j <= 3; ++j) {
    EXPECT_GT(host.diag(tn, j), 0.0);
    // Dividing by 14 undoes the tn_varscale of the namelist, where 4*14.0 repeats the factor for
    // the four nitrogen pools. The diagnostic describes the state before this step and host.cc the
    // state after it, hence the wider tolerance.
    EXPECT_NEAR(host.diag(tn, j) / 14.0, host.cc(n_rows[0], j) + host.cc(n_rows[1], j) + host.cc(n_rows[2], j) +
                                             host.cc(n_rows[3], j), 1e-3);
    // NIT_nit also appears in tp_vars, but the expected sum holds only the four phosphorus pools,
    // so counting nitrate would fail here.
    EXPECT_NEAR(host.diag(tp, j), host.cc(p_rows[0], j) + host.cc(p_rows[1], j) + host.cc(p_rows[2], j) +
                                      host.cc(p_rows[3], j), 1e-3);
  }
  // Oxygen was consumed by nitrification and mineralisation (no surface exchange without wind).
  EXPECT_LT(host.cc(row("OXY_oxy"), 2), 300.0);
}

}  // namespace

namespace {

TEST_F(DriverRun, CarbonIsConservedBetweenOrganicMatterDicAndMethaneWithoutGasExchange) {
  write_nml(
      "&bgm_models\n models = 'bgm_oxygen', 'bgm_carbon', 'bgm_organic_matter'\n/\n"
      "&bgm_oxygen\n fsed_oxy = 0.0\n/\n"
      "&bgm_carbon\n dic_initial = 2000.0, ph_initial = 8.0, ch4_initial = 20.0, rch4ox = 0.5,\n"
      "  methane_reactant_variable = 'OXY_oxy', fsed_dic = 0.0, fsed_ch4 = 0.0\n/\n"
      "&bgm_organic_matter\n rpoc_hydrol = 0.2, rdom_minerl = 0.1, dom_miner_oxy_reactant_var = 'OXY_oxy',\n"
      "  doc_miner_product_variable = 'CAR_dic'\n/\n");
  ASSERT_EQ(init(), 0) << errmsg << setup_output;
  ASSERT_EQ(bind({2}, 600.0), 0) << errmsg;
  host.sal.fill(30.0);
  host.depth.fill(1.0);
  const int32_t dic = row_of(names, "CAR_dic"), ch4 = row_of(names, "CAR_ch4"), ph = row_of(names, "CAR_pH");
  const int32_t doc = row_of(names, "OGM_doc"), poc = row_of(names, "OGM_poc");
  // No thickness weighting is needed, as bind gives both layers its default of 1 m.
  auto carbon = [&] {
    double m = 0;
    for (int32_t j = 1; j <= 2; ++j) m += host.cc(dic, j) + host.cc(ch4, j) + host.cc(doc, j) + host.cc(poc, j);
    return m;
  };
  const double c0 = carbon();
  step(300);
  // DIC and methane alone start at 2020 per layer, so c0 is above 4000 and the allowed drift is
  // around 4e-7.
  EXPECT_NEAR(carbon(), c0, 1e-10 * c0);
  // 300 steps of 600 s are 2.083 days, so the exact decay leaves 20 * exp(-1.042), about 7.06. The
  // margin of 0.05 allows for the difference between stepped and exact decay.
  EXPECT_NEAR(host.cc(ch4, 1), 20.0 * std::exp(-0.5 * 300.0 * 600.0 / 86400.0), 0.05);  // oxidation at 0.5/d
  // DIC can gain from both oxidised methane and mineralised DOC, so it must end above its initial
  // 2000.
  EXPECT_GT(host.cc(dic, 1), 2000.0);
  // The equilibrium pH of the richer DIC (alkalinity from salinity) stays in the seawater range.
  EXPECT_GT(host.cc(ph, 1), 6.5);
  EXPECT_LT(host.cc(ph, 1), 8.5);
  EXPECT_GT(host.diag(row_of(diagnames, "CAR_pCO2"), 1), 0.0);
}

}  // namespace
