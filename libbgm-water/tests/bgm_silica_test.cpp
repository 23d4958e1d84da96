// The silica model: the bed release against its temperature and oxygen factors, the cap on their
// product, and linked sediment fluxes, constant ones scaled and dynamic ones taken as they are.
#include <algorithm>
#include <cmath>
#include <string>

#include "column_stub.hpp"

namespace {

using Silica = column_stub::ModelColumn;

// fsed_rsi = 8.64 mmol m-2 d-1 is 1e-4 mmol m-2 s-1.
constexpr double fsed = 1e-4;

TEST_F(Silica, ReleaseRisesWithTemperatureUpToThreeTimesTheRateAndEntersOnlyTheBottomLayer) {
  write("bgm.nml", "&bgm_silica\n fsed_rsi = 8.64, theta_sed_rsi = 1.08, rsi_initial = 10 /\n");
  define({"bgm_silica"}, 2);  // layers 1 m thick
  double last = 0.0;
  for (double t : {10.0, 20.0, 30.0, 40.0}) {
    col.set("temperature", t);
    col.fluxes();
    const double want = std::min(std::pow(1.08, t - 20.0), 3.0) * fsed;
    EXPECT_NEAR(*col.column(col.id("SIL_dsf_rsi")).cell_sheet / 86400.0, want, 1e-15) << "T " << t;
    EXPECT_NEAR(col.rate("SIL_rsi", 2), want, 1e-15) << "T " << t;
    EXPECT_EQ(col.rate("SIL_rsi", 1), 0.0);
    EXPECT_GE(want, last);
    last = want;
  }
  EXPECT_DOUBLE_EQ(last, 3.0 * fsed);  // 1.08^20 = 4.7 is capped
}

TEST_F(Silica, OxygenInhibitsTheReleaseWhichHalvesAtTheHalfSaturation) {
  write("bgm.nml",
        "&bgm_oxygen\n/\n&bgm_silica\n fsed_rsi = 8.64, ksed_rsi = 30, silica_reactant_variable = 'OXY_oxy' "
        "/\n");
  define({"bgm_oxygen", "bgm_silica"});
  struct row {
    double oxy, f;
  };
  for (const row& r : {row{0.0, 1.0}, row{30.0, 0.5}, row{300.0, 30.0 / 330.0}}) {
    col.set("OXY_oxy", r.oxy);
    col.fluxes();
    EXPECT_NEAR(col.rate("SIL_rsi"), r.f * fsed, 1e-15) << "oxygen " << r.oxy;
  }
}

TEST_F(Silica, ALinkedConstantFluxIsScaledByTheFactorsAndADynamicOneIsNot) {
  for (const char* model : {"Constant2D", "Dynamic2D"}) {
    SCOPED_TRACE(model);
    write("bgm.nml",
          std::string("&bgm_sedflux\n sedflux_model = '") + model +
              "'\n/\n&bgm_sed_const2d\n n_zones = 1, active_zones = 1, Fsed_rsi = 8.64\n/\n"
              "&bgm_silica\n fsed_rsi = 1000, theta_sed_rsi = 1.08, fsed_rsi_variable = 'SDF_Fsed_rsi' /\n");
    define({"bgm_sedflux", "bgm_silica"});
    col.set("temperature", 30.0);
    col.set("sed_zone", 1.0);
    col.set("SDF_Fsed_rsi", 8.64);
    col.fluxes();
    const double want = std::string(model) == "Constant2D" ? std::pow(1.08, 10.0) * fsed : fsed;
    EXPECT_NEAR(col.rate("SIL_rsi"), want, 1e-15);
    TearDown();
    SetUp();
  }
}

}  // namespace
