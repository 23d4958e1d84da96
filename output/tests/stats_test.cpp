// Output statistics: the records a request makes, their update at the statistics interval (dry
// and missing values skipped, ties keeping the first time, vectors by magnitude), and the
// NetCDF statistics variables read back with ncdump.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/tests/test_util.hpp"
#include "output/fvout_mod.hpp"
#include "output/tests/output_fixture.hpp"

namespace {

constexpr double big = 3.4028234663852886e37;

class Statistics : public outtest::OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    ASSERT_TRUE(make_node_quietly()) << err();
    make_cell();
  }
  /// A NETCDF request with the given parameters and statistics, built and scheduled.
  void build(std::vector<std::string> params, std::vector<std::string> stats, float dt_stats = 10.0f) {
    auto b = block(fvout_type::NETCDF, params, "run.nc");
    for (size_t k = 0; k < stats.size(); ++k) b.output_statistics[k] = stats[k];
    b.output_statistics_dt = dt_stats;
    b.output_interval = 3600.0f;
    set_blocks({b});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    construct();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(fverror_mod::errstat) << err();
  }
  /// Water level and depth of both columns at time t, then one statistics update.
  void step(double t, std::array<float, 2> level, std::array<float, 2> depth = {2.0f, 1.0f}) {
    fvglobal_mod::t = t;
    for (int32_t k = 1; k <= 2; ++k) {
      cell.Uprim(1, k) = level[k - 1];
      cell.U(1, k) = depth[k - 1];
    }
    fvout_mod::update_statistics(outputs(1), state());
    ASSERT_FALSE(fverror_mod::errstat) << err();
  }
  const fvout_type::stats_dat& dat(int32_t s, int32_t p) { return outputs(1).stats(s).dat(p); }
};

TEST_F(Statistics, ARequestGivesOneRecordPerStatisticWithItsStartingValues) {
  build({"H", "V"}, {"MAX", "MIN", "MEAN"});
  const auto& o = outputs(1);
  ASSERT_EQ(o.stats.extent(), 3);
  EXPECT_EQ(o.stats(1).stat, 1);
  EXPECT_EQ(o.stats(3).stat, 3);
  EXPECT_EQ(dat(1, 1).val(1, 2), -big);
  EXPECT_EQ(dat(1, 2).val.extent(1), 2);
  EXPECT_EQ(dat(1, 2).val(2, 1), 0.0);  // a vector maximum starts at 0
  EXPECT_EQ(dat(1, 2).t_val.extent(1), 1);
  EXPECT_EQ(dat(2, 1).val(1, 1), big);
  EXPECT_EQ(dat(2, 1).t_val(1, 1), -99999.0);
  EXPECT_FALSE(dat(3, 1).t_val.allocated());
}

TEST_F(Statistics, ExtremesKeepTheTimeTheyWereFirstReachedAndSkipDryAndMissingCells) {
  build({"H", "ZB"}, {"MAX", "MIN", "MEAN"});
  step(0.0, {0.5f, 0.25f}, {2.0f, 0.005f});  // column 2 dry: its level does not count
  step(5.0, {0.9f, 0.9f});                   // not due: the next update is at 10 s
  step(10.0, {0.7f, 0.3f});
  step(20.0, {0.7f, NAN});                   // a tie keeps the first time; NaN is skipped
  step(30.0, {0.6f, 0.35f});
  EXPECT_DOUBLE_EQ(dat(1, 1).val(1, 1), static_cast<double>(0.7f));
  EXPECT_DOUBLE_EQ(dat(1, 1).t_val(1, 1), 10.0 / 3600.0);
  EXPECT_DOUBLE_EQ(dat(2, 1).val(1, 1), 0.5);
  EXPECT_DOUBLE_EQ(dat(2, 1).t_val(1, 1), 0.0);
  EXPECT_DOUBLE_EQ(dat(1, 1).val(1, 2), static_cast<double>(0.35f));
  EXPECT_DOUBLE_EQ(dat(2, 1).val(1, 2), static_cast<double>(0.3f));
  EXPECT_DOUBLE_EQ(dat(2, 1).t_val(1, 2), 10.0 / 3600.0);
  // The bed counts in dry cells too.
  EXPECT_DOUBLE_EQ(dat(1, 2).t_val(1, 2), 0.0);
  // The mean sums value x time since the previous update: 0.5 x 0 + 0.7 x 10 + 0.7 x 10 + 0.6 x 10.
  const double mean = 0.0 + static_cast<double>(0.7f) * 10 + static_cast<double>(0.7f) * 10 +
                      static_cast<double>(0.6f) * 10;
  EXPECT_NEAR(dat(3, 1).val(1, 1), mean, 1e-12);
  EXPECT_EQ(outputs(1).t_stats_next, 40.0);
}

TEST_F(Statistics, VectorExtremesFollowTheMagnitude) {
  build({"V"}, {"MAX"});
  fvglobal_mod::t = 0.0;
  cell.Uprim(2, 1) = 0.3f, cell.Uprim(3, 1) = 0.4f;
  fvout_mod::update_statistics(outputs(1), state());
  fvglobal_mod::t = 10.0;
  cell.Uprim(2, 1) = -0.4f, cell.Uprim(3, 1) = 0.0f;  // smaller magnitude: kept out
  fvout_mod::update_statistics(outputs(1), state());
  EXPECT_DOUBLE_EQ(dat(1, 1).val(1, 1), static_cast<double>(0.3f));
  EXPECT_DOUBLE_EQ(dat(1, 1).val(2, 1), static_cast<double>(0.4f));
  EXPECT_EQ(dat(1, 1).t_val(1, 1), 0.0);
}

TEST_F(Statistics, TheNetcdfFileGainsMaximaMinimaAndTheirTimes) {
  build({"H", "V"}, {"MAX", "MEAN", "MIN"});
  testing::internal::CaptureStdout();
  fvout_mod::fvout_openout(outputs, mesh);
  fvout_mod::fvout_wrtout(outputs, state());
  step(0.0, {0.5f, 0.25f}, {2.0f, 0.005f});
  step(10.0, {0.7f, 0.3f}, {2.0f, 0.005f});
  fvout_mod::fvout_wrt_statistics(outputs, state());
  fvout_mod::fvout_destruct(outputs);
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(fverror_mod::errstat) << err();
  std::string dump;
  ASSERT_EQ(testutil::run("ncdump '" + dir.file("run.nc") + "'", &dump), 0) << dump;
  for (const char* want :
       {"float max_H(NumCells2D) ;", "max_H:long_name = \"maximum value of water surface elevation\" ;",
        "double maxtime_H(NumCells2D) ;", "maxtime_H:long_name = \"time at maximum value of water surface elevation\" ;",
        "float max_V_x(NumCells3D) ;", "max_V_y:long_name = \"maximum value of y_velocity\" ;",
        "double maxtime_V(NumCells3D) ;", "float min_H(NumCells2D) ;",
        // Column 2 was dry at every update: never reached, the fill value the readers leave out.
        "max_H = 0.7, _ ;", "maxtime_H = 0.00277777777777778, _ ;", "min_H = 0.5, _ ;",
        "max_H:_FillValue = NaNf ;", "maxtime_H:_FillValue = NaN ;", "max_V_x:_FillValue = NaNf ;",
        // The times are hours of the time axis, whatever the parameter's unit.
        "ResTime:units = \"hours\" ;", "maxtime_H:units = \"hours\" ;", "maxtime_V:units = \"hours\" ;",
        "mintime_V:units = \"hours\" ;", "max_V_x:units = \"m s^-1\" ;",
        "max_V_x:comment = \"x component at the time of the largest magnitude of velocity\" ;",
        "min_V_y:comment = \"y component at the time of the smallest magnitude of velocity\" ;"}) {
    EXPECT_NE(dump.find(want), std::string::npos) << want << "\n" << dump;
  }
  EXPECT_EQ(dump.find("mean"), std::string::npos);  // means are written by no format

  // Beside it the statistics file: the mesh, one record with every cell active, the same
  // statistics.
  std::string stats;
  ASSERT_EQ(testutil::run("ncdump '" + dir.file("run_STATS.nc") + "'", &stats), 0) << stats;
  for (const char* want : {"Time = UNLIMITED ; // (1 currently)", "stat =\n  -1, -1 ;", "max_H = 0.7, _ ;",
                           "maxtime_H = 0.00277777777777778, _ ;", "min_H = 0.5, _ ;", "float cell_Zb("}) {
    EXPECT_NE(stats.find(want), std::string::npos) << want << "\n" << stats;
  }
}

}  // namespace
