// Output construction: objects per block, their sizes and settings, the generated mass names,
// the construction log and the refusals.
#include <gtest/gtest.h>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "output/fvout_mod.hpp"
#include "output/tests/output_fixture.hpp"

namespace {

// Checks what output construction makes of a list of request blocks. Each test sets blocks and run
// settings, calls construct and then inspects the resulting outputs array, the error state or the
// captured log. The settings are largely globals and the error state persists between calls, so a
// test that constructs more than once resets the errors in between.
class Construction : public outtest::OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    make_cell({2, 1});
  }
  // The log goes to standard output, so it is captured around the call. Text printed by a failing
  // construction is captured as well and shows up only if the test prints the returned string.
  std::string construct_logged() {
    testing::internal::CaptureStdout();
    construct();
    return testing::internal::GetCapturedStdout();
  }
};

// No set_blocks call here: a missing list leaves the array unallocated, unlike the empty list of
// the next test, which allocates it with extent 0. Code that loops over the outputs has to tell
// the two apart.
TEST_F(Construction, NoOutputListMeansNoObjectsAndNoLog) {
  EXPECT_EQ(construct_logged(), "");
  EXPECT_FALSE(outputs.allocated());
  EXPECT_FALSE(fverror_mod::errstat);
}

TEST_F(Construction, AnEmptyOutputListGivesAnEmptyObjectList) {
  set_blocks({});
  EXPECT_EQ(construct_logged(),
            "Allocating output object memory:\nMemory allocation OK.\n\nProcessing output requests:\n\n");
  ASSERT_TRUE(outputs.allocated());
  EXPECT_EQ(outputs.extent(), 0);
}

// Gives the settings values that are easy to recognise, then follows them into the object's own
// fields. The second block shows that a request can be logged as processed and still make no
// object.
TEST_F(Construction, ANetcdfBlockGetsItsRowsSettingsAndSchedule) {
  auto b = block(fvout_type::NETCDF, {"TURBZ", "H"}, "out/run.nc");
  b.output_compression = true;
  b.vertical_averaging = 2;
  b.vertical_averaging_limits = {0.5f, 1.5f};
  b.imperial_units = true;
  b.output_interval = 600.0f;
  b.start_output = 60.0;
  set_blocks({b, block(fvout_type::NOHEADER, {"H"}, "x")});
  const std::string log = construct_logged();
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_NE(log.find("Processing request 1 is...\nOK.\nProcessing request 2 is...\nOK.\n\n"), std::string::npos)
      << log;
  ASSERT_EQ(outputs.extent(), 1);  // a block without a type makes no object
  const auto& o = outputs(1);
  EXPECT_EQ(o.type, fvout_type::NETCDF);
  EXPECT_EQ(o.file, "out/run.nc");
  EXPECT_EQ(o.unit, 0);
  // TURBZ stands for 8 parameters and H for one, in the order requested, which puts H at 9.
  ASSERT_EQ(o.nparam, 9);
  EXPECT_EQ(o.params(1).name, "TURBZ_TKE");
  EXPECT_EQ(o.params(9).name, "H");
  EXPECT_TRUE(o.params(1).depth_average);  // layered model, averaging method 2
  EXPECT_TRUE(o.compress && o.imperial);
  EXPECT_EQ(o.vert_method, 2);
  // The limits are indexed from zero, so this is the second one, 1.5, whereas params and outputs
  // count from 1.
  EXPECT_EQ(o.vert_lim[1], 1.5f);
  ASSERT_TRUE(o.nc.has_value());
  EXPECT_EQ(o.nc->ngroup, 1);
  EXPECT_EQ(o.nc->varid.extent(1), 9);
  // The first output is due at the start time, 60 s, not one interval later at 660 s.
  EXPECT_EQ(o.t_next, 60.0);
  EXPECT_EQ(o.dt_out, 600.0);
  EXPECT_EQ(o.record, 1);
  EXPECT_FALSE(o.stats.allocated());
}

// The requested H and V must not appear among the names; the list follows from the transported
// quantities alone.
TEST_F(Construction, AMassBlockNamesEveryTransportedQuantityWhateverItRequests) {
  // Salinity, no temperature, two sediment fractions, one tracer.
  using namespace fvglobal_mod;
  // Salinity sits at index 4, the two fractions at 5 and 6 and the tracer at 7, which makes nu 7;
  // jtemp 0 means no temperature. The counts in ctrl below have to agree with these globals.
  nu = 7, jsal = 4, jtemp = 0, nsed = 2, jsed1 = 5, ntrace = 1, jtra1 = 7;
  incl_sal = {true, false};
  ctrl.nsed = 2;
  ctrl.ntrace = 1;
  // Called again after the layout changes, since the cell record from SetUp was made under the
  // earlier one.
  make_cell();
  set_blocks({block(fvout_type::MASS, {"H", "V"}, "run_MASS.csv")});
  construct();
  ASSERT_FALSE(fverror_mod::errstat) << err();
  // Bed masses follow the tracers instead of standing beside their fractions. The count is 1
  // volume, 1 salt, 2 sediment, 1 tracer and 2 bed masses, 7 in all.
  const char* want[] = {"VOLUME", "SALT_MASS", "SED_1_MASS", "SED_2_MASS", "TRACE_1_MASS", "SED_1_BED_MASS",
                        "SED_2_BED_MASS"};
  const auto& o = outputs(1);
  ASSERT_EQ(o.nparam, 7);
  for (int32_t i = 1; i <= 7; ++i) EXPECT_EQ(o.params(i).name, want[i - 1]);
}

// One block with three names gives three objects, each with its own file made from the block's
// name, the parameter and ".dat". The vector V stays a single parameter marked as a vector.
TEST_F(Construction, DatBlocksMakeOneDatasetPerNameAndRefuseGroups) {
  auto b = block(fvout_type::DAT, {"H", "V", "D"}, "out/run_s");
  set_blocks({b});
  construct();
  ASSERT_FALSE(fverror_mod::errstat) << err();
  ASSERT_EQ(outputs.extent(), 3);
  const char* files[] = {"out/run_s_H.dat", "out/run_s_V.dat", "out/run_s_D.dat"};
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(outputs(i).params.extent(), 1);
    EXPECT_EQ(outputs(i).file, files[i - 1]);
  }
  EXPECT_TRUE(outputs(2).params(1).is_vector);
  // Without the reset the second construction would start with whatever error state the first part
  // left.
  fverror_mod::reset_for_tests();
  set_blocks({block(fvout_type::DAT, {"H", "WQ_ALL"}, "run")});
  construct();
  EXPECT_EQ(err(), "DAT file output does not support WQ_ALL");
}

// Runs the same block with plot control on and then off; the difference is the plot objects, which
// leaves just the main one at the end.
TEST_F(Construction, FluxObjectsAreCountedWithTheirPlotObjects) {
  outtest::layout_with_scalars();  // salinity, temperature, one fraction, one tracer
  make_cell();
  set_blocks({block(fvout_type::FLUX, {}, "run_FLUX.csv")});
  ctrl.disable_vpc_output = false;
  construct();
  // The main object and one plot object per flux: flow, salt, heat, 2 per fraction, the tracer.
  ASSERT_EQ(outputs.extent(), 1 + 1 + 1 + 1 + 2 + 1);
  // Of the nu variables the first 3 are replaced by one flow, and each fraction adds a second
  // flux: nu - 3 + 1 + nsed. With 4 scalars nu is 7, so 7 + 1 - 2 = 6, matching the 6 plot objects
  // counted above.
  EXPECT_EQ(outputs(1).params.extent(), fvglobal_mod::nu + fvglobal_mod::nsed - 2);
  EXPECT_EQ(outputs(2).params.extent(), 1);
  // wrtvpc depends on this extra list when it subtracts one to get the number of nodestrings.
  ASSERT_EQ(outputs(1).lists.extent(), 1);  // no nodestrings: only the list of their names
  EXPECT_EQ(outputs(1).lists(1).ids.extent(), 0);
  fverror_mod::reset_for_tests();
  ctrl.disable_vpc_output = true;
  construct();
  EXPECT_EQ(outputs.extent(), 1);
}

// Each case pairs one faulty request with the exact message expected, so a change of wording in
// the construction code has to be repeated here, including the spelling.
TEST_F(Construction, RequestsThatCannotBeWrittenAreRefused) {
  struct refusal {
    const char* what;
    fvctrl_type::output req;
    const char* message;
  };
  // MAX comes first and is accepted, so the message has to name the second statistic.
  auto with_stats = block(fvout_type::NETCDF, {"H"}, "run.nc");
  with_stats.output_statistics[0] = "MAX";
  with_stats.output_statistics[1] = "AVERAGE";
  auto with_suffix = block(fvout_type::NETCDF, {"H"}, "run_x.nc");
  with_suffix.suffix = "../x";
  const refusal cases[] = {
      {"a flux quantity in a map output", block(fvout_type::NETCDF, {"H", "FLOW"}, "run.nc"),
       "Output parameter 'FLOW' cannot be written to a NETCDF output (output request 1)"},
      {"an unknown statistic", with_stats, "Unknown output statistic type, AVERAGE encountered in output request 1"},
      {"a suffix leaving the folder", with_suffix,
       "Suffix '../x' of output request 1 may not contain \"/\" or \"..\""},
      {"an unknown parameter", block(fvout_type::NETCDFV, {"HH"}, "run.nc"),
       "Unknown ouput parameter type 'HH' encountered in output request 1"},
      {"a parameter group in a dataset", block(fvout_type::DAT, {"TURBZ"}, "run"),
       "Output parameter 'TURBZ' stands for 8 parameters, which a Quarn DAT dataset cannot hold; name them one "
       "by one."},
      {"a per-conserved-variable quantity in XMDF", block(fvout_type::XMDF, {"H", "SOURCE_ALL_3D"}, "run.xmdf"),
       "Output parameter 'SOURCE_ALL_3D' is not supported by the XMDF format."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The error flag would otherwise carry over from the previous case and let the next one pass
    // without a refusal of its own.
    fverror_mod::reset_for_tests();
    set_blocks({c.req});
    construct();
    ASSERT_TRUE(fverror_mod::errstat);
    EXPECT_EQ(err(), c.message);
    EXPECT_TRUE(outputs.allocated());  // the objects made so far stay for the teardown
  }
}

TEST_F(Construction, AMissingOutputFolderIsReported) {
  ctrl.output_dir = "no/such/folder";
  set_blocks({block(fvout_type::NETCDF, {"H"}, "no/such/folder/run.nc")});
  // With folder creation off a missing folder is an error instead of being made. The flag is
  // global, so it is put back right after the call, ahead of the ASSERT, which would leave the
  // test early on failure.
  fvlog_mod::makedir = false;
  construct();
  fvlog_mod::makedir = true;
  ASSERT_TRUE(fverror_mod::errstat);
  EXPECT_EQ(err(), "Could not find directory: " + dir.path() + "/no/such/folder");
  // The folder check comes before the objects are allocated, in contrast to the refusals above,
  // where the array already exists.
  EXPECT_FALSE(outputs.allocated());
}

}  // namespace
