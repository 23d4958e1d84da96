// The CSV boundary-data reader: default column names, renaming by BC HEADER, scale and offset,
// imperial conversion, missing columns, and the data items of each family.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bc/tests/bc_fixture.hpp"

namespace {

using bctest::BcTest;
using bctest::channel;

// Checks how CSV boundary data turns into header names, stored values and set-up warnings. The
// first test asks for the default names directly; the others write small CSV files, describe them
// in blocks, build the boundaries on a one-cell channel with construct, and then read the stored
// arrays, the warning count or stderr. The simulated scalars and the unit system are global state,
// so each test sets what it needs before construct. Results are read as x(item, record), both
// counted from 1.
class CsvReader : public BcTest {};

TEST_F(CsvReader, DefaultColumnNamesFollowTheSimulatedScalars) {
  // Salinity, temperature, one sediment and two tracers, so each kind of scalar shows up in the
  // lists, and the two tracers show the numbering.
  set_scalars(true, true, 1, 2);
  using names = std::vector<std::string>;
  EXPECT_EQ(fvbc_mod::default_csv_header(101),
            (names{"TIME", "Q", "SAL", "TEMP", "SED_1", "TRACE_1", "TRACE_2"}));
  // A type with two ends repeats each quantity as an _A and _B pair, so the pairs stay adjacent
  // instead of forming two blocks.
  EXPECT_EQ(fvbc_mod::default_csv_header(103),
            (names{"TIME", "WL_A", "WL_B", "SAL_A", "SAL_B", "TEMP_A", "TEMP_B", "SED_1_A", "SED_1_B",
                   "TRACE_1_A", "TRACE_1_B", "TRACE_2_A", "TRACE_2_B"}));
  EXPECT_EQ(fvbc_mod::default_csv_header(702),
            (names{"TIME", "X", "Y", "FLUX_SAL", "FLUX_HEAT", "FLUX_SED_1", "FLUX_TRACE_1", "FLUX_TRACE_2"}));
  EXPECT_EQ(fvbc_mod::default_csv_header(353), (names{"TIME", "FLUX_SED_1"}));
  // This type is a relation between level and flow, so its first column is H and there is no TIME.
  EXPECT_EQ(fvbc_mod::default_csv_header(113), (names{"H", "Q"}));
  EXPECT_EQ(fvbc_mod::default_csv_header(704), (names{"TIME", "X", "Y", "FORCEX", "FORCEY"}));
  EXPECT_EQ(fvbc_mod::default_csv_header(705), (names{"TIME", "X", "Y", "TKE_RATE"}));
  EXPECT_EQ(fvbc_mod::default_csv_header(601).front(), "DEPTH");
  EXPECT_EQ(fvbc_mod::default_csv_header(401).size(), 13u);
}

TEST_F(CsvReader, HeaderEntriesRenameColumnsByPositionAndScaleComesBeforeOffset) {
  set_scalars(true, false, 0, 0);
  // The last argument counts the state variables: depth, two momentum components and salinity. It
  // has to agree with set_scalars above.
  channel ch({0.0, 10.0}, {0.0, 10.0}, 1, 4);
  auto b = block("Q", "WEST", write("q.csv", "Hours,salt,Q\n0,10,3\n"));
  b.bc_header[0] = "  Hours";
  b.bc_header[2] = "salt";  // only the third column is renamed; "Q" keeps its default
  // Scale and offset count data columns without TIME, so index 0 is Q, whereas bc_header[0] is the
  // time column.
  b.bc_scale[0] = 2.0f;
  b.bc_offset[0] = 1.0f;
  construct(ch, {b});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  EXPECT_EQ(bc(1).header(1), "Hours");
  EXPECT_EQ(bc(1).header(2), "Q");
  // The file holds salt before Q, yet Q is stored as item 1 and salt as item 2: columns are found
  // by name, not by place in the file.
  EXPECT_EQ(bc(1).header(3), "salt");
  // Adding the offset first would give (3 + 1) * 2 = 8.
  EXPECT_FLOAT_EQ(bc(1).dat2d(2).x(1, 1), 7.0f);  // 3 * 2 + 1
  EXPECT_FLOAT_EQ(bc(1).dat2d(2).x(2, 1), 10.0f);
}

TEST_F(CsvReader, AMissingScalarColumnTakesItsDefaultOrNaN) {
  set_scalars(true, true, 0, 0);
  channel ch({0.0, 10.0}, {0.0, 10.0}, 1, 5);
  auto b = block("Q", "WEST", write("q.csv", "TIME,Q\n0,3\n"));
  b.bc_default[1] = 35.0f;  // SAL
  // Only the increase of the running warning count is compared, so earlier warnings don't matter.
  const int32_t w0 = fverror_mod::nwarn.load();
  construct(ch, {b});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  // The reader's warning for each absent column, and for TEMP, which has no default, what the
  // boundary then does with it.
  EXPECT_EQ(fverror_mod::nwarn.load() - w0, 3);
  EXPECT_FLOAT_EQ(bc(1).dat2d(2).x(2, 1), 35.0f);
  EXPECT_TRUE(std::isnan(bc(1).dat2d(2).x(3, 1)));
}

TEST_F(CsvReader, ImperialInputConvertsFlowsAndLevelsOnly) {
  channel ch({0.0, 10.0}, {0.0, 10.0}, 1, 3);
  fvglobal_mod::is_imperial = true;
  construct(ch, {block("Q", "WEST", write("q.csv", "TIME,Q\n0,1\n")),
                 block("OBC", "EAST", write("o.csv", "TIME,WL,U,V\n0,1,1,1\n")),
                 block("HQ", "WEST", write("h.csv", "H,Q\n1,1\n"))});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  // An exact comparison. The cube of 0.3048 is about 1e-9 smaller than this constant, which can
  // round to a different float, so keep the literal.
  EXPECT_EQ(bc(1).dat2d(2).x(1, 1), static_cast<float>(0.028316847641901045));
  EXPECT_EQ(bc(2).dat2d(2).x(1, 1), 0.3048f);
  EXPECT_EQ(bc(2).dat2d(2).x(2, 1), 1.0f);  // velocities as read
  // In a level-flow table the first column is data too, so H and Q each get their own factor.
  EXPECT_EQ(bc(3).dat2d(2).x(1, 1), 0.3048f);
  EXPECT_EQ(bc(3).dat2d(2).x(2, 1), static_cast<float>(0.028316847641901045));
}

TEST_F(CsvReader, TheCycloneTrackIsUsedAsReadAndTheAtmosphericSeriesKeepTheirInterval) {
  channel ch({0.0, 10.0}, {0.0, 10.0}, 1, 3);
  auto cyc = block("CYC_HOLLAND", "",
                   write("c.csv",
                         "TIME,X,Y,P0,PA,RMAX,B,RHOA,KM,THETMAX,DELTAFM,WBGX,WBGY\n"
                         "0,1,2,950,1010,30000,1.5,0,0,90,0.5,0,0\n"));
  // Index 2 is P0, the third column after TIME; if the scale were applied, the 950 expected below
  // would be 1900.
  cyc.bc_scale[2] = 2.0f;
  auto w = block("W10", "", write("w.csv", "TIME,W10_X,W10_Y\n0,3,4\n"));
  w.bc_update_dt = 600.0f;
  construct(ch, {cyc, w});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  EXPECT_FLOAT_EQ(bc(1).dat2d(1).x(3, 1), 950.0f);
  EXPECT_EQ(bc(1).dat1d(1).x.size(), 14);
  // The 600 s was set without bc_update_dt_given, and the boundary ends with an interval of 0.
  EXPECT_EQ(bc(2).update_dt, 0.0);
  EXPECT_EQ(bc(2).dat1d(1).x.size(), 2);
}

TEST_F(CsvReader, AReadOnlyTypeWithoutAnyConsumerWarnsAtSetUp) {
  set_scalars(true, false, 0, 0);
  channel ch({0.0, 10.0}, {0.0, 10.0}, 1, 4);
  // The square encloses the channel's only cell, and its ID matches the label of the CP_POLY
  // block.
  const std::string poly = write("p.csv", "X,Y,ID\n0,0,a\n10,0,a\n10,10,a\n0,10,a\n");
  auto cp = block("CP_POLY", "a", write("cp.csv", "DEPTH,SAL\n0,1\n"));
  cp.polygon_file = poly;
  const int32_t w0 = fverror_mod::nwarn.load();
  construct(ch, {cp, block("HQ", "WEST", write("h.csv", "H,Q\n0,0\n"), 2),
                 block("HQ", "EAST", write("h.csv", "H,Q\n0,0\n"), 3)});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  EXPECT_EQ(fverror_mod::nwarn.load() - w0, 2);  // CP_POLY and HQ subtype 2; subtype 3 acts
}

}  // namespace

TEST_F(CsvReader, ABlocksOwnIntervalThatItsTypeDoesNotUseWarnsAtSetUp) {
  channel ch({0.0, 10.0}, {0.0, 10.0}, 1, 3);
  // Sets the flag along with the value, marking the interval as the block's own; by_default leaves
  // the flag unset and expects no warning.
  const auto own = [](fvctrl_type::boundary b, float dt) {
    b.bc_update_dt = dt;
    b.bc_update_dt_given = true;
    return b;
  };
  auto by_default = block("W10", "", write("w.csv", "TIME,W10_X,W10_Y\n0,3,4\n"));
  by_default.bc_update_dt = 600.0f;  // the run's BC DEFAULT UPDATE DT, meant for the boundaries that take one
  struct row {
    fvctrl_type::boundary blk;
    std::string warning;  // empty: none
  };
  const row rows[] = {
      {own(block("PRECIP", "", write("p.csv", "TIME,PRECIP,PRECIP_TEMP\n0,1,20\n")), 600.0f),
       "WARNING: BC UPDATE DT has no effect on boundary condition (bc_id=1) of type PRECIP: it is refreshed "
       "every step, and the atmosphere takes it every 900.0000 s (ATMOS UPDATE DT)\n"},
      {own(block("RS", "WEST"), 600.0f),
       "WARNING: BC UPDATE DT has no effect on boundary condition (bc_id=1) of type RS: it holds no time series\n"},
      {own(block("Q", "WEST", write("q.csv", "TIME,Q\n0,1\n")), 600.0f), ""},  // refreshed every 600 s
      {own(block("W10", "", write("w.csv", "TIME,W10_X,W10_Y\n0,3,4\n")), 0.0f), ""},  // every step, as asked
      {by_default, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.blk.type);
    // Starts each row without the previous boundary, which is why every message names bc_id=1.
    reset();
    testing::internal::CaptureStderr();
    construct(ch, {r.blk});
    // Ends the capture before the assertion, which may return early; a capture left open would
    // make the next CaptureStderr fail.
    const std::string shown = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(fverror_mod::errstat.load()) << err();
    if (r.warning.empty()) {
      // Looks for the command name alone, so unrelated warnings are allowed but no wording of this
      // one is.
      EXPECT_EQ(shown.find("BC UPDATE DT"), std::string::npos) << shown;
    } else {
      EXPECT_NE(shown.find(r.warning), std::string::npos) << shown;
    }
  }
}
