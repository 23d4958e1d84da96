// The driver and the models read back the configuration that the library's namelist writer
// produces from a water-quality control file.
#include "column_host.hpp"
#include "libbgm-water/bgm_carbon.hpp"
#include "libbgm-water/bgm_common.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_oxygen.hpp"
#include "libbgm-water/bgm_sedflux.hpp"
#include "libwqm-core/tests/cfg_fixture.hpp"

namespace {

using column_test::DriverRun;

TEST_F(DriverRun, TheWrittenConfigurationOfTheOxygenClassDefinesTheSedimentFluxAndOxygenModels) {
  cfg_test::wq_case wc(cfg_test::do_file());
  ::testing::internal::CaptureStdout();
  const int32_t st = wc.write();
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(st, 0) << wc.msg;
  int32_t err = 0;
  ::testing::internal::CaptureStdout();
  // The writer left its files in wc.dir, so the driver is called directly with that folder.
  fv_wq::fvwq_init_models(222, wc.dir.string() + "/", nwq, nben, ndiag, names, bennames, diagnames, err, errmsg, 0);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(err, 0) << errmsg;
  // The count must be asserted before the list is walked: with no model, model_list->next would
  // dereference null.
  ASSERT_EQ(bgm_core::n_bgm_models, 2);
  auto* sdf = dynamic_cast<bgm_sedflux::bgm_sedflux_data_t*>(bgm_core::model_list);
  auto* oxy = dynamic_cast<bgm_oxygen::bgm_oxygen_data_t*>(bgm_core::model_list->next);
  ASSERT_TRUE(sdf && oxy);
  EXPECT_EQ(sdf->sed_modl, 2);
  EXPECT_EQ(sdf->n_zones, 100);
  EXPECT_TRUE(bgm_core::bgm_is_const_var(sdf->id_fsed[bgm_sedflux::oxy]));
  EXPECT_EQ(oxy->ksed_oxy, 125.0);
  EXPECT_TRUE(oxy->use_sed_model);
  // The link is made by name during definition and ends in the same variable number, so the oxygen
  // model reads the very flux that the sediment model registered.
  EXPECT_EQ(oxy->id_fsed_oxy, sdf->id_fsed[bgm_sedflux::oxy]);
  EXPECT_EQ(bgm_oxygen::diag_level, 1);
  EXPECT_FALSE(fv_wq::bio.ext_tss_extinction);
  EXPECT_EQ(fv_wq::bio.glob_max, 100000.0);
  EXPECT_EQ(nwq, 1);
  EXPECT_EQ(names(1), "OXY_oxy");
  ASSERT_EQ(ndiag, 4);
  // Diagnostics are numbered as they are registered, so the flux of the first model in the list
  // takes row 1.
  EXPECT_EQ(diagnames(1), "SDF_Fsed_oxy");
}

}  // namespace

namespace {

TEST_F(DriverRun, ZonedSedimentFluxesFollowTheColumnsMaterialAndScaleTheOxygenDemand) {
  write_nml("&bgm_models\n models = 'bgm_sedflux', 'bgm_oxygen'\n/\n"
            "&bgm_sedflux\n sedflux_model = 'Constant2D'\n/\n"
            "&bgm_sed_const2d\n n_zones = 2, active_zones = 5, 7, Fsed_oxy = -10.0, -30.0\n/\n"
            "&bgm_oxygen\n Fsed_oxy_variable = 'SDF_Fsed_oxy', ksed_oxy = 100.0, oxy_initial = 100.0\n/\n");
  ASSERT_EQ(init(), 0) << errmsg;
  ASSERT_EQ(bind({1, 1}, 100.0), 0) << errmsg;
  host.mat(1, 1) = 7;
  host.mat(1, 2) = 6;
  // The materials were changed after bind(), so the environment is set again before the step uses
  // them.
  fv_wq::fvwq_set_env_models(100.0, host.links());
  const int32_t fsed = row_of(diagnames, "SDF_Fsed_oxy");
  // A marker that no flux here could produce: finding it after the step proves that the cell was
  // not written.
  host.diag(fsed, 2) = 123.0;
  step();
  // Material 7 is the second entry of active_zones and takes the second flux, -30 mmol/m2/day.
  // Halved by the oxygen factor, it removes 30 / 86400 * 0.5 * 100 s = 0.01736 mmol/m3 from the 1
  // m layer.
  EXPECT_EQ(host.diag(fsed, 1), -30.0);
  EXPECT_EQ(host.diag(fsed, 2), 123.0);  // material 6 has no zone data: left as it was
  // A constant flux is scaled by the oxygen factor 100 / (100 + 100) (temperature factor 1).
  EXPECT_DOUBLE_EQ(host.cc(1, 1), 100.0 + 100.0 * (-30.0 / 86400.0 * 0.5));
}

}  // namespace

namespace {

// The carbon group as the writer emits it for each variant, read by the carbon model: the
// writer's ebullition switch is a key the model takes.
TEST_F(DriverRun, TheWrittenCarbonGroupOfEachVariantIsReadByTheCarbonModel) {
  struct row {
    int32_t variant;
    bool methane, ebullition;
  };
  // Each variant adds to the one before: 1 switches methane on, 2 keeps it and adds ebullition.
  for (const row& r : {row{0, false, false}, row{1, true, false}, row{2, true, true}}) {
    SCOPED_TRACE("variant " + std::to_string(r.variant));
    cfg_test::wq_case wc(cfg_test::inorganics_file());
    ::testing::internal::CaptureStdout();
    // The configuration is completed but not yet written, so that the carbon settings can be
    // replaced before fvwq_write_nml below.
    ASSERT_EQ(wc.complete(), 0) << wc.msg;
    auto& ctrl = *wc.ctrl;
    ctrl.wq_model_ids.pelagic(2) = r.variant;
    auto& car = ctrl.model->carbon;
    car.pelagic_realparams.allocate(18);
    // 0.5 is exact in binary, so it passes from single precision through the text to a double
    // unchanged, as the check of ionic expects.
    car.pelagic_realparams.fill(0.5f);
    car.pelagic_intflags.allocate(4);
    car.pelagic_intflags.fill(1);
    car.piston_model_id(1) = car.piston_model_id(2) = 1;
    ctrl.default_mat->carbon.realparams.allocate(6);
    ctrl.default_mat->carbon.realparams.fill(3.0f);
    ravlenfv_wq::fvwq_write_nml(ctrl, wc.err, wc.msg);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(wc.err, 0) << wc.msg;

    // The model list is global: without this reset its head could be a model from earlier work
    // instead of this pass's carbon model.
    bgm_common::reset_for_tests();
    bgm_core::bgm_init_core(wc.dir.string() + "/");
    // The model reads its group from unit 61, which must be open before the definition; it is
    // closed afterwards because the next pass opens the same unit.
    ASSERT_TRUE(bgm_nml::open_old(61, (wc.dir / "bgm.nml").string()));
    ::testing::internal::CaptureStdout();
    bgm_common::bgm_define_model("bgm_carbon", 61);
    ::testing::internal::GetCapturedStdout();
    bgm_nml::close(61);
    auto* car_model = dynamic_cast<bgm_carbon::bgm_carbon_data_t*>(bgm_core::model_list);
    ASSERT_NE(car_model, nullptr);
    EXPECT_TRUE(car_model->simdic);
    EXPECT_EQ(car_model->simch4, r.methane);
    EXPECT_EQ(car_model->simch4ebb, r.ebullition);
    // A positive number means the variable is registered, so the bubble variable must exist in
    // variant 2 and be absent in 0 and 1.
    EXPECT_EQ(bgm_core::bgm_find_variable("CAR_ch4_bub") > 0, r.ebullition);
    EXPECT_DOUBLE_EQ(car_model->ionic, 0.5);
    EXPECT_EQ(car_model->co2_model, 1);
    bgm_common::reset_for_tests();
  }
}

}  // namespace
