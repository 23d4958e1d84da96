// The reader's machinery on real control files: line syntax, include files, the two passes, the
// framed report of bad lines and the refusal of keys and blocks it cannot read.
#include <set>

#include "control/fvctrl_reader.hpp"
#include "control/tests/ctrl_fixture.hpp"

namespace {

using ctrltest::CtrlFile;
using ctrltest::times;

TEST_F(CtrlFile, CommentsTabsBackslashesAndKeyBlanksFollowTheLineSyntax) {
  ASSERT_TRUE(read("! a comment line\n"
                   "   # another one\n"
                   "\n" +
                   times +
                   "  Time Step Limits==0.5, 30   ! limits of the step\n"
                   "time step limits\t==  1\t5, 60 # tabs vanish: the value is 15, 60\n"
                   "External Turbulence Model Dir == models\\turb\n"
                   "Cell Wet\\Dry Depths == 0.001, 0.05\n"))
      << log;
  EXPECT_EQ(field("timestep_limits"), "15, 60");
  EXPECT_EQ(c.external_turbulence_model_dir, "models/turb");
  EXPECT_FLOAT_EQ(c.hdry, 0.001f);
  EXPECT_TRUE(logged("TIMESTEP LIMITS ==    15.00000,    60.00000"));
}

TEST_F(CtrlFile, AValueKeepsEverythingAfterTheFirstDoubleEquals) {
  ASSERT_TRUE(read(times + "External Turbulence Model Dir == a==b\n")) << log;
  EXPECT_EQ(c.external_turbulence_model_dir, "a==b");
}

TEST_F(CtrlFile, ABadLineIsReportedInAFrameWithItsLineNumberAndNotEchoed) {
  EXPECT_FALSE(read("! header\n\n" + times + "Mode Split == 2   ! not a switch value\n"));
  EXPECT_EQ(fverror_mod::errstr(), "Error reading input file");
  const std::string stars(70, '*');
  const std::string frame = "\n" + stars + "\nError reading mode split switch on line 5\nMode Split == 2\n" + stars + "\n\n";
  EXPECT_NE(log.find(frame), std::string::npos) << log;
  EXPECT_EQ(reports(), 1);
  EXPECT_TRUE(c.mode_split);
  EXPECT_TRUE(log_lines("MODE SPLIT ==").empty());
  // The run stops after the report, before the steps after reading.
  EXPECT_LT(log.find("Finished echoing input file."), log.size());
  EXPECT_FALSE(logged("Successfully processed input control files."));
}

TEST_F(CtrlFile, TwelveBadLinesGiveTenReportsThenTheReadingError) {
  std::string text = times;
  for (int i = 1; i <= 12; ++i) text += "Bad Key " + std::to_string(i) + "\n";
  EXPECT_FALSE(read(text));
  EXPECT_EQ(reports(), 10);
  EXPECT_TRUE(logged("Unrecognised flag encountered on line 12"));
  EXPECT_FALSE(logged("Unrecognised flag encountered on line 13"));
  EXPECT_EQ(fverror_mod::errstr(), "Error reading input file");
  EXPECT_GT(log.find("Finished echoing input file."), log.find("Unrecognised flag encountered on line 12"));
}

TEST_F(CtrlFile, UnknownKeysAreReportedByTheirKind) {
  EXPECT_FALSE(read(times +
                    "Mode Split = 1\n"             // a single "=" is a missing "=="
                    "Mode Splitting == 1\n"        // not a key
                    "Geometry 2DM == mesh.2dm\n"   // a misspelt key
                    "Write Check File == check\n"
                    "BC == Q, inflow, flow.csv\n"  // a block takes its own keys only
                    "  BC Header == time, Q\n"
                    "  Bogus == 1\n"
                    "End BC\n"
                    "Not A Key\n"));
  EXPECT_TRUE(logged("Command line is missing \"==\" on line 3"));
  EXPECT_TRUE(logged("Unrecognised flag encountered on line 4"));
  EXPECT_TRUE(logged("Unrecognised flag encountered on line 5"));
  EXPECT_TRUE(logged("Unrecognised flag encountered on line 6"));
  EXPECT_TRUE(
      logged("Unrecognised BC flag encountered on line 9 or missing \"END BC\" block command"));
  EXPECT_TRUE(logged("Unrecognised flag encountered on line 11"));
  EXPECT_EQ(reports(), 6);
}

TEST_F(CtrlFile, EveryPassTwoSpellingIsDistinct) {
  std::set<std::string_view> seen;
  for (std::string_view s : fvctrl_reader::pass2_spellings()) {
    EXPECT_TRUE(seen.insert(s).second) << "key spelled twice: " << s;
    EXPECT_EQ(s.find(' '), std::string_view::npos) << s;
  }
}

TEST_F(CtrlFile, AnIncludeChainFiveDeepIsReadWithNamesRelativeToEachFile) {
  // Each file lives in a folder of its own below the one that includes it, and names the next
  // file and a folder relative to itself.
  write("a/one.fvc", "Include == b/two.fvc\nG == 9.7\n");
  write("a/b/two.fvc", "Read File == c/three.fvc\n");
  write("a/b/c/three.fvc", "Include == d/four.fvc\nExternal Turbulence Model Dir == turb\n");
  write("a/b/c/d/four.fvc", "! level five\nCFL == 0.8\nMode Splitting == 1\nLatitude == -30\n");
  ASSERT_FALSE(read(times + "Include == a/one.fvc\nDisplay DT == 60\n"));
  EXPECT_FLOAT_EQ(c.g, 9.7f);
  EXPECT_FLOAT_EQ(c.lat, -30.0f);
  EXPECT_FLOAT_EQ(c.cfl[1], 0.8f);
  EXPECT_FLOAT_EQ(c.display_dt, 60.0f);  // the main file goes on after the includes
  EXPECT_EQ(c.external_turbulence_model_dir, "a/b/c/turb");
  // The line number of a report is the one within its own file, which it names.
  EXPECT_TRUE(logged("Unrecognised flag encountered on line 3 of d/four.fvc"));
  EXPECT_TRUE(logged("Mode Splitting == 1"));
  EXPECT_EQ(fverror_mod::errstr(), "Error reading input file");
}

TEST_F(CtrlFile, ASixthIncludeLevelStopsTheFirstPass) {
  write("l2.fvc", "Include == l3.fvc\n");
  write("l3.fvc", "Include == l4.fvc\n");
  write("l4.fvc", "Include == l5.fvc\n");
  write("l5.fvc", "Include == l6.fvc\n");
  write("l6.fvc", "G == 9.7\n");
  EXPECT_FALSE(read(times + "Include == l2.fvc\n"));
  EXPECT_EQ(fverror_mod::errstr(),
            "Number of include file nests is greater than maximum allowed, 5. INCLUDE on line 1 of l5.fvc (run.fvc -> "
            "l2.fvc -> l3.fvc -> l4.fvc -> l5.fvc)");
  EXPECT_FALSE(logged("Start echoing input file:"));
}

TEST_F(CtrlFile, LegacyIncludePathsResolveNamesAgainstTheControlFileFolder) {
  write("inc/one.fvc", "Include == inc/two.fvc\nExternal Turbulence Model Dir == turb\n");
  write("inc/two.fvc", "G == 9.7\n");
  ASSERT_TRUE(read("Legacy Include Paths == 1\n" + times + "Include == inc/one.fvc\n")) << log;
  EXPECT_FLOAT_EQ(c.g, 9.7f);
  EXPECT_EQ(c.external_turbulence_model_dir, "turb");
  EXPECT_TRUE(logged("LEGACY INCLUDE PATHS == .TRUE."));
  EXPECT_LT(log.find("LEGACY INCLUDE PATHS"), log.find("Start echoing input file:"));
}

TEST_F(CtrlFile, AMissingIncludeFileStopsTheReader) {
  EXPECT_FALSE(read(times + "Include == nowhere.fvc\n"));
  EXPECT_NE(fverror_mod::errstr().find("nowhere.fvc"), std::string::npos) << fverror_mod::errstr();
}

TEST_F(CtrlFile, ALineBeyondTheLineLimitIsRefusedNotCut) {
  const std::string long_value = std::string(994, ' ') + "9.7 0";  // cut at 1000 it would read 9
  EXPECT_FALSE(read(times + "G ==" + long_value + "\n" + "! " + std::string(1200, 'x') + "\n"));
  // Reported in both passes (it might hold a key of either); a long comment loses nothing.
  EXPECT_EQ(log_lines("Line is longer than 1000 characters (the longest line that can be read) on line 3").size(), 2u);
  EXPECT_EQ(reports(), 2);
  EXPECT_FLOAT_EQ(c.g, 9.81f);
}

TEST_F(CtrlFile, AFileNameBeyondTheNameLimitIsRefusedNotCut) {
  const std::string dirname(201, 'd');
  EXPECT_FALSE(read(times + "External Turbulence Model Dir == " + dirname + "\n" + "Include == " + dirname + "\n"));
  EXPECT_EQ(log_lines("File name longer than 200 characters").size(), 3u);  // the include in both passes
  EXPECT_EQ(c.external_turbulence_model_dir, "");
  EXPECT_EQ(fverror_mod::errstr(), "Error reading input file");
}

TEST_F(CtrlFile, StartAndEndTimesAreRequiredUnlessOnlyEmptyGisFilesAreWritten) {
  EXPECT_FALSE(read("End Time == 1\n"));
  EXPECT_EQ(fverror_mod::errstr(),
            "Start time MUST be specified, even when using a restart file. run.fvc has no START TIME line.");
  SetUp();
  EXPECT_FALSE(read("Start Time == 1\n"));
  EXPECT_EQ(fverror_mod::errstr(), "End time MUST be specified. run.fvc has no END TIME line.");
  SetUp();
  // A run that only writes the empty GIS templates needs no times.
  ASSERT_TRUE(read("Write Empty GIS Files == empty\n")) << log;
  EXPECT_TRUE(logged("WRITE EMPTY GIS FILES == empty"));
  EXPECT_TRUE(c.write_empty_gis_only);
  EXPECT_TRUE(c.use_gis);
  EXPECT_EQ(c.write_empty_gis_files, "empty");
}

TEST_F(CtrlFile, AMissingTimeNamesTheLinesOfNoKnownKeyWhereverTheyStand) {
  // The end time is misspelt; the other lines, block bodies among them, are keys of the reader.
  write("inc.fvc", "CFL == 0.5\nDisplay DT = 60\n");
  EXPECT_FALSE(read("Start Time == 0\n"
                    "OUTPUT == NETCDF\nOUTPUT INTERVAL == 60\nEND OUTPUT\n"
                    "End Tmie == 1   ! the run's length\n"
                    "INCLUDE == inc.fvc\n"));
  EXPECT_EQ(fverror_mod::errstr(),
            "End time MUST be specified. run.fvc has no END TIME line. Lines not recognised: line 5 (End Tmie == 1); "
            "line 2 of inc.fvc (Display DT = 60)");
  // Each is reported in the frame of the second pass, which does not run.
  const std::string stars(70, '*');
  EXPECT_NE(log.find(stars + "\nUnrecognised flag encountered on line 5\nEnd Tmie == 1\n" + stars), std::string::npos)
      << log;
  EXPECT_NE(log.find(stars + "\nCommand line is missing \"==\" on line 2\nDisplay DT = 60\n" + stars),
            std::string::npos)
      << log;
  EXPECT_EQ(reports(), 2);
  EXPECT_FALSE(logged("Start echoing input file:"));
  SetUp();
  // A misspelt start time among several unknown lines: three are named, the rest counted.
  EXPECT_FALSE(read("Strat Time == 0\nEnd Time == 1\nFoo == 1\nBar == 2\nBaz == 3\n"));
  EXPECT_EQ(fverror_mod::errstr(),
            "Start time MUST be specified, even when using a restart file. run.fvc has no START TIME line. Lines "
            "not recognised: line 1 (Strat Time == 0); line 3 (Foo == 1); line 4 (Bar == 2); and 1 more");
}

TEST_F(CtrlFile, ThreeHundredOutputBlocksAreCountedAndAThreeHundredAndFirstStopsPassOne) {
  std::string text = times;
  for (int i = 0; i < 300; ++i) text += "Output == netcdf\nEnd Output\n";
  ASSERT_TRUE(read(text)) << log;
  EXPECT_EQ(c.output.size(), 300);
  SetUp();
  EXPECT_FALSE(read(text + "Output == netcdf\nEnd Output\n"));
  EXPECT_EQ(fverror_mod::errstr(), "Number of output statements is greater than maximum allowed, 300.");
}

TEST_F(CtrlFile, PassOneCountsInitialConditionKeysByTheirPrefix) {
  EXPECT_FALSE(read(times + "Initial Water Level == 1\nInitial Salinity == 35\nInitial_X == 1\n"));
  EXPECT_EQ(c.ninitcond, 2);  // "INITIAL_X" sorts after "INITIALZZ..."
  EXPECT_EQ(c.initcond.size(), 2);
}

TEST_F(CtrlFile, PassOneErrorsAreLoggedButOnlyPassTwoErrorsCount) {
  // TIME FORMAT is read in pass 1 only: its bad value is reported and the run goes on.
  ASSERT_TRUE(read("Time Format == days\n" + times)) << fverror_mod::errstack();
  EXPECT_TRUE(logged("Error, unexpected time format on line 1"));
  SetUp();
  // UNITS is read in both passes: reported twice, counted once.
  EXPECT_FALSE(read(times + "Units == cubits\n"));
  EXPECT_EQ(log_lines("Unrecognised units type on line 3").size(), 2u);
  EXPECT_EQ(fverror_mod::errstr(), "Error reading input file");
}

TEST_F(CtrlFile, TheTimeFormatAndReferenceSetTheRunClock) {
  ASSERT_TRUE(read("Time Format == isodate\n"
                   "Start Time == 02/01/1990 00:00:00\n"
                   "End Time == 03/01/1990\n"))
      << log;
  EXPECT_EQ(c.tform, 1);
  EXPECT_DOUBLE_EQ(c.tzero, 2447893.0 * 86400.0);
  EXPECT_DOUBLE_EQ(c.t, 86400.0);
  EXPECT_DOUBLE_EQ(c.end_time, 2 * 86400.0);
  EXPECT_TRUE(logged("TIME FORMAT == ISO DATE & TIME"));
  EXPECT_TRUE(logged("START TIME == 02/01/1990 00:00:00"));
  SetUp();
  // A reference before the time format is reset by it.
  ASSERT_TRUE(read("Reference Time == 10/01/2000 00:00\nTime Format == ISODATE\n"
                   "Start Time == 01/01/1990 00:00\nEnd Time == 01/01/1990 01:00\n"))
      << log;
  EXPECT_DOUBLE_EQ(c.t, 0.0);
  SetUp();
  EXPECT_FALSE(read("Time Format == ISODATE\nStart Time == 1.5\nEnd Time == 01/01/1990 01:00\n"));
  EXPECT_TRUE(logged("error reading start time on line 2 (times in hours need TIME FORMAT == HOURS in the control "
                     "file, dates are written \"dd/mm/yyyy HH:MM:SS\" or \"dd/mm/yyyy HH:MM\")"))
      << log;
  SetUp();
  ASSERT_TRUE(read("Reference Time == 10\nStart Time == 1.5\nEnd Time == 2\n")) << log;
  EXPECT_DOUBLE_EQ(c.tzero, 36000.0);
  EXPECT_DOUBLE_EQ(c.t, 5400.0);
  EXPECT_TRUE(logged("START TIME ==        1.500000"));
}

TEST_F(CtrlFile, TimesAreReadWholeNotCutToTheirFirstCharacters) {
  // Long texts of numbers: their first 19 characters would be -10, 2 and 1.
  ASSERT_TRUE(read("Reference Time == 1.0000000000000000000e1\n"
                   "Start Time == -0.99999999999999e15\n"
                   "End Time == 2.00000000000000000e1\n"))
      << log;
  EXPECT_DOUBLE_EQ(c.tzero, 36000.0);
  EXPECT_DOUBLE_EQ(c.t, -0.99999999999999e15 * 3600.0);
  EXPECT_DOUBLE_EQ(c.end_time, 72000.0);
  SetUp();
  // A date's second may carry a fraction (as the CSV outputs write it); anything else after the
  // seconds is refused, not read without it.
  ASSERT_TRUE(read("Time Format == ISODATE\nStart Time == 02/01/1990 00:00:00.250\nEnd Time == 03/01/1990\n"))
      << log;
  EXPECT_DOUBLE_EQ(c.t, 86400.25);
  SetUp();
  EXPECT_FALSE(read("Time Format == ISODATE\nStart Time == 02/01/1990 00:00:00 UTC\nEnd Time == 03/01/1990\n"));
  EXPECT_TRUE(logged("error reading start time on line 2 (a date is \"dd/mm/yyyy HH:MM:SS\", its seconds perhaps "
                     "with a fraction \"SS.sss\")"))
      << log;
}

TEST_F(CtrlFile, ReadingTwiceIntoOneRecordStartsAfresh) {
  ASSERT_TRUE(read(times + "G == 9.7\nNTracer == 3\n")) << log;
  ASSERT_EQ(c.trace.ws.size(), 3);
  ASSERT_TRUE(read(times)) << log;
  EXPECT_FLOAT_EQ(c.g, 9.81f);
  EXPECT_FALSE(c.trace.ws.allocated());
}

}  // namespace
