// The CFL statistics rows against the general Fortran-format writer, whose output is checked
// against gfortran: any difference would change the files users' scripts read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "main/cfl_rows.hpp"

namespace {

constexpr const char* row_format = "(I12,',',E15.7,',',E15.7,',',F10.3,',',F10.3)";

struct row {
  int32_t id;
  double x, y;
  float dt_min;
  double dt_mean;
};

std::string general(const row& r) {
  return fortran_io::write(row_format, {r.id, r.x, r.y, r.dt_min, r.dt_mean});
}

std::string fast(const row& r) {
  std::string s(fvdomain_mod::cfl_row_len + 2, '?');  // guards: nothing past the row is touched
  fvdomain_mod::put_cfl_row(s.data() + 1, r.id, r.x, r.y, r.dt_min, r.dt_mean);
  EXPECT_EQ(s.front(), '?');
  EXPECT_EQ(s.back(), '?');
  return s.substr(1, fvdomain_mod::cfl_row_len);
}

// Rounding boundaries of each field, signed zero, denormals, huge values, NaN and infinities,
// values that just fit or just overflow F10.3, exponents that need three digits.
std::vector<double> boundary_values() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> v = {0.0, -0.0, 9.9999995, 9.99999949999, 9.9999995000001, 0.99999995e-5,
                           0.99999995e-99, 0.99999995e99, 9.9999995e99, 1e100, 1e-100, 1e300,
                           std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::denorm_min(), 4.9e-320, 1e22, 1e21,
                           999999.9994, 999999.9995, 999999.9996, 99999.9995, 99999.9996,
                           0.0005, 0.0004999999, 0.0015, 0.0025, 1e-4, 12.3456785, 12.3456775,
                           9999.0, 0.066, 300000.5, 6000000.5, 6000001.5, 1234567.5, 1234568.5,
                           std::numeric_limits<double>::quiet_NaN(), inf};
  const size_t n = v.size();
  for (size_t k = 0; k < n; ++k) {
    v.push_back(-v[k]);
    v.push_back(std::nextafter(v[k], 0.0));
    v.push_back(std::nextafter(v[k], inf));
  }
  return v;
}

TEST(CflRows, BoundaryValuesInEveryFieldMatchTheGeneralWriter) {
  const std::vector<double> values = boundary_values();
  const int32_t ids[] = {0, 1, -1, 999999999, std::numeric_limits<int32_t>::max(),
                         std::numeric_limits<int32_t>::min()};
  int bad = 0;
  for (size_t k = 0; k < values.size(); ++k) {
    const double a = values[k];
    const double b = values[(k * 7 + 3) % values.size()];
    for (const row& r : {row{ids[k % 6], a, b, static_cast<float>(b), a},
                         row{ids[(k + 1) % 6], b, a, static_cast<float>(a), b}}) {
      const std::string want = general(r), got = fast(r);
      if (got != want && ++bad <= 10) ADD_FAILURE() << "[" << got << "]\n[" << want << "]";
    }
  }
  EXPECT_EQ(bad, 0);
}

TEST(CflRows, RandomValuesOverAllMagnitudesMatchTheGeneralWriter) {
  std::mt19937_64 gen(20261217);
  std::uniform_real_distribution<double> mant(1.0, 10.0);
  std::uniform_int_distribution<int> expo(-330, 308);
  std::uniform_int_distribution<int> near(-6, 7);  // where coordinates and steps lie
  auto any_double = [&](bool bits) {
    if (bits) {  // any pattern: denormals, NaNs with payloads, both signs
      const uint64_t u = gen();
      double d;
      std::memcpy(&d, &u, sizeof d);
      return d;
    }
    const double m = mant(gen) * std::pow(10.0, (gen() & 1) ? expo(gen) : near(gen));
    return (gen() & 1) ? -m : m;
  };
  int bad = 0;
  for (int k = 0; k < 60000; ++k) {
    const row r{static_cast<int32_t>(gen()), any_double(k % 5 == 0), any_double(k % 7 == 0),
                static_cast<float>(any_double(k % 11 == 0)), any_double(k % 13 == 0)};
    const std::string want = general(r), got = fast(r);
    if (got != want && ++bad <= 10) ADD_FAILURE() << "[" << got << "]\n[" << want << "]";
  }
  EXPECT_EQ(bad, 0);
}

}  // namespace
