// Runs that meet trouble from outside or from within: a second run of a model whose first is
// still running, a run stopped by a signal or killed, with its XMDF results read by h5dump
// during the run and after the kill, and a run whose step the scheme cannot take.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <functional>
#include <regex>

#include <netcdf.h>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::control;
using e2e::model;

// The program started in the model folder on one thread, its standard output into out_fd (or a
// file "batch.out"), its error output into "batch.err"; the process id.
pid_t start_run(const model& m, const std::string& fvc, int out_fd = -1) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int out = out_fd >= 0 ? out_fd : ::open(m.file("batch.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open(m.file("batch.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int none = ::open("/dev/null", O_RDWR);
  if (out < 0 || err < 0 || none < 0 || ::chdir(m.dir().c_str()) != 0) ::_exit(127);
  ::dup2(none, 0), ::dup2(out, 1), ::dup2(err, 2);
  ::setenv("OMP_NUM_THREADS", "1", 1);
  ::setenv("OMP_WAIT_POLICY", "PASSIVE", 1);
  ::execl(RAVLENFV_EXE, RAVLENFV_EXE, fvc.c_str(), static_cast<char*>(nullptr));
  ::_exit(127);
}

// Polls until ready() or about 30 s have passed; whether it became ready.
bool wait_until(const std::function<bool()>& ready) {
  for (int k = 0; k < 3000; ++k) {
    if (ready()) return true;
    ::usleep(10000);
  }
  return false;
}

// The exit of a started run: its status as waitpid gives it.
int wait_run(pid_t pid) {
  int st = 0;
  ::waitpid(pid, &st, 0);
  return st;
}

// A lake of 24 cells that runs for hours unless stopped, with the output block given.
void write_lake(const model& m, const std::string& output, double hours = 1000.0) {
  m.write("mesh.2dm", basin{}.text());
  m.write("lake.fvc", control("INITIAL WATER LEVEL == 1.0\n" + output, hours));
}

const std::string netcdf_output = "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H\nOUTPUT INTERVAL == 1e7\nEND OUTPUT\n";

TEST(RunFaults, ASecondRunOfARunningModelStopsAndLeavesTheFirstRunsFilesWhole) {
  model m;
  write_lake(m, netcdf_output);
  const pid_t first = start_run(m, "lake.fvc");
  ASSERT_TRUE(wait_until([&] { return m.read("lake.log").find("Entering timestep loop\n") != std::string::npos; }));
  const std::string log_before = m.read("lake.log");

  const e2e::result second = m.run("lake.fvc", 1);
  EXPECT_EQ(second.status, 1) << second.out;
  EXPECT_NE(second.err.find("lake.log is being written by another run of this model, still running"),
            std::string::npos)
      << second.err;
  // The first run's log goes on from where it was, none of the second run's lines in it, and its
  // results still read.
  const std::string log_after = m.read("lake.log");
  EXPECT_EQ(log_after.substr(0, log_before.size()), log_before);
  EXPECT_EQ(log_after.find("Fatal Error"), std::string::npos);
  std::string dump;
  EXPECT_EQ(e2e::shell("HDF5_USE_FILE_LOCKING=FALSE ncdump -h '" + m.file("lake.nc") + "'", &dump), 0) << dump;
  // Nor when the running run's log and results have other names too (a hard link is replaced
  // only where no run holds it).
  ASSERT_EQ(::link(m.file("lake.log").c_str(), m.file("kept.log").c_str()), 0);
  ASSERT_EQ(::link(m.file("lake.nc").c_str(), m.file("kept.nc").c_str()), 0);
  const e2e::result third = m.run("lake.fvc", 1);
  EXPECT_EQ(third.status, 1) << third.out;
  EXPECT_NE(third.err.find("lake.log is being written by another run of this model, still running"),
            std::string::npos)
      << third.err;
  EXPECT_EQ(m.read("lake.log").find("Fatal Error"), std::string::npos);

  // SIGTERM: the step ends, the outputs are closed, the log says why, the status is 128 + 15.
  ::kill(first, SIGTERM);
  const int st = wait_run(first);
  ASSERT_TRUE(WIFEXITED(st)) << "ended by the signal itself";
  EXPECT_EQ(WEXITSTATUS(st), 128 + SIGTERM);
  const std::vector<std::string> log = e2e::lines_of(m.read("lake.log"));
  EXPECT_GE(e2e::find_line(log, "Exiting timestep loop"), 0);
  EXPECT_GE(e2e::find_line(log, "Simulation Summary:"), 0);
  const int last = e2e::find_line(log, "Run interrupted at t = ");
  ASSERT_GE(last, 0) << m.read("lake.log");
  EXPECT_NE(log[static_cast<size_t>(last)].find(" hrs (SIGTERM)."), std::string::npos) << log[static_cast<size_t>(last)];
  EXPECT_EQ(e2e::find_line(log, "Run Successful."), -1);
  EXPECT_EQ(e2e::shell("ncdump -v ResTime '" + m.file("lake.nc") + "'", &dump), 0) << dump;
  EXPECT_NE(dump.find("ResTime = 0 ;"), std::string::npos) << dump;

  // The claim ended with the run: the model runs again.
  write_lake(m, netcdf_output, 0.01);
  const e2e::result again = m.run("lake.fvc", 1);
  EXPECT_EQ(again.status, 0) << again.out << again.err;
}

// SIGTERM during the set-up said "the run stops at the end of this step" while the set-up went on
// for minutes (a grid of millions of points mapped to the mesh): it now stops the set-up where it
// is, and the run ends as a stopped run does, its log closed, with 128 + 15.
TEST(RunFaults, SigtermInTheSetUpStopsTheRunThere) {
  model m;
  basin b;
  b.nx = 60;
  b.ny = 40;
  m.write("mesh.2dm", b.text());
  // a rotated grid of 4 million points beside the basin: each of its 2,400 cells searches all of it
  m.write("lake.fvc",
          control("INITIAL WATER LEVEL == 1.0\nGRID DEFINITION == 2000, 1000, 0.5, 2000, 2000, 1, 1\n"
                  "END GRID\n",
                  1000.0));
  const pid_t run = start_run(m, "lake.fvc");
  ASSERT_TRUE(wait_until([&] {
    return m.read("lake.log").find("Constructing grid to mesh-cells map") != std::string::npos;
  })) << m.read("batch.err");
  ::kill(run, SIGTERM);
  int st = 0;
  const bool ended = wait_until([&] { return ::waitpid(run, &st, WNOHANG) == run; });
  if (!ended) {
    ::kill(run, SIGKILL);
    wait_run(run);
  }
  ASSERT_TRUE(ended) << "the set-up went on";
  ASSERT_TRUE(WIFEXITED(st)) << "ended by the signal itself";
  EXPECT_EQ(WEXITSTATUS(st), 128 + SIGTERM);
  EXPECT_NE(m.read("batch.err").find("SIGTERM received: the run stops in its set-up"), std::string::npos)
      << m.read("batch.err");
  const std::vector<std::string> log = e2e::lines_of(m.read("lake.log"));
  EXPECT_GE(e2e::find_line(log, "Simulation Summary:"), 0);
  EXPECT_GE(e2e::find_line(log, "Run interrupted in its set-up (SIGTERM)."), 0) << m.read("lake.log");
  EXPECT_EQ(e2e::find_line(log, "Entering timestep loop"), -1);
  EXPECT_EQ(m.read("lake.log").find("ERROR"), std::string::npos) << m.read("lake.log");
  EXPECT_EQ(e2e::find_line(log, "Fatal Error"), -1);
}

TEST(RunFaults, ResultFilesHeldByAnotherRunAreLeftAsTheyAre) {
  // Two models of one name in two folders writing into one results folder: the logs differ, the
  // results file is the same.
  model m;
  for (const char* folder : {"a", "b", "results"}) ::mkdir(m.file(folder).c_str(), 0755);
  m.write("a/mesh.2dm", basin{}.text());
  m.write("b/mesh.2dm", basin{}.text());
  const std::string out = "OUTPUT DIR == ../results\n" + netcdf_output;
  m.write("a/lake.fvc", control("INITIAL WATER LEVEL == 1.0\n" + out, 1000.0));
  m.write("b/lake.fvc", control("INITIAL WATER LEVEL == 1.0\n" + out, 0.01));
  const pid_t first = start_run(m, "a/lake.fvc");
  ASSERT_TRUE(wait_until([&] { return m.read("a/lake.log").find("Entering timestep loop\n") != std::string::npos; }));
  const e2e::result second = m.run("b/lake.fvc", 1);
  ::kill(first, SIGKILL);
  wait_run(first);
  EXPECT_EQ(second.status, 1) << second.out;
  EXPECT_NE(second.err.find("results/lake.nc is being written by another run, still running"), std::string::npos)
      << second.err;
  std::string dump;
  EXPECT_EQ(e2e::shell("ncdump -v ResTime '" + m.file("results/lake.nc") + "'", &dump), 0) << dump;
}

// A results file open in a reader (QGIS, ncview and netCDF4 scripts hold NetCDF-4 files through
// HDF5, which locks them): the next run cut it to nothing, and the mass file written before it,
// and then failed with "Permission denied".  So it did with the statistics file, which QGIS shows
// the maxima from, cut after the whole run, and with the particles' trajectory file, cut before
// the map outputs were claimed, and with the geometry echo.  (The particle control file lies beside the main one, the run
// started in their folder: without an OUTPUT DIR that stopped with "Could not make directory:".)
TEST(RunFaults, AResultFileOpenInAReaderSurvivesTheNextRun) {
  model m;
  m.write("mesh.2dm", basin{}.text());
  m.write("lake.fvptm",
          "Group == A\nEnd Group\nSeed Particles == POINT, 1030, 2020\n  Group Mass == 10\nEnd Seed\n"
          "Output == PTM_NETCDF\n  Output Interval == 10\nEnd Output\n");
  m.write("lake.fvc", control("INITIAL WATER LEVEL == 1.0\nECHO GEOMETRY NETCDF == 1\n"
                              "PARTICLE TRACKING CONTROL FILE == lake.fvptm\n"
                              "OUTPUT == MASS\nOUTPUT INTERVAL == 10\nEND OUTPUT\nOUTPUT == NETCDF\n"
                              "OUTPUT PARAMETERS == H\nOUTPUT STATISTICS == MAX\nOUTPUT INTERVAL == 1e7\nEND OUTPUT\n",
                              0.01));
  const e2e::result first = m.run("lake.fvc", 1);
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  const std::vector<std::string> results = {"lake.nc", "lake_STATS.nc", "lake_ptm.nc", "lake_geo.nc", "lake_MASS.csv"};
  std::vector<std::string> before;
  for (const std::string& f : results) {
    before.push_back(m.read(f));
    ASSERT_FALSE(before.back().empty()) << f;
  }

  for (const std::string held : {"lake.nc", "lake_STATS.nc", "lake_ptm.nc", "lake_geo.nc"}) {
    int reader = -1;
    ASSERT_EQ(nc_open(m.file(held).c_str(), NC_NOWRITE, &reader), NC_NOERR) << held;
    const e2e::result second = m.run("lake.fvc", 1);
    EXPECT_EQ(second.status, 1) << held << second.out;
    EXPECT_NE(second.err.find("ERROR: Results file " + held + " is open in another program, which holds it locked"),
              std::string::npos)
        << held << second.err;
    for (size_t k = 0; k < results.size(); ++k) {
      EXPECT_TRUE(m.read(results[k]) == before[k]) << results[k] << " changed while " << held << " was held";
    }
    int ndims = -1;
    EXPECT_EQ(nc_inq_ndims(reader, &ndims), NC_NOERR) << "the reader reads on";
    EXPECT_GT(ndims, 0) << held;
    nc_close(reader);
  }

  // Closed there, the files are written again.
  const e2e::result third = m.run("lake.fvc", 1);
  EXPECT_EQ(third.status, 0) << third.out << third.err;
}

// Links at the names of result and log files (out/run.nc, the log, the CFL statistics, a mass
// file, a VTK record) were followed and the files they point to, outside the output folders,
// overwritten; so were the files of other names of a hard link (the victim of out/run.nc then
// held HDF5 data), at every result and log name but the restarts, which are renamed into place.
// Each link is replaced by the file; what it stood for is left as it was, and a symbolic link to
// nothing does not create its target.
class LinkAtTheName : public ::testing::TestWithParam<bool> {};  // a hard link, or a symbolic one

TEST_P(LinkAtTheName, IsReplacedAndWhatItStandsForKeptAsItWas) {
  const bool hard = GetParam();
  // NetCDF and the plain files, then XMDF (a run writes one of the two map formats)
  const std::string common = "LOG DIR == log\nOUTPUT DIR == out\nINITIAL WATER LEVEL == 1.0\n";
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {netcdf_output +
           "OUTPUT == MASS\nEND OUTPUT\nOUTPUT == VTK\nOUTPUT INTERVAL == 18\nEND OUTPUT\n"
           "OUTPUT == POINTS\nOUTPUT POINTS FILE == pts.csv\nEND OUTPUT\nOUTPUT == FLUX\nEND OUTPUT\n"
           "OUTPUT == DAT\nOUTPUT PARAMETERS == H\nEND OUTPUT\nWRITE RESTART DT == 0.005\n",
       {"out/lake.nc", "out/lake_MASS.csv", "out/lake_0001.vtk", "log/lake.log", "log/lake_ext_cfl_dt.csv",
        "out/lake_POINTS.csv", "out/lake_FLUX.csv", "out/lake_H.dat", "log/lake.rst"}},
      {"OUTPUT == XMDF\nOUTPUT PARAMETERS == H\nEND OUTPUT\n", {"out/lake.xmdf", "log/lake.log"}}};
  for (const auto& [outputs, names] : runs) {
    SCOPED_TRACE(outputs);
    model m;
    for (const char* folder : {"out", "log", "elsewhere"}) ::mkdir(m.file(folder).c_str(), 0755);
    basin b;
    b.west_nodestring = true;
    m.write("mesh.2dm", b.text());
    m.write("pts.csv", "X,Y,ID\n1015,2015,1\n");
    m.write("lake.fvc", control(common + outputs, 0.01));
    for (size_t k = 0; k < names.size(); ++k) {
      const std::string target = m.file("elsewhere/" + std::to_string(k));
      m.write("elsewhere/" + std::to_string(k), "precious\n");
      const std::string name = m.file(names[k]);
      ASSERT_EQ(hard ? ::link(target.c_str(), name.c_str()) : ::symlink(target.c_str(), name.c_str()), 0);
    }
    if (!hard) {
      ASSERT_EQ(::symlink(m.file("elsewhere/none").c_str(), m.file("out/lake_0002.vtk").c_str()), 0);
    }
    const e2e::result r = m.run("lake.fvc", 1);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (size_t k = 0; k < names.size(); ++k) {
      EXPECT_EQ(m.read("elsewhere/" + std::to_string(k)), "precious\n") << names[k];
      struct stat st{};
      ASSERT_EQ(::lstat(m.file(names[k]).c_str(), &st), 0) << names[k];
      EXPECT_TRUE(S_ISREG(st.st_mode)) << names[k] << " is still a link";
      EXPECT_EQ(st.st_nlink, 1u) << names[k] << " is still a hard link";
      EXPECT_GT(st.st_size, 9) << names[k];
    }
    if (!hard && m.exists("out/lake_0002.vtk")) {
      struct stat st{};
      EXPECT_TRUE(::lstat(m.file("out/lake_0002.vtk").c_str(), &st) == 0 && S_ISREG(st.st_mode));
      EXPECT_FALSE(m.exists("elsewhere/none"));
    }
    std::string dump;
    const std::string map = names[0];
    EXPECT_EQ(e2e::shell((map.ends_with(".nc") ? "ncdump -h '" : "h5dump -H '") + m.file(map) + "'", &dump), 0)
        << dump;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LinkAtTheName, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Hard" : "Symbolic"); });

// A killed run leaves its VTK records whole: each is written under a temporary name and renamed
// when complete (a kill within a write left the record of that name cut, or empty).
TEST(RunFaults, VtkRecordsAreWholeAfterAKill) {
  model m;
  basin b;
  b.nx = 60;
  b.ny = 40;
  m.write("mesh.2dm", b.text());
  // a record of the map and one of the particles every step: the run spends most of its time
  // writing them
  m.write("lake.fvptm", "Group == A\nEnd Group\nSeed Particles == POINT, 1300, 2200\n  Group Mass == 20000\n"
                        "End Seed\nOutput == PTM_VTK\n  Output Interval == 0\nEnd Output\n");
  m.write("lake.fvc", control("INITIAL WATER LEVEL == 1.0\nPARTICLE TRACKING CONTROL FILE == lake.fvptm\n"
                              "OUTPUT == VTK\nOUTPUT PARAMETERS == H, V, D\nOUTPUT INTERVAL == 0\nEND OUTPUT\n",
                              1000.0));
  const auto record = [](const char* stem, int n) {
    char name[48];
    std::snprintf(name, sizeof name, "%s_%04d.vtk", stem, n);
    return std::string(name);
  };
  // the size of every complete record (fixed-width text of one mesh, of one set of particles)
  size_t whole[2] = {0, 0};
  for (const int delay_ms : {150, 260, 370, 480, 590}) {
    const pid_t run = start_run(m, "lake.fvc");
    ASSERT_TRUE(wait_until([&] { return m.exists("lake_0002.vtk") && m.exists("lake_ptm_GID1_0002.vtk"); }))
        << m.read("batch.err");
    ::usleep(static_cast<useconds_t>(delay_ms) * 1000);
    ::kill(run, SIGKILL);
    wait_run(run);
    int k = 0;
    for (const char* stem : {"lake", "lake_ptm_GID1"}) {
      if (whole[k] == 0) whole[k] = m.read(record(stem, 1)).size();
      int records = 0;
      for (int n = 1; m.exists(record(stem, n)); ++n, ++records) {
        EXPECT_EQ(m.read(record(stem, n)).size(), whole[k]) << record(stem, n) << " after " << delay_ms << " ms";
      }
      EXPECT_GE(records, 2) << stem;
      ++k;
    }
  }
}

// An allocation beyond the memory the run may have said only "allocate error": it now says what
// asked for how much, and the limits to raise.
TEST(RunFaults, AnAllocationBeyondTheMemoryLimitSaysHowMuchAndWhichLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address checker's shadow memory needs more address space than the limit leaves";
#endif
  if (e2e::shell("prlimit --as=3000000000 true", nullptr) != 0) GTEST_SKIP() << "prlimit cannot limit the address space";
  model m;
  // 20,000 cells, whose own arrays (some 40 MB) let a grid of 3.5 GB be asked for, which the
  // limit does not allow
  basin b;
  b.nx = 200;
  b.ny = 100;
  m.write("mesh.2dm", b.text());
  m.write("lake.fvc",
          control("INITIAL WATER LEVEL == 1.0\nGRID DEFINITION == 990.0, 1990.0, 0.0, 14790, 14790, 1.0, "
                  "1.0\nEND GRID\n",
                  0.01));
  std::string out;
  e2e::shell("cd '" + m.dir() + "' && (OMP_NUM_THREADS=2 prlimit --as=3000000000 '" RAVLENFV_EXE
             "' lake.fvc > .stdout 2> .stderr < /dev/null; echo $? > .status)",
             &out);
  EXPECT_EQ(m.read(".status"), "1\n") << m.read(".stderr");
  const std::vector<std::string> err = e2e::lines_of(m.read(".stderr"));
  const int at = e2e::find_line(err, "ERROR: allocate error in fvgrid_");
  ASSERT_GE(at, 0) << m.read(".stderr");
  EXPECT_NE(err[static_cast<size_t>(at)].find(
                " bytes (1.6 GiB) were asked for and could not be had; the run may use "
                "at most 3e+09 bytes (2.8 GiB) of address space (ulimit -v)"),
            std::string::npos)
      << err[static_cast<size_t>(at)];
  EXPECT_TRUE(err[static_cast<size_t>(at)].ends_with(": raise the limit, or make the model smaller"));
}

TEST(RunFaults, XmdfResultsReadDuringTheRunAndAfterAKill) {
  model m;
  // A record every 10 s, some dozen steps apart, and a progress line every step into a pipe that
  // nobody reads: once it is full the run waits in a write between two records (not within the
  // writing of one), where a reader and the kill find it.
  write_lake(m, "DISPLAY DT == 0\nOUTPUT == XMDF\nOUTPUT PARAMETERS == H, V\nOUTPUT INTERVAL == 10\nEND OUTPUT\n");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t run = start_run(m, "lake.fvc", fds[1]);
  ::close(fds[1]);
  const int size = ::fcntl(fds[0], F_GETPIPE_SZ);
  const bool blocked = wait_until([&] {
    int queued = 0;
    return ::ioctl(fds[0], FIONREAD, &queued) == 0 && queued > size - 256;
  });
  const std::string file = "'" + m.file("lake.xmdf") + "'";
  std::string during;
  const bool read = blocked && e2e::shell("HDF5_USE_FILE_LOCKING=FALSE h5dump -H " + file, &during) == 0;
  ::kill(run, SIGKILL);
  wait_run(run);
  ::close(fds[0]);
  EXPECT_TRUE(blocked);
  EXPECT_TRUE(read) << during;
  EXPECT_NE(during.find("DATASET \"Values\""), std::string::npos) << during;

  std::string after;
  ASSERT_EQ(e2e::shell("h5dump -d /lake/temporal/H/Times " + file, &after), 0) << after;
  // Whole records only: as many times as activity rows and value rows.
  const auto rows = [&](const std::string& dataset) {
    std::string text;
    e2e::shell("h5dump -H -d /lake/temporal/" + dataset + " " + file, &text);
    const size_t at = text.find("DATASPACE  SIMPLE { ( ");
    return at == std::string::npos ? -1L : std::strtol(text.c_str() + at + 22, nullptr, 10);
  };
  const long n = rows("H/Times");
  EXPECT_GE(n, 3);
  EXPECT_EQ(rows("H/Values"), n);
  EXPECT_EQ(rows("V/Values"), n);
  EXPECT_EQ(rows("V_magnitude/Active"), n);

  // The kill left no claim behind.
  write_lake(m, "OUTPUT == XMDF\nOUTPUT PARAMETERS == H\nEND OUTPUT\n", 0.01);
  const e2e::result again = m.run("lake.fvc", 1);
  EXPECT_EQ(again.status, 0) << again.out << again.err;
}

TEST(RunFaults, ASecondSignalStopsTheRunAtOnce) {
  // The run's standard output is a pipe nobody reads: once it is full the run waits in a write
  // and cannot reach the end of its step, so only the second signal can end it.
  model m;
  write_lake(m, "DISPLAY DT == 0\n");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t run = start_run(m, "lake.fvc", fds[1]);
  ::close(fds[1]);
  const int size = ::fcntl(fds[0], F_GETPIPE_SZ);
  ASSERT_TRUE(wait_until([&] {
    int queued = 0;
    return ::ioctl(fds[0], FIONREAD, &queued) == 0 && queued > size - 256;
  }));
  ::kill(run, SIGTERM);
  EXPECT_TRUE(wait_until([&] { return m.read("batch.err").find("SIGTERM received") != std::string::npos; }))
      << m.read("batch.err");
  ::kill(run, SIGTERM);
  const int st = wait_run(run);
  ::close(fds[0]);
  ASSERT_TRUE(WIFSIGNALED(st)) << "exit status " << WEXITSTATUS(st);
  EXPECT_EQ(WTERMSIG(st), SIGTERM);
}

// A closed channel of 40 by 4 quadrilaterals 10 m long and 1 m deep, with a 0.5 m step of the
// level in its middle: a dam break at the step the control lines give.
void write_dam(const model& m, const std::string& step_lines) {
  basin b;
  b.nx = 40;
  b.ny = 4;
  b.zb = [](int) { return -1.0; };
  m.write("mesh.2dm", b.text());
  m.write("dam.fvc", "GEOMETRY 2D == mesh.2dm\nSTART TIME == 0.0\nEND TIME == 0.5\nMODE SPLIT == 0\n" + step_lines +
                         "INITIAL CONDITION 2D == ic.csv\n");
  m.write("ic.csv", e2e::still_ic(b, [](const basin::cell& c) { return c.x < 1200.0 ? 0.5 : 0.0; }));
}

TEST(RunFaults, AStepTheSchemeCannotTakeStopsTheRunWithTheCellTimeAndValue) {
  // The minimum step forces some ten times the stable one: without STABILITY LIMITS the run stops
  // at the first cell whose speed no wave of the model reaches, long before the state is NaN.
  model m;
  write_dam(m, "TIMESTEP LIMITS == 10.0, 10.0\n");
  const e2e::result r = m.run("dam.fvc", 2);
  EXPECT_EQ(r.status, 1) << r.out;
  const std::regex what("(Speed of [0-9.E+-]+ m/s at cell [0-9]+ layer 1 \\(depth [0-9.E+-]+ m\\) is beyond the fastest "
                        "wave this model can carry|Water level of [0-9.E+-]+ m at cell [0-9]+ is above any this "
                        "model can reach).* at t = [0-9.]+ hrs: the run has become unstable");
  EXPECT_TRUE(std::regex_search(r.err, what)) << r.err;
  EXPECT_EQ(r.out.find("Run Successful."), std::string::npos);

  // At the default Courant number the same dam break runs to its end within those bounds.
  write_dam(m, "");
  const e2e::result good = m.run("dam.fvc", 2);
  EXPECT_EQ(good.status, 0) << good.out << good.err;
  EXPECT_NE(good.out.find("No CONSTANT TIME STEP or TIMESTEP LIMITS given"), std::string::npos);
}

TEST(RunFaults, AConstantStepTheExternalSubStepsCutShortIsSaidAndCounted) {
  // Under mode splitting the sub-steps of a 1000 s step end it after a few seconds,
  // when the water they move through a face nears a side's depth.
  model m;
  write_dam(m, "CONSTANT TIMESTEP == 1000\n");
  std::string fvc = m.read("dam.fvc");
  fvc.replace(fvc.find("MODE SPLIT == 0\n"), 16, "MODE SPLIT == 1\n");
  m.write("dam.fvc", fvc.replace(fvc.find("END TIME == 0.5"), 15, "END TIME == 0.05"));
  const e2e::result r = m.run("dam.fvc", 1);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("CONSTANT TIMESTEP == 1000.000 is not kept: at t = 0.000000 hrs the external-mode sub-steps ended "
                       "the step after "),
            std::string::npos)
      << r.err;
  const std::vector<std::string> log = e2e::lines_of(m.read("dam.log"));
  const int cut = e2e::find_line(log, "Number of timesteps cut short of the CONSTANT TIMESTEP = ");
  ASSERT_GE(cut, 0);
  EXPECT_GT(std::atoi(log[static_cast<size_t>(cut)].c_str() + 57), 10);
}

TEST(RunFaults, ACourantNumberNoMeshRunsStablyIsRefusedOnItsLine) {
  model m;
  write_dam(m, "TIMESTEP LIMITS == 0.01, 1000.0\nCFL == 100\n");
  const e2e::result r = m.run("dam.fvc", 1);
  EXPECT_EQ(r.status, 1) << r.out;
  // The reader reports the line in the log and stops with "Error reading input file".
  EXPECT_NE(r.out.find("CFL must not be greater than 2 (the scheme is stable up to 1 on every mesh, docs/solver.md) "
                       "on line 6"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Entering timestep loop"), std::string::npos);
}

}  // namespace

namespace {

// Inputs that are no regular files: each would never end (a device) or wait for a writer that
// never comes (a FIFO).  The run stops at once with the name and status 1.
struct special_input {
  const char* name;
  std::string fvc;  ///< the control file run (the FIFO "pipe" and "pipe.fvc" exist)
  std::string extra;
  std::string file;  ///< the file the message names (as the control file names it)
};
void PrintTo(const special_input& c, std::ostream* os) { *os << c.name; }

class SpecialInputs : public ::testing::TestWithParam<special_input> {};

TEST_P(SpecialInputs, AreRefusedByNameAtOnce) {
  const special_input& c = GetParam();
  model m;
  m.timeout = 20;  // a hang ends as status 124
  basin b;
  b.west_nodestring = true;
  m.write("mesh.2dm", b.text());
  m.write("run.fvc", control("INITIAL WATER LEVEL == 1.0\n" + c.extra, 0.01));
  ASSERT_EQ(::mkfifo(m.file("pipe").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(m.file("pipe.fvc").c_str(), 0644), 0);
  const e2e::result r = m.run(c.fvc, 1);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("Unable to open file: " + c.file +
                       " (it is not a regular file but a device, a pipe or a socket, which an input cannot be)"),
            std::string::npos)
      << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpecialInputs,
    ::testing::Values(special_input{"MeshOfZeros", "run.fvc", "GEOMETRY 2D == /dev/zero\n", "/dev/zero"},
                      special_input{"RandomBoundary", "run.fvc", "BC == WL, 1, /dev/urandom\nEND BC\n", "/dev/urandom"},
                      special_input{"IncludeFifo", "run.fvc", "INCLUDE == pipe\n", "pipe"},
                      special_input{"ControlFileFifo", "pipe.fvc", "", "pipe.fvc"}),
    [](const auto& info) { return std::string(info.param.name); });

/// A way editors end lines: each text file of a model saved so.
struct line_ends {
  const char* name;
  const char* bom;  ///< what goes before the first line
  const char* end;  ///< what ends every line
};
void PrintTo(const line_ends& c, std::ostream* os) { *os << c.name; }

class LineEnds : public ::testing::TestWithParam<line_ends> {};

// The control file, its include, the mesh and a boundary file, all saved alike, read as their
// lines: a carriage return alone (old Mac editors, some spreadsheet exports) made one line of a
// file, so an include kept only its first key.
TEST_P(LineEnds, EveryLineOfEveryTextInputIsRead) {
  const line_ends& c = GetParam();
  const auto saved = [&](const std::string& text) {
    std::string s = c.bom;
    for (char ch : text) s += ch == '\n' ? std::string(c.end) : std::string(1, ch);
    return s;
  };
  model m;
  basin b;
  b.west_nodestring = true;
  m.write("mesh.2dm", saved(b.text()));
  m.write("times.fvc", saved("START TIME == 0.0\nEND TIME == 0.01\nCFL == 0.8\nINITIAL WATER LEVEL == 1.0\n"));
  m.write("wl.csv", saved("TIME,WL\n0.0,1.0\n1.0,1.0\n"));
  m.write("run.fvc", saved("GEOMETRY 2D == mesh.2dm\nINCLUDE == times.fvc\nTIMESTEP LIMITS == 0.01, 5.0\n"
                           "MODE SPLIT == 0\nBC == WL, 1, wl.csv\nEND BC\n"));
  const e2e::result r = m.run("run.fvc", 1);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Found 24 2D cells."), std::string::npos) << r.out;
  // the include's last keys
  EXPECT_NE(r.out.find("\nCFL ==   0.8000000\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nINITIAL WATER LEVEL ==    1.000000\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Run Successful."), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Saved, LineEnds,
                         ::testing::Values(line_ends{"WindowsWithByteOrderMark", "\xEF\xBB\xBF", "\r\n"},
                                           line_ends{"CarriageReturnsOnly", "", "\r"},
                                           line_ends{"CarriageReturnsWithByteOrderMark", "\xEF\xBB\xBF", "\r"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
