// The sediment module of this build: its control is reached through the handle, is never
// activated, and refuses a sediment control file by naming the key.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/fverror_mod.hpp"
#include "sediment/fvsed_mod.hpp"

namespace {

class Sediment : public ::testing::Test {
 protected:
  void SetUp() override {
    fverror_mod::reset_for_tests();
    // The handle is a static that outlives each test, so it is cleared here; a non-null value
    // afterwards can only come from the ctrl_initialise call that follows.
    fvsed_class::ctrl = nullptr;
    // Called on a temporary, yet the handle must end at the module's own long-lived record, as the
    // first test checks.
    fvsed_mod::fvsed_ctrl{}.ctrl_initialise();
  }
  void TearDown() override { fverror_mod::reset_for_tests(); }
};

TEST_F(Sediment, InitialisePointsTheHandleAtTheModulesControlRecord) {
  ASSERT_EQ(fvsed_class::ctrl, &fvsed_mod::ctrl);
  EXPECT_FALSE(fvsed_class::ctrl->ctrl_isactivated());
  EXPECT_FALSE(fvsed_class::ctrl->ctrl_iscoupledbedrough());
}

TEST_F(Sediment, TheControlFileCannotBeReadAndTheErrorNamesTheKey) {
  bool morph = true;
  // Starts at 5 so that the zero expected below proves the call wrote it.
  int32_t nsed = 5;
  fvsed_class::ctrl->ctrl_checkfvm("sed/run.fvsed", morph, nsed);
  EXPECT_EQ(nsed, 0);
  EXPECT_EQ(fverror_mod::errstr(),
            "Sediment transport is not available in this build: the SEDIMENT CONTROL FILE sed/run.fvsed "
            "cannot be read");
  // Searching backwards from position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(fverror_mod::errstack().rfind("fvsedctrl_checkFVM:", 0), 0u);
  // Clears the first error, so the next text comes from ctrl_construct alone.
  fverror_mod::reset_for_tests();
  fvsed_class::ctrl->ctrl_construct("", "run", 1, 10.0);
  EXPECT_EQ(fverror_mod::errstr(),
            "Sediment transport is not available in this build: the SEDIMENT CONTROL FILE cannot be read");
  // The third argument, 1, is kept although the read failed.
  EXPECT_EQ(fvsed_mod::ctrl.time_format, 1);
  EXPECT_FALSE(fvsed_class::ctrl->ctrl_isactivated());
  fvsed_class::ctrl->ctrl_destruct();
  EXPECT_FALSE(fvsed_class::ctrl->ctrl_isactivated());
}

TEST_F(Sediment, AModelWithoutAnActivatedControlIsNotBuiltAndAnswersNaN) {
  fvsed_mod::fvsed sed;
  fvsed_class::fvsed_& model = sed;
  model.construct(fvsed_class::host_arrays{});
  EXPECT_EQ(fverror_mod::errstr(), "SED control file must first be read in order to activate module.");
  EXPECT_FALSE(model.will_update(1.0f));
  model.update(1.0f);
  EXPECT_FALSE(model.isupdated());
  EXPECT_TRUE(model.getptr("deltazb").empty());
  // Starts at zero so that NaN in each element shows it was overwritten.
  float v[3] = {0.0f, 0.0f, 0.0f};
  model.getdat_1d(v, "global_bed_mass", {});
  for (float x : v) EXPECT_TRUE(std::isnan(x));
  fv::farray<float, 2> d(2, 2);
  model.getdat_2d(d, "bed_mass", {});
  // Indices count from 1, so this is the last element of the 2 by 2 array.
  EXPECT_TRUE(std::isnan(d(2, 2)));
}

}  // namespace
