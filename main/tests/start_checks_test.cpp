// The start-up checks of the run configuration, called directly: the configurations the
// control-file reader cannot produce yet.
#include <gtest/gtest.h>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "main/fvcheck_mod.hpp"

namespace {

// Each test fills a control structure by hand, turns on the global transport mode, runs the
// initial checks and reads the verdict from the global error state. Both globals outlive a test,
// so the fixture resets them around each one.
class StartChecks : public ::testing::Test {
 protected:
  void SetUp() override { fverror_mod::reset_for_tests(); }
  void TearDown() override {
    // Reached even when a fatal assertion ends the test early, so the mode cannot leak into the
    // next test.
    fvglobal_mod::transport_mode = false;
    fverror_mod::reset_for_tests();
  }
};

TEST_F(StartChecks, TransportModeWithoutATransportBoundaryIsRefused) {
  fvctrl_type::fvctrl ctrl;
  ctrl.nbc = 1;
  ctrl.boundary.allocate(1);
  ctrl.boundary(1).type = "WL";
  fvglobal_mod::transport_mode = true;
  fvcheck_mod::fvcheck_initial_checks(ctrl);
  ASSERT_TRUE(fverror_mod::errstat.load());
  // Searching backwards from position 0 can match only at the start, so the message must open the
  // stack, whatever follows it.
  EXPECT_EQ(
      fverror_mod::errstack().rfind("fvcheck_initial_checks:Transport mode requires a boundary condition of "
                                    "type TRANSPORT",
                                    0),
      0u)
      << fverror_mod::errstack();
}

TEST_F(StartChecks, TransportModeWithATransportBoundaryPasses) {
  fvctrl_type::fvctrl ctrl;
  ctrl.nbc = 2;
  ctrl.boundary.allocate(2);
  // Indices run from 1 to nbc; the transport boundary comes second, so a check of the first entry
  // alone would fail here.
  ctrl.boundary(1).type = "WL";
  ctrl.boundary(2).type = "TRANSPORT";
  fvglobal_mod::transport_mode = true;
  fvcheck_mod::fvcheck_initial_checks(ctrl);
  EXPECT_FALSE(fverror_mod::errstat.load()) << fverror_mod::errstack();
}

}  // namespace
