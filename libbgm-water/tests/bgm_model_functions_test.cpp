// Closed-form functions of the chemistry models: the oxygen pressure factor, the nitrification
// pH factor, and the name forms of the tracer and sediment classes.
#include <gtest/gtest.h>

#include <cmath>

#include "libbgm-water/bgm_nitrogen.hpp"
#include "libbgm-water/bgm_noncohesive.hpp"
#include "libbgm-water/bgm_oxygen.hpp"
#include "libbgm-water/bgm_sedflux.hpp"
#include "libbgm-water/bgm_tracer.hpp"

namespace {

TEST(OxygenPressure, FollowsTheStandardAtmosphere) {
  // 1000 m: (281.5 / 288)^5.2586 = 0.886881; no vapour pressure at 10 K.
  EXPECT_NEAR(bgm_oxygen::bgm_oxygen_fp(1000.0, 10.0), 0.8868809769446988, 1e-12);
  EXPECT_DOUBLE_EQ(bgm_oxygen::bgm_oxygen_fp(0.0, 10.0), 1.0);
}

TEST(NitrificationPh, IsOneInTheOptimumAndFallsToZeroOutside) {
  struct row {
    double ph, f, tol;
  };
  for (const row& r : {row{5.5, 0.0, 0.0}, row{7.1, 1.0, 1e-12}, row{7.9, 1.0, 0.0}, row{7.95, 0.0194, 1e-3},
                       row{8.5, 0.0136, 5e-4}, row{9.0, 0.0, 1e-12}, row{10.0, 0.0, 0.0}}) {
    EXPECT_NEAR(bgm_nitrogen::nitrfphfunction(r.ph), r.f, r.tol) << "pH " << r.ph;
  }
  EXPECT_EQ(bgm_nitrogen::nitrfsalfunction(1, 20.0, 40.0, 40.0), 1.0);
  EXPECT_DOUBLE_EQ(bgm_nitrogen::nitrfsalfunction(1, 20.0, 40.0, 50.0), 20.0 / 30.0);
}

TEST(ClassNames, TheTenthClassEndsInAColon) {
  EXPECT_EQ(bgm_tracer::tracer_name(1), "tr1");
  EXPECT_EQ(bgm_tracer::tracer_name(10), "tr:");
  EXPECT_EQ(bgm_noncohesive::class_name("ss", 10), "ss:");
  std::string t = "Constant2D-X";
  bgm_sedflux::str_tolower(t);
  EXPECT_EQ(t, "constant2d-x");
}

}  // namespace
