// End-to-end test helpers: tiny generated models (a .2dm mesh of a rectangular basin and a
// control file) in a temporary folder, a runner of the built program with its exit status,
// standard output and error, and readers of its outputs through ncdump.
#pragma once

#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/wait.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/tests/test_util.hpp"
#include "fvc/RAVLEN_FVC.h"

namespace e2e {

/// The compute library on its CPU path with one device, as the hand-over tests run it.
inline void start_cpu_library() {
  const int32_t option = FVC_HARDWARE_CPU, one = 1, device = 0;
  int32_t status = 0;
  fvcSetHardware(&option, &one, &device, &status);
  ASSERT_EQ(status, 0);
}

using testutil::read_file;
using testutil::write_file;

/// A basin of nx by ny square quadrilaterals of side h (or, with `triangles`, each square cut
/// into two triangles by its south-west to north-east diagonal), its south-west corner at
/// (x0, y0) (far from the origin, so the coordinates do not look like degrees), bed level zb(i)
/// at node column i, or zb_xy(x, y) at each node when that is set, and optionally nodestrings
/// along its west side ("1") and its east side ("2", or "1" without a west one).  Cells are
/// numbered row by row from the south-west corner, the two triangles of a square south-east
/// one first.
struct basin {
  int nx = 6, ny = 4;
  double h = 10.0, x0 = 1000.0, y0 = 2000.0;
  std::function<double(int)> zb = [](int) { return -2.0; };
  std::function<double(double, double)> zb_xy;
  bool west_nodestring = false;
  bool east_nodestring = false;
  bool triangles = false;
  bool alternate = false;    ///< with `triangles`: the diagonals alternate from square to square
  int triangle_columns = 0;  ///< without `triangles`: the squares of this many western columns are cut

  /// Centroid and plan area of each cell, in cell order.
  struct cell {
    double x, y, area;
  };
  std::vector<cell> cells() const {
    std::vector<cell> v;
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        const double xa = x0 + i * h, ya = y0 + j * h;
        if (triangles && alternate && (i + j) % 2 == 1) {
          v.push_back({xa + h / 3.0, ya + h / 3.0, 0.5 * h * h});
          v.push_back({xa + 2.0 * h / 3.0, ya + 2.0 * h / 3.0, 0.5 * h * h});
        } else if (triangles || i < triangle_columns) {
          v.push_back({xa + 2.0 * h / 3.0, ya + h / 3.0, 0.5 * h * h});
          v.push_back({xa + h / 3.0, ya + 2.0 * h / 3.0, 0.5 * h * h});
        } else {
          v.push_back({xa + 0.5 * h, ya + 0.5 * h, h * h});
        }
      }
    }
    return v;
  }

  std::string text() const {
    std::ostringstream s;
    s << "MESH2D\n";
    int id = 0;
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        const int a = j * (nx + 1) + i + 1, b = a + 1, c = a + nx + 2, d = a + nx + 1;
        if (triangles && alternate && (i + j) % 2 == 1) {
          s << "E3T " << ++id << ' ' << a << ' ' << b << ' ' << d << " 1\n";
          s << "E3T " << ++id << ' ' << b << ' ' << c << ' ' << d << " 1\n";
        } else if (triangles || i < triangle_columns) {
          s << "E3T " << ++id << ' ' << a << ' ' << b << ' ' << c << " 1\n";
          s << "E3T " << ++id << ' ' << a << ' ' << c << ' ' << d << " 1\n";
        } else {
          s << "E4Q " << ++id << ' ' << a << ' ' << b << ' ' << c << ' ' << d << " 1\n";
        }
      }
    }
    s.precision(10);
    for (int j = 0; j <= ny; ++j) {
      for (int i = 0; i <= nx; ++i) {
        const double x = x0 + i * h, y = y0 + j * h;
        s << "ND " << j * (nx + 1) + i + 1 << ' ' << x << ' ' << y << ' ' << (zb_xy ? zb_xy(x, y) : zb(i))
          << '\n';
      }
    }
    int ns = 0;
    if (west_nodestring) s << column_nodestring(0, ++ns);
    if (east_nodestring) s << column_nodestring(nx, ++ns);
    return s.str();
  }

  /// The nodestring, with its id, along node column i from south to north (a line to append to
  /// the mesh text).
  std::string column_nodestring(int i, int id) const {
    std::string s = "NS";
    for (int j = 0; j <= ny; ++j) s += ' ' + std::string(j == ny ? "-" : "") + std::to_string(j * (nx + 1) + i + 1);
    return s + ' ' + std::to_string(id) + '\n';
  }
};

/// An initial-condition file of the basin's cells ("ID,WL,U,V", still water), the level of each
/// cell given by wl(cell).
inline std::string still_ic(const basin& b, const std::function<double(const basin::cell&)>& wl) {
  std::ostringstream s;
  s.precision(9);
  s << "ID,WL,U,V\n";
  const std::vector<basin::cell> cells = b.cells();
  for (size_t k = 0; k < cells.size(); ++k) s << k + 1 << ',' << wl(cells[k]) << ",0,0\n";
  return s.str();
}

/// Counts of a .2dm text by its own reading (not the program's): elements, nodes, nodestrings
/// and the distinct element edges, which are the mesh faces.
struct mesh_counts {
  int cells = 0, nodes = 0, nodestrings = 0, faces = 0;
};
inline mesh_counts count_2dm(const std::string& text) {
  mesh_counts m;
  std::istringstream in(text);
  std::string line;
  std::set<std::pair<int, int>> edges;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string card;
    w >> card;
    if (card == "E3T" || card == "E4Q") {
      ++m.cells;
      int id = 0;
      w >> id;
      std::vector<int> nd(card == "E3T" ? 3 : 4);
      for (int& n : nd) w >> n;
      for (size_t k = 0; k < nd.size(); ++k) {
        const int a = nd[k], b = nd[(k + 1) % nd.size()];
        edges.insert({std::min(a, b), std::max(a, b)});
      }
    } else if (card == "ND") {
      ++m.nodes;
    } else if (card == "NS") {
      ++m.nodestrings;
    }
  }
  m.faces = static_cast<int>(edges.size());
  return m;
}

/// What a run of the program left.
struct result {
  int status = -1;
  std::string out, err;
};

/// The lines of a text.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) v.push_back(l);
  return v;
}

/// Index of the first line at or after `from` that begins with `prefix`; -1 when none.
inline int find_line(const std::vector<std::string>& lines, const std::string& prefix, int from = 0) {
  for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i) {
    if (lines[static_cast<size_t>(i)].compare(0, prefix.size(), prefix) == 0) return i;
  }
  return -1;
}

/// A temporary model folder and the program run inside it.
class model {
 public:
  const std::string& dir() const { return tmp_.path(); }
  std::string file(const std::string& name) const { return tmp_.file(name); }
  void write(const std::string& name, const std::string& text) const { write_file(file(name), text); }
  std::string read(const std::string& name) const { return read_file(file(name)); }
  bool exists(const std::string& name) const { return std::ifstream(file(name)).good(); }

  /// Seconds after which a run is killed (its status is then 124); 0: no limit.
  int timeout = 0;
  /// Environment settings of the run ("NAME='value' ..."), such as a library path.
  std::string env;

  /// Run the program with the arguments, in the model folder, with threads OpenMP threads and
  /// the given standard input (empty: /dev/null).
  result run(const std::string& args, int threads = 2, const std::string& input = "") const {
    // Waiting threads sleep rather than spin: the test runner shares the machine among many
    // processes, and spinning teams that outnumber the free cores make every barrier slow.
    std::string cmd = "cd '" + dir() +
                      "' && " + env + " OMP_WAIT_POLICY=PASSIVE OMP_NUM_THREADS=" + std::to_string(threads) +
                      (timeout > 0 ? " timeout -k 5 " + std::to_string(timeout) : std::string()) +
                      " '" RAVLENFV_EXE "' " + args + " > .stdout 2> .stderr";
    if (input.empty()) {
      cmd += " < /dev/null";
    } else {
      write(".stdin", input);
      cmd += " < .stdin";
    }
    result r;
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = read(".stdout");
    r.err = read(".stderr");
    return r;
  }

 private:
  testutil::TempDir tmp_;
};

/// Output of a shell command (standard output and error) and its status.
inline int shell(const std::string& cmd, std::string* out) { return testutil::run(cmd, out); }

/// The values of one variable of a NetCDF file, as ncdump prints them.
inline std::vector<double> nc_values(const std::string& path, const std::string& var) {
  std::string out;
  shell("ncdump -v " + var + " '" + path + "'", &out);
  std::vector<double> v;
  const size_t data = out.find("data:");
  const size_t at = data == std::string::npos ? data : out.find(" " + var + " =", data);
  if (at == std::string::npos) return v;
  const size_t end = out.find(';', at);
  std::string body = out.substr(at + var.size() + 3, end - at - var.size() - 3);
  for (char& c : body) {
    if (c == ',') c = ' ';
  }
  std::istringstream in(body);
  std::string tok;
  while (in >> tok) v.push_back(tok == "_" ? std::nan("") : std::strtod(tok.c_str(), nullptr));
  return v;
}

/// A variable of a NetCDF file read through the netCDF library (as doubles, which hold every
/// float and double exactly): its values with the
/// last dimension fastest, and the length of that dimension (the cells of a result variable,
/// whose first dimension is the time).  Empty when the file or the variable cannot be read.
struct nc_data {
  std::vector<double> v;
  size_t n = 0;
  size_t records() const { return n == 0 ? 0 : v.size() / n; }
  /// Value of cell c (0-based) in record r (0-based; negative counts from the end).
  double at(long r, size_t c) const { return v[static_cast<size_t>(r < 0 ? records() + r : r) * n + c]; }
};
inline nc_data nc_read(const std::string& path, const std::string& var) {
  nc_data out;
  int id = 0, vid = 0, nd = 0;
  if (nc_open(path.c_str(), NC_NOWRITE, &id) != NC_NOERR) return out;
  int dims[NC_MAX_VAR_DIMS];
  if (nc_inq_varid(id, var.c_str(), &vid) == NC_NOERR && nc_inq_varndims(id, vid, &nd) == NC_NOERR &&
      nd > 0 && nc_inq_vardimid(id, vid, dims) == NC_NOERR) {
    size_t total = 1, len = 0;
    for (int k = 0; k < nd; ++k) {
      nc_inq_dimlen(id, dims[k], &len);
      total *= len;
    }
    out.n = len;
    out.v.resize(total);
    if (total > 0 && nc_get_var_double(id, vid, out.v.data()) != NC_NOERR) out = nc_data{};
  }
  nc_close(id);
  return out;
}

/// Slope of the least-squares line through the levels H of record rec of the basin's first row of
/// squares (cells 1..nx, centres (i + 1/2) h from its west side) [nondim].
inline double row_slope(const nc_data& H, long rec, const basin& b) {
  double sx = 0.0, sh = 0.0, sxx = 0.0, sxh = 0.0;
  for (int i = 0; i < b.nx; ++i) {
    const double x = (i + 0.5) * b.h, h = H.at(rec, static_cast<size_t>(i));
    sx += x;
    sh += h;
    sxx += x * x;
    sxh += x * h;
  }
  return (b.nx * sxh - sx * sh) / (b.nx * sxx - sx * sx);
}

/// The program's default Courant number, as a control line that overrides the fixture's 0.9: the
/// step rule makes it stable at both orders on every cell shape (docs/solver.md).
inline const std::string default_cfl = "CFL == 1.0\n";

/// The shortest text of v that reads back as v: an end time of 300 s given as 300 / 3600 h is
/// 300 s, not the 299.9999 s of six digits (the run ends on its end time).
inline std::string exact_text(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof(buf), v);
  return std::string(buf, r.ptr);
}

/// A control file: the run keys, then the caller's extra lines.  No `mode_split` leaves MODE SPLIT
/// out, so that the run takes the program's default.
inline std::string control(const std::string& extra, double end_hours = 0.05,
                           std::optional<bool> mode_split = false) {
  std::ostringstream s;
  s << "GEOMETRY 2D == mesh.2dm\n"
    << "START TIME == 0.0\n"
    << "END TIME == " << exact_text(end_hours) << "\n"
    << "TIMESTEP LIMITS == 0.01, 5.0\n"
    << "CFL == 0.9\n";
  if (mode_split) s << "MODE SPLIT == " << (*mode_split ? 1 : 0) << "\n";
  s << extra;
  return s.str();
}

/// A channel 100 m long and 30 m wide whose bed rises eastwards from -2 m, filled through a
/// water-level boundary on its west side that rises from 0 to 0.5 m in the first 180 s.
inline void write_channel(const model& m, const std::string& name, const std::string& extra,
                          bool mode_split = false) {
  basin b;
  b.nx = 10;
  b.ny = 3;
  b.zb = [](int i) { return -2.0 + 0.15 * i; };
  b.west_nodestring = true;
  m.write("mesh.2dm", b.text());
  m.write("wl.csv", "TIME,WL\n0.0,0.0\n0.05,0.5\n1.0,0.5\n");
  m.write(name,
          control("INITIAL WATER LEVEL == 0.0\nBC == WL, 1, wl.csv\nEND BC\n" + extra, 0.05, mode_split));
}

// GPUCPU against CPU -----------------------------------------------------------------------------

/// Equal values, a missing value (dry cell) matching only a missing value.
inline bool same_values(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (std::isnan(a[k]) != std::isnan(b[k]) || (!std::isnan(a[k]) && a[k] != b[k])) return false;
  }
  return true;
}

/// Runs ("run.fvc", two threads) the CPU model, its GPUCPU twin and the CPU model without the
/// option; expects each to succeed and the twin to have run on the library's CPU kernels.  False
/// when any of them failed.
inline bool run_compared(const model& cpu, const model& gpucpu, const model& plain, const std::string& what) {
  bool ok = true;
  for (const model* m : {&cpu, &gpucpu, &plain}) {
    const result r = m->run("run.fvc", 2);
    EXPECT_EQ(r.status, 0) << what << "\n" << r.out << r.err;
    ok = ok && r.status == 0;
    if (m == &gpucpu) {
      EXPECT_NE(r.out.find("FVC[0]: Hardware option = CPU"), std::string::npos) << what;
    }
  }
  return ok;
}

/// Expects the variables of <run>.nc (and the MASS file) of `got` to equal those of `want` bit for
/// bit and as ncdump prints them; true when those of `plain` differ in any variable.
inline bool expect_same_outputs(const model& got, const model& want, const model& plain, const std::string& run,
                                const std::vector<std::string>& vars, const std::string& what) {
  const std::string nc = run + ".nc";
  bool differs = false;
  for (const std::string& v : vars) {
    const std::vector<double> exact = nc_read(want.file(nc), v).v;
    EXPECT_FALSE(exact.empty()) << what << " " << v;
    EXPECT_TRUE(same_values(nc_read(got.file(nc), v).v, exact)) << what << " " << v;
    EXPECT_TRUE(same_values(nc_values(got.file(nc), v), nc_values(want.file(nc), v))) << what << " " << v;
    differs = differs || !same_values(nc_read(plain.file(nc), v).v, exact);
  }
  EXPECT_EQ(got.read(run + "_MASS.csv"), want.read(run + "_MASS.csv")) << what;
  return differs;
}

}  // namespace e2e
