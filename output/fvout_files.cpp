// Output schedule and file lifecycle: first output times, the due test and dispatch to the
// writers, opening every file after construction and closing them at teardown.
#include <netcdf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvfile_mod_dat.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvrunlock_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "output/fvout_internal.hpp"
#include "output/fvout_mod.hpp"
#include "output/fvvpc_mod.hpp"
#include "output/xmdf_kit.hpp"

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
  fvfile_mod::checkncstatus(st, true, "nf90_create", -1, path);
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

bool fvout_is_flow(const fvout& out) {
  return out.type == fvout_type::FLUX || out.type == fvout_type::STRUCTFLUX || out.type == fvout_type::STRUCTCHECK;
}

bool fvout_is_due(const fvout& out, double t) {
  const double next = next_time(out, t);
  return next <= t + due_slack && next <= out.t_final;
}

namespace {
bool of_kind(const fvout& out, record_kind which) {
  return which == record_kind::all || (which == record_kind::flows) == fvout_is_flow(out);
}

/// The time of the output's grid that follows a record written at t: the slots a step longer
/// than the interval passed are skipped, so the series keeps the model's clock.
double slot_after(const fvout& out, double t) {
  double next = out.t_next + out.dt_out;
  if (out.dt_out <= min_interval || next > t + due_slack) return next;
  next += std::floor((t + due_slack - next) / out.dt_out) * out.dt_out;
  while (next <= t + due_slack) next += out.dt_out;
  return next;
}
}  // namespace

bool fvout_any_due(const fv::farray<fvout>& outputs, double t, record_kind which) {
  if (!outputs.allocated()) return false;
  for (const fvout& o : outputs)
    if (of_kind(o, which) && fvout_is_due(o, t)) return true;
  return false;
}

namespace {

/// A super file (".ALL.sup" or ".xmdf.sup") that lists the datasets of one kind for a mesh viewer.
struct super_file {
  int32_t unit = 0;
  const char* what;  ///< "Dat" or "XMDF"
  const char* ext;

  /// Open it on the first dataset of its kind (named after that dataset's folder); false after
  /// an error.
  bool add(const fvout& out) {
    if (unit == 0) {
      fvlog_mod::message(std::string("Opening ") + what + " Super File ...");
      std::string folder;
      gen_file_mod::fileparts(out.file, &folder, nullptr, nullptr);
      fvfile_mod::open_settings s;
      s.access = "SEQUENTIAL";
      s.action = "WRITE";
      s.form = "FORMATTED";
      fvfile_mod::fvopen(unit, gen_file_mod::fullfile(folder, fvglobal_mod::fvc, ext), s);
      if (fverror_mod::errstat.load()) return false;
      if (!line("SUPER") || !line("MESH2D \"" + gen_string::trim_right(out.mesh_file) + "\"")) return false;
    }
    std::string name, e;
    gen_file_mod::fileparts(out.file, nullptr, &name, &e);
    return line("DATA \"" + name + e + "\"");
  }
  bool line(const std::string& text) {
    const int32_t ios = fvfile_mod::write_line(unit, text);
    if (ios == 0) return true;
    fverror_mod::fverr("fvout_openout", fvfile_mod::write_failed(unit, ios));
    return false;
  }
  bool close() {
    if (unit == 0) return true;
    fvlog_mod::message(std::string("Closing ") + (std::string(what) == "Dat" ? "Dat Super File..." : "XMDF Super File..."));
    fvfile_mod::fvclose(unit);
    if (fverror_mod::errstat.load()) return false;
    fvlog_mod::message(std::string(what) + " Super File OK");
    return true;
  }
};

}  // namespace

namespace {
// The statistics files an output writes beside its own at the end of the run (none without
// statistics).
std::vector<std::string> stats_companions(const fvout& out) {
  if (!out.stats.allocated()) return {};
  if ((out.type == fvout_type::DAT || out.type == fvout_type::DATV) && fvglobal_mod::tform == 1) {
    return {gen_string::strrep_all(out.file, ".dat", "_STATS.dat")};
  }
  if (out.type == fvout_type::NETCDF || out.type == fvout_type::NETCDFV) return {stats_companion_name(out)};
  return {};
}
}  // namespace

void fvout_openout(fv::farray<fvout>& outputs, const fvgeo_type::fvmesh& mesh) {
  constexpr std::string_view sub = "fvout_openout";
  if (!outputs.allocated()) return;
  if (plot_control_active) {
    fvvpc_mod::fvvpc_write(outputs, mesh);
    if (fverror_mod::failed(sub)) return;
  }
  fvlog_mod::message("Opening output files...");
  // Every result file is claimed before any is opened, so a run that finds one held by another
  // run or open in another program, or that cannot write one, stops having cut none of them (the
  // numbered VTK files of a write are new files, renamed into place when whole).  The statistics
  // files written at the end are claimed with them: a viewer holding one would otherwise see it
  // cut after the whole run.
  for (const fvout& out : outputs) {
    if (out.type == fvout_type::VTK || out.type == fvout_type::VTKB) continue;
    std::vector<std::string> files = stats_companions(out);
    files.insert(files.begin(), out.file);
    for (const std::string& file : files) {
      const std::string refusal = fvrunlock_mod::claim_result(gen_file_mod::fullfile(fvglobal_mod::path, file));
      if (!refusal.empty()) return (void)fverror_mod::fverr(sub, refusal);
    }
  }
  super_file dat{0, "Dat", ".ALL.sup"}, xmdf{0, "XMDF", ".xmdf.sup"};
  for (fvout& out : outputs) {
    if (out.type < 1 || out.type > 16) {
      fverror_mod::fverr(sub, "unknown output type");
      return;
    }
    if (out.type <= 3) {
      if (!dat.add(out)) return (void)fverror_mod::fverrchk(sub);
      detail::open_replace(out.unit, out.file, "BINARY");
    } else if (is_text_type(out.type)) {
      detail::open_replace(out.unit, out.file, "FORMATTED");
    } else if (is_netcdf_type(out.type)) {
      create_netcdf(out);
    } else if (out.type == fvout_type::XMDF) {
      if (!xmdf.add(out)) return (void)fverror_mod::fverrchk(sub);
      fvlog_mod::message("Trying to open file: " + gen_string::trim_right(out.file) + " ...", "(a\\)");
      int32_t id = 0;
      if (xmdf_kit::xf_create_file(gen_file_mod::fullfile(fvglobal_mod::path, out.file), true, id) < 0) {
        fvlog_mod::message("NOT OK");
        fverror_mod::fverr(sub, "Unable to open file: " + gen_string::trim_right(out.file));
        return;
      }
      out.unit = id;
      fvlog_mod::message("OK");
    }
    if (fverror_mod::failed(sub)) return;
  }
  if (!dat.close() || !xmdf.close()) return (void)fverror_mod::fverrchk(sub);
}

namespace {

/// Hand a due output to the writer of its type; the text of its log line.
std::string write_one(fvout& out, const model_state& state) {
  constexpr std::string_view sub = "fvout_wrtout";
  switch (out.type) {
    case fvout_type::DAT:
    case fvout_type::DATV:
      fvout_wrtdat(out, state, out.type == fvout_type::DATV);
      return "    Writing " + (out.nparam > 0 ? gen_string::trim_right(out.params(1).name) : std::string()) +
             " datfile output.";
    case fvout_type::FLUX:
      fvout_wrtflux(out, *state.face, state.sed);
      return "    Writing nodestring flux output.";
    case fvout_type::POINTS:
      fvout_wrtpts(out, state);
      return "    Writing point timeseries output.";
    case fvout_type::MASS:
      fvout_wrtmass(out, *state.cell, state.sed);
      return "    Writing global mass output.";
    case fvout_type::NETCDF:
      fvout_wrtnetcdf(out, state, false);
      return "    Writing NETCDF output.";
    case fvout_type::NETCDFV:
      fvout_wrtnetcdf(out, state, true);
      return "    Writing NETCDF vertex output.";
    case fvout_type::TRANSPORT:
      if (state.face == nullptr) fverror_mod::fverr(sub, "no face record to write " + out.file);
      else fvout_wrt_transport(out, *state.cell, *state.face);
      return "    Writing transport output.";
    case fvout_type::STRUCTFLUX:
    case fvout_type::STRUCTCHECK: {
      const bool flux = out.type == fvout_type::STRUCTFLUX;
      if (state.structs == nullptr) {
        fverror_mod::fverr(sub, "no structure list to write " + out.file);
      } else if (flux) {
        fvout_wrtstructflux(out, *state.structs);
      } else {
        fvout_wrtstructcheck(out, *state.structs);
      }
      return flux ? "    Writing structure flux output." : "    Writing structure check output.";
    }
    case fvout_type::PROFILES:
      fvout_wrt_profile(out, state);
      return "    Writing profile timeseries output.";
    case fvout_type::CURTAIN:
      fvout_wrt_curtain(out, state);
      return "    Writing curtain output.";
    case fvout_type::XMDF:
      fvout_wrt_xmdf(out, state);
      return "    Writing XMDF output.";
    case fvout_type::VTK:
    case fvout_type::VTKB:
      if (state.node == nullptr) {
        fverror_mod::fverr(sub, "no vertex record to write " + out.file);
      } else if (out.type == fvout_type::VTK) {
        fvout_wrt_vtk(out, state);
      } else {
        fvout_wrt_vtk_bin(out, state);
      }
      return out.type == fvout_type::VTK ? "    Writing VTK output." : "    Writing VTK binary output.";
    default:
      fverror_mod::fverr(sub, "unknown output type");
      return "";
  }
}

}  // namespace

void fvout_wrtout(fv::farray<fvout>& outputs, const model_state& state, record_kind which) {
  constexpr std::string_view sub = "fvout_wrtout";
  if (!outputs.allocated()) return;
  const bool clear_on_entry = !fverror_mod::errstat.load();
  const double t = fvglobal_mod::t;
  for (fvout& out : outputs) {
    if (!of_kind(out, which) || !fvout_is_due(out, t)) continue;
    out.t_next = next_time(out, t);
    std::string text;
    const bool need_cell = out.type != fvout_type::FLUX && out.type != fvout_type::STRUCTFLUX &&
                           out.type != fvout_type::STRUCTCHECK;
    if ((need_cell && state.cell == nullptr) || (!need_cell && state.face == nullptr)) {
      fverror_mod::fverr(sub, "no model state to write " + out.file);
    } else {
      text = write_one(out, state);
    }
    fverror_mod::fverrhold();
    if (!out.plot_output && !text.empty()) {
      const std::string tt = util_gen_mod::convert_time_out(t, fvglobal_mod::tform, fvglobal_mod::tzero);
      fvlog_mod::message(text + " t = " + tt + (fvglobal_mod::tform == 0 ? " hrs." : "."));
    }
    out.record = out.record + 1;
    out.t_next = slot_after(out, t);
  }
  if (clear_on_entry) {
    fverror_mod::fverrunhold();
    fverror_mod::fverrchk(sub);
  }
}

std::vector<std::string> fvout_later_files(const fv::farray<fvout>& outputs, double t_end) {
  std::vector<std::string> names;
  if (!outputs.allocated()) return names;
  for (const fvout& out : outputs) {
    if (out.type == fvout_type::VTK || out.type == fvout_type::VTKB) {
      // records at t_next, t_next + dt_out, ... up to the earlier of the final output time and
      // the run's end, one more for the output at the end; numbering goes on from those written
      const double last = std::min(out.t_final, t_end);
      double n = 1.0;
      if (out.dt_out > 0.0 && last > out.t_next) n += std::floor((last - out.t_next) / out.dt_out) + 1.0;
      const int32_t count = out.unit + static_cast<int32_t>(std::min(n, 1e9));
      names.push_back(vtk_record_name(out, count, out.type == fvout_type::VTK ? ".vtk" : "_b.vtk"));
      names.push_back(names.back() + ".tmp");  // written under this name, then renamed
    } else {
      for (std::string& f : stats_companions(out)) names.push_back(std::move(f));
    }
  }
  return names;
}

namespace {
/// A NetCDF or XMDF file of the run could not be closed.
bool close_failed = false;
}  // namespace

void fvout_hdf5_hold() { xmdf_kit::hdf5_hold_teardown(); }

void fvout_hdf5_release() {
  if (!close_failed) xmdf_kit::hdf5_shut_down();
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
      if (const int32_t ios = fvfile_mod::write_bytes(out.unit, &fvfile_mod::dat_end_card, sizeof(int32_t))) {
        fverror_mod::fverr(sub, fvfile_mod::write_failed(out.unit, ios));
      }
      fvfile_mod::fvclose(out.unit);
      out.unit = 0;
    } else if (is_text_type(out.type)) {
      if (out.unit != 0) fvfile_mod::fvclose(out.unit);
      out.unit = 0;
    } else if (is_netcdf_type(out.type)) {
      if (out.unit == 0) continue;  // never created
      const int status = nc_close(out.unit);
      close_failed = close_failed || status != NC_NOERR;
      // The close writes what the library still held: a full disk there leaves the file cut.
      fvfile_mod::checkncstatus(status, true, "nf90_close", -1, gen_file_mod::fullfile(fvglobal_mod::path, out.file));
      fvlog_mod::message("Closing file: " + gen_string::trim_right(out.file));
      out.unit = 0;
    } else if (out.type == fvout_type::XMDF) {
      if (out.unit == 0) continue;  // never created
      if (out.nc && out.nc->grpid.extent() >= 2) {
        if (out.nc->grpid(2) != 0) xmdf_kit::xf_close_group(out.nc->grpid(2));
        if (out.nc->grpid(1) != 0) xmdf_kit::xf_close_group(out.nc->grpid(1));
        out.nc->grpid(1) = out.nc->grpid(2) = 0;
      }
      if (xmdf_kit::xf_close_file(out.unit) < 0) {
        close_failed = true;
        std::string file;
        int err = 0;
        xmdf_kit::xf_last_failure(file, err);
        const std::string path = gen_file_mod::fullfile(fvglobal_mod::path, out.file);
        fverror_mod::fverr(sub, "Error closing file: " + gen_string::trim_right(out.file) + ": " +
                                    fvfile_mod::cannot_write(path, err == ENOSPC || err == EDQUOT ? err : 0));
      } else {
        fvlog_mod::message("Closing file: " + gen_string::trim_right(out.file));
      }
      out.unit = 0;
    } else if (out.type < 1 || out.type > 16) {
      fverror_mod::fverr(sub, "unknown output type");
    }
  }
  // The files are whole: another run may write them now.
  fvrunlock_mod::release_all();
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
