// One run through the water-quality library's entry points: control check and construction
// (namelist files written, then read back by the driver and the models), model construction
// with the coupling record, water-quality steps in the library's mass units, destruction.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "column_host.hpp"
#include "libbgm-water/bgm_core.hpp"
#include "libwqm-core/ravlenfv_wq.hpp"
#include "libwqm-core/tests/wq_work_dir.hpp"

namespace {

namespace fs = std::filesystem;

class LibraryRun : public wq_test::WorkDir {
 protected:
  void SetUp() override {
    fv_wq::reset_for_tests();
    RWQ_CTRL = ravlenfv_wq::fvwq_ctrl_ravlen{};
    WorkDir::SetUp();
    fs::create_directories("wq");
  }
  void TearDown() override {
    WorkDir::TearDown();
    fv_wq::reset_for_tests();
  }
};

TEST_F(LibraryRun, AnOxygenModelConfiguredByControlFileReaeratesThroughTheEntryPoints) {
  std::ofstream("wq/wq.fvc") << "SIMULATION CLASS == DO\nWQ DT == 600\nOXYGEN MODEL == O2\nEND OXYGEN MODEL\n";
  ravlenfv_wq_api::fvwq_ctrl_class* handle = nullptr;
  FVWQ_CTRL_INITIALISE_RAVLEN(&handle);
  int32_t st = 0;
  std::string msg;
  ::testing::internal::CaptureStdout();
  handle->check("wq/wq.fvc", st, msg);
  ASSERT_EQ(st, 0) << msg;
  handle->construct("wq/wq.fvc", "run", 0, 0.0, {}, st, msg);
  const std::string setup = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(st, 0) << msg << "\n" << setup;
  EXPECT_TRUE(RWQ_CTRL.isactivated);
  // The sediment flux model and the oxygen model, read from the written "bgm.nml".
  EXPECT_EQ(bgm_core::n_bgm_models, 2);
  EXPECT_EQ(bgm_core::bgm_find_variable("SDF_Fsed_oxy") > 0, true);
  ASSERT_EQ(handle->nwat, 1);
  ASSERT_EQ(handle->ndiag, 4);

  // Two columns of one 2 m layer each; the second is dry.
  const int32_t n = 2;
  auto w = std::make_unique<ravlenfv_wq::fvwq_ravlen>();
  w->nc2 = w->nc3 = n;
  w->nwat = handle->nwat;
  w->ndiag = handle->ndiag;
  w->dt_update = 600.0;
  w->names.allocate(w->nwat);
  w->ben_names.allocate(0);
  w->diag_names.allocate(w->ndiag);
  w->cc.allocate(w->nwat, n);
  w->diag.allocate(w->ndiag, n);
  w->mat_id.allocate(1, n);
  w->mat_id.fill(1);
  w->surf_map.allocate(n);
  w->benth_map.allocate(n);
  for (int32_t c = 1; c <= n; ++c) w->surf_map(c) = w->benth_map(c) = c;
  for (auto* a : {&w->thick, &w->depth, &w->sal, &w->temp, &w->tss, &w->vvel, &w->hvel, &w->density, &w->bioshade})
    a->allocate(n);
  for (auto* a : {&w->area, &w->bathy, &w->ustar_bed, &w->ustar_surf, &w->i_0, &w->longwave, &w->wind, &w->precip,
                  &w->air_temp, &w->humidity, &w->wv_uorb, &w->wv_t, &w->biodrag, &w->solarshade, &w->rainloss})
    a->allocate(n);
  w->par.allocate(1, n);
  w->active.allocate(n);
  w->active(1) = fv::ftrue;
  w->active(2) = fv::ffalse;
  w->thick.fill(2.0);
  w->temp.fill(20.0);
  w->density.fill(1000.0);
  w->area.fill(100.0);
  w->wind.fill(5.0);
  ::testing::internal::CaptureStdout();
  w->construct(st, msg);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(st, 0) << msg;

  // Oxygen in the library's mass units [mg/L]; the step works in mmol/m3.
  w->cc.fill(4.0);
  const int steps = 100;
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < steps; ++i) {
    w->update(st, msg);
    ASSERT_EQ(st, 0) << msg;
  }
  ::testing::internal::GetCapturedStdout();
  const double csat = 283.3636563124793 / 31.25;  // fresh water, 20 degC [mg/L]
  const double kt = 2.2590025065345943e-05, dt = 600.0, h = 2.0;
  const double euler = csat - (csat - 4.0) * std::pow(1.0 - kt * dt / h, steps);
  EXPECT_NEAR(w->cc(1, 1), euler, 1e-5 * csat);
  EXPECT_NEAR(w->cc(1, 1), csat - (csat - 4.0) * std::exp(-kt * dt * steps / h), 2e-3 * csat);
  EXPECT_NEAR(w->cc(1, 2), 4.0, 1e-4);  // the dry column is left alone (but for the unit round trip)

  w->destruct(st, msg);
  handle->destruct(st, msg);
  EXPECT_EQ(st, 0);
}

}  // namespace
