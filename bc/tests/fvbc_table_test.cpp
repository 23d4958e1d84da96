// One table of boundary fixtures on a two-face nodestring (faces 30 m and 70 m long, midpoints
// at 15 m and 65 m of a 100 m line): each case builds one CSV boundary, sets the interior cells,
// refreshes it at a model time and compares the current values, or the construction error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bc/tests/bc_fixture.hpp"
#include "foundation/util_gen_mod_time.hpp"

namespace {

using bctest::BcTest;
using bctest::channel;

struct bc_case {
  const char* name;
  const char* type;
  int32_t subtype;
  const char* csv;              ///< the boundary data file
  std::vector<float> depth;     ///< depth of the interior cell of each face (bed at 0)
  double t;                     ///< model time of the refresh [s]
  int32_t row;                  ///< row of the current values compared
  std::vector<float> expect;    ///< expected value in each column
  const char* units = "HOURS";  ///< BC TIME UNITS
  int32_t tform = 0;            ///< the run's time format
  const char* error = "";       ///< expected construction error instead
};

// Reference time of the date cases: 1 January 2020, 00:00.
const double jan2020 = util_gen_mod::jtime(2020, 1, 1, 0, 0, 0) * 86400.0;

const std::vector<bc_case>& cases() {
  static const std::vector<bc_case> c = {
      // 100 m3/s shared by width: 30 and 70.
      {"QSharedByWidth", "Q", 1, "TIME,Q\n0,100\n10,100\n", {1.0f, 4.0f}, 0.0, 1, {30.0f, 70.0f}},
      // By width x depth^1.5 with depths 1 and 4: 30*1 : 70*8.
      {"QSharedByWidthAndDepth",
       "Q",
       3,
       "TIME,Q\n0,100\n10,100\n",
       {1.0f, 4.0f},
       0.0,
       1,
       {100.0f * 30.0f / 590.0f, 100.0f * 560.0f / 590.0f}},
      // All faces without depth: back to the width share.
      {"QDepthShareFallsBackToWidthWhenDry", "Q", 4, "TIME,Q\n0,100\n", {0.0f, 0.0f}, 0.0, 1, {30.0f, 70.0f}},
      // The table is interpolated in time: half-way between 0 and 200 at 5 h.
      {"QInterpolatedInTime", "Q", 1, "TIME,Q\n0,0\n10,200\n", {1.0f, 1.0f}, 5.0 * 3600.0, 1, {30.0f, 70.0f}},
      // Held at the last record after the table ends.
      {"QHeldAfterLastRecord",
       "Q",
       2,
       "TIME,Q\n0,0\n1,100\n",
       {1.0f, 1.0f},
       50.0 * 3600.0,
       1,
       {30.0f, 70.0f}},
      // Stage-discharge at the level of the one wet face (2.0): an outflow of 40; the dry face gets
      // nothing and the wet one all of it, by width or by width and depth.
      {"HqWithOneDryFace", "HQ", 1, "H,Q\n0,0\n5,-100\n", {2.0f, 0.0f}, 0.0, 1, {-40.0f, 0.0f}},
      {"HqByDepthWithOneDryFace", "HQ", 3, "H,Q\n5,-100\n0,0\n", {0.0f, 2.0f}, 0.0, 1, {0.0f, -40.0f}},
      // Two wet faces at one level: shared 30 : 70 by width, 30 : 70 * 8 by width and depth^1.5.
      {"HqSharedByWidth", "HQ", 1, "H,Q\n0,0\n5,-100\n", {4.0f, 4.0f}, 0.0, 1, {-24.0f, -56.0f}},
      {"HqAllDryGivesNoFlow", "QH", 3, "H,Q\n-5,-50\n5,-100\n", {0.0f, 0.0f}, 0.0, 1, {0.0f, 0.0f}},
      // A rating written as positive outflow would pump water in ever faster as the level rises.
      {"HqInflowRisingWithTheLevelIsRefused",
       "HQ",
       1,
       "H,Q\n0,0\n1,5\n2,12.5\n",
       {1.0f, 1.0f},
       0.0,
       1,
       {},
       "HOURS",
       0,
       "Q rises with H in boundary data file {file} of the HQ boundary, to 5.000000 m3/s into the model at H = "
       "1.000000 m: flows into the model are positive, so this rating would fill the model without bound; a "
       "rating curve gives the outflow: write its Q negative, falling as H rises (-5.000000 at H = 1.000000)"},
      // An inflow that falls as the level rises (a pump's curve) settles: it is taken.
      {"HqInflowFallingWithTheLevelIsTaken", "HQ", 1, "H,Q\n0,10\n5,0\n", {1.0f, 1.0f}, 0.0, 1, {3.0f * 0.8f, 7.0f * 0.8f}},
      // Level along the chainage: WL_A 1 at the start, WL_B 2 at the end.
      {"WlsAlongTheChainage", "WLS", 1, "TIME,WL_A,WL_B\n0,1,2\n", {1.0f, 1.0f}, 0.0, 1, {1.15f, 1.65f}},
      // File times in minutes: 60 and 120 are one and two hours.
      {"MinutesTimeUnits",
       "WL",
       1,
       "TIME,WL\n60,1\n120,3\n",
       {1.0f, 1.0f},
       1.5 * 3600.0,
       1,
       {2.0f, 2.0f},
       "MINUTES"},
      {"DaysTimeUnits",
       "OBC",
       1,
       "TIME,WL,U,V\n0,0,0,0\n1,24,2,4\n",
       {1.0f, 1.0f},
       6.0 * 3600.0,
       3,
       {1.0f, 1.0f},
       "DAYS"},
      // Dates in the time column, long and short forms, relative to the run's reference time.
      {"DatesInCsvTimes",
       "WL",
       1,
       "TIME,WL\n01/01/2020 00:00:00,1\n01/01/2020 02:00,3\n",
       {1.0f, 1.0f},
       1800.0,
       1,
       {1.5f, 1.5f},
       "ISOTIME",
       1},
      // A WL boundary leaves the velocities unset.
      {"WlLeavesVelocitiesNaN", "WL", 1, "TIME,WL\n0,1\n", {1.0f, 1.0f}, 0.0, 2, {NAN, NAN}},
      {"UnknownTypeIsRefused",
       "WLNR",
       1,
       "TIME,WL\n0,1\n",
       {1.0f, 1.0f},
       0.0,
       1,
       {},
       "HOURS",
       0,
       "Unrecognised boundary condition type"},
      {"NetcdfReaderNamesTheFailedOpen",
       "OBC_CURT",
       1,
       "",
       {1.0f, 1.0f},
       0.0,
       1,
       {},
       "HOURS",
       0,
       "Error invoking nf90_open. Netcdf status value is -51. NetCDF: Unknown file format. File: {file}."},
      {"DecreasingTimesAreRefused",
       "Q",
       1,
       "TIME,Q\n1,0\n0,1\n",
       {1.0f, 1.0f},
       0.0,
       1,
       {},
       "HOURS",
       0,
       "TIME column must be monotonically increasing in file {file} (row 2 is less than row 1)"},
      {"QSubtypeFiveIsRefused",
       "Q",
       5,
       "TIME,Q\n0,1\n",
       {1.0f, 1.0f},
       0.0,
       1,
       {},
       "HOURS",
       0,
       "Unexpected subtype for Q bc"},
  };
  return c;
}

void PrintTo(const bc_case& c, std::ostream* os) { *os << c.name; }

class BoundaryTable : public BcTest, public ::testing::WithParamInterface<bc_case> {};

TEST_P(BoundaryTable, GivesTheCurrentValuesOfItsCase) {
  const bc_case& k = GetParam();
  fvglobal_mod::tform = k.tform;
  if (k.tform == 1) fvglobal_mod::tzero = jan2020;
  channel ch({0.0, 10.0}, {0.0, 30.0, 100.0}, 1, 3);
  for (size_t j = 0; j < k.depth.size(); ++j)
    ch.set_column(ch.cell_at(0, static_cast<int32_t>(j)), k.depth[j], 0.0f);
  auto b = block(k.type, "west", write("bc.csv", k.csv), k.subtype);
  b.bc_time_units = k.units;
  construct(ch, {b});
  if (*k.error != '\0') {
    EXPECT_TRUE(fverror_mod::errstat.load());
    std::string want = k.error;
    if (const size_t at = want.find("{file}"); at != std::string::npos) want.replace(at, 6, dir.file("bc.csv"));
    EXPECT_EQ(err(), want);
    return;
  }
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  fvglobal_mod::t = k.t;
  bool changed = false;
  fvbc_mod::fvbc_update(bc, ch.cell, ch.node, changed);
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  const auto& x = bc(1).dat2d(1).x;
  ASSERT_EQ(x.extent(2), static_cast<int64_t>(k.expect.size()));
  for (size_t j = 0; j < k.expect.size(); ++j) {
    const float got = x(k.row, static_cast<int64_t>(j + 1));
    if (std::isnan(k.expect[j])) {
      EXPECT_TRUE(std::isnan(got)) << "column " << j + 1 << " holds " << got;
    } else {
      EXPECT_REL(got, k.expect[j], 2e-6) << "column " << j + 1;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundaryTable, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
