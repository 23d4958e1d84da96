// The pathogen model: what it registers, dark and light decay against the exponential law, the
// attachment exchange, settling, shading by its solids classes and the bed exchange.
#include <cmath>
#include <string>
#include <vector>

#include "column_stub.hpp"
#include "libbgm-water/bgm_pathogens.hpp"

namespace {

using namespace bgm_core;

// E: free-living only; V: 30 % attached.  Rates per day in the table.
const char* const path_table =
    "name,E,V\n"
    "coef_mort_kd20,0.5,0.2\n"
    "coef_mort_theta,1.05,1.1\n"
    "coef_mort_c_SM,1e-6,0\n"
    "coef_mort_alpha,1,1\n"
    "coef_mort_beta,0,1\n"
    "coef_light_kb_vis,0.2,0.1\n"
    "coef_light_kb_uva,2,1\n"
    "coef_light_kb_uvb,20,10\n"
    "coef_light_cSb_vis,0.01,0\n"
    "coef_light_cSb_uva,0,0\n"
    "coef_light_cSb_uvb,0,0\n"
    "coef_light_kDOb_vis,5,5\n"
    "coef_light_kDOb_uva,5,0\n"
    "coef_light_kDOb_uvb,0,0\n"
    "coef_sett_fa,0,0.3\n"
    "coef_sett_w_path,-1,-0.5\n"
    "coef_resus_epsilonP,0,100\n"
    "coef_resus_tauP_0,0,0.2\n";

// Tests write a table and a namelist, define the model from them, set cells through col and then
// read back rates or diagnostics. Variables are looked up by registered name, so define must come
// before the first col.set.
class Pathogens : public column_stub::ModelColumn {
 protected:
  bgm_pathogens::bgm_pathogens_data_t& pat() { return model<bgm_pathogens::bgm_pathogens_data_t>(); }
  // Selects E as group 0 and V as group 1, plus two solids classes sinking at 2 and 4 m/day with
  // extinction factors 0.1 and 0.3. The extra text goes in last, so an assignment there replaces
  // an earlier one: "resuspension = 2" overrides the 0 written here. It has to be valid namelist
  // text, because it lands inside the group.
  void setup(const std::string& extra, int32_t layers = 1) {
    write("path.csv", path_table);
    write("bgm.nml", "&bgm_pathogens\n num_pathogens = 2, the_pathogens = 1, 2, dbase = 'path.csv',\n"
                     " resuspension = 0, num_ss = 2, ss_set = -2, -4, ss_ke = 0.1, 0.3,\n" +
                         extra + "\n/\n");
    define({"bgm_pathogens"}, layers);
  }
  static bool registered(const std::string& name) { return bgm_find_variable(name) > 0; }
};

// The bound scales with the expected value, so want = 0 demands an exact zero; the less-or-equal
// comparison lets that case pass. A NaN fails, since any comparison with it is false.
void expect_rel(double got, double want, double tol, const std::string& what) {
  EXPECT_LE(std::fabs(got - want), tol * std::fabs(want)) << what << ": computed " << got << ", expected " << want
                                                          << ", error " << got - want;
}

TEST_F(Pathogens, RegistersFreeDeadAndTotalPerGroupAttachedOnlyWithAFractionAndClassesAfterTheGroups) {
  setup("diag_level = 5");
  for (const char* n : {"PAT_E_f", "PAT_E_d", "PAT_E_t", "PAT_V_f", "PAT_V_a", "PAT_V_d", "PAT_V_t", "PAT_ss1",
                        "PAT_ss2"})
    EXPECT_TRUE(registered(n)) << n;
  // E has an attached fraction of 0, hence no PAT_E_a. The other names depend on options left off
  // here: extra_diag for _g, _l and _m, sim_sedorgs for _s, and resuspension = 2 for PAT_epsilon.
  for (const char* n : {"PAT_E_a", "PAT_E_g", "PAT_E_l", "PAT_E_m", "PAT_E_s", "PAT_epsilon"})
    EXPECT_FALSE(registered(n)) << n;
  EXPECT_GT(bgm_find_variable("PAT_ss1"), bgm_find_variable("PAT_V_t"));
  bgm_variable_t* v = nullptr;
  bgm_get_var(bgm_find_variable("PAT_V_a"), v);
  EXPECT_EQ(v->initial, 1e-5);
  EXPECT_EQ(v->minimum, 1e-5);
  bgm_get_var(bgm_find_variable("PAT_E_d"), v);
  // Dead cells register with their group's table speed, -1 m/day, converted to m/s. Exact equality
  // works here because both sides come from one division by 86400.
  EXPECT_EQ(v->mobility, -1.0 / 86400.0);
  EXPECT_EQ(pat().pathogens[0].coef_mort_kd20, 0.5 / 86400.0);
}

// Classes from 10 on take the characters after "9", as the tracer and non-cohesive classes do.
TEST_F(Pathogens, SolidsClassesFromTheTenthOnAreNamedByTheCharactersAfterTheDigits) {
  write("path.csv", path_table);
  write("bgm.nml",
        "&bgm_pathogens\n num_pathogens = 1, the_pathogens = 1, dbase = 'path.csv',\n"
        " resuspension = 0, num_ss = 12\n/\n");
  define({"bgm_pathogens"});
  // With twelve classes, the last three names come from adding the class number to the character
  // '0': 10 gives ':', 11 gives ';' and 12 gives '<'.
  for (const char* n : {"PAT_ss1", "PAT_ss9", "PAT_ss:", "PAT_ss;", "PAT_ss<"})
    EXPECT_TRUE(registered(n)) << n;
  EXPECT_FALSE(registered("PAT_ss10"));
}

TEST_F(Pathogens, ExtraDiagnosticsRegisterTheRateDiagnosticsAndResuspensionTwoTheEpsilonSheet) {
  setup("diag_level = 5, extra_diag = .true., resuspension = 2");
  for (const char* n : {"PAT_E_g", "PAT_E_l", "PAT_E_m", "PAT_V_m", "PAT_epsilon"}) EXPECT_TRUE(registered(n)) << n;
  EXPECT_GT(pat().id_taub, 0);
  EXPECT_GT(bgm_find_variable("PAT_epsilon"), bgm_find_variable("PAT_ss2"));
}

TEST_F(Pathogens, TableFromTheNamelistFormFillsTheGroups) {
  write("path.nml", "&pathogen_data\n pd%p_name = 'X', 'Y', 'Z'\n pd%coef_mort_kd20 = 1.0, 2.0, 8.64\n/\n");
  write("bgm.nml", "&bgm_pathogens\n num_pathogens = 1, the_pathogens = 3, dbase = 'path.nml', resuspension = 0\n/\n");
  define({"bgm_pathogens"});
  EXPECT_TRUE(registered("PAT_Z_f"));
  // The selected groups are stored in the order they are listed, not by table position, so record
  // 3 (Z) lands at index 0. Its 8.64 per day becomes 1e-4 per second.
  EXPECT_EQ(pat().pathogens[0].coef_mort_kd20, 8.64 / 86400.0);
}

// Hand rates for the table above at T = 25, S = 30, DO = 10 (no oxygen variable).
double kd_e() { return std::pow(1.05, 5.0) * (0.5 / 86400.0 + 1e-6 * 30.0); }
double kd_v() { return std::pow(1.1, 5.0) * (0.2 / 86400.0); }  // beta 1 removes the salinity term
// Each band is scaled by DO / (kDOb + DO): 10/15 for visible and UVA, and 1 for UVB, where kDOb is
// 0. Visible light also gains 0.01 per unit of salinity, giving 0.5 at S = 30. For light of 100,
// 10 and 1 the sum is 1e-6 (33.3 + 13.3 + 20) = 6.67e-5 per second.
double light_e(double vis, double uva, double uvb) {
  return 1e-6 * ((0.01 * 30.0 + 0.2) * vis * 10.0 / 15.0 + 2.0 * uva * 10.0 / 15.0 + 20.0 * uvb);
}
// V has no salinity slope, and only its visible band depends on oxygen, so light of 100, 10 and 1
// gives 1e-6 (6.67 + 10 + 10) = 2.67e-5 per second.
double light_v(double vis, double uva, double uvb) {
  return 1e-6 * (0.1 * vis * 10.0 / 15.0 + 1.0 * uva + 10.0 * uvb);
}

TEST_F(Pathogens, MortalityAndLightInactivationFollowTheHandRatesAndDecayExponentially) {
  setup("diag_level = 10");
  col.set("temperature", 25.0);
  col.set("salinity", 30.0);
  struct light_case {
    double vis, uva, uvb;
  };
  // The dark case isolates mortality; the lit case adds sunlight on top. Every population is set
  // again on each pass because the stepping below changes them.
  for (const light_case& lc : {light_case{0, 0, 0}, light_case{100, 10, 1}}) {
    col.set("par", lc.vis);
    col.set("uva", lc.uva);
    col.set("uvb", lc.uvb);
    col.set("PAT_E_f", 1000.0);
    col.set("PAT_E_d", 0.0);
    col.set("PAT_V_f", 1000.0);
    col.set("PAT_V_a", 1000.0);  // above the target share: no attachment exchange
    const double ke = kd_e() + light_e(lc.vis, lc.uva, lc.uvb);
    const double lv = light_v(lc.vis, lc.uva, lc.uvb);
    col.fluxes();
    expect_rel(col.rate("PAT_E_f"), -ke * 1000.0, 1e-12, "free E");
    expect_rel(col.rate("PAT_E_d"), ke * 1000.0, 1e-12, "dead E");
    // Attached organisms feel the full mortality but only half of the light inactivation.
    expect_rel(col.rate("PAT_V_a"), -(kd_v() + 0.5 * lv) * 1000.0, 1e-12, "attached V");
    // Dead V collects both losses: kd + lv from the free cells and kd + 0.5 lv from the attached
    // ones, each acting on 1000.
    expect_rel(col.rate("PAT_V_d"), (2.0 * kd_v() + 1.5 * lv) * 1000.0, 1e-12, "dead V");
    expect_rel(col.at("PAT_E_m"), 1000.0 * kd_e() * 86400.0, 1e-12, "mortality diagnostic");
    expect_rel(col.at("PAT_V_l"), 1500.0 * lv * 86400.0, 1e-12, "sunlight V");
    // The total counts free and attached organisms and leaves out the dead.
    expect_rel(col.at("PAT_V_t"), 2000.0, 1e-15, "total V");
    // Explicit steps of one minute over half a day against F0 exp(-k t); Euler's error is
    // about k^2 dt t / 2 relative.
    const double dt = 60.0, t = 0.5 * 86400.0;
    for (int s = 0; s < static_cast<int>(t / dt); ++s) col.step(dt);
    const double want = 1000.0 * std::exp(-ke * t);
    // The factor 0.6 instead of Euler's leading 0.5 leaves room for higher-order terms. In the lit
    // case k is about 1.12e-4, so the expected error is near 1.6 % and the bound near 2 %.
    expect_rel(col.at("PAT_E_f"), want, 0.6 * ke * ke * dt * t + 1e-12, "free E after half a day");
    expect_rel(col.at("PAT_E_f") + col.at("PAT_E_d"), 1000.0, 1e-12, "free plus dead E conserved");
  }
}

TEST_F(Pathogens, AttachmentMovesFreeOrganismsTowardTheAttachedShareOnlyAboveTheThreshold) {
  setup("att_ts = 1e-4");
  struct att_case {
    double f, pa, transfer;
  };
  // Share below 0.3 moves 1e-4 (0.3 (F + Pa) - Pa); tiny totals and full shares move nothing.
  for (const att_case& c : {att_case{100, 0, 1e-4 * 30.0}, att_case{80, 20, 1e-4 * 10.0}, att_case{0.004, 0.004, 0},
                            att_case{50, 50, 0}}) {
    col.set("PAT_V_f", c.f);
    col.set("PAT_V_a", c.pa);
    // At 20 degrees the temperature factor is 1, so mortality is the plain table rate used for kd
    // below.
    col.set("temperature", 20.0);
    col.fluxes();
    const double kd = 0.2 / 86400.0;
    // The transfer enters the two rates with opposite signs, so attachment alone leaves F + Pa
    // unchanged. For F = 80 and Pa = 20 it is 1e-4 (30 - 20) = 1e-3.
    expect_rel(col.rate("PAT_V_f"), -kd * c.f - c.transfer, 1e-12, "free V, F = " + std::to_string(c.f));
    expect_rel(col.rate("PAT_V_a"), -kd * c.pa + c.transfer, 1e-12,
               "attached V, F = " + std::to_string(c.f));
  }
}

TEST_F(Pathogens, SettlingUsesTheGroupSpeedAndTheFirstClassForAttachedAndClassesShadeTheLayer) {
  setup("");
  auto& m = pat();
  // Filling with 7 makes entries the model does not write recognisable afterwards.
  col.mob.assign(col.mob.size(), 7.0);
  m.mobility(col.column, 1, {col.mob.data(), 1, static_cast<int32_t>(col.mob.size())});
  // Variable ids count from 1 and the vector from 0, hence the subtraction.
  auto mob = [&](const char* n) { return col.mob[static_cast<size_t>(col.id(n) - 1)]; };
  EXPECT_EQ(mob("PAT_E_f"), -1.0 / 86400.0);
  EXPECT_EQ(mob("PAT_V_f"), -0.5 / 86400.0);
  // Attached cells ride on the first solids class, so they take its -2 m/day and neither the
  // group's own -0.5 nor the second class's -4.
  EXPECT_EQ(mob("PAT_V_a"), -2.0 / 86400.0);
  EXPECT_EQ(mob("PAT_ss2"), -4.0 / 86400.0);
  EXPECT_EQ(mob("PAT_E_d"), 7.0);  // left at what the driver preset
  col.set("PAT_ss1", 10.0);
  col.set("PAT_ss2", 2.0);
  // A nonzero start shows that the model adds to the extinction it is handed: 0.5 + 1.0 + 0.6 =
  // 2.1.
  double ext = 0.5;
  m.light_extinction(col.column, 1, ext);
  expect_rel(ext, 0.5 + 0.1 * 10.0 + 0.3 * 2.0, 1e-15, "extinction");
}

TEST_F(Pathogens, SedimentPopulationsGainWhatSettlesOutOfTheBottomLayer) {
  setup("sim_sedorgs = .true.");
  EXPECT_NE(log.find("WARNING: sim_sedorgs is not complete, and sediment population is not growing or resuspending"),
            std::string::npos);
  col.set("PAT_E_f", 100.0);
  col.set("PAT_V_f", 100.0);
  col.set("PAT_V_a", 50.0);
  col.fluxes();
  expect_rel(col.flux_ben[size_t(col.id("PAT_E_s") - 1)], 100.0 / 86400.0, 1e-12, "sediment E");
  // Free and attached cells arrive at their own speeds: 100 at 0.5 m/day gives 50, and 50 at 2
  // m/day gives 100.
  expect_rel(col.flux_ben[size_t(col.id("PAT_V_s") - 1)], (50.0 + 100.0) / 86400.0, 1e-12, "sediment V");
}

TEST_F(Pathogens, BedStressAboveTheCriticalValueResuspendsClassesAndGroups) {
  setup("resuspension = 2, epsilon = 0.01, 0.02, tau_0 = 0.1, 0.5");
  // This stress lies above the critical values of class 1 (0.1) and group V (0.2) but below that
  // of class 2 (0.5), so class 2 must stay at exactly zero.
  col.set("taub", 0.3);
  // Emptying V removes its decay terms, leaving only resuspension in its rates.
  col.set("PAT_V_f", 0.0);
  col.set("PAT_V_a", 0.0);
  col.fluxes();
  expect_rel(col.rate("PAT_ss1"), 0.01 * (0.3 - 0.1) / 0.1, 1e-12, "class 1");
  EXPECT_EQ(col.rate("PAT_ss2"), 0.0);
  // The excess stress ratio is 0.5, so e is 50, shared 35 to free and 15 to attached by the
  // attached fraction of 0.3.
  const double e = 100.0 * (0.3 - 0.2) / 0.2;
  expect_rel(col.rate("PAT_V_f"), 0.7 * e, 1e-12, "free V");
  expect_rel(col.rate("PAT_V_a"), 0.3 * e, 1e-12, "attached V");
  // With class 2 at rest, the sheet holds class 1's rate alone: 0.01 x 0.2 / 0.1.
  expect_rel(*col.column(col.id("PAT_epsilon")).cell_sheet, 0.02, 1e-12, "epsilon");
}

using PathogensDeathTest = Pathogens;

TEST_F(PathogensDeathTest, ConfigurationsThatCannotRunStopAtDefineWithAMessage) {
  struct bad {
    const char* nml;
    const char* message;
  };
  // The messages are regular expressions, so the dots in "the_pathogens.1." stand for the
  // brackets. The num_ss case selects V as well, since its attached cells need a solids class to
  // sink with.
  for (const bad& b : {bad{"the_pathogens = 1, resuspension = 0", "num_pathogens must be given"},
                       bad{"num_pathogens = 1, the_pathogens = 1", "resuspension must be given"},
                       bad{"num_pathogens = 1, the_pathogens = 300, resuspension = 0", "the_pathogens.1. = 300"},
                       bad{"num_pathogens = 2, the_pathogens = 1, 2, resuspension = 0", "num_ss is 0"},
                       bad{"num_pathogens = 1, the_pathogens = 1, resuspension = 0, num_ss = 101", "num_ss must lie"},
                       bad{"dbase = 'path.txt', num_pathogens = 1, the_pathogens = 1, resuspension = 0",
                           "neither a .csv nor a .nml file"}}) {
    write("path.csv", path_table);
    // The case text follows the default dbase, so the last case can replace it with 'path.txt'.
    write("bgm.nml", std::string("&bgm_pathogens\n dbase = 'path.csv', ") + b.nml + "\n/\n");
    // The block runs in a child process, so the exit and the redirected output do not affect the
    // test itself.
    EXPECT_EXIT(
        {
          ::dup2(2, 1);  // the stop message goes to standard output; the matcher reads stderr
          bgm_nml::open_old(62, (dir / "bgm.nml").string());
          bgm_common::bgm_define_model("bgm_pathogens", 62);
        },
        ::testing::ExitedWithCode(1), b.message)
        << b.nml;
  }
}

}  // namespace
