// The column driver's set-up: settings and model list from "bgm.nml", counts and names in host
// row order, the environment check, initial values, and the deletion of the namelist files.
#include <cmath>
#include <filesystem>

#include "column_host.hpp"
#include "libbgm-water/bgm_common.hpp"
#include "libbgm-water/bgm_core.hpp"
#include "libwqm-fv/fv_zones.hpp"

namespace {

using column_test::DriverRun;
namespace fs = std::filesystem;

TEST_F(DriverRun, AFolderWithoutANamelistFileGivesTheDefaultsAndNoModel) {
  ASSERT_EQ(init(), 0) << errmsg;
  EXPECT_EQ(nwq + nben + ndiag, 0);
  EXPECT_TRUE(names.allocated());
  EXPECT_EQ(names.size() + bennames.size() + diagnames.size() + fv_wq::min_.size(), 0);
  EXPECT_TRUE(fv_wq::bio.link_ext_par);
  EXPECT_EQ(fv_wq::kw, 0.1);
  EXPECT_EQ(bgm_core::n_bgm_models, 0);
}

TEST_F(DriverRun, ReadsTheSettingsAndDefinesTheListedModelsUpToTheFirstBlankName) {
  // The second 'bgm_dummy' stands after the blank name: were it read too, the model count below
  // would be 2.
  write_nml("&bgm_bio\n  base_par_extinction = 0.25, link_water_clarity = .true., n_equil_substep = 3\n"
            "  route_table_file = '', bgm_nml_file = 'x.nml'\n/\n"
            "&bgm_models\n  models = 'bgm_dummy', 'no_such_model', '', 'bgm_dummy'\n/\n"
            "&bgm_dummy\n  dm_vars = 'a', 'b', dm_min = 0.0, 1.0, dm_max = 2.0, 3.0, dm_init = 7, 8\n"
            "  dm_svars = 'bed1', dm_dvars = 'd1', dm_dsvars = 's1'\n/\n",
            false);
  ASSERT_EQ(init(), 0) << errmsg;
  EXPECT_EQ(fv_wq::kw, 0.25);
  EXPECT_TRUE(fv_wq::bio.link_water_clarity);
  EXPECT_EQ(fv_wq::bio.n_equil_substep, 3);
  EXPECT_EQ(bgm_core::n_bgm_models, 1);  // the unknown name takes no number
  EXPECT_EQ(nwq, 2);
  EXPECT_EQ(nben, 1);
  // The namelist gives 'd1' and 's1', and the test model registers two of its own under the DUM_
  // prefix: 2 + 2 = 4.
  EXPECT_EQ(ndiag, 4);
  EXPECT_EQ(names(1), "a");
  EXPECT_EQ(bennames(1), "bed1");
  // Diagnostics in registry order, 3-D and sheet interleaved.
  ASSERT_EQ(diagnames.size(), 4);
  EXPECT_EQ(diagnames(1), "d1");
  EXPECT_EQ(diagnames(2), "s1");
  EXPECT_EQ(diagnames(3), "DUM_vol_sine");
  EXPECT_EQ(diagnames(4), "DUM_sine");
  EXPECT_EQ(fv_wq::min_(2), 1.0);
  EXPECT_EQ(fv_wq::max_(1), 2.0);
  // Limits follow the state rows, water before bed, so row 3 = nwq + 1 is 'bed1'. It has no bounds
  // in the namelist, which is kept as NaN.
  EXPECT_TRUE(std::isnan(fv_wq::min_(3)));

  // One column of one layer and one of two give nc3 = 3 cells. Row 3 starts at 0 because 'bed1'
  // has no dm_sinit.
  ASSERT_EQ(bind({1, 2}, 60.0), 0) << errmsg;
  for (int32_t j = 1; j <= host.nc3; ++j) {
    EXPECT_EQ(host.cc(1, j), 7.0);
    EXPECT_EQ(host.cc(2, j), 8.0);
    EXPECT_EQ(host.cc(3, j), 0.0);
    for (int32_t d = 1; d <= ndiag; ++d) EXPECT_EQ(host.diag(d, j), 0.0);
  }
  EXPECT_EQ(fv_zones::zone.size(), 2);
}

TEST_F(DriverRun, NamesAreCutToThirtyCharacters) {
  write_nml("&bgm_models\n models = 'bgm_dummy'\n/\n&bgm_dummy\n dm_vars = 'abcdefghijabcdefghijabcdefghijXYZ'\n/\n");
  ASSERT_EQ(init(), 0);
  ASSERT_EQ(nwq, 1);
  EXPECT_EQ(names(1), "abcdefghijabcdefghijabcdefghij");
}

TEST_F(DriverRun, AMissingFirstGroupLeavesTheFileAtItsEndSoNoModelIsDefined) {
  // The search for the absent &bgm_bio group runs past &bgm_models to the end of the file, and the
  // search for the list goes on from there. Set-up still returns 0.
  write_nml("&bgm_models\n models = 'bgm_dummy'\n/\n&bgm_dummy\n/\n", false);
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(bgm_core::n_bgm_models, 0);
}

TEST_F(DriverRun, DeletesBothNamelistFilesOnlyWhenAsked) {
  write_nml("&bgm_models\n models = ''\n/\n");
  ASSERT_EQ(init(0), 0);
  EXPECT_TRUE(fs::exists(dir / "bgm.nml"));
  // Settings and models live in globals, so a second init in one test needs a reset first.
  fv_wq::reset_for_tests();
  std::ofstream(dir / "phyto_pars_fv.nml") << "&x\n/\n";
  ASSERT_EQ(init(1), 0);
  EXPECT_FALSE(fs::exists(dir / "bgm.nml"));
  EXPECT_FALSE(fs::exists(dir / "phyto_pars_fv.nml"));
  // phyto_pars_fv.nml is already gone here: asking for deletion with one file missing must not be
  // an error.
  write_nml("&bgm_models\n/\n");
  fv_wq::reset_for_tests();
  ASSERT_EQ(init(1), 0);
  EXPECT_FALSE(fs::exists(dir / "phyto_pars_fv.nml"));
}

TEST_F(DriverRun, AStateArrayWithTooFewRowsIsRefused) {
  write_nml("&bgm_models\n models = 'bgm_dummy'\n/\n&bgm_dummy\n dm_vars = 'a', 'b'\n/\n");
  ASSERT_EQ(init(), 0);
  host.build({1});
  host.cc.allocate(1, 1);
  // The diagnostics array has its full size, so the refusal comes from the state array: 1 row
  // against nwq = 2.
  host.diag.allocate(ndiag, 1);
  int32_t err = 0;
  fv_wq::fvwq_init_var_models(1, host.cc, host.diag, nwq, nben, host.surf, host.benth, err, errmsg);
  EXPECT_EQ(err, -19);
  EXPECT_NE(errmsg.find("THE MODELS NEED 2 ROWS"), std::string::npos) << errmsg;
  fv::farray<double, 2> absent;
  // Both refusals give -19, so err is cleared to show that the second call sets it; the message
  // tells the cases apart.
  err = 0;
  fv_wq::fvwq_init_var_models(1, absent, host.diag, nwq, nben, host.surf, host.benth, err, errmsg);
  EXPECT_EQ(err, -19);
  EXPECT_EQ(errmsg, "RAVLEN WQ CONSTITUENTS ARRAY IS NOT ASSOCIATED");
}

using DriverRunDeath = DriverRun;

TEST_F(DriverRunDeath, ALinkedVariableThatNoListedModelDefinesStopsTheSetUp) {
  // The oxygen model links a sediment flux of a model that is not in the list.
  write_nml("&bgm_models\n models = 'bgm_oxygen'\n/\n&bgm_oxygen\n fsed_oxy_variable = 'SDF_Fsed_oxy'\n/\n");
  // The set-up ends the program instead of returning an error, so it runs in a child process whose
  // exit code and stderr are checked.
  EXPECT_EXIT(init(), ::testing::ExitedWithCode(1), "STOP Fatal Error");
}

}  // namespace
