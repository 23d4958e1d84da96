// Output construction: the OUTPUT blocks become the domain's list of output objects.  A first
// walk counts and sizes the objects (reading the output points on the way), a second walk fills
// them (files, parameter rows, statistics, schedule; fvout_requests.cpp); both give each new
// object the next number of one running count, so they visit the same objects in the same order.
#include <cmath>
#include <new>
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
#include "output/fvvpc_mod.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"

namespace fvout_mod {

// Set anew by each fvout_construct call that gets past the folder check: true when plot control is
// requested and plot output isn't disabled.
bool plot_control_active = false;

namespace detail {

// The list ends at the first blank entry, so names placed after a gap are ignored. The sizing and
// plot counts built on it share that rule.
std::vector<std::string> block_names(const fvctrl_type::output& req) {
  std::vector<std::string> names;
  for (const std::string& n : req.output_parameters) {
    if (gen_string::is_blank(n)) break;
    names.push_back(gen_string::trim_right(n));
  }
  return names;
}

// One entry per plot quantity, in block order. WQ_ALL with nwat = 3 expands to WQ_1, WQ_2 and
// WQ_3, each with one component; a vector is a single entry with two components. The two LIST
// names add no plots.
std::vector<plot_file> points_plot_files(const fvctrl_type::output& req, const wq_model& wq) {
  std::vector<plot_file> files;
  for (const std::string& name : block_names(req)) {
    if (name == "WQ_ALL" || name == "WQ_DIAG_ALL") {
      const bool diag = name == "WQ_DIAG_ALL";
      const int32_t count = diag ? wq.ndiag : wq.nwat;
      for (int32_t k = 1; k <= count; ++k) {
        files.push_back({(diag ? "WQ_DIAG_" : "WQ_") + gen_string::int2str_s(k), 1, true});
      }
    } else if (name != "WQ_LIST" && name != "WQ_DIAG_LIST") {
      files.push_back({name, fvout_is_vector_output(name) ? 2 : 1, false});
    }
  }
  return files;
}

// Must equal the length of the list flux_quantities builds, since objects are counted from this
// number. With salinity on, temperature off, nsed = 2, ntrace = 1 and nwq = 0 it is 1 + 1 + 0 + 4
// + 1 = 7.
int32_t flux_quantity_count() {
  using namespace fvglobal_mod;
  return 1 + (incl_sal[0] ? 1 : 0) + (incl_temp[0] ? 1 : 0) + 2 * std::max(nsed, 0) + std::max(ntrace, 0) +
         std::max(nwq, 0);
}

// The order is part of the contract: flow, then the scalars in conserved-variable order, then
// bedload. fvout_wrtflux fills its values by position in the same order, so a name moved here
// would head the wrong numbers.
bool flux_quantities(const wq_model& wq, std::vector<std::string>& q, std::string_view sub) {
  using gen_string::int2str_s;
  q = {"FLOW"};
  if (fvglobal_mod::incl_sal[0]) q.push_back("SALT_FLUX");
  if (fvglobal_mod::incl_temp[0]) q.push_back("TEMP_FLUX");
  for (int32_t k = 1; k <= fvglobal_mod::nsed; ++k) q.push_back("SED_" + int2str_s(k) + "_FLUX");
  // The simulated counts, from which the conserved-variable layout (and so the positions the
  // flux writer reads) was built.
  for (int32_t t = 1; t <= fvglobal_mod::ntrace; ++t) q.push_back("TRACE_" + int2str_s(t) + "_FLUX");
  for (int32_t w = 1; w <= fvglobal_mod::nwq; ++w) {
    // The simulated count may exceed the names the model supplies; this stops before reading past
    // the end of the name array.
    if (w > wq.names.extent()) {
      fverror_mod::fverr(sub, "Water quality constituent " + int2str_s(w) + " has no name in the water quality model");
      return false;
    }
    q.push_back(gen_string::trim_right(wq.names(w)) + "_FLUX");
  }
  // Bedload goes last because its values come from the sediment accessor, not from the face flux
  // array that supplies the entries before it.
  for (int32_t k = 1; k <= fvglobal_mod::nsed; ++k) q.push_back("SED_" + int2str_s(k) + "_BEDLOAD_FLUX");
  return true;
}

}  // namespace detail

namespace {

constexpr std::string_view sub = "fvout_construct";

using fvctrl_type::output;
using fvout_type::fvout;

// Sums the rows each name expands to, since one vocabulary name can stand for several parameters.
int32_t netcdf_rows(const output& req, const wq_model& wq) {
  int32_t n = 0;
  for (const std::string& name : detail::block_names(req)) n += vocabulary_rows(name, wq);
  return n;
}

/// The plot names of a POINTS block, one per plot object (a vector's name twice).
std::vector<std::string> points_plot_objects(const output& req, const wq_model& wq) {
  // The position in this list fixes which plot object a name belongs to: entry 0 goes to the
  // block's second object, because the first is the ordinary CSV.
  std::vector<std::string> names;
  for (const detail::plot_file& f : detail::points_plot_files(req, wq))
    for (int32_t c = 0; c < f.comps; ++c) names.push_back(f.name);
  return names;
}

/// Objects one block makes.
int32_t objects_of(const output& req, const fvctrl_type::fvctrl& ctrl, const wq_model& wq) {
  // Plot objects are counted unless plotting is disabled, whether or not plot control itself was
  // requested. This count has to match the numbers that the sizing and filling walks use up, as
  // the output array is allocated once from the total.
  const bool plots = !ctrl.disable_vpc_output;
  switch (req.type) {
    case fvout_type::DAT:
    case fvout_type::DATV: return std::max(req.nparam, 0);
    case fvout_type::FLUX: return 1 + (plots ? detail::flux_quantity_count() : 0);
    case fvout_type::POINTS:
      return 1 + (plots ? static_cast<int32_t>(points_plot_objects(req, wq).size()) : 0);
    default: return req.type >= 6 && req.type <= 16 ? 1 : 0;
  }
}

// A negative count is taken as zero, leaving an empty parameter list.
void size_params(fvout& o, int32_t nparam) {
  o.nparam = std::max(nparam, 0);
  o.params.allocate(o.nparam);
}

// Creates the object's NetCDF part. A zero ngrpid leaves the group ids unallocated, and varid gets
// one row per parameter and nvarcols columns.
void size_nc(fvout& o, int32_t nvar, int32_t ngroup, int32_t ngrpid, int32_t nvarcols) {
  o.nc.emplace();
  o.nc->ngroup = ngroup;
  if (ngrpid > 0) o.nc->grpid.allocate(ngrpid);
  o.nc->lfz_varid.allocate(ngroup);
  o.nc->varid.allocate(std::max(nvar, 0), nvarcols);
}

/// Label, number and vertical limits of every point of a POINTS or PROFILES object; log says
/// whether the limits are logged (the block's first object).
void set_points(fvout& o, const detail::point_table& pts, const output& req, bool log) {
  // Table rows 1 and 2 hold the position, 3 the point number, and 4 and 5 the vertical limits; NaN
  // marks a value not given. The caller must already have allocated both lists and all three
  // data2d arrays for npts points.
  const int64_t npts = pts.table.extent(2);
  const double block_lim[2] = {static_cast<double>(req.vertical_averaging_limits[0]),
                               static_cast<double>(req.vertical_averaging_limits[1])};
  for (int64_t p = 1; p <= npts; ++p) {
    o.data2d(1).dat(1, p) = pts.table(1, p);
    o.data2d(1).dat(2, p) = pts.table(2, p);
    // Clears the second and third arrays. The third receives the limits below; the second holds
    // the pair fvout_wrtpts passes on as dx and dy.
    for (int e = 2; e <= 3; ++e) o.data2d(e).dat(1, p) = o.data2d(e).dat(2, p) = 0.0;
    const double id = pts.table(3, p);
    // Without an id the point takes its position in the table; an id with a fraction is cut, so
    // 12.7 becomes 12. Unlabelled points then get names such as PT_12.
    const int32_t number = std::isnan(id) ? static_cast<int32_t>(p) : static_cast<int32_t>(std::trunc(id));
    // Labels are 30-character names; the log lines show them padded.
    const std::string label = gen_string::pad(pts.labels.allocated() ? gen_string::fit(pts.labels(p), 30)
                                                                     : "PT_" + gen_string::int2str_s(number),
                                              30);
    o.lists(1).names(p) = gen_string::trim_right(label);
    o.lists(2).ids(p) = number;
    const double lo = pts.table(4, p), hi = pts.table(5, p);
    // A pair of zeros counts as not given and falls back to the block's limits. A single zero is
    // kept: 0 and 0.5 stay as they are, while NaN and 0.5 take only the lower limit from the
    // block.
    const bool both_zero = lo == 0.0 && hi == 0.0;
    double lim[2];
    const double given[2] = {lo, hi};
    for (int k = 0; k < 2; ++k) {
      if (std::isnan(given[k]) || both_zero) {
        lim[k] = block_lim[k];
      } else {
        lim[k] = given[k];
        if (log) {
          fvlog_mod::message(std::string("Overwriting depth-averaging ") + (k == 0 ? "lower" : "upper") +
                             " limit for " + label);
        }
      }
      o.data2d(3).dat(k + 1, p) = lim[k];
    }
    if (log) {
      // each limit in its whole 15-character field, blanks included
      fvlog_mod::message("Depth-Averaging for " + label + " : " + gen_string::pad(gen_string::dbl2str_s(lim[0]), 15) +
                         " to " + gen_string::pad(gen_string::dbl2str_s(lim[1]), 15));
    }
  }
}

/// Sizing walk of one block (objects from number n + 1 on); false after an error.
bool size_block(fv::farray<fvout>& outputs, int32_t& n, const output& req, const fvctrl_type::fvctrl& ctrl,
                const fvgeo_type::fvmesh& mesh, const fvface_type::fvface& face, const wq_model& wq,
                std::span<const int32_t> struct_locations) {
  using namespace fvglobal_mod;
  // Same count as in the first pass over the blocks, so n advances here by the number of objects
  // reserved for this block.
  const int32_t nobj = objects_of(req, ctrl, wq);
  switch (req.type) {
    case fvout_type::DAT:
    case fvout_type::DATV:
      for (int32_t p = 0; p < nobj; ++p) {
        const std::string name = gen_string::trim_right(req.output_parameters[p]);
        // These names stand for a group of constituents, and a DAT object is made for one named
        // parameter, so they are refused with an error.
        if (name == "WQ_ALL" || name == "WQ_LIST" || name == "WQ_DIAG_ALL" || name == "WQ_DIAG_LIST") {
          fverror_mod::fverr(sub, "DAT file output does not support " + name);
          return false;
        }
        size_params(outputs(++n), vocabulary_rows(name, wq));
      }
      break;
    case fvout_type::FLUX: {
      const int32_t nns = static_cast<int32_t>(mesh.ns.size());
      // The first object is the CSV with all the quantities: flow, the nu - 3 scalars and nsed
      // bedload fluxes, or nu + nsed - 2. Each further object plots one quantity. All of them
      // carry the same nodestring lists.
      for (int32_t j = 1; j <= nobj; ++j) {
        fvout& o = outputs(++n);
        size_params(o, j == 1 ? nu + nsed - 2 : 1);
        o.lists.allocate(nns + 1);
        for (int32_t s = 1; s <= nns; ++s) {
          // A string of nodes has one face fewer than nodes: 5 nodes give 4 entries. An empty
          // string gives 0, not -1.
          const int32_t len = std::max<int32_t>(static_cast<int32_t>(mesh.ns[s - 1].nd.extent()) - 1, 0);
          o.lists(s).ids.allocate(len);
          o.lists(s).names.allocate(len);
        }
        // The extra last list describes the nodestrings themselves, so readers get their number as
        // the extent of lists less one.
        o.lists(nns + 1).ids.allocate(nns);
        o.lists(nns + 1).names.allocate(nns);
        for (int32_t s = 1; s <= nns; ++s) {
          o.lists(nns + 1).ids(s) = s;
          o.lists(nns + 1).names(s) = gen_string::trim_right(gen_string::fit(mesh.ns[s - 1].id, 30));
        }
      }
      break;
    }
    case fvout_type::POINTS:
    case fvout_type::PROFILES: {
      // PROFILES makes a single object; only POINTS adds plot objects after its CSV.
      const int32_t k = req.type == fvout_type::PROFILES ? 1 : nobj;
      const std::vector<std::string> plots = points_plot_objects(req, wq);
      detail::point_table pts;
      for (int32_t j = 1; j <= k; ++j) {
        fvout& o = outputs(++n);
        // A plot object holds every row its one name adds.
        size_params(o, j == 1 ? netcdf_rows(req, wq) : vocabulary_rows(plots[static_cast<size_t>(j - 2)], wq));
        o.lists.allocate(2);
        o.data2d.allocate(3);
        // The point files are read once, for the first object; pts lives outside the loop so that
        // the plot objects reuse the same table.
        if (j == 1 && !detail::read_output_points(req.output_points_files, pts, sub)) return false;
        const int64_t npts = pts.table.extent(2);
        o.lists(1).ids.allocate(npts);
        o.lists(1).names.allocate(npts);
        o.lists(2).ids.allocate(npts);
        for (int32_t e = 1; e <= 3; ++e) o.data2d(e).dat.allocate(2, npts);
        set_points(o, pts, req, j == 1);
        for (int32_t f = 0; f < 10; ++f) o.point_files[f] = req.output_points_files[f];
        if (req.type == fvout_type::PROFILES) {
          // Profiles have one group per point, hence layer-face ids, group ids and a varid column
          // for each.
          size_nc(o, o.nparam, static_cast<int32_t>(npts), static_cast<int32_t>(npts), static_cast<int32_t>(npts));
        }
      }
      break;
    }
    // Flow, the nu - 3 scalars and one more entry per sediment fraction, as in the flux CSV.
    case fvout_type::MASS: size_params(outputs(++n), nu + nsed - 2); break;
    case fvout_type::NETCDF:
    case fvout_type::NETCDFV: {
      fvout& o = outputs(++n);
      size_params(o, netcdf_rows(req, wq));
      size_nc(o, o.nparam, 1, 0, 1);
      break;
    }
    case fvout_type::TRANSPORT: {
      // Has no parameter rows; its storage is one value per 3D face plus a single extra value, and
      // ids for two NetCDF variables.
      fvout& o = outputs(++n);
      o.data1d.allocate(2);
      o.data1d(1).dat.allocate(face.NF3);
      o.data1d(2).dat.allocate(1);
      size_nc(o, 2, 1, 0, 1);
      break;
    }
    case fvout_type::STRUCTFLUX:
    case fvout_type::STRUCTCHECK: {
      fvout& o = outputs(++n);
      // Flow and the nu - 3 scalars, without bedload entries.
      size_params(o, nu - 2);
      std::vector<int32_t> ids;
      for (size_t s = 0; s < struct_locations.size(); ++s) {
        const int32_t loc = struct_locations[s];
        // Keeps the 1-based numbers of the structures with one of these location codes: locations
        // {1, 2, 6} give ids 1 and 3.
        if (loc == 1 || loc == 3 || loc == 6) ids.push_back(static_cast<int32_t>(s + 1));
      }
      o.lists.allocate(1);
      o.lists(1).ids.allocate(static_cast<int64_t>(ids.size()));
      for (size_t s = 0; s < ids.size(); ++s) o.lists(1).ids(static_cast<int64_t>(s + 1)) = ids[s];
      break;
    }
    case fvout_type::CURTAIN: {
      fvout& o = outputs(++n);
      size_params(o, netcdf_rows(req, wq));
      size_nc(o, o.nparam, 1, 0, 1);
      // Only the outer arrays are made here. The section's length isn't known yet; the cell list
      // and point table must be in place before fvout_wrt_curtain runs.
      o.lists.allocate(1);
      o.data2d.allocate(1);
      break;
    }
    case fvout_type::XMDF: {
      fvout& o = outputs(++n);
      size_params(o, netcdf_rows(req, wq));
      // Needs two group ids and two varid columns, unlike the flat NetCDF types.
      size_nc(o, o.nparam, 1, 2, 2);
      break;
    }
    case fvout_type::VTK:
    // Without named parameters the list stays empty instead of being sized from the block's names.
    case fvout_type::VTKB: size_params(outputs(++n), req.parameters_named ? netcdf_rows(req, wq) : 0); break;
    default: break;
  }
  return true;
}

/// Two objects that write one file would overwrite each other: refused, naming both requests.
bool distinct_files(const fv::farray<fvout>& outputs, const std::vector<int32_t>& owner, int32_t first,
                    int32_t last) {
  // VTK and VTKB outputs of one base name write differently named files.
  auto key = [](const fvout& o) { return o.file + (o.type == fvout_type::VTKB ? "\n_b" : ""); };
  // Compares only the newest block's objects with those before them, including earlier ones of the
  // same block. Older pairs were checked when their own blocks were processed, so calling this
  // after each block covers every pair.
  for (int32_t k = first; k <= last; ++k) {
    for (int32_t j = 1; j < k; ++j) {
      if (key(outputs(j)) != key(outputs(k))) continue;
      const std::string ij = gen_string::int2str_s(owner[static_cast<size_t>(j)]);
      const std::string ik = gen_string::int2str_s(owner[static_cast<size_t>(k)]);
      fverror_mod::fverr(sub, "Output request " + ik + " writes " + outputs(k).file + ", which output request " +
                                  ij + " writes as well; give one of them a SUFFIX");
      return false;
    }
  }
  return true;
}

}  // namespace

void fvout_construct(fv::farray<fvout>& outputs, const fvctrl_type::fvctrl& ctrl, const fvgeo_type::fvmesh& mesh,
                     const fvface_type::fvface& face, const fvcell_type::fvcell& cell,
                     const fvnode_type::fvnode& node, const wq_model& wq,
                     std::span<const int32_t> struct_locations) {
  // The old list goes first, so a control without output blocks, or an early error, leaves no
  // stale objects behind.
  outputs.deallocate();
  if (!ctrl.output.allocated()) return;

  // Output folder; files without a folder of their own go beside the control file.
  std::string folder = gen_string::trim_right(ctrl.output_dir);
  // An empty output folder means the control file's path, and "." if that is empty too; a named
  // folder is resolved against that path.
  folder = folder.empty() ? fvglobal_mod::path : gen_file_mod::fullfile(fvglobal_mod::path, folder);
  if (folder.empty()) folder = ".";
  if (!gen_file_mod::validdirectory(folder, fvlog_mod::makedir)) {
    fverror_mod::fverr(sub, std::string(fvlog_mod::makedir ? "Could not make directory: " : "Could not find directory: ") +
                                folder);
    return;
  }

  // The flag is stored in the plot-control state before initialisation, which runs only when
  // plotting is active.
  plot_control_active = ctrl.vpc_output && !ctrl.disable_vpc_output;
  fvvpc_mod::vpc.active = plot_control_active;
  if (plot_control_active) fvvpc_mod::fvvpc_initialise(ctrl);

  const int32_t nblocks = static_cast<int32_t>(ctrl.output.extent());
  int32_t N = 0;
  // The total must be exact before anything is allocated, because both walks index one fixed array
  // with a running number.
  for (int32_t i = 1; i <= nblocks; ++i) N += objects_of(ctrl.output(i), ctrl, wq);

  fvlog_mod::message("Allocating output object memory:");
  try {
    outputs.allocate(N);
    int32_t n = 0;
    for (int32_t i = 1; i <= nblocks; ++i) {
      // An error stops at once and leaves later objects unsized, so the caller must check the
      // error state before using the list.
      if (!size_block(outputs, n, ctrl.output(i), ctrl, mesh, face, wq, struct_locations)) return;
    }
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  fvlog_mod::message("Memory allocation OK.", "(a/)");
  if (ctrl.echo_geometry_csv) echo_spatial("INITIALISE");

  fvlog_mod::message("Processing output requests:");
  // Catches errors raised while sizing or echoing that didn't end the walk, before objects are
  // filled.
  if (fverror_mod::failed(sub)) return;
  const detail::construct_args args{ctrl, mesh, face, cell, node, wq};
  // The number restarts at zero, so each block meets the same objects that the sizing walk
  // prepared for it.
  int32_t n = 0, npoints = 0;
  std::vector<int32_t> owner(static_cast<size_t>(N) + 1, 0);  // request of each object
  for (int32_t i = 1; i <= nblocks; ++i) {
    fvlog_mod::message("Processing request " + gen_string::int2str_s(i) + " is...");
    // process_request advances n, so the block's objects are first to n: after 3 objects, a block
    // of two covers 4 and 5. A block that makes none leaves first above n, and both steps below do
    // nothing.
    const int32_t first = n + 1;
    if (!detail::process_request(outputs, n, i, npoints, ctrl.output(i), args)) return;
    for (int32_t k = first; k <= n; ++k) owner[static_cast<size_t>(k)] = i;
    if (!distinct_files(outputs, owner, first, n)) return;
    fvlog_mod::message("OK.");
  }
  fvlog_mod::message("");
  // Reached only when all blocks succeed; the error returns above leave without this call.
  if (ctrl.echo_geometry_csv) echo_spatial("CLOSE");
}

}  // namespace fvout_mod
