// Benthic habitat: the Ruppia and Chara stage suitabilities against hand values, and the
// riparian-step indices of one bed column with the wet and dry times.
#include <cmath>

#include "bed_column.hpp"
#include "libbgm-benthic/bgm_habitat_benthic.hpp"

namespace {

using bgm_habitat_benthic::limitation_t;

struct stages {
  double v[5];
};

stages ruppia(double depth, double salt, double temp, double extc, double fa, double pc_wet, limitation_t& l) {
  bgm_habitat_benthic::bgm_habitat_benthic_data_t d;
  stages s{};
  bgm_habitat_benthic::ruppia_habitat_suitability(d, s.v[0], s.v[1], s.v[2], s.v[3], s.v[4], depth, salt, temp, extc,
                                                  fa, 0.0, 0.0, pc_wet, l);
  return s;
}

stages chara(double depth, double temp, double extc, double vel, double pc_wet, double matz, limitation_t& l) {
  bgm_habitat_benthic::bgm_habitat_benthic_data_t d;
  stages s{};
  bgm_habitat_benthic::chara_habitat_suitability(d, s.v[0], s.v[1], s.v[2], s.v[3], s.v[4], depth, 30.0, temp, extc,
                                                 0.0, 0.0, vel, pc_wet, matz, l);
  return s;
}

TEST(RuppiaSuitability, StageFactorsFollowTheirResponseCurves) {
  limitation_t l{};
  // Dry: only the seed survives, at one half.
  stages s = ruppia(1.0, 40.0, 15.0, 0.5, 0.0, 0.0, l);
  for (int r = 0; r < 5; ++r) EXPECT_EQ(s.v[r], r == 2 ? 0.5 : 0.0) << "stage " << r + 1;
  EXPECT_EQ(l[2][4], 0.5);
  EXPECT_EQ(l[0][0], 1.0);

  struct row {
    double depth, salt, temp, extc, fa;
    int stage, factor;  // 1-based row and column of the table
    double expected;
  };
  for (const row& r : {
           row{0.05, 40, 15, 0.5, 0, 1, 5, 0.0},                     // adult: too shallow
           row{0.05, 40, 15, 0.5, 0, 5, 5, (0.05 - 0.01) / 0.19},    // sprout depth
           row{0.15, 40, 15, 0.5, 0, 1, 5, 0.5},                     // adult depth
           row{1.0, 40, 15, 0.5, 0, 2, 5, 0.0},                      // flowering too deep
           row{1.0, 40, 15, 0.5, 0, 1, 3, 1.0},                      // light 63 % at the bed
           row{3.0, 40, 15, 0.5, 0, 1, 3, (100 * std::exp(-0.5 * 2.92) - 7.5) / 16.5},
           row{1.0, 20, 15, 0.5, 0, 1, 1, 10.0 / 21.0},              // adult salinity
           row{1.0, 80, 15, 0.5, 0, 3, 1, 1.0 - 20.0 / 25.0},        // seed salinity
           row{1.0, 80, 15, 0.5, 0, 4, 1, 10.0 / 54.0},              // turion salinity
           row{1.0, 40, 4, 0.5, 0, 3, 2, 0.0},                       // temperature at the bound
           row{1.0, 40, 25, 0.5, 0, 5, 2, 0.5},
           row{1.0, 40, 15, 0.5, 62.5, 1, 4, 0.5},                   // filamentous algae
           row{1.0, 40, 15, 0.5, 62.5, 2, 4, 0.5},
           row{1.0, 40, 15, 0.5, 62.5, 5, 4, 1.0}}) {
    ruppia(r.depth, r.salt, r.temp, r.extc, r.fa, 1.0, l);
    EXPECT_NEAR(l[static_cast<size_t>(r.stage - 1)][static_cast<size_t>(r.factor - 1)], r.expected, 1e-14)
        << "depth " << r.depth << " S " << r.salt << " T " << r.temp << " stage " << r.stage << " factor " << r.factor;
  }
  // A stage value is the smallest of its factors.
  s = ruppia(0.15, 20.0, 15.0, 0.5, 0.0, 1.0, l);
  EXPECT_NEAR(s.v[0], 10.0 / 21.0, 1e-14);
}

TEST(CharaSuitability, NeedsFineSedimentAndShelterFromBedStress) {
  limitation_t l{};
  stages s = chara(1.0, 15.0, 0.5, 0.0, 0.0, 0.5, l);
  for (int r = 0; r < 5; ++r) EXPECT_EQ(s.v[r], r == 2 ? 0.5 : 0.0);
  s = chara(1.0, 15.0, 0.5, 0.0, 0.0, 0.2, l);
  for (int r = 0; r < 5; ++r) EXPECT_EQ(s.v[r], 0.0);
  // Wet on coarse sediment: plant, seed and sprout fail; oospore and turion follow temperature.
  s = chara(2.0, 25.0, 0.5, 0.0, 1.0, 0.2, l);
  EXPECT_EQ(s.v[0], 0.0);
  EXPECT_EQ(s.v[2], 0.0);
  EXPECT_EQ(s.v[4], 0.0);
  EXPECT_NEAR(s.v[1], 0.5, 1e-14);
  EXPECT_NEAR(s.v[3], 0.5, 1e-14);
  // Light 38 % at 2 m with extinction 0.5, 15 degC, low stress: the plant is fully suited.
  s = chara(2.0, 15.0, 0.5, 0.05, 1.0, 0.5, l);
  EXPECT_EQ(s.v[0], 1.0);
  chara(2.0, 15.0, 0.5, 0.25, 1.0, 0.5, l);
  EXPECT_NEAR(l[0][5], 0.5, 1e-14);
  EXPECT_EQ(l[4][5], 0.0);
  for (const auto& [t, f] : {std::pair{1.5, 0.0}, std::pair{3.5, 0.5}, std::pair{30.0, 2.0 / 3.0}}) {
    chara(2.0, t, 0.5, 0.0, 1.0, 0.5, l);
    EXPECT_NEAR(l[2][1], f, 1e-14) << "seed at " << t;
  }
  chara(10.0, 15.0, 0.0, 0.0, 1.0, 0.5, l);
  EXPECT_NEAR(l[0][4], 1.0 - 1.0 / 3.0, 1e-14);
}

class Habitat : public bed_test::BedColumn {
 protected:
  bgm_habitat_benthic::bgm_habitat_benthic_data_t* model(const std::string& keys) {
    // The bed's sediment model stands earlier in the list, so its sheets are there to link.
    auto* m = dynamic_cast<bgm_habitat_benthic::bgm_habitat_benthic_data_t*>(define(
        "bgm_habitat_benthic", "&bgm_habitat_benthic\n" + keys + "\n/\n", {"NCS_fs1", "NCS_fs2", "NCS_tau_0"}));
    EXPECT_NE(m, nullptr);
    return m;
  }
};

TEST_F(Habitat, RegistersOnlyTheSwitchedOnIndicesAndTheirStageFactorsByLevel) {
  auto* m = model("simruppiahabitat = .true., rhsi_falg_link = 'MAG_ulva', diag_level = 1, simclearwater = .true.");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->num_habitats, 2);
  EXPECT_GT(bgm_core::bgm_find_variable("HAB_ruppia_hsi_sprout"), 0);
  EXPECT_EQ(bgm_core::bgm_find_variable("HAB_ruppia_hsi_fsal_1"), 0);
  EXPECT_EQ(bgm_core::bgm_find_variable("HAB_wettime"), 0);
  bgm_common::reset_for_tests();
  m = model("simcharahabitat = .true., n_zones_chara = 3, active_zones_chara = 2, 5, 9, extra_diag = .true.,"
            " diag_level = 0");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->active_zones_chara, (std::vector<double>{2.0, 5.0, 9.0}));
  EXPECT_GT(bgm_core::bgm_find_variable("HAB_chara_hsi_fstr_5"), 0);
}

TEST_F(Habitat, SpawningAndCharaIndicesOfABedColumnAndTheQuarterHourClock) {
  auto* m = model("simgalaxiidspawning = .true., n_zones_fishspawn = 1, active_zones_fishspawn = 3,\n"
                  " simcharahabitat = .true., n_zones_chara = 1, active_zones_chara = 3");
  ASSERT_NE(m, nullptr);
  value("layer_ht") = 0.4;
  value("temperature") = 10.0;
  value("extc_coef") = 0.5;
  sheet_of("air_temp") = 13.5;
  sheet_of("material") = 3.0;
  sheet_of("taub") = 0.3;
  sheet_of("NCS_fs1") = 0.2;
  sheet_of("NCS_fs2") = 0.15;
  sheet_of("NCS_tau_0") = 1.0;
  m->calculate_riparian(column, 1, 1.0);
  EXPECT_EQ(sheet_of("HAB_spawning_hsi_depth"), 1.0);
  EXPECT_NEAR(sheet_of("HAB_spawning_hsi_substrate"), 1.0 - 0.30 / 0.6, 1e-14);
  EXPECT_EQ(sheet_of("HAB_spawning_hsi_temp"), 1.0);
  EXPECT_NEAR(sheet_of("HAB_spawning_hsi_stress"), 1.0 - 0.2 / 0.4, 1e-14);
  EXPECT_EQ(sheet_of("HAB_spawning_hsi_dewatering"), 1.0);
  EXPECT_NEAR(sheet_of("HAB_spawning_hsi"), (1.0 + 0.5 + 1.0 + 0.5 + 1.0) / 5.0, 1e-14);
  EXPECT_NEAR(sheet_of("HAB_wettime"), 1.0 / 96.0, 1e-16);

  // Dry: air temperature, the dry clock runs; critical stress 5 removes the Chara plant.
  sheet_of("NCS_tau_0") = 5.0;
  for (int i = 0; i < 200; ++i) m->calculate_riparian(column, 1, 0.0);
  EXPECT_NEAR(sheet_of("HAB_drytime"), 200.0 / 96.0, 1e-12);
  EXPECT_EQ(sheet_of("HAB_wettime"), 0.0);  // reset once the cell was dry for more than 2 days
  EXPECT_NEAR(sheet_of("HAB_spawning_hsi_temp"), 0.5, 1e-14);
  EXPECT_EQ(sheet_of("HAB_spawning_hsi_dewatering"), 0.0);
  EXPECT_EQ(sheet_of("HAB_chara_hsi_plant"), 0.0);
  EXPECT_EQ(sheet_of("HAB_chara_hsi"), 0.0);

  // Back in the water the dry time holds until the wet time passes 2 days.
  for (int i = 0; i < 190; ++i) m->calculate_riparian(column, 1, 1.0);
  EXPECT_NEAR(sheet_of("HAB_drytime"), 200.0 / 96.0, 1e-12);
  for (int i = 0; i < 4; ++i) m->calculate_riparian(column, 1, 1.0);
  EXPECT_EQ(sheet_of("HAB_drytime"), 0.0);

  // Outside the listed zones the indices are 0.
  sheet_of("material") = 4.0;
  m->calculate_riparian(column, 1, 1.0);
  EXPECT_EQ(sheet_of("HAB_spawning_hsi"), 0.0);
  EXPECT_EQ(sheet_of("HAB_spawning_hsi_substrate"), 0.0);
  EXPECT_EQ(sheet_of("HAB_spawning_hsi_depth"), 1.0);
}

TEST_F(Habitat, RuppiaIndexOfADryCellIsTheSeedsHalfOverFiveStages) {
  auto* m = model("simruppiahabitat = .true., rhsi_falg_link = 'MAG_ulva', rhsi_salg_link = 'MAG_ulva_wc'");
  ASSERT_NE(m, nullptr);
  m->calculate_riparian(column, 1, 0.0);
  EXPECT_NEAR(sheet_of("HAB_ruppia_hsi"), 0.1, 1e-15);
  EXPECT_EQ(sheet_of("HAB_ruppia_hsi_seed"), 0.5);
  EXPECT_EQ(sheet_of("HAB_ruppia_hsi_fdep_3"), 0.5);
}

}  // namespace
