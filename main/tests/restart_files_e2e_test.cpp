// Where the restart files go and how they are named: in the log folder, by the time they were due
// (hours, or the date under a date format), the hydrodynamic, bed and particle restarts under the
// one RESTART OVERWRITE of the control file; a test run (-t) writes none.
#include <cstring>
#include <filesystem>
#include <set>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

const std::string sediment_file =
    "Display Sediment Update == 0\nBed Roughness Parameters == 0.01, 0.01\n"
    "Fraction == MUD\n  d50 == 0.00002\n  Particle Density == 2650\n"
    "  Settling Model == CONSTANT\n  Settling Parameters == 0.001\n"
    "  Erosion Model == MEHTA\n  Erosion Parameters == 0.05, 0.001, 1\n"
    "  Deposition Model == WS0\nEnd Fraction\n"
    "Material == Default\n  Layer == 1\n    Dry Density == 500\n    Mass == 20\n  End Layer\nEnd Material\n";

/// A sloshing 6 by 4 basin with sediment and particles that writes a restart every 90 s of its
/// 180 s, its run times given by `times` (START TIME, END TIME and the time format).
void write_model(const model& m, const std::string& times) {
  e2e::basin b;
  m.write("mesh.2dm", b.text());
  m.write("ic.csv", e2e::still_ic(b, [](const e2e::basin::cell& c) { return 0.3 + 0.004 * (c.x - 1030.0); }));
  m.write("run.fvsed", sediment_file);
  m.write("run.fvptm", "GROUP == A\nEND GROUP\nSEED PARTICLES == POINT, 1015, 2015\nPARTICLE GROUPS == A\n"
                       "GROUP MASS == 5\nEND SEED\n");
  m.write("run.fvc", "GEOMETRY 2D == mesh.2dm\n" + times + "TIMESTEP LIMITS == 0.01, 5.0\nMODE SPLIT == 0\n" +
                         e2e::default_cfl +
                         "INITIAL CONDITION 2D == ic.csv\nINCLUDE SEDIMENT == 1, 0\nSEDIMENT CONTROL FILE == run.fvsed\n"
                         "PARTICLE TRACKING CONTROL FILE == run.fvptm\n"
                         "WRITE RESTART DT == 0.025\nRESTART OVERWRITE == 0\n");
  std::filesystem::create_directories(m.file("log"));
}

/// The names of the restart files below the model's folder, with their folder.
std::set<std::string> restarts(const model& m) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(m.file(""))) {
    const std::string p = e.path().lexically_relative(m.file("")).string();
    if (p.size() > 4 && p.compare(p.size() - 4, 4, ".rst") == 0) names.insert(p);
  }
  return names;
}

struct naming_case {
  const char* name;
  std::string times;
  std::string at_90, at_180;  ///< the stamps of the restarts due at 90 s and at the end
  double start;               ///< the model time of the start [s]
};
void PrintTo(const naming_case& c, std::ostream* os) { *os << c.name; }

class RestartFiles : public ::testing::TestWithParam<naming_case> {};

TEST_P(RestartFiles, GoToTheLogFolderNamedByTheirDueTimeEachKeptUnderTheRunsOverwriteRule) {
  const naming_case& c = GetParam();
  model m;
  write_model(m, c.times);
  const e2e::result r = m.run("run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // No bed restart replaced by the next one (the sediment control file leaves the rule to the
  // control file), and the particles' at the end.
  std::set<std::string> want;
  for (const std::string& at : {c.at_90, c.at_180}) {
    for (const std::string& f : {"run_" + at + ".rst", "run_" + at + "_depth.rst", "run_" + at + "_state.rst",
                                 "run_bed_" + at + ".rst"})
      want.insert("log/" + f);
  }
  want.insert("log/run_" + c.at_180 + "_ptm.rst");
  EXPECT_EQ(restarts(m), want);
  // Each holds the state of its due time: the steps land on it.
  for (const auto& [at, t] : {std::pair{c.at_90, 90.0}, std::pair{c.at_180, 180.0}}) {
    const std::string bytes = m.read("log/run_" + at + ".rst");
    double held = -1.0;
    ASSERT_GE(bytes.size(), 8u);
    std::memcpy(&held, bytes.data(), 8);
    EXPECT_EQ(held, c.start + t) << at;
  }
}

// Under a date format the model time counts from 1 January 1990, 10957 days before 2020.
INSTANTIATE_TEST_SUITE_P(
    Formats, RestartFiles,
    ::testing::Values(naming_case{"Hours", "START TIME == 0.0\nEND TIME == 0.05\n", "0.025000", "0.050000", 0.0},
                      naming_case{"IsoDate",
                                  "TIME FORMAT == ISODATE\nSTART TIME == 01/01/2020 00:00:00\n"
                                  "END TIME == 01/01/2020 00:03:00\n",
                                  "20200101_000130", "20200101_000300",
                                  10957.0 * 86400.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TestRun, WritesNoRestartFile) {
  model m;
  write_model(m, "START TIME == 0.0\nEND TIME == 0.05\n");
  const e2e::result r = m.run("-t run.fvc");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(restarts(m), std::set<std::string>{});
}

}  // namespace
