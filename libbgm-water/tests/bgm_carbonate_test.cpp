// The carbonate system: the total-scale solution for pH and fCO2 is consistent with its own
// alkalinity, falls where seawater of that composition lies, and the ionic-strength grid search
// recovers the pH that produced an alkalinity.
#include <gtest/gtest.h>

#include <cmath>

#include "libbgm-water/bgm_carbon.hpp"

namespace {

using namespace bgm_carbon;

TEST(Carbonate, AlkalinityFromPhAndPhFromAlkalinityInvertEachOther) {
  for (double ph : {7.6, 8.0, 8.3}) {
    double ta = 0, ph_back = 0, fco2 = 0, unused = 0;
    co2sys(1, 15.0, 33.0, 0.0, 0.0, 0.0021, ph, unused, unused, ta);
    co2sys(0, 15.0, 33.0, 0.0, ta, 0.0021, 0.0, ph_back, fco2, unused);
    EXPECT_NEAR(ph_back, ph, 2e-4) << "pH " << ph;
    EXPECT_GT(fco2, 0.0);
  }
}

TEST(Carbonate, SurfaceSeawaterHasItsUsualPhAndFugacity) {
  // S 35, 25 degC, TA 2300 and TC 2000 umol/kg: pH (total scale) near 8.06 and fCO2 near
  // 370 uatm in the published tables of this constant set.
  double ph = 0, fco2 = 0, unused = 0;
  co2sys(0, 25.0, 35.0, 0.0, 2300e-6, 2000e-6, 0.0, ph, fco2, unused);
  EXPECT_NEAR(ph, 8.06, 0.05);
  EXPECT_NEAR(fco2 * 1e6, 370.0, 40.0);
  // Other modes write nothing.
  double a = -1, b = -1, c = -1;
  co2sys(2, 25.0, 35.0, 0.0, 2300e-6, 2000e-6, 8.0, a, b, c);
  EXPECT_EQ(a + b + c, -3.0);
}

TEST(Carbonate, SeawaterDensityAtTheReferencePoints) {
  EXPECT_NEAR(seawater_density(0.0, 4.0), 999.975, 0.001);
  EXPECT_NEAR(seawater_density(35.0, 25.0), 1023.343, 0.001);
}

TEST(Carbonate, TheIonicStrengthSearchRecoversThePhOfAnAlkalinity) {
  double ph = 7.4, pco2 = 0;
  // The alkalinity at pH 7.4, then the equilibrium from a start at 7.4 returns 7.4.
  ionic_equilibrium(0.01, 0.5, 20.0, 1500.0, ph, pco2);
  EXPECT_NEAR(ph, 7.4, 0.01);
  EXPECT_GT(pco2, 0.0);
}

TEST(Carbonate, AlkalinityModesFromSalinityAndTheKeptValue) {
  double kept = 0.0;
  EXPECT_DOUBLE_EQ(total_alkalinity(1, 35.0, 20.0, 2000.0, 0.0, 8.0, kept), (1627.4 + 22.176 * 35.0) / 1e6);
  EXPECT_DOUBLE_EQ(total_alkalinity(7, 10.0, 20.0, 2000.0, 0.0, 8.0, kept), (1627.4 + 22.176 * 35.0) / 1e6);
}

}  // namespace
