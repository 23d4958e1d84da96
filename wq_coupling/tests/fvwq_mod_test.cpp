// The coupling record's construction for each kind of model and the timed update of a model on
// the master thread, with the model's own status, the NaN scan and the teardown.
#include <omp.h>

#include <string>
#include <vector>

#include "control/fvctrl_type.hpp"
#include "wq_coupling/fvwq_mod.hpp"
#include "wq_coupling/ravlenfv_wq.hpp"
#include "wq_coupling/ravlenfv_wq_stubs.hpp"
#include "wq_coupling/tests/fvwq_fixture.hpp"

namespace {

using fvwq_test::Layout;
using fvwq_test::make_cell;
using fvwq_test::no_particles;
using ravlenfv_wq_api::WQ_CTRL;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  size_t b = 0;
  for (size_t e; (e = text.find('\n', b)) != std::string::npos; b = e + 1) v.push_back(text.substr(b, e - b));
  return v;
}

// An active control object and a model that counts its updates and can fail or leave NaN.
struct active_ctrl final : ravlenfv_wq_api::fvwq_ctrl_class {
  void initialise(fvwq_ctrl_class*&) override {}
  void check(std::string_view, int32_t&, std::string&) override {}
  void construct(std::string_view, std::string_view, int32_t, double, std::span<const std::string>, int32_t&,
                 std::string&) override {}
  void destruct(int32_t&, std::string&) override {}
};

struct counting_model final : ravlenfv_wq_api::fvwq_class {
  int updates = 0, destructs = 0;
  double seen = 0.0;  // constituent 2 of cell 2 as the model received it
  int32_t status = 0;
  bool leave_nan = false;
  void construct(int32_t& st, std::string& msg) override { ravlenfv_wq_api::clear_status(st, msg); }
  void destruct(int32_t& st, std::string& msg) override {
    ++destructs;
    st = status;
    msg = "destruct failed";
  }
  void initialise(int32_t& st, std::string& msg) override { ravlenfv_wq_api::clear_status(st, msg); }
  void update(int32_t& st, std::string& msg) override {
    ++updates;
    seen = cc(2, 2);
    st = status;
    msg = status != 0 ? "the model could not step" : "";
    if (leave_nan) cc(2, 2) = std::nan("");
  }
};

class WqUpdate : public Layout {
 protected:
  void SetUp() override {
    Layout::SetUp();
    ctrl_obj.isactivated = true;
    WQ_CTRL = &ctrl_obj;
    cell = make_cell({1, 2});
    model.model = "TEST MODEL";
    model.dt_update = 900.0;
    model.t_update = 900.0;
    model.nc2 = cell.NC2;
    model.nc3 = cell.NC3;
    model.cc.allocate(2, cell.NC3);
  }
  void TearDown() override {
    WQ_CTRL = nullptr;
    Layout::TearDown();
  }
  // One call at model time t; the lines written.
  std::string step(double t) {
    fvglobal_mod::t = t;
    ::testing::internal::CaptureStdout();
    fvwq_mod::fvwq_mod_update(&model, cell, atmos, &ptm, config);
    return ::testing::internal::GetCapturedStdout();
  }
  active_ctrl ctrl_obj;
  counting_model model;
  fvcell_type::fvcell cell;
  fvatmos_type::fvatmos atmos;
  no_particles ptm;
  fvctrl_type::fvctrl config;
};

TEST_F(WqUpdate, AStepIsDueWithinTheSinglePrecisionToleranceOfItsTime) {
  EXPECT_EQ(fvwq_mod::due_tolerance, 9.999999747378752e-6);
  step(900.0 - 2e-5);
  EXPECT_EQ(model.updates, 0);
  EXPECT_FALSE(model.updated);
  step(900.0 - 5e-6);
  EXPECT_EQ(model.updates, 1);
  EXPECT_TRUE(model.updated);
  EXPECT_EQ(model.t_update, 1800.0);
}

// Steps of 1200 s against updates every 900 s: every interval that came due is one update, made
// at the step's time, and the next update stays on the 900 s grid (before, one update per step
// whatever time had passed: 4 updates of 900 s in 4800 s, the next at 4800 s).
TEST_F(WqUpdate, LongTimeStepsRunTheModelOnceForEveryIntervalThatCameDue) {
  struct row {
    double t, next;
    int updates;  // in all, by then
    size_t lines;
  };
  const row rows[] = {
      {1200.0, 1800.0, 1, 2}, {2400.0, 2700.0, 2, 2}, {3600.0, 4500.0, 4, 4}, {4800.0, 5400.0, 5, 2}};
  for (const row& r : rows) {
    const std::vector<std::string> out = lines_of(step(r.t));
    EXPECT_EQ(model.t_update, r.next) << r.t;
    EXPECT_EQ(model.updates, r.updates) << r.t;
    ASSERT_EQ(out.size(), r.lines) << r.t;
    for (size_t i = 0; i < out.size(); i += 2) {
      EXPECT_EQ(out[i].rfind("    Calling TEST MODEL. t = ", 0), 0u) << out[i];
      EXPECT_EQ(out[i + 1], "    Returning from TEST MODEL.");
    }
  }
  // the cells and the particles are handed over once a step
  EXPECT_EQ(ptm.copies, 4);
  EXPECT_EQ(ptm.returns, 4);
}

TEST_F(WqUpdate, NothingRunsWhenTheModelIsDisabledOrNotActivated) {
  model.updated = false;
  config.disable_water_quality_model = true;
  EXPECT_EQ(step(900.0), "");
  config.disable_water_quality_model = false;
  ctrl_obj.isactivated = false;
  EXPECT_EQ(step(900.0), "");
  EXPECT_EQ(model.updates, 0);
  EXPECT_FALSE(model.updated);  // left as it was
  EXPECT_EQ(model.t_update, 900.0);
}

TEST_F(WqUpdate, TheProgressLinesShowTheTimeInTheRunsFormat) {
  model.t_update = 5400.0;
  EXPECT_EQ(lines_of(step(5400.0)),
            (std::vector<std::string>{"    Calling TEST MODEL. t =        1.500000 hrs.", "    Returning from TEST MODEL."}));
  fvglobal_mod::tform = 2;
  model.t_update = 6300.0;
  EXPECT_EQ(lines_of(step(6300.0)), (std::vector<std::string>{"    Returning from TEST MODEL."}));
}

// A failed update ends the step's updates: three intervals were due, one was tried.
TEST_F(WqUpdate, CellValuesReachTheModelAndAFailedStepStillAdvancesAndIsScanned) {
  cell.Uprim(9, 2) = 4.5f;
  model.status = -5;
  model.leave_nan = true;
  const std::vector<std::string> out = lines_of(step(2700.0));
  EXPECT_EQ(model.updates, 1);
  EXPECT_EQ(model.seen, 4.5);
  EXPECT_EQ(out[1], "the model could not step");
  EXPECT_EQ(out.back(), "    Returning from TEST MODEL.");
  EXPECT_EQ(model.t_update, 1800.0);
  EXPECT_EQ(fverror_mod::errstr(), "Error executing water quality model update.");  // first error wins
  EXPECT_NE(fverror_mod::errstack().find("fvwq_do_extern_wq:"), std::string::npos);
  EXPECT_FALSE(fverror_mod::held.load());
}

TEST_F(WqUpdate, ANanLeftByTheModelIsReportedWithItsCellLayerAndConstituent) {
  model.leave_nan = true;
  step(900.0);
  EXPECT_EQ(fverror_mod::errstr(),
            "Following water quality calculations a NaN was detected in cell 2, layer 1, wq constituent 2.");
}

TEST_F(WqUpdate, EveryThreadCallsItAndTheMasterAloneRunsTheModel) {
  fvglobal_mod::t = 900.0;
  ::testing::internal::CaptureStdout();
#pragma omp parallel num_threads(3)
  fvwq_mod::fvwq_mod_update(&model, cell, atmos, &ptm, config);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(model.updates, 1);
  EXPECT_TRUE(model.updated);
  EXPECT_EQ(model.t_update, 1800.0);
}

TEST_F(WqUpdate, TheTeardownReleasesTheModelUnlessAnErrorIsRecorded) {
  std::unique_ptr<ravlenfv_wq_api::fvwq_class> wq = std::make_unique<counting_model>();
  fvwq_mod::fvwq_mod_destruct(wq);  // its failing destruct is not looked at
  EXPECT_EQ(wq, nullptr);
  wq = std::make_unique<counting_model>();
  fverror_mod::fverr("earlier", "an earlier error");
  fvwq_mod::fvwq_mod_destruct(wq);
  EXPECT_NE(wq, nullptr);
}

class WqConstruct : public Layout {
 protected:
  std::string construct(int32_t kind, fvwq_test::no_particles* p = nullptr) {
    config.water_quality_model = kind;
    ::testing::internal::CaptureStdout();
    fvwq_mod::fvwq_mod_construct(wq, cell, atmos, p, config);
    return ::testing::internal::GetCapturedStdout();
  }
  fvcell_type::fvcell cell = make_cell({3, 1});
  fvatmos_type::fvatmos atmos;
  fvctrl_type::fvctrl config;
  std::unique_ptr<ravlenfv_wq_api::fvwq_class> wq;
};

TEST_F(WqConstruct, WithoutAModelTheDomainGetsAStubWithoutArraysAndNothingIsLogged) {
  WQ_CTRL = nullptr;
  EXPECT_EQ(construct(0), "");
  ASSERT_NE(dynamic_cast<ravlenfv_wq_stubs::fvwq_stubs*>(wq.get()), nullptr);
  EXPECT_FALSE(wq->cc.allocated());
  EXPECT_EQ(wq->nwat, 0);
  EXPECT_FALSE(fverror_mod::errstat.load());
}

// The library's model through its entry points: the host fills the coupling record from its
// cells and the library's construct hands it to the column driver.
TEST_F(WqConstruct, TheLibrarysModelGetsAFilledRecordFromTheHostCells) {
  ravlenfv_wq::fvwq_ctrl_ravlen created;
  ravlenfv_wq_api::fvwq_ctrl_class* handle = &created;
  handle->initialise(handle);
  WQ_CTRL = handle;
  handle->isactivated = true;
  handle->wqmod = "WQ Module sim class DO";
  handle->nwat = 2;
  handle->ndiag = 1;
  fvglobal_mod::t = 100.0;
  no_particles p;
  const std::string out = construct(2, &p);
  handle->isactivated = false;
  WQ_CTRL = nullptr;

  const std::vector<std::string> lines = lines_of(out);
  EXPECT_EQ(lines[0], "Attempting to intitialise RAVLEN WQ Module (see separate FVWQ log file for details):");
  EXPECT_EQ(lines[3], "WATER QUALITY MODEL INITIALISATION");
  EXPECT_EQ(lines[2], std::string(74, '*'));
  ASSERT_NE(dynamic_cast<ravlenfv_wq::fvwq_ravlen*>(wq.get()), nullptr);
  EXPECT_EQ(wq->model, "WQ Module sim class DO");
  EXPECT_EQ(wq->dt_update, 900.0);  // the control file gave none: the run's interval
  EXPECT_EQ(wq->t_update, 1000.0);
  EXPECT_EQ(wq->cc.extent(1), 2);
  EXPECT_EQ(wq->cc.extent(2), 4);
  EXPECT_EQ(wq->names.size(), 2);
  EXPECT_EQ(wq->par.extent(1), 1);
  EXPECT_EQ(wq->surf_map(2), 4);
  EXPECT_EQ(wq->benth_map(1), 3);
  EXPECT_EQ(wq->benth_map(2), wq->surf_map(2));  // a single layer
  EXPECT_EQ(wq->mat_id(1, 2), 2);
  EXPECT_EQ(wq->area(2), 200.0);
  EXPECT_EQ(wq->sal(1), static_cast<double>(fvglobal_mod::sal0));
  EXPECT_EQ(wq->solarshade(1), 1.0);
  EXPECT_EQ(p.copies, 1);
}

TEST_F(WqConstruct, AFailedParticleLinkStopsBeforeTheModelsConstruct) {
  ravlenfv_wq::fvwq_ctrl_ravlen created;
  ravlenfv_wq_api::fvwq_ctrl_class* handle = &created;
  handle->initialise(handle);
  WQ_CTRL = handle;
  handle->dt_update = 600.0;
  no_particles p;
  p.copy_status = -1;
  construct(1, &p);
  WQ_CTRL = nullptr;
  EXPECT_EQ(wq->dt_update, 600.0);
  EXPECT_EQ(fverror_mod::errstr(), "Error initialising interfacing between wq model and ptm.");
}

TEST(WqProgramWarnings, TheProgramShowsItsOwnNineThousandNineHundredAndNinetyNineWarnings) {
  EXPECT_EQ(fverror_mod::max_shown_warnings, 9999);
}

}  // namespace
