// XMDF outputs: one mesh group named after the file with a "temporal" group holding one
// time-varying dataset per parameter (and a magnitude dataset per vector), values at the mesh
// vertices and one activity flag per cell at every output time.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvnode_mod.hpp"
#include "mesh/fvnode_type.hpp"
#include "output/fvout_internal.hpp"
#include "output/fvout_mod.hpp"
#include "output/xmdf_kit.hpp"
#include "solver/fvcell_type.hpp"

namespace fvout_mod {

namespace detail {

bool xmdf_failed(int32_t status, std::string_view sub) {
  if (status >= 0) return false;
  std::string file;
  int err = 0;
  xmdf_kit::xf_last_failure(file, err);
  // The system's reason when it is one of a write's; otherwise whatever the disk shows.
  const bool io = err == ENOSPC || err == EDQUOT || err == EFBIG || err == EIO || err == EACCES || err == EROFS;
  fverror_mod::fverr(sub, file.empty() ? std::string("XMDF write error")
                                       : "XMDF write error: file " + file + ": " +
                                             fvfile_mod::cannot_write(file, io ? err : 0) +
                                             " (the file holds at most the records before this one, and a "
                                             "file cut in its first record does not open)");
  return true;
}

std::vector<unsigned char> activity_bytes(const fv::farray<fv::flogical>& active) {
  std::vector<unsigned char> b(static_cast<size_t>(active.size()));
  for (int64_t c = 1; c <= active.extent(); ++c) b[static_cast<size_t>(c - 1)] = fv::is_true(active(c)) ? 255 : 0;
  return b;
}

bool xmdf_write_vertex_step(int32_t group, const std::string& name, double time, const fv::farray<float, 2>& vert,
                            const std::vector<unsigned char>& flags, std::string_view sub) {
  using namespace xmdf_kit;
  const int32_t nv = static_cast<int32_t>(vert.extent(2));
  const int32_t nflags = static_cast<int32_t>(flags.size());
  if (vert.extent(1) == 1) {
    int32_t id = 0;
    if (xmdf_failed(xf_open_group(group, name, id), sub)) return false;
    if (xmdf_failed(xf_write_scalar_timestep(id, time, nv, vert.data()), sub)) return false;
    if (xmdf_failed(xf_write_activity_timestep(id, nflags, flags.data()), sub)) return false;
    return !xmdf_failed(xf_close_group(id), sub);
  }
  std::vector<float> mag(static_cast<size_t>(nv));
  for (int32_t i = 1; i <= nv; ++i) mag[static_cast<size_t>(i - 1)] = std::sqrt(vert(1, i) * vert(1, i) + vert(2, i) * vert(2, i));
  int32_t v = 0, m = 0;
  const int32_t so = xf_open_group(group, name, v), sm = xf_open_group(group, name + "_magnitude", m);
  if (xmdf_failed(std::min(so, sm), sub)) return false;
  if (xmdf_failed(std::min(xf_write_vector_timestep(v, time, nv, 2, vert.data()),
                           xf_write_scalar_timestep(m, time, nv, mag.data())),
                  sub))
    return false;
  if (xmdf_failed(std::min(xf_write_activity_timestep(v, nflags, flags.data()),
                           xf_write_activity_timestep(m, nflags, flags.data())),
                  sub))
    return false;
  return !xmdf_failed(std::min(xf_close_group(v), xf_close_group(m)), sub);
}

}  // namespace detail

void initialise_xmdf(fvout_type::fvout& out) {
  constexpr std::string_view sub = "initialise_xmdf";
  using namespace xmdf_kit;
  using detail::xmdf_failed;
  if (!out.nc || out.nc->grpid.extent() < 2) {
    fverror_mod::fverr(sub, "XMDF output has no group bookkeeping");
    return;
  }
  fvout_type::netcdf_info& nc = *out.nc;
  nc.nrec = 0;
  out.header_written = true;
  std::string name;
  gen_file_mod::fileparts(out.file, nullptr, &name, nullptr);
  int32_t mesh_group = 0, temporal = 0;
  const int32_t s1 = xf_create_generic_group(out.unit, name, mesh_group);
  const int32_t s2 = s1 < 0 ? s1 : xf_create_generic_group(mesh_group, "temporal", temporal);
  if (xmdf_failed(std::min(s1, s2), sub)) return;
  if (xmdf_failed(xf_write_property_string(out.unit, "Origin", "Created by RAVLEN FV"), sub)) return;
  const std::optional<double> ref = detail::julian_reftime();
  for (int32_t ip = 1; ip <= out.nparam; ++ip) {
    const fvout_type::param_typ& p = out.params(ip);
    const std::string pname = gen_string::trim_right(p.name);
    // Imperial values carry the imperial unit text.
    const std::string units = gen_string::trim_right(out.imperial ? p.imperial_units : p.units);
    int32_t id = 0, mag = 0;
    if (p.is_vector) {
      const int32_t a = xf_create_vector_dataset(temporal, pname, units, "Seconds", 0, id);
      const int32_t b = a < 0 ? a : xf_create_scalar_dataset(temporal, pname + "_magnitude", units, "Seconds", 0, mag);
      if (xmdf_failed(std::min(a, b), sub)) return;
    } else if (xmdf_failed(xf_create_scalar_dataset(temporal, pname, units, "Seconds", 0, id), sub)) {
      return;
    }
    nc.varid(ip, 1) = id;
    nc.varid(ip, 2) = mag;
    if (ref) {
      int32_t st = xf_write_reftime(id, *ref);
      if (p.is_vector && st >= 0) st = xf_write_reftime(mag, *ref);
      if (xmdf_failed(st, sub)) return;
    }
  }
  // The groups stay open until the output is closed; the ids of their creation are not needed.
  xf_close_group(temporal);
  xf_close_group(mesh_group);
  if (xmdf_failed(xf_open_group(out.unit, name, nc.grpid(1)), sub)) return;
  xmdf_failed(xf_open_group(nc.grpid(1), "temporal", nc.grpid(2)), sub);
}

namespace {

/// A record whose writing failed part way (a full disk) is taken back from every dataset group,
/// so that the file the close leaves holds as many times as values and activity rows in each.
void take_back_record(fvout_type::fvout& out) {
  const int64_t rows = std::max<int64_t>(out.nc->nrec - 1, 0);
  for (int32_t ip = 1; ip <= out.nparam; ++ip) {
    const fvout_type::param_typ& p = out.params(ip);
    const std::string pname = gen_string::trim_right(p.name);
    xmdf_kit::xf_keep_rows(out.nc->grpid(2), pname, rows);
    if (p.is_vector) xmdf_kit::xf_keep_rows(out.nc->grpid(2), pname + "_magnitude", rows);
  }
}

}  // namespace

void fvout_wrt_xmdf(fvout_type::fvout& out, const model_state& state) {
  constexpr std::string_view sub = "fvout_wrt_xmdf";
  if (state.cell == nullptr || state.node == nullptr || !out.nc) {
    fverror_mod::fverr(sub, "cell and vertex records are needed to write " + out.file);
    return;
  }
  if (!out.header_written) {
    initialise_xmdf(out);
    if (fverror_mod::failed(sub)) return;
  }
  const fvcell_type::fvcell& cell = *state.cell;
  ++out.nc->nrec;
  const double T = detail::record_time(out);
  fv::farray<float, 2> values, vert;
  fv::farray<fv::flogical> active(cell.NC2);
  for (int32_t ip = 1; ip <= out.nparam; ++ip) {
    const fvout_type::param_typ& p = out.params(ip);
    const bool bed = detail::active_everywhere(p.name);
    for (int32_t c = 1; c <= cell.NC2; ++c) active(c) = fv::to_flogical(bed || detail::wet_column(cell, c));
    if (!detail::map_values(values, out, p, state, sub)) return;
    fvnode_mod::fvnode_cell2vert_all_2d_r2(vert, *state.node, values, active);
    if (!detail::xmdf_write_vertex_step(out.nc->grpid(2), gen_string::trim_right(p.name), T, vert,
                                        detail::activity_bytes(active), "write_variables_vert")) {
      take_back_record(out);
      fverror_mod::fverrchk(sub);
      return;
    }
  }
  // Each record reaches the disk whole with the metadata that finds it, as a NetCDF record does
  // by its sync: until then the file on disk has no valid index, and a reader during the run, or
  // after the run is killed, finds nothing of it.
  if (detail::xmdf_failed(xmdf_kit::xf_flush_file(out.unit), sub)) {
    take_back_record(out);
    fverror_mod::fverrchk(sub);
  }
}

}  // namespace fvout_mod
