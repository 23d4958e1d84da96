// NetCDF boundary data: variable resolution and packing attributes, layer-centre coordinates,
// and the curtain and profile boundaries checked against hand interpolation of ncgen fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bc/tests/bc_nc_fixture.hpp"

namespace {

using bctest::channel;
using bctest::NcTest;

class NcVariables : public NcTest {
 protected:
  /// Resolve names in file with NaN fills and the given block offsets (scales 1).
  void resolve(const std::string& file, std::vector<std::string> names, std::vector<float> offsets = {}) {
    header.allocate(static_cast<int64_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) header(static_cast<int64_t>(i + 1)) = names[i];
    const int64_t n = header.size() - 1;
    fills.allocate(n);
    fills.fill(std::nanf(""));
    offs.allocate(n);
    scales.allocate(n);
    defs.allocate(n);
    scales.fill(1.0f);
    defs.fill(7.5f);
    for (size_t k = 0; k < offsets.size(); ++k) offs(static_cast<int64_t>(k + 1)) = offsets[k];
    fvbc_mod::init_nc_variables(ncid, found, time, fills, offs, scales, varid, dimlen, tstat, file, header, defs);
  }
  int32_t ncid = 0;
  std::string found;
  fv::farray<double> time;
  fv::farray<float> fills, offs, scales, defs;
  fv::farray<std::string> header;
  std::vector<int32_t> varid, tstat;
  std::vector<std::array<int32_t, 4>> dimlen;
};

TEST_F(NcVariables, ResolvesTimedStationaryAndMissingVariablesAndFoldsThePacking) {
  const std::string f = nc("v", R"(dimensions: time = 3; x = 2; y = 2;
variables:
  double time(time);
  float hsign(time, y, x); hsign:scale_factor = 0.01f; hsign:add_offset = 273.15f; hsign:_FillValue = -9999.f;
  float depth(y, x);
data:
  time = 0, 6, 6;
  hsign = 1,2,3,4, 5,6,7,8, 9,10,11,12;
  depth = 1, 2, 3, 4;)");
  const int32_t w0 = fverror_mod::nwarn.load();
  resolve(f, {"TIME", "HSIGN", "DEPTH", "SWELL"}, {-273.15f});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  ASSERT_EQ(time.size(), 3);
  EXPECT_DOUBLE_EQ(time(2), 21600.0);
  EXPECT_DOUBLE_EQ(time(3), 21600.0);  // repeated times pass
  EXPECT_EQ(found, "TIME,HSIGN,DEPTH,");
  EXPECT_NE(varid[1], 0);  // found whatever the case of its name in the file
  EXPECT_EQ(varid[3], 0);
  EXPECT_EQ(dimlen[0], (std::array<int32_t, 4>{2, 2, 3, 0}));  // fastest first
  EXPECT_EQ(dimlen[1], (std::array<int32_t, 4>{2, 2, 0, 0}));
  EXPECT_EQ(dimlen[2], (std::array<int32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(tstat, (std::vector<int32_t>{0, -1, -1}));
  EXPECT_FLOAT_EQ(scales(1), 0.01f);
  EXPECT_NEAR(offs(1), 0.0f, 1e-4f);  // (v * 0.01 + 273.15) * 1 - 273.15
  EXPECT_FLOAT_EQ(fills(1), -9999.0f);
  EXPECT_TRUE(std::isnan(fills(2)));  // no _FillValue keeps the caller's NaN
  EXPECT_EQ(fverror_mod::nwarn.load() - w0, 2);  // stationary DEPTH, missing SWELL
}

TEST_F(NcVariables, RefusesBadTimeAxes) {
  struct bad {
    const char* times;
    const char* name;
    const char* message;
  };
  // each names the file, the variable and the record ("{f}": the file)
  for (const bad& c : {bad{"0, 12, 6", "TIME",
                           "TIME column must be monotonically increasing in netcdf file {f} (variable TIME: record 3 "
                           "is less than record 2)"},
                       bad{"0, NaN, 6", "TIME",
                           "TIME column must be monotonically increasing in netcdf file {f} (variable TIME: record 2 "
                           "is less than record 1)"},
                       bad{"0, 1, 2", "HOURS",
                           "Expecting variable name, HOURS, in netcdf file {f}: it has no variable of that name"}}) {
    fverror_mod::reset_for_tests();
    const std::string f = nc("t", std::string("dimensions: time = 3;\nvariables: double time(time);\ndata: time = ") +
                                      c.times + ";");
    resolve(f, {c.name});
    EXPECT_TRUE(fverror_mod::errstat.load()) << c.times;
    std::string want = c.message;
    want.replace(want.find("{f}"), 3, f);
    EXPECT_EQ(err(), want);
  }
  // a file of another kind: the library's words, with the file
  fverror_mod::reset_for_tests();
  const std::string text = write("w.nc", "TIME,W10_X\n0,1\n");
  resolve(text, {"TIME"});
  EXPECT_EQ(err(), "Error invoking nf90_open. Netcdf status value is -51. NetCDF: Unknown file format. File: " + text +
                       ".");
}

// Time axes as CF files give them: the units attribute decides, never the assumption of hours.
TEST_F(NcVariables, TimeAxesFollowTheirCfUnitsOrAreRefusedNamingFileAndUnits) {
  struct row {
    const char* units;
    double second_record;  // [s] from the file's reference; < 0: refused
  };
  for (const row& r : {row{"days since 2020-01-01", 86400.0}, row{"Hours since 2020-01-01 00:00:00", 3600.0},
                       row{"minutes since 2020-01-01T00:00:00Z", 60.0}, row{"seconds since 1970-01-01 00:00:00.0 UTC", 1.0},
                       row{"days", 86400.0}, row{"months since 2000-01-01", -1.0},
                       row{"days since the start", -1.0}, row{"m", -1.0}}) {
    fverror_mod::reset_for_tests();
    const std::string f = nc("cf", std::string("dimensions: time = 2;\nvariables: double time(time); time:units = \"") +
                                       r.units + "\";\ndata: time = 0, 1;");
    resolve(f, {"TIME"});
    if (r.second_record < 0.0) {
      EXPECT_NE(err().find("Time variable TIME of file " + f + " has the units \"" + r.units + "\""), std::string::npos)
          << err();
    } else {
      ASSERT_FALSE(fverror_mod::errstat.load()) << r.units << ": " << err();
      EXPECT_DOUBLE_EQ(time(2), r.second_record) << r.units;
    }
  }
}

TEST(ProfileZ, LayerCentresInTheFourConventions) {
  const std::vector<float> dz = {1.0f, 1.0f};
  struct row {
    int32_t vcoord;
    float z1, z2;
  };
  for (const row& r : {row{0, 0.5f, -0.5f}, row{1, 0.5f, 1.5f}, row{2, 0.75f, 0.25f}, row{3, 1.5f, 0.5f}}) {
    std::vector<float> z(2, -99.0f);
    fvbc_mod::calculate_profile_z(z, r.vcoord, 1.0f, dz);
    EXPECT_FLOAT_EQ(z[0], r.z1) << "vcoord " << r.vcoord;
    EXPECT_FLOAT_EQ(z[1], r.z2) << "vcoord " << r.vcoord;
  }
  std::vector<float> z(2, -99.0f);
  fvbc_mod::calculate_profile_z(z, 7, 1.0f, dz);
  EXPECT_FLOAT_EQ(z[0], -99.0f);
}

/// A channel 20 m wide and 30 m long, west faces at chainages 5, 15 and 25, two layers of 2 m
/// under a water level of 0.
class NcBoundary : public NcTest {
 protected:
  channel ch{{0.0, 10.0, 20.0}, {0.0, 10.0, 20.0, 30.0}, 2, 3};
  void SetUp() override {
    NcTest::SetUp();
    for (int32_t c = 1; c <= ch.cell.NC2; ++c) ch.set_column(c, 4.0f, -4.0f);
  }
  void update_at(double t) {
    fvglobal_mod::t = t;
    fvglobal_mod::nstep = 5;
    bool changed = false;
    bc(1).tnext = t;
    fvbc_mod::fvbc_update(bc, ch.cell, ch.node, changed);
    ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  }
  const fv::farray<float, 2>& state() { return bc(1).dat2d(1).x; }
};

TEST_F(NcBoundary, CurtainInterpolatesInTimeAlongTheChainageAndOntoTheLayers) {
  const std::string f = nc("c", R"(dimensions: time = 2; chainage = 2; level = 2;
variables:
  double time(time); float chainage(chainage); float elevation(level);
  float wl(time, chainage); float u(time, level, chainage);
data:
  time = 0, 1; chainage = 0, 20; elevation = 0, -4;
  wl = 1, 3, 3, 5;
  u = 0, 2, 4, 6,  2, 4, 6, 8;)");
  auto b = block("OBC_CURT", "WEST", f);
  b.bc_default[4] = 0.5f;  // V, missing from the file
  construct(ch, {b});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  EXPECT_EQ(bc(1).nx, 2);
  EXPECT_EQ(bc(1).nz, 2);
  update_at(1800.0);
  const auto& x = state();
  ASSERT_EQ(x.extent(2), 6);
  // Water level at t = 0.5 h: 2 at chainage 0, 4 at 20; faces at 5, 15 and beyond the end.
  EXPECT_FLOAT_EQ(x(1, 1), 2.5f);
  EXPECT_FLOAT_EQ(x(1, 2), 2.5f);
  EXPECT_FLOAT_EQ(x(1, 3), 3.5f);
  EXPECT_FLOAT_EQ(x(1, 5), 4.0f);
  // U at t = 0.5 h: (1, 3) at the surface, (5, 7) at -4; layer centres -1 and -3.
  EXPECT_FLOAT_EQ(x(2, 1), 2.5f);  // 0.75 * 2 + 0.25 * 4
  EXPECT_FLOAT_EQ(x(2, 2), 4.5f);  // 0.75 * 4 + 0.25 * 6
  EXPECT_FLOAT_EQ(x(2, 5), 4.0f);
  EXPECT_FLOAT_EQ(x(2, 6), 6.0f);
  EXPECT_FLOAT_EQ(x(3, 4), 0.5f);  // the default, unscaled
  update_at(-100.0);               // before the first record: record 1
  EXPECT_FLOAT_EQ(state()(1, 5), 3.0f);
}

TEST_F(NcBoundary, CurtainRefusesAProfileVariableOfAnotherChainageLength) {
  const std::string f = nc("c", R"(dimensions: time = 1; chainage = 2; ch3 = 3; level = 1;
variables:
  double time(time); float chainage(chainage); float elevation(level);
  float wl(time, chainage); float u(time, level, ch3);
data: time = 0; chainage = 0, 20; elevation = 0; wl = 1, 2; u = 1, 2, 3;)");
  construct(ch, {block("OBC_CURT", "WEST", f)});
  EXPECT_NE(err().find("U size is not compatible with ELEVATION, CHAINAGE &/or TIME dimensions."),
            std::string::npos)
      << err();
}

TEST_F(NcBoundary, CurtainWithoutChainagePointsIsRefusedAtSetUp) {
  const std::string f = nc("c0", R"(dimensions: time = 1; level = 1;
variables:
  double time(time); float elevation(level); float wl(time);
data: time = 0; elevation = 0; wl = 1;)");
  construct(ch, {block("WL_CURT", "WEST", f)});
  EXPECT_NE(err().find("has no CHAINAGE points along the nodestring"), std::string::npos) << err();
}

TEST_F(NcBoundary, ProfileGivesEveryFaceTheSameProfileAtItsLayerCentres) {
  const std::string f = nc("p", R"(dimensions: time = 2; level = 2;
variables:
  double time(time); float depth(level);
  float wl(time); float u(time, level); float v(time, level); v:_FillValue = -9999.f;
data:
  time = 0, 1; depth = 0, 4;
  wl = 0.5, 1.5; u = 0, 4, 2, 6; v = 1, -9999, 1, 1;)");
  construct(ch, {block("OBC_PROF", "WEST", f)});  // VERTICAL COORDINATE TYPE DEPTH by default
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  update_at(1800.0);
  const auto& x = state();
  for (int32_t col : {1, 3, 5}) {
    EXPECT_FLOAT_EQ(x(1, col), 1.0f);  // a level series without levels holds at every layer
    EXPECT_FLOAT_EQ(x(2, col), 2.0f);  // U (1, 5) at depths 0 and 4, layer centre 1
    EXPECT_FLOAT_EQ(x(2, col + 1), 4.0f);
    EXPECT_TRUE(std::isnan(x(3, col + 1)));  // a fill value at depth 4 in the first record
  }
}

TEST_F(NcBoundary, ProfileLevelsMayMoveWithTimeAndOutnumberNoRecords) {
  const std::string f = nc("m", R"(dimensions: time = 3; level = 2;
variables: double time(time); float depth(time, level); float wl(time); float u(time, level);
data: time = 0, 1, 2; depth = 0, 2, 0, 4, 0, 4; wl = 0, 0, 0; u = 0, 2, 0, 4, 0, 4;)");
  construct(ch, {block("OBC_PROF", "WEST", f)});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  EXPECT_EQ(bc(1).nz, 2);  // the levels, not the three records
  update_at(5400.0);       // between records 2 and 3: depths 0 and 4, U 0 and 4
  EXPECT_FLOAT_EQ(state()(2, 1), 1.0f);
  EXPECT_FLOAT_EQ(state()(2, 2), 3.0f);
}

TEST_F(NcBoundary, ScalarProfileLeavesTheHydrodynamicRowsUnset) {
  set_scalars(true, false, 0, 0);
  channel c4({0.0, 10.0}, {0.0, 10.0}, 1, 4);
  const std::string f = nc("s", R"(dimensions: time = 1; level = 1;
variables: double time(time); float depth(level); float sal(time, level);
data: time = 0; depth = 0; sal = 30;)");
  construct(c4, {block("SCALAR_PROF", "WEST", f)});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  bool changed = false;
  fvbc_mod::fvbc_update(bc, c4.cell, c4.node, changed);
  const auto& x = bc(1).dat2d(1).x;
  EXPECT_TRUE(std::isnan(x(1, 1)) && std::isnan(x(2, 1)) && std::isnan(x(3, 1)));
  EXPECT_FLOAT_EQ(x(4, 1), 30.0f);
}

}  // namespace
