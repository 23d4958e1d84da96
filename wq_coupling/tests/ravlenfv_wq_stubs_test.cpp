// The in-program water-quality stubs and the classes of the models this build does not have.
#include "wq_coupling/ravlenfv_wq_stubs.hpp"

#include <gtest/gtest.h>

#include "wq_coupling/ravlenfv_external_wq.hpp"

namespace {

using ravlenfv_wq_api::fvwq_ctrl_class;

// The handle starts at a local object, and initialise must move it to the shared this_ctrl, so the
// checks cover both the redirect and the reset of that object's fields.
TEST(WqStubs, InitialisePointsTheHandleAtTheStubsObjectWithItsDefaults) {
  ravlenfv_wq_stubs::fvwq_ctrl_stubs created;
  // The shared object outlives a single run, so it is dirtied first; otherwise the default checks
  // could pass without initialise resetting anything.
  ravlenfv_wq_stubs::this_ctrl.wqmod = "Stubs";  // left by an earlier run
  ravlenfv_wq_stubs::this_ctrl.nwat = 4;
  fvwq_ctrl_class* handle = &created;
  handle->initialise(handle);
  // An ASSERT rather than an EXPECT, because the reads below go through the handle and mean
  // nothing if it points elsewhere.
  ASSERT_EQ(handle, &ravlenfv_wq_stubs::this_ctrl);
  EXPECT_EQ(handle->wqmod, "");
  EXPECT_EQ(handle->nwat, 0);
  EXPECT_EQ(handle->nben, 0);
  EXPECT_EQ(handle->ndiag, 0);
  EXPECT_FALSE(handle->isactivated);
  EXPECT_EQ(handle->dt_update, -999.0);
}

TEST(WqStubs, EveryOperationSucceedsAndOnlyCheckNamesTheModel) {
  ravlenfv_wq_stubs::fvwq_ctrl_stubs ctrl;
  // Status 7 and the leftover text are values no successful call returns, so 0 and an empty
  // message prove that the call wrote both outputs.
  int32_t status = 7;
  std::string msg = "left over";
  ctrl.check("wq.fvwq", status, msg);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(msg, "");
  EXPECT_EQ(ctrl.wqmod, "Stubs");
  const std::string groups[] = {"larvae"};
  status = 7;
  msg = "left over";
  ctrl.construct("wq.fvwq", "run", 1, 3600.0, groups, status, msg);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(msg, "");
  status = 7;
  ctrl.destruct(status, msg);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ctrl.nwat, 0);
  EXPECT_FALSE(ctrl.isactivated);
  EXPECT_EQ(ctrl.dt_update, -999.0);

  ravlenfv_wq_stubs::fvwq_stubs model;
  using op = void (ravlenfv_wq_api::fvwq_class::*)(int32_t&, std::string&);
  // The four operations share one signature, so a member pointer runs them in list order on the
  // same model, with the outputs dirtied before each call.
  for (op f : {&ravlenfv_wq_api::fvwq_class::construct, &ravlenfv_wq_api::fvwq_class::initialise,
               &ravlenfv_wq_api::fvwq_class::update, &ravlenfv_wq_api::fvwq_class::destruct}) {
    status = 7;
    msg = "left over";
    (model.*f)(status, msg);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(msg, "");
  }
  EXPECT_FALSE(model.cc.allocated());  // a stub model has no arrays
}

// The default external plug-in keeps the object the host created and fails every other
// operation, through its entry points, with its message.
template <typename Ctrl, typename Model>
void expect_empty_library(std::string_view message) {
  Ctrl ctrl;
  fvwq_ctrl_class* handle = &ctrl;
  handle->initialise(handle);
  // Unlike the stubs, initialise here must leave the handle on the caller's object.
  EXPECT_EQ(handle, &ctrl);
  int32_t status = 0;
  std::string msg;
  ctrl.check("wq.fvwq", status, msg);
  // Only the sign is checked: any negative status counts as failure.
  EXPECT_LT(status, 0);
  EXPECT_EQ(msg, message);
  EXPECT_LE(msg.size(), ravlenfv_wq_api::message_len);
  // Cleared so that a negative value must come from construct and not from the check above.
  status = 0;
  ctrl.construct("wq.fvwq", "run", 0, 0.0, {}, status, msg);
  EXPECT_LT(status, 0);
  Model model;
  status = 0;
  model.update(status, msg);
  EXPECT_LT(status, 0);
  EXPECT_EQ(msg, message);
}

TEST(WqExternalPlugin, TheDefaultLibrarySaysItIsEmpty) {
  // The text is compared exactly, so any rewording in the library must be repeated here.
  expect_empty_library<ravlenfv_external_wq::fvwq_ctrl_external, ravlenfv_external_wq::fvwq_external>(
      "External water quality library is empty: replace 'libravlenfv_external_wq.so.1' with a water quality model");
}

TEST(WqCouplingRecord, StartsWithNoArraysAndTheDefaultCounts) {
  ravlenfv_wq_stubs::fvwq_stubs m;
  EXPECT_EQ(m.nwat, 0);
  EXPECT_EQ(m.npart, 0);
  // The updated flag starts true even though the counts are zero and no array is allocated.
  EXPECT_TRUE(m.updated);
  EXPECT_FALSE(m.names.allocated());
  EXPECT_FALSE(m.biodrag.allocated());
  EXPECT_FALSE(m.part_mass.allocated());
}

}  // namespace
