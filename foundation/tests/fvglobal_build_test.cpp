/*
 * Checks the run-wide parameters and the composed version text. Both live in namespace variables
 * that keep their values from one case to the next, so the cases depend on their order or compare
 * with a value read beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/fvbuild_mod.hpp"
#include "foundation/fvglobal_mod.hpp"

// Has to run before the cases that assign these variables; init_global_link, for one, changes g.
TEST(GlobalParameters, StartZeroAndBlankUntilSet) {
  EXPECT_EQ(fvglobal_mod::g, 0.0f);
  EXPECT_FALSE(fvglobal_mod::is3d);
  EXPECT_TRUE(fvglobal_mod::rstfil.empty());
  EXPECT_TRUE(fvglobal_mod::sedrstfil.empty());
}

TEST(GlobalParameters, SettersAndUpdates) {
  fvglobal_mod::set_exedir("/opt/ravlen/bin/ravlenfv");
  EXPECT_EQ(fvglobal_mod::exedir, "/opt/ravlen/bin/");
  fvglobal_mod::set_exedir("ravlenfv");
  EXPECT_EQ(fvglobal_mod::exedir, "");
  fvglobal_mod::set_execution_timestamp();
  EXPECT_EQ(fvglobal_mod::execution_timestamp.size(), 19u);
  EXPECT_EQ(fvglobal_mod::execution_timestamp[2], '/');
  // Only the difference is compared, since the counter may already have moved.
  const int32_t n0 = fvglobal_mod::nstep;
  for (int i = 0; i < 3; ++i) fvglobal_mod::update_nstep();
  EXPECT_EQ(fvglobal_mod::nstep, n0 + 3);
  fvglobal_mod::set_path(std::string(250, 'p'));
  EXPECT_EQ(fvglobal_mod::path.size(), 200u);
}

TEST(GlobalParameters, InitGlobalLinkSetsOnlyItsOwnValues) {
  // An arbitrary value that must survive the call.
  fvglobal_mod::hdry = 0.123f;
  fvglobal_mod::init_global_link();
  EXPECT_EQ(fvglobal_mod::g, 9.81f);
  EXPECT_EQ(fvglobal_mod::radius, 6371007.0f);
  EXPECT_TRUE(fvglobal_mod::spherical);
  EXPECT_EQ(fvglobal_mod::hdry, 0.123f);
}

TEST(GlobalParameters, CoriolisParameterOfLatitude) {
  EXPECT_EQ(fvglobal_mod::coriolis_of_latitude(0.0f), 0.0f);
  // The sine of -30 degrees is -0.5, so 2 * omega * sine is -omega: one turn in 86400 s, or
  // 7.272e-5 per second.
  EXPECT_NEAR(fvglobal_mod::coriolis_of_latitude(-30.0f), -7.272e-5f, 1e-8f);
}

TEST(BuildStamp, VersionSuffixes) {
  using namespace fvbuild_mod;
  const std::string v = build_version;
  struct Case {
    bool beta;
    const char* branch;
    const char* feature;
    std::string expected;
  };
  // The branch is compared without regard to case, and the beta flag wins over the dev branch.
  const Case cases[] = {
      {false, "main", "", v},
      {false, "DeV", "", v + "-dev"},
      {true, "dev", "", v + "-beta"},
      {false, "feature x", "my feature", v + "-my feature"},
  };
  for (const auto& c : cases) {
    beta_version = c.beta;
    git_branch = c.branch;
    feature_version = c.feature;
    set_build_version_full();
    EXPECT_EQ(build_version_full, c.expected) << c.branch;
  }
  EXPECT_EQ(git_branch, "featurex");  // blanks inside the branch are removed
  EXPECT_FALSE(build_version.empty());
  EXPECT_EQ(build_platform, "Linux");
  EXPECT_EQ(build_precision, "single");
}
