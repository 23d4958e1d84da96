// Structure geometry echo "<run>_geo_struct.csv": the cells on both sides of every nodestring
// structure with their coordinates and bed levels, so that a user can check where each sits.
#include <cmath>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "solver/fvcell_type.hpp"
#include "structures/fvstruct_detail.hpp"
#include "structures/fvstruct_mod.hpp"

namespace fvstruct_mod {

namespace {

constexpr std::string_view sub = "echo_spatial";
constexpr std::string_view echo_error = "Error echoing spatial structure log file";

// Shared by all calls of echo_spatial, so one echo file is open at a time.
int32_t echo_unit = 0;      // 0 while closed
bool header_done = false;   // the column header has been written in this run

// Trailing blanks are dropped; a failed write is reported here, and the false result lets the
// caller stop before its next row.
bool write(std::string_view line) {
  if (fvfile_mod::write_line(echo_unit, gen_string::trim_right(line)) != 0) {
    fverror_mod::fverr(sub, echo_error);
    return false;
  }
  return true;
}

// Coordinates and bed level in the units of the run's input.
void echo_units(double& x, double& y, double& zb) {
  // Undoes the conversion of imperial input, so 0.3048 m is written as 1 ft.
  if (fvglobal_mod::is_imperial) {
    const double f = static_cast<double>(fvstruct_detail::ft_to_m);
    x /= f;
    y /= f;
    zb /= f;
  } else if (fvglobal_mod::spherical) {
    // Spherical coordinates are held in radians and written in degrees, pi/2 becoming 90; the bed
    // level stays in metres.
    x = x * 180.0 / 3.141592653589793;
    y = y * 180.0 / 3.141592653589793;
  }
}

void echo_spatial_nodestring(const fvstruct& s, const fvcell_type::fvcell& cell) {
  // The header waits for the first nodestring structure. If its write fails the flag stays false,
  // so the next structure tries again.
  if (!header_done) {
    if (!write("Nodestring Structure,struct_ID,location,ns_ID,cell_ID,cell_X,cell_Y,cell_Zb")) return;
    header_done = true;
  }
  // Only parts 1 and 2 are the structure's own sides; later parts are flow samples and are left
  // out.
  for (int32_t k = 1; k <= std::min<int32_t>(2, fvstruct_detail::count_of(s.ns)); ++k) {
    const fvstruct_type::fvstruct_nodestring& p = s.ns(k);
    for (int32_t j = 1; j <= p.nfaces; ++j) {
      const int32_t c = p.cell(j);
      // A face without a cell (index 0 or less) keeps its row, with zeros in place of values that
      // cannot be looked up.
      double x = c > 0 ? cell.ctrd(1, c) : 0.0, y = c > 0 ? cell.ctrd(2, c) : 0.0;
      double zb = c > 0 ? static_cast<double>(cell.Zb(c)) : 0.0;
      echo_units(x, y, zb);
      const std::string line = "," + fortran_io::edit_i(s.culvert_id, 12) + "," +
                               (k == 1 ? "upstream" : "downstream") + "," + gen_string::trim_right(p.id) + "," +
                               fortran_io::edit_i(c, 12) + "," + fortran_io::edit_e(x, 21, 14) + "," +
                               fortran_io::edit_e(y, 21, 14) + "," + fortran_io::edit_e(zb, 15, 7);
      if (!write(line)) return;
    }
  }
}

}  // namespace

// Expects INITIALISE, then NODESTRING once per structure, then CLOSE; other actions do nothing.
// Only NODESTRING uses s and cell, so the others may pass null.
void echo_spatial(std::string_view action, const fvstruct* s, const fvcell_type::fvcell* cell) {
  if (action == "INITIALISE") {
    const std::string fname =
        gen_file_mod::fullfile(fvlog_mod::logdir, fvglobal_mod::fvc + "_geo_struct", ".csv");
    fvfile_mod::open_settings opt;
    opt.status = "REPLACE";
    opt.action = "WRITE";
    opt.form = "FORMATTED";
    int32_t ios = 0;
    echo_unit = 0;
    fvfile_mod::fvopen(echo_unit, fname, opt, &ios);
    if (ios != 0 || echo_unit <= 0) {
      // With the unit back at 0, later NODESTRING calls return silently and the failed opening is
      // reported only once.
      echo_unit = 0;
      fverror_mod::fverr(sub, echo_error);
      return;
    }
    header_done = false;
    write("FVC file = " + gen_string::trim_right(fvglobal_mod::fvcfil) +
          ", Simulation Execution: " + gen_string::fit(fvglobal_mod::execution_timestamp, 30));
  } else if (action == "NODESTRING") {
    if (echo_unit == 0 || !fvfile_mod::is_open(echo_unit) || s == nullptr || cell == nullptr) return;
    echo_spatial_nodestring(*s, *cell);
  } else if (action == "CLOSE") {
    if (echo_unit != 0 && fvfile_mod::is_open(echo_unit)) fvfile_mod::fvclose(echo_unit);
    // Cleared even if the file was already closed, so a repeated CLOSE is harmless.
    echo_unit = 0;
  }
}

}  // namespace fvstruct_mod
