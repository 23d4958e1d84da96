// The water-column habitat model: what its switches register and the fish tolerance index
// against hand cases.
#include <cmath>
#include <string>

#include "column_stub.hpp"
#include "libbgm-water/bgm_habitat_water.hpp"
#include "libbgm-water/bgm_factories.hpp"

namespace {

using namespace bgm_core;
using bgm_habitat_water::bgm_habitat_water_data_t;

// Checks the habitat model on a stub column, and its index function and factory entry directly. In
// the column tests, setup writes a one-group namelist and defines the model from it; tests then
// look variables up by name, set cell values, run the fluxes and read diagnostics back. Define has
// to come first because it registers the names, and a lookup result of 0 means a name is not
// registered.
class HabitatWater : public column_stub::ModelColumn {
 protected:
  bgm_habitat_water_data_t& hab() { return model<bgm_habitat_water_data_t>(); }
  void setup(const std::string& members) {
    write("bgm.nml", "&bgm_habitat_water\n " + members + "\n/\n");
    define({"bgm_habitat_water"});
  }
};

TEST(HabitatWaterIndex, MatchesHandCasesAtAndAroundTheCriticalSaturation) {
  struct index_case {
    double o, oc, ko, want;
  };
  // The index is (O - Oc) / (O - Oc + ko) divided by its own value at O = 100, so full saturation
  // gives 1 whatever Oc and ko are. The first row is 0.818 / 0.9 = 0.909.
  for (const index_case& c : {index_case{55, 10, 10, (45.0 / 55.0) / (90.0 / 100.0)},  // the defaults, T = 20
                              index_case{10, 10, 10, 0.0},   // at the critical saturation
                              index_case{5, 10, 10, 0.0},    // below it
                              index_case{100, 10, 10, 1.0},  // full saturation
                              index_case{100, 60, 3, 1.0},
                              index_case{130, 10, 10, 1.0},  // supersaturation is capped
                              index_case{120, 100, 10, 0.0},
                              index_case{70, 30, 20, (40.0 / 60.0) / (70.0 / 90.0)}}) {
    const double got = bgm_habitat_water::fish_index(c.o, c.oc, c.ko);
    EXPECT_NEAR(got, c.want, 1e-15) << "O = " << c.o << ", Oc = " << c.oc << ", ko = " << c.ko;
  }
}

TEST_F(HabitatWater, FishToleranceRaisesTheCriticalSaturationAboveTmaxPerGroup) {
  setup("simfishtolerance = .true., num_fish = 2, fish_tmax = 25, 40, fish_alpha = 1, 2, fish_ocrit = 10, 20");
  ASSERT_GT(bgm_find_variable("OXY_sat"), 0);
  col.set("OXY_sat", 55.0);
  struct temp_case {
    double t, oc1, oc2;
  };
  // Group 1 warms past 25 degC at 1 % per degree; group 2 stays below its 40 degC.
  for (const temp_case& c : {temp_case{20, 10, 20}, temp_case{25, 10, 20}, temp_case{30, 15, 20}}) {
    // For group 1 at 30 degrees the critical saturation is 10 + 1 * (30 - 25) = 15: alpha adds
    // points of saturation, not a share of the 10.
    col.set("temperature", c.t);
    col.fluxes();
    // The namelist leaves ko at its default of 10. There is no floor at 0 here, which works only
    // because 55 lies above each Oc used.
    auto idx = [](double o, double oc) { return std::min(1.0, ((o - oc) / (o - oc + 10)) / ((100 - oc) / (110 - oc))); };
    EXPECT_NEAR(col.at("HAB_fish1"), idx(55, c.oc1), 1e-14) << "T = " << c.t;
    EXPECT_NEAR(col.at("HAB_fish2"), idx(55, c.oc2), 1e-14) << "T = " << c.t;
  }
}

TEST_F(HabitatWater, TwentyFiveFishGroupsCountAsTwentyNamedAfterTheCharactersFollowingTheDigits) {
  setup("simfishtolerance = .true., num_fish = 25");
  EXPECT_EQ(hab().num_fish, 20);
  // The suffix is the character '0' + n: group 10 gives ':', group 20 gives 'D' (48 + 20 = 68),
  // and 'E' would be group 21.
  for (const char* n : {"HAB_fish1", "HAB_fish9", "HAB_fish:", "HAB_fish;", "HAB_fishD"})
    EXPECT_GT(bgm_find_variable(n), 0) << n;
  EXPECT_EQ(bgm_find_variable("HAB_fishE"), 0);
}

// A count given below 1, negative included, is a count of 0: no group and no diagnostic.
TEST_F(HabitatWater, NegativeAndZeroFishCountsMeanNoFishGroups) {
  for (const char* n : {"0", "-3"}) {
    SCOPED_TRACE(n);
    setup(std::string("simfishtolerance = .true., num_fish = ") + n);
    EXPECT_EQ(hab().num_fish, 0);
    EXPECT_EQ(bgm_find_variable("HAB_fish1"), 0);
    // gtest renews the fixture only between tests, so the loop does it by hand before the next
    // count. Ending on SetUp leaves a live fixture for gtest's own TearDown.
    TearDown();
    SetUp();
  }
}

TEST_F(HabitatWater, SwitchesAreCountedAndOnlyMetalToxicityRegistersADiagnostic) {
  setup("simmetaltox = .true., mtox_vars = 'TRC_zn', simclearwater = .true., simcyanorisk = .true.");
  auto& h = hab();
  EXPECT_EQ(h.num_habitats, 3);
  EXPECT_EQ(h.num_mtox, 0);
  EXPECT_GT(bgm_find_variable("HAB_toxicity"), 0);
  EXPECT_EQ(bgm_find_variable("TRC_zn"), 0);
  EXPECT_EQ(bgm_find_variable("HAB_fish1"), 0);
  EXPECT_EQ(bgm_find_variable("OXY_sat"), 0);
  *col.column(col.id("HAB_toxicity")).cell_sheet = 0.25;
  // The cell was set to 0.25 beforehand, so reading exactly 0.25 afterwards shows that the fluxes
  // do not write this diagnostic.
  col.fluxes();
  EXPECT_EQ(*col.column(col.id("HAB_toxicity")).cell_sheet, 0.25);
}

using HabitatWaterDeathTest = HabitatWater;

TEST_F(HabitatWaterDeathTest, FishToleranceWithoutAGroupCountStopsAtDefine) {
  // Only the file is written here; the define runs inside EXPECT_EXIT, whose child process takes
  // the exit and the redirected output.
  write("bgm.nml", "&bgm_habitat_water\n simfishtolerance = .true.\n/\n");
  EXPECT_EXIT(
      {
        ::dup2(2, 1);  // the stop message goes to standard output; the matcher reads stderr
        bgm_nml::open_old(62, (dir / "bgm.nml").string());
        bgm_common::bgm_define_model("bgm_habitat_water", 62);
      },
      ::testing::ExitedWithCode(1), "num_fish is not given");
}

TEST(HabitatWaterFactory, CreatesTheModelUnderThePrefixHab) {
  bgm_model_data_t* m = nullptr;
  ASSERT_NE(bgm_water::bgm_new_wat_model(m, "bgm_habitat_water"), nullptr);
  EXPECT_EQ(m->bgm_model_prefix, "HAB ");
  EXPECT_NE(dynamic_cast<bgm_habitat_water_data_t*>(m), nullptr);
  delete m;
}

}  // namespace
