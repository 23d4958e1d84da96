// Statistics outputs, written once after the time loop: the maxima and minima of every parameter
// with the times they were reached, as extra time steps (or a companion "_STATS.dat" file) of a
// DAT dataset, extra variables of a NetCDF result file and extra groups of an XMDF file.  Means
// are kept by the statistics update but written by none of the formats.
#include <netcdf.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvrunlock_mod.hpp"
#include "foundation/fvfile_mod_dat.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/gen_file_mod.hpp"
#include "mesh/fvnode_mod.hpp"
#include "mesh/fvnode_type.hpp"
#include "output/fvout_internal.hpp"
#include "output/fvout_mod.hpp"
#include "output/xmdf_kit.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvcell_type.hpp"

namespace fvout_mod {

namespace {

using fvout_type::param_typ;
using fvout_type::stats_dat;
using fvout_type::stats_obj;
using gen_string::trim_right;

/// Time of an extreme that was never reached [h]; greater than this means reached.
constexpr double reached_above = -99998.0;
/// The times of the extremes never reached, in the double-precision time variables.
const double missing_double = std::nan("");

/// Where the positions of a statistic lie.
enum class placing { cells2d, cells3d, faces };

/// As the statistics update keeps them: only NetCDF outputs keep 3D positions.
placing placing_of(const fvout_type::fvout& out, const param_typ& p) {
  const bool kept = (out.type == fvout_type::NETCDF || out.type == fvout_type::NETCDFV) && p.is_3d && !p.depth_average;
  if (!kept) return placing::cells2d;
  return p.at_layer_faces ? placing::faces : placing::cells3d;
}

/// One statistic of one parameter ready to write: values and times in single precision, NaN in
/// the columns whose statistic was never reached (times raw when keep_raw), and the activity of
/// the 2D cells.
struct stat_arrays {
  fv::farray<float, 2> val;
  fv::farray<float, 2> tval;
  fv::farray<double, 2> tval_d;  ///< the times in double precision, masked alike
  fv::farray<fv::flogical> active;
  placing where = placing::cells2d;
};

bool build(const stats_dat& d, placing where, const fvcell_type::fvcell& cell, bool keep_raw, stat_arrays& a,
           std::string_view sub) {
  try {
    a.where = where;
    a.val.allocate(d.val.extent(1), d.val.extent(2));
    for (int64_t k = 0; k < d.val.size(); ++k) a.val.data()[k] = static_cast<float>(d.val.data()[k]);
    const bool with_t = d.t_val.allocated();
    if (with_t) {
      a.tval.allocate(d.t_val.extent(1), d.t_val.extent(2));
      a.tval_d = d.t_val;
      for (int64_t k = 0; k < d.t_val.size(); ++k) a.tval.data()[k] = static_cast<float>(d.t_val.data()[k]);
    }
    a.active.allocate(cell.NC2);
    a.active.fill(fv::ftrue);
    if (!with_t) return true;
    for (int32_t i = 1; i <= cell.NC2; ++i) {
      int64_t first = i, last = i;  // positions of column i
      if (a.where == placing::cells3d) first = cell.idx3(i), last = first + cell.NL(i) - 1;
      if (a.where == placing::faces) first = cell.idx3(i) + i - 1, last = first + cell.NL(i);
      if (first > d.t_val.extent(2) || d.t_val(1, first) > reached_above) continue;
      a.active(i) = fv::ffalse;
      for (int64_t j = first; j <= last && j <= a.val.extent(2); ++j) {
        for (int64_t r = 1; r <= a.val.extent(1); ++r) a.val(r, j) = missing_value;
        if (!keep_raw) {
          for (int64_t r = 1; r <= a.tval.extent(1); ++r) {
            a.tval(r, j) = missing_value;
            a.tval_d(r, j) = missing_double;
          }
        }
      }
    }
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return false;
  }
  return true;
}

bool written(const stats_obj& so) { return so.stat == 1 || so.stat == 2; }

// DAT -------------------------------------------------------------------------------------------

void wrt_stats_datfile(fvout_type::fvout& out, const model_state& state, bool vertex) {
  constexpr std::string_view sub = "wrt_stats_datfile";
  const fvcell_type::fvcell& cell = *state.cell;
  if (out.nparam < 1 || (vertex && state.node == nullptr)) return;
  const param_typ& p = out.params(1);

  // Under the date time format the statistics go to a companion file (their hour stamps would
  // read as dates); otherwise they are further steps of the dataset itself.
  const bool companion = fvglobal_mod::tform == 1;
  int32_t unit = out.unit;
  bool header = out.header_written;
  if (companion) {
    if (!detail::open_replace(unit, gen_string::strrep_all(out.file, ".dat", "_STATS.dat"), "BINARY")) {
      return (void)fverror_mod::fverrchk(sub);
    }
    header = false;
  }
  const std::string name = detail::dataset_name(p);
  for (const stats_obj& so : out.stats) {
    if (!written(so) || so.dat.extent() < 1) continue;
    stat_arrays a;
    if (!build(so.dat(1), placing_of(out, p), cell, true, a, sub)) return;
    const double sign = so.stat == 1 ? 1.0 : -1.0;
    fv::farray<float, 2> times(a.val.extent(1), a.val.extent(2));
    times.fill(0.0f);
    for (int64_t j = 1; j <= times.extent(2) && j <= a.tval.extent(2); ++j) times(1, j) = a.tval(1, j);
    const std::span<const fv::flogical> flags(a.active.data(), static_cast<size_t>(a.active.size()));
    for (int step = 0; step < 2; ++step) {
      const fv::farray<float, 2>& v = step == 0 ? a.val : times;
      if (step == 1 && !so.dat(1).t_val.allocated()) break;
      const double t = sign * (step == 0 ? 359996400.0 : 359996760.0);
      if (vertex) {
        fv::farray<float, 2> vert;
        fvnode_mod::fvnode_cell2vert_all_2d_r2(vert, *state.node, v, a.active);
        fvfile_mod::wrtdat(unit, header, name, t, flags, vert);
      } else {
        fvfile_mod::wrtdat(unit, header, name, t, flags, v);
      }
      if (fverror_mod::failed(sub)) return;
    }
  }
  if (companion) {
    if (const int32_t ios = fvfile_mod::write_bytes(unit, &fvfile_mod::dat_end_card, sizeof(int32_t))) {
      fverror_mod::fverr(sub, fvfile_mod::write_failed(unit, ios));
      return;
    }
    fvfile_mod::fvclose(unit);
  } else {
    out.header_written = header;
  }
}

// NetCDF ----------------------------------------------------------------------------------------

struct nc_dims {
  int d2 = 0, d3 = 0, lf = 0, sed = 0, cons = 0;
};

bool inquire_netcdf_dims(int ncid, bool vertex, nc_dims& d) {
  constexpr std::string_view sub = "inquire_netcdf_dims";
  const std::pair<const char*, int*> dims[] = {{vertex ? "NumVert2D" : "NumCells2D", &d.d2},
                                               {vertex ? "NumVert3D" : "NumCells3D", &d.d3},
                                               {"NumLayerFaces3D", &d.lf},
                                               {"NumSedFrac", &d.sed},
                                               {"NumConserved", &d.cons}};
  for (const auto& [name, id] : dims)
    if (detail::nc_failed(nc_inq_dimid(ncid, name, id), "nf90_inq_dimid", sub)) return false;
  return true;
}

/// Dimensions of a statistic variable, slowest first (no Time).
std::vector<int> stat_dims(const param_typ& p, placing where, const nc_dims& d) {
  const int cells = where == placing::cells2d ? d.d2 : d.d3;
  if (p.per_conserved) return {cells, d.cons};
  if (p.per_sed_fraction) return {cells, d.sed};
  if (where == placing::faces) return {d.lf};
  return {cells};
}

/// The statistic variables, each with its long name, units and the fill value NaN that marks the
/// positions whose statistic was never reached (readers such as QGIS leave them out of the range
/// and the map).
bool define_netcdf_vars(int ncid, const std::vector<std::pair<std::string, std::string>>& vars, int type,
                        const std::vector<int>& dims, const std::string& units, int& first_id) {
  constexpr std::string_view sub = "define_netcdf_vars";
  if (detail::nc_failed(nc_redef(ncid), "nf90_redef", sub)) return false;
  for (size_t k = 0; k < vars.size(); ++k) {
    int id = 0;
    if (!detail::nc_var(ncid, vars[k].first, type, dims, id, sub)) return false;
    if (k == 0) first_id = id;
    const int st = type == NC_DOUBLE ? nc_put_att_double(ncid, id, "_FillValue", NC_DOUBLE, 1, &missing_double)
                                     : nc_put_att_float(ncid, id, "_FillValue", NC_FLOAT, 1, &missing_value);
    if (detail::nc_failed(st, "nf90_put_att", sub)) return false;
    if (!detail::nc_text(ncid, id, "long_name", vars[k].second, sub)) return false;
    if (!detail::nc_text(ncid, id, "units", units, sub)) return false;
  }
  return !detail::nc_failed(nc_enddef(ncid), "nf90_enddef", sub);
}

/// What the two components of a vector's extreme hold: the velocity (say) at the time of its
/// largest or smallest magnitude, not the extreme of each component.
bool vector_comments(int ncid, int first_id, bool max, const std::string& lname) {
  constexpr std::string_view sub = "define_netcdf_vars";
  const std::string when = std::string(max ? "largest" : "smallest") + " magnitude of " + lname;
  if (detail::nc_failed(nc_redef(ncid), "nf90_redef", sub)) return false;
  bool ok = detail::nc_text(ncid, first_id, "comment", "x component at the time of the " + when, sub) &&
            detail::nc_text(ncid, first_id + 1, "comment", "y component at the time of the " + when, sub);
  return !detail::nc_failed(nc_enddef(ncid), "nf90_enddef", sub) && ok;
}

/// The units of the file's time axis: the times of the extremes are model times in hours, as
/// the records' ResTime is.
std::string time_axis_units(int ncid) {
  int id = 0;
  size_t len = 0;
  if (nc_inq_varid(ncid, "ResTime", &id) != NC_NOERR || nc_inq_attlen(ncid, id, "units", &len) != NC_NOERR) {
    return "hours";
  }
  std::string units(len, ' ');
  if (nc_get_att_text(ncid, id, "units", units.data()) != NC_NOERR) return "hours";
  return units;
}

/// Values (rows, positions) at the vertices of a node-centred file.
void to_vertices(fv::farray<float, 2>& vert, const fv::farray<float, 2>& v, placing where,
                 const fvnode_type::fvnode& node, const fv::farray<fv::flogical>& mask) {
  if (where == placing::cells2d) {
    fvnode_mod::fvnode_cell2vert_all_2d_r2(vert, node, v, mask);
  } else if (where == placing::cells3d) {
    fvnode_mod::fvnode_cell2vert_all_r2(vert, node, v, mask);
  } else {
    fv::farray<float> faces(v.extent(2)), out1;
    for (int64_t j = 1; j <= v.extent(2); ++j) faces(j) = v(1, j);
    fvnode_mod::fvnode_zface2vert_all_r1(out1, node, faces, mask);
    vert.allocate(1, out1.extent());
    for (int64_t j = 1; j <= out1.extent(); ++j) vert(1, j) = out1(j);
  }
}

bool write_netcdf_vars(int ncid, int first_id, const param_typ& p, const fv::farray<float, 2>& v) {
  constexpr std::string_view sub = "write_netcdf_vars";
  const int64_t rows = v.extent(1), cols = v.extent(2);
  if (p.per_conserved || p.per_sed_fraction) {
    return !detail::nc_failed(nc_put_var_float(ncid, first_id, v.data()), "nf90_put_var", sub);
  }
  std::vector<float> row(static_cast<size_t>(cols));
  const int64_t nrow = p.is_vector ? 2 : 1;
  for (int64_t r = 1; r <= nrow; ++r) {
    for (int64_t j = 1; j <= cols; ++j) row[static_cast<size_t>(j - 1)] = r <= rows ? v(r, j) : missing_value;
    if (detail::nc_failed(nc_put_var_float(ncid, first_id + static_cast<int>(r) - 1, row.data()), "nf90_put_var", sub))
      return false;
  }
  return true;
}

/// The times of the extremes: as held at the cells, interpolated in single precision at the
/// vertices.
bool write_netcdf_tvars(int ncid, int id, const fv::farray<double, 2>* cells, const fv::farray<float, 2>* vert) {
  constexpr std::string_view sub = "write_netcdf_tvars";
  std::vector<double> v;
  if (cells != nullptr) {
    v.assign(cells->data(), cells->data() + cells->size());
  } else {
    for (int64_t k = 0; k < vert->size(); ++k) v.push_back(static_cast<double>(vert->data()[k]));
  }
  return !detail::nc_failed(nc_put_var_double(ncid, id, v.data()), "nf90_put_var", sub);
}

/// The MAX and MIN variables of out in the open file ncid (in data mode).  False after an error.
bool write_stats_netcdf_vars(int ncid, const fvout_type::fvout& out, const model_state& state, bool vertex,
                             std::string_view sub) {
  const fvcell_type::fvcell& cell = *state.cell;
  nc_dims d;
  if (!inquire_netcdf_dims(ncid, vertex, d)) return fverror_mod::fverrchk(sub), false;
  const std::string hours = time_axis_units(ncid);
  for (const stats_obj& so : out.stats) {
    if (!written(so)) continue;
    const bool max = so.stat == 1;
    const std::string prefix = max ? "max_" : "min_";
    const std::string lprefix = max ? "maximum value of" : "minimum value of";
    for (int32_t ip = 1; ip <= out.nparam && ip <= so.dat.extent(); ++ip) {
      const param_typ& p = out.params(ip);
      stat_arrays a;
      if (!build(so.dat(ip), placing_of(out, p), cell, false, a, sub)) return false;
      const std::string pname = trim_right(p.name), lname = trim_right(p.long_name);
      const std::string units = trim_right(out.imperial ? p.imperial_units : p.units);
      const std::string vname = prefix + pname;
      std::vector<std::pair<std::string, std::string>> vars;
      if (p.is_vector) {
        vars = {{vname + "_x", lprefix + " x_" + lname}, {vname + "_y", lprefix + " y_" + lname}};
      } else {
        vars = {{vname, lprefix + " " + lname}};
      }
      const std::vector<int> dims = stat_dims(p, a.where, d);
      int vid = 0;
      if (!define_netcdf_vars(ncid, vars, NC_FLOAT, dims, units, vid)) return fverror_mod::fverrchk(sub), false;
      // QGIS names and pairs the statistics by their long names ("maximum value of x_..."), so a
      // vector's components say what they are in a comment of their own.
      if (p.is_vector && !vector_comments(ncid, vid, max, lname)) return fverror_mod::fverrchk(sub), false;
      fv::farray<float, 2> vert;
      if (vertex) to_vertices(vert, a.val, a.where, *state.node, a.active);
      if (!write_netcdf_vars(ncid, vid, p, vertex ? vert : a.val)) return fverror_mod::fverrchk(sub), false;
      if (!so.dat(ip).t_val.allocated()) continue;
      // "max_H" gives "maxtime_H".
      const size_t cut = vname.find('_');
      const std::string tname = vname.substr(0, cut) + "time_" + vname.substr(cut + 1);
      const std::vector<int> tdims = stat_dims(p.is_vector ? param_typ{} : p, a.where, d);
      int tid = 0;
      if (!define_netcdf_vars(ncid, {{tname, "time at " + lprefix + " " + lname}}, NC_DOUBLE, tdims, hours, tid))
        return fverror_mod::fverrchk(sub), false;
      fv::farray<float, 2> tv;
      if (vertex) to_vertices(tv, a.tval, a.where, *state.node, a.active);
      if (!write_netcdf_tvars(ncid, tid, vertex ? nullptr : &a.tval_d, vertex ? &tv : nullptr))
        return fverror_mod::fverrchk(sub), false;
    }
  }
  return true;
}

/// The statistics file beside a NetCDF result file: the mesh, one record at the end of the run in
/// which every cell is active, and the statistic variables of the result file.  QGIS takes the
/// activity of a file's statistics from its first record, which in a model that starts dry leaves
/// every cell out of the maximum maps of the result file itself; here each statistic marks the
/// cells it never reached by its fill value alone.
void wrt_stats_companion(const fvout_type::fvout& out, const model_state& state, bool vertex) {
  constexpr std::string_view sub = "wrt_stats_netcdf";
  bool any = false;
  for (const stats_obj& so : out.stats) any = any || written(so);
  if (!any) return;
  const fvcell_type::fvcell& cell = *state.cell;
  fvout_type::fvout c;
  c.type = out.type;
  c.file = stats_companion_name(out);
  c.imperial = out.imperial;
  c.nc.emplace();
  c.nc->lfz_varid.allocate(1);
  const std::string path = gen_file_mod::fullfile(fvglobal_mod::path, c.file);
  int ncid = 0;
  fvrunlock_mod::replace_link(path);  // a link at the name is replaced, never written through
  if (detail::nc_failed(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &ncid), "nf90_create", sub)) return;
  c.unit = ncid;
  initialise_netcdf(c, cell, *state.node, vertex);
  bool ok = !fverror_mod::failed(sub);
  if (ok) {
    const double hours = fvglobal_mod::t / 3600.0;
    const size_t first = 0;
    ok = !detail::nc_failed(nc_put_var1_double(ncid, c.nc->time_varid, &first, &hours), "nf90_put_var", sub);
    fv::farray<int32_t> active(cell.NC2);
    active.fill(-1);
    ok = ok && detail::nc_put_record(ncid, c.nc->stat_varid, 1, {static_cast<size_t>(cell.NC2)}, active.data(), sub);
    fv::farray<float> zface(cell.NC3 + cell.NC2);
    fvcell_mod::fvcell_layer_face_elev(std::span<float>(zface.data(), static_cast<size_t>(zface.size())), cell);
    if (ok && vertex) {
      fv::farray<fv::flogical> every(cell.NC2);
      every.fill(fv::ftrue);
      fv::farray<float> vz;
      fvnode_mod::fvnode_zface2vert_all_r1(vz, *state.node, zface, every);
      ok = detail::nc_put_record(ncid, c.nc->lfz_varid(1), 1, {static_cast<size_t>(vz.size())}, vz.data(), sub);
    } else if (ok) {
      ok = detail::nc_put_record(ncid, c.nc->lfz_varid(1), 1, {static_cast<size_t>(zface.size())}, zface.data(), sub);
    }
    ok = ok && write_stats_netcdf_vars(ncid, out, state, vertex, sub);
  }
  // Closed also after a failure, so that no unreadable NetCDF-4 file is left.
  const int st = nc_close(ncid);
  if (ok) detail::nc_failed(st, "nf90_close", sub);
}

void wrt_stats_netcdf(fvout_type::fvout& out, const model_state& state, bool vertex) {
  constexpr std::string_view sub = "wrt_stats_netcdf";
  const fvcell_type::fvcell& cell = *state.cell;
  if (state.node == nullptr) return;
  // A file that no record reached still needs its dimensions.
  if (!out.header_written) {
    initialise_netcdf(out, cell, *state.node, vertex);
    if (fverror_mod::failed(sub)) return;
  }
  if (!write_stats_netcdf_vars(out.unit, out, state, vertex, sub)) return;
  if (detail::nc_failed(nc_sync(out.unit), "nf90_sync", sub, out.unit)) return;
  wrt_stats_companion(out, state, vertex);
}

// XMDF ------------------------------------------------------------------------------------------

void wrt_stats_xmdf(fvout_type::fvout& out, const model_state& state) {
  constexpr std::string_view sub = "wrt_stats_xmdf";
  using namespace xmdf_kit;
  using detail::xmdf_failed;
  const fvcell_type::fvcell& cell = *state.cell;
  if (state.node == nullptr || !out.nc || out.nc->grpid.extent() < 2) return;
  if (!out.header_written) {
    initialise_xmdf(out);
    if (fverror_mod::failed(sub)) return;
  }
  for (const stats_obj& so : out.stats) {
    if (!written(so)) continue;
    const bool max = so.stat == 1;
    const double stamp = max ? 99999.0 : -99999.0;
    const std::string prefix = max ? "max_" : "min_";
    int32_t group = 0;
    if (xmdf_failed(xf_create_generic_group(out.nc->grpid(1), max ? "maximums" : "minimums", group), sub)) return;
    for (int32_t ip = 1; ip <= out.nparam && ip <= so.dat.extent(); ++ip) {
      const param_typ& p = out.params(ip);
      stat_arrays a;
      if (!build(so.dat(ip), placing_of(out, p), cell, false, a, sub)) return;
      const std::string pname = trim_right(p.name), units = trim_right(out.imperial ? p.imperial_units : p.units);
      const std::string vname = prefix + pname;
      int32_t id = 0, mag = 0;
      if (p.is_vector) {
        const int32_t s1 = xf_create_vector_dataset(group, vname, units, "Seconds", 0, id);
        const int32_t s2 = s1 < 0 ? s1 : xf_create_scalar_dataset(group, vname + "_magnitude", units, "Seconds", 0, mag);
        if (xmdf_failed(std::min(s1, s2), sub)) return;
        out.nc->varid(ip, 1) = id;
        out.nc->varid(ip, 2) = mag;
        xf_close_group(mag);
      } else {
        if (xmdf_failed(xf_create_scalar_dataset(group, vname, units, "Seconds", 0, id), sub)) return;
        out.nc->varid(ip, 1) = id;
      }
      xf_close_group(id);
      const std::vector<unsigned char> flags = detail::activity_bytes(a.active);
      fv::farray<float, 2> vert;
      fvnode_mod::fvnode_cell2vert_all_2d_r2(vert, *state.node, a.val, a.active);
      if (!detail::xmdf_write_vertex_step(group, vname, stamp, vert, flags, "write_variables")) {
        return (void)fverror_mod::fverrchk(sub);
      }
      if (!so.dat(ip).t_val.allocated()) continue;
      const std::string tname = prefix + "time_" + pname;
      int32_t tid = 0;
      if (xmdf_failed(xf_create_scalar_dataset(group, tname, units, "Seconds", 0, tid), sub)) return;
      xf_close_group(tid);
      fv::farray<float, 2> t1(1, a.tval.extent(2)), tvert;
      for (int64_t j = 1; j <= t1.extent(2); ++j) t1(1, j) = a.tval(1, j);
      fvnode_mod::fvnode_cell2vert_all_2d_r2(tvert, *state.node, t1, a.active);
      if (!detail::xmdf_write_vertex_step(group, tname, stamp, tvert, flags, "write_variables")) {
        return (void)fverror_mod::fverrchk(sub);
      }
    }
    if (xmdf_failed(xf_close_group(group), sub)) return;
  }
}

}  // namespace

std::string stats_companion_name(const fvout_type::fvout& out) {
  const std::string f = trim_right(out.file);
  return f.ends_with(".nc") ? f.substr(0, f.size() - 3) + "_STATS.nc" : f + "_STATS.nc";
}

void fvout_wrt_statistics(fv::farray<fvout_type::fvout>& outputs, const model_state& state) {
  constexpr std::string_view sub = "fvout_wrt_statistics";
  if (!outputs.allocated() || state.cell == nullptr) return;
  for (fvout_type::fvout& out : outputs) {
    if (!out.stats.allocated()) continue;
    switch (out.type) {
      case fvout_type::DAT: wrt_stats_datfile(out, state, false); break;
      case fvout_type::DATV: wrt_stats_datfile(out, state, true); break;
      case fvout_type::NETCDF: wrt_stats_netcdf(out, state, false); break;
      case fvout_type::NETCDFV: wrt_stats_netcdf(out, state, true); break;
      case fvout_type::XMDF: wrt_stats_xmdf(out, state); break;
      default: break;
    }
    if (fverror_mod::failed(sub)) return;
  }
}

}  // namespace fvout_mod
