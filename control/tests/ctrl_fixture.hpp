// A control file written into a fresh folder, read by the reader with the run log open there,
// and what came out: the record, its dump, the log and the error state.
#pragma once

#include <gtest/gtest.h>
#include <omp.h>

#include <sstream>
#include <string>
#include <vector>

#include "control/fvctrl_mod.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "foundation/tests/test_util.hpp"
#include "particles/fvptm_mod.hpp"
#include "sediment/fvsed_mod.hpp"

namespace ctrltest {

/// The two keys every readable control file needs.
inline const std::string times = "Start Time == 0\nEnd Time == 1\n";

/// A key line read on its own after the two time lines (so it is line 3 of its file): the fields
/// it leaves (dump name, value) and whole lines it writes to the log.
struct key_case {
  std::string line;
  std::vector<std::pair<std::string, std::string>> fields;
  std::vector<std::string> echoes;
};

/// A bad key line read the same way: its report's message line and fields after it.
struct bad_case {
  std::string line;
  std::string message;
  std::vector<std::pair<std::string, std::string>> fields;
};

class CtrlFile : public ::testing::Test {
 protected:
  testutil::TempDir dir;
  fvctrl_type::fvctrl c;
  std::string log;

  void SetUp() override {
    threads_ = omp_get_max_threads();
    fverror_mod::reset_for_tests();
    fvfile_mod::reset_for_tests();
    ravlen_fvc::fvchardware = -1;
    ravlen_fvc::fvcdeviceid = -1;
    fvglobal_mod::set_rstfil("");
    fvglobal_mod::set_path(dir.path() + "/");
    // The main program's start-up creates the sediment and particle-tracking control objects.
    fvsed_mod::fvsed_ctrl{}.ctrl_initialise();
    fvptm_mod::fvptm_ctrl{}.ctrl_initialise();
  }
  void TearDown() override {
    omp_set_num_threads(threads_);  // a GPU run leaves one thread
    fvlog_mod::closelog();
    fverror_mod::reset_for_tests();
    fvfile_mod::reset_for_tests();
  }

  /// Write a file of the test's folder (sub-folders are made).
  void write(const std::string& name, const std::string& text) {
    const std::string p = dir.file(name);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    testutil::write_file(p, text);
  }

  /// Read the control file `name` holding `text`; true when no error was raised.
  bool read(const std::string& text, const std::string& name = "run.fvc") {
    write(name, text);
    fvlog_mod::openlog(dir.file(name), dir.path() + "/", "run");
    fvctrl_mod::fvctrl_construct(c, name);
    fvlog_mod::closelog();
    log = testutil::read_file(dir.file("run.log"));
    return !fverror_mod::errstat.load();
  }

  /// Whether the log holds this exact line.
  bool logged(const std::string& line) const {
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);) {
      if (l == line) return true;
    }
    return false;
  }

  /// Lines of the log that begin with the prefix.
  std::vector<std::string> log_lines(const std::string& prefix) const {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);) {
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }

  /// The value of one field in the dump ("" when absent).
  std::string field(const std::string& name) const {
    std::istringstream in(fvctrl_mod::fvctrl_dump(c));
    const std::string p = name + " = ";
    for (std::string l; std::getline(in, l);) {
      if (l.rfind(p, 0) == 0) return l.substr(p.size());
    }
    return "";
  }

  /// Number of framed line-error reports in the log.
  int reports() const { return static_cast<int>(log_lines(std::string(70, '*')).size()) / 2; }

  /// Each line is read, stores its fields and writes its echoes.
  void expect_keys(const std::vector<key_case>& cases) {
    for (const key_case& k : cases) {
      SetUp();
      ASSERT_TRUE(read(times + k.line + "\n")) << k.line << "\n" << log;
      for (const auto& [name, value] : k.fields) EXPECT_EQ(field(name), value) << k.line << ": " << name;
      for (const auto& e : k.echoes)
        EXPECT_TRUE(logged(e)) << k.line << ": no echo line [" << e << "]\n" << log;
    }
  }

  /// Each line is reported with its message, leaves its fields, and fails the reading.
  void expect_bad_lines(const std::vector<bad_case>& cases) {
    for (const bad_case& b : cases) {
      SetUp();
      EXPECT_FALSE(read(times + b.line + "\n")) << b.line;
      EXPECT_TRUE(logged(b.message)) << b.line << ": no report [" << b.message << "]\n" << log;
      for (const auto& [name, value] : b.fields) EXPECT_EQ(field(name), value) << b.line << ": " << name;
      EXPECT_EQ(fverror_mod::errstr(), "Error reading input file") << b.line;
    }
  }

 private:
  int threads_ = 1;
};

}  // namespace ctrltest
