/*
 * Checks the delivered wave and turbulence plug-ins in three ways: by listing their dynamic
 * symbols, by reading their variables and calling the harmless entries in this process, and by
 * running a separate probe program. The probe is needed because the entries that report an empty
 * library end the process, which would take the test runner with them. Each child's exit status
 * and standard output are captured, and the log it leaves in a temporary folder is compared with
 * the same text. The tool, library and probe paths are macros that must be supplied when this is
 * compiled.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "plugins/include/ravlenfv_external_plugin.h"

namespace {

struct Result {
  int status = -1;  // exit status, -1 when the child did not exit normally
  std::string out;  // standard output
};

// The command goes through the shell, so it may start with a VAR=value assignment. Standard error
// is dropped, and if the pipe cannot be opened the result keeps status -1 and empty output.
Result run(const std::string& cmd) {
  Result r;
  if (FILE* f = ::popen((cmd + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) r.out.append(buf, n);
    // The output is read to its end first, so the child can't block on a full pipe while this
    // waits for it.
    const int st = ::pclose(f);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  return r;
}

// A file that can't be opened reads as an empty string, so an absent log shows up as a text
// mismatch.
std::string read_file(const std::string& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::set<std::string> symbol_names(const std::string& nm_output) {
  std::set<std::string> names;
  std::istringstream in(nm_output);
  std::string line;
  while (std::getline(in, line)) {
    // The name follows the last blank: "0000000000004010 D ravlenfv_external_turb_fid" gives
    // "ravlenfv_external_turb_fid". Lines without a blank are skipped.
    const size_t blank = line.find_last_of(' ');
    if (blank != std::string::npos) names.insert(line.substr(blank + 1));
  }
  return names;
}

class LogFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ravlen-plugin-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer;
    // dir_ is set only once the folder exists.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string log() const { return read_file(dir_ + "/probe.log"); }
  // env stands before the program name, so the shell sets it for this one child.
  Result probe(const std::string& mode, const std::string& env = "") const {
    return run(env + " " + PLUGIN_PROBE + " " + mode + " " + dir_);
  }
  std::string dir_;
};

// The plug-in puts one blank before each line, both on the screen and in the log, so one text
// serves for both comparisons.
const char* const wave_lines =
    " External wave library is empty.\n"
    " Replace external wave library 'ravlenfv_external_wave'.\n"
    " Exiting.\n";
const char* const turb_lines =
    " External turbulence library is empty.\n"
    " Specify an 'internal' turbulence model.\n"
    " Or alternatively replace external turbulence library 'ravlenfv_external_turb'.\n"
    " Exiting.\n";

}  // namespace

TEST(PluginSymbols, EachLibraryExportsExactlyItsEntriesAndVariablesUnversionedAndUnmangled) {
  struct Case {
    const char* lib;
    const char* soname;
    std::set<std::string> exports;
  };
  const Case cases[] = {
      {WAVE_SO,
       "libravlenfv_external_wave.so.1",
       {"ravlenfv_get_extern_wave_geom", "ravlenfv_construct_extern_wave", "ravlenfv_do_extern_wave",
        "ravlenfv_destruct_extern_wave", "ravlenfv_external_wave_module_init",
        "ravlenfv_external_wave_wvtimes", "ravlenfv_external_wave_wvdat", "ravlenfv_external_wave_init"}},
      {TURB_SO,
       "libravlenfv_external_turb.so.1",
       {"ravlenfv_construct_extern_turb", "ravlenfv_do_extern_turb", "ravlenfv_destruct_extern_turb",
        "ravlenfv_external_turb_module_init", "ravlenfv_external_turb_turb", "ravlenfv_external_turb_fid",
        "ravlenfv_external_turb_slash", "ravlenfv_external_turb_init", "ravlenfv_external_turb_nlev_max"}},
  };
  for (const Case& c : cases) {
    // Sets are compared whole, so an extra export fails as surely as a lost one.
    EXPECT_EQ(symbol_names(run(std::string(RAVLEN_NM) + " -D --defined-only " + c.lib).out), c.exports)
        << c.lib;
    // Without --defined-only the listing also holds the symbols the library imports, so a mangled
    // or versioned import fails too.
    const std::string all = run(std::string(RAVLEN_NM) + " -D " + c.lib).out;
    EXPECT_EQ(all.find("_Z"), std::string::npos) << all;
    EXPECT_EQ(all.find('@'), std::string::npos) << "symbols carry no version:\n" << all;
    const std::string dyn = run(std::string(RAVLEN_READELF) + " -d " + c.lib).out;
    EXPECT_NE(dyn.find(std::string("Library soname: [") + c.soname + "]"), std::string::npos) << dyn;
    EXPECT_EQ(dyn.find("(NEEDED)"), std::string::npos) << "the plug-in names no libraries:\n" << dyn;
  }
}

TEST(PluginDefaults, SharedVariablesStartAsDocumentedAndTheQuietEntriesSucceed) {
  EXPECT_EQ(ravlenfv_external_turb::fid, 10);
  EXPECT_EQ(ravlenfv_external_turb::slash, '/');
  EXPECT_EQ(ravlenfv_external_turb::init, 0);
  EXPECT_EQ(ravlenfv_external_turb::nlev_max, 0);
  EXPECT_EQ(ravlenfv_external_turb::turb.nlev, 0);
  EXPECT_EQ(ravlenfv_external_turb::turb.dz.base, nullptr);
  EXPECT_EQ(ravlenfv_external_turb::turb.nus.base, nullptr);
  EXPECT_EQ(ravlenfv_external_wave::wvtimes.base, nullptr);
  EXPECT_EQ(ravlenfv_external_wave::wvdat.base, nullptr);
  EXPECT_EQ(ravlenfv_external_wave::init, 0);

  const int32_t unit = 100, itime = 1;
  // Preset to failure, so that reading false afterwards proves the entry wrote it.
  ravlenfv_logical status = RAVLENFV_TRUE;
  ravlenfv_do_extern_wave(&unit, &itime, &ravlenfv_external_wave::wvdat, &status);
  EXPECT_EQ(status, RAVLENFV_FALSE);
  status = RAVLENFV_TRUE;
  // 9 is the length of "waves.inp", passed as the trailing size_t.
  ravlenfv_destruct_extern_wave(&unit, "waves.inp", &status, 9);
  EXPECT_EQ(status, RAVLENFV_FALSE);
  ravlenfv_do_extern_turb(&unit);
  ravlenfv_destruct_extern_turb(&unit);  // harmless without a construction
  ravlenfv_external_wave_module_init();
  ravlenfv_external_turb_module_init();
}

TEST_F(LogFolder, DefaultWaveLibraryAskedForAGridOrAModelSaysItIsEmptyAndEndsWithStatus1) {
  for (const char* mode : {"wave-geom", "wave-construct"}) {
    const Result r = probe(mode);
    EXPECT_EQ(r.status, 1) << mode;
    EXPECT_EQ(r.out, std::string("probe log open\n") + wave_lines) << mode;
    EXPECT_EQ(log(), std::string("probe log open\n") + wave_lines) << mode;
  }
}

TEST_F(LogFolder, DefaultTurbulenceLibraryConstructedSaysItIsEmptyAndEndsWithStatus1) {
  const Result r = probe("turb-construct");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::string("probe log open\n") + turb_lines);
  EXPECT_EQ(log(), std::string("probe log open\n") + turb_lines);

  // This plug-in reports to the unit only when it is open, unlike the wave one, so a closed log
  // leaves just the screen text.
  const Result nolog = run(std::string(PLUGIN_PROBE) + " turb-construct-nolog");
  EXPECT_EQ(nolog.status, 1);
  EXPECT_EQ(nolog.out, turb_lines) << "without an open log the lines go to the screen only";
}

TEST_F(LogFolder, ReplacementBuiltFromThePublishedHeaderIsLoadedInPlaceOfTheDefault) {
  const Result r = probe("wave-run", std::string("LD_LIBRARY_PATH=") + REPLACEMENT_DIR);
  ASSERT_EQ(r.status, 0) << r.out;
  // The 4 by 3 cells of the geometry line have 5 by 4 corner nodes, hence the grid of 5 x 4; 9 is
  // the smallest number of fields the header allows.
  const std::string expected =
      "probe log open\n"
      "geometry 1000 2000 30 50 25 4 3 status 0\n"
      "constructed status 0 times 2 grid 5 x 4 x 9\n"
      "minute 0 time 1: 2 9 270 0.5 7\n"
      "minute 30 time 2: 2.5 10 270 0.5 7\n"
      "destructed status 0\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(log(), "probe log open\nreplacement wave model constructed\n")
      << "the replacement writes to the program's log through the published run-time calls";
}
