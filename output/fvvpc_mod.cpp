// Plot-control output: the ".vpc" file, the object list and (through the GIS subsystem) the plot
// layers of the reporting points and nodestrings.
#include "output/fvvpc_mod.hpp"

#include <algorithm>
#include <string>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "mesh/fvgeo_type.hpp"
#include "output/fvout_internal.hpp"

namespace fvvpc_mod {

// Builds the folder layout and the text files that a plotting tool reads. fvvpc_initialise fills
// the shared record vpc with paths; fvvpc_write later runs wrtvpc for the control file, gathers
// point and nodestring names with their quantity codes into vpc, passes them to the layer writers
// and ends with wrtgiscsv. The object lists live in vpc just between the gathering and the end of
// fvvpc_write, so wrtgiscsv finds rows to write when it is called from there. Failures go through
// the error module, and fvvpc_write tests for them after the control file and after each layer,
// before it goes on.
vpc_record vpc;
layer_writer plot_points_writer;
layer_writer plot_lines_writer;

namespace {

using fvout_type::fvout;
using gen_string::trim_right;

bool open_text(int32_t& unit, const std::string& name) { return fvout_mod::detail::open_replace(unit, name, "FORMATTED"); }

/// Name and extension of a file, without its folder.
std::string base_of(const std::string& file) {
  std::string name, ext;
  gen_file_mod::fileparts(file, nullptr, &name, &ext);
  return name + ext;
}

/// The quantity of a plot POINTS output as the plotting tool names it.
std::string point_quantity(const fvout& o) {
  // The comparison is with the exact long name of the first parameter; a name not listed passes
  // through unchanged. A velocity output with component 'X' becomes "X-Vel".
  const std::string ln = o.nparam > 0 ? trim_right(o.params(1).long_name) : "";
  if (ln == "water surface elevation") return "Water Level";
  if (ln == "velocity") return std::string(o.component == ' ' ? "" : std::string(1, o.component)) + "-Vel";
  if (ln == "velocity magnitude") return "Velocity";
  if (ln == "water depth") return "Depth";
  return ln;
}

std::string first_name(const fvout& o) { return o.nparam > 0 ? trim_right(o.params(1).name) : ""; }

/// A list entry: characters 1-30 the object's name, 31-110 the quantity codes.
std::string entry(const std::string& name, const std::string& codes) {
  // The split after character 30 is a format shared with wrtgiscsv, which cuts the entry at the
  // same place; change both together.
  return gen_string::pad(name, 30) + gen_string::pad(codes, 80);
}

}  // namespace

// Paths are built from the folder downwards, so each one relies on those set before it. With a
// global path "/run/" and output folder "out", the CSV folder becomes "/run/out/plot/csv/".
void fvvpc_initialise(const fvctrl_type::fvctrl& ctrl) {
  constexpr std::string_view sub = "fvvpc_initialise";
  const bool active = vpc.active;
  // Resetting the record drops leftovers of an earlier set-up, the object lists included. Only the
  // active flag survives, so any other option, such as csv or without_1d, must be set after this
  // call.
  vpc = vpc_record{};
  vpc.active = active;
  std::string folder = trim_right(ctrl.output_dir);
  // Without an output folder the run's own path takes its place.
  folder = folder.empty() ? fvglobal_mod::path : gen_file_mod::fullfile(fvglobal_mod::path, folder);
  // The subfolder names below are appended as plain text, so the separator has to be there
  // already.
  if (!folder.empty() && folder.back() != '/') folder += "/";
  const std::string run = trim_right(fvglobal_mod::fvc);
  vpc.folder = folder + "plot/";
  vpc.csv_folder = vpc.folder + "csv/";
  vpc.gis_folder = vpc.folder + "gis/";
  // Kept relative to the plot folder: wrtvpc prints it as it stands and wrtgiscsv joins it to
  // vpc.folder.
  vpc.gis_base = "./gis/" + run + "_PLOT";
  vpc.file = gen_file_mod::fullfile(vpc.folder, run, ".vpc");
  for (const std::string& f : {vpc.csv_folder, vpc.gis_folder}) {
    if (!gen_file_mod::validdirectory(f, fvlog_mod::makedir)) {
      fverror_mod::fverr(sub, std::string(fvlog_mod::makedir ? "Could not make directory: " : "Could not find directory: ") +
                                  f);
      return;
    }
  }
}

// Collects the whole text in L first and writes it in one pass at the end. Nothing but the unit
// number in vpc changes here, so the object lists need not be filled yet.
void wrtvpc(const fv::farray<fvout>& outputs) {
  constexpr std::string_view sub = "wrtvpc";
  fvlog_mod::message("Opening VPC file...");
  if (!open_text(vpc.unit, vpc.file)) return (void)fverror_mod::fverrchk(sub);
  // Any GIS format number other than 1 or 2 leaves the layer names without an extension.
  const std::string E = fvglobal_mod::gisf == 1 ? ".mif" : fvglobal_mod::gisf == 2 ? ".shp" : "";
  // With a time format below 1 a fixed date stands in; otherwise the reference is model time 0.0
  // converted with the run's time zero.
  const std::string ref = fvglobal_mod::tform < 1
                              ? "01/01/1990 00:00:00"
                              : trim_right(util_gen_mod::convert_time_out(0.0, fvglobal_mod::tform, fvglobal_mod::tzero));
  std::vector<std::string> L = {
      "Format Version == " + gen_string::int2str_s(vpc.version),
      fvglobal_mod::is_imperial ? "Units == ENGLISH" : "Units == METRIC",
      "Simulation ID == " + trim_right(fvglobal_mod::fvc),
      std::string("Time Series Output Format == ") + (vpc.csv ? "CSV " : ""),
      "Reference Time == " + ref,
      "",
      "GIS Plot Layer Points == " + vpc.gis_base + "_P" + E,
      "GIS Plot Layer Lines == " + vpc.gis_base + "_L" + E,
      "GIS Plot Layer Regions == " + vpc.gis_base + "_R" + E,
      "GIS Plot Objects == " + vpc.gis_base + ".csv",
      "",
      std::string("NetCDF Time Series == ") + (vpc.netcdf ? "" : "NONE"),
      "",
      "",
  };
  if (!vpc.without_1d) {
    // Constant text: the 1D block does not depend on the outputs.
    for (const char* s : {"Number 1D Nodes == 0", "Number 1D Channels == 0", "", "1D Node Info == NONE",
                          "1D Channel Info == NONE", "", "1D Node Maximums == NONE", "1D Water Levels == NONE",
                          "1D Energy Levels == NONE", "1D Mass Balance Errors == NONE", "1D Node Regime == NONE", "",
                          "1D Channel Maximums == NONE", "1D Flows == NONE", "1D Velocities == NONE",
                          "1D Flow Areas == NONE", "1D Channel Losses == NONE", "1D Channel Regime == NONE", ""})
      L.push_back(s);
  }
  if (!vpc.without_counts) {
    for (const char* s : {"Number Reporting Location Points == 0", "", "Number Reporting Location Lines == 0", "",
                          "Number Reporting Location Regions == 0", ""})
      L.push_back(s);
  }
  // The array is unallocated when the run has no output list; the file then holds the header
  // blocks alone.
  if (outputs.allocated()) {
    for (const fvout& o : outputs) {
      if (!o.plot_output) continue;
      // The folder is dropped and "./csv/" put in front, so the entry is relative to the plot
      // folder: "out/plot/csv/a.csv" gives "] == ./csv/a.csv".
      const std::string where = "] == ./csv/" + base_of(o.file);
      if (o.type == fvout_type::FLUX) {
        // One list of a flux output holds the names and not a nodestring, hence the minus one: 4
        // lists mean 3 nodestrings, and a single list means none.
        const std::string n = gen_string::int2str_s(o.lists.allocated() ? o.lists.extent() - 1 : 0);
        const std::string P = first_name(o);
        L.push_back(P == "FLOW" ? "2D Line Flow [" + n + where : "2D Line " + P + " [" + n + where);
      } else if (o.type == fvout_type::POINTS) {
        const int64_t n = o.lists.allocated() ? o.lists(1).ids.extent() : 0;
        L.push_back("2D Point " + point_quantity(o) + " [" + gen_string::int2str_s(n) + where);
      }
    }
  }
  bool ok = true;
  // The write stands before "&& ok" so that it still runs after an earlier failure; swapped, the
  // first failure would skip the remaining lines.
  for (const std::string& s : L) ok = fvfile_mod::write_line(vpc.unit, s) == 0 && ok;
  fvlog_mod::message("Closing vpc file...");
  fvfile_mod::fvclose(vpc.unit);
  vpc.unit = 0;
  // Reported after the unit is closed, so a failed write does not leave the file open.
  if (!ok) fverror_mod::fverr(sub, "error writing the plot-control file " + vpc.file);
  fverror_mod::fverrchk(sub);
}

// Turns each 110-character entry back into a name and its codes and writes one quoted row per
// object. With empty lists the file is still created, without rows.
void wrtgiscsv() {
  constexpr std::string_view sub = "wrtgiscsv";
  int32_t unit = 0;
  if (!open_text(unit, gen_file_mod::fullfile(vpc.folder, vpc.gis_base, ".csv"))) return (void)fverror_mod::fverrchk(sub);
  bool ok = true;
  for (const auto* list : {&vpc.points, &vpc.lines, &vpc.regions}) {
    for (const std::string& e : *list) {
      // Entries may be shorter than the name field, so the cut is bounded by their length; offset
      // 30 on the next line is character 31, where the codes begin.
      const std::string name = trim_right(e.substr(0, std::min<size_t>(30, e.size())));
      const std::string codes = e.size() > 30 ? trim_right(e.substr(30)) : "";
      ok = fvfile_mod::write_line(unit, "\"" + name + "\",2D,\"" + codes + "\"") == 0 && ok;
    }
  }
  fvfile_mod::fvclose(unit);
  if (!ok) fverror_mod::fverr(sub, "error writing the plot object list");
  fverror_mod::fverrchk(sub);
}

// Runs in a fixed order: control file, names and codes, layers, object list. The writers receive
// vpc itself, so the entries must be complete before they are called.
void fvvpc_write(const fv::farray<fvout>& outputs, const fvgeo_type::fvmesh& mesh) {
  constexpr std::string_view sub = "fvvpc_write";
  wrtvpc(outputs);
  if (fverror_mod::failed(sub)) return;
  vpc.points.clear();
  vpc.lines.clear();
  if (outputs.allocated() && outputs.extent() > 0) {
    std::string point_codes, line_codes;
    int32_t group = 0;
    bool lines_done = false;
    for (const fvout& o : outputs) {
      if (!o.plot_output) continue;
      if (o.type == fvout_type::FLUX) {
        // Several flux outputs may be plotted, but they share the mesh's nodestrings. Listing them
        // once gives 4 entries for 4 nodestrings and 3 outputs, not 12.
        if (!lines_done) {
          for (const auto& ns : mesh.ns) vpc.lines.push_back("NS" + trim_right(gen_string::fit(ns.id, 30)));
          lines_done = true;
        }
        const std::string P = first_name(o);
        const size_t at = P.find("FLUX");
        // Cuts the name before the separator in front of "FLUX": for "SALT_FLUX" at is 5, the
        // first 4 characters remain and the code is "QSALT". A name without "FLUX", or starting
        // with it, gives plain "Q".
        line_codes += P == "FLOW" ? "Q_" : "Q" + (at == std::string::npos || at < 1 ? "" : P.substr(0, at - 1));
      } else {
        // Outputs of one request share their points, so names are added only when the request
        // number rises. Numbers 1, 1, 2 add names at the first and third output; this relies on
        // requests arriving in ascending order.
        if (o.points_request > group) {
          group = o.points_request;
          for (int64_t p = 1; p <= o.lists(1).names.extent(); ++p) vpc.points.push_back(trim_right(o.lists(1).names(p)));
        }
        std::string code = first_name(o) + (o.component == ' ' ? "" : std::string(1, o.component));
        // Single-letter codes are filled up to two characters, so "H" becomes "H_" while "V" with
        // component 'x' is already "Vx".
        if (code.size() == 1) code += "_";
        point_codes += code;
      }
    }
    point_codes = gen_string::fit(point_codes, 200);
    line_codes = gen_string::fit(line_codes, 200);
    // The codes of all plotted point outputs form one string that each point receives, whichever
    // request it came from. At most 80 characters fit the entry, which is 40 two-character codes.
    for (std::string& e : vpc.points) e = entry(e, point_codes.substr(0, std::min<size_t>(80, point_codes.size())));
    for (std::string& e : vpc.lines) e = entry(e, line_codes.substr(0, std::min<size_t>(80, line_codes.size())));
    // The layers are the GIS subsystem's; without it the plot control cannot be complete.
    if (!vpc.points.empty()) {
      // An unset std::function must not be called, as that throws; the test turns it into an
      // ordinary error. A run without points never gets here and needs no writer.
      if (!plot_points_writer) {
        fverror_mod::fverr(sub, "GIS plot layers are not available in this build (plot points layer)");
        return;
      }
      plot_points_writer(outputs, mesh, vpc);
      if (fverror_mod::failed(sub)) return;
    }
    if (!vpc.lines.empty()) {
      if (!plot_lines_writer) {
        fverror_mod::fverr(sub, "GIS plot layers are not available in this build (plot lines layer)");
        return;
      }
      plot_lines_writer(outputs, mesh, vpc);
      if (fverror_mod::failed(sub)) return;
    }
  }
  wrtgiscsv();
  fverror_mod::fverrchk(sub);
  // Cleared after wrtgiscsv has read them, not before.
  vpc.points.clear();
  vpc.lines.clear();
}

}  // namespace fvvpc_mod
