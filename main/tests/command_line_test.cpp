// The command line of ravlenfv: options, their errors, the prompt without an argument, and the
// exit status of each outcome.
#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::control;
using e2e::model;

// A small lake that runs in a fraction of a second.
void write_lake(const model& m, const std::string& name = "lake.fvc") {
  m.write("mesh.2dm", basin{}.text());
  m.write(name, control("INITIAL WATER LEVEL == 1.0\n", 0.01));
}

struct option_case {
  std::string args;
  int status;
  std::string stderr_has;  // empty: nothing required
};

std::string option_name(const ::testing::TestParamInfo<option_case>& info) {
  static const char* const names[] = {"UnknownOption", "TwoUnknownOptions", "PuWithoutNumber", "PuNegative",
                                      "PuDeviceTwo",   "LowerCaseCpu",      "LongerCpuWord"};
  return names[info.index];
}

class CommandLine : public ::testing::TestWithParam<option_case> {};

TEST_P(CommandLine, ReportsOptionErrorsAfterReadingTheWholeLineAndEndsWithTheirStatus) {
  model m;
  write_lake(m);
  const option_case& c = GetParam();
  const e2e::result r = m.run(c.args);
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  if (!c.stderr_has.empty()) {
    EXPECT_NE(r.err.find(c.stderr_has), std::string::npos) << r.err;
  }
  if (c.status == 1) {
    // Every failure after the banner ends with the clean-up lines.
    EXPECT_NE(r.out.find("Fatal Error Encountered!"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Exiting RAVLENFV"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(option_case{"-X lake.fvc", 1, "ERROR: Unknown option, -X"},
                      // Only the first of two unknown options is reported.
                      option_case{"-Y -Z lake.fvc", 1, "ERROR-STACK:getargs:Unknown option, -Y\n"},
                      option_case{"-pu lake.fvc", 1, "ERROR: Error in reading -pu option"},
                      option_case{"-PU-1 lake.fvc", 1, "ERROR: argument to -pu option cannot be negative"},
                      // -pu2 selects GPU device 2, which this machine does not have.
                      option_case{"-pu2 lake.fvc", 1, "No cuda enabled GPUs detected."},
                      option_case{"-cpu lake.fvc", 0, ""},
                      // Longer words that begin with an option word are that option.
                      option_case{"-CPUX lake.fvc", 0, ""}),
    option_name);

// Whatever begins with "-" is an option, in last place too: a user's --help or -h never becomes a
// run of that name with its log.  Each ends with the error, the usage line naming the page of
// the options, and status 1, and leaves no file behind; a control file named before an option
// is told to come last.
TEST(CommandLineOptions, AnOptionInLastPlaceIsNoControlFileAndLeavesNoLog) {
  const std::string last = " (the control file comes last, after the options)\n";
  const std::pair<std::string, std::string> cases[] = {
      {"--help", "ERROR: Unknown option, --help\n"},
      {"-h", "ERROR: Unknown option, -h\n"},
      {"--version", "ERROR: Unknown option, --version\n"},
      {"-t", "ERROR: No control file named on the command line" + last},
      {"-cpu -rst=lake.rst", "ERROR: No control file named on the command line" + last},
      {"-x lake.fvc", "ERROR: Unknown option, -x\n"},
      {"lake.fvc -t", "ERROR: Unknown option, lake.fvc" + last},
      {"-cpu lake.fvc -t", "ERROR: Unknown option, lake.fvc" + last},
  };
  for (const auto& [args, error] : cases) {
    model m;
    write_lake(m);
    const e2e::result r = m.run(args);
    EXPECT_EQ(r.status, 1) << args << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(error), std::string::npos) << args << "\n" << r.err;
    EXPECT_NE(r.err.find("\nUsage: ravlenfv [-cpu | -gpu | -pu<device>] [-t] [-rst=<restart file>] "
                         "[-sedrst=<sediment restart file>] <control file>  (options: docs/command-line.md)\n"),
              std::string::npos)
        << args << "\n" << r.err;
    std::string listing;
    e2e::shell("ls -A '" + m.dir() + "'", &listing);
    EXPECT_EQ(listing, ".stderr\n.stdout\nlake.fvc\nmesh.2dm\n") << args;
    // A summary, where the control file was named, names no log, since none was opened.
    EXPECT_EQ(r.out.find("Log File: /"), std::string::npos) << args << "\n" << r.out;
    if (r.out.find("Simulation Summary:") != std::string::npos) {
      EXPECT_NE(r.out.find("Log File: none (the run stopped before its log was opened)\n"), std::string::npos)
          << args << "\n" << r.out;
    }
  }
}

TEST(CommandLineOptions, LowerCaseOptionsSelectTheCpuAndTestMode) {
  model m;
  write_lake(m);
  const e2e::result r = m.run("-cpu -t lake.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Running simulation in test mode"), std::string::npos);
  // Test mode ends at the start time: one step, while the summary keeps the control times.
  EXPECT_NE(r.out.find("Number of timesteps executed = 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Simulation end time =        0.010000\n"), std::string::npos) << r.out;
}

TEST(CommandLineOptions, RestartFileNameKeepsItsCaseWhenTheOptionIsLowerCase) {
  model m;
  write_lake(m);
  const e2e::result r = m.run("-rst=Mixed_Case.rst lake.fvc");
  // The file does not exist; the error names it as typed.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Mixed_Case.rst"), std::string::npos) << r.err;
}

TEST(CommandLineOptions, NoArgumentPromptsAndAnEmptyAnswerEndsAfterTheBanner) {
  model m;
  const e2e::result r = m.run("");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Enter input file:  \n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("***************************** RAVLENFV *****************************"),
            std::string::npos);
  EXPECT_NE(r.out.find("Exiting RAVLENFV"), std::string::npos);
  // No control file: no summary and no verdict.
  EXPECT_EQ(r.out.find("Simulation Summary:"), std::string::npos);
  EXPECT_EQ(r.out.find("Run Successful."), std::string::npos);
}

TEST(CommandLineOptions, TheAnswerToThePromptIsTheControlFile) {
  model m;
  write_lake(m);
  const e2e::result r = m.run("", 1, "lake.fvc\n");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Run Successful."), std::string::npos);
  EXPECT_TRUE(m.exists("lake.log"));
}

TEST(CommandLineOptions, ABaseNameThatIsOnlyAnExtensionIsNoControlFile) {
  model m;
  ASSERT_EQ(e2e::shell("mkdir '" + m.file("sub") + "'", nullptr), 0);
  const e2e::result r = m.run("sub/.cfg");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Simulation Summary:"), std::string::npos);
}

TEST(CommandLineOptions, AControlFileInARelativeFolderFindsItsInputsAndWritesItsOutputsThere) {
  model m;
  ASSERT_EQ(e2e::shell("mkdir -p '" + m.file("models/lake") + "'", nullptr), 0);
  m.write("models/lake/mesh.2dm", basin{}.text());
  m.write("models/lake/lake.fvc",
          control("INITIAL WATER LEVEL == 1.0\nECHO GEOMETRY NETCDF == 1\n"
                  "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H\nOUTPUT INTERVAL == 18\nEND OUTPUT\n",
                  0.01));
  const e2e::result r = m.run("models/lake/lake.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(m.exists("models/lake/lake.nc"));
  EXPECT_TRUE(m.exists("models/lake/lake_geo.nc"));
  EXPECT_TRUE(m.exists("models/lake/lake.log"));
  EXPECT_NE(r.out.find("Input File: " + m.file("models/lake/lake.fvc") + "\n"), std::string::npos) << r.out;
}

TEST(CommandLineOptions, AMissingControlFileEndsWithStatusOne) {
  model m;
  const e2e::result r = m.run("absent.fvc");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERROR: "), std::string::npos);
  EXPECT_NE(r.out.find("Fatal Error Encountered!"), std::string::npos);
}

}  // namespace
