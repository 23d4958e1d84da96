// Runs whose files cannot be written: an output folder that fills up ends the run with the NetCDF
// error and exit status 1 (not a crash in the HDF5 library's teardown), and a run folder so long
// that a file the run writes later would get a name beyond the 200-character limit is refused at
// set-up, before the time loop, instead of at the end.
#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

/// The channel of e2e::write_channel with a NetCDF output every 5 s in the folder "out".
void write_filling_channel(const model& m) {
  e2e::write_channel(m, "run.fvc",
                     "OUTPUT DIR == out\nOUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V, D\nOUTPUT INTERVAL == 5\n"
                     "END OUTPUT\n");
  e2e::shell("mkdir -p '" + m.file("out") + "'", nullptr);
}

/// A way to make the output folder's writes fail part way: the command that runs the program
/// (given as a shell text) with them, or empty when this machine does not allow it.
struct full_disk {
  const char* name;
  std::string (*wrap)(const std::string& dir, const std::string& run);
};
void PrintTo(const full_disk& c, std::ostream* os) { *os << c.name; }

/// A tmpfs of the given size mounted on the output folder in a private mount namespace.
std::string tmpfs_of(const std::string& dir, const std::string& run, const char* size) {
  if (e2e::shell("unshare -rm true", nullptr) != 0) return {};
  return "unshare -rm sh -c \"mount -t tmpfs -o size=" + std::string(size) + " tmpfs '" + dir + "/out' && " + run +
         "\"";
}

const full_disk full_disks[] = {
    // the result file grows to 66 kB: full in its header's first sync, and three records later
    {"SmallTmpfs", [](const std::string& d, const std::string& r) { return tmpfs_of(d, r, "24k"); }},
    {"LargerTmpfs", [](const std::string& d, const std::string& r) { return tmpfs_of(d, r, "40k"); }},
    // A file size limit of 40 kB: a write beyond it fails as on a full disk (the signal that
    // would otherwise stop the program is ignored, and stays so across exec).
    {"FileSizeLimit",
     [](const std::string&, const std::string& r) {
       if (e2e::shell("prlimit --fsize=1000000 true", nullptr) != 0) return std::string();
       return "sh -c \"trap '' XFSZ; prlimit --fsize=40000 " + r + "\"";
     }},
};

class FullDisk : public ::testing::TestWithParam<full_disk> {};

TEST_P(FullDisk, EndsTheRunWithTheNetcdfErrorAndStatusOne) {
  model m;
  write_filling_channel(m);
  const std::string run = "env OMP_NUM_THREADS=2 OMP_WAIT_POLICY=PASSIVE '" RAVLENFV_EXE
                          "' run.fvc > .stdout 2> .stderr < /dev/null; echo \\$? > .status";
  const std::string cmd = GetParam().wrap(m.dir(), run);
  if (cmd.empty()) GTEST_SKIP() << "this machine cannot make the output folder's writes fail";
  std::string out;
  e2e::shell("cd '" + m.dir() + "' && " + cmd, &out);
  ASSERT_TRUE(m.exists(".status")) << out;
  // 139 was the segmentation fault of the library's teardown at exit after the failed close
  EXPECT_EQ(m.read(".status"), "1\n") << m.read(".stderr");
  const std::string err = m.read(".stderr"), so = m.read(".stdout");
  EXPECT_NE(err.find("ERROR: Error invoking nf90_"), std::string::npos) << err;
  EXPECT_NE(err.find("NetCDF: HDF error"), std::string::npos) << err;
  EXPECT_NE(so.find("Fatal Error Encountered!"), std::string::npos) << so;
  EXPECT_NE(so.find("Exiting RAVLENFV"), std::string::npos) << so;
}

INSTANTIATE_TEST_SUITE_P(Outputs, FullDisk, ::testing::ValuesIn(full_disks),
                         [](const auto& info) { return std::string(info.param.name); });

/// A result format and what its writer says when the disk fills under it.
struct full_format {
  const char* name;
  std::string output;  ///< the output block
  std::string error;   ///< the start of the "ERROR: " line, which names the file
  const char* size = "24k";  ///< of the output folder's file system
};
void PrintTo(const full_format& c, std::ostream* os) { *os << c.name; }

class FullDiskWrites : public ::testing::TestWithParam<full_format> {};

// Every writer stops the run on a full disk, naming its file and the reason (an XMDF file ran on
// to "Run Successful" with its later records empty; the others named a unit number).
TEST_P(FullDiskWrites, EndTheRunNamingTheFileAndTheFullDisk) {
  const full_format& c = GetParam();
  model m;
  e2e::write_channel(m, "run.fvc", "OUTPUT DIR == out\n" + c.output, false);
  // an hour of records every 5 s: more than the output folder holds in every format
  m.write("run.fvc", e2e::read_file(m.file("run.fvc")) + "END TIME == 1.0\n");
  e2e::shell("mkdir -p '" + m.file("out") + "'", nullptr);
  // the output folder's files are kept beyond the private mount for the readers below
  const std::string cmd = tmpfs_of(m.dir(),
                                   "env OMP_NUM_THREADS=2 OMP_WAIT_POLICY=PASSIVE '" RAVLENFV_EXE
                                   "' run.fvc > .stdout 2> .stderr < /dev/null; echo \\$? > .status; "
                                   "mkdir -p kept && cp -r out/. kept/",
                                   c.size);
  if (cmd.empty()) GTEST_SKIP() << "this machine cannot mount a small file system on the output folder";
  std::string out;
  e2e::shell("cd '" + m.dir() + "' && " + cmd, &out);
  ASSERT_TRUE(m.exists(".status")) << out;
  EXPECT_EQ(m.read(".status"), "1\n") << m.read(".stderr");
  const std::vector<std::string> err = e2e::lines_of(m.read(".stderr"));
  const int at = e2e::find_line(err, "ERROR: " + c.error);
  ASSERT_GE(at, 0) << m.read(".stderr");
  EXPECT_NE(err[static_cast<size_t>(at)].find(": the disk is full"), std::string::npos) << err[static_cast<size_t>(at)];
  EXPECT_EQ(m.read(".stdout").find("Run Successful"), std::string::npos);
  if (!m.exists("kept/run.xmdf")) return;
  // The XMDF file left holds whole records: as many times as value and activity rows in every
  // dataset group (it held one fewer activity row than times and values).
  const auto rows = [&](const std::string& dataset) {
    std::string text;
    e2e::shell("h5dump -H -d /run/temporal/" + dataset + " '" + m.file("kept/run.xmdf") + "'", &text);
    const size_t at = text.find("DATASPACE  SIMPLE { ( ");
    return at == std::string::npos ? -1L : std::strtol(text.c_str() + at + 22, nullptr, 10);
  };
  const long n = rows("H/Times");
  EXPECT_GE(n, 1);
  for (const char* group : {"H", "V", "V_magnitude"}) {
    for (const char* dataset : {"/Times", "/Values", "/Active"}) {
      EXPECT_EQ(rows(std::string(group) + dataset), n) << group << dataset;
    }
  }
}

const std::string every_5s = "OUTPUT PARAMETERS == H, V\nOUTPUT INTERVAL == 5\nEND OUTPUT\n";
INSTANTIATE_TEST_SUITE_P(
    Formats, FullDiskWrites,
    // XMDF in 64 kB, so that whole records are there to read
    ::testing::Values(full_format{"Xmdf", "OUTPUT == XMDF\n" + every_5s,
                                  "XMDF write error: file out/run.xmdf: ", "64k"},
                      full_format{"Dat", "OUTPUT == DATV\n" + every_5s, "error writing to file out/run_"},
                      full_format{"Vtk", "OUTPUT == VTK\n" + every_5s, "error writing to file out/run_0"},
                      full_format{"MassCsv", "OUTPUT == MASS\nOUTPUT INTERVAL == 1\nEND OUTPUT\n",
                                  "error writing to file out/run_MASS.csv: "}),
    [](const auto& info) { return std::string(info.param.name); });

/// A folder the run cannot write into and the message that says why.
struct unwritable {
  const char* name;
  std::string keys;     ///< control lines naming the folder
  const char* mount;    ///< a read-only file system mounted on this folder first; empty: none
  std::string error;    ///< the "ERROR: " line, "<dir>" standing for the model folder
};
void PrintTo(const unwritable& c, std::ostream* os) { *os << c.name; }

class UnwritableFolders : public ::testing::TestWithParam<unwritable> {};

TEST_P(UnwritableFolders, AreNamedWithTheReason) {
  const unwritable& c = GetParam();
  model m;
  m.write("mesh.2dm", basin{}.text());
  m.write("run.fvc", c.keys + e2e::control("INITIAL WATER LEVEL == 1.0\n", 0.01));
  std::string cmd = "OMP_NUM_THREADS=1 '" RAVLENFV_EXE "' run.fvc > .stdout 2> .stderr < /dev/null";
  if (*c.mount != '\0') {
    if (e2e::shell("unshare -rm true", nullptr) != 0) GTEST_SKIP() << "this machine cannot mount a file system";
    e2e::shell("mkdir -p '" + m.file(c.mount) + "'", nullptr);
    cmd = "unshare -rm sh -c \"mount -t tmpfs -o ro tmpfs '" + m.file(c.mount) + "' && " + cmd + "\"";
  }
  std::string out;
  const int st = e2e::shell("cd '" + m.dir() + "' && (" + cmd + ")", &out);
  EXPECT_NE(st, 0);
  std::string want = c.error;
  for (size_t at; (at = want.find("<dir>")) != std::string::npos;) want.replace(at, 5, m.dir());
  const std::vector<std::string> err = e2e::lines_of(m.read(".stderr"));
  const int at = e2e::find_line(err, "ERROR: ");
  ASSERT_GE(at, 0) << m.read(".stderr") << out;
  EXPECT_EQ(err[static_cast<size_t>(at)], "ERROR: " + want);
}

const std::string netcdf_h = "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H\nEND OUTPUT\n";
INSTANTIATE_TEST_SUITE_P(
    Folders, UnwritableFolders,
    ::testing::Values(
        // /proc said "Permission denied ... The disk holding it is full."
        unwritable{"OutputDirInProc", "OUTPUT DIR == /proc/self\n" + netcdf_h, "",
                   "Unable to open file: /proc/self/run.nc (the folder /proc/self does not take new files): this run "
                   "stops and leaves every result as it is"},
        unwritable{"ReadOnlyOutputDir", "OUTPUT DIR == out\n" + netcdf_h, "out",
                   "Unable to open file: out/run.nc (Read-only file system: the folder out is not writable): this "
                   "run stops and leaves every result as it is"},
        // said "error opening log file, run.log" without the folder or the reason
        unwritable{"ReadOnlyLogFolder", "LOG DIR == log\n", "log",
                   "error opening log file, run.log (<dir>/log/run.log: Read-only file system: the folder "
                   "<dir>/log is not writable)"}),
    [](const auto& info) { return std::string(info.param.name); });

/// A run folder of `length` characters below the temporary folder (one level of subfolders of at
/// most 50 characters each), with a lake, its control file "run.fvc", its log beside it.
struct long_folder {
  const char* name;
  size_t length;       ///< characters of the run folder's path
  std::string extra;   ///< control lines
  std::string refused; ///< tail of the refused name; empty: the run goes through
};
void PrintTo(const long_folder& c, std::ostream* os) { *os << c.name; }

class LongRunFolder : public ::testing::TestWithParam<long_folder> {};

TEST_P(LongRunFolder, IsRefusedAtSetUpWhenALaterFileNameWouldBeTooLong) {
  const long_folder& c = GetParam();
  model m;
  std::string dir = m.dir();
  ASSERT_LT(dir.size() + 2, c.length);
  while (dir.size() < c.length) dir += "/" + std::string(std::min<size_t>(50, c.length - dir.size() - 1), 'd');
  ASSERT_EQ(dir.size(), c.length);
  ASSERT_EQ(e2e::shell("mkdir -p '" + dir + "'", nullptr), 0);
  basin b;
  testutil::write_file(dir + "/mesh.2dm", b.text());
  testutil::write_file(dir + "/run.fvc", e2e::control("INITIAL WATER LEVEL == 0.5\n" + c.extra, 0.01));
  std::string out;
  // named with its folder, as from another working folder: the run's files are named from it
  const int st =
      e2e::shell("cd '" + m.dir() + "' && OMP_NUM_THREADS=2 '" RAVLENFV_EXE "' '" + dir + "/run.fvc' < /dev/null", &out);
  if (c.refused.empty()) {
    EXPECT_EQ(st, 0) << out;
    EXPECT_NE(out.find("Run Successful."), std::string::npos) << out;
    return;
  }
  EXPECT_NE(st, 0) << out;
  const std::string name = dir + "/" + c.refused;
  ASSERT_GT(name.size(), 200u);
  EXPECT_NE(out.find("ERROR-STACK:fvdomain_construct:check_file_names:File name too long: " + name + "\n"),
            std::string::npos)
      << out;
  // refused before the time loop: no step was computed
  EXPECT_EQ(out.find("Exiting timestep loop"), std::string::npos) << out;
  EXPECT_EQ(out.find("Entering timestep loop"), std::string::npos) << out;
}

// Beside "run.fvc": "run.rst.tmp" is 11 characters, "run_0.000000.rst.tmp" (a restart named by
// its time) 20, the restart's depth file "run_depth.rst.tmp" 17, the CFL statistics file
// "run_ext_cfl_dt.csv" 18, "run_0004.vtk" 12 ("run_vtkrecords_0004.vtk" 23 with a SUFFIX, longer
// than the restart's names).  A folder of 182 characters ran to its end and then stopped at the
// CFL statistics.
const std::string no_cfl_stats = "OUTPUT CFL STATS == 0\n";
const std::string vtk = "OUTPUT == VTK\nOUTPUT INTERVAL == 18\nEND OUTPUT\n";
const std::string vtk_suffix = "OUTPUT == VTK\nSUFFIX == vtkrecords\nOUTPUT INTERVAL == 18\nEND OUTPUT\n";
const long_folder long_folders[] = {
    {"RestartAtTheEnd", 189, "", "run.rst.tmp"},
    {"TimedRestart", 180, "RESTART OVERWRITE == 0\n", "run_0.000000.rst.tmp"},
    {"RestartDepthFile", 183, no_cfl_stats, "run_depth.rst.tmp"},
    {"CflStatistics", 182, "", "run_ext_cfl_dt.csv"},
    {"VtkRecordFile", 177, no_cfl_stats + vtk_suffix, "run_vtkrecords_0004.vtk"},
    {"EveryNameFits", 181, vtk, ""},
};

INSTANTIATE_TEST_SUITE_P(Names, LongRunFolder, ::testing::ValuesIn(long_folders),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
