// Output construction: the OUTPUT blocks become the domain's list of output objects.  A first
// walk counts and sizes the objects, a second walk fills them (files, parameter rows, schedule);
// both give each new object the next number of one running count, so they visit the same
// objects in the same order.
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
#include "output/fvout_mod.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"

namespace fvout_mod {

bool plot_control_active = false;

namespace {

constexpr std::string_view sub = "fvout_construct";

using fvctrl_type::output;
using fvout_type::fvout;

constexpr const char* type_words[17] = {"",     "DAT",       "DATV",       "",        "FLUX",     "POINTS",
                                        "MASS", "NETCDF",    "NETCDFV",    "TRANSPORT", "STRUCTFLUX", "PROFILES",
                                        "CURTAIN", "XMDF",   "STRUCTCHECK", "VTK",     "VTKB"};

/// The block's parameter names up to the first blank one.
std::vector<std::string> block_names(const output& req) {
  std::vector<std::string> names;
  for (const std::string& n : req.output_parameters) {
    if (gen_string::is_blank(n)) break;
    names.push_back(gen_string::trim_right(n));
  }
  return names;
}

int32_t netcdf_rows(const output& req, const wq_model& wq) {
  int32_t n = 0;
  for (const std::string& name : block_names(req)) n += vocabulary_rows(name, wq);
  return n;
}

int32_t points_plot_objects(const output& req) {
  int32_t n = 0;
  for (const std::string& name : block_names(req)) {
    if (name == "WQ_ALL" || name == "WQ_DIAG_ALL" || name == "WQ_LIST" || name == "WQ_DIAG_LIST") continue;
    n += fvout_is_vector_output(name) ? 2 : 1;
  }
  return n;
}

/// Plot objects of one FLUX block: the flow, salinity and heat fluxes, suspended and bed-load
/// flux per fraction, per tracer and per water-quality constituent.
int32_t flux_plot_objects() {
  using namespace fvglobal_mod;
  return 1 + (incl_sal[0] ? 1 : 0) + (incl_temp[0] ? 1 : 0) + 2 * nsed + ntrace + nwq;
}

/// Objects one block makes.
int32_t objects_of(const output& req, const fvctrl_type::fvctrl& ctrl) {
  const bool plots = !ctrl.disable_vpc_output;
  switch (req.type) {
    case fvout_type::DAT:
    case fvout_type::DATV: return std::max(req.nparam, 0);
    case fvout_type::FLUX: return 1 + (plots ? flux_plot_objects() : 0);
    case fvout_type::POINTS: return 1 + (plots ? points_plot_objects(req) : 0);
    default: return req.type >= 6 && req.type <= 16 ? 1 : 0;
  }
}

void size_params(fvout& o, int32_t nparam) {
  o.nparam = std::max(nparam, 0);
  o.params.allocate(o.nparam);
}

void size_nc(fvout& o, int32_t nvar, int32_t ngroup, int32_t ngrpid, int32_t nvarcols) {
  o.nc.emplace();
  o.nc->ngroup = ngroup;
  if (ngrpid > 0) o.nc->grpid.allocate(ngrpid);
  o.nc->lfz_varid.allocate(ngroup);
  o.nc->varid.allocate(std::max(nvar, 0), nvarcols);
}

/// Sizing walk of one block (objects from number n + 1 on); false after an error.
bool size_block(fv::farray<fvout>& outputs, int32_t& n, const output& req, const fvctrl_type::fvctrl& ctrl,
                const fvgeo_type::fvmesh& mesh, const fvface_type::fvface& face, const wq_model& wq,
                std::span<const int32_t> struct_locations) {
  using namespace fvglobal_mod;
  const int32_t nobj = objects_of(req, ctrl);
  switch (req.type) {
    case fvout_type::DAT:
    case fvout_type::DATV:
      for (int32_t p = 0; p < nobj; ++p) {
        const std::string name = gen_string::trim_right(req.output_parameters[p]);
        if (name == "WQ_ALL" || name == "WQ_LIST" || name == "WQ_DIAG_ALL" || name == "WQ_DIAG_LIST") {
          fverror_mod::fverr(sub, "DAT file output does not support " + name);
          return false;
        }
        size_params(outputs(++n), vocabulary_rows(name, wq));
      }
      break;
    case fvout_type::FLUX: {
      const int32_t nns = static_cast<int32_t>(mesh.ns.size());
      for (int32_t j = 1; j <= nobj; ++j) {
        fvout& o = outputs(++n);
        size_params(o, j == 1 ? nu + nsed - 2 : 1);
        o.lists.allocate(nns + 1);
        for (int32_t s = 1; s <= nns; ++s) {
          const int32_t len = std::max<int32_t>(static_cast<int32_t>(mesh.ns[s - 1].nd.extent()) - 1, 0);
          o.lists(s).ids.allocate(len);
          o.lists(s).names.allocate(len);
        }
        o.lists(nns + 1).ids.allocate(nns);
        o.lists(nns + 1).names.allocate(nns);
        for (int32_t s = 1; s <= nns; ++s) {
          o.lists(nns + 1).ids(s) = s;
          o.lists(nns + 1).names(s) = gen_string::fit(mesh.ns[s - 1].id, 30);
        }
      }
      break;
    }
    case fvout_type::POINTS:
    case fvout_type::PROFILES: {
      // The point table is read with the point outputs; until then the block has no points.
      const int32_t npts = 0;
      const int32_t k = req.type == fvout_type::PROFILES ? 1 : nobj;
      for (int32_t j = 1; j <= k; ++j) {
        fvout& o = outputs(++n);
        size_params(o, j == 1 ? netcdf_rows(req, wq) : 1);
        o.lists.allocate(2);
        o.data2d.allocate(3);
        o.lists(1).ids.allocate(npts);
        o.lists(1).names.allocate(npts);
        o.lists(2).ids.allocate(npts);
        for (int32_t e = 1; e <= 3; ++e) o.data2d(e).dat.allocate(2, npts);
        for (int32_t f = 0; f < 10; ++f) o.point_files[f] = req.output_points_files[f];
        if (req.type == fvout_type::PROFILES) size_nc(o, o.nparam, npts, npts, npts);
      }
      break;
    }
    case fvout_type::MASS: size_params(outputs(++n), nu + nsed - 2); break;
    case fvout_type::NETCDF:
    case fvout_type::NETCDFV: {
      fvout& o = outputs(++n);
      size_params(o, netcdf_rows(req, wq));
      size_nc(o, o.nparam, 1, 0, 1);
      break;
    }
    case fvout_type::TRANSPORT: {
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
      size_params(o, nu - 2);
      std::vector<int32_t> ids;
      for (size_t s = 0; s < struct_locations.size(); ++s) {
        const int32_t loc = struct_locations[s];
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
      o.lists.allocate(1);
      o.data2d.allocate(1);
      break;
    }
    case fvout_type::XMDF: {
      fvout& o = outputs(++n);
      size_params(o, netcdf_rows(req, wq));
      size_nc(o, o.nparam, 1, 2, 2);
      break;
    }
    case fvout_type::VTK:
    case fvout_type::VTKB: ++n; break;
    default: break;
  }
  return true;
}

/// A name that becomes part of a file name may not lead out of the output folder.
bool safe_file_piece(std::string_view piece, std::string_view what, int32_t iblock) {
  const std::string s = gen_string::trim_right(piece);
  if (s.find('/') == std::string::npos && s.find("..") == std::string::npos) return true;
  fverror_mod::fverr(sub, std::string(what) + " '" + s + "' of output request " + gen_string::int2str_s(iblock) +
                              " may not contain \"/\" or \"..\"");
  return false;
}

/// First steps of every object: type, file and an unopened unit.
fvout& open_object(fv::farray<fvout>& outputs, int32_t& n, const output& req) {
  fvout& o = outputs(++n);
  o.type = req.type;
  o.file = gen_string::trim_right(req.file);
  o.unit = 0;
  return o;
}

void copy_averaging(fvout& o, const output& req) {
  o.vert_method = req.vertical_averaging;
  o.vert_lim[0] = req.vertical_averaging_limits[0];
  o.vert_lim[1] = req.vertical_averaging_limits[1];
}

/// Generated parameter names of a MASS output.
bool mass_names(const fvctrl_type::fvctrl& ctrl, const wq_model& wq, std::vector<std::string>& names) {
  using gen_string::int2str_s;
  names = {"VOLUME"};
  if (fvglobal_mod::incl_sal[0]) names.push_back("SALT_MASS");
  if (fvglobal_mod::incl_temp[0]) names.push_back("HEAT_CONTENT");
  for (int32_t k = 1; k <= ctrl.nsed; ++k) names.push_back("SED_" + int2str_s(k) + "_MASS");
  for (int32_t t = 1; t <= ctrl.ntrace; ++t) names.push_back("TRACE_" + int2str_s(t) + "_MASS");
  for (int32_t w = 1; w <= ctrl.nwq; ++w) {
    if (w > wq.names.extent()) {
      fverror_mod::fverr(sub, "Water quality constituent " + int2str_s(w) + " has no name in the water quality model");
      return false;
    }
    names.push_back(gen_string::trim_right(wq.names(w)) + "_MASS");
  }
  for (int32_t k = 1; k <= ctrl.nsed; ++k) names.push_back("SED_" + int2str_s(k) + "_BED_MASS");
  return true;
}

/// Request processing of one block; false after an error.
bool process_block(fv::farray<fvout>& outputs, int32_t& n, int32_t iblock, const output& req,
                   const fvctrl_type::fvctrl& ctrl, const fvcell_type::fvcell& cell, const wq_model& wq) {
  if (!safe_file_piece(req.suffix, "Suffix", iblock)) return false;
  switch (req.type) {
    case fvout_type::NETCDF:
    case fvout_type::NETCDFV: {
      fvout& o = open_object(outputs, n, req);
      o.curtain_file = gen_string::trim_right(req.output_curtain_file);
      o.compress = req.output_compression;
      copy_averaging(o, req);
      o.imperial = req.imperial_units;
      process_output_parameters(o, req.output_parameters, n, cell, wq);
      if (fverror_mod::failed(sub)) return false;
      for (int32_t ip = 1; ip <= o.nparam; ++ip) {
        if (!fvout_gatherable(o.params(ip).name)) {
          fverror_mod::fverr(sub, "Output parameter '" + o.params(ip).name +
                                      "' cannot be written to a NETCDF output (output request " +
                                      gen_string::int2str_s(iblock) + ")");
          return false;
        }
      }
      for (const std::string& s : req.output_statistics) {
        if (!gen_string::is_blank(s)) {
          fverror_mod::fverr(sub, "OUTPUT STATISTICS (" + gen_string::trim_right(s) + ") of output request " +
                                      gen_string::int2str_s(iblock) + " are not supported by this version");
          return false;
        }
      }
      initialise_output_timestamps(o, req, ctrl.t);
      return true;
    }
    case fvout_type::MASS: {
      fvout& o = open_object(outputs, n, req);
      o.curtain_file = gen_string::trim_right(req.output_curtain_file);
      o.imperial = req.imperial_units;
      std::vector<std::string> names;
      if (!mass_names(ctrl, wq, names)) return false;
      o.nparam = static_cast<int32_t>(names.size());
      if (o.nparam > o.params.extent()) {
        fverror_mod::fverr(sub, "MASS output request " + gen_string::int2str_s(iblock) + " has " +
                                    gen_string::int2str_s(o.nparam) + " quantities but the model " +
                                    gen_string::int2str_s(o.params.extent()));
        return false;
      }
      process_output_parameters(o, names, n, cell, wq);
      if (fverror_mod::failed(sub)) return false;
      initialise_output_timestamps(o, req, ctrl.t);
      return true;
    }
    default:
      if (req.type < 1 || req.type > 16 || req.type == fvout_type::NOHEADER) return true;  // no object
      fverror_mod::fverr(sub, "Output type " + std::string(type_words[req.type]) + " of output request " +
                                  gen_string::int2str_s(iblock) + " is not supported by this version");
      return false;
  }
}

}  // namespace

void fvout_construct(fv::farray<fvout>& outputs, const fvctrl_type::fvctrl& ctrl, const fvgeo_type::fvmesh& mesh,
                     const fvface_type::fvface& face, const fvcell_type::fvcell& cell,
                     const fvnode_type::fvnode& /*node*/, const wq_model& wq,
                     std::span<const int32_t> struct_locations) {
  outputs.deallocate();
  if (!ctrl.output.allocated()) return;

  // Output folder; files without a folder of their own go beside the control file.
  std::string folder = gen_string::trim_right(ctrl.output_dir);
  folder = folder.empty() ? fvglobal_mod::path : gen_file_mod::fullfile(fvglobal_mod::path, folder);
  if (folder.empty()) folder = ".";
  if (!gen_file_mod::validdirectory(folder, fvlog_mod::makedir)) {
    fverror_mod::fverr(sub, std::string(fvlog_mod::makedir ? "Could not make directory: " : "Could not find directory: ") +
                                folder);
    return;
  }

  plot_control_active = ctrl.vpc_output && !ctrl.disable_vpc_output;

  const int32_t nblocks = static_cast<int32_t>(ctrl.output.extent());
  int32_t N = 0;
  for (int32_t i = 1; i <= nblocks; ++i) N += objects_of(ctrl.output(i), ctrl);

  fvlog_mod::message("Allocating output object memory:");
  try {
    outputs.allocate(N);
    int32_t n = 0;
    for (int32_t i = 1; i <= nblocks; ++i) {
      if (!size_block(outputs, n, ctrl.output(i), ctrl, mesh, face, wq, struct_locations)) return;
    }
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  fvlog_mod::message("Memory allocation OK.", "(a/)");

  fvlog_mod::message("Processing output requests:");
  int32_t n = 0;
  for (int32_t i = 1; i <= nblocks; ++i) {
    fvlog_mod::message("Processing request " + gen_string::int2str_s(i) + " is...");
    if (!process_block(outputs, n, i, ctrl.output(i), ctrl, cell, wq)) return;
    fvlog_mod::message("OK.");
  }
  fvlog_mod::message("");
}

}  // namespace fvout_mod
