// The second macroalgae model: the same inputs through both models, agreeing where they share
// the algorithm and differing where the second has its own constants; its namelist-only group
// table without a critical stress; the factory; and closure of carbon, nitrogen, phosphorus and
// silica over the linked pools in the water column and on the bed.
#include "libbgm-benthic/bgm_macroalgae2.hpp"

#include <cmath>
#include <functional>

#include "libbgm-benthic/bgm_macroalgae.hpp"
#include "libbgm-water/bgm_factories.hpp"
#include "malgae_column.hpp"

namespace {

using namespace malgae_test;
using bgm_macroalgae2::bgm_macroalgae2_data_t;

// The group's members keep their values from one define of a model to the next (the first
// model's tests change several), so every case names those it relies on.
const std::string common_keys = std::string(all_targets) + ", n_zones = 1, active_zones = 3, simmalghsi = 0";
// Appended only when the first model is defined. tau_0 belongs here because the second model's
// groups keep a critical stress of 0, as the table test below checks.
const std::string first_only = ", simmalgfeedback = .true., diag_level = 10, tau_0 = 0.1";
// These come before a row's own keys, so a row that links silica repeats the key later in the same
// namelist and the last assignment holds.
const std::string second_only =
    ", si_uptake_target_variable = '', si_excretion_target_variable = '', si_mortality_target_variable = ''";

// Fixture for the second model. It builds on the shared column and adds a checked define, a flux
// reader that tolerates unregistered variables, and a standard bed state.
class Macroalgae2 : public MalgaeColumn {
 protected:
  void SetUp() override {
    MalgaeColumn::SetUp();
    // The diagnostic switches live at namespace scope and outlast a model, and one case below
    // lowers the level to 9, so each set-up restores them.
    bgm_macroalgae2::diag_level = 10;
    bgm_macroalgae2::extra_diag = false;
  }
  // Defines the second model with the shared keys first and the case's keys last. The cast gives
  // null when another type was made; the expectation here only records that, so callers must
  // assert before using the pointer.
  bgm_macroalgae2_data_t* model(const std::string& groups, const std::string& keys,
                                const std::string& table_file = "malg.nml") {
    auto* m = dynamic_cast<bgm_macroalgae2_data_t*>(
        define_malgae("bgm_macroalgae2", groups, common_keys + second_only + ", " + keys, table_file));
    EXPECT_NE(m, nullptr);
    return m;
  }
  /// The layer value of a variable that may not be registered (0 when it is not).
  double maybe_flux(const std::string& full) {
    // Variable numbers start at 1 and 0 means not found, hence the shift by one into the layer
    // array.
    const int32_t i = bgm_core::bgm_find_variable(full);
    return i > 0 ? pel[static_cast<size_t>(i - 1)] : 0.0;
  }
  /// The bed mat "mat" (or Cladophora "cgm") of active zone 3 with its pools.
  void bed(const std::string& pre, const std::string& group, double b) {
    // The stress of 0.01 is low enough for the mat to grow; a case that needs scour or sloughing
    // must set taub after this call. The mat's nitrogen is fixed at 20, which for b = 200 is 0.1
    // mol N per mol C.
    set_pools(20.0, 5.0, 2.0, 2000.0);
    sheet_of("sed_zone") = 3.0;
    sheet_of("taub") = 0.01;
    sheet_of(pre + group + "_ben") = b;
    if (group == "mat") sheet_of(pre + "mat_IN_ben") = 20.0;
  }
};

// Each row is run through both models on a fresh column: drive sets the state and makes one model
// call, read picks one result, and that is compared with a hand value or with the other model's
// result.
TEST_F(Macroalgae2, SharesTheFirstModelsAlgorithmAndDiffersOnlyInItsOwnConstants) {
  // Light-limited growth of "drift" (as in the first model's hand formula).
  const double y = 100.0 * std::exp(-0.5) / 50.0, fi = y / (1.0 + y);
  // With y = 1.213 and fi = 0.548, the daily rates are 0.548 growth, 0.128 respiration and 0.055
  // exudation. The net 0.366 on 100 mmol C is 36.6 mmol per day, or 4.23e-4 per second.
  const double pp = fi / 86400.0, r = 0.1 / 86400.0 * std::pow(1.05, 5.0), ex = 0.1 * pp;
  const double same = std::nan("");  // both models give one value, not worked out here
  struct row {
    const char* what;
    std::string groups, keys;
    // The prefix is passed in because the same row addresses MAG_ variables in one run and MA2_
    // variables in the other.
    std::function<void(bgm_core::bgm_model_data_t&, const std::string& pre)> drive;
    std::function<double(const std::string& pre)> read;
    double first, second;
    std::string second_keys = "";
  };
  const std::string drift = "num_malgae = 1, the_malgae = 2, settling = 1";
  const std::string mat = "num_malgae = 1, the_malgae = 4, settling = 5";
  const std::string cgm = "num_malgae = 1, the_malgae = 5, settling = 5";
  // Nutrients at 1000 leave light as the limit, so the hand rates above apply; only the inorganic
  // carbon differs between rows. The inner lambda copies dic because it runs long after this call
  // has returned.
  auto grow = [this](double dic) {
    return [this, dic](bgm_core::bgm_model_data_t& m, const std::string& pre) {
      set_pools(1000.0, 0.0, 1000.0, dic);
      value(pre + "drift") = 100.0;
      if (bgm_core::bgm_find_variable("SIL_rsi") > 0) value("SIL_rsi") = 1000.0;  // linked by the second only
      m.calculate(column, 1);
    };
  };
  auto on_bed = [this](const std::string& group, double b) {
    return [this, group, b](bgm_core::bgm_model_data_t& m, const std::string& pre) {
      bed(pre, group, b);
      m.calculate_benthic(column, 1);
    };
  };
  // No light leaves only losses. The running temperature average is set equal to the water
  // temperature, so it stays at 10 and the hand value can use that number.
  auto night = [this](bgm_core::bgm_model_data_t& m, const std::string& pre) {
    bed(pre, "cgm", 300.0);
    sheet_of("par_sf") = 0.0;
    value("temperature") = 10.0;
    sheet_of(pre + "cgm_tavg") = 10.0;
    m.calculate_benthic(column, 1);
  };
  auto flux_of = [this](const std::string& name) {
    return [this, name](const std::string& pre) { return flux_pel(pre + name); };
  };
  // Takes a full name and ignores the prefix, since linked pools belong to neither model. It reads
  // through maybe_flux so that a pool absent from one run counts as 0.
  auto pool_flux = [this](const std::string& full) {
    return [this, full](const std::string&) { return maybe_flux(full); };
  };
  // In the guard-time row growth would take about 6.3e-4 per second, emptying the 1e-3 pool within
  // seconds. Uptake is therefore capped at 0.99e-3 / 900 = 1.1e-6 or 0.99e-3 / 3240 = 3.1e-7,
  // while respiration returns 5.9e-5, so the net flux is positive in both models.
  const std::vector<row> rows = {
      {"water-column growth, respiration and exudation", drift, "simsloughing = 0", grow(2000.0),
       flux_of("drift"), (pp - r - ex) * 100.0, (pp - r - ex) * 100.0},
      {"oxygen follows the net carbon exchange", drift, "simsloughing = 0", grow(2000.0),
       pool_flux("OXY_oxy"), (pp - 0.4 * r) * 100.0, (pp - 0.4 * r) * 100.0},
      {"a nearly empty pool is shared out over each model's guard time (900 s, 3240 s)", drift,
       "simsloughing = 0", grow(1e-3), pool_flux("CAR_dic"), -0.99e-3 / 900.0 + 0.4 * r * 100.0,
       -0.99e-3 / 3240.0 + 0.4 * r * 100.0},
      {"silica is taken up by the second model only", drift, "simsloughing = 0", grow(2000.0),
       pool_flux("SIL_rsi"), 0.0, -pp * 0.2 * 100.0, ", si_uptake_target_variable = 'SIL_rsi'"},
      {"drifting Cladophora respires in the first model and is left alone in the second", cgm,
       "simsloughing = 0",
       [this](bgm_core::bgm_model_data_t& m, const std::string& pre) {
         value(pre + "cgm") = 50.0;
         m.calculate(column, 1);
       },
       flux_of("cgm"), -50.0 * 0.1 / 86400.0, 0.0},
      {"bed growth", mat, "simsloughing = 0", on_bed("mat", 200.0),
       [this](const std::string& pre) { return flux_ben(pre + "mat_ben"); }, same, same},
      {"bed nitrogen uptake", mat, "simsloughing = 0", on_bed("mat", 200.0), pool_flux("NIT_nit"), same,
       same},
      {"bed excretion reaches its pool", mat, "simsloughing = 0", on_bed("mat", 200.0), pool_flux("OGM_doc"),
       same, same},
      {"dry weight: 0.012 g per mmol C over the carbon content 0.4, or a fixed 0.048 g", mat,
       "simsloughing = 0", on_bed("mat", 200.0),
       [this](const std::string& pre) { return value(pre + "tmalg"); }, 200.0 * 0.012 / 0.4, 200.0 * 0.048},
      {"stress sloughing above twice the stress", mat, "simsloughing = 1, slough_stress = 1.0",
       [this](bgm_core::bgm_model_data_t& m, const std::string& pre) {
         // The order matters: bed() sets a stress of 0.01, which is then raised to 2.5, above
         // twice the slough_stress of 1.0, where 0.3 of the mat is released.
         bed(pre, "mat", 200.0);
         sheet_of("taub") = 2.5;
         m.calculate_benthic(column, 1);
       },
       flux_of("mat"), 200.0 * 0.3, 200.0 * 0.3},
      {"Cladophora's first temperature average", cgm, "simsloughing = 0",
       [this](bgm_core::bgm_model_data_t& m, const std::string&) {
         // The value under test is written by the initialisation itself, so no benthic step
         // follows; only the active zone has to be in place first.
         sheet_of("sed_zone") = 3.0;
         m.initialize_benthic(column, 1);
       },
       [this](const std::string& pre) { return sheet_of(pre + "cgm_tavg"); }, 4.0, 1.0},
      {"Cladophora's night respiration at 10 degC", cgm, "simsloughing = 0", night,
       [this](const std::string& pre) { return flux_ben(pre + "cgm_ben"); },
       -300.0 * (0.025 * 10.0 + 0.1) * 0.1 / 86400.0, -300.0 * (0.0025 * 10.0 + 0.1) * 0.151 / 86400.0},
      {"Cladophora whose trigger fell low sloughs 0.95 of the mat over the guard time", cgm,
       "simsloughing = 1, slough_stress = -1.0",
       [this, night](bgm_core::bgm_model_data_t& m, const std::string& pre) {
         // The trigger must be below slough_stress (-1.5 against -1.0) before night() runs,
         // because night() also makes the model call.
         sheet_of(pre + "cgm_sltg") = -1.5;
         night(m, pre);
       },
       flux_of("cgm"), 300.0 * 0.95 / 900.0, 300.0 * 0.95 / 3240.0},
      {"Cladophora takes phosphorus from the pool by day", cgm, "simsloughing = 0", on_bed("cgm", 300.0),
       [this](const std::string&) { return flux_pel("PHS_frp") < 0.0 ? 1.0 : 0.0; }, 1.0, 1.0},
  };
  for (const row& c : rows) {
    double got[2] = {0.0, 0.0};
    for (int v = 0; v < 2; ++v) {
      // The framework has already called SetUp, so tearing down first keeps the calls paired.
      // Without the fresh start, variables and fluxes of the previous run would mix with this one.
      TearDown();
      SetUp();
      const bool first = v == 0;
      const std::string pre = first ? "MAG_" : "MA2_";
      bgm_core::bgm_model_data_t* m =
          first ? define_malgae("bgm_macroalgae", c.groups, common_keys + first_only + ", " + c.keys)
                : model(c.groups, c.keys + c.second_keys);
      ASSERT_NE(m, nullptr) << c.what;
      c.drive(*m, pre);
      got[v] = c.read(pre);
    }
    // A NaN stands for the other model's result, so a row marked same on both sides checks got[0]
    // against got[1] and the reverse.
    const double want[2] = {std::isnan(c.first) ? got[1] : c.first, std::isnan(c.second) ? got[0] : c.second};
    for (int v = 0; v < 2; ++v) {
      // The tolerance is relative. An expected 0 leaves only 1e-312, in effect an exact
      // comparison, as for the drifting Cladophora in the second model.
      const double tol = 1e-12 * std::max(std::fabs(want[v]), 1e-300);
      EXPECT_NEAR(got[v], want[v], tol)
          << c.what << (v == 0 ? ", first model" : ", second model") << ": computed " << got[v]
          << " expected " << want[v] << (std::isnan(c.first) ? " (the other model's value)" : "");
    }
    if (std::isnan(c.first)) {
      // Two zeros would agree without testing anything, so rows without a hand value must also
      // produce a flux.
      EXPECT_NE(got[0], 0.0) << c.what << ": nothing to compare";
    }
  }
}

TEST_F(Macroalgae2, LoadsItsGroupsFromANamelistTableOfAnyNameWithoutACriticalStress) {
  struct row {
    std::string groups;
    int32_t diag;
    int32_t settling1, settling2;
  };
  // Settling starts afresh at 1 in every define; the diagnostic level decides the per-group
  // diagnostics, while the model-level ones are always there.
  for (const row& c : {row{"num_malgae = 2, the_malgae = 3, 6, settling = 3, 5", 10, 3, 5},
                       row{"num_malgae = 2, the_malgae = 3, 6", 9, 1, 1}}) {
    TearDown();
    SetUp();
    // This has to follow SetUp, which puts the level back to 10. The value 9 is just under the
    // threshold for per-group diagnostics.
    bgm_macroalgae2::diag_level = c.diag;
    auto* m = model(c.groups, "simsloughing = 1", "malgae.table");
    ASSERT_NE(m, nullptr) << c.groups;
    ASSERT_EQ(m->num_malgae, 2);
    EXPECT_EQ(m->malgs[0].p_name, "ulva");
    EXPECT_EQ(m->malgs[1].p_name, "kelp");
    // The second row gives no settling and must read 1, 1; leftovers from the first row would show
    // as 3, 5, so the row order matters.
    EXPECT_EQ(m->malgs[0].settling, c.settling1) << c.groups;
    EXPECT_EQ(m->malgs[1].settling, c.settling2) << c.groups;
    EXPECT_EQ(m->malgs[0].tau_0, 0.0);
    EXPECT_EQ(m->malgs[1].tau_0, 0.0);
    EXPECT_DOUBLE_EQ(m->malgs[0].r_growth, 0.8 / 86400.0);
    // Neither group is Cladophora, so simsloughing keeps the configured 1; in the first model's
    // tests that group turns it into 2.
    EXPECT_EQ(m->simcgm, 0);
    EXPECT_EQ(m->simsloughing, 1);
    EXPECT_EQ(bgm_macroalgae2::dtlim, 3240.0);
    // A fixed-quota phosphorus pool starts and stays at its quota; a dynamic one may fall to
    // its minimum quota.
    bgm_core::bgm_variable_t* v = nullptr;
    ASSERT_TRUE(bgm_core::bgm_get_var(id("MA2_kelp_IP"), v));
    EXPECT_DOUBLE_EQ(v->minimum, 1.0 * 0.01);
    EXPECT_DOUBLE_EQ(v->initial, 1.0 * 0.01);
    ASSERT_TRUE(bgm_core::bgm_get_var(id("MA2_ulva_IP"), v));
    EXPECT_DOUBLE_EQ(v->minimum, 1.0 * 0.004);
    EXPECT_EQ(bgm_core::bgm_find_variable("MA2_kelp_IP_ben") > 0, c.settling2 == 5);
    EXPECT_EQ(bgm_core::bgm_find_variable("MA2_ulva_rho") > 0, c.settling1 == 3);
    // This list has one entry per group even at level 9, when no NtoP variable is registered,
    // whereas id_fsil stays empty below 10.
    EXPECT_EQ(m->id_ntop.size(), 2u);
    EXPECT_EQ(bgm_core::bgm_find_variable("MA2_ulva_NtoP") > 0, c.diag >= 10);
    EXPECT_EQ(bgm_core::bgm_find_variable("MA2_ulva_fSil") > 0, c.diag >= 10);
    EXPECT_EQ(bgm_core::bgm_find_variable("MA2_ulva_c2p"), 0);
    EXPECT_EQ(m->id_fsil.empty(), c.diag < 10);
    EXPECT_GT(m->id_gpp, 0);
    EXPECT_GT(m->id_ncp, 0);
    EXPECT_EQ(m->id_tchla > 0, c.diag >= 10);
    EXPECT_TRUE(out.find("NOTE - macroalgae feedbacks") == std::string::npos);
  }
}

TEST_F(Macroalgae2, TheBenthicFactoryCreatesTheSecondModelWithItsPrefix) {
  bgm_core::bgm_model_data_t* made = nullptr;
  ASSERT_NE(bgm_benthic::bgm_new_ben_model(made, "bgm_macroalgae2"), nullptr);
  // The factory hands back a raw pointer that the caller must delete.
  std::unique_ptr<bgm_core::bgm_model_data_t> owned(made);
  EXPECT_NE(dynamic_cast<bgm_macroalgae2_data_t*>(made), nullptr);
  EXPECT_EQ(made->bgm_model_prefix, "MA2 ");
  auto* m = model("num_malgae = 1, the_malgae = 2, settling = 1", "simsloughing = 0");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->bgm_model_prefix, "MA2 ");
  EXPECT_GT(bgm_core::bgm_find_variable("MA2_drift"), 0);
  EXPECT_GT(bgm_core::bgm_find_variable("MA2_tmalg"), 0);
  EXPECT_EQ(bgm_core::bgm_find_variable("MAG_drift"), 0);
}

TEST_F(Macroalgae2, CarbonNitrogenPhosphorusAndSilicaAreConservedInTheWaterAndOnTheBed) {
  // Uptake, excretion and mortality all point at one silica pool, so its flux alone must balance
  // the algae.
  const std::string silica =
      "si_uptake_target_variable = 'SIL_rsi', si_excretion_target_variable = 'SIL_rsi', "
      "si_mortality_target_variable = 'SIL_rsi', simsloughing = 0";
  auto* m = model("num_malgae = 2, the_malgae = 2, 3, settling = 1, 1", silica);
  ASSERT_NE(m, nullptr);
  set_pools(20.0, 5.0, 2.0, 2000.0);
  value("SIL_rsi") = 50.0;
  value("MA2_drift") = 100.0;
  value("MA2_ulva") = 50.0;
  value("MA2_ulva_IN") = 50.0 * 0.1;
  value("MA2_ulva_IP") = 50.0 * 0.008;
  for (double par : {150.0, 0.0}) {  // growth, then respiration only
    clear_fluxes();
    value("par") = par;
    m->calculate(column, 1);
    const auto [c, n, p] = water_closure("MA2_");
    // Drift holds 0.2 mol Si per mol C. Sea lettuce has no term here, so the sum closes only if
    // that group exchanges no silica.
    const double si = flux_pel("MA2_drift") * 0.2 + flux_pel("SIL_rsi");
    const double scale = std::fabs(flux_pel("MA2_drift"));
    ASSERT_GT(scale, 0.0);
    for (double closure : {c, n, p, si}) EXPECT_NEAR(closure, 0.0, 1e-12 * scale) << "par " << par;
    // Closure would also hold if silica never moved, so uptake by day is checked separately.
    if (par > 0.0) {
      EXPECT_LT(flux_pel("SIL_rsi"), 0.0);
    }
  }

  TearDown();
  SetUp();
  m = model("num_malgae = 1, the_malgae = 4, settling = 5", "simsloughing = 0");
  ASSERT_NE(m, nullptr);
  const double resp = 0.04 / 86400.0 * std::pow(1.05, 5.0) * 200.0;
  for (double taub : {0.01, 0.1}) {  // growing, then scoured
    clear_fluxes();
    bed("MA2_", "mat", 200.0);
    // Set after bed(), which would otherwise put the stress back to 0.01 and leave the scoured
    // case untested.
    sheet_of("taub") = taub;
    m->calculate_benthic(column, 1);
    const auto [cb, n, p] = bed_closure("MA2_");
    for (double closure : {cb, n, p}) EXPECT_NEAR(closure, 0.0, 1e-12 * resp) << "taub " << taub;
    EXPECT_NE(flux_pel("OGM_poc"), 0.0) << "bed mortality reaches its pool";
  }
}

}  // namespace
