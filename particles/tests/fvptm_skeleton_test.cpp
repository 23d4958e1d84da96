// The particle-tracking module of this build: its control is reached through the handle, is
// never activated, has no groups, and refuses a particle-tracking control file by naming the key.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/fverror_mod.hpp"
#include "particles/fvptm_mod.hpp"

namespace {

// Fixture for the control record and its handle on their own, without a basin or a control file.
// Errors and the handle are global to the program, so each test starts by clearing both.
class Particles : public ::testing::Test {
 protected:
  void SetUp() override {
    fverror_mod::reset_for_tests();
    fvptm_class::ctrl = nullptr;
    // The call is made on a temporary that is gone after this line, so the handle must be set to
    // the module's own record and not to the object it was called on.
    fvptm_mod::fvptm_ctrl{}.ctrl_initialise();
  }
  void TearDown() override { fverror_mod::reset_for_tests(); }
};

TEST_F(Particles, InitialisePointsTheHandleAtTheModulesControlRecord) {
  ASSERT_EQ(fvptm_class::ctrl, &fvptm_mod::ctrl);
  EXPECT_FALSE(fvptm_class::ctrl->ctrl_isactivated());
  EXPECT_FALSE(fvptm_mod::ctrl.groupnames.allocated());
}

TEST_F(Particles, TheControlFileCannotBeReadAndTheErrorNamesTheKey) {
  fvptm_class::ctrl->ctrl_construct("ptm/run.fvptm", "run", 1, 10.0);
  EXPECT_EQ(
      fverror_mod::errstr(),
      "Particle tracking is not available in this build: the PARTICLE TRACKING CONTROL FILE ptm/run.fvptm "
      "cannot be read");
  EXPECT_EQ(fverror_mod::errstack().rfind("fvptm_ctrl_construct:", 0), 0u);
  // The time settings are stored even though the read is refused.
  EXPECT_EQ(fvptm_mod::ctrl.timeformat, 1);
  EXPECT_EQ(fvptm_mod::ctrl.reftime, 10.0);
  EXPECT_FALSE(fvptm_class::ctrl->ctrl_isactivated());
  // Allocated by hand so that ctrl_destruct() has something to free.
  fvptm_mod::ctrl.groupnames.allocate(1);
  fvptm_class::ctrl->ctrl_destruct();
  EXPECT_FALSE(fvptm_mod::ctrl.groupnames.allocated());
}

TEST_F(Particles, AModelOfNoGroupsExchangesNothing) {
  fvptm_mod::fvptm ptm;
  // The calls go through the base class, as a host would make them.
  fvptm_class::fvptm_& model = ptm;
  EXPECT_FALSE(model.will_update());
  // Starting values that differ from the expected results, here and in npart and status below,
  // show that the calls really write them.
  float density[2] = {1.0f, 1.0f};
  model.eulerian_density(density, 1, false);
  EXPECT_TRUE(std::isnan(density[0]) && std::isnan(density[1]));
  int32_t npart = 9, status = 9;
  fv::farray<int32_t, 2> istat;
  fv::farray<double, 2> tstat, prop, mass;
  model.wq_copy("BGM", 3, npart, istat, tstat, prop, mass, status);
  EXPECT_EQ(npart, 0);
  EXPECT_EQ(status, 0);
  model.construct(fvptm_class::host_arrays{});
  EXPECT_TRUE(fverror_mod::errstat.load());
}

}  // namespace
