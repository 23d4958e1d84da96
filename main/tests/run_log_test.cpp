// A run from start to end: the construction and run lines of the log in their order, the run
// summary, the warning count, the geometry echo and the CFL statistics files, and the refusals
// that stop a run before its time loop.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <regex>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::control;
using e2e::model;

class LakeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    mesh_.zb = [](int i) { return -2.0 + 0.1 * i; };
    m_.write("mesh.2dm", mesh_.text());
    m_.write("lake.fvc",
             control("INITIAL WATER LEVEL == 1.0\nECHO GEOMETRY NETCDF == 1\n"
                     "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V\nOUTPUT INTERVAL == 60\nEND OUTPUT\n"));
    r_ = m_.run("lake.fvc", 2);
    ASSERT_EQ(r_.status, 0) << r_.out << r_.err;
    log_ = e2e::lines_of(m_.read("lake.log"));
  }
  basin mesh_;
  model m_;
  e2e::result r_;
  std::vector<std::string> log_;
};

TEST_F(LakeRun, LogsConstructionRunAndCleanUpInTheirOrder) {
  const std::vector<std::string> order = {
      "***************************** RAVLENFV *****************************",
      "Attempting to build model domain object/s:",
      "Found 35 nodes.",
      "Found 24 2D cells.",
      "Found 0 nodestrings.",
      "Constructing domain, comprising:",
      " 24 2D cells.",
      "Constructing node object...",
      "Echoing geometry data:",
      "Successfully built model domain object/s.",
      "Attempting to initialise atmospheric module:",
      "Successfully initialised atmospheric module.",
      "Attempting to initialise model structural configurations:",
      "Successfully initialised model structural configurations.",
      "Attempting to initialise model boundary conditions:",
      "Successfully initialised model boundary conditions.",
      "Attempting to generate model initial conditions:",
      "Successfully generated model initial conditions.",
      "Attempting to initialise model output:",
      "Successfully initialised model output.",
      "Running simulation",
      "Number of OpenMP threads=2",
      "Thread stacksize=",
      "Entering timestep loop",
      "Exiting timestep loop",
      "Simulation start time =        0.000000",
      "Simulation end time =        0.050000",
      "Number of timesteps executed = ",
      "Elapsed system_time = ",
      "Runtime ratio = ",
      "Output timestep statistics:",
      "Finished timestep statistics output.",
      "De-allocating Domain Object:",
      "Successful.",
      "Simulation Summary:",
      "Input File: " + m_.file("lake.fvc"),
      "Log File: " + m_.file("lake.log"),
      "Number of warnings = 0",
      "Run Successful.",
      "Exiting RAVLENFV",
  };
  int at = 0;
  for (const auto& want : order) {
    const int k = e2e::find_line(log_, want, at);
    ASSERT_GE(k, 0) << "missing after line " << at << ": \"" << want << "\"";
    at = k + 1;
  }
}

TEST_F(LakeRun, WritesTheSummaryWithTheStepCountAndTheFortranNumberLayouts) {
  const int k = e2e::find_line(log_, "Number of timesteps executed = ");
  ASSERT_GE(k, 0);
  const int steps = std::stoi(log_[static_cast<size_t>(k)].substr(31));
  // 180 s of a lake 3 m deep on 10 m cells: the CFL step is below a second.
  EXPECT_GT(steps, 100);
  const std::regex g15(R"(Elapsed system_time = [ 0-9.E+-]{15} s)");
  EXPECT_TRUE(std::regex_match(log_[static_cast<size_t>(k + 1)], g15)) << log_[static_cast<size_t>(k + 1)];
  const int p = e2e::find_line(log_, "t =        0.000000 hrs.  dt =   0.000 s.  elapsed time = ");
  EXPECT_GE(p, 0) << "first progress line";
}

TEST_F(LakeRun, EchoesTheGeometryAsNetcdf4WithTheCountsOfTheMeshFile) {
  std::string out;
  ASSERT_EQ(e2e::shell("ncdump -k '" + m_.file("lake_geo.nc") + "'", &out), 0) << out;
  EXPECT_EQ(out, "netCDF-4\n");
  ASSERT_EQ(e2e::shell("ncdump -h '" + m_.file("lake_geo.nc") + "'", &out), 0) << out;
  const e2e::mesh_counts c = e2e::count_2dm(mesh_.text());
  for (const auto& [dim, n] : std::vector<std::pair<std::string, int>>{
           {"N1", 1}, {"N4", 4}, {"NC2", c.cells}, {"NC3", c.cells}, {"NF2", c.faces}, {"NV2", c.nodes}}) {
    EXPECT_NE(out.find("\t" + dim + " = " + std::to_string(n) + " ;"), std::string::npos) << dim << "\n"
                                                                                          << out;
  }
  EXPECT_NE(out.find(":spherical = \"false\""), std::string::npos);
  for (const char* v : {"cell_Zb", "face_cells", "node_coord", "node_cell2d_weights"}) {
    EXPECT_NE(out.find(v), std::string::npos) << v;
  }
}

TEST_F(LakeRun, WritesOneCflStatisticsRowPerFaceForEachMode) {
  const int nf = e2e::count_2dm(mesh_.text()).faces;
  const std::regex row(R"([ 0-9]{12},[ 0-9.E+-]{15},[ 0-9.E+-]{15},[ 0-9.*]{10},[ 0-9.*]{10})");
  for (const char* name : {"lake_ext_cfl_dt.csv", "lake_int_cfl_dt.csv"}) {
    const auto rows = e2e::lines_of(m_.read(name));
    ASSERT_EQ(static_cast<int>(rows.size()), nf + 1) << name;
    EXPECT_EQ(rows[0], "id,ctrd_x,ctrd_y,cfl_dt_min,cfl_dt_mean");
    for (int i = 1; i <= nf; ++i) {
      ASSERT_TRUE(std::regex_match(rows[static_cast<size_t>(i)], row))
          << name << ": " << rows[static_cast<size_t>(i)];
      EXPECT_EQ(std::stoi(rows[static_cast<size_t>(i)].substr(0, 12)), i);
    }
  }
  // Without mode splitting no internal pass runs: minima stay at 9999, means at 0.
  const auto internal = e2e::lines_of(m_.read("lake_int_cfl_dt.csv"));
  EXPECT_TRUE(internal[1].ends_with(",  9999.000,     0.000")) << internal[1];
  // Face 1 lies on the south boundary (centre x = x0 + 5): a wall face of the lake.
  const auto external = e2e::lines_of(m_.read("lake_ext_cfl_dt.csv"));
  EXPECT_EQ(external[1].substr(12, 16), ",  0.1005000E+04");
}

TEST(RunLog, CountsTheWarningsOfTheRunInTheSummary) {
  model m;
  basin b;
  b.x0 = 0.0;  // coordinates that look like degrees: one warning
  b.y0 = 0.0;
  m.write("mesh.2dm", b.text());
  m.write("lake.fvc", control("INITIAL WATER LEVEL == 1.0\n", 0.01));
  const e2e::result r = m.run("lake.fvc");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("WARNING: Cartesian model specified"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Number of warnings = 1\n"), std::string::npos) << r.out;
  // Each kind with its count, in the summary just before the total.
  EXPECT_NE(r.out.find("Warnings of each kind (how many, then the first of them):\n           1  Cartesian model "
                       "specified"),
            std::string::npos)
      << r.out;
}

// A run in progress can be watched: a batch job's output file is as current as the log (a run
// killed in its time loop leaves on the standard output, a file here, every line its log had), and
// the results are read by a reader that sets HDF5_USE_FILE_LOCKING=FALSE, as docs/outputs.md says.
TEST(RunLog, ARunInProgressShowsItsOutputAndResultsToThoseWhoWatchIt) {
  model m;
  m.write("mesh.2dm", basin{}.text());
  // Hours: still running when killed; one record at the start, then the file rests.
  m.write("lake.fvc", control("INITIAL WATER LEVEL == 1.0\n"
                              "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H\nOUTPUT INTERVAL == 1e7\nEND OUTPUT\n",
                              1000.0));
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int out = ::open(m.file("batch.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int none = ::open("/dev/null", O_RDWR);
    if (out < 0 || none < 0 || ::chdir(m.dir().c_str()) != 0) ::_exit(127);
    ::dup2(none, 0), ::dup2(out, 1), ::dup2(none, 2);
    ::setenv("OMP_NUM_THREADS", "1", 1);
    ::execl(RAVLENFV_EXE, RAVLENFV_EXE, "lake.fvc", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string log, dump;
  const std::string read_unlocked = "HDF5_USE_FILE_LOCKING=FALSE ncdump -v ResTime '" + m.file("lake.nc") + "'";
  bool read = false;
  for (int k = 0; k < 3000 && !read; ++k) {
    ::usleep(10000);
    log = m.read("lake.log");
    read = log.find("Entering timestep loop\n") != std::string::npos && e2e::shell(read_unlocked, &dump) == 0 &&
           dump.find("ResTime = 0 ;") != std::string::npos;
  }
  ::kill(pid, SIGKILL);
  int st = 0;
  ::waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFSIGNALED(st)) << "the run ended by itself";
  EXPECT_TRUE(read) << dump;
  ASSERT_NE(log.find("Entering timestep loop\n"), std::string::npos) << log;
  EXPECT_EQ(m.read("batch.out").substr(0, log.size()), log);
}

struct refusal {
  std::string extra;
  std::string message;
};

std::string refusal_name(const ::testing::TestParamInfo<refusal>& info) {
  static const char* const names[] = {"ImperialWithWindAndHeat", "XmdfWithNetcdf", "GpuWithoutDevice",
                                      "Structures"};
  return names[info.index];
}

class Refusals : public ::testing::TestWithParam<refusal> {};

TEST_P(Refusals, StopBeforeTheTimeLoopWithTheMessageAndStatusOne) {
  model m;
  basin b;
  b.west_nodestring = true;
  m.write("mesh.2dm", b.text());
  m.write("lake.fvc", control("INITIAL WATER LEVEL == 1.0\n" + GetParam().extra, 0.01));
  const e2e::result r = m.run("lake.fvc");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Entering timestep loop"), std::string::npos);
  EXPECT_NE(r.out.find("Fatal Error Encountered!"), std::string::npos);
  EXPECT_NE(m.read("lake.log").find("ERROR-STACK:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refusals,
    ::testing::Values(
        refusal{"UNITS == IMPERIAL\nINCLUDE WIND == 1\nINCLUDE HEAT == 1\n",
                "Imperial/US Customary/English Units are not yet supported for wind stress module."},
        refusal{"OUTPUT == XMDF\nEND OUTPUT\nOUTPUT == NETCDF\nEND OUTPUT\n",
                "XMDF and NetCDF map outputs are incompatible. Please choose either XMDF or NetCDF."},
        refusal{"HARDWARE == GPU\n", "No cuda enabled GPUs detected."},
        refusal{"STRUCTURE == NODESTRING, 9\nEND STRUCTURE\n", "Unexpected structure nodestring id, 9."}),
    refusal_name);

TEST(RunChecks, AnInfinityInTheInitialStateIsReportedWithItsCellVariablePlaceAndTime) {
  // A finite concentration whose product with the depth is beyond the model's numbers.
  model m;
  m.write("mesh.2dm", basin{}.text());
  m.write("lake.fvc", control("INITIAL WATER LEVEL == 1.0\nNTRACER == 1\nINITIAL TRACER CONCENTRATION == 3e38\n", 0.01));
  const e2e::result r = m.run("lake.fvc", 4);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\nERROR: Infinite value detected in cell 1, layer 1, TRACE_1 (x = 1005.000, y = "
                       "2005.000) at t = 0.000000 hrs\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("ERROR-STACK:fvdomain_construct:init_cond:chkbnds:"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Entering timestep loop"), std::string::npos);
  EXPECT_NE(r.out.find("Fatal Error Encountered!"), std::string::npos);
}

// In layers the message names the layer, counted from the surface: the second of cell 2's two
// (a tracer, which has no bound: a salinity of 3e38 is refused by the file's reader).
TEST(RunChecks, AnInfinityInALowerLayerIsReportedWithItsLayer) {
  model m;
  m.write("mesh.2dm", basin{}.text());
  m.write("layers.csv", "SIGMA\n0.5\n");
  m.write("ic3d.csv", "ID,WL,U,V,TRACE_1\n3,1.0,0,0,10\n4,1.0,0,0,3e38\n");
  m.write("lake.fvc", control("LAYER FACES == layers.csv\nVERTICAL MESH TYPE == SIGMA\nNTRACER == 1\n"
                              "INITIAL WATER LEVEL == 1.0\nINITIAL CONDITION 3D == ic3d.csv\n",
                              0.01));
  const e2e::result r = m.run("lake.fvc", 2);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\nERROR: Infinite value detected in cell 2, layer 2, TRACE_1 (x = 1015.000, y = 2005.000) at "
                       "t = 0.000000 hrs\n"),
            std::string::npos)
      << r.err;
}

// Rain on a level box raises every cell alike, so every thread's cells break the limit at the
// same step: the message names the first cell in cell order, on one thread as on four.
TEST(RunChecks, ALimitBrokenEverywhereAtOnceNamesTheFirstCellOnAnyTeam) {
  model m;
  basin b;  // 5 by 4 cells of 10 m, 1 m deep
  b.nx = 5;
  b.ny = 4;
  b.zb = [](int) { return -1.0; };
  m.write("mesh.2dm", b.text());
  m.write("rain.csv", "TIME,PRECIP\n0,100\n1,100\n");  // 100 m a day: 0.2 m in under 3 minutes
  m.write("box.fvc", control("INITIAL WATER LEVEL == 0.0\nSTABILITY LIMITS == 0.2, 10\n"
                             "BC == PRECIP, rain.csv\nEND BC\n",
                             0.1));
  const std::regex msg(R"(\nERROR: Water Surface has gone above 0\.2m at cell ([0-9]+) layer 1 [^\n]*\n)");
  std::smatch one, four;
  const e2e::result r1 = m.run("box.fvc", 1);
  ASSERT_EQ(r1.status, 1) << r1.out;
  ASSERT_TRUE(std::regex_search(r1.err, one, msg)) << r1.err;
  EXPECT_EQ(one[1].str(), "1") << r1.err;
  m.env = "OMP_DYNAMIC=false";  // the whole team of four, whatever else runs on the machine
  const e2e::result r4 = m.run("box.fvc", 4);
  ASSERT_EQ(r4.status, 1) << r4.out;
  ASSERT_TRUE(std::regex_search(r4.err, four, msg)) << r4.err;
  EXPECT_EQ(four.str(), one.str());
}

// The bound checks pass over blocks of eight cells at a time and look cell by cell only in a block
// that breaks one: the first cell past a limit, or with a value that is not finite, is named
// wherever it lies in its block and in the mesh, on one thread as on three.
TEST(RunChecks, TheFirstCellPastALimitOrNotFiniteIsNamedWhereverItLies) {
  basin b;  // 12 by 3 squares of 10 m, 2 m deep: four full blocks and a short one
  b.nx = 12;
  b.ny = 3;
  struct check_case {
    std::vector<int> cells;  // the cells given 50 m/s (or the level, or a concentration of 3e38)
    const char* what;        // "speed", "level" or "tracer"
    std::string message;
  };
  const check_case cases[] = {
      {{30}, "speed", "Velocity has gone above 10.0m/s at cell 30 layer 1"},
      {{30, 13}, "speed", "Velocity has gone above 10.0m/s at cell 13 layer 1"},
      {{8, 36}, "speed", "Velocity has gone above 10.0m/s at cell 8 layer 1"},
      {{20}, "level", "Water Surface has gone above 5.0m at cell 20 layer 1"},
      {{22, 19}, "tracer", "Infinite value detected in cell 19, layer 1, TRACE_1"},
      // the last cell's: the end of the run of values, after the last whole eight
      {{36}, "tracer", "Infinite value detected in cell 36, layer 1, TRACE_1"},
  };
  for (const check_case& k : cases) {
    SCOPED_TRACE(k.message);
    model m;
    m.write("mesh.2dm", b.text());
    const std::string what = k.what;
    const bool tracer = what == "tracer";
    std::string ic = tracer ? "ID,WL,U,V,TRACE_1\n" : "ID,WL,U,V\n";
    for (int c = 1; c <= b.nx * b.ny; ++c) {
      const bool odd = std::find(k.cells.begin(), k.cells.end(), c) != k.cells.end();
      const std::string wl = odd && what == "level" ? "6" : "0";
      const std::string u = odd && what == "speed" ? "50" : "0.5";
      ic += std::to_string(c) + "," + wl + "," + u + ",0" + (tracer ? (odd ? ",3e38" : ",1") : "") + "\n";
    }
    m.write("ic.csv", ic);
    m.write("box.fvc", control(std::string("INITIAL CONDITION 2D == ic.csv\nSTABILITY LIMITS == 5, 10\n") +
                                   (tracer ? "NTRACER == 1\n" : ""),
                               0.01));
    for (const int threads : {1, 3}) {
      const e2e::result r = m.run("box.fvc", threads);
      EXPECT_EQ(r.status, 1) << threads << " threads\n" << r.out;
      EXPECT_NE(r.err.find("\nERROR: " + k.message + " "), std::string::npos) << threads << " threads\n"
                                                                              << r.err;
    }
  }
}

TEST(RunChecks, ALimitBrokenInTheLoopEndsEveryThreadAfterThatStepAndLeavesReadableResults) {
  model m;
  e2e::write_channel(m, "run.fvc",
                     "STABILITY LIMITS == 0.2, 10\n"
                     "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H\nOUTPUT INTERVAL == 30\nEND OUTPUT\n");
  const e2e::result r = m.run("run.fvc", 4);
  EXPECT_EQ(r.status, 1) << r.out;
  const std::regex msg(
      R"(\nERROR: Water Surface has gone above 0\.2m at cell [0-9]+ layer 1 \(x = [0-9.]+, y = [0-9.]+\) at t = [0-9.]+ hrs\n)");
  EXPECT_TRUE(std::regex_search(r.err, msg)) << r.err;
  EXPECT_NE(r.err.find("ERROR-STACK:fvdomain_run:fvdomain_run_timestep:chkbnds:"), std::string::npos)
      << r.err;
  // No end-of-run outputs or summary after an error, but the result file is closed and readable.
  EXPECT_EQ(r.out.find("Exiting timestep loop"), std::string::npos);
  std::string out;
  EXPECT_EQ(e2e::shell("ncdump -h '" + m.file("run.nc") + "'", &out), 0) << out;
}

}  // namespace

namespace {

TEST(DebugDump, WritesOneFilePerStepAndExternalSubStepWithTheTimeFirst) {
  model m;
  m.write("mesh.2dm", basin{}.text());
  m.write("lake.fvc", control("INITIAL WATER LEVEL == 1.0\nDEBUG == 1\n", 0.01, true));
  const e2e::result r = m.run("-t lake.fvc", 3);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The primed state (step 0) and the one step of test mode.
  for (const char* f : {"fvorvane_debug_0.dbg", "fvorvane_debug_1.dbg", "fvorvane_debug_1.0.dbg"}) {
    EXPECT_TRUE(m.exists(f)) << f;
  }
  // k sub-steps give the external files 0..k, each once.
  int k = 0;
  while (m.exists("fvorvane_debug_1." + std::to_string(k + 1) + ".dbg")) ++k;
  ASSERT_GE(k, 1);
  const auto head = [&](const std::string& f) {
    const std::string bytes = m.read(f);
    double t = -1.0;
    int32_t nu = 0;
    if (bytes.size() >= 12) {
      std::memcpy(&t, bytes.data(), 8);
      std::memcpy(&nu, bytes.data() + 8, 4);
    }
    return std::make_pair(t, nu);
  };
  EXPECT_EQ(head("fvorvane_debug_0.dbg"), std::make_pair(0.0, 3));
  // The external files carry the time reached by their sub-steps, the last one that of the step.
  const auto [t_step, nu] = head("fvorvane_debug_1.dbg");
  EXPECT_EQ(nu, 3);
  EXPECT_GT(t_step, 0.0);
  EXPECT_EQ(head("fvorvane_debug_1.0.dbg").first, 0.0);
  EXPECT_EQ(head("fvorvane_debug_1." + std::to_string(k) + ".dbg").first, t_step);
}

}  // namespace
