// NetCDF fixtures of the boundary tests: files written by ncgen from CDL text, so the NetCDF
// library's own tool is the judge of what the file holds.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "bc/tests/bc_fixture.hpp"
#include "foundation/tests/test_util.hpp"

namespace bctest {

class NcTest : public BcTest {
 protected:
  void SetUp() override {
    BcTest::SetUp();
    if (testutil::run("command -v ncgen") != 0) GTEST_SKIP() << "ncgen is not installed";
  }
  /// name.nc in the test folder from the CDL text (its "netcdf" line is added here).
  std::string nc(const std::string& name, const std::string& cdl) {
    const std::string c = write(name + ".cdl", "netcdf " + name + " {\n" + cdl + "\n}\n");
    const std::string f = dir.file(name + ".nc");
    std::string out;
    EXPECT_EQ(testutil::run("ncgen -o '" + f + "' '" + c + "'", &out), 0) << out;
    return f;
  }
};

}  // namespace bctest
