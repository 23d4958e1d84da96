// NetCDF boundary variables: the one routine through which every NetCDF boundary reader opens
// its file and resolves its variables, and the helpers the readers share (block settings and
// their log lines, time bracketing, fill marking, slab reads).
#include <netcdf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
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

// Turns a boundary block and its NetCDF file into a filled boundary record, then serves the reads
// the run makes from it. nc_block_setup comes first and puts header names, scales, offsets and
// defaults into bc; nc_resolve hands them to init_nc_variables, which opens the file, checks the
// time axis and folds the file's own attributes into them; nc_shift_time then moves the times onto
// the model clock. The updates combine bracket_now, lookup, get_slab and mark_fills on the file
// that stays open under bc.ncid. Errors travel through the global error state, so a caller must
// stop as soon as a helper returns false.
constexpr std::string_view nc_sub = "init_nc_file";

/// The values as the readers echo them: ES9.2 each, blank-separated.
std::string es_list(const fv::farray<float>& v) {
  return gen_string::real2str_v(std::span<const float>(v.data(), static_cast<size_t>(v.size())), "(ES9.2)");
}

/// A list as the readers log it: every entry appended as a blank, the entry and ", " to the
/// trimmed list so far, the final comma left off; cut to the 200-character buffer.
std::string comma_list(const std::vector<std::string>& items) {
  // {"TIME", "SAL"} grows from " TIME, " to " TIME, SAL, " and ends as " TIME, SAL". The leading
  // blank stays, and a blank entry still leaves its comma, so positions in the two logged name
  // lists can be compared.
  std::string s;
  for (const auto& it : items) s = gen_string::trim_right(s) + " " + gen_string::trim_right(it) + ", ";
  s = gen_string::trim_right(gen_string::fit(s, 200));
  if (!s.empty() && s.back() == ',') s.pop_back();
  return s;
}

/// A CF time unit: hours per unit; 0 for a word that is none of seconds, minutes, hours, days.
double cf_unit_hours(const std::string& w) {
  static const std::pair<const char*, double> units[] = {
      {"seconds", 1.0 / 3600.0}, {"second", 1.0 / 3600.0}, {"secs", 1.0 / 3600.0}, {"sec", 1.0 / 3600.0},
      {"s", 1.0 / 3600.0},       {"minutes", 1.0 / 60.0},  {"minute", 1.0 / 60.0}, {"mins", 1.0 / 60.0},
      {"min", 1.0 / 60.0},       {"hours", 1.0},           {"hour", 1.0},          {"hrs", 1.0},
      {"hr", 1.0},               {"h", 1.0},               {"days", 24.0},         {"day", 24.0},
      {"d", 24.0}};
  for (const auto& [name, hours] : units) {
    if (w == name) return hours;
  }
  // Zero doubles as the "unknown word" answer, which parse_cf_units turns into a failure; no real
  // unit may therefore have the value 0.
  return 0.0;
}

/// The date of a CF "since" clause, "yyyy-mm-dd[( |T)hh:mm[:ss[.f]]][Z|UTC|(+|-)hh[:mm]]", as
/// Julian time × 86400 [s]; false when it is not such a date.
bool cf_reference(std::string t, double& seconds) {
  // The ISO 8601 separator of date and time.
  for (size_t k = 1; k + 1 < t.size(); ++k) {
    // A digit is required on both sides, so the T of a trailing "UTC" is left alone and only the
    // one between date and time becomes a blank.
    if ((t[k] == 'T' || t[k] == 't') && std::isdigit(static_cast<unsigned char>(t[k - 1])) &&
        std::isdigit(static_cast<unsigned char>(t[k + 1])))
      t[k] = ' ';
  }
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, n = 0;
  double sec = 0.0;
  // sscanf does not count %n in its result, so 3 means that all the date fields were read; n is
  // then the offset at which the time or zone part begins.
  if (std::sscanf(t.c_str(), "%d-%d-%d%n", &y, &mo, &d, &n) != 3) return false;
  std::string rest = gen_string::strtrim(t.substr(static_cast<size_t>(n)));
  // The time of day is optional: with a bare date, or a date followed directly by a zone, the
  // hour, minute and second stay 0. Once a digit is found, though, hh:mm must be complete, while
  // the seconds may still be absent.
  if (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest[0]))) {
    int m = 0;
    if (std::sscanf(rest.c_str(), "%d:%d%n", &h, &mi, &m) != 2) return false;
    rest = rest.substr(static_cast<size_t>(m));
    if (!rest.empty() && rest[0] == ':') {
      if (std::sscanf(rest.c_str(), ":%lf%n", &sec, &m) != 1) return false;
      rest = rest.substr(static_cast<size_t>(m));
    }
    rest = gen_string::strtrim(rest);
  }
  double zone = 0.0;  // hours east of UTC
  if (rest == "Z" || rest == "z" || rest == "UTC" || rest == "utc" || rest == "GMT" || rest.empty()) {
  } else if (rest[0] == '+' || rest[0] == '-') {
    int zh = 0, zm = 0;
    const int k = std::sscanf(rest.c_str() + 1, "%d:%d", &zh, &zm);
    if (k < 1) return false;
    // The sign covers the minutes too: "-03:30" gives -(3 + 0.5) = -3.5 hours. It is taken from
    // the first character because scanning starts after it, and "-00:30" would otherwise lose its
    // sign.
    zone = (rest[0] == '-' ? -1.0 : 1.0) * (zh + zm / 60.0);
  } else {
    return false;
  }
  // The upper bound of 61 lets a leap second such as 60.5 through, and hour 24 is accepted. The
  // day is compared with 31 whatever the month.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 24 || mi < 0 || mi > 59 || sec < 0.0 || sec >= 61.0)
    return false;
  // Local time minus its zone is UTC: 06:30 at +02:00 becomes 04:30. The seconds can have a
  // fraction, so they are added after the conversion from days.
  seconds = util_gen_mod::jtime(y, mo, d, h, mi, 0) * 86400.0 + sec - zone * 3600.0;
  return true;
}

/// The CF units of a time axis; false when the text is no CF time unit.
bool parse_cf_units(const std::string& text, nc_time_units& cf) {
  std::string lower = gen_string::strtrim(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The search runs on the lower-cased copy, but the date is cut from cf.text, which has the same
  // length and hence the same offsets. For "Days since 2020-01-01", since is 4 and the date starts
  // at 4 + 7 = 11. Without the clause, npos makes the whole text the unit word.
  const size_t since = lower.find(" since ");
  const std::string word = gen_string::strtrim(lower.substr(0, since));
  cf.text = gen_string::strtrim(text);
  cf.hours = cf_unit_hours(word);
  if (cf.hours == 0.0) return false;
  cf.has_reference = since != std::string::npos;
  if (cf.has_reference) {
    return cf_reference(gen_string::strtrim(cf.text.substr(since + 7)), cf.reference);
  }
  return true;
}

/// Hours per unit of a BC TIME UNITS value.
double block_unit_hours(const std::string& u) {
  if (u == "DAYS") return 24.0;
  if (u == "MINUTES") return 1.0 / 60.0;
  if (u == "SECONDS") return 1.0 / 3600.0;
  return 1.0;
}

}  // namespace

using detail::nc_ok;

// The scales and offsets go in holding the block's settings and come out combined with the file's
// attributes, so a second call on the same arrays would fold the attributes in twice. names(1) is
// the time variable; data variable names(i) has its fill, offset, scale and default at i - 1.
// Errors are not returned but left in the global error state, which the caller must check, and the
// tables may then be only partly filled.
void init_nc_variables(int32_t& ncid, std::string& found, fv::farray<double>& time, fv::farray<float>& fills,
                       fv::farray<float>& offsets, fv::farray<float>& scales, std::vector<int32_t>& varid,
                       std::vector<std::array<int32_t, 4>>& dimlen, std::vector<int32_t>& tstat,
                       std::string_view file, const fv::farray<std::string>& names,
                       const fv::farray<float>& defaults, nc_time_units* cf) {
  const int64_t n = names.size();
  time.deallocate();
  found.clear();
  // The starting entries describe a missing variable: id 0, no dimensions, not timed. A variable
  // that is not found below simply keeps them. varid counts the time variable, while the other two
  // tables start at the first data variable.
  varid.assign(static_cast<size_t>(std::max<int64_t>(n, 1)), 0);
  dimlen.assign(static_cast<size_t>(std::max<int64_t>(n - 1, 0)), {0, 0, 0, 0});
  tstat.assign(static_cast<size_t>(std::max<int64_t>(n - 1, 0)), -1);
  if (n < 1) return;

  fvlog_mod::message("Trying to open file: " + gen_string::trim_right(file) + " ...", "(a\\)");
  const std::string full = gen_file_mod::fullfile(fvglobal_mod::path, gen_string::trim_right(file));
  int id = 0;
  // before the library reads the header: a damaged one can make it take gigabytes
  if (const std::string cut = fvfile_mod::nc_cut_short(full, gen_string::trim_right(file)); !cut.empty()) {
    fverror_mod::fverr(nc_sub, cut);
    return;
  }
  if (!nc_ok(nc_open(full.c_str(), NC_NOWRITE, &id), "nf90_open", -1, full)) return;
  // The id is handed over only once the open has succeeded. From here on an error return leaves
  // the file open under ncid.
  ncid = id;
  fvlog_mod::message("OK", "(a)");

  // The time axis: one dimension, in hours, non-decreasing.
  int tv = 0;
  // nf90_get_varid delivers 1-based ids with 0 for a missing name, whereas the C library counts
  // from 0; this is why the library calls below take the id minus 1.
  if (!nc_ok(fvfile_mod::nf90_get_varid(ncid, names(1), tv), "nf90_get_varid", ncid)) return;
  if (tv == 0) {
    fverror_mod::fverr(nc_sub, "Expecting variable name, " + gen_string::trim_right(names(1)) +
                                   ", in netcdf file " + gen_string::trim_right(file) + ": it has no variable of that name");
    return;
  }
  found += gen_string::trim_right(names(1)) + ",";
  varid[0] = tv;
  int tnd = 0;
  if (!nc_ok(nc_inq_varndims(ncid, tv - 1, &tnd), "nf90_inquire_variable", ncid)) return;
  if (tnd != 1) {
    fverror_mod::fverr(nc_sub, "Time variable " + gen_string::trim_right(names(1)) + " of file " +
                                   gen_string::trim_right(file) + " must have exactly one dimension");
    return;
  }
  // The id of the time dimension is kept because a data variable counts as timed exactly when it
  // uses this same dimension, whatever the dimension is called.
  int tdim = -1;
  if (!nc_ok(nc_inq_vardimid(ncid, tv - 1, &tdim), "nf90_inquire_variable", ncid)) return;
  size_t nt = 0;
  if (!nc_ok(nc_inq_dimlen(ncid, tdim, &nt), "nf90_inquire_dimension", ncid)) return;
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
  if (!nc_ok(nc_get_var_double(ncid, tv - 1, time.data()), "nf90_get_var", ncid)) return;
  // Hours, unless the variable says otherwise in the CF way ("days since 2020-01-01").
  nc_time_units units;
  size_t ulen = 0;
  nc_type utype = NC_NAT;
  // The attribute may be stored as characters or as a single string. If it is absent, of another
  // type or an array of several strings, the text stays empty and nc_shift_time falls back on the
  // block's time units.
  if (nc_inq_att(ncid, tv - 1, "units", &utype, &ulen) == NC_NOERR && (utype == NC_CHAR || utype == NC_STRING)) {
    std::string text;
    if (utype == NC_CHAR) {
      text.assign(ulen, ' ');
      if (!nc_ok(nc_get_att_text(ncid, tv - 1, "units", text.data()), "nf90_get_att", ncid)) return;
    } else if (ulen == 1) {
      char* p = nullptr;
      if (!nc_ok(nc_get_att_string(ncid, tv - 1, "units", &p), "nf90_get_att", ncid)) return;
      text = p ? p : "";
      nc_free_string(1, &p);
    }
    // Going through c_str() cuts the text at an embedded null, which a character attribute may
    // contain because its length is stored separately.
    text = gen_string::strtrim(std::string(text.c_str()));
    if (!text.empty() && !parse_cf_units(text, units)) {
      fverror_mod::fverr(nc_sub, "Time variable " + gen_string::trim_right(names(1)) + " of file " +
                                     gen_string::trim_right(file) + " has the units \"" + text +
                                     "\": the times must be seconds, minutes, hours or days since a date "
                                     "(\"hours since 2020-01-01 00:00:00\")");
      return;
    }
  }
  // The factor turns file units into seconds: a stored 2 in days becomes 2 * 24 * 3600 = 172800.
  for (int64_t j = 1; j <= time.size(); ++j) time(j) *= units.hours * 3600.0;
  if (cf) *cf = units;
  for (int64_t j = 2; j <= time.size(); ++j) {
    // Equal neighbours pass, and bracket copes with them. The negated comparison also rejects a
    // NaN time, which a plain "less than" would let through.
    if (!(time(j) >= time(j - 1))) {
      fverror_mod::fverr(nc_sub, "TIME column must be monotonically increasing in netcdf file " +
                                     gen_string::trim_right(file) + " (variable " + gen_string::trim_right(names(1)) +
                                     ": record " + gen_string::int2str_s(j) + " is less than record " +
                                     gen_string::int2str_s(j - 1) + ")");
      return;
    }
  }

  for (int64_t i = 2; i <= n; ++i) {
    const size_t k = static_cast<size_t>(i - 2);
    const std::string name = gen_string::trim_right(names(i));
    int v = 0;
    if (!nc_ok(fvfile_mod::nf90_get_varid(ncid, name, v), "nf90_get_varid", ncid)) return;
    if (v == 0) {
      // A missing data variable is only a warning: its id stays 0, and the updates take that as
      // the order to use the default. The time variable has no such substitute and stops the setup
      // above.
      fverror_mod::fvwarn(gen_string::upper_s(name) + " variable not found in netcdf file. Assigning a " +
                          gen_string::real2str_s(defaults(i - 1)) + " value.");
      continue;
    }
    varid[static_cast<size_t>(i - 1)] = v;
    found += name + ",";
    int nd = 0;
    if (!nc_ok(nc_inq_varndims(ncid, v - 1, &nd), "nf90_inquire_variable", ncid)) return;
    // This test has to precede the next library call, which writes one id per dimension into an
    // array of four.
    if (nd > 4) {
      fverror_mod::fverr(nc_sub, gen_string::upper_s(name) + " variable of file " + gen_string::trim_right(file) +
                                     " has more than four dimensions");
      return;
    }
    int dims[4] = {-1, -1, -1, -1};
    if (!nc_ok(nc_inq_vardimid(ncid, v - 1, dims), "nf90_inquire_variable", ncid)) return;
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
      if (!nc_ok(nc_inq_dimlen(ncid, dims[nd - 1 - d], &len), "nf90_inquire_dimension", ncid)) return;
      // A file declaring (time, depth, chainage) gives {nx, nz, nt, 0}, so the records of a timed
      // variable end up last and unused places stay 0.
      dimlen[k][static_cast<size_t>(d)] = static_cast<int32_t>(len);
    }
    float a = 0.0f;
    // Without the attribute the entry keeps the NaN from nc_block_setup, for which mark_fills does
    // nothing. The fill refers to stored values, before any scale or offset.
    if (nc_get_att_float(ncid, v - 1, "_FillValue", &a) == NC_NOERR) fills(i - 1) = a;
    // add_offset first, with the scale before scale_factor changes it, so the fold is exact.
    if (nc_get_att_float(ncid, v - 1, "add_offset", &a) == NC_NOERR)
      offsets(i - 1) = a * scales(i - 1) + offsets(i - 1);
    // The updates then need a single multiply and add. With block scale 2 and offset 1, add_offset
    // 10 and scale_factor 0.5, the offset becomes 10 * 2 + 1 = 21 and the scale 2 * 0.5 = 1. A
    // stored 4 yields 25, the same as (4 * 0.5 + 10) * 2 + 1.
    if (nc_get_att_float(ncid, v - 1, "scale_factor", &a) == NC_NOERR) scales(i - 1) = scales(i - 1) * a;
  }
}

namespace detail {

// The order matters because the updates derive the output row from a variable's position in this
// list. With the prefix "FLUX_", salinity on, temperature off and two sediments, the result is
// FLUX_SAL, FLUX_SED_1, FLUX_SED_2.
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
  // The loops below index the block's lists by name position, so a longer name list would run past
  // their end.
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
  // A value not above -9e99 means that the block gave no reference time, and bc.tref keeps what it
  // had. The tref_given flag records the difference for nc_shift_time, which may then use the
  // file's date.
  if (block.bc_reference_time > -9e99) bc.tref = block.bc_reference_time;
  if (!gen_string::is_blank(block.bc_time_units)) bc.tunits = gen_string::trim_right(block.bc_time_units);
  bc.tref_given = block.bc_reference_time > -9e99;
  bc.tunits_given = block.bc_time_units_given;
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
    // Only the names stored here are looked up in the file. The log shows both lists, so a blank
    // in the second one means that the default name is in use.
    bc.header(i) = g.empty() ? d : g;
    defaults_up.push_back(d);
    given_up.push_back(g);
  }
  fvlog_mod::message("BC variable name/s = " + comma_list(defaults_up), "(a)");
  fvlog_mod::message("BC file header/s = " + comma_list(given_up), "(a)");
  return true;
}

// Counts the nonzero lengths, which works because unused places hold 0; a dimension of length 0 is
// therefore not counted either.
int32_t nc_tables::ndims(size_t k) const {
  if (k < 1 || k > dimlen.size()) return 0;
  int32_t d = 0;
  for (int32_t l : dimlen[k - 1]) d += l > 0 ? 1 : 0;
  return d;
}

// Needs the header and lists that nc_block_setup allocated. Success is judged by the global error
// state, so an error still pending from before the call also gives false.
bool nc_resolve(fvbc_type::fvbc& bc, nc_tables& out) {
  init_nc_variables(bc.ncid, out.found, bc.time, bc.fills, bc.offsets, bc.scales, out.varid, out.dimlen, out.tstat,
                    bc.file, bc.header, bc.defaults, &out.cf);
  if (fverror_mod::errstat.load()) return false;
  bc.nt = static_cast<int32_t>(bc.time.size());
  return true;
}

// Changes bc.time in place and so must run exactly once, after nc_resolve has supplied the times
// and their units.
bool nc_shift_time(fvbc_type::fvbc& bc, const nc_tables& tables, std::string_view sub) {
  std::span<double> t(bc.time.data(), static_cast<size_t>(bc.time.size()));
  const nc_time_units& cf = tables.cf;
  if (cf.text.empty()) {
    convert_bc_time(t, bc.tunits);
  } else {
    // The file's own units hold; a block that says otherwise is a contradiction, not a choice.
    const std::string u = gen_string::trim_right(bc.tunits);
    // The exact comparison of doubles holds because both sides come from the same expressions,
    // such as 1.0 / 60.0. Only units the block states itself can contradict the file.
    if (bc.tunits_given && block_unit_hours(u) != cf.hours) {
      fverror_mod::fverr(sub, "BC TIME UNITS == " + u + " contradicts the units \"" + cf.text +
                                  "\" of the time variable of file " + gen_string::trim_right(bc.file));
      return false;
    }
    // Under the date format the file's date is the reference of its times; under the hours
    // format the model's time 0 is.
    if (cf.has_reference && fvglobal_mod::tform == 1 && !bc.tref_given) bc.tref = cf.reference;
    fvlog_mod::message("BC time units = " + cf.text + " (the units of the file's time variable)", "(a)");
    if (fvglobal_mod::tform == 1 && cf.has_reference)
      fvlog_mod::message("BC reference time = " + util_gen_mod::convert_time_out(bc.tref, 1), "(a)");
  }
  // If the reference is 2020-01-01 and the model's zero is 2020-01-02, the shift is -86400 s, and
  // a record at 30 h (108000 s) lands at 21600 s, 6 h into the run.
  const double shift = bc.tref - fvglobal_mod::tzero;
  for (double& v : t) v += shift;
  return true;
}

void nc_log_found(const fvbc_type::fvbc& bc, const std::string& found) {
  fvlog_mod::message(gen_string::trim_right(found) + " variables found in netcdf file.", "(a\\)");
  fvlog_mod::message(" " + gen_string::int2str_s(bc.nt) + " timesteps successfully read.", "(a)");
}

// The indices are 1-based, and callers blend as record j1 * (1 - w) + record j2 * w. With times 0,
// 3600, 7200 and t = 4500 the result is j1 = 2, j2 = 3, w = 900 / 3600 = 0.25.
void bracket(std::span<const double> time, double t, int32_t& j1, int32_t& j2, float& w) {
  const int32_t nt = static_cast<int32_t>(time.size());
  if (nt < 1 || t <= time[0]) {
    j1 = 1;
    // A file with a single record gives j2 = 1 here and j1 = 1 in the next branch, so both indices
    // always name a readable record.
    j2 = std::min(2, std::max(nt, 1));
    w = 0.0f;
  } else if (t >= time[static_cast<size_t>(nt - 1)]) {
    j1 = std::max(nt - 1, 1);
    j2 = nt;
    w = 1.0f;
  } else {
    j1 = util_gen_mod::locate_d(time, t);
    // Keeps j2 = j1 + 1 within the axis whatever the search returns; the branches above guarantee
    // at least two records here.
    j1 = std::clamp(j1, 1, nt - 1);
    j2 = j1 + 1;
    const double dt = time[static_cast<size_t>(j2 - 1)] - time[static_cast<size_t>(j1 - 1)];
    // Repeated record times: take the later record.
    w = dt > 0.0 ? static_cast<float>((t - time[static_cast<size_t>(j1 - 1)]) / dt) : 1.0f;
  }
}

void mark_fills(std::span<float> v, float f) {
  if (std::isnan(f)) return;
  // The tolerance absorbs rounding between the attribute and the stored values: a fill of -999
  // covers roughly -999.01 to -998.99. Taking the absolute value keeps lo below hi for negative
  // fills.
  const float b = std::fabs(f) * 1e-5f;
  const float lo = f - b, hi = f + b;
  for (float& x : v) {
    if (x > lo && x < hi) x = nan_bc;
  }
}

// The caller provides room in out for the product of the counts. A fill value declared by the file
// is left as it is here; the caller passes the buffer to mark_fills for that.
bool get_slab(int32_t ncid, int32_t varid, std::span<const size_t> start, std::span<const size_t> count,
              float* out) {
  const size_t nd = start.size();
  std::vector<size_t> s(nd), c(nd);
  size_t n = 1;
  for (size_t d = 0; d < nd; ++d) {
    // Reverses the order and the counting base for the C library: start {1, 1, 5} with count {nx,
    // nz, 1} becomes start {4, 0, 0} with count {1, nz, nx}. The data arrive with the first
    // dimension varying fastest, as the updates index them.
    s[nd - 1 - d] = start[d] - 1;
    c[nd - 1 - d] = count[d];
    n *= count[d];
  }
  if (!nc_ok(nc_get_vara_float(ncid, varid - 1, s.data(), c.data(), out), "nf90_get_var", ncid)) return false;
  // A variable without a _FillValue has the type's default one (the NetCDF convention): values a
  // writer never wrote hold it, and they are missing, not winds of 9.97e36 m/s.
  float fill = 0.0f;
  // The status is not sent through nc_ok because a missing attribute is an ordinary case and must
  // not raise an error.
  const bool own_fill = nc_get_att_float(ncid, varid - 1, "_FillValue", &fill) == NC_NOERR;
  for (size_t q = 0; q < n; ++q) {
    if (!own_fill && out[q] == NC_FILL_FLOAT) out[q] = nan_bc;
  }
  return true;
}

bool nc_ok(int status, std::string_view call, int ncid, std::string_view path) {
  fvfile_mod::checkncstatus(status, true, call, ncid, path);
  // Reads the global state rather than this call's status, so false can also stem from an earlier
  // error that is still set.
  return !fverror_mod::errstat.load();
}

void bracket_now(const fvbc_type::fvbc& bc, int32_t& j1, int32_t& j2, float& w) {
  bracket(std::span<const double>(bc.time.data(), static_cast<size_t>(bc.time.size())), fvglobal_mod::t, j1, j2, w);
}

bool lookup(const fvbc_type::fvbc& bc, const std::string& name, std::string_view sub, int& v, int32_t& nd) {
  nd = 0;
  fvfile_mod::checkncstatus(fvfile_mod::nf90_get_varid(bc.ncid, gen_string::trim_right(name), v), true,
                            "nf90_get_varid", bc.ncid);
  if (fverror_mod::failed(sub)) return false;
  // A missing variable is a success with v = 0 and nd = 0; callers must test v before they read.
  if (v == 0) return true;
  nd = var_ndims(bc.ncid, v);
  return nd >= 0;
}

int32_t var_ndims(int32_t ncid, int32_t varid) {
  int nd = 0;
  if (!nc_ok(nc_inq_varndims(ncid, varid - 1, &nd), "nf90_inquire_variable", ncid)) return -1;
  return nd;
}

}  // namespace detail

}  // namespace fvbc_mod
