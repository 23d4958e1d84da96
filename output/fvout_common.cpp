// Helpers shared by the output writers: written coordinates, CSV fields, the wet test and the
// NetCDF status checks.
#include <netcdf.h>

#include <cmath>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "output/fvout_internal.hpp"
#include "solver/fvcell_type.hpp"

namespace fvout_mod::detail {

// Spherical runs hold coordinates in radians, so pi / 2 is written as 90 degrees, and imperial has
// no effect there.
double coord_out(double v, bool imperial) {
  if (fvglobal_mod::spherical) return v / pi * 180.0;
  return imperial ? v / ft : v;
}

// Takes the model clock as it stands at the moment of the call; the object's own schedule plays no
// part.
double record_time(const fvout_type::fvout& /*out*/) { return fvglobal_mod::t; }

std::string time_text(double t, int32_t tform) {
  return gen_string::trim_right(util_gen_mod::convert_time_out(t, tform, fvglobal_mod::tzero));
}

// Form 0 and whole intervals of at least one second use the plain text. Otherwise milliseconds are
// appended: an interval of 0.5 at t = 12.3456 gives 12346 ms, split into 12 and "346".
std::string row_time_text(const fvout_type::fvout& out, int32_t tform) {
  const double t = record_time(out);
  const double interval = out.dt_out;
  if (tform == 0 || (interval >= 1.0 && interval == std::floor(interval))) return time_text(t, tform);
  // A date is written to the second; records closer than that (every step, or an interval of a
  // fraction of a second) keep their milliseconds, or rows would share a stamp.
  const double ms = std::round(t * 1000.0);
  // Rounding comes before the split so that a carry reaches the seconds: 59.9996 becomes 60 and
  // "000", not 59 and "1000". Floor keeps the fraction non-negative for times before zero too.
  const double whole = std::floor(ms / 1000.0);
  const auto frac = static_cast<int32_t>(ms - whole * 1000.0);
  return time_text(whole, tform) + "." + fortran_io::edit_i(frac, 3, 3);
}

std::string e15(float v) { return fortran_io::edit_e(static_cast<double>(v), 15, 7); }

// The unit is cleared first, so a number left by the caller can't pass for success. The shared
// error status is read as well, which means that an error raised before this call also gives
// false.
bool open_replace(int32_t& unit, std::string_view name, std::string_view form) {
  fvfile_mod::open_settings s;
  s.status = "REPLACE";
  s.access = "SEQUENTIAL";
  s.action = "READWRITE";
  s.form = std::string(form);
  unit = 0;
  fvfile_mod::fvopen(unit, name, s);
  return !fverror_mod::errstat.load() && unit != 0;
}

// Flushes after each line, so a row reaches the file at its output time. A failed write skips the
// flush, and either failure is raised under the caller's name.
bool write_csv_line(int32_t unit, std::string_view line, std::string_view sub) {
  int32_t ios = fvfile_mod::write_line(unit, line);
  if (ios == 0) ios = fvfile_mod::flush(unit);
  if (ios != 0) {
    fverror_mod::fverr(sub, fvfile_mod::write_failed(unit, ios));
    return false;
  }
  return true;
}

// Reads the depth at the column's first 3D index. The comparison is strict: a depth equal to h_dsp
// counts as dry.
bool wet_column(const fvcell_type::fvcell& cell, int32_t i) {
  return fvglobal_mod::h_dsp < cell.U(1, cell.idx3(i));
}

// The match is exact and case-sensitive once trailing blanks are gone.
bool active_everywhere(std::string_view name) {
  const std::string n = gen_string::trim_right(name);
  // The bed, and the atmosphere's forcing, which the model holds over dry cells too: a wind over
  // a tidal flat is the wind of the water beside it, not none.
  static constexpr std::string_view everywhere[] = {"ZB",       "DZB",     "W10",    "MSLP",  "PRECIP",
                                                    "PRECIP_TEMP", "AIR_TEMP", "REL_HUM", "SW_RAD", "LW_RAD"};
  for (std::string_view e : everywhere)
    if (n == e) return true;
  return false;
}

// The answer comes from the error state that the status check leaves behind, not from status
// itself, so the two calls must stay in this order.
bool nc_failed(int status, std::string_view call, std::string_view sub, int ncid) {
  fvfile_mod::checkncstatus(status, true, call, ncid);
  return fverror_mod::failed(sub);
}

// Passes the length explicitly, so the value needs no terminating null.
bool nc_text(int ncid, int varid, const char* name, std::string_view value, std::string_view sub) {
  return !nc_failed(nc_put_att_text(ncid, varid, name, value.size(), value.data()), "nf90_put_att", sub);
}

// The order of dims is the storage order, slowest first; record variables therefore put the time
// dimension in front.
bool nc_var(int ncid, const std::string& name, int type, const std::vector<int>& dims, int& varid,
            std::string_view sub) {
  return !nc_failed(nc_def_var(ncid, name.c_str(), type, static_cast<int>(dims.size()), dims.data(), &varid),
                    "nf90_def_var", sub);
}

// Must run after the variable is defined and before data is written to it. When on is false the
// variable's settings stay untouched.
bool nc_compress(int ncid, int varid, bool on, std::string_view sub) {
  if (!on) return true;
  return !nc_failed(nc_def_var_deflate(ncid, varid, 1, 1, 1), "nf90_def_var", sub);
}

// Only form 1 ties the hours to a calendar date, obtained by converting time 0.0 against tzero;
// other forms keep plain hours.
void restime_texts(std::string& long_name, std::string& units) {
  long_name = "output time";
  units = "hours";
  if (fvglobal_mod::tform == 1) {
    long_name = "output time relative to " + util_gen_mod::convert_time_out(0.0, 1, fvglobal_mod::tzero);
    units = "hours since " + util_gen_mod::convert_time_out(0.0, 2, fvglobal_mod::tzero);
  }
}

// A vector becomes two variables defined back to back, while varid returns the first only. Callers
// reach the y part as varid + 1, so no other definition may come between the two.
bool nc_param_vars(int ncid, const fvout_type::param_typ& p, const std::vector<int>& dims, bool compress,
                   bool imperial, int& varid, std::string_view sub) {
  const std::string name = gen_string::trim_right(p.name), ln = gen_string::trim_right(p.long_name);
  const std::string units = gen_string::trim_right(imperial ? p.imperial_units : p.units);
  std::vector<std::pair<std::string, std::string>> vars;
  if (p.is_vector) vars = {{name + "_x", "x_" + ln}, {name + "_y", "y_" + ln}};
  else vars = {{name, ln}};
  for (size_t k = 0; k < vars.size(); ++k) {
    int id = 0;
    if (!nc_var(ncid, vars[k].first, NC_FLOAT, dims, id, sub)) return false;
    // Deflate level 0 and no shuffle leave a variable uncompressed.
    if (nc_failed(nc_def_var_deflate(ncid, id, compress ? 1 : 0, compress ? 1 : 0, compress ? 1 : 0),
                  "nf90_def_var", sub))
      return false;
    if (k == 0) varid = id;
    if (!nc_text(ncid, id, "long_name", vars[k].second, sub) || !nc_text(ncid, id, "units", units, sub)) return false;
  }
  return true;
}

// The chain stops at the first failure, and its order matters: varid is set by the definition
// before the attributes use it.
bool nc_restime(int ncid, int time_dim, int& varid, std::string_view sub) {
  std::string ln, units;
  restime_texts(ln, units);
  return nc_var(ncid, "ResTime", NC_DOUBLE, {time_dim}, varid, sub) && nc_text(ncid, varid, "long_name", ln, sub) &&
         nc_text(ncid, varid, "units", units, sub);
}

namespace {
// Turns the 1-based record r into a NetCDF hyperslab: r = 3 with extents {5, 2} gives start {2, 0,
// 0} and count {1, 5, 2}. The caller's array must hold the product of the extents, here 10 values.
template <class T>
bool put_record(int ncid, int varid, int32_t r, const std::vector<size_t>& extents, const T* v,
                std::string_view sub) {
  std::vector<size_t> start{static_cast<size_t>(r - 1)}, count{1};
  for (size_t e : extents) {
    start.push_back(0);
    count.push_back(e);
  }
  int st;
  if constexpr (std::is_same_v<T, float>) st = nc_put_vara_float(ncid, varid, start.data(), count.data(), v);
  else st = nc_put_vara_int(ncid, varid, start.data(), count.data(), v);
  return !nc_failed(st, "nf90_put_var", sub);
}
}  // namespace

bool nc_put_record(int ncid, int varid, int32_t r, const std::vector<size_t>& extents, const float* v,
                   std::string_view sub) {
  return put_record(ncid, varid, r, extents, v, sub);
}
bool nc_put_record(int ncid, int varid, int32_t r, const std::vector<size_t>& extents, const int32_t* v,
                   std::string_view sub) {
  return put_record(ncid, varid, r, extents, v, sub);
}

// Looks for ".." anywhere, so "a..b" is refused as well as "../a", while a single dot passes. The
// error names the request, so the user can find the block.
bool safe_file_piece(std::string_view piece, std::string_view what, int32_t irequest, std::string_view sub) {
  const std::string s = gen_string::trim_right(piece);
  if (s.find('/') == std::string::npos && s.find("..") == std::string::npos) return true;
  fverror_mod::fverr(sub, std::string(what) + " '" + s + "' of output request " + gen_string::int2str_s(irequest) +
                              " may not contain \"/\" or \"..\"");
  return false;
}

}  // namespace fvout_mod::detail
