// OUTPUT blocks on real control files: the output records (compared as whole record dumps), file
// names with their endings, curtain numbers and suffixes, imperial averaging limits, the line
// errors, and the refusal of lists longer than the record holds.
#include "control/tests/block_fixture.hpp"

namespace {

using ctrltest::at;
using ctrltest::BlockFile;
using ctrltest::dump_of;
using ctrltest::expected;
using ctrltest::times;

// Reads five blocks in one file, builds by hand the records they should give, and compares the two
// as text. The first block sets nearly every option; the other four each cover a narrower case,
// such as a points file, a curtain id, GIS files or a quoted parameter name.
TEST_F(BlockFile, OutputBlocksFillTheirRecords) {
  ASSERT_TRUE(read(times +
                   "Output == netcdf\n"
                   "  Output Parameters == h, v, d\n"
                   "  Output Interval == 3600\n"
                   "  Start Output == 1\n"
                   "  Final Output == 2.5\n"
                   "  Suffix == a\n"
                   "  Output Statistics == max,,min\n"
                   "  Output Statistics DT == 60\n"
                   "  Vertical Averaging == depth-range, 0, 10\n"
                   "  Exact Timestep == 1\n"
                   "  Output Compression == 0\n"
                   "  Output Units == imperial\n"
                   "End Output\n"
                   "Output == points\n  Output Points File == pts.csv\nEnd Output\n"
                   "Output == curtain\n  Output Curtain File == curt.csv, 2\nEnd Output\n"
                   "Output == 'NET CDF'\n  Read GIS PO == po1.shp\n  Read GIS PO == po2.shp\nEnd Output\n"
                   "Output == mass\n  Output Parameters == 'WQ A', H\nEnd Output\n"))
      << log;
  // Only the fields that the blocks change are set below. Everything else must equal what
  // expected() supplies, so a field the reader touches by mistake also shows up as a difference in
  // the dumps.
  fvctrl_type::fvctrl w = expected({.noutput = 5});
  auto& n = w.output(1);
  n.type = 7;
  // The suffix goes between the base name and the extension: run, then _a, then .nc.
  n.file = "run_a.nc";
  n.suffix = "a";
  n.nparam = 3;
  n.output_parameters[0] = "H";
  n.output_parameters[1] = "V";
  n.output_parameters[2] = "D";
  // The interval is given in seconds and kept as it is, unlike the start and final times below,
  // which are read in the file's time format.
  n.output_interval = 3600.0f;
  // Times are entered in hours and held in seconds: 1 becomes 3600 and 2.5 becomes 9000.
  n.start_output = 3600.0;
  n.final_output = 9000.0;
  // "max,,min" has an empty middle item. It is skipped and leaves no gap, so MIN lands at index 1.
  n.output_statistics[0] = "MAX";
  n.output_statistics[1] = "MIN";
  n.output_statistics_dt = 60.0f;
  n.vertical_averaging = 1;
  n.vertical_averaging_limits = {0.0f, 10.0f};
  n.exact_timestep = true;
  // Switched off explicitly with 0, because a netcdf output is otherwise compressed, as the fourth
  // record shows.
  n.output_compression = false;
  n.imperial_units = true;
  w.output(2).type = 5;
  w.output(2).file = "run_POINTS.csv";
  w.output(2).output_points_files[0] = "pts.csv";
  auto& curt = w.output(3);
  curt.type = 12;
  curt.file = "run_CURT1.nc";
  curt.output_compression = true;
  // The curtain line carries two values, the file and the id within it. That id, 2, is separate
  // from the number in the output name, which counts curtain blocks and is 1 here.
  curt.output_curtain_file = "curt.csv";
  curt.curtain_id = 2;
  auto& gis = w.output(4);
  // 'NET CDF' is accepted as netcdf: the blank inside the quotes does not matter for the type
  // word.
  gis.type = 7;
  gis.file = "run.nc";
  gis.output_compression = true;
  // Repeated Read GIS PO lines append to the same list that Output Points File fills, in the order
  // of the file.
  gis.output_points_files[0] = "po1.shp";
  gis.output_points_files[1] = "po2.shp";
  auto& mass = w.output(5);
  mass.type = 6;
  mass.file = "run_MASS.csv";
  mass.nparam = 2;
  // Quotes keep the blank inside a parameter name, so 'WQ A' stays one item and is not squeezed as
  // the type word is.
  mass.output_parameters[0] = "WQ A";
  mass.output_parameters[1] = "H";
  EXPECT_EQ(dump_of(c, "output("), dump_of(w, "output("));
  // Set for the whole run by the points block; the loop over the types below shows that flux sets
  // it too.
  EXPECT_TRUE(c.vpc_output);

  // The log echoes values as understood, not as typed: max,,min is logged as MAX,MIN, and the
  // start time is shown again in hours. The columns of blanks are part of the text looked for.
  for (const char* line :
       {"OUTPUT == NETCDF", "  OUTPUT PARAMETERS ==  H, V, D,", "  OUTPUT INTERVAL ==    3600.000",
        "  START OUTPUT ==        1.000000", "  FINAL OUTPUT ==        2.500000", "  SUFFIX == a",
        "  OUTPUT STATISTICS == MAX,MIN", "  VERTICAL AVERAGING == DEPTH-RANGE   0.000000     to    10.00000",
        "  EXACT TIMESTEP == .TRUE.", "  COMPRESSION == .FALSE.", "  OUTPUT UNIT == IMPERIAL", "END OUTPUT",
        "  OUTPUT CURTAIN FILE == curt.csv, 2", "OUTPUT == NETCDF", "  OUTPUT POINTS FILE == po2.shp"}) {
    EXPECT_TRUE(logged(line)) << line;
  }
}

// Checks the type number and default file name for every type word in the table, then how curtain
// numbers and suffixes combine. Two words may share a type, as profile and profiles do, and two
// types may share a name: netcdf and netcdfv both give run.nc.
TEST_F(BlockFile, OutputFileNamesFollowTheTypeCurtainNumberAndSuffix) {
  const std::pair<std::string, std::pair<int, std::string>> cases[] = {
      {"dat", {1, "run"}},
      {"datv", {2, "run"}},
      {"flux", {4, "run_FLUX.csv"}},
      {"points", {5, "run_POINTS.csv"}},
      {"mass", {6, "run_MASS.csv"}},
      {"netcdf", {7, "run.nc"}},
      {"netcdfv", {8, "run.nc"}},
      {"transport", {9, "run_trans.nc"}},
      {"structflux", {10, "run_STRUCTFLUX.csv"}},
      {"profiles", {11, "run_PROFILES.nc"}},
      {"profile", {11, "run_PROFILES.nc"}},
      {"curtain", {12, "run_CURT1.nc"}},
      {"xmdf", {13, "run.xmdf"}},
      {"structcheck", {14, "run_STRUCTCHECK.csv"}},
      {"vtk", {15, "run"}},
      {"vtkb", {16, "run"}},
  };
  for (const auto& [word, want] : cases) {
    // The framework runs SetUp once per test, so each further read in the same body calls it again
    // to begin from a new state.
    SetUp();
    ASSERT_TRUE(read(times + "Output == " + word + "\nEnd Output\n")) << word << "\n" << log;
    EXPECT_EQ(c.output(1).type, want.first) << word;
    EXPECT_EQ(c.output(1).file, want.second) << word;
    // Compression is on by default for types 7 to 12 except 10, whose file is a csv. Type 13, the
    // xmdf output, is outside the range and starts uncompressed.
    const bool compressed = want.first >= 7 && want.first <= 12 && want.first != 10;
    EXPECT_EQ(c.output(1).output_compression, compressed) << word;
    EXPECT_EQ(c.vpc_output, want.first == 4 || want.first == 5) << word;
  }

  // Curtains are numbered over the whole file; each suffix goes before the extension.
  SetUp();
  ASSERT_TRUE(read(times + "Output == curtain\nEnd Output\n"
                           "Output == netcdf\n  Suffix == a\n  Suffix == b\nEnd Output\n"
                           "Output == curtain\n  Suffix == s\nEnd Output\n"
                           "Output == Curtain\nEnd Output\n"
                           "Output == transport\n  Suffix == t\nEnd Output\n"
                           "Output == points\n  Suffix == a\nEnd Output\n",
                   "model.v2.fvc"))
      << log;
  // Only the last extension is removed from the control file's name: model.v2.fvc leaves model.v2.
  EXPECT_EQ(c.output(1).file, "model.v2_CURT1.nc");
  // Suffixes add up in the file name, but the suffix field keeps just the last one read.
  EXPECT_EQ(c.output(2).file, "model.v2_a_b.nc");
  EXPECT_EQ(c.output(2).suffix, "b");
  // The number counts curtains, not outputs: this is the third block but the second curtain, hence
  // CURT2. The suffix follows the number.
  EXPECT_EQ(c.output(3).file, "model.v2_CURT2_s.nc");
  EXPECT_EQ(c.output(4).file, "model.v2_CURT3.nc");
  EXPECT_EQ(c.output(5).file, "model.v2_trans_t.nc");
  EXPECT_EQ(c.output(6).file, "model.v2_POINTS_a.csv");
}

// A file name is settled with the folder known at its own block, so an Output Dir line affects the
// blocks after it and not those before.
TEST_F(BlockFile, OutputFileNamesLieInTheOutputFolderOfTheirLine) {
  ASSERT_TRUE(read(times + "Output == netcdf\nEnd Output\n"
                           "Output Dir == results\n"
                           "Output == curtain\nEnd Output\n"))
      << log;
  EXPECT_EQ(c.output(1).file, "run.nc");  // the folder comes later in the file
  EXPECT_EQ(c.output(2).file, "results/run_CURT1.nc");
}

// Of the three averaging forms, just the explicit depth range holds lengths typed by the user and
// is converted from feet. Sigma limits are fractions, and the upper limit of depth-all is a fixed
// large number.
TEST_F(BlockFile, ImperialAveragingLimitsInLengthsAreConverted) {
  ASSERT_TRUE(read(times + "Units == imperial\n"
                           "Output == netcdf\n  Vertical Averaging == DEPTH-RANGE, 0, 10\nEnd Output\n"
                           "Output == netcdf\n  Vertical Averaging == sigma-range, 0, 1\nEnd Output\n"
                           "Output == netcdf\n  Vertical Averaging == depth-all\nEnd Output\n"))
      << log;
  EXPECT_EQ(c.output(1).vertical_averaging_limits[0], 0.0f);
  // The product is formed in double from the single-precision foot and then rounded to float,
  // about 3.048 for 10 feet. The comparison is exact, so the order of rounding matters.
  EXPECT_EQ(c.output(1).vertical_averaging_limits[1],
            static_cast<float>(10.0 * static_cast<double>(0.3048f)));
  EXPECT_TRUE(logged("  Vertical averaging in metric units =     0.000000    3.048000")) << log;
  EXPECT_EQ(c.output(2).vertical_averaging, 4);
  EXPECT_EQ(c.output(2).vertical_averaging_limits[1], 1.0f);
  // depth-all shares type 1 with depth-range; the limits tell them apart, here up to 99999.
  EXPECT_EQ(c.output(3).vertical_averaging, 1);
  EXPECT_EQ(c.output(3).vertical_averaging_limits[1], 99999.0f);
  // One conversion message for three blocks confirms that the other two were left alone.
  EXPECT_EQ(log_lines("  Vertical averaging in metric units").size(), 1u);
  EXPECT_TRUE(c.output(1).imperial_units);  // the run's units are the outputs' default
}

TEST_F(BlockFile, BadOutputLinesAreReportedWithTheirMessages) {
  const std::string mixed =
      "Multiple or mixed csv/GIS files not supported in the same output block. Error on line";
  std::string eleven_gis;
  for (int i = 1; i <= 11; ++i) eleven_gis += " Read GIS PO == po" + std::to_string(i) + ".shp\n";
  expect_reports({
      {"Output ==\nEnd Output\n",
       {at("Error reading output on line", 3), at("Unknown output type on line", 3)}},
      {"Output == movie\nEnd Output\n", {at("Unknown output type on line", 3)}},
      {"Output == netcdf\n Start Output == soon\nEnd Output\n",
       {at("Error reading start output time on line", 4)}},
      {"Output == netcdf\n Final Output == later\nEnd Output\n",
       {at("Error reading final output time on line", 4)}},
      {"Output == netcdf\n Output Interval == x\nEnd Output\n",
       {at("Error reading output interval on line", 4)}},
      {"Output == netcdf\n Exact Timestep == 2\nEnd Output\n",
       {at("Error reading exact timestep switch on line", 4)}},
      {"Output == netcdf\n Output Compression == x\nEnd Output\n",
       {at("Error reading compression switch on line", 4)}},
      {"Output == netcdf\n Output Units == furlongs\nEnd Output\n",
       {at("Unknown output unit input on line", 4)}},
      {"Output == netcdf\n Output Statistics DT == x\nEnd Output\n",
       {at("Error reading output stastistics timestep on line", 4)}},
      {"Output == netcdf\n Vertical Averaging == depth-range, a\nEnd Output\n",
       {at("Error reading vertical averaging limits on line", 4)}},
      {"Output == netcdf\n Vertical Averaging == mean\nEnd Output\n",
       {at("Unexpected vertical averaging specification on line", 4)}},
      {"Output == curtain\n Output Curtain File == c.csv\nEnd Output\n",
       {at("Error reading curtain file id on line", 4)}},
      {"Output == points\n Output Parameters == ,\nEnd Output\n",
       {at("Expecting at least one output parameter type on line", 4)}},
      {"Output == points\n Read GIS PO == a.shp\n Output Points File == p.csv\nEnd Output\n", {at(mixed, 5)}},
      {"Output == points\n Output Points File == p.csv\n Read GIS PO == a.shp\nEnd Output\n", {at(mixed, 5)}},
      {"Output == points\n Output Points File == p.csv\n Output Points File == q.csv\nEnd Output\n",
       {at(mixed, 5)}},
      {"Output == points\n" + eleven_gis + "End Output\n",
       {at("Maximum 10 GIS PO files are allowed. Error on line", 14)}},
      {"Output == points\n Bogus == 1\nEnd Output\n",
       {"Unrecognised output flag encountered on line 4 or missing \"END OUTPUT\" block command"}},
      {"Output == points\nOutput == mass\nEnd Output\n",
       {at("Expecting End Output flag on line", 4), at("Unrecognised flag encountered on line", 5)}},
  });
}

// Tries each list one item over its limit, then the parameter list at exactly its limit. A refused
// list must not be cut short and stored: the record has to look as if the line were absent.
TEST_F(BlockFile, AnOutputListLongerThanItsRecordIsRefusedAndLeavesTheRecord) {
  using ctrltest::items;
  // This is the record that the header line alone produces, used for both refused lists.
  fvctrl_type::fvctrl w = expected({.noutput = 1});
  w.output(1).type = 7;
  w.output(1).file = "run.nc";
  w.output(1).output_compression = true;
  const std::pair<std::string, std::string> cases[] = {
      {"Output Parameters == " + items(107, ""), "Maximum number of output parameters is 106 on line 4"},
      {"Output Statistics == min, max, mean, p10, p50, p90",
       "Maximum number of output statistics is 5 on line 4"},
  };
  for (const auto& [line, msg] : cases) {
    expect_refused("Output == netcdf\n" + line + "\nEnd Output\n", msg, "output(", w);
  }
  SetUp();
  // The boundary from the other side: 106 parameters are accepted, and the last, N106, sits at
  // index 105.
  ASSERT_TRUE(read(times + "Output == netcdf\nOutput Parameters == " + items(106, "") + "\nEnd Output\n"))
      << log;
  EXPECT_EQ(c.output(1).nparam, 106);
  EXPECT_EQ(c.output(1).output_parameters[105], "N106");
}

}  // namespace
