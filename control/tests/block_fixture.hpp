// Helpers of the block tests: the part of a record dump that belongs to one list, an expected
// configuration with the block lists sized as the reader sizes them, and a wave model of the
// test's own in place of the plug-in (whose default ends the process).
#pragma once

#include <cstring>
#include <sstream>
#include <string>

#include "control/fvctrl_blocks.hpp"
#include "control/tests/ctrl_fixture.hpp"

namespace ctrltest {

/// The dump lines of the fields whose names begin with prefix ("boundary(", "grid_specs(2)%").
inline std::string dump_of(const fvctrl_type::fvctrl& c, const std::string& prefix) {
  std::istringstream in(fvctrl_mod::fvctrl_dump(c));
  std::string out;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind(prefix, 0) == 0) out += l + "\n";
  }
  return out;
}

/// A configuration whose block lists have the given lengths and the defaults the reader gives
/// them in a metric run with times in hours.
struct lists {
  int nbc = 0, nstruct = 0, noutput = 0, nmaterial = 0, ngrid = 0, ntracer = 0;
};
inline fvctrl_type::fvctrl expected(const lists& n) {
  fvctrl_type::fvctrl w;
  w.boundary.allocate(n.nbc);
  for (auto& b : w.boundary) b.bc_time_units = "HOURS";
  w.structur.allocate(n.nstruct);
  w.output.allocate(n.noutput);
  w.material.allocate(n.nmaterial);
  w.grid_specs.allocate(n.ngrid);
  if (n.ntracer > 0) {
    w.trace.id.allocate(n.ntracer);
    for (int i = 1; i <= n.ntracer; ++i) w.trace.id(i) = i;
    w.trace.ws.allocate(n.ntracer);
    w.trace.Kd.allocate(n.ntracer);
    w.trace.evapo_concentrate.allocate(n.ntracer);
    w.trace.evapo_concentrate.fill(fv::ftrue);
    w.trace.water_age.allocate(n.ntracer);
    w.trace.water_age.fill(fv::ffalse);
  }
  return w;
}

/// A wave model that knows the grid of "waves.inp" only, and the files it was asked about.
struct fake_wave {
  static inline std::vector<std::string> asked;
  static void geometry(const int32_t* unit, const char* file, double* x0, double* y0, double* angle,
                       double* dx, double* dy, int32_t* nx, int32_t* ny, int32_t* status, size_t len) {
    EXPECT_EQ(*unit, 100);
    std::string name(file, len);
    name.erase(name.find_last_not_of(' ') + 1);
    asked.push_back(name);
    const bool known = name.size() >= 9 && name.compare(name.size() - 9, 9, "waves.inp") == 0;
    *status = known ? 0 : -1;
    if (!known) return;
    *x0 = 1000.0, *y0 = 2000.0, *angle = 30.0, *dx = 50.0, *dy = 25.0;
    *nx = 4, *ny = 3;
  }
};

/// Puts the fake wave model in place of the plug-in for the life of the object.
class with_fake_wave {
 public:
  with_fake_wave() : saved_(fvctrl_reader::wave_geometry) {
    fake_wave::asked.clear();
    fvctrl_reader::wave_geometry = &fake_wave::geometry;
  }
  ~with_fake_wave() { fvctrl_reader::wave_geometry = saved_; }
  with_fake_wave(const with_fake_wave&) = delete;
  with_fake_wave& operator=(const with_fake_wave&) = delete;

 private:
  fvctrl_reader::wave_geom_fn saved_;
};

/// A line error report of the log: the message with the line number.
inline std::string at(const std::string& msg, int line) { return msg + " " + std::to_string(line); }

/// Lines of a control file after the two time lines (so its first line is line 3) and the line
/// errors they give, each as at() writes it.
struct bad_lines {
  std::string lines;
  std::vector<std::string> reports;
};

class BlockFile : public CtrlFile {
 protected:
  /// Each case, read on its own, fails with exactly its reports.
  void expect_reports(const std::vector<bad_lines>& cases) {
    for (const auto& [lines, reports] : cases) {
      SetUp();
      EXPECT_FALSE(read(times + lines)) << lines;
      for (const std::string& m : reports)
        EXPECT_TRUE(logged(m)) << lines << "\nmissing: " << m << "\n" << log;
      EXPECT_EQ(this->reports(), static_cast<int>(reports.size())) << lines << "\n" << log;
    }
  }
  /// The lines fail with the single report msg and leave the records of the list (dump prefix)
  /// as in want.
  void expect_refused(const std::string& lines, const std::string& msg, const std::string& prefix,
                      const fvctrl_type::fvctrl& want) {
    SetUp();
    EXPECT_FALSE(read(times + lines));
    EXPECT_TRUE(logged(msg)) << msg << "\n" << log;
    EXPECT_EQ(reports(), 1) << lines;
    EXPECT_EQ(dump_of(c, prefix), dump_of(want, prefix)) << lines;
  }
};

/// n comma-separated items: the given text each time, or names n1, n2, ... when it is empty.
inline std::string items(int n, const std::string& v) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += (i > 1 ? "," : "") + (v.empty() ? "n" + std::to_string(i) : v);
  return s;
}

}  // namespace ctrltest
