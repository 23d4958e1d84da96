// Output schedule and file lifecycle: first output times, the due test and dispatch to the
// writers, opening every file after construction and closing them at teardown.
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "output/fvout_mod.hpp"

namespace fvout_mod {

namespace {

using fvout_type::fvout;

/// Slack of the due test: the single-precision 1e-4 s, widened.
constexpr double due_slack = static_cast<double>(1e-4f);
/// Intervals at or below this write at every step.
constexpr double min_interval = 1.1920928955078125e-07;

bool is_text_type(int32_t type) {
  return type == fvout_type::FLUX || type == fvout_type::POINTS || type == fvout_type::MASS ||
         type == fvout_type::STRUCTFLUX || type == fvout_type::STRUCTCHECK;
}

bool is_netcdf_type(int32_t type) {
  return type == fvout_type::NETCDF || type == fvout_type::NETCDFV || type == fvout_type::TRANSPORT ||
         type == fvout_type::PROFILES || type == fvout_type::CURTAIN;
}

/// Create one NetCDF-4 file; definitions follow on its first write.
void create_netcdf(fvout& out) {
  fvlog_mod::message("Trying to open file: " + gen_string::trim_right(out.file) + " ...", "(a\\)");
  const std::string path = gen_file_mod::fullfile(fvglobal_mod::path, out.file);
  int ncid = 0;
  const int st = nc_create(path.c_str(), NC_NETCDF4, &ncid);
  fvfile_mod::checkncstatus(st, true, "nf90_create");
  if (st != NC_NOERR) {
    fvlog_mod::message("NOT OK");
    return;
  }
  out.unit = ncid;
  fvlog_mod::message("OK");
}

}  // namespace

void initialise_output_timestamps(fvout& out, const fvctrl_type::output& req, double t_start) {
  out.dt_out = static_cast<double>(req.output_interval);
  out.exact_dt = req.exact_timestep;
  double first = std::max(t_start, req.start_output);
  const double t = fvglobal_mod::t;
  if (t > first && out.dt_out > min_interval && !out.exact_dt) {
    // Catch up with a restarted run: the last point of the output's time grid at or before t.
    const double q = std::trunc((t - first) / out.dt_out);
    const double k = std::min(q, static_cast<double>(std::numeric_limits<int32_t>::max()));
    first = first + static_cast<double>(static_cast<int32_t>(k)) * out.dt_out;
  } else {
    first = std::max(t, first);
  }
  out.t_next = first;
  out.t_final = req.final_output;
  out.t_stats_next = first;
  out.dt_stats = static_cast<double>(req.output_statistics_dt);
  out.header_written = false;
}

namespace {
/// The next write time as the due test sees it: an output without an interval is due at every
/// step, so its next time follows the model time (and its final time ends it).
double next_time(const fvout& out, double t) {
  return out.dt_out <= min_interval ? std::max(out.t_next, t) : out.t_next;
}
}  // namespace

bool fvout_is_due(const fvout& out, double t) {
  const double next = next_time(out, t);
  return next <= t + due_slack && next <= out.t_final;
}

bool fvout_any_due(const fv::farray<fvout>& outputs, double t) {
  if (!outputs.allocated()) return false;
  for (const fvout& o : outputs)
    if (fvout_is_due(o, t)) return true;
  return false;
}

void fvout_openout(fv::farray<fvout>& outputs, const fvgeo_type::fvmesh& /*mesh*/) {
  constexpr std::string_view sub = "fvout_openout";
  if (!outputs.allocated()) return;
  fvlog_mod::message("Opening output files...");
  for (fvout& out : outputs) {
    if (out.type < 1 || out.type > 16) {
      fverror_mod::fverr(sub, "unknown output type");
      return;
    }
    if (is_text_type(out.type)) {
      fvfile_mod::open_settings s;
      s.status = "REPLACE";
      s.access = "SEQUENTIAL";
      s.action = "READWRITE";
      s.form = "FORMATTED";
      fvfile_mod::fvopen(out.unit, out.file, s);
    } else if (is_netcdf_type(out.type)) {
      create_netcdf(out);
    } else if (out.type != fvout_type::VTK && out.type != fvout_type::VTKB) {
      fverror_mod::fverr(sub, "unknown output type");
    }
    if (fverror_mod::failed(sub)) return;
  }
}

void fvout_wrtout(fv::farray<fvout>& outputs, const model_state& state) {
  constexpr std::string_view sub = "fvout_wrtout";
  if (!outputs.allocated()) return;
  const bool clear_on_entry = !fverror_mod::errstat.load();
  const double t = fvglobal_mod::t;
  for (fvout& out : outputs) {
    if (!fvout_is_due(out, t)) continue;
    out.t_next = next_time(out, t);
    std::string text;
    switch (out.type) {
      case fvout_type::NETCDF:
        text = "    Writing NETCDF output.";
        fvout_wrtnetcdf(out, state, false);
        break;
      case fvout_type::NETCDFV:
        text = "    Writing NETCDF vertex output.";
        fvout_wrtnetcdf(out, state, true);
        break;
      case fvout_type::MASS:
        text = "    Writing global mass output.";
        if (state.cell != nullptr) fvout_wrtmass(out, *state.cell, state.sed);
        else fverror_mod::fverr(sub, "no cell record to write " + out.file);
        break;
      default:
        fverror_mod::fverr(sub, "unknown output type");
        break;
    }
    fverror_mod::fverrhold();
    if (!out.plot_output && !text.empty()) {
      const double when = out.exact_dt ? t : out.t_next;
      const std::string tt = util_gen_mod::convert_time_out(when, fvglobal_mod::tform, fvglobal_mod::tzero);
      fvlog_mod::message(text + " t = " + tt + (fvglobal_mod::tform == 0 ? " hrs." : "."));
    }
    out.record = out.record + 1;
    out.t_next = out.t_next + out.dt_out;
  }
  if (clear_on_entry) {
    fverror_mod::fverrunhold();
    fverror_mod::fverrchk(sub);
  }
}

void fvout_closeout(fv::farray<fvout>& outputs) {
  constexpr std::string_view sub = "fvout_closeout";
  if (!outputs.allocated()) return;
  fvlog_mod::message("Closing output files...");
  // Every file is closed, also after a failure or an earlier error, so that no NetCDF-4 file is
  // left unreadable; the first failure is the one recorded.
  for (fvout& out : outputs) {
    if (out.type == fvout_type::DAT || out.type == fvout_type::DATV) {
      if (out.unit == 0) continue;
      const int32_t end_card = 210;
      if (fvfile_mod::write_bytes(out.unit, &end_card, sizeof end_card) != 0) {
        fverror_mod::fverr(sub, "error writing to file unit" + gen_string::int2str_s(out.unit));
      }
      fvfile_mod::fvclose(out.unit);
      out.unit = 0;
    } else if (is_text_type(out.type)) {
      if (out.unit != 0) fvfile_mod::fvclose(out.unit);
      out.unit = 0;
    } else if (is_netcdf_type(out.type)) {
      if (out.unit == 0) continue;  // never created
      fvfile_mod::checkncstatus(nc_close(out.unit), false, "nf90_close");
      fvlog_mod::message("Closing file: " + gen_string::trim_right(out.file));
      out.unit = 0;
    } else if (out.type < 1 || out.type > 16) {
      fverror_mod::fverr(sub, "unknown output type");
    }
  }
}

void fvout_destruct(fv::farray<fvout>& outputs) {
  constexpr std::string_view sub = "fvout_destruct";
  if (!outputs.allocated()) return;
  const bool clear_on_entry = !fverror_mod::errstat.load();
  fvout_closeout(outputs);
  if (fverror_mod::errstat.load()) {
    // An earlier error keeps its own stack; one of the close-out is traced here.
    if (clear_on_entry) fverror_mod::fverrchk(sub);
    return;
  }
  outputs.deallocate();
}

}  // namespace fvout_mod
