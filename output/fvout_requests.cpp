// Output request processing, the second walk of the construction: each request fills the
// objects that the sizing walk made for it (file names, settings, parameter rows, statistics,
// schedule), FLUX requests prepare their nodestrings, POINTS and PROFILES requests locate their
// points, and CURTAIN requests build their section.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvgeo_type.hpp"
#include "output/fvout_internal.hpp"
#include "output/fvout_mod.hpp"
#include "output/fvout_names.hpp"
#include "output/fvvpc_mod.hpp"
#include "solver/fvcell_type.hpp"

namespace fvout_mod::detail {

namespace {

// The routine name under which the helpers below raise and test errors, so a failure in any of
// them is reported as one of the construction.
constexpr std::string_view sub = "fvout_construct";

using fvctrl_type::output;
using fvout_type::fvout;
using gen_string::int2str_s;
using gen_string::trim_right;

// Indexed by the output type number, 0 to 16, so the order must follow the numbering of the types.
// Used only for messages.
constexpr const char* type_words[17] = {"",     "DAT",       "DATV",       "",        "FLUX",     "POINTS",
                                        "MASS", "NETCDF",    "NETCDFV",    "TRANSPORT", "STRUCTFLUX", "PROFILES",
                                        "CURTAIN", "XMDF",   "STRUCTCHECK", "VTK",     "VTKB"};

/// First steps of every object: type, file and an unopened unit.
fvout& open_object(fv::farray<fvout>& outputs, int32_t& n, const output& req) {
  // Claims the next object. n runs on across requests, so the objects must be opened in the same
  // order and number as the sizing walk counted them.
  fvout& o = outputs(++n);
  o.type = req.type;
  o.file = trim_right(req.file);
  o.parameters_at = req.parameters_at;
  o.unit = 0;
  return o;
}

// The limits copied here also serve as defaults in place_points, so for point outputs this has to
// come first.
void copy_averaging(fvout& o, const output& req) {
  o.vert_method = req.vertical_averaging;
  o.vert_lim[0] = req.vertical_averaging_limits[0];
  o.vert_lim[1] = req.vertical_averaging_limits[1];
}

/// Parameter rows from names; false after an error.
bool parameters(fvout& o, std::span<const std::string> names, int32_t n, const construct_args& a) {
  // Errors are signalled through the error state rather than a return value, hence the test after
  // the call.
  process_output_parameters(o, names, n, a.cell, a.wq);
  return !fverror_mod::failed(sub);
}
bool parameters(fvout& o, const std::vector<std::string>& names, int32_t n, const construct_args& a) {
  return parameters(o, std::span<const std::string>(names.data(), names.size()), n, a);
}

/// Every row of an output must be a quantity its writer can gather: the maps' gathering
/// (served is fvout_gatherable) or the point profiles' (fvout_profile_servable).
bool rows_served(const fvout& o, const output& req, int32_t irequest, bool (*served)(std::string_view)) {
  // Goes through the rows and not the requested names, since one name can stand for several
  // parameters. It is therefore called after parameters() has filled the rows.
  for (int32_t ip = 1; ip <= o.nparam; ++ip) {
    if (!served(o.params(ip).name)) {
      fverror_mod::fverr(sub, "Output parameter '" + o.params(ip).name + "' cannot be written to a " +
                                  type_words[req.type] + " output (output request " + int2str_s(irequest) + ")");
      return false;
    }
  }
  return true;
}
bool rows_gatherable(const fvout& o, const output& req, int32_t irequest) {
  return rows_served(o, req, irequest, fvout_gatherable);
}

/// A format that holds one scalar or one vector per cell refuses other rows.
bool rows_fit_format(const fvout& o, std::string_view format) {
  for (int32_t ip = 1; ip <= o.nparam; ++ip) {
    const fvout_type::param_typ& p = o.params(ip);
    // Such a row has a value for each fraction or conserved variable in a cell, more than the
    // single scalar or vector the format can hold.
    if (p.per_sed_fraction || p.per_conserved) {
      fverror_mod::fverr(sub, "Output parameter '" + trim_right(p.name) + "' is not supported by the " +
                                  std::string(format) + " format.");
      return false;
    }
  }
  return true;
}

/// A format of values per cell (VTK) refuses the quantities of the layer faces.
bool rows_in_cells(const fvout& o, const output& req, int32_t irequest) {
  for (int32_t ip = 1; ip <= o.nparam; ++ip) {
    if (o.params(ip).at_layer_faces) {
      fverror_mod::fverr(sub, "Output parameter '" + trim_right(o.params(ip).name) +
                                  "' lies on the layer faces and cannot be written to a " + type_words[req.type] +
                                  " output (output request " + int2str_s(irequest) + ")");
      return false;
    }
  }
  return true;
}

// Blank entries do not count, so a list that is empty or holds only blanks means no statistics.
bool has_statistics(const output& req) {
  for (const std::string& s : req.output_statistics)
    if (!gen_string::is_blank(s)) return true;
  return false;
}

/// Statistics of a map output; false after an error.
bool statistics(fvout& o, int32_t irequest, const output& req, const construct_args& a) {
  process_output_statistics(o, irequest, req, a.cell);
  return !fverror_mod::failed(sub);
}

/// The 3D warning of the depth-averaged formats.
void warn_2d(const output& req, std::string_view format) {
  // Only a warning, given when the model is 3D and the request names no averaging method (0); the
  // request goes on unchanged.
  if (fvglobal_mod::is3d && req.vertical_averaging == 0) {
    fverror_mod::fvwarn("3d output is not supported by " + std::string(format) +
                        ".  Requested output will be 2D depth-averaged.");
  }
}

/// Generated names of the MASS, STRUCTFLUX and STRUCTCHECK outputs.
bool generated_names(int32_t type, const fvctrl_type::fvctrl& ctrl, const wq_model& wq,
                     std::vector<std::string>& names) {
  // Builds the list in a fixed order: water, salt, heat, sediment, tracers, water quality. With
  // salinity, 2 fractions and 1 tracer, STRUCTFLUX gets FLOW, SALT_FLUX, SED_1_FLUX, SED_2_FLUX,
  // TRACE_1_FLUX, while STRUCTCHECK gets FLOW, SAL, SED_1, SED_2, TRACE_1.
  const bool mass = type == fvout_type::MASS, check = type == fvout_type::STRUCTCHECK;
  const std::string tail = mass ? "_MASS" : (check ? "" : "_FLUX");
  names = {mass ? "VOLUME" : "FLOW"};
  if (fvglobal_mod::incl_sal[0]) names.push_back(mass ? "SALT_MASS" : (check ? "SAL" : "SALT_FLUX"));
  if (fvglobal_mod::incl_temp[0]) names.push_back(mass ? "HEAT_CONTENT" : (check ? "TEMP" : "TEMP_FLUX"));
  // MASS takes the number of fractions from the control data, the structure outputs from the
  // global count, where a negative value counts as none.
  const int32_t S = mass ? ctrl.nsed : std::max(fvglobal_mod::nsed, 0);
  for (int32_t k = 1; k <= S; ++k) names.push_back("SED_" + int2str_s(k) + tail);
  for (int32_t t = 1; t <= ctrl.ntrace; ++t) names.push_back("TRACE_" + int2str_s(t) + tail);
  for (int32_t w = 1; w <= ctrl.nwq; ++w) {
    // The control data set the number of constituents but the model supplies the names, so the
    // index is checked before it is used.
    if (w > wq.names.extent()) {
      fverror_mod::fverr(sub, "Water quality constituent " + int2str_s(w) + " has no name in the water quality model");
      return false;
    }
    names.push_back(trim_right(wq.names(w)) + tail);
  }
  // Bed masses come after everything in the water, so a MASS list with 2 fractions ends in
  // SED_1_BED_MASS, SED_2_BED_MASS.
  if (mass)
    for (int32_t k = 1; k <= S; ++k) names.push_back("SED_" + int2str_s(k) + "_BED_MASS");
  return true;
}

/// Objects whose quantities are generated from the run's layout: MASS, STRUCTFLUX, STRUCTCHECK.
bool generated_object(fv::farray<fvout>& outputs, int32_t& n, int32_t irequest, const output& req,
                      const construct_args& a) {
  // MASS does not depend on structures. For the other two the test comes before an object is
  // opened, so a refused request leaves n as it was.
  if (req.type != fvout_type::MASS) {
    std::string why;
    if (!structure_outputs_available(&why)) {
      fverror_mod::fverr(sub, std::string("Output type ") + type_words[req.type] + " of output request " +
                                  int2str_s(irequest) + " cannot be written: " + why);
      return false;
    }
  }
  fvout& o = open_object(outputs, n, req);
  if (req.type == fvout_type::MASS) o.curtain_file = trim_right(req.output_curtain_file);
  o.imperial = req.imperial_units;
  std::vector<std::string> names;
  if (!generated_names(req.type, a.ctrl, a.wq, names)) return false;
  // The parameter rows were allocated by the sizing walk, so a longer list would run past their
  // end. A shorter one is accepted, and nparam then holds the true number.
  if (static_cast<int64_t>(names.size()) > o.params.extent()) {
    fverror_mod::fverr(sub, std::string(type_words[req.type]) + " output request " + int2str_s(irequest) +
                                " has " + int2str_s(static_cast<int64_t>(names.size())) +
                                " quantities but the model " + int2str_s(o.params.extent()));
    return false;
  }
  o.nparam = static_cast<int32_t>(names.size());
  if (!parameters(o, names, n, a)) return false;
  initialise_output_timestamps(o, req, a.ctrl.t);
  return true;
}

// Makes one object, and so one file, per parameter. It stops at the first failure, leaving the
// objects already opened counted in n.
bool dat_request(fv::farray<fvout>& outputs, int32_t& n, int32_t irequest, const output& req,
                 const construct_args& a) {
  // Bounded by the stated count and by the list itself, so a count larger than the list does not
  // read past its end.
  for (int32_t p = 0; p < req.nparam && p < static_cast<int32_t>(req.output_parameters.size()); ++p) {
    const std::string name = trim_right(req.output_parameters[static_cast<size_t>(p)]);
    // The name becomes part of the file name on the next lines, so it is checked before an object
    // is opened.
    if (!safe_file_piece(name, "Parameter name", irequest, sub)) return false;
    fvout& o = open_object(outputs, n, req);
    // Replaces the plain name set by open_object: a request file of out/run and parameter H give
    // out/run_H.dat.
    o.file = trim_right(req.file) + "_" + name + ".dat";
    copy_averaging(o, req);
    o.imperial = req.imperial_units;
    o.mesh_file = trim_right(a.ctrl.geometry_2d);
    const std::vector<std::string> one{name};
    if (!parameters(o, one, n, a)) return false;
    // One dataset holds one parameter: a name that stands for several is refused.
    if (o.params.extent() != 1) {
      fverror_mod::fverr(sub, "Output parameter '" + name + "' stands for " + int2str_s(o.params.extent()) +
                                  " parameters, which a Quarn DAT dataset cannot hold; name them one by one.");
      return false;
    }
    if (!rows_fit_format(o, "Quarn DAT") || !rows_gatherable(o, req, irequest)) return false;
    if (!statistics(o, irequest, req, a)) return false;
    initialise_output_timestamps(o, req, a.ctrl.t);
  }
  // Outside the loop, so that the warning appears once per request and not once per parameter.
  warn_2d(req, "Quarn binary dat file");
  return true;
}

// The first object holds all flux quantities in the request's own file; each further one holds a
// single quantity for a plot file in the csv folder.
bool flux_request(fv::farray<fvout>& outputs, int32_t& n, int32_t irequest, const output& req,
                  const construct_args& a) {
  std::vector<std::string> q;
  if (!flux_quantities(a.wq, q, sub)) return false;
  // With 3 quantities this gives 4 objects, or just the combined one when plot output is disabled.
  const int32_t K = a.ctrl.disable_vpc_output ? 1 : 1 + static_cast<int32_t>(q.size());
  const std::string run = trim_right(fvglobal_mod::fvc);
  for (int32_t k = 1; k <= K; ++k) {
    fvout& o = open_object(outputs, n, req);
    o.imperial = req.imperial_units;
    std::vector<std::string> names;
    if (k == 1) {
      names = q;
    } else {
      const int32_t j = k - 1;
      const std::string& Q = q[static_cast<size_t>(j - 1)];
      names = {Q};
      o.plot_output = true;
      // The first quantity is written as Q whatever its name. For a run called tide the files are
      // tide_2D_Q.csv and, for a second quantity named A, tide_2D_A.csv.
      o.file = gen_file_mod::fullfile(fvvpc_mod::vpc.csv_folder, run + (j == 1 ? "_2D_Q" : "_2D_" + Q), ".csv");
      // Gives 1 for the first quantity, then 4, 5 and so on; 2 and 3 are not used here.
      o.plot_index = j == 1 ? 1 : j + 2;
      std::array<int32_t, 2> idx{};
      // The number in the name selects the fraction: SED_2_BEDLOAD_FLUX sets bedload_index to 2.
      if (detail::match_pattern(Q, "SED_#_BEDLOAD_FLUX", idx)) {
        o.bedload_plot = true;
        o.bedload_index = idx[0];
      }
    }
    // Tested before nparam is set and the rows are filled, because the storage was fixed by the
    // sizing walk.
    if (static_cast<int64_t>(names.size()) > o.params.extent()) {
      fverror_mod::fverr(sub, "FLUX output request " + int2str_s(irequest) + " has " +
                                  int2str_s(static_cast<int64_t>(names.size())) + " quantities but the model " +
                                  int2str_s(o.params.extent()));
      return false;
    }
    o.nparam = static_cast<int32_t>(names.size());
    if (!parameters(o, names, n, a)) return false;
    initialise_output_timestamps(o, req, a.ctrl.t);
    const int32_t nns = static_cast<int32_t>(a.mesh.ns.size());
    // Every object has its own lists, so the nodestrings are prepared again for each of them.
    // Entry s of the lists belongs to nodestring s.
    for (int32_t s = 1; s <= nns; ++s) {
      process_nodestring(o.lists(s), s, a.mesh, a.node, a.face);
      if (fverror_mod::failed(sub)) return false;
    }
  }
  return true;
}

/// Cells, offsets and vertical limits of the points of one POINTS or PROFILES object.
void place_points(fvout& o, const construct_args& a) {
  fv::farray<int32_t>& cells = o.lists(1).ids;
  // Clears the ids first, as 0 stands for a point outside the mesh, the value the profile writer
  // tests to skip it.
  cells.fill(0);
  locate_points(cells, o.data2d(1).dat, a.mesh);
  for (int64_t p = 1; p <= cells.extent(); ++p) {
    const int32_t c = cells(p);
    if (c < 1) {
      // There is no cell centre to measure from, so the offsets are set to zero. The point keeps
      // its place in the list and the request continues with a warning.
      o.data2d(2).dat(1, p) = o.data2d(2).dat(2, p) = 0.0;
      fverror_mod::fvwarn("Output point " + int2str_s(p) + " is outside model domain.");
    } else {
      fvlog_mod::message("Output point " + int2str_s(p) + " is inside cell " + int2str_s(c) + ".");
      // The offset is the point minus the cell centre: x = 105 in a cell centred at 100 gives 5.
      // fvout_wrt_profile passes these on as dx and dy.
      for (int i = 1; i <= 2; ++i) o.data2d(2).dat(i, p) = o.data2d(1).dat(i, p) - a.cell.ctrd(i, c);
    }
    for (int i = 1; i <= 2; ++i) {
      // NaN marks a limit the point does not set itself, and the output's limit takes its place.
      // Each limit is tested alone, so a point may give just one of the two.
      if (std::isnan(o.data2d(3).dat(i, p))) o.data2d(3).dat(i, p) = static_cast<double>(o.vert_lim[i - 1]);
    }
  }
}

// Serves POINTS and PROFILES alike; a PROFILES request has no plot files and so ends up with the
// combined object alone.
bool points_request(fv::farray<fvout>& outputs, int32_t& n, int32_t irequest, int32_t& npoints, const output& req,
                    const construct_args& a) {
  const bool plots = req.type == fvout_type::POINTS && !a.ctrl.disable_vpc_output;
  const std::vector<plot_file> files = plots ? points_plot_files(req, a.wq) : std::vector<plot_file>{};
  // Counted once per request, not per object, so all plot objects of one request carry the same
  // points_request number. PROFILES requests count too.
  ++npoints;
  const std::string run = trim_right(fvglobal_mod::fvc);
  const std::string suffix = gen_string::is_blank(req.suffix) ? "" : "_" + trim_right(req.suffix);
  // Object 1 is the combined file; then each plot file gives one object per component.
  struct plan {
    // Points into files, which is const and lives to the end of the function, so the pointer stays
    // valid. Null marks the combined object.
    const plot_file* f;
    int32_t comp;  // 0 combined, 1 or 2
  };
  std::vector<plan> objects{{nullptr, 0}};
  // One file of a single component and one of two give 1 + 1 + 2 = 4 objects, counting the
  // combined one.
  for (const plot_file& f : files)
    for (int32_t c = 1; c <= f.comps; ++c) objects.push_back({&f, c});
  for (const plan& pl : objects) {
    fvout& o = open_object(outputs, n, req);
    copy_averaging(o, req);
    o.imperial = req.imperial_units;
    o.curtain_file = trim_right(req.output_curtain_file);
    if (pl.f == nullptr) {
      // The combined object takes all requested parameters, whereas a plot object takes only the
      // name of its plot file.
      if (!parameters(o, std::span<const std::string>(req.output_parameters), n, a)) return false;
    } else {
      const std::vector<std::string> one{pl.f->name};
      if (!parameters(o, one, n, a)) return false;
    }
    // Points are written from profiles, so the test is whether a profile can be gathered, not
    // whether a map can.
    if (!rows_served(o, req, irequest, fvout_profile_servable)) return false;
    if (pl.f != nullptr) {
      // A vector is split over two files, X and Y; a blank means a scalar and adds nothing to the
      // file name.
      o.component = pl.f->comps == 2 ? (pl.comp == 1 ? 'X' : 'Y') : ' ';
      o.suffix = suffix;
      // When the plot file comes from an expanded name, the file is called after the resolved
      // parameter, which is known only once parameters() has filled the rows. The piece is then
      // checked because it enters a file name.
      const std::string piece = pl.f->expanded && o.nparam > 0 ? trim_right(o.params(1).name) : pl.f->name;
      if (!safe_file_piece(piece, "Parameter name", irequest, sub)) return false;
      const std::string comp = o.component == ' ' ? "" : std::string(1, o.component);
      // Run tide, parameter V, first component and suffix a give tide_2D_VX_a.csv.
      o.file = gen_file_mod::fullfile(fvvpc_mod::vpc.csv_folder, run + "_2D_" + piece + comp + suffix, ".csv");
      o.plot_output = true;
      o.points_request = npoints;
    }
    initialise_output_timestamps(o, req, a.ctrl.t);
    // Needs the limits from copy_averaging, and must come before the echo, which is given the
    // object with its points placed. It runs for every object, so the messages on the points
    // repeat as well.
    place_points(o, a);
    if (req.type == fvout_type::POINTS) warn_2d(req, "csv points file");
    if (a.ctrl.echo_geometry_csv) {
      echo_spatial("POINTS", &o, &a.cell);
      if (fverror_mod::failed(sub)) return false;
    }
  }
  return true;
}

/// A transported quantity that the run does not carry would be written as NaN in every cell and
/// record: it is refused as an unknown name is, saying what the model carries and what to do.
bool named_quantities_carried(const output& req, int32_t irequest) {
  // Only names given in the request are checked; a list that was not named there passes.
  if (!req.parameters_named) return true;
  using namespace fvglobal_mod;
  for (const std::string& raw : req.output_parameters) {
    const std::string name = trim_right(raw);
    // The first blank name ends the list, so anything after it is not looked at.
    if (name.empty()) break;
    std::array<int32_t, 2> k{};
    std::string why;
    if (name == "SAL" && jsal < 1) {
      why = "the model does not simulate salinity (INCLUDE SALINITY == 1 switches it on)";
    } else if (name == "TEMP" && jtemp < 1) {
      // Numbers count from 1: with 2 tracers TRACE_2 passes and TRACE_3 is refused. The maximum
      // with 0 makes a negative count behave as no tracers. Fractions below follow the same rule.
      why = "the model does not simulate temperature (INCLUDE TEMPERATURE == 1 switches it on)";
    } else if (detail::match_pattern(name, "TRACE_#", k) && k[0] > std::max(ntrace, 0)) {
      why = ntrace < 1 ? std::string("the model has no tracers (NTRACER sets their number)")
                       : "the model has " + int2str_s(ntrace) + " tracer" + (ntrace > 1 ? "s" : "") + " (NTRACER == " +
                             int2str_s(ntrace) + ")";
    } else if (detail::match_pattern(name, "SED_#", k) && k[0] > std::max(nsed, 0)) {
      why = nsed < 1 ? std::string("the model has no sediment fractions (INCLUDE SEDIMENT == 1 and the GROUP blocks "
                                   "of its SEDIMENT CONTROL FILE)")
                     : "the model has " + int2str_s(nsed) + " sediment fraction" + (nsed > 1 ? "s" : "") +
                           " (the GROUP blocks of its SEDIMENT CONTROL FILE)";
    } else {
      // Every other name passes here and is left to the parameter processing, which decides
      // whether it is known.
      continue;
    }
    fverror_mod::fverr(sub, detail::unknown_parameter(name, irequest) + ": " + why + "; remove " + name +
                                " from OUTPUT PARAMETERS on " + req.parameters_at);
    return false;
  }
  return true;
}

}  // namespace

// Handles one request, dispatching on its type. n and npoints are running counts that the caller
// hands from request to request. False means an error has stopped the request, possibly after some
// of its objects were opened.
bool process_request(fv::farray<fvout>& outputs, int32_t& n, int32_t irequest, int32_t& npoints,
                     const output& req, const construct_args& a) {
  // Checked first for all types, since a suffix may go into a file name.
  if (!safe_file_piece(req.suffix, "Suffix", irequest, sub)) return false;
  const int32_t type = req.type;
  const bool stats_kept = type == fvout_type::DAT || type == fvout_type::DATV || type == fvout_type::NETCDF ||
                          type == fvout_type::NETCDFV || type == fvout_type::XMDF;
  // The range test keeps the index inside type_words. Statistics on other types are dropped with a
  // warning, not refused.
  if (has_statistics(req) && !stats_kept && type >= 1 && type <= 16 && type != fvout_type::NOHEADER) {
    fverror_mod::fvwarn("OUTPUT STATISTICS of output request " + int2str_s(irequest) + " are not kept for " +
                        type_words[type] + " outputs");
  }
  // These types do not take their quantities from the request's parameter names, so the check of
  // those names is skipped for them.
  const bool generated = type == fvout_type::FLUX || type == fvout_type::MASS || type == fvout_type::STRUCTFLUX ||
                         type == fvout_type::STRUCTCHECK || type == fvout_type::TRANSPORT;
  if (!generated && !named_quantities_carried(req, irequest)) return false;
  switch (type) {
    case fvout_type::DAT:
    case fvout_type::DATV: return dat_request(outputs, n, irequest, req, a);
    case fvout_type::NETCDF:
    case fvout_type::NETCDFV: {
      fvout& o = open_object(outputs, n, req);
      o.curtain_file = trim_right(req.output_curtain_file);
      o.compress = req.output_compression;
      copy_averaging(o, req);
      o.imperial = req.imperial_units;
      // The order matters from here on: the rows must exist before they can be tested, and the
      // tests come before statistics are set up for them.
      if (!parameters(o, std::span<const std::string>(req.output_parameters), n, a)) return false;
      if (!rows_gatherable(o, req, irequest)) return false;
      if (!statistics(o, irequest, req, a)) return false;
      initialise_output_timestamps(o, req, a.ctrl.t);
      return true;
    }
    case fvout_type::XMDF: {
      fvout& o = open_object(outputs, n, req);
      o.mesh_file = trim_right(a.ctrl.geometry_2d);
      o.curtain_file = trim_right(req.output_curtain_file);
      o.compress = req.output_compression;
      copy_averaging(o, req);
      o.imperial = req.imperial_units;
      if (!parameters(o, std::span<const std::string>(req.output_parameters), n, a)) return false;
      if (!rows_fit_format(o, "XMDF") || !rows_gatherable(o, req, irequest)) return false;
      if (!statistics(o, irequest, req, a)) return false;
      initialise_output_timestamps(o, req, a.ctrl.t);
      warn_2d(req, "Quarn binary dat file");
      return true;
    }
    case fvout_type::CURTAIN: {
      fvout& o = open_object(outputs, n, req);
      o.curtain_file = trim_right(req.output_curtain_file);
      o.imperial = req.imperial_units;
      o.compress = req.output_compression;
      copy_averaging(o, req);
      // The section is built first, and an error in it ends the request before any parameter is
      // processed.
      process_curtain(o, o.curtain_file, req.curtain_id, a.mesh);
      if (fverror_mod::failed(sub)) return false;
      if (!parameters(o, std::span<const std::string>(req.output_parameters), n, a)) return false;
      if (!rows_gatherable(o, req, irequest)) return false;
      initialise_output_timestamps(o, req, a.ctrl.t);
      return true;
    }
    case fvout_type::TRANSPORT: {
      fvout& o = open_object(outputs, n, req);
      o.curtain_file = trim_right(req.output_curtain_file);
      o.compress = req.output_compression;
      initialise_output_timestamps(o, req, a.ctrl.t);
      // This type gets no parameter rows. Its arrays start at zero rather than with whatever the
      // allocation left in them.
      for (int64_t e = 1; e <= o.data1d.extent(); ++e) o.data1d(e).dat.fill(0.0f);
      return true;
    }
    case fvout_type::MASS:
    case fvout_type::STRUCTFLUX:
    case fvout_type::STRUCTCHECK: return generated_object(outputs, n, irequest, req, a);
    case fvout_type::VTK:
    case fvout_type::VTKB: {
      fvout& o = open_object(outputs, n, req);
      o.imperial = req.imperial_units;
      // The velocity and the scalars are always written; named parameters are added to them.
      if (req.parameters_named) {
        if (!parameters(o, std::span<const std::string>(req.output_parameters), n, a)) return false;
        if (!rows_gatherable(o, req, irequest) || !rows_in_cells(o, req, irequest)) return false;
      }
      initialise_output_timestamps(o, req, a.ctrl.t);
      return true;
    }
    case fvout_type::FLUX: return flux_request(outputs, n, irequest, req, a);
    case fvout_type::POINTS:
    case fvout_type::PROFILES: return points_request(outputs, n, irequest, npoints, req, a);
    // Leaves n unchanged and is not an error, so the walk goes on to the next request.
    default: return true;  // no object
  }
}

}  // namespace fvout_mod::detail
