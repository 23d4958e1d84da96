// Bivalves on the bed of a driver column: the factory's names, the group table in its two
// forms, filtration against the clearance formula, the limitation curves against hand values,
// and the nitrogen and phosphorus balance with the organic matter and nutrient models.
#include <cmath>
#include <fstream>

#include "libbgm-benthic/bgm_bivalve.hpp"
#include "bed_column.hpp"
#include "libbgm-water/bgm_common.hpp"
#include "libbgm-water/bgm_factories.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libwqm-fv/tests/column_host.hpp"

namespace {

using column_test::DriverRun;

// Checks the bivalve model at several levels: creation by name, curve functions on a record filled
// by hand, a model defined alone, a single bed column, and driver runs together with the oxygen,
// nutrient and organic matter models. The driver tests share one namelist table and one model
// setup. In a run the files are written first, then the models are initialised and the grid bound,
// and only then are cells set and steps taken, because row numbers and storage come from those
// earlier calls.
TEST(BenthicFactory, CreatesTheBivalveModelByNameWithItsPrefixAndKnowsNoOtherName) {
  bgm_core::bgm_model_data_t* m = nullptr;
  ASSERT_NE(bgm_benthic::bgm_new_ben_model(m, "bgm_bivalve  "), nullptr);
  EXPECT_EQ(m->bgm_model_prefix, "BIV ");
  EXPECT_EQ(m->bgm_model_name, "bgm_bivalve");
  EXPECT_NE(dynamic_cast<bgm_bivalve::bgm_bivalve_data_t*>(m), nullptr);
  // The caller owns the model it gets from the factory. The pointer dangles after this line, so
  // the null checks in the loop also show that a refused name resets it.
  delete m;
  // Wrong case, another model's name and a name one letter too long: matching is exact apart from
  // trailing blanks.
  for (const char* n : {"BGM_BIVALVE", "bgm_oxygen", "bgm_bivalves"}) {
    EXPECT_EQ(bgm_benthic::bgm_new_ben_model(m, n), nullptr) << n;
    EXPECT_EQ(m, nullptr);
  }
}

// One group in table entry 2 grazing organic carbon; rates per day.
std::string table_nml(const std::string& extra = "") {
  // The extra text lands before the closing slash, inside the same group, so a test can add a
  // faulty assignment or repeat a component that is already set.
  return "&bivalve_params\n"
         " bivalve_param(2)%name = 'mussel', bivalve_param(2)%initial_conc = 100.0, bivalve_param(2)%min = 1.0,\n"
         " bivalve_param(2)%inc = 0.15, bivalve_param(2)%ipc = 0.01, bivalve_param(2)%rgrz = 0.8,\n"
         " bivalve_param(2)%ing = 0, bivalve_param(2)%fassim = 0.8, bivalve_param(2)%cmin_grz = 0.5,\n"
         " bivalve_param(2)%kgrz = 100.0, bivalve_param(2)%mint = 2, bivalve_param(2)%tmin = 10,\n"
         " bivalve_param(2)%tmax = 25, bivalve_param(2)%maxt = 32, bivalve_param(2)%dmax = 1000,\n"
         " bivalve_param(2)%maxd = 2000, bivalve_param(2)%ssmax = 50, bivalve_param(2)%maxss = 100,\n"
         " bivalve_param(2)%rexcr = 0.05, bivalve_param(2)%regst = 0.1, bivalve_param(2)%gegst = 0.5,\n"
         " bivalve_param(2)%rresp = 0.02, bivalve_param(2)%fr20 = 0, bivalve_param(2)%fr = 1,\n"
         " bivalve_param(2)%theta_resp = 1.08, bivalve_param(2)%rmort = 0.01, bivalve_param(2)%rpred = 0.0,\n"
         " bivalve_param(2)%fdo = 2  bivalve_param(2)%num_prey = 1,\n"  // blanks separate like commas
         " bivalve_param(2)%prey(1)%bivalve_prey = 'OGM_poc', bivalve_param(2)%prey(1)%pbiv_prey = 1.0\n" +
         extra + "/\n";
}

// Runs the model inside the full driver, with the group table and the model setup written to the
// test's own folder.
class Bivalves : public DriverRun {
 protected:
  // The caller's keys come last in the bivalve group, so a repeated key such as the_biv replaces
  // the value given above it. The nutrient sediment fluxes and denitrification are zero, which
  // closes the nitrogen and phosphorus budgets that the balance test sums up.
  void configure(const std::string& bivalve_keys, const std::string& table = table_nml()) {
    std::ofstream(dir / "biv.nml") << table;
    write_nml("&bgm_models\n models = 'bgm_oxygen', 'bgm_nitrogen', 'bgm_phosphorus', 'bgm_organic_matter',"
              " 'bgm_bivalve'\n/\n"
              "&bgm_oxygen\n fsed_oxy = 0.0\n/\n"
              "&bgm_nitrogen\n fsed_amm = 0.0, fsed_nit = 0.0, rnitrif = 0.1, rdenit = 0.0, nitrif_reactant_variable = 'OXY_oxy'\n/\n"
              "&bgm_phosphorus\n fsed_frp = 0.0\n/\n"
              "&bgm_organic_matter\n rpoc_hydrol = 0.05, rpon_hydrol = 0.05, rpop_hydrol = 0.05, rdom_minerl = 0.05,\n"
              "  don_miner_product_variable = 'NIT_amm', dop_miner_product_variable = 'PHS_frp'\n/\n"
              "&bgm_bivalve\n num_biv = 1, the_biv = 2, dbase = '" + folder() + "biv.nml',\n"
              "  do_uptake_variable = 'OXY_oxy',\n" + bivalve_keys + "\n/\n");
  }
  // Water and bed variables share one row numbering in the host, with bed rows after the nwq water
  // rows: with nwq = 12, the first bed variable is row 13. A name found in neither list gives 0
  // and a failed expectation.
  int32_t row(const char* n) {
    const int32_t r = row_of(names, n) ? row_of(names, n) : row_of(bennames, n) ? nwq + row_of(bennames, n) : 0;
    EXPECT_GT(r, 0) << n;
    return r;
  }
  // A failed expectation does not end the test, so an unknown name returns NaN, which fails the
  // comparison that follows, instead of reading row 0.
  double diag(const char* n, int32_t cell) {
    const int32_t r = row_of(diagnames, n);
    EXPECT_GT(r, 0) << n;
    return r > 0 ? host.diag(r, cell) : NAN;
  }
};

TEST_F(Bivalves, FiltrationClearanceFollowsTheLimitedGrazingRateOverTheFood) {
  configure(" simbivfeedback = .true., pc_target_variable = 'OGM_poc'");
  ASSERT_EQ(init(), 0) << errmsg << setup_output;
  EXPECT_NE(setup_output.find("NOTE - bivalve feedbacks on water column properties: T"), std::string::npos);
  EXPECT_NE(setup_output.find("NOTE - bivalves growing in all zones"), std::string::npos);
  ASSERT_EQ(bind({2}, 60.0, 2.0), 0) << errmsg;
  const int32_t poc = row("OGM_poc"), biv = row("BIV_mussel");
  struct env {
    double temp, poc, ft;
  };
  // fT: 1 inside 10..25 degC, 1 - ((T - 25) / 7)^2 above, 0 from 32; fG = POC / kgrz up to 1;
  // clearance FR = G / max(F, kgrz) with G = fT fG Rgrz.
  for (const env& e : {env{20.0, 50.0, 1.0}, env{28.5, 50.0, 0.75}, env{20.0, 150.0, 1.0}, env{35.0, 80.0, 0.0}}) {
    // The step changes food and biomass, so temperature, food and tissue are set again for each
    // case.
    host.temp.fill(e.temp);
    host.cc(poc, 1) = host.cc(poc, 2) = e.poc;
    host.cc(biv, 2) = 100.0;
    step();
    // Food above kgrz no longer raises the rate: 50 gives 0.5, while 150 is capped at 1.
    const double fg = std::min(e.poc / 100.0, 1.0);
    // At 28.5 degC and POC 50 this is 0.75 x 0.5 x 0.8 = 0.3 per day, or 3.5e-6 per second, and
    // the clearance is that over 100.
    const double g = e.ft * fg * 0.8 / 86400.0;
    const double fr = g / std::max(e.poc, 100.0);
    // The tiny constant keeps the tolerance above zero at 35 degC, where the expected clearance is
    // 0.
    EXPECT_NEAR(diag("BIV_FR", 2), fr, 1e-12 * fr + 1e-300) << "T " << e.temp << " POC " << e.poc;
    EXPECT_NEAR(diag("BIV_fT", 2), e.ft, 1e-12) << "T " << e.temp;
    EXPECT_NEAR(diag("BIV_fG", 2), fg, 1e-12);
    // The diagnostic is per day, so the conversion to seconds is undone here.
    EXPECT_NEAR(diag("BIV_grz", 2), g * 86400.0, 1e-12);
    // The grazed carbon leaves the bottom layer only: the surface layer keeps the bed untouched.
    EXPECT_NEAR(diag("BIV_tbiv", 2), 100.0, 1e-12);
  }
}

TEST_F(Bivalves, NitrogenAndPhosphorusAreConservedBetweenTheWaterPoolsAndTheBivalveTissue) {
  configure(" simbivfeedback = .true., dn_target_variable = 'NIT_amm', dp_target_variable = 'PHS_frp',\n"
            "  dc_target_variable = 'OGM_doc', pn_target_variable = 'OGM_pon', pp_target_variable = 'OGM_pop',\n"
            "  pc_target_variable = 'OGM_poc'");
  ASSERT_EQ(init(), 0) << errmsg << setup_output;
  const std::vector<double> h{1.0, 0.5, 1.5};
  ASSERT_EQ(bind({3}, 300.0), 0) << errmsg;
  // Unequal layers make the balance depend on thickness; with equal ones a wrong weighting could
  // cancel out.
  for (int32_t j = 1; j <= 3; ++j) host.thick(j) = h[static_cast<size_t>(j - 1)];
  host.temp.fill(18.0);
  const std::vector<int32_t> n_rows{row("NIT_amm"), row("NIT_nit"), row("OGM_don"), row("OGM_pon")};
  const std::vector<int32_t> p_rows{row("PHS_frp"), row("OGM_dop"), row("OGM_pop")};
  const int32_t biv = row("BIV_mussel"), poc = row("OGM_poc");
  for (int32_t j = 1; j <= 3; ++j) host.cc(poc, j) = 60.0;
  // Tissue holds the group's fixed ratios: 0.15 N and 0.01 P per carbon.
  auto total = [&](const std::vector<int32_t>& rows, double tissue) {
    double m = tissue * host.cc(biv, 3);
    for (int32_t j = 1; j <= 3; ++j)
      for (int32_t r : rows) m += host.cc(r, j) * host.thick(j);
    return m;
  };
  const double n0 = total(n_rows, 0.15), p0 = total(p_rows, 0.01), b0 = host.cc(biv, 3), c0 = host.cc(poc, 3);
  step(200);
  // A balance also holds when nothing happens, so these two checks first show that the tissue
  // changed and that food was taken from the bottom layer.
  EXPECT_NE(host.cc(biv, 3), b0);
  EXPECT_LT(host.cc(poc, 3), c0);
  const double n1 = total(n_rows, 0.15), p1 = total(p_rows, 0.01);
  // The tolerance is relative to the starting total and leaves room for rounding over 200 steps,
  // not for a missing exchange term.
  EXPECT_NEAR(n1, n0, 1e-11 * n0) << "nitrogen: before " << n0 << ", after " << n1;
  EXPECT_NEAR(p1, p0, 1e-11 * p0) << "phosphorus: before " << p0 << ", after " << p1;
}

TEST_F(Bivalves, ACsvTableFillsEntriesByColumnAndOrdersPreyByPreference) {
  // Clam stands in column 2 and mussel in column 3, which are also their table entries. The clam's
  // prey are listed out of preference order on purpose.
  std::ofstream(dir / "biv.csv") << "param,clam,mussel\n"
                                     "initial_conc,10,20\nnum_prey,3,1\nKgrz,50,60\nRgrz,0.864,1.728\n"
                                     "prey(1)%bivalve_prey,PHY_a,OGM_poc\nprey(1)%Pbiv_prey,0.2,1\n"
                                     "prey(2)%bivalve_prey,PHY_b,\nprey(2)%Pbiv_prey,0.5,0\n"
                                     "prey(3)%bivalve_prey,OGM_poc,\nprey(3)%Pbiv_prey,0.3,0\n";
  // Defined on its own: the phytoplankton prey need not exist to be linked.
  write_nml("&bgm_bivalve\n num_biv = 2, the_biv = 3, 2, dbase = '" + folder() + "biv.csv',\n"
            " do_uptake_variable = 'OXY_oxy', x_c = 2.5, 4.0, n_zones = 2, active_zones = 3, 5\n/\n", false);
  bgm_core::bgm_init_core(folder());
  ASSERT_TRUE(bgm_nml::open_old(222, folder() + "bgm.nml"));
  ::testing::internal::CaptureStdout();
  bgm_common::bgm_define_model("bgm_bivalve", 222);
  const std::string out = ::testing::internal::GetCapturedStdout();
  bgm_nml::close(222);
  EXPECT_NE(out.find("    NOTE - bivalves growing in these zones: "), std::string::npos) << out;
  const auto* m = dynamic_cast<bgm_bivalve::bgm_bivalve_data_t*>(bgm_core::model_list);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->num_biv, 2);
  // The list 3, 2 puts the mussel first, so it also takes the first x_c value, 2.5.
  const bgm_bivalve::bivalve_data_t& mussel = m->bivalves[0];
  const bgm_bivalve::bivalve_data_t& clam = m->bivalves[1];
  EXPECT_EQ(mussel.name, "mussel");
  EXPECT_EQ(mussel.initial_conc, 20.0);
  EXPECT_EQ(mussel.x_ci, 2.5);
  // The table's rate per day is converted on loading: 1.728 per day is 2e-5 per second.
  EXPECT_DOUBLE_EQ(mussel.rgrz, 1.728 / 86400.0);
  EXPECT_EQ(clam.kgrz, 50.0);
  // Preferences 0.2, 0.5 and 0.3 sort downwards to PHY_b, OGM_poc, PHY_a.
  EXPECT_EQ(clam.prey[0].bivalve_prey, "PHY_b");
  EXPECT_EQ(clam.prey[1].bivalve_prey, "OGM_poc");
  EXPECT_EQ(clam.prey[2].bivalve_prey, "PHY_a");
  // The first phytoplankton prey in the sorted order owns the first internal-nutrient links.
  bgm_core::bgm_variable_t* v = nullptr;
  ASSERT_TRUE(bgm_core::bgm_get_var(clam.id_phyin[0], v));
  EXPECT_EQ(v->name, "PHY_b_IN");
  // The link slots count phytoplankton prey only: OGM_poc is second in the sorted prey but takes
  // no slot, so PHY_a, third there, has slot 1.
  ASSERT_TRUE(bgm_core::bgm_get_var(clam.id_phyip[1], v));
  EXPECT_EQ(v->name, "PHY_a_IP");
  EXPECT_EQ(m->active_zones, (std::vector<double>{3.0, 5.0}));
}

TEST_F(Bivalves, ConfigurationFaultsStopWithAMessage) {
  // One bad input with a part of the message it must produce; the first three cases spoil the
  // model's own group, the others the table.
  struct fault {
    const char* keys;
    std::string table;
    const char* says;
  };
  for (const fault& f :
       {fault{"do_uptake_variable = ''", table_nml(), "do_uptake_variable"},
        fault{"the_biv = 300", table_nml(), "names no table entry"},
        fault{"simfixedenv = .true., fixed_temp = 1.0", table_nml(), "fixed_temp, fixed_sal"},
        fault{"", table_nml(" bivalve_param(257)%min = 1.0\n"), "outside 1 to 256"},
        fault{"", table_nml(" bivalve_param(2)%colour = 1.0\n"), "unknown component"},
        fault{"", table_nml(" bivalve_param(2)%kgrz = fast\n"), "bad value"},
        fault{"", "&other\n/\n", "bivalve_params not found"}}) {
    // Files are written in the parent process. The death test then initialises the models in a
    // child, so the exit with code 1 ends the child and the loop goes on.
    configure(f.keys, f.table);
    // The stop's line goes to the standard output; the death test reads the error output.
    EXPECT_EXIT(
        {
          ::dup2(2, 1);
          int32_t err = 0;
          fv_wq::fvwq_init_models(222, folder(), nwq, nben, ndiag, names, bennames, diagnames, err, errmsg, 0);
        },
        ::testing::ExitedWithCode(1), f.says)
        << f.keys;
  }
}

TEST(BivalveCurves, LimitationAndRespirationMatchHandValues) {
  // The record is filled directly, without define, so rates are used as given, per second. The
  // functions count groups from 1, so group 1 is element 0.
  bgm_bivalve::bgm_bivalve_data_t d;
  d.bivalves.resize(1);
  bgm_bivalve::bivalve_data_t& b = d.bivalves[0];
  b.mint = 2, b.tmin = 10, b.tmax = 25, b.maxt = 32, b.dmax = 100, b.maxd = 300;
  b.fdo = 1, b.k_bdo = 2, b.kdo = 50;
  // One number serves as temperature for the first curve and as density for the second, so a row
  // checks both.
  struct row {
    double x, ft, fd;
  };
  // Below tmin: [2(T-2)/10 - (T-2)^2/100] / [1.6 - 0.64]; T = 6: 0.64 / 0.96.
  for (const row& r : {row{2.0, 0.0, 1.0}, row{6.0, 0.64 / 0.96, 1.0}, row{10.0, 1.0, 1.0},
                       row{29.0, 1.0 - 16.0 / 49.0, 1.0}, row{32.0, 0.0, 1.0}, row{200.0, 0.0, 1.0 - 0.25},
                       row{300.0, 0.0, 0.0}, row{301.0, 0.0, 0.0}}) {
    EXPECT_NEAR(bgm_bivalve::ftemp_function_biv(d, 1, r.x), r.ft, 1e-14) << "T " << r.x;
    // Between dmax 100 and maxd 300 the loss is quadratic: at 200 it is (100 / 200)^2 = 0.25,
    // leaving 0.75.
    EXPECT_NEAR(bgm_bivalve::fd_function(d, 1, r.x), r.fd, 1e-14) << "D " << r.x;
  }
  EXPECT_DOUBLE_EQ(bgm_bivalve::f_do(d, 1, 50.0), 2.0);
  b.fdo = 0;
  // With fdo 0 the factor is a step: 10 just below kdo, and 1 from kdo itself upwards.
  EXPECT_EQ(bgm_bivalve::f_do(d, 1, 49.0), 10.0);
  EXPECT_EQ(bgm_bivalve::f_do(d, 1, 50.0), 1.0);
  // Respiration from the shell weight, 7.1e-5 x 40^2.8, and the theta power.
  b.fr20 = 1, b.war = 0.3, b.wbr = -0.25, b.fr = 1, b.theta_resp = 1.05, b.length = 40;
  const double w = 7.1e-5 * std::pow(40.0, 2.8);
  // The exponent 5 is the 25 degC of the call less the 20 degC reference. The record is reused
  // below, so each later block replaces only the settings it needs.
  EXPECT_NEAR(bgm_bivalve::bgm_bivalve_respiration(d, 1, 0.0, 25.0, 0.0), 0.3 * std::pow(w, -0.25) * std::pow(1.05, 5.0),
              1e-14);
  // At the curve's peak (T = maxTR: V = 1) the thermal curve gives R20 plus the dynamic action.
  b.fr = 2, b.tmaxr = 35, b.maxtr = 28, b.qresp = 2, b.sda = 0.1, b.fr20 = 0, b.rresp = 1e-6;
  // The two equal terms have different sources: rresp is 1e-6, and sda times the third argument is
  // 0.1 x 1e-5 = 1e-6.
  EXPECT_NEAR(bgm_bivalve::bgm_bivalve_respiration(d, 1, 1e-5, 28.0, 0.0), 1e-6 + 1e-6, 1e-18);
  // At TmaxR (V = 0) only the dynamic action is left.
  EXPECT_NEAR(bgm_bivalve::bgm_bivalve_respiration(d, 1, 2e-5, 35.0, 0.0), 0.1 * 2e-5, 1e-20);
  b.fr = 3;
  // The same arguments as at the peak now give rresp alone, without the dynamic action.
  EXPECT_EQ(bgm_bivalve::bgm_bivalve_respiration(d, 1, 1e-5, 28.0, 0.0), 1e-6);
}

class BivalveBed : public bed_test::BedColumn {};

// Uses the single bed column, where the test calls the model's steps itself and can set any sheet
// value between calls.
TEST_F(BivalveBed, BiomassStartsFromTheDensityMapAndSparseBedsAreSkipped) {
  write("biv.nml", table_nml());
  auto* m = dynamic_cast<bgm_bivalve::bgm_bivalve_data_t*>(
      define("bgm_bivalve", "&bgm_bivalve\n num_biv = 1, the_biv = 2, dbase = '" + folder() +
                                "biv.nml', do_uptake_variable = 'OXY_oxy', initfromdensity = .true., x_c = 2.5,\n"
                                " n_zones = 1, active_zones = 3\n/\n"));
  ASSERT_NE(m, nullptr);
  sheet_of("sed_zone") = 3.0;
  // The starting biomass is density times carbon per animal, 200 x 2.5 = 500, in place of the
  // table's 100. The density must be set before the initialisation reads it.
  sheet_of("BIV_num") = 200.0;
  m->initialize_benthic(column, 1);
  EXPECT_EQ(sheet_of("BIV_mussel"), 500.0);
  value("temperature") = 20.0;
  value("OGM_poc") = 50.0;
  m->calculate_benthic(column, 1);
  EXPECT_EQ(sheet_of("BIV_tbiv"), 500.0);
  EXPECT_EQ(sheet_of("BIV_X_c"), 2.5);
  EXPECT_NE(flux_ben("BIV_mussel"), 0.0);

  // Below 0.001 animals per square metre, or outside the listed zones, nothing is touched.
  for (const auto& [num, zone] : {std::pair{0.0005, 3.0}, std::pair{200.0, 4.0}}) {
    clear_fluxes();
    sheet_of("BIV_num") = num;
    sheet_of("sed_zone") = zone;
    // No real total is negative, so finding -1 again proves that the step returned before writing
    // its diagnostics.
    sheet_of("BIV_tbiv") = -1.0;
    m->calculate_benthic(column, 1);
    EXPECT_EQ(sheet_of("BIV_tbiv"), -1.0) << num << " " << zone;
    EXPECT_EQ(flux_ben("BIV_mussel"), 0.0);
  }
}

}  // namespace
