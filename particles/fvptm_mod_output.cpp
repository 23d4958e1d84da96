// Particle outputs: the requests with their schedule and size check, the gathering of one
// parameter over the particle slots, the NetCDF trajectory file and the VTK point files.
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvfile_mod_whole.hpp"
#include "foundation/fvrunlock_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "particles/fvptm_detail.hpp"

namespace fvptm_mod {

namespace {

using detail::nan32;
using fvlog_mod::message;

// One known output parameter. When multi is set the value has several rows for one particle:
// permass then selects one row per mass constituent, otherwise there are three components. With
// multi clear, permass has no effect on the row count.
struct vocab {
  const char* name;
  const char* unit;
  const char* longname;
  bool multi, permass;
};
// Names are matched exactly against the request, with trailing blanks removed. fvptm_get_part_dat
// picks the data source by the same name, so a new row here needs a matching branch there. The VTK
// writer does not use this table and writes its own fixed set of fields.
const vocab vocabulary[] = {
    {"mass", "g", "particle constituent mass", true, true},
    {"uvw", "m s^-1", "particle velocity", true, false},
    {"uvw_water", "m s^-1", "water velocity", true, false},
    {"diff", "m^2 s^-1", "particle diffusivity", true, false},
    {"depth", "m", "particle depth", false, false},
    {"water_depth", "m", "water column depth", false, false},
    {"age", "hours", "particle age", false, false},
    {"state_age", "hours", "particle state age", false, false},
};

// One significant digit in seven characters (G7.1), trailing blanks removed.
std::string g71(float v) { return gen_string::trim_right(fortran_io::edit_g(v, 7, 1)); }

// Turns a netCDF status into a bool, so that callers can chain calls with || and stop at the first
// failure. On failure the error is reported through checkncstatus and fverrchk before false comes
// back, so callers need not raise it again.
bool nc_ok(int status, std::string_view call, std::string_view sub, int ncid = -1) {
  if (status == NC_NOERR) return true;
  fvfile_mod::checkncstatus(status, true, call, ncid);
  fverror_mod::fverrchk(sub);
  return false;
}

// Hours since a particle time, 0 for an inactive slot.
float hours_since(const fvptm_lagrangian& s, int32_t p, int32_t row) {
  if (s.istat(ROW_STAT, p) < 1) return 0.0f;
  return static_cast<float>(std::max(fvglobal_mod::t - s.tpart(row, p), 0.0) / 3600.0);
}

}  // namespace

// Checks run from the folder through the groups, the parameters and the projected size to the file
// claim, so a request refused early never claims its file. Failures are reported through
// fverror_mod and not returned, so the caller has to look there before using out.
void fvptm_output_construct(fvptm_output& out, const fvptm_output_ctrl& req, const std::vector<int32_t>& slots,
                            const double window[2]) {
  constexpr std::string_view sub = "fvptm_output_construct";
  out = {};
  // Copies just the request part of the object. The reset above has to come first, or it would
  // wipe the request again.
  static_cast<fvptm_output_ctrl&>(out) = req;
  // The folder of a control file beside the main one, run from its own folder, is the empty path.
  const std::string dir = gen_file_mod::fullpath(fvglobal_mod::path, ctrl.outdir);
  if (!gen_file_mod::validdirectory(dir.empty() ? "." : dir, fvlog_mod::makedir)) {
    fverror_mod::fverrchk(sub);
    // When errstat is already set, the general directory message below is not added to it.
    if (fverror_mod::errstat.load()) return;
    fverror_mod::fverr(sub, std::string(fvlog_mod::makedir ? "Could not make directory: " : "Could not find directory: ") +
                                gen_string::pad(ctrl.outdir, 200));
    return;
  }
  out.initialised = false;
  out.fid = 0;
  out.grpidx = process_group_namelist(out.grpnames, "fvsed_process_group_namelist", out.grp_place);
  if (fverror_mod::failed(sub)) return;
  // The first output is due no earlier than the current model time: with t = 3600 and tstart = 0
  // it is 3600.
  out.tnext = std::max(fvglobal_mod::t, out.tstart);
  int32_t n = 0;
  while (n < 10 && !gen_string::is_blank(out.params[n])) ++n;
  // Both arrays are indexed by the same k when the variables are defined and written, so they must
  // keep equal lengths. The list ends at the first blank entry, and names after a gap are not
  // read.
  out.param.assign(static_cast<size_t>(n), {});
  out.nc.varid_param.assign(static_cast<size_t>(n), 0);
  for (int32_t k = 0; k < n; ++k) {
    const std::string want = gen_string::trim_right(out.params[k]);
    const vocab* v = nullptr;
    for (const auto& e : vocabulary) {
      if (want == e.name) v = &e;
    }
    if (v == nullptr) {
      std::string known;
      for (const auto& e : vocabulary) known += (known.empty() ? "" : ", ") + std::string(e.name);
      fverror_mod::fverr("process_output_parameters", "Unknown ouput parameter type '" + want + "'" + out.params_place +
                                                          ": the parameters are " + known);
      fverror_mod::fverrchk(sub);
      return;
    }
    out.param[k] = {v->name, v->unit, v->longname, v->multi, v->permass};
  }
  // Projected size of the trajectory file.
  const double span = (window[1] - out.tnext) / static_cast<double>(out.dt);
  // A zero dt makes the span infinite or NaN, and converting that to a record count would be
  // meaningless, so it counts as no records. Otherwise whole intervals are counted: 86400 s at
  // 3600 s gives 24.
  const float nt = out.dt > 0.0f && std::isfinite(span) ? static_cast<float>(std::trunc(span)) : 0.0f;
  float np = 0.0f;
  // Group numbers start at 1 while the slot counts are indexed from 0.
  for (int32_t g : out.grpidx) np += static_cast<float>(slots[g - 1]);
  // An uncompressed estimate, whatever out.compress says. With 1000 slots, 24 records and uvw
  // alone it is 192 + 2000 + 192000 bytes here plus 4 * 1000 * 24 * 3 = 288000 below, 482192 in
  // all, which is reported in MB.
  float bytes = 8.0f * nt + 2.0f * np + 8.0f * np * nt;
  for (const auto& p : out.param) bytes += 4.0f * np * nt * (p.multi ? 3.0f : 1.0f);
  if (bytes < 100000.0f) {
    message("Projected file size is " + g71(bytes / 1000.0f) + " KB.", "(a)");
  } else if (bytes < 1.0e8f) {
    message("Projected file size is " + g71(bytes / 1.0e6f) + " MB.", "(a)");
  } else {
    message("Projected file size is " + g71(bytes / 1.0e9f) + " GB.", "(a)");
  }
  // The limit is in units of 1e9 bytes, and a size equal to it passes. This test comes before the
  // output type is looked at, so a VTK request is held to the same limit.
  if (bytes / 1.0e9f > out.sizelimit) {
    message("Projected file size exceeds current limit of " + gen_string::pad(g71(out.sizelimit), 15) + "GB.", "(a)");
    message("The default limit is 10GB.", "(a)");
    message("Limit can be set using 'FILE SIZE LIMIT == NEW_LIMIT (GB)'", "(a)");
    fverror_mod::fverr(sub, "Projected file size exceeds current limit.");
    return;
  }
  if (out.itype == 1) {
    message("Trying to open file: " + gen_string::trim_right(out.file) + " ...", "(a\\)");
    // Claimed now, created at its first record: the map outputs are claimed after this, and a
    // run that stops there must leave this file as it was too.
    const std::string refusal = fvrunlock_mod::claim_result(gen_file_mod::fullpath(fvglobal_mod::path, out.file));
    // An empty string means the claim was granted; otherwise the text is the reason, and it is
    // raised as the error.
    if (!refusal.empty()) return (void)fverror_mod::fverr(sub, refusal);
    message("OK", "(a)");
  } else if (out.itype == 2) {
    message("PTM VTK output ... will attempt to create sequential files on the fly", "(a)");
  } else {
    fverror_mod::fverr(sub, "unknown output type");
  }
}

namespace {

// Create the trajectory file that construction claimed (a link at its name is replaced, never
// written through).
bool create_netcdf(fvptm_output& out) {
  const std::string path = gen_file_mod::fullpath(fvglobal_mod::path, out.file);
  int ncid = 0;
  fvrunlock_mod::replace_link(path);
  if (!nc_ok(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &ncid), "nf90_create", "fvptm_write_netcdf")) {
    return false;
  }
  // For this output type fid is the netCDF id; the VTK writer uses the same field as its record
  // counter. file_open is set only after the create succeeded, so closing never passes an id that
  // was not opened.
  out.fid = ncid;
  out.file_open = true;
  return true;
}

}  // namespace

void fvptm_output_close(fvptm_output& out) {
  // A run that wrote no record still leaves a trajectory file a reader opens, unless it failed:
  // then the file of an earlier run is kept.
  if (out.itype == 1 && !out.file_open && !out.initialised && !fverror_mod::errstat.load()) create_netcdf(out);
  // A file created just above has no dimensions or variables, as these are defined at the first
  // record. Since initialised stays set after closing, a second close does not create the file
  // anew and so lose its records.
  if (out.itype == 1 && out.file_open) nc_close(out.fid);
  out.file_open = false;
}

// Writes at most one record per call, however many output times the step has passed, and then
// moves tnext beyond t. The construction must have set tnext before the first call.
void fvptm_output_update(fvptm_output& out, std::vector<fvptm_lagrangian>& lag) {
  constexpr std::string_view sub = "fvptm_output_update";
  const double t = fvglobal_mod::t;
  // The slack of 1.0e-4 s lets a time that falls just short of tnext through rounding still count
  // as due. The advance at the end uses the same slack, so an output accepted here is not due
  // again at the same t.
  if (out.tnext > t + static_cast<double>(1.0e-4f) || out.tnext > out.tfinal) return;
  std::string label;
  if (out.itype == 1) {
    label = "    Writing PTM_NETCDF output.";
    fvptm_write_netcdf(out, lag);
  } else if (out.itype == 2) {
    label = "    Writing PTM_VTK output.";
    fvptm_write_vtk(out, lag);
  } else {
    fverror_mod::fverr(sub, "Unknown output type, \"" + gen_string::trim_right(out.outtype) + "\".");
    return;
  }
  // A writer's failure stays on the error stack for the time loop to stop the run at the end of
  // the step; the schedule still moves on, so the failed write is logged and not retried.
  const std::string text = util_gen_mod::convert_time_out(t, ctrl.timeformat, ctrl.reftime);
  if (ctrl.timeformat == 0) {
    message(label + " t = " + gen_string::trim_right(text) + " hrs.", "(a)");
  } else {
    message(label + " t = " + gen_string::strtrim(text) + ".", "(a)");
  }
  // the next time of the grid after t: a step longer than the interval passes the times it covers
  const double dt = static_cast<double>(out.dt), slack = static_cast<double>(1.0e-4f);
  out.tnext += dt;
  // A zero dt would divide by zero here and never end the loop below; without this branch it
  // leaves tnext in place, so the output stays due at the next update.
  if (dt > 0.0 && out.tnext <= t + slack) {
    // Jumps over the missed times in one go, and the loop then takes the last step and absorbs
    // rounding. With t = 11000, dt = 3600 and an old tnext of 3600, tnext goes to 7200, then by
    // floor(1.06) = 1 interval to 10800, and the loop ends at 14400.
    out.tnext += std::floor((t + slack - out.tnext) / dt) * dt;
    while (out.tnext <= t + slack) out.tnext += dt;
  }
}

// Moves the schedule up when the run starts later than tnext; a start at or before tnext leaves it
// alone.
void fvptm_output_start(fvptm_output& out, double t) {
  const double dt = static_cast<double>(out.dt);
  if (!(t > out.tnext)) return;
  if (dt > 0.0 && !out.exact) {
    // Truncation stays on the original grid and lands at or before t, so the next update writes at
    // once. With tnext = 0, dt = 3600 and t = 9000 it becomes 7200, and after that write the
    // schedule continues at 10800.
    out.tnext += std::trunc((t - out.tnext) / dt) * dt;
  } else {
    // With exact set, or without an interval, the start time itself becomes the output time and
    // later times are counted from it.
    out.tnext = t;
  }
}

// Gathers one parameter into an array of rows by trajectories. Groups are taken in grpidx order
// and slots in ascending order, the same walk that builds groupID and the packed coordinates, so a
// column means the same particle in all variables. nc.ntraj must be set first, which
// initialise_netcdf does.
void fvptm_get_part_dat(fv::farray<float, 2>& result, const param_typ& par, const std::vector<fvptm_lagrangian>& lag,
                        const fvptm_output& out) {
  const int32_t rows = !par.multi ? 1 : par.permass ? ctrl.nscalar : 3;
  // The caller reuses one array for parameters whose row counts differ, so the old shape is
  // dropped before the new one is allocated.
  result.deallocate();
  try {
    result.allocate(rows, out.nc.ntraj);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr("fvptm_get_part_dat", "allocate error");
    return;
  }
  int32_t col = 0;
  for (int32_t g : out.grpidx) {
    const fvptm_lagrangian& s = lag[g - 1];
    // ntraj was fixed when the file was defined, so the column test keeps the walk inside the
    // array if the groups hold more slots by now.
    for (int32_t p = 1; p <= s.np && col < out.nc.ntraj; ++p) {
      ++col;
      // The three components sit in consecutive prop rows, beginning at the given one.
      const auto rowsof = [&](int32_t first) {
        for (int32_t k = 1; k <= 3; ++k) result(k, col) = s.prop(first + k - 1, p);
      };
      if (par.name == "mass") {
        // A group may carry fewer constituents than ctrl.nscalar; the remaining rows are 0. With
        // nscalar = 4 and nmass = 2, rows 3 and 4 are 0.
        for (int32_t k = 1; k <= rows; ++k) result(k, col) = k <= s.nmass ? s.mass(k, p) : 0.0f;
      } else if (par.name == "uvw") {
        rowsof(ROW_UVW);
      } else if (par.name == "uvw_water") {
        rowsof(ROW_UVW_WATER);
      } else if (par.name == "diff") {
        rowsof(ROW_DIFF);
      } else if (par.name == "depth") {
        result(1, col) = s.prop(ROW_DEPTH, p);
      } else if (par.name == "water_depth") {
        result(1, col) = s.prop(ROW_WATER_DEPTH, p);
      } else if (par.name == "age") {
        result(1, col) = hours_since(s, p, ROW_TBIRTH);
      } else if (par.name == "state_age") {
        result(1, col) = hours_since(s, p, ROW_TSTATE);
      }
      // Runs after the values are copied and overrides them, including the 0 hours of an inactive
      // slot. nan32 is also the fill value of the float variables, so readers see these slots as
      // missing.
      if (s.istat(ROW_STAT, p) < 1) {
        for (int32_t k = 1; k <= rows; ++k) result(k, col) = nan32;
      }
    }
  }
}

// Trajectory file ------------------------------------------------------------------------------

namespace {

// Defines the whole layout of the file, leaves define mode and writes groupID, which does not
// change with time. The first failure returns false and leaves the remaining definitions undone.
bool initialise_netcdf(fvptm_output& out, const std::vector<fvptm_lagrangian>& lag) {
  constexpr std::string_view sub = "initialise_netcdf";
  const int ncid = out.fid;
  const int deflate = out.compress ? 5 : 0, shuffle = out.compress ? 1 : 0;
  // The blanks added by the padding end up in the file, because att writes the full length of the
  // string.
  const std::string xyunits = fvglobal_mod::spherical ? gen_string::pad("degrees", 30) : gen_string::pad("m", 30);
  netcdf_info& nc = out.nc;
  const auto pack = [](double lo, double hi, double& offset, double& scale) {
    // Maps a range onto shorts centred on its middle, with a 5 percent margin. For 0 to 1000 the
    // scale is 1050 / 32767, about 0.032, and the offset 500; the value 1000 packs to 15603, and a
    // short can reach from -550 to 1550. The fill value 32767 therefore stays well away from
    // positions inside the range.
    scale = (hi - lo) * 1.05 / 32767.0;
    offset = (hi + lo) * 0.5;
    if (!(scale > 0.0)) scale = 1.0;  // a zero extent (a flat bed) packs everything to 0
  };
  pack(ctrl.xmin, ctrl.xmax, nc.x_offset, nc.x_scale);
  pack(ctrl.ymin, ctrl.ymax, nc.y_offset, nc.y_scale);
  pack(ctrl.zmin, ctrl.zmax, nc.z_offset, nc.z_scale);
  std::vector<int32_t> gid;
  for (int32_t g : out.grpidx) gid.insert(gid.end(), static_cast<size_t>(lag[g - 1].np), g);
  // The trajectory dimension is fixed from the slot counts at this moment and does not grow with
  // later records.
  nc.ntraj = static_cast<int32_t>(gid.size());
  nc.nrec = 0;
  // Set before the definitions, so that after a failure part way a later call does not define the
  // same names a second time.
  out.initialised = true;
  int dtraj = 0, dspat = 0, dmass = 0, dtime = 0;
  if (!nc_ok(nc_def_dim(ncid, "trajectory", static_cast<size_t>(nc.ntraj), &dtraj), "nf90_def_dim", sub) ||
      !nc_ok(nc_def_dim(ncid, "spatial", 3, &dspat), "nf90_def_dim", sub) ||
      !nc_ok(nc_def_dim(ncid, "mass_consituents", static_cast<size_t>(ctrl.nscalar), &dmass), "nf90_def_dim", sub) ||
      !nc_ok(nc_def_dim(ncid, "time", NC_UNLIMITED, &dtime), "nf90_def_dim", sub)) {
    return false;
  }
  const auto att = [&](int var, const char* name, const std::string& v) {
    return nc_ok(nc_put_att_text(ncid, var, name, v.size(), v.c_str()), "nf90_put_att", sub);
  };
  if (!att(NC_GLOBAL, "featureType", "trajectory") ||
      !att(NC_GLOBAL, "Origin", "Created by RAVLEN FV Particle Tracking Module") ||
      !att(NC_GLOBAL, "spherical", fvglobal_mod::spherical ? "true" : "false")) {
    return false;
  }
  const std::string tlong =
      ctrl.timeformat == 0 ? std::string("output time")
                           : "output time relative to " + util_gen_mod::convert_time_out(ctrl.reftime, 1);
  int gvar = 0;
  if (!nc_ok(nc_def_var(ncid, "Time", NC_DOUBLE, 1, &dtime, &nc.varid_time), "nf90_def_var", sub) ||
      !att(nc.varid_time, "long_name", tlong) || !att(nc.varid_time, "units", "hours") ||
      !nc_ok(nc_def_var(ncid, "groupID", NC_UBYTE, 1, &dtraj, &gvar), "nf90_def_var", sub)) {
    return false;
  }
  // Time comes first as the slowest varying dimension, so one record is a contiguous run over the
  // trajectories.
  const int d2[2] = {dtime, dtraj};
  // Defines a variable with its compression: level 5 with shuffle when compress is set, otherwise
  // both are switched off by the same call.
  const auto def = [&](const char* name, nc_type type, int nd, const int* dims, int& id) {
    return nc_ok(nc_def_var(ncid, name, type, nd, dims, &id), "nf90_def_var", sub) &&
           nc_ok(nc_def_var_deflate(ncid, id, shuffle, deflate > 0 ? 1 : 0, deflate), "nf90_def_var", sub);
  };
  if (!def("stat", NC_BYTE, 2, d2, nc.varid_stat) || !att(nc.varid_stat, "long_name", "integer particle status")) {
    return false;
  }
  const auto coord = [&](const char* name, int& id, double scale, double offset, const char* lname,
                         const std::string& units) {
    // Must be a short like the variable itself, since the library reads the fill value through an
    // untyped pointer. The record writer puts the same 32767 into slots with a negative status.
    const short fill = 32767;
    return def(name, NC_SHORT, 2, d2, id) && nc_ok(nc_def_var_fill(ncid, id, 0, &fill), "nf90_def_var_fill", sub) &&
           nc_ok(nc_put_att_double(ncid, id, "scale_factor", NC_DOUBLE, 1, &scale), "nf90_put_att", sub) &&
           nc_ok(nc_put_att_double(ncid, id, "add_offset", NC_DOUBLE, 1, &offset), "nf90_put_att", sub) &&
           att(id, "long_name", lname) && att(id, "units", units);
  };
  if (!coord("x", nc.varid_x, nc.x_scale, nc.x_offset, "x coordinate", xyunits) ||
      !coord("y", nc.varid_y, nc.y_scale, nc.y_offset, "y coordinate", xyunits) ||
      !coord("z", nc.varid_z, nc.z_scale, nc.z_offset, "z coordinate", "m")) {
    return false;
  }
  for (size_t k = 0; k < out.param.size(); ++k) {
    const param_typ& p = out.param[k];
    // The third entry is used only for multi parameters; for the others the rank of 2 makes the
    // library ignore it.
    const int d3[3] = {dtime, dtraj, p.permass ? dmass : dspat};
    const float fill = nan32;
    if (!def(p.name.c_str(), NC_FLOAT, p.multi ? 3 : 2, d3, nc.varid_param[k]) ||
        !nc_ok(nc_def_var_fill(ncid, nc.varid_param[k], 0, &fill), "nf90_def_var_fill", sub) ||
        !att(nc.varid_param[k], "long_name", p.longname) || !att(nc.varid_param[k], "units", p.unit)) {
      return false;
    }
  }
  if (!nc_ok(nc_enddef(ncid), "nf90_enddef", sub)) return false;
  // The library converts the ints to the unsigned bytes of the variable, so group numbers have to
  // lie within 0 to 255 for this write to succeed.
  return nc_ok(nc_put_var_int(ncid, gvar, gid.data()), "nf90_put_var", sub);
}

}  // namespace

// Appends one record. The file is created and defined on the first call, because the slot counts
// that size it are taken from lag. A failure returns at once and leaves the rest of the record
// unwritten.
void fvptm_write_netcdf(fvptm_output& out, std::vector<fvptm_lagrangian>& lag) {
  constexpr std::string_view sub = "fvptm_write_netcdf";
  if (!out.file_open && !create_netcdf(out)) return;
  if (!out.initialised && !initialise_netcdf(out, lag)) {
    fverror_mod::fverrchk(sub);
    return;
  }
  netcdf_info& nc = out.nc;
  const int ncid = out.fid;
  const size_t n = static_cast<size_t>(nc.ntraj);
  std::vector<short> st(n), x(n), y(n), z(n);
  // Counted before anything is written, so a record that fails keeps its number and a later call
  // goes to the next one. The file index starts at 0: the first record has nrec = 1 and rec = 0.
  ++nc.nrec;
  const size_t rec = static_cast<size_t>(nc.nrec - 1);
  // The record's time is the one the log gives it: the model time of the positions it holds.
  const double hours = fvglobal_mod::t / 3600.0;
  if (!nc_ok(nc_put_var1_double(ncid, nc.varid_time, &rec, &hours), "nf90_put_var", sub)) return;
  // Horizontal positions are held in radians on a spherical grid and written in degrees. The
  // offsets come from ctrl.xmin to ctrl.ymax without conversion, so those bounds have to be in
  // degrees then. z is not converted.
  const double f = fvglobal_mod::spherical ? detail::rad2deg : 1.0;
  size_t j = 0;
  for (int32_t g : out.grpidx) {
    const fvptm_lagrangian& s = lag[g - 1];
    for (int32_t p = 1; p <= s.np && j < n; ++p, ++j) {
      st[j] = static_cast<short>(s.istat(ROW_STAT, p));
      // Only a negative status blanks the position. A slot with status 0 keeps its coordinates
      // here, while its parameters become NaN in fvptm_get_part_dat.
      if (st[j] < 0) {
        x[j] = y[j] = z[j] = 32767;
        continue;
      }
      // Truncation goes towards the offset, so the unpacked position is off by less than one scale
      // step.
      x[j] = static_cast<short>(std::trunc((s.xyz(1, p) * f - nc.x_offset) / nc.x_scale));
      y[j] = static_cast<short>(std::trunc((s.xyz(2, p) * f - nc.y_offset) / nc.y_scale));
      z[j] = static_cast<short>(std::trunc((s.xyz(3, p) - nc.z_offset) / nc.z_scale));
    }
  }
  const size_t start[3] = {rec, 0, 0};
  // The third entry is not read for the two-dimensional variables written with this array; multi
  // parameters use c3 instead.
  const size_t count[3] = {1, n, 0};
  if (!nc_ok(nc_put_vara_short(ncid, nc.varid_stat, start, count, st.data()), "nf90_put_var", sub) ||
      !nc_ok(nc_put_vara_short(ncid, nc.varid_x, start, count, x.data()), "nf90_put_var", sub) ||
      !nc_ok(nc_put_vara_short(ncid, nc.varid_y, start, count, y.data()), "nf90_put_var", sub) ||
      !nc_ok(nc_put_vara_short(ncid, nc.varid_z, start, count, z.data()), "nf90_put_var", sub)) {
    return;
  }
  fv::farray<float, 2> dat;
  for (size_t k = 0; k < out.param.size(); ++k) {
    const param_typ& p = out.param[k];
    fvptm_get_part_dat(dat, p, lag, out);
    if (fverror_mod::failed(sub)) return;
    // The last count is the number of rows. netCDF varies its last dimension fastest, which
    // matches an array stored with its rows running fastest, so no transposing is needed.
    const size_t c3[3] = {1, n, static_cast<size_t>(dat.extent(1))};
    if (p.multi) {
      if (!nc_ok(nc_put_vara_float(ncid, nc.varid_param[k], start, c3, dat.data()), "nf90_put_var", "write_variables")) {
        fverror_mod::fverrchk(sub);
        return;
      }
    } else if (!nc_ok(nc_put_vara_float(ncid, nc.varid_param[k], start, count, dat.data()), "nf90_put_var",
                      "write_variables")) {
      fverror_mod::fverrchk(sub);
      return;
    }
  }
  // Flushes the record to disk, so that it can be read while the run goes on. Nothing follows that
  // depends on the result; nc_ok has already reported a failure.
  nc_ok(nc_sync(ncid), "nf90_sync", sub, ncid);
}

// VTK files -----------------------------------------------------------------------------------

void fvptm_write_vtk(fvptm_output& out, std::vector<fvptm_lagrangian>& lag) {
  constexpr std::string_view sub = "fvptm_write_vtk";
  // Raised once before the group loop, so all groups of one output share a number; the count
  // starts from 0 and the first files carry 0001.
  ++out.fid;
  const auto e14 = [](double v) { return fortran_io::edit_e(v, 14, 7); };
  const double f = fvglobal_mod::spherical ? detail::rad2deg : 1.0;
  for (int32_t g : out.grpidx) {
    const fvptm_lagrangian& s = lag[g - 1];
    const int32_t n = s.np;
    const int32_t w = out.fid;
    // Pads the number to at least four digits so that names sort in time order: 7 gives _0007 and
    // 1234 gives _1234, while larger numbers simply grow longer.
    const std::string numtxt = (w < 10 ? "_000" : w < 100 ? "_00" : w < 1000 ? "_0" : "_") + gen_string::int2str_s(w);
    const std::string name = gen_string::trim_right(out.file) + "_GID" + gen_string::int2str_s(g) + numtxt + ".vtk";
    // Written whole or not at all, so a reader or a kill never leaves a cut record of that name.
    fvfile_mod::whole_file file;
    if (!file.open(name, "FORMATTED")) return (void)fverror_mod::fverrchk(sub);
    const int32_t unit = file.unit;
    int32_t st = 0;
    // Once a write has failed, the remaining lines are skipped and st keeps the first failure for
    // finish.
    const auto line = [&](const std::string& t) {
      if (st == 0) st = fvfile_mod::write_line(unit, t);
    };
    line("# vtk DataFile Version 2.0");
    line("RAVLEN FV Data");
    line("ASCII");
    line("DATASET POLYDATA");
    line("POINTS " + fortran_io::edit_i(n, 8) + " float");
    for (int32_t p = 1; p <= n; ++p) {
      // A NaN in z marks a slot without a position. It is written as 0 0 0 and not left out,
      // because the number of points must equal the count in the header and point i must match
      // value i of each field below.
      const bool unplaced = std::isnan(s.xyz(3, p));
      const float x = unplaced ? 0.0f : static_cast<float>(s.xyz(1, p) * f);
      const float y = unplaced ? 0.0f : static_cast<float>(s.xyz(2, p) * f);
      const float z = unplaced ? 0.0f : static_cast<float>(s.xyz(3, p));
      line(e14(x) + " " + e14(y) + " " + e14(z));
    }
    // The fields that follow must each hold n values in the same slot order as the points.
    line("POINT_DATA " + fortran_io::edit_i(n, 9));
    line("SCALARS stat int 1");
    line("LOOKUP_TABLE default");
    for (int32_t p = 1; p <= n; ++p) line(fortran_io::edit_i(static_cast<short>(s.istat(ROW_STAT, p)), 5));
    // Writes three consecutive prop rows as one field with three components per point.
    const auto vec = [&](const char* title, int32_t first) {
      line(std::string("SCALARS ") + title + " float 3");
      line("LOOKUP_TABLE default");
      for (int32_t p = 1; p <= n; ++p) {
        line(e14(s.prop(first, p)) + " " + e14(s.prop(first + 1, p)) + " " + e14(s.prop(first + 2, p)));
      }
    };
    const auto one = [&](const std::string& title, const std::function<float(int32_t)>& v) {
      line("SCALARS " + title + " float 1");
      line("LOOKUP_TABLE default");
      for (int32_t p = 1; p <= n; ++p) line(e14(v(p)));
    };
    vec("uvw", ROW_UVW);
    vec("uvw_water", ROW_UVW_WATER);
    vec("diff", ROW_DIFF);
    one("depth", [&](int32_t p) { return s.prop(ROW_DEPTH, p); });
    one("water_depth", [&](int32_t p) { return s.prop(ROW_WATER_DEPTH, p); });
    // An inactive slot shows 0 hours here, unlike in the trajectory file, where it is NaN; the
    // stat field tells the two cases of 0 apart.
    one("age", [&](int32_t p) { return hours_since(s, p, ROW_TBIRTH); });
    one("state_age", [&](int32_t p) { return hours_since(s, p, ROW_TSTATE); });
    for (int32_t m = 1; m <= ctrl.nscalar; ++m) {
      // Constituents beyond those the group carries are written as 0, so the files of all groups
      // have the same fields.
      one("mass_" + gen_string::int2str_s(m), [&](int32_t p) { return m <= s.nmass ? s.mass(m, p) : 0.0f; });
    }
    file.finish(st, sub);
    // A failure ends the whole output, so the groups after this one get no file for this number.
    if (fverror_mod::failed(sub)) return;
  }
}

}  // namespace fvptm_mod
