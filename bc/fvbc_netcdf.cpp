// NetCDF boundary variables: the one routine through which every NetCDF boundary reader opens
// its file and resolves its variables, and the helpers the readers share (block settings and
// their log lines, time bracketing, fill marking, slab reads).
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bc/fvbc_nc.hpp"
#include "control/fvctrl_type.hpp"
#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_interp.hpp"
#include "foundation/util_gen_mod_sort.hpp"
#include "foundation/util_gen_mod_time.hpp"

namespace fvbc_mod {

namespace {

constexpr std::string_view nc_sub = "init_nc_file";

/// The values as the readers echo them: ES9.2 each, blank-separated.
std::string es_list(const fv::farray<float>& v) {
  return gen_string::real2str_v(std::span<const float>(v.data(), static_cast<size_t>(v.size())), "(ES9.2)");
}

/// A list as the readers log it: every entry appended as a blank, the entry and ", " to the
/// trimmed list so far, the final comma left off; cut to the 200-character buffer.
std::string comma_list(const std::vector<std::string>& items) {
  std::string s;
  for (const auto& it : items) s = gen_string::trim_right(s) + " " + gen_string::trim_right(it) + ", ";
  s = gen_string::trim_right(gen_string::fit(s, 200));
  if (!s.empty() && s.back() == ',') s.pop_back();
  return s;
}

}  // namespace

using detail::nc_ok;

void init_nc_variables(int32_t& ncid, std::string& found, fv::farray<double>& time, fv::farray<float>& fills,
                       fv::farray<float>& offsets, fv::farray<float>& scales, std::vector<int32_t>& varid,
                       std::vector<std::array<int32_t, 4>>& dimlen, std::vector<int32_t>& tstat,
                       std::string_view file, const fv::farray<std::string>& names,
                       const fv::farray<float>& defaults) {
  const int64_t n = names.size();
  time.deallocate();
  found.clear();
  varid.assign(static_cast<size_t>(std::max<int64_t>(n, 1)), 0);
  dimlen.assign(static_cast<size_t>(std::max<int64_t>(n - 1, 0)), {0, 0, 0, 0});
  tstat.assign(static_cast<size_t>(std::max<int64_t>(n - 1, 0)), -1);
  if (n < 1) return;

  fvlog_mod::message("Trying to open file: " + gen_string::trim_right(file) + " ...", "(a\\)");
  const std::string full = gen_file_mod::fullfile(fvglobal_mod::path, gen_string::trim_right(file));
  int id = 0;
  if (!nc_ok(nc_open(full.c_str(), NC_NOWRITE, &id), "nf90_open")) return;
  ncid = id;
  fvlog_mod::message("OK", "(a)");

  // The time axis: one dimension, in hours, non-decreasing.
  int tv = 0;
  if (!nc_ok(fvfile_mod::nf90_get_varid(ncid, names(1), tv), "nf90_get_varid")) return;
  if (tv == 0) {
    fverror_mod::fverr(nc_sub, "Expecting variable name, " + gen_string::trim_right(names(1)));
    return;
  }
  found += gen_string::trim_right(names(1)) + ",";
  varid[0] = tv;
  int tnd = 0;
  if (!nc_ok(nc_inq_varndims(ncid, tv - 1, &tnd), "nf90_inquire_variable")) return;
  if (tnd != 1) {
    fverror_mod::fverr(nc_sub, "Time variable " + gen_string::trim_right(names(1)) + " of file " +
                                   gen_string::trim_right(file) + " must have exactly one dimension");
    return;
  }
  int tdim = -1;
  if (!nc_ok(nc_inq_vardimid(ncid, tv - 1, &tdim), "nf90_inquire_variable")) return;
  size_t nt = 0;
  if (!nc_ok(nc_inq_dimlen(ncid, tdim, &nt), "nf90_inquire_dimension")) return;
  if (nt < 1) {
    // A file without records gives no time to interpolate to.
    fverror_mod::fverr(nc_sub, "Time variable " + gen_string::trim_right(names(1)) + " of file " +
                                   gen_string::trim_right(file) + " holds no records");
    return;
  }
  try {
    time.allocate(static_cast<int64_t>(nt));
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(nc_sub, "allocate error");
    return;
  }
  if (!nc_ok(nc_get_var_double(ncid, tv - 1, time.data()), "nf90_get_var")) return;
  for (int64_t j = 1; j <= time.size(); ++j) time(j) *= 3600.0;
  if (!util_gen_mod::issorted_d(std::span<const double>(time.data(), nt), true)) {
    fverror_mod::fverr(nc_sub, "TIME column must be monotonically increasing");
    return;
  }

  for (int64_t i = 2; i <= n; ++i) {
    const size_t k = static_cast<size_t>(i - 2);
    const std::string name = gen_string::trim_right(names(i));
    int v = 0;
    if (!nc_ok(fvfile_mod::nf90_get_varid(ncid, name, v), "nf90_get_varid")) return;
    if (v == 0) {
      fverror_mod::fvwarn(gen_string::upper_s(name) + " variable not found in netcdf file. Assigning a " +
                          gen_string::real2str_s(defaults(i - 1)) + " value.");
      continue;
    }
    varid[static_cast<size_t>(i - 1)] = v;
    found += name + ",";
    int nd = 0;
    if (!nc_ok(nc_inq_varndims(ncid, v - 1, &nd), "nf90_inquire_variable")) return;
    if (nd > 4) {
      fverror_mod::fverr(nc_sub, gen_string::upper_s(name) + " variable of file " + gen_string::trim_right(file) +
                                     " has more than four dimensions");
      return;
    }
    int dims[4] = {-1, -1, -1, -1};
    if (!nc_ok(nc_inq_vardimid(ncid, v - 1, dims), "nf90_inquire_variable")) return;
    bool timed = false;
    for (int d = 0; d < nd; ++d) timed = timed || dims[d] == tdim;
    if (timed) {
      tstat[k] = 0;
    } else {
      fverror_mod::fvwarn(gen_string::upper_s(name) + " variable is stationary (no time dimension)");
    }
    // The C library lists dimensions slowest first; the tables hold them fastest first.
    for (int d = 0; d < nd; ++d) {
      size_t len = 0;
      if (!nc_ok(nc_inq_dimlen(ncid, dims[nd - 1 - d], &len), "nf90_inquire_dimension")) return;
      dimlen[k][static_cast<size_t>(d)] = static_cast<int32_t>(len);
    }
    float a = 0.0f;
    if (nc_get_att_float(ncid, v - 1, "_FillValue", &a) == NC_NOERR) fills(i - 1) = a;
    // add_offset first, with the scale before scale_factor changes it, so the fold is exact.
    if (nc_get_att_float(ncid, v - 1, "add_offset", &a) == NC_NOERR)
      offsets(i - 1) = a * scales(i - 1) + offsets(i - 1);
    if (nc_get_att_float(ncid, v - 1, "scale_factor", &a) == NC_NOERR) scales(i - 1) = scales(i - 1) * a;
  }
}

namespace detail {

std::vector<std::string> nc_scalar_names(std::string_view prefix, std::string_view sal, std::string_view temp) {
  using gen_string::int2str_s;
  const std::string p(prefix);
  std::vector<std::string> out;
  if (fvglobal_mod::incl_sal[0]) out.push_back(p + std::string(sal));
  if (fvglobal_mod::incl_temp[0]) out.push_back(p + std::string(temp));
  for (int32_t i = 1; i <= fvglobal_mod::nsed; ++i) out.push_back(p + "SED_" + int2str_s(i));
  for (int32_t i = 1; i <= fvglobal_mod::ntrace; ++i) out.push_back(p + "TRACE_" + int2str_s(i));
  for (int32_t i = 1; i <= fvglobal_mod::nwq; ++i) out.push_back(p + "WQ_" + int2str_s(i));
  return out;
}

bool nc_block_setup(fvbc_type::fvbc& bc, const fvctrl_type::boundary& block, const std::vector<std::string>& names,
                    bool log_defaults, std::string_view sub) {
  const int64_t n = static_cast<int64_t>(names.size());
  // The block's header, scale, offset and default lists hold 100 entries, the time axis included.
  const int64_t most = static_cast<int64_t>(block.bc_header.size());
  if (n > most) {
    fverror_mod::fverr(sub, "Boundary condition " + gen_string::trim_right(bc.type) + " would read " +
                                gen_string::int2str_s(n) + " variables; at most " + gen_string::int2str_s(most) +
                                " are supported (reduce the simulated scalars)");
    return false;
  }
  try {
    bc.header.allocate(n);
    bc.fills.allocate(n - 1);
    bc.offsets.allocate(n - 1);
    bc.scales.allocate(n - 1);
    bc.defaults.allocate(n - 1);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return false;
  }
  bc.fills.fill(nan_bc);
  if (block.bc_reference_time > -9e99) bc.tref = block.bc_reference_time;
  if (!gen_string::is_blank(block.bc_time_units)) bc.tunits = gen_string::trim_right(block.bc_time_units);
  for (int64_t k = 1; k <= n - 1; ++k) {
    bc.offsets(k) = block.bc_offset[static_cast<size_t>(k - 1)];
    bc.scales(k) = block.bc_scale[static_cast<size_t>(k - 1)];
    bc.defaults(k) = block.bc_default[static_cast<size_t>(k - 1)];
  }
  fvlog_mod::message("BC reference time = " + util_gen_mod::convert_time_out(bc.tref, fvglobal_mod::tform), "(a)");
  fvlog_mod::message("BC time units = " + gen_string::trim_right(bc.tunits), "(a)");
  fvlog_mod::message("BC variable offset/s = " + es_list(bc.offsets), "(a)");
  fvlog_mod::message("BC variable scale/s = " + es_list(bc.scales), "(a)");
  if (log_defaults) fvlog_mod::message("BC default value/s = " + es_list(bc.defaults), "(a)");
  std::vector<std::string> defaults_up, given_up;
  for (int64_t i = 1; i <= n; ++i) {
    const std::string& given = block.bc_header[static_cast<size_t>(i - 1)];
    const std::string d = gen_string::upper_s(gen_string::trim_right(names[static_cast<size_t>(i - 1)]));
    const std::string g = gen_string::upper_s(gen_string::trim_right(given));
    bc.header(i) = g.empty() ? d : g;
    defaults_up.push_back(d);
    given_up.push_back(g);
  }
  fvlog_mod::message("BC variable name/s = " + comma_list(defaults_up), "(a)");
  fvlog_mod::message("BC file header/s = " + comma_list(given_up), "(a)");
  return true;
}

int32_t nc_tables::ndims(size_t k) const {
  if (k < 1 || k > dimlen.size()) return 0;
  int32_t d = 0;
  for (int32_t l : dimlen[k - 1]) d += l > 0 ? 1 : 0;
  return d;
}

bool nc_resolve(fvbc_type::fvbc& bc, nc_tables& out) {
  init_nc_variables(bc.ncid, out.found, bc.time, bc.fills, bc.offsets, bc.scales, out.varid, out.dimlen, out.tstat,
                    bc.file, bc.header, bc.defaults);
  if (fverror_mod::errstat.load()) return false;
  bc.nt = static_cast<int32_t>(bc.time.size());
  return true;
}

void nc_shift_time(fvbc_type::fvbc& bc) {
  std::span<double> t(bc.time.data(), static_cast<size_t>(bc.time.size()));
  convert_bc_time(t, bc.tunits);
  const double shift = bc.tref - fvglobal_mod::tzero;
  for (double& v : t) v += shift;
}

void nc_log_found(const fvbc_type::fvbc& bc, const std::string& found) {
  fvlog_mod::message(gen_string::trim_right(found) + " variables found in netcdf file.", "(a\\)");
  fvlog_mod::message(" " + gen_string::int2str_s(bc.nt) + " timesteps successfully read.", "(a)");
}

void bracket(std::span<const double> time, double t, int32_t& j1, int32_t& j2, float& w) {
  const int32_t nt = static_cast<int32_t>(time.size());
  if (nt < 1 || t <= time[0]) {
    j1 = 1;
    j2 = std::min(2, std::max(nt, 1));
    w = 0.0f;
  } else if (t >= time[static_cast<size_t>(nt - 1)]) {
    j1 = std::max(nt - 1, 1);
    j2 = nt;
    w = 1.0f;
  } else {
    j1 = util_gen_mod::locate_d(time, t);
    j1 = std::clamp(j1, 1, nt - 1);
    j2 = j1 + 1;
    const double dt = time[static_cast<size_t>(j2 - 1)] - time[static_cast<size_t>(j1 - 1)];
    // Repeated record times: take the later record.
    w = dt > 0.0 ? static_cast<float>((t - time[static_cast<size_t>(j1 - 1)]) / dt) : 1.0f;
  }
}

void mark_fills(std::span<float> v, float f) {
  if (std::isnan(f)) return;
  const float b = std::fabs(f) * 1e-5f;
  const float lo = f - b, hi = f + b;
  for (float& x : v) {
    if (x > lo && x < hi) x = nan_bc;
  }
}

bool get_slab(int32_t ncid, int32_t varid, std::span<const size_t> start, std::span<const size_t> count,
              float* out) {
  const size_t nd = start.size();
  std::vector<size_t> s(nd), c(nd);
  for (size_t d = 0; d < nd; ++d) {
    s[nd - 1 - d] = start[d] - 1;
    c[nd - 1 - d] = count[d];
  }
  return nc_ok(nc_get_vara_float(ncid, varid - 1, s.data(), c.data(), out), "nf90_get_var");
}

bool nc_ok(int status, std::string_view call) {
  fvfile_mod::checkncstatus(status, true, call);
  return !fverror_mod::errstat.load();
}

void bracket_now(const fvbc_type::fvbc& bc, int32_t& j1, int32_t& j2, float& w) {
  bracket(std::span<const double>(bc.time.data(), static_cast<size_t>(bc.time.size())), fvglobal_mod::t, j1, j2, w);
}

bool lookup(const fvbc_type::fvbc& bc, const std::string& name, std::string_view sub, int& v, int32_t& nd) {
  nd = 0;
  fvfile_mod::checkncstatus(fvfile_mod::nf90_get_varid(bc.ncid, gen_string::trim_right(name), v), true,
                            "nf90_get_varid");
  if (fverror_mod::failed(sub)) return false;
  if (v == 0) return true;
  nd = var_ndims(bc.ncid, v);
  return nd >= 0;
}

int32_t var_ndims(int32_t ncid, int32_t varid) {
  int nd = 0;
  if (!nc_ok(nc_inq_varndims(ncid, varid - 1, &nd), "nf90_inquire_variable")) return -1;
  return nd;
}

}  // namespace detail

}  // namespace fvbc_mod
