// The temperature-function fitting: the fitted curve peaks at T_opt and vanishes at T_max, the
// direct mode derives the temperatures, and the report lands in "tmp.tmp".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "libbgm-water/bgm_core.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace {

class TempFunction : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("tf_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    bgm_core::base_bgm_directory.clear();  // the working folder, whatever an earlier test left
  }
  void TearDown() override {
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
  }
  std::string report() const {
    std::ifstream in(dir / "tmp.tmp");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir, old;
};

TEST_F(TempFunction, TheFittedCurvePeaksAtTheOptimumAndVanishesAtTheMaximum) {
  std::vector<double> theta{1.06, 1.0, 1.08}, ts{20.0, 15.0, -6.0}, to{28.0, 25.0, -30.0}, tm{35.0, 30.0, -1.0};
  std::vector<double> a(3), b(3), k(3);
  const std::vector<std::string> names{"grn", "flat", "given"};
  ::testing::internal::CaptureStdout();
  bgm_util::bgm_bio_temp_function(3, theta, ts, to, tm, a, b, k, names);
  const std::string out = ::testing::internal::GetCapturedStdout();
  auto f = [&](int g, double t) { return std::pow(theta[g], t - 20.0) + b[g] - std::pow(theta[g], k[g] * (t - a[g])); };
  // Matches theta^(T-20) at T_std, is flat at T_opt (within the Newton tolerance) and 0 at T_max.
  EXPECT_NEAR(f(0, 20.0), 1.0, 1e-9);
  EXPECT_NEAR((f(0, 28.01) - f(0, 27.99)) / 0.02, 0.0, 1e-3);
  EXPECT_NEAR(f(0, 35.0), 0.0, 0.05);
  // theta 1: the first Newton step gives k = 0, and the coefficients are 0.
  EXPECT_EQ(k[1], 0.0);
  EXPECT_EQ(a[1], 0.0);
  EXPECT_EQ(b[1], 0.0);
  // Direct mode: the coefficients from the negative temperatures, the temperatures from the curve.
  EXPECT_EQ(k[2], 6.0);
  EXPECT_EQ(a[2], 30.0);
  EXPECT_EQ(b[2], 1.0);
  EXPECT_GT(to[2], 0.0);
  EXPECT_GT(tm[2], to[2]);
  const std::string r = report();
  EXPECT_EQ(r, out);
  EXPECT_NE(r.find("\n Phytoplankton temperature limitation parameters: \n"), std::string::npos);
  EXPECT_NE(r.find("\n     Phytoplankton group: grn\n"), std::string::npos);
  EXPECT_NE(r.find("\nTemperature,grn,flat,given,\n"), std::string::npos);
  EXPECT_NE(r.find("\n 0.0,"), std::string::npos);
  EXPECT_NE(r.find("\n44.5,"), std::string::npos);
}

TEST_F(TempFunction, AZeroTemperatureSetsTheLimitationToNoneAndASecondCallReplacesTheReport) {
  std::vector<double> theta{1.06}, ts{0.0}, to{25.0}, tm{30.0}, a(1), b(1), k(1);
  const std::vector<std::string> names{"one"};
  ::testing::internal::CaptureStdout();
  bgm_util::bgm_bio_temp_function(1, theta, ts, to, tm, a, b, k, names);
  const std::vector<std::string> second{"two"};
  ts = {0.0};
  bgm_util::bgm_bio_temp_function(1, theta, ts, to, tm, a, b, k, second);
  ::testing::internal::GetCapturedStdout();
  const std::string r = report();
  EXPECT_EQ(r.find("group: one"), std::string::npos);
  EXPECT_NE(r.find("        Temperature limitation set to NONE \n"), std::string::npos);
  EXPECT_NE(r.find("\n22.0,1.00000,\n"), std::string::npos);
}

}  // namespace
